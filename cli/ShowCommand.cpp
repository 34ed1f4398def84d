#include "cli/Commands.h"
#include "cli/GameCommand.h"

#include "map/MapDocument.h"
#include "merge/MapSummary.h"
#include "platform/ControlChars.h"

#include <QCommandLineParser>
#include <QTextStream>

namespace {
class ShowCommand : public GameCommand {
public:
    ShowCommand()
        : GameCommand(QStringLiteral("show"),
            QStringLiteral("print what a map holds: crops, sale stations, highest ids"),
            QStringLiteral("[MAP]"),
            QStringLiteral(
                "Reads MAP, or the map of the game folder, and prints its foliage layers with "
                "their\n"
                "sublayers, channels and room left, its sale stations with the crops they buy and\n"
                "their multipliers (lists out of step are named), and the highest file and\n"
                "material ids.\n"))
    {
        addOption(m_json);
    }

protected:
    int runInGame(const QCommandLineParser &parser, QTextStream &out, QTextStream &err) override
    {
        const QStringList positional = parser.positionalArguments();
        if (positional.size() > 1 || (parser.isSet(gameOption()) && !positional.isEmpty()))
            return usageError(err, QStringLiteral("give either --game or MAP"));
        if (gameGivenEmpty(parser))
            return usageError(err, QStringLiteral("--game needs a folder"));
        const QString map = positional.isEmpty() ? mapOfGame(parser) : positional.first();
        if (map.isEmpty())
            return usageError(
                err, QStringLiteral("the game folder was not found; give --game or MAP"));
        const MapSummary summary = summarizeMap(MapDocument::load(map));
        if (parser.isSet(m_json)) {
            out << QString::fromUtf8(summary.toJson());
        } else {
            // Names from the map, one per line: their control characters are shown escaped.
            QStringList lines = summary.toText().split(u'\n');
            for (QString &line : lines)
                line = ControlChars::escaped(line);
            out << ControlChars::escaped(map) << "\n" << lines.join(u'\n');
        }
        out << Qt::flush;
        return 0;
    }

private:
    const QCommandLineOption m_json { QStringLiteral("json"),
        QStringLiteral("one JSON object instead of text") };
};
} // namespace

std::unique_ptr<Command> makeShowCommand()
{
    return std::make_unique<ShowCommand>();
}
