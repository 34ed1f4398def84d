#pragma once

#include <QString>
#include <pugixml.hpp>

class MapDocument;

// The parts of a crop's description that the merge uses. The nodes point into the description
// document, which must outlive this record.
struct PackageDescription {
    pugi::xml_node root; // Plodex
    pugi::xml_node files; // first Files child of the root
    pugi::xml_node materials; // first Materials child
    pugi::xml_node foliage; // first FoliageMultiLayer child
    QString name; // the crop's name as the game knows it
    QString price; // the default price multiplier, as written
    bool hasName = false;
    bool hasPrice = false;

    // Empty when the merge can use the description, else why not (a Czech phrase such as
    // "v popisu plodiny chybí element Files").
    QString problem() const;
};

// Why a crop name cannot go into a station's blank-separated fruitTypes (it must be one
// non-empty word), or empty.
QString nameProblem(const QString &name);
// Why a price cannot be the default multiplier (it must be a decimal number), or empty.
QString priceProblem(const QString &price);

// The largest description read. Real ones hold a few KB; while it is read and merged a
// description is held about ten times over, and a package may unpack to hundreds of MB.
constexpr qint64 maxDescriptionBytes = qint64(16) << 20;

// Why the description file is not read for its size (above maxDescriptionBytes), or empty.
QString descriptionSizeProblem(const QString &path);

// Reads a description file: a file above maxDescriptionBytes raises PlodexError with the reason
// of descriptionSizeProblem before any of it is read; other faults as MapDocument::load.
MapDocument loadPackageDescription(const QString &path);

// Looks up the root element Plodex among the document's top-level nodes and its parts.
PackageDescription readPackageDescription(const MapDocument &document);
