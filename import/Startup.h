#pragma once

#include <QList>
#include <QString>

class Registry;

// What start-up finds: the same code serves the window and "plodex-cli detect".
struct StartupInfo {
    QString gamePath; // gameFolder, empty when the game was not found
    QString modsPath; // modsFolder
    QString tempPath; // tempFolder (created when missing, one level)
    QString logFile; // LogFileName
    QString logProblem; // why no folder can hold the log (Czech); empty when logFile's can
    QString dataFolder; // the program data folder (".grle", ".mod", ".pkx")
    // dataFolder is the installed share/plodex of every user, not the program's own folder
    bool sharedDataFolder = false;
    QString prefix; // the Wine prefix where the game was found (empty on Windows or when not found)
};

// A game found by the search: its folder and, under Wine, the prefix whose registry names it.
struct FoundGame {
    QString gamePath;
    QString prefix;
};

// The text of the game folder field when the game was not found.
QString gameNotFoundText();

// Searches the uninstall entries for the game: the folder part of the first "DisplayIcon" that
// contains "Agrimont2009.exe" (exact case) and names an existing file; empty when none.
QString findGameFolder(const Registry &registry);

// Every game the search finds: on Windows the one of the registry; under Wine one per prefix
// (searched in the order of WinePrefix::candidates(), a registry that cannot be read skipped).
QList<FoundGame> findAllGames();

// The user's folders that start-up takes the mods and temporary folders from.
struct UserFolders {
    QString documents; // the shell's documents folder
    QString appData; // the shell's roaming application-data folder
};

// Runs the detection of start-up with the system's registry and shell folders. Under Wine the
// first prefix that names the game is chosen: its registry and its user's documents folder (the
// mods folder) are used from then on.
StartupInfo detectStartup();
StartupInfo detectStartup(const Registry &registry);
// The same search in registry, with folders in place of the shell's (a test's own world).
StartupInfo detectStartup(const Registry &registry, const UserFolders &folders);
