#include "app/ImportLog.h"
#include "import/MapDocument.h"
#include "platform/CodePage.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

namespace {
const QString mergeData = QStringLiteral(PLODEX_MERGE_DATA);

// A ".pkx" of our own, written with libzip.
void writeArchive(const QString &path, const QList<QPair<QByteArray, QByteArray>> &entries)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY(archive);
    QList<QByteArray> keep; // libzip reads the buffers when the archive is closed
    for (const auto &[name, bytes] : entries) {
        keep.append(bytes);
        zip_source_t *source = zip_source_buffer(archive, keep.last().constData(), keep.last().size(), 0);
        QVERIFY(zip_file_add(archive, name.constData(), source, ZIP_FL_OVERWRITE) >= 0);
    }
    QCOMPARE(zip_close(archive), 0);
}

using Run = TestSupport::ProgramRun;

Run cli(const QStringList &args, const QString &home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Start-up must find no game and no real user folders of the machine running the tests.
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("WINEPREFIX"), home + QStringLiteral("/prefix"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/share"));
    environment.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), home + QStringLiteral("/docs"));
    return TestSupport::runProgram(QStringLiteral(PLODEX_CLI), args, environment);
}

struct Fixture {
    QTemporaryDir dir;
    QString game = dir.path() + QStringLiteral("/game");
    QString package = dir.path() + QStringLiteral("/package");
    QString mods = dir.path() + QStringLiteral("/mods");
    QString temp = dir.path() + QStringLiteral("/temp");
    QString log = dir.path() + QStringLiteral("/plodex.log");
    QString map = game + QStringLiteral("/data/maps/map01.i3d");

    Fixture()
    {
        TestSupport::writeFile(map, TestSupport::readFile(QStringLiteral(PLODEX_SHARED_DIR "/fixtures/maps/farm-c-stations-450kb.i3d")));
        TestSupport::writeFile(package + QStringLiteral("/rye.i3d"), TestSupport::readFile(mergeData + QStringLiteral("/rye.i3d")));
        TestSupport::writeFile(package + QStringLiteral("/rye_diffuse.dds"), "dds");
        QDir().mkpath(game + QStringLiteral("/data/maps/textures/foliage"));
        QDir().mkpath(mods);
        QDir().mkpath(temp);
    }
    QStringList args(const QStringList &more) const
    {
        return QStringList{QStringLiteral("import"), package, QStringLiteral("--game"), game, QStringLiteral("--mods"), mods,
                           QStringLiteral("--temp"), temp, QStringLiteral("--log"), log}
            + more;
    }
    QString stationValue(const char *station, const char *list) const
    {
        const MapDocument written = MapDocument::load(map);
        for (pugi::xml_node candidate : written.root().child("UserAttributes").children()) {
            if (candidate.find_child_by_attribute("Attribute", "value", station))
                return QString::fromUtf8(
                    candidate.find_child_by_attribute("Attribute", "name", list).attribute("value").value());
        }
        return {};
    }
};
} // namespace

class TestCliImport : public QObject {
    Q_OBJECT
private slots:
    void importWithStationList();
    void importWithoutDescriptionFails();
    void importFromArchive();
    void usageErrors_data();
    void usageErrors();
    void check_data();
    void check();
};

