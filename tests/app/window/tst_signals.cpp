// The real program asked to end from outside (SIGTERM, SIGINT, SIGHUP) while its window waits on
// the welcome page: it closes without a question, the log says why and ends with its end line,
// and the exit status is 1. Run offscreen on the demo game, as a user unpacks the program.
// The requests during an import step are the display test's (tests/display/signals_on_display.sh).

#include "platform/CodePage.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sys/types.h>

class TestSignals : public QObject {
    Q_OBJECT

private slots:
    void endedOnWelcomePage_data();
    void endedOnWelcomePage();
};

namespace {
bool run(const QString &program, const QStringList &args, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, args);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}
} // namespace

void TestSignals::endedOnWelcomePage_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("name");
    QTest::newRow("SIGTERM") << int(SIGTERM) << QStringLiteral("SIGTERM");
    QTest::newRow("SIGINT") << int(SIGINT) << QStringLiteral("SIGINT");
    QTest::newRow("SIGHUP") << int(SIGHUP) << QStringLiteral("SIGHUP");
}

void TestSignals::endedOnWelcomePage()
{
    QFETCH(int, signal);
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString top = dir.path();
    for (const char *folder : { "home", "runtime", "data", "Plodex" })
        QVERIFY(QDir(top).mkpath(QLatin1String(folder)));
    QVERIFY(QFile::setPermissions(top + QStringLiteral("/runtime"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("USER"), QStringLiteral("hrac"));
    QVERIFY(run(QStringLiteral(PLODEX_SOURCE_DIR "/scripts/make-demo-game.sh"),
        { top + QStringLiteral("/prefix"), QStringLiteral(PLODEX_BIN_DIR) }, environment));
    // The program with its data folders beside it; its log lands there.
    const QString program = top + QStringLiteral("/Plodex/plodex");
    QVERIFY(QFile::copy(QStringLiteral(PLODEX_PROGRAM), program));
    QVERIFY(run(QStringLiteral("cp"),
        { QStringLiteral("-r"), QStringLiteral(PLODEX_BIN_DIR "/.grle"),
            QStringLiteral(PLODEX_BIN_DIR "/.mod"), QStringLiteral(PLODEX_BIN_DIR "/.pkx"),
            top + QStringLiteral("/Plodex/") },
        environment));
    const QString map
        = top + QStringLiteral("/prefix/drive_c/Program Files/Agrimont 2009/data/maps/map01.i3d");
    const QByteArray mapBefore = TestSupport::readFile(map);
    QVERIFY(!mapBefore.isEmpty());

    environment.insert(QStringLiteral("HOME"), top + QStringLiteral("/home"));
    environment.insert(QStringLiteral("WINEPREFIX"), top + QStringLiteral("/prefix"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), top + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), top + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QProcess plodex;
    plodex.setProcessEnvironment(environment);
    plodex.setProcessChannelMode(QProcess::MergedChannels);
    plodex.start(program, QStringList());
    QVERIFY(plodex.waitForStarted());
    const QString log = top + QStringLiteral("/Plodex/plodex.log");
    const auto logText = [&] { return CodePage::fromCp1250(TestSupport::readFile(log)); };
    // The header is written as the window is made; the window then waits on its welcome page.
    QTRY_VERIFY_WITH_TIMEOUT(logText().contains(QStringLiteral("-----=*( Plodex verze ")), 60000);
    QTest::qWait(300);
    QCOMPARE(::kill(pid_t(plodex.processId()), signal), 0);
    QVERIFY(plodex.waitForFinished(30000));
    const QString output = TestSupport::programText(plodex.readAll());
    QVERIFY2(plodex.exitStatus() == QProcess::NormalExit, qPrintable(output));
    QCOMPARE(plodex.exitCode(), 1);

    // No import was under way: the log says what ended the program, then its end line.
    QStringList lines = logText().split(QStringLiteral("\r\n"));
    QCOMPARE(lines.takeLast(), QString());
    QVERIFY2(lines.size() == 3, qPrintable(lines.join(u'\n')));
    QCOMPARE(lines[1].mid(lines[1].indexOf(u']') + 2), QStringLiteral("Ukončeno signálem ") + name);
    QCOMPARE(lines[2].mid(lines[2].indexOf(u']') + 2),
        QStringLiteral("---------------=*( KONEC! )*=---------------"));
    QCOMPARE(TestSupport::readFile(map), mapBefore);
}

QTEST_GUILESS_MAIN(TestSignals)
#include "tst_signals.moc"
