#include "merge/MapHealth.h"

#include "map/MapDocument.h"
#include "map/MapNodes.h"
#include "map/NumberReader.h"
#include "merge/DensityMap.h"
#include "merge/MapSummary.h"
#include "merge/SaleStations.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// Attributes that name a File by its id; "fileId" also defines one on a File element.
constexpr const char *fileReferences[] = { "fileId", "customShaderId", "densityMapId",
    "detailMapId", "distanceMapId", "distanceMapIds", "heightMapId", "normalMapId", "weightMapId" };
// Attributes that name a Material by its id; "materialId" also defines one on a Material.
constexpr const char *materialReferences[] = { "materialId", "materialIds" };

using MapNodes::intAttribute;
using MapNodes::isElement;

// A piece of a finding's text in both of its languages; a name or a number reads the same in
// both.
struct Words {
    Words(const QString &same)
        : english(same)
        , czech(same)
    {
    }
    Words(qint64 number)
        : Words(QString::number(number))
    {
    }
    Words(const char *same)
        : Words(QString::fromUtf8(same))
    {
    }
    Words(const QString &inEnglish, const QString &inCzech)
        : english(inEnglish)
        , czech(inCzech)
    {
    }
    QString english;
    QString czech;
};

// Every finding's wording, by kind: its word for scripts and its text in English (verify) and
// Czech (the window and the log), with %1 to %9 standing for the pieces the check fills in.
// A kind with two wordings has two rows; the first gives the kind's word.
struct FindingWording {
    MapFinding::Kind kind;
    const char *name;
    const char *english;
    const char *czech;
};
using Kind = MapFinding::Kind;
constexpr FindingWording findingWordings[] = {
    { Kind::MissingFile, "missing-file", "file \"%1\" is not in the game",
        "soubor \"%1\" ve hře chybí" },
    { Kind::MissingFile, "missing-file", "File names no file", "File nejmenuje žádný soubor" },
    { Kind::FileOutsideGame, "file-outside-game", "file \"%1\" is not looked for: %2",
        "soubor \"%1\" se nehledá: %2" },
    { Kind::MissingDensityMap, "missing-density-map",
        "density map \"%1\" (fileId %2) is not in the game",
        "mapa výskytu plodin \"%1\" (fileId %2) ve hře chybí" },
    { Kind::UndefinedFileId, "undefined-file-id", "%1 \"%2\" of %3 names no %4",
        "%1 \"%2\" u %3 neodkazuje na žádný %4" },
    { Kind::FileIdDefinedTwice, "file-id-defined-twice", "%1 %2 is defined twice; the first%3",
        "%1 %2 je definováno dvakrát; %3" },
    { Kind::UndefinedMaterialId, "undefined-material-id", "%1 \"%2\" of %3 names no %4",
        "%1 \"%2\" u %3 neodkazuje na žádný %4" },
    { Kind::MaterialIdDefinedTwice, "material-id-defined-twice",
        "%1 %2 is defined twice; the first%3", "%1 %2 je definováno dvakrát; %3" },
    { Kind::TypeIndexShared, "type-index-shared",
        "\"%1\" has type index %2 on the channels of \"%3\"%4",
        "\"%1\" má číslo typu %2 na kanálech \"%3\"%4" },
    { Kind::TypeIndexBeyondChannels, "type-index-beyond-channels",
        "type index %1 of \"%2\" does not fit: numTypeIndexChannels %3 holds 0 to %4",
        "číslo typu %1 u \"%2\" se nevejde: numTypeIndexChannels %3 pojme 0 až %4" },
    { Kind::CropInTwoLayers, "crop-in-two-layers",
        "crop \"%1\" is in a second foliage layer; the first has it%2",
        "plodina \"%1\" je v druhé vrstvě porostu; první ji má%2" },
    { Kind::StationListsOutOfStep, "station-lists-out-of-step",
        "station %1 lists %2 crops but %3 multipliers",
        "výkupní místo %1 má plodin %2, ale násobků %3" },
    { Kind::MultiplierNotNumber, "multiplier-not-number",
        "station %1: multiplier \"%2\" is not a number",
        "výkupní místo %1: násobek \"%2\" není číslo" },
    { Kind::StationCropWithoutLayer, "station-crop-without-layer",
        "station %1 buys \"%2\", which no foliage layer has",
        "výkupní místo %1 vykupuje \"%2\", kterou nemá žádná vrstva porostu" },
};

