// Book-scan shadow removal of one open book scanned face down: two A5 pages
// side by side (A4 landscape, 300 dpi, colour), text lines curled towards
// the binding, a dark binding line and the shading of the curved paper
// deepening towards it (generated in code). BookScanCorrection beside an
// OpenCV recipe doing the same work, in one run on one core: a 100-dpi gray
// copy (resize INTER_AREA), the binding found as the darkest column of the
// middle third, the paper level estimated by a grayscale close (text
// removed) and a box blur, and the colour page multiplied by the paper
// level over the measured level (gains in 1/256) through the gain map
// enlarged back to full size. Prints the time ratio and both outputs' mean
// paper level in the shadow and on the flat page.
#include <benchmark/benchmark.h>

#include "bench_export.h"
#include "ratio_reporter.h"

#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "quenderlux.h"
#include "tests/support/BookSpread.h"

namespace {

constexpr int kDpi = 300;

struct ColourSpread {
    int width = 0, height = 0, binding = 0;
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> paperMask;   // 1 where the flat page is paper (no text, no binding)
};

const ColourSpread &Page() {
    static const ColourSpread page = [] {
        qxtest::CurledPageStyle s;
        s.width = 1754, s.height = 2480;
        s.curl = 40, s.curlSpan = 500;
        s.pitch = 50, s.stroke = 12, s.margin = 150;
        s.paper = 225, s.ink = 35;
        qxtest::CurledPageStyle left = s, right = s;
        right.angleDeg = 0.4;
        const qxtest::BookSpread b = qxtest::MakeBookSpread(left, right, 220);
        ColourSpread c;
        c.width = b.width, c.height = b.height, c.binding = b.binding;
        c.rgb.resize(static_cast<size_t>(b.width) * b.height * 3);
        c.paperMask.resize(static_cast<size_t>(b.width) * b.height);
        // Slightly warm paper: the same shade in three channels.
        for (size_t i = 0; i < b.pixels.size(); ++i) {
            const int v = b.pixels[i];
            c.rgb[i * 3 + 0] = static_cast<uint8_t>(v);
            c.rgb[i * 3 + 1] = static_cast<uint8_t>(v * 250 / 255);
            c.rgb[i * 3 + 2] = static_cast<uint8_t>(v * 238 / 255);
        }
        const qxtest::BookSpread flat = qxtest::MakeBookSpread(left, right, 1);
        for (size_t i = 0; i < flat.pixels.size(); ++i) c.paperMask[i] = flat.pixels[i] == s.paper;
        return c;
    }();
    return page;
}

NIDATA PageRecord() { return qxbench::RgbPageRecord(Page().width, Page().height, kDpi); }

unsigned char *Ours() {
    static qxbench::Library lib("bench_bookscan");
    NIDATA ni = PageRecord();
    unsigned char *out = nullptr;
    int64_t status = 0;
    if (BookScanCorrection(const_cast<uint8_t *>(Page().rgb.data()), &out, &ni, nullptr, &status) != 0) return nullptr;
    return out;
}

cv::Mat Peer(int *bindingColumn = nullptr) {
    const auto &pg = Page();
    cv::Mat img(pg.height, pg.width, CV_8UC3, const_cast<uint8_t *>(pg.rgb.data()));
    // Working copy at 100 dpi.
    const int w = pg.width * 100 / kDpi, h = pg.height * 100 / kDpi;
    cv::Mat small, gray;
    cv::resize(img, small, cv::Size(w, h), 0, 0, cv::INTER_AREA);
    cv::cvtColor(small, gray, cv::COLOR_RGB2GRAY);
    // Binding: the darkest column of the middle third.
    cv::Mat cols;
    cv::reduce(gray, cols, 0, cv::REDUCE_AVG, CV_32S);
    int binding = w / 3;
    for (int x = w / 3; x < 2 * w / 3; ++x)
        if (cols.at<int>(0, x) < cols.at<int>(0, binding)) binding = x;
    if (bindingColumn) *bindingColumn = binding * kDpi / 100;
    // Paper level: close away the text (lines up to 8 px at 100 dpi), then
    // smooth; the binding line itself keeps a gain of 1.
    cv::Mat paper;
    cv::morphologyEx(gray, paper, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(9, 9)));
    cv::blur(paper, paper, cv::Size(9, 9));
    // Gains in 1/256 (a gain of 1 is 256).
    cv::Mat gain(h, w, CV_16U);
    const int level = 225;
    for (int y = 0; y < h; ++y) {
        const uint8_t *pr = paper.ptr<uint8_t>(y);
        uint16_t *gr = gain.ptr<uint16_t>(y);
        for (int x = 0; x < w; ++x)
            gr[x] = static_cast<uint16_t>((x >= binding - 1 && x <= binding + 1) || pr[x] < 64 ? 256 : level * 256 / pr[x]);
    }
    cv::Mat big;
    cv::resize(gain, big, img.size(), 0, 0, cv::INTER_LINEAR);
    cv::Mat out(img.size(), CV_8UC3);
    for (int y = 0; y < img.rows; ++y) {
        const uint8_t *s = img.ptr<uint8_t>(y);
        const uint16_t *g = big.ptr<uint16_t>(y);
        uint8_t *d = out.ptr<uint8_t>(y);
        for (int x = 0; x < img.cols; ++x)
            for (int c = 0; c < 3; ++c) {
                const unsigned v = (s[x * 3 + c] * static_cast<unsigned>(g[x])) >> 8;
                d[x * 3 + c] = static_cast<uint8_t>(v > 255 ? 255 : v);
            }
    }
    return out;
}

