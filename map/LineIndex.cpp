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
    m_blocks.clear();
    m_offsets.clear();
    m_bitmaps.clear();
    // A line may begin at size itself, after a break that ends the text.
    m_blocks.resize(size / blockSize + 1);
    std::vector<std::uint16_t> begins; // of the block at hand
    std::uint64_t lines = 1; // the first line begins at 0
    size_t block = 0;
    const auto closeBlock = [&] {
        Block &done = m_blocks[block];
        done.linesBefore = lines;
        done.begins = static_cast<std::uint32_t>(begins.size());
        done.bitmap = begins.size() > mostOffsets;
        if (done.bitmap) {
            done.at = m_bitmaps.size();
            m_bitmaps.resize(m_bitmaps.size() + bitmapWords, 0);
            for (const std::uint16_t offset : begins)
                m_bitmaps[done.at + offset / 64] |= std::uint64_t(1) << (offset % 64);
        } else {
            done.at = m_offsets.size();
            m_offsets.insert(m_offsets.end(), begins.begin(), begins.end());
        }
        lines += begins.size();
        begins.clear();
        ++block;
    };
    const auto begin = [&](size_t offset) {
        while (offset >> blockBits > block)
            closeBlock();
        begins.push_back(static_cast<std::uint16_t>(offset & (blockSize - 1)));
    };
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
            if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == size || text[i + 1] != '\n')))
                begin(i + 1);
        }
    }
    while (block < m_blocks.size())
        closeBlock();
    m_offsets.shrink_to_fit();
}

qint64 LineIndex::lineOf(size_t offset) const
{
    if (m_blocks.empty())
        return 0;
    offset = std::min(offset, m_size);
    const Block &block = m_blocks[offset >> blockBits];
    const auto within = static_cast<std::uint16_t>(offset & (blockSize - 1));
    std::uint64_t lines = block.linesBefore;
    if (block.bitmap) {
        const std::uint64_t *words = m_bitmaps.data() + block.at;
        for (size_t w = 0; w < within / 64; ++w)
            lines += static_cast<std::uint64_t>(std::popcount(words[w]));
        // The bits up to and including the offset's own.
        const unsigned bit = within % 64;
        const std::uint64_t upTo
            = bit == 63 ? ~std::uint64_t(0) : (std::uint64_t(1) << (bit + 1)) - 1;
        lines += static_cast<std::uint64_t>(std::popcount(words[within / 64] & upTo));
    } else {
        const std::uint16_t *first = m_offsets.data() + block.at;
        lines += static_cast<std::uint64_t>(
            std::upper_bound(first, first + block.begins, within) - first);
    }
    return static_cast<qint64>(lines);
}
