/*
 * Runs plodex-cli as a separate process on archives made by ZipBuilder and compares its exit code,
 * its output, its log and the files left in the target folder. Each test or data row gets a new
 * temporary folder from init(), and archive and target lie inside it. Two tests start the program
 * through run(), which keeps standard output in m_output. The libzip test needs its own
 * environment and standard error as well, so it goes through TestSupport::runProgram. There the
 * expected loader message is obtained by loading the same file in the test process.
 */
#include "platform/CodePage.h"
#include "tests/support/TestSupport.h"
#include "tests/zip/ZipBuilder.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#endif

class TestExtractCommand : public QObject {
    Q_OBJECT

private slots:
    void init();
    void exitCodes_data();
    void exitCodes();
    void logsAsThePageDoes();
    void libzipThatCannotBeLoaded_data();
    void libzipThatCannotBeLoaded();

private:
    int run(const QStringList &args);

    // Held by pointer so that init() can replace it; the replaced folder is deleted from disk with
    // its object.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Standard output of the last run() that finished; a run that timed out leaves the earlier
    // text here.
    QString m_output;
};

// Qt Test calls this before each test function and again before each data row, so no row sees the
// files of another.
void TestExtractCommand::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

int TestExtractCommand::run(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral(PLODEX_CLI), QStringList { "extract" } + args);
    // Also false when the program could not be started. The -1 matches none of the exit codes the
    // tests expect, which are 0, 1 and 2.
    if (!process.waitForFinished(60000))
        return -1;
    m_output = TestSupport::programText(process.readAllStandardOutput());
    return process.exitCode();
}

void TestExtractCommand::exitCodes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("exitCode");
    // Names at the top of the target folder only, sorted by name: "b" stands for the folder that
    // holds b/c.dds. Hidden names are not asked for, so .plodex-temp is not listed on Unix.
    QTest::addColumn<QStringList>("filesAfter");
    // stary.txt is absent here: a successful extraction clears what the earlier one left.
    QTest::newRow("good archive") << "good" << 0 << QStringList { "a.dds", "b" };
    // The first entry stays although the second fails, and the failed one leaves not even its
    // folder b behind.
    QTest::newRow("failed entry") << "encrypted" << 1 << QStringList { "a.dds" };
    // A file that is there but is no archive is a failure; one that is not there a usage error.
    QTest::newRow("not a zip") << "text" << 1 << QStringList { "stary.txt" };
    // As with the file that is no zip, the old contents must survive when there is no archive to
    // unpack.
    QTest::newRow("missing archive") << "missing" << 2 << QStringList { "stary.txt" };
}

void TestExtractCommand::exitCodes()
{
    QFETCH(QString, kind);
    QFETCH(int, exitCode);
    QFETCH(QStringList, filesAfter);
    const QString archive = m_dir->filePath("balik.pkx");
    const QString folder = m_dir->filePath("cil");
    // A folder that an earlier extraction made, with what it left there.
    TestSupport::writeFile(folder + "/.plodex-temp", "Plodex\r\n");
    // Shows by its presence afterwards whether the folder was cleared.
    TestSupport::writeFile(folder + "/stary.txt", "z minula");
    ZipEntrySpec second { "b/c.dds", "c" };
    second.encrypted = kind == "encrypted";
    // The kind "missing" matches neither branch, so no archive is created for it.
    if (kind == "good" || kind == "encrypted")
        ZipBuilder::write(archive, { { "a.dds", ZipBuilder::sampleData(1000) }, second });
    else if (kind == "text")
        TestSupport::writeFile(archive, "text");
    QCOMPARE(run({ "--log", m_dir->filePath("log.txt"), archive, folder }), exitCode);
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), filesAfter);
}

void TestExtractCommand::logsAsThePageDoes()
{
    const QString archive = m_dir->filePath("balik.pkx");
    const QString folder = m_dir->filePath("cil");
    ZipBuilder::write(archive,
        { { "a.dds", ZipBuilder::sampleData(30000) }, { "b.dds", ZipBuilder::sampleData(10000) } });
    QCOMPARE(run({ "--log", m_dir->filePath("log.txt"), archive, folder }), 0);
    // Progress counts bytes, not files: 30000 of 40000 is 75 %, then 40000 of 40000 is 100 %. The
    // number is padded to three places.
    QCOMPARE(
        m_output.split('\n', Qt::SkipEmptyParts), (QStringList { " 75 % a.dds", "100 % b.dds" }));

    QStringList lines;
    // Splitting at LF leaves a CR on each line, which trimmed() removes, and an empty piece after
    // the last line end, which is skipped. What precedes "] " is the time stamp, which differs
    // from run to run and is cut off.
    for (const QByteArray &line : TestSupport::readFile(m_dir->filePath("log.txt")).split('\n')) {
        const QString text = CodePage::fromCp1250(line).trimmed();
        if (!text.isEmpty())
            lines.append(text.mid(text.indexOf("] ") + 2));
    }
    const QStringList expected {
        "Rozbaluji archiv " + QDir::toNativeSeparators(archive),
        "Rozbaluji soubor " + QDir::toNativeSeparators(folder + "/a.dds"),
        "Rozbalování souboru dokončeno",
        "Rozbaluji soubor " + QDir::toNativeSeparators(folder + "/b.dds"),
        "Rozbalování souboru dokončeno",
        "Rozbalování archívu úspěšně dokončeno",
    };
    QCOMPARE(lines, expected);
}

