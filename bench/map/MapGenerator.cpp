/*
 * Writes an i3D map of roughly a wanted size, filled with random but seeded content, for
 * benchmarks to read. generateMap opens the file and hands it to one of two generators, whose run
 * writes the sections in document order: files and materials first, because later sections refer
 * to them by id, then scene groups until the byte count nears the target, then user attributes for
 * the rest. Text goes through one buffer that also counts the bytes, and choices come from one
 * random engine per generator. The order of the draws is therefore part of the output: one draw
 * more or less changes what follows it.
 */
#include "bench/map/MapGenerator.h"

#include <QFile>

#include <algorithm>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The file being written, a MB at a time, and the random choices of a generator.
class MapText {
public:
    // Keeps a reference to the file, which must already be open for writing and must outlive the
    // generator.
    MapText(QFile &file, uint32_t seed)
        : m_file(file)
        , m_random(seed)
    {
    }

protected:
    // Counts the text when it enters the buffer, not when it reaches the file, so the loops in run
    // can compare m_written with their target at any moment without flushing first.
    void raw(const std::string &text)
    {
        m_buffer += text;
        m_written += static_cast<qint64>(text.size());
        if (m_buffer.size() > (1 << 20))
            flush();
    }
    // The line end comes first, so the file ends where the last line ends.
    void line(const std::string &text) { raw(m_crlf ? "\r\n" + text : "\n" + text); }
    // Empties the buffer only after the file took it whole; a short or failed write throws and
    // ends the generation. Nothing flushes on destruction, so run has to call this last or the
    // final piece of up to a MB is lost.
    void flush()
    {
        if (m_file.write(m_buffer.data(), static_cast<qint64>(m_buffer.size()))
            != static_cast<qint64>(m_buffer.size()))
            throw std::runtime_error("cannot write the generated map");
        m_buffer.clear();
    }

    // Both bounds are included, and low must not be greater than high. Since each call advances
    // the shared engine, adding, removing or moving a call changes the rest of the map for a given
    // seed.
    int number(int low, int high)
    {
        return std::uniform_int_distribution<int>(low, high)(m_random);
    }
    // number gives one of the 100 values 0 to 99, so chance(35) is true for 0 to 34. 0 is never
    // true and 100 always is, but a draw is used up in either case.
    bool chance(int percent) { return number(0, 99) < percent; }
    // %g keeps six significant digits and drops trailing zeros, so coordinates vary in length as
    // 500.396 or 88.9455 do. Values nearer to zero than 0.0001 come out with an exponent, such as
    // 5e-05; the longest possible result still fits the 32 bytes.
    std::string real(double low, double high)
    {
        char text[32];
        std::snprintf(
            text, sizeof text, "%g", std::uniform_real_distribution<double>(low, high)(m_random));
        return text;
    }
    // The middle value, the height, gets a quarter of the range, which keeps the scene flat:
    // vector3(500) gives x and z within 500 of zero but y within 125.
    std::string vector3(double range)
    {
        return real(-range, range) + " " + real(-range / 4, range / 4) + " " + real(-range, range);
    }
    std::string word()
    {
        static const char *const words[]
            = { "barn", "silo", "fence", "tree", "house", "wall", "gate", "shed", "tractor",
                  "field", "road", "pole", "lamp", "bush", "rock", "water", "stable", "roof" };
        // The upper bound is the last index of the 18 words and has to follow any change to the
        // list. Such a change also alters the sparse map, which must stay as it is.
        return words[number(0, 17)];
    }
    // Two spaces a level. The level must not be negative, as the cast would turn it into an
    // enormous length.
    std::string indent(int level) { return std::string(static_cast<size_t>(level) * 2, ' '); }

public:
    // Empty until run has written the file list. The reference points into the generator, so a
    // caller that needs the name longer has to copy it while the generator lives.
    const std::string &firstDensityMap() const { return m_firstDensityMap; }

protected:
    QFile &m_file;
    // The helpers and the shuffling of ids draw from this one engine, which is what makes a map
    // repeatable from its seed.
    std::mt19937 m_random;
    std::string m_buffer;
    // Bytes produced so far, including those still in the buffer; run returns it as the size of
    // the map.
    qint64 m_written = 0;
    // Read anew by each call of line, which writes the end of the line before it. A change
    // therefore already applies to the line written last: setting it just before a section gives
    // the preceding line the new end, and the section's own last line gets the end in force at the
    // next call.
    bool m_crlf = false;
    std::string m_firstDensityMap;
};

// The benchmarks' first map. Its output must not change: earlier figures were measured on it.
class SparseGenerator : public MapText {
public:
    using MapText::MapText;

