// Filled-in forms against leptonica: underlined fields written on by hand
// (descenders and loops cross the rules, connecting strokes sit on them),
// a framed box, ticked check boxes and a table with writing that runs over
// its rules, at 0 to 2 degrees with 1 to 4 pixel rules. The share of rule
// pixels removed (away from text) must reach leptonica's open/close brick
// removal on the same page, and the text must stay, also where the form
// is written in with broad pens.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/Public.h"
#include "formlines/FLRLib.h"
#include "support/FilledFormPage.h"
#include "support/FormLineScore.h"
#ifdef QX_HAVE_LEPTONICA
#include <allheaders.h>

#include "support/FormLineLeptonica.h"
#endif

namespace {

using Shares = qxtest::RuleShares;

// The score of an output; beside strokes, the rule pixels under the
// strokes are left out.
template <typename Ink>
Shares Score(const qxtest::FilledFormPage &f, Ink ink, bool besideStrokes = false) {
    return besideStrokes ? qxtest::ScoreRulesBesideStrokes(f, ink) : qxtest::ScoreRules(f, ink);
}

Shares Ours(const qxtest::FilledFormPage &f, int dpi, bool besideStrokes = false) {
    uint8_t *out = nullptr;
    uint16_t bpl = 0;
    if (FLRmain(f.bits.data(), f.width, f.height, f.stride, static_cast<uint16_t>(dpi), &out, &bpl, 3, -1) != 0)
        return {0, 0};
    const Shares s = Score(
        f, [&](int x, int y) { return !(out[static_cast<size_t>(y) * bpl + x / 8] & (0x80 >> (x % 8))); },
        besideStrokes);
    FreeMemory(out);
    return s;
}

// A form of the size the generator's tests use at its resolution.
qxtest::FilledFormPage FormAt(const qxtest::FilledFormStyle &st) {
    return st.dpi == 300 ? qxtest::MakeFilledFormPage(2000, 1700, st) : qxtest::MakeFilledFormPage(1400, 1200, st);
}

qxtest::FilledFormStyle StyleOf(double skew, int thickness, unsigned seed) {
    qxtest::FilledFormStyle st;
    st.skewDeg = skew;
    st.thickness = thickness;
    st.seed = seed;
    return st;
}

// A 200-dpi form written in with the given pen.
qxtest::FilledFormStyle PenStyle(double skew, int thickness, unsigned seed, double penMm, double penStepMm) {
    qxtest::FilledFormStyle st = StyleOf(skew, thickness, seed);
    st.dpi = 200;
    st.penMm = penMm;
    st.penStepMm = penStepMm;
    return st;
}

struct Case {
    double skew;
    int thickness;
    unsigned seed;
};
// Every angle and thickness once, each on a form of its own.
constexpr Case kCases[] = {{0, 1, 21}, {0, 2, 22}, {0, 3, 23}, {0, 4, 24}, {1, 1, 25}, {1, 2, 26},
                           {1, 3, 27}, {1, 4, 28}, {2, 1, 29}, {2, 2, 30}, {2, 3, 31}, {2, 4, 32}};

// Without the peer: the removal's own floors. The writing on the rules
// keeps no stretch of them clean, so a rule is found from its pieces
// between the strokes; the stubs under strokes that cross a rule stay.
TEST(FLRFilledForms, RulesUnderHandwritingRemoved) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.skew << " degrees, " << c.thickness << " px, seed " << c.seed);
        const qxtest::FilledFormStyle st = StyleOf(c.skew, c.thickness, c.seed);
        const qxtest::FilledFormPage f = qxtest::MakeFilledFormPage(2000, 1700, st);
        const Shares s = Ours(f, st.dpi);
        std::printf("filled form skew %.0f thickness %d: removed %.4f kept %.5f\n", c.skew, c.thickness, s.removed, s.kept);
        EXPECT_GE(s.removed, 0.95);
        EXPECT_GE(s.kept, 0.998);
    }
}

