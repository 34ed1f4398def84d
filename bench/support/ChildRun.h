#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One line a child wrote to standard error, with the seconds from its start to the moment the
// line arrived.
struct StampedLine {
    double seconds = 0;
    QString text;
};

// How a child ended and what it cost.
struct ChildRun {
    bool started = false; // false: it could not be started; error says why
    int exitCode = -1; // -1 when a signal ended it
    double wallSeconds = 0; // from just before the start to the end of the wait
    double cpuSeconds = 0; // user and system time of the child alone
    qint64 peakRssBytes = 0; // the child's own peak resident size
    QList<StampedLine> errLines; // only when asked for
    QString error;

    bool succeeded() const { return started && exitCode == 0; }
    // Why a run did not succeed: why it could not start, or its exit status and the lines it
    // wrote to standard error (when they were kept).
    QString failure() const;
};

struct ChildOptions {
    QString stdoutFile = QStringLiteral("/dev/null");
    bool keepErrLines = false; // otherwise standard error goes to /dev/null
    QStringList environment; // "NAME=value" entries; empty: this process's environment
};

// Runs a program to its end with fork, exec and wait4, so that the resource usage read is the
// child's alone. Linux starts the child's peak resident size at what this process has resident
// when it forks (the copy it starts as), so a small caller measures best; runChild of a program
// that does nothing shows that floor.
ChildRun runChild(
    const QString &program, const QStringList &args, const ChildOptions &options = {});
