#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Names of ZIP entries: their text encoding and where they may be unpacked.
namespace ZipNames {

// Code page 437, the encoding of names without the UTF-8 flag (general-purpose bit 11).
QString fromCp437(const QByteArray &bytes);
QString decode(const QByteArray &rawName, bool utf8Flag);

struct EntryPath {
    bool safe = false;
    bool isFolder = false; // the name ends with a separator
    QStringList components; // the folders and the file below the target folder
};

// Splits a decoded entry name at "/" and "\" (Windows packers write both). Names that are
// absolute, carry a drive letter or a ":", contain a ".." component or name nothing are unsafe:
// unpacking them could write outside the target folder.
EntryPath split(const QString &name);

} // namespace ZipNames
