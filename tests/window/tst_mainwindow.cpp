/*
 * Checks the main window against fixed expectations: what start-up fills in with and without an
 * installed game, the texts, fonts, names and geometry of the controls, and what clicks on some
 * labels do. Each test makes its own WindowFixture and then a form from it, so no state is carried
 * from one to the next. The fixture is declared first and therefore outlives the form, whose log
 * and folders lie inside it. Start-up writes one header line to the log, and the log checks count
 * on it.
 */
#include "import/ImportState.h"
#include "PlodexVersion.h"
#include "import/Startup.h"
#include "app/WizardWindow.h"
#include "platform/Paths.h"
#include "tests/support/TestSupport.h"
#include "tests/window/WindowFixture.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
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
    // Qt Test runs the private slots in this order; a slot ending in _data is not a test but fills
    // the table for the slot of the same name.
    void startupFindsTheGame();
    void startupWithoutTheGame();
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
    // The uninstall entry and the executable have to exist before the form does, since start-up
    // detection supplies the game folder checked below.
    world.installGame();
    auto form = world.createForm();

    const ImportState &state = form->state();
    QCOMPARE(state.gameFolder, world.gameFolder());
    QCOMPARE(form->Edit1->text(), world.gameFolder());
    // Both map folders hang below the game folder. The expected text is put together with
    // Paths::join(), so the form has to show the same path style to the letter.
    QCOMPARE(form->Edit3->text(), Paths::join(world.gameFolder(), QStringLiteral("data\\maps")));
    QCOMPARE(form->Edit4->text(),
        Paths::join(world.gameFolder(), QStringLiteral("data\\maps\\textures\\foliage")));
    const QString mods
        = Paths::join(world.documentsFolder(), QStringLiteral("My Games\\Agrimont2009\\mods"));
    QCOMPARE(state.modsFolder, mods);
    QCOMPARE(form->Edit2->text(), mods);
    QVERIFY(!QFileInfo::exists(mods)); // shown, never created
    QCOMPARE(state.tempFolder, Paths::join(world.appDataFolder(), QStringLiteral("AG2009 Plodex")));
    // Unlike the mods folder, the temporary folder has to exist on disk once the form is made.
    QVERIFY(QFileInfo(state.tempFolder).isDir());

    // Every other field of the record is empty.
    QCOMPARE(state.ImportMode, 0);
    QVERIFY(
        state.sourcePath.isEmpty() && state.archive.isEmpty() && state.mapFile.isEmpty());
    QVERIFY(state.textureFiles.isEmpty() && state.modFiles.isEmpty() && state.shaderFiles.isEmpty());
    QVERIFY(!state.backup && !state.installPriceMod);

    QCOMPARE(form->Label20->text(), QStringLiteral("verze 1.0.5"));
    // Comparing the whole list also proves that a start without trouble logs nothing beyond the
    // header.
    QCOMPARE(world.logMessages(),
        QStringList { QStringLiteral("-----=*( Plodex verze 1.0.5 )*=-----") });
    QVERIFY(world.errors.isEmpty());
}

void TestMainWindow::startupWithoutTheGame()
{
    // No installGame() here: the prefix exists, but its registry holds just the header lines.
    WindowFixture world;
    // An old log is kept; the header follows it.
    TestSupport::writeFile(world.logFile(), "[01.01.2009 (10:00:00)] stary radek\r\n");
    auto form = world.createForm();

    const QString notFound = QStringLiteral("Hra nebyla na vašem počítači nalezena!");
    QVERIFY(form->state().gameFolder.isEmpty());
    QCOMPARE(form->Edit1->text(), notFound);
    // The message takes the folder's place in the derived paths as well. This path is spelled out
    // with Paths::separator(), so the check does not rest on Paths::join() as the next one does.
    QCOMPARE(form->Edit3->text(),
        notFound + Paths::separator() + QStringLiteral("data") + Paths::separator()
            + QStringLiteral("maps"));
    QCOMPARE(form->Edit4->text(),
        Paths::join(notFound, QStringLiteral("data\\maps\\textures\\foliage")));
    // The outer parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    QCOMPARE(world.logMessages(),
        (QStringList { QStringLiteral("stary radek"),
            QStringLiteral("-----=*( Plodex verze 1.0.5 )*=-----") }));
    QVERIFY(world.errors.isEmpty());
}

