#include "app/WizardWindow.h"

#include "PlodexVersion.h"
#include "app/Application.h"
#include "app/BackgroundStep.h"
#include "app/Design.h"
#include "app/Dialogs.h"
#include "app/Pictures.h"
#include "app/ScreenPlace.h"
#include "app/pages/ExtractionPage.h"
#include "app/pages/FileSelectorPage.h"
#include "app/pages/ImportPage.h"
#include "app/pages/SetupPage.h"
#include "app/pages/WelcomePage.h"
#include "import/ImportLog.h"
#include "import/ImportRun.h"
#include "map/MapDocument.h"
#include "merge/PackageDescription.h"
#include "merge/TempFolder.h"
#include "platform/Clock.h"
#include "platform/Error.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>

#include <utility>

using namespace Design;

namespace {

// The longest finding in the map's warning, in characters: a finding quotes names from the map,
// which may be of any length, and ten of them must leave the question and its buttons on the
// screen.
constexpr qsizetype findingShownLength = 80;

QWidget *widget(QWidget *page, const char *name)
{
    auto *found = page->findChild<QWidget *>(QLatin1String(name));
    Q_ASSERT(found);
    return found ? found : page;
}

// Drops its lines, so that log() has something to return while there is no real log.
class NullLog : public LogSink {
public:
    void addLog(const QString &) override { }
};

} // namespace

WizardWindow::WizardWindow(std::function<StartupInfo()> detect, QWidget *parent)
    : QDialog(parent)
    , m_detect(std::move(detect))
    , m_ownDialogs(std::make_unique<WindowDialogs>(this))
    , m_dialogs(m_ownDialogs.get())
    , m_extraction(new BackgroundStep(this))
    , m_importStep(new BackgroundStep(this))
{
    setObjectName(QStringLiteral("wizardWindow"));
    buildFrame();
    buildPages();
    connectHandlers();
    // An error during creation is reported like any other; the window still opens.
    Application::guarded([this] { start(); });
}

// Defined here, where ImportSession and ImportLog are complete types, as the destructors of their
// owning pointers need.
WizardWindow::~WizardWindow() = default;

// Can be called at any time. Before start() has opened the log, or when it failed earlier, the
// lines are dropped.
LogSink &WizardWindow::log()
{
    static NullLog none;
    if (m_log)
        return *m_log;
    return none;
}

int WizardWindow::currentPage() const
{
    return m_pageStack->currentIndex();
}

void WizardWindow::openPackage(const QString &path)
{
    Application::guarded([&] {
        m_state.mode = ImportMode::Package;
        m_setupPage->chooseSourcePath(path);
        showPage(PageSetup);
    });
}

// The action replaces the built-in step of a page. pageShown looks it up for the extraction, file
// selector and import pages; for the welcome, setup and XML editor pages it is not consulted.
void WizardWindow::setPageEntryAction(int page, std::function<void()> action)
{
    Q_ASSERT(page >= 0 && page < PageCount);
    m_pageEntry[page] = std::move(action);
}

void WizardWindow::setDialogs(Dialogs *dialogs)
{
    m_dialogs = dialogs ? dialogs : m_ownDialogs.get();
}

QUrl WizardWindow::updateAddress()
{
    return QUrl(QStringLiteral(PLODEX_UPDATE_URL) + QStringLiteral("?verze=") + plodexVersion());
}

// ---------------------------------------------------------------------------------------------
// Window design