    // Returns the size in bytes, which only comes near the target: whole blocks and attributes are
    // written, and a target smaller than the fixed sections is exceeded. The counters are not
    // reset, so one generator writes one map.
    qint64 run(qint64 targetBytes)
    {
        // Real maps: a few hundred files a MB for the first MB, then mostly scene.
        const int files = static_cast<int>(std::max<qint64>(200, targetBytes / 12000));
        // One material for 25,000 bytes, but at least 100, a floor that holds up to 2.5 MB. A
        // target of 5,000,000 bytes gives 200 materials and 416 files.
        const int materials = static_cast<int>(std::max<qint64>(100, targetBytes / 25000));
        // Both counts have to be set before the first section is written, because they are the
        // upper bounds for drawing file and material references. Left at 0 they would ask number
        // for the impossible range 1 to 0.
        m_fileCount = files;
        m_materialCount = materials;

        // raw and not line, since an XML declaration has to be the very first thing in the
        // document and line would put a line end ahead of it.
        raw("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>");
        line("");
        line("");
        line("<i3D name=\"benchmark\" version=\"1.6\" xmlns:xsi=\"http://www.w3.org/2001/"
             "XMLSchema-instance\" xsi:noNamespaceSchemaLocation=\"i3d-1.6.xsd\">");
        line("  <Asset>");
        line("    <Export program=\"Scene Editor 64bit\" version=\"7.1.0\"/>");
        line("  </Asset>");
        line("");
        writeFiles(files);
        line("");
        m_crlf = true; // some maps were last saved on Windows
        writeMaterials(materials);
        m_crlf = false;
        line("");
        line("  <Shapes externalShapesFile=\"map01.i3d.shapes\">");
        line("  </Shapes>");
        line("");
        writeDynamics();
        line("");
        line("  <Scene>");
        line("    <Camera name=\"persp\" translation=\"500.396 171.525 -806.367\" "
             "rotation=\"163.112 "
             "88.9455 -180\" visibility=\"false\" nodeId=\"1001\" fov=\"60\" nearClip=\"0.1\" "
             "farClip=\"10000\" orthographicHeight=\"1\"/>");
        writeTerrain();
        // The scene fills the map up to the target, leaving room for the user attributes.
        const qint64 userAttributesBytes = std::min<qint64>(targetBytes / 50, 2'000'000);
        // The block number goes into the group names and also picks the line ends: blocks 3, 8, 13
        // and so on are written with CRLF, so one map mixes both kinds throughout its scene.
        int block = 0;
        // Checked between whole blocks only, so the scene can run past this mark by most of a
        // block. For 5,000,000 bytes the reserve is 100,000 and the last block starts below
        // 4,899,936; from 100 MB on the reserve stays at 2,000,000.
        while (m_written < targetBytes - userAttributesBytes - 64) {
            m_crlf = (block % 5) == 3;
            writeSceneBlock(block++, 3);
        }
        // The last block may have been one with CRLF; without the reset the closing sections would
        // inherit its line ends.
        m_crlf = false;
        line("  </Scene>");
        line("");
        line("  <UserAttributes>");
        // The two closing lines take 27 bytes with their line ends, so stopping 32 bytes early
        // leaves the map at most 5 bytes under the target. If the last scene block already passed
        // this mark, no user attribute is written.
        while (m_written < targetBytes - 32)
            writeUserAttribute();
        line("  </UserAttributes>");
        line("</i3D>");
        flush();
        return m_written;
    }

private:
    // Ids rise by 1 to 3 from 1, so the first file has id 2, 3 or 4 and no id occurs twice. The
    // loop index at the end of each base name keeps the names distinct too.
    void writeFiles(int count)
    {
        line("  <Files>");
        int id = 1;
        for (int i = 0; i < count; ++i) {
            id += number(1, 3); // real maps have gaps in their ids
            std::string name = "textures/" + word() + "/" + word() + std::to_string(i);
            // Files 0, 97, 194 and so on get the accented name. Each accented letter is a single
            // byte, matching the encoding in the XML declaration, so a reader that assumes UTF-8
            // meets invalid bytes here.
            if (i % 97 == 0)
                name += "_\xE9t\xE9"; // an iso-8859-1 character in a file name
            static const char *const extensions[] = { ".png", ".dds", ".grle", ".xml", ".ogg" };
            name += extensions[number(0, 4)];
            line("    <File fileId=\"" + std::to_string(id) + "\" filename=\"" + name
                + "\" relativePath=\"true\"/>");
            // Remembers the name of the file that the first foliage layer refers to. The gaps can
            // step over this id, for example from 40 to 42, and then the name stays empty.
            if (id == firstDensityMapId)
                m_firstDensityMap = name;
        }
        line("  </Files>");
    }

    // Ids run from 1 to count without gaps, so any material reference drawn from 1 to
    // m_materialCount exists. The optional parts depend on the index and not on chance: material 0
    // has them all, material 6 has the specular colour and the normal map but no shader, gloss map
    // or parameter.
    void writeMaterials(int count)
    {
        line("  <Materials>");
        for (int i = 0; i < count; ++i) {
            std::string start = "    <Material name=\"" + word() + "_mat" + std::to_string(i)
                + "\" materialId=\"" + std::to_string(i + 1) + "\" ambientColor=\"1 1 1\"";
            if (i % 3 == 0)
                start += " cosPower=\"20\" specularColor=\"1 1 1\"";
            if (i % 7 == 0)
                start += " customShaderId=\"" + std::to_string(number(1, m_fileCount)) + "\"";
            line(start + ">");
            line("      <Texture fileId=\"" + std::to_string(number(1, m_fileCount)) + "\"/>");
            if (i % 2 == 0)
                line(
                    "      <Normalmap fileId=\"" + std::to_string(number(1, m_fileCount)) + "\"/>");
            if (i % 4 == 0)
                line("      <Glossmap fileId=\"" + std::to_string(number(1, m_fileCount)) + "\"/>");
            if (i % 9 == 0)
                line("      <CustomParameter name=\"uvScale\" value=\"" + real(1, 40) + " "
                    + real(1, 40) + " 2 2\"/>");
            line("    </Material>");
        }
        line("  </Materials>");
    }

