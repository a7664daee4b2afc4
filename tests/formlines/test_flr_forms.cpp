// Synthetic forms through the form-line driver: the removed share R of the
// rule pixels that lie away from text, and the kept share K of the text
// pixels, at 0, 1 and 2 degrees of skew and several rule thicknesses.
// The shares are printed.
#include <gtest/gtest.h>

#include <cstdio>

#include "formlines/formlines.h"
#include "support/FormLinePage.h"

namespace {

TEST(FLRForms, RulesRemovedAndTextKept) {
    struct Case {
        double skew;
        int thickness;
        double minR, minK;
    } cases[] = {
        // Floors at the shares this engine reaches on these pages (text rows
        // cover the whole page, so most rules touch glyphs); they guard
        // against regressions, not the goals of the removal.
        {0.0, 1, 0.89, 0.995}, {0.0, 3, 0.86, 0.995}, {0.0, 8, 0.63, 0.995},
        {1.0, 3, 0.65, 0.995}, {2.0, 3, 0.41, 0.995}, {2.0, 6, 0.83, 0.995},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.skew << " degrees, " << c.thickness << " px");
        qxtest::FormLineStyle st;
        st.skewDeg = c.skew;
        st.thickness = c.thickness;
        const qxtest::FormLinePage f = qxtest::MakeFormLinePage(2000, 1400, st);
        uint8_t *out = nullptr;
        uint16_t outBpl = 0;
        ASSERT_EQ(FLRmain(f.bits.data(), f.width, f.height, f.stride, 300, &out, &outBpl, 3, -1), 0);
        int64_t lines = 0, removed = 0, text = 0, kept = 0;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                const size_t i = static_cast<size_t>(y) * f.width + x;
                const bool ink = !(out[static_cast<size_t>(y) * f.stride + x / 8] & (0x80 >> (x % 8)));
                if (f.text[i]) {
                    ++text;
                    kept += ink;
                } else if (f.lines[i]) {
                    // Rule pixels away from text (a text pixel within 2 pixels) count for R.
                    bool nearText = false;
                    for (int dy = -2; dy <= 2 && !nearText; ++dy)
                        for (int dx = -2; dx <= 2 && !nearText; ++dx) {
                            const int xx = x + dx, yy = y + dy;
                            nearText = xx >= 0 && yy >= 0 && xx < f.width && yy < f.height &&
                                       f.text[static_cast<size_t>(yy) * f.width + xx];
                        }
                    if (nearText) continue;
                    ++lines;
                    removed += !ink;
                }
            }
        const double R = lines ? static_cast<double>(removed) / static_cast<double>(lines) : 1.0;
        const double K = text ? static_cast<double>(kept) / static_cast<double>(text) : 1.0;
        std::printf("skew %.1f thickness %d: R %.4f K %.4f\n", c.skew, c.thickness, R, K);
        EXPECT_GE(R, c.minR);
        EXPECT_GE(K, c.minK);
        FreeMemory(out);
    }
}

}  // namespace
