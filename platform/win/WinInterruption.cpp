#include "platform/Interruption.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>

namespace Interruption {

namespace {
// CTRL_C_EVENT is 0: the kind is kept plus one.
std::atomic<int> received { 0 };

BOOL WINAPI noteRequest(DWORD kind)
{
    switch (kind) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT: {
        int none = 0;
        received.compare_exchange_strong(none, int(kind) + 1);
        // Windows ends the process once the handler returns from a close; the run has these
        // seconds (about five) to stop at a safe point.
        if (kind == CTRL_CLOSE_EVENT)
            Sleep(4000);
        return TRUE;
    }
    default:
        return FALSE;
    }
}
} // namespace

void catchRequests()
{
    SetConsoleCtrlHandler(noteRequest, TRUE);
}

bool requested()
{
    return received.load(std::memory_order_relaxed) != 0;
}

QString reason()
{
    const QString by = source();
    return by.isEmpty() ? QString() : QStringLiteral("přerušeno ") + by;
}

QString source()
{
    switch (received.load() - 1) {
    case -1:
        return QString();
    case CTRL_C_EVENT:
        return QStringLiteral("klávesami Ctrl+C");
    case CTRL_BREAK_EVENT:
        return QStringLiteral("klávesami Ctrl+Break");
    default:
        return QStringLiteral("zavřením okna konzole");
    }
}

} // namespace Interruption
