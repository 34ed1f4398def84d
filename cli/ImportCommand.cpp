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
#include "platform/Paths.h"
#include "zip/ZipReader.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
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
    void setAction(const QString &text) override
    {
        m_err << "  " << ControlChars::escaped(text) << Qt::endl;
    }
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
            m_err << "  " << (choice.ticked ? "[x] " : "[ ] ")
                  << ControlChars::escaped(row.identifier) << " ("
                  << ControlChars::escaped(row.displayName) << ") "
                  << ControlChars::escaped(choice.multiplierText) << Qt::endl;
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

class ImportCommand : public GameCommand {
public:
    ImportCommand()
        : GameCommand(QStringLiteral("import"),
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
        // Names from the package and the map reach the reader's messages.
        setErrorReport(ErrorReport::PrefixedEscaped);
        for (const QCommandLineOption *option : { &m_mods, &m_temp, &m_log, &m_noBackup,
                 &m_noPriceMod, &m_stations, &m_maxUnpacked, &m_allowDuplicate })
            addOption(*option);
    }

protected:
    int runInGame(const QCommandLineParser &parser, QTextStream &out, QTextStream &err) override;

private:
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

int ImportCommand::runInGame(const QCommandLineParser &parser, QTextStream &, QTextStream &err)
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
        { gameOption(), game, "--game needs a folder" },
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

    const StartupInfo &startup = this->startup();
    if (game.isEmpty())
        game = gameFolder(parser);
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
        return failure(err, reason + QStringLiteral("; nothing was changed"));
    };
    if (const QString problem = ImportSession::startProblem(mapFile, temp); !problem.isEmpty())
        return refused(problem);
    ImportLog log(logFile);
    ImportState state;
    state.gameFolder = game;
    state.modsFolder = mods;
    state.tempFolder = temp;
    state.mode = ImportMode::Package;
    state.sourcePath = source; // what the wizard's chooser would have returned
    ImportSession session(state, startup.dataFolder, log);
    if (const QString busy = session.lockTempFolder(); !busy.isEmpty())
        return refused(QStringLiteral("%1: the temporary folder \"%2\" is in use").arg(busy, temp));
    if (const QString busy = session.lockMap(mapFile); !busy.isEmpty())
        return refused(QStringLiteral("%1: the map \"%2\" is being changed").arg(busy, mapFile));
    session.setUp({ source, mapFolder, textureFolderFor(game), backup, priceMod });

    err << "  " << source << " -> " << state.importFolder << "\n" << Qt::flush;
    // An archive is unpacked as the extraction page does it, with the same log lines.
    const ImportSession::Placed placed = isArchive
        ? session.unpackArchive(limits, [](const UnpackReport &) { return true; })
        : session.copyFolder(limits, [&](const QString &path) {
              err << "plodex-cli import: \"" << path
                  << "\" is not a regular file or folder; left out" << Qt::endl;
          });
    switch (placed.outcome) {
    case ImportSession::Placed::Outcome::Done:
        break;
    case ImportSession::Placed::Outcome::Refused:
        return refused(placed.reason);
    case ImportSession::Placed::Outcome::ExtractFailed:
        return failure(err,
            QStringLiteral("the package could not be extracted; the map was not touched")
                + (placed.reason.isEmpty() ? QString() : QStringLiteral(": ") + placed.reason));
    case ImportSession::Placed::Outcome::CopyFailed:
        return failure(err,
            QStringLiteral("the package could not be copied into \"%1\"").arg(state.importFolder));
    }

    StderrProgress progress(err);
    progress.allowDuplicate = parser.isSet(m_allowDuplicate);
    const MergeResult result = session.run(Clock::current(), progress, chooser);
    if (!result.written)
        return failure(
            err, QStringLiteral("the crop was not added: ") + ControlChars::escaped(result.reason));
    err << "  map written: " << state.mapFile << Qt::endl;
    // The crop is in the map; what was asked for besides and not done has its own status.
    for (const QString &missed : result.notDone)
        err << "plodex-cli import: warning: " << ControlChars::escaped(missed) << Qt::endl;
    return result.notDone.isEmpty() ? 0 : PartlyDone;
}
