#include "cli/Commands.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <map>

namespace {
struct Verb {
    const char *usage;
    std::function<int(const QStringList &)> run;
};

const std::map<QString, Verb> &verbs()
{
    static const std::map<QString, Verb> table = {
        {QStringLiteral("detect"), {"detect", runDetect}},
        {QStringLiteral("import"),
         {"import SOURCE --game DIR [--mods DIR] [--no-backup] [--no-price-mod] [--stations all|none|LIST] "
          "[--log FILE] [--temp DIR]",
          runImportCommand}},
        {QStringLiteral("check"), {"check SOURCE", runCheckCommand}},
        {QStringLiteral("format"), {"format IN OUT", runFormat}},
        {QStringLiteral("extract"), {"extract [--log FILE] ARCHIVE DIR", runExtract}},
    };
    return table;
}

int usage(FILE *stream)
{
    QTextStream out(stream);
    out << "Usage: plodex-cli <command> [arguments]\n\nCommands:\n";
    for (const auto &[name, verb] : verbs())
        out << "  " << verb.usage << "\n";
    return stream == stderr ? 2 : 0;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Plodex"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PLODEX_VERSION));
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage(stderr);
    const QString verb = args.takeFirst();
    if (verb == QLatin1String("--help") || verb == QLatin1String("-h"))
        return usage(stdout);
    if (verb == QLatin1String("--version")) {
        QTextStream(stdout) << "plodex-cli " << PLODEX_VERSION << "\n";
        return 0;
    }
    const auto it = verbs().find(verb);
    if (it == verbs().end()) {
        QTextStream(stderr) << "plodex-cli: unknown command \"" << verb << "\"\n";
        return usage(stderr);
    }
    return it->second.run(args);
}
