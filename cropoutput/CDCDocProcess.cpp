/*
 * CDCDocProcess.cpp - document tests of the crop-deskew output stage.
 *
 * cdcDetectOutOfDocumentCorners: is a corner of the output largely outside
 *   the document? Four right-angled triangles at the image corners are
 *   counted on the output mask (bytes below 2 are padding or background).
 * cdcDetectOutOfImage / cdcDetectOutOfIRImage: per position along a side,
 *   how deep the area outside the scanned image reaches (mask marker, or a
 *   bright IR byte); profile entries are only ever raised.
 * cdcDetectDarkBorder: is a strip along a side dominated by very dark
 *   colours? The strip is reduced to a few hundred pixels and its main
 *   colours are found by background colour detection.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "background/background.h"
#include "core/COMImageProcess.h"
#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropoutput/cropoutput.h"
#include "cropoutput/coPrivate.h"

// Answers questions about an image by counting or measuring pixels, and changes none of them. The
// tests keep no state between calls and don't depend on each other's order. The two profile scans
// merge into an array the caller owns, so several planes can be combined in it. The dark-border
// test runs as a chain: choose a copy size, scale the strip, detect its main colours, then weigh
// the dark ones.
static constexpr const char kLogSource[] = "CDCDocProcess";

/* ---- Out-of-document corners --------------------------------------------- */

int32_t cdcDetectOutOfDocumentCorners(int32_t *pnDoCutCorner, const uint8_t *pbyMask, int32_t nWidth,
                                      int32_t nHeight, int32_t nBytesPerLine, int32_t nCornerSizeX,
                                      int32_t nCornerSizeY, double dAreaRatio) {
    QXLOG(QXLOG_L6, "In\n");
    int32_t result = 1;
    if (pnDoCutCorner == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        QXLOG(QXLOG_L6, "MSGOut: %d\n", -2);
        return -2;
    }
    int32_t flag = 0;
    // Only a null result pointer leaves early. Any other bad argument still reaches the end, so
    // the caller gets a flag of 0 along with -2.
    if (pbyMask == nullptr || nWidth <= 0 || nHeight <= 0 || nBytesPerLine <= 0) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        result = -2;
    } else {
        // The triangle's legs are 10 % longer than the given corner, while the threshold is half
        // of the unenlarged rectangle, scaled by the ratio. A 100 x 100 corner with ratio 0.5
        // gives legs of 110 and T = 4850 >> 1 = 2425 pixels.
        const int32_t legX = static_cast<int32_t>(nCornerSizeX * 1.1 + 0.5);
        const int32_t legY = static_cast<int32_t>(nCornerSizeY * 1.1 + 0.5);
        const int32_t T =
            static_cast<int32_t>(dAreaRatio * 0.97 * nCornerSizeX * nCornerSizeY + 0.5) >> 1;
        if (legX > 0 && legY > 0 && T > 0) {
            // Slope of the long edge in 1/2048 pixel per row, which keeps the row loop in
            // integers. With both legs 110 the step is 2048, so row 0 spans 110 pixels and row 10
            // spans 100.
            const int32_t step = static_cast<int32_t>(static_cast<double>(legX) / legY * 2048 + 0.5);
            // Bit 0 of the index picks the right side, values from 2 the bottom. The first corner
            // that reaches the threshold ends the search.
            for (int32_t corner = 0; corner < 4 && flag == 0; ++corner) {
                const bool bottom = corner >= 2;
                const bool right = (corner & 1) != 0;
                int64_t count = 0;
                for (int32_t r = 0; r < legY && r < nHeight; ++r) {
                    const int32_t row = bottom ? nHeight - 1 - r : r;
                    const uint8_t *line = pbyMask + static_cast<ptrdiff_t>(row) * nBytesPerLine;
                    const int32_t e = legX - static_cast<int32_t>((1024 + static_cast<int64_t>(r) * step) >> 11);
                    if (!right) {
                        const int32_t n = e <= 0 ? 1 : std::min(e, nWidth);
                        for (int32_t x = 0; x < n; ++x) count += line[x] < 2;
                    } else {
                        // A leg wider than the image is cut at column 0, so the count stays inside
                        // the row.
                        const int32_t first = std::max(0, nWidth - e);
                        for (int32_t x = first; x < nWidth; ++x) count += line[x] < 2;
                    }
                }
                if (count >= T) flag = 1;
            }
        }
    }
    *pnDoCutCorner = flag;
    QXLOG(QXLOG_L6, "DoCutCorner=%d\n", flag);
    QXLOG(QXLOG_L6, "MSGOut: %d\n", result);
    return result;
}

/* ---- Out-of-image profiles ------------------------------------------------ */

