/*
 * Prints the folders that the search at start-up finds. Without an option it writes the result of
 * detectStartup() as "name: value" lines; with --all it writes the games from findAllGames()
 * instead and leaves the other folders out. Any positional argument is a usage error.
 */
#include "cli/Commands.h"

#include "import/Startup.h"

#include <QCommandLineParser>
#include <QDir>
#include <QTextStream>

namespace {
class DetectCommand : public Command {
    Q_DECLARE_TR_FUNCTIONS(DetectCommand)

public:
    DetectCommand()
        : Command(QStringLiteral("detect"), tr("print the folders the wizard's start-up finds"),
            QString(),
            tr("Prints one \"name: value\" line each for game (empty when the game was not "
               "found), mods,\n"
               "temp, log and data (the folder holding \".grle\", \".mod\" and \".pkx\"), and "
               "under Wine\n"
               "the prefix where the game was found.\n"))
    {
        // Members are initialised before the constructor's body runs, so m_all can be registered
        // here; run() asks the parser with the same object, which is looked up by its name.
        addOption(m_all);
    }

protected:
    int run(const QCommandLineParser &parser, QTextStream &out, QTextStream &err) override
    {
        if (!parser.positionalArguments().isEmpty())
            return usageError(err, QString());
        if (parser.isSet(m_all)) {
            // Every game found, in the order the search meets them; start-up takes the first.
            for (const FoundGame &game : findAllGames()) {
                out << "game: " << QDir::toNativeSeparators(game.gamePath);
                if (!game.prefix.isEmpty())
                    out << "  (prefix: " << QDir::toNativeSeparators(game.prefix) << ")";
                out << "\n";
            }
            // The status is 0 even when the loop printed nothing: finding no game is an answer and
            // not a failure.
            out << Qt::flush;
            return 0;
        }
        const StartupInfo info = detectStartup();
        // These five names are printed even when a path is empty, with nothing after the blank;
        // the prefix line alone is left out when it has no value.
        out << "game: " << QDir::toNativeSeparators(info.gamePath) << "\n"
            << "mods: " << QDir::toNativeSeparators(info.modsPath) << "\n"
            << "temp: " << QDir::toNativeSeparators(info.tempPath) << "\n"
            << "log: " << QDir::toNativeSeparators(info.logFile) << "\n"
            << "data: " << QDir::toNativeSeparators(info.dataFolder) << "\n";
        if (!info.prefix.isEmpty())
            out << "prefix: " << QDir::toNativeSeparators(info.prefix) << "\n";
        out << Qt::flush;
        return 0;
    }

private:
    const QCommandLineOption m_all { QStringLiteral("all"),
        tr("list every game found, one per line with its Wine prefix, in the order of\n"
           "the search (start-up takes the first)") };
};
} // namespace

std::unique_ptr<Command> makeDetectCommand()
{
    return std::make_unique<DetectCommand>();
}
