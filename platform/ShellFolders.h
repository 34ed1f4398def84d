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
// Whether a data folder is the installed share/plodex, which every user shares and none may
// change, rather than one beside the program.
bool isSharedDataFolder(const QString &dataFolder);
// The user's downloads folder, where packages from the web land; the home folder when there is
// none.
QString downloadsFolder();

// Where "plodex.log" goes.
struct LogFolder {
    QString path;
    QString problem; // why no folder can hold the log (Czech); empty when path can
};
// The folder for "plodex.log": programFolder when a file can be created in it or its plodex.log
// can be appended to, else appDataFolder's "plodex" folder (created, open to the user alone, when
// missing) under the same test. When that fails too, the latter with the reason in problem.
LogFolder logFolderFor(const QString &programFolder, const QString &appDataFolder);
// logFolderFor() of this program's folder and the user's application-data folder.
LogFolder logFolder();
} // namespace ShellFolders
