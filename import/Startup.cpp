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

namespace {
#ifndef Q_OS_WIN
// The games of the prefixes in the order of the search, each prefix's registry read once; with
// firstOnly the search ends at the first game.
QList<FoundGame> searchPrefixes(bool firstOnly)
{
    QList<FoundGame> games;
    for (const QString &prefix : WinePrefix::candidates()) {
        // A registry that cannot be read names nothing, so the search goes on with the next one.
        if (const QString game = findGameFolder(*Registry::winePrefix(prefix)); !game.isEmpty()) {
            games.append({ game, prefix });
            if (firstOnly)
                break;
        }
    }
    return games;
}
#endif

UserFolders shellFolders()
{
    return { ShellFolders::documentsFolder(), ShellFolders::appDataFolder() };
}

// The folders start-up finds beside the game folder (empty when the game was not found).
StartupInfo startupAround(const QString &gamePath, const UserFolders &folders)
{
    StartupInfo info;
    info.gamePath = gamePath;
    // As the game finds its mods folder: without regard to letter case.
    info.modsPath
        = FileOps::resolvedBelow(folders.documents, QStringLiteral("My Games\\Agrimont2009\\mods"));
    info.tempPath = Paths::join(folders.appData, QStringLiteral("AG2009 Plodex"));
    // On a fresh account even the application-data folder may be missing; the lock beside the
    // temporary folder needs it.
    FileOps::createFolderPath(info.tempPath, true);
    const ShellFolders::LogFolder log = ShellFolders::logFolder();
    info.logFile = Paths::join(log.path, QStringLiteral("plodex.log"));
    info.logProblem = log.problem;
    info.dataFolder = ShellFolders::dataFolder();
    info.sharedDataFolder = ShellFolders::isSharedDataFolder(info.dataFolder);
    return info;
}
} // namespace

QList<FoundGame> findAllGames()
{
#ifdef Q_OS_WIN
    QList<FoundGame> games;
    if (const QString game = findGameFolder(*Registry::system()); !game.isEmpty())
        games.append({ game, QString() });
    return games;
#else
    return searchPrefixes(false);
#endif
}

StartupInfo detectStartup()
{
#ifdef Q_OS_WIN
    return detectStartup(*Registry::system());
#else
    // The game comes from the search, whose registries are not read a second time; the prefix
    // where it was found (its documents folder holds the mods) is chosen before the folders are.
    const QList<FoundGame> games = searchPrefixes(true);
    WinePrefix::choose(games.isEmpty() ? QString() : games.first().prefix);
    StartupInfo info
        = startupAround(games.isEmpty() ? QString() : games.first().gamePath, shellFolders());
    if (!info.gamePath.isEmpty())
        info.prefix = WinePrefix::folder();
    return info;
#endif
}

StartupInfo detectStartup(const Registry &registry)
{
    return detectStartup(registry, shellFolders());
}

StartupInfo detectStartup(const Registry &registry, const UserFolders &folders)
{
    return startupAround(findGameFolder(registry), folders);
}
