#pragma once

#include "import/ImportState.h"

#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The basic setup page: the file or folder to import, the game and MODs folders (filled in by the
// start-up detection), the map and texture folders that follow the game folder, and the backup
// choice. The browse buttons write what the user picks into the state record.
class SetupPage : public QWidget {
    Q_OBJECT

public:
    // Runs a chooser and returns the confirmed path, or nothing when it was cancelled.
    using DialogRunner = std::function<std::optional<QString>(QFileDialog &)>;

    SetupPage(ImportState &state, DialogRunner runDialog, QWidget *parent = nullptr);

    // The program data folder. The PKX chooser starts in its ".pkx" when no source was chosen
    // yet, unless the folder is the shared one of an installed copy (shared): the user's packages
    // are not there, and the user cannot put any there; it starts in the user's downloads then.
    void setDataFolder(const QString &folder, bool shared = false)
    {
        m_dataFolder = folder;
        m_sharedDataFolder = shared;
    }
    // The folder where the PKX chooser starts when no source was chosen yet.
    QString firstPackageFolder() const;
    // Fills the game and MODs folder fields with what the start-up found.
    void showFoundFolders(const QString &gameFolderText, const QString &modsFolder);
    // Shows the captions and the browse picture of the mode.
    void showMode(ImportMode mode);
    // The source field names an existing file (a folder for a folder import).
    bool sourceExists(ImportMode mode) const;
    QString sourceText() const;
    // The game folder field as shown (the start-up's finding, or what the user chose).
    QString gameFolderText() const;
    void clearSource();
    // A source chosen without the chooser (the file the program was started with): into the
    // record and the source field, as a confirmed chooser puts it.
    void chooseSourcePath(const QString &path);
    // What Next commits; the price MOD choice lives on the welcome page.
    BasicSetupInput input(bool installPriceMod) const;

    // The browse button's picture for a mode.
    static QPixmap sourcePicture(ImportMode mode);

signals:
    void sourceChanged();

private:
    QFileDialog &folderDialog();
    QFileDialog &fileDialog();
    void chooseGameFolder();
    void chooseModsFolder();
    void chooseSource();
    void followGameFolder();

    ImportState &m_state;
    DialogRunner m_runDialog;
    QString m_dataFolder;
    bool m_sharedDataFolder = false;

    QLabel *m_setupText = nullptr;
    QGroupBox *m_sourceBox = nullptr;
    QLabel *m_sourceLabel = nullptr;
    QLineEdit *m_sourceEdit = nullptr;
    QPushButton *m_sourceButton = nullptr;
    QGroupBox *m_settingsBox = nullptr;
    QLineEdit *m_gameFolderEdit = nullptr;
    QLineEdit *m_modsFolderEdit = nullptr;
    QPushButton *m_gameFolderButton = nullptr;
    QPushButton *m_modsFolderButton = nullptr;
    QCheckBox *m_backupCheck = nullptr;
    QGroupBox *m_foldersBox = nullptr;
    QLineEdit *m_mapFolderEdit = nullptr;
    QLineEdit *m_texturesFolderEdit = nullptr;
    QFileDialog *m_folderDialog = nullptr; // made when first opened
    QFileDialog *m_fileDialog = nullptr;
};
