#include "app/BesideWindow.h"

#include <QEventLoop>
#include <QThread>

#include <memory>

void runBesideWindow(const std::function<void()> &work)
{
    std::unique_ptr<QThread> thread(QThread::create(work));
    QEventLoop loop;
    // Queued into this thread: a thread that ends before the loop runs still ends the loop.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    thread->wait();
}