    void writeDynamics()
    {
        line("  <Dynamics>");
        for (int i = 0; i < 6; ++i) {
            line("    <ParticleSystem name=\"smokeParticleSystem_emitter" + std::to_string(i)
                + "\" dynamicId=\"" + std::to_string(360 + i)
                + "\" type=\"sprite\" rate=\"0.002\" lifespan=\"5000\" maxCount=\"30\" "
                  "speed=\"0.0005\" speedRandom=\"0\" tangentSpeed=\"0.15\" normalSpeed=\"1\" "
                  "spriteScaleX=\"0.5\" spriteScaleY=\"0.5\" materialId=\""
                + std::to_string(number(1, m_materialCount)) + "\">");
            line("      <Gravity force=\"0 -1.5 0\"/>");
            line("    </ParticleSystem>");
        }
        line("  </Dynamics>");
    }

    // The layer, height and density map ids are computed, not looked up in the file list, so the
    // numbers here and firstDensityMapId have to be changed together.
    void writeTerrain()
    {
        line("    <TerrainTransformGroup name=\"terrain\" static=\"true\" collisionMask=\"524255\" "
             "nodeId=\"1004\" heightMapId=\"1\" patchSize=\"65\" maxLODDistance=\"1000\" "
             "heightScale=\"255\" unitsPerPixel=\"2\" lodBlendStart=\"200\" lodBlendEnd=\"300\">");
        line("      <Layers>");
        // Each layer takes four ids in a row, from 4i + 3 to 4i + 6: layer 0 uses 3 to 6 and layer
        // 8 uses 35 to 38. The ranges do not overlap and end below 41, where the density maps
        // begin.
        for (int i = 0; i < 9; ++i)
            line("        <Layer name=\"" + word() + std::to_string(i) + "\" detailMapId=\""
                + std::to_string(4 * i + 5) + "\" normalMapId=\"" + std::to_string(4 * i + 6)
                + "\" unitSize=\"10\" weightMapId=\"" + std::to_string(4 * i + 3)
                + "\" distanceMapId=\"" + std::to_string(4 * i + 4)
                + "\" attributes=\"0.155 0.082 0.037 1 1\" priority=\"" + std::to_string(i)
                + "\"/>");
        line("        <LayerCombiner defaultDepthScale=\"0\" defaultSharpness=\"1\">");
        for (int i = 0; i < 12; ++i)
            line("          <LayerPair base=\"" + word() + "\" top=\"" + word()
                + "\" depthScale=\"0.8\" sharpness=\"3\"/>");
        line("        </LayerCombiner>");
        static const char *const crops[] = { "wheat", "barley", "rape", "maize", "grass",
            "sunflower", "potato", "sugarBeet", "dryGrass" };
        // The density map ids go up in threes: 41, 44, 47 and so on to 80 for the last layer.
        for (int layer = 0; layer < 14; ++layer) {
            // The first three layers hold several crops told apart by a type index; their 12
            // sublayers are numbered from 1 and store their own channels after the first 4. The
            // other layers have no type index and so leave both attributes out.
            const bool typed = layer < 3;
            line("        <FoliageMultiLayer densityMapId=\"" + std::to_string(41 + layer * 3)
                + "\" numChannels=\"" + (typed ? "9" : "1") + "\" numTypeIndexChannels=\""
                + (typed ? "4" : "0") + "\" compressionChannels=\"4\">");
            // The random count is drawn only for the untyped layers. Drawing it for the typed ones
            // as well would shift the random sequence and change the rest of the map.
            const int sublayers = typed ? 12 : number(1, 3);
            for (int s = 0; s < sublayers; ++s) {
                // Nine crop names serve up to 12 sublayers, so the later ones get their number
                // appended: sublayer 9 becomes wheat9 and 11 becomes rape11, which keeps the names
                // within a layer distinct.
                std::string sub = "          <FoliageSubLayer name=\"" + std::string(crops[s % 9])
                    + (s >= 9 ? std::to_string(s) : "") + "\"";
                if (typed)
                    sub += " densityMapTypeIndex=\"" + std::to_string(s + 1)
                        + "\" densityMapChannelOffset=\"4\"";
                sub += " numDensityMapChannels=\"4\" materialId=\""
                    + std::to_string(number(1, m_materialCount))
                    + "\" cellSize=\"8\" viewDistance=\"80\" objectMask=\"16711935\" "
                      "decalLayer=\"0\" distanceMapIds=\";42;43;44;45;45;45;46;47\" "
                      "atlasSize=\"1\" atlasOffsets=\"1 0\" numBlocksPerUnitDefault=\"1.5\" "
                      "width=\";0.25;0.5;0.9;1.9;1.9\" height=\";0.25;0.5;0.9;1.3\" "
                      "texCoords=\";0 0 1 1\" widthVariance=\"0.1\" heightVariance=\"0.2\" "
                      "horizontalPositionVariance=\"0.5\" numStates=\"9\" "
                      "blockShapeId=\";1;2;3;4;4;4;5;6;\"/>";
                line(sub);
            }
            line("        </FoliageMultiLayer>");
        }
        line("      </Layers>");
        line("    </TerrainTransformGroup>");
    }

