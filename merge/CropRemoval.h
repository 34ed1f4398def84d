#pragma once

#include <QString>
#include <QStringList>

class LogSink;
class MapDocument;

// What taking a crop out of a loaded map did.
struct CropRemoval {
    // The crop's sublayers were found and taken out; the map is ready to be written.
    bool removed = false;
    // Why nothing was changed (a Czech phrase, logged), when removed is false.
    QString reason;
    // The map holds no foliage sublayer of that name.
    bool cropMissing = false;
    // The foliage sublayer names the map holds, in document order without repeats: what the
    // user may remove instead, when the crop is not there.
    QStringList cropsInMap;
    // The filename values (relative to the map's folder, as the map writes them) of the File
    // elements taken out whose files no element of the map names any more: what the import put
    // into the game for the crop, to be kept aside once the map is written.
    QStringList unusedFiles;
    // Whether the crop's layer went with it (a layer the merge had added for it).
    bool layerRemoved = false;
};

// Takes out of a loaded map what merging the crop put into it, as the merge's exact inverse:
// the foliage sublayers named crop and those sharing its type index in its layer (with the
// comments standing directly before them); the materials and files that only those name; the
// crop and its multiplier at every sale station; a layer the merge added for the crop when it is
// left without sublayers (with its density map's File), or else, in a layer after the first, the
// channel the merge took from numChannels. No other id, type index or value changes. Each removed
// element and each changed station is logged. A crop that is not in the map changes nothing.
CropRemoval removeCropFromMap(MapDocument &map, const QString &crop, LogSink &log);

// The reason given when the crop is not in the map, naming the crops it has.
QString cropNotInMapReason(const QString &crop, const QStringList &cropsInMap);
