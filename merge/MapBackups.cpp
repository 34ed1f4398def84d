#include "merge/MapBackups.h"

#include "map/LogSink.h"
#include "map/MapDocument.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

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

QList<MapBackup> listBackups(const QString &mapFile)
{
    QList<MapBackup> backups;
    const QFileInfo map(mapFile);
    const QString prefix = map.fileName() + u'.';
    for (const QFileInfo &info :
        QDir(map.absolutePath()).entryInfoList(QDir::Files | QDir::Hidden)) {
        const QString name = info.fileName();
        // A stamp holds no dot: "<backup>.<letters>" is a temporary file of a backup in work, or
        // left unfinished by a run that was killed.
        const QString stamp = name.mid(prefix.size());
        if (!name.startsWith(prefix) || !stamp.contains(u'_') || stamp.contains(u'.'))
            continue;
        QDateTime made = info.birthTime();
        if (!made.isValid())
            made = info.metadataChangeTime();
        backups.append({ QDir::toNativeSeparators(info.absoluteFilePath()), made, info.size() });
    }
    std::sort(backups.begin(), backups.end(), [](const MapBackup &a, const MapBackup &b) {
        if (a.made != b.made)
            return a.made > b.made;
        return a.path > b.path; // "-2" after the first of the same second
    });
    return backups;
}

QString restoreBackup(const QString &mapFile, const QString &backup, const Clock &clock,
    LogSink &log, QString *savedAs)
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
    log.addLog(QStringLiteral("Obnovení mapy ") + mapFile + QStringLiteral(" ze zálohy ") + backup
        + outcome(ok));
    if (!ok)
        return QStringLiteral("mapu \"%1\" nelze přepsat: %2").arg(mapFile, error);
    return QString();
}
