/*
 * ScanEyeGamma.cpp - gray page, thumbnail and automatic gamma of the block
 * engine.
 *
 * A driver per resolution class (factor 2, 3, 4, an argument, and 1 for the
 * 1:1 class that no entry selects) turns the page, 8-bit gray or 24/32-bit
 * colour, into the full-size gray page and the thumbnail of f x f block means,
 * and reports the dark level of the page: one more than the lowest thumbnail
 * value at which the cells at or below it pass a share of the page's pixel
 * count. The gamma curve, which maps the paper mean to 165, applies when the
 * mean is below 166 or the caller forces it (faint pages); without it,
 * colour pages go through the colour worker and gray pages are copied.
 *
 * One sweep over the page converts the pixels, writes the gray page, adds up
 * the block sums and counts the thumbnail histogram; the pixel loops are
 * templates over the pixel size and the colour filter. The block sums go
 * through one row of column sums per band of f rows. A packed 8-bit page
 * that takes no curve is its own gray page (GrayPageIsSource): the caller
 * passes the source as pGray and nothing is copied. Colour rows go through
 * the AVX2 kernel GrayRowAvx2 and then, for what is left of the row, the
 * SSSE3 kernel GrayRowSsse3, where the processor has them; GrayOf is their
 * scalar reference. The thumbnail cells of a band (f 2 to 4) come from the AVX2
 * kernel ThumbCellsAvx2 where the processor has it; CloseThumbRowOf is its
 * scalar reference.
 */
#include <cmath>
#include <cstring>

#include "threshold/ThresholdPrivate.h"

static constexpr const char kLogSource[] = "lThreshold";

