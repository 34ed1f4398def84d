#include "platform/RunLock.h"

#include "platform/OpenForReading.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

namespace {
// A lock file as a run writes it is a few short lines; anything longer is none of ours.
constexpr qint64 maxLockBytes = 4096;

// Why the file at path cannot be a lock of a run (empty when it may be one, or is not there). A
// lock is read before it is taken over, and a folder may come from anyone (a map's archive can
// carry a link named like the lock): a link, a pipe, a folder or a file of other content would
// make that reading wait forever, never end, or keep every run out for good.
QString notALockReason(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return QStringLiteral("je to odkaz");
    if (!info.exists())
        return QString();
    if (info.isDir())
        return QStringLiteral("je to složka");
    QFile file(path);
    QString reason;
    if (!openForReading(file, path, maxLockBytes, &reason))
        return reason == notRegularFileReason()
            ? QStringLiteral("není to obyčejný soubor")
            : QStringLiteral("nelze ho přečíst: %1").arg(reason);
    const QByteArray content = file.read(maxLockBytes + 1);
    // The form a run writes: its process number, its program's name and its computer's name,
    // each on a line of its own.
    const QList<QByteArray> lines = content.split('\n');
    bool number = false;
    const qint64 pid = lines.first().toLongLong(&number);
    if (content.size() > maxLockBytes || lines.size() < 4 || !number || pid <= 0)
        return QStringLiteral("jeho obsah není zámek Plodexu");
    return QString();
}
} // namespace

RunLock::RunLock() = default;
RunLock::~RunLock() = default;
RunLock::RunLock(RunLock &&) noexcept = default;
RunLock &RunLock::operator=(RunLock &&) noexcept = default;

bool RunLock::take(const QString &lockPath, QString *reason)
{
    release();
    // QLockFile keeps its own lock beside the lock while it takes over one of a run that died.
    for (const QString &path : { lockPath, lockPath + QStringLiteral(".rmlock") }) {
        if (const QString problem = notALockReason(path); !problem.isEmpty()) {
            if (reason)
                *reason = QStringLiteral("zámek \"%1\" není zámek Plodexu (%2); neběží-li jiný "
                                         "import, smažte ho a zkuste to znovu")
                              .arg(QDir::toNativeSeparators(path), problem);
            return false;
        }
    }
    auto lock = std::make_unique<QLockFile>(lockPath);
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        m_lock = std::move(lock);
        return true;
    }
    if (reason) {
        qint64 pid = 0;
        QString host, application;
        if (lock->error() == QLockFile::LockFailedError
            && lock->getLockInfo(&pid, &host, &application))
            *reason = QStringLiteral("běží jiný import (proces %1)").arg(pid);
        else if (lock->error() == QLockFile::LockFailedError)
            *reason = QStringLiteral("běží jiný import");
        else
            *reason = QStringLiteral("nelze vytvořit zámek \"%1\"")
                          .arg(QDir::toNativeSeparators(lockPath));
    }
    return false;
}

bool RunLock::isHeld() const
{
    return m_lock != nullptr;
}

void RunLock::release()
{
    m_lock.reset();
}

QString RunLock::lockPathFor(const QString &path)
{
    QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    while (clean.size() > 1 && clean.endsWith(u'/'))
        clean.chop(1);
    return QDir::toNativeSeparators(clean + QStringLiteral(".plodex-lock"));
}
