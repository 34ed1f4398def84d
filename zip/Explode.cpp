/*
 * Unpacks imploded ZIP entries: explode() answers requests for no output at once, and runExplode()
 * reads the code trees from the head of the stream, then decodes literals and back-references
 * until the requested size is reached. BitInput supplies the bits, ShannonFanoTree turns them into
 * values and BlockOutput passes the bytes on to the sink. The trees have to be read in the order
 * literals, lengths, distances, because nothing in the stream marks where one ends.
 */
#include "zip/LegacyDecoders.h"
#include "zip/LegacyStreams.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

namespace LegacyDecoders {
namespace {

constexpr int MaxCodeLength = 16;
// Tree values are at most 255, so this cannot clash with a real one.
constexpr quint16 Invalid = 0xFFFF;

// A Shannon-Fano code as a lookup table indexed by the next MaxCodeLength input bits.
class ShannonFanoTree {
public:
    // Reads the tree's description from the stream; false when it is malformed.
    bool read(BitInput &bits, int valueCount);
    // Decodes one value; false on a bit pattern that no value has or on running out of input.
    bool decode(BitInput &bits, quint32 &value) const;

private:
    struct Slot {
        quint16 value = Invalid;
        quint8 length = 0;
    };
    // Has 2^m_maxLength slots. A shorter code is entered in every slot whose low bits equal it, so
    // a single lookup finds it whatever bits follow.
    std::vector<Slot> m_table;
    int m_maxLength = 0;
};

bool ShannonFanoTree::read(BitInput &bits, int valueCount)
{
    quint32 byteCount = 0;
    if (!bits.read(8, byteCount))
        return false;
    std::vector<int> lengths;
    lengths.reserve(valueCount);
    // The first byte is the number of description bytes minus one, hence <=. Each byte after it
    // packs a run: 0x35 stands for 4 values (3 + 1) of length 6 (5 + 1).
    for (quint32 i = 0; i <= byteCount; ++i) {
        quint32 byte = 0;
        if (!bits.read(8, byte))
            return false;
        const int count = int(byte >> 4) + 1;
        const int length = int(byte & 0x0F) + 1;
        if (int(lengths.size()) + count > valueCount)
            return false;
        lengths.insert(lengths.end(), count, length);
    }
    if (int(lengths.size()) != valueCount)
        return false;

    // Values sorted by length, ties kept in their stored order; the longest get the lowest codes.
    std::vector<int> order(valueCount);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(
        order.begin(), order.end(), [&](int a, int b) { return lengths[a] < lengths[b]; });
    std::vector<quint32> codes(valueCount);
    quint32 code = 0;
    quint32 increment = 0;
    int lastLength = 0;
    // Codes are built left-aligned in 16 bits, and each step adds the width of the code before it.
    // For lengths 1, 2, 2 the last value gets 0, the middle one 0x4000 and the first 0x8000, which
    // are the codes 00, 01 and 1.
    for (int i = valueCount - 1; i >= 0; --i) {
        code += increment;
        const int length = lengths[order[i]];
        if (length != lastLength) {
            lastLength = length;
            increment = 1u << (16 - length);
        }
        // Past 16 bits the lengths claim more codes than can exist.
        if (code > 0xFFFF)
            return false;
        codes[order[i]] = code;
    }

    m_maxLength = *std::max_element(lengths.begin(), lengths.end());
    m_table.assign(size_t(1) << m_maxLength, Slot {});
    for (int value = 0; value < valueCount; ++value) {
        const int length = lengths[value];
        // The stream holds each code with its first bit lowest.
        const quint32 top = codes[value] >> (16 - length);
        // Turned round to match BitInput, which delivers the first stream bit as the lowest: code
        // 01 of length 2 becomes index 2.
        quint32 reversed = 0;
        for (int bit = 0; bit < length; ++bit)
            reversed |= ((top >> bit) & 1u) << (length - 1 - bit);
        for (quint32 fill = reversed; fill < m_table.size(); fill += 1u << length) {
            m_table[fill].value = quint16(value);
            m_table[fill].length = quint8(length);
        }
    }
    return true;
}

bool ShannonFanoTree::decode(BitInput &bits, quint32 &value) const
{
    // Needs a successful read() first, since the table is empty until then. The peek may reach
    // past the end of the input, where it sees zeros; the overrun check after the skip rejects a
    // code that used such bits.
    const Slot &slot = m_table[bits.peek(m_maxLength)];
    if (slot.value == Invalid)
        return false;
    bits.skip(slot.length);
    value = slot.value;
    return !bits.overrun();
}

Result runExplode(const QByteArray &input, qint64 outputSize, quint16 flags, const BlockSink &sink)
{
    const bool bigWindow = flags & 0x2;
    const bool literalTree = flags & 0x4;
    // The distance tree gives the upper 6 bits, so the reach is 64 * 128 = 8192 bytes or 64 * 64 =
    // 4096.
    const int lowDistanceBits = bigWindow ? 7 : 6;
    const int minimumMatch = literalTree ? 3 : 2;

    BitInput bits(input);
    ShannonFanoTree literals, lengths, distances;
    if (literalTree && !literals.read(bits, 256))
        return Result::Damaged;
    if (!lengths.read(bits, 64) || !distances.read(bits, 64))
        return Result::Damaged;

    constexpr qint64 WindowSize = 8192;
    std::array<uchar, WindowSize> window {};
    BlockOutput output(outputSize, sink);
    auto putByte = [&](uchar byte) {
        // The slot comes from the count before output.put() raises it, so the store has to come
        // first.
        window[output.written() % WindowSize] = byte;
        return output.put(byte);
    };

    while (!output.full()) {
        quint32 isLiteral = 0;
        if (!bits.read(1, isLiteral))
            return Result::Damaged;
        if (isLiteral) {
            quint32 byte = 0;
            const bool ok = literalTree ? literals.decode(bits, byte) : bits.read(8, byte);
            if (!ok)
                return Result::Damaged;
            if (!putByte(uchar(byte)))
                return Result::Stopped;
            continue;
        }
        quint32 low = 0, high = 0, length = 0;
        if (!bits.read(lowDistanceBits, low) || !distances.decode(bits, high)
            || !lengths.decode(bits, length))
            return Result::Damaged;
        // With 7 low bits, high 2 and low 5 give 2 * 128 + 5 + 1 = 262. The largest result is
        // 8192, exactly WindowSize, so a copy finds its source byte just before that slot is
        // overwritten.
        const qint64 distance = qint64((high << lowDistanceBits) | low) + 1;
        // 63 is an escape for long matches: with the literal tree, an extra byte of 10 gives 63 +
        // 10 + 3 = 76.
        if (length == 63) {
            quint32 extra = 0;
            if (!bits.read(8, extra))
                return Result::Damaged;
            length += extra;
        }
        length += quint32(minimumMatch);
        // Copies byte by byte because source and destination may overlap: distance 1 repeats the
        // last byte. A match that would pass outputSize is cut off there.
        for (quint32 i = 0; i < length && !output.full(); ++i) {
            const qint64 from = output.written() - distance;
            // Before the start of the output the dictionary reads as zeros.
            const uchar byte = from < 0 ? 0 : window[from % WindowSize];
            if (!putByte(byte))
                return Result::Stopped;
        }
    }
    return output.flush() ? Result::Ok : Result::Stopped;
}

} // namespace

Result explode(
    const QByteArray &input, qint64 outputSize, quint16 generalPurposeFlags, const BlockSink &sink)
{
    if (outputSize <= 0)
        return Result::Ok;
    return runExplode(input, outputSize, generalPurposeFlags, sink);
}

} // namespace LegacyDecoders
