#include "app/Dialogs.h"
#include "app/RemoveDialog.h"
#include "app/WizardWindow.h"
#include "map/MapDocument.h"
#include "platform/CheckedFile.h"
#include "platform/RunLock.h"
#include "tests/app/QuestionBox.h"
#include "tests/app/WidgetLookup.h"
#include "tests/app/window/WindowFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/zip/ZipBuilder.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <optional>

namespace {
const QString kBinDir = QStringLiteral(PLODEX_BIN_DIR);
const QString kDemoDir = QStringLiteral(PLODEX_DEMO_DIR);

QStringList columnTexts(const QTreeWidget &list, int column)
{
    QStringList texts;
    for (int row = 0; row < list.topLevelItemCount(); ++row)
        texts.append(list.topLevelItem(row)->text(column));
    return texts;
}

// The files of a folder whose names start with the name of file and a dot: its backups, or the
// copies kept aside; not the lock file of a run.
QStringList besides(const QString &file)
{
    QStringList names = QFileInfo(file).dir().entryList(
        { QFileInfo(file).fileName() + QStringLiteral(".*") }, QDir::Files | QDir::Hidden);
    names.removeAll(QFileInfo(RunLock::lockPathFor(file)).fileName());
    names.sort();
    return names;
}

// Every file below a folder with its bytes.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), TestSupport::readFile(path));
    }
    return files;
}
} // namespace

// "Odebrat plodinu…" on the welcome page: the dialog lists the map's crops and takes the chosen
// one out as "plodex-cli remove" does. The demo game's map with the demo crop imported by the
// command line, so that a removal must give back the demo map byte for byte.
class TestRemove : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsTheMapsCrops();
    void removeAsksFirst_data();
    void removeAsksFirst();
    void removesTheChosenCrop_data();
    void removesTheChosenCrop();
    void notClosedWhileRemoving_data();
    void notClosedWhileRemoving();
    void refusedWhileAnotherRunHolds_data();
    void refusedWhileAnotherRunHolds();
    void noMapToRemoveFrom_data();
    void noMapToRemoveFrom();
    void failedWriteLeavesTheMap();

private:
    // Opens the dialog with the welcome page's link; action runs on it once the map is read.
    void openDialog(const std::function<void(RemoveDialog &)> &action);
    QTreeWidget *list(RemoveDialog &dialog) { return widget<QTreeWidget>(dialog, "cropList"); }
    // Chooses the row of crop with a click; false when the list has none.
    bool choose(RemoveDialog &dialog, const QString &crop);
    // Untouched by the dialog: the map as the import wrote it, its texture, no backup.
    void checkNothingChanged();

    std::unique_ptr<WindowFixture> m_world;
    std::unique_ptr<FixedClock> m_clock;
    SampleGame m_game;
    QByteArray m_originalMap; // the demo map, as the map writer writes it
    QByteArray m_importedMap; // with the demo crop
    QString m_texture; // one of the files the import added for the crop
    std::unique_ptr<WizardWindow> m_form;
    // The texts the window told, in order.
    QStringList notices() const
    {
        QStringList texts;
        for (const ScriptedDialogs::Message &message : m_world->dialogs.messages)
            texts.append(message.text);
        return texts;
    }
    bool m_dialogRan = false;
    QStringList m_removeQuestions;
    // The answer to the question (true: "Ano"); with none the dialog's own question box asks.
    std::optional<bool> m_removeAnswer = true;
};

