#pragma once

#include <QString>

class Registry;

// What start-up finds: the same code serves the window and "plodex-cli detect".
struct StartupInfo {
    QString gamePath; // AG_AppPath, empty when the game was not found
    QString modsPath; // AG_ModsPath
    QString tempPath; // TMP_Path (created when missing, one level)
    QString logFile;  // LogFileName
    QString dataFolder; // the program data folder (".grle", ".mod", ".pkx")
};

// The text of the game folder field when the game was not found.
QString gameNotFoundText();

// Searches the uninstall entries for the game: the folder part of the first "DisplayIcon" that
// contains "Agrimont2009.exe" (exact case) and names an existing file; empty when none.
QString findGameFolder(const Registry &registry);

// Runs the detection of start-up with the system's registry and shell folders.
StartupInfo detectStartup();
StartupInfo detectStartup(const Registry &registry);
