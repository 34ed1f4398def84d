/*
 * Paints the window's banner and its small square pictures with QPainter and returns each as a
 * QImage. A small picture goes through one helper, which prepares a transparent image, scales a 64
 * x 64 design to it and runs the picture's own lambda. The lambda gets the wanted size too, to
 * keep thin lines visible and, in some pictures, to leave out fine detail below 32 pixels. The
 * banner is painted by itself at a fixed size, from the sky forward to the title. Later strokes
 * cover earlier ones throughout, so the order of drawing is part of each picture.
 */
#include "app/Pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QtMath>

namespace {

// Every small picture is designed on a 64 x 64 grid and scaled to the size asked for.
template <typename Draw> QImage drawScaled(int size, Draw draw)
{
    // The picture cache accepts only RGB32 and this format, so another one here would keep the set
    // from being written.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // At size 16 the scale is 0.25, so a design point at 60 lands on pixel 15.
    p.scale(size / 64.0, size / 64.0);
    draw(p, size);
    // Ends the painting before the image is returned, so no active painter still refers to it.
    p.end();
    return image;
}

// A line width that stays about one device pixel wide on the smallest sizes.
qreal outline(int size, qreal design)
{
    // One device pixel is 64 / size design units. For a design width of 1.2, size 16 gives
    // max(1.2, 4) = 4 units, which is one pixel, while size 64 keeps 1.2.
    return qMax(design, 64.0 / size);
}

QPainterPath gearPath(QPointF centre, qreal outer, qreal inner, int teeth)
{
    QPainterPath path;
    const qreal step = 2 * M_PI / teeth;
    for (int i = 0; i < teeth; ++i) {
        // The quarter turn back puts the first tooth at the top, as y grows downwards. With 10
        // teeth a step is 36 degrees, so a tooth reaches 9 degrees to each side at its foot and
        // 5.4 at its flat top.
        const qreal a = i * step - M_PI / 2;
        // Each tooth: flank up, flat top, flank down, then the root arc.
        const qreal a0 = a - step * 0.25, a1 = a - step * 0.15, a2 = a + step * 0.15,
                    a3 = a + step * 0.25;
        auto at = [&](qreal angle, qreal r) {
            return QPointF(centre.x() + r * qCos(angle), centre.y() + r * qSin(angle));
        };
        // The first point needs moveTo; a path that starts with lineTo would begin at the origin
        // and drag a stray edge from there.
        if (i == 0)
            path.moveTo(at(a0, inner));
        else
            path.lineTo(at(a0, inner));
        path.lineTo(at(a1, outer));
        path.lineTo(at(a2, outer));
        path.lineTo(at(a3, inner));
        // The root is a straight edge, not a curve. It ends at three quarters of a step, which is
        // the next tooth's first point: 36 - 9 = 27 degrees.
        path.lineTo(at(a + step * 0.75, inner));
    }
    path.closeSubpath();
    return path;
}

void drawBook(QPainter &p, const QRectF &r, const QColor &cover, int size)
{
    // Pages seen from the side, then the spine and cover edges.
    p.setPen(QPen(QColor(120, 110, 90), outline(size, 0.8)));
    p.setBrush(QColor(250, 246, 230));
    // The pages are set in 3 units from the left and 1.5 from top and bottom, which leaves room
    // for the cover drawn around them next.
    p.drawRoundedRect(r.adjusted(3, 1.5, 0, -1.5), 1, 1);
    // The page lines are 1.8 units apart. At size 16 that is under half a pixel and they would
    // blur into one tone, so they are left out. A book 13 units high gets four of them.
    if (size >= 32) {
        p.setPen(QPen(QColor(200, 190, 165), 0.6));
        for (qreal y = r.top() + 3.5; y < r.bottom() - 2.5; y += 1.8)
            p.drawLine(QPointF(r.left() + 5, y), QPointF(r.right() - 1, y));
    }
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, cover.lighter(135));
    g.setColorAt(0.5, cover);
    g.setColorAt(1, cover.darker(150));
    p.setPen(QPen(cover.darker(200), outline(size, 1.0)));
    p.setBrush(g);
    // The cover is a thin C open to the right. The path runs along the outside from top right to
    // bottom right, then back along the inside, 1.5 units in at the covers and 2 at the spine, so
    // the pages stay visible.
    QPainterPath spine;
    spine.moveTo(r.right(), r.top());
    spine.lineTo(r.left() + 4, r.top());
    spine.quadTo(r.left(), r.top(), r.left(), r.center().y());
    spine.quadTo(r.left(), r.bottom(), r.left() + 4, r.bottom());
    spine.lineTo(r.right(), r.bottom());
    spine.lineTo(r.right(), r.bottom() - 1.5);
    spine.lineTo(r.left() + 5, r.bottom() - 1.5);
    spine.quadTo(r.left() + 2, r.bottom() - 1.5, r.left() + 2, r.center().y());
    spine.quadTo(r.left() + 2, r.top() + 1.5, r.left() + 5, r.top() + 1.5);
    spine.lineTo(r.right(), r.top() + 1.5);
    spine.closeSubpath();
    p.drawPath(spine);
    if (size >= 32) {
        p.setPen(QPen(QColor(255, 215, 90), 1.0));
        p.drawLine(QPointF(r.left() + 1.3, r.top() + 3), QPointF(r.left() + 1.3, r.bottom() - 3));
    }
}

} // namespace

