/*
 * AOcontourRules.cpp - which outline templates a candidate character is
 * worth comparing with, from its side profiles, side classes and hole
 * count, and the two landmark tests that keep the digit 5 from being tried
 * on outlines of another course.
 *
 * The outline walks of one character search its even points for their
 * start by column, near each band set's centre only.
 * A template is tried only on a candidate at least as tall as the size from
 * which it passes its own glyph (AOTemplateMinHeight).
 *
 * Each turned rule is its upright twin with top and bottom, left and right
 * exchanged index for index, so every character is tried both ways.
 */
#include <iterator>

#include "orientation/AOLib.h"

namespace {

// What the guards and Try need about one candidate. The struct is passed as const, yet Try fills
// the object behind columns, so outlines sorted by column for one template serve the later ones.
// That holds as long as x, y and m stay the same for the life of the object.
struct Ctx {
    const AOSideProfiles &p;
    const int32_t *x;
    const int32_t *y;
    int32_t m;
    AOEvenColumns *columns;
    int32_t height;  // pixels across the lines
};

using Guard = bool (*)(const Ctx &);

// A hit on either template ends the evaluation. Both indices are tried with the same bandSet,
// arial first, so its match wins when both would fit.
struct DirectRule {
    Guard guard;
    int32_t arial, times, bandSet;
};

// Unlike a DirectRule, a hit here is added to a list and the search goes on, so one rule can
// contribute two matches for the same index, one per band set.
struct DeferredRule {
    Guard guard;
    int32_t index;
    int32_t tries[2];   // band sets in order; -1 for none
};

bool Flat(int32_t c) { return c == AO_EDGE_FLAT; }
bool Bulging(int32_t c) { return c == AO_EDGE_BULGING; }
bool Indented(int32_t c) { return c == AO_EDGE_INDENTED; }
// A bit test, not an equality: every class code that carries bit 0x010 passes.
bool NearFlat(int32_t c) { return (c & 0x010) != 0; }
bool Lt3(int32_t a, int32_t b, int32_t c) { return a < b && b < c; }
// Compares neighbours, so it reads v[to] as well: Falling(v, 0, 5) checks five pairs over v[0] to
// v[5]. Equal neighbours fail the test.
bool Falling(const int32_t *v, int32_t from, int32_t to) {
    for (int32_t i = from; i < to; ++i)
        if (!(v[i] > v[i + 1])) return false;
    return true;
}
bool Rising(const int32_t *v, int32_t from, int32_t to) {
    for (int32_t i = from; i < to; ++i)
        if (!(v[i] < v[i + 1])) return false;
    return true;
}
// Here to is included as a sample, so AllBelow(v, 2, 8, 10) tests seven values.
bool AllBelow(const int32_t *v, int32_t from, int32_t to, int32_t limit) {
    for (int32_t i = from; i <= to; ++i)
        if (!(v[i] < limit)) return false;
    return true;
}
bool AllAtLeast(const int32_t *v, int32_t from, int32_t to, int32_t limit) {
    for (int32_t i = from; i <= to; ++i)
        if (!(v[i] >= limit)) return false;
    return true;
}

// Shorthand for the guard tables, undefined again after them because AOEdgeClass has a local
// variable of that name.
#define P c.p
// Row order decides the result, since the first rule whose guard holds and whose template matches
// is final. Guards overlap: a profile with cT and cB both flat and cL near flat passes the row for
// 21 and 33 as well as the later one for 22 and 34. Moving a loose guard such as P.L[0] < P.L[5]
// upwards can change which template is reported.
const DirectRule kNoHole[] = {
    {[](const Ctx &c) { return Bulging(P.cT) && Flat(P.cB); }, 0, 5, 0},
    {[](const Ctx &c) { return Bulging(P.cT) && P.B[5] < P.B[0]; }, 1, 6, 0},
    {[](const Ctx &c) { return Bulging(P.cB) && Flat(P.cT); }, 0, 5, 1},
    {[](const Ctx &c) { return Bulging(P.cB) && P.T[5] < P.T[0]; }, 1, 6, 1},
    {[](const Ctx &c) {
         // The outline walk stands last so that it runs only when the cheap profile comparisons
         // hold. The rule wants the result 0, which a null outline also gives; Try then refuses
         // that outline.
         return P.T[5] < 10 && P.B[5] < P.B[0] && P.L[8] < 20 && P.R[8] < 20 &&
                AOLandmarkTestUpright(c.x, c.y, c.m) == 0;
     }, 3, 8, 0},
    {[](const Ctx &c) {
         return P.B[5] < 10 && P.T[5] < P.T[0] && P.R[8] < 20 && P.L[8] < 20 &&
                AOLandmarkTestTurned(c.x, c.y, c.m) == 0;
     }, 3, 8, 1},
    {[](const Ctx &c) { return Flat(P.cT) && P.L[0] < P.L[6] && Lt3(P.R[1], P.R[4], P.R[9]); }, 4, 9, 0},
    {[](const Ctx &c) { return Flat(P.cB) && P.R[0] < P.R[6] && Lt3(P.L[1], P.L[4], P.L[9]); }, 4, 9, 1},
    {[](const Ctx &c) { return Bulging(P.cL) && Indented(P.cR) && P.T[5] < P.T[0] && P.B[5] < P.B[10]; }, 20, 32, 0},
    {[](const Ctx &c) { return Bulging(P.cR) && Indented(P.cL) && P.B[5] < P.B[0] && P.T[5] < P.T[10]; }, 20, 32, 1},
    {[](const Ctx &c) { return Flat(P.cT) && Flat(P.cB) && NearFlat(P.cL); }, 21, 33, 0},
    {[](const Ctx &c) { return Flat(P.cT) && Flat(P.cB) && NearFlat(P.cR); }, 21, 33, 1},
    {[](const Ctx &c) { return Flat(P.cT) && NearFlat(P.cL); }, 22, 34, 0},
    {[](const Ctx &c) { return Flat(P.cB) && NearFlat(P.cR); }, 22, 34, 1},
    {[](const Ctx &c) { return Bulging(P.cL) && P.T[5] < P.T[0] && P.B[5] < P.B[10]; }, 23, 35, 0},
    {[](const Ctx &c) { return Bulging(P.cR) && P.B[5] < P.B[0] && P.T[5] < P.T[10]; }, 23, 35, 1},
    {[](const Ctx &c) { return P.L[0] < P.L[5]; }, 24, 36, 0},
    {[](const Ctx &c) { return P.R[0] < P.R[5]; }, 24, 36, 1},
    {[](const Ctx &c) { return NearFlat(P.cL) && Indented(P.cR); }, 25, 37, 0},
    {[](const Ctx &c) { return NearFlat(P.cR) && Indented(P.cL); }, 25, 37, 1},
    {[](const Ctx &c) { return Flat(P.cB) && NearFlat(P.cL); }, 26, 38, 0},
    {[](const Ctx &c) { return Flat(P.cT) && NearFlat(P.cR); }, 26, 38, 1},
    {[](const Ctx &c) { return Indented(P.cT) && NearFlat(P.cL) && NearFlat(P.cR); }, 27, 39, 0},
    {[](const Ctx &c) { return Indented(P.cB) && NearFlat(P.cL) && NearFlat(P.cR); }, 27, 39, 1},
    {[](const Ctx &c) { return Flat(P.cT); }, 29, 41, 0},
    {[](const Ctx &c) { return Flat(P.cB); }, 29, 41, 1},
    {[](const Ctx &c) { return Lt3(P.R[1], P.R[5], P.R[10]) && Lt3(P.L[9], P.L[5], P.L[0]); }, 30, 42, 0},
    {[](const Ctx &c) { return Lt3(P.L[1], P.L[5], P.L[10]) && Lt3(P.R[9], P.R[5], P.R[0]); }, 30, 42, 1},
    {[](const Ctx &c) { return P.R[0] < P.R[6]; }, 45, 54, 0},
    {[](const Ctx &c) { return P.L[0] < P.L[6]; }, 45, 54, 1},
    {[](const Ctx &c) { return NearFlat(P.cL) && P.R[6] < P.R[0] && P.R[9] < P.R[0]; }, 46, 55, 0},
    {[](const Ctx &c) { return NearFlat(P.cR) && P.L[6] < P.L[0] && P.L[9] < P.L[0]; }, 46, 55, 1},
    {[](const Ctx &c) { return NearFlat(P.cL) && P.R[5] < P.R[0] && P.R[9] < P.R[0]; }, 47, 56, 0},
    {[](const Ctx &c) { return NearFlat(P.cR) && P.L[5] < P.L[0] && P.L[9] < P.L[0]; }, 47, 56, 1},
    {[](const Ctx &c) { return NearFlat(P.cL) && NearFlat(P.cR) && P.B[5] < 10; }, 48, 57, 0},
    {[](const Ctx &c) { return NearFlat(P.cL) && NearFlat(P.cR) && P.T[5] < 10; }, 48, 57, 1},
    {[](const Ctx &c) { return P.R[0] < P.R[5]; }, 49, 58, 0},
    {[](const Ctx &c) { return P.L[0] < P.L[5]; }, 49, 58, 1},
    {[](const Ctx &c) { return P.B[10] >= 51; }, 50, 59, 0},
    {[](const Ctx &c) { return P.T[10] >= 51; }, 50, 59, 1},
    {[](const Ctx &c) { return Lt3(P.R[1], P.R[5], P.R[10]) && P.L[10] < P.L[5]; }, 51, 60, 0},
    {[](const Ctx &c) { return Lt3(P.L[1], P.L[5], P.L[10]) && P.R[10] < P.R[5]; }, 51, 60, 1},
};

// Rows that list both band sets have guards that read the same after top and bottom, left and
// right are exchanged, so a second row would repeat them. The others come as pairs with one band
// set each.
const DeferredRule kNoHoleDeferred[] = {
    {[](const Ctx &c) { return P.B[5] < 10 && P.R[9] < P.R[0]; }, 10, {0, -1}},
    {[](const Ctx &c) { return P.T[5] < 10 && P.L[9] < P.L[0]; }, 10, {1, -1}},
    {[](const Ctx &c) { return P.T[5] < 10 && P.B[5] < 10 && P.R[2] < P.R[8] && P.L[2] < P.L[8]; }, 11, {0, 1}},
    {[](const Ctx &c) { return P.T[5] < 10 && P.B[5] < 10 && P.R[8] < 10; }, 12, {0, -1}},
    {[](const Ctx &c) { return P.T[5] < 10 && P.B[5] < 10 && P.L[8] < 10; }, 12, {1, -1}},
    {[](const Ctx &c) { return P.R[10] < P.R[0] && P.L[10] < P.L[0]; }, 13, {0, 1}},
    {[](const Ctx &c) { return P.T[5] < 10 && P.B[5] < 10 && P.R[8] < P.R[2] && P.L[8] < P.L[2]; }, 14, {0, 1}},
    {[](const Ctx &c) { return P.T[5] < 10 && P.R[1] < P.R[10] && P.L[9] < P.L[0]; }, 16, {0, -1}},
    {[](const Ctx &c) { return P.B[5] < 10 && P.L[1] < P.L[10] && P.R[9] < P.R[0]; }, 16, {1, -1}},
};

const DirectRule kOneHole[] = {
    {[](const Ctx &c) { return Falling(P.T, 0, 5) && Rising(P.L, 5, 10); }, 2, 7, 0},
    {[](const Ctx &c) { return Falling(P.B, 0, 5) && Rising(P.R, 5, 10); }, 2, 7, 1},
    {[](const Ctx &c) { return Lt3(P.R[9], P.R[5], P.R[0]) && Lt3(P.L[1], P.L[5], P.L[10]); }, 19, 31, 0},
    {[](const Ctx &c) { return Lt3(P.L[9], P.L[5], P.L[0]) && Lt3(P.R[1], P.R[5], P.R[10]); }, 19, 31, 1},
    {[](const Ctx &c) { return NearFlat(P.cL) && AllBelow(P.T, 1, 4, 10); }, 28, 40, 0},
    {[](const Ctx &c) { return NearFlat(P.cR) && AllBelow(P.B, 1, 4, 10); }, 28, 40, 1},
    {[](const Ctx &c) {
         // The range over R stops at 8, which leaves R[10] free to be small, as the alternative
         // P.R[10] < 20 allows. With R[10] = 5 the guard can still hold even though R[0] to R[8]
         // must reach 11.
         return P.T[5] < 10 && P.T[10] >= 51 && (P.B[0] < 20 || P.R[10] < 20) && AllAtLeast(P.R, 0, 8, 11);
     }, 43, 52, 0},
    {[](const Ctx &c) {
         return P.B[5] < 10 && P.B[10] >= 51 && (P.T[0] < 20 || P.L[10] < 20) && AllAtLeast(P.L, 0, 8, 11);
     }, 43, 52, 1},
    {[](const Ctx &c) { return Bulging(P.cT) && Bulging(P.cB) && Bulging(P.cL) && P.B[10] < 80; }, 44, 53, 0},
    {[](const Ctx &c) { return Bulging(P.cT) && Bulging(P.cB) && Bulging(P.cR) && P.T[10] < 80; }, 44, 53, 1},
};

const DeferredRule kOneHoleDeferred[] = {
    {[](const Ctx &c) { return P.B[5] < 10 && P.R[9] < P.R[3] && P.L[5] < 10; }, 15, {0, -1}},
    {[](const Ctx &c) { return P.T[5] < 10 && P.L[9] < P.L[3] && P.R[5] < 10; }, 15, {1, -1}},
    {[](const Ctx &c) { return P.T[5] < 10 && P.R[5] < 10 && P.L[9] < P.L[0]; }, 18, {0, -1}},
    {[](const Ctx &c) { return P.B[5] < 10 && P.L[5] < 10 && P.R[9] < P.R[0]; }, 18, {1, -1}},
};

const DeferredRule kTwoHoleDeferred[] = {
    {[](const Ctx &c) { return P.T[5] < 10 && P.B[5] < 10 && P.R[9] < P.R[0] && P.L[1] < P.L[10]; }, 17, {0, -1}},
    {[](const Ctx &c) { return P.T[5] < 10 && P.B[5] < 10 && P.L[9] < P.L[0] && P.R[1] < P.R[10]; }, 17, {1, -1}},
};
#undef P

// Runs from cheap to costly: null and size checks, the search for a start point, then the walk
// round the outline through the bands. False covers both an unusable outline and a mismatch.
bool Try(const AOContourTemplate *templates, int32_t k, int32_t b, const Ctx &c) {
    const int32_t(*bands)[22] = templates[k].aBands[b].an;
    if (c.x == nullptr || c.y == nullptr || c.m < 1) return false;
    if (c.height < AOTemplateMinHeight(k)) return false;
    int64_t nearest = 0;
    // The start is an even point near the centre of the band set. When none has a squared distance
    // below 201, nearest comes back as 201 and the match fails without a walk: an offset of (14,
    // 2) gives 200 and is accepted, (14, 3) gives 205 and is not.
    const int32_t start = AOOutlineBandStartNear(c.columns, c.x, c.y, c.m, AOOutlineBandCentreX(bands),
                                                 AOOutlineBandCentreY(bands), &nearest);
    return AOMatchOutlineBandsFrom(c.x, c.y, c.m, bands, start, nearest) == 1;
}

// A cyclic walk from a that stops before e; a walk starting at e visits nothing.
template <class Visit> void Walk(int32_t a, int32_t e, int32_t n, Visit visit) {
    // Both a and e must lie in 0 to n - 1, or the loop would not meet e. With n = 5, a = 3 and e =
    // 1 it visits 3, 4, 0.
    for (int32_t i = a; i != e; i = (i + 1) % n) visit(i);
}

// The data that differs between the upright and the turned landmark test. The turned limits are
// the upright ones taken as 100 - v, for example px >= 51 against px < 50 and py < 40 against py
// >= 61; the start rows are 0 and 99.
struct LandmarkBounds {
    int32_t startY;
    bool startLargestX;
    // Limits both chains, the one that finds p1 and the one that finds p2.
    bool (*region)(int32_t x, int32_t y);
    bool p1Rising;   // p1 takes points above the last pair (true) or below it
    bool (*p3)(int32_t x, int32_t y);
    bool p3Largest;
    bool p4Largest;
    bool (*p5)(int32_t y);
    bool p5Largest;
};

// Finds five landmarks in outline order, each search beginning at the landmark before it, and then
// compares their positions. Without a p1 the result is 0; for a later landmark that is not found,
// point 0 stands in and the next search begins there.
int32_t Landmarks(const int32_t *x, const int32_t *y, int32_t n, const LandmarkBounds &lb) {
    if (x == nullptr || y == nullptr || n < 1) return 0;
    int32_t s = -1;
    // Strict comparisons keep the first of several points with the same x on the start row.
    for (int32_t i = 0; i < n; ++i)
        if (y[i] == lb.startY && (s < 0 || (lb.startLargestX ? x[i] > x[s] : x[i] < x[s]))) s = i;
    if (s < 0) s = 0;
    // The point just before the start closes every walk and is itself not visited. With a single
    // point e equals s and there is nothing to search.
    const int32_t e = (s + n - 1) % n;
    if (e == s) return 0;
    // Follows a staircase: a point is taken only if both coordinates pass those of the last point
    // taken, and out ends as the last one. Rising through (55,5), (60,3), (62,9), (61,20) it takes
    // the first and third, so out is the index of (62,9). If nothing is taken, out is left
    // unwritten and the result is false.
    auto chain = [&](int32_t from, bool rising, int32_t *out) {
        // The seeds lie just outside the coordinates 0 to 99, so the first point inside the region
        // is accepted in either direction.
        int32_t px = rising ? -1 : 100, py = rising ? -1 : 100;
        bool taken = false;
        Walk(from, e, n, [&](int32_t i) {
            if (!lb.region(x[i], y[i])) return;
            if (rising ? (x[i] > px && y[i] > py) : (x[i] < px && y[i] < py)) {
                px = x[i];
                py = y[i];
                *out = i;
                taken = true;
            }
        });
        return taken;
    };
    // Picks the point with the smallest or largest key among those that in accepts; on equal keys
    // the first one reached stays.
    auto extreme = [&](int32_t from, bool (*in)(int32_t, int32_t), const int32_t *key, bool largest) {
        int32_t best = -1;
        Walk(from, e, n, [&](int32_t i) {
            if (!in(x[i], y[i])) return;
            if (best < 0 || (largest ? key[i] > key[best] : key[i] < key[best])) best = i;
        });
        return best < 0 ? 0 : best;
    };
    int32_t p1 = 0, p2 = 0;
    if (!chain(s, lb.p1Rising, &p1)) return 0;
    // This chain runs the opposite way and begins at p1 itself, which it takes first. If no
    // further point qualifies, p2 equals p1 and the strict comparisons at the end give 0.
    if (!chain(p1, !lb.p1Rising, &p2)) p2 = 0;
    const int32_t p3 = extreme(p2, lb.p3, x, lb.p3Largest);
    // Candidates must lie exactly on column 50, in rows 31 to 69, which is the same band for both
    // tests; only the choice of smallest or largest y differs.
    const int32_t p4 = extreme(p3, [](int32_t px, int32_t py) { return px == 50 && py >= 31 && py <= 69; }, y,
                               lb.p4Largest);
    const auto p5in = lb.p5;
    int32_t p5 = -1;
    Walk(p4, e, n, [&](int32_t i) {
        if (!p5in(y[i])) return;
        if (p5 < 0 || (lb.p5Largest ? x[i] > x[p5] : x[i] < x[p5])) p5 = i;
    });
    if (p5 < 0) p5 = 0;
    // The turned test is the upright one with all four inequalities reversed. Equal coordinates
    // fail in both.
    if (!lb.p1Rising)
        return x[p2] > x[p1] && y[p2] > y[p1] && x[p5] > x[p4] && y[p4] < y[p5] ? 1 : 0;
    return x[p1] > x[p2] && y[p1] > y[p2] && x[p4] > x[p5] && y[p5] < y[p4] ? 1 : 0;
}

}  // namespace

