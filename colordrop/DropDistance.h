/*
 * DropDistance.h - the distance pass of the colour drop by detected colours
 * (DoDropColor.cpp): for each pixel of a row, the distance to the nearest
 * drop plane, in the integer arithmetic of the drop (normals scaled by
 * 1024, the dot product shifted down by 10 bits rounding towards minus
 * infinity), capped. The scalar reference is DropDistanceRowScalar; the AVX2
 * kernel beside it (DropDistance_avx2.cpp) does the same over eight pixels
 * at a time, and the tests compare the two through qxCpuUseVectors. The
 * pair form gives the distances of two drops from one read of each pixel,
 * in 16 bits (scalar DropDistancePairRowScalar, AVX2 beside it).
 *
 * Also the histogram of a row of distances (scalar CountDistancesScalar,
 * AVX2 CountDistancesAvx2), the mapping of distances to gray through a
 * table (scalar MapDistancesScalar, AVX2 MapDistancesAvx2) and the merge of two drop images (AutoColorDropout.cpp): the scalar
 * MergeGrayRowScalar and the SSE2 MergeGrayRowSse2 (MergeGray_sse2.cpp).
 */
#pragma once

#include <cstddef>
#include <cstdint>

namespace colordrop {

// A drop plane: the unit normal scaled by 1024 and the paper's dot product
// with it (n . paper).
struct DropPlane {
    int32_t nR, nG, nB, d;
};

// dst[x] = min(cap, min over the planes of |(n . pixel - d) >> 10|) for the
// pixels x in [0, width) of a row whose pixel x starts at
// row + x * bpp + off (bpp 3 or 4, off 0 or 1 and only with bpp 4).
// np is 1 to 6 (the drop has at most six inks).
void DropDistanceRow(const uint8_t *row, size_t bpp, size_t off, size_t width, const DropPlane *planes, int np,
                     int32_t cap, int32_t *dst);

// The scalar form, for the pixels [x0, width).
void DropDistanceRowScalar(const uint8_t *row, size_t bpp, size_t off, size_t x0, size_t width, const DropPlane *planes,
                           int np, int32_t cap, int32_t *dst);

// The AVX2 form, called only when qxCpuHas(QXCpu::AVX2); returns the first
// pixel it left for the scalar form. It reads no byte past pixel width - 1.
size_t DropDistanceRowAvx2(const uint8_t *row, size_t bpp, size_t off, size_t width, const DropPlane *planes, int np,
                           int32_t cap, int32_t *dst);

// The planes of one drop with their count (1 to 6) and cap (at most 499).
struct DropPlanes {
    const DropPlane *planes;
    int np;
    int32_t cap;
};

// The distances of two drops for the pixels [0, width) of a row, as
// DropDistanceRow gives them, in 16 bits: da[x] under a, db[x] under b.
// One read of each pixel serves both.
void DropDistancePairRow(const uint8_t *row, size_t bpp, size_t off, size_t width, const DropPlanes &a,
                         const DropPlanes &b, uint16_t *da, uint16_t *db);

// The scalar form, for the pixels [x0, width).
void DropDistancePairRowScalar(const uint8_t *row, size_t bpp, size_t off, size_t x0, size_t width, const DropPlanes &a,
                               const DropPlanes &b, uint16_t *da, uint16_t *db);

// The AVX2 form, called only when qxCpuHas(QXCpu::AVX2); returns the first
// pixel it left for the scalar form. It reads no byte past pixel width - 1.
size_t DropDistancePairRowAvx2(const uint8_t *row, size_t bpp, size_t off, size_t width, const DropPlanes &a,
                               const DropPlanes &b, uint16_t *da, uint16_t *db);

// out[x] = table[dist[x]] for x in [x0, n), every dist[x] an index of the
// table and every table entry 0 to 255; MapDistances picks the AVX2 form
// (MapDistancesAvx2, which returns the first pixel it left) when it can.
void MapDistancesScalar(const int32_t *dist, const int32_t *table, uint8_t *out, size_t x0, size_t n);
size_t MapDistancesAvx2(const int32_t *dist, const int32_t *table, uint8_t *out, size_t n);
void MapDistances(const int32_t *dist, const int32_t *table, uint8_t *out, size_t n);

// counts[d[x]] += 1 for x in [x0, n), every d[x] an index of counts (below
// 500): the histogram of a row of distances. CountDistancesScalar is the
// reference; the AVX2 form (called only when qxCpuHas(QXCpu::AVX2)) counts
// the pixels [0, x) in steps of 32 and returns x.
void CountDistancesScalar(const uint16_t *d, size_t x0, size_t n, uint32_t *counts);
size_t CountDistancesAvx2(const uint16_t *d, size_t n, uint32_t *counts);

// o[i] = max(a[i], b[i]) when both are below 245, else 255, for i in [i0, n);
// o may be a or b.
void MergeGrayRowScalar(const uint8_t *a, const uint8_t *b, uint8_t *o, size_t i0, size_t n);

// The SSE2 form, called only when qxCpuHas(QXCpu::SSE2); returns the first
// pixel it left for the scalar form.
size_t MergeGrayRowSse2(const uint8_t *a, const uint8_t *b, uint8_t *o, size_t n);

}  // namespace colordrop