namespace PictureDrawing {

QImage banner()
{
    // The cached set in app/KeptPictures.cpp names the same 700 x 150 for the banner. If the two
    // differ, PictureCache::write() refuses the whole set and all of it is drawn at each start.
    const int w = 700, h = 150;
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Sky: deep blue above, pale haze at the horizon.
    QLinearGradient sky(0, 0, 0, 95);
    sky.setColorAt(0, QColor(38, 98, 178));
    sky.setColorAt(0.55, QColor(104, 164, 222));
    sky.setColorAt(1, QColor(214, 232, 240));
    // A new QImage holds undefined pixels, so the first fill has to cover all of it. Below y 95
    // the gradient goes on with its last colour.
    p.fillRect(0, 0, w, h, sky);

    // Sun with a soft glow, low in the right part of the sky.
    const QPointF sun(590, 44);
    QRadialGradient glow(sun, 90);
    // The glow is fully transparent at radius 90, exactly where the ellipse ends, so no rim shows.
    // The middle stop lies at 18 pixels, just outside the sun's own disc of 16.
    glow.setColorAt(0, QColor(255, 250, 215, 230));
    glow.setColorAt(0.2, QColor(255, 238, 170, 120));
    glow.setColorAt(1, QColor(255, 238, 170, 0));
    // The pen stays off for the clouds, the hills and the trees as well.
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(sun, 90, 90);
    p.setBrush(QColor(255, 252, 228));
    p.drawEllipse(sun, 16, 16);

    // Clouds: clusters of soft ellipses, placed by a fixed seed so the banner never changes.
    QRandomGenerator random(2009);
    const QPointF clouds[] = { { 300, 30 }, { 430, 18 }, { 520, 62 }, { 660, 22 }, { 230, 58 } };
    for (const QPointF &c : clouds) {
        for (int i = 0; i < 7; ++i) {
            // bounded(60) gives 0 to 59, so dx runs from -30 to 29, and dy likewise from -5 to 4.
            const qreal dx = random.bounded(60) - 30, dy = random.bounded(10) - 5;
            const qreal rx = 14 + random.bounded(14), ry = 7 + random.bounded(6);
            // The gradient is round while the ellipse is wide and flat. With rx 20 and ry 10 the
            // white has faded out 20 pixels to the side, well inside the ellipse's 32, but at the
            // top and bottom, 13 pixels out, about a third of it is left and forms a faint edge.
            QRadialGradient puff(c + QPointF(dx, dy), rx);
            puff.setColorAt(0, QColor(255, 255, 255, 170));
            puff.setColorAt(1, QColor(255, 255, 255, 0));
            p.setBrush(puff);
            p.drawEllipse(c + QPointF(dx, dy), rx * 1.6, ry * 1.3);
        }
    }

    // Distant hills in blue-green haze, then the tree line.
    QPainterPath farHills;
    farHills.moveTo(0, 92);
    farHills.cubicTo(120, 72, 210, 88, 320, 80);
    farHills.cubicTo(430, 72, 520, 90, 700, 76);
    // The hills are filled down to the bottom edge, so no sky can show through between them, the
    // trees and the fields.
    farHills.lineTo(700, 150);
    farHills.lineTo(0, 150);
    p.setBrush(QColor(112, 150, 120));
    p.drawPath(farHills);

    p.setBrush(QColor(58, 98, 52));
    // Starts left of the image and runs past its right edge, so the tree line has no gap at the
    // sides. The crowns are at least 10 pixels wide and stand 7 apart, so neighbours overlap.
    for (int x = -5; x < w + 10; x += 7) {
        // A slow and a faster wave added together keep the base between y 82 and 102. The fields
        // painted next cover the lower parts of the crowns.
        const qreal base = 92 - 6 * qSin(x / 90.0) + 4 * qSin(x / 23.0);
        const qreal r = 5 + random.bounded(5);
        p.drawEllipse(QPointF(x, base - r * 0.4), r, r * 0.9);
    }

    // Fields in perspective: bands of crops, each with rows running to a vanishing point.
    const QPointF vanishing(470, 40);
    // The four numbers are heights, not corners: the y of the band's upper and lower edge at the
    // left and right side of the image.
    struct Band {
        qreal topLeft, topRight, bottomLeft, bottomRight;
        QColor light, dark;
    };
    const Band bands[] = {
        { 94, 90, 104, 98, QColor(196, 186, 88), QColor(160, 150, 60) }, // ripe rape
        { 104, 98, 116, 110, QColor(118, 168, 60), QColor(86, 136, 44) }, // young wheat
        { 116, 110, 132, 124, QColor(226, 190, 88), QColor(190, 150, 60) }, // golden wheat
        { 132, 124, 150, 150, QColor(140, 104, 66), QColor(108, 78, 48) }, // ploughed soil
    };
    for (const Band &b : bands) {
        QPainterPath band;
        band.moveTo(0, b.topLeft);
        // The lower edge below uses the same offsets in the opposite direction. As each band's
        // bottom values are the next one's top values, both get the very same curve and no gap
        // opens between them. A change to one edge must be made to the other.
        band.cubicTo(250, b.topLeft - 4, 450, b.topRight + 4, w, b.topRight);
        band.lineTo(w, b.bottomRight);
        band.cubicTo(450, b.bottomRight + 4, 250, b.bottomLeft - 4, 0, b.bottomLeft);
        band.closeSubpath();
        QLinearGradient fill(0, b.topLeft, 0, b.bottomLeft);
        fill.setColorAt(0, b.light);
        fill.setColorAt(1, b.dark);
        p.setBrush(fill);
        p.setPen(Qt::NoPen);
        p.drawPath(band);
        // The clip and the row pen belong to this band only; without the restore the next band
        // would be cut to this one's shape.
        p.save();
        p.setClipPath(band);
        p.setPen(QPen(b.dark.darker(115), 1.0));
        // The rows are 26 apart at y 300, far below the image, and close up towards the vanishing
        // point at y 40. At y 92 they are 26 * 52 / 260 = 5.2 pixels apart, at y 150 they are 11.
        for (int x = -1200; x < 1900; x += 26)
            p.drawLine(vanishing, QPointF(x, 300));
        p.restore();
    }

    // A red barn with a white-trimmed roof on the far side of the fields.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(160, 40, 32));
    p.drawRect(QRectF(612, 78, 26, 14));
    QPainterPath roof;
    roof.moveTo(608, 79);
    roof.lineTo(625, 68);
    roof.lineTo(642, 79);
    roof.closeSubpath();
    p.setBrush(QColor(80, 60, 55));
    p.drawPath(roof);
    p.setBrush(QColor(240, 236, 220));
    p.drawRect(QRectF(621, 83, 8, 9));
    p.setBrush(QColor(170, 170, 160));
    p.drawRoundedRect(QRectF(642, 70, 7, 22), 3, 3); // silo

    // Foreground ears of wheat along the bottom edge.
    for (int i = 0; i < 70; ++i) {
        // Each ear takes three random numbers: its foot anywhere along the width, a top between y
        // 118 and 135 and a lean of -4 to 3 pixels.
        const qreal x = random.bounded(w);
        const qreal top = 118 + random.bounded(18);
        const qreal lean = random.bounded(8) - 4;
        p.setPen(QPen(QColor(176, 136, 52), 1.2));
        p.drawLine(QPointF(x, 150), QPointF(x + lean, top));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(236, 200, 100));
        for (int k = 0; k < 4; ++k) {
            // The grains sit in pairs from the tip down, 3.2 pixels apart, and move back towards
            // the foot by a twentieth of the lean each time, roughly following the stalk.
            const QPointF grain(x + lean * (1 - k * 0.05), top + k * 3.2);
            p.drawEllipse(grain + QPointF(-1.6, 0), 1.6, 2.4);
            p.drawEllipse(grain + QPointF(1.6, 0), 1.6, 2.4);
        }
    }

