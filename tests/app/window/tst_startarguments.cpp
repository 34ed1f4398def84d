/*
 * Checks what a start argument leads to at three depths: the parser called directly, the built
 * program run as a child process, and a window driven by mouse clicks in this process. The first
 * two and the chooser test are table-driven, one run per data row. The parser test lays out real
 * files in a temporary folder, because the result depends on what exists there. The window tests
 * take their game, data folder and recorded dialogs from a WindowFixture, which is created before
 * the window and outlives it.
 */
#include "PlodexVersion.h"
#include "app/StartArguments.h"
#include "app/WizardWindow.h"
#include "tests/app/WidgetLookup.h"
#include "tests/app/window/WindowFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

// The wizard's command line: "plodex FILE.pkx" as the desktop opens a package, --help and
// --version; and the chooser of an installed copy, which starts in the user's own folders.
class TestStartArguments : public QObject {
    Q_OBJECT

private slots:
    // QtTest finds a test's rows through the slot of the same name with "_data" added. Rename both
    // together, or QFETCH finds no data.
    void parse_data();
    void parse();
    void programAnswers_data();
    void programAnswers();
    void openedWithPackage();
    void installedChooserStartsInDownloads_data();
    void installedChooserStartsInDownloads();
};

void TestStartArguments::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The action is stored as an int, and parse() casts the parsed value to match. The type in
    // QFETCH must be the type of the column.
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("package"); // relative to the test's folder
    QTest::addColumn<QString>("problem");

    using Action = StartArguments::Action;
    QTest::newRow("nothing") << QStringList() << int(Action::OpenWindow) << ""
                             << "";
    QTest::newRow("package") << QStringList { "oves.pkx" } << int(Action::OpenWindow) << "oves.pkx"
                             << "";
    // Neither the ending nor the content is judged at this point: popis.txt holds plain text and
    // is still accepted as the package.
    QTest::newRow("any file") << QStringList { "popis.txt" } << int(Action::OpenWindow)
                              << "popis.txt"
                              << "";
    // The "--" ends the options, so "-v.pkx" is a file name here and not a request for the
    // version.
    QTest::newRow("after --") << QStringList { "--", "-v.pkx" } << int(Action::OpenWindow)
                              << "-v.pkx"
                              << "";
    QTest::newRow("help") << QStringList { "--help" } << int(Action::ShowHelp) << ""
                          << "";
    // Help wins over a package named beside it: oves.pkx exists, yet the expected package is
    // empty.
    QTest::newRow("-h with a file")
        << QStringList { "oves.pkx", "-h" } << int(Action::ShowHelp) << ""
        << "";
    QTest::newRow("version") << QStringList { "--version" } << int(Action::ShowVersion) << ""
                             << "";
    QTest::newRow("-v") << QStringList { "-v" } << int(Action::ShowVersion) << ""
                        << "";
    QTest::newRow("unknown option") << QStringList { "--bogus" } << int(Action::UsageError) << ""
                                    << "Unknown option 'bogus'.";
    // Both files exist in the test's folder, so the number of arguments is the only thing left to
    // refuse. The message carries that number.
    QTest::newRow("two files") << QStringList { "oves.pkx", "popis.txt" } << int(Action::UsageError)
                               << ""
                               << "one package at a time, not 2";
    // The message repeats the name as it was typed, not the full path it resolves to.
    QTest::newRow("missing") << QStringList { "chybi.pkx" } << int(Action::UsageError) << ""
                             << "\"chybi.pkx\" does not exist";
    QTest::newRow("folder") << QStringList { "slozka" } << int(Action::UsageError) << ""
                            << "\"slozka\" is not a file";
}

