#include "platform/CheckedFile.h"

#include "platform/Interruption.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
// Qt keeps the system's text of an error number here; "Unknown error" is what a write that failed
// without one would report, so the number of the failing call is turned into text directly.
// The number is the C library's (errno): on Windows qt_error_string() reads the system's own
// numbering, in which ENOSPC would be "out of paper".
QString systemReason(int error)
{
#ifdef Q_OS_WIN
    return QString::fromLocal8Bit(std::strerror(error));
#else
    return qt_error_string(error);
#endif
}

QString reasonOf(const QFileDevice &file)
{
    const QString reason = file.errorString();
    if (reason.isEmpty() || reason == QLatin1String("Unknown error"))
        return systemReason(errno ? errno : EIO);
    return reason;
}

#ifndef Q_OS_WIN
// The system has no flush for this kind of file or folder: nothing is lost by going on.
bool flushUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

// The owner, group and mode of the file being replaced, so that a map written by root (or by
// another user with write access) still belongs to its player. A link at the name is replaced
// by a file of our own, with the usual mode.
void keepOwnerAndMode(int handle, const QString &replaced)
{
    struct stat old { };
    if (::lstat(QFile::encodeName(replaced).constData(), &old) != 0 || !S_ISREG(old.st_mode))
        return;
    struct stat now { };
    if (::fstat(handle, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
        // Only root (or the owner, for the group) may do this; otherwise the file stays ours.
        [[maybe_unused]] const int changed = ::fchown(handle, old.st_uid, old.st_gid);
    }
    ::fchmod(handle, old.st_mode & 07777);
}

// Flushes the folder that holds a renamed file, so that the new name survives a power cut as
// the bytes do. Returns the reason of a failure; a folder that cannot be opened for reading, or
// a file system without such a flush, has nothing more to do.
QString flushFolder(const QString &file)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
    const int handle = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return errno == EACCES || errno == EPERM ? QString() : systemReason(errno);
    int result;
    do
        result = ::fsync(handle);
    while (result != 0 && errno == EINTR);
    const int error = errno;
    ::close(handle);
    if (result != 0 && !flushUnsupported(error))
        return systemReason(error);
    return QString();
}
#endif

constexpr char temporaryLetters[]
    = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int temporaryRandom = 6;
const QLatin1StringView temporaryMarker(".plodex-");

// "map01.i3d.plodex-4711-k3Zq9a": beside the target, so that the rename stays on one disk, and
// named after the writing process, so that a later run can tell a file that a killed run left
// from one that a running one is still writing.
QString temporaryName(const QString &target)
{
    QString name
        = target + temporaryMarker + QString::number(QCoreApplication::applicationPid()) + u'-';
    for (int i = 0; i < temporaryRandom; ++i)
        name += QLatin1Char(temporaryLetters[QRandomGenerator::global()->bounded(
            int(sizeof temporaryLetters - 1))]);
    return name;
}

// The length of a name as the folder's file system counts it, and the most it takes.
struct NameLength {
    qint64 length = 0;
    qint64 longest = -1; // -1 when the system does not say
};

NameLength nameLengthIn(const QString &folder, const QString &name)
{
#ifdef Q_OS_WIN
    // NTFS, FAT and exFAT take names of up to 255 UTF-16 units.
    Q_UNUSED(folder)
    return { name.size(), 255 };
#else
    errno = 0;
    const long longest = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return { QFile::encodeName(name).size(), longest > 0 ? qint64(longest) : -1 };
#endif
}

// Six of the letters and digits of temporaryName().
bool isRandomPart(QStringView part)
{
    if (part.size() != temporaryRandom)
        return false;
    for (QChar c : part) {
        if (c.unicode() >= 128 || !std::isalnum(static_cast<unsigned char>(c.unicode())))
            return false;
    }
    return true;
}

// The dot before "<pid>-<random>" of a temporary name of ours; -1 when the name is none.
qsizetype markerOf(QStringView name)
{
    const qsizetype marker = name.lastIndexOf(temporaryMarker);
    if (marker <= 0)
        return -1;
    const QStringView rest = name.mid(marker + temporaryMarker.size());
    const qsizetype dash = rest.indexOf(u'-');
    if (dash <= 0 || !isRandomPart(rest.mid(dash + 1)))
        return -1;
    for (QChar c : rest.left(dash)) {
        if (!c.isDigit() || c.unicode() >= 128)
            return -1;
    }
    return marker;
}

bool processIsRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
#ifdef Q_OS_WIN
    const HANDLE process
        = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return GetLastError() != ERROR_INVALID_PARAMETER; // no such process
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
#else
    if (pid > std::numeric_limits<pid_t>::max())
        return false;
    // EPERM: a process of another user has the number.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#endif
}
} // namespace

