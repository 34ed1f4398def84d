#include "map/MapReader.h"

#include "map/AttributeOrder.h"
#include "map/NodeRecords.h"
#include "platform/Error.h"
#include "platform/Memory.h"

#include <QStringDecoder>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace MapReader {
namespace {

constexpr size_t noOffset = static_cast<size_t>(-1);

// A failure found at a byte offset of the text as handed to the parser (UTF-8, without BOM).
// A failure found while converting the file carries the text before the fault instead.
struct ReadFailure {
    size_t offset;
    QString reason;
    std::optional<std::string> prefix = std::nullopt;
};

// A UTF-8 buffer from pugixml's allocator, ending in one NUL that belongs to the buffer; the
// parser takes it over and parses it in place. Zero bytes of padding follow the NUL, so that
// the names in the text can be read a word at a time.
class Utf8Buffer {
public:
    static constexpr size_t padding = 8;

    // Room for capacity bytes of text; nothing is written until the text comes, so pages of the
    // room that the text does not reach take no memory. The text ends with setSize().
    explicit Utf8Buffer(size_t capacity)
        : m_data(static_cast<char *>(
            pugi::get_memory_allocation_function()(capacity + 1 + padding)))
        , m_size(capacity)
    {
        if (!m_data)
            throw PlodexError(QStringLiteral("Out of memory"));
    }
    ~Utf8Buffer()
    {
        if (m_data)
            pugi::get_memory_deallocation_function()(m_data);
    }
    Utf8Buffer(Utf8Buffer &&other) noexcept
        : charactersChecked(other.charactersChecked), m_data(other.m_data), m_size(other.m_size)
    {
        other.m_data = nullptr;
    }
    Utf8Buffer(const Utf8Buffer &) = delete;
    Utf8Buffer &operator=(const Utf8Buffer &) = delete;

    char *data() const { return m_data; }
    size_t size() const { return m_size; }
    // The text is the first size bytes (at most the capacity); the room behind it goes back to
    // the allocator when it can take it.
    void setSize(size_t size)
    {
        m_size = size;
        std::memset(m_data + size, 0, 1 + padding);
        Memory::shrinkLast(m_data, size + 1 + padding);
    }
    char *release()
    {
        char *data = m_data;
        m_data = nullptr;
        return data;
    }

    // Set when the conversion has already checked every character.
    bool charactersChecked = false;

private:
    char *m_data;
    size_t m_size;
};

enum class Encoding { Utf8, Utf16LE, Utf16BE, Latin1, Ascii, Cp1250 };

struct Detected {
    Encoding encoding = Encoding::Utf8;
    size_t bomLength = 0;
};

bool equalsIgnoringCase(const QByteArray &a, const char *b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The encoding name of an XML declaration at the start of an 8-bit text, or empty.
QByteArray declaredEncoding(const QByteArray &bytes, size_t from)
{
    const char *text = bytes.constData() + from;
    const size_t size = static_cast<size_t>(bytes.size()) - from;
    if (size < 6 || std::memcmp(text, "<?xml", 5) != 0 || !isBlank(text[5]))
        return {};
    const size_t limit = std::min<size_t>(size, 1024);
    const std::string_view declaration(text, limit);
    const size_t end = declaration.find("?>");
    const std::string_view inside = declaration.substr(0, end);
    size_t at = inside.find("encoding");
    while (at != std::string_view::npos && (at == 0 || !isBlank(inside[at - 1])))
        at = inside.find("encoding", at + 1);
    if (at == std::string_view::npos)
        return {};
    size_t i = at + 8;
    while (i < inside.size() && isBlank(inside[i]))
        ++i;
    if (i >= inside.size() || inside[i] != '=')
        return {};
    ++i;
    while (i < inside.size() && isBlank(inside[i]))
        ++i;
    if (i >= inside.size() || (inside[i] != '"' && inside[i] != '\''))
        return {};
    const size_t close = inside.find(inside[i], i + 1);
    if (close == std::string_view::npos)
        return {};
    return QByteArray(inside.data() + i + 1, static_cast<qsizetype>(close - i - 1));
}

// Raises the failure of an unsupported encoding name; it stands in the declaration.
Detected detectEncoding(const QByteArray &bytes)
{
    const auto *u = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF)
        return {Encoding::Utf8, 3};
    if (size >= 2 && u[0] == 0xFF && u[1] == 0xFE)
        return {Encoding::Utf16LE, 2};
    if (size >= 2 && u[0] == 0xFE && u[1] == 0xFF)
        return {Encoding::Utf16BE, 2};
    if (size >= 4 && u[0] == '<' && u[1] == 0 && u[2] == '?' && u[3] == 0)
        return {Encoding::Utf16LE, 0};
    if (size >= 4 && u[0] == 0 && u[1] == '<' && u[2] == 0 && u[3] == '?')
        return {Encoding::Utf16BE, 0};

    const QByteArray name = declaredEncoding(bytes, 0);
    if (name.isEmpty())
        return {Encoding::Utf8, 0};
    for (const char *utf8 : {"utf-8", "utf8"})
        if (equalsIgnoringCase(name, utf8))
            return {Encoding::Utf8, 0};
    for (const char *latin1 : {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "latin-1", "l1",
                               "iso-ir-100", "cp819", "ibm819", "csisolatin1", "iso_8859-1:1987"})
        if (equalsIgnoringCase(name, latin1))
            return {Encoding::Latin1, 0};
    for (const char *ascii : {"us-ascii", "ascii", "iso646-us", "us", "ansi_x3.4-1968", "cp367"})
        if (equalsIgnoringCase(name, ascii))
            return {Encoding::Ascii, 0};
    for (const char *cp1250 : {"windows-1250", "cp1250", "x-cp1250"})
        if (equalsIgnoringCase(name, cp1250))
            return {Encoding::Cp1250, 0};
    const std::string before(bytes.constData(), static_cast<size_t>(bytes.indexOf(name)));
    if (name.toLower().startsWith("utf-16") || name.toLower().startsWith("utf16"))
        throw ReadFailure{0,
                          QStringLiteral("the file declares the encoding \"%1\" but is not "
                                         "written in UTF-16 with a byte-order mark")
                              .arg(QString::fromLatin1(name)),
                          before};
    throw ReadFailure{0,
                      QStringLiteral("the encoding \"%1\" is not supported (UTF-8, UTF-16, "
                                     "ISO-8859-1, US-ASCII and windows-1250 are)")
                          .arg(QString::fromLatin1(name)),
                      before};
}

void putUtf8(char *&out, char32_t c)
{
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
        || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

QString codePoint(char32_t c)
{
    return QStringLiteral("U+%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper();
}

constexpr uint64_t everyByte(unsigned char c)
{
    return 0x0101010101010101ULL * c;
}

// For a word of eight bytes below 0x80: the top bit set in each byte that is a control character
// XML forbids (below 0x20, other than tab, line feed and carriage return). Exact per byte, since
// no sum carries into the next byte.
uint64_t forbiddenControls(uint64_t word)
{
    constexpr uint64_t high = everyByte(0x80);
    const uint64_t control = ~(word + everyByte(0x60)) & high;
    if (!control)
        return 0;
    auto equal = [&](unsigned char c) { return ~((word ^ everyByte(c)) + everyByte(0x7F)) & high; };
    return control & ~(equal('\t') | equal('\n') | equal('\r'));
}

// How many bytes from s on, at most size, are ASCII characters that XML allows: no byte above
// 0x7F and no control character but tab, line feed and carriage return. Sixteen bytes at a time
// where the processor has SSE2 (every x86-64 one), then words of eight.
size_t plainRun(const unsigned char *s, size_t size)
{
    size_t i = 0;
#ifdef __SSE2__
    const __m128i blank = _mm_set1_epi8(0x20);
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    for (; i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        // Compared as signed bytes, those above 0x7F are below the blank too.
        const __m128i low = _mm_cmplt_epi8(bytes, blank);
        const __m128i allowed = _mm_or_si128(
            _mm_cmpeq_epi8(bytes, tab),
            _mm_or_si128(_mm_cmpeq_epi8(bytes, lineFeed), _mm_cmpeq_epi8(bytes, carriageReturn)));
        if (const int stops = _mm_movemask_epi8(_mm_andnot_si128(allowed, low)))
            return i + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(stops)));
    }
#endif
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, s + i, 8);
        if ((word & everyByte(0x80)) || forbiddenControls(word))
            break;
    }
    while (i < size && s[i] < 0x80 && (s[i] >= 0x20 || s[i] == 0x9 || s[i] == 0xA || s[i] == 0xD))
        ++i;
    return i;
}

