// Updating a crop to a newer package (import --replace) through the real plodex-cli: the map comes
// out as an import of the new package into the map without the old one, every other crop as it
// was, one backup, the old crop's files kept aside, and nothing changed when the write fails.

#include "platform/CodePage.h"
#include "platform/RunLock.h"
#include "tests/support/HealthFindings.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString mergeData = QStringLiteral(PLODEX_MERGE_DATA);
using Run = TestSupport::ProgramRun;

Run cli(const QStringList &args, const QString &home)
{
    return TestSupport::runProgram(
        QStringLiteral(PLODEX_CLI), args, TestSupport::isolatedEnvironment(home));
}

// A package folder of a crop made from the rye description. Version 1 sells at 1.4 with the
// shader "<crop>FoliageShader.xml"; version 2 sells at 1.8, brings a texture of other bytes
// under the same name and its shader under a new name, so that the old shader is named by
// nothing once the crop is replaced.
QString writePackage(const QString &folder, const QString &crop, int version)
{
    QByteArray description = TestSupport::readFile(mergeData + QStringLiteral("/rye.i3d"));
    description.replace("rye", crop.toUtf8());
    const QString shader = crop
        + (version == 1 ? QStringLiteral("FoliageShader.xml")
                        : QStringLiteral("NewFoliageShader.xml"));
    if (version == 2)
        description.replace("1.4", "1.8").replace("FoliageShader.xml", "NewFoliageShader.xml");
    TestSupport::writeFile(folder + u'/' + crop + QStringLiteral(".i3d"), description);
    TestSupport::writeFile(folder + u'/' + crop + QStringLiteral("_diffuse.dds"),
        "DDS " + crop.toUtf8() + " version " + QByteArray::number(version));
    TestSupport::writeFile(
        folder + u'/' + shader, "<Shader version=\"" + QByteArray::number(version) + "\"/>");
    return folder;
}

// A game holding one of the maps, with what an import into it reads.
struct Game {
    QTemporaryDir dir;
    QString game = dir.path() + QStringLiteral("/game");
    QString maps = game + QStringLiteral("/data/maps");
    QString map = maps + QStringLiteral("/map01.i3d");
    QString mods = dir.path() + QStringLiteral("/mods");
    QString temp = dir.path() + QStringLiteral("/temp");
    QString log = dir.path() + QStringLiteral("/plodex.log");
    QStringList findingsBefore;

    explicit Game(const QString &mapSource)
    {
        TestSupport::writeFile(map, TestSupport::readFile(mapSource));
        // The first layer's density map of the full-layer map: a new layer is made after it.
        TestSupport::writeFile(
            maps + QStringLiteral("/map01/wheat_density.grle"), "GRLE\x01\x00\x01");
        QDir().mkpath(maps + QStringLiteral("/textures/foliage"));
        QDir().mkpath(maps + QStringLiteral("/shaders"));
        QDir().mkpath(mods);
        QDir().mkpath(temp);
        findingsBefore = TestSupport::healthFindings(map, game);
    }
    QString package(const QString &crop, int version) const
    {
        return writePackage(
            dir.path() + QStringLiteral("/%1-%2").arg(crop).arg(version), crop, version);
    }
    QStringList args(const QStringList &packages, const QStringList &more = {}) const
    {
        return QStringList { QStringLiteral("import") } + packages
            + QStringList { QStringLiteral("--game"), game, QStringLiteral("--mods"), mods,
                  QStringLiteral("--temp"), temp, QStringLiteral("--log"), log,
                  QStringLiteral("--no-price-mod") }
        + more;
    }
    Run import(const QStringList &packages, const QStringList &more = {}) const
    {
        return cli(args(packages, more), dir.path());
    }
    // Imports without a backup: the backups a test looks at are then the replacement's alone.
    void importFirst(const QStringList &packages) const
    {
        const Run run = import(packages, { QStringLiteral("--no-backup") });
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    }
    QByteArray mapBytes() const { return TestSupport::readFile(map); }
    QString texture(const QString &crop) const
    {
        return maps + QStringLiteral("/textures/foliage/") + crop + QStringLiteral("_diffuse.dds");
    }
    QString shader(const QString &crop, int version) const
    {
        return maps + QStringLiteral("/shaders/") + crop
            + (version == 1 ? QStringLiteral("FoliageShader.xml")
                            : QStringLiteral("NewFoliageShader.xml"));
    }
    QString logText() const { return CodePage::fromCp1250(TestSupport::readFile(log)); }
    QStringList newFindings() const
    {
        return TestSupport::addedFindings(findingsBefore, TestSupport::healthFindings(map, game));
    }
};

