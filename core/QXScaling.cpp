/*
 * QXScaling.cpp - resampling of 8-, 24- and 32-bit images to a new width
 * and height by nearest neighbour (index truncated or rounded) or bilinear
 * interpolation with 11-bit weights.
 *
 * Each axis is mapped on its own (shrink, equal or enlarge). The column
 * mapping is computed once per call into tables of source byte offsets (and,
 * for the bilinear method, weights); rows are mapped on the fly. The pixel
 * loops are templates over the output pixel size, and the bilinear method
 * has separate loops for a row that needs one source row (horizontal weights
 * only), for an unchanged width (vertical weights only, one contiguous run)
 * and for both (the two source rows blended once into a 32-bit row, then
 * the columns); all three give exactly the two-axis formula
 *   ((a0 (2048 - fy) + a1 fy) wl + (b0 (2048 - fy) + b1 fy) wr) >> 22.
 * Nothing is logged.
 */
#include <cstring>

#include "core/COMImageProcess.h"
#include "core/Public.h"
#include "core/QXBlock.h"

namespace {

constexpr int32_t kOne = 2048;   // 1.0 in the bilinear weights

// Source index of target index k for the nearest-neighbour methods.
int32_t NearestIndex(int32_t method, int32_t S, int32_t D, int32_t k) {
    if (D == S) return k;
    const int64_t q = static_cast<int64_t>(k) * S;
    int64_t i;
    if (method == QXSCALE_NEAREST_TRUNC) {
        i = D < S ? (q + D - 1) / D : q / D;
    } else {
        if (D > S && k > static_cast<int64_t>(D) * (S - 1) / S) return S - 1;
        i = q / D + ((q % D) >= (D + 1) / 2 ? 1 : 0);
    }
    return i < S ? static_cast<int32_t>(i) : S - 1;
}

// The two source indices and the weight of the second one (of 2048) of
// target index k for the bilinear method.
struct Tap {
    int32_t i0, i1, f;
};
Tap LinearTap(int32_t S, int32_t D, int32_t k) {
    if (D == S) return {k, k, 0};
    if (D > S && k >= static_cast<int64_t>(D) * (S - 1) / S) return {S - 1, S - 1, 0};   // last sample alone
    const int64_t q = static_cast<int64_t>(k) * S;
    const int32_t i = static_cast<int32_t>(q / D);
    const int32_t f = static_cast<int32_t>(((q % D) * kOne) / D);
    return {i, i + 1 < S ? i + 1 : S - 1, f};
}

template <int DB> void NearestRow(uint8_t *d, const uint8_t *s, const int32_t *off, int32_t n) {
    for (int32_t x = 0; x < n; ++x, d += DB) {
        const uint8_t *p = s + off[x];
        for (int k = 0; k < DB; ++k) d[k] = p[k];
    }
}

// One source row: (a wl + b wr) >> 11.
template <int DB>
void LinearRowH(uint8_t *d, const uint8_t *s, const int32_t *o0, const int32_t *o1, const uint16_t *wr, int32_t n) {
    for (int32_t x = 0; x < n; ++x, d += DB) {
        const uint8_t *a = s + o0[x];
        const uint8_t *b = s + o1[x];
        const uint32_t r = wr[x], l = kOne - r;
        for (int k = 0; k < DB; ++k) d[k] = static_cast<uint8_t>((a[k] * l + b[k] * r) >> 11);
    }
}

// Vertical blend of two source rows, v = a (2048 - fy) + b fy, kept in full
// precision (at most 255 x 2048) for the horizontal step.
void VerticalBlend(uint32_t *__restrict v, const uint8_t *__restrict s0, const uint8_t *__restrict s1, uint32_t fy,
                   size_t n) {
    const uint32_t gy = kOne - fy;
    size_t i = qxCpuHas(QXCpu::SSE2) ? VerticalBlendSse2(v, s0, s1, fy, gy, n) : 0;
    for (; i < n; ++i) v[i] = s0[i] * gy + s1[i] * fy;
}

// Unchanged width and pixel size: (a (2048 - fy) + b fy) >> 11 over one run.
void LinearRowV(uint8_t *__restrict d, uint32_t *__restrict v, const uint8_t *s0, const uint8_t *s1, uint32_t fy,
                size_t bytes) {
    VerticalBlend(v, s0, s1, fy, bytes);
    for (size_t i = 0; i < bytes; ++i) d[i] = static_cast<uint8_t>(v[i] >> 11);
}

// Both axes: the blended row, then ((left wl + right wr) >> 22).
template <int DB>
void LinearRowHV(uint8_t *__restrict d, uint32_t *__restrict v, const uint8_t *s0, const uint8_t *s1, uint32_t fy,
                 size_t srcBytes, const int32_t *o0, const int32_t *o1, const uint16_t *wr, int32_t n) {
    VerticalBlend(v, s0, s1, fy, srcBytes);
    for (int32_t x = 0; x < n; ++x, d += DB) {
        const uint32_t *p = v + o0[x];
        const uint32_t *q = v + o1[x];
        const uint32_t r = wr[x], l = kOne - r;
        for (int k = 0; k < DB; ++k) d[k] = static_cast<uint8_t>((p[k] * l + q[k] * r) >> 22);
    }
}

template <int DB>
void NearestImage(uint8_t *dst, size_t dstStride, const uint8_t *src, size_t srcStride, int32_t method,
                  int32_t srcHeight, int32_t dstHeight, const int32_t *off, int32_t dstWidth) {
    for (int32_t y = 0; y < dstHeight; ++y) {
        const int32_t sy = NearestIndex(method, srcHeight, dstHeight, y);
        NearestRow<DB>(dst + static_cast<size_t>(y) * dstStride, src + static_cast<size_t>(sy) * srcStride, off,
                       dstWidth);
    }
}

template <int DB>
void LinearImage(uint8_t *dst, size_t dstStride, const uint8_t *src, size_t srcStride, int32_t srcHeight,
                 int32_t dstHeight, const int32_t *o0, const int32_t *o1, const uint16_t *wr, int32_t dstWidth,
                 bool contiguous, size_t rowBytes, uint32_t *blend, size_t srcRowBytes) {
    for (int32_t y = 0; y < dstHeight; ++y) {
        const Tap t = LinearTap(srcHeight, dstHeight, y);
        uint8_t *d = dst + static_cast<size_t>(y) * dstStride;
        const uint8_t *s0 = src + static_cast<size_t>(t.i0) * srcStride;
        const uint8_t *s1 = src + static_cast<size_t>(t.i1) * srcStride;
        if (t.f == 0) {
            if (contiguous) memcpy(d, s0, rowBytes);
            else LinearRowH<DB>(d, s0, o0, o1, wr, dstWidth);
        } else if (contiguous) {
            LinearRowV(d, blend, s0, s1, static_cast<uint32_t>(t.f), rowBytes);
        } else {
            LinearRowHV<DB>(d, blend, s0, s1, static_cast<uint32_t>(t.f), srcRowBytes, o0, o1, wr, dstWidth);
        }
    }
}

}  // namespace