    // Darken the left side a little so the title reads well on the sky.
    QLinearGradient shade(0, 0, 380, 0);
    // The shade fades to nothing at x 380, where the filled rectangle ends, so it leaves no edge.
    // It is painted before the title, which therefore keeps its full brightness.
    shade.setColorAt(0, QColor(10, 30, 70, 120));
    shade.setColorAt(1, QColor(10, 30, 70, 0));
    p.fillRect(0, 0, 380, h, shade);

    // Title: the game name above, the product name large in gold with an outline and shadow.
    QFont small(QStringLiteral("DejaVu Sans"));
    // Sizes are given in pixels, so the text does not grow or shrink with the screen's resolution
    // in points. The positions below are fixed and rely on that.
    small.setPixelSize(17);
    small.setBold(true);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(50);
    title.setBold(true);
    title.setItalic(true);
    QFont tagline(QStringLiteral("DejaVu Sans"));
    tagline.setPixelSize(13);

    // Text is turned into a path so that one shape can serve as shadow and as lettering, and can
    // take an outline and a gradient. The point given is the left end of the baseline, not a top
    // corner.
    auto textPath = [](const QFont &font, QPointF at, const QString &text) {
        QPainterPath path;
        path.addText(at, font, text);
        return path;
    };

    const QPainterPath gameName = textPath(small, { 28, 38 }, QStringLiteral("AGRIMONT 2009"));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawPath(gameName.translated(1.5, 1.5));
    p.setBrush(QColor(255, 255, 255));
    p.drawPath(gameName);

