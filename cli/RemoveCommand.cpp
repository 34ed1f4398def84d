/*
 * Takes one crop out of a map from the command line. The arguments are checked first, and a usage
 * error returns before the log object is made or the removal is called. The checked values go as a
 * RemovalRequest to runCropRemoval, which takes the locks, makes the backup and writes the map.
 * Its outcome is then turned into messages, which all go to the error stream, and into an exit
 * status.
 */
#include "cli/Commands.h"
#include "cli/GameCommand.h"

#include "import/CropRemovalRun.h"
#include "import/ImportLog.h"
#include "merge/TempFolder.h"
#include "platform/Clock.h"
#include "platform/ControlChars.h"
#include "platform/Interruption.h"
#include "platform/Paths.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {
// The crop was taken out of the map, but a file of it could not be kept aside.
constexpr int PartlyDone = 3;

class RemoveCommand : public GameCommand {
    Q_DECLARE_TR_FUNCTIONS(RemoveCommand)

public:
    RemoveCommand()
        : GameCommand(QStringLiteral("remove"),
            tr("take a crop out of the map, undoing its import"), QStringLiteral("CROP [MAP]"),
            tr("Takes out of MAP, or the map of the game folder, what an import of CROP put\n"
               "into it: its foliage sublayers (CROP and its cut form, which shares its type\n"
               "index), the materials and files only they name, CROP and its multiplier at\n"
               "every sale station, and a layer added for it that it leaves empty, with its\n"
               "density map. No other crop's ids change. The map is backed up first and\n"
               "written in one step; the crop's files that the map no longer names (its\n"
               "textures, a removed layer's density map) are kept aside as \"<file>.<stamp>\";\n"
               "mods stay. \"plodex-cli show\" lists the crops a map has.\n"
               "Exit status 1 when nothing was changed (the crop is not in the map: its crops\n"
               "are listed); exit status 3 when the crop was removed but a file of it could\n"
               "not be kept aside (a warning line names each).\n"))
    {
        setErrorReport(ErrorReport::PrefixedEscaped);
        // The option members are declared below but are already initialised when this body runs.
        // The base constructor runs before them, so they cannot be handed to it and are added
        // here.
        for (const QCommandLineOption *option : { &m_noBackup, &m_log, &m_temp })
            addOption(*option);
    }

protected:
    int runInGame(const QCommandLineParser &parser, QTextStream &, QTextStream &err) override
    {
        const QStringList positional = parser.positionalArguments();
        // An empty argument counts as a missing CROP, so the removal is not asked for a crop with
        // no name.
        if (positional.isEmpty() || positional.first().isEmpty())
            return usageError(err, tr("CROP is missing"));
        if (positional.size() > 2)
            return usageError(err, tr("more than one MAP"));
        // A second argument and --game would each decide which map is changed; neither wins
        // silently over the other.
        if (positional.size() == 2 && parser.isSet(gameOption()))
            return usageError(err, tr("give either --game or MAP"));
        // Catches an option given as "--log=", which is set but empty. --no-backup is not in the
        // list because it takes no value.
        for (const QCommandLineOption *option : { &gameOption(), &m_log, &m_temp }) {
            if (parser.isSet(*option) && parser.value(*option).isEmpty())
                return usageError(err, tr("--%1 needs a value").arg(option->names().first()));
        }
        const QString crop = positional.first();
        // Relative paths are taken from the current folder: "maps/map01.i3d" given in "/g" becomes
        // "/g/maps/map01.i3d". Links are not resolved, so messages name the path as the user knows
        // it.
        const auto fullPath = [](const QString &path) {
            return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
        };
        const QString map = positional.size() == 2 ? fullPath(positional[1]) : mapOfGame(parser);
        if (map.isEmpty())
            return usageError(err, tr("the game folder was not found; give --game or MAP"));
        const QString logFile
            = fullPath(parser.isSet(m_log) ? parser.value(m_log) : startup().logFile);
        // The log is appended to before the map is replaced: it must be none of the files kept.
        if (const QString problem = TempFolder::fileOverlapProblem(logFile,
                QStringLiteral("the log"), { { map, false }, { Paths::folderPart(map), true } });
            !problem.isEmpty())
            return usageError(err, problem);
        // Refuses a folder or another special file as the log. A log that does not exist yet
        // passes.
        if (const QFileInfo log(logFile); log.exists() && !log.isFile())
            return usageError(err, tr("the log \"%1\" is not a regular file").arg(logFile));

        ImportLog log(logFile);
        RemovalRequest request;
        request.mapFile = map;
        request.crop = crop;
        request.backup = !parser.isSet(m_noBackup);
        // Without --temp the field stays empty, and runCropRemoval then takes only the map's lock.
        if (parser.isSet(m_temp))
            request.tempFolder = fullPath(parser.value(m_temp));
        // SIGTERM, SIGINT and SIGHUP stop the removal at its next write: the temporary files
        // are removed and the map is the old one or the new one.
        Interruption::catchRequests();
        // A map that cannot be loaded or saved does not come back as an outcome: runCropRemoval
        // lets the PlodexError through, and it is not caught here either.
        const RemovalRunResult result = runCropRemoval(request, Clock::current(), log);
        // Each outcome but Removed returns here with an error. Reasons, the crop's name and the
        // names from the map may hold control characters, so they are escaped.
        switch (result.outcome) {
        case RemovalRunResult::Outcome::Refused:
            return failure(
                err, tr("%1; nothing was changed").arg(ControlChars::escaped(result.reason)));
        case RemovalRunResult::Outcome::NotInMap:
            return failure(err,
                tr("the map has no crop \"%1\" (it has: %2); nothing was changed")
                    .arg(ControlChars::escaped(crop),
                        ControlChars::escaped(result.cropsInMap.join(u' '))));
        case RemovalRunResult::Outcome::Failed:
            return failure(err,
                tr("the crop was not removed: %1; nothing was changed")
                    .arg(ControlChars::escaped(result.reason)));
        case RemovalRunResult::Outcome::Removed:
            break;
        }
        if (!result.madeBackup.isEmpty())
            err << "  " << tr("backup: %1").arg(result.madeBackup) << "\n";
        for (const auto &[file, kept] : result.keptAside)
            err << "  " << tr("kept aside: %1 -> %2").arg(file, kept) << "\n";
        err << "  " << tr("map written: %1").arg(map) << Qt::endl;
        // From here on the map is already written, so a file that could not be kept aside is a
        // warning and not a failure.
        for (const QString &missed : result.notDone)
            err << "plodex-cli remove: " << tr("warning: %1").arg(ControlChars::escaped(missed))
                << Qt::endl;
        // With two unused files of which one cannot be removed, there is one "kept aside" line,
        // one warning, and exit status 3; with both kept aside the status is 0.
        return result.notDone.isEmpty() ? 0 : PartlyDone;
    }

private:
    const QCommandLineOption m_noBackup { QStringLiteral("no-backup"),
        tr("do not back up map01.i3d before changing it") };
    const QCommandLineOption m_log { QStringLiteral("log"),
        tr("the log file (default: the wizard's plodex.log)"), QStringLiteral("FILE") };
    const QCommandLineOption m_temp { QStringLiteral("temp"),
        tr("a temporary folder of imports: the removal also refuses while an\n"
           "import holds it (it is not emptied)"),
        QStringLiteral("DIR") };
};
} // namespace

std::unique_ptr<Command> makeRemoveCommand()
{
    return std::make_unique<RemoveCommand>();
}
