/*
 * Splits and joins paths purely as text, without asking the disk, and checks whether a name is
 * usable on Windows. Both slashes and the colon count as delimiters on every platform, so a
 * Windows path is split the same way on Linux; folder, file name and extension all rest on that
 * one test. The name check returns the first problem it meets as a message.
 */
#include "platform/Paths.h"

#include "platform/ControlChars.h"

#include <QStringList>

#include <algorithm>

namespace Paths {

namespace {
bool isSlash(QChar c)
{
    return c == u'\\' || c == u'/';
}

bool isDelimiter(QChar c)
{
    return isSlash(c) || c == u':';
}

qsizetype lastDelimiter(const QString &path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (isDelimiter(path.at(i)))
            return i;
    }
    return -1;
}
} // namespace

QChar separator()
{
#ifdef Q_OS_WIN
    return u'\\';
#else
    return u'/';
#endif
}

QString withSeparator(const QString &folder)
{
    // An empty folder gets a separator too, so the result is then the separator alone.
    if (!folder.isEmpty() && isSlash(folder.back()))
        return folder;
    return folder + separator();
}

QString folderPart(const QString &path)
{
    qsizetype end = lastDelimiter(path);
    if (end < 0)
        return {};
    // The slash after a folder name is dropped, but one that marks a root is kept: "C:\maps\a.txt"
    // gives "C:\maps", while "C:\a.txt" gives "C:\", "/a" gives "/" and "C:a" gives "C:".
    if (isSlash(path.at(end)) && end > 0 && !isDelimiter(path.at(end - 1)))
        return path.left(end);
    return path.left(end + 1);
}

QString fileNamePart(const QString &path)
{
    // Without a delimiter the index is -1, so mid(0) returns the whole path.
    return path.mid(lastDelimiter(path) + 1);
}

QString join(const QString &folder, const QString &relative)
{
    QString tail = relative;
    tail.replace(u'\\', separator());
    return withSeparator(folder) + tail;
}

QString upperExtension(const QString &fileName)
{
    // Searching from the end finds the last dot, and a delimiter met first ends the search:
    // "a.tar.gz" gives ".GZ", "maps.old/readme" gives nothing.
    for (qsizetype i = fileName.size() - 1; i >= 0; --i) {
        const QChar c = fileName.at(i);
        if (isDelimiter(c))
            return {};
        if (c == u'.') {
            QString extension = fileName.mid(i);
            for (QChar &letter : extension) {
                if (letter >= u'a' && letter <= u'z')
                    letter = QChar(letter.unicode() - 'a' + 'A');
            }
            return extension;
        }
    }
    return {};
}

namespace {
// The part that Windows compares with its device names: up to the first dot, final blanks dropped.
// "nul .txt" opens the null device as "nul" does.
QString deviceStem(const QString &name)
{
    // Without a dot indexOf() gives -1, for which left() returns the whole name.
    QString stem = name.left(name.indexOf(u'.'));
    while (stem.endsWith(u' '))
        stem.chop(1);
    return stem.toUpper();
}

bool isDeviceName(const QString &name)
{
    static const QStringList devices { QStringLiteral("CON"), QStringLiteral("PRN"),
        QStringLiteral("AUX"), QStringLiteral("NUL"), QStringLiteral("CONIN$"),
        QStringLiteral("CONOUT$") };
    const QString stem = deviceStem(name);
    if (devices.contains(stem))
        return true;
    // COM0 to COM9 and LPT0 to LPT9, and with a superscript 1, 2 or 3.
    if (stem.size() != 4
        || !(stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))))
        return false;
    // Exactly four characters get here: "com1.txt" has the stem "COM1" and is reserved, "COM10" is
    // not.
    const QChar digit = stem.at(3);
    return (digit >= u'0' && digit <= u'9') || digit == u'\u00b9' || digit == u'\u00b2'
        || digit == u'\u00b3';
}

bool isForbiddenInNames(QChar c)
{
    return c.unicode() < 32 || QStringView(u"<>:\"/\\|?*").contains(c);
}
} // namespace

QString windowsNameProblem(const QString &name)
{
    const QString quoted = u'"' + ControlChars::escaped(name) + u'"';
    if (const auto forbidden = std::find_if(name.cbegin(), name.cend(), isForbiddenInNames);
        forbidden != name.cend())
        return QStringLiteral("jméno %1 obsahuje znak %2, který Windows ve jménech nepovoluje")
            .arg(quoted, ControlChars::escaped(QString(*forbidden)));
    if (name.endsWith(u'.') || name.endsWith(u' '))
        return QStringLiteral("jméno %1 končí tečkou nebo mezerou, kterou Windows ze jména vypustí")
            .arg(quoted);
    if (isDeviceName(name))
        return QStringLiteral("jméno %1 je ve Windows vyhrazené pro zařízení").arg(quoted);
    return QString();
}

} // namespace Paths