    const QPainterPath product = textPath(title, { 22, 88 }, QStringLiteral("Plodex"));
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawPath(product.translated(3, 3));
    // The gradient is set in image coordinates, from y 50 to 90, to span letters whose baseline is
    // at y 88. If the title moves, these two values have to move with it.
    QLinearGradient gold(0, 50, 0, 90);
    gold.setColorAt(0, QColor(255, 244, 170));
    gold.setColorAt(0.45, QColor(250, 204, 60));
    gold.setColorAt(1, QColor(196, 128, 20));
    p.setPen(QPen(QColor(90, 52, 10), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(gold);
    p.drawPath(product);

    // A green leaf beside the product name, the sign of a new crop.
    p.save();
    // The leaf is designed around the origin, then turned and shifted here. Its tip at (0, -20)
    // ends up near (208, 45), so it leans to the left.
    p.translate(218, 62);
    p.rotate(-30);
    QPainterPath leaf;
    leaf.moveTo(0, 12);
    leaf.cubicTo(-12, 0, -6, -16, 0, -20);
    leaf.cubicTo(6, -16, 12, 0, 0, 12);
    QLinearGradient leafFill(-8, 0, 8, 0);
    leafFill.setColorAt(0, QColor(150, 214, 80));
    leafFill.setColorAt(1, QColor(60, 140, 40));
    p.setPen(QPen(QColor(30, 80, 20), 1.5));
    p.setBrush(leafFill);
    p.drawPath(leaf);
    p.drawLine(QPointF(0, 14), QPointF(0, -14));
    p.restore();

    const QPainterPath line
        = textPath(tagline, { 30, 112 }, QStringLiteral("Import nových plodin do vaší mapy"));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 120));
    p.drawPath(line.translated(1, 1));
    p.setBrush(QColor(255, 255, 255));
    p.drawPath(line);

    // A thin gold rule closes the banner off against the white window.
    p.fillRect(0, h - 2, w, 2, QColor(196, 150, 40));
    p.end();
    return image;
}

