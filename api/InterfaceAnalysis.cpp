/*
 * InterfaceAnalysis.cpp - page-analysis, punch-hole, form-line and recognition exports.
 *
 * Exports whose worker this build does not provide answer through the
 * shared frame with (ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED).
 */
#include "api/frame.h"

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
    (void)pDes;
    (void)pReserved;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int64_t PunchHoleDetection(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus, PunchHoleInfo *pHoleInfo) {
    (void)pDes;
    (void)pReserved;
    (void)pHoleInfo;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int64_t PunchHoleRepair(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus, PunchHoleInfo *pHoleInfo) {
    (void)pDes;
    (void)pReserved;
    (void)pHoleInfo;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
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
