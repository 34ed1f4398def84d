/*
 * Builds imitation Wine prefixes in a temporary folder and checks where the start-up code finds
 * the game, the mods folder and the temporary folder. Rows of text go through entriesFrom() into a
 * prefix's uninstall entries, createFile() puts the files they name on its drive C:, and the
 * search then runs on a Registry object directly or through detectStartup() and findAllGames().
 * The latter two depend on the process environment, so their tests hold a ScopedEnvironment around
 * the calls. Each test function and data row starts from the fresh folder and prefix that init()
 * makes.
 */
#include "import/ImportState.h"
#include "import/Startup.h"
#include "platform/Registry.h"
#include "platform/WinePrefix.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Stands for an empty result in the expected column, whose other values are appended to the
// drive's folder. An empty text there would mean the root of drive C:, so it cannot say that
// nothing is found.
const QString NotFound = QStringLiteral("<not found>");

// "Name|C:\path" is an entry with a plain string; "Name|=raw" writes the value as given;
// a name starting with "wow:" lands under Software\Wow6432Node.
QList<FakeWinePrefix::UninstallEntry> entriesFrom(const QStringList &rows)
{
    QList<FakeWinePrefix::UninstallEntry> entries;
    for (const QString &row : rows) {
        QString name = row.section(u'|', 0, 0);
        const QString icon = row.section(u'|', 1);
        // Read before the mark is cut off: "wow:Wow" becomes the name "Wow" with this flag set.
        const bool wow64 = name.startsWith("wow:");
        if (wow64)
            name = name.mid(4);
        // A raw value brings its own quotes and type prefix, so a row can hold something other
        // than a plain string. Only the equals sign is taken off; doubled backslashes in it stay
        // as they are.
        const QByteArray value
            = icon.startsWith(u'=') ? icon.mid(1).toUtf8() : FakeWinePrefix::quoted(icon);
        entries.append({ name, value, wow64 });
    }
    return entries;
}
} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void init();
    void registrySearch_data();
    void registrySearch();
    void gameInDriveRoot();
    void noRegistryFile();
    void detectWithWinePrefix();
    void detectWithoutPrefixDocuments_data();
    void detectWithoutPrefixDocuments();
    void defaultPrefixInHome();
    void prefixSearch_data();
    void prefixSearch();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeWinePrefix> m_prefix;
};

// Runs before each test function and each data row. Replacing the temporary folder removes the old
// one with the previous prefix in it, so no entry or file of one row is left for the next.
void TestStartup::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_prefix = std::make_unique<FakeWinePrefix>(m_dir->filePath("prefix"));
}

