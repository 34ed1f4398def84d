#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// What a crop's package holds.
struct CropFiles {
    QByteArray description; // empty: the merge tests' rye.i3d, every "rye" in it the crop's name
    QByteArray texture; // empty: "DDS " and the crop's name
    QByteArray shader = QByteArrayLiteral("<shader/>"); // empty: the package has none
};

// A fake game in a temporary folder, laid out as a run finds one: the game folder (<dir>/game
// unless named otherwise) with data/maps/map01.i3d, and beside the game what a run is given: a
// crop's package as a folder, the user's mods folder, the temporary folder and the log. It starts
// empty but for the temporary folder; a test adds what it needs, and the folder goes with it.
class GameFolder {
public:
    explicit GameFolder(const QString &gameName = QStringLiteral("game"));
    GameFolder(const GameFolder &) = delete;
    GameFolder &operator=(const GameFolder &) = delete;

    QTemporaryDir dir;
    const QString game; // the game folder
    const QString maps; // data/maps
    const QString map; // data/maps/map01.i3d
    const QString textures; // data/maps/textures/foliage, where a crop's textures go
    const QString shaders; // data/maps/shaders
    const QString package; // <dir>/package
    const QString mods; // <dir>/mods
    const QString temp; // <dir>/temp
    const QString log; // <dir>/plodex.log

    // A path in the temporary folder, beside the game.
    QString path(const QString &relative) const;

    void writeMap(const QByteArray &bytes) const;
    // The map becomes a copy of a file (the merge tests' maps, a shared one).
    void copyMap(const QString &source) const;
    QByteArray mapBytes() const;

    // The game's own wheat, as the merge tests' maps name it: its density map
    // (map01/wheat_density.grle), its shader and its texture.
    void addWheat(const QByteArray &density = QByteArrayLiteral("GRLE\x01"),
        const QByteArray &shader = QByteArrayLiteral("<game's shader/>")) const;
    // A mod of the user's own in the mods folder (UserFavouriteMod.zip), which no run touches.
    void addUserMod() const;
    // The usual game of an import: the merge tests' map with a full first foliage layer (or a copy
    // of mapSource), the game's wheat, the user's mod, and crop's package in package.
    void setUpForImport(
        const QString &crop = QStringLiteral("rye"), const QString &mapSource = QString()) const;
    // The empty folders a crop's files are copied into: textures, shaders, mods and temp.
    void makeFolders() const;

    // A crop's package files in a folder: its description <crop>.i3d, its texture
    // <crop>_diffuse.dds and its shader <crop>FoliageShader.xml.
    static void addCrop(const QString &folder, const QString &crop = QStringLiteral("rye"),
        const CropFiles &files = {});
    // The same in package.
    void addPackage(const QString &crop = QStringLiteral("rye"), const CropFiles &files = {}) const;
    // The merge tests' description of rye.
    static QByteArray ryeDescription();
    // The merge tests' data folder (maps, descriptions, density maps).
    static QString mergeDataFolder();

    // "import" of a source (default: package) into the game, with the mods, temporary folder and
    // log here, then more.
    QStringList importArgs(const QStringList &more = {}) const;
    QStringList importArgsFrom(const QString &source, const QStringList &more = {}) const;
};
