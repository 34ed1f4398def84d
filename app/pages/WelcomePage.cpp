#include "app/pages/WelcomePage.h"

#include "app/Application.h"
#include "app/Design.h"
#include "app/Pictures.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace Design;

WelcomePage::WelcomePage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("welcomePage"));
    setProperty("pageName", QStringLiteral("WelcomeScreen"));
    setFixedSize(692, 402);

    m_welcomeText = make<QLabel>(this, "welcomeText");
    m_welcomeText->setFont(uiFont(13));
    m_welcomeText->setWordWrap(true);
    m_welcomeText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_welcomeText->setText(QStringLiteral(
        "Vítejte v programu Agrimont 2009 Plodex, který vám umožní během několika málo kroků "
        "naimportovat do vaší mapy novou plodinu. Program lze použít pro anglickou verzi Agrimont "
        "2009, německou verzi Ackerhain 2009 i českou verzi Polnohrad.\n\n"
        "Vyberte si prosím z těchto možností importu:"));
    m_welcomeText->setGeometry(27, 20, 641, 82);

    m_modeGroup = new QButtonGroup(this);
    m_modeGroup->setObjectName(QStringLiteral("modeGroup"));
    m_modeGroup->setExclusive(true);
    auto modeButton = [this](const char *name, const QPixmap &picture, int top, ImportMode mode) {
        auto *button = make<QToolButton>(this, name);
        button->setCheckable(true);
        button->setIcon(QIcon(picture));
        button->setIconSize(QSize(64, 64));
        button->setFocusPolicy(Qt::NoFocus);
        button->setGeometry(324, top, 88, 88);
        m_modeGroup->addButton(button, static_cast<int>(mode));
        return button;
    };
    m_archiveButton
        = modeButton("archiveModeButton", Pictures::books(64), 110, ImportMode::Archive);
    m_folderButton = modeButton("folderModeButton", Pictures::folder(64), 206, ImportMode::Folder);
    m_packageButton
        = modeButton("packageModeButton", Pictures::gearPlus(64), 302, ImportMode::Package);
    m_archiveButton->setEnabled(false);
    m_folderButton->setEnabled(false);
    m_packageButton->setChecked(true);

    m_archiveLabel = makeLabel(
        this, "archiveModeLabel", QStringLiteral("Manuální import ze archívu ZIP"), 420, 142);
    m_folderLabel = makeLabel(
        this, "folderModeLabel", QStringLiteral("Manuální import plodiny ze složky"), 420, 238);
    m_packageLabel = makeLabel(
        this, "packageModeLabel", QStringLiteral("Automatický import ze souboru PKX"), 420, 334);
    m_archiveLabel->setFont(uiFont(13));
    m_folderLabel->setFont(uiFont(13));
    m_packageLabel->setFont(uiFont(13, true));
    for (QLabel *label : { m_archiveLabel, m_folderLabel, m_packageLabel })
        label->adjustSize();
    m_archiveLabel->setEnabled(false);
    m_folderLabel->setEnabled(false);

    m_priceModCheck = make<QCheckBox>(this, "priceModCheck");
    m_priceModCheck->setText(QStringLiteral("&Instalovat MOD pro zobrazení cen plodin"));
    m_priceModCheck->setChecked(true);
    m_priceModCheck->setGeometry(420, 371, 212, 17);
    // The design box is sized for Tahoma; a wider face must not cut the caption off.
    m_priceModCheck->resize(qMax(212, m_priceModCheck->sizeHint().width()), 17);

    // Undoing an import needs no package: it is reached from here, drawn as a link so that it
    // does not read as a fourth kind of import. Tab reaches it after the check box, and Return
    // or Alt+O opens it; it is underlined only under the mouse, so that the underline of its
    // shortcut letter shows, and a dotted frame marks it when it has the focus.
    const auto makeLink = [this](const char *name, const QString &text, int top) {
        auto *link = make<QPushButton>(this, name);
        link->setText(text);
        link->setFont(uiFont(13));
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setFocusPolicy(Qt::StrongFocus);
        link->setAutoDefault(true);
        link->setStyleSheet(QStringLiteral(
            "QPushButton { color: #0b5ea8; border: 1px solid transparent; padding: 0; "
            "text-align: left; background: transparent; }"
            "QPushButton:hover { color: #1c7fd6; text-decoration: underline; }"
            "QPushButton:focus { border: 1px dotted #0b5ea8; }"
            "QPushButton:pressed { color: #07396a; }"));
        link->adjustSize();
        link->move(27, top);
        return link;
    };
    m_restoreLink = makeLink("restoreLink", QStringLiteral("&Obnovit mapu ze zálohy…"), 369);
    connect(m_restoreLink, &QPushButton::clicked, this, &WelcomePage::restoreRequested);
    // Taking one crop out keeps every other crop, which a restore would not: a link of its own
    // above, reached by Tab before it (Alt+P).
    m_removeLink = makeLink("removeLink", QStringLiteral("Odebrat &plodinu…"), 343);
    connect(m_removeLink, &QPushButton::clicked, this, &WelcomePage::removeRequested);
    setTabOrder(m_priceModCheck, m_removeLink);
    setTabOrder(m_removeLink, m_restoreLink);

    const std::pair<QToolButton *, ImportMode> modes[] = { { m_archiveButton, ImportMode::Archive },
        { m_folderButton, ImportMode::Folder }, { m_packageButton, ImportMode::Package } };
    for (const auto &[button, mode] : modes) {
        connect(button, &QToolButton::clicked, this, [this, button = button, mode = mode] {
            Application::guarded([&] { modeClicked(button, mode); });
        });
    }
}

// Archive is also the answer if no button is down, though the exclusive group keeps one checked
// from the constructor on.
ImportMode WelcomePage::chosenMode() const
{
    // Tested in this order so that the last button down wins.
    ImportMode mode = ImportMode::Archive;
    if (m_archiveButton->isChecked())
        mode = ImportMode::Archive;
    if (m_folderButton->isChecked())
        mode = ImportMode::Folder;
    if (m_packageButton->isChecked())
        mode = ImportMode::Package;
    return mode;
}

bool WelcomePage::installPriceMod() const
{
    return m_priceModCheck->isChecked();
}

void WelcomePage::modeClicked(QToolButton *button, ImportMode mode)
{
    // The button's state is updated before clicked is emitted, so a button now down passes this
    // test, including one that was down before the click.
    if (!button->isChecked())
        return;
    // A listener that calls chosenMode from here already gets the new mode.
    emit modeChosen();
    // The chosen mode's caption is bold.
    QLabel *labels[] = { m_archiveLabel, m_folderLabel, m_packageLabel };
    for (int i = 0; i < 3; ++i) {
        // The label order must follow the enum values: for Folder, 1, just the second label turns
        // bold. The others go back to plain, and each is refitted because bold text is wider.
        labels[i]->setFont(uiFont(13, i == static_cast<int>(mode)));
        labels[i]->adjustSize();
    }
}
