/*
 * FLRgroups.cpp - the line-group steps run after the object analysis:
 * groups of parallel lines (a barcode's bars recorded as line pools) are
 * measured across their lines for a long periodic run of narrow bars, and
 * the line pixels of a group inside such a run go back to the ink.
 */
#include <cstdlib>
#include <cstring>
#include <utility>

#include "formlines/FLRLib.h"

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

// Looks for a series of narrow bars in a profile. A bar is a stretch of entries at or above 40
// percent of the mean positive entry, and a series needs at least fewest bars without a large gap
// or an overlong bar between them. One call adds at most one range: the first record fixes iLow,
// later ones only move iHigh.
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
    // Positive entries 10, 20 and 30 give sum 60 and threshold 120 / 15 = 8.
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
        // An overlong bar ends the series; a bar that is too short is passed over and neither
        // counts nor ends it.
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
            // Recording at each bar from the fewest-th on keeps iHigh current, so a series that
            // runs to the end of the profile needs no closing step.
            if (bars >= fewest) {
                const int32_t r = record();
                if (r != KT_SUCCESS) return r;
            }
        }
        i += 2;   // the scan resumes two entries past the bar's last one
    }
    return KT_SUCCESS;
}

// Projects each group across its lines and stores the bar runs in ranges and the position table in
// sPositions. FLRRefillLineGroups needs both, so this step comes first. An error from the
// projection ends the loop, and the groups after it stay unmeasured.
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
    // Converts 15 tenths of a millimetre to pixels, rounded down, with 254 tenths to the inch. At
    // 300 dpi this is 4500 / 254 = 17, and the shortest bar below is 150 / 127 = 1 entry.
    const int32_t mm15 = (r * 15) / 254;
    for (flr_s_LineGroup *g = groups->pFirst; g; g = g->next) {
        const int32_t rect[4] = {g->iLeft, g->iRight, g->iTop, g->iBottom};
        KTShearImage(FLR_SLOT, image, rect, g->iAngle + 90000, &sheared, &shifts, FLR_PAPER);
        const int32_t a = KTNormaliseAngle(g->iAngle);
        // The table is indexed by column for steep lines and by row for others.
        // FLRRefillLineGroups makes the same test to read it, so the two must change together.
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

// For each element with line pixels, works out where its seed lies in the profile and, when that
// is inside a recorded range, refills from the seed until the marks are FLR_KEPT. Groups without a
// range are left as they are.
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
        // Without a table entries is 0, so each element fails the index test and table is not
        // read.
        const int32_t entries = g->sPositions.cpBuf ? g->sPositions.iDataNumber : 0;
        for (int32_t k = 0; k < g->iElementCount; ++k) {
            const flr_s_SegmentElement &s = g->pElements[k];
            if (s.iLinePixelNumber == 0) continue;
            const int32_t idx = steep ? s.iSeedX - g->iLeft : s.iSeedY - g->iTop;
            if (idx < 0 || idx >= entries) continue;
            // The table entry is added to the distance along the other axis. For a steep group at
            // left 100 and top 50, a seed at (130, 70) with table[30] = 4 lies at 4 + 20 = 24.
            const int32_t pos = table[idx] + (steep ? s.iSeedY - g->iTop : s.iSeedX - g->iLeft);
            for (int32_t rep = 0; rep < g->ranges.iCount; ++rep) {
                int32_t seen = 0;
                for (const flr_s_RangeElement *r = g->ranges.pHead; r && seen < g->ranges.iCount; r = r->next, ++seen) {
                    // Two entries of slack on both sides: position 24 still belongs to a range
                    // starting at 26, but not to one starting at 27.
                    if (pos < r->iLow - 2 || pos > r->iHigh + 2) continue;
                    // This fill goes to FLR_OBJECT and the next one starts from FLR_OBJECT, so
                    // their order matters.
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

/* ---- Barcode line matching ------------------------------------------------------------------ */

namespace {

// One direction of the pair test: the feet of P's end points on the line
// through Q, along P's normal, against Q's extent in the compare mode.
int32_t MatchOneWay(const QXPoint &pa, const QXPoint &pb, const QXPoint &qa, const QXPoint &qb, int32_t mode,
                    int32_t *status) {
    // Mode 1 compares x and mode 2 compares y. Other values report KT_INVALIDDATA, unlike a plain
    // mismatch, which reports 0.
    if (mode != 1 && mode != 2) {
        if (status) *status = KT_INVALIDDATA;
        return 0;
    }
    const QXPoint n{pa.y - pb.y, pb.x - pa.x};
    double x0[2] = {0, 0}, x1[2] = {0, 0};
    KTLineIntersect(pa, n, qa, qb, x0);
    KTLineIntersect(pb, n, qa, qb, x1);
    const int k = mode == 1 ? 0 : 1;
    const double lo = x0[k] < x1[k] ? x0[k] : x1[k], hi = x0[k] < x1[k] ? x1[k] : x0[k];
    const double a = mode == 1 ? qa.x : qa.y, b = mode == 1 ? qb.x : qb.y;
    auto mismatch = [&]() {
        if (status) *status = 0;
        return 0;
    };
    if (b <= lo || hi <= a) return mismatch();
    const double LP = hi - lo;
    const auto LQ = static_cast<double>(static_cast<int32_t>(b) - static_cast<int32_t>(a));
    // The shorter length must reach 80 percent of the longer one: 80 against 100 passes, 79 does
    // not.
    if (LQ < 0.8 * LP || LP < 0.8 * LQ) return mismatch();
    // The overlap of the two intervals, whatever their nesting.
    const double O = (hi < b ? hi : b) - (lo > a ? lo : a);
    // The overlap must also cover 80 percent of both, so two lines of length 100 need 80 in
    // common.
    if (1.25 * O < LQ || 1.25 * O < LP) return mismatch();
    return 1;
}

void EndPoints(const flr_s_LineElement *e, QXPoint &p0, QXPoint &p1, int32_t &mode) {
    // The end points come from the line's box, so the angle decides which diagonal stands for the
    // line and which axis is compared.
    if (e->iAngle >= 45000 && e->iAngle < 90000) {
        p0 = {e->iLeft, e->iTop};
        p1 = {e->iRight, e->iBottom};
        mode = 2;
    } else {
        p0 = {e->iLeft, e->iBottom};
        p1 = {e->iRight, e->iTop};
        mode = 1;
    }
}

}  // namespace

// Both directions must hold. status is written only on failure; a match leaves it untouched.
// firstMode, used for P's feet on Q, comes after secondMode in the parameter list.
int32_t FLRIsMatchingLinePair(const QXPoint &p0, const QXPoint &p1, const QXPoint &q0, const QXPoint &q1,
                              int32_t secondMode, int32_t firstMode, int32_t *status) {
    if (!MatchOneWay(p0, p1, q0, q1, firstMode, status)) return 0;
    return MatchOneWay(q0, q1, p0, p1, secondMode, status);
}

// Groups the pool's lines: a matching pair ends up in the same node of out, by opening a group,
// joining one or merging two. Lines that match no other are not put out. The nodes hold copies, so
// pool stays unchanged.
int32_t FLRBarcodeLinesMatching(const flr_s_LinePool *pool, flr_s_PoolList *out) {
    static constexpr const char kLogSource[] = "FLRanalysis";
    if (pool == nullptr || out == nullptr) return KT_PARAERROR;
    WriteDebugLog(1, "", "", "\n[%s:%d] FLRBarcodeLinesMatching-->IN \n ", kLogSource, __LINE__);
    // The limit of 150 lines fits elems and bounds the work at 150 * 149 / 2 = 11175 pairs.
    if (pool->iCount >= 151) return KT_SUCCESS;
    const uint64_t own = KT_OWN_KEY();
    KTScope scope(FLR_SLOT, own);
    struct Entry {
        int32_t grouped;
        flr_s_PoolListNode *node;
    };
    const int32_t n = pool->iCount;
    auto *table = static_cast<Entry *>(KTAllocPlusHalf(FLR_SLOT, nullptr, int64_t{n > 0 ? n : 1} * 16, KT_ZERO, own));
    if (table == nullptr) return KT_LOWMEMORY;
    const flr_s_LineElement *elems[150];
    int32_t m = 0;
    for (const flr_s_LineElement *e = pool->pHead; e && m < n && m < 150; e = e->next) elems[m++] = e;
    flr_s_PoolList spare;
    FLRPoolListInit(&spare, own, 1);
    auto add = [&](flr_s_PoolListNode *node, const flr_s_LineElement *src) -> int32_t {
        int32_t status = 0;
        flr_s_LineElement *c = FLRNewPoolElementChecked(&node->pool, 2, 1, &status);
        if (c == nullptr) return status;
        // Assigning the whole element also overwrites next with the source's link, so the link
        // within the node's list is saved and put back.
        flr_s_LineElement *link = c->next;
        *c = *src;
        c->next = link;
        return KT_SUCCESS;
    };
    for (int32_t i = 0; i < m; ++i) {
        for (int32_t j = i + 1; j < m; ++j) {
            Entry &ei = table[i], &ej = table[j];
            // Lines already in one group need no test, as groups join through common partners.
            if (ei.grouped && ej.grouped && ei.node == ej.node) continue;
            QXPoint p0, p1, q0, q1;
            int32_t mode, unusedMode;
            EndPoints(elems[i], p0, p1, mode);
            EndPoints(elems[j], q0, q1, unusedMode);
            if (FLRIsMatchingLinePair(p0, p1, q0, q1, mode, mode, nullptr) != 1) continue;
            int32_t rc = KT_SUCCESS;
            if (!ei.grouped && !ej.grouped) {
                flr_s_PoolListNode *node = spare.pFirst;
                if (node) {
                    // next must be read before FLRLinePoolReset clears it.
                    spare.pFirst = node->next;
                    if (spare.pLast == node) spare.pLast = nullptr;
                    FLRLinePoolReset(node);
                    // The reset points both ends at the first inline element; null ends make the
                    // next element taken start a new list.
                    node->pool.pHead = node->pool.pTail = nullptr;
                    (out->pLast ? out->pLast->next : out->pFirst) = node;
                    out->pLast = node;
                } else {
                    rc = FLRPoolListAppend(out);
                    if (rc != KT_SUCCESS) return rc;
                    node = out->pLast;
                }
                rc = add(node, elems[i]);
                if (rc == KT_SUCCESS) rc = add(node, elems[j]);
                ei = ej = Entry{1, node};
            } else if (!ej.grouped) {
                rc = add(ei.node, elems[j]);
                ej = Entry{1, ei.node};
            } else if (!ei.grouped) {
                rc = add(ej.node, elems[i]);
                ei = Entry{1, ej.node};
            } else {
                flr_s_PoolListNode *src = ei.node, *dst = ej.node;
                // The smaller group is copied into the larger to keep copying low: a group of 2
                // goes into one of 9.
                if (dst->pool.iCount < src->pool.iCount) std::swap(src, dst);
                rc = FLRPoolAppendCopy(&dst->pool, &src->pool);
                if (rc != KT_SUCCESS) return rc;
                // The node leaves out before it joins spare, since both lists link through the
                // same next field.
                if (FLRPoolListRemove(out, src) != KT_SUCCESS) return -4000;
                (spare.pLast ? spare.pLast->next : spare.pFirst) = src;
                spare.pLast = src;
                src->next = nullptr;
                // The entries of all moved lines, not only those of i and j, must point to the
                // surviving node.
                for (int32_t k = 0; k < m; ++k)
                    if (table[k].grouped && table[k].node == src) table[k].node = dst;
            }
            if (rc != KT_SUCCESS) return rc;
        }
    }
    WriteDebugLog(1, "", "", "\n[%s:%d] FLRBarcodeLinesMatching-->OUT \n ", kLogSource, __LINE__);
    return KT_SUCCESS;
}
