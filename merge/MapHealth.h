#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class MapDocument;

// What is already wrong with a map before anything is added to it: files it names that the game
// lacks, ids used but not defined or defined twice, foliage layers whose sublayers collide, sale
// stations whose lists do not pair up. The window and "plodex-cli verify" run the same check.
struct MapFinding {
    enum class Kind {
        MissingFile, // a File names a file the game does not have
        FileOutsideGame, // a File names a path that leads out of the game folder
        MissingDensityMap, // a foliage layer's density map file is not there
        UndefinedFileId, // a file id is used but no File defines it
        FileIdDefinedTwice,
        UndefinedMaterialId, // a material id is used but no Material defines it
        MaterialIdDefinedTwice,
        TypeIndexShared, // two sublayers of a layer with one type index on the same channels
        TypeIndexBeyondChannels, // more than numTypeIndexChannels can hold
        CropInTwoLayers, // a sublayer name in two foliage layers
        StationListsOutOfStep, // fruitTypes and priceMultipliers of different lengths
        MultiplierNotNumber,
        StationCropWithoutLayer, // a station buys a crop that no foliage sublayer has
    };
    Kind kind;
    qint64 line = 0; // in the map file; 0 when the map was not read with its lines
    QString text; // English, one line, names from the map as written
    QString czech; // the same for the window, in Czech
};

// The kind as a short word for scripts ("missing-file").
QString findingKindName(MapFinding::Kind kind);

// Checks the map (best read with MapDocument::loadWithLines, so that findings carry lines).
// File names in the map are relative to mapFolder and are looked for as the game looks for them,
// without regard to letter case; mapFolder lies in gameFolder, and a name that leads out of
// gameFolder (by "..", as an absolute path or through a link) is reported, never looked at.
// Findings come in the order of their lines.
QList<MapFinding> checkMapHealth(
    const MapDocument &map, const QString &mapFolder, const QString &gameFolder);
