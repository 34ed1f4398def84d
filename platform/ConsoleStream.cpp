/*
 * Wraps the C library's stdout or stderr in a QFile for a text stream, and tests streams for a
 * terminal.
 */
#include "platform/ConsoleStream.h"

#include <QFile>

#include <cstdio>
#include <unistd.h>

namespace {
std::unique_ptr<QIODevice> standardFile(ConsoleStream::Channel channel)
{
    auto file = std::make_unique<QFile>();
    file->open(channel == ConsoleStream::Channel::Output ? stdout : stderr, QIODevice::WriteOnly);
    return file;
}
} // namespace

ConsoleStream::ConsoleStream(Channel channel)
    : m_device(standardFile(channel))
    , m_stream(m_device.get())
{
}

// Members go in reverse order, so the stream flushes its text while the device still exists.
ConsoleStream::~ConsoleStream() = default;

bool writesToTerminal(const QTextStream &stream)
{
    // A stream over a string has no device; the cast then gives null.
    const auto *file = qobject_cast<const QFile *>(stream.device());
    return file && file->handle() >= 0 && isatty(file->handle());
}
