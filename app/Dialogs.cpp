#include "app/Dialogs.h"

#include "app/Application.h"
#include "app/Design.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

bool WindowDialogs::ask(const QString &question, bool yesIsDefault)
{
    return Design::askYesNo(m_owner, question, yesIsDefault);
}

int WindowDialogs::askChoice(const QString &question, const QStringList &answers, int defaultAnswer)
{
    return Design::askChoice(m_owner, question, answers, defaultAnswer);
}

void WindowDialogs::tell(const QString &text, bool problem)
{
    if (problem)
        QMessageBox::warning(m_owner, Application::title(), text);
    else
        QMessageBox::information(m_owner, Application::title(), text);
}

std::optional<QString> WindowDialogs::chooseFile(QFileDialog &chooser)
{
    const int answer = chooser.exec();
    // Return typed while the name's completion list is open accepts the dialog but leaves the
    // list on the screen, holding the mouse and the keyboard: the next click on the window would
    // only close it.
    for (QCompleter *completer : chooser.findChildren<QCompleter *>()) {
        if (completer->popup())
            completer->popup()->hide();
    }
    if (answer != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = chooser.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(chosen.first());
}

int WindowDialogs::run(QDialog &dialog)
{
    return dialog.exec();
}

void WindowDialogs::open(const QUrl &address)
{
    QDesktopServices::openUrl(address);
}
