#include "cli/Commands.h"

#include "import/ImportLog.h"
#include "import/ImportState.h"
#include "import/Startup.h"
#include "import/ImportRun.h"
#include "import/TempFolder.h"
#include "import/MapDocument.h"
#include "import/SaleStations.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/RunLock.h"
#include "import/ExtractionProgress.h"
#include "zip/ZipReader.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QTextStream>

namespace {
const char usageText[] = "Usage: plodex-cli import SOURCE --game DIR [--mods DIR] [--no-backup] [--no-price-mod]\n"
                         "                          [--stations all|none|LIST] [--log FILE] [--temp DIR]\n"
                         "                          [--max-unpacked SIZE]\n"
                         "  LIST: station identifiers separated by commas, each optionally =MULT\n";

int usageError(const QString &message)
{
    QTextStream err(stderr);
    err << "plodex-cli import: " << message << "\n" << usageText;
    return 2;
}

class StderrProgress : public ImportProgress {
public:
    void setAction(const QString &text) override { QTextStream(stderr) << "  " << text << "\n"; }
    void setPercent(int percent) override { QTextStream(stderr) << "  " << percent << " %\n"; }
};

// The --stations choice: every row, no row, or the listed identifiers with their multipliers.
class FlagChooser : public StationChooser {
public:
    enum class Mode { All, None, List };
    Mode mode = Mode::All;
    QMap<QString, QString> listed; // identifier -> multiplier, empty for the default

    std::optional<QList<StationChoice>> choose(const QList<StationRow> &rows) override
    {
        QList<StationChoice> choices;
        QSet<QString> seen;
        for (const StationRow &row : rows) {
            StationChoice choice{mode == Mode::All, row.displayName, row.defaultMultiplier};
            if (mode == Mode::List && listed.contains(row.identifier)) {
                choice.ticked = true;
                seen.insert(row.identifier);
                if (!listed[row.identifier].isEmpty())
                    choice.multiplierText = listed[row.identifier];
            }
            QTextStream(stderr) << "  " << (choice.ticked ? "[x] " : "[ ] ") << row.identifier << " ("
                                << row.displayName << ") " << choice.multiplierText << "\n";
            choices.append(choice);
        }
        for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
            if (!seen.contains(it.key()))
                QTextStream(stderr) << "plodex-cli import: the map has no station \"" << it.key() << "\"\n";
        }
        return choices;
    }
};

// Copies a folder's content into another, as an extraction would place it: regular files and
// folders only. A link is not followed (its target could be anything on the disk, the game
// included) and a device or pipe is not read; each is named on standard error and left out.
bool copyTree(const QString &from, const QString &to)
{
    bool ok = true;
    for (const FileOps::Entry &entry : FileOps::listFolder(from)) {
        const QString source = Paths::withSeparator(from) + entry.name;
        const QString target = Paths::withSeparator(to) + entry.name;
        const QFileInfo info(source);
        if (info.isSymLink() || (!info.isDir() && !info.isFile())) {
            QTextStream(stderr) << "plodex-cli import: \"" << source
                                << "\" is not a regular file or folder; left out\n";
            continue;
        }
        if (info.isDir())
            ok = (FileOps::folderExists(target) || FileOps::createFolder(target)) && copyTree(source, target) && ok;
        else
            ok = FileOps::copyFileKeepingTime(source, target) && ok;
    }
    return ok;
}

// The identifiers of the map's sale stations; nothing when the map cannot be read (the import
// then ends with the reader's error).
std::optional<QSet<QString>> stationsOfMap(const QString &mapFile)
{
    try {
        const MapDocument map = MapDocument::load(mapFile);
        QSet<QString> identifiers;
        for (const StationRow &row : listStations(map.root(), QString()))
            identifiers.insert(row.identifier);
        return identifiers;
    } catch (const PlodexError &) {
        return std::nullopt;
    }
}
} // namespace

