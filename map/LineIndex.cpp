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
    *this = LineIndex();
    addHeld(text, size, 0);
    finish(size);
}

void LineIndex::addHeld(const char *part, size_t size, size_t at)
{
    addPart(part, size, at, true);
}

void LineIndex::addLeftOut(const char *part, size_t size, size_t at)
{
    addPart(part, size, at, false);
}

void LineIndex::addPart(const char *part, size_t size, size_t at, bool heldPart)
{
    if (size == 0)
        return;
    if (m_returnEnded) {
        m_returnEnded = false;
        if (part[0] != '\n')
            begin(m_returnBegins, 1);
    }
    // The lines of a part left out all begin at at: they are counted, then added at once.
    std::uint64_t leftOut = 0;
    size_t i = 0;
    while (i < size) {
        if (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, part + i, 8);
            if (!holdsBreak(word)) {
                i += 8;
                continue;
            }
        }
        const size_t end = std::min(size, i + 8);
        for (; i < end; ++i) {
            const char c = part[i];
            if (c != '\n' && c != '\r')
                continue;
            if (c == '\r') {
                if (i + 1 == size) {
                    // The next part says whether a line feed follows.
                    m_returnEnded = true;
                    m_returnBegins = heldPart ? at + i + 1 : at;
                    continue;
                }
                if (part[i + 1] == '\n')
                    continue;
            }
            if (heldPart)
                begin(at + i + 1, 1);
            else
                ++leftOut;
        }
    }
    if (leftOut > 0)
        begin(at, leftOut);
}

void LineIndex::begin(size_t offset, std::uint64_t count)
{
    while (offset >> blockBits > m_blocks.size())
        closeBlock();
    const auto within = static_cast<std::uint16_t>(offset & (blockSize - 1));
    if (!m_pending.empty() && m_pending.back().offset == within)
        m_pending.back().count += count;
    else
        m_pending.push_back({ within, count });
}

void LineIndex::closeBlock()
{
    Block done;
    done.linesBefore = m_lines;
    for (const Begin &begun : m_pending)
        done.begins += begun.count;
    done.bitmap = done.begins > mostOffsets;
    if (done.bitmap) {
        done.at = m_bitmaps.size();
        done.extraAt = m_extraOffsets.size();
        m_bitmaps.resize(m_bitmaps.size() + bitmapWords, 0);
        std::uint64_t extra = 0;
        for (const Begin &begun : m_pending) {
            m_bitmaps[done.at + begun.offset / 64] |= std::uint64_t(1) << (begun.offset % 64);
            if (begun.count > 1) {
                extra += begun.count - 1;
                m_extraOffsets.push_back(begun.offset);
                m_extraLines.push_back(extra);
                ++done.extras;
            }
        }
    } else {
        done.at = m_offsets.size();
        for (const Begin &begun : m_pending)
            m_offsets.insert(m_offsets.end(), static_cast<size_t>(begun.count), begun.offset);
    }
    m_lines += done.begins;
    m_pending.clear();
    m_blocks.push_back(done);
}

void LineIndex::finish(size_t size)
{
    if (m_returnEnded) {
        m_returnEnded = false;
        begin(m_returnBegins, 1);
    }
    // A line may begin at size itself, after a break that ends the text.
    while (m_blocks.size() < size / blockSize + 1)
        closeBlock();
    m_size = size;
    m_offsets.shrink_to_fit();
    m_extraOffsets.shrink_to_fit();
    m_extraLines.shrink_to_fit();
    m_pending = std::vector<Begin>();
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
        const std::uint16_t *first = m_extraOffsets.data() + block.extraAt;
        const auto extras
            = static_cast<size_t>(std::upper_bound(first, first + block.extras, within) - first);
        if (extras > 0)
            lines += m_extraLines[block.extraAt + extras - 1];
    } else {
        const std::uint16_t *first = m_offsets.data() + block.at;
        lines += static_cast<std::uint64_t>(
            std::upper_bound(first, first + static_cast<size_t>(block.begins), within) - first);
    }
    return static_cast<qint64>(lines);
}
