#pragma once

#include "bench/map/MapGenerator.h"

#include <QString>

// The options both map benchmarks take: the generated map's size and shape, and the rounds.
struct MapOptions {
    qint64 sizeMb = 100;
    MapShape shape = MapShape::Real;
    int rounds = 5;
};

// Takes --size-mb, --shape or --rounds with its value into options and returns true; false when
// arg is none of them. ok turns false for a value the option does not take.
inline bool takeMapOption(const QString &arg, const QString &value, MapOptions &options, bool &ok)
{
    if (arg == QLatin1String("--size-mb")) {
        options.sizeMb = value.toLongLong(&ok);
        ok = ok && options.sizeMb > 0;
    } else if (arg == QLatin1String("--shape")) {
        const std::optional<MapShape> shape = mapShapeNamed(value);
        ok = shape.has_value();
        options.shape = shape.value_or(MapShape::Real);
    } else if (arg == QLatin1String("--rounds")) {
        options.rounds = value.toInt(&ok);
        ok = ok && options.rounds > 0;
    } else {
        return false;
    }
    return true;
}
