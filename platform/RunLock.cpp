#include "platform/RunLock.h"

#include "platform/OpenForReading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>

#include <utility>

#ifdef Q_OS_UNIX
#include <sys/file.h>
#include <sys/stat.h>
#endif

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

namespace {
// A lock file as a run writes it is a few short lines; anything longer is none of ours.
constexpr qint64 maxLockBytes = 4096;

// A run makes its lock file and only then writes its lines into it, holding the file's own lock
// all the while: an empty lock file that nobody holds was left by a run killed in between. It is
// removed, so that the run can take the lock. On Windows a run holds its lock file open without
// letting anyone delete it, so the removal itself tells whether a run holds it.
bool isLeftEmptyByADeadRun(QFile &file, const QString &path)
{
#ifdef Q_OS_UNIX
    const int handle = file.handle();
    if (handle < 0 || ::flock(handle, LOCK_EX | LOCK_NB) != 0)
        return false;
    // Only the very file that was found empty and unheld goes, not one that a run made anew
    // under the name meanwhile.
    struct stat opened { };
    struct stat named { };
    const bool same = ::fstat(handle, &opened) == 0 && opened.st_size == 0
        && ::lstat(QFile::encodeName(path).constData(), &named) == 0
        && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
    const bool removed = same && QFile::remove(path);
    ::flock(handle, LOCK_UN);
    return removed;
#else
    file.close();
    return QFile::remove(path);
#endif
}

// A run holds the file's own lock (on Windows: keeps it open).
bool isHeldByARun(QFile &file)
{
#ifdef Q_OS_UNIX
    const int handle = file.handle();
    if (handle < 0 || ::flock(handle, LOCK_EX | LOCK_NB) != 0)
        return true;
    ::flock(handle, LOCK_UN);
    return false;
#else
    Q_UNUSED(file)
    return true;
#endif
}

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
    // An empty one that a run holds is one just being made: its run is told as any run's.
    if (content.isEmpty() && file.error() == QFileDevice::NoError) {
        if (isLeftEmptyByADeadRun(file, path) || !QFileInfo::exists(path))
            return QString();
        if (file.isOpen() && !isHeldByARun(file))
            return QStringLiteral("je prázdný a nelze ho odstranit");
        return QString();
    }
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
    // A trailing slash would put the lock inside the folder: "/maps/" must give
    // "/maps.plodex-lock".
    while (clean.size() > 1 && clean.endsWith(u'/'))
        clean.chop(1);
    return QDir::toNativeSeparators(clean + QStringLiteral(".plodex-lock"));
}
