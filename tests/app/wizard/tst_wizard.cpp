#include "app/Dialogs.h"
#include "app/WizardWindow.h"
#include "app/pages/ExtractionPage.h"
#include "app/pages/ImportPage.h"
#include "map/MapDocument.h"
#include "platform/Paths.h"
#include "platform/RunLock.h"
#include "tests/app/WidgetLookup.h"
#include "tests/app/window/WindowFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/zip/ZipBuilder.h"
#include "zip/ZipReader.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <QDeadlineTimer>
#include <QSemaphore>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace {
// The question when the crop is in the map already (its first sentence in %1), and its answers.
const QString kCropInMapQuestion = QStringLiteral(
    "%1\nPřidat ji do mapy znovu?\n\n„Nahradit“ ji z mapy odebere a přidá ji znovu z tohoto "
    "balíčku; ostatní plodiny zůstanou, jak jsou.");
const QStringList kCropInMapAnswers { QStringLiteral("Na&hradit"), QStringLiteral("&Ano"),
    QStringLiteral("&Ne") };

const QString kBinDir = QStringLiteral(PLODEX_BIN_DIR);
// The first line of the warning about a map's own problems.
const QString kMapProblems = QStringLiteral("Mapa už obsahuje chyby, které Plodex nezpůsobil:");
const QString kDemoDir = QStringLiteral(PLODEX_DEMO_DIR);
const QString kEndLine = QStringLiteral("---------------=*( KONEC! )*=---------------");
// The time of every entry in the test packages: 2010-01-01 12:00 UTC.
const time_t kEntryTime = 1262347200;

// The crop description of the test package: two textures, two materials on the map's wheat
// shaders, a standing and a cut sublayer.
const QByteArray kDescription = R"(<?xml version="1.0" encoding="utf-8"?>
<Plodex name="oat" price="1.15">
  <Files>
    <File fileId="?1" filename="textures/foliage/oat_diffuse.dds" relativePath="true"/>
    <File fileId="?2" filename="textures/foliage/OAT_CUT.DDS" relativePath="true"/>
  </Files>
  <Materials>
    <Material name="oat_mat" materialId="?11" ambientColor="1 1 1" customShaderId="#WheatFoliageShader">
      <Texture fileId="#1"/>
    </Material>
    <Material name="oat_cut_mat" materialId="?12" ambientColor="1 1 1" customShaderId="#CuttedWheatFoliageShader">
      <Texture fileId="#2"/>
    </Material>
  </Materials>
  <FoliageMultiLayer>
    <FoliageSubLayer name="oat" densityMapTypeIndex="?21" densityMapChannelOffset="4" numDensityMapChannels="4" materialId="#11" cellSize="8" viewDistance="80"/>
    <FoliageSubLayer name="oat_cut" densityMapTypeIndex="#21" densityMapChannelOffset="8" numDensityMapChannels="1" materialId="#12" cellSize="8" viewDistance="60"/>
  </FoliageMultiLayer>
</Plodex>
)";

// Gives all entries one time, so that wholeImport() can compare the time of every copied file with
// a single value.
ZipEntrySpec entry(const char *name, const QByteArray &data)
{
    ZipEntrySpec made;
    made.name = name;
    made.data = data;
    made.mtime = kEntryTime;
    return made;
}

// A folder in the archive has a name ending in a slash, no data and the folder flag.
ZipEntrySpec folderEntry(const char *name)
{
    ZipEntrySpec folder = entry(name, {});
    folder.folder = true;
    return folder;
}

// A package as a crop author ships it: the description, textures, a shader, a mod, a note, and
// a subfolder whose files the run does not take.
QList<ZipEntrySpec> packageEntries()
{
    // Tests rely on the positions: packageWithoutDescription() drops index 0, the description, and
    // clickDuringExtractionWaitsForIt() encrypts index 3, the shader. The log of the unpacking in
    // wholeImport() follows this order too.
    return { entry("oat.i3d", kDescription), entry("oat_diffuse.dds", "DDS oat standing"),
        entry("OAT_CUT.DDS", "DDS oat stubble"),
        entry("oatShader.xml", "<CustomShader name=\"oat\"/>\n"),
        entry("oatMod.zip", "PK mod of the oat"), entry("CTIMNE.TXT", "Oves pro demo."),
        folderEntry("extra/"), entry("extra/inner.dds", "DDS not taken") };
}

// A second crop, rye, as the oat package brings its own: every name and the price its own.
QList<ZipEntrySpec> ryeEntries()
{
    QList<ZipEntrySpec> entries = packageEntries();
    for (ZipEntrySpec &made : entries) {
        made.name.replace("oat", "rye").replace("OAT", "RYE");
        made.data.replace("oat", "rye").replace("OAT", "RYE").replace("1.15", "1.25");
    }
    return entries;
}

// Acts while the window works once a condition holds: a zero timer looks at every turn of the
// window's event loop.
class WhenDuringRun : public QObject {
public:
    // Create it before the click that starts the run and keep it alive until that click returns;
    // once it is destroyed, its timer is gone and the action can no longer happen.
    WhenDuringRun(std::function<bool()> condition, std::function<void()> action)
        : m_condition(std::move(condition))
        , m_action(std::move(action))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (!m_condition())
                return;
            // Stopped before the action, because the action may itself let events through; a timer
            // still running would then start it a second time.
            m_timer.stop();
            seen = true;
            m_action();
        });
        m_timer.start(0);
    }
    // Says that the condition held and the action was started, not that its checks passed. Tests
    // verify it after the run, since an action that never ran would otherwise pass unnoticed.
    bool seen = false;

private:
    std::function<bool()> m_condition;
    std::function<void()> m_action;
    QTimer m_timer;
};

// Acts on the sale-station box while the run waits for it. Should the action end without
// confirming or closing, the window is closed so that the wait, and the test, can end.
class WhenStationsShown : public WhenDuringRun {
public:
    WhenStationsShown(WizardWindow *form, std::function<void()> action)
        : WhenDuringRun(
            [form] { return widget<ImportPage>(*form, "importPage")->waitsForChoice(); },
            [form, action] {
                action();
                if (!form->stationsConfirmed() && !form->isClosed()) {
                    if (!QTest::currentTestFailed())
                        QTest::qFail("the station box still waits after the test's action",
                            __FILE__, __LINE__);
                    form->close();
                }
            })
    {
    }
};

// Holds the import's step on its thread at a point (see WizardWindow::StepPoint) and acts there,
// on the window's thread, while the step waits: the step goes on once the action has returned or
// release() was called, or at once when the window stops it.
class HoldAtStep : public QObject {
public:
    HoldAtStep(WizardWindow *form, std::function<bool(const WizardWindow::StepPoint &)> at,
        std::function<void()> action)
        : m_held(std::make_shared<Held>())
        , m_action(std::move(action))
    {
        form->setStepObserver(
            [held = m_held, at = std::move(at), form](const WizardWindow::StepPoint &point) {
                if (held->reached.load() || !at(point))
                    return;
                held->reached.store(true);
                QDeadlineTimer deadline(20000);
                while (!held->released.tryAcquire(1, 5))
                    if (form->importStepStopped() || deadline.hasExpired())
                        return;
            });
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (!m_held->reached.load())
                return;
            m_timer.stop();
            seen = true;
            m_action();
            release();
        });
        m_timer.start(0);
    }
    ~HoldAtStep() override { release(); }
    // Lets the held step go on.
    void release() { m_held->released.release(); }
    bool seen = false;

    // The start of a step, an action a step reports, the end of a step.
    static std::function<bool(const WizardWindow::StepPoint &)> start(WizardWindow::ImportStep step)
    {
        return [step](const WizardWindow::StepPoint &point) {
            return point.step == step && point.action.isEmpty() && !point.done;
        };
    }
    static std::function<bool(const WizardWindow::StepPoint &)> action(const QString &text)
    {
        return [text](const WizardWindow::StepPoint &point) { return point.action == text; };
    }
    static std::function<bool(const WizardWindow::StepPoint &)> end(WizardWindow::ImportStep step)
    {
        return [step](const WizardWindow::StepPoint &point) {
            return point.step == step && point.done;
        };
    }

private:
    struct Held {
        std::atomic_bool reached { false };
        QSemaphore released;
    };
    std::shared_ptr<Held> m_held;
    std::function<void()> m_action;
    QTimer m_timer;
};

// Runs a helper that checks as it goes, and ends the test function when a check failed.
#define PLODEX_STEP(call)                                                                          \
    do {                                                                                           \
        call;                                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

// Gives paths relative to the folder with forward slashes. Hidden files are included, or
// ".plodex-temp" would be missed where a leading dot hides a file. The sort is by character code,
// so capitals come first: "OAT_CUT.DDS" stands before "extra/inner.dds".
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}
} // namespace

// The wizard from start-up to "Dokončit" through the real window, and the ways a run ends early.
class TestWizard : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void wholeImport();
    void typedMultiplierCounts_data();
    void typedMultiplierCounts();
    void multiplierCells_data();
    void multiplierCells();
    void queuedInputNeverConfirms_data();
    void queuedInputNeverConfirms();
    void clickDuringExtractionWaitsForIt_data();
    void clickDuringExtractionWaitsForIt();
    void closingDuringExtraction_data();
    void closingDuringExtraction();
    void closingDuringStationWait_data();
    void closingDuringStationWait();
    void closingDuringRun_data();
    void closingDuringRun();
    void unreadableMapStopsTheRun();
    void packageWithoutDescription();
    void descriptionCheckedBeforeBackup_data();
    void descriptionCheckedBeforeBackup();
    void failedEntryThenBackAndNext();
    void anotherImportIsRunning_data();
    void anotherImportIsRunning();
    void cropAlreadyInTheMap_data();
    void cropAlreadyInTheMap();
    void replaceCropInTheMap();
    void priceModNotCopiedIsSaid();
    void mapProblemsAreWarnedAbout_data();
    void mapProblemsAreWarnedAbout();
    void longFindingsKeepTheQuestionOnTheScreen();
    void undoImport_data();
    void undoImport();
    void undoImportOnlyAfterABackup();
    void undoImportFailsOnADamagedBackup();
    void twoCropsInOneWindow();
    void failedImportSaysTheMapIsUntouched();

private:
    // The summary on the finished page, line by line.
    QStringList summaryLines() const;
    // "Importovat další plodinu" on the finished page, and the setup page it leads to.
    void importAnother();
    // From the welcome page to the finished page, the stations confirmed as they are.
    void importToTheEnd();
    // Writes a package into the ".pkx" folder beside the program.
    QString writePackage(const QString &name, const QList<ZipEntrySpec> &entries);
    // Page 0 to page 2: Next, the package through the chooser, Next (the extraction runs).
    void extract(const QString &package);
    // Next, as the player clicks it; "Spustit" then waits until the run has ended: its steps
    // work beside the window, and the player is asked what they need meanwhile.
    void clickNext();
    // Clicks a cell of the station grid.
    void clickStationCell(int row, int column);
    // Types a new multiplier into a row's cell, as the user does: click, select all, type.
    void typeMultiplier(int row, const QString &text);
    QString tempFolder() const { return m_form->state().tempFolder; }
    // The files below the textures folder that the game did not bring.
    QStringList copiedTextures() const;

    std::unique_ptr<WindowFixture> m_world;
    std::unique_ptr<FixedClock> m_clock;
    SampleGame m_game;
    QByteArray m_originalMap;
    std::unique_ptr<WizardWindow> m_form;
    // What the window showed and asked, as the world's dialogs kept it: the messages, the
    // folders the choosers started in, every question as "default: text", the warnings about
    // a map's own problems.
    QStringList notices() const { return m_world->dialogs.messageTexts(); }
    QStringList chooserFolders() const { return m_world->dialogs.chooserFolders(); }
    QStringList asked() const { return m_world->dialogs.asked(); }
    QStringList problemQuestions() const
    {
        return m_world->dialogs.questionTexts().filter(QRegularExpression(u'^' + kMapProblems));
    }
    // The answer to the warnings about a map's own problems (true: go on); every other question
    // is answered "Ano".
    bool m_goOnDespiteProblems = false;
    // The test planted a fault in the map: the warning about it is expected.
    bool m_mapFaultPlanted = false;
};

