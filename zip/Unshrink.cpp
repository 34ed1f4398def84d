/*
 * Unpacks shrunk ZIP entries, an LZW variant whose table is thinned out on command instead of
 * being emptied. unshrink() gives each call a fresh Unshrinker, whose run() reads codes, spells
 * them through expand() and adds one table entry per code after the first. The parent table, the
 * free-code position and the previous code carry over from one code to the next, so a code has to
 * be entered before the following one is read.
 */
#include "zip/LegacyDecoders.h"
#include "zip/LegacyStreams.h"

#include <vector>

namespace LegacyDecoders {
namespace {

constexpr int CodeCount = 8192; // 13-bit codes
constexpr int ControlCode = 256;
constexpr int FirstDynamicCode = 257;
constexpr int MaxCodeSize = 13;
constexpr qint16 Unused = -1;

// The string table: every dynamic code is a parent code plus one byte; codes 0-255 are the bytes.
class Unshrinker {
public:
    Unshrinker()
        : m_parent(CodeCount, Unused)
        , m_value(CodeCount)
        , m_stack(CodeCount + 1)
    {
    }

    Result run(const QByteArray &input, qint64 outputSize, const BlockSink &sink);

private:
    bool isDefined(int code) const
    {
        return code < ControlCode || (code >= FirstDynamicCode && m_parent[code] != Unused);
    }
    void findFreeCode()
    {
        // Searching upwards from the current position is enough, because codes are freed only in
        // partialClear(), which restarts the search. A full table leaves m_freeCode at CodeCount.
        while (m_freeCode < CodeCount && m_parent[m_freeCode] != Unused)
            ++m_freeCode;
    }
    void define(int parent, uchar value)
    {
        m_parent[m_freeCode] = qint16(parent);
        m_value[m_freeCode] = value;
        findFreeCode();
    }
    void partialClear();
    int expand(int code);

    std::vector<qint16> m_parent;
    std::vector<uchar> m_value;
    std::vector<uchar> m_stack; // a code's string, last byte first
    int m_freeCode = FirstDynamicCode;
};

// Frees every dynamic code that no other code extends; freed codes are reused lowest first.
void Unshrinker::partialClear()
{
    // Parents are marked in full before anything is freed. If 258 extends 257 and nothing extends
    // 258, then 258 goes and 257 stays, although it now has no child; the next clear can take it.
    std::vector<bool> extended(CodeCount, false);
    for (int code = FirstDynamicCode; code < CodeCount; ++code) {
        if (m_parent[code] >= FirstDynamicCode)
            extended[m_parent[code]] = true;
    }
    for (int code = FirstDynamicCode; code < CodeCount; ++code) {
        if (!extended[code])
            m_parent[code] = Unused;
    }
    m_freeCode = FirstDynamicCode;
    findFreeCode();
}

// Spells the code's string into m_stack (reversed); its length, or -1 for a broken chain.
int Unshrinker::expand(int code)
{
    int length = 0;
    while (code >= FirstDynamicCode) {
        // A partial clear can free the previous code, which then still becomes the parent of the
        // next entry. A chain may therefore reach a free code or loop, and the length bound ends
        // the loop.
        if (length >= CodeCount || m_parent[code] == Unused)
            return -1;
        m_stack[length++] = m_value[code];
        code = m_parent[code];
    }
    if (code == ControlCode || code < 0)
        return -1;
    m_stack[length++] = uchar(code);
    return length;
}

Result Unshrinker::run(const QByteArray &input, qint64 outputSize, const BlockSink &sink)
{
    BitInput bits(input);
    BlockOutput output(outputSize, sink);
    int codeSize = 9;
    int previous = -1;
    while (!output.full()) {
        quint32 code = 0;
        if (!bits.read(codeSize, code))
            return Result::Damaged;
        if (code == ControlCode) {
            quint32 command = 0;
            if (!bits.read(codeSize, command))
                return Result::Damaged;
            // Command 1 widens the codes that follow by a bit. The command itself is still read at
            // the old width.
            if (command == 1) {
                if (++codeSize > MaxCodeSize)
                    return Result::Damaged;
            } else if (command == 2) {
                partialClear();
            } else {
                return Result::Damaged;
            }
            continue;
        }
        int length = 0;
        // The first code has no predecessor to extend, so it must be a plain byte and defines
        // nothing.
        if (previous < 0) {
            if (code >= ControlCode)
                return Result::Damaged;
            length = expand(int(code));
        } else if (isDefined(int(code))) {
            length = expand(int(code));
            if (length < 0)
                return Result::Damaged;
            // The new entry is the previous string plus the first byte of this one, which is last
            // in the reversed stack. When the table is full, decoding goes on without new entries.
            if (m_freeCode < CodeCount)
                define(previous, m_stack[length - 1]);
        } else if (int(code) == m_freeCode) {
            // The code being defined right now: the previous string plus its own first byte.
            const int previousLength = expand(previous);
            if (previousLength < 0)
                return Result::Damaged;
            // Codes 65, 257 at the start: 257 becomes "A" plus "A", and the output is "AAA". A
            // full table cannot get here, since m_freeCode is then 8192 and a 13-bit code ends at
            // 8191.
            define(previous, m_stack[previousLength - 1]);
            length = expand(int(code));
        } else {
            return Result::Damaged;
        }
        if (length < 0)
            return Result::Damaged;
        for (int i = length - 1; i >= 0 && !output.full(); --i) {
            if (!output.put(m_stack[i]))
                return Result::Stopped;
        }
        previous = int(code);
    }
    return output.flush() ? Result::Ok : Result::Stopped;
}

} // namespace

Result unshrink(const QByteArray &input, qint64 outputSize, const BlockSink &sink)
{
    if (outputSize <= 0)
        return Result::Ok;
    Unshrinker unshrinker;
    return unshrinker.run(input, outputSize, sink);
}

} // namespace LegacyDecoders
