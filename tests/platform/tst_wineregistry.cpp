/*
 * Writes system.reg texts into a temporary Wine prefix and checks what the object from
 * Registry::winePrefix() reads back from them. init() makes a new prefix for the running test or
 * data row; a test that needs its own registry text writes it before it opens the registry, then
 * asks for text values, subkey names or native paths. Values and name lists are compared as
 * optionals, which keeps a missing key or an unreadable value (nullopt) apart from an empty string
 * or an empty list.
 */
#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Key path in the form the queries take: a leading backslash and single separators once C++ has
// unescaped it. The same key in the file text has no leading backslash and doubled separators.
const QString Uninstall
    = QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");

const QByteArray Header
    = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n";
} // namespace

class TestWineRegistry : public QObject {
    Q_OBJECT
private slots:
    void init();
    void stringEscapes_data();
    void stringEscapes();
    void namesIgnoreCase();
    void nonTextValues();
    void subkeyOrder();
    void wow6432NodeFirst();
    void malformed_data();
    void malformed();
    void missingPrefix();
    void nativePath_data();
    void nativePath();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeWinePrefix> m_prefix;
};

void TestWineRegistry::init()
{
    // The folder comes first because the prefix path is taken from it. Assigning it deletes the
    // previous run's folder, so no registry text carries over.
    m_dir = std::make_unique<QTemporaryDir>();
    m_prefix = std::make_unique<FakeWinePrefix>(m_dir->filePath("prefix"));
}

void TestWineRegistry::stringEscapes_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("expected");
    QTest::newRow("backslashes") << QByteArray("\"C:\\\\Games\\\\AG\\\\Agrimont2009.exe\"")
                                 << "C:\\Games\\AG\\Agrimont2009.exe";
    QTest::newRow("quote") << QByteArray("\"say \\\"hi\\\"\"") << "say \"hi\"";
    // The file holds \\, \x10d and \x0159 in a row: a backslash, č (U+010D, ended by the next
    // backslash) and ř (U+0159). Three and four digits are both accepted, and the final x is plain
    // text.
    QTest::newRow("hex escapes") << QByteArray("\"Hry\\\\\\x10d\\x0159x\"") << "Hry\\čřx";
    QTest::newRow("C escapes") << QByteArray("\"a\\nb\\tc\\rd\"") << "a\nb\tc\rd";
    // \101 is octal for 65, the letter A, and \0 is a character of the string, not its end. The
    // expected text appends QChar(0) because a C literal would stop there.
    QTest::newRow("octal") << QByteArray("\"\\101\\0\"") << QString("A") + QChar(0);
    QTest::newRow("utf-8 as is") << QByteArray("\"Zem\xC4\x9B\xC4\x8F\xC4\x9Bl\"") << "Zeměďěl";
    QTest::newRow("empty") << QByteArray("\"\"") << "";
    QTest::newRow("text after closing quote") << QByteArray("\"x\" ; note") << "x";
}

void TestWineRegistry::stringEscapes()
{
    QFETCH(QByteArray, written);
    QFETCH(QString, expected);
    m_prefix->writeSystemReg(Header + "[Software\\\\Test] 1\n\"Value\"=" + written + "\n");
    const auto registry = Registry::winePrefix(m_prefix->folder());
    QCOMPARE(registry->textValue("\\SOFTWARE\\Test", "Value"), std::optional<QString>(expected));
}

void TestWineRegistry::namesIgnoreCase()
{
    m_prefix->writeSystemReg(Header
        + "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\AG2009] 1\n"
          "\"DisplayIcon\"=\"C:\\\\x.exe\"\n@=\"default\"\n");
    const auto registry = Registry::winePrefix(m_prefix->folder());
    QCOMPARE(
        registry->textValue(
            "\\software\\MICROSOFT\\windows\\currentversion\\uninstall\\ag2009", "displayicon"),
        std::optional<QString>("C:\\x.exe"));
    // An empty value name asks for the key's default value, written as @= in the file.
    QCOMPARE(registry->textValue(Uninstall + "\\AG2009", ""), std::optional<QString>("default"));
    QCOMPARE(registry->subkeyNames("\\Software\\microsoft\\Windows\\CurrentVersion\\UNINSTALL"),
        std::optional<QStringList>(QStringList { "AG2009" }));
    QCOMPARE(registry->textValue(Uninstall + "\\AG2009", "DisplayName"), std::nullopt);
    QCOMPARE(registry->textValue(Uninstall + "\\Other", "DisplayIcon"), std::nullopt);
}

