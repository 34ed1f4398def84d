/*
 * Shows a folder tree beside a grid of the files in the chosen folder, and lets the user give a
 * file another item kind. A scan of the import folder builds the tree and stores a file list in
 * the nodes; the grid is a view rebuilt from the current node's list. A kind chosen through a
 * row's button goes to the grid cell and back into that list, so it survives a switch to another
 * folder but not a new scan. The grid and the list are tied together by m_shownNode and the row
 * number, so rows must stay in list order.
 */
#include "app/pages/FileSelectorPage.h"

#include "app/ItemKindChooser.h"
#include "app/Pictures.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace {
// Both roles are stored in column 0 of a tree node: the folder's files with their kinds, and the
// picture number, which also tells the root from a folder.
constexpr int FileListRole = Qt::UserRole;
constexpr int PictureRole = Qt::UserRole + 1;
constexpr int RootPicture = 0;
constexpr int FolderPicture = 1;

// The node is created without a parent, so the caller owns it until it is added to the tree or to
// another node.
QTreeWidgetItem *newNode(const QString &text, int picture)
{
    auto *node = new QTreeWidgetItem(QStringList { text });
    node->setIcon(
        0, picture == RootPicture ? QIcon(Pictures::gearPlus(16)) : QIcon(Pictures::folder(16)));
    node->setData(0, PictureRole, picture);
    node->setData(0, FileListRole, QVariant::fromValue(SelectorFileList {}));
    node->setToolTip(0, text);
    return node;
}
} // namespace

FileSelectorPage::FileSelectorPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("fileSelectorPage"));
    setFixedSize(692, 402);

    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("selectorPanel"));
    m_panel->setGeometry(12, 45, 672, 346);
    m_panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_panel->setLineWidth(1);

    m_splitter = new QSplitter(Qt::Horizontal, m_panel);
    m_splitter->setObjectName(QStringLiteral("folderSplitter"));
    m_splitter->setHandleWidth(5);
    m_splitter->setChildrenCollapsible(false);
    auto *panelLayout = new QHBoxLayout(m_panel);
    panelLayout->setContentsMargins(1, 1, 1, 1);
    panelLayout->addWidget(m_splitter);

    m_folderTree = new QTreeWidget(m_splitter);
    m_folderTree->setObjectName(QStringLiteral("folderTree"));
    m_folderTree->setHeaderHidden(true);
    m_folderTree->setColumnCount(1);
    m_folderTree->setRootIsDecorated(false);
    m_folderTree->setIconSize(QSize(16, 16));
    m_folderTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_folderTree->setSelectionMode(QAbstractItemView::SingleSelection);
    // The selection disappears while the tree has no focus.
    QPalette treePalette = m_folderTree->palette();
    treePalette.setColor(QPalette::Inactive, QPalette::Highlight,
        treePalette.color(QPalette::Inactive, QPalette::Base));
    // The text colour has to change together with the highlight: highlighted text on the plain
    // base colour could be unreadable.
    treePalette.setColor(QPalette::Inactive, QPalette::HighlightedText,
        treePalette.color(QPalette::Inactive, QPalette::Text));
    m_folderTree->setPalette(treePalette);

    m_fileGrid = new QTableWidget(0, 2, m_splitter);
    m_fileGrid->setObjectName(QStringLiteral("fileGrid"));
    m_fileGrid->setHorizontalHeaderLabels(
        { QStringLiteral("Soubor"), QStringLiteral("Druh položky") });
    m_fileGrid->verticalHeader()->hide();
    m_fileGrid->verticalHeader()->setMinimumSectionSize(1);
    // Rows grow with the font but never drop below 20 pixels: a font height of 12 gives max(20,
    // 18) = 20, a height of 18 gives 24. addKindButton() derives the button size from this value.
    m_fileGrid->verticalHeader()->setDefaultSectionSize(
        qMax(20, m_fileGrid->fontMetrics().height() + 6));
    m_fileGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_fileGrid->horizontalHeader()->setDefaultSectionSize(250);
    m_fileGrid->horizontalHeader()->setHighlightSections(false);
    m_fileGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_fileGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Kinds change only through the button's chooser, never by typing.
    m_fileGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_fileGrid->setShowGrid(false);
    m_fileGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_fileGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    m_splitter->addWidget(m_folderTree);
    m_splitter->addWidget(m_fileGrid);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    // The 2 stands for the panel layout's margins of one pixel left and right. With a handle of 5
    // this leaves 665, so the tree gets 161 and the grid 504.
    const int inner = 672 - 2 - m_splitter->handleWidth();
    m_splitter->setSizes({ 161, inner - 161 });

    connect(m_folderTree, &QTreeWidget::currentItemChanged, this,
        [this](QTreeWidgetItem *current) { showFiles(current); });
    connect(m_folderTree, &QTreeWidget::itemCollapsed, this, &FileSelectorPage::onItemCollapsed);
    connect(m_fileGrid, &QTableWidget::currentCellChanged, this,
        [this](int row, int column) { onCurrentCellChanged(row, column); });
}

void FileSelectorPage::enterPage(const QString &importPath)
{
    if (importPath.isEmpty())
        return;
    // clear() deletes the nodes, so the pointer is dropped first. showFiles() can't do it, because
    // it returns early when it is told of no node.
    m_shownNode = nullptr;
    m_folderTree->clear();
    auto *root = newNode(QStringLiteral("Import plodiny"), RootPicture);
    m_folderTree->addTopLevelItem(root);
    addFolderContents(root, importPath);
    m_folderTree->expandAll();
}

void FileSelectorPage::addFolderContents(QTreeWidgetItem *node, const QString &path)
{
    QStringList openFolders;
    searchFolder(node, path, openFolders);
}

