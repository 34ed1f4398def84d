/*
 * Creates the main window on a throw-away world and compares what it shows with its record, its
 * log and the design. A test plants the game or an old log first and creates the window after
 * that, because the folders are looked up and the log header is written at start-up. Controls are
 * found by object name, so the names are part of what is checked. The world is declared before the
 * window in each test and so outlives it, which matters because the window's log and dialogs lead
 * into the world.
 */
#include "PlodexVersion.h"
#include "app/WizardWindow.h"
#include "app/pages/SetupPage.h"
#include "import/ImportState.h"
#include "import/Startup.h"
#include "platform/Paths.h"
#include "tests/app/WidgetLookup.h"
#include "tests/app/window/WindowFixture.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

// Start-up of the main window on a fake environment, and the window as designed.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void startupFindsTheGame();
    void startupWithoutTheGame();
    void startupWithoutALogFolder();
    void designState();
    void componentsCarryTheirNames();
    void fixedDialogFrame();
    void updatePageAddress_data();
    void updatePageAddress();
    void modeLabelsDoNothing();
};

void TestMainWindow::startupFindsTheGame()
{
    WindowFixture world;
    world.installGame();
    auto form = world.createWindow();

    const ImportState &state = form->state();
    QCOMPARE(state.gameFolder, world.gameFolder());
    QCOMPARE(widget<QLineEdit>(*form, "gameFolderEdit")->text(), world.gameFolder());
    // The map and texture folders are not searched for on their own: both are fixed paths below
    // the game folder.
    QCOMPARE(widget<QLineEdit>(*form, "mapFolderEdit")->text(),
        Paths::join(world.gameFolder(), QStringLiteral("data\\maps")));
    QCOMPARE(widget<QLineEdit>(*form, "texturesFolderEdit")->text(),
        Paths::join(world.gameFolder(), QStringLiteral("data\\maps\\textures\\foliage")));
    // The mods folder hangs on the user's documents folder, not on the game folder.
    const QString mods
        = Paths::join(world.documentsFolder(), QStringLiteral("My Games\\Agrimont2009\\mods"));
    QCOMPARE(state.modsFolder, mods);
    QCOMPARE(widget<QLineEdit>(*form, "modsFolderEdit")->text(), mods);
    QVERIFY(!QFileInfo::exists(mods)); // shown, never created
    QCOMPARE(state.tempFolder, Paths::join(world.appDataFolder(), QStringLiteral("AG2009 Plodex")));
    // Unlike the mods folder, the temporary folder is created during start-up.
    QVERIFY(QFileInfo(state.tempFolder).isDir());

    // Every other field of the record is empty.
    QCOMPARE(state.mode, ImportMode::Archive);
    QVERIFY(state.sourcePath.isEmpty() && state.archive.isEmpty() && state.mapFile.isEmpty());
    QVERIFY(
        state.textureFiles.isEmpty() && state.modFiles.isEmpty() && state.shaderFiles.isEmpty());
    // The record's flags are still false although both check boxes start checked (see
    // designState): the record does not take them over at start-up.
    QVERIFY(!state.backup && !state.installPriceMod);

    QCOMPARE(widget<QLabel>(*form, "versionLabel")->text(), QStringLiteral("verze 1.0.5"));
    QCOMPARE(world.logMessages(),
        QStringList { QStringLiteral("-----=*( Plodex verze 1.0.5 )*=-----") });
    QVERIFY(world.errors.isEmpty());
}

void TestMainWindow::startupWithoutTheGame()
{
    WindowFixture world;
    // An old log is kept; the header follows it.
    TestSupport::writeFile(world.logFile(), "[01.01.2009 (10:00:00)] stary radek\r\n");
    auto form = world.createWindow();

    const QString notFound = QStringLiteral("Hra nebyla na vašem počítači nalezena!");
    // The notice is text for the field only. The record keeps an empty path, so an empty
    // gameFolder is the sign that no game was found.
    QVERIFY(form->state().gameFolder.isEmpty());
    QCOMPARE(widget<QLineEdit>(*form, "gameFolderEdit")->text(), notFound);
    // Folders of a game that was not found are no folders: the notice stays in its own field.
    QCOMPARE(widget<QLineEdit>(*form, "mapFolderEdit")->text(), QString());
    QCOMPARE(widget<QLineEdit>(*form, "texturesFolderEdit")->text(), QString());
    // The old line comes back without its stamp, because logMessages() strips the time from each
    // line.
    QCOMPARE(world.logMessages(),
        (QStringList { QStringLiteral("stary radek"),
            QStringLiteral("-----=*( Plodex verze 1.0.5 )*=-----") }));
    QVERIFY(world.errors.isEmpty());
}

