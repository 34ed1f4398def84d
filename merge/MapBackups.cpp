#include "merge/MapBackups.h"

#include "map/LogSink.h"
#include "map/MapDocument.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>

#include <QLocale>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {
QString outcome(bool ok)
{
    return ok ? QStringLiteral(" ... OK") : QStringLiteral(" ... CHYBA");
}

// Logs a backup of the map to path and returns the reason of its failure, or nothing.
QString reportBackup(const QString &mapFile, const QString &path, bool ok, const QString &error,
    LogSink &log, QString *backup)
{
    log.addLog(QStringLiteral("Zálohování mapy ") + mapFile + QStringLiteral(" do souboru ") + path
        + outcome(ok));
    // On failure the caller's backup string is left as it was, so it should be read only when the
    // returned reason is empty.
    if (!ok)
        return QStringLiteral("zálohu mapy \"%1\" nelze vytvořit: %2").arg(path, error);
    if (backup)
        *backup = path;
    return QString();
}
} // namespace

QString backUpMap(const QString &mapFile, const QString &stamp, LogSink &log, QString *backup)
{
    QString error;
    const QString path = FileOps::freeName(mapFile + u'.' + stamp, &error);
    if (path.isEmpty())
        return QStringLiteral("zálohu mapy nelze vytvořit: %1").arg(error);
    const bool ok = FileOps::copyFileKeepingTime(mapFile, path, &error);
    return reportBackup(mapFile, path, ok, error, log, backup);
}

QString keepReplacedFile(const QString &file, const QString &stamp, LogSink &log, QString *kept)
{
    QString error;
    const QString path = FileOps::freeName(file + u'.' + stamp, &error);
    if (path.isEmpty())
        return QStringLiteral("soubor \"%1\" nelze zálohovat: %2").arg(file, error);
    // A link is kept as the link it is, whatever it leads to (even nowhere).
    const bool ok = FileOps::isLink(file) ? FileOps::copyLink(file, path, &error)
                                          : FileOps::copyFileKeepingTime(file, path, &error);
    log.addLog(QStringLiteral("Zálohování souboru ") + file + QStringLiteral(" do souboru ") + path
        + outcome(ok));
    if (!ok)
        return QStringLiteral("soubor \"%1\" nelze zálohovat do \"%2\": %3").arg(file, path, error);
    if (kept)
        *kept = path;
    return QString();
}

PendingMapBackup::PendingMapBackup(const QString &mapFile, const QString &stamp)
    : m_mapFile(mapFile)
    , m_stamp(stamp)
    , m_path(FileOps::freeName(mapFile + u'.' + stamp))
{
    // A name that cannot be told free is left to finish(), which says why.
    if (!m_path.isEmpty())
        m_copy = std::make_unique<FileOps::BackgroundCopy>(mapFile, m_path);
}

// Defined here because the header only forward-declares BackgroundCopy, and unique_ptr needs the
// complete type to delete it.
PendingMapBackup::~PendingMapBackup() = default;

QString PendingMapBackup::finish(LogSink &log, QString *backup)
{
    // A name taken meanwhile is never replaced: the backup is then made again under a free one.
    if (m_path.isEmpty() || !FileOps::pathStatus(m_path).missing()) {
        m_copy.reset();
        return backUpMap(m_mapFile, m_stamp, log, backup);
    }
    QString error;
    const bool ok = m_copy->finish(&error);
    return reportBackup(m_mapFile, m_path, ok, error, log, backup);
}

