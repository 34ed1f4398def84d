#include "app/Application.h"
#include "app/Pictures.h"
#include "app/SignalBridge.h"
#include "app/StartArguments.h"
#include "app/WizardWindow.h"
#include "platform/ConsoleStream.h"
#include "platform/ProgramStart.h"

#include <QLibraryInfo>
#include <QTranslator>

#include <optional>

namespace {
// Answers --help, --version and a usage error on the console; nothing for a start of the window.
std::optional<int> answerOnConsole(const StartArguments &start)
{
    switch (start.action) {
    case StartArguments::Action::OpenWindow:
        return std::nullopt;
    case StartArguments::Action::ShowHelp: {
        ConsoleStream out(ConsoleStream::Channel::Output);
        out.stream() << startHelpText() << Qt::flush;
        return 0;
    }
    case StartArguments::Action::ShowVersion: {
        ConsoleStream out(ConsoleStream::Channel::Output);
        out.stream() << startVersionText() << Qt::flush;
        return 0;
    }
    case StartArguments::Action::UsageError:
        break;
    }
    ConsoleStream err(ConsoleStream::Channel::Error);
    err.stream() << startUsageText(start.problem) << Qt::flush;
    return 2;
}
} // namespace

int main(int argc, char *argv[])
{
    ProgramStart::prepare();
    // --help and --version answer before the window's application object, which needs a
    // display. Anything else waits for it: it takes out the toolkit's own options (-style) and
    // gives the file names in the system's own form.
    QStringList given;
    for (int i = 1; i < argc; ++i)
        given.append(QString::fromLocal8Bit(argv[i]));
    if (const StartArguments early = parseStartArguments(given);
        early.action == StartArguments::Action::ShowHelp
        || early.action == StartArguments::Action::ShowVersion)
        return ProgramStart::finish(*answerOnConsole(early));

    int code = 0;
    {
        Application app(argc, argv);
        const StartArguments start = parseStartArguments(app.arguments().mid(1));
        if (const std::optional<int> answered = answerOnConsole(start)) {
            code = *answered;
        } else {
            // SIGTERM, SIGINT and SIGHUP are answered from the event loop, once the window is
            // there.
            SignalBridge requests;
            QGuiApplication::setDesktopFileName(QStringLiteral("plodex"));
            QApplication::setWindowIcon(Pictures::appIcon());
            // The whole interface is Czech, the toolkit's own dialog texts too.
            QTranslator qtTexts;
            if (qtTexts.load(QStringLiteral("qtbase_cs"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
                QCoreApplication::installTranslator(&qtTexts);

            WizardWindow window;
            requests.setReaction([&window] { window.endByRequest(); });
            // "plodex FILE.pkx", as the desktop opens a package: the setup page with it chosen.
            if (!start.package.isEmpty())
                window.openPackage(start.package);
            window.show();
            code = app.exec();
        }
    }
    return ProgramStart::finish(code);
}
