#include "bench/map/MapGenerator.h"

#include <QFile>

#include <random>
#include <stdexcept>
#include <string>

namespace {

class Generator {
public:
    Generator(QFile &file, uint32_t seed) : m_file(file), m_random(seed) {}

    qint64 run(qint64 targetBytes)
    {
        // Real maps: a few hundred files a MB for the first MB, then mostly scene.
        const int files = static_cast<int>(std::max<qint64>(200, targetBytes / 12000));
        const int materials = static_cast<int>(std::max<qint64>(100, targetBytes / 25000));
        m_fileCount = files;
        m_materialCount = materials;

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
        line("    <Camera name=\"persp\" translation=\"500.396 171.525 -806.367\" rotation=\"163.112 "
             "88.9455 -180\" visibility=\"false\" nodeId=\"1001\" fov=\"60\" nearClip=\"0.1\" "
             "farClip=\"10000\" orthographicHeight=\"1\"/>");
        writeTerrain();
        // The scene fills the map up to the target, leaving room for the user attributes.
        const qint64 userAttributesBytes = std::min<qint64>(targetBytes / 50, 2'000'000);
        int block = 0;
        while (m_written < targetBytes - userAttributesBytes - 64) {
            m_crlf = (block % 5) == 3;
            writeSceneBlock(block++, 3);
        }
        m_crlf = false;
        line("  </Scene>");
        line("");
        line("  <UserAttributes>");
        while (m_written < targetBytes - 32)
            writeUserAttribute();
        line("  </UserAttributes>");
        line("</i3D>");
        flush();
        return m_written;
    }

private:
    void raw(const std::string &text)
    {
        m_buffer += text;
        m_written += static_cast<qint64>(text.size());
        if (m_buffer.size() > (1 << 20))
            flush();
    }
    void line(const std::string &text) { raw(m_crlf ? "\r\n" + text : "\n" + text); }
    void flush()
    {
        if (m_file.write(m_buffer.data(), static_cast<qint64>(m_buffer.size()))
            != static_cast<qint64>(m_buffer.size()))
            throw std::runtime_error("cannot write the generated map");
        m_buffer.clear();
    }

    int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    std::string real(double low, double high)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g",
                      std::uniform_real_distribution<double>(low, high)(m_random));
        return text;
    }
    std::string vector3(double range)
    {
        return real(-range, range) + " " + real(-range / 4, range / 4) + " " + real(-range, range);
    }
    std::string word()
    {
        static const char *const words[] = {"barn", "silo", "fence", "tree", "house", "wall",
                                            "gate", "shed", "tractor", "field", "road", "pole",
                                            "lamp", "bush", "rock", "water", "stable", "roof"};
        return words[number(0, 17)];
    }
    std::string indent(int level) { return std::string(static_cast<size_t>(level) * 2, ' '); }

    void writeFiles(int count)
    {
        line("  <Files>");
        int id = 1;
        for (int i = 0; i < count; ++i) {
            id += number(1, 3); // real maps have gaps in their ids
            std::string name = "textures/" + word() + "/" + word() + std::to_string(i);
            if (i % 97 == 0)
                name += "_\xE9t\xE9"; // an iso-8859-1 character in a file name
            static const char *const extensions[] = {".png", ".dds", ".grle", ".xml", ".ogg"};
            name += extensions[number(0, 4)];
            line("    <File fileId=\"" + std::to_string(id) + "\" filename=\"" + name
                 + "\" relativePath=\"true\"/>");
        }
        line("  </Files>");
    }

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
                line("      <Normalmap fileId=\"" + std::to_string(number(1, m_fileCount)) + "\"/>");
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

    void writeTerrain()
    {
        line("    <TerrainTransformGroup name=\"terrain\" static=\"true\" collisionMask=\"524255\" "
             "nodeId=\"1004\" heightMapId=\"1\" patchSize=\"65\" maxLODDistance=\"1000\" "
             "heightScale=\"255\" unitsPerPixel=\"2\" lodBlendStart=\"200\" lodBlendEnd=\"300\">");
        line("      <Layers>");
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
        static const char *const crops[] = {"wheat", "barley", "rape", "maize", "grass",
                                            "sunflower", "potato", "sugarBeet", "dryGrass"};
        for (int layer = 0; layer < 14; ++layer) {
            const bool typed = layer < 3;
            line("        <FoliageMultiLayer densityMapId=\"" + std::to_string(41 + layer * 3)
                 + "\" numChannels=\"" + (typed ? "9" : "1") + "\" numTypeIndexChannels=\""
                 + (typed ? "4" : "0") + "\" compressionChannels=\"4\">");
            const int sublayers = typed ? 12 : number(1, 3);
            for (int s = 0; s < sublayers; ++s) {
                std::string sub = "          <FoliageSubLayer name=\""
                    + std::string(crops[s % 9]) + (s >= 9 ? std::to_string(s) : "") + "\"";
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

    std::string shape(int level, bool withChildren)
    {
        std::string text = indent(level) + "<Shape shapeId=\"" + std::to_string(++m_shapeId)
            + "\" name=\"" + word() + std::to_string(m_shapeId) + "\"";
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
        if (block % 11 == 0)
            line(indent(level + 1) + "<!-- " + word() + " group " + std::to_string(block)
                 + ", placed by hand -->");
        writeGroupContent(level + 1, number(4, 9));
        line(indent(level) + "</TransformGroup>");
    }

    void writeGroupContent(int level, int depthLeft)
    {
        const int items = number(2, 6);
        for (int i = 0; i < items; ++i) {
            const int kind = number(0, 9);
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
                line(indent(level) + "<Light name=\"lamp" + std::to_string(m_nodeId)
                     + "\" translation=\"" + vector3(5) + "\" rotation=\"-90 0 0\" nodeId=\""
                     + std::to_string(++m_nodeId)
                     + "\" type=\"spot\" color=\"1 0.9 0.7\" emitDiffuse=\"true\" "
                       "emitSpecular=\"true\" decayRate=\"1\" range=\"25\" coneAngle=\"120\"/>");
            } else {
                line(shape(level, false));
            }
        }
    }

    void writeUserAttribute()
    {
        line("    <UserAttribute nodeId=\"" + std::to_string(number(1000, m_nodeId + 1000)) + "\">");
        line("      <Attribute name=\"onCreate\" type=\"scriptCallback\" value=\"" + word()
             + ".onCreate\"/>");
        line("    </UserAttribute>");
    }

    QFile &m_file;
    std::mt19937 m_random;
    std::string m_buffer;
    qint64 m_written = 0;
    bool m_crlf = false;
    int m_fileCount = 0;
    int m_materialCount = 0;
    int m_nodeId = 2000;
    int m_shapeId = 0;
};

} // namespace

qint64 generateMap(const QString &path, qint64 targetBytes, uint32_t seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot create " + path.toStdString());
    return Generator(file, seed).run(targetBytes);
}
