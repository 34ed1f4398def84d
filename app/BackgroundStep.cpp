#include "app/BackgroundStep.h"

#include <QCoreApplication>
#include <QThread>

#include <utility>

BackgroundStep::BackgroundStep(QObject *parent)
    : QObject(parent)
{
}

BackgroundStep::~BackgroundStep()
{
    cancel();
}

bool BackgroundStep::start(std::function<void()> work)
{
    if (m_thread)
        return false;
    m_stopRequested.store(false);
    m_receiver = new QObject(this);
    m_thread.reset(QThread::create(std::move(work)));
    // The thread's end is queued behind the work's reports: ended() comes after the last one.
    connect(m_thread.get(), &QThread::finished, m_receiver, [this] {
        release();
        emit ended();
    });
    m_thread->start();
    return true;
}

void BackgroundStep::report(std::function<void()> show)
{
    // The receiver is set before the thread starts and deleted only after it has returned.
    QMetaObject::invokeMethod(m_receiver, std::move(show), Qt::QueuedConnection);
}

void BackgroundStep::finish()
{
    if (!m_thread)
        return;
    m_thread->wait();
    // The reports, then the thread's end, which releases the step and says ended().
    QCoreApplication::sendPostedEvents(m_receiver, QEvent::MetaCall);
}

void BackgroundStep::cancel()
{
    if (!m_thread)
        return;
    stop();
    m_thread->wait();
    release();
}

void BackgroundStep::release()
{
    // Deleted later: release() may run inside one of the receiver's own calls.
    if (m_receiver) {
        QObject *receiver = std::exchange(m_receiver, nullptr);
        // Its reports not yet delivered go with it.
        QCoreApplication::removePostedEvents(receiver, QEvent::MetaCall);
        receiver->deleteLater();
    }
    if (m_thread) {
        m_thread->wait();
        m_thread.reset();
    }
}
