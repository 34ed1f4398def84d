#include "cli/Commands.h"
#include "cli/GameCommand.h"

#include "import/ImportLog.h"
#include "import/ImportRun.h"
#include "import/ImportSession.h"
#include "import/ImportState.h"
#include "import/Startup.h"
#include "import/Unpacking.h"
#include "map/MapDocument.h"
#include "merge/SaleStations.h"
#include "merge/TempFolder.h"
#include "platform/Clock.h"
#include "platform/ControlChars.h"
#include "platform/Error.h"
#include "platform/Interruption.h"
#include "platform/Paths.h"
#include "zip/ZipReader.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

namespace {
// The crop was added, but something asked for besides was not done.
constexpr int PartlyDone = 3;

class StderrProgress : public ImportProgress {
public:
    StderrProgress(QTextStream &err, const QString &importFolder)
        : m_err(err)
        , m_importFolder(importFolder)
    {
    }
    // The package's line waits for the first report of its work: a run that the listed stations
    // end before anything changed says only why.
    void startCrop(qsizetype index, qsizetype count, const QString &source) override
    {
        m_pending.clear();
        if (count > 1)
            m_pending += Command::tr("package %1 of %2:").arg(index + 1).arg(count) + u'\n';
        m_pending
            += QStringLiteral("  ") + source + QStringLiteral(" -> ") + m_importFolder + u'\n';
    }
    void setAction(const QString &text) override
    {
        flush();
        m_err << "  " << ControlChars::escaped(text) << Qt::endl;
    }
    void setPercent(int percent) override
    {
        flush();
        m_err << "  " << percent << " %" << Qt::endl;
    }
    // Prints the package's line when it still waits.
    void flush() { m_err << std::exchange(m_pending, QString()) << Qt::flush; }
    bool keepGoing() override { return !Interruption::requested(); }

private:
    QTextStream &m_err;
    QString m_importFolder;
    QString m_pending;
};

// The --stations choice: every row, no row, or the listed identifiers with their multipliers.
struct StationFlags {
    enum class Mode { All, None, List };
    Mode mode = Mode::All;
    QMap<QString, QString> listed; // identifier -> multiplier, empty for the default
    // Lone "ID=1,3" lists read with a decimal comma: the list and the digits after the comma.
    QList<std::pair<QString, QString>> commaLists;

    // Why the listed stations do not fit the map's (an identifier it lacks, a list read with a
    // decimal comma where the map has a station of the digits after it); empty when they fit.
    QString problem(const QList<StationChoice> &rows) const
    {
        if (mode != Mode::List)
            return QString();
        QSet<QString> stations;
        for (const StationChoice &row : rows)
            stations.insert(row.identifier);
        // "ID=1,3" was read as a multiplier; with a station "3" in the map it may be two.
        for (const auto &[list, fraction] : commaLists) {
            if (!stations.contains(fraction))
                continue;
            const QString identifier = list.section(u'=', 0, 0);
            return QCoreApplication::translate("ImportCommand",
                "--stations %1 is ambiguous: the map has a station \"%2\"; write "
                "--stations %3 for the multiplier %4, or --stations %5 --stations %2 for "
                "the two stations")
                .arg(list, fraction, identifier + u'=' + listed.value(identifier),
                    listed.value(identifier), list.section(u',', 0, 0));
        }
        QStringList known(stations.cbegin(), stations.cend());
        known.sort();
        for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
            if (!stations.contains(it.key()))
                return QCoreApplication::translate(
                    "ImportCommand", "the map has no station \"%1\" (it has: %2)")
                    .arg(it.key(), known.join(u' '));
        }
        return QString();
    }

    // Sets the plan's rows as the flags say and shows each.
    void decide(MergePlan &plan, QTextStream &err) const
    {
        QSet<QString> seen;
        for (StationChoice &row : plan.stations) {
            row.ticked = mode == Mode::All;
            if (mode == Mode::List && listed.contains(row.identifier)) {
                row.ticked = true;
                seen.insert(row.identifier);
                if (!listed[row.identifier].isEmpty())
                    row.multiplierText = listed[row.identifier];
            }
            // Names from the map: their control characters are shown escaped.
            err << "  " << (row.ticked ? "[x] " : "[ ] ") << ControlChars::escaped(row.identifier)
                << " (" << ControlChars::escaped(row.displayText) << ") "
                << ControlChars::escaped(row.multiplierText) << Qt::endl;
        }
        for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
            if (!seen.contains(it.key()))
                err << "plodex-cli import: "
                    << Command::tr("the map has no station \"%1\"").arg(it.key()) << Qt::endl;
        }
    }
};

