/*
 * Decides at run time whether the mirrored records match the pugixml in use. check() parses a
 * small sample and compares raw fields with what the public interface returns; the result is kept
 * in one static flag that usable() reads and the test hook can overwrite.
 */
#include "map/NodeRecords.h"

#include <cstring>

namespace NodeRecords {
namespace {

bool hasType(pugi::xml_node node)
{
    return (record(node)->header & typeMask) == static_cast<uintptr_t>(node.type());
}

bool check()
{
    pugi::xml_document document;
    // parse_default drops comments and processing instructions, and the sample needs one of each.
    if (!document.load_string("<e bb='1' a='2'><!--c-->t<![CDATA[d]]><?p q?></e>",
            pugi::parse_default | pugi::parse_comments | pugi::parse_pi))
        return false;
    const pugi::xml_node element = document.first_child();
    const pugi::xml_node comment = element.first_child();
    const pugi::xml_node text = comment.next_sibling();
    const pugi::xml_node cdata = text.next_sibling();
    const pugi::xml_node instruction = element.last_child();
    const pugi::xml_attribute bb = element.first_attribute();
    const pugi::xml_attribute a = bb.next_attribute();
    // Null handles are refused before their records are dereferenced below.
    if (!element || !comment || !text || !cdata || !instruction || !bb || !a)
        return false;
    if (!hasType(document) || !hasType(element) || !hasType(comment) || !hasType(text)
        || !hasType(cdata) || !hasType(instruction))
        return false;
    // RecordTree::lastChild relies on the cyclic links: the first child's previous link must lead
    // to the instruction, the last child, while the lone element points to itself.
    const NodeRecord *node = record(element);
    // An element's value is a null pointer that the accessor shows as "".
    return node->name == element.name() && node->value == nullptr && *element.value() == 0
        && node->parent == record(document) && node->firstChild == record(comment)
        && node->firstAttribute == record(bb) && node->nextSibling == nullptr
        && node->previousSiblingCyclic == node && record(comment)->value == comment.value()
        && record(comment)->parent == node && record(comment)->nextSibling == record(text)
        && node->firstChild->previousSiblingCyclic == record(instruction)
        && record(instruction)->name == instruction.name()
        && record(instruction)->value == instruction.value() && record(bb)->name == bb.name()
        && record(bb)->value == bb.value() && record(bb)->next == record(a)
        && record(a)->next == nullptr && record(bb)->previousCyclic == record(a)
        && record(a)->previousCyclic == record(bb) && std::strcmp(a.value(), "2") == 0;
}

bool &usableFlag()
{
    // Initialized on the first call; the reference lets the test hook change the result.
    static bool usable = check();
    return usable;
}

} // namespace

bool usable()
{
    return usableFlag();
}

void setUsableForTesting(bool enabled)
{
    // Enabling runs the check again, so records that do not match cannot be forced on.
    usableFlag() = enabled && check();
}

} // namespace NodeRecords
