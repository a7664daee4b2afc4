/*
 * JPGInfoSettings.cpp - projection histograms of decoded strips and the
 * document range taken from them.
 *
 * jpgPositionHistogram counts, per column and per page line, the pixels of a
 * strip that look like content: far from the background seen at the top of
 * the page, or far from the pixel `step` lines below. jpgGetPosition takes
 * the first and last index whose windowed count reaches a threshold. Both
 * count into caller-owned arrays.
 *
 * The counting loop has a scalar reference and an SSE2 form: the vector one
 * takes each line's brightness once into a ring of step + 1 byte rows (a
 * working block of its own; the scalar loop forms each brightness twice,
 * for the line and as the line below), then tests sixteen pixels a step
 * with saturating byte differences, which give the same |a - b| >= t as the
 * integers for bytes; with SSSE3 the brightness of 3- and 4-byte pixels is
 * formed eight at a time from byte shuffles. qxCpuUseVectors(false) forces
 * the reference, and so do a working block that cannot be had and a
 * profile value outside -1..255 (the background profile holds byte means
 * or -1).
 */
#include <emmintrin.h>
#include <tmmintrin.h>

#include <cstdlib>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "jpeg/JPGCodec.h"
#include "jpeg/JPGCrop.h"
#include "jpeg/JPGPrivate.h"

static constexpr const char kLogSource[] = "JPGInfoSettings";

namespace {

int64_t HistogramOut(int64_t r) {
    QXLOG(QXLOG_L4, "MSGOut: %d\n", static_cast<int>(r));
    return r;
}

inline int32_t Brightness(const uint8_t *p, int32_t channels, const int32_t pos[4]) {
    if (channels == 1) return p[0];
    return (p[pos[0]] + 2 * p[pos[1]] + p[pos[2]]) >> 2;
}

// The brightness of each pixel of a line, as Brightness gives it.
template <int C>
void BrightnessRow(const uint8_t *line, const int32_t pos[4], int32_t width, uint8_t *out) {
    const int32_t a = pos[0], b = pos[1], c = pos[2];
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t *p = line + static_cast<size_t>(x) * C;
        out[x] = static_cast<uint8_t>((p[a] + 2 * p[b] + p[c]) >> 2);
    }
}

// BrightnessRow eight pixels a step: the three channels of eight pixels are
// gathered into 16-bit lanes by byte shuffles of two loads that hold the
// pixels' bytes and no byte past them (bytes 0-15 and 8-23 of 3-byte
// pixels, 0-15 and 16-31 of 4-byte ones).
template <int C>
__attribute__((target("ssse3"))) void BrightnessRowSsse3(const uint8_t *line, const int32_t pos[4], int32_t width,
                                                         uint8_t *out) {
    constexpr int kHi = C == 3 ? 8 : 16;  // where the second load starts
    alignas(16) int8_t lo[3][16], hi[3][16];
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 8; ++k) {
            const int i = C * k + pos[j];
            lo[j][2 * k] = static_cast<int8_t>(i < 16 ? i : -128);
            hi[j][2 * k] = static_cast<int8_t>(i < 16 ? -128 : i - kHi);
            lo[j][2 * k + 1] = hi[j][2 * k + 1] = -128;
        }
    __m128i mlo[3], mhi[3];
    for (int j = 0; j < 3; ++j) {
        mlo[j] = _mm_load_si128(reinterpret_cast<const __m128i *>(lo[j]));
        mhi[j] = _mm_load_si128(reinterpret_cast<const __m128i *>(hi[j]));
    }
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const uint8_t *p = line + static_cast<size_t>(x) * C;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + kHi));
        __m128i ch[3];
        for (int j = 0; j < 3; ++j) ch[j] = _mm_or_si128(_mm_shuffle_epi8(a, mlo[j]), _mm_shuffle_epi8(b, mhi[j]));
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(ch[0], ch[2]), _mm_add_epi16(ch[1], ch[1]));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + x), _mm_packus_epi16(_mm_srli_epi16(sum, 2), sum));
    }
    for (; x < width; ++x) {
        const uint8_t *p = line + static_cast<size_t>(x) * C;
        out[x] = static_cast<uint8_t>((p[pos[0]] + 2 * p[pos[1]] + p[pos[2]]) >> 2);
    }
}

