// Drives the wizard through a whole import offscreen and saves a picture of every page:
// plodex-screenshots DATA_FOLDER PACKAGE OUT_FOLDER
// Start-up runs as usual on the environment it is given (a demo Wine prefix); only the data
// folder (the build's bin/) and the log (in the temporary folder) are set here, since this tool
// does not live beside the data folders.

#include "app/Application.h"
#include "app/ImportPage.h"
#include "app/Pictures.h"
#include "app/TForm1.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextStream>
#include <QTimer>

#include <cstdlib>

namespace {
[[noreturn]] void fail(const QString &message)
{
    QTextStream(stderr) << "plodex-screenshots: " << message << "\n";
    std::exit(1);
}

void expectPage(const TForm1 &form, int page, const QString &nextCaption)
{
    QApplication::processEvents();
    if (form.Notebook1->currentIndex() != page)
        fail(QStringLiteral("expected page %1, the window shows page %2")
                 .arg(page)
                 .arg(form.Notebook1->currentIndex()));
    if (!nextCaption.isEmpty() && form.BitBtn1->text() != nextCaption)
        fail(QStringLiteral("expected \"%1\" on the next button, it reads \"%2\"")
                 .arg(nextCaption, form.BitBtn1->text()));
}

void shoot(TForm1 &form, const QString &folder, const QString &name)
{
    QApplication::processEvents();
    const QString file = QDir(folder).filePath(name);
    if (!form.grab().save(file, "PNG"))
        fail(QStringLiteral("cannot write ") + file);
    QTextStream(stdout) << file << "\n";
}
} // namespace

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    QApplication::setWindowIcon(Pictures::appIcon());
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        QTextStream(stderr) << "Usage: plodex-screenshots DATA_FOLDER PACKAGE OUT_FOLDER\n";
        return 2;
    }
    const QString dataFolder = QFileInfo(args.at(1)).absoluteFilePath();
    const QString package = QFileInfo(args.at(2)).absoluteFilePath();
    const QString out = args.at(3);
    QDir().mkpath(out);

    TForm1 form([&] {
        StartupInfo info = detectStartup();
        info.dataFolder = QDir::toNativeSeparators(dataFolder);
        info.logFile = QDir(info.tempPath).filePath(QStringLiteral("../plodex.log"));
        return info;
    });
    form.setDialogRunner([&](QFileDialog &) { return std::optional<QString>(package); });
    form.setNoticeShower(
        [](const QString &text) { fail(QStringLiteral("the wizard says: ") + text); });
    form.setCloseQuestion([] { return true; });
    form.show();
    if (form.state().AG_AppPath.isEmpty())
        fail(
            QStringLiteral("start-up did not find the game; run with a demo prefix in WINEPREFIX"));

    expectPage(form, TForm1::PageWelcome, QString());
    shoot(form, out, QStringLiteral("01-welcome.png"));

    form.BitBtn1->click();
    expectPage(form, TForm1::PageBasicSetup, QString());
    form.Button3->click();
    if (form.Edit5->text() != QDir::toNativeSeparators(package) || !form.BitBtn1->isEnabled())
        fail(QStringLiteral("the package was not taken: \"%1\"").arg(form.Edit5->text()));
    shoot(form, out, QStringLiteral("02-setup.png"));

    form.BitBtn1->click(); // the extraction runs inside the click
    expectPage(form, TForm1::PageExtraction, QStringLiteral("Spustit"));
    shoot(form, out, QStringLiteral("03-extraction.png"));

    // The import waits inside the click for the station choice: answer it from a timer, as a
    // player would: untick the last station, raise the first one's multiplier, confirm.
    ImportPage *page = form.ImportPage6;
    bool chosen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (chosen || !page->GroupBox6->isVisible())
            return;
        chosen = true;
        QTableWidget *grid = page->StringGrid2;
        if (grid->rowCount() < 2)
            fail(QStringLiteral("the demo map should list several stations"));
        grid->item(grid->rowCount() - 1, 0)->setCheckState(Qt::Unchecked);
        grid->item(0, 2)->setText(QStringLiteral("1.3"));
        grid->setCurrentCell(0, 1);
        shoot(form, out, QStringLiteral("04-stations.png"));
        page->BitBtn4->click();
    });
    poll.start(50);
    form.BitBtn1->click();
    poll.stop();
    if (!chosen)
        fail(QStringLiteral("the import did not ask for the sale stations"));
    expectPage(form, TForm1::PageImport, QStringLiteral("Dokončit"));
    shoot(form, out, QStringLiteral("05-done.png"));

    form.BitBtn1->click(); // "Dokončit" closes the window
    QApplication::processEvents();
    return form.isVisible() ? 1 : 0;
}
