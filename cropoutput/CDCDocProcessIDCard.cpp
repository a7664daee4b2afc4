/*
 * CDCDocProcessIDCard.cpp - front and rear tests of the Taiwan ID card on
 * prepared 100-dpi masks.
 *
 * cdcGetDataLine adds one line profile of a byte mask (+1 where the mask bit
 * is set, -1 elsewhere). The front test matches band profiles of the red
 * mask along the card's long side against three weight templates (coarse
 * leading edge, leading edge, far edge) and takes the card's cross extent
 * from the chrominance counts; the rear test matches the black mask against
 * two templates in bands from the opposite edge and takes the box from the
 * chrominance counts alone. Bands that would reach past the page are cut at
 * its edge.
 */
#include <algorithm>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropoutput/coPrivate.h"
#include "cropoutput/cropoutput.h"

static constexpr const char kLogSource[] = "CDCDocProcess";

// Counts are added to whatever pnLine already holds, so the caller has to clear it first. pMask is
// the pixel where the profile starts; nStep walks along the profile and nLineStep to the next
// line, and either may be negative, which reads the mask mirrored. Over four lines an entry
// changes by -4 to +4.
int32_t cdcGetDataLine(int32_t *pnLine, int32_t nLen, const uint8_t *pMask, int32_t nStart, int32_t nCount,
                       int32_t nLines, ptrdiff_t nStep, ptrdiff_t nLineStep, uint8_t byMask) {
    QXLOG(QXLOG_L6, "In\n");
    if (pnLine == nullptr || pMask == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        QXLOG(QXLOG_L6, "MSGOut: %d\n", -2);
        return -2;
    }
    // The shorter of the buffer and the requested length bounds the writes. A length of zero or
    // less leaves the profile untouched and still returns 1.
    const int32_t n = std::min(nLen, nCount);
    for (int32_t k = 0; k < nLines && n > 0; ++k) {
        const uint8_t *line = pMask + (static_cast<ptrdiff_t>(nStart) + k) * nLineStep;
        for (int32_t i = 0; i < n; ++i) pnLine[i] += (line[i * nStep] & byMask) ? 1 : -1;
    }
    QXLOG(QXLOG_L6, "MSGOut: %d\n", 1);
    return 1;
}

/* ---- Run rules over count profiles ---------------------------------------- */

int32_t coRunRuleA(const int32_t *v, int32_t from, int32_t to, int32_t step, int32_t R, bool gaps) {
    // Scans from `from` to `to` inclusive and returns a position in the first run that qualifies,
    // else -1. At R = 100 a run holds entries of 40 or more. With an entry of 70 or more it needs
    // 16 entries and returns the first such entry; without one it needs 30 and returns its peak.
    // Example: 75 at index 5 among 50s starting at index 0 returns 5 once index 15 is read.
    const int32_t lo = static_cast<int32_t>(0.4 * R + 0.5), strongV = static_cast<int32_t>(0.7 * R + 0.5);
    const int32_t gapLo = static_cast<int32_t>(0.1 * R + 0.5);
    const int32_t strongLen = static_cast<int32_t>(0.16 * R + 0.5), weakLen = static_cast<int32_t>(0.3 * R + 0.5);
    const int32_t gapLen = static_cast<int32_t>(0.24 * R + 0.5), gapMax = static_cast<int32_t>(0.12 * R + 0.5);
    int32_t len = 0, nGaps = 0, strongIdx = -1, maxV = -1, maxIdx = -1;
    for (int32_t i = from; step > 0 ? i <= to : i >= to; i += step) {
        const int32_t x = v[i];
        if (x >= lo) {
            ++len;
            if (strongIdx < 0 && x >= strongV) strongIdx = i;
            // The strict comparison keeps the first of several equal peaks, that is, the one
            // nearest the side the scan started from.
            if (x > maxV) maxV = x, maxIdx = i;
        } else if (gaps && x >= gapLo && len > 0) {
            // With gaps on, an entry between the gap level and the run level does not end the run,
            // but it does not add to len either. Such entries ahead of a run are ignored because
            // len is still 0.
            ++nGaps;
        } else {
            len = nGaps = 0, strongIdx = -1, maxV = -1, maxIdx = -1;
            continue;
        }
        // A broken run can also pass on entries and gaps together. At R = 100, 14 entries with 10
        // gaps reach 24 and pass, while 12 with 12 fail because the gaps must stay below 12.
        if (strongIdx >= 0 && (len >= strongLen || (gaps && len + nGaps >= gapLen && nGaps < gapMax)))
            return strongIdx;
        if (strongIdx < 0 && len >= weakLen) return maxIdx;
    }
    return -1;
}

// Returns the first entry above `high` in a run of at least nine entries above `low`, or -1. The
// length counts from the start of the run, not from the recorded entry: with low 80 and high 120,
// the values 90, 130, 100, 100 and so on return index 1 when index 8 is read.
int32_t coRunRuleC(const int32_t *v, int32_t from, int32_t to, int32_t step, int32_t low, int32_t high) {
    int32_t len = 0, rec = -1;
    for (int32_t i = from; step > 0 ? i <= to : i >= to; i += step) {
        if (v[i] <= low) {
            len = 0, rec = -1;
            continue;
        }
        ++len;
        if (rec < 0 && v[i] > high) rec = i;
        if (rec >= 0 && len > 8) return rec;
    }
    return -1;
}

