/*
 * Lists the backups of a map, tells how the crops of each differ from the current map's, and puts
 * the chosen one back. startReading() fills the rows at once and starts a thread that reads the
 * current map and then the backups in row order. Its results are posted to the dialog's thread,
 * where currentMapRead() has to run before backupRead(), which compares with m_currentCrops.
 * m_stop ends the thread early, and m_generation discards results still queued from a reading that
 * was stopped. restoreChosen() stops the reading before the map is replaced and starts a new one
 * when the outcome is not Restored.
 */
#include "app/RestoreDialog.h"

#include "app/Application.h"
#include "app/Design.h"
#include "app/Dialogs.h"
#include "app/Pictures.h"
#include "map/MapDocument.h"
#include "merge/MapSummary.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QStyledItemDelegate>
#include <QThread>
#include <QTreeWidget>

using namespace Design;

namespace {
// The values are column positions and follow the order of the header labels set in the
// constructor.
enum Column { NameColumn, MadeColumn, SizeColumn, CropsColumn };

// The crops of a map as "plodex-cli show" names them: its foliage sublayers, each once.
QStringList cropsOf(const QString &mapFile)
{
    return summarizeMap(MapDocument::load(mapFile)).cropNames();
}

// Rows as high as the comparison needs at the width of its column. The tree takes a row's height
// from the hints of the columns it finds in view, without their widths (and the stretched last
// column lies just past the point where it looks): every column's hint carries the height of the
// row's comparison, wrapped at its column's width.
class WrappedComparisonDelegate : public QStyledItemDelegate {
public:
    explicit WrappedComparisonDelegate(QTreeWidget *list)
        : QStyledItemDelegate(list)
        , m_list(list)
    {
        // Another width can wrap the comparison into another number of lines, so the view is told
        // to lay its rows out again; the empty index stands for no particular row.
        connect(list->header(), &QHeaderView::sectionResized, this,
            [this] { emit sizeHintChanged(QModelIndex()); });
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        const QModelIndex comparison = index.siblingAtColumn(CropsColumn);
        if (!comparison.isValid())
            return size;
        QStyleOptionViewItem wrapped = option;
        initStyleOption(&wrapped, comparison);
        // The rectangle gives the width to wrap at and leaves the height practically without
        // limit.
        wrapped.rect = QRect(0, 0, m_list->columnWidth(CropsColumn), QWIDGETSIZE_MAX);
        wrapped.features |= QStyleOptionViewItem::WrapText;
        const QSize needed
            = m_list->style()->sizeFromContents(QStyle::CT_ItemViewItem, &wrapped, QSize(), m_list);
        // The width stays the cell's own and only the height is raised: if the cell needs 20
        // pixels and the wrapped comparison 54, the hint is 54 high in whichever column is asked.
        return QSize(size.width(), qMax(size.height(), needed.height()));
    }

private:
    QTreeWidget *m_list;
};

// 1023 gives "1023 B", 1536 gives "1,5 kB" with the Czech decimal comma, and 1048576 gives "1,0
// MB".
QString sizeText(qint64 bytes)
{
    const QLocale czech(QLocale::Czech);
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1024 * 1024)
        return czech.toString(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" kB");
    return czech.toString(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}
} // namespace

