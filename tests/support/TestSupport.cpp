/*
 * Gives the tests their surroundings: files, folder snapshots, child programs, environment
 * variables, a Wine prefix and a sample game inside it. The prefix writes its registry and its
 * files through writeFile(), and installSampleGame() builds on the prefix. ScopedEnvironment,
 * FixedClock and FileSizeLimit change state of the whole process and undo it in their destructors,
 * so their scope decides what other code sees. Setup that cannot be done, such as a file that
 * cannot be opened for writing, ends the test program through qFatal().
 */
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cctype>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace TestSupport {

QString sharedPath(const QString &relative)
{
    // A variable that is set but empty counts as not set, so the path compiled in is used then
    // too.
    const QString folder = qEnvironmentVariableIsEmpty("PLODEX_SHARED_DIR")
        ? QStringLiteral(PLODEX_SHARED_DIR)
        : qEnvironmentVariable("PLODEX_SHARED_DIR");
    return folder + QLatin1Char('/') + relative;
}

QString programText(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
#ifdef Q_OS_WIN
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    return text;
}

ProgramRun runProgram(
    const QString &program, const QStringList &args, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, args);
    // waitForFinished() also returns false when the program could not be started, so a missing
    // program ends here as well as one still running after 60 seconds; errorString() tells the two
    // apart.
    if (!process.waitForFinished(60000))
        qFatal("%s did not finish: %s", qPrintable(program), qPrintable(process.errorString()));
    return { process.exitCode(), programText(process.readAllStandardOutput()),
        programText(process.readAllStandardError()) };
}

QProcessEnvironment isolatedEnvironment(const QString &home)
{
    // Starts from the real environment so that PATH and the like stay usable; only the variables
    // that lead to user folders are redirected.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("WINEPREFIX"), home + QStringLiteral("/prefix"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/share"));
    environment.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), home + QStringLiteral("/docs"));
    // Set for the test process itself, this variable would otherwise be inherited by the child.
    environment.remove(QStringLiteral("PLODEX_TEST_FAIL_WRITE"));
    return environment;
}

QMap<QString, QByteArray> folderContents(const QString &folder)
{
    QMap<QString, QByteArray> contents;
    // QDir::System is needed for links whose target does not exist, which Qt leaves out otherwise.
    // Subdirectories without FollowSymlinks keeps the walk from entering linked folders.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString relative = QDir(folder).relativeFilePath(info.filePath());
        // Links are asked for first because isDir() follows a link: one that leads to a folder
        // would be recorded as "<folder>".
        if (info.isSymLink())
            contents.insert(relative, "-> " + QFile::encodeName(info.symLinkTarget()));
        else if (info.isDir())
            contents.insert(relative, "<folder>");
        else
            contents.insert(relative, readFile(info.filePath()));
    }
    return contents;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty result as an empty file; callers that need
    // the difference must check for it themselves.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
}

QString describeDifference(const QByteArray &actual, const QByteArray &expected)
{
    if (actual == expected)
        return {};
    // The arrays differ, so the loop ends at the first unequal byte or at the end of the shorter
    // one: "abc" against "abcd" gives offset 3.
    qsizetype offset = 0;
    while (offset < actual.size() && offset < expected.size() && actual[offset] == expected[offset])
        ++offset;
    // Shows up to 48 bytes starting 16 before the difference: offset 100 shows bytes 84 to 131,
    // offset 5 starts at 0. Percent encoding keeps binary bytes printable.
    auto around = [offset](const QByteArray &bytes) {
        const qsizetype from = qMax<qsizetype>(0, offset - 16);
        return QString::fromLatin1(bytes.mid(from, 48).toPercentEncoding(" <>/=\"?!-_.:[]()"));
    };
    // Both excerpts go into one arg() call, which replaces its markers together. With separate
    // calls a "%20" from the first excerpt could be taken for a marker by the second.
    return QStringLiteral("bytes differ at offset %1 (actual size %2, expected size %3)\n"
                          "  actual:   %4\n  expected: %5")
        .arg(offset)
        .arg(actual.size())
        .arg(expected.size())
        .arg(around(actual), around(expected));
}

} // namespace TestSupport

