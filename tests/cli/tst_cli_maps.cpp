// The verbs that look at a game's map without importing: show, backups and restore.

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "tests/support/GameFolder.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
using Run = TestSupport::ProgramRun;

// Starts the built program as a process of its own, with an environment set up around home, which
// the tests point at their temporary folder.
Run cli(const QStringList &args, const QString &home)
{
    return TestSupport::runProgram(
        QStringLiteral(PLODEX_CLI), args, TestSupport::isolatedEnvironment(home));
}

// Two foliage layers (the first full), three stations, one of them with lists out of step.
const QByteArray sampleMap = R"(<?xml version="1.0" encoding="iso-8859-1"?>
<i3D name="sample">
  <Files>
    <File fileId="3" filename="map01/wheat_density.png"/>
    <File fileId="40" filename="map01/wheat_density_40.png"/>
    <File fileId="12" filename="textures/x.dds"/>
  </Files>
  <Materials>
    <Material name="a" materialId="7"/>
    <Material name="b" materialId="21"/>
  </Materials>
  <Scene>
    <TerrainTransformGroup>
      <Layers>
        <FoliageMultiLayer densityMapId="3" numChannels="13" numTypeIndexChannels="4">
          <FoliageSubLayer name="wheat" densityMapTypeIndex="1"/>
          <FoliageSubLayer name="barley" densityMapTypeIndex="9"/>
        </FoliageMultiLayer>
        <FoliageMultiLayer densityMapId="40" numChannels="12" numTypeIndexChannels="4">
          <FoliageSubLayer name="oat" densityMapTypeIndex="1"/>
        </FoliageMultiLayer>
      </Layers>
    </TerrainTransformGroup>
  </Scene>
  <UserAttributes>
    <UserAttribute nodeId="1">
      <Attribute name="stationName" type="string" value="StationPort"/>
      <Attribute name="fruitTypes" type="string" value="wheat barley oat"/>
      <Attribute name="priceMultipliers" type="string" value="1.0 0.9 1.15"/>
    </UserAttribute>
    <UserAttribute nodeId="2">
      <Attribute name="stationName" type="string" value="StationMill"/>
      <Attribute name="fruitTypes" type="string" value="wheat barley"/>
      <Attribute name="priceMultipliers" type="string" value="1.2"/>
    </UserAttribute>
  </UserAttributes>
</i3D>
)";

struct Game : GameFolder {
    // Gives each test a game whose map is sampleMap. A test that needs another map writes over
    // g.map afterwards.
    Game() { writeMap(sampleMap); }
};
} // namespace

class TestCliMaps : public QObject {
    Q_OBJECT
private slots:
    // Each test builds a Game of its own, so none depends on what another left behind or on the
    // order of the slots.
    void showText();
    void showJson();
    void showMapWithoutLayersOrStations();
    void showDensityMapFiles();
    void showRefuses_data();
    void showRefuses();
    void backupsNewestFirst();
    void restoreNewest();
    void restoreRefuses_data();
    void restoreRefuses();
    void newestIsTheLatestStamp();
    void bareNameIsTheBackupBesideTheMap();
    void backupNamesShownEscaped();
};

void TestCliMaps::showText()
{
    Game g;
    const Run run = cli({ QStringLiteral("show"), QStringLiteral("--game"), g.game }, g.dir.path());
    QCOMPARE(run.exitCode, 0);
    // The output is compared whole, layout included. The room left is 9 minus the highest type
    // index: layer 1 has reached 9 and has room for 0, layer 2 stands at 1 and has room for 8.
    // StationMill has one multiplier for two crops, so barley gets a question mark. The highest
    // file id is 40, though the map lists 12 after it.
    const QString expected = QDir::toNativeSeparators(g.map) + QStringLiteral(R"(
Foliage layers: 2
  layer 1: density map 3 (map01/wheat_density.png), numChannels 13, highest type index 9, room for 0 more
    wheat barley
  layer 2: density map 40 (map01/wheat_density_40.png), numChannels 12, highest type index 1, room for 8 more
    oat
Sale stations: 2
  StationPort (Přístav)
    wheat 1.0
    barley 0.9
    oat 1.15
  StationMill (Mlýn): 2 crops but 1 multipliers, the lists are out of step
    wheat 1.2
    barley ?
Highest file id: 40
Highest material id: 21
)");
    QCOMPARE(run.out, expected);
}