// Stacks three books 13 units high from the bottom up, at y 42, 28 and 14, which leaves one unit
// between them. The belt comes last, so it lies over all three.
QImage books(int size)
{
    return drawScaled(size, [](QPainter &p, int size) {
        drawBook(p, QRectF(10, 42, 46, 13), QColor(178, 34, 34), size);
        drawBook(p, QRectF(6, 28, 48, 13), QColor(30, 84, 170), size);
        drawBook(p, QRectF(12, 14, 42, 13), QColor(40, 130, 60), size);
        // The belt around the stack, with its buckle on the front.
        QLinearGradient leather(0, 0, 10, 0);
        leather.setColorAt(0, QColor(120, 70, 30));
        leather.setColorAt(1, QColor(90, 50, 20));
        p.setPen(QPen(QColor(60, 32, 12), outline(size, 0.8)));
        p.setBrush(QColor(110, 64, 26));
        // The belt runs from y 11 to 58 and so sticks out 3 units above and below the stack, as if
        // it went around it.
        p.drawRect(QRectF(31, 11, 8, 47));
        p.setPen(QPen(QColor(180, 150, 60), outline(size, 1.8)));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(29, 30, 12, 9), 1.5, 1.5);
        if (size >= 32) {
            p.setPen(QPen(QColor(60, 32, 12), 0.7, Qt::DotLine));
            // The stitching comes in two pieces because the buckle fills y 30 to 39 between them.
            p.drawLine(QPointF(35, 13), QPointF(35, 28));
            p.drawLine(QPointF(35, 41), QPointF(35, 56));
        }
    });
}

QImage folder(int size)
{
    return drawScaled(size, [](QPainter &p, int size) {
        const QColor edge(150, 108, 20);
        // Back with its tab.
        QPainterPath back;
        back.moveTo(4, 14);
        back.lineTo(22, 14);
        back.lineTo(27, 19);
        back.lineTo(58, 19);
        back.quadTo(60, 19, 60, 21);
        back.lineTo(60, 52);
        back.lineTo(4, 52);
        back.closeSubpath();
        QLinearGradient backFill(0, 14, 0, 52);
        backFill.setColorAt(0, QColor(240, 196, 80));
        backFill.setColorAt(1, QColor(214, 160, 40));
        p.setPen(QPen(edge, outline(size, 1.2)));
        p.setBrush(backFill);
        p.drawPath(back);
        // A sheet of paper peeking out.
        p.setPen(QPen(QColor(170, 170, 170), outline(size, 0.8)));
        p.setBrush(QColor(252, 252, 248));
        p.drawRect(QRectF(10, 22, 44, 20));
        // Front flap, slightly tilted.
        QPainterPath front;
        front.moveTo(4, 28);
        // The flap narrows by 3 units on each side towards the bottom, which makes it look tilted
        // forward.
        front.lineTo(60, 28);
        front.lineTo(57, 54);
        front.lineTo(7, 54);
        front.closeSubpath();
        QLinearGradient frontFill(0, 28, 0, 54);
        frontFill.setColorAt(0, QColor(255, 222, 120));
        frontFill.setColorAt(1, QColor(236, 178, 48));
        p.setPen(QPen(edge, outline(size, 1.2)));
        p.setBrush(frontFill);
        p.drawPath(front);
        if (size >= 32) {
            p.setPen(QPen(QColor(255, 240, 190), 1.0));
            p.drawLine(QPointF(6, 30), QPointF(58, 30));
        }
    });
}