namespace {

// The weights live in a block owned by the test function. The score reads all len entries, so
// positions that no run() call covers have to be zero already.
struct Template {
    int32_t *w = nullptr;
    int32_t len = 0, sum = 0;
    // Fills the stretch from a to b inches. At R = 100, run(0.34, 0.58, 4, R) sets entries 34 to
    // 57 and adds 96 to sum. Since sum collects absolute weights, band height times sum is the
    // score of a perfect match, and the thresholds are fractions of that. Stretches past len are
    // cut and not summed, so a shorter template keeps a reachable threshold.
    void run(double a, double b, int32_t weight, int32_t R) {
        const int32_t p0 = static_cast<int32_t>(a * R + 0.5), p1 = static_cast<int32_t>(b * R + 0.5);
        for (int32_t i = std::max(0, p0); i < std::min(p1, len); ++i) w[i] = weight, sum += std::abs(weight);
    }
};

// One test's working state: band profile, templates and the page geometry
// of the current orientation.
struct Tester {
    const uint8_t *mask;
    int32_t sW, sH, S, R;
    int32_t E = 0, cross = 0;         // extents along and across the long axis
    int32_t orient = 0;
    int32_t *prof = nullptr;          // band profile, E entries
    // Kept in page order even when the profile runs backwards; C() does the mirroring. `reversed`
    // therefore has to be updated whenever `orient` changes, before C() is called.
    const int32_t *edgeAlong = nullptr;
    bool reversed = false;

    // Band of Hb lines starting `first` lines in from the given edge (front: the
    // top of orientation 0), counted along the profile's running direction.
    int32_t band(int32_t first, int32_t lines, bool fromFar, uint8_t bit) {
        // cdcGetDataLine accumulates, so without this the previous band would leak into the new
        // one.
        std::fill(prof, prof + E, 0);
        // Lines outside the page contribute nothing.
        int32_t a = std::max(first, 0), b = std::min(first + lines, cross);
        // A band entirely off the page leaves a zero profile and reports success. It scores 0,
        // which is below every threshold used here, so the search simply moves on.
        if (a >= b) return 1;
        const ptrdiff_t s = S;
        const uint8_t *base;
        ptrdiff_t step, lineStep;
        // Orientation 0: x left to right; 2: right to left; 1: y top to bottom; 3: bottom to top.
        const bool lengthwiseX = orient == 0 || orient == 2;
        const bool forward = orient == 0 || orient == 1;
        // The near edge of the bands: top / bottom / right / left for orientations 0 / 2 / 1 / 3.
        bool edgeLow;   // bands counted from the low coordinate (top or left)
        // The four orientations are quarter turns of one layout, and fromFar swaps the side the
        // bands are counted from. In orientation 0 the front test counts down from the top row and
        // the rear test counts up from the bottom row.
        if (lengthwiseX) edgeLow = (orient == 0) != fromFar;
        else edgeLow = (orient == 3) != fromFar;
        if (lengthwiseX) {
            step = forward ? 1 : -1;
            lineStep = edgeLow ? s : -s;
            // The base is the page corner where both the profile and the line count begin, so the
            // signed steps always lead into the page.
            base = mask + (forward ? 0 : sW - 1) + (edgeLow ? 0 : static_cast<ptrdiff_t>(sH - 1) * s);
        } else {
            step = forward ? s : -s;
            lineStep = edgeLow ? 1 : -1;
            base = mask + (forward ? 0 : static_cast<ptrdiff_t>(sH - 1) * s) + (edgeLow ? 0 : sW - 1);
        }
        return cdcGetDataLine(prof, E, base, a, E, b - a, step, lineStep, bit);
    }
    // Positions off the page read as 0, neither set nor clear. This lets a template hang over the
    // page edge, with the overhanging part counting neither for nor against the match.
    int32_t L(int64_t p) const { return p < 0 || p >= E ? 0 : prof[p]; }
    int32_t C(int64_t p) const {
        if (p < 0 || p >= E) return 0;
        return reversed ? edgeAlong[E - 1 - p] : edgeAlong[p];
    }
    // Correlates the template with the band profile, the template's first entry lying at p, which
    // may be negative. A set pixel under a positive weight and a clear one under a negative weight
    // both raise the score.
    int64_t score(const Template &t, int32_t p) const {
        int64_t s = 0;
        for (int32_t i = 0; i < t.len; ++i)
            if (t.w[i]) s += static_cast<int64_t>(t.w[i]) * L(static_cast<int64_t>(p) + i);
        return s;
    }
};

struct Outputs {
    int32_t *isCard, *X, *Y, *SX, *SY;
};

// Shared entry check of both tests: -2 for missing pointers or impossible page geometry, -4 for
// sizes the tests cannot handle, 1 when usable. The lengths of the count profiles cannot be
// checked here; they must cover sW columns and sH rows.
int32_t CheckArgs(const uint8_t *pMask, const uint8_t *pEdge, const int32_t *a, const int32_t *b, const int32_t *c,
                  const int32_t *d, const Outputs &o, int32_t sW, int32_t sH, int32_t S, int32_t nRes, int32_t nW,
                  int32_t nH, int32_t bX, int32_t bY) {
    if (pMask == nullptr || pEdge == nullptr || !a || !b || !c || !d || !o.isCard || !o.X || !o.Y || !o.SX || !o.SY ||
        sW < 1 || sH < 1 || S < sW) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return -2;
    }
    // The card must measure at least 0.8 inch on each side, which is 80 pixels at 100 dpi. This
    // also guarantees that every template has weighted entries, so that the thresholds, and the
    // divisor Sw in the front test, stay above zero.
    const int32_t minSide = static_cast<int32_t>(0.8 * nRes + 0.5);
    if (nRes < 50 || nW < minSide || nH < minSide || bX < 0 || bY < 0) {
        QXLOG(QXLOG_L1, "Error!! Not support.\n");
        return -4;
    }
    return 1;
}

int32_t Finish(const char *fn, const Outputs &o, int32_t found, int32_t X, int32_t Y, int32_t SX, int32_t SY,
               int32_t r) {
    // CheckArgs may have failed because one of these pointers is null, so the results are written
    // only when all five can be.
    if (o.isCard && o.X && o.Y && o.SX && o.SY) {
        *o.isCard = found, *o.X = X, *o.Y = Y, *o.SX = SX, *o.SY = SY;
    }
    QXLOG_NAMED(QXLOG_L5, fn, "Out: nIsIDCard=%d\n", found);
    QXLOG_NAMED(QXLOG_L5, fn, "Out: X=%d\n", X);
    QXLOG_NAMED(QXLOG_L5, fn, "Out: Y=%d\n", Y);
    QXLOG_NAMED(QXLOG_L5, fn, "Out: SizeX=%d\n", SX);
    QXLOG_NAMED(QXLOG_L5, fn, "Out: SizeY=%d\n", SY);
    QXLOG_NAMED(QXLOG_L5, fn, "MSGOut: %d\n", r);
    return r;
}

}  // namespace

