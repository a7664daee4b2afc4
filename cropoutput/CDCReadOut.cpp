/*
 * CDCReadOut.cpp - the read-out half of a page side: the requested lines are
 * kept as the side's next strip top, the planned output is built (rotated,
 * cropped and padded), the extra crop is cut, dark borders are eroded, cut
 * corners are detected, the source strip refreshes the background values,
 * and the page records are emptied, ending the side's page.
 *
 * Cuts move the kept window to the top-left corner of the caller's buffer
 * line by line (overlap-safe), so no second image is allocated.
 * QXReadCDCImage is the same read-out on a contiguous strip.
 */
#include <algorithm>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropdeskew/cropdeskew.h"
#include "cropoutput/coPrivate.h"
#include "cropoutput/cropoutput.h"

// Ends one page side by turning its records into the finished image in the caller's buffer and the
// size reported with it. The work runs once through a do/while(false) block, and a break there
// drops to the shared tail that writes the output values. The running size outW by outH starts as
// the planned size and follows each cut, so later steps work on the image as it then stands in
// pDst. With DoCropReferFront the front side leaves its final size in the CDCOut record and the
// rear side crops to it, so the front has to be read first.
static constexpr const char kLogSource[] = "CDCCropDeskewContLib";

namespace {

// Saturates instead of wrapping: where long has 64 bits, 3000000000 becomes 2147483647 and keeps
// its sign.
int32_t I32(long v) { return static_cast<int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX)); }

// Moves the window (x, y, w, h) of an image to its top-left corner.
void MoveWindow(uint8_t *p, long bpl, int32_t bpp, int32_t x, int32_t y, int32_t w, int32_t h) {
    // The window must lie inside the image, with x and y not negative, because only emptiness is
    // tested here. A window already at the corner needs no move.
    if (p == nullptr || bpl < 1 || w < 1 || h < 1 || (x == 0 && y == 0)) return;
    const size_t len = static_cast<size_t>(w) * static_cast<size_t>(bpp);
    // Going top to bottom is what allows the overlap: line i is written from line i + y, at or
    // below it, so a source line is read before a later write can reach it.
    for (int32_t i = 0; i < h; ++i) {
        uint8_t *dst = p + static_cast<size_t>(i) * static_cast<size_t>(bpl);
        const uint8_t *src = p + static_cast<size_t>(i + y) * static_cast<size_t>(bpl) +
                             static_cast<size_t>(x) * static_cast<size_t>(bpp);
        // With y = 0 source and target share a line and can overlap, which memmove allows and
        // memcpy does not. Pixels right of and below the moved window keep their old content; the
        // new size tells the caller what counts.
        if (dst != src) std::memmove(dst, src, len);
    }
}

}  // namespace