void TestWizard::init()
{
    m_world = std::make_unique<WindowFixture>();
    m_game = m_world->installSampleGame(
        kDemoDir + QStringLiteral("/map01.i3d"), kBinDir + QStringLiteral("/.grle/1024.grle"));
    m_originalMap = TestSupport::readFile(m_game.mapFile);
    const QString data = m_world->dataFolder();
    for (const char *file : { "/.grle/1024.grle", "/.mod/PriceMod.zip" })
        TestSupport::writeFile(
            data + QLatin1String(file), TestSupport::readFile(kBinDir + QLatin1String(file)));
    // 14.12.2009 9:05:07 in the formats of a Czech system.
    m_clock = std::make_unique<FixedClock>(QDateTime(QDate(2009, 12, 14), QTime(9, 5, 7)));

    m_form = m_world->createWindow();
    m_goOnDespiteProblems = false;
    m_mapFaultPlanted = false;
    m_world->dialogs.answer = [this](const ScriptedDialogs::Question &question) {
        return question.text.startsWith(kMapProblems) ? m_goOnDespiteProblems : true;
    };
    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void TestWizard::cleanup()
{
    QVERIFY2(m_world->errors.isEmpty(), qPrintable(m_world->errors.join(u'\n')));
    // The sample game is sound: only a test that plants a fault sees the warning.
    if (!m_mapFaultPlanted)
        QVERIFY2(problemQuestions().isEmpty(), qPrintable(problemQuestions().join(u'\n')));
    // Every question the window asks has "Ne" as its default.
    for (const ScriptedDialogs::Question &question : std::as_const(m_world->dialogs.questions))
        QVERIFY2(!question.yesIsDefault, qPrintable(question.text));
    m_form.reset();
    m_clock.reset();
    m_world.reset();
}

// Takes the folder's files and strikes out those the fixture lists as the game's own. That list is
// relative to the map folder, so the prefix is cut off first: "textures/foliage/wheat_diffuse.dds"
// becomes "wheat_diffuse.dds". A listed file that a test has deleted does no harm, since removing
// an absent name changes nothing.
QStringList TestWizard::copiedTextures() const
{
    QStringList files = filesBelow(m_game.textures);
    const QString folder = QDir(m_game.mapFolder).relativeFilePath(m_game.textures) + u'/';
    for (const QString &standIn : m_world->standIns())
        if (standIn.startsWith(folder))
            files.removeOne(standIn.mid(folder.size()));
    return files;
}

// The package goes where the chooser starts, which wholeImport() checks, and the returned path is
// what the chooser function hands back.
QString TestWizard::writePackage(const QString &name, const QList<ZipEntrySpec> &entries)
{
    const QString path = m_world->dataFolder() + QStringLiteral("/.pkx/") + name;
    ZipBuilder::write(path, entries);
    return path;
}

void TestWizard::extract(const QString &package)
{
    QCOMPARE(m_form->currentPage(), 0);
    QVERIFY(widget<QToolButton>(*m_form, "packageModeButton")->isChecked());
    clickNext();
    QCOMPARE(m_form->currentPage(), 1);
    m_world->dialogs.chooseAlways(package);
    QTest::mouseClick(widget<QPushButton>(*m_form, "sourceButton"), Qt::LeftButton);
    QCOMPARE(widget<QLineEdit>(*m_form, "sourceEdit")->text(), package);
    QVERIFY(widget<QPushButton>(*m_form, "nextButton")->isEnabled());
    clickNext();
    QCOMPARE(m_form->currentPage(), 2);
    // The unpacking works beside the window; nothing leads on or back meanwhile.
    if (m_form->extractionRunning()) {
        QVERIFY(!widget<QPushButton>(*m_form, "nextButton")->isEnabled());
        QVERIFY(!widget<QPushButton>(*m_form, "backButton")->isEnabled());
        QVERIFY(!widget<QPushButton>(*m_form, "cancelButton")->isEnabled());
    }
    QTRY_VERIFY(!m_form->extractionRunning());
}

void TestWizard::clickNext()
{
    QTest::mouseClick(widget<QPushButton>(*m_form, "nextButton"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->importRunning(), 30000);
}

// The cell's rectangle is in viewport coordinates and so is the click. The cell has to be in view,
// since nothing is scrolled here.
void TestWizard::clickStationCell(int row, int column)
{
    QTableWidget *grid = widget<QTableWidget>(*m_form, "stationGrid");
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

// Leaves the editor open with the text typed but not yet taken over; the caller decides what ends
// the edit, be it Return, another cell or the confirm button.
void TestWizard::typeMultiplier(int row, const QString &text)
{
    QTableWidget *grid = widget<QTableWidget>(*m_form, "stationGrid");
    clickStationCell(row, 2);
    // While a cell is being edited, the view gives its editor as the index widget. A null here
    // means the click did not open one.
    auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(grid->model()->index(row, 2)));
    QVERIFY2(editor, "the multiplier cell opens its editor on a click");
    // Selects the old text so that the first accepted key replaces it. With an empty text the
    // selection simply stays, which multiplierCells() uses to delete it with Backspace.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
}

void TestWizard::wholeImport()
{
    // Start-up found the sample game and the user's folders.
    QCOMPARE(widget<QLineEdit>(*m_form, "gameFolderEdit")->text(), m_game.folder);
    QCOMPARE(widget<QLineEdit>(*m_form, "modsFolderEdit")->text(), m_game.modsFolder);
    // The mods path is longer than its field: the field shows its beginning.
    QCOMPARE(widget<QLineEdit>(*m_form, "modsFolderEdit")->cursorPosition(), 0);
    QCOMPARE(widget<QPushButton>(*m_form, "nextButton")->text(), QStringLiteral("&Další"));

    const QString package = writePackage(QStringLiteral("oves.pkx"), packageEntries());
    PLODEX_STEP(extract(package));
    QCOMPARE(chooserFolders(),
        QStringList { QDir(m_world->dataFolder() + QStringLiteral("/.pkx")).absolutePath() });
    QCOMPARE(widget<QLineEdit>(*m_form, "mapFolderEdit")->text(), m_game.mapFolder);
    QCOMPARE(widget<QLineEdit>(*m_form, "texturesFolderEdit")->text(), m_game.textures);

    // The extraction ended cleanly.
    QCOMPARE(widget<QPushButton>(*m_form, "nextButton")->text(), QStringLiteral("&Spustit"));
    QVERIFY(widget<QPushButton>(*m_form, "nextButton")->isEnabled());
    QVERIFY(!widget<QPushButton>(*m_form, "backButton")->isEnabled());
    QVERIFY(widget<QPushButton>(*m_form, "cancelButton")->isEnabled());
    QCOMPARE(widget<ExtractionPage>(*m_form, "extractionPage")
                 ->findChild<QLabel *>(QStringLiteral("archivePercentLabel"))
                 ->text(),
        QStringLiteral("100 %"));
    QCOMPARE(filesBelow(tempFolder()),
        (QStringList { ".plodex-temp", "CTIMNE.TXT", "OAT_CUT.DDS", "extra/inner.dds", "oat.i3d",
            "oatMod.zip", "oatShader.xml", "oat_diffuse.dds" }));

    // The station box: untick the mill, give the port its own multiplier, confirm.
    ImportPage *page = widget<ImportPage>(*m_form, "importPage");
    QTableWidget *grid = widget<QTableWidget>(*page, "stationGrid");
    WhenStationsShown stations(m_form.get(), [&] {
        QCOMPARE(m_form->currentPage(), 5);
        QCOMPARE(widget<QLabel>(*page, "importPercentLabel")->text(), QStringLiteral("66 %"));
        QCOMPARE(widget<QLabel>(*page, "actionLabel")->text(),
            QStringLiteral("Doplnění plodiny do mapy"));
        QVERIFY(!widget<QPushButton>(*m_form, "nextButton")->isEnabled());
        QVERIFY(!widget<QPushButton>(*m_form, "cancelButton")->isEnabled());
        QVERIFY(!widget<QPushButton>(*m_form, "backButton")->isEnabled());
        QCOMPARE(grid->rowCount(), 3);
        const QStringList names { QStringLiteral("Přístav"), QStringLiteral("Mlýn"),
            QStringLiteral("Pivovar") };
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(grid->item(row, 0)->checkState(), Qt::Checked);
            QCOMPARE(grid->item(row, 1)->text(), names[row]);
            QCOMPARE(grid->item(row, 2)->text(), QStringLiteral("1.15"));
        }
        clickStationCell(1, 0);
        QCOMPARE(grid->item(1, 0)->checkState(), Qt::Unchecked);
        typeMultiplier(0, QStringLiteral("1.4"));
        // "Potvrdit" with the editor still open: what was typed counts.
        QTest::mouseClick(widget<QPushButton>(*page, "confirmButton"), Qt::LeftButton);
    });
    clickNext();
    QVERIFY(stations.seen);
    QVERIFY2(m_world->errors.isEmpty(), qPrintable(m_world->errors.join(u'\n')));

    // The finished page.
    QVERIFY(!widget<QGroupBox>(*page, "stationBox")->isVisible());
    QCOMPARE(grid->item(0, 2)->text(), QStringLiteral("1.4"));
    QCOMPARE(widget<QProgressBar>(*page, "importBar")->value(), 100);
    QCOMPARE(widget<QLabel>(*page, "importPercentLabel")->text(), QStringLiteral("100 %"));
    QCOMPARE(
        widget<QLabel>(*page, "actionLabel")->text(), QStringLiteral("Doplnění plodiny do mapy"));
    QCOMPARE(widget<QPushButton>(*m_form, "nextButton")->text(), QStringLiteral("&Dokončit"));
    QVERIFY(widget<QPushButton>(*m_form, "nextButton")->isEnabled());
    QVERIFY(!widget<QPushButton>(*m_form, "cancelButton")->isEnabled());
    QVERIFY(notices().isEmpty());

    // The map: a new layer on a new density map (file id 21) because the first one is full, the
    // crop's files after it (22, 23), its materials after the map's highest (9, 10) on the map's
    // wheat shaders (3, 4), its sublayers with type index 1 in the new layer, and the crop in the
    // lists of the port (with the typed multiplier) and the farm shop; the mill stays as it was.
    const QByteArray map = TestSupport::readFile(m_game.mapFile);
    const QByteArray newFiles
        = "    <File fileId=\"21\" filename=\"map01/fruit_density_21.png\" "
          "relativePath=\"true\"/>\r\n"
          "    <File fileId=\"22\" filename=\"textures/foliage/oat_diffuse.dds\" "
          "relativePath=\"true\"/>\r\n"
          "    <File fileId=\"23\" filename=\"textures/foliage/OAT_CUT.DDS\" "
          "relativePath=\"true\"/>\r\n";
    const QByteArray newMaterials = "    <Material name=\"oat_mat\" materialId=\"9\" "
                                    "ambientColor=\"1 1 1\" customShaderId=\"3\">\r\n"
                                    "      <Texture fileId=\"22\"/>\r\n"
                                    "    </Material>\r\n"
                                    "    <Material name=\"oat_cut_mat\" materialId=\"10\" "
                                    "ambientColor=\"1 1 1\" customShaderId=\"4\">\r\n"
                                    "      <Texture fileId=\"23\"/>\r\n"
                                    "    </Material>\r\n";
    const QByteArray newLayer = "        <FoliageMultiLayer numChannels=\"9\" densityMapId=\"21\" "
                                "numTypeIndexChannels=\"4\">\r\n"
                                "          <FoliageSubLayer name=\"oat\" cellSize=\"8\" "
                                "materialId=\"9\" viewDistance=\"80\" "
                                "densityMapTypeIndex=\"1\" numDensityMapChannels=\"4\" "
                                "densityMapChannelOffset=\"4\"/>\r\n"
                                "          <FoliageSubLayer name=\"oat_cut\" cellSize=\"8\" "
                                "materialId=\"10\" viewDistance=\"60\" "
                                "densityMapTypeIndex=\"1\" numDensityMapChannels=\"1\" "
                                "densityMapChannelOffset=\"8\"/>\r\n"
                                "        </FoliageMultiLayer>\r\n";
    const QList<std::pair<QByteArray, QByteArray>> changes {
        { "    <File fileId=\"20\" filename=\"map01/grass_density.grle\" "
          "relativePath=\"true\"/>\r\n",
            newFiles },
        { "      <Texture fileId=\"17\"/>\r\n    </Material>\r\n", newMaterials },
        { "densityMapChannelOffset=\"4\"/>\r\n        </FoliageMultiLayer>\r\n", newLayer },
        { "value=\"wheat barley rape maize", " oat" },
        { "value=\"1.1 1.0 1.2 0.9", " 1.4" },
        { "value=\"potato sugarBeet", " oat" },
        { "value=\"1.0 1.0", " 1.15" },
    };
    // The map as written before the merge, with exactly these additions, each right after its
    // anchor; the mill's lists and everything else stay as they were.
    QByteArray expectedMap = MapDocument::load(kDemoDir + QStringLiteral("/map01.i3d")).toBytes();
    for (const auto &[anchor, addition] : changes) {
        QCOMPARE(expectedMap.count(anchor), 1);
        expectedMap.insert(expectedMap.indexOf(anchor) + anchor.size(), addition);
    }
    PLODEX_COMPARE_BYTES(map, expectedMap);

    // The backup holds the map as it was; the copies keep the time of the package's entries.
    const QString backup = m_game.mapFile + QStringLiteral(".14122009_90507");
    PLODEX_COMPARE_BYTES(TestSupport::readFile(backup), m_originalMap);
    const QDateTime entryTime = QDateTime::fromSecsSinceEpoch(kEntryTime);
    const QList<std::pair<QString, QByteArray>> copies {
        { m_game.textures + QStringLiteral("/oat_diffuse.dds"), "DDS oat standing" },
        { m_game.textures + QStringLiteral("/OAT_CUT.DDS"), "DDS oat stubble" },
        { m_game.shaders + QStringLiteral("/oatShader.xml"), "<CustomShader name=\"oat\"/>\n" },
        { m_game.modsFolder + QStringLiteral("/oatMod.zip"), "PK mod of the oat" },
    };
    for (const auto &[path, bytes] : copies) {
        PLODEX_COMPARE_BYTES(TestSupport::readFile(path), bytes);
        QCOMPARE(QFileInfo(path).lastModified(), entryTime);
    }
    PLODEX_COMPARE_BYTES(TestSupport::readFile(m_game.modsFolder + QStringLiteral("/PriceMod.zip")),
        TestSupport::readFile(kBinDir + QStringLiteral("/.mod/PriceMod.zip")));
    QCOMPARE(copiedTextures(), (QStringList { "OAT_CUT.DDS", "oat_diffuse.dds" }));
    // The new density map is the template of the old one's width (1024).
    const QString density = m_game.mapFolder + QStringLiteral("/map01/fruit_density_21.png");
    PLODEX_COMPARE_BYTES(TestSupport::readFile(density),
        TestSupport::readFile(kBinDir + QStringLiteral("/.grle/1024.grle")));
    // The written map emptied the temporary folder.
    QCOMPARE(filesBelow(tempFolder()), QStringList { ".plodex-temp" });

    clickNext();
    QVERIFY(m_form->isClosed());
    QCOMPARE(asked(), QStringList());

    const QString temp = tempFolder();
    const QString tmp = Paths::withSeparator(temp);
    const QString game = m_game.folder;
    const QString maps = Paths::withSeparator(m_game.mapFolder);
    const QString textures = Paths::withSeparator(m_game.textures);
    const QString shaders = Paths::withSeparator(m_game.shaders);
    const QString mods = Paths::withSeparator(m_game.modsFolder);
    const QString priceMod
        = Paths::join(m_world->dataFolder(), QStringLiteral(".mod\\PriceMod.zip"));
    const QString grle = Paths::join(m_world->dataFolder(), QStringLiteral(".grle\\1024.grle"));
    const QStringList expected {
        "-----=*( Plodex verze 1.0.5 )*=-----",
        "Nastavení importu:",
        "AG_ImportPath      = " + temp,
        "AG_ImportARC       = " + package,
        "AG_MapFile         = " + maps + "map01.i3d",
        "AG_Textures        = " + textures,
        "AG_Shaders         = " + maps + "shaders",
        "AG_AppPath         = " + game,
        "AG_FruitPath       = " + package,
        "AG_ModsPath        = " + m_game.modsFolder,
        "TMP_Path           = " + temp,
        "AG_Backup          = ANO",
        "AG_InstallPriceMOD = ANO",
        "Rozbaluji archiv " + package,
        "Rozbaluji soubor " + tmp + "oat.i3d",
        "Rozbalování souboru dokončeno",
        "Rozbaluji soubor " + tmp + "oat_diffuse.dds",
        "Rozbalování souboru dokončeno",
        "Rozbaluji soubor " + tmp + "OAT_CUT.DDS",
        "Rozbalování souboru dokončeno",
        "Rozbaluji soubor " + tmp + "oatShader.xml",
        "Rozbalování souboru dokončeno",
        "Rozbaluji soubor " + tmp + "oatMod.zip",
        "Rozbalování souboru dokončeno",
        "Rozbaluji soubor " + tmp + "CTIMNE.TXT",
        "Rozbalování souboru dokončeno",
        "Rozbaluji soubor " + tmp + TestSupport::native("extra/"),
        "Rozbalování souboru dokončeno",
        "Rozbaluji soubor " + tmp + TestSupport::native("extra/inner.dds"),
        "Rozbalování souboru dokončeno",
        "Rozbalování archívu úspěšně dokončeno",
        "Zálohování mapy " + maps + "map01.i3d do souboru " + backup + " ... OK",
        "Kopírování textůry " + tmp + "OAT_CUT.DDS do souboru " + textures + "OAT_CUT.DDS ... OK",
        "Kopírování textůry " + tmp + "oat_diffuse.dds do souboru " + textures
            + "oat_diffuse.dds ... OK",
        "Kopírování shaderu " + tmp + "oatShader.xml do souboru " + shaders
            + "oatShader.xml ... OK",
        "Kopírování MODu " + priceMod + " do souboru " + mods + "PriceMod.zip ... OK",
        "Kopírování MODu " + tmp + "oatMod.zip do souboru " + mods + "oatMod.zip ... OK",
        "Načítám mapu: " + maps + "map01.i3d",
        "Přídávám nový tag FoliageMultiLayer",
        "Kopírování souboru výskytu plodin " + grle + " do souboru " + maps
            + TestSupport::native("map01/fruit_density_21.png") + " ... OK",
        "Nastaveni FoliageMultiLayer\\numChannels=9",
        "Přidán tag do mapy [Files]:<File fileId=\"22\" "
        "filename=\"textures/foliage/oat_diffuse.dds\" "
        "relativePath=\"true\"/>",
        "Přidán tag do mapy [Files]:<File fileId=\"23\" filename=\"textures/foliage/OAT_CUT.DDS\" "
        "relativePath=\"true\"/>",
        "Přidán tag do mapy [Materials]:<Material name=\"oat_mat\" materialId=\"9\" "
        "ambientColor=\"1 1 1\" "
        "customShaderId=\"3\"><Texture fileId=\"22\"/></Material>",
        "Přidán tag do mapy [Materials]:<Material name=\"oat_cut_mat\" materialId=\"10\" "
        "ambientColor=\"1 1 1\" "
        "customShaderId=\"4\"><Texture fileId=\"23\"/></Material>",
        // The document keeps a sublayer's attributes in the map's own order.
        "Přidán tag do mapy [FoliageMultiLayer]:<FoliageSubLayer name=\"oat\" cellSize=\"8\" "
        "materialId=\"9\" "
        "viewDistance=\"80\" densityMapTypeIndex=\"1\" numDensityMapChannels=\"4\" "
        "densityMapChannelOffset=\"4\"/>",
        "Přidán tag do mapy [FoliageMultiLayer]:<FoliageSubLayer name=\"oat_cut\" cellSize=\"8\" "
        "materialId=\"10\" "
        "viewDistance=\"60\" densityMapTypeIndex=\"1\" numDensityMapChannels=\"1\" "
        "densityMapChannelOffset=\"8\"/>",
        "Přidání plodiny oat do výkupu Přístav:",
        "    <UserAttribute nodeId=\"101\"><Attribute name=\"fruitTypes\" type=\"string\" "
        "value=\"wheat barley rape maize oat\"/><Attribute name=\"isAreaTrigger\" type=\"boolean\" "
        "value=\"true\"/><Attribute name=\"priceMultipliers\" type=\"string\" value=\"1.1 1.0 1.2 "
        "0.9 1.4\"/>"
        "<Attribute name=\"stationName\" type=\"string\" value=\"StationPort\"/></UserAttribute>",
        "Přidání plodiny oat do výkupu Pivovar:",
        "    <UserAttribute nodeId=\"103\"><Attribute name=\"fruitTypes\" type=\"string\" "
        "value=\"potato sugarBeet oat\"/><Attribute name=\"priceMultipliers\" type=\"string\" "
        "value=\"1.0 1.0 1.15\"/><Attribute name=\"stationName\" type=\"string\" "
        "value=\"StationBrewery\"/></UserAttribute>",
        "Zapisuji mapu: " + maps + "map01.i3d",
        kEndLine,
    };
    const QStringList log = m_world->logMessages();
    for (qsizetype i = 0; i < qMin(log.size(), expected.size()); ++i)
        QCOMPARE(log[i], expected[i]);
    QCOMPARE(log.size(), expected.size());
}

void TestWizard::typedMultiplierCounts_data()
{
    QTest::addColumn<bool>("returnInEditor");
    QTest::addColumn<QString>("confirmBy");
    // Return in the editor only ends the edit; Return anywhere else presses "Potvrdit", the
    // window's default button while the box is shown.
    QTest::newRow("click on Potvrdit, editor open") << false << "click";
    QTest::newRow("Return in the editor, click on Potvrdit") << true << "click";
    QTest::newRow("Return in the editor, Return on the grid") << true << "Return on the grid";
    QTest::newRow("Return in the editor, Return on Potvrdit") << true << "Return on Potvrdit";
}

void TestWizard::typedMultiplierCounts()
{
    QFETCH(bool, returnInEditor);
    QFETCH(QString, confirmBy);
    PLODEX_STEP(extract(writePackage(QStringLiteral("oves.pkx"), packageEntries())));
    ImportPage *page = widget<ImportPage>(*m_form, "importPage");
    QTableWidget *grid = widget<QTableWidget>(*page, "stationGrid");
    WhenStationsShown stations(m_form.get(), [&] {
        typeMultiplier(2, QStringLiteral("0.75"));
        if (returnInEditor) {
            QWidget *editor = QApplication::focusWidget();
            QVERIFY(qobject_cast<QLineEdit *>(editor));
            QTest::keyClick(editor, Qt::Key_Return);
            // The edit is taken and the editor closed; the box still waits.
            QTRY_VERIFY(!grid->indexWidget(grid->model()->index(2, 2)));
            QCOMPARE(grid->item(2, 2)->text(), QStringLiteral("0.75"));
            QTest::qWait(20);
            QVERIFY(!m_form->stationsConfirmed());
            QVERIFY(page->waitsForChoice());
        }
        if (confirmBy == QLatin1String("click")) {
            QTest::mouseClick(widget<QPushButton>(*page, "confirmButton"), Qt::LeftButton);
        } else if (confirmBy == QLatin1String("Return on the grid")) {
            QCOMPARE(QApplication::focusWidget(), grid);
            QTest::keyClick(grid, Qt::Key_Return);
        } else {
            widget<QPushButton>(*page, "confirmButton")->setFocus();
            QTest::keyClick(widget<QPushButton>(*page, "confirmButton"), Qt::Key_Return);
        }
    });
    clickNext();
    QVERIFY(stations.seen);
    QCOMPARE(widget<QPushButton>(*m_form, "nextButton")->text(), QStringLiteral("&Dokončit"));
    QCOMPARE(
        widget<QTableWidget>(*page, "stationGrid")->item(2, 2)->text(), QStringLiteral("0.75"));
    const QByteArray map = TestSupport::readFile(m_game.mapFile);
    QVERIFY(map.contains(
        "value=\"potato sugarBeet oat\"/>\r\n"
        "      <Attribute name=\"priceMultipliers\" type=\"string\" value=\"1.0 1.0 0.75\"/>"));
    QVERIFY(map.contains("value=\"1.1 1.0 1.2 0.9 1.15\""));
}

void TestWizard::multiplierCells_data()
{
    QTest::addColumn<QString>("typed"); // into the port's cell, over its text; "<BS>" empties it
    QTest::addColumn<QString>("written"); // what the map gets; empty: refused, "Potvrdit" waits
    QTest::newRow("decimal comma") << "1,3"
                                   << "1.3";
    QTest::newRow("decimal point") << "1.3"
                                   << "1.3";
    QTest::newRow("decimal comma with blanks around") << " 0,75 "
                                                      << "0.75";
    QTest::newRow("letters") << "abc"
                             << "";
    QTest::newRow("a blank inside") << "1 2"
                                    << "";
    QTest::newRow("two decimal commas") << "1,2,3"
                                        << "";
    QTest::newRow("emptied") << "<BS>"
                             << "";
    QTest::newRow("dot without a fraction") << "1."
                                            << "";
    QTest::newRow("comma without a fraction") << "1,"
                                              << "";
}

// A multiplier is a decimal number, written with a dot or a decimal comma; the map gets it with
// a dot. Anything else stays in the cell as typed, the cell says why, and "Potvrdit" names the
// row and waits before anything is written.
void TestWizard::multiplierCells()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    const bool refused = written.isEmpty();
    PLODEX_STEP(extract(writePackage(QStringLiteral("oves.pkx"), packageEntries())));
    ImportPage *page = widget<ImportPage>(*m_form, "importPage");
    QTableWidget *grid = widget<QTableWidget>(*page, "stationGrid");
    const QString cell = typed == QLatin1String("<BS>") ? QString() : typed;
    WhenStationsShown stations(m_form.get(), [&] {
        if (typed == QLatin1String("<BS>")) {
            typeMultiplier(0, QString());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        } else {
            typeMultiplier(0, typed);
        }
        QTest::mouseClick(widget<QPushButton>(*page, "confirmButton"), Qt::LeftButton);
        // The cell keeps what was typed, every key of it.
        QCOMPARE(grid->item(0, 2)->text(), cell);
        if (refused) {
            QVERIFY(!m_form->stationsConfirmed());
            QVERIFY(page->waitsForChoice());
            QVERIFY(widget<QGroupBox>(*page, "stationBox")->isVisible());
            const QString problem = QStringLiteral(
                "násobek ceny \"%1\" není desetinné číslo (číslice, případně desetinná čárka "
                "nebo tečka a další číslice, např. 1,5)")
                                        .arg(cell);
            QCOMPARE(grid->item(0, 2)->toolTip(), problem);
            QCOMPARE(widget<QLabel>(*page, "stationProblem")->text(),
                QStringLiteral("Řádek 1 (Přístav): ") + problem + u'.');
            PLODEX_COMPARE_BYTES(TestSupport::readFile(m_game.mapFile), m_originalMap);
            // Put right, the same button goes on. (Another cell first: a click on the current
            // cell opens its editor only after the double-click time.)
            clickStationCell(1, 1);
            typeMultiplier(0, QStringLiteral("2,5"));
            QTest::mouseClick(widget<QPushButton>(*page, "confirmButton"), Qt::LeftButton);
            QVERIFY(grid->item(0, 2)->toolTip().isEmpty());
        }
    });
    clickNext();
    QVERIFY(stations.seen);
    QCOMPARE(widget<QPushButton>(*m_form, "nextButton")->text(), QStringLiteral("&Dokončit"));
    QVERIFY(widget<QLabel>(*page, "stationProblem")->text().isEmpty());
    const QString multiplier = refused ? QStringLiteral("2.5") : written;
    const QByteArray map = TestSupport::readFile(m_game.mapFile);
    QVERIFY2(
        map.contains("value=\"1.1 1.0 1.2 0.9 " + multiplier.toUtf8() + "\""), map.constData());
    QVERIFY(m_world->logMessages().contains(
        "    <UserAttribute nodeId=\"101\"><Attribute name=\"fruitTypes\" type=\"string\" "
        "value=\"wheat barley rape maize oat\"/><Attribute name=\"isAreaTrigger\" "
        "type=\"boolean\" value=\"true\"/><Attribute name=\"priceMultipliers\" type=\"string\" "
        "value=\"1.1 1.0 1.2 0.9 "
        + multiplier
        + "\"/><Attribute name=\"stationName\" type=\"string\" "
          "value=\"StationPort\"/></UserAttribute>"));
}

