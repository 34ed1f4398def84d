#pragma once

#include <QString>
#include <QStringList>

// Where the game's Wine installation keeps its C: drive and registry.
namespace WinePrefix {
// The prefix in use: the one start-up chose (where it found the game), else $WINEPREFIX when set,
// else ~/.wine.
QString folder();
// Makes a prefix the one in use (its registry and its user's documents folder); an empty folder
// returns to the default.
void choose(const QString &prefix);

// The prefixes to search for the game, in this order: $WINEPREFIX, ~/.wine, the other ~/.wine*
// folders, the launchers' prefixes (~/Games/*, Bottles' bottles, also in its Flatpak home,
// PlayOnLinux' ~/.PlayOnLinux/wineprefix/*, Steam's compatdata/*/pfx). Only folders that hold a
// "system.reg" are listed, each once; names within one place are sorted.
QStringList candidates();

// The user folder Wine makes for this account: drive_c/users/<login name>.
QString userFolder(const QString &prefix);
} // namespace WinePrefix
