// The map's health check: one small map that is sound, and one fault put into it per row.

#include "map/MapDocument.h"
#include "merge/MapHealth.h"
#include "tests/support/GameFolder.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every file it names is in the game below, one by another letter case, one above the map folder,
// and the density map as ".grle" beside the ".png" the map names.
const QByteArray soundMap = R"(<?xml version="1.0" encoding="utf-8"?>
<i3D name="t">
  <Files>
    <File fileId="1" filename="map01/density.png"/>
    <File fileId="2" filename="textures/wheat.dds"/>
    <File fileId="3" filename="../shared/shader.xml"/>
  </Files>
  <Materials>
    <Material name="wheat_mat" materialId="1" customShaderId="3">
      <Texture fileId="2"/>
    </Material>
    <Material name="barley_mat" materialId="2"/>
  </Materials>
  <Scene>
    <TerrainTransformGroup heightMapId="2">
      <Layers>
        <FoliageMultiLayer densityMapId="1" numChannels="10" numTypeIndexChannels="2">
          <FoliageSubLayer name="wheat" densityMapTypeIndex="1" densityMapChannelOffset="2" numDensityMapChannels="4" materialId="1"/>
          <FoliageSubLayer name="wheat_windrow" densityMapTypeIndex="1" densityMapChannelOffset="6" numDensityMapChannels="4" materialId="1"/>
          <FoliageSubLayer name="barley" densityMapTypeIndex="3" densityMapChannelOffset="2" numDensityMapChannels="4" materialId="2"/>
        </FoliageMultiLayer>
      </Layers>
    </TerrainTransformGroup>
    <Shape name="field" materialIds="1, 2"/>
  </Scene>
  <UserAttributes>
    <UserAttribute nodeId="1">
      <Attribute name="stationName" type="string" value="StationMill"/>
      <Attribute name="fruitTypes" type="string" value="wheat barley"/>
      <Attribute name="priceMultipliers" type="string" value="1.2 0.9"/>
    </UserAttribute>
  </UserAttributes>
</i3D>
)";

// A game folder for the map above, with files outside it that a check must not find.
struct Game : GameFolder {
    // The folders maps, game and path() come from GameFolder. The sound map's
    // "../shared/shader.xml" resolves to data/shared below the game folder, so one ".." from maps
    // still stays inside the game.
    Game()
    {
        // Only the ".grle" is written. The ".png" the map names is never there, so a sound result
        // depends on the check trying the other suffix.
        TestSupport::writeFile(maps + QStringLiteral("/map01/density.grle"), "GRLE");
        TestSupport::writeFile(maps + QStringLiteral("/Textures/WHEAT.dds"), "DDS ");
        TestSupport::writeFile(game + QStringLiteral("/data/shared/shader.xml"), "<x/>");
        // This file does exist, three levels above the map's folder. A check that only asked
        // whether a file is there would pass it.
        TestSupport::writeFile(path(QStringLiteral("outside.xml")), "<x/>");
        TestSupport::writeFile(path(QStringLiteral("elsewhere/secret.xml")), "<x/>");
        // On Windows QFile::link makes a shortcut file rather than a symbolic link, so the rows
        // that go through these links are left out there.
        QFile::link(path(QStringLiteral("elsewhere")), maps + QStringLiteral("/linked"));
        // Files of the map's folder that are themselves links out of the game.
        QFile::link(
            path(QStringLiteral("elsewhere/secret.xml")), maps + QStringLiteral("/secret.xml"));
        // The target is never written, so this link dangles. An existence test follows the link
        // and says no, yet the row for it expects "outside", not "missing".
        QFile::link(path(QStringLiteral("nowhere.xml")), maps + QStringLiteral("/gone.xml"));
    }
    // Parses the map from memory with its lines kept, then checks it with maps as the folder its
    // file names start from and game as the boundary they may not cross. The name "map01.i3d" is
    // not written to disk here.
    QList<MapFinding> check(const QByteArray &map) const
    {
        return checkMapHealth(
            MapDocument::fromBytesWithLines(map, QStringLiteral("map01.i3d")), maps, game);
    }
};

// "kind@line" for each finding, to compare at a glance.
QStringList described(const QList<MapFinding> &findings)
{
    // Keeps the order of the findings and any repeats, so comparing this list also checks order
    // and count.
    QStringList list;
    for (const MapFinding &finding : findings)
        list.append(findingKindName(finding.kind) + u'@' + QString::number(finding.line));
    return list;
}

