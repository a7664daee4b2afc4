// Writes the seed corpus of fuzz_jpeg_crop: make_crop_corpus <corpus dir>.
// Each seed is laid out as the target reads it: flags, shape, width byte,
// quality, fixed width and height, then its strips (16-bit length, bytes);
// JPEG strips are real strips of the library's own encoder. Seeds of the
// continuous export (shape bits 0-1 set) end with the lines requested below
// the page: a line count, then raw lines or a 16-bit length and a stream.
// A seed with a block selector ends with it: each output call is then
// handed a block of the caller's to grow.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "api/quenderlux.h"

namespace {

struct Seed {
    const char *name;
    uint8_t flags, shape;
    int width, stripLines, strips;
    int requestLines = 0;
    uint8_t grow = 0;
};

constexpr Seed kSeeds[] = {
    {"gray_jpeg_strips_crop", 0x21, 0x24, 63, 16, 3},  // width byte 63 -> 64 pixels
    {"colour_jpeg_strips_jpeg_out", 0x13, 0x15, 47, 32, 2},
    {"gray_raw_strips_compact", 0x88, 0x26, 39, 20, 3},
    {"colour_raw_fixed_size", 0x42, 0x11, 31, 24, 2},
    {"rgba_raw_jpeg_out_crop", 0x34, 0x31, 23, 16, 4},
    {"cont_gray_raw_strips_request", 0x20, 0x13, 39, 20, 2, 12},
    {"cont_colour_jpeg_one_call", 0x23, 0x03, 47, 16, 1, 16},
    {"cont_duplex_raw_jpeg_out", 0x32, 0x27, 31, 16, 3, 8},
    {"gray_jpeg_strips_grow_exact", 0x21, 0x24, 63, 16, 3, 0, 0x82},
    {"colour_raw_jpeg_out_grow_few", 0x12, 0x15, 47, 32, 2, 0, 0x8D},
    {"cont_colour_jpeg_one_call_grow_double", 0x23, 0x03, 47, 16, 1, 16, 0x83},
    {"cont_gray_raw_strips_grow_empty", 0x20, 0x13, 39, 20, 2, 12, 0x80},
};

std::vector<uint8_t> Lines(int width, int lines, int comps, int y0) {
    std::vector<uint8_t> px(static_cast<size_t>(width) * lines * comps);
    for (int y = 0; y < lines; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < comps; ++c) {
                const bool ink = x > width / 4 && x < width * 3 / 4 && ((y + y0) / 3) % 2;
                px[(static_cast<size_t>(y) * width + x) * comps + c] = static_cast<uint8_t>(ink ? 30 + 20 * c : 235);
            }
    return px;
}

std::vector<uint8_t> Jpeg(const std::vector<uint8_t> &px, int width, int lines, int bits) {
    NIDATA ni{};
    ni.InImage.ScanMode = static_cast<uint8_t>(bits == 8 ? 2 : 4);
    ni.InImage.BitsPerPixel = static_cast<uint8_t>(bits);
    ni.InImage.Channels = static_cast<uint8_t>(bits / 8);
    ni.InImage.Pixel = static_cast<uint32_t>(width);
    ni.InImage.Line = static_cast<uint32_t>(lines);
    ni.InImage.BytesPerLine = static_cast<uint32_t>(width * bits / 8);
    ni.InImage.XRes = ni.InImage.YRes = 100;
    ni.OutImage.Gray.Compression = ni.OutImage.Color.Compression = 2;
    ni.OutImage.Gray.JpegQuality = ni.OutImage.Color.JpegQuality = 0x1A;
    unsigned char *out = nullptr;
    uint64_t size = 0;
    int64_t status = 0;
    std::vector<uint8_t> s;
    if (JpegEncoder(const_cast<uint8_t *>(px.data()), &out, &ni, &size, &status) == 0) s.assign(out, out + size);
    FreeMemory(out);
    return s;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_crop_corpus <corpus dir>\n");
        return 2;
    }
    InitializeLib("corpus");
    for (const Seed &sd : kSeeds) {
        const bool jpeg = sd.flags & 1;
        static constexpr int kBits[4] = {8, 24, 32, 32};
        const int bits = kBits[(sd.flags >> 1) & 3];
        const int width = 1 + sd.width % 96;
        std::vector<uint8_t> seed = {sd.flags, sd.shape, static_cast<uint8_t>(sd.width), 0x1A, 40, 0x2C, 0x01};
        for (int k = 0; k < sd.strips; ++k) {
            auto px = Lines(width, sd.stripLines, jpeg ? bits / 8 : bits / 8, k * sd.stripLines);
            const std::vector<uint8_t> strip = jpeg ? Jpeg(px, width, sd.stripLines, bits == 8 ? 8 : 24) : px;
            seed.push_back(static_cast<uint8_t>(strip.size()));
            seed.push_back(static_cast<uint8_t>(strip.size() >> 8));
            seed.insert(seed.end(), strip.begin(), strip.end());
        }
        if ((sd.shape & 3) == 3) {
            seed.push_back(static_cast<uint8_t>(sd.requestLines));
            auto px = Lines(width, sd.requestLines, bits / 8, sd.strips * sd.stripLines);
            const std::vector<uint8_t> req = jpeg ? Jpeg(px, width, sd.requestLines, bits == 8 ? 8 : 24) : px;
            if (jpeg) {
                seed.push_back(static_cast<uint8_t>(req.size()));
                seed.push_back(static_cast<uint8_t>(req.size() >> 8));
            }
            seed.insert(seed.end(), req.begin(), req.end());
        }
        if (sd.grow != 0) seed.push_back(sd.grow);
        const std::string path = std::string(argv[1]) + "/" + sd.name;
        FILE *f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return 1;
        std::fwrite(seed.data(), 1, seed.size(), f);
        std::fclose(f);
    }
    TerminateLib();
    return 0;
}
