/*
 * BGPInfoSettings.cpp - image helpers of background processing:
 *
 *   bgpAllocateMemoryInternal, bgpAllocateMemory   the module's allocators
 *   bgpMaskDilation      one mask value grows by one pixel (4-neighbours)
 *   bgpMaskFillValue     one mask value replaced by another
 *   bgpThreshold         an 8-bit or 1-bit image resampled into a two-valued mask
 *   bgpExtractForegroundDT  the foreground mask by the dynamic threshold
 *   bgpScaleRGB          a page resampled to gray or R, G, B (3 x 3 average or points)
 *   bgpScaleToRGBLCC     the R, G, B and L, C1, C2 planes and the label mask of
 *                        colour detection, smoothed with the one-channel blur
 *   bgpSampleRegionToRGBLCC  the same planes and labels from a page-sized
 *                        region, its colour test run on the samples alone
 *   bgpLCCRow            L, C1, C2 of colour rows (SSE2 kernel beside the scalar
 *                        reference bgpLCCRowScalar)
 *
 * Every resampling maps through position tables (12 fraction bits, 8 entries
 * of edge padding) built once per call, so no pixel loop divides or tests a
 * border.
 */
#include <algorithm>
#include <array>
#include <cstring>

#include "background/BGPPrivate.h"
#include "background/FFilterPrivate.h"
#include "core/Public.h"
#include "core/QXBlock.h"
#include "threshold/threshold.h"

static constexpr const char kLogSource[] = "BGPInfoSettings";

void *bgpAllocateMemoryInternal(void *pOld, size_t size) {
    if (size == 0 || size > QX_MAX_BLOCK) return nullptr;
    return AllocateMemoryInternal(pOld, size, 0);
}

void *bgpAllocateMemory(void *pOld, size_t size) {
    if (size == 0 || size > QX_MAX_BLOCK) return nullptr;
    return AllocateMemory(pOld, size, 0);
}

namespace {

constexpr int32_t kPad = 8;

// Several position tables in one working block, each padded on both sides.
class PositionTables {
public:
    // `extra` bytes after the tables for the caller's own use.
    explicit PositionTables(std::initializer_list<int32_t> counts, size_t extra = 0) {
        size_t total = 0;
        for (int32_t c : counts) total += static_cast<size_t>(std::max(c, 0)) + 2 * kPad;
        total = (total + 3) / 4 * 4;  // the extra area starts 16-byte aligned
        auto bytes = qxMulSize(total, sizeof(int32_t));
        if (bytes) bytes = qxAddSize(*bytes, extra);
        if (bytes) block_ = QXBlock(*bytes);
        if (!block_.ok()) return;
        int32_t *p = block_.get<int32_t>();
        size_t i = 0;
        for (int32_t c : counts) {
            tables_[i++] = p + kPad;
            p += static_cast<size_t>(std::max(c, 0)) + 2 * kPad;
        }
        extra_ = block_.get<int32_t>() + total;
    }
    bool ok() const { return block_.ok(); }
    int32_t *operator[](size_t i) const { return tables_[i]; }
    void *extra() const { return extra_; }

private:
    QXBlock block_;
    std::array<int32_t *, 6> tables_{};
    void *extra_ = nullptr;
};

// The channel positions of a pixel and two position tables, one across (w
// entries) and one down (h), as a resampling takes them: status is 1, the
// channel order's failure, or -9 (logged for `fn`) without the tables.
struct AcrossAndDown {
    int32_t pos[4] = {0, 0, 0, 0};
    PositionTables tables;
    int32_t status;
    AcrossAndDown(const char *fn, int32_t channels, int32_t seq, int32_t w, int32_t h) : tables({w, h}) {
        status = bgpGetRGBChannelSequence(channels, seq, pos);
        if (status == 1 && !tables.ok()) {
            QXLOG_NAMED(QXLOG_L1, fn, "Error!! - Memory allocated. AllocatedSize=%u\n",
                        static_cast<unsigned>((static_cast<size_t>(w) + h + 32) * 4));
            status = -9;
        }
    }
};

// The failure exit of a sampler `fn`: its log lines, then the code.
auto FailureOf(const char *fn) {
    return [fn](int32_t r) {
        if (r == -2) QXLOG_NAMED(QXLOG_L1, fn, "Error!! Wrong parameters.\n");
        QXLOG_NAMED(QXLOG_L4, fn, "MSGOut: %d\n", r);
        return r;
    };
}

// Whether the three R, G, B and the three L, C1, C2 planes are all given.
bool AllPlanes(uint8_t *const *rgb, uint8_t *const *lcc) {
    bool all = rgb && lcc;
    for (int i = 0; all && i < 3; ++i) all = rgb[i] && lcc[i];
    return all;
}

// L, C1 and C2 of one pixel of bytes; (r + g + b) / 3 by a multiply, exact for
// every sum of three bytes (0 to 765).
inline void LCCOf(int32_t r, int32_t g, int32_t b, uint8_t *l, uint8_t *c1, uint8_t *c2) {
    *l = static_cast<uint8_t>(((r + g + b) * 21846) >> 16);
    *c1 = static_cast<uint8_t>(((r - b) >> 1) + 128);
    *c2 = static_cast<uint8_t>(((2 * g - r - b) >> 2) + 128);
}

}  // namespace

void bgpLCCRowScalar(const uint8_t *r, const uint8_t *g, const uint8_t *b, uint8_t *l, uint8_t *c1, uint8_t *c2,
                     size_t x0, size_t n) {
    for (size_t x = x0; x < n; ++x) LCCOf(r[x], g[x], b[x], &l[x], &c1[x], &c2[x]);
}

