#pragma once

#include "app/ItemKind.h"

#include <QDialog>

class QListWidget;

// The item-kind chooser: a borderless pop-up listing the item kinds in kind order.
// The caller places it, sets the selected kind and runs exec(); QDialog::Accepted means the user
// chose the entry now selected, QDialog::Rejected (Escape) leaves the kind as it was given.
class ItemKindChooser : public QDialog {
    Q_OBJECT
public:
    explicit ItemKindChooser(QWidget *owner = nullptr);

    ItemKind selectedKind() const { return m_selectedKind; }
    void setSelectedKind(ItemKind kind) { m_selectedKind = kind; }

    // Takes the entry under the cursor as the answer (a double click, Enter).
    void chooseCurrent();
    // True when the key was taken; every other key goes on to the list.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QListWidget *m_kindList = nullptr;
    ItemKind m_selectedKind = ItemKind::DoNotImport;
};
