/*
 * Runs mergeFruit from end to end in temporary game folders. A test writes a map, hands over a
 * crop description, a log and a scripted station chooser, then reads the map back from disk and
 * compares ids, layers, density map picture and log lines. A merge that succeeds rewrites the map
 * and empties the temporary folder; one that ends early gives a reason and has to leave both the
 * map's bytes and the extracted package as they were. Errors from reading the map or its picture
 * come out as exceptions instead.
 */
#include "map/MapDocument.h"
#include "map/NumberReader.h"
#include "merge/DensityMap.h"
#include "merge/FruitMerge.h"
#include "merge/SaleStations.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "tests/support/GameFolder.h"
#include "tests/support/MergeSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The tests pass dataFolder both to the merge and to densityMapTemplate when they work out what to
// expect, so both sides look for the template pictures in the same place.
const QString dataFolder = QStringLiteral(PLODEX_BIN_DIR);
const QString testData = QStringLiteral(PLODEX_TEST_DATA);

// Ticks every row with the default multiplier, or cancels, and remembers what it was shown.
class ScriptedChooser {
public:
    // The tests hand this object over with std::ref. Passed by value, a copy would do the
    // counting, and calls and shown would stay empty in the test's own object.
    bool operator()(QList<StationChoice> &rows)
    {
        ++calls;
        // Copied before the rows are changed, so shown keeps the multiplier the merge proposed and
        // not the one written below.
        shown = rows;
        if (cancel)
            return false;
        // A multiplier is put in when the string is not null, rather than not empty: an empty text
        // is one of the inputs a test has to be able to type.
        for (StationChoice &row : rows) {
            row.ticked = true;
            if (!multiplier.isNull())
                row.multiplierText = multiplier;
        }
        return true;
    }
    bool cancel = false;
    QString multiplier; // null: the default
    int calls = 0;
    QList<StationChoice> shown;
};

// A game folder with data/maps/map01.i3d and a temporary folder holding an extracted package.
struct Game : GameFolder {
    // Another name for the inherited map path, not a second copy. The base is constructed first,
    // so there is something to bind to.
    const QString &mapFile = map;

    explicit Game(const QByteArray &bytes)
        : GameFolder(QStringLiteral("Agrimont 2009"))
    {
        writeMap(bytes);
        // The small maps name their density map under map01, so a picture such as map01/d_57.png
        // needs this folder to be written into.
        QDir().mkpath(maps + QStringLiteral("/map01"));
        // Gives tempIsEmpty something to tell apart: the file has to be gone after a written map
        // and still there after an early end. It lies in a subfolder, so the clearing has to reach
        // deeper than the top level.
        TestSupport::writeFile(temp + QStringLiteral("/sub/rye.i3d"), "x");
    }
    MergeFolders folders() const
    {
        // Filled by position, so the order here has to follow the order of the fields in
        // MergeFolders.
        return { mapFile, game, temp, dataFolder, QStringLiteral("14122009_90507") };
    }
    // As the merge names it: the game folder as given, then the platform's separators.
    QString mapPath(const QString &relative) const
    {
        return game + QDir::toNativeSeparators(QStringLiteral("/data/maps/") + relative);
    }
    bool tempIsEmpty() const
    {
        // Hidden entries count as well. A folder that no longer exists also passes for empty, so a
        // test that cares has to check for the folder separately.
        return QDir(temp).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
};

// Wraps the crop description in the unique_ptr that mergeFruit takes; a null pointer in its place
// stands for a package without a description.
std::unique_ptr<MapDocument> package(const QByteArray &xml)
{
    return std::make_unique<MapDocument>(MapDocument::fromBytes(xml, QStringLiteral("rye.i3d")));
}

std::unique_ptr<MapDocument> ryePackage()
{
    // Loaded anew on each call, so no two merges share a description document.
    return std::make_unique<MapDocument>(MapDocument::load(testData + QStringLiteral("/rye.i3d")));
}

QByteArray grleHeader(int width)
{
    // The first five bytes are the mark, then the width with its low byte first, then zeros up to
    // 21 bytes. For 2048, which is 0x0800, bytes 5 and 6 are 00 and 08. Two bytes hold the width,
    // so it must not exceed 65535.
    QByteArray bytes("GRLE\x01", 5);
    bytes.append(char(width & 0xFF)).append(char(width >> 8));
    bytes.resize(21, '\0');
    return bytes;
}

// A map whose Layers hold the given XML; highest file id 56, material id 20, density map file 12.
QByteArray mapWithLayers(const QByteArray &layers, const QByteArray &extra = QByteArray())
{
    // Just the entry for map01/d.png is written here, not the picture itself; a test that needs
    // the file has to create it. Whatever extra holds follows Scene as a child of the root.
    return "<i3D><Files><File fileId=\"12\" filename=\"map01/d.png\" relativePath=\"true\"/>"
           "<File fileId=\"56\" filename=\"a.dds\"/></Files><Materials><Material "
           "materialId=\"20\"/></Materials>"
           "<Scene><TerrainTransformGroup><Layers>"
        + layers + "</Layers></TerrainTransformGroup></Scene>" + extra + "</i3D>";
}

// A foliage layer with sublayers of the given type indices.
QByteArray layer(const QByteArray &attributes, std::initializer_list<int> typeIndices)
{
    // An empty list gives a layer without sublayers. The merge treats its highest type index as 0,
    // so a crop put there gets 1.
    QByteArray xml = "<FoliageMultiLayer " + attributes + ">";
    for (int index : typeIndices)
        xml += "<FoliageSubLayer densityMapTypeIndex=\"" + QByteArray::number(index) + "\"/>";
    return xml + "</FoliageMultiLayer>";
}

// The "?1" is a placeholder that the merge replaces by the next free type index of the receiving
// layer, for example 9 where the highest is 8. Files and Materials are empty but have to be there,
// or the merge ends early.
const QByteArray minimalPackage = R"(<Plodex name="rye" price="1.4"><Files/><Materials/>
<FoliageMultiLayer><FoliageSubLayer name="rye" densityMapTypeIndex="?1"/></FoliageMultiLayer></Plodex>)";