void bgpLCCRow(const uint8_t *r, const uint8_t *g, const uint8_t *b, uint8_t *l, uint8_t *c1, uint8_t *c2, size_t n) {
    const size_t x0 = qxCpuHas(QXCpu::SSE2) ? bgpLCCRowSse2(r, g, b, l, c1, c2, n) : 0;
    bgpLCCRowScalar(r, g, b, l, c1, c2, x0, n);
}

namespace {

// The position tables and sizes of one bgpScaleToRGBLCC call.
struct SampleGeometry {
    const int32_t *SX, *SY;
    int32_t srcStride, w, h, planeStride, roiStride;
};

// The labels of one row of samples taken from a mask through its own
// position tables; returns the count of 255s.
struct MaskLabels {
    const uint8_t *mask;
    const int32_t *MX, *MY;
    int32_t maskStride;
    bool sampled;  // MX and MY are the identity: the mask is at the planes' size

    int32_t operator()(int32_t y, int32_t w, uint8_t *roi, const uint8_t *, const uint8_t *, const uint8_t *) const {
        const uint8_t *const row = mask + static_cast<size_t>(MY[y]) * maskStride;
        if (sampled) {
            std::memcpy(roi, row, static_cast<size_t>(w));
            int32_t count = 0, x = 0;
            for (; x + 8 <= w; x += 8) count += bgpCountFull8(row + x);
            for (; x < w; ++x) count += row[x] == 255;
            return count;
        }
        int32_t count = 0;
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t m = row[MX[x]];
            roi[x] = m;
            count += m == 255;
        }
        return count;
    }
};

// The labels of one row of samples taken from a page-sized region at the
// samples' own positions, with bgpCheckImageCOI's colour test (background
// 0) on the sample colours just taken; returns the count of 255s.
template <int Mode>
struct RegionLabels {
    const uint8_t *region;
    const int32_t *SX, *SY;
    int32_t regionStride, range;

    int32_t operator()(int32_t y, int32_t w, uint8_t *roi, const uint8_t *R, const uint8_t *G, const uint8_t *B) const {
        const uint8_t *const row = region + static_cast<size_t>(SY[y]) * regionStride;
        int32_t count = 0;
        for (int32_t x = 0; x < w; ++x) {
            uint8_t m = row[SX[x]];
            if (Mode != 3 && m != 0 && !bgpKeepsColour<Mode>(R[x], G[x], B[x], range)) m = 0;
            roi[x] = m;
            count += m == 255;
        }
        return count;
    }
};

// The planes and the label mask of bgpScaleToRGBLCC where every sample takes
// its own pixel (no background borrowing), for Ch bytes a pixel; returns the
// count of samples whose label is 255. Each row is made in three short
// loops (colour samples, labels, L/C1/C2 from the colour rows just written)
// rather than one: one loop over all nine rows kept more pointers live than
// there are registers and reloaded them from the stack for every sample.
template <int Ch, typename Labels>
int32_t SampleRows(const uint8_t *src, uint8_t *const *rgb, uint8_t *const *lcc, uint8_t *roiBase,
                   const SampleGeometry &g, const int32_t *pos, const Labels &labels) {
    const size_t pr = static_cast<size_t>(pos[0]), pg = static_cast<size_t>(pos[1]), pb = static_cast<size_t>(pos[2]);
    const int32_t *const SX = g.SX;
    const int32_t w = g.w;
    int32_t count = 0;
    for (int32_t y = 0; y < g.h; ++y) {
        const size_t po = static_cast<size_t>(y) * g.planeStride;
        uint8_t *const roi = roiBase + static_cast<size_t>(y) * g.roiStride;
        const uint8_t *const srcRow = src + static_cast<size_t>(g.SY[y]) * g.srcStride;
        uint8_t *const oR = rgb[0] + po, *const oL = lcc[0] + po;
        if constexpr (Ch == 1) {
            for (int32_t x = 0; x < w; ++x) oR[x] = oL[x] = srcRow[SX[x]];
            count += labels(y, w, roi, oR, oR, oR);
        } else {
            uint8_t *const oG = rgb[1] + po, *const oB = rgb[2] + po;
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t *p = srcRow + static_cast<size_t>(SX[x]) * Ch;
                oR[x] = p[pr];
                oG[x] = p[pg];
                oB[x] = p[pb];
            }
            count += labels(y, w, roi, oR, oG, oB);
            uint8_t *const oC1 = lcc[1] + po, *const oC2 = lcc[2] + po;
            bgpLCCRow(oR, oG, oB, oL, oC1, oC2, static_cast<size_t>(w));
        }
    }
    return count;
}

template <typename Labels>
int32_t SampleRowsOf(int32_t channels, const uint8_t *src, uint8_t *const *rgb, uint8_t *const *lcc, uint8_t *roi,
                     const SampleGeometry &g, const int32_t *pos, const Labels &labels) {
    return channels == 1   ? SampleRows<1>(src, rgb, lcc, roi, g, pos, labels)
           : channels == 3 ? SampleRows<3>(src, rgb, lcc, roi, g, pos, labels)
                           : SampleRows<4>(src, rgb, lcc, roi, g, pos, labels);
}

