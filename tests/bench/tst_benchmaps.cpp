// The maps the benchmarks generate must be maps our reader takes, whose written form reads back
// the same and into which a crop merges, in the shape their name promises; the figures the
// benchmarks print of a map must count what a parser finds.
#include "bench/map/MapGenerator.h"
#include "bench/support/MapFigures.h"
#include "map/LogSink.h"
#include "map/MapDocument.h"
#include "merge/FruitMerge.h"
#include "merge/SaleStations.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Totals for a subtree, kept in qint64 like the figures they are compared with, since QCOMPARE
// wants both sides of one type.
struct TreeCount {
    qint64 elements = 0;
    qint64 attributes = 0;
};

// Counts what lies below the node and leaves out the node itself, so passing the document counts
// the root element once. For <a x="1"><b y="2" z="3"/><c/></a>, the call on a returns 2 elements
// and 2 attributes; the call on the document adds a and its x, giving 3 and 3. The recursion goes
// as deep as the elements nest.
TreeCount countTree(pugi::xml_node node)
{
    TreeCount count;
    for (pugi::xml_node child : node.children()) {
        // Skips text and comments, and also the XML declaration, whose version and encoding would
        // otherwise be added to the attributes.
        if (child.type() != pugi::node_element)
            continue;
        const TreeCount below = countTree(child);
        count.elements += 1 + below.elements;
        count.attributes += below.attributes;
        for ([[maybe_unused]] pugi::xml_attribute attribute : child.attributes())
            ++count.attributes;
    }
    return count;
}

} // namespace

// Qt Test pairs each test with its rows by name: generatedMaps runs once per row of
// generatedMaps_data, so renaming one means renaming both. As the Q_OBJECT class is defined in a
// .cpp, the moc include at the end has to stay.
class TestBenchMaps : public QObject {
    Q_OBJECT
private slots:
    void generatedMaps_data();
    void generatedMaps();
    void figures_data();
    void figures();
};

void TestBenchMaps::generatedMaps_data()
{
    // The values of a row are streamed in the order of these columns and must have their exact
    // types, hence 4.0 and not 4. The shape travels as an int, so the column needs no metatype for
    // MapShape.
    QTest::addColumn<int>("shape");
    QTest::addColumn<double>("fewestAttributes"); // an element, on average
    QTest::addColumn<double>("mostAttributes");
    QTest::addColumn<double>("fewestBytes"); // an element
    QTest::addColumn<double>("mostBytes");
    QTest::addColumn<double>("crLfShare");
    QTest::addColumn<bool>("ascii");
    QTest::addColumn<int>("stations");

    // As the real maps measured in bench/README.md.
    QTest::newRow("real") << int(MapShape::Real) << 4.0 << 5.0 << 120.0 << 160.0 << 1.0 << true
                          << 3;
    QTest::newRow("real-lf") << int(MapShape::RealLf) << 4.0 << 5.0 << 120.0 << 160.0 << 0.0 << true
                             << 3;
    // The first benchmark map, as its figures were measured.
    QTest::newRow("sparse") << int(MapShape::Sparse) << 6.0 << 8.0 << 150.0 << 200.0 << 0.2 << false
                            << 0;
}

void TestBenchMaps::generatedMaps()
{
    QFETCH(int, shape);
    QFETCH(double, fewestAttributes);
    QFETCH(double, mostAttributes);
    QFETCH(double, fewestBytes);
    QFETCH(double, mostBytes);
    QFETCH(double, crLfShare);
    QFETCH(bool, ascii);
    QFETCH(int, stations);

    // Removed with all its contents when the test function ends, also after a failed check, so no
    // row sees the map another row has merged into.
    QTemporaryDir dir;
    const QString game = dir.path() + QStringLiteral("/game");
    const QString map = game + QStringLiteral("/data/maps/map01.i3d");
    QDir().mkpath(game + QStringLiteral("/data/maps"));
    const qint64 target = 3 << 20; // a little more than one of the figures' chunks
    const GeneratedMap generated = generateMap(map, target, MapShape(shape));
    const qint64 size = generated.bytes;
    // The size may miss the target by 1024 bytes either way: 3 << 20 is 3145728, so 3144704 to
    // 3146752 passes.
    QVERIFY2(size >= target - 1024 && size <= target + 1024, qPrintable(QString::number(size)));

    const MapFigures figures = measureMap(map);
    // A failed check returns from the test, so the figures below are compared only if the map
    // could be read.
    QVERIFY(figures.readable);
    QCOMPARE(figures.bytes, size);
    QCOMPARE(figures.encoding, QStringLiteral("iso-8859-1"));
    QVERIFY2(figures.attributesPerElement() >= fewestAttributes
            && figures.attributesPerElement() <= mostAttributes,
        qPrintable(figures.summary()));
    QVERIFY2(figures.bytesPerElement() >= fewestBytes && figures.bytesPerElement() <= mostBytes,
        qPrintable(figures.summary()));
    // An absolute tolerance: a share of 0.2 takes anything between 0.15 and 0.25, and 1.0 needs
    // more than 0.95.
    QVERIFY2(qAbs(figures.crLfShare() - crLfShare) < 0.05, qPrintable(figures.summary()));
    // Works both ways: a row with ascii false fails if the map holds no byte outside ASCII at all.
    QCOMPARE(figures.nonAsciiBytes == 0, ascii);

    // Read, written, read again: the same text, and the elements the figures counted.
    const MapDocument document = MapDocument::load(map);
    const TreeCount count = countTree(document.doc());
    QCOMPARE(count.elements, figures.elements);
    QCOMPARE(count.attributes, figures.attributes);
    const QString formatted = dir.path() + QStringLiteral("/formatted.i3d");
    document.save(formatted);
    // Compares with the written file, not with the generated one, so the first save may change the
    // layout, but a second pass must leave every byte as it is.
    PLODEX_COMPARE_BYTES(MapDocument::load(formatted).toBytes(), TestSupport::readFile(formatted));

    // A crop merges into the first foliage layer that has room (or a new one beside a full
    // layer's density map), and into every sale station.
    QDir().mkpath(dir.path() + QStringLiteral("/temp"));
    // firstDensityMap is taken relative to the map's folder; path() drops the file name, so this
    // line makes only the folder.
    QDir().mkpath(
        QFileInfo(game + QStringLiteral("/data/maps/") + generated.firstDensityMap).path());
    ListLog log;
    const MergeFolders folders { map, game, dir.path() + QStringLiteral("/temp"),
        QStringLiteral(PLODEX_BIN_DIR), QString() };
    // Loaded afresh because the merge needs a document it can change, and the one above is const.
    MapDocument mapDocument = MapDocument::load(map);
    MapDocument package = MapDocument::load(QStringLiteral(PLODEX_MERGE_DATA "/rye.i3d"));
    // The plan is applied to the document first and written only if that succeeded; otherwise the
    // result keeps the reason that the check below prints.
    MergeResult result = applyPlan(planMerge(mapDocument, &package, folders, log), log);
    if (result.written)
        result = writeMergedMap(folders, mapDocument, log);
    QVERIFY2(result.written, qPrintable(result.reason));
    // Read back from the map's own path, so the checks see what reached the disk and not the
    // document in memory.
    const MapDocument merged = MapDocument::load(map);
    QVERIFY(merged.doc().select_node("//FoliageMultiLayer/FoliageSubLayer[@name='rye']"));
    // Counts the fruitTypes attributes that name rye: 3 for the real shapes, and 0 for the sparse
    // one, where the merge must still succeed.
    QCOMPARE(merged.doc()
                 .select_nodes("//Attribute[@name='fruitTypes'][contains(@value, 'rye')]")
                 .size(),
        size_t(stations));
}

