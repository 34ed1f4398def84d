#include "platform/CheckedFile.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
// Qt keeps the system's text of an error number here; "Unknown error" is what a write that failed
// without one would report, so the number of the failing call is turned into text directly.
QString systemReason(int error)
{
    return qt_error_string(error);
}

QString reasonOf(const QFileDevice &file)
{
    const QString reason = file.errorString();
    if (reason.isEmpty() || reason == QLatin1String("Unknown error"))
        return systemReason(errno ? errno : EIO);
    return reason;
}

// The owner, group and mode of the file being replaced, so that a map written by root (or by
// another user with write access) still belongs to its player.
void keepOwnerAndMode(QFileDevice &file, const QString &replaced)
{
#ifdef Q_OS_UNIX
    struct stat old {};
    if (::stat(QFile::encodeName(replaced).constData(), &old) != 0 || !S_ISREG(old.st_mode))
        return;
    const int handle = file.handle();
    if (handle < 0)
        return;
    struct stat now {};
    if (::fstat(handle, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
        // Only root (or the owner, for the group) may do this; otherwise the file stays ours.
        [[maybe_unused]] const int changed = ::fchown(handle, old.st_uid, old.st_gid);
    }
    ::fchmod(handle, old.st_mode & 07777);
#else
    Q_UNUSED(file)
    Q_UNUSED(replaced)
#endif
}
} // namespace

CheckedFile::CheckedFile(const QString &path)
    : m_path(path), m_file(path)
{
}

CheckedFile::~CheckedFile()
{
    cancel();
}

bool CheckedFile::fail(const QString &reason)
{
    m_error = reason;
    cancel();
    return false;
}

bool CheckedFile::open()
{
    if (CheckedWrite::injectedFailure())
        return fail(CheckedWrite::injectedReason());
    if (!m_file.open(QIODevice::WriteOnly))
        return fail(reasonOf(m_file));
    m_open = true;
    return true;
}

bool CheckedFile::write(const char *data, qint64 size)
{
    if (!m_open)
        return false;
    if (CheckedWrite::injectedFailure())
        return fail(CheckedWrite::injectedReason());
    errno = 0;
    if (m_file.write(data, size) != size)
        return fail(reasonOf(m_file));
    return true;
}

bool CheckedFile::commit()
{
    if (!m_open)
        return false;
    if (CheckedWrite::injectedFailure())
        return fail(CheckedWrite::injectedReason());
    errno = 0;
    // commit() alone reports success after a short last write: the flush is checked first.
    if (!m_file.flush() || m_file.error() != QFileDevice::NoError)
        return fail(reasonOf(m_file));
    keepOwnerAndMode(m_file, m_path);
    m_open = false;
    if (!m_file.commit()) {
        m_error = reasonOf(m_file);
        return false;
    }
    return true;
}

void CheckedFile::cancel()
{
    if (m_open) {
        m_file.cancelWriting();
        m_file.commit(); // with writing cancelled this only removes the temporary file
        m_open = false;
    }
}

namespace CheckedWrite {

bool append(const QString &path, const QByteArray &bytes, QString *error)
{
    const auto failed = [&](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (injectedFailure())
        return failed(injectedReason());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return failed(reasonOf(file));
    const qint64 before = file.size();
    errno = 0;
    if (file.write(bytes) != bytes.size()) {
        const QString reason = reasonOf(file);
        // A part of the bytes on disk would glue the next line to a broken one.
        if (file.size() > before)
            file.resize(before);
        return failed(reason);
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        return failed(reasonOf(file));
    return true;
}

bool writeBlock(QFileDevice &file, const char *data, qint64 size)
{
    if (injectedFailure()) {
        errno = ENOSPC;
        return false;
    }
    return file.write(data, size) == size;
}

namespace {
std::atomic<long long> &failAt()
{
    static std::atomic<long long> value{[] {
        const char *text = std::getenv("PLODEX_TEST_FAIL_WRITE");
        return text ? std::atoll(text) : 0LL;
    }()};
    return value;
}
std::atomic<long long> operationCount{0};
} // namespace

bool injectedFailure()
{
    const long long at = failAt();
    return at > 0 && ++operationCount == at;
}

void failOperationForTests(long long n)
{
    failAt() = n;
    operationCount = 0;
}

QString injectedReason()
{
    return systemReason(ENOSPC);
}

} // namespace CheckedWrite
