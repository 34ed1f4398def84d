/*
 * Turns a pugixml document into the game's text form: write() puts the declaration first, then has
 * writeTree walk each remaining top-level node, and the bytes collect in one Output on their way
 * to the sink. The walk is a template over a tree type, so the same code runs on the raw records
 * or on pugixml's public interface, as NodeRecords::usable() decides. Escape tables built at
 * compile time tell Output which bytes to replace. Output does not flush when destroyed, so
 * write() has to finish with flush().
 */
#include "map/MapWriter.h"

#include "map/NodeRecords.h"

#include <array>
#include <cstring>
#include <memory>

namespace MapWriter {
namespace {

// Escape tables: 0 copies a byte, 1 ends the string, any other value picks a replacement.
using EscapeTable = std::array<unsigned char, 256>;

// Indexed by the codes of makeTable, so the order of both must agree; codes 0 and 1 are never
// looked up here. The longest entry is six bytes, which the tail of 8 in putAttribute counts on.
const char *const replacements[] = {
    nullptr,
    nullptr,
    "&amp;",
    "&lt;",
    "&gt;",
    "&quot;",
    "&#x9;",
    "&#xA;",
    "&#xD;",
    "\r\n",
};

// Tab, line feed and carriage return in an attribute become character references because a parser
// turns literal ones into blanks. The text flag has no effect when attribute is set.
constexpr EscapeTable makeTable(bool attribute, bool text)
{
    EscapeTable table {};
    table[0] = 1;
    if (attribute) {
        table['&'] = 2;
        table['<'] = 3;
        table['"'] = 5;
        table['\t'] = 6;
        table['\n'] = 7;
        table['\r'] = 8;
    } else {
        // Line feeds of text, comments, CDATA and processing instructions are written as CR LF.
        table['\n'] = 9;
        if (text) {
            table['&'] = 2;
            table['<'] = 3;
            table['>'] = 4;
        }
    }
    return table;
}

constexpr EscapeTable attributeEscapes = makeTable(true, false);
constexpr EscapeTable textEscapes = makeTable(false, true);
constexpr EscapeTable rawEscapes = makeTable(false, false);

class Output {
public:
    explicit Output(Sink &sink)
        : m_sink(sink)
        , m_buffer(std::make_unique<char[]>(capacity))
    {
    }

    void put(char c)
    {
        if (m_used == capacity)
            flush();
        m_buffer[m_used++] = c;
    }

    void put(const char *data, size_t size)
    {
        // A piece larger than the whole buffer goes straight to the sink, after the flush so that
        // the order of bytes holds.
        if (size > capacity - m_used) {
            flush();
            if (size > capacity) {
                m_sink.write(data, size);
                return;
            }
        }
        std::memcpy(m_buffer.get() + m_used, data, size);
        m_used += size;
    }

    void put(const char *text) { put(text, std::strlen(text)); }

    // Copies unescaped runs in one piece and puts replacements between them: x, a line feed and y
    // with rawEscapes give x, CR LF and y. The terminator has code 1, so the inner scan stops
    // there without knowing the length.
    void putEscaped(const char *text, const EscapeTable &table)
    {
        // Unsigned, since a UTF-8 byte above 127 in a signed char would index before the table.
        const auto *s = reinterpret_cast<const unsigned char *>(text);
        for (;;) {
            const unsigned char *run = s;
            while (table[*s] == 0)
                ++s;
            put(reinterpret_cast<const char *>(run), static_cast<size_t>(s - run));
            if (*s == 0)
                return;
            put(replacements[table[*s]]);
            ++s;
        }
    }

    // A blank, the name, "=" and the value in quotes with its escapes. The bytes go through a
    // local pointer: a store through a member would make the compiler reload the members after
    // every byte.
    void putAttribute(const char *name, const char *value)
    {
        // The longest replacement and the closing quote fit behind the limit.
        constexpr size_t tail = 8;
        const size_t nameLength = std::strlen(name);
        // Three bytes for the blank, the equals sign and the opening quote: a two-letter name
        // needs 2 + 3 + 8 = 13 free bytes.
        if (capacity - m_used < nameLength + 3 + tail) {
            flush();
            if (capacity < nameLength + 3 + tail) {
                put(' ');
                put(name, nameLength);
                put("=\"", 2);
                putEscaped(value, attributeEscapes);
                put('"');
                return;
            }
        }
        char *const begin = m_buffer.get();
        char *const limit = begin + capacity - tail;
        char *out = begin + m_used;
        *out++ = ' ';
        std::memcpy(out, name, nameLength);
        out += nameLength;
        *out++ = '=';
        *out++ = '"';
        const auto *s = reinterpret_cast<const unsigned char *>(value);
        for (;;) {
            const unsigned char *run = s;
            while (attributeEscapes[*s] == 0)
                ++s;
            const auto length = static_cast<size_t>(s - run);
            // At this point out is never past limit, so the difference cannot be negative and the
            // cast holds.
            if (length > static_cast<size_t>(limit - out)) {
                // put() works on m_used, so the local position is stored first and read back
                // afterwards, as put() may have flushed.
                m_used = static_cast<size_t>(out - begin);
                put(reinterpret_cast<const char *>(run), length);
                // put() may fill the buffer to its last byte; the tail must be free again before a
                // replacement or the closing quote.
                if (capacity - m_used < tail)
                    flush();
                out = begin + m_used;
            } else {
                std::memcpy(out, run, length);
                out += length;
            }
            if (*s == 0)
                break;
            const char *replacement = replacements[attributeEscapes[*s]];
            const size_t replacementLength = std::strlen(replacement);
            std::memcpy(out, replacement, replacementLength);
            out += replacementLength;
            ++s;
            // A replacement may run up to six bytes past limit, still inside the tail. Emptying
            // the buffer here restores the room for the next one.
            if (out >= limit) {
                m_used = static_cast<size_t>(out - begin);
                flush();
                out = begin;
            }
        }
        *out++ = '"';
        m_used = static_cast<size_t>(out - begin);
    }

