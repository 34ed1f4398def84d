/*
 * Runs the import and check commands of the command-line program as separate processes and judges
 * them from outside: by exit code, by the text on both output streams, by the log file, and by the
 * map and folders left on disk. Most tests build a small game, package, mods and temp folder in a
 * temporary directory, change one thing in it, run the program and compare the result with bytes
 * read before the run. Packages are given either as a folder or as an archive written here with
 * libzip. The data functions feed rows to the test of the same name. Station lists are a recurring
 * theme, because crop names and price multipliers are matched there only by position.
 */
#include "import/ImportLog.h"
#include "map/MapDocument.h"
#include "platform/CodePage.h"
#include "tests/support/HealthFindings.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {
// The folder that holds rye.i3d and full-layer.i3d. The build has to define the macro as a string
// literal, since QStringLiteral works on literals only.
const QString mergeData = QStringLiteral(PLODEX_MERGE_DATA);

// A ".pkx" of our own, written with libzip.
void writeArchive(const QString &path, const QList<QPair<QByteArray, QByteArray>> &entries)
{
    // The checks in this helper return from the enclosing function when they fail, so it has to
    // stay void. Such a failure marks the running test as failed, but the caller still goes on
    // with its next line.
    int error = 0;
    // Creates the file or starts it afresh when it exists, so no entry of an earlier archive at
    // that path is left over.
    zip_t *archive
        = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY(archive);
    // Has to outlive zip_close below. Growing the list may move the QByteArray objects but not the
    // bytes they point to, so pointers handed out for earlier entries stay good.
    QList<QByteArray> keep; // libzip reads the buffers when the archive is closed
    for (const auto &[name, bytes] : entries) {
        keep.append(bytes);
        // The final 0 tells libzip not to free the buffer; it belongs to the list.
        zip_source_t *source
            = zip_source_buffer(archive, keep.last().constData(), keep.last().size(), 0);
        // An entry of exactly the same name would be replaced. Names are compared with their
        // letter case, so "rye.i3d" and "RYE.I3D" become two entries, which archiveRefusals relies
        // on.
        QVERIFY(zip_file_add(archive, name.constData(), source, ZIP_FL_OVERWRITE) >= 0);
    }
    // The file is written only here; until this call the entries are just registered with libzip.
    QCOMPARE(zip_close(archive), 0);
}

// A second crop of our own: the rye description under another name, with files of its own.
QByteArray speltDescription()
{
    // The replacement covers each "rye" in the text, so the crop name, the file names and the
    // material name change together: rye_diffuse.dds becomes spelt_diffuse.dds and rye_mat becomes
    // spelt_mat. The price goes from 1.4 to 1.2, which lets a test tell the two crops apart by
    // their default multiplier.
    QByteArray description = TestSupport::readFile(mergeData + QStringLiteral("/rye.i3d"));
    return description.replace("rye", "spelt").replace("1.4", "1.2");
}

// A package archive of the spelt crop, with its texture and shader.
void writeSpeltPackage(const QString &path, const QByteArray &description = speltDescription())
{
    // The entry names have to match what speltDescription makes of the rye's file names, or the
    // import would refuse the package for files it lacks. A caller that wants a faulty description
    // passes its own and keeps the rest.
    writeArchive(path,
        { { "spelt.i3d", description }, { "spelt_diffuse.dds", "spelt dds" },
            { "speltFoliageShader.xml", "<Shader/>" } });
}

using Run = TestSupport::ProgramRun;

// Starts the built program and hands back its exit code and both output streams. The tests pass
// their own temporary folder as home, from which the child's environment is made.
Run cli(const QStringList &args, const QString &home)
{
    // The settings of the user who runs the tests should play no part here, so the child does not
    // simply inherit the environment.
    return TestSupport::runProgram(
        QStringLiteral(PLODEX_CLI), args, TestSupport::isolatedEnvironment(home));
}

// The real map the fixture's game holds; each test that makes a Fixture first requires it.
QString stationsMap()
{
    return TestSupport::sharedPath(QStringLiteral("fixtures/maps/farm-c-stations-450kb.i3d"));
}

// A game, a package, a mods folder and a temp folder under one temporary directory, plus the
// findings of the map check before any run. The members are initialised in the order they are
// declared: dir has to come first and game before map, because the later paths are built from the
// earlier ones.
struct Fixture {
    // Deletes the whole tree when the fixture goes out of scope, so the paths below are valid only
    // as long as the fixture lives.
    QTemporaryDir dir;
    QString game = dir.path() + QStringLiteral("/game");
    QString package = dir.path() + QStringLiteral("/package");
    QString mods = dir.path() + QStringLiteral("/mods");
    QString temp = dir.path() + QStringLiteral("/temp");
    QString log = dir.path() + QStringLiteral("/plodex.log");
    // The log and the backup tests depend on this name: a backup is looked for as map01.i3d.* in
    // the same folder.
    QString map = game + QStringLiteral("/data/maps/map01.i3d");

    // The game's map: the shared one with its stations, or the given bytes.
    explicit Fixture(const QByteArray &mapBytes = QByteArray())
    {
        // Empty bytes mean the shared map, so a test cannot ask for an empty map file this way.
        TestSupport::writeFile(
            map, mapBytes.isEmpty() ? TestSupport::readFile(stationsMap()) : mapBytes);
        // The package is complete as made here: the description and both files it names. A test
        // that wants a refusal takes away or alters one part, so that only this part can be the
        // cause.
        TestSupport::writeFile(package + QStringLiteral("/rye.i3d"),
            TestSupport::readFile(mergeData + QStringLiteral("/rye.i3d")));
        TestSupport::writeFile(package + QStringLiteral("/rye_diffuse.dds"), "dds");
        TestSupport::writeFile(package + QStringLiteral("/ryeFoliageShader.xml"), "<Shader/>");
        // The target folders exist and are empty before the run. Tests can therefore take an empty
        // foliage folder afterwards as proof that no texture was copied.
        QDir().mkpath(game + QStringLiteral("/data/maps/textures/foliage"));
        QDir().mkpath(game + QStringLiteral("/data/maps/shaders"));
        QDir().mkpath(mods);
        QDir().mkpath(temp);
        // Has to come last, when the map and the game's folders are in place, because the check
        // reads both. Taken earlier, the baseline would hold findings that the import did not
        // cause or would lack some.
        findingsBefore = TestSupport::healthFindings(map, game);
    }
    // What the map check finds in the map now that it did not find in the map as it was made.
    QStringList newFindings() const
    {
        // Checks the map again and takes away what was found at the start. The shared map may have
        // findings of its own; an empty list means that the import added none.
        return TestSupport::addedFindings(findingsBefore, TestSupport::healthFindings(map, game));
    }
    // Filled at the end of the constructor and not changed later, so after several imports
    // newFindings still compares with the map as first made.
    QStringList findingsBefore;
    // Builds the command line that the tests then edit by position: index 0 is the command and
    // index 1 the package. They replace args[1] to import an archive, insert at 2 to add a second
    // package, and remove index 1 to give none. A change of this order breaks those edits without
    // a compile error.
    QStringList args(const QStringList &more) const
    {
        // The extra arguments go to the very end. A row that gives an option without its value
        // depends on that, since nothing follows it that could be taken for the value.
        return QStringList { QStringLiteral("import"), package, QStringLiteral("--game"), game,
            QStringLiteral("--mods"), mods, QStringLiteral("--temp"), temp, QStringLiteral("--log"),
            log }
        + more;
    }
    // Returns one list of a station, such as fruitTypes, as it stands in the map on disk. A
    // station that is not found and a station without that list both give an empty string, so a
    // comparison with expected text fails in either case.
    QString stationValue(const char *station, const char *list) const
    {
        // The map is loaded anew on each call, so the value is what the program wrote and not
        // something remembered from before the run.
        const MapDocument written = MapDocument::load(map);
        for (pugi::xml_node candidate : written.root().child("UserAttributes").children()) {
            // Takes the first block in which some Attribute has the station's name as its value;
            // the attribute's own name is not looked at. Station names used in tests should
            // therefore not equal another value in an earlier block.
            if (candidate.find_child_by_attribute("Attribute", "value", station))
                return QString::fromUtf8(
                    candidate.find_child_by_attribute("Attribute", "name", list)
                        .attribute("value")
                        .value());
        }
        return {};
    }
};
} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is not a test of its own but builds the rows for the slot without that ending. Each test makes
// its own temporary folder, so none needs another to have run before it.
class TestCliImport : public QObject {
    Q_OBJECT
private slots:
    void importWithStationList();
    void importWithoutDescriptionFails();
    void importFromArchive();
    void usageErrors_data();
    void usageErrors();
    void stationForms_data();
    void stationForms();
    void descriptionRefusedBeforeCopies_data();
    void descriptionRefusedBeforeCopies();
    void oversizedDescriptionIsNotRead();
    void cropInStationListsByWholeWords();
    void sourceFolderLinksNotFollowed();
    void archiveRefusals_data();
    void archiveRefusals();
    void check_data();
    void check();
    void cropAlreadyInTheMap();
    void priceModNotCopiedIsSaid();
    void severalCropsInOneRun();
    void severalCropsAllOrNothing_data();
    void severalCropsAllOrNothing();
    void descriptionCheckedBeforeBackup_data();
    void descriptionCheckedBeforeBackup();
    void tooLongNameCheckedBeforeBackup();
    void packagesBringingOneFileName();
};

