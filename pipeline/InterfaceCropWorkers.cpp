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
#include <atomic>
#include <cmath>
#include <cstring>

#include "pipeline/CropDeskewKeys.h"
#include "pipeline/flatbed.h"
#include "core/QXFrame.h"
#include "pipeline/pipeline.h"
#include "core/COMImageProcess.h"
#include "core/QXBlock.h"
#include "core/QXGlobal.h"
#include "background/background.h"
#include "carriersheet/carriersheet.h"
#include "cropdeskew/cropdeskew.h"
#include "cropoutput/cropoutput.h"

// Plans and builds sheet-fed pages in two steps and also holds the angle detection and edge
// clean-up workers. A strip call translates the caller's settings into engine options, reports
// output size and extra lines, and records its side and page in PlanSide and PlanPage. The
// read-out must then present the same side and page; it builds the pixels and uses the plan up.
// Strip, read-out and detection workers take the engine first and release it on each exit, and
// most failures reset both engine layers. Edge clean-up is separate: it touches neither the plan
// nor the hold, and passes the image from step to step through *pDes.
static constexpr const char kLogSource[] = "Interface_INT";

namespace {

// The page count and the plan are read and written only while the caller
// holds the crop-deskew engine (TakeEngine), which guards them.
int32_t nImageNum = 1;
// A plan serves one read-out: a finished read-out, a reset call and a failure exit through Finish
// or DetectResetExit each set this back to -1.
int32_t PlanSide = -1;       // side of the plan the last strip call left, -1 none
// Meaningful while PlanSide is 0 or 1. It is not cleared with the plan, so test PlanSide as well.
uint32_t PlanPage = 0;       // its InImage.CurPages
// DeskewCrop holds the engine across both of its halves, so that another
// thread's strip call cannot replace the page records in between.
thread_local bool tHoldsEngine = false;
// The card size cut from the front side of a duplex scan, for its rear side.
struct {
    // Zero in set means no reference. INT_EdgeCleanup stores the size after a duplex front page
    // and clears it after any other card page, so it lasts for one front and rear pair.
    long set = 0, width = 0, height = 0;
} CardSizeReference;

// When WholePage runs on this thread it has already called cdcRun, so the workers it calls must
// skip both the take and the release.
void TakeEngine() {
    if (!tHoldsEngine) cdcRun();
}
// Tests the same flag as TakeEngine. The flag does not change while a worker runs, so takes and
// releases stay paired, and a nested worker leaves the hold to WholePage.
void ReleaseEngine() {
    if (!tHoldsEngine) cdcEndRun();
}

// Reads exactly four characters without looking for a terminator, so the string must reach at
// least from + 4. A character that is not a hex digit counts as 0. "04C5" goes 0, 4, 76, 1221, and
// four digits just fit 16 bits.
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

// Turns a mode into the engine's channel layout code: 0 for one byte a pixel, 1 for three bytes, 2
// for four bytes with the colour first, 5 for four bytes with the colour from byte 1. Bit 7 is
// masked off, and an unlisted mode gives 0 rather than an error.
long ChannelSeqOf(int mode) {
    switch (mode & 0x7F) {
    case 4: return 1;
    case 8: return 2;
    case 16: return 5;
    default: return 0;
    }
}

int64_t RoundAway(double v) { return static_cast<int64_t>(v >= 0 ? v + 0.5 : v - 0.5); }

// Takes the larger of the declared stride and the packed row, so a BytesPerLine of 0 still works:
// 101 pixels of 24 bits need 303 bytes, and a declared 304 wins over that. The width is widened to
// size_t before the multiplication so that it cannot wrap at 32 bits.
size_t SrcBpl(const NIDATA *pNi) {
    const size_t packed = (static_cast<size_t>(pNi->InImage.Pixel) * pNi->InImage.BitsPerPixel + 7) / 8;
    return std::max<size_t>(pNi->InImage.BytesPerLine, packed);
}

// True needs the flag and both sizes nonzero. With one size missing the request is dropped with a
// warning, and the page goes on with the size the engine finds.
bool FixedSize(const char *func, const NIDATA *pNi) {
    if (!(pNi->OutImage.AutoCrop & QX_AUTOCROP_FIXEDSIZE)) return false;
    if (pNi->OutImage.ImageWidth != 0 && pNi->OutImage.ImageHeight != 0) return true;
    QXLOG_NAMED(QXLOG_L1, func, "Warning!!Wrong parameter settings. pNi->OutImage.ImageWidth=%d, pNi->OutImage.ImageHeight=%d\n",
                static_cast<int>(pNi->OutImage.ImageWidth), static_cast<int>(pNi->OutImage.ImageHeight));
    QXLOG_NAMED(QXLOG_L1, func, "Warning!!Disable fix size cropping mode.\n");
    return false;
}

// Ends a strip or read-out worker: the engine reset after a failure and
// the engine released while the plan is still held, then the frame's exit
// (status and Out line).
int32_t Finish(const char *func, int32_t msg, int64_t status, int64_t *pStatus) {
    // A null status pointer after a success keeps the page for its read-out.
    if (msg < 0) {
        QXLOG_NAMED(QXLOG_L1, func, "Reset.\n");
        // The reset and the cleared plan come before ReleaseEngine because the hold guards them;
        // done later, they could wipe a plan another thread has just made.
        cdcResetCDC();
        m2sResetM2S();
        PlanSide = -1;
    }
    // What follows uses just this call's own arguments, so the engine is free for the next thread
    // while the exit is logged.
    ReleaseEngine();
    return static_cast<int32_t>(qxExportOut(kLogSource, __LINE__, func, QXOut::Worker, msg, status, pStatus));
}

// The orientation the engine asks for, from the orientation engine when
// one is installed: its clockwise turn of the content (1/128 degree) as
// whole degrees, negated. No engine, a failure or an undecided page: 0.
long EngineOrientation(const char *func, const unsigned char *src, const NIDATA *pNi, const QXRegion &region) {
    if (pfnDetectAngle == nullptr) return 0;
    const auto &o = pNi->OutImage;
    // Preset to a negative value so that an engine that reports success without writing an angle
    // is read as undecided below.
    int32_t angle = -128;
    QXLOG_NAMED(QXLOG_L2, func, "AO: DetectAngle In\n");
    const int32_t r = pfnDetectAngle(src, &angle, pNi->InImage.BitsPerPixel, region.width, region.height,
                                     region.bytesPerLine, pNi->InImage.XRes, nullptr, nullptr, 1, o.AOMode,
                                     o.AOArea.AreaLeft, o.AOArea.AreaTop, o.AOArea.AreaRight, o.AOArea.AreaBottom);
    QXLOG_NAMED(QXLOG_L2, func, "AO: DetectAngle Out\n");
    if (r != 0 || angle < 0) return 0;
    // The shift drops the fraction of a degree: 11520 is 90 * 128, so it gives 90 and the result
    // is -90. A full turn of 46080 gives 360, which the remainder brings to 0.
    return -static_cast<long>((angle >> 7) % 360);
}

}  // namespace

