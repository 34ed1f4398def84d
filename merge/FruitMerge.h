#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "merge/SaleStations.h"

class LogSink;
class MapDocument;

// A foliage layer whose highest type index has reached this is full: the merge moves on to the
// next layer, or adds one after the last. The map summary counts a layer's room up to it.
constexpr qint32 fullLayerTypeIndex = 9;

// How a merge ended: written, or the reason it stopped without writing the map (a Czech phrase
// such as "v mapě chybí element Files"; the merge has logged it).
struct MergeResult {
    bool written = false;
    QString reason;
    // What the run went on without although it was asked for (the price-display mod that could
    // not be copied, a temporary folder left full): Czech phrases, each also logged.
    QStringList notDone;
};

// What the merge needs to know about the installation.
struct MergeFolders {
    QString mapFile; // the map scene file to read and write
    QString gameFolder; // the game folder; density maps lie under its data/maps
    QString tempFolder; // emptied once the map is written
    QString dataFolder; // the program data folder holding ".grle"
    QString stamp; // the import's stamp (backupStamp): a replaced density map is kept under it
};

// A merge planned in memory up to the sale stations: the crop's elements are in the map
// document, the stations are offered as rows for the front end to show or decide, and
// applyPlan() adds the crop to the stations chosen. Valid while the map document lives.
class MergePlan {
public:
    // Why the merge stopped (logged); the map must then not be written. Empty when planned.
    QString stopReason;
    // The crop's name, as the description gives it.
    QString cropName;
    // One row per stationName of the map, in document order: ticked at the description's price
    // until the front end changes them. Rows may be edited, not added or removed.
    QList<StationChoice> stations;

    bool ready() const { return stopReason.isEmpty(); }

private:
    friend MergePlan planMerge(
        MapDocument &map, MapDocument *package, const MergeFolders &folders, LogSink &log);
    friend MergeResult applyPlan(const MergePlan &plan, LogSink &log);
    // The stations' elements in the map, row by row.
    QList<StationRow> m_targets;
};

// Adds the crop described by the package to a loaded map (everything but the sale stations and
// the file): counters, layer choice with a new layer and density map when the layers are full,
// the crop's elements. Raises PlodexError when a density map picture cannot be read. An early
// end logs one line and gives its reason as the plan's stopReason.
MergePlan planMerge(
    MapDocument &map, MapDocument *package, const MergeFolders &folders, LogSink &log);

// Adds the crop to the plan's ticked stations with their multipliers. Returns written true when
// the map is ready to be written; a ticked row whose multiplier is no number (or a plan that
// stopped) ends it with its reason (logged for the row), and the map must then not be written.
MergeResult applyPlan(const MergePlan &plan, LogSink &log);

// The first layer's density map file name as the map names it, when a merge into this map adds
// a layer with a new density map (every layer is full); nothing when a layer has room or the map
// lacks the layers (the merge says why). An empty name when the map's files do not name it.
std::optional<QString> densityMapOfNewLayer(const MapDocument &map);

// Writes a merged map back to folders.mapFile and empties the temporary folder: the end of a
// run, which may have merged several crops into one map before writing it. Errors of
// the writer pass out as PlodexError (logged), leaving the map file untouched.
MergeResult writeMergedMap(const MergeFolders &folders, const MapDocument &map, LogSink &log);

// The log line of an early end.
QString mergeStoppedLine(const QString &reason);
// The reason given when the package holds no description.
QString noDescriptionReason();
