/*
 * Unpacks an archive and shows how far it has got: run() starts unpackArchive() and turns its
 * reports into texts, bar positions and button states. Pending events are processed after each
 * report, so the window repaints and can be closed before run() returns. The page itself may be
 * destroyed that way, so after each round of events the code checks alive before it touches a
 * member. The outcome leaves through the bool given to the constructor and, when the unpacking
 * could not start, through m_startProblem.
 */
#include "app/ExtractionPage.h"

#include "import/ImportState.h"
#include "map/LogSink.h"
#include "import/Unpacking.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>

#include <climits>

namespace {
QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int left, int top)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

QLabel *makePercentLabel(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *label = new QLabel(QStringLiteral("0 %"), parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QProgressBar *makeBar(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setGeometry(geometry);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

// Sizes beyond the bar's int range are scaled down together. A maximum of 0 would turn the
// bar into a busy indicator; such a bar counts as full, so it is shown full.
void showOnBar(QProgressBar *bar, qint64 position, qint64 maximum)
{
    if (maximum <= 0) {
        bar->setMaximum(1);
        bar->setValue(1);
        return;
    }
    int shift = 0;
    // Both values are shifted by the same amount, so their ratio stays. With a maximum of
    // 6442450944 (6 GiB) one shift gives 3221225472, still above INT_MAX, and a second gives
    // 1610612736, which fits; a position of 3221225472 becomes 805306368, still one half.
    while ((maximum >> shift) > INT_MAX)
        ++shift;
    // The maximum has to be set first: the bar ignores a value outside its current range, so a
    // position above the old maximum would be lost.
    bar->setMaximum(int(maximum >> shift));
    bar->setValue(int(position >> shift));
}

// The wizard's buttons are optional for run(); one passed as null is skipped.
void enableButton(QAbstractButton *button, bool enabled)
{
    if (button)
        button->setEnabled(enabled);
}
} // namespace

// Builds the controls through the other constructor, then keeps the address of the caller's flag.
// run() writes through it, so the flag must outlive the page.
ExtractionPage::ExtractionPage(bool &extractFailed, QWidget *parent)
    : ExtractionPage(parent)
{
    m_extractFailed = &extractFailed;
}

ExtractionPage::ExtractionPage(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(692, 402);

    auto *label18 = new QLabel(this);
    label18->setObjectName(QStringLiteral("Label18"));
    label18->setGeometry(27, 20, 641, 130);
    label18->setWordWrap(true);
    label18->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    label18->setFont(font);
    label18->setText(QStringLiteral(
        "V tomto kroce probíhá rozbalování archívu do dočasné složky. Po dokončení rozbalování "
        "klikněte na tlačítko Další. V případě, že rozbalování archívu skončí chybou můžete se "
        "pomocí tlačítka Zpět dostat na předchozí krok a vybrat případně správný soubor pro "
        "import, nebo pomocí tlačítka Storno import ukončit."));

    auto *groupBox4 = new QGroupBox(QStringLiteral(" Průběh rozbalování souboru "), this);
    groupBox4->setObjectName(QStringLiteral("GroupBox4"));
    groupBox4->setGeometry(27, 166, 641, 129);
    // The positions inside the group box count from its client area, below the caption.
    groupBox4->ensurePolished();
    // The labels and bars are children of this inner widget, so their coordinates need no caption
    // offset. Its rectangle is taken once, which is enough because the group box never changes its
    // size here.
    auto *client = new QWidget(groupBox4);
    client->setGeometry(groupBox4->contentsRect());

    makeLabel(client, "Label12", QStringLiteral("Odkud:"), 11, 8);
    makeLabel(client, "Label13", QStringLiteral("Kam:"), 11, 32);
    // Empty until the unpacking names the archive and its files.
    m_label14 = makeLabel(client, "Label14", QString(), 63, 8);
    m_label15 = makeLabel(client, "Label15", QString(), 63, 32);
    m_progressBar1 = makeBar(client, "ProgressBar1", QRect(11, 48, 580, 20));
    m_label16 = makePercentLabel(client, "Label16", QRect(591, 50, 40, 16));
    m_progressBar2 = makeBar(client, "ProgressBar2", QRect(11, 80, 580, 20));
    m_label17 = makePercentLabel(client, "Label17", QRect(591, 82, 40, 16));
}

void ExtractionPage::run(ImportState &state, LogSink &log, QAbstractButton *next,
    QAbstractButton *back, QAbstractButton *cancel)
{
    // A stop requested during an earlier run must not end this one.
    m_stopRequested = false;
    const QPointer<ExtractionPage> alive(this);
    // Copied before the work starts: state is only a reference, and code run by the processed
    // events could change it.
    const QString archive = state.AG_ImportARC;
    const QString folder = state.AG_ImportPath;
    m_startProblem.clear();

    const UnpackResult result = unpackArchive(archive, folder, log, [&](const UnpackReport &unpack) {
        // This report is handled before unpack.zip is read, and it changes no control and is not
        // passed to the observer; it only gives the window a chance to close before the unpacking
        // goes on.
        if (unpack.kind == UnpackReport::Kind::FolderReady) {
            QCoreApplication::processEvents();
            return alive && !m_stopRequested;
        }
        const ZipReport &report = *unpack.zip;
        // The owner's flag follows the progress on every archive report, so it is up to date when
        // the observer or an event handler looks at it.
        const ExtractionProgress &progress = unpack.progress;
        *m_extractFailed = progress.ExtractFailed;
        switch (report.status) {
        // All three buttons are locked while the archive is being unpacked, and the bar for the
        // whole archive starts again from zero.
        case ZipStatus::ArchiveStart:
            m_label14->setText(archive);
            m_label14->adjustSize();
            enableButton(next, false);
            enableButton(back, false);
            enableButton(cancel, false);
            showOnBar(m_progressBar2, 0, progress.totalMaximum());
            break;
        case ZipStatus::EntryStart:
            m_label15->setText(report.fileName);
            m_label15->adjustSize();
            showOnBar(m_progressBar1, 0, progress.entryMaximum());
            break;
        case ZipStatus::EntryProgress:
            showOnBar(m_progressBar1, progress.entryPosition(), progress.entryMaximum());
            showOnBar(m_progressBar2, progress.totalPosition(), progress.totalMaximum());
            m_label16->setText(ExtractionProgress::percentText(progress.entryPercent()));
            m_label17->setText(ExtractionProgress::percentText(progress.totalPercent()));
            break;
        // Only the ways out are opened. Next stays disabled from ArchiveStart on, so the import
        // cannot continue with an incomplete folder.
        case ZipStatus::EntryFailed:
            enableButton(back, true);
            enableButton(cancel, true);
            break;
        case ZipStatus::ArchiveDone:
            // After a failure the buttons stay as EntryFailed left them. After a success Back
            // remains disabled, and in import mode 2 Next is relabelled.
            if (!progress.ExtractFailed) {
                enableButton(next, true);
                enableButton(cancel, true);
                if (state.ImportMode == 2 && next)
                    next->setText(QStringLiteral("Spustit"));
            }
            break;
        default:
            break;
        }
        // The observer sees the controls already updated for this report, before any event is
        // processed.
        if (m_observer)
            m_observer(report);
        QCoreApplication::processEvents();
        // The window may have closed (or gone) while its events were processed.
        return alive && !m_stopRequested;
    });
    // The order of the test matters: m_stopRequested is a member and may be read only while the
    // page exists. After a stop nothing more is shown or logged here.
    if (!alive || m_stopRequested)
        return;
    if (!result.folderProblem.isEmpty()) {
        m_startProblem = result.folderProblem;
        log.AddLog(QStringLiteral("Import nelze spustit: ") + m_startProblem);
    } else if (result.extracted.outcome == ZipExtractResult::NotAnArchive) {
        // Nothing was reported: the page says it itself (the unpacking step has logged it).
        m_startProblem = result.extracted.reason;
        m_label14->setText(archive);
        m_label14->adjustSize();
        m_label15->clear();
    }
    // When the unpacking never started, no report has set the flag or the buttons, so both are set
    // here: the step counts as failed, and the user can go back or cancel but not continue.
    if (!m_startProblem.isEmpty()) {
        *m_extractFailed = true;
        enableButton(next, false);
        enableButton(back, true);
        enableButton(cancel, true);
    }
}
