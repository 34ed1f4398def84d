/*
 * Walks through the wizard as a user would, with simulated clicks and keys on a shown window, and
 * checks the page reached, the buttons, the record, the questions and the log. init() opens a
 * window on a world with the game installed, and openWindow() ties the scripted dialogs to
 * m_answer and m_answerYes, which a test sets before the click that needs them. Tests that go past
 * the setup page first put in their own entry actions with setPageEntryAction(), so their stub
 * packages are never unpacked. cleanup() fails a test that leaves a reported error behind.
 */
#include "app/WizardWindow.h"
#include "app/pages/SetupPage.h"
#include "import/Startup.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "tests/app/WidgetLookup.h"
#include "tests/app/window/WindowFixture.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace {
// Log lines as logMessages() gives them, without the time stamp.
const QString kCancelLine = QStringLiteral("Ukončno stisknutím tlačítka Storno");
const QString kEndLine = QStringLiteral("---------------=*( KONEC! )*=---------------");

// The close question n times, as the scripted dialogs keep it: "Ne" its default.
QStringList closeAsked(int n)
{
    // With n = 0 the list is empty, which is how the tests say that no question was asked.
    return QStringList(n, QStringLiteral("Ne: Opravdu chcete ukončit import?"));
}
} // namespace

// The choosers, the page flow, the buttons and the closing of the window.
class TestPageFlow : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each test and each data row, so no row sees the
    // files, the log or the answers of another world.
    void init();
    void cleanup();

    void packageChooserStartsInPkxFolder();
    void packageChooserReturnsToLastPackage();
    void cancelledChooserChangesNothing();
    void gameFolderChooserDerivesFolders();
    void modsFolderChooser();
    void modeClickEmptiesSourceAndKeepsNext();

    void backHiddenAfterReturningToWelcome();
    void basicSetupEntry_data();
    void basicSetupEntry();
    void vanishedSourceDisablesNext();
    void packageModeSkipsSelector();
    void settingsBlockWrittenOnEveryPass();
    void cancelOnWelcomeClosesWithoutQuestion();
    void cancelOnBasicSetupAsks();
    void escapeActsAsCancel();
    void closeWithoutQuestion_data();
    void closeWithoutQuestion();
    void failingEntryActionIsReported();
    void setupProblemsKeepThePage_data();
    void setupProblemsKeepThePage();

private:
    // A window on the world, its choosers and questions answered by the test, what it asked
    // and showed kept in the world's dialogs.
    void openWindow();
    // Picks a package through the chooser, as the user would.
    void choosePackage(const QString &path);
    // Answers the next chooser with the path (nothing: cancelled) and records what it showed.
    void answerChooser(std::optional<QString> path);

    // What the choosers opened with.
    const QList<ScriptedDialogs::Chooser> &seen() const { return m_world->dialogs.choosers; }
    QStringList notices() const { return m_world->dialogs.messageTexts(); }
    QStringList asked() const { return m_world->dialogs.asked(); }

    // Declared before m_form so that the window is destroyed first: its dialogs and its log belong
    // to the world.
    std::unique_ptr<WindowFixture> m_world;
    std::unique_ptr<WizardWindow> m_form;
    // The path for the choosers, empty for a cancel. It stays until it is changed, so one value
    // can answer several choosers in a row.
    std::optional<QString> m_answer;
    // The answer to each question: true for "Ano", false for "Ne".
    bool m_answerYes = false;
};

void TestPageFlow::init()
{
    m_world = std::make_unique<WindowFixture>();
    m_world->installGame();
    openWindow();
}

