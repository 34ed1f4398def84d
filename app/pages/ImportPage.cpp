#include "app/pages/ImportPage.h"

#include "app/Design.h"
#include "app/Pictures.h"
#include "merge/SaleStations.h"
#include "platform/ControlChars.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>

using namespace Design;

namespace {
const int multiplierColumn = 2;

// Tab in a cell's editor takes what was typed and leaves the grid, as Tab on the grid does,
// instead of opening the next cell's editor.
class LeaveOnTabDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *editor = qobject_cast<QWidget *>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const bool tab = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
            const bool backtab = key->key() == Qt::Key_Backtab
                || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
            if (tab || backtab) {
                auto *grid = qobject_cast<QWidget *>(parent());
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                // The grid has the focus again; the key moves it on from there.
                if (grid) {
                    QKeyEvent again(
                        QEvent::KeyPress, tab ? Qt::Key_Tab : Qt::Key_Backtab, key->modifiers());
                    QCoreApplication::sendEvent(grid, &again);
                }
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }
};
} // namespace

ImportPage::ImportPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("importPage"));
    setFixedSize(692, 402);

    m_progressBox = make<QGroupBox>(this, "importBox");
    m_progressBox->setTitle(QStringLiteral(" Průběh importování plodiny "));
    m_progressBox->setGeometry(27, 278, 641, 96);
    makeLabel(m_progressBox, "actionCaption", QStringLiteral("Akce:"), 11, 8);
    m_actionLabel = makeLabel(m_progressBox, "actionLabel", QStringLiteral(" "), 63, 8);
    m_actionLabel->setFixedWidth(560);
    m_progressBar = make<QProgressBar>(m_progressBox, "importBar");
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    placeIn(m_progressBar, 11, 40, 580, 20);
    m_percentLabel = make<QLabel>(m_progressBox, "importPercentLabel");
    m_percentLabel->setText(QStringLiteral("0 %"));
    m_percentLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    placeIn(m_percentLabel, 591, 42, 40, 16);

    m_stationBox = make<QGroupBox>(this, "stationBox");
    m_stationBox->setTitle(
        QStringLiteral(" Zvolte ve kterých výkupních místech bude možné plodinu prodat "));
    m_stationBox->setGeometry(27, 22, 641, 248);
    m_stationBox->setVisible(false);

    m_stationGrid = make<QTableWidget>(m_stationBox, "stationGrid");
    placeIn(m_stationGrid, 11, 8, 616, 184);
    m_stationGrid->setColumnCount(3);
    m_stationGrid->setRowCount(0);
    m_stationGrid->setHorizontalHeaderLabels({ QStringLiteral(" "),
        QStringLiteral("Název výkupního místa"), QStringLiteral("Násobek standardní ceny") });
    m_stationGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_stationGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_stationGrid->setColumnWidth(0, 20);
    m_stationGrid->setColumnWidth(1, 425);
    m_stationGrid->setColumnWidth(2, 150);
    m_stationGrid->verticalHeader()->setVisible(false);
    m_stationGrid->verticalHeader()->setDefaultSectionSize(20);
    m_stationGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stationGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_stationGrid->setShowGrid(true);
    m_stationGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_stationGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_stationGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // Tab leaves the grid for "Potvrdit"; the arrows move between the cells.
    m_stationGrid->setTabKeyNavigation(false);
    m_stationGrid->setItemDelegate(new LeaveOnTabDelegate(m_stationGrid));

    m_confirmButton = makeButton(m_stationBox, "confirmButton", QStringLiteral("&Potvrdit"),
        Pictures::ok(16), 552, 197, 75, 30);
    connect(m_confirmButton, &QPushButton::clicked, this, &ImportPage::confirmClicked);

    m_stationProblem = make<QLabel>(m_stationBox, "stationProblem");
    placeIn(m_stationProblem, 11, 197, 530, 30);
    m_stationProblem->setWordWrap(true);
    m_stationProblem->setStyleSheet(QStringLiteral("color: #b00000"));

    connect(m_stationGrid, &QTableWidget::itemChanged, this, &ImportPage::markMultiplier);

    m_summaryBox = make<QGroupBox>(this, "summaryBox");
    m_summaryBox->setTitle(QStringLiteral(" Výsledek importu "));
    m_summaryBox->setGeometry(27, 22, 641, 248);
    m_summaryBox->setVisible(false);
    m_summaryLabel = make<QLabel>(m_summaryBox, "summaryLabel");
    placeIn(m_summaryLabel, 11, 8, 616, 184);
    m_summaryLabel->setWordWrap(true);
    m_summaryLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Names from the package and the map are shown as they are, never as markup.
    m_summaryLabel->setTextFormat(Qt::PlainText);
    m_summaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_anotherImportButton = makeButton(m_summaryBox, "anotherImportButton",
        QStringLiteral("&Importovat další plodinu"), Pictures::gearPlus(16), 447, 197, 180, 30);
    connect(
        m_anotherImportButton, &QPushButton::clicked, this, &ImportPage::anotherImportRequested);
}

