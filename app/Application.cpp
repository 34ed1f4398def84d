/*
 * An exception that leaves an event handler is caught in notify(), turned into text by
 * reportCurrentException() and passed to reportError(), which calls the installed reporter or else
 * opens a modal box.
 */
#include "app/Application.h"

#include "platform/Error.h"

#include <QMessageBox>

#include <exception>

namespace {
std::function<void(const QString &)> &errorReporter()
{
    static std::function<void(const QString &)> reporter;
    return reporter;
}
} // namespace

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportCurrentException();
    }
    // An event whose handler threw counts as not handled.
    return false;
}

QString Application::title()
{
    return QStringLiteral("Agrimont 2009 Plodex");
}

void Application::reportError(const QString &text)
{
    if (errorReporter()) {
        errorReporter()(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, title(), text, QMessageBox::Ok, activeWindow());
    box.exec();
}

void Application::setErrorReporter(std::function<void(const QString &)> reporter)
{
    errorReporter() = std::move(reporter);
}

// The bare throw needs an exception that is being handled; called outside a catch block it would
// end the program.
void Application::reportCurrentException()
{
    try {
        throw;
    } catch (const PlodexError &error) {
        reportError(error.message());
    } catch (const std::exception &error) {
        reportError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        reportError(QStringLiteral("Neznámá chyba"));
    }
}