// The planning half. pNi is needed on each call, even for a reset, which is asked with both pSrc
// and pDes null. No pixels are written here: the results are the planned size in pNi->OutImage,
// the extra lines wanted in *plSrcRequestLines, and the plan for INT_GetDeskewCropContImage. A
// call refused before the engine runs leaves *plSrcRequestLines untouched.
int32_t INT_DeskewCropCont(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo,
                           int64_t *pStatus, int64_t *plSrcRequestLines) {
    static constexpr const char *func = "INT_DeskewCropCont";
    QXLOG_NAMED(QXLOG_L1, func, "In\n");
    // Taken before the first check because each return below goes through Finish, which releases
    // the engine.
    TakeEngine();
    int64_t status = 0;
    if (pNi == nullptr || plSrcRequestLines == nullptr) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!!Bad value: pNi=%p, plSrcRequestLines=%p\n", static_cast<void *>(pNi),
                    static_cast<void *>(plSrcRequestLines));
        return Finish(func, ERR_BADVALUE, QS_BADPOINTER, pStatus);
    }
    if (pSrc != nullptr) {
        const int32_t probe = qxProbeRegion(pSrc, pNi, &status);
        if (probe < 0) return Finish(func, probe, status, pStatus);
        qxDumpInput("QXCDC_XXXX_pSrc.tif", pSrc, pNi);
    }
    qxLogNidataIn(func, pNi, true);
    // Kept so that a duplex page refused for naming the wrong side can give its count back.
    const int32_t lastImageNum = nImageNum;
    // Page 0 or 1 starts a new job at 1; a later page adds one to the running count whatever its
    // own number is.
    nImageNum = pNi->InImage.CurPages <= 1 ? 1 : nImageNum + 1;
    QXLOG_NAMED(QXLOG_L1, func, "nImageNum=%d\n", nImageNum);
    if (pSrc == nullptr) {
        if (pDes == nullptr) {
            QXLOG_NAMED(QXLOG_L1, func, "Reset.\n");
            cdcResetCDC();
            m2sResetM2S();
            // A reset call names no side, so the pages of both sides are ended.
            cdcEndPage(0);
            cdcEndPage(1);
            PlanSide = -1;
            return Finish(func, 0, 0, pStatus);
        }
        QXLOG_NAMED(QXLOG_L1, func, "Error!!Illegal input buffer: pSrc=%p\n", static_cast<void *>(pSrc));
        return Finish(func, ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, pStatus);
    }
    // Modes 0 and 1 are turned away, so the code below can rely on whole-byte pixels.
    if ((pNi->InImage.ScanMode & 0x7F) < 2) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!!Bad value: pNi->InImage.ScanMode=%d\n", pNi->InImage.ScanMode);
        return Finish(func, ERR_BADVALUE, QS_MODEUNSUPPORTED, pStatus);
    }
    QXRegion region;
    if (!qxRegionStart(func, pNi, &region)) return Finish(func, ERR_BADVALUE, QS_ILLEGALDATA, pStatus);

    const auto &o = pNi->OutImage;
    // Both structures start value-initialised, so a field that is not set below keeps its default
    // instead of stack contents.
    CDCContParam p{};
    CDCContSideParam sp{};
    // The offsets fit a string shaped like VID_1234&PID_5678, with the first digits at 4 to 7 and
    // the second at 13 to 16. The string therefore has to hold at least 17 characters.
    p.wVID = HexField(pNi->VIDPID, 4);
    p.wPID = HexField(pNi->VIDPID, 13);
    const int bgc = pNi->InImage.BackgroundColor;
    // A mid-range value from 64 to 239 is taken as no background given. So 30 passes on as enabled
    // with colour 30, while 128 passes on as disabled with colour 0.
    const long enableBG = (bgc < 64 || bgc >= 240) ? 1 : 0, bgColour = enableBG ? bgc : 0;
    const bool crop = (o.AutoCrop & QX_AUTOCROP_CROP) != 0;
    // The rear takes the front's crop unless the caller asked for its own size. This is
    // provisional: it is cleared further down when the scan is not duplex.
    int32_t referCrop = crop && !(o.AutoCrop & QX_AUTOCROP_REAROWNSIZE);
    // Cropping within the image is honoured only without rotation; with any other Rotate value the
    // flag is dropped silently.
    const bool within = (o.AutoCrop & QX_AUTOCROP_WITHINIMAGE) && o.Rotate == QX_ROTATE_NONE;
    const bool fixed = FixedSize(func, pNi);
    // QX_AUTOCROP_PLAIN sends the strip to the plain engine, its absence to
    // the carrier-sheet layer.
    const bool carrier = !(o.AutoCrop & QX_AUTOCROP_PLAIN);
    long orientation = 0;
    bool deskew = false;
    // The fixed turns also deskew. Detect-only fills in the orientation but leaves deskew off, so
    // the page is not straightened.
    switch (o.Rotate) {
    case QX_ROTATE_DESKEW: deskew = true; break;
    case QX_ROTATE_AUTO:
    case QX_ROTATE_DETECTONLY:
        deskew = o.Rotate == QX_ROTATE_AUTO;
        // The orientation is read from the uncropped input region, before the engine has planned
        // anything.
        orientation = EngineOrientation(func, pSrc + region.offset, pNi, region);
        break;
    case QX_ROTATE_90: orientation = 90, deskew = true; break;
    case QX_ROTATE_270: orientation = 270, deskew = true; break;
    case QX_ROTATE_180: orientation = 180, deskew = true; break;
    default: break;
    }
    int32_t referDeskew = deskew ? referCrop : 0;
    int32_t side;
    int64_t firstDoc;
    // In duplex the side follows the running count, odd for the front and even for the rear, and
    // the first document covers a whole sheet. Images 1 and 2 are sides 0 and 1 with firstDoc set;
    // image 3 is side 0 with it clear.
    switch (pNi->InImage.ScanType) {
    case SIMPLEX: side = 0, firstDoc = nImageNum < 2; break;
    case SIMPLEXREAR: side = 1, firstDoc = nImageNum < 2; break;
    case DUPLEX: side = (nImageNum % 2) ? 0 : 1, firstDoc = nImageNum < 3; break;
    default: return Finish(func, ERR_NOTSUPPORT, QS_ILLEGALDATA, pStatus);
    }
    // After page 1, a call for page 3 brings the count to 2, which means side 1, while page 3 is
    // side 0: it is refused and the count returns to 1. Page 4 then gets count 2 and side 1, which
    // agree.
    if (pNi->InImage.ScanType == DUPLEX && side != ((pNi->InImage.CurPages % 2) ? 0 : 1)) {
        // The read-out takes the side from CurPages: a page count that skipped
        // a page names the other side than the call count, and the plan left
        // here could never be read. The count stays where it was, so that the
        // job goes on with the next page.
        QXLOG_NAMED(QXLOG_L1, func, "Error!!Page %u is not the side of image %d\n", pNi->InImage.CurPages, nImageNum);
        nImageNum = lastImageNum;
        return Finish(func, ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }
    // Without a front page in the same job there is nothing to refer to, so both refer flags are
    // dropped.
    if (pNi->InImage.ScanType != DUPLEX) referCrop = referDeskew = 0;
    // The tuning keys, read on the first strip of the process.
    if (!apiCropDeskewKeysRead() || GetInitializeCount() == 0) firstDoc = 1;
    // The device, side and bad-pixel flags passed here matter on the process's first strip. Later
    // calls get the kept values, so another device or flag setting in the same process does not
    // change them.
    const CropDeskewKeys &keys = apiCropDeskewKeys(pNi->VIDPID, side, o.BadPixelFlags);
    if (keys.ResetSettings) firstDoc = 1;
    uint32_t flags = CDCFLAG_DoFillCalibrationLine;   // on every strip call
    // The flag is set without looking at the input, and both engine calls below pass no such
    // plane.
    flags |= CDCFLAG_nDoUseIREdgeOnly;   // asked on every call; without a plane the engine drops it
    if (crop) flags |= CDCFLAG_DoCrop;
    if (deskew) flags |= CDCFLAG_DoDeskew;
    if (referCrop) flags |= CDCFLAG_DoCropReferFront;
    if (referDeskew) flags |= CDCFLAG_DoDeskewReferFront;
    if (within) flags |= CDCFLAG_nDoCropWithinImage;
    if (keys.UseBackgroundLum) flags |= CDCFLAG_DoUseBackgroundLum;
    if (keys.UseBackgroundChr) flags |= CDCFLAG_DoUseBackgroundChr;
    if (keys.KeepShadow) flags |= CDCFLAG_DoKeepShadow;
    if (keys.SwitchBackground) flags |= CDCFLAG_DoSwitchBackground;
    if (keys.PageMode) flags |= CDCFLAG_IsPageMode;
    if (keys.FillBadPixels) flags |= CDCFLAG_DoFillBadPixels;
    // Indexed by the side of this strip, so the two sides of one sheet can be set differently.
    if (keys.DisableCornersTopSide[side]) flags |= CDCFLAG_DisableCropWithCornersT;
    if (keys.DisableCornersBottomSide[side]) flags |= CDCFLAG_DisableCropWithCornersB;
    const uint8_t ec = o.EdgeCleanup;
    // Three levels: 0 off, 1 for plain automatic clean-up, 5 for the tear mode. Fixed mode
    // together with automatic mode leaves 0, so fixed mode wins.
    int32_t erode = 0;
    if (ec & EDGE_AUTOMODE) {
        if (ec & EDGE_FIXMODE)
            QXLOG_NAMED(QXLOG_L1, func, "Warning!! Don't support EDGE_AUTOMODE + EDGE_FIXMODE mode at the same time. Disable EDGE_AUTOMODE.\n");
        else
            erode = (ec & EDGE_AUTOTEARMODE) ? 5 : 1;
    }
    // The key can raise level 1 to 5 but cannot turn clean-up on for a caller who did not ask for
    // it.
    if (erode == 1 && keys.EnableAutoTear) {
        QXLOG_NAMED(QXLOG_L1, func, "Enable EDGE_AUTOTEARMODE by INI settings.\n");
        erode = 5;
    }
    if (erode) flags |= CDCFLAG_ErodeDarkBorder | (erode == 5 ? CDCFLAG_ErodeMode5 : 0);
    // The value 2 goes with automatic mode on its own; with fixed mode added, or without automatic
    // mode, it is 1.
    p.nDoSetPaddedColor = ((ec & EDGE_AUTOMODE) && !(ec & EDGE_FIXMODE)) ? 2 : 1;
    // The border flag counts only together with the card flag: both give 3, the card flag alone 1,
    // and neither, or the border flag alone, 0.
    p.nDetectDocType = (ec & EDGE_TAIWANIDCARD) ? ((ec & EDGE_TAIWANIDCARDBORDER) ? 3 : 1) : 0;
    if (pNi->InImage.BitsPerPixel == 8) p.byFillR = p.byFillG = p.byFillB = o.Gray.FillValue;
    else p.byFillR = o.FillColor[0], p.byFillG = o.FillColor[1], p.byFillB = o.FillColor[2];
    // These two keys work in order. The first forces type 3, the second lowers any 3 to 1,
    // including one the caller asked for, so with both keys set the result is 1.
    if (keys.DetectTaiwanIDCardBorder) p.nDetectDocType = 3;
    if (keys.SupportCropTaiwanIDCardBorder && p.nDetectDocType == 3) p.nDetectDocType = 1;
    if (keys.DetectBGOnBottomOnly || (pNi->InImage.BackgroundFlags & 0x04)) flags |= CDCFLAG_DoDetectBGOnBottomOnly;
    // The carrier-sheet type, once per process: the device setting (which
    // reads as 0), then the "CarrierSheetType" key when it is present.
    static std::atomic<bool> carrierTypeSet{false};
    // The exchange returns the old value, so one call in the process enters this block. The 0 is
    // set first so that it stands when the key is absent.
    if (!carrierTypeSet.exchange(true)) {
        m2sSetCarrierSheetType(1, 0);
        if (keys.CarrierSheetTypeFound) m2sSetCarrierSheetType(1, static_cast<int32_t>(keys.CarrierSheetType));
    }
    // A nonzero key forces the setting on; otherwise the caller's flag decides. A key therefore
    // cannot switch off what BackgroundFlags asks for in bit 0 or bit 1.
    const long userBG = keys.UserDefinedBGColor ? 1 : (pNi->InImage.BackgroundFlags & 0x01);
    const long nonuniformBG = keys.NonuniformBlackBG ? 1 : ((pNi->InImage.BackgroundFlags >> 1) & 0x01);
    p.nAdaptiveMode = keys.AdaptiveMode;
    // Going through int32_t first sign-extends bit 31 into the 64-bit field, so the field equals
    // the flags seen as a signed 32-bit number.
    p.flags = static_cast<int64_t>(static_cast<int32_t>(flags));
    p.nDoInternalSettings = 1;
    p.nIsFirstDoc = firstDoc;
    // From here on, lengths in p and sp are in 1/300 inch, whatever the scan resolution is.
    p.lResolutionUnit = 300;
    // Works out as 9.99 + 0.5 = 10.49, cut to 10 units, which is 1/30 inch.
    p.lEOPGapUnits = static_cast<int64_t>(300 * 0.0333 + 0.5);
    p.lOrientationAngle = orientation;
    const double xr = pNi->InImage.XRes, yr = pNi->InImage.YRes;
    p.lExtraCropDarkBorder = keys.ExtraCropDarkBorder;
    p.lExtraCropCompensationDocMax = keys.ExtraCropCompensationDocMax;
    p.lExtraCropCompensation = keys.ExtraCropCompensation;
    p.lExtraCrop_Top = keys.ExtraCrop[0], p.lExtraCrop_Left = keys.ExtraCrop[1];
    p.lExtraCrop_Right = keys.ExtraCrop[2], p.lExtraCrop_Bottom = keys.ExtraCrop[3];
    // The caller's pixels are added to the key's value. At 600 dpi an adjustment of 20 pixels adds
    // 10 units, and -3 pixels is -1.5, rounded to -2. With a resolution of 0 the division is
    // skipped and the key's value stands alone.
    if (yr != 0) p.lExtraCrop_Top += RoundAway(o.CropAdjust.Top / yr * 300), p.lExtraCrop_Bottom += RoundAway(o.CropAdjust.Bottom / yr * 300);
    if (xr != 0) p.lExtraCrop_Left += RoundAway(o.CropAdjust.Left / xr * 300), p.lExtraCrop_Right += RoundAway(o.CropAdjust.Right / xr * 300);
    sp.lShadow_Top = keys.Shadow[side][0], sp.lShadow_Left = keys.Shadow[side][1];
    sp.lShadow_Right = keys.Shadow[side][2], sp.lShadow_Bottom = keys.Shadow[side][3];
    sp.lDetectSideRange = keys.DetectSideRange[side];
    sp.nIsDummyImage = keys.IsDummyImage;
    // One nonzero margin from the caller replaces all four keys. The margins left at zero then
    // mean zero; they do not fall back to their keys.
    if (!(o.Edge.Top || o.Edge.Left || o.Edge.Right || o.Edge.Bottom)) {
        p.lEdgeFill_Top = keys.EdgeFill[0], p.lEdgeFill_Left = keys.EdgeFill[1];
        p.lEdgeFill_Right = keys.EdgeFill[2], p.lEdgeFill_Bottom = keys.EdgeFill[3];
    } else {
        // For example, 15 pixels at 200 dpi is 22.5 units, rounded to 23. An axis whose resolution
        // is 0 keeps a fill of 0.
        if (yr != 0) p.lEdgeFill_Top = static_cast<int64_t>(o.Edge.Top / yr * 300 + 0.5), p.lEdgeFill_Bottom = static_cast<int64_t>(o.Edge.Bottom / yr * 300 + 0.5);
        if (xr != 0) p.lEdgeFill_Left = static_cast<int64_t>(o.Edge.Left / xr * 300 + 0.5), p.lEdgeFill_Right = static_cast<int64_t>(o.Edge.Right / xr * 300 + 0.5);
    }
    sp.nIsRearSide = side;
    // The engine settings are written for both sides, though the strip belongs to one. In a duplex
    // job this runs for image 1 and again for image 2, and each time ends the page of its own
    // side.
    if (firstDoc) {
        for (long s = 0; s < 2; ++s) {
            cdcAdjustBgSettings(s, keys.LumDiffStep, keys.LumVDiffStep, keys.BlackLumDiffStep, keys.BlackLumVDiffStep,
                                keys.ChrDiffStep);
            cdcSetBadPixelsSettings(s, keys.BadPixelsAdaptiveMode[s], keys.BadPixelsRegionThr[s]);
        }
        cdcEndPage(side);
    }
    int64_t bad = 0, request = 0, w = 0, h = 0;
    float angle = 0;
    int32_t msg;
    bool mergeFront = false;
    if (!carrier) {
        // The source pointer already stands at the region's first pixel, so the width and height
        // passed are the region's and not the whole image's.
        msg = cdcCropDeskewCont(&p, &sp, enableBG, bgColour, userBG, nonuniformBG, pSrc + region.offset,
                                pNi->InImage.BitsPerPixel, ChannelSeqOf(pNi->InImage.ScanMode), region.width,
                                region.height, static_cast<long>(SrcBpl(pNi)), pNi->InImage.XRes, pNi->InImage.YRes,
                                nullptr, 0, &bad, &angle, &request, &w, &h, &status);
    } else {
        // Built from p and sp, so their fields must be final by now; a change to them after this
        // line would not be sure to reach the carrier-sheet layer.
        M2SStripArgs a = m2sStripArgsOf(&p, &sp, enableBG, bgColour, userBG, nonuniformBG, pNi->InImage.BitsPerPixel,
                                        ChannelSeqOf(pNi->InImage.ScanMode), region.width, region.height,
                                        static_cast<long>(SrcBpl(pNi)), pNi->InImage.XRes, pNi->InImage.YRes);
        a.nIsA5Sheet = !(o.AutoCrop & QX_AUTOCROP_NOTA5SHEET);
        a.nIsNotTopAlignedDoc = (o.AutoCrop & QX_AUTOCROP_NOTTOPALIGNED) != 0;
        // The merge bits are looked at for duplex alone, since a merge needs both sides of a
        // sheet.
        if (pNi->InImage.ScanType == DUPLEX) {
            const uint8_t m = o.Merge2Side;
            a.nIsDuplex = 1;
            // Side recognition is switched off only when both bits are present, so the
            // no-recognise bit without a merge does nothing. Inverting the sides needs this same
            // pair plus its own bit.
            constexpr uint8_t kNoSideRecognize = QX_MERGE_ON | QX_MERGE_NOSIDERECOGNIZE;
            a.nIsMergeMode = m & QX_MERGE_ON;
            a.nIsVerticalMerge = (m & QX_MERGE_VERTICAL) != 0;
            a.nDisableSideRecognize = (m & kNoSideRecognize) == kNoSideRecognize;
            a.nDoSideInvert = (m & kNoSideRecognize) == kNoSideRecognize && (m & QX_MERGE_SIDEINVERT);
            // Without a vertical merge this stays 0. With one, turning the sides separately forces
            // it to 1, and otherwise the caller's no-flip bit decides.
            a.nFrontVerticalNoFlip =
                (m & QX_MERGE_VERTICAL) ? ((m & QX_MERGE_ROTATESIDES) ? 1 : (m & QX_MERGE_FRONTNOFLIP) != 0) : 0;
            // The angle moves from the common field to the field of the current side, and the
            // common one is cleared so that the turn is handed over once.
            if (m & QX_MERGE_ROTATESIDES) {
                (side == 0 ? a.nFrontRotateAngle : a.nRearRotateAngle) = static_cast<int32_t>(orientation);
                a.lOrientationAngle = 0;
            }
        }
        msg = m2sCarrierSheet(&a, pSrc + region.offset, &bad, &angle, &request, &w, &h, &status);
        // The sheet question is asked after the strip succeeded, because the strip is what
        // examines the page. It holds for side 0 only: the rear call delivers the merged image.
        mergeFront = msg >= 0 && a.nIsMergeMode && side == 0 && m2sIsCarrierSheet() != 0;
    }
    // A failed strip must not leave a page open or a plan to read; Finish then resets both engine
    // layers as well.
    if (msg < 0) {
        cdcEndPage(side);
        PlanSide = -1;
    } else {
        // "CDCResetSettings" ends the engine's page at once; the plan stays
        // for the read-out.
        if (keys.ResetSettings) cdcEndPage(side);
        else cdcBeginPage(side);
        // The page number stored is the caller's CurPages and not nImageNum, because the read-out
        // has just CurPages to compare with.
        PlanSide = side;
        PlanPage = pNi->InImage.CurPages;
    }
    // The angle changes sign for the caller, and the count is clamped to 16 bits: a negative count
    // becomes 0 and 70000 becomes 65535.
    if (pDocInfo) {
        pDocInfo->SkewedAngle = -angle;
        pDocInfo->BadPixelsCount = static_cast<uint16_t>(bad < 1 ? 0 : std::min<int64_t>(bad, 0xFFFF));
    }
    *plSrcRequestLines = request;
    // A fixed size belongs to the caller and is left alone; otherwise the planned size is
    // reported.
    if (fixed) {
        QXLOG_NAMED(QXLOG_L1, func, "Out: Fixed Size Cropping mode.\n");
    } else {
        pNi->OutImage.ImageWidth = static_cast<uint32_t>(w);
        pNi->OutImage.ImageHeight = static_cast<uint32_t>(h);
    }
    // Clears even a fixed size. WholePage looks for this status and skips the read-out of the
    // front.
    if (mergeFront) {
        // The front of a merged carrier sheet comes out with the rear.
        pNi->OutImage.ImageWidth = pNi->OutImage.ImageHeight = 0;
        status = QS_BLANKPAGE;
    }
    QXLOG_NAMED(QXLOG_L1, func, "Out: pfSkewedAngle=%f, plSrcRequestLines=%d, OutImage.ImageWidth=%d, OutImage.ImageHeight=%d\n",
                static_cast<double>(angle), static_cast<int>(request), static_cast<int>(pNi->OutImage.ImageWidth),
                static_cast<int>(pNi->OutImage.ImageHeight));
    return Finish(func, msg, status, pStatus);
}

