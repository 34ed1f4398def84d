/*
 * Words the faults of an XML text and works out where they stand in it. The functions share no
 * state, and those that read the text take it as a pointer and a size, so they need no closing
 * NUL. A byte offset links them: findTagProblem gives one with its reason, offsetInValue derives
 * one from an index within a parsed value, and locate turns one into a line and a column.
 */
#include "map/reader/ReadErrors.h"

#include "map/reader/ByteScans.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace MapReader::detail {

QString codePoint(char32_t c)
{
    // The width of 4 is a minimum: 0xB gives "U+000B", while 0x1F600 keeps its five digits.
    // toUpper is there for the hex digits, which arg writes in lower case.
    return QStringLiteral("U+%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper();
}

QString describeStatus(pugi::xml_parse_status status)
{
    switch (status) {
    case pugi::status_out_of_memory:
        return QStringLiteral("out of memory");
    case pugi::status_unrecognized_tag:
        return QStringLiteral("a \"<\" that does not begin a tag, comment or other markup");
    case pugi::status_bad_pi:
        return QStringLiteral("a malformed processing instruction or XML declaration");
    case pugi::status_bad_comment:
        return QStringLiteral("a malformed or unclosed comment");
    case pugi::status_bad_cdata:
        return QStringLiteral("a malformed or unclosed CDATA section");
    case pugi::status_bad_doctype:
        return QStringLiteral("a malformed document type declaration");
    case pugi::status_bad_pcdata:
        return QStringLiteral("malformed text");
    case pugi::status_bad_start_element:
        return QStringLiteral("a malformed start tag");
    case pugi::status_bad_attribute:
        return QStringLiteral("a malformed attribute (a name, \"=\" and a value in quotes are "
                              "expected)");
    case pugi::status_bad_end_element:
        return QStringLiteral("a malformed end tag");
    case pugi::status_end_element_mismatch:
        return QStringLiteral("an end tag that does not match the open element");
    case pugi::status_append_invalid_root:
    case pugi::status_no_document_element:
        return QStringLiteral("no root element");
    // Statuses without a wording of their own, such as pugixml's internal error, end here, so a
    // reason is never empty.
    default:
        return QStringLiteral("a fault in the XML text");
    }
}

std::optional<TagProblem> findTagProblem(const char *text, size_t size)
{
    // The names of the elements still open, the innermost last. They are views into text, so text
    // must stay in place during the walk.
    std::vector<std::string_view> open;
    // Markup without its terminator gives size, which ends the walk; elements still open are then
    // reported after the loop.
    auto skipPast = [&](size_t from, const char *terminator) -> size_t {
        const std::string_view rest(text + from, size - from);
        const size_t at = rest.find(terminator);
        return at == std::string_view::npos ? size : from + at + std::strlen(terminator);
    };
    auto nameAt = [&](size_t from) {
        size_t end = from;
        while (end < size && !isBlank(text[end]) && text[end] != '>' && text[end] != '/')
            ++end;
        return std::string_view(text + from, end - from);
    };
    size_t i = 0;
    while (i < size) {
        const char *lt = static_cast<const char *>(std::memchr(text + i, '<', size - i));
        if (!lt)
            break;
        i = static_cast<size_t>(lt - text);
        const std::string_view rest(text + i, size - i);
        // Comments and CDATA sections are tested before the general "<!" case, which ends at the
        // first ">" and would stop inside a comment that holds one.
        if (rest.starts_with("<!--")) {
            i = skipPast(i + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            i = skipPast(i + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            i = skipPast(i + 2, "?>");
        } else if (rest.starts_with("<!")) {
            i = skipPast(i + 2, ">");
        } else if (rest.starts_with("</")) {
            const std::string_view name = nameAt(i + 2);
            if (open.empty())
                return TagProblem { i,
                    QStringLiteral("the end tag \"</%1>\" has no start tag")
                        .arg(QString::fromUtf8(name.data(), name.size())) };
            if (name != open.back())
                return TagProblem { i,
                    QStringLiteral("the end tag \"</%1>\" does not match the start tag \"<%2>\"")
                        .arg(QString::fromUtf8(name.data(), name.size()),
                            QString::fromUtf8(open.back().data(), open.back().size())) };
            open.pop_back();
            i = skipPast(i + 2, ">");
        } else {
            const std::string_view name = nameAt(i + 1);
            size_t j = i + 1;
            // The sign that opened the current value, or 0 outside a value. Only the same sign
            // closes it, so neither an apostrophe nor a ">" ends a value in double quotes.
            char quote = 0;
            while (j < size && (quote || text[j] != '>')) {
                if (quote && text[j] == quote)
                    quote = 0;
                else if (!quote && (text[j] == '"' || text[j] == '\''))
                    quote = text[j];
                ++j;
            }
            if (j >= size)
                return TagProblem { size,
                    QStringLiteral("the file ends inside the tag \"<%1\"")
                        .arg(QString::fromUtf8(name.data(), name.size())) };
            // A slash right before the ">" marks an empty element: no end tag follows, so it must
            // not go on the stack.
            if (text[j - 1] != '/')
                open.push_back(name);
            i = j + 1;
        }
    }
    if (!open.empty())
        return TagProblem { size,
            QStringLiteral("the file ends before the element \"<%1>\" is closed")
                .arg(QString::fromUtf8(open.back().data(), open.back().size())) };
    return std::nullopt;
}

size_t offsetInValue(const char *text, size_t size, size_t valueOffset, size_t index)
{
    // For a value "a", CR, LF, "b" at offset 10, index 2 means the "b": the first step goes to 11,
    // the second takes the pair and goes to 13.
    size_t offset = valueOffset;
    for (size_t k = 0; k < index && offset < size; ++k)
        offset += (text[offset] == '\r' && offset + 1 < size && text[offset + 1] == '\n') ? 2 : 1;
    return offset;
}

Position locate(const char *text, size_t size, size_t offset)
{
    offset = std::min(offset, size);
    Position position { 1, 1 };
    for (size_t i = 0; i < offset; ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++position.line;
            position.column = 1;
        } else if (c == '\r') {
            // The CR of a pair is passed over and its LF counts the line; a CR alone counts by
            // itself.
            if (i + 1 < offset && text[i + 1] == '\n')
                continue;
            ++position.line;
            position.column = 1;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            // Bytes that continue a UTF-8 character are not counted: after "cé" the next character
            // has offset 3 and column 3, though "é" takes two bytes.
            ++position.column;
        }
    }
    return position;
}

} // namespace MapReader::detail