QImage gearPlus(int size)
{
    return drawScaled(size, [](QPainter &p, int size) {
        const QPointF centre(28, 28);
        QPainterPath gear = gearPath(centre, 25, 19, 10);
        QPainterPath hole;
        hole.addEllipse(centre, 7, 7);
        // The hole is cut out of the shape instead of being painted over, so the background shows
        // through it and the outline also follows its rim.
        gear = gear.subtracted(hole);
        // The highlight is moved 8 units up and to the left of the middle, so the light seems to
        // come from there. The badge below does the same with 4 units.
        QRadialGradient metal(centre - QPointF(8, 8), 36);
        metal.setColorAt(0, QColor(236, 238, 240));
        metal.setColorAt(0.6, QColor(160, 164, 170));
        metal.setColorAt(1, QColor(100, 104, 110));
        p.setPen(QPen(QColor(70, 72, 78), outline(size, 1.2)));
        p.setBrush(metal);
        p.drawPath(gear);
        if (size >= 32) {
            p.setPen(QPen(QColor(120, 124, 130), 1.0));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(centre, 13, 13);
        }
        // The green plus badge over the lower right.
        const QPointF badge(46, 46);
        QRadialGradient green(badge - QPointF(4, 4), 18);
        green.setColorAt(0, QColor(140, 220, 100));
        green.setColorAt(1, QColor(30, 130, 30));
        p.setPen(QPen(QColor(20, 90, 20), outline(size, 1.2)));
        p.setBrush(green);
        // The badge reaches from 31 to 61 on both axes. It overlaps the gear, which ends at 53,
        // and leaves 3 units to the picture's edge for the outline.
        p.drawEllipse(badge, 15, 15);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // The plus is two bars of 18 x 6 crossing in the badge's centre; each offset is half of a
        // bar's length or width.
        p.drawRoundedRect(QRectF(badge.x() - 9, badge.y() - 3, 18, 6), 1.5, 1.5);
        p.drawRoundedRect(QRectF(badge.x() - 3, badge.y() - 9, 6, 18), 1.5, 1.5);
    });
}