void TestRemove::init()
{
    m_world = std::make_unique<WindowFixture>();
    m_game = m_world->installSampleGame(
        kDemoDir + QStringLiteral("/map01.i3d"), kBinDir + QStringLiteral("/.grle/1024.grle"));
    // The import writes the map in the game's own form; taking the crop out again gives the demo
    // map back in that form.
    m_originalMap = MapDocument::load(m_game.mapFile).toBytes();
    // The demo crop, imported as a player does it without the window.
    const QString work = m_world->root() + QStringLiteral("/cli");
    QVERIFY(QDir().mkpath(work + QStringLiteral("/temp")));
    const TestSupport::ProgramRun imported = TestSupport::runProgram(QStringLiteral(PLODEX_CLI),
        { QStringLiteral("import"), kBinDir + QStringLiteral("/.pkx/oves.pkx"),
            QStringLiteral("--game"), m_game.folder, QStringLiteral("--mods"), m_game.modsFolder,
            QStringLiteral("--temp"), work + QStringLiteral("/temp"), QStringLiteral("--log"),
            work + QStringLiteral("/plodex.log"), QStringLiteral("--no-price-mod"),
            QStringLiteral("--no-backup") },
        TestSupport::isolatedEnvironment(work));
    QVERIFY2(imported.exitCode == 0, qPrintable(imported.err));
    m_importedMap = TestSupport::readFile(m_game.mapFile);
    QVERIFY(m_importedMap != m_originalMap);
    m_texture = m_game.textures + QStringLiteral("/oat_diffuse.dds");
    QVERIFY(QFileInfo::exists(m_texture));

    m_clock = std::make_unique<FixedClock>(QDateTime(QDate(2009, 12, 14), QTime(9, 5, 7)));
    m_form = m_world->createWindow();
    m_dialogRan = false;
    m_removeQuestions.clear();
    m_removeAnswer = true;
    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void TestRemove::cleanup()
{
    CheckedWrite::failOperationForTests(0);
    QVERIFY2(m_world->errors.isEmpty(), qPrintable(m_world->errors.join(u'\n')));
    m_form.reset();
    m_clock.reset();
    m_world.reset();
}

void TestRemove::openDialog(const std::function<void(RemoveDialog &)> &action)
{
    m_dialogRan = false;
    ScriptedDialogs &dialogs = m_world->dialogs;
    dialogs.answer = [this](const ScriptedDialogs::Question &question) {
        if (!m_removeAnswer)
            return WindowDialogs(m_form.get()).ask(question.text, question.yesIsDefault);
        m_removeQuestions.append(question.text);
        return *m_removeAnswer;
    };
    dialogs.runDialog = [this, action](QDialog &shown) {
        auto *dialog = qobject_cast<RemoveDialog *>(&shown);
        [&] {
            QVERIFY(dialog);
            m_dialogRan = true;
            dialog->show();
            QTRY_VERIFY(!dialog->isReading());
            action(*dialog);
        }();
        return int(QDialog::Rejected);
    };
    QTest::mouseClick(widget<QPushButton>(*m_form, "removeLink"), Qt::LeftButton);
    QVERIFY(m_dialogRan);
}

bool TestRemove::choose(RemoveDialog &dialog, const QString &crop)
{
    QTreeWidget *crops = list(dialog);
    for (int row = 0; row < crops->topLevelItemCount(); ++row) {
        if (crops->topLevelItem(row)->text(0).section(u' ', 0, 0) != crop)
            continue;
        const QRect cell = crops->visualItemRect(crops->topLevelItem(row));
        QTest::mouseClick(crops->viewport(), Qt::LeftButton, {}, cell.center());
        return crops->selectedItems() == QList<QTreeWidgetItem *> { crops->topLevelItem(row) };
    }
    return false;
}

void TestRemove::checkNothingChanged()
{
    PLODEX_COMPARE_BYTES(TestSupport::readFile(m_game.mapFile), m_importedMap);
    QCOMPARE(besides(m_game.mapFile), QStringList());
    QVERIFY(QFileInfo::exists(m_texture));
    QCOMPARE(besides(m_texture), QStringList());
}

// The crops as "plodex-cli show" reads them, each with the stations that buy it and its layer;
// the cut form goes with its crop.
void TestRemove::listsTheMapsCrops()
{
    openDialog([this](RemoveDialog &dialog) {
        QTreeWidget *crops = list(dialog);
        QCOMPARE(widget<QLabel>(dialog, "removeMapLabel")->text(),
            QStringLiteral("Mapa: ") + m_game.mapFile);
        QCOMPARE(columnTexts(*crops, 0),
            (QStringList { "wheat", "barley", "rape", "maize", "potato", "sugarBeet", "grass",
                "dryGrass", "cutted", "oat (s oat_cut)", "meadow" }));
        QCOMPARE(columnTexts(*crops, 1),
            (QStringList { "Přístav, Mlýn", "Přístav, Mlýn", "Přístav", "Přístav", "Pivovar",
                "Pivovar", "žádný výkup", "žádný výkup", "žádný výkup", "Přístav, Mlýn, Pivovar",
                "žádný výkup" }));
        // The first layer has no room left: the import added a layer for the crop.
        QStringList layers(9, QStringLiteral("1 (map01/fruit_density.grle)"));
        layers.append(QStringLiteral("2 (map01/fruit_density_21.png)"));
        layers.append(QStringLiteral("3 (map01/grass_density.grle)"));
        QCOMPARE(columnTexts(*crops, 2), layers);
        // Nothing is chosen at first; "Odebrat" waits for a choice.
        QPushButton *remove = widget<QPushButton>(dialog, "removeButton");
        QVERIFY(crops->selectedItems().isEmpty());
        QVERIFY(!remove->isEnabled());
        QVERIFY(choose(dialog, QStringLiteral("oat")));
        QVERIFY(remove->isEnabled());
        dialog.reject();
    });
    if (QTest::currentTestFailed())
        return;
    checkNothingChanged();
    QVERIFY(notices().isEmpty());
}

void TestRemove::removeAsksFirst_data()
{
    QTest::addColumn<QString>("asked"); // how "Odebrat" is pressed
    QTest::addColumn<bool>("realBox"); // the dialog's own question box, answered with Return
    QTest::newRow("click, Ne") << "click" << false;
    QTest::newRow("Return on the list, Ne") << "Return" << false;
    QTest::newRow("Alt+O, Ne") << "Alt+O" << false;
    QTest::newRow("Return on the list, the box's default") << "Return" << true;
}

// "Odebrat" asks before anything changes; "Ne", also the box's default for Return, leaves the
// map, its files and the log as they were, and the dialog open.
void TestRemove::removeAsksFirst()
{
    QFETCH(QString, asked);
    QFETCH(bool, realBox);
    const qsizetype linesBefore = m_world->logMessages().size();
    m_removeAnswer = realBox ? std::nullopt : std::optional<bool>(false);
    std::unique_ptr<QuestionBoxAnswer> box;
    openDialog([&](RemoveDialog &dialog) {
        QTreeWidget *crops = list(dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // The list has the focus; Down chooses the first crop, Up from the last row the last.
        QCOMPARE(QApplication::focusWidget(), crops);
        QTest::keyClick(crops, Qt::Key_Down);
        QCOMPARE(crops->selectedItems(), { crops->topLevelItem(0) });
        QTest::keyClick(crops, Qt::Key_End);
        QTest::keyClick(crops, Qt::Key_Up);
        QCOMPARE(crops->selectedItems(), { crops->topLevelItem(9) });
        QVERIFY(widget<QPushButton>(dialog, "removeButton")->isEnabled());
        if (realBox)
            box = std::make_unique<QuestionBoxAnswer>(Qt::Key_Return);
        if (asked == QLatin1String("click"))
            QTest::mouseClick(widget<QPushButton>(dialog, "removeButton"), Qt::LeftButton);
        else if (asked == QLatin1String("Return"))
            QTest::keyClick(crops, Qt::Key_Return);
        else
            QTest::keyClick(&dialog, Qt::Key_O, Qt::AltModifier);
        const QString expected = QStringLiteral(
            "Odebrat plodinu oat z mapy? Z mapy %1 se odebere plodina oat spolu s oat_cut a "
            "výkupy Přístav, Mlýn, Pivovar ji přestanou vykupovat. Ostatní plodiny zůstanou, "
            "jak jsou. Mapa se předtím uloží jako záloha.")
                                     .arg(m_game.mapFile);
        if (realBox) {
            QTRY_VERIFY(box->seen);
            QCOMPARE(box->defaultCaption, QStringLiteral("&Ne"));
            QCOMPARE(box->captions, (QStringList { "&Ano", "&Ne" }));
            QCOMPARE(box->text, expected);
        } else {
            QTRY_COMPARE(m_removeQuestions, QStringList { expected });
        }
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.removalResult().has_value());
        // "Zavřít" by its Alt shortcut closes the dialog.
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClick(&dialog, Qt::Key_Z, Qt::AltModifier);
        QTRY_VERIFY(!dialog.isVisible());
    });
    if (QTest::currentTestFailed())
        return;
    checkNothingChanged();
    QCOMPARE(m_world->logMessages().size(), linesBefore);
    QVERIFY(notices().isEmpty());
}

void TestRemove::removesTheChosenCrop_data()
{
    QTest::addColumn<bool>("backup"); // the setup page's backup box
    // Back on the welcome page after an unpacking that failed: this window's own import still
    // holds the temporary folder, and no import is under way.
    QTest::addColumn<bool>("afterUnpacking");
    QTest::newRow("with a backup") << true << false;
    QTest::newRow("without a backup") << false << false;
    QTest::newRow("back from a failed unpacking") << true << true;
}

// "Ano" takes the crop out: the map is the demo map again byte for byte, the crop's textures are
// kept aside, the map with the crop is its backup when the setup page asks for one, and the
// list, read again, no longer has the crop.
void TestRemove::removesTheChosenCrop()
{
    QFETCH(bool, backup);
    QFETCH(bool, afterUnpacking);
    if (afterUnpacking) {
        const QString package = m_world->root() + QStringLiteral("/zamceny.pkx");
        ZipBuilder::write(package, { { "oat.i3d", "<Plodex/>", 8, false, false, true } });
        QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);
        QCOMPARE(m_form->currentPage(), 1);
        m_world->dialogs.chooseAlways(package);
        QTest::mouseClick(widget<QPushButton>(*m_form, "sourceButton"), Qt::LeftButton);
        QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);
        QCOMPARE(m_form->currentPage(), 2);
        QTRY_VERIFY(widget<QPushButton>(*m_form, "backButton")->isEnabled());
        QTest::mouseClick(widget<QPushButton>(*m_form, "backButton"), Qt::LeftButton);
        QTest::mouseClick(widget<QPushButton>(*m_form, "backButton"), Qt::LeftButton);
        QCOMPARE(m_form->currentPage(), 0);
        RunLock other;
        QVERIFY2(!other.take(RunLock::lockPathFor(m_form->state().tempFolder)),
            "the window's import holds its temporary folder");
    }
    if (!backup) {
        QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);
        QCOMPARE(m_form->currentPage(), 1);
        widget<QCheckBox>(*m_form, "backupCheck")->setChecked(false);
        QTest::mouseClick(widget<QPushButton>(*m_form, "backButton"), Qt::LeftButton);
        QCOMPARE(m_form->currentPage(), 0);
    }
    const qsizetype linesBefore = m_world->logMessages().size();
    const QString stamp = QStringLiteral(".14122009_90507");
    openDialog([&](RemoveDialog &dialog) {
        QVERIFY(choose(dialog, QStringLiteral("oat")));
        QTest::mouseClick(widget<QPushButton>(dialog, "removeButton"), Qt::LeftButton);
        QTRY_VERIFY(dialog.removalResult().has_value());
        QCOMPARE(dialog.removalResult()->outcome, RemovalRunResult::Outcome::Removed);
        // The dialog stays open with the map as it is now.
        QVERIFY(dialog.isVisible());
        QTRY_VERIFY(!dialog.isReading());
        QVERIFY(!columnTexts(*list(dialog), 0).contains(QStringLiteral("oat (s oat_cut)")));
        QCOMPARE(columnTexts(*list(dialog), 0).size(), 10);
        QVERIFY(!widget<QPushButton>(dialog, "removeButton")->isEnabled());
        dialog.reject();
    });
    if (QTest::currentTestFailed())
        return;
    PLODEX_COMPARE_BYTES(TestSupport::readFile(m_game.mapFile), m_originalMap);
    if (backup)
        PLODEX_COMPARE_BYTES(TestSupport::readFile(m_game.mapFile + stamp), m_importedMap);
    QCOMPARE(besides(m_game.mapFile),
        backup ? QStringList { QStringLiteral("map01.i3d") + stamp } : QStringList());
    QVERIFY(!QFileInfo::exists(m_texture));
    QCOMPARE(besides(m_texture), QStringList { QStringLiteral("oat_diffuse.dds") + stamp });
    QCOMPARE(m_removeQuestions.size(), 1);
    QVERIFY2(
        m_removeQuestions[0].endsWith(backup ? QStringLiteral(" Mapa se předtím uloží jako záloha.")
                                             : QStringLiteral(" Záloha mapy se nevytvoří.")),
        qPrintable(m_removeQuestions[0]));
    QString notice = QStringLiteral("Plodina oat byla z mapy odebrána.");
    if (backup)
        notice += QStringLiteral(" Mapa, jaká byla předtím, je uložena jako %1.")
                      .arg(m_game.mapFile + stamp);
    notice
        += QStringLiteral(" Soubory plodiny, které mapa už nepoužívá, jsou odloženy vedle "
                          "nich: fruit_density_21.png%1, oat_diffuse.dds%1, oat_cut_diffuse.dds%1.")
               .arg(stamp);
    QCOMPARE(notices(), QStringList { notice });
    const QStringList lines = m_world->logMessages().mid(linesBefore);
    QVERIFY2(lines.contains(QStringLiteral("Odebírám plodinu oat")), qPrintable(lines.join(u'\n')));
    QCOMPARE(lines.contains(QStringLiteral("Zálohování mapy %1 do souboru %2 ... OK")
                                .arg(m_game.mapFile, m_game.mapFile + stamp)),
        backup);
    QVERIFY(lines.contains(QStringLiteral("Zapisuji mapu: ") + m_game.mapFile));
}

