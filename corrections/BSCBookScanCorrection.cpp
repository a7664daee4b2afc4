/*
 * BSCBookScanCorrection.cpp - book-scan correction: the binding line of an
 * open book scanned face down is found on a gray working image of at most
 * 100 dpi, and the shadow the curved paper casts towards the binding and
 * the page edges is lifted: every large smooth paper region is measured
 * from its histogram, its pixels get the gain that brings them to the
 * region's background level, text, edges and small spots take the gains of the
 * paper beside them along the binding line, and the gains are enlarged,
 * smoothed along the binding line and applied to the full-size image one
 * row at a time (the row kernels' AVX2 twins are in BSCShadowRows_avx2.cpp).
 * The dewarping phase (BSCDewarp.cpp) then flattens the two pages.
 */
#include <algorithm>
#include <cstring>
#include <utility>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "corrections/CORLib.h"
#include "punchhole/punchhole.h"
#include "toolkit/primitives.h"

static constexpr const char kLogSource[] = "BSCBookScanCorrection";

namespace {

void Log(int32_t level, const char *fmt, int line) { WriteDebugLog(level, "", "", fmt, kLogSource, line); }

int32_t DepthOf(int32_t mode) {
    if (mode == 2) return 8;
    if (mode == 4) return 24;
    if (mode & (8 | 16)) return 32;
    return 0;
}

}  // namespace