void FileSelectorPage::searchFolder(
    QTreeWidgetItem *node, const QString &path, QStringList &openFolders)
{
    // A link back to a folder above would otherwise make the tree endless.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.isEmpty()) {
        // The list holds just the chain of folders from the root down to this one, so a folder
        // reached by two separate links is still listed twice. If a/link points back to the root,
        // its canonical path is already in the list: the node "link" stays in the tree, with no
        // children and an empty file list.
        if (openFolders.contains(canonical))
            return;
        openFolders.append(canonical);
    }

    const QString folder = Paths::withSeparator(path);
    const QList<FileOps::Entry> entries = FileOps::listFolder(folder);
    for (const FileOps::Entry &entry : entries) {
        // Hidden folders are left out with all they contain; the file loop below tests no such
        // flag, so hidden files are listed.
        if (!entry.isFolder || entry.isHidden)
            continue;
        auto *child = newNode(entry.name, FolderPicture);
        node->addChild(child);
        searchFolder(child, folder + entry.name, openFolders);
    }
    SelectorFileList files;
    for (const FileOps::Entry &entry : entries) {
        if (!entry.isFolder)
            files.append({ entry.name, defaultItemKind(entry.name) });
    }
    node->setData(0, FileListRole, QVariant::fromValue(files));

    // Takes off the path this call appended. Deeper calls have removed theirs by now, and the
    // early return above comes before the append, so the last entry is this folder's.
    if (!canonical.isEmpty())
        openFolders.removeLast();
}

SelectorFileList FileSelectorPage::fileList(const QTreeWidgetItem *node)
{
    // The result is a copy: a change to it reaches the node only through setData(). A null node
    // gives an empty list.
    return node ? node->data(0, FileListRole).value<SelectorFileList>() : SelectorFileList {};
}

void FileSelectorPage::showFiles(QTreeWidgetItem *node)
{
    // Clearing the tree reports no node; the grid keeps its rows until a node is chosen.
    if (!node)
        return;
    m_shownNode = node;
    m_fileGrid->setRowCount(0);
    const SelectorFileList files = fileList(node);
    for (int i = 0; i < files.size(); ++i) {
        // The row must exist before setItem() and the cell widget can be placed in it.
        m_fileGrid->setRowCount(i + 1);
        auto *name = new QTableWidgetItem(files[i].name);
        // Without the editable flag, the cell can be selected but not typed into.
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        auto *kind = new QTableWidgetItem(itemKindCaption(files[i].kind));
        kind->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_fileGrid->setItem(i, 0, name);
        m_fileGrid->setItem(i, 1, kind);
        addKindButton(i);
    }
}

bool FileSelectorPage::mayCollapse(const QTreeWidgetItem *node)
{
    // The root stays open; folders may close.
    return node->data(0, PictureRole).toInt() == FolderPicture;
}

void FileSelectorPage::chooseKind()
{
    // Works on the current cell, so the button's handler has to make its row current before
    // calling this.
    const int row = m_fileGrid->currentRow();
    const int column = m_fileGrid->currentColumn();
    if (row < 0 || column < 0)
        return;

    ItemKindChooser chooser(window());
    const QRect cell = m_fileGrid->visualRect(m_fileGrid->model()->index(row, column));
    // visualRect() answers in viewport coordinates, so the viewport does the mapping to the
    // screen. A cell with top 48 and height 24 puts the chooser at y = 72 of the viewport, right
    // below the cell.
    const QPoint underCell
        = m_fileGrid->viewport()->mapToGlobal(QPoint(cell.left(), cell.top() + cell.height()));
    chooser.setGeometry(underCell.x(), underCell.y(), cell.width(), chooser.height());
    chooser.setSelectedKind(ItemKind::DoNotImport);
    if (chooser.exec() != QDialog::Accepted)
        return;

    const ItemKind kind = chooser.selectedKind();
    m_fileGrid->item(row, 1)->setText(itemKindCaption(kind));
    // The grid's rows are the shown node's files in order; after a rebuild that node is gone.
    if (m_shownNode) {
        SelectorFileList files = fileList(m_shownNode);
        // The row came from the grid, so it is checked against the list before it is used as an
        // index.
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
    button->setObjectName(QStringLiteral("kindButton"));
    button->setText(QStringLiteral("…"));
    button->setFocusPolicy(Qt::NoFocus);
    // The 2 makes room for the holder's margins of one pixel above and below: a row of 24 gets a
    // button of 22 by 22.
    const int side = m_fileGrid->verticalHeader()->defaultSectionSize() - 2;
    button->setFixedSize(side, side);
    layout->addWidget(button);
    m_fileGrid->setCellWidget(row, 1, holder);
    connect(button, &QToolButton::clicked, this, [this, holder] {
        // The row is looked up from the holder's position at the time of the click rather than
        // captured when the button is made, so it is the row where the holder sits now.
        const QModelIndex index = m_fileGrid->indexAt(holder->geometry().center());
        if (!index.isValid())
            return;
        m_fileGrid->setCurrentCell(index.row(), 1);
        chooseKind();
    });
}

void FileSelectorPage::onCurrentCellChanged(int row, int column)
{
    // Qt reports -1 when the grid has no current cell, for example after its rows have been
    // removed. Moving the cursor to column 1 below calls this handler again, and that second call
    // changes nothing.
    if (row < 0 || column < 0)
        return;
    // The name column is not for choosing: the row's kind cell takes the cursor instead.
    if (column == 0)
        m_fileGrid->setCurrentCell(row, 1);
}

// Qt reports the collapse after it has happened, so the root is opened again rather than kept from
// closing. Expanding doesn't emit itemCollapsed, so this can't loop.
void FileSelectorPage::onItemCollapsed(QTreeWidgetItem *node)
{
    if (!mayCollapse(node))
        node->setExpanded(true);
}
