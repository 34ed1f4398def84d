#pragma once

#include "zip/ZipReader.h"

#include <QString>

class LogSink;

// What the extraction shows while an archive is unpacked: the current-entry and whole-archive
// bars, the failed flag and the log lines. The page mirrors it into its widgets; the command
// line prints it.
class ExtractionProgress {
public:
    ExtractionProgress(const QString &archive, LogSink &log);

    // Before extracting: the whole-archive bar's maximum (the archive's total size).
    void setTotalMaximum(qint64 maximum) { m_totalMaximum = maximum; }

    // Applies one report of the reader and writes its log line.
    void apply(const ZipReport &report);

    bool extractFailed = false;
    qint64 ExtractBase = 0;

    qint64 entryPosition() const { return m_entryPosition; }
    qint64 entryMaximum() const { return m_entryMaximum; }
    qint64 totalPosition() const { return m_totalPosition; }
    qint64 totalMaximum() const { return m_totalMaximum; }
    int entryPercent() const { return percent(m_entryPosition, m_entryMaximum); }
    int totalPercent() const { return percent(m_totalPosition, m_totalMaximum); }
    const QString &currentFile() const { return m_currentFile; }

    // Whole per cent with the fraction cut off; a maximum of 0 counts as 100.
    static int percent(qint64 position, qint64 maximum);
    // "37 %"
    static QString percentText(int percent);

private:
    QString m_archive;
    LogSink &m_log;
    QString m_currentFile;
    qint64 m_entryPosition = 0;
    qint64 m_entryMaximum = 0;
    qint64 m_totalPosition = 0;
    qint64 m_totalMaximum = 0;
};
