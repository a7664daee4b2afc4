/*
 * InterfaceCropWorkers.cpp - the workers of the sheet-fed crop and deskew
 * exports. INT_DeskewCropCont turns NIDATA and the call history into the
 * engine's strip options, INT_GetDeskewCropContImage drives the read-out,
 * and INT_DeskewCrop chains the two for a whole page.
 *
 * Each worker holds the engine for its whole run; DeskewCrop holds it
 * across both halves, so that two threads on the two sides of a duplex
 * scanner get what each would get alone. The plan a strip call
 * leaves carries its side and page number: a read-out for another side or
 * page is refused instead of building one side's pixels with another's plan.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "api/flatbed.h"
#include "api/frame.h"
#include "api/workers.h"
#include "core/QXBlock.h"
#include "core/QXGlobal.h"
#include "cropdeskew/cropdeskew.h"
#include "cropoutput/cropoutput.h"

// Crops and straightens sheet-fed pages, detects their position and angle, and cleans page edges.
// INT_DeskewCropCont analyses a page and records its side and number in PlanSide and PlanPage;
// INT_GetDeskewCropContImage checks those two, has the engine build the image and clears the plan.
// INT_DeskewCrop runs both under one hold of the engine, marked by tHoldsEngine, and may then turn
// a small document upright. The angle worker takes the engine for a single analysis, while
// INT_EdgeCleanup does its work without taking it.
static constexpr const char kLogSource[] = "Interface_INT";

namespace {

// Running image count of the strip calls, restarted at 1 when CurPages is 0 or 1. For duplex its
// parity picks the side: odd is side 0, even is side 1.
int32_t nImageNum = 1;
int32_t PlanSide = -1;       // side of the plan the last strip call left, -1 none
uint32_t PlanPage = 0;       // its InImage.CurPages
// DeskewCrop holds the engine across both of its halves, so that another
// thread's strip call cannot replace the page records in between.
thread_local bool tHoldsEngine = false;

// Inside INT_DeskewCrop this thread already has the engine, so taking it again is skipped. The
// flag is thread-local, so a second thread still sees false and goes through cdcRun itself.
// ReleaseEngine has to test the same flag, or the first half would give the engine away before the
// read-out.
void TakeEngine() {
    if (!tHoldsEngine) cdcRun();
}
void ReleaseEngine() {
    if (!tHoldsEngine) cdcEndRun();
}

// Reads four hex digits starting at index from, so the string must reach at least from + 3. The
// digits "1A2b" build up as 1, 26, 418, 6699, which is 0x1A2B. A character that is not a hex digit
// counts as 0 and raises no error.
uint16_t HexField(const char *id, int from) {
    uint16_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = id[from + i];
        int d = 0;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        v = static_cast<uint16_t>(v * 16 + d);
    }
    return v;
}

// Maps a scan mode to the engine's channel sequence after dropping the top bit, so 0x84 gives 1
// just as 4 does. Modes without a case give 0, the same value as mode 2.
long ChannelSeqOf(int mode) {
    switch (mode & 0x7F) {
    case 4: return 1;
    case 8: return 2;
    case 16: return 5;
    default: return 0;
    }
}

// The cast cuts toward zero, so the half is added with the sign of the value: 2.5 becomes 3 and
// -2.5 becomes -3. Crop adjustments need this because they may be negative.
int64_t RoundAway(double v) { return static_cast<int64_t>(v >= 0 ? v + 0.5 : v - 0.5); }

// A row is never taken as shorter than its pixels need. At 100 pixels of 24 bits the packed row is
// 300 bytes: a BytesPerLine of 0 gives 300, and a padded 304 stays 304.
size_t SrcBpl(const NIDATA *pNi) {
    const size_t packed = (static_cast<size_t>(pNi->InImage.Pixel) * pNi->InImage.BitsPerPixel + 7) / 8;
    return std::max<size_t>(pNi->InImage.BytesPerLine, packed);
}

// Fixed-size cropping needs AutoCrop bit 0x04 and both output dimensions. If either is zero, the
// call warns and goes on with the detected size instead of failing. Both strip halves ask here, so
// they apply the same rule.
bool FixedSize(const char *func, const NIDATA *pNi) {
    if (!(pNi->OutImage.AutoCrop & 0x04)) return false;
    if (pNi->OutImage.ImageWidth != 0 && pNi->OutImage.ImageHeight != 0) return true;
    QXLOG_NAMED(QXLOG_L1, func, "Warning!!Wrong parameter settings. pNi->OutImage.ImageWidth=%d, pNi->OutImage.ImageHeight=%d\n",
                static_cast<int>(pNi->OutImage.ImageWidth), static_cast<int>(pNi->OutImage.ImageHeight));
    QXLOG_NAMED(QXLOG_L1, func, "Warning!!Disable fix size cropping mode.\n");
    return false;
}

// Ends the worker: status, engine reset after a failure or without a
// status pointer, engine released.
int32_t Finish(const char *func, int32_t msg, int64_t status, int64_t *pStatus) {
    if (pStatus) *pStatus = status;
    // A null status pointer after a success keeps the page for its read-out.
    if (msg < 0) {
        QXLOG_NAMED(QXLOG_L1, func, "Reset.\n");
        // The reset throws away the engine's page data, so the plan must go with it; otherwise a
        // later read-out would match a plan whose page no longer exists.
        cdcResetCDC();
        PlanSide = -1;
    }
    // The release comes after the reset, so the reset still runs while this thread holds the
    // engine. A worker that has called TakeEngine must reach this release or make its own on each
    // way out.
    ReleaseEngine();
    QXLOG_NAMED(QXLOG_L1, func, "Out: msg=%d, status=%d\n", msg, static_cast<int>(status));
    return msg;
}

// The orientation the engine asks for, from the orientation engine when
// one is installed: its clockwise turn of the content (1/128 degree) as
// whole degrees, negated. No engine, a failure or an undecided page: 0.
long EngineOrientation(const char *func, const unsigned char *src, const NIDATA *pNi, const QXRegion &region) {
    if (pfnDetectAngle == nullptr) return 0;
    const auto &o = pNi->OutImage;
    // The start value is negative, so if the detector returns 0 without setting an angle, the test
    // below still treats the page as undecided.
    int32_t angle = -128;
    QXLOG_NAMED(QXLOG_L2, func, "AO: DetectAngle In\n");
    const int32_t r = pfnDetectAngle(src, &angle, pNi->InImage.BitsPerPixel, region.width, region.height,
                                     region.bytesPerLine, pNi->InImage.XRes, nullptr, nullptr, 1, o.AOMode,
                                     o.AOArea.AreaLeft, o.AOArea.AreaTop, o.AOArea.AreaRight, o.AOArea.AreaBottom);
    QXLOG_NAMED(QXLOG_L2, func, "AO: DetectAngle Out\n");
    if (r != 0 || angle < 0) return 0;
    // The shift turns 1/128 degree into whole degrees: 11520 gives 90 and returns -90, while 46080
    // gives 360, which wraps to 0.
    return -static_cast<long>((angle >> 7) % 360);
}

}  // namespace

int32_t INT_DeskewCropCont(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo,
                           int64_t *pStatus, int64_t *plSrcRequestLines) {
    static constexpr const char *func = "INT_DeskewCropCont";
    QXLOG_NAMED(QXLOG_L1, func, "In\n");
    TakeEngine();
    int64_t status = 0;
    if (pNi == nullptr || plSrcRequestLines == nullptr) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!!Bad value: pNi=%p, plSrcRequestLines=%p\n", static_cast<void *>(pNi),
                    static_cast<void *>(plSrcRequestLines));
        return Finish(func, ERR_BADVALUE, QS_BADPOINTER, pStatus);
    }
    if (pSrc != nullptr) {
        // The source is probed before the page counter moves, so a buffer refused here does not
        // shift the side of the following duplex images.
        const int32_t probe = qxProbeRegion(pSrc, pNi, &status);
        if (probe < 0) return Finish(func, probe, status, pStatus);
        qxDumpInput("QXCDC_XXXX_pSrc.tif", pSrc, pNi);
    }
    qxLogNidataIn(func, pNi, true);
    // Counts calls rather than copying CurPages. Three duplex calls with CurPages 1, 2 and 3 give
    // 1, 2 and 3, hence sides 0, 1 and 0.
    nImageNum = pNi->InImage.CurPages <= 1 ? 1 : nImageNum + 1;
    QXLOG_NAMED(QXLOG_L1, func, "nImageNum=%d\n", nImageNum);
    if (pSrc == nullptr) {
        // Two null buffers are a request to reset: the pages of both sides end, the plan is
        // dropped and the call succeeds. A null source with a destination is an error.
        if (pDes == nullptr) {
            QXLOG_NAMED(QXLOG_L1, func, "Reset.\n");
            cdcResetCDC();
            cdcEndPage(0);
            cdcEndPage(1);
            PlanSide = -1;
            return Finish(func, 0, 0, pStatus);
        }
        QXLOG_NAMED(QXLOG_L1, func, "Error!!Illegal input buffer: pSrc=%p\n", static_cast<void *>(pSrc));
        return Finish(func, ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, pStatus);
    }
    if ((pNi->InImage.ScanMode & 0x7F) < 2) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!!Bad value: pNi->InImage.ScanMode=%d\n", pNi->InImage.ScanMode);
        return Finish(func, ERR_BADVALUE, QS_MODEUNSUPPORTED, pStatus);
    }
    QXRegion region;
    if (!qxRegionStart(func, pNi, &region)) return Finish(func, ERR_BADVALUE, QS_ILLEGALDATA, pStatus);

    const auto &o = pNi->OutImage;
    CDCContParam p{};
    CDCContSideParam sp{};
    p.wVID = HexField(pNi->VIDPID, 4);
    p.wPID = HexField(pNi->VIDPID, 13);
    const int bgc = pNi->InImage.BackgroundColor;
    // A background value from 64 to 239 switches the setting off and passes 0 as the colour;
    // values outside that range are passed on. So 63 goes through as 63, and 128 becomes off with
    // colour 0.
    const long enableBG = (bgc < 64 || bgc >= 240) ? 1 : 0, bgColour = enableBG ? bgc : 0;
    const bool crop = (o.AutoCrop & 0x01) != 0;
    int32_t referCrop = crop && !(o.AutoCrop & 0x40);
    const bool within = (o.AutoCrop & 0x02) && o.Rotate == 0;
    const bool fixed = FixedSize(func, pNi);
    // The carrier-sheet layer (AutoCrop bit 0x10 clear) answers as for a
    // page that is not a carrier sheet: the plain engine.
    long orientation = 0;
    bool deskew = false;
    // Rotate 1 only deskews, and 3, 4 and 5 deskew with a fixed turn of 90, 270 and 180. Modes 2
    // and 6 both ask the orientation engine, but 6 leaves the deskew off. Other values do neither.
    switch (o.Rotate) {
    case 1: deskew = true; break;
    case 2:
    case 6:
        deskew = o.Rotate == 2;
        orientation = EngineOrientation(func, pSrc + region.offset, pNi, region);
        break;
    case 3: orientation = 90, deskew = true; break;
    case 4: orientation = 270, deskew = true; break;
    case 5: orientation = 180, deskew = true; break;
    default: break;
    }
    // Deskew can follow the front side only when crop does as well, because it takes over
    // referCrop instead of testing AutoCrop itself.
    int32_t referDeskew = deskew ? referCrop : 0;
    int32_t side;
    int64_t firstDoc;
    switch (pNi->InImage.ScanType) {
    case SIMPLEX: side = 0, firstDoc = nImageNum < 2; break;
    case SIMPLEXREAR: side = 1, firstDoc = nImageNum < 2; break;
    // In duplex the first two images each open a side, so both count as first documents. From the
    // third image on, firstDoc is 0.
    case DUPLEX: side = (nImageNum % 2) ? 0 : 1, firstDoc = nImageNum < 3; break;
    default: return Finish(func, ERR_NOTSUPPORT, QS_ILLEGALDATA, pStatus);
    }
    // Referring to the front side makes sense only when a front and a rear are scanned together,
    // so single-sided scans clear both settings before the flags are built.
    if (pNi->InImage.ScanType != DUPLEX) referCrop = referDeskew = 0;
    uint32_t flags = 0;
    if (crop) flags |= CDCFLAG_DoCrop;
    if (deskew) flags |= CDCFLAG_DoDeskew;
    if (referCrop) flags |= CDCFLAG_DoCropReferFront;
    if (referDeskew) flags |= CDCFLAG_DoDeskewReferFront;
    if (within) flags |= CDCFLAG_nDoCropWithinImage;
    flags |= CDCFLAG_DoUseBackgroundLum | CDCFLAG_DoUseBackgroundChr;
    const uint8_t ec = o.EdgeCleanup;
    int32_t erode = 0;
    // The automatic mode gives way when the fixed mode is also set: erode stays 0 and no erosion
    // flag is raised. Alone it gives 5 with EDGE_AUTOTEARMODE and 1 without. The padded colour
    // setting below follows the same rule.
    if (ec & EDGE_AUTOMODE) {
        if (ec & EDGE_FIXMODE)
            QXLOG_NAMED(QXLOG_L1, func, "Warning!! Don't support EDGE_AUTOMODE + EDGE_FIXMODE mode at the same time. Disable EDGE_AUTOMODE.\n");
        else
            erode = (ec & EDGE_AUTOTEARMODE) ? 5 : 1;
    }
    if (erode) flags |= CDCFLAG_ErodeDarkBorder | (erode == 5 ? CDCFLAG_ErodeMode5 : 0);
    p.nDoSetPaddedColor = ((ec & EDGE_AUTOMODE) && !(ec & EDGE_FIXMODE)) ? 2 : 1;
    // The border bit counts only together with EDGE_TAIWANIDCARD: the card bit alone gives 1, both
    // give 3, and the border bit alone gives 0.
    p.nDetectDocType = (ec & EDGE_TAIWANIDCARD) ? ((ec & EDGE_TAIWANIDCARDBORDER) ? 3 : 1) : 0;
    if (pNi->InImage.BitsPerPixel == 8) p.byFillR = p.byFillG = p.byFillB = o.Gray.FillValue;
    else p.byFillR = o.FillColor[0], p.byFillG = o.FillColor[1], p.byFillB = o.FillColor[2];
    if (pNi->InImage.BackgroundFlags & 0x04) flags |= CDCFLAG_DoDetectBGOnBottomOnly;
    // The flags pass through a signed 32-bit value on the way to 64 bits, so a set bit 31 would be
    // extended into the upper half of the field.
    p.flags = static_cast<int64_t>(static_cast<int32_t>(flags));
    p.nDoInternalSettings = 1;
    p.nIsFirstDoc = firstDoc;
    // Lengths are handed over in units of 1/300 inch, whatever the scan resolution. The gap on the
    // next line works out as 9.99 + 0.5, cut to 10 units.
    p.lResolutionUnit = 300;
    p.lEOPGapUnits = static_cast<int64_t>(300 * 0.0333 + 0.5);
    p.lOrientationAngle = orientation;
    // Doubles keep the divisions below from being cut to whole numbers: a crop adjustment of 20
    // lines at 200 dpi becomes 20 / 200 * 300 = 30 units. An axis with zero resolution is skipped,
    // and its fields keep the 0 set by the initialiser.
    const double xr = pNi->InImage.XRes, yr = pNi->InImage.YRes;
    if (yr != 0) p.lExtraCrop_Top = RoundAway(o.CropAdjust.Top / yr * 300), p.lExtraCrop_Bottom = RoundAway(o.CropAdjust.Bottom / yr * 300);
    if (xr != 0) p.lExtraCrop_Left = RoundAway(o.CropAdjust.Left / xr * 300), p.lExtraCrop_Right = RoundAway(o.CropAdjust.Right / xr * 300);
    if (o.Edge.Top || o.Edge.Left || o.Edge.Right || o.Edge.Bottom) {
        if (yr != 0) p.lEdgeFill_Top = static_cast<int64_t>(o.Edge.Top / yr * 300 + 0.5), p.lEdgeFill_Bottom = static_cast<int64_t>(o.Edge.Bottom / yr * 300 + 0.5);
        if (xr != 0) p.lEdgeFill_Left = static_cast<int64_t>(o.Edge.Left / xr * 300 + 0.5), p.lEdgeFill_Right = static_cast<int64_t>(o.Edge.Right / xr * 300 + 0.5);
    }
    sp.nIsRearSide = side;
    // Background and bad-pixel settings are cleared for both sides, but only the page of the
    // current side is ended. In duplex the second image comes through here too, and the front page
    // must not be ended by it.
    if (firstDoc) {
        cdcAdjustBgSettings(0, 0, 0, 0, 0, 0);
        cdcAdjustBgSettings(1, 0, 0, 0, 0, 0);
        cdcSetBadPixelsSettings(0, 0, 0);
        cdcSetBadPixelsSettings(1, 0, 0);
        cdcEndPage(side);
    }
    int64_t bad = 0, request = 0, w = 0, h = 0;
    float angle = 0;
    const int32_t msg = cdcCropDeskewCont(
        &p, &sp, enableBG, bgColour, pNi->InImage.BackgroundFlags & 0x01, (pNi->InImage.BackgroundFlags >> 1) & 0x01,
        pSrc + region.offset, pNi->InImage.BitsPerPixel, ChannelSeqOf(pNi->InImage.ScanMode), region.width,
        region.height, static_cast<long>(SrcBpl(pNi)), pNi->InImage.XRes, pNi->InImage.YRes, &bad, &angle, &request,
        &w, &h, &status);
    if (msg < 0) {
        cdcEndPage(side);
        PlanSide = -1;
    } else {
        // A page is opened and recorded only after a successful analysis. There is one plan slot,
        // so a later strip call replaces the plan, and each page has to be read out before the
        // next is analysed.
        cdcBeginPage(side);
        PlanSide = side;
        PlanPage = pNi->InImage.CurPages;
    }
    if (pDocInfo) {
        pDocInfo->SkewedAngle = -angle;
        // The count goes into a 16-bit field, so it is held within 0 to 65535: -3 is stored as 0
        // and 70000 as 65535.
        pDocInfo->BadPixelsCount = static_cast<uint16_t>(bad < 1 ? 0 : std::min<int64_t>(bad, 0xFFFF));
    }
    *plSrcRequestLines = request;
    // In fixed-size mode the caller's dimensions must survive, because the read-out takes its
    // target size from the same two fields.
    if (fixed) {
        QXLOG_NAMED(QXLOG_L1, func, "Out: Fixed Size Cropping mode.\n");
    } else {
        pNi->OutImage.ImageWidth = static_cast<uint32_t>(w);
        pNi->OutImage.ImageHeight = static_cast<uint32_t>(h);
    }
    QXLOG_NAMED(QXLOG_L1, func, "Out: pfSkewedAngle=%f, plSrcRequestLines=%d, OutImage.ImageWidth=%d, OutImage.ImageHeight=%d\n",
                static_cast<double>(angle), static_cast<int>(request), static_cast<int>(pNi->OutImage.ImageWidth),
                static_cast<int>(pNi->OutImage.ImageHeight));
    return Finish(func, msg, status, pStatus);
}

int32_t INT_GetDeskewCropContImage(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, unsigned char *pSrcRequest,
                                   int64_t *pStatus, int64_t lSrcRequestLines) {
    static constexpr const char *func = "INT_GetDeskewCropContImage";
    QXLOG_NAMED(QXLOG_L1, func, "In\n");
    TakeEngine();
    int64_t status = 0;
    if (pNi == nullptr) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!!Bad value: pNi=%p\n", static_cast<void *>(pNi));
        return Finish(func, ERR_BADVALUE, QS_BADPOINTER, pStatus);
    }
    if (pSrc != nullptr) {
        const int32_t probe = qxProbeRegion(pSrc, pNi, &status);
        if (probe < 0) return Finish(func, probe, status, pStatus);
    }
    if (lSrcRequestLines < 0) lSrcRequestLines = 0;
    if (pSrc == nullptr || pDes == nullptr) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!!Illegal input buffer: pSrc=%p, pDes=%p\n", static_cast<void *>(pSrc),
                    static_cast<void *>(pDes));
        return Finish(func, ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, pStatus);
    }
    if ((pNi->InImage.ScanMode & 0x7F) < 2) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!!Bad value: pNi->InImage.ScanMode=0x%d\n", pNi->InImage.ScanMode);
        return Finish(func, ERR_BADVALUE, QS_MODEUNSUPPORTED, pStatus);
    }
    QXRegion region;
    if (!qxRegionStart(func, pNi, &region)) return Finish(func, ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    const long inSeq = ChannelSeqOf(pNi->InImage.ScanMode);
    // The chosen mode is written back into the caller's NIDATA. INT_DeskewCrop relies on this when
    // it later describes the finished image by its OutMode.
    if (pNi->OutImage.OutMode == 0) pNi->OutImage.OutMode = static_cast<uint16_t>(pNi->InImage.ScanMode & 0x7F);
    long outSeq = inSeq;
    // The output sequence can differ from the input only when the source is not 8 bits per pixel.
    // An OutMode without a case keeps the input sequence.
    if (pNi->InImage.BitsPerPixel != 8) {
        switch (pNi->OutImage.OutMode & 0x7F) {
        case 8: outSeq = 2; break;
        case 16: outSeq = 5; break;
        case 4: outSeq = 1; break;
        default: break;
        }
    }
    int32_t side;
    switch (pNi->InImage.ScanType) {
    case SIMPLEX: side = 0; break;
    case SIMPLEXREAR: side = 1; break;
    // The side comes from CurPages here but from nImageNum in the strip call. The two agree when
    // pages are numbered from 1 with one strip call each: page 4 is side 1 in both.
    case DUPLEX: side = (pNi->InImage.CurPages % 2) ? 0 : 1; break;
    default: return Finish(func, ERR_NOTSUPPORT, QS_ILLEGALDATA, pStatus);
    }
    // Side and page must both match, and a PlanSide of -1 matches neither side. With side 0, page
    // 3 planned, a read-out for page 4 is refused. It leaves without Finish, whose reset would
    // destroy the waiting plan.
    if (PlanSide != side || PlanPage != pNi->InImage.CurPages) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!!No planned page for this side: side=%d, plan side=%d\n", side, PlanSide);
        if (pStatus) *pStatus = QS_ILLEGALDATA;
        ReleaseEngine();
        return ERR_BADVALUE;   // the other side's plan stays for its own read-out
    }
    const bool fixed = FixedSize(func, pNi);
    const size_t bpl = SrcBpl(pNi);
    const size_t xOff = (static_cast<size_t>(pNi->InImage.x) * pNi->InImage.BitsPerPixel + 7) / 8;
    if (pSrcRequest != nullptr && lSrcRequestLines > 0) {
        // The extra strip is probed with a copy that starts at row 0 and has only the requested
        // lines, keeping the page's x offset. The caller's NIDATA stays unchanged.
        NIDATA req = *pNi;
        req.InImage.x = pNi->InImage.x;
        req.InImage.y = 0;
        req.InImage.Line = static_cast<uint32_t>(std::min<int64_t>(lSrcRequestLines, UINT32_MAX));
        const int32_t probe = qxProbeRegion(pSrcRequest, &req, &status);
        if (probe < 0) return Finish(func, probe, status, pStatus);
    }
    int64_t docType = 0;
    // In fixed-size mode these carry the wanted size into the engine. Otherwise they start at 0
    // and bring back the size it chose.
    int64_t w = fixed ? pNi->OutImage.ImageWidth : 0, h = fixed ? pNi->OutImage.ImageHeight : 0;
    // The x offset is added only to a strip that exists, so a missing one reaches the engine as
    // null and not as a small bogus address.
    const int32_t msg = cdcReadImage(pSrc + region.offset, pSrcRequest ? pSrcRequest + xOff : nullptr, pDes,
                                     pNi->InImage.BitsPerPixel, inSeq, outSeq, region.width, region.height,
                                     static_cast<long>(std::min<int64_t>(lSrcRequestLines, INT32_MAX)),
                                     static_cast<long>(bpl), pNi->InImage.XRes, pNi->InImage.YRes, fixed ? 1 : 0,
                                     &docType, &w, &h, &status);
    // The read-out ends the side's page, also when it failed.
    cdcEndPage(side);
    // With the plan gone, a second read-out of the same page is refused until a new strip call has
    // planned it.
    PlanSide = -1;
    if (msg == 0) {
        pNi->OutImage.ImageWidth = static_cast<uint32_t>(w);
        pNi->OutImage.ImageHeight = static_cast<uint32_t>(h);
        // A recognised card replaces the engine's status, so the caller learns from the status
        // which face was read while msg stays 0.
        if (docType == 1) status = QS_TAIWANIDCARDFRONT;
        else if (docType == 2) status = QS_TAIWANIDCARDREAR;
    }
    QXLOG_NAMED(QXLOG_L1, func, "Out: OutImage.ImageWidth=%d, OutImage.ImageHeight=%d\n",
                static_cast<int>(pNi->OutImage.ImageWidth), static_cast<int>(pNi->OutImage.ImageHeight));
    return Finish(func, msg, status, pStatus);
}

int32_t INT_DeskewCrop(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo, int64_t *pStatus) {
    static constexpr const char *func = "INT_DeskewCrop";
    QXLOG_NAMED(QXLOG_L1, func, "DeskewCrop In\n");
    if (pNi == nullptr) return qxResult(ERR_BADVALUE, QS_BADPOINTER, pStatus);
    if (pSrc == nullptr) return qxResult(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, pStatus);
    if ((pNi->InImage.ScanMode & 0x7F) < 2) return qxResult(ERR_BADVALUE, QS_MODEUNSUPPORTED, pStatus);
    // Flatbed pages leave before cdcRun, so this function holds nothing while the flatbed worker
    // runs.
    if (pNi->InImage.ScanType == FLATBED) return INT_DeskewCropFlatbed(pSrc, pDes, pNi, pDocInfo, pStatus);
    int64_t status = 0;
    const int32_t probe = qxProbeRegion(pSrc, pNi, &status);
    if (probe < 0) return qxResult(probe, status, pStatus);
    int64_t request = 0;
    cdcRun();
    // The flag is raised once the engine is held and lowered before cdcEndRun. In between,
    // TakeEngine and ReleaseEngine do nothing in this thread, which keeps the engine with one
    // caller across both halves.
    tHoldsEngine = true;
    cdcSetPageMode(1);
    cdcSetSwitchBgMode(0);
    int32_t msg = INT_DeskewCropCont(pSrc, pDes, pNi, pDocInfo, &status, &request);
    // A blank page counts as a success but is not read out, so pDes is left as it was and the
    // blank status reaches the caller.
    if (msg >= 0 && status != QS_BLANKPAGE) {
        cdcSetPageMode(1);
        cdcSetSwitchBgMode(0);
        msg = INT_GetDeskewCropContImage(pSrc, pDes, pNi, nullptr, &status, 0);
    }
    // Both modes go back to 0 while the engine is still held, so the next thread to take it does
    // not find this call's page mode.
    cdcSetPageMode(0);
    cdcSetSwitchBgMode(0);
    tHoldsEngine = false;
    cdcEndRun();
    // A small document (a card, at most 4 by 4 inches) asked to be turned
    // upright is read once more by the orientation export, on the finished
    // image and in place.
    const auto &o = pNi->OutImage;
    const auto &in = pNi->InImage;
    // At 300 dpi the limit is 1200 pixels each way: a 1011 by 638 card qualifies, a page 1240 wide
    // does not. Fixed-size output is left out, as is AOMode 6, the mode this second reading uses
    // itself.
    if (msg >= 0 && status != QS_BLANKPAGE && pDes != nullptr && *pDes != nullptr && !(o.AutoCrop & 0x04) &&
        (o.Rotate == 2 || o.Rotate == 6) && o.AOMode != 6 && in.XRes != 0 && in.YRes != 0 &&
        o.ImageWidth <= 4u * in.XRes && o.ImageHeight <= 4u * in.YRes) {
        NIDATA copy = *pNi;
        auto &ci = copy.InImage;
        auto &co = copy.OutImage;
        // From here the finished output is described as an input image: its scan mode is the
        // output mode, and depth and channels follow from that. Modes 8 and 16 give 32 bits, 4
        // gives 24, and the rest give 8.
        ci.ScanMode = static_cast<uint8_t>(o.OutMode & 0x7F);
        const bool four = ci.ScanMode == 8 || ci.ScanMode == 16, three = ci.ScanMode == 4;
        ci.BitsPerPixel = four ? 32 : three ? 24 : 8;
        ci.Channels = four ? 4 : three ? 3 : 1;
        ci.x = ci.y = 0;
        ci.Pixel = o.ImageWidth;
        ci.Line = o.ImageHeight;
        // The product is formed in 64 bits so that a wide row cannot overflow it. At 24 bits and
        // 1001 pixels the row is 3003 bytes, with no padding.
        ci.BytesPerLine = static_cast<uint32_t>((static_cast<uint64_t>(ci.BitsPerPixel) * o.ImageWidth + 7) / 8);
        co.Rotate = 2;
        co.Merge2Side = 0;
        // The image is already cropped and cleaned, so the copy switches these steps off and
        // leaves the turn.
        co.AutoCrop = 0;
        co.JpegImageId = 0;
        co.EdgeCleanup = 0;
        co.AOMode = 6;
        QXLOG_NAMED(QXLOG_L1, func, "Out: %s already finished!!AutoOrientation begins.\n", func);
        // A reading that fails (a card without readable text) leaves the
        // finished image as it is: the call keeps the crop's success rather
        // than report a failure over an image it hands out.
        int64_t aoStatus = 0;
        const int32_t aoMsg = static_cast<int32_t>(AutoOrientation(*pDes, pDes, &copy, nullptr, &aoStatus));
        if (aoMsg >= 0) {
            msg = aoMsg;
            status = aoStatus;
            // A quarter turn swaps width and height, so the size is taken back from the copy.
            // Without this the caller would read the turned image with the old dimensions.
            pNi->OutImage.ImageWidth = copy.OutImage.ImageWidth;
            pNi->OutImage.ImageHeight = copy.OutImage.ImageHeight;
        }
        QXLOG_NAMED(QXLOG_L1, func, "Out: %s already finished!!AutoOrientation ends.\n", func);
    }
    if (pStatus) *pStatus = status;
    if (pDocInfo) QXLOG_NAMED(QXLOG_L1, func, "Out: SkewedAngle=%f\n", static_cast<double>(pDocInfo->SkewedAngle));
    QXLOG_NAMED(QXLOG_L1, func, "Out: msg=%d, status=%d\n", msg, static_cast<int>(status));
    return msg;
}

int32_t INT_DeskewCropOnlyDetectAngleSheetFed(unsigned char *pSrc, DocumentRecord **pDes, NIDATA *pNi,
                                              int64_t *pStatus) {
    static constexpr const char *func = "DeskewCropOnlyDetectAngle";
    TakeEngine();
    int64_t status = 0;
    // Failures after TakeEngine leave through this helper, which resets the engine, drops the plan
    // and releases the engine before the status is written. Success takes its own way out, without
    // the reset.
    auto resetExit = [&](int32_t msg, int64_t st) {
        QXLOG_NAMED(QXLOG_L1, func, "Reset.\n");
        cdcResetCDC();
        PlanSide = -1;
        ReleaseEngine();
        return qxResult(msg, st, pStatus);
    };
    const int32_t probe = qxProbeRegion(pSrc, pNi, &status);
    if (probe < 0) return resetExit(probe, status);
    qxDumpInput("QXCDC_XXXX_pSrc.tif", pSrc, pNi);
    QXRegion region;
    if (!qxRegionStart(func, pNi, &region)) return resetExit(ERR_BADVALUE, QS_ILLEGALDATA);
    const int bgc = pNi->InImage.BackgroundColor;
    const long enable = (bgc >= 64 && bgc <= 239) ? 0 : 1, colour = enable ? bgc : 0;
    const uint8_t bf = pNi->InImage.BackgroundFlags;
    long seq;
    // Unlike ChannelSeqOf, this refuses a mode without a case, such as 3, instead of treating it
    // as sequence 0.
    switch (pNi->InImage.ScanMode & 0x7F) {
    case 2: seq = 0; break;
    case 4: seq = 1; break;
    case 8: seq = 2; break;
    case 16: seq = 5; break;
    default: return resetExit(ERR_NOTSUPPORT, QS_BITSUNSUPPORTED);
    }
    const double xr = pNi->InImage.XRes, yr = pNi->InImage.YRes;
    int64_t T = 0, L = 0, R = 0, B = 0;
    if (yr != 0) T += RoundAway(pNi->OutImage.CropAdjust.Top / yr * 300), B += RoundAway(pNi->OutImage.CropAdjust.Bottom / yr * 300);
    if (xr != 0) L += RoundAway(pNi->OutImage.CropAdjust.Left / xr * 300), R += RoundAway(pNi->OutImage.CropAdjust.Right / xr * 300);
    cdcAdjustBgSettings(0, 0, 0, 0, 0, 0);
    cdcAdjustBgSettings(1, 0, 0, 0, 0, 0);
    int64_t bad = 0, type = 0, ox = 0, oy = 0, w = 0, h = 0, corners = 0;
    float angle = 0;
    // Carrier sheets (AutoCrop bit 0x10 clear) are analysed as plain pages.
    const int32_t msg = cdcCropDeskewInfo(
        0, 0, enable, colour, 0, 0, bf & 0x01, (bf >> 1) & 0x01, (bf >> 2) & 0x01, 0,
        pNi->OutImage.BadPixelFlags & 0x01, pSrc + region.offset, 8, (pNi->InImage.BitsPerPixel + 7) / 8, seq,
        region.width, region.height, static_cast<long>(SrcBpl(pNi)), pNi->InImage.XRes, pNi->InImage.YRes, &bad,
        &type, &angle, &ox, &oy, &w, &h, &corners, &status);
    if (msg < 0) return resetExit(msg, status);
    // The factor turns degrees into radians. Dividing by the cosine widens each margin to match
    // the tilt: 300 units at 300 dpi and 10 degrees give 300 / 0.9848 + 0.5, cut to 305 pixels
    // instead of 300.
    const double c = std::cos(static_cast<double>(angle) * 0.01745329);
    const int64_t dL = static_cast<int64_t>(static_cast<double>(L) * xr / 300 / c + 0.5), dR = static_cast<int64_t>(static_cast<double>(R) * xr / 300 / c + 0.5);
    const int64_t dT = static_cast<int64_t>(static_cast<double>(T) * yr / 300 / c + 0.5), dB = static_cast<int64_t>(static_cast<double>(B) * yr / 300 / c + 0.5);
    DocumentRecord &rec = (*pDes)[0];
    rec.Index = 0;
    // The margins enlarge the box and move its origin: with w = 1000, dL = 20 and dR = 30 the
    // width is 1050 and XPoint moves 20 pixels left. Adding InImage.x and y gives a position in
    // the whole buffer, not in the scanned region.
    rec.Width = w + dL + dR;
    rec.Height = h + dT + dB;
    rec.XPoint = pNi->InImage.x + ox - dL;
    rec.YPoint = pNi->InImage.y + oy - dT;
    // The angle is stored in 1/128 degree with its sign turned round: 1.5 degrees becomes -192.
    rec.Angle = -static_cast<int64_t>(angle * 128.0f);
    QXLOG_NAMED(QXLOG_L1, func, "Out: SkewedAngle=%f\n", static_cast<double>(angle));
    QXLOG_NAMED(QXLOG_L1, func, "Out: lOriginX=%d, lOriginY=%d\n", static_cast<int>(ox - dL), static_cast<int>(oy - dT));
    QXLOG_NAMED(QXLOG_L1, func, "Out: lDstWidth=%d, lDstHeight=%d\n", static_cast<int>(rec.Width), static_cast<int>(rec.Height));
    ReleaseEngine();
    return qxResult(0, 1, pStatus);
}

int32_t INT_EdgeCleanup(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    static constexpr const char *func = "INT_EdgeCleanup";
    (void)pReserved;
    QXLOG_NAMED(QXLOG_L1, func, "In\n");
    if (pNi == nullptr) return ERR_BADVALUE;
    int64_t status = 0;
    if (pSrc != nullptr) {
        const int32_t probe = qxProbeRegion(pSrc, pNi, &status);
        if (probe < 0) return qxResult(probe, status, pStatus);
    }
    if (pStatus == nullptr) return ERR_BADVALUE;
    // The size is written before the buffers are checked, so a call with a null pDes is refused
    // but still learns the output dimensions, which equal the input's.
    pNi->OutImage.ImageWidth = pNi->InImage.Pixel;
    pNi->OutImage.ImageHeight = pNi->InImage.Line;
    if (pSrc == nullptr || pDes == nullptr) return qxResult(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, pStatus);
    qxDumpInput("QXEC_XXXX_pSrc.tif", pSrc, pNi);
    qxLogNidataIn(func, pNi, false);
    *pStatus = 0;
    const uint8_t flags = pNi->OutImage.EdgeCleanup;
    if ((pNi->InImage.ScanMode & 0x80) || (pNi->OutImage.OutMode & 0x80)) {
        QXLOG_NAMED(QXLOG_L1, func, "Not support mode!!pNi->InImage.ScanMode=%d, pNi->OutImage.OutMode=%d\n",
                    pNi->InImage.ScanMode, pNi->OutImage.OutMode);
        return qxResult(ERR_BADVALUE, QS_FUNCTIONUNSPPORTED, pStatus);
    }
    const bool oneBit = pNi->InImage.BitsPerPixel == 1 || pNi->InImage.ScanMode == 1;
    // One-bit images accept only the fixed mode and the document colour flag; a further flag ends
    // the call here.
    if (oneBit && (flags & ~(EDGE_FIXMODE | EDGE_DETECTDOCUMENTCOLOR))) {
        QXLOG_NAMED(QXLOG_L1, func, "Not support mode!!pNi->InImage.BitsPerPixel=%d\n", pNi->InImage.BitsPerPixel);
        return qxResult(ERR_BADVALUE, QS_MODEUNSUPPORTED, pStatus);
    }
    QXRegion region;
    if (!qxRegionStart(func, pNi, &region)) return qxResult(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    if (pNi->OutImage.OutMode == 0) pNi->OutImage.OutMode = pNi->InImage.ScanMode;
    // The card cut, the automatic clean-up, the corner fill and the detected
    // document colour run on whole-image engine steps this build does not
    // carry yet: they answer as not supported rather than pretend.
    const bool autoMode = (flags & EDGE_AUTOMODE) && !(flags & EDGE_FIXMODE);
    const bool colourDetect = (flags & EDGE_DETECTDOCUMENTCOLOR) &&
                              (flags & (EDGE_FIXMODE | EDGE_FILLROUNDCORNER | EDGE_FILLCORNER));
    if ((flags & EDGE_TAIWANIDCARD) || autoMode || (!(flags & EDGE_AUTOMODE) && (flags & (EDGE_FILLROUNDCORNER | EDGE_FILLCORNER))) ||
        colourDetect)
        return qxResult(ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED, pStatus);
    // The automatic mode reaches this point only together with the fixed mode, since on its own it
    // was refused just above.
    if (flags & EDGE_AUTOMODE)
        QXLOG_NAMED(QXLOG_L1, func, "Warning!! Don't support EDGE_AUTOMODE + EDGE_FIXMODE mode at the same time. Disable EDGE_AUTOMODE.\n");
    // Without EDGE_FIXMODE nothing below runs: with no flags set the call returns 0 and leaves
    // *pDes untouched.
    int32_t msg = 0;
    if (flags & EDGE_FIXMODE) {
        // The input depth and sequence stay (no step before changed them).
        const int bits = pNi->InImage.BitsPerPixel;
        if (bits != 1 && bits != 8 && bits != 24) return qxResult(ERR_BADVALUE, QS_BITSUNSUPPORTED, pStatus);
        QXLOG_NAMED(QXLOG_L1, func, "EDGE_FIXMODE mode:\n");
        const size_t packed = region.rowBytes;
        const uint8_t *cur = pSrc + region.offset;
        QXBlock tmp;
        // The fixed mode works on rows without gaps, so other layouts are copied row by row first.
        // With a stride of 304, 300 packed bytes and 100 rows, the copy takes 30000 bytes.
        if (region.stride != packed || (pNi->InImage.x * bits) % 8 != 0) {
            QXLOG_NAMED(QXLOG_L1, func, "Warning!! EDGE_FIXMODE mode doesn't support buffer size != image size. Reallocate image.\n");
            if (!tmp.take(qxMulSize(packed, static_cast<size_t>(region.height)))) {
                QXLOG_NAMED(QXLOG_L1, func, "Error!! - Memory allocated. AllocatedSize=%u\n",
                            static_cast<unsigned>(packed * static_cast<size_t>(region.height)));
                return qxResult(ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
            }
            for (int32_t y = 0; y < region.height; ++y)
                std::memcpy(tmp.get() + static_cast<size_t>(y) * packed, cur + static_cast<size_t>(y) * region.stride,
                            packed);
            cur = tmp.get();
        }
        // The copy describes the packed rows, so x and y are 0 and BytesPerLine is the packed
        // length. The caller's NIDATA keeps its own layout.
        NIDATA copy = *pNi;
        copy.InImage.ScanMode = static_cast<uint8_t>(pNi->OutImage.OutMode & 0x7F);
        copy.InImage.Channels = static_cast<uint8_t>((bits + 7) / 8);
        copy.InImage.x = copy.InImage.y = 0;
        copy.InImage.BytesPerLine = static_cast<uint32_t>(packed);
        copy.OutImage.EdgeCleanup = static_cast<uint8_t>(flags & 0x41);
        // Records who supplied the output buffer. One allocated here passes to the caller on
        // success and is freed on failure, with *pDes set back to null; a buffer the caller
        // brought is never freed.
        const bool allocated = *pDes == nullptr;
        if (allocated) {
            *pDes = static_cast<unsigned char *>(AllocateMemory(nullptr, packed * static_cast<size_t>(region.height), 0));
            if (*pDes == nullptr) return qxResult(ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
        }
        msg = EdgeCleanupFixMode(cur, *pDes, &copy, pStatus);
        if (msg != 0 && allocated) {
            FreeMemory(*pDes);
            *pDes = nullptr;
        }
    }
    QXLOG_NAMED(QXLOG_L1, func, "Out=%d\n", msg);
    return msg;
}
