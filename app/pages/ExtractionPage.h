#pragma once

#include <QWidget>

#include <functional>

class LogSink;
class QAbstractButton;
class QGroupBox;
class QLabel;
class QProgressBar;
struct ImportState;
struct ZipReport;

// The wizard's page 2: unpacks the chosen archive into the temporary folder with two progress
// bars and a log line per step.
class ExtractionPage : public QWidget {
    Q_OBJECT

public:
    explicit ExtractionPage(QWidget *parent = nullptr);
    // extractFailed is the window's flag that its close query reads: the page keeps it current
    // from report to report (cleared when an archive starts, set when an entry fails).
    ExtractionPage(bool &extractFailed, QWidget *parent = nullptr);

    // The page's entry action: empties state.importFolder and unpacks state.archive into it,
    // letting the window process its events after every report. The three footer buttons are
    // Next, Back and Cancel.
    void run(ImportState &state, LogSink &log, QAbstractButton *next, QAbstractButton *back,
        QAbstractButton *cancel);

    // An entry of the last archive failed (the close query asks no question then).
    bool extractFailed() const { return *m_extractFailed; }
    // Why nothing could be unpacked: the temporary folder could not be used (not emptied), or
    // the chosen file is no archive; empty when the unpacking started.
    const QString &startProblem() const { return m_startProblem; }

    // The window is closing: a running extraction stops at its next report and uses neither
    // the state nor the log any more.
    void stop() { m_stopRequested = true; }

    // Test hook: called after each report has been shown, before events are processed.
    void setReportObserver(std::function<void(const ZipReport &)> observer)
    {
        m_observer = std::move(observer);
    }

private:
    void showProblem(const QString &text);

    QLabel *m_archiveLabel;
    QLabel *m_entryLabel;
    QLabel *m_entryPercent;
    QLabel *m_archivePercent;
    QProgressBar *m_entryBar;
    QProgressBar *m_archiveBar;
    // Below the progress: why the last unpacking failed or could not start; empty otherwise.
    QLabel *m_problemLabel;
    bool m_ownExtractFailed = false;
    bool *m_extractFailed = &m_ownExtractFailed;
    QString m_startProblem;
    bool m_stopRequested = false;
    std::function<void(const ZipReport &)> m_observer;
};
