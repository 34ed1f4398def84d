// Logs 10,000 lines onto an existing 5 MB log and onto an empty one and prints both times and their
// ratio: the cost of a line must not grow with the size of the old log (target: ratio <= 1.5).
// Then opens logs of up to 16 MiB made of tiny lines and logs one line onto each, printing how
// far that raises the process's peak resident size (VmHWM; target: at most 8 MB each, the old
// log is read in blocks and never held) and the size the file comes out at.
#include "import/ImportLog.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {
constexpr int Lines = 10000;
constexpr qint64 OldLogBytes = 5 * 1024 * 1024;
constexpr int Rounds = 3;

void writeOldLog(const QString &path, qint64 bytes, const QByteArray &lineEnd)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    const QByteArray line
        = "[04.07.2009 (09:05:03)] Kop\xEDrov\xE1n\xED text\xF9ry C:\\Hry\\AG\\x.dds do souboru "
          "C:\\Hry\\AG\\data\\maps\\textures\\foliage\\x.dds ... OK"
        + lineEnd;
    QByteArray block;
    while (block.size() < 1024 * 1024)
        block += line;
    qint64 written = 0;
    while (written + block.size() <= bytes)
        written += file.write(block);
    while (written + line.size() <= bytes)
        written += file.write(line);
}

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

struct PeakFigures {
    qint64 rise = -1; // bytes the peak rose by opening the log and logging one line
    qint64 before = 0; // the file's size before and after
    qint64 after = 0;
};

// The old log is `bytes` of `line` repeated; it is opened and one line logged onto it.
PeakFigures peakOfTinyLines(const QString &path, qint64 bytes, const QByteArray &line)
{
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(path));
        const QByteArray block = line.repeated((1 << 20) / line.size());
        qint64 written = 0;
        while (written + block.size() <= bytes)
            written += file.write(block);
        while (written + line.size() <= bytes)
            written += file.write(line);
    }
    PeakFigures figures;
    figures.before = QFile(path).size();
    if (!resetPeak())
        return figures;
    const qint64 start = statusField("VmHWM:");
    {
        ImportLog log(path);
        log.addLog(QStringLiteral("-----=*( Plodex verze 1.0.5 )*=-----"));
    }
    figures.rise = statusField("VmHWM:") - start;
    figures.after = QFile(path).size();
    return figures;
}

// Milliseconds for opening the log and logging the lines.
double logLines(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    ImportLog log(path);
    for (int i = 0; i < Lines; ++i)
        log.addLog(QStringLiteral("Přidán tag do mapy [Files]:<File fileId=\"%1\" "
                                  "filename=\"textures/foliage/kukuřice.dds\"/>")
                       .arg(i));
    return timer.nsecsElapsed() / 1e6;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QTextStream out(stdout);
    // First, while this process has freed nothing it could reuse unseen.
    // Tiny lines: what once took 420-480 MB for a 16 MiB log.
    const struct {
        const char *name;
        qint64 bytes;
        QByteArray line;
    } tiny[] = {
        { "16 MiB of LF lines   ", qint64(16) << 20, QByteArray("\n") },
        { "16 MiB of CR LF lines", qint64(16) << 20, QByteArray("\r\n") },
        { "16 MiB of 'x' LF     ", qint64(16) << 20, QByteArray("x\n") },
        { " 8 MiB of LF lines   ", qint64(8) << 20, QByteArray("\n") }, // rewritten: 16 MiB
    };
    constexpr qint64 peakTarget = qint64(8) << 20;
    bool peaksMet = true;
    for (const auto &log : tiny) {
        const PeakFigures peak
            = peakOfTinyLines(dir.filePath(QStringLiteral("tiny.log")), log.bytes, log.line);
        if (peak.rise < 0) {
            out << log.name << ": the peak cannot be measured here\n";
            continue;
        }
        peaksMet = peaksMet && peak.rise <= peakTarget;
        out << log.name << ": peak +" << QString::number(peak.rise / (1024.0 * 1024.0), 'f', 2)
            << " MB (target <= 8), file "
            << QString::number(peak.before / (1024.0 * 1024.0), 'f', 2) << " -> "
            << QString::number(peak.after / (1024.0 * 1024.0), 'f', 2) << " MB\n";
    }
    double emptyBest = 1e300;
    double oldBest = 1e300;
    double lfBest = 1e300;
    qint64 oldSize = 0;
    for (int round = 0; round < Rounds; ++round) {
        const QString empty = dir.filePath(QStringLiteral("empty-%1.log").arg(round));
        emptyBest = std::min(emptyBest, logLines(empty));
        const QString old = dir.filePath(QStringLiteral("old-%1.log").arg(round));
        writeOldLog(old, OldLogBytes, "\r\n");
        oldSize = QFile(old).size();
        oldBest = std::min(oldBest, logLines(old));
        // An old log with LF line ends is rewritten once, then appended to.
        const QString lf = dir.filePath(QStringLiteral("lf-%1.log").arg(round));
        writeOldLog(lf, OldLogBytes, "\n");
        lfBest = std::min(lfBest, logLines(lf));
    }
    const double ratio = oldBest / emptyBest;
    out << "lines logged:          " << Lines << " (best of " << Rounds << " rounds)\n"
        << "onto an empty log:     " << QString::number(emptyBest, 'f', 1) << " ms\n"
        << "onto a " << QString::number(oldSize / (1024.0 * 1024.0), 'f', 1)
        << " MB log:      " << QString::number(oldBest, 'f', 1) << " ms\n"
        << "onto a LF-only log:     " << QString::number(lfBest, 'f', 1) << " ms (rewritten once)\n"
        << "ratio:                 " << QString::number(ratio, 'f', 2) << " (target <= 1.50)\n";
    return ratio <= 1.5 && peaksMet ? 0 : 1;
}
