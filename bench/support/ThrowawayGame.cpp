/*
 * Lays out a game folder for timed imports and supplies the environment and arguments that point a
 * run at it. The constructor makes only the home folder; reset() builds the rest, so it has to
 * come before an import that expects an unchanged game. The free functions do the file work.
 */
#include "bench/support/ThrowawayGame.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <stdexcept>

void copyToDisk(const QString &from, const QString &to)
{
    // QFile::copy() does not overwrite, so an older copy has to go first.
    QFile::remove(to);
    QFile copy(to);
    // The copy is opened again only to get a descriptor for fdatasync(), which returns once the
    // data is on the disk.
    if (!QFile::copy(from, to) || !copy.open(QIODevice::ReadWrite) || fdatasync(copy.handle()) != 0)
        throw std::runtime_error("cannot copy " + from.toStdString() + " to " + to.toStdString());
}

void writeBenchFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

void emptyFolder(const QString &path)
{
    QDir(path).removeRecursively();
    QDir().mkpath(path);
}

ThrowawayGame::ThrowawayGame(const QString &folder)
    : m_folder(folder)
{
    m_environment = QProcessEnvironment::systemEnvironment();
    const QString home = folder + QStringLiteral("/home");
    m_environment.insert(QStringLiteral("HOME"), home);
    m_environment.insert(QStringLiteral("WINEPREFIX"), home + QStringLiteral("/prefix"));
    m_environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/share"));
    m_environment.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), home + QStringLiteral("/docs"));
    QDir().mkpath(home);
}

void ThrowawayGame::reset(const QString &mapSource, const GeneratedMap &generated) const
{
    emptyFolder(game());
    const QString maps = game() + QStringLiteral("/data/maps/");
    QDir().mkpath(maps + QStringLiteral("textures/foliage"));
    QDir().mkpath(maps + QStringLiteral("shaders"));
    // The density map's name may hold folders of its own; path() drops the file name, so only its
    // parent folder is made.
    QDir().mkpath(QFileInfo(maps + generated.firstDensityMap).path());
    copyToDisk(mapSource, map());
    emptyFolder(mods());
    emptyFolder(temp());
    QFile::remove(log());
}

QStringList ThrowawayGame::importArguments(const QStringList &packages) const
{
    return QStringList { QStringLiteral("import") } + packages
        + QStringList { QStringLiteral("--game"), game(), QStringLiteral("--mods"), mods(),
              QStringLiteral("--temp"), temp(), QStringLiteral("--log"), log() };
}
