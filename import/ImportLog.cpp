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
// An old log up to this size is looked through at the start and brought into CR LF form when
// needed (a run writes a few hundred lines); a larger one is only appended to, as it is. The CR
// LF form is bounded the same way: a log of short LF lines would come out up to twice its size.
constexpr qint64 maxReadLogBytes = qint64(16) << 20;
// The old log is read in blocks of this size; none of it is kept.
constexpr qint64 readBlockBytes = qint64(64) << 10;

// Lines end at CR LF, a lone CR or a lone LF; a last line without an end still counts. Counts
// the lines of a log read block by block and gives its CR LF form.
class LineEnds {
public:
    // Takes the next block; out (when given) gets its CR LF form.
    void feed(const char *data, qint64 size, QByteArray *out)
    {
        for (qint64 i = 0; i < size; ++i) {
            const char c = data[i];
            if (m_afterCr) {
                m_afterCr = false;
                if (c == '\n')
                    continue; // the end of CR LF, already given
                m_crLfOnly = false; // the CR before stood alone
            }
            if (c == '\r' || c == '\n') {
                if (out)
                    out->append(LineEnd);
                ++m_lines;
                m_crLfBytes += LineEnd.size();
                m_afterCr = c == '\r';
                if (c == '\n')
                    m_crLfOnly = false;
                m_open = false;
            } else {
                if (out)
                    out->append(c);
                ++m_crLfBytes;
                m_open = true;
            }
        }
    }
    // The end of the file: a last line without its end gets one.
    void finish(QByteArray *out)
    {
        if (m_afterCr)
            m_crLfOnly = false;
        m_afterCr = false;
        if (m_open) {
            if (out)
                out->append(LineEnd);
            ++m_lines;
            m_crLfBytes += LineEnd.size();
            m_crLfOnly = false;
            m_open = false;
        }
    }
    qint64 lines() const { return m_lines; }
    qint64 crLfBytes() const { return m_crLfBytes; }
    bool crLfOnly() const { return m_crLfOnly; }

private:
    qint64 m_lines = 0;
    qint64 m_crLfBytes = 0;
    bool m_crLfOnly = true;
    bool m_afterCr = false;
    bool m_open = false;
};

QString reasonOf(const QFileDevice &file)
{
    const QString reason = file.errorString();
    return reason.isEmpty() ? QStringLiteral("Unknown error") : reason;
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
    if (!isRegularOrMissing(fileName) || !QFileInfo::exists(fileName))
        return;
    QFile file;
    if (QString reason; !openForReading(file, fileName, anySize, &reason)) {
        // Not read, so never written whole: the new lines follow the old bytes.
        m_readProblem = reason;
        appendFromHere();
        return;
    }
    if (file.size() > maxReadLogBytes) {
        appendFromHere();
        return;
    }
    LineEnds ends;
    QByteArray block(readBlockBytes, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 got = file.read(block.data(), block.size());
        if (got < 0) {
            m_readProblem = reasonOf(file);
            appendFromHere();
            return;
        }
        if (got == 0)
            break;
        total += got;
        if (total > maxReadLogBytes) { // it grew meanwhile
            appendFromHere();
            return;
        }
        ends.feed(block.constData(), got, nullptr);
    }
    ends.finish(nullptr);
    m_oldLines = ends.lines();
    if (ends.crLfOnly()) {
        m_savedBytes = total;
        m_endsOpen = false;
    } else if (ends.crLfBytes() <= maxReadLogBytes) {
        m_rewrite = true;
    } else {
        appendFromHere();
    }
}

void ImportLog::addLog(const QString &text)
{
    const QMutexLocker writing(&m_writing);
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
    const QMutexLocker writing(&m_writing);
    m_released = true;
}

QString ImportLog::appendProblem() const
{
    if (!isRegularOrMissing(m_fileName))
        return QStringLiteral("Není to obyčejný soubor.");
    QFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return reasonOf(file);
    return QString();
}

void ImportLog::appendFromHere()
{
    const QFileInfo info(m_fileName);
    m_savedBytes = info.exists() ? info.size() : 0;
    m_endsOpen = false;
    if (m_savedBytes == 0)
        return;
    // Only the last byte is read: a last line without its end gets one before the new lines.
    // When even that cannot be read, the file is taken to end as every log line does.
    QFile file(m_fileName);
    char last = 0;
    if (file.open(QIODevice::ReadOnly) && file.seek(m_savedBytes - 1) && file.read(&last, 1) == 1)
        m_endsOpen = last != '\r' && last != '\n';
}

bool ImportLog::rewriteInCrLf()
{
    QFile old(m_fileName);
    if (!old.open(QIODevice::ReadOnly) || old.size() > maxReadLogBytes)
        return false;
    // Written through a temporary file, so a failure leaves the old log as it was.
    CheckedFile file(m_fileName);
    if (!file.open())
        throw writeError(m_fileName, file.errorString());
    LineEnds ends;
    QByteArray block(readBlockBytes, Qt::Uninitialized);
    QByteArray converted;
    for (;;) {
        const qint64 got = old.read(block.data(), block.size());
        if (got < 0) {
            file.cancel();
            return false;
        }
        converted.clear();
        if (got == 0)
            ends.finish(&converted);
        else
            ends.feed(block.constData(), got, &converted);
        if (ends.crLfBytes() > maxReadLogBytes) {
            file.cancel();
            return false;
        }
        if (!file.write(converted))
            throw writeError(m_fileName, file.errorString());
        if (got == 0)
            break;
    }
    // Closed before the new form takes its name: Windows replaces no file that is open.
    old.close();
    QByteArray tail;
    for (const QByteArray &line : std::as_const(m_lines))
        tail += line + LineEnd;
    if (!file.write(tail) || !file.commit())
        throw writeError(m_fileName, file.errorString());
    m_oldLines = ends.lines();
    m_rewrite = false;
    m_savedLines = m_lines.size();
    m_savedBytes = ends.crLfBytes() + tail.size();
    m_endsOpen = false;
    return true;
}

void ImportLog::save()
{
    if (!isRegularOrMissing(m_fileName))
        throw writeError(m_fileName, QStringLiteral("Není to obyčejný soubor."));
    if (m_rewrite) {
        if (rewriteInCrLf())
            return;
        // It can no longer be read, or its CR LF form is too large: appended to as it is.
        m_rewrite = false;
        appendFromHere();
    } else if (QFileInfo(m_fileName).size() < m_savedBytes) {
        // Shortened behind our back: this run's lines are appended again, all of them, to what
        // is there.
        appendFromHere();
        m_savedLines = 0;
    }
    // Appended at the end of the file in one write: lines that another run appended meanwhile
    // stay where they are.
    QByteArray tail = m_endsOpen ? LineEnd : QByteArray();
    for (qsizetype i = m_savedLines; i < m_lines.size(); ++i)
        tail += m_lines.at(i) + LineEnd;
    QString reason;
    if (!CheckedWrite::append(m_fileName, tail, &reason))
        throw writeError(m_fileName, reason);
    m_savedLines = m_lines.size();
    m_savedBytes += tail.size();
    m_endsOpen = false;
}
