// plodex-cli verify: its exit codes, its lines and its JSON on a small game, and the demo game.

#include "tests/support/GameFolder.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {
using Run = TestSupport::ProgramRun;

// Runs the program at PLODEX_CLI and gives back its exit code, standard output and standard error.
// Each test passes its own folder as home, so no two tests share one.
Run cli(const QStringList &args, const QString &home)
{
    return TestSupport::runProgram(
        QStringLiteral(PLODEX_CLI), args, TestSupport::isolatedEnvironment(home));
}

// A sound map with two faults: a texture the game lacks (line 5) and a station whose lists are
// out of step (line 21).
const QByteArray faultyMap = R"(<?xml version="1.0" encoding="iso-8859-1"?>
<i3D name="sample">
  <Files>
    <File fileId="1" filename="map01/density.grle"/>
    <File fileId="2" filename="textures/Oat.dds"/>
  </Files>
  <Materials/>
  <Scene>
    <TerrainTransformGroup>
      <Layers>
        <FoliageMultiLayer densityMapId="1" numChannels="10" numTypeIndexChannels="4">
          <FoliageSubLayer name="wheat" densityMapTypeIndex="1"/>
        </FoliageMultiLayer>
      </Layers>
    </TerrainTransformGroup>
  </Scene>
  <UserAttributes>
    <UserAttribute nodeId="1">
      <Attribute name="stationName" type="string" value="StationMill"/>
      <Attribute name="fruitTypes" type="string" value="wheat"/>
      <Attribute name="priceMultipliers" type="string" value="1.2 0.9"/>
    </UserAttribute>
  </UserAttributes>
</i3D>
)";

// A new game starts out faulty, and a test that needs a sound one calls mend() on it. Each test
// builds its own, so the tests do not depend on their order.
struct Game : GameFolder {
    Game()
    {
        writeMap(faultyMap);
        TestSupport::writeFile(maps + QStringLiteral("/map01/density.grle"), "GRLE");
    }
    // The faults mended: the texture is there (in another letter case) and the lists pair up.
    void mend() const
    {
        // The map asks for textures/Oat.dds. Where file names are case-sensitive, verify can only
        // exit with 0 if it ignores case in the folder name as well as in the file name.
        TestSupport::writeFile(maps + QStringLiteral("/TEXTURES/oat.DDS"), "DDS ");
        QByteArray mended = faultyMap;
        // One multiplier now stands against the one crop, wheat. replace() leaves the text as it
        // is when the pattern is not found, so an edit of this attribute in faultyMap has to be
        // repeated here and in mapOutsideAGameIsItsOwnGame().
        mended.replace("value=\"1.2 0.9\"", "value=\"1.2\"");
        writeMap(mended);
    }
};

const QString expectedLines = QStringLiteral("5: file \"textures/Oat.dds\" is not in the game\n"
                                             "21: station StationMill lists 1 crops but 2 "
                                             "multipliers\n");
} // namespace

class TestCliVerify : public QObject {
    Q_OBJECT
private slots:
    void findingsByLine();
    void soundMapExitsZero();
    void json();
    void mapOutsideAGameIsItsOwnGame();
    void textureLinkedOutOfTheGame();
    void unreadableMap();
    void demoGameBeforeAndAfterImport();
};

void TestCliVerify::findingsByLine()
{
    Game g;
    // The game's map and the same map given by its path: the game folder is the one above
    // data/maps either way.
    for (const QStringList &args :
        { QStringList { QStringLiteral("--game"), g.game }, QStringList { g.map } }) {
        const Run run = cli(QStringList { QStringLiteral("verify") } + args, g.dir.path());
        // Findings alone make the exit code 1; the run itself succeeded, so they go to standard
        // output and standard error stays empty.
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, expectedLines);
        QCOMPARE(run.err, QString());
    }
}

