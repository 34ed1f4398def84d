#pragma once

#include "map/LogSink.h"

#include <QByteArray>
#include <QList>
#include <QString>

// "plodex.log": every line stamped, encoded in code page 1250, ended by CR LF; the lines of
// earlier runs kept byte for byte. The file is complete after every line.
class ImportLog : public LogSink {
public:
    // Reads the old file (missing or unreadable: the log starts empty). A file above 16 MiB is
    // not read: its lines are not among lines(), and it is appended to as it is.
    explicit ImportLog(const QString &fileName);

    // Appends one line and saves; a text longer than maxLogLineLength is cut, marked by "…". A
    // write failure raises PlodexError naming the file; the line stays and is saved with the
    // next line. Ignored once the log is released.
    void addLog(const QString &text) override;

    // After release every call is ignored (the window has closed).
    void release();
    bool isReleased() const { return m_released; }

    const QString &fileName() const { return m_fileName; }
    const QList<QByteArray> &lines() const { return m_lines; }

private:
    QString m_fileName;
    QList<QByteArray> m_lines;
    bool m_released = false;
    void save();

    qint64 m_savedLines = -1; // lines known to be on disk in CR LF form; -1 means rewrite all
    qint64 m_savedBytes = 0; // the size of the file holding those lines
    bool m_endsOpen = false; // the file's last line has no line end yet
};
