/*
 * Turns the reports of an unpacking into labels, two progress bars and signals. A run starts with
 * begin(), which stores the archive's name and clears the last problem; the reports then reach
 * show() as copied steps, and each updates the widgets its status concerns. A run that cannot
 * start goes to showRefusal() or showNotAnArchive() instead, which keep the reason for
 * startProblem(). The page does no unpacking itself: whoever listens to its signals decides what
 * follows.
 */
#include "app/pages/ExtractionPage.h"

#include "app/Design.h"
#include "import/Unpacking.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>

#include <climits>

namespace {
// The page uses no layouts, so a label gets its size from adjustSize() here. Code that later
// changes the text has to call it again, or the new text is cut at the old width.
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
    // Both values lose the same number of low bits, so their ratio stays practically the same. For
    // a maximum of 5368709120 the shift becomes 2: the bar's maximum is 1342177280, and a position
    // of 2684354560 becomes 671088640, still one half.
    int shift = 0;
    while ((maximum >> shift) > INT_MAX)
        ++shift;
    bar->setMaximum(int(maximum >> shift));
    bar->setValue(int(position >> shift));
}

} // namespace

// All widgets have a parent, so Qt deletes them with the page and the member pointers own nothing.
ExtractionPage::ExtractionPage(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(692, 402);

    auto *intro = new QLabel(this);
    intro->setObjectName(QStringLiteral("unpackText"));
    intro->setGeometry(27, 20, 641, 130);
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    intro->setFont(Design::uiFont(13));
    intro->setText(QStringLiteral(
        "V tomto kroce probíhá rozbalování archívu do dočasné složky. Po dokončení rozbalování "
        "klikněte na tlačítko Další. V případě, že rozbalování archívu skončí chybou můžete se "
        "pomocí tlačítka Zpět dostat na předchozí krok a vybrat případně správný soubor pro "
        "import, nebo pomocí tlačítka Storno import ukončit."));

    auto *progressBox = new QGroupBox(QStringLiteral(" Průběh rozbalování souboru "), this);
    progressBox->setObjectName(QStringLiteral("unpackBox"));
    progressBox->setGeometry(27, 166, 641, 129);
    // The positions inside the group box count from its client area, below the caption.
    progressBox->ensurePolished();
    auto *client = new QWidget(progressBox);
    client->setGeometry(progressBox->contentsRect());

    makeLabel(client, "fromCaption", QStringLiteral("Odkud:"), 11, 8);
    makeLabel(client, "toCaption", QStringLiteral("Kam:"), 11, 32);
    // Empty until the unpacking names the archive and its files.
    m_archiveLabel = makeLabel(client, "archiveLabel", QString(), 63, 8);
    m_entryLabel = makeLabel(client, "entryLabel", QString(), 63, 32);
    m_entryBar = makeBar(client, "entryBar", QRect(11, 48, 580, 20));
    // The bar starts at 11 and is 580 wide, so the percentage begins at 591, right at its end. Its
    // top is 2 lower because it is 16 high beside a bar of 20, which puts both on the same middle
    // line.
    m_entryPercent = makePercentLabel(client, "entryPercentLabel", QRect(591, 50, 40, 16));
    m_archiveBar = makeBar(client, "archiveBar", QRect(11, 80, 580, 20));
    m_archivePercent = makePercentLabel(client, "archivePercentLabel", QRect(591, 82, 40, 16));

    m_problemLabel = new QLabel(this);
    m_problemLabel->setObjectName(QStringLiteral("unpackProblemLabel"));
    m_problemLabel->setGeometry(27, 303, 641, 60);
    m_problemLabel->setWordWrap(true);
    m_problemLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Names from the package and the reader's reasons are shown as they are, never as markup.
    m_problemLabel->setTextFormat(Qt::PlainText);
    m_problemLabel->setFont(Design::uiFont(11, true));
    m_problemLabel->setStyleSheet(QStringLiteral("color: #b00000"));
}

