/*
 * Merges a crop package into a map: its file, material and foliage elements go into the map's
 * lists, and the chosen sale stations get the crop. mergeFruit loads the map, lets mergeIntoMap do
 * the work in memory, and saves only when the result says written. mergeIntoMap first checks both
 * documents, then gathers the highest ids in use, finds or makes a foliage layer with room,
 * inserts the elements and finally handles the stations. The counters in MergeState carry the ids
 * from one step to the next.
 */
#include "import/FruitMerge.h"

#include "app/LogSink.h"
#include "import/DensityMap.h"
#include "import/ElementInsertion.h"
#include "import/MapDocument.h"
#include "import/NumberReader.h"
#include "import/PackageDescription.h"
#include "import/SaleStations.h"
#include "platform/FileOps.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {
// A layer whose highest type index has reached this value counts as full: 8 still takes the crop,
// 9 sends it to another layer.
constexpr qint32 fullLayerTypeIndex = 9;

qint32 readIntAttribute(pugi::xml_node node, const char *name)
{
    return NumberReader::readInt(QString::fromUtf8(node.attribute(name).value()));
}

// The bare name of a file entry: the name after the last folder separator, without extension,
// letters a to z upper-cased.
QByteArray bareName(const char *fileName)
{
    // Both kinds of separator are made alike first, so "shaders/wheatFoliageShader.xml" gives
    // "WHEATFOLIAGESHADER". Without a separator lastIndexOf returns -1, and the whole name is
    // kept.
    QByteArray name(fileName);
    name.replace('/', '\\');
    name = name.mid(name.lastIndexOf('\\') + 1);
    const qsizetype dot = name.lastIndexOf('.');
    if (dot >= 0)
        name.truncate(dot);
    for (char &c : name) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return name;
}

qint32 highestTypeIndex(pugi::xml_node layer)
{
    // Starting at 0 means that a layer without children has room.
    qint32 highest = 0;
    for (pugi::xml_node child : layer.children())
        highest = std::max(highest, readIntAttribute(child, "densityMapTypeIndex"));
    return highest;
}

// The layer that follows a full one, if any: the first following FoliageMultiLayer sibling with
// numTypeIndexChannels exactly "4"; a sibling of another name ends the search.
pugi::xml_node followingLayer(pugi::xml_node full)
{
    for (pugi::xml_node sibling = full.next_sibling(); sibling; sibling = sibling.next_sibling()) {
        // A comment or text node between two layers ends the search as well, not just an element
        // of another name.
        if (sibling.type() != pugi::node_element || std::strcmp(sibling.name(), "FoliageMultiLayer") != 0)
            break;
        if (std::strcmp(sibling.attribute("numTypeIndexChannels").value(), "4") == 0)
            return sibling;
    }
    return {};
}

// Logs the reason and returns it with written false, which is what keeps mergeFruit from saving.
MergeResult stopped(LogSink &log, const QString &reason)
{
    log.AddLog(mergeStoppedLine(reason));
    return {false, reason};
}

QString missingInMap(const char *element)
{
    return QStringLiteral("v mapě chybí element %1").arg(QLatin1String(element));
}
} // namespace

QString noDescriptionReason()
{
    return QStringLiteral("balíček neobsahuje popis plodiny (soubor .i3d)");
}

QString mergeStoppedLine(const QString &reason)
{
    return QStringLiteral("Import plodiny přerušen: ") + reason;
}