// The plain successful import from a folder. One station gets a multiplier of its own, a second
// takes the crop's own price, and the others have to stay as they were.
void TestCliImport::importWithStationList()
{
    // Stands before the fixture because the constructor reads the shared map.
    PLODEX_REQUIRE_SHARED(stationsMap());
    Fixture f;
    const Run run = cli(f.args({ QStringLiteral("--stations"),
                            QStringLiteral("StationShippingOffice=2.5,StationFreightYard"),
                            QStringLiteral("--no-backup") }),
        f.dir.path());
    // The program's error output is the failure message here and in the other tests, since an exit
    // code alone would not tell why the run failed.
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(f.newFindings(), QStringList());
    // The crop is appended as the seventh name and its multiplier as the seventh number, so the
    // two lists still pair up: rye with 2.5.
    QCOMPARE(f.stationValue("StationShippingOffice", "fruitTypes"),
        QStringLiteral("wheat barley rape maize potato sugarBeet rye"));
    QCOMPARE(f.stationValue("StationShippingOffice", "priceMultipliers"),
        QStringLiteral("1.05 0.97 0.95 0.94 1.0 1.0 2.5"));
    // No multiplier was given for this station, so it gets 1.4, the price in the rye's
    // description.
    QCOMPARE(f.stationValue("StationFreightYard", "priceMultipliers"),
        QStringLiteral("0.76 0.75 0.74 0.73 0.77 1.4"));
    // A station that the option does not list keeps its crops.
    QCOMPARE(f.stationValue("BGA_Station_name", "fruitTypes"), QStringLiteral("silage"));
    QVERIFY(
        QFileInfo::exists(f.game + QStringLiteral("/data/maps/textures/foliage/rye_diffuse.dds")));
    // The price-display mod is installed without being asked for; --no-price-mod turns it off.
    QVERIFY(QFileInfo::exists(f.mods + QStringLiteral("/PriceMod.zip")));
    // By default isEmpty looks past hidden entries, so the .plodex-temp entry that other tests
    // list by name would not count here.
    QVERIFY(QDir(f.temp).isEmpty());

    // The log: the settings block first, then the run's lines, in code page 1250.
    const QStringList lines = CodePage::fromCp1250(TestSupport::readFile(f.log))
                                  .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QVERIFY(lines.value(0).endsWith(QStringLiteral("] Nastavení importu:")));
    QVERIFY(lines.value(11).endsWith(QStringLiteral("] AG_InstallPriceMOD = ANO")));
    QVERIFY(lines.value(12).contains(QStringLiteral("] Kopírování textůry ")));
    // Writing the map comes after all the copies and station changes, so its line has to be the
    // last one.
    QVERIFY(lines.last().contains(
        QStringLiteral("] Zapisuji mapu: ") + QDir::toNativeSeparators(f.map)));
    // One line for each of the two stations listed on the command line.
    QCOMPARE(lines.filter(QStringLiteral("Přidání plodiny rye do výkupu ")).size(), 2);
}

// A package folder without a description is refused, with a reason, and the map is not touched.
void TestCliImport::importWithoutDescriptionFails()
{
    PLODEX_REQUIRE_SHARED(stationsMap());
    Fixture f;
    QFile::remove(f.package + QStringLiteral("/rye.i3d"));
    const QByteArray before = TestSupport::readFile(f.map);
    const Run run = cli(f.args({}), f.dir.path());
    // Exit code 1 stands for an import refused because of the package or the map. A usage error
    // gives 2, and an import that succeeded but could not install the price mod gives 3.
    QCOMPARE(run.exitCode, 1);
    // The text says that the package contains no crop description.
    QVERIFY2(
        run.err.contains(QStringLiteral("balíček neobsahuje popis plodiny")), qPrintable(run.err));
    PLODEX_COMPARE_BYTES(TestSupport::readFile(f.map), before);
}

// The same import from an archive. It also shows that entries in subfolders of the archive are
// left alone and that "none" leaves the stations' lists unchanged.
void TestCliImport::importFromArchive()
{
    PLODEX_REQUIRE_SHARED(stationsMap());
    Fixture f;
    const QString pkx = f.dir.path() + QStringLiteral("/rye.pkx");
    // The last entry lies in a subfolder. It is there to be ignored: a file named inner.dds in the
    // foliage folder would mean that subfolders are copied too.
    writeArchive(pkx,
        { { "rye.i3d", TestSupport::readFile(mergeData + QStringLiteral("/rye.i3d")) },
            { "rye_diffuse.dds", "dds" }, { "ryeFoliageShader.xml", "<Shader/>" },
            { "extra/inner.dds", "not copied" } });
    QStringList args = f.args({ QStringLiteral("--stations"), QStringLiteral("none") });
    // Index 1 is the package in the list that args() builds.
    args[1] = pkx;
    const Run run = cli(args, f.dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(f.newFindings(), QStringList());
    QCOMPARE(f.stationValue("StationShippingOffice", "fruitTypes"),
        QStringLiteral("wheat barley rape maize potato sugarBeet"));
    // The map refers to the texture by a path relative to its own folder, not by the name the file
    // had in the package.
    QVERIFY(MapDocument::load(f.map).root().child("Files").find_child_by_attribute(
        "File", "filename", "textures/foliage/rye_diffuse.dds"));
    QVERIFY(!QFileInfo::exists(f.game + QStringLiteral("/data/maps/textures/foliage/inner.dds")));
    const QString log = CodePage::fromCp1250(TestSupport::readFile(f.log));
    QVERIFY(log.contains(QStringLiteral("Rozbaluji archiv ")));
    // The settings are logged before the work starts, so a run that fails while unpacking still
    // shows what it was asked to do.
    QVERIFY(log.indexOf(QStringLiteral("Nastavení importu:"))
        < log.indexOf(QStringLiteral("Rozbaluji archiv ")));

    // The same archive passes the lint.
    const Run check = cli({ QStringLiteral("check"), pkx }, f.dir.path());
    QCOMPARE(check.exitCode, 0);
    QVERIFY(check.out.contains(QStringLiteral("textura: rye_diffuse.dds")));
}

// Each row gives arguments that are added to a valid command line, so the row's own argument is
// what makes it wrong. The paths of the fixture are not known yet when the rows are built; %DIR%,
// %PACKAGE% and %FIFO% stand for them and are filled in by usageErrors.
void TestCliImport::usageErrors_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<bool>("keepSource");
    QTest::newRow("unknown option") << QStringList { QStringLiteral("--fast") } << true;
    QTest::newRow("option without value") << QStringList { QStringLiteral("--stations") } << true;
    QTest::newRow("a second source that is no package")
        << QStringList { QStringLiteral("other") } << true;
    // The whole fixture folder becomes the temp folder, and the package lies inside it.
    QTest::newRow("temp holding the package")
        << QStringList { QStringLiteral("--temp"), QStringLiteral("%DIR%") } << true;
    // The only row that drops the package from the command line; it needs no extra argument to be
    // wrong.
    QTest::newRow("no source") << QStringList() << false;
    // An empty path is no path: the detected game or the default log must not stand in for it.
    QTest::newRow("empty game") << QStringList { QStringLiteral("--game"), QString() } << true;
    QTest::newRow("empty mods") << QStringList { QStringLiteral("--mods"), QString() } << true;
    QTest::newRow("empty temp") << QStringList { QStringLiteral("--temp"), QString() } << true;
    QTest::newRow("empty log") << QStringList { QStringLiteral("--log"), QString() } << true;
    // The multipliers pair up with the crop names by position: one with a blank is two.
    QTest::newRow("multiplier with a blank")
        << QStringList { QStringLiteral("--stations"), QStringLiteral("StationShippingOffice=1 2") }
        << true;
    QTest::newRow("multiplier not a number")
        << QStringList { QStringLiteral("--stations"), QStringLiteral("StationShippingOffice=abc") }
        << true;
    QTest::newRow("empty multiplier")
        << QStringList { QStringLiteral("--stations"), QStringLiteral("StationShippingOffice=") }
        << true;
    QTest::newRow("station the map lacks")
        << QStringList { QStringLiteral("--stations"), QStringLiteral("nosuch") } << true;
    // The word is "all" in small letters. In capitals it is taken for a station name, which the
    // map does not have.
    QTest::newRow("ALL in capitals")
        << QStringList { QStringLiteral("--stations"), QStringLiteral("ALL") } << true;
    // The known station is not carried out on its own: one unknown name refuses the whole list.
    QTest::newRow("one station of two the map lacks") << QStringList { QStringLiteral("--stations"),
        QStringLiteral("StationShippingOffice,Nowhere") }
                                                      << true;
    QTest::newRow("station in other letter case") << QStringList { QStringLiteral("--stations"),
        QStringLiteral("stationshippingoffice") } << true;
    // The log is read whole and appended to: a pipe hung the run, /dev/zero exhausted memory.
    QTest::newRow("log a pipe") << QStringList { QStringLiteral("--log"), QStringLiteral("%FIFO%") }
                                << true;
    QTest::newRow("log /dev/zero")
        << QStringList { QStringLiteral("--log"), QStringLiteral("/dev/zero") } << true;
    QTest::newRow("log a folder") << QStringList { QStringLiteral("--log"),
        QStringLiteral("%DIR%") } << true;
    // The source folder would be copied into itself, level after level.
    QTest::newRow("source folder holding the temp")
        << QStringList { QStringLiteral("--temp"), QStringLiteral("%PACKAGE%/temp") } << true;
    QTest::newRow("max-unpacked not a size")
        << QStringList { QStringLiteral("--max-unpacked"), QStringLiteral("lots") } << true;
    // Zero is not read as "no limit".
    QTest::newRow("max-unpacked zero")
        << QStringList { QStringLiteral("--max-unpacked"), QStringLiteral("0") } << true;
    // Replacing the crop and adding it a second time cannot both be done.
    QTest::newRow("replace and allow-duplicate")
        << QStringList { QStringLiteral("--replace"), QStringLiteral("--allow-duplicate") } << true;
}

