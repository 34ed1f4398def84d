#include "cli/Commands.h"

#include "import/ImportLog.h"
#include "import/ImportRun.h"
#include "import/ImportState.h"
#include "import/Startup.h"
#include "import/Unpacking.h"
#include "map/MapDocument.h"
#include "merge/SaleStations.h"
#include "merge/TempFolder.h"
#include "platform/Clock.h"
#include "platform/ControlChars.h"
#include "platform/DiskSpace.h"
#include "platform/Error.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/RunLock.h"
#include "zip/ZipReader.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QSet>
#include <QTextStream>

namespace {
// The crop was added, but something asked for besides was not done.
constexpr int PartlyDone = 3;

class StderrProgress : public ImportProgress {
public:
    explicit StderrProgress(QTextStream &err)
        : m_err(err)
    {
    }
    void setAction(const QString &text) override { m_err << "  " << ControlChars::escaped(text) << Qt::endl; }
    void setPercent(int percent) override { m_err << "  " << percent << " %" << Qt::endl; }
    bool addAgain(const CropInMap &crop) override
    {
        m_err << "  " << ControlChars::escaped(cropInMapReason(crop))
              << (allowDuplicate ? "; added again (--allow-duplicate)" : "") << Qt::endl;
        return allowDuplicate;
    }
    bool allowDuplicate = false;

private:
    QTextStream &m_err;
};

// The --stations choice: every row, no row, or the listed identifiers with their multipliers.
class FlagChooser : public StationChooser {
public:
    enum class Mode { All, None, List };
    explicit FlagChooser(QTextStream &err)
        : m_err(err)
    {
    }
    Mode mode = Mode::All;
    QMap<QString, QString> listed; // identifier -> multiplier, empty for the default

    std::optional<QList<StationChoice>> choose(const QList<StationRow> &rows) override
    {
        QList<StationChoice> choices;
        QSet<QString> seen;
        for (const StationRow &row : rows) {
            StationChoice choice { mode == Mode::All, row.displayName, row.defaultMultiplier };
            if (mode == Mode::List && listed.contains(row.identifier)) {
                choice.ticked = true;
                seen.insert(row.identifier);
                if (!listed[row.identifier].isEmpty())
                    choice.multiplierText = listed[row.identifier];
            }
            // Names from the map: their control characters are shown escaped.
            m_err << "  " << (choice.ticked ? "[x] " : "[ ] ") << ControlChars::escaped(row.identifier) << " ("
                  << ControlChars::escaped(row.displayName) << ") " << ControlChars::escaped(choice.multiplierText)
                  << Qt::endl;
            choices.append(choice);
        }
        for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
            if (!seen.contains(it.key()))
                m_err << "plodex-cli import: the map has no station \"" << it.key() << "\""
                      << Qt::endl;
        }
        return choices;
    }

private:
    QTextStream &m_err;
};

// Copies a folder's content into another, as an extraction would place it: regular files and
// folders only. A link is not followed (its target could be anything on the disk, the game
// included) and a device or pipe is not read; each is named on standard error and left out.
bool copyTree(const QString &from, const QString &to, QTextStream &err)
{
    bool ok = true;
    for (const FileOps::Entry &entry : FileOps::listFolder(from)) {
        const QString source = Paths::withSeparator(from) + entry.name;
        const QString target = Paths::withSeparator(to) + entry.name;
        const QFileInfo info(source);
        if (info.isSymLink() || (!info.isDir() && !info.isFile())) {
            err << "plodex-cli import: \"" << source
                << "\" is not a regular file or folder; left out" << Qt::endl;
            continue;
        }
        if (info.isDir())
            ok = (FileOps::folderExists(target) || FileOps::createFolder(target))
                && copyTree(source, target, err) && ok;
        else
            ok = FileOps::copyFileKeepingTime(source, target) && ok;
    }
    return ok;
}