// Latin-1 to UTF-8; out must have room for two bytes per input byte. Every Latin-1 byte is a
// character, so only the control characters that XML forbids need a check. Returns the end of
// the output, or the output so far with *bad set to the forbidden byte's place in the input.
char *convertLatin1(const unsigned char *in, size_t size, char *out, size_t *bad)
{
    size_t i = 0;
    for (;;) {
        const size_t run = plainRun(in + i, size - i);
        std::memcpy(out, in + i, run);
        out += run;
        i += run;
        if (i == size)
            break;
        const unsigned char c = in[i];
        if (c < 0x80) {
            *bad = i;
            return out;
        }
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
        ++i;
    }
    *bad = noOffset;
    return out;
}

Utf8Buffer fromUtf16(const QByteArray &bytes, size_t bomLength, bool littleEndian)
{
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.constData()) + bomLength;
    const size_t units = (static_cast<size_t>(bytes.size()) - bomLength) / 2;
    Utf8Buffer buffer(units * 3);
    char *out = buffer.data();
    auto unitAt = [&](size_t i) -> char16_t {
        return littleEndian ? static_cast<char16_t>(in[2 * i] | (in[2 * i + 1] << 8))
                            : static_cast<char16_t>((in[2 * i] << 8) | in[2 * i + 1]);
    };
    auto fail = [&](const QString &reason) {
        return ReadFailure{0, reason, std::string(buffer.data(), out)};
    };
    for (size_t i = 0; i < units; ++i) {
        char32_t c = unitAt(i);
        if (c >= 0xD800 && c < 0xDC00) {
            const char16_t low = i + 1 < units ? unitAt(i + 1) : 0;
            if (low < 0xDC00 || low >= 0xE000)
                throw fail(QStringLiteral("a UTF-16 high surrogate without a low one"));
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (c >= 0xDC00 && c < 0xE000) {
            throw fail(QStringLiteral("a UTF-16 low surrogate without a high one"));
        }
        putUtf8(out, c);
    }
    if ((bytes.size() - bomLength) % 2 != 0)
        throw fail(QStringLiteral("the file ends in the middle of a UTF-16 character"));
    buffer.setSize(static_cast<size_t>(out - buffer.data()));
    return buffer;
}

Utf8Buffer fromCp1250(const QByteArray &bytes)
{
    // Bytes that windows-1250 leaves undefined.
    const auto *u = reinterpret_cast<const unsigned char *>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (u[i] == 0x81 || u[i] == 0x83 || u[i] == 0x88 || u[i] == 0x90 || u[i] == 0x98) {
            QStringDecoder prefix("windows-1250");
            const QByteArray text = QString(prefix.decode(bytes.left(i))).toUtf8();
            throw ReadFailure{0,
                              QStringLiteral("the byte 0x%1 has no character in windows-1250")
                                  .arg(QString::number(u[i], 16).toUpper()),
                              text.toStdString()};
        }
    }
    QStringDecoder decoder("windows-1250");
    if (!decoder.isValid())
        throw ReadFailure{0, QStringLiteral("the encoding windows-1250 is not available"),
                          std::string()};
    const QByteArray text = QString(decoder.decode(bytes)).toUtf8();
    Utf8Buffer buffer(static_cast<size_t>(text.size()));
    std::memcpy(buffer.data(), text.constData(), static_cast<size_t>(text.size()));
    buffer.setSize(static_cast<size_t>(text.size()));
    return buffer;
}

