/*
 * Reads subkey names and text values from the Windows registry. Each query opens its own key,
 * reads it and closes it on return, so no handle is kept between calls. A key that cannot be
 * opened gives nullopt, which keeps it apart from a key without subkeys, whose answer is an empty
 * list.
 */
#include "platform/Registry.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <vector>

namespace {

// An open key of HKEY_LOCAL_MACHINE in the 32-bit view, where a 2009 game registers itself.
class OpenKey {
public:
    explicit OpenKey(const QString &keyPath)
    {
        // RegOpenKeyExW wants the path below the root key without a leading backslash.
        QString path = keyPath;
        while (path.startsWith(u'\\'))
            path.remove(0, 1);
        const std::wstring name = path.toStdWString();
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, name.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &m_key)
            != ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~OpenKey()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    // A copy would close the same handle a second time.
    OpenKey(const OpenKey &) = delete;
    OpenKey &operator=(const OpenKey &) = delete;

    HKEY handle() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

class WinRegistry : public Registry {
public:
    std::optional<QStringList> subkeyNames(const QString &keyPath) const override
    {
        OpenKey key(keyPath);
        if (!key.handle())
            return std::nullopt;
        QStringList names;
        wchar_t name[256]; // a key name has at most 255 characters
        for (DWORD index = 0;; ++index) {
            // Set anew in each round: the call takes the buffer size here and overwrites it with
            // the length of the name, without its null.
            DWORD length = 256;
            const LONG result = RegEnumKeyExW(key.handle(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (result == ERROR_NO_MORE_ITEMS)
                break;
            if (result != ERROR_SUCCESS)
                continue;
            names.append(QString::fromWCharArray(name, int(length)));
        }
        return names;
    }

    std::optional<QString> textValue(const QString &keyPath, const QString &valueName) const override
    {
        OpenKey key(keyPath);
        if (!key.handle())
            return std::nullopt;
        const std::wstring name = valueName.toStdWString();
        DWORD type = 0;
        DWORD size = 0;
        // The first call only asks for type and size in bytes; anything but REG_SZ, such as
        // REG_EXPAND_SZ, counts as no text.
        if (RegQueryValueExW(key.handle(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS
            || type != REG_SZ)
            return std::nullopt;
        // A size of 8 bytes gives 5 characters, one to spare.
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
        DWORD read = DWORD(buffer.size() * sizeof(wchar_t));
        if (RegQueryValueExW(key.handle(), name.c_str(), nullptr, &type,
                             reinterpret_cast<BYTE *>(buffer.data()), &read) != ERROR_SUCCESS
            || type != REG_SZ)
            return std::nullopt;
        // The stored text may or may not carry its terminating null.
        qsizetype length = qsizetype(read / sizeof(wchar_t));
        // "abc" stored with its null is 8 bytes, so length starts at 4 and ends at 3.
        while (length > 0 && buffer[size_t(length - 1)] == L'\0')
            --length;
        return QString::fromWCharArray(buffer.data(), length);
    }

    QString nativePath(const QString &registryPath) const override { return registryPath; }
};

} // namespace

std::unique_ptr<Registry> Registry::system()
{
    return std::make_unique<WinRegistry>();
}
