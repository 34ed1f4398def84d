#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <pugixml.hpp>

#include <optional>

// The map's foliage layers as every reader of the map sees them: the FoliageMultiLayer elements
// of Scene/TerrainTransformGroup/Layers in document order, which of them are full, and the File
// element that is a layer's density map. The nodes stay valid while the map document lives; the
// view reads the map as it is when it is made (a layer added later is not in layers()).
class FoliageLayers {
public:
    explicit FoliageLayers(pugi::xml_node root);

    // The first element of Scene, TerrainTransformGroup, Layers and a first FoliageMultiLayer in
    // it that the map lacks, or nullptr when all are there.
    const char *missingElement() const { return m_missing; }

    // Every FoliageMultiLayer element of Layers, in document order (none when Layers is missing).
    const QList<pugi::xml_node> &layers() const { return m_layers; }
    pugi::xml_node first() const { return m_layers.isEmpty() ? pugi::xml_node() : m_layers[0]; }

    // The highest densityMapTypeIndex among a layer's children, 0 when none is higher.
    static qint32 highestTypeIndex(pugi::xml_node layer);
    // A layer whose highest type index has reached fullLayerTypeIndex takes no more crops.
    static bool isFull(pugi::xml_node layer);
    // The layer that takes over from a full one, if any: the first following FoliageMultiLayer
    // sibling with numTypeIndexChannels exactly "4"; a sibling of another kind ends the search.
    static pugi::xml_node following(pugi::xml_node full);
    // The layer a new crop goes into: from the first layer on, a full one hands on to the one
    // following it. Null when the last full one has none (the merge then adds a layer), or when
    // the map has no layer.
    pugi::xml_node receiving() const;

    // Which of several files of one id is the density map. The merge takes the last, as the
    // game does; what the map shows of itself ("plodex-cli show", the health check) takes the
    // first, the one an id's first definition makes.
    enum class SameId { LastCounts, FirstCounts };

    // A layer's density map: of the children of the map's Files that have both fileId and
    // filename, the one whose fileId is the layer's densityMapId. Null when the layer has no
    // densityMapId or no such file exists.
    pugi::xml_node densityMapFile(pugi::xml_node layer, SameId sameId = SameId::LastCounts) const;
    // Its filename, empty when there is none.
    QString densityMapFileName(pugi::xml_node layer, SameId sameId = SameId::LastCounts) const;

private:
    pugi::xml_node m_files;
    const char *m_missing = nullptr;
    QList<pugi::xml_node> m_layers;
    // The density map candidates by file id, made on first use: a map may hold thousands of
    // layers and files.
    struct FilesOfId {
        pugi::xml_node first;
        pugi::xml_node last;
    };
    mutable std::optional<QHash<qint32, FilesOfId>> m_filesById;
};