// Returns 1 on success, passes on a builder result of 2 or more, and returns a value below 1 on
// failure. The argument checks leave without emptying the page records; from the output build
// onward each way out empties them.
int QXReadCDCImage_2D(const uint8_t *const *pSrc, const uint8_t *const *pSrcReq, uint8_t *pDst, long *plDstImagePadVal,
                      long lDepth, long nChannels, long lSrcChannelSeq, long lDstChannelSeq, long lSrcWidth,
                      long lSrcHeight, long lSrcHeightReq, long lSrcBytesPerLine, long lDstBytesPerLine,
                      const uint8_t *pIRSrc, const uint8_t *pIRSrcReq, uint8_t *pIRDst, uint8_t *pbyIRDstImagePadVal,
                      long lIRSrcBytesPerLine, long lIRDstBytesPerLine, long *plDoPadDocBGColor,
                      long *plDetectedDocType, long *plDstWidth, long *plDstHeight, long *plHaveCutCorners) {
    CDCRecordSet *set = cdcGetRecordSet();
    CDCIn *pIn = &set->in;
    CDCInfo *pInfo = &set->info;
    CDCOut *pOut = &set->out;
    CDCBackgroundInfo *pBg = &set->bg;
    QXLOG(QXLOG_L3, "In\n");
    // Until a cut changes it, this is the planned size, and it is also what the tail reports when
    // a check fails.
    int32_t outW = pOut->OutWidth, outH = pOut->OutHeight;
    uint8_t pad[3] = {0, 0, 0};
    uint8_t irPad = 255;
    int32_t padDoc = 0, cutCorners = 0;
    long docType = 0;
    int result = 1;
    const int32_t side = pIn->IsRearSide ? 1 : 0;

    do {
        // The casts to unsigned turn a negative sequence number into a huge one, so one comparison
        // holds both to 0..5.
        if (lDepth != 8 || (nChannels != 1 && nChannels != 3 && nChannels != 4) ||
            static_cast<unsigned long>(lSrcChannelSeq) >= 6u || static_cast<unsigned long>(lDstChannelSeq) >= 6u) {
            QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
            result = -4;
            break;
        }
        // A call set to give no output may pass a null pDst; it still has to get through the
        // remaining checks.
        if (!pInfo->IsNoOutput && (pDst == nullptr || lDstBytesPerLine < 1)) {
            QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
            result = -2;
            break;
        }
        long srcLines = lSrcHeight;
        // Missing source lines are not an error. The pointer and the count are cleared together,
        // so the builder gets a null source with 0 lines and the background step at the end is
        // skipped.
        if (pSrc == nullptr || lSrcWidth < 1 || lSrcHeight < 1 || lSrcBytesPerLine < 1) pSrc = nullptr, srcLines = 0;
        if (pSrcReq == nullptr || lSrcHeightReq < 1) pSrcReq = nullptr, lSrcHeightReq = 0;
        // irIn says infrared lines come in, irOut that they are also written. Without a usable
        // target the infrared source still goes to the builder and the background step, and just
        // its output is dropped.
        const bool irIn = pIRSrc != nullptr && lIRSrcBytesPerLine >= 1;
        if (!irIn) pIRSrc = nullptr, pIRSrcReq = nullptr;
        bool irOut = irIn;
        if (pIRDst == nullptr || lIRDstBytesPerLine < 1) {
            QXLOG(QXLOG_L1, "Warning!! Wrong parameters. Disable ouput IR image.\n");
            irOut = false;
        }
        // Caps the lines kept for the next strip top at half the width: at 2480 pixels a request
        // for 2000 lines becomes 1240.
        if (lSrcHeightReq > lSrcWidth / 2) {
            lSrcHeightReq = lSrcWidth / 2;
            QXLOG(QXLOG_L1, "Warning!!Set the maximum srcBottomHeight to 0.5*srcWidth.\n");
        }
        // A gray output needs one pad value, the luminance of the padding colour, repeated in all
        // three entries. For (200, 210, 220) the sum is 59.8 + 123.27 + 25.08 + 0.5 = 208.65,
        // stored as 208.
        if (nChannels == 1) {
            const int32_t lum = std::clamp(static_cast<int32_t>(0.299 * pBg->PaddedColorR + 0.587 * pBg->PaddedColorG +
                                                                0.114 * pBg->PaddedColorB + 0.5),
                                           0, 255);
            pad[0] = pad[1] = pad[2] = static_cast<uint8_t>(lum);
        } else {
            pad[0] = pBg->PaddedColorR, pad[1] = pBg->PaddedColorG, pad[2] = pBg->PaddedColorB;
        }
        // The infrared input must agree with what the records say of this side, in both
        // directions: an unexpected plane is refused just like a missing one.
        if ((cdcSide(side, pIn->HasIRImageA, pIn->HasIRImageB) != 0) != irIn) {
            QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
            result = -2;
            break;
        }
        int32_t bpp;
        // Bytes per output pixel, with 0 marking a combination that is refused. Gray takes
        // sequence 0 alone; colour takes 1 and 3 as three bytes and 2, 4 and 5 as four. A
        // four-channel source can therefore give a three-byte output.
        if (nChannels == 1) bpp = lDstChannelSeq == 0 ? 1 : 0;
        else bpp = lDstChannelSeq == 0 ? 0 : (lDstChannelSeq == 1 || lDstChannelSeq == 3) ? 3 : 4;
        if (bpp == 0) {
            QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
            result = -4;
            break;
        }
        // The mask and its line step are dropped together before the build, because the erosion
        // and the corner search below take a mask that is present as belonging to this output.
        CDC_FREE(pOut->pbyOutMaskROI, "pCDCOut->pbyOutMaskROI");
        pOut->nOutMaskWidthStep = 0;
        if (irOut && !irIn) irOut = false;
        if (outW < 1 || outH < 1) {
            QXLOG(QXLOG_L1, "Error!! No output image.\n");
            cdcSide(side, pInfo->nStateErrorA, pInfo->nStateErrorB) = 1;
            result = -102;
            break;
        }
        // An overflowing product becomes SIZE_MAX and so fails the comparison. A planned width of
        // 1000 at 3 bytes needs lines of at least 3000 bytes.
        if (pDst != nullptr &&
            qxMulSize(static_cast<size_t>(outW), static_cast<size_t>(bpp)).value_or(SIZE_MAX) >
                static_cast<size_t>(lDstBytesPerLine)) {
            // The caller's lines cannot hold the planned width.
            QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
            result = -2;
            break;
        }

        QXLOG(QXLOG_L4, "cdcSetTopImageNext\n");
        // Done before the branch on IsNoOutput, so the requested lines are kept for the next strip
        // even when no image is written. The line length passed on is the width times the source
        // channels, not the output's bytes per pixel.
        int r = cdcSetTopImageNext(pIn, pSrcReq, I32(lSrcHeightReq), I32(lSrcBytesPerLine), irIn ? pIRSrcReq : nullptr,
                                   irIn ? I32(lIRSrcBytesPerLine) : 0, I32(lSrcWidth * nChannels));
        if (r < 1) {
            cdcSide(side, pInfo->nStateErrorA, pInfo->nStateErrorB) = 1;
            result = r;
            break;
        }
        if (pInfo->IsNoOutput) {
            QXLOG(QXLOG_L1, "Set with no output image buffer.\n");
        } else {
            // The builder gets the pad colour through a copy it may change. The result is copied
            // back at once, so the erosion and the reported pad value use the colour the builder
            // settled on.
            uint8_t padIO[3] = {pad[0], pad[1], pad[2]};
            int32_t docPad = 0;
            const bool bgSwitch = pInfo->DoSwitchBackground != 0;
            if (bgSwitch) QXLOG(QXLOG_L4, "cdcGetOutputImageWithBgSwitch\n");
            else QXLOG(QXLOG_L4, "cdcGetOutputImage\n");
            // Both builders take the same arguments, so the switch only chooses which one is
            // called.
            r = (bgSwitch ? cdcGetOutputImageWithBgSwitch : cdcGetOutputImage)(
                pBg, pIn, pInfo, &set->doc, pOut, pSrc, pDst, 8, nChannels, lSrcChannelSeq, bpp, lDstChannelSeq,
                lSrcWidth, srcLines, lSrcBytesPerLine, lDstBytesPerLine, padIO, &docPad, irIn ? pIRSrc : nullptr,
                irOut ? pIRDst : nullptr, irIn ? lIRSrcBytesPerLine : 0, irOut ? lIRDstBytesPerLine : 0, &irPad);
            std::memcpy(pad, padIO, 3);
            padDoc = docPad;
            // A reference into the record, not a copy: setting extra to 0 marks the crop as done
            // there as well, and a second cutExtra does nothing.
            double &extra = cdcSide(side, pInfo->dOutExpandA, pInfo->dOutExpandB);
            auto cutExtra = [&]() {
                if (!(extra > 0)) return;
                // The margin is in inches and is cut from both ends. With 0.1 at 300 dpi, ex = 30,
                // and a width of 1000 becomes 940. The limits of 1 and outW - 1 keep at least one
                // pixel inside the image when the margins would use it all up.
                const int32_t ex = static_cast<int32_t>(pIn->XResolution * extra + 0.5);
                const int32_t ey = static_cast<int32_t>(pIn->YResolution * extra + 0.5);
                const int32_t nw = std::max(1, outW - 2 * ex), nh = std::max(1, outH - 2 * ey);
                int32_t x = std::min(ex, outW - 1), y = std::min(ey, outH - 1);
                extra = 0;
                // A rear side whose front was cut to a found document takes the front's size,
                // centred on its own cut. With x = 30, nw = 940 and a front width of 900, fx = 30
                // + 20 = 50, so 50..949 is kept.
                if (side == 1 && pInfo->DoCropReferFront && pOut->nFrontFixedSize && pOut->nFrontFixedWidth > 0 &&
                    pOut->nFrontFixedHeight > 0) {
                    const int32_t fx = std::max(0, x - (pOut->nFrontFixedWidth - nw) / 2);
                    const int32_t fy = std::max(0, y - (pOut->nFrontFixedHeight - nh) / 2);
                    // A front size that does not fit inside this image is given up, and the plain
                    // margin cut below is made instead.
                    if (fx + pOut->nFrontFixedWidth <= outW && fy + pOut->nFrontFixedHeight <= outH) {
                        MoveWindow(pDst, lDstBytesPerLine, bpp, fx, fy, pOut->nFrontFixedWidth, pOut->nFrontFixedHeight);
                        // The infrared plane has one byte per pixel and gets the same window,
                        // which keeps both images aligned.
                        if (irOut) MoveWindow(pIRDst, lIRDstBytesPerLine, 1, fx, fy, pOut->nFrontFixedWidth, pOut->nFrontFixedHeight);
                        outW = pOut->nFrontFixedWidth, outH = pOut->nFrontFixedHeight;
                        return;
                    }
                }
                MoveWindow(pDst, lDstBytesPerLine, bpp, x, y, nw, nh);
                if (irOut) MoveWindow(pIRDst, lIRDstBytesPerLine, 1, x, y, nw, nh);
                outW = nw, outH = nh;
            };
            if (r < 1) {
                // The error flag is set after the records are emptied, so it stands whatever the
                // emptying resets.
                cdcEmptyRecordSet(set);
                cdcSide(side, pInfo->nStateErrorA, pInfo->nStateErrorB) = 1;
                result = r;
                break;
            }
            // A builder result of 2 or more ends the page early: the extra margin is still cut,
            // but the document search, erosion, corner search and background step are skipped. The
            // cut comes before the emptying because it reads the records.
            if (r >= 2) {
                cutExtra();
                cdcEmptyRecordSet(set);
                result = r;
                break;
            }
            // A document of fixed size (a card, a laminated document) is
            // searched in the output, inside the extra crop less 0.04 inch.
            if (pInfo->DetectDocType != 0 || (pInfo->DetectDocLong > 0 && pInfo->DetectDocShort > 0)) {
                int32_t mx = 0, my = 0;
                // With extra = 0.1 at 300 dpi the search leaves out 18 pixels a side, against 30
                // for the cut itself, so a document reaching slightly into the margin can still be
                // found.
                if (extra > 0.04) {
                    mx = std::max(0, static_cast<int32_t>(pIn->XResolution * (extra - 0.04) + 0.5));
                    my = std::max(0, static_cast<int32_t>(pIn->YResolution * (extra - 0.04) + 0.5));
                }
                const int32_t sw = outW - 2 * mx, sh = outH - 2 * my;
                long got = 0, type = 0, fx = 0, fy = 0, fw = 0, fh = 0;
                // The search works at 100 dpi: an area of under two pixels
                // there holds no document and is not searched.
                const bool tiny = int64_t{sw} * 100 < 2 * int64_t{pIn->XResolution} ||
                                  int64_t{sh} * 100 < 2 * int64_t{pIn->YResolution};
                // An area too small to search counts as success with nothing found, and the
                // ordinary margin cut follows. Otherwise the pointer is moved in by the margins,
                // so the rectangle comes back relative to the searched area.
                r = sw < 1 || sh < 1 || tiny ? 1
                                     : QXLaminatorFixedSize(
                                           pDst + static_cast<size_t>(my) * static_cast<size_t>(lDstBytesPerLine) +
                                               static_cast<size_t>(mx) * static_cast<size_t>(bpp),
                                           8, bpp, lDstChannelSeq, sw, sh, lDstBytesPerLine, pIn->XResolution,
                                           pIn->YResolution, 0, &got, &type, &fx, &fy, &fw, &fh, 0,
                                           pInfo->DetectDocType, pInfo->DetectDocLong, pInfo->DetectDocShort,
                                           pInfo->DetectDocBorderL, pInfo->DetectDocBorderS);
                if (r < 1) {
                    cdcEmptyRecordSet(set);
                    cdcSide(side, pInfo->nStateErrorA, pInfo->nStateErrorB) = 1;
                    result = r;
                    break;
                }
                // A warning such as 106 is also positive and must not end up as the result of the
                // page, since the background step runs on exactly 1.
                r = 1;
                if (got) {
                    // Adds the search margins back to get output coordinates, then clips to the
                    // image. A document at x = -5 with width 100 becomes x = 0, width 95.
                    long x = fx + mx, y = fy + my, w = fw, h = fh;
                    if (x < 0) w += x, x = 0;
                    if (y < 0) h += y, y = 0;
                    w = std::min<long>(w, outW - x), h = std::min<long>(h, outH - y);
                    if (w >= 1 && h >= 1) {
                        // The found rectangle replaces the margin cut, so the margin is cleared
                        // and the cutExtra call below has nothing left to do.
                        extra = 0;
                        docType = type;
                        if (side == 1 && pInfo->DoCropReferFront && pOut->nFrontFixedWidth > 0 &&
                            pOut->nFrontFixedHeight > 0) {
                            // Widens or narrows the window evenly around the found document until
                            // it has the front's size; if that would leave the image, the
                            // document's own rectangle is kept.
                            const long cx = std::max(0L, x - (pOut->nFrontFixedWidth - w) / 2);
                            const long cy = std::max(0L, y - (pOut->nFrontFixedHeight - h) / 2);
                            if (cx + pOut->nFrontFixedWidth <= outW && cy + pOut->nFrontFixedHeight <= outH)
                                x = cx, y = cy, w = pOut->nFrontFixedWidth, h = pOut->nFrontFixedHeight;
                        }
                        MoveWindow(pDst, lDstBytesPerLine, bpp, I32(x), I32(y), I32(w), I32(h));
                        if (irOut) MoveWindow(pIRDst, lIRDstBytesPerLine, 1, I32(x), I32(y), I32(w), I32(h));
                        outW = I32(w), outH = I32(h);
                        // Tells the rear side that the front size came from a found document,
                        // which cutExtra asks for before it uses that size.
                        pOut->nFrontFixedSize = (side == 0 && pInfo->DoCropReferFront) ? 1 : 0;
                    }
                }
            }
            // Cuts the margin when no document was taken. It has to come before the size is stored
            // for the rear and before the erosion, which works along the edges of the final image.
            cutExtra();
            // The rear side clears the size after using it, so it cannot carry over to another
            // sheet.
            if (side == 0 && pInfo->DoCropReferFront) pOut->nFrontFixedWidth = outW, pOut->nFrontFixedHeight = outH;
            else pOut->nFrontFixedWidth = pOut->nFrontFixedHeight = 0;

            const int32_t mode = pInfo->DoErodeDarkBorder;
            // Modes 1 and 5 treat all four sides, with 5 also setting the second argument of the
            // erosion; mode 2 takes the four switches in the order top, left, right, bottom.
            if (mode == 1 || mode == 2 || mode == 5) {
                int32_t thrFlag = 0, thr = 0;
                if (pBg->nDoPadDocBGColor) {
                    // The weights add up to 1024, so a gray (120, 120, 120) gives 120 and a
                    // threshold of 0.65 * 120 + 0.5, cut to 78. The accepted range 97..160 gives
                    // thresholds 63..104, which fit the byte passed below.
                    const int32_t lum = (306 * pBg->byDocBGColor[0] + 601 * pBg->byDocBGColor[1] +
                                         117 * pBg->byDocBGColor[2]) / 1024;
                    if (lum >= 97 && lum <= 160) {
                        thrFlag = 1;
                        thr = static_cast<int32_t>(0.65 * lum + 0.5);
                        QXLOG(QXLOG_L5, "Set background threshold of cdcErodeDarkBorder, BGThreshold=%d.\n", thr);
                    }
                }
                const int32_t all[4] = {1, 1, 1, 1};
                const int32_t sw[4] = {pInfo->nDoErodeDarkBorderT, pInfo->nDoErodeDarkBorderL,
                                       pInfo->nDoErodeDarkBorderR, pInfo->nDoErodeDarkBorderB};
                const int32_t padV[3] = {pad[0], pad[1], pad[2]};
                const bool mask = pOut->pbyOutMaskROI != nullptr;
                if (mask) QXLOG(QXLOG_L4, "cdcErodeDarkBorder\n");
                else QXLOG(QXLOG_L4, "cdcErodeDarkBorder wo pbyOutMaskROI\n");
                // One argument slot carries either the mask or the infrared output, and the flag
                // before it is 1 for infrared alone. The mask wins when both exist.
                r = cdcErodeDarkBorder(pInfo->AdaptiveMode, mode == 5, mode == 2 ? sw : all, pBg->DoPadColor == 2, 0,
                                       padV, pDst, 8, bpp, I32(lDstChannelSeq), outW, outH, I32(lDstBytesPerLine),
                                       pIn->XResolution, pIn->YResolution, mask ? 0 : (irOut ? 1 : 0),
                                       mask ? pOut->pbyOutMaskROI : (irOut ? pIRDst : nullptr),
                                       mask ? pOut->nOutMaskWidthStep : (irOut ? I32(lIRDstBytesPerLine) : 0),
                                       cdcSide(side, pBg->nDoGetBackgroundA, pBg->nDoGetBackgroundB),
                                       cdcSide(side, pBg->BackgroundValA, pBg->BackgroundValB), thrFlag,
                                       static_cast<uint8_t>(thr), pInfo->EdgeFillT, pInfo->EdgeFillL, pInfo->EdgeFillR,
                                       pInfo->EdgeFillB);
                if (r < 1) {
                    cdcEmptyRecordSet(set);
                    cdcSide(side, pInfo->nStateErrorA, pInfo->nStateErrorB) = 1;
                    result = r;
                    break;
                }
                r = 1;
            }
            if (pInfo->doDetectDocCutCorners && pOut->pbyOutMaskROI && outW > 0 && outH > 0) {
                // Half an inch in pixels for each direction, 150 at 300 dpi.
                const int32_t cx = static_cast<int32_t>(0.5 * pIn->XResolution), cy = static_cast<int32_t>(0.5 * pIn->YResolution);
                cdcDetectOutOfDocumentCorners(&cutCorners, pOut->pbyOutMaskROI, outW, outH, pOut->nOutMaskWidthStep,
                                              cx, cy, 0.5);
            }
        }
        result = r;
        // Needs source lines and a result of exactly 1. It runs before the emptying because it
        // still reads the background, input and info records.
        if (result == 1 && pSrc) {
            QXLOG(QXLOG_L4, "cdcBgCompensation\n");
            result = cdcBgCompensation(pBg, pIn, pInfo, pSrc, 8, nChannels, lSrcChannelSeq, lSrcWidth, srcLines,
                                       lSrcBytesPerLine, irIn ? pIRSrc : nullptr, irIn ? lIRSrcBytesPerLine : 0);
        }
        cdcEmptyRecordSet(set);
        if (result < 1) cdcSide(side, pInfo->nStateErrorA, pInfo->nStateErrorB) = 1;
    } while (false);

    // Reached by failed calls too, so each target that is given gets a value: the defaults from
    // the top, or whatever was worked out before the break. A null pointer skips its value.
    if (plDoPadDocBGColor) *plDoPadDocBGColor = padDoc ? 1 : 0;
    else QXLOG(QXLOG_L4, "Out: Do OutImage Pad document background color plDoPadDocBGColor: Invalid pointer\n");
    if (plDstImagePadVal) plDstImagePadVal[0] = pad[0], plDstImagePadVal[1] = pad[1], plDstImagePadVal[2] = pad[2];
    else QXLOG(QXLOG_L4, "Out: OutImage Pad color plDstImagePadVal: Invalid pointer\n");
    if (pbyIRDstImagePadVal) *pbyIRDstImagePadVal = irPad;
    else QXLOG(QXLOG_L4, "Out: OutImage Pad IR color pbyIRDstImagePadVal: Invalid pointer\n");
    if (plDetectedDocType) *plDetectedDocType = docType;
    if (plDstWidth) *plDstWidth = outW;
    if (plDstHeight) *plDstHeight = outH;
    if (plHaveCutCorners) *plHaveCutCorners = cutCorners ? 1 : 0;
    QXLOG(QXLOG_L4, "DstWidth=%d\n", outW);
    QXLOG(QXLOG_L4, "nDstHeight=%d\n", outH);
    QXLOG(QXLOG_L3, "MSGOut: %d\n", result);
    return result;
}

