/*
 * InterfaceThreshold.cpp - the threshold export lThreshold, the frame
 * around its worker INT_lThreshold (pipeline/ThresholdWorker.cpp).
 *
 * lThreshold binarises an 8-bit gray or 24/32-bit colour page with the
 * dynamic threshold engine (DoScanEye; BW.Mode 10 selects the
 * region-classifying variant) into the caller's 1-bit buffer *pDes, of
 * InImage.Line rows of OutImage.BW.BytesPerLine bytes. With BW.Compression 1
 * or 2 the 1-bit page is then replaced by its G4 stream, TIFF-wrapped or
 * bare, in a new block of the library (the size in the three G4 size bytes).
 */
#include "api/frame.h"
#include "api/quenderlux.h"
#include "pipeline/pipeline.h"

static constexpr const char kLogSource[] = "Interface";

extern "C" {

QX_API int32_t lThreshold(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    QXLOG(QXLOG_L1, "In\n");
    const int32_t msg = INT_lThreshold(pSrc, pDes, pNi, pReserved, pStatus);
    return static_cast<int32_t>(qxExportOut(kLogSource, __LINE__, __func__, QXOut::Plain, msg, 0, nullptr));
}

}  // extern "C"
