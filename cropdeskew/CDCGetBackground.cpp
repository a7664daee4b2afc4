/*
 * CDCGetBackground.cpp - the scanner background above the document.
 *
 * cdcIsLinePairsBGImage tests whether the backing is a pattern of
 * alternating vertical line pairs; cdcGetLinePairsBackground makes the
 * per-column background line of such a backing and cdcCompensateLinePairsBg
 * corrects it strip by strip where the backing departs from it;
 * cdcGetBackground finds how deep the background reaches above the
 * document in each column (block means of 2 or 4 lines compared down the
 * strip; on a light backing the step that ends a column comes from the
 * backing's noise, so paper a few levels off it ends the column too),
 * rejects specks and copies the background lines into the caller's
 * memory; cdcGetBgCompensatedLine makes a per-column compensation line of
 * a background.
 *
 * cdcGetBackground never writes more lines than the caller's memory holds:
 * when it raises a too small memory height to the minimum background depth
 * for its search, it still copies and pads only the lines that fit.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/CDCRecords.h"

static constexpr const char kLogSource[] = "CDCGetBackground";

namespace {

inline int32_t Rnd(double v) { return static_cast<int32_t>(v + 0.5); }

bool UnsupportedMode(int32_t bits, int32_t ch, int32_t seq) {
    return bits != 8 || (ch != 1 && ch != 3 && ch != 4) || seq < 0 || seq >= 6;
}

int32_t Out(const char *func, int32_t r) {
    QXLOG_NAMED(QXLOG_L4, func, "MSGOut: %d\n", r);
    return r;
}

// Luminance with the rounding term of the line-pair lines.
inline int32_t LumRounded(const uint8_t *p, int32_t ch, const int32_t *pos) {
    return ch == 1 ? p[0] : (77 * p[pos[0]] + 150 * p[pos[1]] + 29 * p[pos[2]] + 128) >> 8;
}

#if defined(__x86_64__) || defined(__i386__)
// The line-pair test's pixel values of one row (the gray level, or R + 2G
// + B) with AVX2, eight pixels at a time while their bytes lie in the row;
// returns the first column left to the scalar loop.
template <int C>
__attribute__((target("avx2"))) int32_t LinePairValuesAvx2(const uint8_t *row, int32_t n, const int32_t pos[4],
                                                           int32_t *cur) {
    int32_t x = 0;
    if constexpr (C == 1) {
        for (; x + 8 <= n; x += 8)
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(cur + x),
                                _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + x))));
    } else {
        alignas(16) int8_t m[3][16];
        for (int k = 0; k < 3; ++k)
            for (int p = 0; p < 4; ++p)
                for (int b = 0; b < 4; ++b) m[k][4 * p + b] = b == 0 ? static_cast<int8_t>(C * p + pos[k]) : -1;
        const __m256i r = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(m[0])));
        const __m256i g = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(m[1])));
        const __m256i b = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(m[2])));
        // The 16 bytes read at pixel x + 4 stay in the row.
        for (; static_cast<int64_t>(x + 4) * C + 16 <= static_cast<int64_t>(n) * C; x += 8) {
            const uint8_t *q = row + static_cast<size_t>(x) * C;
            const __m256i v =
                _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(q))),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + 4 * C)), 1);
            const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(_mm256_shuffle_epi8(v, r), _mm256_shuffle_epi8(v, b)),
                                                 _mm256_slli_epi32(_mm256_shuffle_epi8(v, g), 1));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(cur + x), sum);
        }
    }
    return x;
}

// sum[i] += |(a[i] - b[i]) >> sh| with AVX2, eight at a time; returns the
// first index left to the scalar loop.
__attribute__((target("avx2"))) int32_t AddStepsAvx2(const int32_t *a, const int32_t *b, int32_t n, int32_t sh,
                                                     int64_t *sum) {
    int32_t i = 0;
    const __m128i count = _mm_cvtsi32_si128(sh);
    for (; i + 8 <= n; i += 8) {
        const __m256i d = _mm256_abs_epi32(
            _mm256_sra_epi32(_mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + i)),
                                              _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + i))),
                             count));
        auto *s = reinterpret_cast<__m256i *>(sum + i);
        _mm256_storeu_si256(s,
                            _mm256_add_epi64(_mm256_loadu_si256(s), _mm256_cvtepi32_epi64(_mm256_castsi256_si128(d))));
        _mm256_storeu_si256(
            s + 1, _mm256_add_epi64(_mm256_loadu_si256(s + 1), _mm256_cvtepi32_epi64(_mm256_extracti128_si256(d, 1))));
    }
    return i;
}
#endif

}  // namespace

int32_t cdcIsLinePairsBGImage(const uint8_t *const *ppSrc, int32_t nBitsPerPixel, int32_t nChannels,
                              int32_t nChannelSeq, int32_t nWidth, int32_t nHeight, int32_t nBytesPerLine,
                              int32_t nXRes, int32_t nYRes, int32_t *pnIsLinePairs) {
    QXLOG(QXLOG_L4, "In\n");
    (void)nXRes;
    if (pnIsLinePairs) *pnIsLinePairs = 0;
    if (UnsupportedMode(nBitsPerPixel, nChannels, nChannelSeq)) {
        QXLOG(QXLOG_L1, "Error!! Unsopported mode.\n");
        return Out(__func__, -4);
    }
    if (ppSrc == nullptr || nWidth < 2 || nBytesPerLine / nChannels < nWidth || pnIsLinePairs == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return Out(__func__, -2);
    }
    const int32_t need = Rnd(0.04 * nYRes) > 2 ? Rnd(0.04 * nYRes) : 2;
    if (nHeight < need) {
        QXLOG(QXLOG_L1, "Warning!! No background.\n");
        return Out(__func__, 103);
    }
    int32_t pos[4] = {0, 0, 0, 0};
    const int32_t r = cdcGetRGBChannelSequence(nChannels, nChannelSeq, pos);
    if (r != 1) return Out(__func__, r);
    QXBlock sums(qxMulSize(static_cast<size_t>(nWidth), 2 * sizeof(int64_t)));
    if (!sums.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<uint32_t>(nWidth * 16));
        return Out(__func__, -9);
    }
    // The pixel values of this row and the row above, each formed once.
    QXBlock valueRows(qxMulSize(static_cast<size_t>(nWidth), 2 * sizeof(int32_t)), QXBlock::kInternal,
                      QXBlock::kUnfilled);
    if (!valueRows.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<uint32_t>(nWidth * 8));
        return Out(__func__, -9);
    }
    int64_t *H = sums.get<int64_t>(), *V = H + nWidth;
    int32_t *cur = valueRows.get<int32_t>(), *above = cur + nWidth;
    auto val = [&](const uint8_t *row, int32_t x) -> int32_t {
        const uint8_t *p = row + static_cast<size_t>(x) * static_cast<size_t>(nChannels);
        return nChannels == 1 ? p[0] : p[pos[0]] + 2 * p[pos[1]] + p[pos[2]];
    };
    const int32_t sh = nChannels == 1 ? 0 : 2;  // colour differences in quarters
#if defined(__x86_64__) || defined(__i386__)
    const bool avx2 = qxCpuHas(QXCpu::AVX2);
#endif
    for (int32_t y = 0; y < nHeight; ++y) {
        const uint8_t *row = ppSrc[y];
        int32_t x0 = 0, h0 = 1, v0 = 0;
#if defined(__x86_64__) || defined(__i386__)
        if (avx2) {
            x0 = nChannels == 1   ? LinePairValuesAvx2<1>(row, nWidth, pos, cur)
                 : nChannels == 3 ? LinePairValuesAvx2<3>(row, nWidth, pos, cur)
                                  : LinePairValuesAvx2<4>(row, nWidth, pos, cur);
        }
#endif
        for (int32_t x = x0; x < nWidth; ++x) cur[x] = val(row, x);
#if defined(__x86_64__) || defined(__i386__)
        if (avx2) {
            h0 += AddStepsAvx2(cur + 1, cur, nWidth - 1, sh, H + 1);
            if (y > 0) v0 = AddStepsAvx2(cur, above, nWidth, sh, V);
        }
#endif
        for (int32_t x = h0; x < nWidth; ++x) H[x] += std::abs((cur[x] - cur[x - 1]) >> sh);
        if (y > 0)
            for (int32_t x = v0; x < nWidth; ++x) V[x] += std::abs((cur[x] - above[x]) >> sh);
        std::swap(cur, above);
    }
    int32_t nH = 0, nV = 0;
    for (int32_t x = 0; x < nWidth; ++x) {
        const int64_t h = (H[x] + nHeight / 2) / nHeight, v = (V[x] + nHeight / 2) / (nHeight - 1);
        nH += h >= 14;
        nV += v < 11;
    }
    *pnIsLinePairs = (nH >= Rnd(0.4 * nWidth) && nV >= Rnd(0.9 * nWidth)) ? 1 : 0;
    return Out(__func__, 1);
}

int32_t cdcGetLinePairsBackground(int32_t *pnBgLine, int32_t nWidth, const uint8_t *const *ppSrc,
                                  int32_t nBitsPerPixel, int32_t nChannels, int32_t nChannelSeq, int32_t nHeight,
                                  int32_t nBytesPerLine, int32_t nXRes, int32_t nYRes, int32_t nStartLine,
                                  int32_t nLines) {
    QXLOG(QXLOG_L4, "In\n");
    (void)nXRes;
    if (UnsupportedMode(nBitsPerPixel, nChannels, nChannelSeq)) {
        QXLOG(QXLOG_L1, "Error!! Unsopported mode.\n");
        return Out(__func__, -4);
    }
    if (pnBgLine == nullptr || nWidth < 1 || ppSrc == nullptr || nHeight < 1 || nBytesPerLine / nChannels < nWidth ||
        nYRes < 50 || nStartLine < 0) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return Out(__func__, -2);
    }
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(nStartLine) + nLines, nHeight);
    const int64_t count = end - nStartLine;
    if (count < Rnd(0.04 * nYRes) || count < 1) {
        QXLOG(QXLOG_L1, "Warning!! No background.\n");
        return Out(__func__, 103);
    }
    int32_t pos[4] = {0, 0, 0, 0};
    const int32_t r = cdcGetRGBChannelSequence(nChannels, nChannelSeq, pos);
    if (r != 1) return Out(__func__, r);
    QXBlock sums(qxMulSize(static_cast<size_t>(nWidth), sizeof(int64_t)));
    if (!sums.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<uint32_t>(nWidth * 8));
        return Out(__func__, -9);
    }
    int64_t *s = sums.get<int64_t>();
    for (int64_t y = nStartLine; y < end; ++y)
        for (int32_t x = 0; x < nWidth; ++x) s[x] += LumRounded(ppSrc[y] + static_cast<size_t>(x) * nChannels, nChannels, pos);
    for (int32_t x = 0; x < nWidth; ++x) {
        const int64_t v = (s[x] + count / 2) / count;
        pnBgLine[x] = static_cast<int32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
    QXLOG(QXLOG_L9, "In: Free memory-pnLineMem=%p\n", static_cast<void *>(s));
    return Out(__func__, 1);
}

int32_t cdcCompensateLinePairsBg(const int32_t *pnBgLineRef, int32_t *pnBgLineOut, const uint8_t *const *ppSrc,
                                 int32_t nBitsPerPixel, int32_t nChannels, int32_t nChannelSeq, int32_t nWidth,
                                 int32_t nHeight, int32_t nBytesPerLine, int32_t nXRes, int32_t nYRes,
                                 int32_t nMinLines, int32_t nDiffThreshold) {
    QXLOG(QXLOG_L4, "In\n");
    if (pnBgLineRef == nullptr || pnBgLineOut == nullptr || nHeight < nMinLines) {
        QXLOG(QXLOG_L1, "Warning!! No background.\n");
        return Out(__func__, 103);
    }
    if (ppSrc == nullptr || nBitsPerPixel != 8 || (nChannels != 1 && nChannels != 3 && nChannels != 4) || nWidth < 1 ||
        nBytesPerLine / nChannels < nWidth || nXRes < 50 || nYRes < 50 || nHeight < 1) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return Out(__func__, -2);
    }
    int32_t pos[4] = {0, 0, 0, 0};
    int32_t r = cdcGetRGBChannelSequence(nChannels, nChannelSeq, pos);
    if (r != 1) return Out(__func__, r);
    std::memcpy(pnBgLineOut, pnBgLineRef, static_cast<size_t>(nWidth) * sizeof(int32_t));
    const int32_t A = Rnd(0.1 * nWidth), B = Rnd(0.2 * nYRes), C = Rnd(0.14 * nYRes), D = Rnd(0.4 * nXRes);
    const int32_t E = Rnd(0.06 * nYRes), Wn = static_cast<int32_t>(0.2 * nYRes);
    const auto size = qxMulSize(static_cast<size_t>(nWidth) + static_cast<size_t>(nHeight) + 4 * static_cast<size_t>(Wn),
                                sizeof(int32_t));
    QXBlock work(size);
    if (!work.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", cdcLogSize(size));
        return Out(__func__, -9);
    }
    int32_t *change = work.get<int32_t>();
    int32_t *lineCount = change + nWidth + Wn;   // Wn zero entries before line 0
    bool started = false;
    int64_t start = 0, n = 0, running = 0;
    bool use = false;
    for (int32_t y = 0; y + 1 < nHeight && !use; ++y) {
        const uint8_t *a = ppSrc[y], *b = ppSrc[y + 1];
        int32_t bad = 0;
        for (int32_t x = 0; x < nWidth; ++x) {
            if (change[x] >= 3) {
                ++bad;
                continue;
            }
            const int32_t va = LumRounded(a + static_cast<size_t>(x) * nChannels, nChannels, pos);
            const int32_t vb = LumRounded(b + static_cast<size_t>(x) * nChannels, nChannels, pos);
            if (std::abs(vb - va) < nDiffThreshold) {
                if (std::abs(pnBgLineRef[x] - va) >= nDiffThreshold) ++lineCount[y];
            } else {
                ++change[x];
            }
            if (change[x] > 0) ++bad;
        }
        if (bad >= D) {
            use = started && n >= C;
            if (!use) {
                QXLOG(QXLOG_L9, "In: Free memory-pnLineMem=%p\n", static_cast<void *>(change));
                return Out(__func__, 1);
            }
            break;
        }
        if (!started) {
            running += lineCount[y] - lineCount[y - Wn];
            if (running >= A) {
                started = true;
                if (nChannels == 1) {
                    start = y;
                    n = 2;
                } else {
                    start = y + E;
                    n = 2 - E;
                }
                if (n >= B) use = true;
            }
        } else if (++n >= B) {
            use = true;
        }
    }
    if ((use || started) && n > 0 && start < nHeight) {
        const int64_t lines = std::min<int64_t>(n, nMinLines);
        r = cdcGetLinePairsBackground(pnBgLineOut, nWidth, ppSrc, nBitsPerPixel, nChannels, nChannelSeq, nHeight,
                                      nBytesPerLine, nXRes, nYRes, static_cast<int32_t>(start), static_cast<int32_t>(lines));
    }
    QXLOG(QXLOG_L9, "In: Free memory-pnLineMem=%p\n", static_cast<void *>(change));
    return Out(__func__, r);
}

namespace {

// Means of one block of Bk lines of one column of the background search.
struct Means {
    int32_t y, cb, cr;
};

// The kept means of one line's blocks, column by column, each mean in its
// own row (so that four neighbouring columns' means are 16 bytes).
struct MeanRows {
    int32_t *y, *cb, *cr;
    Means at(size_t x) const { return {y[x], cb[x], cr[x]}; }
    void put(size_t x, const Means &m) const { y[x] = m.y, cb[x] = m.cb, cr[x] = m.cr; }
};

#if defined(__x86_64__) || defined(__i386__)
// Byte shuffles taking red and green (as 16-bit halves of one 32-bit lane)
// and blue, red alone, of four pixels of 3 or 4 bytes.
struct BlockLanes {
    __m128i rg, b, r;
};

BlockLanes MakeBlockLanes(int32_t ch, const int32_t pos[4]) {
    alignas(16) int8_t m[3][16];
    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < 4; ++k) {
            m[0][4 * p + k] = k == 0 ? static_cast<int8_t>(ch * p + pos[0]) : k == 2 ? static_cast<int8_t>(ch * p + pos[1]) : -1;
            m[1][4 * p + k] = k == 0 ? static_cast<int8_t>(ch * p + pos[2]) : -1;
            m[2][4 * p + k] = k == 0 ? static_cast<int8_t>(ch * p + pos[0]) : -1;
        }
    BlockLanes l;
    l.rg = _mm_load_si128(reinterpret_cast<const __m128i *>(m[0]));
    l.b = _mm_load_si128(reinterpret_cast<const __m128i *>(m[1]));
    l.r = _mm_load_si128(reinterpret_cast<const __m128i *>(m[2]));
    return l;
}

// (v + Bk/2) / Bk, truncated toward zero, for Bk 2 or 4.
__attribute__((target("ssse3"))) inline __m128i RoundedMean(__m128i v, int32_t Bk) {
    const int32_t s = Bk == 4 ? 2 : 1;
    const __m128i q = _mm_add_epi32(v, _mm_set1_epi32(Bk / 2));
    const __m128i fix = _mm_and_si128(_mm_srai_epi32(q, 31), _mm_set1_epi32(Bk - 1));
    return _mm_srai_epi32(_mm_add_epi32(q, fix), s);
}

// All ones where |kept - v| > t, for four kept means from kept[0].
__attribute__((target("ssse3"))) inline __m128i Beyond(const int32_t *kept, __m128i v, int32_t t) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kept));
    return _mm_cmpgt_epi32(_mm_abs_epi32(_mm_sub_epi32(a, v)), _mm_set1_epi32(t));
}

// The block test of four columns: the lower block's means formed from
// rows[0 .. Bk-1] (each at the group's first pixel) as the scalar search
// forms them, compared with the upper block's kept in kept at x .. x+3, which
// then receive the lower ones. Bit l of the result: column l has an edge.
__attribute__((target("ssse3"))) int32_t BlockEdges4(const uint8_t *const rows[4], int32_t Bk, const BlockLanes &l,
                                                     const MeanRows &kept, size_t x, int32_t lumT, int32_t chrT) {
    const __m128i kRG = _mm_set1_epi32(77 | (150 << 16)), k29 = _mm_set1_epi32(29);
    const __m128i k144 = _mm_set1_epi32(144), k183 = _mm_set1_epi32(183), half = _mm_set1_epi32(32768);
    __m128i sy = _mm_setzero_si128(), R[4], B[4];
    for (int32_t j = 0; j < Bk; ++j) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[j]));
        B[j] = _mm_shuffle_epi8(p, l.b);
        R[j] = _mm_shuffle_epi8(p, l.r);
        const __m128i lum = _mm_add_epi32(_mm_madd_epi16(_mm_shuffle_epi8(p, l.rg), kRG), _mm_madd_epi16(B[j], k29));
        sy = _mm_add_epi32(sy, _mm_srli_epi32(lum, 8));
    }
    const __m128i my = RoundedMean(sy, Bk);
    __m128i scb = _mm_setzero_si128(), scr = _mm_setzero_si128();
    for (int32_t j = 0; j < Bk; ++j) {
        // (v - y) fits 16 bits: one multiply-add by (144, 0) forms (v - y) 144.
        scb = _mm_add_epi32(scb, _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_sub_epi32(B[j], my), k144), half), 8));
        scr = _mm_add_epi32(scr, _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_sub_epi32(R[j], my), k183), half), 8));
    }
    const __m128i cb = RoundedMean(scb, Bk), cr = RoundedMean(scr, Bk);
    const __m128i edge = _mm_or_si128(_mm_or_si128(Beyond(kept.y + x, my, lumT), Beyond(kept.cb + x, cb, chrT)),
                                      Beyond(kept.cr + x, cr, chrT));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(kept.y + x), my);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(kept.cb + x), cb);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(kept.cr + x), cr);
    return _mm_movemask_ps(_mm_castsi128_ps(edge));
}

// The means of eight columns from off with AVX2, as BlockEdges4 forms
// those of four: columns off .. off+3 in the low half, off+4 .. off+7 in
// the high one.
struct Means8 {
    __m256i y, cb, cr;
};

__attribute__((target("avx2"))) inline __m256i RoundedMean8(__m256i v, int32_t Bk) {
    const __m256i q = _mm256_add_epi32(v, _mm256_set1_epi32(Bk / 2));
    const __m256i fix = _mm256_and_si256(_mm256_srai_epi32(q, 31), _mm256_set1_epi32(Bk - 1));
    return _mm256_srai_epi32(_mm256_add_epi32(q, fix), Bk == 4 ? 2 : 1);
}

__attribute__((target("avx2"), always_inline)) inline Means8 BlockMeans8(const uint8_t *const rows[4], size_t off,
                                                                         size_t half, int32_t Bk, __m256i lrg,
                                                                         __m256i lb, __m256i lr) {
    const __m256i kRG = _mm256_set1_epi32(77 | (150 << 16)), k29 = _mm256_set1_epi32(29);
    const __m256i k144 = _mm256_set1_epi32(144), k183 = _mm256_set1_epi32(183), bias = _mm256_set1_epi32(32768);
    __m256i sy = _mm256_setzero_si256(), R[4], B[4];
    for (int32_t j = 0; j < Bk; ++j) {
        const uint8_t *q = rows[j] + off;
        const __m256i p =
            _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(q))),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + half)), 1);
        B[j] = _mm256_shuffle_epi8(p, lb);
        R[j] = _mm256_shuffle_epi8(p, lr);
        const __m256i lum =
            _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(p, lrg), kRG), _mm256_madd_epi16(B[j], k29));
        sy = _mm256_add_epi32(sy, _mm256_srli_epi32(lum, 8));
    }
    Means8 m;
    m.y = RoundedMean8(sy, Bk);
    __m256i scb = _mm256_setzero_si256(), scr = _mm256_setzero_si256();
    for (int32_t j = 0; j < Bk; ++j) {
        scb = _mm256_add_epi32(
            scb, _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_sub_epi32(B[j], m.y), k144), bias), 8));
        scr = _mm256_add_epi32(
            scr, _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_sub_epi32(R[j], m.y), k183), bias), 8));
    }
    m.cb = RoundedMean8(scb, Bk);
    m.cr = RoundedMean8(scr, Bk);
    return m;
}

__attribute__((target("avx2"))) inline __m256i Beyond8(const int32_t *kept, __m256i v, int32_t t) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(kept));
    return _mm256_cmpgt_epi32(_mm256_abs_epi32(_mm256_sub_epi32(a, v)), _mm256_set1_epi32(t));
}

__attribute__((target("avx2"))) inline void Keep8(const MeanRows &kept, size_t x, const Means8 &m) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(kept.y + x), m.y);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(kept.cb + x), m.cb);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(kept.cr + x), m.cr);
}

// One line k of the background search over groups of eight columns from
// 0 with AVX2, for 3- and 4-byte pixels: lower holds the lines of the lower
// block (k + Bk ..), upper those of the upper block when its means are not
// kept yet (k < Bk; else nullptr: they are in kept). A group is formed while
// one of its columns is still searched (posY[x] == searching); its columns
// with an edge get endLine. Groups x .. x+7 with x + 10 <= w, so that the
// 16 bytes read at x + 4 stay in the line; returns the first column left.
__attribute__((target("avx2"))) size_t BackgroundRowAvx2(const uint8_t *const lower[4], const uint8_t *const *upper,
                                                         int32_t Bk, int32_t ch, const BlockLanes &l,
                                                         const MeanRows &kept, int32_t *posY, size_t w,
                                                         int32_t searching, int32_t endLine, int32_t lumT,
                                                         int32_t chrT) {
    const __m256i lrg = _mm256_broadcastsi128_si256(l.rg), lb = _mm256_broadcastsi128_si256(l.b),
                  lr = _mm256_broadcastsi128_si256(l.r);
    const __m256i open = _mm256_set1_epi32(searching), ended = _mm256_set1_epi32(endLine);
    const size_t c = static_cast<size_t>(ch), half = 4 * c;
    size_t x = 0;
    for (; x + 10 <= w; x += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(posY + x));
        const __m256i searched = _mm256_cmpeq_epi32(p, open);
        if (_mm256_testz_si256(searched, searched)) continue;
        if (upper) Keep8(kept, x, BlockMeans8(upper, x * c, half, Bk, lrg, lb, lr));
        const Means8 m = BlockMeans8(lower, x * c, half, Bk, lrg, lb, lr);
        const __m256i edge =
            _mm256_or_si256(_mm256_or_si256(Beyond8(kept.y + x, m.y, lumT), Beyond8(kept.cb + x, m.cb, chrT)),
                            Beyond8(kept.cr + x, m.cr, chrT));
        Keep8(kept, x, m);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(posY + x),
                            _mm256_blendv_epi8(p, ended, _mm256_and_si256(edge, searched)));
    }
    return x;
}
#endif

// The luminance step that ends a column's background. A step of the
// default (nLumDiff + 12) separates the document from any backing well
// below the paper; a backing within that step of the paper (light grey or
// white backings under off-white paper) would let the document's own lines
// pass for background, and the difference measured on them would then hide
// the document's edges. On such a bright sample the step comes from the
// backing's noise instead: the median change between the first two blocks
// of every column (a robust spread, rows of the document touching the top
// only enter as outliers) times kNoiseSteps, never below kMinStep.
template <class BlockFn>
int32_t LumStepThreshold(const uint8_t *pSrc, int32_t nBytesPerLine, int32_t nWidth, int32_t L, int32_t Bk,
                         int32_t defStep, BlockFn &&block) {
    constexpr int32_t kBrightBacking = 190, kMinStep = 8, kNoiseSteps = 6;
    if (pSrc == nullptr || nBytesPerLine == 0 || L < 1 || nWidth < 16) return defStep;
    std::vector<int32_t> level, change;
    level.reserve(static_cast<size_t>(nWidth));
    change.reserve(static_cast<size_t>(nWidth));
    for (size_t x = 0; x < static_cast<size_t>(nWidth); ++x) {
        const Means a = block(0, x), b = block(Bk, x);
        level.push_back(a.y);
        change.push_back(std::abs(a.y - b.y));
    }
    auto median = [](std::vector<int32_t> &v) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    if (median(level) < kBrightBacking) return defStep;
    // The median absolute change is about two thirds of its spread.
    const int32_t step = std::max(kMinStep, (kNoiseSteps * median(change) * 3 + 1) / 2);
    return std::min(step, defStep);
}

}  // namespace

int32_t cdcGetBackground(const uint8_t *pSrc, uint8_t *pBgMem, int32_t nWidth, int32_t nHeight, int32_t nBitsPerPixel,
                         int32_t nChannels, int32_t nChannelSeq, int32_t nBytesPerLine, int32_t nXRes, int32_t nYRes,
                         int32_t nBgMemHeight, int32_t nBgMemBytesPerLine, int32_t nLumDiff, int32_t nChrDiff,
                         int32_t *pnBgHeight, int32_t *pnIsBlackDoc) {
    QXLOG(QXLOG_L4, "In\n");
    if (pnIsBlackDoc) *pnIsBlackDoc = 0;
    if (pnBgHeight == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong arugments.\n");
        return Out(__func__, -2);
    }
    *pnBgHeight = 0;
    if (UnsupportedMode(nBitsPerPixel, nChannels, nChannelSeq)) {
        QXLOG(QXLOG_L1, "Error!! Unsopported mode.\n");
        return Out(__func__, -4);
    }
    const int64_t absStride = nBytesPerLine < 0 ? -static_cast<int64_t>(nBytesPerLine) : nBytesPerLine;
    if (pSrc == nullptr || pBgMem == nullptr || nWidth < 1 || nHeight < 1 || absStride / nChannels < nWidth ||
        nBgMemBytesPerLine < 1 || nBgMemHeight < 1) {
        QXLOG(QXLOG_L1, "Error!! Wrong arugments.\n");
        return Out(__func__, -2);
    }
    const int32_t Bk = nYRes < 300 ? 2 : 4, R = nYRes < 300 ? 3 : 6, M = nXRes < 300 ? 2 : 4;
    const int32_t minLines = Rnd(0.04 * nYRes);
    const int32_t memCapacity = nBgMemHeight;   // lines the caller's memory holds
    if (nBgMemHeight < minLines) {
        QXLOG(QXLOG_L1, "Warning!! - Set nBgMemHeight with MinBackgroundLines. Original nBgMemHeight=%d\n", nBgMemHeight);
        nBgMemHeight = minLines;
    }
    if (nBgMemHeight > nHeight - R) {
        QXLOG(QXLOG_L1,
              "Warning!! - nBgMemHeight > nHeight - BackgroundRemoveLines, limit the nBgMemHeight value. Original=%d, "
              "new=%d\n",
              nBgMemHeight, nHeight - R);
        nBgMemHeight = nHeight - R;
    }
    if (nBgMemHeight < minLines) {
        QXLOG(QXLOG_L1, "Warning!! No background.\n");
        QXLOG(QXLOG_L4, "Out: pnBgHeight[0] = %d\n", 0);
        return Out(__func__, 103);
    }
    int32_t pos[4] = {0, 0, 0, 0};
    const int32_t rs = cdcGetRGBChannelSequence(nChannels, nChannelSeq, pos);
    if (rs != 1) return Out(__func__, rs);
    const size_t w = static_cast<size_t>(nWidth);
    QXBlock roiBlock(w), posBlock(qxMulSize(w, sizeof(int32_t))), avgBlock(qxMulSize(w, sizeof(int32_t)));
    if (!roiBlock.ok() || !posBlock.ok() || !avgBlock.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<uint32_t>(w * 4));
        return Out(__func__, -9);
    }
    uint8_t *pROI = roiBlock.get();
    int32_t *pBgPosY = posBlock.get<int32_t>(), *pBgPosAvgY = avgBlock.get<int32_t>();
    std::memset(pROI, 255, w);
    for (size_t x = 0; x < w; ++x) pBgPosY[x] = nBgMemHeight;
    int32_t L = nBgMemHeight + R;
    while (L > 0 && L + 2 * Bk > nHeight) --L;
    auto line = [&](int64_t y) { return pSrc + y * static_cast<int64_t>(nBytesPerLine); };
    auto lum = [&](const uint8_t *p) {
        return nChannels == 1 ? static_cast<int32_t>(p[0]) : (77 * p[pos[0]] + 150 * p[pos[1]] + 29 * p[pos[2]]) >> 8;
    };
    // Bk is 2 or 4: the rounded means divide by a constant (the same
    // quotients, truncated toward zero, without a division instruction).
    auto mean = [&](int32_t v) { return Bk == 4 ? (v + 2) / 4 : (v + 1) / 2; };
    auto block = [&](int32_t k, size_t x) {
        int32_t sy = 0;
        for (int32_t j = 0; j < Bk; ++j) sy += lum(line(k + j) + x * static_cast<size_t>(nChannels));
        Means m{mean(sy), 0, 0};
        if (nChannels != 1) {
            int32_t scb = 0, scr = 0;
            for (int32_t j = 0; j < Bk; ++j) {
                const uint8_t *p = line(k + j) + x * static_cast<size_t>(nChannels);
                scb += ((p[pos[2]] - m.y) * 144 + 32768) >> 8;
                scr += ((p[pos[0]] - m.y) * 183 + 32768) >> 8;
            }
            m.cb = mean(scb);
            m.cr = mean(scr);
        }
        return m;
    };
    // The lower block of line k is the upper block of line k + Bk: a ring of
    // Bk lines of means keeps it (slot k mod Bk), so each block is formed
    // once. A column leaves the search for good, so a kept block is always
    // that of a column still searched.
    QXBlock ringBlock(qxMulSize(w, static_cast<size_t>(Bk), sizeof(Means)));
    int32_t *ring = ringBlock.ok() ? ringBlock.get<int32_t>() : nullptr;
#if defined(__x86_64__) || defined(__i386__)
    // Four neighbouring columns at once, with SSSE3, for 3- and 4-byte
    // pixels whose four pixels can be read as 16 bytes, while one of them
    // is still searched.
    // Groups x .. x+3 with x + 6 <= w: the 16 bytes read from x stay in the line.
    const bool vec = ring != nullptr && nChannels != 1 && w >= 6 && qxCpuHas(QXCpu::SSSE3);
    // Eight at a time with AVX2 from column 0, the groups of four going on
    // from where those stop.
    const bool vec8 = vec && qxCpuHas(QXCpu::AVX2);
    const BlockLanes lanes = MakeBlockLanes(nChannels, pos);
    const size_t vecLast = w >= 6 ? w - 6 : 0;
#endif
    const int32_t lumT = LumStepThreshold(pSrc, nBytesPerLine, nWidth, L, Bk, nLumDiff + 12, block);
    for (int32_t k = 0; k < L; ++k) {
        int32_t *base = ring ? ring + static_cast<size_t>(k % Bk) * 3 * w : nullptr;
        const MeanRows slot{base, base ? base + w : nullptr, base ? base + 2 * w : nullptr};
        size_t x0 = 0;
#if defined(__x86_64__) || defined(__i386__)
        if (vec8) {
            const uint8_t *lower[4], *upper[4];
            for (int32_t j = 0; j < Bk; ++j) lower[j] = line(k + Bk + j), upper[j] = line(k + j);
            x0 = BackgroundRowAvx2(lower, k < Bk ? upper : nullptr, Bk, nChannels, lanes, slot, pBgPosY, w,
                                   nBgMemHeight, k - R > 0 ? k - R : 0, lumT, nChrDiff + 6);
        }
#endif
        for (size_t x = x0; x < w; ++x) {
#if defined(__x86_64__) || defined(__i386__)
            if (vec && x <= vecLast && k >= Bk) {
                int32_t searched = 0;
                for (int l = 0; l < 4; ++l)
                    searched |= pBgPosY[x + static_cast<size_t>(l)] == nBgMemHeight ? 1 << l : 0;
                if (searched != 0) {
                    // Columns that left the search are formed too, their
                    // results dropped: their kept means are never read again.
                    const uint8_t *rows[4];
                    for (int32_t j = 0; j < Bk; ++j) rows[j] = line(k + Bk + j) + x * static_cast<size_t>(nChannels);
                    const int32_t edges = BlockEdges4(rows, Bk, lanes, slot, x, lumT, nChrDiff + 6) & searched;
                    for (int l = 0; l < 4; ++l)
                        if (edges & (1 << l)) pBgPosY[x + static_cast<size_t>(l)] = k - R > 0 ? k - R : 0;
                }
                x += 3;
                continue;
            }
#endif
            if (pBgPosY[x] != nBgMemHeight) continue;
            const Means a = ring && k >= Bk ? slot.at(x) : block(k, x), b = block(k + Bk, x);
            if (ring) slot.put(x, b);
            bool edge = std::abs(a.y - b.y) > lumT;
            if (!edge && nChannels != 1)
                edge = std::abs(a.cb - b.cb) > nChrDiff + 6 || std::abs(a.cr - b.cr) > nChrDiff + 6;
            if (edge) pBgPosY[x] = k - R > 0 ? k - R : 0;
        }
    }
    for (int64_t x = 0; x < nWidth; ++x) {
        int64_t sum = 0, cnt = 0;
        for (int64_t k = x - M; k <= x + M; ++k)
            if (k != x && k >= 0 && k < nWidth) sum += pBgPosY[k], ++cnt;
        pBgPosAvgY[x] = cnt ? static_cast<int32_t>(sum / cnt) : pBgPosY[x];
    }
    const int32_t J = Rnd(0.1 * nYRes);
    int32_t removed = 0, dmin = 0;
    bool reached = false;
    for (size_t x = 0; x < w; ++x) {
        if (pBgPosY[x] < minLines && pBgPosAvgY[x] - pBgPosY[x] > J) {
            pROI[x] = 0;
            ++removed;
            continue;
        }
        if (!reached && pBgPosY[x] >= minLines) {
            reached = true;
            dmin = pBgPosY[x];
        }
        if (reached && pBgPosY[x] < dmin) dmin = pBgPosY[x];
    }
    const int32_t floorLines = Rnd(0.02 * nYRes) > 6 ? Rnd(0.02 * nYRes) : 6;
    if (dmin < floorLines || removed > Rnd(0.3 * nWidth)) {
        if (pnIsBlackDoc && dmin >= 1) {
            int64_t sum = 0, cnt = 0;
            for (int32_t y = 0; y < dmin; ++y)
                for (size_t x = 0; x < w; ++x) sum += lum(line(y) + x * static_cast<size_t>(nChannels)), ++cnt;
            if ((sum + cnt / 2) / cnt < 64) *pnIsBlackDoc = 1;
        }
        QXLOG(QXLOG_L1, "Warning!! No background.\n");
        QXLOG(QXLOG_L4, "Out: pnBgHeight[0] = %d\n", 0);
        if (pnIsBlackDoc) QXLOG(QXLOG_L4, "Out: pnIsBlackDoc[0] = %d\n", *pnIsBlackDoc);
        return Out(__func__, 103);
    }
    int32_t H = dmin < nBgMemHeight ? dmin : nBgMemHeight;
    if (H > memCapacity) H = memCapacity;
    const size_t len = std::min<size_t>({static_cast<size_t>(nBgMemBytesPerLine), static_cast<size_t>(absStride),
                                         w * static_cast<size_t>(nChannels)});
    const size_t ms = static_cast<size_t>(nBgMemBytesPerLine);
    for (int32_t y = 0; y < H; ++y) std::memcpy(pBgMem + static_cast<size_t>(y) * ms, line(y), len);
    if (H < minLines) {
        // Pad by mirroring (H-1, H-2, ... 0, then line 0), inside the caller's memory.
        const int32_t target = minLines < memCapacity ? minLines : memCapacity;
        for (int32_t y = H, src = H - 1; y < target; ++y, src = src > 0 ? src - 1 : 0)
            std::memcpy(pBgMem + static_cast<size_t>(y) * ms, line(src), len);
        H = target > H ? target : H;
    }
    // Columns taken out as specks get their neighbours' values.
    const size_t px = nChannels == 1 ? 1 : 3;
    if (pROI[0] == 0) {
        size_t first = 1;
        while (first < w && pROI[first] == 0) ++first;
        if (first < w && (first + 1) * static_cast<size_t>(nChannels) <= len)
            for (int32_t y = 0; y < H; ++y) {
                uint8_t *row = pBgMem + static_cast<size_t>(y) * ms;
                std::memcpy(row, row + first * static_cast<size_t>(nChannels), px);
            }
    }
    for (size_t x = 1; x < w; ++x) {
        if (pROI[x] != 0 || (x + 1) * static_cast<size_t>(nChannels) > len) continue;
        for (int32_t y = 0; y < H; ++y) {
            uint8_t *row = pBgMem + static_cast<size_t>(y) * ms;
            std::memcpy(row + x * static_cast<size_t>(nChannels), row + (x - 1) * static_cast<size_t>(nChannels), px);
        }
    }
    *pnBgHeight = H;
    QXLOG(QXLOG_L9, "In: Free memory-pROI=%p\n", static_cast<void *>(pROI));
    QXLOG(QXLOG_L9, "In: Free memory-pBgPosY=%p\n", static_cast<void *>(pBgPosY));
    QXLOG(QXLOG_L9, "In: Free memory-pBgPosAvgY=%p\n", static_cast<void *>(pBgPosAvgY));
    QXLOG(QXLOG_L4, "Out: pnBgHeight[0] = %d\n", H);
    if (pnIsBlackDoc) QXLOG(QXLOG_L4, "Out: pnIsBlackDoc[0] = %d\n", *pnIsBlackDoc);
    return Out(__func__, 1);
}

int32_t cdcGetBgCompensatedLine(int32_t *pnCompLine, const uint8_t *pBgImage, int32_t nBitsPerPixel, int32_t nChannels,
                                int32_t nChannelSeq, int32_t nWidth, int32_t nHeight, int32_t nBytesPerLine,
                                int32_t nXRes, int32_t nTarget) {
    QXLOG(QXLOG_L4, "In\n");
    if (UnsupportedMode(nBitsPerPixel, nChannels, nChannelSeq)) {
        QXLOG(QXLOG_L1, "Error!! Unsopported mode.\n");
        return Out(__func__, -4);
    }
    if (pnCompLine == nullptr || pBgImage == nullptr || nWidth < 1 || nHeight < 1 ||
        nBytesPerLine / nChannels < nWidth || nXRes < 1) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return Out(__func__, -2);
    }
    int32_t pos[4] = {0, 0, 0, 0};
    const int32_t r = cdcGetRGBChannelSequence(nChannels, nChannelSeq, pos);
    if (r != 1) return Out(__func__, r);
    // Target minus the column mean inside three bands (0.7 inch at each end,
    // 0.5 inch in the middle), zero between them, faded over 63 columns.
    const int64_t end = Rnd(0.7 * nXRes), mid = Rnd(0.5 * nXRes);
    const int64_t midBeg = (nWidth - mid) / 2, midEnd = midBeg + mid;
    auto band = [&](int64_t x) { return x < end || x >= nWidth - end || (x >= midBeg && x < midEnd); };
    auto distToBand = [&](int64_t x) {
        int64_t d = INT32_MAX;
        for (int64_t b : {end - 1, static_cast<int64_t>(nWidth) - end, midBeg, midEnd - 1}) d = std::min(d, std::abs(x - b));
        return d;
    };
    for (int64_t x = 0; x < nWidth; ++x) {
        int64_t sum = 0;
        for (int32_t y = 0; y < nHeight; ++y) {
            const uint8_t *p = pBgImage + static_cast<size_t>(y) * static_cast<size_t>(nBytesPerLine) +
                               static_cast<size_t>(x) * static_cast<size_t>(nChannels);
            sum += LumRounded(p, nChannels, pos);
        }
        const int32_t comp = nTarget - static_cast<int32_t>((sum + nHeight / 2) / nHeight);
        if (band(x)) {
            pnCompLine[x] = comp;
        } else {
            const int64_t d = distToBand(x);
            pnCompLine[x] = d >= 63 ? 0 : static_cast<int32_t>(comp * (63 - d) / 63);
        }
    }
    return Out(__func__, 1);
}
