#include "bench/map/MapGenerator.h"
#include "map/MapDocument.h"
#include "merge/CropRemoval.h"
#include "merge/FruitMerge.h"
#include "merge/MapHealth.h"
#include "merge/SaleStations.h"
#include "tests/support/HealthFindings.h"
#include "tests/support/MergeSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

namespace {
const QString dataFolder = QStringLiteral(PLODEX_BIN_DIR);

// Ticks each station or not, as the run decides, at the package's price.
class PickingChooser {
public:
    bool operator()(QList<StationChoice> &rows) const
    {
        for (qsizetype i = 0; i < rows.size(); ++i)
            rows[i].ticked = ticks.value(i, true);
        return true;
    }
    QList<bool> ticks;
};

// How the crop finds its layer in a case.
enum class LayerKind {
    FreeFirst, // the first layer has room
    NewLayer, // the first layer is full and no layer follows that takes crops: one is added
    SecondTaken, // the first is full and the next one (numTypeIndexChannels 4) takes the crop
    TwoFullNewLayer, // the first two are full: a layer is added after the second
};
const char *const kindNames[] = { "free first layer", "full first layer, new layer added",
    "second existing layer taken into use", "first two layers full, new layer added" };

pugi::xml_node layerAt(MapDocument &map, int index)
{
    int at = 0;
    for (pugi::xml_node layer : map.root()
                                    .child("Scene")
                                    .child("TerrainTransformGroup")
                                    .child("Layers")
                                    .children("FoliageMultiLayer")) {
        if (at++ == index)
            return layer;
    }
    return {};
}

void addTypedSublayers(pugi::xml_node layer, int from, int to, const char *prefix)
{
    for (int index = from; index <= to; ++index) {
        pugi::xml_node sublayer = layer.append_child("FoliageSubLayer");
        sublayer.append_attribute("name").set_value(
            (QByteArray(prefix) + QByteArray::number(index)).constData());
        sublayer.append_attribute("densityMapTypeIndex").set_value(index);
        sublayer.append_attribute("materialId").set_value(1);
    }
}

// A package of a crop: one to three files, one or two materials naming them (and the map's
// wheat shader by name, now and then), the crop's sublayer and often its cut form, comments
// before some of the pieces.
QByteArray packageText(const QString &crop, QRandomGenerator &random)
{
    const int files = int(random.bounded(1, 4));
    // A second material only for the cut form: every material is named by a sublayer.
    const bool cutForm = random.bounded(4) != 0;
    const int materials = cutForm ? int(random.bounded(1, 3)) : 1;
    const auto comment = [&](const char *text) {
        return random.bounded(3) == 0 ? QByteArray("<!-- ") + text + " -->" : QByteArray();
    };
    QByteArray name = crop.toUtf8();
    QByteArray text = "<Plodex name=\"" + name + "\" price=\"1."
        + QByteArray::number(random.bounded(10, 99)) + "\"><Files>" + comment("files");
    for (int f = 1; f <= files; ++f)
        text += "<File fileId=\"?" + QByteArray::number(f) + "\" filename=\"textures/foliage/"
            + name + "_" + QByteArray::number(f) + ".dds\" relativePath=\"true\"/>";
    text += "</Files><Materials>" + comment("materials");
    for (int m = 1; m <= materials; ++m) {
        text += "<Material name=\"" + name + "_mat" + QByteArray::number(m) + "\" materialId=\"?1"
            + QByteArray::number(m) + "\" ambientColor=\"1 1 1\"";
        if (random.bounded(2) == 0)
            text += " customShaderId=\"#WheatFoliageShader\"";
        // Every file of the package is named by one of its materials.
        text += ">";
        static const char *const maps[] = { "Texture", "Normalmap", "Glossmap" };
        int slot = 0;
        for (int f = m; f <= files; f += materials)
            text += QByteArray("<") + maps[slot++] + " fileId=\"#" + QByteArray::number(f) + "\"/>";
        if (slot == 0)
            text += "<Texture fileId=\"#" + QByteArray::number(int(random.bounded(1, files + 1)))
                + "\"/>";
        text += "</Material>";
    }
    text += "</Materials><FoliageMultiLayer>" + comment("foliage");
    text += "<FoliageSubLayer name=\"" + name
        + "\" densityMapTypeIndex=\"?21\" densityMapChannelOffset=\"4\" materialId=\"#11\" "
          "cellSize=\"8\"/>";
    if (cutForm)
        text += comment("stubble") + "<FoliageSubLayer name=\"" + name
            + "_cut\" densityMapTypeIndex=\"#21\" materialId=\"#1" + QByteArray::number(materials)
            + "\" cellSize=\"8\"/>";
    return text + "</FoliageMultiLayer></Plodex>";
}

// The elements of a crop as element texts: its sublayers, materials and files, by the names the
// packages give them.
QStringList cropElements(const MapDocument &map, const QString &crop)
{
    QStringList texts;
    const QByteArray name = crop.toUtf8();
    const auto walk = [&](auto &&self, pugi::xml_node node) -> void {
        for (pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_element)
                continue;
            const QByteArray value
                = child.attribute(std::strcmp(child.name(), "File") == 0 ? "filename" : "name")
                      .value();
            if (value == name || value.startsWith(name + "_")
                || value.startsWith("textures/foliage/" + name + "_"))
                texts.append(elementText(child));
            else
                self(self, child);
        }
    };
    walk(walk, map.root());
    return texts;
}
} // namespace

