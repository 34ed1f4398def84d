/*
 * Builds a small Wine prefix, a documents folder and data folders inside one temporary folder and
 * points four environment variables at them, so that start-up code meets a known world. The
 * constructor saves the old values and installs an error reporter; the destructor removes the
 * reporter and puts the values back. If the game is wanted, installGame() has to come before
 * createForm(), whose callback runs the detection. logMessages() then reads back what the window
 * logged.
 */
#include "tests/window/WindowFixture.h"

#include "app/Application.h"
#include "platform/CodePage.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {
// The index ties a name to its saved value in m_oldEnvironment, which has four places like the
// loops below; change them together.
const char *const kVariables[] = {"WINEPREFIX", "USER", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR"};
}

WindowFixture::WindowFixture()
{
    // Saved before the first qputenv(). An unset variable gives a null array, which the destructor
    // tells apart from an empty one.
    for (int i = 0; i < 4; ++i)
        m_oldEnvironment[i] = qgetenv(kVariables[i]);
    qputenv("WINEPREFIX", QFile::encodeName(root() + QStringLiteral("/prefix")));
    qputenv("USER", "hrac");
    qputenv("XDG_DATA_HOME", QFile::encodeName(appDataFolder()));
    qputenv("XDG_DOCUMENTS_DIR", QFile::encodeName(root() + QStringLiteral("/xdg-documents")));
    QDir().mkpath(documentsFolder());
    QDir().mkpath(appDataFolder());
    // mkpath() makes parents too, so this also creates the program folder that the log goes into.
    QDir().mkpath(dataFolder() + QStringLiteral("/.pkx"));
    QDir().mkpath(root() + QStringLiteral("/prefix/dosdevices"));
    QDir().mkpath(root() + QStringLiteral("/prefix/drive_c"));
    // The target is relative to dosdevices itself, so c: leads to prefix/drive_c wherever the
    // temporary folder lies.
    QFile::link(QStringLiteral("../drive_c"), root() + QStringLiteral("/prefix/dosdevices/c:"));
    TestSupport::writeFile(root() + QStringLiteral("/prefix/system.reg"),
                           "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n");
    Application::setErrorReporter([this](const QString &text) { errors.append(text); });
}

WindowFixture::~WindowFixture()
{
    // The reporter captures this, so it has to go before the members do.
    Application::setErrorReporter(nullptr);
    for (int i = 0; i < 4; ++i) {
        if (m_oldEnvironment[i].isNull())
            qunsetenv(kVariables[i]);
        else
            qputenv(kVariables[i], m_oldEnvironment[i]);
    }
}

void WindowFixture::installGame()
{
    TestSupport::writeFile(gameFolder() + QStringLiteral("/Agrimont2009.exe"), "MZ");
    QFile reg(root() + QStringLiteral("/prefix/system.reg"));
    QVERIFY(reg.open(QIODevice::Append));
    // Four backslashes in the literal are two in the file, where the registry text writes one
    // backslash as two: the icon path reads C:\Hry\Agrimont2009\Agrimont2009.exe.
    reg.write("[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Agrimont 2009] 1260000000\n"
              "\"DisplayIcon\"=\"C:\\\\Hry\\\\Agrimont2009\\\\Agrimont2009.exe\"\n"
              "\"DisplayName\"=\"Agrimont 2009\"\n\n");
}

std::unique_ptr<TForm1> WindowFixture::createForm()
{
    const QString log = logFile();
    const QString data = dataFolder();
    // Detection runs when the form calls this, not here. The two paths are captured by value, so
    // the callback does not refer to the fixture.
    return std::make_unique<TForm1>([log, data] {
        StartupInfo info = detectStartup();
        info.logFile = log;
        info.dataFolder = data;
        return info;
    });
}

QString WindowFixture::gameFolder() const
{
    return root() + QStringLiteral("/prefix/drive_c/Hry/Agrimont2009");
}

QString WindowFixture::logFile() const
{
    return root() + QStringLiteral("/program/plodex.log");
}

QString WindowFixture::dataFolder() const
{
    return root() + QStringLiteral("/program");
}

QString WindowFixture::documentsFolder() const
{
    return root() + QStringLiteral("/prefix/drive_c/users/hrac/Documents");
}

QString WindowFixture::appDataFolder() const
{
    return root() + QStringLiteral("/data");
}

QStringList WindowFixture::logMessages() const
{
    // Matches a stamp such as "[01.01.2009 (10:00:00)] "; the unescaped dots in the time part
    // accept the colons.
    static const QRegularExpression stamp(
        QStringLiteral("^\\[\\d\\d\\.\\d\\d\\.\\d{4} \\(\\d\\d.\\d\\d.\\d\\d\\)\\] "));
    QStringList messages;
    const QByteArray bytes = TestSupport::readFile(logFile());
    for (const QByteArray &line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        QString text = CodePage::fromCp1250(line.endsWith('\r') ? line.chopped(1) : line);
        const auto match = stamp.match(text);
        // One odd line replaces the whole result, so a comparison with the expected messages fails
        // and shows that line.
        if (!match.hasMatch())
            return {QStringLiteral("line without time stamp: ") + text};
        messages.append(text.mid(match.capturedLength()));
    }
    return messages;
}
