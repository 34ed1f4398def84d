// Standard output on a terminal: what a person at a console or a terminal window reads. (What a
// pipe gets is held by tst_cli_help through the real program.)

#include "platform/ConsoleStream.h"

#include <QtTest>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <vector>
#else
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {
// Czech letters beside ones that neither code page 852 nor 1250 has, and a progress line that
// "\r" writes again in place.
const QString progressText = QStringLiteral(
    "Zálohování souboru C:\\Hry\\Kůň\\map01.i3d → ∑ ... OK\n 75 % a.dds\r100 % b.dds\n");

#ifdef Q_OS_WIN
// A screen buffer of a console as standard output while it lives.
class ScreenBuffer {
public:
    ScreenBuffer()
    {
        // A process started without a console gets one of its own; one with a console keeps it.
        m_ownConsole = AllocConsole();
        m_buffer = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
        m_saved = GetStdHandle(STD_OUTPUT_HANDLE);
        // Wine without a terminal makes the buffer but takes nothing written to it.
        DWORD written = 0;
        DWORD blanked = 0;
        if (m_buffer != INVALID_HANDLE_VALUE
            && (!WriteConsoleW(m_buffer, L"x", 1, &written, nullptr) || written != 1
                || !FillConsoleOutputCharacterW(m_buffer, L' ', 1, COORD { 0, 0 }, &blanked)
                || !SetConsoleCursorPosition(m_buffer, COORD { 0, 0 }))) {
            CloseHandle(m_buffer);
            m_buffer = INVALID_HANDLE_VALUE;
        }
        if (valid())
            SetStdHandle(STD_OUTPUT_HANDLE, m_buffer);
    }
    ~ScreenBuffer()
    {
        SetStdHandle(STD_OUTPUT_HANDLE, m_saved);
        if (valid())
            CloseHandle(m_buffer);
        if (m_ownConsole)
            FreeConsole();
    }
    ScreenBuffer(const ScreenBuffer &) = delete;
    ScreenBuffer &operator=(const ScreenBuffer &) = delete;

    bool valid() const { return m_buffer != INVALID_HANDLE_VALUE; }
    // The characters of a row, without the blanks that fill it.
    QString row(short number) const
    {
        CONSOLE_SCREEN_BUFFER_INFO info {};
        if (!GetConsoleScreenBufferInfo(m_buffer, &info))
            return QStringLiteral("(no buffer)");
        std::vector<wchar_t> text(size_t(info.dwSize.X));
        DWORD read = 0;
        ReadConsoleOutputCharacterW(
            m_buffer, text.data(), DWORD(text.size()), COORD { 0, number }, &read);
        return QString::fromWCharArray(text.data(), int(read)).trimmed();
    }

private:
    bool m_ownConsole = false;
    HANDLE m_buffer = INVALID_HANDLE_VALUE;
    HANDLE m_saved = nullptr;
};
#endif
} // namespace

class TestConsoleStream : public QObject {
    Q_OBJECT
private slots:
    void terminalShowsEveryCharacter();
};

// A console of Windows is given the text itself, not bytes that it would read in its own code
// page; a terminal elsewhere gets the UTF-8 bytes as written. Either knows "\r".
void TestConsoleStream::terminalShowsEveryCharacter()
{
#ifdef Q_OS_WIN
    ScreenBuffer screen;
    if (!screen.valid())
        QSKIP("the test has no console that it can write to (under Wine: none without a "
              "terminal)");
    bool terminal = false;
    {
        ConsoleStream out(ConsoleStream::Channel::Output);
        terminal = writesToTerminal(out.stream());
        out.stream() << progressText;
    }
    QVERIFY(terminal);
    QCOMPARE(
        screen.row(0), QStringLiteral("Zálohování souboru C:\\Hry\\Kůň\\map01.i3d → ∑ ... OK"));
    QCOMPARE(screen.row(1), QStringLiteral("100 % b.dds"));
    QCOMPARE(screen.row(2), QString());
#else
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    QVERIFY(slave >= 0);
    // The bytes as they are written: the terminal adds no CR of its own.
    termios mode {};
    QCOMPARE(::tcgetattr(slave, &mode), 0);
    ::cfmakeraw(&mode);
    QCOMPARE(::tcsetattr(slave, TCSANOW, &mode), 0);
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(slave, STDOUT_FILENO);
    bool terminal = false;
    {
        ConsoleStream out(ConsoleStream::Channel::Output);
        terminal = writesToTerminal(out.stream());
        out.stream() << progressText;
    }
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(slave);
    QByteArray shown;
    pollfd ready { master, POLLIN, 0 };
    char chunk[512];
    while (::poll(&ready, 1, 200) > 0) {
        const ssize_t size = ::read(master, chunk, sizeof chunk);
        if (size <= 0)
            break;
        shown.append(chunk, size);
    }
    ::close(master);
    QVERIFY(terminal);
    QCOMPARE(shown, progressText.toUtf8());
#endif
}

QTEST_GUILESS_MAIN(TestConsoleStream)
#include "tst_consolestream.moc"
