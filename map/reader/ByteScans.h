#pragma once

// The reader's byte scans: every loop that looks at sixteen bytes at a time with SSE2 stands here
// beside the plain loop that does the same where SSE2 is missing. They run over every byte of a
// map, in the conversion to UTF-8, the blank dropper and the tree check, so they are kept in a
// header where the compiler can inline them into those loops.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace MapReader::detail {

// XML's whitespace: space, tab, carriage return and line feed (the blanks of this reader).
inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

constexpr uint64_t everyByte(unsigned char c)
{
    return 0x0101010101010101ULL * c;
}

// For a word of eight bytes below 0x80: the top bit set in each byte that is a control character
// XML forbids (below 0x20, other than tab, line feed and carriage return). Exact per byte, since
// no sum carries into the next byte.
inline uint64_t forbiddenControls(uint64_t word)
{
    constexpr uint64_t high = everyByte(0x80);
    const uint64_t control = ~(word + everyByte(0x60)) & high;
    if (!control)
        return 0;
    auto equal = [&](unsigned char c) { return ~((word ^ everyByte(c)) + everyByte(0x7F)) & high; };
    return control & ~(equal('\t') | equal('\n') | equal('\r'));
}

// How many bytes from s on, at most size, are ASCII characters that XML allows: no byte above
// 0x7F and no control character but tab, line feed and carriage return. Sixteen bytes at a time
// where the processor has SSE2 (every x86-64 one), then words of eight.
inline size_t plainRun(const unsigned char *s, size_t size)
{
    size_t i = 0;
#ifdef __SSE2__
    const __m128i blank = _mm_set1_epi8(0x20);
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    for (; i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        // Compared as signed bytes, those above 0x7F are below the blank too.
        const __m128i low = _mm_cmplt_epi8(bytes, blank);
        const __m128i allowed = _mm_or_si128(_mm_cmpeq_epi8(bytes, tab),
            _mm_or_si128(_mm_cmpeq_epi8(bytes, lineFeed), _mm_cmpeq_epi8(bytes, carriageReturn)));
        if (const int stops = _mm_movemask_epi8(_mm_andnot_si128(allowed, low)))
            return i + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(stops)));
    }
#endif
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, s + i, 8);
        if ((word & everyByte(0x80)) || forbiddenControls(word))
            break;
    }
    while (i < size && s[i] < 0x80 && (s[i] >= 0x20 || s[i] == 0x9 || s[i] == 0xA || s[i] == 0xD))
        ++i;
    return i;
}

// Where in in[from, size) the first of the signs a, b and c stands, or size. Sixteen bytes at a
// time where the processor has SSE2.
[[gnu::always_inline]] inline size_t findFirstOf(
    const char *in, size_t from, size_t size, char a, char b, char c)
{
    size_t i = from;
#ifdef __SSE2__
    const __m128i first = _mm_set1_epi8(a);
    const __m128i second = _mm_set1_epi8(b);
    const __m128i third = _mm_set1_epi8(c);
    for (; i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, first),
            _mm_or_si128(_mm_cmpeq_epi8(bytes, second), _mm_cmpeq_epi8(bytes, third)));
        if (const int mask = _mm_movemask_epi8(hits))
            return i + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(mask)));
    }
#endif
    while (i < size && in[i] != a && in[i] != b && in[i] != c)
        ++i;
    return i;
}

// Goes through a tag sixteen bytes at a time: the quotes of a block, counted from its start, tell
// which of its ">" stand inside a value. inside says whether i is inside a value in double quotes.
// Returns the place of the ">" that ends the tag, with ended set; or where it stopped (before the
// last sixteen bytes, or at a block holding an apostrophe, which the byte-wise way takes), with
// inside saying whether that place is inside a value. Without SSE2 it returns i at once and the
// byte-wise way takes the whole tag.
[[gnu::always_inline]] inline size_t skipTagBlocks(
    const char *in, size_t i, size_t size, bool &inside, bool &ended)
{
    ended = false;
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i apostrophe = _mm_set1_epi8('\'');
    const __m128i end = _mm_set1_epi8('>');
    unsigned insideMask = inside ? 0xFFFFu : 0u;
    for (; i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, apostrophe)))
            break;
        auto quotes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote)));
        const auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, end)));
        // Bit k: an odd number of quotes at places up to k.
        unsigned odd = quotes;
        odd ^= odd << 1;
        odd ^= odd << 2;
        odd ^= odd << 4;
        odd ^= odd << 8;
        odd = (odd ^ insideMask) & 0xFFFFu;
        if (const unsigned outside = ends & ~odd) {
            ended = true;
            return i + static_cast<size_t>(std::countr_zero(outside));
        }
        insideMask = (odd & 0x8000u) ? 0xFFFFu : 0u;
    }
    inside = insideMask != 0;
#else
    (void)in;
    (void)size;
    (void)inside;
#endif
    return i;
}

// Characters that end a plain run when values are checked: NUL, and per kind the signs that
// need a closer look.
using CharTable = std::array<bool, 256>;

constexpr CharTable makeStops(const char *signs)
{
    CharTable table {};
    table[0] = true;
    for (const char *s = signs; *s; ++s)
        table[static_cast<unsigned char>(*s)] = true;
    return table;
}

inline constexpr CharTable attributeStops = makeStops("&<");
inline constexpr CharTable textStops = makeStops("&]");

inline const char *findStop(const char *text, const CharTable &stops)
{
    while (!stops[static_cast<unsigned char>(*text)])
        ++text;
    return text;
}

// The first NUL, "&" or "<" from text on: where a value holds something to look at closely, or its
// end. With SSE2 sixteen bytes at a time. The loads are aligned, so none reaches into a page that
// the text does not touch; they may read bytes after the NUL within the same sixteen, which is why
// AddressSanitizer is told to leave the loads alone.
#ifdef __SSE2__
__attribute__((no_sanitize_address)) inline unsigned valueStops(const char *block)
{
    const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i *>(block));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()),
            _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('&')),
                _mm_cmpeq_epi8(bytes, _mm_set1_epi8('<'))))));
}
#endif

inline const char *findValueStop(const char *text)
{
#ifdef __SSE2__
    const auto address = reinterpret_cast<uintptr_t>(text);
    const char *block = reinterpret_cast<const char *>(address & ~uintptr_t(15));
    if (const unsigned first = valueStops(block) >> (address & 15))
        return text + std::countr_zero(first);
    for (;;) {
        block += 16;
        if (const unsigned mask = valueStops(block))
            return block + std::countr_zero(mask);
    }
#else
    return findStop(text, attributeStops);
#endif
}

} // namespace MapReader::detail
