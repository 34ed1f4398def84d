#pragma once

#include <QString>

// The shape of a map scene file as the benchmarks report it, counted by a scan of its bytes (no
// parser: comments, declarations and markup inside attribute values are skipped, character data
// is not looked into).
struct MapFigures {
    qint64 bytes = 0;
    qint64 elements = 0;
    qint64 attributes = 0;
    qint64 lines = 0; // line feeds
    qint64 crLfLines = 0; // of those, preceded by a carriage return
    qint64 nonAsciiBytes = 0;
    int deepestLevel = 0; // the root element is level 1
    QString encoding; // as the declaration names it; empty without one
    bool readable = false;

    double elementsPerMb() const;
    double attributesPerElement() const;
    double bytesPerElement() const;
    double crLfShare() const;
    // One line: "7,734 elements a MB, 4.84 attributes an element, ...".
    QString summary() const;
};

// Scans a file a MB at a time; readable is false when it cannot be read.
MapFigures measureMap(const QString &path);
