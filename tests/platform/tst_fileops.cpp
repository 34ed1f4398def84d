/*
 * Runs the file helpers against real files, each test in a temporary folder of its own: finding
 * names regardless of case, listing, creating, copying and emptying folders. The copy tests check
 * the result and also what is left after a failure, namely the old target and no stray entries.
 * Several expectations depend on the platform, since Windows ignores letter case in names, while
 * elsewhere two names may differ by case alone and a leading dot hides a file.
 */
#include "platform/FileOps.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::readFile;
using TestSupport::writeFile;

class TestFileOps : public QObject {
    Q_OBJECT
private slots:
    void existence();
    void listFolderOrder();
    void listFolderFlags();
    void listFolderMissing();
    void copyKeepsTime();
    void copyReplacesTarget();
    void copyFailures_data();
    void copyFailures();
    void backgroundCopy_data();
    void backgroundCopy();
    void emptyFolderKeepsLinkTargets();
    void resolvedBelow_data();
    void resolvedBelow();
#ifdef Q_OS_UNIX
    // Declared on Unix alone, in step with the definitions at the end, which limit the file size
    // to provoke a failed write.
    void failedWriteKeepsTarget_data();
    void failedWriteKeepsTarget();
#endif
};

void TestFileOps::resolvedBelow_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("expected"); // below the folder, "/" between names
    // On Windows, whose file systems find names in any case themselves, they stay as written.
    QTest::addColumn<QString>("onWindows");
    // The disk holds Data/Maps/map01/fruit_density.grle, Data/Maps/žluté_pole.dds, and both
    // "twins" and "Twins".
    QTest::newRow("exact spelling") << "Data/Maps/map01"
                                    << "Data/Maps/map01"
                                    << "Data/Maps/map01";
    // Each name on the way is matched by itself, and both "\" and "/" separate names.
    QTest::newRow("every name in other case") << "data\\MAPS\\Map01\\FRUIT_DENSITY.grle"
                                              << "Data/Maps/map01/fruit_density.grle"
                                              << "data/MAPS/Map01/FRUIT_DENSITY.grle";
    // "DATA" is still corrected to "Data". From the first name that is not found, nothing further
    // can be looked up, so "MAP01" keeps its spelling.
    QTest::newRow("missing name: the rest as written") << "DATA/Gone/MAP01/x.png"
                                                       << "Data/Gone/MAP01/x.png"
                                                       << "DATA/Gone/MAP01/x.png";
    // "Twins" would match as well and sorts first, but a name spelled exactly as on disk wins.
    QTest::newRow("exact spelling before another case") << "twins/a"
                                                        << "twins/a"
                                                        << "twins/a";
    // Neither entry is spelled this way. "Twins" is taken because "T" (0x54) sorts before "t"
    // (0x74), so the result does not hang on the order in which the disk lists its entries.
    QTest::newRow("of two in other cases, the first by name") << "TWINS/a"
                                                              << "Twins/a"
                                                              << "TWINS/a";
    QTest::newRow("letters beyond ASCII in other case") << "DATA/maps/ŽLUTÉ_POLE.DDS"
                                                        << "Data/Maps/žluté_pole.dds"
                                                        << "DATA/maps/ŽLUTÉ_POLE.DDS";
    // Accents are not folded: "z" and "ž" are different letters, so the last name counts as
    // missing and stays as written.
    QTest::newRow("a name that differs by more than case") << "data/maps/zlute_pole.dds"
                                                           << "Data/Maps/zlute_pole.dds"
                                                           << "data/maps/zlute_pole.dds";
    // Empty parts and single dots are dropped, the trailing separator with them.
    QTest::newRow("dots and doubled separators") << "./data//./maps/"
                                                 << "Data/Maps"
                                                 << "data/maps";
    // ".." takes away the name before it, so on Windows "maps" disappears and the "MAPS" that
    // follows keeps its own spelling.
    QTest::newRow("parent of a name") << "data/maps/../MAPS/map01"
                                      << "Data/Maps/map01"
                                      << "data/MAPS/map01";
    // Surplus ".." parts are dropped, so these paths do not climb out of the given folder.
    QTest::newRow("parents stop at the folder") << "../../../data/maps"
                                                << "Data/Maps"
                                                << "data/maps";
    QTest::newRow("nothing below") << ""
                                   << ""
                                   << "";
}