// Pugixml answers a null node or an absent attribute with an empty string, so a lookup that found
// nothing shows up as a failed comparison and not as a crash.
QString value(pugi::xml_node node, const char *name)
{
    return QString::fromUtf8(node.attribute(name).value());
}

qint32 highest(pugi::xml_node parent, const char *attribute)
{
    // Starting at 0 means that negative ids never win and that a parent without children gives 0,
    // so the next id is then 1. Children are read whatever their element name.
    qint32 result = 0;
    for (pugi::xml_node child : parent.children())
        result = std::max(
            result, NumberReader::readInt(QString::fromUtf8(child.attribute(attribute).value())));
    return result;
}
} // namespace

// Each test method, and each row of one, builds its own Game, so none depends on what another left
// on disk.
class TestFruitMerge : public QObject {
    Q_OBJECT
private slots:
    void workedExample();
    void layerChoice_data();
    void layerChoice();
    void densityMapWithoutFileEntry();
    void idsBelowOneNeverCount();
    void idsUpToTheLargest();
    void earlyEnds_data();
    void earlyEnds();
    void cancelledChooserWritesNothing();
    void multiplierThatIsNoNumberWritesNothing_data();
    void multiplierThatIsNoNumberWritesNothing();
    void typedMultiplierWrittenWithADot_data();
    void typedMultiplierWrittenWithADot();
    void mapWithoutStations();
    void readerAndPictureErrorsPassOut();
    void realMaps_data();
    void realMaps();
};

// Highest file id 56, material id 20, first layer full: new layer and File 57, then the crop's
// files 58 and 59, material 21 and type index 1.
void TestFruitMerge::workedExample()
{
    Game game(TestSupport::readFile(testData + QStringLiteral("/full-layer.i3d")));
    // A bare header is enough here, because what the merge needs from the old picture is its
    // width. 2048 makes it pick the template of that size; with no picture to read, another test
    // expects the one for 4096.
    TestSupport::writeFile(
        game.mapPath(QStringLiteral("map01/wheat_density.grle")), grleHeader(2048));
    ListLog log;
    ScriptedChooser chooser;
    // Handed over by reference so that the calls and rows can be checked further down.
    const MergeResult result = mergeFruit(game.folders(), ryePackage(), log, std::ref(chooser));
    QVERIFY2(result.written, qPrintable(result.reason));
    QVERIFY(result.reason.isEmpty());

    // The new layer's file id, 56 + 1 = 57, becomes part of the picture's name, and the name
    // written into the map has to match it.
    const QString newDensityMap = game.mapPath(QStringLiteral("map01/wheat_density_57.png"));
    // The whole list is compared, so it also fixes the order of the steps: layer and picture
    // first, then files, materials and sublayer, then the stations, and the writing of the map
    // last. It shows the placeholders resolved across elements too: the new material points to
    // shader file 59 and its texture to file 58. In the station, both lists grow by one entry at
    // the end, rye and 1.4, because a crop and its multiplier are paired by position.
    QCOMPARE(log.lines,
        QStringList({
            QStringLiteral("Načítám mapu: ") + game.mapFile,
            QStringLiteral("Přídávám nový tag FoliageMultiLayer"),
            QStringLiteral("Kopírování souboru výskytu plodin ")
                + densityMapTemplate(dataFolder, 2048) + QStringLiteral(" do souboru ")
                + newDensityMap + QStringLiteral(" ... OK"),
            QStringLiteral("Nastaveni FoliageMultiLayer\\numChannels=12"),
            QStringLiteral("Přidán tag do mapy [Files]:<File fileId=\"58\" "
                           "filename=\"textures/foliage/rye_diffuse.dds\" "
                           "relativePath=\"true\"/>"),
            QStringLiteral("Přidán tag do mapy [Files]:<File fileId=\"59\" "
                           "filename=\"shaders/ryeFoliageShader.xml\" "
                           "relativePath=\"true\"/>"),
            QStringLiteral("Přidán tag do mapy [Materials]:<#comment/>"),
            QStringLiteral(
                "Přidán tag do mapy [Materials]:<Material name=\"rye_mat\" materialId=\"21\" "
                "ambientColor=\"1 1 1\" customShaderId=\"59\"><Texture fileId=\"58\"/>"
                "<CustomParameter name=\"windScale\" value=\"56\"/></Material>"),
            QStringLiteral("Přidán tag do mapy [FoliageMultiLayer]:<FoliageSubLayer name=\"rye\" "
                           "cellSize=\"8\" "
                           "shaderId=\"30\" numStates=\"9\" materialId=\"21\" viewDistance=\"80\" "
                           "densityMapTypeIndex=\"1\"/>"),
            QStringLiteral("Přidání plodiny rye do výkupu Mlýn:"),
            QStringLiteral(
                "    <UserAttribute nodeId=\"40\"><Attribute name=\"stationName\" type=\"string\" "
                "value=\"StationMill\"/><Attribute name=\"fruitTypes\" type=\"string\" "
                "value=\"wheat barley rye\"/><Attribute name=\"priceMultipliers\" type=\"string\" "
                "value=\"1 1.2 1.4\"/></UserAttribute>"),
            QStringLiteral("Zapisuji mapu: ") + game.mapFile,
        }));
    QCOMPARE(chooser.calls, 1);
    // The list was copied before the chooser ticked anything, so 1.4 is the merge's own proposal.
    // If there were no rows, value(0) would give a default row and a failed comparison.
    QCOMPARE(chooser.shown.value(0).multiplierText, QStringLiteral("1.4"));
    // The new picture has to be the template byte for byte, with nothing taken over from the old
    // density map.
    PLODEX_COMPARE_BYTES(TestSupport::readFile(newDensityMap),
        TestSupport::readFile(densityMapTemplate(dataFolder, 2048)));
    QVERIFY(game.tempIsEmpty());
    // The folder is cleared but not removed, a difference that tempIsEmpty alone would not show.
    QVERIFY(QFileInfo(game.temp).isDir());

    // Read back from disk, so the checks cover what was saved and not a document in memory.
    const MapDocument written = MapDocument::load(game.mapFile);
    const pugi::xml_node files = written.root().child("Files");
    const pugi::xml_node newFile = files.find_child_by_attribute("File", "fileId", "57");
    QCOMPARE(value(newFile, "filename"), QStringLiteral("map01/wheat_density_57.png"));
    QCOMPARE(value(newFile, "relativePath"), QStringLiteral("true"));
    QVERIFY(!newFile.first_child());
    const pugi::xml_node layers
        = written.root().child("Scene").child("TerrainTransformGroup").child("Layers");
    const pugi::xml_node full = layers.child("FoliageMultiLayer");
    // The next sibling of whatever kind: the new layer has to stand directly after the full one,
    // with nothing in between.
    const pugi::xml_node added = full.next_sibling();
    QCOMPARE(QByteArray(added.name()), QByteArray("FoliageMultiLayer"));
    QCOMPARE(value(full, "numChannels"), QStringLiteral("13"));
    // One less than the 13 of the full layer, which itself stays unchanged.
    QCOMPARE(value(added, "numChannels"), QStringLiteral("12"));
    QCOMPARE(value(added, "densityMapId"), QStringLiteral("57"));
    QCOMPARE(value(added, "numTypeIndexChannels"), QStringLiteral("4"));
    QCOMPARE(value(added.first_child(), "name"), QStringLiteral("rye"));
    // The crop is the only child, so no sublayers of the full layer have come along into the new
    // one.
    QVERIFY(!added.first_child().next_sibling());
}

