#pragma once

#include "app/LogSink.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// A log that keeps the lines it is given, without time stamps.
class ListLog : public LogSink {
public:
    void AddLog(const QString &text) override { lines.append(text); }
    QStringList lines;
};

namespace TestSupport {
QByteArray readFile(const QString &path);
// Writes a file, creating its folders.
void writeFile(const QString &path, const QByteArray &bytes);
// Empty when equal; otherwise a description naming the first differing offset.
QString describeDifference(const QByteArray &actual, const QByteArray &expected);
// A path with "/" written with the platform's separator.
QString native(const QString &path);
} // namespace TestSupport

// Sets environment variables for its lifetime (an empty optional unsets one), then restores them.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(std::initializer_list<std::pair<const char *, std::optional<QString>>> values);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

    void set(const char *name, const std::optional<QString> &value);

private:
    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

// A Wine prefix in a folder, as the game's installation under Wine leaves it: "system.reg",
// "dosdevices/c:" linked to "drive_c", and the user's documents folder
// "drive_c/users/<user>/Documents". Start-up finds the user by $USER; set it to user().
class FakeWinePrefix {
public:
    explicit FakeWinePrefix(const QString &folder, const QString &user = QStringLiteral("plodex"));

    const QString &folder() const { return m_folder; }
    const QString &user() const { return m_user; }
    // The real path of drive_c, as the registry's drive C: maps to it.
    QString driveC() const;
    QString documents() const;

    // An uninstall entry of HKEY_LOCAL_MACHINE. `value` is written after "DisplayIcon"= as is
    // (use quoted() for a plain string); wow64 puts it under Software\Wow6432Node.
    struct UninstallEntry {
        QString name;
        QByteArray value;
        bool wow64 = false;
    };
    // Writes "system.reg" holding the entries in this order.
    void writeUninstallEntries(const QList<UninstallEntry> &entries) const;
    void writeSystemReg(const QByteArray &text) const;

    // Creates an empty file at a Windows path on drive C: ("C:\\Games\\x.exe"); returns its real path.
    QString createFile(const QString &windowsPath) const;

    // A string value as Wine writes it: in quotes, with its escapes.
    static QByteArray quoted(const QString &text);

private:
    QString m_folder;
    QString m_user;
};

// QCOMPARE for byte strings that prints the first differing offset.
#define PLODEX_COMPARE_BYTES(actual, expected)                                                     \
    do {                                                                                           \
        const QString difference_ = TestSupport::describeDifference((actual), (expected));         \
        if (!difference_.isEmpty())                                                                \
            QFAIL(qPrintable(difference_));                                                        \
    } while (false)