class TestCropRemoval : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTripOverGeneratedMaps();
    void stationLists_data();
    void stationLists();
    void whatOthersNameStays();
    void olderEmptyLayerStays();
    void cropNotInMap();
    void realMapsWithTheDemoCrop_data();
    void realMapsWithTheDemoCrop();

private:
    QTemporaryDir m_dir;
    QString m_game;
    QList<QByteArray> m_bases;

    MergeFolders folders() const
    {
        return { m_game + QStringLiteral("/data/maps/map01.i3d"), m_game, QString(), dataFolder,
            QStringLiteral("14122009_90507") };
    }
    // Merges a package into the map in memory, as an import does before it writes.
    void merge(MapDocument &map, const QByteArray &package, PickingChooser &chooser)
    {
        ListLog log;
        MapDocument description = MapDocument::fromBytes(package, QStringLiteral("package"));
        const MergeResult result
            = mergeIntoMap(map, &description, folders(), log, std::ref(chooser));
        QVERIFY2(result.written, qPrintable(result.reason));
    }
};

void TestCropRemoval::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_game = m_dir.path() + QStringLiteral("/game");
    QVERIFY(QDir().mkpath(m_game + QStringLiteral("/data/maps/map01")));
    // A few small maps of the benchmarks' generator, in both of its real shapes.
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        const QString path = m_dir.path() + QStringLiteral("/base%1.i3d").arg(seed);
        generateMap(path, 24 << 10, seed % 2 ? MapShape::Real : MapShape::RealLf, seed);
        m_bases.append(TestSupport::readFile(path));
    }
}

