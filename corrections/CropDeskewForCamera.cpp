/*
 * CropDeskewForCamera.cpp - the camera document area finder: a photograph
 * of a document lying on a table is reduced to a working image whose
 * shorter side is about 300 pixels, the document is masked by its paper
 * level, the skew is searched in whole degrees around the orientation the
 * orientation engine gives (the rotation whose row profile shows the most
 * gaps between text lines wins), the borders are found in the white
 * profiles of that rotation, and the full-size source is turned and cropped
 * in one pass.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Public.h"
#include "core/COMImageProcess.h"
#include "core/QXBlock.h"
#include "core/QXGlobal.h"
#include "corrections/camera.h"
#include "corrections/CORLib.h"

namespace cdfc {

// Returns the whole-number divisor from source size to working size. A 2480 x 3508 source with
// base 300 gives 2480 / 300 = 8. A short side under the base gives 0, which is raised to 1 because
// callers divide by the result; a ratio above 20 falls back to 10.
int32_t ScaleRatioOf(int32_t w, int32_t h, int32_t base) {
    int32_t r = std::min(w, h) / base;
    if (r < 1 || r > 20) r = r > 20 ? 10 : 1;
    return r;
}

// Folds by a single turn, so the input has to lie between -360 and 720. The skew search relies on
// the lower fold: orientation 0 with offset -10 becomes 350 degrees.
double Radians(double degrees) {
    if (degrees >= 360) degrees -= 360;
    else if (degrees < 0) degrees += 360;
    return degrees * 0.017453292519943295;
}

// Projects the four corner pixels of a w x h image through the rotation and returns the extent of
// the result plus its smallest column and row, which is the origin of the turned frame. At 90
// degrees a 310 x 438 image gives 437 columns by 309 rows with origin (0, -309). The origin is
// often negative, and adding it to a frame position leads back to rotated source coordinates.
Frame FrameOf(double angle, int32_t w, int32_t h, int32_t extra) {
    const double cs = std::cos(angle), sn = std::sin(angle);
    int32_t c[4] = {0, static_cast<int32_t>(cs * (w - 1)), static_cast<int32_t>(sn * (h - 1)),
                    static_cast<int32_t>(cs * (w - 1) + sn * (h - 1))};
    int32_t r[4] = {0, static_cast<int32_t>(-(w - 1) * sn), static_cast<int32_t>(cs * (h - 1)),
                    static_cast<int32_t>(-(w - 1) * sn + cs * (h - 1))};
    // The maxima are read before the arrays are reordered; from then on c[0] and r[0] are taken as
    // the minima.
    const int32_t maxC = *std::max_element(c, c + 4), maxR = *std::max_element(r, r + 4);
    CDFCMinToFront(c);
    CDFCMinToFront(r);
    return {maxC - c[0] + extra, maxR - r[0] + extra, c[0], r[0]};
}

// Without an orientation engine this reports ERR_NOTSUPPORT, and the caller passes that on, so the
// whole crop depends on the engine being present. The degree is set to 0 first so that it is
// defined on that path too.
int32_t Orientation(const uint8_t *src, int32_t iW, int32_t iH, uint16_t usR, int32_t colour, double *pDegree) {
    *pDegree = 0;
    if (pfnAOPMain == nullptr) return ERR_NOTSUPPORT;
    return pfnAOPMain(src, iW, iH, usR, colour, iW / 8, 0, 1, 0, 0, iW - 1, iH - 1, 0, 0, 0, 0, pDegree);
}

// Fills `gray` with one byte per pixel at w x h. Grey sources are scaled directly; colour sources
// are scaled in colour first and then converted, so the conversion runs on the small image. On an
// error the code is returned and `gray` holds nothing usable.
int32_t GrayWorking(const uint8_t *src, int32_t iW, int32_t iH, uint16_t usR, int32_t w, int32_t h, QXBlock &gray,
                    NIDATA *pNi, const char *func, const char *rawName, const char *scaledName) {
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    gray.take(n);
    if (!gray.ok()) {
        WriteDebugLog(1, "", "", "\n<=Out %s <CropDeskewForCamera>(Low memory!-Allocate(ucp50dpiGrayImg) fail!)\n[%s:%d]  \n",
                      func, kCameraSource, __LINE__);
        return ERR_LOWMEMORY;
    }
    uint8_t *g = gray.get();
    const uint8_t bits = pNi->InImage.BitsPerPixel;
    int32_t r = 0;
    if (bits == 8) {
        r = QXScaling(src, iW, iH, iW, 2, &g, w, h, w, 2, 8, 3);
        if (r == 0) DebugSaveImage(0, g, w, h, w, 2, usR, usR, rawName);
    } else if (bits == 24) {
        QXBlock colour(qxMulSize(n, 3));
        if (!colour.ok()) {
            WriteDebugLog(1, "", "", "\n<=Out %s <CropDeskewForCamera>(Low memory!-Allocate(ucp50dpiColorImg) fail!)\n[%s:%d]  \n",
                          func, kCameraSource, __LINE__);
            return ERR_LOWMEMORY;
        }
        uint8_t *c = colour.get();
        r = QXScaling(src, iW, iH, iW * 3, 4, &c, w, h, w * 3, 4, 24, 3);
        if (r == 0) {
            DebugSaveImage(0, c, w, h, w * 3, 4, usR, usR, scaledName);
            // The conversion gets its dimensions through pNi, so the record describes the working
            // image for the length of this call. The source size is put back before the result is
            // tested, which keeps the caller's record intact on the error return as well. The
            // record must not be read by another thread meanwhile.
            pNi->InImage.Pixel = static_cast<uint32_t>(w);
            pNi->InImage.Line = static_cast<uint32_t>(h);
            const int32_t cr = CDFCColor2Gray(g, c, 1, 0, 0, pNi);
            pNi->InImage.Pixel = static_cast<uint32_t>(iW);
            pNi->InImage.Line = static_cast<uint32_t>(iH);
            if (cr != 0) {
                WriteDebugLog(1, "", "", "[%s:%d] %s out(CDFCColor2Gray fail! Error:%d): \n", kCameraSource, __LINE__, func, cr);
                return cr;
            }
            DebugSaveImage(0, g, w, h, w, 2, usR, usR, rawName);
        }
    } else {
        WriteDebugLog(1, "", "", "\n<=Out %s <CropDeskewForCamera>(Input mode is not support!)\n[%s:%d]  \n", func,
                      kCameraSource, __LINE__);
        return ERR_NOTSUPPORT;
    }
    // Shared by both depths: a failed scaling in either branch arrives here with r set, the colour
    // branch having skipped its conversion.
    if (r != 0) {
        WriteDebugLog(1, "", "", "[%s:%d] %s out(QXScaling fail! Error:%d): \n", kCameraSource, __LINE__, func, r);
        return r;
    }
    return 0;
}

// Compares the scan mode, without its top bit, to the pixel depth. Depths other than 8 and 24
// count as agreeing on purpose of the flow: GrayWorking rejects them afterwards with
// ERR_NOTSUPPORT, while a mismatch at 8 or 24 bits ends in ERR_BADVALUE.
bool ModesAgree(const NIDATA *pNi) {
    const int32_t scan = pNi->InImage.ScanMode & 0x7F, bits = pNi->InImage.BitsPerPixel;
    return (bits == 8 && scan == 2) || (bits == 24 && scan == 4) || (bits != 8 && bits != 24);
}

// Finds the document's edges in the two white profiles. Each of the four searches starts at 3/8 or
// 5/8 of the length and walks outwards; `share` sets the threshold as a part of the highest count.
// With firstOnly an edge needs a quiet run behind it, otherwise the outermost entry above the
// threshold serves when no such run is found.
void Bounds(const int32_t *rowWhite, int32_t H, const int32_t *colWhite, int32_t W, double share, bool firstOnly,
            Box *box) {
    // From the middle outwards, the last profile entry above the threshold
    // before nine quiet ones.
    auto search = [&](const int32_t *prof, int32_t n, int32_t threshold, int32_t from, int32_t dir, int32_t start) {
        int32_t bound = start;
        for (int32_t y = from; y >= 0 && y < n; y += dir) {
            if (prof[y] <= threshold) continue;
            // Nine entries beyond y are read next, so y must lie far enough from the end; nearer
            // to it no run can count as quiet. The comparison is strict, so entries equal to the
            // threshold break a run. With y = 120 going up, entries 119 to 111 must all be below
            // it, and a gap of five rows inside the document does not stop the walk.
            bool quiet = dir < 0 ? y >= 10 : y < n - 11;
            for (int32_t k = 1; k <= 9 && quiet; ++k) quiet = prof[y + dir * k] < threshold;
            if (!firstOnly) bound = y;
            if (quiet) {
                bound = y;
                break;
            }
        }
        return bound;
    };
    int32_t maxRow = 0, maxCol = 0;
    // The peak is taken from the middle half only, so that counts near the border cannot raise the
    // threshold. A peak of 285 with share 0.1 gives 28.
    for (int32_t y = H / 4 + 1; y < 3 * (H / 4); ++y) maxRow = std::max(maxRow, rowWhite[y]);
    for (int32_t x = W / 4 + 1; x < 3 * (W / 4); ++x) maxCol = std::max(maxCol, colWhite[x]);
    const int32_t tR = static_cast<int32_t>(maxRow * share), tC = static_cast<int32_t>(maxCol * share);
    // Without firstOnly the start value is the opposite end of the profile, which marks "nothing
    // found"; the tests below turn it into the full extent on that side.
    box->upper = search(rowWhite, H, tR, (H / 8) * 3, -1, firstOnly ? 0 : H - 1);
    box->lower = search(rowWhite, H, tR, (H / 8) * 5, 1, firstOnly ? H - 1 : 0);
    box->left = search(colWhite, W, tC, (W / 8) * 3, -1, firstOnly ? 0 : W - 1);
    box->right = search(colWhite, W, tC, (W / 8) * 5, 1, firstOnly ? W - 1 : 0);
    if (box->upper == H - 1) box->upper = 0;
    if (box->lower == 0) box->lower = H - 1;
    if (box->left == W - 1) box->left = 0;
    if (box->right == 0) box->right = W - 1;
    // Edges that meet or cross describe no area, so that direction falls back to its full length.
    if (box->lower <= box->upper) box->upper = 0, box->lower = H - 1;
    if (box->right <= box->left) box->left = 0, box->right = W - 1;
}

}  // namespace cdfc

using namespace cdfc;

// Works out angle and borders on the small mask, then applies them once to the full-size source.
// Failures up to the size check leave the caller's image pointer and sizes as they were; later
// ones leave the pointer null. On success the OutImage mode, width and height in pNi describe the
// result.
int32_t CropDeskewForCameraFindArea(const uint8_t *ucpSrcImg, int32_t iW, int32_t iH, uint16_t usR, uint8_t **ucppDesImg,
                                    uint32_t *dwpDesW, uint32_t *dwpDesH, NIDATA *pNi) {
    static constexpr const char *kFunc = "CropDeskewForCameraFindArea";
    WriteDebugLog(1, "", "", "[%s:%d] %s in: \n", kCameraSource, __LINE__, kFunc);
    PhaseTimer timer;
    auto elapsed = [&](const char *fmt) { timer.lap(fmt, __LINE__); };
    if (iW <= 0 || iH <= 0 || ucpSrcImg == nullptr || pNi == nullptr || ucppDesImg == nullptr || dwpDesW == nullptr ||
        dwpDesH == nullptr) {
        WriteDebugLog(1, "", "", "[%s:%d] %s out(W or H value Error!): \n", kCameraSource, __LINE__, kFunc);
        return ERR_BADVALUE;
    }
    WriteDebugLog(1, "", "", "[%s:%d] iH=%d iW=%d usR=%d \n", kCameraSource, __LINE__, iH, iW, usR);
    const bool colour = pNi->InImage.BitsPerPixel == 24;
    double AODegree = 0;
    int32_t r = Orientation(ucpSrcImg, iW, iH, usR, colour ? 4 : 2, &AODegree);
    WriteDebugLog(1, "", "", "[%s:%d] AODegree=%d \n", kCameraSource, __LINE__, static_cast<int32_t>(AODegree));
    if (r != 0) {
        WriteDebugLog(1, "", "", "[%s:%d] %s out(AOP_Main fail! Error:%d): \n", kCameraSource, __LINE__, kFunc, r);
        return r;
    }
    elapsed("[%s:%d] Time[AOP_Main]= %ld ms \n");
    if (!ModesAgree(pNi)) {
        // The renderer takes the source's pixel size from the scan mode.
        WriteDebugLog(1, "", "", "\n<=Out %s <CropDeskewForCamera>(Input mode is not support!)\n[%s:%d]  \n", kFunc,
                      kCameraSource, __LINE__);
        return ERR_BADVALUE;
    }
    // Both sides are divided by the same ratio and truncated: 2480 x 3508 with ratio 8 becomes 310
    // x 438. The ratio is needed again at the end to bring the borders back to source pixels.
    const int32_t SR = ScaleRatioOf(iW, iH, 300), w = iW / SR, h = iH / SR;
    WriteDebugLog(1, "", "", "[%s:%d] ScaleRatio=%d \n i50dpiW=%d\n i50dpiH=%d\n", kCameraSource, __LINE__, SR, w, h);
    QXBlock grayBlock;
    r = GrayWorking(ucpSrcImg, iW, iH, usR, w, h, grayBlock, pNi, kFunc, "CropDeskewCamera_50dpi_Raw.tif",
                    "CropDeskewCamera_50dpi_Scaling_Raw.tif");
    if (r != 0) return r;
    const uint8_t *gray = grayBlock.get();
    // Paper level: the mode of the centre window.
    int32_t hist[256] = {}, mode = 0, best = 0;
    // Histogram of the window from 3/8 to 5/8 in both directions, where the document is expected
    // to lie. On equal counts the value that reached the count first stays. A side under 8 pixels
    // gives an empty window and mode 0.
    for (int32_t y = (h / 8) * 3; y < (h / 8) * 5; ++y)
        for (int32_t x = (w / 8) * 3; x < (w / 8) * 5; ++x) {
            const uint8_t v = gray[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
            if (++hist[v] > best) best = hist[v], mode = v;
        }
    // The threshold is moved 20 levels from the paper level towards the middle, then halfway to
    // 128, and is never below 128. Mode 200 gives 180 and then 154; mode 140 gives 120 and
    // therefore 128; mode 60 gives 80 and also 128.
    const int32_t thp = mode < 128 ? mode + 20 : mode - 20, TH = thp <= 128 ? 128 : (thp + 128) / 2;
    WriteDebugLog(1, "", "", "[%s:%d] TH=%d \n", kCameraSource, __LINE__, TH);
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    QXBlock bwBlock(n);
    if (!bwBlock.ok()) {
        WriteDebugLog(1, "", "", "\n<=Out %s <CropDeskewForCamera>(Low memory!)\n[%s:%d]  \n", kFunc, kCameraSource, __LINE__);
        return ERR_LOWMEMORY;
    }
    uint8_t *bw = bwBlock.get();
    // Paper becomes 255 and everything else 0, for light and dark paper alike. Text on the page
    // thus shares the value 0 with the surroundings, which is what the row profiles below count as
    // black.
    for (size_t i = 0; i < n; ++i) bw[i] = (mode <= 128 ? gray[i] <= TH : gray[i] > TH) ? 255 : 0;
    DebugSaveImage(0, bw, w, h, w, 2, usR, usR, "CropDeskewCamera_50dpi_BW.tif");
    grayBlock.reset();
    elapsed("[%s:%d] Time[Preprocess]= %ld ms \n");

    // The frame buffer and profiles hold the largest frame of all candidates.
    int32_t maxW = 0, maxH = 0;
    // Sizes the buffers once for all 21 candidates. The loop must use the same offsets and the
    // same FrameOf arguments as the search, or a candidate could outgrow the buffer.
    for (int32_t m = -10; m <= 10; ++m) {
        const Frame f = FrameOf(Radians(AODegree + m), w, h, 0);
        maxW = std::max(maxW, f.W), maxH = std::max(maxH, f.H);
    }
    QXBlock frameBlock(qxMulSize(static_cast<size_t>(maxW) + 1, static_cast<size_t>(maxH) + 1));
    // Five arrays of `span` entries share this block. One span covers the widest and the tallest
    // candidate together, so it can be indexed by row or by column; the factor 5 has to follow the
    // number of pointers set below.
    QXBlock profBlock(qxMulSize(static_cast<size_t>(maxW + maxH) + 2, 5, sizeof(int32_t)));
    if (!frameBlock.ok() || !profBlock.ok()) {
        WriteDebugLog(1, "", "", "\n<=Out %s <CropDeskewForCamera>(Low memory!)\n[%s:%d]  \n", kFunc, kCameraSource, __LINE__);
        return ERR_LOWMEMORY;
    }
    uint8_t *frame = frameBlock.get();
    const size_t span = static_cast<size_t>(maxW + maxH) + 2;
    int32_t *rowBlack = profBlock.get<int32_t>(), *rowWhite = rowBlack + span, *colWhite = rowWhite + span;
    int32_t *bestRowWhite = colWhite + span, *bestColWhite = bestRowWhite + span;
    // The orientation's own record keeps its profiles in a block of its own.
    QXBlock zeroBlock(qxMulSize(span, 2, sizeof(int32_t)));
    if (!zeroBlock.ok()) {
        WriteDebugLog(1, "", "", "\n<=Out %s <CropDeskewForCamera>(Low memory!)\n[%s:%d]  \n", kFunc, kCameraSource, __LINE__);
        return ERR_LOWMEMORY;
    }
    int32_t *zeroRowWhite = zeroBlock.get<int32_t>(), *zeroColWhite = zeroRowWhite + span;
    Frame bestFrame{}, zeroFrame{};
    int32_t tempMax = 0, bestM = 0, bestP1 = 0, bestP2 = 0;
    for (int32_t m = -10; m <= 10; ++m) {
        const double angle = Radians(AODegree + m);
        const Frame f = FrameOf(angle, w, h, 0);
        WriteDebugLog(1, "", "", "[%s:%d] i50dpi_deskew_W=%d\n i50dpi_deskew_H=%d\n", kCameraSource, __LINE__, f.W, f.H);
        const size_t fn = static_cast<size_t>(f.W) * static_cast<size_t>(f.H);
        // The buffer still holds the previous candidate, with another row length, so the part this
        // frame uses is cleared before the rotation.
        memset(frame, 0, fn);
        CDFCDeskewOnly(bw, w, h, 0, 0, f.W, f.H, angle, frame, 1, f.minC, f.minR, pNi);
        DebugSaveImage(0, frame, f.W, f.H, f.W, 2, usR, usR, "CropDeskewForCamera_ucp50dpiBWImg_Deskew.tif");
        // Clears the three running profiles only; the two arrays after them hold the best
        // candidate so far and must survive.
        std::fill(rowBlack, rowBlack + 3 * span, 0);
        for (int32_t y = 0; y < f.H; ++y)
            for (int32_t x = 0; x < f.W; ++x) {
                const uint8_t v = frame[static_cast<size_t>(y) * static_cast<size_t>(f.W) + static_cast<size_t>(x)];
                // Values from 129 to 254 count in neither profile.
                if (v <= 128) ++rowBlack[y];
                if (v == 255) ++rowWhite[y], ++colWhite[x];
            }
        int32_t M = 0, maxRowWhite = 0, maxColWhite = 0;
        for (int32_t y = f.H / 4 + 1; y < 3 * (f.H / 4); ++y) M = std::max(M, rowBlack[y]), maxRowWhite = std::max(maxRowWhite, rowWhite[y]);
        for (int32_t x = f.W / 4 + 1; x < 3 * (f.W / 4); ++x) maxColWhite = std::max(maxColWhite, colWhite[x]);
        // Sorts the rows by their black count against the peak M. With M = 200, q is 50: 150 and
        // up is class 0, 100 to 149 class 1, 50 to 99 class 2, 1 to 49 class 3, and 0 class 4.
        // With M below 4, q is 0 and each row lands in class 0, so the candidate scores 0.
        const int32_t q = M / 4;
        int32_t classes[5] = {};
        for (int32_t y = 0; y < f.H; ++y) {
            const int32_t c = rowBlack[y];
            ++classes[c >= 3 * q ? 0 : c >= (M >> 1) ? 1 : c >= q ? 2 : c > 0 ? 3 : 4];
        }
        int32_t pct[5];
        for (int k = 0; k < 5; ++k) pct[k] = f.H > 0 ? classes[k] * 100 / f.H : 0;
        // Paints the black profile as grey bars for the debug image below. The profiles are
        // already counted, and the next candidate clears the buffer, so the result is not
        // affected.
        for (int32_t y = 0; y < f.H; ++y)
            if (rowBlack[y] > M / 2 && rowBlack[y] <= f.W)
                memset(frame + static_cast<size_t>(y) * static_cast<size_t>(f.W), 128, static_cast<size_t>(rowBlack[y]));
        DebugSaveImage(0, frame, f.W, f.H, f.W, 2, usR, usR, "CropDeskewForCamera_ucp50dpiBWImg_Deskew_VHist.tif");
        WriteDebugLog(1, "", "", "[%s:%d] m=%d :\n percentage[0]=%d\n percentage[1]=%d\n percentage[2]=%d\n percentage[3]=%d\n percentage[4]=%d\n ProjectToVer_Hist_max_Black=%d\n",
                      kCameraSource, __LINE__, m, pct[0], pct[1], pct[2], pct[3], pct[4], M);
        // Kept in case no candidate scores: the engine's own angle is then used with its matching
        // frame and profiles.
        if (m == 0) {
            zeroFrame = f;
            memcpy(zeroRowWhite, rowWhite, span * sizeof(int32_t));
            memcpy(zeroColWhite, colWhite, span * sizeof(int32_t));
        }
        // Rows with some black but less than half the peak stand for the gaps between text lines.
        // On a tie the candidate whose classes 1 and 2 are closer wins, provided class 3 is not
        // empty: at score 40, shares 15, 18, 22 beat 12, 20, 20. Remaining ties keep the smaller
        // m.
        const int32_t score = pct[2] + pct[3];
        const bool better = score > tempMax ||
                            (score == tempMax && score != 0 && std::abs(pct[1] - pct[2]) < std::abs(bestP1 - bestP2) && pct[3] != 0);
        if (score != 0 && better) {
            // Offset, frame and profiles are stored together, since the profiles are indexed in
            // the frame of their own angle.
            tempMax = score, bestM = m, bestFrame = f, bestP1 = pct[1], bestP2 = pct[2];
            memcpy(bestRowWhite, rowWhite, span * sizeof(int32_t));
            memcpy(bestColWhite, colWhite, span * sizeof(int32_t));
        }
    }
    WriteDebugLog(1, "", "", "[%s:%d] tempMax=%d :\n temp_m=%d\n i50dpi_deskew_H_final=%d\n i50dpi_deskew_W_final=%d\n i50dpi_deskew_H_AngleZero=%d\n i50dpi_deskew_W_AngleZero=%d\n",
                  kCameraSource, __LINE__, tempMax, bestM, bestFrame.H, bestFrame.W, zeroFrame.H, zeroFrame.W);
    bwBlock.reset();
    frameBlock.reset();
    elapsed("[%s:%d] Time[Project]= %ld ms \n");
    const bool useZero = tempMax == 0;
    const double angle = Radians(AODegree + (useZero ? 0 : bestM));
    const Frame f = useZero ? zeroFrame : bestFrame;
    const int32_t *rw = useZero ? zeroRowWhite : bestRowWhite, *cw = useZero ? zeroColWhite : bestColWhite;
    Box box{0, f.H - 1, 0, f.W - 1};
    // The border search is skipped only when AutoCrop is 0 and a rotation is requested; the whole
    // turned frame is then the result.
    if (!(pNi->OutImage.AutoCrop == 0 && pNi->OutImage.Rotate != QX_ROTATE_NONE))
        Bounds(rw, f.H, cw, f.W, 0.1, false, &box);
    // Borders are scaled back to source pixels. With ratio 8, left 12 and right 300 give a width
    // of 2304; with minC = -20 the horizontal shift is (12 - 20) * 8 = -64. The frame origin has
    // to be added because the borders count from the frame's corner, not from the rotated source's
    // origin.
    const int64_t desW = static_cast<int64_t>(box.right - box.left) * SR, desH = static_cast<int64_t>(box.lower - box.upper) * SR;
    const int32_t shiftX = (box.left + f.minC) * SR, shiftY = (box.upper + f.minR) * SR;
    WriteDebugLog(1, "", "", "[%s:%d] UpperBound=%d\n LowerBound=%d\n LeftBound=%d\n RightBound=%d\n *dwpDesW=%d\n *dwpDesH=%d\n shift_x=%d\n shift_y=%d\n",
                  kCameraSource, __LINE__, box.upper, box.lower, box.left, box.right, static_cast<int32_t>(desW),
                  static_cast<int32_t>(desH), shiftX, shiftY);
    if (desW <= 0 || desH <= 0) {
        // A working image of a pixel or two leaves no frame to crop from.
        WriteDebugLog(1, "", "", "[%s:%d] %s out(W or H value Error!): \n", kCameraSource, __LINE__, kFunc);
        return ERR_BADVALUE;
    }
    *dwpDesW = static_cast<uint32_t>(desW);
    *dwpDesH = static_cast<uint32_t>(desH);
    profBlock.reset();
    zeroBlock.reset();
    const size_t b = colour ? 3 : 1;
    // The previous result is released here, so the caller must not pass an uninitialised pointer,
    // nor a source image that lives in this same buffer, because the source is read afterwards.
    FreeMemory(*ucppDesImg);
    *ucppDesImg = nullptr;
    const auto bytes = qxMulSize(static_cast<size_t>(desW), static_cast<size_t>(desH), b);
    // A size that overflows or exceeds 32 bits leaves the pointer null and is reported as low
    // memory.
    if (desW > 0 && desH > 0 && bytes && *bytes <= UINT32_MAX)
        *ucppDesImg = static_cast<uint8_t *>(AllocateMemory(nullptr, *bytes, 0));
    if (*ucppDesImg == nullptr) {
        WriteDebugLog(1, "", "", "\n<=Out %s <CropDeskewForCamera>(Low memory!)\n[%s:%d]  \n", kFunc, kCameraSource, __LINE__);
        return ERR_LOWMEMORY;
    }
    // The output starts white, unlike the working frames, so areas the rotation does not write
    // look like paper.
    memset(*ucppDesImg, 255, *bytes);
    pNi->OutImage.OutMode = colour ? 4 : 2;
    // Uses the angle found on the small mask, now with the shifts in source pixels; turning and
    // cropping happen together because the target is only as large as the crop.
    CDFCDeskewOnly(ucpSrcImg, iW, iH, 0, 0, static_cast<int32_t>(desW), static_cast<int32_t>(desH), angle, *ucppDesImg,
                   colour ? 3 : 1, shiftX, shiftY, pNi);
    pNi->OutImage.ImageWidth = static_cast<uint32_t>(desW);
    pNi->OutImage.ImageHeight = static_cast<uint32_t>(desH);
    DebugSaveImage(0, *ucppDesImg, desW, desH, desW * static_cast<int64_t>(b), colour ? 4 : 2, usR, usR,
                   "CropDeskewForCamera_ucppDesImg.tif");
    elapsed("[%s:%d] Time[Rotate]= %ld ms \n");
    timer.total(__LINE__);
    WriteDebugLog(1, "", "", "[%s:%d] %s out(Success): \n", kCameraSource, __LINE__, kFunc);
    return 0;
}
