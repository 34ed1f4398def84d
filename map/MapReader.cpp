#include "map/MapReader.h"

#include "map/reader/ReadErrors.h"
#include "map/reader/TextDecoding.h"
#include "map/reader/TreeCheck.h"
#include "platform/Error.h"
#include "platform/Memory.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The reader's entry points. The work is done in map/reader/: text decoding (TextDecoding), the
// blank dropper that leaves out whitespace between tags (BlankDropper), the byte scans
// (ByteScans), the tree check (TreeCheck) and the wording and placing of faults (ReadErrors).
namespace MapReader {

using namespace detail;

namespace {

constexpr unsigned parseOptions = pugi::parse_cdata | pugi::parse_comments | pugi::parse_pi
    | pugi::parse_declaration | pugi::parse_wconv_attribute | pugi::parse_eol
    | pugi::parse_fragment;

// Below this the text and its records are few pages and malloc's serve as well.
constexpr size_t regionThreshold = 1 << 20;
// Address space reserved per byte of the file for the text (twice, as for ISO-8859-1 each byte
// may take two) and for the records; only what is used takes memory.
constexpr size_t textReserve = 2;
constexpr size_t recordsReserve = 3;
// Larger files are read with malloc's memory: their reservation would not be sure to fit.
constexpr size_t maxRegionText = size_t(1) << 40;

// pugixml takes its memory functions process-wide. They are set once, before the first read,
// and stay: they hand out blocks from a region only on a thread inside a Memory::RegionScope and
// take back blocks of either kind, so documents made before or after, on any thread, are served
// as with malloc and free.
void useRegionAllocator()
{
    static std::once_flag once;
    std::call_once(
        once, [] { pugi::set_memory_management_functions(Memory::allocate, Memory::release); });
}

} // namespace

BytesInput::BytesInput(const QByteArray &bytes, const QString &name)
    : m_bytes(bytes)
    , m_name(name)
{
}

void BytesInput::rewind()
{
    m_position = 0;
}

qint64 BytesInput::read(char *data, qint64 maximum)
{
    const qint64 count = std::min<qint64>(maximum, m_bytes.size() - m_position);
    std::memcpy(data, m_bytes.constData() + m_position, static_cast<size_t>(count));
    m_position += count;
    return count;
}

namespace {

// A large map's text and then its records (about twice the text) come one after another from one
// region; the region goes when the document's last page does.
void openRegion(std::optional<Memory::RegionScope> &region, Input &input)
{
    const auto fileSize = static_cast<size_t>(std::max<qint64>(0, input.size()));
    if (fileSize >= regionThreshold && fileSize <= maxRegionText)
        region.emplace(textReserve * fileSize + recordsReserve * fileSize);
}

// What parsing a text in place left: pugixml's result and where the text lies.
struct ParsedText {
    pugi::xml_parse_result result;
    const char *base = nullptr;
    size_t size = 0;
};

// Reads the input's text and parses it into doc in place. A fault of the characters raises
// ReadFailure with the text before the fault. With lines, the file's lines are recorded as the
// text is read.
ParsedText parseText(
    pugi::xml_document &doc, Input &input, bool leaveOutBlanks, LineIndex *lines = nullptr)
{
    std::optional<Memory::RegionScope> region;
    openRegion(region, input);
    Utf8Buffer buffer = toUtf8(input, leaveOutBlanks, pieceSize, lines);
    if (!buffer.charactersChecked) {
        try {
            validateUtf8(buffer.data(), 0, buffer.size(), true);
        } catch (ReadFailure &failure) {
            failure.prefix = std::string(buffer.data(), failure.offset);
            throw;
        }
    }
    ParsedText parsed;
    parsed.base = buffer.data();
    parsed.size = buffer.size();
    if (region)
        region->prefaultAhead();
    // The buffer's final NUL goes to the parser too, so that text at the end is kept whole.
    parsed.result = doc.load_buffer_inplace_own(
        buffer.release(), parsed.size + 1, parseOptions, pugi::encoding_utf8);
    return parsed;
}

// Reads the text leaving out the blanks between tags; returns false, with doc holding whatever
// was read, when the text has a fault. With lines, the file's lines are recorded.
bool readLeavingOutBlanks(pugi::xml_document &doc, Input &input, LineIndex *lines = nullptr)
{
    ParsedText parsed;
    try {
        parsed = parseText(doc, input, true, lines);
    } catch (const ReadFailure &) {
        return false;
    }
    if (!parsed.result)
        return false;
    try {
        checkTree(doc, parsed.base, parsed.size);
    } catch (const ReadFailure &) {
        return false;
    } catch (const ValueFailure &) {
        return false;
    }
    return true;
}

// The parser stopped at a fault; the part of the tree it built before may hold a fault that
// comes earlier in the file (text before the root element, a value with a bad reference). The
// earliest one is named: raises it when it lies before parseFault.
template <typename Fail>
void throwEarlierTreeFault(pugi::xml_document &doc, const char *base, size_t size,
    const Utf8Buffer &fresh, size_t parseFault, const Fail &fail)
{
    size_t offset = parseFault;
    QString reason;
    try {
        checkTree(doc, base, size);
    } catch (const ReadFailure &failure) {
        offset = failure.offset;
        reason = failure.reason;
    } catch (const ValueFailure &failure) {
        offset
            = offsetInValue(fresh.data(), fresh.size(), failure.valueOffset, failure.indexInValue);
        reason = failure.reason;
    } catch (...) {
        // Whatever else goes wrong with a part of a tree, the parser's fault stands.
        return;
    }
    if (offset < parseFault)
        throw fail(fresh.data(), fresh.size(), offset, reason);
}

// Reads the text as it is, placing a fault by the line and column of the file.
void readAsItIs(pugi::xml_document &doc, Input &input, LineIndex *lines = nullptr)
{
    const QString sourceName = input.name();
    auto fail = [&](const char *text, size_t size, size_t offset, const QString &reason) {
        const Position position = locate(text, size, offset);
        return PlodexError(QStringLiteral("Error in file \"%1\", line %2, column %3: %4")
                               .arg(sourceName)
                               .arg(position.line)
                               .arg(position.column)
                               .arg(reason));
    };
    // After parsing, the buffer has been changed in place; errors are placed in a fresh copy.
    auto freshCopy = [&] {
        const QByteArray bytes = input.all();
        BytesInput again(bytes, sourceName);
        return toUtf8(again, false);
    };

    ParsedText parsed;
    try {
        parsed = parseText(doc, input, false, lines);
    } catch (const ReadFailure &failure) {
        // Every fault of the characters carries the text before it.
        const std::string before = failure.prefix.value_or(std::string());
        throw fail(before.data(), before.size(), before.size(), failure.reason);
    }
    const pugi::xml_parse_result &result = parsed.result;
    const char *base = parsed.base;
    const size_t size = parsed.size;
    if (!result) {
        const Utf8Buffer fresh = freshCopy();
        const auto offset = static_cast<size_t>(result.offset);
        // pugixml places a missing end tag at the end of the text; the tags themselves say more.
        if (result.status == pugi::status_end_element_mismatch) {
            if (const auto problem = findTagProblem(fresh.data(), fresh.size())) {
                throwEarlierTreeFault(doc, base, size, fresh, problem->offset, fail);
                throw fail(fresh.data(), fresh.size(), problem->offset, problem->reason);
            }
        }
        QString reason = describeStatus(result.status);
        // No ">" after the fault: the file ended inside the markup.
        if (offset >= fresh.size()
            || !std::memchr(fresh.data() + offset, '>', fresh.size() - offset))
            reason = QStringLiteral("the file ends too early: ") + reason;
        throwEarlierTreeFault(doc, base, size, fresh, offset, fail);
        throw fail(fresh.data(), fresh.size(), offset, reason);
    }

    try {
        checkTree(doc, base, size);
    } catch (const ReadFailure &failure) {
        const Utf8Buffer fresh = freshCopy();
        throw fail(fresh.data(), fresh.size(), failure.offset, failure.reason);
    } catch (const ValueFailure &failure) {
        const Utf8Buffer fresh = freshCopy();
        throw fail(fresh.data(), fresh.size(),
            offsetInValue(fresh.data(), fresh.size(), failure.valueOffset, failure.indexInValue),
            failure.reason);
    }
}

} // namespace

void readKeepingBlanks(pugi::xml_document &doc, Input &input)
{
    useRegionAllocator();
    readAsItIs(doc, input);
}

void readKeepingLines(pugi::xml_document &doc, Input &input, LineIndex &lines)
{
    useRegionAllocator();
    // As read(): the lines of the blanks left out are kept with the line index.
    if (readLeavingOutBlanks(doc, input, &lines))
        return;
    doc.reset();
    lines = LineIndex();
    input.rewind();
    readAsItIs(doc, input, &lines);
}

QByteArray heldText(const QByteArray &bytes, size_t readSize)
{
    BytesInput input(bytes, QStringLiteral("text"));
    try {
        const Utf8Buffer buffer = toUtf8(input, true, std::max<size_t>(readSize, 1));
        return QByteArray(buffer.data(), static_cast<qsizetype>(buffer.size()));
    } catch (const ReadFailure &) {
        return {};
    }
}

void read(pugi::xml_document &doc, Input &input)
{
    useRegionAllocator();
    // A map is read once, leaving out the blanks between its tags. A text with a fault is read
    // again as it is, to place the fault by the line and column of the file.
    if (readLeavingOutBlanks(doc, input))
        return;
    doc.reset();
    input.rewind();
    readAsItIs(doc, input);
}
} // namespace MapReader
