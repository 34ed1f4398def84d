#include "app/Design.h"
#include "app/WizardWindow.h"
#include "app/pages/ImportPage.h"
#include "tests/app/QuestionBox.h"
#include "tests/app/WidgetLookup.h"
#include "tests/app/window/WindowFixture.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {
const QString kBinDir = QStringLiteral(PLODEX_BIN_DIR);
const QString kDemoDir = QStringLiteral(PLODEX_DEMO_DIR);

// What one state of the window shows for the keyboard: its controls in the order Tab reaches
// them, from the first, and the captions (with the "&" of their Alt shortcut) of every control
// with a caption that can be seen.
struct KeyboardPage {
    const char *name;
    QStringList focusOrder;
    QMap<QString, QString> captions; // object name: caption
};

const KeyboardPage kWelcome { "welcome",
    { "nextButton", "cancelButton", "backButton", "priceModCheck", "removeLink", "restoreLink" },
    { { "nextButton", "&Další" }, { "cancelButton", "S&torno" }, { "backButton", "&Zpět" },
        { "priceModCheck", "&Instalovat MOD pro zobrazení cen plodin" },
        { "removeLink", "Odebrat &plodinu…" }, { "restoreLink", "&Obnovit mapu ze zálohy…" } } };
const KeyboardPage kSetup { "setup",
    { "nextButton", "cancelButton", "backButton", "sourceButton", "gameFolderButton",
        "modsFolderButton", "backupCheck" },
    { { "nextButton", "&Další" }, { "cancelButton", "S&torno" }, { "backButton", "&Zpět" },
        { "sourceButton", "&Vyhledat" }, { "gameFolderButton", "Vy&hledat" },
        { "modsFolderButton", "Vyh&ledat" },
        { "backupCheck", "Vytvořit zálohu původního souboru &mapy" } } };
// Back stays disabled after a clean unpacking: Tab passes it by.
const KeyboardPage kUnpacked { "unpacked", { "nextButton", "cancelButton" },
    { { "nextButton", "&Spustit" }, { "cancelButton", "S&torno" }, { "backButton", "&Zpět" } } };
// The run waits for "Potvrdit"; Next, Back and Cancel are disabled.
const KeyboardPage kStations { "stations", { "stationGrid", "confirmButton" },
    { { "nextButton", "&Spustit" }, { "cancelButton", "S&torno" }, { "backButton", "&Zpět" },
        { "confirmButton", "&Potvrdit" } } };
const KeyboardPage kFinished { "finished",
    { "nextButton", "undoImportButton", "anotherImportButton" },
    { { "nextButton", "&Dokončit" }, { "cancelButton", "S&torno" }, { "backButton", "&Zpět" },
        { "undoImportButton", "&Vrátit import" },
        { "anotherImportButton", "&Importovat další plodinu" } } };

// Runs a check that fails as it goes, and ends the test function when it failed.
#define PLODEX_STEP_CHECK(call)                                                                    \
    do {                                                                                           \
        call;                                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

QString nameOf(const QWidget *widget)
{
    return widget ? widget->objectName() : QStringLiteral("(none)");
}
} // namespace

// The whole import with the keyboard alone: Return and the Alt shortcuts press the buttons, Tab
// walks every page's controls in their order, and no letter stands for two controls at once.
class TestKeyboard : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void importWithTheKeyboard_data();
    void importWithTheKeyboard();
    void returnOnAFocusedButtonPressesIt();
    void closeQuestionDefaultsToNe_data();
    void closeQuestionDefaultsToNe();

private:
    // The page as the keyboard finds it: the captions, their shortcuts unique, and the focus
    // chain from its first control round to it again.
    void checkPage(const KeyboardPage &page);
    // Presses a button as the row says: Return where the focus is, or its Alt shortcut.
    void press(const char *button, bool byShortcut);

    std::unique_ptr<WindowFixture> m_world;
    SampleGame m_game;
    std::unique_ptr<WizardWindow> m_form;
};

