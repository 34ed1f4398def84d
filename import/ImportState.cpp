/*
 * Commits the basic setup page into the shared ImportState, logs the result and derives map paths
 * from a game folder. commitBasicSetup() fills in the source, map, texture and shader paths and
 * the two options, then writeSettingsBlock() logs the record. The mode and the temporary, game,
 * mods and source paths are read here but not set, so they must be in the record beforehand.
 * missingMapReason() turns an unusable map path into a phrase for the user.
 */
#include "import/ImportState.h"

#include "PlodexVersion.h"
#include "map/LogSink.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"

QString plodexVersion()
{
    return QStringLiteral(PLODEX_VERSION);
}

QString yesNoText(bool value)
{
    return value ? QStringLiteral("ANO") : QStringLiteral("NE");
}

void commitBasicSetup(ImportState &state, const BasicSetupInput &input, LogSink &log)
{
    if (state.mode == ImportMode::Folder) {
        state.importFolder = input.sourceText;
    } else {
        // An archive or package is imported from the folder it is unpacked into, so tempFolder
        // must already be set; the typed text names the archive itself.
        state.importFolder = state.tempFolder;
        state.archive = input.sourceText;
    }
    // The game finds its files without regard to letter case; so does Plodex.
    state.mapFile = FileOps::resolvedBelow(
        Paths::withSeparator(input.mapFolderText), QStringLiteral("map01.i3d"));
    state.texturesFolder = Paths::withSeparator(input.textureFolderText);
    state.shadersFolder = FileOps::resolvedBelow(
        Paths::withSeparator(input.mapFolderText), QStringLiteral("shaders"));
    state.backup = input.backup;
    state.installPriceMod = input.installPriceMod;
    // Comes last so that the log shows the values just committed, not those of an earlier pass
    // through the page.
    writeSettingsBlock(state, log);
}

void writeSettingsBlock(const ImportState &state, LogSink &log)
{
    log.addLog(QStringLiteral("Nastavení importu:"));
    log.addLog(QStringLiteral("AG_ImportPath      = ") + state.importFolder);
    log.addLog(QStringLiteral("AG_ImportARC       = ") + state.archive);
    log.addLog(QStringLiteral("AG_MapFile         = ") + state.mapFile);
    log.addLog(QStringLiteral("AG_Textures        = ") + state.texturesFolder);
    log.addLog(QStringLiteral("AG_Shaders         = ") + state.shadersFolder);
    log.addLog(QStringLiteral("AG_AppPath         = ") + state.gameFolder);
    log.addLog(QStringLiteral("AG_FruitPath       = ") + state.sourcePath);
    log.addLog(QStringLiteral("AG_ModsPath        = ") + state.modsFolder);
    log.addLog(QStringLiteral("TMP_Path           = ") + state.tempFolder);
    log.addLog(QStringLiteral("AG_Backup          = ") + yesNoText(state.backup));
    log.addLog(QStringLiteral("AG_InstallPriceMOD = ") + yesNoText(state.installPriceMod));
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
    // The folder is tested first, so a missing folder is reported as such and not as a missing
    // map.
    const QString folder = Paths::folderPart(mapFile);
    if (!FileOps::folderExists(folder))
        return QStringLiteral("složka mapy \"%1\" neexistuje").arg(folder);
    // With fileNeeded false an absent map passes, which lets restoreMapUnderLock() put a backup
    // where no map is left.
    if (fileNeeded && !FileOps::fileExists(mapFile))
        return QStringLiteral("mapa \"%1\" neexistuje").arg(mapFile);
    return QString();
}