void TestFruitMerge::layerChoice_data()
{
    QTest::addColumn<QByteArray>("layers");
    QTest::addColumn<int>("receiver"); // index among the children of Layers after the merge
    QTest::addColumn<bool>("added"); // a new layer (and File 57) was added
    QTest::addColumn<QString>("numChannels"); // of the receiving layer
    QTest::addColumn<QString>("typeIndex"); // of the crop's sublayer
    QTest::addColumn<QStringList>("order"); // numChannels of every child of Layers after the merge

    // Ends in a blank so that a row can add its own attribute. Without the numbers appended below,
    // this describes the first layer of each row, which points to file 12, map01/d.png.
    const QByteArray d = "densityMapId=\"12\" numTypeIndexChannels=\"4\" ";
    // The upper edge of a layer with room: the highest index 8, not the last one listed, gives the
    // crop 9. A first layer that takes the crop keeps its numChannels.
    QTest::newRow("8 has room") << layer(d + "numChannels=\"9\"", { 2, 8, 3 }) << 0 << false << "9"
                                << "9" << QStringList { "9" };
    // From 9 on a layer counts as full. With no sibling to try, a new layer is appended with 9 - 1
    // = 8 channels, and type indices start again at 1.
    QTest::newRow("9 is full, last child")
        << layer(d + "numChannels=\"9\"", { 9 }) << 1 << true << "8"
        << "1" << QStringList { "9", "8" };
    // A following layer that takes the crop has its own numChannels lowered by one, 6 to 5. Its
    // highest type index is 3, so the crop gets 4.
    QTest::newRow("following 4 with room") << layer(d + "numChannels=\"9\"", { 12 })
            + layer("densityMapId=\"13\" numChannels=\"6\" numTypeIndexChannels=\"4\"", { 3, 1 })
                                           << 1 << false << "5"
                                           << "4" << QStringList { "9", "5" };
    // The search passes the layer with 3 channels and stops at InfoLayer, so the last layer is not
    // reached although it has room. The new layer goes directly after the full one and not to
    // where the search stopped: 9, 8, 3, x, 7.
    QTest::newRow("3 passed over, other name ends")
        << layer(d + "numChannels=\"9\"", { 10 })
            + layer("numChannels=\"3\" numTypeIndexChannels=\"3\"", { 1 })
            + "<InfoLayer numChannels=\"x\"/>"
            + layer("numChannels=\"7\" numTypeIndexChannels=\"4\"", { 1 })
        << 1 << true << "8"
        << "1" << QStringList { "9", "8", "3", "x", "7" };
    // A following layer has to state numTypeIndexChannels as 4 to be considered. The middle one
    // does not, so it keeps its 2, and the third goes from 5 to 4.
    QTest::newRow("without numTypeIndexChannels passed over")
        << layer(d + "numChannels=\"9\"", { 9 }) + layer("numChannels=\"2\"", {})
            + layer("numChannels=\"5\" numTypeIndexChannels=\"4\"", {})
        << 2 << false << "4"
        << "1" << QStringList { "9", "2", "4" };
    // The new layer follows the last full one and takes its count from there, 13 - 1 = 12. The
    // picture's name still comes from the first layer: id 55 has no File entry, yet the test
    // expects map01/d_57.png.
    QTest::newRow("two full layers") << layer(d + "numChannels=\"9\"", { 9 })
            + layer("densityMapId=\"55\" numChannels=\"13\" numTypeIndexChannels=\"4\"", { 11 })
                                     << 2 << true << "12"
                                     << "1" << QStringList { "9", "13", "12" };
    // A comment counts as a node between the layers and ends the search just as another element
    // does. In the order column it appears as an empty text, since it has no attributes.
    QTest::newRow("comment ends the search") << layer(d + "numChannels=\"9\"", { 9 })
            + "<!-- more -->" + layer("numChannels=\"5\" numTypeIndexChannels=\"4\"", {})
                                             << 1 << true << "8"
                                             << "1" << QStringList { "9", "8", "", "5" };
}

