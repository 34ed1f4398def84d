#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

// A step of the import that works on a thread of its own while the window goes on working: it
// repaints, takes input, can be closed. The work reports what it does through report(): each
// report runs on the window's thread, in the order given, once the window's current event has
// been handled. The window can ask the work to stop (the work looks at stopRequested() at each
// of its safe points) and can wait for it to end. ended() says, after the last report, that the
// work has returned.
//
// The work must neither touch a widget nor throw.
class BackgroundStep : public QObject {
    Q_OBJECT

public:
    explicit BackgroundStep(QObject *parent = nullptr);
    // A step still working is stopped and waited for; its reports are dropped.
    ~BackgroundStep() override;

    // Starts work; false (and nothing started) while an earlier work has not ended.
    bool start(std::function<void()> work);
    // From start() until ended() has been delivered (or the step was cancelled).
    bool isRunning() const { return m_thread != nullptr; }

    // Called by the work, on its own thread: show runs on the window's thread.
    void report(std::function<void()> show);
    // True once stop() or cancel() was called for the current work; safe from any thread.
    bool stopRequested() const { return m_stopRequested.load(); }

    // Asks the work to stop at its next safe point; its reports still come, then ended().
    void stop() { m_stopRequested.store(true); }
    // Waits until the work has returned, then delivers its reports not yet delivered and
    // ended() at once, before returning.
    void finish();
    // Asks the work to stop, waits until it has returned and drops what it still reported:
    // neither its reports nor ended() come any more. The caller ends the step itself.
    void cancel();

signals:
    // The work has returned and every report has been delivered.
    void ended();

private:
    void release();

    std::unique_ptr<QThread> m_thread;
    // Receives the reports of the current work; deleted with them when the work is cancelled.
    QObject *m_receiver = nullptr;
    std::atomic_bool m_stopRequested { false };
};
