#include "merge/CropRemoval.h"

#include "map/LogSink.h"
#include "map/MapDocument.h"
#include "map/MapNodes.h"
#include "map/NumberReader.h"
#include "merge/DensityMap.h"
#include "merge/ElementInsertion.h"
#include "merge/FoliageLayers.h"
#include "merge/SaleStations.h"

#include <QRegularExpression>
#include <QSet>

#include <cstring>
#include <functional>
#include <vector>

using MapNodes::intAttribute;
using MapNodes::isElement;

namespace {
bool endsWithNoCase(const char *name, const char *tail)
{
    const size_t length = std::strlen(name);
    const size_t tailLength = std::strlen(tail);
    return length >= tailLength && qstricmp(name + length - tailLength, tail) == 0;
}

// The attributes through which the game's scene names a file or a material: fileId of a texture
// or a sound, customShaderId, densityMapId, distanceMapIds and the like; materialId of a foliage
// sublayer or a particle system, materialIds of a shape.
bool namesFile(const char *attribute)
{
    for (const char *tail : { "fileId", "fileIds", "shaderId", "mapId", "mapIds" }) {
        if (endsWithNoCase(attribute, tail))
            return true;
    }
    return false;
}

bool namesMaterial(const char *attribute)
{
    return endsWithNoCase(attribute, "materialId") || endsWithNoCase(attribute, "materialIds");
}

// The ids an attribute value names: one number as the game reads it, or a list ("1 2",
// ";42;43") for the attributes whose name says so.
void addIds(const char *attribute, const char *value, QSet<qint64> &ids)
{
    if (!endsWithNoCase(attribute, "Ids")) {
        ids.insert(NumberReader::readInt(QString::fromUtf8(value)));
        return;
    }
    static const QRegularExpression number(QStringLiteral("-?[0-9]+"));
    for (const QRegularExpressionMatch &match : number.globalMatch(QString::fromUtf8(value)))
        ids.insert(NumberReader::readInt(match.captured()));
}

struct References {
    QSet<qint64> files;
    QSet<qint64> materials;
};

// The files and materials named below (and by) top, passing over the subtrees in skipped. The
// fileId of a direct child of files and the materialId of a direct child of materials declare
// an id rather than name one. The walk keeps no stack, so a deep scene does not exhaust it.
void collectReferences(pugi::xml_node top, pugi::xml_node files, pugi::xml_node materials,
    const QSet<pugi::xml_node_struct *> &skipped, References &references)
{
    pugi::xml_node node = top;
    for (;;) {
        const bool skip = skipped.contains(node.internal_object());
        if (!skip && node.type() == pugi::node_element) {
            const pugi::xml_node parent = node.parent();
            for (pugi::xml_attribute attribute : node.attributes()) {
                const char *name = attribute.name();
                if (namesMaterial(name)) {
                    if (!(parent == materials && std::strcmp(name, "materialId") == 0))
                        addIds(name, attribute.value(), references.materials);
                } else if (namesFile(name)) {
                    if (!(parent == files && std::strcmp(name, "fileId") == 0))
                        addIds(name, attribute.value(), references.files);
                }
            }
        }
        if (!skip && node.first_child()) {
            node = node.first_child();
            continue;
        }
        for (;;) {
            if (node == top)
                return;
            if (pugi::xml_node next = node.next_sibling()) {
                node = next;
                break;
            }
            node = node.parent();
        }
    }
}

// The bare name of a file entry as the merge finds the two wheat foliage shaders by it.
QByteArray bareName(const char *fileName)
{
    QByteArray name(fileName);
    name.replace('/', '\\');
    name = name.mid(name.lastIndexOf('\\') + 1);
    const qsizetype dot = name.lastIndexOf('.');
    if (dot >= 0)
        name.truncate(dot);
    return name.toUpper();
}

// Whether the merge names this file by itself: a crop refers to the map's wheat foliage shaders
// by name, so they are the map's own whatever uses them.
bool isNamedShader(pugi::xml_node file)
{
    const QByteArray bare = bareName(file.attribute("filename").value());
    return bare == "WHEATFOLIAGESHADER" || bare == "CUTTEDWHEATFOLIAGESHADER";
}

// The node with the comments (and other non-element nodes) that stand directly before it: a
// package's comment introduces the elements after it, and the merge copies both.
QList<pugi::xml_node> withLeadingComments(pugi::xml_node element)
{
    QList<pugi::xml_node> nodes;
    for (pugi::xml_node before = element.previous_sibling();
         before && before.type() != pugi::node_element; before = before.previous_sibling())
        nodes.prepend(before);
    nodes.append(element);
    return nodes;
}

// One word of a blank-separated list.
struct Word {
    qsizetype start = 0;
    qsizetype length = 0;
};

QList<Word> wordsOf(const QString &text)
{
    QList<Word> words;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i].isSpace())
            ++i;
        const qsizetype start = i;
        while (i < text.size() && !text[i].isSpace())
            ++i;
        if (i > start)
            words.append({ start, i - start });
    }
    return words;
}