// For a map M and a package P, removing P's crop from the merge of P into M gives M back byte for
// byte; with crops A then B merged, removing A leaves B's elements as they were, the map check
// finds nothing new, and removing B then gives M back too.
void TestCropRemoval::roundTripOverGeneratedMaps()
{
    const quint32 seed = qEnvironmentVariableIsSet("PLODEX_REMOVAL_SEED")
        ? quint32(qEnvironmentVariableIntValue("PLODEX_REMOVAL_SEED"))
        : 2009u;
    constexpr int cases = 400;
    qInfo("round trip: %d cases, seed %u (PLODEX_REMOVAL_SEED)", cases, seed);
    QRandomGenerator random(seed);
    int perKind[4] = {};
    int emptySecond = 0, withStation = 0, withoutStation = 0, noStations = 0, outOfStep = 0,
        twoCrops = 0;
    for (int run = 0; run < cases; ++run) {
        const auto kind = LayerKind(run % 4);
        const QString context
            = QStringLiteral("case %1 (%2)").arg(run).arg(QLatin1String(kindNames[run % 4]));
        MapDocument shaped = MapDocument::fromBytes(m_bases[run % m_bases.size()], context);
        pugi::xml_node first = layerAt(shaped, 0);
        pugi::xml_node second = layerAt(shaped, 1);
        // The generator's first layer holds type indexes 1 to 8.
        if (kind == LayerKind::FreeFirst) {
            const int highest = int(random.bounded(0, 9));
            for (pugi::xml_node sublayer = first.last_child(); sublayer;) {
                pugi::xml_node before = sublayer.previous_sibling();
                if (sublayer.attribute("densityMapTypeIndex").as_int() > highest)
                    first.remove_child(sublayer);
                sublayer = before;
            }
        } else {
            addTypedSublayers(first, 9, 9 + int(random.bounded(0, 4)), "filler");
        }
        if (kind == LayerKind::SecondTaken || kind == LayerKind::TwoFullNewLayer) {
            second.attribute("numTypeIndexChannels").set_value("4");
            second.attribute("numChannels").set_value(int(random.bounded(5, 13)));
            if (kind == LayerKind::SecondTaken && random.bounded(3) == 0) {
                while (second.first_child())
                    second.remove_child(second.first_child());
                ++emptySecond;
            }
            addTypedSublayers(second, 1,
                kind == LayerKind::TwoFullNewLayer ? 9 + int(random.bounded(0, 3))
                                                   : int(random.bounded(0, 8)),
                "second");
        }
        const int stationChoice = int(random.bounded(10));
        pugi::xml_node userAttributes = shaped.root().child("UserAttributes");
        if (stationChoice == 0) {
            shaped.root().remove_child(userAttributes);
            ++noStations;
        } else if (stationChoice == 1) {
            // A station whose lists were out of step before the crop came.
            for (pugi::xml_node station : userAttributes.children()) {
                if (pugi::xml_node prices = stationAttribute(station, "priceMultipliers")) {
                    prices.attribute("value").set_value("1.05 0.97");
                    ++outOfStep;
                    break;
                }
            }
        }
        // Attributes added here stand in the game's order once read.
        const QByteArray original = MapDocument::fromBytes(shaped.toBytes(), context).toBytes();
        MapDocument map = MapDocument::fromBytes(original, context);
        const qsizetype stations = listStations(map.root(), QString()).size();
        PickingChooser chooser;
        for (qsizetype s = 0; s < stations; ++s) {
            chooser.ticks.append(random.bounded(5) < 3);
            ++(chooser.ticks.last() ? withStation : withoutStation);
        }
        ++perKind[run % 4];

        const QString crop = QStringLiteral("crop%1a").arg(run);
        merge(map, packageText(crop, random), chooser);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(context));
        const bool twoCropRun = run % 3 == 0;
        if (!twoCropRun) {
            ListLog log;
            const CropRemoval removal = removeCropFromMap(map, crop, log);
            QVERIFY2(removal.removed, qPrintable(context + u' ' + removal.reason));
            const QString difference = TestSupport::describeDifference(map.toBytes(), original);
            if (!difference.isEmpty())
                TestSupport::writeFile(QStringLiteral("/tmp/h-remove-fail.i3d"), map.toBytes());
            QVERIFY2(difference.isEmpty(), qPrintable(context + QStringLiteral(": ") + difference));
            QCOMPARE(removal.layerRemoved,
                kind == LayerKind::NewLayer || kind == LayerKind::TwoFullNewLayer);
            continue;
        }

        ++twoCrops;
        const QString other = QStringLiteral("crop%1b").arg(run);
        merge(map, packageText(other, random), chooser);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(context));
        const QByteArray both = map.toBytes();
        const QStringList otherBefore = cropElements(map, other);
        const QString mapFile = folders().mapFile;
        // Lines move when elements above a finding go; lists out of step before stay so, one
        // crop shorter.
        static const QRegularExpression lineNumber(
            QStringLiteral("line [0-9]+|[0-9]+ crops but [0-9]+ multipliers"));
        const auto findings = [&](const MapDocument &document) {
            TestSupport::writeFile(mapFile, document.toBytes());
            QStringList found;
            for (const MapFinding &finding : checkMapHealth(MapDocument::loadWithLines(mapFile),
                     m_game + QStringLiteral("/data/maps"), m_game))
                found.append(findingKindName(finding.kind) + QStringLiteral(": ")
                    + QString(finding.text).replace(lineNumber, QStringLiteral("line")));
            return found;
        };
        const QStringList foundBefore = findings(map);
        // Either crop first; the one left keeps its elements, and the second removal gives M.
        const bool firstFirst = random.bounded(2) == 0;
        const QString removedFirst = firstFirst ? crop : other;
        const QString keptFirst = firstFirst ? other : crop;
        const QStringList keptBefore = firstFirst ? otherBefore : cropElements(map, crop);
        ListLog log;
        QVERIFY2(removeCropFromMap(map, removedFirst, log).removed, qPrintable(context));
        QCOMPARE(cropElements(map, keptFirst), keptBefore);
        QVERIFY(cropElements(map, removedFirst).isEmpty());
        const QStringList added = TestSupport::addedFindings(foundBefore, findings(map));
        QVERIFY2(added.isEmpty(), qPrintable(context + u' ' + added.join(u'\n')));
        QVERIFY2(removeCropFromMap(map, keptFirst, log).removed, qPrintable(context));
        const QString difference = TestSupport::describeDifference(map.toBytes(), original);
        QVERIFY2(difference.isEmpty(),
            qPrintable(context + QStringLiteral(" (two crops, ") + removedFirst
                + QStringLiteral(" first): ") + difference + QStringLiteral("\nafter both: ")
                + QString::fromUtf8(both.left(0))));
    }
    qInfo("cases by layer: %s %d, %s %d, %s %d, %s %d; of the second layers %d empty before",
        kindNames[0], perKind[0], kindNames[1], perKind[1], kindNames[2], perKind[2], kindNames[3],
        perKind[3], emptySecond);
    qInfo("stations: %d ticked (with the crop), %d not (without it); %d maps without stations, "
          "%d with lists out of step; %d cases with two crops",
        withStation, withoutStation, noStations, outOfStep, twoCrops);
}