QByteArray replaced(QByteArray map, const QByteArray &from, const QByteArray &to)
{
    // Stops the whole program when the text is not found. Otherwise an edit of the sound map would
    // leave a row testing an unaltered map.
    if (!map.contains(from))
        qFatal("the sound map lacks %s", from.constData());
    return map.replace(from, to);
}

} // namespace

// Qt Test runs each "_data" slot before its test and then calls the test once per row. Each test
// function makes its own Game, so no state passes from row to row.
class TestMapHealth : public QObject {
    Q_OBJECT
private slots:
    void soundMapHasNoFinding();
    void findings_data();
    void findings();
    void findingTexts();
    void namesFromTheMapAsWritten_data();
    void namesFromTheMapAsWritten();
    void sharedTypeIndexNamesTheFirstOnItsChannels_data();
    void sharedTypeIndexNamesTheFirstOnItsChannels();
    void linesThroughEncodingsAndLineEnds_data();
    void linesThroughEncodingsAndLineEnds();
    void withoutLinesTheLineIsZero();
};

// The rows that alter the sound map expect exactly the faults they put in, which holds only while
// the unaltered map gives none.
void TestMapHealth::soundMapHasNoFinding()
{
    Game g;
    QCOMPARE(described(g.check(soundMap)), QStringList());
}

void TestMapHealth::findings_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("missing file") << QByteArray("textures/wheat.dds")
                                  << QByteArray("textures/oat.dds")
                                  << QStringList { "missing-file@5" };
    // Joined to the map's folder, an empty name gives the folder itself, which exists. It must
    // still count as missing.
    QTest::newRow("file with no name")
        << QByteArray("filename=\"textures/wheat.dds\"") << QByteArray("filename=\"\"")
        << QStringList { "missing-file@5" };
    // A file that is there, but outside the game: reported, never looked for.
    QTest::newRow(".. past the game folder")
        << QByteArray("../shared/shader.xml") << QByteArray("../../../outside.xml")
        << QStringList { "file-outside-game@6" };
    // Outside Windows a backslash is an ordinary character in a file name. Unless it is read as a
    // separator, this whole text would be one odd name in the map's folder and come out as a
    // missing file.
    QTest::newRow("backslashes past the game folder")
        << QByteArray("../shared/shader.xml") << QByteArray("..\\..\\..\\outside.xml")
        << QStringList { "file-outside-game@6" };
    QTest::newRow("absolute path")
        << QByteArray("../shared/shader.xml") << QByteArray("/etc/passwd")
        << QStringList { "file-outside-game@6" };
    // Only Windows takes "C:" as the start of an absolute path; elsewhere Qt sees a relative name.
    // The same result is expected on every platform.
    QTest::newRow("drive path") << QByteArray("../shared/shader.xml")
                                << QByteArray("C:\\Windows\\win.ini")
                                << QStringList { "file-outside-game@6" };
#ifndef Q_OS_WIN
    // As text the path stays below the map's folder. Only following the link in its middle shows
    // that it leaves the game.
    QTest::newRow("link out of the game")
        << QByteArray("../shared/shader.xml") << QByteArray("linked/secret.xml")
        << QStringList { "file-outside-game@6" };
    // Here the last part of the path is the link, not a folder on the way to it.
    QTest::newRow("file a link out of the game")
        << QByteArray("../shared/shader.xml") << QByteArray("secret.xml")
        << QStringList { "file-outside-game@6" };
    // The name first has to be matched to "secret.xml" regardless of letter case, and the file so
    // found must then still be followed as a link.
    QTest::newRow("file a link out of the game in other letter case")
        << QByteArray("../shared/shader.xml") << QByteArray("SECRET.XML")
        << QStringList { "file-outside-game@6" };
    QTest::newRow("file a link out of the game to nothing") << QByteArray(
        "../shared/shader.xml") << QByteArray("gone.xml") << QStringList { "file-outside-game@6" };
