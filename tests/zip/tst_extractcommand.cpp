/*
 * Runs the extract command of the command-line program as a separate process and checks its exit
 * code, its output, its log and what is left in the target folder. run() starts the program, waits
 * for it and keeps the output in m_output for the caller. Both tests put their archive, log and
 * target into the temporary folder that init() makes anew, so runs do not see each other's files.
 */
#include "platform/CodePage.h"
#include "tests/support/TestSupport.h"
#include "tests/zip/ZipBuilder.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestExtractCommand : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() before each test function and before each row of its table.
    void init();
    void exitCodes_data();
    void exitCodes();
    void logsAsThePageDoes();

private:
    int run(const QStringList &args);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_output;
};

void TestExtractCommand::init()
{
    // Assigning the new folder destroys the previous QTemporaryDir, which removes its files.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

int TestExtractCommand::run(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral(PLODEX_CLI), QStringList { "extract" } + args);
    // No row expects -1, so a program that does not start, or runs for over a minute, fails the
    // comparison of exit codes.
    if (!process.waitForFinished(60000))
        return -1;
    m_output = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitCode();
}

void TestExtractCommand::exitCodes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("filesAfter");
    // The lists hold top-level names: b is the folder made for b/c.dds. With exit codes 0 and 1
    // the old stary.txt is gone; with 2 nothing could be unpacked and the earlier contents stay.
    QTest::newRow("good archive") << "good" << 0 << QStringList { "a.dds", "b" };
    QTest::newRow("failed entry") << "encrypted" << 1 << QStringList { "a.dds" };
    QTest::newRow("not a zip") << "text" << 2 << QStringList { "stary.txt" };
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
    TestSupport::writeFile(folder + "/stary.txt", "z minula");
    ZipEntrySpec second { "b/c.dds", "c" };
    second.encrypted = kind == "encrypted";
    // The "missing" row matches neither branch, so no archive is written for it.
    if (kind == "good" || kind == "encrypted")
        ZipBuilder::write(archive, { { "a.dds", ZipBuilder::sampleData(1000) }, second });
    else if (kind == "text")
        TestSupport::writeFile(archive, "text");
    QCOMPARE(run({ "--log", m_dir->filePath("log.txt"), archive, folder }), exitCode);
    // Without QDir::Hidden the list leaves out dot files on Unix, so the marker .plodex-temp does
    // not appear in the expected names.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), filesAfter);
}

void TestExtractCommand::logsAsThePageDoes()
{
    const QString archive = m_dir->filePath("balik.pkx");
    const QString folder = m_dir->filePath("cil");
    // The sizes add up to 40000 bytes: after the first file 30000 of them are done, 75 %, and the
    // second brings it to 100 %.
    ZipBuilder::write(archive,
        { { "a.dds", ZipBuilder::sampleData(30000) }, { "b.dds", ZipBuilder::sampleData(10000) } });
    QCOMPARE(run({ "--log", m_dir->filePath("log.txt"), archive, folder }), 0);
    QCOMPARE(
        m_output.split('\n', Qt::SkipEmptyParts), (QStringList { " 75 % a.dds", "100 % b.dds" }));

    QStringList lines;
    for (const QByteArray &line : TestSupport::readFile(m_dir->filePath("log.txt")).split('\n')) {
        // trimmed() takes off the carriage return and empties the piece after the last newline.
        // What follows the first "] " is the message without its stamp.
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

// Nothing here needs a window, so an application object without GUI is enough.
QTEST_GUILESS_MAIN(TestExtractCommand)
#include "tst_extractcommand.moc"