// Sorts a side profile of eleven samples into one class. The tests overlap, so their order is part
// of the definition.
int32_t AOEdgeClass(const int32_t profile[11]) {
    const int32_t *P = profile;
    const int32_t m5 = P[5];
    const bool aboveEnds = m5 > P[0] && m5 > P[1] && m5 > P[9] && m5 > P[10];
    // A middle of 51 or more is enough alone. From 31 to 50 it must also exceed the two samples at
    // each end: 40 with ends 12, 10, 15, 20 is indented, while 40 with an end of 45 comes out
    // irregular.
    if (m5 >= 51 || (m5 >= 31 && m5 <= 50 && aboveEnds)) return AO_EDGE_INDENTED;
    // Must precede the flat test. The profile 20, 12, 6, 4, 2, 1, 2, 4, 6, 12, 20 satisfies both,
    // because the flat test ignores the two samples at each end.
    if (m5 < 10 && m5 < P[0] && m5 < P[1] && m5 < P[9] && m5 < P[10]) return AO_EDGE_BULGING;
    if (AllBelow(P, 2, 8, 10)) return AO_EDGE_FLAT;
    // Samples 0 and 10 do not count here, so a corner of any depth still leaves the side near
    // flat.
    if (AllBelow(P, 1, 9, 30)) return AO_EDGE_NEARFLAT;
    return AO_EDGE_IRREGULAR;
}

