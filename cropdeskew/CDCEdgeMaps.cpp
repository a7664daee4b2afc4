/*
 * CDCEdgeMaps.cpp - edge maps of the analysis images.
 *
 * An edge map holds one flag byte per analysis pixel: 0x80 a luminance (or
 * infrared) edge, 0x40 a strong edge, 0x20 a pixel that differs from the
 * scanner background (in the infrared map: darker than the infrared level),
 * 0x10 a coloured pixel. Every detector ORs its bits in, so several write
 * into one map. cdcGetEdges works on background lines; cdcGetDocEdges,
 * cdcGetDocEdgesV, cdcGetDocIREdges, cdcMergeIREdges,
 * cdcGetDocEdgesChrominance and cdcGetDocBGRegionEdgesOnly build a strip's
 * map; cdcGetBlackBackgroundEdge marks a document on a black background;
 * cdcGetRGBChEdges flags colour by channel tests.
 *
 * The column difference D(x) = P[y-1][x] - P[y+1][x] finds horizontal
 * edges, the row difference R_j(x) = P[j][x+1] - P[j][x-1] vertical ones;
 * both are formed over the three neighbouring columns or rows. Every map or
 * image whose stride is below its width is refused. Some row passes take 16
 * pixels at a time with SSE2 beside their scalar loops (cdcGetDocEdges its
 * middle columns, cdcGetDocEdgesV, cdcGetDocEdgesChrominance, the
 * background mark), cdcGetDocEdges' middle columns 32 at a time with AVX2
 * before them, which qxCpuUseVectors(false) keeps for every pixel.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/CDCRecords.h"

// Every public function here checks its arguments, walks one image row by row and changes flag
// bytes in a map the caller owns; nothing is kept between calls, so the map is the only thing they
// share. They return 1 when done, -2 for refused arguments and -9 when a work buffer can't be had.
// The luminance and infrared builders both run EdgeRows, then add their 0x20 marks. A vector
// kernel does whole groups, returns the first column it left, and the scalar loop resumes there,
// so both must give the same answer. The passes that remove edges read the 0x20 and 0x10 marks, so
// those marks must already be in the map.
static constexpr const char kLogSource[] = "CDCEdgeProcessing";

namespace {

inline int32_t Imin(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t Imax(int32_t a, int32_t b) { return a > b ? a : b; }

// Logs under the caller's name and yields -2, so a check can refuse and return in one statement.
// The callers do this before their first write, which leaves the map untouched on refusal.
int32_t WrongParameters(const char *func) {
    QXLOG_NAMED(QXLOG_L1, func, "Error!! Wrong parameters.\n");
    QXLOG_NAMED(QXLOG_L4, func, "MSGOut: %d\n", -2);
    return -2;
}

// Passes r through unchanged after logging it, so that every exit of a public function leaves its
// result in the log.
int32_t Done(const char *func, int32_t r) {
    QXLOG_NAMED(QXLOG_L4, func, "MSGOut: %d\n", r);
    return r;
}

// Image view with clamped reads (x and y limited to the image).
struct View {
    // Borrowed pixels, one byte each, with stride counted in bytes. w and h must be at least 1,
    // since at() clamps to w - 1 and h - 1.
    const uint8_t *p;
    int32_t w, h;
    size_t stride;
    // Repeats the border pixel outside the image: with w = 100, x = -1 reads column 0 and x = 101
    // reads column 99. Differences taken across the border therefore come out smaller instead of
    // reading foreign memory.
    int32_t at(int32_t y, int32_t x) const {
        if (x < 0) x = 0;
        if (x > w - 1) x = w - 1;
        if (y < 0) y = 0;
        if (y > h - 1) y = h - 1;
        return p[static_cast<size_t>(y) * stride + static_cast<size_t>(x)];
    }
};

// The result is never below 2. The middle loops read x - 2 to x + 2 without clamping, so a smaller
// margin would take them outside the row. There is no upper limit; a margin of half the width or
// more just leaves the middle loops empty.
inline int32_t Margin(int32_t bNarrowMargin, int32_t nMargin) { return bNarrowMargin ? 2 : Imax(nMargin, 2); }

// Thresholds of the document detectors: (low, t1, t6) from d with factor f.
struct Thresholds {
    // A sum must exceed lo to count at all; above t6 it is a strong edge, above t1 a plain one.
    // Between lo and t1 the detectors that have a wider test let it decide.
    int32_t lo, t1, t6;
};
// For d = 10 and f = 1.8 this gives lo = 11, t1 = 20 and t6 = 29 (11.3, 20.3 and 29.3 cut to
// integers). Below d = 5 lo is held at 0, so a difference of 0 still never passes the "greater
// than lo" test.
Thresholds MakeThresholds(int32_t d, double f) {
    return {d < 5 ? 0 : static_cast<int32_t>((d - 4) * f + 0.5), static_cast<int32_t>((d + 1) * f + 0.5),
            static_cast<int32_t>((d + 6) * f + 0.5)};
}

// Differences, optionally masked by an infrared level: a - b counts only
// when one of the two is below the level.
struct Diff {
    int32_t level;   // 256: no mask
    // With level 100, 200 and 50 give 150, but 200 and 120 give 0 because neither is below the
    // level. With level 256 the condition holds for every byte, so the plain difference comes
    // back.
    int32_t operator()(int32_t a, int32_t b) const { return (a < level || b < level) ? a - b : 0; }
};

#if defined(__x86_64__) || defined(__i386__)
// f[x] = |bg - r[x]| > t (0 or 1) for x = 0 .. 16k-1 <= w-1 with SSE2, in
// 16-bit lanes (bg limited to +-1000, which keeps every answer for bytes
// and t below 744). Returns the first x not done.
int32_t OffBackgroundSse2(uint8_t *f, const uint8_t *r, int32_t w, int32_t bg, int32_t t) {
    const __m128i z = _mm_setzero_si128(), one = _mm_set1_epi8(1);
    // The limit can't change an answer: at bg = 1000 the smallest distance to a byte is 745, still
    // above the largest t of 743, so every pixel stays off background just as with a larger bg.
    const __m128i vb = _mm_set1_epi16(static_cast<int16_t>(std::clamp(bg, -1000, 1000)));
    const __m128i vt = _mm_set1_epi16(static_cast<int16_t>(std::clamp(t, -1, 743)));
    auto off = [&](__m128i p) {
        const __m128i d = _mm_sub_epi16(vb, p);
        // The absolute value is the larger of d and -d, since SSE2 has no 16-bit absolute value
        // instruction.
        return _mm_cmpgt_epi16(_mm_max_epi16(d, _mm_sub_epi16(z, d)), vt);
    };
    int32_t x = 0;
    for (; x + 16 <= w; x += 16) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r + x));
        // The 16-bit masks are 0 or -1, which signed packing keeps as bytes 0 or 0xFF; the AND
        // with one then leaves the 0 or 1 that MarkCrowdedSse2 adds up.
        const __m128i m = _mm_packs_epi16(off(_mm_unpacklo_epi8(p, z)), off(_mm_unpackhi_epi8(p, z)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(f + x), _mm_and_si128(m, one));
    }
    return x;
}

// row[x] |= 0x20 where c[x] is set and at least four of its eight
// neighbours in u, c, l are, for x = x0 .. x1 in groups of 16 (reads x - 1 ..
// x + 16). Returns the first x not done.
int32_t MarkCrowdedSse2(uint8_t *row, const uint8_t *u, const uint8_t *c, const uint8_t *l, int32_t x0, int32_t x1) {
    const __m128i three = _mm_set1_epi8(3), bit = _mm_set1_epi8(0x20), z = _mm_setzero_si128();
    auto at = [](const uint8_t *p, int32_t i) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)); };
    int32_t x = x0;
    for (; x + 16 <= x1; x += 16) {   // x + 16 <= x1: the reads at x + 16 stay inside the row
        // Eight flags of 0 or 1 add to at most 8, so byte lanes can't overflow and the signed
        // compare below is exact. The inputs must be 0 or 1, not 0xFF masks.
        const __m128i n = _mm_add_epi8(
            _mm_add_epi8(_mm_add_epi8(at(u, x - 1), at(u, x)), _mm_add_epi8(at(u, x + 1), at(c, x - 1))),
            _mm_add_epi8(_mm_add_epi8(at(c, x + 1), at(l, x - 1)), _mm_add_epi8(at(l, x), at(l, x + 1))));
        // More than three neighbours here equals the scalar test n >= 5, whose count starts at 1
        // for the pixel itself.
        const __m128i set = _mm_andnot_si128(_mm_cmpeq_epi8(at(c, x), z), _mm_cmpgt_epi8(n, three));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(row + x), _mm_or_si128(at(row, x), _mm_and_si128(set, bit)));
    }
    return x;
}

// Bytes of x above t as a 0/255 mask, for any int threshold (bytes lie in
// 0 .. 255: below 0 every byte is above, from 255 on none).
inline __m128i AboveSse2(__m128i x, int32_t t) {
    // Thresholds outside the byte range are answered first, because the cast to char below would
    // wrap them into a different threshold.
    if (t < 0) return _mm_set1_epi8(-1);
    if (t > 254) return _mm_setzero_si128();
    // SSE2 has no unsigned byte compare, so saturated subtraction stands in: it leaves 0 exactly
    // where x <= t, and the inverted zero test gives the mask. With t = 38, byte 40 leaves 2 and
    // is set, byte 38 leaves 0 and is not.
    return _mm_xor_si128(_mm_cmpeq_epi8(_mm_subs_epu8(x, _mm_set1_epi8(static_cast<char>(t))), _mm_setzero_si128()),
                         _mm_set1_epi8(-1));
}

// One row of cdcGetDocEdgesV for x = 0 .. 16k-1 <= w-1: with g = |a - b|,
// 0x40 where g > t6 (and g > lo), else 0x80 where g > t1; 0x20 where c > L
// when markBg. Returns the first x not done.
int32_t EdgesVRowSse2(uint8_t *row, const uint8_t *a, const uint8_t *c, const uint8_t *b, int32_t w, Thresholds t,
                      bool markBg, int32_t L) {
    const __m128i b40 = _mm_set1_epi8(0x40), b80 = _mm_set1_epi8(static_cast<char>(0x80)), b20 = _mm_set1_epi8(0x20);
    auto at = [](const uint8_t *p, int32_t i) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)); };
    int32_t x = 0;
    for (; x + 16 <= w; x += 16) {
        const __m128i pa = at(a, x), pb = at(b, x);
        // One of the two saturated differences is always 0, so the OR is |a - b|: 200 and 60 give
        // 140 | 0 = 140.
        const __m128i g = _mm_or_si128(_mm_subs_epu8(pa, pb), _mm_subs_epu8(pb, pa));
        const __m128i lo = AboveSse2(g, t.lo), strong = _mm_and_si128(lo, AboveSse2(g, t.t6));
        // Removing the strong pixels keeps the two flags exclusive within this test, as the
        // else-if of the scalar loop does.
        const __m128i edge = _mm_andnot_si128(strong, _mm_and_si128(lo, AboveSse2(g, t.t1)));
        __m128i f = _mm_or_si128(_mm_and_si128(strong, b40), _mm_and_si128(edge, b80));
        if (markBg) f = _mm_or_si128(f, _mm_and_si128(AboveSse2(at(c, x), L), b20));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(row + x), _mm_or_si128(at(row, x), f));
    }
    return x;
}
// The middle columns of one row of cdcGetDocEdges' edge pass, x = x0 ..
// x1 in groups of 16 (reads x - 2 .. x + 17 of the rows a above, c, b
// below): the column test on |D(x-1) + D(x) + D(x+1)| (then
// |D(x-2) + D(x) + D(x+2)|), and where it sets nothing and horizontal is
// on, the row test on |S(x+1) - S(x-1)| (then |S(x+2) - S(x-2)|), S the sum
// of the three rows. Every sum lies within +-765, so 16-bit lanes hold it
// and thresholds are clamped to -1 .. 0x7FFF without changing an answer.
// Returns the first x not done.
int32_t DocEdgeColumnsSse2(uint8_t *row, const uint8_t *a, const uint8_t *c, const uint8_t *b, int32_t x0, int32_t x1,
                           Thresholds t, Thresholds tv, bool horizontal) {
    const __m128i z = _mm_setzero_si128();
    // Sums are at most 765 and never negative once absolute, so a threshold above 0x7FFF still
    // rejects all of them and one below -1 still accepts all.
    auto thr = [](int32_t v) { return _mm_set1_epi16(static_cast<int16_t>(std::clamp(v, -1, 0x7FFF))); };
    const __m128i lo = thr(t.lo), t1 = thr(t.t1), t6 = thr(t.t6), hlo = thr(tv.lo), h1 = thr(tv.t1), h6 = thr(tv.t6);
    const __m128i b40 = _mm_set1_epi16(0x40), b80 = _mm_set1_epi16(0x80);
    const __m128i hor = horizontal ? _mm_set1_epi16(-1) : z;
    auto at = [](const uint8_t *p, int32_t i) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)); };
    auto abs16 = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(z, v)); };
    // Flags of one test: strong (0x40) where g > lo and g > ts, else edge
    // (0x80) where g > lo and (g > te or g2 > te); set marks either.
    auto test = [&](__m128i g, __m128i g2, __m128i l, __m128i te, __m128i ts, __m128i &set) {
        // lo gates both outcomes, so the wide sum g2 can raise a pixel to an edge only when the
        // narrow sum g already exceeds lo.
        const __m128i over = _mm_cmpgt_epi16(g, l);
        const __m128i strong = _mm_and_si128(over, _mm_cmpgt_epi16(g, ts));
        const __m128i edge = _mm_andnot_si128(
            strong, _mm_and_si128(over, _mm_or_si128(_mm_cmpgt_epi16(g, te), _mm_cmpgt_epi16(g2, te))));
        set = _mm_or_si128(strong, edge);
        return _mm_or_si128(_mm_and_si128(strong, b40), _mm_and_si128(edge, b80));
    };
    int32_t x = x0;
    // x1 is the last column to do, and the last group reads up to x + 17, that is x1 + 2. The
    // caller passes x1 = w - m - 1 with m >= 2, so this stays at or below w - 1.
    for (; x + 15 <= x1; x += 16) {
        __m128i bits[2];
        for (int32_t half = 0; half < 2; ++half) {
            // Each load takes 16 bytes at offset i, and half picks the lower or upper eight to
            // widen to 16 bits; bits[0] and bits[1] thus hold pixels x .. x + 7 and x + 8 .. x +
            // 15.
            auto lane = [&](const uint8_t *p, int32_t i) {
                const __m128i v = at(p, x + i);
                return half ? _mm_unpackhi_epi8(v, z) : _mm_unpacklo_epi8(v, z);
            };
            auto dx = [&](int32_t i) { return _mm_sub_epi16(lane(a, i), lane(b, i)); };
            auto sx = [&](int32_t i) { return _mm_add_epi16(_mm_add_epi16(lane(a, i), lane(c, i)), lane(b, i)); };
            const __m128i d0 = dx(0);
            const __m128i g = abs16(_mm_add_epi16(_mm_add_epi16(dx(-1), d0), dx(1)));
            const __m128i g2 = abs16(_mm_add_epi16(_mm_add_epi16(dx(-2), d0), dx(2)));
            __m128i colSet, rowSet;
            const __m128i col = test(g, g2, lo, t1, t6, colSet);
            const __m128i hs = abs16(_mm_sub_epi16(sx(1), sx(-1)));
            const __m128i hs2 = abs16(_mm_sub_epi16(sx(2), sx(-2)));
            // The row test is computed for every lane but dropped where the column test has set a
            // flag. Without this mask a pixel could gain a second flag that the scalar path, which
            // stops after the column test, never gives it.
            const __m128i rowBits = _mm_andnot_si128(colSet, _mm_and_si128(hor, test(hs, hs2, hlo, h1, h6, rowSet)));
            bits[half] = _mm_or_si128(col, rowBits);
        }
        // 0x80 and 0x40 fit an unsigned byte: pack without saturation loss.
        const __m128i f = _mm_packus_epi16(bits[0], bits[1]);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(row + x), _mm_or_si128(at(row, x), f));
    }
    return x;
}
// DocEdgeColumnsSse2 on AVX2: the sixteen pixels of a group in one register
// of 16-bit lanes (the same sums and tests), two groups a step; the group
// left over, if any, is the SSE2 kernel's.
__attribute__((target("avx2"))) inline __m256i Wide16(const uint8_t *p) {
    // Widens 16 bytes in order across the whole register, so no later step has to undo an
    // interleaving. The target attribute lets these functions be built without enabling AVX2
    // elsewhere, so callers must check the CPU first.
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
}
struct EdgeTestAvx2 {
    // Each register repeats one threshold over all 16 lanes: lo is the gate, te the plain edge
    // level and ts the strong one.
    __m256i lo, te, ts;
};
// Flags of one test: strong (0x40) where g > lo and g > ts, else edge
// (0x80) where g > lo and (g > te or g2 > te); set marks either.
__attribute__((target("avx2"))) inline __m256i TestAvx2(__m256i g, __m256i g2, const EdgeTestAvx2 &k, __m256i &set) {
    const __m256i over = _mm256_cmpgt_epi16(g, k.lo);
    const __m256i strong = _mm256_and_si256(over, _mm256_cmpgt_epi16(g, k.ts));
    const __m256i edge = _mm256_andnot_si256(
        strong, _mm256_and_si256(over, _mm256_or_si256(_mm256_cmpgt_epi16(g, k.te), _mm256_cmpgt_epi16(g2, k.te))));
    set = _mm256_or_si256(strong, edge);
    return _mm256_or_si256(_mm256_and_si256(strong, _mm256_set1_epi16(0x40)),
                           _mm256_and_si256(edge, _mm256_set1_epi16(0x80)));
}
__attribute__((target("avx2"))) inline void DocEdgeGroupAvx2(uint8_t *row, const uint8_t *a, const uint8_t *c,
                                                             const uint8_t *b, int32_t x, const EdgeTestAvx2 &col,
                                                             const EdgeTestAvx2 &hor, __m256i horizontal) {
    // Index i stands for column offset i - 2, so [2] is the pixel itself, [1] and [3] its direct
    // neighbours, [0] and [4] those two columns away. D is above minus below, S the sum of the
    // three rows.
    __m256i A[5], B[5], D[5], S[5];
    for (int i = 0; i < 5; ++i) {
        A[i] = Wide16(a + x + i - 2), B[i] = Wide16(b + x + i - 2);
        D[i] = _mm256_sub_epi16(A[i], B[i]);
        S[i] = _mm256_add_epi16(_mm256_add_epi16(A[i], Wide16(c + x + i - 2)), B[i]);
    }
    const __m256i g = _mm256_abs_epi16(_mm256_add_epi16(_mm256_add_epi16(D[1], D[2]), D[3]));
    const __m256i g2 = _mm256_abs_epi16(_mm256_add_epi16(_mm256_add_epi16(D[0], D[2]), D[4]));
    __m256i colSet, rowSet;
    const __m256i colBits = TestAvx2(g, g2, col, colSet);
    const __m256i hs = _mm256_abs_epi16(_mm256_sub_epi16(S[3], S[1]));
    const __m256i hs2 = _mm256_abs_epi16(_mm256_sub_epi16(S[4], S[0]));
    const __m256i rowBits = _mm256_andnot_si256(colSet, _mm256_and_si256(horizontal, TestAvx2(hs, hs2, hor, rowSet)));
    const __m256i bits = _mm256_or_si256(colBits, rowBits);
    // 0x80 and 0x40 fit an unsigned byte: pack without saturation loss.
    const __m128i f = _mm_packus_epi16(_mm256_castsi256_si128(bits), _mm256_extracti128_si256(bits, 1));
    __m128i *out = reinterpret_cast<__m128i *>(row + x);
    _mm_storeu_si128(out, _mm_or_si128(_mm_loadu_si128(out), f));
}
__attribute__((target("avx2"))) int32_t DocEdgeColumnsAvx2(uint8_t *row, const uint8_t *a, const uint8_t *c,
                                                           const uint8_t *b, int32_t x0, int32_t x1, Thresholds t,
                                                           Thresholds tv, bool horizontal) {
    auto thr = [](int32_t v) { return static_cast<int16_t>(std::clamp(v, -1, 0x7FFF)); };
    // col takes the thresholds for the column test and hor those for the row test; swapping them
    // would still run but judge each direction by the other's limits.
    const EdgeTestAvx2 col{_mm256_set1_epi16(thr(t.lo)), _mm256_set1_epi16(thr(t.t1)), _mm256_set1_epi16(thr(t.t6))};
    const EdgeTestAvx2 hor{_mm256_set1_epi16(thr(tv.lo)), _mm256_set1_epi16(thr(tv.t1)), _mm256_set1_epi16(thr(tv.t6))};
    const __m256i on = horizontal ? _mm256_set1_epi16(-1) : _mm256_setzero_si256();
    int32_t x = x0;
    // Needs 32 columns left up to x1. With x0 = 5 and x1 = 50 one step runs and 37 is returned;
    // the 14 columns 37 .. 50 are too few for an SSE2 group, so the scalar loop does them.
    for (; x + 31 <= x1; x += 32) {
        DocEdgeGroupAvx2(row, a, c, b, x, col, hor, on);
        DocEdgeGroupAvx2(row, a, c, b, x + 16, col, hor, on);
    }
    return x;
}
// One row of cdcGetDocEdgesChrominance for x = x0 .. x1 in groups of 16
// (reads x - 1 .. x + 16 of the rows a above, c, b below): 0x10 where
// c[x] > t and 1 + (a[x] or b[x] > t) plus the six pixels of columns x - 1
// and x + 1 above t come to four or more. Returns the first x not done.
int32_t ChromaRowSse2(uint8_t *row, const uint8_t *a, const uint8_t *c, const uint8_t *b, int32_t x0, int32_t x1,
                      int32_t t) {
    const __m128i one = _mm_set1_epi8(1), two = _mm_set1_epi8(2), bit = _mm_set1_epi8(0x10);
    auto at = [](const uint8_t *p, int32_t i) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)); };
    // The mask is reduced to 0 or 1 so that the flags can be added as counts.
    auto on = [&](const uint8_t *p, int32_t i) { return _mm_and_si128(AboveSse2(at(p, i), t), one); };
    int32_t x = x0;
    for (; x + 15 <= x1; x += 16) {
        // The pixels above and below are ORed, not added, so together they count once; the sum is
        // then at most 7.
        const __m128i n = _mm_add_epi8(
            _mm_add_epi8(_mm_or_si128(on(a, x), on(b, x)), _mm_add_epi8(on(a, x - 1), on(c, x - 1))),
            _mm_add_epi8(_mm_add_epi8(on(b, x - 1), on(a, x + 1)), _mm_add_epi8(on(c, x + 1), on(b, x + 1))));
        // The centre pixel isn't part of n, so more than two here is the scalar n >= 4 with its
        // starting count of 1.
        const __m128i set = _mm_and_si128(AboveSse2(at(c, x), t), _mm_cmpgt_epi8(n, two));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(row + x), _mm_or_si128(at(row, x), _mm_and_si128(set, bit)));
    }
    return x;
}
#else
// On other processors each kernel reports that it did nothing by returning its first column, and
// the scalar loops do the whole row.
int32_t DocEdgeColumnsSse2(uint8_t *, const uint8_t *, const uint8_t *, const uint8_t *, int32_t x0, int32_t,
                           Thresholds, Thresholds, bool) {
    return x0;
}
int32_t DocEdgeColumnsAvx2(uint8_t *, const uint8_t *, const uint8_t *, const uint8_t *, int32_t x0, int32_t,
                           Thresholds, Thresholds, bool) {
    return x0;
}
int32_t ChromaRowSse2(uint8_t *, const uint8_t *, const uint8_t *, const uint8_t *, int32_t x0, int32_t, int32_t) {
    return x0;
}
int32_t EdgesVRowSse2(uint8_t *, const uint8_t *, const uint8_t *, const uint8_t *, int32_t, Thresholds, bool,
                      int32_t) {
    return 0;
}
int32_t OffBackgroundSse2(uint8_t *, const uint8_t *, int32_t, int32_t, int32_t) { return 0; }
int32_t MarkCrowdedSse2(uint8_t *, const uint8_t *, const uint8_t *, const uint8_t *, int32_t x0, int32_t) { return x0; }
#endif

// Shared edge pass of cdcGetDocEdges (thresholds from the luminance noise)
// and cdcGetDocIREdges (fixed threshold 78 on masked differences).
template <bool kIR>
void EdgeRows(const View &src, uint8_t *dst, size_t dstStride, int32_t w, int32_t h, int32_t m, Thresholds t,
              Thresholds tv, bool horizontal, Diff diff) {
    // D and R go through diff, so in the infrared build each pixel pair is masked by itself before
    // the three are summed. The clamped reads make both usable in the border columns.
    auto D = [&](int32_t y, int32_t x) { return diff(src.at(y - 1, x), src.at(y + 1, x)); };
    auto R = [&](int32_t j, int32_t x) { return diff(src.at(j, x + 1), src.at(j, x - 1)); };
    // The kernels work on plain differences, which the infrared mask rules out, so that build
    // stays scalar.
    const bool vec = !kIR && qxCpuHas(QXCpu::SSE2), vecAvx2 = !kIR && qxCpuHas(QXCpu::AVX2);
    // Rows 0 and h - 1 lack a neighbour on one side and get no edge flags here; with h below 3 the
    // loop doesn't run.
    for (int32_t y = 1; y <= h - 2; ++y) {
        uint8_t *row = dst + static_cast<size_t>(y) * dstStride;
        const uint8_t strongBits = kIR ? 0xC0 : 0x40;
        // Border columns take only the strong test, as the wide sum would need columns two away on
        // both sides.
        auto strong = [&](int32_t x, int32_t g) {
            if (std::abs(g) > (kIR ? 77 : t.t6)) row[x] |= strongBits;
        };
        // Column 0 counts double in place of the missing column -1, so the sum still has three
        // terms and fits the same threshold. The width conditions below keep each column from
        // being tested twice: with w = 3, columns 0, 1 and 2 are each done once.
        strong(0, 2 * D(y, 0) + D(y, 1));
        if (w > 1) strong(1, D(y, 0) + D(y, 1) + D(y, 2));
        if (w > 3) strong(w - 2, D(y, w - 3) + D(y, w - 2) + D(y, w - 1));
        if (w > 2) strong(w - 1, D(y, w - 2) + 2 * D(y, w - 1));
        // Returns true when the column test set a bit.
        auto columnTest = [&](int32_t x) -> bool {
            // Summing three columns damps noise: in the infrared build, differences of 30, 28 and
            // 20 make 78 and set both edge bits, while a lone difference of 70 does not.
            const int32_t v = std::abs(D(y, x - 1) + D(y, x) + D(y, x + 1));
            if constexpr (kIR) {
                if (v > 77) { row[x] |= 0xC0; return true; }
                return false;
            } else {
                if (v <= t.lo) return false;
                if (v > t.t6) { row[x] |= 0x40; return true; }
                if (v > t.t1) { row[x] |= 0x80; return true; }
                if (std::abs(D(y, x - 2) + D(y, x) + D(y, x + 2)) > t.t1) { row[x] |= 0x80; return true; }
                return false;
            }
        };
        if constexpr (!kIR) {
            // Every column below lies in 2 .. w-3, so x - 2 .. x + 2 needs
            // no clamping: the same sums read straight from the three rows,
            // the row sums through S(x) = P[y-1][x] + P[y][x] + P[y+1][x].
            const uint8_t *a = src.p + static_cast<size_t>(y - 1) * src.stride;
            const uint8_t *c = src.p + static_cast<size_t>(y) * src.stride;
            const uint8_t *b = src.p + static_cast<size_t>(y + 1) * src.stride;
            auto Dx = [&](int32_t x) { return static_cast<int32_t>(a[x]) - static_cast<int32_t>(b[x]); };
            // Adding the three rows first gives the same result as summing three row differences,
            // and holds only because nothing is masked in this build; the infrared path must keep
            // its differences pair by pair.
            auto Sx = [&](int32_t x) { return static_cast<int32_t>(a[x]) + c[x] + b[x]; };
            auto columnFast = [&](int32_t x) -> bool {
                const int32_t v = std::abs(Dx(x - 1) + Dx(x) + Dx(x + 1));
                // With lo = 11, t1 = 20 and t6 = 29, a sum of 35 sets 0x40 and 25 sets 0x80; 15
                // goes on to the wide sum, which must exceed 20; 11 sets nothing.
                if (v <= t.lo) return false;
                if (v > t.t6) { row[x] |= 0x40; return true; }
                if (v > t.t1) { row[x] |= 0x80; return true; }
                if (std::abs(Dx(x - 2) + Dx(x) + Dx(x + 2)) > t.t1) { row[x] |= 0x80; return true; }
                return false;
            };
            // The margins take the column test only. With w = 20 and m = 5 this covers 2 .. 4, the
            // next loop 15 .. 17 and the middle 5 .. 14.
            for (int32_t x = 2; x < Imin(m, w - 2); ++x) columnFast(x);
            // Starting no earlier than m keeps overlapping margins from repeating columns: with w
            // = 8 and m = 5 the left loop does 2 .. 4 and this one just column 5.
            for (int32_t x = Imax(w - m, m); x <= w - 3; ++x) columnFast(x);
            auto middle = [&](int32_t x) {
                // A horizontal edge found by the column test settles the pixel, so the row test
                // runs only where that test set nothing. The vector kernels follow the same order.
                if (columnFast(x) || !horizontal) return;
                const int32_t hs = std::abs(Sx(x + 1) - Sx(x - 1));
                if (hs <= tv.lo) return;
                if (hs > tv.t6) row[x] |= 0x40;
                else if (hs > tv.t1) row[x] |= 0x80;
                else if (std::abs(Sx(x + 2) - Sx(x - 2)) > tv.t1) row[x] |= 0x80;
            };
            // The three stages hand x on: AVX2 does groups of 32, SSE2 at most one group of 16
            // after it, and the scalar loop the rest. Each must start from the value the last
            // returned, or columns would be missed.
            int32_t x = vecAvx2 ? DocEdgeColumnsAvx2(row, a, c, b, m, w - m - 1, t, tv, horizontal) : m;
            if (vec) x = DocEdgeColumnsSse2(row, a, c, b, x, w - m - 1, t, tv, horizontal);
            for (; x <= w - m - 1; ++x) middle(x);
            continue;
        }
        for (int32_t x = 2; x < Imin(m, w - 2); ++x) columnTest(x);
        for (int32_t x = Imax(w - m, m); x <= w - 3; ++x) columnTest(x);
        for (int32_t x = m; x <= w - m - 1; ++x) {
            if (columnTest(x) || !horizontal) continue;
            const int32_t hs = std::abs(R(y - 1, x) + R(y, x) + R(y + 1, x));
            if constexpr (kIR) {
                if (hs > 77) row[x] |= 0xC0;
            } else {
                if (hs <= tv.lo) continue;
                if (hs > tv.t6) row[x] |= 0x40;
                else if (hs > tv.t1) row[x] |= 0x80;
                else if (std::abs(diff(src.at(y - 1, x + 2), src.at(y - 1, x - 2)) +
                                  diff(src.at(y, x + 2), src.at(y, x - 2)) +
                                  diff(src.at(y + 1, x + 2), src.at(y + 1, x - 2))) > tv.t1)
                    row[x] |= 0x80;
            }
        }
    }
}

// The stride test assumes one byte per pixel, which is why cdcGetRGBChEdges checks its colour
// source separately.
bool BadImage(const void *p, int32_t w, int32_t h, int32_t stride) { return p == nullptr || w < 1 || h < 1 || stride < w; }

}  // namespace

// Flags edges with 0x80 from sums over three columns, and over three rows too when bBothDirections
// is set. With bMarkSides, the outermost columns are compared with the background levels nBgLeft
// and nBgRight and get 0x20. Bits are only added, so the caller must clear the map beforehand if
// it wants a fresh one.
int32_t cdcGetEdges(int32_t bMarkSides, int32_t bBothDirections, const uint8_t *pSrc, uint8_t *pDst, int32_t nWidth,
                    int32_t nHeight, int32_t nSrcStride, int32_t nDstStride, int32_t nLumDiff, int32_t nBgLeft,
                    int32_t nBgRight) {
    QXLOG(QXLOG_L4, "In\n");
    if (BadImage(pSrc, nWidth, nHeight, nSrcStride) || BadImage(pDst, nWidth, nHeight, nDstStride))
        return WrongParameters(__func__);
    // With fewer than three rows no row has a neighbour on both sides; that counts as success with
    // nothing marked.
    if (nHeight < 3) return Done(__func__, 1);
    const View s{pSrc, nWidth, nHeight, static_cast<size_t>(nSrcStride)};
    const int32_t d = nLumDiff;
    // For d = 10, tHigh is 22 and tLow 12: a sum of 23 is an edge, 12 is nothing, and 13 to 22
    // need a wide sum above 22.
    const int32_t tHigh = static_cast<int32_t>(2 * (d + 1) + 0.5), tLow = static_cast<int32_t>(2 * (d - 4) + 0.5);
    // T is scaled by 6 because it is compared with a sum of six pixels. For d = 10 it is 132, a
    // mean distance of 22.
    const int32_t T = Imin(d + 12, 84) * 6;
    const int32_t w = nWidth;
    auto D = [&](int32_t y, int32_t x) { return s.at(y - 1, x) - s.at(y + 1, x); };
    auto R3 = [&](int32_t y, int32_t x, int32_t k) {
        return (s.at(y - 1, x + k) - s.at(y - 1, x - k)) + (s.at(y, x + k) - s.at(y, x - k)) +
               (s.at(y + 1, x + k) - s.at(y + 1, x - k));
    };
    for (int32_t y = 1; y <= nHeight - 2; ++y) {
        uint8_t *row = pDst + static_cast<size_t>(y) * static_cast<size_t>(nDstStride);
        auto sixSum = [&](int32_t x0) {
            int32_t sum = 0;
            for (int32_t j = y - 1; j <= y + 1; ++j) sum += s.at(j, x0) + s.at(j, x0 + 1);
            return sum;
        };
        // With nBgLeft = 30 the expected sum is 180; six pixels adding to 330 differ by 150, more
        // than 132, so the side is marked.
        if (bMarkSides && std::abs(6 * nBgLeft - sixSum(0)) > T) row[0] |= 0x20;
        auto g1 = [&](int32_t x) {
            int32_t g = std::abs(D(y, x - 1) + D(y, x) + D(y, x + 1));
            // The stronger direction decides, so the thresholds need no change when both
            // directions are in use.
            if (bBothDirections) g = Imax(g, std::abs(R3(y, x, 1)));
            return g;
        };
        // Columns 1 and w - 2 have no neighbour two columns away on one side, so they get the
        // tHigh test without the wide fallback.
        if (w > 1 && g1(1) > tHigh) row[1] |= 0x80;
        if (w >= 5) {
            for (int32_t x = 2; x <= w - 3; ++x) {
                const int32_t g = g1(x);
                if (g <= tLow) continue;
                if (g > tHigh) {
                    row[x] |= 0x80;
                    continue;
                }
                // The wide sums look two pixels out and catch soft ramps whose change over one
                // pixel falls between the thresholds.
                const int32_t W = std::abs(D(y, x - 2) + D(y, x) + D(y, x + 2));
                const int32_t H = bBothDirections ? std::abs(R3(y, x, 2)) : 0;
                if (H > tHigh || W > tHigh) row[x] |= 0x80;
            }
        }
        if (w > 2 && g1(w - 2) > tHigh) row[w - 2] |= 0x80;
        // With w = 1 the right column is also the left one, which has been judged already.
        if (bMarkSides && w > 1 && std::abs(6 * nBgRight - sixSum(w - 2)) > T) row[w - 1] |= 0x20;
    }
    return Done(__func__, 1);
}

// Marks a coloured pixel only when enough neighbours are coloured as well. Border rows and columns
// stay unmarked, since all eight neighbours are read without clamping; cdcGetDocEdgesChrominance
// is the variant that covers them.
int32_t cdcGetEdgesChrominance(const uint8_t *pSrc, uint8_t *pDst, int32_t nWidth, int32_t nHeight,
                               int32_t nSrcStride, int32_t nDstStride, int32_t nThreshold) {
    QXLOG(QXLOG_L4, "In\n");
    if (BadImage(pSrc, nWidth, nHeight, nSrcStride) || BadImage(pDst, nWidth, nHeight, nDstStride))
        return WrongParameters(__func__);
    if (nHeight < 3) return Done(__func__, 1);
    const size_t ss = static_cast<size_t>(nSrcStride);
    for (int32_t y = 1; y <= nHeight - 2; ++y) {
        const uint8_t *a = pSrc + (y - 1) * ss, *c = pSrc + y * ss, *b = pSrc + (y + 1) * ss;
        uint8_t *row = pDst + static_cast<size_t>(y) * static_cast<size_t>(nDstStride);
        for (int32_t x = 1; x <= nWidth - 2; ++x) {
            if (c[x] <= nThreshold) continue;
            int32_t n = 1;
            // Above and below count once between them. A line one pixel wide therefore fails: a
            // vertical one reaches 2, a horizontal one 1 + 2 = 3. Two rows thick, the horizontal
            // line reaches 1 + 1 + 4 = 6 and is marked.
            if (a[x] > nThreshold || b[x] > nThreshold) ++n;
            n += (a[x - 1] > nThreshold) + (a[x + 1] > nThreshold) + (c[x - 1] > nThreshold) + (c[x + 1] > nThreshold) +
                 (b[x - 1] > nThreshold) + (b[x + 1] > nThreshold);
            if (n >= 4) row[x] |= 0x10;
        }
    }
    return Done(__func__, 1);
}

// Keeps an edge only if a run from it to the left, right, up or down holds enough pixels flagged
// 0x20 or 0x10, and otherwise strips its edge bits. Marks must be in the map before this runs, or
// the runs find nothing to count.
int32_t cdcGetDocBGRegionEdgesOnly(int32_t nRangeX, int32_t nNearX, double dRatioX, int32_t nRangeY, int32_t nNearY,
                                   double dRatioY, int32_t nWidth, int32_t nHeight, const uint8_t *pSrc,
                                   int32_t nSrcStride, uint8_t *pDst, int32_t nDstStride) {
    QXLOG(QXLOG_L4, "In\n");
    if (BadImage(pSrc, nWidth, nHeight, nSrcStride) || BadImage(pDst, nWidth, nHeight, nDstStride) || nRangeX < 0 ||
        nRangeY < 0 || nNearX < 0 || nNearY < 0)
        return WrongParameters(__func__);
    // The ratio becomes a count, rounded to the nearest: a range of 10 with ratio 0.5 asks for 5
    // of the 11 positions 0 .. 10.
    const int32_t tX = static_cast<int32_t>(nRangeX * dRatioX + 0.5), tY = static_cast<int32_t>(nRangeY * dRatioY + 0.5);
    const size_t ss = static_cast<size_t>(nSrcStride), ds = static_cast<size_t>(nDstStride);
    // With both counts at 0 there is nothing to ask for, so the map is passed on as it is; memmove
    // allows source and destination to overlap.
    if (tX < 1 && tY < 1) {
        if (pSrc != pDst)
            for (int32_t y = 0; y < nHeight; ++y) std::memmove(pDst + y * ds, pSrc + y * ss, static_cast<size_t>(nWidth));
        return Done(__func__, 1);
    }
    // The margin is one wider than the longest walk, so count() needs no bounds checks. It has to
    // read as unflagged, or edges near the border would gain support from outside the image.
    const size_t mx = static_cast<size_t>(nRangeX) + 1, my = static_cast<size_t>(nRangeY) + 1;
    const size_t cw = static_cast<size_t>(nWidth) + 2 * mx, ch = static_cast<size_t>(nHeight) + 2 * my;
    QXBlock copy(qxMulSize(cw, ch));
    if (!copy.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", cdcLogSize(qxMulSize(cw, ch)));
        return Done(__func__, -9);
    }
    uint8_t *c = copy.get();
    // Decisions are read from this copy, so an edge stripped in pDst can't alter the input of a
    // later pixel, even when pSrc and pDst are the same map.
    for (int32_t y = 0; y < nHeight; ++y) std::memcpy(c + (y + my) * cw + mx, pSrc + y * ss, static_cast<size_t>(nWidth));
    auto nb = [&](int64_t y, int64_t x) -> bool {   // 0x30 at map (y, x); the margin reads 0
        return (c[static_cast<size_t>(y + static_cast<int64_t>(my)) * cw + static_cast<size_t>(x + static_cast<int64_t>(mx))] &
                0x30) != 0;
    };
    auto count = [&](int32_t y, int32_t x, int32_t dy, int32_t dx, int32_t nearN, int32_t range) {
        int32_t n = 0;
        for (int32_t k = 0; k < nearN; ++k) n += nb(y + dy * k, x + dx * k);
        // Support must begin near the edge: if none of the first nearN positions, the pixel itself
        // being the first, is flagged, the rest of the run isn't counted however many flags it
        // has.
        if (n == 0) return 0;
        if (nearN <= range)
            for (int32_t k = nearN; k <= range; ++k) n += nb(y + dy * k, x + dx * k);
        return n;
    };
    // Limited to the positions 0 .. range, so that a large near distance can't walk past the
    // margin of the copy.
    const int32_t nearX = Imin(nNearX, nRangeX + 1), nearY = Imin(nNearY, nRangeY + 1);
    for (int32_t y = 0; y < nHeight; ++y) {
        for (int32_t x = 0; x < nWidth; ++x) {
            const uint8_t v = c[(y + my) * cw + x + mx];
            if ((v & 0xC0) == 0) continue;
            // One direction is enough, and the tests stop at the first that succeeds. Left and
            // right are held to tX, up and down to tY.
            const bool keep = count(y, x, 0, -1, nearX, nRangeX) >= tX || count(y, x, 0, 1, nearX, nRangeX) >= tX ||
                              count(y, x, -1, 0, nearY, nRangeY) >= tY || count(y, x, 1, 0, nearY, nRangeY) >= tY;
            // The mask drops 0x80 and 0x40 but keeps the background and colour marks, which other
            // edges may still rely on.
            if (!keep) pDst[y * ds + static_cast<size_t>(x)] = static_cast<uint8_t>(v & 0x3F);
        }
    }
    QXLOG(QXLOG_L9, "In: Free memory-pSrcMem=%p\n", static_cast<void *>(c));
    return Done(__func__, 1);
}

// Runs the luminance edge pass, then adds 0x20 where pixels leave the background: against the
// single level nBgLum, or against two reference values per column when bLinePairs is set. Both
// need bMarkBackground and bUseBackground.
int32_t cdcGetDocEdges(int32_t bMarkBackground, int32_t bHorizontalEdges, int32_t bNarrowMargin, int32_t nMargin,
                       const uint8_t *srcImage, int32_t nSrcWidth, int32_t nSrcHeight, int32_t nSrcStride,
                       uint8_t *dstImage, int32_t nWidth, int32_t nHeight, int32_t nDstStride, int32_t bUseBackground,
                       int32_t nBgLum, int32_t nLumDiff, int32_t nLumDiffV, int32_t nUnused1, int32_t nUnused2,
                       int32_t bLinePairs, const int32_t *pnBgLine0, const int32_t *pnBgLine1) {
    QXLOG(QXLOG_L4, "In\n");
    (void)nUnused1;
    (void)nUnused2;
    QXLOG(QXLOG_L5, "srcImage=%p\n", static_cast<const void *>(srcImage));
    QXLOG(QXLOG_L5, "dstImage=%p\n", static_cast<void *>(dstImage));
    if (srcImage == nullptr || dstImage == nullptr || nSrcWidth < 1 || nSrcHeight < 1 || nWidth < 1 || nHeight < 1 ||
        nSrcStride < nWidth || nDstStride < nWidth)
        return WrongParameters(__func__);
    // The view spans nWidth by nHeight, not the source size, so the source must hold at least that
    // many rows and columns.
    const View s{srcImage, nWidth, nHeight, static_cast<size_t>(nSrcStride)};
    const size_t ds = static_cast<size_t>(nDstStride);
    const int32_t m = Margin(bNarrowMargin, nMargin), w = nWidth, h = nHeight, d = nLumDiff;
    QXLOG(QXLOG_L5, "Get the edge points of the image besides of the border parts.\n");
    QXLOG(QXLOG_L5, "Allocate memory.\n");
    QXLOG(QXLOG_L5, "Edge detection.\n");
    // The two directions have their own noise levels and factors: nLumDiff with 1.8 for the column
    // test, nLumDiffV with 2.6 for the row test. At a level of 10 a plain edge must exceed 20 in
    // the first and 29 in the second.
    EdgeRows<false>(s, dstImage, ds, w, h, m, MakeThresholds(d, 1.8), MakeThresholds(nLumDiffV, 2.6),
                    bHorizontalEdges != 0, Diff{256});
    QXLOG(QXLOG_L9, "In: Free memory-pLinePtV=%p\n", static_cast<const void *>(nullptr));
    QXLOG(QXLOG_L5, "Find the edge points of the borders of the image.\n");
    if (bMarkBackground && bUseBackground) {
        if (!bLinePairs) {
            if (m < w - m) {
                // Darker backgrounds get the larger base. With nBgLum = 50 and d = 10, tB is 40,
                // so the six pixels must differ from 300 by more than 240.
                const int32_t tB = Imin((nBgLum < 92 ? 30 : 26) + d, 48);
                auto edgeRow = [&](int32_t y, int32_t y2) {
                    uint8_t *row = dstImage + static_cast<size_t>(y) * ds;
                    for (int32_t x = m; x <= w - m - 1; ++x) {
                        int32_t sum = 0;
                        // The first and last rows have no full 3 x 3 neighbourhood, so six pixels
                        // from the row and its inner neighbour are judged by their mean.
                        for (int32_t k = -1; k <= 1; ++k) sum += s.at(y, x + k) + s.at(y2, x + k);
                        if (std::abs(6 * nBgLum - sum) > 6 * tB) row[x] |= 0x20;
                    }
                };
                QXLOG(QXLOG_L5, "Top side\n");
                edgeRow(0, 1);
                QXLOG(QXLOG_L5, "Main side\n");
                if (h >= 3) {
                    // For d = 10 this is 34: with nBgLum = 50, a pixel of 85 is off background and
                    // 84 is not.
                    const int32_t tM = Imin(d + 24, 56);
                    // Columns m .. w-m-1 with m >= 2: the 3 x 3 neighbourhood
                    // lies inside the image. The off-background flags of
                    // three rows are kept, each row's formed once.
                    QXBlock flagRows(qxMulSize(static_cast<size_t>(w), 3));
                    // The buffer only saves work. If it can't be had, the loop after this block
                    // finds the same marks directly from the image, so a failed allocation is no
                    // error here.
                    if (flagRows.ok()) {
                        uint8_t *o[3] = {flagRows.get(), flagRows.get() + w, flagRows.get() + 2 * static_cast<size_t>(w)};
                        const bool vec = qxCpuHas(QXCpu::SSE2);
                        // Flags are formed over the full width, margins included, because the
                        // neighbour count at column m reads column m - 1.
                        auto flags = [&](uint8_t *f, int32_t y) {
                            const uint8_t *r = srcImage + static_cast<size_t>(y) * s.stride;
                            int32_t x = vec ? OffBackgroundSse2(f, r, w, nBgLum, tM) : 0;
                            for (; x < w; ++x) f[x] = std::abs(nBgLum - r[x]) > tM;
                        };
                        flags(o[0], 0);
                        flags(o[1], 1);
                        for (int32_t y = 1; y <= h - 2; ++y) {
                            // Only the row below is new; the other two flag rows are left from the
                            // previous step, so rows must be visited in order from 1.
                            flags(o[2], y + 1);
                            uint8_t *row = dstImage + static_cast<size_t>(y) * ds;
                            const uint8_t *u = o[0], *c = o[1], *l = o[2];
                            int32_t x = vec ? MarkCrowdedSse2(row, u, c, l, m, w - m - 1) : m;
                            for (; x <= w - m - 1; ++x) {
                                // Starts at 1 for the pixel itself, so n >= 5 asks for four
                                // flagged neighbours. This drops single specks: an off-background
                                // pixel with three such neighbours isn't marked.
                                const int32_t n = 1 + u[x - 1] + u[x] + u[x + 1] + c[x - 1] + c[x + 1] + l[x - 1] +
                                                  l[x] + l[x + 1];
                                row[x] |= static_cast<uint8_t>((c[x] && n >= 5) ? 0x20 : 0);
                            }
                            uint8_t *t = o[0];
                            // After row 1 the buffers hold rows 1 and 2, and the one that held row
                            // 0 is refilled with row 3. The pointers rotate and no flags are
                            // copied.
                            o[0] = o[1], o[1] = o[2], o[2] = t;
                        }
                    }
                    // Runs only when the flag rows couldn't be allocated; its thresholds and
                    // counts must stay equal to those above.
                    for (int32_t y = 1; y <= h - 2 && !flagRows.ok(); ++y) {
                        uint8_t *row = dstImage + static_cast<size_t>(y) * ds;
                        const uint8_t *c = srcImage + static_cast<size_t>(y) * s.stride;
                        const uint8_t *rs[3] = {c - s.stride, c, c + s.stride};
                        auto off = [&](const uint8_t *r, int32_t x) { return std::abs(nBgLum - r[x]) > tM; };
                        for (int32_t x = m; x <= w - m - 1; ++x) {
                            if (!off(c, x)) continue;
                            const int32_t n = 1 + off(rs[0], x - 1) + off(rs[0], x) + off(rs[0], x + 1) +
                                              off(c, x - 1) + off(c, x + 1) + off(rs[2], x - 1) + off(rs[2], x) +
                                              off(rs[2], x + 1);
                            if (n >= 5) row[x] |= 0x20;
                        }
                    }
                }
                QXLOG(QXLOG_L5, "Bottom side\n");
                // With a single row the top pass has already judged it.
                if (h >= 2) edgeRow(h - 1, h - 2);
            }
        } else if (pnBgLine0 && pnBgLine1) {
            // Doubled because two stacked pixels are summed. For d = 10 it is 28, a mean distance
            // of 14.
            const int32_t tP = 2 * Imin(d + 4, 56);
            for (int32_t y = 0; y < h; ++y) {
                uint8_t *row = dstImage + static_cast<size_t>(y) * ds;
                for (int32_t x = 0; x < w; ++x) {
                    // Row 0 has nothing above it and pairs with row 1 instead; with h = 1 the
                    // clamped read pairs it with itself.
                    const int32_t sum = y == 0 ? s.at(0, x) + s.at(1, x) : s.at(y, x) + s.at(y - 1, x);
                    // The pixel must be far from both references. With 40 and 60 in the two lines
                    // and a limit of 28, a sum of 170 is 90 and 50 away and is marked; 130 is only
                    // 10 from 120 and is not.
                    if (std::abs(sum - 2 * pnBgLine0[x]) > tP && std::abs(sum - 2 * pnBgLine1[x]) > tP) row[x] |= 0x20;
                }
            }
        }
    }
    return Done(__func__, 1);
}

// Compares just the pixels above and below, without summing neighbouring columns, so it works at
// every column, the outermost included. The first and last rows get no flags of any kind.
int32_t cdcGetDocEdgesV(const uint8_t *srcImage, int32_t nSrcWidth, int32_t nSrcHeight, int32_t nSrcStride,
                        uint8_t *dstImage, int32_t nWidth, int32_t nHeight, int32_t nDstStride, int32_t bMarkBackground,
                        int32_t nBgLum, int32_t nLumDiff, int32_t bSkipBackground) {
    QXLOG(QXLOG_L4, "In\n");
    if (srcImage == nullptr || dstImage == nullptr || nSrcWidth < 1 || nSrcHeight < 1 || nWidth < 1 || nHeight < 1 ||
        nSrcStride < nWidth || nDstStride < nWidth)
        return WrongParameters(__func__);
    QXLOG(QXLOG_L5, "Get the edge points of the image.\n");
    if (nHeight < 3) return Done(__func__, 1);
    QXLOG(QXLOG_L5, "Edge detection on V direction.\n");
    // The factor is half that of cdcGetDocEdges' column test, though one difference is judged here
    // instead of a sum of three. For a level of 10 the limits are 5, 10 and 14.
    const Thresholds t = MakeThresholds(nLumDiff, 0.9);
    // L never falls below 78. A background of 20 with a difference of 10 gives 78; 60 with 10
    // gives 108. Only pixels brighter than L are marked, so this suits a document lighter than its
    // background.
    const int32_t L = nBgLum + nLumDiff < 41 ? 78 : nBgLum + nLumDiff + 38;
    const bool markBg = bMarkBackground && !bSkipBackground;
    const size_t ss = static_cast<size_t>(nSrcStride), ds = static_cast<size_t>(nDstStride);
    const bool vec = qxCpuHas(QXCpu::SSE2);
    for (int32_t y = 1; y <= nHeight - 2; ++y) {
        const uint8_t *a = srcImage + (y - 1) * ss, *c = srcImage + y * ss, *b = srcImage + (y + 1) * ss;
        uint8_t *row = dstImage + static_cast<size_t>(y) * ds;
        const int32_t x0 = vec ? EdgesVRowSse2(row, a, c, b, nWidth, t, markBg, L) : 0;
        for (int32_t x = x0; x < nWidth; ++x) {
            const int32_t g = std::abs(a[x] - b[x]);
            if (g > t.lo) {
                if (g > t.t6) row[x] |= 0x40;
                else if (g > t.t1) row[x] |= 0x80;
            }
            if (markBg && c[x] > L) row[x] |= 0x20;
        }
    }
    return Done(__func__, 1);
}

// Works in three steps whose order matters: edges get 0xC0, dark pixels get 0x20, and then edges
// without dark pixels around them are erased. The last step reads the marks of the second.
int32_t cdcGetDocIREdges(int32_t bNarrowMargin, int32_t nMargin, int32_t nCheckDist, uint8_t byIRLevel,
                         const uint8_t *srcImage, int32_t nSrcWidth, int32_t nSrcHeight, int32_t nSrcStride,
                         uint8_t *dstImage, int32_t nWidth, int32_t nHeight, int32_t nDstStride) {
    QXLOG(QXLOG_L4, "In\n");
    QXLOG(QXLOG_L5, "srcImage=%p\n", static_cast<const void *>(srcImage));
    QXLOG(QXLOG_L5, "dstImage=%p\n", static_cast<void *>(dstImage));
    if (srcImage == nullptr || dstImage == nullptr || nSrcWidth < 1 || nSrcHeight < 1 || nWidth < 1 || nHeight < 1 ||
        nSrcStride < nWidth || nDstStride < nWidth || nCheckDist < 0)
        return WrongParameters(__func__);
    const View s{srcImage, nWidth, nHeight, static_cast<size_t>(nSrcStride)};
    const size_t ds = static_cast<size_t>(nDstStride);
    const int32_t m = Margin(bNarrowMargin, nMargin), w = nWidth, h = nHeight, lv = byIRLevel;
    QXLOG(QXLOG_L5, "Edge detection.\n");
    // The thresholds are passed empty because this build compares with its fixed limit; the mask
    // keeps differences between two pixels at or above the level from counting.
    EdgeRows<true>(s, dstImage, ds, w, h, m, Thresholds{}, Thresholds{}, true, Diff{lv});
    QXLOG(QXLOG_L9, "In: Free memory-pLinePtV=%p\n", static_cast<const void *>(nullptr));
    auto rowSix = [&](int32_t y, int32_t y2) {
        uint8_t *row = dstImage + static_cast<size_t>(y) * ds;
        for (int32_t x = m; x <= w - m - 1; ++x) {
            int32_t sum = 0;
            for (int32_t k = -1; k <= 1; ++k) sum += s.at(y, x + k) + s.at(y2, x + k);
            // The mean of the six must be below the level; unlike the luminance marks, this tests
            // one direction only, so bright pixels never qualify.
            if (sum < 6 * lv) row[x] |= 0x20;
        }
    };
    QXLOG(QXLOG_L5, "Top side\n");
    rowSix(0, 1);
    QXLOG(QXLOG_L5, "Main side\n");
    for (int32_t y = 1; y <= h - 2; ++y) {
        uint8_t *row = dstImage + static_cast<size_t>(y) * ds;
        for (int32_t x = m; x <= w - m - 1; ++x) {
            if (s.at(y, x) >= lv) continue;
            int32_t n = 0;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx)
                    if ((dy || dx) && s.at(y + dy, x + dx) < lv) ++n;
            // A dark pixel needs four dark neighbours among its eight, the same crowding rule as
            // the luminance background marks.
            if (n >= 4) row[x] |= 0x20;
        }
    }
    QXLOG(QXLOG_L5, "Bottom side\n");
    if (h >= 2) rowSix(h - 1, h - 2);
    // An edge survives only with dark pixels at distance n both ways.
    const size_t n = static_cast<size_t>(nCheckDist);
    // The margin of nCheckDist lets the four probes below run without bounds checks; outside the
    // image they should find no dark mark.
    const size_t cw = static_cast<size_t>(w) + 2 * n, chh = static_cast<size_t>(h) + 2 * n;
    QXBlock tmp(qxMulSize(cw, chh));
    if (!tmp.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", cdcLogSize(qxMulSize(cw, chh)));
        // At this point dstImage already carries the edges and dark marks, without the distance
        // check applied.
        return Done(__func__, -9);
    }
    uint8_t *c = tmp.get();
    // The erasing pass reads this snapshot, since clearing a pixel in place would also remove a
    // dark mark that a later edge looks for.
    for (int32_t y = 0; y < h; ++y) std::memcpy(c + (y + n) * cw + n, dstImage + static_cast<size_t>(y) * ds, static_cast<size_t>(w));
    for (int32_t y = 0; y < h; ++y) {
        uint8_t *row = dstImage + static_cast<size_t>(y) * ds;
        const uint8_t *cc = c + (y + n) * cw + n;
        for (int32_t x = 0; x < w; ++x) {
            if ((cc[x] & 0xC0) == 0) continue;
            // One dark pixel above or below is enough, and one to the left or right. With n = 3,
            // an edge at row 10, column 20 needs a mark at row 7 or 13 of its column and at column
            // 17 or 23 of its row.
            const bool vert = (cc[x - static_cast<ptrdiff_t>(n * cw)] & 0x20) || (cc[x + n * cw] & 0x20);
            const bool horz = (cc[x - static_cast<ptrdiff_t>(n)] & 0x20) || (cc[x + n] & 0x20);
            // Clears the whole byte, its dark mark too, so cdcMergeIREdges will treat the pixel as
            // empty.
            if (!vert || !horz) row[x] = 0;
        }
    }
    QXLOG(QXLOG_L9, "In: Free memory-pTmpImage=%p\n", static_cast<void *>(c));
    return Done(__func__, 1);
}

// The infrared map acts as a gate on the luminance map, in place: pixels with no infrared flag
// lose all their flags. Both maps must share one size and stride.
int32_t cdcMergeIREdges(const uint8_t *pIREdge, uint8_t *pEdge, int32_t nWidth, int32_t nHeight, int32_t nStride) {
    QXLOG(QXLOG_L4, "In\n");
    QXLOG(QXLOG_L5, "pIREdge=%p\n", static_cast<const void *>(pIREdge));
    QXLOG(QXLOG_L5, "pEdge=%p\n", static_cast<void *>(pEdge));
    if (BadImage(pIREdge, nWidth, nHeight, nStride) || pEdge == nullptr) return WrongParameters(__func__);
    const size_t st = static_cast<size_t>(nStride);
    for (int32_t y = 0; y < nHeight; ++y) {
        const uint8_t *ir = pIREdge + y * st;
        uint8_t *e = pEdge + y * st;
        // A luminance 0x80 with an infrared 0x20 becomes 0xA0; with an infrared 0 it becomes 0.
        // Any infrared bit opens the gate, not just the edge bits.
        for (int32_t x = 0; x < nWidth; ++x) e[x] = ir[x] == 0 ? 0 : static_cast<uint8_t>(e[x] | ir[x]);
    }
    return Done(__func__, 1);
}

// Sets byFlag where pixels inside the region of interest stand out from a dark background. Border
// rows and margins are judged by sums of six pixels, the middle by counting neighbours as the
// other background marks do.
int32_t cdcGetBlackBackgroundEdge(uint8_t byROIFill, uint8_t byOutside, int32_t bNarrowMargin, int32_t nMargin,
                                  const uint8_t *pLumImage, const uint8_t *pROI, uint8_t *pEdge, int32_t nWidth,
                                  int32_t nHeight, int32_t nLumStride, int32_t nROIStride, int32_t nEdgeStride,
                                  int32_t nBgLum, int32_t nLumDiff, uint8_t byFlag) {
    QXLOG(QXLOG_L4, "In\n");
    QXLOG(QXLOG_L5, "pLumImage=%p\n", static_cast<const void *>(pLumImage));
    QXLOG(QXLOG_L5, "pROI=%p\n", static_cast<const void *>(pROI));
    QXLOG(QXLOG_L5, "pEdge=%p\n", static_cast<void *>(pEdge));
    if (BadImage(pLumImage, nWidth, nHeight, nLumStride) || BadImage(pEdge, nWidth, nHeight, nEdgeStride) ||
        (pROI != nullptr && nROIStride >= 1 && nROIStride < nWidth))
        return WrongParameters(__func__);
    int32_t sideBase, mainBase;
    // The darker the background, the larger the base distances. From 70 upwards the background
    // doesn't count as black, and the call succeeds without marking anything.
    if (nBgLum < 24) {
        sideBase = 24;
        mainBase = 20;
    } else if (nBgLum < 70) {
        sideBase = 16;
        mainBase = 12;
    } else {
        return Done(__func__, 1);
    }
    QXBlock roiRow;
    const uint8_t *roi = pROI;
    size_t roiStride = static_cast<size_t>(nROIStride);
    // Without a region map every pixel gets byROIFill. If that equals byOutside, the whole image
    // counts as outside and nothing is marked.
    if (pROI == nullptr || nROIStride < 1) {
        // One row of the fill, read by every line.
        if (!roiRow.take(qxAddSize(static_cast<size_t>(nWidth), 2 * static_cast<size_t>(sideBase)))) {
            QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n",
                  static_cast<uint32_t>(nWidth + 2 * sideBase));
            return Done(__func__, -9);
        }
        std::memset(roiRow.get(), byOutside, roiRow.size());
        std::memset(roiRow.get() + sideBase, byROIFill, static_cast<size_t>(nWidth));
        roi = roiRow.get() + sideBase;
        // A stride of 0 makes each line read the same single row, so the fill needs no full-size
        // map.
        roiStride = 0;
    }
    const View s{pLumImage, nWidth, nHeight, static_cast<size_t>(nLumStride)};
    const size_t es = static_cast<size_t>(nEdgeStride);
    const int32_t m = Margin(bNarrowMargin, nMargin), w = nWidth, h = nHeight;
    // With nBgLum = 20 and nLumDiff = 10, tS is 34 and tM 30: a side sum must differ from 120 by
    // more than 204, and a middle pixel must be above 50.
    const int32_t tS = Imin(sideBase + nLumDiff, 48), tM = Imin(mainBase + nLumDiff, 56);
    auto outside = [&](int32_t y, int32_t x) { return roi[static_cast<size_t>(y) * roiStride + static_cast<size_t>(x)] == byOutside; };
    auto six = [&](int32_t y0, int32_t y1, int32_t x0, int32_t x1) {
        int32_t sum = 0;
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) sum += s.at(y, x);
        return sum;
    };
    QXLOG(QXLOG_L5, "Top side\n");
    for (int32_t x = m; x <= w - m - 1; ++x)
        if (!outside(0, x) && std::abs(6 * nBgLum - six(0, 1, x - 1, x + 1)) > 6 * tS) pEdge[x] |= byFlag;
    QXLOG(QXLOG_L5, "Main side\n");
    for (int32_t y = 1; y <= h - 2; ++y) {
        uint8_t *row = pEdge + static_cast<size_t>(y) * es;
        for (int32_t x = 0; x < w; ++x) {
            if (outside(y, x)) continue;
            if (x < m) {
                // In the left margin the six pixels are taken from the column and its right
                // neighbour over three rows; the right margin mirrors this. Both thus look inwards
                // and stay in the image, except where w is 1 and the read clamps.
                if (std::abs(6 * nBgLum - six(y - 1, y + 1, x, x + 1)) > 6 * tS) row[x] |= byFlag;
            } else if (x >= w - m) {
                if (std::abs(6 * nBgLum - six(y - 1, y + 1, x - 1, x)) > 6 * tS) row[x] |= byFlag;
            } else if ((row[x] & byFlag) == 0 && std::abs(nBgLum - s.at(y, x)) > tM) {
                // Counts the pixel itself, so four of the eight neighbours must also stand out.
                int32_t n = 1;
                for (int32_t dy = -1; dy <= 1; ++dy)
                    for (int32_t dx = -1; dx <= 1; ++dx)
                        if ((dy || dx) && std::abs(nBgLum - s.at(y + dy, x + dx)) > tM) ++n;
                if (n >= 5) row[x] |= byFlag;
            }
        }
    }
    QXLOG(QXLOG_L5, "Bottom side\n");
    // Skipped for a single row, which the top pass has already handled.
    if (h >= 2) {
        uint8_t *row = pEdge + static_cast<size_t>(h - 1) * es;
        for (int32_t x = m; x <= w - m - 1; ++x)
            if (!outside(h - 1, x) && std::abs(6 * nBgLum - six(h - 2, h - 1, x - 1, x + 1)) > 6 * tS) row[x] |= byFlag;
    }
    if (roiRow.ok()) QXLOG(QXLOG_L9, "In: Free memory-pMaskROIMem=%p\n", static_cast<void *>(roiRow.get()));
    return Done(__func__, 1);
}

// Covers every row and column, the borders included, by repeating the missing row and lowering the
// count at the sides. nWidth and nHeight of the chroma image drive the loops, so the map must hold
// that many rows.
int32_t cdcGetDocEdgesChrominance(const uint8_t *pChr, int32_t nWidth, int32_t nHeight, int32_t nChrStride,
                                  uint8_t *pEdge, int32_t nEdgeWidth, int32_t nEdgeHeight, int32_t nEdgeStride,
                                  int32_t nThreshold) {
    QXLOG(QXLOG_L4, "In\n");
    if (BadImage(pChr, nWidth, nHeight, nChrStride) || pEdge == nullptr || nEdgeWidth < 1 || nEdgeHeight < 1 ||
        nEdgeStride < nWidth)
        return WrongParameters(__func__);
    const size_t cs = static_cast<size_t>(nChrStride), es = static_cast<size_t>(nEdgeStride);
    const bool vec = qxCpuHas(QXCpu::SSE2);
    for (int32_t y = 0; y < nHeight; ++y) {
        // In the first row a is the row itself, and in the last b is. A coloured pixel there gets
        // the vertical point at once, and a coloured side pixel in that row counts twice.
        const uint8_t *a = pChr + static_cast<size_t>(y > 0 ? y - 1 : 0) * cs, *c = pChr + y * cs;
        const uint8_t *b = pChr + static_cast<size_t>(y < nHeight - 1 ? y + 1 : y) * cs;
        uint8_t *row = pEdge + y * es;
        auto pixel = [&](int32_t x) {
            if (c[x] <= nThreshold || (row[x] & 0x10)) return;
            int32_t n = 1;
            if (a[x] > nThreshold || b[x] > nThreshold) ++n;
            int32_t need = 4;
            // The first and last columns have three side pixels instead of six, so 3 is enough. An
            // image one column wide has none, reaches at most 2 and is never marked.
            if (x == 0 || x == nWidth - 1) need = 3;
            auto side = [&](int32_t xx) {
                if (xx < 0 || xx >= nWidth) return;
                n += (a[xx] > nThreshold) + (c[xx] > nThreshold) + (b[xx] > nThreshold);
            };
            if (x == 0) {
                side(1);
            } else if (x == nWidth - 1) {
                side(x - 1);
            } else {
                side(x - 1);
                side(x + 1);
            }
            if (n >= need) row[x] |= 0x10;
        };
        // Columns 1 .. w-2 in groups of 16 with vectors, the rest one by one.
        pixel(0);
        // The kernel reads x - 1 and x + 1, so it gets the inner columns 1 .. w - 2 only, and none
        // exist below a width of 3.
        int32_t x = vec && nWidth >= 3 ? ChromaRowSse2(row, a, c, b, 1, nWidth - 2, nThreshold) : 1;
        // Also does the last column, where pixel() applies the lower count.
        for (; x < nWidth; ++x) pixel(x);
    }
    return Done(__func__, 1);
}

// Judges each pixel by its own channels, with no neighbours involved. Mode 0 looks for any colour
// spread or an out-of-range channel; modes 1 to 3 look for a given channel leading the other two.
int32_t cdcGetRGBChEdges(const uint8_t *pSrc, uint8_t *pDst, int32_t nChannels, int32_t nWidth, int32_t nHeight,
                         int32_t nSrcStride, int32_t nDstStride, int32_t nMode, uint8_t byFlag, int32_t nThreshold,
                         uint8_t byLow, uint8_t byHigh) {
    QXLOG(QXLOG_L4, "In\n");
    if (pSrc == nullptr || pDst == nullptr || nWidth < 1 || nHeight < 1 || nDstStride < nWidth || nMode < 0 ||
        nMode > 3 || byHigh < byLow)
        return WrongParameters(__func__);
    // Must come before the stride test, which divides by nChannels. An unsupported count is logged
    // but returns 1 with the map unchanged.
    if (nChannels != 3 && nChannels != 4) {
        QXLOG(QXLOG_L1, "Warnign!! Only support RGB/RGBA images.\n");
        return Done(__func__, 1);
    }
    // Dividing the stride avoids the product nWidth * nChannels, which could overflow. A stride of
    // 300 with 3 channels holds 100 pixels.
    if (nSrcStride / nChannels < nWidth) return WrongParameters(__func__);
    for (int32_t y = 0; y < nHeight; ++y) {
        const uint8_t *s = pSrc + static_cast<size_t>(y) * static_cast<size_t>(nSrcStride);
        uint8_t *d = pDst + static_cast<size_t>(y) * static_cast<size_t>(nDstStride);
        for (int32_t x = 0; x < nWidth; ++x, s += nChannels) {
            // Only the first three bytes are read; a fourth is stepped over by the loop.
            const int32_t c[3] = {s[0], s[1], s[2]};
            bool hit;
            if (nMode == 0) {
                // The three absolute differences add up to twice the gap between the largest and
                // smallest channel: 200, 120, 120 gives 80 + 0 + 80 = 160.
                hit = std::abs(c[0] - c[1]) + std::abs(c[1] - c[2]) + std::abs(c[2] - c[0]) >= nThreshold;
                // A grey pixel can still be flagged by level: the accepted range includes byLow
                // but not byHigh.
                for (int k = 0; k < 3 && !hit; ++k) hit = c[k] < byLow || c[k] >= byHigh;
            } else {
                // The indices wrap round the three channels: mode 1 compares channel 0 with 1 and
                // 2, mode 2 channel 1 with 2 and 0, mode 3 channel 2 with 0 and 1.
                const int32_t dom = c[nMode - 1], a = c[nMode % 3], b = c[(nMode + 1) % 3];
                // Both leads must be non-negative, so a large lead over one channel can't hide a
                // deficit to the other. In mode 1, 200, 120, 150 gives 80 + 50 = 130, a hit for
                // thresholds up to 130.
                hit = dom - a >= 0 && dom - b >= 0 && (dom - a) + (dom - b) >= nThreshold;
            }
            if (hit) d[x] |= byFlag;
        }
    }
    return Done(__func__, 1);
}
