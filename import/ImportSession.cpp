#include "import/ImportSession.h"

#include "import/CropRemovalRun.h"
#include "import/ImportState.h"
#include "map/LogSink.h"
#include "map/MapDocument.h"
#include "merge/CropRemoval.h"
#include "merge/FruitMerge.h"
#include "merge/Leftovers.h"
#include "merge/MapBackups.h"
#include "merge/MapHealth.h"
#include "merge/PackageCheck.h"
#include "merge/PackageDescription.h"
#include "merge/SaleStations.h"
#include "merge/TempFolder.h"
#include "platform/Clock.h"
#include "platform/ControlChars.h"
#include "platform/DiskSpace.h"
#include "platform/FileOps.h"
#include "platform/Interruption.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>

namespace {
// Copies a folder's content into another: regular files and folders only; anything else is
// told to leftOut and not read. Returns false when a copy or a folder failed.
bool copyTree(
    const QString &from, const QString &to, const std::function<void(const QString &)> &leftOut)
{
    bool ok = true;
    for (const FileOps::Entry &entry : FileOps::listFolder(from)) {
        const QString source = Paths::withSeparator(from) + entry.name;
        const QString target = Paths::withSeparator(to) + entry.name;
        const QFileInfo info(source);
        // The link test comes first because isDir() and isFile() follow links: a link to a folder
        // would otherwise be walked like a real one.
        if (info.isSymLink() || (!info.isDir() && !info.isFile())) {
            leftOut(source);
            continue;
        }
        // The copy stands before "&& ok", so it runs even after an earlier failure: one bad file
        // makes the result false but the rest is still copied. A folder that cannot be created has
        // its whole content skipped.
        if (info.isDir())
            ok = (FileOps::folderExists(target) || FileOps::createFolder(target))
                && copyTree(source, target, leftOut) && ok;
        else
            ok = FileOps::copyFileKeepingTime(source, target) && ok;
    }
    return ok;
}

// The bytes of the regular files that copyTree copies out of a folder.
qint64 treeSize(const QString &folder)
{
    qint64 size = 0;
    for (const FileOps::Entry &entry : FileOps::listFolder(folder)) {
        const QFileInfo info(Paths::withSeparator(folder) + entry.name);
        // Links are skipped as in copyTree, since size() would give the size of the target, but
        // nothing is reported here.
        if (info.isSymLink())
            continue;
        if (info.isDir())
            size += treeSize(info.filePath());
        else if (info.isFile())
            size += info.size();
    }
    return size;
}

// A package folder is held to what an archive is held to before it is unpacked: the names that
// the game can use, the bound on its size and the free space of the temporary folder's disk.
// Returns the reason, or empty.
QString folderCopyProblem(const QString &source, const QString &target, const ZipLimits &limits)
{
    if (const NameProblem name = windowsNameProblemIn(source); !name.reason.isEmpty())
        return QStringLiteral("balíček obsahuje \"%1\": %2")
            .arg(QDir::toNativeSeparators(name.path), name.reason);
    const auto mib = [](qint64 bytes) {
        QLocale czech(QLocale::Czech);
        czech.setNumberOptions(QLocale::OmitGroupSeparator);
        return czech.toString(double(bytes) / double(1 << 20), 'f', 1) + QStringLiteral(" MiB");
    };
    const qint64 size = treeSize(source);
    if (limits.maxUnpacked != ZipLimits::noBound && size > limits.maxUnpacked)
        return QStringLiteral("balíček by v dočasné složce zabral %1, víc než povolených %2")
            .arg(mib(size), mib(limits.maxUnpacked));
    const qint64 free = DiskSpace::diskOf(target).available;
    if (free >= 0 && size > free)
        return QStringLiteral(
            "balíček by v dočasné složce zabral %1, na jejím disku je volných jen %2")
            .arg(mib(size), mib(free));
    return QString();
}
// The files of a package that the run copies into the game's or the mods folders: those at its
// top level (an archive's as it would be unpacked, a folder's regular files).
QStringList copiedFilesOf(const ImportSession::CropPackage &package)
{
    QStringList names;
    if (package.isArchive) {
        names = zipTopLevelFiles(package.source);
    } else {
        for (const FileOps::Entry &entry : FileOps::listFolder(package.source)) {
            const QFileInfo info(Paths::withSeparator(package.source) + entry.name);
            if (!info.isSymLink() && info.isFile())
                names.append(entry.name);
        }
    }
    names.removeIf([](const QString &name) {
        const QString extension = Paths::upperExtension(name);
        return extension != QLatin1String(".DDS") && extension != QLatin1String(".XML")
            && extension != QLatin1String(".ZIP");
    });
    return names;
}

// Two packages of one run that bring a file of one name would put both into the same place, the
// later over the earlier, and both crops would use the later one. Returns the reason, with the
// index of the later package in second, or empty.
QString sharedFileProblem(const QList<ImportSession::CropPackage> &packages, qsizetype *second)
{
    // Names as Windows compares them: without regard to letter case.
    QHash<QString, std::pair<qsizetype, QString>> firstOf;
    for (qsizetype index = 0; index < packages.size(); ++index) {
        for (const QString &name : copiedFilesOf(packages[index])) {
            const QString key = name.toCaseFolded();
            const auto first = firstOf.constFind(key);
            if (first == firstOf.cend()) {
                firstOf.insert(key, { index, name });
                continue;
            }
            if (first->first == index)
                continue;
            *second = index;
            return QStringLiteral(
                "balíčky \"%1\" a \"%2\" přinášejí soubor stejného jména (\"%3\" a \"%4\"); "
                "v jednom importu by druhý přepsal soubor prvního")
                .arg(packages[first->first].source, packages[index].source, first->second, name);
        }
    }
    return QString();
}

// A file name as the map or a copy gives it, compared as Windows compares names: the
// separators alike, without regard to letter case.
QString comparedName(const QString &name)
{
    QString clean = name;
    clean.replace(u'\\', u'/');
    return QDir::cleanPath(clean).toCaseFolded();
}

// The file names the map's File elements give, as comparedName() has them.
QSet<QString> fileNamesOf(const MapDocument &map)
{
    QSet<QString> names;
    for (pugi::xml_node file : map.root().child("Files").children("File"))
        names.insert(comparedName(QString::fromUtf8(file.attribute("filename").value())));
    return names;
}

// Reports nothing, for a run that has no one to report to.
class SilentProgress : public ImportProgress {
public:
    void setAction(const QString &) override { }
    void setPercent(int) override { }
};

// The clock of a run of several crops: the time the run started, so that every crop's files
// are kept under one stamp.
class StoppedClock : public Clock {
public:
    explicit StoppedClock(const Clock &clock)
        : m_clock(clock)
        , m_now(clock.now())
    {
    }
    QDateTime now() const override { return m_now; }
    QString shortDateFormat() const override { return m_clock.shortDateFormat(); }
    QString longTimeFormat() const override { return m_clock.longTimeFormat(); }

private:
    const Clock &m_clock;
    QDateTime m_now;
};

// The progress of one crop of several as a share of the whole run.
class CropShareProgress : public ImportProgress {
public:
    CropShareProgress(ImportProgress &whole, qsizetype count)
        : m_whole(whole)
        , m_count(std::max<qsizetype>(count, 1))
    {
    }
    void setCrop(qsizetype index) { m_index = index; }
    void setAction(const QString &text) override { m_whole.setAction(text); }
    void setPercent(int percent) override
    {
        m_whole.setPercent(int((m_index * 100 + percent) / m_count));
    }
    bool keepGoing() override { return m_whole.keepGoing(); }

private:
    ImportProgress &m_whole;
    qsizetype m_count;
    qsizetype m_index = 0;
};
} // namespace