// Together the rows fix the rule of the match: the value must contain Agrimont2009.exe in this
// spelling and, taken whole, name an existing file, whose folder is the result. An entry that
// fails is passed over and the next one is tried.
void TestStartup::registrySearch_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("files"); // created on drive C:
    QTest::addColumn<QString>("expected"); // the game folder below drive_c
    const QString game = "C:\\Games\\AG\\Agrimont2009.exe";

    QTest::newRow("found") << QStringList { "Agrimont 2009|" + game } << QStringList { game }
                           << "/Games/AG";
    QTest::newRow("other programs first")
        << QStringList { "Editor|C:\\Tools\\editor.exe", "Agrimont 2009|" + game }
        << QStringList { "C:\\Tools\\editor.exe", game } << "/Games/AG";
    // The names run against the alphabet and the files are created in the opposite order, so only
    // the order of the entries can give "/Two".
    QTest::newRow("two matches: first wins")
        << QStringList { "Zeta|C:\\Two\\Agrimont2009.exe", "Alpha|C:\\One\\Agrimont2009.exe" }
        << QStringList { "C:\\One\\Agrimont2009.exe", "C:\\Two\\Agrimont2009.exe" } << "/Two";
    QTest::newRow("first match missing on disk") << QStringList { "A|C:\\Gone\\Agrimont2009.exe",
        "B|" + game } << QStringList { game } << "/Games/AG";
    // The value is taken as a path with ",0" still on it. No file has that name, although the game
    // itself is there.
    QTest::newRow("icon index appended")
        << QStringList { "G|" + game + ",0" } << QStringList { game } << NotFound;
    // The file exists in just this spelling, so it is the letter case of the name that rules the
    // entry out.
    QTest::newRow("lower-case name")
        << QStringList { "G|C:\\Games\\AG\\agrimont2009.exe" }
        << QStringList { "C:\\Games\\AG\\agrimont2009.exe" } << NotFound;
    // The name is looked for in the whole value, folders included. The result is the folder of the
    // icon file, here the one holding setup.ico.
    QTest::newRow("name elsewhere in an existing file")
        << QStringList { "G|C:\\Games\\Agrimont2009.exe tools\\setup.ico" }
        << QStringList { "C:\\Games\\Agrimont2009.exe tools\\setup.ico" }
        << "/Games/Agrimont2009.exe tools";
    QTest::newRow("file missing") << QStringList { "G|" + game } << QStringList {} << NotFound;
    // Creating x below it makes Agrimont2009.exe a folder. A bare test for existence would accept
    // that; the entry has to name a file.
    QTest::newRow("folder named like the game")
        << QStringList { "G|C:\\Games\\Agrimont2009.exe" }
        << QStringList { "C:\\Games\\Agrimont2009.exe\\x" } << NotFound;
    QTest::newRow("expandable string is not text")
        << QStringList { "A|=str(2):\"C:\\\\Games\\\\AG\\\\Agrimont2009.exe\"",
               "B|C:\\Other\\Agrimont2009.exe" }
        << QStringList { game, "C:\\Other\\Agrimont2009.exe" } << "/Other";
    // The entry says GAMES\ag and the disk Games/AG. The result has the disk's spelling, without
    // which the path could not be opened on a file system that tells case apart.
    QTest::newRow("case differs on disk") << QStringList { "G|C:\\GAMES\\ag\\Agrimont2009.exe" }
                                          << QStringList { game } << "/Games/AG";
    // The game above its drive's root would be a file of the machine outside the prefix.
    QTest::newRow("parents above the drive's root")
        << QStringList { "G|C:\\..\\..\\..\\Games\\AG\\Agrimont2009.exe" } << QStringList { game }
        << "/Games/AG";
    // Wow is second in the list and still wins, so the entries under Wow6432Node are searched
    // before the plain ones.
    QTest::newRow("32-bit entry first")
        << QStringList { "Plain|C:\\Plain\\Agrimont2009.exe", "wow:Wow|C:\\Wow\\Agrimont2009.exe" }
        << QStringList { "C:\\Plain\\Agrimont2009.exe", "C:\\Wow\\Agrimont2009.exe" } << "/Wow";
    QTest::newRow("no entries") << QStringList {} << QStringList { game } << NotFound;
}

void TestStartup::registrySearch()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    m_prefix->writeUninstallEntries(entriesFrom(entries));
    for (const QString &file : files)
        m_prefix->createFile(file);
    const auto registry = Registry::winePrefix(m_prefix->folder());
    QCOMPARE(findGameFolder(*registry),
        expected == NotFound ? QString() : m_prefix->driveC() + expected);
}

void TestStartup::gameInDriveRoot()
{
    m_prefix->writeUninstallEntries(entriesFrom({ "G|C:\\Agrimont2009.exe" }));
    m_prefix->createFile("C:\\Agrimont2009.exe");
    const auto registry = Registry::winePrefix(m_prefix->folder());
    const QString game = findGameFolder(*registry);
    QCOMPARE(game, m_prefix->driveC());
    QCOMPARE(mapFolderFor(game), m_prefix->driveC() + "/data/maps");

    // A drive mapped to the file system's root gives that root with its separator.
    QVERIFY(QFile::link("/", m_prefix->folder() + "/dosdevices/z:"));
    // The registry object is older than the link, so this holds only if the drive letter is looked
    // up after construction. Joining the root and "/tmp" with a separator would give two slashes,
    // and "Z:\" must not shrink to an empty path.
    QCOMPARE(registry->nativePath("Z:\\tmp"), QStringLiteral("/tmp"));
    QCOMPARE(registry->nativePath("Z:\\"), QStringLiteral("/"));
}

