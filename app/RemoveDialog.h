#pragma once

#include "import/CropRemovalRun.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

class BackgroundStep;
class Dialogs;
class LogSink;
class QLabel;
class QPushButton;
class QTreeWidget;

// "Odebrat plodinu…": the crops of the map with the sale stations that buy them and their layer,
// as "plodex-cli show" reads them, and taking the chosen one out of the map as "plodex-cli
// remove" does. The map is read and the crop taken out on a thread of their own, so that the
// dialog shows at once and stays responsive while a big map is read or written; it is read again
// after every removal.
class RemoveDialog : public QDialog {
    Q_OBJECT

public:
    // One crop of the map as the list shows it.
    struct Crop {
        QString name;
        QStringList stations; // the display names of the stations that buy it
        int layer = 0; // its foliage layer, counted from 1
        QString densityMapFile; // that layer's, as the map names it; may be empty
        // The sublayers that share its type index in its layer (its cut form): a removal takes
        // them out with it.
        QStringList companions;
    };
    // What the map turned out to be.
    struct Reading {
        bool readable = false;
        QList<Crop> crops;
        QString problem; // why it does not read as a map
    };

    // mapFile is the map of the game the window knows; noMap, when not empty, says why there is
    // none (the list stays empty). tempFolder is the window's temporary folder: no removal runs
    // while an import holds it. backup: the map is backed up first. The removal writes its steps
    // into log; dialogs asks before a crop is taken out ("Ne" the default) and tells how the
    // removal ended (a problem: a refusal or a failure).
    RemoveDialog(const QString &mapFile, const QString &noMap, const QString &tempFolder,
        bool backup, LogSink &log, Dialogs &dialogs, QWidget *parent = nullptr);
    // A reading still working is stopped and waited for; a removal still working is waited for.
    ~RemoveDialog() override;

    // The map is still being read.
    bool isReading() const { return m_reading; }
    // A crop is being taken out, from "Ano" until its message has been told.
    bool isRemoving() const { return m_removing; }
    // How the last "Odebrat" ended; nothing before the first, or when the run raised an error.
    const std::optional<RemovalRunResult> &removalResult() const { return m_result; }

    // The crops of the map at path, as the list shows them.
    static Reading readCrops(const QString &path);

    // Closes the dialog, except while a removal runs; a reading still working is cancelled.
    void reject() override;

private:
    // How a removal's job ended, as the job reports it.
    struct RemovalEnd {
        QString crop;
        std::optional<RemovalRunResult> result; // nothing when the run raised an error
        QString error; // the PlodexError's message
        Reading after; // the map read again after that error
        std::exception_ptr other; // any other error, raised again on the window's thread
    };

    void startReading();
    void showReading(const Reading &reading);
    void selectionChanged();
    void removeChosen();
    // The job's end: a removal's result is told and the map read again.
    void jobEnded();
    void showRemovalEnd(const RemovalEnd &end);
    // The message telling how the removal of crop ended.
    QString outcomeText(const QString &crop, const RemovalRunResult &result) const;

    QString m_mapFile;
    QString m_noMap;
    QString m_tempFolder;
    bool m_backup = true;
    LogSink &m_log;
    Dialogs &m_dialogs;
    QList<Crop> m_crops;
    std::optional<RemovalRunResult> m_result;
    // Set from the start: the first reading is on its way.
    bool m_reading = true;
    bool m_removing = false;
    // The reading or the removal at work.
    BackgroundStep *m_job = nullptr;
    std::optional<RemovalEnd> m_removalEnd;

    QLabel *m_mapLabel = nullptr;
    QTreeWidget *m_cropList = nullptr;
    QLabel *m_statusLabel = nullptr;
    QPushButton *m_removeButton = nullptr;
    QPushButton *m_closeButton = nullptr;
};