// Boxes of rules at 2 degrees straightened from their steep sides: the
// rules' clean stretches start a dozen pixels in from the box's sides, so
// the corners stay ink until the sides are traced, and a side then touches
// no removed line at either end. A side a line long must still go (a 4-px
// box, seed 145; a 2-px box written in with a 0.3 mm pen, seed 42); the
// floors are what the removal reached when it painted the corners.
TEST(FLRFilledForms, BoxSidesBetweenUnpaintedCornersRemoved) {
    struct Box {
        double skew;
        int thickness;
        unsigned seed;
        double penMm, penStepMm;
        double minRemoved, minKept;
    };
    constexpr Box kBoxes[] = {{2, 4, 145, 0.55, 0.075, 0.9945, 0.993}, {2, 2, 42, 0.3, 0.05, 0.998, 0.9999}};
    for (const Box &c : kBoxes) {
        SCOPED_TRACE(::testing::Message() << c.skew << " degrees, " << c.thickness << " px, seed " << c.seed);
        qxtest::FilledFormStyle st = StyleOf(c.skew, c.thickness, c.seed);
        st.penMm = c.penMm;
        st.penStepMm = c.penStepMm;
        const Shares s = Ours(FormAt(st), st.dpi);
        std::printf("box sides skew %.0f thickness %d seed %u: removed %.4f kept %.5f\n", c.skew, c.thickness, c.seed,
                    s.removed, s.kept);
        EXPECT_GE(s.removed, c.minRemoved);
        EXPECT_GE(s.kept, c.minKept);
    }
}

#ifdef QX_HAVE_LEPTONICA

// Leptonica opens with an 8 mm brick, which takes a rule along its row at
// 0 degrees whatever touches it (but not the pixels its rough edges add),
// and misses thin rules once the skew makes their rows shorter than the
// brick. Ours must remove at least as much at 1 and 2 degrees; at 0
// degrees it stays within 4 percent of it (a stub under each stroke that
// crosses a rule stays).
Shares Leptonica(const qxtest::FilledFormPage &f, int dpi, int thickness, bool besideStrokes = false) {
    PIX *src = qxtest::PixOfForm(f);
    PIX *peer = qxtest::LeptonicaLineRemoval(src, 8 * dpi * 10 / 254, thickness);
    pixDestroy(&src);
    const l_uint32 *pd = pixGetData(peer);
    const l_int32 wpl = pixGetWpl(peer);
    const Shares lept = Score(
        f, [&](int x, int y) { return GET_DATA_BIT(pd + y * wpl, x) != 0; }, besideStrokes);
    pixDestroy(&peer);
    return lept;
}

TEST(FLRFilledForms, AgainstLeptonica) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.skew << " degrees, " << c.thickness << " px, seed " << c.seed);
        const qxtest::FilledFormStyle st = StyleOf(c.skew, c.thickness, c.seed + 100);
        const qxtest::FilledFormPage f = qxtest::MakeFilledFormPage(2000, 1700, st);
        const Shares ours = Ours(f, st.dpi);
        const Shares lept = Leptonica(f, st.dpi, c.thickness);
        std::printf("filled form skew %.0f thickness %d: removed %.4f kept %.5f | leptonica removed %.4f kept %.5f\n",
                    c.skew, c.thickness, ours.removed, ours.kept, lept.removed, lept.kept);
        EXPECT_GE(ours.removed, c.skew == 0 ? lept.removed - 0.04 : lept.removed);
        EXPECT_GE(ours.kept, 0.998);
    }
}