void TestPageFlow::openWindow()
{
    m_form = m_world->createWindow();
    ScriptedDialogs &dialogs = m_world->dialogs;
    // Drops whatever was recorded while the window was created, so the counts in the tests start
    // at zero.
    dialogs.clearRecords();
    // Both functions read the members when the dialog opens, not now, so a test can change its
    // answer between two clicks.
    dialogs.choose = [this](QFileDialog &) { return m_answer; };
    dialogs.answer = [this](const ScriptedDialogs::Question &) { return m_answerYes; };
    m_form->show();
    // The mouse clicks and keys that follow need a window that is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestPageFlow::cleanup()
{
    // Checked before the world is destroyed, since the list lives in it. A test that provokes an
    // error on purpose has to compare the list and clear it itself.
    QVERIFY2(m_world->errors.isEmpty(), qPrintable(m_world->errors.join(u'\n')));
    m_form.reset();
    m_world.reset();
}

void TestPageFlow::answerChooser(std::optional<QString> path)
{
    m_answer = std::move(path);
}

void TestPageFlow::choosePackage(const QString &path)
{
    // The setup page has to be the current one, as the click goes to a button on that page.
    answerChooser(path);
    QTest::mouseClick(widget<QPushButton>(*m_form, "sourceButton"), Qt::LeftButton);
}

void TestPageFlow::packageChooserStartsInPkxFolder()
{
    QTest::mouseClick(
        widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton); // the package mode is fixed
    const QString package = m_world->root() + QStringLiteral("/baliky/kukurice.pkx");
    // Four bytes are enough: the file only has to exist here, and its content is not read before
    // unpacking.
    TestSupport::writeFile(package, "PK\3\4");
    choosePackage(package);

    QCOMPARE(seen().size(), 1);
    QCOMPARE(seen()[0].title, QStringLiteral("Otevřít ZIP soubor"));
    QCOMPARE(seen()[0].filters, QStringList { QStringLiteral("soubory PKX (*.pkx)") });
    // With no package chosen yet, the chooser starts in ".pkx" below the data folder. QDir brings
    // the native path into the form the chooser records.
    QCOMPARE(
        seen()[0].folder, QDir(m_world->dataFolder() + QStringLiteral("/.pkx")).absolutePath());
    QCOMPARE(m_form->state().sourcePath, package);
    QCOMPARE(widget<QLineEdit>(*m_form, "sourceEdit")->text(), package);
    QVERIFY(widget<QPushButton>(*m_form, "nextButton")->isEnabled());
}

void TestPageFlow::packageChooserReturnsToLastPackage()
{
    QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);
    const QString folder = m_world->root() + QStringLiteral("/baliky");
    const QString package = folder + QStringLiteral("/kukurice.pkx");
    TestSupport::writeFile(package, "PK\3\4");
    // Any file is taken: its kind shows only when it is unpacked.
    const QString notAPackage = folder + QStringLiteral("/popis.txt");
    TestSupport::writeFile(notAPackage, "text");
    // The first choice sets the starting point that the second chooser is then checked for.
    choosePackage(package);
    choosePackage(notAPackage);

    QCOMPARE(seen().size(), 2);
    // seen()[1] holds what the second chooser opened with, before its own answer was taken: the
    // folder of the first package, with that file already selected.
    QCOMPARE(seen()[1].folder, QDir(folder).absolutePath());
    QCOMPARE(seen()[1].selected,
        QStringList { QDir(folder).absoluteFilePath(QStringLiteral("kukurice.pkx")) });
    QCOMPARE(widget<QLineEdit>(*m_form, "sourceEdit")->text(), notAPackage);
}

void TestPageFlow::cancelledChooserChangesNothing()
{
    QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);
    const QString package = m_world->root() + QStringLiteral("/kukurice.pkx");
    TestSupport::writeFile(package, "PK\3\4");
    choosePackage(package);
    // This one answer cancels all three choosers opened in the loop.
    answerChooser(std::nullopt);
    for (QPushButton *button : { widget<QPushButton>(*m_form, "sourceButton"),
             widget<QPushButton>(*m_form, "gameFolderButton"),
             widget<QPushButton>(*m_form, "modsFolderButton") })
        QTest::mouseClick(button, Qt::LeftButton);

    // One chooser that was confirmed and three that were cancelled.
    QCOMPARE(seen().size(), 4);
    QCOMPARE(widget<QLineEdit>(*m_form, "sourceEdit")->text(), package);
    QCOMPARE(m_form->state().sourcePath, package);
    QCOMPARE(widget<QLineEdit>(*m_form, "gameFolderEdit")->text(), m_world->gameFolder());
    QCOMPARE(m_form->state().gameFolder, m_world->gameFolder());
    QVERIFY(widget<QPushButton>(*m_form, "nextButton")->isEnabled());
}

