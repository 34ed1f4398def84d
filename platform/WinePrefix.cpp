/*
 * Holds one process-wide choice of Wine prefix and lists the folders that could be chosen. The
 * list is built from the environment and known places under the home folder, then filtered down to
 * real, distinct prefixes. A choice, once made, outranks the environment when the prefix in use is
 * asked for. It is kept without a lock, so it must not be changed while another thread reads it.
 */
#include "platform/WinePrefix.h"

#include <QDir>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

namespace WinePrefix {

namespace {
QString &chosen()
{
    // Created on first use and handed out by reference, so reading and choosing work on the same
    // string.
    static QString prefix;
    return prefix;
}

bool holdsRegistry(const QString &folder)
{
    return QFileInfo(folder + QStringLiteral("/system.reg")).isFile();
}

// The subfolders of a folder whose names match the pattern, sorted, each followed by the tail.
QStringList subfolders(
    const QString &folder, const QString &pattern, const QString &tail = QString())
{
    QStringList found;
    const QDir dir(folder);
    // Hidden is needed for names such as ".wine64". A folder that does not exist gives an empty
    // list, so absent launchers need no check.
    for (const QString &name :
        dir.entryList({ pattern }, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        found.append(dir.filePath(name) + tail);
    return found;
}
} // namespace

QString folder()
{
    if (!chosen().isEmpty())
        return chosen();
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (!prefix.isEmpty())
        return prefix;
    return QDir::homePath() + QStringLiteral("/.wine");
}

void choose(const QString &prefix)
{
    chosen() = prefix;
}

QStringList candidates()
{
    const QString home = QDir::homePath();
    QStringList places;
    if (const QString prefix = qEnvironmentVariable("WINEPREFIX"); !prefix.isEmpty())
        places.append(prefix);
    places.append(home + QStringLiteral("/.wine"));
    // This pattern matches ".wine" again, and $WINEPREFIX may name any of these folders too; the
    // loop below drops the repeats.
    places += subfolders(home, QStringLiteral(".wine*"));
    places += subfolders(home + QStringLiteral("/Games"), QStringLiteral("*"));
    places
        += subfolders(home + QStringLiteral("/.local/share/bottles/bottles"), QStringLiteral("*"));
    places += subfolders(
        home + QStringLiteral("/.var/app/com.usebottles.bottles/data/bottles/bottles"),
        QStringLiteral("*"));
    places += subfolders(home + QStringLiteral("/.PlayOnLinux/wineprefix"), QStringLiteral("*"));
    places += subfolders(home + QStringLiteral("/.steam/steam/steamapps/compatdata"),
        QStringLiteral("*"), QStringLiteral("/pfx"));
    places += subfolders(home + QStringLiteral("/.local/share/Steam/steamapps/compatdata"),
        QStringLiteral("*"), QStringLiteral("/pfx"));

    QStringList prefixes;
    QStringList
        seen; // by their real paths: ~/.steam/steam is often a link to the other Steam folder
    for (const QString &place : std::as_const(places)) {
        if (!holdsRegistry(place))
            continue;
        // The registry check has passed, so the place exists and has a real path. The first
        // spelling met is the one reported, which makes the order above matter.
        const QString real = QFileInfo(place).canonicalFilePath();
        if (seen.contains(real))
            continue;
        seen.append(real);
        prefixes.append(QDir::cleanPath(place));
    }
    return prefixes;
}

QString userFolder(const QString &prefix)
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME");
    if (user.isEmpty()) {
        // Reached when the environment names no user; the account database is then asked by the
        // real user id.
        if (const passwd *entry = getpwuid(getuid()))
            user = QString::fromLocal8Bit(entry->pw_name);
    }
    return prefix + QStringLiteral("/drive_c/users/") + user;
}

} // namespace WinePrefix
