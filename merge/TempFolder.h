#pragma once

#include <QList>
#include <QString>

// The temporary folder that a package is unpacked into is emptied before and after every import.
// Plodex empties only a folder it made for itself: such a folder carries a marker file, which
// emptying keeps.
namespace TempFolder {

// The marker's file name inside the folder.
QString markerName();

// Whether a folder that the user named may serve: a missing one (it will be created), an empty
// one or a marked one. Anything else (a folder with files of its own, a file) is refused: returns
// the reason, empty when the folder may serve. Changes nothing.
QString refusal(const QString &folder);

// Readies the folder for use: creates it when missing and marks it when it is not yet. Returns
// the reason when that fails.
QString adopt(const QString &folder);

// Deletes everything in the folder except the marker. Returns the reason when something could
// not be deleted (the folder must then not be used), empty when the folder is empty now.
QString empty(const QString &folder);

// A path the temporary folder must keep clear of.
struct Kept {
    QString path;
    bool isFolder = true; // a folder may be neither inside nor around the temporary folder
};

// Compares the temporary folder with the paths after resolving links: it must not be a kept
// folder, lie inside one or hold one, nor hold a kept file. Returns the reason, or empty.
QString overlapProblem(const QString &folder, const QList<Kept> &kept);

// Compares a file that a run writes to (what: "the log") with the paths after resolving links:
// it must not be a kept file nor lie inside a kept folder. Returns the reason, or empty.
QString fileOverlapProblem(const QString &file, const QString &what, const QList<Kept> &kept);

} // namespace TempFolder