void TestCliMaps::showJson()
{
    Game g;
    // Names the map itself in place of the game folder; showText takes the other way.
    const Run run = cli({ QStringLiteral("show"), g.map, QStringLiteral("--json") }, g.dir.path());
    QCOMPARE(run.exitCode, 0);
    // Output that is no JSON gives an empty object, whose numbers read as 0, so the comparison
    // with 40 below catches that too.
    const QJsonObject all = QJsonDocument::fromJson(run.out.toUtf8()).object();
    QCOMPARE(all.value("highestFileId").toInt(), 40);
    QCOMPARE(all.value("highestMaterialId").toInt(), 21);
    const QJsonArray layers = all.value("layers").toArray();
    QCOMPARE(layers.size(), 2);
    // The oat layer again: highest index 1, so 8 are left.
    QCOMPARE(layers[1].toObject().value("roomLeft").toInt(), 8);
    // Counts are numbers, numChannels too.
    QCOMPARE(layers[0].toObject().value("numChannels"), QJsonValue(13));
    // Compared as a JSON value and not through toInt, so that a string "12" would not pass for the
    // number.
    QCOMPARE(layers[1].toObject().value("numChannels"), QJsonValue(12));
    QCOMPARE(layers[1].toObject().value("sublayers").toArray(), QJsonArray({ "oat" }));
    const QJsonArray stations = all.value("stations").toArray();
    QCOMPARE(stations[0].toObject().value("listsPaired").toBool(), true);
    QCOMPARE(stations[1].toObject().value("listsPaired").toBool(), false);
    // Multipliers stay strings, written as the map has them. The list keeps its true length of one
    // beside two crops, without the question mark of the text form, and listsPaired tells that the
    // two do not match.
    QCOMPARE(stations[1].toObject().value("multipliers").toArray(), QJsonArray({ "1.2" }));
}

void TestCliMaps::showMapWithoutLayersOrStations()
{
    Game g;
    // The map has neither a scene nor user attributes. That is a valid map with nothing in it and
    // not an error, so the counts and the highest ids are 0 and the exit code is 0.
    TestSupport::writeFile(g.map, "<i3D><Files/><Materials/></i3D>");
    const Run run = cli({ QStringLiteral("show"), g.map }, g.dir.path());
    QCOMPARE(run.exitCode, 0);
    // The end alone is compared, as the output begins with the path of the map, which changes from
    // run to run.
    QVERIFY2(
        run.out.endsWith(QStringLiteral(
            "Foliage layers: 0\nSale stations: 0\nHighest file id: 0\nHighest material id: 0\n")),
        qPrintable(run.out));
}

// A layer's density map is the first file of its id; an id no file has names none.
void TestCliMaps::showDensityMapFiles()
{
    Game g;
    // The file with id 9 comes first in the map, so a lookup by position and not by id would name
    // other.png. Id 2 is there twice, and no file has the id 7 of the second layer.
    TestSupport::writeFile(g.map,
        R"(<i3D><Files><File fileId="9" filename="other.png"/><File fileId="2" filename="first.png"/>)"
        R"(<File fileId="2" filename="second.png"/></Files><Materials/><Scene><TerrainTransformGroup>)"
        R"(<Layers><FoliageMultiLayer densityMapId="2" numChannels="4"/><FoliageMultiLayer densityMapId="7"/>)"
        R"(</Layers></TerrainTransformGroup></Scene></i3D>)");
    const Run run = cli({ QStringLiteral("show"), g.map }, g.dir.path());
    QCOMPARE(run.exitCode, 0);
    // The first of the two files with id 2 is named. For id 7 the parenthesis is left out, and a
    // missing numChannels is shown as a dash. A layer without sublayers has a highest index of 0
    // and so room for 9.
    QVERIFY2(run.out.contains(QStringLiteral(
                 "\nFoliage layers: 2\n"
                 "  layer 1: density map 2 (first.png), numChannels 4, highest type index 0, room "
                 "for 9 more\n"
                 "    (no sublayers)\n"
                 "  layer 2: density map 7, numChannels -, highest type index 0, room for 9 more\n"
                 "    (no sublayers)\n")),
        qPrintable(run.out));
}

