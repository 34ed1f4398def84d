// Formats a generated map of about 100 MB and, in the same run, times `xmllint --format` on the
// same file. Targets: our time at most 0.2 x xmllint's, our peak memory at most 3 x the file.
#include "bench/map/MapGenerator.h"
#include "import/MapDocument.h"
#include "platform/Error.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

#include <cstdio>

namespace {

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

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double mb(qint64 bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    qint64 sizeMb = 100;
    QString keep;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--size-mb") && i + 1 < args.size())
            sizeMb = args[++i].toLongLong();
        else if (args[i] == QLatin1String("--keep") && i + 1 < args.size())
            keep = args[++i];
        else {
            QTextStream(stderr) << "Usage: bench_map [--size-mb N] [--keep FOLDER]\n";
            return 2;
        }
    }

    QTemporaryDir temporary;
    const QString folder = keep.isEmpty() ? temporary.path() : keep;
    const QString input = folder + QStringLiteral("/map01.i3d");
    const QString output = folder + QStringLiteral("/map01-formatted.i3d");

    QElapsedTimer timer;
    timer.start();
    const qint64 size = generateMap(input, sizeMb * 1024 * 1024);
    out << QStringLiteral("generated %1 (%2 MB) in %3 s\n")
               .arg(input)
               .arg(mb(size), 0, 'f', 1)
               .arg(timer.elapsed() / 1000.0, 0, 'f', 2);
    out.flush();

    // xmllint reads and writes the same file; its output goes nowhere.
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    double xmllintSeconds = -1;
    double xmllintCpu = -1;
    long xmllintPeakKb = -1;
    if (!xmllint.isEmpty()) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        timer.restart();
        process.start(xmllint, {QStringLiteral("--format"), input});
        process.waitForFinished(-1);
        xmllintSeconds = timer.elapsed() / 1000.0;
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        xmllintPeakKb = usage.ru_maxrss;
        xmllintCpu = cpuSeconds(RUSAGE_CHILDREN);
        out << QStringLiteral("xmllint --format: %1 s (CPU %4 s), peak %2 MB (exit %3)\n")
                   .arg(xmllintSeconds, 0, 'f', 2)
                   .arg(xmllintPeakKb / 1024.0, 0, 'f', 0)
                   .arg(process.exitCode())
                   .arg(xmllintCpu, 0, 'f', 2);
    } else {
        out << "xmllint not found; only our figures follow\n";
    }
    out.flush();

    const qint64 baseline = statusField("VmRSS:");
    const bool peakReset = resetPeak();
    double loadSeconds = 0;
    double saveSeconds = 0;
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    try {
        timer.restart();
        const MapDocument document = MapDocument::load(input);
        loadSeconds = timer.elapsed() / 1000.0;
        timer.restart();
        document.save(output);
        saveSeconds = timer.elapsed() / 1000.0;
    } catch (const PlodexError &error) {
        QTextStream(stderr) << error.message() << "\n";
        return 1;
    }
    const double ourCpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    const qint64 peak = statusField("VmHWM:");
    const double ours = loadSeconds + saveSeconds;

    out << QStringLiteral("plodex format: %1 s (read %2 s, write with flush to disk %3 s; CPU %4 s)\n")
               .arg(ours, 0, 'f', 2)
               .arg(loadSeconds, 0, 'f', 2)
               .arg(saveSeconds, 0, 'f', 2)
               .arg(ourCpu, 0, 'f', 2);
    if (xmllintSeconds > 0)
        out << QStringLiteral("time ratio: %1 wall, %2 CPU (target <= 0.20)\n")
                   .arg(ours / xmllintSeconds, 0, 'f', 3)
                   .arg(ourCpu / xmllintCpu, 0, 'f', 3);
    out << QStringLiteral("peak RSS: %1 MB = %2 x file size (target <= 3), process baseline %3 MB%4\n")
               .arg(mb(peak), 0, 'f', 0)
               .arg(static_cast<double>(peak) / static_cast<double>(size), 0, 'f', 3)
               .arg(mb(baseline), 0, 'f', 0)
               .arg(peakReset ? QString() : QStringLiteral(" (peak includes the generator)"));
    out << QStringLiteral("output %1 MB\n").arg(mb(QFile(output).size()), 0, 'f', 1);
    return 0;
}