void BrightnessRowOf(const uint8_t *line, int32_t channels, const int32_t pos[4], int32_t width, uint8_t *out) {
    const bool ssse3 = qxCpuHas(QXCpu::SSSE3);
    if (channels == 1) {
        for (int32_t x = 0; x < width; ++x) out[x] = line[x];
    } else if (channels == 3) {
        ssse3 ? BrightnessRowSsse3<3>(line, pos, width, out) : BrightnessRow<3>(line, pos, width, out);
    } else {
        ssse3 ? BrightnessRowSsse3<4>(line, pos, width, out) : BrightnessRow<4>(line, pos, width, out);
    }
}

// The content test of the counting loop on sixteen bytes: 1 where the pixel
// is far from its profile value (on = 1 where the profile holds one) or,
// with a line below, from the pixel below; else 0.
inline __m128i ContentBytes(__m128i b, __m128i prof, __m128i on, const uint8_t *below, int32_t x) {
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
    const __m128i dp = _mm_or_si128(_mm_subs_epu8(prof, b), _mm_subs_epu8(b, prof));
    __m128i c = _mm_andnot_si128(_mm_cmpeq_epi8(_mm_subs_epu8(dp, _mm_set1_epi8(39)), zero), on);
    if (below != nullptr) {
        const __m128i bb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(below + x));
        const __m128i db = _mm_or_si128(_mm_subs_epu8(bb, b), _mm_subs_epu8(b, bb));
        c = _mm_or_si128(c, _mm_andnot_si128(_mm_cmpeq_epi8(_mm_subs_epu8(db, _mm_set1_epi8(19)), zero), one));
    }
    return c;
}

// The counting loop of jpgPositionHistogram with SSE2 (see the file's
// essay); false, with nothing counted, when it cannot run.
bool CountLinesSse2(const uint8_t *strip, int32_t channels, const int32_t pos[4], int32_t width, int32_t bytesPerLine,
                    int32_t nPosY, int32_t nStripLines, int32_t step, bool useProfile, const int32_t *profile,
                    int32_t *colHist, int32_t *rowHist) {
    if (!qxCpuHas(QXCpu::SSE2)) return false;
    const size_t w = static_cast<size_t>(width);
    const size_t ring = static_cast<size_t>(step) + 1;
    QXBlock block(qxMulSize(w, ring + 2), QXBlock::kInternal, QXBlock::kUnfilled);
    if (!block.ok()) return false;
    uint8_t *prof = block.get(), *on = prof + w, *rows = on + w;
    for (size_t x = 0; x < w; ++x) {
        const int32_t v = useProfile ? profile[x] : -1;
        if (v < -1 || v > 255) return false;
        prof[x] = static_cast<uint8_t>(v < 0 ? 0 : v);
        on[x] = v >= 0 ? 1 : 0;
    }
    const auto line = [&](int32_t i) { return strip + static_cast<size_t>(i) * static_cast<size_t>(bytesPerLine); };
    const auto row = [&](int32_t i) { return rows + (static_cast<size_t>(i) % ring) * w; };
    for (int32_t i = 0; i < step && i < nStripLines; ++i) BrightnessRowOf(line(i), channels, pos, width, row(i));
    const __m128i zero = _mm_setzero_si128();
    for (int32_t i = 0; i < nStripLines; ++i) {
        const bool hasBelow = i < nStripLines - step;
        if (hasBelow) BrightnessRowOf(line(i + step), channels, pos, width, row(i + step));
        const uint8_t *b = row(i), *below = hasBelow ? row(i + step) : nullptr;
        __m128i sums = zero;
        int32_t x = 0;
        for (; x + 16 <= width; x += 16) {
            const __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + x));
            const __m128i pv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(prof + x));
            const __m128i ov = _mm_loadu_si128(reinterpret_cast<const __m128i *>(on + x));
            const __m128i c = ContentBytes(bv, pv, ov, below, x);
            sums = _mm_add_epi64(sums, _mm_sad_epu8(c, zero));
            const __m128i lo = _mm_unpacklo_epi8(c, zero), hi = _mm_unpackhi_epi8(c, zero);
            const __m128i parts[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero),
                                      _mm_unpacklo_epi16(hi, zero), _mm_unpackhi_epi16(hi, zero)};
            for (int k = 0; k < 4; ++k) {
                auto *h = reinterpret_cast<__m128i *>(colHist + x + 4 * k);
                _mm_storeu_si128(h, _mm_add_epi32(_mm_loadu_si128(h), parts[k]));
            }
        }
        int32_t count = _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums));
        for (; x < width; ++x) {
            const int32_t v = b[x];
            bool content = on[x] != 0 && std::abs(prof[x] - v) >= 40;
            if (!content && below != nullptr) content = std::abs(below[x] - v) >= 20;
            if (content) {
                ++colHist[x];
                ++count;
            }
        }
        rowHist[nPosY + i] += count;
    }
    return true;
}

}  // namespace

