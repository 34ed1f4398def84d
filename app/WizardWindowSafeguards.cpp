#include "app/WizardWindow.h"

// The window's safeguards around an import: undoing the import just made, putting a backup back or
// taking a crop out from the welcome page, and the end of the program when it is asked to end from
// outside.

#include "app/BackgroundStep.h"
#include "app/Dialogs.h"
#include "app/RemoveDialog.h"
#include "app/RestoreDialog.h"
#include "app/pages/ExtractionPage.h"
#include "app/pages/ImportPage.h"
#include "app/pages/SetupPage.h"
#include "import/ImportLog.h"
#include "import/ImportSession.h"
#include "import/MapRestore.h"
#include "map/LogSink.h"
#include "map/MapDocument.h"
#include "merge/FruitMerge.h"
#include "merge/MapHealth.h"
#include "platform/Clock.h"
#include "platform/ControlChars.h"
#include "platform/Interruption.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QPushButton>

namespace {
// Closes the questions and messages that are open over the window, each as its Escape would:
// nobody is there to answer them.
void rejectOpenDialogs(const QWidget *window)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(top);
        if (dialog && dialog != window && dialog->isVisible() && dialog->isModal())
            dialog->reject();
    }
}

} // namespace

WizardWindow::KnownMap WizardWindow::knownMap() const
{
    // The game the window knows: the start-up's, or the one chosen on the setup page.
    const QString game = m_setupPage->gameFolderText();
    if (game.isEmpty() || game == gameNotFoundText())
        return { QString(),
            QStringLiteral("hra nebyla nalezena, vyberte složku hry na další stránce") };
    const QString mapFile = mapFileFor(game);
    return { mapFile, missingMapReason(mapFile) };
}

void WizardWindow::openRestoreDialog()
{
    const KnownMap map = knownMap();
    RestoreDialog dialog(map.file, map.missing, log(), *m_dialogs, this);
    m_dialogs->run(dialog);
}

void WizardWindow::openRemoveDialog()
{
    const KnownMap map = knownMap();
    // The backup as the setup page chooses it; no removal while an import holds the window's
    // temporary folder. This window's own session may hold it (the player came back from an
    // unpacking): then no other import can be under way there, and its own is not running.
    const QString tempFolder
        = m_session && m_session->holdsTempFolder() ? QString() : m_state.tempFolder;
    RemoveDialog dialog(map.file, map.missing, tempFolder, m_setupPage->input(false).backup, log(),
        *m_dialogs, this);
    m_dialogs->run(dialog);
}

void WizardWindow::undoImport()
{
    const QString backup = m_state.madeBackup;
    if (backup.isEmpty())
        return;
    const QString question
        = QStringLiteral("Vrátit import? Mapa %1 se obnoví ze zálohy %2, kterou import "
                         "vytvořil, a bude taková, jaká byla před importem.")
              .arg(m_state.mapFile, backup);
    if (!m_dialogs->ask(question, false))
        return;
    // The run is over: its locks go, and the restore takes the map's lock as any restore does.
    m_session.reset();
    const MapRestoreResult result
        = restoreMapUnderLock(m_state.mapFile, backup, Clock::current(), log(), m_state.modsFolder);
    if (result.outcome == MapRestoreResult::Outcome::Restored) {
        m_undoImportButton->setEnabled(false);
        m_importPage->setAction(QStringLiteral("Import byl vrácen"));
        m_importPage->addToSummary(
            QStringLiteral("Import byl vrácen: mapa je opět taková, jaká byla před importem."));
    }
    const RestoreMessage message = restoreMessage(result, backup, RestoreTeller::UndoImport);
    m_dialogs->tell(message.text, message.warning);
}

void WizardWindow::endByRequest()
{
    if (m_endRequested)
        return;
    if (m_closed) {
        // The window is closing already; the program still ends as asked.
        QCoreApplication::exit(1);
        return;
    }
    m_endRequested = true;
    if (m_extraction->isRunning()) {
        // The unpacking ends at its next report; the window closes at once.
        m_extraction->cancel();
        m_endRequestedDuringStep = true;
        closeOnRequest();
        return;
    }
    if (importInWork()) {
        // A step of the import ends at its next look, as when the window closes, and touches
        // nothing more; the map's write is waited for to its end.
        m_endRequestedDuringStep = true;
        if (m_stepInWork == ImportStep::Write && m_importStep->isRunning())
            m_importStep->finish();
        else
            cancelImportStep();
    }
    closeOnRequest();
}

void WizardWindow::closeOnRequest()
{
    rejectOpenDialogs(this);
    // The log's error cannot be shown to anyone now: the window closes all the same.
    try {
        if (m_endRequestedDuringStep)
            log().addLog(mergeStoppedLine(Interruption::reason())
                + (m_mapWritten ? QStringLiteral("; mapa už byla zapsána i s plodinou")
                                : QStringLiteral("; mapa zůstala beze změny")));
        log().addLog(QStringLiteral("Ukončeno ") + Interruption::source());
    } catch (...) {
    }
    // The package unpacked for the interrupted run goes, while the run's locks are still held.
    if (m_endRequestedDuringStep && m_session)
        m_session->emptyAtEnd();
    try {
        finish();
    } catch (...) {
    }
    // Not the toolkit's own quit on the closed window: that would end the program as a success.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    close();
    QCoreApplication::exit(1);
}