// No folder can hold the log: the user is told why at once, not after an import went unlogged.
void TestMainWindow::startupWithoutALogFolder()
{
    WindowFixture world;
    const QString problem = QStringLiteral("Záznam importu plodex.log nelze uložit");
    const QString log = world.logFile();
    // The window is built directly with a start-up function of its own, since the world by itself
    // has no log problem to report. The rest of the information is the world's normal detection.
    WizardWindow form([&] {
        StartupInfo info = world.detect();
        info.logFile = log;
        info.logProblem = problem;
        return info;
    });
    QCOMPARE(world.errors, QStringList { problem });
    // The path lies in the world like any other test's log, so the missing file shows that the
    // window goes by logProblem and does not try to write.
    QVERIFY(!QFileInfo::exists(log));
}

void TestMainWindow::designState()
{
    WindowFixture world;
    auto form = world.createWindow();

    QCOMPARE(form->currentPage(), 0);
    QVERIFY(widget<QPushButton>(*form, "nextButton")->isEnabled());
    QCOMPARE(widget<QPushButton>(*form, "nextButton")->text(), QStringLiteral("&Další"));
    // The window is not shown in this test, so isVisible() would be false for every control;
    // isHidden() tells whether the button itself was hidden.
    QVERIFY(!widget<QPushButton>(*form, "backButton")->isHidden());
    QVERIFY(widget<QPushButton>(*form, "backButton")->isEnabled());
    QCOMPARE(widget<QPushButton>(*form, "backButton")->text(), QStringLiteral("&Zpět"));
    QVERIFY(widget<QPushButton>(*form, "cancelButton")->isEnabled());
    QCOMPARE(widget<QPushButton>(*form, "cancelButton")->text(), QStringLiteral("S&torno"));

    QVERIFY(widget<QToolButton>(*form, "packageModeButton")->isChecked());
    QVERIFY(widget<QToolButton>(*form, "packageModeButton")->isEnabled());
    QVERIFY(!widget<QToolButton>(*form, "archiveModeButton")->isChecked()
        && !widget<QToolButton>(*form, "folderModeButton")->isChecked());
    // Only the package mode can be picked in the design; the other two buttons and their labels
    // are disabled.
    QVERIFY(!widget<QToolButton>(*form, "archiveModeButton")->isEnabled()
        && !widget<QToolButton>(*form, "folderModeButton")->isEnabled());
    QVERIFY(!widget<QLabel>(*form, "archiveModeLabel")->isEnabled()
        && !widget<QLabel>(*form, "folderModeLabel")->isEnabled());
    QVERIFY(widget<QLabel>(*form, "packageModeLabel")->font().bold());
    QVERIFY(!widget<QLabel>(*form, "archiveModeLabel")->font().bold()
        && !widget<QLabel>(*form, "folderModeLabel")->font().bold());
    QVERIFY(widget<QCheckBox>(*form, "backupCheck")->isChecked()
        && widget<QCheckBox>(*form, "priceModCheck")->isChecked());

    // Fonts at the designed pixel heights.
    QCOMPARE(widget<QLabel>(*form, "welcomeText")->font().pixelSize(), 13);
    QCOMPARE(widget<QLabel>(*form, "setupText")->font().pixelSize(), 13);
    QCOMPARE(widget<QLabel>(*form, "creditLabel")->font().pixelSize(), 13);
    QVERIFY(widget<QLabel>(*form, "creditLabel")->font().bold());
    QCOMPARE(widget<QLabel>(*form, "versionLabel")->font().pixelSize(), 11);

    // The source field: read-only, yellow, bold from its group box.
    QVERIFY(widget<QLineEdit>(*form, "sourceEdit")->isReadOnly());
    QVERIFY(widget<QLineEdit>(*form, "sourceEdit")->font().bold());
    // A group box passes its font on to its children, so the label and the button stay in normal
    // weight only by having a font of their own.
    QVERIFY(!widget<QLabel>(*form, "sourceLabel")->font().bold()
        && !widget<QPushButton>(*form, "sourceButton")->font().bold());
    QCOMPARE(widget<QLineEdit>(*form, "sourceEdit")->palette().color(QPalette::Base),
        QColor(255, 255, 0));
    for (QLineEdit *edit : { widget<QLineEdit>(*form, "gameFolderEdit"),
             widget<QLineEdit>(*form, "modsFolderEdit"), widget<QLineEdit>(*form, "mapFolderEdit"),
             widget<QLineEdit>(*form, "texturesFolderEdit"),
             widget<QLineEdit>(*form, "sourceEdit") }) {
        // Read-only and without focus, the fields can be neither typed into nor reached with Tab;
        // the paths come from start-up and the choosers.
        QVERIFY(edit->isReadOnly());
        QCOMPARE(edit->focusPolicy(), Qt::NoFocus);
    }
    QCOMPARE(
        widget<QGroupBox>(*form, "settingsBox")->title(), QStringLiteral(" Nastavení importu "));
    QCOMPARE(widget<QGroupBox>(*form, "foldersBox")->title(),
        QStringLiteral(" Složky použité pro import "));

    // The choosers are made when first opened, under their names and with their captions; the
    // folder chooser serves both folder buttons.
    QVERIFY(!form->findChild<QFileDialog *>(QStringLiteral("folderDialog")));
    QVERIFY(!form->findChild<QFileDialog *>(QStringLiteral("fileDialog")));
    // click() works on an enabled button even while its page is not the current one and the window
    // is not shown. No answer is scripted here, so each chooser is recorded and then counts as
    // cancelled.
    widget<QPushButton>(*form, "gameFolderButton")->click();
    widget<QPushButton>(*form, "modsFolderButton")->click();
    widget<QPushButton>(*form, "sourceButton")->click();
    const QList<ScriptedDialogs::Chooser> &opened = world.dialogs.choosers;
    QCOMPARE(opened.size(), 3);
    QCOMPARE(opened[0].name, QStringLiteral("folderDialog"));
    QCOMPARE(opened[0].title, QStringLiteral("Výběr složky"));
    QCOMPARE(opened[0].mode, QFileDialog::Directory);
    // The same dialog object served both folder buttons; equal names alone would not prove that.
    QCOMPARE(opened[1].dialog, opened[0].dialog);
    QCOMPARE(opened[2].name, QStringLiteral("fileDialog"));
    QCOMPARE(opened[2].title, QStringLiteral("Otevřít ZIP soubor"));
    QCOMPARE(opened[2].mode, QFileDialog::ExistingFile);
    // The ZIP filter appears although the package button is down: the mode enters the record only
    // with Next, and until then it is still Archive, its first value. After Next in package mode
    // the filter is for PKX files.
    QCOMPARE(opened[2].filters, QStringList { QStringLiteral("archívy ZIP (*.zip)") });
    for (ImportMode mode : { ImportMode::Archive, ImportMode::Folder, ImportMode::Package })
        QCOMPARE(SetupPage::sourcePicture(mode).size(), QSize(16, 16));
}