// Rows for how --stations reads a comma, which may part two stations or stand for a decimal point.
// A row gives the lists, whether the map has a station named "3", the expected refusal, and the
// multipliers that both stations should have at the end.
void TestCliImport::stationForms_data()
{
    QTest::addColumn<QStringList>("stations"); // one --stations each
    QTest::addColumn<bool>("digitStation"); // the map has a station named "3" besides
    // The first line of a usage error (exit 2, nothing changed), or empty for an import.
    QTest::addColumn<QString>("refusal");
    // In a refused row this is the value from before the run, as nothing may change.
    QTest::addColumn<QString>("mill"); // the mill's priceMultipliers after the import
    QTest::addColumn<QString>("port");
    // The multipliers at the start. The mill's come with full-layer.i3d, the port's are written by
    // stationForms, so a change there has to be made here too. An import adds one number at the
    // end of each listed station.
    const QString mill = QStringLiteral("1 1.2");
    const QString port = QStringLiteral("1.1 0.9");
    QTest::newRow("dot") << QStringList { "StationMill=1.3" } << false << "" << mill + " 1.3"
                         << port;
    // The comma cannot part two stations: the list names one and nothing else.
    QTest::newRow("decimal comma, the one station of its list")
        << QStringList { "StationMill=1,3" } << false << "" << mill + " 1.3" << port;
    QTest::newRow("decimal comma, several --stations")
        << QStringList { "StationMill=1,3", "StationPort=2" } << false << "" << mill + " 1.3"
        << port + " 2";
    // The multiplier already has its decimal point, so the comma after 1.5 can only part two
    // stations. The port has no number of its own and gets 1.4, the rye's price.
    QTest::newRow("a station after a multiplier with a dot")
        << QStringList { "StationMill=1.5,StationPort" } << false << "" << mill + " 1.5"
        << port + " 1.4";
    // The same rule holds for a name made of digits: after 1.5 the 3 is a station. stationForms
    // checks that this station gets the crop.
    QTest::newRow("a station named by digits after a multiplier with a dot")
        << QStringList { "StationMill=1.5,3" } << true << "" << mill + " 1.5" << port;
    // Two separate options leave nothing to interpret, so the mill gets 1 and the station "3" is
    // listed as well.
    QTest::newRow("a station named by digits in a --stations of its own")
        << QStringList { "StationMill=1", "3" } << true << "" << mill + " 1" << port;
    // In a longer list the comma may part two stations as well: refused, with both ways.
    QTest::newRow("decimal comma in a list")
        << QStringList { "StationMill=1,3,StationPort=2" } << false
        << "plodex-cli import: in --stations StationMill=1,3,StationPort=2 the comma of "
           "\"StationMill=1,3\" may part two stations or stand for a decimal point; for the "
           "multiplier 1.3 write --stations StationMill=1.3,StationPort=2, or give that station "
           "a --stations of its own: --stations StationMill=1,3 --stations StationPort=2"
        << mill << port;
    // The position in the list makes no difference: the last station's comma is just as unclear.
    // The advice keeps the other station in both of its suggestions.
    QTest::newRow("decimal comma at the end of a list")
        << QStringList { "StationPort,StationMill=1,3" } << false
        << "plodex-cli import: in --stations StationPort,StationMill=1,3 the comma of "
           "\"StationMill=1,3\" may part two stations or stand for a decimal point; for the "
           "multiplier 1.3 write --stations StationPort,StationMill=1.3, or give that station "
           "a --stations of its own: --stations StationMill=1,3 --stations StationPort"
        << mill << port;
    // Only the first comma is taken for a possible decimal point. In both suggested forms the 5 is
    // left over as a station name, though the map has none of that name; the question of the comma
    // is raised first.
    QTest::newRow("two decimal commas")
        << QStringList { "StationMill=1,3,5" } << false
        << "plodex-cli import: in --stations StationMill=1,3,5 the comma of "
           "\"StationMill=1,3\" may part two stations or stand for a decimal point; for the "
           "multiplier 1.3 write --stations StationMill=1.3,5, or give that station a "
           "--stations of its own: --stations StationMill=1,3 --stations 5"
        << mill << port;
    // With the one station in its list, 1,3 would be read as 1.3, as in the row above for a map
    // without such a station. Here the map has a station "3", so both readings are possible and
    // neither is chosen.
    QTest::newRow("decimal comma where the map has a station named by the digits")
        << QStringList { "StationMill=1,3" } << true
        << "plodex-cli import: --stations StationMill=1,3 is ambiguous: the map has a station "
           "\"3\"; write --stations StationMill=1.3 for the multiplier 1.3, or --stations "
           "StationMill=1 --stations 3 for the two stations"
        << mill << port;
    // Nothing follows the comma, so there is no fraction to read; the empty part counts as a
    // station without a name.
    QTest::newRow("comma without a fraction")
        << QStringList { "StationMill=1," } << false
        << "plodex-cli import: empty station identifier in --stations" << mill << port;
    // "3.5" is not made of digits alone, so the comma parts two stations, and the second is then
    // looked up in the map and not found.
    QTest::newRow("decimal comma and a dot")
        << QStringList { "StationMill=1,3.5" } << false
        << "plodex-cli import: the map has no station \"3.5\" (it has: StationMill StationPort)"
        << mill << port;
    // Duplicates are counted across all --stations options of the run, not only within one list. A
    // station listed twice would otherwise get the crop twice or leave it open which multiplier
    // holds.
    QTest::newRow("a station listed twice")
        << QStringList { "StationMill", "StationPort,StationMill=2" } << false
        << "plodex-cli import: the station \"StationMill\" is listed twice in --stations" << mill
        << port;
    QTest::newRow("all with a list")
        << QStringList { "all", "StationMill" } << false
        << "plodex-cli import: --stations all cannot be given with another --stations" << mill
        << port;
}

// The forms of --stations on a map of our own with a mill and a port: how a comma is read.
void TestCliImport::stationForms()
{
    QFETCH(QStringList, stations);
    QFETCH(bool, digitStation);
    QFETCH(QString, refusal);
    QFETCH(QString, mill);
    QFETCH(QString, port);
    // The first arg() call fills %1, the lowest placeholder, with the node number. The call with
    // three strings then fills %2, %3 and %4 in one pass.
    const QByteArray station = "    <UserAttribute nodeId=\"%1\">\n"
                               "      <Attribute name=\"stationName\" value=\"%2\"/>\n"
                               "      <Attribute name=\"fruitTypes\" value=\"%3\"/>\n"
                               "      <Attribute name=\"priceMultipliers\" value=\"%4\"/>\n"
                               "    </UserAttribute>\n";
    QByteArray map = TestSupport::readFile(mergeData + QStringLiteral("/full-layer.i3d"));
    QByteArray more = QString::fromLatin1(station)
                          .arg(41)
                          .arg("StationPort", "wheat rape", "1.1 0.9")
                          .toLatin1();
    // The digit station has one crop, wheat, with the multiplier 1. That makes the result easy to
    // read: "1" when it was not listed, "1 1.4" when it was.
    if (digitStation)
        more += QString::fromLatin1(station).arg(42).arg("3", "wheat", "1").toLatin1();
    // Puts the new stations in front of the closing tag, so they join the mill that the file
    // already has. The text has to match the file's indentation, or nothing is inserted.
    map.replace("  </UserAttributes>", more + "  </UserAttributes>");
    Fixture f(map);
    // The map's first layer is full: the crop gets a new one beside the wheat's density map.
    TestSupport::writeFile(
        f.game + QStringLiteral("/data/maps/map01/wheat_density.grle"), "GRLE\x01\x00\x01");
    const QByteArray before = TestSupport::readFile(f.map);
    QStringList args;
    // One option for each entry of the row, so a row with two entries tests two --stations and not
    // one longer list.
    for (const QString &list : stations)
        args << QStringLiteral("--stations") << list;
    const Run run = cli(f.args(args + QStringList { QStringLiteral("--no-backup") }), f.dir.path());
    if (refusal.isEmpty()) {
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    } else {
        // A refusal is a usage error, and only the first line of the error output is compared;
        // what follows it may change freely.
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.err.section(u'\n', 0, 0), refusal);
        PLODEX_COMPARE_BYTES(TestSupport::readFile(f.map), before);
    }
    // Checked for imports and refusals alike, as the rows give the unchanged values for a refusal.
    QCOMPARE(f.stationValue("StationMill", "priceMultipliers"), mill);
    QCOMPARE(f.stationValue("StationPort", "priceMultipliers"), port);
    if (digitStation) {
        // These are the two spellings in the rows that list the station "3" and are carried out.
        // The row with StationMill=1,3 is refused on such a map, so there the station keeps its
        // single multiplier.
        const bool ticked = stations.contains(QStringLiteral("3"))
            || stations.contains(QStringLiteral("StationMill=1.5,3"));
        QCOMPARE(f.stationValue("3", "priceMultipliers"),
            ticked ? QStringLiteral("1 1.4") : QStringLiteral("1"));
    }
}

