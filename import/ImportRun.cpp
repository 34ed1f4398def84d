#include "import/ImportRun.h"

#include "app/ImportState.h"
#include "app/LogSink.h"
#include "import/MapDocument.h"
#include "import/PackageDescription.h"
#include "platform/Clock.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"

#include <memory>

namespace {
const int packageMode = 2;

QString outcome(bool ok)
{
    return ok ? QStringLiteral(" ... OK") : QStringLiteral(" ... CHYBA");
}

// Copies each entry into the folder, keeping its time, with one log line each.
void copyAll(const QStringList &entries, const QString &targetFolder, const QString &action, LogSink &log)
{
    for (const QString &entry : entries) {
        const QString target = Paths::withSeparator(targetFolder) + Paths::fileNamePart(entry);
        const bool ok = FileOps::copyFileKeepingTime(entry, target);
        log.AddLog(action + entry + QStringLiteral(" do souboru ") + target + outcome(ok));
    }
}

PreparedImport closed()
{
    return {true, nullptr};
}
} // namespace

QString priceModPath(const QString &dataFolder)
{
    return Paths::withSeparator(dataFolder) + QStringLiteral(".mod") + Paths::separator()
        + QStringLiteral("PriceMod.zip");
}

PreparedImport prepareImport(ImportState &state, const QString &dataFolder, const Clock &clock, LogSink &log,
                             ImportProgress &progress)
{
    if (state.AG_Backup) {
        progress.setAction(QStringLiteral("Zálohování mapy"));
        if (!progress.keepGoing())
            return closed();
        const QString backup = state.AG_MapFile + u'.' + backupStamp(clock);
        const bool ok = FileOps::copyFileKeepingTime(state.AG_MapFile, backup);
        log.AddLog(QStringLiteral("Zálohování mapy ") + state.AG_MapFile + QStringLiteral(" do souboru ") + backup
                   + outcome(ok));
    }

    std::unique_ptr<MapDocument> package;
    if (state.ImportMode == packageMode) {
        state.TextureList.clear();
        state.ModList.clear();
        state.ShaderList.clear();
        if (state.AG_InstallPriceMOD)
            state.ModList.append(priceModPath(dataFolder));
        const QString folder = Paths::withSeparator(state.AG_ImportPath);
        for (const FileOps::Entry &entry : FileOps::listFolder(state.AG_ImportPath)) {
            if (entry.isFolder)
                continue;
            const QString path = folder + entry.name;
            const QString extension = Paths::upperExtension(entry.name);
            if (extension == QLatin1String(".DDS"))
                state.TextureList.append(path);
            else if (extension == QLatin1String(".ZIP"))
                state.ModList.append(path);
            else if (extension == QLatin1String(".XML"))
                state.ShaderList.append(path);
            else if (extension == QLatin1String(".I3D"))
                package = std::make_unique<MapDocument>(MapDocument::load(path));
        }
    }

    // A crop name or price that the station lists cannot take would only be found at the end of
    // the merge, after the crop's files are in the game.
    if (package) {
        const PackageDescription description = readPackageDescription(*package);
        QString problem = description.hasName ? nameProblem(description.name) : QString();
        if (problem.isEmpty() && description.hasPrice)
            problem = priceProblem(description.price);
        if (!problem.isEmpty()) {
            log.AddLog(mergeStoppedLine(problem));
            return {false, nullptr, problem};
        }
    }

    progress.setAction(QStringLiteral("Kopírování souborů textůr"));
    if (!progress.keepGoing())
        return closed();
    copyAll(state.TextureList, state.AG_Textures, QStringLiteral("Kopírování textůry "), log);
    copyAll(state.ShaderList, state.AG_Shaders, QStringLiteral("Kopírování shaderu "), log);

    progress.setPercent(33);
    progress.setAction(QStringLiteral("Kopírování souborů MODu"));
    if (!progress.keepGoing())
        return closed();
    copyAll(state.ModList, state.AG_ModsPath, QStringLiteral("Kopírování MODu "), log);

    progress.setPercent(66);
    progress.setAction(QStringLiteral("Doplnění plodiny do mapy"));
    if (!progress.keepGoing())
        return closed();

    return {false, std::move(package)};
}

MergeResult mergeImport(const ImportState &state, const QString &dataFolder, std::unique_ptr<MapDocument> package,
                        LogSink &log, StationChooser &chooser)
{
    MergeResult result;
    if (package) {
        const MergeFolders folders{state.AG_MapFile, state.AG_AppPath, state.TMP_Path, dataFolder};
        result = mergeFruit(folders, std::move(package), log, chooser);
    } else {
        // Without a description there is nothing to merge; the map is not even read.
        result.reason = QStringLiteral("balíček neobsahuje popis plodiny (soubor .i3d)");
        log.AddLog(mergeStoppedLine(result.reason));
    }
    return result;
}

MergeResult runImport(ImportState &state, const QString &dataFolder, const Clock &clock, LogSink &log,
                      ImportProgress &progress, StationChooser &chooser)
{
    PreparedImport prepared = prepareImport(state, dataFolder, clock, log, progress);
    if (prepared.closed)
        return {false, QStringLiteral("okno bylo zavřeno")};
    if (!prepared.reason.isEmpty()) {
        progress.setPercent(100);
        return {false, prepared.reason};
    }
    MergeResult result = mergeImport(state, dataFolder, std::move(prepared.package), log, chooser);
    progress.setPercent(100);
    return result;
}