QString CheckedFile::temporaryNameProblem(const QString &target)
{
    const QFileInfo info(target);
    const QString name = QFileInfo(temporaryName(target)).fileName();
    const NameLength length = nameLengthIn(info.absolutePath(), name);
    if (length.longest < 0 || length.length <= length.longest)
        return QString();
#ifdef Q_OS_WIN
    const QString unit = QStringLiteral("znaků");
#else
    const QString unit = QStringLiteral("bajtů");
#endif
    return QStringLiteral("jméno souboru \"%1\" je pro složku \"%2\" příliš dlouhé: s příponou "
                          "dočasného souboru má %3 %4, složka pojme nejvýš %5")
        .arg(info.fileName(), QDir::toNativeSeparators(info.absolutePath()))
        .arg(length.length)
        .arg(unit)
        .arg(length.longest);
}

CheckedFile::Temporary CheckedFile::temporaryKind(const QString &fileName)
{
    if (const qsizetype marker = markerOf(fileName); marker > 0) {
        const QStringView rest = QStringView(fileName).mid(marker + temporaryMarker.size());
        bool number = false;
        const qint64 pid = rest.left(rest.indexOf(u'-')).toLongLong(&number);
        if (number && (pid == QCoreApplication::applicationPid() || processIsRunning(pid)))
            return Temporary::OfRunningWriter;
        return Temporary::OfEndedWriter;
    }
    const qsizetype dot = fileName.size() - temporaryRandom - 1;
    if (dot > 0 && fileName[dot] == u'.' && isRandomPart(QStringView(fileName).mid(dot + 1)))
        return Temporary::EarlierForm;
    return Temporary::None;
}

QString CheckedFile::targetOf(const QString &temporaryPath)
{
    if (const qsizetype marker = markerOf(temporaryPath); marker > 0)
        return temporaryPath.left(marker);
    return temporaryPath.left(temporaryPath.size() - temporaryRandom - 1);
}

CheckedFile::CheckedFile(const QString &path)
    : m_path(path)
    , m_file(path)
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

bool CheckedFile::write(const char *data, qint64 size)
{
    if (!m_open)
        return false;
    // A run asked to end stops at its next write, before the file replaces anything.
    if (Interruption::requested())
        return fail(Interruption::reason());
    if (CheckedWrite::injectedFailure())
        return fail(CheckedWrite::injectedReason());
    errno = 0;
    if (m_file.write(data, size) != size)
        return fail(reasonOf(m_file));
    return true;
}

#ifdef Q_OS_WIN

bool CheckedFile::open()
{
    if (CheckedWrite::injectedFailure())
        return fail(CheckedWrite::injectedReason());
    // Windows renames nothing over a read-only file: that is known before anything is written.
    if (const QFileInfo existing(m_path);
        existing.exists() && !existing.isSymLink() && !existing.isWritable())
        return fail(qt_error_string(ERROR_ACCESS_DENIED));
    // A new name of our own (CREATE_NEW): never a file or a link that someone else put there.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = temporaryName(m_path);
        m_file.setFileName(name);
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            m_temporaryPath = name;
            m_open = true;
            return true;
        }
        const QFileInfo taken(name);
        if (!taken.exists() && !taken.isSymLink())
            break;
    }
    return fail(reasonOf(m_file));
}

bool CheckedFile::flushToDisk()
{
    if (!m_open)
        return false;
    if (!m_file.flush() || m_file.error() != QFileDevice::NoError)
        return fail(reasonOf(m_file));
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(m_file.handle()));
    if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle))
        return fail(qt_error_string(int(GetLastError())));
    return true;
}

