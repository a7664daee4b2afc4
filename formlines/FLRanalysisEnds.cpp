/*
 * FLRanalysisEnds.cpp - the probes at a line's ends: the windows across a
 * line end, the check whether a stroke runs through it, whether a line goes
 * on at both its ends, and whether the ends of a thin object meet strokes.
 */
#include <cstdlib>
#include <cstring>
#include <utility>

#include "formlines/FLRLib.h"

/* ---- Cross-stroke probes at line ends ------------------------------------------------------- */

int32_t FLRBuildEndWindows(const KTImage *page, int32_t backReach, int32_t forwardReach, flr_s_LineEnd *e,
                           int32_t h) {
    // Fills e->pWindows with one low/high pair per position along the probe axis, centred on a
    // digital line through the end point at e->iAngle and reaching h pixels to either side.
    // FLRStrokeThroughEnd reads the pairs back through iFirstPos and iLastIndex.
    if (e == nullptr || page == nullptr) return KT_PARAERROR;
    if (e->iValid == 0) return KT_INVALIDDATA;
    e->iPrepared = 1;
    e->iAngle = KTNormaliseAngle(e->iAngle);
    const double deg = e->iAngle / 1000.0;
    const bool alongY = e->iAxis == 2;
    const int32_t pos = alongY ? e->iY : e->iX;        // position of the end point along the probe
    const int32_t posLimit = alongY ? page->height : page->width;
    const int32_t crossLimit = alongY ? page->width : page->height;
    // A reach is measured along the slanted probe, so only its share on the probe axis counts: 100
    // pixels at 60000 with axis 2 cover 86 rows.
    const double reachFactor = alongY ? SinDeg(deg) : CosDeg(deg);
    int64_t nb = std::llabs(static_cast<int64_t>(backReach * reachFactor));
    int64_t nf = std::llabs(static_cast<int64_t>(forwardReach * reachFactor));
    if (nb > pos) nb = pos < 0 ? 0 : pos;
    // The reaches are cut at the page edge: with posLimit 1000 and pos 990, at most 9 forward
    // positions remain.
    if (nf > int64_t{posLimit} - 1 - pos) nf = int64_t{posLimit} - 1 - pos < 0 ? 0 : int64_t{posLimit} - 1 - pos;
    // The drift across the probe: its size from the other function, its sign from the angle.
    const int64_t step = std::llabs(static_cast<int64_t>((alongY ? CosDeg(deg) : SinDeg(deg)) * 100000));
    const int32_t d = alongY ? (e->iAngle > 90000 ? -1 : 1) : (e->iAngle > 45000 ? -1 : 1);
    const int64_t pairs = nb + 1 + nf;
    if (pairs * 8 > INT32_MAX) return KT_LOWMEMORY;
    // iCapacity is in bytes, eight per pair, so a buffer from an earlier call is reused when it is
    // large enough.
    if (e->iCapacity < pairs * 8 || e->pWindows == nullptr) {
        void *p;
        if (e->iAllocMode == 1)
            p = KTAllocPlusHalf(FLR_SLOT, e->pWindows, pairs * 8, KT_ZERO, e->scopeKey);
        else if (e->iAllocMode == 2)
            p = AllocateMemory(e->pWindows, static_cast<size_t>(pairs) * 12, KT_ZERO);
        else
            return KT_INVALIDDATA;
        if (p == nullptr) return KT_LOWMEMORY;
        e->pWindows = static_cast<int32_t *>(p);
        e->iCapacity = static_cast<int32_t>(pairs * 8);
    }
    int32_t *w = e->pWindows;
    // Clips a window to the page: c = 1 with h = 3 gives 0 to 4 instead of -2 to 4.
    auto put = [&](int64_t index, int64_t c) {
        w[2 * index] = static_cast<int32_t>(c - h < 0 ? 0 : c - h);
        w[2 * index + 1] = static_cast<int32_t>(c + h > crossLimit - 1 ? crossLimit - 1 : c + h);
    };
    const int64_t c0 = alongY ? e->iX : e->iY;
    put(nb, c0);
    // acc starts at half a unit so that the drift is rounded: with step 17364 it reaches 102092 at
    // the third position, and c moves there for the first time.
    int64_t back = 0, c = c0, acc = 50000;
    for (int64_t i = 1; i <= nb; ++i) {
        acc += step;
        if (acc > 99999) {
            acc -= 100000;
            c -= d;
        }
        if (c < 0) break;
        put(nb - i, c);
        back = i;
    }
    // With nb = 10 and back = 6, pairs 4 to 10 become pairs 0 to 6, because index 0 has to belong
    // to iFirstPos.
    if (back < nb) {
        // The walk stopped early: its windows move to the front.
        memmove(w, w + 2 * (nb - back), static_cast<size_t>(back + 1) * 8);
    }
    // From here on pair i belongs to position iFirstPos + i. The forward walk depends on this and
    // appends directly after the centre pair.
    e->iFirstPos = static_cast<int32_t>(pos - back);
    e->iCentreIndex = static_cast<int32_t>(back);
    int64_t last = back;
    c = c0;
    acc = 50000;
    for (int64_t i = 1; i <= nf; ++i) {
        acc += step;
        if (acc > 99999) {
            acc -= 100000;
            c += d;
        }
        if (c >= crossLimit || c < 0) break;
        put(++last, c);
    }
    e->iLastIndex = static_cast<int32_t>(last);
    e->iLastPos = e->iFirstPos + e->iLastIndex;
    return KT_SUCCESS;
}