void TestCropRemoval::stationLists_data()
{
    QTest::addColumn<QString>("fruitTypes");
    QTest::addColumn<QString>("multipliers");
    QTest::addColumn<QString>("fruitAfter");
    QTest::addColumn<QString>("multipliersAfter");

    // The merge appended " oat" and " 1.5"; the lists go back as they were.
    QTest::newRow("last, in step") << "wheat barley oat"
                                   << "1 1.2 1.5"
                                   << "wheat barley"
                                   << "1 1.2";
    QTest::newRow("was empty") << " oat"
                               << " 1.5"
                               << ""
                               << "";
    QTest::newRow("trailing blank before") << "wheat  oat"
                                           << "1  1.5"
                                           << "wheat "
                                           << "1 ";
    // Another crop came after it: the same place of the list.
    QTest::newRow("in the middle") << "wheat oat rye"
                                   << "1 1.5 1.4"
                                   << "wheat rye"
                                   << "1 1.4";
    QTest::newRow("first word") << "oat wheat"
                                << "1.5 1"
                                << "wheat"
                                << "1";
    // Out of step before the crop came: the pairing the merge made, counted from the end.
    QTest::newRow("out of step, last") << "wheat barley rape oat"
                                       << "1 1.2 1.5"
                                       << "wheat barley rape"
                                       << "1 1.2";
    QTest::newRow("out of step, then rye") << "wheat barley rape oat rye"
                                           << "1 1.2 1.5 1.4"
                                           << "wheat barley rape rye"
                                           << "1 1.2 1.4";
    QTest::newRow("a word that only holds it") << "oats wheat"
                                               << "1 1"
                                               << "oats wheat"
                                               << "1 1";
}

void TestCropRemoval::stationLists()
{
    QFETCH(QString, fruitTypes);
    QFETCH(QString, multipliers);
    QFETCH(QString, fruitAfter);
    QFETCH(QString, multipliersAfter);
    const QString text = QStringLiteral(
        "<i3D><Files/><Materials/><Scene><TerrainTransformGroup><Layers>"
        "<FoliageMultiLayer densityMapId=\"1\" numChannels=\"10\"><FoliageSubLayer name=\"oat\" "
        "densityMapTypeIndex=\"1\"/></FoliageMultiLayer></Layers></TerrainTransformGroup></Scene>"
        "<UserAttributes><UserAttribute nodeId=\"5\">"
        "<Attribute name=\"fruitTypes\" type=\"string\" value=\"%1\"/>"
        "<Attribute name=\"priceMultipliers\" type=\"string\" value=\"%2\"/>"
        "<Attribute name=\"stationName\" type=\"string\" value=\"StationMill\"/>"
        "</UserAttribute></UserAttributes></i3D>")
                             .arg(fruitTypes, multipliers);
    MapDocument map = MapDocument::fromBytes(text.toUtf8(), QStringLiteral("map"));
    ListLog log;
    QVERIFY(removeCropFromMap(map, QStringLiteral("oat"), log).removed);
    const pugi::xml_node station = map.root().child("UserAttributes").first_child();
    QCOMPARE(QString::fromUtf8(stationAttribute(station, "fruitTypes").attribute("value").value()),
        fruitAfter);
    QCOMPARE(
        QString::fromUtf8(stationAttribute(station, "priceMultipliers").attribute("value").value()),
        multipliersAfter);
    const bool changed = fruitAfter != fruitTypes;
    QCOMPARE(log.lines.contains(QStringLiteral("Odebrání plodiny oat z výkupu Mlýn:")), changed);
}

