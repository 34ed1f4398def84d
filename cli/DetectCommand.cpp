#include "cli/Commands.h"

#include "import/Startup.h"

#include <QCommandLineParser>
#include <QDir>
#include <QTextStream>

namespace {
class DetectCommand : public Command {
public:
    DetectCommand()
        : Command(QStringLiteral("detect"),
            QStringLiteral("print the folders the wizard's start-up finds"), QString(),
            QStringLiteral(
                "Prints one \"name: value\" line each for game (empty when the game was not "
                "found), mods,\n"
                "temp, log and data (the folder holding \".grle\", \".mod\" and \".pkx\").\n"))
    {
    }

protected:
    int run(const QCommandLineParser &parser, QTextStream &out, QTextStream &err) override
    {
        if (!parser.positionalArguments().isEmpty())
            return usageError(err, QString());
        const StartupInfo info = detectStartup();
        out << "game: " << QDir::toNativeSeparators(info.gamePath) << "\n"
            << "mods: " << QDir::toNativeSeparators(info.modsPath) << "\n"
            << "temp: " << QDir::toNativeSeparators(info.tempPath) << "\n"
            << "log: " << QDir::toNativeSeparators(info.logFile) << "\n"
            << "data: " << QDir::toNativeSeparators(info.dataFolder) << "\n"
            << Qt::flush;
        return 0;
    }
};
} // namespace

std::unique_ptr<Command> makeDetectCommand()
{
    return std::make_unique<DetectCommand>();
}