// Reads up to size bytes; fewer only at the end of the input.
size_t readFully(Input &input, char *data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const qint64 got = input.read(data + done, static_cast<qint64>(size - done));
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

// Checks text[from, size): well-formed UTF-8 made of characters that XML allows. Returns size,
// or, when more text may follow (complete false), where a character begins whose bytes run past
// size. Raises ReadFailure at the offset of the first fault.
size_t validateUtf8(const char *text, size_t from, size_t size, bool complete)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    size_t i = from;
    for (;;) {
        i += plainRun(s + i, size - i);
        if (i >= size)
            return size;
        const unsigned char lead = s[i];
        if (lead < 0x80)
            throw ReadFailure{i, QStringLiteral("the character %1 is not allowed in XML")
                                     .arg(codePoint(lead))};
        int extra;
        char32_t c;
        char32_t minimum;
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            c = lead & 0x1F;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            c = lead & 0x0F;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            c = lead & 0x07;
            minimum = 0x10000;
        } else {
            throw ReadFailure{i, QStringLiteral("invalid UTF-8: the byte 0x%1 cannot begin a "
                                                "character")
                                     .arg(QString::number(lead, 16).toUpper())};
        }
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= size) {
                if (!complete)
                    return i;
                throw ReadFailure{i, QStringLiteral("invalid UTF-8: an incomplete byte sequence")};
            }
            if ((s[i + k] & 0xC0) != 0x80)
                throw ReadFailure{i, QStringLiteral("invalid UTF-8: an incomplete byte sequence")};
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
            throw ReadFailure{i, QStringLiteral("invalid UTF-8: a byte sequence that does not "
                                                "stand for a character")};
        if (!isXmlChar(c))
            throw ReadFailure{i, QStringLiteral("the character %1 is not allowed in XML")
                                     .arg(codePoint(c))};
        i += static_cast<size_t>(extra) + 1;
    }
}

// The input is read and checked in pieces of this size, each while it is still in the cache.
constexpr size_t pieceSize = 256 << 10;

// Where in in[from, size) the first of the signs a, b and c stands, or size. Sixteen bytes at a time
// where the processor has SSE2.
[[gnu::always_inline]] inline size_t findFirstOf(const char *in, size_t from, size_t size, char a, char b, char c)
{
    size_t i = from;
#ifdef __SSE2__
    const __m128i first = _mm_set1_epi8(a);
    const __m128i second = _mm_set1_epi8(b);
    const __m128i third = _mm_set1_epi8(c);
    for (; i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, first),
                                          _mm_or_si128(_mm_cmpeq_epi8(bytes, second), _mm_cmpeq_epi8(bytes, third)));
        if (const int mask = _mm_movemask_epi8(hits))
            return i + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(mask)));
    }
#endif
    while (i < size && in[i] != a && in[i] != b && in[i] != c)
        ++i;
    return i;
}

// Leaves out, while a text is copied, the blanks that stand between tags: a run of spaces, tabs,
// carriage returns and line feeds that follows the ">" of a tag, comment, CDATA section or
// processing instruction and ends at a "<". The parser keeps no text made only of blanks and the
// writer indents on its own, so the document read is the same, and the text held in memory is
// about a tenth smaller. Tags with their quoted values, comments, CDATA sections and processing
// instructions are copied whole, and so are blanks before any other character. After a document
// type declaration nothing more is left out: its inside follows rules of its own.
//
// The output grows through write(data, size, out), which writes the bytes (converted, for another
// encoding) and returns the new end; blanks take one byte each in every encoding we convert. A run
// that reaches the end of a piece is written, and taken back if the next piece goes on with "<".
// A dropper made not to leave anything out copies every piece whole.
class BlankDropper {
public:
    explicit BlankDropper(bool leaveOut) : m_state(leaveOut ? State::Content : State::AsItIs) {}

    template <class Write>
    char *copy(const char *in, size_t size, char *out, Write &&write)
    {
        size_t spanStart = 0;
        size_t i = 0;
        while (i < size) {
            const char c = in[i];
            switch (m_state) {
            case State::Content:
                i = findFirstOf(in, i, size, '<', '<', '<');
                if (i < size) {
                    ++i;
                    m_state = State::Open;
                }
                continue;
            case State::AfterMarkup:
                if (!isBlank(c)) {
                    m_state = c == '<' ? State::Open : State::Content;
                    break;
                }
                m_state = State::Blanks;
                m_runStart = i;
                m_runInPiece = true;
                [[fallthrough]];
            case State::Blanks:
                while (i < size && isBlank(in[i]))
                    ++i;
                if (i == size)
                    continue;
                if (in[i] == '<') {
                    if (m_runInPiece) {
                        out = write(in + spanStart, m_runStart - spanStart, out);
                    } else {
                        out = m_runOut; // written with the piece before: taken back
                    }
                    spanStart = i;
                    m_state = State::Open;
                } else {
                    m_state = State::Content;
                }
                break;
            case State::Open:
                m_state = c == '!' ? State::Bang : c == '?' ? State::Instruction : State::Tag;
                break;
            case State::Tag:
                i = skipTag(in, i, size);
                if (m_state == State::AfterMarkup) {
                    ++i;
                    continue;
                }
                if (m_state == State::Quoted) // inside a value, at the end of what blocks could take
                    continue;
                i = findFirstOf(in, i, size, '>', '"', '\'');
                if (i == size)
                    continue;
                if (in[i] == '>')
                    m_state = State::AfterMarkup;
                else {
                    m_quote = in[i];
                    m_state = State::Quoted;
                }
                break;
            case State::Quoted:
                if (m_quote == '"') {
                    i = skipTag(in, i, size);
                    if (m_state == State::AfterMarkup) {
                        ++i;
                        continue;
                    }
                    if (m_state == State::Tag)
                        continue;
                }
                i = findFirstOf(in, i, size, m_quote, m_quote, m_quote);
                if (i < size) {
                    ++i;
                    m_state = State::Tag;
                }
                continue;
            case State::Bang:
                // "<!--" opens a comment and "<![" a CDATA section; anything else (a document
                // type declaration, or markup the parser refuses) ends the leaving out.
                m_state = c == '-' ? State::BangDash : c == '[' ? State::Section : State::AsItIs;
                break;
            case State::BangDash:
                m_state = c == '-' ? State::Comment : State::AsItIs;
                m_run = 0;
                break;
            case State::Comment:
            case State::Section: {
                // Ends at "-->" or "]]>".
                const char mark = m_state == State::Comment ? '-' : ']';
                if (c == mark)
                    ++m_run;
                else if (c == '>' && m_run >= 2)
                    m_state = State::AfterMarkup;
                else
                    m_run = 0;
                break;
            }
            case State::Instruction:
                // Ends at "?>".
                if (c == '>' && m_run == 1)
                    m_state = State::AfterMarkup;
                m_run = c == '?' ? 1 : 0;
                break;
            case State::AsItIs:
                i = size;
                continue;
            }
            ++i;
        }
        out = write(in + spanStart, size - spanStart, out);
        if (m_state == State::Blanks) {
            // The run so far ends the output; the next piece decides.
            if (m_runInPiece)
                m_runOut = out - (size - m_runStart);
            m_runInPiece = false;
        }
        return out;
    }

private:
    // Goes through a tag (State::Tag, or State::Quoted in a value in double quotes) sixteen bytes
    // at a time: the quotes of a block, counted from its start, tell which of its ">" stand
    // inside a value. Returns the place of the ">" that ends the tag (the state is then
    // AfterMarkup), or where it stopped: before the last sixteen bytes, or at a block holding an
    // apostrophe, which the byte-wise way takes (the state then says whether that place is
    // inside a value).
    size_t skipTag(const char *in, size_t i, size_t size)
    {
#ifdef __SSE2__
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i apostrophe = _mm_set1_epi8('\'');
        const __m128i end = _mm_set1_epi8('>');
        unsigned inside = m_state == State::Quoted ? 0xFFFFu : 0u;
        for (; i + 16 <= size; i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, apostrophe)))
                break;
            auto quotes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote)));
            const auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, end)));
            // Bit k: an odd number of quotes at places up to k.
            unsigned odd = quotes;
            odd ^= odd << 1;
            odd ^= odd << 2;
            odd ^= odd << 4;
            odd ^= odd << 8;
            odd = (odd ^ inside) & 0xFFFFu;
            if (const unsigned outside = ends & ~odd) {
                m_state = State::AfterMarkup;
                return i + static_cast<size_t>(std::countr_zero(outside));
            }
            inside = (odd & 0x8000u) ? 0xFFFFu : 0u;
        }
        m_state = inside ? State::Quoted : State::Tag;
        if (inside)
            m_quote = '"';
