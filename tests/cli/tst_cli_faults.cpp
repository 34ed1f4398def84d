// The command line's import and extraction under faults: failing writes at every point, full
// disks, temporary folders that must not be emptied, and two runs at once.

#include "platform/CodePage.h"
#include "platform/RunLock.h"
#include "tests/support/GameFolder.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

#include <optional>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {
const QString mergeData = QStringLiteral(PLODEX_MERGE_DATA);
using Run = TestSupport::ProgramRun;

Run cli(const QStringList &args, const QString &home, qint64 failWriteAt = 0,
    const QString &workingFolder = {})
{
    QProcessEnvironment environment = TestSupport::isolatedEnvironment(home);
    if (failWriteAt > 0)
        environment.insert(QStringLiteral("PLODEX_TEST_FAIL_WRITE"), QString::number(failWriteAt));
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(QStringLiteral(PLODEX_CLI), args);
    if (!process.waitForFinished(60000))
        qFatal("plodex-cli did not finish");
    return { process.exitCode(), TestSupport::programText(process.readAllStandardOutput()),
        TestSupport::programText(process.readAllStandardError()) };
}

// Every file below a folder with its bytes.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(
        folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), TestSupport::readFile(path));
    }
    return files;
}

// A game with a full first foliage layer (the import adds a layer and a density map), a crop
// package as a folder, a mods folder and a temporary folder.
struct Game : GameFolder {
    explicit Game(const QString &crop = QStringLiteral("rye"), const QString &mapSource = QString())
    {
        setUpForImport(crop, mapSource);
    }
};

// A package of one entry, written with libzip.
void writeArchive(const QString &path, const char *name, const QByteArray &bytes)
{
    int error = 0;
    zip_t *archive
        = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY(archive);
    zip_source_t *source = zip_source_buffer(archive, bytes.constData(), bytes.size(), 0);
    QVERIFY(zip_file_add(archive, name, source, ZIP_FL_OVERWRITE) >= 0);
    QCOMPARE(zip_close(archive), 0);
}

#ifdef Q_OS_UNIX
bool isRoot()
{
    return ::geteuid() == 0;
}

// Why strace cannot fail a system call of ours here, or empty when it can.
QString straceMissing()
{
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        return QStringLiteral("strace is not installed");
    QProcess probe;
    probe.start(QStringLiteral("strace"),
        { QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
            QStringLiteral("-e"), QStringLiteral("inject=getpid:error=EIO:when=1"),
            QStringLiteral("true") });
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit
        || probe.exitCode() != 0)
        return QStringLiteral("this machine does not allow tracing with strace (ptrace)");
    return QString();
}

// plodex-cli under strace, whose flush of the folder (fsync on the folder itself) fails with an
// I/O error the first time.
Run cliWithFolderFlushFailing(const QStringList &args, const QString &home, const QString &folder)
{
    QProcess process;
    process.setProcessEnvironment(TestSupport::isolatedEnvironment(home));
    process.start(QStandardPaths::findExecutable(QStringLiteral("strace")),
        TestSupport::straceStart()
            + QStringList { QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-P"),
                folder, QStringLiteral("-e"), QStringLiteral("trace=fsync"), QStringLiteral("-e"),
                QStringLiteral("inject=fsync:error=EIO:when=1"), QStringLiteral(PLODEX_CLI) }
            + args);
    if (!process.waitForFinished(60000))
        qFatal("plodex-cli did not finish under strace");
    return { process.exitCode(), TestSupport::programText(process.readAllStandardOutput()),
        TestSupport::programText(process.readAllStandardError()) };
}

// A small file system of its own (root only): a full disk that needs no real disk.
class SmallDisk {
public:
    SmallDisk(const QString &folder, qint64 bytes)
        : m_folder(folder)
    {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(bytes);
        m_mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                        options.constData())
            == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

private:
    QString m_folder;
    bool m_mounted = false;
};

// Fills a disk until only about `left` bytes are free.
void fillDisk(const QString &file, qint64 left)
{
    QFile filler(file);
    if (!filler.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(4096, 'x');
    for (;;) {
        const QStorageInfo storage(QFileInfo(file).absolutePath());
        if (storage.bytesAvailable() <= left + qint64(block.size()))
            break;
        if (filler.write(block) != block.size() || !filler.flush())
            break;
    }
    // Nothing left at all: the last pages too.
    while (left == 0 && filler.write("x", 1) == 1 && filler.flush()) { }
}
#endif
} // namespace

class TestCliFaults : public QObject {
    Q_OBJECT
private slots:
    void failingWriteAtEveryPoint_data();
    void failingWriteAtEveryPoint();
    void fullDisk_data();
    void fullDisk();
    void mapFolderNotFlushed_data();
    void mapFolderNotFlushed();
    void formatUnderFileSizeLimit();
    void temporaryFolderRefused_data();
    void temporaryFolderRefused();
    void temporaryFolderAccepted();
    void temporaryFolderOfARunKilledWhileMarking_data();
    void temporaryFolderOfARunKilledWhileMarking();
    void temporaryFolderThatCannotBeEmptied();
    void extractFolderRefused_data();
    void extractFolderRefused();
    void lockedMapOrTemporaryFolder_data();
    void lockedMapOrTemporaryFolder();
    void staleLockIsTakenOver();
    void twoImportsAtOnce();
    void brokenMapChangesNothing();
    void logOrFolderInTheGameRefused_data();
    void logOrFolderInTheGameRefused();
    void folderSourceTooLarge_data();
    void folderSourceTooLarge();
    void mapFolderFoundAsTheGameFindsIt_data();
    void mapFolderFoundAsTheGameFindsIt();
    void densityMapFoundAsTheGameFindsIt_data();
    void densityMapFoundAsTheGameFindsIt();
    void failedStatIsNoMissingFile_data();
    void failedStatIsNoMissingFile();
    void copiesWhoseSizeCannotBeAsked_data();
    void copiesWhoseSizeCannotBeAsked();
    void leftoversOfKilledRunsRemoved_data();
    void leftoversOfKilledRunsRemoved();
    void backupsListNoTemporaryFiles();
    void endedBySignal_data();
    void endedBySignal();
    void restoreOrRemoveEndedBySignal_data();
    void restoreOrRemoveEndedBySignal();
};

// The n-th checked write of the run fails, for every n until the run gets through: the map is
// always the old bytes or the complete new ones, the exit status says which, and nothing of the
// game is lost.
void TestCliFaults::failingWriteAtEveryPoint_data()
{
    QTest::addColumn<QString>("mapSource");
    QTest::addColumn<bool>("twoCrops");
    // A small map whose full layer makes the import add a layer and a density map, and a real
    // map large enough to be written in several parts.
    QTest::newRow("new layer and density map")
        << mergeData + QStringLiteral("/full-layer.i3d") << false;
    QTest::newRow("450 KB map") << TestSupport::sharedPath(
        QStringLiteral("fixtures/maps/farm-c-stations-450kb.i3d"))
                                << false;
    // Two crops in one run: a failure at any point of either leaves the old map.
    QTest::newRow("two crops in one run") << mergeData + QStringLiteral("/full-layer.i3d") << true;
}