// The last step of bgpScaleToRGBLCC: the planes blurred, and a gray page's
// G, B, C1 and C2 planes filled from its one plane. Returns 1 or the blur's
// failure.
int32_t FinishPlanes(uint8_t *const *ppRGB, uint8_t *const *ppLCC, bool colour, int32_t w, int32_t h, int32_t stride,
                     int32_t blurType, int32_t blurRadius, int32_t blurAmount) {
    if (blurAmount >= 1) {
        uint8_t *order[6] = {ppRGB[0], ppLCC[0], ppRGB[1], ppLCC[1], ppRGB[2], ppLCC[2]};
        const int n = colour ? 6 : 2;
        for (int i = 0; i < n; ++i) {
            const int32_t r =
                QXFBlur_8u_C1(order[i], order[i], 0, 8, 1, w, h, stride, stride, blurType, blurRadius, blurAmount);
            if (r < 1) return r;
        }
    }
    if (!colour)
        for (int32_t y = 0; y < h; ++y) {
            const size_t po = static_cast<size_t>(y) * stride;
            std::memcpy(ppRGB[1] + po, ppRGB[0] + po, static_cast<size_t>(w));
            std::memcpy(ppRGB[2] + po, ppRGB[0] + po, static_cast<size_t>(w));
            std::memset(ppLCC[1] + po, 128, static_cast<size_t>(w));
            std::memset(ppLCC[2] + po, 128, static_cast<size_t>(w));
        }
    return 1;
}

int64_t PackedRow(int32_t bits, int32_t channels, int32_t width) {
    return (static_cast<int64_t>(bits) * channels * width + 7) / 8;
}

}  // namespace

int32_t bgpMaskDilation(uint8_t *pMask, int32_t lWidth, int32_t lHeight, int32_t lBytesPerLine, uint8_t byValue) {
    QXLOG(QXLOG_L6, "In\n");
    if (!pMask || lWidth < 1 || lHeight < 3 || lBytesPerLine < lWidth) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        QXLOG(QXLOG_L6, "MSGOut: %d\n", -2);
        return -2;
    }
    // Copies of the row above and of the current row as they were before the call.
    const size_t w = static_cast<size_t>(lWidth);
    auto bytes = qxMulSize(w + 2, 2);
    QXBlock rows(bytes);
    if (!bytes || !rows.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<unsigned>(bytes.value_or(0)));
        QXLOG(QXLOG_L6, "MSGOut: %d\n", -9);
        return -9;
    }
    uint8_t *above = rows.get();
    uint8_t *current = above + w + 2;
    for (int32_t y = 0; y < lHeight; ++y) {
        uint8_t *row = pMask + static_cast<size_t>(y) * lBytesPerLine;
        std::memcpy(current, row, w);
        const uint8_t *below = y + 1 < lHeight ? row + lBytesPerLine : nullptr;  // not yet changed
        for (size_t x = 0; x < w; ++x) {
            if (current[x] == byValue) continue;
            const bool grow = (x > 0 && current[x - 1] == byValue) || (x + 1 < w && current[x + 1] == byValue) ||
                              (y > 0 && above[x] == byValue) || (below && below[x] == byValue);
            if (grow) row[x] = byValue;
        }
        std::swap(above, current);
    }
    QXLOG(QXLOG_L6, "MSGOut: %d\n", 1);
    return 1;
}

int32_t bgpMaskFillValue(const uint8_t *pSrc, uint8_t *pDst, int32_t lWidth, int32_t lHeight,
                         int32_t lSrcBytesPerLine, int32_t lDstBytesPerLine, uint8_t byValue, uint8_t byFill) {
    QXLOG(QXLOG_L6, "In\n");
    if (!pSrc || !pDst || lWidth < 1 || lHeight < 1 || lSrcBytesPerLine < lWidth || lDstBytesPerLine < lWidth) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        QXLOG(QXLOG_L6, "MSGOut: %d\n", -2);
        return -2;
    }
    for (int32_t y = 0; y < lHeight; ++y) {
        const uint8_t *s = pSrc + static_cast<size_t>(y) * lSrcBytesPerLine;
        uint8_t *d = pDst + static_cast<size_t>(y) * lDstBytesPerLine;
        for (int32_t x = 0; x < lWidth; ++x)
            if (s[x] == byValue) d[x] = byFill;
    }
    QXLOG(QXLOG_L6, "MSGOut: %d\n", 1);
    return 1;
}

