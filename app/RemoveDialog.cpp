/*
 * Lists the crops of a map and takes the chosen one out, running the reading and the removal as
 * jobs of one BackgroundStep. The constructor queues the first startReading(), which sends
 * readCrops() to the job, and showReading() fills the list from the report. removeChosen() asks
 * the user, then runs runCropRemoval() in the job; its report only stores m_removalEnd, which
 * jobEnded() picks up to tell the outcome and read the map again. m_reading and m_removing keep
 * one kind of work from starting during the other, and a row of the list has the same index as its
 * crop in m_crops.
 */
#include "app/RemoveDialog.h"

#include "app/Application.h"
#include "app/BackgroundStep.h"
#include "app/Design.h"
#include "app/Dialogs.h"
#include "app/Pictures.h"
#include "map/MapDocument.h"
#include "merge/MapSummary.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Paths.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

using namespace Design;

namespace {
// The values are column positions, so their order must be that of the header labels set in the
// constructor.
enum Column { CropColumn, StationsColumn, LayerColumn };

QString joined(const QStringList &names)
{
    return names.join(QStringLiteral(", "));
}
} // namespace

RemoveDialog::RemoveDialog(const QString &mapFile, const QString &noMap, const QString &tempFolder,
    bool backup, LogSink &log, Dialogs &dialogs, QWidget *parent)
    : QDialog(parent)
    , m_mapFile(mapFile)
    , m_noMap(noMap)
    , m_tempFolder(tempFolder)
    , m_backup(backup)
    , m_log(log)
    , m_dialogs(dialogs)
    , m_job(new BackgroundStep(this))
{
    setObjectName(QStringLiteral("removeDialog"));
    setWindowTitle(QStringLiteral("Odebrat plodinu"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The children are placed by pixel without a layout, so the size is fixed: 11 + 618 leaves a
    // margin of 11 at the right edge of 640.
    setFixedSize(640, 360);
    setFont(uiFont(11));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    m_mapLabel = make<QLabel>(this, "removeMapLabel");
    m_mapLabel->setGeometry(11, 8, 618, 34);
    m_mapLabel->setWordWrap(true);
    m_mapLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_cropList = make<QTreeWidget>(this, "cropList");
    m_cropList->setGeometry(11, 46, 618, 230);
    m_cropList->setRootIsDecorated(false);
    m_cropList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_cropList->setHeaderLabels(
        { QStringLiteral("Plodina"), QStringLiteral("Vykupují ji"), QStringLiteral("Vrstva") });
    m_cropList->header()->setSectionsMovable(false);
    m_cropList->header()->setStretchLastSection(true);
    m_cropList->setColumnWidth(CropColumn, 170);
    m_cropList->setColumnWidth(StationsColumn, 250);

    m_statusLabel = make<QLabel>(this, "removeStatus");
    m_statusLabel->setGeometry(11, 282, 618, 34);
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_removeButton = makeButton(
        this, "removeButton", QStringLiteral("&Odebrat"), Pictures::ok(16), 466, 322, 75, 27);
    m_closeButton = makeButton(this, "removeCloseButton", QStringLiteral("&Zavřít"),
        Pictures::cancel(16), 554, 322, 75, 27);
    // Enabled only by selectionChanged(), once a crop is chosen.
    m_removeButton->setEnabled(false);
    // Return on the list asks whether to take the chosen crop out; nothing happens before "Ano".
    m_removeButton->setDefault(true);

    connect(m_cropList, &QTreeWidget::itemSelectionChanged, this,
        [this] { Application::guarded([this] { selectionChanged(); }); });
    connect(m_removeButton, &QPushButton::clicked, this,
        [this] { Application::guarded([this] { removeChosen(); }); });
    connect(m_closeButton, &QPushButton::clicked, this, &RemoveDialog::reject);
    // Both kinds of job end here. jobEnded() may raise a removal's stored exception again, and
    // does so inside Application::guarded().
    connect(m_job, &BackgroundStep::ended, this,
        [this] { Application::guarded([this] { jobEnded(); }); });

    // Read once the dialog's loop runs, so that it shows before a big map is read.
    QMetaObject::invokeMethod(
        this, [this] { Application::guarded([this] { startReading(); }); }, Qt::QueuedConnection);
}

RemoveDialog::~RemoveDialog()
{
    // Before any member goes: no report of the job reaches a dialog being taken apart.
    m_job->cancel();
}

// Static and without widgets, because it runs on the job's thread, both for a reading and after a
// removal's error. No exception leaves it: a failure gives readable as false, no crops and the
// text of the problem.
RemoveDialog::Reading RemoveDialog::readCrops(const QString &path)
{
    Reading reading;
    try {
        const MapDocument map = MapDocument::load(path);
        const MapSummary summary = summarizeMap(map);
        for (qsizetype index = 0; index < summary.layers.size(); ++index) {
            const MapSummary::Layer &layer = summary.layers[index];
            // The sublayers of each type index in this layer, in document order.
            QList<std::pair<QString, QString>> typed; // name, type index as written
            // A sublayer without the attribute gets an empty type. Empty types are never matched
            // below, so such sublayers do not become companions of one another.
            for (pugi::xml_node sublayer : layer.element.children("FoliageSubLayer")) {
                const pugi::xml_attribute type = sublayer.attribute("densityMapTypeIndex");
                typed.append({ QString::fromUtf8(sublayer.attribute("name").value()),
                    type ? QString::fromUtf8(type.value()).trimmed() : QString() });
            }
            // The search goes over the crops of earlier layers too, so a name met again in a later
            // layer is not listed twice and keeps its first layer.
            for (const QString &name : layer.sublayers) {
                // Listed once, as "show" names it; a cut form goes with its crop.
                if (std::any_of(
                        reading.crops.cbegin(), reading.crops.cend(), [&](const Crop &crop) {
                            return crop.name == name || crop.companions.contains(name);
                        }))
                    continue;
                Crop crop;
                crop.name = name;
                crop.layer = int(index + 1);
                crop.densityMapFile = layer.densityMapFile;
                QString ownType;
                // There is no break: when the name occurs more than once in the layer, the last
                // one gives the type.
                for (const auto &[sublayer, type] : std::as_const(typed)) {
                    if (sublayer == name)
                        ownType = type;
                }
                // With wheat and wheat_cut of type 3 and maize of type 4, wheat gets wheat_cut as
                // its companion. When the turn of wheat_cut comes, the check above finds it there
                // and gives it no row of its own.
                for (const auto &[sublayer, type] : std::as_const(typed)) {
                    if (!ownType.isEmpty() && type == ownType && sublayer != name
                        && !crop.companions.contains(sublayer))
                        crop.companions.append(sublayer);
                }
                // Stations are looked up by the crop's own name only, not by those of its
                // companions.
                for (const MapSummary::Station &station : summary.stations) {
                    if (station.crops.contains(name))
                        crop.stations.append(station.displayName.isEmpty() ? station.identifier
                                                                           : station.displayName);
                }
                reading.crops.append(crop);
            }
        }
        // Set last, so that an error halfway through leaves it false.
        reading.readable = true;
    } catch (const PlodexError &error) {
        // The crops gathered before the error are dropped, as half a list could pass for the whole
        // map.
        reading.crops.clear();
        reading.problem = error.message();
    } catch (...) {
        reading.crops.clear();
        reading.problem = QStringLiteral("mapu nelze přečíst");
    }
    return reading;
}

void RemoveDialog::startReading()
{
    m_cropList->clear();
    // Emptied together with the list, because removeChosen() finds a crop by the index of its row.
    m_crops.clear();
    m_removeButton->setEnabled(false);
    if (!m_noMap.isEmpty()) {
        m_mapLabel->setText(QStringLiteral("Plodinu nelze odebrat: %1.").arg(m_noMap));
        m_statusLabel->clear();
        // m_reading starts out true, so it has to be cleared here too: no job is started that
        // would do it later.
        m_reading = false;
        return;
    }
    m_mapLabel->setText(QStringLiteral("Mapa: ") + m_mapFile);
    m_statusLabel->setText(QStringLiteral("Čtu mapu…"));
    m_reading = true;
    // The job works with copies of the path and of its own pointer. showReading() touches widgets,
    // so it is handed to report() and not called from the job itself.
    BackgroundStep *job = m_job;
    const QString mapFile = m_mapFile;
    job->start([this, job, mapFile] {
        const Reading reading = readCrops(mapFile);
        job->report([this, reading] { showReading(reading); });
    });
}

void RemoveDialog::showReading(const Reading &reading)
{
    m_reading = false;
    if (!reading.readable) {
        m_mapLabel->setText(
            QStringLiteral("Mapa: %1 (mapu nelze přečíst: %2)").arg(m_mapFile, reading.problem));
        m_statusLabel->setText(QStringLiteral("Z mapy, kterou nelze přečíst, nelze nic odebrat."));
        // The list and m_crops stay empty as startReading() left them, so there is nothing to
        // choose and the button stays disabled.
        return;
    }
    m_crops = reading.crops;
    // The rows are added in the order of m_crops, which keeps the indexes of both the same.
    for (const Crop &crop : std::as_const(m_crops)) {
        auto *item = new QTreeWidgetItem(m_cropList);
        item->setText(CropColumn,
            crop.companions.isEmpty()
                ? crop.name
                : QStringLiteral("%1 (s %2)").arg(crop.name, joined(crop.companions)));
        item->setText(StationsColumn,
            crop.stations.isEmpty() ? QStringLiteral("žádný výkup") : joined(crop.stations));
        // Layer 2 with the file fruits.gdm shows as "2 (fruits.gdm)", and as just "2" when the map
        // names no file.
        item->setText(LayerColumn,
            crop.densityMapFile.isEmpty()
                ? QString::number(crop.layer)
                : QStringLiteral("%1 (%2)").arg(crop.layer).arg(crop.densityMapFile));
        // The tool tip repeats the cell's text, for a column too narrow to show it whole.
        for (int column : { CropColumn, StationsColumn, LayerColumn })
            item->setToolTip(column, item->text(column));
    }
    if (m_crops.isEmpty()) {
        m_statusLabel->setText(QStringLiteral("Mapa nemá žádné plodiny."));
        return;
    }
    m_statusLabel->setText(m_backup
            ? QStringLiteral("Vyberte plodinu, která se má z mapy odebrat. Mapa se předtím uloží "
                             "jako záloha; ostatní plodiny zůstanou, jak jsou.")
            : QStringLiteral("Vyberte plodinu, která se má z mapy odebrat. Zálohu mapy jste na "
                             "stránce nastavení vypnuli; ostatní plodiny zůstanou, jak jsou."));
    // Nothing is chosen until the user chooses; the first arrow key chooses the first crop.
    m_cropList->setCurrentItem(nullptr);
}

void RemoveDialog::selectionChanged()
{
    const QList<QTreeWidgetItem *> chosen = m_cropList->selectedItems();
    // The list can still be clicked during a removal, and the button then stays disabled. It need
    // not be enabled when the removal is over, since the list is read anew and the choice is gone.
    m_removeButton->setEnabled(!m_removing && !m_reading && chosen.size() == 1);
}

void RemoveDialog::removeChosen()
{
    const QList<QTreeWidgetItem *> chosen = m_cropList->selectedItems();
    if (m_removing || m_reading || chosen.size() != 1)
        return;
    // value() gives a Crop with an empty name for an index out of range, which the next test
    // catches. The crop is a copy, so it does not depend on m_crops while the question is open.
    const Crop crop = m_crops.value(m_cropList->indexOfTopLevelItem(chosen.first()));
    if (crop.name.isEmpty())
        return;
    // Both texts go into one arg() call, so that a "%2" inside a crop's name is not replaced in
    // its turn. For wheat with the companion wheat_cut and one station the sentence goes on with
    // "spolu s wheat_cut" and then names the station in the singular.
    QString question = QStringLiteral("Odebrat plodinu %1 z mapy? Z mapy %2 se odebere plodina %1")
                           .arg(crop.name, m_mapFile);
    if (!crop.companions.isEmpty())
        question += QStringLiteral(" spolu s %1").arg(joined(crop.companions));
    if (crop.stations.size() == 1)
        question += QStringLiteral(" a výkup %1 ji přestane vykupovat").arg(crop.stations.first());
    else if (!crop.stations.isEmpty())
        question
            += QStringLiteral(" a výkupy %1 ji přestanou vykupovat").arg(joined(crop.stations));
    question += QStringLiteral(". Ostatní plodiny zůstanou, jak jsou.");
    question += m_backup ? QStringLiteral(" Mapa se předtím uloží jako záloha.")
                         : QStringLiteral(" Záloha mapy se nevytvoří.");
    if (!m_dialogs.ask(question, false))
        return;

    // From here until showRemovalEnd() clears it, reject() does not close the dialog and no second
    // removal starts.
    m_removing = true;
    // Otherwise removalResult() would still give the previous removal's result if this one raises
    // an error.
    m_result.reset();
    m_removeButton->setEnabled(false);
    m_closeButton->setEnabled(false);
    m_statusLabel->setText(QStringLiteral("Odebírám plodinu %1…").arg(crop.name));
    setCursor(Qt::BusyCursor);
    RemovalRequest request;
    request.mapFile = m_mapFile;
    request.crop = crop.name;
    request.backup = m_backup;
    request.tempFolder = m_tempFolder;
    // The job gets the request as a copy and the log by its address, so it reads no member of the
    // dialog while it runs; the log must outlive the job.
    BackgroundStep *job = m_job;
    LogSink *log = &m_log;
    job->start([this, job, request, log] {
        RemovalEnd end;
        end.crop = request.crop;
        try {
            end.result = runCropRemoval(request, Clock::current(), *log);
        } catch (const PlodexError &error) {
            end.error = error.message();
            // The reader's or the writer's error leaves the map as it was; an error of the log
            // after the write leaves it without the crop. The map read again tells which.
            end.after = readCrops(request.mapFile);
        } catch (...) {
            // An exception cannot pass from one thread to another by itself, so it is carried in
            // the report as a pointer.
            end.other = std::current_exception();
        }
        job->report([this, end] { m_removalEnd = end; });
    });
}

void RemoveDialog::jobEnded()
{
    // A reading has shown what it read in its report; a removal is told once its job is over,
    // so that the map can be read again.
    if (!m_removalEnd)
        return;
    // m_removalEnd is emptied before anything is shown. The reading started afterwards ends in
    // this same method and would otherwise tell the removal a second time.
    const RemovalEnd end = *std::exchange(m_removalEnd, std::nullopt);
    showRemovalEnd(end);
}

void RemoveDialog::showRemovalEnd(const RemovalEnd &end)
{
    // The cursor, the flag and the button are put back before an exception can be raised again
    // below; with m_removing still set the dialog could not be closed.
    unsetCursor();
    m_removing = false;
    m_closeButton->setEnabled(true);
    if (end.other)
        std::rethrow_exception(end.other);
    QString text;
    bool problem = true;
    if (end.result) {
        m_result = end.result;
        text = outcomeText(end.crop, *end.result);
        // A crop that was taken out still counts as a problem when some later step was not done.
        problem = end.result->outcome != RemovalRunResult::Outcome::Removed
            || !end.result->notDone.isEmpty();
    } else {
        const Reading &after = end.after;
        // Three cases follow: the crop is still listed, so the map is unchanged; the map reads but
        // lacks the crop, so it was written; or the map does not read, and then the message says
        // nothing about its state.
        const bool stillThere = after.readable
            && std::any_of(after.crops.cbegin(), after.crops.cend(),
                [&](const Crop &left) { return left.name == end.crop; });
        text = QStringLiteral("Plodinu %1 se nepodařilo odebrat: %2").arg(end.crop, end.error);
        // An error that already ends with a full stop does not get a second one, and the sentences
        // added below need one before them.
        if (!text.endsWith(u'.'))
            text += u'.';
        if (stillThere)
            text += QStringLiteral(" Mapa zůstala, jaká byla.");
        else if (after.readable)
            text += QStringLiteral(" Mapa už je ale zapsána bez této plodiny.");
    }
    m_dialogs.tell(text, problem);
    // What the map holds now is listed again.
    startReading();
}

QString RemoveDialog::outcomeText(const QString &crop, const RemovalRunResult &result) const
{
    // There is no default label, so that a compiler can warn about an outcome added later without
    // a case. The texts put their own full stop after the reason, which should therefore come
    // without one.
    switch (result.outcome) {
    case RemovalRunResult::Outcome::Removed: {
        QString text = QStringLiteral("Plodina %1 byla z mapy odebrána.").arg(crop);
        if (!result.madeBackup.isEmpty())
            text += QStringLiteral(" Mapa, jaká byla předtím, je uložena jako %1.")
                        .arg(result.madeBackup);
        if (!result.keptAside.isEmpty()) {
            QStringList kept;
            // Only the name of each kept copy is shown, without its folder, as the sentence itself
            // says where the files lie.
            for (const auto &[file, keptAs] : result.keptAside)
                kept.append(Paths::fileNamePart(keptAs));
            text += QStringLiteral(" Soubory plodiny, které mapa už nepoužívá, jsou odloženy "
                                   "vedle nich: %1.")
                        .arg(joined(kept));
        }
        if (!result.notDone.isEmpty())
            text += QStringLiteral(" Nepodařilo se ale: %1.")
                        .arg(result.notDone.join(QStringLiteral("; ")));
        return text;
    }
    case RemovalRunResult::Outcome::NotInMap:
        return QStringLiteral("Plodina %1 v mapě není (mapa má: %2). Nic nebylo změněno.")
            .arg(crop,
                result.cropsInMap.isEmpty() ? QStringLiteral("žádnou plodinu")
                                            : joined(result.cropsInMap));
    case RemovalRunResult::Outcome::Refused:
        return QStringLiteral("Plodinu teď nelze odebrat: %1. Nic nebylo změněno.")
            .arg(result.reason);
    case RemovalRunResult::Outcome::Failed:
        return QStringLiteral("Plodinu %1 se nepodařilo odebrat: %2. Mapa zůstala, jaká byla.")
            .arg(crop, result.reason);
    }
    // Reached only by a value that has no case above.
    return QString();
}

void RemoveDialog::reject()
{
    // Esc and the window's close button end up here as well as "Zavřít", so this one test holds
    // the dialog open for them all.
    if (m_removing)
        return;
    // Nothing to show the reading to any more.
    if (m_job->isRunning()) {
        // Only a reading can be at work here, since a removal has returned above.
        m_job->cancel();
        m_reading = false;
    }
    QDialog::reject();
}
