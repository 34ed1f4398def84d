/*
 * Exercises the step that copies a package's elements into a map and turns their placeholders into
 * real numbers. insertElements handles one container at a time: it applies the container's
 * attributes to the map element, appends the children and logs each of them. The containers share
 * one MergeState, whose placeholder table carries numbers from earlier calls to later ones, so the
 * calls have to follow the order of the references. resolvePlaceholder, which handles a single
 * value, is tested apart with a table of rows. Results are read from the map tree, the log lines,
 * the counters and, in one test, the written bytes.
 */
#include "map/LogSink.h"
#include "map/MapDocument.h"
#include "merge/ElementInsertion.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

namespace {
MapDocument parse(const char *xml)
{
    return MapDocument::fromBytes(QByteArray(xml), QStringLiteral("test.i3d"));
}

QString attr(pugi::xml_node node, const char *name)
{
    return QString::fromUtf8(node.attribute(name).value());
}
} // namespace

class TestElementInsertion : public QObject {
    Q_OBJECT
private slots:
    void workedExample();
    void resolve_data();
    void resolve();
    void containerAttributes();
    void sameNumberDeclaredTwice();
    void attributeOrderDecidesDeclarationFirst();
    void commentsAndEmptyContainers();
    void charactersOutsideTheCodePageStayIntact();
    void longElementIsQuotedShortened();
};

// Counters 56, 20 and 3: files 57 and 58, material 21 referring to file 58, sublayer 4 referring
// to material 21; one log line per appended piece.
void TestElementInsertion::workedExample()
{
    MapDocument package = parse(R"(<Plodex name="rape" price="1.5">
  <Files><File fileId="?1" filename="a.dds"/><File fileId="?2" filename="b.dds"/></Files>
  <Materials><Material materialId="?11" name="m"><Texture fileId="#2"/></Material></Materials>
  <FoliageMultiLayer><FoliageSubLayer densityMapTypeIndex="?21" materialId="#11"/></FoliageMultiLayer>
</Plodex>)");
    MapDocument map = parse(R"(<i3D><Files/><Materials/><Layer/></i3D>)");
    // One state serves all three calls: the Files call records 1 and 2, so the material's #2
    // becomes 58, and the Materials call records 11, so the sublayer's #11 becomes 21. In the
    // opposite order both references would still be undeclared and stay as written.
    MergeState state;
    state.fileIdCounter = 56;
    state.materialIdCounter = 20;
    state.typeIndexCounter = 3;
    ListLog log;
    const pugi::xml_node plodex = package.root();
    insertElements(
        plodex.child("Files"), map.root().child("Files"), state.fileIdCounter, state, log);
    insertElements(plodex.child("Materials"), map.root().child("Materials"),
        state.materialIdCounter, state, log);
    insertElements(plodex.child("FoliageMultiLayer"), map.root().child("Layer"),
        state.typeIndexCounter, state, log);

    // A counter holds the last number given out, so the first new file gets 56 + 1 = 57 and the
    // counter ends at 58 after two files.
    QCOMPARE(state.fileIdCounter, 58);
    QCOMPARE(state.materialIdCounter, 21);
    QCOMPARE(state.typeIndexCounter, 4);
    QCOMPARE(state.placeholders.lookup(1), std::optional<qint64>(57));
    QCOMPARE(state.placeholders.lookup(2), std::optional<qint64>(58));
    QCOMPARE(state.placeholders.lookup(11), std::optional<qint64>(21));
    QCOMPARE(state.placeholders.lookup(21), std::optional<qint64>(4));
    // Attributes come out shorter name first, whatever the package's order: name before
    // materialId, materialId before densityMapTypeIndex. The Texture has no line of its own
    // because it is logged inside the element that was appended to the container.
    QCOMPARE(log.lines,
        QStringList({
            QStringLiteral("Přidán tag do mapy [Files]:<File fileId=\"57\" filename=\"a.dds\"/>"),
            QStringLiteral("Přidán tag do mapy [Files]:<File fileId=\"58\" filename=\"b.dds\"/>"),
            QStringLiteral("Přidán tag do mapy [Materials]:<Material name=\"m\" materialId=\"21\">"
                           "<Texture fileId=\"58\"/></Material>"),
            QStringLiteral("Přidán tag do mapy [Layer]:<FoliageSubLayer materialId=\"21\" "
                           "densityMapTypeIndex=\"4\"/>"),
        }));
    PLODEX_COMPARE_BYTES(map.toBytes(),
        QByteArray(
            "<?xml version=\"1.0\"?>\r\n<i3D>\r\n  <Files>\r\n"
            "    <File fileId=\"57\" filename=\"a.dds\"/>\r\n"
            "    <File fileId=\"58\" filename=\"b.dds\"/>\r\n  </Files>\r\n"
            "  <Materials>\r\n    <Material name=\"m\" materialId=\"21\">\r\n"
            "      <Texture fileId=\"58\"/>\r\n    </Material>\r\n  </Materials>\r\n"
            "  <Layer>\r\n    <FoliageSubLayer materialId=\"21\" densityMapTypeIndex=\"4\"/>\r\n"
            "  </Layer>\r\n</i3D>\r\n"));
}

