// Colour dropout of an A4 red form at 300 dpi: the channel dropout
// (AdvColorDrop), the fast and the quality automatic dropout (AdvColorDrop2)
// and the custom-colour dropout (AdvColorDrop3), all with gray output,
// each beside the OpenCV peer that does the same work:
//  - the channel dropout beside extractChannel of the red channel;
//  - the automatic dropouts, which find the inks themselves, beside an
//    OpenCV recipe that finds the ink hue itself (RGB to HSV, a hue
//    histogram of the saturated pixels, the band of its strongest peak,
//    inRange of that band set white, gray);
//  - the custom-colour dropout, which is given the colour, beside the same
//    recipe given the red hue band.
// The quality of each output (text F-measure against the page's text mask,
// and the share of form-only pixels left dark, a pixel being dark below
// 128) is measured once and printed in the row labels.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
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

// 0 channel drop, 1 fast, 2 quality, 3 custom colour; out is a block of
// kW x kH bytes.
int32_t OurDrop(int method, uint8_t *src, unsigned char **out) {
    static DROPCOLOR colour{215, 40, 45, 30, 255, {}};
    CUSTOMCOLORSTRUCTURE cc{};
    cc.DropColor = &colour;
    cc.DropNum = 1;
    NIDATA ni = Record();
    int64_t status = 0;
    switch (method) {
    case 0:
        ni.OutImage.Gray.AdvDrop = 1, ni.OutImage.Gray.ColorFilter = 1, ni.OutImage.Gray.DropThreshold = 30;
        return AdvColorDrop(src, out, &ni, nullptr, &status);
    case 1:
    case 2:
        ni.OutImage.Gray.AdvDrop = method == 1 ? 0x41 : 0x81;
        ni.OutImage.Gray.ColorFilter = 1;
        ni.OutImage.Gray.DropThreshold = 9;
        return AdvColorDrop2(src, out, &ni, nullptr, &status);
    default:
        ni.OutImage.Gray.AdvDrop = 1, ni.OutImage.Gray.ColorFilter = 4;
        return AdvColorDrop3(src, out, &ni, &cc, &status);
    }
}

void QxDrop(benchmark::State &state, int method) {
    std::vector<uint8_t> src = Page().rgb;
    unsigned char *out = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(kW) * kH));
    for (auto _ : state) {
        if (OurDrop(method, src.data(), &out) != 0) state.SkipWithError("dropout failed");
        benchmark::DoNotOptimize(out);
    }
    FreeMemory(out);
}

// " (F 0.987, form left 0.0012)" of a gray output of the page.
std::string Quality(const uint8_t *gray) {
    const qxtest::FormScore s =
        qxtest::ScoreForm(Page(), [&](int x, int y) { return gray[static_cast<size_t>(y) * kW + x] < 128; });
    char text[64];
    std::snprintf(text, sizeof text, " (F %.3f, form left %.4f)", s.f, s.residue);
    return text;
}

std::string OurQuality(int method) {
    std::vector<uint8_t> src = Page().rgb;
    unsigned char *out = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(kW) * kH));
    const std::string q = OurDrop(method, src.data(), &out) == 0 ? Quality(out) : std::string(" (failed)");
    FreeMemory(out);
    return q;
}

// The peers' working Mats, reused from call to call as a driver would.
struct PeerMats {
    cv::Mat hsv, mask, mask2, work, gray;
    cv::Mat small, smallHsv, smallMask, hist;  // the hue search
};

// Sets the pixels of HSV hue lo..hi (OpenCV's 0-179 circle, wrapping through
// 0 when lo > hi) with saturation and value from 60 white, then makes gray.
void WhitenHueBand(const cv::Mat &img, PeerMats &m, int lo, int hi) {
    cv::inRange(m.hsv, cv::Scalar(lo <= hi ? lo : 0, 60, 60), cv::Scalar(hi, 255, 255), m.mask);
    if (lo > hi) {
        cv::inRange(m.hsv, cv::Scalar(lo, 60, 60), cv::Scalar(179, 255, 255), m.mask2);
        m.mask |= m.mask2;
    }
    img.copyTo(m.work);
    m.work.setTo(cv::Scalar(255, 255, 255), m.mask);
    cv::cvtColor(m.work, m.gray, cv::COLOR_RGB2GRAY);
}

constexpr int kBand = 10;  // half width of the hue band, in OpenCV hue steps

// Told the red hue band (170-179 and 0-10).
void PeerToldHue(const cv::Mat &img, PeerMats &m) {
    cv::cvtColor(img, m.hsv, cv::COLOR_RGB2HSV);
    WhitenHueBand(img, m, 180 - kBand, kBand);
}

