#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QDialog;
class QFileDialog;
class QUrl;
class QWidget;

// What the window needs of the user beside its pages: a yes/no question, a message, a file or
// folder chosen, a dialog of its own run until it is closed, a page opened in the browser. The
// window shows them through one of these; tests give their own, so that nothing blocks on a box.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A question with "Ano" and "Ne": true for "Ano". yesIsDefault makes "Ano" the answer of
    // Return; Escape answers "Ne".
    virtual bool ask(const QString &question, bool yesIsDefault) = 0;
    // A question with a button for each answer (captions with their "&"): the index of the
    // answer. Return answers defaultAnswer; Escape the last answer, the safe one.
    virtual int askChoice(const QString &question, const QStringList &answers, int defaultAnswer)
        = 0;
    // A message after a step the user asked for: problem marks a refusal or a failure.
    virtual void tell(const QString &text, bool problem) = 0;
    // Runs a chooser: the confirmed path in the system's separators, or nothing when cancelled.
    virtual std::optional<QString> chooseFile(QFileDialog &chooser) = 0;
    // Runs a dialog modally until it is closed: how it ended (QDialog::Accepted or Rejected).
    virtual int run(QDialog &dialog) = 0;
    // Opens an address in the browser.
    virtual void open(const QUrl &address) = 0;
};

// The boxes and the browser themselves: questions and messages over owner, titled as the
// program is.
class WindowDialogs : public Dialogs {
public:
    explicit WindowDialogs(QWidget *owner)
        : m_owner(owner)
    {
    }

    bool ask(const QString &question, bool yesIsDefault) override;
    int askChoice(const QString &question, const QStringList &answers, int defaultAnswer) override;
    void tell(const QString &text, bool problem) override;
    std::optional<QString> chooseFile(QFileDialog &chooser) override;
    int run(QDialog &dialog) override;
    void open(const QUrl &address) override;

private:
    QWidget *m_owner;
};