    // Only builds the tag; the caller writes it. With children the tag is left open, and the
    // caller has to write the child shapes and the closing tag itself.
    std::string shape(int level, bool withChildren)
    {
        // The name carries the number before this shape's id (the maps of earlier builds do).
        const auto nameNumber = m_shapeId;
        // Raised before use, so ids start at 1; the first shape has id 1 and a name ending in 0.
        const auto id = ++m_shapeId;
        std::string text = indent(level) + "<Shape shapeId=\"" + std::to_string(id) + "\" name=\""
            + word() + std::to_string(nameNumber) + "\"";
        if (number(0, 3) != 0)
            text += " translation=\"" + vector3(500) + "\"";
        if (number(0, 2) == 0)
            text += " rotation=\"" + vector3(180) + "\"";
        if (number(0, 5) == 0)
            text += " scale=\"" + real(0.5, 2) + " 1 " + real(0.5, 2) + "\"";
        if (number(0, 1) == 0)
            text += " static=\"true\"";
        if (number(0, 4) == 0)
            text += " clipDistance=\"" + std::to_string(number(50, 500)) + "\"";
        // Node ids come from the counter that groups and lights use too, so a node id is not
        // shared between them, while shape ids are counted apart.
        text += " nodeId=\"" + std::to_string(++m_nodeId) + "\" materialIds=\""
            + std::to_string(number(1, m_materialCount))
            + "\" castsShadows=\"true\" receiveShadows=\"true\"";
        if (number(0, 6) == 0)
            text += " nonRenderable=\"true\"";
        return text + (withChildren ? ">" : "/>");
    }

    // One group of the scene, nested several levels deep like the game's placeables.
    void writeSceneBlock(int block, int level)
    {
        line(indent(level) + "<TransformGroup name=\"" + word() + "s" + std::to_string(block)
            + "\" nodeId=\"" + std::to_string(++m_nodeId) + "\">");
        // Blocks 0, 11, 22 and so on carry an XML comment, so a reader has to cope with comments
        // between elements.
        if (block % 11 == 0)
            line(indent(level + 1) + "<!-- " + word() + " group " + std::to_string(block)
                + ", placed by hand -->");
        writeGroupContent(level + 1, number(4, 9));
        line(indent(level) + "</TransformGroup>");
    }

    // Writes 2 to 6 items and calls itself for inner groups, with depthLeft falling by one each
    // time, which ends the recursion. With 4 items on average and 3 in 10 of them groups, a group
    // holds about 1.2 further groups, so block size grows with depth; raising either figure makes
    // blocks grow much faster.
    void writeGroupContent(int level, int depthLeft)
    {
        const int items = number(2, 6);
        for (int i = 0; i < items; ++i) {
            const int kind = number(0, 9);
            // Of ten kinds, three are groups, two are shapes with children, one is a light and
            // four are plain shapes. At depth 0 the first five fail their depth test and fall
            // through to the last branch, so only lights and plain shapes remain.
            if (kind < 3 && depthLeft > 0) {
                line(indent(level) + "<TransformGroup name=\"" + word() + "\" translation=\""
                    + vector3(300) + "\" nodeId=\"" + std::to_string(++m_nodeId) + "\">");
                writeGroupContent(level + 1, depthLeft - 1);
                line(indent(level) + "</TransformGroup>");
            } else if (kind < 5 && depthLeft > 0) {
                line(shape(level, true));
                for (int c = number(1, 3); c > 0; --c)
                    line(shape(level + 1, false));
                line(indent(level) + "</Shape>");
            } else if (kind == 5) {
                // Taken once and kept, because the light carries the same number in its name and
                // its node id; raising the counter twice would make them differ.
                const std::string id = std::to_string(++m_nodeId);
                line(indent(level) + "<Light name=\"lamp" + id + "\" translation=\"" + vector3(5)
                    + "\" rotation=\"-90 0 0\" nodeId=\"" + id
                    + "\" type=\"spot\" color=\"1 0.9 0.7\" emitDiffuse=\"true\" "
                      "emitSpecular=\"true\" decayRate=\"1\" range=\"25\" coneAngle=\"120\"/>");
            } else {
                line(shape(level, false));
            }
        }
    }

    void writeUserAttribute()
    {
        line(
            "    <UserAttribute nodeId=\"" + std::to_string(number(1000, m_nodeId + 1000)) + "\">");
        line("      <Attribute name=\"onCreate\" type=\"scriptCallback\" value=\"" + word()
            + ".onCreate\"/>");
        line("    </UserAttribute>");
    }

    static constexpr int firstDensityMapId = 41; // as writeTerrain names it
    int m_fileCount = 0;
    int m_materialCount = 0;
    // The first id handed out is 2001, which stays clear of the fixed ids 1001 and 1004 of the
    // camera and the terrain.
    int m_nodeId = 2000;
    int m_shapeId = 0;
};

// A map shaped like the real ones measured in bench/README.md. Most of the file is the scene:
// placeables, each a group holding groups, shapes with their collision, trigger and detail shapes
// and now and then a light, nested as deep as the real maps go; the user attributes come last.
// No comments, no text content, nothing outside ASCII.
class RealGenerator : public MapText {
public:
    // The flag belongs to the base class and so cannot stand in the initialiser list. It is not
    // changed afterwards: a map of this kind has one sort of line end from start to finish.
    RealGenerator(QFile &file, uint32_t seed, bool crlf)
        : MapText(file, seed)
    {
        m_crlf = crlf;
    }

