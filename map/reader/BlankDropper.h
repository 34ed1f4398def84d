#pragma once

#include "map/LineIndex.h"
#include "map/reader/ByteScans.h"

#include <cstddef>

namespace MapReader::detail {

// The blank dropper: whitespace-only text between elements is left out of the text the parser
// gets, as the file is copied in pieces (chunks of pieceSize bytes).
//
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
//
// Given a line index, the dropper tells it each part of the file as held (where it lies in the
// output, which starts at base) or left out (where the output goes on after it), so that the
// lines of the text held are those of the file. A run written at the end of a piece is told once
// the next pieces decide it, and the output's end once finish() is called.
class BlankDropper {
public:
    explicit BlankDropper(bool leaveOut, LineIndex *lines = nullptr, const char *base = nullptr)
        : m_state(leaveOut ? State::Content : State::AsItIs)
        , m_lines(lines)
        , m_base(base)
    {
    }

    template <class Write> char *copy(const char *in, size_t size, char *out, Write &&write)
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
                        char *const spanOut = out;
                        out = write(in + spanStart, m_runStart - spanStart, out);
                        held(spanOut, out);
                        leftOut(in + m_runStart, i - m_runStart, out);
                    } else {
                        // Written with the pieces before: taken back.
                        leftOut(m_runOut, static_cast<size_t>(out - m_runOut), m_runOut);
                        leftOut(in + spanStart, i - spanStart, m_runOut);
                        out = m_runOut;
                    }
                    spanStart = i;
                    m_state = State::Open;
                } else {
                    if (!m_runInPiece)
                        held(m_runOut, out); // written with the pieces before: it stays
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
                if (m_state
                    == State::Quoted) // inside a value, at the end of what blocks could take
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
        char *const spanOut = out;
        out = write(in + spanStart, size - spanStart, out);
        if (m_state == State::Blanks) {
            // The run so far ends the output; the next piece decides.
            if (m_runInPiece) {
                m_runOut = out - (size - m_runStart);
                held(spanOut, m_runOut);
            }
            m_runInPiece = false;
        } else {
            held(spanOut, out);
        }
        return out;
    }

    // The input has ended at out, the end of the output: a run still undecided stays.
    void finish(char *out)
    {
        if (m_state == State::Blanks && !m_runInPiece)
            held(m_runOut, out);
        if (m_lines)
            m_lines->finish(static_cast<size_t>(out - m_base));
    }

private:
    void held(const char *from, const char *to)
    {
        if (m_lines)
            m_lines->addHeld(
                from, static_cast<size_t>(to - from), static_cast<size_t>(from - m_base));
    }
    void leftOut(const char *part, size_t size, const char *out)
    {
        if (m_lines)
            m_lines->addLeftOut(part, size, static_cast<size_t>(out - m_base));
    }

    // Goes through a tag (State::Tag, or State::Quoted in a value in double quotes) a block at a
    // time (skipTagBlocks). Returns the place of the ">" that ends the tag (the state is then
    // AfterMarkup), or where it stopped (the state then says whether that place is inside a value).
    size_t skipTag(const char *in, size_t i, size_t size)
    {
        bool inside = m_state == State::Quoted;
        bool ended = false;
        i = skipTagBlocks(in, i, size, inside, ended);
        if (ended) {
            m_state = State::AfterMarkup;
        } else {
            m_state = inside ? State::Quoted : State::Tag;
            if (inside)
                m_quote = '"';
        }
        return i;
    }

    enum class State {
        Content,
        AfterMarkup,
        Blanks,
        Open,
        Tag,
        Quoted,
        Bang,
        BangDash,
        Comment,
        Section,
        Instruction,
        AsItIs
    };

    State m_state;
    char m_quote = 0;
    size_t m_run = 0;
    size_t m_runStart = 0;
    bool m_runInPiece = false;
    char *m_runOut = nullptr;
    LineIndex *m_lines;
    const char *m_base;
};

} // namespace MapReader::detail
