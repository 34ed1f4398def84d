/*
 * Keeps a set of images in one binary file and gives them back only when that file matches the set
 * asked for. load() tries read() first; when that yields nothing it calls the draw function of
 * each picture and hands the images to write(), whose result it ignores. read() and write() go
 * through the same fields in the same order, so a change to the layout has to be made in both,
 * along with formatVersion. Both hold the whole file in memory, and Reader keeps the position and
 * a failure flag that stays set, so that several fields can be read before one check.
 */
#include "app/PictureCache.h"

#include "platform/CheckedFile.h"
#include "platform/OpenForReading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstring>

namespace PictureCache {

namespace {

// The file: the magic, the format's version, the key, the count of pictures, each picture (its
// name, width, height, pixel format, then its rows of 4 bytes a pixel), and a checksum of every
// byte before it. Numbers are 32 bits, little-endian; the checksum 64 bits.
constexpr char magic[8] = { 'P', 'L', 'O', 'D', 'E', 'X', 'P', 'C' };
constexpr quint32 formatVersion = 1;
// Far more than the window's pictures take (about half a MB); a larger file is not read.
constexpr qint64 maxFileSize = 64 << 20;
// With both sides at most 4096 a row takes at most 16384 bytes and a picture 64 MB, so the size
// products in read() stay far from overflowing.
constexpr int maxSide = 4096;

quint64 checksum(const char *data, qsizetype size)
{
    // FNV-1a, 64 bits: enough to tell a damaged file from a whole one.
    quint64 hash = 14695981039346656037ull;
    for (qsizetype i = 0; i < size; ++i) {
        // Without the cast a byte above 0x7F would be sign-extended where char is signed, and
        // would change the upper 56 bits of the hash as well.
        hash ^= static_cast<unsigned char>(data[i]);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Both formats take 4 bytes a pixel, which the row sizes in read() and write() count on.
bool pixelFormatKept(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

void putNumber(QByteArray &out, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(static_cast<char>((value >> shift) & 0xFF));
}

void putBytes(QByteArray &out, const QByteArray &bytes)
{
    putNumber(out, static_cast<quint32>(bytes.size()));
    out.append(bytes);
}

// Reads the file's fields in order; any read past the end (or a bound broken) leaves it failed.
class Reader {
public:
    Reader(const char *data, qsizetype size)
        : m_data(data)
        , m_size(size)
    {
    }
    bool failed() const { return m_failed; }
    bool atEnd() const { return m_at == m_size; }
    quint32 number()
    {
        // A failed read gives 0, which is also a valid number; only failed() tells the two apart.
        const char *bytes = take(4);
        if (!bytes)
            return 0;
        quint32 value = 0;
        // Built from the highest byte down: the bytes 02 01 00 00 give 0, 0, 1 and then 0x0102.
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | static_cast<unsigned char>(bytes[i]);
        return value;
    }
    QByteArray bytes(quint32 maximum)
    {
        const quint32 size = number();
        if (size > maximum) {
            m_failed = true;
            return {};
        }
        const char *data = take(size);
        return data ? QByteArray(data, static_cast<qsizetype>(size)) : QByteArray();
    }
    const char *take(qsizetype size)
    {
        // The size is compared with what is left, not added to m_at, so that a huge size cannot
        // overflow the sum. After a failure the position no longer moves. The pointer returned
        // leads into the caller's buffer, which must outlive its use.
        if (m_failed || size < 0 || size > m_size - m_at) {
            m_failed = true;
            return nullptr;
        }
        const char *at = m_data + m_at;
        m_at += size;
        return at;
    }

private:
    const char *m_data;
    qsizetype m_size;
    qsizetype m_at = 0;
    bool m_failed = false;
};

} // namespace

std::optional<QList<QImage>> read(
    const QString &path, const QByteArray &key, const QList<Picture> &set)
{
    QFile file;
    if (!openForReading(file, path, maxFileSize))
        return std::nullopt;
    const QByteArray bytes = file.read(maxFileSize + 1);
    // A short read is refused here, as is a file under 16 bytes, which has no room for the magic
    // and the checksum.
    if (bytes.size() != file.size() || bytes.size() < qsizetype(sizeof magic + 8))
        return std::nullopt;
    const qsizetype body = bytes.size() - 8;
    Reader sum(bytes.constData() + body, 8);
    const quint64 stored = sum.number() | (quint64(sum.number()) << 32);
    if (stored != checksum(bytes.constData(), body))
        return std::nullopt;

    Reader in(bytes.constData(), body);
    const char *start = in.take(sizeof magic);
    // The conditions run from left to right and each takes its field from the file, so their order
    // is the file's order. A key must fit in 4096 bytes to be read back.
    if (!start || std::memcmp(start, magic, sizeof magic) != 0 || in.number() != formatVersion
        || in.bytes(4096) != key || in.number() != static_cast<quint32>(set.size()))
        return std::nullopt;
    QList<QImage> images;
    for (const Picture &picture : set) {
        const QByteArray name = in.bytes(1024);
        const quint32 width = in.number();
        const quint32 height = in.number();
        const auto format = static_cast<QImage::Format>(in.number());
        // failed() is asked first because failed reads give zeros. The sides must equal the set's
        // and also lie between 1 and 4096.
        if (in.failed() || name != picture.name.toUtf8() || int(width) != picture.size.width()
            || int(height) != picture.size.height() || width == 0 || height == 0 || width > maxSide
            || height > maxSide || !pixelFormatKept(format))
            return std::nullopt;
        const qsizetype rowBytes = qsizetype(width) * 4;
        // A picture of 16 x 16 has rows of 64 bytes and takes 1024 in all; they must be there
        // before an image is allocated.
        const char *pixels = in.take(rowBytes * height);
        if (!pixels)
            return std::nullopt;
        QImage image(int(width), int(height), format);
        if (image.isNull())
            return std::nullopt;
        // Copied through scanLine(), so that nothing depends on how QImage spaces its rows; in the
        // file they follow one another without gaps.
        for (quint32 row = 0; row < height; ++row)
            std::memcpy(image.scanLine(int(row)), pixels + row * rowBytes, size_t(rowBytes));
        images.append(image);
    }
    if (!in.atEnd())
        return std::nullopt;
    return images;
}

bool write(const QString &path, const QByteArray &key, const QList<Picture> &set,
    const QList<QImage> &images)
{
    if (images.size() != set.size())
        return false;
    QByteArray out(magic, sizeof magic);
    putNumber(out, formatVersion);
    putBytes(out, key);
    putNumber(out, static_cast<quint32>(set.size()));
    for (qsizetype i = 0; i < set.size(); ++i) {
        const QImage &image = images[i];
        // A drawn image is checked before the disk is touched, so a wrong one leaves the old file
        // alone.
        if (image.size() != set[i].size || !pixelFormatKept(image.format()))
            return false;
        putBytes(out, set[i].name.toUtf8());
        putNumber(out, static_cast<quint32>(image.width()));
        putNumber(out, static_cast<quint32>(image.height()));
        putNumber(out, static_cast<quint32>(image.format()));
        for (int row = 0; row < image.height(); ++row)
            out.append(reinterpret_cast<const char *>(image.constScanLine(row)),
                qsizetype(image.width()) * 4);
    }
    // Taken before its own 8 bytes are appended, over the magic and the header as well as the
    // pixels.
    const quint64 sum = checksum(out.constData(), out.size());
    putNumber(out, static_cast<quint32>(sum));
    putNumber(out, static_cast<quint32>(sum >> 32));

    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    CheckedFile file(path);
    if (!file.open())
        return false;
    if (!file.write(out)) {
        file.cancel();
        return false;
    }
    return file.commit();
}

QList<QImage> load(
    const QString &path, const QByteArray &key, const QList<Picture> &set, bool *fromFile)
{
    std::optional<QList<QImage>> kept;
    if (!path.isEmpty())
        kept = read(path, key, set);
    if (kept) {
        if (fromFile)
            *fromFile = true;
        return *kept;
    }
    if (fromFile)
        *fromFile = false;
    QList<QImage> images;
    for (const Picture &picture : set)
        images.append(picture.draw());
    // A cache that cannot be written costs only the drawing at the next start.
    if (!path.isEmpty())
        write(path, key, set, images);
    return images;
}

QString defaultPath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/plodex/pictures.cache");
}

} // namespace PictureCache
