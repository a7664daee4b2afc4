// Writes the seed corpus of fuzz_jpeg_decoder: tiny baseline streams of the
// own encoder (gray, the four colour samplings, raw RGB with APP14, one with
// an EXIF record) and of libjpeg-turbo (4:2:0 with restart intervals,
// 4:2:2, progressive). Run: fuzz_make_jpeg_corpus <directory>.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/Public.h"
#include "jpeg/jpeg.h"
#include "tests/support/PeerJpeg.h"

namespace {

// Samples stay within 128 ± 100, that is 28 to 228, so the cast to a byte never wraps. Adding c to
// one phase and subtracting it from the other gives each component its own pattern, interleaved
// pixel by pixel in packed rows.
std::vector<uint8_t> Page(int w, int h, int comps) {
    std::vector<uint8_t> p(static_cast<size_t>(w) * h * comps);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < comps; ++c)
                p[(static_cast<size_t>(y) * w + x) * comps + c] =
                    static_cast<uint8_t>(128 + 100 * std::sin(x * 0.3 + c) * std::cos(y * 0.2 - c));
    return p;
}

// The directory must already exist: a file that can't be opened is skipped silently, and main
// still returns 0.
void Write(const std::string &dir, const char *name, const uint8_t *d, size_t n) {
    FILE *f = fopen((dir + "/" + name).c_str(), "wb");
    if (!f) return;
    fwrite(d, 1, n, f);
    fclose(f);
}

// Encodes one page with the library's own encoder; a failed encode leaves no seed.
void Own(const std::string &dir, const char *name, int w, int h, int comps, int quality, int seq,
         const EXIFImageInfo *exif = nullptr) {
    const auto p = Page(w, h, comps);
    uint8_t *out = nullptr;
    uint64_t len = 0;
    int64_t st = 0;
    if (jpgEncoder(p.data(), &out, 0, quality, comps * 8, seq, w, h, w * comps, 300, 300, &len, &st) != 0) return;
    if (exif) {
        // The stream is both input and destination here, so Write and FreeMemory below use
        // whatever pointer and length this call leaves.
        jpgWriteEXIFImageInfo(out, len, &out, &len, exif, &st);
    }
    Write(dir, name, out, len);
    FreeMemory(out);
}

void Lib(const std::string &dir, const char *name, int w, int h, int comps, int hs, int vs, int restart,
         bool progressive) {
    const auto p = Page(w, h, comps);
    qxtest::PeerJpegSettings s;
    s.quality = 60;
    s.hSamp = hs;
    s.vSamp = vs;
    s.restart = restart;
    s.progressive = progressive;
    const auto stream = qxtest::PeerJpegEncode(p.data(), w, h, comps, s);
    // An empty stream means no seed, so no zero-length file is written.
    if (!stream.empty()) Write(dir, name, stream.data(), stream.size());
}

}  // namespace

int main(int argc, char **argv) {
    const std::string dir = argc > 1 ? argv[1] : ".";
    Own(dir, "own_gray_20x12.jpg", 20, 12, 1, 0x18, 0);
    // The quality byte's upper digit follows the sampling in the name: 0x08 for 2x1, 0x18 for 1x1,
    // 0x28 for 1x2, 0x38 for 2x2.
    Own(dir, "own_rgb_2x1_19x9.jpg", 19, 9, 3, 0x08, 1);
    Own(dir, "own_rgb_1x1_8x8.jpg", 8, 8, 3, 0x18, 1);
    Own(dir, "own_rgb_1x2_10x17.jpg", 10, 17, 3, 0x28, 1);
    Own(dir, "own_rgb_2x2_17x17.jpg", 17, 17, 3, 0x38, 1);
    Own(dir, "own_adobe_raw_16x8.jpg", 16, 8, 3, 0x18, 0);
    EXIFImageInfo exif;
    // Zeroed first, so fields not set below hold no stack garbage.
    memset(&exif, 0, sizeof exif);
    strcpy(exif.Software, "seed");
    strcpy(exif.Artist, "fuzz");
    Own(dir, "own_exif_gray_8x8.jpg", 8, 8, 1, 0x10, 0, &exif);
    // At 4:2:0 an MCU covers 16x16 pixels, so 33x25 needs 3 by 2 of them, the last column and row
    // only partly filled.
    Lib(dir, "lib_420_restart_33x25.jpg", 33, 25, 3, 2, 2, 1, false);
    Lib(dir, "lib_422_24x16.jpg", 24, 16, 3, 2, 1, 0, false);
    Lib(dir, "lib_gray_restart_16x16.jpg", 16, 16, 1, 1, 1, 2, false);
    Lib(dir, "lib_progressive_16x16.jpg", 16, 16, 3, 2, 2, 0, true);
    return 0;
}
