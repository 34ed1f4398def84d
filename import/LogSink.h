#pragma once

#include <QString>

// Where log lines go: the import log of the window, or a test's list.
class LogSink {
public:
    virtual ~LogSink() = default;
    // Appends one line; the sink adds the time stamp.
    virtual void AddLog(const QString &text) = 0;
};