// Tries the two orientations that fit the page's long side. A failed template stage moves on to
// the other orientation, and the first full match returns. `lead` and `far` are positions in
// running direction until the box is built. With no card found the result is still 1, with
// nIsIDCard 0 and the whole page as box.
int32_t cdcCheckTaiwanIDCardFront(int32_t bLandscape, double, double, double dBorderX, double dBorderY, int32_t sW,
                                  int32_t sH, int32_t S, int32_t nRes, const uint8_t *pMask, const uint8_t *pEdge,
                                  const int32_t *pnColEdge, const int32_t *pnRowEdge, const int32_t *pnColChroma,
                                  const int32_t *pnRowChroma, uint8_t, uint8_t byFrontBit, int32_t, int32_t nW,
                                  int32_t nH, int32_t bXpx, int32_t bYpx, int32_t *pnIsIDCard, int32_t *pX,
                                  int32_t *pY, int32_t *pSizeX, int32_t *pSizeY) {
    QXLOG(QXLOG_L5, "In\n");
    const Outputs o{pnIsIDCard, pX, pY, pSizeX, pSizeY};
    int32_t r = CheckArgs(pMask, pEdge, pnColEdge, pnRowEdge, pnColChroma, pnRowChroma, o, sW, sH, S, nRes, nW, nH,
                          bXpx, bYpx);
    if (r != 1) return Finish(__func__, o, 0, 0, 0, sW, sH, r);
    const int32_t R = nRes;
    auto in = [R](double x) { return static_cast<int32_t>(x * R + 0.5); };
    // At 100 dpi a band is 4 lines and h is 2. A profile entry of 2 or more then means at least
    // three of the four pixels are set, and -2 or less that at least three are clear.
    const int32_t Hb = std::max(in(0.04), 1), h = Hb == 1 ? 1 : Hb / 2;
    const int32_t nLong = bLandscape ? nW : nH;
    const int32_t E = bLandscape ? sW : sH;
    const int32_t bLong = bLandscape ? bXpx : bYpx, bShort = bLandscape ? bYpx : bXpx;
    // Width of the border zone along the long axis, in pixels. Later stages prefer an edge
    // candidate lying inside this zone at its end of the page.
    const int32_t B = in(bLandscape ? dBorderX : dBorderY);
    const auto tplSize = qxMulSize(static_cast<size_t>(nLong), 3 * sizeof(int32_t));
    QXBlock tplBlock(tplSize), profBlock(qxMulSize(static_cast<size_t>(E), sizeof(int32_t)));
    if (!tplBlock.ok() || !profBlock.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<unsigned>(tplSize.value_or(0)));
        return Finish(__func__, o, 0, 0, 0, sW, sH, -9);
    }
    auto *tw = reinterpret_cast<int32_t *>(tplBlock.get());
    // All three templates share one block, each nLong entries long, with entry 0 standing for the
    // card's leading edge. The scored position p is thus directly a guess of where the card
    // begins.
    Template T1{tw, nLong}, T2{tw + nLong, nLong}, T3{tw + 2 * nLong, nLong};
    T1.run(0.1, 0.34, -1, R), T1.run(0.34, 0.58, 4, R), T1.run(0.58, 1.06, -1, R), T1.run(1.06, 1.4, 1, R);
    T1.run(1.4, 2.02, -1, R);
    T2.run(0.1, 0.58, 4, R), T2.run(0.58, 1.06, -1, R), T2.run(1.4, 2.02, -1, R);
    T3.run(0.2, 2.2, -1, R), T3.run(2.2, 2.9, 2, R);
    // The stages ask for 75 % and then 55 % of a perfect match. At 100 dpi, with nLong at least
    // 202, T1.sum is 24 + 96 + 48 + 34 + 62 = 264; four lines give at most 1056 and th1 becomes
    // 792.
    const int64_t th1 = static_cast<int64_t>(Hb * 0.75 * T1.sum + 0.5);
    const int64_t th2 = static_cast<int64_t>(T2.sum * (Hb * 0.55) + 0.5);
    const int64_t th3 = static_cast<int64_t>(T3.sum * (Hb * 0.55) + 0.5);
    Tester t{pMask, sW, sH, S, R};
    t.E = E;
    t.cross = bLandscape ? sH : sW;
    t.prof = reinterpret_cast<int32_t *>(profBlock.get());
    t.edgeAlong = bLandscape ? pnColEdge : pnRowEdge;
    const int32_t d16 = in(0.16), d20 = in(0.2), e140 = in(1.4), red31 = in(0.31);
    for (int32_t oi = 0; oi < 2; ++oi) {
        t.orient = bLandscape ? (oi == 0 ? 0 : 2) : (oi == 0 ? 1 : 3);
        t.reversed = t.orient == 2 || t.orient == 3;
        // Stage 1: coarse leading edge.
        int64_t Sw = 0, Sp = 0, Sj = 0, best = th1;
        int32_t lead = 0, jc = 0, far = 0;
        bool taken = false;
        for (int32_t j = 0; j < bShort; ++j) {
            if ((r = t.band(in(0.24) + j, Hb, false, byFrontBit)) <= 0) return Finish(__func__, o, 0, 0, 0, sW, sH, r);
            // The start may lie before the page, since a card can be cut off by the page edge.
            for (int32_t p = -bLong; p < bLong; ++p) {
                const int64_t s = t.score(T1, p);
                // Only scores that equal or beat the best so far take part, so the weighted means
                // below are built from a rising series of hits rather than from every hit above
                // the threshold.
                if (s < best) continue;
                taken = true;
                Sw += s, Sp += s * p, Sj += s * j;
                // Score-weighted mean of the accepted positions, with half the divisor added for
                // rounding. Scores of 800 at p = 10 and 900 at p = 12 give (18800 + 850) / 1700 =
                // 11. `jc` does the same for the band offset and centres the searches of the next
                // two stages.
                lead = static_cast<int32_t>((Sp + Sw / 2) / Sw);
                jc = static_cast<int32_t>((Sj + Sw / 2) / Sw);
                // Looks for the first clear-to-red step in the band and takes the card to begin
                // 0.31 inch before it. That replaces the mean only if the result falls before the
                // border limit B; a step at 40 gives 9 at 100 dpi. Only the first step counts,
                // whether or not it is used.
                for (int32_t u = 0; u + 1 < E; ++u)
                    if (t.L(u) <= -h && t.L(u + 1) >= h) {
                        if (u - red31 < B) lead = u - red31;
                        break;
                    }
                far = lead + nLong;
                best = s;
            }
        }
        if (!taken) continue;
        // Stage 2: leading edge.
        best = th2;
        bool accepted = false;
        for (int32_t j = jc - in(0.08); j < jc + in(0.08); ++j) {
            if ((r = t.band(in(0.4) + j, Hb, false, byFrontBit)) <= 0) return Finish(__func__, o, 0, 0, 0, sW, sH, r);
            // `lead` is updated inside the loop. The upper end of the window follows it at once,
            // the lower end from the next band on, so each accepted hit re-centres the remaining
            // search.
            for (int32_t p = lead - in(0.08); p < lead + in(0.08); ++p) {
                const int64_t s = t.score(T2, p);
                if (s < best) continue;
                const int32_t cur = lead;
                int32_t u = -1;
                // Two red entries are required after the clear one here, so a single noisy column
                // is not taken for the start of the red area.
                for (int32_t q = 0; q <= E - 3; ++q)
                    if (t.L(q) <= -h && t.L(q + 1) >= h && t.L(q + 2) >= h) {
                        u = q;
                        break;
                    }
                int32_t c, red = 0;
                bool redNear = false;
                // The red step yields its own estimate of the card edge, 5 pixels before it,
                // trusted only within 0.16 inch of the current one. The search for a page edge
                // starts slightly past the step and runs outwards, so it finds the nearest strong
                // line on that side. Without a step it starts at the current lead plus B.
                if (u >= 0) c = u + 6, red = u - 5, redNear = std::abs(cur - red) < d16;
                else {
                    c = cur + B;
                    if (c < 0) continue;
                }
                int32_t e = -1;
                for (int32_t q = std::min(c, E - 1); q >= 0; --q)
                    if (t.C(q) > e140) {
                        e = q;
                        break;
                    }
                // No strong edge line close to the current lead, so the red step alone decides; if
                // that is not close either, the hit is dropped and `best` stays as it was.
                if (e < 0 || std::abs(cur - e) >= d16) {
                    if (!redNear) continue;
                    lead = red;
                } else if (redNear && red < B) {
                    // A candidate inside the border zone wins over one outside it. If both are
                    // inside, the inner one is taken: with B = 20, e = 9 and red = 12 the lead
                    // becomes 12. If neither is inside, the red estimate is used when near, else
                    // the lead is kept.
                    lead = e >= B ? red : std::max(e, red);
                } else {
                    lead = e < B ? e : (redNear ? red : lead);
                }
                accepted = true;
                best = s;
            }
        }
        if (!accepted) continue;
        // Stage 3: far edge.
        best = th3;
        accepted = false;
        for (int32_t j = jc - d20; j < jc + d20; ++j) {
            if ((r = t.band(in(1.8) + j, Hb, false, byFrontBit)) <= 0) return Finish(__func__, o, 0, 0, 0, sW, sH, r);
            // `lead` is final by now, so this window stays fixed. T3 is still placed by the card's
            // beginning but puts its positive weight at 2.2 to 2.9 inches, towards the far end.
            for (int32_t p = lead - d16; p < lead + d16; ++p) {
                const int64_t s = t.score(T3, p);
                if (s < best) continue;
                const int32_t cur = far;
                int32_t u = -1;
                // Mirror image of the leading edge search: scanning back from the page end finds
                // the last red-to-clear step, and the card is taken to end 8 pixels after it.
                for (int32_t q = E - 1; q >= 3; --q)
                    if (t.L(q) <= -h && t.L(q - 1) >= h && t.L(q - 2) >= h) {
                        u = q;
                        break;
                    }
                int32_t c, red = 0;
                bool redNear = false;
                if (u >= 0) c = u - 6, red = u + 8, redNear = std::abs(cur - red) < d20;
                else {
                    c = cur - B;
                    if (c >= E) continue;
                }
                int32_t e = -1;
                for (int32_t q = std::max(c, 0); q < E; ++q)
                    if (t.C(q) > e140) {
                        e = q;
                        break;
                    }
                const int32_t Ef = E - B;
                // Same choice as for the lead, mirrored: the far border zone begins at Ef, and of
                // two candidates inside it the smaller is the inner one. If no candidate is inside
                // and the red one is not near, the nominal length decides through p + nLong.
                if (e < 0 || std::abs(cur - e) >= d20) {
                    if (!redNear) continue;
                    far = red;
                } else if (!redNear) {
                    far = e >= Ef ? e : p + nLong;
                } else if (red < Ef) {
                    far = e >= Ef ? e : red;
                } else {
                    far = e < Ef ? red : std::min(e, red);
                }
                accepted = true;
                best = s;
            }
        }
        if (!accepted) continue;
        // Box along the long axis, in page coordinates.
        int32_t aBeg = t.reversed ? E - 1 - far : lead;
        int32_t aSize = far - lead + 1;
        // Cross extent from the chrominance counts across the card.
        const int32_t *Q = bLandscape ? pnRowChroma : pnColChroma;
        const int32_t *Ec = bLandscape ? pnRowEdge : pnColEdge;
        const int32_t n = bLandscape ? sH : sW;
        const int32_t Bp = std::max(in(0.16) + bShort, in(0.3));
        const int32_t e180 = in(1.8);
        const int32_t rn = coRunRuleA(Q, 0, std::min(Bp, n) - 1, 1, R, false);
        // This leaves the loop instead of trying the other orientation, because the cross profiles
        // and their limits do not depend on it and would fail again.
        if (rn < 0) break;
        int32_t nearS = rn;
        // Within six positions inwards of the chrominance hit, an edge count above 1.8 inches
        // refines the side. Starting from the inside makes the innermost such line win.
        for (int32_t q = rn + 6; q >= rn + 1; --q)
            if (q < n && Ec[q] > e180) {
                nearS = q;
                break;
            }
        // Gaps are tolerated on this side but not on the near one.
        const int32_t rf = coRunRuleA(Q, n - 1, std::max(0, n - Bp), -1, R, true);
        if (rf < 0) break;
        int32_t farS = rf;
        for (int32_t q = rf - 6; q <= rf - 1; ++q)
            if (q >= 0 && Ec[q] > e180) {
                farS = q;
                break;
            }
        // Final trim of the long axis on the edge counts in page order.
        const int32_t *Ea = bLandscape ? pnColEdge : pnRowEdge;
        const int32_t e120 = in(1.2);
        const int32_t end = aBeg + aSize;
        // Changing aBeg inside its own loop bounds is harmless only because of the break that
        // follows. The innermost strong line within four pixels wins again.
        for (int32_t q = aBeg + 4; q >= aBeg - 4; --q)
            if (q >= 0 && q < E && Ea[q] > e120) {
                aBeg = q;
                break;
            }
        // `end` is one past the last pixel and was fixed before the trim, so moving the start
        // changes only the size. Start 43 and end 380 with an edge at 45 give size 335; an edge at
        // 378 then cuts it to 333, leaving the edge position itself outside the box.
        aSize = end - aBeg;
        for (int32_t q = end - 4; q <= end + 4; ++q)
            if (q >= 0 && q < E && Ea[q] > e120) {
                aSize = q - aBeg;
                break;
            }
        if (bLandscape) return Finish(__func__, o, 1, aBeg, nearS, aSize, farS - nearS + 1, 1);
        return Finish(__func__, o, 1, nearS, aBeg, farS - nearS + 1, aSize, 1);
    }
    return Finish(__func__, o, 0, 0, 0, sW, sH, 1);
}