void TestWizard::queuedInputNeverConfirms_data()
{
    // Input on its way to the window in the last moment before the box appeared: it was aimed
    // at the page as it was, and is delivered only once the box is there.
    QTest::addColumn<QString>("input");
    // Each row is a kind of input that would do something if the box took it: confirm it by key or
    // by mouse, or clear a tick.
    QTest::newRow("Return") << "Return";
    QTest::newRow("Space") << "Space";
    QTest::newRow("click where Potvrdit appears") << "click on Potvrdit";
    QTest::newRow("double click where Potvrdit appears") << "double click on Potvrdit";
    QTest::newRow("click on a station's tick") << "click on a tick";
}

void TestWizard::queuedInputNeverConfirms()
{
    QFETCH(QString, input);
    PLODEX_STEP(extract(writePackage(QStringLiteral("oves.pkx"), packageEntries())));
    ImportPage *page = widget<ImportPage>(*m_form, "importPage");
    QTableWidget *grid = widget<QTableWidget>(*page, "stationGrid");
    QWindow *window = m_form->windowHandle();
    QVERIFY(window);

    // Posted to the window, as the window system delivers it: the receiver is found when the
    // event is handled, by the position or the focus of that moment.
    auto postKey = [window](Qt::Key key, const QString &text) {
        QCoreApplication::postEvent(
            window, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
        QCoreApplication::postEvent(
            window, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
    };
    auto postMouse = [window](QEvent::Type type, const QPoint &at) {
        const QPointF global = window->mapToGlobal(at);
        const Qt::MouseButtons buttons
            = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QCoreApplication::postEvent(
            window, new QMouseEvent(type, at, at, global, Qt::LeftButton, buttons, Qt::NoModifier));
    };
    auto postClick = [&](const QPoint &at, bool twice) {
        postMouse(QEvent::MouseButtonPress, at);
        postMouse(QEvent::MouseButtonRelease, at);
        if (twice) {
            postMouse(QEvent::MouseButtonDblClick, at);
            postMouse(QEvent::MouseButtonRelease, at);
        }
    };
    // Where Potvrdit and the first station's tick appear, in the window's coordinates (the grid
    // has no rows yet).
    const QPoint potvrdit
        = widget<QPushButton>(*page, "confirmButton")
              ->mapTo(m_form.get(), widget<QPushButton>(*page, "confirmButton")->rect().center());
    QPoint tickPosted;
    auto tickOfFirstRow = [&] {
        const QPoint inViewport(grid->columnViewportPosition(0) + grid->columnWidth(0) / 2,
            grid->verticalHeader()->defaultSectionSize() / 2);
        return grid->viewport()->mapTo(m_form.get(), inViewport);
    };

    // The plan of the merge has its result, the station box is yet to come: the input is posted
    // now, and the plan's end is taken at once after it, with no turn of the event loop between.
    HoldAtStep lastMoment(m_form.get(), HoldAtStep::end(WizardWindow::ImportStep::Plan), [&] {
        lastMoment.release();
        QCOMPARE(widget<QLabel>(*page, "actionLabel")->text(),
            QStringLiteral("Doplnění plodiny do mapy"));
        QVERIFY(!widget<QGroupBox>(*page, "stationBox")->isVisible());
        if (input == QLatin1String("Return"))
            postKey(Qt::Key_Return, QStringLiteral("\r"));
        else if (input == QLatin1String("Space"))
            postKey(Qt::Key_Space, QStringLiteral(" "));
        else if (input == QLatin1String("click on Potvrdit"))
            postClick(potvrdit, false);
        else if (input == QLatin1String("double click on Potvrdit"))
            postClick(potvrdit, true);
        else
            postClick(tickPosted = tickOfFirstRow(), false);
        m_form->finishImportStep();
    });
    WhenStationsShown stations(m_form.get(), [&] {
        if (!tickPosted.isNull())
            QVERIFY(grid->visualRect(grid->model()->index(0, 0))
                        .contains(grid->viewport()->mapFrom(m_form.get(), tickPosted)));
        // The queued input has been handled by now and changed nothing.
        QVERIFY(!m_form->stationsConfirmed());
        QCOMPARE(QApplication::focusWidget(), widget<QPushButton>(*page, "confirmButton"));
        for (int row = 0; row < grid->rowCount(); ++row)
            QCOMPARE(grid->item(row, 0)->checkState(), Qt::Checked);
        QTest::qWait(20);
        QVERIFY(!m_form->stationsConfirmed());
        // A press made now counts.
        clickStationCell(1, 0);
        QTest::mouseClick(widget<QPushButton>(*page, "confirmButton"), Qt::LeftButton);
    });
    clickNext();
    QVERIFY(lastMoment.seen);
    QVERIFY(stations.seen);
    QCOMPARE(widget<QPushButton>(*m_form, "nextButton")->text(), QStringLiteral("&Dokončit"));
    const QStringList log = m_world->logMessages();
    QCOMPARE(log.filter(QStringLiteral("Přidání plodiny oat do výkupu")),
        (QStringList { QStringLiteral("Přidání plodiny oat do výkupu Přístav:"),
            QStringLiteral("Přidání plodiny oat do výkupu Pivovar:") }));
}

void TestWizard::clickDuringExtractionWaitsForIt_data()
{
    // A click handled while the extraction lets the window work: Next once the archive is done
    // ("Spustit"), Back once an entry failed.
    QTest::addColumn<bool>("failingEntry");
    // The report at which the click is made; the button concerned is already enabled at that
    // moment although the unpacking has not returned.
    QTest::addColumn<int>("clickAt");
    QTest::addColumn<int>("pageAfter");
    QTest::newRow("Spustit at the end of the unpacking")
        << false << ZipStatus::ArchiveDone << int(WizardWindow::PageImport);
    QTest::newRow("Zpět after a failed entry")
        << true << ZipStatus::EntryFailed << int(WizardWindow::PageSetup);
}

void TestWizard::clickDuringExtractionWaitsForIt()
{
    QFETCH(bool, failingEntry);
    QFETCH(int, clickAt);
    QFETCH(int, pageAfter);
    QList<ZipEntrySpec> entries = packageEntries();
    if (failingEntry)
        entries[3].encrypted = true;
    const QString package = writePackage(QStringLiteral("oves.pkx"), entries);
    QPushButton *button = failingEntry ? widget<QPushButton>(*m_form, "backButton")
                                       : widget<QPushButton>(*m_form, "nextButton");

    bool clicked = false;
    int pageAfterClick = -1;
    ExtractionPage *extraction = widget<ExtractionPage>(*m_form, "extractionPage");
    extraction->setReportObserver([&](const ZipReport &report) {
        if (report.status != clickAt)
            return;
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        clicked = true;
        pageAfterClick = m_form->currentPage();
    });
    WhenStationsShown stations(m_form.get(),
        [&] { QTest::mouseClick(widget<QPushButton>(*m_form, "confirmButton"), Qt::LeftButton); });
    PLODEX_STEP(extract(package));
    QVERIFY(clicked);
    // The click took effect at once, but only after the unpacking had returned: its last line
    // stands before anything the next page does.
    QCOMPARE(pageAfterClick, pageAfter);
    QCOMPARE(m_form->currentPage(), pageAfter);
    const QStringList unpacked = m_world->logMessages();
    const QString unpackingEnd = failingEntry
        ? QStringLiteral("Důvod: soubor je zašifrovaný")
        : QStringLiteral("Rozbalování archívu úspěšně dokončeno");
    if (failingEntry) {
        QVERIFY(!stations.seen);
        QCOMPARE(unpacked.last(), unpackingEnd);
        return;
    }
    QTRY_COMPARE(widget<QPushButton>(*m_form, "nextButton")->text(), QStringLiteral("&Dokončit"));
    QVERIFY(stations.seen);
    // The import's first step, the map's backup, follows the unpacking's end (the import works
    // beside the window: its lines are looked at once it has ended).
    const QStringList log = m_world->logMessages();
    const qsizetype end = log.indexOf(unpackingEnd);
    QVERIFY(end > 0);
    QVERIFY2(log.value(end + 1).startsWith(QStringLiteral("Zálohování mapy ")),
        qPrintable(log.value(end + 1)));
    QCOMPARE(log.filter(QStringLiteral("Zapisuji mapu: ")).size(), 1);
}

void TestWizard::closingDuringExtraction_data()
{
    QTest::addColumn<bool>("answerYes");
    QTest::newRow("Ano: the import ends") << true;
    QTest::newRow("Ne: the unpacking goes on") << false;
}

// The close box while the package is unpacked asks first; "Ano" stops the unpacking, says in
// the log that the import was not finished, empties the temporary folder and leaves the map
// alone; "Ne" lets the unpacking go on to its end.
void TestWizard::closingDuringExtraction()
{
    QFETCH(bool, answerYes);
    // Big enough that the unpacking is still at work when the window shows its first report.
    QList<ZipEntrySpec> entries = packageEntries();
    for (int index = 0; index < 24; ++index)
        entries.append(entry(QStringLiteral("velky%1.dds").arg(index).toUtf8().constData(),
            ZipBuilder::sampleData(2 * 1024 * 1024, quint32(index + 7))));
    const QString package = writePackage(QStringLiteral("velky.pkx"), entries);
    bool runningAtClose = false;
    m_world->dialogs.answerAll(answerYes);
    widget<ExtractionPage>(*m_form, "extractionPage")
        ->setReportObserver([&](const ZipReport &report) {
            if (report.status != ZipStatus::ArchiveStart || !m_world->dialogs.questions.isEmpty())
                return;
            runningAtClose = m_form->extractionRunning();
            m_form->close();
        });
    PLODEX_STEP(extract(package));
    QVERIFY(runningAtClose);
    QCOMPARE(asked(), QStringList { QStringLiteral("Ne: Opravdu chcete ukončit import?") });
    const QStringList log = m_world->logMessages();
    if (!answerYes) {
        QVERIFY(!m_form->isClosed());
        QCOMPARE(log.last(), QStringLiteral("Rozbalování archívu úspěšně dokončeno"));
        QCOMPARE(widget<QPushButton>(*m_form, "nextButton")->text(), QStringLiteral("&Spustit"));
        QVERIFY(widget<QPushButton>(*m_form, "nextButton")->isEnabled());
        QVERIFY(filesBelow(tempFolder()).contains(QStringLiteral("velky23.dds")));
        return;
    }
    QVERIFY(m_form->isClosed());
    QCOMPARE(log.mid(log.size() - 2),
        (QStringList { "Import nebyl dokončen: okno bylo zavřeno",
            "---------------=*( KONEC! )*=---------------" }));
    QVERIFY(!log.contains(QStringLiteral("Rozbalování archívu úspěšně dokončeno")));
    QCOMPARE(filesBelow(tempFolder()), QStringList { ".plodex-temp" });
    PLODEX_COMPARE_BYTES(TestSupport::readFile(m_game.mapFile), m_originalMap);
}

void TestWizard::closingDuringStationWait_data()
{
    QTest::addColumn<bool>("answerYes");
    QTest::newRow("Ano: the import ends") << true;
    QTest::newRow("Ne: the stations still wait") << false;
}

// The close box while the station box waits asks first; "Ano" ends the import as not done: the
// map untouched, the package gone, the log saying so; "Ne" leaves the box waiting.
void TestWizard::closingDuringStationWait()
{
    QFETCH(bool, answerYes);
    PLODEX_STEP(extract(writePackage(QStringLiteral("oves.pkx"), packageEntries())));
    m_world->dialogs.answerAll(answerYes);
    WhenStationsShown stations(m_form.get(), [&] {
        clickStationCell(2, 0);
        typeMultiplier(1, QStringLiteral("2"));
        m_form->close(); // the window's close box
        if (!answerYes) {
            QVERIFY(!m_form->isClosed());
            QVERIFY(widget<ImportPage>(*m_form, "importPage")->waitsForChoice());
            QTest::mouseClick(widget<QPushButton>(*m_form, "confirmButton"), Qt::LeftButton);
        }
    });
    clickNext();
    QVERIFY(stations.seen);
    QVERIFY2(m_world->errors.isEmpty(), qPrintable(m_world->errors.join(u'\n')));
    QCOMPARE(asked(), QStringList { QStringLiteral("Ne: Opravdu chcete ukončit import?") });
    const QStringList log = m_world->logMessages();
    if (!answerYes) {
        // The import went on to its end with the choice made before and after the question.
        QVERIFY(!m_form->isClosed());
        QCOMPARE(widget<QPushButton>(*m_form, "nextButton")->text(), QStringLiteral("&Dokončit"));
        const QByteArray map = TestSupport::readFile(m_game.mapFile);
        QVERIFY(map.contains("value=\"1.1 1.0 1.2 0.9 1.15\""));
        QVERIFY(!map.contains("value=\"potato sugarBeet oat\""));
        QCOMPARE(log.filter(QStringLiteral("Přidání plodiny oat do výkupu")),
            (QStringList { QStringLiteral("Přidání plodiny oat do výkupu Přístav:"),
                QStringLiteral("Přidání plodiny oat do výkupu Mlýn:") }));
        QCOMPARE(log.filter(QStringLiteral("Zapisuji mapu")).size(), 1);
        QVERIFY(!log.contains(QStringLiteral("Import nebyl dokončen: okno bylo zavřeno")));
        return;
    }

    // The run ended without writing the map.
    QVERIFY(m_form->isClosed());
    QVERIFY(!m_form->isVisible());
    PLODEX_COMPARE_BYTES(TestSupport::readFile(m_game.mapFile), m_originalMap);
    QVERIFY(m_form->state().modFiles.isEmpty());
    QVERIFY(m_form->state().textureFiles.isEmpty());
    // The log says the import was not finished, then its end line: nothing from the run after.
    QCOMPARE(log.mid(log.size() - 2),
        (QStringList { "Import nebyl dokončen: okno bylo zavřeno", kEndLine }));
    QVERIFY(log.filter(QStringLiteral("Zapisuji mapu")).isEmpty());
    QVERIFY(log.filter(QStringLiteral("Přidání plodiny")).isEmpty());
    QCOMPARE(log[log.size() - 3].left(19), QStringLiteral("Přidán tag do mapy "));
    // The package went with the import.
    QCOMPARE(filesBelow(tempFolder()), QStringList { ".plodex-temp" });
    // Nothing waits any more and nothing is written when the window is gone.
    QVERIFY(!widget<QPushButton>(*m_form, "nextButton")->isEnabled());
    QVERIFY(!widget<ImportPage>(*m_form, "importPage")->waitsForChoice());
    QTest::qWait(20);
    QCOMPARE(m_world->logMessages(), log);
}

void TestWizard::closingDuringRun_data()
{
    QTest::addColumn<QString>("action"); // where the step is held; "write": the map's write
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<QString>("lastLine");
    QTest::addColumn<QStringList>("texturesCopied");
    QTest::addColumn<bool>("modsCopied");
    const QStringList both { "OAT_CUT.DDS", "oat_diffuse.dds" };
    QTest::newRow("backup") << "Zálohování mapy" << true << "Rozbalování archívu úspěšně dokončeno"
                            << QStringList() << false;
    QTest::newRow("textures") << "Kopírování souborů textůr" << true << "Zálohování mapy "
                              << QStringList() << false;
    QTest::newRow("mods") << "Kopírování souborů MODu" << true << "Kopírování shaderu " << both
                          << false;
    QTest::newRow("merge") << "Doplnění plodiny do mapy" << true << "Kopírování MODu " << both
                           << true;
    QTest::newRow("Ne at the textures: the import goes on")
        << "Kopírování souborů textůr" << false << "Zapisuji mapu: " << both << true;
    QTest::newRow("the map's write is waited for")
        << "write" << true << "Zapisuji mapu: " << both << true;
}

// The close box while a step of the run works asks first. "Ano" stops the step at its next safe
// point and ends the import as not done: the map untouched, nothing more copied, the package
// gone, the log saying so. The map's write is not stopped: it ends, and the import with it.
// "Ne" lets the run go on to its end.
void TestWizard::closingDuringRun()
{
    QFETCH(QString, action);
    QFETCH(bool, answerYes);
    QFETCH(QString, lastLine);
    QFETCH(QStringList, texturesCopied);
    QFETCH(bool, modsCopied);
    const bool atWrite = action == QLatin1String("write");
    PLODEX_STEP(extract(writePackage(QStringLiteral("oves.pkx"), packageEntries())));
    HoldAtStep closing(m_form.get(),
        atWrite ? HoldAtStep::start(WizardWindow::ImportStep::Write) : HoldAtStep::action(action),
        [this] { m_form->close(); });
    m_world->dialogs.answer = [&](const ScriptedDialogs::Question &) {
        // The write is waited for: it goes on from the question.
        if (atWrite)
            closing.release();
        return answerYes;
    };
    WhenStationsShown stations(m_form.get(),
        [&] { QTest::mouseClick(widget<QPushButton>(*m_form, "confirmButton"), Qt::LeftButton); });
    clickNext();
    QVERIFY(closing.seen);
    QVERIFY2(m_world->errors.isEmpty(), qPrintable(m_world->errors.join(u'\n')));
    QCOMPARE(asked(), QStringList { QStringLiteral("Ne: Opravdu chcete ukončit import?") });
    const QStringList log = m_world->logMessages();
    const bool written = !answerYes || atWrite;
    QCOMPARE(copiedTextures(), texturesCopied);
    QCOMPARE(QFileInfo::exists(m_game.modsFolder + QStringLiteral("/oatMod.zip")), modsCopied);
    if (written) {
        QVERIFY(TestSupport::readFile(m_game.mapFile).contains("value=\"potato sugarBeet oat\""));
        QVERIFY(!log.contains(QStringLiteral("Import nebyl dokončen: okno bylo zavřeno")));
        QCOMPARE(filesBelow(tempFolder()), QStringList { ".plodex-temp" });
        // The finished page said so before the window closed.
        QCOMPARE(widget<QLabel>(*m_form, "summaryLabel")->text().section(u'\n', 0, 0),
            QStringLiteral("Plodina oat byla přidána do mapy."));
    }
    if (!answerYes) {
        QVERIFY(stations.seen);
        QVERIFY(!m_form->isClosed());
        QCOMPARE(widget<QPushButton>(*m_form, "nextButton")->text(), QStringLiteral("&Dokončit"));
        QVERIFY2(log.last().startsWith(lastLine), qPrintable(log.last()));
        return;
    }
    QVERIFY(m_form->isClosed());
    QVERIFY(m_form->state().textureFiles.isEmpty() && m_form->state().modFiles.isEmpty());
    QCOMPARE(log.last(), kEndLine);
    if (atWrite) {
        QVERIFY2(log[log.size() - 2].startsWith(lastLine), qPrintable(log[log.size() - 2]));
        return;
    }
    // The run ends where the window closed: the map untouched, nothing more copied or logged
    // but that the import was not finished; the package gone.
    PLODEX_COMPARE_BYTES(TestSupport::readFile(m_game.mapFile), m_originalMap);
    QCOMPARE(log[log.size() - 2], QStringLiteral("Import nebyl dokončen: okno bylo zavřeno"));
    QVERIFY2(log[log.size() - 3].startsWith(lastLine), qPrintable(log[log.size() - 3]));
    QVERIFY(!widget<QPushButton>(*m_form, "nextButton")->isEnabled());
    QCOMPARE(filesBelow(tempFolder()), QStringList { ".plodex-temp" });
}

void TestWizard::unreadableMapStopsTheRun()
{
    const QByteArray broken = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
                              "<i3D name=\"Demo farm\">\n"
                              "  <Files>\n"
                              "  </Fils>\n"
                              "</i3D>\n";
    TestSupport::writeFile(m_game.mapFile, broken);
    PLODEX_STEP(extract(writePackage(QStringLiteral("oves.pkx"), packageEntries())));
    WhenStationsShown stations(m_form.get(), [] { QFAIL("no station box for an unreadable map"); });
    clickNext();
    QVERIFY(!stations.seen);

    // One error box with the reader's text: the file, the line and the column.
    QCOMPARE(m_world->errors.size(), 1);
    const QString error = m_world->errors.takeFirst();
    QVERIFY2(error.contains(m_game.mapFile), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("line 4, column ")), qPrintable(error));

    // The map is read before anything is written: the run stops at its start, with no backup and
    // no copies; the package stays unpacked.
    ImportPage *page = widget<ImportPage>(*m_form, "importPage");
    QCOMPARE(m_form->currentPage(), 5);
    QCOMPARE(widget<QProgressBar>(*page, "importBar")->value(), 0);
    QCOMPARE(widget<QLabel>(*page, "importPercentLabel")->text(), QStringLiteral("0 %"));
    QVERIFY(!widget<QGroupBox>(*page, "stationBox")->isVisible());
    QCOMPARE(widget<QPushButton>(*m_form, "nextButton")->text(), QStringLiteral("&Spustit"));
    QVERIFY(!widget<QPushButton>(*m_form, "nextButton")->isEnabled());
    QVERIFY(!widget<QPushButton>(*m_form, "cancelButton")->isEnabled());
    QVERIFY(!widget<QPushButton>(*m_form, "backButton")->isEnabled());
    QVERIFY(notices().isEmpty());
    PLODEX_COMPARE_BYTES(TestSupport::readFile(m_game.mapFile), broken);
    QVERIFY(!QFileInfo::exists(m_game.mapFile + QStringLiteral(".14122009_90507")));
    QVERIFY(!QFileInfo::exists(m_game.textures + QStringLiteral("/oat_diffuse.dds")));
    QVERIFY(QFileInfo::exists(tempFolder() + QStringLiteral("/oat.i3d")));
    QVERIFY2(m_world->logMessages().last().startsWith(
                 QStringLiteral("Import plodiny přerušen: Error in file")),
        qPrintable(m_world->logMessages().last()));

    // The close box still closes, without a question.
    m_form->close();
    QCOMPARE(asked(), QStringList());
    QVERIFY(m_form->isClosed());
    QCOMPARE(m_world->logMessages().last(), kEndLine);
}

void TestWizard::packageWithoutDescription()
{
    QList<ZipEntrySpec> entries = packageEntries();
    entries.removeFirst(); // oat.i3d
    // A description in a subfolder is not the package's description.
    entries.append(entry("extra/oat.i3d", kDescription));
    PLODEX_STEP(extract(writePackage(QStringLiteral("bez popisu.pkx"), entries)));
    WhenStationsShown stations(m_form.get(), [] { QFAIL("no station box without a description"); });
    clickNext();
    QVERIFY(!stations.seen);
    QVERIFY2(m_world->errors.isEmpty(), qPrintable(m_world->errors.join(u'\n')));

    const QString notice = QStringLiteral(
        "Plodina nebyla do mapy přidána: balíček neobsahuje popis plodiny (soubor .i3d).");
    QCOMPARE(notices(), QStringList { notice });
    ImportPage *page = widget<ImportPage>(*m_form, "importPage");
    QCOMPARE(widget<QLabel>(*page, "actionLabel")->text(), notice);
    QCOMPARE(widget<QProgressBar>(*page, "importBar")->value(), 100);
    QCOMPARE(widget<QLabel>(*page, "importPercentLabel")->text(), QStringLiteral("100 %"));
    QCOMPARE(widget<QPushButton>(*m_form, "nextButton")->text(), QStringLiteral("&Dokončit"));
    QVERIFY(widget<QPushButton>(*m_form, "nextButton")->isEnabled());
    QVERIFY(!widget<QPushButton>(*m_form, "cancelButton")->isEnabled());
    // Nothing was backed up or copied, and the map was not even read.
    PLODEX_COMPARE_BYTES(TestSupport::readFile(m_game.mapFile), m_originalMap);
    QVERIFY(!QFileInfo::exists(m_game.textures + QStringLiteral("/oat_diffuse.dds")));
    QCOMPARE(QDir(QFileInfo(m_game.mapFile).path())
                 .entryList({ QStringLiteral("map01.i3d.*_*") }, QDir::Files),
        QStringList());
    const QStringList log = m_world->logMessages();
    QCOMPARE(log.last(),
        QStringLiteral("Import plodiny přerušen: balíček neobsahuje popis plodiny (soubor .i3d)"));
    QVERIFY(log.filter(QStringLiteral("Načítám mapu")).isEmpty());

    clickNext();
    QVERIFY(m_form->isClosed());
    QCOMPARE(asked(), QStringList());
    QCOMPARE(m_world->logMessages().last(), kEndLine);
}

void TestWizard::descriptionCheckedBeforeBackup_data()
{
    QTest::addColumn<QByteArray>("from"); // a text of the test package's description
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("reason");
    // Its sublayers then refer to materials that nothing declares.
    QTest::newRow("no Materials") << QByteArray("Materials>") << QByteArray("MaterialList>")
                                  << "popis plodiny oat.i3d: /Plodex: chybí element Materials "
                                     "(nálezů celkem 3)";
    QTest::newRow("no price") << QByteArray(" price=\"1.15\"") << QByteArray()
                              << "popis plodiny oat.i3d: /Plodex: chybí atribut price";
    QTest::newRow("a file the package lacks")
        << QByteArray("OAT_CUT.DDS\" relativePath") << QByteArray("oat_stubble.dds\" relativePath")
        << "popis plodiny oat.i3d: /Plodex/Files/File[2]/@filename: soubor "
           "\"oat_stubble.dds\" v balíčku chybí";
}

// The window runs the same check of the description before the backup and the copies: the game
// and the mods folder stay byte for byte as they were, though the package brings a shader of the
// game's own name, and the notice says why.
void TestWizard::descriptionCheckedBeforeBackup()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, reason);
    QByteArray description = kDescription;
    QVERIFY(description.contains(from));
    description.replace(from, to);
    QList<ZipEntrySpec> entries = packageEntries();
    entries.first() = entry("oat.i3d", description);
    entries.append(entry("wheatFoliageShader.xml", "<CustomShader name=\"the package's\"/>\n"));
    QVERIFY(QFileInfo::exists(m_game.shaders + QStringLiteral("/wheatFoliageShader.xml")));
    const auto gameBefore = TestSupport::folderContents(m_game.folder);
    const auto modsBefore = TestSupport::folderContents(m_game.modsFolder);
    PLODEX_STEP(extract(writePackage(QStringLiteral("oves.pkx"), entries)));
    WhenStationsShown stations(m_form.get(), [] { QFAIL("no station box for a refused package"); });
    clickNext();
    QVERIFY(!stations.seen);

    const QString notice = QStringLiteral("Plodina nebyla do mapy přidána: %1.").arg(reason);
    QCOMPARE(notices(), QStringList { notice });
    QCOMPARE(widget<QLabel>(*m_form, "actionLabel")->text(), notice);
    QCOMPARE(widget<QPushButton>(*m_form, "nextButton")->text(), QStringLiteral("&Dokončit"));
    const QStringList log = m_world->logMessages();
    QCOMPARE(log.last(), QStringLiteral("Import plodiny přerušen: ") + reason);
    QCOMPARE(log.filter(QStringLiteral("Zálohování")), QStringList());
    QCOMPARE(log.filter(QStringLiteral("Kopírování")), QStringList());
    // Once the window is closed, its lock on the map is gone too.
    clickNext();
    QVERIFY(m_form->isClosed());
    QCOMPARE(TestSupport::folderContents(m_game.folder).keys(), gameBefore.keys());
    QVERIFY(TestSupport::folderContents(m_game.folder) == gameBefore);
    QVERIFY(TestSupport::folderContents(m_game.modsFolder) == modsBefore);
}

