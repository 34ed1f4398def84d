/*
 * Rewrites one map file: run loads the first path as a MapDocument and saves that to the second,
 * catching nothing itself.
 */
#include "cli/Commands.h"

#include "map/MapDocument.h"
#include "platform/Error.h"

#include <QCommandLineParser>
#include <QTextStream>

namespace {
class FormatCommand : public Command {
    Q_DECLARE_TR_FUNCTIONS(FormatCommand)

public:
    FormatCommand()
        : Command(QStringLiteral("format"),
            tr("read the map IN and write it to OUT in the game's own form"),
            QStringLiteral("IN OUT"),
            tr("OUT may be IN. The map is checked while it is read; a broken map gives exit "
               "status 1.\n"))
    {
        // A failure is told as the reader's or the writer's message alone, without the verb.
        setErrorReport(ErrorReport::MessageOnly);
    }

protected:
    int run(const QCommandLineParser &parser, QTextStream &, QTextStream &err) override
    {
        const QStringList args = parser.positionalArguments();
        // One path or three end in a usage error before a file is opened.
        if (args.size() != 2)
            return usageError(err, QString());
        // save starts only once load has returned, so both paths may name one file, and an
        // exception from load leaves OUT unwritten.
        MapDocument::load(args.at(0)).save(args.at(1));
        return 0;
    }
};
} // namespace

std::unique_ptr<Command> makeFormatCommand()
{
    return std::make_unique<FormatCommand>();
}