void TestKeyboard::init()
{
    m_world = std::make_unique<WindowFixture>();
    m_game = m_world->installSampleGame(
        kDemoDir + QStringLiteral("/map01.i3d"), kBinDir + QStringLiteral("/.grle/1024.grle"));
    const QString data = m_world->dataFolder();
    for (const char *file : { "/.grle/1024.grle", "/.mod/PriceMod.zip", "/.pkx/oves.pkx" })
        TestSupport::writeFile(
            data + QLatin1String(file), TestSupport::readFile(kBinDir + QLatin1String(file)));
    m_form = m_world->createWindow();
    m_world->dialogs.chooseAlways(TestSupport::native(data + QStringLiteral("/.pkx/oves.pkx")));
    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void TestKeyboard::cleanup()
{
    QVERIFY2(m_world->errors.isEmpty(), qPrintable(m_world->errors.join(u'\n')));
    m_form.reset();
    m_world.reset();
}

void TestKeyboard::checkPage(const KeyboardPage &page)
{
    // Every control with a caption that can be seen now: its caption and a letter of its own.
    QMap<QString, QString> captions;
    QMap<QString, QString> letters; // the shortcut: whose it is
    for (QAbstractButton *button : m_form->findChildren<QAbstractButton *>()) {
        if (!button->isVisible() || button->text().isEmpty())
            continue;
        captions.insert(button->objectName(), button->text());
        const QKeySequence shortcut = QKeySequence::mnemonic(button->text());
        QVERIFY2(!shortcut.isEmpty(),
            qPrintable(QStringLiteral("%1: %2 has no shortcut")
                           .arg(QLatin1String(page.name), button->objectName())));
        const QString key = shortcut.toString();
        QVERIFY2(!letters.contains(key),
            qPrintable(
                QStringLiteral("%1: %2 is the shortcut of %3 and %4")
                    .arg(QLatin1String(page.name), key, letters.value(key), button->objectName())));
        letters.insert(key, button->objectName());
    }
    QCOMPARE(captions, page.captions);

    // Tab from the first control round the page, and Shift+Tab back.
    QWidget *first = widget<QWidget>(*m_form, qPrintable(page.focusOrder.first()));
    first->setFocus(Qt::TabFocusReason);
    QCOMPARE(nameOf(QApplication::focusWidget()), page.focusOrder.first());
    QStringList reached;
    for (qsizetype i = 0; i < page.focusOrder.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.append(nameOf(QApplication::focusWidget()));
    }
    QStringList expected = page.focusOrder.mid(1);
    expected.append(page.focusOrder.first());
    QCOMPARE(reached, expected);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(nameOf(QApplication::focusWidget()), page.focusOrder.last());
}

void TestKeyboard::press(const char *button, bool byShortcut)
{
    auto *pressed = widget<QPushButton>(*m_form, button);
    QVERIFY(pressed->isEnabled());
    if (byShortcut) {
        const QKeySequence shortcut = QKeySequence::mnemonic(pressed->text());
        QTest::keySequence(m_form.get(), shortcut);
    } else {
        // Return on a control that is no button presses the default button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
}

void TestKeyboard::importWithTheKeyboard_data()
{
    QTest::addColumn<bool>("byShortcut");
    QTest::newRow("Return") << false;
    QTest::newRow("Alt shortcuts") << true;
}

void TestKeyboard::importWithTheKeyboard()
{
    QFETCH(bool, byShortcut);
    PLODEX_STEP_CHECK(checkPage(kWelcome));
    // Return on the check box presses Next, the default button.
    widget<QWidget>(*m_form, "priceModCheck")->setFocus(Qt::TabFocusReason);
    press("nextButton", byShortcut);
    QTRY_COMPARE(m_form->currentPage(), 1);

    auto *source = widget<QPushButton>(*m_form, "sourceButton");
    if (byShortcut) {
        QTest::keyClick(m_form.get(), Qt::Key_V, Qt::AltModifier);
    } else {
        source->setFocus(Qt::TabFocusReason);
        QTest::keyClick(source, Qt::Key_Return);
    }
    QTRY_VERIFY(!widget<QLineEdit>(*m_form, "sourceEdit")->text().isEmpty());
    QCOMPARE(m_form->currentPage(), 1);
    PLODEX_STEP_CHECK(checkPage(kSetup));
    widget<QWidget>(*m_form, "backupCheck")->setFocus(Qt::TabFocusReason);
    press("nextButton", byShortcut);
    // The unpacking runs beside the window after the press.
    QTRY_COMPARE(m_form->currentPage(), 2);
    QTRY_VERIFY(!m_form->extractionRunning());
    QVERIFY(widget<QPushButton>(*m_form, "nextButton")->isEnabled());
    PLODEX_STEP_CHECK(checkPage(kUnpacked));

    ImportPage *page = widget<ImportPage>(*m_form, "importPage");
    auto *grid = widget<QTableWidget>(*page, "stationGrid");
    bool stationsSeen = false;
    QTimer stations;
    connect(&stations, &QTimer::timeout, this, [&] {
        if (!page->waitsForChoice())
            return;
        stations.stop();
        stationsSeen = true;
        // "Potvrdit" has the focus when the box appears.
        QCOMPARE(nameOf(QApplication::focusWidget()), QStringLiteral("confirmButton"));
        checkPage(kStations);
        if (!QTest::currentTestFailed()) {
            // The farm shop's multiplier typed; Tab takes it and leaves the grid for
            // "Potvrdit", confirming nothing.
            grid->setFocus(Qt::TabFocusReason);
            grid->setCurrentCell(2, 2);
            QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
            QWidget *editor = QApplication::focusWidget();
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, QStringLiteral("0.75"));
            QTest::keyClick(editor, Qt::Key_Tab);
            QCOMPARE(nameOf(QApplication::focusWidget()), QStringLiteral("confirmButton"));
            QCOMPARE(grid->item(2, 2)->text(), QStringLiteral("0.75"));
            QTest::qWait(150);
            QVERIFY(!m_form->stationsConfirmed());
            QVERIFY(page->waitsForChoice());
            if (byShortcut)
                QTest::keyClick(m_form.get(), Qt::Key_P, Qt::AltModifier);
            else
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTRY_VERIFY(m_form->stationsConfirmed());
        }
        if (!m_form->stationsConfirmed())
            m_form->close();
    });
    stations.start(10);
    widget<QWidget>(*m_form, "nextButton")->setFocus(Qt::TabFocusReason);
    press("nextButton", byShortcut); // "Spustit"
    QTRY_VERIFY_WITH_TIMEOUT(stationsSeen, 30000);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(widget<QPushButton>(*m_form, "nextButton")->text(), QStringLiteral("&Dokončit"));
    QVERIFY2(m_world->dialogs.messages.isEmpty(),
        qPrintable(m_world->dialogs.messageTexts().join(u'\n')));
    QVERIFY2(
        m_world->dialogs.questions.isEmpty(), qPrintable(m_world->dialogs.asked().join(u'\n')));
    QVERIFY(TestSupport::readFile(m_game.mapFile).contains("value=\"1.0 1.0 0.75\""));

    PLODEX_STEP_CHECK(checkPage(kFinished));
    widget<QWidget>(*m_form, "nextButton")->setFocus(Qt::TabFocusReason);
    press("nextButton", byShortcut); // "Dokončit"
    QTRY_VERIFY(m_form->isClosed());
}

// Return on a button that has the focus presses that button, not the default one.
void TestKeyboard::returnOnAFocusedButtonPressesIt()
{
    QTest::keyClick(m_form.get(), Qt::Key_Return);
    QCOMPARE(m_form->currentPage(), 1);
    // Next waits for a source: the focus is on its chooser, not on "Storno".
    QCOMPARE(nameOf(QApplication::focusWidget()), QStringLiteral("sourceButton"));
    auto *back = widget<QPushButton>(*m_form, "backButton");
    back->setFocus(Qt::TabFocusReason);
    QTest::keyClick(back, Qt::Key_Return);
    QCOMPARE(m_form->currentPage(), 0);
    // Enter on the number pad as well, on a control that is no button: the default acts.
    widget<QWidget>(*m_form, "priceModCheck")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(m_form->currentPage(), 1);
}

void TestKeyboard::closeQuestionDefaultsToNe_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Return: Ne, the default") << int(Qt::Key_Return) << 0 << false;
    QTest::newRow("Escape: Ne") << int(Qt::Key_Escape) << 0 << false;
    QTest::newRow("Alt+N") << int(Qt::Key_N) << int(Qt::AltModifier) << false;
    QTest::newRow("Alt+A") << int(Qt::Key_A) << int(Qt::AltModifier) << true;
}

