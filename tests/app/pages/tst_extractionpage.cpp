/*
 * Tests the page that shows an archive being unpacked, by driving it with real unpacking of small
 * ZIP files built on the spot. run() begins the page, hands it each ZIP report and at the end a
 * refusal if there was one; the page answers with label texts, bar values and signals, and init()
 * connects the signals so that they append to m_told. The tests compare these with the log lines
 * and the files left in the import folder. A test that needs a state from the middle of the
 * unpacking sets a report observer before it calls run().
 */
#include "app/Design.h"
#include "app/pages/ExtractionPage.h"
#include "import/ImportState.h"
#include "import/Unpacking.h"
#include "tests/support/TestSupport.h"
#include "tests/zip/ZipBuilder.h"
#include "zip/ZipReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

class TestExtractionPage : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and before each data row, so no test sees what
    // another left behind.
    void init();
    void layout();
    void oneFileShowsTheEndAfterItsFirstBlock();
    void twoFilesStepTheArchiveBar();
    void finishedArchiveSaysDone();
    void failedEntrySaysWhy();
    void folderEntryIsLogged();
    void cutOffArchiveFailsAtOnce();
    void missingLibzipFailsAtOnce();
    // Not a test of its own: by the "_data" ending Qt Test takes the rows for notAnArchiveIsSaid()
    // from it.
    void notAnArchiveIsSaid_data();
    void notAnArchiveIsSaid();
    void secondVisitEmptiesTheFolder();
    void stoppedUnpackingEndsAtTheReport();

private:
    // Unpacks the archive as the window does, handing the page its reports and its end.
    void run();
    // The name must be the object name of a label below the page, since the result of the search
    // is used unchecked.
    QString label(const char *name) const { return m_page->findChild<QLabel *>(name)->text(); }

    // Holds both the archive and the import folder. Declared before the page, it is destroyed
    // after it, and its files go from the disk with it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ExtractionPage> m_page;
    ImportState m_state;
    ListLog m_log;
    // What the page told, one entry a signal: "started", "failed: reason", "done",
    // "refused: problem".
    QStringList m_told;
    // Read after each report: once it is true, run() answers the unpacking with false, which ends
    // it.
    bool m_stop = false;
};

// Replacing the page also drops the old page's connections, so m_told hears only the current one.
void TestExtractionPage::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_page = std::make_unique<ExtractionPage>();
    m_told.clear();
    m_stop = false;
    connect(m_page.get(), &ExtractionPage::archiveStarted, this, [this] { m_told << "started"; });
    connect(m_page.get(), &ExtractionPage::entryFailed, this,
        [this](const QString &reason) { m_told << "failed: " + reason; });
    connect(m_page.get(), &ExtractionPage::archiveDone, this, [this] { m_told << "done"; });
    connect(m_page.get(), &ExtractionPage::startRefused, this,
        [this](const QString &problem) { m_told << "refused: " + problem; });
    m_state = ImportState {};
    // Native separators, because the tests compare this path as it stands with labels and log
    // lines. The import folder keeps Qt's "/", so a path built on it is converted before it is
    // compared.
    m_state.archive = QDir::toNativeSeparators(m_dir->filePath("plodina.pkx"));
    m_state.importFolder = m_dir->filePath("AG2009 Plodex");
    QDir().mkpath(m_state.importFolder);
    // Several tests compare the whole list of lines or its length, so none may remain from an
    // earlier test.
    m_log = ListLog {};
}

// The signals are forgotten first, so that after a second run in one test m_told holds that run's
// alone. The log is not emptied here.
void TestExtractionPage::run()
{
    m_told.clear();
    m_page->begin(m_state.archive);
    const UnpackResult result = unpackArchive(
        m_state.archive, m_state.importFolder, m_log, [this](const UnpackReport &unpack) {
            // A report of another kind does not reach the page, but it still gets the answer
            // whether to go on.
            if (unpack.kind == UnpackReport::Kind::Zip)
                m_page->show(ExtractionStep::of(unpack));
            return !m_stop;
        });
    // Only problems that the reports did not bring are handed over here. A failed entry or a
    // damaged archive has already reached the page through show().
    if (!result.folderProblem.isEmpty())
        m_page->showRefusal(result.folderProblem);
    else if (result.extracted.outcome == ZipExtractResult::NotAnArchive)
        m_page->showNotAnArchive(result.extracted.reason);
}