ImportSession::ImportSession(ImportState &state, QString dataFolder, LogSink &log)
    : m_state(state)
    , m_dataFolder(std::move(dataFolder))
    , m_log(log)
{
}

ImportSession::~ImportSession()
{
    // The plan's nodes and the documents go before the folder.
    m_inspected = InspectedImport();
    m_package.reset();
    m_map.reset();
    // Emptied while the locks are held: another run may take the folder only once it is clear.
    // A package folder of the user's own is never emptied.
    if (!m_emptiedAtEnd.isEmpty() && m_tempLock.isHeld() && m_state.mode != ImportMode::Folder)
        TempFolder::empty(m_emptiedAtEnd);
}

QString ImportSession::refusedToStart(const QString &reason)
{
    m_log.addLog(QStringLiteral("Import nelze spustit: ") + reason);
    return reason;
}

ImportSession::Refusal ImportSession::begin(const QString &mapFile)
{
    const bool usesTempFolder = m_state.mode != ImportMode::Folder;
    QString problem
        = usesTempFolder ? startProblem(mapFile, m_state.tempFolder) : missingMapReason(mapFile);
    if (!problem.isEmpty())
        return { Refusal::Kind::Start, refusedToStart(problem) };
    if (usesTempFolder) {
        if (QString busy = lockTempFolder(); !busy.isEmpty())
            return { Refusal::Kind::TempFolderBusy, busy };
    }
    if (QString busy = lockMap(mapFile); !busy.isEmpty())
        return { Refusal::Kind::MapBusy, busy };
    return {};
}

