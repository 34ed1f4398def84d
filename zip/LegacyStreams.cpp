/*
 * Implements the bit reader and block writer shared by both decoders; they keep a pointer to the
 * input and a reference to the sink, which must outlive them.
 */
#include "zip/LegacyStreams.h"

BitInput::BitInput(const QByteArray &bytes)
    : m_data(reinterpret_cast<const uchar *>(bytes.constData()))
    , m_size(bytes.size())
    , m_totalBits(qint64(bytes.size()) * 8)
{
}

void BitInput::refill(int count)
{
    while (m_buffered < count) {
        // Zeros stand in past the end, so a peek may look ahead; only consuming such bits counts
        // as an overrun.
        const quint64 byte = m_next < m_size ? m_data[m_next] : 0;
        ++m_next;
        m_buffer |= byte << m_buffered;
        m_buffered += 8;
    }
}

quint32 BitInput::peek(int count)
{
    refill(count);
    return quint32(m_buffer & ((quint64(1) << count) - 1));
}

void BitInput::skip(int count)
{
    refill(count);
    m_buffer >>= count;
    m_buffered -= count;
    m_consumed += count;
}

bool BitInput::read(int count, quint32 &value)
{
    value = peek(count);
    skip(count);
    return !overrun();
}

BlockOutput::BlockOutput(qint64 limit, const LegacyDecoders::BlockSink &sink)
    : m_block(LegacyDecoders::BlockSize, Qt::Uninitialized)
    , m_limit(limit)
    , m_sink(sink)
{
}

bool BlockOutput::flush()
{
    // With nothing collected the sink is not called.
    if (m_fill == 0)
        return true;
    const qsizetype size = m_fill;
    m_fill = 0;
    return m_sink(m_block.constData(), size);
}
