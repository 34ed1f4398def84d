#pragma once

#include <QString>
#include <QStringList>

class LogSink;

QString plodexVersion();
QString yesNoText(bool value);

// Where the crop comes from: a ZIP archive, a folder, or a PKX package (the only one the wizard
// offers today).
enum class ImportMode {
    Archive,
    Folder,
    Package,
};

// The import state record: the user's choices and the paths derived from them.
struct ImportState {
    // The chosen archive or package, unpacked into tempFolder (empty for a folder import).
    QString archive;
    // The folder whose files are imported: tempFolder after unpacking, or the chosen folder.
    QString importFolder;
    QString gameFolder;
    QString modsFolder;
    QString mapFile;
    QString texturesFolder;
    QString shadersFolder;
    // Keep a copy of the map before changing it.
    bool backup = false;
    bool installPriceMod = false;
    // The file or folder the user chose, as typed.
    QString sourcePath;
    QString tempFolder;
    ImportMode mode = ImportMode::Archive;
    // The files the run copies into the textures, the shaders and the mods folders.
    QStringList textureFiles;
    QStringList modFiles;
    QStringList shaderFiles;
    // The import's stamp (backupStamp), set when the run starts: the map's backup and every file
    // the run replaces are kept under it.
    QString stamp;
    // The backup of the map this run made, so that the run can be undone: set by the backup step,
    // emptied by the front end (or the session's run) as a run starts.
    QString madeBackup;
    // The files the run copied into the game's and the mods folders (their targets), in the
    // order of the copies; emptied as madeBackup is.
    QStringList copiedFiles;
};

// Readies the record for another import in the same window: what the user chose (the mode, the
// game, mods and temporary folders, the backup and price-display mod choices, the last source,
// where the chooser starts) stays; what one import derived or did is emptied.
void resetForNextImport(ImportState &state);

// What the basic setup page shows when Next leaves it.
struct BasicSetupInput {
    QString sourceText; // the source field
    QString mapFolderText; // the map folder field
    QString textureFolderText; // the textures folder field
    bool backup = true; // "Vytvořit zálohu původního souboru mapy"
    bool installPriceMod = true; // "Instalovat MOD pro zobrazení cen plodin"
};

// Why the basic setup cannot be committed as it stands, one Czech sentence a problem: no game
// was found or chosen, the game folder holds no map (data/maps/map01.i3d, found as the game
// finds it), the chosen source is missing or of the wrong kind. Empty when Next may go on.
QStringList basicSetupProblems(const ImportState &state, const BasicSetupInput &input);

// Commits the basic setup page into the record and writes the settings block.
void commitBasicSetup(ImportState &state, const BasicSetupInput &input, LogSink &log);
// The twelve lines of the settings block.
void writeSettingsBlock(const ImportState &state, LogSink &log);

// The map and texture folders that follow the game folder field, each name found as the game
// finds it: the exact spelling when it exists, else without regard to letter case.
QString mapFolderFor(const QString &gameFolderText);
// The map scene file "map01.i3d" in the map folder of a game folder.
QString mapFileFor(const QString &gameFolderText);
QString textureFolderFor(const QString &gameFolderText);
// Why nothing can be done to the map file: its folder is missing, or (unless the file may be
// missing) the file itself. A Czech phrase; empty when both are there.
QString missingMapReason(const QString &mapFile, bool fileNeeded = true);
