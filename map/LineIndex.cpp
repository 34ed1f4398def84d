#include "map/LineIndex.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {
// A byte of the word is a line feed or a carriage return.
bool holdsBreak(std::uint64_t word)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const std::uint64_t lineFeeds = word ^ (ones * '\n');
    const std::uint64_t returns = word ^ (ones * '\r');
    return (((lineFeeds - ones) & ~lineFeeds) | ((returns - ones) & ~returns)) & highs;
}
} // namespace

void LineIndex::build(const char *text, size_t size)
{
    m_size = size;
    // A line may begin at size itself, after a break that ends the text.
    const size_t words = size / 64 + 1;
    m_begins.assign(words, 0);
    size_t i = 0;
    while (i < size) {
        if (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, text + i, 8);
            if (!holdsBreak(word)) {
                i += 8;
                continue;
            }
        }
        const size_t end = std::min(size, i + 8);
        for (; i < end; ++i) {
            if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == size || text[i + 1] != '\n'))) {
                const size_t begin = i + 1;
                m_begins[begin / 64] |= std::uint64_t(1) << (begin % 64);
            }
        }
    }
    m_before.assign((words + wordsAGroup - 1) / wordsAGroup, 0);
    std::uint64_t count = 1; // the first line begins at 0
    for (size_t w = 0; w < words; ++w) {
        if (w % wordsAGroup == 0)
            m_before[w / wordsAGroup] = count;
        count += static_cast<std::uint64_t>(std::popcount(m_begins[w]));
    }
}

qint64 LineIndex::lineOf(size_t offset) const
{
    if (m_before.empty())
        return 0;
    offset = std::min(offset, m_size);
    const size_t word = offset / 64;
    std::uint64_t lines = m_before[word / wordsAGroup];
    for (size_t w = word - word % wordsAGroup; w < word; ++w)
        lines += static_cast<std::uint64_t>(std::popcount(m_begins[w]));
    // The bits up to and including the offset's own.
    const unsigned bit = offset % 64;
    const std::uint64_t upTo = bit == 63 ? ~std::uint64_t(0) : (std::uint64_t(1) << (bit + 1)) - 1;
    lines += static_cast<std::uint64_t>(std::popcount(m_begins[word] & upTo));
    return static_cast<qint64>(lines);
}
