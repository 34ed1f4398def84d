#include "platform/Interruption.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <unistd.h>

namespace Interruption {

namespace {
// Written by the signal handler: a lock-free atomic is safe there.
std::atomic<int> received { 0 };
static_assert(std::atomic<int>::is_always_lock_free);
// Where the handler says that a request came; -1 for nowhere.
std::atomic<int> wakeDescriptor { -1 };

extern "C" void noteRequest(int signal)
{
    int none = 0;
    received.compare_exchange_strong(none, signal);
    if (const int fd = wakeDescriptor.load(); fd >= 0) {
        // write() is safe in a handler; errno is the interrupted code's.
        const int saved = errno;
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
        errno = saved;
    }
}
} // namespace

void catchRequests()
{
    struct sigaction action { };
    action.sa_handler = noteRequest;
    sigemptyset(&action.sa_mask);
    // Calls under way go on: the run stops at its own safe points.
    action.sa_flags = SA_RESTART;
    for (const int signal : { SIGTERM, SIGINT, SIGHUP })
        sigaction(signal, &action, nullptr);
}

bool requested()
{
    return received.load(std::memory_order_relaxed) != 0;
}

void wakeOnRequest(int fd)
{
    wakeDescriptor.store(fd);
}

QString reason()
{
    const QString by = source();
    return by.isEmpty() ? QString() : QStringLiteral("přerušeno ") + by;
}

QString source()
{
    const char *name = nullptr;
    switch (received.load()) {
    case 0:
        return QString();
    case SIGTERM:
        name = "SIGTERM";
        break;
    case SIGINT:
        name = "SIGINT";
        break;
    case SIGHUP:
        name = "SIGHUP";
        break;
    default:
        name = "?";
        break;
    }
    return QStringLiteral("signálem %1").arg(QLatin1StringView(name));
}

} // namespace Interruption
