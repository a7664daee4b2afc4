// Page orientation by DetectAngle and by tesseract's orientation detection
// (DetectOrientationScript with the "osd" data, one thread) on the same
// generated text pages: Liberation Sans and Serif (the fonts our tables come
// from), C059 and URW Gothic, and Chinese, Japanese and Korean text in
// AR PL UKai, IPA Mincho and Nanum Myeongjo (fonts they are not), 10 pt,
// 200 and 300 dpi, a full page and a 3-line card, turned 0/90/180/270.
// Prints right, wrong and undecided pages per class for both, then times
// one A4 300-dpi page each and prints the ratio.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <tesseract/baseapi.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "TextLines.h"
#include "orientation/orientation.h"

namespace {

struct Page {
    std::vector<uint8_t> pixels;
    int w = 0, h = 0, dpi = 0, quarter = 0;
};

Page MakePage(int font, int dpi, int lines, int q) {
    Page p;
    p.dpi = dpi;
    p.quarter = q;
    const auto up = textlines::Upright(font, dpi, lines, &p.w, &p.h);
    p.pixels = textlines::Turn(up, &p.w, &p.h, q);
    return p;
}

tesseract::TessBaseAPI *Tess() {
    static tesseract::TessBaseAPI *api = [] {
        setenv("OMP_THREAD_LIMIT", "1", 1);
        auto *a = new tesseract::TessBaseAPI();
        if (a->Init("/usr/share/tesseract-ocr/5/tessdata", "osd") != 0) return static_cast<tesseract::TessBaseAPI *>(nullptr);
        a->SetPageSegMode(tesseract::PSM_OSD_ONLY);
        return a;
    }();
    return api;
}

// Our angle in 1/128 degree (-128 undecided).
int Ours(const Page &p) {
    int32_t a = -128;
    if (DetectAngle(p.pixels.data(), &a, 8, p.w, p.h, p.w, p.dpi, nullptr, nullptr, 0, 0, 0, 0, 0, 0) != 0) return -128;
    return a;
}

// Tesseract's clockwise rotation of the image, in the same unit.
int Theirs(const Page &p) {
    tesseract::TessBaseAPI *api = Tess();
    if (api == nullptr) return -128;
    api->SetImage(p.pixels.data(), p.w, p.h, 1, p.w);
    api->SetSourceResolution(p.dpi);
    int deg = 0;
    float conf = 0, sconf = 0;
    const char *script = nullptr;
    if (!api->DetectOrientationScript(&deg, &conf, &script, &sconf)) return -128;
    return deg * 128;
}

void Accuracy() {
    const char *fonts[] = {"Liberation Sans", "Liberation Serif", "C059 (hold-out)", "URW Gothic (hold-out)",
                           "zh AR PL UKai (hold-out)", "ja IPA Mincho (hold-out)", "ko Nanum Myeongjo (h-o)"};
    printf("%-24s %4s %5s | %-22s | %-22s\n", "class", "dpi", "lines", "ours right/wrong/undec", "tesseract r/w/u");
    for (int font = 0; font < 7; ++font)
        for (int dpi : {200, 300}) {
            if (font >= 4 && dpi == 200) continue;   // CJK glyphs are kept at 300 dpi only
            for (int lines : {3, 50}) {
                int o[3] = {}, t[3] = {};
                for (int q = 0; q < 4; ++q) {
                    const Page p = MakePage(font, dpi, lines, q);
                    const int want = q * 11520;
                    const int a = Ours(p), b = Theirs(p);
                    ++o[a == want ? 0 : a == -128 ? 2 : 1];
                    ++t[b == want ? 0 : b == -128 ? 2 : 1];
                }
                printf("%-24s %4d %5d | %6d %6d %6d     | %6d %6d %6d\n", fonts[font], dpi, lines, o[0], o[1], o[2],
                       t[0], t[1], t[2]);
            }
        }
}

const Page &A4() {
    static const Page p = MakePage(0, 300, 60, 1);
    return p;
}

void BM_DetectAngle(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(Ours(A4()));
}
BENCHMARK(BM_DetectAngle)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TesseractOSD(benchmark::State &state) {
    if (Tess() == nullptr) {
        state.SkipWithError("tesseract osd data missing");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(Theirs(A4()));
}
BENCHMARK(BM_TesseractOSD)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    Accuracy();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.mean("BM_DetectAngle"), theirs = reporter.mean("BM_TesseractOSD");
    if (ours > 0 && theirs > 0) printf("DetectAngle / tesseract OSD time: %.3f\n", ours / theirs);
    benchmark::Shutdown();
    return 0;
}
