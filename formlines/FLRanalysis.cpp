/*
 * FLRanalysis.cpp - the band steps of form-line removal that the passes
 * repeat on both axes: a profile's working copy, its candidate mask (counts
 * above a threshold, widened on each side), the walk over its bands, the
 * band and gap lists, and, for objects whose bands run side by side (the
 * lines of a table), the clean stretches between the bands: probe lines in
 * the gaps, their ink-free runs, the stretches where every band is solid
 * and no gap holds ink (between the strokes at a one-pixel line, not where
 * a stroke's bar lies along it), and the way back from the straightened
 * image to page coordinates.
 *
 * Direction 1 is horizontal lines (bands are ranges of rows), direction 2
 * vertical lines (ranges of columns).
 */
#include <cstdlib>
#include <cstring>
#include <utility>

#include "formlines/FLRLib.h"

FLRSpan FLRSpanOf(const KTBlockItem *item) {
    FLRSpan s;
    memcpy(&s, item->payload, sizeof s);
    return s;
}

void FLRSetSpan(KTBlockItem *item, FLRSpan span) { memcpy(item->payload, &span, sizeof span); }

namespace {

bool AddSpan(KTBlockList *list, FLRSpan s, bool second = false) {
    KTBlockItem *it = second ? KTBlockListAdd2(FLR_SLOT, list, 2, 0, nullptr) : KTBlockListAdd(FLR_SLOT, list, 2, 0, nullptr);
    if (it == nullptr) return false;
    FLRSetSpan(it, s);
    return true;
}

int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }

const KTVector *MaskOf(const flr_s_Object *o, int32_t kind) {
    return kind == 1 ? &o->sCandidateMaskHor : kind == 2 ? &o->sCandidateMaskVer : nullptr;
}

bool InImage(const KTImage *img, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < img->width && y < img->height;
}

uint8_t Pixel(const KTImage *img, int32_t x, int32_t y) { return img->data[int64_t{y} * img->bytesPerLine + x]; }

}  // namespace

/* ---- Profiles and masks ------------------------------------------------------------- */

namespace {

int32_t CopyProfile(const KTVector &src, KTVector &copy) {
    if (src.capacity > copy.capacity) {
        void *p = KTAllocPlusHalf(FLR_SLOT, copy.cpBuf, src.capacity, 0, copy.scopeKey);
        if (p == nullptr) return KT_LOWMEMORY;
        copy.cpBuf = p;
        copy.capacity = src.capacity;
    }
    copy.iDataNumber = src.iDataNumber;
    if (src.capacity > 0 && src.cpBuf) memcpy(copy.cpBuf, src.cpBuf, static_cast<size_t>(src.capacity));
    return KT_SUCCESS;
}

}  // namespace

int32_t FLRCopyProfileHor(flr_s_Object *object) {
    if (object == nullptr) return KT_PARAERROR;
    return CopyProfile(object->sProjectToHorAxis, object->sFilteredHorAxis);
}

int32_t FLRCopyProfile(flr_s_Object *object, int32_t kind) {
    if (object == nullptr) return KT_PARAERROR;
    if (kind == 1) return FLRCopyProfileHor(object);
    if (kind == 2) return CopyProfile(object->sProjectToVerAxis, object->sFilteredVerAxis);
    return KT_PARAERROR;
}

int32_t FLRProfileToMask(const KTVector *profile, KTVector *mask, int32_t threshold, int32_t before, int32_t after) {
    if (profile == nullptr || mask == nullptr || before < 0 || after < 0) return KT_PARAERROR;
    const int32_t n = profile->iDataNumber;
    if (profile->cpBuf == nullptr || n < 0 || profile->capacity < int64_t{n} * 4) return KT_INVALIDDATA;
    if (n == 0) return KT_NOACTION;
    mask->iDataNumber = n;
    if (mask->capacity < n || mask->cpBuf == nullptr) {
        void *p;
        if (mask->allocMode == 1)
            p = KTAllocPlusHalf(FLR_SLOT, mask->cpBuf, n, KT_ZERO, mask->scopeKey);
        else if (mask->allocMode == 2)
            p = AllocateMemory(mask->cpBuf, static_cast<size_t>(n) + static_cast<size_t>(n) / 2, KT_ZERO);
        else
            return KT_INVALIDDATA;
        if (p == nullptr) return KT_LOWMEMORY;
        mask->cpBuf = p;
        mask->capacity = n;
    }
    auto *m = mask->as<uint8_t>();
    const int32_t *p = profile->as<int32_t>();
    memset(m, 0, static_cast<size_t>(n));
    if (before != 0 && after != 0 && int64_t{n} <= int64_t{after} + before + 1) {
        bool any = false;
        for (int32_t i = 0; i < n && !any; ++i) any = p[i] > threshold;
        if (any) memset(m, 1, static_cast<size_t>(n));
        return KT_SUCCESS;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (p[i] <= threshold) continue;
        const int64_t lo = int64_t{i} - before < 0 ? 0 : int64_t{i} - before;
        const int64_t hi = int64_t{i} + after > n - 1 ? n - 1 : int64_t{i} + after;
        for (int64_t k = lo; k <= hi; ++k) m[k] = 1;
    }
    return KT_SUCCESS;
}