// Forms written in with broad pens (0.4 to 1.2 mm): words whose strokes
// lie along a rule cover it over long stretches, with the rule showing in
// slivers between the strokes, and the rule must still go as a whole; at
// least as many rule pixels as leptonica removes, the writing kept.
TEST(FLRFilledForms, BroadPensAgainstLeptonica) {
    struct Wide {
        int dpi;
        double skew;
        int thickness;
        unsigned seed;
        double penMm, penStepMm;
    };
    // A rule under a word's strokes showing between them a pixel or so
    // off its line's place (0 and 1 degree); a check box of 4-px rules
    // ticked over its edges (300 dpi, seed 71); leaning strokes whose
    // pieces were taken for the rules they cross (300 dpi, 2 degrees, seed
    // 73); a box side whose rest below a tick over its corner is shorter
    // than a line (200 dpi, 4 px, seed 73); a check box of 2-px rules
    // crossed by an X whose strokes run past it, so that its edge angles
    // are all the strokes' (300 dpi, 2 px, seed 102); a rule under a word
    // whose next piece starts on a line where a stroke touches it, so that
    // the rule's place followed between the pieces left the rule (200 dpi,
    // 3 px, seed 92); a rule under a word whose piece ends on a run a pixel
    // thicker than the rule, a bump of its rough edge, so that the place
    // followed from it was paper over many lines (200 dpi, 4 px, seed 92);
    // rules under words whose pieces lie far apart, with the rule's place
    // under the strokes that come down onto it from above (200 dpi, 3 px,
    // seed 71; 4 px, seeds 121 and 123); 4-px rules at half a degree and
    // 1.5 degrees under words written with other pens, whose run steps
    // across by a pixel between pieces far apart, at a line the pieces'
    // ends do not tell (the next three); 4-px rules under words written in
    // a 0.3 mm pen, whose strokes above the rule share the band's lines
    // with it, so that those lines' runs reach from a stroke over the gap
    // to the rule (200 dpi, seeds 81 and 153).
    constexpr Wide kWide[] = {
        {300, 0, 3, 72, 0.55, 0.075},   {300, 1, 3, 77, 0.55, 0.075},  {200, 0, 2, 71, 0.55, 0.075},
        {200, 0, 4, 71, 0.55, 0.075},   {300, 0, 4, 71, 0.55, 0.075},  {300, 2, 3, 73, 0.55, 0.075},
        {200, 0, 4, 73, 0.55, 0.075},   {300, 0, 2, 102, 0.55, 0.075}, {200, 0, 3, 92, 0.55, 0.075},
        {200, 0, 4, 92, 0.55, 0.075},   {200, 0, 3, 71, 0.55, 0.075},  {200, 0, 4, 121, 0.55, 0.075},
        {200, 0, 4, 123, 0.55, 0.075},  {300, 0.5, 4, 161, 0.45, 0.1}, {300, 1.5, 4, 174, 0.8, 0.1},
        {200, 0.5, 4, 171, 0.4, 0.075}, {200, 0, 4, 81, 0.3, 0.05},    {200, 0, 4, 153, 0.3, 0.05}};
    for (const Wide &c : kWide) {
        SCOPED_TRACE(::testing::Message() << c.dpi << " dpi, " << c.skew << " degrees, " << c.thickness << " px, seed "
                                          << c.seed << ", pen " << c.penMm);
        qxtest::FilledFormStyle st;
        st.dpi = c.dpi;
        st.skewDeg = c.skew;
        st.thickness = c.thickness;
        st.seed = c.seed;
        st.penMm = c.penMm;
        st.penStepMm = c.penStepMm;
        const qxtest::FilledFormPage f = FormAt(st);
        const Shares ours = Ours(f, c.dpi), lept = Leptonica(f, c.dpi, c.thickness);
        std::printf("broad pens %d dpi skew %.1f thickness %d: removed %.4f kept %.5f | leptonica removed %.4f\n",
                    c.dpi, c.skew, c.thickness, ours.removed, ours.kept, lept.removed);
        EXPECT_GE(ours.removed, lept.removed);
        EXPECT_GE(ours.kept, 0.999);
    }
}

// Forms written in with a 0.4 mm pen on 1.5-degree pages: the writing
// beside a skewed rule lies inside the range across which the rule was
// found, and none of it may go with the rule (a whole word went, about one
// percent of the text). A rule whose object is straightened from its steep
// edges (rows moved first) goes back to the page by that order, so the
// letters resting on it stay as leptonica keeps them.
TEST(FLRFilledForms, WritingBesideSkewedRulesKept) {
    struct Skewed {
        int thickness;
        unsigned seed;
    };
    constexpr Skewed kSkewed[] = {{1, 171}, {2, 171}, {3, 171}, {4, 171}};
    for (const Skewed &c : kSkewed) {
        SCOPED_TRACE(::testing::Message() << c.thickness << " px, seed " << c.seed);
        qxtest::FilledFormStyle st;
        st.dpi = 200;
        st.skewDeg = 1.5;
        st.thickness = c.thickness;
        st.seed = c.seed;
        st.penMm = 0.4;
        st.penStepMm = 0.075;
        const qxtest::FilledFormPage f = qxtest::MakeFilledFormPage(1400, 1200, st);
        const Shares ours = Ours(f, st.dpi), lept = Leptonica(f, st.dpi, c.thickness);
        std::printf("0.4 mm pen 1.5 degrees thickness %d: removed %.4f kept %.5f | leptonica removed %.4f\n",
                    c.thickness, ours.removed, ours.kept, lept.removed);
        EXPECT_GE(ours.kept, 0.995);
        EXPECT_GE(ours.kept, lept.kept);
        EXPECT_GE(ours.removed, lept.removed);
    }
}

// One thin-pen form scored by the fair score (the rule pixels under the
// strokes left out) for ours and for leptonica's recipe on the same page:
// both are printed, ours must keep at least minKept of the text and remove
// at least as much of the rules. Returns both scores.
struct FairScores {
    Shares ours, lept;
};
FairScores ExpectFairAgainstLeptonica(const qxtest::FilledFormStyle &st, double minKept, const std::string &what) {
    const qxtest::FilledFormPage f = FormAt(st);
    const Shares ours = Ours(f, st.dpi, true), lept = Leptonica(f, st.dpi, st.thickness, true);
    std::printf("%s, %.1f degrees, seed %u: removed %.4f kept %.5f | leptonica removed %.4f kept %.5f\n", what.c_str(),
                st.skewDeg, st.seed, ours.removed, ours.kept, lept.removed, lept.kept);
    EXPECT_GE(ours.kept, minKept);
    EXPECT_GE(ours.removed, lept.removed);
    return {ours, lept};
}

