/*
 * Prints a summary of one map, as text or as one JSON object. The map is loaded and summarised
 * completely before the first output, so an error thrown while loading leaves no partial text
 * behind. The map file is only read.
 */
#include "cli/Commands.h"
#include "cli/GameCommand.h"

#include "map/MapDocument.h"
#include "merge/MapSummary.h"
#include "platform/ControlChars.h"

#include <QCommandLineParser>
#include <QTextStream>

namespace {
class ShowCommand : public GameCommand {
    Q_DECLARE_TR_FUNCTIONS(ShowCommand)

public:
    ShowCommand()
        : GameCommand(QStringLiteral("show"),
            tr("print what a map holds: crops, sale stations, highest ids"),
            QStringLiteral("[MAP]"),
            tr("Reads MAP, or the map of the game folder, and prints its foliage layers with "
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
        QString problem;
        // An empty path means that no map could be settled on; problem then holds the text for the
        // usage error.
        const QString map = mapOfArguments(parser, problem);
        if (map.isEmpty())
            return usageError(err, problem);
        const MapSummary summary = summarizeMap(MapDocument::load(map));
        if (parser.isSet(m_json)) {
            out << QString::fromUtf8(summary.toJson());
        } else {
            // Names from the map, one per line: their control characters are shown escaped.
            QStringList lines = summary.toText().split(u'\n');
            // The text is split before escaping because a line break is a control character too:
            // escaping the whole text at once would run the lines together.
            for (QString &line : lines)
                line = ControlChars::escaped(line);
            out << ControlChars::escaped(map) << "\n" << lines.join(u'\n');
        }
        out << Qt::flush;
        return 0;
    }

private:
    const QCommandLineOption m_json { QStringLiteral("json"),
        tr("one JSON object instead of text") };
};
} // namespace

std::unique_ptr<Command> makeShowCommand()
{
    return std::make_unique<ShowCommand>();
}
