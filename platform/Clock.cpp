/*
 * Supplies the current time and the system's date and time formats through a replaceable clock,
 * and builds the log and backup stamps. The installed clock is one pointer shared by the process,
 * with the system clock as fallback.
 */
#include "platform/Clock.h"

#include <QLocale>

#include <atomic>

namespace {
// Null means the system clock. The pointer is not owned, so an installed clock must outlive its
// use.
std::atomic<const Clock *> installedClock{nullptr};

// Drops the time-zone fields ("t" outside quotes) and the blank that set them apart.
QString withoutTimeZone(const QString &format)
{
    // For example "H:mm:ss t" gives "H:mm:ss", and "t H:mm" gives "H:mm".
    QString result;
    bool quoted = false;
    bool dropNextBlank = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // A doubled quote flips the state twice and so leaves it unchanged.
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't') {
            while (i + 1 < format.size() && format.at(i + 1) == u't')
                ++i;
            if (result.endsWith(u' '))
                result.chop(1);
            else
                dropNextBlank = true;
            continue;
        }
        if (dropNextBlank && c == u' ') {
            dropNextBlank = false;
            continue;
        }
        dropNextBlank = false;
        result.append(c);
    }
    return result.trimmed();
}
} // namespace

QDateTime Clock::now() const
{
    return QDateTime::currentDateTime();
}

QString Clock::shortDateFormat() const
{
    return withoutTimeZone(QLocale::system().dateFormat(QLocale::ShortFormat));
}

QString Clock::longTimeFormat() const
{
    return withoutTimeZone(QLocale::system().timeFormat(QLocale::LongFormat));
}

const Clock &Clock::current()
{
    static const Clock systemClock;
    const Clock *clock = installedClock.load();
    return clock ? *clock : systemClock;
}

void Clock::install(const Clock *clock)
{
    installedClock.store(clock);
}

QString logTimeStamp(const QDateTime &time)
{
    // The C locale keeps the stamp independent of the user's regional settings; the brackets are
    // quoted as literal text.
    return QLocale::c().toString(time, QStringLiteral("'['dd.MM.yyyy '('HH:mm:ss')]'"));
}

QString backupStamp(const Clock &clock)
{
    const QDateTime time = clock.now();
    const QLocale locale = QLocale::system();
    // "12/14/2009" and "9:05:07 AM" become "12142009_90507_AM".
    QString stamp = locale.toString(time, clock.shortDateFormat()) + u' '
        + locale.toString(time, clock.longTimeFormat());
    stamp.remove(u'.').remove(u':').remove(u'/').remove(u'\\');
    stamp.replace(u' ', u'_');
    return stamp;
}
