#include "cli/Commands.h"
#include "cli/GameCommand.h"

#include "import/ImportLog.h"
#include "import/MapRestore.h"
#include "merge/MapBackups.h"
#include "merge/TempFolder.h"
#include "platform/Clock.h"
#include "platform/ControlChars.h"
#include "platform/Interruption.h"
#include "platform/Paths.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {
// The map was restored, but something besides was not done (its log line).
constexpr int PartlyDone = 3;

// What the command says of each outcome of a restore, in English; the Czech command line
// translates them in the command's context.
struct OutcomeTexts {
    MapRestoreResult::Outcome outcome;
    // Restored: the line naming the map that was replaced (%1). Refused: the error, with the
    // reason (%1). Failed: none, the reason is the error.
    const char *text;
    // Failed: the error when a request to end the program stopped the restore (%1 says which).
    const char *interrupted;
    // Restored: the warning that the log's line could not be written (%1 the log's error).
    const char *logProblem;
};
constexpr OutcomeTexts outcomeTexts[] = {
    { MapRestoreResult::Outcome::Restored,
        QT_TRANSLATE_NOOP("RestoreCommand", "the map that was replaced: %1"), nullptr,
        QT_TRANSLATE_NOOP(
            "RestoreCommand", "warning: the map is restored; the log could not be written: %1") },
    { MapRestoreResult::Outcome::Refused,
        QT_TRANSLATE_NOOP("RestoreCommand", "%1; nothing was changed"), nullptr, nullptr },
    { MapRestoreResult::Outcome::Failed, nullptr,
        QT_TRANSLATE_NOOP(
            "RestoreCommand", "the backup was not put back: %1; the map was not changed"),
        nullptr },
};

const OutcomeTexts &textsOf(MapRestoreResult::Outcome outcome)
{
    for (const OutcomeTexts &texts : outcomeTexts)
        if (texts.outcome == outcome)
            return texts;
    Q_UNREACHABLE();
    return outcomeTexts[0];
}

QString translated(const char *text)
{
    return QCoreApplication::translate("RestoreCommand", text);
}

// The error of a restore that did not put the backup back; the reason shown escaped, as every name
// the command prints.
QString failureText(const MapRestoreResult &result)
{
    const OutcomeTexts &texts = textsOf(result.outcome);
    if (result.outcome == MapRestoreResult::Outcome::Failed && Interruption::requested())
        return translated(texts.interrupted).arg(Interruption::reason());
    if (!texts.text)
        return ControlChars::escaped(result.reason);
    return translated(texts.text).arg(ControlChars::escaped(result.reason));
}

class RestoreCommand : public GameCommand {
    Q_DECLARE_TR_FUNCTIONS(RestoreCommand)

public:
    RestoreCommand()
        : GameCommand(QStringLiteral("restore"), tr("put a backup back as the map"),
            QStringLiteral("[BACKUP]"),
            tr("Puts BACKUP (a path, or a backup's file name beside the map; default: the "
               "newest)\n"
               "back as map01.i3d in one step, after keeping the current map as a new backup;\n"
               "logs both. A backup that does not read as a map is refused. Exit status 1 when\n"
               "nothing was changed, 3 when the map was restored but the log could not be\n"
               "written.\n"))
    {
        addOption(m_log);
    }

protected:
    int runInGame(const QCommandLineParser &parser, QTextStream &out, QTextStream &err) override
    {
        const QStringList positional = parser.positionalArguments();
        if (positional.size() > 1)
            return usageError(err, tr("more than one BACKUP"));
        for (const QCommandLineOption *option : { &gameOption(), &m_log }) {
            if (parser.isSet(*option) && parser.value(*option).isEmpty())
                return usageError(err, tr("--%1 needs a value").arg(option->names().first()));
        }
        const QString map = mapOfGame(parser);
        if (map.isEmpty())
            return usageError(err, tr("the game folder was not found; give --game"));
        // Names beside the map and in a package may hold control characters: shown escaped.
        const auto shown = [](const QString &text) { return ControlChars::escaped(text); };

        QString backup;
        if (positional.isEmpty()) {
            // The newest by its stamp; a name that is no valid text names no file to open.
            for (const MapBackup &found : listBackups(map, Clock::current())) {
                if (!found.untextual) {
                    backup = found.path;
                    break;
                }
            }
            if (backup.isEmpty())
                return failure(err, tr("%1 has no backups").arg(shown(map)));
        } else {
            // A backup's file name alone names it beside the map, never a file of that name in
            // the current folder.
            const QString given = positional.first();
            backup = given.contains(u'/') || given.contains(u'\\')
                ? given
                : Paths::withSeparator(Paths::folderPart(map)) + given;
            backup = QDir::toNativeSeparators(QFileInfo(backup).absoluteFilePath());
        }
        if (QFileInfo(backup).canonicalFilePath() == QFileInfo(map).canonicalFilePath())
            return usageError(err, tr("BACKUP is the map itself"));
        const QString logFile = QDir::toNativeSeparators(
            QFileInfo(parser.isSet(m_log) ? parser.value(m_log) : startup().logFile)
                .absoluteFilePath());
        // The log is appended to before the map is replaced: it must be none of the files kept.
        if (const QString problem
            = TempFolder::fileOverlapProblem(logFile, QStringLiteral("the log"),
                { { map, false }, { Paths::folderPart(map), true }, { startup().modsPath, true },
                    { backup, false } });
            !problem.isEmpty())
            return usageError(err, problem);

        ImportLog log(logFile);
        if (const QString problem = logProblem(log); !problem.isEmpty())
            return failure(err, tr("%1; nothing was changed").arg(shown(problem)));
        // SIGTERM, SIGINT and SIGHUP stop the restore at its next write: the temporary file is
        // removed and the map is the old one or the backup.
        Interruption::catchRequests();
        const MapRestoreResult result
            = restoreMapUnderLock(map, backup, Clock::current(), log, startup().modsPath);
        if (result.outcome != MapRestoreResult::Outcome::Restored)
            return failure(err, failureText(result));
        out << "  " << shown(backup) << " -> " << shown(map) << "\n";
        const OutcomeTexts &texts = textsOf(result.outcome);
        if (!result.savedAs.isEmpty())
            out << "  " << translated(texts.text).arg(shown(result.savedAs)) << "\n";
        out << Qt::flush;
        if (!result.logProblem.isEmpty()) {
            err << "plodex-cli restore: "
                << translated(texts.logProblem).arg(shown(result.logProblem)) << Qt::endl;
            return PartlyDone;
        }
        return 0;
    }

private:
    const QCommandLineOption m_log { QStringLiteral("log"),
        tr("the log file (default: the wizard's plodex.log)"), QStringLiteral("FILE") };
};
} // namespace

std::unique_ptr<Command> makeRestoreCommand()
{
    return std::make_unique<RestoreCommand>();
}
