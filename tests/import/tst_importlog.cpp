#include "import/ImportLog.h"
#include "platform/Error.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using TestSupport::readFile;
using TestSupport::writeFile;

namespace {
// The time that init() sets, as the file shows it: day, month and hour padded to two digits, and
// one blank before the text. It is 24 bytes long. Tests that move the clock write the later stamp
// out.
const QByteArray Stamp = "[04.07.2009 (09:05:03)] ";
// Plain ASCII, so toLatin1() in the tests gives the same bytes as code page 1250 would.
const QString Header = QStringLiteral("-----=*( Plodex verze 1.0.5 )*=-----");

} // namespace

class TestImportLog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void newFileStartsWithHeader();
    void secondRunAppends();
    void oldLinesKept_data();
    void oldLinesKept();
    void codePage();
    void stampFollowsClock();
    void releasedLogIgnoresLines();
    void shortenedFileIsWrittenWhole();
    void unreadableOldLogStartsEmpty();
    void twoRunsAppendToOneFile();
    void longLinesAreShortened_data();
    void longLinesAreShortened();
    void largeOldLogIsOnlyAppendedTo_data();
    void largeOldLogIsOnlyAppendedTo();
    void shortLfLinesAreNotWrittenTwiceTheSize();
#ifdef Q_OS_UNIX
    void logThatIsNoRegularFile_data();
    void logThatIsNoRegularFile();
    void appendFailureKeepsEarlierLines();
    void rewriteFailureKeepsOldFile();
#endif

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // The logs are given a path and not this clock, yet their stamps follow it, so it has to live
    // as long as lines are added.
    std::unique_ptr<FixedClock> m_clock;
    QString m_path;
};

void TestImportLog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->filePath("plodex.log");
    m_clock = std::make_unique<FixedClock>(QDateTime(QDate(2009, 7, 4), QTime(9, 5, 3)));
}

// Runs after each row, a failed one too, so neither the fixed time nor the files reach the next.
void TestImportLog::cleanup()
{
    m_clock.reset();
    m_dir.reset();
}

void TestImportLog::newFileStartsWithHeader()
{
    ImportLog log(m_path);
    // A log file that does not exist yet is no error: the log starts with no lines.
    QVERIFY(log.lines().isEmpty());
    log.addLog(Header);
    // The file is read while the log is still open, so a line must be on the disk when addLog()
    // returns, not when the log is released.
    PLODEX_COMPARE_BYTES(readFile(m_path), Stamp + Header.toLatin1() + "\r\n");
    log.addLog("Nastavení importu:");
    PLODEX_COMPARE_BYTES(
        readFile(m_path), Stamp + Header.toLatin1() + "\r\n" + Stamp + "Nastaven\xED importu:\r\n");
}

void TestImportLog::secondRunAppends()
{
    {
        ImportLog first(m_path);
        first.addLog(Header);
        first.addLog("---------------=*( KONEC! )*=---------------");
        first.release();
    }
    const QByteArray firstRun = readFile(m_path);
    m_clock->setTime(QDateTime(QDate(2009, 7, 5), QTime(18, 0, 1)));
    ImportLog second(m_path);
    QCOMPARE(second.oldLineCount(), 2);
    second.addLog(Header);
    second.addLog("x");
    PLODEX_COMPARE_BYTES(readFile(m_path),
        firstRun + "[05.07.2009 (18:00:01)] " + Header.toLatin1()
            + "\r\n[05.07.2009 (18:00:01)] x\r\n");
}