void WizardWindow::buildFrame()
{
    setWindowTitle(Application::title());
    // A dialog frame with only the system menu and its close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(700, 600);
    // The designed place where the window fits on its screen; else centred on it, whole.
    ScreenPlace::place(*this, QPoint(368, 143));
    setFont(uiFont(11));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    m_banner = make<QLabel>(this, "banner");
    m_banner->setGeometry(0, 0, 700, 150);
    m_banner->setPixmap(Pictures::banner());

    m_pageStack = make<QStackedWidget>(this, "pageStack");
    m_pageStack->setGeometry(0, 150, 700, 410);
    m_pageStack->setContentsMargins(4, 4, 4, 4);
    m_pageStack->setFocusPolicy(Qt::NoFocus);

    m_buttonBar = make<QFrame>(this, "buttonBar");
    m_buttonBar->setGeometry(0, 560, 700, 40);
    m_buttonBar->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_buttonBar->setLineWidth(1);
    QPalette face = m_buttonBar->palette();
    face.setColor(QPalette::Window, QColor(240, 240, 240));
    m_buttonBar->setPalette(face);
    m_buttonBar->setAutoFillBackground(true);

    m_creditLabel = make<QLabel>(m_buttonBar, "creditLabel");
    m_creditLabel->setText(QStringLiteral("© 2009 Plodex"));
    m_creditLabel->setFont(uiFont(13, true));
    m_creditLabel->setCursor(Qt::PointingHandCursor);
    m_creditLabel->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    m_creditLabel->setGeometry(8, 11, 113, 17);

    m_versionLabel = makeLabel(m_buttonBar, "versionLabel", QStringLiteral("verze X.X.X"), 128, 14);
    m_versionLabel->setFont(uiFont(11));
    m_versionLabel->setCursor(Qt::PointingHandCursor);
    m_versionLabel->adjustSize();

    // Created in tab order: Next, Cancel, Back. Every caption of Next has its own Alt shortcut,
    // none of them taken by another control of the page it stands on.
    m_nextButton = makeButton(m_buttonBar, "nextButton", QStringLiteral("&Další"),
        Pictures::arrowRight(16), 520, 5, 75, 27);
    m_nextButton->setLayoutDirection(Qt::RightToLeft); // the arrow stands right of the text
    // Return presses Next wherever the focus is, but on another button.
    m_nextButton->setDefault(true);
    m_cancelButton = makeButton(m_buttonBar, "cancelButton", QStringLiteral("S&torno"),
        Pictures::cancel(16), 608, 5, 75, 27);
    m_backButton = makeButton(m_buttonBar, "backButton", QStringLiteral("&Zpět"),
        Pictures::arrowLeft(16), 440, 5, 75, 27);
    // In the free part of the bar, left of the three buttons.
    m_undoImportButton = makeButton(m_buttonBar, "undoImportButton",
        QStringLiteral("&Vrátit import"), Pictures::undo(16), 330, 5, 100, 27);
    m_undoImportButton->setVisible(false);
}

void WizardWindow::buildPages()
{
    // Built after the button bar, so that Next is the first control to take the focus.
    m_welcomePage = new WelcomePage(m_pageStack);
    m_setupPage = new SetupPage(
        m_state, [this](QFileDialog &dialog) { return m_dialogs->chooseFile(dialog); },
        m_pageStack);
    m_extractionPage = new ExtractionPage(m_pageStack);
    m_extractionPage->setObjectName(QStringLiteral("extractionPage"));
    m_extractionPage->setProperty("pageName", QStringLiteral("ZIP extraction"));
    m_fileSelectorPage = new FileSelectorPage(m_pageStack);
    m_fileSelectorPage->setProperty("pageName", QStringLiteral("FileSelector"));
    // The XML editor's page stays empty.
    auto *xmlEditorPage = make<QWidget>(m_pageStack, "xmlEditorPage");
    xmlEditorPage->setProperty("pageName", QStringLiteral("XMLeditor"));
    xmlEditorPage->setFixedSize(692, 402);
    m_importPage = new ImportPage(m_pageStack);
    m_importPage->setProperty("pageName", QStringLiteral("Import"));
    for (QWidget *page : std::initializer_list<QWidget *> { m_welcomePage, m_setupPage,
             m_extractionPage, m_fileSelectorPage, xmlEditorPage, m_importPage })
        m_pageStack->addWidget(page);
}

