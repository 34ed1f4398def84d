#include "tests/app/window/WindowFixture.h"

#include "app/Application.h"
#include "platform/CodePage.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

WindowFixture::WindowFixture()
    : m_prefix(m_dir.path() + QStringLiteral("/prefix"), QStringLiteral("hrac"))
    , m_environment({ { "WINEPREFIX", m_prefix.folder() }, { "USER", m_prefix.user() },
          { "XDG_DATA_HOME", appDataFolder() },
          { "XDG_DOCUMENTS_DIR", root() + QStringLiteral("/xdg-documents") } })
{
    QDir().mkpath(appDataFolder());
    QDir().mkpath(dataFolder() + QStringLiteral("/.pkx"));
    Application::setErrorReporter([this](const QString &text) { errors.append(text); });
}

WindowFixture::~WindowFixture()
{
    Application::setErrorReporter(nullptr);
}

void WindowFixture::installGame()
{
    const QString exe
        = m_prefix.createFile(QStringLiteral("C:\\Hry\\Agrimont2009\\Agrimont2009.exe"));
    m_gameFolder = QFileInfo(exe).path();
    m_prefix.writeUninstallEntries({ { QStringLiteral("Agrimont 2009"),
        FakeWinePrefix::quoted(QStringLiteral("C:\\Hry\\Agrimont2009\\Agrimont2009.exe")) } });
}

SampleGame WindowFixture::installSampleGame(
    const QString &mapSource, const QString &densityTemplate)
{
    SampleGame game = ::installSampleGame(m_prefix, mapSource, densityTemplate);
    m_gameFolder = game.folder;
    static const QRegularExpression named(QStringLiteral("filename=\"([^\"]+)\""));
    const QString map = QString::fromUtf8(TestSupport::readFile(mapSource));
    for (auto it = named.globalMatch(map); it.hasNext();) {
        const QString file = it.next().captured(1);
        const QString path = game.mapFolder + u'/' + file;
        if (QFileInfo::exists(path))
            continue;
        TestSupport::writeFile(path, "stand-in");
        m_standIns.append(file);
    }
    return game;
}

std::unique_ptr<WizardWindow> WindowFixture::createWindow()
{
    const QString log = logFile();
    const QString data = dataFolder();
    return std::make_unique<WizardWindow>([log, data] {
        StartupInfo info = detectStartup();
        info.logFile = log;
        info.logProblem.clear(); // it was about the default log's folder
        info.dataFolder = data;
        return info;
    });
}

QString WindowFixture::gameFolder() const
{
    return m_gameFolder;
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
    return m_prefix.documents();
}

QString WindowFixture::appDataFolder() const
{
    return root() + QStringLiteral("/data");
}

QStringList WindowFixture::logMessages() const
{
    static const QRegularExpression stamp(
        QStringLiteral("^\\[\\d\\d\\.\\d\\d\\.\\d{4} \\(\\d\\d.\\d\\d.\\d\\d\\)\\] "));
    QStringList messages;
    const QByteArray bytes = TestSupport::readFile(logFile());
    for (const QByteArray &line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        QString text = CodePage::fromCp1250(line.endsWith('\r') ? line.chopped(1) : line);
        const auto match = stamp.match(text);
        if (!match.hasMatch())
            return { QStringLiteral("line without time stamp: ") + text };
        messages.append(text.mid(match.capturedLength()));
    }
    return messages;
}