void TestFruitMerge::layerChoice()
{
    QFETCH(QByteArray, layers);
    QFETCH(int, receiver);
    QFETCH(bool, added);
    QFETCH(QString, numChannels);
    QFETCH(QString, typeIndex);
    QFETCH(QStringList, order);
    Game game(mapWithLayers(layers));
    ListLog log;
    ScriptedChooser chooser;
    QVERIFY(mergeFruit(game.folders(), package(minimalPackage), log, std::ref(chooser)).written);

    const MapDocument written = MapDocument::load(game.mapFile);
    const pugi::xml_node layersNode
        = written.root().child("Scene").child("TerrainTransformGroup").child("Layers");
    QStringList channels;
    int index = 0;
    pugi::xml_node receiving;
    // Comments and other elements are counted too, which is why receiver is an index among all
    // children and not among the foliage layers. If it is out of range, receiving stays null and
    // the comparisons below fail.
    for (pugi::xml_node child : layersNode.children()) {
        channels << value(child, "numChannels");
        if (index++ == receiver)
            receiving = child;
    }
    QCOMPARE(channels, order);
    QCOMPARE(value(receiving, "numChannels"), numChannels);
    const pugi::xml_node crop = receiving.find_child_by_attribute("FoliageSubLayer", "name", "rye");
    QVERIFY(crop);
    QCOMPARE(value(crop, "densityMapTypeIndex"), typeIndex);
    // Log line, File entry and picture have to go together: all three when a layer was added, none
    // of them when it was not.
    QCOMPARE(log.lines.count(QStringLiteral("Přídávám nový tag FoliageMultiLayer")), added ? 1 : 0);
    QCOMPARE(bool(written.root().child("Files").find_child_by_attribute("fileId", "57")), added);
    QCOMPARE(QFileInfo::exists(game.mapPath(QStringLiteral("map01/d_57.png"))), added);
    if (added)
        QCOMPARE(value(receiving, "densityMapId"), QStringLiteral("57"));
    // This line is logged even when the number stays as it was, as in the row where the first
    // layer has room.
    QVERIFY(log.lines.contains(
        QStringLiteral("Nastaveni FoliageMultiLayer\\numChannels=") + numChannels));
}

void TestFruitMerge::densityMapWithoutFileEntry()
{
    // Id 99 is not among the map's files 12 and 56, so the density map's old name is empty. The
    // merge goes on and the new name is just the suffix, "_57.png", directly in the maps folder.
    Game game(mapWithLayers(layer("densityMapId=\"99\" numChannels=\"9\"", { 9 })));
    ListLog log;
    ScriptedChooser chooser;
    QVERIFY(mergeFruit(game.folders(), package(minimalPackage), log, std::ref(chooser)).written);
    const MapDocument written = MapDocument::load(game.mapFile);
    QCOMPARE(
        value(written.root().child("Files").find_child_by_attribute("fileId", "57"), "filename"),
        QStringLiteral("_57.png"));
    QVERIFY(QFileInfo::exists(game.mapPath(QStringLiteral("_57.png"))));
    // Third line of the log, after the loading and the new layer. With no old picture to take a
    // width from, the template for 4096 is used.
    QVERIFY(log.lines.value(2).startsWith(QStringLiteral("Kopírování souboru výskytu plodin ")
        + densityMapTemplate(dataFolder, 4096)));
}

void TestFruitMerge::idsBelowOneNeverCount()
{
    // Negative, unreadable and absent ids are all passed over, for type indices as well, so each
    // kind of number starts from 0 and the first new one is 1.
    Game game(
        QByteArray(
            "<i3D><Files><File fileId=\"-3\" filename=\"a\"/><File fileId=\"abc\"/><File/></Files>"
            "<Materials><Material "
            "materialId=\"-1\"/></Materials><Scene><TerrainTransformGroup><Layers>")
        + layer("densityMapId=\"-3\" numChannels=\"9\"", { -2, 0 })
        + "</Layers></TerrainTransformGroup></Scene></i3D>");
    ListLog log;
    ScriptedChooser chooser;
    // The digit after the question mark is a label and not an offset: ?1, ?2 and ?3 each become 1,
    // since files, materials and type indices are counted separately. The sublayer here is named
    // S, so its element name is not what gets it copied.
    const QByteArray crop = R"(<Plodex name="rye" price="1"><Files><File fileId="?1"/></Files>
<Materials><Material materialId="?2"/></Materials><FoliageMultiLayer><S densityMapTypeIndex="?3"/></FoliageMultiLayer></Plodex>)";
    QVERIFY(mergeFruit(game.folders(), package(crop), log, std::ref(chooser)).written);
    QVERIFY(log.lines.contains(QStringLiteral("Přidán tag do mapy [Files]:<File fileId=\"1\"/>")));
    QVERIFY(log.lines.contains(
        QStringLiteral("Přidán tag do mapy [Materials]:<Material materialId=\"1\"/>")));
    QVERIFY(log.lines.contains(
        QStringLiteral("Přidán tag do mapy [FoliageMultiLayer]:<S densityMapTypeIndex=\"1\"/>")));
    // The map has no UserAttributes, so there are no stations to choose from and the chooser is
    // not asked.
    QCOMPARE(chooser.calls, 0);
}