// One --stations LIST: identifiers separated by commas, each optionally with "=MULT".
struct StationList {
    QList<std::pair<QString, QString>> stations; // identifier, multiplier (empty: the default)
    // For a lone "ID=1,3", read as the multiplier 1.3: "3", which would be a station were the
    // comma a separator.
    QString commaFraction;
    QString problem; // why the list cannot be read; empty when it can
};

// A multiplier may be written with a decimal comma only where the comma cannot part two
// stations: in a list that names one station and nothing else ("StationMill=1,3"). In a longer
// list a piece of bare digits after "ID=digits" could be either, and the list is refused with
// the two ways of writing the multiplier.
StationList readStationList(const QString &list)
{
    static const QRegularExpression digits(QStringLiteral("\\A[0-9]+\\z"));
    const auto isDigits = [](const QString &text) { return digits.match(text).hasMatch(); };
    // "ID=12": a whole multiplier a decimal comma could go on from.
    const auto hasWholeMultiplier = [&](const QString &piece) {
        const qsizetype equals = piece.indexOf(u'=');
        return equals > 0 && isDigits(piece.mid(equals + 1));
    };
    StationList read;
    const QStringList pieces = list.split(u',');
    if (pieces.size() == 2 && hasWholeMultiplier(pieces[0]) && isDigits(pieces[1])) {
        const qsizetype equals = pieces[0].indexOf(u'=');
        read.stations.append(
            { pieces[0].left(equals), pieces[0].mid(equals + 1) + u'.' + pieces[1] });
        read.commaFraction = pieces[1];
        return read;
    }
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString &piece = pieces[i];
        if (i > 0 && isDigits(piece) && hasWholeMultiplier(pieces[i - 1])) {
            QStringList withDot = pieces;
            withDot[i - 1] += u'.' + piece;
            withDot.removeAt(i);
            QStringList others = pieces;
            others.remove(i - 1, 2);
            read.problem = Command::tr(
                "in --stations %1 the comma of \"%2,%3\" may part two stations or stand "
                "for a decimal point; for the multiplier %4 write --stations %5, or give "
                "that station a --stations of its own: --stations %2,%3 --stations %6")
                               .arg(list, pieces[i - 1], piece, withDot[i - 1].section(u'=', 1),
                                   withDot.join(u','), others.join(u','));
            return read;
        }
        const qsizetype equals = piece.indexOf(u'=');
        const QString identifier = equals < 0 ? piece : piece.left(equals);
        if (identifier.isEmpty()) {
            read.problem = Command::tr("empty station identifier in --stations");
            return read;
        }
        const QString multiplier = equals < 0 ? QString() : piece.mid(equals + 1);
        if (equals >= 0 && !isDecimalNumber(multiplier)) {
            read.problem = Command::tr("the multiplier \"%1\" of %2 in --stations is not a decimal "
                                       "number (digits, optionally a dot and more digits)")
                               .arg(multiplier, identifier);
            return read;
        }
        read.stations.append({ identifier, multiplier });
    }
    return read;
}

// What the options ask for.
struct ImportOptions {
    QString game, mods, logFile, temp;
    bool tempGiven = false;
    bool backup = true;
    bool priceMod = true;
    bool allowDuplicate = false;
    bool replace = false;
    ZipLimits limits;
    StationFlags stations;
    QList<ImportSession::CropPackage> packages;
    // Where the map is, as the game finds it.
    QString mapFile;
    QString mapFolder;
};

