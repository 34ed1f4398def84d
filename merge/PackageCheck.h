#pragma once

#include <QString>
#include <QStringList>

// What a package author learns about an extracted package, without touching any map.
struct PackageReport {
    QStringList findings; // "<path>: <what is wrong>", one a finding
    QStringList notes; // listed files and named placeholders used
};

// Checks the package folder: names that Windows would not keep (windowsNameProblemIn), and at
// its top level one description, its root, name, price and containers, and the placeholders in
// merge order.
PackageReport checkPackage(const QString &folder);

class MapDocument;

// The findings about a read description, as checkPackage gives them and an import refuses on:
// its root, name, price and containers, the placeholders in merge order, and every file its
// Files name by filename, which must be among packageFiles (the file names at the package's top
// level, whose textures and shaders the import copies); a name found only in another Unicode
// form is said to be so. Empty when the merge can take it as it is.
QStringList checkDescription(const MapDocument &document, const QStringList &packageFiles);

// A name in a package folder that Windows would not keep as written.
struct NameProblem {
    QString path; // within the package, components joined by "/", control characters escaped
    QString reason; // as Paths::windowsNameProblem gives it; empty when every name is fine
};

// The first such name among the files and folders below the folder that an import copies (links
// and other special files are left out by it, and here).
NameProblem windowsNameProblemIn(const QString &folder);