int32_t cdcDetectOutOfImage(int32_t *pnProfile, const uint8_t *pPlane, int32_t, int32_t nPositions,
                            int32_t nMaxDepth, ptrdiff_t nStepPos, ptrdiff_t nStepIn, uint8_t byMarker) {
    QXLOG(QXLOG_L6, "In\n");
    // An empty side succeeds before the pointers are checked, so null pointers are accepted with
    // it.
    if (nPositions <= 0 || nMaxDepth <= 0) {
        QXLOG(QXLOG_L6, "MSGOut: %d\n", 1);
        return 1;
    }
    if (pnProfile == nullptr || pPlane == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong arg.\n");
        QXLOG(QXLOG_L6, "MSGOut: %d\n", -2);
        return -2;
    }
    // Markers 0 and 255 must match the whole byte; any other marker is a bit pattern that may be
    // set among others. With marker 2 a byte of 3 counts, but 255 does not, although it contains
    // that bit.
    const bool exact = byMarker == 0 || byMarker == 255;
    for (int32_t i = 0; i < nPositions; ++i) {
        // The first step runs along the side, the second inwards. Either may be negative, which
        // lets one loop serve each side of an image; the caller must keep positions and depth
        // within the plane.
        const uint8_t *p = pPlane + nStepPos * i;
        int32_t n = 0;
        while (n < nMaxDepth) {
            const uint8_t v = p[nStepIn * n];
            const bool counts = exact ? v == byMarker : (v != 255 && (v & byMarker) == byMarker);
            if (!counts) break;
            ++n;
        }
        // The caller has to initialise the profile, because a smaller depth never replaces a
        // larger one: an entry of 5 stays 5 after a scan that finds 3.
        pnProfile[i] = std::max(pnProfile[i], n);
    }
    QXLOG(QXLOG_L6, "MSGOut: %d\n", 1);
    return 1;
}

// Walks like cdcDetectOutOfImage, but a byte counts while it is at least 176, and the first darker
// one ends the run. Entries are merged by maximum here too, so a mask scan and an infrared scan
// can fill the same profile in either order.
int32_t cdcDetectOutOfIRImage(int32_t *pnProfile, const uint8_t *pPlane, int32_t nPositions, int32_t nMaxDepth,
                              ptrdiff_t nStepPos, ptrdiff_t nStepIn) {
    QXLOG(QXLOG_L6, "In\n");
    if (nPositions <= 0 || nMaxDepth <= 0) {
        QXLOG(QXLOG_L6, "MSGOut: %d\n", 1);
        return 1;
    }
    if (pnProfile == nullptr || pPlane == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong arg.\n");
        QXLOG(QXLOG_L6, "MSGOut: %d\n", -2);
        return -2;
    }
    for (int32_t i = 0; i < nPositions; ++i) {
        const uint8_t *p = pPlane + nStepPos * i;
        int32_t n = 0;
        while (n < nMaxDepth && p[nStepIn * n] >= 176) ++n;
        pnProfile[i] = std::max(pnProfile[i], n);
    }
    QXLOG(QXLOG_L6, "MSGOut: %d\n", 1);
    return 1;
}

/* ---- Dark-border presence ------------------------------------------------- */

void coDarkBorderCopySize(int32_t nWidth, int32_t nHeight, int32_t nResolutionX, int32_t nResolutionY,
                          int32_t *pnScaledWidth, int32_t *pnScaledHeight) {
    // The longer side counts in units of 50 pixels, the shorter one in inches
    // at its own resolution; a square strip counts both in units of 50.
    double ux = 50, uy = 50;
    // Example at 300 dpi: a 2400 x 60 strip starts with factors 48 and 0.2. The first loop brings
    // 48 down to about 4.81, the second raises 0.2 to 0.39, the third raises that to 0.95, and the
    // copy becomes 240 x 286. The proportions of the strip are not kept.
    if (nWidth > nHeight) uy = nResolutionY;
    else if (nHeight > nWidth) ux = nResolutionX;
    double fx = nWidth / ux, fy = nHeight / uy;
    while (fx >= 6 || fy >= 6) {
        if (fx >= 6) fx *= 0.75;
        if (fy >= 6) fy *= 0.75;
    }
    // Grows a factor below 1 until it reaches 1 or its side has 100 pixels. Width, height and
    // units must be above zero: a zero factor stays zero when multiplied and the loop would not
    // end. cdcDetectDarkBorder checks this before it calls.
    for (;;) {
        const bool gx = fx < 1 && fx * ux / 50 < 2;
        const bool gy = fy < 1 && fy * uy / 50 < 2;
        if (!gx && !gy) break;
        if (gx) fx *= 1.25;
        if (gy) fy *= 1.25;
    }
    while (fx * fy < 4) {
        if (fx < fy) fx *= 1.25;
        else fy *= 1.25;
    }
    *pnScaledWidth = static_cast<int32_t>(fx * ux + 0.5);
    *pnScaledHeight = static_cast<int32_t>(fy * uy + 0.5);
}

