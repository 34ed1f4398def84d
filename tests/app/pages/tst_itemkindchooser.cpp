/*
 * Drives the kind chooser through its real modal loop with synthetic keys and mouse clicks. A test
 * queues its steps through runModal(), exec() starts the loop that runs them, and a chooser still
 * visible afterwards is closed with StillOpen so that exec() returns. Tests then compare the
 * dialog result with the kind the chooser holds, because moving in the list and choosing are
 * separate things. Kind numbers are used as list rows throughout, so the order of the entries
 * matters to nearly every test.
 */
#include "app/ItemKind.h"
#include "app/ItemKindChooser.h"
#include "tests/app/WidgetLookup.h"

#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {
// What exec() gives when the driving steps left the chooser open.
constexpr int StillOpen = 99;

// An aggregate, so that a data row can write { Qt::Key_Down } and get no modifiers. The key is an
// int and is cast back to Qt::Key when it is sent.
struct Key {
    int key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// Shows the chooser modally and runs the steps inside its modal loop.
int runModal(ItemKindChooser &chooser, const std::function<void()> &steps)
{
    // The timer is queued before exec() blocks and fires inside its loop, when the chooser is
    // already shown.
    QTimer::singleShot(0, &chooser, [&] {
        steps();
        // Steps that accepted or rejected the chooser have hidden it; calling done() then would
        // overwrite their result with 99.
        if (chooser.isVisible())
            chooser.done(StillOpen);
    });
    return chooser.exec();
}

void pressKeys(ItemKindChooser &chooser, const QList<Key> &keys)
{
    for (const Key &key : keys) {
        // Once a key has closed the chooser, the rest of the sequence is dropped.
        if (!chooser.isVisible())
            return;
        // Keys go to the list, not to the dialog, so the result includes whatever the list does
        // with a key first.
        QTest::keyClick(widget<QListWidget>(chooser, "kindList"), Qt::Key(key.key), key.modifiers);
    }
}
} // namespace

// Test data columns store their values by metatype, so both column types are declared, at global
// scope as the macro requires.
Q_DECLARE_METATYPE(Key)
Q_DECLARE_METATYPE(QList<Key>)

