/*
 * Runs the command-line program's detect command as a separate process and checks its exit code
 * and printed text. The tests that look for a game build their surroundings in a temporary folder,
 * mostly as fake Wine prefixes, and describe them to the program through environment variables.
 * The prefixes must therefore be filled before the program starts, and the variables that steer
 * the search must be replaced in the copied system environment, or the result would depend on the
 * machine.
 */
#include "tests/support/TestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
using Run = TestSupport::ProgramRun;

Run runCli(const QStringList &args, const QProcessEnvironment &environment)
{
    return TestSupport::runProgram(QStringLiteral(PLODEX_CLI), args, environment);
}
} // namespace

class TestCliDetect : public QObject {
    Q_OBJECT
private slots:
    void detectsFromWinePrefix();
    void gameNotFound();
    void extraArgumentIsUsageError();
    void allGamesInTheirPrefixes();
};

void TestCliDetect::detectsFromWinePrefix()
{
    QTemporaryDir dir;
    const FakeWinePrefix prefix(dir.filePath("prefix"));
    // The uninstall entry names the executable and the next call creates that file. The expected
    // game folder is the one holding the executable.
    prefix.writeUninstallEntries({ { "Agrimont 2009",
        FakeWinePrefix::quoted("C:\\Hry\\Agrimont 2009\\Agrimont2009.exe") } });
    prefix.createFile("C:\\Hry\\Agrimont 2009\\Agrimont2009.exe");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("WINEPREFIX", prefix.folder());
    environment.insert("USER", prefix.user());
    environment.insert("HOME", dir.filePath("home"));
    environment.insert("XDG_DATA_HOME", dir.path());

    const Run run = runCli({ "detect" }, environment);
    QCOMPARE(run.exitCode, 0);
    const QString bin = QFileInfo(QStringLiteral(PLODEX_CLI)).absolutePath();
    // The whole output is compared, so the order of the six lines counts too. The log and data
    // paths follow the program's own folder, while the temp path lies under XDG_DATA_HOME.
    const QString expected = "game: " + prefix.driveC()
        + "/Hry/Agrimont 2009\n"
          "mods: "
        + prefix.documents()
        + "/My Games/Agrimont2009/mods\n"
          "temp: "
        + dir.filePath("AG2009 Plodex")
        + "\n"
          "log: "
        + bin
        + "/plodex.log\n"
          "data: "
        + bin + "\nprefix: " + prefix.folder() + "\n";
    QCOMPARE(run.out, expected);
    // Detection does more than print the temp path: the folder has to exist afterwards.
    QVERIFY(QFileInfo(dir.filePath("AG2009 Plodex")).isDir());
}

void TestCliDetect::gameNotFound()
{
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // This folder is never created, so the variable points to a prefix that does not exist.
    environment.insert("WINEPREFIX", dir.filePath("no-prefix"));
    environment.insert("XDG_DOCUMENTS_DIR", dir.filePath("Dokumenty"));
    environment.insert("XDG_DATA_HOME", dir.path());
    const Run run = runCli({ "detect" }, environment);
    // Finding no game is not an error: the exit code stays 0 and the game line is printed with
    // nothing after its label.
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.out.split(u'\n');
    QCOMPARE(lines.value(0), QStringLiteral("game: "));
    QCOMPARE(lines.value(1), "mods: " + dir.filePath("Dokumenty") + "/My Games/Agrimont2009/mods");
    // Splitting at newlines leaves an empty piece after the last one, so 6 pieces mean five lines.
    // The prefix line of a found game is absent.
    QCOMPARE(lines.size(), 6);
}

void TestCliDetect::extraArgumentIsUsageError()
{
    const Run run = runCli({ "detect", "extra" }, QProcessEnvironment::systemEnvironment());
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY(!run.err.isEmpty());
}

// Two games in two prefixes (the default one and a launcher's), a prefix without the game.
void TestCliDetect::allGamesInTheirPrefixes()
{
    QTemporaryDir dir;
    const QString home = dir.filePath("home");
    // Gets no uninstall entry and no executable, so it must not appear in the output.
    const FakeWinePrefix empty(home + "/.wine");
    const FakeWinePrefix lutris(home + "/Games/agrimont");
    const FakeWinePrefix steam(home + "/.local/share/Steam/steamapps/compatdata/4711/pfx");
    for (const FakeWinePrefix *prefix : { &lutris, &steam }) {
        prefix->writeUninstallEntries(
            { { "Agrimont 2009", FakeWinePrefix::quoted("C:\\AG\\Agrimont2009.exe") } });
        prefix->createFile("C:\\AG\\Agrimont2009.exe");
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An inherited WINEPREFIX would name one prefix, whereas here they have to be found from HOME.
    environment.remove("WINEPREFIX");
    environment.insert("USER", lutris.user());
    environment.insert("HOME", home);
    environment.insert("XDG_DATA_HOME", dir.path());

    const Run all = runCli({ "detect", "--all" }, environment);
    QCOMPARE(all.exitCode, 0);
    // The exact comparison also fixes the order, the prefix under Games before the one under
    // Steam.
    QCOMPARE(all.out,
        "game: " + lutris.driveC() + "/AG  (prefix: " + lutris.folder() + ")\n"
            + "game: " + steam.driveC() + "/AG  (prefix: " + steam.folder() + ")\n");

    // Without --all the full report is printed for one game, the first of the list above.
    const Run first = runCli({ "detect" }, environment);
    QCOMPARE(first.exitCode, 0);
    QVERIFY2(first.out.startsWith("game: " + lutris.driveC() + "/AG\nmods: " + lutris.documents()),
        qPrintable(first.out));
    QVERIFY(first.out.endsWith("prefix: " + lutris.folder() + "\n"));
}

QTEST_GUILESS_MAIN(TestCliDetect)
#include "tst_cli_detect.moc"
