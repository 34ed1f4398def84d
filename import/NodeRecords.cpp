/*
 * Decides whether the mirrored records may be used in place of pugixml's own. check() parses a
 * tiny document and compares the pointers seen through the records with what the public accessors
 * return; layoutMatches() keeps the answer.
 */
#include "import/NodeRecords.h"

#include <cstring>

namespace NodeRecords {
namespace {

bool check()
{
    pugi::xml_document document;
    // parse_default drops comments, so parse_comments is needed to give the element a child that
    // has a value.
    if (!document.load_string("<e bb='1' a='2'><!--c--></e>",
                              pugi::parse_default | pugi::parse_comments))
        return false;
    const pugi::xml_node element = document.first_child();
    const pugi::xml_node comment = element.first_child();
    const pugi::xml_attribute bb = element.first_attribute();
    const pugi::xml_attribute a = bb.next_attribute();
    if (!element || !comment || !bb || !a)
        return false;
    // Previous links run in a circle: bb, the first attribute, must point back to a, the last, and
    // the only element to itself.
    const NodeRecord *node = record(element);
    // An element's value is a null pointer that the accessor shows as "".
    return node->name == element.name() && node->value == nullptr && *element.value() == 0
        && node->parent == record(document) && node->firstChild == record(comment)
        && node->firstAttribute == record(bb) && node->nextSibling == nullptr
        && node->previousSiblingCyclic == node && record(comment)->value == comment.value()
        && record(comment)->parent == node && record(bb)->name == bb.name()
        && record(bb)->value == bb.value() && record(bb)->next == record(a)
        && record(a)->next == nullptr && record(bb)->previousCyclic == record(a)
        && record(a)->previousCyclic == record(bb) && std::strcmp(a.value(), "2") == 0;
}

} // namespace

bool layoutMatches()
{
    // A static local is initialised once, even when several threads call at the same time.
    static const bool matches = check();
    return matches;
}

} // namespace NodeRecords
