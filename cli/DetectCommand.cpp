#include "cli/Commands.h"

#include "app/Startup.h"

#include <QDir>
#include <QTextStream>

int runDetect(const QStringList &args)
{
    const bool all = args == QStringList{QStringLiteral("--all")};
    if (!args.isEmpty() && !all) {
        QTextStream(stderr) << "Usage: plodex-cli detect [--all]\n";
        return 2;
    }
    QTextStream out(stdout);
    if (all) {
        // Every game found, in the order the search meets them; start-up takes the first.
        for (const FoundGame &game : findAllGames()) {
            out << "game: " << QDir::toNativeSeparators(game.gamePath);
            if (!game.prefix.isEmpty())
                out << "  (prefix: " << QDir::toNativeSeparators(game.prefix) << ")";
            out << "\n";
        }
        return 0;
    }
    const StartupInfo info = detectStartup();
    out << "game: " << QDir::toNativeSeparators(info.gamePath) << "\n"
        << "mods: " << QDir::toNativeSeparators(info.modsPath) << "\n"
        << "temp: " << QDir::toNativeSeparators(info.tempPath) << "\n"
        << "log: " << QDir::toNativeSeparators(info.logFile) << "\n"
        << "data: " << QDir::toNativeSeparators(info.dataFolder) << "\n";
    if (!info.prefix.isEmpty())
        out << "prefix: " << QDir::toNativeSeparators(info.prefix) << "\n";
    return 0;
}
