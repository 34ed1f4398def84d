#include "cli/Commands.h"

#include "app/ImportState.h"
#include "import/DuplicateCrop.h"
#include "import/MapDocument.h"
#include "import/PackageCheck.h"
#include "platform/Error.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "source/ZipReader.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

int runCheckCommand(const QStringList &args)
{
    QStringList positional;
    ZipLimits limits;
    QString game;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--max-unpacked") && i + 1 < args.size()
            && (limits.maxUnpacked = parseByteSize(args[i + 1])) > 0) {
            ++i;
        } else if (args[i] == QLatin1String("--game") && i + 1 < args.size() && !args[i + 1].isEmpty()) {
            game = args[++i];
        } else if (args[i].startsWith(u'-')) {
            positional.clear();
            break;
        } else {
            positional.append(args[i]);
        }
    }
    if (positional.size() != 1) {
        QTextStream(stderr) << "Usage: plodex-cli check SOURCE [--game DIR] [--max-unpacked SIZE]\n";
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
    PackageReport report = checkPackage(folder);
    if (!game.isEmpty()) {
        // The crop against a game's map: a crop that is already there would be added twice.
        const QString mapFile = Paths::withSeparator(mapFolderFor(game)) + QStringLiteral("map01.i3d");
        QString description;
        for (const FileOps::Entry &entry : FileOps::listFolder(folder)) {
            if (!entry.isFolder && Paths::upperExtension(entry.name) == QLatin1String(".I3D"))
                description = Paths::withSeparator(folder) + entry.name;
        }
        try {
            const MapDocument map = MapDocument::load(mapFile);
            if (!description.isEmpty()) {
                if (const CropInMap found = findCropInMap(map, MapDocument::load(description)); !found.isEmpty())
                    report.findings.append(QStringLiteral("/Plodex/FoliageMultiLayer: ") + cropInMapReason(found));
            }
        } catch (const PlodexError &error) {
            QTextStream(stderr) << "plodex-cli check: " << error.message() << "\n";
            return 1;
        }
    }
    for (const QString &note : report.notes)
        out << "  " << note << "\n";
    for (const QString &finding : report.findings)
        out << finding << "\n";
    return report.findings.isEmpty() ? 0 : 1;
}
