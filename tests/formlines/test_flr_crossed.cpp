// Rules that handwriting crosses: a long rule crossed by pen strokes at a
// steady pitch is one line whose pieces between the crossings are each
// shorter than the minimum line length, and it must still be removed as a
// whole while the strokes stay; a rule under words written in a thick pen,
// whose pieces lie between strokes that cover it; letters whose flat lower
// strokes lie along a rule; filled-in forms (text rows running through
// every rule) against leptonica's open/close brick removal of the same page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/Public.h"
#include "formlines/FLRLib.h"
#include "support/FormLinePage.h"
#include "support/FormLineScore.h"
#ifdef QX_HAVE_LEPTONICA
#include <allheaders.h>

#include "support/FormLineLeptonica.h"
#endif

namespace {

// A 1-bit page (1 = paper) with masks of what was drawn.
struct Page {
    int w = 0, h = 0, bpl = 0;
    std::vector<uint8_t> bits, rule, stroke;
    Page(int width, int height)
        : w(width), h(height), bpl((width + 7) / 8), bits(static_cast<size_t>(bpl) * height, 0xFF),
          rule(static_cast<size_t>(width) * height, 0), stroke(static_cast<size_t>(width) * height, 0) {}
    void set(int x, int y, std::vector<uint8_t> &mask) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        mask[static_cast<size_t>(y) * w + x] = 1;
        bits[static_cast<size_t>(y) * bpl + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
    }
};

bool InkAt(const uint8_t *b, int bpl, int x, int y) { return !(b[static_cast<size_t>(y) * bpl + x / 8] & (0x80 >> (x % 8))); }

using Shares = qxtest::RuleShares;   // rule pixels away from strokes removed; stroke pixels kept

template <typename Ink>
Shares Score(int w, int h, const std::vector<uint8_t> &rule, const std::vector<uint8_t> &stroke, Ink ink) {
    return qxtest::ScoreRules(w, h, rule, stroke, ink);
}

// An 1,800-pixel rule (300 dpi) of the given thickness and skew, crossed
// every `pitch` pixels by a pen stroke 4 pixels wide and 5 mm tall, leaning
// by `lean` pixels over its height.
Page CrossedRule(int pitch, int thickness, double skewDeg, int lean) {
    Page p(2000, 400);
    const double t = std::tan(skewDeg * M_PI / 180);
    const int x0 = 100, len = 1800, y0 = 200;
    for (int k = 0; k < len; ++k)
        for (int d = 0; d < thickness; ++d) p.set(x0 + k, y0 + d + static_cast<int>(std::lround(k * t)), p.rule);
    const int tall = 60;
    for (int c = x0 + pitch / 2; c < x0 + len; c += pitch) {
        const int yc = y0 + static_cast<int>(std::lround((c - x0) * t));
        for (int j = 0; j < tall; ++j) {
            const int y = yc - tall / 2 + j, x = c + static_cast<int>(std::lround(lean * (0.5 - double(j) / tall)));
            for (int d = 0; d < 4; ++d) {
                const size_t i = static_cast<size_t>(y) * p.w + x + d;
                p.rule[i] = 0;
                p.set(x + d, y, p.stroke);
            }
        }
    }
    return p;
}

TEST(FLRCrossedRules, RemovedWholeAtEveryPitchStrokesKept) {
    struct Case {
        int pitch, thickness;
        double skew;
        int lean;
    } cases[] = {
        {30, 3, 0, 0},
        {45, 2, 0, 12},
        {60, 3, 0, 0},
        {75, 1, 0.5, 8},
        {90, 3, 0, 0},
        {90, 4, 1, 20},
        {100, 3, 0, 0},
        {120, 2, 1, 0},
        {150, 3, 0, 30},
        {200, 4, 0.5, 0},
        {300, 3, 0, 0},
        {60, 2, 2, 10},
        // Leaning strokes keep every column of a thin rule thinner than a
        // line is wide: it looks like a thin line but is a crossed band.
        {60, 1, 2, -15},
        // Strokes every 20 px leaning so far that no column of the rule is
        // bare: every piece between them is shorter than 2 mm.
        {20, 3, 1, 20},
        {20, 2, 2, -25},
        {20, 4, 1.5, 30},
        {20, 1, 1, -20},
        {20, 3, 0, 25},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "pitch " << c.pitch << ", " << c.thickness << " px, " << c.skew
                                          << " degrees, lean " << c.lean);
        Page p = CrossedRule(c.pitch, c.thickness, c.skew, c.lean);
        uint8_t *out = nullptr;
        uint16_t outBpl = 0;
        ASSERT_EQ(FLRmain(p.bits.data(), p.w, p.h, p.bpl, 300, &out, &outBpl, 3, -1), 0);
        const Shares s = Score(p.w, p.h, p.rule, p.stroke, [&](int x, int y) { return InkAt(out, outBpl, x, y); });
        std::printf("pitch %d thickness %d skew %.1f lean %d: removed %.4f kept %.4f\n", c.pitch, c.thickness, c.skew,
                    c.lean, s.removed, s.kept);
        EXPECT_GE(s.removed, 0.97);
        EXPECT_GE(s.kept, 0.99);
        FreeMemory(out);
    }
}