int32_t FLRNextBand(const flr_s_Object *object, int32_t start, int32_t *first, int32_t *last, int32_t kind) {
    if (first) *first = -1;
    if (last) *last = -1;
    if (object == nullptr || first == nullptr || last == nullptr) return KT_PARAERROR;
    const KTVector *mask = MaskOf(object, kind);
    if (mask == nullptr) return KT_PARAERROR;
    const int32_t n = mask->cpBuf ? Min(mask->iDataNumber, mask->capacity) : 0;
    const uint8_t *m = mask->as<uint8_t>();
    int32_t j = start < 0 ? 0 : start;
    while (j < n && m[j] != 1) ++j;
    if (j >= n) return KT_SUCCESS;
    *first = j;
    while (j + 1 < n && m[j + 1] == 1) ++j;
    *last = j;
    return KT_SUCCESS;
}

int32_t FLRBandAndGapLists(const flr_s_Object *object, const int32_t limit[4], KTBlockList *bands,
                           KTBlockList *gaps, int32_t direction) {
    if (object == nullptr || limit == nullptr || bands == nullptr || gaps == nullptr) return KT_PARAERROR;
    if (direction != 1 && direction != 2) return KT_PARAERROR;
    KTBlockListReset(bands);
    KTBlockListReset(gaps);
    const int32_t count = direction == 1 ? object->iNumOfCandidateLines_ProjectToVerAxis
                                         : object->iNumOfCandidateLines_ProjectToHorAxis;
    if (count == 0) return direction == 1 ? KT_NOACTION : KT_SUCCESS;
    const int32_t kind = direction == 1 ? 2 : 1;
    const int32_t low = direction == 1 ? limit[2] : limit[0], high = direction == 1 ? limit[3] : limit[1];
    auto failure = [](const KTBlockList *list) { return list->iItemNumber < 10 ? -6 : KT_LOWMEMORY; };
    int32_t next = 0;
    FLRSpan firstBand{-1, -1}, lastBand{-1, -1};
    for (int32_t i = 0; i < count; ++i) {
        FLRSpan b;
        FLRNextBand(object, next, &b.first, &b.last, kind);
        if (b.first < 0) break;   // fewer bands in the mask than counted
        if (!AddSpan(bands, b, true)) return failure(bands);
        if (i == 0) firstBand = b;
        lastBand = b;
        next = b.last + 1;
    }
    if (firstBand.first < 0) return direction == 1 ? KT_NOACTION : KT_SUCCESS;
    if (direction == 1 && (high < firstBand.first || lastBand.last < low)) return KT_INVALIDDATA;
    if (low < firstBand.first && !AddSpan(gaps, {low, firstBand.first - 1}, true)) return failure(gaps);
    FLRSpan prev{-1, -1};
    bool have = false;
    for (const KTBlockItem *it = bands->pFirstItem; it; it = it->next) {
        const FLRSpan b = FLRSpanOf(it);
        if (have && !AddSpan(gaps, {prev.last + 1, b.first - 1}, true)) return failure(gaps);
        prev = b;
        have = true;
    }
    if (high > lastBand.last && !AddSpan(gaps, {lastBand.last + 1, high}, true)) return failure(gaps);
    return KT_SUCCESS;
}

int32_t FLRMarkedOnBothLines(const KTImage *image, const int32_t rect[4], int32_t direction) {
    if (image == nullptr || rect == nullptr || image->data == nullptr) return 0;
    const int32_t left = rect[0], right = rect[1], top = rect[2], bottom = rect[3];
    if (!InImage(image, left, top) || !InImage(image, right, bottom)) return 0;
    auto column = [&](int32_t x) {
        for (int32_t y = top; y <= bottom; ++y)
            if (Pixel(image, x, y) == FLR_LINE_REMOVED) return true;
        return false;
    };
    auto row = [&](int32_t y) {
        for (int32_t x = left; x <= right; ++x)
            if (Pixel(image, x, y) == FLR_LINE_REMOVED) return true;
        return false;
    };
    if (direction == 1) return (bottom >= top && column(left) && column(right)) ? 1 : 0;
    if (direction == 2) return (right >= left && row(top) && row(bottom)) ? 1 : 0;
    return 0;
}

