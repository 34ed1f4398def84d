#include "platform/FileOps.h"

#include "platform/CheckedFile.h"
#include "platform/OpenForReading.h"
#include "platform/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <system_error>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#ifdef Q_OS_UNIX
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace FileOps {

namespace {
constexpr qint64 CopyChunk = 1 << 20;

QFileInfoList rawEntries(const QString &folder)
{
    return QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
}

#ifndef Q_OS_WIN
QStringList entryNames(const QString &folder, QDir::SortFlags sort)
{
    return QDir(folder.isEmpty() ? QStringLiteral(".") : folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, sort);
}

// The name with each code point folded as QString::compare(Qt::CaseInsensitive) folds it, so
// that two names that compare equal so have the same key.
QString foldedName(const QString &name)
{
    QString folded;
    folded.reserve(name.size());
    for (const char32_t codePoint : name.toUcs4()) {
        const char32_t folding = QChar::toCaseFolded(codePoint);
        folded.append(QString::fromUcs4(&folding, 1));
    }
    return folded;
}

bool namedExactly(const QString &folder, const QString &name)
{
    const QFileInfo info(folder.isEmpty() ? name : Paths::withSeparator(folder) + name);
    return info.exists() || info.isSymLink();
}

// The name of the entry of folder that name means: name itself when it exists, else the first
// entry whose name differs in letter case only; found is cleared when there is neither.
QString entryNamed(const QString &folder, const QString &name, bool &found)
{
    if (namedExactly(folder, name))
        return name;
    for (const QString &entry : entryNames(folder, QDir::Name)) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    found = false;
    return name;
}
#endif

template <typename EntryNamed>
QString resolvedWith(
    const QString &folder, const QString &relative, [[maybe_unused]] const EntryNamed &entryNamedIn)
{
    QStringList components;
    for (const QString &part :
        QString(relative).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        if (part == u"..") {
            if (!components.isEmpty())
                components.removeLast();
            continue;
        }
        components.append(part);
    }
    QString path = folder;
    [[maybe_unused]] bool found = true;
    for (const QString &part : std::as_const(components)) {
        QString name = part;
#ifndef Q_OS_WIN
        if (found)
            name = entryNamedIn(path, part, found);
#endif
        path = path.isEmpty() ? name : Paths::withSeparator(path) + name;
    }
    return path;
}

// Writes the source's bytes into the opened target; returns the reason of a failure, or nothing.
// stop, when given, ends the copy early (with a reason) once it is set.
QString writeContents(
    const QString &source, CheckedFile &out, const std::atomic<bool> *stop = nullptr)
{
    QFile in;
    if (!QFileInfo(source).isFile())
        return QStringLiteral("No such file");
    if (QString reason; !openForReading(in, source, anySize, &reason))
        return reason;
    if (!out.open())
        return out.errorString();
    // Read until the system says the end, and that end must be where the file's size said it
    // is: a read that ends early (the file shrank, or a failing disk) or a size that could not be
    // asked never passes for a whole copy.
    const qint64 expected = in.size();
    QByteArray chunk(CopyChunk, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        if (stop && stop->load(std::memory_order_relaxed))
            return QStringLiteral("Operation canceled");
        const qint64 got = in.read(chunk.data(), chunk.size());
        if (got < 0)
            return in.errorString();
        if (got == 0)
            break;
        if (!out.write(chunk.constData(), got))
            return out.errorString();
        total += got;
    }
    if (total != expected)
        return QStringLiteral("Read %1 bytes of a file of %2 bytes").arg(total).arg(expected);
    return QString();
}

// Gives the written copy its name and, when given, the modification time; the reason or nothing.
QString commitContents(CheckedFile &out, const QDateTime *modified)
{
    // This has to precede commit(), which is what applies the time.
    if (modified && modified->isValid())
        out.setModificationTime(*modified);
    if (!out.commit())
        return out.errorString();
    return QString();
}

// Copies through a temporary file beside the target, so a failed copy leaves an existing target
// as it was and a missing target folder is never created.
bool copyContents(const QString &source, const QString &target, QDateTime *modified, QString *error)
{
    if (QFileInfo(target).isDir()) {
        if (error)
            *error = QStringLiteral("Is a folder");
        return false;
    }
    CheckedFile out(target);
#ifdef Q_OS_UNIX
    struct stat status { };
    // stat() follows a link, so the bits come from the file whose bytes are copied: 0100640 masked
    // with 0777 gives 0640. If it fails, the default mode stays.
    if (::stat(QFile::encodeName(source).constData(), &status) == 0)
        out.setMode(status.st_mode & 0777);
#endif
    QString reason = writeContents(source, out);
    if (reason.isEmpty())
        reason = commitContents(out, modified);
    if (!reason.isEmpty()) {
        out.cancel();
        if (error)
            *error = reason;
        return false;
    }
    return true;
}

// Deletes what the folder holds; false at the first entry that cannot be deleted.
bool emptyInto(const QString &folder, const QStringList &keep = {})
{
    // The keep list is not passed down, so a kept name deeper in the tree is still deleted.
    for (const QFileInfo &entry : rawEntries(folder)) {
        if (keep.contains(entry.fileName()))
            continue;
        const QString path = entry.absoluteFilePath();
        bool removed = false;
        // This test must come before isDir(), which is also true for a link to a folder and would
        // lead the recursion into the folder behind it.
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

PathStatus pathStatus(const QString &path)
{
    using Kind = PathStatus::Kind;
    if (path.isEmpty())
        return { Kind::Missing, {} };
#ifdef Q_OS_WIN
    const QString native = QDir::toNativeSeparators(path);
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t *>(native.utf16()));
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return { Kind::Missing, {} };
        return { Kind::Unknown, qt_error_string(int(error)) };
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return { Kind::Link, {} };
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return { Kind::Folder, {} };
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return { Kind::Other, {} };
    return { Kind::File, {} };
#else
    struct stat status { };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        // ENOTDIR: a file stands where a folder on the way should be, so nothing has this name.
        if (errno == ENOENT || errno == ENOTDIR)
            return { Kind::Missing, {} };
        return { Kind::Unknown, qt_error_string(errno) };
    }
    if (S_ISLNK(status.st_mode))
        return { Kind::Link, {} };
    if (S_ISDIR(status.st_mode))
        return { Kind::Folder, {} };
    if (S_ISREG(status.st_mode))
        return { Kind::File, {} };
    return { Kind::Other, {} };
#endif
}

QString unknownStatusReason(const QString &path, const PathStatus &status)
{
    return QStringLiteral("nelze zjistit, zda \"%1\" existuje: %2").arg(path, status.error);
}

bool fileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool folderExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QString resolvedBelow(const QString &folder, const QString &relative)
{
#ifdef Q_OS_WIN
    return resolvedWith(folder, relative, nullptr);
#else
    return resolvedWith(folder, relative, entryNamed);
#endif
}

QString FolderNames::resolvedBelow(const QString &folder, const QString &relative)
{
#ifdef Q_OS_WIN
    return resolvedWith(folder, relative, nullptr);
#else
    return resolvedWith(
        folder, relative, [this](const QString &in, const QString &name, bool &found) {
            if (namedExactly(in, name))
                return name;
            auto listing = m_listings.find(in);
            if (listing == m_listings.end()) {
                // Of the entries that differ in letter case only, the first in the order of names
                // (code unit by code unit), as entryNamed() takes them.
                QHash<QString, QString> byFolded;
                for (const QString &entry : entryNames(in, QDir::NoSort)) {
                    QString &taken = byFolded[foldedName(entry)];
                    if (taken.isNull() || entry < taken)
                        taken = entry;
                }
                listing = m_listings.insert(in, byFolded);
            }
            const auto entry = listing->constFind(foldedName(name));
            if (entry != listing->cend())
                return *entry;
            found = false;
            return name;
        });
#endif
}

bool createFolder(const QString &path)
{
    // mkdir() needs an existing parent and also returns false when the folder is already there.
    return !path.isEmpty() && QDir().mkdir(path);
}

bool createFolderPath(const QString &path, bool userOnly)
{
    if (path.isEmpty())
        return false;
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(path));
    QStringList missing;
    // Climbs to the nearest existing level. With only "/a" present, "/a/b/c" collects "/a/b" and
    // "/a/b/c", in the order they must be created. A dangling link ends the climb too, as its name
    // is taken.
    for (QString at = folder; !QFileInfo::exists(at) && !QFileInfo(at).isSymLink();) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString &level : std::as_const(missing)) {
        // The mode is given at creation, so a private folder is never briefly open to others.
        // Levels that existed before keep their mode.
        const bool made = userOnly
            ? QDir().mkdir(
                level, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)
            : QDir().mkdir(level);
        // Another run may have made it meanwhile.
        if (!made && !QFileInfo(level).isDir())
            return false;
    }
    // Also catches a path that already existed as a file, for which the loop had nothing to
    // create.
    return QFileInfo(folder).isDir();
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
    // Upper-casing decides where "_" goes: "ab" comes before "a_b", because "B" is 0x42 and "_" is
    // 0x5F. Names such as "A" and "a" share a key and are ordered by their original form.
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

BackgroundCopy::BackgroundCopy(const QString &source, const QString &target)
    : m_source(source)
    , m_target(target)
    , m_out(target)
{
    const QFileInfo info(source);
    m_modified = info.lastModified();
    // No thread is started here; finish() later reports the stored reason.
    if (QFileInfo(target).isDir()) {
        m_error = QStringLiteral("Is a folder");
        return;
    }
    // The thread owns m_error and m_out while it runs; other methods may touch them only after
    // joining it.
    auto copy = [this] {
        m_error = writeContents(m_source, m_out, &m_stop);
        // The bytes go to the disk now, while the caller works; the final flush then finds
        // nothing left to wait for.
        if (m_error.isEmpty() && !m_out.flushToDisk())
            m_error = m_out.errorString();
    };
    try {
        m_thread = std::thread(copy);
    } catch (const std::system_error &) {
        // Without a thread the copy is made here; the constructor then takes longer, but finish()
        // works the same.
        copy();
    }
}

BackgroundCopy::~BackgroundCopy()
{
    // The order matters: the flag shortens the wait, and the join must come before cancel(), which
    // would otherwise work on a file still being written. Destroying a joinable thread would also
    // end the program.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (!m_finished)
        m_out.cancel();
}

bool BackgroundCopy::finish(QString *error)
{
    if (m_thread.joinable())
        m_thread.join();
    // Set on failure too, since this method then cancels the file itself.
    m_finished = true;
    QString reason = m_error;
    if (reason.isEmpty())
        reason = commitContents(m_out, &m_modified);
    if (reason.isEmpty())
        return true;
    m_out.cancel();
    if (error)
        *error = reason;
    return false;
}

bool emptyFolder(const QString &folder, const QStringList &keep)
{
    if (!folderExists(folder))
        return true;
    return emptyInto(folder, keep);
}

bool isLink(const QString &path)
{
    const QFileInfo info(path);
    return info.isSymLink() || info.isJunction();
}

bool copyLink(const QString &link, const QString &kept, QString *error)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(link);
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t size = ::readlink(name.constData(), target.data(), size_t(target.size()));
    // readlink() cuts a long target without an error, so a completely filled buffer counts as too
    // long; the longest accepted target is 4095 bytes.
    if (size < 0 || size >= target.size()) {
        if (error)
            *error = qt_error_string(size < 0 ? errno : ENAMETOOLONG);
        return false;
    }
    // readlink() adds no terminating null; truncating puts one where symlink() needs it.
    target.truncate(size);
    // The raw bytes are passed on, so a relative or dangling target is kept as it is. An existing
    // name at kept makes this fail.
    if (::symlink(target.constData(), QFile::encodeName(kept).constData()) != 0) {
        if (error)
            *error = qt_error_string(errno);
        return false;
    }
    return true;
#else
    QFile file(QFileInfo(link).symLinkTarget());
    if (!file.link(kept)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
#endif
}

bool leadsOutOf(const QString &folder, const QString &root)
{
    // Both sides are resolved, so a root that is itself reached through a link still matches its
    // own subfolders. The result is empty for a path that does not exist, which then gives false.
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    const QString resolvedRoot = QFileInfo(root).canonicalFilePath();
    return !resolved.isEmpty() && !resolvedRoot.isEmpty() && !isWithin(resolved, resolvedRoot);
}

bool isWithin(const QString &inner, const QString &outer)
{
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    if (inner.compare(outer, cs) == 0)
        return true;
    // The added separator keeps "/data/maps2" from counting as inside "/data/maps"; the root "/"
    // already ends with one.
    const QString prefix = outer.endsWith(u'/') ? outer : outer + u'/';
    return inner.startsWith(prefix, cs);
}

QList<UntextualEntry> untextualEntries(const QString &folder)
{
    QList<UntextualEntry> entries;
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(folder);
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return entries;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (QFile::encodeName(QFile::decodeName(name)) == name)
            continue;
        QString shown;
        for (qsizetype at = 0; at < name.size();) {
            // The longest run that reads as text is kept as it is, a byte that does not is written
            // out.
            qsizetype end = at;
            QString text;
            for (qsizetype next = at + 1; next <= name.size() && next - at <= 4; ++next) {
                const QByteArray part = name.mid(at, next - at);
                const QString decoded = QFile::decodeName(part);
                if (QFile::encodeName(decoded) == part) {
                    end = next;
                    text = decoded;
                    break;
                }
            }
            if (end > at) {
                shown += text;
                at = end;
            } else {
                shown += QStringLiteral("\\x")
                    + QString::number(uint(uchar(name.at(at))), 16)
                          .toUpper()
                          .rightJustified(2, u'0');
                ++at;
            }
        }
        struct stat info { };
        UntextualEntry found;
        found.shownName = shown;
        if (::fstatat(::dirfd(dir), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            found.isFile = S_ISREG(info.st_mode);
            found.size = info.st_size;
            found.modified = QDateTime::fromSecsSinceEpoch(info.st_mtime);
        }
        entries.append(found);
    }
    ::closedir(dir);
#else
    Q_UNUSED(folder);
#endif
    return entries;
}

QString freeName(const QString &path, QString *error)
{
    QString candidate = path;
    for (int suffix = 2;; ++suffix) {
        const PathStatus status = pathStatus(candidate);
        if (status.missing())
            return candidate;
        if (!status.known()) {
            if (error)
                *error = unknownStatusReason(candidate, status);
            return QString();
        }
        candidate = path + u'-' + QString::number(suffix);
    }
}

bool sameContent(const QString &a, const QString &b)
{
    QFile first;
    QFile second;
    if (!openForReading(first, a, anySize) || !openForReading(second, b, anySize))
        return false;
    // Both are read to their ends as the system reports them, never by their sizes: a size that
    // cannot be asked would make two different files look empty, and so the same.
    QByteArray one(CopyChunk, Qt::Uninitialized);
    QByteArray other(CopyChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 got = first.read(one.data(), one.size());
        if (got < 0)
            return false;
        qint64 matched = 0;
        while (matched < got) {
            const qint64 more = second.read(other.data() + matched, got - matched);
            if (more <= 0)
                return false;
            matched += more;
        }
        if (std::memcmp(one.constData(), other.constData(), size_t(got)) != 0)
            return false;
        if (got == 0) {
            char extra = 0;
            return second.read(&extra, 1) == 0;
        }
    }
}

void startWriteBack(QFileDevice &file, qint64 offset, qint64 length)
{
#ifdef Q_OS_LINUX
    const int handle = file.handle();
    // The result is ignored because this is only a hint; data that must survive a crash still
    // needs a real flush.
    if (handle >= 0)
        sync_file_range(handle, offset, length, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(file)
    Q_UNUSED(offset)
    Q_UNUSED(length)
#endif
}

} // namespace FileOps
