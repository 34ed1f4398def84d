#include "cli/Commands.h"

#include "import/ImportLog.h"
#include "import/Startup.h"
#include "platform/Error.h"
#include "import/TempFolder.h"
#include "platform/FileOps.h"
#include "platform/RunLock.h"
#include "import/ExtractionProgress.h"
#include "zip/ZipReader.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {
int usageError(const QString &message)
{
    QTextStream(stderr) << "plodex-cli extract: " << message
                        << "\nUsage: plodex-cli extract [--log FILE] [--max-unpacked SIZE] ARCHIVE DIR\n";
    return 2;
}
} // namespace

int runExtract(const QStringList &args)
{
    QStringList positional;
    QString logFile;
    // A plain archive needs only room on the disk; a bound is asked for.
    ZipLimits limits { ZipLimits::noBound };
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--log")) {
            if (++i == args.size() || args.at(i).isEmpty())
                return usageError(QStringLiteral("--log needs a file name"));
            logFile = args.at(i);
        } else if (args.at(i) == QLatin1String("--max-unpacked")) {
            if (++i == args.size() || (limits.maxUnpacked = parseByteSize(args.at(i))) <= 0)
                return usageError(QStringLiteral("--max-unpacked needs a size such as 700M or 6G"));
        } else {
            positional.append(args.at(i));
        }
    }
    if (positional.size() != 2)
        return usageError(QStringLiteral("expected ARCHIVE and DIR"));
    const QString archive = QFileInfo(positional.at(0)).absoluteFilePath();
    const QString folder = QFileInfo(positional.at(1)).absoluteFilePath();

    QTextStream out(stdout);
    QTextStream err(stderr);
    // Check before emptying anything: a mistyped archive must not cost the folder's content.
    if (!zipIsArchive(archive)) {
        err << "plodex-cli extract: " << QDir::toNativeSeparators(archive)
            << " is not a ZIP archive or cannot be opened\n";
        return 2;
    }
    // The log is read whole and appended to: a pipe would never end, a device never stop.
    if (const QFileInfo info(logFile); !logFile.isEmpty() && info.exists() && !info.isFile())
        return usageError(QStringLiteral("the log \"%1\" is not a regular file").arg(logFile));
    const QString log = QFileInfo(logFile.isEmpty() ? detectStartup().logFile : logFile).absoluteFilePath();
    // The folder is emptied first: it must be new, empty or one that Plodex made, and it must not
    // hold the archive or the log.
    if (const QString overlap = TempFolder::overlapProblem(folder, {{archive, false}, {log, false}});
        !overlap.isEmpty())
        return usageError(overlap);
    if (const QString problem = TempFolder::refusal(folder); !problem.isEmpty())
        return usageError(problem);
    RunLock lock;
    QString busy;
    if (!lock.take(RunLock::lockPathFor(folder), &busy)) {
        err << "plodex-cli extract: " << busy << ": the folder " << QDir::toNativeSeparators(folder)
            << " is in use\n";
        return 1;
    }
    QString problem = TempFolder::adopt(folder);
    if (problem.isEmpty())
        problem = TempFolder::empty(folder);
    if (!problem.isEmpty()) {
        err << "plodex-cli extract: " << problem << "\n";
        return 1;
    }

    try {
        ImportLog importLog(log);
        ExtractionProgress progress(QDir::toNativeSeparators(archive), importLog);
        progress.setTotalMaximum(zipTotalSize(archive));
        const bool terminal = isatty(fileno(stdout));
        const auto line = [&](const QString &suffix) {
            return ExtractionProgress::percentText(progress.totalPercent()).rightJustified(5)
                + QLatin1Char(' ') + QDir(folder).relativeFilePath(progress.currentFile()) + suffix;
        };
        const ZipExtractResult result = zipExtract(archive, folder, [&](const ZipReport &report) {
            progress.apply(report);
            if (report.status == ZipStatus::EntryProgress && terminal)
                out << '\r' << line(QString()) << Qt::flush;
            else if (report.status == ZipStatus::EntryDone)
                out << (terminal ? "\r" : "") << line(QString()) << Qt::endl;
            else if (report.status == ZipStatus::EntryFailed)
                out << (terminal ? "\r" : "") << line(QStringLiteral(" ... CHYBA")) << Qt::endl;
            else if (report.status == ZipStatus::SeriousError)
                out << (terminal ? "\r" : "") << line(QStringLiteral(" ... poškozený archiv"))
                    << Qt::endl;
            return true;
        }, limits);
        if (!result.reason.isEmpty())
            err << "plodex-cli extract: " << result.reason << "\n";
        switch (result.outcome) {
        case ZipExtractResult::Done:
            return 0;
        case ZipExtractResult::NotAnArchive:
            err << "plodex-cli extract: " << QDir::toNativeSeparators(archive)
                << " is not a ZIP archive or cannot be opened\n";
            return 2;
        default:
            return 1;
        }
    } catch (const PlodexError &error) {
        err << "plodex-cli extract: " << error.message() << "\n";
        return 1;
    }
}
