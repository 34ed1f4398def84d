/*
 * Parses a Wine prefix's system.reg once, while the object is constructed, and answers key and
 * value lookups from memory, so later changes to the file are not seen. load() walks the lines,
 * unescapes names and text with readEscaped() and collects values under the key that keyFor()
 * finds or adds. Lookups fold the case of the requested path, and viewsOf() turns it into one or
 * two paths to try in order. Only nativePath() goes back to the disk, to follow the prefix's drive
 * links.
 */
#include "platform/Registry.h"

#include "platform/FileOps.h"
#include "platform/HexDigit.h"
#include "platform/OpenForReading.h"
#include "platform/WinePrefix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSet>

// HKEY_LOCAL_MACHINE as Wine keeps it in the prefix's "system.reg":
//   WINE REGISTRY Version 2
//   [Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Game] 1262304000
//   "DisplayIcon"="C:\\Games\\Agrimont 2009\\Agrimont2009.exe"
// Sections appear in the order in which the registry enumerates its keys.

namespace {

constexpr qint64 maxSystemRegBytes = qint64(64) << 20;

struct Value {
    // Empty for the key's default value, which the file writes as "@=".
    QString foldedName;
    bool isText = false; // a plain string; expandable, multi, binary and numbers are not text
    QString text;
};

struct Key {
    QString path; // as written, components separated by a single "\"
    // Lookups compare this form; path keeps the spelling that subkeyNames() hands out.
    QString foldedPath;
    QList<Value> values;
};

// Reads Wine's escaped text from `at` up to the unescaped `terminator` (or the end of the line when
// the terminator is null). Returns false when the terminator is missing.
bool readEscaped(QStringView line, qsizetype &at, QChar terminator, QString &out)
{
    out.clear();
    while (at < line.size()) {
        const QChar c = line.at(at);
        if (!terminator.isNull() && c == terminator) {
            ++at;
            return true;
        }
        if (c != u'\\') {
            out.append(c);
            ++at;
            continue;
        }
        // A backslash at the very end of the line has nothing to escape, so the text counts as
        // unterminated.
        if (++at >= line.size())
            return false;
        const QChar e = line.at(at++);
        switch (e.unicode()) {
        case 'a':
            out.append(QChar(0x07));
            break;
        case 'b':
            out.append(QChar(0x08));
            break;
        case 'e':
            out.append(QChar(0x1b));
            break;
        case 'f':
            out.append(QChar(0x0c));
            break;
        case 'n':
            out.append(QChar(0x0a));
            break;
        case 'r':
            out.append(QChar(0x0d));
            break;
        case 't':
            out.append(QChar(0x09));
            break;
        case 'v':
            out.append(QChar(0x0b));
            break;
        // Up to four hex digits form one UTF-16 unit: "\x41g" gives "A" and then a plain "g".
        // Without any digit the "x" itself is kept.
        case 'x': {
            int code = 0;
            int digits = 0;
            while (digits < 4 && at < line.size() && hexDigitValue(line.at(at).unicode()) >= 0) {
                code = code * 16 + hexDigitValue(line.at(at++).unicode());
                ++digits;
            }
            out.append(digits ? QChar(char16_t(code)) : e);
            break;
        }
        default:
            // One to three octal digits: "\101" runs 1, 8, 65 and gives "A".
            if (e >= u'0' && e <= u'7') {
                int code = e.unicode() - '0';
                for (int digits = 1; digits < 3 && at < line.size(); ++digits) {
                    const QChar d = line.at(at);
                    if (d < u'0' || d > u'7')
                        break;
                    code = code * 8 + (d.unicode() - '0');
                    ++at;
                }
                out.append(QChar(char16_t(code)));
            } else {
                // Escaped backslashes, quotes and brackets land here, which is why they do not end
                // the text.
                out.append(e);
            }
        }
    }
    return terminator.isNull();
}

class WineRegistry : public Registry {
public:
    explicit WineRegistry(const QString &prefix)
        : m_prefix(prefix)
    {
        load(prefix + QStringLiteral("/system.reg"));
    }