class TestItemKindChooser : public QObject {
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

void TestItemKindChooser::windowAndEntries()
{
    ItemKindChooser chooser;
    QCOMPARE(chooser.objectName(), QStringLiteral("itemKindChooser"));
    QVERIFY(chooser.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(chooser.size(), QSize(192, 232));
    QRect listGeometry;
    // The geometry is read while the chooser is shown, when its final layout has been applied.
    runModal(chooser, [&] { listGeometry = widget<QListWidget>(chooser, "kindList")->geometry(); });
    QCOMPARE(listGeometry, chooser.rect());

    QStringList entries;
    for (int i = 0; i < widget<QListWidget>(chooser, "kindList")->count(); ++i)
        entries.append(widget<QListWidget>(chooser, "kindList")->item(i)->text());
    QCOMPARE(entries,
        QStringList({ "neimportovat", "importovat jako MOD", "importovat jako texturu",
            "importovat jako část MODu", "soubor čti mě" }));
}

void TestItemKindChooser::opensWithGivenKindSelected_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("neimportovat") << 0;
    QTest::newRow("texture") << 2;
    QTest::newRow("read me") << 4;
}

void TestItemKindChooser::opensWithGivenKindSelected()
{
    QFETCH(int, kind);
    ItemKindChooser chooser;
    chooser.setSelectedKind(ItemKind(kind));
    // Stays -1 when no entry or more than one is selected, which matches no kind and fails the
    // comparison.
    int shownRow = -1;
    runModal(chooser, [&] {
        const QList<QListWidgetItem *> selected
            = widget<QListWidget>(chooser, "kindList")->selectedItems();
        if (selected.size() == 1)
            shownRow = widget<QListWidget>(chooser, "kindList")->row(selected.first());
    });
    QCOMPARE(shownRow, kind);
}

void TestItemKindChooser::keys_data()
{
    QTest::addColumn<int>("startKind");
    QTest::addColumn<QList<Key>>("keys");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("kindAfter");

    const int ok = QDialog::Accepted;
    const int cancel = QDialog::Rejected;
    QTest::newRow("enter at once") << 0 << QList<Key> { { Qt::Key_Return } } << ok << 0;
    QTest::newRow("two down, enter")
        << 0 << QList<Key> { { Qt::Key_Down }, { Qt::Key_Down }, { Qt::Key_Return } } << ok << 2;
    // From row 3 the first Down reaches 4 and the other two stay there, so the list must not wrap
    // round to 0.
    QTest::newRow("down stops at the last")
        << 3
        << QList<Key> { { Qt::Key_Down }, { Qt::Key_Down }, { Qt::Key_Down }, { Qt::Key_Return } }
        << ok << 4;
    // Keypad Enter carries a modifier of its own, which must not count as a modified Enter the way
    // Shift or Ctrl does.
    QTest::newRow("up, keypad enter")
        << 2 << QList<Key> { { Qt::Key_Up }, { Qt::Key_Enter, Qt::KeypadModifier } } << ok << 1;
    QTest::newRow("escape") << 3 << QList<Key> { { Qt::Key_Escape } } << cancel << 3;
    // The list moves from 1 to 3, but Escape leaves the chosen kind at 1.
    QTest::newRow("moved, then escape")
        << 1 << QList<Key> { { Qt::Key_Down }, { Qt::Key_Down }, { Qt::Key_Escape } } << cancel
        << 1;
}

void TestItemKindChooser::keys()
{
    QFETCH(int, startKind);
    QFETCH(QList<Key>, keys);
    QFETCH(int, result);
    QFETCH(int, kindAfter);

    ItemKindChooser chooser;
    chooser.setSelectedKind(ItemKind(startKind));
    QCOMPARE(runModal(chooser, [&] { pressKeys(chooser, keys); }), result);
    QCOMPARE(int(chooser.selectedKind()), kindAfter);
}

void TestItemKindChooser::modifiedEnterOrEscapeStayOpen_data()
{
    QTest::addColumn<Key>("key");
    QTest::newRow("shift+enter") << Key { Qt::Key_Return, Qt::ShiftModifier };
    QTest::newRow("ctrl+enter") << Key { Qt::Key_Return, Qt::ControlModifier };
    QTest::newRow("shift+escape") << Key { Qt::Key_Escape, Qt::ShiftModifier };
}

void TestItemKindChooser::modifiedEnterOrEscapeStayOpen()
{
    QFETCH(Key, key);
    ItemKindChooser chooser;
    chooser.setSelectedKind(ItemKind(1));
    // Down moves the list from row 1 to 2 and the modified key closes nothing. The kind stays 1
    // because only accepting takes over the row.
    QCOMPARE(runModal(chooser, [&] { pressKeys(chooser, { { Qt::Key_Down }, key }); }), StillOpen);
    QCOMPARE(int(chooser.selectedKind()), 1);
    // The list still works after the key it was left.
    QCOMPARE(widget<QListWidget>(chooser, "kindList")->currentRow(), 2);
}

void TestItemKindChooser::doubleClickChooses()
{
    ItemKindChooser chooser;
    chooser.setSelectedKind(ItemKind(0));
    const int result = runModal(chooser, [&] {
        // A failing QVERIFY leaves only this lambda; runModal() then closes the chooser and the
        // result check fails too.
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        // Item rectangles are in viewport coordinates, and the viewport is also where an item view
        // takes its mouse events.
        const QRect readMe
            = widget<QListWidget>(chooser, "kindList")
                  ->visualItemRect(widget<QListWidget>(chooser, "kindList")->item(4));
        // A real double click: the first click's press and release, then the double click.
        QTest::mouseClick(widget<QListWidget>(chooser, "kindList")->viewport(), Qt::LeftButton,
            Qt::NoModifier, readMe.center());
        QTest::mouseDClick(widget<QListWidget>(chooser, "kindList")->viewport(), Qt::LeftButton,
            Qt::NoModifier, readMe.center());
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(int(chooser.selectedKind()), 4);
}

QTEST_MAIN(TestItemKindChooser)
#include "tst_itemkindchooser.moc"
