#include "import/ImportRun.h"

#include "import/ImportState.h"
#include "map/LogSink.h"
#include "map/MapDocument.h"
#include "merge/DensityMap.h"
#include "merge/MapBackups.h"
#include "merge/PackageCheck.h"
#include "merge/PackageDescription.h"
#include "platform/CheckedFile.h"
#include "platform/Clock.h"
#include "platform/DiskSpace.h"
#include "platform/Error.h"
#include "platform/FileOps.h"
#include "platform/Interruption.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <optional>

namespace {
constexpr qint64 MiB = 1 << 20;
// Room left on every disk the run writes to, for the log and for what a file system needs itself.
constexpr qint64 margin = 256 << 10;

QString outcome(bool ok)
{
    return ok ? QStringLiteral(" ... OK") : QStringLiteral(" ... CHYBA");
}

PreparedImport closed()
{
    return { true, QString(), nullptr, nullptr, {} };
}

PreparedImport stoppedBefore(LogSink &log, const QString &reason)
{
    log.addLog(mergeStoppedLine(reason));
    return { false, reason, nullptr, nullptr, {} };
}

InspectedImport inspectionStopped(LogSink &log, const QString &reason)
{
    log.addLog(mergeStoppedLine(reason));
    InspectedImport inspected;
    inspected.stopReason = reason;
    return inspected;
}

// What the user is told when the price-display mod did not reach the mods folder.
QString priceModNotInstalled(const QString &reason)
{
    return QStringLiteral("MOD pro zobrazení cen plodin nebyl nainstalován: %1").arg(reason);
}

qint64 fileSize(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

// Copies the run's files into one folder. A file of the same name with other content is kept
// beside itself under the import's stamp first, so that the import can be undone completely.
// Returns the reason when a copy fails; optional copies (the price-display mod) are only logged.
class Copier {
public:
    // copied gets the target of every copy made.
    Copier(LogSink &log, const QString &stamp, QStringList &copied)
        : m_log(log)
        , m_stamp(stamp)
        , m_copied(copied)
    {
    }

    // optional is a file the run may go on without; its failure is added to notDone. root, when
    // given, is the folder the copies must stay in: a link on the way out of it stops the copies.
    QString copyAll(const QStringList &entries, const QString &targetFolder, const QString &action,
        const QString &optional = QString(), QStringList *notDone = nullptr,
        const QString &root = QString())
    {
        if (!entries.isEmpty() && !root.isEmpty() && FileOps::leadsOutOf(targetFolder, root))
            return QStringLiteral("složka \"%1\" vede odkazem mimo složku hry \"%2\"")
                .arg(targetFolder, root);
        for (const QString &entry : entries) {
            const QString target = Paths::withSeparator(targetFolder) + Paths::fileNamePart(entry);
            const bool isOptional = entry == optional;
            QString error;
            if (!keepReplaced(entry, target, &error)) {
                if (!isOptional)
                    return error;
                if (notDone)
                    notDone->append(priceModNotInstalled(error));
                continue;
            }
            const bool ok = FileOps::copyFileKeepingTime(entry, target, &error);
            m_log.addLog(action + entry + QStringLiteral(" do souboru ") + target + outcome(ok));
            if (ok) {
                m_copied.append(target);
                continue;
            }
            const QString failure = QStringLiteral("soubor \"%1\" nelze zkopírovat do \"%2\": %3")
                                        .arg(entry, target, error);
            if (!isOptional)
                return failure;
            if (notDone)
                notDone->append(priceModNotInstalled(failure));
        }
        return QString();
    }

private:
    bool keepReplaced(const QString &source, const QString &target, QString *error)
    {
        // A name the system cannot tell about may hold the user's own file: nothing replaces it
        // unkept.
        const FileOps::PathStatus status = FileOps::pathStatus(target);
        if (!status.known()) {
            *error = FileOps::unknownStatusReason(target, status);
            return false;
        }
        // A link at the name is replaced by the copy, never written through: the link itself is
        // kept, whatever it leads to (even nowhere).
        // A file of the same bytes needs no kept copy; one whose bytes cannot be compared is
        // kept (a source that cannot be read fails its copy after, leaving the target as it is).
        const bool link = status.kind == FileOps::PathStatus::Kind::Link;
        if (!link
            && (status.kind != FileOps::PathStatus::Kind::File
                || FileOps::sameContent(source, target)))
            return true;
        *error = keepReplacedFile(target, m_stamp, m_log);
        return error->isEmpty();
    }

    LogSink &m_log;
    QString m_stamp;
    QStringList &m_copied;
};

// Checks that every disk the run writes to has room for what it writes there: the backup and
// the new map, the copies with the files they replace, and a margin for each disk.
QString spaceProblem(const ImportState &state, const QString &descriptionPath)
{
    struct Need {
        QString folder;
        qint64 bytes;
    };
    const qint64 mapSize = fileSize(state.mapFile);
    const QString mapFolder = Paths::folderPart(state.mapFile);
    QList<Need> needs;
    // The written map may come out a little longer than the file read (line ends, indentation).
    needs.append({ mapFolder, mapSize + mapSize / 8 + 4 * fileSize(descriptionPath) + 64 * 1024 });
    if (state.backup)
        needs.append({ mapFolder, mapSize });
    const auto addCopies = [&](const QStringList &entries, const QString &folder) {
        for (const QString &entry : entries) {
            const QString target = Paths::withSeparator(folder) + Paths::fileNamePart(entry);
            needs.append({ folder, fileSize(entry) + fileSize(target) });
        }
    };
    addCopies(state.textureFiles, state.texturesFolder);
    addCopies(state.shaderFiles, state.shadersFolder);
    addCopies(state.modFiles, state.modsFolder);

    QList<std::pair<DiskSpace::Disk, qint64>> disks;
    for (const Need &need : std::as_const(needs)) {
        const DiskSpace::Disk disk = DiskSpace::diskOf(need.folder);
        if (disk.root.isEmpty() || disk.available < 0)
            continue; // an unknown disk: the copy itself will tell
        auto it = std::find_if(
            disks.begin(), disks.end(), [&](const auto &d) { return d.first.root == disk.root; });
        if (it == disks.end())
            disks.append({ disk, margin + need.bytes });
        else
            it->second += need.bytes;
    }
    for (const auto &[disk, bytes] : std::as_const(disks)) {
        if (bytes > disk.available) {
            const auto mb
                = [](qint64 value) { return QString::number(double(value) / MiB, 'f', 1); };
            return QStringLiteral(
                "na disku %1 není dost místa: import potřebuje %2 MB, volných je %3 MB")
                .arg(QDir::toNativeSeparators(disk.root), mb(bytes), mb(disk.available));
        }
    }
    return QString();
}
// A new layer's density map goes beside the first layer's, as big as that one: what it needs is
// checked before anything of the crop is copied. Returns the reason it cannot be made, or empty.
QString densityMapProblem(
    const MapDocument &map, const QString &gameFolder, const QString &dataFolder)
{
    const std::optional<QString> fileName = densityMapOfNewLayer(map);
    if (!fileName)
        return QString();
    // The new file number only adds digits to the name; it cannot lead elsewhere.
    if (!densityMapStaysInMapFolder(*fileName, 0))
        return QStringLiteral("název souboru výskytu plodin \"%1\" vede mimo složku mapy")
            .arg(*fileName);
    const DensityMapNames names = densityMapNames(*fileName, 0, gameFolder);
    const QString folder = Paths::folderPart(names.newPath);
    if (!FileOps::folderExists(folder))
        return QStringLiteral("složka souboru výskytu plodin \"%1\" neexistuje").arg(folder);
    if (FileOps::leadsOutOf(folder, gameFolder))
        return QStringLiteral(
            "složka souboru výskytu plodin \"%1\" vede odkazem mimo složku hry \"%2\"")
            .arg(folder, gameFolder);
    int width = 0;
    try {
        width = densityMapWidth(names);
    } catch (const PlodexError &error) {
        return error.message();
    }
    if (!isTemplateWidth(width) || !FileOps::fileExists(densityMapTemplate(dataFolder, width)))
        return QStringLiteral(
            "soubor výskytu plodin \"%1\" nelze vytvořit: chybí šablona šířky %2 (%3)")
            .arg(names.newPath)
            .arg(width)
            .arg(densityMapTemplate(dataFolder, width));
    return QString();
}
// The description's findings as one reason: the first, and how many there are in all.
QString descriptionProblem(
    const MapDocument &package, const QString &path, const QStringList &packageFiles)
{
    const QStringList findings = checkDescription(package, packageFiles);
    if (findings.isEmpty())
        return QString();
    QString reason
        = QStringLiteral("popis plodiny %1: %2").arg(Paths::fileNamePart(path), findings.first());
    if (findings.size() > 1)
        reason += QStringLiteral(" (nálezů celkem %1)").arg(findings.size());
    return reason;
}

// Every copy is written under a temporary name beside its target, and a file it replaces is
// kept under the import's stamp: a name that its folder cannot take with those suffixes would
// fail only after the backup and the copies before it.
QString nameLengthProblem(const ImportState &state, const QString &stamp)
{
    const auto check = [&](const QStringList &entries, const QString &folder) {
        for (const QString &entry : entries) {
            const QString target = Paths::withSeparator(folder) + Paths::fileNamePart(entry);
            QString problem = CheckedFile::temporaryNameProblem(target);
            if (problem.isEmpty() && (FileOps::fileExists(target) || FileOps::isLink(target)))
                problem
                    = CheckedFile::temporaryNameProblem(FileOps::freeName(target + u'.' + stamp));
            if (!problem.isEmpty())
                return problem;
        }
        return QString();
    };
    QString problem = check(state.textureFiles, state.texturesFolder);
    if (problem.isEmpty())
        problem = check(state.shaderFiles, state.shadersFolder);
    if (problem.isEmpty())
        problem = check(state.modFiles, state.modsFolder);
    return problem;
}
} // namespace

InspectedImport::InspectedImport() = default;
InspectedImport::~InspectedImport() = default;
InspectedImport::InspectedImport(InspectedImport &&) noexcept = default;
InspectedImport &InspectedImport::operator=(InspectedImport &&) noexcept = default;

QString closedReason()
{
    if (Interruption::requested())
        return Interruption::reason();
    return QStringLiteral("okno bylo zavřeno");
}

QString priceModPath(const QString &dataFolder)
{
    return Paths::withSeparator(dataFolder) + QStringLiteral(".mod") + Paths::separator()
        + QStringLiteral("PriceMod.zip");
}

InspectedImport inspectImport(ImportState &state, const QString &dataFolder, const Clock &clock,
    LogSink &log, std::unique_ptr<MapDocument> map)
{
    // What the package brings is listed first, so that the disks can be checked before anything
    // in the game changes.
    QString descriptionPath;
    QStringList packageFiles; // the names of the files at the package's top level
    if (state.mode == ImportMode::Package) {
        state.textureFiles.clear();
        state.modFiles.clear();
        state.shaderFiles.clear();
        if (state.installPriceMod)
            state.modFiles.append(priceModPath(dataFolder));
        const QString folder = Paths::withSeparator(state.importFolder);
        for (const FileOps::Entry &entry : FileOps::listFolder(state.importFolder)) {
            if (entry.isFolder)
                continue;
            const QString path = folder + entry.name;
            packageFiles.append(entry.name);
            const QString extension = Paths::upperExtension(entry.name);
            if (extension == QLatin1String(".DDS"))
                state.textureFiles.append(path);
            else if (extension == QLatin1String(".ZIP"))
                state.modFiles.append(path);
            else if (extension == QLatin1String(".XML"))
                state.shaderFiles.append(path);
            else if (extension == QLatin1String(".I3D"))
                descriptionPath = path;
        }
    }
    // Without a description there is nothing to merge: nothing is backed up or copied either.
    if (state.mode == ImportMode::Package && descriptionPath.isEmpty())
        return inspectionStopped(log, noDescriptionReason());
    if (!descriptionPath.isEmpty()) {
        if (const QString problem = descriptionSizeProblem(descriptionPath); !problem.isEmpty())
            return inspectionStopped(log, problem);
    }
    if (const QString problem = spaceProblem(state, descriptionPath); !problem.isEmpty())
        return inspectionStopped(log, problem);

    // The whole description is checked as the package check checks it, before anything is
    // backed up or copied: what the merge or the game would find wrong only once the crop's
    // files are in the game ends the run here.
    std::unique_ptr<MapDocument> package;
    if (!descriptionPath.isEmpty()) {
        package = std::make_unique<MapDocument>(loadPackageDescription(descriptionPath));
        if (const QString problem = descriptionProblem(*package, descriptionPath, packageFiles);
            !problem.isEmpty())
            return inspectionStopped(log, problem);
    }

    const QString stamp = backupStamp(clock);
    if (const QString problem = nameLengthProblem(state, stamp); !problem.isEmpty())
        return inspectionStopped(log, problem);

    // The backup is copied meanwhile on another thread, and named only at its step below; a run
    // that stops before leaves no trace of it.
    state.stamp = stamp;
    InspectedImport inspected;
    inspected.stamp = stamp;
    if (state.backup)
        inspected.backup = std::make_unique<PendingMapBackup>(state.mapFile, stamp);

    // The map is read before anything is written: a map that cannot be read (or is nested
    // beyond reason) ends the run with the game as it was. Without a description it is not needed.
    if (!map && !descriptionPath.isEmpty()) {
        try {
            map = std::make_unique<MapDocument>(MapDocument::load(state.mapFile));
        } catch (const PlodexError &error) {
            log.addLog(mergeStoppedLine(error.message()));
            throw;
        }
    }

    // A crop imported a second time (a retry after a crash, an updated package) would stand in
    // the map twice: only the user may want that, and the front end asks before the next step.
    if (package && map)
        inspected.duplicate = findCropInMap(*map, *package);

    inspected.package = std::move(package);
    inspected.map = std::move(map);
    return inspected;
}

PreparedImport finishPreparation(InspectedImport inspected, ImportState &state,
    const QString &dataFolder, LogSink &log, ImportProgress &progress, bool addAgain)
{
    if (!inspected.duplicate.isEmpty()) {
        if (!progress.keepGoing())
            return closed();
        if (!addAgain)
            return stoppedBefore(log, cropInMapReason(inspected.duplicate));
        log.addLog(QStringLiteral("Plodina %1 už v mapě je (%2), přidávám ji znovu")
                       .arg(inspected.duplicate.crop, inspected.duplicate.where()));
    }
    const QString &stamp = inspected.stamp;
    std::unique_ptr<PendingMapBackup> &backup = inspected.backup;
    std::unique_ptr<MapDocument> &package = inspected.package;
    std::unique_ptr<MapDocument> &map = inspected.map;

    // Where a new layer's density map goes is known now, before anything is backed up or copied.
    if (package && map) {
        if (const QString problem = densityMapProblem(*map, state.gameFolder, dataFolder);
            !problem.isEmpty())
            return stoppedBefore(log, problem);
    }

    if (backup) {
        progress.setAction(QStringLiteral("Zálohování mapy"));
        if (!progress.keepGoing())
            return closed();
        if (const QString problem = backup->finish(log, &state.madeBackup); !problem.isEmpty())
            return stoppedBefore(log, problem);
    }

    Copier copier(log, stamp, state.copiedFiles);
    progress.setAction(QStringLiteral("Kopírování souborů textůr"));
    if (!progress.keepGoing())
        return closed();
    QString problem = copier.copyAll(state.textureFiles, state.texturesFolder,
        QStringLiteral("Kopírování textůry "), QString(), nullptr, state.gameFolder);
    if (problem.isEmpty())
        problem = copier.copyAll(state.shaderFiles, state.shadersFolder,
            QStringLiteral("Kopírování shaderu "), QString(), nullptr, state.gameFolder);
    if (!problem.isEmpty())
        return stoppedBefore(log, problem);

    progress.setPercent(33);
    progress.setAction(QStringLiteral("Kopírování souborů MODu"));
    if (!progress.keepGoing())
        return closed();
    // The price-display mod is ours, not the crop's: the map does not name it, so the crop can
    // do without it.
    QStringList notDone;
    problem = copier.copyAll(state.modFiles, state.modsFolder, QStringLiteral("Kopírování MODu "),
        state.installPriceMod ? priceModPath(dataFolder) : QString(), &notDone);
    if (!problem.isEmpty())
        return stoppedBefore(log, problem);

    progress.setPercent(66);
    progress.setAction(QStringLiteral("Doplnění plodiny do mapy"));
    if (!progress.keepGoing())
        return closed();

    return { false, QString(), std::move(package), std::move(map), notDone };
}

MergeFolders mergeFoldersOf(const ImportState &state, const QString &dataFolder)
{
    // A merge without the run's start (the window's step alone) has a stamp of its own.
    const QString stamp = state.stamp.isEmpty() ? backupStamp(Clock::current()) : state.stamp;
    return { state.mapFile, state.gameFolder, state.tempFolder, dataFolder, stamp };
}
