/*
 * Provides three subcommands that work on a game's map: one prints what it holds, one lists its
 * backups and one puts a backup back. Constructors register the options. run() then checks the
 * arguments, resolves the map path through mapOfGame, does the work and returns the exit status.
 * Listings go to out, while usage errors, failures and the restore report go to err. Restoring has
 * a fixed order: settle every path, check that the log overlaps none of them, take the lock, open
 * the log, then call restoreBackup.
 */
#include "cli/Commands.h"

#include "import/ImportLog.h"
#include "import/ImportState.h"
#include "import/Startup.h"
#include "map/MapDocument.h"
#include "merge/MapBackups.h"
#include "merge/MapSummary.h"
#include "merge/TempFolder.h"
#include "platform/Clock.h"
#include "platform/ControlChars.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/RunLock.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {
// Shared by the --game option of each class here. It is built during static initialisation, so no
// command may be constructed from another file's static initialiser.
const QString gameHelp = QStringLiteral("the game folder (default: the one start-up finds)");

// The map file of the game folder given, or of the one start-up finds; empty when neither.
QString mapOfGame(const QString &game)
{
    // Detection runs only when no folder was given, so an explicit folder is never replaced by a
    // detected one.
    const QString folder = game.isEmpty() ? detectStartup().gamePath : game;
    if (folder.isEmpty())
        return QString();
    // A relative folder is resolved against the working directory. The result need not exist: a
    // non-empty return means only that a game folder is known.
    return QDir::toNativeSeparators(QFileInfo(mapFileFor(folder)).absoluteFilePath());
}

class ShowCommand : public Command {
public:
    ShowCommand()
        : Command(QStringLiteral("show"), QStringLiteral("print what a map holds: crops, sale stations, highest ids"),
                  QStringLiteral("[MAP]"),
                  QStringLiteral("Reads MAP, or the map of the game folder, and prints its foliage layers with their\n"
                                 "sublayers, channels and room left, its sale stations with the crops they buy and\n"
                                 "their multipliers (lists out of step are named), and the highest file and\n"
                                 "material ids.\n"))
    {
        // Member initialisers run before the constructor body, so both options are complete when
        // they are registered here.
        addOption(m_game);
        addOption(m_json);
    }

protected:
    int run(const QCommandLineParser &parser, QTextStream &out, QTextStream &err) override
    {
        const QStringList positional = parser.positionalArguments();
        // MAP and --game both choose the map, so giving both is refused instead of letting one
        // silently win.
        if (positional.size() > 1 || (parser.isSet(m_game) && !positional.isEmpty()))
            return usageError(err, QStringLiteral("give either --game or MAP"));
        // mapOfGame treats an empty folder as none given. Without this check, --game "" would
        // quietly show the detected game's map.
        if (parser.isSet(m_game) && parser.value(m_game).isEmpty())
            return usageError(err, QStringLiteral("--game needs a folder"));
        // The option has no default value, so value() is empty when --game is absent, and that is
        // what makes mapOfGame fall back to detection.
        const QString map = positional.isEmpty() ? mapOfGame(parser.value(m_game)) : positional.first();
        if (map.isEmpty())
            return usageError(err, QStringLiteral("the game folder was not found; give --game or MAP"));
        // The summary is complete before anything is written, so a map that fails to load leaves
        // out empty and gives status 1.
        try {
            const MapSummary summary = summarizeMap(MapDocument::load(map));
            if (parser.isSet(m_json)) {
                out << QString::fromUtf8(summary.toJson());
            } else {
                // Names from the map, one per line: their control characters are shown escaped.
                QStringList lines = summary.toText().split(u'\n');
                // Escaping works on the pieces after the split, so the line breaks that separate
                // the entries stay real line breaks.
                for (QString &line : lines)
                    line = ControlChars::escaped(line);
                out << ControlChars::escaped(map) << "\n" << lines.join(u'\n');
            }
            out << Qt::flush;
            return 0;
        } catch (const PlodexError &error) {
            err << "plodex-cli show: " << error.message() << Qt::endl;
            return 1;
        }
    }

private:
    // Kept as members because run() looks the values up with the same option objects that the
    // constructor registered.
    const QCommandLineOption m_game { QStringLiteral("game"), gameHelp, QStringLiteral("DIR") };
    const QCommandLineOption m_json { QStringLiteral("json"), QStringLiteral("one JSON object instead of text") };
};

