// The Windows icon that the build's icon tool writes (plodex.ico, the programs' MAINICON): six
// images, 16, 32 and 48 pixels each in 32-bit and in 24-bit colour, every one a bottom-up DIB with
// its AND mask; the directory agrees with the images, and the pixels are the program's icon.
#include "app/Pictures.h"

#include <QFile>
#include <QSet>
#include <QtTest>

#include <algorithm>

namespace {

quint32 u16(const QByteArray &bytes, qsizetype at)
{
    return quint32(quint8(bytes.at(at))) | quint32(quint8(bytes.at(at + 1))) << 8;
}

quint32 u32(const QByteArray &bytes, qsizetype at)
{
    return u16(bytes, at) | u16(bytes, at + 2) << 16;
}

struct Entry {
    int size;
    int bits;
    quint32 bytes;
    quint32 offset;
};

} // namespace

class TestWindowsIcon : public QObject {
    Q_OBJECT

private slots:
    void theSixImagesAreTheIconAsDrawn();
};

void TestWindowsIcon::theSixImagesAreTheIconAsDrawn()
{
    QFile file(QStringLiteral(PLODEX_WINDOWS_ICON));
    QVERIFY2(file.open(QIODevice::ReadOnly), PLODEX_WINDOWS_ICON);
    const QByteArray ico = file.readAll();

    // ICONDIR: reserved, type 1 (icon), six entries of 16 bytes.
    QVERIFY(ico.size() >= 6 + 6 * 16);
    QCOMPARE(u16(ico, 0), 0u);
    QCOMPARE(u16(ico, 2), 1u);
    QCOMPARE(u16(ico, 4), 6u);
    QList<Entry> entries;
    QSet<QPair<int, int>> kinds;
    for (int i = 0; i < 6; ++i) {
        const qsizetype at = 6 + 16 * i;
        const Entry entry { quint8(ico.at(at)), int(u16(ico, at + 6)), u32(ico, at + 8),
            u32(ico, at + 12) };
        QCOMPARE(quint8(ico.at(at + 1)), quint8(entry.size)); // square
        QCOMPARE(quint8(ico.at(at + 2)), quint8(0)); // no palette
        QCOMPARE(quint8(ico.at(at + 3)), quint8(0));
        QCOMPARE(u16(ico, at + 4), 1u); // planes
        entries.append(entry);
        kinds.insert({ entry.size, entry.bits });
    }
    const QSet<QPair<int, int>> wanted { { 16, 32 }, { 16, 24 }, { 32, 32 }, { 32, 24 }, { 48, 32 },
        { 48, 24 } };
    QCOMPARE(kinds, wanted);

    // The images follow the directory one after the other, up to the end of the file.
    std::sort(entries.begin(), entries.end(),
        [](const Entry &a, const Entry &b) { return a.offset < b.offset; });
    quint32 next = 6 + 6 * 16;
    for (const Entry &entry : entries) {
        QCOMPARE(entry.offset, next);
        next += entry.bytes;
    }
    QCOMPARE(qsizetype(next), ico.size());

    for (const Entry &entry : entries) {
        const QByteArray what
            = QStringLiteral("%1 px, %2 bits").arg(entry.size).arg(entry.bits).toUtf8();
        const int size = entry.size;
        const int colourRow = (size * entry.bits / 8 + 3) / 4 * 4;
        const int maskRow = ((size + 7) / 8 + 3) / 4 * 4;
        const qsizetype at = entry.offset;
        // BITMAPINFOHEADER: the height counts the colour rows and the mask rows.
        QCOMPARE(u32(ico, at), 40u);
        QCOMPARE(u32(ico, at + 4), quint32(size));
        QCOMPARE(u32(ico, at + 8), quint32(2 * size));
        QCOMPARE(u16(ico, at + 12), 1u);
        QCOMPARE(u16(ico, at + 14), quint32(entry.bits));
        QCOMPARE(u32(ico, at + 16), 0u); // BI_RGB
        QVERIFY2(entry.bytes == quint32(40 + (colourRow + maskRow) * size), what.constData());

        const QImage drawn = PictureDrawing::appIcon(size).convertToFormat(QImage::Format_ARGB32);
        int transparent = 0;
        for (int y = 0; y < size; ++y) {
            const qsizetype colour = at + 40 + qsizetype(size - 1 - y) * colourRow;
            const qsizetype mask
                = at + 40 + qsizetype(size) * colourRow + qsizetype(size - 1 - y) * maskRow;
            for (int x = 0; x < size; ++x) {
                const QRgb pixel = drawn.pixel(x, y);
                const bool masked = (quint8(ico.at(mask + x / 8)) >> (7 - x % 8)) & 1;
                QVERIFY2(masked == (qAlpha(pixel) < 128), what.constData());
                transparent += masked;
                const qsizetype p = colour + qsizetype(x) * entry.bits / 8;
                const QRgb stored = entry.bits == 32
                    ? qRgba(quint8(ico.at(p + 2)), quint8(ico.at(p + 1)), quint8(ico.at(p)),
                        quint8(ico.at(p + 3)))
                    : qRgb(quint8(ico.at(p + 2)), quint8(ico.at(p + 1)), quint8(ico.at(p)));
                const QRgb expected = entry.bits == 32 ? pixel
                    : masked                           ? qRgb(0, 0, 0)
                             : qRgb(qRed(pixel), qGreen(pixel), qBlue(pixel));
                QVERIFY2(stored == expected, what.constData());
            }
        }
        // The tile's rounded corners are see-through, its middle is not.
        QVERIFY2(transparent > 0 && transparent < size * size / 4, what.constData());
    }
}

QTEST_MAIN(TestWindowsIcon)
#include "tst_windowsicon.moc"