// Builds tables of line pointers over the contiguous strip and calls the 2D version with them. The
// tables belong to the local strip object and serve this one call. The infrared planes are passed
// unchanged, as both versions take them contiguous.
int QXReadCDCImage(const uint8_t *pSrc, const uint8_t *pSrcReq, uint8_t *pDst, long *plDstImagePadVal, long lDepth,
                   long nChannels, long lSrcChannelSeq, long lDstChannelSeq, long lSrcWidth, long lSrcHeight,
                   long lSrcHeightReq, long lSrcBytesPerLine, long lDstBytesPerLine, const uint8_t *pIRSrc,
                   const uint8_t *pIRSrcReq, uint8_t *pIRDst, uint8_t *pbyIRDstImagePadVal, long lIRSrcBytesPerLine,
                   long lIRDstBytesPerLine, long *plDoPadDocBGColor, long *plDetectedDocType, long *plDstWidth,
                   long *plDstHeight, long *plHaveCutCorners) {
    QXLOG(QXLOG_L3, "In\n");
    CDCFlatStrip strip;
    int r = cdcTableFlatStrip(&strip, pSrc, pSrcReq, lSrcHeight, lSrcHeightReq, lSrcBytesPerLine, kLogSource,
                              __func__);
    // Without tables the call ends here with the helper's result, and none of the output values is
    // written. The requested height comes from the strip, not from the argument.
    if (r == 1)
        r = QXReadCDCImage_2D(strip.ppSrc, strip.ppSrcReq, pDst, plDstImagePadVal, lDepth, nChannels, lSrcChannelSeq,
                              lDstChannelSeq, lSrcWidth, lSrcHeight, strip.lSrcHeightReq, lSrcBytesPerLine,
                              lDstBytesPerLine, pIRSrc, pIRSrcReq, pIRDst, pbyIRDstImagePadVal, lIRSrcBytesPerLine,
                              lIRDstBytesPerLine, plDoPadDocBGColor, plDetectedDocType, plDstWidth, plDstHeight,
                              plHaveCutCorners);
    QXLOG(QXLOG_L3, "MSGOut: %d\n", r);
    return r;
}
