/*
 * Splits, joins and inspects paths purely as text, without looking at the disk; the folder and
 * file-name cuts share one backward search for the last delimiter, so they agree on where a path
 * divides.
 */
#include "platform/Paths.h"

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
    if (!folder.isEmpty() && isSlash(folder.back()))
        return folder;
    return folder + separator();
}

QString folderPart(const QString &path)
{
    qsizetype end = lastDelimiter(path);
    if (end < 0)
        return {};
    // "C:\maps\a.txt" gives "C:\maps", but in "C:\a.txt" the character before the separator is
    // ":", so the cut below keeps it and gives "C:\".
    if (isSlash(path.at(end)) && end > 0 && !isDelimiter(path.at(end - 1)))
        return path.left(end);
    return path.left(end + 1);
}

QString fileNamePart(const QString &path)
{
    // Without a delimiter the search gives -1, so the cut starts at 0 and returns the whole path.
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
    for (qsizetype i = fileName.size() - 1; i >= 0; --i) {
        const QChar c = fileName.at(i);
        // Stops "maps.old/readme" from yielding a folder's ".old/readme" as the extension.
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

} // namespace Paths
