// Arbitrary bytes as a map and as a crop description: read both, merge with every station ticked,
// write the map. The description comes first, then a line "=====", then the map; without that line
// the same bytes serve as both.
#include "map/LogSink.h"
#include "map/MapDocument.h"
#include "merge/FruitMerge.h"
#include "merge/SaleStations.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {
class NullLog : public LogSink {
public:
    void addLog(const QString &) override { }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    static const QByteArray separator("\n=====\n");
    const qsizetype split = input.indexOf(separator);
    const QByteArray description = split < 0 ? input : input.left(split);
    const QByteArray map = split < 0 ? input : input.mid(split + separator.size());
    try {
        MapDocument mapDocument = MapDocument::fromBytes(map, QStringLiteral("map01.i3d"));
        MapDocument package = MapDocument::fromBytes(description, QStringLiteral("crop.i3d"));
        // No template folder exists, so a new layer's density map is never copied anywhere.
        const MergeFolders folders { QStringLiteral("/nonexistent-plodex-fuzz/map01.i3d"),
            QStringLiteral("/nonexistent-plodex-fuzz"), QString(),
            QStringLiteral("/nonexistent-plodex-fuzz/data") };
        NullLog log;
        if (applyPlan(planMerge(mapDocument, &package, folders, log), log).written)
            (void)mapDocument.toBytes();
    } catch (const PlodexError &) {
    }
    return 0;
}
