/*
 * Puts together on disk the game, package and mods that an import test works on. The constructor
 * only works out paths; the other methods write files at those paths, and setUpForImport()
 * combines them into a game ready for an import. importArgs() builds the command line from the
 * same paths, so a run finds what was written here.
 */
#include "tests/support/GameFolder.h"

#include "tests/support/TestSupport.h"

#include <QDir>

// Members are initialised in the order the class declares them, and each path builds on earlier
// ones: dir, then game, maps and map. Moving a declaration could make a path read a member not yet
// constructed.
GameFolder::GameFolder(const QString &gameName)
    : game(dir.filePath(gameName))
    , maps(game + QStringLiteral("/data/maps"))
    , map(maps + QStringLiteral("/map01.i3d"))
    , textures(maps + QStringLiteral("/textures/foliage"))
    , shaders(maps + QStringLiteral("/shaders"))
    , package(dir.filePath(QStringLiteral("package")))
    , mods(dir.filePath(QStringLiteral("mods")))
    , temp(dir.filePath(QStringLiteral("temp")))
    , log(dir.filePath(QStringLiteral("plodex.log")))
{
}

QString GameFolder::path(const QString &relative) const
{
    return dir.filePath(relative);
}

void GameFolder::writeMap(const QByteArray &bytes) const
{
    TestSupport::writeFile(map, bytes);
}

void GameFolder::copyMap(const QString &source) const
{
    writeMap(TestSupport::readFile(source));
}

QByteArray GameFolder::mapBytes() const
{
    return TestSupport::readFile(map);
}

void GameFolder::addWheat(const QByteArray &density, const QByteArray &shader) const
{
    TestSupport::writeFile(maps + QStringLiteral("/map01/wheat_density.grle"), density);
    TestSupport::writeFile(shaders + QStringLiteral("/wheatFoliageShader.xml"), shader);
    TestSupport::writeFile(textures + QStringLiteral("/wheat_diffuse.dds"), "wheat");
}

void GameFolder::addUserMod() const
{
    TestSupport::writeFile(mods + QStringLiteral("/UserFavouriteMod.zip"), "the user's mod");
}

void GameFolder::setUpForImport(const QString &crop, const QString &mapSource) const
{
    // An empty mapSource, the default, selects full-layer.i3d.
    copyMap(
        mapSource.isEmpty() ? mergeDataFolder() + QStringLiteral("/full-layer.i3d") : mapSource);
    addWheat();
    addUserMod();
    addPackage(crop);
}

void GameFolder::makeFolders() const
{
    // mkpath() also makes the parents and accepts folders that exist, so this can follow the
    // methods that add files.
    for (const QString &folder : { textures, shaders, mods, temp })
        QDir().mkpath(folder);
}

void GameFolder::addCrop(const QString &folder, const QString &crop, const CropFiles &files)
{
    QByteArray description = files.description;
    // Every "rye" in the bytes is replaced, also inside longer words: for "oat", a name like
    // "ryeFoliage" would become "oatFoliage".
    if (description.isEmpty())
        description = ryeDescription().replace("rye", crop.toUtf8());
    TestSupport::writeFile(folder + u'/' + crop + QStringLiteral(".i3d"), description);
    // The default content carries the crop's name, "DDS rye" for rye, so the textures of two crops
    // differ.
    TestSupport::writeFile(folder + u'/' + crop + QStringLiteral("_diffuse.dds"),
        files.texture.isEmpty() ? "DDS " + crop.toUtf8() : files.texture);
    // An empty shader means no file at all, not an empty one; a shader already in the folder
    // stays.
    if (!files.shader.isEmpty())
        TestSupport::writeFile(
            folder + u'/' + crop + QStringLiteral("FoliageShader.xml"), files.shader);
}

void GameFolder::addPackage(const QString &crop, const CropFiles &files) const
{
    addCrop(package, crop, files);
}

QByteArray GameFolder::ryeDescription()
{
    return TestSupport::readFile(mergeDataFolder() + QStringLiteral("/rye.i3d"));
}

QString GameFolder::mergeDataFolder()
{
    // PLODEX_MERGE_DATA has to be defined by the build as a quoted string, because QStringLiteral
    // accepts only a literal.
    return QStringLiteral(PLODEX_MERGE_DATA);
}

QStringList GameFolder::importArgs(const QStringList &more) const
{
    return importArgsFrom(package, more);
}

QStringList GameFolder::importArgsFrom(const QString &source, const QStringList &more) const
{
    // The extra arguments go last, after each option has its value, so they cannot come between
    // the two.
    return QStringList { QStringLiteral("import"), source, QStringLiteral("--game"), game,
        QStringLiteral("--mods"), mods, QStringLiteral("--temp"), temp, QStringLiteral("--log"),
        log }
    + more;
}
