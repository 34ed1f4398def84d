// Writes the empty density map templates 128.grle ... 8192.grle into a folder.
//
// Layout of an empty map of W x H pixels with two bytes a pixel (crop layers have more than eight
// channels): a 21-byte header ("GRLE", version 1, width, height, bytes per pixel, payload length,
// all little-endian 32-bit after the version byte), then one run of zeros: the unit 0 twice,
// k units 0xFFFF and a unit r, where (k, r) = divmod(W * H - 2, 65535).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {
void put16(std::vector<unsigned char> &out, std::uint32_t value)
{
    out.push_back(value & 0xFF);
    out.push_back((value >> 8) & 0xFF);
}

void put32(std::vector<unsigned char> &out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

std::vector<unsigned char> emptyMap(std::uint32_t size)
{
    constexpr std::uint32_t bytesPerPixel = 2;
    constexpr std::uint32_t fullCount = 0xFFFF;
    const std::uint64_t pixels = std::uint64_t(size) * size;
    const std::uint64_t full = (pixels - 2) / fullCount;
    const std::uint32_t rest = static_cast<std::uint32_t>((pixels - 2) % fullCount);

    std::vector<unsigned char> payload;
    put16(payload, 0);
    put16(payload, 0);
    for (std::uint64_t i = 0; i < full; ++i)
        put16(payload, fullCount);
    put16(payload, rest);

    std::vector<unsigned char> file { 'G', 'R', 'L', 'E', 1 };
    put32(file, size);
    put32(file, size);
    put32(file, bytesPerPixel);
    put32(file, static_cast<std::uint32_t>(payload.size()));
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: grle-template OUTPUT_FOLDER\n");
        return 2;
    }
    for (std::uint32_t size = 128; size <= 8192; size *= 2) {
        const std::string path = std::string(argv[1]) + "/" + std::to_string(size) + ".grle";
        const std::vector<unsigned char> bytes = emptyMap(size);
        std::FILE *file = std::fopen(path.c_str(), "wb");
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()
            || std::fclose(file) != 0) {
            std::fprintf(stderr, "grle-template: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
