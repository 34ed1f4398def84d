// Arbitrary bytes as an archive, unpacked into a scratch folder; the same bytes also go straight
// into the two legacy decoders.
#include "platform/FileOps.h"
#include "zip/LegacyDecoders.h"
#include "zip/ZipReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

// Writes the input to a scratch archive, unpacks that with a callback that returns true for every
// report, empties the target folder, then feeds the same bytes to both legacy decoders and
// discards their output.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir scratch;
    static const QString archive = scratch.filePath(QStringLiteral("fuzz.zip"));
    static const QString target = scratch.filePath(QStringLiteral("cil"));

    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile file(archive);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes);
    }
    zipExtract(archive, target, [](const ZipReport &) { return true; });
    FileOps::emptyFolder(target);

    const LegacyDecoders::BlockSink discard = [](const char *, qsizetype) { return true; };
    // Only bits 1 and 2 of the first byte are kept, so 0xFF gives flags 6; the size test keeps
    // empty input from reading data[0].
    const quint16 flags = size > 0 ? quint16(data[0] & 0x6) : 0;
    LegacyDecoders::unshrink(bytes, 1 << 18, discard);
    LegacyDecoders::explode(bytes, 1 << 18, flags, discard);
    return 0;
}