int64_t jpgPositionHistogram(const uint8_t *strip, int32_t bitsPerChannel, int32_t channels, int32_t channelSeq,
                             int32_t width, int32_t height, int32_t bytesPerLine, int32_t xResolution,
                             int32_t yResolution, int32_t nPosY, int32_t nStripLines, int32_t step,
                             int32_t *colHist, int32_t *rowHist, int32_t *profile) {
    QXLOG(QXLOG_L4, "In\n");
    if (static_cast<int64_t>(nPosY) >= static_cast<int64_t>(height) - step) return HistogramOut(JPGMsg_Ok);
    if (strip == nullptr || bitsPerChannel != 8 || (channels != 1 && channels != 3 && channels != 4) || width < 1 ||
        height < 1 || static_cast<int64_t>(bytesPerLine) < static_cast<int64_t>(channels) * width ||
        xResolution < 1 || yResolution < 1 || nPosY < 0 || nStripLines < 1 || step < 1 || step >= nStripLines ||
        colHist == nullptr || rowHist == nullptr)
        return HistogramOut(JPGMsg_BadValue);
    const int32_t refLines = static_cast<int32_t>(0.05 * yResolution + 0.5);
    const bool useProfile = profile != nullptr && refLines >= 1;
    int32_t pos[4] = {0, 1, 2, 3};
    if (channels >= 3) {
        // Codes outside the known ones read as RGB.
        const int32_t seq = channelSeq >= 0 && channelSeq <= 5 ? channelSeq : 1;
        const int64_t r = jpgGetRGBChannelSequence(channels, seq, pos);
        if (r <= 0) return HistogramOut(r);
    }
    if (static_cast<int64_t>(nPosY) + nStripLines > height) nStripLines = height - nPosY;
    const auto line = [&](int32_t i) { return strip + static_cast<size_t>(i) * static_cast<size_t>(bytesPerLine); };

    if (nPosY == 0 && useProfile) {
        const int32_t n = refLines < nStripLines ? refLines : nStripLines;
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t *l = line(i);
            for (int32_t x = 0; x < width; ++x) profile[x] += Brightness(l + static_cast<size_t>(x) * channels, channels, pos);
        }
        for (int32_t x = 0; x < width; ++x) profile[x] = (profile[x] + n / 2) / n;
        const int64_t m = static_cast<int64_t>(0.8 * xResolution + 0.5), c = static_cast<int64_t>(0.6 * xResolution + 0.5);
        if (4 * m + 2 * c < width) {
            const int64_t h = width / 2;
            auto band = [&](int64_t from, int64_t to, int64_t *mean, int64_t *var) {
                const int64_t count = to - from;
                int64_t sum = 0;
                for (int64_t x = from; x < to; ++x) sum += profile[x];
                *mean = (sum + count / 2) / count;
                int64_t sq = 0;
                for (int64_t x = from; x < to; ++x) sq += (profile[x] - *mean) * (profile[x] - *mean);
                *var = (sq + count / 2) / count;
            };
            int64_t lm, lv, rm, rv;
            band(m, h - c, &lm, &lv);
            band(h + c, width - m, &rm, &rv);
            int64_t ref = -1;
            if (lv < 140) {
                ref = lm;
                if (rv < 140 && std::llabs(lm - rm) <= 23) ref = (lm + rm) >> 1;
            } else if (rv < 140) {
                ref = rm;
            }
            if (ref >= 0)
                for (int32_t x = 0; x < width; ++x)
                    if (std::llabs(profile[x] - ref) >= 24) profile[x] = -1;
        }
    }

    if (CountLinesSse2(strip, channels, pos, width, bytesPerLine, nPosY, nStripLines, step, useProfile, profile,
                       colHist, rowHist))
        return HistogramOut(JPGMsg_Ok);
    for (int32_t i = 0; i < nStripLines; ++i) {
        const uint8_t *l = line(i);
        const uint8_t *below = i < nStripLines - step ? line(i + step) : nullptr;
        int32_t count = 0;
        for (int32_t x = 0; x < width; ++x) {
            const int32_t b = Brightness(l + static_cast<size_t>(x) * channels, channels, pos);
            bool content = useProfile && profile[x] != -1 && std::abs(profile[x] - b) >= 40;
            if (!content && below != nullptr)
                content = std::abs(Brightness(below + static_cast<size_t>(x) * channels, channels, pos) - b) >= 20;
            if (content) {
                ++colHist[x];
                ++count;
            }
        }
        rowHist[nPosY + i] += count;
    }
    return HistogramOut(JPGMsg_Ok);
}

