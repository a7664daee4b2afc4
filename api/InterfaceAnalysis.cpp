/*
 * InterfaceAnalysis.cpp - page-analysis, punch-hole, form-line and recognition exports.
 *
 * Exports whose worker this build does not provide answer through the
 * shared frame with (ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED).
 */
#include "api/frame.h"

#include <algorithm>
#include <cstring>

#include "punchhole/punchhole.h"

static constexpr const char kLogSource[] = "Interface";

namespace {

// Background colour of one punch-hole export: the process-wide triple and
// whether its configuration keys were read.
struct PunchHoleColour {
    uint8_t rgb[3] = {255, 255, 255};
    bool keysRead = false;
};

enum class PunchHoleKind { Removal, Detection, Repair };

void ChoosePunchHoleColour(PunchHoleColour &c, const NIDATA *pNi) {
    const uint8_t bg = pNi->InImage.BackgroundColor;
    if (bg != 255) {
        c.rgb[0] = c.rgb[1] = c.rgb[2] = bg;
        return;
    }
    if (c.keysRead) return;
    c.rgb[0] = c.rgb[1] = c.rgb[2] = 255;
    char vidpid[sizeof pNi->VIDPID + 1] = {};
    std::memcpy(vidpid, pNi->VIDPID, sizeof pNi->VIDPID);
    static constexpr const char *kKeys[3] = {"PHRBackgroundColorR", "PHRBackgroundColorG", "PHRBackgroundColorB"};
    for (int i = 0; i < 3; ++i) {
        int32_t value = 0, size = sizeof value;
        if (ReadScannerSettings("Quenderlux.ini", vidpid, kKeys[i], &value, &size, 'i') == 0)
            c.rgb[i] = static_cast<uint8_t>(value & 0xFF);
    }
    c.keysRead = true;
}

// The shared frame of the three punch-hole exports.
int32_t PunchHoleExport(const char *func, PunchHoleKind kind, PunchHoleColour &colour, unsigned char *pSrc,
                        unsigned char **pDes, NIDATA *pNi, int64_t *pStatus, PunchHoleInfo *pHoleInfo) {
    QXLOG_NAMED(QXLOG_L1, func, "In: pSrc=%p, pDes=%p, pNi=%p, pStatus=%p\n", static_cast<void *>(pSrc),
                static_cast<void *>(pDes), static_cast<void *>(pNi), static_cast<void *>(pStatus));
    if (pNi == nullptr || pStatus == nullptr) {
        QXLOG_NAMED(QXLOG_L1, func, "Out: Error!!Bad value: pNi=%p, pStatus=%p\n", static_cast<void *>(pNi),
                    static_cast<void *>(pStatus));
        return qxResult(ERR_BADVALUE, QS_BADPOINTER, pStatus);
    }
    QXLOG_NAMED(QXLOG_L1, func, "In: BackgroundColor=%d\n", pNi->InImage.BackgroundColor);
    QXLOG_NAMED(QXLOG_L3, func, "In: pNi->InImage.ScanType=%d, pNi->InImage.ScanMode=%d\n", pNi->InImage.ScanType,
                pNi->InImage.ScanMode);
    QXLOG_NAMED(QXLOG_L3, func, "In: pNi->InImage.CurPages=%d\n", pNi->InImage.CurPages);
    if (pSrc == nullptr || pDes == nullptr) {
        QXLOG_NAMED(QXLOG_L1, func, "Out: Error!!Illegal input buffer: pSrc=%p, pDes=%p\n", static_cast<void *>(pSrc),
                    static_cast<void *>(pDes));
        return qxResult(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, pStatus);
    }
    const uint8_t mode = pNi->InImage.ScanMode & 0x7F;
    if (mode < 2) {
        QXLOG_NAMED(QXLOG_L1, func, "Out: Error!!Bad value: pNi->InImage.ScanMode=0x%d\n", pNi->InImage.ScanMode);
        return qxResult(ERR_BADVALUE, QS_MODEUNSUPPORTED, pStatus);
    }
    // The cores read Pixel x Line pixels of the mode's size, rows unpadded.
    const size_t modeBytes = mode == 2 ? 1 : mode == 4 ? 3 : 4;
    int64_t probeStatus = 0;
    const size_t bytes = qxMulSize(pNi->InImage.Pixel, pNi->InImage.Line, modeBytes).value_or(0);
    if (int32_t m = MemoryAllocationTest(pSrc, 1, static_cast<int64_t>(bytes), &probeStatus); m < 0)
        return qxResult(m, probeStatus, pStatus);
    qxDumpInput(kind == PunchHoleKind::Repair ? "PunchHoleRepair_in.tif" : "PunchHole_in.tif", pSrc, pNi);
    ChoosePunchHoleColour(colour, pNi);
    const uint8_t bits = pNi->InImage.BitsPerPixel;
    if ((bits & ~0x10) != 8) {
        QXLOG_NAMED(QXLOG_L1, func, "Out: Error!!Bad value: pNi->InImage.BitsPerPixel=0x%d\n", bits);
        return qxResult(ERR_BADVALUE, QS_BITSUNSUPPORTED, pStatus);
    }
    // A mode whose pixel size disagrees with BitsPerPixel would make the core
    // read past the page the caller describes.
    const bool known = mode == 2 || mode == 4 || mode == 8 || mode == 16;
    if (known && modeBytes * 8 != bits) {
        QXLOG_NAMED(QXLOG_L1, func, "Out: Error!!Bad value: pNi->InImage.ScanMode=0x%d\n", pNi->InImage.ScanMode);
        return qxResult(ERR_BADVALUE, QS_MODEUNSUPPORTED, pStatus);
    }
    const int32_t width = static_cast<int32_t>(std::min<uint32_t>(pNi->InImage.Pixel, INT32_MAX));
    const int32_t height = static_cast<int32_t>(std::min<uint32_t>(pNi->InImage.Line, INT32_MAX));
    int32_t r = 0;
    switch (kind) {
    case PunchHoleKind::Removal:
        r = PHRRemovalMain(pSrc, width, height, pNi->InImage.XRes, mode, colour.rgb[0], colour.rgb[1], colour.rgb[2],
                           50, pDes);
        break;
    case PunchHoleKind::Detection:
        r = PHRDetectionMain(pSrc, width, height, pNi->InImage.XRes, mode, colour.rgb[0], colour.rgb[1],
                             colour.rgb[2], 50, pHoleInfo);
        break;
    case PunchHoleKind::Repair:
        r = PHRRepairMain(pSrc, width, height, pNi->InImage.XRes, mode, colour.rgb[0], colour.rgb[1], colour.rgb[2],
                          50, pHoleInfo, pDes);
        break;
    }
    if (r != 0) {
        *pStatus = QS_PROCESSFAILED;
        QXLOG_NAMED(QXLOG_L1, func, "Out: Msg=%d, Status=%d, OutImage.ImageWidth=%d, OutImage.ImageHeight=%d\n", r,
                    QS_PROCESSFAILED, pNi->OutImage.ImageWidth, pNi->OutImage.ImageHeight);
        return r;
    }
    *pStatus = 0;
    if (kind == PunchHoleKind::Detection) {
        QXLOG_NAMED(QXLOG_L1, func, "Out: Msg=%d, Status=%d, OutImage.ImageWidth=%d, OutImage.ImageHeight=%d\n", 0, 0,
                    pNi->OutImage.ImageWidth, pNi->OutImage.ImageHeight);
        return 0;
    }
    pNi->OutImage.ImageWidth = pNi->InImage.Pixel;
    pNi->OutImage.ImageHeight = pNi->InImage.Line;
    QXLOG_NAMED(QXLOG_L1, func, "Out: OutImage.ImageWidth=%d, OutImage.ImageHeight=%d\n", pNi->OutImage.ImageWidth,
                pNi->OutImage.ImageHeight);
    QXLOG_NAMED(QXLOG_L1, func, "Out: *pDes=%p\n", static_cast<void *>(*pDes));
    DebugSaveImage(0, *pDes, pNi->InImage.Pixel, pNi->InImage.Line,
                   static_cast<int64_t>(pNi->InImage.Pixel) * static_cast<int64_t>(modeBytes), mode, pNi->InImage.XRes,
                   pNi->InImage.YRes, kind == PunchHoleKind::Repair ? "PunchHoleRepair_out.tif" : "PunchHole_out.tif");
    QXLOG_NAMED(QXLOG_L1, func, "Out: Msg=%d, Status=%d\n", 0, 0);
    return 0;
}

}  // namespace

