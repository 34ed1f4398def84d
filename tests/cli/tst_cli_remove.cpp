/*
 * Runs plodex-cli as a child process to check its remove command: a crop taken out after an
 * import, a crop the map lacks, and malformed arguments. The first two tests build a Game, a
 * temporary game folder with a copied map and a rye package, and drive it through import() and
 * remove(), which both go through cli(). Results are judged from outside, by exit code, error
 * text, map bytes, log and the files left beside the originals. State that a later check compares
 * against has to be captured before the run that changes it.
 */
#include "map/MapDocument.h"
#include "platform/CodePage.h"
#include "tests/support/GameFolder.h"
#include "tests/support/HealthFindings.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString mergeData = QStringLiteral(PLODEX_MERGE_DATA);

TestSupport::ProgramRun cli(const QStringList &args, const QString &home)
{
    return TestSupport::runProgram(
        QStringLiteral(PLODEX_CLI), args, TestSupport::isolatedEnvironment(home));
}

// A game holding a real map with sale stations, and the rye package beside it.
struct Game : GameFolder {
    // These initializers read folder paths of GameFolder, which works because a base is
    // constructed before the members of the derived struct.
    QString texture = textures + QStringLiteral("/rye_diffuse.dds");
    QString shader = shaders + QStringLiteral("/ryeFoliageShader.xml");

    explicit Game(const QString &source)
    {
        copyMap(source);
        addPackage(QStringLiteral("rye"), { {}, "dds", "<Shader/>" });
        makeFolders();
    }
    // Imports without a backup, so a stamped file found beside the map afterwards can only come
    // from the removal.
    TestSupport::ProgramRun import() const
    {
        return cli(importArgs({ QStringLiteral("--no-price-mod"), QStringLiteral("--no-backup") }),
            dir.path());
    }
    TestSupport::ProgramRun remove(const QString &crop, const QStringList &more = {}) const
    {
        return cli(QStringList { QStringLiteral("remove"), crop, QStringLiteral("--game"), game,
                       QStringLiteral("--log"), log }
                + more,
            dir.path());
    }
    // The files beside one, named after it and a stamp.
    QStringList keptBeside(const QString &file) const
    {
        // The pattern needs a dot after the full name: for rye_diffuse.dds it matches
        // rye_diffuse.dds.14122009_90507 but not rye_diffuse.dds itself. Anything else with such a
        // name counts too, so a lock file left beside the map would upset the counts.
        QDir folder = QFileInfo(file).dir();
        return folder.entryList({ QFileInfo(file).fileName() + QStringLiteral(".*") }, QDir::Files);
    }
};
} // namespace

class TestCliRemove : public QObject {
    Q_OBJECT
private slots:
    void removeUndoesImport();
    void cropNotInMap();
    void usageErrors_data();
    void usageErrors();
};

