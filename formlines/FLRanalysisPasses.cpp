/*
 * FLRanalysisPasses.cpp - the whole-object pass and the re-analysis of an
 * object at its other ranked skew angles. The whole-object pass takes each
 * ink object of the page, keeps small print (but not a small box of thin
 * straight rules with little inside it, a check box), and decides at the
 * object's skew between a thin line (one of which nothing is painted goes
 * on as a band object), a band object of one side (one band: its clean
 * stretches, then its band traced line by line; two or three bands: the
 * stretches and the band lists) and both sides; the rest goes to the piece
 * pass. The re-analysis projects the object again at each other angle, the
 * object's sharpest angle along the page's axes last among them, and stops
 * at the first that paints some of its pixels as lines. Bands without long
 * runs are pruned first.
 */
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include "formlines/FLRLib.h"

static constexpr const char kLogSource[] = "FLRanalysis";

void FLRPruneBands(const KTImage *image, flr_s_Object *o, int32_t angle, uint8_t value, int32_t side,
                   const flr_s_Params *params) {
    int32_t &count = side == 1 ? o->iNumOfCandidateLines_ProjectToHorAxis : o->iNumOfCandidateLines_ProjectToVerAxis;
    KTVector &mask = side == 1 ? o->sCandidateMaskHor : o->sCandidateMaskVer;
    const KTVector &shifts = side == 1 ? o->sRowShift : o->sColumnShift;
    const int32_t total = count;
    int32_t next = 0;
    for (int32_t i = 0; i < total; ++i) {
        int32_t band[2] = {-1, -1};
        FLRNextBand(o, next, &band[0], &band[1], side);
        if (band[0] < 0) break;
        if (FLRBandHasLongRuns(image, o, band, angle, value, nullptr, &shifts, side, params) == 0) {
            FLRFillCandidateBitmap(&mask, band[0], band[1], 0);
            --count;
        }
        next = band[1] + 1;
    }
}