void TestExtractionPage::layout()
{
    QCOMPARE(m_page->size(), QSize(692, 402));
    const QLabel *intro = m_page->findChild<QLabel *>("unpackText");
    QCOMPARE(intro->geometry(), QRect(27, 20, 641, 130));
    // In the face of the other pages, also where Tahoma is not installed.
    QCOMPARE(QFontInfo(intro->font()).family(), QFontInfo(Design::uiFont(13)).family());
    QCOMPARE(intro->font().pixelSize(), 13);
    QCOMPARE(m_page->findChild<QGroupBox *>("unpackBox")->title(),
        QStringLiteral(" Průběh rozbalování souboru "));
    QCOMPARE(m_page->findChild<QProgressBar *>("archiveBar")->geometry(), QRect(11, 80, 580, 20));
    for (const char *name : { "fromCaption", "toCaption", "archiveLabel", "entryLabel",
             "entryPercentLabel", "archivePercentLabel" })
        QVERIFY2(m_page->findChild<QLabel *>(name), name);
    // No design caption shows before the unpacking names a file.
    QCOMPARE(label("archiveLabel"), QString());
    QCOMPARE(label("entryLabel"), QString());
    QCOMPARE(label("entryPercentLabel"), QStringLiteral("0 %"));
}

void TestExtractionPage::oneFileShowsTheEndAfterItsFirstBlock()
{
    ZipBuilder::write(m_state.archive, { { "pole.dds", ZipBuilder::sampleData(100000) } });
    QStringList afterBlocks;
    auto *bar1 = m_page->findChild<QProgressBar *>("entryBar");
    // The observer reads the labels themselves, so the expected values hold only if the page has
    // applied the report before it calls the observer.
    m_page->setReportObserver([&](const ZipReport &report) {
        if (report.status == ZipStatus::EntryProgress)
            afterBlocks.append(label("entryPercentLabel") + "|" + label("archivePercentLabel") + "|"
                + QString::number(bar1->value()) + "/" + QString::number(bar1->maximum()));
    });
    run();
    // Four equal entries: 100000 bytes bring four progress reports, and already the first shows
    // the full count, not a quarter of it.
    QCOMPARE(afterBlocks, QStringList(4, "100 %|100 %|100000/100000"));
    QCOMPARE(label("archiveLabel"), m_state.archive);
    QCOMPARE(label("entryLabel"), QDir::toNativeSeparators(m_state.importFolder + "/pole.dds"));
}

void TestExtractionPage::twoFilesStepTheArchiveBar()
{
    ZipBuilder::write(m_state.archive,
        { { "a.dds", ZipBuilder::sampleData(30000, 1) },
            { "b.dds", ZipBuilder::sampleData(10000, 2) } });
    QStringList archivePercents;
    m_page->setReportObserver([&](const ZipReport &report) {
        if (report.status == ZipStatus::EntryProgress)
            archivePercents.append(label("archivePercentLabel"));
    });
    run();
    // One progress report a file. The archive's share is counted in bytes, not files: after a.dds
    // it is 30000 of 40000, so 75 %, where counting files would give 50 %.
    QCOMPARE(archivePercents, (QStringList { "75 %", "100 %" }));
    auto *bar2 = m_page->findChild<QProgressBar *>("archiveBar");
    QCOMPARE(bar2->value(), bar2->maximum());
    QCOMPARE(bar2->maximum(), 40000);
    const QStringList expected {
        "Rozbaluji archiv " + m_state.archive,
        "Rozbaluji soubor " + QDir::toNativeSeparators(m_state.importFolder + "/a.dds"),
        "Rozbalování souboru dokončeno",
        "Rozbaluji soubor " + QDir::toNativeSeparators(m_state.importFolder + "/b.dds"),
        "Rozbalování souboru dokončeno",
        "Rozbalování archívu úspěšně dokončeno",
    };
    QCOMPARE(m_log.lines, expected);
}

void TestExtractionPage::finishedArchiveSaysDone()
{
    ZipBuilder::write(m_state.archive, { { "a.dds", "a" } });
    QStringList toldDuringExtraction;
    m_page->setReportObserver([&](const ZipReport &report) {
        // A copy taken when the entry starts: the start of the archive has been told by then, its
        // end has not.
        if (report.status == ZipStatus::EntryStart)
            toldDuringExtraction = m_told;
    });
    run();
    QCOMPARE(toldDuringExtraction, QStringList { "started" });
    QCOMPARE(m_told, (QStringList { "started", "done" }));
    QVERIFY(m_page->startProblem().isEmpty());
}