int32_t bgpThreshold(const uint8_t *pSrc, uint8_t *pMask, int32_t lBits, int32_t lChannels, int32_t lChannelSeq,
                     int32_t lSrcWidth, int32_t lSrcHeight, int32_t lSrcBytesPerLine, int32_t lSrcXRes,
                     int32_t lSrcYRes, int32_t lMaskWidth, int32_t lMaskHeight, int32_t lMaskBytesPerLine,
                     int32_t lMaskXRes, int32_t lMaskYRes, uint8_t byHigh, uint8_t byLow, uint8_t byThreshold) {
    QXLOG(QXLOG_L4, "In\n");
    const char *const fn = __func__;
    auto fail = [&](int32_t r) {
        if (r == -2) QXLOG_NAMED(QXLOG_L1, fn, "Error!! Wrong parameters.\n");
        QXLOG_NAMED(QXLOG_L4, fn, "MSGOut: %d\n", r);
        return r;
    };
    if (!pSrc || !pMask || (lBits != 1 && lBits != 8) || (lChannels != 1 && lChannels != 3 && lChannels != 4) ||
        lChannelSeq < 0 || lChannelSeq > 5 || lSrcWidth < 1 || lSrcHeight < 1 || lSrcBytesPerLine < 1 ||
        lSrcXRes < 50 || lSrcYRes < 50 || lMaskWidth < 1 || lMaskHeight < 1 || lMaskBytesPerLine < lMaskWidth ||
        lMaskXRes < 50 || lMaskYRes < 50 || lSrcBytesPerLine < PackedRow(lBits, lChannels, lSrcWidth))
        return fail(-2);
    const AcrossAndDown at(fn, lChannels, lChannelSeq, lMaskWidth, lMaskHeight);
    if (at.status != 1) return fail(at.status);
    const int32_t *const pos = at.pos;
    int32_t r = 1;
    int32_t *X = at.tables[0], *Y = at.tables[1];
    const bool bitRows = lBits == 1 && lSrcXRes == lMaskXRes;
    if (!bitRows && (r = bgpGetPosition(X, lMaskXRes, lSrcXRes, lMaskWidth, lSrcWidth, kPad, 12)) != 1)
        return fail(r);
    if ((r = bgpGetPosition(Y, lMaskYRes, lSrcYRes, lMaskHeight, lSrcHeight, kPad, 12)) != 1) return fail(r);
    const int32_t limit4 = 4 * byThreshold;
    // Rows of bits at the mask's resolution spread a whole source byte at a
    // time: the eight mask bytes of every byte value, most significant bit first.
    std::array<std::array<uint8_t, 8>, 256> spread{};
    if (bitRows)
        for (int v = 0; v < 256; ++v)
            for (int k = 0; k < 8; ++k)
                spread[static_cast<size_t>(v)][static_cast<size_t>(k)] = (v >> (7 - k)) & 1 ? byHigh : byLow;
    for (int32_t y = 0; y < lMaskHeight; ++y) {
        const uint8_t *s = pSrc + static_cast<size_t>(Y[y]) * lSrcBytesPerLine;
        uint8_t *m = pMask + static_cast<size_t>(y) * lMaskBytesPerLine;
        if (bitRows) {
            const int64_t bits = std::min<int64_t>(lMaskWidth, 8 * static_cast<int64_t>(lSrcBytesPerLine));
            int64_t x = 0;
            for (; x + 8 <= bits; x += 8) std::memcpy(m + x, spread[s[x >> 3]].data(), 8);
            for (; x < bits; ++x) m[x] = (s[x >> 3] >> (7 - (x & 7))) & 1 ? byHigh : byLow;
            for (x = bits; x < lMaskWidth; ++x) m[x] = m[x - 1];
        } else if (lBits == 1) {
            for (int32_t x = 0; x < lMaskWidth; ++x) m[x] = (s[X[x] >> 3] >> (7 - (X[x] & 7))) & 1 ? byHigh : byLow;
        } else if (lChannels == 1) {
            for (int32_t x = 0; x < lMaskWidth; ++x) m[x] = s[X[x]] < byThreshold ? byLow : byHigh;
        } else {
            for (int32_t x = 0; x < lMaskWidth; ++x) {
                const uint8_t *p = s + static_cast<size_t>(X[x]) * lChannels;
                m[x] = p[pos[0]] + 2 * p[pos[1]] + p[pos[2]] < limit4 ? byLow : byHigh;
            }
        }
    }
    QXLOG(QXLOG_L4, "MSGOut: %d\n", 1);
    return 1;
}

