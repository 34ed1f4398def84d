#pragma once

#include "map/LogSink.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>

// "plodex.log": every line stamped, encoded in code page 1250, ended by CR LF; the lines of
// earlier runs kept byte for byte. The file is complete after every line. Lines may come from
// any thread (a step of the window's import works off its thread); each is written whole.
class ImportLog : public LogSink {
public:
    // Looks through the old file without keeping it in memory. A file up to 16 MiB whose lines
    // do not all end in CR LF is written once in that form at the first line, as long as that
    // form stays within 16 MiB; any other file (larger, in CR LF form already, or one that cannot
    // be read) is only appended to, its bytes as they are. A file that exists is never replaced
    // by one that lacks its lines.
    explicit ImportLog(const QString &fileName);

    // Appends one line and saves; a text longer than maxLogLineLength is cut, marked by "…". A
    // write failure raises PlodexError naming the file; the line stays and is saved with the
    // next line. Ignored once the log is released.
    void addLog(const QString &text) override;

    // After release every call is ignored (the window has closed).
    void release();
    bool isReleased() const { return m_released; }

    const QString &fileName() const { return m_fileName; }
    // The lines of this run, those not saved yet included.
    const QList<QByteArray> &lines() const { return m_lines; }
    // How many lines the old file held when it was looked through (0 when it was not).
    qint64 oldLineCount() const { return m_oldLines; }
    // The system's reason why the old file could not be read, empty when it could (or is missing).
    const QString &readProblem() const { return m_readProblem; }
    // Whether a line can be written now: the system's reason when the file cannot be opened for
    // appending (it is created when missing), empty when it can. Nothing is written.
    QString appendProblem() const;

private:
    void save();
    // Writes the old lines in CR LF form and this run's after them through a temporary file;
    // false (nothing written) when the file can no longer be read or its CR LF form is too large.
    bool rewriteInCrLf();
    // The file as it is now is the end to append to.
    void appendFromHere();

    QString m_fileName;
    QMutex m_writing;
    QList<QByteArray> m_lines;
    QString m_readProblem;
    qint64 m_oldLines = 0;
    std::atomic<bool> m_released = false;
    bool m_rewrite = false; // the old lines are brought into CR LF form at the next save
    qsizetype m_savedLines = 0; // this run's lines known to be on disk
    qint64 m_savedBytes = 0; // the size of the file holding them
    bool m_endsOpen = false; // the file's last line has no line end yet
};