void TestImportLog::oldLinesKept_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QByteArray>("kept"); // the old part of the file after one more line
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("LF only") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("CR only") << QByteArray("a\rb\r") << QByteArray("a\r\nb\r\n");
    QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd\r\n") << QByteArray("a\r\nb\r\nc\r\nd\r\n");
    QTest::newRow("no final line end") << QByteArray("a\r\nb") << QByteArray("a\r\nb\r\n");
    QTest::newRow("empty lines") << QByteArray("\r\n\r\na\r\n") << QByteArray("\r\n\r\na\r\n");
    // Only CR followed by LF counts as one end. In the order LF CR each is an end of its own, with
    // an empty line between them.
    QTest::newRow("LF CR is two ends") << QByteArray("a\n\rb\r\n") << QByteArray("a\r\n\r\nb\r\n");
    QTest::newRow("empty file") << QByteArray() << QByteArray();
    // The lengths are given because the bytes hold a zero, at which a plain literal would end. C4
    // 8D would be one letter in UTF-8, but old bytes are not decoded, so they come back as they
    // were; just the line end grows from one byte to two.
    QTest::newRow("bytes kept as they are")
        << QByteArray("\xE8\x00\xFF\xC4\x8D\n", 6) << QByteArray("\xE8\x00\xFF\xC4\x8D\r\n", 7);
}

void TestImportLog::oldLinesKept()
{
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, kept);
    writeFile(m_path, old);
    ImportLog log(m_path);
    // Two lines, because the first save brings the old part to CR LF and the next one must leave
    // that part alone.
    log.addLog("new");
    log.addLog("newer");
    PLODEX_COMPARE_BYTES(readFile(m_path), kept + Stamp + "new\r\n" + Stamp + "newer\r\n");
}

void TestImportLog::codePage()
{
    ImportLog log(m_path);
    // Letters of code page 1250 take one byte each, with Ž and š at 0x8E and 0x9A. The two Chinese
    // characters have no place in it and become one "?" each, so the line is still written.
    log.addLog(
        QStringLiteral("Kopírování textůry /hry/čřě/Žš.dds do souboru /data/中文.dds ... OK"));
    PLODEX_COMPARE_BYTES(readFile(m_path),
        Stamp
            + "Kop\xEDrov\xE1n\xED text\xF9ry /hry/\xE8\xF8\xEC/\x8E\x9A.dds do souboru "
              "/data/??.dds ... OK\r\n");
}

void TestImportLog::stampFollowsClock()
{
    ImportLog log(m_path);
    log.addLog("a");
    // Moved while the log is open: the stamp is taken when a line is added, not once when the log
    // is made.
    m_clock->setTime(QDateTime(QDate(2010, 12, 31), QTime(23, 59, 58)));
    log.addLog("b");
    PLODEX_COMPARE_BYTES(readFile(m_path), Stamp + "a\r\n[31.12.2010 (23:59:58)] b\r\n");
}

void TestImportLog::releasedLogIgnoresLines()
{
    ImportLog log(m_path);
    log.addLog("a");
    log.release();
    QVERIFY(log.isReleased());
    // After release() a line is dropped without an error and the file is not touched.
    log.addLog("after close");
    PLODEX_COMPARE_BYTES(readFile(m_path), Stamp + "a\r\n");
}

void TestImportLog::shortenedFileIsWrittenWhole()
{
    ImportLog log(m_path);
    log.addLog("a");
    // Something else empties the file between two lines. Appending "b" alone would lose "a", so
    // the log has to notice that the file is shorter than it left it and write all its lines
    // again.
    writeFile(m_path, QByteArray());
    log.addLog("b");
    PLODEX_COMPARE_BYTES(readFile(m_path), Stamp + "a\r\n" + Stamp + "b\r\n");
}

void TestImportLog::unreadableOldLogStartsEmpty()
{
    // A folder where the log should be cannot be read; the first save then fails and says so.
    QVERIFY(QDir().mkpath(m_path));
    // Making the log must not throw, so that the caller meets the error at its first line.
    ImportLog log(m_path);
    QVERIFY(log.lines().isEmpty());
    try {
        log.addLog("a");
        QFAIL("no error raised");
    } catch (const PlodexError &error) {
        QVERIFY2(error.message().contains(QDir::toNativeSeparators(m_path)),
            qPrintable(error.message()));
    }
}