// Template matching only decides whether this is a rear side and in which orientation. The box is
// then measured from the page-ordered chrominance counts, so no mirroring of positions is needed.
int32_t cdcCheckTaiwanIDCardRear(int32_t bLandscape, double, double, double, double, int32_t sW, int32_t sH, int32_t S,
                                 int32_t nRes, const uint8_t *pMask, const uint8_t *pEdge, const int32_t *pnColEdge,
                                 const int32_t *pnRowEdge, const int32_t *pnColChroma, const int32_t *pnRowChroma,
                                 uint8_t byRearBit, uint8_t, int32_t, int32_t nW, int32_t nH, int32_t bXpx,
                                 int32_t bYpx, int32_t *pnIsIDCard, int32_t *pX, int32_t *pY, int32_t *pSizeX,
                                 int32_t *pSizeY) {
    QXLOG(QXLOG_L5, "In\n");
    const Outputs o{pnIsIDCard, pX, pY, pSizeX, pSizeY};
    int32_t r = CheckArgs(pMask, pEdge, pnColEdge, pnRowEdge, pnColChroma, pnRowChroma, o, sW, sH, S, nRes, nW, nH,
                          bXpx, bYpx);
    if (r != 1) return Finish(__func__, o, 0, 0, 0, sW, sH, r);
    const int32_t R = nRes;
    auto in = [R](double x) { return static_cast<int32_t>(x * R + 0.5); };
    const int32_t Hb = std::max(in(0.04), 1);
    const int32_t nLong = bLandscape ? nW : nH;
    const int32_t E = bLandscape ? sW : sH;
    const int32_t bLong = bLandscape ? bXpx : bYpx, bShort = bLandscape ? bYpx : bXpx;
    const auto tplSize = qxMulSize(static_cast<size_t>(nLong), 2 * sizeof(int32_t));
    QXBlock tplBlock(tplSize), profBlock(qxMulSize(static_cast<size_t>(E), sizeof(int32_t)));
    if (!tplBlock.ok() || !profBlock.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<unsigned>(tplSize.value_or(0)));
        return Finish(__func__, o, 0, 0, 0, sW, sH, -9);
    }
    auto *tw = reinterpret_cast<int32_t *>(tplBlock.get());
    Template U1{tw, nLong}, U2{tw + nLong, nLong};
    U1.run(0.1, 0.26, -1, R), U1.run(0.26, 1.87, 2, R), U1.run(1.87, 2.06, -4, R), U1.run(2.06, 2.8, 2, R);
    U2.run(0.1, 0.26, -1, R), U2.run(0.26, 1.87, 2, R), U2.run(1.87, 2.06, -4, R);
    // Both stages ask for 70 % of a perfect match. The weight of -4 at 1.87 to 2.06 inches makes
    // black in that narrow gap costly, so one continuous black bar scores clearly lower than two
    // separate ones.
    const int64_t th1 = static_cast<int64_t>(U1.sum * (Hb * 0.7) + 0.5);
    const int64_t th2 = static_cast<int64_t>(U2.sum * (Hb * 0.7) + 0.5);
    Tester t{pMask, sW, sH, S, R};
    t.E = E;
    t.cross = bLandscape ? sH : sW;
    t.prof = reinterpret_cast<int32_t *>(profBlock.get());
    const int32_t step = std::max(in(0.02), 1), d12 = in(0.12);
    // A stage passes when enough bands hold a position scoring the threshold.
    auto stage = [&](int32_t dist0, int32_t limit, const Template &T, int64_t th, int32_t need) -> int32_t {
        int32_t counted = 0;
        // Each band ends `dist` lines in from the far side and counts once at most, at its first
        // position reaching the threshold. The hits need not be in adjacent bands or at the same
        // position.
        for (int32_t k = 0; step * k < limit; ++k) {
            const int32_t dist = dist0 + step * k;
            const int32_t rr = t.band(dist - Hb + 1, Hb, true, byRearBit);
            if (rr <= 0) return rr;
            for (int32_t p = -bLong; p < d12 + bLong; ++p)
                if (t.score(T, p) >= th) {
                    if (++counted >= need) return 1;
                    break;
                }
        }
        return 0;
    };
    for (int32_t oi = 0; oi < 2; ++oi) {
        t.orient = bLandscape ? (oi == 0 ? 0 : 2) : (oi == 0 ? 1 : 3);
        // At 100 dpi bands are 2 lines apart: this stage needs 5 / 2 = 2 matching bands and the
        // next one 8 / 2 = 4.
        r = stage(d12, d12 + bShort, U1, th1, static_cast<int32_t>(d12 * 0.4 + 0.5) / step);
        if (r < 0) return Finish(__func__, o, 0, 0, 0, sW, sH, r);
        if (r == 0) continue;
        r = stage(in(0.18), in(0.28) + bShort, U2, th2, static_cast<int32_t>(d12 * 0.65 + 0.5) / step);
        if (r < 0) return Finish(__func__, o, 0, 0, 0, sW, sH, r);
        if (r == 0) continue;
        const int32_t *Qa = bLandscape ? pnColChroma : pnRowChroma;
        const int32_t *Qc = bLandscape ? pnRowChroma : pnColChroma;
        const int32_t na = bLandscape ? sW : sH, nc = bLandscape ? sH : sW;
        const int32_t bandA = in(0.08) + bLong, bandC = in(0.08) + bShort;
        // Each side is scanned from the page edge inwards, no deeper than the border plus 0.08
        // inch. The long axis asks for higher counts than the cross axis.
        const int32_t a0 = coRunRuleC(Qa, 0, std::min(bandA, na) - 1, 1, in(0.8), in(1.2));
        const int32_t a1 = coRunRuleC(Qa, na - 1, std::max(0, na - bandA), -1, in(0.8), in(1.2));
        const int32_t c0 = coRunRuleC(Qc, 0, std::min(bandC, nc) - 1, 1, in(0.5), in(0.9));
        const int32_t c1 = coRunRuleC(Qc, nc - 1, std::max(0, nc - bandC), -1, in(0.5), in(0.9));
        // All four sides must be found. The counts are the same for both orientations, so a second
        // try could not succeed.
        if (a0 < 0 || a1 < 0 || c0 < 0 || c1 < 0) break;
        if (bLandscape) return Finish(__func__, o, 1, a0, c0, a1 - a0 + 1, c1 - c0 + 1, 1);
        return Finish(__func__, o, 1, c0, a0, c1 - c0 + 1, a1 - a0 + 1, 1);
    }
    return Finish(__func__, o, 0, 0, 0, sW, sH, 1);
}

