/*
 * Feeds small hand-written maps to FoliageLayers and checks three answers: which element on the
 * way to the foliage layers is missing, which layer takes a new crop, and which density map file a
 * layer points to. Qt Test runs each test method once per row of the _data method named after it.
 * The row's XML is parsed into a MapDocument and a FoliageLayers view is laid over its root. The
 * document has to stay in a local variable while the view or a node is in use, because pugixml
 * nodes only point into it.
 */
#include "map/MapDocument.h"
#include "merge/FoliageLayers.h"

#include <QtTest>

namespace {
MapDocument document(const QByteArray &text)
{
    return MapDocument::fromBytes(text, QStringLiteral("test.i3d"));
}

// Files and Materials are present even when nothing is passed for them, so a row departs from a
// complete map just by the layers and files it gives.
QByteArray mapWithLayers(const QByteArray &layers, const QByteArray &files = QByteArray())
{
    return "<i3D><Files>" + files + "</Files><Materials/><Scene><TerrainTransformGroup><Layers>"
        + layers + "</Layers></TerrainTransformGroup></Scene></i3D>";
}

// A layer named for the test, full (type index 9) or with room (type index 1).
QByteArray layer(const char *name, bool full, const char *more = "")
{
    // The text of more lands inside the opening tag, so it has to be attributes. The receiving
    // rows expect type index 9 to be turned away and 1 to be accepted.
    return QByteArray("<FoliageMultiLayer name=\"") + name + "\" " + more
        + "><FoliageSubLayer name=\"crop\" densityMapTypeIndex=\"" + (full ? "9" : "1")
        + "\"/></FoliageMultiLayer>";
}

QString nameOf(pugi::xml_node node)
{
    // A null node becomes "(none)", which keeps "no layer" apart from a layer without a name
    // attribute, whose value is an empty string.
    return node ? QString::fromUtf8(node.attribute("name").value()) : QStringLiteral("(none)");
}
} // namespace

class TestFoliageLayers : public QObject {
    Q_OBJECT
private slots:
    void missingElement_data();
    void missingElement();
    void receivingLayer_data();
    void receivingLayer();
    void densityMapFile_data();
    void densityMapFile();
};

void TestFoliageLayers::missingElement_data()
{
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QString>("missing"); // empty: nothing is missing
    QTest::addColumn<QStringList>("layers");
    QTest::newRow("no Scene") << QByteArray("<i3D><Files/></i3D>") << "Scene" << QStringList();
    // Layers exists here, but directly under Scene. The path is followed step by step, and the
    // first element not found in its place is the one reported.
    QTest::newRow("no TerrainTransformGroup") << QByteArray("<i3D><Scene><Layers/></Scene></i3D>")
                                              << "TerrainTransformGroup" << QStringList();
    QTest::newRow("no Layers") << QByteArray(
        "<i3D><Scene><TerrainTransformGroup><FoliageMultiLayer/>"
        "</TerrainTransformGroup></Scene></i3D>")
                               << "Layers" << QStringList();
    QTest::newRow("no layer, only another element")
        << mapWithLayers("<FoliageSubLayer name=\"stray\"/>") << "FoliageMultiLayer"
        << QStringList();
    // Both Other elements are left out of the list and do not end it, whereas one standing between
    // layers does end the search for a receiving layer.
    QTest::newRow("layers among other elements") << mapWithLayers(
        "<Other name=\"x\"/>" + layer("a", true) + "<Other name=\"y\"/>" + layer("b", false))
                                                 << "" << QStringList { "a", "b" };
}

void TestFoliageLayers::missingElement()
{
    QFETCH(QByteArray, map);
    QFETCH(QString, missing);
    QFETCH(QStringList, layers);
    const MapDocument doc = document(map);
    const FoliageLayers view(doc.root());
    QCOMPARE(QString::fromLatin1(view.missingElement()), missing);
    QStringList names;
    for (pugi::xml_node element : view.layers())
        names.append(nameOf(element));
    QCOMPARE(names, layers);
    QCOMPARE(nameOf(view.first()), layers.isEmpty() ? QStringLiteral("(none)") : layers.first());
}

