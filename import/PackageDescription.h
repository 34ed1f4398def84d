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

// Looks up the root element Plodex among the document's top-level nodes and its parts.
PackageDescription readPackageDescription(const MapDocument &document);