namespace {

struct Line {
    double a = 0, b = 0, c = 0;
};

// Probes two opposite borders of the object and tells whether they are two
// straight lines closer than the line width at both ends.
bool StraightPair(const KTImage *image, const flr_s_Object *o, uint8_t value, const flr_s_Params *params,
                  bool horizontal, Line &l1, Line &l2, int64_t &quality) {
    QXPoint pts[16];
    int32_t n = 0;
    const int32_t mode = horizontal ? 2 : 1;
    FLRProbeEdgePoints(image->data, image->bytesPerLine, image->height, image->xres, o->iLeft, o->iRight, o->iTop,
                       o->iBottom, value, 16, pts, 16, &n, horizontal ? 2 : 8);
    KTLineFit(pts, n, &l1.a, &l1.b, &l1.c, mode, &quality);
    if (quality < 80) return false;
    FLRProbeEdgePoints(image->data, image->bytesPerLine, image->height, image->xres, o->iLeft, o->iRight, o->iTop,
                       o->iBottom, value, 16, pts, 16, &n, horizontal ? 1 : 4);
    KTLineFit(pts, n, &l2.a, &l2.b, &l2.c, mode, &quality);
    if (quality < 80) return false;
    const int32_t lw = params->iMaxLineWidth;
    if (horizontal) {
        if (l1.b == 0 || l2.b == 0) return false;
        for (int32_t x : {o->iLeft, o->iRight})
            if (std::fabs((l2.a * x + l2.c) / l2.b - (l1.a * x + l1.c) / l1.b) >= lw) return false;
    } else {
        if (l1.a == 0 || l2.a == 0) return false;
        for (int32_t y : {o->iTop, o->iBottom})
            if (std::fabs((l2.b * y + l2.c) / l2.a - (l1.b * y + l1.c) / l1.a) >= lw) return false;
    }
    return true;
}

// One side of a small box seen from outside: at probe position p along the
// side, the rule starts at depth k * p + c from the object's edge.
struct BoxSide {
    double k = 0, c = 0;
    int32_t thickness = 0, deepest = 0;
};

// The ink runs met from outside along one probe, nearest first.
struct ProbeRuns {
    static constexpr int kMax = 4;
    int32_t n = 0, start[kMax] = {}, length[kMax] = {};
};

// Finds the straight rule along one side of a small object: the line of
// depth that most probes meet with a thin run (a vote over slopes up to 3
// degrees), so that strokes outside the rule, such as the ends of a tick
// written over the box's edges, are passed over. Then, over [p0, p1), the
// probes with a thin run within 1.5 px of the line refit it. The side is a
// rule when at least half the probes have such a run, with a median run no
// thicker than maxT, and at least `share` percent meet ink on the line (a
// stroke crossing the rule makes its run thicker there, not its line
// crooked).
bool FindBoxSide(const std::vector<ProbeRuns> &probes, int32_t p0, int32_t p1, int32_t maxT, int32_t share,
                 BoxSide &side) {
    const int32_t len = static_cast<int32_t>(probes.size());
    if (p1 - p0 < 4) return false;
    const int32_t slopes = static_cast<int32_t>(std::ceil(0.0525 * len));
    int32_t reach = 0;
    for (const ProbeRuns &pr : probes)
        for (int32_t i = 0; i < pr.n; ++i) reach = std::max(reach, pr.start[i] + 1);
    const int32_t bins = reach + 2 * slopes + 3;
    std::vector<int32_t> votes(static_cast<size_t>(bins));
    int32_t bestVotes = 0;
    double bestK = 0, bestC = 0;
    for (int32_t s = -slopes; s <= slopes; ++s) {
        const double k = static_cast<double>(s) / len;
        std::fill(votes.begin(), votes.end(), 0);
        for (int32_t p = p0; p < p1; ++p) {
            const ProbeRuns &pr = probes[static_cast<size_t>(p)];
            for (int32_t i = 0; i < pr.n; ++i) {
                if (pr.length[i] > maxT + 1) continue;
                const int32_t v = static_cast<int32_t>(std::lround(pr.start[i] - k * p)) + slopes + 1;
                if (v >= 1 && v < bins - 1) ++votes[static_cast<size_t>(v)];
            }
        }
        for (int32_t v = 1; v < bins - 1; ++v) {
            const int32_t sum = votes[static_cast<size_t>(v - 1)] + votes[static_cast<size_t>(v)] + votes[static_cast<size_t>(v + 1)];
            if (sum > bestVotes) bestVotes = sum, bestK = k, bestC = v - slopes - 1;
        }
    }
    if (bestVotes == 0) return false;
    // The run of each probe nearest the line; twice a least-squares refit.
    double k = bestK, c = bestC;
    int64_t good = 0, met = 0;
    for (int pass = 0; pass < 3; ++pass) {
        double n = 0, sp = 0, ss = 0, spp = 0, sps = 0;
        std::vector<int32_t> runs;
        int32_t deepest = 0;
        for (int32_t p = p0; p < p1; ++p) {
            const ProbeRuns &pr = probes[static_cast<size_t>(p)];
            int32_t best = -1;
            double bestD = 1.5;
            for (int32_t i = 0; i < pr.n; ++i) {
                const double d = std::fabs(pr.start[i] - (k * p + c));
                if (pr.length[i] <= maxT + 1 && d <= bestD) best = i, bestD = d;
            }
            if (best < 0) continue;
            const double pi = p, si = pr.start[best];
            n += 1, sp += pi, ss += si, spp += pi * pi, sps += pi * si;
            runs.push_back(pr.length[best]);
            deepest = std::max(deepest, pr.start[best] + pr.length[best]);
        }
        good = static_cast<int64_t>(n);
        const double den = n * spp - sp * sp;
        if (n < 2 || den == 0) return false;
        if (pass == 2) {
            for (int32_t p = p0; p < p1; ++p) {
                const ProbeRuns &pr = probes[static_cast<size_t>(p)];
                const double line = k * p + c;
                for (int32_t i = 0; i < pr.n; ++i)
                    if (pr.start[i] <= line + 1.5 && pr.start[i] + pr.length[i] >= line) {
                        ++met;
                        break;
                    }
            }
            std::nth_element(runs.begin(), runs.begin() + static_cast<ptrdiff_t>(runs.size() / 2), runs.end());
            side.thickness = runs[runs.size() / 2];
            side.deepest = deepest;
            break;
        }
        k = (n * sps - sp * ss) / den, c = (ss - k * sp) / n;
    }
    side.k = k, side.c = c;
    return good * 100 >= int64_t{p1 - p0} * 50 && met * 100 >= int64_t{p1 - p0} * share && side.thickness <= maxT;
}

// Tells whether the box bx0..bx1 x by0..by1 stands in a line of text of its
// own size: within one and a half box sides to its left or right (a
// punctuation mark may stand between), other ink (not this object's, not
// a line already found) lies wholly within the rows around the box, spans
// half to one and a half times the box's height and covers half of it. A
// check box has its label, far smaller, beside it; a printed 口 has its
// neighbours in the line.
bool AmongGlyphsOfItsSize(const KTImage *image, int32_t bx0, int32_t bx1, int32_t by0, int32_t by1, uint8_t value) {
    const int32_t bw = bx1 - bx0 + 1, bh = by1 - by0 + 1;
    auto other = [&](int32_t x, int32_t y) {
        if (x < 0 || y < 0 || x >= image->width || y >= image->height) return false;
        const uint8_t p = image->data[int64_t{y} * image->bytesPerLine + x];
        return p != FLR_PAPER && p != value && p != FLR_LINE_KEPT && p != FLR_LINE_REMOVED;
    };
    // Rows a0..a1 of the columns b0..b1 beside the box.
    auto spans = [&](int32_t a0, int32_t a1, int32_t b0, int32_t b1) {
        int32_t first = -1, last = -1;
        for (int32_t a = a0; a <= a1; ++a)
            for (int32_t b = b0; b <= b1; ++b)
                if (other(b, a)) {
                    if (first < 0) first = a;
                    last = a;
                    break;
                }
        // Ink that runs on past the rows looked at (a rule, a line of
        // handwriting above) is no glyph beside the box.
        if (first <= a0 || last >= a1) return false;
        const int32_t span = last - first + 1, overlap = std::min(last, by1) - std::max(first, by0) + 1;
        return span * 2 >= bh && span * 2 <= bh * 3 && overlap * 2 >= bh;
    };
    const int32_t reach = bw + bw / 2;
    return spans(by0 - bh / 2, by1 + bh / 2, bx0 - reach, bx0 - 1) ||
           spans(by0 - bh / 2, by1 + bh / 2, bx1 + 1, bx1 + reach);
}

// Tells whether a small object is a box of thin rules (a check box): each of
// its four sides, looked at from outside over the middle of its length, is a
// straight run of one thickness no thicker than 0.5 mm, the four thicknesses
// agree, and the inside holds little ink, none of it a bar across the box.
// The sides are found first over the object, then judged over the middle of
// the box they make, so a tick that runs out over the box's edges neither
// hides a side nor widens the span it is judged on; outside the box no bar
// may run along a side (a letter such as 古 is a box with a bar above it).
// Letters such as O, D or E fail on a curved or open side, a printed 口 on
// its sides running on past its lower bar, and boxed letters (a bar across)
// on the inside; such a box goes on to the line analysis
// instead of being kept as print for its size.
bool SmallRuleBox(const KTImage *image, const flr_s_Object *o, uint8_t value, const flr_s_Params *params) {
    const int32_t w = o->iWidth, h = o->iHeight;
    if (w < params->iMinLineLength || h < params->iMinLineLength) return false;
    const int32_t maxT = std::max(1, (image->xres * 5 + 127) / 254);
    auto at = [&](int32_t x, int32_t y) {
        return image->data[int64_t{y} * image->bytesPerLine + x] == value;
    };
    // Probes of each side (0 top, 1 bottom, 2 left, 3 right) over half the
    // object from outside.
    std::vector<ProbeRuns> probes[4];
    for (int32_t s = 0; s < 4; ++s) {
        const bool across = s < 2;   // top and bottom: one probe a column
        const int32_t len = across ? w : h, reach = (across ? h : w) / 2;
        probes[s].assign(static_cast<size_t>(len), ProbeRuns{});
        for (int32_t p = 0; p < len; ++p) {
            ProbeRuns &pr = probes[s][static_cast<size_t>(p)];
            bool inRun = false;
            for (int32_t d = 0; d < reach; ++d) {
                const int32_t x = across ? o->iLeft + p : (s == 2 ? o->iLeft + d : o->iRight - d);
                const int32_t y = across ? (s == 0 ? o->iTop + d : o->iBottom - d) : o->iTop + p;
                if (at(x, y)) {
                    if (!inRun) {
                        if (pr.n == ProbeRuns::kMax) break;
                        pr.start[pr.n] = d, pr.length[pr.n] = 0, ++pr.n, inRun = true;
                    }
                    ++pr.length[pr.n - 1];
                } else {
                    inRun = false;
                }
            }
        }
    }
    BoxSide side[4];
    for (int32_t s = 0; s < 4; ++s) {
        const int32_t len = s < 2 ? w : h;
        if (!FindBoxSide(probes[s], len / 8, len - len / 8, maxT, 50, side[s])) return false;
    }
    // The box the four rules make (its outer edges, in object coordinates),
    // then each side judged again over the middle of the box's own span.
    // Over the object's span the strokes outside the box may take up to
    // half the probes; over the box's own, a side needs 80 %.
    for (int round = 0; round < 2; ++round) {
        const double top = side[0].k * (w / 2.0) + side[0].c, bottom = h - 1 - (side[1].k * (w / 2.0) + side[1].c);
        const double left = side[2].k * (h / 2.0) + side[2].c, right = w - 1 - (side[3].k * (h / 2.0) + side[3].c);
        const double bw = right - left + 1, bh = bottom - top + 1;
        if (bw < params->iMinLineLength || bh < params->iMinLineLength) return false;
        if (round == 1) break;
        for (int32_t s = 0; s < 4; ++s) {
            const double lo = s < 2 ? left : top, span = s < 2 ? bw : bh;
            const auto p0 = static_cast<int32_t>(std::lround(lo + span / 8));
            const auto p1 = static_cast<int32_t>(std::lround(lo + span - span / 8));
            if (!FindBoxSide(probes[s], std::max(0, p0), std::min(s < 2 ? w : h, p1), maxT, 80, side[s])) return false;
        }
    }
    int32_t tMin = side[0].thickness, tMax = tMin;
    for (const BoxSide &sd : side) tMin = std::min(tMin, sd.thickness), tMax = std::max(tMax, sd.thickness);
    if (tMax - tMin > 1) return false;
    // Outside the box: ink beyond each rule (the ends of a tick) but no bar
    // along it, no row above or below nor column beside inked over 40 % of
    // the box.
    const int32_t bx0 = o->iLeft + static_cast<int32_t>(std::lround(side[2].k * (h / 2.0) + side[2].c));
    const int32_t bx1 = o->iRight - static_cast<int32_t>(std::lround(side[3].k * (h / 2.0) + side[3].c));
    const int32_t by0 = o->iTop + static_cast<int32_t>(std::lround(side[0].k * (w / 2.0) + side[0].c));
    const int32_t by1 = o->iBottom - static_cast<int32_t>(std::lround(side[1].k * (w / 2.0) + side[1].c));
    const int32_t bw = bx1 - bx0 + 1, bh = by1 - by0 + 1, margin = tMax + 2;
    // A glyph's sides run on past a rule (the feet of a printed 口 below its
    // lower bar); a box's sides end at its corners.
    const int32_t feet = std::max(tMax + 2, 3);
    auto runsOn = [&](bool columns, int32_t at0, int32_t from, int32_t step) {
        for (int32_t k = 1; k <= feet; ++k) {
            const int32_t a = from + step * k;
            bool inked = false;
            for (int32_t b = at0 - 1; b <= at0 + tMax && !inked; ++b) {
                const int32_t x = columns ? b : a, y = columns ? a : b;
                inked = x >= o->iLeft && x <= o->iRight && y >= o->iTop && y <= o->iBottom && at(x, y);
            }
            if (!inked) return false;
        }
        return true;
    };
    for (const int32_t from : {by0, by1}) {
        const int32_t step = from == by0 ? -1 : 1;
        if (runsOn(true, bx0, from, step) && runsOn(true, bx1 - tMax + 1, from, step)) return false;
    }
    for (const int32_t from : {bx0, bx1}) {
        const int32_t step = from == bx0 ? -1 : 1;
        if (runsOn(false, by0, from, step) && runsOn(false, by1 - tMax + 1, from, step)) return false;
    }
    for (int32_t y = o->iTop; y <= o->iBottom; ++y) {
        if (y >= by0 - margin && y <= by1 + margin) continue;
        int32_t row = 0;
        for (int32_t x = o->iLeft; x <= o->iRight; ++x) row += at(x, y);
        if (row * 10 >= bw * 4) return false;
    }
    for (int32_t x = o->iLeft; x <= o->iRight; ++x) {
        if (x >= bx0 - margin && x <= bx1 + margin) continue;
        int32_t col = 0;
        for (int32_t y = o->iTop; y <= o->iBottom; ++y) col += at(x, y);
        if (col * 10 >= bh * 4) return false;
    }
    // The inside, clear of the four sides, with the ink of other objects
    // in it too (the inner part of 回 or 国 is an object of its own).
    const int32_t x0 = o->iLeft + side[2].deepest + 1, x1 = o->iRight - side[3].deepest - 1;
    const int32_t y0 = o->iTop + side[0].deepest + 1, y1 = o->iBottom - side[1].deepest - 1;
    if (x1 - x0 < 2 || y1 - y0 < 2) return false;
    const int32_t iw = x1 - x0 + 1, ih = y1 - y0 + 1;
    std::vector<int32_t> cols(static_cast<size_t>(iw), 0);
    int64_t ink = 0;
    for (int32_t y = y0; y <= y1; ++y) {
        int32_t row = 0;
        for (int32_t x = x0; x <= x1; ++x)
            if (image->data[int64_t{y} * image->bytesPerLine + x] != FLR_PAPER) ++row, ++cols[static_cast<size_t>(x - x0)];
        if (row * 10 >= iw * 4) return false;
        ink += row;
    }
    for (int32_t col : cols)
        if (col * 10 >= ih * 4) return false;
    // A cross written with a broad pen (0.55-0.85 mm) over a 9 mm box
    // covers about a quarter of its inside; bars across are caught by the
    // row and column shares above.
    if (ink * 10 > int64_t{iw} * ih * 3) return false;
    return !AmongGlyphsOfItsSize(image, bx0, bx1, by0, by1, value);
}

int32_t MaxOf(const KTVector &v) {
    int32_t err = 0;
    const int32_t m = KTVectorMax(&v, &err);
    return err == KT_SUCCESS ? m : 0;
}

// Adds to the object's ranked angles the one at which its pixels fall
// sharpest along the page's axes: the edge probes of a box of rules crossed
// by broad strokes that run past it measure the strokes alone, so none of
// the ranked angles is the box's own.
void AddAxisAngle(const KTImage *image, flr_s_Object *o, uint8_t value) {
    if (o->iNumOfAngles < 1 || o->iNumOfAngles >= FLR_MAX_ANGLES) return;
    const int32_t a = FLRSharpestAngle(image, o, 0, value);
    for (int32_t i = 0; i < o->iNumOfAngles; ++i)
        if (KTNormaliseAngle(o->iAngles[i]) % 90000 == a % 90000) return;
    o->iAngles[o->iNumOfAngles++] = a;
}

}  // namespace

