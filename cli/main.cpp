/*
 * Wraps standard output and error in text streams and returns runCli's result as the exit status.
 */
#include "cli/Commands.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Plodex"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Drops the program name.
    return runCli(app.arguments().mid(1), out, err);
}
