/*
 * ARanalysis.cpp - tone analysis of gray pages for the choice of an output
 * resolution.
 *
 * ARDetectToneContent tells whether a page quantized to 32 levels (multiples
 * of 8) holds tone-rich content - regions or small blocks whose gray levels
 * are many or widely spread - or only a few compact tones. Around it stand
 * the image and histogram operations of the analysis: whitening of flat or
 * uniform areas, quantization, dominant levels, histogram ranges, block
 * tests and a diagnostic dump.
 *
 * Images are 8-bit gray with packed rows, 255 white. Every allocation goes
 * through the toolkit's resolution slot under the allocating function's own
 * scope key unless the caller passes one. Sizes are checked: a negative
 * size, a missing buffer or a page too large to address gives KT_PARAERROR.
 */
#include <cstdlib>
#include <cstring>

#include "core/Public.h"
#include "orientation/AOLib.h"
#include "toolkit/toolkit.h"

namespace {

constexpr int32_t kSlot = KT_SLOT_RESOLUTION;

// Zero sizes pass, so an empty page is accepted. The product is taken in 64 bits because two large
// 32-bit sides would overflow before the comparison with QX_MAX_BLOCK.
bool SizeOk(int32_t w, int32_t h) {
    return w >= 0 && h >= 0 && int64_t{w} * h <= static_cast<int64_t>(QX_MAX_BLOCK);
}

// Callers have checked the size with SizeOk, so the product fits.
size_t Pixels(int32_t w, int32_t h) { return qxMulSize(static_cast<size_t>(w), static_cast<size_t>(h)).value_or(0); }

// Takes *out (w x h bytes under the key, filled with `fill`) when it is null.
int32_t TakeOutput(uint8_t **out, int32_t w, int32_t h, uint64_t key, uint8_t fill) {
    // A buffer the caller hands in is kept with its contents: `fill` applies to a newly taken
    // block alone. Functions that write just some of the pixels therefore leave the caller's old
    // values in the rest.
    if (*out) return KT_SUCCESS;
    const size_t n = Pixels(w, h);
    void *p = KTAlloc(kSlot, nullptr, static_cast<int64_t>(n), KT_ZERO, key);
    if (p == nullptr) return KT_LOWMEMORY;
    // A fill of 0 needs no pass of its own, since the block was requested with KT_ZERO.
    if (fill != 0) memset(p, fill, n);
    *out = static_cast<uint8_t *>(p);
    return KT_SUCCESS;
}

// Runs of present levels (multiples of 8, count >= 3) with single gaps bridged.
bool Present(const int32_t *hist, int32_t bin) { return hist[bin * 8] >= 3; }

// The first / last bin of [from, to] holding at least 3 pixels, or -1.
int32_t FirstAtLeast3(const int32_t *bins, int32_t from, int32_t to) {
    for (int32_t i = from; i <= to; ++i)
        if (bins[i] >= 3) return i;
    return -1;
}
int32_t LastAtLeast3(const int32_t *bins, int32_t from, int32_t to) {
    for (int32_t i = to; i >= from; --i)
        if (bins[i] >= 3) return i;
    return -1;
}

// Cuts the page into separate 6 x 6 blocks and counts each block's 36 pixels in 32 bins of 8
// levels. The first block with many or widely spread tones ends the scan with 1. Strips of fewer
// than 6 pixels at the right and bottom edges are not looked at, so a page smaller than one block
// gives 0.
int32_t BlockToneTest(const uint8_t *image, int32_t width, int32_t height, bool skipWhite) {
    if (image == nullptr || !SizeOk(width, height)) return 0;
    for (int32_t by = 0; by < height / 6; ++by)
        for (int32_t bx = 0; bx < width / 6; ++bx) {
            int32_t bins[32] = {};
            for (int32_t y = 0; y < 6; ++y) {
                const uint8_t *row = image + static_cast<size_t>(by * 6 + y) * static_cast<size_t>(width);
                for (int32_t x = 0; x < 6; ++x) {
                    const uint8_t v = row[bx * 6 + x];
                    // Just the exact value 255 is left out. Levels 248 to 254 share its bin 31 and
                    // are still counted.
                    if (skipWhite && v == 255) continue;
                    ++bins[v / 8];
                }
            }
            int32_t strong = 0, medium = 0;
            for (int32_t b : bins) {
                // A bin is strong from 5 pixels and medium with 3 or 4. Bins with 1 or 2 pixels
                // count for neither, but they still connect runs in the walks below.
                if (b >= 5) ++strong;
                else if (b >= 3) ++medium;
            }
            // Without a strong bin the block is passed over, even when many bins are medium:
            // twelve bins of 3 pixels each do not count as tone content.
            if (strong == 0) continue;
            if (medium >= 6) return 1;
            // What goes on has four or more strong bins, or two or three strong bins with at least
            // three medium ones. At least two bins therefore hold 5 pixels, so the two searches
            // that follow cannot return -1.
            if (strong < 4 && (strong == 1 || medium < 3)) continue;
            const int32_t a = FirstAtLeast3(bins, 0, 31);
            const int32_t b = LastAtLeast3(bins, 0, 31);
            // Walks up from the lowest tone while bins are not empty, to find where its run ends.
            // The walk down from the highest tone does the same from the other side, and the
            // middle between the two ends splits the block into a dark and a light half.
            int32_t lowEnd = a;
            while (lowEnd < 31 && bins[lowEnd + 1] > 0) ++lowEnd;
            // A run that reaches the last bin has no gap above it, so the split falls back to the
            // starting bin. The downward walk does likewise at bin 0.
            if (lowEnd == 31) lowEnd = a;
            int32_t highStart = b;
            while (highStart > 0 && bins[highStart - 1] > 0) --highStart;
            if (highStart == 0) highStart = b;
            const int32_t mid = (lowEnd + highStart) / 2;
            // Bin `mid` belongs to both halves, so a tone lying exactly on the split is seen from
            // either side.
            const int32_t lowFirst = FirstAtLeast3(bins, 0, mid), lowLast = LastAtLeast3(bins, 0, mid);
            const int32_t highFirst = FirstAtLeast3(bins, mid, 31), highLast = LastAtLeast3(bins, mid, 31);
            // Two compact tones, each spanning at most 4 bins and more than 4 bins apart, are
            // plain dark on light. With 9 pixels in each of bins 2, 3, 20 and 21, mid is 11, the
            // spans are 1 and 1 and the gap is 17, so the block is passed over.
            if (lowLast - lowFirst <= 4 && highLast - highFirst <= 4 && highFirst - lowLast > 4) continue;
            // Otherwise a spread of more than 6 bins decides. With 9 pixels in each of bins 5, 7,
            // 9 and 12, mid is 8, the halves are 5 to 7 and 9 to 12, the gap of 2 is too small for
            // two tones, and 12 - 5 = 7 gives 1.
            if (highLast - lowFirst > 6) return 1;
        }
    return 0;
}

// The eight-neighbour test of the interior pixel (x, y).
template <class Test>
bool AnyNeighbour(const uint8_t *img, int32_t w, int32_t x, int32_t y, Test test) {
    // There is no bounds check here: x and y must lie at least one pixel inside the page on all
    // sides, which the callers ensure by looping from 1 to size - 2.
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
            if ((dx != 0 || dy != 0) && test(img[static_cast<size_t>(y + dy) * static_cast<size_t>(w) +
                                                  static_cast<size_t>(x + dx)]))
                return true;
    return false;
}

// Goes into the dump file names and rises by one per dump, so successive dumps in one process get
// different names. It is not reset here.
int32_t DumpCounter = 0;

}  // namespace

