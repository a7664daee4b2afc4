// Blank-page detection on A4 pages at 300 dpi, gray and RGB, with
// RefBlankSize 0 (image analysis) and 4000 (estimated G4 size), beside a
// peer doing the same kind of decision in the same run: for image analysis
// the share of dark pixels outside a 10 mm border; for the size test the
// recipe a driver would otherwise use, OpenCV's gray conversion and Otsu
// threshold, the page packed to 1 bit and coded by libtiff's G4 coder, its
// size against the reference. The ratio of the peer's time to ours is
// printed per case.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "bench/bench_tiff.h"

#include "bench/ratio_reporter.h"
#include "quenderlux.h"
#include "support/BlankPages.h"

namespace {

const qxtest::Sheet &Page(int bits) {
    static const qxtest::Sheet gray = qxtest::MakeSheet(qxtest::SheetKind::TextLine, 300, 8);
    static const qxtest::Sheet rgb = qxtest::MakeSheet(qxtest::SheetKind::TextLine, 300, 24);
    return bits == 8 ? gray : rgb;
}

void Quenderlux(benchmark::State &state, int bits, uint32_t ref) {
    const qxtest::Sheet &s = Page(bits);
    NIDATA base{};
    base.InImage.ScanMode = static_cast<uint8_t>(bits == 8 ? QX_MODE_GRAY : QX_MODE_RGB);
    base.InImage.BitsPerPixel = static_cast<uint8_t>(bits);
    base.InImage.Pixel = static_cast<uint32_t>(s.width);
    base.InImage.Line = static_cast<uint32_t>(s.height);
    base.InImage.BytesPerLine = static_cast<uint32_t>(s.stride);
    base.InImage.XRes = base.InImage.YRes = 300;
    base.InImage.BackgroundColor = 255;
    base.OutImage.BlankThreshold = 60;
    base.OutImage.RefBlankSize = ref;
    int64_t status = 0;
    for (auto _ : state) {
        NIDATA ni = base;
        benchmark::DoNotOptimize(
            BlankPageDetection(const_cast<uint8_t *>(s.data.data()), nullptr, &ni, nullptr, &status));
    }
    state.counters["blank"] = status == QS_BLANKPAGE ? 1 : 0;
}

void DarkShare(benchmark::State &state, int bits) {
    const qxtest::Sheet &s = Page(bits);
    for (auto _ : state) benchmark::DoNotOptimize(qxtest::DarkShare(s) < 0.001);
}

// The size-test recipe: Otsu on the gray page, set bit = black, G4 size.
void G4Size(benchmark::State &state, int bits) {
    const qxtest::Sheet &s = Page(bits);
    const cv::Mat page(s.height, s.width, bits == 8 ? CV_8UC1 : CV_8UC3, const_cast<uint8_t *>(s.data.data()),
                       static_cast<size_t>(s.stride));
    cv::Mat gray, binary;
    const int bpl = (s.width + 7) / 8;
    std::vector<uint8_t> packed(static_cast<size_t>(bpl) * s.height);
    qxbench::MemoryFile file;
    bool blank = false;
    for (auto _ : state) {
        if (bits == 8) gray = page;
        else cv::cvtColor(page, gray, cv::COLOR_RGB2GRAY);
        cv::threshold(gray, binary, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
        // Eight 0/255 bytes to one byte, the first in the top bit: their
        // top bits gathered by one multiply.
        for (int y = 0; y < s.height; ++y) {
            const uint8_t *row = binary.ptr<uint8_t>(y);
            uint8_t *out = packed.data() + static_cast<size_t>(y) * bpl;
            const int whole = s.width / 8;
            for (int b = 0; b < whole; ++b) {
                uint64_t v;
                std::memcpy(&v, row + 8 * b, 8);
                out[b] = static_cast<uint8_t>((((v & 0x8080808080808080ULL) >> 7) * 0x8040201008040201ULL) >> 56);
            }
            for (int b = whole; b < bpl; ++b) {
                uint8_t v = 0;
                for (int k = 0; k < 8; ++k) {
                    const int x = 8 * b + k;
                    v = static_cast<uint8_t>((v << 1) | (x < s.width && row[x] != 0));
                }
                out[b] = v;
            }
        }
        qxbench::LibtiffG4(packed.data(), s.width, s.height, file);
        blank = file.bytes.size() < 4000;
        benchmark::DoNotOptimize(blank);
    }
    state.counters["blank"] = blank ? 1 : 0;
}

struct Case {
    const char *name;
    int bits;
    uint32_t ref;
};
constexpr Case kCases[] = {{"gray_ref0", 8, 0}, {"gray_ref4000", 8, 4000}, {"rgb_ref0", 24, 0}, {"rgb_ref4000", 24, 4000}};

}  // namespace

int main(int argc, char **argv) {
    for (const Case &c : kCases)
        benchmark::RegisterBenchmark((std::string("Quenderlux_") + c.name).c_str(),
                                     [c](benchmark::State &st) { Quenderlux(st, c.bits, c.ref); })
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("DarkShare_gray", [](benchmark::State &st) { DarkShare(st, 8); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("DarkShare_rgb", [](benchmark::State &st) { DarkShare(st, 24); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("G4Size_gray", [](benchmark::State &st) { G4Size(st, 8); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("G4Size_rgb", [](benchmark::State &st) { G4Size(st, 24); })
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    InitializeLib("bench");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Case &c : kCases) {
        const bool size = c.ref != 0;
        const std::string peerName = std::string(size ? "G4Size_" : "DarkShare_") + (c.bits == 8 ? "gray" : "rgb");
        const char *peerLabel = size ? "OpenCV Otsu + libtiff G4 size" : "dark-pixel share loop";
        const double ours = reporter.mean(std::string("Quenderlux_") + c.name);
        const double peer = reporter.mean(peerName);
        if (ours > 0 && peer > 0)
            printf("Blank page A4 300 dpi %s: %s %.3f ms, Quenderlux %.3f ms, ratio peer/Quenderlux = %.2f\n", c.name,
                   peerLabel, peer, ours, peer / ours);
        reporter.row(std::string("blank page detection A4 300 dpi ") + c.name, std::string("Quenderlux_") + c.name,
                     peerLabel, peerName);
    }
    TerminateLib();
    benchmark::Shutdown();
    return 0;
}