void TestMainWindow::componentsCarryTheirNames()
{
    WindowFixture world;
    auto form = world.createWindow();

    // Tests look controls up by these names, so renaming a control means changing them here and in
    // each lookup.
    const char *names[] = { "banner", "pageStack", "buttonBar", "creditLabel", "versionLabel",
        "nextButton", "cancelButton", "backButton", "welcomeText", "archiveModeButton",
        "folderModeButton", "packageModeButton", "archiveModeLabel", "folderModeLabel",
        "packageModeLabel", "priceModCheck", "setupText", "sourceBox", "sourceLabel", "sourceEdit",
        "sourceButton", "settingsBox", "gameFolderLabel", "modsFolderLabel", "gameFolderEdit",
        "modsFolderEdit", "gameFolderButton", "modsFolderButton", "backupCheck", "foldersBox",
        "mapFolderLabel", "texturesFolderLabel", "mapFolderEdit", "texturesFolderEdit",
        "folderDialog", "fileDialog" };
    // The choosers exist once opened (and cancelled).
    widget<QPushButton>(*form, "gameFolderButton")->click();
    widget<QPushButton>(*form, "sourceButton")->click();
    // The name is passed on as the failure text, so a missing component is told by name.
    for (const char *name : names)
        QVERIFY2(form->findChild<QObject *>(QLatin1String(name)), name);

    // The place in this list is the page number that currentPage() and setPageEntryAction() use: 0
    // is the welcome page, 1 the setup, 2 the extraction and 5 the import.
    const char *pages[] = { "welcomePage", "setupPage", "extractionPage", "fileSelectorPage",
        "xmlEditorPage", "importPage" };
    auto *notebook = form->findChild<QStackedWidget *>(QStringLiteral("pageStack"));
    QCOMPARE(notebook->count(), 6);
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(notebook->widget(i)->objectName(), QLatin1String(pages[i]));
        // Each page is 8 pixels smaller both ways than the stack, which measures 700 by 410.
        QCOMPARE(notebook->widget(i)->size(), QSize(692, 402));
    }
    // Controls of the basic setup page sit in their group boxes.
    QCOMPARE(widget<QLineEdit>(*form, "sourceEdit")->parentWidget(),
        widget<QGroupBox>(*form, "sourceBox"));
    QCOMPARE(widget<QLineEdit>(*form, "gameFolderEdit")->parentWidget(),
        widget<QGroupBox>(*form, "settingsBox"));
    QCOMPARE(widget<QLineEdit>(*form, "mapFolderEdit")->parentWidget(),
        widget<QGroupBox>(*form, "foldersBox"));
    // The banner, the page stack and the button bar fill the window from top to bottom without a
    // gap: 150 + 410 + 40 = 600.
    QCOMPARE(widget<QLabel>(*form, "banner")->geometry(), QRect(0, 0, 700, 150));
    QCOMPARE(widget<QStackedWidget>(*form, "pageStack")->geometry(), QRect(0, 150, 700, 410));
    QCOMPARE(widget<QFrame>(*form, "buttonBar")->geometry(), QRect(0, 560, 700, 40));
    // geometry() is relative to the parent widget, so these positions are not window coordinates.
    QCOMPARE(widget<QPushButton>(*form, "nextButton")->geometry(), QRect(520, 5, 75, 27));
    QCOMPARE(widget<QToolButton>(*form, "packageModeButton")->geometry(), QRect(324, 302, 88, 88));
}

