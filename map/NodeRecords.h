#pragma once

#include <cstdint>
#include <pugixml.hpp>

// Mirrors of pugixml's node and attribute records (the library's default, non-compact layout).
// On a 100 MB map the reader and the writer visit millions of attributes; through these records
// they read them without a library call each, and the reader puts attributes in order by relinking
// them, where pugixml's public interface could only remove and re-add an attribute, copying its
// strings and doubling the memory. The layout is checked once at run time; without a match the
// public interface is used throughout.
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

// The low bits of a node's header hold its pugi::xml_node_type.
constexpr uintptr_t typeMask = 15;

inline AttributeRecord *record(pugi::xml_attribute attribute)
{
    return reinterpret_cast<AttributeRecord *>(attribute.internal_object());
}

inline NodeRecord *record(pugi::xml_node node)
{
    return reinterpret_cast<NodeRecord *>(node.internal_object());
}

inline pugi::xml_attribute attribute(AttributeRecord *record)
{
    return pugi::xml_attribute(reinterpret_cast<pugi::xml_attribute_struct *>(record));
}

// True when the records above match the pugixml in use (and tests have not turned them off).
bool usable();
void setUsableForTesting(bool enabled);

// The two ways of walking a tree, for code that is written once for both.
struct PublicTree {
    using Node = pugi::xml_node;
    using Attribute = pugi::xml_attribute;
    static Node node(pugi::xml_node node) { return node; }
    static pugi::xml_node_type type(Node node) { return node.type(); }
    static const char *name(Node node) { return node.name(); }
    static const char *value(Node node) { return node.value(); }
    static Node parent(Node node) { return node.parent(); }
    static Node firstChild(Node node) { return node.first_child(); }
    static Node lastChild(Node node) { return node.last_child(); }
    static Node nextSibling(Node node) { return node.next_sibling(); }
    static Attribute firstAttribute(Node node) { return node.first_attribute(); }
    static Attribute nextAttribute(Attribute attribute) { return attribute.next_attribute(); }
    static const char *name(Attribute attribute) { return attribute.name(); }
    static const char *value(Attribute attribute) { return attribute.value(); }
};

struct RecordTree {
    using Node = const NodeRecord *;
    using Attribute = const AttributeRecord *;
    static Node node(pugi::xml_node node) { return record(node); }
    static pugi::xml_node_type type(Node node)
    {
        return node ? static_cast<pugi::xml_node_type>(node->header & typeMask) : pugi::node_null;
    }
    static const char *name(Node node) { return node->name ? node->name : ""; }
    static const char *value(Node node) { return node->value ? node->value : ""; }
    static Node parent(Node node) { return node->parent; }
    static Node firstChild(Node node) { return node->firstChild; }
    static Node lastChild(Node node)
    {
        return node->firstChild ? node->firstChild->previousSiblingCyclic : nullptr;
    }
    static Node nextSibling(Node node) { return node->nextSibling; }
    static Attribute firstAttribute(Node node) { return node->firstAttribute; }
    static Attribute nextAttribute(Attribute attribute) { return attribute->next; }
    static const char *name(Attribute attribute) { return attribute->name ? attribute->name : ""; }
    static const char *value(Attribute attribute)
    {
        return attribute->value ? attribute->value : "";
    }
};

} // namespace NodeRecords
