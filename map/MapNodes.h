#pragma once

#include "map/NumberReader.h"

#include <QString>
#include <QtGlobal>

#include <pugixml.hpp>

#include <cstring>

// Small questions asked of the map's nodes everywhere the map is read.
namespace MapNodes {
// Whether node is an element of that name (a comment or a text of the name is not).
inline bool isElement(pugi::xml_node node, const char *name)
{
    return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

// An attribute's value read as the game reads a number (NumberReader::readInt); a missing or
// unreadable attribute gives 0.
inline qint32 intAttribute(pugi::xml_node node, const char *name)
{
    return NumberReader::readInt(QString::fromUtf8(node.attribute(name).value()));
}
} // namespace MapNodes
