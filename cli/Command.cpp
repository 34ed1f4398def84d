/*
 * Holds what the commands share: parsing, help text, messages and exit statuses, besides helpers
 * that explain an unusable file, log or option. A derived command registers its options in its
 * constructor; execute() then parses the words after the verb, answers help and version, calls
 * run() and turns a thrown PlodexError into a message and status 1. The synopsis and the help are
 * built from the option list that the parser gets too, so a new option shows up in all three.
 */
#include "cli/Command.h"

#include "PlodexVersion.h"
#include "import/ImportLog.h"
#include "platform/ControlChars.h"
#include "platform/Error.h"
#include "platform/RunLock.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QTranslator>

#include <algorithm>

namespace {
// Made when used: their descriptions are in the language of the moment.
QCommandLineOption helpOption()
{
    return QCommandLineOption(
        { QStringLiteral("h"), QStringLiteral("help") }, Command::tr("show this help and exit"));
}
QCommandLineOption versionOption()
{
    return QCommandLineOption({ QStringLiteral("v"), QStringLiteral("version") },
        Command::tr("show the version and exit"));
}

QString optionName(const QString &name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// "--game DIR", "-h, --help"
QString optionUsage(const QCommandLineOption &option)
{
    QStringList names = option.names();
    for (QString &name : names)
        name = optionName(name);
    QString text = names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        text += QLatin1Char(' ') + option.valueName();
    return text;
}
} // namespace

void useLanguage(UserLanguage::Language language)
{
    // Static, because Qt keeps only a pointer to an installed translator. It is removed first so
    // that choosing Czech twice does not install it twice; for English the removal is all that is
    // needed.
    static QTranslator czech;
    QCoreApplication::removeTranslator(&czech);
    if (language != UserLanguage::Language::Czech)
        return;
    // Built into the program from cli/translations/plodex-cli_cs.ts.
    if (czech.isEmpty() && !czech.load(QStringLiteral(":/i18n/plodex-cli_cs.qm")))
        return;
    QCoreApplication::installTranslator(&czech);
}

QString versionText()
{
    return QStringLiteral("plodex-cli (Plodex) " PLODEX_VERSION "\n");
}

QCommandLineOption legacyVersionOption()
{
    QCommandLineOption option(QStringLiteral("V"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    return option;
}

QString fileReadProblem(const QString &path)
{
    const QFileInfo info(path);
    const QString shown = QDir::toNativeSeparators(path);
    // A pipe is not opened here: opening it would wait for a writer.
    if (!info.exists() || !info.isFile())
        return QString();
    QFile file(path);
    char first[4];
    // A file may open and still fail when read, so a few bytes are tried. An empty file gives 0
    // and not a negative count, and so has no problem.
    if (!file.open(QIODevice::ReadOnly) || file.read(first, sizeof first) < 0)
        return Command::tr("\"%1\" cannot be read: %2").arg(shown, file.errorString());
    return QString();
}

QString missingFileProblem(const QString &path)
{
    if (QFileInfo::exists(path))
        return QString();
    return Command::tr("\"%1\" does not exist").arg(QDir::toNativeSeparators(path));
}

QString logProblem(const ImportLog &log)
{
    // Appending decides: as long as it works, a problem with reading the log is not told here. The
    // reason for a failed read is added only when appending fails as well.
    const QString problem = log.appendProblem();
    if (problem.isEmpty())
        return QString();
    const QString shown = QDir::toNativeSeparators(log.fileName());
    if (!log.readProblem().isEmpty())
        return Command::tr("the log \"%1\" cannot be read: %2; nor appended to: %3")
            .arg(shown, log.readProblem(), problem);
    return Command::tr("the log \"%1\" cannot be written: %2").arg(shown, problem);
}

QString parserError(const QCommandLineParser &parser)
{
    // Qt reports the names without their dashes, so optionName() puts them back: "frob" becomes
    // "--frob" and "x" becomes "-x". Only the first unknown option is told.
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty())
        return Command::tr("unknown option \"%1\"").arg(optionName(unknown.first()));
    return parser.errorText();
}

Command::Command(QString name, QString summary, QString arguments, QString notes)
    : m_name(std::move(name))
    , m_summary(std::move(summary))
    , m_arguments(std::move(arguments))
    , m_notes(std::move(notes))
{
}

void Command::addOption(const QCommandLineOption &option)
{
    // The order of these calls is the order of the options in the synopsis and the help.
    m_options.append(option);
}

QString Command::synopsis(qsizetype indent) const
{
    // Lines of the help take at most 90 columns; continuations line up after the verb.
    constexpr qsizetype width = 90;
    QString text = QStringLiteral("plodex-cli ") + m_name;
    // Continuations start below the first word after the verb: "plodex-cli check" has 16
    // characters, so pad is 17, and with an indent of 2 they begin after 19 blanks.
    const qsizetype pad = text.size() + 1;
    qsizetype lineLength = indent + text.size();
    QStringList words;
    for (const QCommandLineOption &option : m_options)
        words.append(QLatin1Char('[') + optionUsage(option) + QLatin1Char(']'));
    if (!m_arguments.isEmpty())
        words.append(m_arguments);
    for (const QString &word : words) {
        // The 1 is the blank before the word: at column 80 a word of 9 still fits and ends at 90,
        // while one of 10 moves to the next line. An option and its value are one word here and
        // are not split.
        if (lineLength + 1 + word.size() > width) {
            text += QLatin1Char('\n') + QString(indent + pad, u' ') + word;
            lineLength = indent + pad + word.size();
        } else {
            text += QLatin1Char(' ') + word;
            lineLength += 1 + word.size();
        }
    }
    return text;
}

QString Command::help() const
{
    const QString usage = tr("Usage:") + QLatin1Char(' ');
    // The summary is stored in the form the command list needs, so the capital and the full stop
    // are added here.
    QString text = usage + synopsis(usage.size()) + QStringLiteral("\n\n")
        + m_summary.left(1).toUpper() + m_summary.mid(1) + QStringLiteral(".\n\n");
    QList<QCommandLineOption> shown = m_options;
    shown.append(helpOption());
    shown.append(versionOption());
    // The widest option sets the column: for check it is "--max-unpacked SIZE" with 19 characters,
    // so descriptions start after 2 + 19 + 2 = 23 blanks, and so do their further lines.
    qsizetype column = 0;
    for (const QCommandLineOption &option : shown)
        column = std::max(column, optionUsage(option).size());
    text += tr("Options:") + QLatin1Char('\n');
    for (const QCommandLineOption &option : shown) {
        const QString indent(2 + column + 2, u' ');
        text += QStringLiteral("  ") + optionUsage(option).leftJustified(column + 2)
            + option.description().replace(u'\n', u'\n' + indent) + QLatin1Char('\n');
    }
    return text + QLatin1Char('\n') + m_notes;
}

int Command::usageError(QTextStream &err, const QString &message) const
{
    // An empty message leaves just the synopsis and the hint, as check does for a wrong number of
    // arguments.
    if (!message.isEmpty())
        err << "plodex-cli " << m_name << ": " << message << "\n";
    const QString usage = tr("Usage:") + QLatin1Char(' ');
    err << usage << synopsis(usage.size()) << "\n"
        << tr("Try 'plodex-cli %1 --help' for more information.").arg(m_name) << Qt::endl;
    return 2;
}

int Command::failure(QTextStream &err, const QString &message) const
{
    err << "plodex-cli " << m_name << ": " << message << Qt::endl;
    return 1;
}

int Command::execute(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    // "-game" is "--game": no option of ours is a single letter to be bundled.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption helpWanted = helpOption();
    const QCommandLineOption versionWanted = versionOption();
    // Qt refuses an option whose name is already taken, so these come before the command's own: a
    // command cannot redefine -h, -v or -V.
    parser.addOption(helpWanted);
    parser.addOption(versionWanted);
    parser.addOption(legacyVersionOption());
    parser.addOptions(m_options);
    // parse() only reports its result, whereas process() would print the error itself and end the
    // program, passing by err and the returned status.
    if (!parser.parse(QStringList { QStringLiteral("plodex-cli") } + args))
        return usageError(err, parserError(parser));
    // Answered before run() looks at the arguments, so "check --help" works without SOURCE.
    if (parser.isSet(helpWanted)) {
        out << help() << Qt::flush;
        return 0;
    }
    if (parser.isSet(versionWanted) || parser.isSet(legacyVersionOption())) {
        out << versionText() << Qt::flush;
        return 0;
    }
    // The MessageOnly case relies on this 1, since it sets no status of its own.
    int status = 1;
    try {
        status = run(parser, out, err);
    } catch (const PlodexError &error) {
        switch (m_errorReport) {
        case ErrorReport::Prefixed:
            status = failure(err, error.message());
            break;
        case ErrorReport::PrefixedEscaped:
            status = failure(err, ControlChars::escaped(error.message()));
            break;
        case ErrorReport::MessageOnly:
            err << error.message() << Qt::endl;
            break;
        }
    }
    // The verb's locks are given up by now; a lock file left behind would stop the next run.
    const QStringList leftLocks = RunLock::takeRemovalProblems();
    for (const QString &problem : leftLocks)
        err << "plodex-cli " << m_name << ": "
            << tr("warning: %1").arg(ControlChars::escaped(problem)) << Qt::endl;
    // Only a success turns into 3; a status that already tells of an error is kept, though the
    // warnings are printed all the same.
    return status == 0 && !leftLocks.isEmpty() ? 3 : status;
}
