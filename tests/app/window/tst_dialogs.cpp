/*
 * Opens real modal dialogs and answers them from a timer that fires inside their own event loop. A
 * test first creates an OnModal holding the answer, then makes the blocking call on WindowDialogs,
 * and compares the result once the call returns. The OnModal has to exist before that call, since
 * nothing after it runs until the dialog has closed. Its seen flag proves that a dialog did open,
 * so a call that returned without showing one would fail the test.
 */
#include "app/Application.h"
#include "app/Dialogs.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {
// Runs act on the next modal dialog of type T that opens, from inside its own loop.
template <typename T> class OnModal : public QObject {
public:
    explicit OnModal(std::function<void(T &)> act)
    {
        connect(&m_timer, &QTimer::timeout, this, [this, act] {
            // With no modal dialog, or one of another type, the cast gives null; the tick then
            // does nothing and the next one, 10 ms later, looks again.
            auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // Stopped before act runs, because act may handle events itself and a second tick
            // would answer the dialog twice.
            m_timer.stop();
            seen = true;
            act(*dialog);
        });
        m_timer.start(10);
    }
    // Set before act is called, so it tells that the dialog was found, not that the answer closed
    // it.
    bool seen = false;

private:
    QTimer m_timer;
};
} // namespace

// The window's own dialogs: the message boxes, the choosers and the dialogs run modally.
class TestDialogs : public QObject {
    Q_OBJECT

private slots:
    void tellShowsItsKind_data();
    void tellShowsItsKind();
    void chooserGivesTheConfirmedPath_data();
    void chooserGivesTheConfirmedPath();
    void runGivesHowTheDialogEnded();
    void choiceGivesTheAnswer_data();
    void choiceGivesTheAnswer();
};

void TestDialogs::choiceGivesTheAnswer_data()
{
    QTest::addColumn<QString>("press"); // a caption clicked, or a key
    QTest::addColumn<int>("answer");
    // The test passes 2 as the default, which is also the index of the last button, so Return and
    // Escape both expect 2.
    QTest::newRow("Return: the default") << "Return" << 2;
    QTest::newRow("Escape: the last, safe answer") << "Escape" << 2;
    QTest::newRow("a click on Nahradit") << "Na&hradit" << 0;
    QTest::newRow("a click on Ano") << "&Ano" << 1;
    QTest::newRow("a click on Ne") << "&Ne" << 2;
}

// A question with answers of its own: a button for each, in their order, Return the default,
// Escape the last; the answer is the index of the button.
void TestDialogs::choiceGivesTheAnswer()
{
    QFETCH(QString, press);
    QFETCH(int, answer);
    QWidget owner;
    WindowDialogs dialogs(&owner);
    QStringList captions;
    OnModal<QMessageBox> act([&](QMessageBox &box) {
        for (QAbstractButton *button : box.buttons())
            captions.append(button->text());
        if (press == QLatin1String("Return"))
            QTest::keyClick(&box, Qt::Key_Return);
        else if (press == QLatin1String("Escape"))
            QTest::keyClick(&box, Qt::Key_Escape);
        else
            for (QAbstractButton *button : box.buttons())
                if (button->text() == press)
                    button->click();
    });
    // Blocks until the handler above has answered. The captions have the indexes 0, 1 and 2 in
    // this order, so a click on "&Ano" gives 1.
    const int chosen = dialogs.askChoice(QStringLiteral("Plodina oat už v mapě je."),
        { QStringLiteral("Na&hradit"), QStringLiteral("&Ano"), QStringLiteral("&Ne") }, 2);
    QVERIFY(act.seen);
    // The box need not return its buttons in the order they were given, so both sides are sorted;
    // "&" sorts before the letters, which puts "Na&hradit" last.
    captions.sort();
    QCOMPARE(captions, (QStringList { "&Ano", "&Ne", "Na&hradit" }));
    QCOMPARE(chosen, answer);
}

void TestDialogs::tellShowsItsKind_data()
{
    QTest::addColumn<bool>("problem");
    QTest::addColumn<int>("icon");
    QTest::newRow("a refusal or a failure: a warning") << true << int(QMessageBox::Warning);
    QTest::newRow("a step done: information") << false << int(QMessageBox::Information);
}

void TestDialogs::tellShowsItsKind()
{
    QFETCH(bool, problem);
    QFETCH(int, icon);
    QWidget owner;
    WindowDialogs dialogs(&owner);
    // Starts as a kind that neither row expects, so a box that was never read cannot match.
    QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QWidget *parent = nullptr;
    OnModal<QMessageBox> answer([&](QMessageBox &box) {
        shownIcon = box.icon();
        title = box.windowTitle();
        text = box.text();
        parent = box.parentWidget();
        // Without this the box would stay open and tell() would not return.
        box.accept();
    });
    dialogs.tell(QStringLiteral("Mapa byla obnovena ze zálohy map01.i3d.1."), problem);
    QVERIFY(answer.seen);
    QCOMPARE(int(shownIcon), icon);
    QCOMPARE(title, Application::title());
    QCOMPARE(text, QStringLiteral("Mapa byla obnovena ze zálohy map01.i3d.1."));
    QCOMPARE(parent, &owner);
}

void TestDialogs::chooserGivesTheConfirmedPath_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("confirmed: the path in the system's separators") << true;
    QTest::newRow("cancelled: nothing") << false;
}

void TestDialogs::chooserGivesTheConfirmedPath()
{
    QFETCH(bool, confirmed);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("oves.pkx"));
    // The file must exist, since a chooser in ExistingFile mode does not accept a name that is not
    // there.
    TestSupport::writeFile(file, "PK\3\4");
    QWidget owner;
    WindowDialogs dialogs(&owner);
    QFileDialog chooser(&owner);
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setDirectory(folder.path());
    chooser.selectFile(file);
    // accept() is protected in QFileDialog but public in QDialog, hence the cast; the virtual call
    // still reaches the file dialog's own version, which takes the selected file.
    OnModal<QFileDialog> answer([confirmed](QFileDialog &shown) {
        if (confirmed)
            static_cast<QDialog &>(shown).accept();
        else
            shown.reject();
    });
    const std::optional<QString> chosen = dialogs.chooseFile(chooser);
    QVERIFY(answer.seen);
    if (confirmed)
        QCOMPARE(chosen, std::optional<QString>(QDir::toNativeSeparators(file)));
    else
        QCOMPARE(chosen, std::nullopt);
}

void TestDialogs::runGivesHowTheDialogEnded()
{
    QWidget owner;
    WindowDialogs dialogs(&owner);
    // Each ending gets a new dialog and a new OnModal, because an OnModal answers only once.
    for (int ending : { int(QDialog::Accepted), int(QDialog::Rejected) }) {
        QDialog dialog(&owner);
        OnModal<QDialog> answer([ending](QDialog &shown) { shown.done(ending); });
        QCOMPARE(dialogs.run(dialog), ending);
        QVERIFY(answer.seen);
        QVERIFY(!dialog.isVisible());
    }
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