// The files kept beside one, named after it and a stamp, with their bytes.
QList<QByteArray> keptBeside(const QString &file)
{
    const QFileInfo info(file);
    QList<QByteArray> kept;
    for (const QString &name :
        info.dir().entryList({ info.fileName() + QStringLiteral(".*") }, QDir::Files)) {
        if (!name.endsWith(QLatin1String(".plodex-lock"))) // a run's lock, not a kept file
            kept.append(TestSupport::readFile(info.dir().filePath(name)));
    }
    return kept;
}

// The map with the crop taken out by plodex-cli remove, from a copy of the given bytes.
QByteArray withoutCrop(const QByteArray &mapBytes, const QString &crop)
{
    QTemporaryDir dir;
    const QString map = dir.path() + QStringLiteral("/maps/map01.i3d");
    TestSupport::writeFile(map, mapBytes);
    const Run run = cli({ QStringLiteral("remove"), crop, map, QStringLiteral("--no-backup"),
                            QStringLiteral("--log"), dir.path() + QStringLiteral("/plodex.log") },
        dir.path());
    if (run.exitCode != 0)
        return "remove failed: " + run.err.toUtf8();
    return TestSupport::readFile(map);
}

void addMapColumns()
{
    QTest::addColumn<QString>("mapSource");
    // A real map whose first layer has room, and a map whose full first layer makes the import
    // add a layer with a density map of its own.
    QTest::newRow("stations map") << TestSupport::sharedPath(
        QStringLiteral("fixtures/maps/farm-c-stations-450kb.i3d"));
    QTest::newRow("full first layer") << mergeData + QStringLiteral("/full-layer.i3d");
}
} // namespace

class TestCliReplace : public QObject {
    Q_OBJECT
private slots:
    void replacedAsImportedAnew_data();
    void replacedAsImportedAnew();
    void otherCropStays_data();
    void otherCropStays();
    void severalCropsReplacedInOneRun();
    void cropNotInMapIsImported();
    void failedRenameAtEveryPoint();
    void mapHeldByAnotherRun();
};

// Import version 1, then replace it with version 2: the map is byte for byte the map of importing
// version 2 into the map as it was (the removal is the merge's exact inverse, so even the ids come
// out the same). One backup, holding the map with version 1; the texture that version 2 brings
// again replaces the old one, which is kept beside; the shader only version 1 named is kept aside.
void TestCliReplace::replacedAsImportedAnew()
{
    QFETCH(QString, mapSource);
    PLODEX_REQUIRE_SHARED(mapSource);
    QByteArray expected;
    {
        Game fresh(mapSource);
        fresh.importFirst({ fresh.package(QStringLiteral("rye"), 2) });
        expected = fresh.mapBytes();
    }
    Game g(mapSource);
    g.importFirst({ g.package(QStringLiteral("rye"), 1) });
    const QByteArray withOld = g.mapBytes();
    const QString oldShader = g.shader(QStringLiteral("rye"), 1);
    QVERIFY(QFileInfo::exists(oldShader));

    const Run run
        = g.import({ g.package(QStringLiteral("rye"), 2) }, { QStringLiteral("--replace") });
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    PLODEX_COMPARE_BYTES(g.mapBytes(), expected);
    QCOMPARE(keptBeside(g.map), QList<QByteArray> { withOld });
    QCOMPARE(
        TestSupport::readFile(g.texture(QStringLiteral("rye"))), QByteArray("DDS rye version 2"));
    QCOMPARE(
        keptBeside(g.texture(QStringLiteral("rye"))), QList<QByteArray> { "DDS rye version 1" });
    QVERIFY(!QFileInfo::exists(oldShader));
    QCOMPARE(keptBeside(oldShader), QList<QByteArray> { "<Shader version=\"1\"/>" });
    QCOMPARE(TestSupport::readFile(g.shader(QStringLiteral("rye"), 2)),
        QByteArray("<Shader version=\"2\"/>"));
    QVERIFY(g.newFindings().isEmpty());

    QVERIFY2(run.err.contains(QStringLiteral("; replaced by the package's (--replace)")),
        qPrintable(run.err));
    QVERIFY2(run.err.contains(
                 QStringLiteral("  kept aside: %1 -> %1.").arg(TestSupport::native(oldShader))),
        qPrintable(run.err));
    const QString log = g.logText();
    for (const QString &line : { QStringLiteral("Plodina rye je v mapě, nahrazuji ji novou verzí"),
             QStringLiteral("Odebírám plodinu rye"),
             QStringLiteral("Odebrán tag z mapy [FoliageMultiLayer]:<FoliageSubLayer name=\"rye\""),
             QStringLiteral("Zálohování mapy "),
             QStringLiteral("Zálohování souboru ") + TestSupport::native(oldShader),
             QStringLiteral("Odstranění souboru ") + TestSupport::native(oldShader)
                 + QStringLiteral(" ... OK") })
        QVERIFY2(log.contains(line), qPrintable(line));
    // The old crop goes before the map is written, its files after.
    QVERIFY(log.indexOf(QStringLiteral("Odebírám plodinu rye"))
        < log.lastIndexOf(QStringLiteral("Zapisuji mapu: ")));
    QVERIFY(log.lastIndexOf(QStringLiteral("Zapisuji mapu: "))
        < log.indexOf(QStringLiteral("Odstranění souboru ")));
}

