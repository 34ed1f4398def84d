// Times "plodex-cli verify" of a generated map against "plodex-cli format" of the same map, the
// two taking turns for several rounds, and the peak memory of verify against the file, on the
// generated map and on a map that is little else than blank lines. See bench/README.md.
#include "bench/map/MapGenerator.h"
#include "bench/support/ChildRun.h"
#include "bench/support/MapOptions.h"
#include "bench/support/Measures.h"
#include "bench/support/Samples.h"
#include "bench/support/Targets.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <stdexcept>

namespace {

// The path built in through PLODEX_CLI is the default; main replaces it when --cli is given,
// before the Bench runs.
QString cli = QStringLiteral(PLODEX_CLI);
// Empty means no second build is timed: compare() then has two programs instead of three and skips
// the comparison of texts.
QString comparedCli;

// An empty keep makes run() work in a temporary folder that is deleted when it returns; otherwise
// the work is done in the given folder.
struct Options : MapOptions {
    QString keep;
};

// verify's exit status says whether it found something: 0 and 1 are both a finished check.
bool checked(const ChildRun &run)
{
    return run.started && (run.exitCode == 0 || run.exitCode == 1);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the files the map's Files name (empty), so that verify looks each one up as in a real
// game; every third one in capitals, as a game copied from Windows may have it, so that the
// lookup that ignores letter case does its part. Returns how many were made.
int makeNamedFiles(const QString &map, const QString &mapFolder)
{
    QFile file(map);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the generated map");
    // Reads in pieces of 1 MiB until the closing tag turns up. The search covers all of head, not
    // just the last piece, so a tag split between two pieces is still found.
    QByteArray head;
    while (!file.atEnd() && !head.contains("</Files>"))
        head += file.read(1 << 20);
    // [^>]* keeps the match inside one tag, and group 1 is the name between the quotes.
    // globalMatch holds on to its subject string, so the loop below may pass it a temporary.
    const QRegularExpression named(QStringLiteral("<File [^>]*filename=\"([^\"]+)\""));
    int made = 0;
    for (const QRegularExpressionMatch &match :
        named.globalMatch(QString::fromLatin1(head.left(head.indexOf("</Files>"))))) {
        // Names are relative to the map's folder, and cleanPath resolves any ".." in them: with a
        // folder ending in data/maps, "../shared/a.dds" becomes data/shared/a.dds.
        const QString path = QDir::cleanPath(mapFolder + u'/' + match.captured(1));
        const QString folder = path.section(u'/', 0, -2);
        const QString name = path.section(u'/', -1);
        // Opening a file for writing does not create its folder, so the folder has to exist first.
        QDir().mkpath(folder);
        // made counts from 0, so the files with made at 2, 5, 8 and so on get capitals. The whole
        // last part changes, extension included, while the folder keeps its case.
        QFile made_(folder + u'/' + (made % 3 == 2 ? name.toUpper() : name));
        if (!made_.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot make a file the map names");
        ++made;
    }
    return made;
}

// A map of one element after blank lines (CR LF) filling about targetBytes.
qint64 writeBlankLinesMap(const QString &path, qint64 targetBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the map of blank lines");
    // The replace doubles the block to 2 MiB and left() cuts it back to 1 MiB. That length is
    // even, so the block ends on a whole CR LF pair and holds 524288 lines.
    const QByteArray lines = QByteArray(1 << 20, '\n').replace("\n", "\r\n").left(1 << 20);
    qint64 written = file.write("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n");
    // Whole blocks are written, so the map can pass targetBytes by up to about 1 MiB. Callers must
    // divide by the returned size, not by the size they asked for.
    while (written < targetBytes)
        written += file.write(lines);
    written += file.write("<i3D name=\"blank\"/>\r\n");
    // QFile buffers its writes, so an error such as a full disk may show up only here.
    if (!file.flush())
        throw std::runtime_error("cannot write the map of blank lines");
    return written;
}

// Holds references to the options and the stream, so both must outlive it. run() sets m_folder
// before it calls compare() and blankLines(), which build their paths from it.
class Bench {
public:
    Bench(const Options &options, QTextStream &out)
        : m_options(options)
        , m_out(out)
    {
    }
    int run();

private:
    void compare(const QString &map, qint64 size);
    void blankLines();

    const Options &m_options;
    QTextStream &m_out;
    QString m_folder;
    Targets m_targets;
    // Set when a run in compare() fails or the two builds print different texts; run() then
    // returns 1 even if the targets are met.
    bool m_failed = false;
};

int Bench::run()
{
    // Its destructor deletes the folder with everything in it, also when an exception leaves
    // run(), so it has to live until the last child has finished.
    QTemporaryDir temporary;
    m_folder = m_options.keep.isEmpty() ? temporary.path() : m_options.keep;
    // The map lies in a game's data/maps folder, as verify finds a map's game.
    const QString maps = m_folder + QStringLiteral("/game/data/maps");
    QDir().mkpath(maps);
    m_out << "plodex-cli: " << cli << "\n";
    if (!comparedCli.isEmpty())
        m_out << "compared with: " << comparedCli << "\n";
    m_out << "load average " << loadAverage() << "; verify and format take turns, "
          << m_options.rounds << " rounds\n";
    const QString map = maps + QStringLiteral("/map01.i3d");
    QElapsedTimer timer;
    timer.start();
    const qint64 size = generateMap(map, m_options.sizeMb * 1024 * 1024, m_options.shape).bytes;
    m_out << QStringLiteral("generated %1 (%2 shape, %3 MB) in %4 s\n")
                 .arg(map, mapShapeName(m_options.shape))
                 .arg(mb(size), 0, 'f', 1)
                 .arg(timer.elapsed() / 1000.0, 0, 'f', 2);
    // Must come after generateMap, whose file it reads, and before compare(), so that verify finds
    // the named files in place.
    m_out << "made the " << makeNamedFiles(map, maps)
          << " files its Files name (every third in capitals)\n\n";
    m_out.flush();
    compare(map, size);
    if (m_options.keep.isEmpty())
        QFile::remove(map);
    blankLines();
    m_targets.print(m_out);
    return m_targets.allMet() && !m_failed ? 0 : 1;
}

void Bench::compare(const QString &map, qint64 size)
{
    struct Program {
        QString label;
        QString program;
        QStringList args;
        QString output;
        Samples seconds;
        qint64 peak = 0;
    };
    const QString formatted = m_folder + QStringLiteral("/formatted.i3d");
    QList<Program> programs;
    // The order matters: later code takes index 0 as format, 1 as verify and 2 as the compared
    // verify. The formatted map goes to its own file, so format's standard output can be dropped.
    programs.append({ QStringLiteral("format"), cli, { QStringLiteral("format"), map, formatted },
        QStringLiteral("/dev/null"), {}, 0 });
    programs.append({ QStringLiteral("verify"), cli, { QStringLiteral("verify"), map },
        m_folder + QStringLiteral("/verify.txt"), {}, 0 });
    if (!comparedCli.isEmpty())
        programs.append(
            { QStringLiteral("compared verify"), comparedCli, { QStringLiteral("verify"), map },
                m_folder + QStringLiteral("/verify-compared.txt"), {}, 0 });
    Samples ratios;
    Samples comparedRatios;
    for (int round = 0; round < m_options.rounds && !m_failed; ++round) {
        // Round brackets give one slot per program; the slots are filled by program index, not by
        // turn.
        QList<double> seconds(programs.size());
        for (qsizetype turn = 0; turn < programs.size(); ++turn) {
            // The starting program moves on by one each round, so none always runs first. With
            // three programs, round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0.
            Program &program = programs[(turn + round) % programs.size()];
            ChildOptions options;
            options.stdoutFile = program.output;
            const ChildRun run = runChild(program.program, program.args, options);
            if (!checked(run)) {
                m_out << program.label << " failed: " << run.failure() << "\n";
                m_failed = true;
                break;
            }
            program.seconds.add(run.wallSeconds);
            // Keeps the highest peak over the rounds, so the memory target is judged on the worst
            // run.
            program.peak = std::max(program.peak, run.peakRssBytes);
            seconds[(turn + round) % programs.size()] = run.wallSeconds;
        }
        if (m_failed)
            break;
        // Both times come from the same round, so a slow spell of the machine weighs on both. A
        // format of 2.0 s and a verify of 2.6 s give 1.3.
        ratios.add(seconds[1] / seconds[0]);
        m_out << QStringLiteral("round %1: format %2 s, verify %3 s")
                     .arg(round + 1)
                     .arg(seconds[0], 0, 'f', 3)
                     .arg(seconds[1], 0, 'f', 3);
        if (programs.size() > 2) {
            comparedRatios.add(seconds[2] / seconds[0]);
            m_out << QStringLiteral(", compared verify %1 s").arg(seconds[2], 0, 'f', 3);
        }
        m_out << ", verify / format " << QString::number(ratios.values().back(), 'f', 3)
              << ", load " << loadAverage() << "\n";
        m_out.flush();
    }
    if (m_failed) {
        // The target is recorded as not measured, since an incomplete set of rounds gives no
        // median to judge.
        m_targets.notMeasured(
            QStringLiteral("verify / format, median"), QStringLiteral("a run failed"));
        return;
    }
    for (const Program &program : programs)
        m_out << QStringLiteral("%1: %2 s, peak %3 MB = %4 x the file\n")
                     .arg(program.label, program.seconds.range(3))
                     .arg(mb(program.peak), 0, 'f', 1)
                     .arg(double(program.peak) / double(size), 0, 'f', 3);
    // The ceiling is 1.5: with a format of 2 s, verify may take 3 s.
    m_out << "verify / format: " << ratios.summary(3) << "  "
          << m_targets.check(QStringLiteral("verify / format, median"), ratios.median(), 1.5, 3)
          << "\n";
    // The compared build's ratio is for information and has no target; what can fail the bench
    // here is a difference in the printed text.
    if (!comparedRatios.isEmpty()) {
        m_out << "compared verify / format: " << comparedRatios.summary(3) << "\n";
        if (contents(programs[1].output) != contents(programs[2].output)) {
            m_out << "the two builds' verify printed different texts\n";
            m_failed = true;
        } else {
            m_out << "the two builds' verify printed the same text\n";
        }
    }
    // pugixml's records alone are about twice the text of a map of the real shape.
    m_out << "verify's peak: "
          << m_targets.check(QStringLiteral("verify's peak / the generated map"),
                 double(programs[1].peak) / double(size), 3, 3)
          << "\n\n";
    // The formatted map is about as large as the input, so it goes even when --keep is given; the
    // texts verify printed stay.
    QFile::remove(formatted);
    m_out.flush();
}

// Where the text is little else than lines, what verify keeps of each line is what counts.
void Bench::blankLines()
{
    // A separate game folder, so the files made for the generated map do not lie in this game.
    const QString maps = m_folder + QStringLiteral("/blank/data/maps");
    QDir().mkpath(maps);
    const QString map = maps + QStringLiteral("/map01.i3d");
    const qint64 size = writeBlankLinesMap(map, m_options.sizeMb * 1024 * 1024);
    ChildOptions options;
    // One run is enough here, as the target concerns peak memory and the time is just printed.
    const ChildRun run = runChild(cli, { QStringLiteral("verify"), map }, options);
    if (!checked(run)) {
        m_out << "verify of blank lines failed: " << run.failure() << "\n";
        m_targets.notMeasured(QStringLiteral("verify's peak / a map of blank lines"),
            QStringLiteral("the run failed"));
    } else {
        m_out << QStringLiteral("a map of blank lines (%1 MB): verify %2 s, peak %3 MB  ")
                     .arg(mb(size), 0, 'f', 1)
                     .arg(run.wallSeconds, 0, 'f', 3)
                     .arg(mb(run.peakRssBytes), 0, 'f', 1)
              << m_targets.check(QStringLiteral("verify's peak / a map of blank lines"),
                     double(run.peakRssBytes) / double(size), 2, 3)
              << "\n\n";
    }
    QFile::remove(map);
    m_out.flush();
}

// Status 2 marks a wrong command line, apart from 1 for a failed run or a missed target.
int usage()
{
    QTextStream(stderr) << "Usage: bench_verify [--size-mb N] [--shape "
                        << mapShapeNames().join(u'|')
                        << "] [--rounds N] [--keep FOLDER] [--cli PATH] [--compare-cli PATH]\n";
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
        // Each option takes a value, so an argument left without one, such as a final --rounds,
        // ends in the usage text.
        if (i + 1 >= args.size())
            return usage();
        const QString value = args[++i];
        // Cleared for an unknown option or a value that cannot be used; both lead to the usage
        // text below.
        bool ok = true;
        if (takeMapOption(arg, value, options, ok)) {
            // the map's size and shape, or the rounds
        } else if (arg == QLatin1String("--keep")) {
            options.keep = value;
        } else if (arg == QLatin1String("--cli")) {
            cli = value;
        } else if (arg == QLatin1String("--compare-cli")) {
            comparedCli = value;
        } else {
            ok = false;
        }
        if (!ok)
            return usage();
    }
    try {
        // options and out are declared outside the try block, so they outlive the Bench that
        // refers to them. Errors thrown while maps and files are made end up in the handler below.
        return Bench(options, out).run();
    } catch (const std::runtime_error &error) {
        QTextStream(stderr) << "bench_verify: " << error.what() << "\n";
        return 1;
    }
}