namespace {
// One part of a date or time format: a field ("dd", "MMM", "AP") or text that stands as it is.
struct FormatPart {
    QString field; // empty for text
    QString text;
};

// The parts of a QDateTime format, the text as the stamp has it (".", ":", "/", "\\" deleted,
// blanks turned into "_").
QList<FormatPart> formatParts(const QString &format)
{
    QList<FormatPart> parts;
    const auto addText = [&](QString text) {
        text.remove(u'.').remove(u':').remove(u'/').remove(u'\\');
        text.replace(u' ', u'_');
        if (text.isEmpty())
            return;
        if (!parts.isEmpty() && parts.last().field.isEmpty())
            parts.last().text += text;
        else
            parts.append({ QString(), text });
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            const qsizetype end = format.indexOf(u'\'', i + 1);
            if (end == i + 1) { // '' is a quote
                addText(QStringLiteral("'"));
                i += 2;
                continue;
            }
            addText(format.mid(i + 1, (end < 0 ? format.size() : end) - i - 1));
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
        if (QStringLiteral("dMyHhmszAa").contains(c)) {
            qsizetype end = i + 1;
            if (c == u'A' || c == u'a') {
                if (end < format.size() && (format.at(end) == u'P' || format.at(end) == u'p'))
                    ++end;
            } else {
                while (end < format.size() && format.at(end) == c)
                    ++end;
            }
            parts.append({ format.mid(i, end - i), QString() });
            i = end;
            continue;
        }
        addText(QString(c));
        ++i;
    }
    return parts;
}

struct StampFields {
    int day = -1, month = -1, year = -1, hour = -1, minute = 0, second = 0, msec = 0;
    int amPm = -1; // 0 AM, 1 PM
    bool hour12 = false;
};

// Every reading of stamp from part on that the format allows, handed to found.
void readStamp(const QList<FormatPart> &parts, qsizetype part, QStringView stamp,
    StampFields fields, const std::function<void(const StampFields &)> &found)
{
    if (part == parts.size()) {
        if (stamp.isEmpty())
            found(fields);
        return;
    }
    const FormatPart &p = parts.at(part);
    if (p.field.isEmpty()) {
        if (stamp.startsWith(p.text))
            readStamp(parts, part + 1, stamp.mid(p.text.size()), fields, found);
        return;
    }
    const QLocale locale = QLocale::system();
    const QChar kind = p.field.at(0);
    const qsizetype count = p.field.size();
    // A name: of a day (read, not used) or a month.
    if ((kind == u'd' || kind == u'M') && count >= 3) {
        const QLocale::FormatType type = count == 3 ? QLocale::ShortFormat : QLocale::LongFormat;
        for (int n = 1; n <= (kind == u'd' ? 7 : 12); ++n) {
            QString name = kind == u'd' ? locale.dayName(n, type) : locale.monthName(n, type);
            name.remove(u'.').remove(u':').remove(u'/').remove(u'\\');
            name.replace(u' ', u'_');
            if (name.isEmpty() || !stamp.startsWith(name))
                continue;
            StampFields next = fields;
            if (kind == u'M')
                next.month = n;
            readStamp(parts, part + 1, stamp.mid(name.size()), next, found);
        }
        return;
    }
    if (kind == u'A' || kind == u'a') {
        for (int n = 0; n < 2; ++n) {
            QString mark = n == 0 ? locale.amText() : locale.pmText();
            mark.remove(u'.').remove(u':').remove(u'/').remove(u'\\');
            mark.replace(u' ', u'_');
            for (const QString &form : { mark, mark.toUpper(), mark.toLower() }) {
                if (form.isEmpty() || !stamp.startsWith(form, Qt::CaseSensitive))
                    continue;
                StampFields next = fields;
                next.amPm = n;
                readStamp(parts, part + 1, stamp.mid(form.size()), next, found);
                break;
            }
        }
        return;
    }
    // Digits: one letter takes one or two (three for milliseconds), more letters that many.
    qsizetype least = count, most = count;
    if (kind == u'y')
        least = most = count >= 3 ? 4 : 2;
    else if (kind == u'z')
        least = most = count >= 3 ? 3 : 0;
    if (count == 1)
        most = kind == u'z' ? 3 : 2;
    if (kind == u'z' && count < 3)
        least = 1, most = 3;
    for (qsizetype width = least; width <= most && width <= stamp.size(); ++width) {
        bool digits = width > 0;
        for (qsizetype i = 0; i < width && digits; ++i)
            digits = stamp.at(i).isDigit() && stamp.at(i).unicode() < 128;
        if (!digits)
            break;
        const int value = stamp.left(width).toInt();
        StampFields next = fields;
        switch (kind.unicode()) {
        case u'd':
            next.day = value;
            break;
        case u'M':
            next.month = value;
            break;
        case u'y':
            next.year = width == 2 ? 2000 + value : value;
            break;
        case u'H':
            next.hour = value;
            break;
        case u'h':
            next.hour = value;
            next.hour12 = true;
            break;
        case u'm':
            next.minute = value;
            break;
        case u's':
            next.second = value;
            break;
        default:
            next.msec = value;
            break;
        }
        readStamp(parts, part + 1, stamp.mid(width), next, found);
    }
}
} // namespace

QDateTime backupStampTime(const QString &stamp, const Clock &clock, const QDateTime &near)
{
    const QList<FormatPart> parts
        = formatParts(clock.shortDateFormat() + u' ' + clock.longTimeFormat());
    QDateTime best;
    readStamp(parts, 0, stamp, StampFields(), [&](const StampFields &fields) {
        int hour = fields.hour;
        if (fields.hour12 || (fields.amPm >= 0 && hour >= 0 && hour <= 12)) {
            if (hour < 1 || hour > 12)
                return;
            if (fields.amPm >= 0)
                hour = hour % 12 + (fields.amPm == 1 ? 12 : 0);
        }
        const QDate date(fields.year, fields.month, fields.day);
        const QTime time(hour, fields.minute, fields.second, fields.msec);
        if (!date.isValid() || !time.isValid())
            return;
        const QDateTime reading(date, time);
        // A stamp without separators may read two ways (1122009: 1.12. or 11.2.): the reading
        // nearest to the file's own time is taken.
        if (!best.isValid()
            || (near.isValid() && std::abs(reading.secsTo(near)) < std::abs(best.secsTo(near))))
            best = reading;
    });
    return best;
}

