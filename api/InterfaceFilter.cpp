/*
 * InterfaceFilter.cpp - background-processing and filter exports.
 *
 * Exports whose worker this build does not provide answer through the
 * shared frame with (ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED).
 */
#include "api/frame.h"

extern "C" {

QX_API int32_t BackgroundProcess(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pDes;
    (void)pReserved;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int32_t DoFilter(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pDes;
    (void)pReserved;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int32_t DoDespeckle(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pDes;
    (void)pReserved;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

}  // extern "C"
