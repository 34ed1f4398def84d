/*
 * Parses attribute text into a sign and a 64-bit magnitude, then narrows that to the range of each
 * reader; text that is no number and values out of range both end as 0.
 */
#include "map/NumberReader.h"

#include "platform/HexDigit.h"

#include <optional>

namespace {
struct Parsed {
    bool negative = false;
    quint64 magnitude = 0; // capped just above 2^32 so that overflow is seen without wrapping
};

// The shared part of both readers; nothing when the text is not a number.
std::optional<Parsed> parse(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    Parsed result;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        result.negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < text.size()) {
        const QChar c = text[i];
        if (c == u'$' || c == u'x' || c == u'X') {
            base = 16;
            ++i;
        } else if (c == u'0' && i + 1 < text.size()
            && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
            base = 16;
            i += 2;
        } else if (c == u'%') {
            base = 2;
            ++i;
        } else if (c == u'&') {
            base = 8;
            ++i;
        }
    }
    // A bare sign or a prefix such as 0x ends here; a lone 0 does not, as it needs a following x
    // to count as a prefix.
    if (i >= text.size())
        return std::nullopt;
    // At most 2^33 * 16 + 15 is reached before capping, far within 64 bits, and the cap lies above
    // the limits of both readers.
    constexpr quint64 cap = quint64(1) << 33;
    for (; i < text.size(); ++i) {
        const int digit = hexDigitValue(text[i].unicode());
        // Refuses a 2 in base 2 or an a in base 10, for example.
        if (digit < 0 || digit >= base)
            return std::nullopt;
        result.magnitude = result.magnitude * base + digit;
        if (result.magnitude > cap)
            result.magnitude = cap;
    }
    return result;
}
} // namespace

namespace NumberReader {

qint32 readInt(QStringView text)
{
    const auto parsed = parse(text);
    if (!parsed)
        return 0;
    if (parsed->negative) {
        // 2^31 itself passes, so -2147483648 can be read; the negation is done in 64 bits because
        // 2^31 does not fit a qint32.
        if (parsed->magnitude > quint64(1) << 31)
            return 0;
        return static_cast<qint32>(-static_cast<qint64>(parsed->magnitude));
    }
    if (parsed->magnitude > quint64(INT32_MAX))
        return 0;
    return static_cast<qint32>(parsed->magnitude);
}

quint16 readPlaceholderNumber(QStringView text)
{
    const auto parsed = parse(text);
    if (!parsed || parsed->magnitude > quint64(UINT32_MAX))
        return 0;
    if (parsed->negative)
        return 0;
    // Keeps the low 16 bits: 65537 gives 1 and 4294967295 gives 65535.
    return static_cast<quint16>(parsed->magnitude & 0xFFFF);
}

} // namespace NumberReader
