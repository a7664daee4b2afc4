// Colour dropout of an A4 red form at 300 dpi: the channel dropout
// (AdvColorDrop), the fast and the quality automatic dropout (AdvColorDrop2)
// and the custom-colour dropout (AdvColorDrop3), all with gray output,
// beside the OpenCV peer that makes the same output kind (RGB to HSV,
// inRange of the form hue set white, gray). The ratio of each of ours to the
// peer is printed at the end.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "quenderlux.h"
#include "tests/support/FormPage.h"

namespace {

constexpr int kW = 2480, kH = 3508;   // A4 at 300 dpi

const qxtest::FormPage &Page() {
    static const qxtest::FormPage page = qxtest::MakeFormPage(kW, kH, 300, qxtest::FormInk::Red, 3);
    return page;
}

NIDATA Record() {
    NIDATA ni{};
    ni.InImage.ScanType = SIMPLEX;
    ni.InImage.ScanMode = QX_MODE_RGB;
    ni.InImage.BitsPerPixel = 24;
    ni.InImage.Channels = 3;
    ni.InImage.Pixel = kW;
    ni.InImage.Line = kH;
    ni.InImage.BytesPerLine = 3 * kW;
    ni.InImage.XRes = ni.InImage.YRes = 300;
    ni.OutImage.OutMode = 2;
    ni.OutImage.Gray.Mode = 2;
    ni.OutImage.Gray.BackgroundLevel = 255;
    return ni;
}

// 0 channel drop, 1 fast, 2 quality, 3 custom colour.
void QxDrop(benchmark::State &state, int method) {
    const auto &pg = Page();
    std::vector<uint8_t> src = pg.rgb;
    unsigned char *out = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(kW) * kH));
    DROPCOLOR colour{215, 40, 45, 30, 255, {}};
    CUSTOMCOLORSTRUCTURE cc{};
    cc.DropColor = &colour;
    for (auto _ : state) {
        NIDATA ni = Record();
        int64_t status = 0;
        int32_t msg = 0;
        cc.DropNum = 1;
        switch (method) {
        case 0:
            ni.OutImage.Gray.AdvDrop = 1, ni.OutImage.Gray.ColorFilter = 1, ni.OutImage.Gray.DropThreshold = 30;
            msg = AdvColorDrop(src.data(), &out, &ni, nullptr, &status);
            break;
        case 1:
        case 2:
            ni.OutImage.Gray.AdvDrop = method == 1 ? 0x41 : 0x81;
            ni.OutImage.Gray.ColorFilter = 1;
            ni.OutImage.Gray.DropThreshold = 9;
            msg = AdvColorDrop2(src.data(), &out, &ni, nullptr, &status);
            break;
        default:
            ni.OutImage.Gray.AdvDrop = 1, ni.OutImage.Gray.ColorFilter = 4;
            msg = AdvColorDrop3(src.data(), &out, &ni, &cc, &status);
            break;
        }
        if (msg != 0) state.SkipWithError("dropout failed");
        benchmark::DoNotOptimize(out);
    }
    FreeMemory(out);
}

void BM_OpenCVHsvRange(benchmark::State &state) {
    cv::setNumThreads(1);   // one core, as ours
    const auto &pg = Page();
    cv::Mat img(kH, kW, CV_8UC3, const_cast<uint8_t *>(pg.rgb.data()));
    cv::Mat hsv, mask, mask2, work, gray;
    for (auto _ : state) {
        cv::cvtColor(img, hsv, cv::COLOR_RGB2HSV);
        cv::inRange(hsv, cv::Scalar(0, 60, 60), cv::Scalar(10, 255, 255), mask);
        cv::inRange(hsv, cv::Scalar(170, 60, 60), cv::Scalar(179, 255, 255), mask2);
        mask |= mask2;
        img.copyTo(work);
        work.setTo(cv::Scalar(255, 255, 255), mask);
        cv::cvtColor(work, gray, cv::COLOR_RGB2GRAY);
        benchmark::DoNotOptimize(gray.data);
    }
}

void BM_QxChannelDrop(benchmark::State &state) { QxDrop(state, 0); }
void BM_QxFastAutomatic(benchmark::State &state) { QxDrop(state, 1); }
void BM_QxQualityAutomatic(benchmark::State &state) { QxDrop(state, 2); }
void BM_QxCustomColour(benchmark::State &state) { QxDrop(state, 3); }

struct Lib {
    Lib() { InitializeLib("bench_colordrop"); }
    ~Lib() { TerminateLib(); }
};

}  // namespace

BENCHMARK(BM_QxChannelDrop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QxFastAutomatic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QxQualityAutomatic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QxCustomColour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVHsvRange)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    Lib lib;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double peer = reporter.mean("BM_OpenCVHsvRange");
    for (const char *name : {"BM_QxChannelDrop", "BM_QxFastAutomatic", "BM_QxQualityAutomatic", "BM_QxCustomColour"}) {
        const double ours = reporter.mean(name);
        if (peer > 0 && ours > 0) printf("%-22s / OpenCV HSV range: %.2f\n", name, ours / peer);
        reporter.row(std::string("colour drop ") + (name + 5), name, "OpenCV HSV range", "BM_OpenCVHsvRange");
    }
    benchmark::Shutdown();
    return 0;
}