void TestFruitMerge::earlyEnds_data()
{
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QByteArray>("description"); // empty: no description at all
    QTest::addColumn<QString>("reason");
    // Tells how far the merge got before it ended: true just where the picture had already been
    // copied when the reason came up.
    QTest::addColumn<bool>("densityMapCreated");

    // The full layer forces a new layer with its own file id and picture; the open one takes the
    // crop itself, so the rows using it test the description or the crop's ids without that step.
    const QByteArray fullLayer = layer("densityMapId=\"12\" numChannels=\"9\"", { 9 });
    const QByteArray openLayer = layer("densityMapId=\"12\" numChannels=\"9\"", { 1 });
    const QByteArray scene = "<Scene><TerrainTransformGroup><Layers>" + openLayer
        + "</Layers></TerrainTransformGroup></Scene>";
    // the map
    QTest::newRow("no Files") << QByteArray("<i3D><Materials/>" + scene + "</i3D>")
                              << minimalPackage << "v mapě chybí element Files" << false;
    QTest::newRow("no Materials") << QByteArray("<i3D><Files/>" + scene + "</i3D>")
                                  << minimalPackage << "v mapě chybí element Materials" << false;
    QTest::newRow("no Scene") << QByteArray("<i3D><Files/><Materials/></i3D>") << minimalPackage
                              << "v mapě chybí element Scene" << false;
    // Files has to be a direct child of the root; one nested inside Asset is not accepted in its
    // place.
    QTest::newRow("Files only deeper")
        << QByteArray("<i3D><Asset><Files/></Asset><Materials/>" + scene + "</i3D>")
        << minimalPackage << "v mapě chybí element Files" << false;
    QTest::newRow("no Layers") << QByteArray(
        "<i3D><Files/><Materials/><Scene><TerrainTransformGroup/></Scene></i3D>")
                               << minimalPackage << "v mapě chybí element Layers" << false;
    // Element names are compared with their case, so foliageMultiLayer is not a foliage layer.
    QTest::newRow("no foliage layer")
        << QByteArray("<i3D><Files/><Materials/"
                      "><Scene><TerrainTransformGroup><Layers><foliageMultiLayer/></Layers>"
                      "</TerrainTransformGroup></Scene></i3D>")
        << minimalPackage << "v mapě chybí element FoliageMultiLayer" << false;
    // A new layer would need the id to name its picture, so the merge ends before any picture is
    // made.
    QTest::newRow("full layer without densityMapId")
        << mapWithLayers(layer("numChannels=\"9\"", { 9 })) << minimalPackage
        << "plná vrstva FoliageMultiLayer nemá atribut densityMapId" << false;
    // The one row that leaves a picture behind. The layer is full, so the picture is copied first,
    // and the count that should be lowered is found absent only after that. The map itself is
    // still not written.
    QTest::newRow("layer without numChannels")
        << mapWithLayers(layer("densityMapId=\"12\"", { 9 })) << minimalPackage
        << "vrstva FoliageMultiLayer nemá atribut numChannels" << true;
    // the description
    QTest::newRow("no description") << mapWithLayers(openLayer) << QByteArray()
                                    << "balíček neobsahuje popis plodiny (soubor .i3d)" << false;
    // The root's name is matched with its case as well: plodex is refused even though its content
    // is complete.
    QTest::newRow("root in other case")
        << mapWithLayers(openLayer)
        << QByteArray(
               "<plodex name=\"a\" price=\"1\"><Files/><Materials/><FoliageMultiLayer/></plodex>")
        << "popis plodiny nemá kořenový element Plodex" << false;
    QTest::newRow("no Materials container")
        << mapWithLayers(openLayer)
        << QByteArray("<Plodex name=\"a\" price=\"1\"><Files/><FoliageMultiLayer/></Plodex>")
        << "v popisu plodiny chybí element Materials" << false;
    QTest::newRow("no price")
        << mapWithLayers(openLayer)
        << QByteArray("<Plodex name=\"a\"><Files/><Materials/><FoliageMultiLayer/></Plodex>")
        << "kořenový element Plodex popisu plodiny nemá atribut price" << false;
    QTest::newRow("no name")
        << mapWithLayers(openLayer)
        << QByteArray("<Plodex price=\"1\"><Files/><Materials/><FoliageMultiLayer/></Plodex>")
        << "kořenový element Plodex popisu plodiny nemá atribut name" << false;
    // A station's fruitTypes list is split at blanks, so this name would read as two crops and
    // shift every multiplier after it.
    QTest::newRow("name of two words")
        << mapWithLayers(openLayer)
        << QByteArray("<Plodex name=\"oat wheat\" "
                      "price=\"1\"><Files/><Materials/><FoliageMultiLayer/></Plodex>")
        << "název plodiny \"oat wheat\" v atributu name není jedno slovo bez mezer" << false;
    // The price becomes an entry in the blank-separated priceMultipliers list, where three words
    // would count as three entries.
    QTest::newRow("price in words")
        << mapWithLayers(openLayer)
        << QByteArray("<Plodex name=\"oat\" price=\"cheap as "
                      "chips\"><Files/><Materials/><FoliageMultiLayer/></Plodex>")
        << "cena \"cheap as chips\" v atributu price není desetinné číslo (číslice, případně "
           "tečka a další číslice, např. 1.5)"
        << false;

    // names and numbers of the map, which may come from anyone
    auto mapWithFiles = [](const QByteArray &files, const QByteArray &layers,
                            const QByteArray &materialId = "20") {
        // The same frame as mapWithLayers, but the caller gives the entire Files list and the one
        // material id, so that a row can set how high the existing ids are.
        return "<i3D><Files>" + files + "</Files><Materials><Material materialId=\"" + materialId
            + "\"/></Materials><Scene><TerrainTransformGroup><Layers>" + layers
            + "</Layers></TerrainTransformGroup></Scene></i3D>";
    };
    // The maps folder lies at data/maps inside the game, so three steps up lead to the folder that
    // holds the game. A new picture would land there, beside the game and not in it.
    const QByteArray outsideFile
        = "<File fileId=\"12\" filename=\"../../../outside/fruit_density.grle\"/>"
          "<File fileId=\"56\" filename=\"a.dds\"/>";
    QTest::newRow("density map name leading outside")
        << mapWithFiles(outsideFile, fullLayer) << minimalPackage
        << "název souboru výskytu plodin \"../../../outside/fruit_density.grle\" vede mimo složku "
           "mapy"
        << false;
    // Backslashes have to count as separators on every platform. One more step up is needed here,
    // because the path first goes down into map01. The copy is there because replace changes the
    // array it is called on.
    QTest::newRow("density map name leading outside with backslashes")
        << mapWithFiles(QByteArray(outsideFile)
                            .replace("../../../outside/", "map01\\..\\..\\..\\..\\outside\\"),
               fullLayer)
        << minimalPackage
        << "název souboru výskytu plodin \"map01\\..\\..\\..\\..\\outside\\fruit_density.grle\" "
           "vede mimo složku mapy"
        << false;
    // Needs two file ids and one material id, which lets a row fail on the second file while the
    // first still fits.
    const QByteArray twoFiles
        = R"(<Plodex name="rye" price="1"><Files><File fileId="?1"/><File fileId="?2"/></Files>
<Materials><Material materialId="?3"/></Materials><FoliageMultiLayer/></Plodex>)";
    // 2147483647 is the largest value of a signed 32-bit number. It is already in use, so the new
    // layer's id would have to be one higher.
    QTest::newRow("new layer's file id beyond the game's numbers")
        << mapWithFiles(
               "<File fileId=\"12\" filename=\"map01/d.png\"/><File fileId=\"2147483647\"/>",
               fullLayer)
        << minimalPackage
        << "nové číslo fileId by přesáhlo 2147483647, největší číslo, které hra pojme" << false;
    // The new layer could take 2147483646 and the crop's first file 2147483647, but the second
    // file is one too many. No picture is expected either, so the crop's ids have to be checked
    // before the picture is copied.
    QTest::newRow("new layer's file id fits, the crop's do not")
        << mapWithFiles(
               "<File fileId=\"12\" filename=\"map01/d.png\"/><File fileId=\"2147483645\"/>",
               fullLayer)
        << twoFiles << "nové číslo fileId by přesáhlo 2147483647, největší číslo, které hra pojme"
        << false;
    // No new layer is needed, so ?1 takes 2147483647 and ?2 goes beyond it.
    QTest::newRow("crop's file ids beyond")
        << mapWithFiles("<File fileId=\"2147483646\"/>", openLayer) << twoFiles
        << "nové číslo fileId by přesáhlo 2147483647, největší číslo, které hra pojme" << false;
    QTest::newRow("crop's material id beyond")
        << mapWithFiles("<File fileId=\"1\"/>", openLayer, "2147483647") << twoFiles
        << "nové číslo materialId by přesáhlo 2147483647, největší číslo, které hra pojme" << false;
    // The "#+" asks for the receiving layer's present number plus one, and that number is already
    // the largest.
    QTest::newRow("increment beyond")
        << mapWithFiles("<File fileId=\"1\"/>",
               layer("densityMapId=\"12\" numChannels=\"2147483647\"", { 1 }))
        << QByteArray(
               R"(<Plodex name="rye" price="1"><Files/><Materials/><FoliageMultiLayer numChannels="#+"/></Plodex>)")
        << "nové číslo numChannels by přesáhlo 2147483647, největší číslo, které hra pojme"
        << false;
}