    // Starts a new line and indents it: level 3 gives CR LF and six blanks, level 0 the line break
    // alone.
    void indent(int level)
    {
        static const char blanks[]
            = "                                                                ";
        constexpr size_t blankCount = sizeof(blanks) - 1;
        put("\r\n", 2);
        size_t remaining = static_cast<size_t>(level) * 2;
        while (remaining > 0) {
            const size_t chunk = remaining < blankCount ? remaining : blankCount;
            put(blanks, chunk);
            remaining -= chunk;
        }
    }

    void flush()
    {
        if (m_used > 0)
            m_sink.write(m_buffer.get(), m_used);
        m_used = 0;
    }

private:
    static constexpr size_t capacity = 256 << 10;
    Sink &m_sink;
    std::unique_ptr<char[]> m_buffer;
    size_t m_used = 0;
};

// Also takes a null node, as firstChild() gives for an empty element: its type is node_null, so
// the answer is false.
template <class Tree> bool isTextLike(typename Tree::Node node)
{
    const pugi::xml_node_type type = Tree::type(node);
    return type == pugi::node_pcdata || type == pugi::node_cdata;
}

// A node is written inline, without a line break before it, when its parent element begins
// with text or CDATA.
template <class Tree> bool isInline(typename Tree::Node node)
{
    // A top-level node has the document as parent, so it is never inline. The first child decides
    // for all its siblings: a line break added right after leading text would become part of that
    // text.
    const typename Tree::Node parent = Tree::parent(node);
    return Tree::type(parent) == pugi::node_element && isTextLike<Tree>(Tree::firstChild(parent));
}

// Writes one child of the document with everything below it; the walk keeps no stack, so the
// depth of a scene is not limited by the call stack.
template <class Tree> void writeTree(Output &out, typename Tree::Node top)
{
    typename Tree::Node node = top;
    int level = 0;
    for (;;) {
        switch (Tree::type(node)) {
        case pugi::node_element:
            if (!isInline<Tree>(node))
                out.indent(level);
            out.put('<');
            out.put(Tree::name(node));
            for (typename Tree::Attribute attribute = Tree::firstAttribute(node); attribute;
                 attribute = Tree::nextAttribute(attribute)) {
                out.putAttribute(Tree::name(attribute), Tree::value(attribute));
            }
            if (const typename Tree::Node child = Tree::firstChild(node)) {
                out.put('>');
                node = child;
                ++level;
                continue;
            }
            out.put("/>", 2);
            break;
        case pugi::node_pcdata:
            // No indentation here, because blanks put before the text would become part of it.
            out.putEscaped(Tree::value(node), textEscapes);
            break;
        case pugi::node_cdata:
            if (!isInline<Tree>(node))
                out.indent(level);
            out.put("<![CDATA[", 9);
            out.putEscaped(Tree::value(node), rawEscapes);
            out.put("]]>", 3);
            break;
        case pugi::node_comment:
            if (!isInline<Tree>(node))
                out.indent(level);
            out.put("<!--", 4);
            out.putEscaped(Tree::value(node), rawEscapes);
            out.put("-->", 3);
            break;
        case pugi::node_pi:
            if (!isInline<Tree>(node))
                out.indent(level);
            out.put("<?", 2);
            out.put(Tree::name(node));
            out.put(' ');
            out.putEscaped(Tree::value(node), rawEscapes);
            out.put("?>", 2);
            break;
        default:
            // The declaration is written from the version alone; a document type is not kept.
            break;
        }
        for (;;) {
            // Tested before the sibling step, so the siblings of top are left to writeChildren.
            if (node == top)
                return;
            if (const typename Tree::Node next = Tree::nextSibling(node)) {
                node = next;
                break;
            }
            node = Tree::parent(node);
            --level;
            // The last child decides here, not the first: an element holding text and then an
            // empty element keeps that child inline but gets its closing tag on a new line.
            if (!isTextLike<Tree>(Tree::lastChild(node)))
                out.indent(level);
            out.put("</", 2);
            out.put(Tree::name(node));
            out.put('>');
        }
    }
}

template <class Tree> void writeChildren(Output &out, const pugi::xml_document &doc)
{
    // The declaration is skipped because write() has already put it out.
    for (pugi::xml_node child = doc.first_child(); child; child = child.next_sibling())
        if (child.type() != pugi::node_declaration && child.type() != pugi::node_doctype)
            writeTree<Tree>(out, Tree::node(child));
}

} // namespace

void write(const pugi::xml_document &doc, Sink &sink)
{
    Output out(sink);
    const char *version = "1.0";
    // With several declarations, the last one with a non-empty version wins; without one, 1.0
    // stays.
    for (pugi::xml_node child = doc.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_declaration && *child.attribute("version").value())
            version = child.attribute("version").value();
    out.put("<?xml version=\"");
    out.putEscaped(version, attributeEscapes);
    out.put("\"?>");
    if (NodeRecords::usable())
        writeChildren<NodeRecords::RecordTree>(out, doc);
    else
        writeChildren<NodeRecords::PublicTree>(out, doc);
    out.put("\r\n", 2);
    out.flush();
}

} // namespace MapWriter
