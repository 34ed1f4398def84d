#pragma once

#include "import/ImportRun.h"
#include "import/ImportSession.h"
#include "import/ImportState.h"
#include "import/Startup.h"
#include "merge/FruitMerge.h"
#include "merge/MapHealth.h"

#include <QDialog>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class BackgroundStep;
class Dialogs;
class ExtractionPage;
class FileSelectorPage;
class ImportLog;
class ImportPage;
class LogSink;
class MapDocument;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class RemoveDialog;
class RestoreDialog;
class SetupPage;
class WelcomePage;

// The main window of the wizard: banner, page stack and the bottom bar with the navigation
// buttons. It holds the import state record and the import log for the life of the run.
class WizardWindow : public QDialog {
    Q_OBJECT

public:
    // The pages in the order of the stack.
    enum Page {
        PageWelcome = 0,
        PageSetup = 1,
        PageExtraction = 2,
        PageFileSelector = 3,
        PageXmlEditor = 4,
        PageImport = 5,
    };
    static constexpr int PageCount = 6;

    // detect stands in for the start-up detection (tests give a fake environment).
    explicit WizardWindow(
        std::function<StartupInfo()> detect = [] { return detectStartup(); },
        QWidget *parent = nullptr);
    ~WizardWindow() override;

    ImportState &state() { return m_state; }
    const ImportState &state() const { return m_state; }
    // The import log; ignores lines once the window has closed.
    LogSink &log();
    ImportLog *importLog() const { return m_log.get(); }
    // The folder beside the program with ".grle", ".mod" and ".pkx".
    QString dataFolder() const { return m_dataFolder; }
    // True once the window has closed: a step still running must stop using the lists and the log.
    bool isClosed() const { return m_closed; }
    int currentPage() const;
    // The wizard opened with a package (the program started with a file): the package mode,
    // the setup page shown with the package as its source, as if chosen with "Vyhledat".
    void openPackage(const QString &path);

    // Cleared when the extraction's archive starts, set when an entry fails or nothing could be
    // unpacked; the close question is not asked on the extraction page while it is set.
    bool extractFailed() const { return m_extractFailed; }
    void setExtractFailed(bool failed) { m_extractFailed = failed; }
    // "Potvrdit" was pressed on the sale stations of the run under way.
    bool stationsConfirmed() const { return m_stationsConfirmed; }
    // The extraction works on its own thread (from the extraction page's entry until it ended).
    bool extractionRunning() const;

    // The engine's steps of the import run, each a job on a thread of its own.
    enum class ImportStep { CheckMap, Inspect, Replace, Prepare, Plan, Write };
    // A point of a step's job, as its thread passes it: its start (action empty), each action
    // it reports (once the report is sent), its end (done: its result is sent to the window).
    struct StepPoint {
        ImportStep step = ImportStep::CheckMap;
        QString action;
        bool done = false;
    };
    // For tests: observer is called on the job's thread at every point of the import's steps,
    // so that a test can hold a step at a point of its choice. Set it before the run starts.
    void setStepObserver(std::function<void(const StepPoint &)> observer)
    {
        m_stepObserver = std::move(observer);
    }
    // The job of the import's step in work was asked to stop; safe from any thread.
    bool importStepStopped() const;
    // A step of the import run works, or the station box waits for "Potvrdit".
    bool importRunning() const { return importInWork(); }
    // Waits until the job of the import's step in work has returned, then takes its result at
    // once, before returning.
    void finishImportStep();

    // The entry action of a page that another part of the wizard owns (extraction, file
    // selector, import run). It runs inside the click that changed the page.
    void setPageEntryAction(int page, std::function<void()> action);

    // The questions, messages, choosers and dialogs the window shows, and the browser it opens
    // the update page in; nullptr puts back its own boxes. The window does not own them.
    void setDialogs(Dialogs *dialogs);

    // The update page address for this version.
    static QUrl updateAddress();

    // The program was asked from outside to end (SIGTERM, SIGINT, SIGHUP): the window closes
    // without the close question, which nobody could answer, and the program's exit status is 1.
    // A step of the import under way (the unpacking, the run, the wait for the stations) first
    // ends at its next safe point, as when the window closes; then the log says that the import
    // was interrupted and whether the map stayed as it was, and the folder the package was
    // placed into is emptied. Questions and messages still open are closed unanswered.
    void endByRequest();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    void buildFrame();
    void buildPages();
    void connectHandlers();
    // Start-up: the detection's folders into the record and the fields, the log opened.
    void start();
    void openUpdatePage();
    void sourceChanged();

    // Page flow.
    void navigationClicked(QPushButton *button);
    void goNext();
    void goBack();
    void cancel();
    void showPage(int page);
    void pageShown();
    void enterSetupPage();

    // Closing.
    bool mayClose();
    void finish();

