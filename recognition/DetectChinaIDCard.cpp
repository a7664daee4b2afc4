/*
 * DetectChinaIDCard.cpp - tells whether an image shows one side of a Chinese
 * resident identity card, and which.
 *
 * The image is reduced to at most 500 pixels on its longer side and turned
 * to gray; dark print is separated from the card background with one
 * threshold per quadrant and grown by four 3x3 dilations; the share of print
 * is then measured in fixed rectangles where the front (9) or the rear (14)
 * has, or has not, print. Each side is tried upright and turned by 180
 * degrees. Images whose reduced size cannot hold the rectangles are not
 * cards.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/COMImageProcess.h"
#include "core/Public.h"
#include "core/QXBlock.h"
#include "recognition/DetectChinaIDCardLib.h"
#include "recognition/RCGLib.h"

// Recognises the card by where print lies, not by reading it. DetectChinaIDCardMain reduces the
// page, makes it gray, marks print as 255 in a mask, clears single specks, thickens the print and
// compares its share in fixed rectangles with a table of limits. These steps depend on each other:
// the rectangles are pixel positions in the reduced image, and the limits apply to print that has
// already been thickened. The front is tried first and the rear only if the front fails. The
// caller learns just card or no card; which side it was goes to the log.
static constexpr const char kLogSource[] = "DetectChinaIDCard";

namespace {

// Corners are inclusive, so x0 = 40 to x1 = 165 covers 126 columns. mapValue is only the gray
// level of the rectangle in the debug picture.
struct Rect {
    int32_t x0, y0, x1, y1;
    uint8_t mapValue;
};

// The order matters: entry i is judged by entry i of the rule table, so both tables must be
// changed together. On the front the first seven rectangles must hold print and the last two must
// be nearly empty.
constexpr Rect kFront[9] = {
    {40, 42, 165, 66, 50},    {40, 79, 222, 105, 75},   {40, 118, 264, 143, 100},
    {40, 159, 306, 186, 125}, {40, 259, 156, 283, 150}, {177, 261, 446, 285, 175},
    {320, 44, 472, 238, 200}, {246, 18, 319, 103, 225}, {47, 223, 283, 244, 250},
};
// On the rear the first eleven must hold print and the last three must be nearly empty.
constexpr Rect kRear[14] = {
    {39, 39, 103, 106, 32},    {162, 28, 431, 61, 48},    {151, 87, 188, 127, 64},   {216, 87, 250, 127, 80},
    {282, 87, 313, 127, 96},   {348, 87, 377, 127, 112},  {413, 87, 447, 127, 128},  {123, 231, 189, 247, 144},
    {210, 231, 328, 248, 160}, {123, 272, 191, 290, 176}, {210, 272, 408, 290, 192}, {24, 152, 106, 294, 208},
    {129, 153, 285, 203, 224}, {423, 147, 478, 292, 240},
};
// Thresholds: > for the sides that must hold print, < for those that must not.
struct Rule {
    double limit;
    bool above;
};
constexpr Rule kFrontRule[9] = {{0.5, true}, {0.4, true}, {0.5, true}, {0.5, true}, {0.7, true},
                                {0.7, true}, {0.3, true}, {0.3, false}, {0.3, false}};
constexpr Rule kRearRule[14] = {{0.8, true}, {0.7, true}, {0.8, true}, {0.8, true}, {0.7, true},
                                {0.8, true}, {0.8, true}, {0.7, true}, {0.8, true}, {0.7, true},
                                {0.8, true}, {0.3, false}, {0.4, false}, {0.3, false}};
// One more than the largest corner in the tables, x1 = 478 and y1 = 294, both on the rear. Measure
// and PaintMap do not check bounds, so a rectangle that reaches further needs larger values here.
constexpr int32_t kMinWidth = 479, kMinHeight = 295;

// Averages of print pixels in each rectangle, upright or turned by 180
// degrees about the image centre.
template <size_t N>
void Measure(const uint8_t *mask, int32_t w, int32_t h, const Rect (&rects)[N], bool turned, double (&avg)[N]) {
    for (size_t i = 0; i < N; ++i) {
        Rect r = rects[i];
        // The corners swap roles so that x0 stays below x1. In an image 500 wide, columns 40 to
        // 165 become 334 to 459.
        if (turned) r = {w - 1 - r.x1, h - 1 - r.y1, w - 1 - r.x0, h - 1 - r.y0, r.mapValue};
        int64_t count = 0;
        for (int32_t y = r.y0; y <= r.y1; ++y)
            for (int32_t x = r.x0; x <= r.x1; ++x) count += mask[static_cast<size_t>(y) * static_cast<size_t>(w) + x] == 255;
        // A share from 0 to 1: the first front rectangle has 126 * 25 = 3150 pixels, so 1600 of
        // print give 0.508 and just pass the limit of 0.5.
        avg[i] = static_cast<double>(count) /
                 static_cast<double>(static_cast<int64_t>(r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1));
    }
}

// Every rule must hold, and both comparisons are strict: a share equal to its limit fails in
// either direction.
template <size_t N>
bool Passes(const double (&avg)[N], const Rule (&rules)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (rules[i].above ? !(avg[i] > rules[i].limit) : !(avg[i] < rules[i].limit)) return false;
    return true;
}

// Draws the rectangles for the debug picture only; the decision does not read these maps.
template <size_t N>
void PaintMap(uint8_t *map, int32_t w, const Rect (&rects)[N]) {
    for (const Rect &r : rects)
        for (int32_t y = r.y0; y <= r.y1; ++y) memset(map + static_cast<size_t>(y) * static_cast<size_t>(w) + r.x0, r.mapValue,
                                                      static_cast<size_t>(r.x1 - r.x0 + 1));
}

// Rectangles are numbered from 1 in the log but from 0 in the tables.
void LogAverages(const char *name, const double *avg, int32_t n) {
    for (int32_t i = 0; i < n; ++i) WriteDebugLog(1, "", "", "%s[%d] = %f\n", name, i + 1, avg[i]);
}

}  // namespace

// Reads and writes packed pixels without row padding, so a source with a wider stride must be
// packed first. Any depth other than 8 is read as three bytes per pixel. The return value is 0
// even when a null pointer or an empty size makes it do nothing.
int32_t DQColor2Gray(uint8_t *dst, const uint8_t *src, int32_t wR, int32_t wG, int32_t wB, int32_t lBitsPerPixel,
                     int32_t filter, int32_t pixels, int32_t lines) {
    QXLOG(1, "In: filter=%d, lines=%d, pixels=%d\n", filter, lines, pixels);
    if (dst == nullptr || src == nullptr || pixels <= 0 || lines <= 0) return 0;
    const size_t n = static_cast<size_t>(pixels) * static_cast<size_t>(lines);
    if (lBitsPerPixel == 8) {
        memcpy(dst, src, n);
        QXLOG(1, "Out: Success - 8 bit input so bypass\n");
        return 0;
    }
    // A filter other than 0 picks one channel and ignores the weights. With filter 0 and weights
    // 3, 6, 1, a pixel of 200, 100, 50 gives (600 + 600 + 50) / 10 = 125.
    const int32_t sum = wR + wG + wB;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t *p = src + 3 * i;
        int32_t v;
        if (filter == 3)
            v = p[2];
        else if (filter == 2)
            v = p[1];
        else if (filter != 0)
            v = p[0];
        else if (wR == 3 && wG == 6 && wB == 1)
            v = (3 * p[0] + 6 * p[1] + p[2]) / 10;
        else if (wR == 1 && wG == 0 && wB == 0)
            v = p[0];
        else if (wR == 0 && wG == 1 && wB == 0)
            v = p[1];
        else if (wR == 0 && wG == 0 && wB == 1)
            v = p[2];
        else
            v = sum == 0 ? 0 : (wR * p[0] + wG * p[1] + wB * p[2]) / sum;   // weights of sum 0 mean nothing: gray 0
        // Weights of mixed sign can push the quotient outside a byte, hence the clamp.
        dst[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
    QXLOG(1, "Out: Success\n");
    return 0;
}

// One factor serves both sides and keeps the proportions: 2000 by 1260 gives f = 4 and 500 by 315,
// large enough for the rectangles, while 1000 by 580 ends at 500 by 290 and is too low. Images of
// up to 500 pixels keep their size, as f stays 1.
int32_t cidReducedSize(int32_t width, int32_t height, int32_t *pW, int32_t *pH) {
    const int32_t L = height >= width ? height : width;
    double f = 1.0;
    if (L > 500) {
        f = L / 500.0;
        if (f > 20.0) f = 10.0;
    }
    *pW = static_cast<int32_t>(std::floor(width / f));
    *pH = static_cast<int32_t>(std::floor(height / f));
    return 1;
}

// Gives each quadrant its own threshold, so that uneven light across the card does not turn a
// darker part into print. Print becomes 255 and everything else 0.
void cidQuadrantThreshold(const uint8_t *gray, uint8_t *mask, int32_t w, int32_t h) {
    const int32_t hW = w / 2, hH = h / 2;
    // Ranges are inclusive and do not overlap: a width of 500 splits into 0 to 250 and 251 to 499.
    // In an image one pixel wide the right half is empty, which the count test below skips.
    const int32_t qx[4][2] = {{0, hW}, {hW + 1, w - 1}, {0, hW}, {hW + 1, w - 1}};
    const int32_t qy[4][2] = {{0, hH}, {0, hH}, {hH + 1, h - 1}, {hH + 1, h - 1}};
    for (int q = 0; q < 4; ++q) {
        uint32_t bins[256] = {};
        double sum = 0, count = 0;
        for (int32_t y = qy[q][0]; y <= qy[q][1] && y < h; ++y)
            for (int32_t x = qx[q][0]; x <= qx[q][1] && x < w; ++x) {
                const uint8_t v = gray[static_cast<size_t>(y) * static_cast<size_t>(w) + x];
                ++bins[v];
                sum += v;
                ++count;
            }
        if (count == 0) continue;
        const int32_t mean = static_cast<int32_t>(std::floor(sum / count));
        // Print must be at least 30 levels darker than the quadrant's mean. In a quadrant with a
        // mean below 30 the threshold is negative and nothing becomes print.
        const int32_t T = mean - 30;
        int32_t th = T, candidate = T;
        // If level T still holds many pixels, it lies within the background, so the threshold
        // moves down to the first level with fewer than 80. With a mean of 200, T is 170; if that
        // level is crowded and 150 is the first sparse one, the threshold is 150. The limits are
        // absolute pixel counts and so depend on the size of the reduced image.
        if (T >= 0 && bins[T] >= 81) {
            for (int32_t v = mean - 31; v >= 1; --v)
                if (bins[v] < 80) {
                    th = candidate = v;
                    break;
                }
        }
        // For dark candidates the search starts again at T with a looser limit. With T = 80
        // holding 100 pixels and level 70 the first under 80, the candidate is 70; since 100 is
        // below 120, the threshold goes back up to 80. If no level qualifies, the earlier
        // threshold stands.
        if (candidate < 90 && T > 0)
            for (int32_t u = T; u >= 1; --u)
                if (bins[u] < 120) {
                    th = u;
                    break;
                }
        for (int32_t y = qy[q][0]; y <= qy[q][1] && y < h; ++y)
            for (int32_t x = qx[q][0]; x <= qx[q][1] && x < w; ++x) {
                const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + x;
                mask[i] = gray[i] < th ? 255 : 0;
            }
    }
}

// Returns 1 for a card, 0 for no card, and otherwise an error code. plStatus is not written, so
// the return value is all the caller gets.
int32_t DetectChinaIDCardMain(const uint8_t *pSrc, int32_t lWidth, int32_t lHeight, uint16_t lResolution,
                              int64_t *plStatus, const NIDATA *pNi) {
    (void)plStatus;
    if (lWidth < 0 || lHeight < 0 || pSrc == nullptr || pNi == nullptr) return ERR_BADVALUE;
    const uint8_t mode = pNi->InImage.ScanMode;
    // The depth must be the mode's: gray pages 8 bits, colour pages 24.
    if (!(mode == QX_MODE_GRAY && pNi->InImage.BitsPerPixel == 8) &&
        !(mode == QX_MODE_RGB && pNi->InImage.BitsPerPixel == 24))
        return ERR_NOTSUPPORT;
    const int32_t channels = mode == QX_MODE_RGB ? 3 : 1;
    const int32_t dumpMode = mode == QX_MODE_RGB ? 4 : 2;
    // Rows are the record's stride apart, or packed when it says less.
    const int64_t rowBytes = std::max<int64_t>(static_cast<int64_t>(channels) * lWidth, pNi->InImage.BytesPerLine);
    // The stride is passed to QXScaling as int32_t, so larger values are refused here.
    if (rowBytes > INT32_MAX) return ERR_BADVALUE;
    DebugSaveImage(0, pSrc, lWidth, lHeight, rowBytes, dumpMode, lResolution, lResolution, "DetectChinaIDCardMain_in.tif");
    int32_t nW = 0, nH = 0;
    cidReducedSize(lWidth, lHeight, &nW, &nH);
    // The rectangles need a reduced image of 479 by 295 pixels: anything
    // smaller (portrait or small images) is no card, and nothing is read.
    if (nW < kMinWidth || nH < kMinHeight) {
        WriteDebugLog(1, "", "", "It's not China ID Card!\n");
        return 0;
    }
    const auto area = qxMulSize(static_cast<size_t>(nW), static_cast<size_t>(nH));
    // dil1 and dil2 take turns as source and target of the dilations. The colour block stays empty
    // here, because only colour pages need it.
    QXBlock gray(area), mask(area), dil1(area), dil2(area), frontMap(area), rearMap(area), colour;
    if (!gray.ok() || !mask.ok() || !dil1.ok() || !dil2.ok() || !frontMap.ok() || !rearMap.ok()) {
        WriteDebugLog(1, "", "", "\n<=Out %s <DetectChinaIDCard>(Low memory!-Allocate(ucp50dpiGrayImg) fail!)\n[%s:%d]  \n",
                      __func__, kLogSource, __LINE__);
        return ERR_LOWMEMORY;
    }
    if (channels == 3) {
        if (!colour.take(qxMulSize(*area, 3))) {
            WriteDebugLog(1, "", "", "\n<=Out %s <DetectChinaIDCard>(Low memory!-Allocate(ucp50dpiColorImg) fail!)\n[%s:%d]  \n",
                          __func__, kLogSource, __LINE__);
            return ERR_LOWMEMORY;
        }
        uint8_t *dst = colour.get();
        // The scaled rows are written 3 * nW bytes apart, without padding, which is the packed
        // layout DQColor2Gray needs.
        const int32_t r = QXScaling(pSrc, lWidth, lHeight, static_cast<int32_t>(rowBytes), 4, &dst, nW, nH, 3 * nW, 4, 24,
                                    QXSCALE_BILINEAR);
        if (r != 0) {
            WriteDebugLog(1, "", "", "[%s:%d] %s out(QXScaling fail! Error:%d): \n", kLogSource, __LINE__, kLogSource, r);
            return r;
        }
        DebugSaveImage(0, dst, nW, nH, 3 * nW, 4, lResolution, lResolution, "DetectChinaIDCard_50dpi_Scaling_Raw_2.tif");
        DQColor2Gray(gray.get(), dst, 3, 6, 1, 24, 0, nW, nH);
    } else {
        uint8_t *dst = gray.get();
        const int32_t r = QXScaling(pSrc, lWidth, lHeight, static_cast<int32_t>(rowBytes), 2, &dst, nW, nH, nW, 2, 8,
                                    QXSCALE_BILINEAR);
        if (r != 0) return r;
    }
    DebugSaveImage(0, gray.get(), nW, nH, nW, 2, lResolution, lResolution, "DetectChinaIDCard_ucp50dpiGrayImg.tif");

    uint8_t *m = mask.get();
    cidQuadrantThreshold(gray.get(), m, nW, nH);
    DebugSaveImage(0, m, nW, nH, nW, 2, lResolution, lResolution, "DetectChinaIDCard_ucp50dpiGrayImg_Filter_1.tif");
    // Clears print pixels with no print above, below, left or right; diagonal neighbours do not
    // save them. Left in place, a single speck would grow into a 9 by 9 block. Working in place
    // does no harm, since a cleared pixel had no neighbour whose test could change. The outermost
    // rows and columns are left out because their neighbours would lie outside the mask.
    for (int32_t y = 1; y < nH - 1; ++y)
        for (int32_t x = 1; x < nW - 1; ++x) {
            uint8_t *p = m + static_cast<size_t>(y) * static_cast<size_t>(nW) + x;
            if (*p == 255 && p[-1] == 0 && p[1] == 0 && p[-nW] == 0 && p[nW] == 0) *p = 0;
        }
    DebugSaveImage(0, m, nW, nH, nW, 2, lResolution, lResolution, "DetectChinaIDCard_ucp50dpiGrayImg_Filter.tif");
    // BinaryErode3x3 with a last argument of 0 acts as the dilation of print here. Each pass adds
    // one pixel on every side, so after four a stroke one pixel wide is nine wide and nearby
    // strokes merge into blocks.
    BinaryErode3x3(m, nW, nH, dil1.get(), nW, nH, 0);
    DebugSaveImage(0, dil1.get(), nW, nH, nW, 2, lResolution, lResolution, "DetectChinaIDCard_Dilation_aftersobel_1.tif");
    BinaryErode3x3(dil1.get(), nW, nH, dil2.get(), nW, nH, 0);
    DebugSaveImage(0, dil2.get(), nW, nH, nW, 2, lResolution, lResolution, "DetectChinaIDCard_Dilation_aftersobel_2.tif");
    BinaryErode3x3(dil2.get(), nW, nH, dil1.get(), nW, nH, 0);
    DebugSaveImage(0, dil1.get(), nW, nH, nW, 2, lResolution, lResolution, "DetectChinaIDCard_Dilation_aftersobel_3.tif");
    BinaryErode3x3(dil1.get(), nW, nH, dil2.get(), nW, nH, 0);
    DebugSaveImage(0, dil2.get(), nW, nH, nW, 2, lResolution, lResolution, "DetectChinaIDCard_Dilation_aftersobel_4.tif");
    // The fourth pass wrote to dil2. Adding or removing a single pass would leave the final result
    // in dil1 instead.
    const uint8_t *print = dil2.get();

    int32_t isFront = 0, isRear = 0;
    PaintMap(frontMap.get(), nW, kFront);
    DebugSaveImage(0, frontMap.get(), nW, nH, nW, 2, lResolution, lResolution,
                   "DetectChinaIDCard_ucp50dpiGrayImg_ROI_ChinaIDCard_frontside.tif");
    double front[9], rear[14];
    Measure(print, nW, nH, kFront, false, front);
    // The turned shares overwrite the upright ones, and the test below judges whichever were
    // measured last. If both attempts fail, the log at the end shows the turned shares.
    if (!Passes(front, kFrontRule)) Measure(print, nW, nH, kFront, true, front);
    if (Passes(front, kFrontRule)) {
        isFront = 1;
        WriteDebugLog(1, "", "", "Str\\\\\\\\\\\\\\\\\\\\n");
        LogAverages("ID_Front_Avg", front, 9);
        WriteDebugLog(1, "", "", "IsChinaIDCardFrontSide = %d\n", 1);
        WriteDebugLog(1, "", "", "IsChinaIDCardRearSide = %d\n", 0);
        WriteDebugLog(1, "", "", "\\\\End\\\\\\\\\\\\\\\\\\\\n");
    } else {
        PaintMap(rearMap.get(), nW, kRear);
        DebugSaveImage(0, rearMap.get(), nW, nH, nW, 2, lResolution, lResolution,
                       "DetectChinaIDCard_ucp50dpiGrayImg_ROI_ChinaIDCard_rearside.tif");
        // Upright comes first and a match ends the loop, so a card that fits upright is not
        // measured again. As with the front, the array keeps only the last attempt.
        for (bool turned : {false, true}) {
            Measure(print, nW, nH, kRear, turned, rear);
            if (!Passes(rear, kRearRule)) continue;
            isRear = 1;
            WriteDebugLog(1, "", "", turned ? "Str\\\\\\\\\\\\\\\\\\\n" : "Str\\\\\\\\\\\\\\\\\\\\");
            WriteDebugLog(1, "", "", "\n");
            LogAverages("ID_Rear_Avg", rear, 14);
            WriteDebugLog(1, "", "", "IsChinaIDCardFrontSide = %d\n", 0);
            WriteDebugLog(1, "", "", "IsChinaIDCardRearSide = %d\n", 1);
            WriteDebugLog(1, "", "", "\\\\End\\\\\\\\\\\\\\\\\\\\n");
            break;
        }
        if (!isRear) {
            WriteDebugLog(1, "", "", "Str\\\\\\\\\\\\\\\\\\\n");
            WriteDebugLog(1, "", "", "\n");
            LogAverages("ID_Front_Avg", front, 9);
            LogAverages("ID_Rear_Avg", rear, 14);
            WriteDebugLog(1, "", "", "IsChinaIDCardFrontSide = %d\n", 0);
            WriteDebugLog(1, "", "", "IsChinaIDCardRearSide = %d\n", 0);
            WriteDebugLog(1, "", "", "\\\\End\\\\\\\\\\\\\\\\\\\\n");
        }
    }
    // At most one flag is set, because the rear is not tried once the front has matched.
    if (isFront || isRear) {
        WriteDebugLog(1, "", "", "IsChinaIDCardFrontSide = %d\n", isFront);
        WriteDebugLog(1, "", "", "IsChinaIDCardRearSide = %d\n", isRear);
        WriteDebugLog(1, "", "", "It's China ID Card!\n");
        return 1;
    }
    WriteDebugLog(1, "", "", "It's not China ID Card!\n");
    return 0;
}