    // The order of the calls matters: writeFiles and writeMaterials fill the id lists that the
    // later sections draw from, and an empty list would give number an invalid range. The lists
    // and counters are not reset, so a generator is good for one run.
    qint64 run(qint64 targetBytes)
    {
        // The shared fixtures give Files and Materials 2 to 11 % of the file each; a large map
        // holds more of them, though not in proportion.
        const int files = static_cast<int>(std::clamp<qint64>(targetBytes / 20000, 250, 50000));
        // One material for 40,000 bytes and one file for 20,000, each within limits: 100,000,000
        // bytes give 2,500 materials and 5,000 files. The lower limits apply below about 5 MB, the
        // upper ones from 1,000,000,000 bytes.
        const int materials = static_cast<int>(std::clamp<qint64>(targetBytes / 40000, 120, 25000));

        raw("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>");
        line("");
        line("<i3D name=\"untitled\" version=\"1.6\" xmlns:xsi=\"http://www.w3.org/2001/"
             "XMLSchema-instance\" xsi:noNamespaceSchemaLocation=\"i3d-1.6.xsd\">");
        line("  <Asset>");
        line("    <Export program=\"Scene Editor 64bit\" version=\"7.1.0\"/>");
        line("  </Asset>");
        line("");
        writeFiles(files);
        line("");
        writeMaterials(materials);
        line("");
        line("  <Shapes externalShapesFile=\"map01.i3d.shapes\">");
        line("  </Shapes>");
        line("");
        writeDynamics();
        line("");
        line("  <Scene>");
        line("    <Camera name=\"persp\" translation=\"500.396 171.525 -806.367\" "
             "rotation=\"163.112 "
             "88.9455 -180\" visibility=\"false\" nodeId=\""
            + node()
            + "\" fov=\"60\" "
              "nearClip=\"0.1\" farClip=\"10000\" orthographicHeight=\"1\"/>");
        line("    <Light name=\"sun\" translation=\"0 400 0\" rotation=\"-35.3926 51.396 20.8053\" "
             "objectMask=\"33488896\" nodeId=\""
            + node()
            + "\" type=\"directional\" "
              "color=\"1 1 1\" emitDiffuse=\"true\" emitSpecular=\"true\" castShadowMap=\"true\" "
              "depthMapBias=\"0.001\" depthMapResolution=\"2048\" shadowFarDistance=\"120\" "
              "numShadowMapSplits=\"3\" decayRate=\"1\" range=\"10000\"/>");
        writeTerrain();
        // A twentieth of the target is kept for the user attributes. For 10,000,000 bytes no new
        // placeable starts once 9,500,000 are written, though the last one may end beyond that.
        const qint64 userAttributesBytes = targetBytes / 20;
        while (m_written < targetBytes - userAttributesBytes)
            writePlaceable(2);
        line("  </Scene>");
        line("");
        line("  <UserAttributes>");
        // The stations are written whatever the size already is, so even a very small map has
        // them. They and the other attributes come after the scene because they pick from the node
        // ids handed out there.
        writeStations();
        // The closing lines take 33 bytes with CRLF and 29 with LF, so the 40 held back leave the
        // map at most 7 or 11 bytes short of the target.
        while (m_written < targetBytes - 40)
            writeUserAttribute();
        line("  </UserAttributes>");
        line("");
        line("</i3D>");
        // Gives the last tag its line end; without this call the file would stop right after it,
        // as the sparse map does.
        line("");
        flush();
        return m_written;
    }

private:
    // The bound is the last index of the 35 names and has to follow the list. Names repeat
    // throughout a map, even with the random numbers added to them; only ids identify an element.
    std::string name()
    {
        static const char *const names[] = { "feedingTrough", "cowBarn", "silo", "fenceWood",
            "treeBeech", "houseSmall", "wall", "gateDouble", "shed", "fieldBorder", "roadSign",
            "pole", "streetLamp", "bush", "rock", "waterPlane", "stable", "roof", "window", "door",
            "chimney", "hayLoft", "grainBin", "pallet", "crate", "bench", "mailbox", "tipTrigger",
            "powerLine", "trafficCone", "decal", "woodPile", "strawBale", "barrel", "ladder" };
        return names[number(0, 34)];
    }
    // Hands out a new id with each call, whereas fileId and materialId pick one that exists.
    // Elements take their id as their opening tag is built, so node ids rise in document order.
    std::string node() { return std::to_string(++m_nodeId); }
    // Picks from the list because the ids have gaps: a number drawn between 1 and the count could
    // name a file that does not exist. The list must have been filled by writeFiles.
    std::string fileId() { return std::to_string(m_fileIds[number(0, int(m_fileIds.size()) - 1)]); }
    std::string materialId()
    {
        return std::to_string(m_materialIds[number(0, int(m_materialIds.size()) - 1)]);
    }
    // Rotations in real maps are mostly about one axis, some with an editor's rounding noise.
    std::string rotation()
    {
        // Of 100 values, 55 turn about the middle axis only, 25 about all three, and 20 add tiny
        // amounts on the outer axes to a turn about the middle one.
        const int kind = number(0, 99);
        if (kind < 55)
            return "0 " + real(-180, 180) + " 0";
        if (kind < 80)
            return real(-180, 180) + " " + real(-90, 90) + " " + real(-180, 180);
        return real(1, 9) + "e-06 " + real(-180, 180) + " " + real(-9, 9) + "e-05";
    }

    // Ids from 1 with gaps, in an order of their own, as the editor leaves them.
    std::vector<int> scatteredIds(int count)
    {
        // Steps of 2, 1 and 3 give the ids 2, 3 and 6. A step is at least 1, so no id occurs
        // twice, and the highest is about twice the count on average.
        std::vector<int> ids(static_cast<size_t>(count));
        int id = 0;
        for (int &each : ids)
            each = (id += number(1, 3));
        // Shuffled with the generator's own engine, so the order too repeats with the seed.
        // Readers of the map cannot rely on ascending ids.
        std::shuffle(ids.begin(), ids.end(), m_random);
        return ids;
    }