void TestCliMaps::showRefuses_data()
{
    QTest::addColumn<QStringList>("args"); // "MAP" stands for the map, "GAME" for the game folder
    QTest::addColumn<int>("exitCode");
    // BROKEN is replaced by the test as well, with the path of a file that is no well-formed XML.
    // It ends with 1, as the arguments were in order and the reading failed.
    QTest::newRow("broken map") << QStringList { "BROKEN" } << 1;
    QTest::newRow("missing map") << QStringList { "missing.i3d" } << 1;
    // Each argument would do alone. Together they leave open which map is meant, so this is a
    // usage error, 2, and not a choice made in silence.
    QTest::newRow("both a game and a map") << QStringList { "MAP", "--game", "GAME" } << 2;
    QTest::newRow("unknown option") << QStringList { "MAP", "--xml" } << 2;
    QTest::newRow("--game without a folder") << QStringList { "--game" } << 2;
}

void TestCliMaps::showRefuses()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    Game g;
    const QString broken = g.dir.filePath(QStringLiteral("broken.i3d"));
    // Files is closed by the wrong end tag, so the XML parser has to give up.
    TestSupport::writeFile(broken, "<i3D><Files></i3D>");
    // Changes this row's own copy of the arguments. An argument is replaced when it equals the
    // mark as a whole, so "--game" and "missing.i3d" stay as they are.
    for (QString &arg : args)
        arg = arg == "MAP" ? g.map : arg == "GAME" ? g.game : arg == "BROKEN" ? broken : arg;
    const Run run = cli(QStringList { QStringLiteral("show") } + args, g.dir.path());
    QCOMPARE(run.exitCode, exitCode);
    // The complaint belongs on standard error: whoever reads the output of show gets nothing
    // there, and no half of a listing either.
    QVERIFY(run.out.isEmpty());
    QVERIFY(!run.err.isEmpty());
}

void TestCliMaps::backupsNewestFirst()
{
    Game g;
    // A map without backups is no failure: the code is 0 and the list is empty. The remark goes to
    // standard error, so a script that reads the list does not take it for a backup.
    Run run = cli({ QStringLiteral("backups"), QStringLiteral("--game"), g.game }, g.dir.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.isEmpty());
    QVERIFY(run.err.contains(QStringLiteral("has no backups")));

    TestSupport::writeFile(g.map + QStringLiteral(".14122009_90507"), "older");
    // Gives the two files different times, so the second is the newer by its file time as well as
    // by its stamp. newestIsTheLatestStamp covers the case where the two disagree.
    QTest::qWait(20);
    TestSupport::writeFile(g.map + QStringLiteral(".15122009_80000"), "newer one");
    // This file and the next share the map's name as their beginning, as a backup does, but what
    // follows has not the form of a stamp. They must not be listed.
    TestSupport::writeFile(g.map + QStringLiteral(".plodex-lock"), "not a backup");
    TestSupport::writeFile(g.map + QStringLiteral(".Ab3dEf"), "a temporary file, not a backup");
    run = cli({ QStringLiteral("backups"), QStringLiteral("--game"), g.game }, g.dir.path());
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // The size comes before the path: "newer one" is 9 bytes and "older" is 5, so each line is
    // tied to its file. The start of the line is not compared, as it shows a time.
    QVERIFY2(lines[0].endsWith(
                 QStringLiteral("9 B  ") + QDir::toNativeSeparators(g.map) + ".15122009_80000"),
        qPrintable(lines[0]));
    QVERIFY2(lines[1].endsWith(
                 QStringLiteral("5 B  ") + QDir::toNativeSeparators(g.map) + ".14122009_90507"),
        qPrintable(lines[1]));
}

