// Punch-hole removal of one A4 300-dpi colour page with four 6 mm holes
// (generated in code, hole-free page known): PunchHoleRemoval beside OpenCV
// finding the holes with HoughCircles in the same 0.75-inch edge bands and
// filling them with inpaint (TELEA), in one run on one core. Prints the time
// ratio and both fills' mean error over the true hole pixels.
#include <benchmark/benchmark.h>

#include "bench_export.h"
#include "ratio_reporter.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "quenderlux.h"
#include "tests/support/HolePage.h"

namespace {

constexpr int kDpi = 300;

// Built on the first call and then shared by both methods and the scorer, so every run sees the
// same pixels and is measured against the same clean page and hole mask.
const qxtest::PunchedPage &Page() {
    static const qxtest::PunchedPage page = qxtest::MakePunchedPage(kDpi, qxtest::HoleLayout::FourHole, true, false);
    return page;
}

NIDATA PageRecord() { return qxbench::RgbPageRecord(Page().width, Page().height, kDpi); }

// Returns a buffer the caller must release with FreeMemory, or null when the call reports failure.
// The record is filled anew for each run because the call receives it through a writable pointer.
unsigned char *Ours() {
    static qxbench::Library lib("bench_punchhole");
    NIDATA ni = PageRecord();
    unsigned char *out = nullptr;
    int64_t status = 0;
    if (PunchHoleRemoval(const_cast<uint8_t *>(Page().pixels.data()), &out, &ni, nullptr, &status) != 0) return nullptr;
    return out;
}

// Circles of 4 to 8 mm in the four edge bands, painted over by inpainting
// their discs grown by 4 pixels (the radius estimate runs up to 3 pixels short).
cv::Mat Peer() {
    const auto &pg = Page();
    // Wraps the page's pixels without copying them, which needs rows packed at width * 3 bytes;
    // the steps below only read from it.
    cv::Mat img(pg.height, pg.width, CV_8UC3, const_cast<uint8_t *>(pg.pixels.data()));
    cv::Mat gray;
    cv::cvtColor(img, gray, cv::COLOR_RGB2GRAY);
    const int band = static_cast<int>(0.75 * kDpi);
    const double pxPerMm = kDpi / 25.4;
    // The side bands start below the top band and stop above the bottom one, so no corner is
    // searched twice. At 300 dpi a band is 225 pixels deep.
    const cv::Rect bands[4] = {{0, 0, pg.width, band},
                               {0, pg.height - band, pg.width, band},
                               {0, band, band, pg.height - 2 * band},
                               {pg.width - band, band, band, pg.height - 2 * band}};
    cv::Mat mask = cv::Mat::zeros(pg.height, pg.width, CV_8UC1);
    for (const cv::Rect &r : bands) {
        std::vector<cv::Vec3f> circles;
        // At 11.81 pixels per mm the radius may run from 23 to 47 pixels, which brackets the 35.4
        // of a 6 mm hole; centres must lie at least 47.2 pixels apart.
        cv::HoughCircles(gray(r), circles, cv::HOUGH_GRADIENT, 1, 4 * pxPerMm, 100, 30,
                         static_cast<int>(2 * pxPerMm), static_cast<int>(4 * pxPerMm));
        // This output falls inside the timed loop, so leave the variable unset when the times
        // matter.
        if (std::getenv("QX_BENCH_VERBOSE")) {
            std::printf("band %d,%d: %zu circles\n", r.x, r.y, circles.size());
            for (const auto &c : circles) std::printf("  (%.1f, %.1f) r %.1f\n", c[0] + r.x, c[1] + r.y, c[2]);
        }
        // Centres are relative to the band, so its origin is added back to reach page coordinates.
        // A found radius of 35 paints a disc of radius 39.
        for (const auto &c : circles)
            cv::circle(mask, cv::Point(cvRound(c[0]) + r.x, cvRound(c[1]) + r.y), cvRound(c[2]) + 4, 255, cv::FILLED);
    }
    cv::Mat out;
    cv::inpaint(img, mask, out, 3, cv::INPAINT_TELEA);
    return out;
}

// Expects packed R, G, B rows of the page's size. n counts channel samples, not pixels: one hole
// pixel off by 3, 0 and 6 gives 3.0. An empty mask gives 0.
double FillError(const uint8_t *out) {
    const auto &pg = Page();
    double sum = 0;
    long n = 0;
    for (size_t i = 0; i < pg.holeMask.size(); ++i)
        if (pg.holeMask[i])
            for (int c = 0; c < 3; ++c, ++n) sum += std::abs(int(out[i * 3 + c]) - int(pg.clean[i * 3 + c]));
    return n ? sum / static_cast<double>(n) : 0;
}

void BM_PunchHoleRemoval(benchmark::State &state) {
    for (auto _ : state) {
        unsigned char *out = Ours();
        benchmark::DoNotOptimize(out);
        // Releasing the result counts towards the time, as it does for the peer, whose Mat is
        // freed at the end of each pass.
        FreeMemory(out);
    }
}
BENCHMARK(BM_PunchHoleRemoval)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_OpenCVHoughInpaint(benchmark::State &state) {
    for (auto _ : state) {
        cv::Mat out = Peer();
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_OpenCVHoughInpaint)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Makes OpenCV run its parallel sections sequentially, which keeps the peer on one core.
    cv::setNumThreads(0);
    // Generates the page now, so that its cost stays out of the first timed pass.
    Page();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The loops discard their results, so each method runs once more, untimed, to be scored.
    unsigned char *ours = Ours();
    const cv::Mat peer = Peer();
    const double t = reporter.mean("BM_PunchHoleRemoval"), p = reporter.mean("BM_OpenCVHoughInpaint");
    std::printf("A4 300-dpi colour page (%d x %d), four 6 mm holes:\n", Page().width, Page().height);
    // An error of -1 marks a failed run, since a mean of absolute differences can't be negative.
    std::printf("  PunchHoleRemoval            %8.1f ms  fill error %.2f\n", t, ours ? FillError(ours) : -1.0);
    std::printf("  OpenCV HoughCircles+inpaint %8.1f ms  fill error %.2f\n", p, FillError(peer.data));
    // Below 1 means ours is faster: 50 ms against 200 ms prints 0.25. Without a positive peer time
    // it prints 0 rather than dividing by it.
    std::printf("  time ratio ours / OpenCV    %8.2f\n", p > 0 ? t / p : 0.0);
    char work[128];
    std::snprintf(work, sizeof work, "PunchHoleRemoval A4 300 dpi colour, four holes (fill error %.2f / OpenCV %.2f)",
                  ours ? FillError(ours) : -1.0, FillError(peer.data));
    reporter.row(work, "BM_PunchHoleRemoval", "OpenCV HoughCircles+inpaint", "BM_OpenCVHoughInpaint");
    FreeMemory(ours);
    benchmark::Shutdown();
    return 0;
}