void TestCliReplace::otherCropStays_data()
{
    addMapColumns();
}

// A crop imported after the replaced one keeps its elements, its place at the stations and its
// files: taking the replaced crop out of the map before and after the replacement gives the
// same bytes.
void TestCliReplace::otherCropStays()
{
    QFETCH(QString, mapSource);
    PLODEX_REQUIRE_SHARED(mapSource);
    Game g(mapSource);
    g.importFirst({ g.package(QStringLiteral("rye"), 1) });
    g.importFirst({ g.package(QStringLiteral("spelt"), 1) });
    const QByteArray before = g.mapBytes();
    const Run run
        = g.import({ g.package(QStringLiteral("rye"), 2) }, { QStringLiteral("--replace") });
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY(g.mapBytes() != before);
    PLODEX_COMPARE_BYTES(withoutCrop(g.mapBytes(), QStringLiteral("rye")),
        withoutCrop(before, QStringLiteral("rye")));
    QCOMPARE(TestSupport::readFile(g.texture(QStringLiteral("spelt"))),
        QByteArray("DDS spelt version 1"));
    QVERIFY(keptBeside(g.texture(QStringLiteral("spelt"))).isEmpty());
    QVERIFY(QFileInfo::exists(g.shader(QStringLiteral("spelt"), 1)));
    QVERIFY(g.newFindings().isEmpty());
}

// Several packages with --replace: each crop is replaced in one run, which writes the map that
// two runs replacing one crop each would write, with one backup of the map as it was.
void TestCliReplace::severalCropsReplacedInOneRun()
{
    const QString mapSource = mergeData + QStringLiteral("/full-layer.i3d");
    QByteArray expected;
    {
        Game twice(mapSource);
        twice.importFirst(
            { twice.package(QStringLiteral("rye"), 1), twice.package(QStringLiteral("spelt"), 1) });
        for (const QString &crop : { QStringLiteral("rye"), QStringLiteral("spelt") }) {
            const Run run = twice.import({ twice.package(crop, 2) },
                { QStringLiteral("--replace"), QStringLiteral("--no-backup") });
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        }
        expected = twice.mapBytes();
    }
    Game g(mapSource);
    g.importFirst({ g.package(QStringLiteral("rye"), 1), g.package(QStringLiteral("spelt"), 1) });
    const QByteArray withOld = g.mapBytes();
    const Run run
        = g.import({ g.package(QStringLiteral("rye"), 2), g.package(QStringLiteral("spelt"), 2) },
            { QStringLiteral("--replace") });
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    PLODEX_COMPARE_BYTES(g.mapBytes(), expected);
    QCOMPARE(keptBeside(g.map), QList<QByteArray> { withOld });
    for (const QString &crop : { QStringLiteral("rye"), QStringLiteral("spelt") }) {
        QCOMPARE(keptBeside(g.texture(crop)),
            QList<QByteArray> { "DDS " + crop.toUtf8() + " version 1" });
        QVERIFY2(!QFileInfo::exists(g.shader(crop, 1)), qPrintable(crop));
        QVERIFY2(g.logText().contains(
                     QStringLiteral("Plodina %1 je v mapě, nahrazuji ji novou verzí").arg(crop)),
            qPrintable(crop));
    }
    QVERIFY(g.newFindings().isEmpty());
}

// A map without the crop: --replace is a plain import, and says so.
void TestCliReplace::cropNotInMapIsImported()
{
    const QString mapSource = mergeData + QStringLiteral("/full-layer.i3d");
    QByteArray expected;
    {
        Game plain(mapSource);
        plain.importFirst({ plain.package(QStringLiteral("rye"), 2) });
        expected = plain.mapBytes();
    }
    Game g(mapSource);
    const Run run = g.import({ g.package(QStringLiteral("rye"), 2) },
        { QStringLiteral("--replace"), QStringLiteral("--no-backup") });
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    PLODEX_COMPARE_BYTES(g.mapBytes(), expected);
    QVERIFY2(run.err.contains(
                 QStringLiteral("  the map has no crop rye to replace; it is added (--replace)\n")),
        qPrintable(run.err));
    QVERIFY(!g.logText().contains(QStringLiteral("nahrazuji")));
}

