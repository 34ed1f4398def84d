/*
 * Builds the setup form and keeps its text fields in step with the shared import record. A
 * confirmed chooser writes the picked path into the record first and into its field second. Text
 * changes drive the rest: a new game folder text refills the map and texture fields, and a new
 * source text is passed on as sourceChanged(). Next gets its data from input(), which reads the
 * widgets and not the record.
 */
#include "app/pages/SetupPage.h"

#include "app/Application.h"
#include "app/Design.h"
#include "app/Pictures.h"
#include "import/Startup.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/ShellFolders.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

using namespace Design;

// The page keeps a reference to state, so the record must outlive it. runDialog is called without
// a test for an empty function, which would throw std::bad_function_call at the first browse
// click.
SetupPage::SetupPage(ImportState &state, DialogRunner runDialog, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_runDialog(std::move(runDialog))
{
    setObjectName(QStringLiteral("setupPage"));
    setProperty("pageName", QStringLiteral("BasicSetup"));
    setFixedSize(692, 402);

    m_setupText = make<QLabel>(this, "setupText");
    m_setupText->setFont(uiFont(13));
    m_setupText->setWordWrap(true);
    m_setupText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_setupText->setText(QStringLiteral(
        "1. Krok importu - Volba souboru či složky pro import a nastavení složek\n\n"
        "V první části obrazovky zvolte soubor či složku ze kterých chcete novou plodinu do mapy "
        "importovat.\n\n"
        "V druhé části obrazovky program automaticky rozpoznal složku, kde máte hru nainstalovánu "
        "a složku, kde jsou uloženy MODy. Pokud předplněné složky neodpovídají skutečnosti "
        "vyberte pomocí tlačítek \"Vyhledat\" správné složky. Také zde můžete pomocí "
        "zaškrtávacího tlačítka zvolit zda se má před samotným importem vytvořit záloha souboru "
        "mapy."));
    m_setupText->setGeometry(27, 20, 641, 130);

    const QPixmap folderPicture = Pictures::folder(16);

    m_sourceBox = make<QGroupBox>(this, "sourceBox");
    m_sourceBox->setFont(uiFont(11, true));
    // The boxes are stacked by hand with 8 pixels between them: this one ends at 150 + 48 = 198
    // and the next starts at 206, that one ends at 310 and the last starts at 318. The last ends
    // at 399 of the page's 402, so a taller box means moving those below it.
    m_sourceBox->setGeometry(27, 150, 641, 48);
    m_sourceLabel = makeLabel(m_sourceBox, "sourceLabel", QStringLiteral("Soubor/Složka:"), 11, 6);
    m_sourceLabel->setFont(uiFont(11));
    m_sourceLabel->adjustSize();
    m_sourceEdit = makeEdit(m_sourceBox, "sourceEdit", 127, 2, 424, 23);
    QPalette yellow = m_sourceEdit->palette();
    yellow.setColor(QPalette::Base, QColor(255, 255, 0));
    m_sourceEdit->setPalette(yellow);
    // The three "Vyhledat" have three letters of it for Alt: V the source, H the game ("hra"),
    // L the mods.
    m_sourceButton = makeButton(
        m_sourceBox, "sourceButton", QStringLiteral("&Vyhledat"), QPixmap(), 551, 1, 75, 23);
    m_sourceButton->setFont(uiFont(11));

    m_settingsBox = make<QGroupBox>(this, "settingsBox");
    m_settingsBox->setTitle(QStringLiteral(" Nastavení importu "));
    m_settingsBox->setGeometry(27, 206, 641, 104);
    makeLabel(m_settingsBox, "gameFolderLabel", QStringLiteral("Složka hry:"), 11, 6);
    makeLabel(m_settingsBox, "modsFolderLabel", QStringLiteral("Složka s MODY:"), 11, 36);
    m_gameFolderEdit = makeEdit(m_settingsBox, "gameFolderEdit", 127, 2, 424, 23);
    m_modsFolderEdit = makeEdit(m_settingsBox, "modsFolderEdit", 127, 32, 424, 23);
    m_gameFolderButton = makeButton(m_settingsBox, "gameFolderButton", QStringLiteral("Vy&hledat"),
        folderPicture, 551, 1, 75, 23);
    m_modsFolderButton = makeButton(m_settingsBox, "modsFolderButton", QStringLiteral("Vyh&ledat"),
        folderPicture, 551, 31, 75, 23);
    m_backupCheck = make<QCheckBox>(m_settingsBox, "backupCheck");
    // The page's Alt letters are V, H and L on the buttons and M here; a repeated letter would
    // only move the focus between its owners instead of pressing one.
    m_backupCheck->setText(QStringLiteral("Vytvořit zálohu původního souboru &mapy"));
    m_backupCheck->setChecked(true);
    placeIn(m_backupCheck, 111, 64, 240, 19);
    // The caption must be set before this, as the size hint depends on it. A hint of 275 gives a
    // width of 275, a hint of 200 leaves 240.
    m_backupCheck->resize(qMax(240, m_backupCheck->sizeHint().width()), 19);

    m_foldersBox = make<QGroupBox>(this, "foldersBox");
    m_foldersBox->setTitle(QStringLiteral(" Složky použité pro import "));
    m_foldersBox->setGeometry(27, 318, 641, 81);
    makeLabel(m_foldersBox, "mapFolderLabel", QStringLiteral("Složka mapy:"), 11, 6);
    makeLabel(m_foldersBox, "texturesFolderLabel", QStringLiteral("Složka textur:"), 11, 36);
    // These two fields have no browse button, so they also take its width: 424 + 75 = 499.
    m_mapFolderEdit = makeEdit(m_foldersBox, "mapFolderEdit", 127, 2, 499, 23);
    m_texturesFolderEdit = makeEdit(m_foldersBox, "texturesFolderEdit", 127, 32, 499, 23);

    // The inner lambda takes no arguments, so one helper serves both clicked(bool) and
    // textChanged(QString); Qt drops what a slot does not accept. With this as the context object,
    // the connections end with the page.
    auto on = [this](auto *sender, auto signal, void (SetupPage::*handler)()) {
        connect(sender, signal, this,
            [this, handler] { Application::guarded([&] { (this->*handler)(); }); });
    };
    on(m_gameFolderButton, &QPushButton::clicked, &SetupPage::chooseGameFolder);
    on(m_modsFolderButton, &QPushButton::clicked, &SetupPage::chooseModsFolder);
    on(m_sourceButton, &QPushButton::clicked, &SetupPage::chooseSource);
    on(m_gameFolderEdit, &QLineEdit::textChanged, &SetupPage::followGameFolder);
    // Signal to signal: the text is dropped, and listeners ask sourceText() or sourceExists() for
    // it. It also fires when the code changes the field, but not when the same text is set again.
    connect(m_sourceEdit, &QLineEdit::textChanged, this, &SetupPage::sourceChanged);
}

QPixmap SetupPage::sourcePicture(ImportMode mode)
{
    switch (mode) {
    case ImportMode::Archive:
        return Pictures::books(16);
    case ImportMode::Folder:
        return Pictures::folder(16);
    case ImportMode::Package:
        break;
    }
    return Pictures::gearPlus(16);
}

// Setting the game text runs followGameFolder() at once, which fills the map and texture fields.
// The text may be the "not found" notice instead of a path. The record is not touched here.
void SetupPage::showFoundFolders(const QString &gameFolderText, const QString &modsFolder)
{
    m_gameFolderEdit->setText(gameFolderText);
    m_modsFolderEdit->setText(modsFolder);
}

void SetupPage::showMode(ImportMode mode)
{
    // The mode's number is the index into both tables, so their entries must stay in the enum's
    // order: Archive 0, Folder 1, Package 2. Folder, for example, takes the second title and the
    // second label.
    const int index = static_cast<int>(mode);
    static const QString boxCaptions[] = { QStringLiteral(" Importovaný soubor "),
        QStringLiteral(" Složka pro import "), QStringLiteral(" Importovaný soubor ") };
    static const QString labelCaptions[] = { QStringLiteral("ZIP soubor:"),
        QStringLiteral("Importovaná složka:"), QStringLiteral("PKX soubor:") };
    m_sourceBox->setTitle(boxCaptions[index]);
    m_sourceLabel->setText(labelCaptions[index]);
    m_sourceLabel->adjustSize();
    m_sourceButton->setIcon(QIcon(sourcePicture(mode)));
}

bool SetupPage::sourceExists(ImportMode mode) const
{
    const QString source = m_sourceEdit->text();
    const bool present
        = mode == ImportMode::Folder ? FileOps::folderExists(source) : FileOps::fileExists(source);
    // An empty field counts as no source, whatever the check of the empty path returned.
    return !source.isEmpty() && present;
}

QString SetupPage::sourceText() const
{
    return m_sourceEdit->text();
}

// Empties the field only; the record's sourcePath stays, and chooseSource() starts from that.
void SetupPage::clearSource()
{
    m_sourceEdit->clear();
}

BasicSetupInput SetupPage::input(bool installPriceMod) const
{
    BasicSetupInput input;
    input.sourceText = m_sourceEdit->text();
    input.mapFolderText = m_mapFolderEdit->text();
    input.textureFolderText = m_texturesFolderEdit->text();
    input.backup = m_backupCheck->isChecked();
    input.installPriceMod = installPriceMod;
    return input;
}

// The choosers are made when first opened: a file dialog with its icons and its folder model is
// the largest part of the window's start, and most imports never open one.
QFileDialog &SetupPage::folderDialog()
{
    // One dialog serves the game, the mods and the source folder, so it still stands where the
    // last use left it; callers set the directory before each run.
    if (!m_folderDialog) {
        m_folderDialog = make<QFileDialog>(this, "folderDialog");
        m_folderDialog->setWindowTitle(QStringLiteral("Výběr složky"));
        m_folderDialog->setFileMode(QFileDialog::Directory);
        m_folderDialog->setOption(QFileDialog::ShowDirsOnly, true);
        m_folderDialog->setViewMode(QFileDialog::Detail);
        m_folderDialog->setSizeGripEnabled(true);
    }
    return *m_folderDialog;
}

// Shared by the ZIP and PKX choices; the filter set here is only the first one, and chooseSource()
// sets it anew each time.
QFileDialog &SetupPage::fileDialog()
{
    if (!m_fileDialog) {
        m_fileDialog = make<QFileDialog>(this, "fileDialog");
        m_fileDialog->setWindowTitle(QStringLiteral("Otevřít ZIP soubor"));
        m_fileDialog->setFileMode(QFileDialog::ExistingFile);
        m_fileDialog->setNameFilter(QStringLiteral("archívy ZIP (*.zip)"));
        m_fileDialog->setViewMode(QFileDialog::Detail);
        m_fileDialog->setSizeGripEnabled(true);
    }
    return *m_fileDialog;
}

void SetupPage::chooseGameFolder()
{
    QFileDialog &dialog = folderDialog();
    // Starts from the record and not from the field, which may show the notice that no game was
    // found.
    dialog.setDirectory(m_state.gameFolder);
    if (const auto chosen = m_runDialog(dialog)) {
        m_state.gameFolder = *chosen;
        m_gameFolderEdit->setText(m_state.gameFolder);
    }
}

void SetupPage::chooseModsFolder()
{
    QFileDialog &dialog = folderDialog();
    dialog.setDirectory(m_state.modsFolder);
    if (const auto chosen = m_runDialog(dialog)) {
        m_state.modsFolder = *chosen;
        m_modsFolderEdit->setText(m_state.modsFolder);
    }
}

void SetupPage::chooseSource()
{
    const QString &source = m_state.sourcePath;
    // Each case must set the dialog, since it is dereferenced after the switch; a new mode needs
    // its own case.
    QFileDialog *dialog = nullptr;
    switch (m_state.mode) {
    case ImportMode::Archive:
        dialog = &fileDialog();
        dialog->setNameFilter(QStringLiteral("archívy ZIP (*.zip)"));
        dialog->setDirectory(Paths::folderPart(source));
        dialog->selectFile(Paths::fileNamePart(source));
        break;
    case ImportMode::Folder:
        dialog = &folderDialog();
        dialog->setDirectory(source);
        break;
    case ImportMode::Package:
        dialog = &fileDialog();
        dialog->setNameFilter(QStringLiteral("soubory PKX (*.pkx)"));
        if (source.isEmpty()) {
            dialog->setDirectory(firstPackageFolder());
        } else {
            dialog->setDirectory(Paths::folderPart(source));
            dialog->selectFile(Paths::fileNamePart(source));
        }
        break;
    }
    if (const auto chosen = m_runDialog(*dialog))
        chooseSourcePath(*chosen);
}

void SetupPage::chooseSourcePath(const QString &path)
{
    // The record comes first because setText() emits sourceChanged() before it returns, and a
    // listener must find the new path already there.
    m_state.sourcePath = path;
    m_sourceEdit->setText(m_state.sourcePath);
}

QString SetupPage::firstPackageFolder() const
{
    if (m_sharedDataFolder)
        return ShellFolders::downloadsFolder();
    return Paths::withSeparator(m_dataFolder) + QStringLiteral(".pkx");
}

QString SetupPage::gameFolderText() const
{
    return m_gameFolderEdit->text();
}

void SetupPage::followGameFolder()
{
    const QString game = m_gameFolderEdit->text();
    // Without a game there are no folders of it to show: the notice stays in the game field
    // alone, and Next says what to do.
    if (game.isEmpty() || game == gameNotFoundText()) {
        m_mapFolderEdit->clear();
        m_texturesFolderEdit->clear();
        return;
    }
    m_mapFolderEdit->setText(mapFolderFor(game));
    m_texturesFolderEdit->setText(textureFolderFor(game));
}
