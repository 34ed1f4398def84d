/*
 * Checks how the choices of the basic setup become paths in an ImportState and lines in a log,
 * along with a few fixed texts and the folders derived from a game folder. Most tests fill a
 * state, pass it with a setup to commitBasicSetup, then compare the changed state, the logged
 * lines or both. settingsBlock builds the whole expected block where every line matters; other
 * tests pick single lines by index, so the order of the labels is part of what is checked.
 */
#include "import/ImportState.h"
#include "import/Startup.h"
#include "tests/support/TestSupport.h"

#include <QTest>

using TestSupport::native;

namespace {
// Builds the expected block: a heading, then one line per label, paired with the values by
// position. A list that is too short gives empty values for the remaining labels, since value(i)
// returns an empty string past the end.
QStringList settingsBlock(const QStringList &values)
{
    // Each label is padded so that its equals sign stands at index 19, which makes the text before
    // a value 21 characters long.
    const QStringList labels = { "AG_ImportPath      = ", "AG_ImportARC       = ",
        "AG_MapFile         = ", "AG_Textures        = ", "AG_Shaders         = ",
        "AG_AppPath         = ", "AG_FruitPath       = ", "AG_ModsPath        = ",
        "TMP_Path           = ", "AG_Backup          = ", "AG_InstallPriceMOD = " };
    QStringList lines = { QStringLiteral("Nastavení importu:") };
    for (qsizetype i = 0; i < labels.size(); ++i)
        lines.append(labels.at(i) + values.value(i));
    return lines;
}

// Leaves the mode unset, so a test that depends on it must choose one before committing the setup.
ImportState startedState()
{
    ImportState state;
    state.gameFolder = "/hry/AG";
    state.modsFolder = native("/home/u/Documents/My Games/Agrimont2009/mods");
    state.tempFolder = native("/home/u/.local/share/AG2009 Plodex");
    state.sourcePath = "/home/u/Stažené/kukuřice.pkx";
    return state;
}
} // namespace

class TestImportState : public QObject {
    Q_OBJECT
private slots:
    void texts();
    void settingsLabelsAreAligned();
    void packageMode();
    void folderModeKeepsArchive();
    void emptyMapFolder();
    void trailingSeparator();
    void leavingTwiceWritesTwice();
    void derivedFolders_data();
    void derivedFolders();
};

void TestImportState::texts()
{
    // These are exact matches, so a change to the wording or the version must be made here too.
    QCOMPARE(plodexVersion(), QStringLiteral("1.0.5"));
    QCOMPARE(yesNoText(true), QStringLiteral("ANO"));
    QCOMPARE(yesNoText(false), QStringLiteral("NE"));
    QCOMPARE(gameNotFoundText(), QStringLiteral("Hra nebyla na vašem počítači nalezena!"));
}

void TestImportState::settingsLabelsAreAligned()
{
    ListLog log;
    writeSettingsBlock(ImportState(), log);
    // Checked first because at() needs a valid index: one heading and eleven settings make 12
    // lines.
    QCOMPARE(log.lines.size(), 12);
    for (qsizetype i = 1; i < log.lines.size(); ++i) {
        QVERIFY2(log.lines.at(i).indexOf(u'=') == 19, qPrintable(log.lines.at(i)));
        QCOMPARE(log.lines.at(i).size(), i < 10 ? 21 : 23);
    }
}

void TestImportState::packageMode()
{
    ImportState state = startedState();
    state.mode = ImportMode::Package;
    ListLog log;
    commitBasicSetup(state,
        { "/home/u/Stažené/kukuřice.pkx", native("/hry/AG/data/maps"),
            native("/hry/AG/data/maps/textures/foliage"), true, false },
        log);
    // In package mode the import works from the temporary folder, while the chosen package itself
    // is kept as the archive.
    QCOMPARE(state.importFolder, state.tempFolder);
    QCOMPARE(state.archive, QStringLiteral("/home/u/Stažené/kukuřice.pkx"));
    // The textures folder gains a final separator and the shaders folder does not. The setup's
    // true and false appear as ANO for the backup and NE for the price mod.
    QCOMPARE(log.lines,
        settingsBlock({ state.tempFolder, "/home/u/Stažené/kukuřice.pkx",
            native("/hry/AG/data/maps/map01.i3d"), native("/hry/AG/data/maps/textures/foliage/"),
            native("/hry/AG/data/maps/shaders"), "/hry/AG", "/home/u/Stažené/kukuřice.pkx",
            state.modsFolder, state.tempFolder, "ANO", "NE" }));
}

