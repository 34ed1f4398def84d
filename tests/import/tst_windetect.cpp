// The detection on Windows itself: the real registry's uninstall entries in the 32-bit view and
// the shell's folders. scripts/test-windows.sh fills the registry of its Wine prefix with Wine's
// own reg.exe and names the folder of the entries' files in PLODEX_TEST_REGISTRY:
//   PlodexTest Editor  DisplayIcon  <folder>\editor.exe                         (32-bit view)
//   PlodexTest Expand  DisplayIcon  <folder>\64\Agrimont2009.exe, REG_EXPAND_SZ (32-bit view)
//   PlodexTest Hra     DisplayIcon  <folder>\Hry\Agrimont 2009\Agrimont2009.exe (32-bit view)
//   PlodexTest 64      DisplayIcon  <folder>\64\Agrimont2009.exe                (64-bit view only)
#include "import/Startup.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace {
const QString Uninstall
    = QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
}

class TestWinDetect : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readsTheThirtyTwoBitView();
    void textValues();
    void findsTheGame();
    void shellFolders();

private:
    QString m_folder;
};

void TestWinDetect::initTestCase()
{
    m_folder = qEnvironmentVariable("PLODEX_TEST_REGISTRY");
    if (m_folder.isEmpty())
        QSKIP("the registry holds no test entries (scripts/test-windows.sh writes them)");
}

void TestWinDetect::readsTheThirtyTwoBitView()
{
    const auto names = Registry::system()->subkeyNames(Uninstall);
    QVERIFY(names);
    for (const char *name : { "PlodexTest Editor", "PlodexTest Expand", "PlodexTest Hra" })
        QVERIFY2(names->contains(QLatin1String(name)), name);
    QVERIFY2(!names->contains(QStringLiteral("PlodexTest 64")), "the 64-bit view was read");
    QVERIFY(!Registry::system()->subkeyNames(Uninstall + "\\PlodexTest Missing"));
}

void TestWinDetect::textValues()
{
    const auto registry = Registry::system();
    QCOMPARE(registry->textValue(Uninstall + "\\PlodexTest Hra", "DisplayIcon"),
        std::optional<QString>(m_folder + "\\Hry\\Agrimont 2009\\Agrimont2009.exe"));
    QCOMPARE(registry->textValue(Uninstall + "\\PlodexTest Expand", "DisplayIcon"), std::nullopt);
    QCOMPARE(registry->textValue(Uninstall + "\\PlodexTest Hra", "DisplayName"), std::nullopt);
    QCOMPARE(registry->textValue(Uninstall + "\\PlodexTest Missing", "DisplayIcon"), std::nullopt);
    QCOMPARE(registry->nativePath("C:\\Hry"), QStringLiteral("C:\\Hry"));
}

// "Expand" comes before "Hra" in the registry's order and names an existing game file, but it is
// no plain text; the 64-bit entry is not in the view at all.
void TestWinDetect::findsTheGame()
{
    QCOMPARE(findGameFolder(*Registry::system()), m_folder + "\\Hry\\Agrimont 2009");
    const QList<FoundGame> games = findAllGames();
    QCOMPARE(games.size(), 1);
    QCOMPARE(games.first().gamePath, m_folder + "\\Hry\\Agrimont 2009");
    QCOMPARE(games.first().prefix, QString());
}

void TestWinDetect::shellFolders()
{
    const StartupInfo info = detectStartup();
    QCOMPARE(info.gamePath, m_folder + "\\Hry\\Agrimont 2009");
    QVERIFY2(info.modsPath.endsWith("\\My Games\\Agrimont2009\\mods"), qPrintable(info.modsPath));
    const QString documents = info.modsPath.chopped(int(qstrlen("\\My Games\\Agrimont2009\\mods")));
    QVERIFY2(QFileInfo(documents).isDir(), qPrintable(documents));
    const QString appData = QDir::toNativeSeparators(qEnvironmentVariable("APPDATA"));
    QVERIFY(!appData.isEmpty());
    QCOMPARE(info.tempPath, appData + "\\AG2009 Plodex");
    QVERIFY(QFileInfo(info.tempPath).isDir());
    QCOMPARE(info.prefix, QString());
}

QTEST_GUILESS_MAIN(TestWinDetect)
#include "tst_windetect.moc"
