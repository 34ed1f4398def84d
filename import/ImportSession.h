#pragma once

#include "import/ImportRun.h"
#include "import/Unpacking.h"
#include "merge/MapHealth.h"
#include "platform/RunLock.h"
#include "zip/ZipReader.h"

#include "platform/Clock.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class LogSink;
struct BasicSetupInput;
struct ImportState;

// One import from start to end, for the window, the command line, the tests and the benchmarks
// alike: begin (the map, the temporary folder, the locks), set up, place the package into the
// temporary folder (unpack or copy), check the map (the window), inspect, prepare (backup,
// copies), plan the merge and write it. Each step is its own call and none waits for the user,
// so that a front end can show or ask something in between; the front end adapts only the
// progress and the log sink, and decides the questions between the steps.
//
// While the session lives it holds its locks; when it ends, the temporary folder the package was
// placed into is emptied first (while the locks are still held), then the locks are released.
// A package folder the user named (ImportMode::Folder) is never emptied.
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

    // Why the import did not begin.
    struct Refusal {
        enum class Kind {
            None,
            Start, // startProblem()
            TempFolderBusy, // lockTempFolder()
            MapBusy, // lockMap()
        };
        Kind kind = Kind::None;
        QString reason;
        bool refused() const { return kind != Kind::None; }
    };
    // The first step: the map and the temporary folder must serve (startProblem(); the folder is
    // only looked at when the package goes there, not in ImportMode::Folder), then the two locks
    // are taken. A refusal is logged as "Import nelze spustit: <reason>".
    Refusal begin(const QString &mapFile);

    // The locks of begin(), for a front end that takes them at different times. One import at a
    // time per temporary folder (ImportState::tempFolder) and per map (mapFile: the map is known
    // before setUp() puts it into the record). Each returns why the lock cannot be taken
    // (another import holds it, the lock file cannot be made; logged as begin() logs it), empty
    // once it is held. Taking a lock already held succeeds at once. Once the map's lock is held
    // and the run's folders are known (setUp()), the temporary files that runs which died left
    // there are removed and logged.
    QString lockTempFolder();
    // The session holds the temporary folder's lock: no other import can be using the folder.
    bool holdsTempFolder() const { return m_tempLock.isHeld(); }
    QString lockMap(const QString &mapFile);

    // Commits the basic setup into the record and logs the settings block. From here on, the
    // temporary folder the package goes into (ImportState::importFolder) is emptied when the
    // session ends, as long as the session holds its lock.
    void setUp(const BasicSetupInput &input);

    // From here on, the folder the package goes into is emptied when the session ends, as after
    // setUp(): for a run that the front end ends for good. Only while the session holds the
    // temporary folder's lock (no other import can be using the folder).
    void emptyAtEnd();
    // The package stays in the temporary folder when the session ends: for a run that did not
    // write the map, whose package the player may look at. Undone by emptyAtEnd().
    void keepPackageAtEnd();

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

    // The map's health, read once with its lines: the findings of checkMapHealth(). The
    // document is kept for inspect(), which then does not read the map again. A map that does
    // not read gives no findings; inspect() reads it again and says why.
    QList<MapFinding> checkMap();
    // Logs the findings of checkMap() and the player's answer; returns the reason the import
    // ends (logged) when the player does not go on, empty when it goes on.
    QString answerMapFindings(const QList<MapFinding> &findings, bool goOn);
    // The findings as lines, the first ten of them, each cut to maxLength characters (its end
    // marked by "…"), as a log line is cut; the rest are counted in a last line.
    static QStringList findingLines(const QList<MapFinding> &findings, qsizetype maxLength);

    // How inspect() ended.
    struct Inspection {
        // Why the run ended (logged); the game is as it was.
        QString stopReason;
        // The package's crop already in the map: the front end asks whether to add it again
        // and tells prepare(). Empty when it is not there.
        CropInMap duplicate;
        // The stations of the map as a plan would offer them (the description's price).
        QList<StationChoice> stations;
    };
    // The checks before anything in the game changes (inspectImport()): the package placed,
    // the description, the room, the map (as checkMap() read it, or as the run's earlier crops
    // left it), the crop already in the map; the backup is started meanwhile. Errors of the XML
    // reader pass out as PlodexError.
    Inspection inspect(const Clock &clock);

    // How prepare() ended: closed when the progress said to end, stopReason why the run ended
    // (logged); both empty when the package's files are in the game.
    struct Preparation {
        bool closed = false;
        QString stopReason;
    };
    // After inspect() found the package's crop in the map (Inspection::duplicate), for a run
    // that updates the crop to the package's version: takes the crop of the name the
    // description gives out of the map the run read, in memory (removeCropFromMap), logged with
    // "Plodina <crop> je v mapě, nahrazuji ji novou verzí" and the removal's lines. The map file
    // stays as it was until the run's write, and the backup holds it as it was on disk. Returns
    // the inspection anew: the crop looked for again (empty once it is out; the crop twice in
    // the map leaves the other one, which prepare() then treats as a duplicate), the stations
    // without it, or the reason it could not be taken out (logged; the run ends there). Once
    // the map is written, the files only the old crop named, which the new one neither brings
    // nor names, are kept aside under the run's stamp (keepAsideUnusedFiles).
    Inspection replaceCropInMap();

    // After inspect(): addAgain adds a crop already in the map again (otherwise the run ends),
    // the backup is finished, the files are copied (finishPreparation()).
    Preparation prepare(bool addAgain, ImportProgress &progress);

    // After prepare(): the crop merged into the map in memory up to the sale stations, whose
    // rows the front end shows or decides. The plan is valid while the session lives and until
    // the next crop's inspect().
    MergePlan plan();
    // Adds the crop to the plan's chosen stations in memory (applyPlan()); for a run of several
    // crops that writes the map once.
    MergeResult apply(const MergePlan &plan);
    // apply(), then the map written and the temporary folder emptied (writeMergedMap()); the
    // result's notDone holds the preparation's and the write's. Errors of the writer pass out as
    // PlodexError (logged), leaving the map file untouched.
    MergeResult write(const MergePlan &plan);

    // The crop of the package in work, as its description names it; empty before inspect().
    QString cropName() const { return m_cropName; }

    // Logs that the run ended at a safe point (closedReason()) and returns the reason; the
    // line is written once per session, however many steps see the end.
    QString stoppedByClose();

    // A package of a run: an archive to unpack, or a folder holding an unpacked one.
    struct CropPackage {
        QString source;
        bool isArchive = true;
    };
    // What a run of one or several crops needs.
    struct CropsRequest {
        QList<CropPackage> packages;
        ZipLimits limits;
        // Sees every report of an unpacking.
        UnpackObserver observer = [](const UnpackReport &) { return true; };
        // Told the path of a file of a package folder that is not copied (a link, a device).
        std::function<void(const QString &)> leftOut = [](const QString &) {};
        const Clock *clock = &Clock::current();
        ImportProgress *progress = nullptr; // none: nothing is reported
        // Checks the map's stations (as inspect() lists them) once, before anything of the
        // run is changed: a reason ends the run there (CropsResult::refusedStations).
        std::function<QString(const QList<StationChoice> &)> checkStations;
        // Decides each crop's stations in its plan; without it, every station is ticked at the
        // package's price.
        std::function<void(MergePlan &)> decideStations;
        // Whether a crop already in the map is added again; duplicateFound is told either way.
        bool allowDuplicate = false;
        std::function<void(const CropInMap &)> duplicateFound;
        // Whether a crop already in the map is replaced by the package's (replaceCropInMap()):
        // duplicateFound is told first. A crop the map does not have is simply added, and
        // nothingToReplace is told its name.
        bool replace = false;
        std::function<void(const QString &)> nothingToReplace;
        // When given, holds the index of the package in work, or the number of packages while
        // the map is written.
        qsizetype *current = nullptr;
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
        // The reason checkStations gave; nothing of the game was changed.
        QString refusedStations;
        // The crops replaced (CropsRequest::replace), in the order of their packages.
        QStringList replaced;
        // Each file of a replaced crop kept aside once the map was written: its path and where
        // it was kept.
        QList<std::pair<QString, QString>> keptAside;
    };

    // The crops of packages in one run, in the given order, each through the steps above:
    // placed, inspected, prepared, planned and applied in memory, so that each crop sees the
    // identifiers and layers of those before it; one backup (before the first crop's copies),
    // one read and one write of the map. All or nothing: when one cannot be added, the map file
    // is not written. Every package's files share the run's stamp. Errors of the readers and the
    // writer pass out as PlodexError; current then holds the index of the package in work, or
    // the number of packages when the error came from writing the map (which then holds every
    // crop when only the flush of its folder failed).
    CropsResult runCrops(const CropsRequest &request);