    // Entry actions of the source preparation and the import.
    void runExtraction();
    // The extraction's reports, as the extraction page tells them, and its end.
    void extractionStarted();
    void extractionEntryFailed();
    void extractionDone();
    void extractionRefused();
    void extractionEnded();
    // The window closes while the extraction works: it is stopped and waited for, and the
    // import ends as not done, the folder the package went into emptied with the session.
    void abandonExtraction();
    // The import run: its begin on the window's thread, then each engine step as a job of
    // m_importStep; the window shows what a step found and asks the player in between.
    void runImport();
    // Starts a step: work runs on the job's thread with the step's progress and gives what the
    // window does with its result; an error the work throws is shown as the window shows errors.
    void startStep(ImportStep step, std::function<std::function<void()>(ImportProgress &)> work);
    // The result of the step in work, on the window's thread; held while the close question is
    // open.
    void stepEnded(std::function<void()> next);
    void observeStep(const StepPoint &point) const;
    // Stops the step in work, waits for it and drops its result; the station box waits no more.
    void cancelImportStep();
    // The map's health, as the check found it: the warning asked, the answer logged.
    void mapChecked(const QList<MapFinding> &findings);
    void startInspection();
    void inspected(const ImportSession::Inspection &inspection);
    void prepared(const ImportSession::Preparation &preparation);
    void planned(const MergePlan &plan);
    // "Potvrdit" on the station box: the choice into the plan's rows, and the map's write.
    void stationsConfirmedByPlayer();
    void startWrite();
    void written(const MergeResult &result);
    // The end of the run: the notice, the summary and the buttons of the finished page.
    void showImportEnd(bool written);
    // A step of the import works or the station box waits.
    bool importInWork() const;
    // The player closes the window during the import: a step in work is stopped and waited for
    // (the map's write is waited for to its end), and the import ends as not done.
    void abandonImport(std::function<void()> heldEnd);
    // The map of the game the window knows, or why there is none (a Czech phrase).
    struct KnownMap {
        QString file;
        QString missing;
    };
    KnownMap knownMap() const;
    // "Obnovit mapu ze zálohy…" on the welcome page.
    void openRestoreDialog();
    // "Odebrat plodinu…" on the welcome page.
    void openRemoveDialog();
    // "Vrátit import" on the finished page: the backup this run made back as the map.
    void undoImport();
    // The end of endByRequest(), once no step runs any more.
    void closeOnRequest();
    // "Importovat další plodinu" on the finished page: back to the setup page for a fresh
    // import, the game, mods and backup choices kept.
    void startAnotherImport();

    // The import session, made at its first lock.
    ImportSession &session();
    // A problem said in a message.
    void showNotice(const QString &notice);

    ImportState m_state;
    std::unique_ptr<ImportLog> m_log;
    std::function<StartupInfo()> m_detect;
    // The window's own boxes, and the dialogs in use (they or those set).
    std::unique_ptr<Dialogs> m_ownDialogs;
    Dialogs *m_dialogs = nullptr;
    QString m_mergeReason; // why the last merge did not write the map
    QStringList m_notDone; // what the last run was asked for but went on without
    QString m_cropName; // the crop of the last run, once its description was read
    bool m_cropReplaced = false; // the last run took the crop's earlier version out of the map
    // The import session, from the unpacking (it locks the temporary folder) or the import run
    // (it locks the map) until the window closes, so that a second import waits for this one.
    std::unique_ptr<ImportSession> m_session;
    std::function<void()> m_pageEntry[PageCount];
    QString m_dataFolder;
    // The extraction of the package into the temporary folder, and how placing it ended.
    BackgroundStep *m_extraction = nullptr;
    // The job of the import's step in work (m_stepInWork), and the plan between the plan and
    // the write.
    BackgroundStep *m_importStep = nullptr;
    ImportStep m_stepInWork = ImportStep::CheckMap;
    MergePlan m_plan;
    std::function<void(const StepPoint &)> m_stepObserver;
    // The close question is open: a step's result that comes meanwhile waits in m_heldStepEnd.
    bool m_closeAsked = false;
    std::function<void()> m_heldStepEnd;
    // What the window does with the result of the job in work, once the job has ended.
    std::function<void()> m_stepResult;
    ImportSession::Placed m_placed;
    bool m_extractFailed = false;
    bool m_stationsConfirmed = false;
    bool m_closed = false;
    // The program was asked to end (endByRequest()); during a step, whose end closes the window.
    bool m_endRequested = false;
    bool m_endRequestedDuringStep = false;
    // The player ended the import while it worked: its package goes with the session.
    bool m_importAbandoned = false;
    // The last run wrote the map.
    bool m_mapWritten = false;

    QLabel *m_banner = nullptr;
    QStackedWidget *m_pageStack = nullptr;
    QFrame *m_buttonBar = nullptr;
    QLabel *m_creditLabel = nullptr;
    QLabel *m_versionLabel = nullptr;
    QPushButton *m_nextButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_backButton = nullptr;
    // Shown on the finished import page when the run made a backup and wrote the map.
    QPushButton *m_undoImportButton = nullptr;

    WelcomePage *m_welcomePage = nullptr;
    SetupPage *m_setupPage = nullptr;
    ExtractionPage *m_extractionPage = nullptr;
    FileSelectorPage *m_fileSelectorPage = nullptr;
    ImportPage *m_importPage = nullptr;
};
