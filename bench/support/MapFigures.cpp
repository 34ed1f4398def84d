/*
 * Counts elements, attributes, lines and nesting in a map file by running its bytes through a
 * small state machine. measureMap reads the file in chunks and feeds them to one Scanner, which
 * writes straight into the figures being built and keeps its state between chunks, so a tag may be
 * split by a chunk's end. The rates and the summary are worked out from those counts, with 0 where
 * the divisor is 0. The scan relies on well-formed markup: it does not check that tags match.
 */
#include "bench/support/MapFigures.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr double Mb = 1024.0 * 1024.0;

enum class State {
    Text,
    AfterLt,
    StartTag,
    Value,
    EndTag,
    Instruction,
    AfterBang,
    Comment,
    Declaration
};

class Scanner {
public:
    explicit Scanner(MapFigures &figures)
        : m_figures(figures)
    {
    }

    void feed(const char *bytes, qint64 size)
    {
        for (qint64 i = 0; i < size; ++i)
            step(static_cast<unsigned char>(bytes[i]));
    }

private:
    void step(unsigned char c)
    {
        // Done in every state, so line feeds and bytes outside ASCII count inside comments and
        // values too. m_previous outlives a chunk, so a CR LF pair split between two is still
        // counted.
        if (c == '\n') {
            ++m_figures.lines;
            if (m_previous == '\r')
                ++m_figures.crLfLines;
        } else if (c >= 0x80) {
            ++m_figures.nonAsciiBytes;
        }
        switch (m_state) {
        case State::Text:
            if (c == '<')
                m_state = State::AfterLt;
            break;
        case State::AfterLt:
            if (c == '/') {
                m_state = State::EndTag;
            } else if (c == '?') {
                m_state = State::Instruction;
            } else if (c == '!') {
                m_state = State::AfterBang;
                m_bangLength = 0;
            } else {
                ++m_figures.elements;
                // The depth rises before it is compared, so the root gives level 1. In
                // <a><b/></a>, b reaches 2, its "/>" goes back to 1, and </a> to 0.
                m_figures.deepestLevel = std::max(m_figures.deepestLevel, ++m_depth);
                m_state = State::StartTag;
            }
            break;
        case State::StartTag:
            if (c == '"' || c == '\'') {
                m_quote = c;
                m_state = State::Value;
            } else if (c == '=') {
                // An equals sign inside quotes is met in State::Value and not counted: <a b="x=y"
                // c='1'> has 2 attributes.
                ++m_figures.attributes;
            } else if (c == '>') {
                if (m_previous == '/')
                    --m_depth;
                m_state = State::Text;
            }
            break;
        case State::Value:
            // Only the kind of quote that opened the value ends it; the other kind, '>' and '/'
            // are passed over.
            if (c == m_quote)
                m_state = State::StartTag;
            break;
        case State::EndTag:
            if (c == '>') {
                --m_depth;
                m_state = State::Text;
            }
            break;
        case State::Instruction:
            if (c == '>' && m_previous == '?')
                m_state = State::Text;
            break;
        case State::AfterBang:
            // "<!--" opens a comment; anything else ("<!DOCTYPE") ends at the next '>'.
            if (c == '-' && ++m_bangLength == 2) {
                m_state = State::Comment;
                m_dashes = 0;
            } else if (c != '-') {
                m_state = c == '>' ? State::Text : State::Declaration;
            }
            break;
        case State::Comment:
            if (c == '>' && m_dashes >= 2)
                m_state = State::Text;
            // The number of dashes directly before the next byte, so "-->" and "--->" close a
            // comment but "->" does not. The two opening dashes are not included, so "<!-->" is
            // still open.
            m_dashes = c == '-' ? m_dashes + 1 : 0;
            break;
        case State::Declaration:
            if (c == '>')
                m_state = State::Text;
            break;
        }
        m_previous = c;
    }

    MapFigures &m_figures;
    State m_state = State::Text;
    unsigned char m_previous = 0;
    unsigned char m_quote = 0;
    int m_depth = 0;
    int m_bangLength = 0;
    int m_dashes = 0;
};

} // namespace

double MapFigures::elementsPerMb() const
{
    // 15,468 elements in 2,097,152 bytes (2 MB) give 7,734.
    return bytes > 0 ? static_cast<double>(elements) / (static_cast<double>(bytes) / Mb) : 0;
}

double MapFigures::attributesPerElement() const
{
    return elements > 0 ? static_cast<double>(attributes) / static_cast<double>(elements) : 0;
}

double MapFigures::bytesPerElement() const
{
    return elements > 0 ? static_cast<double>(bytes) / static_cast<double>(elements) : 0;
}

double MapFigures::crLfShare() const
{
    return lines > 0 ? static_cast<double>(crLfLines) / static_cast<double>(lines) : 0;
}

QString MapFigures::summary() const
{
    const QLocale english(QLocale::English);
    return QStringLiteral("%1 elements a MB, %2 attributes an element, %3 bytes an element, "
                          "CR LF %4 % of the lines, %5 bytes outside ASCII, %6 levels deep, "
                          "declared %7")
        .arg(english.toString(elementsPerMb(), 'f', 0))
        .arg(attributesPerElement(), 0, 'f', 2)
        .arg(bytesPerElement(), 0, 'f', 0)
        .arg(100 * crLfShare(), 0, 'f', 0)
        .arg(nonAsciiBytes)
        .arg(deepestLevel)
        .arg(encoding.isEmpty() ? QStringLiteral("without an encoding") : encoding);
}

MapFigures measureMap(const QString &path)
{
    MapFigures figures;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return figures;
    Scanner scanner(figures);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    bool first = true;
    for (;;) {
        const qint64 size = file.read(chunk.data(), chunk.size());
        // A read error returns the counts so far with readable still false, so callers must look
        // at readable first. An empty file is readable, with its counts at 0.
        if (size < 0)
            return figures;
        if (size == 0)
            break;
        if (first) {
            static const QRegularExpression declaration(
                QStringLiteral("^<\\?xml[^>]*encoding=[\"']([^\"']+)[\"']"));
            // Only the first 200 bytes of the file are searched. Latin-1 turns each byte into one
            // character, so this works before the real encoding is known.
            const QRegularExpressionMatch match
                = declaration.match(QString::fromLatin1(chunk.left(std::min<qint64>(size, 200))));
            if (match.hasMatch())
                figures.encoding = match.captured(1);
            first = false;
        }
        scanner.feed(chunk.constData(), size);
        figures.bytes += size;
    }
    figures.readable = true;
    return figures;
}