void TestElementInsertion::resolve_data()
{
    // A leading ? declares a number and takes the next one from the counter, # followed by a
    // number refers to a declared one, and #+ means the map's own value plus one. counterAfter
    // shows that only declarations move the counter.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("mapValue");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("counterAfter");
    // The state before each row: counter 10, entry 5 taken with 77, wheat shader 30, no cut
    // wheat shader.
    QTest::newRow("plain") << "abc"
                           << ""
                           << "abc" << 10;
    QTest::newRow("question mark alone") << "?"
                                         << ""
                                         << "?" << 10;
    QTest::newRow("hash alone") << "#"
                                << ""
                                << "#" << 10;
    QTest::newRow("declaration") << "?9"
                                 << ""
                                 << "11" << 11;
    // The numbers 0 and 1001, and text that is no number, still take 11 from the counter but leave
    // no entry that a # could find later; resolve counts the entries to prove it.
    QTest::newRow("declaration of 0") << "?0"
                                      << ""
                                      << "11" << 11;
    QTest::newRow("declaration of 1001") << "?1001"
                                         << ""
                                         << "11" << 11;
    QTest::newRow("declaration not number") << "?abc"
                                            << ""
                                            << "11" << 11;
    QTest::newRow("reference") << "#5"
                               << ""
                               << "77" << 10;
    QTest::newRow("reference with blank") << "# 5"
                                          << ""
                                          << "77" << 10;
    // 65541 modulo 65536 is 5, the entry that holds 77.
    QTest::newRow("reference modulo 65536") << "#65541"
                                            << ""
                                            << "77" << 10;
    QTest::newRow("reference undeclared") << "#7"
                                          << ""
                                          << "#7" << 10;
    QTest::newRow("reference to 0") << "#0"
                                    << ""
                                    << "#0" << 10;
    QTest::newRow("reference above 1000") << "#1005"
                                          << ""
                                          << "#1005" << 10;
    QTest::newRow("reference negative") << "#-5"
                                        << ""
                                        << "#-5" << 10;
    QTest::newRow("increment") << "#+"
                               << "12"
                               << "13" << 10;
    QTest::newRow("increment tail ignored") << "#+abc"
                                            << "12"
                                            << "13" << 10;
    // Text that is no number counts as 0, hence 0 + 1 = 1. An empty map value is different: the
    // next row shows that #+ then stays as written.
    QTest::newRow("increment non-number") << "#+"
                                          << "x"
                                          << "1" << 10;
    QTest::newRow("increment without map") << "#+"
                                           << ""
                                           << "#+" << 10;
    // The sum is kept in more than 32 bits, so it grows to 2147483648 instead of turning negative.
    // mergeFruit is what refuses a number that large.
    QTest::newRow("increment past 32 bits") << "#+"
                                            << "2147483647"
                                            << "2147483648" << 10;
    // The shader names are matched in exact letter case and answered from the ids in the state.
    // The id for cut wheat is not set in resolve, so its name stays as written.
    QTest::newRow("wheat shader") << "#WheatFoliageShader"
                                  << ""
                                  << "30" << 10;
    QTest::newRow("wheat shader other case") << "#wheatFoliageShader"
                                             << ""
                                             << "#wheatFoliageShader" << 10;
    QTest::newRow("cut wheat shader missing") << "#CuttedWheatFoliageShader"
                                              << ""
                                              << "#CuttedWheatFoliageShader" << 10;
}

