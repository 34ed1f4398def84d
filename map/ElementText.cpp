#include "map/MapDocument.h"

#include "map/LogSink.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The node name under which a child of any kind is rendered: an element's or a processing
// instruction's own name (its target), "#text", "#cdata-section" or "#comment".
const char *nodeName(pugi::xml_node node)
{
    switch (node.type()) {
    case pugi::node_pcdata:
        return "#text";
    case pugi::node_cdata:
        return "#cdata-section";
    case pugi::node_comment:
        return "#comment";
    case pugi::node_doctype:
        return "#doctype";
    default:
        return node.name();
    }
}

// The text built up to a number of bytes: an element of a stranger's package may hold values
// of many MB, of which a log line quotes the beginning.
class BoundedText {
public:
    explicit BoundedText(size_t budget)
        : m_budget(budget)
    {
    }
    bool full() const { return m_out.size() >= m_budget; }
    void add(const char *text)
    {
        if (!full())
            m_out.append(text, strnlen(text, m_budget - m_out.size()));
    }
    const std::string &text() const { return m_out; }

private:
    size_t m_budget;
    std::string m_out;
};

} // namespace

QString elementText(pugi::xml_node element, qsizetype maxLength)
{
    if (!element)
        return {};
    // A character takes at most three bytes of UTF-8 for each of its UTF-16 units, so a text
    // cut at this many bytes still holds more than maxLength characters.
    const bool bounded = maxLength >= 0 && static_cast<size_t>(maxLength) < SIZE_MAX / 4;
    BoundedText out(bounded ? 3 * (static_cast<size_t>(maxLength) + 1) : SIZE_MAX);
    pugi::xml_node node = element;
    while (!out.full()) {
        out.add("<");
        out.add(nodeName(node));
        if (node.type() == pugi::node_element) {
            for (pugi::xml_attribute attribute = node.first_attribute(); attribute && !out.full();
                 attribute = attribute.next_attribute()) {
                out.add(" ");
                out.add(attribute.name());
                out.add("=\"");
                out.add(attribute.value());
                out.add("\"");
            }
        }
        if (const pugi::xml_node child = node.first_child()) {
            out.add(">");
            node = child;
            continue;
        }
        out.add("/>");
        for (;;) {
            if (node == element) {
                const QString text = QString::fromUtf8(out.text());
                return bounded ? shortenedText(text, maxLength) : text;
            }
            if (const pugi::xml_node next = node.next_sibling()) {
                node = next;
                break;
            }
            node = node.parent();
            out.add("</");
            out.add(nodeName(node));
            out.add(">");
        }
    }
    return shortenedText(QString::fromUtf8(out.text()), maxLength);
}