// A usage error changes nothing: the map, the package, the game's folders.
void TestCliImport::usageErrors()
{
    // The rows are fetched as copies, so the placeholders can be replaced in place.
    QFETCH(QStringList, extra);
    QFETCH(bool, keepSource);
    PLODEX_REQUIRE_SHARED(stationsMap());
    Fixture f;
#ifdef Q_OS_UNIX
    // The pipe is made for every row, whether it uses it or not. Nobody opens the other end, so a
    // program that opened it as its log would wait until the test's process limit.
    const QString fifo = f.dir.path() + QStringLiteral("/log.fifo");
    QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
#else
    if (extra.contains(QStringLiteral("%FIFO%")) || extra.contains(QStringLiteral("/dev/zero")))
        QSKIP("pipes and devices as files are a POSIX matter");
    const QString fifo;
#endif
    // Only now are the real paths known. A value without a placeholder passes through unchanged.
    for (QString &value : extra)
        value.replace(QStringLiteral("%DIR%"), f.dir.path())
            .replace(QStringLiteral("%FIFO%"), fifo)
            .replace(QStringLiteral("%PACKAGE%"), f.package);
    QStringList args = f.args(extra);
    // Takes out the package and leaves the options as they are.
    if (!keepSource)
        args.removeAt(1);
    const QByteArray before = TestSupport::readFile(f.map);
    const Run run = cli(args, f.dir.path());
    QVERIFY2(run.exitCode == 2, qPrintable(run.err));
    PLODEX_COMPARE_BYTES(TestSupport::readFile(f.map), before);
    QVERIFY(QFileInfo::exists(f.package + QStringLiteral("/rye.i3d")));
    // The copies have to come after the checks of the arguments: a texture in this folder would
    // mean that the game was changed first and the error noticed later.
    QVERIFY(QDir(f.game + QStringLiteral("/data/maps/textures/foliage")).isEmpty());
    // The row with the temp folder inside the package has to be refused before that folder is
    // made, because even an empty one would alter the user's package.
    QVERIFY(!QFileInfo::exists(f.package + QStringLiteral("/temp")));
}

// Each row gives a new opening tag for the description and the reason expected for it. The texts
// say that the crop name is not one word without spaces, or that the price is not a decimal
// number.
void TestCliImport::descriptionRefusedBeforeCopies_data()
{
    QTest::addColumn<QByteArray>("root");
    QTest::addColumn<QString>("reason");
    QTest::newRow("crop name of two words")
        << QByteArray(R"(<Plodex name="oat wheat" price="1.2">)")
        << "název plodiny \"oat wheat\" v atributu name není jedno slovo bez mezer";
    // An empty name would add a multiplier but no crop, leaving the two lists with different
    // lengths.
    QTest::newRow("empty crop name")
        << QByteArray(R"(<Plodex name="" price="1.2">)")
        << "název plodiny \"\" v atributu name není jedno slovo bez mezer";
    QTest::newRow("price in words")
        << QByteArray(R"(<Plodex name="oat" price="cheap as chips">)")
        << "cena \"cheap as chips\" v atributu price není desetinné číslo";
    // A decimal comma is refused in a description, though --stations accepts one where its meaning
    // is clear.
    QTest::newRow("price with a decimal comma")
        << QByteArray(R"(<Plodex name="oat" price="1,5">)")
        << "cena \"1,5\" v atributu price není desetinné číslo";
    // Added to a list parted by spaces, this would count as two multipliers, and a crop added
    // later would get the wrong one.
    QTest::newRow("two prices") << QByteArray(R"(<Plodex name="oat" price="1 2">)")
                                << "cena \"1 2\" v atributu price není desetinné číslo";
}