void WizardWindow::connectHandlers()
{
    auto on = [this](auto *sender, auto signal, void (WizardWindow::*handler)()) {
        connect(sender, signal, this,
            [this, handler] { Application::guarded([&] { (this->*handler)(); }); });
    };
    on(m_pageStack, &QStackedWidget::currentChanged, &WizardWindow::pageShown);
    connect(m_nextButton, &QPushButton::clicked, this, [this] { navigationClicked(m_nextButton); });
    on(m_cancelButton, &QPushButton::clicked, &WizardWindow::cancel);
    connect(m_backButton, &QPushButton::clicked, this, [this] { navigationClicked(m_backButton); });
    connect(m_welcomePage, &WelcomePage::modeChosen, m_setupPage, &SetupPage::clearSource);
    on(m_setupPage, &SetupPage::sourceChanged, &WizardWindow::sourceChanged);
    on(m_welcomePage, &WelcomePage::restoreRequested, &WizardWindow::openRestoreDialog);
    on(m_welcomePage, &WelcomePage::removeRequested, &WizardWindow::openRemoveDialog);
    on(m_undoImportButton, &QPushButton::clicked, &WizardWindow::undoImport);
    on(m_importPage, &ImportPage::anotherImportRequested, &WizardWindow::startAnotherImport);
    // "Potvrdit" on the import page.
    on(m_importPage, &ImportPage::confirmPressed, &WizardWindow::stationsConfirmedByPlayer);
    on(m_extractionPage, &ExtractionPage::archiveStarted, &WizardWindow::extractionStarted);
    on(m_extractionPage, &ExtractionPage::entryFailed, &WizardWindow::extractionEntryFailed);
    on(m_extractionPage, &ExtractionPage::archiveDone, &WizardWindow::extractionDone);
    on(m_extractionPage, &ExtractionPage::startRefused, &WizardWindow::extractionRefused);
    on(m_extraction, &BackgroundStep::ended, &WizardWindow::extractionEnded);
    connect(m_importStep, &BackgroundStep::ended, this,
        [this] { stepEnded(std::exchange(m_stepResult, nullptr)); });
    m_creditLabel->installEventFilter(this);
    m_versionLabel->installEventFilter(this);
}

// ---------------------------------------------------------------------------------------------
// Start-up

void WizardWindow::start()
{
    m_pageStack->setCurrentIndex(PageWelcome); // already there: no entry action runs
    m_state.gameFolder.clear();

    const StartupInfo found = m_detect();
    m_dataFolder = found.dataFolder;
    m_setupPage->setDataFolder(m_dataFolder, found.sharedDataFolder);
    m_state.gameFolder = found.gamePath;
    m_state.modsFolder = found.modsPath;
    m_setupPage->showFoundFolders(
        m_state.gameFolder.isEmpty() ? gameNotFoundText() : m_state.gameFolder, m_state.modsFolder);
    m_state.tempFolder = found.tempPath;

    m_state.textureFiles.clear();
    m_state.modFiles.clear();
    m_state.shaderFiles.clear();

    m_versionLabel->setText(QStringLiteral("verze ") + plodexVersion());
    m_versionLabel->adjustSize();

    m_log = std::make_unique<ImportLog>(found.logFile);
    // Said in the words of why, rather than as the header's failed write.
    if (!found.logProblem.isEmpty())
        throw PlodexError(found.logProblem);
    m_log->addLog(
        QStringLiteral("-----=*( Plodex verze ") + plodexVersion() + QStringLiteral(" )*=-----"));
}

void WizardWindow::openUpdatePage()
{
    m_dialogs->open(updateAddress());
}

// Opens the page when the left button is released inside the label, so a press that is dragged off
// it does nothing. The event still goes on to the base class.
bool WizardWindow::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_creditLabel || watched == m_versionLabel)
        && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        auto *label = static_cast<QLabel *>(watched);
        if (mouse->button() == Qt::LeftButton
            && label->rect().contains(mouse->position().toPoint()))
            Application::guarded([this] { openUpdatePage(); });
    }
    return QDialog::eventFilter(watched, event);
}

// Looks just at whether a source is entered. Whether it exists is checked by enterSetupPage when
// the page is shown.
void WizardWindow::sourceChanged()
{
    // The welcome page has no source to wait for, so Next stays usable there.
    m_nextButton->setEnabled(!m_setupPage->sourceText().isEmpty() || currentPage() == PageWelcome);
}

// ---------------------------------------------------------------------------------------------
// Page flow

void WizardWindow::navigationClicked(QPushButton *button)
{
    // Next is enabled at the extraction's last report, Back at a failed entry: the unpacking
    // only returns after them. Its end is taken first, so that it never lands on another page.
    if (m_extraction->isRunning())
        m_extraction->finish();
    Application::guarded([this, button] {
        if (button == m_nextButton)
            goNext();
        else
            goBack();
    });
}

