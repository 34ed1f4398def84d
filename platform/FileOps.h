#pragma once

#include "platform/CheckedFile.h"

#include <QDateTime>
#include <QFileDevice>
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <thread>

namespace FileOps {
// What a name is, asked of the system without following a link there.
struct PathStatus {
    enum class Kind {
        Missing,
        File,
        Folder,
        Link, // a symbolic link or a junction, also one that leads nowhere
        Other, // a device, a pipe, a socket
        // The system could not tell (a failing disk, no permission to look): the name may hold
        // anything, so nothing may be written over it.
        Unknown,
    };
    Kind kind = Kind::Missing;
    QString error; // the system's reason when Unknown
    bool missing() const { return kind == Kind::Missing; }
    bool known() const { return kind != Kind::Unknown; }
};
PathStatus pathStatus(const QString &path);
// Why a step stops at a name the system cannot tell about: the path and the system's reason.
QString unknownStatusReason(const QString &path, const PathStatus &status);

// A file exists at the path (a folder does not count). A name the system cannot tell about
// counts as no file: where a decision to replace or keep depends on it, use pathStatus().
bool fileExists(const QString &path);
bool folderExists(const QString &path);
// The path that relative (components separated by "\\" or "/") names below folder, found the way
// Windows, and Wine for a Windows program, find files: "." is dropped and ".." goes up one
// component, never above folder; then each component is taken by its exact name when that
// exists, else by the first entry of its folder whose name differs in letter case only, else as
// written (as are the ones after it). Joined with the platform's separator; folder itself is kept
// as given. On Windows, whose file systems ignore case themselves, the names stay as written.
QString resolvedBelow(const QString &folder, const QString &relative);

// resolvedBelow() for many names: each folder a name differing in letter case is looked for in
// is listed once, the first time, and its listing kept. For a check that looks up every file a
// map names (a map made on Windows may name thousands of one folder in another letter case);
// entries added to or removed from a folder after its listing are not seen.
class FolderNames {
public:
    QString resolvedBelow(const QString &folder, const QString &relative);

private:
    // Of every entry name folded to its letter case, the entry found for it.
    QHash<QString, QHash<QString, QString>> m_listings;
};

// Creates one folder level; false on failure.
bool createFolder(const QString &path);
// Creates the folder with every missing folder above it; true when it exists afterwards. With
// userOnly, what is created is open to the user alone (mode 0700), as a user's data folders are.
bool createFolderPath(const QString &path, bool userOnly);

struct Entry {
    QString name;
    bool isFolder = false;
    bool isHidden = false; // hidden or system
};

// The entries of a folder (without "." and ".."), sorted as Windows lists an NTFS folder: names
// compared after upper-casing, code unit by code unit, equal ones by their original form.
// An unreadable or missing folder gives an empty list.
QList<Entry> listFolder(const QString &folder);

// A folder's entries whose names are no valid text in the system's file name encoding (bytes that
// are not UTF-8), which listFolder() and QDir leave out: each with its name shown, those bytes
// written as "\xHH", and its size and modification time. Always empty on Windows.
struct UntextualEntry {
    QString shownName;
    qint64 size = 0;
    QDateTime modified;
    bool isFile = false;
};
QList<UntextualEntry> untextualEntries(const QString &folder);

// Copies a whole file, replacing the target, and gives the target the source's modification time.
// A new target gets the source's permission bits (a private file stays private); a replaced one
// keeps its own. A link at the target's name is replaced, never written through. Never creates
// folders. Any error gives false, with the reason in error; an existing target then stays as it
// was.
bool copyFileKeepingTime(const QString &source, const QString &target, QString *error = nullptr);

// Copies a whole file, replacing the target; the target gets the time of the copy.
bool copyFile(const QString &source, const QString &target, QString *error = nullptr);

// A copy that keeps the source's modification time, made on another thread while the caller
// goes on: the bytes are written and flushed to the disk under a temporary name beside the
// target, and only finish() gives the copy its name. Dropped unfinished, it leaves nothing behind
// (it stops early and removes what it wrote). The source must not change meanwhile.
class BackgroundCopy {
public:
    BackgroundCopy(const QString &source, const QString &target);
    ~BackgroundCopy();
    BackgroundCopy(const BackgroundCopy &) = delete;
    BackgroundCopy &operator=(const BackgroundCopy &) = delete;

    // Waits for the copy and gives it the target's name, replacing the target. Any error gives
    // false, with the reason in error; an existing target then stays as it was.
    bool finish(QString *error = nullptr);

private:
    QString m_source;
    QString m_target;
    CheckedFile m_out;
    QDateTime m_modified;
    QString m_error;
    std::atomic<bool> m_stop { false };
    bool m_finished = false;
    std::thread m_thread;
};

// The name is a symbolic link (also one that leads nowhere).
bool isLink(const QString &path);
// Makes a link at kept that leads where the link at link leads (the same text), so that a link
// that is about to be replaced can be put back. False with the reason in error on failure.
bool copyLink(const QString &link, const QString &kept, QString *error = nullptr);

// The path is outer or lies below it, compared as the system compares names (without regard to
// letter case on Windows). Both are clean absolute paths with "/" between folders.
bool isWithin(const QString &inner, const QString &outer);

// The folder, with every link on its way followed, lies outside root (also resolved): a file
// written into it would land outside root. A folder that does not exist counts as inside.
bool leadsOutOf(const QString &folder, const QString &root);

// The first of "<path>", "<path>-2", "<path>-3", ... that names nothing yet. Empty, with the
// system's reason in error, when a name cannot be told to be free.
QString freeName(const QString &path, QString *error = nullptr);

// Both files exist and hold the same bytes.
bool sameContent(const QString &a, const QString &b);

// Asks the system to start writing length bytes of the file from offset to the disk, without
// waiting; a later flush then has less to wait for. Does nothing where the system has no such
// request.
void startWriteBack(QFileDevice &file, qint64 offset, qint64 length);

// Deletes every file and subfolder of the folder except the top-level entries named in keep; the
// folder itself stays. Links are removed, never followed. Stops at the first entry that cannot be
// deleted and returns false; a missing folder counts as empty.
bool emptyFolder(const QString &folder, const QStringList &keep = {});
} // namespace FileOps
