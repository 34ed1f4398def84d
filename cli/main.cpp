/*
 * Runs one command of the command line; the inner block ends the streams and the application
 * object before ProgramStart::finish gets the exit code.
 */
#include "cli/Commands.h"
#include "platform/ConsoleStream.h"
#include "platform/ProgramStart.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    ProgramStart::prepare();
    int code = 0;
    {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Plodex"));
        useLanguage(UserLanguage::ofUser());
        ConsoleStream out(ConsoleStream::Channel::Output);
        ConsoleStream err(ConsoleStream::Channel::Error);
        code = runCli(app.arguments().mid(1), out.stream(), err.stream());
    }
    return ProgramStart::finish(code);
}