class ImportCommand : public GameCommand {
    Q_DECLARE_TR_FUNCTIONS(ImportCommand)

public:
    ImportCommand()
        : GameCommand(QStringLiteral("import"),
            tr("add the crops of packages to the game's map, as the wizard does"),
            QStringLiteral("SOURCE [SOURCE...]"),
            tr("SOURCE is a package archive (.pkx, .zip) or a folder holding an extracted "
               "package.\n"
               "Several SOURCEs are added in one run, in the order given: one backup, one read\n"
               "and one write of the map, each crop numbered after the ones before it. All or\n"
               "nothing: when one cannot be added, the map is not changed. --stations applies\n"
               "to every crop.\n"
               "--replace updates a crop to a newer package: the crop of that name is taken out\n"
               "of the map first (as \"plodex-cli remove\" does) and the package's crop merged\n"
               "in its place, in the same one run. The files of the old crop that the new one\n"
               "neither brings nor names are kept aside as \"<file>.<stamp>\".\n"
               "Exit status 1 when the crop was not added; the reason is on standard error.\n"
               "Exit status 3 when the crop was added, but something asked for was not done\n"
               "(the price-display mod could not be copied, the temporary folder could not be\n"
               "emptied); a warning line on standard error names each.\n"))
    {
        // Names from the package and the map reach the reader's messages.
        setErrorReport(ErrorReport::PrefixedEscaped);
        for (const QCommandLineOption *option : { &m_mods, &m_temp, &m_log, &m_noBackup,
                 &m_noPriceMod, &m_stations, &m_maxUnpacked, &m_allowDuplicate, &m_replace })
            addOption(*option);
    }

protected:
    int runInGame(const QCommandLineParser &parser, QTextStream &out, QTextStream &err) override;

private:
    // Each returns the exit status of a usage error or failure it ends with, nothing to go on.
    std::optional<int> readOptions(
        const QCommandLineParser &parser, ImportOptions &options, QTextStream &err);
    std::optional<int> readStations(
        const QCommandLineParser &parser, StationFlags &stations, QTextStream &err);
    std::optional<int> readSources(
        const QCommandLineParser &parser, ImportOptions &options, QTextStream &err);
    std::optional<int> resolvePaths(
        const QCommandLineParser &parser, ImportOptions &options, QTextStream &err);
    std::optional<int> checkOverlaps(const ImportOptions &options, QTextStream &err);
    int run(const ImportOptions &options, QTextStream &err);
    int report(const ImportOptions &options, const ImportState &state,
        const ImportSession::CropsResult &result, QTextStream &err);

    const QCommandLineOption m_mods { QStringLiteral("mods"),
        tr("the game's mods folder (default: the one start-up finds)"), QStringLiteral("DIR") };
    const QCommandLineOption m_temp { QStringLiteral("temp"),
        tr("the temporary folder; it is emptied (default: as start-up finds it)"),
        QStringLiteral("DIR") };
    const QCommandLineOption m_log { QStringLiteral("log"),
        tr("the log file (default: the wizard's plodex.log)"), QStringLiteral("FILE") };
    const QCommandLineOption m_noBackup { QStringLiteral("no-backup"),
        tr("do not back up map01.i3d before changing it") };
    const QCommandLineOption m_noPriceMod { QStringLiteral("no-price-mod"),
        tr("do not copy the price-display mod into the mods folder") };
    const QCommandLineOption m_stations { QStringLiteral("stations"),
        tr("all: tick every sale station with the package's price (default)\n"
           "none: tick no sale station\n"
           "LIST: tick only the listed stations: identifiers separated by commas,\n"
           "each optionally followed by =MULT to set its multiplier (a decimal\n"
           "number such as 1.5); an identifier the map lacks is a usage error.\n"
           "A LIST of one station may write its multiplier with a decimal comma\n"
           "(StationMill=1,3 is 1.3); in a longer list such a comma could part two\n"
           "stations and is refused. Several --stations LIST add up:\n"
           "--stations StationMill=1,3 --stations StationPort=2"),
        QStringLiteral("all|none|LIST") };
    const QCommandLineOption m_maxUnpacked { QStringLiteral("max-unpacked"),
        tr("the most the package may unpack to (default 512M; K, M, G, T)"),
        QStringLiteral("SIZE") };
    const QCommandLineOption m_allowDuplicate { QStringLiteral("allow-duplicate"),
        tr("add the crop even when the map already has its foliage sublayers\n"
           "(without it such an import ends before anything is changed)") };
    const QCommandLineOption m_replace { QStringLiteral("replace"),
        tr("update the crop: when the map has a crop of the package's name, take it\n"
           "out and add the package's in its place, in one run with one backup and\n"
           "one write; a map without it just gets the crop") };
};
} // namespace

std::unique_ptr<Command> makeImportCommand()
{
    return std::make_unique<ImportCommand>();
}

int ImportCommand::runInGame(const QCommandLineParser &parser, QTextStream &, QTextStream &err)
{
    ImportOptions options;
    if (const auto status = readOptions(parser, options, err))
        return *status;
    if (const auto status = resolvePaths(parser, options, err))
        return *status;
    if (const auto status = checkOverlaps(options, err))
        return *status;
    return run(options, err);
}