void TestPageFlow::gameFolderChooserDerivesFolders()
{
    QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);
    const QString other = m_world->root() + QStringLiteral("/jina hra");
    // An empty folder is enough: the choice is taken as it is, and whether it holds the game is
    // looked at only when Next is pressed.
    QDir().mkpath(other);
    answerChooser(other);
    QTest::mouseClick(widget<QPushButton>(*m_form, "gameFolderButton"), Qt::LeftButton);

    QCOMPARE(seen().size(), 1);
    QCOMPARE(seen()[0].title, QStringLiteral("Výběr složky"));
    // The chooser opens at the present game folder, so the user starts from where the game was
    // found.
    QCOMPARE(seen()[0].folder, QDir(m_world->gameFolder()).absolutePath());
    QCOMPARE(m_form->state().gameFolder, other);
    QCOMPARE(widget<QLineEdit>(*m_form, "gameFolderEdit")->text(), other);
    // A new game folder moves both derived folders with it, so the three fields keep naming the
    // same installation.
    QCOMPARE(widget<QLineEdit>(*m_form, "mapFolderEdit")->text(),
        Paths::join(other, QStringLiteral("data\\maps")));
    QCOMPARE(widget<QLineEdit>(*m_form, "texturesFolderEdit")->text(),
        Paths::join(other, QStringLiteral("data\\maps\\textures\\foliage")));
}

void TestPageFlow::modsFolderChooser()
{
    QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);
    const QString mods = m_world->root() + QStringLiteral("/mody");
    QDir().mkpath(mods);
    // Kept to show that the mods folder stands alone: choosing it must not move the folders
    // derived from the game.
    const QString mapFolder = widget<QLineEdit>(*m_form, "mapFolderEdit")->text();
    answerChooser(mods);
    QTest::mouseClick(widget<QPushButton>(*m_form, "modsFolderButton"), Qt::LeftButton);

    QCOMPARE(m_form->state().modsFolder, mods);
    QCOMPARE(widget<QLineEdit>(*m_form, "modsFolderEdit")->text(), mods);
    QCOMPARE(widget<QLineEdit>(*m_form, "mapFolderEdit")->text(), mapFolder);
}

void TestPageFlow::modeClickEmptiesSourceAndKeepsNext()
{
    // Choose a package on page 1, go back and press the mode button that is already down.
    QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);
    const QString package = m_world->root() + QStringLiteral("/kukurice.pkx");
    TestSupport::writeFile(package, "PK\3\4");
    choosePackage(package);
    QTest::mouseClick(widget<QPushButton>(*m_form, "backButton"), Qt::LeftButton);
    QTest::mouseClick(widget<QToolButton>(*m_form, "packageModeButton"), Qt::LeftButton);

    QVERIFY(widget<QToolButton>(*m_form, "packageModeButton")->isChecked());
    // A click on the button that is already down counts as a choice of mode too and empties the
    // field.
    QVERIFY(widget<QLineEdit>(*m_form, "sourceEdit")->text().isEmpty());
    // Field and record part here: the text is gone but the record keeps the path, which later
    // gives the chooser its starting point.
    QCOMPARE(m_form->state().sourcePath, package);
    QVERIFY(widget<QPushButton>(*m_form, "nextButton")->isEnabled());
    QVERIFY(widget<QLabel>(*m_form, "packageModeLabel")->font().bold());

    // Another mode button moves the bold label along with it.
    widget<QToolButton>(*m_form, "folderModeButton")->setEnabled(true);
    QTest::mouseClick(widget<QToolButton>(*m_form, "folderModeButton"), Qt::LeftButton);
    QVERIFY(widget<QToolButton>(*m_form, "folderModeButton")->isChecked()
        && !widget<QToolButton>(*m_form, "packageModeButton")->isChecked());
    QVERIFY(widget<QLabel>(*m_form, "folderModeLabel")->font().bold());
    QVERIFY(!widget<QLabel>(*m_form, "packageModeLabel")->font().bold()
        && !widget<QLabel>(*m_form, "archiveModeLabel")->font().bold());
    QCOMPARE(m_form->state().mode, ImportMode::Package); // fixed only by Next

    // The chooser still starts at the earlier source.
    QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);
    // The record takes over the mode when Next leaves the welcome page; until then a click on a
    // mode button changes only what is shown.
    QCOMPARE(m_form->state().mode, ImportMode::Folder);
    answerChooser(std::nullopt);
    QTest::mouseClick(widget<QPushButton>(*m_form, "sourceButton"), Qt::LeftButton);
    QCOMPARE(seen().last().title, QStringLiteral("Výběr složky"));
    // The earlier source goes to the folder chooser unchanged, even though it is a file: the
    // expected folder is the path of kukurice.pkx itself, not the folder around it.
    QCOMPARE(seen().last().folder, QDir(package).absolutePath());
}