// The station lists pair crop names and multipliers by position: a name or price that would
// break the pairing ends the import before anything of the game changes, with the reason.
void TestCliImport::descriptionRefusedBeforeCopies()
{
    QFETCH(QByteArray, root);
    QFETCH(QString, reason);
    PLODEX_REQUIRE_SHARED(stationsMap());
    Fixture f;
    QByteArray description = TestSupport::readFile(mergeData + QStringLiteral("/rye.i3d"));
    // Replaces the opening tag from "<Plodex" up to and including its ">". With the tag at 40 and
    // the ">" at 79, the length is 79 + 1 - 40, or 40 characters. The rest of the description
    // stays valid, so only the name or price can cause the refusal.
    const qsizetype start = description.indexOf("<Plodex");
    description.replace(start, description.indexOf('>', start) + 1 - start, root);
    TestSupport::writeFile(f.package + QStringLiteral("/rye.i3d"), description);
    const QByteArray before = TestSupport::readFile(f.map);
    const Run run = cli(f.args({ QStringLiteral("--no-backup") }), f.dir.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    PLODEX_COMPARE_BYTES(TestSupport::readFile(f.map), before);
    QVERIFY(QDir(f.game + QStringLiteral("/data/maps/textures/foliage")).isEmpty());
    // The price mod would be installed by default, so an empty folder shows that the refusal came
    // before that step too.
    QVERIFY(QDir(f.mods).isEmpty());
    // Nothing of the package stays in the temporary folder.
    QCOMPARE(QDir(f.temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList(QStringLiteral(".plodex-temp")));
    const QString log = CodePage::fromCp1250(TestSupport::readFile(f.log));
    // The log names the attribute by its path. A reason that starts with "cena" belongs to the
    // price, any other to the name, which gives /Plodex/@price or /Plodex/@name.
    QVERIFY(log.contains(QStringLiteral("Import plodiny přerušen: popis plodiny rye.i3d: /Plodex/@")
        + (reason.startsWith(QStringLiteral("cena")) ? QStringLiteral("price: ")
                                                     : QStringLiteral("name: "))
        + reason));

    // The check reports the same reason, but on its standard output, as a finding, and not as an
    // error.
    const Run check = cli({ QStringLiteral("check"), f.package }, f.dir.path());
    QCOMPARE(check.exitCode, 1);
    QVERIFY2(check.out.contains(reason), qPrintable(check.out));
}

// A description above 16 MiB is refused by its size before any of it is read: by the import
// before anything of the game changes, and by the check as a finding, also with --game.
void TestCliImport::oversizedDescriptionIsNotRead()
{
    PLODEX_REQUIRE_SHARED(stationsMap());
    Fixture f;
    const QString description = f.package + QStringLiteral("/rye.i3d");
    QFile file(description);
    // ReadWrite keeps what the file holds; a mode that truncates would leave only zeros, and the
    // start of the description would be gone.
    QVERIFY(file.open(QIODevice::ReadWrite));
    // 16 shifted left by 20 is 16777216 bytes, and the one byte more is the smallest size over the
    // limit.
    QVERIFY(file.resize((qint64(16) << 20) + 1)); // the well-formed start, then zeros
    file.close();
    // The expected sentence for a given path. The import and the check name different files, so
    // the path is a parameter.
    const auto reason = [](const QString &path) {
        return QStringLiteral(
            "popis plodiny \"%1\" má víc než 16 MB, tak velký popis Plodex nenačte")
            .arg(QDir::toNativeSeparators(path));
    };
    const QByteArray before = TestSupport::readFile(f.map);
    const Run run = cli(f.args({}), f.dir.path());
    QCOMPARE(run.exitCode, 1);
    // The import reads the package's copy in its temporary folder.
    QVERIFY2(run.err.contains(QStringLiteral("the crop was not added: ")
                 + reason(f.temp + QStringLiteral("/rye.i3d"))),
        qPrintable(run.err));
    PLODEX_COMPARE_BYTES(TestSupport::readFile(f.map), before);
    // A backup would lie beside the map under its name with something added. The run was not given
    // --no-backup, so finding none shows that the refusal came first.
    QVERIFY(QDir(f.game + QStringLiteral("/data/maps"))
                .entryList({ QStringLiteral("map01.i3d.*") })
                .isEmpty());
    QVERIFY(QDir(f.game + QStringLiteral("/data/maps/textures/foliage")).isEmpty());

    // Run without and with the game, because the comparison with the map must not lead to the
    // large file being read after all.
    for (const QStringList &more :
        { QStringList(), QStringList { QStringLiteral("--game"), f.game } }) {
        const Run check
            = cli(QStringList { QStringLiteral("check"), f.package } + more, f.dir.path());
        QCOMPARE(check.exitCode, 1);
        // The output is split into lines, so the finding has to be a whole line and not part of a
        // longer one.
        QVERIFY2(check.out.split(u'\n').contains(QStringLiteral("rye.i3d: ") + reason(description)),
            qPrintable(check.out));
        QCOMPARE(check.err, QString());
    }
}

// "ley" is not bought where "barley" is: it is added, with its multiplier, and every station's
// two lists stay the same length.
void TestCliImport::cropInStationListsByWholeWords()
{
    PLODEX_REQUIRE_SHARED(stationsMap());
    Fixture f;
    QByteArray description = TestSupport::readFile(mergeData + QStringLiteral("/rye.i3d"));
    // Only the name attribute changes. The file and material names keep "rye", so the package
    // still has each file that its description names.
    description.replace("name=\"rye\"", "name=\"ley\"");
    TestSupport::writeFile(f.package + QStringLiteral("/rye.i3d"), description);
    const Run run
        = cli(f.args({ QStringLiteral("--stations"), QStringLiteral("StationShippingOffice=1.3") }),
            f.dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(f.newFindings(), QStringList());
    // A search for "ley" as plain text would find it at the end of "barley" and take the crop as
    // already bought there.
    QCOMPARE(f.stationValue("StationShippingOffice", "fruitTypes"),
        QStringLiteral("wheat barley rape maize potato sugarBeet ley"));
    QCOMPARE(f.stationValue("StationShippingOffice", "priceMultipliers"),
        QStringLiteral("1.05 0.97 0.95 0.94 1.0 1.0 1.3"));
    const QString log = CodePage::fromCp1250(TestSupport::readFile(f.log));
    QVERIFY(log.contains(QStringLiteral("value=\"wheat barley rape maize potato sugarBeet ley\"")));
}

// Only regular files and folders are copied out of a source folder; a link's target, however
// it was made, never reaches the game.
void TestCliImport::sourceFolderLinksNotFollowed()
{
#ifndef Q_OS_UNIX
    QSKIP("symbolic links need a POSIX system here");
#else
    PLODEX_REQUIRE_SHARED(stationsMap());
    Fixture f;
    // Lies in the fixture's folder but not in the package, so its file can reach the game only
    // through a link.
    const QString outside = f.dir.path() + QStringLiteral("/outside");
    TestSupport::writeFile(outside + QStringLiteral("/secret.dds"), "private");
    // Three kinds of entry that are no regular file or folder: a link to a file, a link to a
    // folder, and a pipe. Opening the pipe to read it would block, as nothing writes to it.
    QVERIFY(QFile::link(
        outside + QStringLiteral("/secret.dds"), f.package + QStringLiteral("/linked.dds")));
    QVERIFY(QFile::link(outside, f.package + QStringLiteral("/linkedFolder")));
    const QString fifo = f.package + QStringLiteral("/pipe.dds");
    QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const Run run
        = cli(f.args({ QStringLiteral("--stations"), QStringLiteral("none") }), f.dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(f.newFindings(), QStringList());
    const QString foliage = f.game + QStringLiteral("/data/maps/textures/foliage");
    // The rye's own texture is there and nothing else, so neither the link itself nor the file
    // behind it was copied.
    QCOMPARE(
        QDir(foliage).entryList(QDir::Files), QStringList { QStringLiteral("rye_diffuse.dds") });
    // Leaving an entry out does not fail the import, but the user is told: each of the three is
    // named in the error output while the exit code stays 0.
    for (const char *name : { "linked.dds", "linkedFolder", "pipe.dds" })
        QVERIFY2(run.err.contains(QLatin1String(name)), qPrintable(run.err));
#endif
}

// Rows for archives that cannot be unpacked. The kind tells archiveRefusals how to spoil the
// archive; the extra arguments go to both commands.
void TestCliImport::archiveRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("finding"); // what check says, after the entry's path
    // A zip keeps its list of files at the end, so the first half of one has entries but no list.
    // The text says that the archive is damaged or incomplete for that reason.
    QTest::newRow("cut off") << "cut" << QStringList()
                             << "/: archiv je poškozený nebo neúplný: chybí v něm seznam souborů";
    QTest::newRow("only PK 3 4")
        << "signature" << QStringList()
        << "/: archiv je poškozený nebo neúplný: chybí v něm seznam souborů";
    // Both names are allowed in the archive itself, but on a file system that ignores letter case
    // the second would overwrite the first.
    QTest::newRow("same name in other case")
        << "duplicate" << QStringList()
        << "RYE.I3D: archiv už obsahuje soubor rye.i3d (velikost písmen se nerozlišuje)";
    // The limit applies to the size after unpacking. The extra entry is 2 MiB of one repeated
    // letter, which packs to very little, so the size of the archive file would not show it.
    QTest::newRow("larger than asked for")
        << "large" << QStringList { QStringLiteral("--max-unpacked"), QStringLiteral("1M") }
        << "/: archiv by po rozbalení zabral 2,0 MiB, víc než povolených 1,0 MiB";
}

// A package that cannot be unpacked whole is said to be so by import and check alike, and the
// game stays as it was.
void TestCliImport::archiveRefusals()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, extra);
    QFETCH(QString, finding);
    PLODEX_REQUIRE_SHARED(stationsMap());
    Fixture f;
    const QString pkx = f.dir.path() + QStringLiteral("/rye.pkx");
    const QByteArray description = TestSupport::readFile(mergeData + QStringLiteral("/rye.i3d"));
    QList<QPair<QByteArray, QByteArray>> entries { { "rye.i3d", description },
        { "rye_diffuse.dds", "dds" }, { "ryeFoliageShader.xml", "<Shader/>" } };
    // The entry differs from rye.i3d in letter case alone; with the same spelling, writeArchive
    // would replace the first one.
    if (kind == QLatin1String("duplicate"))
        entries.append(qMakePair(QByteArray("RYE.I3D"), QByteArray("<Plodex/>")));
    // 2 shifted left by 20 is 2097152 bytes, over the row's limit of 1M and under the 3M used at
    // the end of the test.
    if (kind == QLatin1String("large"))
        entries.append(qMakePair(QByteArray("big.dds"), QByteArray(2 << 20, 'x')));
    writeArchive(pkx, entries);
    const QByteArray whole = TestSupport::readFile(pkx);
    // The archive is written whole first and then cut, since libzip would not produce a broken
    // one.
    if (kind == QLatin1String("cut"))
        TestSupport::writeFile(pkx, whole.left(whole.size() / 2));
    if (kind == QLatin1String("signature"))
        TestSupport::writeFile(pkx, QByteArray("PK\x03\x04", 4));
    const QByteArray before = TestSupport::readFile(f.map);

    QStringList args = f.args(extra);
    args[1] = pkx;
    const Run run = cli(args, f.dir.path());
    QCOMPARE(run.exitCode, 1);
    // Drops the place in front of the first ": ", which only the check prints. "RYE.I3D: archiv už
    // obsahuje" becomes "archiv už obsahuje"; a later colon in the text stays.
    const QString reason = finding.mid(finding.indexOf(QStringLiteral(": ")) + 2);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    PLODEX_COMPARE_BYTES(TestSupport::readFile(f.map), before);
    QVERIFY(QDir(f.game + QStringLiteral("/data/maps/textures/foliage")).isEmpty());

    const Run check = cli(QStringList { QStringLiteral("check"), pkx } + extra, f.dir.path());
    QCOMPARE(check.exitCode, 1);
    // The whole output is compared, so the archive's fault has to be the one finding, without
    // others that merely follow from it.
    QCOMPARE(check.out.split(u'\n', Qt::SkipEmptyParts), QStringList { finding });

    if (kind == QLatin1String("large")) {
        // An option away: a larger bound lets the same package through.
        args = f.args({ QStringLiteral("--max-unpacked"), QStringLiteral("3M") });
        args[1] = pkx;
        const Run again = cli(args, f.dir.path());
        QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    }
}

// Rows for the check of a package without a game. The findings are compared in order, so each row
// also fixes the sequence in which they are printed.
void TestCliImport::check_data()
{
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("findings");
    QTest::addColumn<QStringList>("packageFiles"); // beside the description
    const QByteArray rye = TestSupport::readFile(mergeData + QStringLiteral("/rye.i3d"));
    const QStringList ryeFiles { "rye_diffuse.dds", "ryeFoliageShader.xml" };
    QTest::newRow("clean") << rye << 0 << QStringList() << ryeFiles;
    // The game finds the files without regard to letter case.
    QTest::newRow("files in other letter case")
        << rye << 0 << QStringList() << QStringList { "RYE_DIFFUSE.DDS", "ryefoliageshader.XML" };
    // The two files that are there only resemble the ones asked for: "rye.dds" is a shorter name,
    // and "textures" is just another file. The places count from 1, as in File[1].
    QTest::newRow("files the package lacks")
        << rye << 1
        << QStringList { "/Plodex/Files/File[1]/@filename: soubor \"rye_diffuse.dds\" v balíčku "
                         "chybí",
               "/Plodex/Files/File[2]/@filename: soubor \"ryeFoliageShader.xml\" v balíčku "
               "chybí" }
        << QStringList { "rye.dds", "textures" };
    // The archive's name spells "ž" as "z" and a caron, the description as one character.
    QTest::newRow("file in another Unicode form")
        << QByteArray(rye).replace("rye_diffuse.dds", "\xc5\xbeito.dds") << 1
        << QStringList { QString::fromUtf8("/Plodex/Files/File[1]/@filename: soubor "
                                           "\"\xc5\xbeito.dds\" má balíček jen v jiném tvaru "
                                           "Unicode (stejná písmena zapsaná jinými znaky)") }
        << QStringList { QString::fromUtf8("z\xcc\x8cito.dds"), "ryeFoliageShader.xml" };
    // A "?" with a number declares an id and a "#" with the same number refers to it. "#2" fails
    // because no "?2" comes before it, and the second "?1" because the number is taken. Within one
    // element the references are reported before the declaration, so @y comes before @fileId. The
    // "#+" in numChannels gives no finding, since it stands in an attribute of the container.
    QTest::newRow("placeholders") << QByteArray(
        R"(<Plodex name="a" price="1"><Files><File fileId="?1" x="#2"/><File fileId="?1" y="#+"/></Files>
<Materials><Material materialId="?1001" a="#0" b="#wheatFoliageShader"/></Materials><FoliageMultiLayer numChannels="#+"/></Plodex>)")
                                  << 1
                                  << QStringList { "/Plodex/Files/File[1]/@x: odkaz \"#2\" nemá "
                                                   "předchozí deklaraci \"?2\"",
                                         "/Plodex/Files/File[2]/@y: \"#+\" zde nemá účinek (platí "
                                         "jen pro atributy kontejneru)",
                                         "/Plodex/Files/File[2]/@fileId: číslo 1 je už deklarováno "
                                         "v /Plodex/Files/File[1]",
                                         "/Plodex/Materials/Material/@a: odkaz \"#0\" nemá číslo "
                                         "od 1 do 1000",
                                         "/Plodex/Materials/Material/@b: odkaz "
                                         "\"#wheatFoliageShader\" nemá číslo od 1 do 1000",
                                         "/Plodex/Materials/Material/@materialId: deklarace "
                                         "\"?1001\" nemá číslo od 1 do 1000" }
                                  << QStringList();
    // The place of an element counts every child of its name before it, a processing
    // instruction too, and is left out when it is the only one.
    QTest::newRow("places among siblings") << QByteArray(
        R"(<Plodex name="a" price="1"><Files><?File pi?><File x="#2"/><Other/><File y="#3"/></Files>
<Materials><Material><Sub a="#4"/></Material><Material><Sub/><Sub b="#5"/></Material></Materials><FoliageMultiLayer/></Plodex>)")
                                           << 1
                                           << QStringList { "/Plodex/Files/File[2]/@x: odkaz "
                                                            "\"#2\" nemá "
                                                            "předchozí deklaraci \"?2\"",
                                                  "/Plodex/Files/File[3]/@y: odkaz \"#3\" nemá "
                                                  "předchozí deklaraci \"?3\"",
                                                  "/Plodex/Materials/Material[1]/Sub/@a: odkaz "
                                                  "\"#4\" nemá předchozí deklaraci \"?4\"",
                                                  "/Plodex/Materials/Material[2]/Sub[2]/@b: odkaz "
                                                  "\"#5\" nemá předchozí deklaraci \"?5\"" }
                                           << QStringList();
    // The check goes on after the first finding, so all three gaps are listed in one run. Files is
    // there, though empty, and is not reported.
    QTest::newRow("structure") << QByteArray(R"(<Plodex price="1"><Files/></Plodex>)") << 1
                               << QStringList { "/Plodex: chybí atribut name",
                                      "/Plodex: chybí element Materials",
                                      "/Plodex: chybí element FoliageMultiLayer" }
                               << QStringList();
    // Element names are compared with their letter case. Once the root is wrong nothing below it
    // is examined, so the absent name and elements are not listed as well.
    QTest::newRow("other root") << QByteArray("<plodex/>") << 1
                                << QStringList { "/plodex: kořenový element musí být Plodex" }
                                << QStringList();
}

void TestCliImport::check()
{
    // Needs neither a game nor the shared map, so these rows run also where the shared fixtures
    // are not installed.
    QFETCH(QByteArray, description);
    QFETCH(int, exitCode);
    QFETCH(QStringList, findings);
    QFETCH(QStringList, packageFiles);
    QTemporaryDir dir;
    TestSupport::writeFile(dir.path() + QStringLiteral("/crop.i3d"), description);
    // The content does not matter, as the check of these rows concerns the names of the files
    // alone.
    for (const QString &file : packageFiles)
        TestSupport::writeFile(dir.path() + u'/' + file, "x");
    const Run run = cli({ QStringLiteral("check"), dir.path() }, dir.path());
    QCOMPARE(run.exitCode, exitCode);
    QStringList found;
    // Lines indented by two spaces are left out, and what remains has to be exactly the expected
    // findings.
    for (const QString &line : run.out.split(u'\n', Qt::SkipEmptyParts)) {
        if (!line.startsWith(QStringLiteral("  ")))
            found << line;
    }
    QCOMPARE(found, findings);
}

// The same crop imported twice: the second import is refused before anything changes, unless
// --allow-duplicate; check --game says so too.
void TestCliImport::cropAlreadyInTheMap()
{
    PLODEX_REQUIRE_SHARED(stationsMap());
    Fixture f;
    Run run = cli(f.args({ QStringLiteral("--no-backup") }), f.dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(f.newFindings(), QStringList());
    // The state after the first import is what the second one has to leave alone, so the bytes are
    // taken here and not at the start.
    const QByteArray once = TestSupport::readFile(f.map);
    QCOMPARE(once.count("<FoliageSubLayer name=\"rye\""), 1);

    // Runs without --no-backup on purpose: a backup would be made by default, so its absence below
    // shows that the refusal came earlier.
    run = cli(f.args({}), f.dir.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("plodina rye už v mapě je: rye (vrstva 1)")),
        qPrintable(run.err));
    PLODEX_COMPARE_BYTES(TestSupport::readFile(f.map), once);
    QVERIFY(QDir(f.game + QStringLiteral("/data/maps"))
                .entryList({ QStringLiteral("map01.i3d.*") })
                .isEmpty());

    // Only with --game can the check know of the crop in the map; the package by itself has
    // nothing wrong.
    const Run check = cli(
        { QStringLiteral("check"), f.package, QStringLiteral("--game"), f.game }, f.dir.path());
    QCOMPARE(check.exitCode, 1);
    QVERIFY2(check.out.contains(QStringLiteral(
                 "/Plodex/FoliageMultiLayer: plodina rye už v mapě je: rye (vrstva 1)")),
        qPrintable(check.out));

    // The layer is full now: the second rye gets a new layer and a density map.
    QDir().mkpath(f.game + QStringLiteral("/data/maps/map01"));
    run = cli(f.args({ QStringLiteral("--no-backup"), QStringLiteral("--allow-duplicate") }),
        f.dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // The second import adds a sublayer and does not replace the first.
    QCOMPARE(TestSupport::readFile(f.map).count("<FoliageSubLayer name=\"rye\""), 2);
    // A crop in two layers is what the user allowed, and all the check finds new.
    const QStringList added = f.newFindings();
    // newFindings still compares with the map as first made, so a finding from either import would
    // show up here.
    QCOMPARE(added.size(), 1);
    QVERIFY2(added.first().startsWith(QStringLiteral("crop-in-two-layers: crop \"rye\"")),
        qPrintable(added.first()));
    const QString log = CodePage::fromCp1250(TestSupport::readFile(f.log));
    // The log is appended to from run to run, so it holds the refusal of the second import as well
    // as the notice of the third.
    QVERIFY(log.contains(
        QStringLiteral("Import plodiny přerušen: plodina rye už v mapě je: rye (vrstva 1)")));
    QVERIFY(log.contains(
        QStringLiteral("Plodina rye už v mapě je (rye (vrstva 1)), přidávám ji znovu")));
}

// Failing to install the price mod does not undo the import. The run ends with a code of its own
// and a warning, and the crop is in the map.
void TestCliImport::priceModNotCopiedIsSaid()
{
    PLODEX_REQUIRE_SHARED(stationsMap());
    Fixture f;
    // A folder where the price-display mod would go: the copy fails, the crop does not need it.
    QVERIFY(QDir().mkpath(f.mods + QStringLiteral("/PriceMod.zip")));
    const Run run = cli(f.args({ QStringLiteral("--no-backup") }), f.dir.path());
    // Neither 0 nor 1: a script can tell a full success and a refused import from an import that
    // lacks only the mod.
    QCOMPARE(run.exitCode, 3);
    QCOMPARE(f.newFindings(), QStringList());
    QVERIFY2(run.err.contains(QStringLiteral(
                 "plodex-cli import: warning: MOD pro zobrazení cen plodin nebyl nainstalován: ")),
        qPrintable(run.err));
    // The crop is in the map all the same.
    QVERIFY2(f.stationValue("StationShippingOffice", "fruitTypes").endsWith(QStringLiteral(" rye")),
        qPrintable(run.err));
    QVERIFY(
        QFileInfo::exists(f.game + QStringLiteral("/data/maps/textures/foliage/rye_diffuse.dds")));

    // Without the mod asked for, nothing is missing.
    Fixture g;
    // The same obstacle as before. With --no-price-mod the program does not try the copy, so the
    // folder in its way does not matter.
    QVERIFY(QDir().mkpath(g.mods + QStringLiteral("/PriceMod.zip")));
    QCOMPARE(cli(g.args({ QStringLiteral("--no-backup"), QStringLiteral("--no-price-mod") }),
                 g.dir.path())
                 .exitCode,
        0);
}

// Two crops in one run: the second numbered after the first, one backup, one read and one write
// of the map, both crops at the listed station, each crop's log lines in order.
void TestCliImport::severalCropsInOneRun()
{
    PLODEX_REQUIRE_SHARED(stationsMap());
    Fixture f;
    const QString spelt = f.dir.path() + QStringLiteral("/spelt.pkx");
    writeSpeltPackage(spelt);
    // Rye fills the first foliage layer: spelt gets a new one, with a density map beside the map.
    QDir().mkpath(f.game + QStringLiteral("/data/maps/map01"));
    QStringList args
        = f.args({ QStringLiteral("--stations"), QStringLiteral("StationShippingOffice=2.5") });
    // Right after the first package, so rye is handled first and spelt second. The numbering
    // checked below depends on this order.
    args.insert(2, spelt);
    const Run run = cli(args, f.dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    const MapDocument written = MapDocument::load(f.map);
    // Reads a number from the element of a list that has the given attribute value. An element
    // that is not found gives 0, as pugixml returns empty text for it; that is why the rye's ids
    // are first checked to be above 0.
    const auto idOf = [&](const char *list, const char *element, const char *attribute,
                          const char *value, const char *id) {
        return QByteArray(written.root()
                              .child(list)
                              .find_child_by_attribute(element, attribute, value)
                              .attribute(id)
                              .value())
            .toInt();
    };
    const int ryeTexture
        = idOf("Files", "File", "filename", "textures/foliage/rye_diffuse.dds", "fileId");
    QVERIFY(ryeTexture > 0);
    // After rye's two files, the new layer's density map, then spelt's files.
    QCOMPARE(idOf("Files", "File", "filename", "textures/foliage/spelt_diffuse.dds", "fileId"),
        ryeTexture + 3);
    // Finds the first node with the name "spelt" in document order. The material is called
    // spelt_mat and does not match, as the whole name is compared.
    const pugi::xml_node speltSublayer = written.root().find_node(
        [](pugi::xml_node node) { return QByteArray(node.attribute("name").value()) == "spelt"; });
    // With the rye's texture as 50, its shader is 51, the new density map 52 and the spelt's
    // texture 53. The layer that holds the spelt has to refer to 52.
    QCOMPARE(QByteArray(speltSublayer.parent().attribute("densityMapId").value()).toInt(),
        ryeTexture + 2);
    const int ryeMaterial = idOf("Materials", "Material", "name", "rye_mat", "materialId");
    QVERIFY(ryeMaterial > 0);
    // Material ids are counted apart from file ids, and each crop brings one material, so the
    // spelt's follows directly.
    QCOMPARE(idOf("Materials", "Material", "name", "spelt_mat", "materialId"), ryeMaterial + 1);
    const QByteArray bytes = TestSupport::readFile(f.map);
    const qsizetype rye = bytes.indexOf("<FoliageSubLayer name=\"rye\"");
    const qsizetype speltLayer = bytes.indexOf("<FoliageSubLayer name=\"spelt\"");
    QVERIFY(rye > 0 && speltLayer > rye);
    QCOMPARE(f.stationValue("StationShippingOffice", "fruitTypes"),
        QStringLiteral("wheat barley rape maize potato sugarBeet rye spelt"));
    // The multiplier given for the station applies to both crops, in place of their own prices of
    // 1.4 and 1.2.
    QCOMPARE(f.stationValue("StationShippingOffice", "priceMultipliers"),
        QStringLiteral("1.05 0.97 0.95 0.94 1.0 1.0 2.5 2.5"));
    for (const char *file : { "textures/foliage/rye_diffuse.dds",
             "textures/foliage/spelt_diffuse.dds", "shaders/speltFoliageShader.xml" })
        QVERIFY2(
            QFileInfo::exists(f.game + QStringLiteral("/data/maps/") + QLatin1String(file)), file);
    // One backup for the whole run. A second one, made between the crops, would hold a map that
    // the user never had.
    QCOMPARE(QDir(f.game + QStringLiteral("/data/maps"))
                 .entryList({ QStringLiteral("map01.i3d.*") }, QDir::Files)
                 .size(),
        1);
    QVERIFY(QDir(f.temp).isEmpty());
    QCOMPARE(f.newFindings(), QStringList());

    const QString log = CodePage::fromCp1250(TestSupport::readFile(f.log));
    // The count shows the steps done once for the run, however many packages it has: settings,
    // backup, reading and writing the map.
    QCOMPARE(log.count(QStringLiteral("Nastavení importu:")), 1);
    QCOMPARE(log.count(QStringLiteral("] Zálohování mapy ")), 1);
    QCOMPARE(log.count(QStringLiteral("] Načítám mapu: ")), 1);
    QCOMPARE(log.count(QStringLiteral("] Zapisuji mapu: ")), 1);
    const qsizetype first
        = log.indexOf(QStringLiteral("] Balíček 1/2: ") + QDir::toNativeSeparators(f.package));
    const qsizetype second
        = log.indexOf(QStringLiteral("] Balíček 2/2: ") + QDir::toNativeSeparators(spelt));
    QVERIFY2(first >= 0 && second > first, qPrintable(log));
    // The rye's copy is logged between the two package headings and the spelt's after the second,
    // so the lines of the crops are not mixed.
    QVERIFY(log.indexOf(QStringLiteral("rye_diffuse.dds do souboru")) > first);
    QVERIFY(log.indexOf(QStringLiteral("rye_diffuse.dds do souboru")) < second);
    QVERIFY(log.indexOf(QStringLiteral("spelt_diffuse.dds do souboru")) > second);
    // The map is written after the last crop's station changes; written earlier, it would lack
    // them.
    QVERIFY(log.indexOf(QStringLiteral("Přidání plodiny spelt do výkupu "))
        < log.lastIndexOf(QStringLiteral("] Zapisuji mapu: ")));
    QVERIFY(run.err.contains(QStringLiteral("package 2 of 2:")));
}

// Rows in which the first package is good and the second is not. The kind chooses how the second
// is built, the reason is a part of the expected error.
void TestCliImport::severalCropsAllOrNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("second without a description") << "no description"
                                                  << "balíček neobsahuje popis plodiny";
    QTest::newRow("second the same crop again") << "same crop"
                                                << "plodina rye už v mapě je: rye (vrstva 1)";
    // Only the rejected value is looked for, not the sentence around it.
    QTest::newRow("second with a price the stations cannot take") << "bad price"
                                                                  << "1,5";
    QTest::newRow("second not unpackable") << "cut"
                                           << "archiv je poškozený nebo neúplný";
    // The error has to name the file that could not be read; what the parser says about it is not
    // compared.
    QTest::newRow("second an unreadable description") << "broken description"
                                                      << "spelt.i3d";
}

// When one crop of several cannot be added, the map stays as it was, whichever crop it is; the
// failure names the package.
void TestCliImport::severalCropsAllOrNothing()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    PLODEX_REQUIRE_SHARED(stationsMap());
    Fixture f;
    const QString second = f.dir.path() + QStringLiteral("/second.pkx");
    // Builds the second package according to the row. Where the fault is not in the files
    // themselves, their names differ from the first package's, because two packages with a file of
    // one name are refused earlier and for another reason.
    if (kind == QLatin1String("no description")) {
        writeArchive(second, { { "spelt_diffuse.dds", "spelt dds" } });
    } else if (kind == QLatin1String("same crop")) {
        // The same crop, with files of other names than the first package's.
        writeArchive(second,
            { { "rye.i3d",
                  TestSupport::readFile(mergeData + QStringLiteral("/rye.i3d"))
                      .replace("rye_diffuse", "rye2_diffuse")
                      .replace("ryeFoliage", "rye2Foliage") },
                { "rye2_diffuse.dds", "dds" }, { "rye2FoliageShader.xml", "<Shader/>" } });
    } else if (kind == QLatin1String("bad price")) {
        // Relies on speltDescription having set the price to 1.2; with another price there the
        // replacement would find nothing and the package would be valid.
        writeSpeltPackage(second, speltDescription().replace("price=\"1.2\"", "price=\"1,5\""));
    } else if (kind == QLatin1String("cut")) {
        writeSpeltPackage(second);
        const QByteArray whole = TestSupport::readFile(second);
        TestSupport::writeFile(second, whole.left(whole.size() / 2));
    } else {
        // The elements are never closed, so this is not well-formed XML. The archive around it is
        // in order, which makes the description the cause.
        writeSpeltPackage(second, "<Plodex name=\"spelt\"><Files>");
    }
    const QByteArray before = TestSupport::readFile(f.map);
    QStringList args = f.args({});
    args.insert(2, second);
    const Run run = cli(args, f.dir.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(
        run.err.contains(QStringLiteral("package 2 of 2 (") + QDir::toNativeSeparators(second)),
        qPrintable(run.err));
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("the map was not ")), qPrintable(run.err));
    // The rye was already added when the second package failed, but only in memory. The map is
    // written once at the end, so the file on disk still has its old bytes.
    PLODEX_COMPARE_BYTES(TestSupport::readFile(f.map), before);
    QVERIFY(QDir(f.temp).isEmpty());
    // The first crop had its turn: its lines are in the log, its files copied.
    const QString log = CodePage::fromCp1250(TestSupport::readFile(f.log));
    QVERIFY(log.indexOf(QStringLiteral("] Balíček 1/2: "))
        < log.indexOf(QStringLiteral("] Balíček 2/2: ")));
    // No line about writing the map, which agrees with the unchanged bytes: the write was not even
    // begun.
    QVERIFY(!log.contains(QStringLiteral("] Zapisuji mapu: ")));

    // The same two in the other order: the first fails, nothing of the second is done.
    if (kind == QLatin1String("same crop"))
        return;
    // The repeated crop has left the test by now. Put first it would meet no rye in the map, so
    // the failure would not be reported for package 1.
    args = f.args({});
    args[1] = second;
    args.insert(2, f.package);
    const Run reversed = cli(args, f.dir.path());
    QCOMPARE(reversed.exitCode, 1);
    QVERIFY2(reversed.err.contains(QStringLiteral("package 1 of 2 (")), qPrintable(reversed.err));
    PLODEX_COMPARE_BYTES(TestSupport::readFile(f.map), before);
    QVERIFY(QDir(f.temp).isEmpty());
}

