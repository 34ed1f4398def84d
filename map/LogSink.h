#pragma once

#include <QString>

// The longest text of one log line, in characters. Lines quote what a stranger's package holds
// (its elements, its crop's name), and the log is read again at every start.
constexpr qsizetype maxLogLineLength = 4000;

// The text cut to at most maxLength (at least 1) characters, its end marked by "…" when cut.
QString shortenedText(const QString &text, qsizetype maxLength);

// Where log lines go: the import log of the window, or a test's list.
class LogSink {
public:
    virtual ~LogSink() = default;
    // Appends one line; the sink adds the time stamp.
    virtual void addLog(const QString &text) = 0;
};
