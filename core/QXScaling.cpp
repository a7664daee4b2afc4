/*
 * QXScaling.cpp - resampling of 8-, 24- and 32-bit images to a new width
 * and height by nearest neighbour (index truncated or rounded) or bilinear
 * interpolation with 11-bit weights.
 *
 * Each axis is mapped on its own (shrink, equal or enlarge). The column
 * mapping is computed once per call into tables of source byte offsets (and,
 * for the bilinear method, weights); rows are mapped on the fly. The pixel
 * loops are templates over the output pixel size; one-byte nearest rows are
 * gathered eight pixels to a word and stored at once. Every bilinear path gives
 * exactly the two-axis formula
 *   ((a0 (2048 - fy) + a1 fy) wl + (b0 (2048 - fy) + b1 fy) wr) >> 22.
 * With an unchanged width the two source rows are blended as one run. Else
 * the columns go first: a source row's column values h = a wl + b wr (below
 * 2^20) are kept while consecutive target rows use that row, and each target
 * row is (h0 (2048 - fy) + h1 fy) >> 22, the same sum in another order (no
 * rounding happens before the shift). The vector kernels take the column
 * values four at a time from one 16-byte load and a shuffle (groups whose
 * bytes lie close enough, which is every group unless the width shrinks
 * more than about threefold; the values past the groups then come eight at
 * a time from gathers of their two source bytes), and where no source row
 * serves two target rows they blend both rows in the same pass.
 * An output allocated here has only its row padding zeroed, since every
 * method writes every pixel. Nothing is logged.
 */
#include <algorithm>
#include <bit>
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

// One-byte pixels eight at a time, gathered into one word and stored at
// once: a byte loop spends a store and a branch on every pixel, and its
// speed swung by a third with where the loop happened to lie in the code.
template <>
void NearestRow<1>(uint8_t *d, const uint8_t *s, const int32_t *off, int32_t n) {
    int32_t x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; x + 8 <= n; x += 8) {
            uint64_t v = 0;
            for (int k = 0; k < 8; ++k) v |= static_cast<uint64_t>(s[off[x + k]]) << (8 * k);
            memcpy(d + x, &v, sizeof v);
        }
    }
    for (; x < n; ++x) d[x] = s[off[x]];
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

// Groups of four values (pixel x channel) whose source bytes lie within 16
// bytes of the group's first one: the vector kernel shuffles them out of
// one load (see ColumnGroupsSsse3). Leading groups only; the rest of the
// row goes the scalar way.
struct ColumnGroups {
    const int32_t *base = nullptr;
    const uint8_t *mask = nullptr;    // 16 bytes a group
    const uint16_t *weight = nullptr; // 8 a group
    size_t count = 0;
    // The values after the groups that the gather kernel takes: from value
    // 4 count on, gathered values, their source bytes and right weights.
    const int32_t *off0 = nullptr, *off1 = nullptr, *right = nullptr;
    size_t gathered = 0;
};

// Column values of pixels x0 .. n - 1, h pointing at pixel x0's.
template <int DB>
void ColumnValuesFrom(uint32_t *__restrict h, const uint8_t *__restrict s, const int32_t *o0, const int32_t *o1,
                      const uint16_t *wr, int32_t x0, int32_t n) {
    for (int32_t x = x0; x < n; ++x, h += DB) {
        const uint8_t *a = s + o0[x];
        const uint8_t *b = s + o1[x];
        const uint32_t r = wr[x], l = kOne - r;
        for (int k = 0; k < DB; ++k) h[k] = a[k] * l + b[k] * r;
    }
}

template <int DB>
void ColumnValues(uint32_t *__restrict h, const uint8_t *__restrict s, const int32_t *o0, const int32_t *o1,
                  const uint16_t *wr, int32_t n, const ColumnGroups &g) {
    size_t values = 0;
    if (g.count > 0 && qxCpuHas(QXCpu::SSSE3)) {
        values = qxCpuHas(QXCpu::AVX2) ? ColumnGroupsAvx2(h, s, g.base, g.mask, g.weight, g.count) : 0;
        const size_t done = values / 4;
        values += ColumnGroupsSsse3(h + values, s, g.base + done, g.mask + 16 * done, g.weight + 8 * done,
                                    g.count - done);
    }
    if (g.gathered > 0 && values == 4 * g.count && qxCpuHas(QXCpu::AVX2))
        values += ColumnGatherAvx2(h + values, s, g.off0, g.off1, g.right, g.gathered);
    ColumnValuesFrom<DB>(h + values, s, o0, o1, wr, static_cast<int32_t>(values / DB), n);
}

