#include "cli/Commands.h"

#include "import/PackageCheck.h"
#include "source/ZipReader.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

int runCheckCommand(const QStringList &args)
{
    if (args.size() != 1 || args[0].startsWith(u'-')) {
        QTextStream(stderr) << "Usage: plodex-cli check SOURCE\n";
        return 2;
    }
    QString folder = args[0];
    QTemporaryDir extracted;
    if (!QFileInfo(folder).isDir()) {
        if (!zipIsArchive(folder)) {
            QTextStream(stderr) << "plodex-cli check: SOURCE must be a package archive (.pkx, .zip) or a folder\n";
            return 2;
        }
        if (!extracted.isValid()
            || zipExtract(folder, extracted.path(), [](const ZipReport &) { return true; }).outcome
                != ZipExtractResult::Done) {
            QTextStream(stderr) << "plodex-cli check: the archive could not be extracted\n";
            return 1;
        }
        folder = extracted.path();
    }
    const PackageReport report = checkPackage(folder);
    QTextStream out(stdout);
    for (const QString &note : report.notes)
        out << "  " << note << "\n";
    for (const QString &finding : report.findings)
        out << finding << "\n";
    return report.findings.isEmpty() ? 0 : 1;
}