// A material or a file that anything else names stays, and so do the map's two wheat foliage
// shaders, which a crop names by name; the crop's own go, and a removed file that another entry
// also names is not given to be kept aside.
void TestCropRemoval::whatOthersNameStays()
{
    const QByteArray text = R"(<i3D>
<Files>
<File fileId="1" filename="map01/density.grle"/>
<File fileId="3" filename="shaders/wheatFoliageShader.xml"/>
<File fileId="4" filename="textures/shared.dds"/>
<File fileId="5" filename="textures/oat.dds"/>
<File fileId="6" filename="textures/oatNormal.dds"/>
<File fileId="7" filename="textures/oat.dds"/>
<File fileId="8" filename="textures/particles.dds"/>
</Files>
<Materials>
<Material materialId="1" customShaderId="9"><Texture fileId="4"/></Material>
<!-- oat -->
<Material materialId="2" customShaderId="3"><Texture fileId="5"/><Normalmap fileId="6"/></Material>
<Material materialId="3"><Texture fileId="7"/><Glossmap fileId="4"/></Material>
<Material materialId="4"><Texture fileId="8"/></Material>
</Materials>
<Scene><TerrainTransformGroup><Layers><FoliageMultiLayer densityMapId="1" numChannels="10">
<FoliageSubLayer name="wheat" densityMapTypeIndex="1" materialId="1"/>
<FoliageSubLayer name="oat" densityMapTypeIndex="2" materialId="2"/>
<FoliageSubLayer name="oat_cut" densityMapTypeIndex="2" materialId="4"/>
<FoliageSubLayer name="stubble" densityMapTypeIndex="3" materialId="3"/>
</FoliageMultiLayer></Layers></TerrainTransformGroup>
<Shape shapeId="1" materialIds="4, 1"/></Scene>
</i3D>)";
    MapDocument map = MapDocument::fromBytes(text, QStringLiteral("map"));
    ListLog log;
    const CropRemoval removal = removeCropFromMap(map, QStringLiteral("oat"), log);
    QVERIFY(removal.removed);
    QStringList ids;
    for (pugi::xml_node file : map.root().child("Files").children())
        ids.append(QString::fromUtf8(file.attribute("fileId").value()));
    QCOMPARE(ids, QStringList({ "1", "3", "4", "7", "8" }));
    QStringList materials;
    for (pugi::xml_node material : map.root().child("Materials").children())
        materials.append(QString::fromUtf8(material.attribute("materialId").value()));
    QCOMPARE(materials, QStringList({ "1", "3", "4" }));
    // The comment before the crop's material went with it.
    QVERIFY(!map.toBytes().contains("<!-- oat -->"));
    QCOMPARE(removal.unusedFiles, QStringList({ "textures/oatNormal.dds" }));
    QVERIFY(!removal.layerRemoved);
    QVERIFY(log.lines.contains(
        QStringLiteral("Odebrán tag z mapy [FoliageMultiLayer]:<FoliageSubLayer name=\"oat\" "
                       "materialId=\"2\" densityMapTypeIndex=\"2\"/>")));
}