void TestRemove::notClosedWhileRemoving_data()
{
    QTest::addColumn<QString>("closing"); // how the dialog is asked to close
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("Alt+Z") << "Alt+Z";
    QTest::newRow("the close box") << "close box";
}

// While the crop is taken out the dialog stays open, whichever way it is asked to close, and
// tells how the removal ended; afterwards it closes as always.
void TestRemove::notClosedWhileRemoving()
{
    QFETCH(QString, closing);
    openDialog([&](RemoveDialog &dialog) {
        QVERIFY(choose(dialog, QStringLiteral("oat")));
        QTest::mouseClick(widget<QPushButton>(dialog, "removeButton"), Qt::LeftButton);
        QCOMPARE(widget<QLabel>(dialog, "removeStatus")->text(),
            QStringLiteral("Odebírám plodinu oat…"));
        QVERIFY(!widget<QPushButton>(dialog, "removeCloseButton")->isEnabled());
        if (closing == QLatin1String("Escape"))
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else if (closing == QLatin1String("Alt+Z"))
            QTest::keyClick(&dialog, Qt::Key_Z, Qt::AltModifier);
        else
            QVERIFY(!dialog.close());
        // Still removing: the removal's end needs the window's own thread.
        QVERIFY(dialog.isRemoving());
        QVERIFY(dialog.isVisible());
        QTRY_VERIFY(!dialog.isRemoving());
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.removalResult().has_value());
        QCOMPARE(dialog.removalResult()->outcome, RemovalRunResult::Outcome::Removed);
        QVERIFY(widget<QPushButton>(dialog, "removeCloseButton")->isEnabled());
        QTRY_VERIFY(!dialog.isReading());
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QTRY_VERIFY(!dialog.isVisible());
    });
    if (QTest::currentTestFailed())
        return;
    PLODEX_COMPARE_BYTES(TestSupport::readFile(m_game.mapFile), m_originalMap);
    QCOMPARE(notices(),
        QStringList { QStringLiteral("Plodina oat byla z mapy odebrána. Mapa, jaká byla předtím, "
                                     "je uložena jako %1%2. Soubory plodiny, které mapa už "
                                     "nepoužívá, jsou odloženy vedle nich: fruit_density_21.png%2, "
                                     "oat_diffuse.dds%2, oat_cut_diffuse.dds%2.")
                          .arg(m_game.mapFile, QStringLiteral(".14122009_90507")) });
}

