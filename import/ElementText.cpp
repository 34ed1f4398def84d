/*
 * Renders a node and everything below it as one line of markup, with attributes only on elements.
 * Text, CDATA and comments appear as their kind alone, without content, so an element a with x="1"
 * around some text gives <a x="1"><#text/></a>. The walk uses parent and sibling links instead of
 * recursion, so deep nesting does not use up the call stack.
 */
#include "import/MapDocument.h"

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

} // namespace

QString elementText(pugi::xml_node element)
{
    if (!element)
        return {};
    std::string out;
    pugi::xml_node node = element;
    for (;;) {
        out += '<';
        out += nodeName(node);
        if (node.type() == pugi::node_element) {
            for (pugi::xml_attribute attribute = node.first_attribute(); attribute;
                 attribute = attribute.next_attribute()) {
                out += ' ';
                out += attribute.name();
                out += "=\"";
                out += attribute.value();
                out += '"';
            }
        }
        if (const pugi::xml_node child = node.first_child()) {
            out += '>';
            node = child;
            continue;
        }
        out += "/>";
        for (;;) {
            // Tested before looking for a sibling, so the walk ends at the starting node and does
            // not run on into its neighbours.
            if (node == element)
                return QString::fromUtf8(out);
            if (const pugi::xml_node next = node.next_sibling()) {
                node = next;
                break;
            }
            // The last child is done, so its parent is closed here, and the loop repeats for as
            // many levels as end at this point.
            node = node.parent();
            out += "</";
            out += nodeName(node);
            out += '>';
        }
    }
}