std::optional<int> ImportCommand::readOptions(
    const QCommandLineParser &parser, ImportOptions &options, QTextStream &err)
{
    options.tempGiven = parser.isSet(m_temp);
    options.backup = !parser.isSet(m_noBackup);
    options.priceMod = !parser.isSet(m_noPriceMod);
    options.allowDuplicate = parser.isSet(m_allowDuplicate);
    options.replace = parser.isSet(m_replace);
    if (options.replace && options.allowDuplicate)
        return usageError(err, tr("give either --replace or --allow-duplicate"));
    // An empty value is no path: taking the default instead would act on another folder.
    const struct {
        const QCommandLineOption &option;
        QString &target;
        const char *message; // translated when told
    } paths[] = {
        { gameOption(), options.game, QT_TRANSLATE_NOOP("ImportCommand", "--game needs a folder") },
        { m_mods, options.mods, QT_TRANSLATE_NOOP("ImportCommand", "--mods needs a folder") },
        { m_log, options.logFile, QT_TRANSLATE_NOOP("ImportCommand", "--log needs a file") },
        { m_temp, options.temp, QT_TRANSLATE_NOOP("ImportCommand", "--temp needs a folder") },
    };
    for (const auto &path : paths) {
        if (!parser.isSet(path.option))
            continue;
        path.target = parser.value(path.option);
        if (path.target.isEmpty())
            return usageError(err, tr(path.message));
    }
    if (parser.isSet(m_maxUnpacked)
        && (options.limits.maxUnpacked = parseByteSize(parser.value(m_maxUnpacked))) <= 0)
        return usageError(err, tr("--max-unpacked needs a size such as 700M or 6G"));
    if (const auto status = readStations(parser, options.stations, err))
        return status;
    return readSources(parser, options, err);
}

std::optional<int> ImportCommand::readStations(
    const QCommandLineParser &parser, StationFlags &flags, QTextStream &err)
{
    const QStringList stationValues = parser.values(m_stations);
    for (const QString &stations : stationValues) {
        if (stations.isEmpty())
            return usageError(err, tr("--stations needs all, none or a list"));
        if (stations == QLatin1String("all") || stations == QLatin1String("none")) {
            if (stationValues.size() > 1)
                return usageError(
                    err, tr("--stations %1 cannot be given with another --stations").arg(stations));
            flags.mode = stations == QLatin1String("all") ? StationFlags::Mode::All
                                                          : StationFlags::Mode::None;
            continue;
        }
        flags.mode = StationFlags::Mode::List;
        const StationList list = readStationList(stations);
        if (!list.problem.isEmpty())
            return usageError(err, list.problem);
        if (!list.commaFraction.isEmpty())
            flags.commaLists.append({ stations, list.commaFraction });
        for (const auto &[identifier, multiplier] : list.stations) {
            if (flags.listed.contains(identifier))
                return usageError(
                    err, tr("the station \"%1\" is listed twice in --stations").arg(identifier));
            flags.listed.insert(identifier, multiplier);
        }
    }
    return std::nullopt;
}

std::optional<int> ImportCommand::readSources(
    const QCommandLineParser &parser, ImportOptions &options, QTextStream &err)
{
    for (const QString &given : parser.positionalArguments()) {
        if (given.isEmpty())
            return usageError(err, tr("SOURCE is missing"));
        const bool isArchive = !QFileInfo(given).isDir();
        if (const QString missing = missingFileProblem(given); !missing.isEmpty())
            return usageError(err, missing);
        if (const QString problem = isArchive ? fileReadProblem(given) : QString();
            !problem.isEmpty())
            return failure(err, problem);
        if (isArchive && !zipIsArchive(given))
            return usageError(err,
                tr("SOURCE must be a package archive (.pkx, .zip) or a folder holding an "
                   "extracted one")
                    + (parser.positionalArguments().size() > 1
                            ? QStringLiteral(": \"%1\"").arg(given)
                            : QString()));
        options.packages.append({ given, isArchive });
    }
    if (options.packages.isEmpty())
        return usageError(err, tr("SOURCE is missing"));
    return std::nullopt;
}