QString ImportSession::startProblem(const QString &mapFile, const QString &tempFolder)
{
    // A missing map is said as such, before a lock beside it is tried.
    if (QString problem = missingMapReason(mapFile); !problem.isEmpty())
        return problem;
    // Reached only when the map is there, so a missing map leaves the temporary folder untouched.
    return TempFolder::adopt(tempFolder);
}

QString ImportSession::lockTempFolder()
{
    QString busy;
    if (!m_tempLock.isHeld() && !m_tempLock.take(RunLock::lockPathFor(m_state.tempFolder), &busy))
        return refusedToStart(busy);
    return QString();
}

QString ImportSession::lockMap(const QString &mapFile)
{
    if (m_mapLock.isHeld())
        return QString();
    const QString lockPath = RunLock::lockPathFor(mapFile);
    // A lock file that is there before this run takes the lock was left by a run that died:
    // what it wrote since it took the lock may lie about unfinished.
    const QDateTime since = Leftovers::leftLockSince(lockPath);
    QString busy;
    if (!m_mapLock.take(lockPath, &busy))
        return refusedToStart(busy);
    m_deadRunSince = since;
    removeLeftovers();
    return QString();
}

void ImportSession::setUp(const BasicSetupInput &input)
{
    commitBasicSetup(m_state, input, m_log);
    if (m_state.mode != ImportMode::Folder)
        m_emptiedAtEnd = m_state.importFolder;
    removeLeftovers();
}

void ImportSession::keepPackageAtEnd()
{
    m_emptiedAtEnd.clear();
}

void ImportSession::emptyAtEnd()
{
    if (m_tempLock.isHeld() && m_state.mode != ImportMode::Folder
        && !m_state.importFolder.isEmpty())
        m_emptiedAtEnd = m_state.importFolder;
}

void ImportSession::removeLeftovers()
{
    // Once the map is locked (no other run works on it) and the run's folders are known.
    if (m_leftoversRemoved || !m_mapLock.isHeld() || m_state.mapFile.isEmpty())
        return;
    m_leftoversRemoved = true;
    QStringList folders
        = Leftovers::foldersOfRun(Paths::folderPart(m_state.mapFile), m_state.modsFolder);
    for (const QString &folder : { m_state.texturesFolder, m_state.shadersFolder }) {
        QString clean = folder;
        while (clean.size() > 1 && (clean.endsWith(u'/') || clean.endsWith(u'\\')))
            clean.chop(1);
        if (!clean.isEmpty() && !folders.contains(clean))
            folders.append(clean);
    }
    Leftovers::remove(folders, m_deadRunSince, m_log);
}

ImportSession::Placed ImportSession::unpackArchive(
    const ZipLimits &limits, const UnpackObserver &observer)
{
    // The leading :: picks the free function; without it the name would mean this member.
    const UnpackResult unpacked
        = ::unpackArchive(m_state.sourcePath, m_state.importFolder, m_log, observer, limits);
    if (!unpacked.folderProblem.isEmpty()) {
        m_log.addLog(mergeStoppedLine(unpacked.folderProblem));
        return { Placed::Outcome::Refused, unpacked.folderProblem };
    }
    if (unpacked.extracted.outcome != ZipExtractResult::Done)
        return { Placed::Outcome::ExtractFailed, unpacked.extracted.reason };
    return {};
}