// Names are found as Windows finds them: the game under Wine finds "MAP01/FRUIT_DENSITY.grle"
// on a disk that holds "map01/fruit_density.grle". The folder itself is kept as given. A check of
// many names lists each folder once (FolderNames) and finds the same entries, also when a folder
// is asked again.
void TestFileOps::resolvedBelow()
{
    QFETCH(QString, relative);
    QFETCH(QString, expected);
    QFETCH(QString, onWindows);
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("base"));
    // Neither base nor the folders below it are made beforehand; writeFile() creates them on the
    // way.
    writeFile(base + QStringLiteral("/Data/Maps/map01/fruit_density.grle"), "GRLE");
    writeFile(base + QStringLiteral("/Data/Maps/žluté_pole.dds"), "DDS");
    QVERIFY(QDir().mkpath(base + QStringLiteral("/twins")));
#ifdef Q_OS_WIN
    // The disk finds any spelling here, so the column of unchanged names replaces the other one.
    expected = onWindows;
#else
    // Only a file system that tells letter case apart holds both "twins" and "Twins".
    QVERIFY(QDir().mkpath(base + QStringLiteral("/Twins")));
#endif
    // An empty expectation means the folder itself, without a separator at its end.
    const QString wanted = expected.isEmpty() ? base : base + TestSupport::native(u'/' + expected);
    QCOMPARE(FileOps::resolvedBelow(base, relative), wanted);
    // The two lookups below make the object see the folders first, down to map01. The comparisons
    // after them then run on an object already in use, and asking twice shows that an answer does
    // not alter the next one.
    FileOps::FolderNames names;
    for (const QString &other : { QStringLiteral("DATA/MAPS/MAP01/x"), QStringLiteral("TWINS") })
        names.resolvedBelow(base, other);
    QCOMPARE(names.resolvedBelow(base, relative), wanted);
    QCOMPARE(names.resolvedBelow(base, relative), wanted);
}

void TestFileOps::existence()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("f.txt"), "x");
    QVERIFY(FileOps::fileExists(dir.filePath("f.txt")));
    // Each check is about the kind of entry as well: a folder is no file, and a file is no folder.
    QVERIFY(!FileOps::fileExists(dir.path()));
    QVERIFY(!FileOps::fileExists(QString()));
    QVERIFY(FileOps::folderExists(dir.path()));
    QVERIFY(!FileOps::folderExists(dir.filePath("f.txt")));
    QVERIFY(FileOps::createFolder(dir.filePath("new")));
    QVERIFY(FileOps::folderExists(dir.filePath("new")));
    // Just the last name of a path is created. As "a" is missing the call fails, and it must not
    // leave "a" behind either.
    QVERIFY(!FileOps::createFolder(dir.filePath("a/b")));
    QVERIFY(!QFileInfo::exists(dir.filePath("a")));
}

void TestFileOps::listFolderOrder()
{
    QTemporaryDir dir;
    // Upper-casing puts "_" (0x5F) after the letters; "A" and "a" tie and keep their own order.
    QStringList created = { "b.dds", "_x.xml", "a", "Č.txt", "B.zip", "aa", "10", "9" };
    // Names are compared character by character in upper case, so "10" comes before "9" because
    // "1" is less than "9". "b.dds" stands before "B.zip" since "B.DDS" is less than "B.ZIP", and
    // "Č" (U+010C) follows all the ASCII names.
    QStringList expected = { "10", "9", "a", "aa", "b.dds", "B.zip", "_x.xml", "Č.txt" };
#ifndef Q_OS_WIN
    // Only a file system that tells letter case apart holds both.
    created.append("A");
    // "A" (0x41) comes before "a" (0x61) when their upper-case forms are equal, so it goes in at
    // index 2, right after the two numbers.
    expected.insert(2, "A");
#endif
    for (const QString &name : std::as_const(created))
        writeFile(dir.filePath(name), "x");
    QStringList names;
    for (const FileOps::Entry &entry : FileOps::listFolder(dir.path()))
        names.append(entry.name);
    QCOMPARE(names, expected);
}

void TestFileOps::listFolderFlags()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("file"), "x");
    writeFile(dir.filePath(".hidden"), "x");
    QDir(dir.path()).mkdir("folder");
#ifndef Q_OS_WIN
    // The link points to a name that does not exist. Such an entry must still be listed, and it is
    // marked as hidden.
    QVERIFY(QFile::link(dir.filePath("nowhere"), dir.filePath("dangling")));