// Starts at the leftmost point of row 0, lets p1 rise in x and y, and then looks for the smallest
// x, y and x for p3, p4 and p5.
int32_t AOLandmarkTestUpright(const int32_t *x, const int32_t *y, int32_t n) {
    static const LandmarkBounds b{0, false, [](int32_t px, int32_t py) { return px >= 51 && py < 40; }, true,
                                  [](int32_t px, int32_t py) { return px < 10 && py >= 51; }, false, false,
                                  [](int32_t py) { return py >= 21 && py <= 69; }, false};
    return Landmarks(x, y, n, b);
}

// Starts at the rightmost point of row 99, lets p1 fall, and takes the largest values where the
// upright test takes the smallest.
int32_t AOLandmarkTestTurned(const int32_t *x, const int32_t *y, int32_t n) {
    static const LandmarkBounds b{99, true, [](int32_t px, int32_t py) { return px < 50 && py >= 61; }, false,
                                  [](int32_t px, int32_t py) { return px >= 91 && py < 50; }, true, true,
                                  [](int32_t py) { return py >= 31 && py <= 79; }, true};
    return Landmarks(x, y, n, b);
}

// Returns 1 with *direct set at the first direct match, before any deferred rule is tried.
// Otherwise it returns 0 and appends the deferred matches, so after a 0 the caller must look at
// *nDeferred. The count is not reset here and has to be set before the call.
int32_t AOEvaluateContourRules(int32_t holes, const AOSideProfiles *p, const int32_t *x, const int32_t *y, int32_t m,
                               const AOContourTemplate *templates, AOTemplateMatch *deferred, int32_t *nDeferred,
                               AOTemplateMatch *direct, int32_t height) {
    if (p == nullptr || templates == nullptr || deferred == nullptr || nDeferred == nullptr || direct == nullptr)
        return 0;
    // Local to the call, so a column table built for one outline cannot be used with another.
    AOEvenColumns columns;
    const Ctx c{*p, x, y, m, &columns, height};
    const DirectRule *dr = nullptr;
    const DeferredRule *fr = nullptr;
    size_t nd = 0, nf = 0;
    if (holes == 0) {
        dr = kNoHole, nd = std::size(kNoHole), fr = kNoHoleDeferred, nf = std::size(kNoHoleDeferred);
    } else if (holes == 1) {
        dr = kOneHole, nd = std::size(kOneHole), fr = kOneHoleDeferred, nf = std::size(kOneHoleDeferred);
    } else if (holes == 2) {
        // There are no direct rules for two holes: nd stays 0 and the direct loop is skipped.
        fr = kTwoHoleDeferred, nf = std::size(kTwoHoleDeferred);
    } else {
        return 0;
    }
    for (size_t i = 0; i < nd; ++i) {
        if (!dr[i].guard(c)) continue;
        for (int32_t k : {dr[i].arial, dr[i].times})
            if (Try(templates, k, dr[i].bandSet, c)) {
                *direct = AOTemplateMatch{k, dr[i].bandSet};
                return 1;
            }
    }
    for (size_t i = 0; i < nf; ++i) {
        if (!fr[i].guard(c)) continue;
        for (int32_t b : fr[i].tries) {
            // Checked before each try, so a full list also saves the matching work. Matches beyond
            // AO_DEFERRED_CAPACITY are dropped, which makes the earlier rows the ones that are
            // kept.
            if (b < 0 || *nDeferred < 0 || *nDeferred >= AO_DEFERRED_CAPACITY) continue;
            if (Try(templates, fr[i].index, b, c)) deferred[(*nDeferred)++] = AOTemplateMatch{fr[i].index, b};
        }
    }
    return 0;
}