ImportSession::Placed ImportSession::copyFolder(
    const ZipLimits &limits, const std::function<void(const QString &)> &leftOut)
{
    const QString &source = m_state.sourcePath;
    const QString &folder = m_state.importFolder;
    // Cleared before the free space is measured, so that leftovers in the folder do not count
    // against the new package.
    QString problem = clearUnpackFolder(folder);
    if (problem.isEmpty())
        problem = folderCopyProblem(source, folder, limits);
    if (!problem.isEmpty()) {
        m_log.addLog(mergeStoppedLine(problem));
        return { Placed::Outcome::Refused, problem };
    }
    // After a failure the files that could be copied stay in the folder until it is next emptied.
    if (!copyTree(source, folder, leftOut))
        return { Placed::Outcome::CopyFailed, QString() };
    return {};
}

QList<MapFinding> ImportSession::checkMap()
{
    m_map.reset();
    try {
        m_map = std::make_unique<MapDocument>(MapDocument::loadWithLines(m_state.mapFile));
        return checkMapHealth(*m_map, Paths::folderPart(m_state.mapFile), m_state.gameFolder);
    } catch (...) {
        // The preparation reads it again and says why it does not read.
        m_map.reset();
        return {};
    }
}

QStringList ImportSession::findingLines(const QList<MapFinding> &findings, qsizetype maxLength)
{
    // The findings shown in the warning and written to the log; the rest are counted.
    constexpr int findingsShown = 10;
    QStringList lines;
    for (const MapFinding &finding : findings.mid(0, findingsShown))
        lines.append(shortenedText(QStringLiteral("řádek %1: %2")
                                       .arg(finding.line)
                                       .arg(ControlChars::escaped(finding.czech)),
            maxLength));
    if (findings.size() > findingsShown)
        lines.append(QStringLiteral("… a další, celkem %1 chyb").arg(findings.size()));
    return lines;
}

QString ImportSession::answerMapFindings(const QList<MapFinding> &findings, bool goOn)
{
    if (findings.isEmpty())
        return QString();
    m_log.addLog(QStringLiteral("Mapa už obsahuje chyby, které Plodex nezpůsobil (%1):")
                     .arg(findings.size()));
    for (const QString &line : findingLines(findings, maxLogLineLength - 2))
        m_log.addLog(QStringLiteral("  ") + line);
    if (!goOn) {
        const QString reason = QStringLiteral("import nebyl spuštěn, mapa už obsahuje chyby (%1)")
                                   .arg(findings.size());
        m_log.addLog(mergeStoppedLine(reason));
        return reason;
    }
    m_log.addLog(QStringLiteral("Import pokračuje i přes chyby mapy"));
    return QString();
}

ImportSession::Inspection ImportSession::inspect(const Clock &clock)
{
    m_package.reset();
    m_cropName.clear();
    m_inspected = inspectImport(m_state, m_dataFolder, clock, m_log, std::move(m_map));
    // A run that ends here leaves no copy of the map behind, not even until the session ends.
    if (!m_inspected.stopReason.isEmpty())
        m_inspected.backup.reset();
    Inspection inspection;
    inspection.stopReason = m_inspected.stopReason;
    inspection.duplicate = m_inspected.duplicate;
    if (m_inspected.package) {
        const PackageDescription description = readPackageDescription(*m_inspected.package);
        m_cropName = description.name;
        if (m_inspected.map)
            inspection.stations
                = defaultChoices(listStations(m_inspected.map->root(), description.price));
    }
    return inspection;
}

ImportSession::Inspection ImportSession::replaceCropInMap()
{
    Inspection inspection;
    if (!m_inspected.map || !m_inspected.package || m_inspected.duplicate.isEmpty()) {
        inspection.stopReason = m_inspected.stopReason;
        return inspection;
    }
    m_log.addLog(QStringLiteral("Plodina %1 je v mapě, nahrazuji ji novou verzí").arg(m_cropName));
    const CropRemoval removal = removeCropFromMap(*m_inspected.map, m_cropName, m_log);
    if (!removal.removed) {
        // Nothing was taken out: the map in memory is as read.
        inspection.stopReason = removal.reason;
        m_inspected.stopReason = removal.reason;
        m_log.addLog(mergeStoppedLine(removal.reason));
        return inspection;
    }
    for (const QString &file : removal.unusedFiles) {
        if (!m_replacedFiles.contains(file))
            m_replacedFiles.append(file);
    }
    m_inspected.duplicate = findCropInMap(*m_inspected.map, *m_inspected.package);
    inspection.duplicate = m_inspected.duplicate;
    inspection.stations = defaultChoices(
        listStations(m_inspected.map->root(), readPackageDescription(*m_inspected.package).price));
    return inspection;
}

