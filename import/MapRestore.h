#pragma once

#include <QString>

class Clock;
class LogSink;

// How putting a backup back as the map ended.
struct MapRestoreResult {
    enum class Outcome {
        Restored,
        // The map cannot be restored now: its folder is missing, or another run (an import, a
        // restore) holds the map's lock. reason says which; nothing was read or changed.
        Refused,
        // restoreBackup() refused or failed; reason says why, and the map is as it was.
        Failed,
    };
    Outcome outcome = Outcome::Restored;
    QString reason;
    QString savedAs; // the new backup of the map that was replaced, when there was one
    // Restored, but the log's line of it could not be written: the log's error.
    QString logProblem;
};

// Puts backup back as mapFile (restoreBackup()) while holding the map's lock, so that no import
// changes the map meanwhile. Once the lock is held, the temporary files that runs which died left
// in the map's folders (and in modsFolder, when given) are removed and logged, as an import does
// (Leftovers). A map that is missing while its folder is there is no obstacle: the backup becomes
// the map. A request to end the program (Interruption) stops the restore at its next write, with
// the map as it was, and the log says so. Errors of the log before the map is replaced pass out
// as PlodexError, the lock released; one after it is the result's logProblem.
MapRestoreResult restoreMapUnderLock(const QString &mapFile, const QString &backup,
    const Clock &clock, LogSink &log, const QString &modsFolder = QString());

// Who tells the player how a restore ended: the restore dialog, which put back a backup the player
// chose, or the window's "Vrátit import", which put back the backup its import made.
enum class RestoreTeller { RestoreDialog, UndoImport };

// What the player is told of a restore: the Czech text, and whether it is a warning (anything but
// a restore whose log line was written).
struct RestoreMessage {
    QString text;
    bool warning = false;
};

// The message of a restore's result for the one who tells it; backup is the file that was put
// back (or was to be).
RestoreMessage restoreMessage(
    const MapRestoreResult &result, const QString &backup, RestoreTeller teller);
