#include "map/reader/TreeCheck.h"

#include "map/AttributeOrder.h"
#include "map/MapReader.h"
#include "map/NodeRecords.h"
#include "map/reader/ByteScans.h"
#include "map/reader/ReadErrors.h"
#include "map/reader/TextDecoding.h"
#include "platform/HexDigit.h"

#include <QString>

#include <array>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace MapReader::detail {
namespace {

// Decodes the references of a raw value into out. Returns noOffset, or the index of the first
// "&" that is not a well-formed reference to a known entity or a character (then reason says
// why).
size_t decodeReferences(const char *raw, std::string &out, QString &reason)
{
    out.clear();
    const char *s = raw;
    while (*s) {
        const char *amp = std::strchr(s, '&');
        if (!amp) {
            out.append(s);
            break;
        }
        out.append(s, static_cast<size_t>(amp - s));
        const char *semicolon = amp + 1;
        while (*semicolon && *semicolon != ';' && *semicolon != '&' && *semicolon != '<'
            && !isBlank(*semicolon) && semicolon - amp < 64)
            ++semicolon;
        if (*semicolon != ';') {
            reason = QStringLiteral("an \"&\" that does not begin a reference (write \"&amp;\" "
                                    "for the sign itself)");
            return static_cast<size_t>(amp - raw);
        }
        const std::string_view name(amp + 1, static_cast<size_t>(semicolon - amp - 1));
        if (!name.empty() && name[0] == '#') {
            const bool hex = name.size() > 1 && name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            char32_t c = 0;
            bool valid = !digits.empty();
            for (const char d : digits) {
                const int value = hex ? hexDigitValue(static_cast<unsigned char>(d))
                                      : (d >= '0' && d <= '9' ? d - '0' : -1);
                if (value < 0) {
                    valid = false;
                    break;
                }
                c = c * (hex ? 16 : 10) + static_cast<char32_t>(value);
                if (c > 0x10FFFF) {
                    valid = false;
                    break;
                }
            }
            if (!valid || !isXmlChar(c)) {
                reason = QStringLiteral("the character reference \"%1\" does not stand for a "
                                        "character that XML allows")
                             .arg(QString::fromUtf8(amp, semicolon - amp + 1));
                return static_cast<size_t>(amp - raw);
            }
            char encoded[4];
            char *end = encoded;
            putUtf8(end, c);
            out.append(encoded, static_cast<size_t>(end - encoded));
        } else if (name == "lt") {
            out.push_back('<');
        } else if (name == "gt") {
            out.push_back('>');
        } else if (name == "amp") {
            out.push_back('&');
        } else if (name == "apos") {
            out.push_back('\'');
        } else if (name == "quot") {
            out.push_back('"');
        } else {
            reason = QStringLiteral("the entity \"%1\" is not defined")
                         .arg(QString::fromUtf8(amp, semicolon - amp + 1));
            return static_cast<size_t>(amp - raw);
        }
        s = semicolon + 1;
    }
    return noOffset;
}

// A value that the checks replace (a decoded reference, a normalised line break).
struct Change {
    pugi::xml_node node;
    pugi::xml_attribute attribute;
    std::string value;
};

// What one walk over a share of the tree found: failures are kept to be raised in document
// order, changes wait until every check has passed.
struct Part {
    // Without the record layout the sort rebuilds attributes, which would leave a waiting change
    // without its attribute, so changes are then made at once (and the tree is walked whole).
    bool deferChanges = NodeRecords::usable();
    std::vector<Change> changes;
    std::string scratch;
    std::exception_ptr failure;
};

// Checks the parsed tree in document order, decodes references and puts attributes in order.
// A large tree is checked in two parts at once, the nodes before and from a node about halfway,
// when the records can be relinked in place: each walk then writes only to the attribute lists
// of its own elements, and the changes that need pugixml's allocator are made afterwards on
// this thread.
class Checker {
public:
    Checker(pugi::xml_document &doc, const char *base, size_t size)
        : m_doc(doc)
        , m_base(base)
        , m_size(size)
    {
    }

