#include "import/ImportSession.h"

#include "import/ImportState.h"
#include "map/LogSink.h"
#include "map/MapDocument.h"
#include "merge/FruitMerge.h"
#include "merge/TempFolder.h"
#include "platform/DiskSpace.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <QLocale>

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

// A package folder is held to what an archive is held to before it is unpacked: the bound on its
// size and the free space of the temporary folder's disk. Returns the reason, or empty.
QString folderCopyProblem(const QString &source, const QString &target, const ZipLimits &limits)
{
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
    QString busy;
    if (!m_mapLock.isHeld() && !m_mapLock.take(RunLock::lockPathFor(mapFile), &busy))
        return busy;
    return QString();
}

void ImportSession::setUp(const BasicSetupInput &input)
{
    commitBasicSetup(m_state, input, m_log);
    m_emptiedAtEnd = m_state.importFolder;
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

MergeResult ImportSession::run(
    const Clock &clock, ImportProgress &progress, StationChooser &chooser)
{
    return runImport(m_state, m_dataFolder, clock, m_log, progress, chooser);
}