    // Scans all sections, since a key may be known only through a deeper one: for "software\a",
    // the section "software\a\b\c" opens the key and yields "b". Names from the first view come
    // first, and a name present in both views is listed once. A key without subkeys gives an empty
    // list, not nothing.
    std::optional<QStringList> subkeyNames(const QString &keyPath) const override
    {
        QStringList names;
        QSet<QString> folded; // an Uninstall key may have tens of thousands of subkeys
        bool opened = false;
        for (const QString &candidate : viewsOf(keyPath)) {
            const QString prefix = candidate + u'\\';
            for (const Key &key : m_keys) {
                if (key.foldedPath == candidate) {
                    opened = true;
                    continue;
                }
                // The prefix ends in a backslash, so a sibling whose name merely begins alike does
                // not match.
                if (!key.foldedPath.startsWith(prefix))
                    continue;
                opened = true;
                const qsizetype start = prefix.size();
                qsizetype end = key.foldedPath.indexOf(u'\\', start);
                if (end < 0)
                    end = key.foldedPath.size();
                const QString foldedName = key.foldedPath.mid(start, end - start);
                if (!folded.contains(foldedName)) {
                    folded.insert(foldedName);
                    names.append(key.path.mid(start, end - start));
                }
            }
        }
        if (!opened)
            return std::nullopt;
        return names;
    }

    std::optional<QString> textValue(
        const QString &keyPath, const QString &valueName) const override
    {
        const QString foldedName = valueName.toCaseFolded();
        for (const QString &candidate : viewsOf(keyPath)) {
            const auto found = m_byPath.constFind(candidate);
            if (found == m_byPath.cend())
                continue;
            for (const Value &value : m_keys.at(*found).values) {
                // The first value of that name decides: one that is not text ends the search
                // without trying the next view. Only a missing key or value moves on to it.
                if (value.foldedName == foldedName)
                    return value.isText ? std::optional<QString>(value.text) : std::nullopt;
            }
        }
        return std::nullopt;
    }

    QString nativePath(const QString &registryPath) const override
    {
        // Anything that does not begin with an ASCII letter and a colon is returned unchanged.
        if (registryPath.size() < 2 || registryPath.at(1) != u':' || !registryPath.at(0).isLetter()
            || registryPath.at(0).unicode() > 127)
            return registryPath;
        const QString drive
            = m_prefix + QStringLiteral("/dosdevices/") + registryPath.at(0).toLower() + u':';
        // Resolves the drive's link; the result is empty when the drive does not exist, and the
        // caller then gets an empty path.
        const QString root = QFileInfo(drive).canonicalFilePath();
        if (root.isEmpty())
            return {};
        // Windows finds names without regard to case, and ".." stops at the drive's root.
        return FileOps::resolvedBelow(root, registryPath.mid(2));
    }

private:
    // Drops leading, trailing and doubled backslashes and folds case, the same form that keyFor()
    // stores as foldedPath. The two must stay in step or lookups miss.
    static QString normalized(const QString &keyPath)
    {
        return keyPath.toCaseFolded().split(u'\\', Qt::SkipEmptyParts).join(u'\\');
    }

    // The 32-bit view: a program of a 64-bit prefix's Wow6432Node first, then the shared key.
    static QStringList viewsOf(const QString &keyPath)
    {
        const QString path = normalized(keyPath);
        const QString software = QStringLiteral("software\\");
        const QString wow = QStringLiteral("software\\wow6432node");
        // "\SOFTWARE\Foo" becomes "software\wow6432node\foo", then "software\foo". A path already
        // at or below Wow6432Node is left alone, so that the node is not inserted twice.
        if (path.startsWith(software) && path != wow && !path.startsWith(wow + u'\\'))
            return { wow + u'\\' + path.mid(software.size()), path };
        return { path };
    }

