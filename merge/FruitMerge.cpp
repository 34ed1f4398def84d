/*
 * Merges a crop package into a loaded map in memory, then writes the map. planMerge raises the
 * counters in MergeState to the map's highest ids, settles which foliage layer receives the crop
 * and passes both to insertElements. Its plan carries the station rows to applyPlan, and
 * writeMergedMap saves the document last. The document is changed in place and nothing is rolled
 * back: a stop can come after a new File and layer have gone in, so a stopped plan leaves a
 * document that must be thrown away.
 */
#include "merge/FruitMerge.h"

#include "map/LogSink.h"
#include "map/MapDocument.h"
#include "map/MapNodes.h"
#include "merge/DensityMap.h"
#include "merge/ElementInsertion.h"
#include "merge/FoliageLayers.h"
#include "merge/PackageDescription.h"
#include "merge/SaleStations.h"
#include "merge/TempFolder.h"
#include "platform/Error.h"
#include "platform/FileOps.h"

#include <algorithm>
#include <cstring>
#include <optional>

using MapNodes::intAttribute;

namespace {
// The bare name of a file entry: the name after the last folder separator, without extension,
// letters a to z upper-cased.
QByteArray bareName(const char *fileName)
{
    // Works on a copy. With no separator lastIndexOf gives -1, so mid(0) keeps the whole name:
    // "shaders/wheatFoliageShader.xml" and "wheatFoliageShader" both become "WHEATFOLIAGESHADER".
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

// Why count new ids after the counter's value cannot all be held by the game, or empty.
QString idsBeyondGame(const char *attribute, qint64 counter, qint64 count)
{
    // Counter 12 with count 3 needs the ids 13 to 15, so a sum equal to largestId still fits. The
    // sum is taken in 64 bits and cannot wrap at the 32-bit limit.
    if (counter + count <= largestId)
        return QString();
    return QStringLiteral("nové číslo %1 by přesáhlo %2, největší číslo, které hra pojme")
        .arg(QLatin1String(attribute))
        .arg(largestId);
}

// A "#+" on a container attribute gives the map's value plus one; that too must fit.
QString incrementBeyondGame(pugi::xml_node container, pugi::xml_node target)
{
    for (pugi::xml_attribute attribute : container.attributes()) {
        const pugi::xml_attribute mapAttribute = target.attribute(attribute.name());
        // An attribute that the map lacks or holds empty has no value to add one to, so it is
        // passed over.
        if (std::strncmp(attribute.value(), "#+", 2) != 0 || !mapAttribute
            || !*mapAttribute.value())
            continue;
        // Widened before the addition, so the largest 32-bit value does not overflow. The call
        // below then always yields a text, since largestId plus one is past the limit.
        if (qint64(intAttribute(target, attribute.name())) + 1 > largestId)
            return idsBeyondGame(attribute.name(), largestId, 1);
    }
    return QString();
}

// The log gets the reason with its prefix, the caller the bare reason.
MergeResult stopped(LogSink &log, const QString &reason)
{
    log.addLog(mergeStoppedLine(reason));
    return { false, reason, {} };
}

// The reason must not be empty: ready() tells a stopped plan from a good one by it alone.
MergePlan stoppedPlan(LogSink &log, const QString &reason)
{
    log.addLog(mergeStoppedLine(reason));
    MergePlan plan;
    plan.stopReason = reason;
    return plan;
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

std::optional<QString> densityMapOfNewLayer(const MapDocument &map)
{
    const FoliageLayers layers(map.root());
    // As the merge walks the layers: a full one hands on to the next, the last full one gets a new
    // one.
    if (layers.missingElement() || layers.receiving() || !layers.first().attribute("densityMapId"))
        return std::nullopt;
    // planMerge derives the new density map from this same first layer, even when a later layer is
    // the one that is copied.
    return layers.densityMapFileName(layers.first());
}

MergePlan planMerge(
    MapDocument &map, MapDocument *package, const MergeFolders &folders, LogSink &log)
{
    if (!package)
        return stoppedPlan(log, noDescriptionReason());

    const pugi::xml_node root = map.root();
    pugi::xml_node mapFiles = root.child("Files");
    pugi::xml_node mapMaterials = root.child("Materials");
    if (!mapFiles)
        return stoppedPlan(log, missingInMap("Files"));
    if (!mapMaterials)
        return stoppedPlan(log, missingInMap("Materials"));
    const FoliageLayers layers(root);
    if (const char *missing = layers.missingElement())
        return stoppedPlan(log, missingInMap(missing));
    const pugi::xml_node firstLayer = layers.first();

    const PackageDescription description = readPackageDescription(*package);
    if (const QString problem = description.problem(); !problem.isEmpty())
        return stoppedPlan(log, problem);

    MergeState state;
    // Counted up front, so the range checks can run before any element of the package is inserted.
    const qint64 newFiles = countDeclarations(description.files);
    const qint64 newMaterials = countDeclarations(description.materials);
    const qint64 newTypeIndices = countDeclarations(description.foliage);

    // A layer without densityMapId names no density map file.
    const QString densityMapFileName = layers.densityMapFileName(firstLayer);
    for (pugi::xml_node file : mapFiles.children()) {
        if (file.type() != pugi::node_element)
            continue;
        std::optional<qint32> id;
        // A File without fileId neither raises the counter nor can be noted as a shader below.
        if (file.attribute("fileId")) {
            id = intAttribute(file, "fileId");
            state.fileIdCounter = std::max<qint64>(state.fileIdCounter, *id);
        }
        const pugi::xml_attribute fileName = file.attribute("filename");
        if (!fileName || !id)
            continue;
        // Folder, extension and letter case do not matter for the two shaders. If several files
        // share a bare name, the last one in the document wins.
        const QByteArray bare = bareName(fileName.value());
        if (bare == "WHEATFOLIAGESHADER")
            state.wheatFoliageShaderId = id;
        else if (bare == "CUTTEDWHEATFOLIAGESHADER")
            state.cuttedWheatFoliageShaderId = id;
    }
    for (pugi::xml_node material : mapMaterials.children())
        state.materialIdCounter
            = std::max<qint64>(state.materialIdCounter, intAttribute(material, "materialId"));
    // All four texts are built before the loop starts, and the first that is not empty is
    // reported. The map is still unchanged here.
    for (const QString &problem : { idsBeyondGame("fileId", state.fileIdCounter, newFiles),
             idsBeyondGame("materialId", state.materialIdCounter, newMaterials),
             incrementBeyondGame(description.files, mapFiles),
             incrementBeyondGame(description.materials, mapMaterials) }) {
        if (!problem.isEmpty())
            return stoppedPlan(log, problem);
    }

    pugi::xml_node current = firstLayer;
    bool moved = false;
    // Ends with current on a layer that has room and typeIndexCounter at that layer's highest
    // index. With layers at 9 and 4, the first is full, the second receives the crop and the
    // counter is 4. A layer added below is measured in the next pass like the others.
    for (;;) {
        state.typeIndexCounter = FoliageLayers::highestTypeIndex(current);
        if (state.typeIndexCounter < fullLayerTypeIndex)
            break;
        moved = true;
        if (pugi::xml_node next = FoliageLayers::following(current)) {
            current = next;
            continue;
        }
        log.addLog(QStringLiteral("Přídávám nový tag FoliageMultiLayer"));
        // The new layer copies the attributes of this one. Without densityMapId the set_value
        // further down would act on an empty pugixml handle and do nothing, leaving the layer
        // without its density map.
        if (!current.attribute("densityMapId"))
            return stoppedPlan(
                log, QStringLiteral("plná vrstva FoliageMultiLayer nemá atribut densityMapId"));
        // The density map takes one id ahead of the package's files: with the counter at 20 and 3
        // new files, 21 goes to the map and the ids up to 24 must fit.
        if (const QString problem = idsBeyondGame("fileId", state.fileIdCounter, 1 + newFiles);
            !problem.isEmpty())
            return stoppedPlan(log, problem);
        ++state.fileIdCounter;
        // Checked before createDensityMap, so a name that leads out of the map folder never
        // reaches it.
        if (!densityMapStaysInMapFolder(densityMapFileName, state.fileIdCounter))
            return stoppedPlan(log,
                QStringLiteral("název souboru výskytu plodin \"%1\" vede mimo složku mapy")
                    .arg(densityMapFileName));
        QString failure;
        const QString newName = createDensityMap(densityMapFileName, state.fileIdCounter,
            folders.gameFolder, folders.dataFolder, folders.stamp, log, &failure);
        // The document gets its File and layer only after the density map was made, so neither can
        // name a picture that failed.
        if (!failure.isEmpty())
            return stoppedPlan(log, failure);
        // The same id goes into the File's fileId and the layer's densityMapId, which ties the two
        // together.
        const QByteArray id = QByteArray::number(state.fileIdCounter);
        pugi::xml_node file = mapFiles.append_child("File");
        file.append_attribute("fileId").set_value(id.constData());
        file.append_attribute("filename").set_value(newName.toUtf8().constData());
        file.append_attribute("relativePath").set_value("true");
        // Only attributes are copied, not the children, so the new layer starts without the full
        // layer's types. It stands directly after current, which was the last one.
        pugi::xml_node layer = current.parent().insert_child_after(current.name(), current);
        for (pugi::xml_attribute attribute : current.attributes())
            layer.append_attribute(attribute.name()).set_value(attribute.value());
        layer.attribute("densityMapId").set_value(id.constData());
        current = layer;
    }

    // Read once the layer is settled. The handle points into the document, so the set_value below
    // changes the map and the log line shows the final value.
    pugi::xml_attribute numChannels = current.attribute("numChannels");
    if (!numChannels)
        return stoppedPlan(
            log, QStringLiteral("vrstva FoliageMultiLayer nemá atribut numChannels"));
    if (moved) {
        // Subtracted in 64 bits, so the lowest 32-bit value is caught by the check instead of
        // wrapping. The message adds the one back to show the map's own value.
        const qint64 lowered = qint64(intAttribute(current, "numChannels")) - 1;
        if (lowered < -largestId - 1)
            return stoppedPlan(
                log, QStringLiteral("numChannels %1 nelze snížit o jedna").arg(lowered + 1));
        numChannels.set_value(QByteArray::number(lowered).constData());
    }
    // These two have to wait for the layer walk, which settles the counter and the target. The
    // increment check sees numChannels as already lowered.
    for (const QString &problem :
        { idsBeyondGame("densityMapTypeIndex", state.typeIndexCounter, newTypeIndices),
            incrementBeyondGame(description.foliage, current) }) {
        if (!problem.isEmpty())
            return stoppedPlan(log, problem);
    }
    log.addLog(QStringLiteral("Nastaveni FoliageMultiLayer\\numChannels=")
        + QString::fromUtf8(numChannels.value()));

    // The range checks all lie above, so no package element goes in if one fails. Each counter
    // passed is a field of the same state that goes along.
    insertElements(description.files, mapFiles, state.fileIdCounter, state, log);
    insertElements(description.materials, mapMaterials, state.materialIdCounter, state, log);
    insertElements(description.foliage, current, state.typeIndexCounter, state, log);

    MergePlan plan;
    plan.cropName = description.name;
    // The rows offered are built from m_targets, so both lists match by index; applyPlan relies on
    // that.
    plan.m_targets = listStations(root, description.price);
    plan.stations = defaultChoices(plan.m_targets);
    return plan;
}

MergeResult applyPlan(const MergePlan &plan, LogSink &log)
{
    // Not logged again: planMerge did so when it stopped.
    if (!plan.ready())
        return { false, plan.stopReason, {} };
    // The map gets each multiplier as it writes its numbers, with a dot.
    QList<StationChoice> chosen = plan.stations;
    // Every ticked row is checked before applyStations runs, so a bad multiplier in the last row
    // leaves all stations unchanged. Unticked rows may hold any text.
    for (qsizetype i = 0; i < plan.m_targets.size() && i < chosen.size(); ++i) {
        StationChoice &choice = chosen[i];
        if (!choice.ticked)
            continue;
        const std::optional<QString> multiplier = typedMultiplier(choice.multiplierText);
        if (!multiplier)
            return stopped(log,
                QStringLiteral("výkupní místo %1: %2")
                    .arg(plan.m_targets[i].displayName, multiplierProblem(choice.multiplierText)));
        choice.multiplierText = *multiplier;
    }
    applyStations(plan.m_targets, chosen, plan.cropName, log);
    return { true, QString(), {} };
}

MergeResult writeMergedMap(const MergeFolders &folders, const MapDocument &map, LogSink &log)
{
    log.addLog(QStringLiteral("Zapisuji mapu: ") + folders.mapFile);
    try {
        map.save(folders.mapFile);
    } catch (const PlodexError &error) {
        // The log says why before the error reaches the user; the old map stays, unless only
        // the flush of its folder failed after the new one took its name (the error says so).
        log.addLog(mergeStoppedLine(error.message()));
        throw;
    }
    MergeResult written { true, QString(), {} };
    // Emptied only after the save succeeded. A failure here does not undo the merge: written stays
    // true and the problem goes to notDone.
    if (const QString problem = TempFolder::empty(folders.tempFolder); !problem.isEmpty()) {
        log.addLog(problem);
        written.notDone.append(problem);
    }
    return written;
}