// The building half, to be called with the CurPages of the strip call. A refusal through Finish
// drops the plan, so the page must then be planned again; a side or page mismatch keeps it.
// pSrcRequest may be null when no extra lines are supplied.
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
    // A negative count is treated as no extra lines.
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
    // Written into the caller's structure: an OutMode of 0 becomes the input mode without bit 7,
    // and the caller sees it after the call.
    if (pNi->OutImage.OutMode == 0) pNi->OutImage.OutMode = static_cast<uint16_t>(pNi->InImage.ScanMode & 0x7F);
    long outSeq = inSeq;
    // An 8-bit page keeps its gray layout whatever OutMode asks. A colour page changes layout only
    // for modes 4, 8 and 16, so another value leaves the input layout in place.
    if (pNi->InImage.BitsPerPixel != 8) {
        switch (pNi->OutImage.OutMode & QX_OUTMODE_MODEMASK) {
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
    case DUPLEX: side = (pNi->InImage.CurPages % 2) ? 0 : 1; break;
    default: return Finish(func, ERR_NOTSUPPORT, QS_ILLEGALDATA, pStatus);
    }
    // If one thread plans page 1 and another plans page 2 before page 1 is read, the record says
    // side 1, page 2, and the read-out of page 1 stops here. The page number also catches simplex
    // pages, where the side alone would match.
    if (PlanSide != side || PlanPage != pNi->InImage.CurPages) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!!No planned page for this side: side=%d, plan side=%d\n", side, PlanSide);
        if (pStatus) *pStatus = QS_ILLEGALDATA;
        // This exit bypasses Finish, which would reset the engine and drop the plan, so it has to
        // release the engine itself.
        ReleaseEngine();
        return ERR_BADVALUE;   // the other side's plan stays for its own read-out
    }
    const bool fixed = FixedSize(func, pNi);
    const size_t bpl = SrcBpl(pNi);
    // The extra lines begin at their own row 0, so the row offset of the source does not apply to
    // them and just the column offset is added: x = 100 at 24 bits gives 300 bytes.
    const size_t xOff = (static_cast<size_t>(pNi->InImage.x) * pNi->InImage.BitsPerPixel + 7) / 8;
    if (pSrcRequest != nullptr && lSrcRequestLines > 0) {
        // The probe works from a copy that describes the extra lines as an image of their own,
        // starting at row 0 with the given number of lines. The caller's geometry is left as it
        // was.
        NIDATA req = *pNi;
        req.InImage.x = pNi->InImage.x;
        req.InImage.y = 0;
        req.InImage.Line = static_cast<uint32_t>(std::min<int64_t>(lSrcRequestLines, UINT32_MAX));
        const int32_t probe = qxProbeRegion(pSrcRequest, &req, &status);
        if (probe < 0) return Finish(func, probe, status, pStatus);
    }
    int64_t docType = 0;
    // These carry sizes both ways: a fixed size goes in, and the size really built comes back.
    // Zero goes in when the size is free.
    int64_t w = fixed ? pNi->OutImage.ImageWidth : 0, h = fixed ? pNi->OutImage.ImageHeight : 0;
    const long reqLines = static_cast<long>(std::min<int64_t>(lSrcRequestLines, INT32_MAX));
    const bool viaCarrier = !(pNi->OutImage.AutoCrop & QX_AUTOCROP_PLAIN);
    // Being a carrier sheet counts for duplex alone here; a simplex page without the plain flag
    // still goes through the carrier-sheet layer, but is not merged.
    const bool carrier = viaCarrier && pNi->InImage.ScanType == DUPLEX && m2sIsCarrierSheet() != 0;
    const bool merge = carrier && (pNi->OutImage.Merge2Side & QX_MERGE_ON);
    int32_t msg = 0;
    // Sets an error instead of returning, so that the page is still ended and the plan cleared
    // further down.
    if (fixed &&
        (pNi->OutImage.ImageWidth > kCropLargestOutputSide || pNi->OutImage.ImageHeight > kCropLargestOutputSide)) {
        // A fixed size the engine could never build is refused as the
        // read-out refuses one below a pixel.
        QXLOG_NAMED(QXLOG_L1, func, "Error!! Wrong parameters. nDoFixedSizeCrop=%d, plDstWidth[0]=%d, plDstHeight[0]=%d\n", 1,
                    static_cast<int>(pNi->OutImage.ImageWidth), static_cast<int>(pNi->OutImage.ImageHeight));
        msg = ERR_BADVALUE;
        status = QS_ILLEGALDATA;
    } else if (merge && side == 1) {
        // The depth follows from the output layout code: 0 is 8 bits, 1 is 24, and the four-byte
        // layouts 2 and 5 are 32.
        const long depth = outSeq == 0 ? 8 : (outSeq == 1 || outSeq == 3) ? 24 : 32;
        // With the lines the rear's step asked for, the rear is stored again
        // and the merge planned again before the merged image is read.
        m2sCSReplanMergedSide(pSrc + region.offset, pSrcRequest ? pSrcRequest + xOff : nullptr, region.height, reqLines,
                              static_cast<long>(bpl));
        msg = m2sCSReadMergedImage(pDes, depth, outSeq, nullptr, fixed ? 1 : 0, &w, &h, &status);
    } else if (merge) {
        // The front of a merged carrier sheet comes out with the rear; with
        // the lines its step asked for, it is stored again for the merge.
        m2sCSReplanMergedSide(pSrc + region.offset, pSrcRequest ? pSrcRequest + xOff : nullptr, region.height, reqLines,
                              static_cast<long>(bpl));
        // msg stays 0, so this counts as a success without pixels, and a size that is not fixed is
        // reported as 0 by 0.
        status = QS_BLANKPAGE;
        if (!fixed) w = h = 0;
    } else if (viaCarrier) {
        msg = m2sCSReadImage(pSrc + region.offset, pSrcRequest ? pSrcRequest + xOff : nullptr, pDes,
                             pNi->InImage.BitsPerPixel, inSeq, outSeq, region.width, region.height, reqLines,
                             static_cast<long>(bpl), pNi->InImage.XRes, pNi->InImage.YRes, nullptr, nullptr, nullptr,
                             0, fixed ? 1 : 0, &docType, &w, &h, &status);
    } else {
        msg = cdcReadImage(pSrc + region.offset, pSrcRequest ? pSrcRequest + xOff : nullptr, pDes,
                           pNi->InImage.BitsPerPixel, inSeq, outSeq, region.width, region.height, reqLines,
                           static_cast<long>(bpl), pNi->InImage.XRes, pNi->InImage.YRes, nullptr, nullptr, nullptr, 0,
                           fixed ? 1 : 0, &docType, &w, &h, &status);
    }
    // The merged read works on the carrier-sheet layer's stored sides: the
    // front's page ends here too.
    if (merge && side == 1) cdcEndPage(0);
    // The read-out ends the side's page, also when it failed.
    cdcEndPage(side);
    // A second read-out of the same page is therefore refused by the side check above.
    PlanSide = -1;
    // The caller's size changes on success only. A recognised card type replaces the status the
    // engine gave.
    if (msg == 0) {
        pNi->OutImage.ImageWidth = static_cast<uint32_t>(w);
        pNi->OutImage.ImageHeight = static_cast<uint32_t>(h);
        if (docType == 1) status = QS_TAIWANIDCARDFRONT;
        else if (docType == 2) status = QS_TAIWANIDCARDREAR;
    }
    QXLOG_NAMED(QXLOG_L1, func, "Out: OutImage.ImageWidth=%d, OutImage.ImageHeight=%d\n",
                static_cast<int>(pNi->OutImage.ImageWidth), static_cast<int>(pNi->OutImage.ImageHeight));
    return Finish(func, msg, status, pStatus);
}

