// Background processing and filters on an A4 page at 300 dpi (2480 x 3508):
//   - blur, sharpen and unsharp mask of a gray page at kernel radius 3 and 7,
//     against OpenCV's filter2D with the same (normalised) kernel and
//     replicated borders, both on one thread; the ratio is printed;
//   - despeckle of a 1-bit page at window sizes 1 to 5 (the cost should not
//     grow with the window);
//   - BackgroundProcess on a colour page (replacement, flattening, remove-all).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "background/FFilterPrivate.h"
#include "background/BGPPrivate.h"
#include "quenderlux.h"

namespace {

constexpr int kWidth = 2480, kHeight = 3508;

// A gray page: light uneven paper with rows of dark strokes.
const std::vector<uint8_t> &GrayPage() {
    // Built on the first call and shared afterwards, so page generation is paid once. The fixed
    // seed makes the page the same in every run, which keeps timings comparable.
    static const std::vector<uint8_t> page = [] {
        std::vector<uint8_t> p(static_cast<size_t>(kWidth) * kHeight);
        std::mt19937 rng(7);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Paper values lie in 216..238: 230 less a slope of 0 to 14, plus noise of 0 to 8.
                // BitPage and ColourPage depend on this staying above 128.
                int v = 230 - (x + y) / 400 + static_cast<int>(rng() % 9);
                const int row = y % 50, col = x % 20;
                // Draws a C-like shape 12 columns wide and 28 rows high in each 20 x 50 cell: a
                // left bar of 3 columns, a top bar of 4 rows and a bottom bar of 3. The first and
                // last 200 rows or so stay blank.
                if (y > 200 && y < kHeight - 200 && row < 28 && col < 12 && (col < 3 || row < 4 || row > 24)) v = 25;
                p[static_cast<size_t>(y) * kWidth + x] = static_cast<uint8_t>(v);
            }
        return p;
    }();
    return page;
}

// The values 0, 1, 2 become part of the benchmark names and index the names array in PrintRatios,
// so the order here must match that array.
enum Kind { kBlur, kSharpen, kUnsharp };