void TestImportState::folderModeKeepsArchive()
{
    ImportState state = startedState();
    state.mode = ImportMode::Folder;
    ListLog first;
    commitBasicSetup(state, { "/src/folder", "/m", "/t", false, true }, first);
    QCOMPARE(state.importFolder, QStringLiteral("/src/folder"));
    // No archive has been chosen yet, so the line ends after its label.
    QCOMPARE(first.lines.at(2), QStringLiteral("AG_ImportARC       = "));

    // Back to the welcome page, a package chosen, then the folder mode again.
    state.mode = ImportMode::Archive;
    ListLog second;
    commitBasicSetup(state, { "/src/archive.zip", "/m", "/t", false, true }, second);
    state.mode = ImportMode::Folder;
    ListLog third;
    commitBasicSetup(state, { "/src/other", "/m", "/t", false, true }, third);
    // Folder mode changes the import folder but leaves the archive as it was, so the earlier zip
    // is still in the state and is logged beside the new folder.
    QCOMPARE(state.archive, QStringLiteral("/src/archive.zip"));
    QCOMPARE(third.lines.at(1), QStringLiteral("AG_ImportPath      = /src/other"));
    QCOMPARE(third.lines.at(2), QStringLiteral("AG_ImportARC       = /src/archive.zip"));
}

void TestImportState::emptyMapFolder()
{
    ImportState state;
    ListLog log;
    commitBasicSetup(state, { QString(), QString(), QString(), false, false }, log);
    // An empty folder still gets a separator before the file name, so the result is a path at the
    // root and not a bare "map01.i3d".
    QCOMPARE(state.mapFile, native("/map01.i3d"));
    QCOMPARE(state.texturesFolder, native("/"));
    QCOMPARE(state.shadersFolder, native("/shaders"));
    QCOMPARE(log.lines,
        settingsBlock({ "", "", native("/map01.i3d"), native("/"), native("/shaders"), "", "", "",
            "", "NE", "NE" }));
}

void TestImportState::trailingSeparator()
{
    ImportState state;
    ListLog log;
    // Both paths already end in a separator, one a backslash and one a slash. Either kind counts
    // as final, so no second one is added before "map01.i3d" or after "tex".
    commitBasicSetup(state, { "x", "C:\\G\\data\\maps\\", "/g/tex/", true, true }, log);
    QCOMPARE(state.mapFile, QStringLiteral("C:\\G\\data\\maps\\map01.i3d"));
    QCOMPARE(state.shadersFolder, QStringLiteral("C:\\G\\data\\maps\\shaders"));
    QCOMPARE(state.texturesFolder, QStringLiteral("/g/tex/"));
}

void TestImportState::leavingTwiceWritesTwice()
{
    ImportState state = startedState();
    state.mode = ImportMode::Package;
    ListLog log;
    commitBasicSetup(state, { "/a.pkx", native("/m1"), native("/t1"), true, true }, log);
    commitBasicSetup(state, { "/b.pkx", native("/m2"), native("/t2"), false, true }, log);
    // Each commit appends a full block of 12 lines, even to a log that already has one. A line at
    // index n of the first block is therefore at n + 12 in the second, such as the archive at 2
    // and 14.
    QCOMPARE(log.lines.size(), 24);
    QCOMPARE(log.lines.at(0), QStringLiteral("Nastavení importu:"));
    QCOMPARE(log.lines.at(12), QStringLiteral("Nastavení importu:"));
    QCOMPARE(log.lines.at(2), QStringLiteral("AG_ImportARC       = /a.pkx"));
    QCOMPARE(log.lines.at(14), QStringLiteral("AG_ImportARC       = /b.pkx"));
    QCOMPARE(log.lines.at(3), "AG_MapFile         = " + native("/m1/map01.i3d"));
    QCOMPARE(log.lines.at(15), "AG_MapFile         = " + native("/m2/map01.i3d"));
    QCOMPARE(log.lines.at(10), QStringLiteral("AG_Backup          = ANO"));
    QCOMPARE(log.lines.at(22), QStringLiteral("AG_Backup          = NE"));
}

// Qt Test runs this before derivedFolders, pairing them by the _data suffix, and then calls the
// test once per row.
void TestImportState::derivedFolders_data()
{
    QTest::addColumn<QString>("game");
    QTest::addColumn<QString>("maps");
    QTest::addColumn<QString>("textures");
    QTest::newRow("folder") << native("/hry/AG") << native("/hry/AG/data/maps")
                            << native("/hry/AG/data/maps/textures/foliage");
    QTest::newRow("final separator") << native("/hry/AG/") << native("/hry/AG/data/maps")
                                     << native("/hry/AG/data/maps/textures/foliage");
    // The root already ends in its separator, so "data" follows it directly.
    QTest::newRow("drive root") << "C:\\" << native("C:\\data/maps")
                                << native("C:\\data/maps/textures/foliage");
    // The message shown when no game is found is treated like any other folder: the subfolders are
    // simply added to it.
    QTest::newRow("not found text")
        << gameNotFoundText() << native(gameNotFoundText() + "/data/maps")
        << native(gameNotFoundText() + "/data/maps/textures/foliage");
}

void TestImportState::derivedFolders()
{
    // The fetched names and types must match the columns declared in the data function.
    QFETCH(QString, game);
    QFETCH(QString, maps);
    QFETCH(QString, textures);
    QCOMPARE(mapFolderFor(game), maps);
    QCOMPARE(textureFolderFor(game), textures);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestImportState)
#include "tst_importstate.moc"
