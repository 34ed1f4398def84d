#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <ctime>

// Builds test archives with libzip.
struct ZipEntrySpec {
    QByteArray name; // stored as given, byte for byte
    QByteArray data;
    int method = 8; // 0 stored, 8 deflated
    bool folder = false;
    bool utf8Flag = false; // general-purpose bit 11
    bool encrypted = false;
    quint32 unixMode = 0; // stored in the upper half of the external attributes when set
    time_t mtime = 1262347200; // 2010-01-01 12:00 UTC
};

namespace ZipBuilder {
// Writes the archive; fails the running test on any libzip error.
void write(const QString &path, const QList<ZipEntrySpec> &entries);
QByteArray build(const QList<ZipEntrySpec> &entries);
// Makes every entry of an archive written by build() declare the given uncompressed size, in its
// central directory record and its local header alike; the data stays as it was.
void declareSize(QByteArray &archive, quint32 uncompressedSize);
// Bytes that compress reasonably but not trivially.
QByteArray sampleData(qsizetype size, quint32 seed = 1);
} // namespace ZipBuilder
