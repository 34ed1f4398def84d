#include "cli/Commands.h"

#include "import/Startup.h"

#include <QDir>
#include <QTextStream>

int runDetect(const QStringList &args)
{
    if (!args.isEmpty()) {
        QTextStream(stderr) << "Usage: plodex-cli detect\n";
        return 2;
    }
    const StartupInfo info = detectStartup();
    QTextStream out(stdout);
    out << "game: " << QDir::toNativeSeparators(info.gamePath) << "\n"
        << "mods: " << QDir::toNativeSeparators(info.modsPath) << "\n"
        << "temp: " << QDir::toNativeSeparators(info.tempPath) << "\n"
        << "log: " << QDir::toNativeSeparators(info.logFile) << "\n"
        << "data: " << QDir::toNativeSeparators(info.dataFolder) << "\n";
    return 0;
}
