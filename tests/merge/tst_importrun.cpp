/*
 * Runs a whole crop import against a throw-away game folder and checks what it leaves behind: the
 * lists in ImportState, the log lines, the progress steps and the files on disk. Each test builds
 * a Setup, changes the state or the package to make its case, then calls runImport with a fixed
 * clock, a ListLog, a RecordingProgress and an AllStations, so nothing waits for a user. Changes
 * to the Setup must come before the call, and a map that is compared later must be read before it
 * too.
 */
#include "app/ImportState.h"
#include "import/ImportRun.h"
#include "import/MapDocument.h"
#include "import/SaleStations.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString dataFolder = QStringLiteral(PLODEX_BIN_DIR);
const QString testData = QStringLiteral(PLODEX_TEST_DATA);

// 14.12.2009 9:05:07 in the formats of a Czech system.
QDateTime importTime()
{
    return QDateTime(QDate(2009, 12, 14), QTime(9, 5, 7));
}

// Texts and percents go into one list, so a test can check their order against each other and not
// only their presence.
class RecordingProgress : public ImportProgress {
public:
    void setAction(const QString &text) override { steps << text; }
    void setPercent(int percent) override { steps << QStringLiteral("%1 %").arg(percent); }
    // goOn is the number of calls still answered with true. With 2 the calls give true, true,
    // false, as the counter goes 1, 0, -1. The default of 1000 is meant to outlast a whole run.
    bool keepGoing() override { return --goOn >= 0; }
    QStringList steps;
    int goOn = 1000;
};

// Answers at once with every offered row, keeping its default multiplier. It returns a list even
// when there are no rows, never an empty optional.
class AllStations : public StationChooser {
public:
    std::optional<QList<StationChoice>> choose(const QList<StationRow> &rows) override
    {
        QList<StationChoice> choices;
        for (const StationRow &row : rows)
            choices.append({true, row.displayName, row.defaultMultiplier});
        return choices;
    }
};

// A game with its map, texture, shader and mods folders, and an extracted package.
struct Setup {
    QTemporaryDir dir;
    ImportState state;
    // Lies well in the past, so a copy that got the current time instead of the source's time
    // would show. As a member initialiser it is set before the constructor body calls put().
    QDateTime sourceTime = QDateTime(QDate(2008, 3, 1), QTime(12, 0, 0));

    Setup()
    {
        const QString game = dir.path() + QStringLiteral("/game");
        const QString temp = dir.path() + QStringLiteral("/temp");
        state.AG_AppPath = game;
        // The import folder and the temporary folder are the same one here, so a merge that
        // empties TMP_Path also removes the package.
        state.AG_ImportPath = temp;
        state.TMP_Path = temp;
        state.AG_MapFile = game + QStringLiteral("/data/maps/map01.i3d");
        // This path ends with a slash while the shader and mod paths do not, so tests add a
        // separator to those two and use this one as it is.
        state.AG_Textures = game + QStringLiteral("/data/maps/textures/foliage/");
        state.AG_Shaders = game + QStringLiteral("/data/maps/shaders");
        state.AG_ModsPath = dir.path() + QStringLiteral("/mods");
        state.AG_Backup = true;
        state.AG_InstallPriceMOD = true;
        // Mode 2 makes the run collect its file lists from the package; otherModesCollectNothing()
        // shows that mode 1 leaves them alone.
        state.ImportMode = 2;
        TestSupport::writeFile(state.AG_MapFile, TestSupport::readFile(testData + QStringLiteral("/full-layer.i3d")));
        QDir().mkpath(game + QStringLiteral("/data/maps/map01"));
        QDir().mkpath(state.AG_Textures);
        QDir().mkpath(state.AG_Shaders);
        QDir().mkpath(state.AG_ModsPath);
        // The names cover mixed case, a second dot, no extension, an extension that is not
        // collected and a subfolder. Each file holds its own name as content.
        for (const char *name : {"rye_diffuse.dds", "RYE_NORMAL.DDS", "a.b.dds", "ryeFoliageShader.xml", "ryeMod.zip",
                                 "README", "notes.txt", "sub/inner.dds"})
            put(QString::fromLatin1(name), name);
        // A folder with an archive's name: it must not turn up in ModList.
        QDir().mkpath(temp + QStringLiteral("/x.zip"));
        TestSupport::writeFile(temp + QStringLiteral("/rye.i3d"), TestSupport::readFile(testData + QStringLiteral("/rye.i3d")));
    }

    void put(const QString &name, const QByteArray &bytes)
    {
        const QString path = state.AG_ImportPath + u'/' + name;
        TestSupport::writeFile(path, bytes);
        // ReadWrite keeps the bytes just written, where WriteOnly alone would truncate them. The
        // file has to be open for setFileTime() to work.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(sourceTime, QFileDevice::FileModificationTime));
    }
    QString native(const QString &path) const { return QDir::toNativeSeparators(path); }
};
} // namespace

