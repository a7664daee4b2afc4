/*
 * CDCStripPipeline.cpp - the analysis half of a page side: one strip (from
 * the page's first line) is checked, its options decoded, the scan area and
 * (when needed) the scanner background measured, the model profile applied,
 * the scan information stored, the strip sampled and its edges found, the
 * crop decided and the output planned. No pixels are produced here; the
 * read-out builds them from the records this leaves behind.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/cropdeskew.h"

// Analyses one strip and leaves the result in the shared record set from cdcGetRecordSet, which
// holds the input, page information, background and output plan between calls. QXCropDeskewCont
// accepts a flat buffer, builds a table of row pointers and hands over to QXCropDeskewCont_2D,
// where the work is done. Fields ending in A and B belong to the two page sides, and cdcSide picks
// between them, so a side's background measured on one page can serve its later pages. Background,
// model profile, scan information, preprocessing and edge search run in that order because each
// reads what the steps before it stored. QXGetSkewedAngle reads the angle back from the same
// records, so it is meaningful after an analysis call.
static constexpr const char kLogSource[] = "CDCCropDeskewContLib";

namespace {

// Saturates instead of wrapping: where long has 64 bits, 5000000000 becomes 2147483647.
int32_t I32(long v) { return static_cast<int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX)); }

// Snaps an angle in degrees to the nearest quarter turn. After the remainder and the correction
// for negatives, a is 0 to 359, so the index stays within 0 to 7. For example 44 gives 0, 45 gives
// 90, 135 gives 180, 315 gives 0, and -90 becomes 270 and stays 270.
int32_t OrientationOf(long angle) {
    static constexpr int32_t kMap[8] = {0, 90, 90, 180, 180, 270, 270, 0};
    long a = angle % 360;
    if (a < 0) a += 360;
    return kMap[a / 45];
}

}  // namespace

// Returns a value of 1 or more on success and a negative code on its own failures: -2 for bad
// pointers, sizes or units, -4 for an unsupported format or resolution, -6 for a call out of
// order, -9 for memory and -102 when no output came out. Helpers' codes below 1 are passed on as
// they are. plDstWidth and plDstHeight are required, the other output pointers may be null, and
// all of them are written in the common tail, after failures too.
int QXCropDeskewCont_2D(const CDCContParam *pParam, const CDCContSideParam *pSideParam, const uint8_t *const *pSrc,
                        long lDepth, long nChannels, long lChannelSeq, long lSrcWidth, long lSrcHeight,
                        long lSrcBytesPerLine, long lXResolution, long lYResolution, const uint8_t *pIRImage,
                        long lIRBytesPerLine, CDCBadPixelReport *pBadPixelReport, float *pfSkewedAngle,
                        long *plSrcRequestLines, long *plOriginX, long *plOriginY, long *plDstWidth,
                        long *plDstHeight) {
    CDCRecordSet *set = cdcGetRecordSet();
    CDCIn *pIn = &set->in;
    CDCInfo *pInfo = &set->info;
    CDCBackgroundInfo *pBg = &set->bg;
    QXLOG(QXLOG_L3, "In\n");
    // A report already marked valid is left as it is, so what earlier strips put into it survives
    // this call.
    if (pBadPixelReport && pBadPixelReport->nValid != 1) {
        std::memset(pBadPixelReport, 0, sizeof *pBadPixelReport);
        pBadPixelReport->nValid = 1;
    }
    if (pfSkewedAngle) *pfSkewedAngle = 0;
    cdcEmptyRecordSet(set);

    // The size stays 0 until cdcGetOutputImageSize fills it, and the tail takes a size below 1 as
    // the sign that no output was planned.
    int result = 1;
    int32_t dstW = 0, dstH = 0, request = 0;
    long originX = 0, originY = 0;
    // Until the options are decoded, side is just its initial 0. The tail tests this flag so that
    // a rejected call does not put an error mark on a side it never identified.
    bool decoded = false;
    int32_t side = 0;
    const bool isIR = pIRImage != nullptr && lIRBytesPerLine > 0;
    QXBlock bgSample;

    // The body runs once. A break at its own level is the way out on failure: it skips the
    // remaining steps but still reaches the tail that writes the outputs.
    do {
        // The upper limits matter as much as the null tests: the helpers take int32_t, and after
        // this check I32 converts width, height and stride without changing them.
        if (!pParam || !pSideParam || !pSrc || lSrcWidth < 1 || lSrcHeight < 1 || lSrcBytesPerLine < 1 ||
            !plDstWidth || !plDstHeight || lSrcWidth > INT32_MAX || lSrcHeight > INT32_MAX ||
            lSrcBytesPerLine > INT32_MAX) {
            QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
            result = -2;
            break;
        }
        // The infrared pointer and its stride must come together or not at all, so isIR can stand
        // for both from here on.
        if ((pIRImage == nullptr && lIRBytesPerLine > 0) || (pIRImage != nullptr && lIRBytesPerLine < 1)) {
            QXLOG(QXLOG_L1, "Error!! Wrong parameters - Bad pIRImage.\n");
            result = -2;
            break;
        }
        // The cast to unsigned folds two tests into one: a negative channel sequence turns into a
        // huge number and fails the same limit as 6 and above.
        if (lDepth != 8 || static_cast<unsigned long>(lChannelSeq) >= 6u ||
            (nChannels != 1 && nChannels != 3 && nChannels != 4) || lXResolution < 50 || lYResolution < 50 ||
            lXResolution > 100000 || lYResolution > 100000) {
            QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
            result = -4;
            break;
        }
        const int32_t W = I32(lSrcWidth), Hs = I32(lSrcHeight), BPL = I32(lSrcBytesPerLine);
        const int32_t ch = I32(nChannels), seq = I32(lChannelSeq), xr = I32(lXResolution), yr = I32(lYResolution);
        // A row must hold all its pixels: 2550 pixels of 3 channels need a stride of at least 7650
        // bytes. If the product overflows, value_or supplies SIZE_MAX, which no stride can reach,
        // so that case is refused as well.
        if (qxMulSize(static_cast<size_t>(W), static_cast<size_t>(ch)).value_or(SIZE_MAX) > static_cast<size_t>(BPL)) {
            QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
            result = -2;
            break;
        }
        const int32_t orientation = OrientationOf(static_cast<long>(pParam->lOrientationAngle));
        // The order is top, left, right, bottom. The entries come from the caller's own shadow
        // values, before cdcCheckModel gets the chance to change the shadow sizes.
        const int32_t noShadow[4] = {pSideParam->lShadow_Top == 0, pSideParam->lShadow_Left == 0,
                                     pSideParam->lShadow_Right == 0, pSideParam->lShadow_Bottom == 0};
        // Lengths arrive as integers in units of 1/lResolutionUnit inch. The fallback of 1.0 keeps
        // the division below defined, as a unit below 1 is not refused until after the series
        // lookup.
        const double unit = pParam->lResolutionUnit >= 1 ? static_cast<double>(pParam->lResolutionUnit) : 1.0;
        // The range never goes under 0.06: with a unit of 1000, a value of 40 gives 0.06 and 100
        // gives 0.1. A result above 0.06 later switches off the side difference detection.
        double sideRange = std::max(static_cast<double>(pSideParam->lDetectSideRange) / unit, 0.06);
        int32_t series = 0;
        QXLOG(QXLOG_L4, "cdcCheckSeries\n");
        cdcCheckSeries(pParam->wVID, pParam->wPID, &series);
        if (pParam->lResolutionUnit < 1) {
            QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
            result = -2;
            break;
        }

        /* Options. */
        const uint32_t f = static_cast<uint32_t>(pParam->flags);
        const int32_t adaptive = pParam->nAdaptiveMode != 0;
        // These options are variables, not constants, because cdcCheckModel receives their
        // addresses and may replace the caller's choice.
        int32_t DoCrop = (f & CDCFLAG_DoCrop) != 0, DoDeskew = (f & CDCFLAG_DoDeskew) != 0;
        int32_t useIREdgeOnly = (f & CDCFLAG_nDoUseIREdgeOnly) != 0;
        if (useIREdgeOnly && !isIR) {
            QXLOG(QXLOG_L1, "Warning!! No IR image. Disable edge detection with IR image only.\n");
            useIREdgeOnly = 0;
        }
        // Cropping within the image needs crop on and deskew off, and it gives way when bit 0 of
        // nDetectDocType asks for card recognition.
        int32_t cropWithin = 0;
        if (!DoDeskew && (f & CDCFLAG_DoCrop) && (f & CDCFLAG_nDoCropWithinImage)) {
            if (pParam->nDetectDocType & 1)
                QXLOG(QXLOG_L1, "Warning!! Disable DoCropWithinImage mode because of Taiwan ID card recognition.\n");
            else
                cropWithin = 1;
        }
        int32_t DoKeepShadow = (f & CDCFLAG_DoKeepShadow) != 0, DoSwitchBg = (f & CDCFLAG_DoSwitchBackground) != 0;
        int32_t IsPageMode = (f & CDCFLAG_IsPageMode) != 0;
        // Whether the caller hands the whole page as this strip. The model
        // profile analyses every page above 400 dpi in page mode, but a
        // driver that streams strips still needs the lines down to the
        // document's lowest corner.
        const bool wholePageStrip = IsPageMode != 0;
        int32_t useLum = (f & CDCFLAG_DoUseBackgroundLum) != 0, useChr = (f & CDCFLAG_DoUseBackgroundChr) != 0;
        int32_t cornerT = !(f & CDCFLAG_DisableCropWithCornersT), cornerB = !(f & CDCFLAG_DisableCropWithCornersB);
        // Looking for the scan area needs the whole page, so it is tied to page mode; a dummy
        // image is left out.
        int32_t detectScanArea = (IsPageMode && pSideParam->nIsDummyImage == 0) ? 1 : 0;
        int32_t DoFillBadPixels = (f & CDCFLAG_DoFillBadPixels) != 0, DisableBadPixels = !DoFillBadPixels;
        // The result is 0 for off, or a mode of 1, 3, 4 or 5. When several mode flags are set the
        // lowest mode number wins, so ErodeMode3 together with ErodeMode5 gives 3, and the border
        // flag alone gives 1.
        int32_t erode = 0;
        if (f & CDCFLAG_ErodeDarkBorder)
            erode = (f & CDCFLAG_ErodeMode3) ? 3 : (f & CDCFLAG_ErodeMode4) ? 4 : (f & CDCFLAG_ErodeMode5) ? 5 : 1;
        // Border erosion is kept only when crop and deskew are both requested.
        if (!(DoCrop && DoDeskew)) erode = 0;
        // Exactly 1 selects the rear side; any other value counts as the front.
        side = pSideParam->nIsRearSide == 1 ? 1 : 0;
        const int32_t IsNoOutput = (f & CDCFLAG_IsNoOutput) != 0;
        const int32_t referCrop = (f & CDCFLAG_DoCropReferFront) != 0, referDeskew = (f & CDCFLAG_DoDeskewReferFront) != 0;
        auto inch = [&](int64_t v) { return static_cast<double>(v) / unit; };
        double extraDark = inch(pParam->lExtraCropDarkBorder), exT = inch(pParam->lExtraCrop_Top),
               exL = inch(pParam->lExtraCrop_Left), exR = inch(pParam->lExtraCrop_Right),
               exB = inch(pParam->lExtraCrop_Bottom);
        double shT = inch(pSideParam->lShadow_Top), shL = inch(pSideParam->lShadow_Left),
               shR = inch(pSideParam->lShadow_Right), shB = inch(pSideParam->lShadow_Bottom);
        // A gap below one unit means the caller set none, and 0.04 inch is used.
        const double eopGap = pParam->lEOPGapUnits >= 1 ? inch(pParam->lEOPGapUnits) : 0.04;
        // Edge fill widths are held between 0.02 and 0.5 inch: with a unit of 1000, 0 gives 0.02,
        // 100 gives 0.1 and 900 gives 0.5.
        auto fill = [&](int64_t v) { return std::clamp(inch(v), 0.02, 0.5); };
        const double efT = fill(pParam->lEdgeFill_Top), efL = fill(pParam->lEdgeFill_Left),
                     efR = fill(pParam->lEdgeFill_Right), efB = fill(pParam->lEdgeFill_Bottom);
        // Both flags are read before cdcResetInfo is handed these records. Either one sends the
        // side through a new background measurement below.
        const int32_t resetFlag = cdcSide(side, pIn->IsNewPageA, pIn->IsNewPageB);
        const int32_t noOutFlag = cdcSide(side, pInfo->nStateErrorA, pInfo->nStateErrorB);
        // side is final now, so from here on a failure may be recorded against it.
        decoded = true;

        /* Scan area. */
        int32_t topRow = 0, bottomRow = Hs;
        // topRow is the first line of the area and bottomRow is one past its last, so the full
        // strip is 0 to Hs and the difference is the line count.
        bool scanArea = false;
        if (detectScanArea && IsPageMode) {
            // The search covers two inches of lines from each end: 600 lines at 300 dpi.
            const int32_t range = static_cast<int32_t>(2.0 * yr + 0.5);
            int32_t row = 0;
            QXLOG(QXLOG_L4, "cdcDetectScanAreaVertical for top\n");
            // A return other than 1 is no error: that end keeps its default, and the other end is
            // still searched.
            if (cdcDetectScanAreaVertical(pSrc, 8, ch, seq, W, Hs, BPL, 1, 0, range, &row) == 1) {
                topRow = row, scanArea = true;
                QXLOG(QXLOG_L4, "nDetectScanAreaHeightT=%d\n", topRow);
            } else {
                QXLOG(QXLOG_L1, "Detect the top of height of scan area failed. Use the original height.\n");
            }
            QXLOG(QXLOG_L4, "cdcDetectScanAreaVertical for bottom\n");
            if (cdcDetectScanAreaVertical(pSrc, 8, ch, seq, W, Hs, BPL, 0, 0, range, &row) == 1) {
                bottomRow = row, scanArea = true;
                QXLOG(QXLOG_L4, "nDetectScanAreaHeightB=%d\n", bottomRow);
            } else {
                QXLOG(QXLOG_L1, "Detect the bottom of height of scan area failed. Use the original height.\n");
            }
            // If the two ends contradict each other, both are dropped. This keeps areaLines at 1
            // or more and every row index taken from the area inside pSrc.
            if (bottomRow <= topRow || bottomRow > Hs || topRow < 0) topRow = 0, bottomRow = Hs;
        }
        const int32_t areaLines = bottomRow - topRow;

        /* Default background colour. */
        int32_t defEnable = 0, defUser = 0, defNonuniform = 0;
        // Fetched for every page, as defNonuniform also goes to cdcPreprocessing; the colour
        // itself is a fallback for when no background could be measured.
        const int32_t defColour = cdcDefaultBackgroundColor(0, 8, 0, 0, 0, 0, &defEnable, &defUser, &defNonuniform);

        /* Background. */
        // What the side keeps from its previous page (lines below it, its
        // bottom lines and angle, the scanner background and its column
        // records) is in the pixels of that page's resolution: a page at
        // another resolution starts the side anew.
        const int32_t keptXRes = cdcSide(side, pIn->nKeptXResolutionA, pIn->nKeptXResolutionB);
        const int32_t keptYRes = cdcSide(side, pIn->nKeptYResolutionA, pIn->nKeptYResolutionB);
        // A kept resolution of 0 means nothing is held from an earlier page, so a side's first
        // page does not count as a change.
        const bool resolutionChanged = keptXRes != 0 && (keptXRes != xr || keptYRes != yr);
        if (resolutionChanged)
            QXLOG(QXLOG_L1, "Warning!! The resolution changed from %dx%d to %dx%d dpi: the side starts anew.\n", keptXRes,
                  keptYRes, xr, yr);
        // The background is measured on the first document, after a reset or an error on this
        // side, and after a change of resolution. Otherwise the values already in pBg are used
        // again, so whatever this branch writes there has to hold for later pages too.
        if (pParam->nIsFirstDoc != 0 || resetFlag || noOutFlag || resolutionChanged) {
            // A restart while this side's page is still in progress would throw away its state, so
            // it is refused. A change of resolution is let through, since the kept state could not
            // be used anyway.
            if (cdcIsPageInProgress(side) && !resolutionChanged) {
                QXLOG(QXLOG_L1, "Error!! Wrong calling procedure.\n");
                result = -6;
                break;
            }
            QXLOG(QXLOG_L4, "cdcCheckModelBg\n");
            cdcCheckModelBg(I32(pParam->nDoInternalSettings), pParam->wVID, pParam->wPID, series, &useLum, &useChr);
            QXLOG(QXLOG_L4, "cdcResetInfo\n");
            cdcResetInfo(side, pBg, pIn, pInfo, &set->doc, &set->out);
            cdcSetIDCardSetting(0, 0);
            cdcSetFixedSizeSetting(0, 0);
            // About 0.3 inch of lines, capped by the area: 90 lines at 300 dpi.
            const int32_t n = std::min(static_cast<int32_t>(0.3 * yr + 0.5), areaLines);
            int32_t linePair = 0;
            QXLOG(QXLOG_L4, "cdcIsLinePairsBGImage\n");
            int32_t r = cdcIsLinePairsBGImage(pSrc + topRow, 8, ch, seq, W, n, BPL, xr, yr, &linePair);
            if (r < 1) {
                result = r;
                break;
            }
            // Line pairs use exactly the n lines just tested. Otherwise up to 64 more are taken if
            // the area has them, so 90 becomes 154.
            const int32_t mLines = linePair ? n : std::min(n + 64, areaLines);
            // One block holds two halves of mLines rows each: the copied lines first, then the
            // work buffer. With 154 lines of 7650 bytes that is 2 x 1178100 = 2356200 bytes.
            bgSample = QXBlock(qxMulSize(static_cast<size_t>(mLines), static_cast<size_t>(BPL), 2));
            if (!bgSample.ok() || mLines < 1) {
                QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n",
                      cdcLogSize(qxMulSize(static_cast<size_t>(std::max(mLines, 0)), static_cast<size_t>(BPL), 2)));
                result = -9;
                break;
            }
            uint8_t *sample = bgSample.get();
            uint8_t *work = sample + static_cast<size_t>(mLines) * static_cast<size_t>(BPL);
            // Only a row's pixels are copied: the caller's last row may end
            // at its last pixel, short of a whole stride.
            const size_t rowPixels = std::min(static_cast<size_t>(BPL), static_cast<size_t>(W) * static_cast<size_t>(ch));
            auto copyLines = [&](bool fromBottom) {
                for (int32_t i = 0; i < mLines; ++i) {
                    const int32_t y = fromBottom ? bottomRow - 1 - i : topRow + i;
                    std::memcpy(sample + static_cast<size_t>(i) * static_cast<size_t>(BPL), pSrc[y], rowPixels);
                }
            };
            int32_t bgLines = 0, black = 0, sampleW = W, sampleOff = 0;
            bool foundBg = false, fullLine = false;
            const int32_t lumDiff = cdcDefaultBackgroundLumDiff(0, 8, 0, 0);
            // A line pair image is its own background sample, so no search is made and all copied
            // lines count as background.
            if (linePair) {
                copyLines(false);
                foundBg = true, fullLine = true, bgLines = mLines;
            } else {
                bool fromBottom = false;
                if (!(f & CDCFLAG_DoDetectBGOnBottomOnly)) {
                    QXLOG(QXLOG_L4, "cdcGetBackground : Full line - Top\n");
                    copyLines(false);
                    r = cdcGetBackground(sample, work, W, mLines, 8, ch, seq, BPL, xr, yr, mLines, BPL, lumDiff, 12,
                                         &bgLines, &black);
                    // 103 means that no background was found here and the next place is tried. Any
                    // other value of 1 or more is a hit, and a value below 1 ends the call.
                    if (r != 103 && r < 1) {
                        result = r;
                        break;
                    }
                    if (r != 103) foundBg = fullLine = true;
                }
                // Reached when the top gave nothing or when the caller wants the bottom only.
                if (!foundBg) {
                    QXLOG(QXLOG_L4, "cdcGetBackground : Full line - Bottom\n");
                    copyLines(true);
                    fromBottom = true;
                    r = cdcGetBackground(sample, work, W, mLines, 8, ch, seq, BPL, xr, yr, mLines, BPL, lumDiff, 12,
                                         &bgLines, &black);
                    if (r != 103 && r < 1) {
                        result = r;
                        break;
                    }
                    if (r != 103) foundBg = fullLine = true;
                }
                // The partial tries leave out a half-inch gap in the middle and take up to one
                // inch on each side of it. At 300 dpi and a width of 2550, h is 150, w is 300 and
                // c is 1200, so the two pieces cover columns 900 to 1199 and 1350 to 1649.
                const int32_t h = static_cast<int32_t>(0.5 * xr + 0.5);
                // On a strip narrower than the gap this is zero or negative, and the test below
                // then skips the partial tries.
                const int32_t w = std::min(static_cast<int32_t>(xr + 0.5), (W - h) / 2);
                if (!foundBg && w > 0 && w < W) {
                    if (!fromBottom && (f & CDCFLAG_DoDetectBGOnBottomOnly)) copyLines(true);
                    // The partial tries use far fewer lines, about 0.04 inch: 12 at 300 dpi, and
                    // never more than were copied.
                    const int32_t k = std::min({static_cast<int32_t>(0.04 * yr + 0.5), areaLines, mLines});
                    const int32_t c = W / 2 - h / 2;
                    const int32_t starts[2] = {c - w, c + h};
                    for (int i = 0; i < 2 && !foundBg; ++i) {
                        // Partial tries stay inside the strip.
                        if (starts[i] < 0 || starts[i] + w > W) continue;
                        if (i == 0) QXLOG(QXLOG_L4, "cdcGetBackground : Partial line - Top-left\n");
                        else QXLOG(QXLOG_L4, "cdcGetBackground : Partial line - Top-right\n");
                        const size_t off = static_cast<size_t>(starts[i]) * static_cast<size_t>(ch);
                        r = cdcGetBackground(sample + off, work, w, k, 8, ch, seq, BPL, xr, yr, mLines, BPL, lumDiff, 12,
                                             &bgLines, nullptr);
                        // This break leaves just the for loop, so the failure is carried on
                        // through result.
                        if (r != 103 && r < 1) {
                            result = r;
                            break;
                        }
                        // The narrower width must go along with the hit, because
                        // cdcFindBackgroundColor is told the sample's width through sampleW.
                        if (r != 103) foundBg = true, sampleW = w, sampleOff = starts[i];
                    }
                    // Second half of the exit from the loop above: result is still 1 here unless a
                    // partial try failed.
                    if (result < 1) break;
                }
            }
            // The mask keeps each padding component within 0 to 255, so the later casts to uint8_t
            // lose nothing.
            const int32_t pad[3] = {static_cast<int32_t>(pParam->byFillR & 0xFF),
                                    static_cast<int32_t>(pParam->byFillG & 0xFF),
                                    static_cast<int32_t>(pParam->byFillB & 0xFF)};
            const int32_t padMode = I32(pParam->nDoSetPaddedColor);
            if (foundBg && bgLines > 0) {
                QXLOG(QXLOG_L4, "cdcFindBackgroundColor\n");
                // For line pairs cdcGetBackground was not called and work holds nothing, so the
                // copied lines themselves are used.
                const uint8_t *img = linePair ? sample : work;
                (void)sampleOff;
                r = cdcFindBackgroundColor(pBg, pIn, side, useLum, useChr, fullLine ? 1 : 0, linePair, img, img, 8, ch,
                                           seq, sampleW, BPL, sampleW, BPL, bgLines, xr, yr, padMode, pad);
                if (r < 1) {
                    cdcEmptyRecordSet(set);
                    result = r;
                    break;
                }
                // Here 103 means that no colour could be settled. The padding is then set from the
                // caller's values, just as when no background was found at all.
                if (r == 103) {
                    QXLOG(QXLOG_L4, "cdcSetPaddingInfo\n");
                    cdcSetPaddingInfo(pBg, padMode, static_cast<uint8_t>(pad[0]), static_cast<uint8_t>(pad[1]),
                                      static_cast<uint8_t>(pad[2]));
                }
            } else {
                QXLOG(QXLOG_L4, "cdcSetPaddingInfo\n");
                cdcSetPaddingInfo(pBg, padMode, static_cast<uint8_t>(pad[0]), static_cast<uint8_t>(pad[1]),
                                  static_cast<uint8_t>(pad[2]));
            }
            QXLOG(QXLOG_L9, "In: Free memory-pBackground=%p\n", bgSample.get<void>());
            // The sample is given up here, so its memory is not held through the analysis that
            // follows.
            bgSample = QXBlock();

            /* Background differences. */
            const CDCBgSteps st = cdcGetBgSettings(side);
            // These are references, so the steps and limits below change the side's thresholds in
            // pBg directly.
            int32_t &lumD = cdcSide(side, pBg->BackgroundLumDiffA, pBg->BackgroundLumDiffB);
            int32_t &lumV = cdcSide(side, pBg->BackgroundLumVDiffA, pBg->BackgroundLumVDiffB);
            int32_t &chrD = cdcSide(side, pBg->BackgroundChrDiffA, pBg->BackgroundChrDiffB);
            // A dark background is one that was really measured and has a value of 64 or less; it
            // has its own pair of luminance steps.
            const bool blackBg = cdcSide(side, pBg->nDoGetBackgroundA, pBg->nDoGetBackgroundB) &&
                                 cdcSide(side, pBg->BackgroundValA, pBg->BackgroundValB) <= 64;
            lumD += blackBg ? st.nBlackLumDiffStep : st.nLumDiffStep;
            lumV += blackBg ? st.nBlackLumVDiffStep : st.nLumVDiffStep;
            chrD += st.nChrDiffStep;
            // The thresholds are limited after the steps are added, as a step may pull them down.
            // A sum of 7 becomes 8, while 9 stays.
            if (lumD < 9) {
                lumD = 8;
                QXLOG(QXLOG_L1, "Warning!!BackgroundLumDiff is too small. Set with the default minimum vlaue. IsRearSide=%d, BackgroundLumDiff=%d\n", side, lumD);
            }
            // On a bright backing paper a few levels off the backing makes a
            // side edge of less than the side floor of 10: there that floor
            // is the luminance floor of 8, above which the measured noise
            // decides.
            const bool brightBg = cdcSide(side, pBg->nDoGetBackgroundA, pBg->nDoGetBackgroundB) &&
                                  cdcSide(side, pBg->BackgroundValA, pBg->BackgroundValB) >= 200;
            const int32_t minV = brightBg ? 9 : 11;
            // Values under minV drop to minV - 1, so the floor is 8 on a bright background and 10
            // elsewhere: a sum of 9 stays 9 at a background value of 210 but becomes 10 at 150.
            if (lumV < minV) {
                lumV = minV - 1;
                QXLOG(QXLOG_L1, "Warning!!BackgroundLumVDiff is too small. Set with the default minimum vlaue. IsRearSide=%d, BackgroundLumDiff=%d\n", side, lumV);
            }
            if (chrD < 7) {
                chrD = 6;
                QXLOG(QXLOG_L1, "Warning!!BackgroundChrDiff is too small. Set with the default minimum vlaue. IsRearSide=%d, BackgroundLumDiff=%d\n", side, chrD);
            }
            // The lower limit set earlier is exactly 0.06, so this fires only when the caller
            // asked for a wider range.
            if (sideRange > 0.06) {
                QXLOG(QXLOG_L1, "Warning!!dDetectSideRange is bigger than default value. Set not to detect SideDiff. IsRearSide=%d\n", side);
                cdcSide(side, pBg->nDoDetectSideDiffA, pBg->nDoDetectSideDiffB) = 0;
            }
            QXLOG(QXLOG_L4, "cdcCheckModelBgAdjust\n");
            // Runs after the limits, so what the model adjustment stores in pBg is not limited
            // again here.
            cdcCheckModelBgAdjust(side, I32(pParam->nDoInternalSettings), pParam->wVID, pParam->wPID, series,
                                  I32(pParam->DoRoughCrop), I32(pParam->DoRoughCropForCS), pBg);
            int32_t &doGet = cdcSide(side, pBg->nDoGetBackgroundA, pBg->nDoGetBackgroundB);
            // The default colour stands in only when nothing was measured, and only if it is
            // clearly dark or clearly bright. With black set, 10 is always taken. Without it, 20
            // is taken if the default is nonuniform or user-defined, and 245 only if it is
            // user-defined and uniform; 100 is never taken.
            if (!doGet && defEnable) {
                const int32_t v = defColour;
                bool take;
                if (!black)
                    take = (!defUser && defNonuniform && v < 24) || (defUser && (v < 24 || (!defNonuniform && v >= 240)));
                else
                    take = v < 24 || (defUser && !defNonuniform && v >= 240);
                if (take) {
                    doGet = 1;
                    cdcSide(side, pBg->BackgroundValA, pBg->BackgroundValB) = v;
                    cdcSide(side, pBg->BackgroundValLA, pBg->BackgroundValLB) = v;
                    cdcSide(side, pBg->BackgroundValRA, pBg->BackgroundValRB) = v;
                }
            }
            QXLOG(QXLOG_L3, "Background information: IsRearSide=%d, nDoGetBackground=%d\n", side, doGet);
            QXLOG(QXLOG_L3, "nDoUseBackgroundLum=%d, nDoUseBackgroundChr=%d\n", pBg->DoUseBackgroundLum,
                  pBg->DoUseBackgroundChr);
            QXLOG(QXLOG_L3, "nDoGetBackground=%d, backgroundValL=%d, backgroundValR=%d\n", doGet,
                  cdcSide(side, pBg->BackgroundValLA, pBg->BackgroundValLB),
                  cdcSide(side, pBg->BackgroundValRA, pBg->BackgroundValRB));
            QXLOG(QXLOG_L3, "backgroundLumDiff=%d, backgroundLumVDiff=%d, backgroundChrDiff=%d\n", lumD, lumV, chrD);
        }

        /* Model profile and setting pairs. */
        QXLOG(QXLOG_L4, "cdcCheckModel\n");
        // Runs for every page, not just for those that measured the background. It must come
        // before cdcSetScanInfo, which receives the options and margins by value and would
        // otherwise get them without the profile.
        cdcCheckModel(I32(pParam->nDoInternalSettings), pParam->wVID, pParam->wPID, series, I32(pParam->nIsFirstDoc),
                      side, pBg, 8, ch, xr, yr, I32(pParam->DoRoughCrop), I32(pParam->DoRoughCropForCS), &DoCrop,
                      &DoDeskew, &DoKeepShadow, &DoSwitchBg, &DisableBadPixels, &DoFillBadPixels, &IsPageMode, &useLum,
                      &useChr, &cornerT, &cornerB, &detectScanArea, &sideRange, &extraDark, &exT, &exB, &exL, &exR,
                      &shT, &shB, &shL, &shR);
        // Read after the model profile, which is also handed pBg, so the card setting and
        // cdcCropDeskew get the background as it finally stands.
        const int32_t sideGot = cdcSide(side, pBg->nDoGetBackgroundA, pBg->nDoGetBackgroundB);
        const int32_t sideVal = cdcSide(side, pBg->BackgroundValA, pBg->BackgroundValB);
        cdcSetIDCardSetting(sideGot ? 1 : 0, sideGot ? sideVal : 0);
        cdcSetFixedSizeSetting(cdcSide(side, pBg->backgroundWBCbStepA, pBg->backgroundWBCbStepB),
                               cdcSide(side, pBg->backgroundWBCrStepA, pBg->backgroundWBCrStepB));

        /* Scan information. */
        QXLOG(QXLOG_L4, "cdcSetScanInfo\n");
        int32_t r = cdcSetScanInfo(
            side, adaptive, useIREdgeOnly, DoCrop, cropWithin, DoDeskew, DoSwitchBg, DoKeepShadow, IsPageMode,
            isIR ? 1 : 0, useLum, useChr, (f & CDCFLAG_doGetBackgroundRegionEdge) != 0,
            (f & CDCFLAG_doDetectDocCutCorners) != 0, IsNoOutput, referCrop, referDeskew, DisableBadPixels,
            DoFillBadPixels, (f & CDCFLAG_DoFillCalibrationLine) != 0, erode, noShadow, pBg, pIn, pInfo, W, BPL, xr,
            yr, isIR ? I32(lIRBytesPerLine) : 0, eopGap, extraDark, exT, exB, exL, exR,
            inch(pParam->lExtraCropCompensationDocMax), inch(pParam->lExtraCropCompensation), shT, shB, shL, shR, efT,
            efB, efL, efR, I32(pParam->nDetectDocType), pParam->DetectDocLong, pParam->DetectDocShort,
            pParam->DetectDocBorderL, pParam->DetectDocBorderS);
        // Starts as the full strip height and is replaced below when a scan area was detected and
        // the analysis goes ahead.
        pIn->nScannedHeight = Hs;
        // Set when page mode is on although the caller did not ask for it, that is, when
        // cdcCheckModel switched it on.
        pIn->IsPageModeForced = (IsPageMode && !wholePageStrip) ? 1 : 0;
        bool analyse = true;
        // Below 1 is a failure. Above 1 the strip is not analysed, but the output size is still
        // computed from the records as they are.
        if (r != 1) {
            if (r < 1) {
                cdcEmptyRecordSet(set);
                result = r;
                break;
            }
            analyse = false;
        } else if (detectScanArea && scanArea && IsPageMode) {
            pIn->nScannedHeight = areaLines;
            QXLOG(QXLOG_L4, "pCDCIn->nScannedHeight=%d\n", pIn->nScannedHeight);
        }

        bool cropped = false;
        // The source view cdcPreprocessing leaves for the skew estimate
        // points into this call's lines; it is dropped on every way out.
        struct SourceViewGuard {
            // Runs when the do body is left, by a break or at its end, so the view is still in
            // place while cdcCropDeskew works.
            ~SourceViewGuard() { cdcSetSkewSourceLines(nullptr); }
        } sourceViewGuard;
        if (analyse) {
            QXLOG(QXLOG_L4, "cdcSetTopExImageNext\n");
            // The rows start at the scan area here, while the last argument is the bytes of real
            // pixels per row, which may be less than the stride.
            int64_t rr = cdcSetTopExImageNext(pIn, pSrc + topRow, W, areaLines, BPL, isIR ? pIRImage : nullptr,
                                              isIR ? I32(lIRBytesPerLine) : 0, W * ch);
            // Other results skip preprocessing and are judged by the same tests below.
            if (rr == 1) {
                int32_t bpAdaptive = 0;
                uint8_t bpThr = 0;
                cdcGetBadPixelsSettings(side, &bpAdaptive, &bpThr);
                QXLOG(QXLOG_L4, "cdcPreprocessing\n");
                // Unlike the call above, this one gets the whole strip, with the area given as
                // topRow and bottomRow, so row numbers here count from the strip's first line.
                rr = cdcPreprocessing(pBadPixelReport, pBg, pIn, pInfo, defNonuniform, bpAdaptive, bpThr, pSrc, 8, ch,
                                      seq, W, 0, 0, topRow, bottomRow, Hs, BPL, isIR ? pIRImage : nullptr,
                                      isIR ? I32(lIRBytesPerLine) : 0, sideRange);
            }
            if (rr < 1) {
                cdcEmptyRecordSet(set);
                result = static_cast<int>(rr);
                break;
            }
            if (rr >= 1) cdcUseSkewSourceLines();
            // A result of 1 leads to the edge search. 2 and 102 do so only if both crop and deskew
            // refer to the front side; other positive results go straight to the output size.
            bool runCrop = rr == 1;
            if ((rr == 2 || rr == 102) && pInfo->DoCropReferFront && pInfo->DoDeskewReferFront) runCrop = true;
            if (runCrop) {
                QXLOG(QXLOG_L4, "cdcCropDeskew\n");
                int32_t req = 0;
                // The side difference option is passed as 0 unless side detection itself is on.
                // The request for further lines comes back in req.
                r = cdcCropDeskew(sideGot, sideVal, cdcGetCSInstance(), cornerT, cornerB, pIn->IsNewPage, side,
                                  pIn->IsPageMode, cdcSide(side, pIn->HasIRImageA, pIn->HasIRImageB),
                                  cdcSide(side, pBg->DoDetectHorizontalA, pBg->DoDetectHorizontalB),
                                  cdcSide(side, pBg->DoDetectSideA, pBg->DoDetectSideB),
                                  cdcSide(side, pBg->DoDetectSideA, pBg->DoDetectSideB)
                                      ? cdcSide(side, pBg->nDoDetectSideDiffA, pBg->nDoDetectSideDiffB)
                                      : 0,
                                  noShadow, pInfo, &req, W, topRow, bottomRow, pIn->dEOPGap);
                if (r < 1) {
                    cdcEmptyRecordSet(set);
                    result = r;
                    break;
                }
                // The lines down to the lowest corner below the strip, asked
                // for unless the strip is the whole page (cdcFindBottomCorner
                // gives none under 1.5 degrees).
                request = wholePageStrip ? 0 : req;
                cropped = true;
            }
        }
        (void)cropped;

        /* Output size. */
        if (cdcGetCSInstance() == 0) {
            // A card cannot be as long as 4.2 inches, so a larger find turns the card modes off.
            // At 300 dpi, border points at X 200 and 1500 are 1300 pixels or 4.33 inches apart,
            // and the low two bits of DetectDocType are cleared. Width and height are both
            // measured and the longer one decides.
            double len = 0;
            const double a = static_cast<double>(pInfo->nBorderPos_R_X - pInfo->nBorderPos_L_X) / pIn->XResolution;
            const double b = static_cast<double>(pInfo->nBorderPos_B_Y - pInfo->nBorderPos_T_Y) / pIn->YResolution;
            if (a > 0) len = a;
            if (b > 0) len = std::max(len, b);
            if (len >= 4.2) {
                if ((pInfo->DetectDocType & 3) == 1) {
                    QXLOG(QXLOG_L1, "Disable CDCLFS_TaiwanID mode. dCroppedImageLength=%f\n", len);
                    pInfo->DetectDocType &= ~3;
                } else if ((pInfo->DetectDocType & 3) == 3) {
                    QXLOG(QXLOG_L1, "Disable CDCLFS_TaiwanIDwBorder mode. dCroppedImageLength=%f\n", len);
                    pInfo->DetectDocType &= ~3;
                }
            }
            double &ex = cdcSide(side, pInfo->dOutExpandA, pInfo->dOutExpandB);
            // Taken after the test above, so a document that proved too long gets no card margin.
            // The expansion is only ever raised: 0.02 becomes 0.04 in mode 1 and 0.1 in mode 3.
            const double floorEx = (pInfo->DetectDocType & 3) == 1 ? 0.04 : (pInfo->DetectDocType & 3) == 3 ? 0.1 : 0.0;
            ex = std::max(ex, floorEx);
        }
        // The carrier-sheet copy keeps its border points in sample pixels:
        // the size is computed on them turned into source pixels, and the
        // sample points are put back afterwards.
        int32_t *const points[8] = {&pInfo->nBorderPos_T_X, &pInfo->nBorderPos_L_X, &pInfo->nBorderPos_R_X,
                                    &pInfo->nBorderPos_B_X, &pInfo->nBorderPos_T_Y, &pInfo->nBorderPos_L_Y,
                                    &pInfo->nBorderPos_R_Y, &pInfo->nBorderPos_B_Y};
        // The originals are saved rather than computed back, since rounding to whole pixels cannot
        // be undone exactly.
        int32_t samplePoints[8] = {};
        const bool csCopy = cdcGetCSInstance() != 0;
        if (csCopy) {
            for (int i = 0; i < 8; ++i) {
                samplePoints[i] = *points[i];
                // The first four entries are X values and are just scaled; the last four are Y
                // values and lose the origin offset first. With a scale of 2, an origin of 10 and
                // a sample Y of 110, the source Y is 200.
                const double v = i < 4 ? static_cast<double>(samplePoints[i]) * static_cast<double>(pInfo->fSmpScaleX)
                                       : static_cast<double>(samplePoints[i] - pInfo->nScaleOriginPos) *
                                             static_cast<double>(pInfo->fSmpScaleY);
                *points[i] = static_cast<int32_t>(v + 0.5);
            }
        }
        QXLOG(QXLOG_L4, "cdcGetOutputImageSize\n");
        r = cdcGetOutputImageSize(side, pIn, pInfo, &set->doc, &set->out, orientation, W, Hs, &dstW, &dstH);
        // The points are put back before the result is tested, so they are restored after a
        // failure too.
        if (csCopy)
            for (int i = 0; i < 8; ++i) *points[i] = samplePoints[i];
        // A size of 0 sends the call into the no-output part of the tail, which marks the side and
        // substitutes the source size.
        if (r < 1) {
            dstW = dstH = 0;
            cdcDeleteInputInfo(pIn);
            cdcDeleteCDCInfo(pInfo);
            result = r;
            break;
        }
        result = r;
        CDCOut *pOut = &set->out;
        if (pInfo->DoCropReferFront) {
            const int32_t same = (orientation % 180) == 0;
            // The front side leaves its size and whether its orientation is a half-turn multiple,
            // for the rear side to pick up in a later call.
            if (side == 0) {
                pOut->OutWidthCS = pOut->OutWidth;
                pOut->OutHeightCS = pOut->OutHeight;
                pOut->IsSameOrientationCS = same;
            } else if (pInfo->nReferFrontSide == 0 && pOut->OutWidthCS > 0 && pOut->OutHeightCS > 0) {
                // The rear side takes over the front's size if the front was the last side
                // handled. When one of them is turned by a quarter and the other is not, width and
                // height trade places.
                int32_t tw = pOut->OutWidthCS, th = pOut->OutHeightCS;
                if (pOut->IsSameOrientationCS != same) std::swap(tw, th);
                // The crop end moves by the difference in size, so this must come before OutWidth
                // and OutHeight are overwritten. A planned width of 2500 against a front width of
                // 2550 moves the end by 50.
                pOut->CropPosX_End += tw - pOut->OutWidth;
                pOut->CropPosY_End += th - pOut->OutHeight;
                pOut->OutWidth = dstW = tw;
                pOut->OutHeight = dstH = th;
            }
        }
        // The stored angle is in degrees; the factor turns it into radians.
        const double a = cdcSide(side, pInfo->dAngleLastA, pInfo->dAngleLastB) * 0.01745329;
        const double X = pOut->CropPosX_Beg, Y = pOut->CropPosY_Beg;
        // Rotates the top-left corner of the crop by the skew angle. With 1 degree and a corner at
        // 100, 200 the origin is 103, 198; with no skew it is the corner itself.
        originX = static_cast<long>(X * std::cos(a) + Y * std::sin(a) + 0.5);
        originY = static_cast<long>(Y * std::cos(a) - X * std::sin(a) + 0.5);
    } while (false);

    /* End of the call. */
    if (pInfo->DoCropReferFront || pInfo->DoDeskewReferFront) pInfo->nReferFrontSide = side;
    // With no output planned the caller still gets a usable size, that of the source, with
    // negative values raised to 0. The error mark makes the side's next call measure the
    // background again.
    if (dstW < 1 || dstH < 1) {
        if (decoded) cdcSide(side, pInfo->nStateErrorA, pInfo->nStateErrorB) = 1;
        dstW = static_cast<int32_t>(std::clamp<long>(lSrcWidth, 0, INT32_MAX));
        dstH = static_cast<int32_t>(std::clamp<long>(lSrcHeight, 0, INT32_MAX));
        // No output planned (failure or no document): no request lines.
        request = 0;
        originX = originY = 0;
        // Steps that all succeeded but left no size are reported as a failure of their own; a code
        // set earlier is kept.
        if (result == 1) {
            QXLOG(QXLOG_L1, "Error!! No output image.\n");
            result = -102;
        }
    } else if (result < 1) {
        if (decoded) cdcSide(side, pInfo->nStateErrorA, pInfo->nStateErrorB) = 1;
        request = 0;
        originX = originY = 0;
    }
    // Replaces the 0 written at the start with the angle in the records, for the side that pIn
    // names.
    if (pfSkewedAngle)
        *pfSkewedAngle = static_cast<float>(pIn->IsRearSide ? pInfo->dAngleLastB : pInfo->dAngleLastA);
    if (plSrcRequestLines) *plSrcRequestLines = request;
    if (plOriginX) *plOriginX = originX;
    if (plOriginY) *plOriginY = originY;
    if (plDstWidth) *plDstWidth = dstW;
    if (plDstHeight) *plDstHeight = dstH;
    QXLOG(QXLOG_L3, "MSGOut: %d\n", result);
    return result;
}

