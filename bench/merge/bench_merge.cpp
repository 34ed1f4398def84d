// Adds a crop to a generated map of about 100 MB, two ways, each beside the plain format of the
// same map in the same run:
// - the whole `plodex-cli import` of a package into a throw-away game folder against
//   `plodex-cli format` of the map, the two programs taking turns (targets: import at most 1.1 x
//   format, its peak at most 3 x the map), with the import's steps timed from the lines it
//   prints;
// - in this process, the merge (read, merge, write) against the format (read, write) (target: at
//   most 1.2 x).
#include "bench/map/MapGenerator.h"
#include "bench/support/ChildRun.h"
#include "bench/support/MapOptions.h"
#include "bench/support/Measures.h"
#include "bench/support/Samples.h"
#include "bench/support/Targets.h"
#include "bench/support/ThrowawayGame.h"
#include "map/LogSink.h"
#include "map/MapDocument.h"
#include "merge/FruitMerge.h"
#include "merge/SaleStations.h"
#include "platform/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// PLODEX_CLI must expand to a string literal, since QStringLiteral builds its data at compile
// time. The same holds for the two data folders.
const QString cli = QStringLiteral(PLODEX_CLI);
// The density map templates a merge copies when it adds a foliage layer; beside plodex-cli.
const QString dataFolder = QStringLiteral(PLODEX_DATA_DIR);

struct Options : MapOptions {
    // --mode sets this and inProcess from one value, and no accepted value clears both, so at
    // least one comparison runs.
    bool viaCli = true;
    bool inProcess = true;
    QString package; // empty: a folder holding the rye of the merge tests
    QString comparedCli; // another build's plodex-cli, timed in the same rounds
};

// Counts the merge's log lines and drops their text, so that storing or printing them adds nothing
// to the timed merge.
class CountingLog : public LogSink {
public:
    void addLog(const QString &) override { ++lines; }
    int lines = 0;
};

double seconds(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e9;
}

