#include "import/MapRestore.h"

#include "import/ImportState.h"
#include "map/LogSink.h"
#include "merge/Leftovers.h"
#include "merge/MapBackups.h"
#include "platform/Interruption.h"
#include "platform/Paths.h"
#include "platform/RunLock.h"

MapRestoreResult restoreMapUnderLock(const QString &mapFile, const QString &backup,
    const Clock &clock, LogSink &log, const QString &modsFolder)
{
    if (const QString problem = missingMapReason(mapFile, false); !problem.isEmpty())
        return { MapRestoreResult::Outcome::Refused, problem, QString(), QString() };
    const QString lockPath = RunLock::lockPathFor(mapFile);
    const QDateTime deadRunSince = Leftovers::leftLockSince(lockPath);
    RunLock lock;
    QString busy;
    if (!lock.take(lockPath, &busy))
        return { MapRestoreResult::Outcome::Refused, busy, QString(), QString() };
    Leftovers::remove(
        Leftovers::foldersOfRun(Paths::folderPart(mapFile), modsFolder), deadRunSince, log);
    MapRestoreResult result;
    result.reason = restoreBackup(mapFile, backup, clock, log, &result.savedAs, &result.logProblem);
    if (!result.reason.isEmpty()) {
        result.outcome = MapRestoreResult::Outcome::Failed;
        if (Interruption::requested())
            log.addLog(QStringLiteral("Obnovení mapy přerušeno: ") + Interruption::reason());
    }
    return result;
}
