// Extracts a generated 200 MB package of many textures with our reader and, in the same run,
// with "unzip -qo"; prints both times and their ratio (target: at most 1.1).
#include "import/ExtractionProgress.h"
#include "map/LogSink.h"
#include "platform/FileOps.h"
#include "zip/ZipReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {
constexpr int TextureCount = 800;
constexpr qsizetype TextureSize = 256 * 1024; // 800 x 256 KiB = 200 MiB

// Texture-like bytes: smooth runs with noise, so deflate saves about half.
QByteArray texture(quint32 seed)
{
    QByteArray data(TextureSize, Qt::Uninitialized);
    // The same seed gives the same bytes, so each run of the benchmark packs the same content.
    quint32 state = seed * 2654435761u + 7;
    uchar value = uchar(seed);
    for (qsizetype i = 0; i < data.size(); ++i) {
        state = state * 1103515245u + 12345u;
        // The top three bits are zero for about one state in eight, so a value lasts eight bytes
        // on average before it jumps.
        if ((state >> 29) == 0)
            value = uchar(state >> 16);
        // The noise is two bits of the state, which add 0 to 3 to the current value.
        data[i] = char(value + ((state >> 24) & 3));
    }
    return data;
}

bool buildPackage(const QString &path)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        return false;
    // With 0 as its last argument zip_source_buffer() only borrows the bytes, and libzip reads
    // them in zip_close(). The list keeps all 800 buffers, 200 MiB together, alive until then. It
    // may move its QByteArrays as it grows, but their data stays in place on the heap.
    QList<QByteArray> keep;
    for (int i = 0; i < TextureCount; ++i) {
        keep.append(texture(quint32(i)));
        const QByteArray name
            = QStringLiteral("textures/pole_%1.dds").arg(i, 4, 10, QLatin1Char('0')).toUtf8();
        zip_source_t *source
            = zip_source_buffer(zip, keep.last().constData(), zip_uint64_t(keep.last().size()), 0);
        const zip_int64_t index = zip_file_add(zip, name.constData(), source, 0);
        if (index < 0)
            return false;
        zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 6);
    }
    // The compressing and writing happen in this call, so an error in either shows up here and not
    // in the loop.
    return zip_close(zip) == 0;
}

// ExtractionProgress needs a log; this one drops its lines, so that no log output is part of the
// timed run.
class NullLog : public LogSink {
public:
    void addLog(const QString &) override { }
};

// The timer starts before the total size is read and each report goes through ExtractionProgress,
// so the figure includes the cost of showing progress. The result is -1 unless the reader finishes
// and counts all 800 files; a partial extraction must not pass for a fast one.
qint64 timeOurs(const QString &archive, const QString &folder)
{
    QElapsedTimer timer;
    timer.start();
    NullLog log;
    ExtractionProgress progress(archive, log);
    progress.setTotalMaximum(zipTotalSize(archive));
    const ZipExtractResult result = zipExtract(archive, folder, [&](const ZipReport &report) {
        progress.apply(report);
        return true;
    });
    const qint64 elapsed = timer.elapsed();
    return result.outcome == ZipExtractResult::Done && result.filesWritten == TextureCount ? elapsed
                                                                                           : -1;
}

// The time includes starting the process. waitForFinished(-1) has no time limit and returns false
// when the program could not be started, which gives -1 just as a non-zero exit code does.
qint64 timeUnzip(const QString &unzip, const QString &archive, const QString &folder)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(unzip, { QStringLiteral("-qo"), archive, QStringLiteral("-d"), folder });
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return -1;
    return timer.elapsed();
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    // Without unzip there is no ratio to work out, so the run ends with status 0 and does not
    // count as a failure.
    if (unzip.isEmpty()) {
        out << "bench_zipextract: unzip is not installed, nothing to compare with\n";
        return 0;
    }
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("textury.pkx"));
    QElapsedTimer build;
    build.start();
    if (!buildPackage(archive)) {
        out << "bench_zipextract: cannot build the package\n";
        return 1;
    }
    out << "package: " << TextureCount << " textures, "
        << TextureCount * TextureSize / (1024 * 1024) << " MiB unpacked, "
        << QFileInfo(archive).size() / (1024 * 1024) << " MiB packed (built in " << build.elapsed()
        << " ms)\n";

    const QString ours = dir.filePath(QStringLiteral("ours"));
    const QString theirs = dir.filePath(QStringLiteral("unzip"));
    QDir().mkpath(ours);
    QDir().mkpath(theirs);
    qint64 bestOurs = -1, bestUnzip = -1;
    const int rounds = 4;
    for (int round = 0; round < rounds; ++round) {
        // Both write into an emptied folder (the page empties its folder first too), after the
        // previous run's data has reached the disk, and they take turns at going first.
        FileOps::emptyFolder(ours);
        FileOps::emptyFolder(theirs);
        qint64 a = 0, b = 0;
        for (int turn = 0; turn < 2; ++turn) {
#ifdef Q_OS_UNIX
            ::sync();
#endif
            // Our reader goes first in rounds 0 and 2, unzip in rounds 1 and 3, so with four
            // rounds each has the first turn twice.
            if ((turn == 0) == (round % 2 == 0))
                a = timeOurs(archive, ours);
            else
                b = timeUnzip(unzip, archive, theirs);
        }
        if (a < 0 || b < 0) {
            out << "bench_zipextract: an extraction failed\n";
            return 1;
        }
        out << "round " << round + 1 << ": ours " << a << " ms, unzip " << b << " ms\n";
        // A best time of -1 means none yet, so the first round sets it. After that the smaller
        // time stays, since other work on the machine tends to add time.
        bestOurs = bestOurs < 0 ? a : std::min(bestOurs, a);
        bestUnzip = bestUnzip < 0 ? b : std::min(bestUnzip, b);
    }
    // The divisor is at least 1, so a best time of 0 ms cannot divide by zero. 1100 ms against
    // 1000 ms prints 1.10. The ratio is only printed: the exit status is 0 on either side of the
    // target.
    out << "best: ours " << bestOurs << " ms, unzip " << bestUnzip << " ms, ratio "
        << QString::number(double(bestOurs) / double(std::max<qint64>(bestUnzip, 1)), 'f', 2)
        << " (target <= 1.10)\n";
    return 0;
}
