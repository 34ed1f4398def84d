/*
 * Finds the program's data and log folders by probing the disk on each call, starting from the
 * executable's folder and falling back to an installed or per-user place.
 */
#include "platform/ShellFolders.h"

#include "platform/FileOps.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef PLODEX_INSTALLED_DATA
// Appended to the executable's folder, so a build that overrides it has to give a relative path.
#define PLODEX_INSTALLED_DATA "../share/plodex"
#endif

namespace ShellFolders {

QString programFolder()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

QString dataFolder()
{
    const QString program = programFolder();
    if (QFileInfo(Paths::join(program, ".grle")).isDir())
        return program;
    // An installed copy: bin/plodex beside share/plodex.
    const QString installed = QDir::cleanPath(program + QStringLiteral("/" PLODEX_INSTALLED_DATA));
    if (QFileInfo(installed).isDir())
        return QDir::toNativeSeparators(installed);
    // With neither place present the program's folder is still returned, so a result does not
    // prove that the data exists.
    return program;
}

QString logFolder()
{
    const QString program = programFolder();
    if (QFileInfo(program).isWritable())
        return program;
    const QString userFolder = Paths::join(appDataFolder(), QStringLiteral("plodex"));
    FileOps::createFolderPath(userFolder, true);
    return userFolder;
}

} // namespace ShellFolders
