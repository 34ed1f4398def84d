// What anyone can plant in a game's folders (a map's archive may carry links and odd files): a
// pipe, a link to a device or a folder where the command line expects a file of its own or of the
// game. Each run ends with the file named and the map as it was; none waits or reads forever.
// The command line runs as a child with a deadline, so that a run that hangs fails its case.

#include "platform/RunLock.h"
#include "tests/support/GameFolder.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {
const QString mergeData = QStringLiteral(PLODEX_MERGE_DATA);

struct Run {
    bool finished = false;
    int exitCode = -1;
    QString err;
};

// Runs the program with a deadline; a run that has not ended by then is killed.
Run runWithDeadline(const QString &program, const QStringList &args, const QString &home)
{
    QProcess process;
    process.setProcessEnvironment(TestSupport::isolatedEnvironment(home));
    process.start(program, args);
    Run run;
    run.finished = process.waitForFinished(20000);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitCode();
    run.err = TestSupport::programText(process.readAllStandardError());
    return run;
}

// A game whose first foliage layer is full (the import adds a layer and a density map) and the
// rye package as a folder.
struct Game : GameFolder {
    QString density = maps + QStringLiteral("/map01/wheat_density.grle");
    QByteArray originalMap = TestSupport::readFile(mergeData + QStringLiteral("/full-layer.i3d"));
    // A density map 2048 pixels wide: its whole header and a byte more.
    QByteArray header = QByteArray("GRLE\x01\x00\x08\x00\x00\x00\x00\x00", 12);

    Game()
    {
        writeMap(originalMap);
        addWheat(header, "<shader/>");
        addPackage();
        QDir().mkpath(mods);
    }
    Run cli(const QStringList &args) const
    {
        return runWithDeadline(QStringLiteral(PLODEX_CLI), args, dir.path());
    }
    // The map folder's names (not their bytes: a pipe among them would not end a read).
    QStringList mapFolderNames() const
    {
        return QDir(maps).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    QString texture() const { return textures + QStringLiteral("/rye_diffuse.dds"); }
};

bool makePipe(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Plants what a row names at path.
bool plant(const QString &kind, const QString &path)
{
    if (kind == QLatin1String("link to /dev/zero"))
        return QFile::link(QStringLiteral("/dev/zero"), path);
    if (kind == QLatin1String("pipe"))
        return makePipe(path);
    if (kind == QLatin1String("link to a pipe"))
        return makePipe(path + QStringLiteral(".pipe"))
            && QFile::link(path + QStringLiteral(".pipe"), path);
    if (kind == QLatin1String("empty"))
        return TestSupport::writeFile(path, QByteArray()), true;
    if (kind == QLatin1String("garbage"))
        return TestSupport::writeFile(path,
                   QByteArray("\x7f"
                              "ELF garbage\n\n\n\n",
                       16)),
               true;
    if (kind == QLatin1String("dangling link"))
        return QFile::link(path + QStringLiteral(".gone"), path);
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(path);
    return false;
}
} // namespace

class TestCliPlanted : public QObject {
    Q_OBJECT

private slots:
    void plantedLock_data();
    void plantedLock();
    void emptyLockOfAKilledRun_data();
    void emptyLockOfAKilledRun();
    void pipeAsTheMap_data();
    void pipeAsTheMap();
    void pipeAsTheDensityMap();
    void densityMapReadFailsOrComesShort_data();
    void densityMapReadFailsOrComesShort();
};

void TestCliPlanted::plantedLock_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("kind");
    for (const char *verb : { "import", "restore" }) {
        for (const char *kind :
            { "link to /dev/zero", "pipe", "garbage", "dangling link", "folder" })
            QTest::addRow("%s, %s", verb, kind)
                << QString::fromLatin1(verb) << QString::fromLatin1(kind);
    }
}

// A lock file that is no lock of a run is refused with its name and what to do; the map stays.
void TestCliPlanted::plantedLock()
{
    QFETCH(QString, verb);
    QFETCH(QString, kind);
    Game g;
    const QString lock = RunLock::lockPathFor(g.map);
    QVERIFY(plant(kind, lock));
    const QString backup = g.map + QStringLiteral(".14122009_90507");
    TestSupport::writeFile(backup, g.originalMap);
    const QStringList names = g.mapFolderNames();
    const Run run = verb == QLatin1String("import")
        ? g.cli(g.importArgs())
        : g.cli({ QStringLiteral("restore"), backup, QStringLiteral("--game"), g.game,
            QStringLiteral("--log"), g.log });
    QVERIFY2(run.finished, "the run did not end");
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("zámek \"%1\" není zámek Plodexu").arg(lock)),
        qPrintable(run.err));
    QVERIFY2(
        run.err.contains(QStringLiteral("neběží-li jiný import, smažte ho")), qPrintable(run.err));
    QCOMPARE(TestSupport::readFile(g.map), g.originalMap);
    QCOMPARE(g.mapFolderNames(), names);
    QVERIFY(!QFileInfo::exists(g.texture()));
}