// Each row changes one piece of text in the rye's description and gives the finding that follows
// from it. Most leave the extra file empty; the last row needs one.
void TestCliImport::descriptionCheckedBeforeBackup_data()
{
    QTest::addColumn<QByteArray>("from"); // a text of the rye's description
    QTest::addColumn<QByteArray>("to"); // what it becomes
    QTest::addColumn<QString>("finding");
    QTest::addColumn<QString>("packageFile"); // one more file in the package, or empty
    QTest::newRow("no name") << QByteArray("name=\"rye\" ") << QByteArray()
                             << "/Plodex: chybí atribut name"
                             << "";
    // Matches the end of both the opening and the closing tag, so the document stays well-formed
    // and merely lacks the element.
    QTest::newRow("no Materials") << QByteArray("Materials>") << QByteArray("MaterialList>")
                                  << "/Plodex: chybí element Materials"
                                  << "";
    QTest::newRow("other root") << QByteArray("Plodex") << QByteArray("Crop")
                                << "/Crop: kořenový element musí být Plodex"
                                << "";
    // The description changes and the package does not, so the old shader file is there under a
    // name that is no longer asked for.
    QTest::newRow("a file the package lacks")
        << QByteArray("ryeFoliageShader.xml") << QByteArray("ryeShader.xml")
        << "/Plodex/Files/File[2]/@filename: soubor \"ryeShader.xml\" v balíčku chybí"
        << "";
    // The description has "ž" as one character, the bytes C5 BE. The file has "z" followed by a
    // combining caron, the bytes CC 8C. They look the same but differ byte for byte.
    QTest::newRow("a file in another Unicode form")
        << QByteArray("rye_diffuse.dds") << QByteArray("\xc5\xbeito.dds")
        << QString::fromUtf8("/Plodex/Files/File[1]/@filename: soubor \"\xc5\xbeito.dds\" má "
                             "balíček jen v jiném tvaru Unicode")
        << QString::fromUtf8("z\xcc\x8cito.dds");
}

