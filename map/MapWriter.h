#pragma once

#include <cstddef>
#include <pugixml.hpp>

// The game's written form of a map document: UTF-8 without BOM, CR LF line breaks, the
// declaration with the version only, two blanks of indentation a level.
namespace MapWriter {

// Receives the written form in pieces; raises PlodexError when it cannot take them.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void write(const char *data, size_t size) = 0;
};

void write(const pugi::xml_document &doc, Sink &sink);

} // namespace MapWriter