void TestWizard::failedEntryThenBackAndNext()
{
    // An encrypted entry in the middle: the entries before it are unpacked, then it fails.
    QList<ZipEntrySpec> broken { entry("a_first.dds", "DDS first"),
        entry("b_locked.dds", "DDS locked"), entry("c_after.dds", "DDS after") };
    broken[1].encrypted = true;
    const QString first = writePackage(QStringLiteral("zamceny.pkx"), broken);
    PLODEX_STEP(extract(first));
    QVERIFY(m_form->extractFailed());
    QVERIFY(!widget<QPushButton>(*m_form, "nextButton")->isEnabled());
    QVERIFY(widget<QPushButton>(*m_form, "backButton")->isEnabled());
    QVERIFY(widget<QPushButton>(*m_form, "cancelButton")->isEnabled());
    QCOMPARE(widget<QPushButton>(*m_form, "nextButton")->text(), QStringLiteral("&Další"));
    QCOMPARE(filesBelow(tempFolder()), (QStringList { ".plodex-temp", "a_first.dds" }));
    QCOMPARE(m_world->logMessages().mid(m_world->logMessages().size() - 2),
        (QStringList { "Rozbalování souboru selhalo!", "Důvod: soubor je zašifrovaný" }));

    // Back to the basic setup page, another package, Next: the settings again, a fresh folder.
    QTest::mouseClick(widget<QPushButton>(*m_form, "backButton"), Qt::LeftButton);
    QCOMPARE(m_form->currentPage(), 1);
    QVERIFY(widget<QPushButton>(*m_form, "nextButton")->isEnabled());
    const QString second = writePackage(QStringLiteral("oves.pkx"), packageEntries());
    m_world->dialogs.chooseAlways(second);
    QTest::mouseClick(widget<QPushButton>(*m_form, "sourceButton"), Qt::LeftButton);
    // The close box in the middle of the second unpacking asks, as on any page but a failed
    // one; "Ne" lets the unpacking go on.
    const qsizetype questionsBefore = m_world->dialogs.questions.size();
    bool failedFlagDuringSecond = true;
    m_world->dialogs.answerAll(false);
    widget<ExtractionPage>(*m_form, "extractionPage")
        ->setReportObserver([&](const ZipReport &report) {
            if (report.status != ZipStatus::EntryStart
                || m_world->dialogs.questions.size() > questionsBefore)
                return;
            failedFlagDuringSecond = m_form->extractFailed();
            m_form->close();
        });
    clickNext();
    QCOMPARE(m_form->currentPage(), 2);
    QTRY_VERIFY(!m_form->extractionRunning());
    widget<ExtractionPage>(*m_form, "extractionPage")->setReportObserver({});
    QVERIFY(!failedFlagDuringSecond);
    QCOMPARE(asked().mid(questionsBefore),
        QStringList { QStringLiteral("Ne: Opravdu chcete ukončit import?") });
    QVERIFY(!m_form->isClosed());
    QVERIFY(!m_form->extractFailed());
    QCOMPARE(widget<QPushButton>(*m_form, "nextButton")->text(), QStringLiteral("&Spustit"));
    QVERIFY(widget<QPushButton>(*m_form, "nextButton")->isEnabled());
    QVERIFY(!QFileInfo::exists(tempFolder() + QStringLiteral("/a_first.dds")));

    const QStringList log = m_world->logMessages();
    QCOMPARE(log.count(QStringLiteral("Nastavení importu:")), 2);
    const qsizetype secondBlock = log.lastIndexOf(QStringLiteral("Nastavení importu:"));
    QCOMPARE(log[secondBlock - 2], QStringLiteral("Rozbalování souboru selhalo!"));
    QCOMPARE(log[secondBlock + 2], QStringLiteral("AG_ImportARC       = ") + second);
    QCOMPARE(log[secondBlock + 7], QStringLiteral("AG_FruitPath       = ") + second);
    QCOMPARE(log[secondBlock + 12], QStringLiteral("Rozbaluji archiv ") + second);
    QCOMPARE(log.last(), QStringLiteral("Rozbalování archívu úspěšně dokončeno"));
    QVERIFY2(m_world->errors.isEmpty(), qPrintable(m_world->errors.join(u'\n')));
}