// The whole import through the command line against the format of the same map; with a compared
// build, its import and format take their turns in the same rounds.
bool compareCli(const Options &options, const QString &folder, const QString &generated,
    const GeneratedMap &map, Targets &targets, QTextStream &out)
{
    QString package = options.package;
    if (package.isEmpty()) {
        package = folder + QStringLiteral("/package");
        writeBenchFile(package + QStringLiteral("/rye.i3d"), [] {
            QFile rye(QStringLiteral(PLODEX_MERGE_DATA "/rye.i3d"));
            if (!rye.open(QIODevice::ReadOnly))
                throw std::runtime_error("cannot read the rye package description");
            return rye.readAll();
        }());
        writeBenchFile(package + QStringLiteral("/rye_diffuse.dds"), QByteArray(64 * 1024, 'D'));
    }

    struct Build {
        QString name;
        QString program;
        std::unique_ptr<ThrowawayGame> game;
        QString formatted;
        Samples format, import, ratio, formatPeak, importPeak;
        ChildRun bestImport;
    };
    std::vector<Build> builds;
    builds.push_back({ QStringLiteral("ours"), cli,
        std::make_unique<ThrowawayGame>(folder + QStringLiteral("/cli")),
        folder + QStringLiteral("/cli-formatted.i3d"), {}, {}, {}, {}, {}, {} });
    if (!options.comparedCli.isEmpty())
        builds.push_back({ QStringLiteral("compared"), options.comparedCli,
            std::make_unique<ThrowawayGame>(folder + QStringLiteral("/cli-compared")),
            folder + QStringLiteral("/cli-compared-formatted.i3d"), {}, {}, {}, {}, {}, {} });

    out << "plodex-cli import " << package << " into " << builds[0].game->game()
        << ", and plodex-cli format of the same map; " << options.rounds
        << " rounds, the runs taking turns\n";
    for (const Build &build : builds)
        out << "  " << build.name << ": " << build.program << "\n";
    out.flush();

    for (int round = 0; round < options.rounds; ++round) {
        // The format reads the generated map, which the import leaves alone; each import gets a
        // fresh copy of it in its game, made before any clock starts.
        for (const Build &build : builds)
            build.game->reset(generated, map);
        const size_t jobs = 2 * builds.size();
        std::vector<ChildRun> formatRuns(builds.size());
        std::vector<ChildRun> importRuns(builds.size());
        for (size_t turn = 0; turn < jobs; ++turn) {
            const size_t job = (turn + static_cast<size_t>(round)) % jobs;
            Build &build = builds[job / 2];
            ChildOptions childOptions;
            childOptions.keepErrLines = true;
            childOptions.environment = build.game->environment();
            if (job % 2 == 0)
                formatRuns[job / 2] = runChild(build.program,
                    { QStringLiteral("format"), generated, build.formatted }, childOptions);
            else
                importRuns[job / 2] = runChild(
                    build.program, build.game->importArguments({ package }), childOptions);
        }
        QString line = QStringLiteral("  round %1 (load %2):").arg(round + 1).arg(loadAverage());
        for (size_t i = 0; i < builds.size(); ++i) {
            Build &build = builds[i];
            if (!formatRuns[i].succeeded()) {
                out << build.name << " plodex-cli format failed: " << formatRuns[i].failure()
                    << "\n";
                return false;
            }
            if (!importRuns[i].succeeded()) {
                out << build.name << " plodex-cli import failed: " << importRuns[i].failure()
                    << "\n";
                return false;
            }
            const ChildRun &formatRun = formatRuns[i];
            const ChildRun &importRun = importRuns[i];
            build.format.add(formatRun.wallSeconds);
            build.import.add(importRun.wallSeconds);
            build.ratio.add(importRun.wallSeconds / formatRun.wallSeconds);
            build.formatPeak.add(mb(formatRun.peakRssBytes));
            build.importPeak.add(mb(importRun.peakRssBytes));
            if (round == 0 || importRun.wallSeconds < build.bestImport.wallSeconds)
                build.bestImport = importRun;
            line += QStringLiteral(" %1: format %2 s, import %3 s, %4;")
                        .arg(build.name)
                        .arg(formatRun.wallSeconds, 0, 'f', 3)
                        .arg(importRun.wallSeconds, 0, 'f', 3)
                        .arg(importRun.wallSeconds / formatRun.wallSeconds, 0, 'f', 3);
        }
        out << line << "\n";
        out.flush();
    }

    for (size_t i = 0; i < builds.size(); ++i) {
        Build &build = builds[i];
        QFile::remove(build.formatted);
        out << "  " << build.name << ":\n";
        out << "    plodex-cli format   " << build.format.range(3) << " s, median "
            << QString::number(build.format.median(), 'f', 3) << " s, peak "
            << build.formatPeak.range(1)
            << " MB = " << QString::number(build.formatPeak.max() / mb(map.bytes), 'f', 2)
            << " x the map\n";
        out << "    plodex-cli import   " << build.import.range(3) << " s, median "
            << QString::number(build.import.median(), 'f', 3) << " s, peak "
            << build.importPeak.range(1)
            << " MB = " << QString::number(build.importPeak.max() / mb(map.bytes), 'f', 2)
            << " x the map\n";
        out << "    import / format     " << build.ratio.summary(3);
        if (i == 0)
            out << " ("
                << targets.check(QStringLiteral("plodex-cli import / format, median"),
                       build.ratio.median(), 1.1, 3)
                << ")";
        out << "\n";
        // What pugixml's records of the map allow, as for the format (bench_map).
        if (i == 0)
            out << "    import peak         "
                << targets.check(QStringLiteral("plodex-cli import: peak / map"),
                       build.importPeak.max() / mb(map.bytes), 3.0, 3)
                << "\n";
    }

    // plodex-cli prints a line as each step begins; the gap before a line is the step before it.
    const ChildRun &bestImport = builds[0].bestImport;
    out << "  our fastest import's steps, as it printed them (seconds from its start, "
           "and since the line before):\n";
    double previous = 0;
    for (const StampedLine &line : bestImport.errLines) {
        out << QStringLiteral("    %1  +%2  %3\n")
                   .arg(line.seconds, 6, 'f', 3)
                   .arg(line.seconds - previous, 5, 'f', 3)
                   .arg(line.text.trimmed());
        previous = line.seconds;
    }
    out << QStringLiteral("    %1  +%2  (the process ended)\n\n")
               .arg(bestImport.wallSeconds, 6, 'f', 3)
               .arg(bestImport.wallSeconds - previous, 5, 'f', 3);
    out.flush();
    return true;
}

