#pragma once

#include <QFile>
#include <QString>

#include <limits>

// Opens a file that comes from outside the program (a map, a package, a lock, a cache) for
// reading, without ever waiting on it: a named pipe, a device or a folder at the name is refused
// before anything is read from it, and so is a file larger than maxBytes. On success file is open
// (ReadOnly and the extra mode flags) and reads like any file; on failure it is closed and reason
// (if given) says why: the system's text, "Not a regular file" or "Larger than N bytes".
bool openForReading(QFile &file, const QString &path, qint64 maxBytes, QString *reason = nullptr,
    QIODevice::OpenMode extra = {});

// The reasons of a refusal that are not the system's, for callers that say them otherwise.
QString notRegularFileReason();
QString largerThanReason(qint64 maxBytes);

// No bound but the file's own size: for files that are read only in part (a header, the end).
constexpr qint64 anySize = std::numeric_limits<qint64>::max();
