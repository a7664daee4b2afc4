// Finding the documents on A4 300-dpi flatbed scenes (white, gray and black
// lid, 2 to 6 receipts, cards and photos each): the finder of
// MultiCropDeskew beside the OpenCV recipe (Gaussian 5, difference to the rim
// median, Otsu, closing by 2 mm, external contours, minimum-area
// rectangles), in one run on one core, on the colour scenes and on their
// gray (luma) pages. Prints both scores on the scenes' true boxes (found,
// false, angle error, IoU) and the time ratios.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "multicrop/MCDLib.h"
#include "multicrop/opencv_recipe.h"
#include "quenderlux.h"
#include "support/flatbed_scene.h"

namespace {

// Built on the first call and kept for the whole run, so timing and scoring read the same 12
// images. The order is a contract: four scenes for each lid, in the lid order of main's own table,
// which finds a scene by its index.
std::vector<qxtest::FlatbedScene> &Scenes() {
    static std::vector<qxtest::FlatbedScene> scenes = [] {
        std::vector<qxtest::FlatbedScene> v;
        // The lid value goes into the seed too, so no two scenes share one: lid 238 gives 541,
        // 544, 547 and 550, lid 22 gives 325 to 334.
        for (int lid : {238, 150, 22})
            for (uint32_t seed = 101; seed <= 104; ++seed) v.push_back(qxtest::MakeFlatbedScene(seed * 3 + lid, lid, 300));
        return v;
    }();
    return scenes;
}

// The gray (BT.601 luma) pages of the same scenes.
std::vector<qxtest::FlatbedScene> &GrayScenes() {
    // Keeps the order of Scenes(), so one index means the same scene in colour and in gray, and
    // the true boxes can be copied unchanged.
    static std::vector<qxtest::FlatbedScene> scenes = [] {
        std::vector<qxtest::FlatbedScene> v;
        for (auto &c : Scenes()) {
            qxtest::FlatbedScene g = qxtest::MakePlainLid(c.width, c.height, 1, 0, c.dpi);
            g.docs = c.docs;
            for (int y = 0; y < g.height; ++y)
                for (int x = 0; x < g.width; ++x) {
                    const uint8_t *p = c.row(y) + 3 * x;
                    // The weights add up to 256 and 128 rounds to nearest, so the result fits a
                    // byte: white gives (255 * 256 + 128) >> 8 = 255.
                    g.row(y)[x] = static_cast<uint8_t>((77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8);
                }
            v.push_back(std::move(g));
        }
        return v;
    }();
    return scenes;
}

// Runs the library's finder and turns its boxes into the type the scoring uses. The row pointers
// point into the scene, so no pixels are copied. A nonzero result gives an empty list, which the
// score counts as every document missed.
std::vector<qxtest::SceneBox> Ours(qxtest::FlatbedScene &sc) {
    std::vector<const uint8_t *> rows(static_cast<size_t>(sc.height));
    for (int y = 0; y < sc.height; ++y) rows[static_cast<size_t>(y)] = sc.row(y);
    MCDFindSettings st;
    st.xres = st.yres = sc.dpi;
    MCDBox boxes[64];
    int32_t found = 0;
    std::vector<qxtest::SceneBox> out;
    if (mcdFindDocuments(rows.data(), sc.width, sc.height, sc.channels, st, boxes, 64, &found, nullptr) != 0) return out;
    // The count is capped at the array's size, so a larger reported count can't read past boxes.
    for (int32_t i = 0; i < std::min(found, 64); ++i) {
        const MCDBox &b = boxes[i];
        // The size limit of MultiCropDeskew, as the recipe has it.
        if (b.w < 12.7 / 25.4 * sc.dpi || b.h < 12.7 / 25.4 * sc.dpi) continue;
        // At 300 dpi only boxes of at least 150 pixels on both sides get here (12.7 / 25.4 * 300).
        out.push_back(qxtest::SceneBox{b.cx, b.cy, b.w, b.h, b.angle});
    }
    return out;
}

// Sums over several scenes; rates and means are formed only when printed. The angle and IoU sums
// cover matched documents alone, so a miss lowers the found rate but not the mean IoU.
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
            // The strict comparison keeps the first of equal boxes, and bi stays -1 when nothing
            // overlaps.
            for (size_t i = 0; i < f.size(); ++i)
                if (const double v = qxtest::BoxIoU(b, f[i]); v > best) best = v, bi = static_cast<int>(i);
            // A found box can match one document only. If two documents both have the same box as
            // their best, the second counts as missed; its next best box is not tried.
            if (bi < 0 || best < 0.5 || used[static_cast<size_t>(bi)]) continue;
            used[static_cast<size_t>(bi)] = true;
            ++matched;
            iou += best;
            angle += qxtest::AngleError(b.angle, f[static_cast<size_t>(bi)].angle);
        }
        // Whatever no document claimed is false: 5 boxes with 4 matched add 1.
        for (bool u : used) falses += !u;
    }
    // Found is a share of the true documents, false a share of the boxes reported. Each division
    // is guarded, so an empty score prints zeros.
    void print(const char *name) const {
        std::printf("  %-8s found %5.1f %%  false %4.1f %%  angle error %.3f deg  IoU %.4f\n", name,
                    truth ? 100.0 * matched / truth : 0, found ? 100.0 * falses / found : 0,
                    matched ? angle / matched : 0, matched ? iou / matched : 0);
    }
};

