#pragma once

#include <QString>

// The folders that the Windows shell reports, and the program's own folders.
namespace ShellFolders {
// The user's documents folder: the shell's on Windows; on Linux the Wine prefix's user documents
// folder ("Documents" or "My Documents") when it exists, else the XDG documents folder.
QString documentsFolder();
// The user's roaming application-data folder on Windows; the XDG data home on Linux.
QString appDataFolder();
// The folder of the program's executable.
QString programFolder();
// The folder holding ".grle", ".mod" and ".pkx": beside the executable when they are there,
// else the installed share/plodex folder.
QString dataFolder();
// The folder for "plodex.log": the program's folder when it is writable, else the user's
// application-data folder for Plodex.
QString logFolder();
} // namespace ShellFolders