    // Needs a count of at least 13 for the height map, the ten density maps and the two shaders,
    // which take ids without checking the end of the list; run asks for 250 or more.
    void writeFiles(int count)
    {
        m_fileIds = scatteredIds(count);
        line("  <Files>");
        // The terrain's files first: its height map, the density maps of the foliage layers and
        // the foliage shaders, which a merged crop refers to by name.
        size_t at = 0;
        // Writes one entry with the next unused id and returns that id, so the terrain's files can
        // be referred to later although their ids are random.
        const auto file = [&](const std::string &fileName) {
            line("    <File fileId=\"" + std::to_string(m_fileIds[at++]) + "\" filename=\""
                + fileName + "\" relativePath=\"true\"/>");
            return m_fileIds[at - 1];
        };
        m_heightMapId = file("map01/map01_dem.png");
        for (int layer = 0; layer < foliageLayers; ++layer)
            m_densityMapIds.push_back(
                file("map01/foliage" + std::to_string(layer) + "_density.png"));
        // Has to match the name the loop gives layer 0, since it is what the caller of generateMap
        // gets as the first density map.
        m_firstDensityMap = "map01/foliage0_density.png";
        file("shaders/wheatFoliageShader.xml");
        file("shaders/cuttedWheatFoliageShader.xml");
        static const char *const kinds[] = { "diffuse", "normal", "specular", "alpha", "mask" };
        static const char *const extensions[] = { ".png", ".dds", ".dds", ".dds", ".ogg" };
        while (at < m_fileIds.size()) {
            // One draw picks both the kind and the extension, so the two arrays are read in pairs:
            // 0 gives diffuse.png and 2 gives specular.dds. They must keep the same length and
            // order.
            const int kind = number(0, 4);
            file("../objects/" + name() + "/" + name() + std::to_string(number(1, 40)) + "_"
                + kinds[kind] + extensions[kind]);
        }
        line("  </Files>");
    }

    void writeMaterials(int count)
    {
        // The list is filled in full before the first material, and the loop follows its shuffled
        // order, so material ids appear in the document out of sequence.
        m_materialIds = scatteredIds(count);
        line("  <Materials>");
        for (int materialId : m_materialIds) {
            std::string start = "    <Material name=\"" + name() + "_mat"
                + std::to_string(number(1, 99)) + "\" materialId=\"" + std::to_string(materialId)
                + "\" ambientColor=\"1 1 1\"";
            if (chance(35))
                start += " cosPower=\"20\" specularColor=\"" + real(0, 1) + " " + real(0, 1) + " "
                    + real(0, 1) + "\"";
            if (chance(15))
                start += " customShaderId=\"" + fileId() + "\"";
            line(start + ">");
            line("      <Texture fileId=\"" + fileId() + "\"/>");
            if (chance(50))
                line("      <Normalmap fileId=\"" + fileId() + "\"/>");
            if (chance(25))
                line("      <Glossmap fileId=\"" + fileId() + "\"/>");
            if (chance(15))
                line("      <CustomParameter name=\"uvScale\" value=\"" + real(1, 40) + " "
                    + real(1, 40) + " 2 2\"/>");
            line("    </Material>");
        }
        line("  </Materials>");
    }

    void writeDynamics()
    {
        line("  <Dynamics>");
        for (int i = 0; i < 4; ++i) {
            line("    <ParticleSystem name=\"smokeParticleSystem_emitter" + std::to_string(i)
                + "\" dynamicId=\"" + std::to_string(360 + i)
                + "\" type=\"sprite\" rate=\"0.002\" lifespan=\"5000\" maxCount=\"30\" "
                  "speed=\"0.0005\" speedRandom=\"0\" tangentSpeed=\"0.15\" normalSpeed=\"1\" "
                  "spriteScaleX=\"0.5\" spriteScaleY=\"0.5\" materialId=\""
                + materialId() + "\">");
            line("      <Gravity force=\"0 -1.5 0\"/>");
            line("    </ParticleSystem>");
        }
        line("  </Dynamics>");
    }

    // The first foliage layer has room for more crops, as in most real maps; the others hold a
    // plant or two each and no type indices.
    void writeTerrain()
    {
        line(
            "    <TerrainTransformGroup name=\"terrain\" static=\"true\" collisionMask=\"1048575\" "
            "nodeId=\""
            + node() + "\" heightMapId=\"" + std::to_string(m_heightMapId)
            + "\" patchSize=\"65\" maxLODDistance=\"1000\" heightScale=\"255\" "
              "unitsPerPixel=\"2\" lodBlendStart=\"100\" lodBlendEnd=\"400\">");
        line("      <Layers>");
        for (int i = 0; i < 8; ++i)
            line("        <Layer name=\"" + name() + "\" detailMapId=\"" + fileId()
                + "\" normalMapId=\"" + fileId() + "\" unitSize=\"10\" weightMapId=\"" + fileId()
                + "\" distanceMapId=\"" + fileId()
                + "\" attributes=\"0.247 0.191 0.145 1\" priority=\"" + std::to_string(i) + "\"/>");
        line("        <LayerCombiner defaultDepthScale=\"0\" defaultSharpness=\"1\">");
        for (int i = 0; i < 10; ++i)
            line("          <LayerPair base=\"" + name() + "\" top=\"" + name()
                + "\" depthScale=\"0.8\" sharpness=\"3\"/>");
        line("        </LayerCombiner>");
        static const char *const crops[]
            = { "wheat", "barley", "rape", "maize", "potato", "sugarBeet", "sunflower", "grass" };
        // The density map ids were stored in layer order by writeFiles, which uses the same
        // foliageLayers, so the layer number finds the right one.
        for (int layer = 0; layer < foliageLayers; ++layer) {
            const bool typed = layer == 0;
            line("        <FoliageMultiLayer densityMapId=\""
                + std::to_string(m_densityMapIds[static_cast<size_t>(layer)]) + "\" numChannels=\""
                + (typed ? "12" : "1") + "\" numTypeIndexChannels=\"" + (typed ? "4" : "0")
                + "\">");
            // The eight sublayers of the first layer match the eight crop names, which are indexed
            // without a wrap. More sublayers would read past the end of the array.
            const int sublayers = typed ? 8 : number(1, 2);
            for (int s = 0; s < sublayers; ++s) {
                std::string sub = "          <FoliageSubLayer name=\""
                    + (typed ? std::string(crops[s]) : name() + "Foliage") + "\"";
                if (typed)
                    sub += " densityMapTypeIndex=\"" + std::to_string(s + 1)
                        + "\" densityMapChannelOffset=\"4\"";
                sub += " numDensityMapChannels=\"" + std::string(typed ? "4" : "1")
                    + "\" materialId=\"" + materialId()
                    + "\" cellSize=\"8\" viewDistance=\"80\" objectMask=\"16711935\" "
                      "decalLayer=\"0\" atlasSize=\"1\" numBlocksPerUnitDefault=\"1.5\" "
                      "width=\";0.25;0.5;0.9;1.9\" height=\";0.25;0.5;0.9;1.3\" "
                      "widthVariance=\"0.1\" heightVariance=\"0.2\" numStates=\"9\"/>";
                line(sub);
            }
            line("        </FoliageMultiLayer>");
        }
        line("      </Layers>");
        line("    </TerrainTransformGroup>");
    }