// "Opravdu chcete ukončit import?" keeps the window open unless "Ano" is chosen on purpose.
void TestKeyboard::closeQuestionDefaultsToNe()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, closes);
    QTest::keyClick(m_form.get(), Qt::Key_Return);
    QCOMPARE(m_form->currentPage(), 1);
    m_form->setDialogs(nullptr); // the window's own question box
    QuestionBoxAnswer answer { Qt::Key(key), Qt::KeyboardModifiers(modifiers) };
    QTest::keyClick(m_form.get(), Qt::Key_T, Qt::AltModifier); // "Storno"
    QTRY_VERIFY(answer.seen);
    QCOMPARE(answer.text, QStringLiteral("Opravdu chcete ukončit import?"));
    QCOMPARE(answer.defaultCaption, QStringLiteral("&Ne"));
    QCOMPARE(answer.captions, (QStringList { "&Ano", "&Ne" }));
    QTRY_COMPARE(m_form->isClosed(), closes);
    QTest::qWait(150);
    QCOMPARE(m_form->isClosed(), closes);
    if (!closes)
        QCOMPARE(m_form->currentPage(), 1);
    // The log names the button as it reads.
    QVERIFY(m_world->logMessages().contains(QStringLiteral("Ukončno stisknutím tlačítka Storno")));
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