void TestStartup::noRegistryFile()
{
    // The removal succeeds only if the new prefix already had the file. The game is then put on
    // the disk to show that, without entries, the disk itself is not searched.
    QVERIFY(QFile::remove(m_prefix->folder() + "/system.reg"));
    m_prefix->createFile("C:\\Games\\AG\\Agrimont2009.exe");
    QCOMPARE(findGameFolder(*Registry::winePrefix(m_prefix->folder())), QString());
}

void TestStartup::detectWithWinePrefix()
{
    const QString game = "C:\\Program Files\\Agrimont 2009\\Agrimont2009.exe";
    m_prefix->writeUninstallEntries(entriesFrom({ "Agrimont 2009_is1|" + game }));
    m_prefix->createFile(game);
    QVERIFY(QDir().mkpath(m_dir->filePath("data")));
    // A named object lives to the end of the test and so covers both calls of detectStartup().
    // XDG_DOCUMENTS_DIR points elsewhere, so the mods path below shows that the prefix's own
    // documents folder goes first.
    const ScopedEnvironment environment { { "WINEPREFIX", m_prefix->folder() },
        { "USER", m_prefix->user() }, { "HOME", m_dir->filePath("home") },
        { "XDG_DATA_HOME", m_dir->filePath("data") },
        { "XDG_DOCUMENTS_DIR", m_dir->filePath("xdg-docs") } };
    const StartupInfo info = detectStartup();
    QCOMPARE(info.gamePath, m_prefix->driveC() + "/Program Files/Agrimont 2009");
    QCOMPARE(info.modsPath, m_prefix->documents() + "/My Games/Agrimont2009/mods");
    QVERIFY(!QFileInfo::exists(info.modsPath));
    QCOMPARE(info.tempPath, m_dir->filePath("data/AG2009 Plodex"));
    QVERIFY(QFileInfo(info.tempPath).isDir());
    QCOMPARE(info.logFile, QCoreApplication::applicationDirPath() + "/plodex.log");
    QCOMPARE(info.dataFolder, QCoreApplication::applicationDirPath());

    // A second start finds the temporary folder in place.
    QCOMPARE(detectStartup().tempPath, info.tempPath);
}

void TestStartup::detectWithoutPrefixDocuments_data()
{
    QTest::addColumn<QString>("documentsName"); // what the prefix's user folder holds
    QTest::addColumn<QString>("expectedDocuments");
    QTest::newRow("My Documents") << "My Documents"
                                  << "prefix/drive_c/users/plodex/My Documents";
    QTest::newRow("none: XDG documents") << ""
                                         << "xdg-docs";
}