#endif
        return i;
    }

    enum class State {
        Content, AfterMarkup, Blanks, Open, Tag, Quoted, Bang, BangDash, Comment, Section,
        Instruction, AsItIs
    };

    State m_state;
    char m_quote = 0;
    size_t m_run = 0;
    size_t m_runStart = 0;
    bool m_runInPiece = false;
    char *m_runOut = nullptr;
};

// The text of a UTF-8, US-ASCII or ISO-8859-1 input whose first bytes are in head, read in pieces
// of readSize and copied as UTF-8, each piece checked while it is in the cache. With leaveOutBlanks
// the blanks between tags are left out, and a fault of the characters raises ReadFailure without
// a place; otherwise the failure carries the text before the fault.
Utf8Buffer copyText(Input &input, const QByteArray &head, Detected detected, size_t total,
                    size_t readSize, bool leaveOutBlanks)
{
    const bool latin1 = detected.encoding == Encoding::Latin1;
    const bool ascii = detected.encoding == Encoding::Ascii;
    // Room for the worst case; pages that stay unwritten take no memory, and the room behind the
    // text is handed back. An ISO-8859-1 text takes at least as many bytes as the file.
    Utf8Buffer buffer(latin1 ? 2 * total : total);
    // The head comes first, then pieces of readSize after the (at most three) bytes of a
    // character that the piece before cut off.
    const auto piece = std::make_unique<char[]>(std::max(static_cast<size_t>(head.size()), size_t(3)) + readSize);
    const size_t fromHead = static_cast<size_t>(head.size()) - detected.bomLength;
    std::memcpy(piece.get(), head.constData() + detected.bomLength, fromHead);
    size_t carried = fromHead;
    size_t remaining = total - static_cast<size_t>(head.size());
    BlankDropper dropper(leaveOutBlanks);
    char *out = buffer.data();
    // The text before a fault at place in the piece: only a text held as it is can place it.
    auto before = [&](size_t place) {
        return leaveOutBlanks ? std::string()
                              : std::string(buffer.data(), out) + std::string(piece.get(), place);
    };
    auto copyUtf8 = [](const char *data, size_t size, char *to) {
        std::memcpy(to, data, size);
        return to + size;
    };
    auto convert = [&](const char *data, size_t size, char *to) {
        size_t bad = noOffset;
        char *end = convertLatin1(reinterpret_cast<const unsigned char *>(data), size, to, &bad);
        if (bad != noOffset)
            throw ReadFailure{0,
                              QStringLiteral("the character %1 is not allowed in XML")
                                  .arg(codePoint(static_cast<unsigned char>(data[bad]))),
                              leaveOutBlanks ? std::string() : std::string(buffer.data(), end)};
        return end;
    };
    for (;;) {
        const size_t got = remaining > 0
            ? readFully(input, piece.get() + carried, std::min(readSize, remaining))
            : 0;
        remaining -= got;
        const size_t have = carried + got;
        const bool complete = got == 0;
        if (latin1) {
            out = dropper.copy(piece.get(), have, out, convert);
            carried = 0;
        } else {
            const auto *u = reinterpret_cast<const unsigned char *>(piece.get());
            // A byte above 0x7F is a fault of its own here, named before UTF-8's checks.
            for (size_t i = ascii ? plainRun(u, have) : have; i < have; ++i)
                if (u[i] >= 0x80)
                    throw ReadFailure{0,
                                      QStringLiteral("the byte 0x%1 is not a US-ASCII character, "
                                                     "but the file declares US-ASCII")
                                          .arg(QString::number(u[i], 16).toUpper()),
                                      before(i)};
            // A character cut off by the end of the piece waits for the next one.
            size_t checked;
            try {
                checked = validateUtf8(piece.get(), 0, have, complete);
            } catch (ReadFailure &failure) {
                failure.prefix = before(failure.offset);
                throw;
            }
            out = dropper.copy(piece.get(), checked, out, copyUtf8);
            carried = have - checked;
            std::memmove(piece.get(), piece.get() + checked, carried);
        }
        if (complete)
            break;
    }
    buffer.setSize(static_cast<size_t>(out - buffer.data()));
    buffer.charactersChecked = true;
    return buffer;
}

