// Times the engine's work on inputs holding 10,000 and 160,000 elements of one kind (attributes of
// one element, findings among siblings, sublayers, layers and files, registry subkeys, the names
// of one sale station, files named in another letter case, sublayers of one type index, the
// crops of a backup) and prints the ratio of the two times. Sixteen times the input may cost about
// 21 times the time (n log n), never 256 times (the square); see bench/README.md.
#include "bench/support/Samples.h"
#include "bench/support/Targets.h"

#include "app/RestoreDialog.h"
#include "map/LogSink.h"
#include "map/MapDocument.h"
#include "merge/DuplicateCrop.h"
#include "merge/MapHealth.h"
#include "merge/MapSummary.h"
#include "merge/PackageCheck.h"
#include "merge/SaleStations.h"
#include "platform/Registry.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>
#include <ctime>
#include <functional>

namespace {

struct Options {
    qint64 small = 10000;
    qint64 large = 160000;
    int rounds = 3;
    QString only; // the cases whose name holds this text; empty: all
};

// One case: prepare(n) builds the input outside the clock; run() is what is timed.
struct Case {
    QString name;
    std::function<void(qint64)> prepare;
    std::function<void()> run;
    double largeSeconds = 0; // a limit on the time of 160,000 elements; 0: none
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray number(qint64 value)
{
    return QByteArray::number(value);
}

// One element whose attributes stand in the reverse of the game's order, as a package may
// bring them: every name has to travel the whole way.
QByteArray reversedAttributes(qint64 count)
{
    QByteArray text = "<Plodex";
    for (qint64 i = count - 1; i >= 0; --i)
        text += " a" + number(i).rightJustified(7, '0') + "=\"\"";
    return text + "/>\n";
}

// A description whose every File refers to a placeholder never declared: one finding each, each
// naming its element's place among thousands of siblings.
QByteArray descriptionWithFindings(qint64 count)
{
    QByteArray text = "<Plodex name=\"x\" price=\"1\">\n<Files>\n";
    for (qint64 i = 0; i < count; ++i)
        text += "<File fileId=\"#1\"/>\n";
    return text + "</Files>\n<Materials/>\n<FoliageMultiLayer/>\n</Plodex>\n";
}

// A description of count sublayers and a map whose one layer holds count sublayers, half of them
// of the description's names.
QByteArray descriptionWithSublayers(qint64 count)
{
    QByteArray text = "<Plodex name=\"x\" price=\"1\"><FoliageMultiLayer>\n";
    for (qint64 i = 0; i < count; ++i)
        text += "<FoliageSubLayer name=\"crop" + number(i) + "\"/>\n";
    return text + "</FoliageMultiLayer></Plodex>\n";
}

QByteArray mapWithSublayers(qint64 count)
{
    QByteArray text = "<i3D><Scene><TerrainTransformGroup><Layers><FoliageMultiLayer>\n";
    for (qint64 i = 0; i < count; ++i)
        text += "<FoliageSubLayer name=\"crop" + number(2 * i) + "\"/>\n";
    return text + "</FoliageMultiLayer></Layers></TerrainTransformGroup></Scene></i3D>\n";
}

// count files and count layers, each layer naming a file near the end of the list.
QByteArray mapWithLayersAndFiles(qint64 count)
{
    QByteArray text = "<i3D><Files>\n";
    for (qint64 i = 1; i <= count; ++i)
        text += "<File fileId=\"" + number(i) + "\" filename=\"f" + number(i) + ".png\"/>\n";
    text += "</Files><Scene><TerrainTransformGroup><Layers>\n";
    for (qint64 i = 1; i <= count; ++i)
        text += "<FoliageMultiLayer densityMapId=\"" + number(count + 1 - i)
            + "\" numChannels=\"4\"/>\n";
    return text + "</Layers></TerrainTransformGroup></Scene></i3D>\n";
}

QByteArray registryWithSubkeys(qint64 count)
{
    QByteArray text
        = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n\n";
    for (qint64 i = 0; i < count; ++i)
        text += "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\App"
            + number(i) + "] 1262304000\n\"DisplayName\"=\"App " + number(i) + "\"\n\n";
    return text;
}

// One sale station with count stationName Attributes (a row each) and its two lists after them.
QByteArray mapWithStationNames(qint64 count)
{
    QByteArray text = "<i3D><UserAttributes><UserAttribute nodeId=\"1\">\n";
    for (qint64 i = 0; i < count; ++i)
        text += "<Attribute name=\"stationName\" type=\"string\" value=\"Station" + number(i)
            + "\"/>\n";
    return text
        + "<Attribute name=\"fruitTypes\" type=\"string\" value=\"wheat\"/>\n"
          "<Attribute name=\"priceMultipliers\" type=\"string\" value=\"1\"/>\n"
          "</UserAttribute></UserAttributes></i3D>\n";
}

// A game whose one folder holds count files, and a map naming each of them in small letters
// where the folder has them in capitals, as maps made on Windows do.
QByteArray mapNamingFilesInOtherCase(const QString &game, qint64 count)
{
    const QString textures = game + QStringLiteral("/data/maps/textures");
    QDir(textures).removeRecursively();
    QDir().mkpath(textures);
    QByteArray text = "<i3D><Files>\n";
    for (qint64 i = 1; i <= count; ++i) {
        writeFile(textures + QStringLiteral("/F%1.PNG").arg(i), QByteArray());
        text += "<File fileId=\"" + number(i) + "\" filename=\"textures/f" + number(i)
            + ".png\"/>\n";
    }
    return text + "</Files></i3D>\n";
}

// A foliage layer of count sublayers of one type index, each on a channel of its own.
QByteArray mapWithOneTypeIndex(qint64 count)
{
    QByteArray text = "<i3D><Scene><TerrainTransformGroup><Layers><FoliageMultiLayer>\n";
    for (qint64 i = 0; i < count; ++i)
        text += "<FoliageSubLayer name=\"crop" + number(i)
            + "\" densityMapTypeIndex=\"1\" densityMapChannelOffset=\"" + number(i)
            + "\" numDensityMapChannels=\"1\"/>\n";
    return text + "</FoliageMultiLayer></Layers></TerrainTransformGroup></Scene></i3D>\n";
}

class NullLog : public LogSink {
public:
    void addLog(const QString &) override { }
};

// The best of the rounds, in seconds of the process's CPU (steadier than the wall clock on a
// machine shared with others) and of the wall clock.
struct Times {
    double cpu = 0;
    double wall = 0;
};

double cpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

Times bestTimes(const Case &test, qint64 count, int rounds)
{
    test.prepare(count);
    Samples cpu;
    Samples wall;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = cpuSeconds();
        test.run();
        cpu.add(cpuSeconds() - cpuStart);
        wall.add(timer.nsecsElapsed() / 1e9);
    }
    return { cpu.min(), wall.min() };
}

bool readOptions(const QStringList &args, Options &options)
{
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("--only") && i + 1 < args.size()) {
            options.only = args.at(++i);
            continue;
        }
        bool ok = i + 1 < args.size();
        const qint64 value = ok ? args.at(i + 1).toLongLong(&ok) : 0;
        if (!ok || value < 1)
            return false;
        if (arg == QLatin1String("--small"))
            options.small = value;
        else if (arg == QLatin1String("--large"))
            options.large = value;
        else if (arg == QLatin1String("--rounds"))
            options.rounds = static_cast<int>(std::min<qint64>(value, 1000));
        else
            return false;
        ++i;
    }
    return options.small >= 2 && options.large > options.small;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    Options options;
    if (!readOptions(app.arguments(), options)) {
        QTextStream(stderr)
            << "usage: bench_growth [--small 10000] [--large 160000] [--rounds 3] [--only TEXT]\n";
        return 2;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        qFatal("no temporary folder");
    const QString packageFolder = dir.filePath(QStringLiteral("package"));
    const QString prefixFolder = dir.filePath(QStringLiteral("prefix"));
    QDir().mkpath(packageFolder);
    QDir().mkpath(prefixFolder);

    QByteArray attributes;
    MapDocument description;
    MapDocument map;
    std::unique_ptr<Registry> registry;
    QByteArray mapBytes;
    QStringList currentCrops;
    QStringList backupCrops;
    NullLog log;
    const QString gameFolder = dir.filePath(QStringLiteral("game"));
    const QString mapFolder = gameFolder + QStringLiteral("/data/maps");
    qsizetype results = 0; // keeps the work from being optimised away, and shows it was done
    const QString uninstall
        = QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");

    const QList<Case> cases = {
        { QStringLiteral("attributes of one element, reversed: read"),
            [&](qint64 n) { attributes = reversedAttributes(n); },
            [&] {
                results += MapDocument::fromBytes(attributes, QStringLiteral("bench"))
                               .root()
                               .first_attribute()
                    ? 1
                    : 0;
            },
            0.25 },
        { QStringLiteral("findings among siblings: check"),
            [&](qint64 n) {
                writeFile(packageFolder + QStringLiteral("/crop.i3d"), descriptionWithFindings(n));
            },
            [&] { results += checkPackage(packageFolder).findings.size(); } },
        { QStringLiteral("sublayers: crop already in the map"),
            [&](qint64 n) {
                description = MapDocument::fromBytes(
                    descriptionWithSublayers(n), QStringLiteral("description"));
                map = MapDocument::fromBytes(mapWithSublayers(n), QStringLiteral("map"));
            },
            [&] { results += findCropInMap(map, description).found.size(); } },
        { QStringLiteral("layers x files: show"),
            [&](qint64 n) {
                map = MapDocument::fromBytes(mapWithLayersAndFiles(n), QStringLiteral("map"));
            },
            [&] { results += summarizeMap(map).layers.size(); } },
        { QStringLiteral("registry subkeys: read and list"),
            [&](qint64 n) {
                writeFile(prefixFolder + QStringLiteral("/system.reg"), registryWithSubkeys(n));
            },
            [&] {
                registry = Registry::winePrefix(prefixFolder);
                results += registry->subkeyNames(uninstall).value_or(QStringList()).size();
            } },
        { QStringLiteral("names of one sale station: verify"),
            [&](qint64 n) { mapBytes = mapWithStationNames(n); },
            [&] {
                results += checkMapHealth(
                    MapDocument::fromBytesWithLines(mapBytes, QStringLiteral("map01.i3d")),
                    mapFolder, gameFolder)
                               .size();
            } },
        { QStringLiteral("names of one sale station: import at every station"),
            [&](qint64 n) {
                map = MapDocument::fromBytes(mapWithStationNames(n), QStringLiteral("map"));
            },
            [&] {
                // The station buys the crop already: every row looks for it in the list.
                const QList<StationRow> rows = listStations(map.root(), QStringLiteral("1"));
                applyStations(rows, defaultChoices(rows), QStringLiteral("wheat"), log);
                results += rows.size();
            } },
        { QStringLiteral("files named in another letter case: verify"),
            [&](qint64 n) { mapBytes = mapNamingFilesInOtherCase(gameFolder, n); },
            [&] {
                results += checkMapHealth(
                    MapDocument::fromBytesWithLines(mapBytes, QStringLiteral("map01.i3d")),
                    mapFolder, gameFolder)
                               .size();
            } },
        { QStringLiteral("sublayers of one type index: verify"),
            [&](qint64 n) { mapBytes = mapWithOneTypeIndex(n); },
            [&] {
                results += checkMapHealth(
                    MapDocument::fromBytesWithLines(mapBytes, QStringLiteral("map01.i3d")),
                    mapFolder, gameFolder)
                               .size();
            } },
        { QStringLiteral("crops of a backup: restore dialog"),
            [&](qint64 n) {
                map = MapDocument::fromBytes(mapWithOneTypeIndex(n), QStringLiteral("map"));
                // The backup lacks the current map's every other crop.
                backupCrops.clear();
                for (qint64 i = 0; i < n; i += 2)
                    backupCrops.append(QStringLiteral("crop%1").arg(i));
            },
            [&] {
                currentCrops = summarizeMap(map).cropNames();
                results += RestoreDialog::missingCropsText(currentCrops, backupCrops).size() > 0
                    ? 1
                    : 0;
            } },
    };

    const double sizes = double(options.large) / double(options.small);
    const double nLogN = sizes * std::log(double(options.large)) / std::log(double(options.small));
    // Twice n log n: the small input fits the processor's caches and the large one does not, so
    // even a single pass costs more an element at 160,000 (see bench/README.md); the square is
    // far above.
    const double ratioLimit = 2 * nLogN;
    out << "sizes " << options.small << " and " << options.large << ", best of " << options.rounds
        << " rounds; the ratio n log n would give: " << QString::number(nLogN, 'f', 1)
        << ", the square: " << QString::number(sizes * sizes, 'f', 0) << "\n";
    Targets targets;
    for (const Case &test : cases) {
        if (!test.name.contains(options.only))
            continue;
        const Times small = bestTimes(test, options.small, options.rounds);
        const Times large = bestTimes(test, options.large, options.rounds);
        const double ratio = large.cpu / std::max(small.cpu, 1e-9);
        out << test.name << ": CPU " << QString::number(small.cpu, 'f', 4) << " s, "
            << QString::number(large.cpu, 'f', 4) << " s (wall "
            << QString::number(small.wall, 'f', 4) << " s, " << QString::number(large.wall, 'f', 4)
            << " s), ratio " << QString::number(ratio, 'f', 1) << "  "
            << targets.check(test.name + QStringLiteral(": ratio"), ratio, ratioLimit, 1) << "\n";
        if (test.largeSeconds > 0 && options.large == 160000)
            out << "  "
                << targets.check(test.name + QStringLiteral(" of 160,000: wall seconds"),
                       large.wall, test.largeSeconds, 3)
                << "\n";
        out.flush();
    }
    out << "(results counted: " << results << ")\n";
    targets.print(out);
    return targets.allMet() ? 0 : 1;
}