#endif
    QTest::newRow("density map outside the game")
        << QByteArray("map01/density.png") << QByteArray("../../../outside.xml")
        << QStringList { "file-outside-game@4" };
    QTest::newRow("missing density map")
        << QByteArray("map01/density.png") << QByteArray("map01/other.png")
        << QStringList { "missing-density-map@17" };
    QTest::newRow("undefined file id")
        << QByteArray("<Texture fileId=\"2\"/>") << QByteArray("<Texture fileId=\"9\"/>")
        << QStringList { "undefined-file-id@10" };
    // The ids are split at the semicolon and looked up one by one: 2 is defined, 7 is not, so
    // there is one finding.
    QTest::newRow("undefined file id in a list")
        << QByteArray("materialId=\"2\"/>\n        </Foliage")
        << QByteArray("materialId=\"2\" distanceMapIds=\"2;7\"/>\n        </Foliage")
        << QStringList { "undefined-file-id@20" };
    QTest::newRow("undefined density map id")
        << QByteArray("densityMapId=\"1\"")
        << QByteArray("densityMapId=\"4\"")
        // File 1 is then an ordinary file, and only its ".grle" is there.
        << QStringList { "missing-file@4", "undefined-file-id@17" };
    QTest::newRow("file id defined twice")
        << QByteArray("    <File fileId=\"3\"")
        << QByteArray("    <File fileId=\"2\" filename=\"textures/wheat.dds\"/>\n    <File "
                      "fileId=\"3\"")
        << QStringList { "file-id-defined-twice@6" };
    // The space after the comma must not become part of the id. Material 1 is defined, so only 5
    // is reported.
    QTest::newRow("undefined material id")
        << QByteArray("materialIds=\"1, 2\"") << QByteArray("materialIds=\"1, 5\"")
        << QStringList { "undefined-material-id@24" };
    QTest::newRow("material id defined twice")
        << QByteArray("  </Materials>")
        << QByteArray("    <Material name=\"again\" materialId=\"1\"/>\n  </Materials>")
        << QStringList { "material-id-defined-twice@13" };
    // Offset 4 with 4 channels covers 4 to 7, while wheat, also of type index 1, covers 2 to 5, so
    // they share 4 and 5. In the sound map the second starts at 6, just past the first. Barley
    // lies on 2 to 5 too, but has type index 3.
    QTest::newRow("type index on the same channels")
        << QByteArray("densityMapChannelOffset=\"6\"")
        << QByteArray("densityMapChannelOffset=\"4\"") << QStringList { "type-index-shared@19" };
    // Two channels hold four values, 0 to 3, so 4 is the first that does not fit.
    QTest::newRow("type index beyond two channels")
        << QByteArray("densityMapTypeIndex=\"3\"") << QByteArray("densityMapTypeIndex=\"4\"")
        << QStringList { "type-index-beyond-channels@20" };
    QTest::newRow("negative type index")
        << QByteArray("densityMapTypeIndex=\"3\"") << QByteArray("densityMapTypeIndex=\"-1\"")
        << QStringList { "type-index-beyond-channels@20" };
    // Channels beyond what a shift can take hold every type index, without overflow.
    QTest::newRow("many type index channels")
        << QByteArray("numTypeIndexChannels=\"2\">\n          <FoliageSubLayer name=\"wheat\" "
                      "densityMapTypeIndex=\"1\"")
        << QByteArray("numTypeIndexChannels=\"40\">\n          <FoliageSubLayer name=\"wheat\" "
                      "densityMapTypeIndex=\"2147483647\"")
        << QStringList {};
    // A count the game reads as 0 (beyond 32 bits) holds only type index 0.
    QTest::newRow("type index channels beyond 32 bits")
        << QByteArray("numTypeIndexChannels=\"2\">")
        << QByteArray("numTypeIndexChannels=\"4294967298\">")
        << QStringList { "type-index-beyond-channels@18", "type-index-beyond-channels@19",
               "type-index-beyond-channels@20" };
    QTest::newRow("crop in two layers")
        << QByteArray("        </FoliageMultiLayer>\n")
        << QByteArray("        </FoliageMultiLayer>\n        <FoliageMultiLayer densityMapId=\"1\" "
                      "numTypeIndexChannels=\"0\"><FoliageSubLayer name=\"barley\"/>"
                      "</FoliageMultiLayer>\n")
        << QStringList { "crop-in-two-layers@22" };
    QTest::newRow("lists out of step")
        << QByteArray("value=\"1.2 0.9\"") << QByteArray("value=\"1.2\"")
        << QStringList { "station-lists-out-of-step@30" };
    // The comma does not split the list: "0,9" stays one item, the count is still two, and only
    // the number is at fault.
    QTest::newRow("multiplier with a comma")
        << QByteArray("value=\"1.2 0.9\"") << QByteArray("value=\"1.2 0,9\"")
        << QStringList { "multiplier-not-number@30" };
    // There are still two crops for two multipliers, so the lists stay in step and only the
    // unknown crop is reported.
    QTest::newRow("crop no layer has")
        << QByteArray("value=\"wheat barley\"") << QByteArray("value=\"wheat oat\"")
        << QStringList { "station-crop-without-layer@29" };
    // Crop names are compared exactly, unlike file names, where another letter case still finds
    // the file.
    QTest::newRow("crop in another letter case")
        << QByteArray("value=\"wheat barley\"") << QByteArray("value=\"Wheat barley\"")
        << QStringList { "station-crop-without-layer@29" };
}

