#include "cli/Commands.h"

#include "app/ImportLog.h"
#include "app/ImportState.h"
#include "app/Startup.h"
#include "import/FruitMerge.h"
#include "import/MapBackups.h"
#include "import/MapDocument.h"
#include "import/MapSummary.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "platform/RunLock.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {
int usage(const char *verb, const char *synopsis, const QString &message)
{
    QTextStream(stderr) << "plodex-cli " << verb << ": " << message << "\nUsage: plodex-cli " << verb << " "
                        << synopsis << "\n";
    return 2;
}

// The words of a verb's command line: --game DIR, --log FILE, the flags and the positionals.
struct Words {
    QString game;
    QString log;
    QStringList flags;
    QStringList positional;
    QString problem;
};

Words readWords(const QStringList &args, const QStringList &valueOptions, const QStringList &flagOptions)
{
    Words words;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (valueOptions.contains(arg)) {
            if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
                words.problem = QStringLiteral("%1 needs a value").arg(arg);
                return words;
            }
            (arg == QLatin1String("--game") ? words.game : words.log) = args[++i];
        } else if (flagOptions.contains(arg)) {
            words.flags.append(arg);
        } else if (arg.startsWith(u'-') && arg.size() > 1) {
            words.problem = QStringLiteral("unknown option \"%1\"").arg(arg);
            return words;
        } else {
            words.positional.append(arg);
        }
    }
    return words;
}

// The map file of the game folder given, or of the one start-up finds; empty when neither.
QString mapOfGame(const QString &game)
{
    const QString folder = game.isEmpty() ? detectStartup().gamePath : game;
    if (folder.isEmpty())
        return QString();
    return QDir::toNativeSeparators(
        QFileInfo(Paths::withSeparator(mapFolderFor(folder)) + QStringLiteral("map01.i3d")).absoluteFilePath());
}
} // namespace

int runBackups(const QStringList &args)
{
    const char synopsis[] = "[--game DIR]";
    const Words words = readWords(args, {QStringLiteral("--game")}, {});
    if (!words.problem.isEmpty() || !words.positional.isEmpty())
        return usage("backups", synopsis, words.problem.isEmpty() ? QStringLiteral("unexpected argument") : words.problem);
    const QString map = mapOfGame(words.game);
    if (map.isEmpty())
        return usage("backups", synopsis, QStringLiteral("the game folder was not found; give --game"));
    const QList<MapBackup> backups = listBackups(map);
    if (backups.isEmpty()) {
        QTextStream(stderr) << "plodex-cli backups: " << map << " has no backups\n";
        return 0;
    }
    QTextStream out(stdout);
    for (const MapBackup &backup : backups) {
        out << backup.made.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << "  "
            << QString::number(backup.size).rightJustified(12) << " B  " << backup.path << "\n";
    }
    return 0;
}

int runRestore(const QStringList &args)
{
    const char synopsis[] = "[BACKUP] [--game DIR] [--log FILE]";
    const Words words = readWords(args, {QStringLiteral("--game"), QStringLiteral("--log")}, {});
    if (!words.problem.isEmpty() || words.positional.size() > 1)
        return usage("restore", synopsis, words.problem.isEmpty() ? QStringLiteral("more than one BACKUP") : words.problem);
    const QString map = mapOfGame(words.game);
    if (map.isEmpty())
        return usage("restore", synopsis, QStringLiteral("the game folder was not found; give --game"));
    QTextStream err(stderr);

    QString backup;
    if (words.positional.isEmpty()) {
        const QList<MapBackup> backups = listBackups(map);
        if (backups.isEmpty()) {
            err << "plodex-cli restore: " << map << " has no backups\n";
            return 1;
        }
        backup = backups.first().path;
    } else {
        // A backup's file name alone names it beside the map.
        const QString given = words.positional.first();
        backup = QFileInfo(given).isFile() || given.contains(u'/') || given.contains(u'\\')
            ? given
            : Paths::withSeparator(Paths::folderPart(map)) + given;
        backup = QDir::toNativeSeparators(QFileInfo(backup).absoluteFilePath());
    }
    if (QFileInfo(backup).canonicalFilePath() == QFileInfo(map).canonicalFilePath())
        return usage("restore", synopsis, QStringLiteral("BACKUP is the map itself"));

    RunLock lock;
    QString busy;
    if (!lock.take(RunLock::lockPathFor(map), &busy)) {
        err << "plodex-cli restore: " << busy << "; nothing was changed\n";
        return 1;
    }
    try {
        ImportLog log(words.log.isEmpty() ? detectStartup().logFile : words.log);
        QString savedAs;
        const QString problem = restoreBackup(map, backup, Clock::current(), log, &savedAs);
        if (!problem.isEmpty()) {
            err << "plodex-cli restore: " << problem << "\n";
            return 1;
        }
        err << "  " << backup << " -> " << map << "\n";
        if (!savedAs.isEmpty())
            err << "  the map that was replaced: " << savedAs << "\n";
        return 0;
    } catch (const PlodexError &error) {
        err << "plodex-cli restore: " << error.message() << "\n";
        return 1;
    }
}

int runShow(const QStringList &args)
{
    const char synopsis[] = "[--game DIR | MAP] [--json]";
    const Words words = readWords(args, {QStringLiteral("--game")}, {QStringLiteral("--json")});
    if (!words.problem.isEmpty() || words.positional.size() > 1 || (!words.game.isEmpty() && !words.positional.isEmpty()))
        return usage("show", synopsis, words.problem.isEmpty() ? QStringLiteral("give either --game or MAP") : words.problem);
    const QString map = words.positional.isEmpty() ? mapOfGame(words.game) : words.positional.first();
    if (map.isEmpty())
        return usage("show", synopsis, QStringLiteral("the game folder was not found; give --game or MAP"));
    try {
        const MapSummary summary = summarizeMap(MapDocument::load(map));
        QTextStream out(stdout);
        if (words.flags.contains(QStringLiteral("--json")))
            out << QString::fromUtf8(summary.toJson());
        else
            out << map << "\n" << summary.toText();
        return 0;
    } catch (const PlodexError &error) {
        QTextStream(stderr) << "plodex-cli show: " << error.message() << "\n";
        return 1;
    }
}
