#pragma once

#include "map/LineIndex.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <pugixml.hpp>
#include <vector>

// A map scene file (or a package description) read into a tree. Names and values are UTF-8
// inside pugixml; attributes of every element are kept in the game's order: shorter name first,
// names of equal length by UTF-16 code units.
class MapDocument {
public:
    MapDocument() = default;
    MapDocument(const MapDocument &) = delete;
    MapDocument &operator=(const MapDocument &) = delete;
    MapDocument(MapDocument &&) = default;
    MapDocument &operator=(MapDocument &&) = default;

    // Reads a file; raises PlodexError naming the file, line, column and reason when the file
    // cannot be read or is not well-formed.
    static MapDocument load(const QString &path);
    // The same for a file of at most maxBytes: a larger one raises PlodexError(tooLarge) before
    // any of it is read.
    static MapDocument load(const QString &path, qint64 maxBytes, const QString &tooLarge);
    // The same from bytes; sourceName stands for the file in error texts.
    static MapDocument fromBytes(const QByteArray &bytes, const QString &sourceName);

    // The same, and each element's line in the file is kept for lineOf(): for reports. The lines
    // take about 2 % of the file more (an eighth of a file of blank lines).
    static MapDocument loadWithLines(const QString &path);
    static MapDocument fromBytesWithLines(const QByteArray &bytes, const QString &sourceName);

    // The line of the file on which the node's tag begins (the first is 1); 0 when the document
    // was not read with its lines or the node was made or renamed after reading.
    qint64 lineOf(pugi::xml_node node) const;

    pugi::xml_document &doc() { return *m_doc; }
    const pugi::xml_document &doc() const { return *m_doc; }
    pugi::xml_node root() const { return m_doc->document_element(); }

    // The game's written form (UTF-8, CR LF, two blanks a level).
    QByteArray toBytes() const;
    // Writes the game's form through a temporary file in the target's folder and one rename.
    // Raises PlodexError "Unable to create file "<path>"" when the file cannot be created, or an
    // error naming the path and the reason when writing fails; the old file then stays intact.
    void save(const QString &path) const;

private:
    std::unique_ptr<pugi::xml_document> m_doc = std::make_unique<pugi::xml_document>();
    LineIndex m_lines; // of the parsed text; empty without lines
};

// Sets an attribute's value; a new attribute takes its place in the game's order, a changed one
// stays where it is.
void setAttributeOrdered(pugi::xml_node element, const char *name, const char *value);

// One line of compact XML-like text of an element and everything below it, values unescaped,
// comment and text children as "<#comment/>" and "<#text/>". With maxLength (at least 1) the
// text is cut to that many characters, its end marked by "…", and the rest is not looked at.
QString elementText(pugi::xml_node element, qsizetype maxLength = -1);
