/*
 * Takes one ImportSession through inspect, prepare, plan and write, in that order. A stop in
 * either of the first two steps becomes a result that is not written and carries the reason.
 */
#include "tests/support/ImportSupport.h"

#include "import/ImportSession.h"

MergeResult runImport(ImportState &state, const QString &dataFolder, const Clock &clock,
    LogSink &log, ImportProgress &progress, bool addAgain)
{
    ImportSession session(state, dataFolder, log);
    const ImportSession::Inspection inspection = session.inspect(clock);
    if (!inspection.stopReason.isEmpty()) {
        progress.setPercent(100);
        return { false, inspection.stopReason, {} };
    }
    const ImportSession::Preparation prepared = session.prepare(addAgain, progress);
    // The one early return that leaves the progress where it was instead of setting it to 100.
    if (prepared.closed)
        return { false, closedReason(), {} };
    if (!prepared.stopReason.isEmpty()) {
        progress.setPercent(100);
        return { false, prepared.stopReason, {} };
    }
    const MergePlan plan = session.plan();
    MergeResult result = session.write(plan);
    progress.setPercent(100);
    return result;
}
