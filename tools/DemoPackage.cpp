// Builds the archives that the build puts beside the program, the same bytes on every build: the
// demo crop package (the text files of assets/demo/package plus two small textures drawn here)
// and, with --files-only, an archive of a folder's files alone (the price-display mod).
// Usage: plodex-demo-package [--files-only] FOLDER OUTPUT

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Bytes go out lowest first whatever the host's byte order, as DDS expects: 124 becomes 7C 00 00
// 00.
void put32(std::vector<unsigned char> &out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// An uncompressed 32-bit DDS texture: stalks of a crop over soil, in the given colour.
std::vector<unsigned char> drawTexture(int size, unsigned char r, unsigned char g, unsigned char b)
{
    std::vector<unsigned char> out = { 'D', 'D', 'S', ' ' };
    put32(out, 124); // header size
    put32(out, 0x1 | 0x2 | 0x4 | 0x1000 | 0x8); // caps, height, width, pixel format, pitch
    put32(out, size); // height
    put32(out, size); // width
    // Four bytes per pixel with no row padding, so a 64-pixel row takes 256 bytes.
    put32(out, size * 4); // pitch
    put32(out, 0); // depth
    put32(out, 0); // mipmaps
    for (int i = 0; i < 11; ++i)
        put32(out, 0); // reserved
    put32(out, 32); // pixel format size
    put32(out, 0x41); // RGB with alpha
    put32(out, 0); // four-cc
    put32(out, 32); // bits per pixel
    // Red, green, blue and alpha masks. Blue is the lowest byte, so the pixel loop has to push
    // blue, green, red, alpha.
    put32(out, 0x00ff0000);
    put32(out, 0x0000ff00);
    put32(out, 0x000000ff);
    put32(out, 0xff000000);
    put32(out, 0x1000); // caps: texture
    for (int i = 0; i < 4; ++i)
        put32(out, 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Ranges from 0 to 1. A stalk repeats about every 7 pixels across, and the inner sine
            // bends it sideways by up to about 2 pixels.
            const double stalk = 0.5 + 0.5 * std::sin(x * 0.9 + std::sin(y * 0.15) * 2.0);
            // The second test breaks the stalks: in each column 4 rows of every 23 stay soil, rows
            // 0-3, 23-26 and 46-49 for x = 0, shifted from one column to the next.
            const bool isStalk = stalk > 0.55 && (y + x * 7) % 23 > 3;
            // Grows from 0.75 in the top row but stays below 1, so no channel can exceed 255.
            const double shade = 0.75 + 0.25 * (static_cast<double>(y) / size);
            out.push_back(static_cast<unsigned char>((isStalk ? b : 40) * shade));
            out.push_back(static_cast<unsigned char>((isStalk ? g : 60) * shade));
            out.push_back(static_cast<unsigned char>((isStalk ? r : 90) * shade));
            out.push_back(isStalk ? 255 : 0);
        }
    }
    return out;
}

bool addBuffer(zip_t *archive, const std::string &name, std::vector<unsigned char> bytes)
{
    auto *copy = static_cast<unsigned char *>(std::malloc(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), copy);
    zip_source_t *source = zip_source_buffer(archive, copy, bytes.size(), 1);
    const zip_int64_t index = source
        ? zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8)
        : -1;
    if (index < 0) {
        zip_source_free(source);
        return false;
    }
    // A fixed time, as the price-display mod has: every build writes the same bytes.
    constexpr time_t packedAt = 1260748800; // 14 December 2009, 00:00 UTC
    return zip_file_set_mtime(archive, zip_uint64_t(index), packedAt, 0) == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool filesOnly = argc == 4 && std::string(argv[1]) == "--files-only";
    if (argc != 3 && !filesOnly) {
        std::fprintf(stderr, "usage: %s [--files-only] FOLDER OUTPUT\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path folder = argv[argc - 2];
    const fs::path output = argv[argc - 1];
    fs::create_directories(output.parent_path());
    fs::remove(output);

    int error = 0;
    zip_t *archive = zip_open(output.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        std::fprintf(stderr, "cannot create %s\n", output.string().c_str());
        return 1;
    }
    std::vector<fs::path> files;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    bool ok = true;
    for (const auto &file : files) {
        std::ifstream in(file, std::ios::binary);
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
        ok = ok && addBuffer(archive, file.filename().string(), std::move(bytes));
    }
    if (!filesOnly) {
        ok = ok && addBuffer(archive, "oat_diffuse.dds", drawTexture(64, 214, 190, 120));
        ok = ok && addBuffer(archive, "oat_cut_diffuse.dds", drawTexture(64, 170, 150, 95));
    }
    if (zip_close(archive) < 0 || !ok) {
        std::fprintf(stderr, "cannot write %s\n", output.string().c_str());
        return 1;
    }
    return 0;
}