// Ticked check boxes on 1.5-degree pages written in with a 0.4 mm pen,
// scored with the rule pixels under the strokes left out: a tick whose
// stroke runs out over a box's corner lies along the side's band there
// with edges that lean across it (seed 173, 3 px), and a tick's tip hangs
// below a box's bottom rule, its two arms cut off where they cross the
// rule (seed 171, 4 px). Neither is part of the box, and the text lost
// elsewhere on these forms is under a thousandth.
TEST(FLRFilledForms, TicksOverCheckBoxEdgesKept) {
    struct Ticked {
        int thickness;
        unsigned seed;
    };
    constexpr Ticked kTicked[] = {{3, 173}, {4, 171}};
    for (const Ticked &c : kTicked) {
        SCOPED_TRACE(::testing::Message() << c.thickness << " px, seed " << c.seed);
        const FairScores r = ExpectFairAgainstLeptonica(PenStyle(1.5, c.thickness, c.seed, 0.4, 0.075), 0.999,
                                                        "ticked boxes thickness " + std::to_string(c.thickness));
        EXPECT_GE(r.ours.kept, r.lept.kept);
    }
}

// Letters written through one-pixel rules: the bar between two strokes
// at the rule lies on the row beside it, from one stroke to the other
// (about thirty pixels a form went with the rule). Thin-pen forms at 0 and
// 1 degree, and a 0.4 mm pen at 1.5 degrees where the rule steps across
// by a pixel between the letters; a bar that runs from a stroke along the
// rule and ends where the rule's piece after the stroke starts, so that
// the piece's first line holds the bar's end with the rule (thin-pen
// forms, seed 81); scored with the rule pixels under the strokes left
// out.
TEST(FLRFilledForms, LetterBarsOnThinRulesKept) {
    struct Barred {
        double skew;
        unsigned seed;
        double penMm, penStepMm;
        double minKept;
    };
    constexpr Barred kBarred[] = {{0, 151, 0.3, 0.05, 0.9996},    {1, 151, 0.3, 0.05, 0.9996},
                                  {1.5, 173, 0.4, 0.075, 0.9993}, {0, 81, 0.3, 0.05, 0.9996},
                                  {1, 81, 0.3, 0.05, 0.9996},     {2, 81, 0.3, 0.05, 0.9994}};
    for (const Barred &c : kBarred) {
        SCOPED_TRACE(::testing::Message() << c.skew << " degrees, seed " << c.seed);
        ExpectFairAgainstLeptonica(PenStyle(c.skew, 1, c.seed, c.penMm, c.penStepMm), c.minKept, "bars on 1 px rules");
    }
}

// Thin-pen writing on rules of 1 to 4 px (200 dpi, 0.3 mm pen): where a
// stroke comes down onto a rule or leaves it, its foot, or a bar that runs
// from it along the rule, takes the row beside the rule next to the
// stroke, and those lines of the rule are a pixel thicker than the rest;
// the stroke keeps those pixels (the last three rows). The rule's place
// under a stroke is the run of the thin line before it, and where that
// line was a pixel thicker than the rule (a bump of its edge, or another
// stroke's foot), the stroke lost its pixels beside the rule on that side
// (4-px rules, seeds 83 and 153). Scored with the rule pixels under the
// strokes left out.
TEST(FLRFilledForms, StrokeFeetBesideRulesKept) {
    struct Footed {
        double skew;
        int thickness;
        unsigned seed;
        double minKept;
    };
    constexpr Footed kFooted[] = {
        {0, 4, 83, 0.9994}, {0, 4, 153, 0.9994}, {1, 4, 151, 0.9995}, {2, 3, 151, 0.9992}, {2, 1, 81, 0.9997}};
    for (const Footed &c : kFooted) {
        SCOPED_TRACE(::testing::Message() << c.skew << " degrees, " << c.thickness << " px, seed " << c.seed);
        ExpectFairAgainstLeptonica(PenStyle(c.skew, c.thickness, c.seed, 0.3, 0.05), c.minKept,
                                   "feet on " + std::to_string(c.thickness) + " px rules");
    }
}

#endif

}  // namespace
