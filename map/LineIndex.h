#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <vector>

// Where the lines of a text begin (after a line feed, a carriage return and line feed, or a lone
// carriage return), in little memory whatever the lines: each 64 KB of the text keeps the offsets
// of the lines begun in it as 16-bit numbers, or, when more than 4,096 lines begin there, a bit
// for each of its bytes. A map's lines of a hundred bytes take 2 % of the text, a file of blank
// lines an eighth; a list of full offsets takes eight bytes a line, eight times such a file.
class LineIndex {
public:
    void build(const char *text, size_t size);
    bool isEmpty() const { return m_blocks.empty(); }
    // The line on which the byte at offset lies, the first being 1; 0 when nothing was built.
    qint64 lineOf(size_t offset) const;

private:
    static constexpr unsigned blockBits = 16;
    static constexpr size_t blockSize = size_t(1) << blockBits;
    static constexpr size_t bitmapWords = blockSize / 64;
    // As many 16-bit offsets take as much room as a bitmap of the block.
    static constexpr size_t mostOffsets = bitmapWords * 4;
    struct Block {
        std::uint64_t linesBefore = 0; // lines begun before the block, the first line included
        std::uint32_t begins = 0; // lines begun in the block
        bool bitmap = false;
        size_t at = 0; // where its offsets (m_offsets) or its bitmap (m_bitmaps) start
    };
    std::vector<Block> m_blocks;
    std::vector<std::uint16_t> m_offsets;
    std::vector<std::uint64_t> m_bitmaps;
    size_t m_size = 0;
};
