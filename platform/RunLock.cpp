/*
 * Wraps a QLockFile in an owning pointer that is set only after the lock was obtained, so holding,
 * moving and releasing the lock all follow from that pointer.
 */
#include "platform/RunLock.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

// Defaulted here, where QLockFile is a complete type, as std::unique_ptr needs that to destroy it.
RunLock::RunLock() = default;
RunLock::~RunLock() = default;
RunLock::RunLock(RunLock &&) noexcept = default;
RunLock &RunLock::operator=(RunLock &&) noexcept = default;

bool RunLock::take(const QString &lockPath, QString *reason)
{
    // The old lock goes first, even if the new one then fails; otherwise taking the same path
    // twice would collide with itself.
    release();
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
    // A trailing slash would put the lock inside the folder: "/maps/" must give
    // "/maps.plodex-lock".
    while (clean.size() > 1 && clean.endsWith(u'/'))
        clean.chop(1);
    return QDir::toNativeSeparators(clean + QStringLiteral(".plodex-lock"));
}