namespace {

// A whole sheet-fed page: the strip call and the read-out under one hold of
// the engine, with the background-switch mode for SwitchBackground.
int32_t WholePage(const char *func, bool switchBg, unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi,
                  DOCINFO *pDocInfo, int64_t *pStatus) {
    QXLOG_NAMED(QXLOG_L1, func, "DeskewCrop In\n");
    // SwitchBackground refuses a page with its plain Out line; DeskewCrop's
    // checks end without one.
    const auto refuse = [&](int line, int32_t msg, int64_t st) {
        // Returns through the plain result helper for DeskewCrop, and through the logging exit,
        // with the line of the failed check, for SwitchBackground.
        if (!switchBg) return qxResult(msg, st, pStatus);
        return static_cast<int32_t>(qxExportOut(kLogSource, line, func, QXOut::Plain, msg, st, pStatus));
    };
    if (pNi == nullptr) return qxResult(ERR_BADVALUE, QS_BADPOINTER, pStatus);
    // A null source is an error here, whatever pDes is; the strip worker would take null for both
    // as a request to reset.
    if (pSrc == nullptr) return refuse(__LINE__, ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER);
    if ((pNi->InImage.ScanMode & 0x7F) < 2) return refuse(__LINE__, ERR_BADVALUE, QS_MODEUNSUPPORTED);
    // Flatbed pages leave before the engine is taken or the page mode set, so nothing has to be
    // undone for them.
    if (pNi->InImage.ScanType == FLATBED) return INT_DeskewCropFlatbed(pSrc, pDes, pNi, pDocInfo, pStatus);
    int64_t status = 0;
    // Probed before cdcRun, so a failure can return directly without a release.
    const int32_t probe = qxProbeRegion(pSrc, pNi, &status);
    if (probe < 0) return qxResult(probe, status, pStatus);
    int64_t request = 0;
    cdcRun();
    // Set once the engine is really held. From here to the reset of the flag, both workers run
    // inside this one hold.
    tHoldsEngine = true;
    cdcSetPageMode(1);
    cdcSetSwitchBgMode(switchBg ? 1 : 0);
    int32_t msg = INT_DeskewCropCont(pSrc, pDes, pNi, pDocInfo, &status, &request);
    // A blank page status means the front of a merged carrier sheet: there is nothing to read
    // until the rear comes. The read-out gets no extra lines, so it works from pSrc alone.
    if (msg >= 0 && status != QS_BLANKPAGE) {
        cdcSetPageMode(1);
        cdcSetSwitchBgMode(switchBg ? 1 : 0);
        msg = INT_GetDeskewCropContImage(pSrc, pDes, pNi, nullptr, &status, 0);
    }
    // Both modes are switched off while the engine is still held, so that a strip call from
    // another thread does not start with them on.
    cdcSetPageMode(0);
    cdcSetSwitchBgMode(0);
    tHoldsEngine = false;
    cdcEndRun();
    // A small document (a card, at most 4 by 4 inches) asked to be turned
    // upright is read once more by the orientation export, on the finished
    // image and in place.
    const auto &o = pNi->OutImage;
    const auto &in = pNi->InImage;
    // At 300 dpi the limit is 1200 pixels each way. A page whose first reading already used mode 6
    // is not read again, and zero resolutions are excluded because the size in inches would be
    // unknown.
    if (msg >= 0 && status != QS_BLANKPAGE && pDes != nullptr && *pDes != nullptr &&
        !(o.AutoCrop & QX_AUTOCROP_FIXEDSIZE) && (o.Rotate == QX_ROTATE_AUTO || o.Rotate == QX_ROTATE_DETECTONLY) &&
        o.AOMode != 6 && in.XRes != 0 && in.YRes != 0 && o.ImageWidth <= 4u * in.XRes &&
        o.ImageHeight <= 4u * in.YRes) {
        // The second pass runs on a copy that describes the finished image. The caller's own
        // settings stay as they are, and only the new size is copied back.
        NIDATA copy = *pNi;
        auto &ci = copy.InImage;
        auto &co = copy.OutImage;
        // The image has the depth the read-out wrote: a gray page stays
        // gray whatever OutMode asks, a colour page takes OutMode's colour
        // layout (RGB, RGBA, ARGB) or keeps its own.
        const uint8_t asked = static_cast<uint8_t>(o.OutMode & QX_OUTMODE_MODEMASK);
        const bool colourAsked = asked == QX_MODE_RGB || asked == QX_MODE_RGBA || asked == QX_MODE_ARGB;
        ci.ScanMode = in.BitsPerPixel == 8 ? static_cast<uint8_t>(QX_MODE_GRAY)
                      : colourAsked        ? asked
                                           : static_cast<uint8_t>(in.ScanMode & 0x7F);
        const bool four = ci.ScanMode == QX_MODE_RGBA || ci.ScanMode == QX_MODE_ARGB,
                   three = ci.ScanMode == QX_MODE_RGB;
        // A 24-bit page for which RGBA was asked is described as 32 bits and 4 channels; a gray
        // page stays at 8 bits and 1 channel.
        ci.BitsPerPixel = four ? 32 : three ? 24 : 8;
        ci.Channels = four ? 4 : three ? 3 : 1;
        ci.x = ci.y = 0;
        ci.Pixel = o.ImageWidth;
        ci.Line = o.ImageHeight;
        // The finished image has packed rows, so the input stride must not be reused: 1000 pixels
        // at 24 bits make 3000 bytes. The product is formed in 64 bits.
        ci.BytesPerLine = static_cast<uint32_t>((static_cast<uint64_t>(ci.BitsPerPixel) * o.ImageWidth + 7) / 8);
        co.Rotate = QX_ROTATE_AUTO;
        // Merge, crop, JPEG and clean-up requests were meant for the scanned page. They are
        // cleared so that the orientation pass is not asked for them a second time.
        co.Merge2Side = 0;
        co.AutoCrop = 0;
        co.JpegImageId = 0;
        co.EdgeCleanup = 0;
        co.AOMode = 6;
        QXLOG_NAMED(QXLOG_L1, func, "Out: %s already finished!!AutoOrientation begins.\n", func);
        // A reading that fails (a card without readable text) leaves the
        // finished image as it is: the call keeps the crop's success rather
        // than report a failure over an image it hands out.
        int64_t aoStatus = 0;
        // *pDes is both the source and the target of this call. Its status goes to a separate
        // variable so that a failure cannot overwrite the crop's status.
        const int32_t aoMsg = static_cast<int32_t>(INT_AutoOrientation(*pDes, pDes, &copy, &aoStatus));
        if (aoMsg >= 0) {
            msg = aoMsg;
            status = aoStatus;
            pNi->OutImage.ImageWidth = copy.OutImage.ImageWidth;
            pNi->OutImage.ImageHeight = copy.OutImage.ImageHeight;
        }
        QXLOG_NAMED(QXLOG_L1, func, "Out: %s already finished!!AutoOrientation ends.\n", func);
    }
    if (pDocInfo) QXLOG_NAMED(QXLOG_L1, func, "Out: SkewedAngle=%f\n", static_cast<double>(pDocInfo->SkewedAngle));
    // SwitchBackground's exit is the export's "Out: Msg=, Status=" line.
    const QXOut form = switchBg ? QXOut::MsgStatus : QXOut::Worker;
    return static_cast<int32_t>(qxExportOut(kLogSource, __LINE__, func, form, msg, status, pStatus));
}

}  // namespace

