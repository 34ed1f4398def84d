#pragma once

#include "cli/Command.h"
#include "import/Startup.h"

#include <optional>

// A verb that works on a game: its first option is --game DIR, and without it the game is the
// one start-up finds. Start-up's detection runs at most once a run, and only when asked for.
class GameCommand : public Command {
    Q_DECLARE_TR_FUNCTIONS(GameCommand)

protected:
    GameCommand(QString name, QString summary, QString arguments, QString notes);

    // The verb's work; the detection of an earlier run is forgotten before it.
    virtual int runInGame(const QCommandLineParser &parser, QTextStream &out, QTextStream &err) = 0;

    const QCommandLineOption &gameOption() const { return m_game; }
    // --game was given without a folder: no path, and taking the default instead would act on
    // another game.
    bool gameGivenEmpty(const QCommandLineParser &parser) const;
    // What start-up finds (game, mods, temporary folder, log, data folder).
    const StartupInfo &startup();
    // The game folder: --game's value, else the one start-up finds; empty when neither.
    QString gameFolder(const QCommandLineParser &parser);
    // The game's map file as a full path; empty when there is no game folder.
    QString mapOfGame(const QCommandLineParser &parser);
    // For a verb of "[--game DIR | MAP]": MAP, or the map of the game folder. Empty with problem
    // set when the arguments are a usage error or no game is found.
    QString mapOfArguments(const QCommandLineParser &parser, QString &problem);

private:
    int run(const QCommandLineParser &parser, QTextStream &out, QTextStream &err) final;

    const QCommandLineOption m_game { QStringLiteral("game"),
        tr("the game folder (default: the one start-up finds)"), QStringLiteral("DIR") };
    std::optional<StartupInfo> m_startup;
};