/* ---- Clean stretches between bands --------------------------------------------------- */

int32_t FLRRunsToSegments(int32_t base, const uint8_t *pixels, int32_t n, int32_t step, uint8_t value, int32_t mode,
                          int32_t minLength, KTBlockList *list) {
    if (mode != 1 && mode != 2) return KT_PARAERROR;
    if (pixels == nullptr || list == nullptr || n <= 0) return KT_SUCCESS;
    auto inRun = [&](int32_t i) {
        const uint8_t p = pixels[int64_t{i} * step];
        return mode == 1 ? p == value : p != value;
    };
    int32_t i = 0;
    while (i < n) {
        if (!inRun(i)) {
            ++i;
            continue;
        }
        int32_t j = i;
        while (j + 1 < n && inRun(j + 1)) ++j;
        const int32_t len = j - i + 1;
        const bool atEnd = j == n - 1;
        if ((atEnd && len > minLength) || (!atEnd && len >= minLength)) {
            if (!AddSpan(list, {base + i, base + j})) return KT_LOWMEMORY;
        }
        i = j + 1;
    }
    return KT_SUCCESS;
}

namespace {

// The probe runs free of ink of at least `m` pixels (FLRGapProbeRuns with the
// minimum given).
int32_t ProbeRuns(const KTImage *image, const int32_t range[4], const KTBlockList *bands, uint8_t value, int32_t m,
                  int32_t direction, KTBlockList *first, KTBlockList *second) {
    if (bands == nullptr || bands->iItemNumber == 0) return KT_NOACTION;
    if (direction != 1 && direction != 2) return KT_SUCCESS;
    if (image == nullptr || range == nullptr || first == nullptr || second == nullptr) return KT_PARAERROR;
    const uint32_t count = bands->iItemNumber;
    FLRSpan b[4] = {};
    int k = 0;
    for (const KTBlockItem *it = bands->pFirstItem; it && k < 4; it = it->next) b[k++] = FLRSpanOf(it);
    const int32_t low = direction == 1 ? range[2] : range[0], high = direction == 1 ? range[3] : range[1];
    int32_t p1, p2;
    if (count == 1) {
        if (b[0].first - low < high - b[0].last) {
            p1 = (2 * b[0].last + high) / 3;
            p2 = (2 * high + b[0].last) / 3;
        } else {
            p1 = (2 * low + b[0].first) / 3;
            p2 = (2 * b[0].first + low) / 3;
        }
    } else if (count == 3) {
        p1 = (2 * b[0].last + b[1].first) / 3;
        p2 = (2 * b[2].first + b[1].last) / 3;
    } else if (count == 4) {
        const int32_t g01 = b[1].first - b[0].last, g12 = b[2].first - b[1].last, g23 = b[3].first - b[2].last;
        p1 = (2 * b[0].last + b[1].first) / 3;
        if (g23 < g01 && g23 < g12)
            p2 = (2 * b[1].first + b[0].last) / 3;
        else if (g12 < g01 && g12 < g23)
            p2 = (2 * b[2].first + b[1].last) / 3;
        else if (g01 < g12 && g01 < g23)
            p2 = (2 * b[1].first + b[0].last) / 3;
        else
            return KT_SUCCESS;   // no strictly smallest gap: no probe
    } else {
        p1 = (2 * b[0].last + b[1].first) / 3;
        p2 = (2 * b[1].first + b[0].last) / 3;
    }
    const int32_t p[2] = {p1, p2};
    KTBlockList *lists[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        if (direction == 1) {
            if (!InImage(image, range[0], p[i]) || !InImage(image, range[1], p[i])) continue;
            FLRRunsToSegments(range[0], image->data + int64_t{p[i]} * image->bytesPerLine + range[0],
                              range[1] - range[0] + 1, 1, value, 2, m, lists[i]);
        } else {
            if (!InImage(image, p[i], range[2]) || !InImage(image, p[i], range[3])) continue;
            FLRRunsToSegments(range[2], image->data + int64_t{range[2]} * image->bytesPerLine + p[i],
                              range[3] - range[2] + 1, image->bytesPerLine, value, 2, m, lists[i]);
        }
    }
    return KT_SUCCESS;
}

}  // namespace

int32_t FLRGapProbeRuns(const KTImage *image, const int32_t range[4], const KTBlockList *bands, uint8_t value,
                        const flr_s_Params *params, const flr_s_Control *control, int32_t direction,
                        KTBlockList *first, KTBlockList *second) {
    if (bands == nullptr || bands->iItemNumber == 0) return KT_NOACTION;
    if (direction != 1 && direction != 2) return KT_SUCCESS;
    if (params == nullptr || control == nullptr) return KT_PARAERROR;
    return ProbeRuns(image, range, bands, value, Max(params->iMinLineLength, control->iMinLineLength), direction,
                     first, second);
}