private:
    ImportState &m_state;
    QString m_dataFolder;
    LogSink &m_log;
    RunLock m_tempLock;
    RunLock m_mapLock;
    // The folder emptied at the end; empty until setUp().
    QString m_emptiedAtEnd;
    // The map as read by checkMap() or left by the crops before; then the merged map.
    std::unique_ptr<MapDocument> m_map;
    InspectedImport m_inspected;
    std::unique_ptr<MapDocument> m_package;
    QStringList m_notDone;
    QString m_cropName;
    // The files the crops taken out by replaceCropInMap() named and the map no longer does,
    // relative to the map's folder: kept aside once the map is written.
    QStringList m_replacedFiles;
    bool m_mapAnnounced = false;
    bool m_closeLogged = false;
    // When a run that died took the map's lock it left (invalid when it left none).
    QDateTime m_deadRunSince;
    bool m_leftoversRemoved = false;

    // Removes what runs that died left unfinished in the run's folders (Leftovers::remove()).
    void removeLeftovers();
    QString refusedToStart(const QString &reason);
    // After the map was written: keeps aside the files of the crops replaced that the written
    // map names no more and the run did not copy; adds what could not be done to notDone.
    void keepAsideReplacedFiles(const MapDocument &written, QStringList &notDone,
        QList<std::pair<QString, QString>> *kept = nullptr);
};
