/*
 * Asks the Windows shell for the documents and roaming application data folders, and falls back to
 * the home folder.
 */
#include "platform/ShellFolders.h"

#include <QDir>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shlobj.h>

namespace ShellFolders {

namespace {
// The folder's current path, not its default one.
QString shellFolder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    // S_FALSE, meaning a valid id whose folder does not exist, also takes the fallback.
    if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
        return QDir::toNativeSeparators(QDir::homePath());
    return QString::fromWCharArray(path);
}
} // namespace

QString documentsFolder()
{
    return shellFolder(CSIDL_PERSONAL);
}

QString appDataFolder()
{
    return shellFolder(CSIDL_APPDATA);
}

} // namespace ShellFolders
