#include "cli/Commands.h"

#include "import/MapDocument.h"
#include "platform/Error.h"

#include <QTextStream>

int runFormat(const QStringList &args)
{
    if (args.size() != 2) {
        QTextStream(stderr) << "Usage: plodex-cli format IN OUT\n";
        return 2;
    }
    try {
        MapDocument::load(args.at(0)).save(args.at(1));
    } catch (const PlodexError &error) {
        QTextStream(stderr) << error.message() << "\n";
        return 1;
    }
    return 0;
}
