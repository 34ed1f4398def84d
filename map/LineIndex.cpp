/*
 * Turns byte offsets in a text into line numbers counted from 0, where a line feed, a carriage
 * return or the pair of both is one break. Parts arrive in ascending order of their position; each
 * break found records where the next line begins, and the begins gather in one open block until a
 * later offset or finish() closes it. A closed block keeps the lines begun before it and its own
 * begins, as a sorted list when they are few or as a bitmap when they are many. A lookup therefore
 * searches a single block, and needs finish() to have run after the last part.
 */
#include "map/LineIndex.h"

#include "map/reader/ByteScans.h"

#include <algorithm>
#include <bit>

using MapReader::detail::findFirstOf;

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
    // The previous part ended in a carriage return. Unless a line feed opens this part, that
    // return was a break by itself; otherwise the line feed is counted below and the pair stays
    // one break.
    if (m_returnEnded) {
        m_returnEnded = false;
        if (part[0] != '\n')
            begin(m_returnBegins, 1);
    }
    if (!heldPart) {
        // Blanks, most of them breaks: counted a byte at a time, their lines all begun at at.
        std::uint64_t lines = 0;
        // Stops one byte early because a return needs its successor to be judged. For "\n\r\n\r"
        // this counts 2 lines, and the last return stays pending.
        for (size_t i = 0; i + 1 < size; ++i)
            lines += part[i] == '\n' || (part[i] == '\r' && part[i + 1] != '\n');
        lines += part[size - 1] == '\n';
        if (lines > 0)
            begin(at, lines);
        if (part[size - 1] == '\r') {
            // The next part says whether a line feed follows.
            m_returnEnded = true;
            m_returnBegins = at;
        }
        return;
    }
    for (size_t i = findFirstOf(part, 0, size, '\n', '\r', '\r'); i < size;
         i = findFirstOf(part, i + 1, size, '\n', '\r', '\r')) {
        if (part[i] == '\r') {
            if (i + 1 == size) {
                m_returnEnded = true;
                m_returnBegins = at + i + 1;
                break;
            }
            // The line begins after the line feed, which the next search finds.
            if (part[i + 1] == '\n')
                continue;
        }
        begin(at + i + 1, 1);
    }
}

void LineIndex::begin(size_t offset, std::uint64_t count)
{
    // The open block's index is m_blocks.size(), so blocks without a begin are closed empty on the
    // way. Offsets must not decrease: a closed block takes no more begins.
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
        // A bit can mark only one begin per offset, so the surplus goes into a running sum. Counts
        // 3 at offset 5 and 2 at offset 12 set two bits and store the sums 2 and 3.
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
        // An offset is repeated once for each line begun there, so the search in lineOf() counts
        // them all.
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
    // An offset past the end gets the text's last line, and the block index stays in range.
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
        // Shifting a 64-bit value by 64 is undefined, so bit 63 has its own case.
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
        // upper_bound counts a begin equal to the offset too: a line's first byte already belongs
        // to it.
        lines += static_cast<std::uint64_t>(
            std::upper_bound(first, first + static_cast<size_t>(block.begins), within) - first);
    }
    return static_cast<qint64>(lines);
}