void TestFoliageLayers::receivingLayer_data()
{
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QString>("receiving");
    const char *four = "numTypeIndexChannels=\"4\"";
    // The first layer carries no numTypeIndexChannels and is still taken, ahead of b, which has
    // room as well.
    QTest::newRow("the first has room")
        << mapWithLayers(layer("a", false) + layer("b", false, four)) << "a";
    QTest::newRow("a full one hands on to the next")
        << mapWithLayers(layer("a", true) + layer("b", false, four)) << "b";
    QTest::newRow("over a full following one")
        << mapWithLayers(layer("a", true) + layer("b", true, four) + layer("c", false, four))
        << "c";
    // Layer b has room, but its 8 type index channels rule it out; the search goes on to c, which
    // has 4.
    QTest::newRow("a layer with other channels is passed over") << mapWithLayers(layer("a", true)
        + layer("b", false, "numTypeIndexChannels=\"8\"") + layer("c", false, four))
                                                                << "c";
    QTest::newRow("another element ends the search")
        << mapWithLayers(layer("a", true) + "<Other/>" + layer("b", false, four)) << "(none)";
    QTest::newRow("the last full one has none after it")
        << mapWithLayers(layer("a", true) + layer("b", true, four)) << "(none)";
}

void TestFoliageLayers::receivingLayer()
{
    QFETCH(QByteArray, map);
    QFETCH(QString, receiving);
    // The view is a temporary and the node it returns is used after it, which works as long as the
    // document itself is a named local.
    const MapDocument doc = document(map);
    QCOMPARE(nameOf(FoliageLayers(doc.root()).receiving()), receiving);
}

void TestFoliageLayers::densityMapFile_data()
{
    QTest::addColumn<QByteArray>("layerAttributes");
    QTest::addColumn<QByteArray>("files");
    QTest::addColumn<QString>("last"); // the merge's choice
    QTest::addColumn<QString>("first"); // what the map shows of itself
    QTest::newRow("one file of the id")
        << QByteArray("densityMapId=\"2\"")
        << QByteArray(R"(<File fileId="1" filename="a.png"/><File fileId="2" filename="b.png"/>)")
        << "b.png"
        << "b.png";
    // With the same id twice, the default takes the last entry, c.png, and FirstCounts the first,
    // b.png.
    QTest::newRow("two files of the id")
        << QByteArray("densityMapId=\"2\"")
        << QByteArray(R"(<File fileId="2" filename="b.png"/><File fileId="2" filename="c.png"/>)")
        << "c.png"
        << "b.png";
    QTest::newRow("a file without filename does not count")
        << QByteArray("densityMapId=\"2\"")
        << QByteArray(R"(<File fileId="2" filename="b.png"/><File fileId="2"/>)") << "b.png"
        << "b.png";
    // The dollar sign marks a hexadecimal number: $10 is 16 and so finds fileId 16.
    QTest::newRow("the id read as the game reads numbers")
        << QByteArray("densityMapId=\"$10\"")
        << QByteArray(R"(<File fileId="16" filename="hex.png"/>)") << "hex.png"
        << "hex.png";
    // An absent id must not be taken for 0, or zero.png would be found.
    QTest::newRow("no densityMapId")
        << QByteArray() << QByteArray(R"(<File fileId="0" filename="zero.png"/>)") << ""
        << "";
    QTest::newRow("no file of the id") << QByteArray("densityMapId=\"5\"")
                                       << QByteArray(R"(<File fileId="2" filename="b.png"/>)") << ""
                                       << "";
}

void TestFoliageLayers::densityMapFile()
{
    QFETCH(QByteArray, layerAttributes);
    QFETCH(QByteArray, files);
    QFETCH(QString, last);
    QFETCH(QString, first);
    const MapDocument doc
        = document(mapWithLayers(layer("a", false, layerAttributes.constData()), files));
    const FoliageLayers view(doc.root());
    QCOMPARE(view.densityMapFileName(view.first()), last);
    QCOMPARE(view.densityMapFileName(view.first(), FoliageLayers::SameId::FirstCounts), first);
    // Node and name have to agree: a null node exactly where the name is empty.
    QCOMPARE(bool(view.densityMapFile(view.first())), !last.isEmpty());
}

QTEST_GUILESS_MAIN(TestFoliageLayers)
#include "tst_foliagelayers.moc"
