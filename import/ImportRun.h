#pragma once

#include "merge/DuplicateCrop.h"
#include "merge/FruitMerge.h"

#include <QString>
#include <memory>

class Clock;
class MapDocument;
class LogSink;
class StationChooser;
struct ImportState;

// What the import page shows while the run works.
class ImportProgress {
public:
    virtual ~ImportProgress() = default;
    // The action text above the bar.
    virtual void setAction(const QString &text) = 0;
    // The whole percentage (the bar, and beside it as "<n> %").
    virtual void setPercent(int percent) = 0;
    // Called where the window lets pending messages through; false when the run must end at
    // once (the window was closed), without touching the lists or the map any further.
    virtual bool keepGoing() { return true; }
    // The package's crop is already in the map (crop names it and where): true adds it again.
    // Asked before anything is written; the default keeps the map as it is.
    virtual bool addAgain(const CropInMap &crop)
    {
        Q_UNUSED(crop)
        return false;
    }
    // A run of several crops moves on to the package at index (of count), before it is placed.
    virtual void startCrop(qsizetype index, qsizetype count, const QString &source)
    {
        Q_UNUSED(index)
        Q_UNUSED(count)
        Q_UNUSED(source)
    }
};

// The steps before the merge: collection of the package's files (package mode), a check that
// the disks have room, the map backup, the description, copies of textures, shaders and mods
// (a replaced file of other content kept beside itself), ending at 66 %. closed is true when the
// window was closed meanwhile. stopReason tells why the run ended before the merge (no room, a
// backup or a copy that failed, a crop name or price that the station lists cannot take; logged);
// the map is then untouched. package is empty when the package has no description. Errors of the
// XML reader pass out as PlodexError.
struct PreparedImport {
    bool closed = false;
    QString stopReason;
    std::unique_ptr<MapDocument> package;
    // The map, read before anything was written, so that a broken map changes nothing.
    std::unique_ptr<MapDocument> map;
    // What was asked for but not done, the run going on without it (MergeResult::notDone).
    QStringList notDone;
};
// merged, when given, is the map as earlier crops of the same run left it in memory: it is
// checked and handed on instead of the map file, which is then not read again.
PreparedImport prepareImport(ImportState &state, const QString &dataFolder, const Clock &clock,
    LogSink &log, ImportProgress &progress, std::unique_ptr<MapDocument> merged = nullptr);

// The merge step of the run: merges the description into the map file and writes it; without a
// description it logs why nothing was merged. The description is released when it ends.
MergeResult mergeImport(const ImportState &state, const QString &dataFolder,
    std::unique_ptr<MapDocument> package, LogSink &log, StationChooser &chooser,
    std::unique_ptr<MapDocument> map = nullptr);

// The folders of the merge, as the run's record has them.
MergeFolders mergeFoldersOf(const ImportState &state, const QString &dataFolder);

// The import run after the buttons are locked: map backup, collection of the package's files
// (package mode), copies of textures, shaders and mods, and the fruit merge. The result tells
// whether the crop was merged and why not. Errors of the XML reader (description or map), the
// writer and the picture reader pass out as PlodexError.
MergeResult runImport(ImportState &state, const QString &dataFolder, const Clock &clock,
    LogSink &log, ImportProgress &progress, StationChooser &chooser);

// Why a run ended at a safe point: the window was closed, or the program was asked to end
// (Interruption).
QString closedReason();

// The price-display mod shipped in the data folder.
QString priceModPath(const QString &dataFolder);