int32_t bgpExtractForegroundDT(const uint8_t *pSrc, uint8_t *pMask, int32_t lBits, int32_t lChannels,
                               int32_t lChannelSeq, int32_t lSrcWidth, int32_t lSrcHeight, int32_t lSrcBytesPerLine,
                               int32_t lSrcXRes, int32_t lSrcYRes, int32_t lMaskWidth, int32_t lMaskHeight,
                               int32_t lMaskBytesPerLine, int32_t lMaskXRes, int32_t lMaskYRes, uint8_t byHigh,
                               uint8_t byLow, int32_t lLevel, uint8_t byThreshold) {
    QXLOG(QXLOG_L4, "In\n");
    const char *const fn = __func__;
    auto done = [&](int32_t r) {
        QXLOG_NAMED(QXLOG_L4, fn, "MSGOut: %d\n", r);
        return r;
    };
    if (!pSrc || !pMask || lBits != 8 || (lChannels != 1 && lChannels != 3 && lChannels != 4) || lChannelSeq < 0 ||
        lChannelSeq > 5 || lSrcWidth < 1 || lSrcHeight < 1 || lSrcBytesPerLine < 1 || lSrcXRes < 50 ||
        lSrcYRes < 50 || lMaskWidth < 1 || lMaskHeight < 1 || lMaskBytesPerLine < 1 || lMaskXRes < 50 ||
        lMaskYRes < 50) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return done(-2);
    }
    if (lSrcXRes != lSrcYRes) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return done(-4);
    }
    if (static_cast<int64_t>(lSrcBytesPerLine) != static_cast<int64_t>(lChannels) * lSrcWidth) {
        QXLOG(QXLOG_L1,
              "Error!! Wrong parameters. Dynamice Threshold must run on BytesPerLine = Width x nChannels.\n");
        return done(-4);
    }
    uint8_t scanMode = 2;
    if (lChannels != 1) {
        switch (lChannelSeq) {
        case 1: scanMode = 4; break;
        case 2: scanMode = 8; break;
        case 5: scanMode = 16; break;
        default:
            QXLOG(QXLOG_L1, "Error!! Not support image format.\n");
            return done(-4);
        }
    }
    const size_t packed = (static_cast<size_t>(lSrcWidth) + 7) / 8;
    // A mask of the page's own geometry takes the engine's decisions as bytes
    // when no debug output follows the steps: no 1-bit image, no spreading.
    const bool direct = qxThreadDebugLevel() == 0 && lMaskWidth == lSrcWidth && lMaskHeight == lSrcHeight &&
                        lMaskXRes == lSrcXRes && lMaskYRes == lSrcXRes && lMaskBytesPerLine >= lMaskWidth;
    auto bytes = qxMulSize(packed, static_cast<size_t>(direct ? 1 : lSrcHeight));
    uint8_t *bw = bytes ? static_cast<uint8_t *>(bgpAllocateMemoryInternal(nullptr, *bytes)) : nullptr;
    if (!bw) {
        QXLOG(QXLOG_L1, "Error!! Allocate memory failed.\n");
        return done(-9);
    }
    NIDATA ni;
    std::memset(&ni, 0, sizeof ni);
    ni.InImage.ScanMode = scanMode;
    ni.InImage.BitsPerPixel = static_cast<uint8_t>(8 * lChannels);
    // The threshold engine refuses records that say four samples a pixel,
    // yet reads a 32-bit page's colour samples by its depth and mode (RGBA,
    // ARGB): an RGBA or ARGB source is described by its three colour
    // samples, so that its foreground is found as a 24-bit page's is.
    ni.InImage.Channels = static_cast<uint8_t>(std::min(lChannels, 3));
    ni.InImage.Pixel = static_cast<uint32_t>(lSrcWidth);
    ni.InImage.Line = static_cast<uint32_t>(lSrcHeight);
    ni.InImage.XRes = static_cast<uint16_t>(std::min(lSrcXRes, 65535));
    ni.InImage.YRes = ni.InImage.XRes;
    ni.InImage.BytesPerLine = static_cast<uint32_t>(lSrcBytesPerLine);
    ni.OutImage.OutMode = 1;
    ni.OutImage.BW.Mode = 1;
    ni.OutImage.BW.BytesPerLine = static_cast<uint16_t>(lSrcWidth / 8);
    ni.OutImage.BW.DynamicLevel = static_cast<int8_t>(lLevel);
    int64_t status = 0;
    const int32_t msg = direct ? DoScanEyeBytes(pMask, static_cast<size_t>(lMaskBytesPerLine), byHigh, byLow, pSrc,
                                                &ni, &status)
                               : DoScanEye(bw, pSrc, &ni, static_cast<uint32_t>(lSrcHeight), &status, 0);
    if (msg < 0 || status < 0) {
        QXLOG(QXLOG_L1, "Error!! Unknown.\n");
        FreeMemoryInternal(bw);
        return done(-7);
    }
    if (direct) {
        // The engine's 1-bit rows hold BW.BytesPerLine bytes; the pixels past
        // them take the bits of the byte value of the high value, which the
        // rows are filled up with in the 1-bit route below.
        const size_t whole = 8 * static_cast<size_t>(ni.OutImage.BW.BytesPerLine);
        for (size_t y = 0; whole < static_cast<size_t>(lSrcWidth) && y < static_cast<size_t>(lSrcHeight); ++y) {
            uint8_t *m = pMask + y * static_cast<size_t>(lMaskBytesPerLine);
            for (size_t x = whole; x < static_cast<size_t>(lSrcWidth); ++x)
                m[x] = (byHigh >> (7 - (x & 7))) & 1 ? byHigh : byLow;
        }
        FreeMemoryInternal(bw);
        return done(1);
    }
    // The engine packs rows of BW.BytesPerLine bytes; spread them to the
    // whole-byte rows the mask step reads, last row first.
    const size_t got = ni.OutImage.BW.BytesPerLine;
    const size_t gotRows = std::min<size_t>(ni.OutImage.ImageHeight, static_cast<size_t>(lSrcHeight));
    if ((ni.OutImage.ImageWidth != static_cast<uint32_t>(lSrcWidth) || got != packed) && got <= packed) {
        const uint8_t fill = byHigh;
        for (size_t y = gotRows; y-- > 0;) {
            std::memmove(bw + y * packed, bw + y * got, got);
            std::memset(bw + y * packed + got, fill, packed - got);
        }
    }
    const int32_t r = bgpThreshold(bw, pMask, 1, 1, 0, lSrcWidth, lSrcHeight, static_cast<int32_t>(packed), lSrcXRes,
                                   lSrcXRes, lMaskWidth, lMaskHeight, lMaskBytesPerLine, lMaskXRes, lMaskYRes, byHigh,
                                   byLow, byThreshold);
    FreeMemoryInternal(bw);
    return done(r);
}

