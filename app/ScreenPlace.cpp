/*
 * Works out where a fixed-size window opens and moves it there. place() picks the screen, then
 * hands the window's current size and frame margins to framePosition(), so the size must be set
 * before the call.
 */
#include "app/ScreenPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace ScreenPlace {

QPoint framePosition(QPoint designed, QSize clientSize, QMargins frame, const QRect &available)
{
    const QSize frameSize = clientSize.grownBy(frame);
    if (available.isEmpty() || available.contains(QRect(designed, frameSize)))
        return designed;
    // Centring a frame 716 wide in a room of 853 adds (853 - 716) / 2 = 68 to the start; a longer
    // frame gives a negative offset, which max() raises to 0.
    const auto centred
        = [](int start, int room, int length) { return start + std::max(0, (room - length) / 2); };
    return { centred(available.left(), available.width(), frameSize.width()),
        centred(available.top(), available.height(), frameSize.height()) };
}

QMargins estimatedFrame(const QWidget &window)
{
    if (const QWindow *handle = window.windowHandle(); handle && !handle->frameMargins().isNull())
        return handle->frameMargins();
    return { 8, 32, 8, 8 };
}

QScreen *screenFor(QPoint designed)
{
    if (QScreen *screen = QGuiApplication::screenAt(designed))
        return screen;
    return QGuiApplication::primaryScreen();
}

void place(QWidget &window, QPoint designed)
{
    QScreen *screen = screenFor(designed);
    if (!screen) {
        window.move(designed);
        return;
    }
    window.move(framePosition(
        designed, window.size(), estimatedFrame(window), screen->availableGeometry()));
}

} // namespace ScreenPlace