#endif
    QHash<QString, FileOps::Entry> byName;
    for (const FileOps::Entry &entry : FileOps::listFolder(dir.path()))
        byName.insert(entry.name, entry);
    QVERIFY(!byName.contains(".") && !byName.contains(".."));
    QVERIFY(!byName["file"].isFolder && !byName["file"].isHidden);
    QVERIFY(byName["folder"].isFolder && !byName["folder"].isHidden);
#ifndef Q_OS_WIN
    QVERIFY(byName[".hidden"].isHidden);
    // contains() is asked first because operator[] on a QHash that is not const would insert a
    // default entry for a missing name.
    QVERIFY(byName.contains("dangling") && byName["dangling"].isHidden);
#endif
}

void TestFileOps::listFolderMissing()
{
    QTemporaryDir dir;
    QVERIFY(FileOps::listFolder(dir.filePath("missing")).isEmpty());
    // QDir takes an empty path for the current folder, so listFolder() has to treat it separately
    // to return nothing.
    QVERIFY(FileOps::listFolder(QString()).isEmpty());
}

void TestFileOps::copyKeepsTime()
{
    QTemporaryDir dir;
    const QString source = dir.filePath("source.dds");
    // That makes 3145745 bytes. The odd 17 at the end mean that a copy in blocks of even size has
    // to handle a last, partly filled block.
    const QByteArray bytes(3 * 1024 * 1024 + 17, 'q');
    writeFile(source, bytes);
    const QDateTime old(QDate(2009, 7, 4), QTime(9, 5, 3));
    {
        QFile file(source);
        // ReadWrite opens the file without emptying it, and setFileTime() needs an open file. The
        // block closes the file before it is copied.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    const QString target = dir.filePath("target.dds");
    QVERIFY(FileOps::copyFileKeepingTime(source, target));
    QCOMPARE(readFile(target), bytes);
    QCOMPARE(QFileInfo(target).lastModified(), old);

    const QString plain = dir.filePath("plain.dds");
    QVERIFY(FileOps::copyFile(source, plain));
    QCOMPARE(readFile(plain), bytes);
    // copyFile() does not take over the time of the source: the plain copy is dated at its making,
    // far more than a year after 2009.
    QVERIFY(QFileInfo(plain).lastModified() > old.addYears(1));
}

void TestFileOps::copyReplacesTarget()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("s"), "new");
    // The old content has 14 bytes and the new one 3, so a copy that wrote over the start without
    // shortening the file would leave a visible rest.
    writeFile(dir.filePath("t"), "old and longer");
    QVERIFY(FileOps::copyFileKeepingTime(dir.filePath("s"), dir.filePath("t")));
    QCOMPARE(readFile(dir.filePath("t")), QByteArray("new"));
}

void TestFileOps::copyFailures_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    // What must be absent after both attempts: the target itself, or the missing folder, which a
    // copy must not create on its own.
    QTest::addColumn<QString>("mustNotExist");
    QTest::newRow("target folder missing") << "s"
                                           << "missing/t"
                                           << "missing";
    QTest::newRow("source missing") << "nothing"
                                    << "t"
                                    << "t";
    QTest::newRow("source is a folder") << "sub"
                                        << "t"
                                        << "t";
}

void TestFileOps::copyFailures()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, mustNotExist);
    QTemporaryDir dir;
    writeFile(dir.filePath("s"), "x");
    QDir(dir.path()).mkdir("sub");
    // Both functions run on the same paths, and the check below covers whatever either might
    // leave.
    QVERIFY(!FileOps::copyFileKeepingTime(dir.filePath(source), dir.filePath(target)));
    QVERIFY(!FileOps::copyFile(dir.filePath(source), dir.filePath(target)));
    QVERIFY(!QFileInfo::exists(dir.filePath(mustNotExist)));
}

// A copy made on another thread takes its name and the source's time only when finished; dropped
// before, or failed, it leaves nothing beside the source, and a target it would replace stays.
void TestFileOps::backgroundCopy_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("finish");
    QTest::addColumn<bool>("oldTarget");
    QTest::addColumn<QString>("reason"); // of a failed finish; empty when it succeeds
    QTest::newRow("finished") << "s" << true << false << QString();
    QTest::newRow("finished over a target") << "s" << true << true << QString();
    QTest::newRow("dropped") << "s" << false << false << QString();
    QTest::newRow("dropped, target kept") << "s" << false << true << QString();
    QTest::newRow("source missing") << "nothing" << true << true << "No such file";
    // A folder as source gives the same message as a source that is not there.
    QTest::newRow("source is a folder") << "sub" << true << false << "No such file";
}