void TestWineRegistry::nonTextValues()
{
    // Only a plain quoted string counts as text here. Binary runs over two lines through its
    // trailing backslash, and Unterminated lacks the closing quote, so the reader must find the
    // start of the next value again after both.
    m_prefix->writeSystemReg(Header
        + "[Software\\\\Test] 1\n"
          "\"Expand\"=str(2):\"%ProgramFiles%\\\\AG\"\n"
          "\"Multi\"=str(7):\"a\\0b\\0\"\n"
          "\"Number\"=dword:00000001\n"
          "\"Binary\"=hex:43,00,3a,00,\\\n"
          "  5c,00\n"
          "\"Typed\"=hex(2):43,00,00,00\n"
          "\"Unterminated\"=\"C:\\\\x.exe\n"
          "\"After\"=\"still read\"\n");
    const auto registry = Registry::winePrefix(m_prefix->folder());
    for (const char *name : { "Expand", "Multi", "Number", "Binary", "Typed", "Unterminated" })
        QVERIFY2(!registry->textValue("\\Software\\Test", name), name);
    QCOMPARE(
        registry->textValue("\\Software\\Test", "After"), std::optional<QString>("still read"));
}

void TestWineRegistry::subkeyOrder()
{
    // Wine writes a key with only subkeys implicitly, through its first subkey's section.
    m_prefix->writeSystemReg(Header
        + "[Software\\\\Uninst] 1\n"
          "[Software\\\\Uninst\\\\Zeta] 1\n"
          "[Software\\\\Uninst\\\\alpha\\\\Deep] 1\n"
          "[Software\\\\Uninst\\\\Mid] 1\n"
          "[Software\\\\Uninst\\\\ALPHA] 1\n"
          "[Software\\\\Uninst\\\\Mid\\\\x] 1\n"
          "[Software\\\\Uninstaller\\\\NotMine] 1\n");
    const auto registry = Registry::winePrefix(m_prefix->folder());
    // Names come in order of first appearance. alpha is known first through alpha\Deep; the later
    // ALPHA is the same key, so it adds no entry and the first spelling stays. Uninstaller shares
    // the leading letters but is no child of Uninst.
    QCOMPARE(registry->subkeyNames("\\Software\\Uninst"),
        std::optional<QStringList>(QStringList { "Zeta", "alpha", "Mid" }));
    QCOMPARE(registry->subkeyNames("\\Software\\Uninst\\Zeta"),
        std::optional<QStringList>(QStringList {}));
    QCOMPARE(registry->subkeyNames("\\Software\\Missing"), std::nullopt);
}

void TestWineRegistry::wow6432NodeFirst()
{
    m_prefix->writeUninstallEntries({
        { "Plain", FakeWinePrefix::quoted("C:\\plain.exe"), false },
        { "Shared", FakeWinePrefix::quoted("C:\\shared-plain.exe"), false },
        { "Wow", FakeWinePrefix::quoted("C:\\wow.exe"), true },
        { "Shared", FakeWinePrefix::quoted("C:\\shared-wow.exe"), true },
    });
    const auto registry = Registry::winePrefix(m_prefix->folder());
    // The file order is Plain, Shared, Wow, Shared. The Wow6432Node names come first in their own
    // order, then the plain ones not yet listed, so Shared appears once.
    QCOMPARE(registry->subkeyNames(Uninstall),
        std::optional<QStringList>(QStringList { "Wow", "Shared", "Plain" }));
    // With the name in both places, the Wow6432Node value wins.
    QCOMPARE(registry->textValue(Uninstall + "\\Shared", "DisplayIcon"),
        std::optional<QString>("C:\\shared-wow.exe"));
    QCOMPARE(registry->textValue(Uninstall + "\\Plain", "DisplayIcon"),
        std::optional<QString>("C:\\plain.exe"));
    QCOMPARE(registry->textValue(Uninstall + "\\Wow", "DisplayIcon"),
        std::optional<QString>("C:\\wow.exe"));
}