// An 1,800-pixel rule of the given thickness and skew on a 2,000 x 400
// page, from x0 at row y0; rowAt(x) is its top row at x, and stroke(x, y)
// writes a pen pixel, over the rule where they meet.
struct RuledPage {
    static constexpr int x0 = 100, len = 1800, y0 = 200;
    Page p{2000, 400};
    double t;
    RuledPage(int thickness, double skewDeg) : t(std::tan(skewDeg * M_PI / 180)) {
        for (int k = 0; k < len; ++k)
            for (int d = 0; d < thickness; ++d) p.set(x0 + k, rowAt(x0 + k) + d, p.rule);
    }
    int rowAt(int x) const { return y0 + static_cast<int>(std::lround((x - x0) * t)); }
    void stroke(int x, int y) {
        if (x < 0 || y < 0 || x >= p.w || y >= p.h) return;
        p.rule[static_cast<size_t>(y) * p.w + x] = 0;
        p.set(x, y, p.stroke);
    }
};

// A rule under a line of handwriting in a thick pen: words of letters whose
// bowls lie on the rule and cover it over their middle (the rule's own
// pieces inside a word are short and far apart) with bare rule between the
// words, every piece shorter than the minimum line length.
Page WrittenRule(int dpi, int thickness, double skewDeg, int pen) {
    RuledPage r(thickness, skewDeg);
    const double mm = dpi / 25.4;
    const int x0 = RuledPage::x0, len = RuledPage::len;
    auto rowAt = [&](int x) { return r.rowAt(x); };
    auto stroke = [&](int x, int y) { r.stroke(x, y); };
    const int letter = static_cast<int>(3.5 * mm), gap = static_cast<int>(0.9 * mm), space = static_cast<int>(5 * mm);
    const int tall = static_cast<int>(3 * mm);
    for (int x = x0 + space; x + 4 * (letter + gap) < x0 + len; x += 4 * (letter + gap) + space) {
        for (int l = 0; l < 4; ++l) {
            const int a = x + l * (letter + gap), b = a + letter;
            // The bowl between the upright strokes rises from the rule near
            // them and lies on the rule, covering it, over its middle.
            auto lift = [&](int c) {
                const double u = std::fabs(2.0 * (c - a) / (b - a) - 1) - 0.4;
                return u <= 0 ? 0 : static_cast<int>(std::lround(tall * 0.5 * u * u / 0.36));
            };
            for (int c = a; c <= b; ++c) {
                const int top = rowAt(c) - std::max(lift(c), c > a ? lift(c - 1) : 0) - pen + 1;
                const int bottom = lift(c) == 0 ? rowAt(c) + thickness - 1 : rowAt(c) - lift(c);
                for (int y = top; y <= bottom; ++y) stroke(c, y);
            }
            for (int c : {a, b - pen + 1})  // upright strokes at both ends
                for (int j = 0; j < tall; ++j)
                    for (int d = 0; d < pen; ++d) stroke(c + d, rowAt(c) - j);
        }
    }
    return r.p;
}

