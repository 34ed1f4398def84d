#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>

// Decoders for the two legacy ZIP methods that libzip lacks: shrink (1) and implode (6).
// Both read the entry's whole compressed data and hand the output on in blocks.
namespace LegacyDecoders {

enum class Result {
    Ok, // exactly outputSize bytes were produced
    Damaged, // the compressed data is not a valid stream for its method
    Stopped, // the sink asked to stop
};

// Receives the output, at most BlockSize bytes at a time; false stops the decoder.
using BlockSink = std::function<bool(const char *data, qsizetype size)>;
constexpr qsizetype BlockSize = 32 * 1024;

// Method 1: dynamic LZW with 9- to 13-bit codes and partial clearing.
Result unshrink(const QByteArray &input, qint64 outputSize, const BlockSink &sink);

// Method 6: sliding dictionary with Shannon-Fano coded literals, lengths and distances.
// generalPurposeFlags bit 1 selects the 8K dictionary, bit 2 the literal tree.
Result explode(
    const QByteArray &input, qint64 outputSize, quint16 generalPurposeFlags, const BlockSink &sink);

} // namespace LegacyDecoders