void TestWineRegistry::malformed_data()
{
    QTest::addColumn<QByteArray>("text");
    const QByteArray entry
        = "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\G] 1\n"
          "\"DisplayIcon\"=\"C:\\\\Agrimont2009.exe\"\n";
    QTest::newRow("no header") << entry;
    QTest::newRow("other header") << "REGEDIT4\n" + entry;
    QTest::newRow("empty") << QByteArray();
    // The length is given because the first byte is zero and would end a C string at once.
    QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe[\\\"\n\x01", 8);
    QTest::newRow("unclosed section") << Header
            + "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\G\n"
              "\"DisplayIcon\"=\"C:\\\\Agrimont2009.exe\"\n";
    // Cutting 8 bytes removes 09.exe, the closing quote and the line feed, which leaves the value
    // open after Agrimont20.
    QTest::newRow("truncated value") << Header + entry.left(entry.size() - 8);
    QTest::newRow("dangling escape") << Header
            + "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\G] 1\n"
              "\"DisplayIcon\"=\"C:\\";
}

void TestWineRegistry::malformed()
{
    QFETCH(QByteArray, text);
    m_prefix->writeSystemReg(text);
    const auto registry = Registry::winePrefix(m_prefix->folder());
    // Both outcomes pass: no key at all, where value_or() leaves nothing to loop over, or a key
    // whose DisplayIcon is unreadable. A value taken from damaged text fails.
    const auto names = registry->subkeyNames(Uninstall);
    for (const QString &name : names.value_or(QStringList()))
        QCOMPARE(registry->textValue(Uninstall + "\\" + name, "DisplayIcon"), std::nullopt);
}

void TestWineRegistry::missingPrefix()
{
    const auto registry = Registry::winePrefix(m_dir->filePath("no-such-prefix"));
    QCOMPARE(registry->subkeyNames(Uninstall), std::nullopt);
    QCOMPARE(registry->textValue(Uninstall + "\\G", "DisplayIcon"), std::nullopt);
    QCOMPARE(registry->nativePath("C:\\Agrimont2009.exe"), QString());
}

void TestWineRegistry::nativePath_data()
{
    QTest::addColumn<QString>("registryPath");
    QTest::addColumn<QString>("expectedInDriveC"); // "" when no path results
    QTest::newRow("file") << "C:\\Games\\AG\\Agrimont2009.exe"
                          << "/Games/AG/Agrimont2009.exe";
    QTest::newRow("lower-case drive") << "c:\\Games\\AG\\Agrimont2009.exe"
                                      << "/Games/AG/Agrimont2009.exe";
    QTest::newRow("case differs from disk") << "C:\\GAMES\\ag\\Agrimont2009.exe"
                                            << "/Games/AG/Agrimont2009.exe";
    // The folders are matched to the disk, but the last part has no match there and is kept as
    // written, with its ,0.
    QTest::newRow("missing file keeps its name") << "C:\\Games\\AG\\Agrimont2009.exe,0"
                                                 << "/Games/AG/Agrimont2009.exe,0";
    // nativePath() appends the expected text to driveC(), so an empty one means drive_c itself
    // without a trailing slash.
    QTest::newRow("drive root") << "C:\\"
                                << "";
    QTest::newRow("doubled separators") << "C:\\\\Games\\\\AG"
                                        << "/Games/AG";
    // Windows takes ".." no higher than the drive's root.
    QTest::newRow("parents above the drive's root") << "C:\\..\\..\\..\\Games\\AG\\Agrimont2009.exe"
                                                    << "/Games/AG/Agrimont2009.exe";
    // Other does not exist on disk: the parent step cancels it by name, then ag is matched to AG.
    QTest::newRow("parent of a name") << "C:\\Games\\Other\\..\\ag\\Agrimont2009.exe"
                                      << "/Games/AG/Agrimont2009.exe";
}

void TestWineRegistry::nativePath()
{
    QFETCH(QString, registryPath);
    QFETCH(QString, expectedInDriveC);
    m_prefix->createFile("C:\\Games\\AG\\Agrimont2009.exe");
    const auto registry = Registry::winePrefix(m_prefix->folder());
    QCOMPARE(registry->nativePath(registryPath), m_prefix->driveC() + expectedInDriveC);
}

QTEST_GUILESS_MAIN(TestWineRegistry)
#include "tst_wineregistry.moc"
