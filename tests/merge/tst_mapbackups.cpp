// The map's backups: which one is the newest, and putting one back when the log fails.
#include "merge/MapBackups.h"
#include "platform/Error.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QByteArray sampleMap = "<i3D name=\"sample\"><Files/></i3D>\n";

// A log that fails at the line that begins with a given text, as a full disk would.
class FailingLog : public LogSink {
public:
    explicit FailingLog(QString failAt)
        : m_failAt(std::move(failAt))
    {
    }
    void addLog(const QString &text) override
    {
        if (text.startsWith(m_failAt))
            throw PlodexError(QStringLiteral("Nelze zapsat soubor \"plodex.log\". No space"));
        lines.append(text);
    }
    QStringList lines;

private:
    QString m_failAt;
};

} // namespace

class TestMapBackups : public QObject {
    Q_OBJECT
private slots:
    void stampReadsBack_data();
    void stampReadsBack();
    void newestByStampNotByFile();
    void restoreTellsLogFailureAfterReplacing_data();
    void restoreTellsLogFailureAfterReplacing();
};

void TestMapBackups::stampReadsBack_data()
{
    QTest::addColumn<QString>("dateFormat");
    QTest::addColumn<QString>("timeFormat");
    QTest::addColumn<QDateTime>("made");
    QTest::newRow("czech") << "d.M.yyyy"
                           << "H:mm:ss" << QDateTime(QDate(2009, 12, 14), QTime(9, 5, 7));
    QTest::newRow("czech, one digit each")
        << "d.M.yyyy"
        << "H:mm:ss" << QDateTime(QDate(2009, 2, 1), QTime(0, 0, 9));
    QTest::newRow("slashes and AM/PM")
        << "M/d/yyyy"
        << "h:mm:ss AP" << QDateTime(QDate(2009, 12, 14), QTime(21, 5, 7));
    QTest::newRow("noon, AM/PM") << "M/d/yyyy"
                                 << "h:mm:ss AP" << QDateTime(QDate(2010, 1, 2), QTime(12, 0, 0));
    QTest::newRow("iso with dashes")
        << "yyyy-MM-dd"
        << "HH:mm:ss" << QDateTime(QDate(2009, 12, 14), QTime(9, 5, 7));
    QTest::newRow("two-digit year")
        << "dd/MM/yy"
        << "HH:mm:ss" << QDateTime(QDate(2024, 3, 5), QTime(23, 59, 58));
    QTest::newRow("month name") << "d MMM yyyy"
                                << "HH:mm:ss" << QDateTime(QDate(2027, 1, 2), QTime(8, 25, 32));
}

// The stamp a backup is named with reads back as the moment it was made; "1122009" (1.12. or
// 11.2.) takes the reading nearest to the file's own time.
void TestMapBackups::stampReadsBack()
{
    QFETCH(QString, dateFormat);
    QFETCH(QString, timeFormat);
    QFETCH(QDateTime, made);
    const FixedClock clock(made, dateFormat, timeFormat);
    const QString stamp = backupStamp(clock);
    QCOMPARE(backupStampTime(stamp, clock, made.addSecs(600)), made);
    QCOMPARE(backupStampTime(stamp + QStringLiteral("x"), clock, made), QDateTime());
}

// The newest backup is the one with the latest stamp, whatever the files' own times say: a
// folder copied or put back from elsewhere gives every file a new creation time.
void TestMapBackups::newestByStampNotByFile()
{
    QTemporaryDir dir;
    const QString map = dir.filePath(QStringLiteral("map01.i3d"));
    TestSupport::writeFile(map, sampleMap);
    const FixedClock clock(QDateTime(QDate(2011, 1, 1), QTime(0, 0, 0)));
    // Written newest first: the file times run the other way round.
    const QStringList stamps { QStringLiteral("15122009_80000-2"), QStringLiteral("15122009_80000"),
        QStringLiteral("14122009_90507"),
        QStringLiteral("1122009_90507") /* 1.12., the reading nearer to the file's time */ };
    for (const QString &stamp : stamps) {
        TestSupport::writeFile(map + u'.' + stamp, stamp.toUtf8());
        QTest::qWait(15);
    }
    QStringList order;
    for (const MapBackup &backup : listBackups(map, clock))
        order.append(QFileInfo(backup.path).fileName().mid(10));
    QCOMPARE(order, stamps);
    QCOMPARE(listBackups(map, clock).first().made, QDateTime(QDate(2009, 12, 15), QTime(8, 0, 0)));
}

void TestMapBackups::restoreTellsLogFailureAfterReplacing_data()
{
    QTest::addColumn<QString>("failingLine");
    QTest::addColumn<bool>("restored");
    QTest::newRow("the line of the restore") << "Obnovení mapy" << true;
    QTest::newRow("the line of the map's backup") << "Zálohování mapy" << false;
}

// When the log fails after the map was replaced, the map is the backup: that is a warning, not
// a failure (a failure would have the user restore again and so undo it). Before, it is a
// failure and the map is as it was.
void TestMapBackups::restoreTellsLogFailureAfterReplacing()
{
    QFETCH(QString, failingLine);
    QFETCH(bool, restored);
    QTemporaryDir dir;
    const QString map = dir.filePath(QStringLiteral("map01.i3d"));
    const QString backup = map + QStringLiteral(".14122009_90507");
    const QByteArray current = "<i3D name=\"with the crop\"/>\n";
    TestSupport::writeFile(map, current);
    TestSupport::writeFile(backup, sampleMap);
    const FixedClock clock(QDateTime(QDate(2010, 1, 1), QTime(10, 0, 0)));
    FailingLog log(failingLine);
    QString savedAs;
    QString logProblem;
    if (restored) {
        QCOMPARE(restoreBackup(map, backup, clock, log, &savedAs, &logProblem), QString());
        QVERIFY2(logProblem.contains(QStringLiteral("No space")), qPrintable(logProblem));
        QCOMPARE(TestSupport::readFile(map), sampleMap);
        QCOMPARE(TestSupport::readFile(savedAs), current);
    } else {
        QVERIFY_THROWS_EXCEPTION(
            PlodexError, restoreBackup(map, backup, clock, log, &savedAs, &logProblem));
        QCOMPARE(TestSupport::readFile(map), current);
    }
}

QTEST_GUILESS_MAIN(TestMapBackups)
#include "tst_mapbackups.moc"