/* ---- The decision and its tests -------------------------------------------------------------- */

int32_t ARFewPeaksTest(const int32_t *histogram) {
    // Gives 1 when the histogram has at most three peaks and none spans more than 40 levels, else
    // 0. Only entries at multiples of 8 up to 248 are read, so the image must be quantized first,
    // and a count at 255 has no effect. A missing or empty histogram has no peaks and gives 1.
    if (histogram == nullptr) return 1;
    int32_t peaks = 0;
    int32_t bin = 0;
    while (bin < 32) {
        if (!Present(histogram, bin)) {
            ++bin;
            continue;
        }
        if (peaks == 3) return 0;   // a present level above the third peak
        const int32_t start = bin;
        int32_t end = bin;
        int32_t j = bin + 1;
        while (j < 32) {
            if (Present(histogram, j)) {
                // `end` moves on present levels alone, so a bridged gap widens a peak only when a
                // present level follows it. With 16 and 32 present and 24 absent, the peak runs
                // from 16 to 32.
                end = j++;
            } else if (j < 31 && Present(histogram, j + 1)) {
                ++j;   // a single absent level between two present ones is bridged
            } else {
                break;
            }
        }
        ++peaks;
        // The width is taken between the first and last present level: 0 to 40, six levels, still
        // passes, while 0 to 48 is too wide.
        if ((end - start) * 8 > 40) return 0;
        // Bin j is absent or past the end, so the search for the next peak can go on from it
        // without meeting the same peak again.
        bin = j;
    }
    return 1;
}

// White counts as a tone here: 255 falls in bin 31, so a block of text on white paper has its
// paper as a strong bin.
int32_t ARBlockToneTest(const uint8_t *image, int32_t width, int32_t height) {
    return BlockToneTest(image, width, height, false);
}

// For pages on which uninteresting areas were already set to 255: a block that is wholly white has
// no strong bin and is passed over.
int32_t ARBlockToneTestNoWhite(const uint8_t *image, int32_t width, int32_t height) {
    return BlockToneTest(image, width, height, true);
}