int32_t QXScaling(const uint8_t *src, int32_t srcWidth, int32_t srcHeight, int32_t srcBytesPerLine, int32_t inMode,
                  uint8_t **ppDst, int32_t dstWidth, int32_t dstHeight, int32_t dstBytesPerLine, int32_t outMode,
                  int32_t bitsPerPixel, int32_t method) {
    if (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) return QS_MODEUNSUPPORTED;
    if (bitsPerPixel == 32 && outMode != QX_MODE_RGB && outMode != inMode) return QS_ILLEGALDATA;
    const int32_t sbpp = bitsPerPixel / 8;
    const int32_t dbpp = (bitsPerPixel == 32 && outMode != inMode) ? 3 : sbpp;
    const int32_t channelOffset = (dbpp == 3 && sbpp == 4 && inMode == QX_MODE_ARGB) ? 1 : 0;
    if (src == nullptr || ppDst == nullptr || srcWidth < 1 || srcHeight < 1 || dstWidth < 1 || dstHeight < 1 ||
        static_cast<int64_t>(srcBytesPerLine) < static_cast<int64_t>(srcWidth) * sbpp ||
        static_cast<int64_t>(dstBytesPerLine) < static_cast<int64_t>(dstWidth) * dbpp)
        return QS_ILLEGALDATA;
    const size_t srcStride = static_cast<size_t>(srcBytesPerLine);
    const size_t dstStride = static_cast<size_t>(dstBytesPerLine);
    const auto dstBytes = qxMulSize(dstStride, static_cast<size_t>(dstHeight));
    if (!dstBytes) return QS_LOWMEMORY;

    bool allocatedHere = false;
    if (*ppDst == nullptr) {
        *ppDst = static_cast<uint8_t *>(AllocateMemory(nullptr, *dstBytes, QXMEM_ZERO));
        if (*ppDst == nullptr) return QS_LOWMEMORY;
        allocatedHere = true;
    }
    uint8_t *dst = *ppDst;
    const bool samePixel = sbpp == dbpp;

    if (srcWidth == dstWidth && srcHeight == dstHeight && samePixel) {
        if (srcStride == dstStride) {
            memcpy(dst, src, *dstBytes);
        } else {
            const size_t rowBytes = static_cast<size_t>(dstWidth) * static_cast<size_t>(dbpp);
            for (int32_t y = 0; y < dstHeight; ++y)
                memcpy(dst + static_cast<size_t>(y) * dstStride, src + static_cast<size_t>(y) * srcStride, rowBytes);
        }
        return 0;
    }
    // Equal sizes with 4-byte to 3-byte pixels go through the nearest
    // mapping, which is then the identity.
    if (method != QXSCALE_NEAREST_TRUNC && method != QXSCALE_NEAREST_ROUND && method != QXSCALE_BILINEAR &&
        !(srcWidth == dstWidth && srcHeight == dstHeight))
        return 0;
    const int32_t useMethod = (srcWidth == dstWidth && srcHeight == dstHeight) ? QXSCALE_NEAREST_TRUNC : method;

    // Column tables, and for the bilinear method one blended source row.
    const size_t n = static_cast<size_t>(dstWidth);
    const size_t srcRowBytes = static_cast<size_t>(srcWidth) * static_cast<size_t>(sbpp);
    const size_t blendBytes = useMethod == QXSCALE_BILINEAR ? srcRowBytes * sizeof(uint32_t) : 0;
    QXBlock tables(blendBytes + n * (2 * sizeof(int32_t) + sizeof(uint16_t)));
    if (!tables.ok()) {
        if (allocatedHere) {
            FreeMemory(*ppDst);
            *ppDst = nullptr;
        }
        return QS_LOWMEMORY;
    }
    auto *blend = tables.get<uint32_t>();
    auto *o0 = reinterpret_cast<int32_t *>(tables.get() + blendBytes);
    int32_t *o1 = o0 + n;
    auto *wr = reinterpret_cast<uint16_t *>(o1 + n);

    if (useMethod == QXSCALE_BILINEAR) {
        for (int32_t x = 0; x < dstWidth; ++x) {
            const Tap t = LinearTap(srcWidth, dstWidth, x);
            o0[x] = t.i0 * sbpp + channelOffset;
            o1[x] = t.i1 * sbpp + channelOffset;
            wr[x] = static_cast<uint16_t>(t.f);
        }
        const bool contiguous = srcWidth == dstWidth && samePixel;
        const size_t rowBytes = n * static_cast<size_t>(dbpp);
        switch (dbpp) {
        case 1: LinearImage<1>(dst, dstStride, src, srcStride, srcHeight, dstHeight, o0, o1, wr, dstWidth, contiguous,
                                rowBytes, blend, srcRowBytes); break;
        case 3: LinearImage<3>(dst, dstStride, src, srcStride, srcHeight, dstHeight, o0, o1, wr, dstWidth, contiguous,
                                rowBytes, blend, srcRowBytes); break;
        default: LinearImage<4>(dst, dstStride, src, srcStride, srcHeight, dstHeight, o0, o1, wr, dstWidth, contiguous,
                                rowBytes, blend, srcRowBytes); break;
        }
    } else {
        for (int32_t x = 0; x < dstWidth; ++x)
            o0[x] = NearestIndex(useMethod, srcWidth, dstWidth, x) * sbpp + channelOffset;
        switch (dbpp) {
        case 1: NearestImage<1>(dst, dstStride, src, srcStride, useMethod, srcHeight, dstHeight, o0, dstWidth); break;
        case 3: NearestImage<3>(dst, dstStride, src, srcStride, useMethod, srcHeight, dstHeight, o0, dstWidth); break;
        default: NearestImage<4>(dst, dstStride, src, srcStride, useMethod, srcHeight, dstHeight, o0, dstWidth); break;
        }
    }
    return 0;
}
