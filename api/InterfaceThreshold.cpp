/*
 * InterfaceThreshold.cpp - the threshold export lThreshold and its worker.
 *
 * lThreshold binarises an 8-bit gray or 24/32-bit colour page with the
 * dynamic threshold engine (DoScanEye; BW.Mode 10 selects the
 * region-classifying variant) into the caller's 1-bit buffer *pDes, of
 * InImage.Line rows of OutImage.BW.BytesPerLine bytes. With BW.Compression 1
 * or 2 the 1-bit page is then replaced by its G4 stream, TIFF-wrapped or
 * bare, in a new block of the library (the size in the three G4 size bytes).
 */
#include <cstddef>

#include "api/frame.h"
#include "g4/g4.h"
#include "threshold/threshold.h"

static constexpr const char kLogSource[] = "Interface";

int32_t INT_lThreshold(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    static constexpr const char kLogSource[] = "Interface_INT";
    (void)pReserved;
    QXLOG(QXLOG_L1, "In\n");
    int32_t msg;
    if (pNi == nullptr) {
        QXLOG(QXLOG_L1, "Error!!Bad value: pNi=%p\n", static_cast<void *>(pNi));
        msg = qxResult(ERR_BADVALUE, QS_BADPOINTER, pStatus);
    } else if (pSrc == nullptr || pDes == nullptr || *pDes == nullptr) {
        QXLOG(QXLOG_L1, "Error!!Illegal input buffer: pSrc=%p, pDes=%p\n", static_cast<void *>(pSrc),
              static_cast<void *>(pDes));
        msg = qxResult(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, pStatus);
    } else if ((pNi->InImage.ScanMode & 0x7F) < 2) {
        QXLOG(QXLOG_L1, "Error!!Bad value: pNi->InImage.ScanMode=%d\n", pNi->InImage.ScanMode);
        msg = qxResult(ERR_BADVALUE, QS_MODEUNSUPPORTED, pStatus);
    } else {
        if (pStatus) *pStatus = 0;
        if ((pNi->InImage.ScanMode & 0x1E) == 0) {
            QXLOG(QXLOG_L1, "Out: Error!!Bad value: pNi->InImage.BitsPerPixel=0x%d\n", pNi->InImage.BitsPerPixel);
            msg = qxResult(ERR_BADVALUE, QS_BITSUNSUPPORTED, pStatus);
        } else {
            msg = DoScanEye(*pDes, pSrc, pNi, pNi->InImage.Line, pStatus, 0);
            const uint8_t compression = pNi->OutImage.BW.Compression;
            // G4 coding of the 1-bit result, when there is one.
            if (msg == 0 && (compression == 1 || compression == 2) && (pNi->OutImage.OutMode & 0x01)) {
                uint8_t *ni = reinterpret_cast<uint8_t *>(pNi);
                msg = SaveBWToG4Tiff(*pDes, ni + offsetof(NIDATA, OutImage.ImageWidth),
                                     ni + offsetof(NIDATA, OutImage.ImageHeight), pNi->OutImage.BW.BytesPerLine,
                                     pNi->InImage.XRes, pNi->InImage.YRes, pNi, pDes);
            }
        }
    }
    QXLOG(QXLOG_L1, "Out=%d\n", msg);
    return msg;
}

extern "C" {

QX_API int32_t lThreshold(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    QXLOG(QXLOG_L1, "In\n");
    const int32_t msg = INT_lThreshold(pSrc, pDes, pNi, pReserved, pStatus);
    QXLOG(QXLOG_L1, "Out\n");
    return msg;
}

}  // extern "C"