void TestRemove::refusedWhileAnotherRunHolds_data()
{
    QTest::addColumn<bool>(
        "temporaryFolder"); // the lock held: the temporary folder's, or the map's
    QTest::newRow("the map") << false;
    QTest::newRow("the temporary folder") << true;
}

void TestRemove::refusedWhileAnotherRunHolds()
{
    QFETCH(bool, temporaryFolder);
    QVERIFY(!m_form->state().tempFolder.isEmpty());
    QVERIFY(QDir().mkpath(m_form->state().tempFolder));
    RunLock other;
    QVERIFY(other.take(
        RunLock::lockPathFor(temporaryFolder ? m_form->state().tempFolder : m_game.mapFile)));
    openDialog([this](RemoveDialog &dialog) {
        QVERIFY(choose(dialog, QStringLiteral("oat")));
        QTest::mouseClick(widget<QPushButton>(dialog, "removeButton"), Qt::LeftButton);
        QTRY_VERIFY(dialog.removalResult().has_value());
        QCOMPARE(dialog.removalResult()->outcome, RemovalRunResult::Outcome::Refused);
        QVERIFY(dialog.isVisible());
        QTRY_VERIFY(!dialog.isReading());
        QVERIFY(columnTexts(*list(dialog), 0).contains(QStringLiteral("oat (s oat_cut)")));
        dialog.reject();
    });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(notices(),
        QStringList { QStringLiteral("Plodinu teď nelze odebrat: běží jiný import (proces %1). "
                                     "Nic nebylo změněno.")
                          .arg(QCoreApplication::applicationPid()) });
    checkNothingChanged();
}