// The stack sends its change signal within this call, so the entry action of the page has run,
// long steps included, when it returns. Showing the page that is already current does nothing.
void WizardWindow::showPage(int page)
{
    m_pageStack->setCurrentIndex(page);
}

void WizardWindow::pageShown()
{
    const int page = currentPage();
    switch (page) {
    case PageWelcome:
        m_nextButton->setEnabled(true);
        m_backButton->setVisible(false);
        break;
    case PageSetup:
        enterSetupPage();
        break;
    case PageXmlEditor:
        break;
    default:
        if (m_pageEntry[page])
            m_pageEntry[page]();
        else if (page == PageExtraction)
            runExtraction();
        else if (page == PageFileSelector)
            m_fileSelectorPage->enterPage(m_state.importFolder);
        else if (page == PageImport)
            runImport();
        break;
    }
}

void WizardWindow::enterSetupPage()
{
    m_backButton->setVisible(true);
    m_setupPage->showMode(m_state.mode);
    m_nextButton->setEnabled(m_setupPage->sourceExists(m_state.mode));
    // Next waits for a source: the focus goes to its chooser, not on to "Storno", where Return
    // would ask whether to end.
    if (!m_nextButton->isEnabled() && m_buttonBar->isAncestorOf(QApplication::focusWidget()))
        widget(m_setupPage, "sourceButton")->setFocus(Qt::OtherFocusReason);
}

void WizardWindow::goNext()
{
    switch (currentPage()) {
    case PageWelcome:
        m_state.mode = m_welcomePage->chosenMode();
        showPage(PageSetup);
        break;
    case PageSetup: {
        const BasicSetupInput input = m_setupPage->input(m_welcomePage->installPriceMod());
        // What would only show once the package is unpacked or the run starts (no game, a
        // folder that holds none, a package gone) is said here; the user stays to put it right.
        if (const QStringList problems = basicSetupProblems(m_state, input); !problems.isEmpty()) {
            log().addLog(QStringLiteral("Import nelze spustit: ") + problems.join(u' '));
            showNotice(problems.join(u'\n'));
            break;
        }
        session().setUp(input);
        showPage(m_state.mode == ImportMode::Folder ? PageFileSelector : PageExtraction);
        break;
    }
    case PageExtraction:
        if (m_state.mode == ImportMode::Archive)
            showPage(PageFileSelector);
        else if (m_state.mode == ImportMode::Package)
            showPage(PageImport);
        break;
    case PageImport:
        close();
        break;
    default:
        break;
    }
}

void WizardWindow::goBack()
{
    const int page = currentPage();
    if (page == PageWelcome)
        return;
    // The extraction page was skipped on the way forward in folder mode, so it is skipped on the
    // way back. In archive mode Back from the file selector does show it, and that runs the
    // extraction again.
    if (m_state.mode == ImportMode::Folder && page == PageFileSelector)
        showPage(PageSetup);
    else
        showPage(page - 1);
}

void WizardWindow::cancel()
{
    log().addLog(
        QStringLiteral("Ukončno stisknutím tlačítka ") + plainCaption(m_cancelButton->text()));
    close();
}

// ---------------------------------------------------------------------------------------------
// Closing

bool WizardWindow::mayClose()
{
    const int page = currentPage();
    if (page == PageImport && importInWork()) {
        // A step's result that comes while the question is open waits for the answer.
        m_closeAsked = true;
        const bool yes = m_dialogs->ask(QStringLiteral("Opravdu chcete ukončit import?"), false);
        m_closeAsked = false;
        std::function<void()> held = std::exchange(m_heldStepEnd, nullptr);
        // Closed meanwhile, as the program was asked to end.
        if (m_closed)
            return false;
        if (!yes) {
            if (held)
                Application::guarded(held);
            return false;
        }
        abandonImport(std::move(held));
        return true;
    }
    if (page == PageExtraction && m_extraction->isRunning()) {
        if (!m_dialogs->ask(QStringLiteral("Opravdu chcete ukončit import?"), false))
            return false;
        // It may have ended while the question was open.
        if (m_extraction->isRunning())
            abandonExtraction();
        return true;
    }
    if (page == PageWelcome || (page == PageExtraction && m_extractFailed) || page == PageImport)
        return true;
    return m_dialogs->ask(QStringLiteral("Opravdu chcete ukončit import?"), false);
}

