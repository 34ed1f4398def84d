/*
 * Pins down how the Paths functions split, join and extend paths as plain text, by exact
 * comparison. Each slot ending in _data fills a table, and Qt Test then runs the slot of the same
 * name once per row, fetching the values by column name. No row needs its path to exist on disk.
 * Windows and Unix spellings are expected to work on either platform, so only separators that a
 * function adds go through native() in the expected text.
 */
#include "platform/Paths.h"
#include "tests/support/TestSupport.h"

#include <QTest>

using TestSupport::native;

class TestPaths : public QObject {
    Q_OBJECT
private slots:
    void withSeparator_data();
    void withSeparator();
    void folderPart_data();
    void folderPart();
    void fileNamePart_data();
    void fileNamePart();
    void join_data();
    void join();
    void upperExtension_data();
    void upperExtension();
};

void TestPaths::withSeparator_data()
{
    // QFETCH finds a column by this name and type, so a change here must be made in
    // withSeparator() too.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    // The folder stays as written; only what is added is the platform's.
    QTest::newRow("adds the separator") << "/games/AG"
                                        << "/games/AG" + native("/");
    QTest::newRow("ends in slash") << "/games/AG/"
                                   << "/games/AG/";
    // A backslash counts as a final separator on Unix as well, since this row runs on every
    // platform.
    QTest::newRow("ends in backslash") << "C:\\Games\\"
                                       << "C:\\Games\\";
    // An empty folder is not treated as the current one: the result is a bare separator, which on
    // Unix is the root.
    QTest::newRow("empty gives separator") << "" << native("/");
    // The colon does not count as a separator, so "C:" gets one and turns from drive-relative into
    // the drive's root.
    QTest::newRow("drive letter only") << "C:" << native("C:/");
}

void TestPaths::withSeparator()
{
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    QCOMPARE(Paths::withSeparator(folder), expected);
}

void TestPaths::folderPart_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("windows file") << "C:\\Games\\AG\\Agrimont2009.exe"
                                  << "C:\\Games\\AG";
    // The root keeps its separator, because "C:" alone would mean the current folder of that
    // drive.
    QTest::newRow("file in drive root") << "C:\\x.exe"
                                        << "C:\\";
    // A root is its own folder part, so a loop that climbs with folderPart() must stop once the
    // result equals its input.
    QTest::newRow("drive root itself") << "C:\\"
                                       << "C:\\";
    QTest::newRow("drive-relative") << "C:x.exe"
                                    << "C:";
    QTest::newRow("native file") << "/home/u/AG/Agrimont2009.exe"
                                 << "/home/u/AG";
    QTest::newRow("file in unix root") << "/x.exe"
                                       << "/";
    // The cut is at the last separator of either kind, and the earlier ones stay as they were
    // written.
    QTest::newRow("mixed separators") << "C:\\Games/AG\\x.exe"
                                      << "C:\\Games/AG";
    // With a doubled separator before the name only the name goes: the result is "/a//", not "/a".
    QTest::newRow("double separator") << "/a//x.exe"
                                      << "/a//";
    // The final separator alone is cut off, so "b" stays in the folder part and fileNamePart()
    // gives an empty name for the same path.
    QTest::newRow("folder with final separator") << "/a/b/"
                                                 << "/a/b";
    // The result is empty, not ".", so callers have to handle an empty folder themselves.
    QTest::newRow("no separator") << "x.exe"
                                  << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestPaths::folderPart()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(Paths::folderPart(path), expected);
}

void TestPaths::fileNamePart_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("backslash") << "C:\\Games\\AG\\Agrimont2009.exe"
                               << "Agrimont2009.exe";
    QTest::newRow("slash") << "/home/u/map01.i3d"
                           << "map01.i3d";
    // The colon ends the drive part here just as in folderPart(): "C:x.exe" splits into "C:" and
    // "x.exe".
    QTest::newRow("after drive colon") << "C:x.exe"
                                       << "x.exe";
    QTest::newRow("folder with final separator") << "/a/b/"
                                                 << "";
    QTest::newRow("plain name") << "žluťoučký.dds"
                                << "žluťoučký.dds";
}

void TestPaths::fileNamePart()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(Paths::fileNamePart(path), expected);
}

void TestPaths::join_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("expected");
    // The folder stays as written; the separators added and those of the relative part are the
    // platform's.
    QTest::newRow("map folder") << "/g"
                                << "data\\maps"
                                << "/g" + native("/data/maps");
    // The separator already there is used, so none is doubled.
    QTest::newRow("folder ends in separator") << "/g/"
                                              << "data\\maps"
                                              << "/g/" + native("data/maps");
    QTest::newRow("mods folder") << "/home/u/Documents"
                                 << "My Games\\Agrimont2009\\mods"
                                 << "/home/u/Documents" + native("/My Games/Agrimont2009/mods");
    QTest::newRow("drive root") << "C:\\"
                                << "data\\maps" << native("C:\\data/maps");
}

void TestPaths::join()
{
    QFETCH(QString, folder);
    QFETCH(QString, relative);
    QFETCH(QString, expected);
    QCOMPARE(Paths::join(folder, relative), expected);
}

void TestPaths::upperExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("lower") << "wheat.dds"
                           << ".DDS";
    // Only the text from the last dot on counts: "map01.i3d.bak" gives ".BAK", not ".I3D.BAK".
    QTest::newRow("last dot") << "map01.i3d.bak"
                              << ".BAK";
    // The í stays lower-case, so a full Unicode upper-casing would fail this row.
    QTest::newRow("only a-z upper-cased") << "x.zíp"
                                          << ".ZíP";
    QTest::newRow("none") << "README"
                          << "";
    // A dot before the last separator belongs to a folder and must not start an extension.
    QTest::newRow("dot in folder only") << "a.b/README"
                                        << "";
    // A final dot gives ".", which keeps "a." distinct from a name without a dot, whose result is
    // empty.
    QTest::newRow("trailing dot") << "a."
                                  << ".";
}

void TestPaths::upperExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(Paths::upperExtension(name), expected);
}

// The main function made here starts no GUI, so the test runs without a display. The moc file has
// to be included after the class, which is declared in this source file.
QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