// The input's text as UTF-8 without a byte-order mark; raises ReadFailure. The common cases
// (UTF-8 and ISO-8859-1) go in pieces from the input into the buffer that the parser takes over,
// so a map is held once, not twice, and their characters are checked on the way. With
// leaveOutBlanks, their blanks between tags are left out (see BlankDropper) and a failure does
// not say where it is.
Utf8Buffer toUtf8(Input &input, bool leaveOutBlanks, size_t readSize = pieceSize)
{
    const size_t total = static_cast<size_t>(std::max<qint64>(0, input.size()));
    QByteArray head(static_cast<qsizetype>(std::min<size_t>(total, 1024)), Qt::Uninitialized);
    head.truncate(static_cast<qsizetype>(readFully(input, head.data(), static_cast<size_t>(head.size()))));
    const Detected detected = detectEncoding(head);
    const size_t bom = detected.bomLength;

    switch (detected.encoding) {
    case Encoding::Utf8:
    case Encoding::Ascii:
    case Encoding::Latin1:
        return copyText(input, head, detected, total, readSize, leaveOutBlanks);
    case Encoding::Utf16LE:
    case Encoding::Utf16BE:
    case Encoding::Cp1250: {
        QByteArray bytes = head;
        bytes.resize(static_cast<qsizetype>(total));
        bytes.truncate(head.size() + static_cast<qsizetype>(readFully(input, bytes.data() + head.size(), total - static_cast<size_t>(head.size()))));
        if (detected.encoding == Encoding::Cp1250)
            return fromCp1250(bytes);
        return fromUtf16(bytes, bom, detected.encoding == Encoding::Utf16LE);
    }
    }
    Utf8Buffer empty(0);
    empty.setSize(0);
    return empty;
}

// Decodes the references of a raw value into out. Returns noOffset, or the index of the first
// "&" that is not a well-formed reference to a known entity or a character (then reason says
// why).
size_t decodeReferences(const char *raw, std::string &out, QString &reason)
{
    out.clear();
    const char *s = raw;
    while (*s) {
        const char *amp = std::strchr(s, '&');
        if (!amp) {
            out.append(s);
            break;
        }
        out.append(s, static_cast<size_t>(amp - s));
        const char *semicolon = amp + 1;
        while (*semicolon && *semicolon != ';' && *semicolon != '&' && *semicolon != '<'
               && !isBlank(*semicolon) && semicolon - amp < 64)
            ++semicolon;
        if (*semicolon != ';') {
            reason = QStringLiteral("an \"&\" that does not begin a reference (write \"&amp;\" "
                                    "for the sign itself)");
            return static_cast<size_t>(amp - raw);
        }
        const std::string_view name(amp + 1, static_cast<size_t>(semicolon - amp - 1));
        if (!name.empty() && name[0] == '#') {
            const bool hex = name.size() > 1 && name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            char32_t c = 0;
            bool valid = !digits.empty();
            for (const char d : digits) {
                int value;
                if (d >= '0' && d <= '9')
                    value = d - '0';
                else if (hex && d >= 'a' && d <= 'f')
                    value = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F')
                    value = d - 'A' + 10;
                else {
                    valid = false;
                    break;
                }
                c = c * (hex ? 16 : 10) + static_cast<char32_t>(value);
                if (c > 0x10FFFF) {
                    valid = false;
                    break;
                }
            }
            if (!valid || !isXmlChar(c)) {
                reason = QStringLiteral("the character reference \"%1\" does not stand for a "
                                        "character that XML allows")
                             .arg(QString::fromUtf8(amp, semicolon - amp + 1));
                return static_cast<size_t>(amp - raw);
            }
            char encoded[4];
            char *end = encoded;
            putUtf8(end, c);
            out.append(encoded, static_cast<size_t>(end - encoded));
        } else if (name == "lt") {
            out.push_back('<');
        } else if (name == "gt") {
            out.push_back('>');
        } else if (name == "amp") {
            out.push_back('&');
        } else if (name == "apos") {
            out.push_back('\'');
        } else if (name == "quot") {
            out.push_back('"');
        } else {
            reason = QStringLiteral("the entity \"%1\" is not defined")
                         .arg(QString::fromUtf8(amp, semicolon - amp + 1));
            return static_cast<size_t>(amp - raw);
        }
        s = semicolon + 1;
    }
    return noOffset;
}

QString describeStatus(pugi::xml_parse_status status)
{
    switch (status) {
    case pugi::status_out_of_memory:
        return QStringLiteral("out of memory");
    case pugi::status_unrecognized_tag:
        return QStringLiteral("a \"<\" that does not begin a tag, comment or other markup");
    case pugi::status_bad_pi:
        return QStringLiteral("a malformed processing instruction or XML declaration");
    case pugi::status_bad_comment:
        return QStringLiteral("a malformed or unclosed comment");
    case pugi::status_bad_cdata:
        return QStringLiteral("a malformed or unclosed CDATA section");
    case pugi::status_bad_doctype:
        return QStringLiteral("a malformed document type declaration");
    case pugi::status_bad_pcdata:
        return QStringLiteral("malformed text");
    case pugi::status_bad_start_element:
        return QStringLiteral("a malformed start tag");
    case pugi::status_bad_attribute:
        return QStringLiteral("a malformed attribute (a name, \"=\" and a value in quotes are "
                              "expected)");
    case pugi::status_bad_end_element:
        return QStringLiteral("a malformed end tag");
    case pugi::status_end_element_mismatch:
        return QStringLiteral("an end tag that does not match the open element");
    case pugi::status_append_invalid_root:
    case pugi::status_no_document_element:
        return QStringLiteral("no root element");
    default:
        return QStringLiteral("a fault in the XML text");
    }
}

struct TagProblem {
    size_t offset;
    QString reason;
};