namespace {
// A list of names for the summary: the first few, the rest counted.
QString namesText(const QStringList &names)
{
    constexpr qsizetype shown = 12;
    QStringList listed = names.mid(0, shown);
    for (QString &name : listed)
        name = ControlChars::escaped(name);
    QString text = listed.join(QStringLiteral(", "));
    if (names.size() > shown)
        text += QStringLiteral(" a další, celkem %1").arg(names.size());
    return text;
}
} // namespace

QStringList ImportPage::summaryLines(const ImportSummary &summary) const
{
    QStringList copied;
    for (const QString &file : summary.copied)
        copied.append(Paths::fileNamePart(file));
    const QString backup = summary.backup.isEmpty()
        ? QString()
        : QStringLiteral("Záloha mapy: %1.").arg(Paths::fileNamePart(summary.backup));

    QStringList lines;
    if (!summary.written) {
        lines.append(QStringLiteral("Plodina nebyla do mapy přidána: %1.").arg(summary.reason));
        lines.append(QStringLiteral("Mapa zůstala beze změny."));
        if (!backup.isEmpty())
            lines.append(backup);
        lines.append(copied.isEmpty()
                ? QStringLiteral("Do hry nebyl zkopírován žádný soubor.")
                : QStringLiteral("Soubory zkopírované před chybou: %1.").arg(namesText(copied)));
        return lines;
    }

    lines.append((summary.replaced
            ? QStringLiteral("Plodina %1 byla v mapě nahrazena novou verzí z balíčku.")
            : QStringLiteral("Plodina %1 byla přidána do mapy."))
                     .arg(ControlChars::escaped(summary.crop)));
    QStringList stations;
    for (const StationChoice &choice : m_chosen) {
        if (!choice.ticked)
            continue;
        stations.append(QStringLiteral("%1 (násobek %2)")
                            .arg(ControlChars::escaped(choice.displayText),
                                typedMultiplier(choice.multiplierText)
                                    .value_or(ControlChars::escaped(choice.multiplierText))));
    }
    if (!m_stationsAsked || (m_chosen.isEmpty()))
        lines.append(QStringLiteral("Výkupní místa: mapa žádná nemá."));
    else if (stations.isEmpty())
        lines.append(QStringLiteral("Výkupní místa: žádné, plodina se nebude nikde vykupovat."));
    else
        lines.append(QStringLiteral("Výkupní místa: %1.").arg(stations.join(QStringLiteral(", "))));
    lines.append(backup.isEmpty() ? QStringLiteral("Záloha mapy nebyla vytvořena.") : backup);
    lines.append(copied.isEmpty()
            ? QStringLiteral("Zkopírované soubory: žádné.")
            : QStringLiteral("Zkopírované soubory: %1.").arg(namesText(copied)));
    if (!summary.notDone.isEmpty())
        lines.append(
            QStringLiteral("Neprovedeno: %1.").arg(summary.notDone.join(QStringLiteral("; "))));
    return lines;
}

void ImportPage::showSummary(const ImportSummary &summary)
{
    m_stationBox->setVisible(false);
    m_summaryLabel->setText(summaryLines(summary).join(u'\n'));
    m_summaryBox->setVisible(true);
}

void ImportPage::addToSummary(const QString &line)
{
    m_summaryLabel->setText(m_summaryLabel->text() + u'\n' + line);
}

void ImportPage::reset()
{
    m_summaryBox->setVisible(false);
    m_summaryLabel->clear();
    m_stationBox->setVisible(false);
    m_stationGrid->setRowCount(0);
    m_stationProblem->clear();
    m_chosen.clear();
    m_stationsAsked = false;
    endWait();
    setAction(QStringLiteral(" "));
    setPercent(0);
}

void ImportPage::markMultiplier(QTableWidgetItem *item)
{
    if (item->column() == multiplierColumn) {
        const QString problem = multiplierProblem(item->text());
        item->setToolTip(problem);
        const QBrush background = problem.isEmpty() ? QBrush() : QBrush(QColor(255, 200, 200));
        if (item->background() != background)
            item->setBackground(background);
    }
    // A multiplier typed or a row ticked: what stands in the way of "Potvrdit" is said at once.
    showFirstProblem();
}

int ImportPage::showFirstProblem()
{
    for (int r = 0; r < m_stationGrid->rowCount(); ++r) {
        const QTableWidgetItem *tick = m_stationGrid->item(r, 0);
        const QTableWidgetItem *multiplier = m_stationGrid->item(r, multiplierColumn);
        if (!tick || !multiplier || tick->checkState() != Qt::Checked)
            continue;
        const QString problem = multiplierProblem(multiplier->text());
        if (problem.isEmpty())
            continue;
        m_stationProblem->setText(QStringLiteral("Řádek %1 (%2): %3.")
                                      .arg(r + 1)
                                      .arg(m_stationGrid->item(r, 1)->text(), problem));
        return r;
    }
    m_stationProblem->clear();
    return -1;
}

