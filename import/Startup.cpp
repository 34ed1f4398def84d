#include "import/Startup.h"

#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/ShellFolders.h"
#ifndef Q_OS_WIN
#include "platform/WinePrefix.h"
#endif

namespace {
const QString UninstallKey
    = QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
const QString GameExecutable = QStringLiteral("Agrimont2009.exe");
} // namespace

QString gameNotFoundText()
{
    return QStringLiteral("Hra nebyla na vašem počítači nalezena!");
}

QString findGameFolder(const Registry &registry)
{
    const std::optional<QStringList> names = registry.subkeyNames(UninstallKey);
    if (!names)
        return {};
    for (const QString &name : *names) {
        const QString icon
            = registry.textValue(UninstallKey + u'\\' + name, QStringLiteral("DisplayIcon"))
                  .value_or(QString());
        if (!icon.contains(GameExecutable, Qt::CaseSensitive))
            continue;
        // Under Wine the registry holds a Windows path; the test and the result use this system's.
        const QString path = registry.nativePath(icon);
        if (FileOps::fileExists(path))
            return Paths::folderPart(path);
    }
    return {};
}

QList<FoundGame> findAllGames()
{
    QList<FoundGame> games;
#ifdef Q_OS_WIN
    if (const QString game = findGameFolder(*Registry::system()); !game.isEmpty())
        games.append({game, QString()});
#else
    for (const QString &prefix : WinePrefix::candidates()) {
        // A registry that cannot be read names nothing, so the search goes on with the next one.
        if (const QString game = findGameFolder(*Registry::winePrefix(prefix)); !game.isEmpty())
            games.append({game, prefix});
    }
#endif
    return games;
}

StartupInfo detectStartup()
{
#ifndef Q_OS_WIN
    const QList<FoundGame> games = findAllGames();
    WinePrefix::choose(games.isEmpty() ? QString() : games.first().prefix);
#endif
    StartupInfo info = detectStartup(*Registry::system());
#ifndef Q_OS_WIN
    if (!info.gamePath.isEmpty())
        info.prefix = WinePrefix::folder();
#endif
    return info;
}

StartupInfo detectStartup(const Registry &registry)
{
    StartupInfo info;
    info.gamePath = findGameFolder(registry);
    // As the game finds its mods folder: without regard to letter case.
    info.modsPath = FileOps::resolvedBelow(
        ShellFolders::documentsFolder(), QStringLiteral("My Games\\Agrimont2009\\mods"));
    info.tempPath = Paths::join(ShellFolders::appDataFolder(), QStringLiteral("AG2009 Plodex"));
    // On a fresh account even the application-data folder may be missing; the lock beside the
    // temporary folder needs it.
    FileOps::createFolderPath(info.tempPath, true);
    info.logFile = Paths::join(ShellFolders::logFolder(), QStringLiteral("plodex.log"));
    info.dataFolder = ShellFolders::dataFolder();
    return info;
}