namespace TestSupport {
QString native(const QString &path)
{
    QString result = path;
#ifdef Q_OS_WIN
    result.replace(u'/', u'\\');
#endif
    return result;
}
} // namespace TestSupport

ScopedEnvironment::ScopedEnvironment(
    std::initializer_list<std::pair<const char *, std::optional<QString>>> values)
{
    for (const auto &[name, value] : values)
        set(name, value);
}

ScopedEnvironment::~ScopedEnvironment()
{
    // Newest first, so that a variable set more than once ends with its oldest value: for "a"
    // changed to "b" and then "c", "b" is put back first and "a" last.
    for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
}

void ScopedEnvironment::set(const char *name, const std::optional<QString> &value)
{
    // An empty optional records that the variable did not exist, which is not the same as one set
    // to an empty string; the destructor unsets the former.
    std::optional<QByteArray> old;
    if (qEnvironmentVariableIsSet(name))
        old = qgetenv(name);
    m_saved.append({ QByteArray(name), old });
    if (value)
        qputenv(name, value->toLocal8Bit());
    else
        qunsetenv(name);
}

FakeWinePrefix::FakeWinePrefix(const QString &folder, const QString &user)
    : m_folder(QDir::cleanPath(folder))
    , m_user(user)
{
    QDir root(m_folder);
    if (!root.mkpath(QStringLiteral("drive_c/users/") + user + QStringLiteral("/Documents"))
        || !root.mkpath(QStringLiteral("dosdevices")))
        qFatal("cannot create the Wine prefix in %s", qPrintable(m_folder));
    // The target is relative to the dosdevices folder in which the link lies, not to the working
    // directory.
    QFile::link(QStringLiteral("../drive_c"), m_folder + QStringLiteral("/dosdevices/c:"));
    // Leaves a readable "system.reg" without uninstall entries, so a prefix is complete even
    // before a game is registered.
    writeUninstallEntries({});
}

QString FakeWinePrefix::driveC() const
{
    // Links in the path of the prefix are resolved here, whereas documents() keeps the folder as
    // it was given. The constructor has made drive_c, without which the canonical path would be
    // empty.
    return QFileInfo(m_folder + QStringLiteral("/drive_c")).canonicalFilePath();
}

QString FakeWinePrefix::documents() const
{
    return m_folder + QStringLiteral("/drive_c/users/") + m_user + QStringLiteral("/Documents");
}

void FakeWinePrefix::writeUninstallEntries(const QList<UninstallEntry> &entries) const
{
    // The registry file doubles the backslashes in keys and strings, and C++ doubles them once
    // more, hence four in the source for one in the key.
    QByteArray text
        = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n"
          "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion] 1262304000\n"
          "#time=1d5a0b1c2d3e4f5\n\"ProgramFilesDir\"=\"C:\\\\Program Files\"\n\n";
    for (const UninstallEntry &entry : entries) {
        // The name serves as key and as display name. For the key, quoted() supplies the escapes
        // and its outer quotes are cut off again.
        const QByteArray software = entry.wow64 ? "Software\\\\Wow6432Node" : "Software";
        text += "[" + software + "\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\"
            + quoted(entry.name).mid(1).chopped(1) + "] 1262304000\n#time=1d5a0b1c2d3e4f5\n"
            + "\"DisplayName\"=" + quoted(entry.name) + "\n\"DisplayIcon\"=" + entry.value
            + "\n\"EstimatedSize\"=dword:00012000\n\n";
    }
    writeSystemReg(text);
}

void FakeWinePrefix::writeSystemReg(const QByteArray &text) const
{
    TestSupport::writeFile(m_folder + QStringLiteral("/system.reg"), text);
}

QString FakeWinePrefix::createFile(const QString &windowsPath) const
{
    // Drops the two characters of the drive without looking at them: "C:\Games\x.exe" becomes
    // "/Games/x.exe" below drive_c. A path such as "C:x.exe" has no leading separator and gets one
    // below.
    QString relative = windowsPath.mid(2);
    relative.replace(u'\\', u'/');
    const QString path
        = driveC() + (relative.startsWith(u'/') ? QString() : QStringLiteral("/")) + relative;
    TestSupport::writeFile(path, QByteArray());
    return path;
}