void WizardWindow::finish()
{
    m_closed = true;
    // A running extraction or step of the import ends at its next look without touching
    // anything.
    m_extraction->cancel();
    cancelImportStep();
    // The package of a run that did not write the map stays for the player to look at; one
    // that the player or the program ended during the import goes.
    if (m_session && !m_mapWritten && !m_endRequestedDuringStep && !m_importAbandoned)
        m_session->keepPackageAtEnd();
    m_session.reset();
    m_state.modFiles.clear();
    m_state.textureFiles.clear();
    m_state.shaderFiles.clear();
    try {
        log().addLog(QStringLiteral("---------------=*( KONEC! )*=---------------"));
    } catch (...) {
        if (m_log)
            m_log->release();
        throw;
    }
    if (m_log)
        m_log->release();
}

void WizardWindow::closeEvent(QCloseEvent *event)
{
    // finish has already run, so a further close event passes without a second question or a
    // second clean-up.
    if (m_closed) {
        event->accept();
        return;
    }
    // Stays false when mayClose ends with an error, so the window then remains open.
    bool closes = false;
    Application::guarded([&] { closes = mayClose(); });
    if (!closes) {
        event->ignore();
        return;
    }
    // An error here is reported but does not keep the window open: m_closed is already set.
    Application::guarded([this] { finish(); });
    event->accept();
}

void WizardWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Escape presses Cancel while Cancel can be pressed; it never closes the window by itself.
        if (m_cancelButton->isEnabled() && m_cancelButton->isVisible())
            m_cancelButton->click();
        // Accepted even when Cancel could not be pressed; otherwise QDialog would take Escape as a
        // wish to reject.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// QDialog's own version would hide the window without a close event, past both mayClose and
// finish.
void WizardWindow::reject()
{
    // Every way out passes the close query.
    close();
}

// ---------------------------------------------------------------------------------------------
// The source preparation and the import

void WizardWindow::runExtraction()
{
    if (const QString busy = session().lockTempFolder(); !busy.isEmpty()) {
        // Another import unpacks into the same folder: nothing is touched, the user can go back.
        // The session has logged the refusal.
        m_extractFailed = true;
        m_nextButton->setEnabled(false);
        m_backButton->setEnabled(true);
        m_cancelButton->setEnabled(true);
        showNotice(QStringLiteral("Import nelze spustit: %1.").arg(busy));
        return;
    }
    // The session unpacks the source the setup committed, as typed in its field.
    m_state.sourcePath = m_state.archive;
    m_placed = {};
    m_extractionPage->begin(m_state.archive);
    // Nothing leads on or back while the folder is readied and the archive unpacked.
    m_nextButton->setEnabled(false);
    m_backButton->setEnabled(false);
    m_cancelButton->setEnabled(false);
    ImportSession &run = session();
    m_extraction->start([this, &run] {
        m_placed = run.unpackArchive({}, [this](const UnpackReport &unpack) {
            if (unpack.kind == UnpackReport::Kind::Zip)
                m_extraction->report([this, step = ExtractionStep::of(unpack)] {
                    Application::guarded([&] { m_extractionPage->show(step); });
                });
            return !m_extraction->stopRequested();
        });
    });
}

bool WizardWindow::extractionRunning() const
{
    return m_extraction->isRunning();
}

void WizardWindow::extractionStarted()
{
    m_extractFailed = false;
    m_nextButton->setEnabled(false);
    m_backButton->setEnabled(false);
    m_cancelButton->setEnabled(false);
}

void WizardWindow::extractionEntryFailed()
{
    m_extractFailed = true;
    m_backButton->setEnabled(true);
    m_cancelButton->setEnabled(true);
}

void WizardWindow::extractionDone()
{
    m_nextButton->setEnabled(true);
    m_cancelButton->setEnabled(true);
    if (m_state.mode == ImportMode::Package)
        m_nextButton->setText(QStringLiteral("&Spustit"));
}