// What check finds in a description ends the import before the backup and the copies, with the
// same words: the game and the mods folder stay byte for byte as they were, though the package
// brings a shader of the game's own name.
void TestCliImport::descriptionCheckedBeforeBackup()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, finding);
    QFETCH(QString, packageFile);
    PLODEX_REQUIRE_SHARED(stationsMap());
    Fixture f;
    // The game and the package both have this file, with different content. If the package's copy
    // were made before the check, the comparison of the folders would show it.
    TestSupport::writeFile(
        f.game + QStringLiteral("/data/maps/shaders/wheatFoliageShader.xml"), "the game's own");
    TestSupport::writeFile(f.package + QStringLiteral("/wheatFoliageShader.xml"), "the package's");
    if (!packageFile.isEmpty())
        TestSupport::writeFile(f.package + u'/' + packageFile, "dds");
    QByteArray description = TestSupport::readFile(mergeData + QStringLiteral("/rye.i3d"));
    // Guards the row itself: if the text were no longer in rye.i3d, the description would stay
    // valid and the test would examine nothing.
    QVERIFY(description.contains(from));
    TestSupport::writeFile(f.package + QStringLiteral("/rye.i3d"), description.replace(from, to));
    // Taken after all the preparations and directly before the run, so any difference comes from
    // the program.
    const auto gameBefore = TestSupport::folderContents(f.game);
    const auto modsBefore = TestSupport::folderContents(f.mods);

    const Run run = cli(f.args({}), f.dir.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("plodex-cli import: the crop was not added: popis "
                                             "plodiny rye.i3d: ")
                 + finding),
        qPrintable(run.err));
    // Compares the whole folder and not just the map, which covers a backup beside it and each
    // copied texture or shader too.
    QVERIFY(TestSupport::folderContents(f.game) == gameBefore);
    QVERIFY(TestSupport::folderContents(f.mods) == modsBefore);
    QVERIFY(!run.err.contains(QStringLiteral("Zálohování mapy")));

    const Run check = cli({ QStringLiteral("check"), f.package }, f.dir.path());
    QCOMPARE(check.exitCode, 1);
    // The line break in front makes the finding start a line, so the same words within another
    // message would not count.
    QVERIFY2(check.out.contains(u'\n' + finding), qPrintable(check.out));
}

