/*
 * Removes a crop from a map file under a lock and sets aside the files that only it used. The
 * order protects the user's data: lock, load, change in memory, back up, save, and only then touch
 * the unused files. A failure before the save leaves the map file as it was. Refusals come back as
 * an outcome, while errors of loading and saving are logged and thrown on. Files that could not be
 * set aside are collected in notDone and do not undo the removal.
 */
#include "import/CropRemovalRun.h"

#include "import/ImportState.h"
#include "map/LogSink.h"
#include "map/MapDocument.h"
#include "merge/CropRemoval.h"
#include "merge/Leftovers.h"
#include "merge/MapBackups.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/RunLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
QString stoppedLine(const QString &reason)
{
    return QStringLiteral("Odebrání plodiny přerušeno: ") + reason;
}

// A name that the map gives relative to its folder and that stays inside it without following
// links: no folder above, no root, no drive.
bool staysInMapFolder(const QString &fileName)
{
    if (fileName.isEmpty() || QDir::isAbsolutePath(fileName) || fileName.startsWith(u'/')
        || fileName.startsWith(u'\\') || (fileName.size() > 1 && fileName[1] == u':'))
        return false;
    // Both kinds of slash separate folders in a map's names. Whole parts are compared, so
    // "textures\..\x.dds" is refused while "a..b.dds" passes.
    QString relative = fileName;
    relative.replace(u'\\', u'/');
    const QStringList parts = relative.split(u'/');
    return !parts.contains(QStringLiteral(".."));
}
} // namespace

QStringList keepAsideUnusedFiles(const QStringList &fileNames, const QString &mapFolder,
    const QString &stamp, LogSink &log, QList<std::pair<QString, QString>> *kept)
{
    QStringList notDone;
    const QString folder = QDir::cleanPath(QFileInfo(mapFolder).absoluteFilePath());
    for (const QString &fileName : fileNames) {
        const QString path = FileOps::resolvedBelow(mapFolder, fileName);
        // The link test comes besides the existence test so that a link whose target is gone is
        // still handled.
        if (!FileOps::isLink(path) && !FileOps::fileExists(path))
            continue; // nothing of it is in the game
        // The name is judged first as it is written, then as the cleaned absolute path, then by
        // the folder it lies in. A file that fails one of these tests is left in place and
        // reported, and the loop goes on with the next.
        if (!staysInMapFolder(fileName)
            || !FileOps::isWithin(QDir::cleanPath(QFileInfo(path).absoluteFilePath()), folder)
            || FileOps::leadsOutOf(Paths::folderPart(path), mapFolder)) {
            const QString problem
                = QStringLiteral("soubor \"%1\" leží mimo složku mapy \"%2\"; zůstává na místě")
                      .arg(path, mapFolder);
            log.addLog(problem);
            notDone.append(problem);
            continue;
        }
        QString keptAs;
        // The original is removed below only after it has been kept under the stamped name; if
        // keeping it fails, it stays where it is.
        if (const QString problem = keepReplacedFile(path, stamp, log, &keptAs);
            !problem.isEmpty()) {
            notDone.append(problem);
            continue;
        }
        QFile file(path);
        const bool removed = file.remove();
        log.addLog(QStringLiteral("Odstranění souboru ") + path
            + (removed ? QStringLiteral(" ... OK") : QStringLiteral(" ... CHYBA")));
        if (!removed) {
            notDone.append(
                QStringLiteral("soubor \"%1\" nelze odstranit: %2").arg(path, file.errorString()));
            continue;
        }
        // Only files that were both kept and removed are listed; kept may be null when the caller
        // does not want the list.
        if (kept)
            kept->append({ path, keptAs });
    }
    return notDone;
}

RemovalRunResult runCropRemoval(const RemovalRequest &request, const Clock &clock, LogSink &log)
{
    RemovalRunResult result;
    // Fills in the one result object, so what was set earlier, such as cropsInMap or madeBackup,
    // is returned along with the outcome.
    const auto ended = [&](RemovalRunResult::Outcome outcome, const QString &reason) {
        result.outcome = outcome;
        result.reason = reason;
        return result;
    };
    if (const QString problem = missingMapReason(request.mapFile); !problem.isEmpty())
        return ended(RemovalRunResult::Outcome::Refused, problem);
    // One run at a time on a map, as for an import or a restore.
    RunLock mapLock;
    RunLock tempLock;
    QString busy;
    const QString mapLockPath = RunLock::lockPathFor(request.mapFile);
    // Asked before the lock is taken, while a lock left by a run that died can still be seen. The
    // time is passed to Leftovers::remove below.
    const QDateTime deadRunSince = Leftovers::leftLockSince(mapLockPath);
    if (!mapLock.take(mapLockPath, &busy))
        return ended(RemovalRunResult::Outcome::Refused, busy);
    if (!request.tempFolder.isEmpty()
        && !tempLock.take(RunLock::lockPathFor(request.tempFolder), &busy))
        return ended(RemovalRunResult::Outcome::Refused, busy);
    // What runs that died left unfinished beside the map's files goes, as an import removes it.
    Leftovers::remove(
        Leftovers::foldersOfRun(Paths::folderPart(request.mapFile), QString()), deadRunSince, log);

    // One stamp serves the backup and the files kept aside, so what belongs to the same removal
    // can be recognised by name.
    const QString stamp = backupStamp(clock);
    log.addLog(QStringLiteral("Načítám mapu: ") + request.mapFile);
    MapDocument map;
    try {
        map = MapDocument::load(request.mapFile);
    } catch (const PlodexError &error) {
        log.addLog(stoppedLine(error.message()));
        throw;
    }
    const CropRemoval removal = removeCropFromMap(map, request.crop, log);
    // Set before the outcome is decided, because the caller lists these crops when the wanted one
    // is not in the map.
    result.cropsInMap = removal.cropsInMap;
    if (!removal.removed)
        return ended(removal.cropMissing ? RemovalRunResult::Outcome::NotInMap
                                         : RemovalRunResult::Outcome::Failed,
            removal.reason);

    // The map as it was is kept first, as an import keeps it; the lock is held throughout.
    if (request.backup) {
        // Without a backup that was asked for, the map is not written; until here the crop is gone
        // only from the document in memory.
        if (const QString problem = backUpMap(request.mapFile, stamp, log, &result.madeBackup);
            !problem.isEmpty()) {
            log.addLog(stoppedLine(problem));
            return ended(RemovalRunResult::Outcome::Failed, problem);
        }
    }
    log.addLog(QStringLiteral("Zapisuji mapu: ") + request.mapFile);
    try {
        // When saving throws, the unused files have not been touched, so the old map still finds
        // all it names.
        map.save(request.mapFile);
    } catch (const PlodexError &error) {
        log.addLog(stoppedLine(error.message()));
        throw;
    }
    result.notDone = keepAsideUnusedFiles(
        removal.unusedFiles, Paths::folderPart(request.mapFile), stamp, log, &result.keptAside);
    return result;
}
