// Times `plodex-cli format IN OUT` against `xmllint --format IN` on a generated map shaped like
// the real ones (100 MB by default) and on each real map of the shared fixtures, the two programs
// taking turns for several rounds; then the start-up of both; then reads and writes the generated
// map in this process to split our time between reading and writing. The targets are printed
// beside the figures and listed at the end (bench/README.md).
#include "bench/map/MapGenerator.h"
#include "bench/support/ChildRun.h"
#include "bench/support/MapFigures.h"
#include "bench/support/MapOptions.h"
#include "bench/support/Measures.h"
#include "bench/support/Samples.h"
#include "bench/support/Targets.h"
#include "map/MapDocument.h"
#include "platform/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <sys/resource.h>

#include <stdexcept>
#include <vector>

namespace {

// The plodex-cli built beside the benchmark; --cli times another build (an earlier one, say).
QString cli = QStringLiteral(PLODEX_CLI);
// Another build timed in the same rounds (--compare-cli), to set before and after side by side.
QString comparedCli;

// The map's size, shape and round count sit in the MapOptions base and are filled by
// takeMapOption; main parses the two fields here itself.
struct Options : MapOptions {
    int startupRounds = 20;
    // Empty means the run works in a temporary folder and removes what it wrote; a folder given
    // here keeps the generated map and its formatted copies.
    QString keep;
};

// The shared fixtures' real maps, by name; PLODEX_SHARED_DIR in the environment overrides the
// folder the build found.
QString sharedMapsFolder()
{
    // A variable that is set but empty counts as not set, so the path from the build is used and
    // not a path starting at the root.
    const QString shared = qEnvironmentVariableIsEmpty("PLODEX_SHARED_DIR")
        ? QStringLiteral(PLODEX_SHARED_DIR)
        : qEnvironmentVariable("PLODEX_SHARED_DIR");
    return shared + QStringLiteral("/fixtures/maps");
}

// A file that cannot be opened counts as different, so a missing output shows up as a failure in
// the callers.
bool sameFiles(const QString &first, const QString &second)
{
    QFile a(first);
    QFile b(second);
    // Sizes are compared before any reading. Since they must be equal, the loop below needs to
    // watch the end of one file only.
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    // A MB at a time: this process stays small, since every child starts as a copy of it.
    while (!a.atEnd()) {
        if (a.read(1 << 20) != b.read(1 << 20))
            return false;
    }
    return true;
}

// Reads one memory field of this process in bytes, or gives -1 when the file or the field is not
// there. The name is passed with its colon. A line "VmHWM:  2048 kB" is cut to "2048 kB", then to
// 2048, and gives 2097152.
qint64 statusField(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(qstrlen(name)).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// Lets VmHWM start again from the present resident size (Linux 4.0 and later).
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

double cpuSeconds()
{
    // RUSAGE_SELF leaves out the child processes, so the programs timed earlier do not count. The
    // total runs from the start of this process, so only the difference of two calls is of use.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One program's figures over the rounds.
class ProgramFigures {
public:
    // The size is the divisor for peakPerFile, so it has to be above zero for the multiples to
    // mean anything.
    explicit ProgramFigures(qint64 fileSize)
        : m_fileSize(static_cast<double>(fileSize))
    {
    }

    void add(const ChildRun &run)
    {
        wall.add(run.wallSeconds);
        m_cpu.add(run.cpuSeconds);
        m_peakMb.add(mb(run.peakRssBytes));
        // Kept as a multiple of the input so that maps of different sizes can share one target: a
        // peak of 250 MB on a 100 MB map is stored as 2.5.
        peakPerFile.add(static_cast<double>(run.peakRssBytes) / m_fileSize);
    }
    QString line() const
    {
        return QStringLiteral("%1 s (CPU %2 s), peak %3 MB = %4 x the file")
            .arg(wall.range(3), m_cpu.range(3), m_peakMb.range(1), peakPerFile.range(2));
    }

    Samples wall;
    // Public because compareFormat takes its maximum for the memory target.
    Samples peakPerFile;

private:
    double m_fileSize;
    Samples m_cpu;
    Samples m_peakMb;
};

// Says in one line why a run failed. A program that never started has no exit status worth
// showing, so its start error is given; otherwise the status comes with the first line kept from
// its error output, if there is one.
QString firstErrLine(const ChildRun &run)
{
    if (!run.started)
        return run.error;
    const QString line = run.errLines.isEmpty() ? QString() : run.errLines.first().text;
    return QStringLiteral("exit status %1%2")
        .arg(run.exitCode)
        .arg(line.isEmpty() ? QString() : QStringLiteral(": ") + line);
}

// One benchmark run. The steps called by run() share the folder, the path of xmllint and the list
// of targets; a step that fails sets m_failed and returns, so the later steps still run and print
// their figures.
class Bench {
public:
    Bench(const Options &options, QTextStream &out)
        : m_options(options)
        , m_out(out)
    {
    }

    int run();

private:
    // Both programs on one map, taking turns; a failed run is reported and ends the rounds.
    void compareFormat(const QString &label, const QString &input, bool generated);
    void compareStartup();
    void splitInProcess(const QString &input, const QString &output, qint64 size);

    // Options and stream are held by reference: both belong to main and must outlive this object.
    const Options &m_options;
    QTextStream &m_out;
    // Empty when xmllint was not found; each step tests this before it takes a ratio.
    QString m_xmllint;
    QString m_folder;
    Targets m_targets;
    // Set when a child fails, when outputs differ or when the map cannot be read or written in
    // this process. It makes the exit status 1 even if every target was met.
    bool m_failed = false;
};

int Bench::run()
{
    // Deletes its folder when run() ends, so it has to live as long as the steps that use
    // m_folder. With --keep it is made all the same but stays empty.
    QTemporaryDir temporary;
    m_folder = m_options.keep.isEmpty() ? temporary.path() : m_options.keep;
    QDir().mkpath(m_folder);
    m_xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));

    m_out << "plodex-cli: " << cli << "\n";
    if (!comparedCli.isEmpty())
        m_out << "compared with: " << comparedCli << "\n";
    if (m_xmllint.isEmpty()) {
        m_out << "xmllint: not found; only our figures follow\n";
    } else {
        ChildOptions keepErr;
        // The version is read from the error output, which is why those lines are kept. From the
        // example below, section() leaves "using libxml version 20914".
        keepErr.keepErrLines = true;
        const ChildRun version = runChild(m_xmllint, { QStringLiteral("--version") }, keepErr);
        // "xmllint: using libxml version 20914"
        const QString text = version.errLines.isEmpty() ? QString() : version.errLines.first().text;
        m_out << "xmllint: " << m_xmllint << " (" << text.section(QStringLiteral(": "), 1) << ")\n";
    }
    const QString nothing = QStandardPaths::findExecutable(QStringLiteral("true"));
    if (!nothing.isEmpty()) {
        const ChildRun floor = runChild(nothing, {});
        m_out << QStringLiteral("a child that does nothing peaks at %1 MB here (every peak below "
                                "starts from about that)\n")
                     .arg(mb(floor.peakRssBytes), 0, 'f', 1);
    }
    m_out << "load average " << loadAverage() << " on " << QThread::idealThreadCount()
          << " cores; each program runs alone, the two take turns, " << m_options.rounds
          << " rounds\n\n";
    // Generating a large map takes a while, so the heading is pushed out first.
    m_out.flush();

    const QString input = m_folder + QStringLiteral("/map01.i3d");
    QElapsedTimer timer;
    timer.start();
    // The generator only comes near the size asked for (100 gives a goal of 104,857,600 bytes), so
    // the size it returns is what later figures are divided by.
    const qint64 size = generateMap(input, m_options.sizeMb * 1024 * 1024, m_options.shape).bytes;
    m_out << QStringLiteral("generated %1 (%2 shape, %3 MB) in %4 s\n")
                 .arg(input, mapShapeName(m_options.shape))
                 .arg(mb(size), 0, 'f', 1)
                 .arg(timer.elapsed() / 1000.0, 0, 'f', 2);
    const QString label = QStringLiteral("generated %1 MB map (%2)")
                              .arg(m_options.sizeMb)
                              .arg(mapShapeName(m_options.shape));
    compareFormat(label, input, true);

    const QString maps = sharedMapsFolder();
    const QStringList fixtures
        = QDir(maps).entryList({ QStringLiteral("*.i3d") }, QDir::Files, QDir::Name);
    if (fixtures.isEmpty()) {
        m_out << "no real maps in " << maps
              << ": put the shared folder at ../shared beside the project or set "
                 "PLODEX_SHARED_DIR\n\n";
        // Puts the gap in the closing list, so that a run without the real maps does not look like
        // a complete one.
        m_targets.notMeasured(QStringLiteral("real 3 MB map: format / xmllint"),
            QStringLiteral("the shared maps are missing"));
    }
    for (const QString &name : fixtures)
        compareFormat(name, maps + u'/' + name, false);

    compareStartup();
    splitInProcess(input, m_folder + QStringLiteral("/map01-in-process.i3d"), size);

    m_out << "load average at the end " << loadAverage() << "\n\n";
    m_targets.print(m_out);
    return m_failed || !m_targets.allMet() ? 1 : 0;
}

// Runs the programs in rounds, prints their figures, holds our build against the targets and then
// checks what it wrote. The output of the last round is still on disk at that point, and the
// checks at the end use it.
void Bench::compareFormat(const QString &label, const QString &input, bool generated)
{
    const MapFigures figures = measureMap(input);
    // Outputs go to the working folder even when the input is a shared fixture, so nothing is
    // written beside the fixtures: map01.i3d becomes map01-formatted.i3d there.
    const QString base = m_folder + u'/' + QFileInfo(input).completeBaseName();
    const QString output = base + QStringLiteral("-formatted.i3d");
    const QString comparedOutput = base + QStringLiteral("-formatted-compared.i3d");
    m_out << label << ": " << QString::number(mb(figures.bytes), 'f', 1) << " MB\n  "
          << figures.summary() << "\n";
    m_out.flush();

    // The programs of a round: ours, the build compared with it (when given), xmllint.
    struct Timed {
        QString name;
        QString program;
        QStringList args;
        ProgramFigures figures;
        Samples ratio;
    };
    // The order matters to the code below: our build is at index 0, the compared build, when
    // given, at index 1, and xmllint, when found, is last.
    std::vector<Timed> timed;
    timed.push_back({ QStringLiteral("plodex-cli format"), cli,
        { QStringLiteral("format"), input, output }, ProgramFigures(figures.bytes), {} });
    if (!comparedCli.isEmpty())
        timed.push_back({ QStringLiteral("compared format"), comparedCli,
            { QStringLiteral("format"), input, comparedOutput }, ProgramFigures(figures.bytes),
            {} });
    // Taken before xmllint is added, so it is 1 or 2 and bounds the loops that set our builds
    // against xmllint.
    const size_t ourCount = timed.size();
    if (!m_xmllint.isEmpty())
        timed.push_back({ QStringLiteral("xmllint --format"), m_xmllint,
            { QStringLiteral("--format"), input }, ProgramFigures(figures.bytes), {} });

    ChildOptions keepErr;
    keepErr.keepErrLines = true;
    for (int round = 0; round < m_options.rounds; ++round) {
        // The first to run changes every round, so that none always meets what another left in
        // the caches.
        std::vector<ChildRun> runs(timed.size());
        for (size_t turn = 0; turn < timed.size(); ++turn) {
            // With three programs, round 0 runs 0, 1, 2, round 1 runs 1, 2, 0 and round 2 runs 2,
            // 0, 1. Results are stored by program and not by turn, so runs.back() is xmllint's in
            // every round.
            const size_t which = (turn + static_cast<size_t>(round)) % timed.size();
            runs[which] = runChild(timed[which].program, timed[which].args, keepErr);
            if (!runs[which].succeeded()) {
                m_out << "  " << timed[which].name << " failed: " << firstErrLine(runs[which])
                      << "\n\n";
                m_failed = true;
                // Leaves before any summary or target check, since medians over broken rounds
                // would mislead. run() goes on with the next map.
                return;
            }
            timed[which].figures.add(runs[which]);
        }
        QString line = QStringLiteral("  round %1 (load %2):").arg(round + 1).arg(loadAverage());
        for (size_t i = 0; i < timed.size(); ++i)
            line += QStringLiteral(" %1 %2 s;")
                        .arg(timed[i].name)
                        .arg(runs[i].wallSeconds, 0, 'f', 3);
        if (!m_xmllint.isEmpty()) {
            // The ratio is taken inside one round, where the programs met much the same machine
            // load: 0.9 s against 4.5 s adds 0.2. The median of these is what the target is
            // checked against.
            const double theirs = runs.back().wallSeconds;
            for (size_t i = 0; i < ourCount; ++i) {
                timed[i].ratio.add(runs[i].wallSeconds / theirs);
                line += QStringLiteral(" %1 / xmllint %2")
                            .arg(i == 0 ? QStringLiteral("ours") : QStringLiteral("compared"))
                            .arg(runs[i].wallSeconds / theirs, 0, 'f', 3);
            }
        }
        m_out << line << "\n";
        m_out.flush();
    }

    for (const Timed &program : timed)
        m_out << "  " << program.name.leftJustified(19) << " " << program.figures.line() << "\n";
    // Without xmllint the loop body never runs, so no ratio is printed or checked. Only our build,
    // index 0, has a target; the compared build's ratio is just shown.
    for (size_t i = 0; i < ourCount && !m_xmllint.isEmpty(); ++i) {
        const Samples &ratio = timed[i].ratio;
        m_out << "  " << (i == 0 ? "ours / xmllint     " : "compared / xmllint ") << " "
              << ratio.summary(3);
        // The real maps of a few MB have a target; below that, start-up is most of the time.
        // The targets are what the document's records allow: pugixml builds some 765,000
        // element and 3.7 million attribute records for the 100 MB map, and the system clears
        // their fresh pages (see bench/README.md).
        if (i == 0 && generated)
            m_out << " ("
                  << m_targets.check(label + QStringLiteral(": format / xmllint, median"),
                         ratio.median(), 0.25, 3)
                  << ")";
        else if (i == 0 && figures.bytes >= 1024 * 1024)
            m_out << " ("
                  << m_targets.check(
                         QStringLiteral("real map %1: format / xmllint, median").arg(label),
                         ratio.median(), 0.3, 3)
                  << ")";
        m_out << "\n";
    }
    if (generated) {
        // Memory does not move with the machine's load: the largest peak of the rounds counts.
        // pugixml's records of the real shape alone are 1.88 x the file, its text 0.9 x.
        const double peak = timed[0].figures.peakPerFile.max();
        m_out << "  plodex-cli peak     " << QString::number(peak, 'f', 3) << " x the file ("
              << m_targets.check(label + QStringLiteral(": peak / file"), peak, 3.0, 3) << ")";
        // Index 1 is the compared build only when one was given; otherwise it would be xmllint or
        // past the end.
        if (!comparedCli.isEmpty())
            m_out << "; compared: " << QString::number(timed[1].figures.peakPerFile.max(), 'f', 3)
                  << " x";
        m_out << "\n";
    }

    // The written form must read back and come out the same, and the same as the compared build's.
    const QString again = m_folder + QStringLiteral("/formatted-again.i3d");
    // The second pass is compared with the first output and not with the input, whose layout may
    // rightly differ. It runs after the rounds, so it does not enter the timings.
    const ChildRun reread = runChild(cli, { QStringLiteral("format"), output, again }, keepErr);
    if (!reread.succeeded()) {
        m_out << "  the output could not be read back: " << firstErrLine(reread) << "\n";
        m_failed = true;
    } else if (!sameFiles(output, again)) {
        m_out << "  the output read back and written again differs from the output\n";
        m_failed = true;
    } else {
        m_out << "  the output reads back and is written again byte for byte the same\n";
    }
    if (!comparedCli.isEmpty()) {
        if (sameFiles(output, comparedOutput)) {
            m_out << "  the output is byte for byte the compared build's\n";
        } else {
            m_out << "  the output differs from the compared build's\n";
            m_failed = true;
        }
    }
    QFile::remove(again);
    QFile::remove(comparedOutput);
    // Only the formatted copy of the generated map is kept, and only with --keep; copies of the
    // real maps are removed in any case.
    if (!generated || m_options.keep.isEmpty())
        QFile::remove(output);
    m_out << "\n";
    m_out.flush();
}

// Uses --version because it needs no map, so the time is nearly all start-up. The programs take
// turns as in compareFormat.
void Bench::compareStartup()
{
    struct Started {
        QString name;
        QString program;
        Samples wall;
        Samples peak;
    };
    // Again ours comes first and xmllint last; the ratios below rely on front and back.
    std::vector<Started> programs { { QStringLiteral("plodex-cli --version"), cli, {}, {} } };
    if (!comparedCli.isEmpty())
        programs.push_back({ QStringLiteral("compared --version"), comparedCli, {}, {} });
    if (!m_xmllint.isEmpty())
        programs.push_back({ QStringLiteral("xmllint --version"), m_xmllint, {}, {} });
    Samples ratio;
    for (int round = 0; round < m_options.startupRounds; ++round) {
        for (size_t turn = 0; turn < programs.size(); ++turn) {
            Started &program = programs[(turn + static_cast<size_t>(round)) % programs.size()];
            const ChildRun run = runChild(program.program, { QStringLiteral("--version") });
            if (!run.succeeded()) {
                m_out << program.name << " failed: " << firstErrLine(run) << "\n\n";
                m_failed = true;
                return;
            }
            program.wall.add(run.wallSeconds);
            program.peak.add(static_cast<double>(run.peakRssBytes));
        }
        // Pairs the two samples just added in this round, which relies on values() keeping the
        // order of adding.
        if (!m_xmllint.isEmpty())
            ratio.add(programs[0].wall.values().back() / programs.back().wall.values().back());
    }
    m_out << "start-up, " << m_options.startupRounds << " rounds:\n";
    for (const Started &program : programs)
        m_out << "  " << program.name.leftJustified(21) << " "
              << QStringLiteral("min %1 ms, median %2 ms, peak %3 MB")
                     .arg(program.wall.min() * 1000, 0, 'f', 1)
                     .arg(program.wall.median() * 1000, 0, 'f', 1)
                     .arg(mb(static_cast<qint64>(program.peak.max())), 0, 'f', 1)
              << "\n";
    if (!m_xmllint.isEmpty()) {
        // Single starts last so short that one disturbed round can upset its ratio, so the target
        // is checked on the two medians: 6 ms against 4 ms gives 1.5, within 2.0.
        const double medians = programs[0].wall.median() / programs.back().wall.median();
        m_out << "  ours / xmllint        rounds " << ratio.summary(2) << "\n"
              << "  ours / xmllint        " << QString::number(medians, 'f', 2)
              << " median against median ("
              << m_targets.check(QStringLiteral("start-up / xmllint, medians"), medians, 2.0, 2)
              << ")\n";
    }
    m_out << "\n";
    m_out.flush();
}

// Last, since it makes this process large: every child started after it would start from that.
void Bench::splitInProcess(const QString &input, const QString &output, qint64 size)
{
    const qint64 baseline = statusField("VmRSS:");
    // Has to come before the load. If the reset fails, the peak still holds what generating the
    // map took in this same process, and the printed line says so.
    const bool peakReset = resetPeak();
    double loadSeconds = 0;
    double saveSeconds = 0;
    const double cpuBefore = cpuSeconds();
    try {
        QElapsedTimer timer;
        timer.start();
        const MapDocument document = MapDocument::load(input);
        loadSeconds = timer.nsecsElapsed() / 1e9;
        timer.restart();
        document.save(output);
        saveSeconds = timer.nsecsElapsed() / 1e9;
    } catch (const PlodexError &error) {
        m_out << "in this process: " << error.message() << "\n\n";
        m_failed = true;
        return;
    }
    // Covers reading, writing and also freeing the document, which ended with the try block; the
    // two wall times leave the freeing out.
    const double cpu = cpuSeconds() - cpuBefore;
    // Read after the document is gone, which does no harm: VmHWM is a high-water mark and does not
    // fall when memory is freed.
    const qint64 peak = statusField("VmHWM:");
    m_out << "in this process, the generated map once:\n"
          << QStringLiteral("  read %1 s, write with flush to disk %2 s (CPU %3 s)\n")
                 .arg(loadSeconds, 0, 'f', 3)
                 .arg(saveSeconds, 0, 'f', 3)
                 .arg(cpu, 0, 'f', 3)
          << QStringLiteral("  peak RSS %1 MB = %2 x the file, process baseline %3 MB%4\n\n")
                 .arg(mb(peak), 0, 'f', 0)
                 .arg(static_cast<double>(peak) / static_cast<double>(size), 0, 'f', 3)
                 .arg(mb(baseline), 0, 'f', 0)
                 .arg(peakReset ? QString() : QStringLiteral(" (peak includes the generator)"));
    if (m_options.keep.isEmpty())
        QFile::remove(output);
    m_out.flush();
}

// Returns 2 so that main can pass it on; a failed run or a missed target gives 1 instead.
int usage()
{
    QTextStream(stderr) << "Usage: bench_map [--size-mb N] [--shape " << mapShapeNames().join(u'|')
                        << "] [--rounds N] [--startup-rounds N] [--keep FOLDER] [--cli PATH]"
                           " [--compare-cli PATH]\n";
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    Options options;
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        // Every option takes a value, so a lone last argument, whatever it is, ends in the usage
        // text.
        if (i + 1 >= args.size())
            return usage();
        const QString value = args[++i];
        bool ok = true;
        if (takeMapOption(arg, value, options, ok)) {
            // the map's size and shape, or the rounds
        } else if (arg == QLatin1String("--startup-rounds")) {
            options.startupRounds = value.toInt(&ok);
            // Zero rounds are refused because the minimum and median need at least one sample.
            ok = ok && options.startupRounds > 0;
        } else if (arg == QLatin1String("--keep")) {
            options.keep = value;
        } else if (arg == QLatin1String("--cli")) {
            // The path is not tested here; a wrong one shows up as a failed run in the first
            // round.
            cli = value;
        } else if (arg == QLatin1String("--compare-cli")) {
            comparedCli = value;
        } else {
            ok = false;
        }
        if (!ok)
            return usage();
    }
    // A map that cannot be written ends the run here, since no later step could work without it.
    // The exception is caught, so the temporary folder is still removed on the way out.
    try {
        return Bench(options, out).run();
    } catch (const std::runtime_error &error) {
        QTextStream(stderr) << "bench_map: " << error.what() << "\n";
        return 1;
    }
}