void TestCliFaults::failingWriteAtEveryPoint()
{
    QFETCH(QString, mapSource);
    QFETCH(bool, twoCrops);
    PLODEX_REQUIRE_SHARED(mapSource);
    // The arguments of the game's import, with the second crop's package when there is one.
    const auto importArgs = [&](const Game &game, const QStringList &more = {}) {
        QStringList args = game.importArgs(more);
        if (twoCrops) {
            const QString spelt = game.dir.path() + QStringLiteral("/spelt");
            GameFolder::addCrop(spelt, QStringLiteral("spelt"));
            args.insert(2, spelt);
        }
        return args;
    };
    QByteArray newMap;
    {
        Game clean(QStringLiteral("rye"), mapSource);
        const Run run
            = cli(importArgs(clean, { QStringLiteral("--stations"), QStringLiteral("all") }),
                clean.dir.path());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        newMap = clean.mapBytes();
    }
    int failures = 0;
    for (qint64 n = 1;; ++n) {
        QVERIFY2(n < 1000, "the run never got through");
        Game g(QStringLiteral("rye"), mapSource);
        const QByteArray oldMap = g.mapBytes();
        const QMap<QString, QByteArray> before = snapshot(g.game);
        const QMap<QString, QByteArray> modsBefore = snapshot(g.mods);
        const Run run = cli(importArgs(g), g.dir.path(), n);
        const QByteArray map = g.mapBytes();
        const QString where
            = QStringLiteral("write %1 failed: exit %2, %3").arg(n).arg(run.exitCode).arg(run.err);
        QVERIFY2(map == oldMap || map == newMap, qPrintable(where));
        QVERIFY2(map == newMap || run.exitCode == 1, qPrintable(where));
        QVERIFY2(run.exitCode != 0 || map == newMap, qPrintable(where));
        // Every file of the game and of the mods folder is still there: unchanged, or replaced
        // with its old bytes kept under the import's stamp.
        const QMap<QString, QByteArray> after = snapshot(g.game);
        const QMap<QString, QByteArray> modsAfter = snapshot(g.mods);
        for (const auto &[files, was] :
            { std::pair { &after, &before }, std::pair { &modsAfter, &modsBefore } }) {
            for (auto it = was->cbegin(); it != was->cend(); ++it) {
                QVERIFY2(files->contains(it.key()), qPrintable(it.key() + u' ' + where));
                if (files->value(it.key()) != it.value()
                    && it.key() != QLatin1String("data/maps/map01.i3d")) {
                    bool kept = false;
                    for (auto other = files->cbegin(); other != files->cend(); ++other)
                        kept = kept
                            || (other.key().startsWith(it.key() + u'.')
                                && other.value() == it.value());
                    QVERIFY2(kept,
                        qPrintable(
                            it.key() + QStringLiteral(" replaced without a copy; ") + where));
                }
            }
            // No temporary file of a failed write is left behind.
            for (auto it = files->cbegin(); it != files->cend(); ++it) {
                const bool expected = was->contains(it.key())
                    || it.key().contains(QRegularExpression(QStringLiteral("\\.[^./]*_[^./]*$")))
                    || it.key().contains(
                        QRegularExpression(QStringLiteral("wheat_density_[0-9]+\\.png$")))
                    || it.key().endsWith(QLatin1String(".dds"))
                    || it.key().endsWith(QLatin1String(".xml"))
                    || it.key().endsWith(QLatin1String(".zip"));
                QVERIFY2(expected, qPrintable(it.key() + QStringLiteral(" left behind; ") + where));
            }
        }
        if (run.exitCode == 0)
            break;
        ++failures;
        QVERIFY2(!run.err.isEmpty(), qPrintable(where));
    }
    // The log, the backup, the copies, the density map and the map all failed once at least.
    QVERIFY2(failures > 20, qPrintable(QString::number(failures)));
}

void TestCliFaults::fullDisk_data()
{
    QTest::addColumn<qint64>("left");
    QTest::newRow("4 KB left") << qint64(4096);
    QTest::newRow("room for the backup only") << qint64(12 * 1024);
    QTest::newRow("room for everything") << qint64(600 * 1024);
}

// The maps folder on a small disk filled to a few bytes: the run stops before it changes
// anything, or gets through; it never leaves a cut map.
void TestCliFaults::fullDisk()
{
#ifdef Q_OS_UNIX
    QFETCH(qint64, left);
    if (!isRoot())
        QSKIP("mounting a small disk needs root");
    Game g;
    const QMap<QString, QByteArray> before = snapshot(g.maps);
    const QString saved = g.dir.path() + QStringLiteral("/maps-saved");
    QVERIFY(QDir().rename(g.maps, saved));
    SmallDisk disk(g.maps, 1 << 20);
    if (!disk.mounted())
        QSKIP("this machine does not let tests mount a file system");
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        TestSupport::writeFile(g.maps + u'/' + it.key(), it.value());
    fillDisk(g.maps + QStringLiteral("/filler"), left);

    const Run run = cli(g.importArgs(), g.dir.path());
    const QByteArray map = g.mapBytes();
    if (run.exitCode == 0) {
        QVERIFY(map != before.value(QStringLiteral("map01.i3d")));
        QVERIFY(map.contains("rye"));
    } else {
        QCOMPARE(run.exitCode, 1);
        PLODEX_COMPARE_BYTES(map, before.value(QStringLiteral("map01.i3d")));
        QVERIFY2(run.err.contains(QStringLiteral("není dost místa"))
                || run.err.contains(QStringLiteral("No space")),
            qPrintable(run.err));
        QVERIFY(TestSupport::readFile(g.log).contains("Import plodiny p"));
    }
    if (left == 4096)
        QCOMPARE(run.exitCode, 1);
    if (left == 600 * 1024)
        QCOMPARE(run.exitCode, 0);

    // Formatting a map over itself on the full disk: the old map stays, the reason is the system's.
    fillDisk(g.maps + QStringLiteral("/filler2"), 0);
    const QByteArray now = g.mapBytes();
    const Run format = cli({ QStringLiteral("format"), g.map, g.map }, g.dir.path());
    QCOMPARE(format.exitCode, 1);
    QVERIFY2(
        format.err.contains(QStringLiteral("No space left on device")), qPrintable(format.err));
    PLODEX_COMPARE_BYTES(g.mapBytes(), now);
    QCOMPARE(
        QDir(g.maps).entryList({ QStringLiteral("map01.i3d*") }).filter(QStringLiteral("_")).size(),
        QDir(g.maps).entryList({ QStringLiteral("map01.i3d.*") }).size());
#else
    QSKIP("mounting a small disk needs a POSIX system");
#endif
}

// A map smaller than the write buffer is written in the final flush only: a limit on the file
// size makes exactly that flush fail.
void TestCliFaults::mapFolderNotFlushed_data()
{
    QTest::addColumn<bool>("twoCrops");
    QTest::newRow("one crop") << false;
    QTest::newRow("two crops in one run") << true;
}