void TestCliPlanted::emptyLockOfAKilledRun_data()
{
    QTest::addColumn<bool>("held");
    QTest::newRow("nobody holds it") << false;
    QTest::newRow("a run holds it") << true;
}

// A run makes its lock file empty and writes its lines into it after, holding the file locked: an
// empty lock that nobody holds is what a run killed in between leaves, and the next run takes it
// over; one that is held belongs to a run just starting, and is waited for as any run's lock.
void TestCliPlanted::emptyLockOfAKilledRun()
{
    QFETCH(bool, held);
    Game g;
    const QString lock = RunLock::lockPathFor(g.map);
    TestSupport::writeFile(lock, QByteArray());
    const int handle = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(handle >= 0);
    if (held)
        QCOMPARE(::flock(handle, LOCK_EX | LOCK_NB), 0);
    const Run run = g.cli(g.importArgs());
    ::close(handle);
    QVERIFY2(run.finished, "the run did not end");
    if (held) {
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("běží jiný import")), qPrintable(run.err));
        QCOMPARE(TestSupport::readFile(g.map), g.originalMap);
        QVERIFY(QFileInfo::exists(lock));
    } else {
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY(TestSupport::readFile(g.map) != g.originalMap);
        QVERIFY(!QFileInfo::exists(lock));
    }
}

void TestCliPlanted::pipeAsTheMap_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("kind");
    for (const char *kind : { "pipe", "link to a pipe" }) {
        QTest::addRow("show, %s", kind)
            << QStringList { QStringLiteral("show") } << QString::fromLatin1(kind);
        QTest::addRow("verify, %s", kind)
            << QStringList { QStringLiteral("verify") } << QString::fromLatin1(kind);
    }
}

// A pipe at the map's name is said to be no file; nothing waits for a writer.
void TestCliPlanted::pipeAsTheMap()
{
    QFETCH(QStringList, args);
    QFETCH(QString, kind);
    Game g;
    QVERIFY(QFile::remove(g.map));
    QVERIFY(plant(kind, g.map));
    const Run run = g.cli(args + QStringList { QStringLiteral("--game"), g.game });
    QVERIFY2(run.finished, "the run did not end");
    QVERIFY2(run.exitCode != 0, qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("Not a regular file")), qPrintable(run.err));
}

// A pipe as the first layer's density map stops the import before anything changes, and the
// map's lock is let go: the next run is not kept out.
void TestCliPlanted::pipeAsTheDensityMap()
{
    Game g;
    QVERIFY(QFile::remove(g.density));
    QVERIFY(makePipe(g.density));
    const QStringList names = g.mapFolderNames();
    Run run = g.cli(g.importArgs());
    QVERIFY2(run.finished, "the run did not end");
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(g.density) && run.err.contains(QStringLiteral("Not a regular file")),
        qPrintable(run.err));
    QCOMPARE(TestSupport::readFile(g.map), g.originalMap);
    QCOMPARE(g.mapFolderNames(), names);
    QVERIFY(!QFileInfo::exists(g.texture()));
    QVERIFY(!QFileInfo::exists(RunLock::lockPathFor(g.map)));
    // With the pipe gone the same import goes through.
    QVERIFY(QFile::remove(g.density));
    TestSupport::writeFile(g.density, g.header);
    run = g.cli(
        g.importArgs() + QStringList { QStringLiteral("--stations"), QStringLiteral("all") });
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.err));
}

void TestCliPlanted::densityMapReadFailsOrComesShort_data()
{
    QTest::addColumn<QString>("injection");
    QTest::newRow("read fails") << QStringLiteral("inject=read:error=EIO");
    QTest::newRow("read comes short") << QStringLiteral("inject=read:retval=0");
}

// A density map whose header cannot be read is not taken for one without a header: the import
// stops before the backup and the copies, with the reason, instead of adding a density map of
// the default width beside one of another.
void TestCliPlanted::densityMapReadFailsOrComesShort()
{
    QFETCH(QString, injection);
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        QSKIP("strace is not installed");
    Game g;
    const QStringList names = g.mapFolderNames();
    const Run run = runWithDeadline(strace,
        TestSupport::straceStart()
            + QStringList { QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-P"),
                g.density, QStringLiteral("-e"), QStringLiteral("trace=openat,read"),
                QStringLiteral("-e"), injection, QStringLiteral(PLODEX_CLI) }
            + g.importArgs() + QStringList { QStringLiteral("--stations"), QStringLiteral("all") },
        g.dir.path());
    QVERIFY2(run.finished, "the run did not end");
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("Chyba při čtení souboru %1").arg(g.density)),
        qPrintable(run.err));
    QCOMPARE(TestSupport::readFile(g.map), g.originalMap);
    QCOMPARE(g.mapFolderNames(), names); // no backup beside the map
    QVERIFY(!QFileInfo::exists(g.texture()));
    QVERIFY(!QFileInfo::exists(g.maps + QStringLiteral("/map01/wheat_density_")));
}

QTEST_GUILESS_MAIN(TestCliPlanted)
#include "tst_cli_planted.moc"