int32_t bgpScaleRGB(const uint8_t *pSrc, uint8_t *pDst, int32_t lBits, int32_t lChannels, int32_t lChannelSeq,
                    int32_t lSrcWidth, int32_t lSrcHeight, int32_t lSrcBytesPerLine, int32_t lSrcXRes,
                    int32_t lSrcYRes, int32_t lOutChannels, int32_t lOutChannelSeq, int32_t lOutWidth,
                    int32_t lOutHeight, int32_t lOutBytesPerLine, int32_t lOutResolution, int32_t lPointSampling) {
    QXLOG(QXLOG_L4, "In\n");
    const char *const fn = __func__;
    auto fail = [&](int32_t r) {
        if (r == -2) QXLOG_NAMED(QXLOG_L1, fn, "Error!! Wrong parameters.\n");
        QXLOG_NAMED(QXLOG_L4, fn, "MSGOut: %d\n", r);
        return r;
    };
    if (!pSrc || !pDst || lBits != 8 || (lChannels != 1 && lChannels != 3 && lChannels != 4) || lChannelSeq < 0 ||
        lChannelSeq > 5 || (lOutChannels != 1 && lOutChannels != 3) || (lOutChannelSeq != 0 && lOutChannelSeq != 1) ||
        lSrcWidth < 1 || lSrcHeight < 1 || lSrcBytesPerLine < PackedRow(8, lChannels, lSrcWidth) || lSrcXRes < 1 ||
        lSrcYRes < 1 || lOutWidth < 1 || lOutHeight < 1 ||
        lOutBytesPerLine < static_cast<int64_t>(lOutWidth) * lOutChannels || lOutResolution < 50)
        return fail(-2);
    int32_t pos[4] = {0, 0, 0, 0}, outPos[4] = {0, 0, 0, 0};
    int32_t r = bgpGetRGBChannelSequence(lChannels, lChannelSeq, pos);
    if (r == 1) r = bgpGetRGBChannelSequence(lOutChannels, lOutChannelSeq, outPos);
    if (r != 1) return fail(r);
    const int32_t radius = std::clamp(lSrcXRes / lOutResolution / 2, 1, 8);
    PositionTables tables({lOutWidth, lOutHeight, lSrcWidth, lSrcHeight},
                          static_cast<size_t>(lOutWidth) * 3 * sizeof(size_t));
    if (!tables.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n",
              static_cast<unsigned>((static_cast<size_t>(lSrcWidth) + lSrcHeight + lOutWidth + lOutHeight + 64) * 4));
        return fail(-9);
    }
    int32_t *X = tables[0], *Y = tables[1], *IX = tables[2], *IY = tables[3];
    if ((r = bgpGetPosition(X, lOutResolution, lSrcXRes, lOutWidth, lSrcWidth, kPad, 12)) != 1 ||
        (r = bgpGetPosition(Y, lOutResolution, lSrcYRes, lOutHeight, lSrcHeight, kPad, 12)) != 1 ||
        (r = bgpGetPosition(IX, 1, 1, lSrcWidth, lSrcWidth, kPad, 12)) != 1 ||
        (r = bgpGetPosition(IY, 1, 1, lSrcHeight, lSrcHeight, kPad, 12)) != 1)
        return fail(r);
    // Byte offsets of the three sample columns of every output column.
    size_t *const cols = static_cast<size_t *>(tables.extra());
    for (int32_t x = 0; x < lOutWidth; ++x) {
        const int32_t cx = X[x];
        cols[3 * x] = static_cast<size_t>(IX[cx - radius]) * lChannels;
        cols[3 * x + 1] = static_cast<size_t>(cx) * lChannels;
        cols[3 * x + 2] = static_cast<size_t>(IX[cx + radius]) * lChannels;
    }
    const bool colour = lChannels != 1;
    const size_t pr = static_cast<size_t>(pos[0]), pg = static_cast<size_t>(pos[1]), pb = static_cast<size_t>(pos[2]);
    const size_t qr = static_cast<size_t>(outPos[0]), qg = static_cast<size_t>(outPos[1]), qb = static_cast<size_t>(outPos[2]);
    for (int32_t y = 0; y < lOutHeight; ++y) {
        uint8_t *d = pDst + static_cast<size_t>(y) * lOutBytesPerLine;
        const int32_t cy = Y[y];
        const uint8_t *r0 = pSrc + static_cast<size_t>(IY[cy - radius]) * lSrcBytesPerLine;
        const uint8_t *r1 = pSrc + static_cast<size_t>(cy) * lSrcBytesPerLine;
        const uint8_t *r2 = pSrc + static_cast<size_t>(IY[cy + radius]) * lSrcBytesPerLine;
        const size_t *c = cols;
        for (int32_t x = 0; x < lOutWidth; ++x, d += lOutChannels, c += 3) {
            if (lPointSampling) {
                const uint8_t *p = r1 + c[1];
                if (colour) {
                    d[qr] = p[pr];
                    d[qg] = p[pg];
                    d[qb] = p[pb];
                } else {
                    d[0] = p[0];
                }
                continue;
            }
            const size_t a = c[0], m = c[1], e = c[2];
            if (colour) {
                const int32_t sr = r0[a + pr] + r0[m + pr] + r0[e + pr] + r1[a + pr] + r1[m + pr] + r1[e + pr] +
                                   r2[a + pr] + r2[m + pr] + r2[e + pr];
                const int32_t sg = r0[a + pg] + r0[m + pg] + r0[e + pg] + r1[a + pg] + r1[m + pg] + r1[e + pg] +
                                   r2[a + pg] + r2[m + pg] + r2[e + pg];
                const int32_t sb = r0[a + pb] + r0[m + pb] + r0[e + pb] + r1[a + pb] + r1[m + pb] + r1[e + pb] +
                                   r2[a + pb] + r2[m + pb] + r2[e + pb];
                d[qr] = static_cast<uint8_t>((sr * 7282) >> 16);
                d[qg] = static_cast<uint8_t>((sg * 7282) >> 16);
                d[qb] = static_cast<uint8_t>((sb * 7282) >> 16);
            } else {
                const int32_t sum = r0[a] + r0[m] + r0[e] + r1[a] + r1[m] + r1[e] + r2[a] + r2[m] + r2[e];
                d[0] = static_cast<uint8_t>((sum * 7282) >> 16);
            }
        }
    }
    QXLOG(QXLOG_L4, "MSGOut: %d\n", 1);
    return 1;
}