// The new map took the old one's name, but its folder could not be flushed to the disk: the map
// holds the crops, and the message says the file is in place, never that the map was not
// changed; a run of several packages reports it as the run of one does, with no package named.
void TestCliFaults::mapFolderNotFlushed()
{
#ifndef Q_OS_UNIX
    QSKIP("strace is a Linux tool");
#else
    QFETCH(bool, twoCrops);
    if (const QString missing = straceMissing(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    Game g;
    // Without a backup the map's own write is the only one into its folder.
    QStringList args = g.importArgs({ QStringLiteral("--no-backup") });
    if (twoCrops) {
        const QString spelt = g.dir.path() + QStringLiteral("/spelt");
        GameFolder::addCrop(spelt, QStringLiteral("spelt"));
        args.insert(2, spelt);
    }
    const Run run = cliWithFolderFlushFailing(args, g.dir.path(), g.maps);
    QCOMPARE(run.exitCode, 1);
    const QByteArray map = g.mapBytes();
    QCOMPARE(map.count("<FoliageSubLayer name=\"rye\""), 1);
    QCOMPARE(map.count("<FoliageSubLayer name=\"spelt\""), twoCrops ? 1 : 0);
    const QString lastLine = run.err.trimmed().split(u'\n').last();
    QCOMPARE(lastLine,
        QStringLiteral("plodex-cli import: Unable to write file \"%1\": the file is in place, "
                       "but its folder could not be written to the disk: Input/output error")
            .arg(g.map));
    QVERIFY2(!run.err.contains(QStringLiteral("not changed")), qPrintable(run.err));
#endif
}

void TestCliFaults::formatUnderFileSizeLimit()
{
#ifdef Q_OS_UNIX
    Game g;
    const QString out = g.dir.path() + QStringLiteral("/out.i3d");
    TestSupport::writeFile(out, "the old file");
    QProcess process;
    process.setProcessEnvironment(TestSupport::isolatedEnvironment(g.dir.path()));
    process.setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit { 1024, 1024 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    process.start(QStringLiteral(PLODEX_CLI), { QStringLiteral("format"), g.map, out });
    QVERIFY(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitCode(), 1);
    QVERIFY2(err.contains(QStringLiteral("File too large")), qPrintable(err));
    QCOMPARE(TestSupport::readFile(out), QByteArray("the old file"));
    QCOMPARE(QDir(g.dir.path()).entryList({ QStringLiteral("out.i3d*") }),
        QStringList { QStringLiteral("out.i3d") });
#else
    QSKIP("a limit on the size of a process's files (RLIMIT_FSIZE) needs a POSIX system");
#endif
}

void TestCliFaults::temporaryFolderRefused_data()
{
    QTest::addColumn<QString>("temp");
    QTest::addColumn<QString>("game");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("source");
    // Paths relative to the test's folder; a link "gamelink" points to the game.
    QTest::newRow("the maps folder") << "game/data/maps"
                                     << "game"
                                     << ""
                                     << "";
    QTest::newRow("the game's data") << "game/data"
                                     << "game"
                                     << ""
                                     << "";
    QTest::newRow("the textures") << "game/data/maps/textures"
                                  << "game"
                                  << ""
                                  << "";
    QTest::newRow("the game itself") << "game"
                                     << "game"
                                     << ""
                                     << "";
    QTest::newRow("around the game") << "."
                                     << "game"
                                     << ""
                                     << "";
    QTest::newRow("a link to the game") << "gamelink"
                                        << "game"
                                        << ""
                                        << "";
    QTest::newRow("the game given through a link") << "game"
                                                   << "gamelink"
                                                   << ""
                                                   << "";
    QTest::newRow("the mods folder") << "mods"
                                     << "game"
                                     << ""
                                     << "";
    QTest::newRow("holds the log") << "temp"
                                   << "game"
                                   << "temp/plodex.log"
                                   << "";
    QTest::newRow("inside the source folder") << "package/t"
                                              << "game"
                                              << ""
                                              << "";
    QTest::newRow("holds files of the user") << "userfiles"
                                             << "game"
                                             << ""
                                             << "";
}

// A folder that is not Plodex's own, or that overlaps what the import reads or keeps, is
// refused before anything is emptied.
void TestCliFaults::temporaryFolderRefused()
{
    QFETCH(QString, temp);
    QFETCH(QString, game);
    QFETCH(QString, log);
    QFETCH(QString, source);
    Game g;
    QVERIFY(QFile::link(g.game, g.dir.filePath(QStringLiteral("gamelink"))));
    TestSupport::writeFile(g.dir.filePath(QStringLiteral("userfiles/letter.txt")), "mine");
    QDir().mkpath(g.temp);
    const QMap<QString, QByteArray> before = snapshot(g.dir.path());
    QStringList args { QStringLiteral("import"),
        source.isEmpty() ? g.package : g.dir.filePath(source), QStringLiteral("--game"),
        g.dir.filePath(game), QStringLiteral("--mods"), g.mods, QStringLiteral("--temp"),
        g.dir.filePath(temp), QStringLiteral("--log"),
        log.isEmpty() ? g.log : g.dir.filePath(log) };
    const Run run = cli(args, g.dir.path());
    QCOMPARE(run.exitCode, 2);
    QVERIFY(!run.err.isEmpty());
    const QMap<QString, QByteArray> after = snapshot(g.dir.path());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
}

qint64 deadPid();

void TestCliFaults::temporaryFolderOfARunKilledWhileMarking_data()
{
    QTest::addColumn<QString>("left"); // the one entry the folder holds
    QTest::addColumn<bool>("accepted");
    QTest::newRow("the marker's temporary file of a run that ended")
        << QStringLiteral(".plodex-temp.plodex-%1-aB3dE9").arg(deadPid()) << true;
    QTest::newRow("the marker's temporary file of a run at work")
        << QStringLiteral(".plodex-temp.plodex-%1-aB3dE9").arg(QCoreApplication::applicationPid())
        << false;
    QTest::newRow("a file of the user's named like it")
        << QStringLiteral(".plodex-temp.mine") << false;
}

// A run killed while it marked its new temporary folder leaves the marker's temporary file in
// it: the folder is still ours, and the next run marks it and goes on; anything else in an
// unmarked folder keeps it refused.
void TestCliFaults::temporaryFolderOfARunKilledWhileMarking()
{
    QFETCH(QString, left);
    QFETCH(bool, accepted);
    Game g;
    TestSupport::writeFile(g.temp + u'/' + left, QByteArray());
    const Run run = cli(g.importArgs(), g.dir.path());
    const QStringList entries
        = QDir(g.temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (accepted) {
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(entries, QStringList { QStringLiteral(".plodex-temp") });
    } else {
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(QStringLiteral("holds files that Plodex did not put there")),
            qPrintable(run.err));
        QCOMPARE(entries, QStringList { left });
    }
}

// A new folder is made and marked; a marked one is emptied of what an earlier run left.
void TestCliFaults::temporaryFolderAccepted()
{
    Game g;
    QString fresh = g.dir.filePath(QStringLiteral("new/temp"));
    Run run = cli(g.importArgs({ QStringLiteral("--temp"), fresh }), g.dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(QDir(fresh).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral(".plodex-temp") });

    Game second(QStringLiteral("oat"));
    TestSupport::writeFile(fresh + QStringLiteral("/stale.dds"), "left by an earlier run");
    run = cli(second.importArgs({ QStringLiteral("--temp"), fresh }), second.dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(second.maps + QStringLiteral("/textures/foliage/stale.dds")));
}

// A temporary folder that keeps some of its old content would mix it into the package.
void TestCliFaults::temporaryFolderThatCannotBeEmptied()
{
    Game g;
    QDir().mkpath(g.temp);
    TestSupport::writeFile(g.temp + QStringLiteral("/.plodex-temp"), "Plodex\r\n");
    TestSupport::writeFile(g.temp + QStringLiteral("/zzz.i3d"),
        TestSupport::readFile(mergeData + "/rye.i3d").replace("rye", "zzz"));
    TestSupport::writeFile(g.temp + QStringLiteral("/stale_texture.dds"), "stale");
    const QString locked = g.temp + QStringLiteral("/locked");
#ifdef Q_OS_UNIX
    std::unique_ptr<SmallDisk> mountPoint;
    if (isRoot()) {
        // Root may delete anything; a mount point cannot be removed, though.
        mountPoint = std::make_unique<SmallDisk>(locked, 1 << 16);
        if (!mountPoint->mounted())
            QSKIP("this machine does not let tests mount a file system");
        TestSupport::writeFile(locked + QStringLiteral("/inner.dds"), "x");
    } else {
        TestSupport::writeFile(locked + QStringLiteral("/inner.dds"), "x");
        QFile(locked).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
#else
    // A file that is open without its deletion shared cannot be deleted.
    TestSupport::writeFile(locked + QStringLiteral("/inner.dds"), "x");
    QFile held(locked + QStringLiteral("/inner.dds"));
    QVERIFY(held.open(QIODevice::ReadOnly));
#endif
    const QByteArray oldMap = g.mapBytes();
    const Run run = cli(g.importArgs(), g.dir.path());
#ifdef Q_OS_UNIX
    QFile(locked).setPermissions(
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
#else
    held.close();
#endif
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("nelze vyprázdnit")), qPrintable(run.err));
    PLODEX_COMPARE_BYTES(g.mapBytes(), oldMap);
    QVERIFY(!QFileInfo::exists(g.maps + QStringLiteral("/textures/foliage/stale_texture.dds")));
}

void TestCliFaults::extractFolderRefused_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("refused");
    QTest::newRow("the folder holding the archive") << "." << true;
    QTest::newRow("a folder of the user") << "home" << true;
    QTest::newRow("a new folder") << "new" << false;
    QTest::newRow("a marked folder") << "marked" << false;
}

// "extract" empties its folder first: only a new, empty or marked one is taken.
void TestCliFaults::extractFolderRefused()
{
    QFETCH(QString, folder);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    const QString work = dir.filePath(QStringLiteral("work"));
    QDir().mkpath(work);
    writeArchive(work + QStringLiteral("/oves.pkx"), "oat.i3d", "<Plodex/>");
    TestSupport::writeFile(work + QStringLiteral("/notes.txt"), "keep me");
    TestSupport::writeFile(work + QStringLiteral("/home/.bashrc"), "keep me too");
    TestSupport::writeFile(work + QStringLiteral("/marked/.plodex-temp"), "Plodex\r\n");
    TestSupport::writeFile(work + QStringLiteral("/marked/stale.txt"), "old");
    const QMap<QString, QByteArray> before = snapshot(work);
    const Run run = cli({ QStringLiteral("extract"), QStringLiteral("--log"),
                            QStringLiteral("../e.log"), QStringLiteral("oves.pkx"), folder },
        dir.path(), 0, work);
    if (refused) {
        QCOMPARE(run.exitCode, 2);
        QVERIFY(!run.err.isEmpty());
        QCOMPARE(snapshot(work), before);
    } else {
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY(QFileInfo::exists(work + u'/' + folder + QStringLiteral("/oat.i3d")));
        QVERIFY(!QFileInfo::exists(work + u'/' + folder + QStringLiteral("/stale.txt")));
        QCOMPARE(TestSupport::readFile(work + QStringLiteral("/notes.txt")), QByteArray("keep me"));
    }
}

void TestCliFaults::lockedMapOrTemporaryFolder_data()
{
    QTest::addColumn<bool>("lockMap");
    QTest::newRow("the map") << true;
    QTest::newRow("the temporary folder") << false;
}

// While another import holds the map or the temporary folder, a second one changes nothing.
void TestCliFaults::lockedMapOrTemporaryFolder()
{
    QFETCH(bool, lockMap);
    Game g;
    QDir().mkpath(g.temp);
    TestSupport::writeFile(g.temp + QStringLiteral("/.plodex-temp"), "Plodex\r\n");
    TestSupport::writeFile(g.temp + QStringLiteral("/of the other run.dds"), "busy");
    RunLock other;
    QVERIFY(other.take(RunLock::lockPathFor(lockMap ? g.map : g.temp)));
    const QMap<QString, QByteArray> before = snapshot(g.dir.path());
    const Run run = cli(g.importArgs(), g.dir.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(
        run.err.contains(
            QStringLiteral("běží jiný import (proces %1)").arg(QCoreApplication::applicationPid())),
        qPrintable(run.err));
    QMap<QString, QByteArray> after = snapshot(g.dir.path());
    after.remove(QStringLiteral("plodex.log"));
    QMap<QString, QByteArray> expected = before;
    expected.remove(QStringLiteral("plodex.log"));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
}

// The lock file of a run that died is no obstacle.
void TestCliFaults::staleLockIsTakenOver()
{
    Game g;
    // A lock as a run leaves it when it is killed: this process's lock file with the number of a
    // process that is gone.
    const QString lockPath = RunLock::lockPathFor(g.map);
    QByteArray content;
    {
        RunLock held;
        QVERIFY(held.take(lockPath));
        content = TestSupport::readFile(lockPath);
    }
    QProcess gone;
    gone.start(QStringLiteral(PLODEX_CLI), { QStringLiteral("--version") });
    QVERIFY(gone.waitForStarted());
    const QByteArray deadPid = QByteArray::number(gone.processId());
    QVERIFY(gone.waitForFinished());
    content.replace(0, content.indexOf('\n'), deadPid);
    TestSupport::writeFile(lockPath, content);
    const Run run = cli(g.importArgs(), g.dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(RunLock::lockPathFor(g.map)));
}

// Two crops imported into one game at the same moment: each run either adds its crop or says
// that it did not; no crop that a run reported is lost.
void TestCliFaults::twoImportsAtOnce()
{
    for (int round = 0; round < 4; ++round) {
        Game g;
        const QString oatPackage = g.dir.filePath(QStringLiteral("oat-package"));
        GameFolder::addCrop(oatPackage, QStringLiteral("oat"));
        QProcess first, second;
        const auto start = [&](QProcess &process, const QString &package, const QString &temp) {
            process.setProcessEnvironment(TestSupport::isolatedEnvironment(g.dir.path()));
            process.start(QStringLiteral(PLODEX_CLI),
                { QStringLiteral("import"), package, QStringLiteral("--game"), g.game,
                    QStringLiteral("--mods"), g.mods, QStringLiteral("--temp"), temp,
                    QStringLiteral("--log"), g.log });
        };
        start(first, g.package, g.dir.filePath(QStringLiteral("t1")));
        start(second, oatPackage, g.dir.filePath(QStringLiteral("t2")));
        QVERIFY(first.waitForFinished(60000) && second.waitForFinished(60000));
        const QByteArray map = g.mapBytes();
        for (const auto &[process, crop] : { std::pair { &first, QByteArray("name=\"rye\"") },
                 std::pair { &second, QByteArray("name=\"oat\"") } }) {
            const QByteArray err = process->readAllStandardError();
            if (process->exitCode() == 0)
                QVERIFY2(map.contains(crop), err.constData());
            else
                QVERIFY2(err.contains("jiný import"), err.constData());
        }
        // Both runs wrote to one log: every line is whole, and the lines of a run that got through
        // are all there.
        const QByteArray log = TestSupport::readFile(g.log);
        QVERIFY(log.endsWith("\r\n"));
        for (const QByteArray &line : log.split('\n')) {
            if (!line.isEmpty())
                QVERIFY2(line.startsWith('[') && line.endsWith('\r'), line.constData());
        }
        const int through = (first.exitCode() == 0) + (second.exitCode() == 0);
        QCOMPARE(log.count("] Zapisuji mapu: "), through);
    }
}

// A map that cannot be read (here nested far beyond any real map) is found before the backup
// and the copies.
void TestCliFaults::brokenMapChangesNothing()
{
    Game g;
    const QByteArray deep = "<?xml version=\"1.0\"?>\n<i3D>" + QByteArray("<g>").repeated(300)
        + QByteArray("</g>").repeated(300) + "</i3D>\n";
    TestSupport::writeFile(g.map, deep);
    const QMap<QString, QByteArray> before = snapshot(g.game);
    const Run run = cli(g.importArgs(), g.dir.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("line 2, column")), qPrintable(run.err));
    QCOMPARE(snapshot(g.game), before);
    QCOMPARE(snapshot(g.mods).size(), 1);
}

void TestCliFaults::logOrFolderInTheGameRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("posixOnly"); // why the row cannot be made on Windows, if it cannot
    // %MAPS% is the game's map folder, %MODS% its mods folder (where start-up finds it too),
    // %PACKAGE% the package folder, %PKX% a package archive, %DIR% the test's folder, in which
    // "gamelink" links to the game and "linkedgame" is a game whose "data" links to the game's.
    const QString map = QStringLiteral("%MAPS%/map01.i3d");
    const QString backup = QStringLiteral("%MAPS%/map01.i3d.14122009_90507");
    const auto import = [](const QStringList &more) {
        return QStringList { QStringLiteral("import"), QStringLiteral("%PACKAGE%"),
            QStringLiteral("--game"), QStringLiteral("%GAME%"), QStringLiteral("--mods"),
            QStringLiteral("%MODS%") }
        + more;
    };
    const auto log = [](const QString &verb, const QString &file) {
        return verb == QLatin1String("import")
            ? QStringList { QStringLiteral("--log"), file }
            : QStringList { verb, QStringLiteral("--log"), file };
    };
    const QString links = QStringLiteral("the game is reached through symbolic links, made here "
                                         "only on a POSIX system");
    const QString startUp = QStringLiteral(
        "start-up finds the game here through a Wine prefix; on Windows it reads the registry");
    // The log is appended to before anything else happens.
    QTest::newRow("import: log is the map") << import(log("import", map)) << QString();
    QTest::newRow("import: log is a backup") << import(log("import", backup)) << QString();
    QTest::newRow("import: log in the map folder")
        << import(log("import", QStringLiteral("%MAPS%/plodex.log"))) << QString();
    QTest::newRow("import: log is the map through a link")
        << import(log("import", QStringLiteral("%DIR%/gamelink/data/maps/map01.i3d"))) << links;
    QTest::newRow("import: log in the mods folder")
        << import(log("import", QStringLiteral("%MODS%/plodex.log"))) << QString();
    QTest::newRow("import: log in the package")
        << import(log("import", QStringLiteral("%PACKAGE%/plodex.log"))) << QString();
    QTest::newRow("restore: log is the map")
        << log("restore", map) + QStringList { QStringLiteral("--game"), QStringLiteral("%GAME%") }
        << QString();
    QTest::newRow("restore: log is the backup") << log("restore", backup)
            + QStringList { QStringLiteral("--game"), QStringLiteral("%GAME%") }
                                                << QString();
    QTest::newRow("restore: log in the mods folder")
        << log("restore", QStringLiteral("%MODS%/plodex.log"))
            + QStringList { QStringLiteral("--game"), QStringLiteral("%GAME%") }
        << startUp;
    QTest::newRow("extract: log is the map") << log("extract", map)
            + QStringList { QStringLiteral("%PKX%"), QStringLiteral("%DIR%/out") }
                                             << startUp;
    QTest::newRow("extract: log is a backup") << log("extract", backup)
            + QStringList { QStringLiteral("%PKX%"), QStringLiteral("%DIR%/out") }
                                              << startUp;
    QTest::newRow("extract: log in the mods folder")
        << log("extract", QStringLiteral("%MODS%/plodex.log"))
            + QStringList { QStringLiteral("%PKX%"), QStringLiteral("%DIR%/out") }
        << startUp;
    QTest::newRow("extract: log is the archive") << log("extract", QStringLiteral("%PKX%"))
            + QStringList { QStringLiteral("%PKX%"), QStringLiteral("%DIR%/out") }
                                                 << startUp;
    // The temporary folder and the extraction folder are emptied and filled.
    QTest::newRow("import: temp in the map folder through a linked data folder")
        << QStringList { QStringLiteral("import"), QStringLiteral("%PACKAGE%"),
               QStringLiteral("--game"), QStringLiteral("%DIR%/linkedgame"),
               QStringLiteral("--mods"), QStringLiteral("%MODS%"), QStringLiteral("--temp"),
               QStringLiteral("%MAPS%/t"), QStringLiteral("--log"), QStringLiteral("%DIR%/x.log") }
        << links;
    QTest::newRow("extract: into the map folder") << QStringList { QStringLiteral("extract"),
        QStringLiteral("%PKX%"), QStringLiteral("%MAPS%/unpacked") }
                                                  << startUp;
    QTest::newRow("extract: into the mods folder") << QStringList { QStringLiteral("extract"),
        QStringLiteral("%PKX%"), QStringLiteral("%MODS%/unpacked") }
                                                   << startUp;
    QTest::newRow("extract: into the map")
        << QStringList { QStringLiteral("extract"), QStringLiteral("%PKX%"), map } << startUp;
}

// A log, a temporary or an extraction folder that is the map, one of its backups, or lies in the
// game's map folder, the mods folder or the package is a usage error: the map would take log
// lines, a folder of the game would be emptied. Nothing at all is changed.
void TestCliFaults::logOrFolderInTheGameRefused()
{
    QFETCH(QStringList, args);
#ifndef Q_OS_UNIX
    QFETCH(QString, posixOnly);
    if (!posixOnly.isEmpty())
        QSKIP(qPrintable(posixOnly));
#endif
    Game g;
    const QString mods = g.dir.filePath(QStringLiteral("docs/My Games/Agrimont2009/mods"));
    TestSupport::writeFile(mods + QStringLiteral("/UserFavouriteMod.zip"), "the user's mod");
#ifdef Q_OS_UNIX
    // Start-up finds this game (and its mods folder in the documents folder) through the prefix.
    const FakeWinePrefix prefix(g.dir.filePath(QStringLiteral("prefix")));
    QVERIFY(QFile::link(QStringLiteral("/"), prefix.folder() + QStringLiteral("/dosdevices/z:")));
    TestSupport::writeFile(g.game + QStringLiteral("/Agrimont2009.exe"), "game");
    prefix.writeUninstallEntries({ { QStringLiteral("Agrimont 2009"),
        FakeWinePrefix::quoted(QStringLiteral("Z:") + QString(g.game).replace(u'/', u'\\')
            + QStringLiteral("\\Agrimont2009.exe")) } });
    QVERIFY(QFile::link(g.game, g.dir.filePath(QStringLiteral("gamelink"))));
    QVERIFY(QDir().mkpath(g.dir.filePath(QStringLiteral("linkedgame"))));
    QVERIFY(QFile::link(
        g.game + QStringLiteral("/data"), g.dir.filePath(QStringLiteral("linkedgame/data"))));
#endif
    TestSupport::writeFile(g.maps + QStringLiteral("/map01.i3d.14122009_90507"), g.mapBytes());
    const QString pkx = g.dir.filePath(QStringLiteral("rye.pkx"));
    writeArchive(pkx, "rye.i3d", TestSupport::readFile(g.package + QStringLiteral("/rye.i3d")));
    for (QString &arg : args)
        arg.replace(QStringLiteral("%MAPS%"), g.maps)
            .replace(QStringLiteral("%MODS%"), mods)
            .replace(QStringLiteral("%PACKAGE%"), g.package)
            .replace(QStringLiteral("%PKX%"), pkx)
            .replace(QStringLiteral("%GAME%"), g.game)
            .replace(QStringLiteral("%DIR%"), g.dir.path());
    const QMap<QString, QByteArray> before = snapshot(g.dir.path());
    const Run run = cli(args, g.dir.path());
    QVERIFY2(run.exitCode == 2, qPrintable(QString::number(run.exitCode) + u' ' + run.err));
    QCOMPARE(snapshot(g.dir.path()), before);
}

void TestCliFaults::folderSourceTooLarge_data()
{
    QTest::addColumn<bool>("smallDisk"); // the temporary folder on a disk of 1 MiB
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("reason");
    QTest::newRow("more than --max-unpacked")
        << false << QStringList { QStringLiteral("--max-unpacked"), QStringLiteral("1M") }
        << "víc než povolených 1,0 MiB";
    QTest::newRow("more than the disk holds")
        << true << QStringList() << "na jejím disku je volných jen";
}

// A package folder is held to the bounds of an archive before it is copied; nothing of it stays
// in the temporary folder, and the game is not touched.
void TestCliFaults::folderSourceTooLarge()
{
    QFETCH(bool, smallDisk);
    QFETCH(QStringList, extra);
    QFETCH(QString, reason);
    Game g;
    TestSupport::writeFile(g.package + QStringLiteral("/big.dds"), QByteArray(2 << 20, 'x'));
#ifdef Q_OS_UNIX
    std::unique_ptr<SmallDisk> disk;
    if (smallDisk) {
        if (!isRoot())
            QSKIP("mounting a small disk needs root");
        disk = std::make_unique<SmallDisk>(g.temp, 1 << 20);
        if (!disk->mounted())
            QSKIP("this machine does not let tests mount a file system");
    }
#else
    if (smallDisk)
        QSKIP("mounting a small disk needs a POSIX system");
#endif
    const QMap<QString, QByteArray> game = snapshot(g.game);
    const Run run = cli(g.importArgs(extra), g.dir.path());
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    QCOMPARE(snapshot(g.game), game);
    QCOMPARE(QDir(g.temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral(".plodex-temp") });
    QVERIFY(TestSupport::readFile(g.log).contains("Import plodiny p"));
}

void TestCliFaults::mapFolderFoundAsTheGameFindsIt_data()
{
    QTest::addColumn<QString>("renameFrom"); // below the game folder
    QTest::addColumn<QString>("renameTo");
    QTest::addColumn<QString>("reason"); // empty: the crop is added
    QTest::newRow("Data") << "data"
                          << "Data"
                          << "";
    QTest::newRow("DATA/MAPS/MAP01.I3D") << "data"
                                         << "DATA"
                                         << "";
    QTest::newRow("no map folder") << "data/maps"
                                   << "data/old-maps"
                                   << "složka mapy";
    QTest::newRow("no map") << "data/maps/map01.i3d"
                            << "data/maps/map01.i3d.old"
                            << "mapa";
}

// The game finds data/maps/map01.i3d whatever the letter case on the disk; so does the import.
// A map folder or map that is truly missing is named as such, not as a lock that failed.
void TestCliFaults::mapFolderFoundAsTheGameFindsIt()
{
    QFETCH(QString, renameFrom);
    QFETCH(QString, renameTo);
    QFETCH(QString, reason);
    Game g;
    // Through a third name: Wine takes a rename that changes only the letter case for done and
    // leaves the name as it was.
    const auto rename = [&](const QString &from, const QString &to) {
        const QString between = to + QStringLiteral(".renamed");
        return QDir(g.game).rename(from, between) && QDir(g.game).rename(between, to);
    };
    QVERIFY(rename(renameFrom, renameTo));
    if (renameTo == QLatin1String("DATA")) {
        QVERIFY(rename(QStringLiteral("DATA/maps"), QStringLiteral("DATA/MAPS")));
        QVERIFY(
            rename(QStringLiteral("DATA/MAPS/map01.i3d"), QStringLiteral("DATA/MAPS/MAP01.I3D")));
    }
    const QMap<QString, QByteArray> before = snapshot(g.game);
    const Run run = cli(g.importArgs(), g.dir.path());
    const QMap<QString, QByteArray> after = snapshot(g.game);
    if (reason.isEmpty()) {
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QString map = renameTo == QLatin1String("DATA")
            ? QStringLiteral("DATA/MAPS/MAP01.I3D")
            : QStringLiteral("Data/maps/map01.i3d");
        QVERIFY(after.value(map).contains("rye"));
        // Nothing went to a second folder of another spelling (which, where letter case is not
        // told apart, is the same folder).
        QCOMPARE(
            QDir(g.game).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList { renameTo });
        QCOMPARE(QDir(g.game + u'/' + renameTo).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
            QStringList { map.section(u'/', 1, 1) });
    } else {
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(reason + QStringLiteral(" \"")), qPrintable(run.err));
        QVERIFY2(!run.err.contains(QStringLiteral("is being changed")), qPrintable(run.err));
        QCOMPARE(after, before);
    }
}

