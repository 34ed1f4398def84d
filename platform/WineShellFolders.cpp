/*
 * Finds the documents and application data folders on a system where the game runs under Wine.
 * Both functions try their candidates in a fixed order and end with a place under the home folder,
 * so a caller gets a path even when nothing is configured.
 */
#include "platform/ShellFolders.h"

#include "platform/WinePrefix.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace ShellFolders {

namespace {
// Unset variables and relative paths come back as an empty string, which the callers treat as no
// answer.
QString absoluteEnvironmentFolder(const char *name)
{
    const QString folder = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(folder) ? QDir::cleanPath(folder) : QString();
}
} // namespace

QString documentsFolder()
{
    // The game reads its mods from the documents folder that Wine shows it.
    const QString user = WinePrefix::userFolder(WinePrefix::folder());
    // "Documents" wins when both exist.
    for (const QString &name : {QStringLiteral("Documents"), QStringLiteral("My Documents")}) {
        const QString folder = user + u'/' + name;
        if (QFileInfo(folder).isDir())
            return folder;
    }
    QString folder = absoluteEnvironmentFolder("XDG_DOCUMENTS_DIR");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

QString appDataFolder()
{
    const QString folder = absoluteEnvironmentFolder("XDG_DATA_HOME");
    if (!folder.isEmpty())
        return folder;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

} // namespace ShellFolders