void TestWizard::anotherImportIsRunning_data()
{
    QTest::addColumn<bool>("holdsMap");
    QTest::newRow("on the map") << true;
    QTest::newRow("in the temporary folder") << false;
}

// A second import (another window, the command line) holds the map or the temporary folder: this
// one says so and changes nothing.
void TestWizard::anotherImportIsRunning()
{
    QFETCH(bool, holdsMap);
    RunLock other;
    const QString busy
        = QStringLiteral("běží jiný import (proces %1)").arg(QCoreApplication::applicationPid());
    if (!holdsMap)
        QVERIFY(other.take(RunLock::lockPathFor(tempFolder())));
    TestSupport::writeFile(tempFolder() + QStringLiteral("/of the other import.dds"), "busy");
    PLODEX_STEP(extract(writePackage(QStringLiteral("oves.pkx"), packageEntries())));
    if (!holdsMap) {
        QCOMPARE(notices(), QStringList { QStringLiteral("Import nelze spustit: %1.").arg(busy) });
        QVERIFY(!widget<QPushButton>(*m_form, "nextButton")->isEnabled());
        QVERIFY(widget<QPushButton>(*m_form, "backButton")->isEnabled());
        QVERIFY(QFileInfo::exists(tempFolder() + QStringLiteral("/of the other import.dds")));
        QCOMPARE(m_world->logMessages().last(), QStringLiteral("Import nelze spustit: ") + busy);
        return;
    }
    QVERIFY(other.take(RunLock::lockPathFor(m_form->state().mapFile)));
    clickNext();
    const QString notice = QStringLiteral("Plodina nebyla do mapy přidána: %1.").arg(busy);
    QCOMPARE(notices(), QStringList { notice });
    QCOMPARE(widget<QLabel>(*m_form, "actionLabel")->text(), notice);
    QCOMPARE(widget<QPushButton>(*m_form, "nextButton")->text(), QStringLiteral("&Dokončit"));
    PLODEX_COMPARE_BYTES(TestSupport::readFile(m_game.mapFile), m_originalMap);
    QVERIFY(!QFileInfo::exists(m_game.textures + QStringLiteral("/oat_diffuse.dds")));
    QVERIFY(QDir(m_game.mapFolder).entryList({ QStringLiteral("map01.i3d.1*") }).isEmpty());
    QCOMPARE(m_world->logMessages().last(), QStringLiteral("Import nelze spustit: ") + busy);
}