// A whole page in one call, without the background-switch mode; the caller needs no strip and
// read-out calls of its own.
int32_t INT_DeskewCrop(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo, int64_t *pStatus) {
    return WholePage("INT_DeskewCrop", false, pSrc, pDes, pNi, pDocInfo, pStatus);
}

int32_t INT_SwitchBackgroundSheetFed(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo,
                                     int64_t *pStatus) {
    // The input is dumped only when both pointers are present; the refusal of a null one is left
    // to WholePage.
    if (pNi != nullptr && pSrc != nullptr) qxDumpInput("SwitchBackground_in.tif", pSrc, pNi);
    return WholePage("SwitchBackground", true, pSrc, pDes, pNi, pDocInfo, pStatus);
}

// The detection workers' failure exit: both engine layers reset, no plan
// left, the engine released.
static int32_t DetectResetExit(const char *func, int32_t msg, int64_t st, int64_t *pStatus) {
    QXLOG_NAMED(QXLOG_L1, func, "Reset.\n");
    cdcResetCDC();
    m2sResetM2S();
    // Also gives up a plan that a strip call left waiting, since both engine layers have just been
    // reset. It must precede the release, because the hold guards it.
    PlanSide = -1;
    ReleaseEngine();
    return qxResult(msg, st, pStatus);
}

