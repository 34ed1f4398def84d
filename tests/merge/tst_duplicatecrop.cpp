/*
 * Checks that findCropInMap reports which of a crop description's sublayers already stand in a
 * map's foliage layers, and that the two message functions word such a finding. Maps and
 * descriptions are parsed from XML in memory, so no file is touched. The data rows compare the
 * whole text of the finding, where an empty text stands for no hit. The last test passes one
 * finding through both messages, which name the same place.
 */
#include "map/MapDocument.h"
#include "merge/DuplicateCrop.h"

#include <QtTest>

namespace {
MapDocument document(const QByteArray &text)
{
    return MapDocument::fromBytes(text, QStringLiteral("test.i3d"));
}

QByteArray mapWithLayers(const QByteArray &layers)
{
    return "<i3D><Files/><Materials/><Scene><TerrainTransformGroup><Layers>" + layers
        + "</Layers></TerrainTransformGroup></Scene></i3D>";
}

const QByteArray oat = R"(<Plodex name="oat" price="1.1"><Files/><Materials/><FoliageMultiLayer>
    <FoliageSubLayer name="oat" densityMapTypeIndex="?1"/>
    <FoliageSubLayer name="oat_cut" densityMapTypeIndex="#1"/>
</FoliageMultiLayer></Plodex>)";
} // namespace

class TestDuplicateCrop : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs this with the slot of the same name without _data and runs that slot once per
    // row; renaming only one of the two breaks the pairing.
    void findsTheCropsSublayers_data();
    void findsTheCropsSublayers();
    void texts();
};

void TestDuplicateCrop::findsTheCropsSublayers_data()
{
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<QString>("where"); // empty: not found
    QTest::newRow("not in the map") << mapWithLayers(
        R"(<FoliageMultiLayer><FoliageSubLayer name="wheat"/></FoliageMultiLayer>)")
                                    << oat << "";
    QTest::newRow("both sublayers in the first layer") << mapWithLayers(
        R"(<FoliageMultiLayer><FoliageSubLayer name="oat"/><FoliageSubLayer name="oat_cut"/></FoliageMultiLayer>)")
                                                       << oat
                                                       << "oat (vrstva 1), oat_cut (vrstva 1)";
    // Only foliage layers are numbered: wheat's layer is 1, the XML comment is skipped, and
    // oat_cut's layer is 2, not 3.
    QTest::newRow("one of them in the second layer") << mapWithLayers(
        R"(<FoliageMultiLayer><FoliageSubLayer name="wheat"/></FoliageMultiLayer><!-- x -->)"
        R"(<FoliageMultiLayer><FoliageSubLayer name="oat_cut"/></FoliageMultiLayer>)")
                                                     << oat << "oat_cut (vrstva 2)";
    // The description lists oat first, yet oat_cut leads because the map is walked in its own
    // order, and the doubled oat yields two entries.
    QTest::newRow("in the map's order, as often as the map has them") << mapWithLayers(
        R"(<FoliageMultiLayer><FoliageSubLayer name="oat_cut"/><FoliageSubLayer name="oat"/>)"
        R"(<FoliageSubLayer name="oat"/></FoliageMultiLayer>)") << oat
                                                                      << "oat_cut (vrstva 1), oat "
                                                                         "(vrstva 1), oat (vrstva "
                                                                         "1)";
    QTest::newRow("names differ in letter case")
        << mapWithLayers(R"(<FoliageMultiLayer><FoliageSubLayer name="Oat"/></FoliageMultiLayer>)")
        << oat << "";
    QTest::newRow("a name only elsewhere in the map")
        << mapWithLayers(R"(<FoliageMultiLayer/><Layer name="oat"/>)") << oat << "";
    QTest::newRow("a map without foliage layers") << QByteArray("<i3D><Files/></i3D>") << oat << "";
    // The crop's own name is oat too, but only the names of its sublayers are looked up, so the
    // map's oat is no hit.
    QTest::newRow("a description without sublayers")
        << mapWithLayers(R"(<FoliageMultiLayer><FoliageSubLayer name="oat"/></FoliageMultiLayer>)")
        << QByteArray(
               R"(<Plodex name="oat" price="1"><Files/><Materials/><FoliageMultiLayer/></Plodex>)")
        << "";
}

void TestDuplicateCrop::findsTheCropsSublayers()
{
    QFETCH(QByteArray, map);
    QFETCH(QByteArray, description);
    QFETCH(QString, where);
    const CropInMap found = findCropInMap(document(map), document(description));
    QCOMPARE(found.isEmpty(), where.isEmpty());
    QCOMPARE(found.where(), where);
    // The crop's name is filled in even for rows without a hit.
    QCOMPARE(found.crop, QStringLiteral("oat"));
}

void TestDuplicateCrop::texts()
{
    const CropInMap found = findCropInMap(
        document(mapWithLayers(
            R"(<FoliageMultiLayer><FoliageSubLayer name="oat"/></FoliageMultiLayer>)")),
        document(oat));
    QCOMPARE(cropInMapReason(found), QStringLiteral("plodina oat už v mapě je: oat (vrstva 1)"));
    QCOMPARE(cropInMapQuestion(found),
        QStringLiteral("Plodina oat už v mapě je: oat (vrstva 1).\nPřidat ji do mapy znovu?"));
}

QTEST_GUILESS_MAIN(TestDuplicateCrop)
#include "tst_duplicatecrop.moc"
