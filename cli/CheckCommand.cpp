#include "cli/Commands.h"

#include "import/PackageCheck.h"

#include <QFileInfo>
#include <QTextStream>

int runCheckCommand(const QStringList &args)
{
    if (args.size() != 1 || args[0].startsWith(u'-')) {
        QTextStream(stderr) << "Usage: plodex-cli check SOURCE\n";
        return 2;
    }
    if (!QFileInfo(args[0]).isDir()) {
        QTextStream(stderr) << "plodex-cli check: SOURCE must be a folder holding an extracted package\n";
        return 2;
    }
    const PackageReport report = checkPackage(args[0]);
    QTextStream out(stdout);
    for (const QString &note : report.notes)
        out << "  " << note << "\n";
    for (const QString &finding : report.findings)
        out << finding << "\n";
    return report.findings.isEmpty() ? 0 : 1;
}
