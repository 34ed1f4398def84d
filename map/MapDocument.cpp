#include "map/MapDocument.h"

#include "map/AttributeOrder.h"
#include "map/MapReader.h"
#include "map/MapWriter.h"
#include "platform/CheckedFile.h"
#include "platform/Error.h"
#include "platform/FileOps.h"
#include "platform/OpenForReading.h"

#include <QFile>

#include <algorithm>

namespace {

// The largest map read when the caller names no bound: a map of the game is a few tens of
// megabytes, and the reader holds the whole file in memory several times over.
constexpr qint64 maxMapBytes = qint64(2) << 30;

class FileInput : public MapReader::Input {
public:
    // maxBytes < 0: the bound of any map.
    FileInput(const QString &path, qint64 maxBytes = -1, const QString &tooLarge = QString())
        : m_path(path)
        , m_file(path)
        , m_maxBytes(maxBytes)
    {
        // A named pipe or a device at the map's name is refused, never waited on.
        QString reason;
        if (!openForReading(m_file, path, m_maxBytes >= 0 ? m_maxBytes : maxMapBytes, &reason,
                QIODevice::Unbuffered)) {
            if (m_maxBytes >= 0 && reason == largerThanReason(m_maxBytes))
                throw PlodexError(tooLarge);
            throw PlodexError(QStringLiteral("Unable to open file \"%1\": %2").arg(path, reason));
        }
        // The reader sizes its room by the size of the open file, so a file that grows later
        // is still read only this far.
        if (m_maxBytes < 0)
            m_maxBytes = maxMapBytes;
    }
    // The path as the caller wrote it (QFile's own name has "/" also on Windows).
    QString name() const override { return m_path; }
    qint64 size() override { return m_file.size(); }
    qint64 read(char *data, qint64 maximum) override
    {
        const qint64 count = m_file.read(data, maximum);
        if (count < 0)
            throw PlodexError(
                QStringLiteral("Unable to read file \"%1\": %2").arg(name(), m_file.errorString()));
        return count;
    }
    void rewind() override
    {
        if (!m_file.seek(0))
            throw PlodexError(
                QStringLiteral("Unable to read file \"%1\": %2").arg(name(), m_file.errorString()));
    }
    QByteArray all() override
    {
        m_file.seek(0);
        return m_file.read(m_maxBytes);
    }

private:
    QString m_path;
    QFile m_file;
    qint64 m_maxBytes;
};

class ByteArraySink : public MapWriter::Sink {
public:
    void write(const char *data, size_t size) override
    {
        bytes.append(data, static_cast<qsizetype>(size));
    }
    QByteArray bytes;
};

// Writes to the file and, each few megabytes, lets the system start putting what is written on
// the disk, so that the final flush of a large map has little left to wait for.
class SaveFileSink : public MapWriter::Sink {
public:
    explicit SaveFileSink(CheckedFile &file)
        : m_file(file)
    {
    }
    void write(const char *data, size_t size) override
    {
        if (!m_file.write(data, static_cast<qint64>(size)))
            fail();
        m_written += static_cast<qint64>(size);
        if (m_written - m_onTheWay >= writeBackStep) {
            // Bytes still in the device's buffer are unknown to the system, so they are flushed
            // before their range is handed over. With writes of 3 MiB, the third brings the total
            // to 9 MiB and hands over bytes 0 to 9 MiB; the next range starts there and goes once
            // 17 MiB are reached.
            if (!m_file.device().flush())
                fail();
            FileOps::startWriteBack(m_file.device(), m_onTheWay, m_written - m_onTheWay);
            m_onTheWay = m_written;
        }
    }

private:
    static constexpr qint64 writeBackStep = 8 << 20;

    [[noreturn]] void fail()
    {
        // The reason is taken before cancel(), while it still belongs to the failed write. The
        // device is asked second because write() also calls flush() on it directly, past the
        // CheckedFile.
        QString reason = m_file.errorString();
        if (reason.isEmpty())
            reason = m_file.device().errorString();
        m_file.cancel();
        throw PlodexError(
            QStringLiteral("Unable to write file \"%1\": %2").arg(m_file.path(), reason));
    }

    CheckedFile &m_file;
    qint64 m_written = 0;
    // Bytes from the start of the file already passed to startWriteBack(); never more than
    // m_written.
    qint64 m_onTheWay = 0;
};

} // namespace

MapDocument MapDocument::load(const QString &path)
{
    MapDocument document;
    FileInput input(path);
    MapReader::read(*document.m_doc, input);
    return document;
}

MapDocument MapDocument::load(const QString &path, qint64 maxBytes, const QString &tooLarge)
{
    MapDocument document;
    FileInput input(path, maxBytes, tooLarge);
    MapReader::read(*document.m_doc, input);
    return document;
}

MapDocument MapDocument::fromBytes(const QByteArray &bytes, const QString &sourceName)
{
    MapDocument document;
    MapReader::BytesInput input(bytes, sourceName);
    MapReader::read(*document.m_doc, input);
    return document;
}

MapDocument MapDocument::loadWithLines(const QString &path)
{
    MapDocument document;
    FileInput input(path);
    MapReader::readKeepingLines(*document.m_doc, input, document.m_lines);
    return document;
}

MapDocument MapDocument::fromBytesWithLines(const QByteArray &bytes, const QString &sourceName)
{
    MapDocument document;
    MapReader::BytesInput input(bytes, sourceName);
    MapReader::readKeepingLines(*document.m_doc, input, document.m_lines);
    return document;
}

qint64 MapDocument::lineOf(pugi::xml_node node) const
{
    if (m_lines.isEmpty() || !node)
        return 0;
    const ptrdiff_t offset = node.offset_debug();
    if (offset < 0)
        return 0;
    return m_lines.lineOf(static_cast<size_t>(offset));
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
    CheckedFile file(path);
    if (!file.open())
        throw PlodexError(QStringLiteral("Unable to create file \"%1\"").arg(path));
    SaveFileSink sink(file);
    MapWriter::write(*m_doc, sink);
    // Reached only when every write succeeded, since a failing one cancels the file and throws
    // from the sink.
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
        // Relies on the attributes being in order already: the new one goes before the first that
        // sorts after it. Adding "type" to id, name, width passes "id" (shorter) and "name" (same
        // length, n before t) and stops at "width" (longer). Equal names cannot meet here, as the
        // lookup above has returned.
        if (AttributeOrder::compareNames(name, attribute.name()) < 0) {
            element.insert_attribute_before(name, attribute).set_value(value);
            return;
        }
    }
    element.append_attribute(name).set_value(value);
}
