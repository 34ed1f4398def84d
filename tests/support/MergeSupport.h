#pragma once

#include "merge/FruitMerge.h"

#include <functional>
#include <memory>

// The merge as the tests drive it in one call: planned, the stations decided, applied.

// Decides a plan's station rows; false cancels the choice (the map is then not written).
using StationPicker = std::function<bool(QList<StationChoice> &rows)>;

// planMerge() and applyPlan() in one: without a picker every station is ticked at the
// package's price; a cancelled choice ends the merge with "výběr výkupních míst byl zrušen".
MergeResult mergeIntoMap(MapDocument &map, MapDocument *package, const MergeFolders &folders,
    LogSink &log, const StationPicker &pick = {});

// The whole merge: reads the map file (unless given), merges, writes it back and empties the
// temporary folder (writeMergedMap()).
MergeResult mergeFruit(const MergeFolders &folders, std::unique_ptr<MapDocument> package,
    LogSink &log, const StationPicker &pick = {}, std::unique_ptr<MapDocument> map = nullptr);
