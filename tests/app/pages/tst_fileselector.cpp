/*
 * Drives the file selector page over a small import folder and checks its folder tree, its file
 * grid and the kind chooser. Before every test, init builds the folder, shows the page and enters
 * it; this fills the tree but not the grid. The grid follows the selected node, so tests that read
 * rows first click a node through select. The chooser blocks in a modal loop, so pressKindButton
 * queues the steps before it clicks and returns what it saw as a ChooserVisit.
 */
#include "app/ItemKindChooser.h"
#include "app/pages/FileSelectorPage.h"
#include "tests/app/WidgetLookup.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {
// An import folder:
//   readme.txt grass.DDS script.lua icon.png data.xml fruit.zip map.i3d 2048.grle LIESMICH
//   .hidden.txt .git/config                      hidden folder empty/ textures/wheat.dds
//   textures/sub/notes.txt  textures/sub/deep/x.lua
const QStringList RootFiles = { "readme.txt", "grass.DDS", "script.lua", "icon.png", "data.xml",
    "fruit.zip", "map.i3d", "2048.grle", "LIESMICH", ".hidden.txt" };

// Every file holds the same single letter, so the kinds that the page gives can come only from the
// names. No folder is made beforehand except "empty", which has no file to bring it into being;
// the others rely on writeFile to create the missing folders.
void buildImportFolder(const QString &root)
{
    for (const QString &name : RootFiles)
        TestSupport::writeFile(root + "/" + name, "x");
    TestSupport::writeFile(root + "/.git/config", "x");
    QDir(root).mkpath("empty");
    TestSupport::writeFile(root + "/textures/wheat.dds", "x");
    TestSupport::writeFile(root + "/textures/sub/notes.txt", "x");
    TestSupport::writeFile(root + "/textures/sub/deep/x.lua", "x");
}

// Looks at direct children only, not deeper, and gives nullptr when none matches; select then
// reports the missing node.
QTreeWidgetItem *childNamed(QTreeWidgetItem *parent, const QString &text)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    }
    return nullptr;
}

// Keeps the order of the tree, so comparing with a list also checks how the folders are sorted.
QStringList childTexts(const QTreeWidgetItem *parent)
{
    QStringList texts;
    for (int i = 0; i < parent->childCount(); ++i)
        texts.append(parent->child(i)->text(0));
    return texts;
}

// Every row needs an item in the column, as it is read without a check. An empty grid gives an
// empty list.
QStringList gridColumn(const QTableWidget *grid, int column)
{
    QStringList texts;
    for (int row = 0; row < grid->rowCount(); ++row)
        texts.append(grid->item(row, column)->text());
    return texts;
}

// Counts levels below the node: a leaf gives 0, and the import folder gives 3 through textures,
// sub and deep.
int maxDepth(const QTreeWidgetItem *node)
{
    int deepest = 0;
    for (int i = 0; i < node->childCount(); ++i)
        deepest = qMax(deepest, 1 + maxDepth(node->child(i)));
    return deepest;
}

// What the page's chooser looked like and how the steps left it.
struct ChooserVisit {
    // Stays false when no chooser was the active modal window; the other fields then keep their
    // defaults and say nothing.
    bool seen = false;
    QRect geometry;
    int selectedRow = -1;
    // True when the steps did not close the chooser and pressKindButton had to do it.
    bool leftOpen = false;
};
} // namespace

class TestFileSelector : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void controls();
    void defaultKinds_data();
    void defaultKinds();
    void treeLeavesOutHiddenFolders();
    void gridListsOnlyTheSelectedFolder_data();
    void gridListsOnlyTheSelectedFolder();
    void rootCannotCollapse();
    void currentColumnNeverOnFileName();
    void kindCellTakesNoTyping_data();
    void kindCellTakesNoTyping();
    void reenteringRebuildsTheTree();
    void emptyImportPathKeepsEverything();
    void missingFolderGivesRootAlone();
    void folderLinkLoopEnds();
    void chooserOpensUnderTheCell();
    void chooserAnswer_data();
    void chooserAnswer();