// Two runs (two processes, or two logs here) append to one file: neither overwrites the other's
// lines.
void TestImportLog::twoRunsAppendToOneFile()
{
    ImportLog first(m_path);
    first.addLog("first run starts");
    ImportLog second(m_path);
    second.addLog("second run starts");
    // By now the file is longer than the first log left it. That is no reason to write it anew,
    // unlike a file that got shorter: rewriting from its own lines would drop those of the second
    // run.
    first.addLog("first run ends");
    second.addLog("second run ends");
    PLODEX_COMPARE_BYTES(readFile(m_path),
        Stamp + "first run starts\r\n" + Stamp + "second run starts\r\n" + Stamp
            + "first run ends\r\n" + Stamp + "second run ends\r\n");
}

void TestImportLog::longLinesAreShortened_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("written"); // after the stamp, before the line end
    // 4000 characters are the most a line's text may have, and they are written unchanged.
    QTest::newRow("at the bound") << QString(4000, u'a') << QByteArray(4000, 'a');
    // One character too many: 3999 are kept and "…" makes 4000 again.
    QTest::newRow("one over") << QString(4001, u'a') << QByteArray(3999, 'a') + "\x85";
    QTest::newRow("a MB") << QString(1 << 20, u'\u010D') << QByteArray(3999, '\xE8') + "\x85";
    // The emoji takes two UTF-16 units, at 3998 and 3999. A cut after 3999 units would leave half
    // of it, so the whole pair goes and 3998 letters stand before the mark.
    QTest::newRow("a pair of units at the cut")
        << QString(3998, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + QString(10, u'b')
        << QByteArray(3998, 'a') + "\x85";
}

// A line quotes what a package holds; however long that is, the line stays a few KB, and its
// cut end is marked by "…" (0x85 in the code page).
void TestImportLog::longLinesAreShortened()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, written);
    ImportLog log(m_path);
    log.addLog(text);
    PLODEX_COMPARE_BYTES(readFile(m_path), Stamp + written + "\r\n");
}

void TestImportLog::largeOldLogIsOnlyAppendedTo_data()
{
    QTest::addColumn<QByteArray>("end"); // of the old log
    QTest::addColumn<QByteArray>("between"); // what comes before the new lines
    QTest::newRow("ended by LF") << QByteArray("last\n") << QByteArray();
    // A lone CR counts as a line end here too, so nothing is put between the old bytes and the new
    // lines.
    QTest::newRow("ended by CR") << QByteArray("last\r") << QByteArray();
    // Without a line end of its own the last old line would run into the first new stamp, so CR LF
    // is written first.
    QTest::newRow("last line without its end") << QByteArray("last") << QByteArray("\r\n");
}

// A log above 16 MiB is not read at the start: its bytes stay as they are, LF line ends too,
// and the new lines follow them.
void TestImportLog::largeOldLogIsOnlyAppendedTo()
{
    QFETCH(QByteArray, end);
    QFETCH(QByteArray, between);
    const QByteArray first = "first\nsecond\n";
    const qint64 size = (qint64(16) << 20) + 1;
    {
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(first), first.size());
        // Zeros between, a hole in the file that takes no room on the disk.
        QVERIFY(file.seek(size - end.size()));
        QCOMPARE(file.write(end), end.size());
    }
    const QByteArray old = readFile(m_path);
    QCOMPARE(old.size(), size);
    ImportLog log(m_path);
    QVERIFY(log.lines().isEmpty());
    log.addLog("new");
    log.addLog("newer");
    QCOMPARE(log.lines().size(), 2);
    const QByteArray now = readFile(m_path);
    QVERIFY(now.startsWith(old));
    PLODEX_COMPARE_BYTES(now.mid(old.size()), between + Stamp + "new\r\n" + Stamp + "newer\r\n");
}

