// Blank-page detection on A4 pages at 300 dpi, gray and RGB, with
// RefBlankSize 0 (image analysis) and 4000 (estimated G4 size), beside the
// peer decision in the same run: the share of dark pixels outside a 10 mm
// border. The ratio of the peer's time to ours is printed per case.
#include <cstdio>
#include <string>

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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    InitializeLib("bench");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Case &c : kCases) {
        const double ours = reporter.mean(std::string("Quenderlux_") + c.name);
        const double peer = reporter.mean(c.bits == 8 ? "DarkShare_gray" : "DarkShare_rgb");
        if (ours > 0 && peer > 0)
            printf("Blank page A4 300 dpi %s: dark-pixel share %.3f ms, Quenderlux %.3f ms, ratio peer/Quenderlux = %.2f\n",
                   c.name, peer, ours, peer / ours);
        reporter.row(std::string("blank page detection A4 300 dpi ") + c.name, std::string("Quenderlux_") + c.name,
                     "dark-pixel share loop", c.bits == 8 ? "DarkShare_gray" : "DarkShare_rgb");
    }
    TerminateLib();
    benchmark::Shutdown();
    return 0;
}