int32_t FLRRetryOtherAngles(KTImage *image, FLRBandWorkspace *ws, flr_s_Params *params, int32_t x, int32_t y,
                            flr_s_Object *o, uint8_t u, flr_s_LinePool *pool, const flr_s_Control *control,
                            flr_s_FillScratch *scratch) {
    if (image == nullptr || image->data == nullptr || ws == nullptr || params == nullptr || o == nullptr ||
        control == nullptr || scratch == nullptr)
        return KT_PARAERROR;
    const uint64_t own = KT_OWN_KEY();
    KTScope scope(FLR_SLOT, own);
    KTBlockList bands, gaps;
    KTBlockListInit(&bands, own, 1);
    KTBlockListInit(&gaps, own, 1);
    KTBufferedImage sheared1, sheared2;
    KTSetAllocScope2(&sheared1, own, 1);
    KTSetAllocScope2(&sheared2, own, 1);
    KTVector grouping, shift1, shift2;
    KTSetAllocScope(&grouping, own, 1);
    KTSetAllocScope(&shift1, own, 1);
    KTSetAllocScope(&shift2, own, 1);
    for (uint16_t &hbin : o->wRunLengthHist) hbin = 0;
    params->iObjMaxWidth1 = -1, params->iObjMinWidth1 = 80, params->iObjMaxWidth2 = -1, params->iObjMinWidth2 = 80;
    if (o->iNumOfAngles < 2) return KT_SUCCESS;
    const int32_t r = image->xres;
    const auto r10 = static_cast<int32_t>(r * 10 / 25.4 + 0.5), r4 = static_cast<int32_t>(r * 4 / 25.4 + 0.5);
    const auto p1 = static_cast<int32_t>(r / 25.4) + 1;
    const int32_t mm1 = (r * 10) / 254;
    const int32_t Lw = params->iMaxLineWidth;
    Line l1, l2;
    int64_t quality = 0;
    KTVector *b = scratch->buffers;
    auto refill = [&](uint8_t v) {
        KTFillBox box;
        return KTFloodFill(FLR_SLOT, image, x, y, v, &box, &b[0], &b[1]);
    };
    auto markRest = [&]() {
        if (o->iLinePixelNumber < o->iPixelNumber) FLRMarkObjectPixels(image, o, u, FLR_KEPT);
    };
    const int32_t count = o->iNumOfAngles > FLR_MAX_ANGLES ? FLR_MAX_ANGLES : o->iNumOfAngles;
    for (int32_t i = 1; i < count; ++i) {
        const int32_t a = KTNormaliseAngle(o->iAngles[i]);
        o->iAngles[i] = a;
        ws->iAngle = a;
        ws->wMode = 0;
        const int32_t box[4] = {o->iLeft, o->iRight, o->iTop, o->iBottom};
        if (KTShearProjection(FLR_SLOT, image, box, a, u, 1, &o->sProjectToHorAxis, &o->sRowShift,
                              &o->sProjectToVerAxis, &o->sColumnShift, 3) != KT_SUCCESS)
            continue;
        const int32_t W = FLRSkewCorrectedExtent(o, 1, a), H = FLRSkewCorrectedExtent(o, 2, a);
        const int32_t limit = params->iExtentMargin + o->iMinSide;
        if (o->iObjectType == FLR_TYPE_HORIZONTAL) {
            if (H > limit) continue;
            o->iMinSide = o->iMinSide < H ? o->iMinSide : H;
        } else if (o->iObjectType == FLR_TYPE_VERTICAL) {
            if (W > limit) continue;
            o->iMinSide = o->iMinSide < W ? o->iMinSide : W;
        } else if (o->iObjectType == FLR_TYPE_OTHER_ANGLE) {
            if (W > limit && H > limit) continue;
            o->iMinSide = std::min({o->iMinSide, H, W});
        }
        FLRCopyProfileHor(o);
        KTProfileHighPass(FLR_SLOT, &o->sFilteredHorAxis, 6, 62, &b[3], &b[2], &b[4], &b[5], &b[6]);
        FLRCopyProfile(o, 2);
        KTProfileHighPass(FLR_SLOT, &o->sFilteredVerAxis, 6, 62, &b[3], &b[2], &b[4], &b[5], &b[6]);
        const int32_t m1 = MaxOf(o->sFilteredHorAxis), m2 = MaxOf(o->sFilteredVerAxis);
        const int32_t mc = MaxOf(o->sProjectToHorAxis), mr = MaxOf(o->sProjectToVerAxis);
        FLRPositionFlags(image, o);
        if (mc < Lw || mr < Lw) {
            const bool hor = mc < Lw;
            if (StraightPair(image, o, u, params, hor, l1, l2, quality)) {
                o->iObjectType = hor ? FLR_TYPE_HORIZONTAL : FLR_TYPE_VERTICAL;
                FLRAnalyseLineObject(image, ws, params, x, y, o, u, pool, scratch, hor ? 1 : 2, control);
                markRest();
                continue;
            }
        }
        // Shape decision on the skew-corrected extents.
        if (W < Lw || H < Lw) {
            const bool vertical = W < Lw;
            if ((vertical ? H : W) < params->iMinThinObjLength) {
                if (refill(FLR_KEPT) != KT_SUCCESS) continue;
            } else {
                o->iObjectType = vertical ? FLR_TYPE_VERTICAL : FLR_TYPE_HORIZONTAL;
                FLRAnalyseLineObject(image, ws, params, x, y, o, u, pool, scratch, vertical ? 2 : 1, control);
                markRest();
                if (o->iLinePixelNumber == 0) continue;
                return KT_SUCCESS;
            }
        } else if ((params->iMinLineLength < W && H < r10) || (W < r10 && params->iMinLineLength < H)) {
            const bool rows = params->iMinLineLength < W && H < r10;   // horizontal lines
            const int32_t side = rows ? 2 : 1, dir = rows ? 1 : 2;
            o->wAnalysisFlags |= 2;
            o->iObjectType = rows ? FLR_TYPE_BAND_ROWS : FLR_TYPE_BAND_COLUMNS;
            if (rows)
                FLRProfileToMask(&o->sFilteredVerAxis, &o->sCandidateMaskVer, m2 * 8 / 10, 1, 1);
            else
                FLRProfileToMask(&o->sFilteredHorAxis, &o->sCandidateMaskHor, m1 * 9 / 10, 1, 1);
            FLRCountBands(o, side);
            const int32_t nb = rows ? o->iNumOfCandidateLines_ProjectToVerAxis : o->iNumOfCandidateLines_ProjectToHorAxis;
            if (nb == 0) continue;
            KTShearImage(FLR_SLOT, image, box, a, &sheared1, &shift1, FLR_PAPER);
            const int32_t whole1[4] = {0, sheared1.width - 1, 0, sheared1.height - 1};
            KTShearImage(FLR_SLOT, &sheared1, whole1, a + 90000, &sheared2, &shift2, FLR_PAPER);
            const int32_t whole2[4] = {0, sheared2.width - 1, 0, sheared2.height - 1};
            int32_t found[4] = {0, -1, 0, -1};
            KTFindPixelInRect(&sheared2, whole2, found, u, 1);
            const int32_t rl = FLRBandAndGapLists(o, found, &bands, &gaps, dir);
            if (rl != KT_SUCCESS) return rl;
            const KTVector &profile = rows ? o->sProjectToHorAxis : o->sProjectToVerAxis;
            if (nb == 2 || nb == 3) {
                FLRBandGaps(o, side);
                const int32_t gap = rows ? o->iGapVer : o->iGapHor;
                if (gap >= p1 && FLRGapHoldsContent(o, &sheared2, found, &bands, &gaps, u, dir, nullptr) != 1) {
                    KTBlockListReset(&bands);
                    KTBlockListReset(&gaps);
                    FLRPaintBandStretches(image, o, &sheared2, found, &shift1, &shift2, ws, params, control, &profile, u,
                                          &bands, &gaps, &grouping, dir);
                    ws->wMode = 1;
                    FLRTraceListBands(image, o, ws, params, control, u, &bands, dir);
                    if (o->iLinePixelNumber != 0) {
                        params->iSavedExtent = rows ? W : H;
                        if (rows)
                            FLRProfileToMask(&o->sProjectToHorAxis, &o->sCandidateMaskHor, o->iGapVer - mm1, 1, 1);
                        else
                            FLRProfileToMask(&o->sProjectToVerAxis, &o->sCandidateMaskVer, o->iGapHor - mm1, 1, 1);
                        FLRCountBands(o, rows ? 1 : 2);
                        ws->wMode = 2;
                        const int32_t other =
                            rows ? o->iNumOfCandidateLines_ProjectToHorAxis : o->iNumOfCandidateLines_ProjectToVerAxis;
                        if (other == 0) return KT_SUCCESS;   // the line pixels stand
                        FLRTraceMaskBands(image, o, ws, params, control, u, rows ? 2 : 1);
                        if (o->iLinePixelNumber != 0) return KT_SUCCESS;
                    }
                }
                continue;
            }
            if (nb == 1) {
                KTBlockListReset(&bands);
                KTBlockListReset(&gaps);
                FLRPaintBandStretches(image, o, &sheared2, found, &shift1, &shift2, ws, params, control, &profile, u,
                                      &bands, &gaps, &grouping, dir);
                if (o->iLinePixelNumber != 0) return KT_SUCCESS;
                continue;
            }
            if (rows)
                KTLOG("flr_sp_TheWholeObj->iNumOfCandidateLines_ProjectToVerAxis = %d\n ", nb);
            else
                KTLOG("flr_sp_TheWholeObj->iNumOfCandidateLines_ProjectToHorAxis = %d\n ", nb);
            KTLOG("Return ERROR = %d\n", -4000);
            continue;
        } else if (o->iObjectType == FLR_TYPE_OTHER_ANGLE &&
                   ((m1 >= r4 && m2 >= params->iMinLineLength) || (m1 >= params->iMinLineLength && m2 >= r4))) {
            o->wAnalysisFlags |= 4;
            ws->wMode = 0;
            const int32_t t1 = r4 * 10 < m1 ? m1 / 10 : r4, t2 = r4 * 10 < m2 ? m2 / 10 : r4;
            FLRProfileToMask(&o->sFilteredHorAxis, &o->sCandidateMaskHor, t1 * 9 / 10, 1, 1);
            FLRProfileToMask(&o->sFilteredVerAxis, &o->sCandidateMaskVer, t2 * 8 / 10, 1, 1);
            FLRCountBands(o, 2);
            FLRCountBands(o, 1);
            if (o->iNumOfCandidateLines_ProjectToVerAxis > 1 && o->iNumOfCandidateLines_ProjectToHorAxis > 1) {
                if (FLRIsLineBundle(o, params)) {
                    if (refill(FLR_KEPT) != KT_SUCCESS) continue;
                    o->iLinePixelNumber = o->iPixelNumber;
                    return KT_SUCCESS;
                }
                FLRPruneBands(image, o, a, u, 1, params);
                FLRPruneBands(image, o, a, u, 2, params);
                if ((control->byLineType & 1) && o->iNumOfCandidateLines_ProjectToVerAxis > 0)
                    FLRTraceMaskBands(image, o, ws, params, control, u, 1);
                if ((control->byLineType & 2) && o->iNumOfCandidateLines_ProjectToHorAxis > 0) {
                    FLRTraceMaskBands(image, o, ws, params, control, u, 2);
                    if (o->iLinePixelNumber != 0) return KT_SUCCESS;
                    continue;
                }
            }
        }
        if (o->iLinePixelNumber != 0) return KT_SUCCESS;
    }
    return KT_SUCCESS;
}