class TestImportRun : public QObject {
    Q_OBJECT
private slots:
    void wholeRun();
    void missingPriceModAndNoBackup();
    void packageWithoutDescription();
    void otherModesCollectNothing();
    void brokenDescriptionRaises();
    void closedWindowStopsTheRun();
};

void TestImportRun::wholeRun()
{
    Setup setup;
    ImportState &state = setup.state;
    const QByteArray oldMap = TestSupport::readFile(state.AG_MapFile);
    ListLog log;
    RecordingProgress progress;
    AllStations chooser;
    const MergeResult result = runImport(state, dataFolder, FixedClock(importTime()), log, progress, chooser);
    QVERIFY2(result.written, qPrintable(result.reason));

    const QString import = Paths::withSeparator(state.AG_ImportPath);
    // The hour has no leading zero but minutes and seconds do: 9:05:07 becomes 90507.
    const QString backup = state.AG_MapFile + QStringLiteral(".14122009_90507");
    const QString textures = state.AG_Textures;
    const QString shaders = Paths::withSeparator(state.AG_Shaders);
    const QString mods = Paths::withSeparator(state.AG_ModsPath);
    const QString priceMod = priceModPath(dataFolder);
    // The order ignores case: a case-sensitive sort would put RYE_NORMAL.DDS first. The log lines
    // below follow the order of these lists.
    QCOMPARE(state.TextureList, QStringList({import + "a.b.dds", import + "rye_diffuse.dds", import + "RYE_NORMAL.DDS"}));
    QCOMPARE(state.ShaderList, QStringList(import + "ryeFoliageShader.xml"));
    QCOMPARE(state.ModList, QStringList({priceMod, import + "ryeMod.zip"}));
    const QStringList expectedStart{
        "Zálohování mapy " + state.AG_MapFile + " do souboru " + backup + " ... OK",
        "Kopírování textůry " + import + "a.b.dds do souboru " + textures + "a.b.dds ... OK",
        "Kopírování textůry " + import + "rye_diffuse.dds do souboru " + textures + "rye_diffuse.dds ... OK",
        "Kopírování textůry " + import + "RYE_NORMAL.DDS do souboru " + textures + "RYE_NORMAL.DDS ... OK",
        "Kopírování shaderu " + import + "ryeFoliageShader.xml do souboru " + shaders + "ryeFoliageShader.xml ... OK",
        "Kopírování MODu " + priceMod + " do souboru " + mods + "PriceMod.zip ... OK",
        "Kopírování MODu " + import + "ryeMod.zip do souboru " + mods + "ryeMod.zip ... OK",
        "Načítám mapu: " + state.AG_MapFile,
    };
    // Only the first eight lines are compared, because the merge adds lines of its own between
    // loading and writing the map.
    QCOMPARE(log.lines.mid(0, expectedStart.size()), expectedStart);
    QCOMPARE(log.lines.last(), QStringLiteral("Zapisuji mapu: ") + state.AG_MapFile);
    // Three stages end at 33, 66 and 100 percent. The backup reports a text but no percent, and
    // the shader copies have no text of their own.
    QCOMPARE(progress.steps, QStringList({"Zálohování mapy", "Kopírování souborů textůr", "33 %", "Kopírování souborů MODu",
                                          "66 %", "Doplnění plodiny do mapy", "100 %"}));

    // The old bytes in the backup prove that it was made before the map was rewritten.
    PLODEX_COMPARE_BYTES(TestSupport::readFile(backup), oldMap);
    QVERIFY(TestSupport::readFile(state.AG_MapFile) != oldMap);
    QCOMPARE(QFileInfo(textures + "rye_diffuse.dds").lastModified(), setup.sourceTime);
    PLODEX_COMPARE_BYTES(TestSupport::readFile(mods + "PriceMod.zip"), TestSupport::readFile(priceMod));
    // Only the top level of the package is collected, so sub/inner.dds is not copied.
    QVERIFY(!QFileInfo::exists(textures + "inner.dds"));
    // The merge emptied the temporary folder, which was the import folder.
    QVERIFY(QDir(state.TMP_Path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

// A failed copy is logged with CHYBA and does not end the run. The price mod comes first in
// ModList, so the later OK for ryeMod.zip proves that copying went on.
void TestImportRun::missingPriceModAndNoBackup()
{
    Setup setup;
    ImportState &state = setup.state;
    state.AG_Backup = false;
    QDir(state.AG_Shaders).removeRecursively();
    QTemporaryDir emptyData;
    ListLog log;
    RecordingProgress progress;
    AllStations chooser;
    runImport(state, emptyData.path(), FixedClock(importTime()), log, progress, chooser);
    QVERIFY(!progress.steps.contains(QStringLiteral("Zálohování mapy")));
    QVERIFY(log.lines.filter(QStringLiteral("Zálohování mapy")).isEmpty());
    const QString import = Paths::withSeparator(state.AG_ImportPath);
    QVERIFY(log.lines.contains(QStringLiteral("Kopírování MODu ") + priceModPath(emptyData.path()) + " do souboru "
                         + Paths::withSeparator(state.AG_ModsPath) + "PriceMod.zip ... CHYBA"));
    QVERIFY(log.lines.contains("Kopírování shaderu " + import + "ryeFoliageShader.xml do souboru "
                               + Paths::withSeparator(state.AG_Shaders) + "ryeFoliageShader.xml ... CHYBA"));
    // Copying must not create a target folder that does not exist.
    QVERIFY(!QFileInfo::exists(state.AG_Shaders));
    QVERIFY(log.lines.contains("Kopírování MODu " + import + "ryeMod.zip do souboru "
                               + Paths::withSeparator(state.AG_ModsPath) + "ryeMod.zip ... OK"));
}

void TestImportRun::packageWithoutDescription()
{
    Setup setup;
    ImportState &state = setup.state;
    // Moving the description into a subfolder hides it from the search, though it is still in the
    // package.
    QFile::remove(state.AG_ImportPath + QStringLiteral("/rye.i3d"));
    setup.put(QStringLiteral("sub/rye.i3d"), TestSupport::readFile(testData + QStringLiteral("/rye.i3d")));
    const QByteArray oldMap = TestSupport::readFile(state.AG_MapFile);
    ListLog log;
    RecordingProgress progress;
    AllStations chooser;
    const MergeResult result = runImport(state, dataFolder, FixedClock(importTime()), log, progress, chooser);
    QVERIFY(!result.written);
    QCOMPARE(result.reason, QStringLiteral("balíček neobsahuje popis plodiny (soubor .i3d)"));
    QCOMPARE(log.lines.last(), QStringLiteral("Import plodiny přerušen: ") + result.reason);
    QCOMPARE(progress.steps.last(), QStringLiteral("100 %"));
    PLODEX_COMPARE_BYTES(TestSupport::readFile(state.AG_MapFile), oldMap);
    // The package is still there, since the temporary folder is not emptied when nothing is
    // merged.
    QVERIFY(QFileInfo::exists(state.AG_ImportPath + QStringLiteral("/rye_diffuse.dds")));
}

void TestImportRun::otherModesCollectNothing()
{
    Setup setup;
    ImportState &state = setup.state;
    state.ImportMode = 1;
    // With the backup on, its log line would break the count of two below.
    state.AG_Backup = false;
    // No file has this name, so the failed copy shows that the preset list was used and not
    // rebuilt.
    state.TextureList = QStringList{QStringLiteral("kept")};
    ListLog log;
    RecordingProgress progress;
    AllStations chooser;
    const MergeResult result = runImport(state, dataFolder, FixedClock(importTime()), log, progress, chooser);
    QVERIFY(!result.written);
    QCOMPARE(state.ModList, QStringList());
    QCOMPARE(log.lines.size(), 2); // the failed copy of "kept", then why nothing was merged
    QVERIFY(log.lines[0].startsWith(QStringLiteral("Kopírování textůry kept do souboru ")));
    QVERIFY(log.lines[0].endsWith(QStringLiteral(" ... CHYBA")));
}

void TestImportRun::brokenDescriptionRaises()
{
    Setup setup;
    // The tag is never closed, so parsing fails even though a good rye.i3d lies beside it. The
    // upper-case extension must be recognised for this file to be read at all.
    setup.put(QStringLiteral("second.I3D"), "<Plodex name=\"x\"");
    ListLog log;
    RecordingProgress progress;
    AllStations chooser;
    QVERIFY_THROWS_EXCEPTION(PlodexError,
                             runImport(setup.state, dataFolder, FixedClock(importTime()), log, progress, chooser));
    // The backup is the only step recorded, so the description is read after it and before the
    // copying starts.
    QCOMPARE(progress.steps, QStringList(QStringLiteral("Zálohování mapy")));
}

void TestImportRun::closedWindowStopsTheRun()
{
    Setup setup;
    const QByteArray oldMap = TestSupport::readFile(setup.state.AG_MapFile);
    ListLog log;
    RecordingProgress progress;
    // The value depends on how often runImport() asks keepGoing(); another call there would move
    // the point where the run stops.
    progress.goOn = 2; // the window closes after the texture copies
    AllStations chooser;
    const MergeResult result = runImport(setup.state, dataFolder, FixedClock(importTime()), log, progress, chooser);
    QVERIFY(!result.written);
    QVERIFY(log.lines.filter(QStringLiteral("Kopírování MODu")).isEmpty());
    QVERIFY(!log.lines.filter(QStringLiteral("Kopírování textůry")).isEmpty());
    PLODEX_COMPARE_BYTES(TestSupport::readFile(setup.state.AG_MapFile), oldMap);
}

// No window is opened, so a QCoreApplication is enough. The moc include is needed because the
// Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestImportRun)
#include "tst_importrun.moc"
