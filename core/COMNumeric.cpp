/*
 * COMNumeric.cpp - small numeric helpers without logging: zeroed vectors and
 * row-pointer matrices in one block, row-pointer views into images,
 * trigonometry in degrees, qsort comparators, Max3/Min3 and centroids.
 * All blocks come from AllocateMemory with zero fill and are released with
 * FreeMemory. Allocators return 1 on success and 0 when memory runs out.
 */
#include <cmath>
#include <cstring>

#include "core/Public.h"

namespace {

// Allocates zeroed vectors and matrices, builds row-pointer views over existing images, and
// supplies comparators, trigonometry in degrees, centroids and a line fit. The typed functions are
// thin fronts for the templates, so the size checks live in AllocVec, AllocMat and MakeView. A
// matrix keeps its row table and cells in one block and a view allocates just its table, so either
// is released by one FreeMemory on the table pointer. The line fit runs FitOne in one or both
// directions and converts the better result to fixed point through Scaled.
template <typename T> int AllocVec(int64_t n, T **out) {
    if (out == nullptr || n < 0) return 0;
    auto bytes = qxMulSize(static_cast<size_t>(n), sizeof(T));
    if (!bytes) return 0;
    void *p = AllocateMemory(nullptr, *bytes, QXMEM_ZERO);
    if (p == nullptr) return 0;
    *out = static_cast<T *>(p);
    return 1;
}

template <typename T> int AllocMat(int64_t rows, int64_t cols, T ***out) {
    if (out == nullptr || rows < 0 || cols < 0) return 0;
    auto table = qxMulSize(static_cast<size_t>(rows), sizeof(T *));
    auto cells = qxMulSize(static_cast<size_t>(rows), static_cast<size_t>(cols), sizeof(T));
    // An empty result means the product did not fit; stopping here prevents a wrapped, too small
    // block from being handed out.
    if (!table || !cells) return 0;
    auto total = qxAddSize(*table, *cells);
    if (!total) return 0;
    auto *block = static_cast<uint8_t *>(AllocateMemory(nullptr, *total, QXMEM_ZERO));
    if (block == nullptr) return 0;
    T **rowsTable = reinterpret_cast<T **>(block);
    // Row i starts at the table size plus i x cols x sizeof(T). For 3 rows of 4 int32_t with
    // 8-byte pointers the table takes 24 bytes and row 2 begins at byte 24 + 32 = 56.
    for (int64_t i = rows - 1; i >= 0; --i)
        rowsTable[i] = reinterpret_cast<T *>(block + *table + static_cast<size_t>(i) * static_cast<size_t>(cols) * sizeof(T));
    *out = rowsTable;
    return 1;
}

template <typename T>
int MakeView(T *image, int64_t rows, int64_t cols, T ***out, int64_t viewRows, int64_t viewCols, int64_t rowOffset,
             int64_t colOffset) {
    if (out == nullptr || image == nullptr || viewRows < 0 || viewCols < 0) return 0;
    if (rows < 0 || cols < 0) return 0;
    // The image must hold at least as many elements as the view.
    const auto have = qxMulSize(static_cast<size_t>(rows), static_cast<size_t>(cols));
    const auto want = qxMulSize(static_cast<size_t>(viewRows), static_cast<size_t>(viewCols));
    if (!want || (have && *have < *want)) return 0;
    auto table = qxMulSize(static_cast<size_t>(viewRows), sizeof(T *));
    if (!table) return 0;
    T **t = static_cast<T **>(AllocateMemory(nullptr, *table, QXMEM_ZERO));
    if (t == nullptr) return 0;
    // The view shares the image's pixels: writes through it change the image, and the image must
    // outlive it. With cols = 10, rowOffset = 2 and colOffset = 3, view row 1 points at element
    // 33.
    for (int64_t i = 0; i < viewRows; ++i) t[i] = image + ((rowOffset + i) * cols + colOffset);
    *out = t;
    return 1;
}

}  // namespace

int AllocBytes(int64_t n, uint8_t **out) { return AllocVec(n, out); }
int AllocVectorU8(int64_t n, uint8_t **out) { return AllocBytes(n, out); }
int AllocVector16(int64_t n, int16_t **out) { return AllocVec(n, out); }
int AllocVector32(int64_t n, int32_t **out) { return AllocVec(n, out); }
int AllocVector64(int64_t n, int64_t **out) { return AllocVec(n, out); }
int AllocLongVector(int64_t n, int64_t **out) { return AllocVec(n, out); }
int AllocVector64B(int64_t n, int64_t **out) { return AllocVec(n, out); }
int AllocMatrixU8(int64_t rows, int64_t cols, uint8_t ***out) { return AllocMat(rows, cols, out); }
int AllocMatrix32(int64_t rows, int64_t cols, int32_t ***out) { return AllocMat(rows, cols, out); }
int AllocMatrix64(int64_t rows, int64_t cols, int64_t ***out) { return AllocMat(rows, cols, out); }
int AllocMatrix64B(int64_t rows, int64_t cols, int64_t ***out) { return AllocMatrix64(rows, cols, out); }
int AllocMatrix64U(int64_t rows, uint32_t cols, int64_t ***out) { return AllocMat(rows, static_cast<int64_t>(cols), out); }

