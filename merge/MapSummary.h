#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <pugixml.hpp>

class MapDocument;

// What a map holds for crops: its foliage layers, its sale stations and its highest identifiers,
// as "plodex-cli show" prints them.
struct MapSummary {
    struct Layer {
        qint64 densityMapId = -1; // -1: the layer names no density map
        QString densityMapFile; // the file that id names, if any
        QString numChannels; // as written
        qint64 highestTypeIndex = 0; // of its sublayers
        qint64 roomLeft = 0; // type indexes a crop can still take before the layer is full
        QStringList sublayers; // names in document order
        pugi::xml_node element; // the FoliageMultiLayer; valid while the map document lives
    };
    struct Station {
        QString identifier;
        QString displayName;
        QStringList crops; // fruitTypes, split at blanks
        QStringList multipliers; // priceMultipliers, split at blanks
        bool listsPaired() const { return crops.size() == multipliers.size(); }
        pugi::xml_node element; // the station's element; valid while the map document lives
        pugi::xml_node cropsElement; // its fruitTypes Attribute, null when it has none
        pugi::xml_node multipliersElement; // its priceMultipliers Attribute, null when none
    };
    QList<Layer> layers;
    QList<Station> stations;
    qint64 highestFileId = 0;
    qint64 highestMaterialId = 0;

    // The names of the layers' sublayers, each once, in the order of their first appearance.
    QStringList cropNames() const;

    // Plain text for people, or one JSON object for scripts.
    QString toText() const;
    QByteArray toJson() const;
};

MapSummary summarizeMap(const MapDocument &map);
