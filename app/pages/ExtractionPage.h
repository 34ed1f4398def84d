#pragma once

#include "zip/ZipReader.h"

#include <QMetaType>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
struct UnpackReport;

// One report of the unpacking as the page shows it: a copy of the reader's report and of the
// bars it led to, so that it can be shown after the unpacking has gone on.
struct ExtractionStep {
    ZipReport report;
    qint64 entryPosition = 0;
    qint64 entryMaximum = 0;
    qint64 totalPosition = 0;
    qint64 totalMaximum = 0;
    int entryPercent = 0;
    int totalPercent = 0;
    // An entry of the archive has failed so far.
    bool extractFailed = false;

    // The reader's report of unpack (a Zip report).
    static ExtractionStep of(const UnpackReport &unpack);
};
Q_DECLARE_METATYPE(ExtractionStep)

// The wizard's page 2: shows the unpacking of the chosen archive into the temporary folder with
// two progress bars. The window runs the unpacking and hands the page its reports; the page says
// through its signals what they mean for the run, and the window sets its buttons.
class ExtractionPage : public QWidget {
    Q_OBJECT

public:
    explicit ExtractionPage(QWidget *parent = nullptr);

    // An unpacking of archive begins: the problem of the last one is cleared.
    void begin(const QString &archive);
    // One report of the unpacking.
    void show(const ExtractionStep &step);
    // The unpacking has ended without a report saying so: the folder could not be readied
    // (folderProblem), or the file is no archive (notAnArchive, the reader's reason). Says why
    // on the page; startProblem() holds it.
    void showRefusal(const QString &folderProblem);
    void showNotAnArchive(const QString &reason);

    // Why nothing could be unpacked: the temporary folder could not be used (not emptied), or
    // the chosen file is no archive; empty when the unpacking started.
    const QString &startProblem() const { return m_startProblem; }
    // The last unpacking reported its archive's start.
    bool archiveReported() const { return m_archiveReported; }

    // Test hook: called after each report has been shown (on the window's thread).
    void setReportObserver(std::function<void(const ZipReport &)> observer)
    {
        m_observer = std::move(observer);
    }

signals:
    // The archive's unpacking starts.
    void archiveStarted();
    // An entry could not be unpacked (reason: the reader's, may be empty).
    void entryFailed(const QString &reason);
    // The whole archive is unpacked, no entry failed.
    void archiveDone();
    // Nothing could be unpacked (startProblem()).
    void startRefused(const QString &problem);

private:
    void showProblem(const QString &text);

    QString m_archive;
    QLabel *m_archiveLabel;
    QLabel *m_entryLabel;
    QLabel *m_entryPercent;
    QLabel *m_archivePercent;
    QProgressBar *m_entryBar;
    QProgressBar *m_archiveBar;
    // Below the progress: why the last unpacking failed or could not start; empty otherwise.
    QLabel *m_problemLabel;
    QString m_startProblem;
    bool m_archiveReported = false;
    std::function<void(const ZipReport &)> m_observer;
};
