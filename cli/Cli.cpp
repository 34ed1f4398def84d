/*
 * Turns the program's argument list into the run of one command and an exit status. runCli()
 * builds the commands, parses the options in front of the verb, answers help and version itself,
 * and hands the words after the verb to the matching command, whose status it returns. The general
 * help is printed from the same list, so a command added to makeCommands() can be both run and
 * listed.
 */
#include "cli/Commands.h"

#include <QCommandLineParser>
#include <QTextStream>

namespace {
void printHelp(QTextStream &out, const std::vector<std::unique_ptr<Command>> &commands)
{
    // The continuation lines are indented by the length of the translated text, so they stay
    // aligned whatever its length: "Usage: " gives seven blanks.
    const QString usage = Command::tr("Usage:") + QLatin1Char(' ');
    const QString indent(usage.size(), u' ');
    out << usage << "plodex-cli COMMAND [ARGUMENTS]\n"
        << indent << "plodex-cli COMMAND --help\n"
        << indent << "plodex-cli --help | --version\n"
        << "\n"
        << Command::tr("Adds a crop type to an Agrimont 2009 map without the wizard's window, "
                       "through the same\n"
                       "code the wizard runs, and helps crop authors check their packages.\n")
        << "\n"
        << Command::tr("Commands:") << "\n";
    // Names are padded to nine columns: "backups" has seven letters and gets two blanks, while a
    // name of nine or more would run into its summary.
    for (const auto &command : commands)
        out << "  " << command->name().leftJustified(9) << command->summary() << "\n";
    out << "\n" << Command::tr("Usage of each command:") << "\n";
    // The 2 stands for the two blanks printed here; synopsis() counts them when it breaks and
    // indents lines.
    for (const auto &command : commands)
        out << "  " << command->synopsis(2) << "\n";
    out << "\n"
        << Command::tr("Options:") << "\n"
        << "  -h, --help     "
        << Command::tr("show this help, or a command's help after the command, and exit") << "\n"
        << "  -v, --version  " << Command::tr("show the version and exit") << "\n"
        << "\n"
        << Command::tr("Exit status:\n"
                       "  0  success (check: no findings)\n"
                       "  1  failure: the work was not done (the reason is on standard error),\n"
                       "     or check found problems in the package\n"
                       "  2  usage error: unknown command or option, missing or extra arguments\n"
                       "  3  import: the crop was added, but something asked for was not done (a "
                       "warning\n"
                       "     line on standard error names it)\n")
        << "\n"
        << Command::tr("Environment: on Linux the game is looked for in WINEPREFIX first, then in "
                       "~/.wine and\n"
                       "the other Wine prefixes of the home folder (see detect --all); "
                       "XDG_DATA_HOME holds the\n"
                       "log when the program's folder is not writable.\n")
        << Qt::flush;
}

// For errors met before a command is chosen, so there is no verb to name; after that
// Command::usageError() shows the command's own synopsis.
int usageError(QTextStream &err, const QString &message)
{
    err << "plodex-cli: " << message << "\n"
        << Command::tr("Usage:") << " plodex-cli COMMAND [ARGUMENTS]\n"
        << Command::tr("Try 'plodex-cli --help' for more information.") << Qt::endl;
    return 2;
}
} // namespace

std::vector<std::unique_ptr<Command>> makeCommands()
{
    // This order is the order of both lists in the help.
    std::vector<std::unique_ptr<Command>> commands;
    commands.push_back(makeDetectCommand());
    commands.push_back(makeCheckCommand());
    commands.push_back(makeImportCommand());
    commands.push_back(makeRemoveCommand());
    commands.push_back(makeShowCommand());
    commands.push_back(makeVerifyCommand());
    commands.push_back(makeBackupsCommand());
    commands.push_back(makeRestoreCommand());
    commands.push_back(makeExtractCommand());
    commands.push_back(makeFormatCommand());
    return commands;
}

int runCli(const QStringList &args, QTextStream &out, QTextStream &err)
{
    // Constructors such as CheckCommand's translate their texts at once, so useLanguage() has to
    // be called before this line to affect them.
    const std::vector<std::unique_ptr<Command>> commands = makeCommands();
    // Options before the command are the program's; everything from the command on is its.
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Option parsing stops at the first plain word: of "check --game DIR SOURCE" the last three
    // words reach the command untouched, and this parser does not complain about --game.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption help(QStringList { QStringLiteral("h"), QStringLiteral("help") });
    const QCommandLineOption version(
        QStringList { QStringLiteral("v"), QStringLiteral("version") });
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(legacyVersionOption());
    // parse() skips the first element as the program's name; without the one put in front, the
    // first argument would be lost.
    if (!parser.parse(QStringList { QStringLiteral("plodex-cli") } + args))
        return usageError(err, parserError(parser));
    if (parser.isSet(help)) {
        printHelp(out, commands);
        return 0;
    }
    if (parser.isSet(version) || parser.isSet(legacyVersionOption())) {
        out << versionText() << Qt::flush;
        return 0;
    }
    QStringList words = parser.positionalArguments();
    if (words.isEmpty())
        return usageError(err, Command::tr("no command given"));
    // The name has to match exactly, so "Check" is an unknown command.
    const QString verb = words.takeFirst();
    for (const auto &command : commands) {
        if (command->name() == verb)
            return command->execute(words, out, err);
    }
    return usageError(err, Command::tr("unknown command \"%1\"").arg(verb));
}