// Walks the tags of a text that pugixml rejected, to say which element is unclosed or which end
// tag does not match; only used to word an error.
std::optional<TagProblem> findTagProblem(const char *text, size_t size)
{
    std::vector<std::string_view> open;
    auto skipPast = [&](size_t from, const char *terminator) -> size_t {
        const std::string_view rest(text + from, size - from);
        const size_t at = rest.find(terminator);
        return at == std::string_view::npos ? size : from + at + std::strlen(terminator);
    };
    auto nameAt = [&](size_t from) {
        size_t end = from;
        while (end < size && !isBlank(text[end]) && text[end] != '>' && text[end] != '/')
            ++end;
        return std::string_view(text + from, end - from);
    };
    size_t i = 0;
    while (i < size) {
        const char *lt = static_cast<const char *>(std::memchr(text + i, '<', size - i));
        if (!lt)
            break;
        i = static_cast<size_t>(lt - text);
        const std::string_view rest(text + i, size - i);
        if (rest.starts_with("<!--")) {
            i = skipPast(i + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            i = skipPast(i + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            i = skipPast(i + 2, "?>");
        } else if (rest.starts_with("<!")) {
            i = skipPast(i + 2, ">");
        } else if (rest.starts_with("</")) {
            const std::string_view name = nameAt(i + 2);
            if (open.empty())
                return TagProblem{i, QStringLiteral("the end tag \"</%1>\" has no start tag")
                                         .arg(QString::fromUtf8(name.data(), name.size()))};
            if (name != open.back())
                return TagProblem{
                    i, QStringLiteral("the end tag \"</%1>\" does not match the start tag \"<%2>\"")
                           .arg(QString::fromUtf8(name.data(), name.size()),
                                QString::fromUtf8(open.back().data(), open.back().size()))};
            open.pop_back();
            i = skipPast(i + 2, ">");
        } else {
            const std::string_view name = nameAt(i + 1);
            size_t j = i + 1;
            char quote = 0;
            while (j < size && (quote || text[j] != '>')) {
                if (quote && text[j] == quote)
                    quote = 0;
                else if (!quote && (text[j] == '"' || text[j] == '\''))
                    quote = text[j];
                ++j;
            }
            if (j >= size)
                return TagProblem{size, QStringLiteral("the file ends inside the tag \"<%1\"")
                                            .arg(QString::fromUtf8(name.data(), name.size()))};
            if (text[j - 1] != '/')
                open.push_back(name);
            i = j + 1;
        }
    }
    if (!open.empty())
        return TagProblem{size, QStringLiteral("the file ends before the element \"<%1>\" is closed")
                                    .arg(QString::fromUtf8(open.back().data(), open.back().size()))};
    return std::nullopt;
}

// Raised from the checks after parsing: a byte offset into the text as parsed, plus, for a
// fault inside a value, the index of the character within the value as the parser left it.
struct ValueFailure {
    size_t valueOffset;
    size_t indexInValue;
    QString reason;
};

// The offset of the character at index within a value that begins at valueOffset: the parser
// turned each CR LF into one character.
size_t offsetInValue(const char *text, size_t size, size_t valueOffset, size_t index)
{
    size_t offset = valueOffset;
    for (size_t k = 0; k < index && offset < size; ++k)
        offset += (text[offset] == '\r' && offset + 1 < size && text[offset + 1] == '\n') ? 2 : 1;
    return offset;
}

struct Position {
    qsizetype line;
    qsizetype column;
};

Position locate(const char *text, size_t size, size_t offset)
{
    offset = std::min(offset, size);
    Position position{1, 1};
    for (size_t i = 0; i < offset; ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++position.line;
            position.column = 1;
        } else if (c == '\r') {
            if (i + 1 < offset && text[i + 1] == '\n')
                continue;
            ++position.line;
            position.column = 1;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++position.column;
        }
    }
    return position;
}

// Characters that end a plain run when values are checked: NUL, and per kind the signs that
// need a closer look.
using CharTable = std::array<bool, 256>;

constexpr CharTable makeStops(const char *signs)
{
    CharTable table{};
    table[0] = true;
    for (const char *s = signs; *s; ++s)
        table[static_cast<unsigned char>(*s)] = true;
    return table;
}

constexpr CharTable attributeStops = makeStops("&<");
constexpr CharTable textStops = makeStops("&]");

const char *findStop(const char *text, const CharTable &stops)
{
    while (!stops[static_cast<unsigned char>(*text)])
        ++text;
    return text;
}

// The first NUL, "&" or "<" from text on: where a value holds something to look at closely, or its
// end. With SSE2 sixteen bytes at a time. The loads are aligned, so none reaches into a page that
// the text does not touch; they may read bytes after the NUL within the same sixteen, which is why
// AddressSanitizer is told to leave the loads alone.
#ifdef __SSE2__
__attribute__((no_sanitize_address)) unsigned valueStops(const char *block)
{
    const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i *>(block));
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('&')),
                                  _mm_cmpeq_epi8(bytes, _mm_set1_epi8('<'))))));
}
#endif

const char *findValueStop(const char *text)
{
#ifdef __SSE2__
    const auto address = reinterpret_cast<uintptr_t>(text);
    const char *block = reinterpret_cast<const char *>(address & ~uintptr_t(15));
    if (const unsigned first = valueStops(block) >> (address & 15))
        return text + std::countr_zero(first);
    for (;;) {
        block += 16;
        if (const unsigned mask = valueStops(block))
            return block + std::countr_zero(mask);
    }
#else
    return findStop(text, attributeStops);
#endif
}

// A value that the checks replace (a decoded reference, a normalised line break).
struct Change {
    pugi::xml_node node;
    pugi::xml_attribute attribute;
    std::string value;
};

// What one walk over a share of the tree found: failures are kept to be raised in document
// order, changes wait until every check has passed.
struct Part {
    // Without the record layout the sort rebuilds attributes, which would leave a waiting change
    // without its attribute, so changes are then made at once (and the tree is walked whole).
    bool deferChanges = NodeRecords::usable();
    std::vector<Change> changes;
    std::string scratch;
    std::exception_ptr failure;
};

// Checks the parsed tree in document order, decodes references and puts attributes in order.
// A large tree is checked in two parts at once, the nodes before and from a node about halfway,
// when the records can be relinked in place: each walk then writes only to the attribute lists
// of its own elements, and the changes that need pugixml's allocator are made afterwards on
// this thread.
class Checker {
public:
    Checker(pugi::xml_document &doc, const char *base, size_t size)
        : m_doc(doc), m_base(base), m_size(size)
    {
    }

