#pragma once

#include <QCommandLineOption>
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/UserLanguage.h"

class ImportLog;
class QCommandLineParser;
class QTextStream;

// One verb of plodex-cli. Its options are declared once, as QCommandLineOptions, and serve both
// the parser and the help text; its synopsis, help and usage errors come from here.
// Exit codes: 0 success, 1 failure, 2 usage error.
class Command {
    // tr(): the texts of a class are translated in its own context, so every class with texts
    // of its own declares its tr() again (lupdate files each text under the class it is in).
    Q_DECLARE_TR_FUNCTIONS(Command)

public:
    virtual ~Command() = default;

    const QString &name() const { return m_name; }
    const QString &summary() const { return m_summary; }

    // Parses args (the words after the verb) and runs the verb; --help and --version answer
    // at once, an unknown option or a missing value is a usage error. A PlodexError that ends the
    // verb is told on err (see ErrorReport) and gives exit status 1.
    int execute(const QStringList &args, QTextStream &out, QTextStream &err);

    // "plodex-cli import [--game DIR] ... SOURCE", continuation lines indented by indent more
    // than the first.
    QString synopsis(qsizetype indent) const;
    // What "plodex-cli VERB --help" prints.
    QString help() const;

protected:
    // How a PlodexError that ends run() is told on standard error.
    enum class ErrorReport {
        Prefixed, // "plodex-cli VERB: message"
        PrefixedEscaped, // the same, the message's control characters shown escaped
        MessageOnly, // the message alone
    };

    // arguments: the positional arguments as the synopsis shows them ("SOURCE", "IN OUT");
    // notes: the help's text after the options.
    Command(QString name, QString summary, QString arguments, QString notes);

    // Declares an option; description lines after the first may be separated by "\n".
    void addOption(const QCommandLineOption &option);

    virtual int run(const QCommandLineParser &parser, QTextStream &out, QTextStream &err) = 0;

    // "plodex-cli VERB: message", the synopsis and where to find help; returns 2.
    int usageError(QTextStream &err, const QString &message) const;

    // "plodex-cli VERB: message" on a line of its own; returns 1, the status of a failure.
    int failure(QTextStream &err, const QString &message) const;

    void setErrorReport(ErrorReport report) { m_errorReport = report; }

private:
    QString m_name;
    QString m_summary;
    QString m_arguments;
    QString m_notes;
    QList<QCommandLineOption> m_options;
    ErrorReport m_errorReport = ErrorReport::Prefixed;
};

// Speaks language from now on: Czech through the translations built into the program, or
// English, the language of the texts themselves.
void useLanguage(UserLanguage::Language language);

// The version line of --version.
QString versionText();

// -V, the older spelling of --version, kept for the scripts that use it; not in the help.
QCommandLineOption legacyVersionOption();

// "\"PATH\" does not exist" for a file named on the command line that is not there (a usage
// error), empty when it is.
QString missingFileProblem(const QString &path);

// Why a file named on the command line (a package, an archive) cannot be read: "\"PATH\" cannot
// be read: reason" (a failure); empty when its first bytes can be read, or when it is missing or
// no regular file, which the caller tells apart.
QString fileReadProblem(const QString &path);

// Why the log cannot take this run's lines, found before anything is changed: "the log \"PATH\"
// cannot be read: reason; nor appended to: reason" or "the log \"PATH\" cannot be written:
// reason"; empty when lines can be appended to it.
QString logProblem(const ImportLog &log);

// The parser's complaint in our words: "unknown option "--frob"" or Qt's own text.
QString parserError(const QCommandLineParser &parser);
