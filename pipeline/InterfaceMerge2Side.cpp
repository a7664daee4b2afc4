/*
 * InterfaceMerge2Side.cpp - the worker of the export Merge2Side: both sides
 * of a duplex sheet, cropped, deskewed and turned, in one image.
 *
 * It gathers the options from NIDATA and the export's configuration keys
 * (read once per process), works out the turns of the sides (fixed angles,
 * or angles from the orientation engine), holds the crop-deskew engine for
 * the whole call and hands everything to the carrier-sheet layer's merge.
 * The export writes the entry line and, from the codes the worker returns,
 * the status and the exit line.
 */
#include <cmath>
#include <cstring>

#include "carriersheet/carriersheet.h"
#include "core/QXFrame.h"
#include "core/QXGlobal.h"
#include "core/QXVersion.h"
#include "cropdeskew/cropdeskew.h"
#include "pipeline/pipeline.h"

// Merges a duplex pair under one hold of the engine: the worker refuses unusable input, turns
// NIDATA's bit flags and the process-wide settings into a single argument block, and passes that
// to m2sMergeTwoSides. Work runs from cdcRun to the closing lambda, through which each return
// goes, so the hold is released on errors too. Settings loaded on the first call that gets far
// enough stay in gM and shape later pages, while page numbers decide when they are handed to the
// engine again. The size of the merged image travels back through NIDATA.
static constexpr const char kLogSource[] = "Interface";