TEST(FLRCrossedRules, RuleUnderThickHandwritingRemovedWordsKept) {
    struct Case {
        int dpi, thickness;
        double skew;
        double penMm;
    } cases[] = {{200, 1, 0, 0.85}, {200, 2, 0, 0.85}, {200, 3, 1, 0.85}, {200, 2, 2, 0.85},
                 {300, 2, 0, 0.85}, {300, 3, 2, 0.85}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dpi << " dpi, " << c.thickness << " px, " << c.skew << " degrees, pen "
                                          << c.penMm << " mm");
        const int pen = static_cast<int>(std::lround(c.penMm * c.dpi / 25.4));
        Page p = WrittenRule(c.dpi, c.thickness, c.skew, pen);
        uint8_t *out = nullptr;
        uint16_t outBpl = 0;
        ASSERT_EQ(FLRmain(p.bits.data(), p.w, p.h, p.bpl, c.dpi, &out, &outBpl, 3, -1), 0);
        const Shares s = Score(p.w, p.h, p.rule, p.stroke, [&](int x, int y) { return InkAt(out, outBpl, x, y); });
        std::printf("written rule %d dpi %d px %.0f degrees pen %d px: removed %.4f kept %.4f\n", c.dpi, c.thickness,
                    c.skew, pen, s.removed, s.kept);
        EXPECT_GE(s.removed, 0.9);
        EXPECT_GE(s.kept, 0.995);
        FreeMemory(out);
    }
}

// A rule under letters written in a broad pen whose flat lower strokes
// (5-9 px, 2-5 mm long) lie along it, `overlap` rows into it: the strokes
// are no line of their own and stay, the rule between and under them goes.
Page FlatStrokesOnRule(int dpi, int thickness, double skewDeg, int pen, double flatMm, int overlap) {
    RuledPage r(thickness, skewDeg);
    const double mm = dpi / 25.4;
    const int x0 = RuledPage::x0, len = RuledPage::len;
    auto rowAt = [&](int x) { return r.rowAt(x); };
    auto stroke = [&](int x, int y) { r.stroke(x, y); };
    const int flat = static_cast<int>(flatMm * mm), tall = static_cast<int>(2.5 * mm), gap = static_cast<int>(2 * mm);
    for (int x = x0 + gap; x + flat + 2 * pen < x0 + len; x += flat + 2 * pen + gap) {
        for (int c = x; c < x + flat + 2 * pen; ++c)
            for (int j = 0; j < pen; ++j) stroke(c, rowAt(c) - 1 + overlap - j);
        for (int c : {x, x + flat + pen})  // upright strokes at both ends
            for (int j = 0; j < tall; ++j)
                for (int d = 0; d < pen; ++d) stroke(c + d, rowAt(c) - 1 + overlap - j);
    }
    return r.p;
}

TEST(FLRCrossedRules, FlatStrokesAlongARuleStay) {
    struct Case {
        int dpi, thickness;
        double skew;
        int pen;
        double flatMm;
        int overlap;
    } cases[] = {{300, 2, 0, 7, 3.5, 0},
                 {300, 1, 1, 5, 2.0, 0},
                 {200, 2, 0, 7, 5.0, 1},
                 {200, 1, 2, 5, 3.5, 0},
                 {300, 2, 2, 9, 5.0, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dpi << " dpi, " << c.thickness << " px, " << c.skew << " degrees, pen "
                                          << c.pen << " px, flat " << c.flatMm << " mm, overlap " << c.overlap);
        Page p = FlatStrokesOnRule(c.dpi, c.thickness, c.skew, c.pen, c.flatMm, c.overlap);
        uint8_t *out = nullptr;
        uint16_t outBpl = 0;
        ASSERT_EQ(FLRmain(p.bits.data(), p.w, p.h, p.bpl, c.dpi, &out, &outBpl, 3, -1), 0);
        const Shares s = Score(p.w, p.h, p.rule, p.stroke, [&](int x, int y) { return InkAt(out, outBpl, x, y); });
        EXPECT_GE(s.removed, 0.97);
        EXPECT_GE(s.kept, 0.995);
        FreeMemory(out);
    }
}