void TestMainWindow::designState()
{
    WindowFixture world;
    auto form = world.createForm();

    // Index 0 is the page named Page3; componentsCarryTheirNames() checks the order.
    QCOMPARE(form->Notebook1->currentIndex(), 0);
    QVERIFY(form->BitBtn1->isEnabled());
    QCOMPARE(form->BitBtn1->text(), QStringLiteral("Další"));
    QVERIFY(!form->BitBtn3->isHidden());
    QVERIFY(form->BitBtn3->isEnabled());
    QCOMPARE(form->BitBtn3->text(), QStringLiteral("Zpět"));
    QVERIFY(form->BitBtn2->isEnabled());
    QCOMPARE(form->BitBtn2->text(), QStringLiteral("Storno"));

    // One mode is on offer: SpeedButton3 is checked and enabled, while the other two buttons and
    // Label6 and Label7 are disabled. Bold type marks Label8 alone among the three labels.
    // modeLabelsDoNothing() starts from this state.
    QVERIFY(form->SpeedButton3->isChecked());
    QVERIFY(form->SpeedButton3->isEnabled());
    QVERIFY(!form->SpeedButton1->isChecked() && !form->SpeedButton2->isChecked());
    QVERIFY(!form->SpeedButton1->isEnabled() && !form->SpeedButton2->isEnabled());
    QVERIFY(!form->Label6->isEnabled() && !form->Label7->isEnabled());
    QVERIFY(form->Label8->font().bold());
    QVERIFY(!form->Label6->font().bold() && !form->Label7->font().bold());
    QVERIFY(form->CheckBox1->isChecked() && form->CheckBox2->isChecked());

    // Fonts at the designed pixel heights.
    QCOMPARE(form->Label5->font().pixelSize(), 13);
    QCOMPARE(form->Label10->font().pixelSize(), 13);
    QCOMPARE(form->Label9->font().pixelSize(), 13);
    QVERIFY(form->Label9->font().bold());
    QCOMPARE(form->Label20->font().pixelSize(), 11);

    // The source field: read-only, yellow, bold from its group box.
    QVERIFY(form->Edit5->isReadOnly());
    QVERIFY(form->Edit5->font().bold());
    QVERIFY(!form->Label11->font().bold() && !form->Button3->font().bold());
    QCOMPARE(form->Edit5->palette().color(QPalette::Base), QColor(255, 255, 0));
    // These fields display paths: they take neither typing nor, with NoFocus, the keyboard focus.
    for (QLineEdit *edit : { form->Edit1, form->Edit2, form->Edit3, form->Edit4, form->Edit5 }) {
        QVERIFY(edit->isReadOnly());
        QCOMPARE(edit->focusPolicy(), Qt::NoFocus);
    }
    QCOMPARE(form->GroupBox1->title(), QStringLiteral(" Nastavení importu "));
    QCOMPARE(form->GroupBox2->title(), QStringLiteral(" Složky použité pro import "));

    QCOMPARE(form->SelectDirectoryDialog1->windowTitle(), QStringLiteral("Výběr složky"));
    QCOMPARE(form->OpenDialog1->windowTitle(), QStringLiteral("Otevřít ZIP soubor"));
    QCOMPARE(
        form->OpenDialog1->nameFilters(), QStringList { QStringLiteral("archívy ZIP (*.zip)") });
    QCOMPARE(form->ImageList1.size(), 3);
    for (const QPixmap &picture : form->ImageList1)
        QCOMPARE(picture.size(), QSize(16, 16));
}