void TestCliFaults::densityMapFoundAsTheGameFindsIt_data()
{
    QTest::addColumn<QString>("densityMap"); // the first layer's density map on the disk
    QTest::addColumn<QString>("newMap"); // the new density map; empty: none may be made
    // The map names map01/wheat_density.png; its ".grle" declares 1024 pixels.
    QTest::newRow("as named") << "map01/wheat_density.grle"
                              << "map01/wheat_density_57.png";
    QTest::newRow("folder in capitals") << "MAP01/wheat_density.grle"
                                        << "MAP01/wheat_density_57.png";
    QTest::newRow("file in capitals") << "map01/WHEAT_DENSITY.GRLE"
                                      << "map01/wheat_density_57.png";
    QTest::newRow("no folder") << ""
                               << "";
}

// The import reads the width of the density map the game reads and puts the new one where the
// game looks for it; without its folder it stops before anything is backed up or copied.
void TestCliFaults::densityMapFoundAsTheGameFindsIt()
{
    QFETCH(QString, densityMap);
    QFETCH(QString, newMap);
    Game g;
    QVERIFY(QDir(g.maps + QStringLiteral("/map01")).removeRecursively());
    QByteArray header("GRLE\x01", 5);
    header.append(char(1024 & 0xFF)).append(char(1024 >> 8)).append(QByteArray(14, '\0'));
    if (!densityMap.isEmpty())
        TestSupport::writeFile(g.maps + u'/' + densityMap, header);
    const QMap<QString, QByteArray> game = snapshot(g.game);
    const QMap<QString, QByteArray> mods = snapshot(g.mods);
    const Run run = cli(g.importArgs(), g.dir.path());
    if (newMap.isEmpty()) {
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(
            run.err.contains(QStringLiteral("složka souboru výskytu plodin")), qPrintable(run.err));
        QCOMPARE(snapshot(g.game), game);
        QCOMPARE(snapshot(g.mods), mods);
        return;
    }
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QString dataFolder = QFileInfo(QStringLiteral(PLODEX_CLI)).path();
    PLODEX_COMPARE_BYTES(TestSupport::readFile(g.maps + u'/' + newMap),
        TestSupport::readFile(dataFolder + QStringLiteral("/.grle/1024.grle")));
    QCOMPARE(QDir(g.maps)
                 .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                 .filter(QStringLiteral("map01"), Qt::CaseInsensitive)
                 .size(),
        1);
}