// 9 MiB of empty LF lines would come out as 18 MiB in CR LF form: such a log is appended to as it
// is, as a log above 16 MiB is.
void TestImportLog::shortLfLinesAreNotWrittenTwiceTheSize()
{
    const QByteArray old = QByteArray(9 << 20, '\n');
    writeFile(m_path, old);
    ImportLog log(m_path);
    QCOMPARE(log.oldLineCount(), old.size());
    log.addLog("new");
    const QByteArray now = readFile(m_path);
    QCOMPARE(now.size(), old.size() + Stamp.size() + 5);
    QVERIFY(now.startsWith(old));
    PLODEX_COMPARE_BYTES(now.mid(old.size()), Stamp + "new\r\n");
}

#ifdef Q_OS_UNIX
void TestImportLog::logThatIsNoRegularFile_data()
{
    QTest::addColumn<QString>("path"); // empty: a pipe in the test's folder
    QTest::newRow("pipe") << QString(); // reading it waited for a writer forever
    QTest::newRow("endless device") << QStringLiteral("/dev/zero"); // reading it never ended
    QTest::newRow("device that swallows") << QStringLiteral("/dev/null"); // the lines would be lost
}

// Neither read nor written: the log says so at its first line, as for any failed write.
void TestImportLog::logThatIsNoRegularFile()
{
    QFETCH(QString, path);
    if (path.isEmpty()) {
        path = m_dir->filePath("plodex.fifo");
        // The pipe is made here and not in the data function, which runs before init() has made
        // the folder.
        QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    }
    ImportLog log(path);
    QVERIFY(log.lines().isEmpty());
    try {
        log.addLog(Header);
        QFAIL("no error raised");
    } catch (const PlodexError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("Není to obyčejný soubor.")),
            qPrintable(error.message()));
    }
}

void TestImportLog::appendFailureKeepsEarlierLines()
{
    ImportLog log(m_path);
    log.addLog(Header);
    log.addLog("first");
    const QByteArray before = readFile(m_path);
    {
        // The stamp alone is 24 bytes, so the write breaks off within it, after 10. The limit
        // lasts as long as this object, hence the inner block.
        const FileSizeLimit limit(before.size() + 10); // part of the next line gets written
        QVERIFY_THROWS_EXCEPTION(PlodexError, log.addLog("second, not saved yet"));
        QVERIFY_THROWS_EXCEPTION(PlodexError, log.addLog("third, not saved yet"));
    }
    // Compared by its start, since a broken piece of the next line may still follow.
    QVERIFY(readFile(m_path).startsWith(before));
    // The header, "first" and the two lines that raised an error: a failed save keeps its line in
    // memory.
    QCOMPARE(log.lines().size(), 4);
    // With the limit gone, one more line brings the two unsaved ones with it, in their order, and
    // nothing is left of the piece that was cut off.
    log.addLog("fourth");
    PLODEX_COMPARE_BYTES(readFile(m_path),
        before + Stamp + "second, not saved yet\r\n" + Stamp + "third, not saved yet\r\n" + Stamp
            + "fourth\r\n");
}

void TestImportLog::rewriteFailureKeepsOldFile()
{
    const QByteArray old = QByteArray("old line\n").repeated(100);
    writeFile(m_path, old);
    ImportLog log(m_path);
    {
        // The old file has 100 lines of 9 bytes, 900 in all. With CR LF they take 1000, and the
        // limit is 920, so the rewrite fails on the old lines alone.
        const FileSizeLimit limit(old.size() + 20); // the CR LF form does not fit
        QVERIFY_THROWS_EXCEPTION(PlodexError, log.addLog("a"));
    }
    // The failed rewrite must not have cut or half converted the file: it still has its LF ends.
    PLODEX_COMPARE_BYTES(readFile(m_path), old);
    // The next save does the whole rewrite, with "a", which was kept in memory, before "b".
    log.addLog("b");
    PLODEX_COMPARE_BYTES(readFile(m_path),
        QByteArray("old line\r\n").repeated(100) + Stamp + "a\r\n" + Stamp + "b\r\n");
}
#endif

QTEST_GUILESS_MAIN(TestImportLog)
#include "tst_importlog.moc"