void TestPageFlow::backHiddenAfterReturningToWelcome()
{
    // Back is visible on a fresh window although there is no earlier page, and a click on it then
    // changes nothing.
    QVERIFY(widget<QPushButton>(*m_form, "backButton")->isVisible());
    QTest::mouseClick(
        widget<QPushButton>(*m_form, "backButton"), Qt::LeftButton); // nothing to go back to
    QCOMPARE(m_form->currentPage(), 0);
    QVERIFY(widget<QPushButton>(*m_form, "backButton")->isVisible());

    QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);
    QCOMPARE(m_form->currentPage(), 1);
    QVERIFY(widget<QPushButton>(*m_form, "backButton")->isVisible());
    QVERIFY(!widget<QPushButton>(*m_form, "nextButton")->isEnabled()); // no source yet

    QTest::mouseClick(widget<QPushButton>(*m_form, "backButton"), Qt::LeftButton);
    QCOMPARE(m_form->currentPage(), 0);
    // The same page as at the start, but reached with Back, and now the button is hidden.
    QVERIFY(!widget<QPushButton>(*m_form, "backButton")->isVisible());
    // Next was disabled on the setup page for want of a source; coming back to the welcome page
    // enables it again.
    QVERIFY(widget<QPushButton>(*m_form, "nextButton")->isEnabled());
}

void TestPageFlow::basicSetupEntry_data()
{
    // The value of ImportMode, which is also the index into the array of mode buttons in the test:
    // 0 archive, 1 folder, 2 package.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("groupCaption");
    QTest::addColumn<QString>("labelCaption");
    QTest::addColumn<bool>("sourceIsFolder");
    QTest::newRow("ZIP archive") << 0 << " Importovaný soubor "
                                 << "ZIP soubor:" << false;
    QTest::newRow("folder") << 1 << " Složka pro import "
                            << "Importovaná složka:" << true;
    QTest::newRow("package") << 2 << " Importovaný soubor "
                             << "PKX soubor:" << false;
}

void TestPageFlow::basicSetupEntry()
{
    QFETCH(int, mode);
    QFETCH(QString, groupCaption);
    QFETCH(QString, labelCaption);
    QFETCH(bool, sourceIsFolder);
    // The order must follow the values of ImportMode, because the mode is used as the index.
    QToolButton *buttons[] = { widget<QToolButton>(*m_form, "archiveModeButton"),
        widget<QToolButton>(*m_form, "folderModeButton"),
        widget<QToolButton>(*m_form, "packageModeButton") };
    // The archive and folder buttons are disabled in the design and would swallow the click.
    buttons[mode]->setEnabled(true);
    QTest::mouseClick(buttons[mode], Qt::LeftButton);
    QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);

    QCOMPARE(int(m_form->state().mode), mode);
    QCOMPARE(widget<QGroupBox>(*m_form, "sourceBox")->title(), groupCaption);
    QCOMPARE(widget<QLabel>(*m_form, "sourceLabel")->text(), labelCaption);
    // Pixmaps cannot be compared with each other, so both sides are turned into images first.
    QCOMPARE(widget<QPushButton>(*m_form, "sourceButton")->icon().pixmap(16).toImage(),
        SetupPage::sourcePicture(ImportMode(mode)).toImage());

    // Next follows the kind of source the mode needs: a file or a folder.
    const QString file = m_world->root() + QStringLiteral("/zdroj.zip");
    const QString folder = m_world->root() + QStringLiteral("/zdroj");
    TestSupport::writeFile(file, "PK\3\4");
    QDir().mkpath(folder);
    // Leaves the setup page and enters it again, because the source is checked against the mode on
    // entry. The text in the field survives the round trip, as no mode button is pressed.
    auto reenter = [this] {
        QTest::mouseClick(widget<QPushButton>(*m_form, "backButton"), Qt::LeftButton);
        QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);
        QCOMPARE(m_form->currentPage(), 1);
    };
    answerChooser(sourceIsFolder ? file : folder); // the wrong kind
    QTest::mouseClick(widget<QPushButton>(*m_form, "sourceButton"), Qt::LeftButton);
    QVERIFY(
        widget<QPushButton>(*m_form, "nextButton")->isEnabled()); // any text enables Next at once
    reenter();
    // On entry the kind counts: in package mode, for example, a folder as the source now turns
    // Next off.
    QVERIFY(!widget<QPushButton>(*m_form, "nextButton")->isEnabled());
    answerChooser(sourceIsFolder ? folder : file);
    QTest::mouseClick(widget<QPushButton>(*m_form, "sourceButton"), Qt::LeftButton);
    reenter();
    // With the right kind Next is still enabled after the page was entered again, so the check on
    // entry has passed.
    QVERIFY(widget<QPushButton>(*m_form, "nextButton")->isEnabled());
}

