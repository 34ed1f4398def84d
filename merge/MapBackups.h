#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

namespace FileOps {
class BackgroundCopy;
}

class Clock;
class LogSink;

// The backups an import leaves beside the map ("map01.i3d.14122009_90507", "…-2"), and putting
// one back.
struct MapBackup {
    QString path;
    QDateTime made; // when the backup file was made (its creation time where the system keeps one)
    qint64 size = 0;
};

// Copies the map to "<map>.<stamp>" ("…-2", "…-3" when that name is taken: a backup never
// replaces another) and logs the copy. Returns the reason when it failed, empty on success;
// backup gets the backup's path.
QString backUpMap(
    const QString &mapFile, const QString &stamp, LogSink &log, QString *backup = nullptr);

// Keeps a file that is about to be replaced beside itself, as "<file>.<stamp>" ("…-2", "…-3"
// when that name is taken), so that an import can be undone completely (a link as a link, the
// copy of a file with the file's mode), and logs the copy
// ("Zálohování souboru … do souboru … ... OK"). Returns the reason when it failed, empty on
// success; kept gets the copy's path.
QString keepReplacedFile(
    const QString &file, const QString &stamp, LogSink &log, QString *kept = nullptr);

// The same backup, made while the run reads the map and the package: the copy starts at once on
// another thread and becomes "<map>.<stamp>" only with finish(), which logs it as backUpMap()
// does. A run that stops before leaves no trace of it.
class PendingMapBackup {
public:
    PendingMapBackup(const QString &mapFile, const QString &stamp);
    ~PendingMapBackup();
    PendingMapBackup(const PendingMapBackup &) = delete;
    PendingMapBackup &operator=(const PendingMapBackup &) = delete;

    QString finish(LogSink &log, QString *backup = nullptr);

private:
    QString m_mapFile;
    QString m_stamp;
    QString m_path;
    std::unique_ptr<FileOps::BackgroundCopy> m_copy;
};

// The map's backups, newest first. A file counts when its name is the map's name, a dot and a
// stamp (which always holds a "_", where the stamp's date and time meet, and never a dot), so
// that no temporary file of a backup is listed.
QList<MapBackup> listBackups(const QString &mapFile);

// Puts a backup back as the map: the backup must read as a map; the current map is first kept
// as a new backup under the stamp of now; then the backup's bytes replace the map in one rename.
// Each step is logged. Returns the reason when nothing was changed, empty on success; savedAs
// gets the new backup of the map that was replaced.
QString restoreBackup(const QString &mapFile, const QString &backup, const Clock &clock,
    LogSink &log, QString *savedAs = nullptr);