// The merge in this process against the format in this process.
bool compareInProcess(const Options &options, const QString &folder, const QString &generated,
    const GeneratedMap &map, Targets &targets, QTextStream &out)
{
    const QString game = folder + QStringLiteral("/engine");
    const QString maps = game + QStringLiteral("/data/maps");
    QDir().mkpath(QFileInfo(maps + u'/' + map.firstDensityMap).path());
    const QString mapFile = maps + QStringLiteral("/map01.i3d");
    const QString formatted = folder + QStringLiteral("/engine-formatted.i3d");
    out << "in this process: merge (read, merge, write) and format (read, write); "
        << options.rounds << " rounds\n";

    // Rounds alternate format and merge so both see the same cache and machine load; the median
    // of the rounds' ratios counts.
    Samples formats, merges, ratios;
    MergeResult result;
    int logLines = 0;
    try {
        for (int round = 0; round < options.rounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            MapDocument::load(generated).save(formatted);
            const double format = seconds(timer);
            formats.add(format);

            QFile::remove(mapFile);
            QFile::copy(generated, mapFile);
            QDir().mkpath(folder + QStringLiteral("/engine-temp"));
            const MergeFolders folders { mapFile, game, folder + QStringLiteral("/engine-temp"),
                dataFolder, QStringLiteral("bench") };
            auto package = std::make_unique<MapDocument>(
                MapDocument::load(QStringLiteral(PLODEX_MERGE_DATA "/rye.i3d")));
            CountingLog log;
            timer.restart();
            // Read, merged with every station ticked, written back.
            MapDocument map = MapDocument::load(mapFile);
            result = applyPlan(planMerge(map, package.get(), folders, log), log);
            if (result.written)
                result = writeMergedMap(folders, map, log);
            const double merge = seconds(timer);
            merges.add(merge);
            ratios.add(merge / format);
            logLines = log.lines;
            out << QStringLiteral("  round %1: format %2 s, merge %3 s\n")
                       .arg(round + 1)
                       .arg(format, 0, 'f', 3)
                       .arg(merge, 0, 'f', 3);
            out.flush();
        }
    } catch (const PlodexError &error) {
        out << "in this process: " << error.message() << "\n";
        return false;
    }
    QFile::remove(formatted);
    if (!result.written) {
        out << "in this process: the merge did not happen: " << result.reason << "\n";
        return false;
    }
    out << QStringLiteral("  format (read + write): %1 s, median %2 s\n")
               .arg(formats.range(3))
               .arg(formats.median(), 0, 'f', 3)
        << QStringLiteral("  merge (read + merge + write): %1 s, median %2 s, %3 log lines\n")
               .arg(merges.range(3))
               .arg(merges.median(), 0, 'f', 3)
               .arg(logLines)
        << QStringLiteral("  merge / format: %1 (%2)\n\n")
               .arg(ratios.summary(3),
                   targets.check(QStringLiteral("in this process: merge / format, median"),
                       ratios.median(), 1.2, 3));
    return true;
}

// Status 2 marks wrong arguments; main returns 1 for a failed run or a missed target.
int usage()
{
    QTextStream(stderr) << "Usage: bench_merge [--size-mb N] [--shape "
                        << mapShapeNames().join(u'|')
                        << "] [--rounds N] [--mode both|cli|engine] [--package PKX_OR_FOLDER]"
                           " [--compare-cli PATH]\n";
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    Options options;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        // Every option takes a value, so a name at the end without one, such as --rounds alone,
        // leads to usage(). The ++i below steps onto the value, and the loop's own ++i reaches the
        // next name.
        if (i + 1 >= args.size())
            return usage();
        const QString value = args[++i];
        bool ok = true;
        if (takeMapOption(arg, value, options, ok)) {
            // the map's size and shape, or the rounds
        } else if (arg == QLatin1String("--mode")) {
            ok = value == QLatin1String("both") || value == QLatin1String("cli")
                || value == QLatin1String("engine");
            options.viaCli = value != QLatin1String("engine");
            options.inProcess = value != QLatin1String("cli");
        } else if (arg == QLatin1String("--compare-cli")) {
            options.comparedCli = value;
            // runChild does not search PATH, so a bare program name works only if that file is in
            // the current folder.
            ok = QFileInfo::exists(value);
        } else if (arg == QLatin1String("--package")) {
            options.package = QFileInfo(value).absoluteFilePath();
            ok = QFileInfo::exists(value);
        } else {
            ok = false;
        }
        if (!ok)
            return usage();
    }

    try {
        // Removed with everything in it when the try block is left, by a return or by an exception
        // the handler below catches. The maps and throw-away games lie inside it, so it must
        // outlive both comparisons.
        QTemporaryDir dir;
        const QString generated = dir.path() + QStringLiteral("/generated.i3d");
        const GeneratedMap map
            = generateMap(generated, options.sizeMb * 1024 * 1024, options.shape);
        out << QStringLiteral("generated map: %1 MB, %2 shape; load average %3\n\n")
                   .arg(mb(map.bytes), 0, 'f', 1)
                   .arg(mapShapeName(options.shape), loadAverage());
        Targets targets;
        // A failed comparison turns this false but does not stop the other one. Exit status 0
        // needs both: the chosen comparisons ran to their end, and the targets were met.
        bool ran = true;
        // The command line first: the merge in this process makes this process large, and every
        // child starts as a copy of it.
        if (options.viaCli && !compareCli(options, dir.path(), generated, map, targets, out)) {
            targets.notMeasured(
                QStringLiteral("plodex-cli import / format"), QStringLiteral("a run failed"));
            ran = false;
        }
        if (options.inProcess
            && !compareInProcess(options, dir.path(), generated, map, targets, out)) {
            targets.notMeasured(QStringLiteral("in this process: merge / format"),
                QStringLiteral("the merge failed"));
            ran = false;
        }
        out << "load average at the end " << loadAverage() << "\n\n";
        targets.print(out);
        return ran && targets.allMet() ? 0 : 1;
    } catch (const std::runtime_error &error) {
        QTextStream(stderr) << "bench_merge: " << error.what() << "\n";
        return 1;
    }
}