void TestMainWindow::fixedDialogFrame()
{
    WindowFixture world;
    auto form = world.createWindow();

    QCOMPARE(form->windowTitle(), QStringLiteral("Agrimont 2009 Plodex"));
    // Equal minimum and maximum sizes keep the user from resizing the window, which the fixed
    // positions of the controls rely on.
    QCOMPARE(form->size(), QSize(700, 600));
    QCOMPARE(form->minimumSize(), QSize(700, 600));
    QCOMPARE(form->maximumSize(), QSize(700, 600));
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QCOMPARE(form->palette().color(QPalette::Window), QColor(Qt::white));
}

// Both labels lead to the same address, so one test body serves them with the name as its data.
void TestMainWindow::updatePageAddress_data()
{
    QTest::addColumn<QString>("label");
    QTest::newRow("credit") << QStringLiteral("creditLabel");
    QTest::newRow("version") << QStringLiteral("versionLabel");
}

void TestMainWindow::updatePageAddress()
{
    QFETCH(QString, label);
    WindowFixture world;
    auto form = world.createWindow();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    QTest::mouseClick(form->findChild<QLabel *>(label), Qt::LeftButton);
    // The scripted dialogs keep the address instead of opening a browser. The macro is a string
    // literal, so the compiler joins it with the query that carries the version.
    QCOMPARE(world.dialogs.opened,
        QList<QUrl> { QUrl(QStringLiteral(PLODEX_UPDATE_URL "?verze=1.0.5")) });
    // Nothing is logged.
    QCOMPARE(world.logMessages().size(), 1);
}

void TestMainWindow::modeLabelsDoNothing()
{
    WindowFixture world;
    auto form = world.createWindow();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Both are disabled in the design and would ignore a click anyway; enabled, they show that the
    // label itself does nothing.
    widget<QToolButton>(*form, "archiveModeButton")->setEnabled(true);
    widget<QLabel>(*form, "archiveModeLabel")->setEnabled(true);
    QTest::mouseClick(widget<QLabel>(*form, "archiveModeLabel"), Qt::LeftButton);
    QTest::mouseClick(widget<QLabel>(*form, "packageModeLabel"), Qt::LeftButton);
    QVERIFY(widget<QToolButton>(*form, "packageModeButton")->isChecked());
    QVERIFY(!widget<QToolButton>(*form, "archiveModeButton")->isChecked());
    QVERIFY(widget<QLabel>(*form, "packageModeLabel")->font().bold());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
