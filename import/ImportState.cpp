#include "import/ImportState.h"

#include "PlodexVersion.h"
#include "map/LogSink.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"

QString VersionText()
{
    return QStringLiteral(PLODEX_VERSION);
}

QString YesNoText(bool value)
{
    return value ? QStringLiteral("ANO") : QStringLiteral("NE");
}

void commitBasicSetup(ImportState &state, const BasicSetupInput &input, LogSink &log)
{
    if (state.ImportMode == 1) {
        state.AG_ImportPath = input.sourceText;
    } else {
        state.AG_ImportPath = state.TMP_Path;
        state.AG_ImportARC = input.sourceText;
    }
    // The game finds its files without regard to letter case; so does Plodex.
    state.AG_MapFile = FileOps::resolvedBelow(
        Paths::withSeparator(input.mapFolderText), QStringLiteral("map01.i3d"));
    state.AG_Textures = Paths::withSeparator(input.textureFolderText);
    state.AG_Shaders = FileOps::resolvedBelow(
        Paths::withSeparator(input.mapFolderText), QStringLiteral("shaders"));
    state.AG_Backup = input.backup;
    state.AG_InstallPriceMOD = input.installPriceMod;
    writeSettingsBlock(state, log);
}

void writeSettingsBlock(const ImportState &state, LogSink &log)
{
    log.AddLog(QStringLiteral("Nastavení importu:"));
    log.AddLog(QStringLiteral("AG_ImportPath      = ") + state.AG_ImportPath);
    log.AddLog(QStringLiteral("AG_ImportARC       = ") + state.AG_ImportARC);
    log.AddLog(QStringLiteral("AG_MapFile         = ") + state.AG_MapFile);
    log.AddLog(QStringLiteral("AG_Textures        = ") + state.AG_Textures);
    log.AddLog(QStringLiteral("AG_Shaders         = ") + state.AG_Shaders);
    log.AddLog(QStringLiteral("AG_AppPath         = ") + state.AG_AppPath);
    log.AddLog(QStringLiteral("AG_FruitPath       = ") + state.AG_FruitPath);
    log.AddLog(QStringLiteral("AG_ModsPath        = ") + state.AG_ModsPath);
    log.AddLog(QStringLiteral("TMP_Path           = ") + state.TMP_Path);
    log.AddLog(QStringLiteral("AG_Backup          = ") + YesNoText(state.AG_Backup));
    log.AddLog(QStringLiteral("AG_InstallPriceMOD = ") + YesNoText(state.AG_InstallPriceMOD));
}

QString mapFolderFor(const QString &gameFolderText)
{
    return FileOps::resolvedBelow(gameFolderText, QStringLiteral("data\\maps"));
}

QString mapFileFor(const QString &gameFolderText)
{
    return FileOps::resolvedBelow(mapFolderFor(gameFolderText), QStringLiteral("map01.i3d"));
}

QString textureFolderFor(const QString &gameFolderText)
{
    return FileOps::resolvedBelow(gameFolderText, QStringLiteral("data\\maps\\textures\\foliage"));
}

QString missingMapReason(const QString &mapFile, bool fileNeeded)
{
    const QString folder = Paths::folderPart(mapFile);
    if (!FileOps::folderExists(folder))
        return QStringLiteral("složka mapy \"%1\" neexistuje").arg(folder);
    if (fileNeeded && !FileOps::fileExists(mapFile))
        return QStringLiteral("mapa \"%1\" neexistuje").arg(mapFile);
    return QString();
}
