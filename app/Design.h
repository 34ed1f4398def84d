#pragma once

#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// Helpers that build controls the way the window was designed: fixed places in pixels, fonts by
// their pixel height, controls inside group boxes placed relative to the box's client area.
namespace Design {

// Tahoma where it is installed; elsewhere a similar sans face, at the given pixel height.
QFont uiFont(int pixelHeight, bool bold = false);

template <typename Widget> Widget *make(QWidget *parent, const char *name)
{
    auto *widget = new Widget(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Places a control at x, y (inside a group box: below its caption); without a size it takes its
// own size.
void placeIn(QWidget *child, int x, int y, int w = -1, int h = -1);

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int x, int y);
QLineEdit *makeEdit(QWidget *parent, const char *name, int x, int y, int w, int h);
// A push button; text marks its Alt shortcut with "&" before the letter. It acts on Return while
// it has the focus, as buttons of a dialog do.
QPushButton *makeButton(QWidget *parent, const char *name, const QString &text,
    const QPixmap &picture, int x, int y, int w, int h);

// A question box of the program with "Ano" and "Ne" (Escape answers "Ne"); true for "Ano".
// Return answers the default, which is the safe answer unless yesIsDefault.
bool askYesNo(QWidget *parent, const QString &question, bool yesIsDefault = false);
// A question box of the program with a button for each answer (captions with their "&"), in
// that order: the index of the answer clicked. Return answers defaultAnswer; Escape, and closing
// the box, the last answer, which must be the safe one.
int askChoice(
    QWidget *parent, const QString &question, const QStringList &answers, int defaultAnswer);

// A caption as the user reads it: the "&" that marks its Alt shortcut taken out ("&&" stands for
// one "&").
QString plainCaption(const QString &caption);

} // namespace Design
