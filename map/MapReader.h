#pragma once

#include "map/LineIndex.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <pugixml.hpp>
#include <vector>

// Reading a map file into pugixml: encoding detection and conversion to UTF-8, the checks of
// well-formedness that pugixml leaves out, reference decoding and the game's attribute order.
namespace MapReader {

// Where the bytes come from: read from the start in pieces, once more after rewind() when the
// text has a fault; all() yields them whole again and is called only to place an error by line
// and column.
class Input {
public:
    virtual ~Input() = default;
    // Stands for the file in error texts.
    virtual QString name() const = 0;
    virtual qint64 size() = 0;
    // Returns the number of bytes read, 0 at the end; raises PlodexError when reading fails.
    virtual qint64 read(char *data, qint64 maximum) = 0;
    // Back to the start; raises PlodexError when that fails.
    virtual void rewind() = 0;
    virtual QByteArray all() = 0;
};

// Bytes held in memory; the bytes must outlive the input.
class BytesInput : public Input {
public:
    BytesInput(const QByteArray &bytes, const QString &name);
    QString name() const override { return m_name; }
    qint64 size() override { return m_bytes.size(); }
    qint64 read(char *data, qint64 maximum) override;
    void rewind() override;
    QByteArray all() override { return m_bytes; }

private:
    const QByteArray &m_bytes;
    QString m_name;
    qint64 m_position = 0;
};

// The deepest element a map may hold, the root at depth 1. Real maps nest a few dozen levels.
// The writer indents every line by its depth, so a deep file grows with the square of its depth
// when written, and the merge walks a description's elements recursively; 256 leaves real maps
// room to spare and keeps both small.
constexpr size_t maxDepth = 256;

// Reads the input into doc (which must be empty). Raises PlodexError naming the file, line,
// column and reason when the text is not well-formed or nests deeper than maxDepth.
void read(pugi::xml_document &doc, Input &input);

// The same as read(), but the text is held for parsing as it is, blanks between tags and all;
// for tests that compare the two ways.
void readKeepingBlanks(pugi::xml_document &doc, Input &input);

// The same as read(), and lines gets where each line of the file begins in the text parsed
// (blanks left out or not), so that an element's line is found from its offset_debug(): for
// reports that name lines.
void readKeepingLines(pugi::xml_document &doc, Input &input, LineIndex &lines);

// The UTF-8 text that read() hands to the parser for these file bytes, read in pieces of
// readSize bytes; empty when the characters have a fault. For tests.
QByteArray heldText(const QByteArray &bytes, size_t readSize);

} // namespace MapReader
