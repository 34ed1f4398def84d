#pragma once

#include "app/ItemKind.h"

#include <QList>
#include <QMetaType>
#include <QWidget>

class QFrame;
class QSplitter;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

// One file of a folder node: its name without path and the kind it is imported as.
struct SelectorFile {
    QString name;
    TItemKind kind = ikDoNotImport;
};
using SelectorFileList = QList<SelectorFile>;
Q_DECLARE_METATYPE(SelectorFileList)

// The file selector page: the folder tree of the import folder and, for the selected folder, its
// files with their item kinds.
//
// What the main window uses: construct it as the content of its page, call enterPage() with
// AG_ImportPath whenever the page becomes current. The handlers below are public so the window
// may delegate to them; they are already connected to the page's own controls.
class FileSelectorPage : public QWidget {
    Q_OBJECT
public:
    explicit FileSelectorPage(QWidget *parent = nullptr);

    // Rebuilds the tree from the import folder; an empty path leaves tree and grid as they are.
    void enterPage(const QString &importPath);

    // Adds the subfolders of the folder under the node, recursively, and fills the node's file list.
    void SearchFiles(QTreeWidgetItem *node, const QString &path);

    void TreeView1Change(QTreeWidgetItem *Node);
    void TreeView1Collapsing(QTreeWidgetItem *Node, bool &AllowCollapse);
    void StringGrid1SelectCell(int aCol, int aRow, bool &CanSelect);
    void StringGrid1EditButtonClick();

    // The file list a tree node carries.
    static SelectorFileList fileList(const QTreeWidgetItem *node);

    QFrame *Panel2 = nullptr;
    QTreeWidget *TreeView1 = nullptr;
    QSplitter *Splitter1 = nullptr;
    QTableWidget *StringGrid1 = nullptr;

private:
    void searchFolder(QTreeWidgetItem *node, const QString &path, QStringList &openFolders);
    void addKindButton(int row);
    void onCurrentCellChanged(int row, int column);
    void onItemCollapsed(QTreeWidgetItem *node);

    // The node whose file list the grid shows; null once the tree has been rebuilt.
    QTreeWidgetItem *m_shownNode = nullptr;
};
