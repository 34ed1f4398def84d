#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// The requests from outside to end the program (SIGTERM, SIGINT, SIGHUP) brought into the event
// loop. From its making on, a request is noted (Interruption) instead of ending the process at
// once: the checked writes stop at their next call, and the reaction runs once, from the event
// loop (never inside the signal handler), at the loop's next turn. On Windows the window has no
// console to be asked from, and nothing is caught.
class SignalBridge : public QObject {
public:
    SignalBridge();
    ~SignalBridge() override;
    SignalBridge(const SignalBridge &) = delete;
    SignalBridge &operator=(const SignalBridge &) = delete;

    // What to do at the first request; one that came before this call is handed on as well.
    void setReaction(std::function<void()> reaction);

private:
    void requestArrived();

    std::function<void()> m_reaction;
    QSocketNotifier *m_notifier = nullptr;
    int m_readEnd = -1;
    int m_writeEnd = -1;
    bool m_reacted = false;
};
