/*
 * Checks one map and prints what is wrong with it, one finding per line or as a JSON array. The
 * map's path decides two folders, the map's own and the game's, and checkMapHealth gets both along
 * with the document. The exit status depends on the findings alone, so it is the same for both
 * forms of output.
 */
#include "cli/Commands.h"
#include "cli/GameCommand.h"

#include "map/MapDocument.h"
#include "merge/MapHealth.h"
#include "platform/ControlChars.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace {
// The game folder a map given by itself belongs to: the folder above "data/maps" when the map
// lies there (in any letter case), else the map's own folder, so that no name of the map makes
// the check look above it.
QString gameOfMapFolder(const QString &mapFolder)
{
    // "/g/Data/Maps" gives "/g": both names match without regard to case, and each cdUp climbs one
    // folder. For "/g/other/maps" the first cdUp has already moved folder when the second name
    // fails to match, so the unchanged mapFolder is returned and not folder.
    QDir folder(mapFolder);
    const QString maps = folder.dirName();
    if (maps.compare(QLatin1String("maps"), Qt::CaseInsensitive) == 0 && folder.cdUp()
        && folder.dirName().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0
        && folder.cdUp())
        return folder.absolutePath();
    return mapFolder;
}

class VerifyCommand : public GameCommand {
    Q_DECLARE_TR_FUNCTIONS(VerifyCommand)

public:
    VerifyCommand()
        : GameCommand(QStringLiteral("verify"),
            tr("report what is already wrong with a map, by line"), QStringLiteral("[MAP]"),
            tr("Reads MAP, or the map of the game folder, and prints each problem as \"LINE: "
               "text\":\n"
               "files the game does not have (names matched without regard to letter case, "
               "relative\n"
               "to the map's folder; a name leading out of the game folder is reported, not "
               "followed),\n"
               "missing density maps, file and material ids used but not defined or defined "
               "twice,\n"
               "sublayers of a foliage layer with one type index on the same channels or a "
               "type index\n"
               "beyond numTypeIndexChannels, a crop in two layers, and sale stations whose "
               "lists are\n"
               "out of step, whose multipliers are not numbers or that buy a crop no layer "
               "has.\n"
               "A MAP outside a game's data/maps folder is its own game folder.\n"
               "Exit status 0 when nothing is found, 1 when something is (or the map cannot "
               "be read).\n"))
    {
        addOption(m_json);
    }

protected:
    int runInGame(const QCommandLineParser &parser, QTextStream &out, QTextStream &err) override
    {
        QString problem;
        const QString map = mapOfArguments(parser, problem);
        if (map.isEmpty())
            return usageError(err, problem);
        const QString mapFolder = QFileInfo(map).absolutePath();
        // With no MAP argument the game folder is the one the parser's options lead to. A MAP
        // given by itself may belong to another game, so its folder is worked out from where the
        // map lies.
        const QString game = parser.positionalArguments().isEmpty()
            ? QFileInfo(gameFolder(parser)).absoluteFilePath()
            : gameOfMapFolder(mapFolder);
        // Loaded with line numbers, unlike in the show command, because each finding is reported
        // by its line.
        const QList<MapFinding> findings
            = checkMapHealth(MapDocument::loadWithLines(map), mapFolder, game);
        if (parser.isSet(m_json)) {
            // Without findings the array is still printed, as an empty one, so a reader of the
            // JSON gets a valid document either way.
            QJsonArray array;
            for (const MapFinding &finding : findings) {
                QJsonObject object;
                object[QStringLiteral("line")] = finding.line;
                object[QStringLiteral("kind")] = findingKindName(finding.kind);
                object[QStringLiteral("text")] = finding.text;
                array.append(object);
            }
            // The text of a finding is not passed through ControlChars here: JSON strings escape
            // control characters by themselves.
            out << QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
        } else {
            // Names from the map: their control characters are shown escaped.
            for (const MapFinding &finding : findings)
                out << finding.line << ": " << ControlChars::escaped(finding.text) << "\n";
        }
        out << Qt::flush;
        // Status 1 means that the check ran and found something; it is not an error of the
        // command.
        return findings.isEmpty() ? 0 : 1;
    }

private:
    const QCommandLineOption m_json { QStringLiteral("json"),
        tr("one JSON array of {line, kind, text} instead of text") };
};
} // namespace

std::unique_ptr<Command> makeVerifyCommand()
{
    return std::make_unique<VerifyCommand>();
}