// The angle search over an object's pixels: a rule at `skew` degrees under
// strokes that lean 30 degrees, searched from the rule's own angle, from the
// page's axis and from the strokes' angle, comes back to the rule's angle
// as a flat line; a vertical rule comes back steep.
TEST(FLRCrossedRules, SharpestAngleFollowsTheRules) {
    struct Case {
        double skew;
        bool vertical;
        int32_t from;   // 1/1000 degree
    } cases[] = {{1.3, false, 0}, {-1.7, false, 178500}, {0.6, false, 120000}, {1.1, true, 90000}, {-0.4, true, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.skew << " degrees from " << c.from << (c.vertical ? ", vertical" : ""));
        const int w = 1400, h = 1400;
        std::vector<uint8_t> px(static_cast<size_t>(w) * h, 0);
        const double t = std::tan(c.skew * M_PI / 180);
        for (int k = 0; k < 1200; ++k)
            for (int d = 0; d < 3; ++d) {
                const int along = 100 + k, across = 700 + d + static_cast<int>(std::lround(k * t));
                const int x = c.vertical ? 1400 - 1 - across : along, y = c.vertical ? along : across;
                px[static_cast<size_t>(y) * w + x] = FLR_OBJECT;
            }
        for (int s = 0; s < 12; ++s)
            for (int j = 0; j < 60; ++j)
                for (int d = 0; d < 4; ++d) {
                    const int along = 150 + s * 95 + j / 2 + d, across = 670 + j;
                    const int x = c.vertical ? 1400 - 1 - across : along, y = c.vertical ? along : across;
                    px[static_cast<size_t>(y) * w + x] = FLR_OBJECT;
                }
        KTImage img{px.data(), w, h, 300, 300, 8, w};
        auto o = std::make_unique<flr_s_Object>();
        o->iLeft = 0, o->iRight = w - 1, o->iTop = 0, o->iBottom = h - 1;
        const int32_t got = FLRSharpestAngle(&img, o.get(), c.from, FLR_OBJECT);
        // A vertical rule drawn as above leans by the skew from the y axis.
        const double want = c.vertical ? 90 + c.skew : c.skew < 0 ? 180 + c.skew : c.skew;
        // 0.03 degree is half a pixel over the rule's 1,200 pixels.
        EXPECT_NEAR(got / 1000.0, want, 0.03);
    }
}

#ifdef QX_HAVE_LEPTONICA

// Forms whose text rows run through every rule, 1 to 4 pixel rules: the
// rule pixels removed reach leptonica's share on the same page at 1 degree
// for 1-3 pixel rules; elsewhere floors at the shares this engine reaches
// (leptonica removes all at 0 degrees, whose brick fits the rules exactly;
// both are printed). Text is kept at 0.995 or more.
TEST(FLRCrossedRules, FilledInFormsAgainstLeptonica) {
    struct Case {
        double skew;
        int thickness;
        unsigned seed;
        bool matchPeer;
        double minRemoved;
    } cases[] = {{0, 1, 3, false, 0.995}, {0, 2, 4, false, 0.98}, {0, 3, 5, false, 0.97}, {0, 4, 6, false, 0.95},
                 {1, 1, 7, true, 0.975},   {1, 2, 8, true, 0.97},   {1, 3, 9, true, 0.96},   {1, 4, 10, false, 0.94}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.skew << " degrees, " << c.thickness << " px");
        qxtest::FormLineStyle st;
        st.dpi = 300;
        st.skewDeg = c.skew;
        st.thickness = c.thickness;
        st.seed = c.seed;
        const qxtest::FormLinePage f = qxtest::MakeFormLinePage(2000, 1400, st);
        std::vector<uint8_t> rule(f.lines.size());
        for (size_t i = 0; i < rule.size(); ++i) rule[i] = f.lines[i] && !f.text[i];
        uint8_t *out = nullptr;
        uint16_t outBpl = 0;
        ASSERT_EQ(FLRmain(f.bits.data(), f.width, f.height, f.stride, 300, &out, &outBpl, 3, -1), 0);
        const Shares ours = Score(f.width, f.height, rule, f.text, [&](int x, int y) { return InkAt(out, outBpl, x, y); });
        FreeMemory(out);
        PIX *src = qxtest::PixOfForm(f);
        PIX *peer = qxtest::LeptonicaLineRemoval(src, 8 * 300 * 10 / 254, c.thickness);
        pixDestroy(&src);
        const l_uint32 *pd = pixGetData(peer);
        const l_int32 wpl = pixGetWpl(peer);
        const Shares lept =
            Score(f.width, f.height, rule, f.text, [&](int x, int y) { return GET_DATA_BIT(pd + y * wpl, x) != 0; });
        pixDestroy(&peer);
        std::printf("form skew %.0f thickness %d: removed %.4f kept %.4f | leptonica removed %.4f kept %.4f\n",
                    c.skew, c.thickness, ours.removed, ours.kept, lept.removed, lept.kept);
        if (c.matchPeer) EXPECT_GE(ours.removed, lept.removed);
        EXPECT_GE(ours.removed, c.minRemoved);
        EXPECT_GE(ours.kept, 0.998);
    }
}

#endif

}  // namespace
