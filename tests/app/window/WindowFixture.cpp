/*
 * Builds a player's computer in a temporary folder and opens the wizard window on it. The
 * constructor prepares a Wine prefix, the environment variables that name it and the folders; a
 * test then installs a game and asks for a window, which calls back into detect() for what it
 * should find. On Windows detect() reads a registry made from m_uninstallEntries, elsewhere it
 * depends on the prefix and the environment. Dialogs, errors and the log all end up in the
 * fixture, where the test reads them. The fixture must outlive its windows.
 */
#include "tests/app/window/WindowFixture.h"

#include "app/Application.h"
#include "platform/CodePage.h"
#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#ifdef Q_OS_WIN
namespace {
const QString UninstallKey
    = QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");

// HKEY_LOCAL_MACHINE holding only the uninstall entries given, each with its DisplayIcon text.
class UninstallEntries : public Registry {
public:
    explicit UninstallEntries(const QList<std::pair<QString, QString>> &entries)
        : m_entries(entries)
    {
    }

    // Any other key gives no value at all, while the uninstall key without entries gives an empty
    // list. Case is ignored, as in the registry.
    std::optional<QStringList> subkeyNames(const QString &keyPath) const override
    {
        if (keyPath.compare(UninstallKey, Qt::CaseInsensitive) != 0)
            return std::nullopt;
        QStringList names;
        for (const auto &entry : m_entries)
            names.append(entry.first);
        return names;
    }

    std::optional<QString> textValue(
        const QString &keyPath, const QString &valueName) const override
    {
        // The full path is put together again for each entry, so an entry is found only directly
        // below the uninstall key. Of two entries with one name the first answers.
        for (const auto &[name, icon] : m_entries) {
            if (keyPath.compare(UninstallKey + u'\\' + name, Qt::CaseInsensitive) == 0
                && valueName.compare(QStringLiteral("DisplayIcon"), Qt::CaseInsensitive) == 0)
                return icon;
        }
        return std::nullopt;
    }

    QString nativePath(const QString &registryPath) const override { return registryPath; }

private:
    QList<std::pair<QString, QString>> m_entries;
};
} // namespace
#endif

// Members are initialized in the order of their declaration: the folder has to come before the
// prefix, and the prefix before the environment, which reads its folder and user.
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
    // The reporter captured this fixture, so it must not stay set once the fixture is gone.
    Application::setErrorReporter(nullptr);
}

// The game is entered twice: in the prefix under its Windows path, and through registerGame()
// under its real path on the disk, which is what the Windows branch of detect() looks at.
void WindowFixture::installGame()
{
    const QString exe
        = m_prefix.createFile(QStringLiteral("C:\\Hry\\Agrimont2009\\Agrimont2009.exe"));
    m_gameFolder = TestSupport::native(QFileInfo(exe).path());
    // A game holds its map: the setup page goes on only to a folder that has one.
    TestSupport::writeFile(QFileInfo(exe).path() + QStringLiteral("/data/maps/map01.i3d"),
        "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<i3D name=\"map01\"/>\n");
    m_prefix.writeUninstallEntries({ { QStringLiteral("Agrimont 2009"),
        FakeWinePrefix::quoted(QStringLiteral("C:\\Hry\\Agrimont2009\\Agrimont2009.exe")) } });
    registerGame(QStringLiteral("Agrimont 2009"), exe);
}

void WindowFixture::registerGame(const QString &name, const QString &executable)
{
    m_uninstallEntries.append({ name, TestSupport::native(executable) });
}

SampleGame WindowFixture::installSampleGame(
    const QString &mapSource, const QString &densityTemplate)
{
    // The "::" is needed: inside the class the plain name would find this method, not the free
    // function.
    SampleGame game = ::installSampleGame(m_prefix, mapSource, densityTemplate);
    registerGame(
        QStringLiteral("Agrimont 2009"), game.folder + QStringLiteral("/Agrimont2009.exe"));
    // The paths as the program writes them.
    for (QString *path : { &game.folder, &game.mapFile, &game.mapFolder, &game.textures,
             &game.shaders, &game.modsFolder })
        *path = TestSupport::native(*path);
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

StartupInfo WindowFixture::detect() const
{
#ifdef Q_OS_WIN
    return detectStartup(
        UninstallEntries(m_uninstallEntries), { documentsFolder(), appDataFolder() });
#else
    return detectStartup();
#endif
}

std::unique_ptr<WizardWindow> WindowFixture::createWindow()
{
    // The callback keeps a pointer to the fixture and detects anew at each call, so a game counts
    // if it was installed before the call. Log and data folder are then replaced by those of the
    // fixture, to keep the program's writing inside the temporary folder.
    auto window = std::make_unique<WizardWindow>([this] {
        StartupInfo info = detect();
        info.logFile = logFile();
        info.logProblem.clear(); // it was about the default log's folder
        info.dataFolder = dataFolder();
        return info;
    });
    window->setDialogs(&dialogs);
    return window;
}

QString WindowFixture::gameFolder() const
{
    return m_gameFolder;
}

QString WindowFixture::logFile() const
{
    return TestSupport::native(root() + QStringLiteral("/program/plodex.log"));
}

// Not to be confused with appDataFolder(): this is "program", where the log also lies, the other
// is "data".
QString WindowFixture::dataFolder() const
{
    return TestSupport::native(root() + QStringLiteral("/program"));
}

QString WindowFixture::documentsFolder() const
{
    return TestSupport::native(m_prefix.documents());
}

QString WindowFixture::appDataFolder() const
{
    return TestSupport::native(root() + QStringLiteral("/data"));
}

QStringList WindowFixture::logMessages() const
{
    // A date with dots and a four-digit year, then the time in round brackets, all in square
    // brackets and followed by one space. Any character may separate the parts of the time.
    static const QRegularExpression stamp(
        QStringLiteral("^\\[\\d\\d\\.\\d\\d\\.\\d{4} \\(\\d\\d.\\d\\d.\\d\\d\\)\\] "));
    QStringList messages;
    const QByteArray bytes = TestSupport::readFile(logFile());
    for (const QByteArray &line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        // Works with both line endings: the split removes the LF, and a CR left before it is cut
        // off here.
        QString text = CodePage::fromCp1250(line.endsWith('\r') ? line.chopped(1) : line);
        const auto match = stamp.match(text);
        // The offending line becomes the whole result, so a test that compares messages fails with
        // that line in its output.
        if (!match.hasMatch())
            return { QStringLiteral("line without time stamp: ") + text };
        messages.append(text.mid(match.capturedLength()));
    }
    return messages;
}