// strace can fail the stat-family calls on one path alone (-P): the name then neither exists nor
// is missing. Skipped where strace is missing or tracing is not allowed.
// The command run under strace, with the calls on one path failing: every stat of it, or what
// fault says ("read:retval=0:when=3").
std::optional<Run> cliWithFailedStat(const QStringList &args, const QString &home,
    const QString &path, const QString &fault = QStringLiteral("%%stat:error=EIO"),
    const QString &trace = QStringLiteral("/dev/null"))
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty()
        || QProcess::execute(strace,
               { QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("true") })
            != 0)
        return std::nullopt;
    return TestSupport::runProgram(strace,
        TestSupport::straceStart()
            + QStringList { QStringLiteral("-qq"), QStringLiteral("-o"), trace,
                QStringLiteral("-P"), path, QStringLiteral("-e"),
                QStringLiteral("trace=%%stat,openat,read"), QStringLiteral("-e"),
                QStringLiteral("inject=") + fault, QStringLiteral(PLODEX_CLI) }
            + args,
        TestSupport::isolatedEnvironment(home));
}

void TestCliFaults::failedStatIsNoMissingFile_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("userFile"); // below the game's maps folder
    QTest::newRow("a texture replaced") << "import"
                                        << "textures/foliage/rye_diffuse.dds";
    QTest::newRow("a shader replaced") << "import"
                                       << "shaders/ryeFoliageShader.xml";
    QTest::newRow("the map restored") << "restore"
                                      << "map01.i3d";
}

