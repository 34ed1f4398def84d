// The command line's import against what a stranger's package or a link in the game can hold:
// links at the names the import writes, names and values that would forge log lines or drive the
// terminal.

#include "platform/CodePage.h"
#include "platform/ControlChars.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
const QString mergeData = QStringLiteral(PLODEX_MERGE_DATA);
using Run = TestSupport::ProgramRun;

// A game whose first foliage layer is full (the import adds a density map), the rye package as a
// folder, a mods folder, and a folder outside all of them that links may lead to.
struct Setup {
    QTemporaryDir dir;
    QString game = dir.filePath(QStringLiteral("game"));
    QString maps = game + QStringLiteral("/data/maps");
    QString textures = maps + QStringLiteral("/textures/foliage");
    QString package = dir.filePath(QStringLiteral("package"));
    QString mods = dir.filePath(QStringLiteral("mods"));
    QString outside = dir.filePath(QStringLiteral("outside"));
    QString log = dir.filePath(QStringLiteral("plodex.log"));

    Setup()
    {
        TestSupport::writeFile(maps + QStringLiteral("/map01.i3d"),
            TestSupport::readFile(mergeData + QStringLiteral("/full-layer.i3d")));
        TestSupport::writeFile(
            maps + QStringLiteral("/map01/wheat_density.grle"), "GRLE\x01\x00\x01");
        TestSupport::writeFile(
            maps + QStringLiteral("/shaders/wheatFoliageShader.xml"), "<shader/>");
        TestSupport::writeFile(textures + QStringLiteral("/wheat_diffuse.dds"), "wheat");
        TestSupport::writeFile(package + QStringLiteral("/rye.i3d"),
            TestSupport::readFile(mergeData + QStringLiteral("/rye.i3d")));
        TestSupport::writeFile(package + QStringLiteral("/rye_diffuse.dds"), "DDS rye");
        TestSupport::writeFile(package + QStringLiteral("/ryeFoliageShader.xml"), "<shader/>");
        QDir().mkpath(mods);
        QDir().mkpath(outside);
    }
    Run import(const QString &source, const QStringList &more = {}) const
    {
        const QStringList args
            = QStringList { QStringLiteral("import"), source, QStringLiteral("--game"), game,
                  QStringLiteral("--mods"), mods, QStringLiteral("--temp"),
                  dir.filePath(QStringLiteral("temp")), QStringLiteral("--log"), log }
            + more;
        return TestSupport::runProgram(
            QStringLiteral(PLODEX_CLI), args, TestSupport::isolatedEnvironment(dir.path()));
    }
    QStringList logLines() const
    {
        return CodePage::fromCp1250(TestSupport::readFile(log))
            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    // The names beside a file that start with its name and a dot: the copies kept under a stamp.
    QStringList keptBeside(const QString &path) const
    {
        const QFileInfo info(path);
        return QDir(info.path())
            .entryList({ info.fileName() + QStringLiteral(".*") },
                QDir::AllEntries | QDir::System | QDir::Hidden);
    }
};

#ifdef Q_OS_UNIX
QByteArray linkText(const QString &path)
{
    QByteArray text(4096, '\0');
    const ssize_t size
        = ::readlink(QFile::encodeName(path).constData(), text.data(), size_t(text.size()));
    return size < 0 ? QByteArray() : text.left(size);
}
#endif

// A package of the given entries, written with libzip.
void writeArchive(const QString &path, const QList<QPair<QByteArray, QByteArray>> &entries)
{
    int error = 0;
    zip_t *archive
        = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY(archive);
    for (const auto &[name, bytes] : entries) {
        zip_source_t *source = zip_source_buffer(archive, bytes.constData(), bytes.size(), 0);
        QVERIFY(zip_file_add(archive, name.constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_RAW)
            >= 0);
    }
    QCOMPARE(zip_close(archive), 0);
}

// No file below the folder holds a control character in its name.
QStringList namesWithControls(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (ControlChars::contains(it.fileName()))
            found.append(it.filePath());
    }
    return found;
}
} // namespace

class TestCliHostile : public QObject {
    Q_OBJECT
private slots:
    void escapedControls_data();
    void escapedControls();
    void linkAtATargetIsReplacedAndKept_data();
    void linkAtATargetIsReplacedAndKept();
    void keptCopyKeepsItsMode();
    void folderLinkedOutOfTheGameStops();
    void entryNamesCannotForgeLogLines();
    void descriptionValuesCannotForgeLogLines();
    void namesWindowsKeepsForItselfAreRefused_data();
    void namesWindowsKeepsForItselfAreRefused();
};

