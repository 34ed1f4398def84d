#pragma once

#include "merge/SaleStations.h"

#include <QWidget>

#include <memory>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

// What one import did, for the finished page.
struct ImportSummary {
    bool written = false; // the crop is in the map
    QString crop; // the crop's name, when the description was read
    bool replaced = false; // the crop's earlier version was taken out of the map first
    QString reason; // why the crop was not added
    QString backup; // the map's backup this import made
    QStringList copied; // the files copied into the game and the mods folder (targets)
    QStringList notDone; // what was asked for but not done
};

class StaleInputFilter;

// The import page: the progress of the import run and, between the plan of the merge and its
// write, the choice of the sale stations. The window shows there what the run reports.
class ImportPage : public QWidget {
    Q_OBJECT

public:
    explicit ImportPage(QWidget *parent = nullptr);
    ~ImportPage() override;

    // The action text above the bar.
    void setAction(const QString &text);
    // The whole percentage (the bar, and beside it as "<n> %").
    void setPercent(int percent);

    // Fills the station grid from the plan's rows and, when there are any, shows the station box,
    // which then waits for "Potvrdit" (confirmPressed()); true while it waits.
    bool showStations(const QList<StationChoice> &rows);
    // After "Potvrdit": the grid read back into the rows of showStations(), the box hidden.
    void takeStations(QList<StationChoice> &rows);
    // The wait for the stations ends unanswered (the window closes); the rows stay as they were.
    void endWait();

    // The station box is shown and takes the user's input (input sent before it appeared has
    // been discarded).
    bool waitsForChoice() const { return m_waiting; }

    // The finished page: what the import did (or, after a failure, what failed), and the button
    // that leads to another import.
    void showSummary(const ImportSummary &summary);
    // A line added below the summary (the import was undone).
    void addToSummary(const QString &line);
    // The summary's lines, as showSummary() words them.
    QStringList summaryLines(const ImportSummary &summary) const;
    // The page as before its first run, for another import in the same window.
    void reset();

signals:
    // "Potvrdit" was pressed on a grid whose ticked rows all hold a decimal multiplier.
    void confirmPressed();
    // "Importovat další plodinu" on the finished page.
    void anotherImportRequested();

private:
    // "Potvrdit": confirms only when every ticked row's multiplier is a decimal number (with a
    // dot or a decimal comma).
    void confirmClicked();
    // Shows in a multiplier cell whether it holds a decimal number, and beside "Potvrdit" the
    // first ticked row that does not.
    void markMultiplier(QTableWidgetItem *item);
    // Puts the first ticked row whose multiplier is no decimal number beside "Potvrdit" and
    // returns it; clears the text and returns -1 when there is none.
    int showFirstProblem();
    void fillGrid(const QList<StationChoice> &rows);
    QList<StationChoice> readGrid() const;

    bool m_waiting = false;
    // Keeps stale input away from the box while it waits.
    std::unique_ptr<StaleInputFilter> m_staleInput;
    // The stations of the last choice as confirmed; asked is false until the merge asked.
    QList<StationChoice> m_chosen;
    bool m_stationsAsked = false;

    QGroupBox *m_progressBox = nullptr;
    QLabel *m_actionLabel = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_percentLabel = nullptr;
    QGroupBox *m_stationBox = nullptr;
    QTableWidget *m_stationGrid = nullptr;
    QPushButton *m_confirmButton = nullptr;
    // Beside "Potvrdit": which ticked row holds a multiplier that is no decimal number.
    QLabel *m_stationProblem = nullptr;
    // The finished page, where the station box stood.
    QGroupBox *m_summaryBox = nullptr;
    QLabel *m_summaryLabel = nullptr;
    QPushButton *m_anotherImportButton = nullptr;
};