int64_t jpgGetPosition(const int32_t *histogram, int32_t nLen, int32_t nHalfWin, int32_t nThreshold, int32_t nMinLen,
                       int32_t *pnPos1, int32_t *pnPos2) {
    QXLOG(QXLOG_L4, "In\n");
    if (histogram == nullptr || nLen < 1 || nHalfWin < 0 || nThreshold < 0 || nMinLen < 1 || pnPos1 == nullptr ||
        pnPos2 == nullptr) {
        if (pnPos1) *pnPos1 = 0;
        if (pnPos2) *pnPos2 = nLen;
        return HistogramOut(JPGMsg_BadValue);
    }
    // Running window sum over [j - h, j + h], bins outside the array count 0.
    int64_t sum = 0;
    for (int64_t k = 0; k <= nHalfWin && k < nLen; ++k) sum += histogram[k];
    int32_t first = -1, last = -1;
    for (int32_t j = 0; j < nLen; ++j) {
        if (sum >= nThreshold) {
            if (first < 0) first = j;
            last = j;
        }
        const int64_t add = static_cast<int64_t>(j) + nHalfWin + 1, drop = static_cast<int64_t>(j) - nHalfWin;
        if (add < nLen) sum += histogram[add];
        if (drop >= 0) sum -= histogram[drop];
    }
    int32_t p1 = 0, p2 = nLen;
    if (first >= 0) {
        p1 = first;
        p2 = last + 1;
    }
    if (p2 - p1 < nMinLen) {
        p1 = 0;
        p2 = nLen;
    }
    *pnPos1 = p1;
    *pnPos2 = p2;
    QXLOG(QXLOG_L4, "nPos1=%d, nPos2=%d\n", p1, p2);
    return HistogramOut(JPGMsg_Ok);
}