QByteArray FakeWinePrefix::quoted(const QString &text)
{
    QByteArray out = "\"";
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\\' || c == u'"') {
            out += '\\';
            out += char(c);
        } else if (c == u'\n') {
            out += "\\n";
        } else if (c < 0x20 || c > 0x7e) {
            // A hex digit after the escape would be read as part of it, so the number is then
            // padded to its full four digits: U+0159 before "e" gives \x0159e, before "t" the
            // shorter \x159t.
            const bool hexFollows = i + 1 < text.size() && isxdigit(text.at(i + 1).toLatin1());
            out += "\\x" + QByteArray::number(c, 16).rightJustified(hexFollows ? 4 : 0, '0');
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

FixedClock::FixedClock(QDateTime time, QString dateFormat, QString timeFormat)
    : m_time(std::move(time))
    , m_dateFormat(std::move(dateFormat))
    , m_timeFormat(std::move(timeFormat))
{
    Clock::install(this);
}

FixedClock::~FixedClock()
{
    // A clock installed after this one stays in use; only the current clock withdraws itself.
    if (&Clock::current() == this)
        Clock::install(nullptr);
}

#ifdef Q_OS_UNIX
FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    m_oldLimit = qint64(limit.rlim_cur);
    // By default the signal for exceeding the limit ends the process. Once it is ignored, the
    // write fails with an error that the tested code can handle.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays as read, so the destructor may raise
    // the soft one again without special rights.
    limit.rlim_cur = rlim_t(bytes);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        qFatal("cannot limit the file size");
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    // The limit is lifted before the signal handler returns, so no write in between can meet the
    // limit with the default action.
    limit.rlim_cur = rlim_t(m_oldLimit);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_oldHandler);
}
#endif

SampleGame installSampleGame(
    const FakeWinePrefix &prefix, const QString &mapSource, const QString &densityTemplate)
{
    const QString executable = QStringLiteral("C:\\Program Files\\Agrimont 2009\\Agrimont2009.exe");
    SampleGame game;
    // createFile() returns a path below the resolved drive_c, so the paths built on the folder are
    // resolved as well. The executable is empty at first and gets its content just below.
    game.folder = QFileInfo(prefix.createFile(executable)).path();
    TestSupport::writeFile(
        game.folder + QStringLiteral("/Agrimont2009.exe"), "MZ Agrimont 2009 demo\n");
    prefix.writeUninstallEntries(
        { { QStringLiteral("Agrimont 2009"), FakeWinePrefix::quoted(executable) } });

    game.mapFolder = game.folder + QStringLiteral("/data/maps");
    game.mapFile = game.mapFolder + QStringLiteral("/map01.i3d");
    game.textures = game.mapFolder + QStringLiteral("/textures/foliage");
    game.shaders = game.mapFolder + QStringLiteral("/shaders");
    game.modsFolder = prefix.documents() + QStringLiteral("/My Games/Agrimont2009/mods");

    // readFile() gives empty bytes for a missing file, so the check below catches a wrong path
    // before a useless map is written.
    const QByteArray map = TestSupport::readFile(mapSource);
    const QByteArray density = TestSupport::readFile(densityTemplate);
    if (map.isEmpty() || density.isEmpty())
        qFatal(
            "the sample game needs %s and %s", qPrintable(mapSource), qPrintable(densityTemplate));
    TestSupport::writeFile(game.mapFile, map);
    for (const char *name : { "fruit_density.grle", "grass_density.grle" })
        TestSupport::writeFile(
            game.mapFolder + QStringLiteral("/map01/") + QLatin1String(name), density);
    for (const char *name : { "wheatFoliageShader.xml", "cuttedWheatFoliageShader.xml" })
        TestSupport::writeFile(game.shaders + u'/' + QLatin1String(name),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CustomShader version=\"2\"/>\n");
    QDir().mkpath(game.textures);
    QDir().mkpath(game.modsFolder);
    return game;
}
