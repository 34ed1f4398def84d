#pragma once

#include <QString>
#include <QStringList>

class LogSink;

QString VersionText();
QString YesNoText(bool value);

// The import state record: the user's choices and the paths derived from them.
struct ImportState {
    bool StationsConfirmed = false;
    QString AG_ImportARC;
    QString AG_ImportPath;
    QString AG_AppPath;
    QString AG_ModsPath;
    QString AG_MapFile;
    QString AG_Textures;
    QString AG_Shaders;
    bool AG_Backup = false;
    bool AG_InstallPriceMOD = false;
    QString AG_FruitPath;
    QString TMP_Path;
    int ImportMode = 0;
    QStringList TextureList;
    QStringList ModList;
    QStringList ShaderList;
    // The import's stamp (backupStamp), set when the run starts: the map's backup and every file
    // the run replaces are kept under it.
    QString Stamp;
};

// What the basic setup page shows when Next leaves it.
struct BasicSetupInput {
    QString sourceText;      // Edit5
    QString mapFolderText;   // Edit3
    QString textureFolderText; // Edit4
    bool backup = true;      // CheckBox1
    bool installPriceMod = true; // CheckBox2
};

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