void TestWizard::cropAlreadyInTheMap_data()
{
    QTest::addColumn<bool>("again");
    QTest::newRow("Ne: the map stays") << false;
    QTest::newRow("Ano: added again") << true;
}

// The map holds the crop already: the wizard asks before anything is written.
void TestWizard::cropAlreadyInTheMap()
{
    QFETCH(bool, again);
    QByteArray map = m_originalMap;
    map.replace("<FoliageSubLayer name=\"wheat\"",
        "<FoliageSubLayer name=\"oat\"/>\n<FoliageSubLayer name=\"wheat\"");
    TestSupport::writeFile(m_game.mapFile, map);
    m_world->dialogs.pick = [again](const ScriptedDialogs::Choice &) { return again ? 1 : 2; };
    PLODEX_STEP(extract(writePackage(QStringLiteral("oves.pkx"), packageEntries())));
    WhenStationsShown stations(m_form.get(),
        [&] { QTest::mouseClick(widget<QPushButton>(*m_form, "confirmButton"), Qt::LeftButton); });
    clickNext();
    QVERIFY(asked().isEmpty());
    QCOMPARE(m_world->dialogs.choices.size(), 1);
    const ScriptedDialogs::Choice &question = m_world->dialogs.choices.first();
    QCOMPARE(question.text,
        kCropInMapQuestion.arg(QStringLiteral("Plodina oat už v mapě je: oat (vrstva 1).")));
    QCOMPARE(question.answers, kCropInMapAnswers);
    QCOMPARE(question.defaultAnswer, 2); // "Ne"
    // Each answer has an Alt shortcut of its own: a letter two buttons share presses neither.
    QSet<QChar> shortcuts;
    for (const QString &answer : question.answers)
        shortcuts.insert(answer.at(answer.indexOf(u'&') + 1).toLower());
    QCOMPARE(shortcuts.size(), question.answers.size());
    QCOMPARE(widget<QPushButton>(*m_form, "nextButton")->text(), QStringLiteral("&Dokončit"));
    if (!again) {
        const QString notice = QStringLiteral(
            "Plodina nebyla do mapy přidána: plodina oat už v mapě je: oat (vrstva 1).");
        QCOMPARE(notices(), QStringList { notice });
        QCOMPARE(widget<QLabel>(*m_form, "actionLabel")->text(), notice);
        QVERIFY(!stations.seen);
        PLODEX_COMPARE_BYTES(TestSupport::readFile(m_game.mapFile), map);
        QVERIFY(!QFileInfo::exists(m_game.mapFile + QStringLiteral(".14122009_90507")));
        QVERIFY(!QFileInfo::exists(m_game.textures + QStringLiteral("/oat_diffuse.dds")));
        QCOMPARE(m_world->logMessages().last(),
            QStringLiteral("Import plodiny přerušen: plodina oat už v mapě je: oat (vrstva 1)"));
        return;
    }
    QVERIFY(stations.seen);
    QVERIFY(notices().isEmpty());
    QCOMPARE(TestSupport::readFile(m_game.mapFile).count("<FoliageSubLayer name=\"oat\""), 2);
}

// A newer package of a crop the map has: "Nahradit" takes the earlier version out and adds the
// package's in one run; the map is the one the new package alone would have given, the earlier
// version's texture is kept beside the new one.
void TestWizard::replaceCropInTheMap()
{
    PLODEX_STEP(importToTheEnd());
    const QByteArray withOldOat = TestSupport::readFile(m_game.mapFile);
    const QByteArray oldTexture = TestSupport::readFile(m_game.textures + "/oat_diffuse.dds");
    QList<ZipEntrySpec> newer = packageEntries();
    for (ZipEntrySpec &entry : newer) {
        entry.data.replace("1.15", "1.25");
        if (entry.name.endsWith("oat_diffuse.dds"))
            entry.data += " newer";
    }
    PLODEX_STEP(importAnother());
    const QString package = writePackage(QStringLiteral("oves2.pkx"), newer);
    m_world->dialogs.chooseAlways(package);
    QTest::mouseClick(widget<QPushButton>(*m_form, "sourceButton"), Qt::LeftButton);
    clickNext();
    QTRY_VERIFY(!m_form->extractionRunning());
    m_world->dialogs.pick = [](const ScriptedDialogs::Choice &) { return 0; };
    WhenStationsShown stations(m_form.get(),
        [&] { QTest::mouseClick(widget<QPushButton>(*m_form, "confirmButton"), Qt::LeftButton); });
    clickNext();
    QVERIFY(stations.seen);
    QCOMPARE(m_world->dialogs.choices.size(), 1);
    QCOMPARE(m_world->dialogs.choices.first().text,
        kCropInMapQuestion.arg(
            QStringLiteral("Plodina oat už v mapě je: oat (vrstva 2), oat_cut (vrstva 2).")));
    QVERIFY2(notices().isEmpty(), qPrintable(notices().join(u'\n')));

    // The same map as with the earlier version, but for the new price at the three stations.
    QByteArray expected = withOldOat;
    QCOMPARE(expected.count(" 1.15\""), 3);
    expected.replace(" 1.15\"", " 1.25\"");
    PLODEX_COMPARE_BYTES(TestSupport::readFile(m_game.mapFile), expected);
    QCOMPARE(summaryLines().value(0),
        QStringLiteral("Plodina oat byla v mapě nahrazena novou verzí z balíčku."));
    const QString backup = m_form->state().madeBackup;
    PLODEX_COMPARE_BYTES(TestSupport::readFile(backup), withOldOat);
    // The new texture in place, the earlier one kept beside it under the run's stamp.
    QVERIFY(TestSupport::readFile(m_game.textures + "/oat_diffuse.dds").endsWith(" newer"));
    const QStringList kept
        = QDir(m_game.textures).entryList({ QStringLiteral("oat_diffuse.dds.*") }, QDir::Files);
    QCOMPARE(kept.size(), 1);
    PLODEX_COMPARE_BYTES(TestSupport::readFile(m_game.textures + u'/' + kept.first()), oldTexture);
    const QStringList log = m_world->logMessages();
    const qsizetype replacing
        = log.indexOf(QStringLiteral("Plodina oat je v mapě, nahrazuji ji novou verzí"));
    QVERIFY(replacing > 0);
    // Taken out in memory before the one write of the run.
    QCOMPARE(log.mid(replacing).filter(QStringLiteral("Zapisuji mapu: ")).size(), 1);
}