private:
    QTreeWidget *tree() const { return m_page->findChild<QTreeWidget *>("folderTree"); }
    QTableWidget *grid() const { return m_page->findChild<QTableWidget *>("fileGrid"); }
    // Fetched anew at each use, because entering the page again may rebuild the tree and a stored
    // item would then be invalid.
    QTreeWidgetItem *root() const { return tree()->topLevelItem(0); }
    void select(QTreeWidgetItem *node);
    QToolButton *kindButton(int row) const;
    // Presses the kind button of a row and runs the steps inside the chooser's modal loop.
    ChooserVisit pressKindButton(int row, const std::function<void(ItemKindChooser &)> &steps);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_import;
    std::unique_ptr<FileSelectorPage> m_page;
};

void TestFileSelector::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_import = m_dir->filePath("import");
    buildImportFolder(m_import);
    m_page = std::make_unique<FileSelectorPage>();
    // Away from the screen origin, positions inside the page differ from global ones, so a chooser
    // placed without mapping would be noticed.
    m_page->move(120, 80);
    m_page->show();
    // Clicks are aimed at the rectangles of items, which need a window that is laid out and shown.
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    m_page->enterPage(m_import);
}

void TestFileSelector::cleanup()
{
    // The page goes before the folder whose content it shows.
    m_page.reset();
    m_dir.reset();
}

// Selects by a real click, the way a user does, so the page's own handling of the selection runs.
// A failed check leaves only this helper: the calling test goes on, already marked as failed.
void TestFileSelector::select(QTreeWidgetItem *node)
{
    QVERIFY(node);
    // The rectangle is in viewport coordinates, so the click has to go to the viewport and not to
    // the tree.
    const QRect rect = tree()->visualItemRect(node);
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QCOMPARE(tree()->currentItem(), node);
}

QToolButton *TestFileSelector::kindButton(int row) const
{
    // The cell holds a container with the button inside it, so the button is searched for by name;
    // a row without a cell widget gives nullptr.
    QWidget *holder = grid()->cellWidget(row, 1);
    return holder ? holder->findChild<QToolButton *>("kindButton") : nullptr;
}

ChooserVisit TestFileSelector::pressKindButton(
    int row, const std::function<void(ItemKindChooser &)> &steps)
{
    ChooserVisit visit;
    // The timer is set before the click, since the click returns only after the chooser has
    // closed. The captured locals are therefore still alive while the steps run.
    QTimer::singleShot(0, this, [&] {
        auto *chooser = qobject_cast<ItemKindChooser *>(QApplication::activeModalWidget());
        if (!chooser)
            return;
        visit.seen = true;
        visit.geometry = chooser->geometry();
        // Read before the steps, which may move the selection.
        visit.selectedRow = widget<QListWidget>(*chooser, "kindList")->currentRow();
        steps(*chooser);
        // A chooser left open would keep the modal loop running and the click would not return.
        if (chooser->isVisible()) {
            visit.leftOpen = true;
            chooser->reject();
        }
    });
    QToolButton *button = kindButton(row);
    if (button)
        QTest::mouseClick(button, Qt::LeftButton);
    return visit;
}

void TestFileSelector::controls()
{
    // The sizes and positions here are fixed pixel values of the layout, so a change of the design
    // has to be made here too.
    QCOMPARE(m_page->size(), QSize(692, 402));
    auto *panel = m_page->findChild<QWidget *>("selectorPanel");
    QVERIFY(panel);
    QCOMPARE(panel->geometry(), QRect(12, 45, 672, 346));
    QVERIFY(m_page->findChild<QWidget *>("folderSplitter"));
    QCOMPARE(tree()->width(), 161);
    QCOMPARE(grid()->columnCount(), 2);
    QCOMPARE(grid()->horizontalHeaderItem(0)->text(), QStringLiteral("Soubor"));
    QCOMPARE(grid()->horizontalHeaderItem(1)->text(), QStringLiteral("Druh položky"));
    // The grid starts with its title row only; entering the page does not fill it.
    QCOMPARE(grid()->rowCount(), 0);
    QCOMPARE(root()->text(0), QStringLiteral("Import plodiny"));
}

