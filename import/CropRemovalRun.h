#pragma once

#include <QString>
#include <QStringList>

#include <utility>

class Clock;
class LogSink;

// What a removal run is asked to do.
struct RemovalRequest {
    QString mapFile;
    QString crop;
    // Keep a copy of the map before changing it, as an import does.
    bool backup = true;
    // A temporary folder whose import must not be under way meanwhile; none when empty.
    QString tempFolder;
};

// How a removal run ended.
struct RemovalRunResult {
    enum class Outcome {
        Removed,
        // Nothing could start: the map or its folder is missing, or another run holds the lock
        // of the map or of the temporary folder. Nothing was read or changed.
        Refused,
        // The map holds no such crop (cropsInMap says what it holds); nothing was changed.
        NotInMap,
        // The backup failed or the crop's numbers cannot be given back; nothing was changed.
        Failed,
    };
    Outcome outcome = Outcome::Removed;
    QString reason;
    QStringList cropsInMap;
    QString madeBackup;
    // Each file of the crop that no element of the map names any more: its path and where it
    // was kept.
    QList<std::pair<QString, QString>> keptAside;
    // What could not be done once the map was written (a file that could not be kept aside):
    // Czech phrases, each also logged.
    QStringList notDone;
};

// Takes the crop out of the map file (removeCropFromMap) under the map's lock: reads the map,
// backs it up under the run's stamp, writes it through the checked write, then keeps the files
// that only the crop named aside under the same stamp. Errors of the reader and the writer pass
// out as PlodexError (logged), the map file then untouched.
RemovalRunResult runCropRemoval(const RemovalRequest &request, const Clock &clock, LogSink &log);

// Keeps each file aside under the stamp ("<file>.<stamp>", as a replaced file is kept) and then
// deletes it. fileNames are relative to the map's folder, as the map names files; only files
// inside the map's folder are touched (a name that leads out of it, by "..", an absolute path or a
// link on the way, is left alone and reported). Returns what could not be done; kept gets each
// file moved with its new path.
QStringList keepAsideUnusedFiles(const QStringList &fileNames, const QString &mapFolder,
    const QString &stamp, LogSink &log, QList<std::pair<QString, QString>> *kept = nullptr);
