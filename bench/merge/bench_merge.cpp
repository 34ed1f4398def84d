// Merges a crop into a generated map of about 100 MB and, in the same run, times the format of
// the same map (read and write, nothing changed). Target: the merge (read, merge, write) takes at
// most 1.2 x the format time.
#include "import/LogSink.h"
#include "bench/map/MapGenerator.h"
#include "import/FruitMerge.h"
#include "import/MapDocument.h"
#include "import/SaleStations.h"
#include "platform/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <memory>

namespace {
class CountingLog : public LogSink {
public:
    void AddLog(const QString &) override { ++lines; }
    int lines = 0;
};

double seconds(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e9;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    qint64 sizeMb = 100;
    int rounds = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--size-mb") && i + 1 < args.size())
            sizeMb = args[++i].toLongLong();
        else if (args[i] == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = std::max(1, args[++i].toInt());
        else {
            QTextStream(stderr) << "Usage: bench_merge [--size-mb N] [--rounds N]\n";
            return 2;
        }
    }

    QTemporaryDir dir;
    const QString game = dir.path() + QStringLiteral("/game");
    const QString maps = game + QStringLiteral("/data/maps");
    QDir().mkpath(maps);
    const QString generated = dir.path() + QStringLiteral("/generated.i3d");
    const QString mapFile = maps + QStringLiteral("/map01.i3d");
    const QString formatted = dir.path() + QStringLiteral("/formatted.i3d");
    const qint64 size = generateMap(generated, sizeMb * 1024 * 1024);
    out << QStringLiteral("generated map: %1 MB\n").arg(size / 1048576.0, 0, 'f', 1);

    // Rounds alternate format and merge so both see the same cache and machine load; the best
    // round of each counts.
    double bestFormat = 1e9;
    double bestMerge = 1e9;
    MergeResult result;
    int logLines = 0;
    try {
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            MapDocument::load(generated).save(formatted);
            bestFormat = std::min(bestFormat, seconds(timer));

            QFile::remove(mapFile);
            QFile::copy(generated, mapFile);
            QDir().mkpath(dir.path() + QStringLiteral("/temp"));
            const MergeFolders folders{mapFile, game, dir.path() + QStringLiteral("/temp"),
                                       QCoreApplication::applicationDirPath()};
            auto package = std::make_unique<MapDocument>(
                MapDocument::load(QStringLiteral(PLODEX_MERGE_DATA "/rye.i3d")));
            CountingLog log;
            AllStationsChooser chooser;
            timer.restart();
            result = mergeFruit(folders, std::move(package), log, chooser);
            bestMerge = std::min(bestMerge, seconds(timer));
            logLines = log.lines;
            out << QStringLiteral("round %1: format %2 s, merge %3 s\n")
                       .arg(round + 1)
                       .arg(bestFormat, 0, 'f', 2)
                       .arg(bestMerge, 0, 'f', 2);
            out.flush();
        }
    } catch (const PlodexError &error) {
        QTextStream(stderr) << "bench_merge: " << error.message() << "\n";
        return 1;
    }
    if (!result.written) {
        QTextStream(stderr) << "bench_merge: the merge did not happen: " << result.reason << "\n";
        return 1;
    }
    const double ratio = bestMerge / bestFormat;
    out << QStringLiteral("format (read + write): %1 s\n").arg(bestFormat, 0, 'f', 2)
        << QStringLiteral("merge (read + merge + write): %1 s, %2 log lines\n").arg(bestMerge, 0, 'f', 2).arg(logLines)
        << QStringLiteral("merge / format: %1 (target <= 1.20) %2\n")
               .arg(ratio, 0, 'f', 3)
               .arg(ratio <= 1.2 ? QStringLiteral("OK") : QStringLiteral("MISSED"));
    return ratio <= 1.2 ? 0 : 1;
}