void TestFileSelector::defaultKinds_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("caption");
    QTest::newRow("readme.txt") << "readme.txt"
                                << "soubor čti mě";
    // The upper-case ending shows that the case of the letters does not matter.
    QTest::newRow("grass.DDS") << "grass.DDS"
                               << "importovat jako texturu";
    QTest::newRow("script.lua") << "script.lua"
                                << "importovat jako část MODu";
    QTest::newRow("icon.png") << "icon.png"
                              << "importovat jako část MODu";
    QTest::newRow("data.xml") << "data.xml"
                              << "importovat jako část MODu";
    QTest::newRow("fruit.zip") << "fruit.zip"
                               << "importovat jako MOD";
    QTest::newRow("map.i3d") << "map.i3d"
                             << "neimportovat";
    QTest::newRow("2048.grle") << "2048.grle"
                               << "neimportovat";
    QTest::newRow("no dot") << "LIESMICH"
                            << "neimportovat";
    // The dot in front neither keeps the file out of the grid nor changes the kind that its .txt
    // ending gives.
    QTest::newRow("hidden file") << ".hidden.txt"
                                 << "soubor čti mě";
}

void TestFileSelector::defaultKinds()
{
    QFETCH(QString, file);
    QFETCH(QString, caption);
    select(root());
    // The row is looked up by name, so the test does not depend on how the grid sorts; -1 means
    // the file is not listed.
    const int row = gridColumn(grid(), 0).indexOf(file);
    QVERIFY2(row >= 0, qPrintable(file + " is not listed"));
    QCOMPARE(grid()->item(row, 1)->text(), caption);
    QVERIFY(kindButton(row));
}

void TestFileSelector::treeLeavesOutHiddenFolders()
{
    QCOMPARE(tree()->topLevelItemCount(), 1);
    // ".git" is left out, while "empty" has a node although it holds nothing.
    QCOMPARE(childTexts(root()), QStringList({ "empty", "textures" }));
    QTreeWidgetItem *textures = childNamed(root(), "textures");
    // The file wheat.dds lies in the same folder but gets no node: the tree shows folders only.
    QCOMPARE(childTexts(textures), QStringList({ "sub" }));
    QCOMPARE(childTexts(childNamed(textures, "sub")), QStringList({ "deep" }));
    // Every node is expanded after entering the page.
    for (QTreeWidgetItemIterator it(tree()); *it; ++it) {
        // Leaves are passed over, as there is nothing to expand in them.
        if ((*it)->childCount() > 0)
            QVERIFY2((*it)->isExpanded(), qPrintable((*it)->text(0)));
    }
}

void TestFileSelector::gridListsOnlyTheSelectedFolder_data()
{
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("textures") << QStringList { "textures" } << QStringList { "wheat.dds" };
    // The file in "deep" must not appear, since the grid does not go into subfolders.
    QTest::newRow("sub") << QStringList { "textures", "sub" } << QStringList { "notes.txt" };
    QTest::newRow("empty") << QStringList { "empty" } << QStringList {};
}

void TestFileSelector::gridListsOnlyTheSelectedFolder()
{
    QFETCH(QStringList, path);
    QFETCH(QStringList, files);
    // The root comes first so that the grid holds 10 rows before the change. A grid that ignored
    // the second click would then fail, even for the folder without files.
    select(root());
    QCOMPARE(grid()->rowCount(), RootFiles.size());
    // Walks down one name at a time: "textures" and then "sub" ends at the inner folder.
    QTreeWidgetItem *node = root();
    for (const QString &name : path)
        node = childNamed(node, name);
    select(node);
    QCOMPARE(gridColumn(grid(), 0), files);
}

void TestFileSelector::rootCannotCollapse()
{
    QTreeWidgetItem *textures = childNamed(root(), "textures");
    // Tried in two ways, by a call and by the Left key, which collapses an expanded node in a Qt
    // tree.
    tree()->collapseItem(root());
    QVERIFY(root()->isExpanded());
    select(root());
    QTest::keyClick(tree(), Qt::Key_Left);
    QVERIFY(root()->isExpanded());

    // A folder node collapses and keeps its children.
    select(textures);
    QTest::keyClick(tree(), Qt::Key_Left);
    QVERIFY(!textures->isExpanded());
    QCOMPARE(textures->childCount(), 1);
}