void TestRemove::noMapToRemoveFrom_data()
{
    QTest::addColumn<QString>("map"); // "missing", "no folder", or the bytes written as the map
    QTest::addColumn<QString>("label"); // how the dialog's first line starts
    QTest::newRow("no map") << "missing" << QStringLiteral("Plodinu nelze odebrat: ");
    QTest::newRow("no map folder") << "no folder" << QStringLiteral("Plodinu nelze odebrat: ");
    QTest::newRow("not a map") << "<i3D><Files>"
                               << QStringLiteral("Mapa: %1 (mapu nelze přečíst: ");
    QTest::newRow("not XML") << "\x01\x02 nic" << QStringLiteral("Mapa: %1 (mapu nelze přečíst: ");
}

// Without a map that reads, the dialog says so, lists nothing and removes nothing.
void TestRemove::noMapToRemoveFrom()
{
    QFETCH(QString, map);
    QFETCH(QString, label);
    if (map == QLatin1String("missing"))
        QVERIFY(QFile::remove(m_game.mapFile));
    else if (map == QLatin1String("no folder"))
        QVERIFY(QDir(m_game.mapFolder).removeRecursively());
    else
        TestSupport::writeFile(m_game.mapFile, map.toUtf8());
    openDialog([&](RemoveDialog &dialog) {
        const QString text = widget<QLabel>(dialog, "removeMapLabel")->text();
        const QString start
            = label.contains(QStringLiteral("%1")) ? label.arg(m_game.mapFile) : label;
        QVERIFY2(text.startsWith(start), qPrintable(text));
        QCOMPARE(list(dialog)->topLevelItemCount(), 0);
        QVERIFY(!widget<QPushButton>(dialog, "removeButton")->isEnabled());
        QTest::keyClick(list(dialog), Qt::Key_Return);
        QVERIFY(!dialog.removalResult().has_value());
        // Escape closes it.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QTRY_VERIFY(!dialog.isVisible());
    });
    if (QTest::currentTestFailed())
        return;
    QVERIFY(notices().isEmpty());
    QVERIFY(m_removeQuestions.isEmpty());
}

