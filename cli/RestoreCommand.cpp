/*
 * Puts a chosen backup, or the newest one, back as the game's map. runInGame settles the map,
 * backup and log paths first, and refuses unsuitable ones before the log is opened.
 * restoreMapUnderLock then does the replacement, and its outcome decides the message and the exit
 * status. The base class supplies the --game option, the start-up information and the helpers for
 * the map path and failures.
 */
#include "cli/Commands.h"
#include "cli/GameCommand.h"

#include "import/ImportLog.h"
#include "import/MapRestore.h"
#include "merge/MapBackups.h"
#include "merge/TempFolder.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {
class RestoreCommand : public GameCommand {
public:
    RestoreCommand()
        : GameCommand(QStringLiteral("restore"), QStringLiteral("put a backup back as the map"),
            QStringLiteral("[BACKUP]"),
            QStringLiteral(
                "Puts BACKUP (a path, or a backup's file name beside the map; default: the "
                "newest)\n"
                "back as map01.i3d in one step, after keeping the current map as a new backup;\n"
                "logs both. A backup that does not read as a map is refused. Exit status 1 when\n"
                "nothing was changed.\n"))
    {
        addOption(m_log);
    }

protected:
    // There is no try block here, so an exception from the log or the restore passes to the caller
    // of runInGame.
    int runInGame(const QCommandLineParser &parser, QTextStream &, QTextStream &err) override
    {
        const QStringList positional = parser.positionalArguments();
        if (positional.size() > 1)
            return usageError(err, QStringLiteral("more than one BACKUP"));
        // The base class owns the --game option and this class owns --log. Taking their addresses
        // lets one loop check both without copying them.
        for (const QCommandLineOption *option : { &gameOption(), &m_log }) {
            if (parser.isSet(*option) && parser.value(*option).isEmpty())
                return usageError(
                    err, QStringLiteral("--%1 needs a value").arg(option->names().first()));
        }
        const QString map = mapOfGame(parser);
        if (map.isEmpty())
            return usageError(err, QStringLiteral("the game folder was not found; give --game"));

        QString backup;
        if (positional.isEmpty()) {
            const QList<MapBackup> backups = listBackups(map);
            if (backups.isEmpty())
                return failure(err, map + QStringLiteral(" has no backups"));
            backup = backups.first().path;
        } else {
            // A backup's file name alone names it beside the map.
            const QString given = positional.first();
            // A bare name is looked up beside the map only if no such file exists from the working
            // directory. With "old.i3d" present in both places, the one in the working directory
            // is used.
            backup = QFileInfo(given).isFile() || given.contains(u'/') || given.contains(u'\\')
                ? given
                : Paths::withSeparator(Paths::folderPart(map)) + given;
            backup = QDir::toNativeSeparators(QFileInfo(backup).absoluteFilePath());
        }
        // Compared in canonical form, so a link to the map or a path with ".." in it is still
        // recognised as the map.
        if (QFileInfo(backup).canonicalFilePath() == QFileInfo(map).canonicalFilePath())
            return usageError(err, QStringLiteral("BACKUP is the map itself"));
        // Made absolute before the overlap check, so a relative --log is compared by the place it
        // really names.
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
        const MapRestoreResult result = restoreMapUnderLock(map, backup, Clock::current(), log);
        // Only Refused promises that nothing was changed; Failed gives the reason alone. There is
        // no default branch, so a new outcome must get its own case, or it would fall through to
        // the success report below.
        switch (result.outcome) {
        case MapRestoreResult::Outcome::Refused:
            return failure(err, result.reason + QStringLiteral("; nothing was changed"));
        case MapRestoreResult::Outcome::Failed:
            return failure(err, result.reason);
        case MapRestoreResult::Outcome::Restored:
            break;
        }
        err << "  " << backup << " -> " << map << "\n";
        // The replaced map is named only when the result says where it was kept.
        if (!result.savedAs.isEmpty())
            err << "  the map that was replaced: " << result.savedAs << "\n";
        err << Qt::flush;
        return 0;
    }

private:
    const QCommandLineOption m_log { QStringLiteral("log"),
        QStringLiteral("the log file (default: the wizard's plodex.log)"), QStringLiteral("FILE") };
};
} // namespace

std::unique_ptr<Command> makeRestoreCommand()
{
    return std::make_unique<RestoreCommand>();
}
