#include "platform/CodePage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace CodePage {

namespace {
// ICU's converter writes 0x1A for a character that code page 1250 lacks, one byte per code point.
constexpr char IcuSubstitute = '\x1a';
constexpr char DefaultChar = '?';

qsizetype codePointLength(const QString &text, qsizetype at)
{
    if (text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return 2;
    return 1;
}
} // namespace

QByteArray toCp1250(const QString &text)
{
    QStringEncoder encoder("windows-1250");
    QByteArray bytes = encoder.encode(text);
    if (!bytes.contains(IcuSubstitute))
        return bytes;
    // Tell a real U+001A apart from a substituted character: the code page has one byte per
    // code point, so output byte i stands for code point i.
    qsizetype byte = 0;
    for (qsizetype at = 0; at < text.size(); at += codePointLength(text, at), ++byte) {
        if (byte >= bytes.size())
            break;
        if (bytes.at(byte) == IcuSubstitute && text.at(at) != QChar(0x1a))
            bytes[byte] = DefaultChar;
    }
    if (byte != bytes.size()) {
        // Not one byte per code point after all: no real U+001A can be told apart.
        bytes.replace(IcuSubstitute, DefaultChar);
    }
    return bytes;
}

QString fromCp1250(const QByteArray &bytes)
{
    QStringDecoder decoder("windows-1250");
    return decoder.decode(bytes);
}

} // namespace CodePage
