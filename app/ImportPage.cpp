#include "app/ImportPage.h"

#include "app/Design.h"
#include "app/Pictures.h"
#include "merge/SaleStations.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>

using namespace Design;

namespace {
const int multiplierColumn = 2;

// The multiplier editor takes only what can grow into a decimal number: digits and one dot.
class MultiplierDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            static const QRegularExpression partial(QStringLiteral("[0-9]*(\\.[0-9]*)?"));
            line->setValidator(new QRegularExpressionValidator(partial, line));
        }
        return editor;
    }
};
} // namespace

ImportPage::ImportPage(bool &stationsConfirmed, QWidget *parent)
    : QWidget(parent)
    , m_stationsConfirmed(stationsConfirmed)
{
    setObjectName(QStringLiteral("ImportPage"));
    setFixedSize(692, 402);

    GroupBox5 = make<QGroupBox>(this, "GroupBox5");
    GroupBox5->setTitle(QStringLiteral(" Průběh importování plodiny "));
    GroupBox5->setGeometry(27, 278, 641, 96);
    Label19 = makeLabel(GroupBox5, "Label19", QStringLiteral("Akce:"), 11, 8);
    Label21 = makeLabel(GroupBox5, "Label21", QStringLiteral(" "), 63, 8);
    Label21->setFixedWidth(560);
    ProgressBar3 = make<QProgressBar>(GroupBox5, "ProgressBar3");
    ProgressBar3->setRange(0, 100);
    ProgressBar3->setValue(0);
    ProgressBar3->setTextVisible(false);
    placeIn(ProgressBar3, 11, 40, 580, 20);
    Label23 = make<QLabel>(GroupBox5, "Label23");
    Label23->setText(QStringLiteral("0 %"));
    Label23->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    placeIn(Label23, 591, 42, 40, 16);

    GroupBox6 = make<QGroupBox>(this, "GroupBox6");
    GroupBox6->setTitle(QStringLiteral(" Zvolte ve kterých výkupních místech bude možné plodinu prodat "));
    GroupBox6->setGeometry(27, 22, 641, 248);
    GroupBox6->setVisible(false);

    StringGrid2 = make<QTableWidget>(GroupBox6, "StringGrid2");
    placeIn(StringGrid2, 11, 8, 616, 184);
    StringGrid2->setColumnCount(3);
    StringGrid2->setRowCount(0);
    StringGrid2->setHorizontalHeaderLabels({ QStringLiteral(" "),
        QStringLiteral("Název výkupního místa"), QStringLiteral("Násobek standardní ceny") });
    StringGrid2->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    StringGrid2->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGrid2->setColumnWidth(0, 20);
    StringGrid2->setColumnWidth(1, 425);
    StringGrid2->setColumnWidth(2, 150);
    StringGrid2->verticalHeader()->setVisible(false);
    StringGrid2->verticalHeader()->setDefaultSectionSize(20);
    StringGrid2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid2->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    StringGrid2->setShowGrid(true);
    StringGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid2->setSelectionMode(QAbstractItemView::ExtendedSelection);
    StringGrid2->setEditTriggers(QAbstractItemView::AllEditTriggers);

    BitBtn4 = makeButton(GroupBox6, "BitBtn4", QStringLiteral("Potvrdit"), Pictures::ok(16), 552, 197, 75, 30);
    BitBtn4->setDefault(true);
    connect(BitBtn4, &QPushButton::clicked, this, &ImportPage::confirmClicked);

    StationProblem = make<QLabel>(GroupBox6, "StationProblem");
    placeIn(StationProblem, 11, 197, 530, 30);
    StationProblem->setWordWrap(true);
    StationProblem->setStyleSheet(QStringLiteral("color: #b00000"));

    StringGrid2->setItemDelegateForColumn(multiplierColumn, new MultiplierDelegate(StringGrid2));
    connect(StringGrid2, &QTableWidget::itemChanged, this, &ImportPage::markMultiplier);
}

