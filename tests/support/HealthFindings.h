#pragma once

// The map check's findings as tests compare them: an import must not add a problem that the map
// did not have before it.

#include "map/MapDocument.h"
#include "merge/MapHealth.h"
#include <QFileInfo>
#include <QStringList>

namespace TestSupport {

// The findings of the map check (plodex-cli verify) on a map in a game folder, each as "kind:
// text". Lines are left out: they move when an import adds elements above a finding.
inline QStringList healthFindings(const QString &mapFile, const QString &gameFolder)
{
    // As plodex-cli verify names the folders.
    const QFileInfo map(mapFile);
    QStringList found;
    for (const MapFinding &finding : checkMapHealth(MapDocument::loadWithLines(map.filePath()),
             map.absolutePath(), QFileInfo(gameFolder).absoluteFilePath()))
        found.append(findingKindName(finding.kind) + QStringLiteral(": ") + finding.text);
    return found;
}

// What the findings after hold that those before did not, a repeated finding counted as often
// as it occurs.
inline QStringList addedFindings(const QStringList &before, const QStringList &after)
{
    QStringList left = before;
    QStringList added;
    for (const QString &finding : after) {
        if (!left.removeOne(finding))
            added.append(finding);
    }
    return added;
}

} // namespace TestSupport
