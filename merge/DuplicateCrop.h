#pragma once

#include <QString>
#include <QStringList>

class MapDocument;

// A crop whose foliage sublayers the map already holds: importing it again would give the map a
// second sublayer of the same name, which the game does not expect.
struct CropInMap {
    QString crop; // the description's crop name
    QStringList found; // the sublayer names found, each as "<name> (vrstva N)"
    bool isEmpty() const { return found.isEmpty(); }
    // "oat (vrstva 1), oat_cut (vrstva 1)"
    QString where() const { return found.join(QStringLiteral(", ")); }
};

// Looks for the names of the description's FoliageSubLayer elements among the sublayers of the
// map's foliage layers (numbered from 1 in document order). Empty when none is there, or when
// the map or the description lack the places that hold them.
CropInMap findCropInMap(const MapDocument &map, const MapDocument &description);

// The reason given when an import ends because the crop is already there.
QString cropInMapReason(const CropInMap &crop);
// The question the wizard asks before it adds the crop a second time.
QString cropInMapQuestion(const CropInMap &crop);