// An import and a removal give the map back as the import's writer had it before the crop, keep
// the crop's files aside and log every step in Czech.
void TestCliRemove::removeUndoesImport()
{
    const QString source
        = TestSupport::sharedPath(QStringLiteral("fixtures/maps/farm-c-stations-450kb.i3d"));
    PLODEX_REQUIRE_SHARED(source);
    Game game(source);
    const QStringList findingsBefore = TestSupport::healthFindings(game.map, game.game);
    // The baseline is the map loaded and serialized again, not its raw bytes, because the program
    // writes the map through its own writer and formatting alone could otherwise make the
    // comparison fail.
    const QByteArray written = MapDocument::load(game.map).toBytes();
    const TestSupport::ProgramRun imported = game.import();
    QVERIFY2(imported.exitCode == 0, qPrintable(imported.err));
    QVERIFY(QFileInfo::exists(game.texture));
    // Read between the two runs, since the removal overwrites the map and its backup must equal
    // exactly this state.
    const QByteArray withRye = TestSupport::readFile(game.map);

    const TestSupport::ProgramRun run = game.remove(QStringLiteral("rye"));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    PLODEX_COMPARE_BYTES(TestSupport::readFile(game.map), written);
    // The map with the crop is the backup; the texture and the shader the map named are kept
    // aside, as a replaced file is.
    const QStringList backups = game.keptBeside(game.map);
    // A failed QCOMPARE leaves the test function, so backups.first() below is not reached with an
    // empty list.
    QCOMPARE(backups.size(), 1);
    PLODEX_COMPARE_BYTES(
        TestSupport::readFile(QFileInfo(game.map).dir().filePath(backups.first())), withRye);
    // The original name must be gone and exactly one stamped copy present, which tells keeping
    // aside from both plain deletion and mere copying.
    for (const QString &file : { game.texture, game.shader }) {
        QVERIFY2(!QFileInfo::exists(file), qPrintable(file));
        QCOMPARE(game.keptBeside(file).size(), 1);
    }
    QVERIFY(run.err.contains(QStringLiteral("kept aside: ")));
    QVERIFY(
        TestSupport::addedFindings(findingsBefore, TestSupport::healthFindings(game.map, game.game))
            .isEmpty());
    // The log is stored in code page 1250 and has to be decoded before its Czech text can be
    // matched against QString literals.
    const QString log = CodePage::fromCp1250(TestSupport::readFile(game.log));
    // Each entry is a fragment looked up on its own: the loop proves the lines are present, not
    // their order.
    for (const QString &line : { QStringLiteral("Odebírám plodinu rye"),
             QStringLiteral("Odebrán tag z mapy [FoliageMultiLayer]:<FoliageSubLayer name=\"rye\""),
             QStringLiteral("Odebrání plodiny rye z výkupu "), QStringLiteral("Zálohování mapy "),
             QStringLiteral("Zálohování souboru ") + TestSupport::native(game.texture),
             QStringLiteral("Odstranění souboru ") + TestSupport::native(game.texture)
                 + QStringLiteral(" ... OK"),
             QStringLiteral("Zapisuji mapu: ") })
        QVERIFY2(log.contains(line), qPrintable(line));
}

// Asking for an absent crop fails with exit code 1 and makes no backup. The error text is compared
// whole, so it also fixes the crops of the demo map and their order; changing that map means
// changing this message.
void TestCliRemove::cropNotInMap()
{
    Game game(QStringLiteral(PLODEX_SOURCE_DIR) + QStringLiteral("/assets/demo/map01.i3d"));
    const QByteArray before = TestSupport::readFile(game.map);
    const TestSupport::ProgramRun run = game.remove(QStringLiteral("oat"));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err,
        QStringLiteral("plodex-cli remove: the map has no crop \"oat\" (it has: wheat barley rape "
                       "maize potato sugarBeet grass dryGrass cutted meadow); nothing was "
                       "changed\n"));
    PLODEX_COMPARE_BYTES(TestSupport::readFile(game.map), before);
    QVERIFY(game.keptBeside(game.map).isEmpty());
}

// Each row pairs a command line with the start of its expected message, and usageErrors runs once
// per row. The rows need no game on disk, as x.i3d and g are only placeholder arguments.
void TestCliRemove::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("no crop") << QStringList { QStringLiteral("remove") }
                             << QStringLiteral("CROP is missing");
    QTest::newRow("game and map") << QStringList { QStringLiteral("remove"), QStringLiteral("oat"),
        QStringLiteral("x.i3d"), QStringLiteral("--game"), QStringLiteral("g") }
                                  << QStringLiteral("give either --game or MAP");
    // The equals form passes a value that is present but empty, which must be refused like a
    // missing one.
    QTest::newRow("empty log") << QStringList { QStringLiteral("remove"), QStringLiteral("oat"),
        QStringLiteral("x.i3d"), QStringLiteral("--log=") }
                               << QStringLiteral("--log needs a value");
}

void TestCliRemove::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QTemporaryDir home;
    const TestSupport::ProgramRun run = cli(args, home.path());
    // Bad arguments give 2, unlike the 1 of a well-formed request that could not be met. Only the
    // beginning of the error is compared, so text may follow the message.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(
        run.err.startsWith(QStringLiteral("plodex-cli remove: ") + message), qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TestCliRemove)
#include "tst_cli_remove.moc"