void TestCliVerify::soundMapExitsZero()
{
    Game g;
    g.mend();
    const Run run
        = cli({ QStringLiteral("verify"), QStringLiteral("--game"), g.game }, g.dir.path());
    // QCOMPARE leaves the test at the first mismatch. With the error text compared first, a failed
    // run shows its reason and not just a wrong exit code.
    QCOMPARE(run.err, QString());
    QCOMPARE(run.out, QString());
    QCOMPARE(run.exitCode, 0);
}

void TestCliVerify::json()
{
    Game g;
    const Run run
        = cli({ QStringLiteral("verify"), g.map, QStringLiteral("--json") }, g.dir.path());
    QCOMPARE(run.exitCode, 1);
    QJsonParseError error;
    const QJsonArray findings = QJsonDocument::fromJson(run.out.toUtf8(), &error).array();
    // array() gives an empty array when parsing failed, so this check tells broken JSON from a
    // report without findings.
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(findings.size(), 2);
    // QJsonValue compares the type too: the line has to be the number 5, and the string "5" would
    // fail.
    QCOMPARE(findings[0].toObject().value("line"), QJsonValue(5));
    QCOMPARE(findings[0].toObject().value("kind"), QJsonValue("missing-file"));
    QCOMPARE(findings[1].toObject().value("line"), QJsonValue(21));
    QCOMPARE(findings[1].toObject().value("kind"), QJsonValue("station-lists-out-of-step"));
    QVERIFY(findings[1].toObject().value("text").toString().contains("StationMill"));

    g.mend();
    const Run sound
        = cli({ QStringLiteral("verify"), g.map, QStringLiteral("--json") }, g.dir.path());
    QCOMPARE(sound.exitCode, 0);
    // With nothing to report, the JSON form is still expected to read as an empty array, unlike
    // the plain form, which prints nothing.
    QCOMPARE(QJsonDocument::fromJson(sound.out.toUtf8()).array(), QJsonArray());
}

// A file of the map that is itself a link out of the game is reported, not followed, as a name
// that leads out is.
void TestCliVerify::textureLinkedOutOfTheGame()
{
#ifdef Q_OS_WIN
    QSKIP("links need a POSIX system here");
#else
    Game g;
    // Starts from the sound game, so that the link made below is the only thing left to report.
    g.mend();
    const QString texture = g.maps + QStringLiteral("/TEXTURES/oat.DDS");
    // QFile::link() does not replace an existing file, so the real texture has to go first.
    QVERIFY(QFile::remove(texture));
    // The target exists, so the finding comes from where the link leads and not from a dangling
    // link.
    TestSupport::writeFile(g.dir.path() + QStringLiteral("/outside.dds"), "DDS ");
    QVERIFY(QFile::link(g.dir.path() + QStringLiteral("/outside.dds"), texture));
    const Run run
        = cli({ QStringLiteral("verify"), QStringLiteral("--game"), g.game }, g.dir.path());
    // The name is quoted as the map spells it, not as the link is spelled on disk.
    QCOMPARE(run.out,
        QStringLiteral("5: file \"textures/Oat.dds\" is not looked for: leads out of the game "
                       "folder through a link\n"));
    QCOMPARE(run.exitCode, 1);
#endif
}

void TestCliVerify::mapOutsideAGameIsItsOwnGame()
{
    // A map by itself: names below its folder are looked for, a name above it is reported.
    QTemporaryDir dir;
    // There is no data/maps above this map, so its own folder, loose, counts as the game folder.
    const QString map = dir.path() + QStringLiteral("/loose/map.i3d");
    QByteArray text = faultyMap;
    text.replace("textures/Oat.dds", "../shared/oat.dds");
    text.replace("value=\"1.2 0.9\"", "value=\"1.2\"");
    TestSupport::writeFile(map, text);
    TestSupport::writeFile(dir.path() + QStringLiteral("/loose/map01/density.grle"), "GRLE");
    // This file is really there. The report must therefore come from the name leaving the folder,
    // and its text says "not looked for" instead of "not in the game".
    TestSupport::writeFile(dir.path() + QStringLiteral("/shared/oat.dds"), "DDS ");
    const Run run = cli({ QStringLiteral("verify"), map }, dir.path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out,
        QStringLiteral("5: file \"../shared/oat.dds\" is not looked for: leads out of the game "
                       "folder\n"));
}

