#pragma once

#include <QString>
#include <QStringList>

// What a package author learns about an extracted package, without touching any map.
struct PackageReport {
    QStringList findings; // "<path>: <what is wrong>", one a finding
    QStringList notes; // listed files and named placeholders used
};

// Checks the package folder's top level: one description, its root, name, price and containers,
// and the placeholders in merge order.
PackageReport checkPackage(const QString &folder);
