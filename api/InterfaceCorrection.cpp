/*
 * InterfaceCorrection.cpp - correction exports.
 *
 * Exports whose worker this build does not provide answer through the
 * shared frame with (ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED).
 */
#include "api/frame.h"
#include "corrections/corrections.h"

static constexpr const char kLogSource[] = "Interface";

extern "C" {

QX_API int32_t BookScanCorrection(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pDes;
    (void)pReserved;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int32_t OMRCorrection(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, const char *szTemplateFile, int64_t *pStatus) {
    (void)pDes;
    (void)szTemplateFile;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int32_t ColorRegistration(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    static constexpr const char kFunc[] = "ColorRegistration";
    QXLOG_NAMED(QXLOG_L1, kFunc, "in\n");
    auto refuse = [&](int32_t msg, int64_t status, const char *what) {
        if (pStatus) *pStatus = status;
        QXLOG_NAMED(QXLOG_L1, kFunc, "out - %s\n", what);
        return msg;
    };
    if (pSrc == nullptr) return refuse(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, "QS_ILLEGALINPUTBUFFER");
    if (pNi == nullptr) return refuse(ERR_BADVALUE, QS_ILLEGALDATA, "QS_ILLEGALDATA");
    if ((pNi->InImage.ScanMode & 0x7F) < QX_MODE_RGB) return refuse(ERR_BADVALUE, QS_COLORONLY, "QS_COLORONLY");
    // The pass reads three-byte pixels: other depths and rows shorter than
    // the page are refused rather than read past.
    if (pNi->InImage.BitsPerPixel != 24) return refuse(ERR_NOTSUPPORT, QS_BITSUNSUPPORTED, "QS_BITSUNSUPPORTED");
    if (pDes == nullptr) return refuse(ERR_BADVALUE, QS_BADPOINTER, "QS_BADPOINTER");
    if (static_cast<uint64_t>(pNi->InImage.BytesPerLine) < static_cast<uint64_t>(pNi->InImage.Pixel) * 3)
        return refuse(ERR_BADVALUE, QS_ILLEGALDATA, "QS_ILLEGALDATA");
    if (pStatus) *pStatus = 0;
    const int64_t msg = ColorRegistrationMain(pSrc, pDes, pNi, pReserved, pStatus);
    QXLOG_NAMED(QXLOG_L1, kFunc, "out\n");
    return static_cast<int32_t>(msg);
}

QX_API int32_t ImageMagnification(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, IMPARAM *pParam, void *pReserved, int64_t *pStatus) {
    (void)pDes;
    (void)pParam;
    (void)pReserved;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int32_t ImageMagnificationProofread(unsigned char *pSrc, NIDATA *pNi, IMPROOFREADPARAM *pParam, void *pReserved, int64_t *pStatus) {
    (void)pParam;
    (void)pReserved;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

}  // extern "C"
