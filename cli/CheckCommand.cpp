#include "cli/Commands.h"

#include "import/PackageCheck.h"
#include "zip/ZipReader.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

int runCheckCommand(const QStringList &args)
{
    QStringList positional;
    ZipLimits limits;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--max-unpacked") && i + 1 < args.size()
            && (limits.maxUnpacked = parseByteSize(args[i + 1])) > 0) {
            ++i;
        } else if (args[i].startsWith(u'-')) {
            positional.clear();
            break;
        } else {
            positional.append(args[i]);
        }
    }
    if (positional.size() != 1) {
        QTextStream(stderr) << "Usage: plodex-cli check SOURCE [--max-unpacked SIZE]\n";
        return 2;
    }
    QString folder = positional[0];
    QTemporaryDir extracted;
    QTextStream out(stdout);
    if (!QFileInfo(folder).isDir()) {
        if (!zipIsArchive(folder)) {
            QTextStream(stderr) << "plodex-cli check: SOURCE must be a package archive (.pkx, .zip) or a folder\n";
            return 2;
        }
        if (!extracted.isValid()) {
            QTextStream(stderr) << "plodex-cli check: the archive could not be extracted\n";
            return 1;
        }
        // The entry that failed, and why: the package's own fault, so a finding like the others.
        QString failedEntry;
        const ZipExtractResult result = zipExtract(
            folder, extracted.path(),
            [&](const ZipReport &report) {
                if (report.status == ZipStatus::EntryStart)
                    failedEntry = QDir(extracted.path()).relativeFilePath(QDir::fromNativeSeparators(report.fileName));
                else if (report.status == ZipStatus::EntryFailed && report.fileName == QDir::toNativeSeparators(folder))
                    failedEntry = QStringLiteral("/");
                return true;
            },
            limits);
        if (result.outcome != ZipExtractResult::Done) {
            if (result.reason.isEmpty()) {
                QTextStream(stderr) << "plodex-cli check: the archive could not be extracted\n";
                return 1;
            }
            out << failedEntry << ": " << result.reason << "\n";
            return 1;
        }
        folder = extracted.path();
    }
    const PackageReport report = checkPackage(folder);
    for (const QString &note : report.notes)
        out << "  " << note << "\n";
    for (const QString &finding : report.findings)
        out << finding << "\n";
    return report.findings.isEmpty() ? 0 : 1;
}