// A file about to be replaced whose state the system cannot tell (a failing disk) may be the
// user's own: the step stops with the reason, and nothing is replaced without a kept copy.
void TestCliFaults::failedStatIsNoMissingFile()
{
    QFETCH(QString, step);
    QFETCH(QString, userFile);
    Game g;
    const QString path = g.maps + u'/' + userFile;
    QStringList args = g.importArgs();
    if (step == QLatin1String("restore")) {
        const Run imported = cli(g.importArgs(), g.dir.path());
        QVERIFY2(imported.exitCode == 0, qPrintable(imported.err));
        args = { QStringLiteral("restore"), QStringLiteral("--game"), g.game,
            QStringLiteral("--log"), g.log };
    } else {
        TestSupport::writeFile(path, "the user's own " + userFile.toUtf8());
    }
    const QMap<QString, QByteArray> before = snapshot(g.game);
    const std::optional<Run> run = cliWithFailedStat(args, g.dir.path(), path);
    if (!run)
        QSKIP("strace is missing or this machine does not allow tracing");
    QCOMPARE(run->exitCode, 1);
    QVERIFY2(run->err.contains(QStringLiteral("nelze zjistit, zda \"%1\" existuje: "
                                              "Input/output error")
                                   .arg(QDir::toNativeSeparators(path))),
        qPrintable(run->err));
    // Every file of the game is still there as it was (the copies before the stop may be new).
    const QMap<QString, QByteArray> after = snapshot(g.game);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
}

void TestCliFaults::copiesWhoseSizeCannotBeAsked_data()
{
    QTest::addColumn<QString>("file"); // below the test's folder
    QTest::addColumn<QString>("fault"); // the failing call, as strace injects it
    // The map, as the backup copies it; the package's texture, copied into the game over the
    // user's own; the user's texture, as it is kept and compared. A stat fails, or a read ends
    // early as if the file had shrunk.
    for (const char *fault : { "%%stat:error=EIO", "read:retval=0" }) {
        for (const char *file : { "game/data/maps/map01.i3d", "package/rye_diffuse.dds",
                 "temp/rye_diffuse.dds", "game/data/maps/textures/foliage/rye_diffuse.dds" })
            QTest::addRow("%s, %s", file, fault) << file << fault;
    }
}

// Every stat of one file of the run fails in turn, also the ones on the open file that a copy or
// a comparison makes, or every read of it ends early in turn: a size that cannot be asked never
// reads as an empty file and a read that ends early never as the whole file, so no copy comes
// out short, no backup lacks the map's bytes and no user's file is taken for the package's.
void TestCliFaults::copiesWhoseSizeCannotBeAsked()
{
    QFETCH(QString, file);
    QFETCH(QString, fault);
    for (int n = 1;; ++n) {
        QVERIFY2(n < 100, "every call on the file failed, and the run never got through");
        Game g;
        const QString path = g.dir.path() + u'/' + file;
        const QString userTexture = g.maps + QStringLiteral("/textures/foliage/rye_diffuse.dds");
        TestSupport::writeFile(userTexture, "the user's own texture");
        const QByteArray oldMap = g.mapBytes();
        const QString trace = g.dir.path() + QStringLiteral("/trace");
        const std::optional<Run> run = cliWithFailedStat(
            g.importArgs(), g.dir.path(), path, fault + QStringLiteral(":when=%1").arg(n), trace);
        if (!run)
            QSKIP("strace is missing or this machine does not allow tracing");
        if (!TestSupport::readFile(trace).contains("(INJECTED)"))
            break; // the run has fewer stats of the file
        const QString where = QStringLiteral("%1 at %2 on %3: exit %4, %5")
                                  .arg(fault)
                                  .arg(n)
                                  .arg(file)
                                  .arg(run->exitCode)
                                  .arg(run->err);
        const QMap<QString, QByteArray> after = snapshot(g.game);
        QStringList keptUser;
        QStringList backups;
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            if (it.key().startsWith(QLatin1String("data/maps/textures/foliage/rye_diffuse.dds."))
                && it.value() == "the user's own texture")
                keptUser.append(it.key());
            if (it.key().startsWith(QLatin1String("data/maps/map01.i3d.")))
                backups.append(it.key());
        }
        const QByteArray texture
            = after.value(QStringLiteral("data/maps/textures/foliage/rye_diffuse.dds"));
        QVERIFY2(texture == "the user's own texture" || !keptUser.isEmpty(), qPrintable(where));
        for (const QString &backup : std::as_const(backups))
            QVERIFY2(after.value(backup) == oldMap, qPrintable(backup + u' ' + where));
        if (run->exitCode == 0) {
            QVERIFY2(texture == "DDS rye", qPrintable(where));
            QVERIFY2(!backups.isEmpty(), qPrintable(where));
            QVERIFY2(g.mapBytes() != oldMap, qPrintable(where));
        } else {
            QVERIFY2(g.mapBytes() == oldMap, qPrintable(where));
        }
    }
}