void WizardWindow::extractionRefused()
{
    m_extractFailed = true;
    m_nextButton->setEnabled(false);
    m_backButton->setEnabled(true);
    m_cancelButton->setEnabled(true);
}

void WizardWindow::extractionEnded()
{
    const ImportSession::Placed placed = m_placed;
    using Outcome = ImportSession::Placed::Outcome;
    // The session has logged why the folder could not take the package; an archive that gave
    // no report is no archive, and the unpacking has logged that.
    if (placed.outcome == Outcome::Refused)
        m_extractionPage->showRefusal(placed.reason);
    else if (placed.outcome == Outcome::ExtractFailed && !m_extractionPage->archiveReported())
        m_extractionPage->showNotAnArchive(placed.reason);
    // The focus left Next while it was disabled; Return presses "Spustit" again.
    if (m_nextButton->isEnabled())
        m_nextButton->setFocus(Qt::OtherFocusReason);
    if (!m_extractionPage->startProblem().isEmpty())
        showNotice(
            QStringLiteral("Import nelze spustit: %1.").arg(m_extractionPage->startProblem()));
}

void WizardWindow::abandonExtraction()
{
    m_extraction->cancel();
    log().addLog(QStringLiteral("Import nebyl dokončen: okno bylo zavřeno"));
    m_importAbandoned = true;
    // Emptied as the session ends (finish()), while its lock on the folder is still held.
    if (m_session)
        m_session->emptyAtEnd();
}

// Made at the first call and kept, so the lock on the temporary folder and the lock on the map are
// asked of the same object. In folder mode the extraction is skipped and runImport is the first to
// call it.
ImportSession &WizardWindow::session()
{
    if (!m_session)
        m_session = std::make_unique<ImportSession>(m_state, m_dataFolder, log());
    return *m_session;
}

void WizardWindow::showNotice(const QString &notice)
{
    m_dialogs->tell(notice, true);
}

void WizardWindow::runImport()
{
    m_nextButton->setEnabled(false);
    m_cancelButton->setEnabled(false);
    m_state.madeBackup.clear();
    m_state.copiedFiles.clear();
    m_notDone.clear();
    m_cropName.clear();
    m_cropReplaced = false;
    m_stationsConfirmed = false;
    m_plan = {};
    // A game without its map folder or map is said to be so, not taken for a lock that failed;
    // the session logs the refusal.
    if (const ImportSession::Refusal refusal = session().begin(m_state.mapFile);
        refusal.refused()) {
        m_mergeReason = refusal.reason;
        showImportEnd(false);
        return;
    }
    m_importPage->setAction(QStringLiteral("Kontrola mapy"));
    ImportSession &run = session();
    // A map that does not read has no findings here: the inspection reads it again and says why.
    startStep(ImportStep::CheckMap, [this, &run](ImportProgress &) -> std::function<void()> {
        QList<MapFinding> findings = run.checkMap();
        return [this, findings] { mapChecked(findings); };
    });
}

namespace {
// The progress of a step's job, on its thread: what it reports goes to the window's thread.
class StepProgress : public ImportProgress {
public:
    StepProgress(
        BackgroundStep &job, ImportPage &page, std::function<void(const QString &)> reported)
        : m_job(job)
        , m_page(page)
        , m_reported(std::move(reported))
    {
    }
    void setAction(const QString &text) override
    {
        m_job.report([page = &m_page, text] { page->setAction(text); });
        m_reported(text);
    }
    void setPercent(int percent) override
    {
        m_job.report([page = &m_page, percent] { page->setPercent(percent); });
    }
    bool keepGoing() override { return !m_job.stopRequested(); }

private:
    BackgroundStep &m_job;
    ImportPage &m_page;
    std::function<void(const QString &)> m_reported;
};
} // namespace

void WizardWindow::startStep(
    ImportStep step, std::function<std::function<void()>(ImportProgress &)> work)
{
    m_stepInWork = step;
    m_importStep->start([this, step, work = std::move(work)] {
        StepProgress progress(*m_importStep, *m_importPage, [this, step](const QString &action) {
            observeStep({ step, action, false });
        });
        observeStep({ step, QString(), false });
        std::function<void()> next;
        try {
            next = work(progress);
        } catch (...) {
            // Shown on the window's thread, as an error of a handler is.
            next = [error = std::current_exception()] { std::rethrow_exception(error); };
        }
        // Taken once the job has ended (ended()), after its reports.
        m_stepResult = std::move(next);
        observeStep({ step, QString(), true });
    });
}

