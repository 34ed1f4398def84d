#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// Read-only access to HKEY_LOCAL_MACHINE: the real registry (32-bit view) on Windows, the Wine
// prefix's system.reg on Linux.
class Registry {
public:
    virtual ~Registry() = default;
    // The names of the subkeys of a key path such as
    // "\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall", in enumeration order; nothing when
    // the key cannot be opened.
    virtual std::optional<QStringList> subkeyNames(const QString &keyPath) const = 0;
    // A text value; nothing when the key or value is missing or the value is not text.
    virtual std::optional<QString> textValue(
        const QString &keyPath, const QString &valueName) const = 0;
    // A path as the registry holds it turned into a path of this system (a Wine drive letter
    // mapped through the prefix's dosdevices); unchanged on Windows.
    virtual QString nativePath(const QString &registryPath) const = 0;

    // The registry of this system (on Linux the prefix from $WINEPREFIX, else ~/.wine).
    static std::unique_ptr<Registry> system();
#ifndef Q_OS_WIN
    static std::unique_ptr<Registry> winePrefix(const QString &prefixFolder);
#endif
};