// The number of a process that has ended.
qint64 deadPid()
{
    QProcess gone;
    gone.start(QStringLiteral(PLODEX_CLI), { QStringLiteral("--version") });
    if (!gone.waitForStarted())
        return 0;
    const qint64 pid = gone.processId();
    gone.waitForFinished();
    return pid;
}

void TestCliFaults::leftoversOfKilledRunsRemoved_data()
{
    QTest::addColumn<QString>("verb");
    QTest::newRow("import") << QStringLiteral("import");
    QTest::newRow("restore") << QStringLiteral("restore");
    QTest::newRow("remove") << QStringLiteral("remove");
}

// The temporary files that runs killed in their middle leave beside what they write are removed
// by the next run that takes the map's lock (an import, a restore, a removal), each logged;
// files of the user's with names much like them stay.
void TestCliFaults::leftoversOfKilledRunsRemoved()
{
    QFETCH(QString, verb);
    Game g;
    // The mods folder of the run: the restore's is the one start-up finds (it has no --mods),
    // and a removal writes to none.
    const QString mods = verb == QLatin1String("restore")
        ? g.dir.path() + QStringLiteral("/docs/My Games/Agrimont2009/mods")
        : g.mods;
    const QString backup = g.maps + QStringLiteral("/map01.i3d.14122009_90506");
    TestSupport::writeFile(backup, g.mapBytes());
    const QString textures = g.maps + QStringLiteral("/textures/foliage");
    const QString dead = QString::number(deadPid());
    const QString alive = QString::number(QCoreApplication::applicationPid());
    // The user's own, made before the run that died.
    const QStringList usersBefore { g.maps + QStringLiteral("/map01.i3d.before"),
        textures + QStringLiteral("/wheat_diffuse.dds.oldOne") };
    for (const QString &path : usersBefore)
        TestSupport::writeFile(path, "the user's own " + path.toUtf8());
    // Timestamps of the file system may be a few milliseconds coarse.
    QTest::qSleep(50);
    // The lock as a run leaves it when it is killed.
    const QString lockPath = RunLock::lockPathFor(g.map);
    QByteArray lock;
    {
        RunLock held;
        QVERIFY(held.take(lockPath));
        lock = TestSupport::readFile(lockPath);
    }
    lock.replace(0, lock.indexOf('\n'), dead.toUtf8());
    TestSupport::writeFile(lockPath, lock);
    QTest::qSleep(50);
    const QByteArray partial(100000, 'x');
    QStringList leftovers {
        // of this version: named after the process that wrote them
        g.maps + QStringLiteral("/map01.i3d.plodex-%1-k3Zq9a").arg(dead),
        g.maps + QStringLiteral("/map01.i3d.14122009_90507.plodex-%1-Ab3dE9").arg(dead),
        // of earlier versions, made while the dead run held its lock
        g.maps + QStringLiteral("/map01.i3d.Qw3rty"),
        g.maps + QStringLiteral("/map01.i3d.14122009_90507.aB9cD8"),
        textures + QStringLiteral("/rye_diffuse.dds.zz81Kp"),
        g.maps + QStringLiteral("/shaders/wheatFoliageShader.xml.Pq1w2E"),
        g.maps + QStringLiteral("/map01/wheat_density.grle.mN4bV5"),
    };
    // On Windows the restore's mods folder is the one of the user's shell folders, not the
    // test's: there it is looked at by the import's row alone.
#ifdef Q_OS_WIN
    const bool writesMods = verb == QLatin1String("import");
#else
    const bool writesMods = verb != QLatin1String("remove");
#endif
    if (writesMods)
        leftovers.append(mods + QStringLiteral("/PriceMod.zip.plodex-%1-x7Yq2P").arg(dead));
    for (const QString &path : leftovers)
        TestSupport::writeFile(path, partial);
    // The user's own, made since: a copy of the map, a file of a kind no import writes, and a
    // file of a run that still works.
    QFile::copy(g.map, g.maps + QStringLiteral("/map01.i3d.backup"));
    const QStringList usersSince { g.maps + QStringLiteral("/map01.i3d.backup"),
        g.maps + QStringLiteral("/notes.txt.Qw3rty"),
        mods + QStringLiteral("/Other.zip.plodex-%1-abcdef").arg(alive),
        mods + QStringLiteral("/Other.zip.plodex-x-abcdef") };
    for (const QString &path : usersSince.mid(1))
        TestSupport::writeFile(path, "the user's own " + path.toUtf8());
    QMap<QString, QByteArray> users;
    for (const QString &path : usersBefore + usersSince)
        users.insert(path, TestSupport::readFile(path));

    const QStringList game { QStringLiteral("--game"), g.game, QStringLiteral("--log"), g.log };
    const QStringList args = verb == QLatin1String("import") ? g.importArgs()
        : verb == QLatin1String("restore")
        ? QStringList { verb, QStringLiteral("map01.i3d.14122009_90506") } + game
        : QStringList { verb, QStringLiteral("barley") } + game;
    const Run run = cli(args, g.dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QString log = CodePage::fromCp1250(TestSupport::readFile(g.log));
    for (const QString &path : leftovers) {
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        QVERIFY2(log.contains(QStringLiteral("] Odstranění dočasného souboru přerušeného importu ")
                     + QDir::toNativeSeparators(path) + QStringLiteral(" ... OK\r\n")),
            qPrintable(log));
    }
    for (auto it = users.cbegin(); it != users.cend(); ++it)
        QVERIFY2(TestSupport::readFile(it.key()) == it.value(), qPrintable(it.key()));
    QCOMPARE(log.count(QStringLiteral("Odstranění dočasného souboru")), leftovers.size());
}

// A temporary file of a backup (one in work, or one a killed run left) is no backup: neither
// listed nor restored.
void TestCliFaults::backupsListNoTemporaryFiles()
{
    Game g;
    const QString backup = g.maps + QStringLiteral("/map01.i3d.14122009_90506");
    TestSupport::writeFile(backup, g.mapBytes());
    const QByteArray partial = g.mapBytes().left(100);
    for (const QString &name : { QStringLiteral("map01.i3d.14122009_90507.aB9cD8"),
             QStringLiteral("map01.i3d.14122009_90507.plodex-%1-aB9cD8").arg(deadPid()) })
        TestSupport::writeFile(g.maps + u'/' + name, partial);
    const QStringList game { QStringLiteral("--game"), g.game };
    const Run listed = cli(QStringList { QStringLiteral("backups") } + game, g.dir.path());
    QCOMPARE(listed.exitCode, 0);
    QCOMPARE(listed.out.count(u'\n'), 1);
    QVERIFY2(listed.out.endsWith(QDir::toNativeSeparators(backup) + u'\n'), qPrintable(listed.out));
    const Run restored
        = cli(QStringList { QStringLiteral("restore"), QStringLiteral("--log"), g.log } + game,
            g.dir.path());
    QVERIFY2(restored.exitCode == 0, qPrintable(restored.err));
    QVERIFY2(restored.err.isEmpty() || !restored.err.contains(QStringLiteral(".aB9cD8")),
        qPrintable(restored.err));
    QVERIFY(CodePage::fromCp1250(TestSupport::readFile(g.log))
                .contains(
                    QStringLiteral(" ze zálohy %1 ... OK").arg(QDir::toNativeSeparators(backup))));
}

void TestCliFaults::endedBySignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QByteArray>("after"); // the log line the run has written by then
#ifdef Q_OS_UNIX
    QTest::newRow("SIGTERM while it sets up") << int(SIGTERM) << QByteArray("] Nastaven");
    QTest::newRow("SIGINT at the backup")
        << int(SIGINT) << QByteArray("] Z\xe1lohov\xe1n\xed mapy ");
    QTest::newRow("SIGHUP at the copies")
        << int(SIGHUP) << QByteArray("] Kop\xedrov\xe1n\xed text");
#endif
}

