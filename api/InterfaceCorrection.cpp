/*
 * InterfaceCorrection.cpp - correction exports.
 *
 * Exports whose worker this build does not provide answer through the
 * shared frame with (ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED).
 */
#include "api/frame.h"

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
    (void)pDes;
    (void)pReserved;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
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
