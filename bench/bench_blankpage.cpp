// Blank-page detection on A4 pages at 300 dpi, gray and RGB, with
// RefBlankSize 0 (image analysis) and 4000 (estimated G4 size), beside the
// peer decision in the same run: the share of dark pixels outside a 10 mm
// border. The ratio of the peer's time to ours is printed at the end.
#include <cstdio>

#include "bench/ratio_reporter.h"
#include "quenderlux.h"
#include "support/BlankPages.h"

namespace {

const qxtest::Sheet &Page(int bits) {
    static const qxtest::Sheet gray = qxtest::MakeSheet(qxtest::SheetKind::TextLine, 300, 8);
    static const qxtest::Sheet rgb = qxtest::MakeSheet(qxtest::SheetKind::TextLine, 300, 24);
    return bits == 8 ? gray : rgb;
}

void BM_Quenderlux(benchmark::State &state) {
    const int bits = static_cast<int>(state.range(0));
    const uint32_t ref = static_cast<uint32_t>(state.range(1));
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

void BM_DarkShare(benchmark::State &state) {
    const qxtest::Sheet &s = Page(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(qxtest::DarkShare(s) < 0.001);
}

BENCHMARK(BM_Quenderlux)->Args({8, 0})->Args({8, 4000})->Args({24, 0})->Args({24, 4000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DarkShare)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    InitializeLib("bench");
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.mean("BM_Quenderlux"), peer = reporter.mean("BM_DarkShare");
    if (ours > 0 && peer > 0)
        printf("Blank page A4 300 dpi (mean of gray/RGB, RefBlankSize 0 and 4000): dark-pixel share %.3f ms, "
               "Quenderlux %.3f ms, ratio peer/Quenderlux = %.2f\n",
               peer, ours, peer / ours);
    TerminateLib();
    benchmark::Shutdown();
    return 0;
}
