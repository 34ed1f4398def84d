#include "import/MapRestore.h"

#include "import/ImportState.h"
#include "merge/MapBackups.h"
#include "platform/RunLock.h"

MapRestoreResult restoreMapUnderLock(
    const QString &mapFile, const QString &backup, const Clock &clock, LogSink &log)
{
    if (const QString problem = missingMapReason(mapFile, false); !problem.isEmpty())
        return { MapRestoreResult::Outcome::Refused, problem, QString(), QString() };
    RunLock lock;
    QString busy;
    if (!lock.take(RunLock::lockPathFor(mapFile), &busy))
        return { MapRestoreResult::Outcome::Refused, busy, QString(), QString() };
    MapRestoreResult result;
    result.reason = restoreBackup(mapFile, backup, clock, log, &result.savedAs, &result.logProblem);
    if (!result.reason.isEmpty())
        result.outcome = MapRestoreResult::Outcome::Failed;
    return result;
}