int32_t bgpScaleToRGBLCC(const uint8_t *pSrc, const uint8_t *pMask, uint8_t *const *ppRGB, uint8_t *const *ppLCC,
                         uint8_t *pBGROI, int32_t *plCount, int32_t lBits, int32_t lChannels, int32_t lChannelSeq,
                         int32_t lSrcWidth, int32_t lSrcHeight, int32_t lSrcBytesPerLine, int32_t lSrcXRes,
                         int32_t lSrcYRes, int32_t lMaskWidth, int32_t lMaskHeight, int32_t lMaskBytesPerLine,
                         int32_t lMaskXRes, int32_t lMaskYRes, int32_t lOutWidth, int32_t lOutHeight,
                         int32_t lPlaneBytesPerLine, int32_t lROIBytesPerLine, int32_t lOutResolution,
                         int32_t lFill, int32_t lSearchDistance, int32_t lBlurType, int32_t lBlurRadius,
                         int32_t lBlurAmount) {
    QXLOG(QXLOG_L4, "In\n");
    if (plCount) *plCount = 0;
    const char *const fn = __func__;
    const auto fail = FailureOf(fn);
    const bool planes = AllPlanes(ppRGB, ppLCC);
    if (!pSrc || !pMask || !planes || !pBGROI || !plCount || lBits != 8 ||
        (lChannels != 1 && lChannels != 3 && lChannels != 4) || lChannelSeq < 0 || lChannelSeq > 5 ||
        lSrcWidth < 1 || lSrcHeight < 1 || lSrcBytesPerLine < PackedRow(8, lChannels, lSrcWidth) || lSrcXRes < 1 ||
        lSrcYRes < 1 || lMaskWidth < 1 || lMaskHeight < 1 || lMaskBytesPerLine < lMaskWidth || lMaskXRes < 50 ||
        lMaskYRes < 50 || lOutWidth < 1 || lOutHeight < 1 || lPlaneBytesPerLine < lOutWidth ||
        lROIBytesPerLine < lOutWidth || lOutResolution < 50 || lSearchDistance > kPad)
        return fail(-2);
    int32_t pos[4] = {0, 0, 0, 0};
    int32_t r = bgpGetRGBChannelSequence(lChannels, lChannelSeq, pos);
    if (r != 1) return fail(r);
    PositionTables tables({lOutWidth, lOutWidth, lOutHeight, lOutHeight});
    if (!tables.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n",
              static_cast<unsigned>((static_cast<size_t>(lOutWidth) + lOutHeight + 32) * 8));
        return fail(-9);
    }
    int32_t *SX = tables[0], *MX = tables[1], *SY = tables[2], *MY = tables[3];
    if ((r = bgpGetPosition(SX, lOutResolution, lSrcXRes, lOutWidth, lSrcWidth, kPad, 12)) != 1 ||
        (r = bgpGetPosition(MX, lOutResolution, lMaskXRes, lOutWidth, lMaskWidth, kPad, 12)) != 1 ||
        (r = bgpGetPosition(SY, lOutResolution, lSrcYRes, lOutHeight, lSrcHeight, kPad, 12)) != 1 ||
        (r = bgpGetPosition(MY, lOutResolution, lMaskYRes, lOutHeight, lMaskHeight, kPad, 12)) != 1)
        return fail(r);
    auto maskAt = [&](int32_t x, int32_t y) {
        return pMask[static_cast<size_t>(MY[y]) * lMaskBytesPerLine + MX[x]];
    };
    const bool colour = lChannels != 1;
    const size_t pr = static_cast<size_t>(pos[0]), pg = static_cast<size_t>(pos[1]), pb = static_cast<size_t>(pos[2]);
    int32_t count = 0;
    const bool borrow = lFill && lSearchDistance >= 1;
    if (!borrow) {
        // Every sample its own pixel: one loop per pixel size.
        bool identity = true;
        for (int32_t x = 0; identity && x < lOutWidth; ++x) identity = MX[x] == x;
        for (int32_t y = 0; identity && y < lOutHeight; ++y) identity = MY[y] == y;
        const SampleGeometry g{SX, SY, lSrcBytesPerLine, lOutWidth, lOutHeight, lPlaneBytesPerLine, lROIBytesPerLine};
        count = SampleRowsOf(lChannels, pSrc, ppRGB, ppLCC, pBGROI, g, pos,
                             MaskLabels{pMask, MX, MY, lMaskBytesPerLine, identity});
    }
    // Row pointers are held in locals: the byte stores of the planes could
    // otherwise alias the plane and table pointers and force them to be read
    // again for every pixel.
    for (int32_t y = 0; borrow && y < lOutHeight; ++y) {
        const size_t po = static_cast<size_t>(y) * lPlaneBytesPerLine;
        uint8_t *const oR = ppRGB[0] + po, *const oG = ppRGB[1] + po, *const oB = ppRGB[2] + po;
        uint8_t *const oL = ppLCC[0] + po, *const oC1 = ppLCC[1] + po, *const oC2 = ppLCC[2] + po;
        uint8_t *const roi = pBGROI + static_cast<size_t>(y) * lROIBytesPerLine;
        const uint8_t *const maskRow = pMask + static_cast<size_t>(MY[y]) * lMaskBytesPerLine;
        const uint8_t *const srcRow = pSrc + static_cast<size_t>(SY[y]) * lSrcBytesPerLine;
        for (int32_t x = 0; x < lOutWidth; ++x) {
            const uint8_t m = maskRow[MX[x]];
            roi[x] = m;
            int32_t sx = x, sy = y;
            if (m == 255) {
                ++count;
            } else if (lFill && lSearchDistance >= 1) {
                // Borrow the colour of the nearest background sample.
                const int32_t offsets[][2] = {{-1, 0}, {1, 0}};
                bool found = false;
                for (const auto &o : offsets)
                    if (!found && maskAt(x + o[0], y + o[1]) == 255) { sx = x + o[0]; sy = y + o[1]; found = true; }
                for (int32_t k = 1; k <= lSearchDistance && !found; ++k) {
                    const int32_t cand[4][2] = {{0, -k}, {0, k}, {-k - 1, 0}, {k + 1, 0}};
                    const int n = k + 1 <= lSearchDistance ? 4 : 2;
                    for (int i = 0; i < n && !found; ++i)
                        if (maskAt(x + cand[i][0], y + cand[i][1]) == 255) {
                            sx = x + cand[i][0];
                            sy = y + cand[i][1];
                            found = true;
                        }
                }
            }
            const uint8_t *const row = sy == y ? srcRow : pSrc + static_cast<size_t>(SY[sy]) * lSrcBytesPerLine;
            const uint8_t *p = row + static_cast<size_t>(SX[sx]) * lChannels;
            if (colour) {
                const uint8_t R = p[pr], G = p[pg], B = p[pb];
                oR[x] = R;
                oG[x] = G;
                oB[x] = B;
                LCCOf(R, G, B, &oL[x], &oC1[x], &oC2[x]);
            } else {
                oR[x] = p[0];
                oL[x] = p[0];
            }
        }
    }
    r = FinishPlanes(ppRGB, ppLCC, colour, lOutWidth, lOutHeight, lPlaneBytesPerLine, lBlurType, lBlurRadius,
                     lBlurAmount);
    *plCount = count;
    if (r < 1) return fail(r);
    QXLOG(QXLOG_L4, "MSGOut: %d\n", 1);
    return 1;
}

