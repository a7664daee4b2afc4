/*
 * FLRgroups.cpp - the line-group steps run after the object analysis:
 * groups of parallel lines (a barcode's bars recorded as line pools) are
 * measured across their lines for a long periodic run of narrow bars, and
 * the line pixels of a group inside such a run go back to the ink.
 */
#include <cstdlib>
#include <cstring>

#include "formlines/formlines.h"

int32_t FLRBuildLineGroups(const KTImage *, flr_s_PoolList *pools, flr_s_GroupList *groups) {
    if (pools == nullptr || groups == nullptr || pools->pFirst == nullptr) return KT_SUCCESS;
    const uint64_t own = KT_OWN_KEY();
    KTScope scope(FLR_SLOT, own);
    int32_t angles[200];
    int32_t n = 0;
    const flr_s_LinePool &first = pools->pFirst->pool;
    for (const flr_s_LineElement *e = first.pHead; e && n < 200 && n < first.iCount; e = e->next) angles[n++] = e->iAngle;
    qsort(angles, static_cast<size_t>(n), sizeof angles[0], CompareIntAsc);
    FLRGroupListAppend(groups);   // what the group holds beyond its angle list is not settled
    return KT_SUCCESS;
}

int32_t FLRFindProfileRuns(const KTVector *profile, int32_t shortest, int32_t longest, int32_t largestGap,
                           int32_t fewest, flr_s_RangePool *ranges) {
    if (profile == nullptr || ranges == nullptr || profile->cpBuf == nullptr) return KT_SUCCESS;
    const int32_t n = profile->iDataNumber;
    if (n < 1) return KT_SUCCESS;
    const int32_t *p = profile->as<int32_t>();
    int64_t sum = 0, positives = 0;
    for (int32_t i = 0; i < n; ++i)
        if (p[i] > 0) sum += p[i], ++positives;
    if (positives == 0) return KT_SUCCESS;   // no threshold: nothing is recorded
    const int64_t threshold = (2 * sum) / (5 * positives);
    bool open = false;
    int32_t gStart = 0, gEnd = 0, bars = 0;
    flr_s_RangeElement *range = nullptr;
    auto record = [&]() -> int32_t {
        if (range == nullptr) {
            int32_t status = 0;
            range = FLRNewRangeElement(ranges, 2, 0, &status);
            if (range == nullptr) return status;
            range->iLow = gStart;
        }
        range->iHigh = gEnd;
        return KT_SUCCESS;
    };
    auto close = [&]() -> int32_t {
        if (open && bars >= fewest) {
            const int32_t r = record();
            if (r != KT_SUCCESS) return r;
        }
        open = false;
        return KT_SUCCESS;
    };
    int32_t i = 0;
    while (i < n) {
        if (p[i] < threshold) {
            ++i;
            continue;
        }
        const int32_t s = i;
        while (i + 1 < n && p[i + 1] >= threshold) ++i;
        const int32_t L = i - s + 1;
        if (L > longest) {
            const int32_t r = close();
            if (r != KT_SUCCESS) return r;
        } else if (L >= shortest) {
            if (open && s - gEnd > largestGap) {
                const int32_t r = close();
                if (r != KT_SUCCESS) return r;
            }
            if (!open) {
                open = true;
                gStart = s;
                gEnd = s + L - 1;
                bars = 1;
            } else {
                gEnd = i;
                ++bars;
            }
            if (bars >= fewest) {
                const int32_t r = record();
                if (r != KT_SUCCESS) return r;
            }
        }
        i += 2;   // the scan resumes two entries past the bar's last one
    }
    return KT_SUCCESS;
}

