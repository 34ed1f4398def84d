/*
 * Shows the item kinds as a list and turns the chosen row back into a kind. The caller's kind
 * becomes the current row when the dialog is shown, and a double click or Enter stores the row and
 * accepts. Rows and kinds share their numbers, so the list must stay unsorted and complete.
 */
#include "app/ItemKindChooser.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

ItemKindChooser::ItemKindChooser(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("itemKindChooser"));
    setWindowTitle(QStringLiteral("ListForm"));
    setModal(true);
    resize(192, 232);
    move(470, 391);

    m_kindList = new QListWidget(this);
    m_kindList->setObjectName(QStringLiteral("kindList"));
    m_kindList->setSelectionMode(QAbstractItemView::SingleSelection);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_kindList);

    connect(m_kindList, &QListWidget::itemDoubleClicked, this, [this] { chooseCurrent(); });
    // The list has the keyboard focus, so its key presses are caught here before the list handles
    // them.
    m_kindList->installEventFilter(this);
    for (const QString &caption : ItemKindCaptions)
        m_kindList->addItem(caption);
}

void ItemKindChooser::chooseCurrent()
{
    const int row = m_kindList->currentRow();
    // Without a selected entry there is no answer to give.
    if (row < 0)
        return;
    m_selectedKind = static_cast<ItemKind>(row);
    accept();
}

bool ItemKindChooser::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad's Enter is still a plain Enter.
    if ((modifiers & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        chooseCurrent();
        return true;
    case Qt::Key_Escape:
        reject();
        return true;
    default:
        return false;
    }
}

void ItemKindChooser::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Done on showing, not in the constructor, because the caller sets the kind after
    // construction.
    m_kindList->setCurrentRow(static_cast<int>(m_selectedKind));
    m_kindList->setFocus();
}

bool ItemKindChooser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_kindList && event->type() == QEvent::KeyPress) {
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        // Returning true stops the event, so the list never sees a key that has closed the dialog.
        if (handleKey(keyEvent->key(), keyEvent->modifiers()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}