    // Raises ReadFailure or ValueFailure.
    void run()
    {
        Part top;
        int roots = 0;
        for (pugi::xml_node child = m_doc.first_child(); child; child = child.next_sibling()) {
            switch (child.type()) {
            case pugi::node_element:
                if (++roots > 1)
                    throw ReadFailure { nameOffset(child),
                        QStringLiteral("a second root element \"<%1>\"; a map "
                                       "holds one root element")
                            .arg(QString::fromUtf8(child.name())) };
                checkRoot(child);
                break;
            case pugi::node_pcdata:
            case pugi::node_cdata:
                throw ReadFailure { offsetOf(child.value() + std::strspn(child.value(), " \t\r\n")),
                    roots ? QStringLiteral("text after the root element")
                          : QStringLiteral("text before the root element") };
            case pugi::node_declaration:
                if (child != m_doc.first_child() || child.offset_debug() != 2)
                    throw ReadFailure { nameOffset(child) - 1, // the "<" of "<?xml"
                        QStringLiteral("an XML declaration that is not at the very "
                                       "start of the file") };
                checkAttributeValues(child, top);
                break;
            case pugi::node_pi:
                normaliseLineBreaks(child, top);
                break;
            default:
                break;
            }
        }
        if (roots == 0)
            throw ReadFailure { m_size, QStringLiteral("the file holds no root element") };
        apply(top);
    }

private:
    // Texts of at least this size are checked in two parts at once.
    static constexpr size_t parallelSize = 4 << 20;

    void checkRoot(pugi::xml_node root)
    {
        const pugi::xml_node middle = m_size >= parallelSize && NodeRecords::usable()
                && std::thread::hardware_concurrency() >= 2
            ? middleNode(root)
            : pugi::xml_node();
        if (!middle) {
            Part whole;
            checkNodes(root, root, {}, whole);
            apply(whole);
            return;
        }
        std::array<Part, 2> parts;
        auto walk = [&](pugi::xml_node from, pugi::xml_node until, Part &part) {
            try {
                checkNodes(root, from, until, part);
            } catch (...) {
                part.failure = std::current_exception();
            }
        };
        std::thread second;
        try {
            second = std::thread(walk, middle, pugi::xml_node(), std::ref(parts[1]));
        } catch (const std::system_error &) {
            walk(middle, {}, parts[1]);
        }
        walk(root, middle, parts[0]);
        if (second.joinable())
            second.join();
        for (const Part &part : parts)
            if (part.failure)
                std::rethrow_exception(part.failure);
        for (Part &part : parts)
            apply(part);
    }

    // The first node below root that begins in the second half of the text, found by
    // descending into the last child that begins in the first half; a null node when there is
    // none.
    pugi::xml_node middleNode(pugi::xml_node root) const
    {
        const auto half = static_cast<ptrdiff_t>(m_size / 2);
        pugi::xml_node middle;
        pugi::xml_node node = root;
        for (;;) {
            pugi::xml_node before;
            for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
                if (child.offset_debug() >= half) {
                    middle = child;
                    break;
                }
                before = child;
            }
            if (!before)
                return middle;
            node = before;
        }
    }

    static void change(Part &part, Change &&change)
    {
        part.changes.push_back(std::move(change));
        if (!part.deferChanges)
            apply(part);
    }

    static void apply(Part &part)
    {
        for (Change &change : part.changes) {
            if (change.attribute)
                change.attribute.set_value(change.value.c_str());
            else
                change.node.set_value(change.value.c_str());
        }
        part.changes.clear();
    }

    size_t offsetOf(const char *text) const
    {
        if (text >= m_base && text < m_base + m_size)
            return static_cast<size_t>(text - m_base);
        return noOffset;
    }

    size_t nameOffset(pugi::xml_node node) const
    {
        const ptrdiff_t offset = node.offset_debug();
        // Point at the "<" before the name.
        return offset > 0 ? static_cast<size_t>(offset - 1) : 0;
    }

    // XML reads every CR LF and lone CR as LF; pugixml leaves processing instructions out.
    static void normaliseLineBreaks(pugi::xml_node node, Part &part)
    {
        const char *value = node.value();
        if (!std::strchr(value, '\r'))
            return;
        std::string text;
        for (const char *c = value; *c; ++c) {
            if (*c == '\r') {
                text.push_back('\n');
                if (c[1] == '\n')
                    ++c;
            } else {
                text.push_back(*c);
            }
        }
        change(part, { node, {}, std::move(text) });
    }

    // Checks the nodes below top in document order from the node from up to (without) the node
    // until, or to the end. An element deeper than maxDepth (top at depth 1) fails.
    void checkNodes(pugi::xml_node top, pugi::xml_node from, pugi::xml_node until, Part &part)
    {
        // Through the records the walk makes no library call a node.
        if (NodeRecords::usable())
            walk<NodeRecords::RecordTree>(top, from, until, part);
        else
            walk<NodeRecords::PublicTree>(top, from, until, part);
    }

