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
    ItemKind kind = ItemKind::DoNotImport;
};
using SelectorFileList = QList<SelectorFile>;
Q_DECLARE_METATYPE(SelectorFileList)

// The file selector page: the folder tree of the import folder and, for the selected folder, its
// files with their item kinds.
//
// The window places it in its page stack and calls enterPage() with the import folder whenever the
// page becomes current; the page's own controls do the rest.
class FileSelectorPage : public QWidget {
    Q_OBJECT
public:
    explicit FileSelectorPage(QWidget *parent = nullptr);

    // Rebuilds the tree from the import folder; an empty path leaves tree and grid as they are.
    void enterPage(const QString &importPath);

    // The file list a tree node carries.
    static SelectorFileList fileList(const QTreeWidgetItem *node);

private:
    // Adds the subfolders of the folder under the node, recursively, and fills the node's file
    // list.
    void addFolderContents(QTreeWidgetItem *node, const QString &path);
    // Fills the grid with the node's files; no node (the tree was cleared) leaves the grid as it
    // is.
    void showFiles(QTreeWidgetItem *node);
    // The chooser under the current row's kind cell; the chosen kind goes into the grid and the
    // node.
    void chooseKind();
    static bool mayCollapse(const QTreeWidgetItem *node);
    void searchFolder(QTreeWidgetItem *node, const QString &path, QStringList &openFolders);
    void addKindButton(int row);
    void onCurrentCellChanged(int row, int column);
    void onItemCollapsed(QTreeWidgetItem *node);

    // The node whose file list the grid shows; null once the tree has been rebuilt.
    QTreeWidgetItem *m_shownNode = nullptr;

    QFrame *m_panel = nullptr;
    QTreeWidget *m_folderTree = nullptr;
    QSplitter *m_splitter = nullptr;
    QTableWidget *m_fileGrid = nullptr;
};