// The list is compared whole, so a further finding that follows from the same fault fails the row
// just as a missing one does.
void TestMapHealth::findings()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QStringList, expected);
    Game g;
    const QList<MapFinding> found = g.check(replaced(soundMap, from, to));
    QCOMPARE(described(found), expected);
    // The window names every finding in Czech.
    for (const MapFinding &finding : found)
        QVERIFY2(
            !finding.czech.isEmpty() && finding.czech != finding.text, qPrintable(finding.text));
}

void TestMapHealth::findingTexts()
{
    // Several faults at once: in the order of their lines, each naming what it is about.
    Game g;
    QByteArray map = replaced(soundMap, "textures/wheat.dds", "textures/oat.dds");
    map = replaced(map, "value=\"1.2 0.9\"", "value=\"1.2\"");
    // An id that is not a number is handled like one that is not defined, and the message quotes
    // it as the map has it.
    map = replaced(map, "<Texture fileId=\"2\"/>", "<Texture fileId=\"x\"/>");
    const QList<MapFinding> findings = g.check(map);
    QStringList texts, czech;
    for (const MapFinding &finding : findings) {
        texts.append(QString::number(finding.line) + QStringLiteral(": ") + finding.text);
        czech.append(QString::number(finding.line) + QStringLiteral(": ") + finding.czech);
    }
    QCOMPARE(texts,
        QStringList({
            QStringLiteral("5: file \"textures/oat.dds\" is not in the game"),
            QStringLiteral("10: fileId \"x\" of Texture names no File"),
            QStringLiteral("30: station StationMill lists 2 crops but 1 multipliers"),
        }));
    QCOMPARE(czech,
        QStringList({
            QStringLiteral("5: soubor \"textures/oat.dds\" ve hře chybí"),
            QStringLiteral("10: fileId \"x\" u Texture neodkazuje na žádný File"),
            QStringLiteral("30: výkupní místo StationMill má plodin 2, ale násobků 1"),
        }));
}

// A name from the map that holds "%2" or "%4" is quoted as written, in both languages.
void TestMapHealth::namesFromTheMapAsWritten_data()
{
    // QString::arg looks for markers in the whole text so far, including values already put in.
    // Filled one at a time, a station named "Mill%2%3" would have its own "%2" replaced by the
    // next value.
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("czech");
    // The message names the ".png" as the map writes it, not the ".grle" that is also looked for.
    QTest::newRow("density map")
        << QByteArray("map01/density.png") << QByteArray("map01/d%2.png")
        << "17: density map \"map01/d%2.png\" (fileId 1) is not in the game"
        << "17: mapa výskytu plodin \"map01/d%2.png\" (fileId 1) ve hře chybí";
    // The text spans three lines so that one replacement changes both the station's name and its
    // multiplier; the name alone would cause no finding to quote it.
    QTest::newRow("station") << QByteArray(
        "\"StationMill\"/>\n      <Attribute name=\"fruitTypes\" "
        "type=\"string\" value=\"wheat barley\"/>\n      "
        "<Attribute name=\"priceMultipliers\" "
        "type=\"string\" value=\"1.2 0.9\"")
                             << QByteArray("\"Mill%2%3\"/>\n      <Attribute name=\"fruitTypes\" "
                                           "type=\"string\" value=\"wheat barley\"/>\n      "
                                           "<Attribute name=\"priceMultipliers\" "
                                           "type=\"string\" value=\"1.2 0,9\"")
                             << "30: station Mill%2%3: multiplier \"0,9\" is not a number"
                             << "30: výkupní místo Mill%2%3: násobek \"0,9\" není číslo";
    // Renaming this sublayer is harmless, since no station lists "wheat_windrow" as a crop. The
    // finding comes from type index 4.
    QTest::newRow("sublayer")
        << QByteArray("name=\"wheat_windrow\" densityMapTypeIndex=\"1\"")
        << QByteArray("name=\"wind%4row\" densityMapTypeIndex=\"4\"")
        << "19: type index 4 of \"wind%4row\" does not fit: numTypeIndexChannels 2 holds 0 to 3"
        << "19: číslo typu 4 u \"wind%4row\" se nevejde: numTypeIndexChannels 2 pojme 0 až 3";
}

