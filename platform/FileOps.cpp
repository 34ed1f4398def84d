#include "platform/FileOps.h"

#include "platform/CheckedFile.h"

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
bool copyContents(const QString &source, const QString &target, QDateTime *modified, QString *error)
{
    const auto failed = [&](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    QFile in(source);
    if (!QFileInfo(source).isFile())
        return failed(QStringLiteral("No such file"));
    if (!in.open(QIODevice::ReadOnly))
        return failed(in.errorString());
    if (QFileInfo(target).isDir())
        return failed(QStringLiteral("Is a folder"));
    CheckedFile out(target);
    if (!out.open())
        return failed(out.errorString());
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(CopyChunk);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return failed(in.errorString());
        if (!out.write(chunk))
            return failed(out.errorString());
    }
    if (in.error() != QFileDevice::NoError)
        return failed(in.errorString());
    if (!out.commit())
        return failed(out.errorString());
    if (modified) {
        QFile written(target);
        if (!written.open(QIODevice::ReadWrite)
            || !written.setFileTime(*modified, QFileDevice::FileModificationTime))
            return failed(written.errorString());
    }
    return true;
}

// Deletes what the folder holds; false at the first entry that cannot be deleted.
bool emptyInto(const QString &folder, const QStringList &keep = {})
{
    for (const QFileInfo &entry : rawEntries(folder)) {
        if (keep.contains(entry.fileName()))
            continue;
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

bool copyFileKeepingTime(const QString &source, const QString &target, QString *error)
{
    QDateTime modified = QFileInfo(source).lastModified();
    return copyContents(source, target, &modified, error);
}

bool copyFile(const QString &source, const QString &target, QString *error)
{
    return copyContents(source, target, nullptr, error);
}

bool emptyFolder(const QString &folder, const QStringList &keep)
{
    if (!folderExists(folder))
        return true;
    return emptyInto(folder, keep);
}

QString freeName(const QString &path)
{
    QString candidate = path;
    for (int suffix = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++suffix)
        candidate = path + u'-' + QString::number(suffix);
    return candidate;
}

bool sameContent(const QString &a, const QString &b)
{
    QFile first(a);
    QFile second(b);
    if (first.size() != second.size() || !first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly))
        return false;
    while (!first.atEnd()) {
        const QByteArray chunk = first.read(CopyChunk);
        if (chunk.isEmpty() || second.read(chunk.size()) != chunk)
            return false;
    }
    return second.atEnd();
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