int32_t FLRMeasureLineGroups(const KTImage *image, flr_s_GroupList *groups) {
    if (image == nullptr || groups == nullptr) return KT_SUCCESS;
    const uint64_t own = KT_OWN_KEY();
    KTScope scope(FLR_SLOT, own);
    flr_s_FillScratch scratch{};
    FLRFillScratchInit(&scratch, own, 1);
    KTBufferedImage sheared;
    KTSetAllocScope2(&sheared, own, 1);
    KTVector shifts, profile;
    KTSetAllocScope(&shifts, own, 1);
    KTSetAllocScope(&profile, own, 1);
    const int32_t r = image->xres;
    const int32_t mm15 = (r * 15) / 254;
    for (flr_s_LineGroup *g = groups->pFirst; g; g = g->next) {
        const int32_t rect[4] = {g->iLeft, g->iRight, g->iTop, g->iBottom};
        KTShearImage(FLR_SLOT, image, rect, g->iAngle + 90000, &sheared, &shifts, FLR_PAPER);
        const int32_t a = KTNormaliseAngle(g->iAngle);
        const bool steep = a >= 45000 && a < 135000;
        const int32_t rc = steep ? KTShearProjection(FLR_SLOT, image, rect, g->iAngle, 112, 1, nullptr, nullptr,
                                                     &profile, &g->sPositions, 2)
                                 : KTShearProjection(FLR_SLOT, image, rect, g->iAngle, 112, 1, &profile,
                                                     &g->sPositions, nullptr, nullptr, 1);
        if (rc != KT_SUCCESS) return rc;
        KTVector *b = scratch.buffers;
        KTProfileHighPass(FLR_SLOT, &profile, 6, 62, &b[3], &b[2], &b[4], &b[5], &b[6]);
        FLRFindProfileRuns(&profile, (r / 2) / 127, mm15, mm15, 20, &g->ranges);
    }
    return KT_SUCCESS;
}

int32_t FLRRefillLineGroups(KTImage *image, flr_s_GroupList *groups) {
    if (image == nullptr || groups == nullptr) return KT_SUCCESS;
    const uint64_t own = KT_OWN_KEY();
    KTScope scope(FLR_SLOT, own);
    flr_s_FillScratch scratch{};
    FLRFillScratchInit(&scratch, own, 1);
    KTFillBox box;
    for (flr_s_LineGroup *g = groups->pFirst; g; g = g->next) {
        if (g->ranges.iCount < 1 || g->iElementCount <= 0 || g->pElements == nullptr) continue;
        const int32_t a = KTNormaliseAngle(g->iAngle);
        const bool steep = a >= 45000 && a < 135000;
        const int32_t *table = g->sPositions.as<int32_t>();
        const int32_t entries = g->sPositions.cpBuf ? g->sPositions.iDataNumber : 0;
        for (int32_t k = 0; k < g->iElementCount; ++k) {
            const flr_s_SegmentElement &s = g->pElements[k];
            if (s.iLinePixelNumber == 0) continue;
            const int32_t idx = steep ? s.iSeedX - g->iLeft : s.iSeedY - g->iTop;
            if (idx < 0 || idx >= entries) continue;
            const int32_t pos = table[idx] + (steep ? s.iSeedY - g->iTop : s.iSeedX - g->iLeft);
            for (int32_t rep = 0; rep < g->ranges.iCount; ++rep) {
                int32_t seen = 0;
                for (const flr_s_RangeElement *r = g->ranges.pHead; r && seen < g->ranges.iCount; r = r->next, ++seen) {
                    if (pos < r->iLow - 2 || pos > r->iHigh + 2) continue;
                    KTFloodFillBits(FLR_SLOT, image, s.iSeedX, s.iSeedY, 0x70, FLR_OBJECT, &box, &scratch.buffers[0],
                                    &scratch.buffers[1]);
                    KTFloodFillBits(FLR_SLOT, image, s.iSeedX, s.iSeedY, FLR_OBJECT, FLR_KEPT, &box,
                                    &scratch.buffers[0], &scratch.buffers[1]);
                }
            }
        }
    }
    return KT_SUCCESS;
}
