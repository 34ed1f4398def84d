#pragma once

#include "app/Dialogs.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// The window's dialogs for tests: every question, message, chooser, dialog and address is kept
// as it was asked, and answered from the script, so that nothing waits for a box.
class ScriptedDialogs : public Dialogs {
public:
    struct Question {
        QString text;
        bool yesIsDefault = false;
    };
    // A question with answers of its own.
    struct Choice {
        QString text;
        QStringList answers;
        int defaultAnswer = 0;
    };
    struct Message {
        QString text;
        bool problem = false;
    };
    // A chooser as it opened.
    struct Chooser {
        QFileDialog *dialog = nullptr;
        QString name; // its object name
        QString title;
        QStringList filters;
        QString folder; // absolute, in Qt's separators
        QStringList selected; // the proposed files, absolute
        QFileDialog::FileMode mode = QFileDialog::AnyFile;
    };

    // The answer to a question; without one, its default, as Return gives it.
    std::function<bool(const Question &)> answer;
    // The index of the answer to a question with answers of its own; without one, its default.
    std::function<int(const Choice &)> pick;
    // What a chooser confirms; without one, every chooser is cancelled.
    std::function<std::optional<QString>(QFileDialog &)> choose;
    // Runs a dialog until it is closed and returns how it ended; without one, a dialog is closed
    // unanswered.
    std::function<int(QDialog &)> runDialog;

    QList<Question> questions;
    QList<Choice> choices;
    QList<Message> messages;
    QList<Chooser> choosers;
    QStringList dialogsRun; // their object names
    QList<QUrl> opened;

    // Answers every question so.
    void answerAll(bool yes)
    {
        answer = [yes](const Question &) { return yes; };
    }
    // Confirms path in every chooser.
    void chooseAlways(const QString &path)
    {
        choose = [path](QFileDialog &) -> std::optional<QString> { return path; };
    }

    // The questions as "default: text", the default as its caption reads ("Ano" or "Ne").
    QStringList asked() const
    {
        QStringList lines;
        for (const Question &question : questions)
            lines.append((question.yesIsDefault ? QStringLiteral("Ano: ") : QStringLiteral("Ne: "))
                + question.text);
        return lines;
    }
    QStringList questionTexts() const
    {
        QStringList texts;
        for (const Question &question : questions)
            texts.append(question.text);
        return texts;
    }
    QStringList messageTexts() const
    {
        QStringList texts;
        for (const Message &message : messages)
            texts.append(message.text);
        return texts;
    }
    QStringList chooserFolders() const
    {
        QStringList folders;
        for (const Chooser &chooser : choosers)
            folders.append(chooser.folder);
        return folders;
    }
    // Forgets what was asked and shown; the script stays.
    void clearRecords()
    {
        questions.clear();
        choices.clear();
        messages.clear();
        choosers.clear();
        dialogsRun.clear();
        opened.clear();
    }

    bool ask(const QString &text, bool yesIsDefault) override
    {
        const Question question { text, yesIsDefault };
        questions.append(question);
        return answer ? answer(question) : yesIsDefault;
    }
    int askChoice(const QString &text, const QStringList &answers, int defaultAnswer) override
    {
        const Choice choice { text, answers, defaultAnswer };
        choices.append(choice);
        return pick ? pick(choice) : defaultAnswer;
    }
    void tell(const QString &text, bool problem) override { messages.append({ text, problem }); }
    std::optional<QString> chooseFile(QFileDialog &dialog) override
    {
        choosers.append({ &dialog, dialog.objectName(), dialog.windowTitle(), dialog.nameFilters(),
            dialog.directory().absolutePath(), dialog.selectedFiles(), dialog.fileMode() });
        return choose ? choose(dialog) : std::nullopt;
    }
    int run(QDialog &dialog) override
    {
        dialogsRun.append(dialog.objectName());
        return runDialog ? runDialog(dialog) : int(QDialog::Rejected);
    }
    void open(const QUrl &address) override { opened.append(address); }
};
