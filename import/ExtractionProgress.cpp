/*
 * Turns the archive reader's reports into two progress positions, a failed flag and log lines. The
 * whole-archive position is the base saved at the start of an entry plus the progress within it,
 * so reports have to arrive in the reader's order and the total maximum has to be set beforehand.
 */
#include "import/ExtractionProgress.h"

#include "map/LogSink.h"

#include <algorithm>

ExtractionProgress::ExtractionProgress(const QString &archive, LogSink &log)
    : m_archive(archive)
    , m_log(log)
{
}

int ExtractionProgress::percent(qint64 position, qint64 maximum)
{
    if (maximum <= 0)
        return 100;
    // Clamped first, so the result stays within 0 to 100; 2 of 3 gives 66.
    return int(std::clamp<qint64>(position, 0, maximum) * 100 / maximum);
}

QString ExtractionProgress::percentText(int percent)
{
    return QString::number(percent) + QStringLiteral(" %");
}

void ExtractionProgress::apply(const ZipReport &report)
{
    switch (report.status) {
    case ZipStatus::ArchiveStart:
        extractFailed = false;
        m_totalPosition = 0;
        ExtractBase = 0;
        m_log.addLog(QStringLiteral("Rozbaluji archiv ") + m_archive);
        break;
    case ZipStatus::EntryStart:
        // What has been reached so far becomes the base: at 300, a progress report of 50 moves the
        // whole-archive bar to 350.
        ExtractBase = m_totalPosition;
        m_currentFile = report.fileName;
        m_entryMaximum = report.size;
        m_entryPosition = 0;
        m_log.addLog(QStringLiteral("Rozbaluji soubor ") + report.fileName);
        break;
    case ZipStatus::EntryProgress:
        // A bar holds no position beyond its maximum.
        m_entryPosition = std::min(report.size, m_entryMaximum);
        // In a progress report size is the position within the entry, whereas at the entry's start
        // it is the maximum.
        m_totalPosition = std::min(report.size + ExtractBase, m_totalMaximum);
        break;
    case ZipStatus::EntryDone:
        m_log.addLog(QStringLiteral("Rozbalování souboru dokončeno"));
        break;
    case ZipStatus::EntryFailed:
        extractFailed = true;
        m_log.addLog(QStringLiteral("Rozbalování souboru selhalo!"));
        if (!report.reason.isEmpty())
            m_log.addLog(QStringLiteral("Důvod: ") + report.reason);
        break;
    case ZipStatus::SeriousError:
        if (!report.reason.isEmpty())
            m_log.addLog(QStringLiteral("Rozbalování archívu selhalo: ") + report.reason);
        break;
    case ZipStatus::ArchiveDone:
        // The flag lasts until the next archive starts, so one failed entry withholds the success
        // line even if later entries unpack well.
        if (!extractFailed)
            m_log.addLog(QStringLiteral("Rozbalování archívu úspěšně dokončeno"));
        break;
    default:
        break;
    }
}