// The flag is cleared first, so each later early return means "not dark" whatever its code: 1 for
// one-bit images, 2 for a strip that is too small, negative values for errors.
int32_t cdcDetectDarkBorder(int32_t *pnIsDarkBorder, const uint8_t *pSrc, int32_t nBitsPerSample,
                            int32_t nBytesPerPixel, int32_t nChannelSeq, int32_t nWidth, int32_t nHeight,
                            int32_t nBytesPerLine, int32_t nResolutionX, int32_t nResolutionY) {
    QXLOG(QXLOG_L6, "In\n");
    auto out = [&](int32_t r) {
        QXLOG(QXLOG_L6, "MSGOut: %d\n", r);
        return r;
    };
    if (pnIsDarkBorder == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong arg.\n");
        return out(-2);
    }
    *pnIsDarkBorder = 0;
    if (nBytesPerPixel != 1 && nBytesPerPixel != 3 && nBytesPerPixel != 4) {
        QXLOG(QXLOG_L1, "Error!! Wrong arg.\n");
        return out(-2);
    }
    if (nBitsPerSample == 1) {
        QXLOG(QXLOG_L1, "Warning!! Don't support BW image.\n");
        return out(1);
    }
    if (nBitsPerSample != 8) return out(-4);
    if (nResolutionX < 50 || nResolutionY < 50) {
        QXLOG(QXLOG_L1, "Error!! Wrong resolution, RGBDetectResolution=%d. Continue.\n", 50);
        return out(-4);
    }
    // Each side needs at least 0.16 inch, which is 48 pixels at 300 dpi. The positive sizes tested
    // here are also what the copy-size loops rely on.
    if (pSrc == nullptr || nWidth < static_cast<int32_t>(0.16 * nResolutionX + 0.5) ||
        nHeight < static_cast<int32_t>(0.16 * nResolutionY + 0.5) || nWidth <= 0 || nHeight <= 0 ||
        nBytesPerLine < nWidth * nBytesPerPixel) {
        QXLOG(QXLOG_L1, "Warning!! Too small document.\n");
        return out(2);
    }
    int32_t sw = 0, sh = 0;
    coDarkBorderCopySize(nWidth, nHeight, nResolutionX, nResolutionY, &sw, &sh);
    QXLOG(QXLOG_L5, "Run QXBGPColorDetection with nScaledWidth=%d, nScaledHeight=%d.\n", sw, sh);
    // The copy has one or three channels and no line padding; a fourth source channel is not
    // carried over.
    const int32_t ch = nBytesPerPixel == 1 ? 1 : 3;
    const auto size = qxMulSize(static_cast<size_t>(sw), static_cast<size_t>(sh), static_cast<size_t>(ch));
    QXBlock copy(size);
    if (!copy.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. Continue. AllocatedSize=%u\n",
              static_cast<unsigned>(size.value_or(0)));
        return out(-9);
    }
    int32_t r = comScaleRGB(pSrc, copy.get(), 8, nBytesPerPixel, nChannelSeq, nWidth, nHeight, nBytesPerLine, 0, 0,
                            ch, ch == 1 ? 0 : 1, sw, sh, sw * ch, 0, 0);
    if (r != 1) return out(r);
    BGPParam param{};
    param.lMode = 3;
    param.lPerformanceMode = 2;
    param.byThreshold = 10;
    BGPColorInfo colors[10]{};
    int32_t count = 0;
    r = QXBGPColorDetection(&param, &count, 10, colors, copy.get(), 8, ch, ch == 1 ? 0 : 1, sw, sh, sw * ch, 50, 50,
                            50, 0, nullptr, 0, 0, nullptr, 0);
    if (r < 1) return out(r);
    int32_t flag = 0;
    if (count < 1) {
        QXLOG(QXLOG_L7, "Detect no color. Continue.\n");
    } else {
        int32_t nDark = 0, darkAmt = 0, veryDarkAmt = 0;
        // The table has ten entries, so the loop stops there whatever count was returned.
        for (int32_t i = 0; i < count && i < 10; ++i) {
            // These weights add up to 1024, so white stays 255. A colour of grey 50 adds its share
            // to both sums, one of grey 80 only to the dark sum.
            const int32_t y = (306 * colors[i].RGB[0] + 601 * colors[i].RGB[1] + 117 * colors[i].RGB[2]) >> 10;
            if (y < 96) {
                ++nDark;
                darkAmt += colors[i].lRegionSizeRatio;
            }
            if (y < 64) veryDarkAmt += colors[i].lRegionSizeRatio;
        }
        flag = coIsDarkBorder(nDark, darkAmt, veryDarkAmt);
        r = 1;
    }
    *pnIsDarkBorder = flag;
    QXLOG(QXLOG_L6, "pnIsDarkBorder[0]=%d\n", flag);
    return out(r);
}
