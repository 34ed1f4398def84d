#pragma once

#include <cstdint>
#include <pugixml.hpp>

// Mirrors of pugixml's node and attribute records (the library's default, non-compact layout).
// Putting attributes in order by relinking them needs them: pugixml's public interface can only
// remove and re-add an attribute, which copies its strings and on a 100 MB map doubles the
// memory. The layout is checked once at run time; without a match the records are not used.
namespace NodeRecords {

struct AttributeRecord {
    uintptr_t header;
    char *name;
    char *value;
    AttributeRecord *previousCyclic;
    AttributeRecord *next;
};

struct NodeRecord {
    uintptr_t header;
    char *name;
    char *value;
    NodeRecord *parent;
    NodeRecord *firstChild;
    NodeRecord *previousSiblingCyclic;
    NodeRecord *nextSibling;
    AttributeRecord *firstAttribute;
};

inline AttributeRecord *record(pugi::xml_attribute attribute)
{
    return reinterpret_cast<AttributeRecord *>(attribute.internal_object());
}

inline NodeRecord *record(pugi::xml_node node)
{
    return reinterpret_cast<NodeRecord *>(node.internal_object());
}

// True when the records above match the pugixml in use.
bool layoutMatches();

} // namespace NodeRecords
