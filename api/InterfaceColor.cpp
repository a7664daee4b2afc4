/*
 * InterfaceColor.cpp - colour-dropout, tone and colour-detection exports.
 *
 * Exports whose worker this build does not provide answer through the
 * shared frame with (ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED).
 */
#include "api/frame.h"

extern "C" {

QX_API int32_t AdvColorDrop(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pDes;
    (void)pReserved;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int32_t AdvColorDrop2(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DROPCOLORLIST *pDropColorList, int64_t *pStatus) {
    (void)pDes;
    (void)pDropColorList;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int32_t AdvColorDrop2_IR(unsigned char *pSrc, unsigned char *pSrcIR, unsigned char **pDes, NIDATA *pNi, DROPCOLORLIST *pDropColorList, void *pReserved, int64_t *pStatus) {
    (void)pSrcIR;
    (void)pDes;
    (void)pDropColorList;
    (void)pReserved;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int32_t AdvColorDrop3(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, CUSTOMCOLORSTRUCTURE *pCustomColorStructure, int64_t *pStatus) {
    (void)pDes;
    (void)pCustomColorStructure;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int32_t AdvColorKeep(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pDes;
    (void)pReserved;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int32_t AutoColorDetection(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pDes;
    (void)pReserved;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int32_t GrayQuality(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, int64_t *pAutoContrast, int64_t *pStatus) {
    (void)pDes;
    (void)pAutoContrast;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int32_t AutoContrast(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pDes;
    (void)pReserved;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int32_t MultiStream(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pDes;
    (void)pReserved;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

}  // extern "C"
