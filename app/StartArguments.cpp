/*
 * Turns the command line into one StartArguments value and supplies the texts for help, version
 * and usage errors. The checks run in order and the first that applies decides: parse error, help,
 * version, number of files, then the file itself. Nothing is printed or opened here; that is left
 * to the caller.
 */
#include "app/StartArguments.h"

#include "PlodexVersion.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

StartArguments parseStartArguments(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList { QStringLiteral("h"), QStringLiteral("help") });
    const QCommandLineOption version(
        QStringList { QStringLiteral("v"), QStringLiteral("version") });
    parser.addOption(help);
    parser.addOption(version);
    StartArguments start;
    // parse() skips the first element as the program's name, so one is put in front; without it
    // the first real argument would be lost. On an unknown option it returns false rather than
    // ending the program.
    if (!parser.parse(QStringList { QStringLiteral("plodex") } + arguments)) {
        start.action = StartArguments::Action::UsageError;
        start.problem = parser.errorText();
        return start;
    }
    // Asked before the files are looked at, so "--help a.pkx b.pkx" shows the help and is no usage
    // error.
    if (parser.isSet(help)) {
        start.action = StartArguments::Action::ShowHelp;
        return start;
    }
    if (parser.isSet(version)) {
        start.action = StartArguments::Action::ShowVersion;
        return start;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        start.action = StartArguments::Action::UsageError;
        start.problem = QStringLiteral("one package at a time, not %1").arg(files.size());
        return start;
    }
    if (files.isEmpty())
        return start;
    const QFileInfo file(files.first());
    // isFile() is false for a folder as well as for a missing path; exists() tells the two apart
    // for the message.
    if (!file.isFile()) {
        start.action = StartArguments::Action::UsageError;
        start.problem = file.exists() ? QStringLiteral("\"%1\" is not a file").arg(files.first())
                                      : QStringLiteral("\"%1\" does not exist").arg(files.first());
        return start;
    }
    start.package = QDir::toNativeSeparators(file.absoluteFilePath());
    return start;
}

QString startHelpText()
{
    return QStringLiteral(
        "Usage: plodex [FILE.pkx]\n"
        "       plodex --help | --version\n"
        "\n"
        "Opens the wizard (in Czech) that adds a crop type from a package to the map of the\n"
        "game Agrimont 2009. With a package named, the wizard opens on its setup page in the\n"
        "package mode, with that package chosen as the source.\n"
        "\n"
        "Options:\n"
        "  -h, --help     show this help and exit\n"
        "  -v, --version  show the version and exit\n"
        "\n"
        "Exit status: 0 when the window has closed (or after --help, --version), 2 for a usage\n"
        "error: an unknown option, more than one file, a file that does not exist.\n"
        "plodex-cli runs the same import without a window (plodex-cli --help).\n");
}

QString startVersionText()
{
    // PLODEX_VERSION has to be a string literal, since it is joined to its neighbours at compile
    // time.
    return QStringLiteral("plodex (Plodex) " PLODEX_VERSION "\n");
}

QString startUsageText(const QString &problem)
{
    return QStringLiteral("plodex: %1\nUsage: plodex [FILE.pkx]\nTry 'plodex --help' for more "
                          "information.\n")
        .arg(problem);
}
