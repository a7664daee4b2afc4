// Finding the documents on A4 300-dpi flatbed scenes (white, gray and black
// lid, 2 to 6 receipts, cards and photos each): MultiCropDeskew's detection
// (option 20) beside the OpenCV recipe (Gaussian 5, difference to the rim
// median, Otsu, closing by 2 mm, external contours, minimum-area
// rectangles), in one run on one core. Prints both scores on the scenes'
// true boxes (found, false, angle error, IoU) and the time ratio.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <opencv2/core.hpp>

#include <cstdio>
#include <vector>

#include "multicrop/multicrop.h"
#include "multicrop/opencv_recipe.h"
#include "quenderlux.h"
#include "support/flatbed_scene.h"

namespace {

std::vector<qxtest::FlatbedScene> &Scenes() {
    static std::vector<qxtest::FlatbedScene> scenes = [] {
        std::vector<qxtest::FlatbedScene> v;
        for (int lid : {238, 150, 22})
            for (uint32_t seed = 101; seed <= 104; ++seed) v.push_back(qxtest::MakeFlatbedScene(seed * 3 + lid, lid, 300));
        return v;
    }();
    return scenes;
}

std::vector<qxtest::SceneBox> Ours(qxtest::FlatbedScene &sc) {
    unsigned char **images = nullptr;
    int64_t *w = nullptr, *h = nullptr, *xs = nullptr, *ys = nullptr;
    float *angles = nullptr;
    int32_t count = 0, next = 0;
    std::vector<qxtest::SceneBox> out;
    const int32_t r = MultiCropDeskew(sc.width, sc.height, sc.px.data(), 4, sc.dpi, sc.dpi, 20, 0, 0, 0, 0, &images, &w,
                                      &h, 1, 0, 2, 2, 2, 2, 12.7, 0, &images, &w, &h, &count, &next, &angles, 0, 0, 0,
                                      0, nullptr, &xs, &ys, 0, nullptr, 0, 0);
    for (int32_t i = 0; r == 0 && i < count; ++i) {
        // Back from the first pixel to the centre.
        const double a = angles[i] * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
        const double u = (static_cast<double>(w[i]) - 1) / 2, v = (static_cast<double>(h[i]) - 1) / 2;
        out.push_back(qxtest::SceneBox{static_cast<double>(xs[i]) + u * c - v * s,
                                       static_cast<double>(ys[i]) + u * s + v * c, static_cast<double>(w[i]),
                                       static_cast<double>(h[i]), angles[i]});
    }
    MCDFreeSizeArray(&w);
    MCDFreeSizeArray(&h);
    MCDFreeSizeArray(&xs);
    MCDFreeSizeArray(&ys);
    MCDFreeAngleArray(&angles);
    return out;
}

struct Score {
    int truth = 0, found = 0, matched = 0, falses = 0;
    double angle = 0, iou = 0;
    void add(const std::vector<qxtest::SceneBox> &t, const std::vector<qxtest::SceneBox> &f) {
        truth += static_cast<int>(t.size());
        found += static_cast<int>(f.size());
        std::vector<bool> used(f.size(), false);
        for (const auto &b : t) {
            double best = 0;
            int bi = -1;
            for (size_t i = 0; i < f.size(); ++i)
                if (const double v = qxtest::BoxIoU(b, f[i]); v > best) best = v, bi = static_cast<int>(i);
            if (bi < 0 || best < 0.5 || used[static_cast<size_t>(bi)]) continue;
            used[static_cast<size_t>(bi)] = true;
            ++matched;
            iou += best;
            angle += qxtest::AngleError(b.angle, f[static_cast<size_t>(bi)].angle);
        }
        for (bool u : used) falses += !u;
    }
    void print(const char *name) const {
        std::printf("  %-8s found %5.1f %%  false %4.1f %%  angle error %.3f deg  IoU %.4f\n", name,
                    truth ? 100.0 * matched / truth : 0, found ? 100.0 * falses / found : 0,
                    matched ? angle / matched : 0, matched ? iou / matched : 0);
    }
};

void BM_MultiCropDetect(benchmark::State &state) {
    auto &scenes = Scenes();
    for (auto _ : state)
        for (auto &sc : scenes) benchmark::DoNotOptimize(Ours(sc).size());
}
BENCHMARK(BM_MultiCropDetect)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_OpenCVRecipe(benchmark::State &state) {
    auto &scenes = Scenes();
    for (auto _ : state)
        for (auto &sc : scenes) benchmark::DoNotOptimize(qxtest::OpenCvRecipe(sc).size());
}
BENCHMARK(BM_OpenCVRecipe)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    cv::setNumThreads(0);
    InitializeLib("bench_multicrop");
    Scenes();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double t = reporter.mean("BM_MultiCropDetect"), p = reporter.mean("BM_OpenCVRecipe");
    const int lids[3] = {238, 150, 22};
    for (int l = 0; l < 3; ++l) {
        Score ours, peer;
        for (int k = 0; k < 4; ++k) {
            auto &sc = Scenes()[static_cast<size_t>(l * 4 + k)];
            ours.add(sc.docs, Ours(sc));
            peer.add(sc.docs, qxtest::OpenCvRecipe(sc));
        }
        std::printf("lid %d, 4 A4 300-dpi scenes, %d documents:\n", lids[l], ours.truth);
        ours.print("ours");
        peer.print("OpenCV");
    }
    std::printf("detection time, 12 scenes: ours %.1f ms, OpenCV %.1f ms, ratio ours / OpenCV %.2f\n", t, p,
                p > 0 ? t / p : 0.0);
    TerminateLib();
    benchmark::Shutdown();
    return 0;
}