// The return value is the status, and the finding goes to *answer: 1 when the levels inside some
// region's box fail ARFewPeaksTest. *answer is set to 0 before any work, so it is defined when a
// later step fails.
int32_t ARRegionToneTest(const uint8_t *image, int32_t width, int32_t height, int32_t *answer) {
    if (answer == nullptr || image == nullptr || !SizeOk(width, height)) return KT_PARAERROR;
    *answer = 0;
    const uint64_t key = KT_OWN_KEY();
    uint8_t *bits = nullptr;
    uint32_t bpl = 0;
    // The range 0 to 254 leaves out white, in step with the box histogram below, which also
    // ignores 255. The bits are taken under this function's own key, which is why both exits after
    // this point go through KTLeaveScope.
    int32_t r = KTPackValueToBits(kSlot, &bits, &bpl, image, width, height, 0, 254, key);
    if (r != KT_SUCCESS) return static_cast<int32_t>(KTLeaveScope(kSlot, r, key));
    KTRegion *outer = nullptr, *holes = nullptr;
    int32_t nOuter = 0, nHoles = 0, largest = 0, holeLargest = 0;
    KTRegionsBuild(bits, static_cast<int32_t>(bpl), height, &outer, &nOuter, &largest, &holes, &nHoles,
                   &holeLargest);
    // Histogram of the pixels below 255 inside an inclusive box, clipped to the page.
    auto boxFails = [&](const KTRegion &g) {
        // The histogram covers the whole box, not just the region's own pixels, so other content
        // inside the box counts too. On an empty page the clipped loops do not run and the empty
        // histogram passes.
        int32_t hist[256] = {};
        const int32_t x0 = g.iLeft < 0 ? 0 : g.iLeft, y0 = g.iTop < 0 ? 0 : g.iTop;
        const int32_t x1 = g.iRight >= width ? width - 1 : g.iRight;
        const int32_t y1 = g.iBottom >= height ? height - 1 : g.iBottom;
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) {
                const uint8_t v = image[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
                if (v < 255) ++hist[v];
            }
        return ARFewPeaksTest(hist) == 0;
    };
    // A single region is tested whatever its size. The size limit in the other branch applies only
    // when there are several.
    if (nOuter < 2) {
        // No region at all reads the zero record: the top-left pixel.
        const KTRegion none{};
        *answer = boxFails(nOuter == 1 && outer ? outer[0] : none) ? 1 : 0;
    } else {
        for (int32_t i = 0; i < nOuter; ++i) {
            const KTRegion &g = outer[i];
            // The box edges are inclusive, so a difference above 4 means at least 6 pixels each
            // way. Smaller regions such as specks are passed over, and the first failing box
            // settles the answer.
            if (g.iRight - g.iLeft > 4 && g.iBottom - g.iTop > 4 && boxFails(g)) {
                *answer = 1;
                break;
            }
        }
    }
    // The region lists are released by their own function, holes included although they are not
    // used here.
    KTRegionsFree(outer, nOuter);
    KTRegionsFree(holes, nHoles);
    return static_cast<int32_t>(KTLeaveScope(kSlot, KT_SUCCESS, key));
}

