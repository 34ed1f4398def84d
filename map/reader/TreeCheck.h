#pragma once

// The tree check: what pugixml leaves out of well-formedness, checked on the parsed tree (one
// root element, text and declarations in their places, "<" in values, "]]>" in text, nesting
// depth, attributes that appear twice), with character and entity references decoded and the
// attributes put in the game's order. A large tree is checked in two parts at once.

#include <pugixml.hpp>

#include <cstddef>

namespace MapReader::detail {

// Checks the tree parsed in place from the text [base, base + size) and makes its changes.
// Raises ReadFailure or ValueFailure (ReadErrors.h) at the first fault in document order; the
// tree is then left as it was parsed or partly changed.
void checkTree(pugi::xml_document &doc, const char *base, size_t size);

} // namespace MapReader::detail
