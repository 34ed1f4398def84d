// The command line's parser in-process: the options' spellings, the standard complaints and the
// help and version answers, through the same runCli that plodex-cli's main calls.
#include "PlodexVersion.h"
#include "cli/Commands.h"
#include "tests/support/TestSupport.h"
#include "tests/zip/ZipBuilder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <memory>

namespace {
struct Run {
    // No row expects -1, so a result that was never filled in can't pass for a real one.
    int exitCode = -1;
    QString out;
    QString err;
};

// Calls runCli directly and starts no process, so a row costs little and can be stepped through in
// a debugger. The streams write into the strings of run, which is declared before them and so
// outlives them; both are flushed before the strings are read.
Run runInProcess(const QStringList &args)
{
    Run run;
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    run.exitCode = runCli(args, out, err);
    out.flush();
    err.flush();
    return run;
}
} // namespace

class TestCliParser : public QObject {
    Q_OBJECT
private slots:
    void init();
    void options_data();
    void options();
    void everyOptionInHelpAndSynopsis();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls init before each test function and again before each row of options. Every row
// thus starts in a new folder, and a log left by one row can't be counted in the next.
void TestCliParser::init()
{
    // Assigning the new folder destroys the previous QTemporaryDir, which deletes its files.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The archive has a single entry, whose content is 6 bytes long. The row that sets
    // --max-unpacked=1 depends on its being larger than 1.
    ZipBuilder::write(m_dir->filePath(QStringLiteral("oves.pkx")),
        { { QByteArrayLiteral("oves.i3d"), QByteArrayLiteral("<i3D/>") } });
}

// %DIR% is the test's folder, holding oves.pkx. logged: the log file the run must have written
// (relative to %DIR%), empty for none.
void TestCliParser::options_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    // out and err are parts to be found in the two outputs, not the whole texts. How an empty one
    // is read is decided in options.
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QString>("logged");
    // PLODEX_VERSION has to be a string literal, since it is joined to its neighbours when the
    // code is compiled.
    const QString version = QStringLiteral("plodex-cli (Plodex) " PLODEX_VERSION "\n");

    // an option's value after "=" or as the next word
    QTest::newRow("--opt=value") << QStringList { "extract", "--log=%DIR%/eq.log", "%DIR%/oves.pkx",
        "%DIR%/out" } << 0 << "oves.i3d"
                                 << ""
                                 << "eq.log";
    QTest::newRow("--opt value") << QStringList { "extract", "--log", "%DIR%/sp.log",
        "%DIR%/oves.pkx", "%DIR%/out" }
                                 << 0 << "oves.i3d"
                                 << ""
                                 << "sp.log";
    QTest::newRow("options after the arguments")
        << QStringList { "extract", "%DIR%/oves.pkx", "%DIR%/out", "--log", "%DIR%/after.log" } << 0
        << "oves.i3d"
        << ""
        << "after.log";
    // The option is known and has a value, but "lots" is no size. That counts as wrong usage, exit
    // 2, and nothing is unpacked or logged.
    QTest::newRow("--opt=value read as the value")
        << QStringList { "extract", "--max-unpacked=lots", "%DIR%/oves.pkx", "%DIR%/out" } << 2
        << ""
        << "--max-unpacked needs a size"
        << "";
    // Here the value is valid and takes effect: the 6 bytes in the archive are more than the 1
    // allowed, so the check fails with 1, not with the 2 of a usage error.
    QTest::newRow("--opt=value bounds the archive")
        << QStringList { "check", "--max-unpacked=1", "%DIR%/oves.pkx" } << 1 << ""
        << ""
        << "";

    // usage errors: exit 2, the complaint and the verb's synopsis on standard error
    QTest::newRow("unknown option")
        << QStringList { "import", "--fast", "%DIR%/oves.pkx" } << 2 << ""
        << "plodex-cli import: unknown option \"--fast\"\nUsage: plodex-cli import"
        << "";
    // The complaint names the option without its "=1".
    QTest::newRow("unknown option with a value")
        << QStringList { "check", "--frob=1", "%DIR%/oves.pkx" } << 2 << ""
        << "unknown option \"--frob\""
        << "";
    QTest::newRow("missing value")
        << QStringList { "extract", "%DIR%/oves.pkx", "%DIR%/out", "--log" } << 2 << ""
        << "'--log'"
        << "";
    QTest::newRow("missing value is not the next option")
        << QStringList { "import", "%DIR%/oves.pkx", "--stations" } << 2 << ""
        << "'--stations'"
        << "";
    // Only the synopsis is expected here, so the wording of the complaint itself can change
    // without breaking this row.
    QTest::newRow("flag given a value")
        << QStringList { "import", "--no-backup=yes", "%DIR%/oves.pkx" } << 2 << ""
        << "Usage: plodex-cli import"
        << "";
    QTest::newRow("program option unknown") << QStringList { "--frob" } << 2 << ""
                                            << "unknown option \"--frob\""
                                            << "";
    QTest::newRow("no command") << QStringList() << 2 << ""
                                << "no command given"
                                << "";