void TestPageFlow::vanishedSourceDisablesNext()
{
    QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);
    const QString package = m_world->root() + QStringLiteral("/kukurice.pkx");
    TestSupport::writeFile(package, "PK\3\4");
    choosePackage(package);
    QVERIFY(widget<QPushButton>(*m_form, "nextButton")->isEnabled());
    QTest::mouseClick(widget<QPushButton>(*m_form, "backButton"), Qt::LeftButton);
    // Removed while the welcome page is shown, so the loss can come to light only when the setup
    // page is entered again.
    QVERIFY(QFile::remove(package));
    // The welcome page keeps the source field as it is when no mode button is pressed.
    QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);
    QCOMPARE(m_form->currentPage(), 1);
    // The field still names the missing file, so the user can see which one it was; only Next is
    // turned off.
    QCOMPARE(widget<QLineEdit>(*m_form, "sourceEdit")->text(), package);
    QVERIFY(!widget<QPushButton>(*m_form, "nextButton")->isEnabled());

    TestSupport::writeFile(package, "PK\3\4");
    const QString again = m_world->root() + QStringLiteral("/jina.pkx");
    TestSupport::writeFile(again, "PK\3\4");
    // A new choice enables Next at once, without leaving the page.
    choosePackage(again);
    QVERIFY(widget<QPushButton>(*m_form, "nextButton")->isEnabled());
}

void TestPageFlow::packageModeSkipsSelector()
{
    // The pages note their number here instead of doing their work. Page 3, the file selector, is
    // among them to show that it is not entered.
    QList<int> entered;
    for (int page : { 2, 3, 5 })
        m_form->setPageEntryAction(page, [&entered, page] { entered.append(page); });
    QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);
    const QString package = m_world->root() + QStringLiteral("/kukurice.pkx");
    TestSupport::writeFile(package, "PK\3\4");
    choosePackage(package);
    QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);
    QCOMPARE(m_form->currentPage(), 2);
    QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);
    // From the extraction the package mode goes straight to page 5, so both the file selector and
    // the XML editor are passed over.
    QCOMPARE(m_form->currentPage(), 5);
    QCOMPARE(entered, (QList<int> { 2, 5 }));

    // Next on the import page closes without a question; the log ends with the end line.
    QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);
    QCOMPARE(asked(), closeAsked(0));
    QVERIFY(m_form->isClosed());
    QVERIFY(!m_form->isVisible());
    // Closing through Next leaves no cancel line, only the end line as the last entry.
    QCOMPARE(m_world->logMessages().last(), kEndLine);
    QVERIFY(m_form->state().modFiles.isEmpty());
}

void TestPageFlow::settingsBlockWrittenOnEveryPass()
{
    // An empty action lets the test pass through the extraction page and come back without
    // unpacking the stub files.
    m_form->setPageEntryAction(2, [] {});
    QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);
    const QString first = m_world->root() + QStringLiteral("/prvni.pkx");
    const QString second = m_world->root() + QStringLiteral("/druhy.pkx");
    TestSupport::writeFile(first, "PK\3\4");
    TestSupport::writeFile(second, "PK\3\4");
    choosePackage(first);
    // Changed between the two passes together with the package, so each block in the log can be
    // told from the other and a block repeated from old values would show.
    widget<QCheckBox>(*m_form, "backupCheck")->setChecked(false);
    QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);
    QTest::mouseClick(widget<QPushButton>(*m_form, "backButton"), Qt::LeftButton);
    QCOMPARE(m_form->currentPage(), 1);
    choosePackage(second);
    widget<QCheckBox>(*m_form, "backupCheck")->setChecked(true);
    QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);

    const QStringList log = m_world->logMessages();
    // Two passes over Next give two blocks: going back does not take the first one out of the log.
    QCOMPARE(log.count(QStringLiteral("Nastavení importu:")), 2);
    const qsizetype firstBlock = log.indexOf(QStringLiteral("Nastavení importu:"));
    const qsizetype secondBlock = log.lastIndexOf(QStringLiteral("Nastavení importu:"));
    // The block has a fixed layout counted from its heading: the source stands 2 lines below it
    // and the backup flag 10 lines below. A line added to the block or moved in it means changing
    // these offsets.
    QCOMPARE(log[firstBlock + 2], QStringLiteral("AG_ImportARC       = ") + first);
    QCOMPARE(log[firstBlock + 10], QStringLiteral("AG_Backup          = NE"));
    QCOMPARE(log[secondBlock + 2], QStringLiteral("AG_ImportARC       = ") + second);
    QCOMPARE(log[secondBlock + 10], QStringLiteral("AG_Backup          = ANO"));
    // The map file gets its path when Next leaves the setup page; it is a fixed place below the
    // game folder.
    QCOMPARE(m_form->state().mapFile,
        Paths::join(m_world->gameFolder(), QStringLiteral("data\\maps\\map01.i3d")));
    // In package mode the files to import are taken from the temporary folder.
    QCOMPARE(m_form->state().importFolder, m_form->state().tempFolder);
}

