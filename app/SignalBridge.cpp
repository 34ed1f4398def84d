#include "app/SignalBridge.h"

#include "platform/Interruption.h"

#include <QSocketNotifier>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

SignalBridge::SignalBridge()
{
#ifndef Q_OS_WIN
    int ends[2] = { -1, -1 };
    if (::pipe(ends) != 0)
        return; // without the pipe, a request ends the program as it would without us
    for (const int end : ends) {
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
        // The handler must never block on a full pipe, nor the reading here on an empty one.
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
    }
    m_readEnd = ends[0];
    m_writeEnd = ends[1];
    m_notifier = new QSocketNotifier(qintptr(m_readEnd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalBridge::requestArrived);
    Interruption::wakeOnRequest(m_writeEnd);
    Interruption::catchRequests();
#endif
}

SignalBridge::~SignalBridge()
{
#ifndef Q_OS_WIN
    if (m_writeEnd < 0)
        return;
    // Requests from here on are only noted; the pipe goes.
    Interruption::wakeOnRequest(-1);
    delete m_notifier;
    ::close(m_readEnd);
    ::close(m_writeEnd);
#endif
}

void SignalBridge::setReaction(std::function<void()> reaction)
{
    m_reaction = std::move(reaction);
    // A request that came before there was a reaction is answered now, at the loop's next turn.
    if (Interruption::requested())
        QMetaObject::invokeMethod(
            this, [this] { requestArrived(); }, Qt::QueuedConnection);
}

void SignalBridge::requestArrived()
{
#ifndef Q_OS_WIN
    char bytes[64];
    while (::read(m_readEnd, bytes, sizeof bytes) > 0) { }
#endif
    // A second request while the first is being answered changes nothing.
    if (m_reacted || !Interruption::requested() || !m_reaction)
        return;
    m_reacted = true;
    m_reaction();
}