void TestCliHostile::escapedControls_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QStringLiteral("oves.dds") << QStringLiteral("oves.dds");
    QTest::newRow("line breaks") << QStringLiteral("a\r\nb") << QStringLiteral("a\\r\\nb");
    QTest::newRow("tab and escape")
        << QStringLiteral("a\tb\x1b[31m") << QStringLiteral("a\\tb\\x1B[31m");
    QTest::newRow("delete and C1")
        << QStringLiteral("a\x7f") + QChar(0x9b) << QStringLiteral("a\\x7F\\x9B");
    QTest::newRow("Czech letters stay")
        << QStringLiteral("žluťoučký kůň") << QStringLiteral("žluťoučký kůň");
}

void TestCliHostile::escapedControls()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(ControlChars::escaped(text), shown);
    QCOMPARE(ControlChars::contains(text), text != shown);
    QVERIFY(!ControlChars::contains(ControlChars::escaped(text)));
}

// A link at a name the import writes (a texture, the price-display mod) is replaced by the file;
// what it led to stays as it was, and the link itself is kept under the import's stamp.
void TestCliHostile::linkAtATargetIsReplacedAndKept_data()
{
    QTest::addColumn<QString>("target"); // relative to the setup's folder
    QTest::addColumn<bool>("leadsNowhere");
    QTest::newRow("texture, to a private file")
        << QStringLiteral("game/data/maps/textures/foliage/rye_diffuse.dds") << false;
    QTest::newRow("texture, to nothing yet")
        << QStringLiteral("game/data/maps/textures/foliage/rye_diffuse.dds") << true;
    QTest::newRow("price-display mod, to a private file")
        << QStringLiteral("mods/PriceMod.zip") << false;
    QTest::newRow("price-display mod, to nothing yet")
        << QStringLiteral("mods/PriceMod.zip") << true;
}