// A name that the textures folder takes, but not with the suffix of the temporary file the copy
// is written to first: refused before the backup, not halfway through the copies.
void TestCliImport::tooLongNameCheckedBeforeBackup()
{
    PLODEX_REQUIRE_SHARED(stationsMap());
    Fixture f;
    // Common file systems allow 255 bytes for one name. These 251 fit, but leave only 4 for the
    // suffix of the temporary file.
    const QString name = QString(247, u'x') + QStringLiteral(".dds"); // 251 bytes
    // An archive: its entries are unpacked under their own names, not through a temporary file.
    const QString pkx = f.dir.path() + QStringLiteral("/rye.pkx");
    writeArchive(pkx,
        { { "rye.i3d", TestSupport::readFile(mergeData + QStringLiteral("/rye.i3d")) },
            { "rye_diffuse.dds", "dds" }, { "ryeFoliageShader.xml", "<Shader/>" },
            { name.toLatin1(), "dds" } });
    const auto gameBefore = TestSupport::folderContents(f.game);
    const auto modsBefore = TestSupport::folderContents(f.mods);
    QStringList args = f.args({});
    args[1] = pkx;
    const Run run = cli(args, f.dir.path());
    QCOMPARE(run.exitCode, 1);
    // The name is reported in full, so the user can find the file in the package. The name of the
    // folder and the words after it are left out of the first comparison, and the second looks for
    // "too long".
    QVERIFY2(
        run.err.contains(
            QStringLiteral("the crop was not added: jméno souboru \"%1\" je pro složku").arg(name)),
        qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("příliš dlouhé")), qPrintable(run.err));
    // Files with acceptable names were in the package as well; that none of them arrived shows
    // that all names are examined before the first copy.
    QVERIFY(TestSupport::folderContents(f.game) == gameBefore);
    QVERIFY(TestSupport::folderContents(f.mods) == modsBefore);
}

// Two packages of one run that bring a file of one name (here in other letter case, as Windows
// takes it): the run is refused before either is unpacked, naming both and the file.
void TestCliImport::packagesBringingOneFileName()
{
    PLODEX_REQUIRE_SHARED(stationsMap());
    Fixture f;
    const QString rye = f.dir.path() + QStringLiteral("/rye.pkx");
    const QString spelt = f.dir.path() + QStringLiteral("/spelt.pkx");
    // The description and the entry are changed to the same new name, so the package is valid by
    // itself and can be refused only because of the other one.
    writeArchive(rye,
        { { "rye.i3d",
              TestSupport::readFile(mergeData + QStringLiteral("/rye.i3d"))
                  .replace("rye_diffuse.dds", "stubble.dds") },
            { "stubble.dds", "rye's" }, { "ryeFoliageShader.xml", "<Shader/>" } });
    // Written with other capitals than in the first package, so a comparison that respects letter
    // case would not notice the clash.
    writeArchive(spelt,
        { { "spelt.i3d", speltDescription().replace("spelt_diffuse.dds", "Stubble.DDS") },
            { "Stubble.DDS", "spelt's" }, { "speltFoliageShader.xml", "<Shader/>" } });
    const auto gameBefore = TestSupport::folderContents(f.game);
    const auto modsBefore = TestSupport::folderContents(f.mods);
    QStringList args = f.args({});
    args[1] = rye;
    args.insert(2, spelt);
    const Run run = cli(args, f.dir.path());
    QCOMPARE(run.exitCode, 1);
    // The error names both archives and both spellings, so the user can see which files clash, and
    // says that nothing was changed.
    for (const QString &named : { QDir::toNativeSeparators(rye), QDir::toNativeSeparators(spelt),
             QStringLiteral("\"stubble.dds\""), QStringLiteral("\"Stubble.DDS\""),
             QStringLiteral("; nothing was changed") })
        QVERIFY2(run.err.contains(named), qPrintable(run.err));
    QVERIFY(TestSupport::folderContents(f.game) == gameBefore);
    QVERIFY(TestSupport::folderContents(f.mods) == modsBefore);
    // Hidden entries are included here, so an unpacked file of either package would be listed
    // beside .plodex-temp.
    QCOMPARE(QDir(f.temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList(QStringLiteral(".plodex-temp")));
    const QString log = CodePage::fromCp1250(TestSupport::readFile(f.log));
    // The heading of the first package is not in the log: the refusal came before the packages
    // were taken up one by one.
    QVERIFY2(!log.contains(QStringLiteral("] Balíček 1/2: ")), qPrintable(log));
}

// Gives the test a main function with a QCoreApplication and no window system, so it also runs
// without a display. The include after it is needed because the class with Q_OBJECT is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(TestCliImport)
#include "tst_cli_import.moc"