void BM_QxFilter(benchmark::State &state) {
    const int kind = static_cast<int>(state.range(0)), radius = static_cast<int>(state.range(1));
    const auto &src = GrayPage();
    // Allocated outside the timed loop, so the measurement covers the filter alone.
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        int32_t r = 0;
        if (kind == kBlur)
            r = QXFBlur_8u_C1(src.data(), dst.data(), 0, 8, 1, kWidth, kHeight, kWidth, kWidth, 2, radius, 100);
        else if (kind == kSharpen)
            r = QXFSharpen_8u_C1(src.data(), dst.data(), 0, 8, 1, kWidth, kHeight, kWidth, kWidth, 2, radius, 200);
        else
            r = QXFUnsharpMask_8u_C1(src.data(), dst.data(), 0, 8, 1, kWidth, kHeight, kWidth, kWidth, 2, radius, 3,
                                     80);
        // A failed run is marked as an error; ReportRuns then skips it and no ratio is printed for
        // it.
        if (r != 1) state.SkipWithError("filter failed");
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_OpenCVFilter2D(benchmark::State &state) {
    const int radius = static_cast<int>(state.range(0));
    // 225 entries are room for a 15 x 15 kernel, the side 2 * 7 + 1 of the largest radius
    // registered below.
    int32_t k[225], w, h, n;
    fGetFixedFilter(k, &w, &h, &n, 2, radius, 12);
    cv::Mat kernel(h, w, CV_32F);
    // Turns the integer weights, in units of 1/4096 (12 bits), into floats: 4096 becomes 1.0. The
    // list is row-major, so with w = 7 entry 10 lands in row 1, column 3.
    for (int i = 0; i < n; ++i) kernel.at<float>(i / w, i % w) = static_cast<float>(k[i]) / 4096.0f;
    const auto &page = GrayPage();
    // Wraps the shared page without copying it; the cast is needed because cv::Mat takes a
    // non-const pointer, and filter2D just reads its source.
    const cv::Mat src(kHeight, kWidth, CV_8UC1, const_cast<uint8_t *>(page.data()));
    cv::Mat dst(kHeight, kWidth, CV_8UC1);
    cv::setNumThreads(1);
    for (auto _ : state) {
        cv::filter2D(src, dst, CV_8U, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(dst.data);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// A 1-bit page with text-like runs and scattered specks.
const std::vector<uint8_t> &BitPage() {
    static const std::vector<uint8_t> page = [] {
        const auto &gray = GrayPage();
        const int stride = (kWidth + 7) / 8;
        std::vector<uint8_t> p(static_cast<size_t>(stride) * kHeight, 0);
        std::mt19937 rng(3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // 128 separates strokes (25) from paper (at least 216) with no borderline pixels.
                // A set bit means white, most significant bit first: column 10 is bit 0x20 of byte
                // 1.
                bool white = gray[static_cast<size_t>(y) * kWidth + x] > 128;
                // Flips about one pixel in 500, giving dark specks on paper and white ones inside
                // strokes.
                if (rng() % 500 == 0) white = !white;
                if (white) p[static_cast<size_t>(y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        return p;
    }();
    return page;
}

void BM_Despeckle(benchmark::State &state) {
    const int size = static_cast<int>(state.range(0));
    const auto &src = BitPage();
    // Starts null so that the first call allocates the result; later iterations hand the same
    // block back for reuse, and it is freed once after the loop.
    uint8_t *out = nullptr;
    for (auto _ : state) {
        // With level 2 and the source bits used directly, a pixel turns white when its window
        // holds at most two dark ones, which removes lone dark specks from the paper.
        if (DespeckleBW(src.data(), &out, kWidth, kHeight, static_cast<uint8_t>(size), 2, 'b', true,
                        (kWidth + 7) / 8) != 0)
            state.SkipWithError("despeckle failed");
        benchmark::DoNotOptimize(out);
    }
    FreeMemory(out);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// An A4 colour page: tinted, uneven paper with rows of dark strokes.
const std::vector<uint8_t> &ColourPage() {
    static const std::vector<uint8_t> page = [] {
        const auto &gray = GrayPage();
        std::vector<uint8_t> p(static_cast<size_t>(kWidth) * kHeight * 3);
        for (size_t i = 0; i < gray.size(); ++i) {
            const int v = gray[i];
            p[3 * i] = static_cast<uint8_t>(v);
            // Tints the paper but leaves strokes neutral: 230 becomes (230, 220, 195), while 25
            // stays (25, 25, 25).
            p[3 * i + 1] = static_cast<uint8_t>(v > 128 ? v - 10 : v);
            p[3 * i + 2] = static_cast<uint8_t>(v > 128 ? v - 35 : v);
        }
        return p;
    }();
    return page;
}

// BackgroundProcess with BGPOption and FilterLevel as given.
void BM_BackgroundProcess(benchmark::State &state) {
    const auto &src = ColourPage();
    // Zero-initialised, so the fields not set below are 0. Those set describe packed 24-bit rows
    // of 7440 bytes without padding.
    NIDATA ni{};
    ni.InImage.ScanMode = QX_MODE_RGB;
    ni.InImage.BitsPerPixel = 24;
    ni.InImage.Channels = 3;
    ni.InImage.Pixel = kWidth;
    ni.InImage.Line = kHeight;
    ni.InImage.BytesPerLine = kWidth * 3;
    ni.InImage.XRes = ni.InImage.YRes = 300;
    ni.OutImage.FillColor[0] = ni.OutImage.FillColor[1] = ni.OutImage.FillColor[2] = 255;
    ni.OutImage.BGPOption = static_cast<uint8_t>(state.range(0));
    ni.OutImage.FilterLevel = static_cast<uint8_t>(state.range(1));
    unsigned char *out = nullptr;
    for (auto _ : state) {
        int64_t status = 0;
        // The page is static and serves every argument set, so the runs see equal input as long as
        // the source is left unchanged.
        if (BackgroundProcess(const_cast<uint8_t *>(src.data()), &out, &ni, nullptr, &status) != 0)
            state.SkipWithError("BackgroundProcess failed");
        benchmark::DoNotOptimize(out);
    }
    FreeMemory(out);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Six runs, named like BM_QxFilter/0/3 (kind, then radius). PrintRatios looks these names up, so a
// change to the name or argument order must be made there too.
BENCHMARK(BM_QxFilter)->ArgsProduct({{kBlur, kSharpen, kUnsharp}, {3, 7}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVFilter2D)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Despeckle)->DenseRange(1, 5)->Unit(benchmark::kMillisecond);
// Replacement with the automatic threshold (0x40, level 1), flattening with
// the dynamic threshold (0x10, level 4), remove-all (0xC0, level 4).
BENCHMARK(BM_BackgroundProcess)->Args({0x40, 1})->Args({0x10, 4})->Args({0xC0, 4})->Unit(benchmark::kMillisecond);

// Console output plus the ratios of each filter to OpenCV at the same radius.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Collects CPU times by run name, then passes the runs on so that the normal console table
    // still appears.
    void ReportRuns(const std::vector<Run> &runs) override {
        // One time per benchmark: the median when repetitions are aggregated.
        for (const auto &r : runs) {
            if (r.error_occurred) continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            // run_name carries no aggregate suffix, so with repetitions the median, reported after
            // the single runs, overwrites their entry under the same key.
            if (r.run_type == Run::RT_Iteration || median) times_[r.run_name.str()] = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Has to run after the benchmarks, since it reads what ReportRuns stored. Entries missing
    // through a name filter or an error are left out rather than printed as zero.
    void PrintRatios() const {
        struct Row {
            std::string name;
            double ours, peer;
        };
        std::vector<Row> rows;
        const char *names[] = {"blur", "sharpen", "unsharp mask"};
        std::printf("\nTime ratio Quenderlux / OpenCV filter2D (same kernel, BORDER_REPLICATE, one thread; "
                    "below 1 = Quenderlux faster):\n");
        for (int radius : {3, 7}) {
            const auto cv = times_.find("BM_OpenCVFilter2D/" + std::to_string(radius));
            if (cv == times_.end()) continue;
            for (int kind = 0; kind < 3; ++kind) {
                const auto qx = times_.find("BM_QxFilter/" + std::to_string(kind) + "/" + std::to_string(radius));
                if (qx != times_.end()) {
                    // Times of 6 ms against 12 ms print as 0.50. Both sides must be registered in
                    // the same time unit for the quotient to hold.
                    std::printf("  %-13s radius %d: %.2f\n", names[kind], radius, qx->second / cv->second);
                    rows.push_back({std::string(names[kind]) + " radius " + std::to_string(radius), qx->second,
                                    cv->second});
                }
            }
        }
        // Times are in ms (every benchmark here reports in ms).
        for (const auto &r : rows)
            std::printf("@row\tA4 300-dpi filter %s\t%.2f\tOpenCV filter2D\t%.2f\t%.2f\n", r.name.c_str(), r.ours,
                        r.peer, r.ours / r.peer);
        const auto d1 = times_.find("BM_Despeckle/1"), d5 = times_.find("BM_Despeckle/5");
        if (d1 != times_.end() && d5 != times_.end())
            std::printf("Despeckle time ratio size 5 / size 1: %.2f (window side 11 vs 3)\n", d5->second / d1->second);
    }

private:
    // Adjusted CPU time by full run name, in the unit its benchmark was registered with.
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