/* ---- Whole-object pass ------------------------------------------------------------------------ */

int32_t FLRAnalyseObjects(KTImage *image, flr_s_Params *params, const flr_s_Control *control, flr_s_LinePool *pool) {
    if (image == nullptr || params == nullptr || control == nullptr) return KT_PARAERROR;
    const uint64_t own = KT_OWN_KEY();
    KTScope scope(FLR_SLOT, own);
    auto fail = [&](int32_t code) {
        KTLOG("Return ERROR = %d\n", code);
        return code;
    };
    if (image->height < 1 || image->data == nullptr) {
        KTLOG("Return KT_SUCCESS!\n");
        return KT_SUCCESS;
    }
    flr_s_Object obj;
    FLRObjectInit(&obj, own, 1);
    flr_s_Object *o = &obj;
    FLRBandWorkspace ws{};
    FLRBandWorkspaceInit(&ws, own, 1);
    FLRSegmentPoolReset(&ws);
    flr_s_FillScratch scratch{};
    FLRFillScratchInit(&scratch, own, 1);
    KTBlockList bands, gaps;
    KTBlockListInit(&bands, own, 1);
    KTBlockListInit(&gaps, own, 1);
    KTBufferedImage sheared1, sheared2;
    KTSetAllocScope2(&sheared1, own, 1);
    KTSetAllocScope2(&sheared2, own, 1);
    KTVector grouping, shift1, shift2;
    KTSetAllocScope(&grouping, own, 1);
    KTSetAllocScope(&shift1, own, 1);
    KTSetAllocScope(&shift2, own, 1);
    KTVector *b = scratch.buffers;
    int32_t pieces = 0;
    const int32_t r = image->xres;
    const auto r10 = static_cast<int32_t>(r * 10 / 25.4 + 0.5), r4 = static_cast<int32_t>(r * 4 / 25.4 + 0.5);
    const int32_t mm1 = (r * 10) / 254;
    const int32_t Lw = params->iMaxLineWidth;
    Line l1, l2;
    int64_t quality = 0;
    for (int32_t y = 0; y < image->height; ++y) {
        // The row's pixels change as objects are filled, never its place.
        const uint8_t *row = image->data + int64_t{y} * image->bytesPerLine;
        for (int32_t x = 0; x < image->width; ++x) {
            if (row[x] != FLR_INK) continue;
            FLRObjectReset(o);
            int32_t rc = KTFloodFill(FLR_SLOT, image, x, y, FLR_OBJECT, FLRFillBoxOf(o), &b[0], &b[1]);
            if (rc != KT_SUCCESS) return fail(rc);
            o->iMinSide = o->iWidth < o->iHeight ? o->iWidth : o->iHeight;
            auto refill = [&](uint8_t v) {
                KTFillBox box;
                return KTFloodFill(FLR_SLOT, image, x, y, v, &box, &b[0], &b[1]);
            };
            auto markRest = [&]() {
                if (o->iLinePixelNumber < o->iPixelNumber) FLRMarkObjectPixels(image, o, FLR_OBJECT, FLR_KEPT);
            };
            auto remainder = [&]() -> int32_t {
                if (o->iLinePixelNumber >= o->iPixelNumber) return KT_SUCCESS;
                if (ws.wMode != 1) {
                    const int32_t box[4] = {o->iLeft, o->iRight, o->iTop, o->iBottom};
                    const int32_t pr = FLRAnalysePartialObjects(image, &ws, params, control, box, FLR_OBJECT,
                                                                FLR_LEVEL1, 2, o, 1, &pieces, &scratch);
                    if (pr != KT_SUCCESS) return pr;
                    if (o->iLinePixelNumber >= o->iPixelNumber) return KT_SUCCESS;
                }
                FLRMarkObjectPixels(image, o, 15, FLR_KEPT);
                return KT_SUCCESS;
            };
            auto lineObject = [&](int32_t type) {
                o->iObjectType = type == 1 ? FLR_TYPE_HORIZONTAL : FLR_TYPE_VERTICAL;
                return FLRAnalyseLineObject(image, &ws, params, x, y, o, FLR_OBJECT, pool, &scratch, type, control);
            };
            // A small object is print unless it is a box of rules. A small
            // object past this point is such a box: its four sides were
            // found, so it goes on to the analysis of both directions even
            // where the strokes of a tick over its sides keep their filtered
            // profiles under a line's length.
            const bool ruleBox = o->iWidth < params->iSmallObjMaxWidth && o->iHeight < params->iSmallObjMaxHeight;
            if (ruleBox && !SmallRuleBox(image, o, FLR_OBJECT, params)) {
                rc = refill(FLR_KEPT);
                if (rc != KT_SUCCESS) return fail(rc);
                continue;
            }
            if (o->iWidth < Lw || o->iHeight < Lw) {
                const bool vertical = o->iWidth < Lw;
                if ((vertical ? o->iHeight : o->iWidth) < params->iMinThinObjLength) {
                    rc = refill(FLR_KEPT);
                    if (rc != KT_SUCCESS) return fail(rc);
                    continue;
                }
                rc = lineObject(vertical ? 2 : 1);
                if (rc != KT_SUCCESS) return fail(rc);
                markRest();
                continue;
            }
            o->iLinePixelNumber = 0;
            double angles[FLR_MAX_ANGLES];
            int32_t nAngles = 0;
            FLRMeasureEdgeAngles(image->data, image->width, image->height, r, o, FLR_OBJECT, angles, 96, &nAngles);
            FLRRankEdgeAngles(angles, nAngles, o->iAngles, &o->iNumOfAngles);
            int32_t a = KTNormaliseAngle(o->iAngles[0]);
            if (o->iWidth >= params->iMinLineLength || o->iHeight >= params->iMinLineLength)
                a = FLRSharpestAngle(image, o, a, FLR_OBJECT);
            o->iAngles[0] = a;
            ws.iAngle = a;
            ws.wMode = 0;
            const int32_t box[4] = {o->iLeft, o->iRight, o->iTop, o->iBottom};
            if (KTShearProjection(FLR_SLOT, image, box, a, FLR_OBJECT, 1, &o->sProjectToHorAxis, &o->sRowShift,
                                  &o->sProjectToVerAxis, &o->sColumnShift, 3) != KT_SUCCESS)
                continue;   // the object stays ink
            const int32_t W = FLRSkewCorrectedExtent(o, 1, a), H = FLRSkewCorrectedExtent(o, 2, a);
            if (W < 0 || H < 0) return fail(W < 0 ? W : H);
            const bool skewed = W <= H ? o->iMinSide + params->iExtentMargin < W
                                       : H > o->iMinSide + params->iExtentMargin;
            if (skewed) {
                o->iObjectType = FLR_TYPE_OTHER_ANGLE;
                AddAxisAngle(image, o, FLR_OBJECT);
                rc = FLRRetryOtherAngles(image, &ws, params, x, y, o, FLR_OBJECT, pool, control, &scratch);
                if (rc != KT_SUCCESS) return fail(rc);
                markRest();
                continue;
            }
            // The object's profiles at angle a, filtered.
            auto profiles = [&]() {
                for (uint16_t &hbin : o->wRunLengthHist) hbin = 0;
                params->iObjMaxWidth1 = -1, params->iObjMinWidth1 = 80, params->iObjMaxWidth2 = -1,
                params->iObjMinWidth2 = 80;
                int32_t pr = FLRCopyProfileHor(o);
                if (pr == KT_SUCCESS) pr = KTProfileHighPass(FLR_SLOT, &o->sFilteredHorAxis, 6, 62, &b[3], &b[2], &b[4], &b[5], &b[6]);
                if (pr == KT_SUCCESS) pr = FLRCopyProfile(o, 2);
                if (pr == KT_SUCCESS) pr = KTProfileHighPass(FLR_SLOT, &o->sFilteredVerAxis, 6, 62, &b[3], &b[2], &b[4], &b[5], &b[6]);
                if (pr == KT_SUCCESS) FLRPositionFlags(image, o);
                return pr;
            };
            rc = profiles();
            if (rc != KT_SUCCESS) return fail(rc);
            const int32_t mc = MaxOf(o->sProjectToHorAxis), mr = MaxOf(o->sProjectToVerAxis);
            // A fit that cannot be made is "not a straight line".
            if ((mc < Lw || mr < Lw) && StraightPair(image, o, FLR_OBJECT, params, mc < Lw, l1, l2, quality)) {
                rc = lineObject(mc < Lw ? 1 : 2);
                if (rc != KT_SUCCESS) return fail(rc);
                if (o->iLinePixelNumber > 0) {
                    markRest();
                    continue;
                }
                // Nothing of it was painted as a thin line: strokes leaning
                // across a rule can keep every column of it thinner than a
                // line is wide, while the rule is crossed too often for its
                // pieces to cover the band. The band analysis below takes
                // it, from its projections at angle a again.
                o->iObjectType = 0;
                o->iAngles[0] = a;
                ws.iAngle = a;
                ws.wMode = 0;
                if (KTShearProjection(FLR_SLOT, image, box, a, FLR_OBJECT, 1, &o->sProjectToHorAxis, &o->sRowShift,
                                      &o->sProjectToVerAxis, &o->sColumnShift, 3) != KT_SUCCESS)
                    continue;   // the object stays ink
                if (FLRSkewCorrectedExtent(o, 1, a) < 0 || FLRSkewCorrectedExtent(o, 2, a) < 0) return fail(KT_PARAERROR);
                rc = profiles();
                if (rc != KT_SUCCESS) return fail(rc);
            }
            const int32_t m1 = MaxOf(o->sFilteredHorAxis), m2 = MaxOf(o->sFilteredVerAxis);
            if (W < Lw || H < Lw) {
                const bool vertical = W < Lw;
                if ((vertical ? H : W) < params->iMinThinObjLength) {
                    rc = refill(FLR_KEPT);
                    if (rc != KT_SUCCESS) return fail(rc);
                } else {
                    rc = lineObject(vertical ? 2 : 1);
                    if (rc != KT_SUCCESS) return fail(rc);
                    if (o->iLinePixelNumber >= o->iPixelNumber) continue;
                    FLRMarkObjectPixels(image, o, FLR_OBJECT, FLR_KEPT);
                }
            } else if ((params->iMinLineLength < W && H < r10) || (W < r10 && params->iMinLineLength < H)) {
                const bool rows = params->iMinLineLength < W && H < r10;
                const int32_t side = rows ? 2 : 1, dir = rows ? 1 : 2;
                o->wAnalysisFlags |= 2;
                o->iObjectType = rows ? FLR_TYPE_BAND_ROWS : FLR_TYPE_BAND_COLUMNS;
                if (rows)
                    FLRProfileToMask(&o->sFilteredVerAxis, &o->sCandidateMaskVer, m2 * 8 / 10, 1, 1);
                else
                    FLRProfileToMask(&o->sFilteredHorAxis, &o->sCandidateMaskHor, m1 * 9 / 10, 1, 1);
                FLRCountBands(o, side);
                FLRPruneBands(image, o, a, FLR_OBJECT, side, params);
                const int32_t nb = rows ? o->iNumOfCandidateLines_ProjectToVerAxis : o->iNumOfCandidateLines_ProjectToHorAxis;
                if (nb == 0) {
                    rc = FLRRetryOtherAngles(image, &ws, params, x, y, o, FLR_OBJECT, pool, control, &scratch);
                    if (rc != KT_SUCCESS) return fail(rc);
                    markRest();
                    continue;
                }
                if (nb >= 4) {
                    // Too many bands to be lines of one object: it stays ink.
                    if (rows)
                        KTLOG("flr_s_Object.iNumOfCandidateLines_ProjectToVerAxis  = %d\n ", nb);
                    else
                        KTLOG("flr_s_Object.iNumOfCandidateLines_ProjectToHorAxis = %d\n ", nb);
                    KTLOG("Return ERROR = %d\n", -4000);
                    continue;
                }
                rc = KTShearImage(FLR_SLOT, image, box, a, &sheared1, &shift1, FLR_PAPER);
                if (rc != KT_SUCCESS) return fail(rc);
                const int32_t whole1[4] = {0, sheared1.width - 1, 0, sheared1.height - 1};
                rc = KTShearImage(FLR_SLOT, &sheared1, whole1, a + 90000, &sheared2, &shift2, FLR_PAPER);
                if (rc != KT_SUCCESS) return fail(rc);
                const int32_t whole2[4] = {0, sheared2.width - 1, 0, sheared2.height - 1};
                int32_t found[4] = {0, -1, 0, -1};
                rc = KTFindPixelInRect(&sheared2, whole2, found, FLR_OBJECT, 1);
                if (rc != KT_SUCCESS) return fail(rc);
                rc = FLRBandAndGapLists(o, found, &bands, &gaps, dir);
                if (rc != KT_SUCCESS) return fail(rc);
                const KTVector &profile = rows ? o->sProjectToHorAxis : o->sProjectToVerAxis;
                const uint8_t bit = rows ? 1 : 2;
                if (nb == 1) {
                    if (!(control->byLineType & bit)) {
                        rc = refill(FLR_KEPT);
                        if (rows && rc != KT_SUCCESS) return fail(rc);
                        continue;
                    }
                    KTBlockListReset(&bands);
                    KTBlockListReset(&gaps);
                    rc = FLRPaintBandStretches(image, o, &sheared2, found, &shift1, &shift2, &ws, params, control,
                                               &profile, FLR_OBJECT, &bands, &gaps, &grouping, dir);
                    if (rc != KT_SUCCESS) return fail(rc);
                    // A rule written on by hand has no clean stretch beside it:
                    // what the stretches left of its band is traced line by
                    // line, and its pieces between the strokes are joined.
                    ws.wMode = 0;
                    FLRTraceListBands(image, o, &ws, params, control, FLR_OBJECT, &bands, dir);
                    const bool fits = rows ? (W < params->iMaxPoolLineLength && H < params->iMaxPoolLineWidth)
                                           : (W < params->iMaxPoolLineWidth && H < params->iMaxPoolLineLength);
                    if (pool && fits) {
                        int32_t status = 0;
                        flr_s_LineElement *e = FLRNewPoolElement(FLR_SLOT, pool, 2, 0, &status);
                        if (e == nullptr) return fail(status);
                        e->iAngle = a, e->iLinePixelNumber = o->iLinePixelNumber, e->iSeedX = x, e->iSeedY = y;
                        e->iLeft = o->iLeft, e->iRight = o->iRight, e->iTop = o->iTop, e->iBottom = o->iBottom;
                    }
                    markRest();
                    continue;
                }
                FLRBandGaps(o, side);
                const int32_t gap = rows ? o->iGapVer : o->iGapHor;
                if (gap < params->iMinBandGap ||
                    FLRGapHoldsContent(o, &sheared2, found, &bands, &gaps, FLR_OBJECT, dir, nullptr) == 1) {
                    markRest();
                    continue;
                }
                KTBlockListReset(&bands);
                KTBlockListReset(&gaps);
                rc = FLRPaintBandStretches(image, o, &sheared2, found, &shift1, &shift2, &ws, params, control, &profile,
                                           FLR_OBJECT, &bands, &gaps, &grouping, dir);
                if (rc != KT_SUCCESS) return fail(rc);
                ws.wMode = 1;
                FLRTraceListBands(image, o, &ws, params, control, FLR_OBJECT, &bands, dir);
                if (o->iLinePixelNumber == 0) {
                    rc = FLRRetryOtherAngles(image, &ws, params, x, y, o, FLR_OBJECT, pool, control, &scratch);
                    if (rc != KT_SUCCESS) return fail(rc);
                } else {
                    params->iSavedExtent = rows ? W : H;
                    if (rows)
                        FLRProfileToMask(&o->sProjectToHorAxis, &o->sCandidateMaskHor, o->iGapVer - mm1, 1, 1);
                    else
                        FLRProfileToMask(&o->sProjectToVerAxis, &o->sCandidateMaskVer, o->iGapHor - mm1, 1, 1);
                    FLRCountBands(o, rows ? 1 : 2);
                    ws.wMode = 2;
                    FLRTraceMaskBands(image, o, &ws, params, control, FLR_OBJECT, rows ? 2 : 1);
                }
            } else if (ruleBox || (m1 >= r4 && m2 >= params->iMinLineLength) ||
                       (m1 >= params->iMinLineLength && m2 >= r4)) {
                // Lines of both directions, one side at least a line long (a
                // box of any size a line may have), or a small box of rules.
                o->wAnalysisFlags |= 4;
                o->iObjectType = FLR_TYPE_BOTH_SIDES;
                ws.wMode = 0;
                const int32_t t1 = r4 * 10 < m1 ? m1 / 10 : r4, t2 = r4 * 10 < m2 ? m2 / 10 : r4;
                FLRProfileToMask(&o->sFilteredHorAxis, &o->sCandidateMaskHor, t1 * 9 / 10, 1, 1);
                FLRProfileToMask(&o->sFilteredVerAxis, &o->sCandidateMaskVer, t2 * 8 / 10, 1, 1);
                FLRCountBands(o, 2);
                FLRCountBands(o, 1);
                if (o->iNumOfCandidateLines_ProjectToVerAxis >= 2 && o->iNumOfCandidateLines_ProjectToHorAxis >= 2) {
                    if (FLRIsLineBundle(o, params)) {
                        if (refill(FLR_KEPT) == KT_SUCCESS) o->iLinePixelNumber = o->iPixelNumber;
                        continue;
                    }
                    FLRPruneBands(image, o, a, FLR_OBJECT, 1, params);
                    FLRPruneBands(image, o, a, FLR_OBJECT, 2, params);
                    if (o->iNumOfCandidateLines_ProjectToVerAxis > 0)
                        FLRTraceMaskBands(image, o, &ws, params, control, FLR_OBJECT, 1);
                    if (o->iNumOfCandidateLines_ProjectToHorAxis > 0)
                        FLRTraceMaskBands(image, o, &ws, params, control, FLR_OBJECT, 2);
                }
            }
            rc = remainder();
            if (rc != KT_SUCCESS) return fail(rc);
        }
    }
    KTLOG("Return KT_SUCCESS!\n");
    return KT_SUCCESS;
}