extern "C" {

QX_API int64_t BlankPageDetection(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pDes;
    (void)pReserved;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int64_t BlankPageDetectionIR(unsigned char *pSrc, unsigned char *pSrcIR, unsigned char **pDes, NIDATA *pNi, void *pReserved1, void *pReserved2, int64_t *pStatus) {
    (void)pSrcIR;
    (void)pDes;
    (void)pReserved1;
    (void)pReserved2;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int64_t DocumentType(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pDes;
    (void)pReserved;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int64_t AutoOrientation(unsigned char *pSrc, unsigned char **ppDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)ppDes;
    (void)pReserved;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int64_t AutoResolution(unsigned char *pSrc, unsigned char **ppDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)ppDes;
    (void)pReserved;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int64_t PunchHoleRemoval(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pReserved;
    static PunchHoleColour colour;
    return PunchHoleExport(__func__, PunchHoleKind::Removal, colour, pSrc, pDes, pNi, pStatus, nullptr);
}

QX_API int64_t PunchHoleDetection(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus, PunchHoleInfo *pHoleInfo) {
    (void)pReserved;
    static PunchHoleColour colour;
    return PunchHoleExport(__func__, PunchHoleKind::Detection, colour, pSrc, pDes, pNi, pStatus, pHoleInfo);
}

QX_API int64_t PunchHoleRepair(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus, PunchHoleInfo *pHoleInfo) {
    (void)pReserved;
    static PunchHoleColour colour;
    return PunchHoleExport(__func__, PunchHoleKind::Repair, colour, pSrc, pDes, pNi, pStatus, pHoleInfo);
}

QX_API int64_t FormLinesRemoval(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pDes;
    (void)pReserved;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int64_t PatchCode(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, int64_t *plCreateType, int64_t *pStatus) {
    (void)pDes;
    (void)plCreateType;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int64_t BarcodeDetection(unsigned char *pSrc, BarcodeResult **ppResult, NIDATA *pNi, BarcodeParam *pParam, int64_t *pStatus) {
    (void)ppResult;
    (void)pParam;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int64_t MachineReadableDetection(unsigned char *pSrc, MRDRESULT *pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pDes;
    (void)pReserved;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int64_t MachineReadableDetectionFreeMemory(MRDRESULT *pResult) {
    return qxUnsupportedExport(__func__, nullptr, false, pResult, true, nullptr);
}

QX_API int64_t DetectChinaIDCard(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pDes;
    (void)pReserved;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

}  // extern "C"
