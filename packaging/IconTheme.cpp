// Writes the application icon into a hicolor icon theme folder at the sizes desktops ask for, and
// the Windows icon file beside it.
// Usage: plodex-icon-theme FOLDER
//   gives FOLDER/hicolor/<n>x<n>/apps/plodex.png and FOLDER/plodex.ico
//
// plodex.ico holds six images in the classic form of the ICO format: 16, 32 and 48 pixels, each in
// 32-bit colour (straight alpha) and in 24-bit colour, every one a bottom-up DIB with its AND mask.
// Older renderers draw from the mask; a pixel counts as transparent there when it is less than
// half opaque.

#include "app/Pictures.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QTextStream>

namespace {

void putU16(QByteArray &out, quint32 value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

void putU32(QByteArray &out, quint32 value)
{
    putU16(out, value & 0xffff);
    putU16(out, value >> 16);
}

// Rows of a DIB are padded to a multiple of four bytes.
int paddedRow(int bytes)
{
    return (bytes + 3) / 4 * 4;
}

// One image of the icon: BITMAPINFOHEADER, the colour rows and the AND mask rows, bottom row first.
QByteArray iconImage(const QImage &drawn, int bits)
{
    const QImage picture = drawn.convertToFormat(QImage::Format_ARGB32);
    const int size = picture.width();
    const int colourRow = paddedRow(size * bits / 8);
    const int maskRow = paddedRow((size + 7) / 8);
    QByteArray out;
    putU32(out, 40); // biSize
    putU32(out, quint32(size)); // biWidth
    putU32(out, quint32(2 * size)); // biHeight: colour and mask together
    putU16(out, 1); // biPlanes
    putU16(out, quint32(bits)); // biBitCount
    putU32(out, 0); // biCompression: BI_RGB
    putU32(out, quint32((colourRow + maskRow) * size)); // biSizeImage
    putU32(out, 0); // biXPelsPerMeter
    putU32(out, 0); // biYPelsPerMeter
    putU32(out, 0); // biClrUsed
    putU32(out, 0); // biClrImportant
    for (int y = size - 1; y >= 0; --y) {
        QByteArray row;
        for (int x = 0; x < size; ++x) {
            const QRgb pixel = picture.pixel(x, y);
            const bool shown = bits == 32 || qAlpha(pixel) >= 128;
            row.append(char(shown ? qBlue(pixel) : 0));
            row.append(char(shown ? qGreen(pixel) : 0));
            row.append(char(shown ? qRed(pixel) : 0));
            if (bits == 32)
                row.append(char(qAlpha(pixel)));
        }
        row.resize(colourRow, '\0');
        out.append(row);
    }
    for (int y = size - 1; y >= 0; --y) {
        QByteArray row(maskRow, '\0');
        for (int x = 0; x < size; ++x) {
            if (qAlpha(picture.pixel(x, y)) < 128)
                row[x / 8] = char(row.at(x / 8) | (0x80 >> (x % 8)));
        }
        out.append(row);
    }
    return out;
}

// ICONDIR, one ICONDIRENTRY per image, then the images in the same order.
QByteArray windowsIcon()
{
    struct Entry {
        int size;
        int bits;
        QByteArray image;
    };
    QList<Entry> entries;
    for (int size : { 16, 32, 48 }) {
        const QImage drawn = PictureDrawing::appIcon(size);
        if (drawn.size() != QSize(size, size))
            return {};
        for (int bits : { 32, 24 })
            entries.append({ size, bits, iconImage(drawn, bits) });
    }
    QByteArray out;
    putU16(out, 0); // idReserved
    putU16(out, 1); // idType: icon
    putU16(out, quint32(entries.size()));
    quint32 offset = quint32(6 + 16 * entries.size());
    for (const Entry &entry : entries) {
        out.append(char(entry.size)); // bWidth
        out.append(char(entry.size)); // bHeight
        out.append('\0'); // bColorCount: more than 256 colours
        out.append('\0'); // bReserved
        putU16(out, 1); // wPlanes
        putU16(out, quint32(entry.bits)); // wBitCount
        putU32(out, quint32(entry.image.size())); // dwBytesInRes
        putU32(out, offset); // dwImageOffset
        offset += quint32(entry.image.size());
    }
    for (const Entry &entry : entries)
        out.append(entry.image);
    return out;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

int main(int argc, char *argv[])
{
    // Drawing needs a GUI application, not a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "Usage: plodex-icon-theme FOLDER\n";
        return 2;
    }
    for (int size : { 16, 22, 24, 32, 48, 64, 128, 256 }) {
        const QString folder = QStringLiteral("%1/hicolor/%2x%2/apps").arg(args.at(1)).arg(size);
        const QString file = folder + QStringLiteral("/plodex.png");
        const QImage picture = PictureDrawing::appIcon(size);
        if (!QDir().mkpath(folder) || picture.size() != QSize(size, size)
            || !picture.save(file, "PNG")) {
            QTextStream(stderr) << "plodex-icon-theme: cannot write " << file << "\n";
            return 1;
        }
    }
    const QString icon = args.at(1) + QStringLiteral("/plodex.ico");
    if (!writeFile(icon, windowsIcon())) {
        QTextStream(stderr) << "plodex-icon-theme: cannot write " << icon << "\n";
        return 1;
    }
    return 0;
}
