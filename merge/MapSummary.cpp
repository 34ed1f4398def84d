/*
 * Gathers a map's foliage layers, sale stations and highest ids into one record, then renders that
 * record as text for people or as JSON for scripts. summarizeMap reads the pugixml tree and leaves
 * it unchanged; cropNames, toText and toJson work from the finished record alone. The element
 * handles in the record point into the map document and are usable only while it lives, whereas
 * the strings are copies.
 */
#include "merge/MapSummary.h"

#include "map/MapDocument.h"
#include "map/MapNodes.h"
#include "merge/FoliageLayers.h"
#include "merge/FruitMerge.h"
#include "merge/SaleStations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using MapNodes::intAttribute;
using MapNodes::isElement;

namespace {
// A null element is fine here: pugixml answers a missing node or attribute with a null handle
// whose value() is "", so a station without the list yields an empty string.
QString attributeValue(pugi::xml_node attributeElement)
{
    return QString::fromUtf8(attributeElement.attribute("value").value());
}

// A run of blanks counts as one separator and blanks at the ends give no entry, so " wheat  barley
// " becomes two words and an empty text an empty list. Stray blanks therefore do not shift
// positions in the station lists.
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
    // Without a Files element this loops over the children of a null node, which does nothing, and
    // the highest id stays 0. As the maximum starts from 0, a negative id cannot lower it.
    for (pugi::xml_node file : root.child("Files").children()) {
        if (isElement(file, "File") && file.attribute("fileId"))
            summary.highestFileId
                = std::max<qint64>(summary.highestFileId, intAttribute(file, "fileId"));
    }
    for (pugi::xml_node material : root.child("Materials").children()) {
        if (isElement(material, "Material"))
            summary.highestMaterialId
                = std::max<qint64>(summary.highestMaterialId, intAttribute(material, "materialId"));
    }

    const FoliageLayers layers(root);
    summary.layers.reserve(layers.layers().size());
    for (pugi::xml_node element : layers.layers()) {
        MapSummary::Layer layer;
        layer.element = element;
        // Only a written attribute replaces the default -1, which both renderers take to mean that
        // the layer names no density map.
        if (element.attribute("densityMapId")) {
            layer.densityMapId = intAttribute(element, "densityMapId");
            layer.densityMapFile
                = layers.densityMapFileName(element, FoliageLayers::SameId::FirstCounts);
        }
        // Kept as text so that a missing attribute stays distinct from a written 0; toJson turns
        // it into a number.
        layer.numChannels = QString::fromUtf8(element.attribute("numChannels").value());
        layer.highestTypeIndex = FoliageLayers::highestTypeIndex(element);
        for (pugi::xml_node sublayer : element.children()) {
            if (isElement(sublayer, "FoliageSubLayer"))
                layer.sublayers.append(QString::fromUtf8(sublayer.attribute("name").value()));
        }
        // A highest type index already above fullLayerTypeIndex would make the difference
        // negative; two above it gives max(0, -2) = 0, so such a layer counts as full.
        layer.roomLeft = std::max<qint64>(0, fullLayerTypeIndex - layer.highestTypeIndex);
        summary.layers.append(std::move(layer));
    }

    // The second argument only fills each row's defaultMultiplier, which the summary does not
    // read. There is one row for each stationName, so a station with two of them appears twice in
    // the summary.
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
    // The set answers whether a name was seen and the list keeps the order, which a QSet does not.
    // Layers holding "wheat, barley" and "barley, oat" give wheat, barley, oat. Letter case counts
    // in the comparison.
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
        // Runs to the end of the longer list so that an unpaired entry still shows; value()
        // supplies "?" past the end of the shorter one. Three crops with two multipliers print the
        // third crop followed by "?".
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
        // The marker -1 stays internal and scripts get null instead. densityMapFile is a string in
        // either case, empty when no file name was found.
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
    // QJsonObject keeps its keys sorted, so the order of these insertions does not show in the
    // output; document order survives only in the arrays.
    QJsonObject all;
    all[QStringLiteral("layers")] = layerArray;
    all[QStringLiteral("stations")] = stationArray;
    all[QStringLiteral("highestFileId")] = highestFileId;
    all[QStringLiteral("highestMaterialId")] = highestMaterialId;
    return QJsonDocument(all).toJson(QJsonDocument::Indented);
}
