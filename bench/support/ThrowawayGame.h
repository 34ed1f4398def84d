#pragma once

#include "bench/map/MapGenerator.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A copy that is on the disk before the clock starts, so that no write-back of it runs during a
// timed run.
void copyToDisk(const QString &from, const QString &to);
// Writes a file, its folders made first; throws std::runtime_error when it cannot.
void writeBenchFile(const QString &path, const QByteArray &bytes);
// Removes a folder with what it holds and makes it anew, empty.
void emptyFolder(const QString &path);

// A game folder as the command line's import needs it, in a folder of its own: the map, the
// folders the crops' files go to, a mods folder, an empty temporary folder; and a home that
// holds no game and no Wine prefix, so that start-up finds nothing of this machine.
class ThrowawayGame {
public:
    explicit ThrowawayGame(const QString &folder);

    QString game() const { return m_folder + QStringLiteral("/game"); }
    QString map() const { return game() + QStringLiteral("/data/maps/map01.i3d"); }
    QStringList environment() const { return m_environment.toStringList(); }

    // The game as before any import: the map a fresh copy of the generated one, no backups, no
    // crop files, an empty mods folder, temporary folder and log.
    void reset(const QString &mapSource, const GeneratedMap &generated) const;

    // plodex-cli's arguments for an import of the packages, in this order, in one run.
    QStringList importArguments(const QStringList &packages) const;

private:
    QString mods() const { return m_folder + QStringLiteral("/mods"); }
    QString temp() const { return m_folder + QStringLiteral("/temp"); }
    QString log() const { return m_folder + QStringLiteral("/plodex.log"); }

    QString m_folder;
    QProcessEnvironment m_environment;
};
