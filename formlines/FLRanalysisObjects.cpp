/*
 * FLRanalysisObjects.cpp - objects that may be a single form line on their
 * own (a thin stroke, or a piece whose projection holds one band): skew,
 * projection along it, the line decision, painting and recording in the
 * line pool; three neighbourhood tests of the passes; and the projection
 * along rays at an angle that also counts pixels already marked as line.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "formlines/FLRLib.h"

// Treats the object as one line in the given direction. One thinner across than iLineWidthUnit is
// filled whole; a thicker one is traced only if its filtered profile holds exactly one band.
// KT_SUCCESS does not mean that a line was found: callers read o->iLinePixelNumber, which stays 0
// when the band test fails.
int32_t FLRAnalyseLineObject(KTImage *image, FLRBandWorkspace *ws, flr_s_Params *params, int32_t seedX,
                             int32_t seedY, flr_s_Object *o, uint8_t value, flr_s_LinePool *pool,
                             flr_s_FillScratch *scratch, int32_t direction, const flr_s_Control *control) {
    if (direction != 1 && direction != 2) return KT_PARAERROR;
    if (image == nullptr || image->data == nullptr || ws == nullptr || params == nullptr || o == nullptr ||
        scratch == nullptr || control == nullptr)
        return KT_PARAERROR;
    const bool hor = direction == 1;
    const uint8_t mark = (control->byLineType & (hor ? 1 : 2)) ? FLR_LINE_REMOVED : FLR_LINE_KEPT;
    o->iLinePixelNumber = 0;
    double angles[FLR_MAX_ANGLES];
    int32_t nAngles = 0;
    FLRMeasureEdgeAngles(image->data, image->bytesPerLine, image->height, image->xres, o, value, angles,
                         static_cast<int32_t>(sizeof angles), &nAngles);
    FLRRankEdgeAngles(angles, nAngles, o->iAngles, &o->iNumOfAngles);
    int32_t angle = KTNormaliseAngle(o->iAngles[0]);
    if (o->iWidth >= params->iMinLineLength || o->iHeight >= params->iMinLineLength)
        angle = FLRSharpestAngle(image, o, angle, value);
    o->iAngles[0] = angle;
    ws->iAngle = angle;
    // A control length of -1 selects the length in params. It is projected at the angle so that it
    // can be compared with the extent along the line.
    const int32_t minLen =
        FLRProjectLength(control->iMinLineLength == -1 ? params->iMinLineLength : control->iMinLineLength, angle);
    ws->wMode = 0;
    const int32_t region[4] = {o->iLeft, o->iRight, o->iTop, o->iBottom};
    int32_t r = KTShearProjection(FLR_SLOT, image, region, angle, value, 1, &o->sProjectToHorAxis, &o->sRowShift,
                                  &o->sProjectToVerAxis, &o->sColumnShift, 3);
    if (r != KT_SUCCESS) return r;
    FLRSkewCorrectedExtent(o, 1, angle);
    FLRSkewCorrectedExtent(o, 2, angle);
    const int32_t across = hor ? o->iSkewedHeight : o->iSkewedWidth;
    const int32_t along = hor ? o->iSkewedWidth : o->iSkewedHeight;
    if (across < params->iLineWidthUnit) {
        KTFillBox box;
        KTImage img = *image;
        // The fill value depends on the length: with minLen 100, an object 101 long gets the line
        // mark and one 100 long gets FLR_KEPT.
        r = KTFloodFill(FLR_SLOT, &img, seedX, seedY, minLen < along ? mark : FLR_KEPT, &box, &scratch->buffers[0],
                        &scratch->buffers[1]);
        if (r != KT_SUCCESS) return r;
        // This is the size of the fill under either value, so a short stroke filled with FLR_KEPT
        // reports its pixels here too.
        o->iLinePixelNumber = box.iPixelNumber;
        if (pool == nullptr) return KT_SUCCESS;
    } else {
        for (uint16_t &hbin : o->wRunLengthHist) hbin = 0;
        // params belongs to the caller and outlives the object, so the width ranges go back to an
        // empty span, maximum below minimum; otherwise those of an earlier object would carry
        // over.
        params->iObjMaxWidth1 = -1, params->iObjMinWidth1 = 80, params->iObjMaxWidth2 = -1, params->iObjMinWidth2 = 80;
        r = FLRCopyProfileHor(o);
        if (r == KT_SUCCESS) r = FLRCopyProfile(o, 2);
        if (r != KT_SUCCESS) return r;
        KTVector *b = scratch->buffers;
        KTProfileHighPass(FLR_SLOT, &o->sFilteredHorAxis, 6, 62, &b[3], &b[2], &b[4], &b[5], &b[6]);
        KTProfileHighPass(FLR_SLOT, &o->sFilteredVerAxis, 6, 62, &b[3], &b[2], &b[4], &b[5], &b[6]);
        // Eight millimetres in pixels, 94 at 300 dpi, serve as the mask threshold.
        const auto threshold = static_cast<int32_t>(8 * image->xres / 25.4 + 0.5);
        if (hor) FLRPositionFlags(image, o);
        // A horizontal line piles up in the profile over the rows, so direction 1 works on the
        // vertical axis and side 2.
        FLRProfileToMask(hor ? &o->sFilteredVerAxis : &o->sFilteredHorAxis,
                         hor ? &o->sCandidateMaskVer : &o->sCandidateMaskHor, threshold, 1, 1);
        FLRCountBands(o, hor ? 2 : 1);
        const int32_t bands =
            hor ? o->iNumOfCandidateLines_ProjectToVerAxis : o->iNumOfCandidateLines_ProjectToHorAxis;
        // With no band or several, nothing is painted or pooled; after a failed thin-line attempt
        // FLRAnalyseObjects then goes on to its band analysis.
        if (bands != 1) return KT_SUCCESS;
        // Beyond the trace, FLRAnalyseObjects reads a wMode of 1 as the sign to leave out the
        // piece pass for what remains of the object.
        ws->wMode = 1;
        FLRTraceMaskBands(image, o, ws, params, control, value, direction);
        if (pool == nullptr) return KT_SUCCESS;
    }
    // A line at or over either limit keeps its paint but gets no pool element.
    if (!(along < params->iMaxPoolLineLength && across < params->iMaxPoolLineWidth)) return KT_SUCCESS;
    int32_t status = 0;
    flr_s_LineElement *e = FLRNewPoolElement(FLR_SLOT, pool, 2, 0, &status);
    // The page is already painted at this point, so the error is returned with those pixels left
    // as they are.
    if (e == nullptr) return status;
    e->iAngle = o->iAngles[0];
    e->iLinePixelNumber = o->iLinePixelNumber;
    e->iSeedX = seedX;
    e->iSeedY = seedY;
    e->iLeft = o->iLeft;
    e->iRight = o->iRight;
    e->iTop = o->iTop;
    e->iBottom = o->iBottom;
    return KT_SUCCESS;
}

// Projects two slices of the widest gap between bands onto the line's direction. The gap counts as
// filled when a slice has ink at more than half its positions, or when the slices differ at too
// many. A 0 also stands for an error, which only status tells apart, and sExtraBuf1 to sExtraBuf4
// are overwritten.
int32_t FLRGapHoldsContent(flr_s_Object *o, const KTImage *image, const int32_t range[4], const KTBlockList *bands,
                           const KTBlockList *gaps, uint8_t mask, int32_t direction, int32_t *status) {
    if (status) *status = KT_SUCCESS;
    if (o == nullptr || image == nullptr || range == nullptr || bands == nullptr || gaps == nullptr ||
        (direction != 1 && direction != 2))
        return 0;
    bool found = false;
    FLRSpan chosen{0, -1};
    for (const KTBlockItem *g = gaps->pFirstItem; g; g = g->next) {
        const FLRSpan gs = FLRSpanOf(g);
        bool before = false, after = false;
        for (const KTBlockItem *b = bands->pFirstItem; b; b = b->next) {
            const FLRSpan bs = FLRSpanOf(b);
            if (bs.last <= gs.first) before = true;
            if (bs.first >= gs.last) after = true;
        }
        // Requiring a band on both sides rules out the margins beyond the outer bands. Of equally
        // wide gaps the first in the list is kept.
        if (before && after && (!found || gs.last - gs.first > chosen.last - chosen.first)) {
            chosen = gs;
            found = true;
        }
    }
    if (!found) {
        if (status) *status = KT_INVALIDDATA;
        return 0;
    }
    const int32_t f = chosen.first, l = chosen.last;
    // The second and fourth fifths are used, which keeps clear of the bands themselves: a gap from
    // 100 to 150 gives 110 to 120 and 130 to 140.
    const int32_t slices[2][2] = {{(4 * f + l) / 5, (3 * f + 2 * l) / 5}, {(2 * f + 3 * l) / 5, (f + 4 * l) / 5}};
    KTVector *profiles[2] = {&o->sExtraBuf1, &o->sExtraBuf2}, *shifts[2] = {&o->sExtraBuf3, &o->sExtraBuf4};
    for (int i = 0; i < 2; ++i) {
        const bool hor = direction == 1;
        const int32_t region[4] = {hor ? range[0] : slices[i][0], hor ? range[1] : slices[i][1],
                                   hor ? slices[i][0] : range[2], hor ? slices[i][1] : range[3]};
        // Angle 0 presumes an image already sheared straight, as FLRAnalyseObjects and
        // FLRRetryOtherAngles pass it.
        const int32_t r = hor ? KTShearProjection(FLR_SLOT, image, region, 0, mask, 1, profiles[i], shifts[i], nullptr,
                                                  nullptr, 1)
                              : KTShearProjection(FLR_SLOT, image, region, 0, mask, 1, nullptr, nullptr, profiles[i],
                                                  shifts[i], 2);
        if (r != KT_SUCCESS) {
            if (status) *status = r;
            return 0;
        }
    }
    const int32_t n = profiles[0]->iDataNumber;
    // The slices are compared position by position, which needs profiles of equal length.
    if (n != profiles[1]->iDataNumber) {
        if (status) *status = KT_PARAERROR;
        return 0;
    }
    if (n < 1) return 0;
    const int32_t *a = profiles[0]->as<int32_t>(), *b = profiles[1]->as<int32_t>();
    int32_t zerosA = 0, zerosB = 0, maxA = 0, maxB = 0;
    for (int32_t i = 0; i < n; ++i) {
        zerosA += a[i] == 0;
        zerosB += b[i] == 0;
        maxA = a[i] > maxA ? a[i] : maxA;
        maxB = b[i] > maxB ? b[i] : maxB;
    }
    // With n = 100, 49 empty positions in one slice are enough to report content; 50 in both are
    // not.
    if (2 * zerosA < n || 2 * zerosB < n) return 1;
    const int32_t T = (maxA > maxB ? maxA : maxB) / 2;
    int32_t D = 0;
    // Peaks of 30 and 20 give T = 15, and of 100 positions more than 25 must differ by at least
    // that for a 1. A stroke running straight across the gap stands at the same place in both
    // slices and cancels out.
    for (int32_t i = 0; i < n; ++i) D += std::abs(a[i] - b[i]) >= T;
    return 4 * D > n ? 1 : 0;
}

// Searches square rings around the point, nearest first, and returns 1 at the first hit. The point
// itself is not examined, and with a step above 1 the pixels between the rings are passed over.
int32_t FLRInkNearPoint(const KTImage *image, const int32_t point[2], int32_t distanceMm, int32_t step, uint8_t mask,
                        int32_t mode) {
    if (image == nullptr || image->data == nullptr || point == nullptr) return 0;
    auto R = static_cast<int64_t>(image->xres * static_cast<double>(distanceMm) / 25.4 + 0.5);
    // R turns from pixels into rings: 5 mm at 300 dpi are 59 pixels, or 29 rings at step 2, the
    // last one 58 pixels out. Step 0 acts as 1, while a negative step leaves R below 1 and gives
    // 0.
    if (step != 0) R /= step;
    if (R < 1) return 0;
    const int64_t s = step != 0 ? step : 1;
    const int64_t px = point[0], py = point[1];
    bool topOn = true, bottomOn = true, leftOn = true, rightOn = true;
    auto counted = [&](int64_t x, int64_t y) {
        if (x < 0 || y < 0 || x >= image->width || y >= image->height) return false;
        const uint8_t p = image->data[y * image->bytesPerLine + x];
        // Mode 1 also counts pixels of value 0, which no mask can select.
        return (p & mask) != 0 || (mode == 1 && p == 0);
    };
    for (int64_t i = 1; i <= R; ++i) {
        int64_t top = py - i * s, bottom = py + i * s, left = px - i * s, right = px + i * s;
        // The flags are copied before the clipping, so a side that has just left the page is still
        // examined along the edge in this ring.
        bool topNow = topOn, bottomNow = bottomOn, leftNow = leftOn, rightNow = rightOn;
        // A side that leaves the image is pulled back to its edge once, then no longer examined.
        if (top < 0) top = 0, topOn = false;
        if (bottom > image->height - 1) bottom = image->height - 1, bottomOn = false;
        if (left < 0) left = 0, leftOn = false;
        if (right > image->width - 1) right = image->width - 1, rightOn = false;
        for (int64_t x = left; x <= right; ++x) {
            if (topNow && counted(x, top)) return 1;
            if (bottomNow && counted(x, bottom)) return 1;
        }
        for (int64_t y = top + 1; y <= bottom; ++y) {
            if (leftNow && counted(left, y)) return 1;
            if (rightNow && counted(right, y)) return 1;
        }
    }
    return 0;
}

// Finds the mark that most often touches pixels of the given value inside rect, by their four
// direct neighbours. A marked pixel touching several of them is counted once for each, so long
// contact outweighs short. FLR_PAPER is the answer when no marked neighbour is met.
uint8_t FLRDominantNeighbourMark(const KTImage *image, const int32_t rect[4], uint8_t value, uint8_t markMask) {
    if (image == nullptr || image->data == nullptr || rect == nullptr) return FLR_PAPER;
    struct Tally {
        uint8_t value;
        int64_t count;
    } tally[8];
    int n = 0;
    auto at = [&](int64_t x, int64_t y) { return image->data[y * image->bytesPerLine + x]; };
    const int32_t left = rect[0] < 0 ? 0 : rect[0], top = rect[2] < 0 ? 0 : rect[2];
    const int32_t right = rect[1] >= image->width ? image->width - 1 : rect[1];
    const int32_t bottom = rect[3] >= image->height ? image->height - 1 : rect[3];
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = left; x <= right; ++x) {
            if (at(x, y) != value) continue;
            const int32_t nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4; ++k) {
                // Neighbours may lie outside rect as long as they are on the page, so marks just
                // beyond its border count too.
                if (nx[k] < 0 || ny[k] < 0 || nx[k] >= image->width || ny[k] >= image->height) continue;
                const uint8_t v = at(nx[k], ny[k]);
                if ((v & markMask) == 0 || v == value) continue;
                int i = 0;
                while (i < n && tally[i].value != v) ++i;
                // A ninth distinct mark finds the table full and is dropped, while the eight
                // already there go on counting.
                if (i < n)
                    ++tally[i].count;
                else if (n < 8)
                    tally[n++] = Tally{v, 1};
            }
        }
    if (n == 0) return FLR_PAPER;
    int best = 0;
    // The strict comparison leaves a tie with the mark met first in row order.
    for (int i = 1; i < n; ++i)
        if (tally[i].count > tally[best].count) best = i;
    return tally[best].value;
}

namespace {

// Readies v for the given number of zeroed 32-bit counters, reusing its buffer when that is large
// enough. iDataNumber is set before the checks, so it is meaningful only after KT_SUCCESS.
int32_t PrepareSkewRecord(KTVector *v, int64_t entries) {
    v->iDataNumber = static_cast<int32_t>(entries);
    const int64_t bytes = entries * 4;
    // Stopping at half of INT32_MAX leaves room for the larger request in mode 2, six bytes per
    // entry instead of four.
    if (bytes > INT32_MAX / 2) return KT_LOWMEMORY;
    if (v->capacity < bytes || v->cpBuf == nullptr) {
        void *p;
        if (v->allocMode == 1)
            p = KTAllocPlusHalf(FLR_SLOT, v->cpBuf, bytes, KT_ZERO, v->scopeKey);
        else if (v->allocMode == 2)
            p = AllocateMemory(v->cpBuf, static_cast<size_t>(entries) * 6, KT_ZERO);
        else
            return KT_INVALIDDATA;
        if (p == nullptr) return KT_LOWMEMORY;
        v->cpBuf = p;
        v->capacity = static_cast<int32_t>(bytes);
    }
    // A reused buffer still holds earlier counts, and the projection only adds to what it finds.
    memset(v->cpBuf, 0, static_cast<size_t>(bytes));
    return KT_SUCCESS;
}

}  // namespace

// Counts the pixels of value along slanted rays, and in a second profile the line pixels touching
// them. An axes value of 1 asks for the profile over columns, 2 for the one over rows, 3 for both.
// A rectangle reaching off the page is refused, not clipped.
int32_t FLRSkewedProjection(const KTImage *image, const int32_t rect[4], int32_t angle, uint8_t value,
                            KTVector *horProfile, KTVector *rowShifts, KTVector *horMarked, KTVector *verProfile,
                            KTVector *colShifts, KTVector *verMarked, int32_t axes) {
    if ((axes & 1) && (horProfile == nullptr || rowShifts == nullptr)) return KT_PARAERROR;
    if ((axes & 1) && horMarked == nullptr) return KT_PARAERROR;
    if ((axes & 2) && (verProfile == nullptr || colShifts == nullptr || verMarked == nullptr)) return KT_PARAERROR;
    if ((axes & 3) == 0) return KT_SUCCESS;
    if (image == nullptr || image->data == nullptr || rect == nullptr) return KT_PARAERROR;
    const int32_t left = rect[0], right = rect[1], top = rect[2], bottom = rect[3];
    if (left < 0 || top < 0 || right >= image->width || bottom >= image->height || left > right || top > bottom)
        return KT_PARAERROR;
    const uint64_t own = KT_OWN_KEY();
    KTScope scope(FLR_SLOT, own);
    const int32_t a = KTNormaliseAngle(angle);
    // V is the steep and H the flat one of two perpendicular directions, whichever was passed:
    // 2000 and 92000 both give V = 92000 and H = 2000. Rays therefore shift by at most one pixel
    // per row or column.
    const int32_t V = (a >= 45000 && a < 135000) ? a : (a + 90000) % 180000;
    const int32_t H = (V + 90000) % 180000;
    const int32_t w = right - left + 1, h = bottom - top + 1;
    auto px = [&](int64_t x, int64_t y) { return image->data[y * image->bytesPerLine + x]; };
    auto nextToInk = [&](int64_t x, int64_t y) {
        return (x > 0 && px(x - 1, y) == value) || (x + 1 < image->width && px(x + 1, y) == value) ||
               (y > 0 && px(x, y - 1) == value) || (y + 1 < image->height && px(x, y + 1) == value);
    };
    // Shifts by the fixed-point accumulator: start -/+ round(m * step / 100000).
    auto fillShifts = [](int32_t *out, int32_t n, int64_t step, int64_t start, bool down) {
        // Starting one step back leaves the first entry unshifted. With step 3492, about 2
        // degrees, entry 14 stands at 48888 and stays 0, while entry 15 stands at 52380 and rounds
        // to 1. A step is at most 100000, so one carry per entry is enough.
        int64_t acc = -step, k = 0;
        for (int32_t m = 0; m < n; ++m) {
            acc += step;
            if (acc > 99999) {
                acc -= 100000;
                ++k;
            }
            const int64_t kk = acc >= 50000 ? k + 1 : k;
            out[m] = static_cast<int32_t>(down ? start - kk : kk);
        }
    };
    if (axes & 1) {
        int64_t d = 0, start = 0;
        if (V != 90000) {
            // The drift over the height sets the number of extra bins. With h = 1000, V = 88000
            // gives d = 35 and shifts falling from 35 to 0; V = 92000 also gives 35, but the
            // shifts rise from 0.
            const double q = h / TanDeg(V / 1000.0);
            if (q >= 0) {
                d = static_cast<int64_t>(q + 0.5);
                start = d;
            } else {
                d = static_cast<int64_t>(0.5 - q);
            }
        }
        int32_t r = PrepareSkewRecord(horProfile, w + d);
        // Both profiles get the same length because one index serves them both.
        if (r == KT_SUCCESS) r = PrepareSkewRecord(horMarked, w + d);
        if (r == KT_SUCCESS) r = PrepareSkewRecord(rowShifts, h);
        if (r != KT_SUCCESS) return r;
        int32_t *sh = rowShifts->as<int32_t>();
        if (V != 90000)
            fillShifts(sh, h, static_cast<int64_t>(100000 / std::fabs(TanDeg(V / 1000.0))), start, V < 90000);
        int32_t *prof = horProfile->as<int32_t>(), *marked = horMarked->as<int32_t>();
        const int64_t bins = w + d;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const int64_t idx = V == 90000 ? x : int64_t{sh[y]} + x;
                // d and the shifts are rounded separately, so the index is checked before it is
                // used.
                if (idx < 0 || idx >= bins) continue;
                const uint8_t p = px(left + x, top + y);
                // A line pixel is counted only next to a pixel of value, so a line standing clear
                // of the object adds nothing.
                if (p == value) ++prof[idx];
                else if ((p == FLR_LINE_REMOVED || p == FLR_LINE_KEPT) && nextToInk(left + x, top + y)) ++marked[idx];
            }
        if (V == 90000) memset(sh, 0, static_cast<size_t>(h) * 4);
    }
    if (axes & 2) {
        int64_t d = 0, start = 0;
        if (H != 0) {
            // Here the drift runs over the width and grows with the tangent itself. At H = 2000 a
            // stroke sinking one row in about 29 columns stays in one bin, since the shift drops
            // at the same rate.
            const double q = w * TanDeg(H / 1000.0);
            if (q >= 0) {
                d = static_cast<int64_t>(q + 0.5);
                start = d;
            } else {
                d = static_cast<int64_t>(0.5 - q);
            }
        }
        int32_t r = PrepareSkewRecord(verProfile, h + d);
        if (r == KT_SUCCESS) r = PrepareSkewRecord(verMarked, h + d);
        if (r == KT_SUCCESS) r = PrepareSkewRecord(colShifts, w);
        if (r != KT_SUCCESS) return r;
        int32_t *sh = colShifts->as<int32_t>();
        if (H != 0) fillShifts(sh, w, static_cast<int64_t>(std::fabs(TanDeg(H / 1000.0)) * 100000), start, H < 45000);
        int32_t *prof = verProfile->as<int32_t>(), *marked = verMarked->as<int32_t>();
        const int64_t bins = h + d;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const int64_t idx = H == 0 ? y : int64_t{y} + sh[x];
                if (idx < 0 || idx >= bins) continue;
                const uint8_t p = px(left + x, top + y);
                if (p == value) ++prof[idx];
                else if ((p == FLR_LINE_REMOVED || p == FLR_LINE_KEPT) && nextToInk(left + x, top + y)) ++marked[idx];
            }
        // For a straight projection the caller still gets one shift per column, each of them zero.
        if (H == 0) memset(sh, 0, static_cast<size_t>(w) * 4);
    }
    return KT_SUCCESS;
}
