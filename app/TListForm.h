#pragma once

#include <QDialog>

class QListWidget;

// The item-kind chooser: a borderless pop-up listing the item kinds in kind order.
// The caller places it, sets SelectedKind and runs exec(); QDialog::Accepted means the user chose
// the entry now in SelectedKind, QDialog::Rejected (Escape) leaves SelectedKind as it was given.
class TListForm : public QDialog {
    Q_OBJECT
public:
    explicit TListForm(QWidget *owner = nullptr);

    QListWidget *ListBox1 = nullptr;
    int SelectedKind = 0;

    void FormCreate();
    void FormShow();
    void ListBox1DblClick();
    // True when the key was taken; every other key goes on to the list.
    bool ListBox1KeyDown(int key, Qt::KeyboardModifiers shift);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
