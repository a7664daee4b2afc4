// Form-line removal on A4 300-dpi 1-bit forms (generated in code, with line
// and text masks known) at 0, 1 and 2 degrees of skew, printed forms with
// text near the rules and forms filled in by hand (writing on the field
// rules, ticked boxes, a table written in): the form-line driver
// against a morphological removal with leptonica (per direction an opening
// with an L x 1 or 1 x L brick, L = 8 mm, subtracted from the page, and the
// strokes that crossed the lines restored by a closing across the line's
// thickness ANDed with the page), in one run on one core. Prints the time
// ratio and, per method, R (removed share of the line pixels away from text)
// and K (kept share of the text pixels).
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <allheaders.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/Public.h"
#include "formlines/formlines.h"
#include "tests/support/FilledFormPage.h"
#include "tests/support/FormLinePage.h"
#include "tests/support/FormLineLeptonica.h"
#include "tests/support/FormLineScore.h"

namespace {

constexpr int kWidth = 2480, kHeight = 3508, kDpi = 300, kThickness = 3;
constexpr int kBrick = 8 * kDpi * 10 / 254;   // 8 mm
const double kSkews[] = {0.0, 1.0, 2.0};

const qxtest::FormLinePage &Form(int i) {
    static const std::vector<qxtest::FormLinePage> forms = [] {
        std::vector<qxtest::FormLinePage> v;
        for (double s : kSkews) {
            qxtest::FormLineStyle st;
            st.dpi = kDpi;
            st.skewDeg = s;
            st.thickness = kThickness;
            st.crossingPitchMm = 30;
            v.push_back(qxtest::MakeFormLinePage(kWidth, kHeight, st));
        }
        return v;
    }();
    return forms[static_cast<size_t>(i)];
}

const qxtest::FilledFormPage &Filled(int i) {
    static const std::vector<qxtest::FilledFormPage> forms = [] {
        std::vector<qxtest::FilledFormPage> v;
        for (double s : kSkews) {
            qxtest::FilledFormStyle st;
            st.dpi = kDpi;
            st.skewDeg = s;
            st.thickness = kThickness;
            st.seed = 7;
            v.push_back(qxtest::MakeFilledFormPage(kWidth, kHeight, st));
        }
        return v;
    }();
    return forms[static_cast<size_t>(i)];
}

// Our removal; the result is a 1-bit page, 1 = paper, in *out.
template <typename Form> bool Ours(const Form &f, std::vector<uint8_t> &result) {
    uint8_t *out = nullptr;
    uint16_t bpl = 0;
    if (FLRmain(f.bits.data(), f.width, f.height, f.stride, kDpi, &out, &bpl, 3, -1) != 0) return false;
    result.assign(out, out + static_cast<size_t>(bpl) * f.height);
    FreeMemory(out);
    return true;
}

PIX *Peer(PIX *src) { return qxtest::LeptonicaLineRemoval(src, kBrick, kThickness); }

using Shares = qxtest::RuleShares;
template <typename Form, typename Ink> Shares Score(const Form &f, Ink ink) { return qxtest::ScoreRules(f, ink); }

void BM_FormLinesRemoval(benchmark::State &state) {
    const qxtest::FormLinePage &f = Form(static_cast<int>(state.range(0)));
    std::vector<uint8_t> out;
    for (auto _ : state)
        if (!Ours(f, out)) state.SkipWithError("FLRmain failed");
}

void BM_LeptonicaMorphology(benchmark::State &state) {
    PIX *src = qxtest::PixOfForm(Form(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        PIX *d = Peer(src);
        pixDestroy(&d);
    }
    pixDestroy(&src);
}

void BM_FormLinesRemovalFilled(benchmark::State &state) {
    const qxtest::FilledFormPage &f = Filled(static_cast<int>(state.range(0)));
    std::vector<uint8_t> out;
    for (auto _ : state)
        if (!Ours(f, out)) state.SkipWithError("FLRmain failed");
}

void BM_LeptonicaMorphologyFilled(benchmark::State &state) {
    PIX *src = qxtest::PixOfForm(Filled(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        PIX *d = Peer(src);
        pixDestroy(&d);
    }
    pixDestroy(&src);
}

// R and K of ours and of leptonica on one form, printed.
template <typename Form> void PrintShares(const Form &f, double skew) {
    std::vector<uint8_t> out;
    Ours(f, out);
    const Shares so = Score(f, [&](int x, int y) { return !(out[static_cast<size_t>(y) * f.stride + x / 8] & (0x80 >> (x % 8))); });
    PIX *src = qxtest::PixOfForm(f);
    PIX *d = Peer(src);
    const l_uint32 *data = pixGetData(d);
    const l_int32 wpl = pixGetWpl(d);
    const Shares sp = Score(f, [&](int x, int y) { return GET_DATA_BIT(data + y * wpl, x) != 0; });
    pixDestroy(&d);
    pixDestroy(&src);
    printf("  skew %.0f deg: FormLinesRemoval R %.4f K %.5f | leptonica R %.4f K %.5f\n", skew, so.removed, so.kept, sp.removed,
           sp.kept);
}

BENCHMARK(BM_FormLinesRemoval)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeptonicaMorphology)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormLinesRemovalFilled)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeptonicaMorphologyFilled)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (int i = 0; i < 3; ++i) Form(i), Filled(i);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printf("A4 300-dpi forms (%d x %d), %d-px rules, text crossing them once per 30 mm:\n", kWidth, kHeight, kThickness);
    const double ours = reporter.mean("BM_FormLinesRemoval"), peer = reporter.mean("BM_LeptonicaMorphology");
    for (int i = 0; i < 3; ++i) PrintShares(Form(i), kSkews[i]);
    printf("  time (mean of the three skews): ours %.2f ms, leptonica %.2f ms, ours/leptonica %.2f\n", ours, peer,
           peer > 0 ? ours / peer : 0.0);
    reporter.row("FormLinesRemoval A4 300 dpi form, mean of three skews", "BM_FormLinesRemoval",
                 "leptonica open/close brick", "BM_LeptonicaMorphology");
    printf("A4 300-dpi forms filled in by hand, %d-px rules:\n", kThickness);
    for (int i = 0; i < 3; ++i) PrintShares(Filled(i), kSkews[i]);
    reporter.row("FormLinesRemoval A4 300 dpi filled-in form, mean of three skews", "BM_FormLinesRemovalFilled",
                 "leptonica open/close brick", "BM_LeptonicaMorphologyFilled");
    benchmark::Shutdown();
    return 0;
}
