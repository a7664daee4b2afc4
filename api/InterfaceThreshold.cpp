/*
 * InterfaceThreshold.cpp - the threshold export.
 *
 * Exports whose worker this build does not provide answer through the
 * shared frame with (ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED).
 */
#include "api/frame.h"

extern "C" {

QX_API int32_t lThreshold(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pDes;
    (void)pReserved;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

}  // extern "C"
