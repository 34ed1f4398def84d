#include "app/WizardWindow.h"

#include "app/Application.h"
#include "app/Design.h"
#include "import/ImportLog.h"
#include "app/pages/ImportPage.h"
#include "app/Pictures.h"
#include "import/ImportRun.h"
#include "import/MapDocument.h"
#include "platform/Clock.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "app/pages/ExtractionPage.h"
#include "app/pages/FileSelectorPage.h"
#include "PlodexVersion.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCompleter>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include <utility>

using namespace Design;

namespace {

class NullLog : public LogSink {
public:
    void addLog(const QString &) override { }
};

const QString kNotebookPageNames[] = {
    QStringLiteral("WelcomeScreen"),
    QStringLiteral("BasicSetup"),
    QStringLiteral("ZIP extraction"),
    QStringLiteral("FileSelector"),
    QStringLiteral("XMLeditor"),
    QStringLiteral("Import"),
};

} // namespace

TForm1::TForm1(std::function<StartupInfo()> detect, QWidget *parent)
    : QDialog(parent)
    , m_detect(std::move(detect))
{
    setObjectName(QStringLiteral("Form1"));
    buildWindow();
    buildWelcomePage();
    buildBasicSetupPage();
    buildDialogs();
    buildPageContents();
    connectHandlers();
    // An error during creation is reported like any other; the window still opens.
    Application::guarded([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

LogSink &TForm1::log()
{
    static NullLog none;
    if (m_log)
        return *m_log;
    return none;
}

void TForm1::setPageEntryAction(int page, std::function<void()> action)
{
    Q_ASSERT(page >= 0 && page < 6);
    m_pageEntry[page] = std::move(action);
}

void TForm1::setDialogRunner(std::function<std::optional<QString>(QFileDialog &)> runner)
{
    m_dialogRunner = std::move(runner);
}

void TForm1::setNoticeShower(std::function<void(const QString &)> shower)
{
    m_noticeShower = std::move(shower);
}

void TForm1::setCloseQuestion(std::function<bool()> question)
{
    m_closeQuestion = std::move(question);
}

void TForm1::setAddAgainQuestion(std::function<bool(const QString &)> question)
{
    m_addAgainQuestion = std::move(question);
}

void TForm1::setUrlOpener(std::function<void(const QUrl &)> opener)
{
    m_urlOpener = std::move(opener);
}

QUrl TForm1::updateAddress()
{
    return QUrl(QStringLiteral(PLODEX_UPDATE_URL) + QStringLiteral("?verze=") + versionText());
}

// ---------------------------------------------------------------------------------------------
// Window design

void TForm1::buildWindow()
{
    setWindowTitle(Application::title());
    // A dialog frame with only the system menu and its close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(700, 600);
    move(368, 143);
    setFont(uiFont(11));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    Image1 = make<QLabel>(this, "Image1");
    Image1->setGeometry(0, 0, 700, 150);
    Image1->setPixmap(Pictures::banner());

    Notebook1 = make<QStackedWidget>(this, "Notebook1");
    Notebook1->setGeometry(0, 150, 700, 410);
    Notebook1->setContentsMargins(4, 4, 4, 4);
    Notebook1->setFocusPolicy(Qt::NoFocus);
    QWidget **pages[] = { &Page3, &Page1, &Page2, &Page4, &Page5, &Page6 };
    const char *pageNames[] = { "Page3", "Page1", "Page2", "Page4", "Page5", "Page6" };
    for (int i = 0; i < 6; ++i) {
        QWidget *page = make<QWidget>(Notebook1, pageNames[i]);
        page->setProperty("pageName", kNotebookPageNames[i]);
        page->setFixedSize(692, 402);
        Notebook1->addWidget(page);
        *pages[i] = page;
    }

    Panel1 = make<QFrame>(this, "Panel1");
    Panel1->setGeometry(0, 560, 700, 40);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    QPalette face = Panel1->palette();
    face.setColor(QPalette::Window, QColor(240, 240, 240));
    Panel1->setPalette(face);
    Panel1->setAutoFillBackground(true);

    Label9 = make<QLabel>(Panel1, "Label9");
    Label9->setText(QStringLiteral("© 2009 Plodex"));
    Label9->setFont(uiFont(13, true));
    Label9->setCursor(Qt::PointingHandCursor);
    Label9->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    Label9->setGeometry(8, 11, 113, 17);

    Label20 = makeLabel(Panel1, "Label20", QStringLiteral("verze X.X.X"), 128, 14);
    Label20->setFont(uiFont(11));
    Label20->setCursor(Qt::PointingHandCursor);
    Label20->adjustSize();

    // Created in tab order: Next, Cancel, Back.
    BitBtn1 = makeButton(
        Panel1, "BitBtn1", QStringLiteral("Další"), Pictures::arrowRight(16), 520, 5, 75, 27);
    BitBtn1->setLayoutDirection(Qt::RightToLeft); // the arrow stands right of the text
    BitBtn2 = makeButton(
        Panel1, "BitBtn2", QStringLiteral("Storno"), Pictures::cancel(16), 608, 5, 75, 27);
    BitBtn3 = makeButton(
        Panel1, "BitBtn3", QStringLiteral("Zpět"), Pictures::arrowLeft(16), 440, 5, 75, 27);
}

void TForm1::buildWelcomePage()
{
    Label5 = make<QLabel>(Page3, "Label5");
    Label5->setFont(uiFont(13));
    Label5->setWordWrap(true);
    Label5->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label5->setText(QStringLiteral(
        "Vítejte v programu Agrimont 2009 Plodex, který vám umožní během několika málo kroků "
        "naimportovat do vaší mapy novou plodinu. Program lze použít pro anglickou verzi Agrimont "
        "2009, německou verzi Ackerhain 2009 i českou verzi Polnohrad.\n\n"
        "Vyberte si prosím z těchto možností importu:"));
    Label5->setGeometry(27, 20, 641, 82);

    ModeGroup = new QButtonGroup(this);
    ModeGroup->setObjectName(QStringLiteral("ModeGroup"));
    ModeGroup->setExclusive(true);
    auto modeButton = [this](const char *name, const QPixmap &picture, int top, int mode) {
        auto *button = make<QToolButton>(Page3, name);
        button->setCheckable(true);
        button->setIcon(QIcon(picture));
        button->setIconSize(QSize(64, 64));
        button->setFocusPolicy(Qt::NoFocus);
        button->setGeometry(324, top, 88, 88);
        ModeGroup->addButton(button, mode);
        return button;
    };
    SpeedButton1 = modeButton("SpeedButton1", Pictures::books(64), 110, 0);
    SpeedButton2 = modeButton("SpeedButton2", Pictures::folder(64), 206, 1);
    SpeedButton3 = modeButton("SpeedButton3", Pictures::gearPlus(64), 302, 2);
    SpeedButton1->setEnabled(false);
    SpeedButton2->setEnabled(false);
    SpeedButton3->setChecked(true);

    Label6 = makeLabel(Page3, "Label6", QStringLiteral("Manuální import ze archívu ZIP"), 420, 142);
    Label7
        = makeLabel(Page3, "Label7", QStringLiteral("Manuální import plodiny ze složky"), 420, 238);
    Label8
        = makeLabel(Page3, "Label8", QStringLiteral("Automatický import ze souboru PKX"), 420, 334);
    Label6->setFont(uiFont(13));
    Label7->setFont(uiFont(13));
    Label8->setFont(uiFont(13, true));
    for (QLabel *label : { Label6, Label7, Label8 })
        label->adjustSize();
    Label6->setEnabled(false);
    Label7->setEnabled(false);

    CheckBox2 = make<QCheckBox>(Page3, "CheckBox2");
    CheckBox2->setText(QStringLiteral("Instalovat MOD pro zobrazení cen plodin"));
    CheckBox2->setChecked(true);
    CheckBox2->setGeometry(420, 371, 212, 17);
    // The design box is sized for Tahoma; a wider face must not cut the caption off.
    CheckBox2->resize(qMax(212, CheckBox2->sizeHint().width()), 17);
}

void TForm1::buildBasicSetupPage()
{
    Label10 = make<QLabel>(Page1, "Label10");
    Label10->setFont(uiFont(13));
    Label10->setWordWrap(true);
    Label10->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label10->setText(QStringLiteral(
        "1. Krok importu - Volba souboru či složky pro import a nastavení složek\n\n"
        "V první části obrazovky zvolte soubor či složku ze kterých chcete novou plodinu do mapy "
        "importovat.\n\n"
        "V druhé části obrazovky program automaticky rozpoznal složku, kde máte hru nainstalovánu "
        "a složku, kde jsou uloženy MODy. Pokud předplněné složky neodpovídají skutečnosti "
        "vyberte pomocí tlačítek \"Vyhledat\" správné složky. Také zde můžete pomocí "
        "zaškrtávacího tlačítka zvolit zda se má před samotným importem vytvořit záloha souboru "
        "mapy."));
    Label10->setGeometry(27, 20, 641, 130);

    const QPixmap folderPicture = Pictures::folder(16);

    GroupBox3 = make<QGroupBox>(Page1, "GroupBox3");
    GroupBox3->setFont(uiFont(11, true));
    GroupBox3->setGeometry(27, 150, 641, 48);
    Label11 = makeLabel(GroupBox3, "Label11", QStringLiteral("Soubor/Složka:"), 11, 6);
    Label11->setFont(uiFont(11));
    Label11->adjustSize();
    Edit5 = makeEdit(GroupBox3, "Edit5", 127, 2, 424, 23);
    QPalette yellow = Edit5->palette();
    yellow.setColor(QPalette::Base, QColor(255, 255, 0));
    Edit5->setPalette(yellow);
    Button3
        = makeButton(GroupBox3, "Button3", QStringLiteral("Vyhledat"), QPixmap(), 551, 1, 75, 23);
    Button3->setFont(uiFont(11));

    GroupBox1 = make<QGroupBox>(Page1, "GroupBox1");
    GroupBox1->setTitle(QStringLiteral(" Nastavení importu "));
    GroupBox1->setGeometry(27, 206, 641, 104);
    Label1 = makeLabel(GroupBox1, "Label1", QStringLiteral("Složka hry:"), 11, 6);
    Label2 = makeLabel(GroupBox1, "Label2", QStringLiteral("Složka s MODY:"), 11, 36);
    Edit1 = makeEdit(GroupBox1, "Edit1", 127, 2, 424, 23);
    Edit2 = makeEdit(GroupBox1, "Edit2", 127, 32, 424, 23);
    Button1 = makeButton(
        GroupBox1, "Button1", QStringLiteral("Vyhledat"), folderPicture, 551, 1, 75, 23);
    Button2 = makeButton(
        GroupBox1, "Button2", QStringLiteral("Vyhledat"), folderPicture, 551, 31, 75, 23);
    CheckBox1 = make<QCheckBox>(GroupBox1, "CheckBox1");
    CheckBox1->setText(QStringLiteral("Vytvořit zálohu původního souboru mapy"));
    CheckBox1->setChecked(true);
    placeIn(CheckBox1, 111, 64, 240, 19);
    CheckBox1->resize(qMax(240, CheckBox1->sizeHint().width()), 19);

    GroupBox2 = make<QGroupBox>(Page1, "GroupBox2");
    GroupBox2->setTitle(QStringLiteral(" Složky použité pro import "));
    GroupBox2->setGeometry(27, 318, 641, 81);
    Label3 = makeLabel(GroupBox2, "Label3", QStringLiteral("Složka mapy:"), 11, 6);
    Label4 = makeLabel(GroupBox2, "Label4", QStringLiteral("Složka textur:"), 11, 36);
    Edit3 = makeEdit(GroupBox2, "Edit3", 127, 2, 499, 23);
    Edit4 = makeEdit(GroupBox2, "Edit4", 127, 32, 499, 23);

    ImageList1 = { Pictures::books(16), Pictures::folder(16), Pictures::gearPlus(16) };
    ImageList2 = { Pictures::gearPlus(16), Pictures::folder(16) };
}

void TForm1::buildDialogs()
{
    SelectDirectoryDialog1 = make<QFileDialog>(this, "SelectDirectoryDialog1");
    SelectDirectoryDialog1->setWindowTitle(QStringLiteral("Výběr složky"));
    SelectDirectoryDialog1->setFileMode(QFileDialog::Directory);
    SelectDirectoryDialog1->setOption(QFileDialog::ShowDirsOnly, true);
    SelectDirectoryDialog1->setViewMode(QFileDialog::Detail);
    SelectDirectoryDialog1->setSizeGripEnabled(true);

    OpenDialog1 = make<QFileDialog>(this, "OpenDialog1");
    OpenDialog1->setWindowTitle(QStringLiteral("Otevřít ZIP soubor"));
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setNameFilter(QStringLiteral("archívy ZIP (*.zip)"));
    OpenDialog1->setViewMode(QFileDialog::Detail);
    OpenDialog1->setSizeGripEnabled(true);
}

void TForm1::connectHandlers()
{
    auto on = [this](auto *sender, auto signal, void (TForm1::*handler)()) {
        connect(sender, signal, this,
            [this, handler] { Application::guarded([&] { (this->*handler)(); }); });
    };
    on(Notebook1, &QStackedWidget::currentChanged, &TForm1::Notebook1PageChanged);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { navigationClicked(BitBtn1); });
    on(BitBtn2, &QPushButton::clicked, &TForm1::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, [this] { navigationClicked(BitBtn3); });
    on(SpeedButton1, &QToolButton::clicked, &TForm1::SpeedButton1Click);
    on(SpeedButton2, &QToolButton::clicked, &TForm1::SpeedButton2Click);
    on(SpeedButton3, &QToolButton::clicked, &TForm1::SpeedButton3Click);
    on(Button1, &QPushButton::clicked, &TForm1::Button1Click);
    on(Button2, &QPushButton::clicked, &TForm1::Button2Click);
    on(Button3, &QPushButton::clicked, &TForm1::Button3Click);
    on(Edit1, &QLineEdit::textChanged, &TForm1::Edit1Change);
    on(Edit5, &QLineEdit::textChanged, &TForm1::Edit5Change);
    Label9->installEventFilter(this);
    Label20->installEventFilter(this);
}

// ---------------------------------------------------------------------------------------------
// Start-up

void TForm1::FormCreate()
{
    Notebook1->setCurrentIndex(PageWelcome); // already there: no entry action runs
    m_state.gameFolder.clear();

    const StartupInfo found = m_detect();
    m_dataFolder = found.dataFolder;
    m_state.gameFolder = found.gamePath;
    Edit1->setText(m_state.gameFolder.isEmpty() ? gameNotFoundText() : m_state.gameFolder);

    m_state.modsFolder = found.modsPath;
    Edit2->setText(m_state.modsFolder);
    m_state.tempFolder = found.tempPath;

    m_state.textureFiles.clear();
    m_state.modFiles.clear();
    m_state.shaderFiles.clear();

    Label20->setText(QStringLiteral("verze ") + versionText());
    Label20->adjustSize();

    m_log = std::make_unique<ImportLog>(found.logFile);
    m_log->addLog(
        QStringLiteral("-----=*( Plodex verze ") + versionText() + QStringLiteral(" )*=-----"));
}

void TForm1::Label9Click()
{
    const QUrl address = updateAddress();
    if (m_urlOpener)
        m_urlOpener(address);
    else
        QDesktopServices::openUrl(address);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == Label9 || watched == Label20) && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        auto *label = static_cast<QLabel *>(watched);
        if (mouse->button() == Qt::LeftButton
            && label->rect().contains(mouse->position().toPoint()))
            Application::guarded([this] { Label9Click(); });
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Source and folder selection

std::optional<QString> TForm1::runDialog(QFileDialog &dialog)
{
    if (m_dialogRunner)
        return m_dialogRunner(dialog);
    const int answer = dialog.exec();
    // Return typed while the name's completion list is open accepts the dialog but leaves the
    // list on the screen, holding the mouse and the keyboard: the next click on the window would
    // only close it.
    for (QCompleter *completer : dialog.findChildren<QCompleter *>()) {
        if (completer->popup())
            completer->popup()->hide();
    }
    if (answer != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(chosen.first());
}

void TForm1::modeButtonClicked(QToolButton *button, int mode)
{
    if (!button->isChecked())
        return;
    Edit5->clear();
    QLabel *labels[] = { Label6, Label7, Label8 };
    for (int i = 0; i < 3; ++i) {
        labels[i]->setFont(uiFont(13, i == mode));
        labels[i]->adjustSize();
    }
}

void TForm1::SpeedButton1Click()
{
    modeButtonClicked(SpeedButton1, 0);
}

void TForm1::SpeedButton2Click()
{
    modeButtonClicked(SpeedButton2, 1);
}

void TForm1::SpeedButton3Click()
{
    modeButtonClicked(SpeedButton3, 2);
}

void TForm1::Button1Click()
{
    SelectDirectoryDialog1->setDirectory(m_state.gameFolder);
    if (const auto chosen = runDialog(*SelectDirectoryDialog1)) {
        m_state.gameFolder = *chosen;
        Edit1->setText(m_state.gameFolder);
    }
}

void TForm1::Button2Click()
{
    SelectDirectoryDialog1->setDirectory(m_state.modsFolder);
    if (const auto chosen = runDialog(*SelectDirectoryDialog1)) {
        m_state.modsFolder = *chosen;
        Edit2->setText(m_state.modsFolder);
    }
}

void TForm1::Button3Click()
{
    const QString &source = m_state.sourcePath;
    QFileDialog *dialog = OpenDialog1;
    switch (m_state.ImportMode) {
    case 0:
        OpenDialog1->setNameFilter(QStringLiteral("archívy ZIP (*.zip)"));
        OpenDialog1->setDirectory(Paths::folderPart(source));
        OpenDialog1->selectFile(Paths::fileNamePart(source));
        break;
    case 1:
        dialog = SelectDirectoryDialog1;
        SelectDirectoryDialog1->setDirectory(source);
        break;
    default:
        OpenDialog1->setNameFilter(QStringLiteral("soubory PKX (*.pkx)"));
        if (source.isEmpty()) {
            OpenDialog1->setDirectory(Paths::withSeparator(m_dataFolder) + QStringLiteral(".pkx"));
        } else {
            OpenDialog1->setDirectory(Paths::folderPart(source));
            OpenDialog1->selectFile(Paths::fileNamePart(source));
        }
        break;
    }
    if (const auto chosen = runDialog(*dialog)) {
        m_state.sourcePath = *chosen;
        Edit5->setText(m_state.sourcePath);
    }
}

void TForm1::Edit1Change()
{
    const QString game = Edit1->text();
    Edit3->setText(mapFolderFor(game));
    Edit4->setText(textureFolderFor(game));
}

void TForm1::Edit5Change()
{
    // The welcome page has no source to wait for, so Next stays usable there.
    BitBtn1->setEnabled(!Edit5->text().isEmpty() || Notebook1->currentIndex() == PageWelcome);
}

// ---------------------------------------------------------------------------------------------
// Page flow

void TForm1::navigationClicked(QPushButton *button)
{
    // The extraction and the import run let the window work while they run, and a click on
    // Next or Back can arrive there (Next is enabled at the end of the extraction, Back when an
    // entry fails). Handled at once it would start the next page's step inside this one; it
    // takes effect once the step has returned.
    if (m_stepRunning) {
        m_deferredClick = button;
        return;
    }
    Application::guarded([this, button] {
        if (button == BitBtn1)
            BitBtn1Click();
        else
            BitBtn3Click();
    });
}

void TForm1::Notebook1PageChanged()
{
    const int page = Notebook1->currentIndex();
    // Marks the entry action as running, and hands a click that came meanwhile on once it ends,
    // also when it ends with an error.
    struct StepScope {
        TForm1 *form;
        bool outer;
        explicit StepScope(TForm1 *f)
            : form(f)
            , outer(!f->m_stepRunning)
        {
            form->m_stepRunning = true;
        }
        ~StepScope()
        {
            if (!outer)
                return;
            form->m_stepRunning = false;
            if (QPushButton *button = std::exchange(form->m_deferredClick, nullptr))
                QMetaObject::invokeMethod(
                    form,
                    [form = form, button] {
                        if (!form->m_closed && button->isEnabled() && button->isVisible())
                            button->click();
                    },
                    Qt::QueuedConnection);
        }
    } step(this);
    switch (page) {
    case PageWelcome:
        BitBtn1->setEnabled(true);
        BitBtn3->setVisible(false);
        break;
    case PageBasicSetup:
        enterBasicSetupPage();
        break;
    case PageXmlEditor:
        break;
    default:
        if (m_pageEntry[page])
            m_pageEntry[page]();
        else if (page == PageExtraction)
            runExtraction();
        else if (page == PageFileSelector)
            FileSelector->enterPage(m_state.importFolder);
        else if (page == PageImport)
            runImportPage();
        break;
    }
}

void TForm1::enterBasicSetupPage()
{
    BitBtn3->setVisible(true);
    const int mode = qBound(0, m_state.ImportMode, 2);
    static const QString groupCaptions[] = { QStringLiteral(" Importovaný soubor "),
        QStringLiteral(" Složka pro import "), QStringLiteral(" Importovaný soubor ") };
    static const QString labelCaptions[] = { QStringLiteral("ZIP soubor:"),
        QStringLiteral("Importovaná složka:"), QStringLiteral("PKX soubor:") };
    GroupBox3->setTitle(groupCaptions[mode]);
    Label11->setText(labelCaptions[mode]);
    Label11->adjustSize();
    Button3->setIcon(QIcon(ImageList1.value(mode)));

    const QString source = Edit5->text();
    const bool present = mode == 1 ? FileOps::folderExists(source) : FileOps::fileExists(source);
    BitBtn1->setEnabled(!source.isEmpty() && present);
}

void TForm1::BitBtn1Click()
{
    switch (Notebook1->currentIndex()) {
    case PageWelcome:
        // Tested in this order so that the last button down wins.
        if (SpeedButton1->isChecked())
            m_state.mode = ImportMode::Archive;
        if (SpeedButton2->isChecked())
            m_state.mode = ImportMode::Folder;
        if (SpeedButton3->isChecked())
            m_state.mode = ImportMode::Package;
        Notebook1->setCurrentIndex(PageBasicSetup);
        break;
    case PageBasicSetup: {
        BasicSetupInput input;
        input.sourceText = Edit5->text();
        input.mapFolderText = Edit3->text();
        input.textureFolderText = Edit4->text();
        input.backup = CheckBox1->isChecked();
        input.installPriceMod = CheckBox2->isChecked();
        commitBasicSetup(m_state, input, log());
        Notebook1->setCurrentIndex(m_state.mode == ImportMode::Folder ? PageFileSelector : PageExtraction);
        break;
    }
    case PageExtraction:
        if (m_state.mode == ImportMode::Archive)
            Notebook1->setCurrentIndex(PageFileSelector);
        else if (m_state.mode == ImportMode::Package)
            Notebook1->setCurrentIndex(PageImport);
        break;
    case PageImport:
        close();
        break;
    default:
        break;
    }
}

void TForm1::BitBtn3Click()
{
    const int page = Notebook1->currentIndex();
    if (page == PageWelcome)
        return;
    if (m_state.mode == ImportMode::Folder && page == PageFileSelector)
        Notebook1->setCurrentIndex(PageBasicSetup);
    else
        Notebook1->setCurrentIndex(page - 1);
}

void TForm1::BitBtn2Click()
{
    log().addLog(QStringLiteral("Ukončno stisknutím tlačítka ") + BitBtn2->text());
    close();
}

bool TForm1::FormCloseQuery()
{
    const int page = Notebook1->currentIndex();
    if (page == PageWelcome || (page == PageExtraction && ExtractFailed) || page == PageImport)
        return true;
    if (m_closeQuestion)
        return m_closeQuestion();
    return askYesNo(QStringLiteral("Opravdu chcete ukončit import?"), true);
}

bool TForm1::askYesNo(const QString &question, bool yesIsDefault)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("AG2009 Plodex"), question, QMessageBox::NoButton, this);
    QPushButton *yes = box.addButton(QStringLiteral("Ano"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("Ne"), QMessageBox::NoRole);
    box.setDefaultButton(yesIsDefault ? yes : no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void TForm1::FormClose()
{
    m_closed = true;
    // A running extraction or import run ends at its next look without touching anything.
    ExtractionPage2->stop();
    ImportPage6->stop();
    m_mapLock.release();
    m_tempLock.release();
    m_state.modFiles.clear();
    m_state.textureFiles.clear();
    m_state.shaderFiles.clear();
    try {
        log().addLog(QStringLiteral("---------------=*( KONEC! )*=---------------"));
    } catch (...) {
        if (m_log)
            m_log->release();
        throw;
    }
    if (m_log)
        m_log->release();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (m_closed) {
        event->accept();
        return;
    }
    bool closes = false;
    Application::guarded([&] { closes = FormCloseQuery(); });
    if (!closes) {
        event->ignore();
        return;
    }
    Application::guarded([this] { FormClose(); });
    event->accept();
}

void TForm1::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Escape presses Cancel while Cancel can be pressed; it never closes the window by itself.
        if (BitBtn2->isEnabled() && BitBtn2->isVisible())
            BitBtn2->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm1::reject()
{
    // Every way out passes the close query.
    close();
}

// ---------------------------------------------------------------------------------------------
// Pages of the source preparation and the import

void TForm1::buildPageContents()
{
    ExtractionPage2 = new ExtractionPage(ExtractFailed, Page2);
    FileSelector = new FileSelectorPage(Page4);
    ImportPage6 = new ImportPage(m_state.stationsConfirmed, Page6);
    ImportPage6->setAddAgainQuestion([this](const CropInMap &crop) {
        const QString question = cropInMapQuestion(crop);
        if (m_addAgainQuestion)
            return m_addAgainQuestion(question);
        return askYesNo(question, false);
    });
    connect(ImportPage6, &ImportPage::confirmPressed, this,
        [this] { Application::guarded([this] { BitBtn4Click(); }); });
}

void TForm1::runExtraction()
{
    QString busy;
    if (!m_tempLock.isHeld() && !m_tempLock.take(RunLock::lockPathFor(m_state.tempFolder), &busy)) {
        // Another import unpacks into the same folder: nothing is touched, the user can go back.
        ExtractFailed = true;
        BitBtn1->setEnabled(false);
        BitBtn3->setEnabled(true);
        BitBtn2->setEnabled(true);
        log().addLog(QStringLiteral("Import nelze spustit: ") + busy);
        showNotice(QStringLiteral("Import nelze spustit: %1.").arg(busy));
        return;
    }
    ExtractionPage2->run(m_state, log(), BitBtn1, BitBtn3, BitBtn2);
    if (!m_closed && !ExtractionPage2->startProblem().isEmpty())
        showNotice(QStringLiteral("Import nelze spustit: %1.").arg(ExtractionPage2->startProblem()));
}

void TForm1::SearchFiles(QTreeWidgetItem *node, const QString &path)
{
    FileSelector->SearchFiles(node, path);
}

void TForm1::TreeView1Change(QTreeWidgetItem *Node)
{
    FileSelector->TreeView1Change(Node);
}

void TForm1::TreeView1Collapsing(QTreeWidgetItem *Node, bool &AllowCollapse)
{
    FileSelector->TreeView1Collapsing(Node, AllowCollapse);
}

void TForm1::StringGrid1SelectCell(int aCol, int aRow, bool &CanSelect)
{
    FileSelector->StringGrid1SelectCell(aCol, aRow, CanSelect);
}

void TForm1::StringGrid1EditButtonClick()
{
    FileSelector->StringGrid1EditButtonClick();
}

void TForm1::BitBtn4Click()
{
    m_state.stationsConfirmed = true;
}

void TForm1::showNotice(const QString &notice)
{
    if (m_noticeShower)
        m_noticeShower(notice);
    else
        QMessageBox::warning(this, Application::title(), notice);
}

void TForm1::runImportPage()
{
    BitBtn1->setEnabled(false);
    BitBtn2->setEnabled(false);
    bool written = false;
    QString busy;
    // A game without its map folder or map is said to be so, not taken for a lock that failed.
    if (const QString missing = missingMapReason(m_state.mapFile); !missing.isEmpty()) {
        m_mergeReason = missing;
        log().addLog(mergeStoppedLine(missing));
    } else if (!m_mapLock.isHeld()
        && !m_mapLock.take(RunLock::lockPathFor(m_state.mapFile), &busy)) {
        m_mergeReason = busy;
        log().addLog(mergeStoppedLine(busy));
    } else {
        PreparedImport prepared = prepareImport(m_state, m_dataFolder, Clock::current(), log(), *ImportPage6);
        if (prepared.closed || m_closed)
            return;
        if (prepared.stopReason.isEmpty()) {
            m_notDone = prepared.notDone;
            PackageDoc = std::move(prepared.package);
            m_map = std::move(prepared.map);
            written = ChangeMAP01();
            if (m_closed)
                return;
        } else {
            m_mergeReason = prepared.stopReason;
        }
    }
    if (!written) {
        const QString notice = QStringLiteral("Plodina nebyla do mapy přidána: %1.").arg(m_mergeReason);
        ImportPage6->setAction(notice);
        showNotice(notice);
    } else if (!m_notDone.isEmpty()) {
        // The crop is in the map, but the user asked for more than was done.
        const QString notice = QStringLiteral("Plodina byla do mapy přidána, ale: %1.").arg(m_notDone.join(QStringLiteral("; ")));
        ImportPage6->setAction(notice);
        showNotice(notice);
    }
    ImportPage6->setPercent(100);
    BitBtn1->setText(QStringLiteral("Dokončit"));
    BitBtn1->setEnabled(true);
}

bool TForm1::ChangeMAP01()
{
    const MergeResult result =
        mergeImport(m_state, m_dataFolder, std::move(PackageDoc), log(), *ImportPage6, std::move(m_map));
    m_mergeReason = result.reason;
    m_notDone += result.notDone;
    return result.written;
}
