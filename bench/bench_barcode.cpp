// BarcodeDetection through the zxing-cpp plug-in on an A4 300-dpi gray page
// holding a Code 128 and a QR code, beside zxing-cpp reading the same pixels
// with the same hints; the ratio of the mean times is printed. The
// difference is the two copies of the page: into the library's bottom-up
// bitmap and, in the plug-in, back top-down for zxing-cpp (both in working
// blocks that the next page reuses).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/quenderlux.h"
#include "ratio_reporter.h"

#ifdef QX_HAVE_ZXING
// Has to come before the ZXing includes, because the headers test this macro while they are being
// preprocessed.
#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include "core/Public.h"
#include "recognition/RCGLib.h"

namespace {

constexpr int kW = 2480, kH = 3508;

// Built on the first call and kept for the whole process, so both benchmarks read identical
// pixels.
const std::vector<uint8_t> &Page() {
    static std::vector<uint8_t> px = [] {
        std::vector<uint8_t> p(static_cast<size_t>(kW) * kH, 245);
        auto draw = [&](const ZXing::BitMatrix &m, int left, int top) {
            // Writes only the set modules, as 10 on the 245 paper, and has no bounds check: a
            // symbol must fit the page at its offset. The QR code asked for at 500 x 500 from
            // (1500, 2600) ends near (2000, 3100), inside 2480 x 3508.
            for (int y = 0; y < m.height(); ++y)
                for (int x = 0; x < m.width(); ++x)
                    if (m.get(x, y)) p[static_cast<size_t>(y + top) * kW + static_cast<size_t>(x + left)] = 10;
        };
        ZXing::MultiFormatWriter c128(ZXing::BarcodeFormat::Code128), qr(ZXing::BarcodeFormat::QRCode);
        draw(c128.setMargin(20).encode(std::string("QUENDERLUX-BENCH-0001"), 900, 220), 400, 500);
        draw(qr.setMargin(8).encode(std::string("https://example.invalid/bench"), 500, 500), 1500, 2600);
        return p;
    }();
    return px;
}

void BM_QuenderluxBarcodeDetection(benchmark::State &state) {
    // The framework can enter this function several times; the static loads the plug-in only on
    // the first entry.
    static const bool loaded = BarcodeLoadEngine(QX_PLUGIN_DIR "/libqxbarcode-zxing.so") == 1;
    if (!loaded) {
        state.SkipWithError("plug-in not found");
        return;
    }
    // A copy of its own gives the call a writable pointer and leaves the shared page alone; it is
    // made before the timed loop.
    std::vector<uint8_t> page = Page();
    NIDATA ni{};
    ni.InImage.ScanMode = QX_MODE_GRAY;
    ni.InImage.BitsPerPixel = 8;
    ni.InImage.Pixel = kW;
    ni.InImage.Line = kH;
    ni.InImage.BytesPerLine = kW;
    ni.InImage.XRes = ni.InImage.YRes = 300;
    BarcodeParam req{0, 0, -1, -1, 0, 0};
    for (auto _ : state) {
        BarcodeResult *res = nullptr;
        int64_t status = 0;
        BarcodeDetection(page.data(), &res, &ni, &req, &status);
        int32_t n = 0;
        // The result block is a 4-byte count followed directly by the items, so item i starts at 4
        // + i * sizeof it. Items may be misaligned there, hence memcpy instead of a cast. Without
        // a block n stays 0.
        if (res) memcpy(&n, res, 4);
        for (int32_t i = 0; i < n; ++i) {
            BarcodeResultItem it;
            memcpy(&it, reinterpret_cast<uint8_t *>(res) + 4 + static_cast<size_t>(i) * sizeof it, sizeof it);
            // Each text is a separate block whose pointer lives in the result, so texts go before
            // the result itself.
            FreeMemory(it.text);
        }
        FreeMemory(res);
        if (n != 2) state.SkipWithError("barcodes not found");
    }
}

void BM_ZXingReadBarcodes(benchmark::State &state) {
    const std::vector<uint8_t> &page = Page();
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryDownscale(false);
    for (auto _ : state) {
        // The view borrows the page's bytes without copying them.
        auto r = ZXing::ReadBarcodes(ZXing::ImageView(page.data(), kW, kH, ZXing::ImageFormat::Lum), hints);
        benchmark::DoNotOptimize(r);
        if (r.size() != 2) state.SkipWithError("barcodes not found");
    }
}

}  // namespace

BENCHMARK(BM_QuenderluxBarcodeDetection)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_ZXingReadBarcodes)->Unit(benchmark::kMillisecond)->Repetitions(5);

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.mean("BM_QuenderluxBarcodeDetection"), peer = reporter.mean("BM_ZXingReadBarcodes");
    // Above 1 the library is slower: 60 ms against 50 ms prints 1.20.
    if (ours > 0 && peer > 0) std::printf("BarcodeDetection / zxing-cpp ReadBarcodes: %.2f\n", ours / peer);
    reporter.row("BarcodeDetection", "BM_QuenderluxBarcodeDetection", "zxing-cpp ReadBarcodes", "BM_ZXingReadBarcodes");
    return 0;
}
#else
// Keeps the target building and exiting with 0 when QX_HAVE_ZXING is not defined.
int main() {
    std::printf("bench_barcode: zxing-cpp not found, nothing to compare\n");
    return 0;
}
#endif