void TestBenchMaps::figures_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("elements");
    QTest::addColumn<int>("attributes");
    QTest::addColumn<int>("deepest");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("crLfLines");
    QTest::addColumn<int>("nonAscii");
    QTest::addColumn<QString>("encoding");

    // what counts
    QTest::newRow("declaration and nesting") << QByteArray(
        "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<a x=\"1\"><b y=\"2\" z=\"3\"/><c/></a>")
                                             << 3 << 3 << 2 << 1 << 0 << 0
                                             << QStringLiteral("iso-8859-1");
    // Five elements, but level 3 is reached only by a, b, c; a reader that failed to step back
    // after a closing tag would go deeper. Without a line end the text has 0 lines.
    QTest::newRow("closed levels are left")
        << QByteArray("<a><b><c/></b><b/><b></b></a>") << 5 << 0 << 3 << 0 << 0 << 0 << QString();
    // Lines are counted by their ends: three CR LF and one bare LF make 4 lines, 3 of them CR LF.
    QTest::newRow("line ends") << QByteArray("<a>\r\n<b/>\n<c/>\r\n</a>\r\n") << 3 << 0 << 2 << 4
                               << 3 << 0 << QString();
    QTest::newRow("bytes outside ASCII")
        << QByteArray("<?xml version='1.0' encoding='windows-1250'?><a n=\"\xE9t\xE9\"/>") << 1 << 1
        << 1 << 0 << 0 << 2 << QStringLiteral("windows-1250");
    // what does not count
    QTest::newRow("markup inside values")
        << QByteArray("<a v=\"x=1 <b> /\" w='\"/'><b u=\"/\"></b></a>") << 2 << 3 << 2 << 0 << 0
        << 0 << QString();
    // Neither the "/>" and "->" inside the comment nor the "/>" inside the instruction ends it, so
    // c, d and their attributes stay out and only a and b count.
    QTest::newRow("comments, instructions and a doctype")
        << QByteArray("<!DOCTYPE a><a><!-- <c d=\"e\"/> -> --><?pi <d e=\"f\"/>?><b/></a>") << 2
        << 0 << 2 << 0 << 0 << 0 << QString();
}

void TestBenchMaps::figures()
{
    QFETCH(QByteArray, text);
    QFETCH(int, elements);
    QFETCH(int, attributes);
    QFETCH(int, deepest);
    QFETCH(int, lines);
    QFETCH(int, crLfLines);
    QFETCH(int, nonAscii);
    QFETCH(QString, encoding);

    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/map.i3d");
    TestSupport::writeFile(path, text);
    const MapFigures figures = measureMap(path);
    QVERIFY(figures.readable);
    // Both sides count bytes, not characters, so \xE9 is one.
    QCOMPARE(figures.bytes, qint64(text.size()));
    QCOMPARE(figures.elements, qint64(elements));
    QCOMPARE(figures.attributes, qint64(attributes));
    QCOMPARE(figures.deepestLevel, deepest);
    QCOMPARE(figures.lines, qint64(lines));
    QCOMPARE(figures.crLfLines, qint64(crLfLines));
    QCOMPARE(figures.nonAsciiBytes, qint64(nonAscii));
    QCOMPARE(figures.encoding, encoding);
}

QTEST_GUILESS_MAIN(TestBenchMaps)
#include "tst_benchmaps.moc"
