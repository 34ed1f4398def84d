/*
 * Drives the restore dialog through the real wizard window against a sample game folder on disk,
 * then checks the map's bytes, its backups, the messages and the log. init() builds a map, four
 * backups, a fixed clock and a window before each test. Tests that need the dialog hand
 * openDialog() an action. It scripts the question and dialog hooks of the shared fixture, clicks
 * the link, and runs the action once the backups are read. A check that fails inside the action
 * ends only the action, so tests look at currentTestFailed() before checking what is on disk.
 */
#include "app/Dialogs.h"
#include "app/RestoreDialog.h"
#include "app/WizardWindow.h"
#include "platform/Paths.h"
#include "platform/RunLock.h"
#include "tests/app/QuestionBox.h"
#include "tests/app/WidgetLookup.h"
#include "tests/app/window/WindowFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <optional>

namespace {
const QString kBinDir = QStringLiteral(PLODEX_BIN_DIR);
const QString kDemoDir = QStringLiteral(PLODEX_DEMO_DIR);

// The demo map with more crops in its first foliage layer.
QByteArray withCrops(const QByteArray &map, const QList<QByteArray> &crops)
{
    // The new sublayers go in front of wheat in the order given: { "oat", "rye" } yields oat, rye,
    // wheat. The search text includes the closing quote, so a name that merely begins with wheat
    // is not matched. A map without such a sublayer comes back unchanged.
    QByteArray more;
    for (const QByteArray &crop : crops)
        more += "<FoliageSubLayer name=\"" + crop + "\" densityMapTypeIndex=\"0\"/>\n";
    QByteArray changed = map;
    changed.replace("<FoliageSubLayer name=\"wheat\"", more + "<FoliageSubLayer name=\"wheat\"");
    return changed;
}

QStringList columnTexts(const QTreeWidget &list, int column)
{
    // Texts come in the order shown, top row first, so comparing the whole list checks both the
    // order and the number of rows.
    QStringList texts;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        texts.append(list.topLevelItem(row)->text(column));
    return texts;
}
} // namespace

// "Obnovit mapu ze zálohy…" on the welcome page: the dialog lists the map's backups with what
// they lack, and puts the chosen one back as "plodex-cli restore" does.
class TestRestore : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and again for each row
    // of its _data() table, so no row sees files that another one changed.
    void init();
    void cleanup();

    void comparisonText_data();
    void comparisonText();
    void listsBackupsNewestFirst();
    void restoresTheChosenBackup_data();
    void restoresTheChosenBackup();
    void stornoChangesNothing();
    void restoreAsksFirst_data();
    void restoreAsksFirst();
    void comparisonReadWhole();
    void refusedWhileAnotherRunHoldsTheMap();
    void followsTheGameOfTheSetupPage();
    void noMapToRestore_data();
    void noMapToRestore();
    void newControlsKeepClearOfTheDesign();

private:
    // Opens the dialog with the welcome page's link; action runs on it once every backup is read.
    void openDialog(const std::function<void(RestoreDialog &)> &action);
    QTreeWidget *list(RestoreDialog &dialog) { return widget<QTreeWidget>(dialog, "backupList"); }
    void choose(RestoreDialog &dialog, int row);
    // The names of the map's backups, sorted.
    QStringList backupNames() const;

    // Created first in init() and dropped last in cleanup(): the window comes from it, and the
    // scripted dialogs that the window's questions go through live in it.
    std::unique_ptr<WindowFixture> m_world;
    std::unique_ptr<FixedClock> m_clock;
    SampleGame m_game;
    // The map as init() leaves it, with oat and rye added. Tests that expect no change compare the
    // file with this, and a successful restore must save exactly these bytes as a new backup.
    QByteArray m_currentMap;
    // The backups written by init(), oldest first, with their bytes.
    QList<std::pair<QString, QByteArray>> m_backups;
    std::unique_ptr<WizardWindow> m_form;
    // The messages the restore showed, and the questions before a restore.
    QStringList notices() const { return m_world->dialogs.messageTexts(); }
    QStringList restoreQuestions() const { return m_world->dialogs.questionTexts(); }
    // Set only when the link really led to a restore dialog. Without it, an action that never ran
    // would leave its checks unmade and the test passing.
    bool m_dialogRan = false;
    // The answer to the questions before a restore (true: "Ano"); with none the window's own
    // question box asks.
    std::optional<bool> m_restoreAnswer = true;
};

