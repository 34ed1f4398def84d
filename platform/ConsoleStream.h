#pragma once

#include <QTextStream>

#include <memory>

class QIODevice;

// Standard output or standard error of a command-line program as a text stream. What is written
// is UTF-8 with "\n" ending a line, and reaches the reader in the system's form: on Windows a
// console is given the text as UTF-16, so that it shows every character whatever its code page,
// and a pipe or a file gets UTF-8 with CR LF line ends; elsewhere the bytes go out as written.
class ConsoleStream {
public:
    enum class Channel { Output, Error };
    explicit ConsoleStream(Channel channel);
    ~ConsoleStream();
    ConsoleStream(const ConsoleStream &) = delete;
    ConsoleStream &operator=(const ConsoleStream &) = delete;

    QTextStream &stream() { return m_stream; }

private:
    std::unique_ptr<QIODevice> m_device;
    QTextStream m_stream;
};

// Whether the stream writes to a terminal, where "\r" takes a line back to its start so that it
// can be written again; false for a pipe, a file, a device and a string.
bool writesToTerminal(const QTextStream &stream);
