#pragma once

#include <QString>

// Where the game's Wine installation keeps its C: drive and registry.
namespace WinePrefix {
// $WINEPREFIX when set, else ~/.wine.
QString folder();
// The user folder Wine makes for this account: drive_c/users/<login name>.
QString userFolder(const QString &prefix);
} // namespace WinePrefix
