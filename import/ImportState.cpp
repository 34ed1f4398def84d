/*
 * Turns the entries of the basic setup page into the record an import runs on. The flow is to list
 * what stands in the way, then commit the fields into the record, which ends by logging the
 * settings; between two imports the derived values are emptied again. Checking and committing
 * resolve the map path in the same way, so the map found by the check is the one the run works on.
 * The path helpers need only the game folder's text and touch no record.
 */
#include "import/ImportState.h"

#include "PlodexVersion.h"
#include "map/LogSink.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"

#include <QDir>

QString plodexVersion()
{
    // PLODEX_VERSION has to expand to a string literal, because QStringLiteral builds the string
    // at compile time.
    return QStringLiteral(PLODEX_VERSION);
}

QString yesNoText(bool value)
{
    return value ? QStringLiteral("ANO") : QStringLiteral("NE");
}

// The archive path matters most here: a folder import's commit does not assign it, so without this
// the settings block would still show the archive of the import before.
void resetForNextImport(ImportState &state)
{
    state.archive.clear();
    state.importFolder.clear();
    state.mapFile.clear();
    state.texturesFolder.clear();
    state.shadersFolder.clear();
    state.textureFiles.clear();
    state.modFiles.clear();
    state.shaderFiles.clear();
    state.stamp.clear();
    state.madeBackup.clear();
    state.copiedFiles.clear();
}

// Gathers problems instead of stopping at the first, at most one for the game and one for the
// source, so an empty source and a missing map are reported together. Changes neither the record
// nor the fields.
QStringList basicSetupProblems(const ImportState &state, const BasicSetupInput &input)
{
    QStringList problems;
    if (state.gameFolder.isEmpty()) {
        problems.append(QStringLiteral("Hra nebyla nalezena: vyberte tlačítkem \"Vyhledat\" "
                                       "složku, do které je Agrimont 2009 nainstalován."));
    } else {
        const QString mapFile = FileOps::resolvedBelow(
            Paths::withSeparator(input.mapFolderText), QStringLiteral("map01.i3d"));
        // Both values go into one arg() call, since with chained calls a folder name that itself
        // contains "%2" would be taken for a place marker.
        if (!FileOps::fileExists(mapFile))
            problems.append(
                QStringLiteral("Ve složce \"%1\" není hra Agrimont 2009, chybí v ní mapa %2: "
                               "vyberte tlačítkem \"Vyhledat\" složku, do které je hra "
                               "nainstalována.")
                    .arg(state.gameFolder,
                        QDir::toNativeSeparators(QStringLiteral("data/maps/map01.i3d"))));
    }

    const QString &source = input.sourceText;
    switch (state.mode) {
    case ImportMode::Folder:
        if (source.isEmpty())
            problems.append(QStringLiteral(
                "Není vybrána složka pro import: vyberte ji tlačítkem \"Vyhledat\"."));
        else if (!FileOps::folderExists(source))
            problems.append(QStringLiteral("Složka \"%1\" neexistuje: vyberte tlačítkem "
                                           "\"Vyhledat\" jinou.")
                                .arg(source));
        break;
    case ImportMode::Archive:
    case ImportMode::Package: {
        // Archives and packages pass the same checks; the mode changes only the wording.
        const bool package = state.mode == ImportMode::Package;
        const QString what = package ? QStringLiteral("Balíček") : QStringLiteral("Archiv ZIP");
        if (source.isEmpty())
            problems.append(
                QStringLiteral("Není vybrán %1: vyberte ho tlačítkem \"Vyhledat\".")
                    .arg(package ? QStringLiteral("balíček PKX") : QStringLiteral("archiv ZIP")));
        else if (FileOps::folderExists(source))
            problems.append(
                QStringLiteral("\"%1\" je složka, ne soubor: vyberte tlačítkem "
                               "\"Vyhledat\" %2.")
                    .arg(source,
                        package ? QStringLiteral("balíček PKX") : QStringLiteral("archiv ZIP")));
        else if (!FileOps::fileExists(source))
            problems.append(QStringLiteral("%1 \"%2\" neexistuje: vyberte tlačítkem "
                                           "\"Vyhledat\" jiný.")
                                .arg(what, source));
        break;
    }
    }
    return problems;
}

// Does not check its input, so basicSetupProblems() should have come back empty first. It leaves
// sourcePath alone, although the settings block prints it, so the caller has to set that
// beforehand.
void commitBasicSetup(ImportState &state, const BasicSetupInput &input, LogSink &log)
{
    if (state.mode == ImportMode::Folder) {
        // The user's own folder becomes the import folder directly; tempFolder plays no part in
        // it.
        state.importFolder = input.sourceText;
    } else {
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
    // Has to stay last, because the block prints the fields assigned above.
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
    // Resolved in two steps, the folder and then the file, so the file name is looked up below the
    // folder spelling already found.
    return FileOps::resolvedBelow(mapFolderFor(gameFolderText), QStringLiteral("map01.i3d"));
}

QString textureFolderFor(const QString &gameFolderText)
{
    return FileOps::resolvedBelow(gameFolderText, QStringLiteral("data\\maps\\textures\\foliage"));
}

// The folder is checked even when fileNeeded is false: restoring a backup can do without the map
// file but not without its folder. The phrases carry no full stop because callers set them inside
// a sentence.
QString missingMapReason(const QString &mapFile, bool fileNeeded)
{
    const QString folder = Paths::folderPart(mapFile);
    if (!FileOps::folderExists(folder))
        return QStringLiteral("složka mapy \"%1\" neexistuje").arg(folder);
    if (fileNeeded && !FileOps::fileExists(mapFile))
        return QStringLiteral("mapa \"%1\" neexistuje").arg(mapFile);
    return QString();
}