    // Raises ReadFailure or ValueFailure.
    void run()
    {
        Part top;
        int roots = 0;
        for (pugi::xml_node child = m_doc.first_child(); child; child = child.next_sibling()) {
            switch (child.type()) {
            case pugi::node_element:
                if (++roots > 1)
                    throw ReadFailure{nameOffset(child),
                                      QStringLiteral("a second root element \"<%1>\"; a map "
                                                     "holds one root element")
                                          .arg(QString::fromUtf8(child.name()))};
                checkRoot(child);
                break;
            case pugi::node_pcdata:
            case pugi::node_cdata:
                throw ReadFailure{offsetOf(child.value() + std::strspn(child.value(), " \t\r\n")),
                                  roots ? QStringLiteral("text after the root element")
                                        : QStringLiteral("text before the root element")};
            case pugi::node_declaration:
                if (child != m_doc.first_child() || child.offset_debug() != 2)
                    throw ReadFailure{nameOffset(child) - 1, // the "<" of "<?xml"
                                      QStringLiteral("an XML declaration that is not at the very "
                                                     "start of the file")};
                checkAttributeValues(child, top);
                break;
            case pugi::node_pi:
                normaliseLineBreaks(child, top);
                break;
            default:
                break;
            }
        }
        if (roots == 0)
            throw ReadFailure{m_size, QStringLiteral("the file holds no root element")};
        apply(top);
    }

private:
    // Texts of at least this size are checked in two parts at once.
    static constexpr size_t parallelSize = 4 << 20;

    void checkRoot(pugi::xml_node root)
    {
        const pugi::xml_node middle = m_size >= parallelSize && NodeRecords::usable()
                && std::thread::hardware_concurrency() >= 2
            ? middleNode(root)
            : pugi::xml_node();
        if (!middle) {
            Part whole;
            checkNodes(root, root, {}, whole);
            apply(whole);
            return;
        }
        std::array<Part, 2> parts;
        auto walk = [&](pugi::xml_node from, pugi::xml_node until, Part &part) {
            try {
                checkNodes(root, from, until, part);
            } catch (...) {
                part.failure = std::current_exception();
            }
        };
        std::thread second;
        try {
            second = std::thread(walk, middle, pugi::xml_node(), std::ref(parts[1]));
        } catch (const std::system_error &) {
            walk(middle, {}, parts[1]);
        }
        walk(root, middle, parts[0]);
        if (second.joinable())
            second.join();
        for (const Part &part : parts)
            if (part.failure)
                std::rethrow_exception(part.failure);
        for (Part &part : parts)
            apply(part);
    }

    // The first node below root that begins in the second half of the text, found by
    // descending into the last child that begins in the first half; a null node when there is
    // none.
    pugi::xml_node middleNode(pugi::xml_node root) const
    {
        const auto half = static_cast<ptrdiff_t>(m_size / 2);
        pugi::xml_node middle;
        pugi::xml_node node = root;
        for (;;) {
            pugi::xml_node before;
            for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
                if (child.offset_debug() >= half) {
                    middle = child;
                    break;
                }
                before = child;
            }
            if (!before)
                return middle;
            node = before;
        }
    }

    static void change(Part &part, Change &&change)
    {
        part.changes.push_back(std::move(change));
        if (!part.deferChanges)
            apply(part);
    }

    static void apply(Part &part)
    {
        for (Change &change : part.changes) {
            if (change.attribute)
                change.attribute.set_value(change.value.c_str());
            else
                change.node.set_value(change.value.c_str());
        }
        part.changes.clear();
    }

    size_t offsetOf(const char *text) const
    {
        if (text >= m_base && text < m_base + m_size)
            return static_cast<size_t>(text - m_base);
        return noOffset;
    }

    size_t nameOffset(pugi::xml_node node) const
    {
        const ptrdiff_t offset = node.offset_debug();
        // Point at the "<" before the name.
        return offset > 0 ? static_cast<size_t>(offset - 1) : 0;
    }

    // XML reads every CR LF and lone CR as LF; pugixml leaves processing instructions out.
    static void normaliseLineBreaks(pugi::xml_node node, Part &part)
    {
        const char *value = node.value();
        if (!std::strchr(value, '\r'))
            return;
        std::string text;
        for (const char *c = value; *c; ++c) {
            if (*c == '\r') {
                text.push_back('\n');
                if (c[1] == '\n')
                    ++c;
            } else {
                text.push_back(*c);
            }
        }
        change(part, {node, {}, std::move(text)});
    }

    // Checks the nodes below top in document order from the node from up to (without) the node
    // until, or to the end. An element deeper than maxDepth (top at depth 1) fails.
    void checkNodes(pugi::xml_node top, pugi::xml_node from, pugi::xml_node until, Part &part)
    {
        // Through the records the walk makes no library call a node.
        if (NodeRecords::usable())
            walk<NodeRecords::RecordTree>(top, from, until, part);
        else
            walk<NodeRecords::PublicTree>(top, from, until, part);
    }

    static pugi::xml_node asNode(pugi::xml_node node) { return node; }
    static pugi::xml_node asNode(const NodeRecords::NodeRecord *record)
    {
        return pugi::xml_node(
            reinterpret_cast<pugi::xml_node_struct *>(const_cast<NodeRecords::NodeRecord *>(record)));
    }

    template <class Tree>
    void walk(pugi::xml_node topNode, pugi::xml_node fromNode, pugi::xml_node untilNode, Part &part)
    {
        using Node = typename Tree::Node;
        const Node top = Tree::node(topNode);
        const Node until = Tree::node(untilNode);
        Node node = Tree::node(fromNode);
        size_t depth = 1;
        for (Node above = node; above != top; above = Tree::parent(above))
            ++depth;
        while (node && node != until) {
            checkNode(asNode(node), Tree::type(node), part);
            if (const Node child = Tree::firstChild(node)) {
                if (++depth > maxDepth && Tree::type(child) == pugi::node_element)
                    throw ReadFailure{nameOffset(asNode(child)), tooDeep()};
                node = child;
                continue;
            }
            while (node != top && !Tree::nextSibling(node)) {
                node = Tree::parent(node);
                --depth;
            }
            if (node == top)
                break;
            node = Tree::nextSibling(node);
        }
    }

    static QString tooDeep()
    {
        return QStringLiteral("elements nested more than %1 levels deep; a map nests a few "
                              "dozen at most")
            .arg(maxDepth);
    }

    void checkNode(pugi::xml_node node, pugi::xml_node_type type, Part &part)
    {
        switch (type) {
        case pugi::node_element:
            checkElement(node, part);
            break;
        case pugi::node_pcdata: {
            const char *value = node.value();
            const char *special = findStop(value, textStops);
            if (*special) {
                if (const char *end = std::strstr(special, "]]>"))
                    throw ValueFailure{offsetOf(value), static_cast<size_t>(end - value),
                                       QStringLiteral("\"]]>\" in text (write \"]]&gt;\")")};
                if (std::strchr(special, '&'))
                    change(part, {node, {}, decoded(value, part)});
            }
            break;
        }
        case pugi::node_pi:
            normaliseLineBreaks(node, part);
            break;
        case pugi::node_declaration:
            throw ReadFailure{nameOffset(node) - 1,
                              QStringLiteral("an XML declaration inside an element")};
        default:
            break;
        }
    }

    void checkElement(pugi::xml_node element, Part &part)
    {
        checkAttributeValues(element, part);
        if (const pugi::xml_attribute duplicate =
                AttributeOrder::sortAttributes(element, {m_base, m_base + m_size + 1})) {
            throw ReadFailure{offsetOf(duplicate.name()),
                              QStringLiteral("the attribute \"%1\" appears twice in the element "
                                             "\"<%2>\"")
                                  .arg(QString::fromUtf8(duplicate.name()),
                                       QString::fromUtf8(element.name()))};
        }
    }

    void checkAttributeValues(pugi::xml_node element, Part &part)
    {
        if (NodeRecords::usable()) {
            // Most values hold nothing to decode; only those that do are looked at closely.
            for (NodeRecords::AttributeRecord *attribute = NodeRecords::record(element)->firstAttribute;
                 attribute; attribute = attribute->next)
                if (attribute->value && *findValueStop(attribute->value))
                    checkAttributeValue(NodeRecords::attribute(attribute), part);
        } else {
            for (pugi::xml_attribute attribute = element.first_attribute(); attribute;
                 attribute = attribute.next_attribute())
                checkAttributeValue(attribute, part);
        }
    }

    void checkAttributeValue(pugi::xml_attribute attribute, Part &part)
    {
        const char *value = attribute.value();
        const char *special = findStop(value, attributeStops);
        if (!*special)
            return;
        if (const char *lt = std::strchr(special, '<'))
            throw ValueFailure{offsetOf(value), static_cast<size_t>(lt - value),
                               QStringLiteral("\"<\" in the value of the attribute \"%1\" "
                                              "(write \"&lt;\")")
                                   .arg(QString::fromUtf8(attribute.name()))};
        change(part, {{}, attribute, decoded(value, part)});
    }

    std::string decoded(const char *value, Part &part)
    {
        QString reason;
        const size_t bad = decodeReferences(value, part.scratch, reason);
        if (bad != noOffset)
            throw ValueFailure{offsetOf(value), bad, reason};
        return part.scratch;
    }

    pugi::xml_document &m_doc;
    const char *m_base;
    size_t m_size;
};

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
    std::call_once(once, [] {
        pugi::set_memory_management_functions(Memory::allocate, Memory::release);
    });
}

} // namespace

