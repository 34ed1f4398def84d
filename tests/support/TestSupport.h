#pragma once

#include "app/LogSink.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// A log that keeps the lines it is given, without time stamps.
class ListLog : public LogSink {
public:
    void AddLog(const QString &text) override { lines.append(text); }
    QStringList lines;
};

namespace TestSupport {
QByteArray readFile(const QString &path);
// Writes a file, creating its folders.
void writeFile(const QString &path, const QByteArray &bytes);
// Empty when equal; otherwise a description naming the first differing offset.
QString describeDifference(const QByteArray &actual, const QByteArray &expected);
} // namespace TestSupport

// QCOMPARE for byte strings that prints the first differing offset.
#define PLODEX_COMPARE_BYTES(actual, expected)                                                     \
    do {                                                                                           \
        const QString difference_ = TestSupport::describeDifference((actual), (expected));         \
        if (!difference_.isEmpty())                                                                \
            QFAIL(qPrintable(difference_));                                                        \
    } while (false)