int32_t FLRIntersectSegments(const KTBlockList *a, const KTBlockList *b, KTBlockList *out) {
    if (a == nullptr || b == nullptr || out == nullptr) return KT_PARAERROR;
    for (const KTBlockItem *x = a->pFirstItem; x; x = x->next) {
        const FLRSpan sa = FLRSpanOf(x);
        for (const KTBlockItem *y = b->pFirstItem; y; y = y->next) {
            const FLRSpan sb = FLRSpanOf(y);
            if (sa.last >= sb.first && sb.last >= sa.first &&
                !AddSpan(out, {Max(sa.first, sb.first), Min(sa.last, sb.last)}))
                return KT_LOWMEMORY;
        }
    }
    return KT_SUCCESS;
}

int32_t FLRSolidBandSegments(const KTImage *image, uint8_t value, const KTBlockList *segments,
                             const KTBlockList *bands, KTBlockList *out, int32_t direction) {
    if (direction != 1 && direction != 2) return KT_PARAERROR;
    if (image == nullptr || segments == nullptr || bands == nullptr || out == nullptr) return KT_PARAERROR;
    for (const KTBlockItem *si = segments->pFirstItem; si; si = si->next) {
        const FLRSpan s = FLRSpanOf(si);
        const int64_t L = int64_t{s.last} - s.first + 1;
        const int64_t hi = L - 8 < 8 * L / 10 ? L - 8 : 8 * L / 10;
        const int64_t lo = L - 8 < 4 * L / 10 ? L - 8 : 4 * L / 10;
        bool all = true;
        for (const KTBlockItem *bi = bands->pFirstItem; bi && all; bi = bi->next) {
            const FLRSpan b = FLRSpanOf(bi);
            int32_t solid = 0, halfSolid = 0;
            for (int32_t line = b.first; line <= b.last; ++line) {
                int64_t c = 0;
                for (int32_t pos = s.first; pos <= s.last; ++pos) {
                    const int32_t x = direction == 1 ? pos : line, y = direction == 1 ? line : pos;
                    if (InImage(image, x, y) && (Pixel(image, x, y) & value)) ++c;
                }
                if (c >= hi)
                    ++solid;
                else if (c >= lo)
                    ++halfSolid;
            }
            const int32_t half = (b.last - b.first + 1) / 2;
            all = solid >= half || (solid > 0 && solid + halfSolid >= half);
        }
        if (all && !AddSpan(out, s)) return KT_LOWMEMORY;
    }
    return KT_SUCCESS;
}

int32_t FLRZeroRunsToSegments(KTBlockList *list, int32_t base, const KTVector *counts) {
    if (list == nullptr || counts == nullptr) return KT_PARAERROR;
    KTBlockListReset(list);
    const int32_t n = counts->cpBuf ? Min(counts->iDataNumber, counts->capacity / 2) : 0;
    const auto *c = counts->as<uint16_t>();
    int32_t i = 0;
    while (i < n) {
        if (c[i] != 0) {
            ++i;
            continue;
        }
        int32_t j = i;
        while (j + 1 < n && c[j + 1] == 0) ++j;
        if (!AddSpan(list, {base + i, base + j}, true)) return KT_LOWMEMORY;
        i = j + 1;
    }
    return KT_SUCCESS;
}