namespace {

// The lines of the worker are the export's.
constexpr const char kFunc[] = "Merge2Side";

// The export's settings, read from the configuration once per process.
struct MergeSettings {
    // An initial value here is what applies when the key is missing from the configuration, so
    // AdaptiveMode and, further down, FillBadPixels are on by default and the rest off or zero.
    int32_t ResetSettings = 0, AdaptiveMode = 1, CornersT = 0, CornersB = 0, SwitchBackground = 0, IsDummyImage = 0;
    int32_t UserDefinedBG = 0, NonuniformBlackBG = 0, DetectBGOnBottomOnly = 0, UseBackgroundLum = 0;
    int32_t FillBadPixels = 1, EnableAutoTear = 0;
    int32_t ExtraDarkBorder = 0, ExtraT = 0, ExtraL = 0, ExtraR = 0, ExtraB = 0, ExtraDocMax = 0, ExtraComp = 0;
    int32_t ShadowF[4] = {}, ShadowR[4] = {};   // top, left, right, bottom
    // Same order as the shadow arrays: top, left, right, bottom. These values count only when the
    // caller's own four Edge margins are all zero.
    int32_t EdgeFill[4] = {};
    int32_t DetectIDBorder = 0, SupportIDBorder = 0;
    // The order is that of the names in kS and also of the arguments to cdcAdjustBgSettings, so an
    // entry can't be moved in one place alone.
    int32_t BgSteps[5] = {};
    int32_t NotTopAligned = 0;
    int32_t BadAdaptiveF = 0, BadThrF = 0, SideRangeF = 0, CornersTF = 0, CornersBF = 0;
    int32_t BadAdaptiveR = 0, BadThrR = 0, SideRangeR = 0, CornersTR = 0, CornersBR = 0;
};
// The export's process state: the settings, whether the keys were read and
// whether the carrier-sheet type was handed on. Every read and write of
// them lies between the worker's cdcRun and cdcEndRun (ReadKeys is called
// only from there), so the engine lock that serialises the merge also
// guards them; a new access must stay inside that hold.
MergeSettings gM;
bool gKeysRead = false;
// Kept apart from gKeysRead because the type can be set in two places: from the device setting
// before the keys are read, and again from the configuration key in ReadKeys.
bool gTypeSet = false;

// Fills gM for the device id of the first call that gets this far. A key that can't be read leaves
// its field as it was, which lets defaults and values set beforehand survive. Nothing clears
// gKeysRead, so a changed configuration takes effect only in a new process.
void ReadKeys(const NIDATA *pNi) {
    // One byte longer than the field and zeroed, so the id is terminated even if VIDPID fills its
    // array completely.
    char id[sizeof pNi->VIDPID + 1] = {};
    std::memcpy(id, pNi->VIDPID, sizeof pNi->VIDPID);
    const auto key = [&](const char *name, int32_t *out, int kind) {
        int32_t v = 0, size = sizeof v;
        if (ReadScannerSettings("Quenderlux.ini", id, name, &v, &size, 'i') != 0) return;
        // The kind decides how a raw value is stored: 1 makes any nonzero value 1, 2 accepts only
        // positive values as on, 3 turns anything outside 0 to 255 into 0, and 0 stores it
        // unchanged. A value of -1 thus gives 1 under kind 1 but 0 under kind 2, and 300 under
        // kind 3 gives 0.
        if (kind == 1) *out = v != 0;
        else if (kind == 2) *out = v > 0;
        else if (kind == 3) *out = (v >= 0 && v <= 255) ? v : 0;
        else *out = v;
    };
    key("M2SResetSettings", &gM.ResetSettings, 1);
    key("DocumentAnalysisAdaptiveMode", &gM.AdaptiveMode, 1);
    key("DisableCropWithCornersTop", &gM.CornersT, 1);
    key("DisableCropWithCornersBottom", &gM.CornersB, 1);
    // The general corner keys become the starting value of both sides here. This has to come
    // before the _F and _R keys are read below, or it would overwrite a side's own setting.
    gM.CornersTF = gM.CornersTR = gM.CornersT;
    gM.CornersBF = gM.CornersBR = gM.CornersB;
    key("SwitchBackground", &gM.SwitchBackground, 1);
    key("IsDummyImage", &gM.IsDummyImage, 1);
    key("CDCUserDefinedBGColor", &gM.UserDefinedBG, 1);
    key("CDCNonuniformBlackBG", &gM.NonuniformBlackBG, 1);
    key("CDCDetectBGOnBottomOnly", &gM.DetectBGOnBottomOnly, 1);
    key("UseBackgroundLum", &gM.UseBackgroundLum, 1);
    key("FillBadPixels", &gM.FillBadPixels, 1);
    key("EdgeCleanup_EnableAutoTear", &gM.EnableAutoTear, 1);
    key("ExtraAdjCrop_DarkBorder", &gM.ExtraDarkBorder, 0);
    key("ExtraAdjCrop_Top", &gM.ExtraT, 0);
    key("ExtraAdjCrop_Left", &gM.ExtraL, 0);
    key("ExtraAdjCrop_Right", &gM.ExtraR, 0);
    key("ExtraAdjCrop_Bottom", &gM.ExtraB, 0);
    key("ExtraAdjCropCompensationDocMax", &gM.ExtraDocMax, 0);
    key("ExtraAdjCropCompensation", &gM.ExtraComp, 0);
    static const char *const kF[4] = {"ShadowAdjCropFront_Top", "ShadowAdjCropFront_Left", "ShadowAdjCropFront_Right",
                                      "ShadowAdjCropFront_Bottom"};
    static const char *const kR[4] = {"ShadowAdjCropRear_Top", "ShadowAdjCropRear_Left", "ShadowAdjCropRear_Right",
                                      "ShadowAdjCropRear_Bottom"};
    static const char *const kE[4] = {"EdgeCleanup_Top", "EdgeCleanup_Left", "EdgeCleanup_Right",
                                      "EdgeCleanup_Bottom"};
    for (int i = 0; i < 4; ++i) key(kF[i], &gM.ShadowF[i], 0);
    for (int i = 0; i < 4; ++i) key(kR[i], &gM.ShadowR[i], 0);
    for (int i = 0; i < 4; ++i) key(kE[i], &gM.EdgeFill[i], 0);
    key("DetectTaiwanIDCardBorder", &gM.DetectIDBorder, 2);
    key("SupportCropTaiwanIDCardBorder", &gM.SupportIDBorder, 2);
    static const char *const kS[5] = {"BackgroundLumDiffStep", "BackgroundLumVDiffStep", "BlackBackgroundLumDiffStep",
                                      "BlackBackgroundLumVDiffStep", "BackgroundChrDiffStep"};
    for (int i = 0; i < 5; ++i) key(kS[i], &gM.BgSteps[i], 0);
    int32_t type = 0;
    int32_t size = sizeof type;
    // Read without the key helper because the value goes straight to the merge layer and not into
    // gM. It runs after the worker has applied the device setting, so a type given in the
    // configuration replaces that one.
    if (ReadScannerSettings("Quenderlux.ini", id, "CarrierSheetType", &type, &size, 'i') == 0) {
        m2sSetCarrierSheetType(1, type);
        gTypeSet = true;
    }
    key("CSNotTopAlignedDoc", &gM.NotTopAligned, 1);
    key("BadPixelsAdaptiveMode_F", &gM.BadAdaptiveF, 1);
    key("BadPixelsSetRegionThr_F", &gM.BadThrF, 3);
    key("DetectSideRange_F", &gM.SideRangeF, 0);
    key("DisableCropWithCornersTop_F", &gM.CornersTF, 1);
    key("DisableCropWithCornersBottom_F", &gM.CornersBF, 1);
    key("BadPixelsAdaptiveMode_R", &gM.BadAdaptiveR, 1);
    key("BadPixelsSetRegionThr_R", &gM.BadThrR, 3);
    key("DetectSideRange_R", &gM.SideRangeR, 0);
    key("DisableCropWithCornersTop_R", &gM.CornersTR, 1);
    key("DisableCropWithCornersBottom_R", &gM.CornersBR, 1);
}

// Reads exactly four characters without looking for a terminator, so the caller must supply that
// many. The first digit lands in the top four bits: "1A2b" gives 0x1A2B. A character that is no
// hex digit leaves its four bits zero, so "12G4" gives 0x1204.
uint16_t Hex4(const char *s) {
    uint16_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = s[i];
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (d >= 0) v = static_cast<uint16_t>(v | (d << (12 - 4 * i)));
    }
    return v;
}

