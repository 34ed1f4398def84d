/*
 * Lists the backups found for a game's map. The game folder leads to a map path, the path to a
 * list of backups, and each backup becomes one line on standard output; unusable arguments end in
 * a usage error before the listing starts.
 */
#include "cli/Commands.h"
#include "cli/GameCommand.h"

#include "merge/MapBackups.h"
#include "platform/Clock.h"
#include "platform/ControlChars.h"

#include <QCommandLineParser>
#include <QTextStream>

namespace {
class BackupsCommand : public GameCommand {
    Q_DECLARE_TR_FUNCTIONS(BackupsCommand)

public:
    BackupsCommand()
        : GameCommand(QStringLiteral("backups"), tr("list the map's backups, newest first"),
            QString(),
            tr("Lists the backups an import left beside the game's map01.i3d, newest first, with\n"
               "the time each was made and its size.\n"))
    {
    }

protected:
    int runInGame(const QCommandLineParser &parser, QTextStream &out, QTextStream &err) override
    {
        if (!parser.positionalArguments().isEmpty())
            return usageError(err, QString());
        if (gameGivenEmpty(parser))
            return usageError(err, tr("--game needs a folder"));
        const QString map = mapOfGame(parser);
        if (map.isEmpty())
            return usageError(err, tr("the game folder was not found; give --game"));
        const QList<MapBackup> backups = listBackups(map, Clock::current());
        // Having no backups is an answer and not a failure: the notice goes to standard error,
        // standard output stays empty and the status is 0.
        if (backups.isEmpty()) {
            err << "plodex-cli backups: " << tr("%1 has no backups").arg(ControlChars::escaped(map))
                << Qt::endl;
            return 0;
        }
        for (const MapBackup &backup : backups) {
            // The size is padded to 12 columns, so 1234 gets eight blanks before it; a longer
            // number is kept whole and widens its line.
            out << backup.made.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << "  "
                << QString::number(backup.size).rightJustified(12) << " B  "
                << ControlChars::escaped(backup.path) << "\n";
        }
        out << Qt::flush;
        return 0;
    }
};
} // namespace

std::unique_ptr<Command> makeBackupsCommand()
{
    return std::make_unique<BackupsCommand>();
}