    void load(const QString &fileName)
    {
        // A prefix's registry holds a few MB; it is held several times over while it is read, so
        // a larger one is skipped as one that cannot be read. Reading one byte more than the
        // bound tells a file that grew meanwhile.
        QFile file;
        if (!openForReading(file, fileName, maxSystemRegBytes))
            return;
        QString text;
        {
            const QByteArray bytes = file.read(maxSystemRegBytes + 1);
            if (bytes.size() > maxSystemRegBytes || file.error() != QFileDevice::NoError)
                return;
            text = QString::fromUtf8(bytes);
        }
        // The views below point into text, which must stay alive and unchanged throughout the
        // loop.
        QStringView rest(text);
        bool first = true;
        Key *current = nullptr;
        bool continuing = false;
        QString name;
        QString data;
        while (!rest.isEmpty()) {
            qsizetype end = rest.indexOf(u'\n');
            if (end < 0)
                end = rest.size();
            QStringView line = rest.left(end);
            // The last line may lack a newline; end + 1 would then lie past the text.
            rest = rest.mid(qMin(end + 1, rest.size()));
            if (line.endsWith(u'\r'))
                line.chop(1);
            if (first) {
                first = false;
                // Without this header nothing is loaded, and every key lookup reports nothing.
                if (!line.startsWith(u"WINE REGISTRY Version 2"))
                    return;
                continue;
            }
            if (continuing) {
                // Continuation lines of a hex value are skipped unread, up to and including the
                // first that does not end in a backslash.
                continuing = line.endsWith(u'\\');
                continue;
            }
            if (line.startsWith(u'[')) {
                qsizetype at = 1;
                // Values after a malformed header are dropped instead of being added to the
                // previous key.
                current = nullptr;
                if (!readEscaped(line, at, u']', name))
                    continue;
                // Points into m_keys, which an append may move. That is harmless because keys are
                // added only by this call, which replaces the pointer at once.
                current = &keyFor(name);
                continue;
            }
            if (!current || !(line.startsWith(u'"') || line.startsWith(u"@=")))
                continue;
            Value value;
            qsizetype at = 1;
            if (line.startsWith(u'"')) {
                if (!readEscaped(line, at, u'"', name) || at >= line.size() || line.at(at) != u'=')
                    continue;
                value.foldedName = name.toCaseFolded();
            }
            // Both forms arrive with `at` on the "=": a named value just past its closing quote,
            // the default value at index 1.
            ++at;
            const QStringView content = line.mid(at);
            if (content.startsWith(u'"')) {
                ++at;
                // Text without its closing quote is still recorded, but as a value that is not
                // text.
                value.isText = readEscaped(line, at, u'"', data);
                if (value.isText)
                    value.text = data;
            } else if (content.startsWith(u"hex")) {
                continuing = content.endsWith(u'\\');
            }
            current->values.append(value);
        }
    }

    // A section that appears twice shares one Key, so its values are gathered in file order under
    // the first spelling.
    Key &keyFor(const QString &path)
    {
        const QString clean = path.split(u'\\', Qt::SkipEmptyParts).join(u'\\');
        const QString folded = clean.toCaseFolded();
        const auto found = m_byPath.constFind(folded);
        if (found != m_byPath.cend())
            return m_keys[*found];
        // The size before the append is the new key's index. Indexes, unlike pointers, stay valid
        // as the list grows.
        m_byPath.insert(folded, m_keys.size());
        m_keys.append(Key { clean, folded, {} });
        return m_keys.last();
    }

    QString m_prefix;
    QList<Key> m_keys;
    QHash<QString, qsizetype> m_byPath;
};

} // namespace

std::unique_ptr<Registry> Registry::winePrefix(const QString &prefixFolder)
{
    return std::make_unique<WineRegistry>(prefixFolder);
}

std::unique_ptr<Registry> Registry::system()
{
    return winePrefix(WinePrefix::folder());
}