void TestPageFlow::cancelOnWelcomeClosesWithoutQuestion()
{
    QTest::mouseClick(widget<QPushButton>(*m_form, "cancelButton"), Qt::LeftButton);
    QCOMPARE(asked(), closeAsked(0));
    QVERIFY(m_form->isClosed());
    QVERIFY(!m_form->isVisible());
    const QStringList log = m_world->logMessages();
    // The last two lines of the log: first the reason for closing, then the end line.
    QCOMPARE(log.mid(log.size() - 2), (QStringList { kCancelLine, kEndLine }));
    // The log is released: nothing more is written.
    m_form->log().addLog(QStringLiteral("po zavření"));
    // The whole log is compared, so a line added anywhere after closing would be noticed.
    QCOMPARE(m_world->logMessages(), log);
}

void TestPageFlow::cancelOnBasicSetupAsks()
{
    QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);
    // "Ne": the window must stay open.
    m_answerYes = false;
    QTest::mouseClick(widget<QPushButton>(*m_form, "cancelButton"), Qt::LeftButton);
    QCOMPARE(asked(), closeAsked(1));
    QVERIFY(!m_form->isClosed());
    QVERIFY(m_form->isVisible());
    QCOMPARE(m_form->currentPage(), 1);
    // The cancel line is written for the press of the button, even though the user then chose to
    // stay.
    QCOMPARE(m_world->logMessages().last(), kCancelLine);

    // The close box asks as well; "Ano" closes.
    m_answerYes = true;
    // Closes the window directly, without the Cancel button, and has to meet the same question.
    m_form->close();
    QCOMPARE(asked(), closeAsked(2));
    QVERIFY(m_form->isClosed());
    const QStringList log = m_world->logMessages();
    QCOMPARE(log.mid(log.size() - 2), (QStringList { kCancelLine, kEndLine }));
}

void TestPageFlow::escapeActsAsCancel()
{
    QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);
    // While Cancel cannot be pressed, Escape does nothing.
    widget<QPushButton>(*m_form, "cancelButton")->setEnabled(false);
    QTest::keyClick(m_form.get(), Qt::Key_Escape);
    QCOMPARE(asked(), closeAsked(0));
    QVERIFY(m_form->isVisible());
    // Only the header from start-up: the ignored key left no cancel line either.
    QCOMPARE(m_world->logMessages().size(), 1);

    widget<QPushButton>(*m_form, "cancelButton")->setEnabled(true);
    m_answerYes = false;
    // The same key as before; only the state of the Cancel button has changed.
    QTest::keyClick(m_form.get(), Qt::Key_Escape);
    QCOMPARE(asked(), closeAsked(1));
    QVERIFY(m_form->isVisible());
    QCOMPARE(m_world->logMessages().last(), kCancelLine);
}

void TestPageFlow::closeWithoutQuestion_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("extractFailed");
    QTest::addColumn<bool>("asks");
    // On the extraction page the question depends on the failure flag: there is something to lose
    // while it is false. On the import page the window closes without asking.
    QTest::newRow("extraction running") << 2 << false << true;
    QTest::newRow("extraction failed") << 2 << true << false;
    QTest::newRow("import page") << 5 << false << false;
}

