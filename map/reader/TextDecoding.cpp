#include "map/reader/TextDecoding.h"

#include "map/MapReader.h"
#include "map/reader/BlankDropper.h"
#include "map/reader/ByteScans.h"
#include "map/reader/ReadErrors.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

namespace MapReader::detail {

// Writes c and moves out past it, so out needs room for up to four bytes. The first byte tells the
// length and each later one carries six bits: U+20AC is split into 0x2, 0x02 and 0x2C and becomes
// E2 82 AC. Nothing is checked here, so the caller must not pass a surrogate or a value above
// 0x10FFFF.
void putUtf8(char *&out, char32_t c)
{
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isXmlChar(char32_t c)
{
    // The gaps between the ranges are the surrogates, U+FFFE, U+FFFF and the control characters
    // below 0x20 other than the three named first.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
        || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

namespace {

enum class Encoding { Utf8, Utf16LE, Utf16BE, Latin1, Ascii, Cp1250 };

// bomLength is the number of bytes to skip before the text begins; it stays 0 where the encoding
// was recognized without a byte-order mark.
struct Detected {
    Encoding encoding = Encoding::Utf8;
    size_t bomLength = 0;
};

bool equalsIgnoringCase(const QByteArray &a, const char *b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The encoding name of an XML declaration at the start of an 8-bit text, or empty.
QByteArray declaredEncoding(const QByteArray &bytes, size_t from)
{
    const char *text = bytes.constData() + from;
    const size_t size = static_cast<size_t>(bytes.size()) - from;
    // The blank after "xml" tells the declaration from a processing instruction whose name only
    // begins that way, such as xml-stylesheet. from must not exceed the size of bytes, or the
    // subtraction above wraps around.
    if (size < 6 || std::memcmp(text, "<?xml", 5) != 0 || !isBlank(text[5]))
        return {};
    const size_t limit = std::min<size_t>(size, 1024);
    const std::string_view declaration(text, limit);
    const size_t end = declaration.find("?>");
    // If the declaration does not end within the limit, end is npos and substr takes all there is.
    const std::string_view inside = declaration.substr(0, end);
    size_t at = inside.find("encoding");
    // Only a match with a blank before it counts, so the tail of a longer word is passed over and
    // the search goes on one place further.
    while (at != std::string_view::npos && (at == 0 || !isBlank(inside[at - 1])))
        at = inside.find("encoding", at + 1);
    if (at == std::string_view::npos)
        return {};
    size_t i = at + 8;
    while (i < inside.size() && isBlank(inside[i]))
        ++i;
    if (i >= inside.size() || inside[i] != '=')
        return {};
    ++i;
    while (i < inside.size() && isBlank(inside[i]))
        ++i;
    if (i >= inside.size() || (inside[i] != '"' && inside[i] != '\''))
        return {};
    // The value ends at the sign that opened it. Without a closing one the result is empty, as it
    // is for a text with no declaration, and detectEncoding then takes the text for UTF-8.
    const size_t close = inside.find(inside[i], i + 1);
    if (close == std::string_view::npos)
        return {};
    return QByteArray(inside.data() + i + 1, static_cast<qsizetype>(close - i - 1));
}

// Raises the failure of an unsupported encoding name; it stands in the declaration.
Detected detectEncoding(const QByteArray &bytes)
{
    const auto *u = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    // A byte-order mark decides before any declaration is looked at: a text with the UTF-8 mark is
    // read as UTF-8 even if it declares ISO-8859-1.
    if (size >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF)
        return { Encoding::Utf8, 3 };
    if (size >= 2 && u[0] == 0xFF && u[1] == 0xFE)
        return { Encoding::Utf16LE, 2 };
    if (size >= 2 && u[0] == 0xFE && u[1] == 0xFF)
        return { Encoding::Utf16BE, 2 };
    // Without a mark, UTF-16 is known by its first two characters, "<" and "?": the bytes 3C 00 3F
    // 00 are little-endian, 00 3C 00 3F big-endian.
    if (size >= 4 && u[0] == '<' && u[1] == 0 && u[2] == '?' && u[3] == 0)
        return { Encoding::Utf16LE, 0 };
    if (size >= 4 && u[0] == 0 && u[1] == '<' && u[2] == 0 && u[3] == '?')
        return { Encoding::Utf16BE, 0 };

    const QByteArray name = declaredEncoding(bytes, 0);
    if (name.isEmpty())
        return { Encoding::Utf8, 0 };
    for (const char *utf8 : { "utf-8", "utf8" })
        if (equalsIgnoringCase(name, utf8))
            return { Encoding::Utf8, 0 };
    for (const char *latin1 : { "iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "latin-1", "l1",
             "iso-ir-100", "cp819", "ibm819", "csisolatin1", "iso_8859-1:1987" })
        if (equalsIgnoringCase(name, latin1))
            return { Encoding::Latin1, 0 };
    for (const char *ascii : { "us-ascii", "ascii", "iso646-us", "us", "ansi_x3.4-1968", "cp367" })
        if (equalsIgnoringCase(name, ascii))
            return { Encoding::Ascii, 0 };
    for (const char *cp1250 : { "windows-1250", "cp1250", "x-cp1250" })
        if (equalsIgnoringCase(name, cp1250))
            return { Encoding::Cp1250, 0 };
    const std::string before(bytes.constData(), static_cast<size_t>(bytes.indexOf(name)));
    // The declaration has just been read as single bytes, so the text cannot be UTF-16, whatever
    // it says. This gets its own wording because the general one below lists UTF-16 as supported.
    if (name.toLower().startsWith("utf-16") || name.toLower().startsWith("utf16"))
        throw ReadFailure { 0,
            QStringLiteral("the file declares the encoding \"%1\" but is not "
                           "written in UTF-16 with a byte-order mark")
                .arg(QString::fromLatin1(name)),
            before };
    throw ReadFailure { 0,
        QStringLiteral("the encoding \"%1\" is not supported (UTF-8, UTF-16, "
                       "ISO-8859-1, US-ASCII and windows-1250 are)")
            .arg(QString::fromLatin1(name)),
        before };
}

// Latin-1 to UTF-8; out must have room for two bytes per input byte. Every Latin-1 byte is a
// character, so only the control characters that XML forbids need a check. Returns the end of
// the output, or the output so far with *bad set to the forbidden byte's place in the input.
char *convertLatin1(const unsigned char *in, size_t size, char *out, size_t *bad)
{
    size_t i = 0;
    for (;;) {
        const size_t run = plainRun(in + i, size - i);
        std::memcpy(out, in + i, run);
        out += run;
        i += run;
        if (i == size)
            break;
        // plainRun stopped here for one of two reasons: below 0x80 the byte is a forbidden control
        // character, from 0x80 on it is a character that takes two bytes, as 0xE9 becomes C3 A9.
        const unsigned char c = in[i];
        if (c < 0x80) {
            *bad = i;
            return out;
        }
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
        ++i;
    }
    *bad = noOffset;
    return out;
}

Utf8Buffer fromUtf16(const QByteArray &bytes, size_t bomLength, bool littleEndian)
{
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.constData()) + bomLength;
    const size_t units = (static_cast<size_t>(bytes.size()) - bomLength) / 2;
    // A unit gives at most three bytes, and a surrogate pair gives four for its two units, so the
    // output always fits.
    Utf8Buffer buffer(units * 3);
    char *out = buffer.data();
    // The unit is put together from single bytes, so neither the byte order of the processor nor
    // the alignment of in matters.
    auto unitAt = [&](size_t i) -> char16_t {
        return littleEndian ? static_cast<char16_t>(in[2 * i] | (in[2 * i + 1] << 8))
                            : static_cast<char16_t>((in[2 * i] << 8) | in[2 * i + 1]);
    };
    // out is captured by reference, so the failure carries all the text converted up to the moment
    // it is raised.
    auto fail = [&](const QString &reason) {
        return ReadFailure { 0, reason, std::string(buffer.data(), out) };
    };
    for (size_t i = 0; i < units; ++i) {
        char32_t c = unitAt(i);
        if (c >= 0xD800 && c < 0xDC00) {
            // A high surrogate in the last unit gets 0 as its partner, which the range check below
            // rejects like any other wrong unit.
            const char16_t low = i + 1 < units ? unitAt(i + 1) : 0;
            if (low < 0xDC00 || low >= 0xE000)
                throw fail(QStringLiteral("a UTF-16 high surrogate without a low one"));
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is
            // U+1F600. The second unit is then skipped, or the next round would take it for a lone
            // low surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c < 0xE000) {
            throw fail(QStringLiteral("a UTF-16 low surrogate without a high one"));
        }
        putUtf8(out, c);
    }
    // An odd byte is reported only after the whole units are converted, so an earlier fault comes
    // first and the prefix reaches to the end of the text.
    if ((bytes.size() - bomLength) % 2 != 0)
        throw fail(QStringLiteral("the file ends in the middle of a UTF-16 character"));
    buffer.setSize(static_cast<size_t>(out - buffer.data()));
    return buffer;
}

Utf8Buffer fromCp1250(const QByteArray &bytes)
{
    // Bytes that windows-1250 leaves undefined.
    const auto *u = reinterpret_cast<const unsigned char *>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (u[i] == 0x81 || u[i] == 0x83 || u[i] == 0x88 || u[i] == 0x90 || u[i] == 0x98) {
            const QByteArray text = CodePage::fromCp1250(bytes.left(i)).toUtf8();
            throw ReadFailure { 0,
                QStringLiteral("the byte 0x%1 has no character in windows-1250")
                    .arg(QString::number(u[i], 16).toUpper()),
                text.toStdString() };
        }
    }
    // Qt converts this code page only where it has ICU; a Windows build has the system's own.
    const QByteArray text = CodePage::fromCp1250(bytes).toUtf8();
    Utf8Buffer buffer(static_cast<size_t>(text.size()));
    std::memcpy(buffer.data(), text.constData(), static_cast<size_t>(text.size()));
    buffer.setSize(static_cast<size_t>(text.size()));
    return buffer;
}

// Reads up to size bytes; fewer only at the end of the input.
size_t readFully(Input &input, char *data, size_t size)
{
    size_t done = 0;
    // A single read may give fewer bytes than asked for, so reading goes on until size is reached;
    // a result of zero or below ends it.
    while (done < size) {
        const qint64 got = input.read(data + done, static_cast<qint64>(size - done));
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

} // namespace

// Checks text from from up to size and returns how far it consists of whole characters. That is
// size, or, with complete false, the start of a last character that the end cuts off; with
// complete true such a character is a fault. The offset in a failure counts from text and names
// the first byte of the faulty character.
size_t validateUtf8(const char *text, size_t from, size_t size, bool complete)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    size_t i = from;
    for (;;) {
        i += plainRun(s + i, size - i);
        if (i >= size)
            return size;
        const unsigned char lead = s[i];
        // plainRun takes every allowed ASCII character, so a byte below 0x80 that stops it can
        // only be a forbidden control character.
        if (lead < 0x80)
            throw ReadFailure { i,
                QStringLiteral("the character %1 is not allowed in XML").arg(codePoint(lead)) };
        int extra;
        char32_t c;
        char32_t minimum;
        // C0 and C1 are left out because they could only begin a needlessly long form of an ASCII
        // character. Bytes above F4, excluded further down, would lead past 0x10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            c = lead & 0x1F;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            c = lead & 0x0F;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            c = lead & 0x07;
            minimum = 0x10000;
        } else {
            throw ReadFailure { i,
                QStringLiteral("invalid UTF-8: the byte 0x%1 cannot begin a "
                               "character")
                    .arg(QString::number(lead, 16).toUpper()) };
        }
        for (int k = 1; k <= extra; ++k) {
            // The bytes are tested in order, so a wrong byte before the cut is a fault at once,
            // even when more text is still to come.
            if (i + k >= size) {
                if (!complete)
                    return i;
                throw ReadFailure { i,
                    QStringLiteral("invalid UTF-8: an incomplete byte sequence") };
            }
            if ((s[i + k] & 0xC0) != 0x80)
                throw ReadFailure { i,
                    QStringLiteral("invalid UTF-8: an incomplete byte sequence") };
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        // minimum catches characters written with too many bytes: E0 80 AF gives 0x2F, which is
        // below 0x800. F4 90 80 80 gives 0x110000 and fails the upper bound.
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
            throw ReadFailure { i,
                QStringLiteral("invalid UTF-8: a byte sequence that does not "
                               "stand for a character") };
        // Surrogates are already ruled out and c is at least 0x80, so this only meets U+FFFE and
        // U+FFFF.
        if (!isXmlChar(c))
            throw ReadFailure { i,
                QStringLiteral("the character %1 is not allowed in XML").arg(codePoint(c)) };
        i += static_cast<size_t>(extra) + 1;
    }
}

namespace {

// The text of a UTF-8, US-ASCII or ISO-8859-1 input whose first bytes are in head, read in pieces
// of readSize and copied as UTF-8, each piece checked while it is in the cache. With leaveOutBlanks
// the blanks between tags are left out, and a fault of the characters raises ReadFailure without
// a place; otherwise the failure carries the text before the fault.
Utf8Buffer copyText(Input &input, const QByteArray &head, Detected detected, size_t total,
    size_t readSize, bool leaveOutBlanks, LineIndex *lines)
{
    const bool latin1 = detected.encoding == Encoding::Latin1;
    const bool ascii = detected.encoding == Encoding::Ascii;
    // Room for the worst case; pages that stay unwritten take no memory, and the room behind the
    // text is handed back. An ISO-8859-1 text takes at least as many bytes as the file.
    Utf8Buffer buffer(latin1 ? 2 * total : total);
    // The head comes first, then pieces of readSize after the (at most three) bytes of a
    // character that the piece before cut off.
    const auto piece = std::make_unique<char[]>(
        std::max(static_cast<size_t>(head.size()), size_t(3)) + readSize);
    const size_t fromHead = static_cast<size_t>(head.size()) - detected.bomLength;
    std::memcpy(piece.get(), head.constData() + detected.bomLength, fromHead);
    size_t carried = fromHead;
    size_t remaining = total - static_cast<size_t>(head.size());
    BlankDropper dropper(leaveOutBlanks, lines, buffer.data());
    char *out = buffer.data();
    // The text before a fault at place in the piece: only a text held as it is can place it.
    auto before = [&](size_t place) {
        return leaveOutBlanks ? std::string()
                              : std::string(buffer.data(), out) + std::string(piece.get(), place);
    };
    auto copyUtf8 = [](const char *data, size_t size, char *to) {
        std::memcpy(to, data, size);
        return to + size;
    };
    auto convert = [&](const char *data, size_t size, char *to) {
        size_t bad = noOffset;
        char *end = convertLatin1(reinterpret_cast<const unsigned char *>(data), size, to, &bad);
        if (bad != noOffset)
            throw ReadFailure { 0,
                QStringLiteral("the character %1 is not allowed in XML")
                    .arg(codePoint(static_cast<unsigned char>(data[bad]))),
                leaveOutBlanks ? std::string() : std::string(buffer.data(), end) };
        return end;
    };
    for (;;) {
        const size_t got = remaining > 0
            ? readFully(input, piece.get() + carried, std::min(readSize, remaining))
            : 0;
        remaining -= got;
        const size_t have = carried + got;
        const bool complete = got == 0;
        if (latin1) {
            out = dropper.copy(piece.get(), have, out, convert);
            carried = 0;
        } else {
            const auto *u = reinterpret_cast<const unsigned char *>(piece.get());
            // A byte above 0x7F is a fault of its own here, named before UTF-8's checks.
            for (size_t i = ascii ? plainRun(u, have) : have; i < have; ++i)
                if (u[i] >= 0x80)
                    throw ReadFailure { 0,
                        QStringLiteral("the byte 0x%1 is not a US-ASCII character, "
                                       "but the file declares US-ASCII")
                            .arg(QString::number(u[i], 16).toUpper()),
                        before(i) };
            // A character cut off by the end of the piece waits for the next one.
            size_t checked;
            try {
                checked = validateUtf8(piece.get(), 0, have, complete);
            } catch (ReadFailure &failure) {
                failure.prefix = before(failure.offset);
                throw;
            }
            out = dropper.copy(piece.get(), checked, out, copyUtf8);
            carried = have - checked;
            std::memmove(piece.get(), piece.get() + checked, carried);
        }
        if (complete)
            break;
    }
    dropper.finish(out);
    buffer.setSize(static_cast<size_t>(out - buffer.data()));
    buffer.charactersChecked = true;
    return buffer;
}

} // namespace

Utf8Buffer toUtf8(Input &input, bool leaveOutBlanks, size_t readSize, LineIndex *lines)
{
    const size_t total = static_cast<size_t>(std::max<qint64>(0, input.size()));
    QByteArray head(static_cast<qsizetype>(std::min<size_t>(total, 1024)), Qt::Uninitialized);
    head.truncate(
        static_cast<qsizetype>(readFully(input, head.data(), static_cast<size_t>(head.size()))));
    const Detected detected = detectEncoding(head);
    const size_t bom = detected.bomLength;

    switch (detected.encoding) {
    case Encoding::Utf8:
    case Encoding::Ascii:
    case Encoding::Latin1:
        return copyText(input, head, detected, total, readSize, leaveOutBlanks, lines);
    case Encoding::Utf16LE:
    case Encoding::Utf16BE:
    case Encoding::Cp1250: {
        QByteArray bytes = head;
        bytes.resize(static_cast<qsizetype>(total));
        bytes.truncate(head.size()
            + static_cast<qsizetype>(readFully(
                input, bytes.data() + head.size(), total - static_cast<size_t>(head.size()))));
        // These are held as they are, blanks and all.
        Utf8Buffer buffer = detected.encoding == Encoding::Cp1250
            ? fromCp1250(bytes)
            : fromUtf16(bytes, bom, detected.encoding == Encoding::Utf16LE);
        if (lines)
            lines->build(buffer.data(), buffer.size());
        return buffer;
    }
    }
    Utf8Buffer empty(0);
    empty.setSize(0);
    return empty;
}

} // namespace MapReader::detail
