// Adds five crops to a generated map of about 100 MB through the command line, three ways in
// each round, on a fresh copy of the game each time:
// - one `plodex-cli import` of the five packages (one read and one write of the map);
// - five `plodex-cli import` runs, one package each;
// - one `plodex-cli format` of the same map, the work a single read and write takes.
// Target: the one run at most 1.3 x the format, by the median of the rounds' ratios.
#include "bench/map/MapGenerator.h"
#include "bench/support/ChildRun.h"
#include "bench/support/MapOptions.h"
#include "bench/support/Measures.h"
#include "bench/support/Samples.h"
#include "bench/support/Targets.h"
#include "bench/support/ThrowawayGame.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <stdexcept>

namespace {

const QString cli = QStringLiteral(PLODEX_CLI);
// Each name replaces "rye" in the package description, so the first crop leaves the text as it is.
// The names must differ, because each one is also a folder.
const QStringList cropNames { QStringLiteral("rye"), QStringLiteral("spelt"),
    QStringLiteral("emmer"), QStringLiteral("millet"), QStringLiteral("sorghum") };

// The rye of the merge tests under another name, as a package folder with its texture and shader.
QString writeCropPackage(const QString &folder, const QString &name)
{
    QFile rye(QStringLiteral(PLODEX_MERGE_DATA "/rye.i3d"));
    if (!rye.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the rye package description");
    // The description is edited as bytes, so the name has to be bytes too; all the names are plain
    // ASCII.
    const QByteArray crop = name.toLatin1();
    const QString package = folder + u'/' + name;
    // Every occurrence of the bytes "rye" is replaced, also inside longer words, so names built on
    // the crop's name change with it.
    writeBenchFile(
        package + u'/' + name + QStringLiteral(".i3d"), rye.readAll().replace("rye", crop));
    // 65536 bytes of filler stand in for a texture; the package needs a file of that name, not a
    // picture.
    writeBenchFile(
        package + u'/' + name + QStringLiteral("_diffuse.dds"), QByteArray(64 * 1024, 'D'));
    writeBenchFile(package + u'/' + name + QStringLiteral("FoliageShader.xml"), "<Shader/>");
    return package;
}

int usage()
{
    QTextStream(stderr) << "Usage: bench_crops [--size-mb N] [--shape "
                        << mapShapeNames().join(u'|') << "] [--rounds N]\n";
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    MapOptions options;
    // Set before the command line is read, so that --rounds can still override it.
    options.rounds = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        bool ok = i + 1 < args.size();
        // The first test keeps args[i + 1] within the list; the last sees ok again after
        // takeMapOption may have cleared it for a bad value. The order of the three must stay.
        if (!ok || !takeMapOption(args[i], args[i + 1], options, ok) || !ok)
            return usage();
        ++i;
    }

    try {
        // Holds the map, the packages and the game, and removes them when the block is left, also
        // by an exception.
        QTemporaryDir dir;
        const QString generated = dir.path() + QStringLiteral("/generated.i3d");
        const GeneratedMap map
            = generateMap(generated, options.sizeMb * 1024 * 1024, options.shape);
        QStringList packages;
        // Written once before any timing, so all rounds import the same packages.
        for (const QString &name : cropNames)
            packages.append(writeCropPackage(dir.path() + QStringLiteral("/packages"), name));
        const ThrowawayGame game(dir.path() + QStringLiteral("/cli"));
        const QString formatted = dir.path() + QStringLiteral("/formatted.i3d");
        out << QStringLiteral("generated map: %1 MB, %2 shape; %3 crops; %4 rounds, the three ways "
                              "taking turns\n")
                   .arg(mb(map.bytes), 0, 'f', 1)
                   .arg(mapShapeName(options.shape))
                   .arg(packages.size())
                   .arg(options.rounds);
        out.flush();

        ChildOptions childOptions;
        childOptions.keepErrLines = true;
        // The format runs get the same environment as the imports, so the two differ only in their
        // work.
        childOptions.environment = game.environment();
        Samples format, together, apart, togetherRatio, apartRatio, peak;
        for (int round = 0; round < options.rounds; ++round) {
            // Starts from zero each round, which matters for the five runs, as their times are
            // added up.
            double formatSeconds = 0, togetherSeconds = 0, apartSeconds = 0;
            for (int turn = 0; turn < 3; ++turn) {
                // Done before every turn, the format included, so each way starts from the same
                // state. Only the children's own wall time is counted, so the copying does not
                // enter the figures.
                game.reset(generated, map);
                // Round 0 goes format, one run, five runs; round 1 one run, five runs, format;
                // round 2 five runs, format, one run. Each case comes up exactly once a round, so
                // all three times are set before the divisions below.
                switch ((turn + round) % 3) {
                case 0: {
                    const ChildRun run = runChild(
                        cli, { QStringLiteral("format"), generated, formatted }, childOptions);
                    // A failure ends the whole benchmark, since a round without one of its three
                    // times has no ratios.
                    if (!run.succeeded())
                        throw std::runtime_error(
                            "plodex-cli format failed: " + run.failure().toStdString());
                    formatSeconds = run.wallSeconds;
                    break;
                }
                case 1: {
                    const ChildRun run
                        = runChild(cli, game.importArguments(packages), childOptions);
                    if (!run.succeeded())
                        throw std::runtime_error("plodex-cli import of every crop failed: "
                            + run.failure().toStdString());
                    togetherSeconds = run.wallSeconds;
                    // Only the import of all crops records its peak; the other two ways are
                    // measured by time alone.
                    peak.add(mb(run.peakRssBytes));
                    break;
                }
                default:
                    // The game is not reset between these runs, so each crop is added to a map
                    // that already has the ones before it, and the fifth run leaves all five in
                    // place.
                    for (const QString &package : std::as_const(packages)) {
                        const ChildRun run
                            = runChild(cli, game.importArguments({ package }), childOptions);
                        if (!run.succeeded())
                            throw std::runtime_error("plodex-cli import of one crop failed: "
                                + run.failure().toStdString());
                        apartSeconds += run.wallSeconds;
                    }
                }
            }
            format.add(formatSeconds);
            together.add(togetherSeconds);
            apart.add(apartSeconds);
            // Both ratios are taken within the round, so load that changes between rounds disturbs
            // them less. With 2.0 s for the format, 2.6 s for the one run and 10.4 s for the five,
            // they are 1.3 and 4.0.
            togetherRatio.add(togetherSeconds / formatSeconds);
            apartRatio.add(apartSeconds / togetherSeconds);
            out << QStringLiteral("  round %1: format %2 s, one run %3 s (%4 x format), five runs "
                                  "%5 s (%6 x the one run)\n")
                       .arg(round + 1)
                       .arg(formatSeconds, 0, 'f', 3)
                       .arg(togetherSeconds, 0, 'f', 3)
                       .arg(togetherSeconds / formatSeconds, 0, 'f', 3)
                       .arg(apartSeconds, 0, 'f', 3)
                       .arg(apartSeconds / togetherSeconds, 0, 'f', 2);
            out.flush();
        }
        // The file is as large as the map and is not needed once the rounds are over.
        QFile::remove(formatted);

        Targets targets;
        out << "  plodex-cli format            median " << QString::number(format.median(), 'f', 3)
            << " s (" << format.range(3) << ")\n"
            << "  one import of five crops     median "
            << QString::number(together.median(), 'f', 3) << " s (" << together.range(3)
            << "), peak " << peak.range(1) << " MB\n"
            << "  five imports of one crop     median " << QString::number(apart.median(), 'f', 3)
            << " s (" << apart.range(3) << ")\n"
            << "  five runs / the one run      median "
            << QString::number(apartRatio.median(), 'f', 2) << " (" << apartRatio.range(2) << ")\n"
            << "  the one run / format         median "
            << QString::number(togetherRatio.median(), 'f', 3) << " (" << togetherRatio.range(3)
            << "; "
            << targets.check(QStringLiteral("one import of five crops / format"),
                   togetherRatio.median(), 1.3, 3)
            << ")\n\n";
        targets.print(out);
        // Status 1 stands for a missed target as well as for an error; the printed text tells them
        // apart.
        return targets.allMet() ? 0 : 1;
    } catch (const std::runtime_error &error) {
        QTextStream(stderr) << "bench_crops: " << error.what() << "\n";
        return 1;
    }
}