void TestStartArguments::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QString, package);
    QFETCH(QString, problem);

    QTemporaryDir dir;
    TestSupport::writeFile(dir.filePath(QStringLiteral("oves.pkx")), "PK\3\4");
    TestSupport::writeFile(dir.filePath(QStringLiteral("-v.pkx")), "PK\3\4");
    TestSupport::writeFile(dir.filePath(QStringLiteral("popis.txt")), "text");
    QDir().mkpath(dir.filePath(QStringLiteral("slozka")));
    const QString before = QDir::currentPath();
    // The rows give relative names, so the parser has to run with the test's folder as the current
    // one. The current folder belongs to the whole process and is put back before the first
    // comparison: a failing QCOMPARE returns at once and would leave later tests in a deleted
    // folder.
    QDir::setCurrent(dir.path());
    const StartArguments start = parseStartArguments(arguments);
    QDir::setCurrent(before);

    QCOMPARE(int(start.action), action);
    // An accepted name comes back as a full path with native separators: "oves.pkx" becomes the
    // temporary folder's path plus oves.pkx. Rows without a package expect an empty string.
    QCOMPARE(start.package,
        package.isEmpty() ? QString() : QDir::toNativeSeparators(dir.filePath(package)));
    QCOMPARE(start.problem, problem);
}

// The real program: the texts on standard output and the exit codes, without a window.
void TestStartArguments::programAnswers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("errors");

    const QString version = QStringLiteral("plodex (Plodex) " PLODEX_VERSION "\n");
    QTest::newRow("--help") << QStringList { "--help" } << 0 << startHelpText() << "";
    QTest::newRow("-h") << QStringList { "-h" } << 0 << startHelpText() << "";
    QTest::newRow("--version") << QStringList { "--version" } << 0 << version << "";
    QTest::newRow("-v") << QStringList { "-v" } << 0 << version << "";
    // A usage error leaves standard output empty and exits with 2. The parser's problem text goes
    // to standard error after "plodex: ", followed by the usage lines.
    QTest::newRow("missing package")
        << QStringList { "/nenalezeno/chybi.pkx" } << 2 << ""
        << "plodex: \"/nenalezeno/chybi.pkx\" does not exist\nUsage: plodex [FILE.pkx]\n"
           "Try 'plodex --help' for more information.\n";
}

void TestStartArguments::programAnswers()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, errors);

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // --help and --version need no display: none is given.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The exit code tells the two kinds of row apart. The error row gets the offscreen platform,
    // so it can run without a display. The others lose even an inherited QT_QPA_PLATFORM, which
    // could otherwise hide that --help had come to need a display.
    if (exitCode != 0)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    else
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PLODEX_PROGRAM), arguments);
    // This is also false when the program could not be started at all.
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // Carriage returns are dropped so that the same expected text fits platforms that end lines
    // with "\r\n".
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()).remove(u'\r'), output);
    const QString errorText = QString::fromUtf8(program.readAllStandardError()).remove(u'\r');
    if (errors.isEmpty())
        QVERIFY2(errorText.isEmpty(), qPrintable(errorText));
    else // the toolkit may say a word of its own (a missing runtime folder) first
        QVERIFY2(errorText.endsWith(errors), qPrintable(errorText));
    QCOMPARE(program.exitCode(), exitCode);
}

// "plodex FILE.pkx": the setup page of the package mode, with the package as its source, as if
// chosen with "Vyhledat"; Back leads to the welcome page and Next there back to it.
void TestStartArguments::openedWithPackage()
{
    WindowFixture world;
    world.installGame();
    auto form = world.createWindow();
    const QString package
        = QDir::toNativeSeparators(world.root() + QStringLiteral("/baliky/oves.pkx"));
    TestSupport::writeFile(package, "PK\3\4");
    form->openPackage(package);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    QCOMPARE(form->currentPage(), int(WizardWindow::PageSetup));
    QCOMPARE(form->state().mode, ImportMode::Package);
    QCOMPARE(form->state().sourcePath, package);
    QCOMPARE(widget<QLineEdit>(*form, "sourceEdit")->text(), package);
    QCOMPARE(
        widget<QGroupBox>(*form, "sourceBox")->title(), QStringLiteral(" Importovaný soubor "));
    QCOMPARE(widget<QLabel>(*form, "sourceLabel")->text(), QStringLiteral("PKX soubor:"));
    QVERIFY(widget<QPushButton>(*form, "nextButton")->isEnabled());
    // isVisible() is true only when the window itself is shown, hence the show() and the wait
    // above.
    QVERIFY(widget<QPushButton>(*form, "backButton")->isVisible());
    QVERIFY(world.errors.isEmpty());

    // "Vyhledat" opens in the package's folder with its name proposed.
    QTest::mouseClick(widget<QPushButton>(*form, "sourceButton"), Qt::LeftButton);
    QCOMPARE(world.dialogs.choosers.size(), 1);
    // Folder and proposed names are joined into one list, so a single comparison also catches a
    // missing or an extra name.
    const QStringList seen
        = QStringList { world.dialogs.choosers[0].folder } + world.dialogs.choosers[0].selected;
    const QString folder = QDir(world.root() + QStringLiteral("/baliky")).absolutePath();
    QCOMPARE(
        seen, (QStringList { folder, QDir(folder).absoluteFilePath(QStringLiteral("oves.pkx")) }));

    // Going back and forth must keep the source: the same path stands in the edit and Next stays
    // enabled without choosing again.
    QTest::mouseClick(widget<QPushButton>(*form, "backButton"), Qt::LeftButton);
    QCOMPARE(form->currentPage(), int(WizardWindow::PageWelcome));
    QTest::mouseClick(widget<QPushButton>(*form, "nextButton"), Qt::LeftButton);
    QCOMPARE(form->currentPage(), int(WizardWindow::PageSetup));
    QCOMPARE(widget<QLineEdit>(*form, "sourceEdit")->text(), package);
    QVERIFY(widget<QPushButton>(*form, "nextButton")->isEnabled());
    QVERIFY(world.errors.isEmpty());
}

