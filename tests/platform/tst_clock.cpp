/*
 * Checks the two text stamps made from a time: one takes the time itself, the other takes a Clock
 * and reads the time and both formats from it. Fixed clocks give results that can be written down
 * in the tables, while the system's own clock is tested by the shape of its answers.
 */
#include "platform/Clock.h"

#include <QRegularExpression>
#include <QTest>

namespace {
// Overrides all that backupStamp needs from a clock, so neither the system time nor the locale
// plays a part.
class FixedClock : public Clock {
public:
    FixedClock(QDateTime time, QString dateFormat, QString timeFormat)
        : m_time(std::move(time)), m_date(std::move(dateFormat)), m_timeFormat(std::move(timeFormat)) {}
    QDateTime now() const override { return m_time; }
    QString shortDateFormat() const override { return m_date; }
    QString longTimeFormat() const override { return m_timeFormat; }

private:
    QDateTime m_time;
    QString m_date;
    QString m_timeFormat;
};
} // namespace

class TestClock : public QObject {
    Q_OBJECT
private slots:
    void logTimeStamp_data();
    void logTimeStamp();
    void backupStamp_data();
    void backupStamp();
    void systemFormatsHaveNoTimeZone();
    void installedClock();
};

void TestClock::logTimeStamp_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("expected");
    QTest::newRow("morning") << QDateTime(QDate(2009, 7, 4), QTime(9, 5, 3)) << "[04.07.2009 (09:05:03)]";
    QTest::newRow("evening") << QDateTime(QDate(2009, 12, 31), QTime(23, 59, 59)) << "[31.12.2009 (23:59:59)]";
    QTest::newRow("midnight") << QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0)) << "[01.01.2024 (00:00:00)]";
}

void TestClock::logTimeStamp()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, expected);
    // The leading :: is needed: inside the class the plain name means this test method, which
    // hides the function.
    QCOMPARE(::logTimeStamp(time), expected);
}

void TestClock::backupStamp_data()
{
    QTest::addColumn<QString>("dateFormat");
    QTest::addColumn<QString>("timeFormat");
    QTest::addColumn<QString>("expected");
    // Dots and colons are dropped and "_" joins the two halves: 14.12.2009 and 9:05:07 give
    // 14122009_90507. In the rows below slashes go too, the space before AM becomes "_", and
    // dashes stay.
    QTest::newRow("czech") << "d.M.yyyy" << "H:mm:ss" << "14122009_90507";
    QTest::newRow("slashes and AM/PM") << "M/d/yyyy" << "h:mm:ss AP" << "12142009_90507_AM";
    QTest::newRow("iso with dashes") << "yyyy-MM-dd" << "HH:mm:ss" << "2009-12-14_090507";
}

void TestClock::backupStamp()
{
    QFETCH(QString, dateFormat);
    QFETCH(QString, timeFormat);
    QFETCH(QString, expected);
    const FixedClock clock(QDateTime(QDate(2009, 12, 14), QTime(9, 5, 7)), dateFormat, timeFormat);
    QCOMPARE(::backupStamp(clock), expected);
}

void TestClock::systemFormatsHaveNoTimeZone()
{
    // The tests run in the C locale, whose long time format ends in a time-zone field.
    const Clock clock;
    // "t" is the time zone field of a Qt format. Taking it out must also take the space before it,
    // which is checked two lines on.
    QVERIFY2(!clock.longTimeFormat().contains(u't'), qPrintable(clock.longTimeFormat()));
    QVERIFY(!clock.shortDateFormat().contains(u't'));
    QVERIFY(!clock.longTimeFormat().endsWith(u' '));
    const QString stamp = ::backupStamp(clock);
    QVERIFY2(QRegularExpression("^[0-9A-Za-z_-]+$").match(stamp).hasMatch(), qPrintable(stamp));
}

void TestClock::installedClock()
{
    const FixedClock clock(QDateTime(QDate(2009, 7, 4), QTime(9, 5, 3)), "d.M.yyyy", "H:mm:ss");
    // Clock::current() answers with the installed clock until nullptr brings back the system's,
    // whose year 2009 could not pass for.
    Clock::install(&clock);
    QCOMPARE(Clock::current().now(), QDateTime(QDate(2009, 7, 4), QTime(9, 5, 3)));
    Clock::install(nullptr);
    QVERIFY(Clock::current().now().date().year() >= 2024);
}

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