void TestCliImport::importWithStationList()
{
    Fixture f;
    const Run run = cli(f.args({QStringLiteral("--stations"), QStringLiteral("StationShippingOffice=2.5,StationFreightYard,Nowhere"),
                                QStringLiteral("--no-backup")}),
                        f.dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(f.stationValue("StationShippingOffice", "fruitTypes"), QStringLiteral("wheat barley rape maize potato sugarBeet rye"));
    QCOMPARE(f.stationValue("StationShippingOffice", "priceMultipliers"), QStringLiteral("1.05 0.97 0.95 0.94 1.0 1.0 2.5"));
    QCOMPARE(f.stationValue("StationFreightYard", "priceMultipliers"), QStringLiteral("0.76 0.75 0.74 0.73 0.77 1.4"));
    QCOMPARE(f.stationValue("BGA_Station_name", "fruitTypes"), QStringLiteral("silage"));
    QVERIFY(run.err.contains(QStringLiteral("Nowhere")));
    QVERIFY(QFileInfo::exists(f.game + QStringLiteral("/data/maps/textures/foliage/rye_diffuse.dds")));
    QVERIFY(QFileInfo::exists(f.mods + QStringLiteral("/PriceMod.zip")));
    QVERIFY(QDir(f.temp).isEmpty());

    // The log: the settings block first, then the run's lines, in code page 1250.
    const QStringList lines = CodePage::fromCp1250(TestSupport::readFile(f.log)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QVERIFY(lines.value(0).endsWith(QStringLiteral("] Nastavení importu:")));
    QVERIFY(lines.value(11).endsWith(QStringLiteral("] AG_InstallPriceMOD = ANO")));
    QVERIFY(lines.value(12).contains(QStringLiteral("] Kopírování textůry ")));
    QVERIFY(lines.last().contains(QStringLiteral("] Zapisuji mapu: ") + QDir::toNativeSeparators(f.map)));
    QCOMPARE(lines.filter(QStringLiteral("Přidání plodiny rye do výkupu ")).size(), 2);
}

void TestCliImport::importWithoutDescriptionFails()
{
    Fixture f;
    QFile::remove(f.package + QStringLiteral("/rye.i3d"));
    const QByteArray before = TestSupport::readFile(f.map);
    const Run run = cli(f.args({}), f.dir.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("balíček neobsahuje popis plodiny")), qPrintable(run.err));
    PLODEX_COMPARE_BYTES(TestSupport::readFile(f.map), before);
}

void TestCliImport::importFromArchive()
{
    Fixture f;
    const QString pkx = f.dir.path() + QStringLiteral("/rye.pkx");
    writeArchive(pkx, {{"rye.i3d", TestSupport::readFile(mergeData + QStringLiteral("/rye.i3d"))},
                       {"rye_diffuse.dds", "dds"},
                       {"extra/inner.dds", "not copied"}});
    QStringList args = f.args({QStringLiteral("--stations"), QStringLiteral("none")});
    args[1] = pkx;
    const Run run = cli(args, f.dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(f.stationValue("StationShippingOffice", "fruitTypes"), QStringLiteral("wheat barley rape maize potato sugarBeet"));
    QVERIFY(MapDocument::load(f.map).root().child("Files").find_child_by_attribute("File", "filename",
                                                                                 "textures/foliage/rye_diffuse.dds"));
    QVERIFY(!QFileInfo::exists(f.game + QStringLiteral("/data/maps/textures/foliage/inner.dds")));
    const QString log = CodePage::fromCp1250(TestSupport::readFile(f.log));
    QVERIFY(log.contains(QStringLiteral("Rozbaluji archiv ")));
    QVERIFY(log.indexOf(QStringLiteral("Nastavení importu:")) < log.indexOf(QStringLiteral("Rozbaluji archiv ")));

    // The same archive passes the lint.
    const Run check = cli({QStringLiteral("check"), pkx}, f.dir.path());
    QCOMPARE(check.exitCode, 0);
    QVERIFY(check.out.contains(QStringLiteral("textura: rye_diffuse.dds")));
}

void TestCliImport::usageErrors_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<bool>("keepSource");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--fast")} << true;
    QTest::newRow("option without value") << QStringList{QStringLiteral("--stations")} << true;
    QTest::newRow("two sources") << QStringList{QStringLiteral("other")} << true;
    QTest::newRow("temp holding the package") << QStringList{QStringLiteral("--temp"), QStringLiteral("..")} << true;
    QTest::newRow("no source") << QStringList() << false;
}

void TestCliImport::usageErrors()
{
    QFETCH(QStringList, extra);
    QFETCH(bool, keepSource);
    Fixture f;
    QStringList args = f.args(extra);
    if (extra.value(0) == QLatin1String("--temp"))
        args = f.args({QStringLiteral("--temp"), f.dir.path()});
    if (!keepSource)
        args.removeAt(1);
    const QByteArray before = TestSupport::readFile(f.map);
    QCOMPARE(cli(args, f.dir.path()).exitCode, 2);
    PLODEX_COMPARE_BYTES(TestSupport::readFile(f.map), before);
    QVERIFY(QFileInfo::exists(f.package + QStringLiteral("/rye.i3d")));
}

void TestCliImport::check_data()
{
    QTest::addColumn<QByteArray>("description");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("findings");
    QTest::newRow("clean") << TestSupport::readFile(mergeData + QStringLiteral("/rye.i3d")) << 0 << QStringList();
    QTest::newRow("placeholders")
        << QByteArray(R"(<Plodex name="a" price="1"><Files><File fileId="?1" x="#2"/><File fileId="?1" y="#+"/></Files>
<Materials><Material materialId="?1001" a="#0" b="#wheatFoliageShader"/></Materials><FoliageMultiLayer numChannels="#+"/></Plodex>)")
        << 1
        << QStringList{"/Plodex/Files/File[1]/@x: odkaz \"#2\" nemá předchozí deklaraci \"?2\"",
                       "/Plodex/Files/File[2]/@y: \"#+\" zde nemá účinek (platí jen pro atributy kontejneru)",
                       "/Plodex/Files/File[2]/@fileId: číslo 1 je už deklarováno v /Plodex/Files/File[1]",
                       "/Plodex/Materials/Material/@a: odkaz \"#0\" nemá číslo od 1 do 1000",
                       "/Plodex/Materials/Material/@b: odkaz \"#wheatFoliageShader\" nemá číslo od 1 do 1000",
                       "/Plodex/Materials/Material/@materialId: deklarace \"?1001\" nemá číslo od 1 do 1000"};
    QTest::newRow("structure") << QByteArray(R"(<Plodex price="1"><Files/></Plodex>)") << 1
                               << QStringList{"/Plodex: chybí atribut name", "/Plodex: chybí element Materials",
                                              "/Plodex: chybí element FoliageMultiLayer"};
    QTest::newRow("other root") << QByteArray("<plodex/>") << 1
                                << QStringList{"/plodex: kořenový element musí být Plodex"};
}

void TestCliImport::check()
{
    QFETCH(QByteArray, description);
    QFETCH(int, exitCode);
    QFETCH(QStringList, findings);
    QTemporaryDir dir;
    TestSupport::writeFile(dir.path() + QStringLiteral("/crop.i3d"), description);
    const Run run = cli({QStringLiteral("check"), dir.path()}, dir.path());
    QCOMPARE(run.exitCode, exitCode);
    QStringList found;
    for (const QString &line : run.out.split(u'\n', Qt::SkipEmptyParts)) {
        if (!line.startsWith(QStringLiteral("  ")))
            found << line;
    }
    QCOMPARE(found, findings);
}

QTEST_GUILESS_MAIN(TestCliImport)
#include "tst_cli_import.moc"