// Measures the page without building an image and describes it in one record. pNi is read and
// (*pDes)[0] is written without a null test, so the caller has to supply room for at least one
// record.
int32_t INT_DeskewCropOnlyDetectAngleSheetFed(unsigned char *pSrc, DocumentRecord **pDes, NIDATA *pNi,
                                              int64_t *pStatus) {
    static constexpr const char *func = "DeskewCropOnlyDetectAngle";
    TakeEngine();
    int64_t status = 0;
    auto resetExit = [&](int32_t msg, int64_t st) { return DetectResetExit(func, msg, st, pStatus); };
    const int32_t probe = qxProbeRegion(pSrc, pNi, &status);
    if (probe < 0) return resetExit(probe, status);
    qxDumpInput("QXCDC_XXXX_pSrc.tif", pSrc, pNi);
    // The engine takes (BitsPerPixel + 7) / 8 bytes a pixel from rows of the
    // mode's channels: the depth must be the one the mode names.
    if (!qxDepthOfMode(func, pNi)) return resetExit(ERR_BADVALUE, QS_BITSUNSUPPORTED);
    QXRegion region;
    if (!qxRegionStart(func, pNi, &region)) return resetExit(ERR_BADVALUE, QS_ILLEGALDATA);
    const int bgc = pNi->InImage.BackgroundColor;
    // The same rule as in the strip worker, written the other way round: 64 to 239 means no
    // background colour.
    const long enable = (bgc >= 64 && bgc <= 239) ? 0 : 1, colour = enable ? bgc : 0;
    const uint8_t bf = pNi->InImage.BackgroundFlags;
    long seq;
    // Unlike ChannelSeqOf, an unknown mode is refused here instead of falling back to layout 0.
    switch (pNi->InImage.ScanMode & 0x7F) {
    case 2: seq = 0; break;
    case 4: seq = 1; break;
    case 8: seq = 2; break;
    case 16: seq = 5; break;
    default: return resetExit(ERR_NOTSUPPORT, QS_BITSUNSUPPORTED);
    }
    const double xr = pNi->InImage.XRes, yr = pNi->InImage.YRes;
    int64_t T = 0, L = 0, R = 0, B = 0;
    // The adjustments are brought to 1/300 inch with the rounding the strip worker uses, and stay
    // 0 on an axis without a resolution.
    if (yr != 0) T += RoundAway(pNi->OutImage.CropAdjust.Top / yr * 300), B += RoundAway(pNi->OutImage.CropAdjust.Bottom / yr * 300);
    if (xr != 0) L += RoundAway(pNi->OutImage.CropAdjust.Left / xr * 300), R += RoundAway(pNi->OutImage.CropAdjust.Right / xr * 300);
    // A strip call may have set these steps from the tuning keys, so both sides are put to 0 for
    // the detection.
    cdcAdjustBgSettings(0, 0, 0, 0, 0, 0);
    cdcAdjustBgSettings(1, 0, 0, 0, 0, 0);
    int64_t bad = 0, type = 0, ox = 0, oy = 0, w = 0, h = 0, corners = 0;
    float angle = 0;
    // Without QX_AUTOCROP_PLAIN the page may be a carrier sheet: the
    // document is then found inside it.
    const long carrier = (pNi->OutImage.AutoCrop & QX_AUTOCROP_PLAIN) ? 0 : 1;
    const int32_t msg = cdcCropDeskewInfo(
        carrier, 0, enable, colour, 0, 0, bf & 0x01, (bf >> 1) & 0x01, (bf >> 2) & 0x01, 0,
        pNi->OutImage.BadPixelFlags & 0x01, pSrc + region.offset, 8, (pNi->InImage.BitsPerPixel + 7) / 8, seq,
        region.width, region.height, static_cast<long>(SrcBpl(pNi)), pNi->InImage.XRes, pNi->InImage.YRes, nullptr,
        0, &bad, &type, &angle, &ox, &oy, &w, &h, &corners, &status);
    if (msg < 0) return resetExit(msg, status);
    // The factor is pi / 180, since the engine's angle is in degrees and cos takes radians.
    const double c = std::cos(static_cast<double>(angle) * 0.01745329);
    // Converts back to pixels and stretches by the tilt. An adjustment of 30 units at 600 dpi is
    // 60 pixels; at 20 degrees, 60 / 0.9397 is 63.85, so 64 pixels are added.
    const int64_t dL = static_cast<int64_t>(static_cast<double>(L) * xr / 300 / c + 0.5), dR = static_cast<int64_t>(static_cast<double>(R) * xr / 300 / c + 0.5);
    const int64_t dT = static_cast<int64_t>(static_cast<double>(T) * yr / 300 / c + 0.5), dB = static_cast<int64_t>(static_cast<double>(B) * yr / 300 / c + 0.5);
    DocumentRecord &rec = (*pDes)[0];
    rec.Index = 0;
    // Both side adjustments widen the document, while the origin moves by the left and top ones
    // alone.
    rec.Width = w + dL + dR;
    rec.Height = h + dT + dB;
    // The engine's origin counts from the region, so the region's own offset is added to give a
    // place in the whole page: x = 100, ox = 40 and dL = 10 give 130.
    rec.XPoint = pNi->InImage.x + ox - dL;
    rec.YPoint = pNi->InImage.y + oy - dT;
    // Stored in 1/128 degree with the sign turned: 1.5 degrees becomes -192. The cast drops any
    // smaller fraction.
    rec.Angle = -static_cast<int64_t>(angle * 128.0f);
    QXLOG_NAMED(QXLOG_L1, func, "Out: SkewedAngle=%f\n", static_cast<double>(angle));
    QXLOG_NAMED(QXLOG_L1, func, "Out: lOriginX=%d, lOriginY=%d\n", static_cast<int>(ox - dL), static_cast<int>(oy - dT));
    QXLOG_NAMED(QXLOG_L1, func, "Out: lDstWidth=%d, lDstHeight=%d\n", static_cast<int>(rec.Width), static_cast<int>(rec.Height));
    ReleaseEngine();
    return qxResult(0, 1, pStatus);
}

// The same measurement for a page delivered in bands. The bands are turned into a table of row
// pointers for the engine's 2D entry. As in the one-buffer worker, pNi and the first record must
// exist.
int32_t INT_DeskewCropOnlyDetectAngleSheetFedMB(int32_t lBandNum, const MULTIBANDIMAGE *pBands, DocumentRecord **pDes,
                                                NIDATA *pNi, int64_t *pStatus) {
    static constexpr const char *func = "DeskewCropOnlyDetectAngle_MB";
    TakeEngine();
    int64_t status = 0;
    auto resetExit = [&](int32_t msg, int64_t st) { return DetectResetExit(func, msg, st, pStatus); };
    // Only an allocation is probed: the bands are the caller's.
    const int32_t probe = MemoryAllocationTest(nullptr, 0, 0, &status);
    if (probe < 0) return resetExit(probe, status);
    const auto &in = pNi->InImage;
    // This path does not use qxRegionStart, so it checks the offsets itself.
    if (in.x >= in.Pixel || in.y >= in.Line) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!! Wrong offset value. pNi->InImage.x=%d, pNi->InImage.y=%d\n", in.x, in.y);
        return resetExit(ERR_BADVALUE, QS_ILLEGALDATA);
    }
    long seq;
    switch (in.ScanMode & 0x7F) {
    case 2: seq = 0; break;
    case 4: seq = 1; break;
    case 8: seq = 2; break;
    case 16: seq = 5; break;
    default: return resetExit(ERR_NOTSUPPORT, QS_BITSUNSUPPORTED);
    }
    if (!qxDepthOfMode(func, pNi)) return resetExit(ERR_BADVALUE, QS_BITSUNSUPPORTED);
    // Rows of the page as the bands hold them, BytesPerLine apart: a stride
    // below the packed row (or none) would read each row into the next one
    // and the last row past its band.
    const size_t stride = in.BytesPerLine;
    const size_t packed = (static_cast<size_t>(in.Pixel) * in.BitsPerPixel + 7) / 8;
    // The packed row is the lower bound: 100 pixels of 24 bits need 300 bytes, so a stride of 299
    // is refused. The upper bounds keep the casts to int32_t below from turning negative.
    if (stride < packed || stride > 0x7FFFFFFF || in.Pixel > 0x7FFFFFFF || in.Line > 0x7FFFFFFF) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!!Bad value: pNi->InImage.Pixel=%u, pNi->InImage.BytesPerLine=%u\n",
                    static_cast<unsigned>(in.Pixel), static_cast<unsigned>(in.BytesPerLine));
        return resetExit(ERR_BADVALUE, QS_ILLEGALDATA);
    }
    uint8_t **rows = ConvertMULTIBANDToImage2D_Offset(lBandNum, pBands, in.BitsPerPixel, in.x, in.y,
                                                      static_cast<int32_t>(in.Pixel), static_cast<int32_t>(in.Line),
                                                      static_cast<int32_t>(stride));
    if (rows == nullptr) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!!Convert MULTIBAND to Image2D failed!!\n");
        return resetExit(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER);
    }
    const int bgc = in.BackgroundColor;
    const long enable = (bgc >= 64 && bgc <= 239) ? 0 : 1, colour = enable ? bgc : 0;
    const uint8_t bf = in.BackgroundFlags;
    cdcAdjustBgSettings(0, 0, 0, 0, 0, 0);
    cdcAdjustBgSettings(1, 0, 0, 0, 0, 0);
    int64_t bad = 0, type = 0, ox = 0, oy = 0, w = 0, h = 0, corners = 0;
    float angle = 0;
    const long carrier = (pNi->OutImage.AutoCrop & QX_AUTOCROP_PLAIN) ? 0 : 1;
    const int32_t msg = cdcCropDeskewInfo_2D(
        carrier, 0, enable, colour, 0, 0, bf & 0x01, (bf >> 1) & 0x01, (bf >> 2) & 0x01, 0,
        pNi->OutImage.BadPixelFlags & 0x01, rows, 8, (in.BitsPerPixel + 7) / 8, seq, static_cast<long>(in.Pixel),
        static_cast<long>(in.Line), static_cast<long>(stride), in.XRes, in.YRes, nullptr, 0, &bad, &type, &angle, &ox,
        &oy, &w, &h, &corners, &status);
    // The row table belongs to this function. It is freed before the result is tested, so that the
    // failure exit does not leak it.
    FreeMemoryInternal(rows);
    if (msg < 0) return resetExit(msg, status);
    // No crop adjustment on this path.
    DocumentRecord &rec = (*pDes)[0];
    rec.Index = 0;
    rec.Width = w;
    rec.Height = h;
    rec.XPoint = in.x + ox;
    rec.YPoint = in.y + oy;
    rec.Angle = -static_cast<int64_t>(angle * 128.0f);
    QXLOG_NAMED(QXLOG_L1, func, "Out: SkewedAngle=%f\n", static_cast<double>(angle));
    QXLOG_NAMED(QXLOG_L1, func, "Out: lOriginX=%d, lOriginY=%d\n", static_cast<int>(ox), static_cast<int>(oy));
    QXLOG_NAMED(QXLOG_L1, func, "Out: lDstWidth=%d, lDstHeight=%d\n", static_cast<int>(w), static_cast<int>(h));
    ReleaseEngine();
    return qxResult(0, 1, pStatus);
}

