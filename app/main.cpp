#include "app/Application.h"
#include "app/Pictures.h"
#include "app/SignalBridge.h"
#include "app/WizardWindow.h"
#include "platform/ProgramStart.h"

#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char *argv[])
{
    ProgramStart::prepare();
    int code = 0;
    {
        Application app(argc, argv);
        // SIGTERM, SIGINT and SIGHUP are answered from the event loop, once the window is there.
        SignalBridge requests;
        QGuiApplication::setDesktopFileName(QStringLiteral("plodex"));
        QApplication::setWindowIcon(Pictures::appIcon());
        // The whole interface is Czech, the toolkit's own dialog texts too.
        QTranslator qtTexts;
        if (qtTexts.load(
                QStringLiteral("qtbase_cs"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(&qtTexts);

        WizardWindow window;
        requests.setReaction([&window] { window.endByRequest(); });
        window.show();
        code = app.exec();
    }
    return ProgramStart::finish(code);
}