    // A top-level group of the scene, spread over 1000 units each way, while its inner groups stay
    // within 20 units of their parent.
    void writePlaceable(int level)
    {
        std::string start = indent(level) + "<TransformGroup name=\"" + name()
            + std::to_string(number(1, 99)) + "\" translation=\"" + vector3(1000) + "\"";
        if (chance(50))
            start += " rotation=\"" + rotation() + "\"";
        line(start + " nodeId=\"" + node() + "\">");
        writeContent(level + 1, number(2, 7));
        line(indent(level) + "</TransformGroup>");
    }

    // Writes 1 to 4 items and recurses for inner groups until depthLeft reaches 0. With 2.5 items
    // on average and 35 in 100 of them groups, a group holds fewer than one further group on
    // average, so most branches end early and only some placeables reach the full depth.
    void writeContent(int level, int depthLeft)
    {
        for (int items = number(1, 4); items > 0; --items) {
            // Groups and shapes holding shapes only where the depth allows them.
            const int kind = depthLeft > 0 ? number(0, 99) : number(55, 99);
            // The bounds split 100 values into 35 for groups, 20 for shapes with children, 1 for a
            // light, 32 for plain shapes and 12 for collision or detail shapes. At depth 0 only 55
            // to 99 are drawn, which keeps the last three in the same proportion to each other.
            if (kind < 35) {
                std::string start = indent(level) + "<TransformGroup name=\"" + name() + name()
                    + std::to_string(number(1, 99)) + "\"";
                if (chance(70))
                    start += " translation=\"" + vector3(20) + "\"";
                if (chance(25))
                    start += " rotation=\"" + rotation() + "\"";
                line(start + " nodeId=\"" + node() + "\">");
                writeContent(level + 1, depthLeft - 1);
                line(indent(level) + "</TransformGroup>");
            } else if (kind < 55) {
                // Ending with a plain bracket leaves the tag open for the one or two children that
                // follow; the other call ends the element at once.
                line(shape(level, ">"));
                for (int count = number(1, 2); count > 0; --count)
                    line(subShape(level + 1));
                line(indent(level) + "</Shape>");
            } else if (kind < 56) {
                line(indent(level) + "<Light name=\"light\" translation=\"" + vector3(10)
                    + "\" rotation=\"" + rotation() + "\" nodeId=\"" + node()
                    + "\" type=\"spot\" color=\"1 1 0.6\" emitDiffuse=\"true\" "
                      "emitSpecular=\"true\" decayRate=\"4\" range=\"10\" coneAngle=\"80\"/>");
            } else if (kind < 88) {
                line(shape(level, "/>"));
            } else {
                line(subShape(level));
            }
        }
    }

    // A visible shape.
    std::string shape(int level, const char *end)
    {
        std::string text = indent(level) + "<Shape shapeId=\"" + std::to_string(++m_shapeId)
            + "\" name=\"" + name() + name() + std::to_string(number(1, 99)) + "\"";
        if (chance(75))
            text += " translation=\"" + vector3(500) + "\"";
        if (chance(35))
            text += " rotation=\"" + rotation() + "\"";
        if (chance(8))
            text += " scale=\"" + real(0.5, 2) + " 1 " + real(0.5, 2) + "\"";
        if (chance(30))
            text += " static=\"true\"";
        // Drawn in steps of ten, so distances are round numbers from 50 to 600.
        if (chance(20))
            text += " clipDistance=\"" + std::to_string(number(5, 60) * 10) + "\"";
        text += " nodeId=\"" + node() + "\" materialIds=\"" + materialId() + "\"";
        if (chance(35))
            text += " castsShadows=\"true\" receiveShadows=\"true\"";
        return text + end;
    }

    // A collision, trigger or detail shape under another shape, or a leaf of a group.
    std::string subShape(int level)
    {
        // The order counts: index 1 gets the trigger attributes, and indices 0 and 1, collision
        // and trigger, are marked as not rendered. A new role that is drawn belongs at the end,
        // with the range of the draw extended.
        static const char *const roles[] = { "Collision", "Trigger", "Lod1", "Decal", "Glass" };
        const int role = number(0, 4);
        std::string text = indent(level) + "<Shape shapeId=\"" + std::to_string(++m_shapeId)
            + "\" name=\"" + name() + roles[role] + std::to_string(number(1, 99)) + "\"";
        if (chance(45))
            text += " translation=\"" + vector3(3) + "\"";
        if (role == 1)
            text += " static=\"true\" trigger=\"true\" collisionMask=\"8388608\"";
        text += " nodeId=\"" + node() + "\" materialIds=\"" + materialId() + "\"";
        if (role <= 1)
            text += " nonRenderable=\"true\"";
        return text + "/>";
    }