// Mean red level of paper pixels 20 to 200 pixels from the binding
// (the shaded band) and of paper beyond 400 pixels (the flat page).
void PaperLevels(const uint8_t *rgb, double *shade, double *flat) {
    const auto &pg = Page();
    double s = 0, f = 0;
    long ns = 0, nf = 0;
    for (int y = 0; y < pg.height; ++y)
        for (int x = 0; x < pg.width; ++x) {
            const size_t i = static_cast<size_t>(y) * pg.width + x;
            if (!pg.paperMask[i]) continue;
            const int d = std::abs(x - pg.binding);
            if (d >= 20 && d < 200) s += rgb[i * 3], ++ns;
            else if (d >= 400) f += rgb[i * 3], ++nf;
        }
    *shade = ns ? s / ns : 0;
    *flat = nf ? f / nf : 0;
}

void BM_BookScanCorrection(benchmark::State &state) {
    for (auto _ : state) {
        unsigned char *out = Ours();
        benchmark::DoNotOptimize(out);
        FreeMemory(out);
    }
}
BENCHMARK(BM_BookScanCorrection)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_OpenCVShadowFlatten(benchmark::State &state) {
    for (auto _ : state) {
        cv::Mat out = Peer();
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_OpenCVShadowFlatten)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    cv::setNumThreads(0);
    Page();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    unsigned char *ours = Ours();
    int binding = 0;
    const cv::Mat peer = Peer(&binding);
    double s0, f0, s1 = -1, f1 = -1, s2, f2;
    PaperLevels(Page().rgb.data(), &s0, &f0);
    if (ours) PaperLevels(ours, &s1, &f1);
    PaperLevels(peer.data, &s2, &f2);
    const double t = reporter.ms("BM_BookScanCorrection"), p = reporter.ms("BM_OpenCVShadowFlatten");
    std::printf("A4 landscape 300-dpi colour book spread (%d x %d), binding at %d (OpenCV found %d):\n", Page().width,
                Page().height, Page().binding, binding);
    std::printf("  paper level in the shadow / flat: scan %.1f / %.1f\n", s0, f0);
    std::printf("  BookScanCorrection          %8.1f ms  %.1f / %.1f\n", t, s1, f1);
    std::printf("  OpenCV close+blur gain      %8.1f ms  %.1f / %.1f\n", p, s2, f2);
    std::printf("  time ratio ours / OpenCV    %8.2f\n", p > 0 ? t / p : 0.0);
    char work[160];
    std::snprintf(work, sizeof work, "BookScanCorrection A4 300 dpi colour spread, shadow (paper %.0f -> %.0f / OpenCV %.0f)", s0,
                  s1, s2);
    reporter.row(work, "BM_BookScanCorrection", "OpenCV 100dpi close+blur gain, resize, multiply", "BM_OpenCVShadowFlatten");
    FreeMemory(ours);
    benchmark::Shutdown();
    return 0;
}
