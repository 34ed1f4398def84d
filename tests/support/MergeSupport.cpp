/*
 * Joins planning, the station choice and applying the plan into one call on a map in memory, and
 * wraps that in reading and writing the map file.
 */
#include "tests/support/MergeSupport.h"

#include "map/LogSink.h"
#include "map/MapDocument.h"

MergeResult mergeIntoMap(MapDocument &map, MapDocument *package, const MergeFolders &folders,
    LogSink &log, const StationPicker &pick)
{
    MergePlan plan = planMerge(map, package, folders, log);
    // The picker gets the plan's own rows, so what it changes in them is what applyPlan() works
    // with; it is not asked when there are no stations.
    if (plan.ready() && pick && !plan.stations.isEmpty() && !pick(plan.stations)) {
        const QString reason = QStringLiteral("výběr výkupních míst byl zrušen");
        log.addLog(mergeStoppedLine(reason));
        return { false, reason, {} };
    }
    return applyPlan(plan, log);
}

MergeResult mergeFruit(const MergeFolders &folders, std::unique_ptr<MapDocument> package,
    LogSink &log, const StationPicker &pick, std::unique_ptr<MapDocument> preloaded)
{
    log.addLog(QStringLiteral("Načítám mapu: ") + folders.mapFile);
    MapDocument map = preloaded ? std::move(*preloaded) : MapDocument::load(folders.mapFile);
    preloaded.reset();
    MergeResult result = mergeIntoMap(map, package.get(), folders, log, pick);
    package.reset();
    // A merge that did not take place leaves the map file untouched.
    if (!result.written)
        return result;
    return writeMergedMap(folders, map, log);
}