void TestFruitMerge::earlyEnds()
{
    QFETCH(QByteArray, map);
    QFETCH(QByteArray, description);
    QFETCH(QString, reason);
    QFETCH(bool, densityMapCreated);
    Game game(map);
    // Taken before the merge and compared afterwards together with the bytes, so that writing the
    // same content back would be noticed too.
    const QDateTime before = QFileInfo(game.mapFile).lastModified();
    ListLog log;
    ScriptedChooser chooser;
    // An empty column cannot be parsed into a document, so it is turned into the null pointer that
    // stands for no description.
    const MergeResult result = mergeFruit(game.folders(),
        description.isEmpty() ? nullptr : package(description), log, std::ref(chooser));
    QVERIFY(!result.written);
    QCOMPARE(result.reason, reason);
    // The reason is both returned and logged, and it has to be the last line: nothing may follow
    // once the merge has ended.
    QCOMPARE(log.lines.last(), QStringLiteral("Import plodiny přerušen: ") + reason);
    QVERIFY(!log.lines.contains(QStringLiteral("Zapisuji mapu: ") + game.mapFile));
    PLODEX_COMPARE_BYTES(TestSupport::readFile(game.mapFile), map);
    QCOMPARE(QFileInfo(game.mapFile).lastModified(), before);
    // The extracted package stays in the temporary folder, which is cleared after a written map
    // and not after an early end.
    QVERIFY(!game.tempIsEmpty());
    QCOMPARE(QFileInfo::exists(game.mapPath(QStringLiteral("map01/d_57.png"))), densityMapCreated);
    // No density map anywhere else either, inside the game or out of it.
    QDirIterator files(
        game.dir.path(), { QStringLiteral("*.png") }, QDir::Files, QDirIterator::Subdirectories);
    // Counts pictures in the whole temporary directory, since the rows with names leading outside
    // would put theirs beside the game folder. The maps' own map01/d.png is never created here, so
    // any picture found comes from the merge.
    int pictures = 0;
    while (files.hasNext()) {
        files.next();
        ++pictures;
    }
    QCOMPARE(pictures, densityMapCreated ? 1 : 0);
}

// The counterpart to the row where the crop's ids do not fit: the highest existing id is the same,
// but the crop has one file instead of two. The limit is reached and not passed, so the merge has
// to succeed.
void TestFruitMerge::idsUpToTheLargest()
{
    // The new layer takes 2147483646 and the crop's file the largest number the game holds.
    Game game("<i3D><Files><File fileId=\"12\" filename=\"map01/d.png\"/><File "
              "fileId=\"2147483645\"/></Files>"
              "<Materials/><Scene><TerrainTransformGroup><Layers>"
        + layer("densityMapId=\"12\" numChannels=\"9\"", { 9 })
        + "</Layers></TerrainTransformGroup></Scene></i3D>");
    ListLog log;
    ScriptedChooser chooser;
    const QByteArray crop
        = R"(<Plodex name="rye" price="1"><Files><File fileId="?1"/></Files><Materials/>
<FoliageMultiLayer/></Plodex>)";
    QVERIFY(mergeFruit(game.folders(), package(crop), log, std::ref(chooser)).written);
    QVERIFY(QFileInfo::exists(game.mapPath(QStringLiteral("map01/d_2147483646.png"))));
    QVERIFY(log.lines.contains(
        QStringLiteral("Přidán tag do mapy [Files]:<File fileId=\"2147483647\"/>")));
}

void TestFruitMerge::multiplierThatIsNoNumberWritesNothing_data()
{
    QTest::addColumn<QString>("multiplier");
    // Would add two multipliers for one crop, and the lists would no longer match by position.
    QTest::newRow("two numbers") << "1 2";
    QTest::newRow("words") << "abc";
    // Empty but not null, so the chooser does write it into the rows in place of the proposed
    // value.
    QTest::newRow("empty") << "";
}

