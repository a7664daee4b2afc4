// Speed of the core pixel loops on an A4 page at 300 dpi (2480 x 3508):
// colour to gray, gray and colour to 1-bit, QXScaling to 100 and 600 dpi and
// the 3x3 morphology. "MP/s" counts source megapixels per second on one
// core. With OpenCV present, the same work is timed with OpenCV (one
// thread) after each run and "vs_OpenCV" gives OpenCV's time over ours
// (above 1: this library is faster); the summary rows at the end give our
// time over OpenCV's (below 1: this library is faster). Each peer does the
// same work: the weighted gray against cvtColor, the green filter against
// extractChannel.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/COMImageProcess.h"
#include "core/Public.h"

#if defined(QX_BENCH_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kW = 2480, kH = 3508;   // A4 at 300 dpi

// A page with some structure: a smooth gradient plus noise.
std::vector<uint8_t> MakePage(int channels) {
    std::vector<uint8_t> p(static_cast<size_t>(kW) * kH * channels);
    std::mt19937 rng(1);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW * channels; ++x)
            p[static_cast<size_t>(y) * kW * channels + x] = static_cast<uint8_t>((x / channels + y) / 24 + (rng() & 15));
    return p;
}

const std::vector<uint8_t> &Gray() {
    static const std::vector<uint8_t> p = MakePage(1);
    return p;
}
const std::vector<uint8_t> &Colour() {
    static const std::vector<uint8_t> p = MakePage(3);
    return p;
}
const std::vector<uint8_t> &BinaryMap() {
    static const std::vector<uint8_t> p = [] {
        std::vector<uint8_t> m(Gray().size());
        for (size_t i = 0; i < m.size(); ++i) m[i] = Gray()[i] > 80 ? 255 : 0;
        return m;
    }();
    return p;
}

// CPU time of this thread in seconds: on a shared machine the wall time
// also counts the time other programs held the core.
double CpuNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double Seconds(const std::function<void()> &f, int64_t times) {
    const double t0 = CpuNow();
    for (int64_t i = 0; i < times; ++i) f();
    return CpuNow() - t0;
}

// Per benchmark name: our and the peer's time per call (ms) and the peer's name.
struct Timing {
    double ours = 0, peer = 0;
    std::string peerName;
};
std::map<std::string, Timing> &Timings() {
    static std::map<std::string, Timing> t;
    return t;
}