    static pugi::xml_node asNode(pugi::xml_node node) { return node; }
    static pugi::xml_node asNode(const NodeRecords::NodeRecord *record)
    {
        return pugi::xml_node(reinterpret_cast<pugi::xml_node_struct *>(
            const_cast<NodeRecords::NodeRecord *>(record)));
    }

    template <class Tree>
    void walk(pugi::xml_node topNode, pugi::xml_node fromNode, pugi::xml_node untilNode, Part &part)
    {
        using Node = typename Tree::Node;
        const Node top = Tree::node(topNode);
        const Node until = Tree::node(untilNode);
        Node node = Tree::node(fromNode);
        size_t depth = 1;
        for (Node above = node; above != top; above = Tree::parent(above))
            ++depth;
        while (node && node != until) {
            checkNode(asNode(node), Tree::type(node), part);
            if (const Node child = Tree::firstChild(node)) {
                if (++depth > maxDepth && Tree::type(child) == pugi::node_element)
                    throw ReadFailure { nameOffset(asNode(child)), tooDeep() };
                node = child;
                continue;
            }
            while (node != top && !Tree::nextSibling(node)) {
                node = Tree::parent(node);
                --depth;
            }
            if (node == top)
                break;
            node = Tree::nextSibling(node);
        }
    }

    static QString tooDeep()
    {
        return QStringLiteral("elements nested more than %1 levels deep; a map nests a few "
                              "dozen at most")
            .arg(maxDepth);
    }

    void checkNode(pugi::xml_node node, pugi::xml_node_type type, Part &part)
    {
        switch (type) {
        case pugi::node_element:
            checkElement(node, part);
            break;
        case pugi::node_pcdata: {
            const char *value = node.value();
            const char *special = findStop(value, textStops);
            if (*special) {
                if (const char *end = std::strstr(special, "]]>"))
                    throw ValueFailure { offsetOf(value), static_cast<size_t>(end - value),
                        QStringLiteral("\"]]>\" in text (write \"]]&gt;\")") };
                if (std::strchr(special, '&'))
                    change(part, { node, {}, decoded(value, part) });
            }
            break;
        }
        case pugi::node_pi:
            normaliseLineBreaks(node, part);
            break;
        case pugi::node_declaration:
            throw ReadFailure { nameOffset(node) - 1,
                QStringLiteral("an XML declaration inside an element") };
        default:
            break;
        }
    }

    void checkElement(pugi::xml_node element, Part &part)
    {
        checkAttributeValues(element, part);
        if (const pugi::xml_attribute duplicate
            = AttributeOrder::sortAttributes(element, { m_base, m_base + m_size + 1 })) {
            throw ReadFailure { offsetOf(duplicate.name()),
                QStringLiteral("the attribute \"%1\" appears twice in the element "
                               "\"<%2>\"")
                    .arg(QString::fromUtf8(duplicate.name()), QString::fromUtf8(element.name())) };
        }
    }

    void checkAttributeValues(pugi::xml_node element, Part &part)
    {
        if (NodeRecords::usable()) {
            // Most values hold nothing to decode; only those that do are looked at closely.
            for (NodeRecords::AttributeRecord *attribute
                 = NodeRecords::record(element)->firstAttribute;
                 attribute; attribute = attribute->next)
                if (attribute->value && *findValueStop(attribute->value))
                    checkAttributeValue(NodeRecords::attribute(attribute), part);
        } else {
            for (pugi::xml_attribute attribute = element.first_attribute(); attribute;
                 attribute = attribute.next_attribute())
                checkAttributeValue(attribute, part);
        }
    }

    void checkAttributeValue(pugi::xml_attribute attribute, Part &part)
    {
        const char *value = attribute.value();
        const char *special = findStop(value, attributeStops);
        if (!*special)
            return;
        if (const char *lt = std::strchr(special, '<'))
            throw ValueFailure { offsetOf(value), static_cast<size_t>(lt - value),
                QStringLiteral("\"<\" in the value of the attribute \"%1\" "
                               "(write \"&lt;\")")
                    .arg(QString::fromUtf8(attribute.name())) };
        change(part, { {}, attribute, decoded(value, part) });
    }

    std::string decoded(const char *value, Part &part)
    {
        QString reason;
        const size_t bad = decodeReferences(value, part.scratch, reason);
        if (bad != noOffset)
            throw ValueFailure { offsetOf(value), bad, reason };
        return part.scratch;
    }

    pugi::xml_document &m_doc;
    const char *m_base;
    size_t m_size;
};

} // namespace

void checkTree(pugi::xml_document &doc, const char *base, size_t size)
{
    Checker(doc, base, size).run();
}

} // namespace MapReader::detail
