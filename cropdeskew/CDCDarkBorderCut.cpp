/*
 * CDCDarkBorderCut.cpp - the dark-border cut of a card-sized document on an
 * 8-bit analysis image (cdcCutDarkBorder), which the crop decision and the
 * carrier-sheet layer run on the border points they found.
 *
 * Each side of the skewed box is measured on its own (cdcCutBorderIndep):
 * a band of lines inside the border is reduced to cells, and the cut is the
 * depth at which the band turns from a dark rim to light document content.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/cropdeskew.h"

// Measures how many lines to trim from each side of a skewed box so that a dark rim goes while
// light content stays. The entry point checks its input, reduces colour to one luminance plane,
// projects the neighbouring border points onto each side to get a span, and measures top, left,
// right and bottom in turn. Horizontal and vertical sides share one routine through swapped
// strides, extents and angle sign. Cuts collect in a local array and reach the caller's array only
// when no side has failed.
static constexpr const char kLogSource[] = "CDCDocProcess";

namespace {

// Longest run and count of cells in one band line that satisfy `is`.
template <typename F> void RunAndCount(const int32_t *cells, int32_t n, F is, int32_t *pLongest, int32_t *pCount) {
    // Run and total are kept apart because they meet different thresholds: 1, 1, 0, 1 tested for
    // dark gives a longest run of 2 and a count of 3.
    int32_t run = 0, longest = 0, count = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (is(cells[i])) {
            ++count;
            longest = std::max(longest, ++run);
        } else {
            run = 0;
        }
    }
    *pLongest = longest;
    *pCount = count;
}

}  // namespace

// Builds a deskewed band with one row per depth line and one cell per position along the side,
// cleans it by morphology, then walks inward from the start depth. The pixel and line steps decide
// which image axis counts as "along". Returns 1 on success, even for a cut of 0, and a negative
// code otherwise.
int32_t cdcCutBorderIndep(int32_t nSide, int32_t *pnCutLength, const uint8_t *pLum, double dAngle,
                          int32_t nBorderAlong, int32_t nBorderAcross, int32_t nRangeBeg, int32_t nRangeEnd,
                          int32_t nStartDepth, int32_t nDirection, ptrdiff_t nPixelStep, ptrdiff_t nLineStep,
                          int32_t nExtentAlong, int32_t nDepthLines, int32_t nExtentAcross, int32_t nFixedBits,
                          int32_t nCloseCount, int32_t nOpenCount, int32_t nRunThreshold, int32_t nAreaThreshold,
                          int32_t nMaxCut, int32_t nMinLightLines) {
    QXLOG(QXLOG_L6, "In\n");
    auto out = [&](int32_t r) {
        QXLOG(QXLOG_L6, "MSGOut: %d\n", r);
        return r;
    };
    // Margins can use up the whole span of a small box, so an empty range is a success with no
    // cut; an error here would make the caller abandon the remaining sides.
    if (nRangeBeg >= nRangeEnd) {
        QXLOG(QXLOG_L1, "Small image. Skip the procedure.\n");
        if (pnCutLength) *pnCutLength = 0;
        return out(1);
    }
    if (nSide < 0 || nSide > 3 || pnCutLength == nullptr || pLum == nullptr || nPixelStep == 0 || nLineStep == 0 ||
        nExtentAlong <= 0 || nDepthLines <= 0 || nExtentAcross <= 0 || nExtentAcross <= nDepthLines ||
        nOpenCount < nCloseCount || nCloseCount < 0 || nFixedBits < 1 || nFixedBits > 30 ||
        static_cast<int64_t>(nRangeEnd) - nRangeBeg > (1 << 24)) {
        QXLOG(QXLOG_L1, "Error!! Wrong arg.\n");
        return out(-2);
    }
    const int32_t len = nRangeEnd - nRangeBeg;
    // The frame is at least one cell wide even without opening, since the cross reads one cell
    // beyond each edge of the band.
    const int32_t e = std::max(nOpenCount, 1);
    const int32_t bw = len + 2 * e, bh = nDepthLines + 2 * e;
    const auto cellsSize = qxMulSize(static_cast<size_t>(bw), static_cast<size_t>(bh), sizeof(int32_t));
    QXBlock band(cellsSize), work(cellsSize);
    if (!band.ok() || !work.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<unsigned>(cellsSize.value_or(0)));
        return out(-9);
    }
    auto *cells = reinterpret_cast<int32_t *>(band.get());
    auto *copy = reinterpret_cast<int32_t *>(work.get());
    // 128 marks a cell with no image pixel behind it. The passes write only inside the band, so
    // the frame keeps this value throughout.
    for (size_t i = 0; i < static_cast<size_t>(bw) * bh; ++i) cells[i] = 128;
    auto at = [&](int32_t *c, int32_t k, int32_t x) -> int32_t & {
        return c[static_cast<size_t>(k + e) * bw + static_cast<size_t>(x + e)];
    };
    const int64_t one = int64_t(1) << nFixedBits;
    // Slope of the border in fixed point. With nFixedBits 12 and dAngle -2, t is 143, so 200
    // positions past the border point the line has moved (200 * 143 + 2048) >> 12 = 7 lines.
    const int64_t t = static_cast<int64_t>(static_cast<double>(one) * std::tan(-dAngle * 0.01745329) + 0.5);
    for (int32_t x = nRangeBeg; x < nRangeEnd; ++x) {
        if (x < 0 || x >= nExtentAlong) continue;
        const int64_t yx = nBorderAcross + (((static_cast<int64_t>(x) - nBorderAlong) * t + (one >> 1)) >> nFixedBits);
        for (int32_t k = 0; k < nDepthLines; ++k) {
            const int64_t y = yx + static_cast<int64_t>(k) * nDirection;
            if (y < 0 || y >= nExtentAcross) continue;
            at(cells, k, x - nRangeBeg) = pLum[y * nLineStep + static_cast<int64_t>(x) * nPixelStep] < 101 ? 1 : 0;
        }
    }
    // Five-cell cross morphology, each pass reading a copy of the band.
    auto pass = [&](bool dilate) {
        std::memcpy(copy, cells, static_cast<size_t>(bw) * bh * sizeof(int32_t));
        for (int32_t k = 0; k < nDepthLines; ++k)
            for (int32_t x = 0; x < len; ++x) {
                const int32_t c = at(copy, k, x), l = at(copy, k, x - 1), r = at(copy, k, x + 1);
                const int32_t u = at(copy, k - 1, x), d = at(copy, k + 1, x);
                const int32_t o = c | l | r | u | d;
                // Dilation ORs the bits, so dark next to unknown becomes 129 and keeps both marks.
                // Erosion clears a cell only for a real 0 in its cross; 128 is non-zero, so the
                // image edge does not eat into a dark rim.
                at(cells, k, x) = dilate ? o : ((c == 0 || l == 0 || r == 0 || u == 0 || d == 0) ? 0 : o);
            }
    };
    for (int32_t i = 0; i < nCloseCount; ++i) pass(true);
    for (int32_t i = 0; i < nCloseCount; ++i) pass(false);
    // Eroding before dilating removes dark specks too thin to hold the cross. The reverse order
    // would fill light gaps instead.
    for (int32_t i = 0; i < nOpenCount; ++i) pass(false);
    for (int32_t i = 0; i < nOpenCount; ++i) pass(true);
    // A cell of 128 passes both tests, so a missing pixel breaks neither a light nor a dark run;
    // 129 is dark only.
    auto light = [](int32_t v) { return (v & 0x7F) == 0; };
    auto dark = [](int32_t v) { return (v & 0x81) != 0; };
    const int32_t sd = std::clamp(nStartDepth, 0, nDepthLines);
    int32_t lightLines = 0;
    for (int32_t k = nDepthLines - 1; k >= sd; --k) {
        int32_t longest, count;
        RunAndCount(&at(cells, k, 0), len, light, &longest, &count);
        // A cut needs evidence of light content further in. With too few such lines the cut stays
        // 0, so a document that is dark all through is not trimmed.
        if (longest >= nRunThreshold) ++lightLines;
    }
    int32_t cut = 0;
    if (lightLines >= nMinLightLines) {
        int32_t lastRecorded = 0, walked = 0;
        bool ended = false;
        for (int32_t k = sd; k < nDepthLines; ++k) {
            int32_t longest, count;
            RunAndCount(&at(cells, k, 0), len, dark, &longest, &count);
            if (longest < nRunThreshold) {
                ended = true;
                break;
            }
            ++walked;
            // A long dark run keeps the walk going, but only a line with enough dark cells in
            // total moves the recorded depth.
            if (count >= nAreaThreshold) lastRecorded = k - sd + 1;
        }
        int32_t depth;
        if (lastRecorded > 0) depth = sd + lastRecorded;
        else if (ended) depth = walked == 0 ? 0 : sd + walked;
        else depth = nDepthLines;
        if (depth > 0) {
            cut = depth - 1;
            // In that case an nOpenCount of 2 turns 19 into 17. The reduction is skipped when it
            // would go below zero.
            if (cut - nOpenCount >= 0) cut -= nOpenCount;
            cut = std::min(cut, nMaxCut);
        }
    }
    *pnCutLength = cut;
    QXLOG(QXLOG_L6, "pnCutLength[0]: %d\n", cut);
    QXLOG(QXLOG_L9, "In: Free memory-pnPosMem=%p\n", static_cast<void *>(band.get()));
    QXLOG(QXLOG_L9, "In: Free memory-pnMorphMem=%p\n", static_cast<void *>(work.get()));
    return out(1);
}

// Sizes are written only when 1 is returned; 2 means a null or too small image or a short stride.
// With nMode 0 all four sides are measured and pnDoCutSide may be null; otherwise a zero flag
// leaves that side's cut at 0.
int32_t cdcCutDarkBorder(int32_t nMode, const uint8_t *pImage, int32_t nBitsPerSample, int32_t nBytesPerPixel,
                         int32_t nChannelSeq, int32_t nWidth, int32_t nHeight, int32_t nBytesPerLine, int32_t nXRes,
                         int32_t nYRes, double dAngle, int32_t *pnBorderX, int32_t *pnBorderY,
                         const int32_t *pnDoCutSide, int32_t *pnDoCutSize, int32_t nFixedBits) {
    QXLOG(QXLOG_L5, "In\n");
    auto out = [&](int32_t r) {
        QXLOG(QXLOG_L5, "MSGOut: %d\n", r);
        return r;
    };
    if (pnDoCutSize == nullptr || (nMode && pnDoCutSide == nullptr) || pnBorderX == nullptr || pnBorderY == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong arg.\n");
        return out(-2);
    }
    if (nBitsPerSample != 8 || (nBytesPerPixel != 1 && nBytesPerPixel != 3 && nBytesPerPixel != 4) ||
        nChannelSeq < 0 || nChannelSeq > 5 || nXRes < 50 || nYRes < 50) {
        QXLOG(QXLOG_L1, "Warning!! Not support values.\n");
        return out(-4);
    }
    if (pImage == nullptr || nWidth < static_cast<int32_t>(0.8f * static_cast<float>(nXRes) + 0.5f) ||
        nHeight < static_cast<int32_t>(0.8f * static_cast<float>(nYRes) + 0.5f) ||
        nBytesPerLine < nWidth * nBytesPerPixel) {
        QXLOG(QXLOG_L1, "Warning!! Too small document.\n");
        return out(2);
    }
    enum { kT = 0, kL = 1, kR = 2, kB = 3 };
    const int32_t *X = pnBorderX, *Y = pnBorderY;
    const bool horizShort = X[kR] - X[kL] < static_cast<int32_t>(5.0 * nXRes + 0.5);
    const bool vertShort = Y[kB] - Y[kT] < static_cast<int32_t>(6.0 * nYRes + 0.5);
    struct Params {
        int32_t run, area, margin, open, startDepth, depth, maxCut, minLight;
    };
    // R is the resolution along the side, Rc across it. With both at 200, a short side uses run
    // 140, area 360 and margin 60, a long one 300, 800 and 160; either way the cut is limited to
    // 32 lines and needs 16 light ones.
    auto params = [](bool isShort, double R, double Rc) {
        const double run = isShort ? 0.7 : 1.5, area = isShort ? 1.8 : 4.0, margin = isShort ? 0.3 : 0.8;
        return Params{static_cast<int32_t>(run * R + 0.5),         static_cast<int32_t>(area * R + 0.5),
                      static_cast<int32_t>(margin * R + 0.5),      static_cast<int32_t>(0.008 * R + 0.5),
                      static_cast<int32_t>(0.036 * Rc + 0.5),      static_cast<int32_t>(0.4 * Rc + 0.5),
                      static_cast<int32_t>(0.16 * Rc + 0.5),       static_cast<int32_t>(0.08 * Rc + 0.5)};
    };
    const Params ph = params(horizShort, nXRes, nYRes), pv = params(vertShort, nYRes, nXRes);
    QXBlock lumBlock;
    const uint8_t *lum = pImage;
    ptrdiff_t lumBpl = nBytesPerLine;
    if (nBytesPerPixel != 1) {
        int32_t pos[4];
        const int32_t r = coGetChannelPositions(nBytesPerPixel, nChannelSeq, pos);
        if (r <= 0) return out(r);
        const auto size = qxMulSize(static_cast<size_t>(nWidth), static_cast<size_t>(nHeight));
        if (!lumBlock.take(size)) {
            QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<unsigned>(size.value_or(0)));
            return out(-9);
        }
        for (int32_t y = 0; y < nHeight; ++y) {
            const uint8_t *p = pImage + static_cast<ptrdiff_t>(y) * nBytesPerLine;
            uint8_t *o = lumBlock.get() + static_cast<size_t>(y) * static_cast<size_t>(nWidth);
            // The weights sum to 1023, so a pixel with 255 in all three channels gives 254.
            for (int32_t x = 0; x < nWidth; ++x, p += nBytesPerPixel)
                o[x] = static_cast<uint8_t>(std::min(255, (306 * p[pos[0]] + 601 * p[pos[1]] + 116 * p[pos[2]]) >> 10));
        }
        lum = lumBlock.get();
        lumBpl = nWidth;
    }
    const double s = std::sin(-dAngle * 0.01745329), c = std::cos(dAngle * 0.01745329);
    const double sl = -s;   // the left and right sides read the plane transposed with the angle negated
    // Projections of the neighbouring border points onto each side's line.
    auto rangeH = [&](int32_t own) {
        // Foot of the perpendicular from the left border point on this side's line, moved inward
        // to keep the corner out. At angle 0 a box from 100 to 1000 at resolution 200 gives the
        // range 160 to 940.
        const int32_t beg = static_cast<int32_t>((Y[kL] - Y[own]) * s * c + X[kL] * c * c + X[own] * s * s + 0.5) + ph.margin;
        const int32_t end = static_cast<int32_t>((Y[kR] - Y[own]) * s * c + X[own] * s * s + X[kR] * c * c + 0.5) - ph.margin;
        return std::pair<int32_t, int32_t>(beg, end);
    };
    auto rangeV = [&](int32_t own) {
        const int32_t beg = static_cast<int32_t>((X[kT] - X[own]) * sl * c + Y[kT] * c * c + Y[own] * sl * sl + 0.5) + pv.margin;
        const int32_t end = static_cast<int32_t>((X[kB] - X[own]) * sl * c + Y[own] * sl * sl + Y[kB] * c * c + 0.5) - pv.margin;
        return std::pair<int32_t, int32_t>(beg, end);
    };
    int32_t cut[4] = {0, 0, 0, 0};
    static constexpr int32_t kOrder[4] = {kT, kL, kR, kB};
    for (int32_t side : kOrder) {
        if (nMode && pnDoCutSide[side] == 0) continue;
        const bool horiz = side == kT || side == kB;
        const int32_t dir = (side == kT || side == kL) ? 1 : -1;
        const Params &p = horiz ? ph : pv;
        const auto range = horiz ? rangeH(side) : rangeV(side);
        // For left and right, a step of lumBpl moves along the side and a step of 1 across it, so
        // border coordinates and extents must be swapped together with the steps.
        const int32_t r = horiz ? cdcCutBorderIndep(side, &cut[side], lum, dAngle, X[side], Y[side], range.first,
                                                    range.second, p.startDepth, dir, 1, lumBpl, nWidth, p.depth,
                                                    nHeight, nFixedBits, 0, p.open, p.run, p.area, p.maxCut,
                                                    p.minLight)
                                : cdcCutBorderIndep(side, &cut[side], lum, -dAngle, Y[side], X[side], range.first,
                                                    range.second, p.startDepth, dir, lumBpl, 1, nHeight, p.depth,
                                                    nWidth, nFixedBits, 0, p.open, p.run, p.area, p.maxCut,
                                                    p.minLight);
        if (r < 1) {
            if (lumBlock.ok()) QXLOG(QXLOG_L9, "In: Free memory-pLumPtr=%p\n", static_cast<void *>(lumBlock.get()));
            return out(r);
        }
    }
    if (lumBlock.ok()) QXLOG(QXLOG_L9, "In: Free memory-pLumPtr=%p\n", static_cast<void *>(lumBlock.get()));
    for (int32_t i = 0; i < 4; ++i) {
        pnDoCutSize[i] = cut[i];
        QXLOG(QXLOG_L5, "pnDoCutSize[%d]: %d\n", i, cut[i]);
    }
    return out(1);
}