// Walks from the end point both ways while the windows hold a pixel with a bit of mask, and
// returns 1 when the unbroken run is at least iMinThinObjLength long.
int32_t FLRStrokeThroughEnd(const KTImage *page, const flr_s_Params *params, const flr_s_LineEnd *e, uint8_t mask) {
    if (page == nullptr || page->data == nullptr || params == nullptr || e == nullptr || e->pWindows == nullptr)
        return 0;
    if (e->iAxis != 1 && e->iAxis != 2) return 0;
    const bool alongY = e->iAxis == 2;
    const int32_t pos = alongY ? e->iY : e->iX;
    auto marked = [&](int32_t p) {
        const int64_t index = int64_t{p} - e->iFirstPos;
        if (index < 0 || index > e->iLastIndex) return false;
        const int32_t lo = e->pWindows[2 * index], hi = e->pWindows[2 * index + 1];
        for (int32_t q = lo; q <= hi; ++q) {
            const int32_t x = alongY ? q : p, y = alongY ? p : q;
            if (x < 0 || y < 0 || x >= page->width || y >= page->height) continue;
            if (page->data[int64_t{y} * page->bytesPerLine + x] & mask) return true;
        }
        return false;
    };
    // The end point itself is counted without a test. A run from 195 to 212 around pos 200 has
    // length 18; one position without a marked pixel ends the walk on that side.
    int32_t start = pos, end = pos;
    for (int32_t p = pos - 1; p >= e->iFirstPos && marked(p); --p) start = p;
    for (int32_t p = pos + 1; p <= e->iLastPos && marked(p); ++p) end = p;
    return int64_t{end} - start + 1 >= params->iMinThinObjLength ? 1 : 0;
}

// The second end is built and probed only after the first has passed, so after a 0 the windows of
// b may still be those of an earlier call.
int32_t FLRLineContinuesAtBothEnds(const KTImage *page, const flr_s_Params *params, int32_t halfWidth,
                                   flr_s_LineEnd *a, flr_s_LineEnd *b, uint8_t mask) {
    if (params == nullptr) return 0;
    FLRBuildEndWindows(page, params->iMinLineLength, params->iMinLineLength, a, halfWidth);
    if (!FLRStrokeThroughEnd(page, params, a, mask)) return 0;
    FLRBuildEndWindows(page, params->iMinLineLength, params->iMinLineLength, b, halfWidth);
    return FLRStrokeThroughEnd(page, params, b, mask);
}