void TestFileOps::backgroundCopy()
{
    QFETCH(QString, source);
    QFETCH(bool, finish);
    QFETCH(bool, oldTarget);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // With 9437189 bytes the copy has work to do while the test goes on, and the size is again no
    // multiple of a usual block.
    const QByteArray bytes(9 * 1024 * 1024 + 5, 'b');
    writeFile(dir.filePath("s"), bytes);
    QDir(dir.path()).mkdir("sub");
    const QDateTime old(QDate(2009, 7, 4), QTime(9, 5, 3));
    {
        QFile file(dir.filePath("s"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    const QString target = dir.filePath("t");
    if (oldTarget)
        writeFile(target, "old");
    {
        // In the dropped cases finish() is not called, so the object is destroyed at the end of
        // this block with its copy unclaimed. The checks come after the block, when the destructor
        // has run.
        FileOps::BackgroundCopy copy(dir.filePath(source), target);
        if (finish) {
            QString error;
            QCOMPARE(copy.finish(&error), reason.isEmpty());
            // On success the error text must stay empty, which is why the reason column is empty
            // for those rows.
            QCOMPARE(error, reason);
        }
    }
    const bool copied = finish && reason.isEmpty();
    // Listing by name puts "t" after "s" and "sub", so appending it keeps the expected order. A
    // partial copy left under any other name would be one entry too many.
    QStringList expected { "s", "sub" };
    if (copied || oldTarget)
        expected.append("t");
    QCOMPARE(QDir(dir.path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
        expected);
    if (copied) {
        QCOMPARE(readFile(target), bytes);
        QCOMPARE(QFileInfo(target).lastModified(), old);
    } else if (oldTarget) {
        QCOMPARE(readFile(target), QByteArray("old"));
    }
}

// Everything inside the folder goes, hidden files and nested folders included, while the folder
// itself stays.
void TestFileOps::emptyFolderKeepsLinkTargets()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("tmp");
    const QString outside = dir.filePath("outside");
    writeFile(folder + "/a.dds", "x");
    writeFile(folder + "/.hidden", "x");
    writeFile(folder + "/sub/deeper/b.xml", "x");
    writeFile(outside + "/keep.txt", "keep");
    writeFile(dir.filePath("keepfile"), "keep");
#ifndef Q_OS_WIN
    // Links are to be removed as links. Going through this one would delete keep.txt in the folder
    // outside; the second link, one level deeper, checks the same for a file.
    QVERIFY(QFile::link(outside, folder + "/linked-folder"));
    QVERIFY(QFile::link(dir.filePath("keepfile"), folder + "/sub/linked-file"));
#endif
    FileOps::emptyFolder(folder);
    QVERIFY(QFileInfo(folder).isDir());
    // QDir::System adds broken links and special files to the listing, so a link whose target is
    // gone could not go unnoticed.
    QVERIFY(QDir(folder)
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                .isEmpty());
    QCOMPARE(readFile(outside + "/keep.txt"), QByteArray("keep"));
    QCOMPARE(readFile(dir.filePath("keepfile")), QByteArray("keep"));
}

#ifdef Q_OS_UNIX
// The two sizes let the write break off both in a small file and in one of 3145728 bytes, where
// much has been written by then.
void TestFileOps::failedWriteKeepsTarget_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("small file") << 3000;
    QTest::newRow("large file") << 3 * 1024 * 1024;
}

void TestFileOps::failedWriteKeepsTarget()
{
    QFETCH(int, size);
    QTemporaryDir dir;
    writeFile(dir.filePath("s"), QByteArray(size, 's'));
    writeFile(dir.filePath("t"), "old target");
    {
        // The source and the old target are written before the limit applies. For the small file
        // it is 1500 bytes, so neither copy of the 3000 bytes can be completed.
        const FileSizeLimit limit(size / 2); // a full disk halfway through
        QVERIFY(!FileOps::copyFileKeepingTime(dir.filePath("s"), dir.filePath("t")));
        QVERIFY(!FileOps::copyFile(dir.filePath("s"), dir.filePath("t")));
    }
    QCOMPARE(readFile(dir.filePath("t")), QByteArray("old target"));
    // Hidden files are included, so a half-written temporary copy would appear beside "s" and "t".
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList { "s", "t" }));
}
#endif

QTEST_GUILESS_MAIN(TestFileOps)
#include "tst_fileops.moc"