// The unnamed parameter after viewCols is ignored.
int MakeSubMatrixU8(uint8_t *image, int64_t rows, int64_t cols, uint8_t ***out, int64_t viewRows, int64_t viewCols,
                    int64_t, int64_t rowOffset, int64_t colOffset) {
    return MakeView(image, rows, cols, out, viewRows, viewCols, rowOffset, colOffset);
}
int MakeSubMatrix32(int32_t *image, int64_t rows, int64_t cols, int32_t ***out, int64_t viewRows, int64_t viewCols,
                    int64_t, int64_t rowOffset, int64_t colOffset) {
    return MakeView(image, rows, cols, out, viewRows, viewCols, rowOffset, colOffset);
}
int MakeSubMatrix64(int64_t *image, int64_t rows, int64_t cols, int64_t ***out, int64_t viewRows, int64_t viewCols,
                    int64_t, int64_t rowOffset, int64_t colOffset) {
    return MakeView(image, rows, cols, out, viewRows, viewCols, rowOffset, colOffset);
}

// One call frees table and cells together, since AllocMat made them a single block. The caller's
// pointer is not cleared, so it must not be used or freed again.
int FreeMatrixU8(uint8_t ***m) { if (m) FreeMemory(*m); return 1; }
int FreeMatrix64(int64_t ***m) { if (m) FreeMemory(*m); return 1; }
int FreeVectorU8(uint8_t **v) { if (v) FreeMemory(*v); return 1; }
int FreeVector32(int32_t **v) { if (v) FreeMemory(*v); return 1; }
int FreeLongVector(int64_t **v) { if (v) FreeMemory(*v); return 1; }
int FreeVector64(int64_t **v) { if (v) FreeMemory(*v); return 1; }

// 45 degrees is pi / 4, so 90 becomes pi / 2.
double CosDeg(double deg) { return cos(deg * (M_PI / 4) / 45); }
double SinDeg(double deg) { return sin(deg * (M_PI / 4) / 45); }
double TanDeg(double deg) { return tan(deg * (M_PI / 4) / 45); }

namespace {
template <typename T> int Asc(const void *pa, const void *pb) {
    T a, b;
    // Copying the elements out means the array needs no particular alignment. The values are
    // compared rather than subtracted, because a difference such as -2147483648 - 1 would
    // overflow.
    memcpy(&a, pa, sizeof a);
    memcpy(&b, pb, sizeof b);
    return a < b ? -1 : (a == b ? 0 : 1);
}
template <typename T> int Desc(const void *pa, const void *pb) {
    T a, b;
    memcpy(&a, pa, sizeof a);
    memcpy(&b, pb, sizeof b);
    return b < a ? -1 : (a == b ? 0 : 1);
}
}  // namespace

int CompareU8Asc(const void *a, const void *b) { return Asc<uint8_t>(a, b); }
int CompareU8Desc(const void *a, const void *b) { return Desc<uint8_t>(a, b); }
int CompareIntAsc(const void *a, const void *b) { return Asc<int32_t>(a, b); }
int CompareIntDesc(const void *a, const void *b) { return Desc<int32_t>(a, b); }
int CompareDoubleAsc(const void *pa, const void *pb) {
    double a, b;
    memcpy(&a, pa, sizeof a);
    memcpy(&b, pb, sizeof b);
    return b < a ? 1 : (a == b ? 0 : -1);
}
int CompareDoubleDesc(const void *pa, const void *pb) {
    double a, b;
    memcpy(&a, pa, sizeof a);
    memcpy(&b, pb, sizeof b);
    return a < b ? 1 : (a == b ? 0 : -1);
}

int64_t Max3(int64_t a, int64_t b, int64_t c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); }
int64_t Min3(int64_t a, int64_t b, int64_t c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); }

int32_t ListMeanInt(const QXPointNode *list, int32_t out[2]) {
    if (list == nullptr || out == nullptr) return QS_BADPOINTER;
    int32_t sx = 0, sy = 0, n = 0;
    for (const QXPointNode *p = list; p; p = p->next, ++n) {
        // Adding as unsigned lets a large sum wrap modulo 2^32; the same addition on signed
        // integers would be undefined.
        sx = static_cast<int32_t>(static_cast<uint32_t>(sx) + static_cast<uint32_t>(p->x));
        sy = static_cast<int32_t>(static_cast<uint32_t>(sy) + static_cast<uint32_t>(p->y));
    }
    // The list is not null, so n is at least 1 and the division is defined. It drops the fraction
    // toward zero: a sum of -3 over 2 points gives -1.
    out[0] = sx / n;
    out[1] = sy / n;
    return n;
}