void ImportSession::keepAsideReplacedFiles(
    const MapDocument &written, QStringList &notDone, QList<std::pair<QString, QString>> *kept)
{
    if (m_replacedFiles.isEmpty())
        return;
    const QString mapFolder = Paths::folderPart(m_state.mapFile);
    // What the new crops name or brought again stays where it is.
    const QSet<QString> named = fileNamesOf(written);
    QSet<QString> copied;
    for (const QString &target : std::as_const(m_state.copiedFiles))
        copied.insert(comparedName(QFileInfo(target).absoluteFilePath()));
    QStringList unused;
    for (const QString &file : std::as_const(m_replacedFiles)) {
        const QString path = QFileInfo(FileOps::resolvedBelow(mapFolder, file)).absoluteFilePath();
        if (!named.contains(comparedName(file)) && !copied.contains(comparedName(path)))
            unused.append(file);
    }
    m_replacedFiles.clear();
    notDone += keepAsideUnusedFiles(unused, mapFolder, m_state.stamp, m_log, kept);
}

ImportSession::Preparation ImportSession::prepare(bool addAgain, ImportProgress &progress)
{
    PreparedImport prepared = finishPreparation(
        std::move(m_inspected), m_state, m_dataFolder, m_log, progress, addAgain);
    m_inspected = InspectedImport();
    m_notDone += prepared.notDone;
    m_package = std::move(prepared.package);
    m_map = std::move(prepared.map);
    return { prepared.closed, prepared.stopReason };
}

MergePlan ImportSession::plan()
{
    if (!m_mapAnnounced) {
        m_mapAnnounced = true;
        m_log.addLog(QStringLiteral("Načítám mapu: ") + m_state.mapFile);
    }
    if (!m_package) {
        // Without a description there is nothing to merge; the map is not even read.
        MergePlan stopped;
        stopped.stopReason = noDescriptionReason();
        m_log.addLog(mergeStoppedLine(stopped.stopReason));
        return stopped;
    }
    if (!m_map)
        m_map = std::make_unique<MapDocument>(MapDocument::load(m_state.mapFile));
    MergePlan planned
        = planMerge(*m_map, m_package.get(), mergeFoldersOf(m_state, m_dataFolder), m_log);
    return planned;
}

MergeResult ImportSession::apply(const MergePlan &plan)
{
    MergeResult result = applyPlan(plan, m_log);
    m_package.reset();
    return result;
}

MergeResult ImportSession::write(const MergePlan &plan)
{
    MergeResult result = apply(plan);
    if (result.written && m_map) {
        result = writeMergedMap(mergeFoldersOf(m_state, m_dataFolder), *m_map, m_log);
        if (result.written)
            keepAsideReplacedFiles(*m_map, result.notDone);
    }
    m_map.reset();
    result.notDone = m_notDone + result.notDone;
    m_notDone.clear();
    return result;
}

QString ImportSession::stoppedByClose()
{
    if (!m_closeLogged) {
        m_closeLogged = true;
        m_log.addLog(mergeStoppedLine(closedReason()));
    }
    return closedReason();
}

