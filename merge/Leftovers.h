#pragma once

#include <QDateTime>
#include <QStringList>

class LogSink;

// The temporary files that an import killed in its middle (or stopped by a power cut) left
// beside the files it was writing: a partial map, backup, texture or mod of up to the size of
// the file. The next run on the map (an import, a restore, a removal) removes them once it holds
// the map's lock.
namespace Leftovers {

// Removes, from the folders (not their subfolders), the temporary files of ours whose writing
// process has ended, and logs each removal. A file of the earlier form "<file>.<six letters or
// digits>", which names no writer, is removed only with the evidence of a dead run: deadRunSince
// is when the lock that such a run left on the map was taken (invalid when there was none), the
// file was made since then, it is named after a kind of file an import writes, and it is no copy
// of that file (the user's "map01.i3d.backup" stays). Links, folders and anything else stay.
// Returns the paths that could not be removed.
QStringList remove(const QStringList &folders, const QDateTime &deadRunSince, LogSink &log);

// The time of the lock file at lockPath, read before this run takes the lock: a lock file that is
// there then was left by a run that died, and this is when that run took it. Invalid when there
// is none.
QDateTime leftLockSince(const QString &lockPath);

// The folders a run on the map writes to: the map's folder and those below it (two levels, where
// the textures, the shaders and the density maps are) and the mods folder.
QStringList foldersOfRun(const QString &mapFolder, const QString &modsFolder);

} // namespace Leftovers