void TestCliVerify::unreadableMap()
{
    Game g;
    TestSupport::writeFile(g.map, "<i3D><Files></i3D>");
    const Run broken
        = cli({ QStringLiteral("verify"), QStringLiteral("--game"), g.game }, g.dir.path());
    QCOMPARE(broken.exitCode, 1);
    // A map that cannot be read exits with 1, as findings do. What tells the two apart is the
    // stream: here the message is on standard error and standard output is empty.
    QCOMPARE(broken.out, QString());
    QVERIFY2(broken.err.startsWith("plodex-cli verify: Error in file"), qPrintable(broken.err));
    QVERIFY2(broken.err.contains("line 1"), qPrintable(broken.err));

    const Run missing = cli(
        { QStringLiteral("verify"), g.dir.path() + QStringLiteral("/none.i3d") }, g.dir.path());
    QCOMPARE(missing.exitCode, 1);
    QVERIFY2(missing.err.startsWith("plodex-cli verify: "), qPrintable(missing.err));
}

void TestCliVerify::demoGameBeforeAndAfterImport()
{
#ifdef Q_OS_WIN
    QSKIP("the demo game is made by a shell script");
#else
    QTemporaryDir dir;
    const QString prefix = dir.path() + QStringLiteral("/prefix");
    const Run made = TestSupport::runProgram(QStringLiteral("bash"),
        { QStringLiteral(PLODEX_SOURCE_DIR "/scripts/make-demo-game.sh"), prefix,
            QStringLiteral(PLODEX_DATA_DIR) });
    // The script's own failure is caught here, before a missing game folder could be mistaken for
    // a fault of verify.
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));
    const QString game = prefix + QStringLiteral("/drive_c/Program Files/Agrimont 2009");
    const Run before
        = cli({ QStringLiteral("verify"), QStringLiteral("--game"), game }, dir.path());
    // Findings are on standard output and errors on standard error, so both are shown when the
    // exit code is wrong.
    QVERIFY2(before.exitCode == 0, qPrintable(before.out + before.err));
    QCOMPARE(before.out, QString());

    // The folders for mods and temporary files and the log are all placed below the test's folder,
    // next to the demo game.
    const Run imported
        = cli({ QStringLiteral("import"), QStringLiteral(PLODEX_DATA_DIR "/.pkx/oves.pkx"),
                  QStringLiteral("--game"), game, QStringLiteral("--mods"),
                  dir.path() + QStringLiteral("/mods"), QStringLiteral("--temp"),
                  dir.path() + QStringLiteral("/temp"), QStringLiteral("--log"),
                  dir.path() + QStringLiteral("/plodex.log"), QStringLiteral("--no-price-mod") },
            dir.path());
    QVERIFY2(imported.exitCode == 0, qPrintable(imported.err));
    // The same check on the same folder: an import into a sound game must leave it sound.
    const Run after = cli({ QStringLiteral("verify"), QStringLiteral("--game"), game }, dir.path());
    QVERIFY2(after.exitCode == 0, qPrintable(after.out + after.err));
    QCOMPARE(after.out, QString());
    // The import did change the map: the check ran on the new one.
    const Run shown = cli({ QStringLiteral("show"), QStringLiteral("--game"), game }, dir.path());
    QVERIFY2(shown.out.contains(QStringLiteral("oat")), qPrintable(shown.out));
#endif
}

QTEST_GUILESS_MAIN(TestCliVerify)
#include "tst_cli_verify.moc"
