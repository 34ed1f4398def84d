#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <pugixml.hpp>

// Reading a map file into pugixml: encoding detection and conversion to UTF-8, the checks of
// well-formedness that pugixml leaves out, reference decoding and the game's attribute order.
namespace MapReader {

// Reads bytes into doc (which must be empty). sourceName stands for the file in error texts;
// reread yields the same bytes again and is called only to place an error by line and column.
// Raises PlodexError naming the file, line, column and reason when the text is not well-formed.
void read(pugi::xml_document &doc, QByteArray bytes, const QString &sourceName,
          const std::function<QByteArray()> &reread);

} // namespace MapReader
