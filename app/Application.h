#pragma once

#include <QApplication>

#include <functional>

// The wizard's application object. An error that escapes an event handler is shown in one error
// box with its text, and the program goes on.
class Application : public QApplication {
public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // The application title: the caption of the main window and of the error box.
    static QString title();

    // Shows the text of an error that no handler caught. Tests replace the box with their own
    // function (nullptr restores the box).
    static void reportError(const QString &text);
    static void setErrorReporter(std::function<void(const QString &)> reporter);

    // Runs an event handler and reports an error that leaves it, so that no error crosses the
    // toolkit's own code on its way out.
    template <typename Handler> static void guarded(Handler &&handler)
    {
        try {
            handler();
        } catch (...) {
            reportCurrentException();
        }
    }

private:
    static void reportCurrentException();
};