namespace scaneye {

namespace {

// Pixel layout of the page, read from NIDATA.
struct Layout {
    int64_t pixel, line, bpl;
    int bytes;    // 1, 3 or 4
    int offset;   // 1 for ARGB
    int filter;   // 0 weighted, 1 red, 2 green, 3 blue
};

Layout LayoutOf(const NIDATA *pNi) {
    Layout l{};
    l.pixel = pNi->InImage.Pixel;
    l.line = pNi->InImage.Line;
    l.bpl = pNi->InImage.BytesPerLine;
    const int bits = pNi->InImage.BitsPerPixel;
    l.bytes = bits < 24 ? 1 : bits == 24 ? 3 : 4;
    l.offset = (l.bytes == 4 && (pNi->InImage.ScanMode & 0x10)) ? 1 : 0;
    l.filter = pNi->OutImage.BW.ColorFilter > 3 ? 3 : pNi->OutImage.BW.ColorFilter;
    return l;
}

template <int Bytes, int Filter> inline uint8_t GrayOf(const uint8_t *p) {
    if constexpr (Bytes == 1) {
        return p[0];
    } else if constexpr (Filter == 0) {
        return static_cast<uint8_t>((3u * p[0] + 6u * p[1] + p[2]) / 10u);
    } else {
        return p[Filter - 1];
    }
}

// Block sums of the thumbnail: every gray row of a band of f rows is added
// into one row of column sums (SlideColumnSums, vectorised), and the band's
// cells are then the sums of f neighbouring columns. The totals are those of
// adding f x f pixels cell by cell.
template <int F>
inline void CloseThumbRowOf(uint8_t *thumbRow, const uint32_t *colSums, int64_t W, int f, uint32_t area,
                            uint32_t hist[256]) {
    const int n = F > 0 ? F : f;
    const uint32_t cellArea = F > 0 ? static_cast<uint32_t>(F * F) : area;  // a constant divisor where known
    for (int64_t c = 0; c < W; ++c) {
        const uint32_t *p = colSums + c * n;
        uint32_t s = 0;
        for (int j = 0; j < n; ++j) s += p[j];
        const uint8_t v = static_cast<uint8_t>(s / cellArea);
        thumbRow[c] = v;
        ++hist[v];
    }
}

// Closes one thumbnail row: cells from the column sums and the histogram.
// The AVX2 kernel, where the processor has it, gives the first cells (f 2 to
// 4), which are then counted; the reference does the rest.
inline void CloseThumbRow(uint8_t *thumbRow, uint32_t *colSums, int64_t W, int f, uint32_t area, uint32_t hist[256]) {
    int64_t c = 0;
    if (qxCpuHas(QXCpu::AVX2)) c = ThumbCellsAvx2(thumbRow, colSums, W, f);
    for (int64_t k = 0; k < c; ++k) ++hist[thumbRow[k]];
    thumbRow += c;
    colSums += c * f;
    W -= c;
    switch (f) {
    case 2: CloseThumbRowOf<2>(thumbRow, colSums, W, f, area, hist); break;
    case 3: CloseThumbRowOf<3>(thumbRow, colSums, W, f, area, hist); break;
    case 4: CloseThumbRowOf<4>(thumbRow, colSums, W, f, area, hist); break;
    case 8: CloseThumbRowOf<8>(thumbRow, colSums, W, f, area, hist); break;
    default: CloseThumbRowOf<0>(thumbRow, colSums, W, f, area, hist); break;
    }
}

// Starts the column sums with the first gray row of a band, adds the others
// and closes a thumbnail row after every f-th row (rows below the last full
// band are not counted).
inline void ThumbRow(const uint8_t *g, int64_t y, int64_t W, int64_t H, int f, uint32_t area, uint8_t *pThumb,
                     uint32_t *colSums, uint32_t hist[256]) {
    if (y >= H * f || W <= 0) return;
    if (y % f == 0) {
        StartColumnSums(colSums, g, W * f);  // the band's first row starts the sums
    } else {
        SlideColumnSums(colSums, g, nullptr, W * f);
    }
    if (y % f == f - 1) CloseThumbRow(pThumb + (y / f) * W, colSums, W, f, area, hist);
}

template <int Bytes, int Filter>
void ConvertPage(uint8_t *pGray, const uint8_t *pSrc, uint8_t *pThumb, const Layout &l, const uint8_t *table, int f,
                 uint32_t hist[256], uint32_t *sums) {
    const int64_t W = l.pixel / f, H = l.line / f;
    const uint32_t area = static_cast<uint32_t>(f) * static_cast<uint32_t>(f);
    for (int64_t y = 0; y < l.line; ++y) {
        const uint8_t *s = pSrc + y * l.bpl + l.offset;
        uint8_t *g = pGray + y * l.pixel;
        int64_t x = 0;
        if constexpr (Bytes > 1) {
            const int64_t readable = l.pixel * Bytes - l.offset;
            if (qxCpuHas(QXCpu::AVX2)) x = GrayRowAvx2(s, g, l.pixel, Bytes, readable, Filter);
            if (qxCpuHas(QXCpu::SSSE3))
                x += GrayRowSsse3(s + x * Bytes, g + x, l.pixel - x, Bytes, readable - x * Bytes, Filter);
            if (table)
                for (int64_t i = 0; i < x; ++i) g[i] = table[g[i]];
        }
        if (table) {
            for (; x < l.pixel; ++x) g[x] = table[GrayOf<Bytes, Filter>(s + x * Bytes)];
        } else {
            for (; x < l.pixel; ++x) g[x] = GrayOf<Bytes, Filter>(s + x * Bytes);
        }
        ThumbRow(g, y, W, H, f, area, pThumb, sums, hist);
    }
}

// Gray page through the optional table, thumbnail and histogram in one sweep.
bool Sweep(uint8_t *pGray, const uint8_t *pSrc, uint8_t *pThumb, const Layout &l, const uint8_t *table, int f,
           uint32_t hist[256]) {
    const int64_t W = l.pixel / f;
    QXBlock sumsBlock;
    uint32_t *sums = qxTakeArray<uint32_t>(sumsBlock, static_cast<size_t>(W > 0 ? W * f : 1));
    if (sums == nullptr) return false;
    using Fn = void (*)(uint8_t *, const uint8_t *, uint8_t *, const Layout &, const uint8_t *, int, uint32_t *,
                        uint32_t *);
    Fn fn;
    if (l.bytes == 1) {
        fn = ConvertPage<1, 0>;
    } else if (l.bytes == 3) {
        static constexpr Fn k3[4] = {ConvertPage<3, 0>, ConvertPage<3, 1>, ConvertPage<3, 2>, ConvertPage<3, 3>};
        fn = k3[l.filter];
    } else {
        static constexpr Fn k4[4] = {ConvertPage<4, 0>, ConvertPage<4, 1>, ConvertPage<4, 2>, ConvertPage<4, 3>};
        fn = k4[l.filter];
    }
    fn(pGray, pSrc, pThumb, l, table, f, hist, sums);
    return true;
}

// Dark level from the histogram and the share count.
uint8_t DarkLevelOf(const uint32_t hist[256], uint64_t share) {
    uint64_t run = 0;
    for (int v = 0; v < 256; ++v) {
        run += hist[v];
        if (run > share) return static_cast<uint8_t>(v == 255 ? 255 : v + 1);   // 256 does not fit: 255
    }
    return 1;
}

uint64_t WorkerShare(const Layout &l, uint32_t nShare) {
    const unsigned __int128 p = static_cast<unsigned __int128>(l.pixel) * static_cast<uint64_t>(l.line) * nShare;
    return static_cast<uint64_t>(p / 10000u);
}

bool Worker(uint8_t *pGray, const uint8_t *pSrc, uint8_t *pThumb, const NIDATA *pNi, uint8_t mean, uint8_t *pLevel,
            uint32_t nShare, int f, bool gamma) {
    const Layout l = LayoutOf(pNi);
    uint8_t table[256];
    if (gamma) BuildGammaTable(mean, table);
    uint32_t hist[256] = {};
    if (!Sweep(pGray, pSrc, pThumb, l, gamma ? table : nullptr, f, hist)) return false;
    *pLevel = DarkLevelOf(hist, WorkerShare(l, nShare));
    return true;
}

// The copy path of 8-bit pages without the curve.
bool CopyPath(uint8_t *pGray, const uint8_t *pSrc, uint8_t *pThumb, const NIDATA *pNi, uint8_t *pLevel, int f) {
    const Layout l = LayoutOf(pNi);
    // A page of Pixel bytes per line can serve as its own gray page.
    if (pGray != pSrc)
        for (int64_t y = 0; y < l.line; ++y)
            memcpy(pGray + y * l.pixel, pSrc + y * l.bpl, static_cast<size_t>(l.pixel));
    const int64_t W = l.pixel / f, H = l.line / f;
    uint32_t hist[256] = {};
    if (W > 0 && H > 0) {
        QXBlock sumsBlock;
        uint32_t *sums = qxTakeArray<uint32_t>(sumsBlock, static_cast<size_t>(W * f));
        if (sums == nullptr) return false;
        const uint32_t area = static_cast<uint32_t>(f) * static_cast<uint32_t>(f);
        for (int64_t y = 0; y < H * f; ++y) ThumbRow(pGray + y * l.pixel, y, W, H, f, area, pThumb, sums, hist);
    }
    const uint64_t pixels = static_cast<uint64_t>(l.pixel) * static_cast<uint64_t>(l.line);
    *pLevel = DarkLevelOf(hist, hist[0] > 0 ? pixels / 200 : pixels / 100);
    return true;
}

enum class ClassId { C200, C300, C600, CN, C100 };

bool CurveApplies(uint8_t mean, int32_t faint) { return mean < 166 || static_cast<uint8_t>(faint) != 0; }

bool Driver(uint8_t *pGray, const uint8_t *pSrc, uint8_t *pThumb, const NIDATA *pNi, uint8_t *pLevel, uint32_t nShare,
            int f, int32_t faint, ClassId id) {
    const uint8_t mean = *pLevel;
    const uint32_t pixel = pNi->InImage.Pixel;
    const bool curve = CurveApplies(mean, faint);
    if (curve) {
        switch (id) {
        case ClassId::C200: return GammaGray200dpi(pGray, pSrc, pThumb, pNi, pixel, mean, pLevel, nShare);
        case ClassId::C300: return GammaGray300dpi(pGray, pSrc, pThumb, pNi, pixel, mean, pLevel, nShare);
        case ClassId::C600: return GammaGray600dpi(pGray, pSrc, pThumb, pNi, pixel, mean, pLevel, nShare);
        case ClassId::CN: return GammaGrayNdpi(pGray, pSrc, pThumb, pNi, pixel, mean, pLevel, nShare, f);
        case ClassId::C100: return GammaGray100dpi(pGray, pSrc, pThumb, pNi, pixel, mean, pLevel, nShare);
        }
    } else if (pNi->InImage.BitsPerPixel >= 24) {
        switch (id) {
        case ClassId::C200: return ColorGray200dpi(pGray, pSrc, pThumb, pNi, pixel, mean, pLevel, nShare);
        case ClassId::C300: return ColorGray300dpi(pGray, pSrc, pThumb, pNi, pixel, mean, pLevel, nShare);
        case ClassId::C600: return ColorGray600dpi(pGray, pSrc, pThumb, pNi, pixel, mean, pLevel, nShare);
        case ClassId::CN: return ColorGrayNdpi(pGray, pSrc, pThumb, pNi, pixel, mean, pLevel, nShare, f);
        case ClassId::C100: return ColorGray100dpi(pGray, pSrc, pThumb, pNi, pixel, mean, pLevel, nShare);
        }
    }
    return CopyPath(pGray, pSrc, pThumb, pNi, pLevel, f);
}

}  // namespace

bool GrayPageIsSource(const NIDATA *pNi, uint8_t mean, int32_t faint) {
    return pNi->InImage.BitsPerPixel < 24 && pNi->InImage.BytesPerLine == pNi->InImage.Pixel &&
           !CurveApplies(mean, faint);
}

void BuildGammaTable(uint8_t mean, uint8_t table[256]) {
    const double g = -0.4353180712578455 / std::log(static_cast<double>(mean) / 255.0);
    for (int i = 0; i < 256; ++i) {
        const double x = static_cast<double>(static_cast<float>(i) / 255.0f);
        const double v = 255.0 * std::pow(x, g) + 0.5;
        table[i] = !(v < 255.0) ? 255 : static_cast<uint8_t>(v);
    }
}

bool GammaGray200dpi(SCANEYE_WORKER_ARGS) {
    (void)nPixel;
    return Worker(pGray, pSrc, pThumb, pNi, mean, pLevel, nShare, 2, true);
}
bool GammaGray300dpi(SCANEYE_WORKER_ARGS) {
    (void)nPixel;
    return Worker(pGray, pSrc, pThumb, pNi, mean, pLevel, nShare, 3, true);
}
bool GammaGray600dpi(SCANEYE_WORKER_ARGS) {
    (void)nPixel;
    return Worker(pGray, pSrc, pThumb, pNi, mean, pLevel, nShare, 4, true);
}
bool GammaGray100dpi(SCANEYE_WORKER_ARGS) {
    (void)nPixel;
    return Worker(pGray, pSrc, pThumb, pNi, mean, pLevel, nShare, 1, true);
}
bool GammaGrayNdpi(SCANEYE_WORKER_ARGS, int32_t nFactor) {
    (void)nPixel;
    const int f = nFactor < 1 ? 1 : nFactor;
    if (!Worker(pGray, pSrc, pThumb, pNi, mean, pLevel, nShare, f, true)) return false;
    if (pNi->InImage.BitsPerPixel < 24 && pNi->InImage.Line >= static_cast<uint32_t>(f))
        DebugSaveImage(0, pGray, pNi->InImage.Pixel, pNi->InImage.Line, pNi->InImage.Pixel, 2, pNi->InImage.XRes,
                       pNi->InImage.YRes, "dynamic_gray1.tif");
    return true;
}

bool ColorGray200dpi(SCANEYE_WORKER_ARGS) {
    (void)nPixel;
    return Worker(pGray, pSrc, pThumb, pNi, mean, pLevel, nShare, 2, false);
}
bool ColorGray300dpi(SCANEYE_WORKER_ARGS) {
    (void)nPixel;
    return Worker(pGray, pSrc, pThumb, pNi, mean, pLevel, nShare, 3, false);
}
bool ColorGray600dpi(SCANEYE_WORKER_ARGS) {
    (void)nPixel;
    return Worker(pGray, pSrc, pThumb, pNi, mean, pLevel, nShare, 4, false);
}
bool ColorGray100dpi(SCANEYE_WORKER_ARGS) {
    (void)nPixel;
    return Worker(pGray, pSrc, pThumb, pNi, mean, pLevel, nShare, 1, false);
}
bool ColorGrayNdpi(SCANEYE_WORKER_ARGS, int32_t nFactor) {
    (void)nPixel;
    return Worker(pGray, pSrc, pThumb, pNi, mean, pLevel, nShare, nFactor < 1 ? 1 : nFactor, false);
}

bool Convert200dpiGamma(uint8_t *pGray, const uint8_t *pSrc, uint8_t *pThumb, const NIDATA *pNi, uint8_t *pLevel,
                        uint32_t nShare, int32_t faint) {
    QXTHLOG("%d:[%s:%d] Convert200dpiGamma in\n");
    const bool ok = Driver(pGray, pSrc, pThumb, pNi, pLevel, nShare, 2, faint, ClassId::C200);
    QXTHLOG("%d:[%s:%d] Convert200dpiGamma out\n");
    return ok;
}

bool Convert300dpiGamma(uint8_t *pGray, const uint8_t *pSrc, uint8_t *pThumb, const NIDATA *pNi, uint8_t *pLevel,
                        uint32_t nShare, int32_t faint) {
    QXTHLOG("%d:[%s:%d] Convert300dpiGamma in\n");
    const bool ok = Driver(pGray, pSrc, pThumb, pNi, pLevel, nShare, 3, faint, ClassId::C300);
    QXTHLOG("%d:[%s:%d] Convert300dpiGamma out\n");
    return ok;
}

bool Convert600dpiGamma(uint8_t *pGray, const uint8_t *pSrc, uint8_t *pThumb, const NIDATA *pNi, uint8_t *pLevel,
                        uint32_t nShare, int32_t faint) {
    QXTHLOG("%d:[%s:%d] Convert600dpiGamma in\n");
    const bool ok = Driver(pGray, pSrc, pThumb, pNi, pLevel, nShare, 4, faint, ClassId::C600);
    QXTHLOG("%d:[%s:%d] Convert600dpiGamma out\n");
    return ok;
}

bool ConvertNdpiGamma(uint8_t *pGray, const uint8_t *pSrc, uint8_t *pThumb, const NIDATA *pNi, uint8_t *pLevel,
                      uint32_t nShare, int32_t nFactor, int32_t faint) {
    QXTHLOG("%d:[%s:%d] ConvertNdpiGamma in\n");
    const bool ok = Driver(pGray, pSrc, pThumb, pNi, pLevel, nShare, nFactor < 1 ? 1 : nFactor, faint, ClassId::CN);
    QXTHLOG("%d:[%s:%d] ConvertNdpiGamma out\n");
    return ok;
}

bool Convert100dpiGamma(uint8_t *pGray, const uint8_t *pSrc, uint8_t *pThumb, const NIDATA *pNi, uint8_t *pLevel,
                        uint32_t nShare, int32_t faint) {
    QXTHLOG("%d:[%s:%d] Convert100dpiGamma in\n");
    const bool ok = Driver(pGray, pSrc, pThumb, pNi, pLevel, nShare, 1, faint, ClassId::C100);
    QXTHLOG("%d:[%s:%d] Convert100dpiGamma out\n");
    return ok;
}

}  // namespace scaneye
