/*
 * Settles which game folder and map a verb works on. run drops the cached detection, then calls
 * the verb's runInGame, whose helpers reach detection through startup(). A non-empty --game value
 * lets gameFolder skip detection.
 */
#include "cli/GameCommand.h"

#include "import/ImportState.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

GameCommand::GameCommand(QString name, QString summary, QString arguments, QString notes)
    : Command(std::move(name), std::move(summary), std::move(arguments), std::move(notes))
{
    addOption(m_game);
}

int GameCommand::run(const QCommandLineParser &parser, QTextStream &out, QTextStream &err)
{
    m_startup.reset();
    return runInGame(parser, out, err);
}

bool GameCommand::gameGivenEmpty(const QCommandLineParser &parser) const
{
    return parser.isSet(m_game) && parser.value(m_game).isEmpty();
}

const StartupInfo &GameCommand::startup()
{
    if (!m_startup)
        m_startup = detectStartup();
    // The reference points into m_startup, so it holds only until the next run resets it.
    return *m_startup;
}

QString GameCommand::gameFolder(const QCommandLineParser &parser)
{
    const QString given = parser.value(m_game);
    // An empty --game value falls back to detection here; mapOfArguments therefore tests
    // gameGivenEmpty first.
    return given.isEmpty() ? startup().gamePath : given;
}

QString GameCommand::mapOfGame(const QCommandLineParser &parser)
{
    const QString folder = gameFolder(parser);
    if (folder.isEmpty())
        return QString();
    return QDir::toNativeSeparators(QFileInfo(mapFileFor(folder)).absoluteFilePath());
}

QString GameCommand::mapOfArguments(const QCommandLineParser &parser, QString &problem)
{
    const QStringList positional = parser.positionalArguments();
    // Two MAPs are refused, and so is --game with one MAP; either alone passes.
    if (positional.size() > 1 || (parser.isSet(m_game) && !positional.isEmpty())) {
        problem = tr("give either --game or MAP");
        return QString();
    }
    if (gameGivenEmpty(parser)) {
        problem = tr("--game needs a folder");
        return QString();
    }
    const QString map = positional.isEmpty() ? mapOfGame(parser) : positional.first();
    if (map.isEmpty())
        problem = tr("the game folder was not found; give --game or MAP");
    return map;
}