// The bytes of the regular files that copyTree copies out of a folder.
qint64 treeSize(const QString &folder)
{
    qint64 size = 0;
    for (const FileOps::Entry &entry : FileOps::listFolder(folder)) {
        const QFileInfo info(Paths::withSeparator(folder) + entry.name);
        if (info.isSymLink())
            continue;
        if (info.isDir())
            size += treeSize(info.filePath());
        else if (info.isFile())
            size += info.size();
    }
    return size;
}

// A package folder is held to what an archive is held to before it is unpacked: the bound on its
// size and the free space of the temporary folder's disk. Returns the reason, or empty.
QString folderCopyProblem(const QString &source, const QString &target, const ZipLimits &limits)
{
    const auto mib = [](qint64 bytes) {
        QLocale czech(QLocale::Czech);
        czech.setNumberOptions(QLocale::OmitGroupSeparator);
        return czech.toString(double(bytes) / double(1 << 20), 'f', 1) + QStringLiteral(" MiB");
    };
    const qint64 size = treeSize(source);
    if (limits.maxUnpacked != ZipLimits::noBound && size > limits.maxUnpacked)
        return QStringLiteral("balíček by v dočasné složce zabral %1, víc než povolených %2")
            .arg(mib(size), mib(limits.maxUnpacked));
    const qint64 free = DiskSpace::diskOf(target).available;
    if (free >= 0 && size > free)
        return QStringLiteral(
            "balíček by v dočasné složce zabral %1, na jejím disku je volných jen %2")
            .arg(mib(size), mib(free));
    return QString();
}

// Whatever ends a run once the package is in the temporary folder, the folder is left empty.
class EmptiedAtEnd {
public:
    explicit EmptiedAtEnd(const QString &folder)
        : m_folder(folder)
    {
    }
    ~EmptiedAtEnd() { TempFolder::empty(m_folder); }
    EmptiedAtEnd(const EmptiedAtEnd &) = delete;
    EmptiedAtEnd &operator=(const EmptiedAtEnd &) = delete;

private:
    QString m_folder;
};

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

class ImportCommand : public Command {
public:
    ImportCommand()
        : Command(QStringLiteral("import"),
            QStringLiteral("add the crop of a package to the game's map, as the wizard does"),
            QStringLiteral("SOURCE"),
            QStringLiteral(
                "SOURCE is a package archive (.pkx, .zip) or a folder holding an extracted "
                "package.\n"
                "Exit status 1 when the crop was not added; the reason is on standard error.\n"
                "Exit status 3 when the crop was added, but something asked for was not done\n"
                "(the price-display mod could not be copied, the temporary folder could not be\n"
                "emptied); a warning line on standard error names each.\n"))
    {
        for (const QCommandLineOption *option : { &m_game, &m_mods, &m_temp, &m_log, &m_noBackup,
                 &m_noPriceMod, &m_stations, &m_maxUnpacked, &m_allowDuplicate })
            addOption(*option);
    }

protected:
    int run(const QCommandLineParser &parser, QTextStream &out, QTextStream &err) override;

private:
    const QCommandLineOption m_game { QStringLiteral("game"),
        QStringLiteral("the game folder (default: the one start-up finds)"),
        QStringLiteral("DIR") };
    const QCommandLineOption m_mods { QStringLiteral("mods"),
        QStringLiteral("the game's mods folder (default: the one start-up finds)"),
        QStringLiteral("DIR") };
    const QCommandLineOption m_temp { QStringLiteral("temp"),
        QStringLiteral("the temporary folder; it is emptied (default: as start-up finds it)"),
        QStringLiteral("DIR") };
    const QCommandLineOption m_log { QStringLiteral("log"),
        QStringLiteral("the log file (default: the wizard's plodex.log)"), QStringLiteral("FILE") };
    const QCommandLineOption m_noBackup { QStringLiteral("no-backup"),
        QStringLiteral("do not back up map01.i3d before changing it") };
    const QCommandLineOption m_noPriceMod { QStringLiteral("no-price-mod"),
        QStringLiteral("do not copy the price-display mod into the mods folder") };
    const QCommandLineOption m_stations { QStringLiteral("stations"),
        QStringLiteral("all: tick every sale station with the package's price (default)\n"
                       "none: tick no sale station\n"
                       "LIST: tick only the listed stations: identifiers separated by commas,\n"
                       "each optionally followed by =MULT to set its multiplier (a decimal\n"
                       "number such as 1.5); an identifier the map lacks is a usage error"),
        QStringLiteral("all|none|LIST") };
    const QCommandLineOption m_maxUnpacked { QStringLiteral("max-unpacked"),
        QStringLiteral("the most the package may unpack to (default 512M; K, M, G, T)"),
        QStringLiteral("SIZE") };
    const QCommandLineOption m_allowDuplicate { QStringLiteral("allow-duplicate"),
        QStringLiteral("add the crop even when the map already has its foliage sublayers\n"
                       "(without it such an import ends before anything is changed)") };
};
} // namespace

