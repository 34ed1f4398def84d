#pragma once

#include <QDateTime>
#include <QString>

// The local time and the user's regional formats, replaceable for tests.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const;
    // The system's short date format and long time format, in QDateTime format syntax
    // (for example "d.M.yyyy" and "H:mm:ss"), without a time-zone part.
    virtual QString shortDateFormat() const;
    virtual QString longTimeFormat() const;

    // The clock in use; tests install their own and restore the system clock with nullptr.
    static const Clock &current();
    static void install(const Clock *clock);
};

// "[dd.mm.yyyy (hh:nn:ss)]" of the log.
QString logTimeStamp(const QDateTime &time);
// The backup stamp: short date, blank, long time; then ".", ":", "/", "\" deleted and blanks
// turned into "_" ("14.12.2009 9:05:07" gives "14122009_90507").
QString backupStamp(const Clock &clock);