// d[i] = (h0[i] (2048 - fy) + h1[i] fy) >> 22; fy = 0 gives h0 >> 11.
void RowBlend(uint8_t *__restrict d, const uint32_t *h0, const uint32_t *h1, uint32_t fy, size_t n) {
    const uint32_t gy = kOne - fy;
    size_t i = qxCpuHas(QXCpu::AVX2) ? RowBlendAvx2(d, h0, h1, fy, gy, n) : 0;
    for (; i < n; ++i) d[i] = static_cast<uint8_t>((h0[i] * gy + h1[i] * fy) >> 22);
}

// Height enlarged, width changed: the column values of the two source rows a
// target row needs, each computed once while consecutive target rows use it.
template <int DB>
void LinearImageColumnsFirst(uint8_t *dst, size_t dstStride, const uint8_t *src, size_t srcStride, int32_t srcHeight,
                             int32_t dstHeight, const int32_t *o0, const int32_t *o1, const uint16_t *wr,
                             int32_t dstWidth, const ColumnGroups &groups, uint32_t *rows) {
    const size_t n = static_cast<size_t>(dstWidth) * DB;
    uint32_t *buf[2] = {rows, rows + n};
    int32_t held[2] = {-1, -1};
    auto values = [&](int32_t sy, int32_t keep) -> const uint32_t * {
        for (int b = 0; b < 2; ++b)
            if (held[b] == sy) return buf[b];
        const int b = held[0] == keep ? 1 : 0;
        ColumnValues<DB>(buf[b], src + static_cast<size_t>(sy) * srcStride, o0, o1, wr, dstWidth, groups);
        held[b] = sy;
        return buf[b];
    };
    // Where no source row serves two target rows, a target row with two
    // source rows is made in one pass, its column values never stored;
    // groups go by pairs that end on a pixel edge.
    size_t fusedGroups = 0;
    if (dstHeight <= srcHeight && qxCpuHas(QXCpu::AVX2)) {
        fusedGroups = groups.count & ~static_cast<size_t>(1);
        while (fusedGroups > 0 && (4 * fusedGroups) % DB != 0) fusedGroups -= 2;
    }
    const auto fusedPixels = static_cast<int32_t>(4 * fusedGroups / DB);
    for (int32_t y = 0; y < dstHeight; ++y) {
        const Tap t = LinearTap(srcHeight, dstHeight, y);
        if (fusedGroups > 0 && t.f != 0) {
            uint8_t *d = dst + static_cast<size_t>(y) * dstStride;
            const uint8_t *s0 = src + static_cast<size_t>(t.i0) * srcStride;
            const uint8_t *s1 = src + static_cast<size_t>(t.i1) * srcStride;
            const size_t done = BlendGroupsAvx2(d, s0, s1, groups.base, groups.mask, groups.weight, fusedGroups,
                                                static_cast<uint32_t>(t.f));
            ColumnValuesFrom<DB>(buf[0] + done, s0, o0, o1, wr, fusedPixels, dstWidth);
            ColumnValuesFrom<DB>(buf[1] + done, s1, o0, o1, wr, fusedPixels, dstWidth);
            RowBlend(d + done, buf[0] + done, buf[1] + done, static_cast<uint32_t>(t.f), n - done);
            held[0] = held[1] = -1;
            continue;
        }
        const uint32_t *h0 = values(t.i0, -1);
        const uint32_t *h1 = t.f == 0 ? h0 : values(t.i1, t.i0);
        RowBlend(dst + static_cast<size_t>(y) * dstStride, h0, h1, static_cast<uint32_t>(t.f), n);
    }
}

