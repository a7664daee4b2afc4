// G4 coding of one A4 page at 300 dpi (2480 x 3508, text-like strokes made
// in code) by SaveBWToG4Tiff (bare stream) and by libtiff's own CCITT T.6
// encoder (TIFFWriteEncodedStrip into a TIFF file in memory), in one run.
// Prints libtiff's time over ours: above 1 means ours is faster.
#include <tiffio.h>

#include <benchmark/benchmark.h>

#include "bench_tiff.h"
#include "ratio_reporter.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "g4/G4Lib.h"

namespace {

constexpr int kWidth = 2480, kHeight = 3508;   // A4 at 300 dpi
constexpr int kStride = (kWidth + 7) / 8;

// A set bit is white (the library's 1-bit convention).
struct BitPage {
    std::vector<uint8_t> data = std::vector<uint8_t>(static_cast<size_t>(kStride) * kHeight, 0xFF);
    void black(int x0, int y0, int x1, int y1) {
        for (int y = std::max(y0, 0); y <= y1 && y < kHeight; ++y)
            for (int x = std::max(x0, 0); x <= x1 && x < kWidth; ++x)
                data[static_cast<size_t>(y) * kStride + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
    }
};

// Lines of 10-point-like glyphs: stems, bars, slanted strokes and dots, 3
// pixels thick, with word gaps and page margins.
const BitPage &TextPage() {
    static const BitPage page = [] {
        BitPage p;
        std::mt19937 rng(2024);
        auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
        for (int base = 300; base < kHeight - 300; base += 50) {
            int x = 200 + pick(0, 40);
            while (x + 30 < kWidth - 200) {
                const int gw = pick(12, 24), gh = pick(20, 32), top = base - gh;
                switch (pick(0, 4)) {
                case 0: p.black(x, top, x + 2, base); p.black(x, top, x + gw, top + 2); break;
                case 1: p.black(x, top, x + 2, base); p.black(x + gw - 3, top, x + gw - 1, base);
                        p.black(x, top + gh / 2, x + gw, top + gh / 2 + 2); break;
                case 2: for (int i = 0; i < gh; ++i) p.black(x + i * gw / gh, top + i, x + i * gw / gh + 2, top + i);
                        break;
                case 3: p.black(x, base - 3, x + gw, base); p.black(x + gw / 2, top, x + gw / 2 + 2, base); break;
                default: p.black(x + gw / 2, base - 4, x + gw / 2 + 3, base); break;
                }
                x += gw + pick(4, 9);
                if (pick(0, 9) == 0) x += pick(15, 30);
            }
        }
        return p;
    }();
    return page;
}

void BM_QuenderluxG4(benchmark::State &state) {
    const BitPage &page = TextPage();
    NIDATA ni{};
    ni.OutImage.BW.Compression = 2;
    const int32_t w = kWidth, h = kHeight;
    size_t bytes = 0;
    for (auto _ : state) {
        unsigned char *out = nullptr;
        if (SaveBWToG4Tiff(page.data.data(), &w, &h, kStride, 300, 300, &ni, &out) != 0) {
            state.SkipWithError("SaveBWToG4Tiff failed");
            break;
        }
        bytes = (size_t{ni.OutImage.BW.G4SizeHighByte} << 16) | (size_t{ni.OutImage.BW.G4SizeMedianByte} << 8) |
                ni.OutImage.BW.G4SizeLowByte;
        benchmark::DoNotOptimize(out);
        FreeMemory(out);
    }
    state.counters["G4 bytes"] = static_cast<double>(bytes);
}


void BM_LibtiffG4(benchmark::State &state) {
    // libtiff's coder takes a set bit as black: the same page, inverted.
    std::vector<uint8_t> inverted = TextPage().data;
    for (auto &b : inverted) b = static_cast<uint8_t>(~b);
    qxbench::MemoryFile file;
    for (auto _ : state) {
        if (!qxbench::LibtiffG4(inverted.data(), kWidth, kHeight, file)) {
            state.SkipWithError("TIFFWriteEncodedStrip failed");
            break;
        }
        benchmark::DoNotOptimize(file.bytes.data());
    }
    state.counters["TIFF bytes"] = static_cast<double>(file.bytes.size());
}

BENCHMARK(BM_QuenderluxG4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibtiffG4)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.mean("BM_QuenderluxG4"), libtiff = reporter.mean("BM_LibtiffG4");
    if (ours > 0 && libtiff > 0)
        printf("G4 A4 300 dpi text page: libtiff %.3f ms, Quenderlux %.3f ms, ratio libtiff/Quenderlux = %.2f\n",
               libtiff, ours, libtiff / ours);
    reporter.row("G4 coding, A4 300-dpi text page", "BM_QuenderluxG4", "libtiff G4", "BM_LibtiffG4");
    benchmark::Shutdown();
    return 0;
}