// What the run-time loader says about a file that this process tries to load.
QString loaderReason(const QString &library)
{
#ifdef Q_OS_UNIX
    // RTLD_NOW resolves the symbols during the call, so unresolved functions show up here and not
    // later. An empty result means that the library did load.
    if (void *handle = dlopen(QFile::encodeName(library).constData(), RTLD_NOW | RTLD_LOCAL)) {
        dlclose(handle);
        return QString();
    }
    // Has to follow the failed dlopen() directly, since another dl call may replace the message.
    return QString::fromLocal8Bit(dlerror());
#else
    Q_UNUSED(library);
    return QString();
#endif
}

// PLODEX_TEST_LIBZIP makes plodex-cli load another file in place of libzip: each verb that
// unpacks must then fail, naming the library and the loader's reason, and unpack nothing.
void TestExtractCommand::libzipThatCannotBeLoaded_data()
{
    QTest::addColumn<QString>("verb");
    // The file loaded in place of libzip ("" for libzip as built; <dir> is the test's folder).
    QTest::addColumn<QString>("library");
    QTest::addColumn<int>("exitCode");
    // What the output must hold; <loader> is what the loader says about the library.
    QTest::addColumn<QStringList>("said");

    const auto notLoaded = [](const QString &library) {
        return QStringList { "knihovnu " + library + " pro čtení archivů ZIP nelze načíst: ",
            "<loader>" };
    };
    // libz loads without trouble but has no zip_ functions, so the failure comes at the symbol
    // lookup. Only the prefix is expected, whichever function is looked up first.
    const QStringList noFunctions { "knihovna libz.so.1 pro čtení archivů ZIP nemá funkci zip_",
        "undefined symbol: zip_" };
    // The data function runs before init() has made the row's folder, so the path holds <dir>
    // until the test fills it in.
    const QString missing = "<dir>/chybi/libzip.so.4";
    // The test's own archive: a file that exists but is no shared library.
    const QString notALibrary = "<dir>/balik.pkx";

    // libzip as built; check unpacks the archive and names what a package lacks
    QTest::newRow("extract, libzip") << "extract" << QString() << 0 << QStringList {};
    // The exit code 1 comes from the package lacking a description, which check can only report
    // once libzip has worked.
    QTest::newRow("check, libzip") << "check" << QString() << 1 << QStringList { "/: chybí popis" };
    // no usable libzip
    QTest::newRow("extract, missing file") << "extract" << missing << 1 << notLoaded(missing);
    QTest::newRow("extract, no library") << "extract" << notALibrary << 1 << notLoaded(notALibrary);
    QTest::newRow("extract, no zip_ functions") << "extract"
                                                << "libz.so.1" << 1 << noFunctions;
    QTest::newRow("check, missing file") << "check" << missing << 1 << notLoaded(missing);
}

void TestExtractCommand::libzipThatCannotBeLoaded()
{
    QFETCH(QString, verb);
    QFETCH(QString, library);
    QFETCH(int, exitCode);
    QFETCH(QStringList, said);
    // The rows that name a library need a build that loads libzip at run time; the rows with
    // libzip as built run in either case.
    if (!library.isEmpty() && QByteArray(PLODEX_LIBZIP_SONAME).isEmpty())
        QSKIP("libzip is linked in this build (PLODEX_LINK_LIBZIP), not loaded");
    library.replace("<dir>", m_dir->path());
    const QString archive = m_dir->filePath("balik.pkx");
    const QString folder = m_dir->filePath("cil");
    ZipBuilder::write(archive, { { "a.dds", ZipBuilder::sampleData(1000) }, { "b/c.dds", "c" } });

    QProcessEnvironment environment = TestSupport::isolatedEnvironment(m_dir->filePath("home"));
    if (!library.isEmpty())
        environment.insert("PLODEX_TEST_LIBZIP", library);
    const QStringList args = verb == "extract"
        ? QStringList { verb, "--log", m_dir->filePath("log.txt"), archive, folder }
        : QStringList { verb, archive };
    const TestSupport::ProgramRun run
        = TestSupport::runProgram(QStringLiteral(PLODEX_CLI), args, environment);
    // The two streams are joined, so the texts are found whichever one a verb writes them to.
    const QString output = run.out + run.err;
    QVERIFY2(run.exitCode == exitCode, qPrintable(output));
    for (QString expected : said) {
        if (expected == "<loader>") {
            expected = loaderReason(library);
            // contains() is true for an empty string, so without this check a library that loads
            // in the test would let the row pass unnoticed.
            QVERIFY2(!expected.isEmpty(), qPrintable(library + " loads in the test"));
        }
        expected.replace("<dir>", m_dir->path());
        QVERIFY2(output.contains(expected), qPrintable(expected + " is missing in:\n" + output));
    }
    if (verb == "extract") {
        // After a failure the folder may be empty or not exist at all; entryList() gives an empty
        // list for both.
        const QStringList files = exitCode == 0 ? QStringList { "a.dds", "b" } : QStringList {};
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), files);
    }
}

QTEST_GUILESS_MAIN(TestExtractCommand)
#include "tst_extractcommand.moc"
