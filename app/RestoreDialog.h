#pragma once

#include "import/MapRestore.h"
#include "merge/MapBackups.h"

#include <QDialog>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

class Dialogs;
class LogSink;
class QLabel;
class QPushButton;
class QThread;
class QTreeWidget;

// "Obnovit mapu ze zálohy…": the map's backups, newest first, each with its time, its size and
// the crops of the current map that it lacks, and putting the chosen one back as the map, as
// "plodex-cli restore" does. The backups are read on a thread of their own, one by one, so that
// the dialog shows them at once and stays responsive while a big map is read; a backup that does
// not read as a map is listed as damaged and cannot be chosen.
class RestoreDialog : public QDialog {
    Q_OBJECT

public:
    // mapFile is the map of the game the window knows; noMap, when not empty, says why there is
    // none to restore (the list stays empty). The restore writes its steps into log; dialogs
    // asks before a backup is put back ("Ne" the default) and tells how the restore ended.
    RestoreDialog(const QString &mapFile, const QString &noMap, LogSink &log, Dialogs &dialogs,
        QWidget *parent = nullptr);
    ~RestoreDialog() override;

    // The backups are still being read.
    bool isReading() const { return m_reading; }
    // How the last "Obnovit" ended; nothing before the first.
    const std::optional<MapRestoreResult> &restoreResult() const { return m_result; }

    // The text of the comparison column: what the current map holds that a backup does not, and
    // what the backup holds beyond it.
    static QString missingCropsText(
        const QStringList &currentCrops, const QStringList &backupCrops);

    // Closes the dialog, except while a restore runs.
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What one map or backup turned out to be.
    struct Reading {
        bool readable = false;
        QStringList crops; // its foliage sublayers, when readable
        QString problem; // why it does not read as a map
    };
    // Reads the map at path; unreadable is the problem named when the reader names none.
    static Reading readMap(const QString &path, const QString &unreadable);

    void startReading();
    void stopReading();
    void currentMapRead(const Reading &current);
    void backupRead(int row, const Reading &reading);
    void readingDone();
    void selectionChanged();
    // While no backup is chosen the list has no current row, so that the first arrow key chooses
    // the newest backup: taking the focus, the list makes its first row current without choosing
    // it, and Down would step over it.
    void forgetCurrentRow();
    void restoreChosen();

    QString m_mapFile;
    QString m_noMap;
    LogSink &m_log;
    Dialogs &m_dialogs;
    QList<MapBackup> m_backups;
    std::optional<QStringList> m_currentCrops; // nothing while unread, or when it does not read
    std::optional<MapRestoreResult> m_result;
    std::unique_ptr<QThread> m_reader;
    std::atomic_bool m_stop { false };
    // Counts the readings started, so that what an earlier one sent is not shown.
    int m_generation = 0;
    bool m_reading = false;
    bool m_restoring = false;

    QLabel *m_mapLabel = nullptr;
    QTreeWidget *m_backupList = nullptr;
    QLabel *m_statusLabel = nullptr;
    QPushButton *m_restoreButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};