RestoreDialog::RestoreDialog(
    const QString &mapFile, const QString &noMap, LogSink &log, Dialogs &dialogs, QWidget *parent)
    : QDialog(parent)
    , m_mapFile(mapFile)
    , m_noMap(noMap)
    , m_log(log)
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("restoreDialog"));
    setWindowTitle(QStringLiteral("Obnovit mapu ze zálohy"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(640, 360);
    setFont(uiFont(11));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    m_mapLabel = make<QLabel>(this, "restoreMapLabel");
    m_mapLabel->setGeometry(11, 8, 618, 34);
    m_mapLabel->setWordWrap(true);
    m_mapLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_backupList = make<QTreeWidget>(this, "backupList");
    m_backupList->setGeometry(11, 46, 618, 230);
    m_backupList->setRootIsDecorated(false);
    // The comparison is read whole: a long one takes more lines of its row.
    m_backupList->setWordWrap(true);
    m_backupList->setTextElideMode(Qt::ElideNone);
    m_backupList->setItemDelegate(new WrappedComparisonDelegate(m_backupList));
    m_backupList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_backupList->setHeaderLabels({ QStringLiteral("Záloha"), QStringLiteral("Vytvořena"),
        QStringLiteral("Velikost"), QStringLiteral("Oproti současné mapě") });
    m_backupList->header()->setStretchLastSection(true);
    m_backupList->header()->setSectionsMovable(false);
    // The three set widths take 370 of the list's 618 pixels; the stretched last column gets the
    // rest, less the frame and a scroll bar.
    m_backupList->setColumnWidth(NameColumn, 180);
    m_backupList->setColumnWidth(MadeColumn, 120);
    m_backupList->setColumnWidth(SizeColumn, 70);

    m_statusLabel = make<QLabel>(this, "restoreStatus");
    m_statusLabel->setGeometry(11, 282, 618, 34);
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_restoreButton = makeButton(
        this, "restoreButton", QStringLiteral("&Obnovit"), Pictures::ok(16), 466, 322, 75, 27);
    m_cancelButton = makeButton(this, "restoreCancelButton", QStringLiteral("S&torno"),
        Pictures::cancel(16), 554, 322, 75, 27);
    m_restoreButton->setEnabled(false);
    // Return on the list asks whether to put the chosen backup back; nothing happens before
    // "Ano".
    m_restoreButton->setDefault(true);

    connect(m_backupList, &QTreeWidget::itemSelectionChanged, this,
        [this] { Application::guarded([this] { selectionChanged(); }); });
    connect(m_restoreButton, &QPushButton::clicked, this,
        [this] { Application::guarded([this] { restoreChosen(); }); });
    connect(m_cancelButton, &QPushButton::clicked, this, &RestoreDialog::reject);
    m_backupList->installEventFilter(this);

    // Stays last, since it fills the label, the list and the button made above. The maps
    // themselves are parsed on the thread, so the constructor does not wait for them.
    startReading();
}

RestoreDialog::~RestoreDialog()
{
    // The thread reads m_stop and posts to this dialog, so it has to be over before the members
    // go.
    stopReading();
}

// With a, b, c in the current map and a, d in the backup the text is "oproti současné mapě chybí:
// b, c; navíc: d". With nothing missing it begins with "má všechny plodiny současné mapy", and a
// comma leads to what is extra. Each list keeps the order of the map it comes from.
QString RestoreDialog::missingCropsText(
    const QStringList &currentCrops, const QStringList &backupCrops)
{
    const auto without = [](const QStringList &crops, const QStringList &otherCrops) {
        const QSet<QString> other(otherCrops.cbegin(), otherCrops.cend());
        QStringList left;
        for (const QString &crop : crops) {
            if (!other.contains(crop))
                left.append(crop);
        }
        return left.join(QStringLiteral(", "));
    };
    const QString missing = without(currentCrops, backupCrops);
    const QString extra = without(backupCrops, currentCrops);
    QString text = missing.isEmpty() ? QStringLiteral("má všechny plodiny současné mapy")
                                     : QStringLiteral("oproti současné mapě chybí: ") + missing;
    if (!extra.isEmpty())
        text += (missing.isEmpty() ? QStringLiteral(", navíc: ") : QStringLiteral("; navíc: "))
            + extra;
    return text;
}

void RestoreDialog::startReading()
{
    // After a restore that did not succeed this runs a second time, so an earlier thread must be
    // over before the rows and m_backups it reports on are replaced.
    stopReading();
    m_backupList->clear();
    m_currentCrops.reset();
    m_restoreButton->setEnabled(false);
    if (!m_noMap.isEmpty()) {
        m_mapLabel->setText(QStringLiteral("Mapu nelze obnovit: %1.").arg(m_noMap));
        m_statusLabel->clear();
        // Emptied before readingDone(), which would otherwise replace the status text with the
        // call to choose a backup.
        m_backups.clear();
        readingDone();
        return;
    }
    m_mapLabel->setText(QStringLiteral("Mapa: ") + m_mapFile);
    m_backups = listBackups(m_mapFile);
    if (m_backups.isEmpty()) {
        m_statusLabel->setText(QStringLiteral("Mapa nemá žádné zálohy."));
        readingDone();
        return;
    }
    const QLocale czech(QLocale::Czech);
    for (const MapBackup &backup : std::as_const(m_backups)) {
        auto *item = new QTreeWidgetItem(m_backupList);
        item->setText(NameColumn, Paths::fileNamePart(backup.path));
        item->setText(MadeColumn,
            czech.toString(backup.made.toLocalTime(), QStringLiteral("d. M. yyyy H:mm:ss")));
        item->setText(SizeColumn, sizeText(backup.size));
        item->setTextAlignment(SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(CropsColumn, QStringLiteral("čtu zálohu…"));
        item->setToolTip(NameColumn, backup.path);
        // Chosen only once it is known to read as a map.
        item->setFlags(Qt::ItemIsEnabled);
    }
    m_statusLabel->setText(QStringLiteral("Čtu zálohy mapy…"));
    m_reading = true;

    // Lowered only after stopReading() has waited for the earlier thread, which could otherwise
    // miss the request to stop.
    m_stop = false;
    // A result carries the number of its reading: one sent under 4 is dropped when it arrives
    // after the number has become 5.
    const int generation = ++m_generation;
    const QString mapFile = m_mapFile;
    // The thread gets its own copy of the paths, as m_backups belongs to the dialog's thread and
    // may be replaced there.
    QStringList paths;
    for (const MapBackup &backup : std::as_const(m_backups))
        paths.append(backup.path);
    // The results come back through the dialog's own queue: a dialog that is gone gets none.
    m_reader.reset(QThread::create([this, generation, mapFile, paths] {
        // Runs show on the dialog's thread, unless the dialog has started another reading since.
        const auto post = [this, generation](auto show) {
            QMetaObject::invokeMethod(
                this,
                [this, generation, show] {
                    if (generation == m_generation)
                        show();
                },
                Qt::QueuedConnection);
        };
        // The current map goes first. Calls queued from one thread to one object arrive in the
        // order they were posted, so m_currentCrops is settled before the first backup is compared
        // with it.
        const Reading current = readMap(mapFile, QStringLiteral("mapu nelze přečíst"));
        post([this, current] { currentMapRead(current); });
        for (int row = 0; row < paths.size() && !m_stop; ++row) {
            const Reading reading = readMap(paths[row], QStringLiteral("zálohu nelze přečíst"));
            post([this, row, reading] { backupRead(row, reading); });
        }
        // Posted after an early stop as well, but then the number of the reading no longer matches
        // and it does nothing.
        post([this] { readingDone(); });
    }));
    m_reader->start();
}

void RestoreDialog::stopReading()
{
    // A reader that ended by itself is still held in m_reader; for that one wait() below returns
    // at once.
    if (!m_reader)
        return;
    // The backup being read is read to its end; no other is started.
    m_stop = true;
    m_reader->wait();
    m_reader.reset();
    m_reading = false;
    ++m_generation; // what it sent and is still on its way is not shown
}

// Runs on the reader's thread and turns errors into a Reading, because an exception that left the
// thread's function would end the program. The unreadable text serves for errors that are not a
// PlodexError.
RestoreDialog::Reading RestoreDialog::readMap(const QString &path, const QString &unreadable)
{
    Reading reading;
    try {
        reading.crops = cropsOf(path);
        reading.readable = true;
    } catch (const PlodexError &error) {
        reading.problem = error.message();
    } catch (...) {
        reading.problem = unreadable;
    }
    return reading;
}

void RestoreDialog::currentMapRead(const Reading &current)
{
    if (current.readable) {
        m_currentCrops = current.crops;
        return;
    }
    // A current map that cannot be read does not keep the backups from being restored: without
    // m_currentCrops, backupRead() lists their crops and compares nothing.
    m_currentCrops.reset();
    m_mapLabel->setText(QStringLiteral("Mapa: %1 (současnou mapu nelze přečíst: %2)")
                            .arg(m_mapFile, current.problem));
}

void RestoreDialog::backupRead(int row, const Reading &reading)
{
    // Rows were added in the order of the paths, so the thread's row number finds the right item.
    QTreeWidgetItem *item = m_backupList->topLevelItem(row);
    if (!item)
        return;
    if (!reading.readable) {
        item->setText(CropsColumn, QStringLiteral("poškozená záloha, nelze ji obnovit"));
        item->setToolTip(CropsColumn, reading.problem);
        // Without flags the row is shown disabled and cannot be selected, so restoreChosen() does
        // not get a damaged backup.
        item->setFlags(Qt::NoItemFlags);
        return;
    }
    const QString text = m_currentCrops
        ? missingCropsText(*m_currentCrops, reading.crops)
        : QStringLiteral("plodiny: ") + reading.crops.join(QStringLiteral(", "));
    item->setText(CropsColumn, text);
    item->setToolTip(CropsColumn, text);
    // From here on the row can be chosen, even while later backups are still being read.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
}

void RestoreDialog::readingDone()
{
    m_reading = false;
    forgetCurrentRow();
    // Without backups the text set by startReading() stays.
    if (!m_backups.isEmpty())
        m_statusLabel->setText(
            QStringLiteral("Vyberte zálohu, která se má vrátit jako mapa. Současná mapa se "
                           "předtím uloží jako nová záloha, takže o ni nepřijdete."));
}

void RestoreDialog::forgetCurrentRow()
{
    // A current row that is not selected would make the first arrow key move on from it and pass
    // over that row. A row the user has selected is left as it is.
    if (m_backupList->selectedItems().isEmpty())
        m_backupList->setCurrentItem(nullptr);
}

bool RestoreDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The list sets its current row while it takes the focus, after this filter.
    if (watched == m_backupList && event->type() == QEvent::FocusIn)
        QMetaObject::invokeMethod(
            this, [this] { forgetCurrentRow(); }, Qt::QueuedConnection);
    // The event is only watched here; the base class decides whether it goes on to the list.
    return QDialog::eventFilter(watched, event);
}

void RestoreDialog::selectionChanged()
{
    const QList<QTreeWidgetItem *> chosen = m_backupList->selectedItems();
    // m_reading is not asked: a backup already read can be restored while others are waiting, and
    // restoreChosen() then stops the reading.
    m_restoreButton->setEnabled(
        !m_restoring && chosen.size() == 1 && (chosen.first()->flags() & Qt::ItemIsSelectable));
}

void RestoreDialog::restoreChosen()
{
    const QList<QTreeWidgetItem *> chosen = m_backupList->selectedItems();
    if (m_restoring || chosen.size() != 1 || !(chosen.first()->flags() & Qt::ItemIsSelectable))
        return;
    // Rows and m_backups share their indexes. The path is copied, since a later startReading()
    // replaces m_backups.
    const QString backup = m_backups.at(m_backupList->indexOfTopLevelItem(chosen.first())).path;
    const QString question
        = QStringLiteral("Obnovit mapu ze zálohy? Mapa %1 se nahradí zálohou %2 (vytvořena %3). "
                         "Současná mapa se předtím uloží jako nová záloha.")
              .arg(m_mapFile, backup, chosen.first()->text(MadeColumn));
    if (!m_dialogs.ask(question, false))
        return;
    // Waits for the file being read now, so that the reader has neither the map nor a backup in
    // use while the map is replaced.
    stopReading();
    m_restoring = true;
    m_restoreButton->setEnabled(false);
    m_cancelButton->setEnabled(false);
    m_statusLabel->setText(QStringLiteral("Obnovuji mapu ze zálohy…"));
    // The restore runs on this thread and no paint event is handled until it is over, so the label
    // is drawn at once.
    m_statusLabel->repaint();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor puts the state back even when the restore raises an error. The object lives
    // to the end of the method, so the message is also told with m_restoring set and reject() held
    // off.
    struct Restoring {
        RestoreDialog *dialog;
        ~Restoring()
        {
            QApplication::restoreOverrideCursor();
            dialog->m_restoring = false;
            dialog->m_cancelButton->setEnabled(true);
        }
    } restoring { this };
    const MapRestoreResult result = restoreMapUnderLock(m_mapFile, backup, Clock::current(), m_log);
    m_result = result;
    const RestoreMessage message = restoreMessage(result, backup, RestoreTeller::RestoreDialog);
    m_dialogs.tell(message.text, message.warning);
    if (result.outcome == MapRestoreResult::Outcome::Restored) {
        // accept() does not pass through reject(), so the dialog closes although m_restoring is
        // still set.
        accept();
        return;
    }
    // What lies beside the map now is listed again.
    startReading();
}

void RestoreDialog::reject()
{
    // Keeps Esc and the window's close button from closing the dialog during a restore. A reading
    // still running is not stopped here; the destructor does that.
    if (m_restoring)
        return;
    QDialog::reject();
}
