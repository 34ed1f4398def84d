#include "import/ImportSession.h"

#include "import/ImportState.h"
#include "map/LogSink.h"
#include "map/MapDocument.h"
#include "merge/FruitMerge.h"
#include "merge/Leftovers.h"
#include "merge/PackageCheck.h"
#include "merge/TempFolder.h"
#include "platform/Clock.h"
#include "platform/DiskSpace.h"
#include "platform/FileOps.h"
#include "platform/Interruption.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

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
        if (info.isSymLink() || (!info.isDir() && !info.isFile())) {
            leftOut(source);
            continue;
        }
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
    bool addAgain(const CropInMap &crop) override { return m_whole.addAgain(crop); }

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
    // Emptied while the locks are held: another run may take the folder only once it is clear.
    if (!m_emptiedAtEnd.isEmpty())
        TempFolder::empty(m_emptiedAtEnd);
}

QString ImportSession::startProblem(const QString &mapFile, const QString &tempFolder)
{
    // A missing map is said as such, before a lock beside it is tried.
    if (QString problem = missingMapReason(mapFile); !problem.isEmpty())
        return problem;
    return TempFolder::adopt(tempFolder);
}

QString ImportSession::lockTempFolder()
{
    QString busy;
    if (!m_tempLock.isHeld() && !m_tempLock.take(RunLock::lockPathFor(m_state.tempFolder), &busy))
        return busy;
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
        return busy;
    m_deadRunSince = since;
    removeLeftovers();
    return QString();
}

void ImportSession::setUp(const BasicSetupInput &input)
{
    commitBasicSetup(m_state, input, m_log);
    m_emptiedAtEnd = m_state.importFolder;
    removeLeftovers();
}

void ImportSession::emptyAtEnd()
{
    if (m_tempLock.isHeld() && !m_state.importFolder.isEmpty())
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
    QString problem = clearUnpackFolder(folder);
    if (problem.isEmpty())
        problem = folderCopyProblem(source, folder, limits);
    if (!problem.isEmpty()) {
        m_log.addLog(mergeStoppedLine(problem));
        return { Placed::Outcome::Refused, problem };
    }
    if (!copyTree(source, folder, leftOut))
        return { Placed::Outcome::CopyFailed, QString() };
    return {};
}

PreparedImport ImportSession::prepare(const Clock &clock, ImportProgress &progress)
{
    return prepareImport(m_state, m_dataFolder, clock, m_log, progress);
}

MergeResult ImportSession::merge(PreparedImport prepared, StationChooser &chooser)
{
    MergeResult result = mergeImport(m_state, m_dataFolder, std::move(prepared.package), m_log,
        chooser, std::move(prepared.map));
    result.notDone = prepared.notDone + result.notDone;
    return result;
}

ImportSession::CropsResult ImportSession::runCrops(const QList<CropPackage> &packages,
    const ZipLimits &limits, const UnpackObserver &observer,
    const std::function<void(const QString &)> &leftOut, const Clock &clock,
    ImportProgress &progress, StationChooser &chooser, qsizetype *current)
{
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
    const StoppedClock runClock(clock);
    CropShareProgress share(progress, packages.size());
    CropsResult result;
    const auto failedAt = [&](qsizetype index, const QString &reason) {
        result.failed = index;
        result.merge = { false, reason, {} };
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

    std::unique_ptr<MapDocument> map;
    QStringList notDone;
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

        result.placed
            = package.isArchive ? unpackArchive(limits, observer) : copyFolder(limits, leftOut);
        if (result.placed.outcome != Placed::Outcome::Done) {
            if (Interruption::requested())
                m_log.addLog(mergeStoppedLine(closedReason()));
            return failedAt(index, result.placed.reason);
        }

        PreparedImport prepared
            = prepareImport(m_state, m_dataFolder, runClock, m_log, share, std::move(map));
        if (prepared.closed) {
            // A window that closed ends the log itself; a request from outside is said here.
            if (Interruption::requested())
                m_log.addLog(mergeStoppedLine(closedReason()));
            return failedAt(index, closedReason());
        }
        if (!prepared.stopReason.isEmpty()) {
            progress.setPercent(100);
            return failedAt(index, prepared.stopReason);
        }
        notDone += prepared.notDone;
        if (index == 0)
            m_log.addLog(QStringLiteral("Načítám mapu: ") + m_state.mapFile);
        if (!prepared.map)
            prepared.map = std::make_unique<MapDocument>(MapDocument::load(m_state.mapFile));
        map = std::move(prepared.map);
        const MergeResult merged = mergeIntoMap(
            *map, prepared.package.get(), mergeFoldersOf(m_state, m_dataFolder), m_log, chooser);
        if (!merged.written) {
            progress.setPercent(100);
            return failedAt(index, merged.reason);
        }
    }
    if (!map)
        return failedAt(0, noDescriptionReason());

    // The write is the run's, no package's.
    if (current)
        *current = packages.size();
    result.merge = writeMergedMap(mergeFoldersOf(m_state, m_dataFolder), *map, m_log);
    result.merge.notDone = notDone + result.merge.notDone;
    progress.setPercent(100);
    return result;
}
