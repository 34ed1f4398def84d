#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Answers the next question box that opens with a key, as the user does with the keyboard, and
// keeps what the box showed. The box runs its own loop; a timer finds it there.
class QuestionBoxAnswer : public QObject {
public:
    explicit QuestionBoxAnswer(
        Qt::Key key = Qt::Key_Return, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        connect(&m_timer, &QTimer::timeout, this, [this, key, modifiers] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // Keys, shortcuts above all, go to the active window.
            if (!box->isActiveWindow()) {
                box->activateWindow();
                return;
            }
            m_timer.stop();
            seen = true;
            text = box->text();
            if (box->defaultButton())
                defaultCaption = box->defaultButton()->text();
            for (QAbstractButton *button : box->buttons())
                captions.append(button->text());
            QTest::keyClick(box, key, modifiers);
        });
        m_timer.start(10);
    }

    bool seen = false;
    QString text;
    QString defaultCaption; // as set, the "&" of its shortcut included
    QStringList captions;

private:
    QTimer m_timer;
};