void WizardWindow::observeStep(const StepPoint &point) const
{
    if (m_stepObserver)
        m_stepObserver(point);
}

bool WizardWindow::importStepStopped() const
{
    return m_importStep->stopRequested();
}

void WizardWindow::finishImportStep()
{
    m_importStep->finish();
}

void WizardWindow::cancelImportStep()
{
    m_importStep->cancel();
    m_stepResult = nullptr;
    m_heldStepEnd = nullptr;
    m_importPage->endWait();
}

void WizardWindow::stepEnded(std::function<void()> next)
{
    if (m_closed)
        return;
    if (m_closeAsked) {
        m_heldStepEnd = std::move(next);
        return;
    }
    Application::guarded(next);
}

bool WizardWindow::importInWork() const
{
    return m_importStep->isRunning() || m_heldStepEnd || m_importPage->waitsForChoice();
}

void WizardWindow::abandonImport(std::function<void()> heldEnd)
{
    if (m_stepInWork == ImportStep::Write && (heldEnd || m_importStep->isRunning())) {
        // The map's write is never left halfway: the window waits for it, and the import ends
        // as written (or as the write failed).
        if (heldEnd)
            Application::guarded(heldEnd);
        else
            m_importStep->finish();
        return;
    }
    cancelImportStep();
    log().addLog(QStringLiteral("Import nebyl dokončen: okno bylo zavřeno"));
    m_importAbandoned = true;
    // Emptied as the session ends (finish()), while its lock on the folder is still held.
    if (m_session)
        m_session->emptyAtEnd();
}

void WizardWindow::mapChecked(const QList<MapFinding> &findings)
{
    if (!findings.isEmpty()) {
        const QString question
            = QStringLiteral("Mapa už obsahuje chyby, které Plodex nezpůsobil:\n\n%1\n\n"
                             "Import je neopraví ani k nim nepřidá další. Pokračovat v importu?")
                  .arg(ImportSession::findingLines(findings, findingShownLength).join(u'\n'));
        const bool goOn = m_dialogs->ask(question, false);
        if (m_closed)
            return;
        if (const QString reason = session().answerMapFindings(findings, goOn); !reason.isEmpty()) {
            m_mergeReason = reason;
            showImportEnd(false);
            return;
        }
    }
    startInspection();
}

void WizardWindow::startInspection()
{
    ImportSession &run = session();
    startStep(ImportStep::Inspect, [this, &run](ImportProgress &) -> std::function<void()> {
        ImportSession::Inspection inspection = run.inspect(Clock::current());
        return [this, inspection] { inspected(inspection); };
    });
}

void WizardWindow::inspected(const ImportSession::Inspection &inspection)
{
    if (!inspection.stopReason.isEmpty()) {
        m_mergeReason = inspection.stopReason;
        showImportEnd(false);
        return;
    }
    // A crop already in the map is replaced by the package's version or added again only when
    // the player says so.
    bool again = false;
    if (!inspection.duplicate.isEmpty()) {
        const int answer = m_dialogs->askChoice(cropInMapQuestion(inspection.duplicate)
                + QStringLiteral("\n\n„Nahradit“ ji z mapy odebere a přidá ji znovu z tohoto "
                                 "balíčku; ostatní plodiny zůstanou, jak jsou."),
            { QStringLiteral("Na&hradit"), QStringLiteral("&Ano"), QStringLiteral("&Ne") }, 2);
        if (m_closed)
            return;
        if (answer == 0) {
            m_cropReplaced = true;
            ImportSession &run = session();
            startStep(ImportStep::Replace, [this, &run](ImportProgress &) -> std::function<void()> {
                ImportSession::Inspection replaced = run.replaceCropInMap();
                return [this, replaced] { inspected(replaced); };
            });
            return;
        }
        again = answer == 1;
    }
    ImportSession &run = session();
    startStep(ImportStep::Prepare,
        [this, &run, again](ImportProgress &progress) -> std::function<void()> {
            ImportSession::Preparation preparation = run.prepare(again, progress);
            return [this, preparation] { prepared(preparation); };
        });
}