// The text without the word: the merge appended a blank and the word, so the blank before it goes
// with it; a first word takes the blank after it.
QString withoutWord(const QString &text, const Word &word)
{
    qsizetype start = word.start;
    qsizetype end = word.start + word.length;
    if (start > 0)
        --start;
    else if (end < text.size())
        ++end;
    return text.left(start) + text.mid(end);
}

QString valueOf(pugi::xml_node attributeElement)
{
    return QString::fromUtf8(attributeElement.attribute("value").value());
}

void setValue(pugi::xml_node attributeElement, const QString &value)
{
    attributeElement.attribute("value").set_value(value.toUtf8().constData());
}

// Takes the crop and its multiplier out of a station's lists. The merge appends both at the
// end, so a multiplier pairs with its crop counted from the end of the lists: the same place when
// the lists are in step, and the pairing the merge made when they were not. True when changed.
bool removeFromStation(pugi::xml_node station, const QString &crop)
{
    const pugi::xml_node fruitTypes = stationAttribute(station, "fruitTypes");
    if (!fruitTypes)
        return false;
    const pugi::xml_node multipliers = stationAttribute(station, "priceMultipliers");
    bool changed = false;
    for (;;) {
        const QString crops = valueOf(fruitTypes);
        const QList<Word> cropWords = wordsOf(crops);
        qsizetype at = cropWords.size() - 1;
        while (at >= 0 && QStringView(crops).mid(cropWords[at].start, cropWords[at].length) != crop)
            --at;
        if (at < 0)
            return changed;
        changed = true;
        setValue(fruitTypes, withoutWord(crops, cropWords[at]));
        if (!multipliers)
            continue;
        const QString prices = valueOf(multipliers);
        const QList<Word> priceWords = wordsOf(prices);
        const qsizetype fromEnd = cropWords.size() - 1 - at;
        const qsizetype priceAt = priceWords.size() - 1 - fromEnd;
        if (priceAt >= 0)
            setValue(multipliers, withoutWord(prices, priceWords[priceAt]));
    }
}

QString removedLine(pugi::xml_node node)
{
    return QStringLiteral("Odebrán tag z mapy [") + QString::fromUtf8(node.parent().name())
        + QStringLiteral("]:") + elementText(node, maxLogLineLength);
}

CropRemoval notRemoved(LogSink &log, const QString &reason)
{
    log.addLog(QStringLiteral("Odebrání plodiny přerušeno: ") + reason);
    CropRemoval result;
    result.reason = reason;
    return result;
}
} // namespace

QString cropNotInMapReason(const QString &crop, const QStringList &cropsInMap)
{
    return QStringLiteral("plodina %1 v mapě není; mapa má: %2")
        .arg(crop,
            cropsInMap.isEmpty() ? QStringLiteral("(žádnou plodinu)")
                                 : cropsInMap.join(QStringLiteral(" ")));
}