void TestElementInsertion::resolve()
{
    QFETCH(QString, value);
    QFETCH(QString, mapValue);
    QFETCH(QString, expected);
    QFETCH(int, counterAfter);
    MergeState state;
    state.placeholders.declare(5, 77);
    state.wheatFoliageShaderId = 30;
    qint64 counter = 10;
    QCOMPARE(resolvePlaceholder(value, mapValue, counter, state), expected);
    QCOMPARE(counter, counterAfter);
    // Only "?9" records a new entry; numbers that name no entry record nothing.
    int taken = 0;
    // The loop runs over every quint16 key. n is an int because a quint16 would wrap from 65535 to
    // 0 and never end the loop.
    for (int n = 0; n <= 65535; ++n)
        taken += state.placeholders.lookup(quint16(n)) ? 1 : 0;
    QCOMPARE(taken, value == QLatin1String("?9") ? 2 : 1);
}

void TestElementInsertion::containerAttributes()
{
    // numChannels is #+ against the map's 12 and gives 13, shapeSource is plain and replaces x.i3d
    // with 5, and cellSize finds an empty map value, so #+ itself is written. missing has no
    // counterpart in the map and is not created there.
    MapDocument package
        = parse(R"(<FoliageMultiLayer numChannels="#+" shapeSource="5" cellSize="#+" missing="7">
  <FoliageSubLayer name="x" numChannels="#+"/>
</FoliageMultiLayer>)");
    MapDocument map = parse(
        R"(<Layers><FoliageMultiLayer numChannels="12" cellSize="" shapeSource="x.i3d"/></Layers>)");
    MergeState state;
    ListLog log;
    pugi::xml_node layer = map.root().child("FoliageMultiLayer");
    insertElements(package.root(), layer, state.typeIndexCounter, state, log);
    QCOMPARE(attr(layer, "numChannels"), QStringLiteral("13"));
    // The resolved value is also written back to the package, so the insertion changes its source:
    // a second run with this package would find a plain 13 and add nothing.
    QCOMPARE(attr(package.root(), "numChannels"), QStringLiteral("13"));
    QCOMPARE(attr(layer, "shapeSource"), QStringLiteral("5"));
    QCOMPARE(attr(layer, "cellSize"), QStringLiteral("#+"));
    QVERIFY(!layer.attribute("missing"));
    // A child is appended as new, with no map element to take a value from, so its #+ stays.
    QCOMPARE(attr(layer.child("FoliageSubLayer"), "numChannels"), QStringLiteral("#+"));
}

void TestElementInsertion::sameNumberDeclaredTwice()
{
    MapDocument package = parse(R"(<Files>
  <File fileId="?1"/><Ref fileId="#1"/><File fileId="?1"/><Ref fileId="#1"/>
</Files>)");
    MapDocument map = parse("<i3D><Files/></i3D>");
    MergeState state;
    ListLog log;
    pugi::xml_node files = map.root().child("Files");
    insertElements(package.root(), files, state.fileIdCounter, state, log);
    // Values are resolved in document order and a later declaration replaces the entry: the first
    // ?1 takes 1 and its reference reads 1, the second takes 2 and the last reference reads 2.
    QStringList ids;
    for (pugi::xml_node child : files.children())
        ids << attr(child, "fileId");
    QCOMPARE(ids, QStringList({ "1", "1", "2", "2" }));
}