// Fills the group tables for the pixel tables o0, o1, wr (n pixels of db
// values) and returns the count of leading groups the kernel can take: all
// eight bytes of a group within the 16 read at its base, the read inside the
// source row, and groups whole pixels (a multiple of db values) when they end.
size_t BuildColumnGroups(int32_t *base, uint8_t *mask, uint16_t *weight, const int32_t *o0, const int32_t *o1,
                         const uint16_t *wr, size_t n, size_t db, size_t rowBytes) {
    const size_t groups = n * db / 4;
    size_t g = 0;
    for (; g < groups; ++g) {
        // The lowest byte of the group: an enlarged row repeats pixels, so a
        // later value can lie below the first one.
        const size_t j0 = 4 * g;
        int32_t b0 = o0[j0 / db] + static_cast<int32_t>(j0 % db);
        for (size_t j = j0 + 1; j < j0 + 4; ++j) b0 = std::min(b0, o0[j / db] + static_cast<int32_t>(j % db));
        if (static_cast<size_t>(b0) + 16 > rowBytes) break;
        bool fits = true;
        for (size_t v = 0; v < 4 && fits; ++v) {
            const size_t j = j0 + v, x = j / db;
            const auto k = static_cast<int32_t>(j % db);
            const int32_t a = o0[x] + k - b0, b = o1[x] + k - b0;
            fits = a >= 0 && a < 16 && b >= 0 && b < 16;
            uint8_t *m = mask + 16 * g + 4 * v;
            m[0] = static_cast<uint8_t>(a), m[1] = 0x80, m[2] = static_cast<uint8_t>(b), m[3] = 0x80;
            weight[8 * g + 2 * v] = static_cast<uint16_t>(kOne - wr[x]);
            weight[8 * g + 2 * v + 1] = wr[x];
        }
        if (!fits) break;
        base[g] = b0;
    }
    // The scalar tail restarts at a pixel: drop groups back to a pixel edge.
    while (g > 0 && (4 * g) % db != 0) --g;
    return g;
}

