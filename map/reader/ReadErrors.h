#pragma once

// The reader's faults: what the checks raise, how a fault is worded, and how it is placed by the
// line and column of the file.

#include <QString>
#include <pugixml.hpp>

#include <cstddef>
#include <optional>
#include <string>

namespace MapReader::detail {

inline constexpr size_t noOffset = static_cast<size_t>(-1);

// A failure found at a byte offset of the text as handed to the parser (UTF-8, without BOM).
// A failure found while converting the file carries the text before the fault instead.
struct ReadFailure {
    size_t offset;
    QString reason;
    std::optional<std::string> prefix = std::nullopt;
};

// Raised from the checks after parsing: a byte offset into the text as parsed, plus, for a
// fault inside a value, the index of the character within the value as the parser left it.
struct ValueFailure {
    size_t valueOffset;
    size_t indexInValue;
    QString reason;
};

// A character as a fault names it: "U+0001".
QString codePoint(char32_t c);

// pugixml's status as a reason.
QString describeStatus(pugi::xml_parse_status status);

struct TagProblem {
    size_t offset;
    QString reason;
};

// Walks the tags of a text that pugixml rejected, to say which element is unclosed or which end
// tag does not match; only used to word an error.
std::optional<TagProblem> findTagProblem(const char *text, size_t size);

// The offset of the character at index within a value that begins at valueOffset: the parser
// turned each CR LF into one character.
size_t offsetInValue(const char *text, size_t size, size_t valueOffset, size_t index);

struct Position {
    qsizetype line;
    qsizetype column;
};

// The line and column (both from 1, a column counting characters) of a byte offset of a text.
Position locate(const char *text, size_t size, size_t offset);

} // namespace MapReader::detail