BytesInput::BytesInput(const QByteArray &bytes, const QString &name) : m_bytes(bytes), m_name(name)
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
// ReadFailure with the text before the fault.
ParsedText parseText(pugi::xml_document &doc, Input &input, bool leaveOutBlanks)
{
    std::optional<Memory::RegionScope> region;
    openRegion(region, input);
    Utf8Buffer buffer = toUtf8(input, leaveOutBlanks);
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
    parsed.result = doc.load_buffer_inplace_own(buffer.release(), parsed.size + 1, parseOptions,
                                                pugi::encoding_utf8);
    return parsed;
}

// Reads the text leaving out the blanks between tags; returns false, with doc holding whatever
// was read, when the text has a fault.
bool readLeavingOutBlanks(pugi::xml_document &doc, Input &input)
{
    ParsedText parsed;
    try {
        parsed = parseText(doc, input, true);
    } catch (const ReadFailure &) {
        return false;
    }
    if (!parsed.result)
        return false;
    try {
        Checker(doc, parsed.base, parsed.size).run();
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
void throwEarlierTreeFault(pugi::xml_document &doc, const char *base, size_t size, const Utf8Buffer &fresh,
                           size_t parseFault, const Fail &fail)
{
    size_t offset = parseFault;
    QString reason;
    try {
        Checker(doc, base, size).run();
    } catch (const ReadFailure &failure) {
        offset = failure.offset;
        reason = failure.reason;
    } catch (const ValueFailure &failure) {
        offset = offsetInValue(fresh.data(), fresh.size(), failure.valueOffset, failure.indexInValue);
        reason = failure.reason;
    } catch (...) {
        // Whatever else goes wrong with a part of a tree, the parser's fault stands.
        return;
    }
    if (offset < parseFault)
        throw fail(fresh.data(), fresh.size(), offset, reason);
}

// Reads the text as it is, placing a fault by the line and column of the file.
void readAsItIs(pugi::xml_document &doc, Input &input)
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
        parsed = parseText(doc, input, false);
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

    Checker checker(doc, base, size);
    try {
        checker.run();
    } catch (const ReadFailure &failure) {
        const Utf8Buffer fresh = freshCopy();
        throw fail(fresh.data(), fresh.size(), failure.offset, failure.reason);
    } catch (const ValueFailure &failure) {
        const Utf8Buffer fresh = freshCopy();
        throw fail(fresh.data(), fresh.size(),
                   offsetInValue(fresh.data(), fresh.size(), failure.valueOffset,
                                 failure.indexInValue),
                   failure.reason);
    }
}


} // namespace

void readKeepingBlanks(pugi::xml_document &doc, Input &input)
{
    useRegionAllocator();
    readAsItIs(doc, input);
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