void WizardWindow::prepared(const ImportSession::Preparation &preparation)
{
    // Stopped: the window is being closed, and its close ends the import.
    if (preparation.closed)
        return;
    if (!preparation.stopReason.isEmpty()) {
        m_mergeReason = preparation.stopReason;
        showImportEnd(false);
        return;
    }
    m_cropName = session().cropName();
    ImportSession &run = session();
    startStep(ImportStep::Plan, [this, &run](ImportProgress &) -> std::function<void()> {
        MergePlan plan = run.plan();
        return [this, plan] { planned(plan); };
    });
}

void WizardWindow::planned(const MergePlan &plan)
{
    m_plan = plan;
    // The station box waits for "Potvrdit"; Next stays disabled meanwhile.
    if (m_plan.ready() && m_importPage->showStations(m_plan.stations))
        return;
    startWrite();
}

void WizardWindow::stationsConfirmedByPlayer()
{
    if (!m_importPage->waitsForChoice())
        return;
    m_importPage->takeStations(m_plan.stations);
    m_stationsConfirmed = true;
    startWrite();
}

void WizardWindow::startWrite()
{
    ImportSession &run = session();
    startStep(ImportStep::Write, [this, &run](ImportProgress &) -> std::function<void()> {
        MergeResult result = run.write(m_plan);
        return [this, result] { written(result); };
    });
}

void WizardWindow::written(const MergeResult &result)
{
    m_mergeReason = result.reason;
    m_notDone = result.notDone; // the preparation's and the merge's
    m_mapWritten = result.written;
    showImportEnd(result.written);
}

void WizardWindow::showImportEnd(bool written)
{
    if (!written) {
        const QString notice
            = QStringLiteral("Plodina nebyla do mapy přidána: %1.").arg(m_mergeReason);
        m_importPage->setAction(notice);
        showNotice(notice);
    } else if (!m_notDone.isEmpty()) {
        // The crop is in the map, but the user asked for more than was done.
        const QString notice = QStringLiteral("Plodina byla do mapy přidána, ale: %1.")
                                   .arg(m_notDone.join(QStringLiteral("; ")));
        m_importPage->setAction(notice);
        showNotice(notice);
    }
    m_importPage->setPercent(100);
    ImportSummary summary;
    summary.written = written;
    summary.crop = m_cropName;
    summary.replaced = m_cropReplaced;
    summary.reason = m_mergeReason;
    summary.backup = m_state.madeBackup;
    summary.copied = m_state.copiedFiles;
    summary.notDone = written ? m_notDone : QStringList();
    m_importPage->showSummary(summary);
    m_nextButton->setText(QStringLiteral("&Dokončit"));
    m_nextButton->setEnabled(true);
    // "Potvrdit" was the default while the station box was shown.
    m_nextButton->setDefault(true);
    m_nextButton->setFocus(Qt::OtherFocusReason);
    m_undoImportButton->setVisible(written && !m_state.madeBackup.isEmpty());
    m_undoImportButton->setEnabled(true);
}

void WizardWindow::startAnotherImport()
{
    if (currentPage() != PageImport || importInWork())
        return;
    log().addLog(QStringLiteral("Import další plodiny"));
    // The import that ended leaves nothing behind: the temporary folder emptied while its lock
    // is still held, then its locks given up; the next one takes its own.
    if (m_state.mode != ImportMode::Folder && !m_state.tempFolder.isEmpty()) {
        if (const QString problem = TempFolder::empty(m_state.tempFolder); !problem.isEmpty())
            log().addLog(problem);
    }
    m_session.reset();
    m_mergeReason.clear();
    m_notDone.clear();
    m_cropName.clear();
    m_extractFailed = false;
    m_stationsConfirmed = false;
    m_plan = {};
    resetForNextImport(m_state);
    m_importPage->reset();
    m_undoImportButton->setVisible(false);
    m_nextButton->setText(QStringLiteral("&Další"));
    m_backButton->setEnabled(true);
    m_cancelButton->setEnabled(true);
    // A new crop is chosen; the chooser starts in the last package's folder.
    m_setupPage->clearSource();
    showPage(PageSetup);
}