// SIGTERM, SIGINT and SIGHUP end an import at its next safe point: exit status 1 with the
// reason, the map as it was, no temporary file left and the lock released. Every write of the
// run is slowed down (strace) so that the signal comes in its middle.
void TestCliFaults::endedBySignal()
{
#ifdef Q_OS_UNIX
    QFETCH(int, signal);
    QFETCH(QByteArray, after);
    if (const QString missing = straceMissing(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    Game g;
    const QByteArray mapBefore = g.mapBytes();
    QProcess run;
    run.setProcessEnvironment(TestSupport::isolatedEnvironment(g.dir.path()));
    run.start(strace,
        TestSupport::straceStart()
            + QStringList { QStringLiteral("-qq"), QStringLiteral("-o"),
                QStringLiteral("/dev/null"), QStringLiteral("-e"), QStringLiteral("trace=write"),
                QStringLiteral("-e"), QStringLiteral("inject=write:delay_enter=40000"),
                QStringLiteral(PLODEX_CLI) }
            + g.importArgs());
    QVERIFY(run.waitForStarted());
    // The run's own number is in its lock on the map.
    const QString lockPath = RunLock::lockPathFor(g.map);
    qint64 pid = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        (pid = TestSupport::readFile(lockPath).split('\n').first().toLongLong()) > 0
            && TestSupport::readFile(g.log).contains(after),
        30000);
    QCOMPARE(::kill(pid_t(pid), signal), 0);
    QVERIFY(run.waitForFinished(60000));
    const QString err = TestSupport::programText(run.readAllStandardError());
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QVERIFY2(run.exitCode() == 1, qPrintable(err));
    const QString name = signal == SIGTERM ? QStringLiteral("SIGTERM")
        : signal == SIGINT                 ? QStringLiteral("SIGINT")
                                           : QStringLiteral("SIGHUP");
    QVERIFY2(err.contains(QStringLiteral("plodex-cli import: the crop was not added: přerušeno "
                                         "signálem %1; the map was not changed")
                              .arg(name)),
        qPrintable(err));
    QCOMPARE(g.mapBytes(), mapBefore);
    const QRegularExpression temporary(QStringLiteral("\\.plodex-\\d+-[A-Za-z0-9]{6}$"));
    for (const QString &file : snapshot(g.dir.path()).keys())
        QVERIFY2(!temporary.match(file).hasMatch(), qPrintable(file));
    QVERIFY(!QFileInfo::exists(lockPath));
    QVERIFY(CodePage::fromCp1250(TestSupport::readFile(g.log))
                .contains(QStringLiteral("přerušeno signálem %1").arg(name)));
#else
    QSKIP("signals are POSIX");
#endif
}

void TestCliFaults::restoreOrRemoveEndedBySignal_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QByteArray>("after"); // the log line the run has written by then
    QTest::addColumn<QString>("said"); // how the run's end begins, before the reason
    QTest::addColumn<QString>("logged"); // the log line, before the reason
#ifdef Q_OS_UNIX
    const QString notPutBack = QStringLiteral("plodex-cli restore: the backup was not put back: ");
    const QString restoreStopped = QStringLiteral("] Obnovení mapy přerušeno: ");
    // The current map is being kept as a backup, or the backup copied over the map.
    QTest::newRow("restore: SIGTERM while the map is kept")
        << QStringLiteral("restore") << int(SIGTERM) << QByteArray() << notPutBack
        << restoreStopped;
    QTest::newRow("restore: SIGINT while the backup is put back")
        << QStringLiteral("restore") << int(SIGINT) << QByteArray("] Z\xe1lohov\xe1n\xed mapy ")
        << notPutBack << restoreStopped;
    // The removal is backing up the map.
    QTest::newRow("remove: SIGHUP while the map is kept")
        << QStringLiteral("remove") << int(SIGHUP) << QByteArray()
        << QStringLiteral("plodex-cli remove: the crop was not removed: ")
        << QStringLiteral("] Odebrání plodiny přerušeno: ");
#endif
}

// SIGTERM, SIGINT and SIGHUP end a restore or a removal at its next write as a failure: exit
// status 1 with the reason, the map as it was, no temporary file left, the lock released, the
// log saying so.
void TestCliFaults::restoreOrRemoveEndedBySignal()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, verb);
    QFETCH(int, signal);
    QFETCH(QByteArray, after);
    QFETCH(QString, said);
    QFETCH(QString, logged);
    if (const QString missing = straceMissing(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    Game g;
    const QByteArray mapBefore = g.mapBytes();
    // A backup that differs from the map and takes several writes to copy (a long comment).
    QByteArray backupBytes = mapBefore;
    backupBytes.replace("</i3D>", "<!-- " + QByteArray(3 << 20, 'x') + " --></i3D>");
    QVERIFY(backupBytes.size() > mapBefore.size());
    TestSupport::writeFile(g.maps + QStringLiteral("/map01.i3d.14122009_90506"), backupBytes);
    QProcess run;
    run.setProcessEnvironment(TestSupport::isolatedEnvironment(g.dir.path()));
    // Each write waits a fifth of a second, so that the request comes in the middle.
    run.start(strace,
        TestSupport::straceStart()
            + QStringList { QStringLiteral("-qq"), QStringLiteral("-o"),
                QStringLiteral("/dev/null"), QStringLiteral("-e"), QStringLiteral("trace=write"),
                QStringLiteral("-e"), QStringLiteral("inject=write:delay_enter=200000"),
                QStringLiteral(PLODEX_CLI), verb,
                verb == QLatin1String("restore") ? QStringLiteral("map01.i3d.14122009_90506")
                                                 : QStringLiteral("barley"),
                QStringLiteral("--game"), g.game, QStringLiteral("--log"), g.log });
    QVERIFY(run.waitForStarted());
    const QString lockPath = RunLock::lockPathFor(g.map);
    qint64 pid = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        (pid = TestSupport::readFile(lockPath).split('\n').first().toLongLong()) > 0
            && (after.isEmpty() || TestSupport::readFile(g.log).contains(after)),
        30000);
    QCOMPARE(::kill(pid_t(pid), signal), 0);
    QVERIFY(run.waitForFinished(60000));
    const QString err = TestSupport::programText(run.readAllStandardError());
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QVERIFY2(run.exitCode() == 1, qPrintable(err));
    const QString name = signal == SIGTERM ? QStringLiteral("SIGTERM")
        : signal == SIGINT                 ? QStringLiteral("SIGINT")
                                           : QStringLiteral("SIGHUP");
    // The reason is the signal's, or names it (the write that it stopped).
    const QString reason = QStringLiteral("přerušeno signálem ") + name;
    const QStringList lines = err.split(u'\n');
    QVERIFY2(lines.size() == 2 && lines[1].isEmpty() && lines[0].startsWith(said)
            && lines[0].contains(reason)
            && (lines[0].endsWith(QStringLiteral("; the map was not changed"))
                || lines[0].endsWith(QStringLiteral("; nothing was changed"))),
        qPrintable(err));
    QCOMPARE(g.mapBytes(), mapBefore);
    const QRegularExpression temporary(QStringLiteral("\\.plodex-\\d+-[A-Za-z0-9]{6}$"));
    for (const QString &file : snapshot(g.dir.path()).keys())
        QVERIFY2(!temporary.match(file).hasMatch(), qPrintable(file));
    QVERIFY(!QFileInfo::exists(lockPath));
    const QString log = CodePage::fromCp1250(TestSupport::readFile(g.log));
    const qsizetype stopped = log.indexOf(logged);
    QVERIFY2(stopped >= 0, qPrintable(log));
    QVERIFY2(
        log.mid(stopped, log.indexOf(u'\r', stopped) - stopped).contains(reason), qPrintable(log));
#else
    QSKIP("signals are POSIX");
#endif
}

QTEST_GUILESS_MAIN(TestCliFaults)
#include "tst_cli_faults.moc"