int32_t ListCentroid(const QXPointNode *list, double out[2]) {
    if (list == nullptr || out == nullptr) return QS_BADPOINTER;
    int32_t sx = 0, sy = 0, n = 0;
    for (const QXPointNode *p = list; p; p = p->next, ++n) {
        sx = static_cast<int32_t>(static_cast<uint32_t>(sx) + static_cast<uint32_t>(p->x));
        sy = static_cast<int32_t>(static_cast<uint32_t>(sy) + static_cast<uint32_t>(p->y));
    }
    // Converting before the division keeps the fraction: a sum of 7 over 2 points gives 3.5 here
    // and 3 in ListMeanInt.
    out[0] = static_cast<double>(sx) / n;
    out[1] = static_cast<double>(sy) / n;
    return n;
}

int32_t ArrayCentroid(const QXPoint *points, int32_t count, double out[2]) {
    if (points == nullptr || out == nullptr) return QS_BADPOINTER;
    // count is the divisor below, so zero and negative counts have to stop here.
    if (count < 1) return QS_ILLEGALDATA;
    int32_t sx = 0, sy = 0;
    for (int32_t i = 0; i < count; ++i) {
        sx = static_cast<int32_t>(static_cast<uint32_t>(sx) + static_cast<uint32_t>(points[i].x));
        sy = static_cast<int32_t>(static_cast<uint32_t>(sy) + static_cast<uint32_t>(points[i].y));
    }
    out[0] = static_cast<double>(sx) / count;
    out[1] = static_cast<double>(sy) / count;
    return count;
}

/* ---- Least-squares line ----------------------------------------------------
 * A straight line a x + b y + c = 0 through a point list, its coefficients
 * scaled by 2^16. Mode 2 fits y on x (b = -2^16), mode 3 x on y (a = -2^16),
 * mode 1 both, keeping the one with the smaller sum of squared residuals
 * (y on x on a tie). */

namespace {

// ok starts false, so a direction that was not tried counts as unusable when FitLineLeastSquares
// compares the two fits.
struct LineFit {
    bool ok = false;
    double slope = 0, offset = 0, residual = 0;
};

// Fits v = slope x u + offset; `swap` takes u = y and v = x.
LineFit FitOne(const QXPointNode *list, bool swap) {
    double su = 0, sv = 0, suu = 0, suv = 0, n = 0;
    for (const QXPointNode *p = list; p; p = p->next) {
        const double u = swap ? p->y : p->x, v = swap ? p->x : p->y;
        su += u;
        sv += v;
        suu += u * u;
        suv += u * v;
        n += 1;
    }
    LineFit f;
    // den is zero when all points share one u, as on a vertical line fitted y on x; no slope
    // exists then and the fit is returned with ok false.
    const double den = n * suu - su * su;
    if (n < 2 || den == 0) return f;
    // For (0,1), (1,3), (2,5) the sums are su = 3, sv = 9, suu = 5, suv = 13, so den = 6, the
    // slope is 12 / 6 = 2 and the offset (9 - 6) / 3 = 1.
    f.slope = (n * suv - su * sv) / den;
    f.offset = (sv - f.slope * su) / n;
    for (const QXPointNode *p = list; p; p = p->next) {
        const double u = swap ? p->y : p->x, v = swap ? p->x : p->y;
        const double e = v - (f.slope * u + f.offset);
        f.residual += e * e;
    }
    f.ok = std::isfinite(f.slope) && std::isfinite(f.offset);
    return f;
}

bool Scaled(double v, int32_t &out) {
    const double s = std::nearbyint(v * 65536.0);
    // The test is written as a negated range so that a NaN fails it too. It must come before the
    // cast, which is undefined for values outside int32_t; the limit is a coefficient of about
    // 32768 either way.
    if (!(s >= -2147483648.0 && s <= 2147483647.0)) return false;
    out = static_cast<int32_t>(s);
    return true;
}

}  // namespace

int32_t FitLineLeastSquares(const QXPointNode *list, int32_t mode, int32_t coef[3]) {
    // Cleared before the checks, so each failure leaves three zeros in a non-null coef.
    if (coef) coef[0] = coef[1] = coef[2] = 0;
    if (coef == nullptr || list == nullptr || list->next == nullptr || mode < 1 || mode > 3) return -1;
    LineFit yOnX, xOnY;
    if (mode != 3) yOnX = FitOne(list, false);
    if (mode != 2) xOnY = FitOne(list, true);
    const bool useX = yOnX.ok && (!xOnY.ok || yOnX.residual <= xOnY.residual);
    const LineFit &f = useX ? yOnX : xOnY;
    if (!f.ok) return -1;
    int32_t k = 0, c = 0;
    // Both values go into locals first, so a slope that fits with an offset that does not cannot
    // leave a half-written result.
    if (!Scaled(f.slope, k) || !Scaled(f.offset, c)) return -1;
    // The fixed -65536 stands for the fitted variable moved to the other side. The points (5,0),
    // (5,1) cannot be fitted y on x, so mode 1 gives x = 0 y + 5, stored as -65536, 0, 327680, and
    // returns 3 to name the direction used.
    coef[0] = useX ? k : -65536;
    coef[1] = useX ? -65536 : k;
    coef[2] = c;
    return useX ? 2 : 3;
}
