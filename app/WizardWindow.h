#pragma once

#include "import/ImportState.h"
#include "import/Startup.h"
#include "platform/RunLock.h"

#include <QDialog>
#include <QList>
#include <QPixmap>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class ExtractionPage;
class FileSelectorPage;
class ImportLog;
class ImportPage;
class MapDocument;
class QTreeWidgetItem;
class LogSink;
class QButtonGroup;
class QCheckBox;
class QFileDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

// The main window of the wizard: banner, page stack and the bottom panel with the navigation
// buttons. It holds the import state record and the import log for the life of the run.
class TForm1 : public QDialog {
    Q_OBJECT

public:
    // Page indexes of Notebook1.
    enum Page {
        PageWelcome = 0,
        PageBasicSetup = 1,
        PageExtraction = 2,
        PageFileSelector = 3,
        PageXmlEditor = 4,
        PageImport = 5
    };

    // detect stands in for the start-up detection (tests give a fake environment).
    explicit TForm1(
        std::function<StartupInfo()> detect = [] { return detectStartup(); },
        QWidget *parent = nullptr);
    ~TForm1() override;

    ImportState &state() { return m_state; }
    const ImportState &state() const { return m_state; }
    // The import log; ignores lines once the window has closed.
    LogSink &log();
    ImportLog *importLog() const { return m_log.get(); }
    // The folder beside the program with ".grle", ".mod" and ".pkx".
    QString dataFolder() const { return m_dataFolder; }
    // True once FormClose ran: a step still running must stop using the lists and the log.
    bool isClosed() const { return m_closed; }

    // The entry action of a page that another part of the wizard owns (extraction, file
    // selector, import run). It runs inside the click that changed the page.
    void setPageEntryAction(int page, std::function<void()> action);

    // Modal steps, replaceable so that tests never block on a dialog:
    // a chooser returns the confirmed path, or nothing when cancelled;
    void setDialogRunner(std::function<std::optional<QString>(QFileDialog &)> runner);
    // the close question returns true for "Ano";
    void setCloseQuestion(std::function<bool()> question);
    // the update page is opened in the browser;
    void setUrlOpener(std::function<void(const QUrl &)> opener);
    // a notice (a crop that was not added) is shown in a message box;
    void setNoticeShower(std::function<void(const QString &)> shower);
    // the question whether to add a crop that the map already holds returns true for "Ano".
    void setAddAgainQuestion(std::function<bool(const QString &)> question);

    // Cleared by the extraction when an archive starts, set when an entry fails; the close
    // query reads it.
    bool ExtractFailed = false;

    // The pages that other parts of the wizard own, placed on Page2, Page4 and Page6.
    ExtractionPage *ExtractionPage2 = nullptr;
    FileSelectorPage *FileSelector = nullptr;
    ImportPage *ImportPage6 = nullptr;

    // Components, named as designed.
    QLabel *Image1 = nullptr;
    QStackedWidget *Notebook1 = nullptr;
    QWidget *Page3 = nullptr; // 0 "WelcomeScreen"
    QWidget *Page1 = nullptr; // 1 "BasicSetup"
    QWidget *Page2 = nullptr; // 2 "ZIP extraction"
    QWidget *Page4 = nullptr; // 3 "FileSelector"
    QWidget *Page5 = nullptr; // 4 "XMLeditor"
    QWidget *Page6 = nullptr; // 5 "Import"
    QFrame *Panel1 = nullptr;
    QLabel *Label9 = nullptr;
    QLabel *Label20 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn3 = nullptr;

    QLabel *Label5 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QToolButton *SpeedButton2 = nullptr;
    QToolButton *SpeedButton3 = nullptr;
    QButtonGroup *ModeGroup = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Label7 = nullptr;
    QLabel *Label8 = nullptr;
    QCheckBox *CheckBox2 = nullptr;

    QLabel *Label10 = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    QLabel *Label11 = nullptr;
    QLineEdit *Edit5 = nullptr;
    QPushButton *Button3 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QLineEdit *Edit4 = nullptr;

    QFileDialog *SelectDirectoryDialog1 = nullptr;
    QFileDialog *OpenDialog1 = nullptr;
    QList<QPixmap> ImageList1; // archive, folder, gear with plus (16 x 16)
    QList<QPixmap> ImageList2; // file selector tree: gear with plus, folder (16 x 16)

    // Handlers, named after their component and event.
    void FormCreate();
    bool FormCloseQuery();
    void FormClose();
    void Label9Click();
    void Notebook1PageChanged();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Edit1Change();
    void Edit5Change();
    // File selector page (page 3).
    void SearchFiles(QTreeWidgetItem *node, const QString &path);
    void TreeView1Change(QTreeWidgetItem *Node);
    void TreeView1Collapsing(QTreeWidgetItem *Node, bool &AllowCollapse);
    void StringGrid1SelectCell(int aCol, int aRow, bool &CanSelect);
    void StringGrid1EditButtonClick();
    // Import page (page 5).
    void BitBtn4Click();
    // The fruit merge: true when the crop was merged and the map written.
    bool ChangeMAP01();

    // The update page address for this version.
    static QUrl updateAddress();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    void buildWindow();
    void buildWelcomePage();
    void buildBasicSetupPage();
    void buildDialogs();
    void connectHandlers();
    void modeButtonClicked(QToolButton *button, int mode);
    void navigationClicked(QPushButton *button);
    void enterBasicSetupPage();
    void buildPageContents();
    void runExtraction();
    void runImportPage();
    void showNotice(const QString &notice);
    // A question box with "Ano" and "Ne"; true for "Ano".
    bool askYesNo(const QString &question, bool yesIsDefault);
    std::optional<QString> runDialog(QFileDialog &dialog);

    ImportState m_state;
    std::unique_ptr<ImportLog> m_log;
    std::function<StartupInfo()> m_detect;
    std::function<std::optional<QString>(QFileDialog &)> m_dialogRunner;
    std::function<bool()> m_closeQuestion;
    std::function<void(const QUrl &)> m_urlOpener;
    std::function<void(const QString &)> m_noticeShower;
    std::function<bool(const QString &)> m_addAgainQuestion;
    // The package description from the import run until the merge ends.
    std::unique_ptr<MapDocument> PackageDoc;
    // The map as the run read it before changing anything, until the merge takes it.
    std::unique_ptr<MapDocument> m_map;
    QString m_mergeReason; // why the last merge did not write the map
    QStringList m_notDone; // what the last run was asked for but went on without
    // Held from the unpacking (the temporary folder) and from the import run (the map) until the
    // window closes, so that a second import waits for this one.
    RunLock m_tempLock;
    RunLock m_mapLock;
    std::function<void()> m_pageEntry[6];
    QString m_dataFolder;
    bool m_closed = false;
    // A page's entry action is running; Next or Back clicked meanwhile waits in m_deferredClick.
    bool m_stepRunning = false;
    QPushButton *m_deferredClick = nullptr;
};