// One iteration covers all 12 scenes, so the reported time is for the set, not for one page. The
// scenes are fetched before the timed loop.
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

void BM_MultiCropDetectGray(benchmark::State &state) {
    auto &scenes = GrayScenes();
    for (auto _ : state)
        for (auto &sc : scenes) benchmark::DoNotOptimize(Ours(sc).size());
}
BENCHMARK(BM_MultiCropDetectGray)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_OpenCVRecipeGray(benchmark::State &state) {
    auto &scenes = GrayScenes();
    for (auto _ : state)
        for (auto &sc : scenes) benchmark::DoNotOptimize(qxtest::OpenCvRecipe(sc).size());
}
BENCHMARK(BM_OpenCVRecipeGray)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Zero makes OpenCV run its parallel loops sequentially, which keeps the comparison on one
    // core.
    cv::setNumThreads(0);
    InitializeLib("bench_multicrop");
    // Builds the gray set and, through it, the colour set, so that no benchmark pays for making
    // scenes.
    GrayScenes();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double t = reporter.mean("BM_MultiCropDetect"), p = reporter.mean("BM_OpenCVRecipe");
    // Must list the lids in the order Scenes() builds them.
    const int lids[3] = {238, 150, 22};
    for (int pass = 0; pass < 2; ++pass)
        for (int l = 0; l < 3; ++l) {
            Score ours, peer;
            double bothOurs = 0, bothPeer = 0;
            int both = 0;
            for (int k = 0; k < 4; ++k) {
                // For example l = 2, k = 1 is scene 9, the second one with the black lid.
                auto &sc = (pass == 0 ? Scenes() : GrayScenes())[static_cast<size_t>(l * 4 + k)];
                const auto o = Ours(sc), q = qxtest::OpenCvRecipe(sc);
                ours.add(sc.docs, o);
                peer.add(sc.docs, q);
                // IoU on the documents that both found.
                for (const auto &t : sc.docs) {
                    double bo = 0, bq = 0;
                    for (const auto &b : o) bo = std::max(bo, qxtest::BoxIoU(t, b));
                    for (const auto &b : q) bq = std::max(bq, qxtest::BoxIoU(t, b));
                    // A document counts only if both finders reach 0.5, so both means cover the
                    // same documents. With 0.97 against 0.96 it counts; with 0.95 against 0.40 it
                    // is left out of both sums.
                    if (bo >= 0.5 && bq >= 0.5) bothOurs += bo, bothPeer += bq, ++both;
                }
            }
            std::printf("lid %d, 4 A4 300-dpi %s scenes, %d documents:\n", lids[l], pass == 0 ? "colour" : "gray",
                        ours.truth);
            ours.print("ours");
            peer.print("OpenCV");
            std::printf("  on the %d documents both found: IoU ours %.4f, OpenCV %.4f\n", both,
                        both ? bothOurs / both : 0, both ? bothPeer / both : 0);
        }
    // A ratio below 1 means our finder took less time; without a peer time it prints 0.
    std::printf("detection time, 12 scenes: ours %.1f ms, OpenCV %.1f ms, ratio ours / OpenCV %.2f\n", t, p,
                p > 0 ? t / p : 0.0);
    reporter.row("flatbed multi-document detection, 12 scenes", "BM_MultiCropDetect", "OpenCV contour recipe",
                 "BM_OpenCVRecipe");
    const double tg = reporter.mean("BM_MultiCropDetectGray"), pg = reporter.mean("BM_OpenCVRecipeGray");
    std::printf("gray pages, 12 scenes: ours %.1f ms, OpenCV %.1f ms, ratio ours / OpenCV %.2f\n", tg, pg,
                pg > 0 ? tg / pg : 0.0);
    reporter.row("flatbed multi-document detection, 12 gray scenes", "BM_MultiCropDetectGray", "OpenCV contour recipe",
                 "BM_OpenCVRecipeGray");
    // Comes after the scoring loops, which still call the finder.
    TerminateLib();
    benchmark::Shutdown();
    return 0;
}
