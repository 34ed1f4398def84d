/*
 * Runs crop imports against a small game built in a temporary folder and compares the returned
 * result, the log, the progress steps and the files on disk with what is expected. Each test makes
 * its own Setup, adjusts its state or package, then hands the state to runImport, or to an
 * ImportSession that is set up first and run or inspected after. A fixed clock makes the stamps in
 * backup names predictable, and a recording progress object keeps what the user would have seen.
 * Many tests stop the run part-way and check that the map is unchanged and that the reason reached
 * the log.
 */
#include "import/ImportRun.h"
#include "import/ImportSession.h"
#include "import/ImportState.h"
#include "map/MapDocument.h"
#include "merge/PackageCheck.h"
#include "merge/SaleStations.h"
#include "platform/CheckedFile.h"
#include "platform/Clock.h"
#include "platform/DiskSpace.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "tests/support/HealthFindings.h"
#include "tests/support/ImportSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Holds the price mod and the .grle templates that a run reads; missingPriceModAndNoBackup passes
// a folder of its own instead to leave the mod out.
const QString dataFolder = QStringLiteral(PLODEX_BIN_DIR);
const QString testData = QStringLiteral(PLODEX_TEST_DATA);

// 14.12.2009 9:05:07 in the formats of a Czech system.
QDateTime importTime()
{
    // The one-digit hour, minute and second show how the stamp pads its parts. The expected suffix
    // is .14122009_90507: the hour stays "9", while the minutes and seconds become "05" and "07".
    return QDateTime(QDate(2009, 12, 14), QTime(9, 5, 7));
}

// A run of the package folders, every station at the package's price.
ImportSession::CropsRequest cropsRequest(
    const QStringList &packages, ImportProgress &progress, const Clock &clock)
{
    // The request keeps the addresses of the clock and the progress object, not copies, so both
    // must live until runCrops has returned. The station callbacks are left unset;
    // stationsDecidedAsData adds them afterwards.
    ImportSession::CropsRequest request;
    for (const QString &package : packages)
        request.packages.append({ package, false });
    request.clock = &clock;
    request.progress = &progress;
    return request;
}

// Keeps action texts and percentages in one list in the order they arrive, so a test can check how
// they interleave. A percentage is stored as "33 %", which tells it apart from an action text by
// its ending.
class RecordingProgress : public ImportProgress {
public:
    void setAction(const QString &text) override { steps << text; }
    void setPercent(int percent) override { steps << QStringLiteral("%1 %").arg(percent); }
    // Counts down on each call and says yes while the result is not negative. With goOn at 2 the
    // answers are yes (1), yes (0), then no (-1), and it stays at no for later calls. The default
    // of 1000 lets an ordinary run finish.
    bool keepGoing() override { return --goOn >= 0; }
    QStringList steps;
    int goOn = 1000;
};

// A game with its map, texture, shader and mods folders, and an extracted package.
struct Setup {
    // Owns everything on disk: each path in state lies below this folder, which is removed when
    // the Setup is destroyed.
    QTemporaryDir dir;
    ImportState state;
    // A time well in the past, given to the package's files, so that a copy stamped with the
    // current time can be told from one that keeps the time of its source.
    QDateTime sourceTime = QDateTime(QDate(2008, 3, 1), QTime(12, 0, 0));

    // The paths of the run are written with the system's separator, as the wizard and the
    // command line give them.
    Setup()
    {
        const QString game = native(dir.path() + QStringLiteral("/game"));
        const QString temp = native(dir.path() + QStringLiteral("/temp"));
        state.gameFolder = game;
        state.importFolder = temp;
        // The package lies directly in the temporary folder, which a successful merge empties. A
        // test that imports twice with one Setup must therefore put the package's files back
        // first.
        state.tempFolder = temp;
        state.mapFile = native(game + QStringLiteral("/data/maps/map01.i3d"));
        // This path ends with a separator while the shaders and mods folders have none. Tests
        // append names directly to texturesFolder but pass the other two through
        // Paths::withSeparator.
        state.texturesFolder = native(game + QStringLiteral("/data/maps/textures/foliage/"));
        state.shadersFolder = native(game + QStringLiteral("/data/maps/shaders"));
        state.modsFolder = native(dir.path() + QStringLiteral("/mods"));
        state.backup = true;
        state.installPriceMod = true;
        state.mode = ImportMode::Package;
        TestSupport::writeFile(
            state.mapFile, TestSupport::readFile(testData + QStringLiteral("/full-layer.i3d")));
        // The new density map, wheat_density_57.png, is created in this folder. Without it a run
        // stops before the backup, as densityMapFolderCheckedBeforeCopies shows.
        QDir().mkpath(game + QStringLiteral("/data/maps/map01"));
        QDir().mkpath(state.texturesFolder);
        QDir().mkpath(state.shadersFolder);
        QDir().mkpath(state.modsFolder);
        // The names cover the cases of the file collection: an extension in capitals, a name with
        // two dots, one with no extension, a type that is not copied and a file in a subfolder.
        // Each file contains its own name as text, which replacedFilesAreKept relies on to make a
        // file of equal content.
        for (const char *name : { "rye_diffuse.dds", "RYE_NORMAL.DDS", "a.b.dds",
                 "ryeFoliageShader.xml", "ryeMod.zip", "README", "notes.txt", "sub/inner.dds" })
            put(QString::fromLatin1(name), name);
        // A folder whose name ends like a mod's. It must not turn up in modFiles, which wholeRun
        // compares in full.
        QDir().mkpath(temp + QStringLiteral("/x.zip"));
        TestSupport::writeFile(temp + QStringLiteral("/rye.i3d"),
            TestSupport::readFile(testData + QStringLiteral("/rye.i3d")));
        // Taken last, when the map and the folders around it are in place. Anything the check
        // reports about the test map itself belongs to this baseline and is not blamed on the
        // import.
        findingsBefore = TestSupport::healthFindings(state.mapFile, game);
    }
    // What the map check finds in the map now that it did not find in the map as it was made.
    QStringList newFindings() const
    {
        // Compares the current findings with the baseline, so an empty list means that the import
        // added no finding, not that the map has none.
        return TestSupport::addedFindings(
            findingsBefore, TestSupport::healthFindings(state.mapFile, state.gameFolder));
    }
    QStringList findingsBefore;

    // Writes or overwrites a package file and sets its modification time to sourceTime. A failed
    // QVERIFY here records the failure and returns from put alone; the calling test goes on.
    void put(const QString &name, const QByteArray &bytes)
    {
        const QString path = state.importFolder + u'/' + name;
        TestSupport::writeFile(path, bytes);
        QFile file(path);
        // Setting the time needs an open file. ReadWrite keeps the bytes just written, where
        // WriteOnly would truncate them.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(sourceTime, QFileDevice::FileModificationTime));
    }
    QString native(const QString &path) const { return QDir::toNativeSeparators(path); }
};
} // namespace