void ExtractionPage::showProblem(const QString &text)
{
    m_problemLabel->setText(text);
}

// Without a zip report the step keeps a default one, while the bar values are still taken from the
// progress.
ExtractionStep ExtractionStep::of(const UnpackReport &unpack)
{
    ExtractionStep step;
    if (unpack.zip)
        step.report = *unpack.zip;
    const ExtractionProgress &progress = unpack.progress;
    step.entryPosition = progress.entryPosition();
    step.entryMaximum = progress.entryMaximum();
    step.totalPosition = progress.totalPosition();
    step.totalMaximum = progress.totalMaximum();
    step.entryPercent = progress.entryPercent();
    step.totalPercent = progress.totalPercent();
    step.extractFailed = progress.extractFailed;
    return step;
}

// Has to come before the run's first report: show() and showNotAnArchive() take the archive's name
// from here.
void ExtractionPage::begin(const QString &archive)
{
    m_archive = archive;
    m_startProblem.clear();
    m_archiveReported = false;
    showProblem(QString());
}

// The widgets are updated before a signal goes out, so a directly connected slot finds the page
// already showing the report.
void ExtractionPage::show(const ExtractionStep &step)
{
    const ZipReport &report = step.report;
    switch (report.status) {
    case ZipStatus::ArchiveStart:
        m_archiveReported = true;
        m_archiveLabel->setText(m_archive);
        m_archiveLabel->adjustSize();
        showOnBar(m_archiveBar, 0, step.totalMaximum);
        emit archiveStarted();
        break;
    case ZipStatus::EntryStart:
        m_entryLabel->setText(report.fileName);
        m_entryLabel->adjustSize();
        showOnBar(m_entryBar, 0, step.entryMaximum);
        break;
    case ZipStatus::EntryProgress:
        showOnBar(m_entryBar, step.entryPosition, step.entryMaximum);
        showOnBar(m_archiveBar, step.totalPosition, step.totalMaximum);
        m_entryPercent->setText(ExtractionProgress::percentText(step.entryPercent));
        m_archivePercent->setText(ExtractionProgress::percentText(step.totalPercent));
        break;
    case ZipStatus::EntryFailed:
        showProblem(report.reason.isEmpty()
                ? QStringLiteral("Rozbalení selhalo.")
                : QStringLiteral("Rozbalení selhalo: %1.").arg(report.reason));
        emit entryFailed(report.reason);
        break;
    case ZipStatus::SeriousError:
        // An empty reason leaves the present text alone, so the message of an entry that failed
        // earlier is not lost.
        if (!report.reason.isEmpty())
            showProblem(QStringLiteral("Rozbalení selhalo: %1.").arg(report.reason));
        break;
    case ZipStatus::ArchiveDone:
        // The archive can be read to its end although an entry failed; then no success is
        // signalled and the failure stays on the page.
        if (!step.extractFailed)
            emit archiveDone();
        break;
    default:
        break;
    }
    // Runs for statuses the switch ignores too. The check is needed because calling an empty
    // std::function throws.
    if (m_observer)
        m_observer(report);
}

// The reason is stored before the signal, so a slot can already read it through startProblem().
void ExtractionPage::showRefusal(const QString &folderProblem)
{
    m_startProblem = folderProblem;
    showProblem(QStringLiteral("Import nelze spustit: %1.").arg(m_startProblem));
    emit startRefused(m_startProblem);
}

void ExtractionPage::showNotAnArchive(const QString &reason)
{
    // Nothing was reported: the page says it itself (the unpacking step has logged it).
    m_startProblem = reason;
    // No archive start was reported to put the name here, and the entry label may still show a
    // file of the previous run.
    m_archiveLabel->setText(m_archive);
    m_archiveLabel->adjustSize();
    m_entryLabel->clear();
    showProblem(QStringLiteral("Rozbalení selhalo: %1.").arg(m_startProblem));
    emit startRefused(m_startProblem);
}
