/*
 * ThresholdKernels_sse2.cpp - the SSE2 kernels of the threshold engines,
 * beside their scalar references (SlideColumnSums, StartColumnSums,
 * ClearLoneBlack, WindowSums and EdgeRunLength in LocalMeanPass.cpp, InBandRun and
 * InBandRunBack in RegionAnalysis.cpp, EdgeSteps3 and EdgeSteps5 in
 * EdgeClasses.cpp (with EdgeClassRow and EdgeLevels), EdgeNeighbourCodes and
 * PatternSmoothMap in RegionFill.cpp, DecisionBytes and BuildMarkMap in lThreshold.cpp,
 * BackgroundLevels in BackgroundSeparation.cpp, ScanEyeAutoLevel and the
 * cross writer DecideCross in ScanEyeKernels.cpp;
 * GrayRowPacker::pack uses core's PackGrayBitsSse2); the tests compare both
 * through qxCpuUseVectors.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "threshold/ThresholdPrivate.h"

namespace scaneye {

int64_t SlideColumnSumsSse2(uint32_t *colSum, const uint8_t *add, const uint8_t *sub, int64_t n) {
    int64_t c = 0;
#if defined(__SSE2__)
    const __m128i z = _mm_setzero_si128();
    if (add && !sub) {
        // Adding alone (the thumbnail's band rows): the bytes widen with
        // zeros, no difference to sign-extend.
        for (; c + 16 <= n; c += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(add + c));
            const __m128i lo = _mm_unpacklo_epi8(a, z), hi = _mm_unpackhi_epi8(a, z);
            const __m128i w[4] = {_mm_unpacklo_epi16(lo, z), _mm_unpackhi_epi16(lo, z), _mm_unpacklo_epi16(hi, z),
                                  _mm_unpackhi_epi16(hi, z)};
            for (int k = 0; k < 4; ++k) {
                __m128i *p = reinterpret_cast<__m128i *>(colSum + c + 4 * k);
                _mm_storeu_si128(p, _mm_add_epi32(_mm_loadu_si128(p), w[k]));
            }
        }
        return c;
    }
    for (; c + 16 <= n; c += 16) {
        const __m128i a = add ? _mm_loadu_si128(reinterpret_cast<const __m128i *>(add + c)) : z;
        const __m128i s = sub ? _mm_loadu_si128(reinterpret_cast<const __m128i *>(sub + c)) : z;
        const __m128i dlo = _mm_sub_epi16(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(s, z));
        const __m128i dhi = _mm_sub_epi16(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(s, z));
        const __m128i d[4] = {_mm_srai_epi32(_mm_unpacklo_epi16(dlo, dlo), 16),
                              _mm_srai_epi32(_mm_unpackhi_epi16(dlo, dlo), 16),
                              _mm_srai_epi32(_mm_unpacklo_epi16(dhi, dhi), 16),
                              _mm_srai_epi32(_mm_unpackhi_epi16(dhi, dhi), 16)};
        for (int k = 0; k < 4; ++k) {
            __m128i *p = reinterpret_cast<__m128i *>(colSum + c + 4 * k);
            _mm_storeu_si128(p, _mm_add_epi32(_mm_loadu_si128(p), d[k]));
        }
    }
#else
    (void)colSum;
    (void)add;
    (void)sub;
    (void)n;
#endif
    return c;
}

int64_t StartColumnSumsSse2(uint32_t *colSum, const uint8_t *row, int64_t n) {
    int64_t c = 0;
#if defined(__SSE2__)
    const __m128i z = _mm_setzero_si128();
    for (; c + 16 <= n; c += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + c));
        const __m128i lo = _mm_unpacklo_epi8(a, z), hi = _mm_unpackhi_epi8(a, z);
        __m128i *p = reinterpret_cast<__m128i *>(colSum + c);
        _mm_storeu_si128(p, _mm_unpacklo_epi16(lo, z));
        _mm_storeu_si128(p + 1, _mm_unpackhi_epi16(lo, z));
        _mm_storeu_si128(p + 2, _mm_unpacklo_epi16(hi, z));
        _mm_storeu_si128(p + 3, _mm_unpackhi_epi16(hi, z));
    }
#else
    (void)colSum;
    (void)row;
    (void)n;
#endif
    return c;
}

int64_t CutBytesSse2(const uint8_t *d, uint8_t *out, int64_t n, uint8_t cut, uint8_t light, uint8_t dark) {
    int64_t i = 0;
#if defined(__SSE2__)
    const __m128i t = _mm_set1_epi8(static_cast<char>(cut)), l = _mm_set1_epi8(static_cast<char>(light)),
                  k = _mm_set1_epi8(static_cast<char>(dark));
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i));
        const __m128i up = _mm_cmpeq_epi8(_mm_max_epu8(v, t), v);  // v >= cut
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i),
                         _mm_or_si128(_mm_and_si128(up, l), _mm_andnot_si128(up, k)));
    }
#endif
    return i;
}

int64_t DecisionBytesSse2(const uint8_t *d, uint8_t *out, int64_t n, uint8_t light, uint8_t dark) {
    return CutBytesSse2(d, out, n, 127, light, dark);
}

int64_t ClearLoneBlackSse2(uint8_t *row, int64_t stride, int64_t x0, int64_t x1) {
    int64_t x = x0;
#if defined(__SSE2__)
    const auto at = [](const uint8_t *q) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(q)); };
    const auto both = [](__m128i a, __m128i b) { return _mm_and_si128(a, b); };
    const __m128i z = _mm_setzero_si128();
    // A check never changes the outcome of the next one in the row: a black
    // right neighbour keeps the pixel black. So sixteen checks can read the
    // row as it was before any of them.
    for (; x + 16 <= x1; x += 16) {
        uint8_t *q = row + x;
        const __m128i c = at(q);
        if (_mm_movemask_epi8(c) == 0xFFFF) continue;  // no black decision
        const uint8_t *u = q - stride, *d = q + stride;
        const __m128i white = both(both(both(at(q - 1), at(q + 1)), both(at(u), at(d))),
                                   both(both(at(u - 1), at(u + 1)), both(at(d - 1), at(d + 1))));
        const __m128i lone = _mm_andnot_si128(c, white);  // top bit: black among eight white
        if (_mm_movemask_epi8(lone))
            _mm_storeu_si128(reinterpret_cast<__m128i *>(q), _mm_or_si128(c, _mm_cmplt_epi8(lone, z)));
    }
#else
    (void)row;
    (void)stride;
    (void)x1;
#endif
    return x - x0;
}

int64_t WindowSumsSse2(const uint32_t *colSum, int64_t B, int64_t n, uint32_t *w) {
    int64_t j = 1;
#if defined(__SSE2__)
    const auto at = [](const uint32_t *q) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(q)); };
    __m128i prev = _mm_set1_epi32(static_cast<int>(w[0]));
    for (; j + 4 <= n; j += 4) {
        // The four steps, summed from the left, on top of the last sum.
        __m128i s = _mm_sub_epi32(at(colSum + j + B), at(colSum + j));
        s = _mm_add_epi32(s, _mm_slli_si128(s, 4));
        s = _mm_add_epi32(s, _mm_slli_si128(s, 8));
        s = _mm_add_epi32(s, prev);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(w + j), s);
        prev = _mm_shuffle_epi32(s, 0xFF);
    }
#else
    (void)colSum;
    (void)B;
    (void)n;
    (void)w;
#endif
    return j;
}

#if defined(__SSE2__)
namespace {

// Eight bytes from q in 16-bit lanes.
inline __m128i Bytes8(const uint8_t *q) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(q)), _mm_setzero_si128());
}

// Sixteen bytes from q all inside [lo, lo + range] (unsigned: v - lo wraps
// below lo, so one bound tests both ends).
inline bool InBand16(const uint8_t *q, __m128i lo, __m128i range) {
    const __m128i t = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(q)), lo);
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(t, range), t)) == 0xFFFF;
}

}  // namespace

int64_t EdgeSteps3Sse2(const uint8_t *p, int64_t tw, int64_t i, int64_t n, uint16_t *ay, uint16_t *ax, uint16_t *base,
                       uint8_t *sides) {
    int64_t j = 0;
    const __m128i z = _mm_setzero_si128();
    const auto at = Bytes8;
    const auto abs16 = [](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); };
    const auto sum121 = [](__m128i a, __m128i b, __m128i c) {
        return _mm_add_epi16(_mm_add_epi16(a, c), _mm_add_epi16(b, b));
    };
    const __m128i right = _mm_set1_epi16(kStep3Right), down = _mm_set1_epi16(kStep3Down);
    for (; j + 8 <= n; j += 8) {
        const uint8_t *u1 = p + i + j - tw, *r0 = p + i + j, *d1 = p + i + j + tw;
        const __m128i um = at(u1 - 1), uc = at(u1), up = at(u1 + 1);
        const __m128i rm = at(r0 - 1), rc = at(r0), rp = at(r0 + 1);
        const __m128i dm = at(d1 - 1), dc = at(d1), dp = at(d1 + 1);
        const __m128i cm = sum121(um, rm, dm), c0 = sum121(uc, rc, dc), cp = sum121(up, rp, dp);
        const __m128i rowUp = sum121(um, uc, up), rowMid = sum121(rm, rc, rp), rowDown = sum121(dm, dc, dp);
        const __m128i gx = _mm_sub_epi16(cp, cm), gy = _mm_sub_epi16(rowDown, rowUp);
        const __m128i agx = abs16(gx), agy = abs16(gy);
        const __m128i own = _mm_add_epi16(
            _mm_add_epi16(agx, agy), _mm_add_epi16(abs16(_mm_sub_epi16(c0, cm)), abs16(_mm_sub_epi16(rowMid, rowUp))));
        const __m128i side =
            _mm_or_si128(_mm_and_si128(_mm_cmplt_epi16(gx, z), right), _mm_and_si128(_mm_cmplt_epi16(gy, z), down));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(ax + j), agx);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(ay + j), agy);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(base + j), own);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(sides + j), _mm_packus_epi16(side, z));
    }
    return j;
}

int64_t EdgeSpreads3Sse2(const EdgeStepRow &up, const EdgeStepRow &mid, const EdgeStepRow &down, int64_t n, uint16_t *E,
                         uint32_t &held) {
    int64_t j = 0;
    const __m128i z = _mm_setzero_si128();
    const __m128i right = _mm_set1_epi16(kStep3Right), downward = _mm_set1_epi16(kStep3Down);
    const auto at = [](const uint16_t *q) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(q)); };
    // Lanes whose step goes to the side s.
    const auto goes = [z](const uint8_t *q, __m128i s) {
        const __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(q)), z);
        return _mm_cmpeq_epi16(_mm_and_si128(v, s), s);
    };
    // Every value is below 2^15 (a strength is at most 4080, a spread 1020),
    // so signed maxima are exact.
    __m128i most = z;
    for (; j + 8 <= n; j += 8) {
        const __m128i fromAbove = _mm_and_si128(goes(up.sides + j, downward), at(up.ay + j));
        const __m128i fromLeft = _mm_and_si128(goes(mid.sides + j - 1, right), at(mid.ax + j - 1));
        const __m128i fromRight = _mm_andnot_si128(goes(mid.sides + j + 1, right), at(mid.ax + j + 1));
        const __m128i fromBelow = _mm_andnot_si128(goes(down.sides + j, downward), at(down.ay + j));
        const __m128i ends = _mm_add_epi16(at(mid.base + j), _mm_add_epi16(fromRight, fromBelow));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(E + j), ends);
        most = _mm_max_epi16(most, _mm_max_epi16(ends, _mm_add_epi16(fromAbove, fromLeft)));
    }
    most = _mm_max_epi16(most, _mm_srli_si128(most, 8));
    most = _mm_max_epi16(most, _mm_srli_si128(most, 4));
    most = _mm_max_epi16(most, _mm_srli_si128(most, 2));
    held = std::max(held, static_cast<uint32_t>(_mm_extract_epi16(most, 0)));
    return j;
}

int64_t EdgeColumnCountsSse2(int *col, const uint8_t *row, const uint8_t *gone, int64_t n) {
    int64_t x = 0;
    const __m128i one = _mm_set1_epi8(1);
    const auto at = [](const uint8_t *q) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(q)); };
    for (; x + 16 <= n; x += 16) {
        // Steps of -1, 0 or 1, widened with their signs to 32 bits.
        const __m128i d = _mm_sub_epi8(_mm_and_si128(at(row + x), one), _mm_and_si128(at(gone + x), one));
        const __m128i sign8 = _mm_cmpgt_epi8(_mm_setzero_si128(), d);
        const __m128i lo16 = _mm_unpacklo_epi8(d, sign8), hi16 = _mm_unpackhi_epi8(d, sign8);
        const __m128i sl = _mm_srai_epi16(lo16, 15), sh = _mm_srai_epi16(hi16, 15);
        const __m128i parts[4] = {_mm_unpacklo_epi16(lo16, sl), _mm_unpackhi_epi16(lo16, sl),
                                  _mm_unpacklo_epi16(hi16, sh), _mm_unpackhi_epi16(hi16, sh)};
        for (int k = 0; k < 4; ++k) {
            __m128i *c = reinterpret_cast<__m128i *>(col + x + 4 * k);
            _mm_storeu_si128(c, _mm_add_epi32(_mm_loadu_si128(c), parts[k]));
        }
    }
    return x;
}

int64_t CellMaxSse2(const uint16_t *E, int64_t n, uint32_t &most) {
    int64_t j = 0;
    // Unsigned maxima as signed ones of the values less 2^15.
    const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    __m128i m = bias;
    for (; j + 8 <= n; j += 8)
        m = _mm_max_epi16(m, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(E + j)), bias));
    // Lanes folded onto lane 0.
    m = _mm_max_epi16(m, _mm_shuffle_epi32(m, 0x4E));
    m = _mm_max_epi16(m, _mm_shuffle_epi32(m, 0xB1));
    m = _mm_max_epi16(m, _mm_shufflelo_epi16(m, 0xB1));
    most = std::max(most, static_cast<uint32_t>(_mm_extract_epi16(_mm_xor_si128(m, bias), 0)));
    return j;
}

int64_t EdgeSteps5Sse2(const uint8_t *p, int64_t tw, int64_t i, int64_t n, uint16_t *ay, uint16_t *ax, uint8_t *cy,
                       uint8_t *cx) {
    int64_t j = 0;
    const __m128i z = _mm_setzero_si128();
    const auto at = Bytes8;
    const auto pick = [](__m128i m, __m128i a, __m128i b) {
        return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
    };
    const __m128i one = _mm_set1_epi16(1), two = _mm_set1_epi16(2);
    const __m128i right = _mm_set1_epi16(kStep5Right), down = _mm_set1_epi16(kStep5Down);
    // Eight pixels in 16-bit lanes.
    for (; j + 8 <= n; j += 8) {
        const uint8_t *u2 = p + i + j - 2 * tw, *r0 = p + i + j, *d2 = p + i + j + 2 * tw;
        const __m128i um = at(u2 - 2), uc = at(u2), up = at(u2 + 2);
        const __m128i rm = at(r0 - 2), rc = at(r0), rp = at(r0 + 2);
        const __m128i dm = at(d2 - 2), dc = at(d2), dp = at(d2 + 2);
        const __m128i gx = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(up, dp), _mm_add_epi16(rp, rp)),
                                         _mm_add_epi16(_mm_add_epi16(um, dm), _mm_add_epi16(rm, rm)));
        const __m128i gy = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(dm, dp), _mm_add_epi16(dc, dc)),
                                         _mm_add_epi16(_mm_add_epi16(um, up), _mm_add_epi16(uc, uc)));
        const __m128i nx = _mm_cmplt_epi16(gx, z), ny = _mm_cmplt_epi16(gy, z);
        const __m128i pV = pick(ny, dc, uc), pH = pick(nx, rp, rm);
        const __m128i pD = pick(ny, pick(nx, dp, dm), pick(nx, up, um));
        const __m128i sides = _mm_or_si128(_mm_and_si128(nx, right), _mm_and_si128(ny, down));
        const __m128i mv = pick(_mm_cmplt_epi16(pV, pD), one, two), mh = pick(_mm_cmplt_epi16(pH, pD), one, two);
        const __m128i codeY = _mm_or_si128(_mm_andnot_si128(_mm_cmplt_epi16(rc, _mm_min_epi16(pV, pD)), mv), sides);
        const __m128i codeX = _mm_or_si128(_mm_andnot_si128(_mm_cmplt_epi16(rc, _mm_min_epi16(pH, pD)), mh), sides);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(cy + j), _mm_packus_epi16(codeY, z));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(cx + j), _mm_packus_epi16(codeX, z));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(ay + j), _mm_sub_epi16(_mm_xor_si128(gy, ny), ny));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(ax + j), _mm_sub_epi16(_mm_xor_si128(gx, nx), nx));
    }
    return j;
}

int64_t EdgeNeighbourCodesSse2(const uint8_t *M, uint8_t *O, int64_t W, int64_t i, int64_t n) {
    int64_t j = 0;
    const __m128i strong = _mm_set1_epi8(static_cast<char>(kEdgeStrong)),
                  weak = _mm_set1_epi8(static_cast<char>(kEdgeWeak));
    const __m128i none = _mm_set1_epi8(static_cast<char>(kEdgeNone));
    const int64_t nb[8] = {-1, 1, -W, W, -W - 1, -W + 1, W - 1, W + 1};
    for (; j + 16 <= n; j += 16) {
        const uint8_t *c = M + i + j;
        const __m128i own = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c));
        // From the last neighbour to the first, so that the first edge wins.
        __m128i code = own;
        for (int k = 7; k >= 0; --k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c + nb[k]));
            const __m128i edge = _mm_or_si128(_mm_cmpeq_epi8(v, strong), _mm_cmpeq_epi8(v, weak));
            code = _mm_or_si128(_mm_and_si128(edge, _mm_set1_epi8(static_cast<char>(128 >> k))),
                                _mm_andnot_si128(edge, code));
        }
        const __m128i open = _mm_cmpeq_epi8(own, none);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(O + i + j),
                         _mm_or_si128(_mm_and_si128(open, code), _mm_andnot_si128(open, own)));
    }
    return j;
}

uint32_t PatternSmoothBlockSse2(const uint8_t *M, uint8_t *O, int64_t W, int64_t i) {
    const __m128i open = _mm_set1_epi8(static_cast<char>(255));
    // is[r][c]: the lanes whose neighbour at row r - 1, column c - 1 holds 255.
    __m128i is[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            is[r][c] =
                _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(M + i + (r - 1) * W + (c - 1))), open);
    const auto AND = [](__m128i a, __m128i b) { return _mm_and_si128(a, b); };
    const auto OR = [](__m128i a, __m128i b) { return _mm_or_si128(a, b); };
    const auto NOT = [&](__m128i a) { return _mm_xor_si128(a, open); };
    // Neighbours that do not hold 255.
    const __m128i NW = NOT(is[0][0]), N = NOT(is[0][1]), NE = NOT(is[0][2]), Wb = NOT(is[1][0]), Eb = NOT(is[1][2]),
                  SW = NOT(is[2][0]), S = NOT(is[2][1]), SE = NOT(is[2][2]);
    // The kept patterns: all four axis neighbours, or all but one of them
    // with both diagonals on its side, or with neither of them and both
    // opposite diagonals.
    const auto sides = [&](__m128i a, __m128i b, __m128i oa, __m128i ob) {
        return OR(AND(a, b), _mm_andnot_si128(OR(a, b), AND(oa, ob)));
    };
    const __m128i keep =
        OR(OR(AND(AND(N, S), AND(Wb, Eb)), _mm_andnot_si128(N, AND(AND(S, AND(Wb, Eb)), sides(NW, NE, SW, SE)))),
           OR(_mm_andnot_si128(S, AND(AND(N, AND(Wb, Eb)), sides(SW, SE, NW, NE))),
              OR(_mm_andnot_si128(Wb, AND(AND(N, AND(S, Eb)), sides(NW, SW, NE, SE))),
                 _mm_andnot_si128(Eb, AND(AND(N, AND(S, Wb)), sides(NE, SE, NW, SW))))));
    const __m128i cleared = _mm_andnot_si128(keep, is[1][1]);
    if (_mm_movemask_epi8(cleared)) {
        __m128i *o = reinterpret_cast<__m128i *>(O + i);
        _mm_storeu_si128(
            o, OR(_mm_andnot_si128(cleared, _mm_loadu_si128(o)), AND(cleared, _mm_set1_epi8(static_cast<char>(254)))));
    }
    // Cells of other values with a 255 above, below, left or right go to
    // the cell rule; the others write nothing.
    const __m128i any = OR(OR(is[0][1], is[2][1]), OR(is[1][0], is[1][2]));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_andnot_si128(is[1][1], any)));
}

int64_t EdgeClassRowSse2(uint8_t *e3, const uint8_t *e5, const uint8_t *p, int64_t n, uint8_t T1, uint8_t T2) {
    const auto at = [](const uint8_t *q) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(q)); };
    const auto atLeast = [](__m128i v, __m128i t) { return _mm_cmpeq_epi8(_mm_max_epu8(v, t), v); };
    const __m128i t1 = _mm_set1_epi8(static_cast<char>(T1)), t2 = _mm_set1_epi8(static_cast<char>(T2));
    const __m128i near = _mm_set1_epi8(static_cast<char>(T1 > 251 ? 255 : T1 + 4));
    const __m128i strong = _mm_set1_epi8(static_cast<char>(kEdgeStrong)),
                  weak = _mm_set1_epi8(static_cast<char>(kEdgeWeak));
    const __m128i none = _mm_set1_epi8(static_cast<char>(kEdgeNone));
    int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = at(e3 + i);
        const __m128i high = atLeast(v, t1);
        const __m128i lightNear =
            _mm_and_si128(_mm_cmplt_epi8(at(p + i), _mm_setzero_si128()), _mm_cmpeq_epi8(_mm_min_epu8(v, near), v));
        const __m128i above = _mm_or_si128(_mm_and_si128(lightNear, none), _mm_andnot_si128(lightNear, strong));
        const __m128i w = atLeast(at(e5 + i), t2);
        const __m128i below = _mm_or_si128(_mm_and_si128(w, weak), _mm_andnot_si128(w, none));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(e3 + i),
                         _mm_or_si128(_mm_and_si128(high, above), _mm_andnot_si128(high, below)));
    }
    return i;
}

int64_t InBandRunSse2(const uint8_t *p, int64_t n, uint8_t lo, uint8_t hi) {
    const __m128i l = _mm_set1_epi8(static_cast<char>(lo)), r = _mm_set1_epi8(static_cast<char>(hi - lo));
    int64_t i = 0;
    while (i + 16 <= n && InBand16(p + i, l, r)) i += 16;
    return i;
}

int64_t EdgeRunLengthSse2(const uint8_t *region, const uint8_t *edge, int64_t n) {
    const __m128i outside = _mm_set1_epi8(static_cast<char>(128)), unclassified = _mm_set1_epi8(static_cast<char>(254));
    const __m128i none = _mm_set1_epi8(static_cast<char>(kEdgeNone));
    int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i *>(region + i));
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i *>(edge + i));
        const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(r, outside), _mm_cmpeq_epi8(r, unclassified)),
                                          _mm_cmpeq_epi8(e, none));
        const int hits = _mm_movemask_epi8(stop);
        if (hits) return i + __builtin_ctz(static_cast<unsigned>(hits));
    }
    return i;
}

int64_t InBandRunBackSse2(const uint8_t *p, int64_t n, uint8_t lo, uint8_t hi) {
    const __m128i l = _mm_set1_epi8(static_cast<char>(lo)), r = _mm_set1_epi8(static_cast<char>(hi - lo));
    int64_t i = 0;
    while (i + 16 <= n && InBand16(p + n - i - 16, l, r)) i += 16;
    return i;
}
#else
int64_t EdgeSteps3Sse2(const uint8_t *, int64_t, int64_t, int64_t, uint16_t *, uint16_t *, uint16_t *, uint8_t *) {
    return 0;
}
int64_t EdgeSteps5Sse2(const uint8_t *, int64_t, int64_t, int64_t, uint16_t *, uint16_t *, uint8_t *, uint8_t *) {
    return 0;
}
int64_t EdgeSpreads3Sse2(const EdgeStepRow &, const EdgeStepRow &, const EdgeStepRow &, int64_t, uint16_t *,
                         uint32_t &) {
    return 0;
}
int64_t CellMaxSse2(const uint16_t *, int64_t, uint32_t &) { return 0; }
int64_t EdgeColumnCountsSse2(int *, const uint8_t *, const uint8_t *, int64_t) { return 0; }
int64_t EdgeNeighbourCodesSse2(const uint8_t *, uint8_t *, int64_t, int64_t, int64_t) { return 0; }
uint32_t PatternSmoothBlockSse2(const uint8_t *, uint8_t *, int64_t, int64_t) { return 0xFFFFu; }
int64_t EdgeClassRowSse2(uint8_t *, const uint8_t *, const uint8_t *, int64_t, uint8_t, uint8_t) { return 0; }
int64_t InBandRunSse2(const uint8_t *, int64_t, uint8_t, uint8_t) { return 0; }
int64_t InBandRunBackSse2(const uint8_t *, int64_t, uint8_t, uint8_t) { return 0; }
int64_t EdgeRunLengthSse2(const uint8_t *, const uint8_t *, int64_t) { return 0; }
#endif

#if defined(__SSE2__)
namespace {

// The level's comparison bounds in 16-bit lanes: v > up[k] is v >= L, L / 2
// and 2 L, lo[k] > v is v <= -L, -L / 2 and -2 L.
struct Bounds {
    __m128i upL, upHalf, upTwice, loL, loHalf, loTwice, light;
    explicit Bounds(int L) {
        const auto set = [](int v) { return _mm_set1_epi16(static_cast<int16_t>(v)); };
        const int L2 = L / 2;
        upL = set(L - 1), upHalf = set(L2 - 1), upTwice = set(2 * L - 1);
        loL = set(1 - L), loHalf = set(1 - L2), loTwice = set(1 - 2 * L);
        light = set(191);
    }
};

// The marks of one direction for 8 cells in 16-bit lanes: p the cells, n1
// and n2 the cells one and two back. Adds to own (the cells) and sets near
// (the cells one back) and far (two back) to the bytes the scalar MarkStep
// would or into them; steep, wide, step and soft are that direction's mark
// bytes.
struct MarkBytes {
    __m128i steep, wide, step, soft;
};
inline void MarkLanes(__m128i p, __m128i n1, __m128i n2, const Bounds &l, const MarkBytes &k, __m128i &own,
                      __m128i &near, __m128i &far) {
    const __m128i a = _mm_sub_epi16(n1, p), b = _mm_sub_epi16(n2, p);
    const auto gt = [](__m128i x, __m128i y) { return _mm_cmpgt_epi16(x, y); };
    // Nothing while -L2 < a < L2.
    const __m128i active = _mm_or_si128(gt(l.loHalf, a), gt(a, l.upHalf));
    const __m128i aL = gt(a, l.upL), aNL = gt(l.loL, a);
    const __m128i pos = _mm_and_si128(active, _mm_or_si128(aL, _mm_and_si128(gt(b, l.upL), gt(a, l.upHalf))));
    const __m128i neg =
        _mm_andnot_si128(pos, _mm_and_si128(active, _mm_or_si128(aNL, _mm_and_si128(gt(l.loL, b), gt(l.loHalf, a)))));
    // Rising from the cells back: the cell itself is marked.
    const __m128i steepUp = _mm_and_si128(pos, gt(a, l.upTwice));
    const __m128i wideUp = _mm_andnot_si128(steepUp, _mm_and_si128(pos, _mm_and_si128(gt(b, l.upTwice), aL)));
    const __m128i backsDark = _mm_andnot_si128(gt(n1, l.light), _mm_andnot_si128(gt(n2, l.light), pos));
    const __m128i stepUp = _mm_andnot_si128(_mm_or_si128(steepUp, wideUp), backsDark);
    own = _mm_or_si128(
        own,
        _mm_or_si128(_mm_or_si128(_mm_and_si128(steepUp, k.steep), _mm_and_si128(wideUp, k.wide)),
                     _mm_and_si128(stepUp, _mm_or_si128(_mm_and_si128(aL, k.step), _mm_andnot_si128(aL, k.soft)))));
    // Falling: the cells back are marked.
    const __m128i steepDown = _mm_and_si128(neg, gt(l.loTwice, a));
    const __m128i wideDown = _mm_andnot_si128(steepDown, _mm_and_si128(neg, _mm_and_si128(gt(l.loTwice, b), aNL)));
    const __m128i cellDark = _mm_andnot_si128(gt(p, l.light), neg);
    near = _mm_or_si128(_mm_and_si128(steepDown, k.steep), _mm_and_si128(_mm_and_si128(cellDark, aNL), k.step));
    far = _mm_or_si128(_mm_and_si128(wideDown, k.wide), _mm_andnot_si128(aNL, _mm_and_si128(cellDark, k.soft)));
}

inline void OrInto(uint8_t *m, __m128i lo, __m128i hi) {
    __m128i *q = reinterpret_cast<__m128i *>(m);
    _mm_storeu_si128(q, _mm_or_si128(_mm_loadu_si128(q), _mm_packus_epi16(lo, hi)));
}

inline __m128i Load(const uint8_t *t) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(t)); }

}  // namespace
#endif

int64_t MarkRunSse2(const uint8_t *T, uint8_t *M, int64_t i, int64_t n, int64_t W, int L) {
    int64_t c = 0;
#if defined(__SSE2__)
    const MarkBytes across{_mm_set1_epi16(0xE0), _mm_set1_epi16(0xC0), _mm_set1_epi16(0xA0), _mm_set1_epi16(0x80)};
    const MarkBytes down{_mm_set1_epi16(0x0E), _mm_set1_epi16(0x0C), _mm_set1_epi16(0x0A), _mm_set1_epi16(0x08)};
    const Bounds bounds(L);
    const __m128i z = _mm_setzero_si128(), halfL = _mm_set1_epi8(static_cast<char>(L / 2));
    for (; c + 16 <= n; c += 16) {
        const int64_t at = i + c;
        const __m128i p = Load(T + at), h1 = Load(T + at - 1), h2 = Load(T + at - 2), v1 = Load(T + at - W),
                      v2 = Load(T + at - 2 * W);
        // Most cells lie in flat paper or ink: no step of L / 2 or more to
        // either cell one back, nothing to mark.
        const auto stepOf = [&](__m128i back) {
            const __m128i d = _mm_or_si128(_mm_subs_epu8(back, p), _mm_subs_epu8(p, back));
            return _mm_cmpeq_epi8(_mm_max_epu8(d, halfL), d);  // |back - p| >= L / 2
        };
        if (_mm_movemask_epi8(_mm_or_si128(stepOf(h1), stepOf(v1))) == 0) continue;
        __m128i own[2] = {z, z}, hn[2], hf[2], vn[2], vf[2];
        for (int half = 0; half < 2; ++half) {
            const auto widen = [&](__m128i v) { return half ? _mm_unpackhi_epi8(v, z) : _mm_unpacklo_epi8(v, z); };
            const __m128i pw = widen(p);
            MarkLanes(pw, widen(h1), widen(h2), bounds, across, own[half], hn[half], hf[half]);
            MarkLanes(pw, widen(v1), widen(v2), bounds, down, own[half], vn[half], vf[half]);
        }
        OrInto(M + at, own[0], own[1]);
        OrInto(M + at - 1, hn[0], hn[1]);
        OrInto(M + at - 2, hf[0], hf[1]);
        OrInto(M + at - W, vn[0], vn[1]);
        OrInto(M + at - 2 * W, vf[0], vf[1]);
    }
#else
    (void)T;
    (void)M;
    (void)i;
    (void)n;
    (void)W;
    (void)L;
#endif
    return c;
}

int64_t CountMarksSse2(const uint8_t *row, int64_t n, uint64_t &marked, uint64_t &strong) {
    int64_t c = 0;
#if defined(__SSE2__)
    const __m128i z = _mm_setzero_si128(), one = _mm_set1_epi8(1), strongBits = _mm_set1_epi8(0x44);
    __m128i m = z, s = z;  // 64-bit lane counts
    while (c + 16 <= n) {
        // Byte counts of up to 255 steps, then added into the lane counts.
        __m128i mb = z, sb = z;
        for (int k = 0; k < 255 && c + 16 <= n; ++k, c += 16) {
            const __m128i v = Load(row + c);
            mb = _mm_add_epi8(mb, _mm_andnot_si128(_mm_cmpeq_epi8(v, z), one));
            sb = _mm_add_epi8(sb, _mm_andnot_si128(_mm_cmpeq_epi8(_mm_and_si128(v, strongBits), z), one));
        }
        m = _mm_add_epi64(m, _mm_sad_epu8(mb, z));
        s = _mm_add_epi64(s, _mm_sad_epu8(sb, z));
    }
    alignas(16) uint64_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), m);
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes + 2), s);
    marked += lanes[0] + lanes[1];
    strong += lanes[2] + lanes[3];
#else
    (void)row;
    (void)n;
    (void)marked;
    (void)strong;
#endif
    return c;
}

#if defined(__SSE2__)
namespace {

// Pixels of an n-byte run (n 4 or 8) at or below their own byte of the
// threshold vector T become 0; every other byte is rewritten as it was.
// Only the bytes whose lanes are set in `lanes` are decided.
template <int N>
inline void DecideRun(const uint8_t *g, uint8_t *d, __m128i T, __m128i lanes = _mm_set1_epi8(static_cast<char>(-1))) {
    __m128i gv, dv;
    if constexpr (N == 8) {
        gv = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(g));
        dv = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(d));
    } else {
        int32_t gw, dw;
        std::memcpy(&gw, g, 4);
        std::memcpy(&dw, d, 4);
        gv = _mm_cvtsi32_si128(gw);
        dv = _mm_cvtsi32_si128(dw);
    }
    const __m128i atOrBelow = _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(gv, T), T), lanes);
    dv = _mm_andnot_si128(atOrBelow, dv);
    if constexpr (N == 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(d), dv);
    } else {
        const int32_t dw = _mm_cvtsi128_si32(dv);
        std::memcpy(d, &dw, 4);
    }
}

}  // namespace
#endif

bool DecideCrossSse2(const uint8_t *g, uint8_t *d, ptrdiff_t ps, int b, uint8_t up, uint8_t down, uint8_t left,
                     uint8_t centre, uint8_t right) {
#if defined(__SSE2__)
    const auto L = static_cast<char>(left), C = static_cast<char>(centre), R = static_cast<char>(right);
    switch (b) {
    case 3: {
        // Middle band of nine bytes: a run of eight at -3, then the last
        // byte as the fourth of a run from +2 whose first three are kept.
        // The up and down rows are runs of four whose fourth byte (the next
        // block's, inside the row since the band reaches +5) is kept.
        const uint64_t l = left, c = centre, r = right;
        const __m128i lo =
            _mm_cvtsi64_si128(static_cast<int64_t>(l * 0x010101u | c * 0x010101000000u | r * 0x0101000000000000u));
        const __m128i three = _mm_cvtsi32_si128(0x00FFFFFF), fourth = _mm_cvtsi32_si128(-0x1000000);
        const __m128i U = _mm_set1_epi8(static_cast<char>(up)), D = _mm_set1_epi8(static_cast<char>(down));
        const __m128i Rv = _mm_set1_epi8(R);
        for (int k = -3; k < 0; ++k) DecideRun<4>(g + k * ps, d + k * ps, U, three);
        for (int k = 3; k < 6; ++k) DecideRun<4>(g + k * ps, d + k * ps, D, three);
        for (int k = 0; k < 3; ++k) {
            DecideRun<8>(g + k * ps - 3, d + k * ps - 3, lo);
            DecideRun<4>(g + k * ps + 2, d + k * ps + 2, Rv, fourth);
        }
        return true;
    }
    case 4: {
        const __m128i U = _mm_set1_epi8(static_cast<char>(up)), D = _mm_set1_epi8(static_cast<char>(down));
        const __m128i lo = _mm_setr_epi8(L, L, L, L, C, C, C, C, 0, 0, 0, 0, 0, 0, 0, 0);
        const __m128i hi = _mm_set1_epi8(R);
        for (int r = -4; r < 0; ++r) DecideRun<4>(g + r * ps, d + r * ps, U);
        for (int r = 4; r < 8; ++r) DecideRun<4>(g + r * ps, d + r * ps, D);
        for (int r = 0; r < 4; ++r) {
            DecideRun<8>(g + r * ps - 4, d + r * ps - 4, lo);
            DecideRun<4>(g + r * ps + 4, d + r * ps + 4, hi);
        }
        return true;
    }
    default: break;
    }
#else
    (void)g;
    (void)d;
    (void)ps;
    (void)b;
    (void)up;
    (void)down;
    (void)left;
    (void)centre;
    (void)right;
#endif
    return false;
}

int64_t BackgroundLevelsSse2(uint8_t *c, const uint8_t *a, int64_t tw, int64_t n) {
    int64_t x = 0;
#if defined(__SSE2__)
    const __m128i c128 = _mm_set1_epi8(static_cast<char>(128));
    // The darker of each pixel pair of a row in a 16-bit lane (the high
    // byte is the minimum with 0).
    auto pairMin = [](const uint8_t *r) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r));
        return _mm_min_epu8(v, _mm_srli_epi16(v, 8));
    };
    for (; x + 16 <= n; x += 16) {
        const __m128i cells = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c + x));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(cells, c128))) break;
        const uint8_t *r = a + 2 * x;
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(pairMin(r), pairMin(r + tw)), 1);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(pairMin(r + 16), pairMin(r + tw + 16)), 1);
        const __m128i v = _mm_packus_epi16(lo, hi);
        // 128 becomes 129.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(c + x), _mm_sub_epi8(v, _mm_cmpeq_epi8(v, c128)));
    }
#else
    (void)c;
    (void)a;
    (void)tw;
    (void)n;
#endif
    return x;
}

int64_t EdgeLevelsSse2(const uint16_t *E3, const uint16_t *E5, uint8_t *e3, uint8_t *e5, int64_t n, uint32_t d3,
                       uint32_t d5, EdgeStats &stats) {
    int64_t j = 0;
#if defined(__SSE2__)
    // E * 255 is below 2^24 and exact in a float, and so is the divisor; the
    // quotient's fraction is 0 or at least 1 / d > 2^-16, more than half a
    // float step below 256, so the truncated float quotient is the rounded
    // down integer one.
    const __m128i z = _mm_setzero_si128();
    const __m128 k255 = _mm_set1_ps(255.0f);
    const __m128 f3 = _mm_set1_ps(static_cast<float>(d3)), f5 = _mm_set1_ps(static_cast<float>(d5));
    auto levels = [&](const uint16_t *E, __m128 d) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(E));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(E + 8));
        auto quarter = [&](__m128i v) { return _mm_cvttps_epi32(_mm_div_ps(_mm_mul_ps(_mm_cvtepi32_ps(v), k255), d)); };
        const __m128i lo = _mm_packs_epi32(quarter(_mm_unpacklo_epi16(a, z)), quarter(_mm_unpackhi_epi16(a, z)));
        const __m128i hi = _mm_packs_epi32(quarter(_mm_unpacklo_epi16(b, z)), quarter(_mm_unpackhi_epi16(b, z)));
        return _mm_packus_epi16(lo, hi);
    };
    // Every lane goes to a bin without a branch (most blocks mix zeros and
    // levels in no pattern a predictor could learn). A zero of lane k goes to
    // the spare bin 256 + k instead of bin 0, so that the zeros of a block do
    // not wait on each other through one counter; the spare bins move to bin
    // 0 at the end.
    const __m128i spareLo = _mm_setr_epi16(256, 257, 258, 259, 260, 261, 262, 263);
    const __m128i spareHi = _mm_setr_epi16(264, 265, 266, 267, 268, 269, 270, 271);
    auto count = [&](__m128i lv, uint32_t *h) {
        const __m128i zero = _mm_cmpeq_epi8(lv, z);
        alignas(16) uint16_t bin[16];
        _mm_store_si128(reinterpret_cast<__m128i *>(bin),
                        _mm_or_si128(_mm_unpacklo_epi8(lv, z), _mm_and_si128(_mm_unpacklo_epi8(zero, zero), spareLo)));
        _mm_store_si128(reinterpret_cast<__m128i *>(bin + 8),
                        _mm_or_si128(_mm_unpackhi_epi8(lv, z), _mm_and_si128(_mm_unpackhi_epi8(zero, zero), spareHi)));
#pragma GCC unroll 16
        for (int k = 0; k < 16; ++k) ++h[bin[k]];
    };
    __m128i sum3 = z, sum5 = z;
    for (; j + 16 <= n; j += 16) {
        // Both blocks are read before either is written over its map.
        const __m128i v3 = levels(E3 + j, f3), v5 = levels(E5 + j, f5);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(e3 + j), v3);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(e5 + j), v5);
        count(v3, stats.h3);
        count(v5, stats.h5);
        sum3 = _mm_add_epi64(sum3, _mm_sad_epu8(v3, z));
        sum5 = _mm_add_epi64(sum5, _mm_sad_epu8(v5, z));
    }
    auto total = [](__m128i s) {
        return static_cast<uint64_t>(_mm_cvtsi128_si64(s)) +
               static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(s, s)));
    };
    for (int k = 256; k < kEdgeBins; ++k) {
        stats.h3[0] += std::exchange(stats.h3[k], 0u);
        stats.h5[0] += std::exchange(stats.h5[k], 0u);
    }
    stats.s3 += total(sum3);
    stats.s5 += total(sum5);
#else
    (void)E3;
    (void)E5;
    (void)e3;
    (void)e5;
    (void)n;
    (void)d3;
    (void)d5;
    (void)stats;
#endif
    return j;
}

}  // namespace scaneye
