#pragma once

#include "import/ImportState.h"

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

// The first page: a word of welcome, the three kinds of import (only the PKX package can be
// chosen today) and whether to install the price display MOD.
class WelcomePage : public QWidget {
    Q_OBJECT

public:
    explicit WelcomePage(QWidget *parent = nullptr);

    // The mode of the button that is down.
    ImportMode chosenMode() const;
    bool installPriceMod() const;

signals:
    // A mode button was pressed down: the source chosen for another mode no longer fits.
    void modeChosen();
    // "Obnovit mapu ze zálohy…" was clicked.
    void restoreRequested();
    // "Odebrat plodinu…" was clicked.
    void removeRequested();

private:
    void modeClicked(QToolButton *button, ImportMode mode);

    QLabel *m_welcomeText = nullptr;
    QButtonGroup *m_modeGroup = nullptr;
    QToolButton *m_archiveButton = nullptr;
    QToolButton *m_folderButton = nullptr;
    QToolButton *m_packageButton = nullptr;
    QLabel *m_archiveLabel = nullptr;
    QLabel *m_folderLabel = nullptr;
    QLabel *m_packageLabel = nullptr;
    QCheckBox *m_priceModCheck = nullptr;
    // A link below the free left half of the page, level with the price MOD box.
    QPushButton *m_restoreLink = nullptr;
    // The same kind of link, above it.
    QPushButton *m_removeLink = nullptr;
};
