#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <vector>

// Where the lines of a text begin (after a line feed, a carriage return and line feed, or a lone
// carriage return), kept in a seventh of the text's size whatever its lines: a bit for each byte
// that begins a line and the count of lines begun before every 512 bytes. A list of the lines'
// offsets would take eight bytes a line, eight times the text for a file of blank lines.
class LineIndex {
public:
    void build(const char *text, size_t size);
    bool isEmpty() const { return m_before.empty(); }
    // The line on which the byte at offset lies, the first being 1; 0 when nothing was built.
    qint64 lineOf(size_t offset) const;

private:
    static constexpr size_t wordsAGroup = 8;
    std::vector<std::uint64_t> m_begins; // bit b of word w: byte 64 w + b begins a line
    std::vector<std::uint64_t> m_before; // lines begun before each group of wordsAGroup words
    size_t m_size = 0;
};