std::unique_ptr<Command> makeImportCommand()
{
    return std::make_unique<ImportCommand>();
}

int ImportCommand::run(const QCommandLineParser &parser, QTextStream &, QTextStream &err)
{
    QString source, game, mods, logFile, temp;
    const bool tempGiven = parser.isSet(m_temp);
    const bool backup = !parser.isSet(m_noBackup);
    const bool priceMod = !parser.isSet(m_noPriceMod);
    ZipLimits limits;
    FlagChooser chooser(err);
    const auto usageError
        = [&](const QString &message) { return Command::usageError(err, message); };
    // An empty value is no path: taking the default instead would act on another folder.
    const struct {
        const QCommandLineOption &option;
        QString &target;
        const char *message;
    } paths[] = {
        { m_game, game, "--game needs a folder" },
        { m_mods, mods, "--mods needs a folder" },
        { m_log, logFile, "--log needs a file" },
        { m_temp, temp, "--temp needs a folder" },
    };
    for (const auto &path : paths) {
        if (!parser.isSet(path.option))
            continue;
        path.target = parser.value(path.option);
        if (path.target.isEmpty())
            return usageError(QString::fromLatin1(path.message));
    }
    if (parser.isSet(m_maxUnpacked)
        && (limits.maxUnpacked = parseByteSize(parser.value(m_maxUnpacked))) <= 0)
        return usageError(QStringLiteral("--max-unpacked needs a size such as 700M or 6G"));
    if (parser.isSet(m_stations)) {
        const QString stations = parser.value(m_stations);
        if (stations.isEmpty())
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
                    return usageError(
                        QStringLiteral("the multiplier \"%1\" of %2 in --stations is not a "
                                       "decimal number (digits, optionally a dot and more digits)")
                            .arg(multiplier, identifier));
                chooser.listed.insert(identifier, multiplier);
            }
        }
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return usageError(QStringLiteral("more than one SOURCE"));
    if (!positional.isEmpty())
        source = positional.first();
    if (source.isEmpty())
        return usageError(QStringLiteral("SOURCE is missing"));
    const bool isArchive = !QFileInfo(source).isDir();
    if (isArchive && !zipIsArchive(source))
        return usageError(QStringLiteral(
            "SOURCE must be a package archive (.pkx, .zip) or a folder holding an extracted one"));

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
    for (QString *path : { &source, &game, &mods, &temp, &logFile })
        *path = QDir::toNativeSeparators(QFileInfo(*path).absoluteFilePath());
    // The map and its folder as the game finds them, whatever the letter case of their names.
    const QString mapFile = mapFileFor(game);
    const QString mapFolder = Paths::folderPart(mapFile);
    // The temporary folder is emptied twice: it must be one of ours, and clear of everything else.
    const QString overlap = TempFolder::overlapProblem(temp,
        { { source, !isArchive }, { game, true }, { mapFolder, true }, { mapFile, false },
            { mods, true }, { logFile, false } });
    if (!overlap.isEmpty())
        return usageError(overlap);
    if (tempGiven) {
        if (const QString problem = TempFolder::refusal(temp); !problem.isEmpty())
            return usageError(problem);
    }
    // The log is appended to from the start: it must be none of the files the run reads or keeps.
    if (const QString problem = TempFolder::fileOverlapProblem(logFile, QStringLiteral("the log"),
            { { mapFile, false }, { mapFolder, true }, { mods, true }, { source, !isArchive } });
        !problem.isEmpty())
        return usageError(problem);
    // The log is read whole and appended to: a pipe would never end, a device never stop.
    if (const QFileInfo log(logFile); log.exists() && !log.isFile())
        return usageError(QStringLiteral("the log \"%1\" is not a regular file").arg(logFile));
    if (chooser.mode == FlagChooser::Mode::List) {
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

    const auto refused = [&](const QString &reason) {
        err << "plodex-cli import: " << reason << "; nothing was changed" << Qt::endl;
        return 1;
    };
    // A game without its map folder or map: said as such, before a lock beside it is tried.
    if (const QString problem = missingMapReason(mapFile); !problem.isEmpty())
        return refused(problem);
    if (const QString problem = TempFolder::adopt(temp); !problem.isEmpty())
        return refused(problem);
    try {
        ImportLog log(logFile);
        ImportState state;
        state.gameFolder = game;
        state.modsFolder = mods;
        state.tempFolder = temp;
        state.mode = ImportMode::Package;
        state.sourcePath = source; // what the wizard's chooser would have returned
        // One import at a time per temporary folder and per map.
        RunLock tempLock, mapLock;
        QString busy;
        if (!tempLock.take(RunLock::lockPathFor(temp), &busy))
            return refused(
                QStringLiteral("%1: the temporary folder \"%2\" is in use").arg(busy, temp));
        if (!mapLock.take(RunLock::lockPathFor(mapFile), &busy))
            return refused(
                QStringLiteral("%1: the map \"%2\" is being changed").arg(busy, mapFile));
        commitBasicSetup(
            state, { source, mapFolder, textureFolderFor(game), backup, priceMod }, log);
        const EmptiedAtEnd emptiedAtEnd(state.importFolder);

        err << "  " << source << " -> " << state.importFolder << "\n" << Qt::flush;
        if (isArchive) {
            // As the extraction page does it, with the same log lines.
            const UnpackResult unpacked = unpackArchive(
                source, state.importFolder, log, [](const UnpackReport &) { return true; },
                limits);
            if (!unpacked.folderProblem.isEmpty()) {
                log.addLog(mergeStoppedLine(unpacked.folderProblem));
                return refused(unpacked.folderProblem);
            }
            if (unpacked.extracted.outcome != ZipExtractResult::Done) {
                err << "plodex-cli import: the package could not be extracted; the map was not "
                       "touched";
                if (!unpacked.extracted.reason.isEmpty())
                    err << ": " << unpacked.extracted.reason;
                err << Qt::endl;
                return 1;
            }
        } else {
            if (const QString problem = clearUnpackFolder(state.importFolder);
                !problem.isEmpty()) {
                log.addLog(mergeStoppedLine(problem));
                return refused(problem);
            }
            if (const QString problem = folderCopyProblem(source, state.importFolder, limits);
                !problem.isEmpty()) {
                log.addLog(mergeStoppedLine(problem));
                return refused(problem);
            }
            if (!copyTree(source, state.importFolder, err)) {
                err << "plodex-cli import: the package could not be copied into \""
                    << state.importFolder << "\"" << Qt::endl;
                return 1;
            }
        }

        StderrProgress progress(err);
        progress.allowDuplicate = parser.isSet(m_allowDuplicate);
        const MergeResult result
            = runImport(state, startup.dataFolder, Clock::current(), log, progress, chooser);
        if (!result.written) {
            err << "plodex-cli import: the crop was not added: " << ControlChars::escaped(result.reason) << Qt::endl;
            return 1;
        }
        err << "  map written: " << state.mapFile << Qt::endl;
        // The crop is in the map; what was asked for besides and not done has its own status.
        for (const QString &missed : result.notDone)
            err << "plodex-cli import: warning: " << ControlChars::escaped(missed) << Qt::endl;
        return result.notDone.isEmpty() ? 0 : PartlyDone;
    } catch (const PlodexError &error) {
        err << "plodex-cli import: " << ControlChars::escaped(error.message()) << Qt::endl;
        return 1;
    }
}