// Whatever a chooser returns, a ticked station's multiplier that is no decimal number would put
// its two lists out of step: the merge ends and the map stays as it was.
void TestFruitMerge::multiplierThatIsNoNumberWritesNothing()
{
    QFETCH(QString, multiplier);
    // This map has a station that buys crops. Without one the chooser would not be called and its
    // multiplier would not be looked at.
    const QByteArray map = TestSupport::readFile(testData + QStringLiteral("/full-layer.i3d"));
    Game game(map);
    ListLog log;
    ScriptedChooser chooser;
    chooser.multiplier = multiplier;
    const MergeResult result = mergeFruit(game.folders(), ryePackage(), log, std::ref(chooser));
    QVERIFY(!result.written);
    // Only the part of the reason that quotes the typed text is checked; QVERIFY2 prints the full
    // reason if it differs.
    QVERIFY2(result.reason.contains(
                 QStringLiteral("násobek ceny \"%1\" není desetinné číslo").arg(multiplier)),
        qPrintable(result.reason));
    PLODEX_COMPARE_BYTES(TestSupport::readFile(game.mapFile), map);
}

void TestFruitMerge::typedMultiplierWrittenWithADot_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("decimal comma") << "1,3"
                                   << "1.3";
    // Both changes at once: the blanks go, and the comma becomes a dot. A blank left in would
    // split the entry in two.
    QTest::newRow("blanks around") << " 0,75 "
                                   << "0.75";
    QTest::newRow("dot") << "2.5"
                         << "2.5";
}

// A multiplier typed with a decimal comma is the same number: the map, which writes its numbers
// with a dot, gets it so, and the station's lists stay paired.
void TestFruitMerge::typedMultiplierWrittenWithADot()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    Game game(TestSupport::readFile(testData + QStringLiteral("/full-layer.i3d")));
    ListLog log;
    ScriptedChooser chooser;
    chooser.multiplier = typed;
    const MergeResult result = mergeFruit(game.folders(), ryePackage(), log, std::ref(chooser));
    QVERIFY2(result.written, qPrintable(result.reason));
    const MapDocument map = MapDocument::load(game.mapFile);
    const pugi::xml_node mill = map.root().child("UserAttributes").first_child();
    // Three crops have to stand against three multipliers; the two earlier pairs keep their text
    // and their place.
    QCOMPARE(QString::fromUtf8(stationAttribute(mill, "fruitTypes").attribute("value").value()),
        QStringLiteral("wheat barley rye"));
    QCOMPARE(
        QString::fromUtf8(stationAttribute(mill, "priceMultipliers").attribute("value").value()),
        QStringLiteral("1 1.2 ") + written);
}

void TestFruitMerge::cancelledChooserWritesNothing()
{
    const QByteArray map = TestSupport::readFile(testData + QStringLiteral("/full-layer.i3d"));
    Game game(map);
    ListLog log;
    ScriptedChooser chooser;
    chooser.cancel = true;
    const MergeResult result = mergeFruit(game.folders(), ryePackage(), log, std::ref(chooser));
    // Cancelling is not an error: it comes back as an ordinary result with a reason, and the map
    // and the extracted package stay as they were.
    QVERIFY(!result.written);
    QCOMPARE(result.reason, QStringLiteral("výběr výkupních míst byl zrušen"));
    PLODEX_COMPARE_BYTES(TestSupport::readFile(game.mapFile), map);
    QVERIFY(!game.tempIsEmpty());
}

void TestFruitMerge::mapWithoutStations()
{
    // UserAttributes without any stationName: no choice, the map is still written.
    Game game(mapWithLayers(layer("densityMapId=\"12\" numChannels=\"9\"", { 1 }),
        "<UserAttributes><U><Attribute name=\"fruitTypes\" "
        "value=\"wheat\"/></U></UserAttributes>"));
    ListLog log;
    ScriptedChooser chooser;
    QVERIFY(mergeFruit(game.folders(),
        package(
            R"(<Plodex name="rye" price="1"><Files/><Materials/><FoliageMultiLayer/></Plodex>)"),
        log, std::ref(chooser))
                .written);
    // A fruitTypes list alone does not make a station; without a stationName there is no row to
    // offer.
    QCOMPARE(chooser.calls, 0);
    QCOMPARE(log.lines.last(), QStringLiteral("Zapisuji mapu: ") + game.mapFile);
    // Loading, setting numChannels and writing are the three lines left: the layer has room, the
    // package's containers are empty and no station gains anything.
    QCOMPARE(log.lines.size(), 3);
}

void TestFruitMerge::readerAndPictureErrorsPassOut()
{
    {
        // The elements are not closed, so reading the map throws. The line about loading is logged
        // beforehand and is the only one.
        Game game("<i3D><Files>");
        ListLog log;
        ScriptedChooser chooser;
        QVERIFY_THROWS_EXCEPTION(PlodexError,
            mergeFruit(game.folders(), package(minimalPackage), log, std::ref(chooser)));
        QCOMPARE(log.lines, QStringList(QStringLiteral("Načítám mapu: ") + game.mapFile));
        QVERIFY(!game.tempIsEmpty());
    }
    {
        const QByteArray map = mapWithLayers(layer("densityMapId=\"12\" numChannels=\"9\"", { 9 }));
        Game game(map);
        // The full layer makes the merge look at the old picture, which exists but cannot be read
        // as one. That throws, unlike an absent picture, which other tests merge without trouble.
        // It has to happen before the map is written, as the comparison below shows.
        TestSupport::writeFile(game.mapPath(QStringLiteral("map01/d.png")), "not a picture");
        ListLog log;
        ScriptedChooser chooser;
        QVERIFY_THROWS_EXCEPTION(PlodexError,
            mergeFruit(game.folders(), package(minimalPackage), log, std::ref(chooser)));
        PLODEX_COMPARE_BYTES(TestSupport::readFile(game.mapFile), map);
        QVERIFY(!game.tempIsEmpty());
    }
}