/* ---- The card on a colour page ---------------------------------------------- */

int32_t cdcTaiwanIDCard(const uint8_t *pSrc, int32_t nChannels, int32_t nChannelSeq, int32_t nWidth, int32_t nHeight,
                        int32_t nBytesPerLine, int32_t nResX, int32_t nResY, int32_t bWithBorder, int32_t *pDoGetDoc,
                        int32_t *pDocType, int32_t *pX, int32_t *pY, int32_t *pSizeX, int32_t *pSizeY) {
    QXLOG(QXLOG_L4, "In\n");
    int32_t doc = 0, type = 0, X = 0, Y = 0, SX = nWidth, SY = nHeight;
    // Single exit for every path. Any code other than 1 resets the results to no document and the
    // whole page, so half-finished values never reach the caller. Null pointers are skipped
    // because the argument check itself ends here.
    auto out = [&](int32_t r) {
        if (r != 1) doc = 0, type = 0, X = 0, Y = 0, SX = nWidth, SY = nHeight;
        if (pDoGetDoc) *pDoGetDoc = doc;
        if (pDocType) *pDocType = type;
        if (pX) *pX = X;
        if (pY) *pY = Y;
        if (pSizeX) *pSizeX = SX;
        if (pSizeY) *pSizeY = SY;
        QXLOG(QXLOG_L4, "Out: DoGetDoc=%d\n", doc);
        QXLOG(QXLOG_L4, "Out: DocType=%d\n", type);
        QXLOG(QXLOG_L4, "Out: X=%d\n", X);
        QXLOG(QXLOG_L4, "Out: Y=%d\n", Y);
        QXLOG(QXLOG_L4, "Out: SizeX=%d\n", SX);
        QXLOG(QXLOG_L4, "Out: SizeY=%d\n", SY);
        QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
        return r;
    };
    if (nChannelSeq < 1 || nChannelSeq > 5 || (nChannels != 3 && nChannels != 4)) {
        // An unsupported channel layout returns 106 rather than a negative error, as does a page
        // stopped by the size gate below.
        QXLOG(QXLOG_L1, "Warning!! Wrong parameters.\n");
        return out(106);
    }
    if (pSrc == nullptr || nWidth <= 0 || nHeight <= 0 || nBytesPerLine <= 0 || pDoGetDoc == nullptr || pX == nullptr ||
        pY == nullptr || pSizeX == nullptr || pSizeY == nullptr || nBytesPerLine < nWidth * nChannels) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return out(-2);
    }
    if (nResX < 50 || nResY < 50) {
        QXLOG(QXLOG_L1, "Error!! Not support.\n");
        return out(-4);
    }
    double dl, ds, bl, bs;
    int32_t r = cdcGetLFSDocSize(1, nullptr, &dl, &ds, &bl, &bs, 0, 0, 0, 0);
    if (r <= 0) return out(r);
    // A square page counts as landscape. The sizes from cdcGetLFSDocSize are in inches and become
    // pixels at the 100 dpi working resolution.
    const bool landscape = nWidth >= nHeight;
    const double dW = landscape ? dl : ds, dH = landscape ? ds : dl;
    const int32_t nW = static_cast<int32_t>(100 * dW + 0.5), nH = static_cast<int32_t>(100 * dH + 0.5);
    const int32_t extra = bWithBorder ? 10 : 4;
    const int32_t bXpx = static_cast<int32_t>(100 * bl + 0.5) + extra, bYpx = static_cast<int32_t>(100 * bs + 0.5) + extra;
    // Source pixels per working pixel, 3.0 for a 300 dpi page. The same factors scale the image
    // down and later the box back up.
    const float fx = static_cast<float>(nResX) / 100.0f, fy = static_cast<float>(nResY) / 100.0f;
    int32_t sW = 0, sH = 0;
    r = cdcGetResizeInfo(nWidth, nHeight, 0, 0, &sW, &sH, nullptr, nullptr, fx, fy);
    if (r <= 0) return out(r);
    if (coLfsSizeGate(sW, sH, nW, nH, bXpx, bYpx, 10)) return out(106);
    // Margin around every working plane, at least 12 pixels, so neighbourhood reads near the image
    // edge stay inside the allocation. For borders summing to 0.20 inch: (20 + 15) & ~7 is 32,
    // plus 4 makes 36.
    const int32_t P = ((static_cast<int32_t>(100 * (bl + bs) + 0.5) + 15) & ~7) + 4;
    const int32_t S = sW + 2 * P;
    const size_t rows = static_cast<size_t>(sH) + 2 * static_cast<size_t>(P);
    const size_t plane = static_cast<size_t>(S) * rows;
    const size_t origin = static_cast<size_t>(P) * static_cast<size_t>(S) + static_cast<size_t>(P);
    // One luminance plane, one chrominance plane and three planes' worth for the interleaved RGB
    // image, whose row pitch is 3 * S. The second block holds the three byte masks.
    const auto planesSize = qxMulSize(plane, 5);
    QXBlock planes(planesSize), masks(qxMulSize(plane, 3));
    const auto profSize = qxMulSize(2 * (static_cast<size_t>(sW) + sH), sizeof(int32_t));
    QXBlock profBlock(profSize);
    if (!planes.ok() || !masks.ok() || !profBlock.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<unsigned>(planesSize.value_or(0)));
        return out(-9);
    }
    uint8_t *lum = planes.get() + origin;
    uint8_t *chr = planes.get() + plane + origin;
    uint8_t *rgb = planes.get() + 2 * plane + static_cast<size_t>(P) * 3 * static_cast<size_t>(S) + 3 * static_cast<size_t>(P);
    QXLOG(QXLOG_L5, "pScaledImageRGB=%p\n", static_cast<void *>(rgb));
    QXLOG(QXLOG_L5, "pScaledImageLum=%p\n", static_cast<void *>(lum));
    QXLOG(QXLOG_L5, "pScaledImageChr=%p\n", static_cast<void *>(chr));
    int32_t v = 0;
    const int32_t enabled = cdcGetIDCardSetting(&v);
    r = cdcResizeRGB(pSrc, nullptr, rgb, 8, nChannels, nChannelSeq, nWidth, nHeight, nBytesPerLine, sW, sH, 3 * S, 100,
                     fx, fy);
    if (r <= 0) return out(r);
    r = cdcResizeFromTwoInputs(1, nullptr, pSrc, nullptr, lum, nullptr, chr, nullptr, 0, nullptr, nullptr, nullptr,
                               nullptr, 0, 0, 8, nChannels, nChannelSeq, nWidth, 0, nHeight, nBytesPerLine, sW, sH, S,
                               100, fx, fy);
    if (r <= 0) return out(r);
    DebugSaveImage(5, rgb, sW, sH, 3 * S, 4, 100, 100, "QXCDC_LFS_ScaledImageRGB.tif");
    DebugSaveImage(5, lum, sW, sH, S, 2, 100, 100, "QXCDC_LFS_ScaledImageLum.tif");
    DebugSaveImage(5, chr, sW, sH, S, 2, 100, 100, "QXCDC_LFS_ScaledImageChr.tif");
    uint8_t *edge = masks.get() + origin;
    uint8_t *src = masks.get() + plane + origin;    // colour-source plane
    uint8_t *cmask = masks.get() + 2 * plane + origin;
    QXLOG(QXLOG_L5, "pEdgeImage=%p\n", static_cast<void *>(edge));
    QXLOG(QXLOG_L5, "pPtnSrcImage=%p\n", static_cast<void *>(src));
    QXLOG(QXLOG_L5, "pPtnImage=%p\n", static_cast<void *>(cmask));
    r = cdcGetDocEdges(0, 1, 0, 0, lum, sW, sH, S, edge, sW, sH, S, 0, 0, 12, 12, 0, 0, 0, nullptr, nullptr);
    if (r != 1) return out(r);
    // The setting only selects the threshold; the card test runs either way. Enabled with v = 63
    // gives 6, while v = 64 or a disabled setting gives 9.
    const int32_t chrThreshold = enabled ? (v < 64 ? 6 : 9) : 9;
    r = cdcGetDocEdgesChrominance(chr, sW, sH, S, edge, sW, sH, S, chrThreshold);
    if (r != 1) return out(r);
    DebugSaveImage(5, edge, sW, sH, S, 2, 100, 100, "QXCDC_LFS_edge.tif");
    // One block is split into four count profiles in the order columns, rows, columns, rows. They
    // are only ever incremented below, so the counts rely on the block starting out as zeros.
    auto *colEdge = reinterpret_cast<int32_t *>(profBlock.get());
    int32_t *rowEdge = colEdge + sW, *colChroma = rowEdge + sH, *rowChroma = colChroma + sW;
    const ptrdiff_t st = S;
    for (int32_t y = 0; y < sH; ++y)
        for (int32_t x = 0; x < sW; ++x) {
            const uint8_t *e = edge + y * st + x;
            if (e[0] & 0x40) ++colEdge[x], ++rowEdge[y];
            bool vert = false, horiz = false;
            // A pixel counts if bit 0x10 is set within two pixels along the line direction, which
            // bridges breaks of up to four pixels. Marks at rows 10 and 15 of a column add 10 to
            // its count, for rows 8 to 17. The margin P covers the reads beyond the image.
            for (int32_t k = -2; k <= 2; ++k) {
                vert = vert || (e[k * st] & 0x10);
                horiz = horiz || (e[k] & 0x10);
            }
            colChroma[x] += vert;
            rowChroma[y] += horiz;
        }
    int32_t isCard = 0, bx = 0, by = 0, bw = sW, bh = sH;
    // Clears only the image area, row by row; the margins keep their contents.
    auto clearPlane = [&](uint8_t *p) {
        for (int32_t y = 0; y < sH; ++y) std::memset(p + y * st, 0, static_cast<size_t>(sW));
    };
    // Front: the red mask.
    clearPlane(cmask);
    // The bit written here, 0x10, has to match the 16 passed as byFrontBit below. Dilating before
    // eroding closes small holes in the red areas; the opposite order would remove small marks
    // instead.
    r = cdcGetRGBChEdges(rgb, cmask, 3, sW, sH, 3 * S, S, 1, 0x10, 80, 0, 255);
    if (r > 0) r = cdcDilateMask(cmask, cmask, sW, sH, S, S, 0x10, 5);
    if (r > 0) r = cdcErodeMask(cmask, cmask, sW, sH, S, S, 0x10, 4);
    if (r <= 0) return out(r);
    DebugSaveImage(5, cmask, sW, sH, S, 2, 100, 100, "QXCDC_LFS_Red.tif");
    // The test works on the 100-dpi planes, hence the fixed resolution of 100, and returns its box
    // in those pixels.
    r = cdcCheckTaiwanIDCardFront(landscape, dW, dH, bl, bs, sW, sH, S, 100, cmask, edge, colEdge, rowEdge, colChroma,
                                  rowChroma, 64, 16, 4, nW, nH, bXpx, bYpx, &isCard, &bx, &by, &bw, &bh);
    if (r <= 0) return out(r);
    if (isCard) type = 1;
    else {
        // Rear: the black mask.
        clearPlane(src);
        // cmask still holds the red mask from the front test and must be emptied before it is
        // reused with another bit.
        clearPlane(cmask);
        r = cdcGetRGBChEdges(rgb, src, 3, sW, sH, 3 * S, S, 0, 0x40, 60, 0, 56);
        if (r <= 0) return out(r);
        for (int32_t y = 0; y < sH; ++y)
            for (int32_t x = 0; x < sW; ++x) {
                // Inverts bit 0x40 and drops all other bits, so that pixels not marked by the
                // previous call become the set ones.
                uint8_t &b = src[y * st + x];
                b = (b & 0x40) ? 0 : 64;
            }
        // The result goes to the other plane, so src keeps the unreduced mask while cmask is built
        // up.
        r = cdcErodeMask(src, cmask, sW, sH, S, S, 64, 1);
        if (r > 0) r = cdcRemoveImageBorder(cmask, cmask, sW, sH, S, S, 64, 0);
        if (r > 0) r = cdcGetRGBChEdges(rgb, cmask, 3, sW, sH, 3 * S, S, 2, 64, 36, 0, 255);
        if (r > 0) r = cdcDilateMask(cmask, cmask, sW, sH, S, S, 64, 10);
        if (r > 0) r = cdcErodeMask(cmask, cmask, sW, sH, S, S, 64, 7);
        if (r <= 0) return out(r);
        DebugSaveImage(5, cmask, sW, sH, S, 2, 100, 100, "QXCDC_LFS_Blk.tif");
        r = cdcGetRGBChEdges(rgb, src, 3, sW, sH, 3 * S, S, 2, 64, 36, 0, 255);
        if (r <= 0) return out(r);
        // cmask acts as a gate: whatever lies outside its closed areas is removed from src. This
        // has to happen before the closing below, which would otherwise join marks to material
        // outside the gate.
        for (int32_t y = 0; y < sH; ++y)
            for (int32_t x = 0; x < sW; ++x)
                if (!(cmask[y * st + x] & 0x40)) src[y * st + x] = 0;
        r = cdcDilateMask(src, src, sW, sH, S, S, 64, 7);
        if (r > 0) r = cdcErodeMask(src, src, sW, sH, S, S, 64, 7);
        if (r <= 0) return out(r);
        DebugSaveImage(5, src, sW, sH, S, 2, 100, 100, "QXCDC_LFS_BlkOut.tif");
        r = cdcCheckTaiwanIDCardRear(landscape, dW, dH, bl, bs, sW, sH, S, 100, src, edge, colEdge, rowEdge, colChroma,
                                     rowChroma, 64, 16, 4, nW, nH, bXpx, bYpx, &isCard, &bx, &by, &bw, &bh);
        if (r <= 0) return out(r);
        if (isCard) type = 2;
    }
    if (isCard) {
        doc = 1;
        // Back to source pixels, rounded: at 300 dpi a position of 20 becomes 60.
        X = static_cast<int32_t>(static_cast<float>(bx) * fx + 0.5f);
        SX = static_cast<int32_t>(static_cast<float>(bw) * fx + 0.5f);
        Y = static_cast<int32_t>(static_cast<float>(by) * fy + 0.5f);
        SY = static_cast<int32_t>(static_cast<float>(bh) * fy + 0.5f);
        if (bWithBorder) {
            // Adds 0.1 inch on each side, so the size grows by twice that: at 300 dpi X moves by
            // 30 and SX grows by 60.
            const int32_t ex = static_cast<int32_t>(0.1 * nResX + 0.5), ey = static_cast<int32_t>(0.1 * nResY + 0.5);
            X -= ex, SX += 2 * ex, Y -= ey, SY += 2 * ey;
        }
        // The box is clipped to the image before anyone crops with it.
        const int32_t x1 = std::min(X + SX, nWidth), y1 = std::min(Y + SY, nHeight);
        X = std::clamp(X, 0, nWidth - 1);
        Y = std::clamp(Y, 0, nHeight - 1);
        SX = std::max(0, x1 - X);
        SY = std::max(0, y1 - Y);
        // A box with nothing left on the page is reported as no document, though the call itself
        // still returns 1.
        if (SX == 0 || SY == 0) doc = 0, type = 0, X = 0, Y = 0, SX = nWidth, SY = nHeight;
    }
    return out(1);
}
