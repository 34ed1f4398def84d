#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class LogSink;
class MapDocument;
class StationChooser;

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

// Adds the crop described by the package to a loaded map (everything but reading and writing the
// file): counters, layer choice with a new layer and density map when the layers are full, the
// crop's elements and the sale stations. Raises PlodexError when a density map picture cannot be
// read. Returns written true when the map is ready to be written; an early end logs one line and
// returns its reason, and the map must then not be written.
MergeResult mergeIntoMap(MapDocument &map, MapDocument *package, const MergeFolders &folders,
    LogSink &log, StationChooser &chooser);

// The first layer's density map file name as the map names it, when a merge into this map adds
// a layer with a new density map (every layer is full); nothing when a layer has room or the map
// lacks the layers (the merge says why). An empty name when the map's files do not name it.
std::optional<QString> densityMapOfNewLayer(const MapDocument &map);

// The whole merge: reads the map file (unless the run read it already: map), merges, writes it
// back and empties the temporary folder. Errors of the XML reader, the writer and the picture
// reader pass out as PlodexError, leaving the map file untouched. The package is released when
// the merge ends, whatever the outcome.
MergeResult mergeFruit(const MergeFolders &folders, std::unique_ptr<MapDocument> package,
    LogSink &log, StationChooser &chooser, std::unique_ptr<MapDocument> map = nullptr);

// Writes a merged map back to folders.mapFile and empties the temporary folder: the end of
// mergeFruit(), for a run that merged several crops into one map before writing it. Errors of
// the writer pass out as PlodexError (logged), leaving the map file untouched.
MergeResult writeMergedMap(const MergeFolders &folders, const MapDocument &map, LogSink &log);

// The log line of an early end.
QString mergeStoppedLine(const QString &reason);
// The reason given when the package holds no description.
QString noDescriptionReason();