void TestCliMaps::restoreNewest()
{
    Game g;
    // Both backups have to be readable maps, because restore refuses one that is not, as
    // restoreRefuses shows.
    const QByteArray older = sampleMap;
    QByteArray newer = sampleMap;
    // Changes the name of the map, the one place where the word occurs, so that the content tells
    // which backup was put back.
    newer.replace("sample", "newer");
    TestSupport::writeFile(g.map + QStringLiteral(".14122009_90507"), older);
    QTest::qWait(20);
    TestSupport::writeFile(g.map + QStringLiteral(".15122009_80000"), newer);
    // Wine gives a file's last write as its creation time, and the backup of the map keeps the
    // map's: the map is written later than the newest backup.
    QTest::qWait(20);
    TestSupport::writeFile(g.map, "<i3D name=\"after the import\"/>");

    // No backup is named, so restore has to pick the newest by itself.
    Run run = cli({ QStringLiteral("restore"), QStringLiteral("--game"), g.game,
                      QStringLiteral("--log"), g.log },
        g.dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(TestSupport::readFile(g.map), newer);
    // The map that was replaced is a backup now, the newest.
    run = cli({ QStringLiteral("backups"), QStringLiteral("--game"), g.game }, g.dir.path());
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    // The two backups from before and the map that was replaced. A backup that was put back stays
    // in the list, as restore does not use it up.
    QCOMPARE(lines.size(), 3);
    // Takes the path from the first line: what follows " B  ", the four characters between the
    // size and the name. The stamp of this backup comes from the time of the run, so the test
    // cannot know the name beforehand.
    const QString saved = lines[0].mid(lines[0].indexOf(QStringLiteral(" B  ")) + 4);
    QCOMPARE(TestSupport::readFile(saved), QByteArray("<i3D name=\"after the import\"/>"));
    // The log is written in code page 1250, so it has to be decoded before it is compared with
    // Czech text.
    const QString log = CodePage::fromCp1250(TestSupport::readFile(g.log));
    // The log names the same file as the listing, which ties the saved map to this restore.
    QVERIFY(log.contains(QStringLiteral("Zálohování mapy %1 do souboru %2 ... OK")
                             .arg(QDir::toNativeSeparators(g.map), saved)));
    // arg fills both places of %1 with the map's path, the second time as the beginning of the
    // backup's name.
    QVERIFY(log.contains(QStringLiteral("Obnovení mapy %1 ze zálohy %1.15122009_80000 ... OK")
                             .arg(QDir::toNativeSeparators(g.map))));

    // A backup named by its file name.
    run = cli({ QStringLiteral("restore"), QStringLiteral("map01.i3d.14122009_90507"),
                  QStringLiteral("--game"), g.game, QStringLiteral("--log"), g.log },
        g.dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // The older backup is back although newer ones exist: a name given by the user comes before
    // the choice of the newest.
    QCOMPARE(TestSupport::readFile(g.map), older);
}

void TestCliMaps::restoreRefuses_data()
{
    QTest::addColumn<QString>("backup"); // what the newest backup holds; empty: there is none
    QTest::addColumn<QString>("named"); // the BACKUP argument, if any
    QTest::addColumn<QString>("reason");
    // This reason is in English and the two below are in Czech, so the rows look for the words as
    // the program prints them in this environment.
    QTest::newRow("no backups") << ""
                                << ""
                                << "has no backups";
    QTest::newRow("a broken backup") << "<i3D><Files></i3D>"
                                     << ""
                                     << "není čitelná mapa";
    // There are no backups here either, yet the answer is about the file that was named and not
    // about the empty list.
    QTest::newRow("a backup that is not there") << ""
                                                << "map01.i3d.1_2"
                                                << "neexistuje";
}

void TestCliMaps::restoreRefuses()
{
    QFETCH(QString, backup);
    QFETCH(QString, named);
    QFETCH(QString, reason);
    Game g;
    // Written just for the row that has a text for it; in the other rows the map stands alone in
    // its folder.
    if (!backup.isEmpty())
        TestSupport::writeFile(g.map + QStringLiteral(".14122009_90507"), backup.toUtf8());
    QStringList args { QStringLiteral("restore"), QStringLiteral("--game"), g.game,
        QStringLiteral("--log"), g.log };
    if (!named.isEmpty())
        args.append(named);
    const Run run = cli(args, g.dir.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    // A refused restore must leave the map as it was, byte for byte.
    QCOMPARE(TestSupport::readFile(g.map), sampleMap);
    // Nothing may be left over either, neither a backup of the map nor a temporary file: one file
    // when the map stood alone, two when the broken backup was beside it.
    QCOMPARE(QDir(g.maps).entryList(QDir::Files).size(), backup.isEmpty() ? 1 : 2);
}

// The newest backup is the one with the latest stamp (read with the system's formats, as the
// stamps are written), not the file made last: the folder may have been copied or put back.
void TestCliMaps::newestIsTheLatestStamp()
{
    Game g;
    // Asked for the formats of the machine the test runs on. The started program reads the stamps
    // with those same formats, so fixed ones would fail on a machine set up differently.
    const Clock system;
    // Makes the stamp of a chosen moment in the way the program makes one for the present:
    // backupStamp gets a clock that stands still at that time but has the system's formats.
    const auto stampOf = [&](const QDateTime &time) {
        const FixedClock clock(time, system.shortDateFormat(), system.longTimeFormat());
        return backupStamp(clock);
    };
    // In 5 February the day and the month differ, so a stamp read with the two exchanged would
    // show as 2021-05-02 and be caught below.
    const QString newest = g.map + u'.' + stampOf(QDateTime(QDate(2021, 2, 5), QTime(10, 0, 0)));
    const QString older = g.map + u'.' + stampOf(QDateTime(QDate(2020, 1, 1), QTime(10, 0, 0)));
    QByteArray newer = sampleMap;
    newer.replace("sample", "newest");
    // The file with the later stamp is written first, so its file time is the earlier one. A sort
    // by file time would turn the list round.
    TestSupport::writeFile(newest, newer);
    QTest::qWait(20);
    TestSupport::writeFile(older, sampleMap); // made last
    Run run = cli({ QStringLiteral("backups"), QStringLiteral("--game"), g.game }, g.dir.path());
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // The time shown is the one read from the stamp; the file itself was made during this test.
    QVERIFY2(lines[0].startsWith(QStringLiteral("2021-02-05 10:00:00"))
            && lines[0].endsWith(QDir::toNativeSeparators(newest)),
        qPrintable(run.out));
    // restore has to agree with backups on which one is the newest, so the same two files are
    // tried with it.
    run = cli({ QStringLiteral("restore"), QStringLiteral("--game"), g.game,
                  QStringLiteral("--log"), g.log },
        g.dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(TestSupport::readFile(g.map), newer);
}

// "restore map01.i3d.STAMP" names the backup beside the map, also when the current folder
// holds a file of that name.
void TestCliMaps::bareNameIsTheBackupBesideTheMap()
{
    Game g;
    QByteArray backup = sampleMap;
    // The two files share a name but not their content, so the map tells at the end which one was
    // used.
    backup.replace("sample", "the backup");
    TestSupport::writeFile(g.map + QStringLiteral(".14122009_90507"), backup);
    // Becomes the current folder of the program, where the bare name would lead to the stranger if
    // it were taken as an ordinary relative path.
    const QString here = g.dir.path() + QStringLiteral("/here");
    QByteArray stranger = sampleMap;
    stranger.replace("sample", "a stranger");
    TestSupport::writeFile(here + QStringLiteral("/map01.i3d.14122009_90507"), stranger);
    // Started by hand, as cli() has no parameter for the working folder.
    QProcess process;
    process.setProcessEnvironment(TestSupport::isolatedEnvironment(g.dir.path()));
    process.setWorkingDirectory(here);
    process.start(QStringLiteral(PLODEX_CLI),
        { QStringLiteral("restore"), QStringLiteral("map01.i3d.14122009_90507"),
            QStringLiteral("--game"), g.game, QStringLiteral("--log"), g.log });
    // Fails as well when the program could not be started. After a minute the test gives up
    // waiting.
    QVERIFY(process.waitForFinished(60000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    QCOMPARE(TestSupport::readFile(g.map), backup);
}

// Names beside the map are shown as the other verbs show names from a package: a control
// character escaped (it would drive the terminal or forge a line), a byte that is no UTF-8 as
// "\\xHH" (such a name was left out).
void TestCliMaps::backupNamesShownEscaped()
{
#ifdef Q_OS_UNIX
    Game g;
    // The names are put together as bytes, since that is what the file system holds; a QString
    // could not carry the bytes of the third one through unchanged.
    const QByteArray maps = QFile::encodeName(g.maps);
    // One name for each danger: an escape sequence that would colour the terminal, a line break
    // that would split the entry, and two bytes that do not occur in UTF-8.
    const QList<QByteArray> names { "map01.i3d.1_\x1b[31mred", "map01.i3d.2_two\nlines",
        "map01.i3d.3_\xff\xfe" };
    for (const QByteArray &name : names) {
        // Uses the system call because it takes the bytes as they are, where QFile would want the
        // name as a QString.
        const int handle = ::open((maps + '/' + name).constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(handle >= 0);
        // The content is a whole, readable map, since the first of these files is restored further
        // down.
        QCOMPARE(::write(handle, sampleMap.constData(), size_t(sampleMap.size())),
            ssize_t(sampleMap.size()));
        ::close(handle);
    }
    Run run = cli({ QStringLiteral("backups"), QStringLiteral("--game"), g.game }, g.dir.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(!run.out.contains(QChar(0x1b)), qPrintable(run.out));
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    // Three files give three lines. A line break shown as it is would have made a fourth out of
    // the second name.
    QCOMPARE(lines.size(), 3);
    QStringList shown;
    for (const QString &line : lines)
        shown.append(line.mid(line.lastIndexOf(u'/') + 1));
    // Sorted because the order of the listing is not the matter here.
    shown.sort();
    // What is shown for a control character or a stray byte is a backslash, an x and two capital
    // hex digits; the line break becomes a backslash and an n. The doubled backslashes in the
    // source stand for one.
    QCOMPARE(shown,
        QStringList({ QStringLiteral("map01.i3d.1_\\x1B[31mred"),
            QStringLiteral("map01.i3d.2_two\\nlines"), QStringLiteral("map01.i3d.3_\\xFF\\xFE") }));
    // The restore tells what it did on standard output, names escaped.
    run = cli({ QStringLiteral("restore"), QStringLiteral("map01.i3d.1_\x1b[31mred"),
                  QStringLiteral("--game"), g.game, QStringLiteral("--log"), g.log },
        g.dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // The argument above was the real name with its escape character, not the form shown. The
    // message has the name escaped and then an arrow.
    QVERIFY2(run.out.contains(QStringLiteral("map01.i3d.1_\\x1B[31mred -> ")), qPrintable(run.out));
    // Both streams are searched, as progress and warnings reach the same terminal as the result.
    QVERIFY(!run.out.contains(QChar(0x1b)) && !run.err.contains(QChar(0x1b)));
#else
    QSKIP("file names that are no valid text are a POSIX matter");
#endif
}

// Supplies main without the need for a display. The include after it brings in the moc output for
// the class with Q_OBJECT defined above.
QTEST_GUILESS_MAIN(TestCliMaps)
#include "tst_cli_maps.moc"