// Places a probe near each end of a thin object, turned across it, and asks whether marked pixels
// run through both. The object's candidate mask for the axis across the line is overwritten, as
// are the geometry fields of a and b.
int32_t FLRThinObjectEndsMeetStrokes(const KTImage *page, flr_s_Object *o, const FLRBandWorkspace *ws,
                                     const flr_s_Params *params, uint8_t value, flr_s_LineEnd *a, flr_s_LineEnd *b,
                                     int32_t direction) {
    if (page == nullptr || page->data == nullptr || o == nullptr || ws == nullptr || params == nullptr ||
        a == nullptr || b == nullptr)
        return 0;
    const bool hor = direction == 1;
    KTVector &profile = hor ? o->sFilteredVerAxis : o->sFilteredHorAxis;
    KTVector &mask = hor ? o->sCandidateMaskVer : o->sCandidateMaskHor;
    int32_t err = 0;
    const int32_t M = KTVectorMax(&profile, &err);
    if (err != KT_SUCCESS) return 0;
    // The threshold is nine tenths of the peak, 180 for a peak of 200; the product is formed in 64
    // bits so that a large peak cannot overflow.
    if (FLRProfileToMask(&profile, &mask, static_cast<int32_t>(int64_t{9} * M / 10), 1, 1) != KT_SUCCESS) return 0;
    int32_t first = -1, last = -1;
    FLRNextBand(o, 0, &first, &last, hor ? 2 : 1);
    // The difference of the band's end indices: a band from 10 to 14 gives t = 4, an inset of 1
    // from the object's ends and a half-width of 5 for the windows.
    const int32_t t = last - first;
    // The centre of the first run of the object's pixels across the line.
    auto runCentre = [&](int32_t line) {
        const int32_t from = hor ? o->iTop : o->iLeft, to = hor ? o->iBottom : o->iRight;
        for (int32_t q = from; q <= to; ++q) {
            auto px = [&](int32_t v) {
                const int32_t x = hor ? line : v, y = hor ? v : line;
                return x >= 0 && y >= 0 && x < page->width && y < page->height &&
                       page->data[int64_t{y} * page->bytesPerLine + x] == value;
            };
            if (!px(q)) continue;
            int32_t r = q;
            while (r + 1 <= to && px(r + 1)) ++r;
            return (q + r) / 2;
        }
        return 0;
    };
    const int32_t limit = hor ? page->width : page->height;
    int32_t la = (hor ? o->iLeft : o->iTop) + (t - 1) / 2;
    if (la < 0 || la >= limit) la = hor ? o->iLeft : o->iTop;
    int32_t lb = (hor ? o->iRight : o->iBottom) - (t - 1) / 2;
    if (lb < 0) lb = hor ? o->iRight : o->iBottom;
    int32_t angle = ws->iAngle;
    // Turns the line's angle by a right angle so that the probe crosses it: for a horizontal
    // object 2000 becomes 92000 and 178000 becomes 88000. Angles outside the listed ranges stay as
    // they are.
    if (hor) {
        if (angle >= 0 && angle <= 45000) angle += 90000;
        else if (angle >= 135001 && angle <= 180000) angle -= 90000;
    } else {
        if (angle >= 45000 && angle <= 90000) angle += 90000;
        else if (angle >= 90001 && angle <= 145000) angle -= 90000;
    }
    flr_s_LineEnd *ends[2] = {a, b};
    const int32_t lines[2] = {la, lb};
    for (int i = 0; i < 2; ++i) {
        flr_s_LineEnd *e = ends[i];
        const int32_t across = runCentre(lines[i]);
        e->iX = hor ? lines[i] : across;
        e->iY = hor ? across : lines[i];
        // Without iValid, FLRBuildEndWindows refuses the end.
        e->iValid = 1;
        e->iPrepared = 1;
        e->iAxis = hor ? 2 : 1;
        e->iAngle = angle;
    }
    return FLRLineContinuesAtBothEnds(page, params, t + 1, a, b, FLR_PROBE_MASK);
}