void TestStartArguments::installedChooserStartsInDownloads_data()
{
    QTest::addColumn<bool>("shared");
    QTest::addColumn<bool>("withDownloads");
    QTest::addColumn<QString>("expected"); // below the home folder; "@data" the data folder's

    QTest::newRow("installed copy") << true << true << "Downloads";
    QTest::newRow("installed copy, no downloads folder") << true << false << "";
    // The downloads folder exists in this row too, so it shows that a copy with its own data
    // folder ignores it.
    QTest::newRow("copy beside the program") << false << true << "@data";
}

void TestStartArguments::installedChooserStartsInDownloads()
{
#ifdef Q_OS_WIN
    QSKIP("On Windows the data folders lie beside the program");
#else
    QFETCH(bool, shared);
    QFETCH(bool, withDownloads);
    QFETCH(QString, expected);

    WindowFixture world;
    world.installGame();
    const QString home = world.root() + QStringLiteral("/home");
    QDir().mkpath(home);
    if (withDownloads)
        QDir().mkpath(home + QStringLiteral("/Downloads"));
    // No user-dirs.dirs in the configuration: the downloads folder is the home's "Downloads".
    ScopedEnvironment environment(
        { { "HOME", home }, { "XDG_CONFIG_HOME", world.root() + QStringLiteral("/config") },
            { "XDG_DOWNLOAD_DIR", std::nullopt } });
    // The callback captures by reference; everything it uses is declared before the window and so
    // outlives it. Only sharedDataFolder differs between an installed copy and one beside the
    // program.
    WizardWindow form([&] {
        StartupInfo info = world.detect();
        info.logFile = world.logFile();
        info.logProblem.clear();
        info.dataFolder = world.dataFolder();
        info.sharedDataFolder = shared;
        return info;
    });
    form.setDialogs(&world.dialogs);
    QTest::mouseClick(widget<QPushButton>(form, "nextButton"), Qt::LeftButton);
    QTest::mouseClick(widget<QPushButton>(form, "sourceButton"), Qt::LeftButton);
    QCOMPARE(world.dialogs.choosers.size(), 1);
    const QString opened = world.dialogs.choosers[0].folder;
    // "Downloads" gives home/Downloads, an empty value gives the home folder itself without a
    // trailing slash, and "@data" gives the ".pkx" folder in the data folder.
    const QString folder = expected == QLatin1String("@data")
        ? world.dataFolder() + QStringLiteral("/.pkx")
        : home + (expected.isEmpty() ? QString() : u'/' + expected);
    QCOMPARE(opened, QDir(folder).absolutePath());
    QVERIFY(world.errors.isEmpty());
#endif
}

// QTEST_MAIN supplies the application object that widgets need. The moc file is included because
// the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestStartArguments)
#include "tst_startarguments.moc"