int32_t FLRCleanGapStretches(const KTImage *image, const int32_t range[4], const KTBlockList *gaps,
                             KTBlockList *segments, KTVector *counts, uint8_t value, int32_t direction) {
    if (counts == nullptr || (counts->allocMode != 1 && counts->allocMode != 2)) return KT_INVALIDDATA;
    if (segments == nullptr || segments->iItemNumber == 0) return KT_NOACTION;
    if (direction != 1 && direction != 2) return KT_SUCCESS;
    if (image == nullptr || range == nullptr || gaps == nullptr) return KT_PARAERROR;
    const int32_t low = direction == 1 ? range[0] : range[2], high = direction == 1 ? range[1] : range[3];
    const int64_t n = int64_t{high} - low + 1;
    if (n <= 0 || n > INT32_MAX / 2) return KT_PARAERROR;
    if (counts->capacity < 2 * n || counts->cpBuf == nullptr) {
        void *p = counts->allocMode == 1 ? KTAllocPlusHalf(FLR_SLOT, counts->cpBuf, 2 * n, 0, counts->scopeKey)
                                         : AllocateMemory(counts->cpBuf, static_cast<size_t>(3 * n), 0);
        if (p == nullptr) return KT_LOWMEMORY;
        counts->cpBuf = p;
        counts->capacity = static_cast<int32_t>(2 * n);
    }
    counts->iDataNumber = static_cast<int32_t>(n);
    auto *c = counts->as<uint16_t>();
    for (const KTBlockItem *gi = gaps->pFirstItem; gi; gi = gi->next) {
        if (segments->iItemNumber == 0) break;   // an empty list stays empty
        const FLRSpan g = FLRSpanOf(gi);
        for (int64_t i = 0; i < n; ++i) c[i] = 0xFFFF;
        for (const KTBlockItem *si = segments->pFirstItem; si; si = si->next) {
            const FLRSpan s = FLRSpanOf(si);
            for (int32_t pos = Max(s.first, low); pos <= Min(s.last, high); ++pos) {
                uint16_t ink = 0;
                for (int32_t line = g.first + 1; line <= g.last - 1; ++line) {
                    const int32_t x = direction == 1 ? pos : line, y = direction == 1 ? line : pos;
                    if (InImage(image, x, y) && Pixel(image, x, y) == value && ink < 0xFFFE) ++ink;
                }
                c[pos - low] = ink;
            }
        }
        const int32_t r = FLRZeroRunsToSegments(segments, low, counts);
        if (r != KT_SUCCESS) return r;
    }
    return KT_SUCCESS;
}

int32_t FLRBandRectToPage(const flr_s_Object *object, const KTImage *page, const int32_t in[4], int32_t out[4],
                          const KTVector *firstShifts, const KTVector *secondShifts, int32_t direction) {
    if (direction != 1 && direction != 2) return KT_PARAERROR;
    if (object == nullptr || page == nullptr || in == nullptr || out == nullptr || firstShifts == nullptr ||
        secondShifts == nullptr)
        return KT_PARAERROR;
    const int32_t *S = firstShifts->as<int32_t>(), *A = secondShifts->as<int32_t>();
    const int32_t sCount = firstShifts->cpBuf ? firstShifts->iDataNumber : 0;
    const int32_t aCount = secondShifts->cpBuf ? secondShifts->iDataNumber : 0;
    auto a = [&](int32_t i) { return i >= 0 && i < aCount ? A[i] : 0; };
    auto s = [&](int32_t k) {
        if (sCount <= 0) return 0;
        return S[k < 0 ? 0 : k >= sCount ? sCount - 1 : k];
    };
    const int32_t x0 = in[0], y0 = in[1], x1 = in[2], y1 = in[3];
    int32_t ox0, oy0, ox1, oy1;
    if (direction == 1) {
        const int32_t aHi = Max(a(y0), a(y1)), aLo = Min(a(y0), a(y1));
        ox0 = x0 - aHi;
        ox1 = x1 - aLo;
        const int32_t cols[4] = {x0 - aHi, x0 - aLo, x1 - aHi, x1 - aLo};
        oy0 = INT32_MAX;
        oy1 = INT32_MIN;
        for (int32_t k : cols) {
            oy0 = Min(oy0, y0 - s(k));
            oy1 = Max(oy1, y1 - s(k));
        }
    } else {
        const int32_t aHi = Max(a(x0), a(x1)), aLo = Min(a(x0), a(x1));
        oy0 = y0 - aHi;
        oy1 = y1 - aLo;
        const int32_t rows[4] = {y0 - aHi, y0 - aLo, y1 - aHi, y1 - aLo};
        ox0 = INT32_MAX;
        ox1 = INT32_MIN;
        for (int32_t k : rows) {
            ox0 = Min(ox0, x0 - s(k));
            ox1 = Max(ox1, x1 - s(k));
        }
    }
    out[0] = Max(ox0 + object->iLeft, 0);
    out[1] = Max(oy0 + object->iTop, 0);
    out[2] = Min(ox1 + object->iLeft, page->width - 1);
    out[3] = Min(oy1 + object->iTop, page->height - 1);
    return KT_SUCCESS;
}

/* ---- Line stretches of grouped bands ------------------------------------------------------ */

int32_t FLRProjectLength(int32_t length, int32_t angle) {
    int32_t a = angle >= 0 ? angle % 180000 : angle % 180000 + 180000;
    if (a >= 45000 && a < 135000) a -= 90000;
    const auto v = static_cast<int64_t>(length * CosDeg(a / 1000.0) + 0.5);
    return static_cast<int32_t>(v < 0 ? -v : v);
}

