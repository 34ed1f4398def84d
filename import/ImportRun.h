#pragma once

#include "merge/DuplicateCrop.h"
#include "merge/FruitMerge.h"

#include <QString>
#include <memory>

class Clock;
class MapDocument;
class LogSink;
class PendingMapBackup;
struct ImportState;

// What the import page shows while the run works.
class ImportProgress {
public:
    virtual ~ImportProgress() = default;
    // The action text above the bar.
    virtual void setAction(const QString &text) = 0;
    // The whole percentage (the bar, and beside it as "<n> %").
    virtual void setPercent(int percent) = 0;
    // Whether the run may go on; false when it must end at once (the window was closed, the
    // program was asked to end), without touching the lists or the map any further.
    virtual bool keepGoing() { return true; }
    // A run of several crops moves on to the package at index (of count), before it is placed.
    virtual void startCrop(qsizetype index, qsizetype count, const QString &source)
    {
        Q_UNUSED(index)
        Q_UNUSED(count)
        Q_UNUSED(source)
    }
};

// The checks of a run before anything in the game changes: collection of the package's files
// (package mode), the description's size and content, the room on the disks, the length of the
// copies' names, the map (read unless given) and a crop of the package already in the map. The
// backup is started on another thread meanwhile.
// stopReason tells why the run ended here (logged); package is empty when the package has no
// description. Errors of the XML reader pass out as PlodexError.
struct InspectedImport {
    InspectedImport();
    ~InspectedImport();
    InspectedImport(InspectedImport &&) noexcept;
    InspectedImport &operator=(InspectedImport &&) noexcept;

    QString stopReason;
    std::unique_ptr<MapDocument> package;
    // The map, read before anything was written, so that a broken map changes nothing.
    std::unique_ptr<MapDocument> map;
    // The package's crop as the map already has it; empty when the map does not have it.
    CropInMap duplicate;
    // The run's stamp and the backup being copied, for finishPreparation().
    QString stamp;
    std::unique_ptr<PendingMapBackup> backup;
};
// map, when given, is the map already read (by the health check, or as earlier crops of the
// same run left it in memory): it is checked and handed on instead of the map file.
InspectedImport inspectImport(ImportState &state, const QString &dataFolder, const Clock &clock,
    LogSink &log, std::unique_ptr<MapDocument> map = nullptr);

// The rest of the preparation, ending at 66 %: with a crop already in the map, addAgain adds it
// again (logged) or ends the run; where a new layer's density map would go; then the backup
// finished and named, the copies of textures,
// shaders and mods (a replaced file of other content kept beside itself). closed is true when
// the progress said to end. stopReason tells why the run ended before the merge (logged); the
// map is then untouched.
struct PreparedImport {
    bool closed = false;
    QString stopReason;
    std::unique_ptr<MapDocument> package;
    std::unique_ptr<MapDocument> map;
    // What was asked for but not done, the run going on without it (MergeResult::notDone).
    QStringList notDone;
};
PreparedImport finishPreparation(InspectedImport inspected, ImportState &state,
    const QString &dataFolder, LogSink &log, ImportProgress &progress, bool addAgain);

// The folders of the merge, as the run's record has them.
MergeFolders mergeFoldersOf(const ImportState &state, const QString &dataFolder);

// Why a run ended at a safe point: the window was closed, or the program was asked to end
// (Interruption).
QString closedReason();

// The price-display mod shipped in the data folder.
QString priceModPath(const QString &dataFolder);