std::optional<int> ImportCommand::resolvePaths(
    const QCommandLineParser &parser, ImportOptions &options, QTextStream &err)
{
    const StartupInfo &startup = this->startup();
    if (options.game.isEmpty())
        options.game = gameFolder(parser);
    if (options.game.isEmpty())
        return usageError(err, tr("the game folder was not found; give --game"));
    if (options.mods.isEmpty())
        options.mods = startup.modsPath;
    if (options.temp.isEmpty())
        options.temp = startup.tempPath;
    if (options.logFile.isEmpty())
        options.logFile = startup.logFile;
    // The run's paths are full paths, as the wizard's are.
    const auto fullPath = [](const QString &path) {
        return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    };
    for (QString *path : { &options.game, &options.mods, &options.temp, &options.logFile })
        *path = fullPath(*path);
    for (ImportSession::CropPackage &package : options.packages)
        package.source = fullPath(package.source);
    // The map and its folder as the game finds them, whatever the letter case of their names.
    options.mapFile = mapFileFor(options.game);
    options.mapFolder = Paths::folderPart(options.mapFile);
    return std::nullopt;
}

std::optional<int> ImportCommand::checkOverlaps(const ImportOptions &options, QTextStream &err)
{
    // What the run reads from: the packages, archives or folders.
    QList<TempFolder::Kept> sources;
    for (const ImportSession::CropPackage &package : options.packages)
        sources.append({ package.source, !package.isArchive });
    // The temporary folder is emptied twice: it must be one of ours, and clear of everything else.
    if (const QString overlap = TempFolder::overlapProblem(options.temp,
            sources
                + QList<TempFolder::Kept> { { options.game, true }, { options.mapFolder, true },
                    { options.mapFile, false }, { options.mods, true },
                    { options.logFile, false } });
        !overlap.isEmpty())
        return usageError(err, overlap);
    if (options.tempGiven) {
        if (const QString problem = TempFolder::refusal(options.temp); !problem.isEmpty())
            return usageError(err, problem);
    }
    // The log is appended to from the start: it must be none of the files the run reads or keeps.
    if (const QString problem
        = TempFolder::fileOverlapProblem(options.logFile, QStringLiteral("the log"),
            QList<TempFolder::Kept> {
                { options.mapFile, false }, { options.mapFolder, true }, { options.mods, true } }
                + sources);
        !problem.isEmpty())
        return usageError(err, problem);
    // The log is read whole and appended to: a pipe would never end, a device never stop.
    if (const QFileInfo log(options.logFile); log.exists() && !log.isFile())
        return usageError(err, tr("the log \"%1\" is not a regular file").arg(options.logFile));
    return std::nullopt;
}

int ImportCommand::run(const ImportOptions &options, QTextStream &err)
{
    const auto refused = [&](const QString &reason) {
        return failure(err, tr("%1; nothing was changed").arg(reason));
    };
    ImportLog log(options.logFile);
    if (const QString problem = logProblem(log); !problem.isEmpty())
        return refused(problem);
    ImportState state;
    state.gameFolder = options.game;
    state.modsFolder = options.mods;
    state.tempFolder = options.temp;
    state.mode = ImportMode::Package;
    state.sourcePath = options.packages.first().source; // what the wizard's chooser returns
    // From the locks on, SIGTERM, SIGINT and SIGHUP end the run at its next safe point: the
    // temporary files are removed and the map is the old one or the new one.
    Interruption::catchRequests();
    ImportSession session(state, startup().dataFolder, log);
    const ImportSession::Refusal refusal = session.begin(options.mapFile);
    switch (refusal.kind) {
    case ImportSession::Refusal::Kind::None:
        break;
    case ImportSession::Refusal::Kind::Start:
        return refused(refusal.reason);
    case ImportSession::Refusal::Kind::TempFolderBusy:
        return refused(
            tr("%1: the temporary folder \"%2\" is in use").arg(refusal.reason, options.temp));
    case ImportSession::Refusal::Kind::MapBusy:
        return refused(
            tr("%1: the map \"%2\" is being changed").arg(refusal.reason, options.mapFile));
    }
    session.setUp({ state.sourcePath, options.mapFolder, textureFolderFor(options.game),
        options.backup, options.priceMod });

    StderrProgress progress(err, state.importFolder);
    const qsizetype count = options.packages.size();
    qsizetype current = 0;
    ImportSession::CropsRequest request;
    request.packages = options.packages;
    request.limits = options.limits;
    // An archive is unpacked as the extraction page does it, with the same log lines.
    request.observer = [](const UnpackReport &) { return !Interruption::requested(); };
    request.leftOut = [&](const QString &path) {
        err << "plodex-cli import: "
            << tr("\"%1\" is not a regular file or folder; left out").arg(path) << Qt::endl;
    };
    request.progress = &progress;
    request.checkStations
        = [&](const QList<StationChoice> &rows) { return options.stations.problem(rows); };
    request.decideStations = [&](MergePlan &plan) {
        progress.flush();
        options.stations.decide(plan, err);
    };
    request.allowDuplicate = options.allowDuplicate;
    request.duplicateFound = [&](const CropInMap &crop) {
        progress.flush();
        err << "  " << ControlChars::escaped(cropInMapReason(crop))
            << (options.allowDuplicate   ? Command::tr("; added again (--allow-duplicate)")
                       : options.replace ? Command::tr("; replaced by the package's (--replace)")
                                         : QString())
            << Qt::endl;
    };
    request.replace = options.replace;
    request.nothingToReplace = [&](const QString &crop) {
        progress.flush();
        err << "  "
            << Command::tr("the map has no crop %1 to replace; it is added (--replace)")
                   .arg(ControlChars::escaped(crop))
            << Qt::endl;
    };
    request.current = &current;
    ImportSession::CropsResult result;
    try {
        result = session.runCrops(request);
        if (result.refusedStations.isEmpty())
            progress.flush();
    } catch (const PlodexError &error) {
        progress.flush();
        // The map's write holds every crop: its error says itself what became of the map (the
        // new one can be in place when only the flush of its folder failed).
        if (count == 1 || current == count)
            throw;
        return failure(err,
            tr("%1; the map was not changed")
                .arg(tr("package %1 of %2 (%3): %4")
                         .arg(current + 1)
                         .arg(count)
                         .arg(options.packages[current].source,
                             ControlChars::escaped(error.message()))));
    }
    // The listed stations are checked against the map the run read, before anything changed.
    if (!result.refusedStations.isEmpty())
        return usageError(err, result.refusedStations);
    return report(options, state, result, err);
}

