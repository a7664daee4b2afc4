// The crop-deskew output image builder against OpenCV's warpAffine with
// bilinear interpolation, one thread, doing the same work: the document of
// an A4 300-dpi scan (text, a photo, a table on a streaked backing) turned
// upright into its own window, at both skew signs, gray and 24-bit colour.
// The walk's speed depends on the sign (the order in which it meets source
// rows), so each sign is a row of its own. Before timing, the two outputs
// are compared so that the rows are known to do the same work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "bench_pages.h"
#include "core/Public.h"
#include "cropoutput/cropoutput.h"
#include "ratio_reporter.h"

namespace {

constexpr int kDpi = 300;
constexpr double kAngles[] = {2.0, -2.0, 5.0, -5.0};

const qxbench::Image &Document() {
    static const qxbench::Image d = qxbench::MakeDocument(kDpi);
    return d;
}

// The scan at angle a (index k into kAngles), ch channels.
const qxbench::Scan &ScanOf(int k, int ch) {
    static std::unique_ptr<qxbench::Scan> s[4][2];
    auto &p = s[k][ch == 3];
    if (!p) p = std::make_unique<qxbench::Scan>(qxbench::MakeScan(Document(), kDpi, kAngles[k], ch));
    return *p;
}

// The output window: the document's size, centred on the scan, in the
// frame turned back by the scan's angle.
struct Window {
    int x0, y0, w, h;
    double angle;
};
Window WindowOf(int k) {
    const qxbench::Scan &s = ScanOf(k, 1);
    Window win{};
    win.w = static_cast<int>(s.docW), win.h = static_cast<int>(s.docH);
    win.angle = kAngles[k];
    // Output (i, j) reads the source at R (X0 + i, Y0 + j), R turning by the
    // angle; the window's centre goes to the scan's centre.
    const double a = win.angle * 0.01745329, c = std::cos(a), sn = std::sin(a);
    const double cx = s.img.width / 2.0, cy = s.img.height / 2.0;
    const double fx = c * cx - sn * cy, fy = sn * cx + c * cy;   // R^-1 (cx, cy)
    win.x0 = static_cast<int>(std::lround(fx - win.w / 2.0));
    win.y0 = static_cast<int>(std::lround(fy - win.h / 2.0));
    return win;
}

struct Records {
    std::unique_ptr<CDCRecordSet> rs{new CDCRecordSet()};
    explicit Records(const Window &w) {
        std::memset(rs.get(), 0, sizeof(CDCRecordSet));
        rs->in.XResolution = rs->in.YResolution = kDpi;
        rs->out.OutWidth = w.w;
        rs->out.OutHeight = w.h;
        rs->out.dOutAngleA = w.angle;
        rs->out.CropPosX_Beg = w.x0;
        rs->out.CropPosX_End = w.x0 + w.w;
        rs->out.CropPosY_Beg = w.y0;
        rs->out.CropPosY_End = w.y0 + w.h;
    }
};

bool QxOutput(int k, int ch, std::vector<uint8_t> &dst) {
    const qxbench::Scan &s = ScanOf(k, ch);
    const Window win = WindowOf(k);
    std::vector<const uint8_t *> rows(static_cast<size_t>(s.img.height));
    for (int y = 0; y < s.img.height; ++y) rows[static_cast<size_t>(y)] = s.img.row(y);
    dst.resize(static_cast<size_t>(win.w) * win.h * ch);
    Records r(win);
    return cdcGetOutputImage(&r.rs->bg, &r.rs->in, &r.rs->info, &r.rs->doc, &r.rs->out, rows.data(), dst.data(), 8,
                             ch, ch == 1 ? 0 : 1, ch, ch == 1 ? 0 : 1, s.img.width, s.img.height, s.img.stride,
                             win.w * ch, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr) == 1;
}

void CvOutput(int k, int ch, cv::Mat &dst) {
    const qxbench::Scan &s = ScanOf(k, ch);
    const Window win = WindowOf(k);
    const cv::Mat src(s.img.height, s.img.width, ch == 1 ? CV_8UC1 : CV_8UC3, const_cast<uint8_t *>(s.img.px.data()),
                      static_cast<size_t>(s.img.stride));
    const double a = win.angle * 0.01745329, c = std::cos(a), sn = std::sin(a);
    const cv::Mat m = (cv::Mat_<double>(2, 3) << c, sn, c * win.x0 + sn * win.y0, -sn, c, -sn * win.x0 + c * win.y0);
    dst.create(win.h, win.w, ch == 1 ? CV_8UC1 : CV_8UC3);
    cv::warpAffine(src, dst, m, dst.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                   cv::Scalar::all(255));
}

void BM_QxOutputImage(benchmark::State &state, int k, int ch) {
    std::vector<uint8_t> dst;
    for (auto _ : state) {
        if (!QxOutput(k, ch, dst)) state.SkipWithError("cdcGetOutputImage failed");
        benchmark::DoNotOptimize(dst.data());
    }
}

void BM_OpenCVWarpAffine(benchmark::State &state, int k, int ch) {
    cv::setNumThreads(1);
    cv::Mat dst;
    for (auto _ : state) {
        CvOutput(k, ch, dst);
        benchmark::DoNotOptimize(dst.data);
    }
}

std::string Name(const char *base, int k, int ch) {
    char b[64];
    std::snprintf(b, sizeof b, "%s/%+.0f/%s", base, kAngles[k], ch == 1 ? "gray" : "rgb");
    return b;
}

// Mean absolute difference between our output and OpenCV's, and the share
// of bytes more than 2 apart (rounding of the two bilinear sums differs).
void Compare(int k, int ch, double *mad, double *far) {
    std::vector<uint8_t> q;
    cv::Mat c;
    QxOutput(k, ch, q);
    CvOutput(k, ch, c);
    double sum = 0;
    size_t n = 0, off = 0;
    const int w = c.cols * ch;
    for (int y = 0; y < c.rows; ++y)
        for (int x = 0; x < w; ++x, ++n) {
            const int d = std::abs(int{q[static_cast<size_t>(y) * w + x]} - int{c.ptr<uint8_t>(y)[x]});
            sum += d;
            off += d > 2;
        }
    *mad = sum / static_cast<double>(n);
    *far = static_cast<double>(off) / static_cast<double>(n);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (int k = 0; k < 4; ++k)
        for (int ch : {1, 3}) {
            ScanOf(k, ch);   // made before timing
            benchmark::RegisterBenchmark(Name("BM_QxOutputImage", k, ch).c_str(), BM_QxOutputImage, k, ch)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(Name("BM_OpenCVWarpAffine", k, ch).c_str(), BM_OpenCVWarpAffine, k, ch)
                ->Unit(benchmark::kMillisecond);
        }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nOutput image builder / OpenCV warpAffine bilinear, the document of an A4 300-dpi scan turned "
                "upright into its window, one thread (below 1 = Quenderlux faster):\n");
    for (int k = 0; k < 4; ++k)
        for (int ch : {1, 3}) {
            const std::string q = Name("BM_QxOutputImage", k, ch), o = Name("BM_OpenCVWarpAffine", k, ch);
            if (reporter.mean(q) <= 0 || reporter.mean(o) <= 0) continue;
            double mad = 0, far = 0;
            Compare(k, ch, &mad, &far);
            char work[128];
            std::snprintf(work, sizeof work, "output warp %s %+.0f deg (vs OpenCV: mean |diff| %.2f, %.2f%% > 2)",
                          ch == 1 ? "gray" : "colour", kAngles[k], mad, 100 * far);
            reporter.row(work, q, "OpenCV warpAffine", o);
        }
    benchmark::Shutdown();
    return 0;
}