void ImportPage::markMultiplier(QTableWidgetItem *item)
{
    if (item->column() != multiplierColumn)
        return;
    const QString problem = multiplierProblem(item->text());
    item->setToolTip(problem);
    const QBrush background = problem.isEmpty() ? QBrush() : QBrush(QColor(255, 200, 200));
    if (item->background() != background)
        item->setBackground(background);
}

void ImportPage::confirmClicked()
{
    // An edit still open in the grid counts as typed: leaving the editor commits it.
    BitBtn4->setFocus();
    for (int r = 0; r < StringGrid2->rowCount(); ++r) {
        if (StringGrid2->item(r, 0)->checkState() != Qt::Checked)
            continue;
        const QString problem = multiplierProblem(StringGrid2->item(r, multiplierColumn)->text());
        if (problem.isEmpty())
            continue;
        StationProblem->setText(QStringLiteral("Řádek %1 (%2): %3.")
                                    .arg(r + 1)
                                    .arg(StringGrid2->item(r, 1)->text(), problem));
        StringGrid2->setCurrentCell(r, multiplierColumn);
        return;
    }
    StationProblem->clear();
    emit confirmPressed();
}

void ImportPage::setAction(const QString &text)
{
    Label21->setText(text);
    Label21->adjustSize();
}

void ImportPage::setPercent(int percent)
{
    ProgressBar3->setValue(percent);
    Label23->setText(QString::number(percent) + QStringLiteral(" %"));
}

bool ImportPage::addAgain(const CropInMap &crop)
{
    return m_addAgainQuestion && m_addAgainQuestion(crop);
}

bool ImportPage::keepGoing()
{
    QCoreApplication::processEvents();
    return !m_stopped;
}

void ImportPage::stop()
{
    m_stopped = true;
}

namespace {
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
} // namespace

std::optional<QList<StationChoice>> ImportPage::choose(const QList<StationRow> &rows)
{
    fillGrid(rows);
    StationProblem->clear();
    if (rows.isEmpty())
        return QList<StationChoice>();

    m_stationsConfirmed = false;
    GroupBox6->setVisible(true);
    BitBtn4->setFocus();
    // A press that was on its way before the box could be seen was aimed at the page as it was
    // (a double click that closed the file dialog, an impatient Return, a second click on
    // "Spustit"); on the box it would tick, type or confirm by itself. The box is drawn, then
    // the window system is synchronised with, so that everything it sent up to that point, and
    // nothing later, is delivered while the filter swallows it.
    StaleInputFilter staleInput;
    GroupBox6->repaint();
    QGuiApplication::sync();
    staleInput.letFreshInputThrough();
    // The window keeps working while the user chooses; closing it ends the wait.
    m_waiting = true;
    while (!m_stationsConfirmed && !m_stopped)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    m_waiting = false;
    if (m_stopped)
        return std::nullopt;

    // An edit still open in the grid counts as typed: leaving the editor commits it.
    BitBtn4->setFocus();
    const QList<StationChoice> choices = readGrid();
    GroupBox6->setVisible(false);
    return choices;
}

void ImportPage::fillGrid(const QList<StationRow> &rows)
{
    StringGrid2->setRowCount(0);
    for (const StationRow &row : rows) {
        const int r = StringGrid2->rowCount();
        StringGrid2->setRowCount(r + 1);
        auto *tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        tick->setCheckState(Qt::Checked);
        StringGrid2->setItem(r, 0, tick);
        StringGrid2->setItem(r, 1, new QTableWidgetItem(row.displayName));
        StringGrid2->setItem(r, 2, new QTableWidgetItem(row.defaultMultiplier));
    }
}

QList<StationChoice> ImportPage::readGrid() const
{
    QList<StationChoice> choices;
    for (int r = 0; r < StringGrid2->rowCount(); ++r) {
        StationChoice choice;
        choice.ticked = StringGrid2->item(r, 0)->checkState() == Qt::Checked;
        choice.displayText = StringGrid2->item(r, 1)->text();
        choice.multiplierText = StringGrid2->item(r, 2)->text();
        choices.append(choice);
    }
    return choices;
}
