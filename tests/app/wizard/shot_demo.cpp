// Runs the wizard through a whole import, as a user would, and saves a picture of the window on
// every page it passes: plodex-demo-shots OUT_DIR [LOG_FILE].
// It runs on the environment it is given (WINEPREFIX and friends: scripts/screenshots.sh
// prepares the demo game) and takes the first package of the ".pkx" folder beside the program.
// The pictures: page0.png (welcome), page1.png (basic setup with the package chosen),
// page2.png (extraction finished), page5-stations.png (the sale-station box waiting),
// page5-done.png (the import finished).
#include "app/Application.h"
#include "app/Dialogs.h"
#include "app/Pictures.h"
#include "app/WizardWindow.h"
#include "app/pages/ImportPage.h"
#include "tests/app/WidgetLookup.h"

#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <cstdio>

namespace {
int failures = 0;

void fail(const QString &text)
{
    std::fprintf(stderr, "plodex-demo-shots: %s\n", qPrintable(text));
    ++failures;
}

void save(WizardWindow &form, const QString &folder, const QString &name, int expectedPage)
{
    QApplication::processEvents();
    if (widget<QStackedWidget>(form, "pageStack")->currentIndex() != expectedPage)
        fail(QStringLiteral("%1: the wizard stands on page %2, not %3")
                 .arg(name)
                 .arg(widget<QStackedWidget>(form, "pageStack")->currentIndex())
                 .arg(expectedPage));
    const QString path = QDir(folder).filePath(name);
    if (!form.grab().save(path))
        fail(QStringLiteral("cannot write ") + path);
    else
        std::printf("%s\n", qPrintable(QDir::toNativeSeparators(path)));
}
// The window's own boxes, but the chooser takes the first package where it starts, the ".pkx"
// folder beside the program, and a message is a failure of the demo.
class DemoDialogs : public WindowDialogs {
public:
    using WindowDialogs::WindowDialogs;

    std::optional<QString> chooseFile(QFileDialog &dialog) override
    {
        const QStringList packages
            = dialog.directory().entryList({ QStringLiteral("*.pkx") }, QDir::Files, QDir::Name);
        if (packages.isEmpty()) {
            fail(QStringLiteral("no package in ") + dialog.directory().absolutePath());
            return std::nullopt;
        }
        return QDir::toNativeSeparators(dialog.directory().absoluteFilePath(packages.first()));
    }
    void tell(const QString &text, bool) override { fail(QStringLiteral("notice: ") + text); }
};
} // namespace

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    QApplication::setWindowIcon(Pictures::appIcon());
    if (argc < 2) {
        std::fprintf(stderr, "usage: plodex-demo-shots OUT_DIR [LOG_FILE]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString logFile = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "plodex-demo-shots: cannot create %s\n", argv[1]);
        return 1;
    }
    Application::setErrorReporter(
        [](const QString &text) { fail(QStringLiteral("error box: ") + text); });

    WizardWindow form([logFile] {
        StartupInfo info = detectStartup();
        if (!logFile.isEmpty())
            info.logFile = logFile;
        return info;
    });
    DemoDialogs dialogs(&form);
    form.setDialogs(&dialogs);
    form.show();
    QApplication::processEvents();

    save(form, folder, QStringLiteral("page0.png"), WizardWindow::PageWelcome);
    widget<QPushButton>(form, "nextButton")->click();
    widget<QPushButton>(form, "sourceButton")->click();
    save(form, folder, QStringLiteral("page1.png"), WizardWindow::PageSetup);
    widget<QPushButton>(form, "nextButton")->click(); // the extraction starts beside the window
    while (form.extractionRunning())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    save(form, folder, QStringLiteral("page2.png"), WizardWindow::PageExtraction);

    // The station box waits inside the "Spustit" click; a timer finds it shown, takes its picture
    // and confirms the stations as offered.
    bool stationsShown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!widget<ImportPage>(form, "importPage")->waitsForChoice())
            return;
        poll.stop();
        stationsShown = true;
        save(form, folder, QStringLiteral("page5-stations.png"), WizardWindow::PageImport);
        widget<QPushButton>(form, "confirmButton")->click();
    });
    poll.start(10);
    widget<QPushButton>(form, "nextButton")->click();
    poll.stop();
    if (!stationsShown)
        fail(QStringLiteral("the sale-station box never showed"));
    save(form, folder, QStringLiteral("page5-done.png"), WizardWindow::PageImport);
    widget<QPushButton>(form, "nextButton")->click(); // "Dokončit"
    return failures == 0 ? 0 : 1;
}
