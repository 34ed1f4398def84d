/*
 * Finds and deletes the temporary files of an import that died. foldersOfRun names the folders to
 * search, and leftLockSince gives the time that remove takes as deadRunSince. remove then asks
 * isLeftover about each plain file, which judges by the kind of its name and, for the earlier
 * form, by age and content too.
 */
#include "merge/Leftovers.h"

#include "map/LogSink.h"
#include "platform/CheckedFile.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>

namespace Leftovers {

namespace {
// The files an import writes: maps, density maps, textures, shaders and mods, and the copies it
// keeps of what it replaces ("<file>.<stamp>", the stamp holding a "_").
bool isNamedAsWritten(const QString &target)
{
    // A kept copy such as "map01.i3d.3152024_101500" has the stamp as its extension, so the "_"
    // identifies it.
    const QString extension = Paths::upperExtension(target);
    static const QStringList written { QStringLiteral(".I3D"), QStringLiteral(".GRLE"),
        QStringLiteral(".DDS"), QStringLiteral(".XML"), QStringLiteral(".ZIP") };
    return written.contains(extension) || extension.contains(u'_');
}

// Some file systems record no birth time, so the metadata change stands in. The modification time
// would not do: a copy that keeps its source's time looks older than it is.
QDateTime madeAt(const QFileInfo &info)
{
    const QDateTime born = info.birthTime();
    return born.isValid() ? born : info.metadataChangeTime();
}

bool isLeftover(const QString &path, const QDateTime &deadRunSince)
{
    switch (CheckedFile::temporaryKind(Paths::fileNamePart(path))) {
    case CheckedFile::Temporary::OfEndedWriter:
        return true;
    case CheckedFile::Temporary::EarlierForm: {
        if (!deadRunSince.isValid())
            return false;
        const QString target = CheckedFile::targetOf(path);
        // The content is compared last, so files are read only when name and time already fit.
        // With a lock from 10:00, a file made at 9:58 stays, while one from 10:03 goes if it
        // differs from its target.
        return isNamedAsWritten(target) && madeAt(QFileInfo(path)) >= deadRunSince
            && !FileOps::sameContent(path, target);
    }
    // A running writer still needs its file.
    case CheckedFile::Temporary::OfRunningWriter:
    case CheckedFile::Temporary::None:
        return false;
    }
    return false;
}
} // namespace

QStringList remove(const QStringList &folders, const QDateTime &deadRunSince, LogSink &log)
{
    QStringList kept;
    for (const QString &folder : folders) {
        for (const FileOps::Entry &entry : FileOps::listFolder(folder)) {
            if (entry.isFolder)
                continue;
            const QString path = Paths::withSeparator(folder) + entry.name;
            // The listing only rules out folders; links and paths of unknown status drop out here.
            if (FileOps::pathStatus(path).kind != FileOps::PathStatus::Kind::File
                || !isLeftover(path, deadRunSince))
                continue;
            // A failed removal does not end the loop: it is logged, and its path is returned.
            const bool removed = QFile::remove(path);
            log.addLog(QStringLiteral("Odstranění dočasného souboru přerušeného importu ") + path
                + (removed ? QStringLiteral(" ... OK") : QStringLiteral(" ... CHYBA")));
            if (!removed)
                kept.append(path);
        }
    }
    return kept;
}

QDateTime leftLockSince(const QString &lockPath)
{
    const QFileInfo lock(lockPath);
    // Without a lock file the time is invalid, which makes isLeftover spare all files of the
    // earlier form.
    return lock.isFile() ? lock.lastModified() : QDateTime();
}

QStringList foldersOfRun(const QString &mapFolder, const QString &modsFolder)
{
    QStringList folders;
    // The lambda gets itself as a parameter, since it cannot name itself inside its own
    // initializer. Starting at level 2, the map folder has 2, "textures" below it 1 and a folder
    // in that 0, which is added but not opened.
    const auto addBelow = [&](const QString &folder, int levels, const auto &self) -> void {
        if (folders.contains(folder))
            return;
        folders.append(folder);
        if (levels == 0)
            return;
        for (const FileOps::Entry &entry : FileOps::listFolder(folder)) {
            const QString path = Paths::withSeparator(folder) + entry.name;
            // A link leads anywhere: nothing is removed through it.
            if (entry.isFolder
                && FileOps::pathStatus(path).kind == FileOps::PathStatus::Kind::Folder)
                self(path, levels - 1, self);
        }
    };
    if (!mapFolder.isEmpty())
        addBelow(mapFolder, 2, addBelow);
    // Added without its subfolders, and not twice when it is already among the map's folders.
    if (!modsFolder.isEmpty() && !folders.contains(modsFolder))
        folders.append(modsFolder);
    return folders;
}

} // namespace Leftovers