// The slots share no fields, so each can run alone or in any order. What could leak between them
// is the process-wide test settings of DiskSpace and CheckedWrite, which failedStepsStopTheRun
// resets. A slot ending in _data supplies the rows for the slot of the same name.
class TestImportRun : public QObject {
    Q_OBJECT
private slots:
    void wholeRun();
    void missingPriceModAndNoBackup();
    void backupNameTakenMeanwhile();
    void failedStepsStopTheRun_data();
    void failedStepsStopTheRun();
    void replacedFilesAreKept();
    void densityMapFolderCheckedBeforeCopies_data();
    void densityMapFolderCheckedBeforeCopies();
    void failedMapWriteIsLogged();
    void packageWithoutDescription();
    void otherModesCollectNothing();
    void brokenDescriptionRaises();
    void oversizedDescriptionIsRefused();
    void closedWindowStopsTheRun();
    void severalCropsInOneSession();
    void stationsDecidedAsData_data();
    void stationsDecidedAsData();
    void checkedMapIsNotReadAgain();
    void descriptionCheckedBeforeAnything_data();
    void descriptionCheckedBeforeAnything();
    void tooLongNameCheckedBeforeBackup();
    void packagesBringingOneFileName();
};

// The reference run: backup, price mod and package files all succeed, so it fixes the exact texts,
// their order and the final state of the folders. The other tests check departures from it.
void TestImportRun::wholeRun()
{
    Setup setup;
    ImportState &state = setup.state;
    // Read before the run, because the run rewrites the file and the backup has to match the bytes
    // from before.
    const QByteArray oldMap = TestSupport::readFile(state.mapFile);
    ListLog log;
    RecordingProgress progress;
    const MergeResult result
        = runImport(state, dataFolder, FixedClock(importTime()), log, progress);
    QVERIFY2(result.written, qPrintable(result.reason));
    QCOMPARE(setup.newFindings(), QStringList());
    QCOMPARE(result.notDone, QStringList());

    const QString import = Paths::withSeparator(state.importFolder);
    const QString backup = state.mapFile + QStringLiteral(".14122009_90507");
    const QString textures = state.texturesFolder;
    const QString shaders = Paths::withSeparator(state.shadersFolder);
    const QString mods = Paths::withSeparator(state.modsFolder);
    const QString priceMod = priceModPath(dataFolder);
    // The order ignores letter case: by character code RYE_NORMAL.DDS would come first, as "R"
    // sorts before "a". The list also shows that sub/inner.dds is not collected, since just the
    // top level of the package is searched.
    QCOMPARE(state.textureFiles,
        QStringList({ import + "a.b.dds", import + "rye_diffuse.dds", import + "RYE_NORMAL.DDS" }));
    // One of the two .xml and .txt files of the package qualifies: ryeFoliageShader.xml is a
    // shader, notes.txt is left where it is.
    QCOMPARE(state.shaderFiles, QStringList(import + "ryeFoliageShader.xml"));
    // The price mod goes ahead of the package's own mods, and the folder x.zip is absent although
    // its name matches.
    QCOMPARE(state.modFiles, QStringList({ priceMod, import + "ryeMod.zip" }));
    // These lines fix the order of the steps: the backup comes before the first copy, then
    // textures, shaders and mods, and the merge starts after the last copy. A stop at one step
    // therefore leaves the later ones undone, which the rows of failedStepsStopTheRun count on.
    const QStringList expectedStart {
        "Zálohování mapy " + state.mapFile + " do souboru " + backup + " ... OK",
        "Kopírování textůry " + import + "a.b.dds do souboru " + textures + "a.b.dds ... OK",
        "Kopírování textůry " + import + "rye_diffuse.dds do souboru " + textures
            + "rye_diffuse.dds ... OK",
        "Kopírování textůry " + import + "RYE_NORMAL.DDS do souboru " + textures
            + "RYE_NORMAL.DDS ... OK",
        "Kopírování shaderu " + import + "ryeFoliageShader.xml do souboru " + shaders
            + "ryeFoliageShader.xml ... OK",
        "Kopírování MODu " + priceMod + " do souboru " + mods + "PriceMod.zip ... OK",
        "Kopírování MODu " + import + "ryeMod.zip do souboru " + mods + "ryeMod.zip ... OK",
        "Načítám mapu: " + state.mapFile,
    };
    // Just the beginning and the last line of the log are compared. What the merge writes between
    // them is left open, so new merge messages do not break this test.
    QCOMPARE(log.lines.mid(0, expectedStart.size()), expectedStart);
    QCOMPARE(log.lines.last(), QStringLiteral("Zapisuji mapu: ") + state.mapFile);
    // The run counts as three parts, at 33, 66 and 100 percent. Shaders announce no step of their
    // own: the log shows them copied between textures and mods, yet the progress moves straight
    // from one to the other.
    QCOMPARE(progress.steps,
        QStringList({ "Zálohování mapy", "Kopírování souborů textůr", "33 %",
            "Kopírování souborů MODu", "66 %", "Doplnění plodiny do mapy", "100 %" }));

    PLODEX_COMPARE_BYTES(TestSupport::readFile(backup), oldMap);
    QVERIFY(TestSupport::readFile(state.mapFile) != oldMap);
    // The copy carries over the modification time of its source; a plain rewrite of the bytes
    // would show the time of the test run.
    QCOMPARE(QFileInfo(textures + "rye_diffuse.dds").lastModified(), setup.sourceTime);
    PLODEX_COMPARE_BYTES(
        TestSupport::readFile(mods + "PriceMod.zip"), TestSupport::readFile(priceMod));
    QVERIFY(!QFileInfo::exists(textures + "inner.dds"));
    // The merge emptied the temporary folder, which was the import folder.
    QVERIFY(QDir(state.tempFolder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

// Turns two optional parts off at once: the backup by choice and the price mod by its absence.
// Neither may keep the crop from being written, but a missing mod has to be reported.
void TestImportRun::missingPriceModAndNoBackup()
{
    Setup setup;
    ImportState &state = setup.state;
    state.backup = false;
    // A data folder with the 4096.grle template and no price mod. The template is copied in so
    // that the merge has what it needs and the mod is the one thing the run goes without.
    QTemporaryDir emptyData;
    const QString templates = emptyData.filePath(QStringLiteral(".grle"));
    QDir().mkpath(templates);
    QVERIFY(QFile::copy(
        dataFolder + QStringLiteral("/.grle/4096.grle"), templates + QStringLiteral("/4096.grle")));
    ListLog log;
    RecordingProgress progress;
    const MergeResult result
        = runImport(state, emptyData.path(), FixedClock(importTime()), log, progress);
    QVERIFY(!progress.steps.contains(QStringLiteral("Zálohování mapy")));
    QVERIFY(log.lines.filter(QStringLiteral("Zálohování mapy")).isEmpty());
    // The price-display mod is not the crop's: without it the crop is still added.
    QVERIFY(log.lines.contains(QStringLiteral("Kopírování MODu ") + priceModPath(emptyData.path())
        + " do souboru " + Paths::withSeparator(state.modsFolder) + "PriceMod.zip ... CHYBA"));
    QVERIFY2(result.written, qPrintable(result.reason));
    QCOMPARE(setup.newFindings(), QStringList());
    // ... but the run says what it went without.
    QCOMPARE(result.notDone.size(), 1);
    QVERIFY2(result.notDone.first().startsWith(
                 QStringLiteral("MOD pro zobrazení cen plodin nebyl nainstalován: ")),
        qPrintable(result.notDone.first()));
}

// Each row makes one step fail; the run must end there, before the map changes, with the reason
// in the result and in the log's last line.
void TestImportRun::failedStepsStopTheRun_data()
{
    // The fault selects a branch in the test, the reason is a fragment expected in the result, and
    // cropFilesCopied says whether RYE_NORMAL.DDS has reached the game's folder by the time the
    // run stops.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("cropFilesCopied");

    QTest::newRow("no room on the disks") << "space"
                                          << "není dost místa" << false;
    QTest::newRow("backup cannot be written") << "backup"
                                              << "zálohu mapy" << false;
    QTest::newRow("shaders folder missing") << "shaders"
                                            << "ryeFoliageShader.xml" << true;
    // The price mod is tried first and fails here too, but its failure does not stop a run. The
    // reason therefore names ryeMod.zip, the first mod the crop itself brings.
    QTest::newRow("mods folder missing") << "mods"
                                         << "ryeMod.zip" << true;
    // The textures go in the order a.b.dds, rye_diffuse.dds, RYE_NORMAL.DDS. The second one fails,
    // so the third is not copied and the flag is false, although one texture is already in place.
    QTest::newRow("texture target is a folder") << "texture"
                                                << "rye_diffuse.dds" << false;
    // The density map is made during the merge, after the copies, so the flag is true even though
    // the map itself is untouched.
    QTest::newRow("density map cannot be created") << "density"
                                                   << "soubor výskytu plodin" << true;
}

void TestImportRun::failedStepsStopTheRun()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    QFETCH(bool, cropFilesCopied);
    Setup setup;
    ImportState &state = setup.state;
    const QString mapFolder = Paths::folderPart(state.mapFile);
    if (fault == QLatin1String("space")) {
        // The probe ignores the path it is asked about and reports the same disk with 4096 as its
        // room. It holds mapFolder by reference, so it has to be cleared before this function
        // ends.
        DiskSpace::setProbeForTests([&](const QString &) {
            return DiskSpace::Disk { mapFolder, 4096 };
        });
    } else if (fault == QLatin1String("backup")) {
        // Makes a checked write fail at its first operation, which in this run belongs to the
        // backup; 0 switches the failure off again.
        CheckedWrite::failOperationForTests(1);
    } else if (fault == QLatin1String("shaders")) {
        QDir(state.shadersFolder).removeRecursively();
    } else if (fault == QLatin1String("mods")) {
        QDir(state.modsFolder).removeRecursively();
    } else if (fault == QLatin1String("texture")) {
        // A folder under the name of the target cannot be replaced by a file, so the copy fails
        // although the textures folder itself is there and writable.
        QDir().mkpath(state.texturesFolder + QStringLiteral("rye_diffuse.dds"));
    } else if (fault == QLatin1String("density")) {
        // A missing folder is found before any copy (densityMapFolderCheckedBeforeCopies); a
        // folder in the new file's place only when the file is made.
        QDir().mkpath(mapFolder + QStringLiteral("/map01/wheat_density_57.png"));
    }
    // Both settings outlive the test. A guard resets them because a failed QVERIFY returns early,
    // and a setting left behind would make the following tests fail for the wrong reason.
    const auto restore = qScopeGuard([] {
        DiskSpace::setProbeForTests({});
        CheckedWrite::failOperationForTests(0);
    });
    const QByteArray oldMap = TestSupport::readFile(state.mapFile);
    ListLog log;
    RecordingProgress progress;
    const MergeResult result
        = runImport(state, dataFolder, FixedClock(importTime()), log, progress);

    QVERIFY(!result.written);
    QVERIFY2(result.reason.contains(reason), qPrintable(result.reason));
    QCOMPARE(log.lines.last(), QStringLiteral("Import plodiny přerušen: ") + result.reason);
    PLODEX_COMPARE_BYTES(TestSupport::readFile(state.mapFile), oldMap);
    // RYE_NORMAL.DDS is the last texture in the copy order, so its presence means that the
    // textures were finished.
    QCOMPARE(QFileInfo::exists(state.texturesFolder + QStringLiteral("RYE_NORMAL.DDS")),
        cropFilesCopied);
    QVERIFY(log.lines.filter(QStringLiteral("Zapisuji mapu")).isEmpty());
    // These two faults strike before or during the backup. No file named after the map may remain,
    // neither a finished backup nor part of one, and the copying of textures must not have been
    // announced.
    if (fault == QLatin1String("space") || fault == QLatin1String("backup")) {
        QVERIFY(QDir(mapFolder).entryList({ QStringLiteral("map01.i3d.*") }).isEmpty());
        QVERIFY(!progress.steps.contains(QStringLiteral("Kopírování souborů textůr")));
    }
}

// The backup is copied while the run reads the map and the package. A file that takes its name
// meanwhile is kept, and the backup goes to the next free name; a run that stops before the
// backup step leaves no backup and no part of one.
void TestImportRun::backupNameTakenMeanwhile()
{
    // Plays another program that takes the backup's name at the worst moment: when the run
    // announces the backup step, before it gives the file its final name. The path has to be set
    // before the run starts.
    class Intruder : public RecordingProgress {
    public:
        void setAction(const QString &text) override
        {
            if (text == QStringLiteral("Zálohování mapy"))
                TestSupport::writeFile(path, "written meanwhile");
            RecordingProgress::setAction(text);
        }
        QString path;
    };
    Setup setup;
    ImportState &state = setup.state;
    const QByteArray oldMap = TestSupport::readFile(state.mapFile);
    const QString stamped = state.mapFile + QStringLiteral(".14122009_90507");
    ListLog log;
    Intruder progress;
    progress.path = stamped;
    const MergeResult result
        = runImport(state, dataFolder, FixedClock(importTime()), log, progress);
    QVERIFY2(result.written, qPrintable(result.reason));
    QCOMPARE(setup.newFindings(), QStringList());
    QCOMPARE(TestSupport::readFile(stamped), QByteArray("written meanwhile"));
    // The taken name gets "-2" appended, and that file holds the map from before the run; the log
    // names the same path.
    PLODEX_COMPARE_BYTES(TestSupport::readFile(stamped + QStringLiteral("-2")), oldMap);
    QVERIFY(log.lines.contains(QStringLiteral("Zálohování mapy ") + state.mapFile
        + QStringLiteral(" do souboru ") + stamped + QStringLiteral("-2 ... OK")));

    // Stopped before the backup step (the crop is now in the map, and the user says no).
    TestSupport::writeFile(state.importFolder + QStringLiteral("/rye.i3d"),
        TestSupport::readFile(testData + QStringLiteral("/rye.i3d")));
    // The first run emptied the import folder, so the files that the description refers to are
    // written again. Without them the second run would stop for a missing file and not for the
    // crop being in the map.
    for (const char *name : { "rye_diffuse.dds", "ryeFoliageShader.xml" })
        setup.put(QString::fromLatin1(name), name);
    // Listed after the first run, so it already holds that run's backup. Hidden files are included
    // so that a temporary file left by the second run would show up as well.
    const QStringList before
        = QDir(QFileInfo(state.mapFile).path()).entryList(QDir::Files | QDir::Hidden);
    ListLog again;
    RecordingProgress plain;
    // Five seconds later the stamp would be .14122009_90512, a name not in the list taken before.
    // A backup left behind would therefore appear as an extra entry and could not pass for the
    // earlier one.
    const MergeResult stopped
        = runImport(state, dataFolder, FixedClock(importTime().addSecs(5)), again, plain);
    QVERIFY(!stopped.written);
    QVERIFY2(stopped.reason.contains(QStringLiteral("už v mapě je")), qPrintable(stopped.reason));
    QCOMPARE(QDir(QFileInfo(state.mapFile).path()).entryList(QDir::Files | QDir::Hidden), before);
}

// Files of the game or the user that a copy replaces are kept under the import's stamp; a file
// with the same content is simply written again. A backup never replaces an earlier backup.
void TestImportRun::replacedFilesAreKept()
{
    // Prepares one target for each case: a shader and a mod with other content, a texture with
    // equal content, a density map in the place of the new one, and a backup that already has this
    // second's stamp.
    Setup setup;
    ImportState &state = setup.state;
    const QString gameShader
        = Paths::withSeparator(state.shadersFolder) + QStringLiteral("ryeFoliageShader.xml");
    const QString userMod = Paths::withSeparator(state.modsFolder) + QStringLiteral("ryeMod.zip");
    const QString sameTexture = state.texturesFolder + QStringLiteral("RYE_NORMAL.DDS");
    TestSupport::writeFile(gameShader, "the game's own shader");
    TestSupport::writeFile(userMod, "the user's mod");
    // The same bytes that Setup gives the package's RYE_NORMAL.DDS, whose content is its own name.
    // This copy has nothing to keep, so no stamped file is expected for it.
    TestSupport::writeFile(sameTexture, "RYE_NORMAL.DDS");
    // The full layer gets a new one, whose density map takes the file number 57.
    const QString userDensityMap
        = setup.native(state.gameFolder + QStringLiteral("/data/maps/map01/wheat_density_57.png"));
    TestSupport::writeFile(userDensityMap, "a density map of the user's");
    const QString earlierBackup = state.mapFile + QStringLiteral(".14122009_90507");
    // With the clock fixed, this is the name the run would choose first, so its own backup must
    // move on to "-2".
    TestSupport::writeFile(earlierBackup, "an earlier backup of the same second");
    const QByteArray oldMap = TestSupport::readFile(state.mapFile);

    ListLog log;
    RecordingProgress progress;
    const MergeResult result
        = runImport(state, dataFolder, FixedClock(importTime()), log, progress);
    QVERIFY2(result.written, qPrintable(result.reason));
    QCOMPARE(setup.newFindings(), QStringList());

    QCOMPARE(
        TestSupport::readFile(earlierBackup), QByteArray("an earlier backup of the same second"));
    PLODEX_COMPARE_BYTES(TestSupport::readFile(earlierBackup + QStringLiteral("-2")), oldMap);
    QVERIFY(log.lines.contains(QStringLiteral("Zálohování mapy ") + state.mapFile
        + QStringLiteral(" do souboru ") + earlierBackup + QStringLiteral("-2 ... OK")));
    // The shader and the mod are replaced by the copy steps, the density map by the merge, yet the
    // same rule holds for the three: the old bytes move to path plus stamp, the new ones stand
    // under the path, and the log tells where the old file went.
    for (const auto &[path, old] : { std::pair { gameShader, QByteArray("the game's own shader") },
             std::pair { userMod, QByteArray("the user's mod") },
             std::pair { userDensityMap, QByteArray("a density map of the user's") } }) {
        const QString kept = path + QStringLiteral(".14122009_90507");
        QCOMPARE(TestSupport::readFile(kept), old);
        QVERIFY(TestSupport::readFile(path) != old);
        QVERIFY(log.lines.contains(QStringLiteral("Zálohování souboru ") + path
            + QStringLiteral(" do souboru ") + kept + QStringLiteral(" ... OK")));
    }
    QVERIFY(!QFileInfo::exists(sameTexture + QStringLiteral(".14122009_90507")));
}

// The rows differ in how the density maps' folder is spelled on the disk, while the map keeps
// naming it map01.
void TestImportRun::densityMapFolderCheckedBeforeCopies_data()
{
    QTest::addColumn<QString>("folder"); // the density maps' folder on the disk; empty: none
    QTest::addColumn<bool>("written");
    QTest::newRow("as the map names it") << "map01" << true;
    // On a file system that tells letter case apart, the folder is still found, and the new file
    // must land in MAP01 and not in a second folder beside it.
    QTest::newRow("in capitals") << "MAP01" << true;
    QTest::newRow("missing") << "" << false;
}

// The full layer's new density map goes beside the first one. Its folder is looked for as the
// game looks for it before anything is backed up or copied: a missing one ends the run with the
// game as it was.
void TestImportRun::densityMapFolderCheckedBeforeCopies()
{
    QFETCH(QString, folder);
    QFETCH(bool, written);
    Setup setup;
    ImportState &state = setup.state;
    const QString maps = state.gameFolder + QStringLiteral("/data/maps");
    // Setup made map01, so it is removed first; otherwise the row in capitals could find both
    // spellings and the row without a folder would have one.
    QVERIFY(QDir(maps + QStringLiteral("/map01")).removeRecursively());
    if (!folder.isEmpty())
        QVERIFY(QDir().mkpath(maps + u'/' + folder));
    const QByteArray oldMap = TestSupport::readFile(state.mapFile);
    ListLog log;
    RecordingProgress progress;
    const MergeResult result
        = runImport(state, dataFolder, FixedClock(importTime()), log, progress);
    QCOMPARE(result.written, written);
    if (written) {
        // The path uses the spelling on the disk, so the row in capitals also proves where the
        // file was put.
        QVERIFY(QFileInfo::exists(maps + u'/' + folder + QStringLiteral("/wheat_density_57.png")));
        return;
    }
    // The reason quotes the folder as the map spells it, with the system's separators, since there
    // is no folder on the disk to take a spelling from.
    const QString reason = QStringLiteral("složka souboru výskytu plodin \"%1\" neexistuje")
                               .arg(setup.native(maps + QStringLiteral("/map01")));
    QCOMPARE(result.reason, reason);
    // The whole log is this one line: no backup or copy was even attempted.
    QCOMPARE(log.lines, QStringList(QStringLiteral("Import plodiny přerušen: ") + reason));
    PLODEX_COMPARE_BYTES(TestSupport::readFile(state.mapFile), oldMap);
    QCOMPARE(QDir(maps).entryList(QDir::Files), QStringList(QStringLiteral("map01.i3d")));
    QVERIFY(QDir(state.texturesFolder).isEmpty());
    QVERIFY(QDir(state.modsFolder).isEmpty());
}

// The map cannot be written (a size limit stands in for a full disk): the old map stays and the
// log says why before the error reaches the user.
void TestImportRun::failedMapWriteIsLogged()
{
#ifdef Q_OS_UNIX
    Setup setup;
    ImportState &state = setup.state;
    // The limit set below is half the size of the map. A backup has the map's full size and would
    // hit the limit first, so the test would not reach the writing of the map.
    state.backup = false;
    const QByteArray oldMap = TestSupport::readFile(state.mapFile);
    ListLog log;
    RecordingProgress progress;
    {
        // Room for the copies and the density map, not for the map.
        const FileSizeLimit limit(oldMap.size() / 2);
        // A refused step returns a result, but a failed write of the map raises PlodexError. The
        // limit lasts for this block alone, so the checks after it run without one.
        QVERIFY_THROWS_EXCEPTION(
            PlodexError, runImport(state, dataFolder, FixedClock(importTime()), log, progress));
    }
    PLODEX_COMPARE_BYTES(TestSupport::readFile(state.mapFile), oldMap);
    // The run adds the reason to the log before the exception leaves it. "File too large" is the
    // system's own text for a file that passes its size limit.
    QVERIFY2(log.lines.last().startsWith(
                 QStringLiteral("Import plodiny přerušen: Unable to write file \"") + state.mapFile
                 + QStringLiteral("\": File too large")),
        qPrintable(log.lines.last()));
    // With the backup off, the map is the one file expected here, so neither an unfinished map nor
    // a new density map may be lying beside it.
    QCOMPARE(QDir(Paths::folderPart(state.mapFile)).entryList(QDir::Files),
        QStringList { QStringLiteral("map01.i3d") });
#else
    QSKIP("a limit on the size of a process's files (RLIMIT_FSIZE) needs a POSIX system");
#endif
}

void TestImportRun::packageWithoutDescription()
{
    // The description is moved into a subfolder and not just deleted: like the other package
    // files, it is looked for at the top level only, so the copy under sub does not count.
    Setup setup;
    ImportState &state = setup.state;
    QFile::remove(state.importFolder + QStringLiteral("/rye.i3d"));
    setup.put(QStringLiteral("sub/rye.i3d"),
        TestSupport::readFile(testData + QStringLiteral("/rye.i3d")));
    const QByteArray oldMap = TestSupport::readFile(state.mapFile);
    ListLog log;
    RecordingProgress progress;
    const MergeResult result
        = runImport(state, dataFolder, FixedClock(importTime()), log, progress);
    QVERIFY(!result.written);
    QCOMPARE(result.reason, QStringLiteral("balíček neobsahuje popis plodiny (soubor .i3d)"));
    QCOMPARE(log.lines.last(), QStringLiteral("Import plodiny přerušen: ") + result.reason);
    // The progress still ends at 100 %, so a bar does not stop half-way when there is nothing to
    // merge.
    QCOMPARE(progress.steps.last(), QStringLiteral("100 %"));
    PLODEX_COMPARE_BYTES(TestSupport::readFile(state.mapFile), oldMap);
    // The import folder is also the temporary folder. It is emptied by a merge, and as none took
    // place the package's files are still there.
    QVERIFY(QFileInfo::exists(state.importFolder + QStringLiteral("/rye_diffuse.dds")));
    // Nothing was backed up or copied before the run found that it has nothing to merge.
    QCOMPARE(QDir(Paths::folderPart(state.mapFile)).entryList(QDir::Files),
        QStringList { QStringLiteral("map01.i3d") });
    QVERIFY(QDir(state.texturesFolder).isEmpty());
    QVERIFY(QDir(state.modsFolder).isEmpty());
    QVERIFY(log.lines.filter(QStringLiteral("Kopírování")).isEmpty());
}

void TestImportRun::otherModesCollectNothing()
{
    Setup setup;
    ImportState &state = setup.state;
    // In this mode the run takes the file lists of the state as they are and does not search the
    // import folder.
    state.mode = ImportMode::Folder;
    state.backup = false;
    // A name that no search would give and no file bears. That the run tries to copy it shows that
    // the list was neither cleared nor filled again.
    state.textureFiles = QStringList { QStringLiteral("kept") };
    ListLog log;
    RecordingProgress progress;
    const MergeResult result
        = runImport(state, dataFolder, FixedClock(importTime()), log, progress);
    QVERIFY(!result.written);
    // Not even the price mod is added, although installPriceMod is still set: it joins the list
    // together with the package's own mods.
    QCOMPARE(state.modFiles, QStringList());
    QCOMPARE(log.lines.size(), 2); // the failed copy of "kept", then why nothing was merged
    QVERIFY(log.lines[0].startsWith(QStringLiteral("Kopírování textůry kept do souboru ")));
    QVERIFY(log.lines[0].endsWith(QStringLiteral(" ... CHYBA")));
}

void TestImportRun::brokenDescriptionRaises()
{
    Setup setup;
    // The XML ends inside its opening tag. The good rye.i3d is still in the package, so the
    // exception shows that a further description is read as well and that an extension in capitals
    // is recognized.
    setup.put(QStringLiteral("second.I3D"), "<Plodex name=\"x\"");
    ListLog log;
    RecordingProgress progress;
    QVERIFY_THROWS_EXCEPTION(
        PlodexError, runImport(setup.state, dataFolder, FixedClock(importTime()), log, progress));
    // The description is read before anything is written.
    QCOMPARE(progress.steps, QStringList());
}

// A description of more than 16 MiB is refused by its size before any of it is read (what
// follows its first bytes would not even be well-formed), and before anything is backed up or
// copied.
void TestImportRun::oversizedDescriptionIsRefused()
{
    Setup setup;
    ImportState &state = setup.state;
    const QString description = state.importFolder + QStringLiteral("/rye.i3d");
    QFile file(description);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // 16 << 20 is 16 777 216 bytes, and one more is the smallest size over the limit. Growing the
    // file keeps the valid XML at its start. Had the run parsed it, the padding would have raised
    // an exception as in brokenDescriptionRaises, and no result would come back.
    QVERIFY(file.resize((qint64(16) << 20) + 1));
    file.close();
    const QByteArray oldMap = TestSupport::readFile(state.mapFile);
    ListLog log;
    RecordingProgress progress;
    const MergeResult result
        = runImport(state, dataFolder, FixedClock(importTime()), log, progress);
    QVERIFY(!result.written);
    QCOMPARE(result.reason,
        QStringLiteral("popis plodiny \"%1\" má víc než 16 MB, tak velký popis Plodex nenačte")
            .arg(QDir::toNativeSeparators(description)));
    QCOMPARE(log.lines.last(), QStringLiteral("Import plodiny přerušen: ") + result.reason);
    PLODEX_COMPARE_BYTES(TestSupport::readFile(state.mapFile), oldMap);
    QCOMPARE(QDir(Paths::folderPart(state.mapFile)).entryList(QDir::Files),
        QStringList { QStringLiteral("map01.i3d") });
    QVERIFY(QDir(state.texturesFolder).isEmpty());
    QVERIFY(QDir(state.modsFolder).isEmpty());
}

void TestImportRun::closedWindowStopsTheRun()
{
    Setup setup;
    const QByteArray oldMap = TestSupport::readFile(setup.state.mapFile);
    ListLog log;
    RecordingProgress progress;
    // The answers are yes, yes and no. The third question comes before the first mod is copied, so
    // the textures are in place, the mods are not and the merge does not start.
    progress.goOn = 2; // the window closes after the texture copies
    const MergeResult result
        = runImport(setup.state, dataFolder, FixedClock(importTime()), log, progress);
    QVERIFY(!result.written);
    QVERIFY(log.lines.filter(QStringLiteral("Kopírování MODu")).isEmpty());
    QVERIFY(!log.lines.filter(QStringLiteral("Kopírování textůry")).isEmpty());
    PLODEX_COMPARE_BYTES(TestSupport::readFile(setup.state.mapFile), oldMap);
}

// Two crops through the session in one run: one backup, which the record names as the run's
// (undo puts it back), the choices of the record as they were, the progress rising to 100 %.
void TestImportRun::severalCropsInOneSession()
{
    Setup setup;
    ImportState &state = setup.state;
    const QByteArray oldMap = TestSupport::readFile(state.mapFile);
    QStringList packages;
    // Both packages come from the rye description. For spelt each "rye" in it is replaced, so the
    // file names it refers to become spelt_diffuse.dds and speltFoliageShader.xml, which are the
    // names written here.
    for (const char *crop : { "rye", "spelt" }) {
        const QString folder = setup.dir.path() + u'/' + QString::fromLatin1(crop);
        TestSupport::writeFile(folder + u'/' + QString::fromLatin1(crop) + QStringLiteral(".i3d"),
            TestSupport::readFile(testData + QStringLiteral("/rye.i3d")).replace("rye", crop));
        TestSupport::writeFile(
            folder + u'/' + QString::fromLatin1(crop) + QStringLiteral("_diffuse.dds"), crop);
        TestSupport::writeFile(
            folder + u'/' + QString::fromLatin1(crop) + QStringLiteral("FoliageShader.xml"), crop);
        packages.append(folder);
    }
    ListLog log;
    RecordingProgress progress;
    // The session is used in a fixed order: setUp takes the folders and choices, then runCrops
    // goes through the packages. setUp gets the first package as its folder, while the full list
    // travels in the request.
    ImportSession session(state, dataFolder, log);
    session.setUp(
        { packages.first(), Paths::folderPart(state.mapFile), state.texturesFolder, true, true });
    const FixedClock clock(importTime());
    const ImportSession::CropsResult result
        = session.runCrops(cropsRequest(packages, progress, clock));
    QVERIFY2(result.merge.written, qPrintable(result.merge.reason));
    // Holds the index of the package that stopped the run and is empty when none did;
    // packagesBringingOneFileName shows it set.
    QVERIFY(!result.failed);

    const QStringList backups = QDir(Paths::folderPart(state.mapFile))
                                    .entryList({ QStringLiteral("map01.i3d.*") }, QDir::Files);
    // One backup for two crops, equal to the map from before the first one. A second backup would
    // hold a map that already has rye in it, and undoing the run from it would leave that crop
    // behind.
    QCOMPARE(backups.size(), 1);
    QCOMPARE(QFileInfo(state.madeBackup).fileName(), backups.first());
    PLODEX_COMPARE_BYTES(TestSupport::readFile(state.madeBackup), oldMap);
    // The backup and the price mod are done once per run, but that must not be achieved by
    // switching off the user's choices in the state.
    QVERIFY(state.backup);
    QVERIFY(state.installPriceMod);
    // These packages bring no mods, so the single line is the price mod's, installed once for both
    // crops.
    QCOMPARE(log.lines.filter(QStringLiteral("Kopírování MODu ")).size(), 1);

    // Starts below zero so that a first report of 0 % would pass. Equal values are accepted, a
    // falling one is not.
    int last = -1;
    for (const QString &step : std::as_const(progress.steps)) {
        if (!step.endsWith(QStringLiteral(" %")))
            continue;
        // Cuts the space and the percent sign: "66 %" becomes "66".
        const int percent = step.chopped(2).toInt();
        QVERIFY2(percent >= last, qPrintable(progress.steps.join(u',')));
        last = percent;
    }
    QCOMPARE(last, 100);
    const QByteArray map = TestSupport::readFile(state.mapFile);
    QVERIFY(map.contains("name=\"rye\"") && map.contains("name=\"spelt\""));
}

// Each row damages the good description in one way. The finding begins with the path of the
// element concerned, and the test expects the same text from the run and from the package check.
void TestImportRun::descriptionCheckedBeforeAnything_data()
{
    // The description is the rye's with each pair of texts replaced.
    QTest::addColumn<QByteArrayList>("edits");
    QTest::addColumn<QString>("finding");
    QTest::addColumn<QString>("packageFile"); // one more file in the package, or empty

    QTest::newRow("no name") << QByteArrayList { "name=\"rye\" ", "" }
                             << "/Plodex: chybí atribut name"
                             << "";
    QTest::newRow("no price") << QByteArrayList { " price=\"1.4\"", "" }
                              << "/Plodex: chybí atribut price"
                              << "";
    // The text includes the closing bracket so that it matches both <Files> and </Files>. The XML
    // stays well-formed and the run stops for the absent element, not for a parse error. The next
    // two rows work the same way.
    QTest::newRow("no Files") << QByteArrayList { "Files>", "FileList>" }
                              << "/Plodex: chybí element Files"
                              << "";
    QTest::newRow("no Materials") << QByteArrayList { "Materials>", "MaterialList>" }
                                  << "/Plodex: chybí element Materials"
                                  << "";
    QTest::newRow("no FoliageMultiLayer") << QByteArrayList { "FoliageMultiLayer>", "Foliage>" }
                                          << "/Plodex: chybí element FoliageMultiLayer"
                                          << "";
    // XML names are case-sensitive, so a root spelled "plodex" is a different element.
    QTest::newRow("root in other letter case")
        << QByteArrayList { "Plodex", "plodex" } << "/plodex: kořenový element musí být Plodex"
        << "";
    // A reference "#12" needs a declaration "?12" ahead of it; the description declares 11, so the
    // changed reference points at nothing.
    QTest::newRow("reference without a declaration")
        << QByteArrayList { "materialId=\"#11\"", "materialId=\"#12\"" }
        << "/Plodex/FoliageMultiLayer/FoliageSubLayer/@materialId: odkaz \"#12\" nemá "
           "předchozí deklaraci \"?12\""
        << "";
    // Only the description changes: the package still brings rye_diffuse.dds, which nothing refers
    // to any more, and has no rye_albedo.dds.
    QTest::newRow("a file the package lacks")
        << QByteArrayList { "rye_diffuse.dds", "rye_albedo.dds" }
        << "/Plodex/Files/File[1]/@filename: soubor \"rye_albedo.dds\" v balíčku chybí"
        << "";
    // The description says "ž" as one character, the package's name as "z" and a caron.
    QTest::newRow("a file in another Unicode form")
        << QByteArrayList { "rye_diffuse.dds", "\xc5\xbeito.dds" }
        << QString::fromUtf8("/Plodex/Files/File[1]/@filename: soubor \"\xc5\xbeito.dds\" má "
                             "balíček jen v jiném tvaru Unicode")
        << QString::fromUtf8("z\xcc\x8cito.dds");
    // Setup puts notes.txt into every package, so the file is found. What stops the run is its
    // type, which the import would leave behind.
    QTest::newRow("a file the import does not copy")
        << QByteArrayList { "rye_diffuse.dds", "notes.txt" }
        << "/Plodex/Files/File[1]/@filename: soubor \"notes.txt\" balíček má, ale import "
           "kopíruje jen textury (.dds) a shadery (.xml)"
        << "";
}

// A description that the merge or the game could not use ends the run before the backup and
// before any copy: the game and the mods folder stay as they were, byte for byte, though the
// package brings a shader of the game's own name. The package check finds the same.
void TestImportRun::descriptionCheckedBeforeAnything()
{
    QFETCH(QByteArrayList, edits);
    QFETCH(QString, finding);
    QFETCH(QString, packageFile);
    Setup setup;
    ImportState &state = setup.state;
    TestSupport::writeFile(
        Paths::withSeparator(state.shadersFolder) + QStringLiteral("wheatFoliageShader.xml"),
        "the game's own shader");
    setup.put(QStringLiteral("wheatFoliageShader.xml"), "the package's shader");
    if (!packageFile.isEmpty())
        setup.put(packageFile, "DDS");
    QByteArray description = TestSupport::readFile(testData + QStringLiteral("/rye.i3d"));
    // The list is read in pairs, old text then new. The check before each replacement keeps a row
    // honest: if the test description no longer held the text, nothing would be damaged and the
    // row would test a good package.
    for (qsizetype i = 0; i + 1 < edits.size(); i += 2) {
        QVERIFY2(description.contains(edits[i]), edits[i].constData());
        description.replace(edits[i], edits[i + 1]);
    }
    setup.put(QStringLiteral("rye.i3d"), description);
    // Taken after the last preparation and before the run, so any difference found later is the
    // run's doing.
    const auto gameBefore = TestSupport::folderContents(state.gameFolder);
    const auto modsBefore = TestSupport::folderContents(state.modsFolder);

    ListLog log;
    RecordingProgress progress;
    const MergeResult result
        = runImport(state, dataFolder, FixedClock(importTime()), log, progress);
    QVERIFY(!result.written);
    QVERIFY2(result.reason.startsWith(QStringLiteral("popis plodiny rye.i3d: ") + finding),
        qPrintable(result.reason));
    QCOMPARE(log.lines.last(), QStringLiteral("Import plodiny přerušen: ") + result.reason);
    QCOMPARE(log.lines.filter(QStringLiteral("Zálohování")), QStringList());
    QCOMPARE(log.lines.filter(QStringLiteral("Kopírování")), QStringList());
    QVERIFY(TestSupport::folderContents(state.gameFolder) == gameBefore);
    QVERIFY(TestSupport::folderContents(state.modsFolder) == modsBefore);

    // The package can still be checked here because a run that stops before the merge does not
    // empty the import folder. The run puts "popis plodiny rye.i3d: " before the finding, while
    // the report starts with the finding itself.
    const PackageReport report = checkPackage(state.importFolder);
    QVERIFY2(std::any_of(report.findings.cbegin(), report.findings.cend(),
                 [&](const QString &found) { return found.startsWith(finding); }),
        qPrintable(report.findings.join(u'\n')));
}

// A name that its folder can take, but not with the suffix of the temporary file that the copy
// is written to first, ends the run before the backup.
void TestImportRun::tooLongNameCheckedBeforeBackup()
{
    Setup setup;
    ImportState &state = setup.state;
    // 247 letters and the four characters of ".dds". Common file systems allow 255 bytes for a
    // name, so this one can be created in the package, but only four bytes remain for a temporary
    // suffix.
    const QString name = QString(247, u'x') + QStringLiteral(".dds"); // 251 bytes
    setup.put(name, "DDS");
    const auto gameBefore = TestSupport::folderContents(state.gameFolder);
    const auto modsBefore = TestSupport::folderContents(state.modsFolder);
    ListLog log;
    RecordingProgress progress;
    const MergeResult result
        = runImport(state, dataFolder, FixedClock(importTime()), log, progress);
    QVERIFY(!result.written);
    QVERIFY2(
        result.reason.startsWith(QStringLiteral("jméno souboru \"%1\" je pro složku").arg(name)),
        qPrintable(result.reason));
    QVERIFY2(result.reason.contains(QStringLiteral("příliš dlouhé")), qPrintable(result.reason));
    QCOMPARE(log.lines.last(), QStringLiteral("Import plodiny přerušen: ") + result.reason);
    QVERIFY(TestSupport::folderContents(state.gameFolder) == gameBefore);
    QVERIFY(TestSupport::folderContents(state.modsFolder) == modsBefore);
    // The log and the folders show that nothing was written; this shows that the backup was not
    // even announced to the user.
    QVERIFY(!progress.steps.contains(QStringLiteral("Zálohování mapy")));
}

// Two packages of one run that bring a file of one name (in other letter case, as Windows takes
// it) are refused before either is placed: the later would replace the earlier's copy, and both
// crops would use it.
void TestImportRun::packagesBringingOneFileName()
{
    Setup setup;
    ImportState &state = setup.state;
    QStringList packages;
    for (const char *crop : { "rye", "spelt" }) {
        const QString name = QString::fromLatin1(crop);
        const QString folder = setup.dir.path() + u'/' + name;
        const QString shared = name == QLatin1String("rye") ? QStringLiteral("stubble.dds")
                                                            : QStringLiteral("Stubble.DDS");
        // The order of the two replacements matters. Replacing "rye" first would turn
        // rye_diffuse.dds into spelt_diffuse.dds, the shared name would find nothing to replace,
        // and the two packages would not clash.
        TestSupport::writeFile(folder + u'/' + name + QStringLiteral(".i3d"),
            TestSupport::readFile(testData + QStringLiteral("/rye.i3d"))
                .replace("rye_diffuse.dds", shared.toLatin1())
                .replace("rye", crop));
        TestSupport::writeFile(folder + u'/' + shared, crop);
        TestSupport::writeFile(folder + u'/' + name + QStringLiteral("FoliageShader.xml"), crop);
        packages.append(folder);
    }
    const auto gameBefore = TestSupport::folderContents(state.gameFolder);
    const auto modsBefore = TestSupport::folderContents(state.modsFolder);
    ListLog log;
    RecordingProgress progress;
    ImportSession session(state, dataFolder, log);
    session.setUp(
        { packages.first(), Paths::folderPart(state.mapFile), state.texturesFolder, true, true });
    const FixedClock clock(importTime());
    const ImportSession::CropsResult result
        = session.runCrops(cropsRequest(packages, progress, clock));
    QVERIFY(!result.merge.written);
    // The index counts from zero, so 1 is spelt: the clash is blamed on the later package, though
    // nothing of the earlier one has been placed either.
    QCOMPARE(result.failed, std::optional<qsizetype>(1));
    QCOMPARE(result.placed.outcome, ImportSession::Placed::Outcome::Conflict);
    const QString reason = result.merge.reason;
    // The reason must name both folders and both spellings, so that the user can find the two
    // files even where the names differ just in letter case.
    for (const QString &named : { packages[0], packages[1], QStringLiteral("\"stubble.dds\""),
             QStringLiteral("\"Stubble.DDS\"") })
        QVERIFY2(reason.contains(named), qPrintable(reason));
    QCOMPARE(log.lines.last(), QStringLiteral("Import plodiny přerušen: ") + reason);
    QCOMPARE(log.lines.filter(QStringLiteral("Balíček ")), QStringList());
    QVERIFY(TestSupport::folderContents(state.gameFolder) == gameBefore);
    QVERIFY(TestSupport::folderContents(state.modsFolder) == modsBefore);
}

// Builds main around a QCoreApplication, so the tests need no display. The slots defined after it
// run as well, since they are found through the class declaration and not by their place in the
// file.
QTEST_GUILESS_MAIN(TestImportRun)
void TestImportRun::stationsDecidedAsData_data()
{
    // An empty refusal means that the check accepts the stations. A ticked station gets rye at the
    // end of its list, an unticked one keeps its list. The refused row ends before the lists are
    // compared; its map is compared byte for byte instead.
    QTest::addColumn<QString>("refusal"); // what the check of the stations says
    QTest::addColumn<bool>("untick");
    QTest::addColumn<QString>("fruitTypes"); // the station's list afterwards
    QTest::newRow("all at the package's price")
        << QString() << false << QStringLiteral("wheat barley rye");
    QTest::newRow("none ticked") << QString() << true << QStringLiteral("wheat barley");
    QTest::newRow("refused by the check")
        << QStringLiteral("no such station") << false << QStringLiteral("wheat barley");
}

// The front end sees the map's stations before anything changes and decides each crop's rows;
// a refusal of the check ends the run with the game as it was.
void TestImportRun::stationsDecidedAsData()
{
    QFETCH(QString, refusal);
    QFETCH(bool, untick);
    QFETCH(QString, fruitTypes);
    Setup setup;
    ImportState &state = setup.state;
    const QByteArray oldMap = TestSupport::readFile(state.mapFile);
    const QString folder = setup.dir.path() + QStringLiteral("/rye");
    TestSupport::writeFile(folder + QStringLiteral("/rye.i3d"),
        TestSupport::readFile(testData + QStringLiteral("/rye.i3d")));
    TestSupport::writeFile(folder + QStringLiteral("/rye_diffuse.dds"), "rye");
    TestSupport::writeFile(folder + QStringLiteral("/ryeFoliageShader.xml"), "rye");
    ListLog log;
    RecordingProgress progress;
    ImportSession session(state, dataFolder, log);
    session.setUp({ folder, Paths::folderPart(state.mapFile), state.texturesFolder, true, false });
    // The request is built in a statement of its own and keeps the address of the clock. A
    // temporary clock would be gone by the time runCrops reads it.
    const FixedClock clock(importTime());
    ImportSession::CropsRequest request = cropsRequest({ folder }, progress, clock);
    QList<StationChoice> checked;
    // Called with the stations before anything changes. The returned text decides: an empty one
    // lets the run go on, any other ends it and comes back in refusedStations.
    request.checkStations = [&](const QList<StationChoice> &rows) {
        checked = rows;
        return refusal;
    };
    QStringList planned;
    // Called after the check has accepted the stations. The plan is passed by reference, so the
    // ticks set here are what the merge uses; iterating over copies of the rows would have no
    // effect.
    request.decideStations = [&](MergePlan &plan) {
        for (StationChoice &row : plan.stations) {
            planned << row.identifier + u'=' + row.multiplierText;
            row.ticked = !untick;
        }
    };
    const ImportSession::CropsResult result = session.runCrops(request);

    // If the run ended before the check was called, the list is empty and the run's own reason is
    // shown as the message.
    QVERIFY2(checked.size() == 1, qPrintable(result.merge.reason));
    QCOMPARE(checked.first().identifier, QStringLiteral("StationMill"));
    // The multiplier offered is the price from the package's description, price="1.4", carried as
    // text.
    QCOMPARE(checked.first().multiplierText, QStringLiteral("1.4"));
    QCOMPARE(result.refusedStations, refusal);
    const QString mapFolder = Paths::folderPart(state.mapFile);
    if (!refusal.isEmpty()) {
        QVERIFY(!result.merge.written);
        // A refusal comes before the plan is decided, so the second callback was not called.
        QVERIFY(planned.isEmpty());
        PLODEX_COMPARE_BYTES(TestSupport::readFile(state.mapFile), oldMap);
        QCOMPARE(QDir(mapFolder).entryList({ QStringLiteral("map01.i3d.*") }, QDir::Files),
            QStringList());
        QVERIFY(!QFileInfo::exists(state.texturesFolder + QStringLiteral("rye_diffuse.dds")));
        return;
    }
    QVERIFY2(result.merge.written, qPrintable(result.merge.reason));
    QCOMPARE(planned, QStringList { QStringLiteral("StationMill=1.4") });
    // The map is loaded again from the disk, so the list compared is the one the game would read
    // and not what the session holds in memory.
    const MapDocument written = MapDocument::load(state.mapFile);
    QString types;
    // Looks through the attributes of each entry under UserAttributes and keeps the value of the
    // last fruitTypes found.
    for (pugi::xml_node station : written.root().child("UserAttributes").children()) {
        for (pugi::xml_node attribute : station.children()) {
            if (QLatin1String(attribute.attribute("name").value()) == QLatin1String("fruitTypes"))
                types = QString::fromUtf8(attribute.attribute("value").value());
        }
    }
    QCOMPARE(types, fruitTypes);
}

// The map the health check read is the one the run merges: the file is not read again (here it
// no longer reads at all when the run inspects it).
void TestImportRun::checkedMapIsNotReadAgain()
{
    Setup setup;
    ImportState &state = setup.state;
    TestSupport::writeFile(state.importFolder + QStringLiteral("/rye.i3d"),
        TestSupport::readFile(testData + QStringLiteral("/rye.i3d")));
    state.backup = false;
    ListLog log;
    RecordingProgress progress;
    ImportSession session(state, dataFolder, log);
    // The call matters more than the comparison: it makes the session load the map and keep it.
    // The second call shows that a repeated check gives the same number of findings.
    QCOMPARE(session.checkMap().size(), session.checkMap().size());
    // Broken after the check, so any later reading of the file would raise an exception, as it
    // does for the fresh session at the end.
    TestSupport::writeFile(state.mapFile, "<i3D");
    const ImportSession::Inspection inspection = session.inspect(FixedClock(importTime()));
    QVERIFY2(inspection.stopReason.isEmpty(), qPrintable(inspection.stopReason));
    // The station comes from the map kept in memory and the crop's name from the package, so the
    // inspection did its whole work without the file.
    QCOMPARE(inspection.stations.size(), 1);
    QCOMPARE(session.cropName(), QStringLiteral("rye"));
    // Without the checked document the broken file is what the run reads.
    ImportSession again(state, dataFolder, log);
    QVERIFY_THROWS_EXCEPTION(PlodexError, again.inspect(FixedClock(importTime())));
}

#include "tst_importrun.moc"
