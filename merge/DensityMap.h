#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class LogSink;

// Names and paths of a new layer's density map, worked out from the first layer's density map
// file name F (relative to the game's "data\maps" folder, "/" between folders) and the new id N.
// The paths are found as the game finds them: "." and ".." taken as written, then each name
// without regard to letter case when its exact spelling does not exist.
struct DensityMapNames {
    QString newName; // F without its extension, "_", N, ".png"; keeps F's "/"
    QString oldPath; // game folder, data/maps, F
    QString oldGrlePath; // game folder, data/maps, F with the extension ".grle"
    QString oldPngPath; // game folder, data/maps, F with the extension ".png"
    QString newPath; // game folder, data/maps, newName
};

DensityMapNames densityMapNames(const QString &fileName, qint64 newId, const QString &gameFolder);

// The names under which a density map F is looked for, as densityMapWidth() does: F as written,
// then F with the extension ".grle", then with ".png".
QStringList densityMapCandidates(const QString &fileName);

// Whether the first layer's density map F and the new one named after it with the id N both lie
// inside the map folder. F comes from the map, which may come from anyone: "../../x.grle" would
// read and write files anywhere on the disk.
bool densityMapStaysInMapFolder(const QString &fileName, qint64 newId);

// The width of the first layer's density map: the PNG's width when the ".png" exists (raises
// PlodexError with the picture reader's text when it is no readable picture), else the width in
// the ".grle" header, else 4096.
int densityMapWidth(const DensityMapNames &names);

// The template for a width: data folder, ".grle", width, ".grle". Only the seven sizes 128 to
// 8192 ship; for other widths the path names a file that does not exist.
QString densityMapTemplate(const QString &dataFolder, int width);
bool isTemplateWidth(int width);

// Creates the new density map from the template of the first layer's size, logs the copy and
// returns the new name for the map's File element. A file of other content that already has the
// new name is first kept beside itself under the import's stamp, as a replaced copy is. When the
// copy fails, failure (if given) gets the reason: a map must not name a density map that is not
// there.
QString createDensityMap(const QString &fileName, qint64 newId, const QString &gameFolder,
    const QString &dataFolder, const QString &stamp, LogSink &log, QString *failure = nullptr);