int runImportCommand(const QStringList &args)
{
    QString source, game, mods, logFile, temp;
    bool tempGiven = false;
    bool backup = true;
    bool priceMod = true;
    ZipLimits limits;
    FlagChooser chooser;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // An empty value is no path: taking the default instead would act on another folder.
        auto value = [&](QString &target) {
            if (i + 1 >= args.size() || args[i + 1].isEmpty())
                return false;
            target = args[++i];
            return true;
        };
        if (arg == QLatin1String("--game")) {
            if (!value(game))
                return usageError(QStringLiteral("--game needs a folder"));
        } else if (arg == QLatin1String("--mods")) {
            if (!value(mods))
                return usageError(QStringLiteral("--mods needs a folder"));
        } else if (arg == QLatin1String("--log")) {
            if (!value(logFile))
                return usageError(QStringLiteral("--log needs a file"));
        } else if (arg == QLatin1String("--temp")) {
            if (!value(temp))
                return usageError(QStringLiteral("--temp needs a folder"));
            tempGiven = true;
        } else if (arg == QLatin1String("--max-unpacked")) {
            QString size;
            if (!value(size) || (limits.maxUnpacked = parseByteSize(size)) <= 0)
                return usageError(QStringLiteral("--max-unpacked needs a size such as 700M or 6G"));
        } else if (arg == QLatin1String("--no-backup")) {
            backup = false;
        } else if (arg == QLatin1String("--no-price-mod")) {
            priceMod = false;
        } else if (arg == QLatin1String("--stations")) {
            QString stations;
            if (!value(stations))
                return usageError(QStringLiteral("--stations needs all, none or a list"));
            if (stations == QLatin1String("all")) {
                chooser.mode = FlagChooser::Mode::All;
            } else if (stations == QLatin1String("none")) {
                chooser.mode = FlagChooser::Mode::None;
            } else {
                chooser.mode = FlagChooser::Mode::List;
                for (const QString &item : stations.split(u',')) {
                    const qsizetype equals = item.indexOf(u'=');
                    const QString identifier = equals < 0 ? item : item.left(equals);
                    if (identifier.isEmpty())
                        return usageError(QStringLiteral("empty station identifier in --stations"));
                    const QString multiplier = equals < 0 ? QString() : item.mid(equals + 1);
                    if (equals >= 0 && !isDecimalNumber(multiplier))
                        return usageError(QStringLiteral("the multiplier \"%1\" of %2 in --stations is not a "
                                                         "decimal number (digits, optionally a dot and more digits)")
                                              .arg(multiplier, identifier));
                    chooser.listed.insert(identifier, multiplier);
                }
            }
        } else if (arg.startsWith(u'-') && arg.size() > 1) {
            return usageError(QStringLiteral("unknown option \"%1\"").arg(arg));
        } else if (source.isEmpty()) {
            source = arg;
        } else {
            return usageError(QStringLiteral("more than one SOURCE"));
        }
    }
    if (source.isEmpty())
        return usageError(QStringLiteral("SOURCE is missing"));
    const bool isArchive = !QFileInfo(source).isDir();
    if (isArchive && !zipIsArchive(source))
        return usageError(QStringLiteral("SOURCE must be a package archive (.pkx, .zip) or a folder holding an extracted one"));

    const StartupInfo startup = detectStartup();
    if (game.isEmpty())
        game = startup.gamePath;
    if (game.isEmpty())
        return usageError(QStringLiteral("the game folder was not found; give --game"));
    if (mods.isEmpty())
        mods = startup.modsPath;
    if (temp.isEmpty())
        temp = startup.tempPath;
    if (logFile.isEmpty())
        logFile = startup.logFile;
    // The run's paths are full paths, as the wizard's are.
    for (QString *path : {&source, &game, &mods, &temp, &logFile})
        *path = QDir::toNativeSeparators(QFileInfo(*path).absoluteFilePath());
    // The temporary folder is emptied twice: it must be one of ours, and clear of everything else.
    const QString overlap = TempFolder::overlapProblem(
        temp, {{source, !isArchive}, {game, true}, {mods, true}, {logFile, false}});
    if (!overlap.isEmpty())
        return usageError(overlap);
    if (tempGiven) {
        if (const QString problem = TempFolder::refusal(temp); !problem.isEmpty())
            return usageError(problem);
    }
    // The log is read whole and appended to: a pipe would never end, a device never stop.
    if (const QFileInfo log(logFile); log.exists() && !log.isFile())
        return usageError(QStringLiteral("the log \"%1\" is not a regular file").arg(logFile));
    if (chooser.mode == FlagChooser::Mode::List) {
        const QString mapFile = Paths::withSeparator(mapFolderFor(game)) + QStringLiteral("map01.i3d");
        if (const auto stations = stationsOfMap(mapFile)) {
            QStringList known(stations->cbegin(), stations->cend());
            known.sort();
            for (auto it = chooser.listed.cbegin(); it != chooser.listed.cend(); ++it) {
                if (!stations->contains(it.key()))
                    return usageError(QStringLiteral("the map has no station \"%1\" (it has: %2)")
                                          .arg(it.key(), known.join(u' ')));
            }
        }
    }

    QTextStream err(stderr);
    const auto refused = [&](const QString &reason) {
        err << "plodex-cli import: " << reason << "; nothing was changed\n";
        return 1;
    };
    if (const QString problem = TempFolder::adopt(temp); !problem.isEmpty())
        return refused(problem);
    try {
        ImportLog log(logFile);
        ImportState state;
        state.AG_AppPath = game;
        state.AG_ModsPath = mods;
        state.TMP_Path = temp;
        state.ImportMode = 2;
        state.AG_FruitPath = source; // what the wizard's chooser would have returned
        // One import at a time per temporary folder and per map.
        RunLock tempLock, mapLock;
        QString busy;
        if (!tempLock.take(RunLock::lockPathFor(temp), &busy))
            return refused(QStringLiteral("%1: the temporary folder \"%2\" is in use").arg(busy, temp));
        const QString mapFile = Paths::withSeparator(mapFolderFor(game)) + QStringLiteral("map01.i3d");
        if (!mapLock.take(RunLock::lockPathFor(mapFile), &busy))
            return refused(QStringLiteral("%1: the map \"%2\" is being changed").arg(busy, mapFile));
        commitBasicSetup(state, {source, mapFolderFor(game), textureFolderFor(game), backup, priceMod}, log);

        err << "  " << source << " -> " << state.AG_ImportPath << "\n" << Qt::flush;
        if (const QString problem = TempFolder::empty(state.AG_ImportPath); !problem.isEmpty()) {
            log.AddLog(mergeStoppedLine(problem));
            return refused(problem);
        }
        if (isArchive) {
            // As the extraction page does it, with the same log lines.
            ExtractionProgress extraction(source, log);
            extraction.setTotalMaximum(zipTotalSize(source));
            const ZipExtractResult extracted = zipExtract(
                source, state.AG_ImportPath,
                [&](const ZipReport &report) {
                    extraction.apply(report);
                    return true;
                },
                limits);
            if (extracted.outcome != ZipExtractResult::Done) {
                err << "plodex-cli import: the package could not be extracted; the map was not touched";
                if (!extracted.reason.isEmpty())
                    err << ": " << extracted.reason;
                err << "\n";
                return 1;
            }
        } else if (!copyTree(source, state.AG_ImportPath)) {
            err << "plodex-cli import: the package could not be copied into \"" << state.AG_ImportPath << "\"\n";
            return 1;
        }

        StderrProgress progress;
        const MergeResult result =
            runImport(state, startup.dataFolder, Clock::current(), log, progress, chooser);
        if (!result.written) {
            err << "plodex-cli import: the crop was not added: " << result.reason << "\n";
            return 1;
        }
        err << "  map written: " << state.AG_MapFile << "\n";
        return 0;
    } catch (const PlodexError &error) {
        err << "plodex-cli import: " << error.message() << "\n";
        return 1;
    }
}
