#include "cli/Commands.h"

#include "import/ImportLog.h"
#include "import/ImportState.h"
#include "import/Startup.h"
#include "import/Unpacking.h"
#include "merge/TempFolder.h"
#include "platform/ConsoleStream.h"
#include "platform/ControlChars.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "zip/ZipReader.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {
class ExtractCommand : public Command {
    Q_DECLARE_TR_FUNCTIONS(ExtractCommand)

public:
    ExtractCommand()
        : Command(QStringLiteral("extract"), tr("unpack a ZIP archive as the extraction page does"),
            QStringLiteral("ARCHIVE DIR"),
            tr("Empties DIR first, then extracts ARCHIVE into it, logging to FILE (default "
               "plodex.log).\n"
               "The archive must fit in the free space of DIR's disk; --max-unpacked SIZE (K, M, "
               "G, T)\n"
               "bounds it further, as import and check do for packages.\n"))
    {
        addOption(m_log);
        addOption(m_maxUnpacked);
    }

protected:
    int run(const QCommandLineParser &parser, QTextStream &out, QTextStream &err) override;

private:
    const QCommandLineOption m_log { QStringLiteral("log"),
        tr("the log file (default: the wizard's plodex.log)"), QStringLiteral("FILE") };
    const QCommandLineOption m_maxUnpacked { QStringLiteral("max-unpacked"),
        tr("the most the archive may unpack to (default: no bound but the disk's free space)"),
        QStringLiteral("SIZE") };
};
} // namespace

std::unique_ptr<Command> makeExtractCommand()
{
    return std::make_unique<ExtractCommand>();
}

int ExtractCommand::run(const QCommandLineParser &parser, QTextStream &out, QTextStream &err)
{
    // A plain archive needs only room on the disk; a bound is asked for.
    ZipLimits limits { ZipLimits::noBound };
    const QString logFile = parser.value(m_log);
    if (parser.isSet(m_log) && logFile.isEmpty())
        return usageError(err, tr("--log needs a file name"));
    if (parser.isSet(m_maxUnpacked)
        && (limits.maxUnpacked = parseByteSize(parser.value(m_maxUnpacked))) <= 0)
        return usageError(err, tr("--max-unpacked needs a size such as 700M or 6G"));
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 2)
        return usageError(err, tr("expected ARCHIVE and DIR"));
    const QString archive = QFileInfo(positional.at(0)).absoluteFilePath();
    const QString folder = QFileInfo(positional.at(1)).absoluteFilePath();

    // Check before emptying anything: a mistyped archive must not cost the folder's content.
    if (const QString missing = missingFileProblem(archive); !missing.isEmpty())
        return usageError(err, missing);
    if (const QString problem = fileReadProblem(archive); !problem.isEmpty())
        return failure(err, problem);
    if (!zipIsArchive(archive))
        return failure(err, tr("%1 is not a ZIP archive").arg(QDir::toNativeSeparators(archive)));
    // The log is read whole and appended to: a pipe would never end, a device never stop.
    if (const QFileInfo info(logFile); !logFile.isEmpty() && info.exists() && !info.isFile())
        return usageError(err, tr("the log \"%1\" is not a regular file").arg(logFile));
    const StartupInfo startup = detectStartup();
    const QString log = QFileInfo(logFile.isEmpty() ? startup.logFile : logFile).absoluteFilePath();
    // The game that start-up finds stays out of reach: its map (and the backups beside it) and
    // its mods are neither emptied nor appended to.
    QList<TempFolder::Kept> game { { startup.modsPath, true } };
    if (!startup.gamePath.isEmpty()) {
        const QString mapFile = mapFileFor(startup.gamePath);
        game.append({ mapFile, false });
        game.append({ Paths::folderPart(mapFile), true });
    }
    // The folder is emptied first: it must be new, empty or one that Plodex made, and it must not
    // hold the archive or the log.
    if (const QString overlap = TempFolder::overlapProblem(
            folder, QList<TempFolder::Kept> { { archive, false }, { log, false } } + game);
        !overlap.isEmpty())
        return usageError(err, overlap);
    if (const QString problem = TempFolder::fileOverlapProblem(
            log, QStringLiteral("the log"), QList<TempFolder::Kept> { { archive, false } } + game);
        !problem.isEmpty())
        return usageError(err, problem);
    if (const QString problem = TempFolder::refusal(folder); !problem.isEmpty())
        return usageError(err, problem);
    ImportLog importLog(log);
    if (const QString problem = logProblem(importLog); !problem.isEmpty())
        return failure(err, problem);
    // Progress lines are rewritten in place only on a terminal.
    const bool terminal = writesToTerminal(out);
    // The reader names the file natively with its control characters escaped: the escapes'
    // backslashes are no separators, so the folder is cut off as text.
    const QString shownFolder = ControlChars::escaped(
        Paths::withSeparator(QDir::toNativeSeparators(QDir::cleanPath(folder))));
    const UnpackResult unpacked = unpackArchiveUnderLock(
        QDir::toNativeSeparators(archive), folder, importLog,
        [&](const UnpackReport &unpack) {
            if (unpack.kind != UnpackReport::Kind::Zip)
                return true;
            const ZipReport &report = *unpack.zip;
            const auto line = [&](const QString &suffix) {
                const QString &file = unpack.progress.currentFile();
                return ExtractionProgress::percentText(unpack.progress.totalPercent())
                           .rightJustified(5)
                    + QLatin1Char(' ')
                    + (file.startsWith(shownFolder) ? file.mid(shownFolder.size()) : file) + suffix;
            };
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
        },
        limits);
    if (!unpacked.folderBusy.isEmpty())
        return failure(err,
            tr("%1: the folder %2 is in use")
                .arg(unpacked.folderBusy, QDir::toNativeSeparators(folder)));
    if (!unpacked.folderProblem.isEmpty())
        return failure(err, unpacked.folderProblem);
    const ZipExtractResult &result = unpacked.extracted;
    if (!result.reason.isEmpty())
        err << "plodex-cli extract: " << result.reason << Qt::endl;
    switch (result.outcome) {
    case ZipExtractResult::Done:
        return 0;
    case ZipExtractResult::NotAnArchive:
        // It read as one a moment ago: it has been changed or cannot be opened now.
        err << "plodex-cli extract: "
            << tr("%1 is not a ZIP archive or cannot be opened")
                   .arg(QDir::toNativeSeparators(archive))
            << Qt::endl;
        return 1;
    default:
        return 1;
    }
}
