#include "platform/Interruption.h"

#include <atomic>
#include <csignal>

namespace Interruption {

namespace {
// Written by the signal handler: a lock-free atomic is safe there.
std::atomic<int> received { 0 };
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void noteRequest(int signal)
{
    int none = 0;
    received.compare_exchange_strong(none, signal);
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

QString reason()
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
    return QStringLiteral("přerušeno signálem %1").arg(QLatin1StringView(name));
}

} // namespace Interruption
