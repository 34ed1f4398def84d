#pragma once

// Text decoding: the encoding a map is written in (a byte-order mark, or the XML declaration's
// encoding), its conversion to UTF-8 for the parser, and the UTF-8 check of every character.

#include "platform/Error.h"
#include "platform/Memory.h"

#include <pugixml.hpp>

#include <cstddef>
#include <cstring>

class LineIndex;

namespace MapReader {
class Input;
}

namespace MapReader::detail {

// A UTF-8 buffer from pugixml's allocator, ending in one NUL that belongs to the buffer; the
// parser takes it over and parses it in place. Zero bytes of padding follow the NUL, so that
// the names in the text can be read a word at a time.
class Utf8Buffer {
public:
    static constexpr size_t padding = 8;

    // Room for capacity bytes of text; nothing is written until the text comes, so pages of the
    // room that the text does not reach take no memory. The text ends with setSize().
    explicit Utf8Buffer(size_t capacity)
        : m_data(
            static_cast<char *>(pugi::get_memory_allocation_function()(capacity + 1 + padding)))
        , m_size(capacity)
    {
        if (!m_data)
            throw PlodexError(QStringLiteral("Out of memory"));
    }
    ~Utf8Buffer()
    {
        if (m_data)
            pugi::get_memory_deallocation_function()(m_data);
    }
    Utf8Buffer(Utf8Buffer &&other) noexcept
        : charactersChecked(other.charactersChecked)
        , m_data(other.m_data)
        , m_size(other.m_size)
    {
        other.m_data = nullptr;
    }
    Utf8Buffer(const Utf8Buffer &) = delete;
    Utf8Buffer &operator=(const Utf8Buffer &) = delete;

    char *data() const { return m_data; }
    size_t size() const { return m_size; }
    // The text is the first size bytes (at most the capacity); the room behind it goes back to
    // the allocator when it can take it.
    void setSize(size_t size)
    {
        m_size = size;
        std::memset(m_data + size, 0, 1 + padding);
        Memory::shrinkLast(m_data, size + 1 + padding);
    }
    char *release()
    {
        char *data = m_data;
        m_data = nullptr;
        return data;
    }

    // Set when the conversion has already checked every character.
    bool charactersChecked = false;

private:
    char *m_data;
    size_t m_size;
};

// The input is read and checked in pieces (chunks) of this size, each while it is still in the
// cache.
inline constexpr size_t pieceSize = 256 << 10;

// Appends the character c to out as UTF-8.
void putUtf8(char *&out, char32_t c);

// Whether XML allows the character c.
bool isXmlChar(char32_t c);

// Checks text[from, size): well-formed UTF-8 made of characters that XML allows. Returns size,
// or, when more text may follow (complete false), where a character begins whose bytes run past
// size. Raises ReadFailure at the offset of the first fault.
size_t validateUtf8(const char *text, size_t from, size_t size, bool complete);

// The input's text as UTF-8 without a byte-order mark; raises ReadFailure. The common cases
// (UTF-8 and ISO-8859-1) go in pieces from the input into the buffer that the parser takes over,
// so a map is held once, not twice, and their characters are checked on the way. With
// leaveOutBlanks, their blanks between tags are left out (see BlankDropper) and a failure does
// not say where it is. With lines, they get where the lines of the file begin in the text
// returned, blanks left out or not.
Utf8Buffer toUtf8(
    Input &input, bool leaveOutBlanks, size_t readSize = pieceSize, LineIndex *lines = nullptr);

} // namespace MapReader::detail
