#include "platform/FileOps.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

namespace FileOps {

namespace {
constexpr qint64 CopyChunk = 1 << 20;

QFileInfoList rawEntries(const QString &folder)
{
    return QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
}

// Copies through a temporary file beside the target, so a failed copy leaves an existing target
// as it was and a missing target folder is never created.
bool copyContents(const QString &source, const QString &target, QDateTime *modified)
{
    QFile in(source);
    if (!QFileInfo(source).isFile() || !in.open(QIODevice::ReadOnly))
        return false;
    if (QFileInfo(target).isDir())
        return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(CopyChunk);
        if ((chunk.isEmpty() && in.error() != QFileDevice::NoError)
            || out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            return false;
        }
    }
    // Checked flush: commit() alone reports success after a short write.
    if (in.error() != QFileDevice::NoError || !out.flush()) {
        out.cancelWriting();
        return false;
    }
    if (!out.commit())
        return false;
    if (modified) {
        QFile written(target);
        if (!written.open(QIODevice::ReadWrite)
            || !written.setFileTime(*modified, QFileDevice::FileModificationTime))
            return false;
    }
    return true;
}

// Deletes what the folder holds; false at the first entry that cannot be deleted.
bool emptyInto(const QString &folder)
{
    for (const QFileInfo &entry : rawEntries(folder)) {
        const QString path = entry.absoluteFilePath();
        bool removed = false;
        if (entry.isSymbolicLink() || entry.isJunction()) {
            // A link to a folder is removed as a link; whatever it points to stays.
            removed = QFile::remove(path) || QDir().rmdir(path);
        } else if (entry.isDir()) {
            removed = emptyInto(path) && QDir().rmdir(path);
        } else {
            removed = QFile::remove(path);
        }
        if (!removed)
            return false;
    }
    return true;
}
} // namespace

bool fileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool folderExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool createFolder(const QString &path)
{
    return !path.isEmpty() && QDir().mkdir(path);
}

QList<Entry> listFolder(const QString &folder)
{
    QList<Entry> entries;
    if (folder.isEmpty())
        return entries;
    QList<std::pair<QString, Entry>> keyed;
    for (const QFileInfo &info : rawEntries(folder)) {
        Entry entry;
        entry.name = info.fileName();
        entry.isFolder = info.isDir();
        // Sockets, devices and dangling links stand in for what Windows marks as system entries.
        entry.isHidden = info.isHidden() || (!info.isDir() && !info.isFile());
        keyed.append({ entry.name.toUpper(), entry });
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        if (a.first != b.first)
            return a.first < b.first;
        return a.second.name < b.second.name;
    });
    entries.reserve(keyed.size());
    for (const auto &[key, entry] : keyed)
        entries.append(entry);
    return entries;
}

bool copyFileKeepingTime(const QString &source, const QString &target)
{
    QDateTime modified = QFileInfo(source).lastModified();
    return copyContents(source, target, &modified);
}

bool copyFile(const QString &source, const QString &target)
{
    return copyContents(source, target, nullptr);
}

void emptyFolder(const QString &folder)
{
    if (folderExists(folder))
        emptyInto(folder);
}

void startWriteBack(QFileDevice &file, qint64 offset, qint64 length)
{
#ifdef Q_OS_LINUX
    const int handle = file.handle();
    if (handle >= 0)
        sync_file_range(handle, offset, length, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(file)
    Q_UNUSED(offset)
    Q_UNUSED(length)
#endif
}

} // namespace FileOps