void TestPageFlow::closeWithoutQuestion()
{
    QFETCH(int, page);
    QFETCH(bool, extractFailed);
    QFETCH(bool, asks);
    QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);
    const QString package = m_world->root() + QStringLiteral("/kukurice.pkx");
    TestSupport::writeFile(package, "PK\3\4");
    choosePackage(package);
    // Stands in for the extraction and only sets the flag, so "running" here means that no failure
    // has been recorded.
    m_form->setPageEntryAction(
        2, [this, extractFailed] { m_form->setExtractFailed(extractFailed); });
    m_form->setPageEntryAction(5, [] {});
    QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);
    // In package mode a single further Next leads from page 2 to page 5.
    if (page == 5)
        QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);
    QCOMPARE(m_form->currentPage(), page);

    // With "Ne" as the answer, a window that asks stays open and one that does not ask closes.
    // That is why isClosed() must be the opposite of asks: for "extraction running" one question
    // and still open, for the other rows none and closed.
    m_answerYes = false;
    m_form->close();
    QCOMPARE(asked(), closeAsked(asks ? 1 : 0));
    QCOMPARE(m_form->isClosed(), !asks);
}

void TestPageFlow::failingEntryActionIsReported()
{
    // The error is thrown while page 2 is being entered, out of the handler of the click on Next.
    m_form->setPageEntryAction(
        2, [] { throw PlodexError(QStringLiteral("Soubor nelze otevřít")); });
    QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);
    const QString package = m_world->root() + QStringLiteral("/kukurice.pkx");
    TestSupport::writeFile(package, "PK\3\4");
    choosePackage(package);
    QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);

    QCOMPARE(m_world->errors, QStringList { QStringLiteral("Soubor nelze otevřít") });
    // Cleared because this error was expected; cleanup() would otherwise fail the test.
    m_world->errors.clear();
    // The window goes on: the page changed, and Back still works.
    QCOMPARE(m_form->currentPage(), 2);
    QTest::mouseClick(widget<QPushButton>(*m_form, "backButton"), Qt::LeftButton);
    QCOMPARE(m_form->currentPage(), 1);
}

void TestPageFlow::setupProblemsKeepThePage_data()
{
    QTest::addColumn<QString>("game"); // found, none, empty folder, no map, other case
    QTest::addColumn<QString>("package"); // file, gone, folder
    // The message, {game} and {package} standing for their paths; empty: Next goes on.
    QTest::addColumn<QString>("message");
    const QString noGame = QStringLiteral("Hra nebyla nalezena: vyberte tlačítkem \"Vyhledat\" "
                                          "složku, do které je Agrimont 2009 nainstalován.");
    // The %1 is filled in here, with the map's path in the system's separators. {game} stays in
    // the text, because the folder is known only once the row has its world.
    const QString notAGame
        = QStringLiteral("Ve složce \"{game}\" není hra Agrimont 2009, chybí v ní mapa "
                         "%1: vyberte tlačítkem \"Vyhledat\" složku, do které je hra "
                         "nainstalována.")
              .arg(QDir::toNativeSeparators(QStringLiteral("data/maps/map01.i3d")));
    const QString gone
        = QStringLiteral("Balíček \"{package}\" neexistuje: vyberte tlačítkem \"Vyhledat\" jiný.");
    QTest::newRow("a sound game") << "found"
                                  << "file" << QString();
    // The files of this row are named Data/MAPS/Map01.i3d; the check must find the map whatever
    // the case of the letters, also where the file system tells them apart.
    QTest::newRow("the map in other letters") << "other case"
                                              << "file" << QString();
    QTest::newRow("no game found") << "none"
                                   << "file" << noGame;
    QTest::newRow("a folder that is no game") << "empty folder"
                                              << "file" << notAGame;
    QTest::newRow("a game folder without its map") << "no map"
                                                   << "file" << notAGame;
    QTest::newRow("the package gone") << "found"
                                      << "gone" << gone;
    QTest::newRow("a folder for the package")
        << "found"
        << "folder"
        << QStringLiteral("\"{package}\" je složka, ne soubor: vyberte tlačítkem \"Vyhledat\" "
                          "balíček PKX.");
    // Both problems come in one message, the game first, with a line for each.
    QTest::newRow("no game, no package") << "none"
                                         << "gone" << noGame + u'\n' + gone;
}