void TestMapHealth::namesFromTheMapAsWritten()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, text);
    QFETCH(QString, czech);
    Game g;
    QStringList texts, czechTexts;
    for (const MapFinding &finding : g.check(replaced(soundMap, from, to))) {
        texts.append(QString::number(finding.line) + QStringLiteral(": ") + finding.text);
        czechTexts.append(QString::number(finding.line) + QStringLiteral(": ") + finding.czech);
    }
    QCOMPARE(texts, QStringList { text });
    QCOMPARE(czechTexts, QStringList { czech });
}

void TestMapHealth::sharedTypeIndexNamesTheFirstOnItsChannels_data()
{
    // Sublayers of one foliage layer, one a line from line 3: "name index offset count".
    QTest::addColumn<QStringList>("sublayers");
    // "name: the one it shares channels with", in document order.
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("channels of their own")
        << QStringList { "a 1 0 1", "b 1 1 1", "c 1 2 2" } << QStringList {};
    // A sublayer covers its offset up to, but not including, offset plus count: a has 0 and 1, b
    // has 2 and 3, c has 4.
    QTest::newRow("touching channels")
        << QStringList { "a 1 0 2", "b 1 2 2", "c 1 4 1" } << QStringList {};
    // c covers 1 to 4 and meets b on channel 1 and a on channel 4. The order in the layer decides,
    // not the lowest channel, so a is named.
    QTest::newRow("of two it overlaps, the first in the layer")
        << QStringList { "a 1 4 2", "b 1 0 2", "c 1 1 4" } << QStringList { "c: a" };
    // c lies on channel 6, which b (5 and 6) holds; a has the same type index but only channel 0.
    QTest::newRow("the first on its channels, not the first of its index")
        << QStringList { "a 1 0 1", "b 1 5 2", "c 1 6 1" } << QStringList { "c: b" };
    // a covers 0 to 9 and d covers 9 to 11. Comparing each sublayer only with the one before it
    // would miss a for both c and d.
    QTest::newRow("inside a wide one") << QStringList { "a 1 0 10", "b 1 2 1", "c 1 3 1",
        "d 1 9 3" } << QStringList { "b: a", "c: a", "d: a" };
    // b shares channel 1 with a and is reported, but it still holds its channels: c on channel 2
    // meets b, not a.
    QTest::newRow("after one that shares, the first again")
        << QStringList { "a 1 0 2", "b 1 1 2", "c 1 2 1" } << QStringList { "b: a", "c: b" };
    // a, b and c overlap without a finding because their type indexes differ. Only d repeats one,
    // index 2, and its channel 3 is among b's 0 to 3.
    QTest::newRow("other type indexes on the same channels")
        << QStringList { "a 1 0 4", "b 2 0 4", "c 3 1 1", "d 2 3 1" } << QStringList { "d: b" };
    // a is read as channel 0 with a count of 1, the very channel b has.
    QTest::newRow("a negative offset is 0, no channels are 1")
        << QStringList { "a 1 -3 0", "b 1 0 1" } << QStringList { "b: a" };
    // The end of a, 2147483647 + 2147483647, does not fit a signed 32-bit number, so the sum has
    // to be wider. b ends just before a starts; c touches both and names a, the first.
    QTest::newRow("channels at the end of 32 bits") << QStringList { "a 1 2147483647 2147483647",
        "b 1 2147483646 1", "c 1 2147483646 2" } << QStringList { "c: a" };
}