void ImportPage::confirmClicked()
{
    // An edit still open in the grid counts as typed: leaving the editor commits it.
    m_confirmButton->setFocus();
    if (const int row = showFirstProblem(); row >= 0) {
        m_stationGrid->setCurrentCell(row, multiplierColumn);
        return;
    }
    emit confirmPressed();
}

void ImportPage::setAction(const QString &text)
{
    m_actionLabel->setText(text);
    m_actionLabel->adjustSize();
}

void ImportPage::setPercent(int percent)
{
    m_progressBar->setValue(percent);
    m_percentLabel->setText(QString::number(percent) + QStringLiteral(" %"));
}

// Keeps input that cannot be meant for the station box away from it while it waits: first
// every press and key that was already on its way when the box appeared, then the repeats of a
// key that presses a button (Return, Enter, Space): a repeat is not a new press, and the key may
// have been held down since before the box appeared.
class StaleInputFilter : public QObject {
public:
    StaleInputFilter() { QCoreApplication::instance()->installEventFilter(this); }
    ~StaleInputFilter() override { QCoreApplication::instance()->removeEventFilter(this); }

    // From now on only repeated button keys are kept away.
    void letFreshInputThrough() { m_swallowAll = false; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            return m_swallowAll;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
            return m_swallowAll || isRepeatedButtonKey(static_cast<QKeyEvent *>(event));
        default:
            return false;
        }
    }

private:
    static bool isRepeatedButtonKey(const QKeyEvent *key)
    {
        return key->isAutoRepeat()
            && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter
                || key->key() == Qt::Key_Space);
    }

    bool m_swallowAll = true;
};

ImportPage::~ImportPage() = default;

bool ImportPage::showStations(const QList<StationChoice> &rows)
{
    fillGrid(rows);
    m_stationProblem->clear();
    m_chosen.clear();
    m_stationsAsked = true;
    if (rows.isEmpty())
        return false;

    m_stationBox->setVisible(true);
    // While the box waits, Return presses "Potvrdit" (Next is disabled meanwhile); the window
    // makes Next its default again when the run ends.
    m_confirmButton->setDefault(true);
    m_confirmButton->setFocus();
    // A press that was on its way before the box could be seen was aimed at the page as it was
    // (a double click that closed the file dialog, an impatient Return, a second click on
    // "Spustit"); on the box it would tick, type or confirm by itself. The box is drawn, then
    // the window system is synchronised with, so that everything it sent up to that point, and
    // nothing later, is delivered while the filter swallows it. The repeats of a held key stay
    // kept away for as long as the box waits.
    m_staleInput = std::make_unique<StaleInputFilter>();
    m_stationBox->repaint();
    QGuiApplication::sync();
    m_staleInput->letFreshInputThrough();
    m_waiting = true;
    return true;
}

void ImportPage::endWait()
{
    m_waiting = false;
    m_staleInput.reset();
}

void ImportPage::takeStations(QList<StationChoice> &rows)
{
    endWait();
    // An edit still open in the grid counts as typed: leaving the editor commits it.
    m_confirmButton->setFocus();
    const QList<StationChoice> choices = readGrid();
    for (qsizetype r = 0; r < rows.size() && r < choices.size(); ++r) {
        rows[r].ticked = choices[r].ticked;
        rows[r].displayText = choices[r].displayText;
        rows[r].multiplierText = choices[r].multiplierText;
    }
    m_stationBox->setVisible(false);
    m_chosen = rows;
}

void ImportPage::fillGrid(const QList<StationChoice> &rows)
{
    m_stationGrid->setRowCount(0);
    for (const StationChoice &row : rows) {
        const int r = m_stationGrid->rowCount();
        m_stationGrid->setRowCount(r + 1);
        auto *tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        tick->setCheckState(row.ticked ? Qt::Checked : Qt::Unchecked);
        m_stationGrid->setItem(r, 0, tick);
        m_stationGrid->setItem(r, 1, new QTableWidgetItem(row.displayText));
        m_stationGrid->setItem(r, 2, new QTableWidgetItem(row.multiplierText));
    }
}

QList<StationChoice> ImportPage::readGrid() const
{
    QList<StationChoice> choices;
    for (int r = 0; r < m_stationGrid->rowCount(); ++r) {
        StationChoice choice;
        choice.ticked = m_stationGrid->item(r, 0)->checkState() == Qt::Checked;
        choice.displayText = m_stationGrid->item(r, 1)->text();
        choice.multiplierText = m_stationGrid->item(r, 2)->text();
        choices.append(choice);
    }
    return choices;
}
