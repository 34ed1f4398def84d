#pragma once

#include <pugixml.hpp>

// The game's order of attributes: a shorter name first; names of equal length by their UTF-16
// code units, compared from the first one on.
namespace AttributeOrder {

// Negative when a comes before b, 0 when the names are equal, positive otherwise.
int compareNames(const char *a, const char *b);

// A text after whose end at least seven more bytes can be read; names that begin inside it are
// read a word at a time.
struct PaddedText {
    const char *begin = nullptr;
    const char *end = nullptr;
};

// Puts the attributes of element into the game's order, keeping the relative order of equal
// names. Returns the later attribute of the first pair of equal names found, or an empty
// attribute when every name is distinct.
pugi::xml_attribute sortAttributes(pugi::xml_node element, PaddedText padded = {});

} // namespace AttributeOrder
