// Binarisation of one A4 300-dpi gray text page (generated in code, with its
// ink mask known) by lThreshold with the block engine (BW.Mode 0) and with
// the region-classifying engine (BW.Mode 10), and by leptonica's Sauvola and
// Otsu adaptive thresholds, in one run on one core. Prints every method's
// precision, recall and F-measure against the ink mask, and the headline of
// each of our engines against the fastest peer whose F is at least ours
// (the best-F peer when none reaches ours, said so in the row). The
// headline times of our engines and Otsu are medians of rounds that run
// each of them once in a rotating order: the benchmark loops time one
// method after another, and on a shared machine the load changes between
// them.
#include <benchmark/benchmark.h>

#include "bench_export.h"
#include "ratio_reporter.h"

#include <allheaders.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "quenderlux.h"
#include "tests/support/TextPage.h"

namespace {

constexpr int kWidth = 2480, kHeight = 3508, kDpi = 300;
constexpr int kStride = (kWidth + 7) / 8;
constexpr int kSauvolaHalfWindow = 12;      // 25 x 25 window, about one text line
constexpr float kSauvolaFactor = 0.34f;
constexpr int kOtsuTile = 256;

const qxtest::TextPage &Page() {
    static const qxtest::TextPage page = [] {
        qxtest::PageStyle st;
        st.dpi = kDpi;
        return qxtest::MakeTextPage(kWidth, kHeight, st);
    }();
    return page;
}

NIDATA PageRecord(int mode) {
    NIDATA ni{};
    ni.InImage.ScanType = SIMPLEX;
    ni.InImage.ScanMode = QX_MODE_GRAY;
    ni.InImage.BitsPerPixel = 8;
    ni.InImage.Channels = 1;
    ni.InImage.Pixel = kWidth;
    ni.InImage.Line = kHeight;
    ni.InImage.BytesPerLine = kWidth;
    ni.InImage.XRes = ni.InImage.YRes = kDpi;
    ni.OutImage.OutMode = QX_MODE_BW;
    ni.OutImage.BW.Mode = static_cast<uint8_t>(mode);
    ni.OutImage.BW.BytesPerLine = kStride;
    return ni;
}

// One lThreshold run into bw; false on failure.
bool Quenderlux(int mode, std::vector<uint8_t> &bw) {
    static qxbench::Library lib("bench_threshold");
    NIDATA ni = PageRecord(mode);
    bw.assign(static_cast<size_t>(kStride) * kHeight, 0);
    unsigned char *out = bw.data();
    int64_t status = 0;
    std::vector<uint8_t> &src = const_cast<std::vector<uint8_t> &>(Page().pixels);
    return lThreshold(src.data(), &out, &ni, nullptr, &status) == 0;
}

PIX *GrayPix() {
    static PIX *pix = [] {
        PIX *p = pixCreate(kWidth, kHeight, 8);
        l_uint32 *data = pixGetData(p);
        const l_int32 wpl = pixGetWpl(p);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                SET_DATA_BYTE(data + y * wpl, x, Page().pixels[static_cast<size_t>(y) * kWidth + x]);
        return p;
    }();
    return pix;
}

PIX *Sauvola() {
    PIX *d = nullptr;
    pixSauvolaBinarize(GrayPix(), kSauvolaHalfWindow, kSauvolaFactor, 1, nullptr, nullptr, nullptr, &d);
    return d;
}

PIX *Otsu() {
    PIX *d = nullptr;
    pixOtsuAdaptiveThreshold(GrayPix(), kOtsuTile, kOtsuTile, 0, 0, 0.1f, nullptr, &d);
    return d;
}

void BM_lThreshold_Block(benchmark::State &state) {
    std::vector<uint8_t> bw;
    for (auto _ : state)
        if (!Quenderlux(0, bw)) state.SkipWithError("lThreshold failed");
}

void BM_lThreshold_Region(benchmark::State &state) {
    std::vector<uint8_t> bw;
    for (auto _ : state)
        if (!Quenderlux(10, bw)) state.SkipWithError("lThreshold failed");
}

void BM_LeptonicaSauvola(benchmark::State &state) {
    GrayPix();
    for (auto _ : state) {
        PIX *d = Sauvola();
        if (!d) state.SkipWithError("pixSauvolaBinarize failed");
        pixDestroy(&d);
    }
}

void BM_LeptonicaOtsu(benchmark::State &state) {
    GrayPix();
    for (auto _ : state) {
        PIX *d = Otsu();
        if (!d) state.SkipWithError("pixOtsuAdaptiveThreshold failed");
        pixDestroy(&d);
    }
}

BENCHMARK(BM_lThreshold_Block)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_lThreshold_Region)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeptonicaSauvola)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeptonicaOtsu)->Unit(benchmark::kMillisecond);

