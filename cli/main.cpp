#include "cli/Commands.h"

#include <QCoreApplication>
#include <QTextStream>

#include <array>
#include <cstdio>

namespace {
struct Verb {
    const char *name;
    const char *synopsis; // the arguments after the verb; "\n" continues them on a new line
    const char *summary; // one line for the command list
    const char *details; // options and notes, shown by "plodex-cli VERB --help"
    int (*run)(const QStringList &);
};

// In the order a user meets them: look around, lint a package, import it, then the tools.
const std::array<Verb, 8> verbs = { {
    { "detect", "[--all]", "print the folders the wizard's start-up finds",
        "Prints one \"name: value\" line each for game (empty when the game was not found), mods,\n"
        "temp, log and data (the folder holding \".grle\", \".mod\" and \".pkx\"), and under Wine\n"
        "the prefix where the game was found.\n"
        "  --all  list every game found, one per line with its Wine prefix, in the order of the\n"
        "         search (start-up takes the first)\n",
        runDetect },
    { "check", "SOURCE [--game DIR] [--max-unpacked SIZE]", "lint a crop package without touching any map",
        "SOURCE is a package archive (.pkx, .zip) or a folder holding an extracted package.\n"
        "  --game DIR  also read the game's map: a crop whose foliage sublayers it already has\n"
        "              is a finding\n"
        "  --max-unpacked SIZE  the most the package may unpack to (default 512M; K, M, G, T)\n"
        "Prints one line per finding with the element's path; exit status 1 when there are any.\n",
        runCheckCommand },
    { "import",
        "SOURCE [--game DIR] [--mods DIR] [--temp DIR] [--log FILE]\n"
        "[--no-backup] [--no-price-mod] [--stations all|none|LIST]\n"
        "[--max-unpacked SIZE] [--allow-duplicate]",
        "add the crop of a package to the game's map, as the wizard does",
        "SOURCE is a package archive (.pkx, .zip) or a folder holding an extracted package.\n"
        "  --game DIR         the game folder (default: the one start-up finds)\n"
        "  --mods DIR         the game's mods folder (default: the one start-up finds)\n"
        "  --temp DIR         the temporary folder; it is emptied (default: as start-up finds it)\n"
        "  --log FILE         the log file (default: the wizard's plodex.log)\n"
        "  --no-backup        do not back up map01.i3d before changing it\n"
        "  --no-price-mod     do not copy the price-display mod into the mods folder\n"
        "  --stations all     tick every sale station with the package's price (default)\n"
        "  --stations none    tick no sale station\n"
        "  --stations LIST    tick only the listed stations: identifiers separated by commas,\n"
        "                     each optionally followed by =MULT to set its multiplier (a\n"
        "                     decimal number such as 1.5); an identifier the map lacks is a\n"
        "                     usage error\n"
        "  --max-unpacked SIZE  the most the package may unpack to (default 512M; K, M, G, T)\n"
        "  --allow-duplicate  add the crop even when the map already has its foliage sublayers\n"
        "                     (without it such an import ends before anything is changed)\n"
        "Exit status 1 when the crop was not added; the reason is on standard error.\n",
        runImportCommand },
    { "extract", "[--log FILE] [--max-unpacked SIZE] ARCHIVE DIR",
        "unpack a ZIP archive as the extraction page does",
        "Empties DIR first, then extracts ARCHIVE into it, logging to FILE (default plodex.log).\n"
        "The archive must fit in the free space of DIR's disk; --max-unpacked SIZE (K, M, G, T)\n"
        "bounds it further, as import and check do for packages.\n",
        runExtract },
    { "show", "[--game DIR | MAP] [--json]", "print what a map holds: crops, sale stations, highest ids",
        "Reads MAP, or the map of the game folder (default: the one start-up finds), and prints its\n"
        "foliage layers with their sublayers, channels and room left, its sale stations with the\n"
        "crops they buy and their multipliers (lists out of step are named), and the highest file\n"
        "and material ids.\n"
        "  --json  one JSON object instead of text\n",
        runShow },
    { "backups", "[--game DIR]", "list the map's backups, newest first",
        "Lists the backups an import left beside the game's map01.i3d, newest first, with the time\n"
        "each was made and its size.\n",
        runBackups },
    { "restore", "[BACKUP] [--game DIR] [--log FILE]", "put a backup back as the map",
        "Puts BACKUP (a path, or a backup's file name beside the map; default: the newest) back as\n"
        "map01.i3d in one step, after keeping the current map as a new backup; logs both. A backup\n"
        "that does not read as a map is refused. Exit status 1 when nothing was changed.\n",
        runRestore },
    { "format", "IN OUT", "read the map IN and write it to OUT in the game's own form",
        "OUT may be IN. The map is checked while it is read; a broken map gives exit status 1.\n",
        runFormat },
} };

const Verb *findVerb(const QString &name)
{
    for (const Verb &verb : verbs) {
        if (name == QLatin1String(verb.name))
            return &verb;
    }
    return nullptr;
}

bool isHelp(const QString &arg)
{
    return arg == QLatin1String("--help") || arg == QLatin1String("-h");
}

// "plodex-cli VERB ARGUMENTS", continuation lines lined up under the arguments.
QString synopsisLine(const Verb &verb, qsizetype indent)
{
    QString line = QStringLiteral("plodex-cli ") + QLatin1String(verb.name);
    if (*verb.synopsis) {
        const QString pad(indent + line.size() + 1, u' ');
        line += QLatin1Char(' ') + QString::fromLatin1(verb.synopsis).replace(u'\n', u'\n' + pad);
    }
    return line;
}

void printHelp(QTextStream &out)
{
    out << "Usage: plodex-cli COMMAND [ARGUMENTS]\n"
           "       plodex-cli COMMAND --help\n"
           "       plodex-cli --help | --version\n"
           "\n"
           "Adds a crop type to an Agrimont 2009 map without the wizard's window, through the "
           "same\n"
           "code the wizard runs, and helps crop authors check their packages.\n"
           "\n"
           "Commands:\n";
    for (const Verb &verb : verbs)
        out << "  " << QString::fromLatin1(verb.name).leftJustified(9) << verb.summary << "\n";
    out << "\nUsage of each command:\n";
    for (const Verb &verb : verbs)
        out << "  " << synopsisLine(verb, 2) << "\n";
    out << "\n"
           "Options:\n"
           "  -h, --help     show this help, or a command's help after the command, and exit\n"
           "  -V, --version  show the version and exit\n"
           "\n"
           "Exit status:\n"
           "  0  success (check: no findings)\n"
           "  1  failure: the work was not done (the reason is on standard error),\n"
           "     or check found problems in the package\n"
           "  2  usage error: unknown command or option, missing or extra arguments\n"
           "\n"
           "Environment: WINEPREFIX (default ~/.wine) is where the game is looked for on Linux;\n"
           "XDG_DATA_HOME holds the log when the program's folder is not writable.\n";
}

void printVerbHelp(QTextStream &out, const Verb &verb)
{
    out << "Usage: " << synopsisLine(verb, 7) << "\n\n"
        << QString::fromLatin1(verb.summary).left(1).toUpper() << (verb.summary + 1) << ".\n\n"
        << verb.details;
}

int usageError(const QString &message)
{
    QTextStream err(stderr);
    if (!message.isEmpty())
        err << "plodex-cli: " << message << "\n";
    err << "Usage: plodex-cli COMMAND [ARGUMENTS]\n"
           "Try 'plodex-cli --help' for more information.\n";
    return 2;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Plodex"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PLODEX_VERSION));
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usageError(QStringLiteral("no command given"));
    const QString first = args.takeFirst();
    QTextStream out(stdout);
    if (isHelp(first)) {
        printHelp(out);
        return 0;
    }
    if (first == QLatin1String("--version") || first == QLatin1String("-V")) {
        out << "plodex-cli (Plodex) " << PLODEX_VERSION << "\n";
        return 0;
    }
    const Verb *verb = findVerb(first);
    if (!verb) {
        return usageError(first.startsWith(u'-')
                ? QStringLiteral("unknown option \"%1\"").arg(first)
                : QStringLiteral("unknown command \"%1\"").arg(first));
    }
    if (args.size() == 1 && isHelp(args.first())) {
        printVerbHelp(out, *verb);
        return 0;
    }
    return verb->run(args);
}