void TestStartup::detectWithoutPrefixDocuments()
{
    QFETCH(QString, documentsName);
    QFETCH(QString, expectedDocuments);
    // Without this folder the search falls through to "My Documents" and, where that is absent
    // too, to XDG_DOCUMENTS_DIR. No entries are written, so the game path is empty while the other
    // paths are still worked out.
    QVERIFY(QDir(m_prefix->documents()).removeRecursively());
    if (!documentsName.isEmpty())
        QVERIFY(QDir().mkpath(m_prefix->folder() + "/drive_c/users/plodex/" + documentsName));
    const ScopedEnvironment environment { { "WINEPREFIX", m_prefix->folder() },
        { "USER", m_prefix->user() }, { "XDG_DATA_HOME", m_dir->filePath("missing/data") },
        { "XDG_DOCUMENTS_DIR", m_dir->filePath("xdg-docs") } };
    const StartupInfo info = detectStartup();
    QCOMPARE(info.gamePath, QString());
    QCOMPARE(info.modsPath, m_dir->filePath(expectedDocuments) + "/My Games/Agrimont2009/mods");
    // A fresh account has no data folder yet: it is made, open to the user alone, so that the
    // temporary folder and the lock beside it can be created.
    QCOMPARE(info.tempPath, m_dir->filePath("missing/data/AG2009 Plodex"));
    QVERIFY(QFileInfo(info.tempPath).isDir());
#ifdef Q_OS_UNIX
    // The mask leaves out the "user" bits, 0x0700. What remains must be 0x7000, that is mode 0700,
    // at each of the three levels made.
    for (const char *made : { "missing", "missing/data", "missing/data/AG2009 Plodex" })
        // Owner, group and others (the "user" bits repeat the owner's for the owner).
        QCOMPARE(QFileInfo(m_dir->filePath(made)).permissions() & QFileDevice::Permissions(0x7077),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
#endif
}

// Uses a second prefix in the home folder; nothing in the environment points to m_prefix. With
// WINEPREFIX unset the search goes to .wine in the home, and with XDG_DATA_HOME unset the
// temporary folder goes below .local/share.
void TestStartup::defaultPrefixInHome()
{
    const QString home = m_dir->filePath("home");
    const FakeWinePrefix prefix(home + "/.wine");
    // The entry on D: comes first, but no such file is created, so the one on C: is used.
    prefix.writeUninstallEntries(
        entriesFrom({ "G|D:\\AG\\Agrimont2009.exe", "H|C:\\AG\\Agrimont2009.exe" }));
    prefix.createFile("C:\\AG\\Agrimont2009.exe");
    const ScopedEnvironment environment { { "WINEPREFIX", std::nullopt }, { "USER", prefix.user() },
        { "HOME", home }, { "XDG_DATA_HOME", std::nullopt } };
    const StartupInfo info = detectStartup();
    QCOMPARE(info.gamePath, prefix.driveC() + "/AG");
    QCOMPARE(info.modsPath, prefix.documents() + "/My Games/Agrimont2009/mods");
    QCOMPARE(info.tempPath, home + "/.local/share/AG2009 Plodex");
}

void TestStartup::prefixSearch_data()
{
    // Prefixes below a fresh home: "name+game" holds the game, "name" holds none, "name!" has a
    // registry that cannot be read, "name+game^" names the game in a registry above 64 MiB.
    QTest::addColumn<QStringList>("prefixes");
    QTest::addColumn<QString>("winePrefix"); // $WINEPREFIX, relative to home; empty: unset
    QTest::addColumn<QStringList>("found"); // the prefixes whose games are found, in order
    // Here .wine exists without a game: an existing prefix does not end the search, only a found
    // game counts.
    QTest::newRow("two games: the first place wins") << QStringList {
        ".wine", "Games/lutris+game", ".steam/steam/steamapps/compatdata/220/pfx+game"
    } << "" << QStringList { "Games/lutris", ".steam/steam/steamapps/compatdata/220/pfx" };
    QTest::newRow("$WINEPREFIX first") << QStringList { ".wine+game", "custom+game" } << "custom"
                                       << QStringList { "custom", ".wine" };
    QTest::newRow("other .wine folders, sorted, before the launchers")
        << QStringList { ".PlayOnLinux/wineprefix/ag+game", ".wine-zz+game", ".wine-aa" } << ""
        << QStringList { ".wine-zz", ".PlayOnLinux/wineprefix/ag" };
    // The Flatpak prefix is created first and found second, so the order is that of the places
    // searched.
    QTest::newRow("Bottles, also in its Flatpak home")
        << QStringList { ".var/app/com.usebottles.bottles/data/bottles/bottles/b+game",
               ".local/share/bottles/bottles/a+game" }
        << ""
        << QStringList { ".local/share/bottles/bottles/a",
               ".var/app/com.usebottles.bottles/data/bottles/bottles/b" };
    QTest::newRow("a broken registry is skipped")
        << QStringList { ".wine!", "Games/x+game" } << "" << QStringList { "Games/x" };
    QTest::newRow("a registry too large is skipped")
        << QStringList { ".wine+game^", "Games/x+game" } << "" << QStringList { "Games/x" };
    QTest::newRow("Steam's second place")
        << QStringList { ".local/share/Steam/steamapps/compatdata/7/pfx+game" } << ""
        << QStringList { ".local/share/Steam/steamapps/compatdata/7/pfx" };
    QTest::newRow("no game anywhere") << QStringList { ".wine", "Games/x" } << "" << QStringList {};
}

void TestStartup::prefixSearch()
{
    QFETCH(QStringList, prefixes);
    QFETCH(QString, winePrefix);
    QFETCH(QStringList, found);
    const QString home = m_dir->filePath("home");
    QMap<QString, QString> gameOf;
    for (QString name : prefixes) {
        // This mark has to go first, or ".wine+game^" would not end with "+game". Once all marks
        // are removed, the folder's name is left.
        const bool oversized = name.endsWith(u'^');
        name.remove(u'^');
        const bool withGame = name.endsWith("+game");
        const bool broken = name.endsWith(u'!');
        name.remove("+game").remove(u'!');
        // Making the object lays out the prefix on the disk, also for a name without a game.
        const FakeWinePrefix prefix(home + u'/' + name);
        if (withGame) {
            prefix.writeUninstallEntries(entriesFrom({ "G|C:\\AG\\Agrimont2009.exe" }));
            prefix.createFile("C:\\AG\\Agrimont2009.exe");
            gameOf.insert(name, prefix.driveC() + "/AG");
        }
        if (broken)
            prefix.writeSystemReg("\xff\xfe garbage [ without \"end");
        if (oversized) {
            // Zeros after the entries, a hole in the file that takes no room on the disk.
            QFile file(prefix.folder() + "/system.reg");
            // ReadWrite keeps the entries already written, where WriteOnly alone would empty the
            // file. The new size is 67108865 bytes, one more than 64 MiB.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.resize((qint64(64) << 20) + 1));
            gameOf.remove(name);
        }
    }
    const ScopedEnvironment environment { { "WINEPREFIX",
                                              winePrefix.isEmpty() ? std::nullopt
                                                                   : std::optional<QString>(
                                                                       home + u'/' + winePrefix) },
        { "USER", QStringLiteral("plodex") }, { "HOME", home }, { "XDG_DATA_HOME", std::nullopt } };

    QStringList foundPrefixes;
    for (const FoundGame &game : findAllGames()) {
        const QString name = QDir(home).relativeFilePath(game.prefix);
        foundPrefixes.append(name);
        QCOMPARE(game.gamePath, gameOf.value(name));
    }
    QCOMPARE(foundPrefixes, found);

    // Start-up takes the first; the mods folder is that prefix's.
    const StartupInfo info = detectStartup();
    // Placed before the branch, so that it runs on the early return as well.
    WinePrefix::choose(QString());
    if (found.isEmpty()) {
        QCOMPARE(info.gamePath, QString());
        QCOMPARE(info.prefix, QString());
        return;
    }
    const QString first = home + u'/' + found.first();
    QCOMPARE(info.gamePath, gameOf.value(found.first()));
    QCOMPARE(info.prefix, QDir::cleanPath(first));
    QCOMPARE(info.modsPath, first + "/drive_c/users/plodex/Documents/My Games/Agrimont2009/mods");
}

// Gives a QCoreApplication without a window system; applicationDirPath(), used in the checks of
// the log file and the data folder, needs one.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