int32_t BSCEstimateShadowGain(const uint8_t *gray, int32_t w, int32_t h, uint8_t *maskB, const IntLine *line,
                              int32_t **ppGain) {
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (*ppGain == nullptr) *ppGain = static_cast<int32_t *>(AllocateMemory(nullptr, n * sizeof(int32_t), 0));
    QXBlock stack(qxMulSize(n, sizeof(int32_t))), list(qxMulSize(n, sizeof(int32_t)));
    if (*ppGain == nullptr || !stack.ok() || !list.ok()) {
        Log(QXLOG_L1, "[%s:%d] Error! Allocate memory fail.\n", __LINE__);
        return ERR_LOWMEMORY;
    }
    int32_t *gain = *ppGain;
    for (size_t i = 0; i < n; ++i) gain[i] = 1024;
    DrawMaskLineAndBorder(maskB, w, h, *line, 128, 1);
    int32_t *st = stack.get<int32_t>(), *px = list.get<int32_t>();
    const size_t smallRegion = n / 64;
    for (size_t seed = 0; seed < n; ++seed) {
        if (maskB[seed] & (64 | 128)) continue;
        int32_t hist[256] = {};
        size_t top = 0, count = 0;
        st[top++] = static_cast<int32_t>(seed);
        maskB[seed] |= 64;
        while (top > 0) {
            const int32_t p = st[--top];
            px[count++] = p;
            ++hist[gray[p]];
            // The image border carries bit 7, so a region pixel is never on
            // it and its four neighbours lie inside the image.
            const size_t nb[4] = {static_cast<size_t>(p) - static_cast<size_t>(w), static_cast<size_t>(p) + static_cast<size_t>(w),
                                  static_cast<size_t>(p) - 1, static_cast<size_t>(p) + 1};
            for (const size_t k : nb) {
                if (maskB[k] & (64 | 128)) continue;
                maskB[k] |= 64;
                st[top++] = static_cast<int32_t>(k);
            }
        }
        if (count < smallRegion) {
            for (size_t i = 0; i < count; ++i) maskB[px[i]] |= 128;
            continue;
        }
        SmoothHistogram(hist, 10);
        int32_t peaks[257], np = 0, H = 0;
        FindHistogramPeaks(hist, peaks, &np, &H);
        int32_t L = H;
        for (int32_t i = 0; i < np; ++i)
            if (peaks[i] > H && hist[H] < 2 * hist[peaks[i]]) {
                L = peaks[i];
                break;
            }
        if (L > 64)
            for (size_t i = 0; i < count; ++i) gain[px[i]] = (L * 1024) / (gray[px[i]] + 1);
    }
    DrawMaskLineAndBorder(maskB, w, h, *line, 128, 0);
    for (int32_t x = 0; x < w; ++x) gain[x] = gain[static_cast<size_t>(h - 1) * static_cast<size_t>(w) + static_cast<size_t>(x)] = 1024;
    for (int32_t y = 0; y < h; ++y) gain[static_cast<size_t>(y) * static_cast<size_t>(w)] = gain[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(w - 1)] = 1024;
    // The binding line's own pixels.
    if (line->steep) {
        for (int32_t y = 0; y < h && line->a != 0; ++y) {
            const int32_t x = (-line->b * y - line->c) / line->a;
            if (x >= 0 && x < w) gain[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = 1024;
        }
    } else {
        for (int32_t x = 0; x < w && line->b != 0; ++x) {
            const int32_t y = (-line->a * x - line->c) / line->b;
            if (y >= 0 && y < h) gain[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = 1024;
        }
    }
    auto at = [&](int32_t x, int32_t y) { return static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x); };
    // The filling below writes only masked gains and reads only unmasked
    // ones, so the window sums of the unmasked gains and their count come
    // from two summed-area tables built once ((w + 1) x (h + 1), a zero
    // first row and column); without memory for them each window is summed
    // pixel by pixel.
    const size_t sw = static_cast<size_t>(w) + 1;
    const size_t cells = sw * (static_cast<size_t>(h) + 1);
    QXBlock sumBlock(qxMulSize(cells, sizeof(int64_t))), cntBlock(qxMulSize(cells, sizeof(int32_t)));
    int64_t *S = sumBlock.ok() && cntBlock.ok() ? sumBlock.get<int64_t>() : nullptr;
    int32_t *C = S != nullptr ? cntBlock.get<int32_t>() : nullptr;
    if (S != nullptr) {
        for (size_t x = 0; x < sw; ++x) S[x] = 0, C[x] = 0;
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t *m = maskB + at(0, y);
            const int32_t *g = gain + at(0, y);
            const int64_t *sPrev = S + static_cast<size_t>(y) * sw;
            const int32_t *cPrev = C + static_cast<size_t>(y) * sw;
            int64_t *sRow = S + static_cast<size_t>(y + 1) * sw;
            int32_t *cRow = C + static_cast<size_t>(y + 1) * sw;
            int64_t rs = 0;
            int32_t rc = 0;
            sRow[0] = 0, cRow[0] = 0;
            for (int32_t x = 0; x < w; ++x) {
                if (!(m[x] & 128)) rs += g[x], ++rc;
                sRow[x + 1] = sPrev[x + 1] + rs;
                cRow[x + 1] = cPrev[x + 1] + rc;
            }
        }
    }
    auto mean = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        int64_t sum = 0, cnt = 0;
        if (S != nullptr) {
            const size_t t = static_cast<size_t>(y0) * sw, b = static_cast<size_t>(y1 + 1) * sw;
            const size_t l = static_cast<size_t>(x0), r = static_cast<size_t>(x1) + 1;
            sum = S[b + r] - S[b + l] - S[t + r] + S[t + l];
            cnt = C[b + r] - C[b + l] - C[t + r] + C[t + l];
        } else {
            for (int32_t y = y0; y <= y1; ++y)
                for (int32_t x = x0; x <= x1; ++x)
                    if (!(maskB[at(x, y)] & 128)) sum += gain[at(x, y)], ++cnt;
        }
        return cnt ? static_cast<int32_t>(sum / cnt) : 1024;
    };
    // Nearest clear pixels along the search direction, kept while the rows
    // are walked (bit 7 does not change here): for a steep line the last
    // clear row above each column and the next clear row below it (found
    // again once the walk passes it, h when there is none); for a flat line
    // the same along the row. The two region buffers (w·h entries each)
    // hold them.
    int32_t *before = st, *after = px;
    const bool steep = line->steep != 0;
    if (steep)
        for (int32_t x = 0; x < w; ++x) before[x] = -1, after[x] = -1;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t *m = maskB + at(0, y);
        int32_t left = -1, right = -1;   // flat line: along this row
        for (int32_t x = 0; x < w; ++x) {
            if (!(m[x] & 128)) {
                if (steep) before[x] = y;
                else left = x;
                continue;
            }
            int32_t m1 = 0, m2 = 0, d1 = 0, d2 = 0;
            bool f1 = false, f2 = false;
            if (steep) {
                if (after[x] <= y) {
                    int32_t r = y + 1;
                    while (r < h && (maskB[at(x, r)] & 128)) ++r;
                    after[x] = r;
                }
                if (before[x] >= 0) {
                    const int32_t r = before[x];
                    f1 = true, d1 = y - r, m1 = mean(std::max(x - 8, 0), std::min(x + 8, w - 1), std::max(r - 16, 0), r);
                }
                if (after[x] < h) {
                    const int32_t r = after[x];
                    f2 = true, d2 = r - y, m2 = mean(std::max(x - 8, 0), std::min(x + 8, w - 1), r, std::min(r + 16, h - 1));
                }
            } else {
                if (right <= x) {
                    int32_t c = x + 1;
                    while (c < w && (m[c] & 128)) ++c;
                    right = c;
                }
                if (left >= 0) {
                    const int32_t c = left;
                    f1 = true, d1 = x - c, m1 = mean(std::max(c - 16, 0), c, std::max(y - 8, 0), std::min(y + 8, h - 1));
                }
                if (right < w) {
                    const int32_t c = right;
                    f2 = true, d2 = c - x, m2 = mean(c, std::min(c + 16, w - 1), std::max(y - 8, 0), std::min(y + 8, h - 1));
                }
            }
            gain[at(x, y)] = f1 && f2 ? static_cast<int32_t>((static_cast<int64_t>(m1) * d2 + static_cast<int64_t>(m2) * d1) / (d1 + d2))
                             : f1     ? m1
                             : f2     ? m2
                                      : 1024;
        }
    }
    return 0;
}

