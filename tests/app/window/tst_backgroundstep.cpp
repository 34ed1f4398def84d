#include "app/BackgroundStep.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>

// The job that runs a step of the import beside the window.
class TestBackgroundStep : public QObject {
    Q_OBJECT

private slots:
    void reportsComeInOrderOnTheWindowsThread();
    void finishDeliversAtOnce();
    void cancelStopsAndDropsTheRest();
    void oneWorkAtATime();
};

namespace {
// Work that reports count numbers, each after the one before has been reported.
std::function<void()> counting(BackgroundStep &step, int count, QList<int> &shown,
    QList<bool> &onWindowThread, QSemaphore *gate = nullptr)
{
    QThread *window = QThread::currentThread();
    return [&step, count, &shown, &onWindowThread, gate, window] {
        for (int index = 0; index < count && !step.stopRequested(); ++index) {
            if (gate)
                gate->acquire();
            step.report([&shown, &onWindowThread, index, window] {
                shown.append(index);
                onWindowThread.append(QThread::currentThread() == window);
            });
        }
    };
}
} // namespace

void TestBackgroundStep::reportsComeInOrderOnTheWindowsThread()
{
    BackgroundStep step;
    QList<int> shown;
    QList<bool> onWindowThread;
    QList<int> shownAtEnd;
    connect(&step, &BackgroundStep::ended, this, [&] { shownAtEnd = shown; });
    QVERIFY(step.start(counting(step, 50, shown, onWindowThread)));
    QVERIFY(step.isRunning());
    // Nothing is shown inside the start, only once the window handles its events.
    QCOMPARE(shown, QList<int>());
    QTRY_VERIFY(!step.isRunning());
    QList<int> expected;
    for (int index = 0; index < 50; ++index)
        expected.append(index);
    QCOMPARE(shown, expected);
    QCOMPARE(shownAtEnd, expected); // ended() after the last report
    QCOMPARE(onWindowThread, QList<bool>(50, true));
}

void TestBackgroundStep::finishDeliversAtOnce()
{
    BackgroundStep step;
    QList<int> shown;
    QList<bool> onWindowThread;
    bool ended = false;
    connect(&step, &BackgroundStep::ended, this, [&] { ended = true; });
    QVERIFY(step.start(counting(step, 5, shown, onWindowThread)));
    step.finish();
    QCOMPARE(shown, (QList<int> { 0, 1, 2, 3, 4 }));
    QVERIFY(ended);
    QVERIFY(!step.isRunning());
}

void TestBackgroundStep::cancelStopsAndDropsTheRest()
{
    BackgroundStep step;
    QList<int> shown;
    QList<bool> onWindowThread;
    bool ended = false;
    connect(&step, &BackgroundStep::ended, this, [&] { ended = true; });
    QSemaphore gate;
    gate.release(3);
    QVERIFY(step.start(counting(step, 1000, shown, onWindowThread, &gate)));
    // The work stands at its fourth report until the stop lets it look again.
    QTRY_COMPARE(gate.available(), 0);
    std::atomic_bool cancelled { false };
    QThread *opener = QThread::create([&] {
        while (!step.stopRequested())
            QThread::msleep(1);
        gate.release(1);
        cancelled = true;
    });
    opener->start();
    const QList<int> shownBefore = shown;
    step.cancel();
    opener->wait();
    delete opener;
    QVERIFY(!step.isRunning());
    QTest::qWait(20);
    // The reports not yet shown (the fourth at least) and the end went with the cancel.
    QCOMPARE(shown, shownBefore);
    QVERIFY(!shown.contains(3));
    QVERIFY(!ended);
    QVERIFY(cancelled);
}

void TestBackgroundStep::oneWorkAtATime()
{
    BackgroundStep step;
    QSemaphore gate;
    QVERIFY(step.start([&] { gate.acquire(); }));
    QVERIFY(!step.start([] {}));
    gate.release();
    QTRY_VERIFY(!step.isRunning());
    QVERIFY(step.start([] {}));
    QTRY_VERIFY(!step.isRunning());
}

QTEST_MAIN(TestBackgroundStep)
#include "tst_backgroundstep.moc"
