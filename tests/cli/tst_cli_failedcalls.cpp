// The command line when a call on one file fails, injected from outside with strace (-P names
// the file): a log or a source that cannot be read, a log line that cannot be written after the
// map was replaced, a lock file that cannot be removed. Skipped where strace cannot trace.

#include "tests/support/GameFolder.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

#include <optional>

namespace {
const QString mergeData = QStringLiteral(PLODEX_MERGE_DATA);
using Run = TestSupport::ProgramRun;

bool canTrace()
{
    static const bool can
        = QProcess::execute(QStringLiteral("strace"),
              { QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                  QStringLiteral("-e"), QStringLiteral("inject=getpid:error=EIO:when=1"),
                  QStringLiteral("true") })
        == 0;
    return can;
}

// plodex-cli; with inject ("openat:error=EACCES:when=1") under strace, the calls on path failing.
Run cli(const QStringList &args, const QString &home, const QString &path = {},
    const QString &inject = {}, const QString &workingFolder = {})
{
    QProcess process;
    process.setProcessEnvironment(TestSupport::isolatedEnvironment(home));
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    if (inject.isEmpty())
        process.start(QStringLiteral(PLODEX_CLI), args);
    else
        process.start(QStringLiteral("strace"),
            TestSupport::straceStart()
                + QStringList { QStringLiteral("-o"), QStringLiteral("/dev/null"),
                    QStringLiteral("-P"), path, QStringLiteral("-e"),
                    QStringLiteral("inject=") + inject, QStringLiteral(PLODEX_CLI) }
                + args);
    if (!process.waitForFinished(60000))
        qFatal("plodex-cli did not finish");
    return { process.exitCode(), TestSupport::programText(process.readAllStandardOutput()),
        TestSupport::programText(process.readAllStandardError()) };
}

// A game with a full first foliage layer, a crop package as a folder and as an archive, a mods
// folder, an old log of another run.
struct Game : GameFolder {
    QString backup = map + QStringLiteral(".14122009_90507");
    QString lock = map + QStringLiteral(".plodex-lock");
    QString archive = path(QStringLiteral("rye.pkx"));
    // LF line ends: a log that was read would be written in CR LF form.
    QByteArray oldLog = QByteArray("[01.01.2009 (10:00:00)] an earlier run\n").repeated(3);

    Game()
    {
        copyMap(mergeData + "/full-layer.i3d");
        addWheat();
        addUserMod();
        addPackage(QStringLiteral("rye"), { {}, "DDS rye", "<Shader/>" });
        TestSupport::writeFile(log, oldLog);
        const QByteArray description = ryeDescription();
        int error = 0;
        zip_t *zip
            = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        zip_source_t *source
            = zip_source_buffer(zip, description.constData(), description.size(), 0);
        zip_file_add(zip, "rye.i3d", source, ZIP_FL_OVERWRITE);
        zip_close(zip);
    }
    QStringList restoreArgs() const
    {
        return { QStringLiteral("restore"), QStringLiteral("--game"), game, QStringLiteral("--log"),
            log };
    }
};
} // namespace

class TestCliFailedCalls : public QObject {
    Q_OBJECT
private slots:
    void init();
    void unreadableLogIsAppendedTo_data();
    void unreadableLogIsAppendedTo();
    void sourceProblems_data();
    void sourceProblems();
    void restoreEndsWithAWarning_data();
    void restoreEndsWithAWarning();
};

void TestCliFailedCalls::init()
{
    if (!canTrace())
        QSKIP("strace is missing or this machine does not allow tracing");
}

void TestCliFailedCalls::unreadableLogIsAppendedTo_data()
{
    QTest::addColumn<QString>("inject");
    QTest::addColumn<bool>("imported");
    QTest::newRow("first open refused") << "openat:error=EACCES:when=1" << true;
    QTest::newRow("first read fails") << "read:error=EIO:when=1" << true;
    QTest::newRow("every open refused") << "openat:error=EACCES" << false;
}

// A log that exists but cannot be read is never written whole (that lost every earlier run):
// the run appends to it, bytes as they are, or, when it cannot even do that, stops before it
// changes anything.
void TestCliFailedCalls::unreadableLogIsAppendedTo()
{
    QFETCH(QString, inject);
    QFETCH(bool, imported);
    Game g;
    const QByteArray map = TestSupport::readFile(g.map);
    const Run run = cli(g.importArgsFrom(g.package, { QStringLiteral("--no-price-mod") }),
        g.dir.path(), g.log, inject);
    const QByteArray log = TestSupport::readFile(g.log);
    if (imported) {
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(log.startsWith(g.oldLog + "["), log.left(400).constData());
        QVERIFY(log.contains("Nastaven\xED importu:\r\n"));
        QVERIFY(TestSupport::readFile(g.map) != map);
    } else {
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("the log \"%1\" cannot be read: ").arg(g.log))
                && run.err.contains(QStringLiteral("nothing was changed")),
            qPrintable(run.err));
        PLODEX_COMPARE_BYTES(log, g.oldLog);
        PLODEX_COMPARE_BYTES(TestSupport::readFile(g.map), map);
        QCOMPARE(QDir(g.maps).entryList(QDir::Files).size(), 1);
    }
}