CropRemoval removeCropFromMap(MapDocument &map, const QString &crop, LogSink &log)
{
    const pugi::xml_node root = map.root();
    const pugi::xml_node files = root.child("Files");
    const pugi::xml_node materials = root.child("Materials");
    const FoliageLayers layers(root);
    const pugi::xml_node firstLayer = layers.first();
    const QByteArray cropName = crop.toUtf8();

    // The sublayer an import of the crop added last; with it, its cut form, which shares its
    // type index in its layer.
    QStringList cropsInMap;
    pugi::xml_node named;
    for (pugi::xml_node layer : layers.layers()) {
        for (pugi::xml_node sublayer : layer.children()) {
            if (!isElement(sublayer, "FoliageSubLayer"))
                continue;
            const char *name = sublayer.attribute("name").value();
            if (cropName == name)
                named = sublayer;
            if (!cropsInMap.contains(QString::fromUtf8(name)))
                cropsInMap.append(QString::fromUtf8(name));
        }
    }
    if (!named) {
        CropRemoval result = notRemoved(log, cropNotInMapReason(crop, cropsInMap));
        result.cropsInMap = cropsInMap;
        result.cropMissing = true;
        return result;
    }
    const pugi::xml_node layer = named.parent();
    const bool typed = bool(named.attribute("densityMapTypeIndex"));
    const qint32 typeIndex = intAttribute(named, "densityMapTypeIndex");
    QList<pugi::xml_node> sublayers;
    bool sublayersLeft = false;
    for (pugi::xml_node sublayer : layer.children()) {
        if (sublayer.type() != pugi::node_element)
            continue;
        const bool sameType = typed && sublayer.attribute("densityMapTypeIndex")
            && intAttribute(sublayer, "densityMapTypeIndex") == typeIndex;
        if (isElement(sublayer, "FoliageSubLayer")
            && (cropName == sublayer.attribute("name").value() || sameType))
            sublayers.append(sublayer);
        else
            sublayersLeft = true;
    }

    // A layer after the first that the crop leaves empty goes with it when the merge added it
    // for the crop: its density map is the one the merge names after the first layer's. An
    // older empty layer that the merge took into use stays, as the merge found it.
    pugi::xml_node densityMapFile;
    bool removeLayer = false;
    if (layer != firstLayer && !sublayersLeft) {
        const pugi::xml_node own = layers.densityMapFile(layer);
        if (own
            && QString::fromUtf8(own.attribute("filename").value())
                == densityMapNames(layers.densityMapFileName(firstLayer),
                    intAttribute(layer, "densityMapId"), QString())
                       .newName) {
            removeLayer = true;
            densityMapFile = own;
        }
    }

    // What stays gives the numbers: a layer after the first lent the merge one of its channels.
    pugi::xml_attribute numChannels = layer.attribute("numChannels");
    QByteArray givenBack;
    if (layer != firstLayer && !removeLayer && numChannels) {
        const qint64 raised = qint64(intAttribute(layer, "numChannels")) + 1;
        if (raised > largestId)
            return notRemoved(
                log, QStringLiteral("numChannels %1 nelze zvýšit o jedna").arg(raised - 1));
        givenBack = QByteArray::number(raised);
    }

    // The crop's materials and files: those its elements name and nothing left in the map does.
    QSet<pugi::xml_node_struct *> removed;
    for (pugi::xml_node sublayer : std::as_const(sublayers))
        removed.insert(sublayer.internal_object());
    if (removeLayer)
        removed.insert(layer.internal_object());
    References cropReferences;
    for (pugi::xml_node sublayer : std::as_const(sublayers))
        collectReferences(sublayer, files, materials, {}, cropReferences);
    QList<pugi::xml_node> cropMaterials;
    for (pugi::xml_node material : materials.children()) {
        if (material.type() == pugi::node_element && material.attribute("materialId")
            && cropReferences.materials.contains(intAttribute(material, "materialId")))
            cropMaterials.append(material);
    }
    // Materials named elsewhere stay; what the ones that go name is the crop's too.
    References elsewhere;
    {
        QSet<pugi::xml_node_struct *> skipped = removed;
        for (pugi::xml_node material : std::as_const(cropMaterials))
            skipped.insert(material.internal_object());
        collectReferences(root, files, materials, skipped, elsewhere);
    }
    QList<pugi::xml_node> goingMaterials;
    for (pugi::xml_node material : std::as_const(cropMaterials)) {
        if (elsewhere.materials.contains(intAttribute(material, "materialId")))
            continue;
        goingMaterials.append(material);
        removed.insert(material.internal_object());
        collectReferences(material, files, materials, {}, cropReferences);
    }
    // Files named by a material that stays count as named elsewhere.
    References left;
    collectReferences(root, files, materials, removed, left);
    QList<pugi::xml_node> goingFiles;
    for (pugi::xml_node file : files.children()) {
        if (file.type() != pugi::node_element || !file.attribute("fileId"))
            continue;
        const qint64 id = intAttribute(file, "fileId");
        const bool ofCrop = cropReferences.files.contains(id) || file == densityMapFile;
        if (ofCrop && !left.files.contains(id) && !isNamedShader(file))
            goingFiles.append(file);
    }

    CropRemoval result;
    result.removed = true;
    result.layerRemoved = removeLayer;
    result.cropsInMap = cropsInMap;
    log.addLog(QStringLiteral("Odebírám plodinu ") + crop);

    // A file another File element still names stays on the disk.
    QSet<QByteArray> fileNamesLeft;
    for (pugi::xml_node file : files.children()) {
        if (file.type() == pugi::node_element && !goingFiles.contains(file))
            fileNamesLeft.insert(file.attribute("filename").value());
    }
    const auto take = [&](pugi::xml_node element) {
        log.addLog(removedLine(element));
        for (pugi::xml_node node : withLeadingComments(element))
            node.parent().remove_child(node);
    };
    for (pugi::xml_node file : std::as_const(goingFiles)) {
        const QByteArray fileName = file.attribute("filename").value();
        if (!fileNamesLeft.contains(fileName) && !fileName.isEmpty()
            && !result.unusedFiles.contains(QString::fromUtf8(fileName)))
            result.unusedFiles.append(QString::fromUtf8(fileName));
        take(file);
    }
    for (pugi::xml_node material : std::as_const(goingMaterials))
        take(material);
    if (removeLayer) {
        for (pugi::xml_node sublayer : std::as_const(sublayers))
            log.addLog(removedLine(sublayer));
        log.addLog(QStringLiteral("Odebírám tag FoliageMultiLayer"));
        layer.parent().remove_child(layer);
    } else {
        for (pugi::xml_node sublayer : std::as_const(sublayers))
            take(sublayer);
        if (!givenBack.isEmpty()) {
            numChannels.set_value(givenBack.constData());
            log.addLog(QStringLiteral("Nastaveni FoliageMultiLayer\\numChannels=")
                + QString::fromUtf8(givenBack));
        }
    }

    // Every station, once, whichever of its rows the merge offered.
    QSet<pugi::xml_node_struct *> stations;
    for (const StationRow &row : listStations(root, QString())) {
        if (stations.contains(row.station.internal_object()))
            continue;
        stations.insert(row.station.internal_object());
        if (!removeFromStation(row.station, crop))
            continue;
        log.addLog(QStringLiteral("Odebrání plodiny ") + crop + QStringLiteral(" z výkupu ")
            + row.displayName + u':');
        log.addLog(QStringLiteral("    ") + elementText(row.station, maxLogLineLength));
    }
    return result;
}
