#pragma once

#include "map/LogSink.h"
#include "platform/Clock.h"

#include <QByteArray>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// A log that keeps the lines it is given, without time stamps.
class ListLog : public LogSink {
public:
    void addLog(const QString &text) override { lines.append(text); }
    QStringList lines;
};

// A clock standing still at a given moment, with given regional formats. While it lives it is the
// clock in use.
class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime time, QString dateFormat = QStringLiteral("d.M.yyyy"),
        QString timeFormat = QStringLiteral("H:mm:ss"));
    ~FixedClock() override;
    FixedClock(const FixedClock &) = delete;
    FixedClock &operator=(const FixedClock &) = delete;

    QDateTime now() const override { return m_time; }
    QString shortDateFormat() const override { return m_dateFormat; }
    QString longTimeFormat() const override { return m_timeFormat; }
    void setTime(const QDateTime &time) { m_time = time; }

private:
    QDateTime m_time;
    QString m_dateFormat;
    QString m_timeFormat;
};

namespace TestSupport {
// The options that start a program under strace here: the leak checker of a sanitized build
// cannot work in a traced process and would end it with an error of its own, so it is off there
// (the other checks stay).
inline QStringList straceStart()
{
    return { QStringLiteral("-f"), QStringLiteral("-E"),
        QStringLiteral("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1") };
}

// A file of the team's shared fixtures, relative to the shared folder ("fixtures/maps/x.i3d"). The
// folder is PLODEX_SHARED_DIR from the environment when set, else the one the build found
// (../shared beside the project, or the PLODEX_SHARED_DIR cache entry).
QString sharedPath(const QString &relative);
// What a command-line program wrote to a pipe, as text: UTF-8, its lines ending in "\n" (on
// Windows they end in CR LF, as text files there do).
QString programText(const QByteArray &bytes);
// What a command-line program printed and returned.
struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};
// Runs a program to its end (a test fails hard when it hangs); its output as programText().
ProgramRun runProgram(const QString &program, const QStringList &args,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// The environment for a program that must find no game and no real user folders of the machine
// running the tests: its home, Wine prefix, data and documents folders all below home.
QProcessEnvironment isolatedEnvironment(const QString &home);

QByteArray readFile(const QString &path);
// Every file and folder below a folder, hidden ones too, by its path relative to it: a file with
// its bytes, a folder as "<folder>", a link as "-> " and where it leads (never followed). Two
// equal results mean the folder is as it was, byte for byte.
QMap<QString, QByteArray> folderContents(const QString &folder);
// Writes a file, creating its folders.
void writeFile(const QString &path, const QByteArray &bytes);
// Empty when equal; otherwise a description naming the first differing offset.
QString describeDifference(const QByteArray &actual, const QByteArray &expected);
// A path with "/" written with the platform's separator.
QString native(const QString &path);
} // namespace TestSupport

// Skips the running test, naming the path it looked for, when a shared fixture is missing.
#define PLODEX_REQUIRE_SHARED(path)                                                                \
    do {                                                                                           \
        if (!QFileInfo::exists(path))                                                              \
            QSKIP(qPrintable(QStringLiteral("the shared fixture %1 is missing: put the shared "    \
                                            "folder at ../shared beside the project or set "       \
                                            "PLODEX_SHARED_DIR")                                   \
                                 .arg(path)));                                                     \
    } while (false)

// Sets environment variables for its lifetime (an empty optional unsets one), then restores them.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(
        std::initializer_list<std::pair<const char *, std::optional<QString>>> values);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

    void set(const char *name, const std::optional<QString> &value);

private:
    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

#ifdef Q_OS_UNIX
// Makes this process's writes past the given file size fail, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    qint64 m_oldLimit = 0;
    void (*m_oldHandler)(int) = nullptr;
};
#endif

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

    // Creates an empty file at a Windows path on drive C: ("C:\\Games\\x.exe"); returns its real
    // path.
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

// The sample game of the demo inside a fake prefix, in the shape scripts/make-demo-game.sh gives
// it: the uninstall entry naming "C:\Program Files\Agrimont 2009\Agrimont2009.exe", the game
// folder with data/maps/map01.i3d (a copy of mapSource), the two density maps the map names (copies
// of densityTemplate), the shaders folder with the two wheat foliage shaders, the foliage texture
// folder, and the user's mods folder.
struct SampleGame {
    QString folder; // the game folder, as start-up reports it
    QString mapFile; // data/maps/map01.i3d
    QString mapFolder; // data/maps
    QString textures; // data/maps/textures/foliage
    QString shaders; // data/maps/shaders
    QString modsFolder; // Documents/My Games/Agrimont2009/mods
};
SampleGame installSampleGame(
    const FakeWinePrefix &prefix, const QString &mapSource, const QString &densityTemplate);