// Of the earlier sublayers of its type index, a sublayer is reported with the first that shares
// one of its channels.
void TestMapHealth::sharedTypeIndexNamesTheFirstOnItsChannels()
{
    QFETCH(QStringList, sublayers);
    QFETCH(QStringList, expected);
    QByteArray map = "<i3D><Scene><TerrainTransformGroup><Layers>\n<FoliageMultiLayer>\n";
    QHash<QString, int> lineOf;
    for (const QString &sublayer : sublayers) {
        const QStringList parts = sublayer.split(u' ');
        lineOf.insert(parts[0], int(lineOf.size()) + 3);
        map += QStringLiteral("<FoliageSubLayer name=\"%1\" densityMapTypeIndex=\"%2\" "
                              "densityMapChannelOffset=\"%3\" numDensityMapChannels=\"%4\"/>\n")
                   .arg(parts[0], parts[1], parts[2], parts[3])
                   .toUtf8();
    }
    map += "</FoliageMultiLayer>\n</Layers></TerrainTransformGroup></Scene></i3D>\n";
    QStringList texts;
    for (const QString &pair : expected) {
        const QString name = pair.section(QStringLiteral(": "), 0, 0);
        const QString other = pair.section(QStringLiteral(": "), 1);
        // The pattern is anchored and ends in a space, so it finds the sublayer by its whole name;
        // the second word of that entry is the type index.
        const QString index
            = sublayers.filter(QRegularExpression(u'^' + name + u' ')).first().section(u' ', 1, 1);
        texts.append(
            QStringLiteral("%1: \"%2\" has type index %3 on the channels of \"%4\" on line %5")
                .arg(lineOf.value(name))
                .arg(name, index, other)
                .arg(lineOf.value(other)));
    }
    Game g;
    QStringList found;
    // The built layer names no density map and no number of type index channels, so findings of
    // other kinds are passed over.
    for (const MapFinding &finding : g.check(map)) {
        if (finding.kind == MapFinding::Kind::TypeIndexShared)
            found.append(QString::number(finding.line) + QStringLiteral(": ") + finding.text);
    }
    QCOMPARE(found, texts);
}

void TestMapHealth::linesThroughEncodingsAndLineEnds_data()
{
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<qint64>("line");
    const QByteArray fault = replaced(soundMap, "textures/wheat.dds", "textures/oat.dds");
    QByteArray crlf = fault;
    crlf.replace("\n", "\r\n");
    QByteArray cr = fault;
    cr.replace("\n", "\r");
    QTest::newRow("LF") << fault << qint64(5);
    QTest::newRow("CR LF") << crlf << qint64(5);
    QTest::newRow("lone CR") << cr << qint64(5);
    // A blank line after the declaration, as real maps have: the reader leaves it out of the text
    // it holds, and its line still counts.
    QTest::newRow("blank line") << replaced(fault, "?>\n", "?>\n\n") << qint64(6);
    QByteArray latin = replaced(fault, "utf-8", "iso-8859-1");
    latin = replaced(latin, "name=\"t\"", "name=\"\xe9t\xe9\"");
    QTest::newRow("ISO-8859-1") << latin << qint64(5);
    QStringEncoder toUtf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    // In UTF-16 a zero byte stands between CR and LF, so the pair can't be recognised byte by
    // byte. The result type is spelled out because the encoder returns a proxy that does its work
    // on conversion and refers to the temporary string.
    const QByteArray utf16 = toUtf16(QString::fromUtf8(replaced(crlf, "utf-8", "utf-16")));
    QTest::newRow("UTF-16 with CR LF") << utf16 << qint64(5);
}

void TestMapHealth::linesThroughEncodingsAndLineEnds()
{
    QFETCH(QByteArray, map);
    QFETCH(qint64, line);
    Game g;
    QCOMPARE(described(g.check(map)), QStringList { "missing-file@" + QString::number(line) });
}

// The fault is found as before when the map is read without lines; only its place is unknown, and
// 0 stands for that, as real lines start at 1.
void TestMapHealth::withoutLinesTheLineIsZero()
{
    Game g;
    const QByteArray map = replaced(soundMap, "textures/wheat.dds", "textures/oat.dds");
    const QList<MapFinding> findings
        = checkMapHealth(MapDocument::fromBytes(map, QStringLiteral("map01.i3d")), g.maps, g.game);
    QCOMPARE(described(findings), QStringList { "missing-file@0" });
}

// Runs on QCoreApplication, so no display is needed. The moc output is included after it because
// the Q_OBJECT class is declared in a .cpp, not in a header.
QTEST_GUILESS_MAIN(TestMapHealth)
#include "tst_maphealth.moc"
