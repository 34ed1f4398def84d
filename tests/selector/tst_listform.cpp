/*
 * Runs a TListForm chooser in its modal loop and checks the dialog result and SelectedKind
 * afterwards. exec() blocks, so runModal() queues the test's steps to run inside the loop, where
 * they send keys or clicks to ListBox1 or read its state. If they leave the form open, it is
 * closed with StillOpen, a result apart from accepted and rejected. SelectedKind is set before the
 * form opens and matches a row number of the list.
 */
#include "app/ItemKind.h"
#include "app/ItemKindChooser.h"

#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {
// What exec() gives when the driving steps left the chooser open.
constexpr int StillOpen = 99;

struct Key {
    int key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// Shows the chooser modally and runs the steps inside its modal loop.
int runModal(TListForm &form, const std::function<void()> &steps)
{
    // The captured references stay valid because runModal() is still waiting in exec() when the
    // timer fires. A form the steps have closed keeps its own result, since done() is skipped
    // then.
    QTimer::singleShot(0, &form, [&] {
        steps();
        if (form.isVisible())
            form.done(StillOpen);
    });
    return form.exec();
}

void pressKeys(TListForm &form, const QList<Key> &keys)
{
    for (const Key &key : keys) {
        // A key may have closed the form; the keys after it are dropped rather than sent to a
        // hidden list.
        if (!form.isVisible())
            return;
        QTest::keyClick(form.ListBox1, Qt::Key(key.key), key.modifiers);
    }
}
} // namespace

// Needed for Key and QList<Key> as data columns; the macro must stand at global scope, outside the
// namespace above.
Q_DECLARE_METATYPE(Key)
Q_DECLARE_METATYPE(QList<Key>)

class TestListForm : public QObject {
    Q_OBJECT
private slots:
    void windowAndEntries();
    void opensWithGivenKindSelected_data();
    void opensWithGivenKindSelected();
    void keys_data();
    void keys();
    void modifiedEnterOrEscapeStayOpen_data();
    void modifiedEnterOrEscapeStayOpen();
    void doubleClickChooses();
};

void TestListForm::windowAndEntries()
{
    TListForm form;
    QCOMPARE(form.objectName(), QStringLiteral("ListForm"));
    QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(form.size(), QSize(192, 232));
    QRect listGeometry;
    runModal(form, [&] { listGeometry = form.ListBox1->geometry(); });
    QCOMPARE(listGeometry, form.rect());

    QStringList entries;
    for (int i = 0; i < form.ListBox1->count(); ++i)
        entries.append(form.ListBox1->item(i)->text());
    QCOMPARE(entries,
             QStringList({"neimportovat", "importovat jako MOD", "importovat jako texturu",
                          "importovat jako část MODu", "soubor čti mě"}));
}

void TestListForm::opensWithGivenKindSelected_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("neimportovat") << 0;
    QTest::newRow("texture") << 2;
    QTest::newRow("read me") << 4;
}

void TestListForm::opensWithGivenKindSelected()
{
    QFETCH(int, kind);
    TListForm form;
    form.SelectedKind = kind;
    // Stays -1, which matches no kind, unless exactly one row is selected.
    int shownRow = -1;
    runModal(form, [&] {
        const QList<QListWidgetItem *> selected = form.ListBox1->selectedItems();
        if (selected.size() == 1)
            shownRow = form.ListBox1->row(selected.first());
    });
    QCOMPARE(shownRow, kind);
}

void TestListForm::keys_data()
{
    QTest::addColumn<int>("startKind");
    QTest::addColumn<QList<Key>>("keys");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("kindAfter");

    const int ok = QDialog::Accepted;
    const int cancel = QDialog::Rejected;
    QTest::newRow("enter at once") << 0 << QList<Key>{{Qt::Key_Return}} << ok << 0;
    QTest::newRow("two down, enter")
        << 0 << QList<Key>{{Qt::Key_Down}, {Qt::Key_Down}, {Qt::Key_Return}} << ok << 2;
    // The first Down goes from 3 to 4, the next two have no effect, and Enter takes 4.
    QTest::newRow("down stops at the last")
        << 3 << QList<Key>{{Qt::Key_Down}, {Qt::Key_Down}, {Qt::Key_Down}, {Qt::Key_Return}}
        << ok << 4;
    QTest::newRow("up, keypad enter")
        << 2 << QList<Key>{{Qt::Key_Up}, {Qt::Key_Enter, Qt::KeypadModifier}} << ok << 1;
    QTest::newRow("escape") << 3 << QList<Key>{{Qt::Key_Escape}} << cancel << 3;
    // The list moves from 1 to 3, but Escape leaves SelectedKind at 1.
    QTest::newRow("moved, then escape")
        << 1 << QList<Key>{{Qt::Key_Down}, {Qt::Key_Down}, {Qt::Key_Escape}} << cancel << 1;
}

void TestListForm::keys()
{
    QFETCH(int, startKind);
    QFETCH(QList<Key>, keys);
    QFETCH(int, result);
    QFETCH(int, kindAfter);

    TListForm form;
    form.SelectedKind = startKind;
    QCOMPARE(runModal(form, [&] { pressKeys(form, keys); }), result);
    QCOMPARE(form.SelectedKind, kindAfter);
}

void TestListForm::modifiedEnterOrEscapeStayOpen_data()
{
    QTest::addColumn<Key>("key");
    QTest::newRow("shift+enter") << Key{Qt::Key_Return, Qt::ShiftModifier};
    QTest::newRow("ctrl+enter") << Key{Qt::Key_Return, Qt::ControlModifier};
    QTest::newRow("shift+escape") << Key{Qt::Key_Escape, Qt::ShiftModifier};
}

void TestListForm::modifiedEnterOrEscapeStayOpen()
{
    QFETCH(Key, key);
    TListForm form;
    form.SelectedKind = 1;
    // Down moves from row 1 to 2; the modified key must then neither close the form nor store the
    // new row.
    QCOMPARE(runModal(form, [&] { pressKeys(form, {{Qt::Key_Down}, key}); }), StillOpen);
    QCOMPARE(form.SelectedKind, 1);
    // The list still works after the key it was left.
    QCOMPARE(form.ListBox1->currentRow(), 2);
}

void TestListForm::doubleClickChooses()
{
    TListForm form;
    form.SelectedKind = 0;
    const int result = runModal(form, [&] {
        // Clicks need a window on screen. A failure here returns only from the lambda; runModal()
        // then closes the form and the comparison of result fails as well.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The rectangle is in viewport coordinates, so the clicks go to viewport() and not to the
        // list itself.
        const QRect readMe = form.ListBox1->visualItemRect(form.ListBox1->item(4));
        // A real double click: the first click's press and release, then the double click.
        QTest::mouseClick(form.ListBox1->viewport(), Qt::LeftButton, Qt::NoModifier,
                          readMe.center());
        QTest::mouseDClick(form.ListBox1->viewport(), Qt::LeftButton, Qt::NoModifier,
                           readMe.center());
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(form.SelectedKind, 4);
}

QTEST_MAIN(TestListForm)
#include "tst_listform.moc"
