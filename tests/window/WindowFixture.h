#pragma once

#include "app/TForm1.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A throw-away world for one window: a Wine-style prefix (optionally holding the game), a user
// documents folder, an application-data folder and a program data folder, all inside one
// temporary folder, with the environment pointing at them.
class WindowFixture {
public:
    WindowFixture();
    ~WindowFixture();

    // Registers the game in the prefix's uninstall entries and creates its executable.
    void installGame();

    // Creates the window on this environment; its log goes into the temporary folder.
    std::unique_ptr<TForm1> createForm();

    QString root() const { return m_dir.path(); }
    QString gameFolder() const;   // native path of the installed game
    QString logFile() const;
    QString dataFolder() const;   // holds ".pkx"
    QString documentsFolder() const;
    QString appDataFolder() const;

    // The log's lines without their time stamps, read back from the file.
    QStringList logMessages() const;

    // Errors the window reported instead of showing an error box.
    QStringList errors;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldEnvironment[4];
};
