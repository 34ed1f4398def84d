#pragma once

#include <QString>
#include <cstdint>

// Writes a map scene file of about targetBytes shaped like the game's real maps: an iso-8859-1
// declaration and a blank line, thousands of files and materials, a deep scene of transform
// groups and shapes, a terrain with several foliage layers, user attributes; some sections with
// CR LF line ends, the rest LF. The same seed gives the same file. Returns the bytes written.
qint64 generateMap(const QString &path, qint64 targetBytes, uint32_t seed = 2009);
