/*
 * CDFCFineAngle.cpp - the fine-angle camera finder and its edge fill: the
 * document is first isolated as a box of a fixed-threshold mask, the mask
 * threshold comes from two histogram peaks, the skew is searched in steps
 * of 0.2 degree over +-4.8 degrees around the orientation (each rotation
 * scored by the shape of the profile around its strongest row), and the
 * deskewed crop is trimmed by the edge fill to the region whose colour
 * matches the document's centre.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/COMImageProcess.h"
#include "core/Public.h"
#include "core/QXBlock.h"
#include "corrections/camera.h"
#include "corrections/CORLib.h"

using namespace cdfc;

namespace {

// Only writes the log line; the caller still has to return ERR_LOWMEMORY itself. The line number
// is passed in because __LINE__ used here would name this helper and not the place of the failure.
void LowMemory(const char *func, int line) {
    WriteDebugLog(1, "", "", "\n<=Out %s <CropDeskewForCamera>(Low memory!)\n[%s:%d]  \n", func, kCameraSource, line);
}

// A scan of the opened mask's lines (columns or rows) for runs of empty lines.
struct EdgeScan {
    // Borrowed, not owned: the mask must outlive the scan and hold w * h bytes with no padding
    // between rows, because empty() computes its offsets from w alone.
    const uint8_t *mask;
    int32_t w, h;
    // A line is empty when no byte in from..to, both ends included, is nonzero. A range with from
    // > to has nothing to test and counts as empty.
    bool empty(bool column, int32_t line, int32_t from, int32_t to) const {
        for (int32_t k = from; k <= to; ++k)
            if (mask[column ? static_cast<size_t>(k) * static_cast<size_t>(w) + static_cast<size_t>(line)
                            : static_cast<size_t>(line) * static_cast<size_t>(w) + static_cast<size_t>(k)])
                return false;
        return true;
    }
    // Lines `first` to `last` (in the order given), each over from..to;
    // inner scans also stop at the first content after an empty border run.
    int32_t run(bool column, int32_t first, int32_t last, int32_t from, int32_t to, int32_t initial, bool inner) const {
        const int32_t dir = last >= first ? 1 : -1, extent = column ? w : h;
        int32_t result = initial, counter = 0;
        for (int32_t line = first;; line += dir) {
            if (empty(column, line, from, to)) {
                // From the sixth empty line on, the result moves along with the run and ends on
                // its last empty line, next to the content. Shorter gaps leave it unchanged.
                if (++counter >= 6) result = line;
            } else {
                // Number of lines between this one and the border the scan came from. It equals
                // the counter only if every line before this one was empty, so later gaps inside
                // the document cannot pass for the border run.
                const int32_t toBorder = dir > 0 ? line : extent - 1 - line;
                if (inner && counter == toBorder) result = line;
                counter = 0;
            }
            if (line == last) break;
        }
        return result;
    }
};

}  // namespace

// Works on a copy reduced by SR: pixels near the colour of the centre become a mask, the mask is
// opened, and its empty margins give the box to cut from the full-size crop. The output must have
// room for the whole crop, W * H pixels, since nothing may be trimmed. The two size results are
// written only on success.
int32_t CDFCFillEdge(const uint8_t *crop, int32_t W, int32_t H, uint16_t usR, uint8_t *output, uint32_t *pDesW,
                     uint32_t *pDesH, NIDATA *pNi) {
    static constexpr const char *kFunc = "CDFCFillEdge";
    if (crop == nullptr || output == nullptr || W <= 0 || H <= 0 || pDesW == nullptr || pDesH == nullptr || pNi == nullptr)
        return ERR_BADVALUE;
    const bool colourScan = (pNi->InImage.ScanMode & 0x7F) == 4;
    DebugSaveImage(0, crop, W, H, colourScan ? 3 * W : W, colourScan ? 4 : 2, usR, usR, "CropDeskewForCamera_CDFCFillEdge_in.tif");
    const int32_t SR = ScaleRatioOf(W, H, 300), w = W / SR, h = H / SR;
    WriteDebugLog(1, "", "", "[%s:%d] ScaleRatio=%d \n i50dpiW=%d\n i50dpiH=%d\n", kCameraSource, __LINE__, SR, w, h);
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    QXBlock grayBlock(n), maskBlock(n);
    if (!grayBlock.ok() || !maskBlock.ok()) {
        WriteDebugLog(1, "", "", "\n<=Out %s <CropDeskewForCamera>(Low memory!-Allocate(ucp50dpiGrayImg) fail!)\n[%s:%d]  \n",
                      kFunc, kCameraSource, __LINE__);
        return ERR_LOWMEMORY;
    }
    uint8_t *gray = grayBlock.get(), *mask = maskBlock.get();
    // The window spans the middle quarter of each axis, from 3/8 to 5/8, with the division done
    // first: w = 100 gives columns 36 to 59. The same four values are the inner limits of the edge
    // scans further down, so no scan goes beyond this window's edge.
    const int32_t wy0 = (h / 8) * 3, wy1 = (h / 8) * 5, wx0 = (w / 8) * 3, wx1 = (w / 8) * 5;
    // The centre window's values of one channel (stride bytes a pixel).
    auto centre = [&](const uint8_t *img, int32_t stride, int32_t k, int32_t *hist, int32_t *pMode, int32_t *pCount) {
        int32_t best = 0, mode = 0;
        for (int32_t y = wy0; y < wy1; ++y)
            for (int32_t x = wx0; x < wx1; ++x) {
                const uint8_t v = img[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * static_cast<size_t>(stride) + static_cast<size_t>(k)];
                ++hist[v];
                // Pure black and pure white are counted in the histogram but cannot become the
                // mode. The count is compared while it grows, so of two equally frequent values
                // the one that reached the count first is kept. With no usable value both results
                // are 0.
                if (v != 0 && v != 255 && hist[v] > best) best = hist[v], mode = v;
            }
        *pMode = mode, *pCount = best;
    };
    // The depth, not the scan mode, picks the branch here and the bytes per pixel of the final
    // copy. Depths other than 8 and 24 return ERR_NOTSUPPORT before any output is written.
    const uint8_t bits = pNi->InImage.BitsPerPixel;
    if (bits == 8) {
        int32_t r = QXScaling(crop, W, H, W, 2, &gray, w, h, w, 2, 8, 3);
        if (r != 0) {
            WriteDebugLog(1, "", "", "[%s:%d] %s out(QXScaling fail! Error:%d): \n", kCameraSource, __LINE__, kFunc, r);
            return r;
        }
        DebugSaveImage(0, gray, w, h, w, 2, usR, usR, "CropDeskewCamera_50dpi_Raw_2.tif");
        int32_t hist[256] = {}, mode, nMode;
        centre(gray, 1, 0, hist, &mode, &nMode);
        SmoothHistogram256(hist);
        int32_t peak = mode;
        // Searches from bright to dark and takes the first local peak higher than half the mode's
        // count, so a lighter paper tone wins over a more frequent dark one. nMode was taken
        // before smoothing, while hist is smoothed by now. The bounds 250 and 5 keep the i + 2 and
        // i - 2 accesses inside the table. Without such a peak the mode stays.
        for (int32_t i = 250; i >= 5; --i)
            if (hist[i] >= hist[i + 1] && hist[i] > hist[i + 2] && hist[i] >= hist[i - 1] && hist[i] > hist[i - 2] &&
                hist[i] > nMode / 2) {
                peak = i;
                break;
            }
        // Accepts values up to 60 away from the peak on either side: a peak of 180 keeps 120 to
        // 240.
        for (size_t i = 0; i < n; ++i) mask[i] = std::abs(gray[i] - peak) < 61 ? 255 : 0;
    } else if (bits == 24) {
        QXBlock colourBlock(qxMulSize(n, 3));
        if (!colourBlock.ok()) {
            WriteDebugLog(1, "", "", "\n<=Out %s <CropDeskewForCamera>(Low memory!-Allocate(ucp50dpiColorImg) fail!)\n[%s:%d]  \n",
                          kFunc, kCameraSource, __LINE__);
            return ERR_LOWMEMORY;
        }
        uint8_t *colour = colourBlock.get();
        int32_t r = QXScaling(crop, W, H, W * 3, 4, &colour, w, h, w * 3, 4, 24, 3);
        if (r != 0) {
            WriteDebugLog(1, "", "", "[%s:%d] %s out(QXScaling fail! Error:%d): \n", kCameraSource, __LINE__, kFunc, r);
            return r;
        }
        DebugSaveImage(0, colour, w, h, 3 * w, 4, usR, usR, "CropDeskewCamera_50dpi_Scaling_Raw_2.tif");
        // CDFCColor2Gray gets no width or height as arguments, so the reduced size is lent to it
        // through pNi. The full size is put back before r is tested, so the error return leaves
        // pNi restored as well.
        pNi->InImage.Pixel = static_cast<uint32_t>(w);
        pNi->InImage.Line = static_cast<uint32_t>(h);
        r = CDFCColor2Gray(gray, colour, 1, 0, 0, pNi);
        DebugSaveImage(0, gray, w, h, w, 2, usR, usR, "CropDeskewCamera_50dpi_Raw2.tif");
        pNi->InImage.Pixel = static_cast<uint32_t>(W);
        pNi->InImage.Line = static_cast<uint32_t>(H);
        if (r != 0) {
            WriteDebugLog(1, "", "", "[%s:%d] %s out(CDFCColor2Gray fail! Error:%d): \n", kCameraSource, __LINE__, kFunc, r);
            return r;
        }
        int32_t peaks[3];
        for (int k = 0; k < 3; ++k) {
            int32_t hist[256] = {}, mode, nMode;
            centre(colour, 3, k, hist, &mode, &nMode);
            SmoothHistogram256(hist);
            int32_t peak = mode, count = nMode;
            // Same search as for gray, but run per channel and with a lower bar of a fifth of the
            // mode's count. Flat tops are accepted, because all four neighbour tests allow
            // equality.
            for (int32_t i = 250; i >= 5; --i)
                if (hist[i] >= hist[i - 2] && hist[i] >= hist[i - 1] && hist[i] >= hist[i + 1] && hist[i] >= hist[i + 2] &&
                    hist[i] > nMode / 5) {
                    peak = i, count = hist[i];
                    break;
                }
            // The peak search starts at 250 and the mode skips 255, so neither can choose a
            // saturated channel. When 255 is more frequent than the peak found, it becomes the
            // peak, and the mask then accepts 195 to 255 in this channel.
            if (count < hist[255]) peak = 255;
            peaks[k] = peak;
        }
        for (size_t i = 0; i < n; ++i) {
            const uint8_t *p = colour + 3 * i;
            // All three channels must match. A pixel that agrees in brightness but differs in one
            // colour is left out of the mask.
            mask[i] = std::abs(p[0] - peaks[0]) < 61 && std::abs(p[1] - peaks[1]) < 61 && std::abs(p[2] - peaks[2]) < 61 ? 255 : 0;
        }
    } else {
        WriteDebugLog(1, "", "", "\n<=Out %s <CropDeskewForCamera>(Input mode is not support!)\n[%s:%d]  \n", kFunc,
                      kCameraSource, __LINE__);
        return ERR_NOTSUPPORT;
    }
    DebugSaveImage(0, mask, w, h, w, 2, usR, usR, "CropDeskewCamera_ucp50dpiGrayImg_Filter.tif");
    QXBlock erosionBlock(n);
    if (!erosionBlock.ok()) {
        WriteDebugLog(1, "", "", "\n<=Out %s <CropDeskewForCamera>(Low memory!-Allocate(ucpErosionImage) fail!)\n[%s:%d]  \n",
                      kFunc, kCameraSource, __LINE__);
        return ERR_LOWMEMORY;
    }
    // Erosion followed by dilation removes specks too small for the 3x3 window and restores the
    // size of what survives. Without it, a single stray pixel would make a border line count as
    // content in the scans.
    BinaryErode3x3(mask, w, h, erosionBlock.get(), w, h, 255);
    BinaryDilate3x3(erosionBlock.get(), w, h, mask, w, h, 255);
    DebugSaveImage(0, mask, w, h, w, 2, usR, usR, "CropDeskewForCamera_ucp50dpiGrayImg_Filter_2.tif");
    const EdgeScan s{mask, w, h};
    // The first pass looks at complete columns and rows for a rough box. The second pass tests
    // each line only within that box's extent on the other axis, so content beyond the rough box
    // no longer keeps a margin line from being empty. The second pass therefore has to come after
    // all four first results.
    const int32_t left1 = s.run(true, 0, wx0, 0, h - 1, 0, false);
    const int32_t right1 = s.run(true, w - 1, wx1, 0, h - 1, w - 1, false);
    const int32_t top1 = s.run(false, 0, wy0, 0, w - 1, 0, false);
    const int32_t bottom1 = s.run(false, h - 1, wy1, 0, w - 1, h - 1, false);
    const int32_t left2 = s.run(true, 0, wx0, top1, bottom1, 0, true);
    const int32_t right2 = s.run(true, w - 1, wx1, top1, bottom1, right1, true);
    const int32_t top2 = s.run(false, 0, wy0, left1, right1, 0, true);
    const int32_t bottom2 = s.run(false, h - 1, wy1, left1, right1, bottom1, true);
    int32_t x0 = 0, y0 = 0, x1 = W - 1, y1 = H - 1;
    // If all four scans ended at the centre window's edges, no usable border was found and the
    // crop is kept whole.
    if (!(left2 == wx0 && right2 == wx1 && top2 == wy0 && bottom2 == wy1)) {
        x0 = left2 * SR, y0 = top2 * SR;
        // The last reduced column stands for all remaining full-size columns, because W / SR
        // rounds down. With W = 1003 and SR = 10, w is 100, and scaling column 99 would give 990
        // and cut off 12 columns; this case maps to 1002 instead.
        x1 = right2 == w - 1 ? W - 1 : right2 * SR;
        y1 = bottom2 == h - 1 ? H - 1 : bottom2 * SR;
    }
    x1 = std::min(x1, W - 1), y1 = std::min(y1, H - 1);
    // A box that has turned inside out falls back to the whole crop, so the sizes below are at
    // least 1.
    if (x1 < x0 || y1 < y0) x0 = 0, y0 = 0, x1 = W - 1, y1 = H - 1;
    *pDesW = static_cast<uint32_t>(x1 - x0 + 1);
    *pDesH = static_cast<uint32_t>(y1 - y0 + 1);
    // Output rows are packed at the trimmed width, without padding. Bytes past the last row are
    // left as the caller set them.
    const size_t b = bits == 24 ? 3 : 1, rowBytes = *pDesW * b;
    for (int32_t j = 0; j <= y1 - y0; ++j)
        memmove(output + static_cast<size_t>(j) * rowBytes,
                crop + (static_cast<size_t>(y0 + j) * static_cast<size_t>(W) + static_cast<size_t>(x0)) * b, rowBytes);
    DebugSaveImage(0, output, *pDesW, *pDesH, static_cast<int64_t>(rowBytes), bits == 24 ? 4 : 2, usR, usR,
                   "CropDeskewForCamera_ucppDesImg_Crop.tif");
    return 0;
}

// Finds box, threshold and skew on a reduced gray image, then rotates the full-size source once
// with the angle found and hands the result to CDFCFillEdge. An image already held in *ucppDesImg
// is freed shortly before the new one is allocated; returns before that point leave it alone. On
// success the caller owns the new buffer.
int32_t CropDeskewForCameraFindArea2(const uint8_t *ucpSrcImg, int32_t iW, int32_t iH, uint16_t usR,
                                     uint8_t **ucppDesImg, uint32_t *dwpDesW, uint32_t *dwpDesH, NIDATA *pNi) {
    static constexpr const char *kFunc = "CropDeskewForCameraFindArea2";
    WriteDebugLog(1, "", "", "[%s:%d] %s in: \n", kCameraSource, __LINE__, kFunc);
    PhaseTimer timer;
    auto elapsed = [&](const char *fmt) { timer.lap(fmt, __LINE__); };
    if (iW <= 0 || iH <= 0 || ucpSrcImg == nullptr || pNi == nullptr || ucppDesImg == nullptr || dwpDesW == nullptr ||
        dwpDesH == nullptr) {
        WriteDebugLog(1, "", "", "[%s:%d] %s out(W or H value Error!): \n", kCameraSource, __LINE__, kFunc);
        return ERR_BADVALUE;
    }
    WriteDebugLog(1, "", "", "[%s:%d] iH=%d iW=%d usR=%d \n", kCameraSource, __LINE__, iH, iW, usR);
    const int32_t scan = pNi->InImage.ScanMode;
    double AODegree = 0;
    int32_t r = Orientation(ucpSrcImg, iW, iH, usR, (scan & 0x7F) == 4 ? 4 : 2, &AODegree);
    WriteDebugLog(1, "", "", "[%s:%d] AODegree=%d \n", kCameraSource, __LINE__, static_cast<int32_t>(AODegree));
    // An angle of -1 is handled as no orientation and searched around 0. The log line above still
    // shows the raw value.
    if (AODegree == -1.0) AODegree = 0;
    if (r != 0) {
        WriteDebugLog(1, "", "", "[%s:%d] %s out(AOP_Main fail! Error:%d): \n", kCameraSource, __LINE__, kFunc, r);
        return r;
    }
    elapsed("[%s:%d] Time[AOP_Main]= %ld ms \n");
    if (!ModesAgree(pNi)) {
        WriteDebugLog(1, "", "", "\n<=Out %s <CropDeskewForCamera>(Input mode is not support!)\n[%s:%d]  \n", kFunc,
                      kCameraSource, __LINE__);
        return ERR_BADVALUE;
    }
    const int32_t SR = ScaleRatioOf(iW, iH, 600), w = iW / SR, h = iH / SR;
    WriteDebugLog(1, "", "", "[%s:%d] ScaleRatio=%d \n i50dpiW=%d\n i50dpiH=%d\n", kCameraSource, __LINE__, SR, w, h);
    QXBlock grayBlock;
    r = GrayWorking(ucpSrcImg, iW, iH, usR, w, h, grayBlock, pNi, kFunc, "CropDeskewCamera_50dpi_Raw.tif",
                    "CropDeskewCamera_50dpi_Scaling_Raw.tif");
    if (r != 0) return r;
    const uint8_t *gray = grayBlock.get();
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    // First peak of the whole image.
    int32_t hist[256] = {};
    for (size_t i = 0; i < n; ++i) ++hist[gray[i]];
    SmoothHistogram256(hist);
    SmoothHistogram256(hist);
    // Tests three neighbours on each side. With `strict` a plateau is no peak, otherwise equal
    // neighbours pass. Upper neighbours beyond `top` are skipped, and callers start no lower than
    // i = 5, so i - 3 stays in the table.
    auto peakAt = [&](const int32_t *hg, int32_t i, bool strict, int32_t top) {
        for (int32_t k = 1; k <= 3; ++k) {
            if (strict ? !(hg[i] > hg[i - k]) : !(hg[i] >= hg[i - k])) return false;
            if (i + k <= top && (strict ? !(hg[i] > hg[i + k]) : !(hg[i] >= hg[i + k]))) return false;
        }
        return true;
    };
    // Fallback for the box's histogram below: the brightest peak of the whole image, already
    // lowered by 20. If none exceeds a count of 200, P1 stays at -20, which later skips the valley
    // search and gives the fixed threshold of 60.
    int32_t P1 = -20, N1 = 0;
    for (int32_t i = 250; i >= 5; --i)
        if (hist[i] > 200 && peakAt(hist, i, true, 255)) {
            P1 = i - 20, N1 = hist[i];
            break;
        }
    QXBlock fullBlock(n);
    if (!fullBlock.ok()) {
        LowMemory(kFunc, __LINE__);
        return ERR_LOWMEMORY;
    }
    uint8_t *full = fullBlock.get();
    for (size_t i = 0; i < n; ++i) full[i] = gray[i] < 90 ? 0 : 255;
    DebugSaveImage(0, full, w, h, w, 2, usR, usR, "CropDeskewCamera_ucp50dpiBWFULLImg.tif");
    // The document's box from the white counts of the full mask.
    QXBlock countBlock(qxMulSize(static_cast<size_t>(w) + static_cast<size_t>(h), sizeof(int32_t)));
    if (!countBlock.ok()) {
        LowMemory(kFunc, __LINE__);
        return ERR_LOWMEMORY;
    }
    // One block holds both profiles, h row counts first and then w column counts.
    int32_t *rowWhite = countBlock.get<int32_t>(), *colWhite = rowWhite + h;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (full[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] == 255) ++rowWhite[y], ++colWhite[x];
    // Starts at the strongest line of the middle half and walks outward until five lines in a row
    // count fewer than 10. The edge is set six lines beyond the start of that quiet stretch: quiet
    // from 350 on in a length of 400 gives 356. Without a quiet stretch, or with one that starts
    // within farLimit lines of the far end, the image border is used.
    auto edges = [](const int32_t *prof, int32_t len, int32_t farLimit, int32_t *pLow, int32_t *pHigh) {
        auto at = [&](int32_t k) { return k < 0 || k >= len ? 0 : prof[k]; };
        int32_t peak = 0, best = 0;
        for (int32_t k = len / 4 + 1; k < 3 * (len / 4); ++k)
            if (prof[k] > best) best = prof[k], peak = k;
        // A lone strong line with weak neighbours on both sides is taken for noise, and the walk
        // starts from the middle instead.
        if (at(peak - 1) < 10 && at(peak + 1) < 10) peak = len / 2;
        int32_t high = len - 1;
        for (int32_t k = peak; k <= len - 5; ++k) {
            bool quiet = true;
            for (int32_t d = 0; d <= 4 && quiet; ++d) quiet = at(k + d) < 10;
            if (quiet) {
                if (k != 0 && k < len - farLimit) high = k + 6;
                break;
            }
        }
        int32_t low = 0;
        for (int32_t k = peak; k >= 4; --k) {
            bool quiet = true;
            for (int32_t d = 0; d <= 4 && quiet; ++d) quiet = at(k - d) < 10;
            if (quiet) {
                low = k < 7 ? 0 : k - 6;
                break;
            }
        }
        *pLow = low, *pHigh = std::min(high, len - 1);
    };
    int32_t top, bottom, left, right;
    edges(rowWhite, h, 8, &top, &bottom);
    edges(colWhite, w, 7, &left, &right);
    // A span too small to be the document drops the limits of that axis only; the other axis keeps
    // its own result.
    if (right < left || right - left < 100) left = 0, right = w - 1;
    if (bottom < top || bottom - top < 100) top = 0, bottom = h - 1;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (y < top || y > bottom || x < left || x > right) full[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = 0;
    DebugSaveImage(0, full, w, h, w, 2, usR, usR, "CropDeskewCamera_ucp50dpiBWFULLImg_Filled.tif");
    const int32_t bw = right - left + 1, bh = bottom - top + 1;
    // Threshold from the second peak of the box's centre.
    int32_t wx0 = left + (bw / 8) * 3, wx1 = left + (bw / 8) * 5, wy0 = top + (bh / 8) * 3, wy1 = top + (bh / 8) * 5;
    // When the box is the entire image there is no isolated document to take a centre from, so
    // nearly all of the image is sampled, less a border of 10 pixels. The loops below clamp the
    // window, and a very small image simply yields an empty histogram.
    if (left == 0 && right == w - 1 && top == 0 && bottom == h - 1) wx0 = 10, wx1 = w - 11, wy0 = 10, wy1 = h - 11;
    int32_t wh[256] = {}, nMax = 0;
    for (int32_t y = std::max(wy0, 0); y < std::min(wy1, h); ++y)
        for (int32_t x = std::max(wx0, 0); x < std::min(wx1, w); ++x)
            ++wh[gray[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]];
    for (int32_t v : wh) nMax = std::max(nMax, v);
    SmoothHistogram256(wh);
    SmoothHistogram256(wh);
    int32_t P = P1, N = N1;
    // For levels above 250 `top` equals i, which drops the comparison with brighter levels. A peak
    // right at the white end, such as 253, only has to be no lower than 250 to 252.
    for (int32_t i = 255; i >= 5; --i)
        if (wh[i] > nMax / 4 && peakAt(wh, i, false, i <= 250 ? 255 : i)) {
            P = i, N = wh[i];
            break;
        }
    // V is the first level below the peak where the counts have dropped to about a quarter of the
    // peak's and stay there for three levels, in other words the dark foot of the paper's hump.
    int32_t V = 0;
    if (P >= 5)
        for (int32_t i = P; i - 1 >= 5; --i)
            if (wh[i] < N / 4 && wh[i - 1] <= N / 4 && wh[i - 2] <= N / 4) {
                V = i;
                break;
            }
    // Bright paper uses a fixed distance from its peak, mid tones use the foot of the hump, and
    // dark images use a constant. P = 200 gives 140, P = 100 with V = 80 gives 50, and P = 40
    // gives 60.
    const int32_t TH = P >= 129 ? P - 60 : P >= 61 ? V - 30 : 60;
    const size_t bn = static_cast<size_t>(bw) * static_cast<size_t>(bh);
    QXBlock bwBlock(bn), tempBlock(bn);
    if (!bwBlock.ok() || !tempBlock.ok()) {
        LowMemory(kFunc, __LINE__);
        return ERR_LOWMEMORY;
    }
    uint8_t *boxMask = bwBlock.get(), *tempMask = tempBlock.get();
    for (int32_t y = 0; y < bh; ++y)
        for (int32_t x = 0; x < bw; ++x)
            boxMask[static_cast<size_t>(y) * static_cast<size_t>(bw) + static_cast<size_t>(x)] =
                gray[static_cast<size_t>(y + top) * static_cast<size_t>(w) + static_cast<size_t>(x + left)] > TH ? 255 : 0;
    // The skew search rotates boxMask, and the final bounds are taken from this copy, which has to
    // live until after the last rotation.
    memcpy(tempMask, boxMask, bn);
    DebugSaveImage(0, boxMask, bw, bh, bw, 2, usR, usR, "CropDeskewForCamera_ucp50dpiBWImg.tif");
    DebugSaveImage(0, tempMask, bw, bh, bw, 2, usR, usR, "CropDeskewForCamera_ucpTempImage.tif");
    DebugSaveImage(0, boxMask, bw, bh, bw, 2, usR, usR, "CropDeskewForCamera_ucp50dpiBWImg_Erosion_Dilation.tif");
    // `gray` points into this block and must not be used from here on.
    grayBlock.reset();
    elapsed("[%s:%d] Time[Preprocess]= %ld ms \n");

    double offsets[49];
    // The order is 0, +0.2, -0.2, +0.4, -0.4 and so on up to 4.8, so smaller corrections are tried
    // first.
    offsets[0] = 0;
    for (int k = 1; k <= 24; ++k) offsets[2 * k - 1] = 0.2 * k, offsets[2 * k] = -0.2 * k;
    int32_t maxW = 0, maxH = 0;
    // The rotated frame changes size with the angle. Taking the largest width and height over all
    // 49 angles lets one buffer serve every rotation, including the final one, whose angle is
    // among them.
    for (double d : offsets) {
        const Frame f = FrameOf(Radians(AODegree + d), bw, bh, 1);
        maxW = std::max(maxW, f.W), maxH = std::max(maxH, f.H);
    }
    QXBlock frameBlock(qxMulSize(static_cast<size_t>(maxW), static_cast<size_t>(maxH)));
    QXBlock profBlock(qxMulSize(static_cast<size_t>(maxW) + static_cast<size_t>(maxH), sizeof(int32_t)));
    if (!frameBlock.ok() || !profBlock.ok()) {
        LowMemory(kFunc, __LINE__);
        return ERR_LOWMEMORY;
    }
    uint8_t *frame = frameBlock.get();
    int32_t *rowBlack = profBlock.get<int32_t>();
    int32_t tempMax = 1000000, yM = 0, zeroW = 0, zeroH = 0;
    double tempD = 0;
    Frame bestFrame{};
    for (double d : offsets) {
        if (std::fabs(d) < 1e-10) d = 0;
        const double angle = Radians(AODegree + d);
        const Frame f = FrameOf(angle, bw, bh, 1);
        WriteDebugLog(1, "", "", "[%s:%d] i50dpi_deskew_W=%d\n i50dpi_deskew_H=%d\n", kCameraSource, __LINE__, f.W, f.H);
        // Frame pixels that the rotation does not write stay 0 and are counted as black in the row
        // profile.
        memset(frame, 0, static_cast<size_t>(f.W) * static_cast<size_t>(f.H));
        CDFCDeskewOnly(boxMask, bw, bh, 0, 0, f.W, f.H, angle, frame, 1, f.minC, f.minR, pNi);
        DebugSaveImage(0, frame, f.W, f.H, f.W, 2, usR, usR, "CropDeskewForCamera_ucp50dpiBWImg_Deskew.tif");
        std::fill(rowBlack, rowBlack + maxW + maxH, 0);
        for (int32_t y = 0; y < f.H; ++y)
            for (int32_t x = 0; x < f.W; ++x)
                if (frame[static_cast<size_t>(y) * static_cast<size_t>(f.W) + static_cast<size_t>(x)] <= 128) ++rowBlack[y];
        const int32_t e3 = 3 * (f.H / 8), e5 = 5 * (f.H / 8);
        int32_t M = 0;
        // yM carries over from the previous angle when the middle rows hold no black at all. The
        // clamp keeps it a valid row, since this frame may be lower than the last one.
        if (yM >= f.H) yM = f.H - 1;
        for (int32_t y = e3 + 1; y < e5; ++y)
            if (rowBlack[y] > M) M = rowBlack[y], yM = y;
        int32_t band[6] = {}, runLen[5] = {};
        bool inRun[5] = {};
        for (int32_t y = e3; y < f.H - e3; ++y) {
            // Draws the row's count as a gray bar for the debug image. This overwrites the rotated
            // picture, so it has to follow the counting above; the next angle clears the frame
            // again.
            if (rowBlack[y] > 0 && rowBlack[y] <= f.W)
                memset(frame + static_cast<size_t>(y) * static_cast<size_t>(f.W), 128, static_cast<size_t>(rowBlack[y]));
            for (int j = 0; j < 5; ++j) {
                // Five levels, each an eighth of the peak lower than the one before: M = 80 gives
                // 70, 60, 50, 40 and 30. band[j] is the longest run of rows above level j.
                const int32_t t = M - (j + 1) * (M / 8);
                if (rowBlack[y] > t) {
                    ++runLen[j], inRun[j] = true;
                } else if (inRun[j]) {
                    // Only runs that have ended by row e5 are recorded. With f.H = 100 the rows 36
                    // to 63 are visited and a run must end by row 60.
                    if (runLen[j] > band[j] && y <= e5) band[j] = runLen[j];
                    runLen[j] = 0, inRun[j] = false;
                }
            }
        }
        for (int j = 1; j <= 4; ++j)
            if (band[j] >= 11 && band[j] < 9 * (f.H / 8) && std::abs(band[j] - band[j - 1]) <= 9) {
                band[5] = band[j];
                break;
            }
        int32_t score, span = 0, above40 = 0, above80 = 0;
        if (M > 0 && band[0] < 10 && band[0] == band[1] && band[1] == band[2] && band[2] == band[3]) {
            score = 0;
            tempMax = 0;
        } else {
            const int32_t half = rowBlack[yM] >> 1;
            // Counts rows outward from the peak row as long as they reach half its height, and
            // along the way those that are at least 40 and 80 pixels above that half. The two
            // loops below have empty bodies because the work is done in their condition; the
            // second starts at yM + 1 so that the peak row is counted once.
            auto count = [&](int32_t y) {
                if (rowBlack[y] < half) return false;
                ++span;
                if (rowBlack[y] >= half + 40) ++above40;
                if (rowBlack[y] >= half + 80) ++above80;
                return true;
            };
            for (int32_t y = yM; y > 0 && count(y); --y) {
            }
            for (int32_t y = yM + 1; y < f.H && count(y); ++y) {
            }
            // Measures how much the profile narrows towards its top; steep sides give a low score.
            // With 30 rows at half height, 26 of them 40 above and 20 of them 80 above, the score
            // is 4 + 6 + 10 = 20.
            score = std::abs(span - above40) + std::abs(above40 - above80) + std::abs(span - above80);
        }
        WriteDebugLog(1, "", "", "[%s:%d]\n d=%f : \n limit=%d \n band_width[0]=%d\n band_width[1]=%d\n band_width[2]=%d\n band_width[3]=%d\n band_width[4]=%d\n band_width[5]=%d\n ProjectToVer_Hist_max_Black=%d\n",
                      kCameraSource, __LINE__, d, score, band[0], band[1], band[2], band[3], band[4], band[5], M);
        WriteDebugLog(1, "", "", "[%s:%d]\n band_width_5_8=%d\n band_width_6_8=%d\n band_width_7_8=%d\n  ", kCameraSource,
                      __LINE__, span, above40, above80);
        DebugSaveImage(0, frame, f.W, f.H, f.W, 2, usR, usR, "CropDeskewForCamera_ucp50dpiBWImg_Deskew_VHist.tif");
        if (d == 0) zeroW = f.W, zeroH = f.H;
        // The lower score wins. On a tie the smaller correction is kept, and between +0.2 and -0.2
        // the first one tried.
        if (score < tempMax) tempMax = score, tempD = d, bestFrame = f;
        else if (score == tempMax && std::fabs(d) < std::fabs(tempD)) tempD = d, bestFrame = f;
    }
    WriteDebugLog(1, "", "", "[%s:%d] \n tempMax=%d :\n temp_d=%f\n i50dpi_deskew_H_final=%d\n i50dpi_deskew_W_final=%d\n i50dpi_deskew_H_AngleZero=%d\n i50dpi_deskew_W_AngleZero=%d\n",
                  kCameraSource, __LINE__, tempMax, tempD, bestFrame.H, bestFrame.W, zeroH, zeroW);
    fullBlock.reset();
    bwBlock.reset();
    elapsed("[%s:%d] Time[Project]= %ld ms \n");

    const double angle = Radians(AODegree + tempD);
    const Frame f = FrameOf(angle, bw, bh, 1);
    const double cs = std::cos(angle), sn = std::sin(angle);
    int32_t cc[4], rr[4];
    const int32_t xs[4] = {left, right, left, right}, ys[4] = {top, top, bottom, bottom};
    for (int k = 0; k < 4; ++k) {
        // Rotates the box's corners in page coordinates. The least column and row give the
        // position of the rotated box within the rotated page, which is needed because the mask
        // was rotated relative to the box and not to the page.
        cc[k] = static_cast<int32_t>(xs[k] * cs + ys[k] * sn);
        rr[k] = static_cast<int32_t>(-xs[k] * sn + ys[k] * cs);
    }
    CDFCMinToFront(cc);
    CDFCMinToFront(rr);
    const int32_t boxMinC = cc[0], boxMinR = rr[0];
    WriteDebugLog(1, "", "", "[%s:%d] i50dpi_deskew_W=%d\n i50dpi_deskew_H=%d\n", kCameraSource, __LINE__, f.W, f.H);
    memset(frame, 0, static_cast<size_t>(f.W) * static_cast<size_t>(f.H));
    CDFCDeskewOnly(tempMask, bw, bh, 0, 0, f.W, f.H, angle, frame, 1, f.minC, f.minR, pNi);
    DebugSaveImage(0, frame, f.W, f.H, f.W, 2, usR, usR, "CropDeskewForCamera_ucpTempImage_Deskew.tif");
    QXBlock whiteBlock(qxMulSize(static_cast<size_t>(f.W) + static_cast<size_t>(f.H), sizeof(int32_t)));
    if (!whiteBlock.ok()) {
        LowMemory(kFunc, __LINE__);
        return ERR_LOWMEMORY;
    }
    int32_t *rw = whiteBlock.get<int32_t>(), *cw = rw + f.H;
    for (int32_t y = 0; y < f.H; ++y)
        for (int32_t x = 0; x < f.W; ++x)
            if (frame[static_cast<size_t>(y) * static_cast<size_t>(f.W) + static_cast<size_t>(x)] == 255) ++rw[y], ++cw[x];
    Box box{0, f.H - 1, 0, f.W - 1};
    // With automatic cropping off and a rotation requested, the whole rotated frame is kept; in
    // all other cases the white counts narrow it.
    if (!(pNi->OutImage.AutoCrop == 0 && pNi->OutImage.Rotate != QX_ROTATE_NONE))
        Bounds(rw, f.H, cw, f.W, 0.06, true, &box);
    int64_t desW = static_cast<int64_t>(box.right - box.left + 1) * SR, desH = static_cast<int64_t>(box.lower - box.upper + 1) * SR;
    // Adds the offset inside the rotated box to the box's own position and scales the sum to full
    // size. At angle 0 with left = 40, box.left = 3 and SR = 6 the shift is 258.
    const int32_t shiftX = (box.left + boxMinC) * SR, shiftY = (box.upper + boxMinR) * SR;
    // Reducing by SR loses the remainder of the division. For a practically unrotated page, a
    // result within 10 pixels of the input takes the input's exact size: 2485 reduced by 10 and
    // scaled back would be 2480.
    if (std::fabs(tempD) < 0.1 && std::llabs(desW - iW) < 10 && std::llabs(desH - iH) < 10) desW = iW, desH = iH;
    WriteDebugLog(1, "", "", "[%s:%d] UpperBound=%d\n LowerBound=%d\n LeftBound=%d\n RightBound=%d\n *dwpDesW=%d\n *dwpDesH=%d\n shift_x=%d\n shift_y=%d\n",
                  kCameraSource, __LINE__, box.upper, box.lower, box.left, box.right, static_cast<int32_t>(desW),
                  static_cast<int32_t>(desH), shiftX, shiftY);
    tempBlock.reset();
    frameBlock.reset();
    profBlock.reset();
    whiteBlock.reset();

    const bool colour = (scan & 0x7F) == 4;
    const size_t b = colour ? 3 : 1;
    pNi->OutImage.OutMode = colour ? 4 : static_cast<uint16_t>(scan);
    const auto bytes = qxMulSize(static_cast<size_t>(desW), static_cast<size_t>(desH), b);
    // Rejects a size that overflows or does not fit in 32 bits before anything is allocated.
    if (!bytes || *bytes > UINT32_MAX) {
        LowMemory(kFunc, __LINE__);
        return ERR_LOWMEMORY;
    }
    // The rotated crop gets a buffer of its own, since CDFCFillEdge reads it while writing the
    // trimmed rows to the output.
    QXBlock cropBlock(*bytes);
    if (!cropBlock.ok()) {
        LowMemory(kFunc, __LINE__);
        return ERR_LOWMEMORY;
    }
    FreeMemory(*ucppDesImg);
    *ucppDesImg = static_cast<uint8_t *>(AllocateMemory(nullptr, *bytes, 0));
    if (*ucppDesImg == nullptr) {
        LowMemory(kFunc, __LINE__);
        return ERR_LOWMEMORY;
    }
    memset(*ucppDesImg, 255, *bytes);
    uint8_t *cropImg = cropBlock.get();
    *dwpDesW = static_cast<uint32_t>(desW);
    *dwpDesH = static_cast<uint32_t>(desH);
    // Rotates the original pixels directly to the final size, so the reduced images influence only
    // the geometry and never the picture's quality.
    CDFCDeskewOnly(ucpSrcImg, iW, iH, 0, 0, static_cast<int32_t>(desW), static_cast<int32_t>(desH), angle, cropImg,
                   colour ? 3 : 1, shiftX, shiftY, pNi);
    pNi->OutImage.ImageWidth = static_cast<uint32_t>(desW);
    pNi->OutImage.ImageHeight = static_cast<uint32_t>(desH);
    DebugSaveImage(0, cropImg, desW, desH, desW * static_cast<int64_t>(b), colour ? 4 : 2, usR, usR,
                   "CropDeskewForCamera_ucppDesImg_Crop.tif");
    // InImage now describes the rotated crop instead of the source, and it still does when this
    // function returns. OutImage receives the trimmed size further down.
    pNi->InImage.Line = static_cast<uint32_t>(desH);
    pNi->InImage.Pixel = static_cast<uint32_t>(desW);
    pNi->InImage.BytesPerLine = static_cast<uint32_t>(desW * static_cast<int64_t>(b));
    r = CDFCFillEdge(cropImg, static_cast<int32_t>(desW), static_cast<int32_t>(desH), usR, *ucppDesImg, dwpDesW, dwpDesH, pNi);
    if (r != 0) {
        // After a failed fill the caller gets a null pointer and not a half-finished image.
        FreeMemory(*ucppDesImg);
        *ucppDesImg = nullptr;
        return r;
    }
    pNi->OutImage.ImageWidth = *dwpDesW;
    pNi->OutImage.ImageHeight = *dwpDesH;
    // OutMode was set to plain 4 for colour during the crop; the full scan mode, including bits
    // above the low seven, is put back here.
    pNi->OutImage.OutMode = static_cast<uint16_t>(scan);
    DebugSaveImage(0, *ucppDesImg, *dwpDesW, *dwpDesH, static_cast<int64_t>(*dwpDesW * b), colour ? 4 : 2, usR, usR,
                   "CropDeskewForCamera_ucppDesImg.tif");
    elapsed("[%s:%d] Time[Rotate]= %ld ms \n");
    timer.total(__LINE__);
    WriteDebugLog(1, "", "", "[%s:%d] %s out(Success): \n", kCameraSource, __LINE__, kFunc);
    return 0;
}
