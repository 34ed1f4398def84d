/*
 * Lets the user choose an item kind for each file of the import folder. enterPage() rebuilds the
 * folder tree, and searchFolder() stores in every folder's node the list of its files with their
 * default kinds. Selecting a node copies its list into the grid, one row per file in the same
 * order, and m_shownNode remembers where the rows came from. A kind picked in the chooser is
 * written to the grid and back into that node, so the lists in the tree hold the choices, not the
 * grid.
 */
#include "app/FileSelectorPage.h"

#include "app/Pictures.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "app/TListForm.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace {
// Each node carries two values of its own beside its text: the file list, and the picture number,
// which also tells the root from a folder.
constexpr int FileListRole = Qt::UserRole;
constexpr int PictureRole = Qt::UserRole + 1;
constexpr int RootPicture = 0;
constexpr int FolderPicture = 1;

QTreeWidgetItem *newNode(const QString &text, int picture)
{
    auto *node = new QTreeWidgetItem(QStringList{text});
    node->setIcon(0, picture == RootPicture ? QIcon(Pictures::gearPlus(16))
                                            : QIcon(Pictures::folder(16)));
    node->setData(0, PictureRole, picture);
    // An empty list is stored at once, so a node that searchFolder() leaves early still has a
    // valid one.
    node->setData(0, FileListRole, QVariant::fromValue(SelectorFileList{}));
    node->setToolTip(0, text);
    return node;
}
} // namespace

FileSelectorPage::FileSelectorPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FileSelector"));
    setFixedSize(692, 402);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(12, 45, 672, 346);
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel2->setLineWidth(1);

    Splitter1 = new QSplitter(Qt::Horizontal, Panel2);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(5);
    Splitter1->setChildrenCollapsible(false);
    auto *panelLayout = new QHBoxLayout(Panel2);
    panelLayout->setContentsMargins(1, 1, 1, 1);
    panelLayout->addWidget(Splitter1);

    TreeView1 = new QTreeWidget(Splitter1);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    TreeView1->setRootIsDecorated(false);
    TreeView1->setIconSize(QSize(16, 16));
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The selection disappears while the tree has no focus.
    QPalette treePalette = TreeView1->palette();
    treePalette.setColor(QPalette::Inactive, QPalette::Highlight,
                         treePalette.color(QPalette::Inactive, QPalette::Base));
    treePalette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         treePalette.color(QPalette::Inactive, QPalette::Text));
    TreeView1->setPalette(treePalette);

    StringGrid1 = new QTableWidget(0, 2, Splitter1);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setHorizontalHeaderLabels(
        {QStringLiteral("Soubor"), QStringLiteral("Druh položky")});
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setMinimumSectionSize(1);
    StringGrid1->verticalHeader()->setDefaultSectionSize(
        qMax(20, StringGrid1->fontMetrics().height() + 6));
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    StringGrid1->horizontalHeader()->setDefaultSectionSize(250);
    StringGrid1->horizontalHeader()->setHighlightSections(false);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Kinds change only through the button's chooser, never by typing.
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setShowGrid(false);
    StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    Splitter1->addWidget(TreeView1);
    Splitter1->addWidget(StringGrid1);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    // The panel is 672 wide; less the layout margin of 1 on either side and the handle of 5 that
    // leaves 665, so the tree gets 161 and the grid 504.
    const int inner = 672 - 2 - Splitter1->handleWidth();
    Splitter1->setSizes({161, inner - 161});

    // Connected last, when both controls exist, since the handlers use the tree and the grid.
    connect(TreeView1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { TreeView1Change(current); });
    connect(TreeView1, &QTreeWidget::itemCollapsed, this, &FileSelectorPage::onItemCollapsed);
    connect(StringGrid1, &QTableWidget::currentCellChanged, this,
            [this](int row, int column) { onCurrentCellChanged(row, column); });
}

