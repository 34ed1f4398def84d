#include "platform/WinePrefix.h"

#include <QDir>

#include <pwd.h>
#include <unistd.h>

namespace WinePrefix {

QString folder()
{
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    if (!prefix.isEmpty())
        return prefix;
    return QDir::homePath() + QStringLiteral("/.wine");
}

QString userFolder(const QString &prefix)
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME");
    if (user.isEmpty()) {
        if (const passwd *entry = getpwuid(getuid()))
            user = QString::fromLocal8Bit(entry->pw_name);
    }
    return prefix + QStringLiteral("/drive_c/users/") + user;
}

} // namespace WinePrefix
