/*
 * InterfaceFormPaper.cpp - the continuous-form-paper export, ContFormPaper.
 *
 * Each call hands one strip of one side to the form-paper module, which
 * collects the strips, finds the tractor holes, crops and cuts; a complete
 * page comes back in *pDes. The export serialises all form-paper work on the
 * module's run lock, picks the side from ScanType and CurPages, derives the
 * channel sequences from ScanMode and OutMode and reads the key
 * "CFPDisableCutting" once per process. The codes are the module's.
 */
#include <cstring>

#include "api/frame.h"
#include "api/quenderlux.h"
#include "carriersheet/carriersheet.h"

static constexpr const char kLogSource[] = "Interface";

namespace {

// Cutting switches per side from "CFPDisableCutting", read once.
int32_t DisableCutting[2] = {0, 0};
bool DisableCuttingRead = false;

void ReadDisableCutting(const NIDATA *pNi) {
    if (DisableCuttingRead) return;
    char vidpid[sizeof pNi->VIDPID + 1] = {};
    memcpy(vidpid, pNi->VIDPID, sizeof pNi->VIDPID);
    int32_t value = 0, size = sizeof value;
    if (ReadScannerSettings("Quenderlux.ini", vidpid, "CFPDisableCutting", &value, &size, 'i') == 0)
        DisableCutting[0] = DisableCutting[1] = value != 0 ? 1 : 0;
    DisableCuttingRead = true;
}

// 0 front, 1 rear: SIMPLEXREAR is the rear, duplex pages alternate with
// CurPages (odd front, even rear), anything else is the front.
int32_t SideOf(const NIDATA *pNi) {
    switch (pNi->InImage.ScanType) {
    case SIMPLEXREAR: return 1;
    case DUPLEX: return (pNi->InImage.CurPages % 2) == 0 ? 1 : 0;
    default: return 0;
    }
}

int32_t SourceSequence(uint8_t scanMode) {
    switch (scanMode) {
    case QX_MODE_RGBA: return 2;
    case QX_MODE_ARGB: return 5;
    default: return 1;
    }
}

int32_t ContFormPaperLocked(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, int64_t *plDoGetImage,
                            int64_t &status, int32_t lFinished, float fPaperLength, int32_t lHolesNum,
                            float fOverlappedT, float fOverlappedB) {
    static constexpr const char kFunc[] = "ContFormPaper";
    if (pNi == nullptr) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "In: pSrc=%p, pDes=%p, pNi=%p, plDoGetImage=%p\n", static_cast<void *>(pSrc),
                    static_cast<void *>(pDes), static_cast<void *>(pNi), static_cast<void *>(plDoGetImage));
        QXLOG_NAMED(QXLOG_L1, kFunc, "Reset both side.\n");
        cfpReset(0, &status);
        return cfpReset(1, &status);
    }
    const int32_t probe = qxProbeRegion(pSrc, pNi, &status);
    if (probe < 0) return probe;
    QXLOG_NAMED(QXLOG_L1, kFunc, "In: pSrc=%p, pDes=%p, pNi=%p, plDoGetImage=%p\n", static_cast<void *>(pSrc),
                static_cast<void *>(pDes), static_cast<void *>(pNi), static_cast<void *>(plDoGetImage));
    QXLOG_NAMED(QXLOG_L1, kFunc, "In: lFinished=%d, fPaperLength=%f, lHolesNum=%d, fOverlappedT=%f, fOverlappedB=%f\n",
                lFinished, static_cast<double>(fPaperLength), lHolesNum, static_cast<double>(fOverlappedT),
                static_cast<double>(fOverlappedB));
    qxLogNidataIn(kFunc, pNi, false);
    QXLOG_NAMED(QXLOG_L1, kFunc, "In: pNi->OutImage.OutMode=%d\n", pNi->OutImage.OutMode);

    pNi->OutImage.ImageWidth = 0;
    pNi->OutImage.ImageHeight = 0;
    if (plDoGetImage) *plDoGetImage = 0;
    const int32_t side = SideOf(pNi);
    const int32_t doCrop = (pNi->OutImage.AutoCrop & QX_AUTOCROP_CROP) ? 1 : 0;
    if (pNi->InImage.ScanMode & JPEGACCESS) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "Unsupported mode! \n");
        status = QS_ILLEGALDATA;
        return ERR_NOTSUPPORT;
    }
    ReadDisableCutting(pNi);

    if (pSrc == nullptr && pDes == nullptr) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "Function resets. lIsRearSide=%d\n", side);
        return cfpReset(side, &status);
    }
    if (pDes == nullptr) {
        // A strip with nowhere to put its page would be lost: refused like
        // the module's missing page pointer.
        status = QS_BADPOINTER;
        return ERR_BADVALUE;
    }
    const uint8_t *strip = nullptr;
    if (pSrc != nullptr) {
        const auto offset = qxRegionOffset(pNi);
        if (!offset) {
            status = QS_ILLEGALDATA;
            return ERR_BADVALUE;
        }
        strip = pSrc + *offset;
    }

    int64_t bits = 8, seq = 0, seqDes = 0;
    const uint8_t mode = pNi->InImage.ScanMode & 0x7F;
    if (pNi->OutImage.OutMode == 0) pNi->OutImage.OutMode = mode;
    if (pNi->InImage.BitsPerPixel != 8) {
        bits = pNi->InImage.BitsPerPixel;
        seq = SourceSequence(mode);
        switch (pNi->OutImage.OutMode & QX_OUTMODE_MODEMASK) {
        case QX_MODE_RGBA: seqDes = 2; break;
        case QX_MODE_ARGB: seqDes = 5; break;
        case QX_MODE_RGB: seqDes = 1; break;
        default: seqDes = seq; break;
        }
    }
    int64_t ready = 0, width = 0, height = 0, stride = 0;
    const int32_t msg = cfpContFormPaper(side, lFinished, doCrop, DisableCutting[side], strip, pDes, bits, seq,
                                         seqDes, pNi->InImage.Pixel, pNi->InImage.Line, pNi->InImage.BytesPerLine,
                                         pNi->InImage.XRes, pNi->InImage.YRes, &ready, &width, &height, &stride,
                                         fPaperLength, lHolesNum, fOverlappedT, fOverlappedB, &status);
    if (ready && *pDes != nullptr && width > 0 && height > 0 && stride > 0) {
        if (plDoGetImage) *plDoGetImage = ready;
        pNi->OutImage.ImageWidth = static_cast<uint32_t>(width);
        pNi->OutImage.ImageHeight = static_cast<uint32_t>(height);
    }
    return msg;
}

}  // namespace

extern "C" {

QX_API int32_t ContFormPaper(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, int64_t *plDoGetImage,
                             int64_t *pStatus, int32_t lFinished, float fPaperLength, int32_t lHolesNum,
                             float fOverlappedT, float fOverlappedB) {
    QXLOG_NAMED(QXLOG_L1, "ContFormPaper", "In\n");
    int64_t status = 0;
    cfpRun();
    const int32_t msg = ContFormPaperLocked(pSrc, pDes, pNi, plDoGetImage, status, lFinished, fPaperLength,
                                            lHolesNum, fOverlappedT, fOverlappedB);
    cfpRunEnd();
    return static_cast<int32_t>(qxExportOut(kLogSource, __LINE__, "ContFormPaper", QXOut::MsgStatus, msg, status, pStatus));
}

}  // extern "C"