void FileSelectorPage::enterPage(const QString &importPath)
{
    if (importPath.isEmpty())
        return;
    // clear() deletes the nodes, so the pointer is dropped first. Until another node is chosen,
    // the old rows stay in the grid without a node behind them.
    m_shownNode = nullptr;
    TreeView1->clear();
    auto *root = newNode(QStringLiteral("Import plodiny"), RootPicture);
    TreeView1->addTopLevelItem(root);
    SearchFiles(root, importPath);
    TreeView1->expandAll();
}

void FileSelectorPage::SearchFiles(QTreeWidgetItem *node, const QString &path)
{
    QStringList openFolders;
    searchFolder(node, path, openFolders);
}

// openFolders holds the resolved paths of the folders from the start down to the current one, not
// of all folders visited. If /a/b is a link to /a, the list holds /a when b is reached, so b stays
// in the tree as a node without children or files. A folder reached through two separate links is
// still listed under both.
void FileSelectorPage::searchFolder(QTreeWidgetItem *node, const QString &path,
                                    QStringList &openFolders)
{
    // A link back to a folder above would otherwise make the tree endless.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // A path that cannot be resolved gives an empty string; it is neither compared nor recorded,
    // and the removal at the end makes the same test to stay in step.
    if (!canonical.isEmpty()) {
        if (openFolders.contains(canonical))
            return;
        openFolders.append(canonical);
    }

    const QString folder = Paths::withSeparator(path);
    const QList<FileOps::Entry> entries = FileOps::listFolder(folder);
    for (const FileOps::Entry &entry : entries) {
        // Hidden folders are left out with everything below them; the loop for files makes no such
        // test, so hidden files are listed.
        if (!entry.isFolder || entry.isHidden)
            continue;
        auto *child = newNode(entry.name, FolderPicture);
        node->addChild(child);
        searchFolder(child, folder + entry.name, openFolders);
    }
    SelectorFileList files;
    for (const FileOps::Entry &entry : entries) {
        if (!entry.isFolder)
            files.append({entry.name, defaultItemKind(entry.name)});
    }
    node->setData(0, FileListRole, QVariant::fromValue(files));

    // The deeper calls have removed their own entries by now, so the last one belongs to this
    // folder.
    if (!canonical.isEmpty())
        openFolders.removeLast();
}

// Returns a copy. A change to it reaches the node only when the list is stored again with
// setData(), as StringGrid1EditButtonClick() does.
SelectorFileList FileSelectorPage::fileList(const QTreeWidgetItem *node)
{
    return node ? node->data(0, FileListRole).value<SelectorFileList>() : SelectorFileList{};
}

void FileSelectorPage::TreeView1Change(QTreeWidgetItem *Node)
{
    // Clearing the tree reports no node; the grid keeps its rows until a node is chosen.
    if (!Node)
        return;
    m_shownNode = Node;
    // Dropping all rows first also removes the old items and button holders. The current cell may
    // become invalid meanwhile, which onCurrentCellChanged() ignores.
    StringGrid1->setRowCount(0);
    const SelectorFileList files = fileList(Node);
    for (int i = 0; i < files.size(); ++i) {
        StringGrid1->setRowCount(i + 1);
        auto *name = new QTableWidgetItem(files[i].name);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        auto *kind = new QTableWidgetItem(ItemKindCaptions[files[i].kind]);
        kind->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // Row i must stay file i of the node's list: the chooser's result is stored by row number,
        // so sorting the grid would assign kinds to the wrong files.
        StringGrid1->setItem(i, 0, name);
        StringGrid1->setItem(i, 1, kind);
        addKindButton(i);
    }
}

// Folders may be collapsed, the root may not.
void FileSelectorPage::TreeView1Collapsing(QTreeWidgetItem *Node, bool &AllowCollapse)
{
    AllowCollapse = Node->data(0, PictureRole).toInt() == FolderPicture;
}

