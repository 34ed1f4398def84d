#pragma once

#include <QString>
#include <pugixml.hpp>

class MapDocument;

// The parts of a crop's description that the merge uses. The nodes point into the description
// document, which must outlive this record.
struct PackageDescription {
    pugi::xml_node root;      // Plodex
    pugi::xml_node files;     // first Files child of the root
    pugi::xml_node materials; // first Materials child
    pugi::xml_node foliage;   // first FoliageMultiLayer child
    QString name;             // the crop's name as the game knows it
    QString price;            // the default price multiplier, as written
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

// Looks up the root element Plodex among the document's top-level nodes and its parts.
PackageDescription readPackageDescription(const MapDocument &document);
