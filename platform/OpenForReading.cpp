/*
 * Opens a path and checks what was actually opened before handing it to the QFile. Each platform
 * branch gets a system handle first, asks that handle for its type and size, and only then passes
 * it on as a C descriptor, so the checks and the later reads concern the same file even if the
 * name is replaced in between. Until that hand-over this code owns the handle and closes it on
 * every failure; afterwards closing the QFile closes it.
 */
#include "platform/OpenForReading.h"

#include <QDir>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Gives false in every case, so that a caller can store the reason and fail in one return
// statement.
bool refuse(QString *reason, const QString &why)
{
    if (reason)
        *reason = why;
    return false;
}

#ifdef Q_OS_WIN
QString systemText(DWORD code)
{
    wchar_t *text = nullptr;
    // The system allocates the text itself and stores its address in text, hence the cast;
    // LocalFree() has to release it. On failure length is 0 and the bare error number is shown.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString result = length > 0 ? QString::fromWCharArray(text, int(length)).trimmed()
                                : QStringLiteral("Error %1").arg(code);
    LocalFree(text);
    return result;
}

// The name as the system takes it; a long absolute one goes with the prefix that lifts the
// limit of 260 characters.
std::wstring systemName(const QString &path)
{
    QString name = QDir::toNativeSeparators(QDir::cleanPath(path));
    // A long "C:\maps\..." becomes "\\?\C:\maps\...", and a long "\\server\share\..." becomes
    // "\\?\UNC\server\share\...", where mid(2) drops the two leading backslashes.
    if (name.size() >= MAX_PATH && !name.startsWith(QLatin1String("\\\\")) && name.size() > 2
        && name.at(1) == u':')
        name.prepend(QLatin1String("\\\\?\\"));
    else if (name.size() >= MAX_PATH && name.startsWith(QLatin1String("\\\\"))
        && !name.startsWith(QLatin1String("\\\\?\\")))
        name = QLatin1String("\\\\?\\UNC\\") + name.mid(2);
    return name.toStdWString();
}
#endif
} // namespace

QString notRegularFileReason()
{
    return QStringLiteral("Not a regular file");
}

QString largerThanReason(qint64 maxBytes)
{
    return QStringLiteral("Larger than %1 bytes").arg(maxBytes);
}

bool openForReading(
    QFile &file, const QString &path, qint64 maxBytes, QString *reason, QIODevice::OpenMode extra)
{
    // QFile refuses to open twice; closing first also leaves file closed on every failure below.
    if (file.isOpen())
        file.close();
    if (path.isEmpty())
        return refuse(reason, QStringLiteral("No file name"));
#ifdef Q_OS_WIN
    // Others may read and write meanwhile, as with any file the program reads.
    const HANDLE handle = CreateFileW(systemName(path).c_str(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return refuse(reason, systemText(GetLastError()));
    // A pipe or a device answers with another type than a file on a disk.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return refuse(reason, notRegularFileReason());
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle, &size)) {
        // Taken before CloseHandle(), which may replace the last error.
        const QString why = systemText(GetLastError());
        CloseHandle(handle);
        return refuse(reason, why);
    }
    if (size.QuadPart > maxBytes) {
        CloseHandle(handle);
        return refuse(reason, largerThanReason(maxBytes));
    }
    // On success the descriptor owns the handle, so from here on only the descriptor may be
    // closed.
    const int descriptor
        = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return refuse(reason, QString::fromLocal8Bit(std::strerror(errno)));
    }
#else
    // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come.
    const QByteArray name = QFile::encodeName(path);
    const int descriptor = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return refuse(reason, QString::fromLocal8Bit(std::strerror(errno)));
    // The caller builds why from errno before the body runs, so close() cannot change the reported
    // reason.
    const auto fail = [&](const QString &why) {
        ::close(descriptor);
        return refuse(reason, why);
    };
    struct stat status;
    if (::fstat(descriptor, &status) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // The descriptor's own file counts: the name may have been swapped since anyone looked.
    if (!S_ISREG(status.st_mode))
        return fail(notRegularFileReason());
    if (status.st_size > maxBytes)
        return fail(largerThanReason(maxBytes));
    // The flag was needed for the open alone; the others are kept.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
#endif
    if (!file.open(descriptor, QIODevice::ReadOnly | extra, QFileDevice::AutoCloseHandle)) {
        const QString why = file.errorString();
#ifdef Q_OS_WIN
        _close(descriptor);
#else
        ::close(descriptor);
#endif
        return refuse(reason, why);
    }
    return true;
}
