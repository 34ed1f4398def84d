#pragma once

#include <QByteArray>
#include <QtGlobal>

#include "zip/LegacyDecoders.h"

// Reads a byte string as a stream of bits, least significant bit of each byte first, as the
// legacy ZIP methods pack their codes.
class BitInput {
public:
    explicit BitInput(const QByteArray &bytes);

    // The next count bits (count <= 24) without consuming them; bits past the end read as 0.
    quint32 peek(int count);
    void skip(int count);
    // Reads count bits (count <= 24); false when they run past the end of the input.
    bool read(int count, quint32 &value);
    // More bits were consumed than the input holds.
    bool overrun() const { return m_consumed > m_totalBits; }

private:
    void refill(int count);

    const uchar *m_data;
    qint64 m_size;
    qint64 m_next = 0; // next byte to load into the buffer
    quint64 m_buffer = 0;
    int m_buffered = 0; // bits in m_buffer
    qint64 m_consumed = 0; // bits consumed so far
    qint64 m_totalBits;
};

// Collects decoded bytes and hands them to a sink in blocks of at most BlockSize bytes.
class BlockOutput {
public:
    BlockOutput(qint64 limit, const LegacyDecoders::BlockSink &sink);

    // Appends one byte; false when the sink asked to stop.
    bool put(uchar byte)
    {
        m_block[m_fill++] = char(byte);
        ++m_written;
        return m_fill < LegacyDecoders::BlockSize || flush();
    }
    // Hands on what is collected; false when the sink asked to stop.
    bool flush();
    bool full() const { return m_written >= m_limit; }
    qint64 written() const { return m_written; }

private:
    QByteArray m_block;
    qsizetype m_fill = 0;
    qint64 m_written = 0;
    qint64 m_limit;
    const LegacyDecoders::BlockSink &m_sink;
};