namespace {

// The extent of the stretch and of every stretch chained to it by gaps of
// at most `reach` (a rule that strokes cross often is cut into pieces
// shorter than a line): the length decided on is that of the whole chain.
void ChainExtent(const KTBlockItem *stretch, const KTBlockItem *first, int32_t reach, int64_t *start, int64_t *end) {
    const FLRSpan s = FLRSpanOf(stretch);
    *start = s.first;
    *end = s.last;
    for (bool grew = true; grew;) {
        grew = false;
        for (const KTBlockItem *it = first; it; it = it->next) {
            const FLRSpan t = FLRSpanOf(it);
            if (t.last < *start && *start - t.last <= reach) *start = t.first, grew = true;
            if (t.first > *end && t.first - *end <= reach) *end = t.last, grew = true;
        }
    }
}

}  // namespace

int32_t FLRClassifyStretch(const KTBlockItem *stretch, const KTBlockItem *first, int32_t angle,
                           const flr_s_Params *params, const flr_s_Control *control, int32_t direction,
                           uint8_t *mark) {
    if (stretch == nullptr || params == nullptr || control == nullptr || mark == nullptr) return KT_PARAERROR;
    int64_t start, end;
    ChainExtent(stretch, first, params->iLen3p2mmRound, &start, &end);
    const int32_t minLength =
        FLRProjectLength(control->iMinLineLength == -1 ? params->iMinLineLength : control->iMinLineLength, angle);
    if (end - start + 1 < minLength) {
        *mark = FLR_KEPT;
        return FLR_TOO_SHORT;
    }
    *mark = (control->byLineType & direction) ? FLR_LINE_REMOVED : FLR_LINE_KEPT;
    return KT_SUCCESS;
}

namespace {

// The probe stretches `probed` that make pieces of a line, into `out`: those
// a line long where FLRSolidBandSegments found every band solid (`solid`),
// and those shorter where every band holds ink at nine tenths of their
// positions, as the pieces of a crossed rule do whatever its residual skew
// (the solid-line test is meant for whole lines, and a thin rule that steps
// from one line to the next between two crossings fails it).
int32_t LinePieces(const KTImage *image, uint8_t value, const KTBlockList *probed, const KTBlockList *solid,
                   const KTBlockList *bands, int32_t lineLength, int32_t direction, KTBlockList *out) {
    for (const KTBlockItem *it = solid->pFirstItem; it; it = it->next) {
        const FLRSpan s = FLRSpanOf(it);
        if (int64_t{s.last} - s.first + 1 >= lineLength && !AddSpan(out, s)) return KT_LOWMEMORY;
    }
    for (const KTBlockItem *si = probed->pFirstItem; si; si = si->next) {
        const FLRSpan s = FLRSpanOf(si);
        const int64_t L = int64_t{s.last} - s.first + 1;
        if (L >= lineLength) continue;
        bool all = true;
        for (const KTBlockItem *bi = bands->pFirstItem; bi && all; bi = bi->next) {
            const FLRSpan b = FLRSpanOf(bi);
            int64_t covered = 0;
            for (int32_t pos = s.first; pos <= s.last; ++pos) {
                bool ink = false;
                for (int32_t line = b.first; line <= b.last && !ink; ++line) {
                    const int32_t x = direction == 1 ? pos : line, y = direction == 1 ? line : pos;
                    ink = InImage(image, x, y) && (Pixel(image, x, y) & value);
                }
                covered += ink;
            }
            all = 10 * covered >= 9 * L;
        }
        if (all && !AddSpan(out, s)) return KT_LOWMEMORY;
    }
    return KT_SUCCESS;
}

}  // namespace