void BSCApplyShadowGainRow(const uint8_t *src, uint8_t *dst, size_t n, int32_t mode, const int32_t *gains) {
    if (mode == 2) {
        for (size_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(std::min<int64_t>(255, (static_cast<int64_t>(src[i]) * gains[i]) >> 10));
        return;
    }
    const int bpp = mode == 4 ? 3 : (mode == 8 || mode == 16) ? 4 : 0;
    if (bpp == 0) {
        if (dst != src) memcpy(dst, src, n * (mode & (8 | 16) ? 4 : 3));
        return;
    }
    size_t i = mode == 4 && qxCpuHas(QXCpu::AVX2) ? BSCApplyShadowGainRgbAvx2(src, dst, n, gains) : 0;
    const int first = mode == 16 ? 1 : 0;
    for (; i < n; ++i) {
        const size_t o = i * static_cast<size_t>(bpp);
        const uint8_t *p = src + o + first;
        uint8_t *q = dst + o + first;
        if (dst != src) memcpy(dst + o, src + o, static_cast<size_t>(bpp));
        int64_t g = gains[i];
        const int64_t c = std::max({p[0], p[1], p[2]});
        while (g > 0 && ((c * g) >> 10) > 255) g -= 8;
        for (int k = 0; k < 3; ++k) q[k] = static_cast<uint8_t>((p[k] * std::max<int64_t>(g, 0)) >> 10);
    }
}

int32_t BSCApplyShadowGain(uint8_t *image, int32_t width, int32_t height, int32_t mode, const int32_t *gains) {
    BSCApplyShadowGainRow(image, image, static_cast<size_t>(width) * static_cast<size_t>(height), mode, gains);
    return 0;
}

void BSCGainRowBlend(int32_t *out, const int32_t *h0, const int32_t *h1, int32_t fy, size_t n) {
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<int32_t>((static_cast<int64_t>(h0[i]) * (128 - fy) + static_cast<int64_t>(h1[i]) * fy) >> 14);
}

void BSCGainColumns(int32_t *out, const int32_t *g, const int32_t *x0, const int32_t *x1, const int32_t *fx, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = g[x0[i]] * (128 - fx[i]) + g[x1[i]] * fx[i];
}

namespace {

// The 17-tap kernel (1, 1, 2, 2, 2, 4, 6, 8, 12, 8, 6, 4, 2, 2, 2, 1, 1),
// weights adding to 64. Every gain lies in [0, 255 * 1024] (the region
// gains, their means and blends, and the enlargement's weighted means of
// them), so the tap sums (at most 64 times that) fit 32 bits. The taps are
// symmetric: pairs of samples are added first. v(k) is the sample k - 8
// steps away from the output.
constexpr int32_t kTaps[17] = {1, 1, 2, 2, 2, 4, 6, 8, 12, 8, 6, 4, 2, 2, 2, 1, 1};
template <class V>
int32_t Smooth17(V v) {
    return (12 * v(8) + 8 * (v(7) + v(9)) + 6 * (v(6) + v(10)) + 4 * (v(5) + v(11)) +
            2 * (v(4) + v(12) + v(3) + v(13) + v(2) + v(14)) + (v(1) + v(15) + v(0) + v(16))) >> 6;
}
static_assert(kTaps[8] == 12 && kTaps[7] == 8 && kTaps[6] == 6 && kTaps[5] == 4 && kTaps[4] == 2 && kTaps[3] == 2 &&
              kTaps[2] == 2 && kTaps[1] == 1 && kTaps[0] == 1);
static_assert([] {
    for (int k = 0; k < 8; ++k)
        if (kTaps[k] != kTaps[16 - k]) return false;
    return true;
}());

}  // namespace

void BSCSmoothColumns(int32_t *out, const int32_t *const rows[17], size_t n) {
    for (size_t x = 0; x < n; ++x) out[x] = Smooth17([rows, x](int k) { return rows[k][x]; });
}

int64_t BSCBookScanCorrection_Main(const uint8_t *src, int32_t W, int32_t H, int32_t srcMode, int32_t dstMode,
                                   int32_t resolution, int32_t modeFlags, uint8_t **ppDest, uint32_t *pOutWidth,
                                   uint32_t *pOutHeight) {
    Log(QXLOG_L1, "[%s:%d] Book Scan Correction start.\n", __LINE__);
    auto end = [&](int64_t r) {
        Log(QXLOG_L1, "[%s:%d] Book Scan Correction end.\n", __LINE__);
        return r;
    };
    const int32_t sd = DepthOf(srcMode), dd = DepthOf(dstMode);
    if (sd == 0) {
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] Warning! Not support source image color mode: %d.\n", kLogSource, __LINE__, srcMode);
        return end(ERR_BADVALUE);
    }
    if (dd == 0) {
        WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] Warning! Not support destination image color mode: %d.\n", kLogSource, __LINE__,
                      dstMode);
        return end(ERR_BADVALUE);
    }
    if (!(modeFlags & 3)) {
        Log(QXLOG_L1, "[%s:%d] Warning! Without assigning any Book Scan Correction processing mode.\n", __LINE__);
        return end(ERR_BADVALUE);
    }
    if (src == nullptr || W < 1 || H < 1 || ppDest == nullptr) return end(ERR_BADVALUE);
    const size_t n = static_cast<size_t>(W) * static_cast<size_t>(H);
    // Blocks of the library allocator released on every exit.
    struct Owned {
        uint8_t *p = nullptr;
        ~Owned() { FreeMemory(p); }
    } workingBlock, gainBlock;
    const uint8_t *working = nullptr;
    int32_t w = W, h = H;
    if (resolution >= 101) {
        w = static_cast<int32_t>(static_cast<int64_t>(W) * 100 / resolution);
        h = static_cast<int32_t>(static_cast<int64_t>(H) * 100 / resolution);
        if (w < 1 || h < 1) return end(ERR_BADVALUE);
        const int32_t r = ResampleImage2(src, W, H, srcMode, w, h, 2, &workingBlock.p);
        if (r == ERR_LOWMEMORY || (r == 0 && workingBlock.p == nullptr)) {
            Log(QXLOG_L1, "[%s:%d] Error! Allocate memory fail.\n", __LINE__);
            return end(ERR_LOWMEMORY);
        }
        if (r != 0) return end(r);
        working = workingBlock.p;
    } else if (srcMode == 2) {
        working = src;
    } else {
        PixelLayoutFn conv = srcMode == 4 ? Color3ToGray : srcMode == 8 ? Color4ToGray : srcMode == 16 ? Color4SkipFirstToGray : nullptr;
        if (conv == nullptr || conv(const_cast<uint8_t *>(src), W, H, &workingBlock.p) != 0 || workingBlock.p == nullptr) {
            Log(QXLOG_L1, "[%s:%d] Error! Allocate memory fail.\n", __LINE__);
            return end(ERR_LOWMEMORY);
        }
        working = workingBlock.p;
    }
    // An image (the source, or the shadow-corrected working colour image)
    // delivered in another mode into *ppOut (allocated when null).
    auto deliver = [&](const uint8_t *img, int32_t mode, int32_t outMode, uint8_t **ppOut) -> int64_t {
        if (*ppOut == img) return 0;
        if (mode == outMode) {
            if (*ppOut == nullptr) *ppOut = static_cast<uint8_t *>(AllocateMemory(nullptr, n * static_cast<size_t>(DepthOf(outMode) / 8), 0));
            if (*ppOut == nullptr) {
                Log(QXLOG_L1, "[%s:%d] Error! Allocate memory fail.\n", __LINE__);
                return ERR_LOWMEMORY;
            }
            memcpy(*ppOut, img, n * static_cast<size_t>(DepthOf(mode) / 8));
            return 0;
        }
        PixelLayoutFn conv = mode == 2 ? nullptr : PixelLayoutConversion(mode, outMode);
        if (conv == nullptr) {
            WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] Error! Not support input value of SrcColorMode:%d and DesColorMode:%d.\n",
                          kLogSource, __LINE__, srcMode, dstMode);
            return ERR_BADVALUE;
        }
        const int32_t r = conv(const_cast<uint8_t *>(img), W, H, ppOut);
        if (r == ERR_LOWMEMORY) Log(QXLOG_L1, "[%s:%d] Error! Allocate memory fail.\n", __LINE__);
        return r;
    };
    auto fillOutput = [&]() -> int64_t { return deliver(src, srcMode, dstMode, ppDest); };
    IntLine line{};
    if (FitLineFromSampledRuns(working, w, h, &line) != 0) {
        Log(QXLOG_L1, "[%s:%d] Error! Can not detect the binding line.\n", __LINE__);
        if (pOutWidth) *pOutWidth = static_cast<uint32_t>(W);
        if (pOutHeight) *pOutHeight = static_cast<uint32_t>(H);
        return end(fillOutput());
    }
    const size_t wn = static_cast<size_t>(w) * static_cast<size_t>(h);
    QXBlock maskA(wn), maskB(wn);
    if (!maskA.ok() || !maskB.ok()) {
        Log(QXLOG_L1, "[%s:%d] Error! Allocate memory fail.\n", __LINE__);
        return end(ERR_LOWMEMORY);
    }
    uint8_t *A = maskA.get(), *B = maskB.get();
    // Sobel edges on three row pointers; |gx|, |gy| <= 1020, so the squared
    // magnitude fits 32 bits.
    for (int32_t y = 1; y < h - 1; ++y) {
        const uint8_t *u = working + static_cast<size_t>(y - 1) * static_cast<size_t>(w);
        const uint8_t *m = u + w, *d = m + w;
        uint8_t *a = A + static_cast<size_t>(y) * static_cast<size_t>(w);
        for (int32_t x = 1; x < w - 1; ++x) {
            const int32_t gx = (u[x + 1] + 2 * m[x + 1] + d[x + 1]) - (u[x - 1] + 2 * m[x - 1] + d[x - 1]);
            const int32_t gy = (d[x - 1] + 2 * d[x] + d[x + 1]) - (u[x - 1] + 2 * u[x] + u[x + 1]);
            const int32_t t = ((70 * m[x]) >> 8) + 10;
            if (gx * gx + gy * gy > 2 * t * t) a[x] = 128;
        }
    }
    if (!line.steep && line.b != 0) {
        for (int32_t x = 0; x < w; ++x) {
            const int32_t y0 = (-line.a * x - line.c) / line.b;
            for (int32_t y = std::max(y0, 0) + 1; y < h; ++y) A[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] |= 1;
        }
    } else if (line.steep && line.a != 0) {
        for (int32_t y = 0; y < h; ++y) {
            const int32_t x0 = (-line.b * y - line.c) / line.a;
            for (int32_t x = std::max(x0, 0) + 1; x < w; ++x) A[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] |= 1;
        }
    }
    Log(QXLOG_L3, "[%s:%d] Checked! Preprocess done.\n", __LINE__);
    // Shadow removal.
    const bool dewarp = (modeFlags & 2) != 0;
    const int32_t colourMode = dstMode == 2 ? 2 : 4;   // the working colour image of both phases
    Owned colourBlock;
    const uint8_t *image = src;
    int32_t imageMode = srcMode;
    if (modeFlags & 1) {
        for (size_t i = 0; i < wn; ++i) B[i] = A[i] & 128;
        DilateMask(B, w, h, 1, 1, 128, nullptr);
        ErodeMask(B, w, h, 1, 1, 128, nullptr);
        for (size_t i = 0; i < wn; ++i) B[i] = static_cast<uint8_t>((B[i] & 128) | (A[i] & 1));
        int32_t *gain = nullptr;
        int32_t r = BSCEstimateShadowGain(working, w, h, B, &line, &gain);
        gainBlock.p = reinterpret_cast<uint8_t *>(gain);
        if (r != 0) return end(r);
        // The gain map is enlarged to W x H (bilinear, 7-bit weights),
        // smoothed along the binding line and multiplied into the image one
        // output row at a time: the enlarged rows live in a ring of the 17
        // rows the smoothing across rows needs, the horizontally weighted
        // working rows are made once per working row, and the multiply reads
        // the source and writes the destination directly when no mode
        // conversion lies between them.
        const bool enlarge = w < W || h < H;
        const size_t Wz = static_cast<size_t>(W);
        const size_t ringRows = enlarge ? 17 : 0;
        QXBlock rowBlock(qxMulSize(Wz, ringRows + 3, sizeof(int32_t))), colBlock(qxMulSize(Wz, 3 * sizeof(int32_t)));
        if (!rowBlock.ok() || !colBlock.ok()) {
            Log(QXLOG_L1, "[%s:%d] Error! Allocate memory fail.\n", __LINE__);
            return end(ERR_LOWMEMORY);
        }
        int32_t *ring = rowBlock.get<int32_t>();
        int32_t *hRow[2] = {ring + ringRows * Wz, ring + (ringRows + 1) * Wz};
        int32_t *smoothed = ring + (ringRows + 2) * Wz;
        int32_t hKey[2] = {-1, -1};   // the working row held in each of hRow
        int32_t *cx0 = colBlock.get<int32_t>(), *cx1 = cx0 + W, *cfx = cx1 + W;
        if (enlarge)
            for (int32_t X = 0; X < W; ++X) {
                const int64_t qx = static_cast<int64_t>(X) * w * 128 / W;
                cx0[X] = static_cast<int32_t>(qx >> 7);
                cx1[X] = cx0[X] + 1 >= w ? w - 1 : cx0[X] + 1;
                cfx[X] = static_cast<int32_t>(qx & 127);
            }
        const bool avx2 = qxCpuHas(QXCpu::AVX2);
        // Working row y weighted along the row: g(x0) (128 - fx) + g(x1) fx.
        auto weighted = [&](int32_t y) -> const int32_t * {
            for (int k = 0; k < 2; ++k)
                if (hKey[k] == y) return hRow[k];
            const int k = hKey[0] < hKey[1] ? 0 : 1;   // rows go down: drop the upper one
            const int32_t *g = gain + static_cast<size_t>(y) * static_cast<size_t>(w);
            int32_t *o = hRow[k];
            const size_t done = avx2 ? BSCGainColumnsAvx2(o, g, cx0, cx1, cfx, Wz) : 0;
            BSCGainColumns(o + done, g, cx0 + done, cx1 + done, cfx + done, Wz - done);
            hKey[k] = y;
            return o;
        };
        int32_t made = 0;   // enlarged rows made so far
        auto enlarged = [&](int32_t Y) -> const int32_t * {
            if (!enlarge) return gain + static_cast<size_t>(Y) * Wz;
            for (; made <= Y; ++made) {
                const int64_t qy = static_cast<int64_t>(made) * h * 128 / H;
                const int32_t y0 = static_cast<int32_t>(qy >> 7), y1 = y0 + 1 >= h ? y0 : y0 + 1, fy = static_cast<int32_t>(qy & 127);
                const int32_t *h0 = weighted(y0), *h1 = weighted(y1);
                int32_t *o = ring + static_cast<size_t>(made % 17) * Wz;
                const size_t done = avx2 ? BSCGainRowBlendAvx2(o, h0, h1, fy, Wz) : 0;
                BSCGainRowBlend(o + done, h0 + done, h1 + done, fy, Wz - done);
            }
            return ring + static_cast<size_t>(Y % 17) * Wz;
        };
        // Output row Y of the smoothed map.
        auto gainRow = [&](int32_t Y) -> const int32_t * {
            if (!line.steep) {
                const int32_t *e = enlarged(Y);
                if (W < 17) return e;
                for (int32_t x = 0; x < 8; ++x) smoothed[x] = e[x], smoothed[W - 1 - x] = e[W - 1 - x];
                for (int32_t x = 8; x <= W - 9; ++x) smoothed[x] = Smooth17([q = e + (x - 8)](int k) { return q[k]; });
                return smoothed;
            }
            if (Y < 8 || Y > H - 9) return enlarged(Y);
            const int32_t *rows[17];
            enlarged(Y + 8);
            for (int k = 0; k < 17; ++k) rows[k] = enlarged(Y - 8 + k);
            const size_t done = avx2 ? BSCSmoothColumnsAvx2(smoothed, rows, Wz) : 0;
            const int32_t *tail[17];
            for (int k = 0; k < 17; ++k) tail[k] = rows[k] + done;
            BSCSmoothColumns(smoothed + done, tail, Wz - done);
            return smoothed;
        };
        uint8_t **ppOut = dewarp ? &colourBlock.p : ppDest;
        const int32_t outMode = dewarp ? colourMode : dstMode;
        const uint8_t *from = nullptr;
        if (outMode == srcMode && *ppOut != src) {
            if (*ppOut == nullptr) *ppOut = static_cast<uint8_t *>(AllocateMemory(nullptr, n * static_cast<size_t>(DepthOf(outMode) / 8), 0));
            if (*ppOut == nullptr) {
                Log(QXLOG_L1, "[%s:%d] Error! Allocate memory fail.\n", __LINE__);
                return end(ERR_LOWMEMORY);
            }
            from = src;
        } else {
            const int64_t fr = deliver(src, srcMode, outMode, ppOut);
            if (fr != 0) return end(fr);
            from = *ppOut;
        }
        const size_t rowBytes = Wz * static_cast<size_t>(DepthOf(outMode) / 8);
        for (int32_t Y = 0; Y < H; ++Y)
            BSCApplyShadowGainRow(from + static_cast<size_t>(Y) * rowBytes, *ppOut + static_cast<size_t>(Y) * rowBytes, Wz, outMode,
                                  gainRow(Y));
        gainBlock.p = nullptr;
        FreeMemory(gain);
        if (dewarp) image = colourBlock.p, imageMode = colourMode;
        else {
            if (pOutWidth) *pOutWidth = static_cast<uint32_t>(W);
            if (pOutHeight) *pOutHeight = static_cast<uint32_t>(H);
        }
    }
    Log(QXLOG_L3, "[%s:%d] Checked! Shadow removal done.\n", __LINE__);
    if (dewarp) {
        // The flat pages are drawn in the destination mode (the working
        // colour image is only the shadow phase's carrier); a gray page is
        // never drawn in colour.
        if (imageMode == 2 && dstMode != 2) {
            WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] Error! Not support input value of SrcColorMode:%d and DesColorMode:%d.\n",
                          kLogSource, __LINE__, srcMode, dstMode);
            return end(ERR_BADVALUE);
        }
        for (size_t i = 0; i < wn; ++i) B[i] = A[i] & 128;
        SketchContour set;
        if (scInitContours(&set, static_cast<int64_t>(wn), 1024, 1024) != 0) {
            scFreeContours(&set);
            return end(ERR_LOWMEMORY);
        }
        const int64_t fr = scFindContours(B, w, h, 1, &set);
        if (fr != 0) {
            scFreeContours(&set);
            return end(fr);
        }
        int32_t angles[2] = {0, 0};
        if (BSCGetPageAngle(B, w, h, &line, &set, angles) != 0) {
            Log(QXLOG_L2, "[%s:%d] Warnning! Can not get page angle.\n", __LINE__);
            angles[0] = angles[1] = 0;
        }
        BSCPoint grids[578];
        int32_t widths[2], heights[2];
        BSCBuildDewarpGrid(working, w, h, std::min(resolution, 100), A, B, &set, &line, angles, grids, widths, heights);
        scFreeContours(&set);
        if (resolution > 100) {
            const int64_t s = static_cast<int64_t>(resolution) * 1024 / 100;
            for (auto &g : grids) g = {static_cast<int32_t>((g.x * s) >> 10), static_cast<int32_t>((g.y * s) >> 10)};
            for (int k = 0; k < 2; ++k) {
                widths[k] = static_cast<int32_t>((widths[k] * s) >> 10);
                heights[k] = static_cast<int32_t>((heights[k] * s) >> 10);
            }
        }
        // A page without contours has no extent; a page larger than the
        // scan itself can only come from a binding line the pages do not
        // meet. Either way the image is delivered as it is.
        const int64_t limit = 2 * (static_cast<int64_t>(W) + H);
        bool flat = true;
        for (int k = 0; k < 2; ++k) flat = flat && widths[k] > 0 && heights[k] > 0 && widths[k] <= limit && heights[k] <= limit;
        if (!flat) {
            WriteDebugLog(QXLOG_L2, "", "", "[%s:%d] Warning! No page extent (%d x %d, %d x %d): image kept.\n", kLogSource,
                          __LINE__, widths[0], heights[0], widths[1], heights[1]);
            const int64_t r = deliver(image, imageMode, dstMode, ppDest);
            if (r != 0) return end(r);
            if (pOutWidth) *pOutWidth = static_cast<uint32_t>(W);
            if (pOutHeight) *pOutHeight = static_cast<uint32_t>(H);
        } else {
            uint32_t ow = 0, oh = 0;
            const int32_t r = BSCDewarpPages(image, W, H, imageMode, line.steep, grids, widths, heights,
                                             dstMode, ppDest, &ow, &oh);
            if (pOutWidth) *pOutWidth = ow;
            if (pOutHeight) *pOutHeight = oh;
            if (r != 0) return end(r);
        }
    }
    Log(QXLOG_L3, "[%s:%d] Checked! Dewarping done.\n", __LINE__);
    return end(0);
}