int32_t bgpSampleRegionToRGBLCC(const uint8_t *pSrc, const uint8_t *pRegion, int32_t lRegionBytesPerLine, int32_t lMode,
                                int32_t lRange, uint8_t *const *ppRGB, uint8_t *const *ppLCC, uint8_t *pBGROI,
                                int32_t *plCount, int32_t lChannels, int32_t lChannelSeq, int32_t lSrcWidth,
                                int32_t lSrcHeight, int32_t lSrcBytesPerLine, int32_t lSrcXRes, int32_t lSrcYRes,
                                int32_t lOutWidth, int32_t lOutHeight, int32_t lPlaneBytesPerLine,
                                int32_t lOutResolution, int32_t lBlurType, int32_t lBlurRadius, int32_t lBlurAmount) {
    QXLOG(QXLOG_L4, "In\n");
    if (plCount) *plCount = 0;
    const char *const fn = __func__;
    const auto fail = FailureOf(fn);
    const bool planes = AllPlanes(ppRGB, ppLCC);
    if (!pSrc || !pRegion || !planes || !pBGROI || !plCount || (lChannels != 1 && lChannels != 3 && lChannels != 4) ||
        lChannelSeq < 0 || lChannelSeq > 5 || lMode < 3 || lMode > 8 || lRange >= 256 || lSrcWidth < 1 ||
        lSrcHeight < 1 || lSrcBytesPerLine < PackedRow(8, lChannels, lSrcWidth) || lRegionBytesPerLine < lSrcWidth ||
        lSrcXRes < 1 || lSrcYRes < 1 || lOutWidth < 1 || lOutHeight < 1 || lPlaneBytesPerLine < lOutWidth ||
        lOutResolution < 50)
        return fail(-2);
    const AcrossAndDown at(fn, lChannels, lChannelSeq, lOutWidth, lOutHeight);
    if (at.status != 1) return fail(at.status);
    const int32_t *const pos = at.pos;
    int32_t r = 1;
    int32_t *SX = at.tables[0], *SY = at.tables[1];
    if ((r = bgpGetPosition(SX, lOutResolution, lSrcXRes, lOutWidth, lSrcWidth, kPad, 12)) != 1 ||
        (r = bgpGetPosition(SY, lOutResolution, lSrcYRes, lOutHeight, lSrcHeight, kPad, 12)) != 1)
        return fail(r);
    const SampleGeometry g{SX, SY, lSrcBytesPerLine, lOutWidth, lOutHeight, lPlaneBytesPerLine, lPlaneBytesPerLine};
    auto rows = [&](auto labels) { return SampleRowsOf(lChannels, pSrc, ppRGB, ppLCC, pBGROI, g, pos, labels); };
    int32_t count = 0;
    switch (lMode) {
    case 3: count = rows(RegionLabels<3>{pRegion, SX, SY, lRegionBytesPerLine, lRange}); break;
    case 4: count = rows(RegionLabels<4>{pRegion, SX, SY, lRegionBytesPerLine, lRange}); break;
    case 5: count = rows(RegionLabels<5>{pRegion, SX, SY, lRegionBytesPerLine, lRange}); break;
    case 6: count = rows(RegionLabels<6>{pRegion, SX, SY, lRegionBytesPerLine, lRange}); break;
    case 7: count = rows(RegionLabels<7>{pRegion, SX, SY, lRegionBytesPerLine, lRange}); break;
    default: count = rows(RegionLabels<8>{pRegion, SX, SY, lRegionBytesPerLine, lRange}); break;
    }
    r = FinishPlanes(ppRGB, ppLCC, lChannels != 1, lOutWidth, lOutHeight, lPlaneBytesPerLine, lBlurType, lBlurRadius,
                     lBlurAmount);
    *plCount = count;
    if (r < 1) return fail(r);
    QXLOG(QXLOG_L4, "MSGOut: %d\n", 1);
    return 1;
}