int32_t FLRPaintBandStretches(KTImage *page, flr_s_Object *object, const KTImage *sheared, const int32_t range[4],
                              const KTVector *shifts, const KTVector *displacements, const FLRBandWorkspace *ws,
                              const flr_s_Params *params, const flr_s_Control *control, const void *,
                              uint8_t value, KTBlockList *bands, KTBlockList *gaps, const void *, int32_t direction) {
    if (page == nullptr || page->data == nullptr || object == nullptr || sheared == nullptr || range == nullptr ||
        shifts == nullptr || displacements == nullptr || ws == nullptr || params == nullptr || control == nullptr ||
        bands == nullptr || gaps == nullptr)
        return KT_PARAERROR;
    const uint64_t own = KT_OWN_KEY();
    KTScope scope(FLR_SLOT, own);
    int32_t r = FLRBandAndGapLists(object, range, bands, gaps, direction);
    if (r != KT_SUCCESS) return r;
    KTBlockList l1, l2, l3;
    KTBlockListInit(&l1, own, 1);
    KTBlockListInit(&l2, own, 1);
    KTBlockListInit(&l3, own, 1);
    // Probe runs from 1 mm on: the pieces of a rule between the strokes that
    // cross it are kept here and joined into their line by FLRClassifyStretch.
    const int32_t lineLength = Max(params->iMinLineLength, control->iMinLineLength);
    ProbeRuns(sheared, range, bands, value, Min(lineLength, Max(1, params->iLen1mmRoundB)), direction, &l1, &l2);
    if (FLRIntersectSegments(&l1, &l2, &l3) != KT_SUCCESS) return KT_LOWMEMORY;
    KTBlockListReset(&l1);
    FLRSolidBandSegments(sheared, value, &l3, bands, &l1, direction);
    KTBlockList l4;
    KTBlockListInit(&l4, own, 1);
    if (LinePieces(sheared, value, &l3, &l1, bands, lineLength, direction, &l4) != KT_SUCCESS) return KT_LOWMEMORY;
    KTBlockListReset(&l2);
    if (FLRIntersectSegments(&l3, &l4, &l2) != KT_SUCCESS) return KT_LOWMEMORY;
    KTVector counts;
    KTSetAllocScope(&counts, own, 1);
    FLRCleanGapStretches(sheared, range, gaps, &l2, &counts, value, direction);
    if (l2.iItemNumber == 0) return KT_SUCCESS;
    const int32_t *S = shifts->as<int32_t>(), *A = displacements->as<int32_t>();
    const bool hor = direction == 1;
    // The object was straightened by two shears at the angle of ws and at
    // that angle plus 90 degrees: a flat angle moves whole columns first
    // (shifts by column, displacements by row of that result), a steep one
    // whole rows first. The tables are reused from object to object, so
    // only the entries of this object's box and sheared frame are its own.
    const int32_t a = KTNormaliseAngle(ws->iAngle);
    const bool rowsFirst = a >= 45000 && a < 135000;
    const int32_t boxW = object->iRight - object->iLeft + 1, boxH = object->iBottom - object->iTop + 1;
    const int32_t sOwn = rowsFirst ? boxH : boxW, aOwn = rowsFirst ? sheared->width : sheared->height;
    const int32_t sCount = shifts->cpBuf ? Min(shifts->iDataNumber, sOwn) : 0;
    const int32_t aCount = displacements->cpBuf ? Min(displacements->iDataNumber, aOwn) : 0;
    // The first shift is indexed along the lines when the first shear moves
    // them across (the order FLRBandRectToPage takes); else it is the
    // other way round, and the page rectangle is the sheared one widened
    // by the tables' whole spread.
    const bool alongFirst = rowsFirst != hor;
    auto spread = [](const int32_t *t, int32_t n, int32_t &lo, int32_t &hi) {
        lo = 0, hi = 0;
        for (int32_t i = 0; i < n; ++i) {
            if (i == 0 || t[i] < lo) lo = t[i];
            if (i == 0 || t[i] > hi) hi = t[i];
        }
    };
    int32_t sLo, sHi, aLo, aHi;
    spread(S, sCount, sLo, sHi);
    spread(A, aCount, aLo, aHi);
    const int32_t bandLow = hor ? range[2] : range[0], bandHigh = hor ? range[3] : range[1];
    // Paints the object pixels of positions first..last whose position across
    // the lines passes acrossOk and whose position along them passes alongOk.
    auto paint = [&](int32_t first, int32_t last, uint8_t mark, auto acrossOk, auto alongOk) {
        const int32_t in[4] = {hor ? first : range[0], hor ? range[2] : first, hor ? last : range[1],
                               hor ? range[3] : last};
        int32_t out[4];
        if (alongFirst) {
            FLRBandRectToPage(object, page, in, out, shifts, displacements, direction);
        } else {
            // Across by the first table, along by the second: aX and aY
            // tell which table moves x and which y.
            const int32_t aX = hor ? 0 : 1, aY = hor ? 1 : 0;
            const int32_t loX = aX ? aLo : sLo, hiX = aX ? aHi : sHi, loY = aY ? aLo : sLo, hiY = aY ? aHi : sHi;
            out[0] = Max(in[0] - hiX + object->iLeft, 0);
            out[1] = Max(in[1] - hiY + object->iTop, 0);
            out[2] = Min(in[2] - loX + object->iLeft, page->width - 1);
            out[3] = Min(in[3] - loY + object->iTop, page->height - 1);
        }
        for (int32_t y = out[1]; y <= out[3]; ++y) {
            for (int32_t x = out[0]; x <= out[2]; ++x) {
                uint8_t &p = page->data[int64_t{y} * page->bytesPerLine + x];
                if ((p & value) == 0) continue;
                const int32_t ox = x - object->iLeft, oy = y - object->iTop;
                const int32_t i1 = rowsFirst ? oy : ox;
                if (i1 < 0 || i1 >= sCount) continue;
                // The first shear moves x by row (rows first) or y by column.
                const int32_t x1 = rowsFirst ? ox + S[i1] : ox, y1 = rowsFirst ? oy : oy + S[i1];
                const int32_t i2 = rowsFirst ? x1 : y1;
                if (i2 < 0 || i2 >= aCount) continue;
                const int32_t x2 = rowsFirst ? x1 : x1 + A[i2], y2 = rowsFirst ? y1 + A[i2] : y1;
                const int32_t b = hor ? y2 : x2;  // position across the lines
                if (b < bandLow || b > bandHigh || !acrossOk(b)) continue;
                const int32_t pos = hor ? x2 : y2;  // position along the stretch
                if (pos < first || pos > last || !alongOk(pos)) continue;
                p = mark;
                ++object->iLinePixelNumber;
            }
        }
    };
    // A band's mask holds a row on each side of the rows whose counts
    // passed (its widening): the pixel a thin line steps across by. Between
    // two strokes at a one-pixel line, a widening row that is ink from one
    // to the other beside a line row that is ink all along is no step of
    // the line but a stroke's bar lying on it (a letter's bar written over
    // the line): the band is left to the segment tracer there, which keeps
    // the line's place under the strokes and removes only where ink leaves
    // the line on one side.
    auto barFree = [&](int32_t first, int32_t last) {
        auto inkAll = [&](int32_t b, int32_t from, int32_t to) {
            for (int32_t pos = from; pos <= to; ++pos) {
                const int32_t x = hor ? pos : b, y = hor ? b : pos;
                if (!InImage(sheared, x, y) || !(Pixel(sheared, x, y) & value)) return false;
            }
            return true;
        };
        // The answer holds for a whole band: it is kept for the last band asked.
        const KTBlockItem *seen = nullptr;
        bool free = true;
        return [&, inkAll, first, last, seen, free](int32_t b) mutable {
            for (const KTBlockItem *bi = bands->pFirstItem; bi; bi = bi->next) {
                const FLRSpan t = FLRSpanOf(bi);
                if (b < t.first || b > t.last) continue;
                if (bi != seen) {
                    seen = bi;
                    free = t.last - t.first != 2 || !inkAll(t.first + 1, first, last) ||
                           (!inkAll(t.first, first - 1, last + 1) && !inkAll(t.last, first - 1, last + 1));
                }
                return free;
            }
            return false;
        };
    };
    // A stretch as long as a line is painted across its bands and two
    // pixels beside them (a rough edge's pixel and the shear's rounding),
    // not across the whole range: the range also holds the writing beside
    // a skewed line, which is no part of it.
    auto nearBand = [&](int32_t b) {
        for (const KTBlockItem *bi = bands->pFirstItem; bi; bi = bi->next)
            if (b >= FLRSpanOf(bi).first - 2 && b <= FLRSpanOf(bi).last + 2) return true;
        return false;
    };
    // Between two pieces of one line, a position where nothing leaves any
    // band across it holds the line alone (a stroke that crosses the line
    // continues on both sides of it): its band pixels are the line's.
    auto lineAlone = [&](int32_t pos) {
        for (const KTBlockItem *bi = bands->pFirstItem; bi; bi = bi->next) {
            const FLRSpan b = FLRSpanOf(bi);
            for (const int32_t line : {b.first - 1, b.last + 1}) {
                const int32_t x = hor ? pos : line, y = hor ? line : pos;
                if (InImage(sheared, x, y) && (Pixel(sheared, x, y) & value)) return false;
            }
        }
        return true;
    };
    // The stretches of one chain share its class: it is found once a chain.
    int64_t chainStart = 1, chainEnd = 0;
    uint8_t mark = 0;
    bool line = false;
    for (const KTBlockItem *it = l2.pFirstItem; it; it = it->next) {
        const FLRSpan s = FLRSpanOf(it);
        if (s.first < chainStart || s.last > chainEnd) {
            ChainExtent(it, l2.pFirstItem, params->iLen3p2mmRound, &chainStart, &chainEnd);
            line = FLRClassifyStretch(it, l2.pFirstItem, ws->iAngle, params, control, direction, &mark) != FLR_TOO_SHORT;
        }
        if (!line) continue;
        if (s.last - s.first + 1 >= lineLength) paint(s.first, s.last, mark, nearBand, [](int32_t) { return true; });
        else   // a piece between crossings: only where the line lies alone
            paint(s.first, s.last, mark, barFree(s.first, s.last), lineAlone);
        if (it->next == nullptr) continue;
        const FLRSpan t = FLRSpanOf(it->next);
        if (t.first - s.last > 1 && t.first - s.last <= params->iLen3p2mmRound)
            paint(s.last + 1, t.first - 1, mark, barFree(s.last + 1, t.first - 1), lineAlone);
    }
    return KT_SUCCESS;
}