// Fills the gather tables for the values from `from` on (a pixel edge) and
// returns how many the gather kernel takes: a multiple of eight that ends on
// a pixel edge, every value's second byte at least four bytes before the end
// of the source row (the kernel reads a 32-bit word there).
size_t BuildColumnGather(int32_t *off0, int32_t *off1, int32_t *right, const int32_t *o0, const int32_t *o1,
                         const uint16_t *wr, size_t from, size_t n, size_t db, size_t rowBytes) {
    size_t count = 0;
    for (size_t j = from; j < n * db; ++j, ++count) {
        const size_t x = j / db;
        const auto k = static_cast<int32_t>(j % db);
        if (static_cast<size_t>(o1[x] + k) + 4 > rowBytes) break;
        off0[count] = o0[x] + k, off1[count] = o1[x] + k, right[count] = wr[x];
    }
    count &= ~static_cast<size_t>(7);
    while (count > 0 && (from + count) % db != 0) count -= 8;
    return count;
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

// Unchanged width and pixel size: rows copied or blended as one run.
void LinearImage(uint8_t *dst, size_t dstStride, const uint8_t *src, size_t srcStride, int32_t srcHeight,
                 int32_t dstHeight, size_t rowBytes, uint32_t *blend) {
    for (int32_t y = 0; y < dstHeight; ++y) {
        const Tap t = LinearTap(srcHeight, dstHeight, y);
        uint8_t *d = dst + static_cast<size_t>(y) * dstStride;
        const uint8_t *s0 = src + static_cast<size_t>(t.i0) * srcStride;
        if (t.f == 0) memcpy(d, s0, rowBytes);
        else LinearRowV(d, blend, s0, src + static_cast<size_t>(t.i1) * srcStride, static_cast<uint32_t>(t.f), rowBytes);
    }
}

// Zeroes the bytes past the first rowBytes of each of the rows of a block.
// Out of line, so that the pixel loops inlined into QXScaling keep their code.
[[gnu::noinline]] void ZeroRowPadding(uint8_t *dst, size_t stride, size_t rowBytes, int32_t rows) {
    if (stride > rowBytes)
        for (int32_t y = 0; y < rows; ++y)
            memset(dst + static_cast<size_t>(y) * stride + rowBytes, 0, stride - rowBytes);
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

    // An output allocated here is not zero-filled as a whole: every method
    // writes every pixel of every row, so only the padding past a row's
    // pixels is zeroed, and all of it where nothing is written.
    bool allocatedHere = false;
    if (*ppDst == nullptr) {
        *ppDst = static_cast<uint8_t *>(AllocateMemory(nullptr, *dstBytes, 0));
        if (*ppDst == nullptr) return QS_LOWMEMORY;
        allocatedHere = true;
        ZeroRowPadding(*ppDst, dstStride, static_cast<size_t>(dstWidth) * static_cast<size_t>(dbpp), dstHeight);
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
        !(srcWidth == dstWidth && srcHeight == dstHeight)) {
        if (allocatedHere) memset(dst, 0, *dstBytes);
        return 0;
    }
    const int32_t useMethod = (srcWidth == dstWidth && srcHeight == dstHeight) ? QXSCALE_NEAREST_TRUNC : method;

    // Column tables, and for the bilinear method one blended source row.
    const size_t n = static_cast<size_t>(dstWidth);
    const size_t srcRowBytes = static_cast<size_t>(srcWidth) * static_cast<size_t>(sbpp);
    const bool contiguous = srcWidth == dstWidth && samePixel;
    const bool columnsFirst = useMethod == QXSCALE_BILINEAR && !contiguous;
    // Columns first keeps the values of two source rows and the group tables.
    const size_t rowValues = columnsFirst ? 2 * n * static_cast<size_t>(dbpp) : srcRowBytes;
    const size_t blendBytes = useMethod == QXSCALE_BILINEAR ? rowValues * sizeof(uint32_t) : 0;
    const size_t groupCount = columnsFirst ? n * static_cast<size_t>(dbpp) / 4 : 0;
    const size_t groupBytes = groupCount * (sizeof(int32_t) + 16 + 8 * sizeof(uint16_t));
    // The gather tables: two source bytes and a weight for every value.
    const size_t gatherValues = columnsFirst ? n * static_cast<size_t>(dbpp) : 0;
    const size_t gatherAt = (blendBytes + groupBytes + n * (2 * sizeof(int32_t) + sizeof(uint16_t)) + 3) & ~size_t{3};
    QXBlock tables(gatherAt + gatherValues * 3 * sizeof(int32_t));
    if (!tables.ok()) {
        if (allocatedHere) {
            FreeMemory(*ppDst);
            *ppDst = nullptr;
        }
        return QS_LOWMEMORY;
    }
    auto *blend = tables.get<uint32_t>();
    auto *groupBase = reinterpret_cast<int32_t *>(tables.get() + blendBytes);
    auto *groupWeight = reinterpret_cast<uint16_t *>(groupBase + groupCount);
    auto *groupMask = reinterpret_cast<uint8_t *>(groupWeight + 8 * groupCount);
    auto *o0 = reinterpret_cast<int32_t *>(groupMask + 16 * groupCount);
    int32_t *o1 = o0 + n;
    auto *wr = reinterpret_cast<uint16_t *>(o1 + n);
    auto *gatherOff = reinterpret_cast<int32_t *>(tables.get() + gatherAt);

    if (useMethod == QXSCALE_BILINEAR) {
        for (int32_t x = 0; x < dstWidth; ++x) {
            const Tap t = LinearTap(srcWidth, dstWidth, x);
            o0[x] = t.i0 * sbpp + channelOffset;
            o1[x] = t.i1 * sbpp + channelOffset;
            wr[x] = static_cast<uint16_t>(t.f);
        }
        const size_t rowBytes = n * static_cast<size_t>(dbpp);
        if (columnsFirst) {
            ColumnGroups groups;
            groups.base = groupBase, groups.mask = groupMask, groups.weight = groupWeight;
            groups.count = BuildColumnGroups(groupBase, groupMask, groupWeight, o0, o1, wr, n,
                                             static_cast<size_t>(dbpp), srcRowBytes);
            if (qxCpuHas(QXCpu::AVX2)) {
                int32_t *g0 = gatherOff + 0 * gatherValues, *g1 = gatherOff + 1 * gatherValues;
                int32_t *gw = gatherOff + 2 * gatherValues;
                groups.off0 = g0, groups.off1 = g1, groups.right = gw;
                groups.gathered = BuildColumnGather(g0, g1, gw, o0, o1, wr, 4 * groups.count, n,
                                                    static_cast<size_t>(dbpp), srcRowBytes);
            }
            switch (dbpp) {
            case 1: LinearImageColumnsFirst<1>(dst, dstStride, src, srcStride, srcHeight, dstHeight, o0, o1, wr,
                                               dstWidth, groups, blend); break;
            case 3: LinearImageColumnsFirst<3>(dst, dstStride, src, srcStride, srcHeight, dstHeight, o0, o1, wr,
                                               dstWidth, groups, blend); break;
            default: LinearImageColumnsFirst<4>(dst, dstStride, src, srcStride, srcHeight, dstHeight, o0, o1, wr,
                                                dstWidth, groups, blend); break;
            }
            return 0;
        }
        LinearImage(dst, dstStride, src, srcStride, srcHeight, dstHeight, rowBytes, blend);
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
