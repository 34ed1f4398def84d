#pragma once

#include <QString>
#include <QStringList>

// The command line of the wizard: "plodex [FILE.pkx]", "plodex --help", "plodex --version".
struct StartArguments {
    enum class Action { OpenWindow, ShowHelp, ShowVersion, UsageError };
    Action action = Action::OpenWindow;
    // The package to open the wizard with: an absolute path in the system's form; empty when none
    // was named.
    QString package;
    // What is wrong with the command line (UsageError).
    QString problem;
};

// Reads the arguments after the program's name. The toolkit's own options (-style, -platform)
// must have been taken out by the application object already.
StartArguments parseStartArguments(const QStringList &arguments);

// The texts of --help and --version, and of a usage error (for standard error).
QString startHelpText();
QString startVersionText();
QString startUsageText(const QString &problem);
