#include "merge/MapSummary.h"

#include "map/MapDocument.h"
#include "map/NumberReader.h"
#include "merge/FruitMerge.h"
#include "merge/SaleStations.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstring>

namespace {
qint64 intAttribute(pugi::xml_node node, const char *name)
{
    return NumberReader::readInt(QString::fromUtf8(node.attribute(name).value()));
}

bool isElement(pugi::xml_node node, const char *name)
{
    return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

QString attributeValue(pugi::xml_node attributeElement)
{
    return QString::fromUtf8(attributeElement.attribute("value").value());
}

QStringList words(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.split(blanks, Qt::SkipEmptyParts);
}
} // namespace

MapSummary summarizeMap(const MapDocument &map)
{
    MapSummary summary;
    const pugi::xml_node root = map.root();
    // Every layer looks up its density map here; of files sharing an id the first one counts.
    QHash<qint64, QString> files;
    for (pugi::xml_node file : root.child("Files").children()) {
        if (!isElement(file, "File") || !file.attribute("fileId"))
            continue;
        const qint64 id = intAttribute(file, "fileId");
        summary.highestFileId = std::max(summary.highestFileId, id);
        if (!files.contains(id))
            files.insert(id, QString::fromUtf8(file.attribute("filename").value()));
    }
    for (pugi::xml_node material : root.child("Materials").children()) {
        if (isElement(material, "Material"))
            summary.highestMaterialId
                = std::max(summary.highestMaterialId, intAttribute(material, "materialId"));
    }

    pugi::xml_node layers = root;
    for (const char *name : { "Scene", "TerrainTransformGroup", "Layers" })
        layers = layers.child(name);
    // Room for every layer at once: a list grown a layer at a time copies itself over and over.
    qsizetype layerCount = 0;
    for (pugi::xml_node element : layers.children())
        layerCount += isElement(element, "FoliageMultiLayer") ? 1 : 0;
    summary.layers.reserve(layerCount);
    for (pugi::xml_node element : layers.children()) {
        if (!isElement(element, "FoliageMultiLayer"))
            continue;
        MapSummary::Layer layer;
        layer.element = element;
        if (element.attribute("densityMapId")) {
            layer.densityMapId = intAttribute(element, "densityMapId");
            layer.densityMapFile = files.value(layer.densityMapId);
        }
        layer.numChannels = QString::fromUtf8(element.attribute("numChannels").value());
        for (pugi::xml_node sublayer : element.children()) {
            layer.highestTypeIndex
                = std::max(layer.highestTypeIndex, intAttribute(sublayer, "densityMapTypeIndex"));
            if (isElement(sublayer, "FoliageSubLayer"))
                layer.sublayers.append(QString::fromUtf8(sublayer.attribute("name").value()));
        }
        layer.roomLeft = std::max<qint64>(0, fullLayerTypeIndex - layer.highestTypeIndex);
        summary.layers.append(std::move(layer));
    }

    const QList<StationRow> rows = listStations(root, QString());
    summary.stations.reserve(rows.size());
    for (const StationRow &row : rows) {
        MapSummary::Station station;
        station.identifier = row.identifier;
        station.displayName = row.displayName;
        station.element = row.station;
        station.cropsElement = row.fruitTypes;
        station.multipliersElement = row.multipliers;
        // The rows of one station follow each other and share its lists.
        if (!summary.stations.isEmpty() && summary.stations.constLast().element == row.station) {
            station.crops = summary.stations.constLast().crops;
            station.multipliers = summary.stations.constLast().multipliers;
        } else {
            station.crops = words(attributeValue(row.fruitTypes));
            station.multipliers = words(attributeValue(row.multipliers));
        }
        summary.stations.append(station);
    }
    return summary;
}

QStringList MapSummary::cropNames() const
{
    QStringList crops;
    QSet<QString> seen;
    for (const Layer &layer : layers) {
        for (const QString &sublayer : layer.sublayers) {
            if (!seen.contains(sublayer)) {
                seen.insert(sublayer);
                crops.append(sublayer);
            }
        }
    }
    return crops;
}

QString MapSummary::toText() const
{
    QString text;
    text += QStringLiteral("Foliage layers: %1\n").arg(layers.size());
    for (qsizetype i = 0; i < layers.size(); ++i) {
        const Layer &layer = layers[i];
        text += QStringLiteral("  layer %1: density map %2%3, numChannels %4, highest type index "
                               "%5, room for %6 more\n")
                    .arg(i + 1)
                    .arg(layer.densityMapId < 0 ? QStringLiteral("none")
                                                : QString::number(layer.densityMapId))
                    .arg(layer.densityMapFile.isEmpty()
                            ? QString()
                            : QStringLiteral(" (%1)").arg(layer.densityMapFile))
                    .arg(layer.numChannels.isEmpty() ? QStringLiteral("-") : layer.numChannels)
                    .arg(layer.highestTypeIndex)
                    .arg(layer.roomLeft);
        text += QStringLiteral("    %1\n")
                    .arg(layer.sublayers.isEmpty() ? QStringLiteral("(no sublayers)")
                                                   : layer.sublayers.join(u' '));
    }
    text += QStringLiteral("Sale stations: %1\n").arg(stations.size());
    for (const Station &station : stations) {
        text += QStringLiteral("  %1 (%2)%3\n")
                    .arg(station.identifier, station.displayName,
                        station.listsPaired()
                            ? QString()
                            : QStringLiteral(
                                ": %1 crops but %2 multipliers, the lists are out of step")
                                  .arg(station.crops.size())
                                  .arg(station.multipliers.size()));
        for (qsizetype i = 0; i < std::max(station.crops.size(), station.multipliers.size()); ++i)
            text += QStringLiteral("    %1 %2\n")
                        .arg(station.crops.value(i, QStringLiteral("?")),
                            station.multipliers.value(i, QStringLiteral("?")));
    }
    text += QStringLiteral("Highest file id: %1\nHighest material id: %2\n")
                .arg(highestFileId)
                .arg(highestMaterialId);
    return text;
}

QByteArray MapSummary::toJson() const
{
    QJsonArray layerArray;
    for (const Layer &layer : layers) {
        QJsonObject object;
        object[QStringLiteral("densityMapId")]
            = layer.densityMapId < 0 ? QJsonValue() : QJsonValue(layer.densityMapId);
        object[QStringLiteral("densityMapFile")] = layer.densityMapFile;
        // A number like every other count, read as the game reads it; null when not written.
        object[QStringLiteral("numChannels")] = layer.numChannels.isEmpty()
            ? QJsonValue()
            : QJsonValue(NumberReader::readInt(layer.numChannels));
        object[QStringLiteral("highestTypeIndex")] = layer.highestTypeIndex;
        object[QStringLiteral("roomLeft")] = layer.roomLeft;
        object[QStringLiteral("sublayers")] = QJsonArray::fromStringList(layer.sublayers);
        layerArray.append(object);
    }
    QJsonArray stationArray;
    for (const Station &station : stations) {
        QJsonObject object;
        object[QStringLiteral("identifier")] = station.identifier;
        object[QStringLiteral("name")] = station.displayName;
        object[QStringLiteral("crops")] = QJsonArray::fromStringList(station.crops);
        object[QStringLiteral("multipliers")] = QJsonArray::fromStringList(station.multipliers);
        object[QStringLiteral("listsPaired")] = station.listsPaired();
        stationArray.append(object);
    }
    QJsonObject all;
    all[QStringLiteral("layers")] = layerArray;
    all[QStringLiteral("stations")] = stationArray;
    all[QStringLiteral("highestFileId")] = highestFileId;
    all[QStringLiteral("highestMaterialId")] = highestMaterialId;
    return QJsonDocument(all).toJson(QJsonDocument::Indented);
}
