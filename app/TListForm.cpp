/*
 * Shows a frameless modal list of captions and answers with the row the user picks. The list is
 * filled once at construction, and each showing selects SelectedKind again. An event filter sees
 * the list's key presses first, so that Enter accepts and Escape rejects.
 */
#include "app/TListForm.h"

#include "app/ItemKind.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

TListForm::TListForm(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("ListForm"));
    setWindowTitle(QStringLiteral("ListForm"));
    setModal(true);
    resize(192, 232);
    move(470, 391);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ListBox1);

    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ListBox1DblClick(); });
    // The list has the focus and gets the keys, so the dialog has to catch them there.
    ListBox1->installEventFilter(this);
    FormCreate();
}

void TListForm::FormCreate()
{
    // The row number is the kind that SelectedKind holds, so the captions must stay in kind order.
    for (const QString &caption : ItemKindCaptions)
        ListBox1->addItem(caption);
}

void TListForm::FormShow()
{
    ListBox1->setCurrentRow(SelectedKind);
    ListBox1->setFocus();
}

void TListForm::ListBox1DblClick()
{
    const int row = ListBox1->currentRow();
    // Without a selected entry there is no answer to give.
    if (row < 0)
        return;
    SelectedKind = row;
    accept();
}

bool TListForm::ListBox1KeyDown(int key, Qt::KeyboardModifiers shift)
{
    // The keypad's Enter is still a plain Enter.
    if ((shift & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // Enter takes the same path as a double click, including its check for a missing selection.
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ListBox1DblClick();
        return true;
    case Qt::Key_Escape:
        reject();
        return true;
    default:
        return false;
    }
}

void TListForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

bool TListForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ListBox1 && event->type() == QEvent::KeyPress) {
        // The event type was checked just before, which makes the cast valid.
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        if (ListBox1KeyDown(keyEvent->key(), keyEvent->modifiers()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}
