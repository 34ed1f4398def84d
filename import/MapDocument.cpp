/*
 * Moves a map between disk or memory and a pugixml document. Reading goes through MapReader,
 * writing through MapWriter into one of two sinks: a byte array for toBytes() or a QSaveFile for
 * save(). File errors are raised as PlodexError with the path in the text. setAttributeOrdered()
 * sets a single attribute without disturbing the order of the others.
 */
#include "import/MapDocument.h"

#include "import/AttributeOrder.h"
#include "import/MapReader.h"
#include "import/MapWriter.h"
#include "platform/Error.h"

#include <QFile>
#include <QSaveFile>

namespace {

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PlodexError(
            QStringLiteral("Unable to open file \"%1\": %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    // readAll() returns whatever it got before an error, so without this test a partly read map
    // would be parsed as if it were whole.
    if (file.error() != QFileDevice::NoError)
        throw PlodexError(
            QStringLiteral("Unable to read file \"%1\": %2").arg(path, file.errorString()));
    return bytes;
}

class ByteArraySink : public MapWriter::Sink {
public:
    void write(const char *data, size_t size) override
    {
        bytes.append(data, static_cast<qsizetype>(size));
    }
    QByteArray bytes;
};

class SaveFileSink : public MapWriter::Sink {
public:
    SaveFileSink(QSaveFile &file, const QString &path) : m_file(file), m_path(path) {}
    void write(const char *data, size_t size) override
    {
        // A short count is a failure too, for example 100 bytes accepted out of 4096.
        if (m_file.write(data, static_cast<qint64>(size)) != static_cast<qint64>(size))
            throw PlodexError(QStringLiteral("Unable to write file \"%1\": %2")
                                  .arg(m_path, m_file.errorString()));
    }

private:
    // Both members are references, so the file and the path passed in must outlive the sink.
    QSaveFile &m_file;
    const QString &m_path;
};

} // namespace

MapDocument MapDocument::load(const QString &path)
{
    MapDocument document;
    // The callback goes back to the disk, so no second copy of a large map is held just to place
    // an error.
    MapReader::read(*document.m_doc, readWholeFile(path), path,
                    [path] { return readWholeFile(path); });
    return document;
}

MapDocument MapDocument::fromBytes(const QByteArray &bytes, const QString &sourceName)
{
    MapDocument document;
    MapReader::read(*document.m_doc, bytes, sourceName, [bytes] { return bytes; });
    return document;
}

QByteArray MapDocument::toBytes() const
{
    ByteArraySink sink;
    MapWriter::write(*m_doc, sink);
    return sink.bytes;
}

void MapDocument::save(const QString &path) const
{
    // The map is replaced in one rename once the new text is complete and flushed, so a failure
    // at any point leaves the old map as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw PlodexError(QStringLiteral("Unable to create file \"%1\"").arg(path));
    SaveFileSink sink(file, path);
    MapWriter::write(*m_doc, sink);
    if (!file.commit())
        throw PlodexError(
            QStringLiteral("Unable to write file \"%1\": %2").arg(path, file.errorString()));
}

void setAttributeOrdered(pugi::xml_node element, const char *name, const char *value)
{
    if (pugi::xml_attribute existing = element.attribute(name)) {
        existing.set_value(value);
        return;
    }
    for (pugi::xml_attribute attribute = element.first_attribute(); attribute;
         attribute = attribute.next_attribute()) {
        // The new attribute goes before the first one that sorts after it: with a and c present
        // and b sorting between them, the result is a, b, c. This relies on the existing
        // attributes being in order already.
        if (AttributeOrder::compareNames(name, attribute.name()) < 0) {
            element.insert_attribute_before(name, attribute).set_value(value);
            return;
        }
    }
    element.append_attribute(name).set_value(value);
}