    // Sale stations as the game's maps declare them, so that a merge offers them.
    void writeStations()
    {
        static const char *const stations[] = { "StationPort", "StationMill", "StationBrewery" };
        for (const char *station : stations) {
            // Ids from 1001 up to the counter were each given to a node, so the attribute belongs
            // to one that exists. Nothing keeps two draws apart, so a node can turn up in more
            // than one entry.
            line("    <UserAttribute nodeId=\"" + std::to_string(number(1001, m_nodeId)) + "\">");
            line("      <Attribute name=\"appearsOnPDA\" type=\"boolean\" value=\"true\"/>");
            line("      <Attribute name=\"fruitTypes\" type=\"string\" "
                 "value=\"wheat barley rape maize\"/>");
            line("      <Attribute name=\"onCreate\" type=\"scriptCallback\" "
                 "value=\"TipTrigger.onCreate\"/>");
            line("      <Attribute name=\"priceMultipliers\" type=\"string\" "
                 "value=\"1.05 0.97 0.95 0.94\"/>");
            line("      <Attribute name=\"stationName\" type=\"string\" value=\""
                + std::string(station) + "\"/>");
            line("    </UserAttribute>");
        }
    }

    void writeUserAttribute()
    {
        struct Attribute {
            const char *name, *type, *value;
        };
        // Sorted by name, because writeUserAttribute takes neighbouring entries as they stand. A
        // new entry has to go in its sorted place, and the two bounds of 6 below are the last
        // index.
        static const Attribute attributes[] = {
            { "appearsOnPDA", "boolean", "true" },
            { "dailyUpkeep", "integer", "20" },
            { "dirtAreas", "string", "3" },
            { "index", "string", "0|1" },
            { "navMeshIndex", "string", "0" },
            { "onCreate", "scriptCallback", "AnimalHusbandry.onCreate" },
            { "triggerIndex", "string", "1" },
        };
        line("    <UserAttribute nodeId=\"" + std::to_string(number(1001, m_nodeId)) + "\">");
        // Real maps list the attributes of a node by name.
        const int first = number(0, 6);
        // Takes one to four entries in a row, cut off at the end of the table: starting at 5 with
        // 3 more drawn, it stops at 6 and writes two.
        for (int i = first, last = std::min(6, first + number(0, 3)); i <= last; ++i)
            line("      <Attribute name=\"" + std::string(attributes[i].name) + "\" type=\""
                + attributes[i].type + "\" value=\"" + attributes[i].value + "\"/>");
        line("    </UserAttribute>");
    }

    static constexpr int foliageLayers = 10;
    std::vector<int> m_fileIds;
    std::vector<int> m_materialIds;
    std::vector<int> m_densityMapIds;
    int m_heightMapId = 0;
    // The first id is 1001 and goes to the camera, then 1002 to the sun and 1003 to the terrain,
    // so the random picks for user attributes can start at 1001.
    int m_nodeId = 1000;
    int m_shapeId = 0;
};

} // namespace

// Compares with what mapShapeName returns, so the spelling is kept in one place. The match is
// exact, including case; an unknown or empty name gives no value. A new shape has to be added to
// this list as well as to mapShapeNames.
std::optional<MapShape> mapShapeNamed(const QString &name)
{
    for (MapShape shape : { MapShape::Real, MapShape::RealLf, MapShape::Sparse })
        if (mapShapeName(shape) == name)
            return shape;
    return std::nullopt;
}

// The switch has no default, so a compiler can warn when a new shape is left out. A value outside
// the three yields a null string, which equals none of the names.
QString mapShapeName(MapShape shape)
{
    switch (shape) {
    case MapShape::Real:
        return QStringLiteral("real");
    case MapShape::RealLf:
        return QStringLiteral("real-lf");
    case MapShape::Sparse:
        return QStringLiteral("sparse");
    }
    return QString();
}

QStringList mapShapeNames()
{
    return { mapShapeName(MapShape::Real), mapShapeName(MapShape::RealLf),
        mapShapeName(MapShape::Sparse) };
}

// Replaces whatever the path held before. Throws if the file cannot be opened or written; after a
// failed write the part already written stays on disk. The file is closed on return, so the caller
// can read the map at once.
GeneratedMap generateMap(const QString &path, qint64 targetBytes, MapShape shape, uint32_t seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot create " + path.toStdString());
    GeneratedMap map;
    if (shape == MapShape::Sparse) {
        SparseGenerator generator(file, seed);
        map.bytes = generator.run(targetBytes);
        // The name is held as single-byte text, so it is converted as Latin-1; an accented file
        // name would not survive being read as UTF-8. The copy is made while the generator that
        // owns the text still exists.
        map.firstDensityMap = QString::fromLatin1(generator.firstDensityMap());
    } else {
        // Both real shapes use the same draws, so with one seed and target they begin with the
        // same content. The extra byte of CRLF counts towards the size, so the LF map needs
        // somewhat more content to reach the same target.
        RealGenerator generator(file, seed, shape == MapShape::Real);
        map.bytes = generator.run(targetBytes);
        map.firstDensityMap = QString::fromLatin1(generator.firstDensityMap());
    }
    return map;
}