// The price-display mod cannot be copied: the crop is added, and the page and a message say
// what was not done.
void TestWizard::priceModNotCopiedIsSaid()
{
    QVERIFY(QDir().mkpath(m_game.modsFolder + QStringLiteral("/PriceMod.zip")));
    PLODEX_STEP(extract(writePackage(QStringLiteral("oves.pkx"), packageEntries())));
    WhenStationsShown stations(m_form.get(),
        [&] { QTest::mouseClick(widget<QPushButton>(*m_form, "confirmButton"), Qt::LeftButton); });
    clickNext();
    QVERIFY(stations.seen);
    QCOMPARE(notices().size(), 1);
    const QString notice = notices().first();
    QVERIFY2(notice.startsWith(QStringLiteral(
                 "Plodina byla do mapy přidána, ale: MOD pro zobrazení cen plodin nebyl "
                 "nainstalován: ")),
        qPrintable(notice));
    QCOMPARE(widget<QLabel>(*m_form, "actionLabel")->text(), notice);
    QCOMPARE(widget<QPushButton>(*m_form, "nextButton")->text(), QStringLiteral("&Dokončit"));
    QCOMPARE(TestSupport::readFile(m_game.mapFile).count("<FoliageSubLayer name=\"oat\""), 1);
}

// Further members are defined below this line and are tests like the others: the slots are taken
// from the class declaration, in its order, and not from where the bodies stand.
QTEST_MAIN(TestWizard)
#include "tst_wizard.moc"

void TestWizard::importToTheEnd()
{
    PLODEX_STEP(extract(writePackage(QStringLiteral("oves.pkx"), packageEntries())));
    WhenStationsShown stations(m_form.get(),
        [&] { QTest::mouseClick(widget<QPushButton>(*m_form, "confirmButton"), Qt::LeftButton); });
    clickNext();
    QVERIFY(stations.seen);
    QCOMPARE(widget<QPushButton>(*m_form, "nextButton")->text(), QStringLiteral("&Dokončit"));
    QVERIFY(TestSupport::readFile(m_game.mapFile).contains("<FoliageSubLayer name=\"oat\""));
}

QStringList TestWizard::summaryLines() const
{
    ImportPage *page = widget<ImportPage>(*m_form, "importPage");
    if (!widget<QGroupBox>(*page, "summaryBox")->isVisible())
        return { QStringLiteral("(no summary shown)") };
    return widget<QLabel>(*page, "summaryLabel")->text().split(u'\n');
}

void TestWizard::importAnother()
{
    QPushButton *another = widget<QPushButton>(*m_form, "anotherImportButton");
    QVERIFY(another->isVisible() && another->isEnabled());
    QCOMPARE(another->text(), QStringLiteral("&Importovat další plodinu"));
    QTest::mouseClick(another, Qt::LeftButton);
    QCOMPARE(m_form->currentPage(), 1);
    // A new crop is to be chosen; the buttons stand as on a first visit.
    QCOMPARE(widget<QLineEdit>(*m_form, "sourceEdit")->text(), QString());
    QPushButton *next = widget<QPushButton>(*m_form, "nextButton");
    QCOMPARE(next->text(), QStringLiteral("&Další"));
    QVERIFY(!next->isEnabled());
    QVERIFY(widget<QPushButton>(*m_form, "backButton")->isVisible());
    QVERIFY(widget<QPushButton>(*m_form, "backButton")->isEnabled());
    QVERIFY(widget<QPushButton>(*m_form, "cancelButton")->isEnabled());
    QVERIFY(!widget<QPushButton>(*m_form, "undoImportButton")->isVisible());
    // What the import derived and did is gone from the record; the temporary folder is empty.
    const ImportState &state = m_form->state();
    QVERIFY(state.stamp.isEmpty() && state.madeBackup.isEmpty() && state.copiedFiles.isEmpty());
    QVERIFY(state.mapFile.isEmpty() && state.archive.isEmpty() && state.importFolder.isEmpty());
    QVERIFY(
        state.textureFiles.isEmpty() && state.modFiles.isEmpty() && state.shaderFiles.isEmpty());
    QCOMPARE(filesBelow(tempFolder()), QStringList { ".plodex-temp" });
    // Its locks are given up: another import could take them now.
    for (const QString &guarded : { m_game.mapFile, tempFolder() }) {
        RunLock other;
        QVERIFY2(other.take(RunLock::lockPathFor(guarded)), qPrintable(guarded));
    }
    ImportPage *page = widget<ImportPage>(*m_form, "importPage");
    QVERIFY(!widget<QGroupBox>(*page, "summaryBox")->isVisibleTo(page));
    QCOMPARE(widget<QProgressBar>(*page, "importBar")->value(), 0);
}

// Two crops one after the other in one window: each a whole import of its own (its settings,
// its unpacking, its locks, its backup), the setup choices kept between them, one log.
void TestWizard::twoCropsInOneWindow()
{
    // A mods folder of the user's own: kept for the second import.
    const QString mods = TestSupport::native(m_world->root() + QStringLiteral("/moje mody"));
    QDir().mkpath(mods);
    clickNext();
    m_world->dialogs.chooseAlways(mods);
    QTest::mouseClick(widget<QPushButton>(*m_form, "modsFolderButton"), Qt::LeftButton);
    QTest::mouseClick(widget<QPushButton>(*m_form, "backButton"), Qt::LeftButton);

    PLODEX_STEP(extract(writePackage(QStringLiteral("oves.pkx"), packageEntries())));
    {
        WhenStationsShown stations(m_form.get(), [&] {
            clickStationCell(1, 0); // the mill unticked
            typeMultiplier(0, QStringLiteral("1,4"));
            QTest::mouseClick(widget<QPushButton>(*m_form, "confirmButton"), Qt::LeftButton);
        });
        clickNext();
        QVERIFY(stations.seen);
    }
    const QString firstBackup = m_form->state().madeBackup;
    QVERIFY(QFileInfo::exists(firstBackup));
    QCOMPARE(summaryLines(),
        (QStringList { QStringLiteral("Plodina oat byla přidána do mapy."),
            QStringLiteral("Výkupní místa: Přístav (násobek 1.4), Pivovar (násobek 1.15)."),
            QStringLiteral("Záloha mapy: %1.").arg(QFileInfo(firstBackup).fileName()),
            QStringLiteral("Zkopírované soubory: OAT_CUT.DDS, oat_diffuse.dds, oatShader.xml, "
                           "PriceMod.zip, oatMod.zip.") }));
    const QByteArray withOat = TestSupport::readFile(m_game.mapFile);

    PLODEX_STEP(importAnother());
    QCOMPARE(widget<QLineEdit>(*m_form, "gameFolderEdit")->text(), m_game.folder);
    QCOMPARE(widget<QLineEdit>(*m_form, "modsFolderEdit")->text(), mods);
    QVERIFY(widget<QCheckBox>(*m_form, "backupCheck")->isChecked());

    const QString rye = writePackage(QStringLiteral("zito.pkx"), ryeEntries());
    m_world->dialogs.choosers.clear();
    m_world->dialogs.chooseAlways(rye);
    QTest::mouseClick(widget<QPushButton>(*m_form, "sourceButton"), Qt::LeftButton);
    // The chooser starts where the last package was.
    QCOMPARE(chooserFolders(),
        QStringList { QDir(m_world->dataFolder() + QStringLiteral("/.pkx")).absolutePath() });
    QVERIFY(widget<QPushButton>(*m_form, "nextButton")->isEnabled());
    clickNext();
    QCOMPARE(m_form->currentPage(), 2);
    QTRY_VERIFY(!m_form->extractionRunning());
    QCOMPARE(widget<QPushButton>(*m_form, "nextButton")->text(), QStringLiteral("&Spustit"));
    bool mapLockedAgain = false;
    {
        WhenStationsShown stations(m_form.get(), [&] {
            RunLock other;
            mapLockedAgain = !other.take(RunLock::lockPathFor(m_game.mapFile));
            QTest::mouseClick(widget<QPushButton>(*m_form, "confirmButton"), Qt::LeftButton);
        });
        clickNext();
        QVERIFY(stations.seen);
    }
    QVERIFY(mapLockedAgain);
    QVERIFY2(notices().isEmpty(), qPrintable(notices().join(u'\n')));
    const QString secondBackup = m_form->state().madeBackup;
    QVERIFY(!secondBackup.isEmpty() && secondBackup != firstBackup);
    QCOMPARE(summaryLines(),
        (QStringList { QStringLiteral("Plodina rye byla přidána do mapy."),
            QStringLiteral("Výkupní místa: Přístav (násobek 1.25), Mlýn (násobek 1.25), "
                           "Pivovar (násobek 1.25)."),
            QStringLiteral("Záloha mapy: %1.").arg(QFileInfo(secondBackup).fileName()),
            QStringLiteral("Zkopírované soubory: RYE_CUT.DDS, rye_diffuse.dds, ryeShader.xml, "
                           "PriceMod.zip, ryeMod.zip.") }));

    // Both crops are in the map; each import kept the map as it found it.
    const QByteArray map = TestSupport::readFile(m_game.mapFile);
    for (const char *layer : { "<FoliageSubLayer name=\"oat\"", "<FoliageSubLayer name=\"rye\"",
             "<FoliageSubLayer name=\"rye_cut\"" })
        QVERIFY2(map.contains(layer), layer);
    QCOMPARE(
        QDir(m_game.mapFolder).entryList({ QStringLiteral("map01.i3d.*_*") }, QDir::Files).size(),
        2);
    PLODEX_COMPARE_BYTES(TestSupport::readFile(firstBackup), m_originalMap);
    PLODEX_COMPARE_BYTES(TestSupport::readFile(secondBackup), withOat);
    QVERIFY(QFileInfo::exists(mods + QStringLiteral("/ryeMod.zip")));
    QVERIFY(QFileInfo::exists(mods + QStringLiteral("/oatMod.zip")));

    // One log: the header once, two settings blocks with the import between them.
    const QStringList log = m_world->logMessages();
    QCOMPARE(log.filter(QStringLiteral("-----=*( Plodex verze ")).size(), 1);
    QCOMPARE(log.count(QStringLiteral("Nastavení importu:")), 2);
    const qsizetype another = log.indexOf(QStringLiteral("Import další plodiny"));
    QVERIFY(another > log.indexOf(QStringLiteral("Nastavení importu:")));
    QVERIFY(another < log.lastIndexOf(QStringLiteral("Nastavení importu:")));
    QCOMPARE(log.count(QStringLiteral("AG_ModsPath        = ") + mods), 2);
    QCOMPARE(log.filter(QStringLiteral("Zapisuji mapu: ")).size(), 2);

    clickNext();
    QVERIFY(m_form->isClosed());
    QCOMPARE(m_world->logMessages().last(), kEndLine);
}

// A copy that fails midway: the finished page says what failed, that the map is untouched, and
// what was copied before; another import starts clean and goes through.
void TestWizard::failedImportSaysTheMapIsUntouched()
{
    // A folder where the crop's mod goes: its copy fails after the textures, the shader and the
    // price-display mod.
    const QString blocker = m_game.modsFolder + QStringLiteral("/oatMod.zip");
    QVERIFY(QDir().mkpath(blocker));
    PLODEX_STEP(extract(writePackage(QStringLiteral("oves.pkx"), packageEntries())));
    {
        WhenStationsShown stations(
            m_form.get(), [] { QFAIL("no station box after a failed copy"); });
        clickNext();
        QVERIFY(!stations.seen);
    }

    QCOMPARE(notices().size(), 1);
    const QString failed = notices().first();
    QVERIFY2(failed.startsWith(QStringLiteral("Plodina nebyla do mapy přidána: soubor \""))
            && failed.contains(QStringLiteral("oatMod.zip\" nelze zkopírovat do \"")
                + QDir::toNativeSeparators(blocker)),
        qPrintable(failed));
    const QString backup = m_form->state().madeBackup;
    QVERIFY(QFileInfo::exists(backup));
    QCOMPARE(summaryLines(),
        (QStringList { failed, QStringLiteral("Mapa zůstala beze změny."),
            QStringLiteral("Záloha mapy: %1.").arg(QFileInfo(backup).fileName()),
            QStringLiteral("Soubory zkopírované před chybou: OAT_CUT.DDS, oat_diffuse.dds, "
                           "oatShader.xml, PriceMod.zip.") }));
    PLODEX_COMPARE_BYTES(TestSupport::readFile(m_game.mapFile), m_originalMap);
    QCOMPARE(widget<QPushButton>(*m_form, "nextButton")->text(), QStringLiteral("&Dokončit"));
    QVERIFY(QFileInfo::exists(tempFolder() + QStringLiteral("/oat.i3d")));

    // Put right, the crop goes in with another import in the same window.
    PLODEX_STEP(importAnother());
    QVERIFY(QDir(blocker).removeRecursively());
    const QString package = m_world->dataFolder() + QStringLiteral("/.pkx/oves.pkx");
    m_world->dialogs.chooseAlways(package);
    QTest::mouseClick(widget<QPushButton>(*m_form, "sourceButton"), Qt::LeftButton);
    clickNext();
    QCOMPARE(m_form->currentPage(), 2);
    QTRY_VERIFY(!m_form->extractionRunning());
    WhenStationsShown again(m_form.get(),
        [&] { QTest::mouseClick(widget<QPushButton>(*m_form, "confirmButton"), Qt::LeftButton); });
    clickNext();
    QVERIFY(again.seen);
    QCOMPARE(notices().size(), 1);
    QCOMPARE(summaryLines().first(), QStringLiteral("Plodina oat byla přidána do mapy."));
    QVERIFY(TestSupport::readFile(m_game.mapFile).contains("<FoliageSubLayer name=\"oat\""));
    QVERIFY(QFileInfo::exists(m_game.modsFolder + QStringLiteral("/oatMod.zip")));
}