QImage arrowRight(int size)
{
    return drawScaled(size, [](QPainter &p, int size) {
        QPainterPath arrow;
        // The points go around the arrow from the upper left of the shaft. They mirror each other
        // about y 32 (24 and 40, 8 and 56), so the tip lies in the middle.
        arrow.moveTo(6, 24);
        arrow.lineTo(32, 24);
        arrow.lineTo(32, 8);
        arrow.lineTo(58, 32);
        arrow.lineTo(32, 56);
        arrow.lineTo(32, 40);
        arrow.lineTo(6, 40);
        arrow.closeSubpath();
        QLinearGradient fill(0, 8, 0, 56);
        fill.setColorAt(0, QColor(150, 226, 110));
        fill.setColorAt(0.5, QColor(60, 170, 50));
        fill.setColorAt(1, QColor(26, 110, 26));
        p.setPen(QPen(
            QColor(20, 80, 20), outline(size, 2.5), Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
        p.setBrush(fill);
        p.drawPath(arrow);
    });
}

QImage arrowLeft(int size)
{
    // Flips only from left to right. The arrow's shading changes from top to bottom alone, so both
    // arrows look lit from the same side.
    return arrowRight(size).mirrored(true, false);
}

QImage cancel(int size)
{
    return drawScaled(size, [](QPainter &p, int size) {
        QRadialGradient red(QPointF(26, 24), 34);
        red.setColorAt(0, QColor(250, 120, 110));
        red.setColorAt(1, QColor(180, 20, 20));
        p.setPen(QPen(QColor(120, 10, 10), outline(size, 2)));
        p.setBrush(red);
        p.drawEllipse(QPointF(32, 32), 27, 27);
        // The cross has no minimum width like the outlines, as 8 units are still 2 pixels at size
        // 16.
        p.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(21, 21), QPointF(43, 43));
        p.drawLine(QPointF(43, 21), QPointF(21, 43));
    });
}

QImage ok(int size)
{
    return drawScaled(size, [](QPainter &p, int size) {
        QPainterPath tick;
        // The tick is a closed outline of six points, not a thick line: the short arm's end, the
        // inner corner at (26, 36), the long arm's end and the outer corner at (26, 56).
        tick.moveTo(6, 34);
        tick.lineTo(16, 24);
        tick.lineTo(26, 36);
        tick.lineTo(50, 8);
        tick.lineTo(60, 18);
        tick.lineTo(26, 56);
        tick.closeSubpath();
        QLinearGradient fill(0, 8, 0, 56);
        fill.setColorAt(0, QColor(140, 220, 100));
        fill.setColorAt(1, QColor(30, 120, 30));
        p.setPen(QPen(
            QColor(20, 80, 20), outline(size, 2), Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
        p.setBrush(fill);
        p.drawPath(tick);
    });
}

QImage undo(int size)
{
    return drawScaled(size, [](QPainter &p, int size) {
        // A band coming up from the bottom right and bending back to the left, where its head is.
        QPainterPath band;
        band.moveTo(50, 56);
        band.cubicTo(62, 36, 50, 18, 26, 19);
        const QColor dark(20, 80, 20);
        p.setBrush(Qt::NoBrush);
        // A stroke has no outline of its own, so the same curve is drawn twice, dark and wider
        // first, then coloured on top. At size 16 the dark one is 13 + 2 * 4 = 21 units wide,
        // which leaves a rim of one pixel on each side.
        p.setPen(QPen(dark, 13 + 2 * outline(size, 2), Qt::SolidLine, Qt::FlatCap));
        p.drawPath(band);
        QLinearGradient fill(0, 8, 0, 56);
        fill.setColorAt(0, QColor(150, 226, 110));
        fill.setColorAt(0.5, QColor(60, 170, 50));
        fill.setColorAt(1, QColor(26, 110, 26));
        // The pen takes the gradient as its brush. It is laid out in picture coordinates, so the
        // band and the head, filled with the same gradient, match in colour where they meet.
        p.setPen(QPen(QBrush(fill), 13, Qt::SolidLine, Qt::FlatCap));
        p.drawPath(band);
        QPainterPath head;
        // The head's base is at x 28 and the band ends at x 26, so the head hides the band's flat
        // end. It must be drawn after the band.
        head.moveTo(28, 4);
        head.lineTo(28, 34);
        head.lineTo(5, 19);
        head.closeSubpath();
        p.setPen(QPen(dark, outline(size, 2.5), Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
        p.setBrush(fill);
        p.drawPath(head);
    });
}

QImage appIcon(int size)
{
    // A rounded green tile with a golden ear of wheat and a fresh leaf.
    return drawScaled(size, [](QPainter &p, int size) {
        QLinearGradient tile(0, 0, 0, 64);
        tile.setColorAt(0, QColor(84, 170, 70));
        tile.setColorAt(1, QColor(30, 100, 40));
        p.setPen(QPen(QColor(20, 70, 25), outline(size, 1.5)));
        p.setBrush(tile);
        p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
        // Field rows at the bottom of the tile.
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
        // The soil is a plain rectangle, wider than the tile. The clip gives it the tile's rounded
        // corners, and the restore lifts the clip again before the ear is drawn.
        p.setClipPath(clip);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(150, 110, 60));
        p.drawRect(QRectF(0, 48, 64, 16));
        if (size >= 32) {
            p.setPen(QPen(QColor(110, 78, 40), 1.2));
            for (int x = -40; x < 110; x += 10)
                p.drawLine(QPointF(32, 40), QPointF(x, 70));
        }
        p.restore();
        // Stalk and ear.
        p.setPen(QPen(QColor(200, 150, 40), outline(size, 2.5), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(32, 56), QPointF(32, 12));
        p.setPen(QPen(QColor(150, 100, 20), outline(size, 0.8)));
        p.setBrush(QColor(250, 210, 80));
        // Each pair of grains is 6.5 units below the last while a grain is over 10 high, so every
        // pair overlaps the one above like scales. The 1.6 units left between the two sides let
        // the stalk show.
        for (int k = 0; k < 5; ++k) {
            const qreal y = 14 + k * 6.5;
            p.drawEllipse(QPointF(27, y + 2), 4.2, 5.2);
            p.drawEllipse(QPointF(37, y + 2), 4.2, 5.2);
        }
        // The single grain at the top covers the upper end of the stalk, which stops at y 12.
        p.drawEllipse(QPointF(32, 10), 3.5, 5);
        // A leaf on the stalk.
        QPainterPath leaf;
        // The leaf begins and ends at (33, 50), just beside the stalk and below the lowest grains,
        // so it seems to grow out of it.
        leaf.moveTo(33, 50);
        leaf.cubicTo(44, 50, 54, 44, 56, 34);
        leaf.cubicTo(46, 34, 36, 40, 33, 50);
        p.setPen(QPen(QColor(20, 80, 20), outline(size, 1)));
        p.setBrush(QColor(150, 220, 90));
        p.drawPath(leaf);
    });
}

} // namespace PictureDrawing
