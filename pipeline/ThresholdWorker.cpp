/*
 * ThresholdWorker.cpp - the worker of the threshold export lThreshold.
 *
 * The worker keeps the steps of the export frame: pointer checks, memory
 * probe, input lines and dump, mode checks, the engine, output lines and
 * dump. It binarises an 8-bit gray or 24/32-bit colour page with the
 * dynamic threshold engine (DoScanEye; BW.Mode 10 selects the
 * region-classifying variant) into the caller's 1-bit buffer *pDes, of
 * InImage.Line rows of OutImage.BW.BytesPerLine bytes. With BW.Compression 1
 * or 2 the 1-bit page is then replaced by its G4 stream, TIFF-wrapped or
 * bare, in a new block of the library (the size in the three G4 size bytes).
 */
#include <cstddef>

#include "core/Public.h"
#include "core/QXFrame.h"
#include "g4/g4.h"
#include "pipeline/pipeline.h"
#include "threshold/threshold.h"

static constexpr const char kLogSource[] = "Interface_INT";

namespace {

// The worker's steps after its pointer checks; the status goes to *status.
int32_t ThresholdPage(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, int64_t *status) {
    static constexpr const char func[] = "INT_lThreshold";
    const int32_t probe = qxProbeRegion(pSrc, pNi, status);
    if (probe < 0) return probe;
    qxLogNidataIn(func, pNi, false);
    qxDumpInput("lThreshold_in.tif", pSrc, pNi);
    if ((pNi->InImage.ScanMode & 0x7F) < 2) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!!Bad value: pNi->InImage.ScanMode=%d\n", pNi->InImage.ScanMode);
        return qxResult(ERR_BADVALUE, QS_MODEUNSUPPORTED, status);
    }
    *status = 0;
    if ((pNi->InImage.ScanMode & 0x1E) == 0) {
        QXLOG_NAMED(QXLOG_L1, func, "Out: Error!!Bad value: pNi->InImage.BitsPerPixel=0x%d\n",
                    pNi->InImage.BitsPerPixel);
        return qxResult(ERR_BADVALUE, QS_BITSUNSUPPORTED, status);
    }
    // The engine reads pixels of the mode's size; a depth the mode does not
    // name gets the engine's own answer to a depth it does not take.
    if (!qxDepthOfMode(func, pNi)) return qxResult(ERR_NOTSUPPORT, QS_BITSUNSUPPORTED, status);
    // The engine checks the geometry itself (rows of at least the packed
    // row, sizes that fit) and writes the status only on failure.
    int32_t msg = DoScanEye(*pDes, pSrc, pNi, pNi->InImage.Line, status, 0);
    const uint8_t compression = pNi->OutImage.BW.Compression;
    const bool g4 = compression == QX_BW_G4TIFF || compression == QX_BW_G4;
    // G4 coding of the 1-bit result, when there is one.
    if (msg == 0 && g4 && (pNi->OutImage.OutMode & 0x01)) {
        uint8_t *ni = reinterpret_cast<uint8_t *>(pNi);
        msg = SaveBWToG4Tiff(*pDes, ni + offsetof(NIDATA, OutImage.ImageWidth),
                             ni + offsetof(NIDATA, OutImage.ImageHeight), pNi->OutImage.BW.BytesPerLine,
                             pNi->InImage.XRes, pNi->InImage.YRes, pNi, pDes);
    }
    QXLOG_NAMED(QXLOG_L1, func, "Out: OutImage.ImageWidth=%d, OutImage.ImageHeight=%d\n",
                static_cast<int>(pNi->OutImage.ImageWidth), static_cast<int>(pNi->OutImage.ImageHeight));
    QXLOG_NAMED(QXLOG_L1, func, "Out: *pDes=%p\n", static_cast<void *>(*pDes));
    // The 1-bit page (not a G4 stream) as the output dump, from the caller's
    // buffer of Line rows of BW.BytesPerLine.
    if (msg == 0 && *pDes && (pNi->OutImage.OutMode & 0x01) && !g4) {
        const auto available = qxMulSize(pNi->OutImage.BW.BytesPerLine, pNi->InImage.Line);
        if (available)
            qxDumpImage("lThreshold_out.tif", pNi->InImage.CurPages, *pDes, *available, pNi->OutImage.ImageWidth,
                        pNi->OutImage.ImageHeight, pNi->OutImage.BW.BytesPerLine, QX_MODE_BW, 1, pNi->InImage.XRes,
                        pNi->InImage.YRes);
    }
    return msg;
}

// The worker from its entry line to its exit line.
int32_t ThresholdWorker(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, int64_t *pStatus) {
    static constexpr const char func[] = "INT_lThreshold";
    QXLOG_NAMED(QXLOG_L1, func, "In\n");
    int32_t msg;
    int64_t status = 0;
    if (pNi == nullptr) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!!Bad value: pNi=%p\n", static_cast<void *>(pNi));
        msg = qxResult(ERR_BADVALUE, QS_BADPOINTER, &status);
    } else if (pSrc == nullptr || pDes == nullptr || *pDes == nullptr) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!!Illegal input buffer: pSrc=%p, pDes=%p\n", static_cast<void *>(pSrc),
                    static_cast<void *>(pDes));
        msg = qxResult(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, &status);
    } else {
        msg = ThresholdPage(pSrc, pDes, pNi, &status);
    }
    return static_cast<int32_t>(qxExportOut(kLogSource, __LINE__, func, QXOut::Message, msg, status, pStatus));
}

}  // namespace

int32_t INT_lThreshold(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pReserved;
    return ThresholdWorker(pSrc, pDes, pNi, pStatus);
}