// The wording of a kind: its first row, or its second for the kinds that have two.
const FindingWording &wordingOf(Kind kind, int variant = 0)
{
    for (const FindingWording &wording : findingWordings) {
        if (wording.kind == kind && variant-- == 0)
            return wording;
    }
    Q_UNREACHABLE();
}

// The pattern with %1 to %9 replaced by the pieces in one pass: a piece that holds "%2" itself
// (a name from the map) stays as written.
QString filled(const char *pattern, const QList<QString> &pieces)
{
    const QString text = QString::fromUtf8(pattern);
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] >= u'1' && text[i + 1] <= u'9'
            && text[i + 1].unicode() - u'1' < pieces.size()) {
            result += pieces[text[i + 1].unicode() - u'1'];
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

// " on line 12", or nothing when the map was read without its lines.
Words onLine(qint64 line)
{
    if (line <= 0)
        return QString();
    return { QStringLiteral(" on line %1").arg(line), QStringLiteral(" na řádku %1").arg(line) };
}

// The items of an id list ("38;39", "3, 4", "7").
QStringList idItems(const char *value)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    // Most values are a few ASCII digits: split by hand at what the pattern takes in ASCII.
    const auto isSeparator
        = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == ',' || c == ';'; };
    QStringList items;
    const char *begin = value;
    for (const char *at = value; *at; ++at) {
        if (static_cast<unsigned char>(*at) >= 0x80)
            return QString::fromUtf8(value).split(separators, Qt::SkipEmptyParts);
        if (isSeparator(*at)) {
            if (at > begin)
                items.append(QString::fromLatin1(begin, at - begin));
            begin = at + 1;
        }
    }
    if (*begin)
        items.append(QString::fromLatin1(begin));
    return items;
}

