/*
 * KTimageOperators.cpp - small operators on 8-bit images held as plain
 * arrays of width x height bytes without row gaps: range dilation and its
 * complementary test, edge maps, Zhang-Suen thinning, a two-value threshold,
 * range projections, histograms, an iterative histogram threshold and one
 * colour conversion. Resolution analysis uses KTDilateRange.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "toolkit/KTLib.h"

namespace {

// The product is formed in 64 bits, so two large sides cannot wrap round to a small area and pass.
// Zero sides are accepted; the pixel loops then have nothing to visit.
bool SizeOk(int32_t w, int32_t h) { return w >= 0 && h >= 0 && int64_t{w} * h <= static_cast<int64_t>(QX_MAX_BLOCK); }

// Takes *out (w x h zero-filled bytes) when it is null: AllocateMemory for
// the plain key when `plainKey` allows it, else KTAlloc under the key.
int32_t TakeOutput(int32_t slot, uint8_t **out, int32_t w, int32_t h, uint64_t key, bool plainKey) {
    // A buffer the caller already holds is used as it stands, neither cleared nor measured. It
    // must have w x h bytes, and its old contents show through wherever an operator writes
    // nothing.
    if (*out) return KT_SUCCESS;
    const int64_t n = int64_t{w} * h;
    void *p = (plainKey && key == KT_KEY_PLAIN) ? AllocateMemory(nullptr, static_cast<size_t>(n), KT_ZERO)
                                                : KTAlloc(slot, nullptr, n, KT_ZERO, key);
    if (p == nullptr) return KT_LOWMEMORY;
    *out = static_cast<uint8_t *>(p);
    return KT_SUCCESS;
}

// The shared frame of the range dilation and erosion: interior through the
// mask, the rim through clipped 3x3 blocks; hit(v) decides a pixel value.
template <class Hit>
void RangeMorph(const uint8_t *src, uint8_t *out, int32_t w, int32_t h, const int32_t *mask, int32_t k,
                uint8_t value, Hit hit) {
    // An odd mask reaches r pixels to both sides, an even one r to the left and up but r - 1 to
    // the right and down. Starting r pixels inside the border keeps these reads within the image:
    // size 3 gives r = 1 and columns 1 to w - 2.
    const int32_t r = k / 2;
    // Values are read from src while marks go to out, so the two must be separate buffers;
    // otherwise marks already written would be tested as pixels by later positions.
    auto px = [&](int32_t x, int32_t y) { return src[int64_t{y} * w + x]; };
    for (int32_t y = r; y < h - r; ++y)
        for (int32_t x = r; x < w - r; ++x) {
            bool any = false;
            // A mask entry is just a switch: nonzero means the pixel under it is tested, and its
            // size has no weight. The first hit ends both loops.
            for (int32_t j = 0; j < k && !any; ++j)
                for (int32_t i = 0; i < k && !any; ++i)
                    if (mask[j * k + i] != 0 && hit(px(x - r + i, y - r + j))) any = true;
            // Without a hit the output byte is left alone, which reads as 0 in a buffer fresh from
            // TakeOutput.
            if (any) out[int64_t{y} * w + x] = value;
        }
    // Tests the window x0..x1, y0..y1 after cutting it at the image border, and marks (x, y) on a
    // hit. skipSelf leaves the pixel's own value out of the test.
    auto block = [&](int32_t x, int32_t y, int32_t x0, int32_t x1, int32_t y0, int32_t y1, bool skipSelf) {
        bool any = false;
        for (int32_t yy = y0 < 0 ? 0 : y0; yy <= y1 && yy < h && !any; ++yy)
            for (int32_t xx = x0 < 0 ? 0 : x0; xx <= x1 && xx < w && !any; ++xx)
                if (!(skipSelf && xx == x && yy == y) && hit(px(xx, yy))) any = true;
        if (any) out[int64_t{y} * w + x] = value;
    };
    // An empty image has to leave here, because the corner coordinates below would become -1.
    if (w < 1 || h < 1) return;
    // The rim ignores the mask and its size and uses the full 3x3 neighbourhood cut at the border.
    // The tests on h and w keep a single row or column from being handled twice.
    for (int32_t x = 1; x + 1 < w; ++x) {
        block(x, 0, x - 1, x + 1, 0, 1, false);
        if (h > 1) block(x, h - 1, x - 1, x + 1, h - 2, h - 1, false);
    }
    for (int32_t y = 1; y + 1 < h; ++y) {
        block(0, y, 0, 1, y - 1, y + 1, false);
        if (w > 1) block(w - 1, y, w - 2, w - 1, y - 1, y + 1, false);
    }
    const int32_t cx[2] = {0, w - 1}, cy[2] = {0, h - 1};
    for (int32_t a = 0; a < 2; ++a)
        for (int32_t b = 0; b < 2; ++b) {
            const int32_t x = cx[a], y = cy[b];
            // With one column both entries of cx are 0, and with one row both entries of cy, so
            // the repeated corner is skipped.
            if ((a == 1 && w == 1) || (b == 1 && h == 1)) continue;
            // A corner is judged by its neighbours alone, whereas the other rim pixels count
            // themselves too. In a 1 x 1 image nothing is left to test and no mark is set here.
            block(x, y, x - 1, x + 1, y - 1, y + 1, true);
        }
}

}  // namespace

// Both bounds are inclusive, and low above high matches nothing. With a full 3x3 mask and the
// range 100 to 200, a lone 150 well inside the image sets its whole 3x3 surroundings to value. The
// mask is laid around the pixel being written, not around the hit, so an asymmetric mask spreads
// marks in mirrored form.
int32_t KTDilateRange(int32_t slot, const uint8_t *src, uint8_t **out, int32_t width, int32_t height, uint8_t low,
                      uint8_t high, uint8_t value, const int32_t *mask, int32_t size, uint64_t key) {
    if (out == nullptr) return KT_PARAERROR;
    if (src == nullptr || mask == nullptr || size < 1 || !SizeOk(width, height)) return KT_PARAERROR;
    const int32_t r = TakeOutput(slot, out, width, height, key, false);
    if (r != KT_SUCCESS) return r;
    RangeMorph(src, *out, width, height, mask, size, value, [&](uint8_t v) { return v >= low && v <= high; });
    return KT_SUCCESS;
}

// Runs the same frame with the opposite test: a pixel becomes 255 as soon as a value outside
// low..high lies under the mask. What survives the erosion is therefore the bytes left untouched,
// 0 in a fresh buffer. A 3x3 block of in-range pixels inside the image, with a full 3x3 mask and
// other values around it, keeps 0 just at its centre.
int32_t KTErodeRange(int32_t slot, const uint8_t *src, uint8_t **out, int32_t width, int32_t height, uint8_t low,
                     uint8_t high, const int32_t *mask, int32_t size, uint64_t key) {
    if (out == nullptr) return KT_PARAERROR;
    if (src == nullptr || mask == nullptr || size < 1 || !SizeOk(width, height)) return KT_PARAERROR;
    const int32_t r = TakeOutput(slot, out, width, height, key, false);
    if (r != KT_SUCCESS) return r;
    RangeMorph(src, *out, width, height, mask, size, 255, [&](uint8_t v) { return v < low || v > high; });
    return KT_SUCCESS;
}

namespace {

// Calls mark(p, x, y) for the inclusive rectangle x0..x1, y0..y1 and writes 255 where it returns
// true. p does no bounds check, so the caller must choose a rectangle that keeps the neighbours
// read by mark inside the image. Images too small for the operator give an empty rectangle and
// still succeed with an output buffer.
template <class Mark>
int32_t EdgeFrame(int32_t slot, const uint8_t *src, int32_t w, int32_t h, uint8_t **out, uint64_t key, int32_t x0,
                  int32_t x1, int32_t y0, int32_t y1, Mark mark) {
    if (out == nullptr) return KT_PARAERROR;
    if (src == nullptr || !SizeOk(w, h)) return KT_PARAERROR;
    const int32_t r = TakeOutput(slot, out, w, h, key, false);
    if (r != KT_SUCCESS) return r;
    auto p = [&](int32_t x, int32_t y) -> int32_t { return src[int64_t{y} * w + x]; };
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
            if (mark(p, x, y)) (*out)[int64_t{y} * w + x] = 255;
    return KT_SUCCESS;
}

}  // namespace

int32_t KTEdgeSobel(int32_t slot, const uint8_t *src, int32_t width, int32_t height, uint8_t **out,
                    int16_t threshold, uint64_t key) {
    if (out == nullptr) return KT_PARAERROR;
    // Below three rows there is no pixel with neighbours above and below, so the call just checks
    // its input and provides the output buffer.
    if (height < 3) return src && SizeOk(width, height) ? TakeOutput(slot, out, width, height, key, false)
                                                         : KT_PARAERROR;
    return EdgeFrame(slot, src, width, height, out, key, 1, width - 2, 1, height - 2,
                     [&](auto p, int32_t x, int32_t y) {
                         const int32_t a = p(x - 1, y - 1), b = p(x, y - 1), c = p(x + 1, y - 1);
                         const int32_t d = p(x - 1, y), f = p(x + 1, y);
                         const int32_t g = p(x - 1, y + 1), i = p(x, y + 1), j = p(x + 1, y + 1);
                         // gy compares the row above with the row below, gx the left column with
                         // the right one, the middle neighbour counting double. If the left column
                         // is 0 and the other two are 100, gy is 300 - 300 = 0 and gx is 0 - 400,
                         // so the pixel is marked for thresholds below 400.
                         const int32_t gy = (a + 2 * b + c) - (g + 2 * i + j);
                         const int32_t gx = (a + 2 * d + g) - (c + 2 * f + j);
                         return std::abs(gy) + std::abs(gx) > threshold;
                     });
}

// The result of each 2x2 window is stored at its upper left pixel, so the last column and the last
// row are not visited.
int32_t KTEdge2x2Kernel(int32_t slot, const uint8_t *src, int32_t width, int32_t height, uint8_t **out,
                        const int16_t k[4], int16_t factor, int16_t threshold, uint64_t key) {
    if (k == nullptr) return KT_PARAERROR;
    return EdgeFrame(slot, src, width, height, out, key, 0, width - 2, 0, height - 2,
                     [&](auto p, int32_t x, int32_t y) {
                         // The sum is narrowed to 16 bits before the comparison. Coefficients
                         // whose absolute values add up to at most 128 stay in range, since 128 *
                         // 255 = 32640.
                         const auto s = static_cast<int16_t>(k[0] * p(x, y) + k[1] * p(x + 1, y) +
                                                             k[2] * p(x, y + 1) + k[3] * p(x + 1, y + 1));
                         // The limit is the product of both arguments, formed in 32 bits: factor 4
                         // and threshold 20 mark sums beyond 80 in either direction.
                         return std::abs(int32_t{s}) > int32_t{factor} * threshold;
                     });
}

int32_t KTEdge3x3Kernel(int32_t slot, const uint8_t *src, int32_t width, int32_t height, uint8_t **out,
                        const int16_t k[9], int16_t factor, int16_t threshold, uint64_t key) {
    if (k == nullptr) return KT_PARAERROR;
    return EdgeFrame(slot, src, width, height, out, key, 1, width - 2, 1, height - 2,
                     [&](auto p, int32_t x, int32_t y) {
                         // r takes the rows above and below the pixel, c the columns left and
                         // right of it, so the corner coefficients enter both sums and k[4] is not
                         // read. Both are narrowed to 16 bits, so the coefficients of either sum
                         // must be small enough for that range.
                         const auto r = static_cast<int16_t>(k[0] * p(x - 1, y - 1) + k[1] * p(x, y - 1) +
                                                             k[2] * p(x + 1, y - 1) + k[6] * p(x - 1, y + 1) +
                                                             k[7] * p(x, y + 1) + k[8] * p(x + 1, y + 1));
                         const auto c = static_cast<int16_t>(k[0] * p(x - 1, y - 1) + k[3] * p(x - 1, y) +
                                                             k[6] * p(x - 1, y + 1) + k[2] * p(x + 1, y - 1) +
                                                             k[5] * p(x + 1, y) + k[8] * p(x + 1, y + 1));
                         return std::abs(int32_t{r}) + std::abs(int32_t{c}) > int32_t{factor} * threshold;
                     });
}

namespace {

// Splits the 2x2 window into two pairs in the three possible ways, by rows, by columns and by
// diagonals, and marks its upper left pixel if one of the absolute differences passes the test.
// They lie between 0 and 510. With 100, 100 above 0, 0 they are 200, 0 and 0.
template <class Test>
int32_t Diff2x2(int32_t slot, const uint8_t *src, int32_t w, int32_t h, uint8_t **out, uint64_t key, Test test) {
    return EdgeFrame(slot, src, w, h, out, key, 0, w - 2, 0, h - 2, [&](auto p, int32_t x, int32_t y) {
        const int32_t a = p(x, y), b = p(x + 1, y), c = p(x, y + 1), d = p(x + 1, y + 1);
        return test(std::abs(a + b - c - d)) || test(std::abs(a + c - b - d)) || test(std::abs(a + d - b - c));
    });
}

}  // namespace

// The threshold itself counts as an edge, unlike in the kernel operators, so 0 or less marks each
// visited pixel, flat areas included.
int32_t KTEdgeDiff2x2(int32_t slot, const uint8_t *src, int32_t width, int32_t height, uint8_t **out,
                      int32_t threshold, uint64_t key) {
    return Diff2x2(slot, src, width, height, out, key, [&](int32_t v) { return v >= threshold; });
}

// One difference inside the band is enough, even if another exceeds high: differences of 200, 0
// and 0 pass a band of 0 to 50.
int32_t KTEdgeDiff2x2Band(int32_t slot, const uint8_t *src, int32_t width, int32_t height, uint8_t **out,
                          int32_t low, int32_t high, uint64_t key) {
    return Diff2x2(slot, src, width, height, out, key, [&](int32_t v) { return v >= low && v <= high; });
}

// Zero bytes are the object and 255 the background, and the transition count expects exactly these
// two values. The image is worked on in the output buffer, which may be src itself.
int32_t KTThin(const uint8_t *src, int32_t width, int32_t height, uint8_t **out) {
    if (out == nullptr) return KT_PARAERROR;
    if (src == nullptr || !SizeOk(width, height)) return KT_PARAERROR;
    const int64_t n = int64_t{width} * height;
    const int64_t fw = int64_t{width} + 2, fh = int64_t{height} + 2;
    if (*out == nullptr) {
        *out = static_cast<uint8_t *>(AllocateMemory(nullptr, static_cast<size_t>(n ? n : 1), 0));
        if (*out == nullptr) return KT_LOWMEMORY;
    }
    // The frame is a copy of the image with one extra pixel on each side, so pixels at the image
    // border have eight readable neighbours without special cases.
    auto *frame = static_cast<uint8_t *>(AllocateMemory(nullptr, static_cast<size_t>(fw * fh), 0));
    if (frame == nullptr) return KT_LOWMEMORY;
    uint8_t *o = *out;
    if (o != src) memmove(o, src, static_cast<size_t>(n));
    // Refreshes the frame from the working image. Filling it with 255 first makes the extra border
    // count as background.
    auto copyIn = [&]() {
        memset(frame, 255, static_cast<size_t>(fw * fh));
        for (int32_t y = 0; y < height; ++y) memcpy(frame + (y + 1) * fw + 1, o + int64_t{y} * width, static_cast<size_t>(width));
    };
    // Decisions are read from the frame and deletions written to o, so a deletion cannot influence
    // its neighbours within the same pass. Returns whether something was deleted.
    auto pass = [&](int32_t which) {
        bool deleted = false;
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t *c = frame + (y + 1) * fw + (x + 1);
                if (*c != 0) {
                    o[int64_t{y} * width + x] = 255;
                    continue;
                }
                // p2 north, then clockwise.
                const uint8_t nb[8] = {c[-fw], c[-fw + 1], c[1], c[fw + 1], c[fw], c[fw - 1], c[-1], c[-fw - 1]};
                int32_t zeros = 0, transitions = 0;
                for (int i = 0; i < 8; ++i) {
                    if (nb[i] == 0) ++zeros;
                    // Counts the steps from background to object while going once round the pixel.
                    // Exactly one such step means that the object neighbours form a single run, so
                    // deleting the centre does not split them.
                    if (nb[i] == 255 && nb[(i + 1) % 8] == 0) ++transitions;
                }
                const bool p2 = nb[0] != 0, p4 = nb[2] != 0, p6 = nb[4] != 0, p8 = nb[6] != 0;
                // A set flag means background. Pass 1 needs a background neighbour among north,
                // east and south and one among east, south and west; pass 2 uses north, east, west
                // and north, south, west. The passes thus peel opposite sides.
                const bool cond = which == 1 ? ((p2 || p4 || p6) && (p4 || p6 || p8))
                                             : ((p2 || p4 || p8) && (p2 || p6 || p8));
                // Fewer than two object neighbours means a line end or a lone pixel, more than six
                // a pixel too deep inside. With just north, north-east and east set to 0, zeros is
                // 3 and transitions 1, and pass 1 deletes the pixel because south and west are
                // background.
                if (zeros >= 2 && zeros <= 6 && transitions == 1 && cond) {
                    o[int64_t{y} * width + x] = 255;
                    deleted = true;
                }
            }
        }
        return deleted;
    };
    // Rounds repeat until neither pass deletes a pixel. This ends because deletions turn 0 into
    // 255 and nothing turns a pixel back.
    for (;;) {
        copyIn();
        const bool first = pass(1);
        // Pass 2 has to see the deletions of pass 1; without them a line two pixels wide could
        // lose both sides in one round.
        if (first) copyIn();
        const bool second = pass(2);
        if (!first && !second) break;
    }
    FreeMemory(frame);
    return KT_SUCCESS;
}

int32_t KTThresholdTwoValue(int32_t slot, const uint8_t *src, uint8_t **out, int32_t width, int32_t height,
                            int16_t threshold, uint8_t low, uint8_t high, uint64_t key) {
    if (out == nullptr) return KT_PARAERROR;
    if (src == nullptr || !SizeOk(width, height)) return KT_PARAERROR;
    const int32_t r = TakeOutput(slot, out, width, height, key, true);
    if (r != KT_SUCCESS) return r;
    const int64_t n = int64_t{width} * height;
    // The comparison is strict, so a pixel equal to the threshold becomes low. A negative
    // threshold gives high everywhere, 255 or more gives low. Each byte is read before its own
    // position is written, so *out may be src.
    for (int64_t i = 0; i < n; ++i) (*out)[i] = src[i] > threshold ? high : low;
    return KT_SUCCESS;
}

// Bit 1 of flags requests counts per column, bit 2 counts per row, and at least one is needed.
// Arrays passed in must hold width or height entries; null ones are allocated here and belong to
// the caller afterwards.
int32_t KTProjectRange(int32_t slot, const uint8_t *src, int32_t width, int32_t height, uint32_t **cols,
                       uint32_t **rows, int32_t low, int32_t high, int32_t flags, uint64_t key) {
    if (((flags & 1) && cols == nullptr) || ((flags & 2) && rows == nullptr) || high < low || high < 0 || low >= 256)
        return KT_PARAERROR;
    if ((flags & 3) == 0) return KT_PARAERROR;
    if (src == nullptr || !SizeOk(width, height)) return KT_PARAERROR;
    auto take = [&](int64_t count) -> uint32_t * {
        return static_cast<uint32_t *>(key == KT_KEY_PLAIN
                                           ? AllocateMemory(nullptr, static_cast<size_t>(count ? count : 1) * 4, KT_ZERO)
                                           : KTAlloc(slot, nullptr, (count ? count : 1) * 4, KT_ZERO, key));
    };
    bool tookCols = false;
    if ((flags & 1) && *cols == nullptr) {
        *cols = take(width);
        if (*cols == nullptr) return KT_LOWMEMORY;
        tookCols = true;
    }
    if ((flags & 2) && *rows == nullptr) {
        *rows = take(height);
        if (*rows == nullptr) {
            // Undoes the column allocation with the release call that matches its allocator, but
            // leaves an array the caller brought along untouched.
            if (tookCols) {
                if (key == KT_KEY_PLAIN)
                    FreeMemory(*cols);
                else
                    KTFree(slot, *cols);
                *cols = nullptr;
            }
            return KT_LOWMEMORY;
        }
    }
    // Bounds beyond 0 to 255 act as open ends: low -5 with high 10 counts the values 0 to 10.
    auto counted = [&](int32_t v) {
        if (low < 0) return v <= (high < 255 ? high : 255);
        if (high >= 256) return v >= low;
        return v >= low && v <= high;
    };
    if (flags & 1) memset(*cols, 0, static_cast<size_t>(width) * 4);
    if (flags & 2) memset(*rows, 0, static_cast<size_t>(height) * 4);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (counted(src[int64_t{y} * width + x])) {
                if (flags & 1) ++(*cols)[x];
                if (flags & 2) ++(*rows)[y];
            }
    return KT_SUCCESS;
}

// In mode 1 hist is the address of a pointer whose block is resized here; in modes 2 and 4 it is
// the array itself and size its length in bytes. 1024 bytes are 256 counters of 4 bytes, one for
// each byte value, so indexing by pixel needs no check.
int32_t KTHistogram(int32_t slot, const uint8_t *src, int32_t width, int32_t height, void *hist, int32_t size,
                    int32_t mode, uint64_t key) {
    if (hist == nullptr || src == nullptr || !SizeOk(width, height)) return KT_PARAERROR;
    uint32_t *h;
    if (mode == 1) {
        auto **pp = static_cast<uint32_t **>(hist);
        void *p = key == KT_KEY_PLAIN ? AllocateMemory(*pp, 1024, KT_ZERO) : KTAlloc(slot, *pp, 1024, KT_ZERO, key);
        if (p == nullptr) return KT_LOWMEMORY;
        *pp = static_cast<uint32_t *>(p);
        h = *pp;
    } else if (mode == 2 || mode == 4) {
        if (size < 1024) return KT_BUFFERTOOSMALL;
        h = static_cast<uint32_t *>(hist);
        memset(h, 0, 1024);
    } else {
        return KT_PARAERROR;
    }
    const int64_t n = int64_t{width} * height;
    for (int64_t i = 0; i < n; ++i) ++h[src[i]];
    return KT_SUCCESS;
}

// Adds to the counts already in hist, so the caller clears it before the first image and can sum
// several. The index is the grey value itself, not its distance from low.
int32_t KTHistogramRange(const uint8_t *src, int32_t width, int32_t height, uint32_t *hist, uint8_t low,
                         uint8_t high) {
    if (src == nullptr || hist == nullptr || !SizeOk(width, height)) return KT_PARAERROR;
    const int64_t n = int64_t{width} * height;
    for (int64_t i = 0; i < n; ++i)
        if (src[i] >= low && src[i] <= high) ++hist[src[i]];
    return KT_SUCCESS;
}

// Accumulates like KTHistogramRange, but selects pixels whose mask byte equals maskValue. The
// optional counter is increased too, not reset.
int32_t KTHistogramMasked(const uint8_t *src, const uint8_t *mask, uint8_t maskValue, int32_t width,
                          int32_t height, uint32_t *hist, uint32_t *counter) {
    if (src == nullptr || mask == nullptr || hist == nullptr || !SizeOk(width, height)) return KT_PARAERROR;
    const int64_t n = int64_t{width} * height;
    for (int64_t i = 0; i < n; ++i)
        if (mask[i] == maskValue) {
            ++hist[src[i]];
            if (counter) ++*counter;
        }
    return KT_SUCCESS;
}

int32_t KTHistogramCount(const uint8_t *src, int32_t width, int32_t height, uint32_t *hist, uint32_t *counter) {
    if (src == nullptr || hist == nullptr || !SizeOk(width, height)) return KT_PARAERROR;
    const int64_t n = int64_t{width} * height;
    for (int64_t i = 0; i < n; ++i) ++hist[src[i]];
    if (counter) *counter += static_cast<uint32_t>(n);
    return KT_SUCCESS;
}

// Starts from a split in the middle, moves it to the overall mean and then repeatedly to the
// midpoint of the two class means. With 10 pixels at 20 and 10 at 60 in 256 bins, the split goes
// from 128 to 40; the class means 20 and 60 give 40 again, which is returned.
int32_t KTIterativeThreshold(const int32_t *hist, int32_t n) {
    if (hist == nullptr || n < 1) return 0;
    int32_t split = n / 2;
    int64_t lowCount = 0, lowSum = 0, highCount = 0, highSum = 0;
    for (int32_t i = 0; i < n; ++i) {
        (i < split ? lowCount : highCount) += hist[i];
        (i < split ? lowSum : highSum) += int64_t{i} * hist[i];
    }
    const int64_t total = lowCount + highCount;
    if (total <= 0) return split;
    // Rounds up for sums that are not negative: sum 7 with count 2 gives 8 / 2 = 4. The count must
    // be positive, which is tested before each use.
    auto ceilMean = [](int64_t sum, int64_t count) { return (sum + count - 1) / count; };
    auto t = static_cast<int32_t>(ceilMean(lowSum + highSum, total));
    for (int32_t iter = 0; iter < 15; ++iter) {
        if (t == split) return t;
        // The counts are signed, so negative entries could push the mean outside the bins; leaving
        // here keeps the loops below within hist.
        if (t < 0 || t > n) return split;
        // Move the bins between the split and t to the other class.
        if (t > split) {
            // Only bins between the old and new split change class, so counts and sums are
            // corrected instead of being added up anew. Bin t itself belongs to the high class.
            for (int32_t i = split; i < t; ++i) {
                lowCount += hist[i], lowSum += int64_t{i} * hist[i];
                highCount -= hist[i], highSum -= int64_t{i} * hist[i];
            }
        } else {
            for (int32_t i = t; i < split; ++i) {
                lowCount -= hist[i], lowSum -= int64_t{i} * hist[i];
                highCount += hist[i], highSum += int64_t{i} * hist[i];
            }
        }
        split = t;
        // An empty class has no mean: the current split stands.
        if (lowCount <= 0 || highCount <= 0) return split;
        t = static_cast<int32_t>((ceilMean(lowSum, lowCount) + ceilMean(highSum, highCount)) / 2);
    }
    return t;
}

int32_t KTRgbToHsi(uint8_t r, uint8_t g, uint8_t b, double *hue, double *saturation, double *intensity) {
    if (hue == nullptr || saturation == nullptr || intensity == nullptr) return KT_PARAERROR;
    const double R = r, G = g, B = b;
    // The radicand equals half the sum of the three squared channel differences, so it is zero
    // just when the channels are equal.
    const double den = std::sqrt((R - G) * (R - G) + (R - B) * (G - B));
    double h = 0.0;   // grey has no hue
    if (den > 0) {
        double c = (R - (G + B) / 2) / den;
        // Rounding may carry the quotient slightly past 1 or -1, where acos would return NaN.
        if (c > 1) c = 1;
        if (c < -1) c = -1;
        const double theta = std::acos(c) * 57.29577951308232;
        // acos covers 0 to 180 degrees, so colours with more blue than green take the mirrored
        // angle. Pure blue gives c = -0.5, theta = 120 and hue 240.
        h = G < B ? 360 - theta : theta;
    }
    const double sum = R + G + B;
    // Saturation is 1 when the smallest channel is 0 and 0 for grey; black is caught separately
    // because its sum would be the divisor. Intensity stays on the 0 to 255 scale.
    const double mn = r < g ? (r < b ? R : B) : (g < b ? G : B);
    *hue = h;
    *saturation = sum > 0 ? 1 - 3 * mn / sum : 0.0;
    *intensity = sum / 3;
    return KT_SUCCESS;
}
