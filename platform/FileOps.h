#pragma once

#include <QFileDevice>
#include <QString>
#include <QStringList>

namespace FileOps {
// A file exists at the path (a folder does not count).
bool fileExists(const QString &path);
bool folderExists(const QString &path);
// Creates one folder level; false on failure.
bool createFolder(const QString &path);

struct Entry {
    QString name;
    bool isFolder = false;
    bool isHidden = false; // hidden or system
};

// The entries of a folder (without "." and ".."), sorted as Windows lists an NTFS folder: names
// compared after upper-casing, code unit by code unit, equal ones by their original form.
// An unreadable or missing folder gives an empty list.
QList<Entry> listFolder(const QString &folder);

// Copies a whole file, replacing the target, and gives the target the source's modification time.
// Never creates folders. Any error gives false, with the reason in error; an existing target then
// stays as it was.
bool copyFileKeepingTime(const QString &source, const QString &target, QString *error = nullptr);

// Copies a whole file, replacing the target; the target gets the time of the copy.
bool copyFile(const QString &source, const QString &target, QString *error = nullptr);

// The first of "<path>", "<path>-2", "<path>-3", ... that names nothing yet.
QString freeName(const QString &path);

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