double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return 1e3 * static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_nsec);
}

// Median CPU ms per call of each method over rounds that run every method
// once, starting at a different method in each round.
std::vector<double> RoundMedians(const std::vector<std::function<void()>> &methods, int rounds) {
    const size_t n = methods.size();
    std::vector<std::vector<double>> ms(n);
    for (int r = 0; r < rounds; ++r)
        for (size_t k = 0; k < n; ++k) {
            const size_t i = (k + static_cast<size_t>(r)) % n;
            const double t0 = CpuMs();
            methods[i]();
            ms[i].push_back(CpuMs() - t0);
        }
    std::vector<double> median(n);
    for (size_t i = 0; i < n; ++i) {
        std::sort(ms[i].begin(), ms[i].end());
        median[i] = ms[i][ms[i].size() / 2];
    }
    return median;
}

qxtest::InkScore ScorePix(PIX *d) {
    const l_uint32 *data = pixGetData(d);
    const l_int32 wpl = pixGetWpl(d);
    return qxtest::ScoreInk(Page(), [&](int x, int y) { return GET_DATA_BIT(data + y * wpl, x) != 0; });
}

void PrintScore(const char *name, double ms, const qxtest::InkScore &s) {
    printf("  %-28s %8.2f ms  P %.4f  R %.4f  F %.4f\n", name, ms, s.precision, s.recall, s.f);
}

struct Method {
    const char *name;
    double ms;
    double f;
};

// Our method against the fastest peer of equal or better F.
void Headline(const Method &ours, const std::vector<Method> &peers) {
    const Method *best = nullptr;
    for (const Method &p : peers)
        if (p.ms > 0 && p.f >= ours.f && (!best || p.ms < best->ms)) best = &p;
    bool lower = false;
    if (!best) {
        lower = true;
        for (const Method &p : peers)
            if (p.ms > 0 && (!best || p.f > best->f)) best = &p;
    }
    if (!best || ours.ms <= 0) return;
    printf("@row\t%s, A4 300-dpi gray text page (F %.3f)\t%.2f\t%s (F %.3f%s)\t%.2f\t%.2f\n", ours.name, ours.f, ours.ms,
           best->name, best->f, lower ? ", lower" : "", best->ms, ours.ms / best->ms);
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Page();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::vector<uint8_t> bw;
    auto scoreOurs = [&](int mode) {
        Quenderlux(mode, bw);
        return qxtest::ScoreInk(Page(), [&](int x, int y) { return qxtest::BitBlack(bw.data(), kStride, x, y); });
    };
    const qxtest::InkScore block = scoreOurs(0), region = scoreOurs(10);
    PIX *s = Sauvola(), *o = Otsu();
    const qxtest::InkScore sauvola = ScorePix(s), otsu = ScorePix(o);
    pixDestroy(&s);
    pixDestroy(&o);

    const auto peerRun = [](PIX *(*method)()) {
        return [method] {
            PIX *d = method();
            pixDestroy(&d);
        };
    };
    // Sauvola, ten times slower than the others, keeps its loop's time: in
    // the rounds it would hold each round's methods a third of a second apart.
    const std::vector<double> rounds =
        RoundMedians({[&] { Quenderlux(0, bw); }, [&] { Quenderlux(10, bw); }, peerRun(Otsu)}, 15);

    printf(
        "A4 300-dpi gray text page (%d x %d), ink mask known; CPU ms per call (Sauvola: its loop; the others: "
        "medians of 15 rounds):\n",
        kWidth, kHeight);
    const Method mBlock{"lThreshold block engine", rounds[0], block.f};
    const Method mRegion{"lThreshold BW.Mode 10", rounds[1], region.f};
    const std::vector<Method> peers = {{"leptonica Sauvola", reporter.ms("BM_LeptonicaSauvola"), sauvola.f},
                                       {"leptonica Otsu adaptive", rounds[2], otsu.f}};
    PrintScore("lThreshold, block engine", mBlock.ms, block);
    PrintScore("lThreshold, BW.Mode 10", mRegion.ms, region);
    PrintScore("leptonica Sauvola", peers[0].ms, sauvola);
    PrintScore("leptonica Otsu adaptive", peers[1].ms, otsu);
    Headline(mBlock, peers);
    Headline(mRegion, peers);
    benchmark::Shutdown();
    return 0;
}
