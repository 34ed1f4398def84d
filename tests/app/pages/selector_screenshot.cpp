// Renders the file selector page with the item-kind chooser open into a PNG, for looking at the
// layout: selector_screenshot <import folder> <output.png>
#include "app/ItemKindChooser.h"
#include "app/pages/FileSelectorPage.h"
#include "tests/app/WidgetLookup.h"

#include <QApplication>
#include <QListWidget>
#include <QPainter>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: selector_screenshot <import folder> <output.png>\n");
        return 2;
    }
    FileSelectorPage page;
    page.move(0, 0);
    page.show();
    page.enterPage(QString::fromLocal8Bit(argv[1]));
    QTreeWidgetItem *root = widget<QTreeWidget>(page, "folderTree")->topLevelItem(0);
    // Entering the page fills only the tree; the grid gets its rows when a node becomes current.
    widget<QTreeWidget>(page, "folderTree")->setCurrentItem(root);
    widget<QTableWidget>(page, "fileGrid")->setFocus();
    app.processEvents();

    int status = 1;
    // Queued before the click below, because the click stays in the chooser's modal loop until the
    // chooser closes. The timer fires inside that loop.
    QTimer::singleShot(0, &page, [&] {
        auto *chooser = qobject_cast<ItemKindChooser *>(QApplication::activeModalWidget());
        if (!chooser)
            return;
        widget<QListWidget>(*chooser, "kindList")->setCurrentRow(2);
        app.processEvents();
        const QPoint at = page.mapFromGlobal(chooser->geometry().topLeft());
        // The chooser may reach below the page: at y 300 and 232 high it needs 540 rows, more than
        // a page of 402.
        QImage shot(page.width(), qMax(page.height(), at.y() + chooser->height() + 8),
            QImage::Format_ARGB32);
        shot.fill(Qt::darkGray);
        QPainter painter(&shot);
        painter.drawPixmap(0, 0, page.grab());
        // The chooser is a window of its own, so the grab of the page does not contain it.
        painter.drawPixmap(at, chooser->grab());
        painter.end();
        status = shot.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
        // Ends the modal loop, which lets the click return and main hand back the status.
        chooser->reject();
    });
    // Takes the second file, or the first if it is alone; an empty grid gives -1.
    const int row = qMin(1, widget<QTableWidget>(page, "fileGrid")->rowCount() - 1);
    if (row < 0)
        return 1;
    widget<QTableWidget>(page, "fileGrid")->setCurrentCell(row, 1);
    widget<QTableWidget>(page, "fileGrid")->cellWidget(row, 1)->findChild<QToolButton *>()->click();
    return status;
}
