#pragma once

#include "app/WizardWindow.h"
#include "import/Startup.h"
#include "tests/app/ScriptedDialogs.h"
#include "tests/support/TestSupport.h"

#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <utility>

// A throw-away world for one window: a Wine-style prefix (optionally holding the game), a user
// documents folder, an application-data folder and a program data folder, all inside one
// temporary folder, with the environment pointing at them. On Windows, whose start-up reads the
// real registry and shell folders, the same search runs on the uninstall entries the world
// planted and on its folders.
class WindowFixture {
public:
    WindowFixture();
    ~WindowFixture();

    // Registers the game in the prefix's uninstall entries and creates its executable and a small
    // map (data/maps/map01.i3d); until then the prefix holds no game.
    void installGame();
    // Installs the demo's sample game instead (see ::installSampleGame), with a small stand-in
    // for every other file its map names, so that the map has nothing to be warned about.
    SampleGame installSampleGame(const QString &mapSource, const QString &densityTemplate);
    // The stand-ins, relative to the map folder.
    QStringList standIns() const { return m_standIns; }

    // Start-up's detection in this world.
    StartupInfo detect() const;
    // Creates the window on this environment; its log goes into the temporary folder, its
    // questions, messages, choosers and dialogs into dialogs.
    std::unique_ptr<WizardWindow> createWindow();

    QString root() const { return m_dir.path(); }
    QString gameFolder() const; // native path of the installed game
    QString logFile() const; // native
    QString dataFolder() const; // holds ".pkx"; native, as start-up gives it
    QString documentsFolder() const; // native, as the shell gives it
    QString appDataFolder() const; // native, as the shell gives it

    // The log's lines without their time stamps, read back from the file.
    QStringList logMessages() const;

    // Errors the window reported instead of showing an error box.
    QStringList errors;
    // What the windows of this world asked and showed, and the script that answers.
    ScriptedDialogs dialogs;

private:
    // Plants an uninstall entry naming the game's executable at its real path.
    void registerGame(const QString &name, const QString &executable);

    QTemporaryDir m_dir;
    FakeWinePrefix m_prefix;
    ScopedEnvironment m_environment;
    QString m_gameFolder;
    QStringList m_standIns;
    // The uninstall entries planted for Windows's search: name and DisplayIcon, in order.
    QList<std::pair<QString, QString>> m_uninstallEntries;
};
