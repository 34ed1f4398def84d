#include "platform/ShellFolders.h"

#include "platform/FileOps.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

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

bool isSharedDataFolder(const QString &dataFolder)
{
    return !dataFolder.isEmpty()
        && QDir::cleanPath(QDir::fromNativeSeparators(dataFolder))
        != QDir::cleanPath(QDir::fromNativeSeparators(programFolder()));
}

QString downloadsFolder()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir())
        return QDir::toNativeSeparators(downloads);
    return QDir::toNativeSeparators(QDir::homePath());
}

namespace {
const QString LogName = QStringLiteral("plodex.log");

// Why the folder cannot hold the log; empty when it can. Only trying tells: on Windows the
// folder's access list decides, which the mode bits that QFileInfo reports do not show, and a
// folder under Program Files looks writable to it.
QString logProblemIn(const QString &folder)
{
    QTemporaryFile probe(Paths::withSeparator(folder) + QStringLiteral("plodex-XXXXXX.probe"));
    if (probe.open())
        return QString(); // removed again when it goes
    // A log put there earlier, writable for the user, serves where nothing new may be created.
    const QString log = Paths::withSeparator(folder) + LogName;
    if (QFileInfo(log).isFile()) {
        QFile file(log);
        if (file.open(QIODevice::Append))
            return QString();
    }
    return probe.errorString();
}
} // namespace

LogFolder logFolderFor(const QString &programFolder, const QString &appDataFolder)
{
    if (logProblemIn(programFolder).isEmpty())
        return { programFolder, QString() };
    const QString userFolder = Paths::join(appDataFolder, QStringLiteral("plodex"));
    QString reason;
    if (!FileOps::createFolderPath(userFolder, true))
        reason = QStringLiteral("složku nelze vytvořit");
    else
        reason = logProblemIn(userFolder);
    if (reason.isEmpty())
        return { userFolder, QString() };
    return { userFolder,
        QStringLiteral("Záznam importu %1 nelze uložit do složky programu \"%2\" ani do složky "
                       "\"%3\": %4")
            .arg(LogName, QDir::toNativeSeparators(programFolder),
                QDir::toNativeSeparators(userFolder), reason) };
}

LogFolder logFolder()
{
    return logFolderFor(programFolder(), appDataFolder());
}

} // namespace ShellFolders