int ImportCommand::report(const ImportOptions &options, const ImportState &state,
    const ImportSession::CropsResult &result, QTextStream &err)
{
    const qsizetype count = options.packages.size();
    // With several packages, every failure names the one it came from.
    const auto ofPackage = [&](qsizetype index, const QString &message) {
        return count == 1 ? message
                          : tr("package %1 of %2 (%3): %4")
                                .arg(index + 1)
                                .arg(count)
                                .arg(options.packages[index].source, message);
    };
    if (result.failed && Interruption::requested())
        return failure(err,
            ofPackage(*result.failed,
                tr("the crop was not added: %1; the map was not changed")
                    .arg(Interruption::reason())));
    if (result.failed) {
        const qsizetype index = *result.failed;
        const QString &reason = result.placed.reason;
        QString message;
        switch (result.placed.outcome) {
        case ImportSession::Placed::Outcome::Done:
            message = count > 1
                ? tr("the crop was not added: %1; the map was not changed")
                      .arg(ControlChars::escaped(result.merge.reason))
                : tr("the crop was not added: %1").arg(ControlChars::escaped(result.merge.reason));
            break;
        case ImportSession::Placed::Outcome::Refused:
            // The crops before it have had their files copied already.
            message = index == 0 ? tr("%1; nothing was changed").arg(reason)
                                 : tr("%1; the map was not changed").arg(reason);
            break;
        case ImportSession::Placed::Outcome::ExtractFailed:
            message = reason.isEmpty()
                ? tr("the package could not be extracted; the map was not touched")
                : tr("the package could not be extracted; the map was not touched: %1").arg(reason);
            break;
        case ImportSession::Placed::Outcome::CopyFailed:
            message = tr("the package could not be copied into \"%1\"").arg(state.importFolder);
            break;
        case ImportSession::Placed::Outcome::Conflict:
            // The reason names both packages.
            return failure(err, tr("%1; nothing was changed").arg(ControlChars::escaped(reason)));
        }
        return failure(err, ofPackage(index, message));
    }
    for (const auto &[file, kept] : result.keptAside)
        err << "  " << tr("kept aside: %1 -> %2").arg(file, kept) << "\n";
    err << "  " << tr("map written: %1").arg(state.mapFile) << Qt::endl;
    // The crops are in the map; what was asked for besides and not done has its own status.
    for (const QString &missed : result.merge.notDone)
        err << "plodex-cli import: " << tr("warning: %1").arg(ControlChars::escaped(missed))
            << Qt::endl;
    return result.merge.notDone.isEmpty() ? 0 : PartlyDone;
}