ImportSession::CropsResult ImportSession::runCrops(const CropsRequest &request)
{
    const QList<CropPackage> &packages = request.packages;
    SilentProgress silent;
    ImportProgress &progress = request.progress ? *request.progress : silent;
    qsizetype *current = request.current;
    // The backup and the price-display mod belong to the run, not to each crop: they are the
    // first crop's, and the record has them back as chosen when the run ends.
    struct Choices {
        ImportState &state;
        const bool backup = state.backup;
        const bool installPriceMod = state.installPriceMod;
        ~Choices()
        {
            state.backup = backup;
            state.installPriceMod = installPriceMod;
        }
    } choices { m_state };
    m_state.madeBackup.clear();
    m_state.copiedFiles.clear();
    m_notDone.clear();
    m_replacedFiles.clear();
    const StoppedClock runClock(*request.clock);
    CropShareProgress share(progress, packages.size());
    CropsResult result;
    const auto failedAt = [&](qsizetype index, const QString &reason) {
        result.failed = index;
        result.merge = { false, reason, {} };
        // Nothing of a run that failed is written: the merged map goes, and with it what the
        // crops replaced in it left unused.
        m_map.reset();
        m_package.reset();
        m_replacedFiles.clear();
        // A backup still being copied is dropped now, not when the session ends.
        m_inspected = InspectedImport();
        return result;
    };

    qsizetype second = 0;
    if (const QString problem = sharedFileProblem(packages, &second); !problem.isEmpty()) {
        m_log.addLog(mergeStoppedLine(problem));
        result.failed = second;
        result.merge = { false, problem, {} };
        result.placed = { Placed::Outcome::Conflict, problem };
        return result;
    }

    std::optional<MergePlan> last;
    for (qsizetype index = 0; index < packages.size(); ++index) {
        const CropPackage &package = packages[index];
        if (current)
            *current = index;
        share.setCrop(index);
        progress.startCrop(index, packages.size(), package.source);
        if (packages.size() > 1)
            m_log.addLog(QStringLiteral("Balíček %1/%2: %3")
                             .arg(index + 1)
                             .arg(packages.size())
                             .arg(package.source));
        m_state.sourcePath = package.source;
        m_state.archive = package.source;
        m_state.backup = choices.backup && index == 0;
        m_state.installPriceMod = choices.installPriceMod && index == 0;

        result.placed = package.isArchive ? unpackArchive(request.limits, request.observer)
                                          : copyFolder(request.limits, request.leftOut);
        if (result.placed.outcome != Placed::Outcome::Done) {
            if (Interruption::requested())
                stoppedByClose();
            return failedAt(index, result.placed.reason);
        }

        const Inspection inspection = inspect(runClock);
        if (!inspection.stopReason.isEmpty()) {
            progress.setPercent(100);
            return failedAt(index, inspection.stopReason);
        }
        if (index == 0 && request.checkStations) {
            if (const QString problem = request.checkStations(inspection.stations);
                !problem.isEmpty()) {
                result.refusedStations = problem;
                return failedAt(index, problem);
            }
        }
        if (!inspection.duplicate.isEmpty() && request.duplicateFound)
            request.duplicateFound(inspection.duplicate);
        if (request.replace && inspection.duplicate.isEmpty() && request.nothingToReplace)
            request.nothingToReplace(cropName());
        if (request.replace && !inspection.duplicate.isEmpty()) {
            const Inspection replaced = replaceCropInMap();
            if (!replaced.stopReason.isEmpty()) {
                progress.setPercent(100);
                return failedAt(index, replaced.stopReason);
            }
            result.replaced.append(cropName());
        }
        const Preparation prepared = prepare(request.allowDuplicate, share);
        if (prepared.closed) {
            // A window that closed ends the log itself; a request from outside is said here.
            if (Interruption::requested())
                stoppedByClose();
            return failedAt(index, closedReason());
        }
        if (!prepared.stopReason.isEmpty()) {
            progress.setPercent(100);
            return failedAt(index, prepared.stopReason);
        }
        last.emplace(plan());
        if (last->ready() && request.decideStations)
            request.decideStations(*last);
        const MergeResult merged = apply(*last);
        if (!merged.written) {
            progress.setPercent(100);
            return failedAt(index, merged.reason);
        }
    }
    if (!m_map)
        return failedAt(0, noDescriptionReason());

    // The write is the run's, no package's.
    if (current)
        *current = packages.size();
    result.merge = writeMergedMap(mergeFoldersOf(m_state, m_dataFolder), *m_map, m_log);
    if (result.merge.written)
        keepAsideReplacedFiles(*m_map, result.merge.notDone, &result.keptAside);
    m_map.reset();
    result.merge.notDone = m_notDone + result.merge.notDone;
    m_notDone.clear();
    progress.setPercent(100);
    return result;
}