void FileSelectorPage::StringGrid1SelectCell(int aCol, int aRow, bool &CanSelect)
{
    if (aCol == 0) {
        // This changes the current cell again and so re-enters the handler, now with column 1,
        // where nothing more happens; the recursion ends after one step.
        StringGrid1->setCurrentCell(aRow, 1);
        CanSelect = false;
    }
}

// Works on the current cell, so the caller has to make the wanted row current first.
void FileSelectorPage::StringGrid1EditButtonClick()
{
    const int row = StringGrid1->currentRow();
    const int column = StringGrid1->currentColumn();
    if (row < 0 || column < 0)
        return;

    TListForm chooser(window());
    const QRect cell = StringGrid1->visualRect(StringGrid1->model()->index(row, column));
    // The chooser is a window of its own and needs screen coordinates, while visualRect() counts
    // from the viewport. It opens directly under the cell and takes its width.
    const QPoint underCell = StringGrid1->viewport()->mapToGlobal(
        QPoint(cell.left(), cell.top() + cell.height()));
    chooser.setGeometry(underCell.x(), underCell.y(), cell.width(), chooser.height());
    chooser.SelectedKind = ikDoNotImport;
    if (chooser.exec() != QDialog::Accepted)
        return;
    // The number is used as an index into ItemKindCaptions below, so anything outside 0 to
    // ItemKindCount - 1 is dropped and the row keeps its kind.
    if (chooser.SelectedKind < 0 || chooser.SelectedKind >= ItemKindCount)
        return;

    const auto kind = static_cast<TItemKind>(chooser.SelectedKind);
    StringGrid1->item(row, 1)->setText(ItemKindCaptions[kind]);
    // The grid's rows are the shown node's files in order; after a rebuild that node is gone.
    if (m_shownNode) {
        SelectorFileList files = fileList(m_shownNode);
        if (row < files.size()) {
            files[row].kind = kind;
            m_shownNode->setData(0, FileListRole, QVariant::fromValue(files));
        }
    }
}

void FileSelectorPage::addKindButton(int row)
{
    // The button sits at the right of the cell over a transparent holder, so the caption shows.
    auto *holder = new QWidget;
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 1, 1, 1);
    layout->setSpacing(0);
    layout->addStretch();
    auto *button = new QToolButton(holder);
    button->setObjectName(QStringLiteral("KindButton"));
    button->setText(QStringLiteral("…"));
    button->setFocusPolicy(Qt::NoFocus);
    // The button leaves one pixel free above and below, matching the layout's margins: a row 20
    // high gets a button of 18.
    const int side = StringGrid1->verticalHeader()->defaultSectionSize() - 2;
    button->setFixedSize(side, side);
    layout->addWidget(button);
    StringGrid1->setCellWidget(row, 1, holder);
    connect(button, &QToolButton::clicked, this, [this, holder] {
        // The row is looked up when the button is clicked, from the place of the holder, instead
        // of being remembered. The holder is a child of the viewport, so its geometry is already
        // in the coordinates indexAt() expects.
        const QModelIndex index = StringGrid1->indexAt(holder->geometry().center());
        if (!index.isValid())
            return;
        StringGrid1->setCurrentCell(index.row(), 1);
        StringGrid1EditButtonClick();
    });
}

void FileSelectorPage::onCurrentCellChanged(int row, int column)
{
    if (row < 0 || column < 0)
        return;
    // The answer is not needed afterwards: a refused cell has already been left for column 1 by
    // the time the call returns.
    bool canSelect = true;
    StringGrid1SelectCell(column, row, canSelect);
}

// The signal arrives after the node has closed, so a refusal is carried out by opening it again.
void FileSelectorPage::onItemCollapsed(QTreeWidgetItem *node)
{
    bool allowCollapse = true;
    TreeView1Collapsing(node, allowCollapse);
    if (!allowCollapse)
        node->setExpanded(true);
}