void TestCliFailedCalls::sourceProblems_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("source"); // ARCHIVE, MISSING or TEXT
    QTest::addColumn<QString>("inject"); // on the source
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    for (const char *verb : { "import", "check", "extract" }) {
        const QString v = QString::fromLatin1(verb);
        QTest::addRow("%s: open refused", verb)
            << v << "ARCHIVE"
            << "openat:error=EACCES:when=1" << 1 << "\"%1\" cannot be read: Permission denied";
        QTest::addRow("%s: read fails", verb)
            << v << "ARCHIVE"
            << "read:error=EIO:when=1" << 1 << "\"%1\" cannot be read: Input/output error";
        QTest::addRow("%s: missing", verb) << v << "MISSING"
                                           << "" << 2 << "\"%1\" does not exist";
    }
    // A text file is no package: a finding of check, a failure of extract, a usage error of
    // import (which names what SOURCE must be).
    QTest::newRow("check: a text file") << "check"
                                        << "TEXT"
                                        << "" << 1 << "is not a package";
    QTest::newRow("extract: a text file") << "extract"
                                          << "TEXT"
                                          << "" << 1 << "is not a ZIP";
    QTest::newRow("import: a text file") << "import"
                                         << "TEXT"
                                         << "" << 2 << "SOURCE must be";
}

// A package or an archive that cannot be opened or read is a failure with the system's reason,
// not a usage error; one that is not there is named as missing.
void TestCliFailedCalls::sourceProblems()
{
    QFETCH(QString, verb);
    QFETCH(QString, source);
    QFETCH(QString, inject);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    Game g;
    QString path = g.archive;
    if (source == QLatin1String("MISSING"))
        path = g.dir.path() + QStringLiteral("/nowhere.pkx");
    if (source == QLatin1String("TEXT")) {
        path = g.dir.path() + QStringLiteral("/notes.pkx");
        TestSupport::writeFile(path, "just some notes\n");
    }
    QStringList args = verb == QLatin1String("import")
        ? g.importArgsFrom(path, { QStringLiteral("--no-price-mod") })
        : verb == QLatin1String("check")
        ? QStringList { verb, path }
        : QStringList { verb, QStringLiteral("--log"), g.log, path, g.temp };
    const QByteArray map = TestSupport::readFile(g.map);
    const Run run = cli(args, g.dir.path(), path, inject);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.err));
    QVERIFY2(run.err.contains(message.contains(QStringLiteral("%1")) ? message.arg(path) : message),
        qPrintable(run.err));
    PLODEX_COMPARE_BYTES(TestSupport::readFile(g.map), map);
    PLODEX_COMPARE_BYTES(TestSupport::readFile(g.log), g.oldLog);
}

void TestCliFailedCalls::restoreEndsWithAWarning_data()
{
    QTest::addColumn<QString>("file"); // LOG or LOCK
    QTest::addColumn<QString>("inject");
    QTest::addColumn<QString>("warning");
    // The first line is the map's new backup, the second the restore.
    QTest::newRow("the restore's log line") << "LOG"
                                            << "write:error=ENOSPC:when=2"
                                            << "warning: the map is restored; the log could not "
                                               "be written: ";
    QTest::newRow("the lock file stays") << "LOCK"
                                         << "unlink,unlinkat:error=EACCES"
                                         << "warning: zámek \"%1\" nelze odstranit: ";
}

// The map is the backup now: that is success with a warning (exit 3), told on standard output,
// never a failure, which would have the user restore again and so undo it.
void TestCliFailedCalls::restoreEndsWithAWarning()
{
    QFETCH(QString, file);
    QFETCH(QString, inject);
    QFETCH(QString, warning);
    Game g;
    const QByteArray backup = TestSupport::readFile(g.map);
    TestSupport::writeFile(g.backup, backup);
    TestSupport::writeFile(g.map, "<i3D name=\"with the crop\"/>\n");
    // A new log: each line is one write of the file.
    QVERIFY(QFile::remove(g.log));
    const QString path = file == QLatin1String("LOG") ? g.log : g.lock;
    const Run run = cli(g.restoreArgs(), g.dir.path(), path, inject);
    QVERIFY2(run.exitCode == 3, qPrintable(run.err));
    QVERIFY2(run.err.contains(warning.contains(QStringLiteral("%1")) ? warning.arg(path) : warning),
        qPrintable(run.err));
    QVERIFY2(!run.err.contains(QStringLiteral("Could not remove")), qPrintable(run.err));
    QVERIFY2(run.out.contains(g.backup + QStringLiteral(" -> ") + g.map), qPrintable(run.out));
    PLODEX_COMPARE_BYTES(TestSupport::readFile(g.map), backup);
}

QTEST_GUILESS_MAIN(TestCliFailedCalls)
#include "tst_cli_failedcalls.moc"