void TestRestore::init()
{
    m_world = std::make_unique<WindowFixture>();
    m_game = m_world->installSampleGame(
        kDemoDir + QStringLiteral("/map01.i3d"), kBinDir + QStringLiteral("/.grle/1024.grle"));
    const QByteArray original = TestSupport::readFile(m_game.mapFile);
    m_currentMap = withCrops(original, { "oat", "rye" });
    TestSupport::writeFile(m_game.mapFile, m_currentMap);
    // Mode 0640 on POSIX, set after the write and expected again after a restore, so a replaced
    // map that merely took the usual default mode would be noticed.
    QFile::setPermissions(m_game.mapFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    // Oldest first; each made a little later than the one before, as imports leave them.
    m_backups = {
        { QStringLiteral("map01.i3d.1122009_80000"), original },
        { QStringLiteral("map01.i3d.5122009_80000"), withCrops(original, { "oat" }) },
        { QStringLiteral("map01.i3d.10122009_80000"), "<i3D><Files>" },
        { QStringLiteral("map01.i3d.12122009_80000"),
            withCrops(original, { "oat", "rye", "clover" }) },
    };
    for (const auto &[name, bytes] : std::as_const(m_backups)) {
        TestSupport::writeFile(m_game.mapFolder + u'/' + name, bytes);
        // Without the pause, two files could get the same modification time. Age by file time and
        // age by the stamp in the name agree here: 1, 5, 10 and 12 December 2009.
        QTest::qWait(20);
    }
    // 14 December 2009, 9:05:07 gives the stamp 14122009_90507: day and hour carry no leading
    // zero, minutes and seconds do. It is later than every stamp in m_backups, so a backup made by
    // a restore cannot collide with one of them.
    m_clock = std::make_unique<FixedClock>(QDateTime(QDate(2009, 12, 14), QTime(9, 5, 7)));
    m_form = m_world->createWindow();
    m_dialogRan = false;
    m_restoreAnswer = true;
    m_form->show();
    // Focus and keyboard shortcuts work only in an active window. If this fails in init(), Qt Test
    // skips the test function.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void TestRestore::cleanup()
{
    // Checked before the resets, since the list of errors belongs to the fixture.
    QVERIFY2(m_world->errors.isEmpty(), qPrintable(m_world->errors.join(u'\n')));
    m_form.reset();
    m_clock.reset();
    m_world.reset();
}

void TestRestore::openDialog(const std::function<void(RestoreDialog &)> &action)
{
    ScriptedDialogs &dialogs = m_world->dialogs;
    // The answer is looked up when the question comes, so a test sets m_restoreAnswer before the
    // button is pressed. With no value set, the real message box opens, and the press returns only
    // when something answers it.
    dialogs.answer = [this](const ScriptedDialogs::Question &question) {
        return m_restoreAnswer
            ? *m_restoreAnswer
            : WindowDialogs(m_form.get()).ask(question.text, question.yesIsDefault);
    };
    // The fixture keeps this function after openDialog() has returned, so action is captured as a
    // copy and not through the reference parameter.
    dialogs.runDialog = [this, action](QDialog &shown) {
        auto *dialog = qobject_cast<RestoreDialog *>(&shown);
        // The check macros leave with a plain return, which the outer function cannot use because
        // it has to return the dialog's result. This inner function returns nothing, so a failed
        // check ends it and the result is still handed back.
        [&] {
            QVERIFY(dialog);
            m_dialogRan = true;
            // Shown without exec(), so control stays with the action. The action closes the dialog
            // itself, or leaves it open to check that it stayed so.
            dialog->show();
            QTRY_VERIFY(!dialog->isReading());
            action(*dialog);
        }();
        return shown.result();
    };
    // Both hooks must be in place before this click: the window runs the dialog within it, which
    // is why m_dialogRan can be checked right after.
    QTest::mouseClick(widget<QPushButton>(*m_form, "restoreLink"), Qt::LeftButton);
    QVERIFY(m_dialogRan);
    QCOMPARE(dialogs.dialogsRun.last(), QStringLiteral("restoreDialog"));
}

void TestRestore::choose(RestoreDialog &dialog, int row)
{
    // row counts as shown, 0 being the newest backup. The item's rectangle is in viewport
    // coordinates, so the click goes to the viewport. A real click, unlike selecting the item in
    // code, respects the item's flags, which the damaged backup's test relies on.
    QTreeWidget *backups = list(dialog);
    const QRect cell = backups->visualItemRect(backups->topLevelItem(row));
    QTest::mouseClick(backups->viewport(), Qt::LeftButton, {}, cell.center());
}

QStringList TestRestore::backupNames() const
{
    // The pattern takes stamps that begin with 1, among them 14122009_90507, the one a restore
    // would write under the fixed clock. A backup made by mistake therefore changes this list.
    QStringList names = QDir(m_game.mapFolder).entryList({ QStringLiteral("map01.i3d.1*") });
    names.sort();
    return names;
}

void TestRestore::comparisonText_data()
{
    QTest::addColumn<QStringList>("current");
    QTest::addColumn<QStringList>("backup");
    QTest::addColumn<QString>("text");
    // A cut sublayer such as oat_cut counts as a name of its own, so it is reported missing beside
    // oat.
    const QStringList crops { "wheat", "oat", "oat_cut", "rye" };
    QTest::newRow("the same") << crops << crops << "má všechny plodiny současné mapy";
    QTest::newRow("in another order") << crops << QStringList { "rye", "oat_cut", "wheat", "oat" }
                                      << "má všechny plodiny současné mapy";
    QTest::newRow("missing, in the map's order")
        << crops << QStringList { "wheat" } << "oproti současné mapě chybí: oat, oat_cut, rye";
    QTest::newRow("more") << QStringList { "wheat" } << QStringList { "wheat", "clover" }
                          << "má všechny plodiny současné mapy, navíc: clover";
    QTest::newRow("missing and more") << crops << QStringList { "wheat", "oat", "clover" }
                                      << "oproti současné mapě chybí: oat_cut, rye; navíc: clover";
    QTest::newRow("a backup without crops")
        << QStringList { "wheat" } << QStringList() << "oproti současné mapě chybí: wheat";
}

void TestRestore::comparisonText()
{
    QFETCH(QStringList, current);
    QFETCH(QStringList, backup);
    QFETCH(QString, text);
    // The map's crops come first and the backup's second; swapped, missing and extra crops would
    // change places. With wheat, oat, oat_cut, rye against wheat, oat, clover, the text names
    // oat_cut and rye as missing and clover as extra.
    QCOMPARE(RestoreDialog::missingCropsText(current, backup), text);
}

void TestRestore::listsBackupsNewestFirst()
{
    openDialog([this](RestoreDialog &dialog) {
        QTreeWidget *backups = list(dialog);
        QCOMPARE(widget<QLabel>(dialog, "restoreMapLabel")->text(),
            QStringLiteral("Mapa: ") + m_game.mapFile);
        // The order must follow age, not text: sorted by name downwards, 5122009 would come before
        // 12122009.
        QCOMPARE(columnTexts(*backups, 0),
            (QStringList { "map01.i3d.12122009_80000", "map01.i3d.10122009_80000",
                "map01.i3d.5122009_80000", "map01.i3d.1122009_80000" }));
        // The map has oat and rye beyond the original. The newest backup has both and clover, the
        // one of 5 December only oat, and the oldest neither. The one of 10 December breaks off
        // after two opening tags.
        QCOMPARE(columnTexts(*backups, 3),
            (QStringList { "má všechny plodiny současné mapy, navíc: clover",
                "poškozená záloha, nelze ji obnovit", "oproti současné mapě chybí: rye",
                "oproti současné mapě chybí: oat, rye" }));
        // Time and size as the files have them.
        for (int row = 0; row < 4; ++row) {
            // Only the form is checked, such as "5. 12. 2009 8:00:00", not the value. Static, so
            // the pattern is built once for the four rows.
            static const QRegularExpression made(
                QStringLiteral("^\\d{1,2}\\. \\d{1,2}\\. \\d{4} \\d{1,2}:\\d{2}:\\d{2}$"));
            QVERIFY(made.match(backups->topLevelItem(row)->text(1)).hasMatch());
            if (row != 1)
                QVERIFY(backups->topLevelItem(row)->text(2).endsWith(QStringLiteral(" kB")));
        }
        // The damaged backup is "<i3D><Files>", 5 + 7 characters, so its size is given in bytes
        // and the loop above leaves row 1 out.
        QCOMPARE(backups->topLevelItem(1)->text(2), QStringLiteral("12 B"));
        // The damaged one cannot be chosen.
        QCOMPARE(backups->topLevelItem(1)->flags(), Qt::NoItemFlags);
        QPushButton *restore = widget<QPushButton>(dialog, "restoreButton");
        QVERIFY(!restore->isEnabled());
        // Clicking the damaged row must neither select it nor enable the button; clicking row 2
        // afterwards shows that the same kind of click does work on a readable backup.
        choose(dialog, 1);
        QVERIFY(backups->selectedItems().isEmpty());
        QVERIFY(!restore->isEnabled());
        choose(dialog, 2);
        QCOMPARE(backups->selectedItems(), { backups->topLevelItem(2) });
        QVERIFY(restore->isEnabled());
        dialog.reject();
    });
    if (QTest::currentTestFailed())
        return;
}

void TestRestore::restoresTheChosenBackup_data()
{
    // row counts from the newest and backup from the oldest, so with four backups the two always
    // add up to 3.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("backup"); // in m_backups
    QTest::newRow("the newest") << 0 << 3;
    QTest::newRow("the oldest") << 3 << 0;
}

void TestRestore::restoresTheChosenBackup()
{
    QFETCH(int, row);
    QFETCH(int, backup);
    const QString chosen = Paths::join(m_game.mapFolder, m_backups[backup].first);
    const QString savedAs = m_game.mapFile + QStringLiteral(".14122009_90507");
    // Lines logged before the dialog opened are skipped later, so the comparison covers the
    // restore alone.
    const qsizetype linesBefore = m_world->logMessages().size();
    openDialog([&](RestoreDialog &dialog) {
        choose(dialog, row);
        // The question is answered with yes inside this click and the restore ends within it too,
        // so the result can be read without waiting.
        QTest::mouseClick(widget<QPushButton>(dialog, "restoreButton"), Qt::LeftButton);
        QCOMPARE(dialog.QDialog::result(), int(QDialog::Accepted));
        QVERIFY(dialog.restoreResult().has_value());
    });
    if (QTest::currentTestFailed())
        return;
    PLODEX_COMPARE_BYTES(TestSupport::readFile(m_game.mapFile), m_backups[backup].second);
    // The map that was replaced is kept as a new backup; the mode of the map stays (a POSIX
    // mode: Windows has none, and Qt reports only the read-only attribute there).
    PLODEX_COMPARE_BYTES(TestSupport::readFile(savedAs), m_currentMap);
#ifndef Q_OS_WIN
    // Qt also reports what the current user may do, as separate flags. Masking with the nine
    // owner, group and other bits keeps those out of the comparison.
    const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
        | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFileInfo(m_game.mapFile).permissions() & mode,
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
#endif
    QCOMPARE(restoreQuestions().size(), 1);
    // Only the beginning is compared, because the text goes on with the time the backup was made.
    QVERIFY2(restoreQuestions()[0].startsWith(
                 QStringLiteral("Obnovit mapu ze zálohy? Mapa %1 se nahradí zálohou %2 (vytvořena ")
                     .arg(m_game.mapFile, chosen)),
        qPrintable(restoreQuestions()[0]));
    QVERIFY(!m_world->dialogs.questions[0].yesIsDefault);
    // value(0) gives a default message when none was shown, so this line alone would not notice a
    // missing one; the comparison of notices() below does.
    QVERIFY(!m_world->dialogs.messages.value(0).problem);
    QCOMPARE(notices(),
        QStringList { QStringLiteral("Mapa byla obnovena ze zálohy %1. Mapa, kterou záloha "
                                     "nahradila, je uložena jako %2.")
                          .arg(chosen, savedAs) });
    // The order matters: the current map is saved before the backup replaces it, so a failure in
    // between would still leave its content on disk.
    QCOMPARE(m_world->logMessages().mid(linesBefore),
        (QStringList {
            QStringLiteral("Zálohování mapy %1 do souboru %2 ... OK").arg(m_game.mapFile, savedAs),
            QStringLiteral("Obnovení mapy %1 ze zálohy %2 ... OK").arg(m_game.mapFile, chosen) }));
    QCOMPARE(m_form->currentPage(), 0);
}

void TestRestore::stornoChangesNothing()
{
    const QStringList before = backupNames();
    const qsizetype linesBefore = m_world->logMessages().size();
    openDialog([this](RestoreDialog &dialog) {
        // A backup is chosen first, so that cancelling is tried while a restore would be possible.
        choose(dialog, 3);
        QTest::mouseClick(widget<QPushButton>(dialog, "restoreCancelButton"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        // No value means that no restore was attempted. A refused attempt does leave a result,
        // with the outcome Refused.
        QVERIFY(!dialog.restoreResult().has_value());
    });
    if (QTest::currentTestFailed())
        return;
    PLODEX_COMPARE_BYTES(TestSupport::readFile(m_game.mapFile), m_currentMap);
    QCOMPARE(backupNames(), before);
    QCOMPARE(m_world->logMessages().size(), linesBefore);
    QCOMPARE(notices(), QStringList());
}

void TestRestore::restoreAsksFirst_data()
{
    QTest::addColumn<QString>("asked"); // how "Obnovit" is pressed
    QTest::addColumn<bool>("realBox"); // the dialog's own question box, answered with Return
    QTest::newRow("click, Ne") << "click" << false;
    QTest::newRow("Return on the list, Ne") << "Return" << false;
    QTest::newRow("Alt+O, Ne") << "Alt+O" << false;
    QTest::newRow("Return on the list, the box's default") << "Return" << true;
}

// "Obnovit" asks before anything changes; "Ne", also the box's default for Return, leaves the
// map, its backups and the log as they were, and the dialog open.
void TestRestore::restoreAsksFirst()
{
    QFETCH(QString, asked);
    QFETCH(bool, realBox);
    const QStringList before = backupNames();
    const qsizetype linesBefore = m_world->logMessages().size();
    // An empty optional makes openDialog() put the question through the real message box; false
    // answers it with "Ne" and shows no box.
    m_restoreAnswer = realBox ? std::nullopt : std::optional<bool>(false);
    std::unique_ptr<QuestionBoxAnswer> box;
    openDialog([&](RestoreDialog &dialog) {
        QTreeWidget *backups = list(dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // The list has the focus when the dialog opens, nothing chosen; Down chooses the newest
        // backup.
        QCOMPARE(QApplication::focusWidget(), backups);
        QVERIFY(backups->selectedItems().isEmpty());
        QTest::keyClick(backups, Qt::Key_Down);
        QCOMPARE(backups->selectedItems(), { backups->topLevelItem(0) });
        QVERIFY(widget<QPushButton>(dialog, "restoreButton")->isEnabled());
        // The helper has to exist before the key press below, because the real box holds up that
        // press until it is answered.
        if (realBox)
            box = std::make_unique<QuestionBoxAnswer>(Qt::Key_Return);
        // Three ways to press the same button: the mouse, Return while the list has the focus, and
        // the Alt shortcut sent to the dialog. Each must lead to the question and not straight to
        // the restore.
        if (asked == QLatin1String("click"))
            QTest::mouseClick(widget<QPushButton>(dialog, "restoreButton"), Qt::LeftButton);
        else if (asked == QLatin1String("Return"))
            QTest::keyClick(backups, Qt::Key_Return);
        else
            QTest::keyClick(&dialog, Qt::Key_O, Qt::AltModifier);
        if (realBox) {
            QTRY_VERIFY(box->seen);
            QCOMPARE(box->defaultCaption, QStringLiteral("&Ne"));
            QCOMPARE(box->captions, (QStringList { "&Ano", "&Ne" }));
            QVERIFY(box->text.startsWith(QStringLiteral("Obnovit mapu ze zálohy? ")));
        } else {
            QTRY_COMPARE(restoreQuestions().size(), 1);
        }
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.restoreResult().has_value());
        // Storno by its Alt shortcut closes the dialog.
        dialog.activateWindow();
        // The question box may have taken the activation, and the Alt shortcut reaches the dialog
        // only while its window is active.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClick(&dialog, Qt::Key_T, Qt::AltModifier);
        QTRY_VERIFY(!dialog.isVisible());
    });
    if (QTest::currentTestFailed())
        return;
    PLODEX_COMPARE_BYTES(TestSupport::readFile(m_game.mapFile), m_currentMap);
    QCOMPARE(backupNames(), before);
    QCOMPARE(m_world->logMessages().size(), linesBefore);
    QCOMPARE(notices(), QStringList());
}

// A comparison longer than its column is shown whole, on more lines of its row, and in the
// row's tooltip.
void TestRestore::comparisonReadWhole()
{
    QList<QByteArray> many;
    for (int i = 0; i < 30; ++i)
        many.append("plodina" + QByteArray::number(i));
    // Stamped 13 December and written last, so it is row 0. It starts from the current map and
    // adds plodina0 to plodina29, which makes the comparison list thirty extra crops. It has to be
    // on disk before the dialog opens and reads the folder.
    TestSupport::writeFile(m_game.mapFolder + QStringLiteral("/map01.i3d.13122009_80000"),
        withCrops(TestSupport::readFile(m_game.mapFile), many));
    openDialog([&](RestoreDialog &dialog) {
        QTreeWidget *backups = list(dialog);
        QTreeWidgetItem *item = backups->topLevelItem(0);
        const QString text = item->text(3);
        // The last of the added crops must be there, which shows that the text was not cut short.
        QVERIFY2(text.contains(QStringLiteral("plodina29")), qPrintable(text));
        QCOMPARE(item->toolTip(3), text);
        const QRect cell = backups->visualRect(backups->model()->index(0, 3));
        // The rectangle's height of 10000 is only headroom: the wrapped text is measured at nearly
        // the cell's width, and its real height comes back.
        const QRect needed = backups->fontMetrics().boundingRect(
            QRect(0, 0, cell.width() - 8, 10000), Qt::TextWordWrap, text);
        // Guards the test itself: if the text fitted on one line, the height check below would
        // pass without any wrapping.
        QVERIFY2(needed.height() > backups->fontMetrics().height(), "the test text fits one line");
        QVERIFY2(cell.height() >= needed.height(),
            qPrintable(QStringLiteral("%1 px of %2").arg(cell.height()).arg(needed.height())));
        dialog.reject();
    });
}

void TestRestore::refusedWhileAnotherRunHoldsTheMap()
{
    // Held until the end of the function, so the lock covers both the attempt and the checks after
    // it. It is taken in this process, hence the test's own process number in the expected
    // message.
    RunLock other;
    QVERIFY(other.take(RunLock::lockPathFor(m_game.mapFile)));
    const QStringList before = backupNames();
    openDialog([this](RestoreDialog &dialog) {
        choose(dialog, 3);
        QTest::mouseClick(widget<QPushButton>(dialog, "restoreButton"), Qt::LeftButton);
        QVERIFY(dialog.restoreResult().has_value());
        QCOMPARE(dialog.restoreResult()->outcome, MapRestoreResult::Outcome::Refused);
        // The dialog stays open, the list read again.
        QVERIFY(dialog.isVisible());
        // The refusal starts another reading of the backups, so the rows are counted only once it
        // has ended. Still four: no new backup was made.
        QTRY_VERIFY(!dialog.isReading());
        QCOMPARE(list(dialog)->topLevelItemCount(), 4);
        dialog.reject();
    });
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_world->dialogs.messages.value(0).problem);
    QCOMPARE(notices(),
        QStringList { QStringLiteral("Mapu teď nelze obnovit: běží jiný import (proces %1). Nic "
                                     "nebylo změněno.")
                          .arg(QCoreApplication::applicationPid()) });
    PLODEX_COMPARE_BYTES(TestSupport::readFile(m_game.mapFile), m_currentMap);
    QCOMPARE(backupNames(), before);
}

// A game folder chosen on the setup page is the one whose backups are listed after "Zpět".
void TestRestore::followsTheGameOfTheSetupPage()
{
    const QString other = m_world->root() + QStringLiteral("/Jiná hra");
    const QString otherMap = other + QStringLiteral("/data/maps/map01.i3d");
    // The second game consists of just a map and one backup. Its backup's stamp differs from those
    // in init(), so a list taken from the wrong folder would show.
    TestSupport::writeFile(otherMap, TestSupport::readFile(m_game.mapFile));
    TestSupport::writeFile(otherMap + QStringLiteral(".3122009_70000"), m_currentMap);
    // The game folder can be changed only on page 1, so the test goes there, picks the folder
    // through the scripted chooser and returns to the page with the restore link.
    QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);
    QCOMPARE(m_form->currentPage(), 1);
    // As the real chooser gives it: in the system's separators.
    m_world->dialogs.chooseAlways(TestSupport::native(other));
    QTest::mouseClick(widget<QPushButton>(*m_form, "gameFolderButton"), Qt::LeftButton);
    QTest::mouseClick(widget<QPushButton>(*m_form, "backButton"), Qt::LeftButton);
    QCOMPARE(m_form->currentPage(), 0);
    openDialog([&](RestoreDialog &dialog) {
        QCOMPARE(widget<QLabel>(dialog, "restoreMapLabel")->text(),
            QStringLiteral("Mapa: ") + TestSupport::native(otherMap));
        QCOMPARE(columnTexts(*list(dialog), 0), QStringList { "map01.i3d.3122009_70000" });
        dialog.reject();
    });
}

void TestRestore::noMapToRestore_data()
{
    QTest::addColumn<QString>("removed"); // below the game folder
    QTest::addColumn<QString>("text");
    QTest::newRow("no map") << QStringLiteral("data/maps/map01.i3d")
                            << QStringLiteral("Mapu nelze obnovit: ");
    QTest::newRow("no map folder")
        << QStringLiteral("data/maps") << QStringLiteral("Mapu nelze obnovit: ");
}

// Without a map the dialog says so, lists nothing and restores nothing.
void TestRestore::noMapToRestore()
{
    QFETCH(QString, removed);
    QFETCH(QString, text);
    const QString path = m_game.folder + u'/' + removed;
    // Removing the folder takes the backups with it, while removing just the map leaves them in
    // place. The list must be empty in both cases, so backups without a map to replace are not
    // offered.
    if (QFileInfo(path).isDir())
        QVERIFY(QDir(path).removeRecursively());
    else
        QVERIFY(QFile::remove(path));
    openDialog([&](RestoreDialog &dialog) {
        // The reason that follows this beginning is not compared.
        QVERIFY2(widget<QLabel>(dialog, "restoreMapLabel")->text().startsWith(text),
            qPrintable(widget<QLabel>(dialog, "restoreMapLabel")->text()));
        QCOMPARE(list(dialog)->topLevelItemCount(), 0);
        QVERIFY(!widget<QPushButton>(dialog, "restoreButton")->isEnabled());
        dialog.reject();
    });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(notices(), QStringList());
}

// The links on the welcome page and "Vrátit import" in the bottom bar overlap no control of the
// design.
void TestRestore::newControlsKeepClearOfTheDesign()
{
    for (const char *name : { "restoreLink", "removeLink", "undoImportButton" }) {
        QWidget *added = widget<QWidget>(*m_form, name);
        // The undo button is hidden until an import has made a backup, so it is shown here by
        // force; otherwise its place would go unchecked.
        added->setVisible(true);
        // geometry() is relative to the parent, so rectangles can be compared only between direct
        // children of the same parent.
        for (QWidget *other :
            added->parentWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (other == added || !other->isVisible())
                continue;
            QVERIFY2(!other->geometry().intersects(added->geometry()),
                qPrintable(QStringLiteral("%1 overlaps %2").arg(name, other->objectName())));
        }
        // Its text fits its box.
        auto *button = qobject_cast<QPushButton *>(added);
        // One pixel of slack is allowed between the width the button asks for and the width it
        // has.
        QVERIFY(button->sizeHint().width() <= button->width() + 1);
    }
}

// Provides main() with an application object and runs the private slots as tests. The class is
// declared in a .cpp file, so its generated moc code has to be included after it.
QTEST_MAIN(TestRestore)
#include "tst_restore.moc"