// Takes rows lying one after another in a single buffer. The checks here cover just what the table
// needs; everything else is checked in QXCropDeskewCont_2D. The two early returns leave all
// outputs unwritten, unlike failures further on.
int QXCropDeskewCont(const CDCContParam *pParam, const CDCContSideParam *pSideParam, const uint8_t *pSrc, long lDepth,
                     long nChannels, long lChannelSeq, long lSrcWidth, long lSrcHeight, long lSrcBytesPerLine,
                     long lXResolution, long lYResolution, const uint8_t *pIRImage, long lIRBytesPerLine,
                     CDCBadPixelReport *pBadPixelReport, float *pfSkewedAngle, long *plSrcRequestLines,
                     long *plOriginX, long *plOriginY, long *plDstWidth, long *plDstHeight) {
    QXLOG(QXLOG_L3, "In\n");
    if (pSrc == nullptr || lSrcHeight < 1 || lSrcBytesPerLine < 1 || lSrcHeight > INT32_MAX) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return -2;
    }
    // The table lives until this function returns, so the row pointers are valid during the call
    // below and not after it.
    QXBlock table(qxMulSize(static_cast<size_t>(lSrcHeight), sizeof(const uint8_t *)));
    if (!table.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n",
              cdcLogSize(qxMulSize(static_cast<size_t>(lSrcHeight), sizeof(const uint8_t *))));
        return -9;
    }
    auto **rows = table.get<const uint8_t *>();
    // Row i starts i strides into the buffer: with 7650 bytes per line, row 2 is at 15300. The
    // product is formed in size_t because long may have only 32 bits.
    for (long i = 0; i < lSrcHeight; ++i) rows[i] = pSrc + static_cast<size_t>(i) * static_cast<size_t>(lSrcBytesPerLine);
    const int r = QXCropDeskewCont_2D(pParam, pSideParam, rows, lDepth, nChannels, lChannelSeq, lSrcWidth, lSrcHeight,
                                      lSrcBytesPerLine, lXResolution, lYResolution, pIRImage, lIRBytesPerLine,
                                      pBadPixelReport, pfSkewedAngle, plSrcRequestLines, plOriginX, plOriginY,
                                      plDstWidth, plDstHeight);
    QXLOG(QXLOG_L3, "MSGOut: %d\n", r);
    return r;
}

// Gives the angle in degrees for the side the records currently name, at full double precision,
// where the analysis call hands it out as float.
double QXGetSkewedAngle() {
    const CDCRecordSet *set = cdcGetRecordSet();
    const double a = set->in.IsRearSide ? set->info.dAngleLastB : set->info.dAngleLastA;
    QXLOG(QXLOG_L3, "pCDCInfo->dAngleLast: %f\n", a);
    return a;
}