void TestExtractionPage::failedEntrySaysWhy()
{
    ZipEntrySpec secret { "b.dds", "tajne" };
    secret.encrypted = true;
    // The encrypted entry stands between two good ones, so the test sees both what was unpacked
    // before the failure and that nothing is unpacked after it.
    ZipBuilder::write(m_state.archive, { { "a.dds", "a" }, secret, { "c.dds", "c" } });
    run();
    // Never done: the window keeps Next disabled.
    QCOMPARE(m_told, (QStringList { "started", "failed: soubor je zašifrovaný" }));
    QCOMPARE(m_log.lines.mid(m_log.lines.size() - 2),
        (QStringList { "Rozbalování souboru selhalo!", "Důvod: soubor je zašifrovaný" }));
    QCOMPARE(QDir(m_state.importFolder).entryList(QDir::Files), QStringList { "a.dds" });
    // The page says why, not only the log.
    QCOMPARE(
        label("unpackProblemLabel"), QStringLiteral("Rozbalení selhalo: soubor je zašifrovaný."));

    // A good archive afterwards clears the failure.
    ZipBuilder::write(m_state.archive, { { "a.dds", "a" } });
    // The same page is used again, so whatever the failure left on it has to be cleared by the new
    // run.
    run();
    QCOMPARE(m_told, (QStringList { "started", "done" }));
    QCOMPARE(label("unpackProblemLabel"), QString());
}

void TestExtractionPage::folderEntryIsLogged()
{
    ZipEntrySpec folder { "textures/", {} };
    folder.folder = true;
    ZipBuilder::write(m_state.archive, { folder });
    run();
    const QString path = QDir::toNativeSeparators(m_state.importFolder + "/textures/");
    // The first line, at index 0, names the archive; the two after it belong to the folder entry.
    QCOMPARE(m_log.lines.mid(1, 2),
        (QStringList { "Rozbaluji soubor " + path, "Rozbalování souboru dokončeno" }));
    // A folder has no content to count, so the percentage stays at its initial value.
    QCOMPARE(label("entryPercentLabel"), QStringLiteral("0 %"));
}

// A cut-off download is a damaged archive, not one without entries: the page stands as after a
// failed entry, with the reason in the log.
void TestExtractionPage::cutOffArchiveFailsAtOnce()
{
    // A ZIP archive keeps its list of files at the end. The first half therefore still begins like
    // an archive but has lost the list, which is a different failure from a file that never was a
    // ZIP.
    const QByteArray whole = ZipBuilder::build({ { "a.dds", ZipBuilder::sampleData(5000) } });
    TestSupport::writeFile(m_state.archive, whole.left(whole.size() / 2));
    run();
    QCOMPARE(m_log.lines,
        (QStringList { "Rozbaluji archiv " + m_state.archive, "Rozbalování souboru selhalo!",
            "Důvod: archiv je poškozený nebo neúplný: chybí v něm seznam souborů" }));
    QCOMPARE(m_told,
        (QStringList {
            "started", "failed: archiv je poškozený nebo neúplný: chybí v něm seznam souborů" }));
    QVERIFY(QDir(m_state.importFolder).isEmpty());
}

