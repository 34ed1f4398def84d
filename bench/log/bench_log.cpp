// Logs 10,000 lines onto an existing 5 MB log and onto an empty one and prints both times and their
// ratio: the cost of a line must not grow with the size of the old log (target: ratio <= 1.5).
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
    QTextStream out(stdout);
    out << "lines logged:          " << Lines << " (best of " << Rounds << " rounds)\n"
        << "onto an empty log:     " << QString::number(emptyBest, 'f', 1) << " ms\n"
        << "onto a " << QString::number(oldSize / (1024.0 * 1024.0), 'f', 1)
        << " MB log:      " << QString::number(oldBest, 'f', 1) << " ms\n"
        << "onto a LF-only log:     " << QString::number(lfBest, 'f', 1) << " ms (rewritten once)\n"
        << "ratio:                 " << QString::number(ratio, 'f', 2) << " (target <= 1.50)\n";
    return ratio <= 1.5 ? 0 : 1;
}