// Runs up to three steps in order: the card cut, then either automatic clean-up or corner filling,
// then the fixed margins. The first step to run reads the source and later ones read what the step
// before left in *pDes. Unlike the other workers it needs a status pointer, and a failing step
// ends the call at once.
int32_t INT_EdgeCleanup(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    static constexpr const char *func = "INT_EdgeCleanup";
    (void)pReserved;
    QXLOG_NAMED(QXLOG_L1, func, "In\n");
    if (pNi == nullptr) return qxResult(ERR_BADVALUE, QS_BADPOINTER, pStatus);
    int64_t status = 0;
    if (pSrc != nullptr) {
        const int32_t probe = qxProbeRegion(pSrc, pNi, &status);
        if (probe < 0) return qxResult(probe, status, pStatus);
    }
    if (pStatus == nullptr) return ERR_BADVALUE;
    // Filled in before the buffers are checked, so a call without pSrc or pDes is refused but
    // still learns the image size.
    pNi->OutImage.ImageWidth = pNi->InImage.Pixel;
    pNi->OutImage.ImageHeight = pNi->InImage.Line;
    if (pSrc == nullptr || pDes == nullptr) return qxResult(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, pStatus);
    qxDumpInput("QXEC_XXXX_pSrc.tif", pSrc, pNi);
    qxLogNidataIn(func, pNi, false);
    *pStatus = 0;
    const uint8_t flags = pNi->OutImage.EdgeCleanup;
    if ((pNi->InImage.ScanMode & JPEGACCESS) || (pNi->OutImage.OutMode & JPEGACCESS)) {
        QXLOG_NAMED(QXLOG_L1, func, "Not support mode!!pNi->InImage.ScanMode=%d, pNi->OutImage.OutMode=%d\n",
                    pNi->InImage.ScanMode, pNi->OutImage.OutMode);
        return qxResult(ERR_BADVALUE, QS_FUNCTIONUNSPPORTED, pStatus);
    }
    const bool oneBit = pNi->InImage.BitsPerPixel == 1 || pNi->InImage.ScanMode == 1;
    // One-bit pages can take the fixed margins and the colour detection; any other clean-up flag
    // refuses the whole call.
    if (oneBit && (flags & ~(EDGE_FIXMODE | EDGE_DETECTDOCUMENTCOLOR))) {
        QXLOG_NAMED(QXLOG_L1, func, "Not support mode!!pNi->InImage.BitsPerPixel=%d\n", pNi->InImage.BitsPerPixel);
        return qxResult(ERR_BADVALUE, QS_MODEUNSUPPORTED, pStatus);
    }
    // The steps take the pixel size from ScanMode and the rows from
    // BitsPerPixel: the two must agree.
    if (!qxDepthOfMode(func, pNi)) return qxResult(ERR_BADVALUE, QS_BITSUNSUPPORTED, pStatus);
    QXRegion region;
    if (!qxRegionStart(func, pNi, &region)) return qxResult(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    // Written back to the caller, and the fixed-margin step later takes its mode from this field.
    if (pNi->OutImage.OutMode == 0) pNi->OutImage.OutMode = pNi->InImage.ScanMode;
    const auto &o = pNi->OutImage;
    const int inBits = pNi->InImage.BitsPerPixel;
    const long inSeq = ChannelSeqOf(pNi->InImage.ScanMode);
    int outBits = inBits;
    long outSeq = inSeq;
    uint8_t fill[3];
    if (oneBit) {
        // One bit can show just two fills, so the top bit of the setting decides: 0x80 and above
        // gives 255, 0x7F and below gives 0.
        fill[0] = fill[1] = fill[2] = (o.BW.Background & 0x80) ? 0xFF : 0;
    } else if (inBits == 8) {
        fill[0] = fill[1] = fill[2] = o.Gray.FillValue;
    } else {
        switch (o.OutMode & QX_OUTMODE_MODEMASK) {
        case 8: outBits = 32, outSeq = 2; break;
        case 16: outBits = 32, outSeq = 5; break;
        case 4: outBits = 24, outSeq = 1; break;
        default: break;
        }
        fill[0] = o.FillColor[0], fill[1] = o.FillColor[1], fill[2] = o.FillColor[2];
    }
    // A missing resolution counts as 300 dpi. This also keeps the divisions by the resolution
    // below from dividing by zero.
    const long xres = pNi->InImage.XRes ? pNi->InImage.XRes : 300, yres = pNi->InImage.YRes ? pNi->InImage.YRes : 300;
    // The document colour, measured inside the fixed margins.
    if ((flags & EDGE_DETECTDOCUMENTCOLOR) && (flags & (EDGE_FIXMODE | EDGE_FILLROUNDCORNER | EDGE_FILLCORNER))) {
        int32_t x0 = o.Edge.Left, y0 = o.Edge.Top;
        // On a region 1000 pixels wide, margins of 600 and 500 leave -100, so the whole region is
        // measured instead.
        int32_t rw = region.width - o.Edge.Left - o.Edge.Right, rh = region.height - o.Edge.Top - o.Edge.Bottom;
        if (rw < 1 || rh < 1) {
            QXLOG_NAMED(QXLOG_L1, func, "Warning!!The range of NIDATA.OutImage.Edge is larger than image size. Calculate background within the whole image.\n");
            x0 = y0 = 0, rw = region.width, rh = region.height;
        }
        // Moves down by rows only. The column is added later, because a one-bit column may start
        // inside a byte.
        const uint8_t *base = pSrc + region.offset + static_cast<size_t>(y0) * region.stride;
        if (oneBit) {
            QXLOG_NAMED(QXLOG_L1, func, "Auto detect document color doesn't support BW image. Fill image with the mean color.\n");
            uint64_t set = 0;
            const int32_t bit0 = static_cast<int32_t>(pNi->InImage.x) + x0;
            for (int32_t y = 0; y < rh; ++y)
                for (int32_t x = 0; x < rw; ++x) {
                    const int32_t b = bit0 + x - static_cast<int32_t>(pNi->InImage.x);
                    // The leftmost pixel is the top bit of its byte: pixel 10 is in byte 1 and
                    // needs a shift of 5.
                    set += (base[static_cast<size_t>(y) * region.stride + static_cast<size_t>(b >> 3)] >> (7 - (b & 7))) & 1;
                }
            const uint64_t area = static_cast<uint64_t>(rw) * static_cast<uint64_t>(rh);
            // The majority decides, and a tie goes to 255: 50 set pixels out of 100 are enough.
            fill[0] = fill[1] = fill[2] = set >= area / 2 ? 0xFF : 0;
        } else {
            const size_t bpp = static_cast<size_t>(inBits / 8);
            const uint8_t *first = base + static_cast<size_t>(x0) * bpp;
            int64_t count = 0;
            BGPColorEntry entry{};
            const int32_t r = bgpColorDetection(&count, 1, &entry, first, inBits, static_cast<int32_t>(inSeq), rw, rh,
                                                static_cast<int32_t>(region.stride), static_cast<int32_t>(xres),
                                                static_cast<int32_t>(yres), 1, 50, 0, 0, 2, 0, 0, 0, 0, nullptr, 0,
                                                pStatus);
            // A failing detection ends the call with its own code, before *pDes has been touched;
            // finding no colour is not a failure and falls back to the mean below.
            if (r != 0) return r;
            if (count >= 1) {
                fill[0] = entry.RGB[0], fill[1] = entry.RGB[1], fill[2] = entry.RGB[2];
            } else {
                QXLOG_NAMED(QXLOG_L1, func, "Warning!! Detect document color failed! Fill image with the mean color.\n");
                // Rows are layout codes and columns are the byte offsets of the three colours in a
                // pixel. In code 5 the first byte is skipped, so the colours sit at 1, 2 and 3.
                static constexpr int kAt[6][3] = {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {2, 1, 0}, {2, 1, 0}, {1, 2, 3}};
                const size_t n = static_cast<size_t>(rw) * static_cast<size_t>(rh);
                uint64_t sum[3] = {0, 0, 0};
                for (int32_t y = 0; y < rh; ++y) {
                    const uint8_t *row = first + static_cast<size_t>(y) * region.stride;
                    for (int32_t x = 0; x < rw; ++x)
                        for (int c = 0; c < (bpp == 1 ? 1 : 3); ++c)
                            sum[c] += row[static_cast<size_t>(x) * bpp + static_cast<size_t>(bpp == 1 ? 0 : kAt[inSeq][c])];
                }
                for (int c = 0; c < 3; ++c) {
                    // Adding half the count rounds to the nearest value: a sum of 1003 over 4
                    // pixels is (1003 + 2) / 4 = 251. A gray page has one sum, which goes to all
                    // three colours.
                    const uint64_t v = n ? (sum[bpp == 1 ? 0 : c] + n / 2) / n : 255;
                    fill[c] = static_cast<uint8_t>(std::min<uint64_t>(v, 255));
                }
            }
        }
        QXLOG_NAMED(QXLOG_L1, func, "EDGE_DETECTDOCUMENTCOLOR mode. byFillR=%d, byFillG=%d, byFillB=%d\n", fill[0], fill[1],
                    fill[2]);
    }
    const EdgeCleanKeys &keys = apiEdgeCleanKeys(pNi->VIDPID);
    // The current image: the region, then each step's output.
    const uint8_t *cur = pSrc + region.offset;
    // These describe whatever cur points at and must change together with it; stepDone is where
    // that happens.
    int curBits = inBits;
    long curSeq = inSeq, curW = region.width, curH = region.height;
    size_t curStride = region.stride;
    // To be called after each step that wrote *pDes. From then on the image has the output depth
    // and layout with packed rows, so a later step is given the same layout for input and output.
    // The caller's size is updated too.
    auto stepDone = [&](long w, long h) {
        cur = *pDes, curBits = outBits, curSeq = outSeq, curW = w, curH = h;
        curStride = static_cast<size_t>((static_cast<long>(outBits) * w + 7) / 8);
        pNi->OutImage.ImageWidth = static_cast<uint32_t>(w);
        pNi->OutImage.ImageHeight = static_cast<uint32_t>(h);
    };
    int32_t msg = 0;
    if (!oneBit) {   // whole-byte pixels: the region starts on a byte
        if (flags & EDGE_TAIWANIDCARD) {
            QXLOG_NAMED(QXLOG_L1, func, "EDGE_TAIWANIDCARD or EDGE_TAIWANIDCARDBORDER mode:\n");
            if (flags & EDGE_TAIWANIDCARDBORDER)
                QXLOG_NAMED(QXLOG_L1, func, "Warning!! Don't support EDGE_TAIWANIDCARDBORDER mode. Change to EDGE_TAIWANIDCARD.\n");
            // The rear of a duplex pair keeps the size its front left. Any other page clears the
            // reference first, so an older sheet's size is not applied to it.
            const bool rearOfPair = pNi->InImage.ScanType == DUPLEX && pNi->InImage.CurPages % 2 == 0 &&
                                    !(o.AutoCrop & QX_AUTOCROP_REAROWNSIZE);
            if (!rearOfPair) CardSizeReference = {};
            int64_t w = 0, h = 0;
            // A reference with set at 0 leaves the size to this page alone; the size really cut
            // comes back in w and h.
            msg = cdcLaminatorFixedSize(cur, pDes, curBits, curSeq, curW, curH, static_cast<long>(curStride), outSeq, 0,
                                        static_cast<long>(curStride), &w, &h, xres, yres, 1, CardSizeReference.set,
                                        CardSizeReference.width, CardSizeReference.height, 0.0, 0.0, 0.0, 0.0, pStatus);
            if (msg != 0) return msg;
            stepDone(static_cast<long>(w), static_cast<long>(h));
            if (pNi->InImage.ScanType == DUPLEX && pNi->InImage.CurPages % 2 == 1 &&
                !(o.AutoCrop & QX_AUTOCROP_REAROWNSIZE))
                CardSizeReference = {1, static_cast<long>(w), static_cast<long>(h)};
            else
                CardSizeReference = {};
        }
        if ((flags & EDGE_AUTOMODE) && !(flags & EDGE_FIXMODE)) {
            QXLOG_NAMED(QXLOG_L1, func, "EDGE_AUTOMODE or EDGE_AUTOTEARMODE mode:\n");
            long strong = (flags & EDGE_AUTOTEARMODE) ? 1 : 0;
            // The key strengthens automatic mode only, since this block is entered when the caller
            // asked for it.
            if (!strong && keys.EnableAutoTear) {
                QXLOG_NAMED(QXLOG_L1, func, "Enable EDGE_AUTOTEARMODE by INI settings.\n");
                strong = 1;
            }
            // The margins are passed in inches: 30 pixels at 300 dpi become 0.1.
            msg = cdcEdgeClean(keys.AdaptiveMode, strong, cur, pDes, curBits, curSeq, outSeq, curW, curH,
                               static_cast<long>(curStride), 0, static_cast<long>(curStride), xres, yres, nullptr, 0,
                               static_cast<double>(o.Edge.Top) / static_cast<double>(yres),
                               static_cast<double>(o.Edge.Bottom) / static_cast<double>(yres),
                               static_cast<double>(o.Edge.Left) / static_cast<double>(xres),
                               static_cast<double>(o.Edge.Right) / static_cast<double>(xres), pStatus);
            if (msg != 0) return msg;
            stepDone(curW, curH);
        } else if (!(flags & EDGE_AUTOMODE) && (flags & (EDGE_FILLROUNDCORNER | EDGE_FILLCORNER))) {
            // When both corner flags are set, the round one wins.
            const long type = (flags & EDGE_FILLROUNDCORNER) ? 1 : 0;
            if (type) QXLOG_NAMED(QXLOG_L1, func, "EDGE_FILLROUNDCORNER mode:\n");
            else QXLOG_NAMED(QXLOG_L1, func, "EDGE_FILLCORNER mode:\n");
            msg = cdcFillCorner(type, 0, cur, pDes, curBits, curSeq, outSeq, curW, curH, static_cast<long>(curStride), 0,
                                static_cast<long>(curStride), xres, yres, 0.16, 0.16, 0.16, 0.16, fill[0], fill[1],
                                fill[2], pStatus);
            if (msg != 0) return msg;
            stepDone(curW, curH);
        }
    }
    if ((flags & EDGE_AUTOMODE) && (flags & EDGE_FIXMODE))
        QXLOG_NAMED(QXLOG_L1, func, "Warning!! Don't support EDGE_AUTOMODE + EDGE_FIXMODE mode at the same time. Disable EDGE_AUTOMODE.\n");
    if (flags & EDGE_FIXMODE) {
        const int bits = curBits;
        // A 32-bit image stops here. That includes a colour page that an earlier step has just
        // written in a four-byte layout.
        if (bits != 1 && bits != 8 && bits != 24) return qxResult(ERR_BADVALUE, QS_BITSUNSUPPORTED, pStatus);
        QXLOG_NAMED(QXLOG_L1, func, "EDGE_FIXMODE mode:\n");
        const size_t packed = static_cast<size_t>((static_cast<long>(bits) * curW + 7) / 8);
        // Declared outside the block that fills it because cur points into it until
        // EdgeCleanupFixMode has run.
        QXBlock tmp;
        const bool unaligned = cur == pSrc + region.offset && (pNi->InImage.x * bits) % 8 != 0;
        // Rows with padding, such as 304 bytes for a packed 303, are copied close together first.
        // The output of an earlier step already has packed rows and needs no copy.
        if (curStride != packed || unaligned) {
            QXLOG_NAMED(QXLOG_L1, func, "Warning!! EDGE_FIXMODE mode doesn't support buffer size != image size. Reallocate image.\n");
            if (!tmp.take(qxMulSize(packed, static_cast<size_t>(curH)))) {
                QXLOG_NAMED(QXLOG_L1, func, "Error!! - Memory allocated. AllocatedSize=%u\n",
                            static_cast<unsigned>(packed * static_cast<size_t>(curH)));
                return qxResult(ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
            }
            for (long y = 0; y < curH; ++y)
                std::memcpy(tmp.get() + static_cast<size_t>(y) * packed, cur + static_cast<size_t>(y) * curStride, packed);
            cur = tmp.get();
        }
        // Describes the image that cur points at now, which an earlier step may have changed in
        // size, depth and layout since the caller's pNi was filled.
        NIDATA copy = *pNi;
        copy.InImage.ScanMode = static_cast<uint8_t>(pNi->OutImage.OutMode & QX_OUTMODE_MODEMASK);
        copy.InImage.BitsPerPixel = static_cast<uint8_t>(bits);
        copy.InImage.Channels = static_cast<uint8_t>((bits + 7) / 8);
        copy.InImage.x = copy.InImage.y = 0;
        copy.InImage.Pixel = static_cast<uint32_t>(curW);
        copy.InImage.Line = static_cast<uint32_t>(curH);
        copy.InImage.BytesPerLine = static_cast<uint32_t>(packed);
        // The other clean-up flags have been dealt with by now and are not passed on.
        copy.OutImage.EdgeCleanup = static_cast<uint8_t>(flags & (EDGE_FIXMODE | EDGE_DETECTDOCUMENTCOLOR));
        if (flags & EDGE_DETECTDOCUMENTCOLOR) {
            // One detected colour has to serve all depths. A fill of 200, 100, 50 gives 59.8 +
            // 58.7 + 5.7 = 124.2, so gray 124, and being below 128 it makes the one-bit background
            // 0.
            const long g = std::min(255L, static_cast<long>(0.299 * fill[0] + 0.587 * fill[1] + 0.114 * fill[2] + 0.5));
            copy.OutImage.Gray.FillValue = static_cast<uint8_t>(g);
            copy.OutImage.BW.Background = g >= 128 ? 0xFF : 0;
            copy.OutImage.FillColor[0] = fill[0], copy.OutImage.FillColor[1] = fill[1], copy.OutImage.FillColor[2] = fill[2];
        }
        // Remembers who owns the buffer: only one allocated right here is freed again when the
        // step fails, not the caller's or an earlier step's.
        const bool allocated = *pDes == nullptr;
        if (allocated) {
            *pDes = static_cast<unsigned char *>(AllocateMemory(nullptr, packed * static_cast<size_t>(curH), 0));
            if (*pDes == nullptr) return qxResult(ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
        }
        // After an earlier step, cur and *pDes are the same buffer, so the margins are then filled
        // in place.
        msg = EdgeCleanupFixMode(cur, *pDes, &copy, pStatus);
        if (msg != 0 && allocated) {
            QXLOG_NAMED(QXLOG_L1, func, "Free memory-pDes[0]=%p\n", static_cast<void *>(*pDes));
            // Freed and set to null together, so that the caller is not left with a pointer to
            // freed memory.
            FreeMemory(*pDes);
            *pDes = nullptr;
        }
    }
    // No status pointer is handed over, so *pStatus keeps what the steps wrote there.
    return static_cast<int32_t>(qxExportOut(kLogSource, __LINE__, func, QXOut::Message, msg, 0, nullptr));
}
