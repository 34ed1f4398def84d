#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

// Where a window of a fixed size opens. Positions are those of the window's frame (what
// QWidget::move takes for a window), in the screen's logical pixels: a screen of 1280 pixels at
// 144 DPI is 853 pixels wide here.
namespace ScreenPlace {

// The designed position when the whole frame (client size and frame margins) fits into the
// available area of the screen there; else the frame centred on that area. A frame larger than
// the area keeps its top and left edges inside, so that the title bar and the left edge can be
// reached.
QPoint framePosition(QPoint designed, QSize clientSize, QMargins frame, const QRect &available);

// The frame a window gets from the desktop, where the window cannot tell yet (before it is
// shown): a title bar and thin borders.
QMargins estimatedFrame(const QWidget &window);

// The screen a window at the designed position opens on: the one holding that point, else the
// primary screen.
QScreen *screenFor(QPoint designed);

// Moves the window to framePosition() on screenFor(designed).
void place(QWidget &window, QPoint designed);

} // namespace ScreenPlace
