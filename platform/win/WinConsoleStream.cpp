#include "platform/ConsoleStream.h"

#include <QFile>
#include <QStringDecoder>

#include <cstdio>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {
// A console, written to in UTF-16. A console given bytes reads them in its own code page (852 or
// 437 in a Czech or an English command window), which has neither every Czech letter nor every
// character of a path.
class ConsoleDevice : public QIODevice {
public:
    explicit ConsoleDevice(HANDLE console)
        : m_console(console)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // The decoder keeps a character cut between two writes until its rest comes.
        const QString text = m_decoder.decode(QByteArrayView(data, size));
        const wchar_t *next = reinterpret_cast<const wchar_t *>(text.utf16());
        qsizetype left = text.size();
        while (left > 0) {
            // Older consoles take only so much at once; a surrogate pair stays whole.
            DWORD chunk = DWORD(qMin<qsizetype>(left, 8192));
            if (chunk < left && QChar::isHighSurrogate(next[chunk - 1]))
                --chunk;
            DWORD written = 0;
            if (!WriteConsoleW(m_console, next, chunk, &written, nullptr) || written == 0)
                return -1;
            next += written;
            left -= written;
        }
        return size;
    }

private:
    HANDLE m_console;
    QStringDecoder m_decoder { QStringDecoder::Utf8 };
};

std::unique_ptr<QIODevice> standardDevice(ConsoleStream::Channel channel)
{
    const bool output = channel == ConsoleStream::Channel::Output;
    const HANDLE handle = GetStdHandle(output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode))
        return std::make_unique<ConsoleDevice>(handle);
    // A pipe or a file, through the C library's text mode: "\n" goes out as CR LF.
    auto file = std::make_unique<QFile>();
    file->open(output ? stdout : stderr, QIODevice::WriteOnly);
    return file;
}
} // namespace

ConsoleStream::ConsoleStream(Channel channel)
    : m_device(standardDevice(channel))
    , m_stream(m_device.get())
{
}

ConsoleStream::~ConsoleStream() = default;

bool writesToTerminal(const QTextStream &stream)
{
    return dynamic_cast<const ConsoleDevice *>(stream.device()) != nullptr;
}
