// Synthetic forms through the form-line driver: the removed share R of the
// rule pixels that lie away from text, and the kept share K of the text
// pixels, at 0, 1 and 2 degrees of skew, several rule thicknesses and both
// resolutions. The shares are printed.
#include <gtest/gtest.h>

#include <cstdio>

#include "formlines/FLRLib.h"
#include "support/FormLinePage.h"
#include "support/FormLineScore.h"

namespace {

struct Shares {
    double R, K;
};

Shares Measure(const qxtest::FormLinePage &f, const uint8_t *out) {
    const auto s = qxtest::ScoreRules(f, [&](int x, int y) {
        return !(out[static_cast<size_t>(y) * f.stride + x / 8] & (0x80 >> (x % 8)));
    });
    return {s.removed, s.kept};
}

TEST(FLRForms, RulesRemovedAndTextKept) {
    struct Case {
        int dpi;
        double skew;
        int thickness;
        int crossingPitchMm;   // 0: text rows run through every rule
        double minR, minK;
    } cases[] = {
        // Rules crossed by text at most once per 30 mm: the removal's goals
        // (R >= 0.97 at 0 and 1 degree, and at 2 degrees here too).
        {300, 0.0, 1, 30, 0.97, 0.995}, {300, 0.0, 3, 30, 0.97, 0.995}, {300, 0.0, 8, 30, 0.97, 0.995},
        {300, 1.0, 1, 30, 0.97, 0.995}, {300, 1.0, 3, 30, 0.97, 0.995}, {300, 1.0, 8, 30, 0.97, 0.995},
        {300, 2.0, 1, 30, 0.97, 0.995}, {300, 2.0, 3, 30, 0.97, 0.995}, {300, 2.0, 8, 30, 0.97, 0.995},
        {200, 0.0, 2, 30, 0.97, 0.995}, {200, 1.0, 2, 30, 0.97, 0.995}, {200, 2.0, 4, 30, 0.97, 0.995},
        // Text rows cover the whole page, so the rules touch glyphs all along
        // and are cut into pieces shorter than a line, which are joined
        // across the crossings: floors at the shares this engine reaches.
        {300, 0.0, 1, 0, 0.91, 0.995}, {300, 0.0, 3, 0, 0.975, 0.995}, {300, 0.0, 8, 0, 0.87, 0.995},
        {300, 1.0, 3, 0, 0.92, 0.995}, {300, 2.0, 3, 0, 0.79, 0.995}, {300, 2.0, 8, 0, 0.73, 0.995},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dpi << " dpi, " << c.skew << " degrees, " << c.thickness << " px, pitch "
                                          << c.crossingPitchMm);
        qxtest::FormLineStyle st;
        st.dpi = c.dpi;
        st.skewDeg = c.skew;
        st.thickness = c.thickness;
        st.crossingPitchMm = c.crossingPitchMm;
        const qxtest::FormLinePage f = qxtest::MakeFormLinePage(c.dpi * 2000 / 300, c.dpi * 1400 / 300, st);
        uint8_t *out = nullptr;
        uint16_t outBpl = 0;
        ASSERT_EQ(FLRmain(f.bits.data(), f.width, f.height, f.stride, static_cast<uint16_t>(c.dpi), &out, &outBpl, 3, -1), 0);
        const Shares s = Measure(f, out);
        std::printf("%d dpi skew %.1f thickness %d pitch %d: R %.4f K %.4f\n", c.dpi, c.skew, c.thickness,
                    c.crossingPitchMm, s.R, s.K);
        EXPECT_GE(s.R, c.minR);
        EXPECT_GE(s.K, c.minK);
        FreeMemory(out);
    }
}

}  // namespace
