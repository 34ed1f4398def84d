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
//
// The text indexed may be a file with parts left out (the blanks between tags): the lines of a
// part left out begin where the text goes on after it, so that a byte of the text held lies on
// the line of the file it came from. Many lines can then begin at one offset; beyond the bits of
// a block, each such offset keeps its count.
class LineIndex {
public:
    // Indexes a text held whole.
    void build(const char *text, size_t size);

    // Indexes a text given in parts, in the order of the file, each a part held (it lies at the
    // offset at of the text) or one left out (the text goes on at at after it); finish() with
    // the size of the text held ends it. A carriage return that ends a part and a line feed that
    // begins the next are one break.
    void addHeld(const char *part, size_t size, size_t at);
    void addLeftOut(const char *part, size_t size, size_t at);
    void finish(size_t size);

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
        std::uint64_t begins = 0; // lines begun in the block
        bool bitmap = false;
        size_t at = 0; // where its offsets (m_offsets) or its bitmap (m_bitmaps) start
        // A bitmap's offsets at which more than one line begins (m_extraOffsets) and the lines
        // beyond the first begun there and at its earlier such offsets (m_extraLines).
        size_t extraAt = 0;
        std::uint32_t extras = 0;
    };
    // Lines begun at one offset of the block at hand.
    struct Begin {
        std::uint16_t offset;
        std::uint64_t count;
    };

    // Where a part's breaks begin lines: at the offset after each break, or all at one offset.
    void addPart(const char *part, size_t size, size_t at, bool heldPart);
    void begin(size_t offset, std::uint64_t count);
    void closeBlock();

    std::vector<Block> m_blocks;
    std::vector<std::uint16_t> m_offsets;
    std::vector<std::uint64_t> m_bitmaps;
    std::vector<std::uint16_t> m_extraOffsets;
    std::vector<std::uint64_t> m_extraLines;
    size_t m_size = 0;

    // While building.
    std::vector<Begin> m_pending; // of the block at hand (m_blocks.size())
    std::uint64_t m_lines = 1; // lines begun before the block at hand; the first begins at 0
    bool m_returnEnded = false; // the last part ended with a carriage return...
    size_t m_returnBegins = 0; // ...whose line, unless a line feed follows, begins here
};