QList<MapBackup> listBackups(const QString &mapFile, const Clock &clock)
{
    QList<MapBackup> backups;
    const QFileInfo map(mapFile);
    const QString prefix = map.fileName() + u'.';
    QList<int> suffixes; // "-2" of the second backup of one second
    QList<bool> stamped; // made is the stamp's time
    for (const QFileInfo &info :
        QDir(map.absolutePath()).entryInfoList(QDir::Files | QDir::Hidden)) {
        const QString name = info.fileName();
        // A stamp holds no dot: "<backup>.<letters>" is a temporary file of a backup in work, or
        // left unfinished by a run that was killed.
        QString stamp = name.mid(prefix.size());
        if (!name.startsWith(prefix) || !stamp.contains(u'_') || stamp.contains(u'.'))
            continue;
        QDateTime fileTime = info.birthTime();
        if (!fileTime.isValid())
            fileTime = info.metadataChangeTime();
        // The stamp tells when the backup was made; the file's own times change when the
        // folder is copied or restored. A stamp of other regional formats falls back on them.
        int suffix = 1;
        if (const qsizetype dash = stamp.lastIndexOf(u'-'); dash > 0) {
            bool number = false;
            const int n = stamp.mid(dash + 1).toInt(&number);
            if (number && n >= 2 && !stamp.mid(dash + 1).startsWith(u'+')) {
                QDateTime withSuffix = backupStampTime(stamp, clock, fileTime);
                if (!withSuffix.isValid()) {
                    suffix = n;
                    stamp.truncate(dash);
                }
            }
        }
        const QDateTime made = backupStampTime(stamp, clock, fileTime);
        backups.append({ QDir::toNativeSeparators(info.absoluteFilePath()), made, info.size() });
        suffixes.append(suffix);
        stamped.append(made.isValid());
        if (!made.isValid())
            backups.last().made = fileTime;
    }
    // A name that is no valid text is listed too, as it is shown, but it names no file to open.
    for (const FileOps::UntextualEntry &entry : FileOps::untextualEntries(map.absolutePath())) {
        const QString stamp = entry.shownName.mid(prefix.size());
        if (!entry.isFile || !entry.shownName.startsWith(prefix) || !stamp.contains(u'_')
            || stamp.contains(u'.'))
            continue;
        backups.append({ QDir::toNativeSeparators(map.absolutePath() + u'/' + entry.shownName),
            entry.modified, entry.size, true });
        suffixes.append(1);
        stamped.append(false);
    }
    QList<qsizetype> order(backups.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        order[i] = i;
    // Stamps tell whole seconds; of a stamp and a file's time in the same second the stamp,
    // made by this program, counts as the later.
    const auto second = [&](qsizetype i) { return backups[i].made.toSecsSinceEpoch(); };
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        if (second(a) != second(b))
            return second(a) > second(b);
        if (stamped[a] != stamped[b])
            return bool(stamped[a]);
        if (suffixes[a] != suffixes[b])
            return suffixes[a] > suffixes[b]; // "-2" after the first of the same second
        return backups[a].path > backups[b].path;
    });
    QList<MapBackup> sorted;
    for (const qsizetype i : order)
        sorted.append(backups[i]);
    return sorted;
}

QString restoreBackup(const QString &mapFile, const QString &backup, const Clock &clock,
    LogSink &log, QString *savedAs, QString *logProblem)
{
    if (const FileOps::PathStatus status = FileOps::pathStatus(backup); !status.known())
        return FileOps::unknownStatusReason(backup, status);
    if (!FileOps::fileExists(backup))
        return QStringLiteral("záloha \"%1\" neexistuje").arg(backup);
    try {
        MapDocument::load(backup);
    } catch (const PlodexError &error) {
        return QStringLiteral("záloha \"%1\" není čitelná mapa: %2").arg(backup, error.message());
    }
    // The current map is kept unless it is surely not there (a link that leads nowhere is only
    // a name).
    const FileOps::PathStatus current = FileOps::pathStatus(mapFile);
    if (!current.known())
        return FileOps::unknownStatusReason(mapFile, current);
    if (current.kind == FileOps::PathStatus::Kind::File || FileOps::fileExists(mapFile)) {
        if (const QString problem = backUpMap(mapFile, backupStamp(clock), log, savedAs);
            !problem.isEmpty())
            return problem;
    }
    QString error;
    const bool ok = FileOps::copyFileKeepingTime(backup, mapFile, &error);
    try {
        log.addLog(QStringLiteral("Obnovení mapy ") + mapFile + QStringLiteral(" ze zálohy ")
            + backup + outcome(ok));
    } catch (const PlodexError &logError) {
        // The map is the backup now, whatever the log says: that is told, not a failure.
        if (!ok || !logProblem)
            throw;
        *logProblem = logError.message();
    }
    if (!ok)
        return QStringLiteral("mapu \"%1\" nelze přepsat: %2").arg(mapFile, error);
    return QString();
}
