/*
 * Runs a program with fork and exec and measures it. runChild prepares arguments, environment and
 * descriptors first, starts the child, learns over one pipe whether exec worked, reads standard
 * error over another if asked to, and only then collects the exit status and resource usage with
 * wait4. One timer, started just before the fork, gives both the stamps of the lines and the wall
 * time. A failure to start is returned in error, not thrown.
 */
#include "bench/support/ChildRun.h"

#include <QElapsedTimer>
#include <QFile>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// A list of strings as exec wants it: pointers to NUL-ended bytes, the last one null.
class CStrings {
public:
    explicit CStrings(const QStringList &items)
    {
        for (const QString &item : items)
            m_bytes.push_back(item.toLocal8Bit());
        // The pointers are taken once m_bytes has its final size. They point into this object's
        // own bytes, so it must stay alive until exec has run.
        for (QByteArray &bytes : m_bytes)
            m_pointers.push_back(bytes.data());
        m_pointers.push_back(nullptr);
    }
    char **data() { return m_pointers.data(); }

private:
    std::vector<QByteArray> m_bytes;
    std::vector<char *> m_pointers;
};

double seconds(const timeval &time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

void closeIfOpen(int fd)
{
    if (fd >= 0)
        close(fd);
}

} // namespace

ChildRun runChild(const QString &program, const QStringList &args, const ChildOptions &options)
{
    ChildRun run;
    // Everything the child needs is made before the fork: after it, only exec-safe calls.
    const QByteArray path = QFile::encodeName(program);
    CStrings argv(QStringList { program } + args);
    CStrings envp(options.environment);
    const bool ownEnvironment = !options.environment.isEmpty();
    const int out = open(QFile::encodeName(options.stdoutFile).constData(),
        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    int errPipe[2] = { -1, -1 };
    int execPipe[2] = { -1, -1 }; // carries errno when exec fails; exec closes it otherwise
    if (out < 0 || null < 0 || pipe2(execPipe, O_CLOEXEC) != 0
        || (options.keepErrLines && pipe2(errPipe, O_CLOEXEC) != 0)) {
        run.error = QStringLiteral("cannot prepare the child's files: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
        for (int fd : { out, null, errPipe[0], errPipe[1], execPipe[0], execPipe[1] })
            closeIfOpen(fd);
        return run;
    }

    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        // dup2 makes copies without the close-on-exec flag, so 0, 1 and 2 survive exec while it
        // closes the originals.
        dup2(null, 0);
        dup2(out, 1);
        dup2(options.keepErrLines ? errPipe[1] : null, 2);
        if (ownEnvironment)
            execve(path.constData(), argv.data(), envp.data());
        else
            execv(path.constData(), argv.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t written = write(execPipe[1], &error, sizeof error);
        // Reached only when exec failed. _exit skips the flush of output buffers copied from the
        // parent, whose text could otherwise appear twice.
        _exit(127);
    }
    // The parent must give up its write ends, or the reads below would never see the end of the
    // pipes.
    for (int fd : { out, null, errPipe[1], execPipe[1] })
        closeIfOpen(fd);
    if (pid < 0) {
        run.error
            = QStringLiteral("fork failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        closeIfOpen(errPipe[0]);
        closeIfOpen(execPipe[0]);
        return run;
    }

    int execError = 0;
    ssize_t got;
    while ((got = read(execPipe[0], &execError, sizeof execError)) < 0 && errno == EINTR) { }
    close(execPipe[0]);
    // A successful exec closes the pipe, and read returns 0. A whole errno value arrives only when
    // exec failed.
    run.started = got != static_cast<ssize_t>(sizeof execError);
    if (!run.started)
        run.error = QStringLiteral("cannot run %1: %2")
                        .arg(program, QString::fromLocal8Bit(std::strerror(execError)));

    // Standard error is read to its end before the wait: a child blocked on a full pipe would
    // never exit.
    if (options.keepErrLines) {
        QByteArray pending;
        char chunk[4096];
        for (;;) {
            const ssize_t size = read(errPipe[0], chunk, sizeof chunk);
            if (size < 0 && errno == EINTR)
                continue;
            if (size <= 0)
                break;
            const double now = static_cast<double>(timer.nsecsElapsed()) / 1e9;
            pending.append(chunk, size);
            qsizetype end;
            // One read may bring several lines, which then share its stamp. An unfinished line
            // stays in pending until its line feed comes or the stream ends.
            while ((end = pending.indexOf('\n')) >= 0) {
                run.errLines.append({ now, QString::fromUtf8(pending.left(end)) });
                pending.remove(0, end + 1);
            }
        }
        if (!pending.isEmpty())
            run.errLines.append(
                { static_cast<double>(timer.nsecsElapsed()) / 1e9, QString::fromUtf8(pending) });
        close(errPipe[0]);
    }

    int status = 0;
    rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) { }
    run.wallSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.peakRssBytes = static_cast<qint64>(usage.ru_maxrss) * 1024; // Linux counts in KB
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

QString ChildRun::failure() const
{
    if (!started)
        return error;
    QString text = QStringLiteral("exit status %1").arg(exitCode);
    for (const StampedLine &line : errLines)
        text += QStringLiteral("\n    ") + line.text;
    return text;
}
