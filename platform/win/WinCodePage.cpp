#include "platform/CodePage.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>

namespace CodePage {

namespace {
constexpr UINT Cp1250 = 1250;
constexpr char DefaultChar[] = "?";
// The system's calls take an int length: a longer text is converted a piece at a time.
constexpr qsizetype PieceLength = qsizetype(1) << 20;

// Code page 1250 holds no character outside the first plane. Each of them, and each surrogate
// without its partner, is "?" already here: one "?" for one character, however the system counts
// a pair.
QString withoutSurrogates(const QString &text)
{
    const auto surrogate = [](QChar c) { return c.isSurrogate(); };
    if (std::none_of(text.cbegin(), text.cend(), surrogate))
        return text;
    QString plain;
    plain.reserve(text.size());
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (!c.isSurrogate()) {
            plain.append(c);
            continue;
        }
        if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
            ++at;
        plain.append(u'?');
    }
    return plain;
}

// What is left when the system cannot convert at all: ASCII as it is, every other character "?".
QByteArray asciiOnly(QStringView text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype at = 0; at < text.size(); ++at)
        bytes[at] = text.at(at).unicode() < 0x80 ? char(text.at(at).unicode()) : '?';
    return bytes;
}

QByteArray encodePiece(QStringView piece)
{
    const auto *wide = reinterpret_cast<const wchar_t *>(piece.utf16());
    const int length = int(piece.size());
    // Without best fit a character the code page lacks becomes the default character, never a
    // letter that only looks like it ("À" is not "A").
    const int size = WideCharToMultiByte(
        Cp1250, WC_NO_BEST_FIT_CHARS, wide, length, nullptr, 0, DefaultChar, nullptr);
    if (size <= 0)
        return asciiOnly(piece);
    QByteArray bytes(size, Qt::Uninitialized);
    if (WideCharToMultiByte(
            Cp1250, WC_NO_BEST_FIT_CHARS, wide, length, bytes.data(), size, DefaultChar, nullptr)
        != size)
        return asciiOnly(piece);
    return bytes;
}

QString decodePiece(const char *data, qsizetype length)
{
    const int size = MultiByteToWideChar(Cp1250, 0, data, int(length), nullptr, 0);
    if (size <= 0)
        return QString::fromLatin1(data, length);
    QString text(size, Qt::Uninitialized);
    if (MultiByteToWideChar(
            Cp1250, 0, data, int(length), reinterpret_cast<wchar_t *>(text.data()), size)
        != size)
        return QString::fromLatin1(data, length);
    return text;
}
} // namespace

QByteArray toCp1250(const QString &text)
{
    const QString plain = withoutSurrogates(text);
    QByteArray bytes;
    bytes.reserve(plain.size());
    // One code unit is one byte now, so the pieces may be cut anywhere.
    for (qsizetype at = 0; at < plain.size(); at += PieceLength)
        bytes += encodePiece(QStringView(plain).mid(at, PieceLength));
    return bytes;
}

QString fromCp1250(const QByteArray &bytes)
{
    // A single-byte code page: one byte is one character, so the pieces may be cut anywhere.
    QString text;
    text.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size(); at += PieceLength)
        text += decodePiece(bytes.constData() + at, std::min(PieceLength, bytes.size() - at));
    return text;
}

} // namespace CodePage
