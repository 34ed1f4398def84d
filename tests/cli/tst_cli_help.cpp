/*
 * Runs the built command line program as a child process and checks what it prints and how it
 * exits, for general help, version, per-verb help and malformed commands. Most checks go through
 * one helper that returns exit code, output and error text together, so each test can also require
 * that the other stream stayed empty. The pipe test starts the process itself, because it compares
 * raw bytes: encoding and line ends. The tests share only a constant list of verbs and do not
 * depend on each other's order.
 */
#include "PlodexVersion.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {
using Run = TestSupport::ProgramRun;

Run runCli(const QStringList &args)
{
    return TestSupport::runProgram(QStringLiteral(PLODEX_CLI), args);
}

// The general help is searched for these names only, so a new verb is not covered until it is
// added here. They go into a regular expression unescaped and must stay plain letters.
const QStringList allVerbs = { "detect", "check", "import", "show", "verify", "extract", "format" };
} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the table for its
// namesake, which then runs once per row.
class TestCliHelp : public QObject {
    Q_OBJECT
private slots:
    void helpNamesEveryVerbAndExitCode();
    void version();
    void textInAPipe();
    void usageErrors_data();
    void usageErrors();
    void verbHelp_data();
    void verbHelp();
};

void TestCliHelp::helpNamesEveryVerbAndExitCode()
{
    for (const char *flag : { "--help", "-h" }) {
        const Run run = runCli({ flag });
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.err.isEmpty());
        QVERIFY(run.out.startsWith("Usage: plodex-cli "));
        for (const QString &verb : allVerbs) {
            // Listed among the commands and with its own usage line.
            QVERIFY2(
                run.out.contains(QRegularExpression("\n  " + verb + " +\\S")), qPrintable(verb));
            // The line break and two blanks are part of the match, so the opening "Usage:
            // plodex-cli " cannot satisfy it.
            QVERIFY2(run.out.contains("\n  plodex-cli " + verb), qPrintable(verb));
        }
        // Blanks on both sides keep a longer number, such as 10, from passing for 1.
        for (const char *code : { "\n  0  ", "\n  1  ", "\n  2  " })
            QVERIFY(run.out.contains(code));
        QVERIFY(run.out.contains("--stations all|none|LIST"));
    }
}

void TestCliHelp::version()
{
    for (const char *flag : { "--version", "-V" }) {
        const Run run = runCli({ flag });
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("plodex-cli (Plodex) " PLODEX_VERSION "\n"));
        QVERIFY(run.err.isEmpty());
    }
}

// What plodex-cli writes to a pipe or a file is UTF-8, and its lines end as text files of the
// system do: in CR LF on Windows, in LF elsewhere.
void TestCliHelp::textInAPipe()
{
#ifdef Q_OS_WIN
    const QByteArray lineEnd = "\r\n";
#else
    const QByteArray lineEnd = "\n";
#endif
    // A process that fails to start also ends in qFatal, since waitForFinished then returns false.
    const auto run = [](const QStringList &args) {
        QProcess process;
        process.start(QStringLiteral(PLODEX_CLI), args);
        if (!process.waitForFinished(60000))
            qFatal("plodex-cli did not finish");
        return std::pair { process.readAllStandardOutput(), process.readAllStandardError() };
    };
    const QTemporaryDir dir;
    // The letters outside ASCII test the path both as an argument and in the output. The folder
    // stays empty, which gives check its one finding.
    const QString package = dir.filePath(QStringLiteral("Kůň"));
    QVERIFY(QDir().mkpath(package));

    const auto [findings, noErrors] = run({ QStringLiteral("check"), package });
    QCOMPARE(findings, QStringLiteral("/: chybí popis plodiny (soubor .i3d)").toUtf8() + lineEnd);
    QCOMPARE(noErrors, QByteArray());

    // This file is never created, so verify has to fail and name it, with the system's own
    // separators.
    const QString map = QDir::toNativeSeparators(package + QStringLiteral("/map01.i3d"));
    const auto [nothing, error] = run({ QStringLiteral("verify"), map });
    QCOMPARE(nothing, QByteArray());
    QVERIFY2(error.startsWith("plodex-cli verify: ") && error.contains(map.toUtf8())
            && error.endsWith(lineEnd) && error.count('\n') == 1,
        error.constData());

    const QByteArray help = run({ QStringLiteral("--help") }).first;
    // Without a minimum, empty output would pass the next two comparisons as 0 == 0.
    QVERIFY(help.count('\n') > 20);
    QCOMPARE(help.count(lineEnd), help.count('\n'));
    // Catches doubled returns: 30 lines ending in CR CR LF hold 30 line ends but 60 returns, where
    // Windows allows 30 and other systems none.
    QCOMPARE(help.count('\r'), lineEnd.count('\r') * help.count('\n'));
}

void TestCliHelp::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing") << QStringList() << "no command given";
    QTest::newRow("unknown verb") << QStringList { "frobnicate" }
                                  << "unknown command \"frobnicate\"";
    QTest::newRow("unknown option") << QStringList { "--frob" } << "unknown option \"--frob\"";
    QTest::newRow("detect with an argument")
        << QStringList { "detect", "x" } << "Usage: plodex-cli detect";
    QTest::newRow("format with one file")
        << QStringList { "format", "a" } << "Usage: plodex-cli format";
    QTest::newRow("import without source") << QStringList { "import" } << "SOURCE is missing";
    QTest::newRow("verify with --game and MAP")
        << QStringList { "verify", "--game", "g", "m.i3d" } << "give either --game or MAP";
    QTest::newRow("verify with two maps")
        << QStringList { "verify", "a.i3d", "b.i3d" } << "give either --game or MAP";
}

void TestCliHelp::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run run = runCli(args);
    // Messages are matched as fragments, but the exit code and the empty output are exact for
    // every row.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
}

void TestCliHelp::verbHelp_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("detail");
    QTest::newRow("detect") << "detect"
                            << "data";
    QTest::newRow("check") << "check"
                           << "SOURCE";
    QTest::newRow("import") << "import"
                            << "--no-price-mod";
    QTest::newRow("extract") << "extract"
                             << "--log FILE";
    QTest::newRow("format") << "format"
                            << "OUT may be IN";
    QTest::newRow("verify") << "verify"
                            << "LINE: text";
}

void TestCliHelp::verbHelp()
{
    QFETCH(QString, verb);
    QFETCH(QString, detail);
    const Run run = runCli({ verb, "--help" });
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.err.isEmpty());
    // The verb is needed in the match because the general help starts with "Usage: plodex-cli "
    // too.
    QVERIFY2(run.out.startsWith("Usage: plodex-cli " + verb), qPrintable(run.out));
    QVERIFY2(run.out.contains(detail), qPrintable(run.out));
}

QTEST_GUILESS_MAIN(TestCliHelp)
#include "tst_cli_help.moc"