void TestFruitMerge::realMaps_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("newLayer");
    QTest::addColumn<int>("stations");
    QTest::addColumn<int>("buyers"); // stations with a fruitTypes list, which gain the crop
    QTest::newRow("farm-a") << "farm-a-3mb.i3d" << true << 0 << 0;
    QTest::newRow("farm-b") << "farm-b-270kb.i3d" << true << 0 << 0;
    // The first layer has room, so no layer is added. All four stations are offered, but the one
    // without a fruitTypes list has nothing to append the crop to.
    QTest::newRow("farm-c") << "farm-c-stations-450kb.i3d" << false << 4 << 3;
}

void TestFruitMerge::realMaps()
{
    QFETCH(QString, file);
    QFETCH(bool, newLayer);
    QFETCH(int, stations);
    QFETCH(int, buyers);
    const QString source = TestSupport::sharedPath(QStringLiteral("fixtures/maps/") + file);
    PLODEX_REQUIRE_SHARED(source);
    Game game(TestSupport::readFile(source));
    // Loaded from the fixture and not from the game folder, whose copy the merge overwrites. It
    // stays alive to the end of the test because oldLayers points into it.
    const MapDocument original = MapDocument::load(source);
    const qint32 oldFileId = highest(original.root().child("Files"), "fileId");
    const qint32 oldMaterialId = highest(original.root().child("Materials"), "materialId");
    const pugi::xml_node oldLayers
        = original.root().child("Scene").child("TerrainTransformGroup").child("Layers");
    // The first layer's density map, because that is the one whose name the merge builds on.
    const QString densityMapId = value(oldLayers.child("FoliageMultiLayer"), "densityMapId");
    const QString densityMap = value(original.root().child("Files").find_child_by_attribute(
                                         "fileId", densityMapId.toUtf8().constData()),
        "filename");
    // With an empty name the expected path would be reduced to a suffix and the checks on it would
    // prove little.
    QVERIFY(!densityMap.isEmpty());
    // The new layer, if there is one, takes the first free file id, so the expected name is worked
    // out with oldFileId + 1.
    const DensityMapNames names = densityMapNames(densityMap, oldFileId + 1, game.game);
    // A real map may keep its density map in a folder other than the map01 that Game creates.
    QDir().mkpath(QFileInfo(names.newPath).absolutePath());

    ListLog log;
    ScriptedChooser chooser;
    QVERIFY(mergeFruit(game.folders(), ryePackage(), log, std::ref(chooser)).written);
    // If the merge never asked, shown is still empty, which matches the 0 of the maps without
    // stations.
    QCOMPARE(chooser.shown.size(), stations);

    const MapDocument written = MapDocument::load(game.mapFile);
    const pugi::xml_node files = written.root().child("Files");
    const pugi::xml_node rye
        = files.find_child_by_attribute("File", "filename", "textures/foliage/rye_diffuse.dds");
    const qint32 cropFileId = NumberReader::readInt(value(rye, "fileId"));
    // A new layer takes the first free id for its picture and pushes the crop's first file on by
    // one: from a highest id of 56 that file gets 58, or 57 without a new layer.
    QCOMPARE(cropFileId, oldFileId + (newLayer ? 2 : 1));
    const pugi::xml_node material
        = written.root().child("Materials").find_child_by_attribute("Material", "name", "rye_mat");
    QCOMPARE(NumberReader::readInt(value(material, "materialId")), oldMaterialId + 1);
    // Two placeholders in different containers have to end up as the same number, or the material
    // would lose its texture.
    QCOMPARE(value(material.child("Texture"), "fileId"), QString::number(cropFileId));

    const pugi::xml_node layers
        = written.root().child("Scene").child("TerrainTransformGroup").child("Layers");
    const pugi::xml_node first = layers.child("FoliageMultiLayer");
    const pugi::xml_node receiving = newLayer ? first.next_sibling() : first;
    QVERIFY(receiving.find_child_by_attribute("FoliageSubLayer", "name", "rye"));
    if (newLayer) {
        const QString newId = QString::number(oldFileId + 1);
        QCOMPARE(value(receiving, "densityMapId"), newId);
        QCOMPARE(value(receiving, "numChannels"),
            QString::number(NumberReader::readInt(value(first, "numChannels")) - 1));
        QCOMPARE(
            value(files.find_child_by_attribute("fileId", newId.toUtf8().constData()), "filename"),
            names.newName);
        // The game folder holds the map but not its density map picture, so no width can be read
        // and the 4096 template is expected.
        PLODEX_COMPARE_BYTES(TestSupport::readFile(names.newPath),
            TestSupport::readFile(densityMapTemplate(dataFolder, 4096)));
    } else {
        QVERIFY(!log.lines.contains(QStringLiteral("Přídávám nový tag FoliageMultiLayer")));
    }
    // Each station that gained the crop gained its multiplier too, so the two lists stay paired.
    int withRye = 0;
    const pugi::xml_node userAttributes = written.root().child("UserAttributes");
    for (const StationChoice &row : chooser.shown) {
        // The rows' nodes belonged to the merge's document; find the station again by its name.
        pugi::xml_node station;
        // The identifier is looked for in any Attribute's value, and without a break the last
        // matching station is the one kept.
        for (pugi::xml_node candidate : userAttributes.children()) {
            if (candidate.find_child_by_attribute(
                    "Attribute", "value", row.identifier.toUtf8().constData()))
                station = candidate;
        }
        QVERIFY(station);
        // Splitting an empty text still gives one empty entry, so last() is valid for a station
        // that has no fruitTypes list; it then fails the comparison with rye and is skipped.
        const QStringList crops
            = value(station.find_child_by_attribute("Attribute", "name", "fruitTypes"), "value")
                  .split(u' ');
        const QStringList multipliers = value(
            station.find_child_by_attribute("Attribute", "name", "priceMultipliers"), "value")
                                            .split(u' ');
        if (crops.last() != QLatin1String("rye"))
            continue;
        ++withRye;
        QCOMPARE(multipliers.last(), QStringLiteral("1.4"));
    }
    // Guards the loop above, which would pass without checking anything if no station had gained
    // the crop.
    QCOMPARE(withRye, buyers);
}

// Runs without a GUI application. The moc include has to follow, because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFruitMerge)
#include "tst_fruitmerge.moc"
