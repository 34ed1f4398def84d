/*
 * Lints a crop package given as a folder or as an archive. An archive is first unpacked into a
 * temporary folder, so the package check reads a folder in both cases. With --game the crop is
 * also looked up in that game's map, and a match joins the findings. Bad arguments give status 2,
 * a source that cannot be used gives 1, and otherwise the findings decide between 0 and 1.
 */
#include "cli/Commands.h"
#include "platform/ControlChars.h"

#include "import/ImportState.h"
#include "map/MapDocument.h"
#include "merge/DuplicateCrop.h"
#include "merge/PackageCheck.h"
#include "merge/PackageDescription.h"
#include "platform/Error.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "zip/ZipReader.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

class CheckCommand : public Command {
    Q_DECLARE_TR_FUNCTIONS(CheckCommand)

public:
    CheckCommand()
        : Command(QStringLiteral("check"), tr("lint a crop package without touching any map"),
            QStringLiteral("SOURCE"),
            tr("SOURCE is a package archive (.pkx, .zip) or a folder holding an extracted "
               "package.\n"
               "Prints one line per finding with the element's path; exit status 1 when there "
               "are any.\n"))
    {
        addOption(m_game);
        addOption(m_maxUnpacked);
    }

protected:
    int run(const QCommandLineParser &parser, QTextStream &out, QTextStream &err) override
    {
        ZipLimits limits;
        // The assignment runs only when the option is given, so without it the default bound of
        // ZipLimits stays. A result of zero or less counts as a size that could not be used.
        if (parser.isSet(m_maxUnpacked)
            && (limits.maxUnpacked = parseByteSize(parser.value(m_maxUnpacked))) <= 0)
            return usageError(err, tr("--max-unpacked needs a size such as 700M or 6G"));
        const QStringList positional = parser.positionalArguments();
        if (positional.size() != 1)
            return usageError(err, QString());
        QString folder = positional[0];
        // Lives to the end of run(), because folder points at it once an archive has been
        // unpacked; its destructor deletes the unpacked files, on a return as well as on an
        // exception.
        QTemporaryDir extracted;
        if (!QFileInfo(folder).isDir()) {
            // A missing path is a usage error (2), while one that exists but cannot be read or is
            // no archive is a failure (1). fileReadProblem() returns nothing for a missing file,
            // so this test has to come first.
            if (const QString missing = missingFileProblem(folder); !missing.isEmpty())
                return usageError(err, missing);
            // A file that is there but is no archive is the package's fault, as a finding is.
            if (const QString problem = fileReadProblem(folder); !problem.isEmpty())
                return failure(err, problem);
            if (!zipIsArchive(folder))
                return failure(err,
                    tr("\"%1\" is not a package archive (.pkx, .zip) or a folder")
                        .arg(QDir::toNativeSeparators(folder)));
            if (!extracted.isValid())
                return failure(err, tr("the archive could not be extracted"));
            // The entry that failed, and why: the package's own fault, so a finding like the
            // others.
            QString failedEntry;
            const ZipExtractResult result = zipExtract(
                folder, extracted.path(),
                [&](const ZipReport &report) {
                    // The start of an entry records its path relative to the temporary folder, so
                    // a file unpacked to TEMP/maps/a.i3d is named maps/a.i3d if it fails. A
                    // failure reported under the archive's own name belongs to no entry and is
                    // shown as "/".
                    if (report.status == ZipStatus::EntryStart)
                        failedEntry
                            = QDir(extracted.path())
                                  .relativeFilePath(QDir::fromNativeSeparators(report.fileName));
                    else if (report.status == ZipStatus::EntryFailed
                        && report.fileName == QDir::toNativeSeparators(folder))
                        failedEntry = QStringLiteral("/");
                    return true;
                },
                limits);
            // With a reason this is a finding and goes to standard output; without one there is
            // nothing to tell about the package, so it becomes a failure on standard error. The
            // status is 1 either way.
            if (result.outcome != ZipExtractResult::Done) {
                if (result.reason.isEmpty())
                    return failure(err, tr("the archive could not be extracted"));
                out << failedEntry << ": " << result.reason << Qt::endl;
                return 1;
            }
            folder = extracted.path();
        }
        PackageReport report = checkPackage(folder);
        if (parser.isSet(m_game)) {
            const QString game = parser.value(m_game);
            if (game.isEmpty())
                return usageError(err, tr("--game needs a folder"));
            // The crop against a game's map: a crop that is already there would be added twice.
            const QString mapFile = mapFileFor(game);
            // If several files match, the last one listed is kept; if none does, this stays empty
            // and the crop is not looked up in the map.
            QString description;
            for (const FileOps::Entry &entry : FileOps::listFolder(folder)) {
                if (!entry.isFolder && Paths::upperExtension(entry.name) == QLatin1String(".I3D"))
                    description = Paths::withSeparator(folder) + entry.name;
            }
            const MapDocument map = MapDocument::load(mapFile);
            // A description too large to read is already a finding of the package check.
            if (!description.isEmpty() && descriptionSizeProblem(description).isEmpty()) {
                const CropInMap found = findCropInMap(map, loadPackageDescription(description));
                if (!found.isEmpty())
                    report.findings.append(
                        QStringLiteral("/Plodex/FoliageMultiLayer: ") + cropInMapReason(found));
            }
        }
        // Notes are indented by two blanks and leave the exit status alone; a single finding is
        // enough for status 1.
        for (const QString &note : report.notes)
            out << "  " << ControlChars::escaped(note) << "\n";
        for (const QString &finding : report.findings)
            out << ControlChars::escaped(finding) << "\n";
        out << Qt::flush;
        return report.findings.isEmpty() ? 0 : 1;
    }

private:
    const QCommandLineOption m_game { QStringLiteral("game"),
        tr("also read this game's map: a crop whose foliage sublayers it already has\n"
           "is a finding"),
        QStringLiteral("DIR") };
    const QCommandLineOption m_maxUnpacked { QStringLiteral("max-unpacked"),
        tr("the most the package may unpack to (default 512M; K, M, G, T)"),
        QStringLiteral("SIZE") };
};
} // namespace

std::unique_ptr<Command> makeCheckCommand()
{
    return std::make_unique<CheckCommand>();
}