void TestFileSelector::currentColumnNeverOnFileName()
{
    select(root());
    // Column 0 is the file name; the click must keep its row but land in column 1.
    const QRect nameCell = grid()->visualRect(grid()->model()->index(2, 0));
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, nameCell.center());
    QCOMPARE(grid()->currentRow(), 2);
    QCOMPARE(grid()->currentColumn(), 1);

    // Left would normally step into the file name column, so the current cell has to stay where it
    // is.
    QTest::keyClick(grid(), Qt::Key_Left);
    QCOMPARE(grid()->currentColumn(), 1);
    // Moving between rows still works and keeps the column: from row 2 to row 3.
    QTest::keyClick(grid(), Qt::Key_Down);
    QCOMPARE(grid()->currentRow(), 3);
    QCOMPARE(grid()->currentColumn(), 1);
}

void TestFileSelector::kindCellTakesNoTyping_data()
{
    // Ways in which a grid cell can start an editor by itself.
    QTest::addColumn<QString>("way");
    QTest::newRow("a letter") << "letter";
    QTest::newRow("F2") << "F2";
    QTest::newRow("Return") << "Return";
    QTest::newRow("double click") << "double click";
}

void TestFileSelector::kindCellTakesNoTyping()
{
    QFETCH(QString, way);
    select(root());
    // Remembered to show at the end that no row changed, not just the one that was clicked.
    const QStringList kinds = gridColumn(grid(), 1);
    // The kind's editor, the button of the chooser, is shown in every row without a click.
    for (int row = 0; row < grid()->rowCount(); ++row) {
        QVERIFY(kindButton(row));
        QVERIFY(kindButton(row)->isVisible());
    }
    const int row = 2;
    const QRect cell = grid()->visualRect(grid()->model()->index(row, 1));
    // Sent to the viewport and not to the button lying over the cell, so it makes the cell current
    // without opening the chooser.
    QTest::mouseClick(
        grid()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.topLeft() + QPoint(4, 4));
    QCOMPARE(grid()->currentRow(), row);
    QCOMPARE(grid()->currentColumn(), 1);
    grid()->setFocus();

    if (way == QLatin1String("letter"))
        QTest::keyClicks(grid(), QStringLiteral("x"));
    else if (way == QLatin1String("F2"))
        QTest::keyClick(grid(), Qt::Key_F2);
    else if (way == QLatin1String("Return"))
        QTest::keyClick(grid(), Qt::Key_Return);
    else
        QTest::mouseDClick(
            grid()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.topLeft() + QPoint(4, 4));
    // Gives queued events a moment, so that an editor or chooser opening late would still be
    // caught below.
    QTest::qWait(10);

    // No text editor opened, no chooser either, and every kind reads as before.
    QVERIFY(!grid()->findChild<QLineEdit *>());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(gridColumn(grid(), 1), kinds);
}

void TestFileSelector::reenteringRebuildsTheTree()
{
    // One folder is added and one removed between the visits, so both a missing new node and a
    // stale old one would show.
    TestSupport::writeFile(m_import + "/maps/field.grle", "x");
    QDir(m_import).rmdir("empty");
    m_page->enterPage(m_import);
    QCOMPARE(tree()->topLevelItemCount(), 1);
    QCOMPARE(childTexts(root()), QStringList({ "maps", "textures" }));
    QTreeWidgetItem *maps = childNamed(root(), "maps");
    // "maps" contains only a file and so has no child nodes; the second half of the condition
    // covers that case.
    QVERIFY(maps->isExpanded() || maps->childCount() == 0);
    select(maps);
    QCOMPARE(gridColumn(grid(), 0), QStringList { "field.grle" });
}

void TestFileSelector::emptyImportPathKeepsEverything()
{
    select(childNamed(root(), "textures"));
    // An empty path changes nothing: the nodes, the selected folder and the grid are all as before
    // the call.
    m_page->enterPage(QString());
    QCOMPARE(childTexts(root()), QStringList({ "empty", "textures" }));
    QCOMPARE(tree()->currentItem()->text(0), QStringLiteral("textures"));
    QCOMPARE(gridColumn(grid(), 0), QStringList { "wheat.dds" });
}