// Next on the setup page says what stands in the way before anything is unpacked or logged as
// the settings, and stays; a sound setup goes on as ever.
void TestPageFlow::setupProblemsKeepThePage()
{
    QFETCH(QString, game);
    QFETCH(QString, package);
    QFETCH(QString, message);
    // init() has already opened a window on a world with the game, so this row replaces both. The
    // window goes before its world, and openWindow() ties the answers to the new world's dialogs.
    if (game == QLatin1String("none")) {
        m_form.reset();
        m_world.reset();
        m_world = std::make_unique<WindowFixture>();
        openWindow();
    }
    // Counts the entries into the extraction page; it must stay 0 when a problem is found.
    int unpacked = 0;
    m_form->setPageEntryAction(2, [&unpacked] { ++unpacked; });
    QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);
    QCOMPARE(m_form->currentPage(), 1);

    QString gameFolder = m_world->gameFolder();
    if (game == QLatin1String("none")) {
        // The field shows the notice instead of a path, and the map folder stays empty, as there
        // is nothing to derive it from.
        QCOMPARE(widget<QLineEdit>(*m_form, "gameFolderEdit")->text(), gameNotFoundText());
        QCOMPARE(widget<QLineEdit>(*m_form, "mapFolderEdit")->text(), QString());
    } else if (game != QLatin1String("found")) {
        // In native form, because the field and the message are compared with it as text.
        gameFolder = TestSupport::native(m_world->root() + QStringLiteral("/jina hra"));
        // This row has the folders of a game but not the map itself, so a check that looked only
        // for the folders would wrongly let it through.
        if (game == QLatin1String("no map"))
            QDir().mkpath(gameFolder + QStringLiteral("/data/maps/textures/foliage"));
        else if (game == QLatin1String("other case"))
            TestSupport::writeFile(
                gameFolder + QStringLiteral("/Data/MAPS/Map01.i3d"), "<i3D name=\"map01\"/>\n");
        else
            QDir().mkpath(gameFolder);
        answerChooser(gameFolder);
        QTest::mouseClick(widget<QPushButton>(*m_form, "gameFolderButton"), Qt::LeftButton);
        QCOMPARE(widget<QLineEdit>(*m_form, "gameFolderEdit")->text(), gameFolder);
    }

    QString source = m_world->root() + QStringLiteral("/kukurice.pkx");
    if (package == QLatin1String("folder")) {
        source = m_world->root() + QStringLiteral("/baliky");
        QDir().mkpath(source);
    } else {
        TestSupport::writeFile(source, "PK\3\4");
    }
    choosePackage(source);
    // Removed only after it was chosen, so the page has already accepted it and Next has to look
    // at the file again.
    if (package == QLatin1String("gone"))
        QVERIFY(QFile::remove(source));
    // Next can be pressed in every row: choosing any source enables it, and the setup is judged
    // only by the click.
    QVERIFY(widget<QPushButton>(*m_form, "nextButton")->isEnabled());
    QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);

    const QStringList log = m_world->logMessages();
    // The rows with a sound setup: no notice, the extraction page entered once and one settings
    // block in the log.
    if (message.isEmpty()) {
        QCOMPARE(notices(), QStringList());
        QCOMPARE(m_form->currentPage(), 2);
        QCOMPARE(unpacked, 1);
        QCOMPARE(log.count(QStringLiteral("Nastavení importu:")), 1);
        return;
    }
    // Puts the paths of this row in place of the marks; a message without a mark stays as it is.
    message.replace(QStringLiteral("{game}"), gameFolder);
    message.replace(QStringLiteral("{package}"), source);
    QCOMPARE(notices(), QStringList { message });
    QCOMPARE(m_form->currentPage(), 1);
    QCOMPARE(unpacked, 0);
    // The check comes before the settings are logged, so a refused start leaves no block behind.
    QVERIFY(log.filter(QStringLiteral("Nastavení importu:")).isEmpty());
    // A log entry stays on one line, so the line break between two problems becomes a space. The
    // replacement works on a copy, as replace() changes the string it is called on.
    QCOMPARE(log.last(),
        QStringLiteral("Import nelze spustit: ") + QString(message).replace(u'\n', u' '));
    // Nothing changed: the fields and the buttons stand as they were.
    QCOMPARE(widget<QLineEdit>(*m_form, "sourceEdit")->text(), source);
    QVERIFY(widget<QPushButton>(*m_form, "nextButton")->isEnabled());
    QVERIFY(widget<QPushButton>(*m_form, "backButton")->isEnabled());
    // The record is untouched as well: the map file is set only when the setup passes.
    QVERIFY(m_form->state().mapFile.isEmpty());
}

QTEST_MAIN(TestPageFlow)
#include "tst_pageflow.moc"
