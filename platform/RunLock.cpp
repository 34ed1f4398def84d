#include "platform/RunLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>

#include <utility>

namespace {
QMutex removalMutex; // guards the two below and the message handler swapped while unlocking
QStringList removalProblems;
QtMessageHandler outerHandler = nullptr;

// Qt's own line about a lock file it could not remove is left out: the failure is told by us.
void withoutRemovalLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg
        && message.contains(QLatin1String("Could not remove our own lock file")))
        return;
    if (outerHandler)
        outerHandler(type, context, message);
}
} // namespace

RunLock::RunLock() = default;
RunLock::~RunLock()
{
    release();
}
RunLock::RunLock(RunLock &&) noexcept = default;
RunLock &RunLock::operator=(RunLock &&other) noexcept
{
    if (this != &other) {
        release();
        m_lock = std::move(other.m_lock);
    }
    return *this;
}

bool RunLock::take(const QString &lockPath, QString *reason)
{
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
    if (!m_lock)
        return;
    const QString path = m_lock->fileName();
    {
        const QMutexLocker locker(&removalMutex);
        outerHandler = qInstallMessageHandler(withoutRemovalLine);
        m_lock->unlock();
        qInstallMessageHandler(outerHandler);
        outerHandler = nullptr;
    }
    m_lock.reset();
    // Still there: it is ours yet (no other process takes over the lock of a living one), so
    // one more try tells the system's reason.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        QFile file(path);
        if (!file.remove()) {
            const QMutexLocker locker(&removalMutex);
            removalProblems.append(QStringLiteral("zámek \"%1\" nelze odstranit: %2")
                                       .arg(QDir::toNativeSeparators(path), file.errorString()));
        }
    }
}

QStringList RunLock::takeRemovalProblems()
{
    const QMutexLocker locker(&removalMutex);
    return std::exchange(removalProblems, QStringList());
}

QString RunLock::lockPathFor(const QString &path)
{
    QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    while (clean.size() > 1 && clean.endsWith(u'/'))
        clean.chop(1);
    return QDir::toNativeSeparators(clean + QStringLiteral(".plodex-lock"));
}