void TestFileSelector::missingFolderGivesRootAlone()
{
    // Fills the grid with a known file, so that the check further down can tell kept rows from
    // cleared ones.
    select(childNamed(root(), "textures"));
    m_page->enterPage(m_dir->filePath("missing"));
    QCOMPARE(tree()->topLevelItemCount(), 1);
    QCOMPARE(root()->text(0), QStringLiteral("Import plodiny"));
    QCOMPARE(root()->childCount(), 0);
    // The root stays as a node of its own but carries no files.
    QVERIFY(FileSelectorPage::fileList(root()).isEmpty());
    // The grid keeps what it showed until a node is selected.
    QCOMPARE(gridColumn(grid(), 0), QStringList { "wheat.dds" });
    // Selecting the root replaces the old rows with its empty list.
    select(root());
    QCOMPARE(grid()->rowCount(), 0);
}

void TestFileSelector::folderLinkLoopEnds()
{
    if (!QFile::link(m_import, m_import + "/textures/sub/back"))
        QSKIP("folder links are not available here");
    m_page->enterPage(m_import);
    // The real folders reach depth 3, with the link beside "deep". A limit of 4 allows one level
    // below the link, but a second pass through textures and sub would reach 5.
    QVERIFY(maxDepth(root()) <= 4);
    QVERIFY(childNamed(root(), "textures"));
}

void TestFileSelector::chooserOpensUnderTheCell()
{
    select(root());
    const int row = 3;
    // The steps do nothing, so pressKindButton closes the chooser itself after noting its
    // geometry.
    const ChooserVisit visit = pressKindButton(row, [](ItemKindChooser &) {});
    QVERIFY(visit.seen);
    QCOMPARE(grid()->currentRow(), row);
    QCOMPARE(grid()->currentColumn(), 1);
    const QRect cell = grid()->visualRect(grid()->model()->index(row, 1));
    // The bottom of a QRect is its last row of pixels: a cell with top 60 and height 20 ends at
    // 79, so the chooser starts at 80.
    const QPoint underCell
        = grid()->viewport()->mapToGlobal(QPoint(cell.left(), cell.bottom() + 1));
    // The width follows the cell, while the height is fixed.
    QCOMPARE(visit.geometry, QRect(underCell, QSize(cell.width(), 232)));
    // It opens with "neimportovat", whatever the cell shows.
    QCOMPARE(visit.selectedRow, 0);
}

void TestFileSelector::chooserAnswer_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("kind");
    // readme.txt starts as "soubor čti mě" (4).
    QTest::newRow("down x3, enter")
        << QList<int> { Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return }
        << "importovat jako část MODu" << 3;
    // Accepting without moving takes row 0 and not the kind the file had.
    QTest::newRow("enter") << QList<int> { Qt::Key_Return } << "neimportovat" << 0;
    // The selection has moved to row 1 before Escape, which shows that moving alone changes
    // nothing.
    QTest::newRow("escape keeps the kind")
        << QList<int> { Qt::Key_Down, Qt::Key_Escape } << "soubor čti mě" << 4;
}

void TestFileSelector::chooserAnswer()
{
    QFETCH(QList<int>, keys);
    QFETCH(QString, caption);
    QFETCH(int, kind);
    select(root());
    const int row = gridColumn(grid(), 0).indexOf("readme.txt");
    QVERIFY(row >= 0);
    const ChooserVisit visit = pressKindButton(row, [&](ItemKindChooser &chooser) {
        // The keys go to the list, which has to accept Return and Escape for the chooser to close.
        for (int key : keys)
            QTest::keyClick(widget<QListWidget>(chooser, "kindList"), Qt::Key(key));
    });
    QVERIFY(visit.seen);
    // The chooser was closed by the last key and not by the helper, so the result is the user's
    // answer.
    QVERIFY(!visit.leftOpen);
    QCOMPARE(grid()->item(row, 1)->text(), caption);
    const SelectorFileList files = FileSelectorPage::fileList(root());
    // The node's list has the same order as the grid, so one row number serves both.
    QCOMPARE(files[row].name, QStringLiteral("readme.txt"));
    QCOMPARE(int(files[row].kind), kind);

    // The node keeps the answer: selecting it again shows the chosen kind.
    select(childNamed(root(), "empty"));
    select(root());
    // The rows were rebuilt from the node in between, so the caption cannot be a leftover of the
    // first display.
    QCOMPARE(grid()->item(row, 1)->text(), caption);
}

// The .moc include has to stay in step with the name of this source file, from which the build
// derives it.
QTEST_MAIN(TestFileSelector)
#include "tst_fileselector.moc"