// For each channel range [first, end) of the list, the position of the first earlier range it
// overlaps, or -1. The ranges' ends cut the channels into pieces; each piece remembers the first
// range that covered it (a piece is taken once, so its remembered range is the earliest), and a
// range's answer is the smallest remembered range among its pieces: n log n for n ranges, where
// comparing each range with every earlier one grows with the square.
std::vector<qsizetype> firstEarlierOverlapping(const std::vector<std::pair<qint64, qint64>> &ranges)
{
    std::vector<qint64> cuts;
    cuts.reserve(2 * ranges.size());
    for (const auto &[first, end] : ranges) {
        cuts.push_back(first);
        cuts.push_back(end);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    const auto piece = [&cuts](qint64 channel) {
        return static_cast<size_t>(
            std::lower_bound(cuts.begin(), cuts.end(), channel) - cuts.begin());
    };
    const size_t pieces = cuts.size() - 1; // piece k: [cuts[k], cuts[k + 1])
    constexpr qsizetype none = std::numeric_limits<qsizetype>::max();
    size_t leaves = 1;
    while (leaves < pieces)
        leaves *= 2;
    std::vector<qsizetype> smallest(2 * leaves, none); // a tree of minima over the pieces
    std::vector<size_t> nextFree(pieces + 1); // the first piece not yet taken at or after k
    for (size_t k = 0; k <= pieces; ++k)
        nextFree[k] = k;
    const auto freeFrom = [&nextFree](size_t k) {
        size_t at = k;
        while (nextFree[at] != at)
            at = nextFree[at];
        while (nextFree[k] != at) {
            const size_t next = nextFree[k];
            nextFree[k] = at;
            k = next;
        }
        return at;
    };
    std::vector<qsizetype> earlier(ranges.size(), -1);
    for (size_t i = 0; i < ranges.size(); ++i) {
        const size_t from = piece(ranges[i].first);
        const size_t to = piece(ranges[i].second);
        qsizetype found = none;
        for (size_t low = from + leaves, high = to + leaves; low < high; low /= 2, high /= 2) {
            if (low & 1)
                found = std::min(found, smallest[low++]);
            if (high & 1)
                found = std::min(found, smallest[--high]);
        }
        if (found != none)
            earlier[i] = found;
        for (size_t k = freeFrom(from); k < to; k = freeFrom(k)) {
            for (size_t node = k + leaves; node > 0 && smallest[node] == none; node /= 2)
                smallest[node] = static_cast<qsizetype>(i);
            nextFree[k] = k + 1;
        }
    }
    return earlier;
}

class HealthCheck {
public:
    // Both folders are made absolute before one is expressed relative to the other, so relative
    // arguments work too. With the game in /g, a map folder /g/data/maps becomes "data/maps",
    // while /h becomes "../h" and counts as outside.
    HealthCheck(const MapDocument &map, const QString &mapFolder, const QString &gameFolder)
        : m_map(map)
        , m_gameFolder(QDir::cleanPath(QFileInfo(gameFolder).absoluteFilePath()))
    {
        const QString relative
            = QDir(m_gameFolder).relativeFilePath(QFileInfo(mapFolder).absoluteFilePath());
        // QDir answers "." when both folders are the same. Storing that as an empty string lets
        // place use the map's names without a prefix.
        m_mapInGame = relative == QLatin1String(".") ? QString() : relative;
        // The prefix is tested with its slash, so a folder called "..maps" still counts as inside.
        // The result stays absolute when no relative path exists, as between two Windows drives.
        m_mapOutsideGame = m_mapInGame == QLatin1String("..")
            || m_mapInGame.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(m_mapInGame);
    }

    // Call this once per object: the tables and the findings are not cleared, so a second run
    // would report each id as defined twice.
    QList<MapFinding> run()
    {
        const pugi::xml_node root = m_map.root();
        const MapSummary summary = summarizeMap(m_map);
        collectDefinitions(root);
        checkUses(root);
        checkLayers(summary);
        checkFiles(root);
        checkStations(summary);
        // The sort is stable, so findings on the same line keep the order in which the checks
        // added them. Without line information all lines are 0 and the list stays in the order of
        // the checks.
        std::stable_sort(m_findings.begin(), m_findings.end(),
            [](const MapFinding &a, const MapFinding &b) { return a.line < b.line; });
        return m_findings;
    }

private:
    // The element that first defined an id. Its line is kept so that a later duplicate can point
    // back to it.
    struct Definition {
        pugi::xml_node element;
        qint64 line = 0;
    };

    void add(MapFinding::Kind kind, pugi::xml_node element, std::initializer_list<Words> pieces,
        int variant = 0)
    {
        QList<QString> english;
        QList<QString> czech;
        for (const Words &piece : pieces) {
            english.append(piece.english);
            czech.append(piece.czech);
        }
        const FindingWording &wording = wordingOf(kind, variant);
        m_findings.append({ kind, m_map.lineOf(element), filled(wording.english, english),
            filled(wording.czech, czech) });
    }

    // Definitions are taken only from direct children of the root's Files and Materials. If a
    // container is missing, its null node has no children and the table stays empty.
    void collectDefinitions(pugi::xml_node root)
    {
        define(
            root.child("Files"), "File", "fileId", m_files, MapFinding::Kind::FileIdDefinedTwice);
        define(root.child("Materials"), "Material", "materialId", m_materials,
            MapFinding::Kind::MaterialIdDefinedTwice);
    }

    void define(pugi::xml_node container, const char *elementName, const char *idName,
        QHash<qint64, Definition> &defined, MapFinding::Kind twice)
    {
        for (pugi::xml_node element : container.children()) {
            if (!isElement(element, elementName) || !element.attribute(idName))
                continue;
            const qint64 id = intAttribute(element, idName);
            const Definition definition { element, m_map.lineOf(element) };
            if (const auto first = defined.constFind(id); first != defined.cend()) {
                const Words firstOne = first->line > 0
                    ? Words(QStringLiteral(" is on line %1").arg(first->line),
                        QStringLiteral("první definice je na řádku %1").arg(first->line))
                    : Words(QStringLiteral(" counts"), QStringLiteral("platí první"));
                add(twice, element, { idName, id, firstOne });
                continue;
            }
            defined.insert(id, definition);
        }
    }

    // Every element of the map, in document order, without recursion.
    void checkUses(pugi::xml_node root)
    {
        // The attributes of an element that name ids, in the order of the two lists above, each
        // found in one pass over the element's attributes.
        constexpr size_t fileNames = std::size(fileReferences);
        constexpr size_t allNames = fileNames + std::size(materialReferences);
        std::array<std::string_view, allNames> names;
        for (size_t i = 0; i < allNames; ++i)
            names[i] = i < fileNames ? fileReferences[i] : materialReferences[i - fileNames];
        std::array<pugi::xml_attribute, allNames> uses;
        std::vector<pugi::xml_node> pending { root };
        while (!pending.empty()) {
            const pugi::xml_node element = pending.back();
            pending.pop_back();
            uses.fill({});
            for (pugi::xml_attribute attribute = element.first_attribute(); attribute;
                 attribute = attribute.next_attribute()) {
                const std::string_view name(attribute.name());
                for (size_t i = 0; i < allNames; ++i) {
                    if (name.size() == names[i].size() && name == names[i] && !uses[i])
                        uses[i] = attribute;
                }
            }
            const bool isFile = isElement(element, "File");
            const bool isMaterial = isElement(element, "Material");
            for (size_t i = 0; i < allNames; ++i) {
                if (!uses[i])
                    continue;
                if (i < fileNames) {
                    if (!(isFile && i == 0))
                        checkUse(
                            element, uses[i], m_files, "File", MapFinding::Kind::UndefinedFileId);
                } else if (!(isMaterial && i == fileNames)) {
                    checkUse(element, uses[i], m_materials, "Material",
                        MapFinding::Kind::UndefinedMaterialId);
                }
            }
            for (pugi::xml_node child = element.last_child(); child;
                 child = child.previous_sibling()) {
                if (child.type() == pugi::node_element)
                    pending.push_back(child);
            }
        }
    }

    void checkUse(pugi::xml_node element, pugi::xml_attribute attribute,
        const QHash<qint64, Definition> &defined, const char *definer, MapFinding::Kind kind)
    {
        const char *name = attribute.name();
        for (const QString &item : idItems(attribute.value())) {
            if (!defined.contains(NumberReader::readInt(item)))
                add(kind, element, { name, item, element.name(), definer });
        }
    }

    // Where the game would look for a name of the map's, or why it is not looked for.
    struct Place {
        QString path; // empty when the name leads out of the game folder
        std::optional<Words> outside; // why, when it does
    };

    Place place(const QString &fileName)
    {
        QString name = fileName;
        name.replace(u'\\', u'/');
        if (m_mapOutsideGame)
            return { {},
                Words(QStringLiteral("the map lies outside the game folder"),
                    QStringLiteral("mapa leží mimo složku hry")) };
        if (QDir::isAbsolutePath(name) || name.contains(u':'))
            return { {},
                Words(
                    QStringLiteral("an absolute path"), QStringLiteral("je to absolutní cesta")) };
        const QString cleaned
            = QDir::cleanPath(m_mapInGame.isEmpty() ? name : m_mapInGame + u'/' + name);
        if (cleaned.isEmpty() || cleaned == QLatin1String(".") || cleaned == QLatin1String("..")
            || cleaned.startsWith(QLatin1String("../")))
            return { {},
                Words(QStringLiteral("leads out of the game folder"),
                    QStringLiteral("vede ven ze složky hry")) };
        const QString path = m_folderNames.resolvedBelow(m_gameFolder, cleaned);
        // Thousands of files share a handful of folders: each folder's links are followed once.
        const QString folder = Paths::folderPart(path);
        auto outside = m_folderLeadsOut.constFind(folder);
        if (outside == m_folderLeadsOut.cend())
            outside = m_folderLeadsOut.insert(folder, FileOps::leadsOutOf(folder, m_gameFolder));
        if (*outside || linksOut(path))
            return { {},
                Words(QStringLiteral("leads out of the game folder through a link"),
                    QStringLiteral("vede odkazem ven ze složky hry")) };
        return { path, std::nullopt };
    }

    // The file itself is a link that leads out of the game folder (also one that leads nowhere).
    bool linksOut(const QString &path) const
    {
        if (!FileOps::isLink(path))
            return false;
        if (FileOps::leadsOutOf(path, m_gameFolder))
            return true;
        const QString game = QFileInfo(m_gameFolder).canonicalFilePath();
        const QString target = QFileInfo(path).symLinkTarget();
        return !QFileInfo::exists(path) && !game.isEmpty() && !target.isEmpty()
            && !FileOps::isWithin(QDir::cleanPath(target), game);
    }

    // Whether the file is there under one of the names; when a name leads out of the game, the
    // finding says so and nothing is looked at.
    bool present(pugi::xml_node file, const QStringList &names, bool *reported)
    {
        for (const QString &name : names) {
            const Place where = place(name);
            if (where.outside) {
                add(MapFinding::Kind::FileOutsideGame, file, { name, *where.outside });
                *reported = true;
                return false;
            }
            if (FileOps::fileExists(where.path))
                return true;
        }
        return false;
    }

    void checkLayers(const MapSummary &summary)
    {
        QHash<QString, qint64> layerOfCrop; // name -> line of its first sublayer
        for (const MapSummary::Layer &layer : summary.layers) {
            checkDensityMap(layer);
            checkTypeIndexes(layer.element);
            QSet<QString> inThisLayer;
            for (pugi::xml_node sublayer : layer.element.children()) {
                if (!isElement(sublayer, "FoliageSubLayer"))
                    continue;
                const QString name = QString::fromUtf8(sublayer.attribute("name").value());
                m_sublayerNames.insert(name);
                if (inThisLayer.contains(name))
                    continue;
                inThisLayer.insert(name);
                if (const auto first = layerOfCrop.constFind(name); first != layerOfCrop.cend()) {
                    add(MapFinding::Kind::CropInTwoLayers, sublayer, { name, onLine(*first) });
                    continue;
                }
                layerOfCrop.insert(name, m_map.lineOf(sublayer));
            }
        }
    }

    void checkDensityMap(const MapSummary::Layer &layer)
    {
        if (layer.densityMapId < 0)
            return;
        const auto file = m_files.constFind(layer.densityMapId);
        if (file == m_files.cend())
            return; // an undefined id, reported as such
        const pugi::xml_attribute fileName = file->element.attribute("filename");
        m_densityMapFiles.insert(file->element.internal_object());
        bool reported = false;
        if (!present(
                file->element, densityMapCandidates(QString::fromUtf8(fileName.value())), &reported)
            && !reported)
            add(MapFinding::Kind::MissingDensityMap, layer.element,
                { fileName.value(), layer.densityMapId });
    }

    void checkTypeIndexes(pugi::xml_node layer)
    {
        // The largest type index the layer's type index channels can hold, when they are given.
        std::optional<qint64> largest;
        if (layer.attribute("numTypeIndexChannels")) {
            const qint32 channels = intAttribute(layer, "numTypeIndexChannels");
            largest = channels <= 0 ? 0
                : channels >= 31    ? std::numeric_limits<qint32>::max()
                                    : (qint64(1) << channels) - 1;
        }
        struct Taken {
            pugi::xml_node sublayer;
            qint32 index;
            qint64 firstChannel;
            qint64 endChannel;
            QString name;
            qint64 line;
            qsizetype sharedWith; // the first earlier one on the same channels, or -1
        };
        std::vector<Taken> taken;
        // Where each type index is taken, in document order.
        QHash<qint32, std::vector<qsizetype>> byIndex;
        for (pugi::xml_node sublayer : layer.children()) {
            if (sublayer.type() != pugi::node_element || !sublayer.attribute("densityMapTypeIndex"))
                continue;
            const qint32 index = intAttribute(sublayer, "densityMapTypeIndex");
            // Crops share a type index on different channels (a crop and its windrow); on the
            // same channels, one would be drawn as the other.
            const qint64 first = std::max(0, intAttribute(sublayer, "densityMapChannelOffset"));
            const qint64 count = std::max(1, intAttribute(sublayer, "numDensityMapChannels"));
            byIndex[index].push_back(static_cast<qsizetype>(taken.size()));
            taken.push_back({ sublayer, index, first, first + count,
                QString::fromUtf8(sublayer.attribute("name").value()), m_map.lineOf(sublayer),
                -1 });
        }
        for (const std::vector<qsizetype> &sharing : std::as_const(byIndex)) {
            if (sharing.size() < 2)
                continue;
            std::vector<std::pair<qint64, qint64>> channels;
            channels.reserve(sharing.size());
            for (const qsizetype at : sharing)
                channels.emplace_back(taken[at].firstChannel, taken[at].endChannel);
            const std::vector<qsizetype> earlier = firstEarlierOverlapping(channels);
            for (size_t i = 0; i < sharing.size(); ++i)
                taken[sharing[i]].sharedWith = earlier[i] < 0 ? -1 : sharing[earlier[i]];
        }
        for (const Taken &one : taken) {
            if (largest && (one.index < 0 || one.index > *largest))
                add(MapFinding::Kind::TypeIndexBeyondChannels, one.sublayer,
                    { one.index, one.name, layer.attribute("numTypeIndexChannels").value(),
                        *largest });
            if (one.sharedWith < 0)
                continue;
            const Taken &other = taken[one.sharedWith];
            add(MapFinding::Kind::TypeIndexShared, one.sublayer,
                { one.name, one.index, other.name, onLine(other.line) });
        }
    }

    void checkFiles(pugi::xml_node root)
    {
        for (pugi::xml_node file : root.child("Files").children()) {
            if (!isElement(file, "File") || m_densityMapFiles.contains(file.internal_object()))
                continue;
            const QString name = QString::fromUtf8(file.attribute("filename").value());
            bool reported = false;
            if (name.isEmpty())
                add(MapFinding::Kind::MissingFile, file, {}, 1);
            else if (!present(file, { name }, &reported) && !reported)
                add(MapFinding::Kind::MissingFile, file, { name });
        }
    }

    void checkStations(const MapSummary &summary)
    {
        for (const MapSummary::Station &station : summary.stations) {
            const pugi::xml_node crops = station.cropsElement;
            const pugi::xml_node multipliers = station.multipliersElement;
            const pugi::xml_node listsAt = multipliers ? multipliers : station.element;
            if (!station.listsPaired())
                add(MapFinding::Kind::StationListsOutOfStep, listsAt,
                    { station.identifier, station.crops.size(), station.multipliers.size() });
            for (const QString &multiplier : station.multipliers) {
                if (!isDecimalNumber(multiplier))
                    add(MapFinding::Kind::MultiplierNotNumber, listsAt,
                        { station.identifier, multiplier });
            }
            for (const QString &crop : station.crops) {
                if (!m_sublayerNames.contains(crop))
                    add(MapFinding::Kind::StationCropWithoutLayer, crops ? crops : station.element,
                        { station.identifier, crop });
            }
        }
    }

    const MapDocument &m_map;
    QString m_gameFolder;
    QString m_mapInGame; // the map folder, relative to the game folder ("data/maps")
    bool m_mapOutsideGame = false;
    QHash<qint64, Definition> m_files;
    QHash<qint64, Definition> m_materials;
    QSet<const void *> m_densityMapFiles; // File elements checked as density maps
    QSet<QString> m_sublayerNames;
    FileOps::FolderNames m_folderNames; // each folder of the game listed once a check
    QHash<QString, bool> m_folderLeadsOut; // whether a folder leads out of the game, by path
    QList<MapFinding> m_findings;
};

} // namespace

QString findingKindName(MapFinding::Kind kind)
{
    return QString::fromLatin1(wordingOf(kind).name);
}

// A new object per call keeps one map's tables out of the next. The findings hold texts and line
// numbers but no node handles, so the list can outlive the document.
QList<MapFinding> checkMapHealth(
    const MapDocument &map, const QString &mapFolder, const QString &gameFolder)
{
    return HealthCheck(map, mapFolder, gameFolder).run();
}