class BackupsCommand : public Command {
public:
    BackupsCommand()
        : Command(QStringLiteral("backups"), QStringLiteral("list the map's backups, newest first"), QString(),
                  QStringLiteral("Lists the backups an import left beside the game's map01.i3d, newest first, with\n"
                                 "the time each was made and its size.\n"))
    {
        addOption(m_game);
    }

protected:
    int run(const QCommandLineParser &parser, QTextStream &out, QTextStream &err) override
    {
        if (!parser.positionalArguments().isEmpty())
            return usageError(err, QString());
        if (parser.isSet(m_game) && parser.value(m_game).isEmpty())
            return usageError(err, QStringLiteral("--game needs a folder"));
        const QString map = mapOfGame(parser.value(m_game));
        if (map.isEmpty())
            return usageError(err, QStringLiteral("the game folder was not found; give --game"));
        // The order is printed as listBackups returns it. RestoreCommand relies on the same order
        // when it takes the first entry as the newest.
        const QList<MapBackup> backups = listBackups(map);
        // Having no backups is a valid answer, so the status is 0. The notice goes to err, which
        // leaves out empty for a script reading the list.
        if (backups.isEmpty()) {
            err << "plodex-cli backups: " << map << " has no backups" << Qt::endl;
            return 0;
        }
        for (const MapBackup &backup : backups) {
            // Sizes are padded to 12 columns so that they line up: 1234567 gets five leading
            // spaces. A longer number is printed whole and only shifts its row.
            out << backup.made.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << "  "
                << QString::number(backup.size).rightJustified(12) << " B  " << backup.path << "\n";
        }
        out << Qt::flush;
        return 0;
    }

private:
    const QCommandLineOption m_game { QStringLiteral("game"), gameHelp, QStringLiteral("DIR") };
};