    // help and version, before or after the verb, stop everything else
    QTest::newRow("--help") << QStringList { "--help" } << 0 << "Usage: plodex-cli COMMAND"
                            << ""
                            << "";
    QTest::newRow("-h") << QStringList { "-h" } << 0 << "Usage: plodex-cli COMMAND"
                        << ""
                        << "";
    QTest::newRow("verb --help") << QStringList { "import", "--help" } << 0
                                 << "Usage: plodex-cli import"
                                 << ""
                                 << "";
    // The words after -h would make a complete extraction. The empty last column proves that it
    // didn't start, as no.log must not exist.
    QTest::newRow("verb -h with other words")
        << QStringList { "extract", "-h", "--log", "%DIR%/no.log", "%DIR%/oves.pkx", "%DIR%/out" }
        << 0 << "Usage: plodex-cli extract"
        << ""
        << "";
    QTest::newRow("--version") << QStringList { "--version" } << 0 << version << ""
                               << "";
    QTest::newRow("-v") << QStringList { "-v" } << 0 << version << ""
                        << "";
    QTest::newRow("-V") << QStringList { "-V" } << 0 << version << ""
                        << "";
    // The answer is the same line as without a verb.
    QTest::newRow("verb --version") << QStringList { "format", "--version" } << 0 << version << ""
                                    << "";
}

void TestCliParser::options()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QString, logged);
    // The placeholder is replaced inside an argument too, so "--log=%DIR%/eq.log" becomes one word
    // with the full path.
    for (QString &arg : args)
        arg.replace(QStringLiteral("%DIR%"), m_dir->path());
    const Run run = runInProcess(args);
    QVERIFY2(run.exitCode == exitCode,
        qPrintable(QStringLiteral("exit %1: %2").arg(run.exitCode).arg(run.err)));
    // An empty out is contained in any text, so for such rows this line checks nothing; rows with
    // exit code 2 are held to an empty output further down.
    QVERIFY2(run.out.contains(out), qPrintable(run.out));
    // Help and version have to open the output, with nothing printed before them, so for these
    // finding the text somewhere isn't enough.
    if (out.startsWith(QStringLiteral("plodex-cli (Plodex)"))
        || out.startsWith(QStringLiteral("Usage:")))
        QVERIFY2(run.out.startsWith(out), qPrintable(run.out));
    // With no text expected, a successful run must be silent on standard error, while a failing
    // one may say anything. The row that bounds the archive relies on this: it leaves err empty
    // but exits with 1.
    if (err.isEmpty())
        QVERIFY2(run.err.isEmpty() || exitCode != 0, qPrintable(run.err));
    else
        QVERIFY2(run.err.contains(err), qPrintable(run.err));
    if (exitCode == 2)
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
    // The pattern covers only the folder itself, not the out folder that extract fills. The list
    // is compared as a whole, so a log under another name, or one too many, fails the row.
    const QStringList logs
        = QDir(m_dir->path()).entryList({ QStringLiteral("*.log") }, QDir::Files);
    QCOMPARE(logs, logged.isEmpty() ? QStringList() : QStringList { logged });
    // The Czech words searched for are plain ASCII, so the log's bytes can be searched without
    // decoding them.
    if (!logged.isEmpty())
        QVERIFY(TestSupport::readFile(m_dir->filePath(logged)).contains("Rozbaluji archiv "));
}

// Every option a verb parses is in its synopsis, in the program's help and in the verb's help,
// each with its value's name; the synopsis lines take at most 90 columns.
void TestCliParser::everyOptionInHelpAndSynopsis()
{
    const Run programHelp = runInProcess({ QStringLiteral("--help") });
    // This table is kept by hand and is the measure for all three texts: an option new to a verb
    // is checked only once it is added here, spelled with its value's name. Verbs with an empty
    // list still go through the checks of the synopsis and the usage error.
    const QList<QPair<QString, QStringList>> verbs = {
        { "detect", {} },
        { "check", { "--max-unpacked SIZE" } },
        { "import",
            { "--game DIR", "--mods DIR", "--temp DIR", "--log FILE", "--no-backup",
                "--no-price-mod", "--stations all|none|LIST", "--max-unpacked SIZE" } },
        { "extract", { "--log FILE", "--max-unpacked SIZE" } },
        { "format", {} },
    };
    for (const auto &[verb, options] : verbs) {
        const Run help = runInProcess({ verb, QStringLiteral("--help") });
        QCOMPARE(help.exitCode, 0);
        // The synopsis is everything up to the first blank line of the verb's help, so the help
        // must keep a blank line there.
        const QString synopsis = help.out.section(QStringLiteral("\n\n"), 0, 0);
        for (const QString &option : options) {
            // In a synopsis an option stands in square brackets, for example "[--log FILE]".
            QVERIFY2(synopsis.contains(QLatin1Char('[') + option + QLatin1Char(']')),
                qPrintable(verb + ": " + option));
            // In the verb's list of options it starts a line, indented by two spaces, and a space
            // must follow, so that a longer value name such as "FILENAME" wouldn't pass for
            // "FILE".
            QVERIFY2(help.out.contains(QStringLiteral("\n  ") + option + QLatin1Char(' ')),
                qPrintable(verb + ": " + option));
            QVERIFY2(programHelp.out.contains(QLatin1Char('[') + option + QLatin1Char(']')),
                qPrintable(option));
        }
        // The limit applies to lines that also occur in the synopsis; a description further down
        // may be wider than 90 columns.
        for (const QString &line : help.out.split(u'\n'))
            QVERIFY2(line.size() <= 90 || !synopsis.contains(line), qPrintable(line));
        // A verb's usage error shows the same synopsis as its help.
        const Run wrong = runInProcess({ verb, QStringLiteral("--frob") });
        QCOMPARE(wrong.exitCode, 2);
        // The synopsis taken from the help has to appear unbroken in the complaint, line breaks
        // included.
        QVERIFY2(wrong.err.contains(synopsis), qPrintable(wrong.err));
    }
}

QTEST_GUILESS_MAIN(TestCliParser)
#include "tst_cli_parser.moc"