bool CheckedFile::commit()
{
    if (!m_open)
        return false;
    if (Interruption::requested())
        return fail(Interruption::reason());
    if (CheckedWrite::injectedFailure())
        return fail(CheckedWrite::injectedReason());
    if (!m_file.flush() || m_file.error() != QFileDevice::NoError)
        return fail(reasonOf(m_file));
    if (m_modified.isValid() && !m_file.setFileTime(m_modified, QFileDevice::FileModificationTime))
        return fail(reasonOf(m_file));
    if (!flushToDisk())
        return false;
    // A file system may report a failed write only when the file is closed; and Windows renames
    // no file that is still open.
    m_file.close();
    if (m_file.error() != QFileDevice::NoError)
        return fail(reasonOf(m_file));
    // The new file takes the name in one step, replacing a link there rather than what it leads
    // to; with write-through the call returns once the new name is on the disk. A target that
    // another program holds open without sharing its deletion, or a read-only one, fails here and
    // stays as it was.
    const QString from = QDir::toNativeSeparators(m_temporaryPath);
    const QString to = QDir::toNativeSeparators(m_path);
    if (!MoveFileExW(reinterpret_cast<const wchar_t *>(from.utf16()),
            reinterpret_cast<const wchar_t *>(to.utf16()),
            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail(qt_error_string(int(GetLastError())));
    m_open = false;
    m_replaced = true;
    return true;
}

void CheckedFile::cancel()
{
    if (!m_open)
        return;
    m_file.close();
    QFile::remove(m_temporaryPath);
    m_open = false;
}

#else

bool CheckedFile::open()
{
    if (CheckedWrite::injectedFailure())
        return fail(CheckedWrite::injectedReason());
    // A new name of our own (O_EXCL): never a file or a link that someone else put there.
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && m_handle < 0 && error == EEXIST; ++attempt) {
        const QString name = temporaryName(m_path);
        m_handle = ::open(
            QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_handle >= 0)
            m_temporaryPath = name;
        else
            error = errno;
    }
    if (m_handle < 0)
        return fail(systemReason(error));
    m_open = true;
    if (!m_file.open(m_handle, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return fail(reasonOf(m_file));
    return true;
}

bool CheckedFile::flushToDisk()
{
    if (!m_open)
        return false;
    errno = 0;
    if (!m_file.flush() || m_file.error() != QFileDevice::NoError)
        return fail(reasonOf(m_file));
    int result;
    do
        result = ::fdatasync(m_handle);
    while (result != 0 && errno == EINTR);
    if (result != 0 && !flushUnsupported(errno))
        return fail(systemReason(errno));
    return true;
}

bool CheckedFile::commit()
{
    if (!m_open)
        return false;
    if (Interruption::requested())
        return fail(Interruption::reason());
    if (CheckedWrite::injectedFailure())
        return fail(CheckedWrite::injectedReason());
    errno = 0;
    // Every buffered byte is written first: a short last write is seen here, not after the rename.
    if (!m_file.flush() || m_file.error() != QFileDevice::NoError)
        return fail(reasonOf(m_file));
    if (m_modified.isValid() && !m_file.setFileTime(m_modified, QFileDevice::FileModificationTime))
        return fail(reasonOf(m_file));
    if (m_mode >= 0 && ::fchmod(m_handle, mode_t(m_mode)) != 0)
        return fail(systemReason(errno));
    keepOwnerAndMode(m_handle, m_path);
    if (!flushToDisk())
        return false;
    m_file.close();
    // A file system may report a failed write only when the file is closed.
    const int handle = std::exchange(m_handle, -1);
    if (::close(handle) != 0 && errno != EINTR)
        return fail(systemReason(errno));
    if (::rename(
            QFile::encodeName(m_temporaryPath).constData(), QFile::encodeName(m_path).constData())
        != 0)
        return fail(systemReason(errno));
    m_open = false;
    m_replaced = true;
    if (const QString reason = flushFolder(m_path); !reason.isEmpty()) {
        m_error = QStringLiteral(
                      "the file is in place, but its folder could not be written to the disk: ")
            + reason;
        return false;
    }
    return true;
}

void CheckedFile::cancel()
{
    if (!m_open)
        return;
    m_file.close();
    if (m_handle >= 0)
        ::close(std::exchange(m_handle, -1));
    ::unlink(QFile::encodeName(m_temporaryPath).constData());
    m_open = false;
}

#endif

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
#ifdef Q_OS_WIN
    // Opened for appending only, the system puts each write at the end as one piece, also when
    // another run appends to the same file meanwhile; with the right to write anywhere, the
    // write would go where the end was when the file was opened, over the other run's line.
    const HANDLE handle
        = CreateFileW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()),
            FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return failed(qt_error_string(int(GetLastError())));
    DWORD written = 0;
    const bool wrote = bytes.size() <= qsizetype(std::numeric_limits<DWORD>::max())
        && WriteFile(handle, bytes.constData(), DWORD(bytes.size()), &written, nullptr)
        && qsizetype(written) == bytes.size();
    const DWORD writeError = wrote ? ERROR_SUCCESS : GetLastError();
    const bool closed = CloseHandle(handle);
    if (!wrote)
        return failed(qt_error_string(
            int(writeError == ERROR_SUCCESS ? ERROR_HANDLE_DISK_FULL : writeError)));
    if (!closed)
        return failed(qt_error_string(int(GetLastError())));
    return true;
#else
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
#endif
}

bool writeBlock(QFileDevice &file, const char *data, qint64 size)
{
    if (Interruption::requested()) {
        errno = EINTR;
        return false;
    }
    if (injectedFailure()) {
        errno = ENOSPC;
        return false;
    }
    return file.write(data, size) == size;
}

namespace {
std::atomic<long long> &failAt()
{
    static std::atomic<long long> value { [] {
        const char *text = std::getenv("PLODEX_TEST_FAIL_WRITE");
        return text ? std::atoll(text) : 0LL;
    }() };
    return value;
}
std::atomic<long long> operationCount { 0 };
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
