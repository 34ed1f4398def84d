#pragma once

#include "platform/Clock.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

namespace FileOps {
class BackgroundCopy;
}

class LogSink;

// The backups an import leaves beside the map ("map01.i3d.14122009_90507", "…-2"), and putting
// one back.
struct MapBackup {
    QString path;
    QDateTime made; // when the backup was made: its stamp's time, else the file's creation time
    qint64 size = 0;
    // The file's name is no valid text: path shows it (its bytes as "\xHH") but cannot open it.
    bool untextual = false;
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

// The map's backups, newest first by their stamps read with clock's regional formats (a stamp
// that does not read so counts by the file's creation time). A file counts when its name is the
// map's name, a dot and a stamp (which always holds a "_", where the stamp's date and time meet,
// and never a dot), so that no temporary file of a backup is listed.
QList<MapBackup> listBackups(const QString &mapFile, const Clock &clock = Clock::current());

// When the backup stamp (backupStamp) was made, read with clock's date and time formats; of two
// readings (a stamp without separators may allow more) the one nearest to near. Invalid when
// the stamp does not read so.
QDateTime backupStampTime(const QString &stamp, const Clock &clock, const QDateTime &near);

// Puts a backup back as the map: the backup must read as a map; the current map is first kept
// as a new backup under the stamp of now; then the backup's bytes replace the map in one rename.
// Each step is logged. Returns the reason when nothing was changed, empty on success; savedAs
// gets the new backup of the map that was replaced. A log error passes out as PlodexError, but
// one of the last line, after the map was replaced, goes into logProblem when that is given.
QString restoreBackup(const QString &mapFile, const QString &backup, const Clock &clock,
    LogSink &log, QString *savedAs = nullptr, QString *logProblem = nullptr);
