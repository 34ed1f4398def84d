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

namespace {
// The texts of each outcome, one column per teller (RestoreTeller's order). A restored map's text
// takes the backup (%1), the text of its saved map the new backup (%1); the others take the
// reason (%1).
struct OutcomeTexts {
    MapRestoreResult::Outcome outcome;
    const char *text[2];
};
constexpr OutcomeTexts outcomeTexts[] = {
    { MapRestoreResult::Outcome::Restored,
        { "Mapa byla obnovena ze zálohy %1.",
            "Import byl vrácen: mapa je opět taková, jaká byla před importem (záloha %1)." } },
    { MapRestoreResult::Outcome::Refused,
        { "Mapu teď nelze obnovit: %1. Nic nebylo změněno.",
            "Import teď nelze vrátit: %1. Nic nebylo změněno." } },
    { MapRestoreResult::Outcome::Failed,
        { "Mapu se nepodařilo obnovit: %1. Mapa zůstala, jaká byla.",
            "Import se nepodařilo vrátit: %1. Mapa zůstala, jaká byla." } },
};
// Added to a restored map's text: where the map that was replaced is kept.
constexpr const char *savedAsTexts[2] = {
    " Mapa, kterou záloha nahradila, je uložena jako %1.",
    " Mapa s plodinou je uložena jako %1.",
};
// Added to a restored map's text when its log line could not be written: the log's error.
constexpr const char *logProblemText = " Do protokolu to zapsat nešlo: %1";
} // namespace

RestoreMessage restoreMessage(
    const MapRestoreResult &result, const QString &backup, RestoreTeller teller)
{
    const auto column = static_cast<std::size_t>(teller);
    for (const OutcomeTexts &texts : outcomeTexts) {
        if (texts.outcome != result.outcome)
            continue;
        const QString text = QString::fromUtf8(texts.text[column]);
        if (result.outcome != MapRestoreResult::Outcome::Restored)
            return { text.arg(result.reason), true };
        RestoreMessage message { text.arg(backup), !result.logProblem.isEmpty() };
        if (!result.savedAs.isEmpty())
            message.text += QString::fromUtf8(savedAsTexts[column]).arg(result.savedAs);
        if (!result.logProblem.isEmpty())
            message.text += QString::fromUtf8(logProblemText).arg(result.logProblem);
        return message;
    }
    Q_UNREACHABLE();
    return {};
}
