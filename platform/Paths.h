#pragma once

#include <QString>

// Path rules of the wizard. Paths stay Unicode end to end. Both "\" and "/" are accepted as
// separators on input; the platform's own separator ("\" on Windows, "/" elsewhere) is written.
namespace Paths {
QChar separator();

// The folder unchanged when it ends in "\" or "/", else the folder and the separator
// (an empty folder gives the separator alone).
QString withSeparator(const QString &folder);

// Up to the last "\", "/" or ":"; a final separator is dropped unless the character before it is
// "\", "/" or ":" (a file in a drive's root keeps the root with its separator).
QString folderPart(const QString &path);

// Everything after the last "\", "/" or ":".
QString fileNamePart(const QString &path);

// Joins a fixed relative part written with "\" (such as "data\maps") to a folder, with the
// platform's separator: join("G", "data\\maps") is "G/data/maps" on Linux.
QString join(const QString &folder, const QString &relative);

// The extension of a file name from its last "." on, upper-cased a-z only ("" when none).
QString upperExtension(const QString &fileName);

// Why Windows, and Wine for a Windows program, would not keep a file or folder of this name (one
// component of a path) as written: the name of a device ("CON", "nul.txt", "COM1.dds"), a final
// dot or blank (Windows drops it), or a character that Windows forbids in names
// (< > : " / \ | ? * and the control characters below 32). Empty when the name is fine. The
// reason quotes the name with its control characters escaped.
QString windowsNameProblem(const QString &name);
} // namespace Paths