// Without a usable libzip the page stands as after a cut-off archive, with the library and the
// loader's reason in the log. libzip is loaded once a run: the page runs in a child run of this
// test whose PLODEX_TEST_LIBZIP names a missing file.
void TestExtractionPage::missingLibzipFailsAtOnce()
{
    const QString library = qEnvironmentVariable("PLODEX_TEST_LIBZIP");
    // Without the variable this is the outer run, which only starts the child and judges its
    // output. With it, this is the child, and the rest of the function is the test proper.
    if (library.isEmpty()) {
        if (QByteArray(PLODEX_LIBZIP_SONAME).isEmpty())
            QSKIP("libzip is linked in this build (PLODEX_LINK_LIBZIP), not loaded");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PLODEX_TEST_LIBZIP", m_dir->filePath("chybi/libzip.so.4"));
        // The child needs no display of its own.
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        const TestSupport::ProgramRun child = TestSupport::runProgram(
            QCoreApplication::applicationFilePath(), { "missingLibzipFailsAtOnce" }, environment);
        // The exit code is not enough, as a skipped test also ends with 0; the PASS line shows
        // that the child went through the checks.
        QVERIFY2(child.exitCode == 0
                && child.out.contains("PASS   : TestExtractionPage::missingLibzipFailsAtOnce()"),
            qPrintable(child.out + child.err));
        return;
    }
    // A good archive, so that the failure can come only from the library.
    ZipBuilder::write(m_state.archive, { { "a.dds", "a" } });
    run();
    QCOMPARE(m_log.lines.size(), 3);
    QCOMPARE(m_log.lines.first(2),
        (QStringList { "Rozbaluji archiv " + m_state.archive, "Rozbalování souboru selhalo!" }));
    // The loader's reason begins with the file it could not load.
    const QString reason = m_log.lines.at(2);
    const QString said = "Důvod: knihovnu " + library + " pro čtení archivů ZIP nelze načíst: ";
    QVERIFY2(reason.startsWith(said) && reason.mid(said.size()).startsWith(library + ": "),
        qPrintable(reason));
    QCOMPARE(m_told.size(), 2);
    QCOMPARE(m_told.first(), QStringLiteral("started"));
    // The signal carries the same reason as the log, without the log's "Důvod: ", whose 7
    // characters mid(7) cuts off.
    QVERIFY2(m_told.last().startsWith("failed: " + said.mid(7)), qPrintable(m_told.last()));
    QVERIFY(QDir(m_state.importFolder).isEmpty());
}

void TestExtractionPage::notAnArchiveIsSaid_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QTest::newRow("plain text") << QByteArray("toto neni archiv")
                                << QStringLiteral("není archiv ZIP");
    // A file of no bytes gets the same reason as one with foreign content.
    QTest::newRow("empty") << QByteArray() << QStringLiteral("není archiv ZIP");
}

void TestExtractionPage::notAnArchiveIsSaid()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    TestSupport::writeFile(m_state.archive, content);
    run();
    // The page's own problem, the log line, the label and the signal are all checked against this
    // one text.
    const QString said = QStringLiteral("soubor \"%1\" %2").arg(m_state.archive, reason);
    QCOMPARE(m_page->startProblem(), said);
    QCOMPARE(m_log.lines.last(), QStringLiteral("Rozbalování archívu selhalo: ") + said);
    QCOMPARE(label("archiveLabel"), m_state.archive);
    QCOMPARE(label("entryLabel"), QString());
    // The page names the problem itself, below the bars.
    QCOMPARE(label("unpackProblemLabel"), QStringLiteral("Rozbalení selhalo: ") + said + u'.');
    QVERIFY(m_page->findChild<QLabel *>("unpackProblemLabel")->isVisibleTo(m_page.get()));
    // Nothing leads on: the window lets the user go back for another file or end.
    QCOMPARE(m_told, QStringList { "refused: " + said });
}

void TestExtractionPage::secondVisitEmptiesTheFolder()
{
    // One file lies in a subfolder, so the second run has to remove a folder with its content and
    // not just loose files.
    ZipBuilder::write(m_state.archive, { { "stary/a.dds", "a" }, { "b.dds", "b" } });
    run();
    ZipBuilder::write(m_state.archive, { { "c.dds", "c" } });
    run();
    // Folders are listed too; an emptied "stary" left behind would fail the comparison.
    QCOMPARE(QDir(m_state.importFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList { "c.dds" });
}

// The window's stop, seen by the unpacking at its next report: nothing is logged or told after it.
void TestExtractionPage::stoppedUnpackingEndsAtTheReport()
{
    ZipBuilder::write(
        m_state.archive, { { "a.dds", ZipBuilder::sampleData(100000) }, { "b.dds", "b" } });
    // The flag is set while the page handles the first progress report, so run() returns false for
    // that very report, with most of a.dds still to come.
    m_page->setReportObserver([&](const ZipReport &report) {
        if (report.status == ZipStatus::EntryProgress)
            m_stop = true;
    });
    run();
    QCOMPARE(m_log.lines.size(), 2); // archive and first file, nothing after the stop
    // No part of a.dds stays behind, although progress on it had been reported.
    QVERIFY(QDir(m_state.importFolder).isEmpty());
    // A stop is neither a failure nor an end: no other signal follows the start.
    QCOMPARE(m_told, QStringList { "started" });
}

// The main function made here accepts names of test functions as arguments;
// missingLibzipFailsAtOnce() relies on that to run itself alone in the child.
QTEST_MAIN(TestExtractionPage)
#include "tst_extractionpage.moc"
