#include "import/ImportLog.h"

#include "platform/CheckedFile.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/ControlChars.h"
#include "platform/Error.h"
#include "platform/OpenForReading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const QByteArray LineEnd = QByteArrayLiteral("\r\n");
// An old log up to this size is read whole at the start (a run writes a few hundred lines);
// a larger one is only appended to, as it is.
constexpr qint64 maxReadLogBytes = qint64(16) << 20;

// Lines end at CR LF, a lone CR or a lone LF; a last line without an end still counts.
QList<QByteArray> splitLines(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        const char c = bytes.at(at);
        if (c != '\r' && c != '\n')
            continue;
        lines.append(bytes.mid(start, at - start));
        if (c == '\r' && at + 1 < bytes.size() && bytes.at(at + 1) == '\n')
            ++at;
        start = at + 1;
    }
    if (start < bytes.size())
        lines.append(bytes.mid(start));
    return lines;
}

PlodexError writeError(const QString &fileName, const QString &reason)
{
    return PlodexError(QStringLiteral("Nelze zapsat soubor \"%1\". %2")
                           .arg(QDir::toNativeSeparators(fileName), reason));
}

// Only a regular file is read and written: a pipe would block the run for good and a device
// such as /dev/zero never ends.
bool isRegularOrMissing(const QString &fileName)
{
    const QFileInfo info(fileName);
    return !info.exists() || info.isFile();
}
} // namespace

ImportLog::ImportLog(const QString &fileName)
    : m_fileName(fileName)
{
    if (!isRegularOrMissing(fileName))
        return;
    QFile file;
    if (!openForReading(file, fileName, anySize))
        return;
    if (const qint64 size = file.size(); size > maxReadLogBytes) {
        // Only its end is read: a last line without its end gets one before the new lines.
        char last = 0;
        if (!file.seek(size - 1) || file.read(&last, 1) != 1)
            return;
        m_savedLines = 0;
        m_savedBytes = size;
        m_endsOpen = last != '\r' && last != '\n';
        return;
    }
    const QByteArray bytes = file.read(maxReadLogBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > maxReadLogBytes)
        return;
    m_lines = splitLines(bytes);
    // A file already in CR LF form is appended to; any other is rewritten once on the first save.
    qsizetype expected = 0;
    for (const QByteArray &line : std::as_const(m_lines))
        expected += line.size() + LineEnd.size();
    bool crLfOnly = expected == bytes.size();
    if (crLfOnly) {
        qsizetype at = 0;
        for (const QByteArray &line : std::as_const(m_lines)) {
            at += line.size();
            if (bytes.mid(at, 2) != LineEnd) {
                crLfOnly = false;
                break;
            }
            at += 2;
        }
    }
    if (crLfOnly) {
        m_savedLines = m_lines.size();
        m_savedBytes = bytes.size();
    }
}

void ImportLog::addLog(const QString &text)
{
    if (m_released)
        return;
    // A name or value from a package or a map may hold a line break, or be megabytes long: one
    // step stays one line of a bounded length.
    const QString line = logTimeStamp(Clock::current().now()) + u' '
        + shortenedText(ControlChars::escaped(text), maxLogLineLength);
    m_lines.append(CodePage::toCp1250(line));
    save();
}

void ImportLog::release()
{
    m_released = true;
}

void ImportLog::save()
{
    if (!isRegularOrMissing(m_fileName))
        throw writeError(m_fileName, QStringLiteral("Není to obyčejný soubor."));
    if (m_savedLines >= 0) {
        QFileInfo info(m_fileName);
        if (info.size() >= m_savedBytes) {
            // Appended at the end of the file in one write: lines that another run appended
            // meanwhile stay where they are.
            QByteArray tail = m_endsOpen ? LineEnd : QByteArray();
            for (qsizetype i = m_savedLines; i < m_lines.size(); ++i)
                tail += m_lines.at(i) + LineEnd;
            QString reason;
            if (!CheckedWrite::append(m_fileName, tail, &reason))
                throw writeError(m_fileName, reason);
            m_savedLines = m_lines.size();
            m_savedBytes += tail.size();
            m_endsOpen = false;
            return;
        }
        // The file was shortened behind our back: write it whole.
    }
    // Written through a temporary file, so a failure leaves the old log as it was.
    QByteArray all;
    for (const QByteArray &line : std::as_const(m_lines))
        all += line + LineEnd;
    CheckedFile file(m_fileName);
    if (!file.open() || !file.write(all) || !file.commit())
        throw writeError(m_fileName, file.errorString());
    m_savedLines = m_lines.size();
    m_savedBytes = all.size();
    m_endsOpen = false;
}
