/*
 * Makes ZIP archives for tests with libzip and can alter their headers afterwards. write() adds
 * the entries in list order to a new archive, and build() returns such an archive as bytes by way
 * of a temporary file. declareSize() patches those bytes directly, which gives a test an archive
 * whose declared sizes differ from its data. sampleData() supplies repeatable contents.
 */
#include "tests/zip/ZipBuilder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <zip.h>

namespace ZipBuilder {

void write(const QString &path, const QList<ZipEntrySpec> &entries)
{
    int error = 0;
    // ZIP_TRUNCATE drops what an existing file held, so a test can write to the same path again.
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        qFatal("zip_open failed: %d", error);
    for (const ZipEntrySpec &entry : entries) {
        const zip_flags_t nameFlags = entry.utf8Flag ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_CP437;
        zip_int64_t index = -1;
        if (entry.folder) {
            index = zip_dir_add(zip, entry.name.constData(), nameFlags);
        } else {
            // The last argument 0 leaves the buffer with the caller. libzip reads it as late as
            // zip_close(), so the entries must stay alive and unchanged until then.
            zip_source_t *source = zip_source_buffer(
                zip, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
            index = zip_file_add(zip, entry.name.constData(), source, nameFlags);
            if (index >= 0)
                zip_set_file_compression(zip, zip_uint64_t(index), entry.method, 0);
        }
        if (index < 0)
            qFatal("adding %s failed: %s", entry.name.constData(), zip_strerror(zip));
        zip_file_set_mtime(zip, zip_uint64_t(index), entry.mtime, 0);
        if (entry.encrypted
            && zip_file_set_encryption(zip, zip_uint64_t(index), ZIP_EM_TRAD_PKWARE, "tajne") != 0)
            qFatal("encryption failed: %s", zip_strerror(zip));
        // For example, the link mode 0120777 is 0xA1FF and is stored as 0xA1FF0000.
        if (entry.unixMode)
            zip_file_set_external_attributes(
                zip, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, entry.unixMode << 16);
    }
    // libzip writes the archive here, so errors in reading the buffers or writing the file show up
    // at this call.
    if (zip_close(zip) != 0)
        qFatal("zip_close failed: %s", zip_strerror(zip));
}

QByteArray build(const QList<ZipEntrySpec> &entries)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("a.zip"));
    write(path, entries);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void declareSize(QByteArray &archive, quint32 uncompressedSize)
{
    // ZIP fields are little-endian. Going through uchar keeps bytes from 0x80 up from being
    // sign-extended.
    const auto u16 = [&](qsizetype at) {
        return quint32(uchar(archive[at])) | quint32(uchar(archive[at + 1])) << 8;
    };
    const auto u32 = [&](qsizetype at) { return u16(at) | u16(at + 2) << 16; };
    const auto put32 = [&](qsizetype at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            archive[at + i] = char(value >> (8 * i));
    };
    // The end record without a comment closes the archive.
    const qsizetype end = archive.size() - 22;
    if (end < 0 || archive.mid(end, 4) != QByteArray("PK\x05\x06", 4))
        qFatal("declareSize: no end record");
    // The end record keeps the number of entries at offset 10 and the start of the central
    // directory at offset 16.
    qsizetype at = qsizetype(u32(end + 16));
    for (quint32 entry = 0, count = u16(end + 10); entry < count; ++entry) {
        if (archive.mid(at, 4) != QByteArray("PK\x01\x02", 4))
            qFatal("declareSize: no central record");
        put32(at + 24, uncompressedSize);
        // Offset 42 of a central record leads to the entry's local header, where the uncompressed
        // size is at 22 instead of 24.
        const qsizetype local = qsizetype(u32(at + 42));
        put32(local + 22, uncompressedSize);
        // A central record is 46 bytes plus name, extra field and comment: with a five-byte name
        // and nothing else the next one starts 51 bytes on.
        at += 46 + qsizetype(u16(at + 28) + u16(at + 30) + u16(at + 32));
    }
}

QByteArray sampleData(qsizetype size, quint32 seed)
{
    static const char *const words[] = { "pšenice ", "ječmen ", "kukuřice ", "řepka ", "oves ",
        "žito ", "slunečnice ", "brambory " };
    QByteArray data;
    // The longest word takes 12 bytes in UTF-8, so the last append overshoots by at most 11 and
    // stays within the reserve.
    data.reserve(size + 16);
    // Unsigned arithmetic wraps at 32 bits, so the same seed and size give the same bytes on each
    // run.
    quint32 state = seed * 2654435761u + 1;
    while (data.size() < size) {
        state = state * 1103515245u + 12345u;
        // About one step in 16 adds a single byte instead of a word, which breaks up the
        // repetition.
        if ((state >> 28) == 0)
            data.append(char(state >> 16));
        else
            data.append(words[(state >> 16) % 8]);
    }
    data.truncate(size);
    return data;
}

} // namespace ZipBuilder
