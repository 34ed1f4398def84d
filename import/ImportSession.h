#pragma once

#include "import/ImportRun.h"
#include "import/Unpacking.h"
#include "platform/RunLock.h"
#include "zip/ZipReader.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class Clock;
class LogSink;
class StationChooser;
struct BasicSetupInput;
struct ImportState;

// One import from start to end, for the window and the command line alike: the locks on the
// temporary folder and on the map, the package placed into the temporary folder (unpacked or
// copied), the preparation (backup, copies) and the merge that writes the map. The steps are
// taken in that order, each by its own call, so that a front end can show or ask something in
// between; the front end adapts only the progress, the log sink and the station choice.
//
// While the session lives it holds its locks; when it ends, the folder the package was placed
// into is emptied first (while the locks are still held), then the locks are released.
class ImportSession {
public:
    // state is the run's record: the front end fills in the game, mods and temporary folders and
    // the mode; dataFolder is the program's data folder (price-display mod, density map
    // templates). Both the record and the log must outlive the session.
    ImportSession(ImportState &state, QString dataFolder, LogSink &log);
    ~ImportSession();
    ImportSession(const ImportSession &) = delete;
    ImportSession &operator=(const ImportSession &) = delete;

    // Why no import can start on this map and temporary folder: the map's folder or the map is
    // missing, or the temporary folder can be neither created nor marked as ours. Changes
    // nothing but the temporary folder (created, marked); empty when both can serve.
    static QString startProblem(const QString &mapFile, const QString &tempFolder);

    // One import at a time per temporary folder (ImportState::tempFolder) and per map (mapFile:
    // the map is known before setUp() puts it into the record). Each returns why the lock cannot
    // be taken (another import holds it, the lock file cannot be made), empty once it is held.
    // Taking a lock already held succeeds at once. Once the map's lock is held and the run's
    // folders are known (setUp()), the temporary files that runs which died left there are
    // removed and logged.
    QString lockTempFolder();
    QString lockMap(const QString &mapFile);

    // Commits the basic setup into the record and logs the settings block. From here on, the
    // folder the package goes into (ImportState::importFolder) is emptied when the session ends.
    void setUp(const BasicSetupInput &input);

    // From here on, the folder the package goes into is emptied when the session ends, as after
    // setUp(): for a run that the front end ends for good. Only while the session holds the
    // temporary folder's lock (no other import can be using the folder).
    void emptyAtEnd();

    // How placing the package into the temporary folder ended.
    struct Placed {
        enum class Outcome {
            Done,
            // The folder cannot take the package (it cannot be emptied, the package is too big
            // for it); reason says why and the log has it as the end of the run. Nothing changed.
            Refused,
            // The archive could not be unpacked (reason: the reader's, may be empty).
            ExtractFailed,
            // A file of the package folder could not be copied.
            CopyFailed,
            // Two packages of the run bring files of one name (reason names both and the files):
            // refused before any package was placed. Nothing changed.
            Conflict,
        };
        Outcome outcome = Outcome::Done;
        QString reason;
    };

    // Unpacks the archive ImportState::sourcePath into the import folder, as the extraction
    // page does, with its log lines; observer sees every report.
    Placed unpackArchive(const ZipLimits &limits, const UnpackObserver &observer);

    // Copies the package folder ImportState::sourcePath into the import folder, as an
    // extraction would place it: regular files and folders only, held to the same bound and the
    // free space of the folder's disk as an archive. A link (its target could be anything, the
    // game included), a device or a pipe is left out, and leftOut is told its path.
    Placed copyFolder(const ZipLimits &limits, const std::function<void(const QString &)> &leftOut);

    // The steps of the run once the package is in place, as prepareImport() and mergeImport():
    // the window takes them one by one, asking for the stations in between.
    PreparedImport prepare(const Clock &clock, ImportProgress &progress);
    MergeResult merge(PreparedImport prepared, StationChooser &chooser);

    // A package of a run: an archive to unpack, or a folder holding an unpacked one.
    struct CropPackage {
        QString source;
        bool isArchive = true;
    };
    // How a run of one or several crops ended.
    struct CropsResult {
        // Written only when every crop is in the map and the map is written.
        MergeResult merge;
        // The package that could not be added, when one could not (the later of two packages that
        // bring files of one name); merge.reason says why.
        std::optional<qsizetype> failed;
        // How placing that package ended, when placing it was what failed.
        Placed placed;
    };

    // The crops of packages in one run, in the given order: one backup (before the first crop's
    // copies), one read and one write of the map. Each package is placed into the import folder
    // (unpacked or copied, as unpackArchive() and copyFolder() do), prepared (checked, its files
    // copied) and merged into the map in memory, so that each crop sees the identifiers and
    // layers of those before it. All or nothing: when one cannot be added, the map file is not
    // written. Every package's files share the run's stamp. Errors of the readers and the writer
    // pass out as PlodexError; current, when given, then holds the index of the package in work,
    // or the number of packages when the error came from writing the map (which then holds
    // every crop when only the flush of its folder failed).
    CropsResult runCrops(const QList<CropPackage> &packages, const ZipLimits &limits,
        const UnpackObserver &observer, const std::function<void(const QString &)> &leftOut,
        const Clock &clock, ImportProgress &progress, StationChooser &chooser,
        qsizetype *current = nullptr);

private:
    ImportState &m_state;
    QString m_dataFolder;
    LogSink &m_log;
    RunLock m_tempLock;
    RunLock m_mapLock;
    // The folder emptied at the end; empty until setUp().
    QString m_emptiedAtEnd;
    // When a run that died took the map's lock it left (invalid when it left none).
    QDateTime m_deadRunSince;
    bool m_leftoversRemoved = false;

    // Removes what runs that died left unfinished in the run's folders (Leftovers::remove()).
    void removeLeftovers();
};