// The cast cuts towards zero, hence the half is added with the sign of the value: 2.5 becomes 3
// and -2.5 becomes -3. Crop adjustments can be negative, which is why adding 0.5 alone would not
// do.
int64_t RoundAway(double v) { return static_cast<int64_t>(v >= 0 ? v + 0.5 : v - 0.5); }

// The orientation engine's turn of one image: 0, -90, -180 or -270; false
// when there is no engine or it fails.
bool DetectTurn(const unsigned char *src, const NIDATA *pNi, int32_t *pTurn) {
    if (pfnDetectAngle == nullptr) return false;
    const auto &o = pNi->OutImage;
    // Starts negative so that an engine which reports success without writing an angle is still
    // taken as a failure below. On success the value is divided by 128 and negated: 11520 gives 90
    // and so a turn of -90. The output stays untouched when the function returns false.
    int32_t angle = -1;
    QXLOG_NAMED(QXLOG_L2, kFunc, "AO: DetectAngle In\n");
    const int32_t r = pfnDetectAngle(src, &angle, pNi->InImage.BitsPerPixel, pNi->InImage.Pixel, pNi->InImage.Line,
                                     pNi->InImage.BytesPerLine, pNi->InImage.XRes, nullptr, nullptr, 1, o.AOMode,
                                     o.AOArea.AreaLeft, o.AOArea.AreaTop, o.AOArea.AreaRight, o.AOArea.AreaBottom);
    QXLOG_NAMED(QXLOG_L2, kFunc, "AO: DetectAngle Out\n");
    if (r < 0 || angle < 0) return false;
    *pTurn = -((angle / 128) % 360);
    return true;
}

}  // namespace

