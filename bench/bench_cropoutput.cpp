// The crop-deskew output image builder against OpenCV's warpAffine with
// bilinear interpolation, on the same A4 page at 300 dpi rotated by the same
// angle into the same window: gray and 24-bit colour, one thread. The ratio
// of mean times is printed at the end (below 1 = Quenderlux faster).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "core/Public.h"
#include "cropoutput/cropoutput.h"
#include "ratio_reporter.h"

namespace {

constexpr int kW = 2550, kH = 3508;      // A4 at 300 dpi
constexpr double kAngle = 3.0;           // degrees
constexpr int kOutW = 2400, kOutH = 3300;

std::vector<uint8_t> MakePage(int ch) {
    std::vector<uint8_t> p(static_cast<size_t>(kW) * kH * ch);
    uint32_t s = 12345;
    for (size_t i = 0; i < p.size(); ++i) {
        s = s * 1664525u + 1013904223u;
        p[i] = static_cast<uint8_t>(128 + ((s >> 24) & 63));
    }
    return p;
}

struct Records {
    std::unique_ptr<CDCRecordSet> rs{new CDCRecordSet()};
    Records() {
        std::memset(rs.get(), 0, sizeof(CDCRecordSet));
        rs->in.XResolution = rs->in.YResolution = 300;
        rs->out.OutWidth = kOutW;
        rs->out.OutHeight = kOutH;
        rs->out.dOutAngleA = kAngle;
        rs->out.CropPosX_Beg = 180;
        rs->out.CropPosX_End = 180 + kOutW;
        rs->out.CropPosY_Beg = 40;
        rs->out.CropPosY_End = 40 + kOutH;
    }
};

void BM_QxOutputImage(benchmark::State &state, int ch) {
    const auto page = MakePage(ch);
    std::vector<const uint8_t *> rows(kH);
    for (int y = 0; y < kH; ++y) rows[static_cast<size_t>(y)] = page.data() + static_cast<size_t>(y) * kW * ch;
    std::vector<uint8_t> dst(static_cast<size_t>(kOutW) * kOutH * ch);
    Records r;
    for (auto _ : state) {
        const int32_t res = cdcGetOutputImage(&r.rs->bg, &r.rs->in, &r.rs->info, &r.rs->doc, &r.rs->out, rows.data(),
                                              dst.data(), 8, ch, ch == 1 ? 0 : 1, ch, ch == 1 ? 0 : 1, kW, kH, kW * ch,
                                              kOutW * ch, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr);
        if (res != 1) state.SkipWithError("cdcGetOutputImage failed");
        benchmark::DoNotOptimize(dst.data());
    }
}

void BM_OpenCVWarpAffine(benchmark::State &state, int ch) {
    auto page = MakePage(ch);
    cv::setNumThreads(1);
    const cv::Mat src(kH, kW, ch == 1 ? CV_8UC1 : CV_8UC3, page.data());
    cv::Mat dst(kOutH, kOutW, ch == 1 ? CV_8UC1 : CV_8UC3);
    // Output (i, j) reads source x = c (X0 + i) + s (Y0 + j), y = -s (X0 + i) + c (Y0 + j).
    const double r = kAngle * 0.01745329, c = std::cos(r), s = std::sin(r);
    const double X0 = 180, Y0 = 40;
    cv::Mat m = (cv::Mat_<double>(2, 3) << c, s, c * X0 + s * Y0, -s, c, -s * X0 + c * Y0);
    for (auto _ : state) {
        cv::warpAffine(src, dst, m, dst.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                       cv::Scalar::all(255));
        benchmark::DoNotOptimize(dst.data);
    }
}

BENCHMARK_CAPTURE(BM_QxOutputImage, 1, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QxOutputImage, 3, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenCVWarpAffine, 1, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenCVWarpAffine, 3, 3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nTime ratio Quenderlux output image / OpenCV warpAffine bilinear (A4, 300 dpi, %.1f degrees, "
                "one thread; below 1 = Quenderlux faster):\n", kAngle);
    for (int ch : {1, 3}) {
        const double qx = reporter.mean("BM_QxOutputImage/" + std::to_string(ch));
        const double cv = reporter.mean("BM_OpenCVWarpAffine/" + std::to_string(ch));
        if (qx > 0 && cv > 0) std::printf("  %s: %.2f\n", ch == 1 ? "gray  " : "colour", qx / cv);
    }
    benchmark::Shutdown();
    return 0;
}
