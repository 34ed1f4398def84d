/*
 * Finds a map's foliage layers, chooses the one that takes a new crop and looks up the File
 * element behind a layer's density map. The constructor collects the layers once, and receiving()
 * walks on from the first of them through the live siblings. The density map lookups share an
 * index built on the first call and not rebuilt, so a File element added afterwards is not found
 * through the same object.
 */
#include "merge/FoliageLayers.h"

#include "map/MapNodes.h"
#include "merge/FruitMerge.h"

#include <algorithm>
#include <cstring>

using MapNodes::intAttribute;
using MapNodes::isElement;

FoliageLayers::FoliageLayers(pugi::xml_node root)
    : m_files(root.child("Files"))
{
    pugi::xml_node level = root;
    for (const char *name : { "Scene", "TerrainTransformGroup", "Layers" }) {
        level = level.child(name);
        if (!level) {
            m_missing = name;
            // The layer list stays empty here, so first() and receiving() give a null node.
            return;
        }
    }
    for (pugi::xml_node layer : level.children()) {
        if (isElement(layer, "FoliageMultiLayer"))
            m_layers.append(layer);
    }
    if (m_layers.isEmpty())
        m_missing = "FoliageMultiLayer";
}

qint32 FoliageLayers::highestTypeIndex(pugi::xml_node layer)
{
    qint32 highest = 0;
    for (pugi::xml_node child : layer.children())
        highest = std::max(highest, intAttribute(child, "densityMapTypeIndex"));
    return highest;
}

bool FoliageLayers::isFull(pugi::xml_node layer)
{
    return highestTypeIndex(layer) >= fullLayerTypeIndex;
}

pugi::xml_node FoliageLayers::following(pugi::xml_node full)
{
    for (pugi::xml_node sibling = full.next_sibling(); sibling; sibling = sibling.next_sibling()) {
        if (!isElement(sibling, "FoliageMultiLayer"))
            break;
        // A layer with another channel count is passed over, not an end: after a full layer,
        // siblings with "3" and "4" give the second.
        if (std::strcmp(sibling.attribute("numTypeIndexChannels").value(), "4") == 0)
            return sibling;
    }
    return {};
}

pugi::xml_node FoliageLayers::receiving() const
{
    pugi::xml_node layer = first();
    while (layer && isFull(layer))
        layer = following(layer);
    return layer;
}

pugi::xml_node FoliageLayers::densityMapFile(pugi::xml_node layer, SameId sameId) const
{
    if (!layer.attribute("densityMapId"))
        return {};
    if (!m_filesById) {
        m_filesById.emplace();
        for (pugi::xml_node file : m_files.children()) {
            if (file.type() != pugi::node_element || !file.attribute("fileId")
                || !file.attribute("filename"))
                continue;
            FilesOfId &files = (*m_filesById)[intAttribute(file, "fileId")];
            // The first entry is set once while the last is overwritten: files A and B, both with
            // id 7, leave A as first and B as last.
            if (!files.first)
                files.first = file;
            files.last = file;
        }
    }
    const auto files = m_filesById->constFind(intAttribute(layer, "densityMapId"));
    if (files == m_filesById->cend())
        return {};
    return sameId == SameId::FirstCounts ? files->first : files->last;
}

QString FoliageLayers::densityMapFileName(pugi::xml_node layer, SameId sameId) const
{
    // A null node yields an empty value in pugixml, so a layer without a density map needs no
    // check.
    return QString::fromUtf8(densityMapFile(layer, sameId).attribute("filename").value());
}
