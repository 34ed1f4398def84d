/*
 * Checks whether a map already holds the foliage sublayers of a crop package. The package's
 * sublayer names are gathered into a set first, then the sublayers of the map's layers are looked
 * up in it, and the two text functions word the outcome for the user.
 */
#include "merge/DuplicateCrop.h"

#include "map/MapDocument.h"
#include "map/MapNodes.h"
#include "merge/FoliageLayers.h"
#include "merge/PackageDescription.h"

#include <QSet>

using MapNodes::isElement;

CropInMap findCropInMap(const MapDocument &map, const MapDocument &description)
{
    CropInMap result;
    const PackageDescription package = readPackageDescription(description);
    result.crop = package.name;
    if (!package.foliage)
        return result;
    // Looked up once for every sublayer of the map: both may hold thousands.
    QSet<QString> wanted;
    for (pugi::xml_node sublayer : package.foliage.children()) {
        // A sublayer without a name attribute must stay out of the set: its name would read as
        // empty and match every nameless sublayer of the map.
        if (isElement(sublayer, "FoliageSubLayer") && sublayer.attribute("name"))
            wanted.insert(QString::fromUtf8(sublayer.attribute("name").value()));
    }
    if (wanted.isEmpty())
        return result;

    const FoliageLayers layers(map.root());
    int number = 0;
    for (pugi::xml_node layer : layers.layers()) {
        ++number;
        for (pugi::xml_node sublayer : layer.children()) {
            if (!isElement(sublayer, "FoliageSubLayer"))
                continue;
            const QString name = QString::fromUtf8(sublayer.attribute("name").value());
            // Each match is listed, so a name found in layers 1 and 3 appears twice, once with
            // each number.
            if (wanted.contains(name))
                result.found.append(QStringLiteral("%1 (vrstva %2)").arg(name).arg(number));
        }
    }
    return result;
}

QString cropInMapReason(const CropInMap &crop)
{
    return QStringLiteral("plodina %1 už v mapě je: %2").arg(crop.crop, crop.where());
}

QString cropInMapQuestion(const CropInMap &crop)
{
    return QStringLiteral("Plodina %1 už v mapě je: %2.\nPřidat ji do mapy znovu?")
        .arg(crop.crop, crop.where());
}