// A layer after the first that the merge took into use while it was empty stays, and gets back
// the channel the merge took; one the merge added goes with its density map's File.
void TestCropRemoval::olderEmptyLayerStays()
{
    QByteArray text
        = R"(<i3D><Files><File fileId="1" filename="map01/density.grle"/><File fileId="2" filename="map01/other.png"/></Files><Materials/>
<Scene><TerrainTransformGroup><Layers>
<FoliageMultiLayer densityMapId="1" numChannels="10" numTypeIndexChannels="4"><FoliageSubLayer name="a" densityMapTypeIndex="9"/></FoliageMultiLayer>
<FoliageMultiLayer densityMapId="2" numChannels="7" numTypeIndexChannels="4"/>
</Layers></TerrainTransformGroup></Scene></i3D>)";
    const QByteArray package = "<Plodex name=\"oat\" price=\"1\"><Files/><Materials/>"
                               "<FoliageMultiLayer><FoliageSubLayer name=\"oat\" "
                               "densityMapTypeIndex=\"?1\"/></FoliageMultiLayer></Plodex>";
    const QByteArray original = MapDocument::fromBytes(text, QStringLiteral("map")).toBytes();
    MapDocument map = MapDocument::fromBytes(original, QStringLiteral("map"));
    PickingChooser chooser;
    merge(map, package, chooser);
    QCOMPARE(QByteArray(layerAt(map, 1).attribute("numChannels").value()), QByteArray("6"));
    ListLog log;
    const CropRemoval removal = removeCropFromMap(map, QStringLiteral("oat"), log);
    QVERIFY(!removal.layerRemoved);
    PLODEX_COMPARE_BYTES(map.toBytes(), original);
    QVERIFY(log.lines.contains(QStringLiteral("Nastaveni FoliageMultiLayer\\numChannels=7")));

    // Without the second layer the merge adds one, named after the first layer's density map.
    text.replace(
        "<FoliageMultiLayer densityMapId=\"2\" numChannels=\"7\" numTypeIndexChannels=\"4\"/>", "");
    const QByteArray without = MapDocument::fromBytes(text, QStringLiteral("map")).toBytes();
    MapDocument added = MapDocument::fromBytes(without, QStringLiteral("map"));
    merge(added, package, chooser);
    const CropRemoval again = removeCropFromMap(added, QStringLiteral("oat"), log);
    QVERIFY(again.layerRemoved);
    QCOMPARE(again.unusedFiles, QStringList({ "map01/density_3.png" }));
    PLODEX_COMPARE_BYTES(added.toBytes(), without);
}

void TestCropRemoval::cropNotInMap()
{
    const QByteArray text = "<i3D><Files/><Materials/><Scene><TerrainTransformGroup><Layers>"
                            "<FoliageMultiLayer><FoliageSubLayer name=\"wheat\"/>"
                            "<FoliageSubLayer name=\"oats\"/></FoliageMultiLayer>"
                            "<FoliageMultiLayer><FoliageSubLayer name=\"wheat\"/>"
                            "</FoliageMultiLayer></Layers></TerrainTransformGroup></Scene></i3D>";
    MapDocument map = MapDocument::fromBytes(text, QStringLiteral("map"));
    const QByteArray before = map.toBytes();
    ListLog log;
    const CropRemoval removal = removeCropFromMap(map, QStringLiteral("oat"), log);
    QVERIFY(!removal.removed);
    QVERIFY(removal.cropMissing);
    QCOMPARE(removal.cropsInMap, QStringList({ "wheat", "oats" }));
    QCOMPARE(log.lines,
        QStringList({ QStringLiteral(
            "Odebrání plodiny přerušeno: plodina oat v mapě není; mapa má: wheat oats") }));
    PLODEX_COMPARE_BYTES(map.toBytes(), before);
}

void TestCropRemoval::realMapsWithTheDemoCrop_data()
{
    QTest::addColumn<QString>("map");
    for (const char *name : { "farm-a-3mb.i3d", "farm-b-270kb.i3d", "farm-c-stations-450kb.i3d" })
        QTest::newRow(name) << TestSupport::sharedPath(
            QStringLiteral("fixtures/maps/") + QLatin1String(name));
}

// The real maps in the written form (as any map is once an import has written it), the demo crop
// merged and taken out again: the same bytes. The shared files themselves have LF line ends and
// a blank line after the declaration, which the writer does not keep.
void TestCropRemoval::realMapsWithTheDemoCrop()
{
    QFETCH(QString, map);
    PLODEX_REQUIRE_SHARED(map);
    const QByteArray written = MapDocument::load(map).toBytes();
    MapDocument document = MapDocument::fromBytes(written, map);
    // A new layer's density map goes beside the first layer's.
    if (const std::optional<QString> first = densityMapOfNewLayer(document))
        QVERIFY(QDir().mkpath(QFileInfo(m_game + QStringLiteral("/data/maps/") + *first).path()));
    const QByteArray demo = TestSupport::readFile(
        QStringLiteral(PLODEX_SOURCE_DIR) + QStringLiteral("/assets/demo/package/oat.i3d"));
    PickingChooser chooser;
    merge(document, demo, chooser);
    QVERIFY(document.toBytes() != written);
    ListLog log;
    const CropRemoval removal = removeCropFromMap(document, QStringLiteral("oat"), log);
    QVERIFY(removal.removed);
    QVERIFY(removal.unusedFiles.contains(QStringLiteral("textures/foliage/oat_diffuse.dds")));
    PLODEX_COMPARE_BYTES(document.toBytes(), written);
}

QTEST_GUILESS_MAIN(TestCropRemoval)
#include "tst_cropremoval.moc"
