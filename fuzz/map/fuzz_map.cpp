// Reads arbitrary bytes as a map; whatever reads must write, and the written form must read back
// to the same written form. Reading with the blanks between tags left out and with every blank
// kept must give the same written form, or both fail.
#include "map/MapDocument.h"
#include "map/MapReader.h"
#include "map/MapWriter.h"
#include "platform/Error.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool isTextLike(pugi::xml_node node)
{
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// Documents that the written form cannot bring back unchanged (maps have neither): a carriage
// return in text is written as it is, and reading turns it into a line feed; text followed by a
// node that begins a new line takes that line break and indentation into its own value.
bool cannotComeBackUnchanged(const pugi::xml_node top)
{
    for (pugi::xml_node node = top; node;) {
        if (node.type() != pugi::node_element && std::strchr(node.value(), '\r'))
            return true;
        if (node.type() == pugi::node_pcdata && node.next_sibling()
            && !isTextLike(node.parent().first_child()))
            return true;
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != top && !node.next_sibling())
            node = node.parent();
        if (node == top)
            break;
        node = node.next_sibling();
    }
    return false;
}

class Bytes : public MapWriter::Sink {
public:
    void write(const char *data, size_t size) override
    {
        bytes.append(data, static_cast<qsizetype>(size));
    }
    QByteArray bytes;
};

// The written form of the input read with every blank kept, or nothing when it does not read.
bool writtenKeepingBlanks(const QByteArray &input, QByteArray &written)
{
    pugi::xml_document doc;
    MapReader::BytesInput bytes(input, QStringLiteral("fuzz.i3d"));
    try {
        MapReader::readKeepingBlanks(doc, bytes);
    } catch (const PlodexError &) {
        return false;
    }
    Bytes sink;
    MapWriter::write(doc, sink);
    written = sink.bytes;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QByteArray written;
    QByteArray keepingBlanks;
    const bool readsKeepingBlanks = writtenKeepingBlanks(input, keepingBlanks);
    try {
        const MapDocument document = MapDocument::fromBytes(input, QStringLiteral("fuzz.i3d"));
        written = document.toBytes();
        if (!readsKeepingBlanks || written != keepingBlanks)
            std::abort();
        (void)elementText(document.root());
        if (cannotComeBackUnchanged(document.root()))
            return 0;
    } catch (const PlodexError &) {
        if (readsKeepingBlanks)
            std::abort();
        return 0;
    }
    try {
        if (MapDocument::fromBytes(written, QStringLiteral("written.i3d")).toBytes() != written)
            std::abort();
    } catch (const PlodexError &) {
        std::abort();
    }
    return 0;
}