void TestCliHostile::linkAtATargetIsReplacedAndKept()
{
#ifdef Q_OS_UNIX
    QFETCH(QString, target);
    QFETCH(bool, leadsNowhere);
    Setup s;
    const QString secret = s.outside + QStringLiteral("/secret");
    if (!leadsNowhere) {
        TestSupport::writeFile(secret, "private");
        QVERIFY(QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    const QString path = s.dir.filePath(target);
    QVERIFY(QFile::link(secret, path));
    const Run run = s.import(s.package, { QStringLiteral("--no-backup") });
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    // Nothing was written where the link led.
    if (leadsNowhere)
        QVERIFY(!QFileInfo::exists(secret));
    else
        QCOMPARE(TestSupport::readFile(secret), QByteArray("private"));
    QCOMPARE(QDir(s.outside).entryList(QDir::Files | QDir::Hidden).size(), leadsNowhere ? 0 : 1);
    // The name holds the copy now, and the link is kept beside it as a link.
    QVERIFY(!QFileInfo(path).isSymLink());
    QVERIFY(QFileInfo(path).isFile());
    const QStringList kept = s.keptBeside(path);
    QCOMPARE(kept.size(), 1);
    const QString keptPath = QFileInfo(path).path() + u'/' + kept.first();
    QVERIFY(QFileInfo(keptPath).isSymLink());
    QCOMPARE(linkText(keptPath), QFile::encodeName(secret));
    QVERIFY2(!s.logLines()
                  .filter(QStringLiteral("Zálohování souboru ") + QDir::toNativeSeparators(path))
                  .isEmpty(),
        qPrintable(s.logLines().join(u'\n')));
#else
    QSKIP("links of this kind are a Unix matter");
#endif
}

void TestCliHostile::keptCopyKeepsItsMode()
{
#ifdef Q_OS_UNIX
    Setup s;
    const QString texture = s.textures + QStringLiteral("/rye_diffuse.dds");
    TestSupport::writeFile(texture, "the player's own rye");
    QVERIFY(QFile::setPermissions(texture, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const Run run = s.import(s.package, { QStringLiteral("--no-backup") });
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QStringList kept = s.keptBeside(texture);
    QCOMPARE(kept.size(), 1);
    const QString keptPath = s.textures + u'/' + kept.first();
    QCOMPARE(TestSupport::readFile(keptPath), QByteArray("the player's own rye"));
    struct stat status { };
    QCOMPARE(::stat(QFile::encodeName(keptPath).constData(), &status), 0);
    QCOMPARE(status.st_mode & 0777, mode_t(0600));
#else
    QSKIP("permission bits are a Unix matter");
#endif
}

// A texture folder that is a link out of the game: nothing is written through it, the map stays.
void TestCliHostile::folderLinkedOutOfTheGameStops()
{
#ifdef Q_OS_UNIX
    Setup s;
    QVERIFY(QDir(s.textures).removeRecursively());
    QVERIFY(QFile::link(s.outside, s.textures));
    const QByteArray map = TestSupport::readFile(s.maps + QStringLiteral("/map01.i3d"));
    const Run run = s.import(s.package, { QStringLiteral("--no-backup") });
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("vede odkazem mimo složku hry")), qPrintable(run.err));
    QVERIFY(QDir(s.outside).isEmpty());
    QCOMPARE(TestSupport::readFile(s.maps + QStringLiteral("/map01.i3d")), map);
#else
    QSKIP("links of this kind are a Unix matter");
#endif
}

// An entry whose name holds a line break and a time stamp would write a line of its own into the
// log and a file of that name into the game; an escape sequence would drive the terminal.
void TestCliHostile::entryNamesCannotForgeLogLines()
{
    Setup s;
    const QString archive = s.dir.filePath(QStringLiteral("rye.pkx"));
    QList<QPair<QByteArray, QByteArray>> entries;
    for (const char *name : { "rye.i3d", "rye_diffuse.dds", "ryeFoliageShader.xml" })
        entries.append(qMakePair(
            QByteArray(name), TestSupport::readFile(s.package + u'/' + QLatin1String(name))));
    entries.append(
        qMakePair(QByteArray("evil\r\n[01.01.2026 (00.00.00)] FAKE.dds"), QByteArray("DDS")));
    writeArchive(archive, entries);
    const Run run = s.import(archive, { QStringLiteral("--no-backup") });
    QCOMPARE(run.exitCode, 1); // the entry fails, so the package is not imported
    for (const QString &line : s.logLines())
        QVERIFY2(line.startsWith(u'[') && !line.startsWith(QStringLiteral("[01.01.2026")),
            qPrintable(line));
    QVERIFY(!s.logLines()
                 .filter(QStringLiteral("evil\\r\\n[01.01.2026 (00.00.00)] FAKE.dds"))
                 .isEmpty());
    QVERIFY2(!s.logLines()
                  .filter(QStringLiteral("] Důvod: jméno souboru obsahuje řídicí znaky"))
                  .isEmpty(),
        qPrintable(s.logLines().join(u'\n')));
    QCOMPARE(namesWithControls(s.dir.path()), QStringList());

    // extract names it on the terminal with its control characters shown.
    writeArchive(archive, { qMakePair(QByteArray("a\x1b]0;title\x07.dds"), QByteArray("DDS")) });
    const Run extracted = TestSupport::runProgram(QStringLiteral(PLODEX_CLI),
        { QStringLiteral("extract"), QStringLiteral("--log"), s.log, archive,
            s.dir.filePath(QStringLiteral("out")) },
        TestSupport::isolatedEnvironment(s.dir.path()));
    QCOMPARE(extracted.exitCode, 1);
    QVERIFY2(extracted.out.contains(QStringLiteral("a\\x1B]0;title\\x07.dds ... CHYBA")),
        qPrintable(extracted.out));
    QVERIFY(!ControlChars::contains(QString(extracted.out).remove(u'\n')));
}

// A value of the description that holds a line break (written as a character reference) is
// quoted in the log escaped.
void TestCliHostile::descriptionValuesCannotForgeLogLines()
{
    Setup s;
    QByteArray description = TestSupport::readFile(s.package + QStringLiteral("/rye.i3d"));
    description.replace(
        "name=\"rye_mat\"", "name=\"rye_mat&#13;&#10;[01.01.2026 (00.00.00)] FAKE\"");
    TestSupport::writeFile(s.package + QStringLiteral("/rye.i3d"), description);
    const Run run = s.import(s.package, { QStringLiteral("--no-backup") });
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QStringList lines = s.logLines();
    for (const QString &line : lines)
        QVERIFY2(line.startsWith(u'[') && !line.startsWith(QStringLiteral("[01.01.2026")),
            qPrintable(line));
    QVERIFY(!lines.filter(QStringLiteral("rye_mat\\r\\n[01.01.2026 (00.00.00)] FAKE")).isEmpty());
}

// The game runs on Windows or under Wine: a package entry named for a device, or a name that
// Windows would keep otherwise than written, is refused before anything reaches the game, from an
// archive and from a folder alike.
void TestCliHostile::namesWindowsKeepsForItselfAreRefused_data()
{
    QTest::addColumn<QByteArray>("name"); // within the package
    QTest::addColumn<bool>("asFolder");
    QTest::addColumn<QString>("reason");
    const QString device = QStringLiteral("jméno \"%1\" je ve Windows vyhrazené pro zařízení");
    const QString dropped
        = QStringLiteral("jméno \"%1\" končí tečkou nebo mezerou, kterou Windows ze jména vypustí");
    const QString forbidden
        = QStringLiteral("jméno \"%1\" obsahuje znak %2, který Windows ve jménech nepovoluje");
    for (const bool asFolder : { false, true }) {
        const char *kind = asFolder ? "folder" : "archive";
        QTest::addRow("%s: device", kind)
            << QByteArray("aux.dds") << asFolder << device.arg("aux.dds");
        QTest::addRow("%s: device as a folder", kind)
            << QByteArray("textury/Con/rye_normal.dds") << asFolder << device.arg("Con");
        QTest::addRow("%s: final blank", kind)
            << QByteArray("rye_diffuse.dds ") << asFolder << dropped.arg("rye_diffuse.dds ");
        QTest::addRow("%s: question mark", kind)
            << QByteArray("rye?.dds") << asFolder << forbidden.arg("rye?.dds", "?");
    }
}

void TestCliHostile::namesWindowsKeepsForItselfAreRefused()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, asFolder);
    QFETCH(QString, reason);
#ifdef Q_OS_WIN
    if (asFolder)
        QSKIP("Windows makes no file of such a name for the folder");
#endif
    Setup s;
    const QString archive = s.dir.filePath(QStringLiteral("rye.pkx"));
    if (asFolder) {
        TestSupport::writeFile(s.package + u'/' + QFile::decodeName(name), "DDS");
    } else {
        QList<QPair<QByteArray, QByteArray>> entries;
        for (const char *file : { "rye.i3d", "rye_diffuse.dds", "ryeFoliageShader.xml" })
            entries.append(qMakePair(
                QByteArray(file), TestSupport::readFile(s.package + u'/' + QLatin1String(file))));
        entries.append(qMakePair(name, QByteArray("DDS")));
        writeArchive(archive, entries);
    }
    const QByteArray map = TestSupport::readFile(s.maps + QStringLiteral("/map01.i3d"));
    const Run run = s.import(asFolder ? s.package : archive, { QStringLiteral("--no-backup") });
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    QVERIFY2(!s.logLines().filter(reason).isEmpty(), qPrintable(s.logLines().join(u'\n')));
    // Nothing of the package reached the game.
    QCOMPARE(TestSupport::readFile(s.maps + QStringLiteral("/map01.i3d")), map);
    QCOMPARE(QDir(s.textures).entryList(QDir::Files), QStringList { "wheat_diffuse.dds" });
    QVERIFY(QDir(s.mods).isEmpty());

    // check names it as a finding of the package.
    const Run checked = TestSupport::runProgram(QStringLiteral(PLODEX_CLI),
        { QStringLiteral("check"), asFolder ? s.package : archive },
        TestSupport::isolatedEnvironment(s.dir.path()));
    QCOMPARE(checked.exitCode, 1);
    QVERIFY2(checked.out.contains(reason), qPrintable(checked.out));
    if (asFolder)
        return;
    // extract refuses the entry and says why.
    const Run extracted = TestSupport::runProgram(QStringLiteral(PLODEX_CLI),
        { QStringLiteral("extract"), QStringLiteral("--log"), s.log, archive,
            s.dir.filePath(QStringLiteral("out")) },
        TestSupport::isolatedEnvironment(s.dir.path()));
    QCOMPARE(extracted.exitCode, 1);
    QVERIFY2(extracted.err.contains(QStringLiteral("plodex-cli extract: ") + reason),
        qPrintable(extracted.err));
    // The entries before it, and nothing of it (the folder's own marker aside).
    QStringList unpacked = QDir(s.dir.filePath(QStringLiteral("out")))
                               .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    unpacked.sort();
    QCOMPARE(unpacked,
        (QStringList { QStringLiteral("rye.i3d"), QStringLiteral("ryeFoliageShader.xml"),
            QStringLiteral("rye_diffuse.dds") }));
}

QTEST_GUILESS_MAIN(TestCliHostile)
#include "tst_cli_hostile.moc"