// Every checked write of the removal failing in turn (the backup, the map, the copies kept
// aside, each log line): the dialog tells what happened and the map is either the one with the
// crop, as it was, or the one without it, never anything between; a failure is never reported
// as a clean removal.
void TestRemove::failedWriteLeavesTheMap()
{
    bool mapWriteFailed = false;
    const QMap<QString, QByteArray> imported = snapshot(m_game.mapFolder);
    for (int failing = 1;; ++failing) {
        QVERIFY2(failing < 400, "the removal never ran through");
        // The game's map folder as the import left it.
        const QMap<QString, QByteArray> now = snapshot(m_game.mapFolder);
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            if (!imported.contains(it.key()))
                QVERIFY(QFile::remove(m_game.mapFolder + u'/' + it.key()));
        }
        for (auto it = imported.cbegin(); it != imported.cend(); ++it) {
            if (now.value(it.key()) != it.value() || !now.contains(it.key()))
                TestSupport::writeFile(m_game.mapFolder + u'/' + it.key(), it.value());
        }
        m_world->dialogs.messages.clear();
        std::optional<RemovalRunResult> result;
        openDialog([&](RemoveDialog &dialog) {
            QVERIFY(choose(dialog, QStringLiteral("oat")));
            CheckedWrite::failOperationForTests(failing);
            QTest::mouseClick(widget<QPushButton>(dialog, "removeButton"), Qt::LeftButton);
            // The removal works on a thread of its own: the failure stays armed until it ends.
            QVERIFY(dialog.isRemoving());
            QTRY_VERIFY(!dialog.isRemoving());
            CheckedWrite::failOperationForTests(0);
            result = dialog.removalResult();
            QTRY_VERIFY(!dialog.isReading());
            dialog.reject();
        });
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(notices().size(), 1);
        const QString notice = notices().first();
        const QByteArray map = TestSupport::readFile(m_game.mapFile);
        const bool clean = result && result->outcome == RemovalRunResult::Outcome::Removed
            && result->notDone.isEmpty();
        if (clean) {
            PLODEX_COMPARE_BYTES(map, m_originalMap);
            QVERIFY2(notice.startsWith(QStringLiteral("Plodina oat byla z mapy odebrána.")),
                qPrintable(notice));
            // The first run that the injected failure did not reach: every later one is alike.
            if (!QTest::currentTestFailed() && failing > 1)
                break;
            QFAIL("not even the first checked write failed");
        }
        QVERIFY2(
            notice.contains(QStringLiteral("nepodařilo"), Qt::CaseInsensitive), qPrintable(notice));
        if (notice.endsWith(QStringLiteral(" Mapa zůstala, jaká byla."))) {
            PLODEX_COMPARE_BYTES(map, m_importedMap);
            // The writer's own reason names the map.
            if (notice.contains(m_game.mapFile + u'"'))
                mapWriteFailed = true;
        } else {
            QVERIFY2(map == m_originalMap, qPrintable(notice));
        }
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY2(mapWriteFailed, "no failure of the map's own write was seen");
}

QTEST_MAIN(TestRemove)
#include "tst_remove.moc"