// Works on the map in memory only. A stop after the layer search may leave it partly changed, so a
// caller must drop the document unless written is true.
MergeResult mergeIntoMap(MapDocument &map, MapDocument *package, const MergeFolders &folders, LogSink &log,
                         StationChooser &chooser)
{
    if (!package)
        return stopped(log, noDescriptionReason());

    const pugi::xml_node root = map.root();
    pugi::xml_node mapFiles = root.child("Files");
    pugi::xml_node mapMaterials = root.child("Materials");
    if (!mapFiles)
        return stopped(log, missingInMap("Files"));
    if (!mapMaterials)
        return stopped(log, missingInMap("Materials"));
    // Walks down one level per name, so the log names the first element that is absent. The last
    // level reached is the first foliage layer.
    pugi::xml_node level = root;
    for (const char *name : {"Scene", "TerrainTransformGroup", "Layers", "FoliageMultiLayer"}) {
        level = level.child(name);
        if (!level)
            return stopped(log, missingInMap(name));
    }
    const pugi::xml_node firstLayer = level;

    const PackageDescription description = readPackageDescription(*package);
    if (const QString problem = description.problem(); !problem.isEmpty())
        return stopped(log, problem);

    MergeState state;

    // A layer without densityMapId names no density map file.
    std::optional<qint32> densityMapId;
    if (firstLayer.attribute("densityMapId"))
        densityMapId = readIntAttribute(firstLayer, "densityMapId");
    QString densityMapFileName;
    for (pugi::xml_node file : mapFiles.children()) {
        if (file.type() != pugi::node_element)
            continue;
        std::optional<qint32> id;
        if (file.attribute("fileId")) {
            id = readIntAttribute(file, "fileId");
            // Counts entries without a filename too, since their ids are taken all the same.
            state.fileIdCounter = std::max(state.fileIdCounter, *id);
        }
        const pugi::xml_attribute fileName = file.attribute("filename");
        if (!fileName || !id)
            continue;
        // Remembers the file behind the first layer's density map; a new layer's map is made from
        // this name.
        if (densityMapId && *id == *densityMapId)
            densityMapFileName = QString::fromUtf8(fileName.value());
        const QByteArray bare = bareName(fileName.value());
        // Should several entries carry the same shader name, the last one wins.
        if (bare == "WHEATFOLIAGESHADER")
            state.wheatFoliageShaderId = id;
        else if (bare == "CUTTEDWHEATFOLIAGESHADER")
            state.cuttedWheatFoliageShaderId = id;
    }
    for (pugi::xml_node material : mapMaterials.children())
        state.materialIdCounter = std::max(state.materialIdCounter, readIntAttribute(material, "materialId"));

    pugi::xml_node current = firstLayer;
    bool moved = false;
    // Each pass either stops at a layer with room, moves to a following one, or adds one. An added
    // layer has no children, so its highest index is 0 and the next pass ends the loop.
    for (;;) {
        state.typeIndexCounter = highestTypeIndex(current);
        if (state.typeIndexCounter < fullLayerTypeIndex)
            break;
        moved = true;
        if (pugi::xml_node next = followingLayer(current)) {
            current = next;
            continue;
        }
        log.AddLog(QStringLiteral("Přídávám nový tag FoliageMultiLayer"));
        // Checked before a file is created or an id used, because the new layer copies its
        // attributes from this one and its densityMapId is then overwritten.
        if (!current.attribute("densityMapId"))
            return stopped(log, QStringLiteral("plná vrstva FoliageMultiLayer nemá atribut densityMapId"));
        // Added as unsigned because signed overflow would be undefined; the highest qint32 wraps
        // to the lowest instead.
        state.fileIdCounter = static_cast<qint32>(static_cast<quint32>(state.fileIdCounter) + 1u);
        const QString newName =
            createDensityMap(densityMapFileName, state.fileIdCounter, folders.gameFolder, folders.dataFolder, log);
        const QByteArray id = QByteArray::number(state.fileIdCounter);
        pugi::xml_node file = mapFiles.append_child("File");
        file.append_attribute("fileId").set_value(id.constData());
        file.append_attribute("filename").set_value(newName.toUtf8().constData());
        file.append_attribute("relativePath").set_value("true");
        // The new layer takes over the name and attributes of the full one but none of its
        // children, and stands directly after it.
        pugi::xml_node layer = current.parent().insert_child_after(current.name(), current);
        for (pugi::xml_attribute attribute : current.attributes())
            layer.append_attribute(attribute.name()).set_value(attribute.value());
        layer.attribute("densityMapId").set_value(id.constData());
        current = layer;
    }

    pugi::xml_attribute numChannels = current.attribute("numChannels");
    if (!numChannels)
        return stopped(log, QStringLiteral("vrstva FoliageMultiLayer nemá atribut numChannels"));
    // Applies to an existing following layer as well as to a new one: "16" becomes "15". A crop
    // that fits into the first layer leaves the value alone.
    if (moved) {
        const qint32 lowered = static_cast<qint32>(
            static_cast<quint32>(NumberReader::readInt(QString::fromUtf8(numChannels.value()))) - 1u);
        numChannels.set_value(QByteArray::number(lowered).constData());
    }
    log.AddLog(QStringLiteral("Nastaveni FoliageMultiLayer\\numChannels=") + QString::fromUtf8(numChannels.value()));

    insertElements(description.files, mapFiles, state.fileIdCounter, state, log);
    insertElements(description.materials, mapMaterials, state.materialIdCounter, state, log);
    // The foliage goes into the layer found above, which need not be the first, and its numbering
    // goes on from that layer's highest index.
    insertElements(description.foliage, current, state.typeIndexCounter, state, log);

    const QList<StationRow> rows = listStations(root, description.price);
    if (!rows.isEmpty()) {
        // Without stations the chooser is not asked and the merge still succeeds; an empty answer
        // means the user cancelled, which stops the whole merge.
        const auto choices = chooser.choose(rows);
        if (!choices)
            return stopped(log, QStringLiteral("výběr výkupních míst byl zrušen"));
        // Every ticked multiplier is checked before any station is touched, so one bad number
        // cannot leave some stations changed and others not. Rows without a tick may hold any
        // text.
        for (qsizetype i = 0; i < rows.size() && i < choices->size(); ++i) {
            const StationChoice &choice = choices->at(i);
            if (choice.ticked && !isDecimalNumber(choice.multiplierText))
                return stopped(log, QStringLiteral("výkupní místo %1: %2")
                                        .arg(rows[i].displayName, multiplierProblem(choice.multiplierText)));
        }
        applyStations(rows, *choices, description.name, log);
    }
    return {true, QString()};
}

MergeResult mergeFruit(const MergeFolders &folders, std::unique_ptr<MapDocument> package, LogSink &log,
                       StationChooser &chooser)
{
    log.AddLog(QStringLiteral("Načítám mapu: ") + folders.mapFile);
    MapDocument map = MapDocument::load(folders.mapFile);
    MergeResult result = mergeIntoMap(map, package.get(), folders, log, chooser);
    // Returns before the save, so the map file and the temporary folder stay as they were.
    if (!result.written)
        return result;
    log.AddLog(QStringLiteral("Zapisuji mapu: ") + folders.mapFile);
    map.save(folders.mapFile);
    // Emptied only after the save, so an exception from saving leaves the unpacked package in
    // place.
    FileOps::emptyFolder(folders.tempFolder);
    return {true, QString()};
}
