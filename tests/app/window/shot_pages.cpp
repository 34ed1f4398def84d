// Saves a picture of every wizard page the window can reach on its own: plodex-shots <folder>.
// Runs on the environment it is given (WINEPREFIX and friends), offscreen or on a screen.
#include "app/Application.h"
#include "app/Pictures.h"
#include "app/WizardWindow.h"
#include "tests/app/ScriptedDialogs.h"
#include "tests/app/WidgetLookup.h"

#include <QDir>
#include <QPushButton>
#include <QStackedWidget>

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    QApplication::setWindowIcon(Pictures::appIcon());
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    WizardWindow form;
    ScriptedDialogs dialogs; // the choosers cancelled
    form.setDialogs(&dialogs);
    form.show();
    QApplication::processEvents();
    form.grab().save(folder + QStringLiteral("/page0.png"));
    widget<QPushButton>(form, "nextButton")->click();
    QApplication::processEvents();
    form.grab().save(folder + QStringLiteral("/page1.png"));
    dialogs.answerAll(true);
    form.close();
    return 0;
}
