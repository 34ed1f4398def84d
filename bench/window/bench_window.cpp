// Times the window's start on the X server that DISPLAY names: from the fork that starts `plodex`
// (exec follows at once) until its main window is mapped, and until the window shows its picture
// (a point of the banner is no longer the colour it had when mapped). Each round starts the
// program, waits, and ends it; with --compare a second build takes its turn in the same round,
// the two going first in turn. The figures are the median of the rounds, every round printed.
//
//   bench_window [--rounds 5] [--warm-up 1] [--app PATH] [--compare PATH] [--target-ms 150]
//
// The environment is handed on as it is: bench/window/bench_window.sh starts an X server of its
// own and the demo game, so that the start-up's search finds a game.
#include "bench/support/Measures.h"
#include "bench/support/Samples.h"
#include "bench/support/Targets.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Start {
    double mappedMs = 0;
    double paintedMs = 0;
};

// The X connection, watching the root window for windows that get mapped.
class Display {
public:
    Display()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_ok = true;
    }
    ~Display() { xcb_disconnect(m_connection); }
    bool ok() const { return m_ok; }

    // Starts the program and waits for its window; nothing when it did not come within the time.
    std::optional<Start> time(const QString &program)
    {
        drain();
        const QByteArray path = QFile::encodeName(program);
        const Clock::time_point start = Clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            execl(path.constData(), path.constData(), static_cast<char *>(nullptr));
            _exit(127);
        }
        if (pid < 0)
            return std::nullopt;
        std::optional<Start> result;
        if (const std::optional<xcb_window_t> window = waitForMap(start, pid)) {
            Start figures;
            figures.mappedMs = msSince(start);
            if (waitForPicture(*window, start))
                figures.paintedMs = msSince(start);
            result = figures;
        }
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        return result;
    }

private:
    static constexpr double limitMs = 20000;

    void drain()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
            std::free(event);
    }

    std::optional<xcb_window_t> waitForMap(Clock::time_point start, pid_t pid)
    {
        const int fd = xcb_get_file_descriptor(m_connection);
        while (msSince(start) < limitMs) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(
                    event, &std::free);
                if ((event->response_type & 0x7F) != XCB_MAP_NOTIFY)
                    continue;
                const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                if (!map->override_redirect)
                    return map->window;
            }
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
                return std::nullopt; // it ended without a window
            pollfd wait { fd, POLLIN, 0 };
            poll(&wait, 1, 5);
        }
        return std::nullopt;
    }

    // The colour of the point (x, y) of the window, or nothing when it cannot be read.
    std::optional<uint32_t> pixel(xcb_window_t window, int16_t x, int16_t y)
    {
        xcb_get_image_reply_t *reply = xcb_get_image_reply(m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, x, y, 1, 1, ~0u),
            nullptr);
        if (!reply)
            return std::nullopt;
        std::optional<uint32_t> colour;
        if (xcb_get_image_data_length(reply) >= 4) {
            const uint8_t *data = xcb_get_image_data(reply);
            colour = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16;
        }
        std::free(reply);
        return colour;
    }

    // The banner's sky lies at (350, 20) of the window; it is on screen once that point changes
    // from what a window shows before anything is drawn into it.
    bool waitForPicture(xcb_window_t window, Clock::time_point start)
    {
        const std::optional<uint32_t> first = pixel(window, 350, 20);
        if (!first)
            return false;
        while (msSince(start) < limitMs) {
            const std::optional<uint32_t> now = pixel(window, 350, 20);
            if (!now)
                return false;
            if (*now != *first && *now != 0)
                return true;
            usleep(500);
        }
        return false;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    bool m_ok = false;
};

struct Program {
    QString path;
    Samples mapped;
    Samples painted;
};

int usage()
{
    QTextStream(stderr) << "Usage: bench_window [--rounds N] [--warm-up N] [--app PATH] "
                           "[--compare PATH] [--target-ms MS]\n";
    return 2;
}

QString roundsLine(const Samples &samples)
{
    QStringList figures;
    for (double value : samples.values())
        figures << QString::number(value, 'f', 0);
    return figures.join(QStringLiteral(" "));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    int rounds = 5;
    int warmUp = 1;
    double targetMs = 150;
    std::vector<Program> programs { { QStringLiteral(PLODEX_APP), {}, {} } };
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (i + 1 >= args.size())
            return usage();
        const QString &arg = args[i];
        const QString value = args[++i];
        bool ok = true;
        if (arg == QLatin1String("--rounds"))
            ok = (rounds = value.toInt(&ok)) > 0 && ok;
        else if (arg == QLatin1String("--warm-up"))
            ok = (warmUp = value.toInt(&ok)) >= 0 && ok;
        else if (arg == QLatin1String("--target-ms"))
            ok = (targetMs = value.toDouble(&ok)) > 0 && ok;
        else if (arg == QLatin1String("--app"))
            programs[0].path = value;
        else if (arg == QLatin1String("--compare"))
            programs.push_back({ value, {}, {} });
        else
            ok = false;
        if (!ok)
            return usage();
    }

    Display display;
    if (!display.ok()) {
        QTextStream(stderr) << "bench_window: no X server at DISPLAY\n";
        return 1;
    }
    out << "load average " << loadAverage() << "; " << rounds << " rounds after " << warmUp
        << " not counted\n";
    for (size_t p = 0; p < programs.size(); ++p)
        out << (p == 0 ? "  timed:    " : "  compared: ") << programs[p].path << "\n";
    out.flush();

    bool failed = false;
    for (int round = -warmUp; round < rounds && !failed; ++round) {
        QString line = round < 0 ? QStringLiteral("  warm-up:")
                                 : QStringLiteral("  round %1:").arg(round + 1);
        for (size_t turn = 0; turn < programs.size(); ++turn) {
            // The first to start changes every round.
            Program &program
                = programs[(turn + static_cast<size_t>(round + warmUp)) % programs.size()];
            const std::optional<Start> start = display.time(program.path);
            if (!start || start->paintedMs == 0) {
                out << "  " << program.path << ": no window within the time\n";
                failed = true;
                break;
            }
            if (round >= 0) {
                program.mapped.add(start->mappedMs);
                program.painted.add(start->paintedMs);
            }
            line += QStringLiteral("  %1: mapped %2 ms, shown %3 ms")
                        .arg(&program == &programs[0] ? QStringLiteral("timed")
                                                      : QStringLiteral("compared"))
                        .arg(start->mappedMs, 0, 'f', 0)
                        .arg(start->paintedMs, 0, 'f', 0);
        }
        out << line << "\n";
        out.flush();
    }
    if (failed)
        return 1;

    Targets targets;
    for (size_t p = 0; p < programs.size(); ++p) {
        const Program &program = programs[p];
        out << (p == 0 ? "timed " : "compared ") << program.path << ":\n"
            << "  mapped: " << roundsLine(program.mapped) << " ms; median "
            << QString::number(program.mapped.median(), 'f', 0) << " ms, spread "
            << program.mapped.range(0) << " ms\n"
            << "  shown:  " << roundsLine(program.painted) << " ms; median "
            << QString::number(program.painted.median(), 'f', 0) << " ms, spread "
            << program.painted.range(0) << " ms";
        if (p == 0)
            out << " ("
                << targets.check(QStringLiteral("window shown, median ms"),
                       program.painted.median(), targetMs, 0)
                << ")";
        out << "\n";
    }
    out << "load average at the end " << loadAverage() << "\n\n";
    targets.print(out);
    return targets.allMet() ? 0 : 1;
}