// The n-th rename of the run fails (strace), for every n until the run gets through: the
// unpacking, the copies, the backup, the map's own write and the keeping aside of the old files.
// The map is the one with the old crop, byte for byte, or the replaced one; a run that fails
// before the map is in place leaves it and the old crop's files as they were, and a failure is
// never reported as success.
void TestCliReplace::failedRenameAtEveryPoint()
{
#ifdef Q_OS_UNIX
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty()
        || QProcess::execute(strace,
               { QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                   QStringLiteral("-e"), QStringLiteral("inject=getpid:error=EIO:when=1"),
                   QStringLiteral("true") })
            != 0)
        QSKIP("strace is missing or this machine does not allow tracing");
    const QString mapSource = mergeData + QStringLiteral("/full-layer.i3d");
    QByteArray replaced;
    {
        Game clean(mapSource);
        clean.importFirst({ clean.package(QStringLiteral("rye"), 1) });
        const Run run = clean.import(
            { clean.package(QStringLiteral("rye"), 2) }, { QStringLiteral("--replace") });
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        replaced = clean.mapBytes();
    }
    bool mapWriteFailed = false;
    for (int n = 1;; ++n) {
        QVERIFY2(n < 200, "the run never got through");
        Game g(mapSource);
        g.importFirst({ g.package(QStringLiteral("rye"), 1) });
        const QByteArray withOld = g.mapBytes();
        const QString oldShader = g.shader(QStringLiteral("rye"), 1);
        const qsizetype logBefore = g.logText().size();
        const Run run = TestSupport::runProgram(strace,
            TestSupport::straceStart()
                + QStringList { QStringLiteral("-qq"), QStringLiteral("-o"),
                    QStringLiteral("/dev/null"), QStringLiteral("-e"),
                    QStringLiteral("trace=rename,renameat,renameat2"), QStringLiteral("-e"),
                    QStringLiteral("inject=rename,renameat,renameat2:error=EIO:when=%1").arg(n),
                    QStringLiteral(PLODEX_CLI) }
                + g.args({ g.package(QStringLiteral("rye"), 2) }, { QStringLiteral("--replace") }),
            TestSupport::isolatedEnvironment(g.dir.path()));
        const QString where
            = QStringLiteral("rename %1 failed: exit %2, %3").arg(n).arg(run.exitCode).arg(run.err);
        const QByteArray map = g.mapBytes();
        if (run.exitCode == 0) {
            PLODEX_COMPARE_BYTES(map, replaced);
            break;
        }
        if (run.exitCode == 3) {
            // The map is written; a file of the old crop could not be kept aside, and stays.
            QVERIFY2(map == replaced, qPrintable(where));
            QVERIFY2(run.err.contains(QStringLiteral("warning: ")), qPrintable(where));
            continue;
        }
        QVERIFY2(run.exitCode == 1, qPrintable(where));
        QVERIFY2(map == withOld, qPrintable(where));
        QCOMPARE(TestSupport::readFile(oldShader), QByteArray("<Shader version=\"1\"/>"));
        const QString log = g.logText().mid(logBefore);
        QVERIFY2(!log.contains(QStringLiteral("Odstranění souboru ")), qPrintable(where));
        // The map's own write that failed says so, with the reason.
        if (log.contains(QStringLiteral("Zapisuji mapu: "))) {
            mapWriteFailed = true;
            QVERIFY2(
                run.err.contains(QStringLiteral("Unable to write file \"%1\": Input/output error")
                                     .arg(TestSupport::native(g.map))),
                qPrintable(where));
        }
    }
    // The map's own write was among the renames that failed.
    QVERIFY(mapWriteFailed);
#else
    QSKIP("strace is Linux's");
#endif
}

// Another run holds the map: the replacement does not start, and nothing changes.
void TestCliReplace::mapHeldByAnotherRun()
{
    Game g(mergeData + QStringLiteral("/full-layer.i3d"));
    g.importFirst({ g.package(QStringLiteral("rye"), 1) });
    const QByteArray withOld = g.mapBytes();
    RunLock other;
    QString busy;
    QVERIFY2(other.take(RunLock::lockPathFor(g.map), &busy), qPrintable(busy));
    const Run run
        = g.import({ g.package(QStringLiteral("rye"), 2) }, { QStringLiteral("--replace") });
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("is being changed; nothing was changed")),
        qPrintable(run.err));
    PLODEX_COMPARE_BYTES(g.mapBytes(), withOld);
    QVERIFY(keptBeside(g.map).isEmpty());
    QVERIFY(keptBeside(g.texture(QStringLiteral("rye"))).isEmpty());
    QVERIFY(QFileInfo::exists(g.shader(QStringLiteral("rye"), 1)));
}

void TestCliReplace::replacedAsImportedAnew_data()
{
    addMapColumns();
}

QTEST_GUILESS_MAIN(TestCliReplace)
#include "tst_cli_replace.moc"