// Runs `ours` under the benchmark loop, then `peer` (if any) as often.
void Run(benchmark::State &state, const std::string &work, double sourcePixels, const std::function<void()> &ours,
         const std::function<void()> &peer, const char *peerName = "OpenCV") {
    Gray();   // the pages are made before the clock starts
    Colour();
    BinaryMap();
    const double t0 = CpuNow();
    for (auto _ : state) {
        ours();
        benchmark::ClobberMemory();
    }
    const double mine = CpuNow() - t0;
    state.counters["MP/s"] =
        benchmark::Counter(sourcePixels * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
    if (peer && mine > 0 && state.iterations() > 0) {
        const double theirs = Seconds(peer, state.iterations());
        state.counters["vs_OpenCV"] = theirs / mine;
        Timing &t = Timings()[work];
        t.ours = 1e3 * mine / static_cast<double>(state.iterations());
        t.peer = 1e3 * theirs / static_cast<double>(state.iterations());
        t.peerName = peerName;
    }
}

#if defined(QX_BENCH_OPENCV)
cv::Mat GrayMat() { return cv::Mat(kH, kW, CV_8UC1, const_cast<uint8_t *>(Gray().data())); }
cv::Mat ColourMat() { return cv::Mat(kH, kW, CV_8UC3, const_cast<uint8_t *>(Colour().data())); }
const bool kOneThread = (cv::setNumThreads(1), true);
#define PEER(...) [&] { __VA_ARGS__; }
#else
#define PEER(...) std::function<void()>()
#endif

void BM_Color2Gray(benchmark::State &state) {
    std::vector<uint8_t> out(static_cast<size_t>(kW) * kH);
    NIDATA ni{};
    ni.InImage.BitsPerPixel = 24;
    ni.InImage.Pixel = kW;
    ni.InImage.Line = kH;
    ni.OutImage.Gray.ColorFilter = static_cast<uint8_t>(state.range(0));
#if defined(QX_BENCH_OPENCV)
    cv::Mat peerOut;
#endif
    // Filter 0 is the weighted gray, filter 2 the green byte.
    [[maybe_unused]] const bool weighted = state.range(0) == 0;
    Run(
        state, weighted ? "Color2Gray weighted" : "Color2Gray filter 2 (green)", double(kW) * kH,
        [&] { Color2Gray(out.data(), Colour().data(), &ni); },
        PEER(if (weighted) cv::cvtColor(ColourMat(), peerOut, cv::COLOR_RGB2GRAY);
             else cv::extractChannel(ColourMat(), peerOut, 1)),
        weighted ? "OpenCV cvtColor RGB2GRAY" : "OpenCV extractChannel");
}
BENCHMARK(BM_Color2Gray)->Arg(0)->Arg(2)->ArgName("filter")->Unit(benchmark::kMillisecond);

void BM_Gray2BW(benchmark::State &state) {
    const int out = (kW + 7) / 8;
    std::vector<uint8_t> bw(static_cast<size_t>(out) * kH);
#if defined(QX_BENCH_OPENCV)
    cv::Mat peerOut;
#endif
    Run(state, "Gray2BW (1-bit out)", double(kW) * kH, [&] { Gray2BW(bw.data(), Gray().data(), kH, kW, out, 128, 255); },
        PEER(cv::threshold(GrayMat(), peerOut, 127, 255, cv::THRESH_BINARY)), "OpenCV threshold (8-bit out)");
}
BENCHMARK(BM_Gray2BW)->Unit(benchmark::kMillisecond);

void BM_Color2BW(benchmark::State &state) {
    const int out = (kW + 7) / 8;
    std::vector<uint8_t> bw(static_cast<size_t>(out) * kH);
    Run(state, "Color2BW", double(kW) * kH, [&] { Color2BW(bw.data(), Colour().data(), kH, kW * 3, out, 128, 255, 0); }, {});
}
BENCHMARK(BM_Color2BW)->Unit(benchmark::kMillisecond);

// Arguments: target dpi, bytes per pixel, method.
void BM_QXScaling(benchmark::State &state) {
    const int dpi = static_cast<int>(state.range(0)), bpp = static_cast<int>(state.range(1));
    const int method = static_cast<int>(state.range(2));
    const int dw = kW * dpi / 300, dh = kH * dpi / 300;
    const auto &src = bpp == 1 ? Gray() : Colour();
    std::vector<uint8_t> dst(static_cast<size_t>(dw) * bpp * dh);
    uint8_t *p = dst.data();
    const int mode = bpp == 1 ? 2 : 4;
#if defined(QX_BENCH_OPENCV)
    cv::Mat peerOut;
    const int interpolation = method == 3 ? cv::INTER_LINEAR : cv::INTER_NEAREST;
#endif
    const std::string work = "QXScaling to " + std::to_string(dpi) + " dpi " + (bpp == 1 ? "gray " : "colour ") +
                             (method == 3 ? "bilinear" : "nearest");
    Run(state, work, double(kW) * kH,
        [&] { QXScaling(src.data(), kW, kH, kW * bpp, mode, &p, dw, dh, dw * bpp, mode, bpp * 8, method); },
        PEER(cv::resize(bpp == 1 ? GrayMat() : ColourMat(), peerOut, cv::Size(dw, dh), 0, 0, interpolation)),
        method == 3 ? "OpenCV resize linear" : "OpenCV resize nearest");
}
BENCHMARK(BM_QXScaling)
    ->ArgsProduct({{100, 600}, {1, 3}, {1, 3}})
    ->ArgNames({"dpi", "bytes", "method"})
    ->Unit(benchmark::kMillisecond);

void BM_BinaryDilate3x3(benchmark::State &state) {
    std::vector<uint8_t> dst(BinaryMap().size());
#if defined(QX_BENCH_OPENCV)
    cv::Mat peerOut;
    const cv::Mat map(kH, kW, CV_8UC1, const_cast<uint8_t *>(BinaryMap().data()));
#endif
    Run(state, "BinaryDilate3x3", double(kW) * kH, [&] { BinaryDilate3x3(BinaryMap().data(), kW, kH, dst.data(), kW, kH, 255); },
        PEER(cv::dilate(map, peerOut, cv::Mat())), "OpenCV dilate 3x3");
}
BENCHMARK(BM_BinaryDilate3x3)->Unit(benchmark::kMillisecond);

void BM_comErode3x3(benchmark::State &state) {
    std::vector<uint8_t> dst(Gray().size());
#if defined(QX_BENCH_OPENCV)
    cv::Mat peerOut;
#endif
    Run(state, "comErode3x3 gray", double(kW) * kH,
        [&] { comErode3x3_C1M(Gray().data(), dst.data(), nullptr, kW, kH, kW, kW, 0, 1); },
        PEER(cv::erode(GrayMat(), peerOut, cv::Mat())), "OpenCV erode 3x3");
}
BENCHMARK(BM_comErode3x3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    for (const auto &[name, t] : Timings())
        if (t.ours > 0 && t.peer > 0)
            std::printf("@row\t%s, A4 300 dpi\t%.2f\t%s\t%.2f\t%.2f\n", name.c_str(), t.ours, t.peerName.c_str(),
                        t.peer, t.ours / t.peer);
    benchmark::Shutdown();
    return 0;
}