void TestElementInsertion::attributeOrderDecidesDeclarationFirst()
{
    // Read back in the game's order, "id" (shorter) comes before "ref", whatever the source says.
    MapDocument package = parse(
        R"(<Materials><Material ref="#4" id="?4"/><Material id="#4" longer="?4"/></Materials>)");
    MapDocument map = parse("<i3D><Materials/></i3D>");
    MergeState state;
    state.materialIdCounter = 20;
    ListLog log;
    pugi::xml_node materials = map.root().child("Materials");
    insertElements(package.root(), materials, state.materialIdCounter, state, log);
    // In the first material id declares 4 as 21 before ref reads it. In the second, id comes first
    // again and still reads 21; only then does longer declare 4 anew as 22.
    pugi::xml_node first = materials.first_child();
    QCOMPARE(attr(first, "id"), QStringLiteral("21"));
    QCOMPARE(attr(first, "ref"), QStringLiteral("21"));
    QCOMPARE(attr(first.next_sibling(), "id"), QStringLiteral("21"));
    QCOMPARE(attr(first.next_sibling(), "longer"), QStringLiteral("22"));
}

void TestElementInsertion::commentsAndEmptyContainers()
{
    MapDocument package = parse(
        R"(<Plodex><Materials><!-- crop --><Material materialId="?1"><!--inner--></Material></Materials><Files fileId="#+"/></Plodex>)");
    MapDocument map = parse(R"(<i3D><Files fileId="3"/><Materials/></i3D>)");
    MergeState state;
    ListLog log;
    insertElements(package.root().child("Materials"), map.root().child("Materials"),
        state.materialIdCounter, state, log);
    insertElements(
        package.root().child("Files"), map.root().child("Files"), state.fileIdCounter, state, log);
    // The log shows comments only as a marker without their text, also inside an element. The
    // material's ?1 becomes 1 because the counter of a fresh state starts at 0.
    QCOMPARE(log.lines,
        QStringList({ QStringLiteral("Přidán tag do mapy [Materials]:<#comment/>"),
            QStringLiteral("Přidán tag do mapy [Materials]:<Material "
                           "materialId=\"1\"><#comment/></Material>") }));
    pugi::xml_node comment = map.root().child("Materials").first_child();
    QCOMPARE(comment.type(), pugi::node_comment);
    QCOMPARE(QString::fromUtf8(comment.value()), QStringLiteral(" crop "));
    // The empty container appended nothing but its attribute acted on the map element.
    QVERIFY(!map.root().child("Files").first_child());
    QCOMPARE(attr(map.root().child("Files"), "fileId"), QStringLiteral("4"));
}

void TestElementInsertion::charactersOutsideTheCodePageStayIntact()
{
    const QString name = QString::fromUtf8("Pšenice 小麦 \xF0\x9F\x8C\xBE");
    MapDocument package
        = parse(R"(<Files><File fileId="?1" filename="Pšenice 小麦 🌾.dds"/></Files>)");
    MapDocument map = parse("<i3D><Files/></i3D>");
    MergeState state;
    ListLog log;
    insertElements(package.root(), map.root().child("Files"), state.fileIdCounter, state, log);
    QCOMPARE(
        attr(map.root().child("Files").child("File"), "filename"), name + QStringLiteral(".dds"));
    QVERIFY(log.lines.value(0).contains(name));
}

// A package's element may hold values of many MB: the map gets all of it, the log line the
// beginning, marked as cut.
void TestElementInsertion::longElementIsQuotedShortened()
{
    const QByteArray value(1 << 20, 'v');
    MapDocument package = MapDocument::fromBytes(
        "<Plodex><Files><File fileId=\"?1\" filename=\"" + value + "\"/></Files></Plodex>",
        QStringLiteral("test.i3d"));
    MapDocument map = parse("<i3D><Files/></i3D>");
    MergeState state;
    ListLog log;
    insertElements(
        package.root().child("Files"), map.root().child("Files"), state.fileIdCounter, state, log);
    QCOMPARE(log.lines.size(), 1);
    // The limit covers the quoted element with its ellipsis, not the heading before it:
    // maxLogLineLength - 1 characters are kept and the ellipsis fills the last place. quoted is
    // built longer than the limit so that left has enough to cut.
    const QString quoted
        = QStringLiteral("<File fileId=\"1\" filename=\"") + QString(maxLogLineLength, u'v');
    QCOMPARE(log.lines[0],
        QStringLiteral("Přidán tag do mapy [Files]:") + quoted.left(maxLogLineLength - 1) + u'…');
    QCOMPARE(
        QByteArray(map.root().child("Files").child("File").attribute("filename").value()), value);
}

QTEST_GUILESS_MAIN(TestElementInsertion)
#include "tst_elementinsertion.moc"