class RestoreCommand : public Command {
public:
    RestoreCommand()
        : Command(QStringLiteral("restore"), QStringLiteral("put a backup back as the map"), QStringLiteral("[BACKUP]"),
                  QStringLiteral("Puts BACKUP (a path, or a backup's file name beside the map; default: the newest)\n"
                                 "back as map01.i3d in one step, after keeping the current map as a new backup;\n"
                                 "logs both. A backup that does not read as a map is refused. Exit status 1 when\n"
                                 "nothing was changed.\n"))
    {
        addOption(m_game);
        addOption(m_log);
    }

protected:
    // The output stream is unnamed because the report of a restore goes to err too.
    int run(const QCommandLineParser &parser, QTextStream &, QTextStream &err) override
    {
        const QStringList positional = parser.positionalArguments();
        if (positional.size() > 1)
            return usageError(err, QStringLiteral("more than one BACKUP"));
        // Both values are checked before any path is built. An empty --game would otherwise count
        // as absent and could restore into the detected game instead.
        for (const QCommandLineOption *option : {&m_game, &m_log}) {
            if (parser.isSet(*option) && parser.value(*option).isEmpty())
                return usageError(err, QStringLiteral("--%1 needs a value").arg(option->names().first()));
        }
        const QString map = mapOfGame(parser.value(m_game));
        if (map.isEmpty())
            return usageError(err, QStringLiteral("the game folder was not found; give --game"));

        QString backup;
        if (positional.isEmpty()) {
            const QList<MapBackup> backups = listBackups(map);
            if (backups.isEmpty()) {
                err << "plodex-cli restore: " << map << " has no backups" << Qt::endl;
                return 1;
            }
            // listBackups puts the newest first, so this is the default the help text promises.
            backup = backups.first().path;
        } else {
            // A backup's file name alone names it beside the map.
            const QString given = positional.first();
            // A file that exists from the working directory wins, and anything with a separator is
            // taken as a path. Only a remaining bare name is looked up beside the map: "old.i3d"
            // with a map in C:\g\data\maps becomes C:\g\data\maps\old.i3d. Both kinds of slash are
            // tested, since either may be typed.
            backup = QFileInfo(given).isFile() || given.contains(u'/') || given.contains(u'\\')
                ? given
                : Paths::withSeparator(Paths::folderPart(map)) + given;
            backup = QDir::toNativeSeparators(QFileInfo(backup).absoluteFilePath());
        }
        // Canonical paths resolve links and ".." parts, so the map is recognised even when BACKUP
        // spells its path differently.
        if (QFileInfo(backup).canonicalFilePath() == QFileInfo(map).canonicalFilePath())
            return usageError(err, QStringLiteral("BACKUP is the map itself"));
        // Needed even when --game is given: it supplies the default log file and the mods folder
        // for the overlap check.
        const StartupInfo startup = detectStartup();
        const QString logFile = QDir::toNativeSeparators(
            QFileInfo(parser.isSet(m_log) ? parser.value(m_log) : startup.logFile)
                .absoluteFilePath());
        // The log is appended to before the map is replaced: it must be none of the files kept.
        if (const QString problem
            = TempFolder::fileOverlapProblem(logFile, QStringLiteral("the log"),
                { { map, false }, { Paths::folderPart(map), true }, { startup.modsPath, true },
                    { backup, false } });
            !problem.isEmpty())
            return usageError(err, problem);
        // Asked before the lock is taken and the log is opened, so the message can say that
        // nothing was changed.
        if (const QString problem = missingMapReason(map, false); !problem.isEmpty()) {
            err << "plodex-cli restore: " << problem << "; nothing was changed" << Qt::endl;
            return 1;
        }

        // Declared outside the try block so that the lock object outlives the log and the whole
        // restore, including the handling of an error.
        RunLock lock;
        QString busy;
        if (!lock.take(RunLock::lockPathFor(map), &busy)) {
            err << "plodex-cli restore: " << busy << "; nothing was changed" << Qt::endl;
            return 1;
        }
        try {
            // Opened only once the lock is held, so a run that finds the map busy never reaches
            // the log.
            ImportLog log(logFile);
            QString savedAs;
            // Failure arrives in two ways, as a returned text or as a thrown PlodexError, and both
            // end in status 1. Neither message adds "nothing was changed", because this code
            // cannot tell how far the call got.
            const QString problem = restoreBackup(map, backup, Clock::current(), log, &savedAs);
            if (!problem.isEmpty()) {
                err << "plodex-cli restore: " << problem << Qt::endl;
                return 1;
            }
            err << "  " << backup << " -> " << map << "\n";
            // savedAs can stay empty after a successful restore, and then there is no saved copy
            // to name.
            if (!savedAs.isEmpty())
                err << "  the map that was replaced: " << savedAs << "\n";
            err << Qt::flush;
            return 0;
        } catch (const PlodexError &error) {
            err << "plodex-cli restore: " << error.message() << Qt::endl;
            return 1;
        }
    }

private:
    const QCommandLineOption m_game { QStringLiteral("game"), gameHelp, QStringLiteral("DIR") };
    const QCommandLineOption m_log { QStringLiteral("log"), QStringLiteral("the log file (default: the wizard's plodex.log)"),
                                     QStringLiteral("FILE") };
};
} // namespace

std::unique_ptr<Command> makeShowCommand()
{
    return std::make_unique<ShowCommand>();
}

std::unique_ptr<Command> makeBackupsCommand()
{
    return std::make_unique<BackupsCommand>();
}

std::unique_ptr<Command> makeRestoreCommand()
{
    return std::make_unique<RestoreCommand>();
}
