#include "import/Unpacking.h"

#include "map/LogSink.h"
#include "merge/TempFolder.h"
#include "platform/OpenForReading.h"
#include "platform/RunLock.h"

#include <QDir>
#include <QFile>

QString clearUnpackFolder(const QString &folder)
{
    // A folder that cannot be emptied completely would mix old files into the package.
    QString problem = TempFolder::adopt(folder);
    if (problem.isEmpty())
        problem = TempFolder::empty(folder);
    return problem;
}

UnpackResult unpackArchive(const QString &archive, const QString &folder, LogSink &log,
    const UnpackObserver &observer, const ZipLimits &limits)
{
    UnpackResult result;
    ExtractionProgress progress(archive, log);
    result.folderProblem = clearUnpackFolder(folder);
    if (!result.folderProblem.isEmpty())
        return result;
    if (!observer(UnpackReport { UnpackReport::Kind::FolderReady, nullptr, progress })) {
        result.extracted.outcome = ZipExtractResult::Stopped;
        return result;
    }
    // The whole-archive bar takes this maximum at the archive-start report: an archive that
    // gives no report leaves the bars as they were.
    progress.setTotalMaximum(zipTotalSize(archive));
    result.extracted = zipExtract(
        archive, folder,
        [&](const ZipReport &report) {
            progress.apply(report);
            return observer(UnpackReport { UnpackReport::Kind::Zip, &report, progress });
        },
        limits);
    result.extractFailed = progress.extractFailed;
    if (result.extracted.outcome == ZipExtractResult::NotAnArchive) {
        // The reader says nothing about such a file; the log and the user are told here.
        QFile file;
        QString reason;
        result.extracted.reason = openForReading(file, archive, anySize, &reason)
            ? QStringLiteral("soubor \"%1\" není archiv ZIP").arg(QDir::toNativeSeparators(archive))
            : QStringLiteral("soubor \"%1\" nelze otevřít: %2")
                  .arg(QDir::toNativeSeparators(archive), reason);
        log.addLog(QStringLiteral("Rozbalování archívu selhalo: ") + result.extracted.reason);
    }
    return result;
}

UnpackResult unpackArchiveUnderLock(const QString &archive, const QString &folder, LogSink &log,
    const UnpackObserver &observer, const ZipLimits &limits)
{
    RunLock lock;
    QString busy;
    if (!lock.take(RunLock::lockPathFor(folder), &busy)) {
        UnpackResult result;
        result.folderBusy = busy;
        return result;
    }
    return unpackArchive(archive, folder, log, observer, limits);
}