// Returns 1 for tone-rich content and 0 for a few compact tones, with errors in the same return
// value. The image must already be quantized to multiples of 8, and the histogram must be its
// counts, indexed by level up to 248.
int32_t ARDetectToneContent(const uint8_t *image, int32_t width, int32_t height, const int32_t *histogram) {
    if (image == nullptr || histogram == nullptr || !SizeOk(width, height)) return KT_PARAERROR;
    const size_t n = Pixels(width, height);
    // The working copy comes from AllocateMemory and not from the scope's key, so it is freed by
    // hand before the scope is left. The caller's image is not written to.
    auto *work = static_cast<uint8_t *>(AllocateMemory(nullptr, n, 0x40));
    if (work == nullptr) return KT_LOWMEMORY;
    memcpy(work, image, n);
    const uint64_t key = KT_OWN_KEY();

    // Most and second most frequent level by their full counts.
    int32_t m = 0, s = 8;
    // The first two levels are ordered before the loop so that m and s differ from the start. With
    // counts of 50, 200 and 300 at levels 0, 8 and 16, m is 8 and s is 0 here, then 16 moves m to
    // 16 and s to 8.
    if (histogram[8] >= histogram[0]) m = 8, s = 0;
    for (int32_t level = 16; level <= 248; level += 8) {
        if (histogram[level] > histogram[m]) {
            s = m;
            m = level;
        } else if (histogram[level] > histogram[s]) {
            s = level;
        }
    }
    const int64_t area = static_cast<int64_t>(n);
    static const int32_t kMask[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    int32_t result = 0;
    // 248 is what white becomes when quantized. When it is among the two most frequent levels, the
    // page is tested as it stands.
    if (m != 248 && s != 248) {
        // Shares are compared in whole numbers of 64 bits, which avoids rounding and overflow. On
        // a page of 1000 pixels the second level needs at least 301 of them here, and the most
        // frequent one at least 501 below.
        if (10 * int64_t{histogram[s]} > 3 * area)
            result = KTDilateRange(kSlot, image, &work, width, height, static_cast<uint8_t>(s),
                                   static_cast<uint8_t>(s), static_cast<uint8_t>(s), kMask, 3, key);
        if (result == KT_SUCCESS && 2 * int64_t{histogram[m]} > area)
            result = KTDilateRange(kSlot, image, &work, width, height, static_cast<uint8_t>(m),
                                   static_cast<uint8_t>(m), 255, kMask, 3, key);
    }
    if (result == KT_SUCCESS) {
        int32_t hist[256] = {};
        // Counted again from the working copy, because the dilation may have changed it and the
        // caller's histogram would no longer match. Pixels at 255 land outside the multiples of 8
        // and so do not form a peak.
        for (size_t i = 0; i < n; ++i) ++hist[work[i]];
        int32_t answer = 0;
        result = ARRegionToneTest(work, width, height, &answer);
        if (result == KT_SUCCESS) {
            // The region test comes first because a small tone-rich region can settle the matter
            // even when the page as a whole has few peaks. Only a page with no such region and too
            // many or too wide peaks goes on to the block test.
            if (answer == 1) result = 1;
            else if (ARFewPeaksTest(hist) == 1) result = 0;
            else result = ARBlockToneTestNoWhite(work, width, height);
        }
    }
    FreeMemory(work);
    return static_cast<int32_t>(KTLeaveScope(kSlot, result, key));
}

/* ---- Image operations ------------------------------------------------------------------------ */

int32_t ARGrowLevels(const uint8_t *image, int32_t width, int32_t height, uint8_t **out, uint8_t mode,
                     uint8_t level1, uint8_t level2, uint64_t key) {
    // Mode 0 returns before the pointers are checked and leaves *out untouched.
    if (mode == 0) return KT_NOACTION;
    if (out == nullptr || image == nullptr || !SizeOk(width, height)) return KT_PARAERROR;
    const uint64_t own = KT_OWN_KEY();
    const size_t n = Pixels(width, height);
    // The output is taken under the caller's key so that it outlives this call, while the second
    // buffer below belongs to the function's own scope.
    if (TakeOutput(out, width, height, key, 0) != KT_SUCCESS) return KT_LOWMEMORY;
    auto *work = static_cast<uint8_t *>(KTAlloc(kSlot, nullptr, static_cast<int64_t>(n), KT_ZERO, own));
    if (work == nullptr) return static_cast<int32_t>(KTLeaveScope(kSlot, KT_LOWMEMORY, own));
    memcpy(*out, image, n);
    memcpy(work, image, n);
    // The two buffers take turns as source and target, and `cur` names the one with the latest
    // result.
    uint8_t *buf[2] = {*out, work};
    int32_t cur = 0;
    auto near = [](uint8_t v, uint8_t level) {
        const int32_t d = std::abs(int32_t{v} - int32_t{level});
        // A pixel already at the level is excluded. Otherwise it would count as a change in every
        // pass and the loop could not stop early.
        return d >= 1 && d <= 16;
    };
    // A level spreads by at most one pixel per pass, hence by at most ten pixels from where it
    // stood.
    for (int32_t pass = 0; pass < 10; ++pass) {
        const uint8_t *src = buf[cur];
        uint8_t *dst = buf[1 - cur];
        // The target starts as a full copy, which carries over the page's rim and the pixels that
        // do not change. Since tests read the source alone, a pixel changed in this pass cannot
        // spread further within it, whatever the scan order.
        memcpy(dst, src, n);
        bool changed = false;
        // Any other nonzero mode changes nothing: the first pass ends the loop and the output is a
        // plain copy of the image.
        if (mode == 1 || mode == 2)
            for (int32_t y = 1; y + 1 < height; ++y)
                for (int32_t x = 1; x + 1 < width; ++x) {
                    const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
                    const uint8_t v = src[i];
                    auto grows = [&](uint8_t level) {
                        return near(v, level) &&
                               AnyNeighbour(src, width, x, y, [level](uint8_t u) { return u == level; });
                    };
                    // level1 has precedence: a pixel that could join either level goes to it.
                    if (grows(level1)) {
                        dst[i] = level1;
                        changed = true;
                    } else if (mode == 2 && grows(level2)) {
                        dst[i] = level2;
                        changed = true;
                    }
                }
        cur = 1 - cur;
        if (!changed) break;
    }
    // After an odd number of passes the latest result lies in the scratch buffer and has to be
    // copied to the output before the scope is left.
    if (buf[cur] != *out) memcpy(*out, buf[cur], n);
    return static_cast<int32_t>(KTLeaveScope(kSlot, KT_SUCCESS, own));
}

int32_t ARMergeMasks3(const uint8_t *a, const uint8_t *b, const uint8_t *c, uint8_t **out, int32_t width,
                      int32_t height, uint64_t key) {
    if (out == nullptr || a == nullptr || b == nullptr || c == nullptr || !SizeOk(width, height))
        return KT_PARAERROR;
    if (TakeOutput(out, width, height, key, 0) != KT_SUCCESS) return KT_LOWMEMORY;
    const size_t n = Pixels(width, height);
    // Any nonzero mask value counts, and the output is written only where one is set. A buffer
    // handed in by the caller must therefore be cleared beforehand if old marks are not to stay.
    for (size_t i = 0; i < n; ++i)
        if (a[i] != 0 || b[i] != 0 || c[i] != 0) (*out)[i] = 255;
    return KT_SUCCESS;
}

int32_t ARCopyUnderMask(const uint8_t *src, const uint8_t *mask, uint8_t **out, int32_t width, int32_t height,
                        uint64_t key) {
    if (out == nullptr || src == nullptr || mask == nullptr || !SizeOk(width, height)) return KT_PARAERROR;
    if (TakeOutput(out, width, height, key, 255) != KT_SUCCESS) return KT_LOWMEMORY;
    const size_t n = Pixels(width, height);
    // The mask must be exactly 255 here, unlike the merge above, which accepts any nonzero value.
    // Elsewhere a newly taken output stays white, and a caller's buffer keeps what it had.
    for (size_t i = 0; i < n; ++i)
        if (mask[i] == 255) (*out)[i] = src[i];
    return KT_SUCCESS;
}

void ARAddInverted(uint8_t *a, uint8_t *b, int32_t width, int32_t height) {
    if (a == nullptr || b == nullptr || !SizeOk(width, height)) return;
    const size_t n = Pixels(width, height);
    for (size_t i = 0; i < n; ++i) {
        // Both buffers change: b is left inverted, and a receives the sum, held at 255. With a =
        // 100 and b = 200, b becomes 55 and a 155; with b = 50 the sum of 305 is cut to 255. Where
        // b was 255, a is unchanged.
        b[i] = static_cast<uint8_t>(255 - b[i]);
        const int32_t sum = a[i] + b[i];
        a[i] = static_cast<uint8_t>(sum > 255 ? 255 : sum);
    }
}

int32_t ARQuantize(const uint8_t *src, int32_t width, int32_t height, uint8_t **out, int32_t bits,
                   uint64_t key) {
    if (out == nullptr || src == nullptr || !SizeOk(width, height)) return KT_PARAERROR;
    if (TakeOutput(out, width, height, key, 255) != KT_SUCCESS) return KT_LOWMEMORY;
    // Clears the lowest `bits` bits. For 3 the mask is 0xF8, which gives the multiples of 8 the
    // tone tests expect: 255 becomes 248 and 13 becomes 8. Zero or less copies the image, and 8 or
    // more turns it all to 0.
    const uint8_t keep = static_cast<uint8_t>(bits <= 0 ? 0xFF : bits >= 8 ? 0 : (0xFF << bits) & 0xFF);
    const size_t n = Pixels(width, height);
    for (size_t i = 0; i < n; ++i) (*out)[i] = static_cast<uint8_t>(src[i] & keep);
    return KT_SUCCESS;
}

int32_t ARRemoveFlatBlocks(uint8_t *image, int32_t width, int32_t height, int32_t *histogram, int32_t capacity) {
    if (capacity < 256 || histogram == nullptr) return KT_PARAERROR;
    if (image == nullptr || !SizeOk(width, height)) return KT_PARAERROR;
    // The histogram starts from zero here and counts the pixels taken away, by their value before
    // whitening.
    memset(histogram, 0, 256 * sizeof(int32_t));
    const size_t w = static_cast<size_t>(width);
    // Only whole 8 x 8 blocks are treated. Strips left over at the right and bottom keep their
    // pixels and are not counted.
    for (int32_t by = 0; by < height / 8; ++by)
        for (int32_t bx = 0; bx < width / 8; ++bx) {
            uint8_t lo = 255, hi = 0;
            for (int32_t y = 0; y < 8; ++y)
                for (int32_t x = 0; x < 8; ++x) {
                    const uint8_t v = image[static_cast<size_t>(by * 8 + y) * w + static_cast<size_t>(bx * 8 + x)];
                    if (v < lo) lo = v;
                    if (v > hi) hi = v;
                }
            // A block with values from 100 to 132 is flat and removed, one from 100 to 133 stays.
            // A block that is already white is flat too, so its 64 pixels are counted at 255.
            if (hi - lo > 32) continue;
            for (int32_t y = 0; y < 8; ++y)
                for (int32_t x = 0; x < 8; ++x) {
                    uint8_t &v = image[static_cast<size_t>(by * 8 + y) * w + static_cast<size_t>(bx * 8 + x)];
                    // The count has to come before the pixel is overwritten, since v refers to the
                    // pixel itself.
                    ++histogram[v];
                    v = 255;
                }
        }
    return KT_SUCCESS;
}

int32_t ARRemoveNearReference(uint8_t *image, int32_t width, int32_t height, const uint8_t *reference,
                              int32_t tolerance, int32_t *histogram) {
    if (image == nullptr || reference == nullptr || histogram == nullptr || !SizeOk(width, height))
        return KT_PARAERROR;
    const size_t n = Pixels(width, height);
    for (size_t i = 0; i < n; ++i) {
        // The histogram counts the pixels that stay, the reverse of ARRemoveFlatBlocks, and it is
        // added to without being cleared, so the caller prepares its 256 entries. A negative
        // tolerance whitens nothing.
        if (std::abs(int32_t{image[i]} - int32_t{reference[i]}) <= tolerance) image[i] = 255;
        else ++histogram[image[i]];
    }
    return KT_SUCCESS;
}

namespace {

template <class Keep>
int32_t KeepInterior(const uint8_t *src, int32_t width, int32_t height, uint8_t **out, int32_t *histogram,
                     uint64_t key, Keep keep) {
    if (out == nullptr || src == nullptr || histogram == nullptr || !SizeOk(width, height)) return KT_PARAERROR;
    if (TakeOutput(out, width, height, key, 255) != KT_SUCCESS) return KT_LOWMEMORY;
    // The outermost rows and columns lack a full set of neighbours and are skipped: they are white
    // in a new output and uncounted. A page under 3 pixels wide or high keeps nothing. The
    // histogram is added to, not cleared.
    for (int32_t y = 1; y + 1 < height; ++y)
        for (int32_t x = 1; x + 1 < width; ++x) {
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
            if (!keep(src, x, y, src[i])) continue;
            (*out)[i] = src[i];
            ++histogram[src[i]];
        }
    return KT_SUCCESS;
}

}  // namespace

int32_t ARKeepUniformPixels(const uint8_t *src, int32_t width, int32_t height, uint8_t **out, int32_t *histogram,
                            uint64_t key) {
    return KeepInterior(src, width, height, out, histogram, key, [width](const uint8_t *s, int32_t x, int32_t y,
                                                                         uint8_t v) {
        // One differing neighbour is enough to drop the pixel, so a uniform area loses its
        // one-pixel border.
        return !AnyNeighbour(s, width, x, y, [v](uint8_t u) { return u != v; });
    });
}

int32_t ARKeepEdgePixels(const uint8_t *src, int32_t width, int32_t height, uint8_t **out, int32_t *histogram,
                         uint64_t key) {
    return KeepInterior(src, width, height, out, histogram, key, [width](const uint8_t *s, int32_t x, int32_t y,
                                                                         uint8_t v) {
        // On a page quantized to multiples of 8, a difference of 24 is three steps. Both sides of
        // such an edge are kept, as the test is symmetric.
        return AnyNeighbour(s, width, x, y, [v](uint8_t u) { return std::abs(int32_t{u} - int32_t{v}) >= 24; });
    });
}

int32_t ARBlockDominantLevels(const uint8_t *image, int32_t width, int32_t height, uint8_t **out, int32_t *across,
                              int32_t *down, uint64_t key) {
    if (across == nullptr || down == nullptr || out == nullptr || image == nullptr || !SizeOk(width, height))
        return KT_PARAERROR;
    // The output has one byte per whole 8 x 8 block, so a caller's buffer needs across x down
    // bytes. Both counts are set before the allocation and hold even when it fails.
    const int32_t bw = width / 8, bh = height / 8;
    *across = bw;
    *down = bh;
    if (TakeOutput(out, bw, bh, key, 0) != KT_SUCCESS) return KT_LOWMEMORY;
    for (int32_t by = 0; by < bh; ++by)
        for (int32_t bx = 0; bx < bw; ++bx) {
            int32_t bins[32] = {};
            for (int32_t y = 0; y < 8; ++y)
                for (int32_t x = 0; x < 8; ++x)
                    ++bins[image[static_cast<size_t>(by * 8 + y) * static_cast<size_t>(width) +
                                 static_cast<size_t>(bx * 8 + x)] /
                           8];
            // Ties among bins 0 and 1 go to the darker bin, later ones to the brighter because of
            // the >= below. A block split evenly between bins 3 and 31 gives 248.
            int32_t best = bins[1] > bins[0] ? 1 : 0;
            for (int32_t b = 2; b < 32; ++b)
                if (bins[b] >= bins[best]) best = b;
            (*out)[static_cast<size_t>(by) * static_cast<size_t>(bw) + static_cast<size_t>(bx)] =
                static_cast<uint8_t>(best * 8);
        }
    return KT_SUCCESS;
}

int32_t ARReplaceValue(uint8_t *buffer, int32_t count, int32_t mode, uint8_t value, uint8_t replacement) {
    if (mode != 1) return KT_PARAERROR;
    if (buffer == nullptr || count < 0) return KT_PARAERROR;
    for (int32_t i = 0; i < count; ++i)
        if (buffer[i] == value) buffer[i] = replacement;
    return KT_SUCCESS;
}

int32_t ARShearProfiles(const uint8_t *image, int32_t bytesPerLine, int32_t x, int32_t y, int32_t width,
                        int32_t height, uint16_t **columns, int32_t columnCapacity, uint16_t **lines,
                        int32_t lineCapacity, uint8_t **shear, uint64_t key) {
    if (image == nullptr || columns == nullptr || lines == nullptr || shear == nullptr) return KT_PARAERROR;
    // The window is checked against the line length but not against the image's height, which is
    // not passed in: the caller must make sure that y + height lines exist.
    if (width < 0 || height < 0 || x < 0 || y < 0 || bytesPerLine < 0 || int64_t{x} + width > bytesPerLine)
        return KT_PARAERROR;
    // Capacities are in 16-bit entries, matching the blocks of 4 bytes per column or line taken
    // below. The counts fill the first half of each array, and only that half is cleared.
    if (int64_t{columnCapacity} < 2 * int64_t{width} || int64_t{lineCapacity} < 2 * int64_t{height})
        return KT_PARAERROR;
    const auto shearSize = qxMulSize(4, static_cast<size_t>(width), static_cast<size_t>(height));
    if (!shearSize || *shearSize > QX_MAX_BLOCK) return KT_PARAERROR;
    const size_t shearBytes = *shearSize;
    // Missing buffers are taken under the caller's key. If a later one cannot be had, those
    // already taken stay in the caller's pointers.
    if (*columns == nullptr) {
        *columns = static_cast<uint16_t *>(KTAlloc(kSlot, nullptr, 4 * int64_t{width}, KT_ZERO, key));
        if (*columns == nullptr) return KT_LOWMEMORY;
    }
    if (*lines == nullptr) {
        *lines = static_cast<uint16_t *>(KTAlloc(kSlot, nullptr, 4 * int64_t{height}, KT_ZERO, key));
        if (*lines == nullptr) return KT_LOWMEMORY;
    }
    if (*shear == nullptr) {
        *shear = static_cast<uint8_t *>(KTAlloc(kSlot, nullptr, static_cast<int64_t>(shearBytes), KT_ZERO, key));
        if (*shear == nullptr) return KT_LOWMEMORY;
    }
    // The window's top-left pixel is at column x, line y, for the counts and the shears alike.
    auto line = [&](int32_t i) {
        return image + static_cast<size_t>(y + i) * static_cast<size_t>(bytesPerLine) + static_cast<size_t>(x);
    };
    memset(*columns, 0, static_cast<size_t>(width) * 2);
    memset(*lines, 0, static_cast<size_t>(height) * 2);
    for (int32_t i = 0; i < height; ++i) {
        const uint8_t *row = line(i);
        for (int32_t j = 0; j < width; ++j)
            if (row[j] == 255) {
                ++(*columns)[j];
                ++(*lines)[i];
            }
    }
    // A sheared line has room for twice the width: an offset of at most the width plus the width
    // of pixels copied.
    const size_t rowBytes = 2 * static_cast<size_t>(width);
    for (int32_t s = -16; s <= 16; ++s) {
        memset(*shear, 0, shearBytes);
        for (int32_t i = 0; i < height; ++i) {
            const int32_t offset = s < 0 ? width - i / -s : s == 0 ? 0 : i / s;
            // i / |s| can pass the width on tall windows: the copy keeps to its row.
            const int32_t off = offset < 0 ? 0 : offset > width ? width : offset;
            memcpy(*shear + static_cast<size_t>(i) * rowBytes + static_cast<size_t>(off), line(i),
                   static_cast<size_t>(width));
        }
    }
    return KT_SUCCESS;
}

int32_t ARDumpImage(const uint8_t *buffer, int32_t width, int32_t height, int32_t resolution, int32_t bitsPerPixel) {
    char name[260];
    KTFormatString(name, sizeof name, "%s\\%d\\%d.tif", DebugPath, resolution, DumpCounter);
    ++DumpCounter;
    // Bytes per line are rounded up, so 10 pixels of 1 bit take 2 bytes.
    const int64_t bpl = (int64_t{width} * bitsPerPixel + 7) / 8;
    SaveTiffByMode(buffer, width, height, bpl, bitsPerPixel == 8 ? 2 : 4, resolution, name);
    return 0;
}

int32_t ARNoOp() { return 0; }

/* ---- Histogram operations -------------------------------------------------------------------- */

namespace {

int64_t TotalOf(int32_t *total, const int32_t *counts, int32_t n) {
    // A total of 0 means not yet known: the counts are summed and the result is stored for the
    // caller's next call. Any other value is used as given, without comparing it with the counts.
    if (*total == 0) {
        int64_t sum = 0;
        for (int32_t i = 0; i < n; ++i) sum += counts[i];
        *total = static_cast<int32_t>(sum);
    }
    return *total;
}

}  // namespace

int32_t ARHistogramClipRange(int32_t *total, const int32_t *counts, int32_t n, int32_t *first, int32_t *last,
                             int32_t percent) {
    if (total == nullptr || counts == nullptr || first == nullptr || last == nullptr || n < 1) return KT_PARAERROR;
    const int64_t all = TotalOf(total, counts, n);
    // The share of pixels outside `percent`: for 90 percent of 100 pixels it is 10. When it comes
    // to less than 1, level stays -1 and all bins qualify.
    const int64_t target = (100 - int64_t{percent}) * all / 100;
    int64_t level = -1;
    if (target >= 1) {
        int32_t most = 0;
        for (int32_t i = 0; i < n; ++i)
            if (counts[i] > most) most = counts[i];
        int64_t sum = 0;
        // Raises the level t and adds up how many bins reach it, until the sum meets the target.
        // Counts 0, 10, 50, 40 with target 10 give sums of 4, 7 and 10 at t = 0, 1 and 2, so level
        // is 2 and the range is bins 1 to 3.
        for (int64_t t = 0;; ++t) {
            int64_t bins = 0;
            for (int32_t i = 0; i < n; ++i)
                if (counts[i] >= t) ++bins;
            sum += bins;
            // Past the largest count the sum no longer grows: the target lies beyond the counts.
            if (sum >= target || t > most) {
                level = t;
                break;
            }
        }
    }
    // If the walk ended beyond the largest count, no bin reaches the level and *first and *last
    // keep the values the caller gave them.
    for (int32_t i = 0; i < n; ++i)
        if (counts[i] >= level) {
            *first = i;
            break;
        }
    for (int32_t i = n - 1; i >= 1; --i)
        if (counts[i] >= level) {
            *last = i;
            break;
        }
    return KT_SUCCESS;
}

int32_t ARHistogramWidenRange(int32_t *total, const int32_t *counts, int32_t n, int32_t low, int32_t high,
                              int32_t *resultLow, int32_t *resultHigh, int32_t percent) {
    if (total == nullptr || counts == nullptr || resultLow == nullptr || resultHigh == nullptr || n < 1)
        return KT_PARAERROR;
    const int64_t all = TotalOf(total, counts, n);
    const int64_t target = (100 - int64_t{percent}) * all / 100;
    // Both limits are brought into the histogram before they index it.
    low = low < 0 ? 0 : low >= n ? n - 1 : low;
    high = high < 0 ? 0 : high >= n ? n - 1 : high;
    int64_t sum = 0;
    for (int32_t i = low; i <= high; ++i) sum += counts[i];
    *resultLow = low;
    *resultHigh = high;
    // The result fields are already set at this point, so a caller that gets KT_NOACTION still
    // receives the clamped range.
    if (100 * sum > int64_t{percent} * all) return KT_NOACTION;
    // Both sides stop at the ends; a total larger than the counts then ends the walk there.
    while (sum < target && (low > 0 || high < n - 1)) {
        // Both sides move by one bin in the same step, and once one side is at its end the other
        // goes on alone. The last step can carry the sum past the target.
        if (low > 0) sum += counts[--low];
        if (high < n - 1) sum += counts[++high];
    }
    *resultLow = low;
    *resultHigh = high;
    return KT_SUCCESS;
}

int32_t ARFindTwoBands(const int32_t *counts, int32_t pixelCount, uint8_t *levelA, uint8_t *levelB,
                       uint32_t *found) {
    if (counts == nullptr || levelA == nullptr || levelB == nullptr || found == nullptr) return KT_PARAERROR;
    // A level must hold clearly more than a quarter of the pixels: for 1000 pixels the threshold
    // is 251, so 252 are needed. At most three levels of one image can pass, which is why three
    // places are enough.
    const int64_t threshold = pixelCount / 4 + 1;
    int32_t levels[3] = {}, k = 0;
    for (int32_t v = 0; v <= 224 && k < 3; v += 32)
        if (counts[v] > threshold) levels[k++] = v;
    *found = 0;
    if (k == 2) {
        const int32_t f = levels[0];
        *found = 1;
        const bool upperSmaller = counts[f + 32] < counts[f];
        *levelA = static_cast<uint8_t>(upperSmaller ? f + 32 : f);
        *levelB = static_cast<uint8_t>(upperSmaller ? f : f + 32);
    }
    return KT_SUCCESS;
}

int32_t ARCountStrongLevels(const int32_t *counts, int32_t pixelCount, int32_t *strong, int32_t *present) {
    if (counts == nullptr || strong == nullptr || present == nullptr) return KT_PARAERROR;
    int32_t most = 0;
    for (int32_t v = 0; v <= 248; v += 8)
        if (counts[v] > most) most = counts[v];
    // The threshold is the largest of 10, a hundredth of the highest count and a thousandth of the
    // pixels. With a highest count of 5000 on 100000 pixels these are 10, 50 and 100, so a level
    // is strong from 101 pixels.
    int32_t threshold = most / 100 < 10 ? 10 : most / 100;
    if (pixelCount / 1000 > threshold) threshold = pixelCount / 1000;
    for (int32_t v = 0; v <= 248; v += 8) {
        // Both counters are added to and not reset, so the caller sets them to 0 first or sums
        // over several histograms.
        if (counts[v] > threshold) ++*strong;
        if (counts[v] > 0) ++*present;
    }
    return KT_SUCCESS;
}

int32_t ARDominantLevels(const int32_t *counts, uint8_t *number, uint16_t *level1, uint16_t *level2) {
    if (counts == nullptr || number == nullptr || level1 == nullptr || level2 == nullptr) return KT_PARAERROR;
    int32_t m = 0;
    for (int32_t v = 8; v <= 248; v += 8)
        if (counts[v] > counts[m]) m = v;
    int32_t s = -1;
    for (int32_t v = 0; v <= 248; v += 8) {
        // The second level must stand at least three steps of 8 from the first, so that a
        // neighbour of the same tone is not taken for it. With m = 104 the candidates are the
        // levels up to 80 and from 128.
        const bool candidate = v >= m + 24 || (m > 16 && v < m - 16);
        if (candidate && (s < 0 || counts[v] > counts[s])) s = v;
    }
    const int32_t cs = s < 0 ? 0 : counts[s];
    *number = 0;
    if (counts[m] > 0) {
        *number = 1;
        *level1 = static_cast<uint16_t>(m);
    }
    // The second level counts when it has more than a twentieth of the first one's pixels: against
    // 2000 it needs 101. For an empty histogram both tests fail, *number is 0 and neither level is
    // written, so callers read *number before the levels.
    if (s >= 0 && int64_t{counts[m]} < 20 * int64_t{cs}) {
        ++*number;
        *level2 = static_cast<uint16_t>(s);
    }
    return KT_SUCCESS;
}