// Returns a negative code on failure and puts the detailed status in *pStatus, which must be a
// valid pointer because each exit writes it. OutMode and the image size in *pNi may be changed for
// the caller.
int32_t INT_Merge2Side(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, unsigned char *pSrc2, int64_t *pStatus) {
    cdcRun();
    int32_t msg = 0;
    int64_t status = 0;
    // The single way out. It captures by reference, so msg and status must be set before it is
    // called; it then logs, dumps a successful image, stores the status and gives up the hold
    // taken by cdcRun. A plain return added to this function would leave the engine held.
    const auto exit = [&]() {
        if (pDes != nullptr) QXLOG_NAMED(QXLOG_L1, kFunc, "Out: *pDes=%p\n", static_cast<void *>(*pDes));
        if (msg >= 0 && pDes != nullptr && *pDes != nullptr && pNi != nullptr) {
            QXLOG_NAMED(QXLOG_L1, kFunc, "Out: OutImage.ImageWidth=%d, OutImage.ImageHeight=%d\n",
                        static_cast<int>(pNi->OutImage.ImageWidth), static_cast<int>(pNi->OutImage.ImageHeight));
            // Rows are rounded up to whole bytes, without further padding: 10 pixels at 1 bit take
            // (10 + 7) / 8 = 2 bytes, 100 pixels at 24 bits take 300.
            const int64_t stride = (int64_t{pNi->InImage.BitsPerPixel} * pNi->OutImage.ImageHeight > 0)
                                       ? (int64_t{pNi->InImage.BitsPerPixel} * pNi->OutImage.ImageWidth + 7) / 8
                                       : 0;
            qxDumpImage("QXM2S_XXXX.tif", pNi->InImage.CurPages, *pDes,
                        static_cast<size_t>(stride) * pNi->OutImage.ImageHeight, pNi->OutImage.ImageWidth,
                        pNi->OutImage.ImageHeight, stride, pNi->InImage.ScanMode & 0x7F, pNi->InImage.BitsPerPixel,
                        pNi->InImage.XRes, pNi->InImage.YRes);
        }
        *pStatus = status;
        // A success keeps the sides' state for the next page even without a
        // status pointer; a failure resets the engine and the merge layer.
        if (msg < 0) {
            QXLOG_NAMED(QXLOG_L1, kFunc, "Reset.\n");
            cdcResetCDC();
            m2sResetM2S();
        }
        cdcEndRun();
        return msg;
    };
    if (pNi == nullptr) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "In: pSrc=%p, pDes=%p, pNi=%p, pSrc2=%p\n", static_cast<void *>(pSrc),
                    static_cast<void *>(pDes), static_cast<void *>(pNi), static_cast<void *>(pSrc2));
        QXLOG_NAMED(QXLOG_L1, kFunc, "Error!!Bad value: pNi=%p\n", static_cast<void *>(pNi));
        msg = ERR_BADVALUE, status = QS_BADPOINTER;
        return exit();
    }
    // Null sides are skipped rather than refused, since a call with no buffers at all is a valid
    // reset request handled further down.
    for (unsigned char *src : {pSrc, pSrc2}) {
        if (src == nullptr) continue;
        const int32_t probe = qxProbeRegion(src, pNi, &status, QXOrigin::Buffer);
        if (probe < 0) {
            msg = probe;
            return exit();
        }
    }
    QXLOG_NAMED(QXLOG_L1, kFunc, "In: pSrc=%p, pDes=%p, pNi=%p, pSrc2=%p\n", static_cast<void *>(pSrc),
                static_cast<void *>(pDes), static_cast<void *>(pNi), static_cast<void *>(pSrc2));
    if (pSrc) qxDumpInput("QXM2S_XXXX_pSrc1.tif", pSrc, pNi, QXOrigin::Buffer);
    if (pSrc2) qxDumpInput("QXM2S_XXXX_pSrc2.tif", pSrc2, pNi, QXOrigin::Buffer);
    qxLogNidataIn(kFunc, pNi, true);
    // All three buffers null, with a valid pNi, asks for a reset: engine, merge layer and both
    // sides' page state are cleared and the call succeeds. This must stay ahead of the buffer
    // check below, which would reject the same call.
    if (pSrc == nullptr && pSrc2 == nullptr && pDes == nullptr) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "Reset.\n");
        cdcResetCDC();
        m2sResetM2S();
        cdcEndPage(0);
        cdcEndPage(1);
        return exit();
    }
    auto &in = pNi->InImage;
    auto &o = pNi->OutImage;
    if (in.x != 0 || in.y != 0) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "Error!! Out=%d, Status=%d\n", ERR_NOTSUPPORT, QS_ILLEGALDATA);
        msg = ERR_NOTSUPPORT, status = QS_ILLEGALDATA;
        return exit();
    }
    if (pSrc == nullptr || pSrc2 == nullptr || pDes == nullptr) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "Error!!Illegal input buffer: pSrc=%p, pSrc2=%p, pDes=%p\n",
                    static_cast<void *>(pSrc), static_cast<void *>(pSrc2), static_cast<void *>(pDes));
        msg = ERR_ILLEGALINPUTBUFFER, status = QS_ILLEGALINPUTBUFFER;
        return exit();
    }
    if ((in.ScanMode & 0x7F) < 2) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "Error!!Bad value: pNi->InImage.ScanMode=0x%d\n", in.ScanMode);
        msg = ERR_BADVALUE, status = QS_MODEUNSUPPORTED;
        return exit();
    }
    QXRegion region;
    if (!qxRegionStart(kFunc, pNi, &region, QXOrigin::Buffer)) {
        msg = ERR_BADVALUE, status = QS_ILLEGALDATA;
        return exit();
    }
    // Runs once per process unless the type is already set; an unreadable device setting counts as
    // type 0.
    if (!gTypeSet) {
        int32_t v = 0;
        if (ReadDeviceSetting(nullptr, "M2SSHEETTYPE", &v, nullptr, sizeof v) != 0) v = 0;
        m2sSetCarrierSheetType(1, v);
        gTypeSet = true;
    }
    if (!(o.Merge2Side & QX_MERGE_ON)) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "Error!!Bad value: pNi->OutImage.Merge2Side=0x%X\n", o.Merge2Side);
        msg = ERR_BADVALUE, status = QS_PROCESSFAILED;
        return exit();
    }
    const auto seqOf = [](int mode) -> int64_t {
        switch (mode & 0x7F) {
        case 4: return 1;
        case 8: return 2;
        case 16: return 5;
        default: return 0;
        }
    };
    const int64_t srcSeq = seqOf(in.ScanMode);
    // Written back into the caller's structure, so a mode left at 0 comes back as the scan mode
    // without its 0x80 bit.
    if (o.OutMode == 0) o.OutMode = static_cast<uint16_t>(in.ScanMode & 0x7F);
    // The output keeps the source's channel order unless OutMode names another one. For 8-bit
    // images OutMode is not consulted, and an unlisted mode falls back to the source order.
    int64_t dstSeq = srcSeq;
    if (in.BitsPerPixel != 8) {
        switch (o.OutMode & QX_OUTMODE_MODEMASK) {
        case 8: dstSeq = 2; break;
        case 16: dstSeq = 5; break;
        case 4: dstSeq = 1; break;
        default: break;
        }
    }
    M2SMergeArgs a{};
    const int bgc = in.BackgroundColor;
    // A background value from 64 to 239 switches the colour off and passes 0; values outside that
    // range are passed on. So 63 and 240 are used as they are, while 128 is dropped.
    a.nEnableBGColor = (bgc >= 64 && bgc <= 239) ? 0 : 1;
    a.nBGColorA = a.nBGColorB = a.nEnableBGColor ? bgc : 0;
    // The offsets fit an id such as VID_1234&PID_5678, whose digits start at characters 4 and 13
    // and give 0x1234 and 0x5678.
    a.wVID = Hex4(pNi->VIDPID + 4);
    a.wPID = Hex4(pNi->VIDPID + 13);
    bool fixed = (o.AutoCrop & QX_AUTOCROP_FIXEDSIZE) != 0;
    // A missing dimension only drops the fixed size with a warning and the merge goes on, whereas
    // an oversized one further down ends the call with an error.
    if (fixed && (o.ImageWidth == 0 || o.ImageHeight == 0)) {
        QXLOG_NAMED(QXLOG_L1, kFunc,
                    "Warning!!Wrong parameter settings. pNi->OutImage.ImageWidth=%d, pNi->OutImage.ImageHeight=%d\n",
                    static_cast<int>(o.ImageWidth), static_cast<int>(o.ImageHeight));
        QXLOG_NAMED(QXLOG_L1, kFunc, "Warning!!Disable fix size cropping mode.\n");
        fixed = false;
    }
    if (fixed && (o.ImageWidth > kCropLargestOutputSide || o.ImageHeight > kCropLargestOutputSide)) {
        // A fixed size the engine could never build is refused as the
        // whole-page crop refuses it.
        QXLOG_NAMED(QXLOG_L1, kFunc,
                    "Error!! Wrong parameters. nDoFixedSizeCrop=%d, plDstWidth[0]=%d, plDstHeight[0]=%d\n", 1,
                    static_cast<int>(o.ImageWidth), static_cast<int>(o.ImageHeight));
        msg = ERR_BADVALUE, status = QS_ILLEGALDATA;
        return exit();
    }
    // Turns.
    const bool perSide = (o.Merge2Side & QX_MERGE_ROTATESIDES) != 0;
    const uint8_t rearBits = o.Merge2Side & QX_MERGE_REARTURN_MASK;
    int32_t rearAngle = rearBits == QX_MERGE_REAR90    ? 90
                        : rearBits == QX_MERGE_REAR270 ? 270
                        : rearBits == QX_MERGE_REAR180 ? 180
                                                       : 0;
    // With QX_MERGE_ROTATESIDES the turn goes to the front side and the rear has its own; without
    // it the turn applies to the merged page. The decided flag records that a turn is known, even
    // one of 0 degrees.
    int32_t frontAngle = 0, pageAngle = 0, decided = 0, deskew = 0;
    switch (o.Rotate) {
    case QX_ROTATE_DESKEW: deskew = 1; break;
    case QX_ROTATE_90:
    case QX_ROTATE_270:
    case QX_ROTATE_180: {
        const int32_t t = o.Rotate == QX_ROTATE_90 ? 90 : o.Rotate == QX_ROTATE_270 ? 270 : 180;
        (perSide ? frontAngle : pageAngle) = t;
        decided = 1, deskew = 1;
        break;
    }
    case QX_ROTATE_AUTO:
    case QX_ROTATE_DETECTONLY: {
        int32_t t = 0;
        // The front side is asked first, and if its detection fails the rear is not tried. If only
        // the rear fails, it keeps the angle from the Merge2Side bits.
        if (DetectTurn(pSrc, pNi, &t)) {
            (perSide ? frontAngle : pageAngle) = t;
            decided = 1;
            if (perSide) {
                int32_t tr = 0;
                if (DetectTurn(pSrc2, pNi, &tr)) rearAngle = tr;
            }
        }
        deskew = o.Rotate == QX_ROTATE_AUTO;
        break;
    }
    default: break;
    }
    if (in.ScanType != DUPLEX) {
        msg = ERR_NOTSUPPORT, status = QS_ILLEGALDATA;
        return exit();
    }
    // Pages 1 and 2 count as the first sheet, as does any page before the keys are read or while
    // the initialize count is below 1. The value is settled only where the settings are handed to
    // the engine.
    int32_t firstScan = (!gKeysRead || GetInitializeCount() < 1) ? 1 : (in.CurPages < 3 ? 1 : 0);
    int32_t noFlip = 0;
    if (o.Merge2Side & QX_MERGE_VERTICAL) {
        if (!perSide) {
            noFlip = (o.Merge2Side & QX_MERGE_FRONTNOFLIP) != 0;
            // Angles are added up without being brought back below 360: a rear turn of 270 goes on
            // as 450, while a detected page turn of -90 becomes 90 on the next line.
            if (!noFlip) frontAngle += 180, rearAngle += 180;
            if (decided) pageAngle += 180;
        } else {
            noFlip = 1;
            if ((o.AutoCrop & QX_AUTOCROP_PLAIN) && decided) pageAngle += 180;
        }
    }
    const uint8_t ec = o.EdgeCleanup;
    int32_t erode = 0, padded = 1, docType = 0;
    if (ec & EDGE_AUTOMODE) {
        if (ec & EDGE_FIXMODE) {
            QXLOG_NAMED(
                QXLOG_L1, kFunc,
                "Warning!! Don't support EDGE_AUTOMODE + EDGE_FIXMODE mode at the same time. Disable EDGE_AUTOMODE.\n");
        } else {
            erode = (ec & EDGE_AUTOTEARMODE) ? 5 : 1;
            padded = 2;
        }
    }
    if (ec & EDGE_TAIWANIDCARD) docType = (ec & EDGE_TAIWANIDCARDBORDER) ? 3 : 1;
    if (!gKeysRead || firstScan) {
        // The flags are taken before ReadKeys, so on the call that reads the keys a configured
        // value overrides the caller's flag.
        if (CompareVersion(1, 2, 66, 0) == 1) {
            gM.FillBadPixels = o.BadPixelFlags & 0x01;
            gM.BadAdaptiveF = gM.BadAdaptiveR = (o.BadPixelFlags >> 1) & 0x01;
        }
        if (!gKeysRead) {
            ReadKeys(pNi);
            gKeysRead = true;
        }
    }
    a.nUserDefinedBGColor = gM.UserDefinedBG ? 1 : (in.BackgroundFlags & 0x01);
    a.nNonuniformBlackBG = gM.NonuniformBlackBG ? 1 : ((in.BackgroundFlags >> 1) & 0x01);
    a.nDoDetectBGOnBottomOnly = gM.DetectBGOnBottomOnly ? 1 : ((in.BackgroundFlags >> 2) & 0x01);
    // Only raises a cleanup that is already on from 1 to 5; the key alone doesn't start one.
    if (gM.EnableAutoTear && erode == 1 && !(ec & EDGE_FIXMODE)) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "Enable EDGE_AUTOTEARMODE by INI settings.\n");
        erode = 5;
    }
    if (gM.DetectIDBorder) docType |= 3;
    // Must follow the line above: with both keys on, docType goes from 0 to 3 and then to 1.
    if (gM.SupportIDBorder && (docType & 3) == 3) docType = (docType & ~3) | 1;
    const double xr = in.XRes, yr = in.YRes;
    // Caller margins are in pixels and are converted to 1/300 inch, the unit passed as
    // lResolutionUnit; configured extras are added unscaled. At 200 dpi a Top of 20 becomes 30,
    // and with an extra of 5 the result is 35. A zero resolution contributes nothing instead of
    // dividing by zero.
    a.lExtraCrop_Top = gM.ExtraT + (yr != 0 ? RoundAway(o.CropAdjust.Top / yr * 300) : 0);
    a.lExtraCrop_Bottom = gM.ExtraB + (yr != 0 ? RoundAway(o.CropAdjust.Bottom / yr * 300) : 0);
    a.lExtraCrop_Left = gM.ExtraL + (xr != 0 ? RoundAway(o.CropAdjust.Left / xr * 300) : 0);
    a.lExtraCrop_Right = gM.ExtraR + (xr != 0 ? RoundAway(o.CropAdjust.Right / xr * 300) : 0);
    // The margins are chosen as a set: one nonzero value from the caller is enough to ignore all
    // four configured ones.
    if (!o.Edge.Top && !o.Edge.Left && !o.Edge.Right && !o.Edge.Bottom) {
        a.lEdgeFill_Top = gM.EdgeFill[0], a.lEdgeFill_Left = gM.EdgeFill[1];
        a.lEdgeFill_Right = gM.EdgeFill[2], a.lEdgeFill_Bottom = gM.EdgeFill[3];
    } else {
        const auto fill = [](double m, double res) { return res != 0 ? static_cast<int64_t>(m / res * 300 + 0.5) : 0; };
        a.lEdgeFill_Top = fill(o.Edge.Top, yr), a.lEdgeFill_Bottom = fill(o.Edge.Bottom, yr);
        a.lEdgeFill_Left = fill(o.Edge.Left, xr), a.lEdgeFill_Right = fill(o.Edge.Right, xr);
    }
    // Hands the settings to both sides and ends their page state on a first sheet, or on each call
    // when ResetSettings is on. In that second case firstScan also becomes 1, so page 9 is merged
    // as a first scan too.
    if (gM.ResetSettings || firstScan) {
        cdcAdjustBgSettings(0, gM.BgSteps[0], gM.BgSteps[1], gM.BgSteps[2], gM.BgSteps[3], gM.BgSteps[4]);
        cdcAdjustBgSettings(1, gM.BgSteps[0], gM.BgSteps[1], gM.BgSteps[2], gM.BgSteps[3], gM.BgSteps[4]);
        cdcSetBadPixelsSettings(0, gM.BadAdaptiveF, gM.BadThrF);
        cdcSetBadPixelsSettings(1, gM.BadAdaptiveR, gM.BadThrR);
        cdcEndPage(0);
        cdcEndPage(1);
        firstScan = 1;
    } else {
        firstScan = 0;
    }
    const bool crop = (o.AutoCrop & QX_AUTOCROP_CROP) != 0;
    a.nAdaptiveMode = gM.AdaptiveMode;
    a.nIsFirstScan = firstScan;
    a.nDoCrop = crop;
    // The rear follows the front's crop only if cropping and deskewing are both on and the rear
    // isn't to keep its own size. The deskew reference below depends on this value, so it must be
    // set first.
    a.nDoCropReferFront = crop && !(o.AutoCrop & QX_AUTOCROP_REAROWNSIZE) && deskew;
    a.nDoCropWithinImage = (o.AutoCrop & QX_AUTOCROP_WITHINIMAGE) && o.Rotate == QX_ROTATE_NONE;
    a.nDisableCropWithCornersT_F = gM.CornersTF, a.nDisableCropWithCornersB_F = gM.CornersBF;
    a.nDisableCropWithCornersT_R = gM.CornersTR, a.nDisableCropWithCornersB_R = gM.CornersBR;
    a.nDoDeskew = deskew;
    a.nDoDeskewReferFront = deskew ? a.nDoCropReferFront : 0;
    a.nCheckCarrierSheet = !(o.AutoCrop & QX_AUTOCROP_PLAIN);
    a.nIsA5Sheet = !(o.AutoCrop & QX_AUTOCROP_NOTA5SHEET);
    a.nDoVerticalMerge = (o.Merge2Side & QX_MERGE_VERTICAL) != 0;
    a.nDisableSideRecognize = (o.Merge2Side & QX_MERGE_NOSIDERECOGNIZE) != 0;
    // Inverting the sides takes both bits; QX_MERGE_SIDEINVERT without QX_MERGE_NOSIDERECOGNIZE
    // has no effect here.
    a.nDoSideInvert = (o.Merge2Side & (QX_MERGE_NOSIDERECOGNIZE | QX_MERGE_SIDEINVERT)) ==
                      (QX_MERGE_NOSIDERECOGNIZE | QX_MERGE_SIDEINVERT);
    a.nIsNotTopAlignedDoc = gM.NotTopAligned || (o.AutoCrop & QX_AUTOCROP_NOTTOPALIGNED);
    // The configured choice counts only when both crop and deskew are on; otherwise switching is
    // forced on.
    a.nDoSwitchBackground = !(crop && deskew) ? 1 : gM.SwitchBackground;
    a.nDoSetPaddedColor = padded;
    a.nDoFillBadPixels = gM.FillBadPixels;
    a.nDoErodeDarkBorder = erode;
    a.nDoDetectDocType = docType;
    a.nIsPageMode = 1;
    a.nDoUseIREdgeOnly = 1;
    a.nIsDummyImage = gM.IsDummyImage;
    a.nDoUseBgLum = gM.UseBackgroundLum;
    a.nKeepShadow = 0;
    a.nFrontRotateAngle = frontAngle, a.nRearRotateAngle = rearAngle;
    a.nFrontVerticalNoFlip = noFlip;
    a.nGetRotateAngle = decided;
    a.nRotateAngle = pageAngle;
    a.lShadow_F_Top = gM.ShadowF[0], a.lShadow_F_Left = gM.ShadowF[1];
    a.lShadow_F_Right = gM.ShadowF[2], a.lShadow_F_Bottom = gM.ShadowF[3];
    a.lShadow_R_Top = gM.ShadowR[0], a.lShadow_R_Left = gM.ShadowR[1];
    a.lShadow_R_Right = gM.ShadowR[2], a.lShadow_R_Bottom = gM.ShadowR[3];
    a.lDetectSideRange_F = gM.SideRangeF, a.lDetectSideRange_R = gM.SideRangeR;
    a.lBitsPerPixel = in.BitsPerPixel;
    a.lSrcChannelSeq = srcSeq;
    a.lDstChannelSeq = dstSeq;
    a.lWidth = in.Pixel, a.lHeight = in.Line;
    a.lBytesPerLine = static_cast<int64_t>(region.stride);
    a.lXResolution = in.XRes, a.lYResolution = in.YRes;
    a.lResolutionUnit = 300;
    a.lExtraCropDarkBorder = gM.ExtraDarkBorder;
    a.lExtraCropCompensationDocMax = gM.ExtraDocMax;
    a.lExtraCropCompensation = gM.ExtraComp;
    if (in.BitsPerPixel == 1) a.byFillR = a.byFillG = a.byFillB = o.BW.Background;
    else if (in.BitsPerPixel == 8) a.byFillR = a.byFillG = a.byFillB = o.Gray.FillValue;
    else if (in.BitsPerPixel == 24) a.byFillR = o.FillColor[0], a.byFillG = o.FillColor[1], a.byFillB = o.FillColor[2];
    else a.byFillR = a.byFillG = a.byFillB = 255;
    a.nDoFixedSizeCrop = fixed ? 1 : 0;
    // Width and height go both ways: they carry the fixed size in, or 0 when there is none, and
    // the resulting size out.
    int64_t badA = 0, badB = 0, w = fixed ? o.ImageWidth : 0, h = fixed ? o.ImageHeight : 0, bpl = 0;
    msg = m2sMergeTwoSides(&a, pSrc, pSrc2, pDes, nullptr, nullptr, &badA, &badB, &w, &h, &bpl, &status);
    // Page state carries over to the next sheet only after a success without ResetSettings; the
    // other two cases end it for both sides.
    if (msg < 0) {
        cdcEndPage(0);
        cdcEndPage(1);
    } else if (gM.ResetSettings) {
        cdcEndPage(0);
        cdcEndPage(1);
    } else {
        cdcBeginPage(0);
        cdcBeginPage(1);
    }
    o.ImageWidth = static_cast<uint32_t>(w);
    o.ImageHeight = static_cast<uint32_t>(h);
    if (in.BitsPerPixel == 1) o.BW.BytesPerLine = static_cast<uint16_t>(bpl);
    return exit();
}