void TestMainWindow::componentsCarryTheirNames()
{
    WindowFixture world;
    auto form = world.createForm();

    const char *names[] = { "Image1", "Notebook1", "Panel1", "Label9", "Label20", "BitBtn1",
        "BitBtn2", "BitBtn3", "Label5", "SpeedButton1", "SpeedButton2", "SpeedButton3", "Label6",
        "Label7", "Label8", "CheckBox2", "Label10", "GroupBox3", "Label11", "Edit5", "Button3",
        "GroupBox1", "Label1", "Label2", "Edit1", "Edit2", "Button1", "Button2", "CheckBox1",
        "GroupBox2", "Label3", "Label4", "Edit3", "Edit4", "SelectDirectoryDialog1",
        "OpenDialog1" };
    // findChild() looks for the object name through nested children, so this covers ownership too:
    // an object without the form among its ancestors is not found. The message names the one that
    // is missing.
    for (const char *name : names)
        QVERIFY2(form->findChild<QObject *>(QLatin1String(name)), name);

    // In the notebook's index order, which is not the numeric one.
    const char *pages[] = { "Page3", "Page1", "Page2", "Page4", "Page5", "Page6" };
    auto *notebook = form->findChild<QStackedWidget *>(QStringLiteral("Notebook1"));
    QCOMPARE(notebook->count(), 6);
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(notebook->widget(i)->objectName(), QLatin1String(pages[i]));
        // Eight pixels less each way than the notebook's 700 by 410 checked below.
        QCOMPARE(notebook->widget(i)->size(), QSize(692, 402));
    }
    // Controls of the basic setup page sit in their group boxes.
    QCOMPARE(form->Edit5->parentWidget(), form->GroupBox3);
    QCOMPARE(form->Edit1->parentWidget(), form->GroupBox1);
    QCOMPARE(form->Edit3->parentWidget(), form->GroupBox2);
    // The three bands fill the window without a gap: 150 + 410 + 40 = 600 high and 700 wide, the
    // size that fixedDialogFrame() expects.
    QCOMPARE(form->Image1->geometry(), QRect(0, 0, 700, 150));
    QCOMPARE(form->Notebook1->geometry(), QRect(0, 150, 700, 410));
    QCOMPARE(form->Panel1->geometry(), QRect(0, 560, 700, 40));
    QCOMPARE(form->BitBtn1->geometry(), QRect(520, 5, 75, 27));
    QCOMPARE(form->SpeedButton3->geometry(), QRect(324, 302, 88, 88));
}

void TestMainWindow::fixedDialogFrame()
{
    WindowFixture world;
    auto form = world.createForm();

    QCOMPARE(form->windowTitle(), QStringLiteral("Agrimont 2009 Plodex"));
    QCOMPARE(form->size(), QSize(700, 600));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(form->minimumSize(), QSize(700, 600));
    QCOMPARE(form->maximumSize(), QSize(700, 600));
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QCOMPARE(form->palette().color(QPalette::Window), QColor(Qt::white));
}

void TestMainWindow::updatePageAddress_data()
{
    // The rows hold object names, so one test body can look up either label.
    QTest::addColumn<QString>("label");
    QTest::newRow("credit") << QStringLiteral("Label9");
    QTest::newRow("version") << QStringLiteral("Label20");
}

void TestMainWindow::updatePageAddress()
{
    QFETCH(QString, label);
    WindowFixture world;
    auto form = world.createForm();
    QList<QUrl> opened;
    // The opener just notes the address, which lets the test compare it without a browser.
    form->setUrlOpener([&](const QUrl &url) { opened.append(url); });
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    QTest::mouseClick(form->findChild<QLabel *>(label), Qt::LeftButton);
    // The two literals are joined at compile time, so PLODEX_UPDATE_URL has to be a string
    // literal. Comparing lists also proves that one click opens one address.
    QCOMPARE(opened, QList<QUrl> { QUrl(QStringLiteral(PLODEX_UPDATE_URL "?verze=1.0.5")) });
    // Nothing is logged.
    QCOMPARE(world.logMessages().size(), 1);
}

void TestMainWindow::modeLabelsDoNothing()
{
    WindowFixture world;
    auto form = world.createForm();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Qt does not deliver mouse clicks to a disabled widget, so with Label6 left disabled its
    // click would prove nothing.
    form->SpeedButton1->setEnabled(true);
    form->Label6->setEnabled(true);
    QTest::mouseClick(form->Label6, Qt::LeftButton);
    QTest::mouseClick(form->Label8, Qt::LeftButton);
    QVERIFY(form->SpeedButton3->isChecked());
    QVERIFY(!form->SpeedButton1->isChecked());
    QVERIFY(form->Label8->font().bold());
}

// Widgets need the application object that QTEST_MAIN creates. The .moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
