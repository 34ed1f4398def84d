// Writes the application icon into a hicolor icon theme folder at the sizes desktops ask for.
// Usage: plodex-icon-theme FOLDER   (gives FOLDER/hicolor/<n>x<n>/apps/plodex.png)

#include "app/Pictures.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QTextStream>

int main(int argc, char *argv[])
{
    // Drawing needs a GUI application, not a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "Usage: plodex-icon-theme FOLDER\n";
        return 2;
    }
    for (int size : { 16, 22, 24, 32, 48, 64, 128, 256 }) {
        const QString folder = QStringLiteral("%1/hicolor/%2x%2/apps").arg(args.at(1)).arg(size);
        const QString file = folder + QStringLiteral("/plodex.png");
        const QImage picture = PictureDrawing::appIcon(size);
        if (!QDir().mkpath(folder) || picture.size() != QSize(size, size)
            || !picture.save(file, "PNG")) {
            QTextStream(stderr) << "plodex-icon-theme: cannot write " << file << "\n";
            return 1;
        }
    }
    return 0;
}
