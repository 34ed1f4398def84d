#include "app/ScreenPlace.h"
#include "app/WizardWindow.h"
#include "tests/app/window/WindowFixture.h"

#include <QScreen>
#include <QTest>

// Where the main window opens: at its designed place where it fits, else centred and whole on
// its screen. The window case runs on several offscreen screens (the test's registrations give
// each its screen): small, wide and short, high DPI.
class TestScreenPlace : public QObject {
    Q_OBJECT

private slots:
    void framePosition_data();
    void framePosition();
    void windowWholeOnItsScreen();
};

void TestScreenPlace::framePosition_data()
{
    // A screen as the system has it (pixels, scale) and its work area without the task bar; the
    // window's logical frame position on it. The window is 700 x 600 inside a frame of 8 px,
    // with a title bar of 32: 716 x 640, designed at 368, 143.
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("taskBar"); // at the bottom, in the system's pixels
    QTest::addColumn<QPoint>("expected");

    const QPoint designed(368, 143);
    QTest::newRow("1920x1080 at 96 DPI") << QRect(0, 0, 1920, 1080) << 1.0 << 40 << designed;
    QTest::newRow("1280x1024 at 96 DPI") << QRect(0, 0, 1280, 1024) << 1.0 << 40 << designed;
    // Too short for the designed place, wide enough.
    QTest::newRow("1280x720 at 96 DPI")
        << QRect(0, 0, 1280, 720) << 1.0 << 0 << QPoint((1280 - 716) / 2, (720 - 640) / 2);
    // 1024 x 779 logical: "Storno" would stand at 1068.
    QTest::newRow("1280x1024 at 120 DPI")
        << QRect(0, 0, 1280, 1024) << 1.25 << 50 << QPoint((1024 - 716) / 2, (779 - 640) / 2);
    // 853 x 682 logical.
    QTest::newRow("1280x1024 at 144 DPI")
        << QRect(0, 0, 1280, 1024) << 1.5 << 0 << QPoint((853 - 716) / 2, (682 - 640) / 2);
    // 1092 x 582 logical: shorter than the frame, whose title bar stays on the screen.
    QTest::newRow("1366x768 at 120 DPI, task bar")
        << QRect(0, 0, 1366, 768) << 1.25 << 40 << QPoint((1092 - 716) / 2, 0);
    // A screen right of another, where the designed place is not.
    QTest::newRow("second screen") << QRect(1920, 0, 1280, 1024) << 1.0 << 40
                                   << QPoint(1920 + (1280 - 716) / 2, (984 - 640) / 2);
    // A work area that starts below the designed place (a task bar at the top).
    QTest::newRow("task bar at the top")
        << QRect(0, 150, 1920, 930) << 1.0 << 0 << QPoint((1920 - 716) / 2, 150 + (930 - 640) / 2);
}

void TestScreenPlace::framePosition()
{
    QFETCH(QRect, screen);
    QFETCH(double, scale);
    QFETCH(int, taskBar);
    QFETCH(QPoint, expected);
    // Logical pixels, as the toolkit gives a scaled screen.
    const QRect available(qRound(screen.x() / scale), qRound(screen.y() / scale),
        int(screen.width() / scale), int((screen.height() - taskBar) / scale));
    const QPoint placed = ScreenPlace::framePosition(
        QPoint(368, 143), QSize(700, 600), QMargins(8, 32, 8, 8), available);
    QCOMPARE(placed, expected);
    const QRect frame(placed, QSize(716, 640));
    if (available.height() >= 640)
        QVERIFY2(available.contains(frame), "the window runs off its screen");
    // The frame's right edge ("Storno" stands 17 px inside it) is on the screen.
    QVERIFY(frame.right() <= available.right());
    QVERIFY(frame.left() >= available.left() && frame.top() >= available.top());
}

void TestScreenPlace::windowWholeOnItsScreen()
{
    WindowFixture world;
    auto form = world.createWindow();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    const QRect available = form->screen()->availableGeometry();
    const QRect frame = form->frameGeometry();
    qInfo("screen %dx%d (logical), scale %.2f; frame at %d,%d, %dx%d", available.width(),
        available.height(), form->screen()->devicePixelRatio(), frame.x(), frame.y(), frame.width(),
        frame.height());
    QCOMPARE(form->size(), QSize(700, 600));
    QVERIFY2(available.contains(frame), "the window runs off its screen");
    if (available.contains(QRect(QPoint(368, 143), frame.size()))) {
        QCOMPARE(frame.topLeft(), QPoint(368, 143));
    } else {
        // Centred, give or take the rounding and the frame the window could only guess.
        QVERIFY(qAbs(frame.center().x() - available.center().x()) <= 8);
        QVERIFY(qAbs(frame.center().y() - available.center().y()) <= 24);
    }
}

QTEST_MAIN(TestScreenPlace)
#include "tst_screenplace.moc"