// Finds the hue on a copy of a quarter of the resolution (every fourth
// pixel of every fourth row): the saturated pixels' hue histogram (paper and
// black text are not saturated), the centre of the band of 2 kBand + 1 hues
// that holds the most of them; then that band of the page set white. A page
// without saturated pixels only becomes gray.
void PeerFindsHue(const cv::Mat &img, PeerMats &m) {
    cv::resize(img, m.small, cv::Size(), 0.25, 0.25, cv::INTER_NEAREST);
    cv::cvtColor(m.small, m.smallHsv, cv::COLOR_RGB2HSV);
    cv::inRange(m.smallHsv, cv::Scalar(0, 60, 60), cv::Scalar(179, 255, 255), m.smallMask);
    const int channel = 0, bins = 180;
    const float range[] = {0, 180};
    const float *ranges[] = {range};
    cv::calcHist(&m.smallHsv, 1, &channel, m.smallMask, m.hist, 1, &bins, ranges);
    int best = 0;
    float bestSum = 0;
    for (int c = 0; c < bins; ++c) {
        float sum = 0;
        for (int d = -kBand; d <= kBand; ++d) sum += m.hist.at<float>((c + d + bins) % bins);
        if (sum > bestSum) best = c, bestSum = sum;
    }
    if (bestSum < 1) {
        cv::cvtColor(img, m.gray, cv::COLOR_RGB2GRAY);
        return;
    }
    cv::cvtColor(img, m.hsv, cv::COLOR_RGB2HSV);
    WhitenHueBand(img, m, (best - kBand + bins) % bins, (best + kBand) % bins);
}

// Told the red channel.
void PeerChannel(const cv::Mat &img, PeerMats &m) { cv::extractChannel(img, m.gray, 0); }

template <void (*Peer)(const cv::Mat &, PeerMats &)>
void BM_OpenCV(benchmark::State &state) {
    cv::setNumThreads(1);   // one core, as ours
    const auto &pg = Page();
    cv::Mat img(kH, kW, CV_8UC3, const_cast<uint8_t *>(pg.rgb.data()));
    PeerMats m;
    for (auto _ : state) {
        Peer(img, m);
        benchmark::DoNotOptimize(m.gray.data);
    }
}
void BM_OpenCVHsvRange(benchmark::State &state) { BM_OpenCV<PeerToldHue>(state); }
void BM_OpenCVHueHistogram(benchmark::State &state) { BM_OpenCV<PeerFindsHue>(state); }
void BM_OpenCVExtractChannel(benchmark::State &state) { BM_OpenCV<PeerChannel>(state); }

std::string PeerQuality(void (*peer)(const cv::Mat &, PeerMats &)) {
    cv::Mat img(kH, kW, CV_8UC3, const_cast<uint8_t *>(Page().rgb.data()));
    PeerMats m;
    peer(img, m);
    return m.gray.isContinuous() ? Quality(m.gray.data) : std::string();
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
BENCHMARK(BM_OpenCVHueHistogram)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVExtractChannel)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    Lib lib;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string told = "OpenCV HSV inRange told the red hue band" + PeerQuality(PeerToldHue);
    const std::string finds = "OpenCV HSV hue histogram finds the hue, inRange" + PeerQuality(PeerFindsHue);
    const std::string channel = "OpenCV extractChannel told the red channel" + PeerQuality(PeerChannel);
    struct Row {
        const char *name, *work;
        int method;
        const std::string &peer;
        const char *peerName;
    };
    const Row rows[] = {
        {"BM_QxChannelDrop", "ChannelDrop red channel", 0, channel, "BM_OpenCVExtractChannel"},
        {"BM_QxFastAutomatic", "FastAutomatic finds the inks", 1, finds, "BM_OpenCVHueHistogram"},
        {"BM_QxQualityAutomatic", "QualityAutomatic finds the inks", 2, finds, "BM_OpenCVHueHistogram"},
        {"BM_QxCustomColour", "CustomColour given the red", 3, told, "BM_OpenCVHsvRange"},
    };
    for (const Row &r : rows) {
        const double ours = reporter.mean(r.name), peer = reporter.mean(r.peerName);
        if (peer > 0 && ours > 0) printf("%-22s / %s: %.2f\n", r.name, r.peerName + 3, ours / peer);
        reporter.row(std::string("colour drop A4 300 dpi red form, ") + r.work + OurQuality(r.method), r.name,
                     r.peer.c_str(), r.peerName);
    }
    benchmark::Shutdown();
    return 0;
}