void TestWizard::mapProblemsAreWarnedAbout_data()
{
    QTest::addColumn<QStringList>("removed"); // files of the game, relative to the map folder
    QTest::addColumn<QByteArray>("from"); // a text of the map replaced by "to"
    QTest::addColumn<QByteArray>("to");
    // Beginnings of the expected lines, in order; the test compares with startsWith().
    QTest::addColumn<QStringList>("lines"); // the findings the warning lists
    QTest::addColumn<bool>("goOn");

    const QStringList texture { QStringLiteral("textures/foliage/wheat_diffuse.dds") };
    const QStringList textureLine { QStringLiteral(
        "řádek 13: soubor \"textures/foliage/wheat_diffuse.dds\" ve hře chybí") };
    QTest::newRow("a texture missing, stop")
        << texture << QByteArray() << QByteArray() << textureLine << false;
    QTest::newRow("a texture missing, go on")
        << texture << QByteArray() << QByteArray() << textureLine << true;
    // The mill buys two crops, so cutting its multipliers from "1.2 1.1" to "1.2" leaves the two
    // lists out of step.
    QTest::newRow("a station out of step, stop")
        << QStringList() << QByteArray("value=\"1.2 1.1\"") << QByteArray("value=\"1.2\"")
        << QStringList { QStringLiteral(
               "řádek 85: výkupní místo StationMill má plodin 2, ale násobků 1") }
        << false;
    // Twelve files gone: ten are listed, the rest counted.
    QStringList all { QStringLiteral("map01/terrain_height.png"),
        QStringLiteral("shaders/wheatFoliageShader.xml"),
        QStringLiteral("shaders/cuttedWheatFoliageShader.xml") };
    // Three files from above and nine textures make the twelve.
    for (const char *crop :
        { "wheat", "barley", "rape", "maize", "potato", "sugarBeet", "grass", "cutted", "windrow" })
        all.append(QStringLiteral("textures/foliage/%1_diffuse.dds").arg(QLatin1String(crop)));
    QStringList shortened;
    // The ten listed lines are checked just for naming a line of the map; which of the twelve they
    // are is left open. With the closing line the list has eleven entries.
    for (int i = 0; i < 10; ++i)
        shortened.append(QStringLiteral("řádek "));
    shortened.append(QStringLiteral("… a další, celkem 12 chyb"));
    QTest::newRow("twelve problems, shortened, go on")
        << all << QByteArray() << QByteArray() << shortened << true;
}

// A map that is broken already is named before anything changes: stopping leaves the game as it
// was, going on imports as usual.
void TestWizard::mapProblemsAreWarnedAbout()
{
    QFETCH(QStringList, removed);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QStringList, lines);
    QFETCH(bool, goOn);
    for (const QString &file : removed)
        QVERIFY(QFile::remove(m_game.mapFolder + u'/' + file));
    QByteArray map = m_originalMap;
    if (!from.isEmpty()) {
        QCOMPARE(map.count(from), 1);
        map.replace(from, to);
        TestSupport::writeFile(m_game.mapFile, map);
    }
    m_goOnDespiteProblems = goOn;
    m_mapFaultPlanted = true;
    // Nothing is backed up or copied before the answer.
    bool untouchedWhenAsked = false;
    m_world->dialogs.answer = [&](const ScriptedDialogs::Question &) {
        untouchedWhenAsked = TestSupport::readFile(m_game.mapFile) == map
            && QDir(m_game.mapFolder).entryList({ QStringLiteral("map01.i3d.1*") }).isEmpty()
            && copiedTextures().isEmpty()
            && !QFileInfo::exists(m_game.modsFolder + QStringLiteral("/PriceMod.zip"));
        return goOn;
    };
    PLODEX_STEP(extract(writePackage(QStringLiteral("oves.pkx"), packageEntries())));
    std::optional<WhenStationsShown> stations;
    if (goOn)
        stations.emplace(m_form.get(), [&] {
            QTest::mouseClick(widget<QPushButton>(*m_form, "confirmButton"), Qt::LeftButton);
        });
    clickNext();

    QCOMPARE(problemQuestions().size(), 1);
    QCOMPARE(m_world->dialogs.questions.size(), 1);
    QVERIFY(untouchedWhenAsked);
    const QStringList question = problemQuestions().first().split(u'\n');
    QCOMPARE(question.first(), QStringLiteral("Mapa už obsahuje chyby, které Plodex nezpůsobil:"));
    QCOMPARE(question.size(), lines.size() + 4);
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(question[i + 2].startsWith(lines[i]), qPrintable(question[i + 2]));
    const QStringList log = m_world->logMessages();
    const qsizetype warned = log.indexOf(QRegularExpression(
        QStringLiteral("^Mapa už obsahuje chyby, které Plodex nezpůsobil \\(\\d+\\):$")));
    QVERIFY(warned >= 0);
    QCOMPARE(log.mid(warned + 1, lines.size()).first().trimmed(), question[2]);
    QCOMPARE(widget<QPushButton>(*m_form, "nextButton")->text(), QStringLiteral("&Dokončit"));

    if (!goOn) {
        const QString reason = QStringLiteral("import nebyl spuštěn, mapa už obsahuje chyby (1)");
        const QString notice = QStringLiteral("Plodina nebyla do mapy přidána: %1.").arg(reason);
        QCOMPARE(notices(), QStringList { notice });
        QCOMPARE(widget<QLabel>(*m_form, "actionLabel")->text(), notice);
        QCOMPARE(log.last(), QStringLiteral("Import plodiny přerušen: ") + reason);
        PLODEX_COMPARE_BYTES(TestSupport::readFile(m_game.mapFile), map);
        QVERIFY(QDir(m_game.mapFolder).entryList({ QStringLiteral("map01.i3d.1*") }).isEmpty());
        QVERIFY(copiedTextures().isEmpty());
        QVERIFY(!QFileInfo::exists(m_game.modsFolder + QStringLiteral("/PriceMod.zip")));
        QVERIFY(!QFileInfo::exists(m_game.shaders + QStringLiteral("/oatShader.xml")));
        QVERIFY(!widget<QPushButton>(*m_form, "undoImportButton")->isVisible());
        return;
    }
    QVERIFY(stations->seen);
    QVERIFY(notices().isEmpty());
    QVERIFY(log.contains(QStringLiteral("Import pokračuje i přes chyby mapy")));
    QVERIFY(TestSupport::readFile(m_game.mapFile).contains("<FoliageSubLayer name=\"oat\""));
    PLODEX_COMPARE_BYTES(
        TestSupport::readFile(m_game.mapFile + QStringLiteral(".14122009_90507")), map);
}

// Ten findings that quote file names of 100 KB each: the question is cut as log lines are cut,
// so that it and its buttons stay on the screen.
void TestWizard::longFindingsKeepTheQuestionOnTheScreen()
{
    QByteArray map = m_originalMap;
    const QByteArray attribute("filename=\"");
    qsizetype at = 0;
    for (int i = 0; i < 10; ++i) {
        at = map.indexOf(attribute, at);
        QVERIFY(at >= 0);
        at += attribute.size();
        map.insert(at, QByteArray(100 * 1024, 'x'));
    }
    TestSupport::writeFile(m_game.mapFile, map);
    m_mapFaultPlanted = true;
    // The window's own question box.
    m_world->dialogs.answer = [this](const ScriptedDialogs::Question &question) {
        return WindowDialogs(m_form.get()).ask(question.text, question.yesIsDefault);
    };
    QRect box;
    QRect screen;
    QStringList text;
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
        auto *question = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!question)
            return;
        answer.stop();
        box = question->frameGeometry();
        screen = question->screen()->availableGeometry();
        text = question->text().split(u'\n');
        for (QAbstractButton *button : question->buttons())
            if (QString(button->text()).remove(u'&') == QLatin1String("Ne"))
                button->click();
    });
    answer.start(50);
    PLODEX_STEP(extract(writePackage(QStringLiteral("oves.pkx"), packageEntries())));
    clickNext();
    QVERIFY(box.isValid());
    // Its size fits the screen, so that it can be placed on it whole.
    QVERIFY2(box.width() <= screen.width() && box.height() <= screen.height(),
        qPrintable(QStringLiteral("%1 x %2 at %3, %4")
                       .arg(box.width())
                       .arg(box.height())
                       .arg(box.x())
                       .arg(box.y())));
    QCOMPARE(text.first(), QStringLiteral("Mapa už obsahuje chyby, které Plodex nezpůsobil:"));
    for (int i = 2; i < 12; ++i) {
        QVERIFY2(text[i].startsWith(QStringLiteral("řádek ")), qPrintable(text[i]));
        QVERIFY2(text[i].endsWith(u'…') && text[i].size() < 1000, qPrintable(text[i].left(200)));
    }
    PLODEX_COMPARE_BYTES(TestSupport::readFile(m_game.mapFile), map);
}

void TestWizard::undoImport_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Ne: the crop stays") << false;
    QTest::newRow("Ano: the map as before") << true;
}

// "Vrátit import" on the finished page puts back the backup the import made, after a question.
void TestWizard::undoImport()
{
    QFETCH(bool, yes);
    PLODEX_STEP(importToTheEnd());
    const QByteArray imported = TestSupport::readFile(m_game.mapFile);
    const QString backup = m_game.mapFile + QStringLiteral(".14122009_90507");
    QPushButton *undo = widget<QPushButton>(*m_form, "undoImportButton");
    QVERIFY(undo->isVisible());
    QVERIFY(undo->isEnabled());
    QCOMPARE(undo->text(), QStringLiteral("&Vrátit import"));
    QVERIFY(notices().isEmpty());
    m_world->dialogs.answerAll(yes);
    const qsizetype linesBefore = m_world->logMessages().size();
    QTest::mouseClick(undo, Qt::LeftButton);
    QCOMPARE(asked().size(), 1);
    QVERIFY2(asked().first().startsWith(QStringLiteral("Ne: Vrátit import? ")),
        qPrintable(asked().first()));
    QVERIFY2(asked().first().contains(backup), qPrintable(asked().first()));
    const QString savedAs = m_game.mapFile + QStringLiteral(".14122009_90507-2");
    if (!yes) {
        PLODEX_COMPARE_BYTES(TestSupport::readFile(m_game.mapFile), imported);
        QVERIFY(!QFileInfo::exists(savedAs));
        QVERIFY(notices().isEmpty());
        QCOMPARE(m_world->logMessages().size(), linesBefore);
        QVERIFY(undo->isEnabled());
        return;
    }
    PLODEX_COMPARE_BYTES(TestSupport::readFile(m_game.mapFile), m_originalMap);
    // The map with the crop is kept as a new backup.
    PLODEX_COMPARE_BYTES(TestSupport::readFile(savedAs), imported);
    QVERIFY(!m_world->dialogs.messages.value(0).problem);
    QCOMPARE(notices(),
        QStringList { QStringLiteral("Import byl vrácen: mapa je opět taková, jaká byla před "
                                     "importem (záloha %1). Mapa s plodinou je uložena jako %2.")
                          .arg(backup, savedAs) });
    const QStringList log = m_world->logMessages().mid(linesBefore);
    QCOMPARE(log,
        (QStringList {
            QStringLiteral("Zálohování mapy %1 do souboru %2 ... OK").arg(m_game.mapFile, savedAs),
            QStringLiteral("Obnovení mapy %1 ze zálohy %2 ... OK").arg(m_game.mapFile, backup) }));
    QVERIFY(!undo->isEnabled());
    QCOMPARE(widget<QLabel>(*m_form, "actionLabel")->text(), QStringLiteral("Import byl vrácen"));
    // "Dokončit" still closes the window.
    clickNext();
    QVERIFY(m_form->isClosed());
}

// Without a backup there is nothing to undo with; a run that did not write the map has nothing
// to undo.
void TestWizard::undoImportOnlyAfterABackup()
{
    QPushButton *undo = widget<QPushButton>(*m_form, "undoImportButton");
    QVERIFY(!undo->isVisible());
    clickNext();
    widget<QCheckBox>(*m_form, "backupCheck")->setChecked(false);
    QTest::mouseClick(widget<QPushButton>(*m_form, "backButton"), Qt::LeftButton);
    PLODEX_STEP(importToTheEnd());
    QVERIFY(QDir(m_game.mapFolder).entryList({ QStringLiteral("map01.i3d.1*") }).isEmpty());
    QVERIFY(!undo->isVisible());
}

// The backup no longer reads as a map: the undo fails, says so, and the map stays as it is.
void TestWizard::undoImportFailsOnADamagedBackup()
{
    PLODEX_STEP(importToTheEnd());
    const QByteArray imported = TestSupport::readFile(m_game.mapFile);
    const QString backup = m_game.mapFile + QStringLiteral(".14122009_90507");
    TestSupport::writeFile(backup, "<i3D><Files>");
    m_world->dialogs.answerAll(true);
    QTest::mouseClick(widget<QPushButton>(*m_form, "undoImportButton"), Qt::LeftButton);
    QCOMPARE(notices().size(), 1);
    QVERIFY(m_world->dialogs.messages.first().problem);
    QVERIFY2(notices().first().startsWith(
                 QStringLiteral("Import se nepodařilo vrátit: záloha \"%1\" není čitelná mapa")
                     .arg(backup)),
        qPrintable(notices().first()));
    QVERIFY(notices().first().endsWith(QStringLiteral(". Mapa zůstala, jaká byla.")));
    PLODEX_COMPARE_BYTES(TestSupport::readFile(m_game.mapFile), imported);
    QVERIFY(!QFileInfo::exists(m_game.mapFile + QStringLiteral(".14122009_90507-2")));
    QVERIFY(widget<QPushButton>(*m_form, "undoImportButton")->isEnabled());
}
