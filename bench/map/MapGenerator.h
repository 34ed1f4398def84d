#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// What a generated map looks like. Every shape has an iso-8859-1 declaration and a blank line,
// files and materials with gaps in their ids, a scene of transform groups and shapes nested like
// the game's placeables, a terrain with foliage layers whose first has room for a crop, and user
// attributes, so that a crop merges into it.
enum class MapShape {
    // As the real maps measured in bench/README.md: about 7,300 elements a MB, 4 to 5
    // attributes an element, pure ASCII, every line ended by CR LF (as the largest real map).
    Real,
    // The same with LF line ends (as the shared fixtures).
    RealLf,
    // The benchmarks' first map: about 5,900 elements a MB with 7 attributes each, some
    // iso-8859-1 characters and comments, a fifth of the lines CR LF. Kept so that the figures
    // measured on it can be measured again.
    Sparse,
};

// The shape's name on a command line ("real", "real-lf", "sparse"), or nothing.
std::optional<MapShape> mapShapeNamed(const QString &name);
QString mapShapeName(MapShape shape);
QStringList mapShapeNames();

struct GeneratedMap {
    qint64 bytes = 0;
    // The density map file the first foliage layer names, relative to the map's folder (empty
    // when no file has its id). A game holding the map has it; a merge that finds the layer full
    // reads it and writes a new one beside it.
    QString firstDensityMap;
};

// Writes a map scene file of about targetBytes in the given shape. The same shape and seed give
// the same file. Throws std::runtime_error when the file cannot be written.
GeneratedMap generateMap(
    const QString &path, qint64 targetBytes, MapShape shape = MapShape::Real, uint32_t seed = 2009);
