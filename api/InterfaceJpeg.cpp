/*
 * InterfaceJpeg.cpp - JPEG exports.
 *
 * Exports whose worker this build does not provide answer through the
 * shared frame with (ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED).
 */
#include "api/frame.h"

extern "C" {

QX_API int64_t JpegEncoder(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, uint64_t *pulJFIFSize, int64_t *pStatus) {
    (void)pDes;
    (void)pulJFIFSize;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int64_t JpegEncoderEXIF(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, EXIFImageInfo *pEXIFImageInfo, uint64_t *pulJFIFSize, int64_t *pStatus) {
    (void)pDes;
    (void)pEXIFImageInfo;
    (void)pulJFIFSize;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int64_t JpegDecoder(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, uint64_t *pulJpegSize, int64_t *pStatus) {
    (void)pDes;
    (void)pulJpegSize;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int64_t JpegDecoderEXIF(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, EXIFImageInfo *pEXIFImageInfo, uint64_t *pulJpegSize, int64_t *pStatus) {
    (void)pDes;
    (void)pEXIFImageInfo;
    (void)pulJpegSize;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int64_t JpegCrop(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, uint64_t *pulDesJFIFSize, int64_t *pStatus, uint64_t ulSrcJFIFSize, int64_t *plDesStripHeight) {
    (void)pDes;
    (void)pulDesJFIFSize;
    (void)ulSrcJFIFSize;
    (void)plDesStripHeight;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int64_t JpegCropEx(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo, uint64_t *pulDesJFIFSize, int64_t *pStatus, uint64_t ulSrcJFIFSize, int64_t *plDesStripHeight) {
    (void)pDes;
    (void)pDocInfo;
    (void)pulDesJFIFSize;
    (void)ulSrcJFIFSize;
    (void)plDesStripHeight;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int64_t JpegCropCont(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, uint64_t *pulDesJFIFSize, int64_t *pStatus, uint64_t ulSrcJFIFSize, unsigned char *pSrcRequest, uint64_t ulSrcRequestJFIFSize, int64_t lSrcRequestLines, int64_t *plDesStripHeight) {
    (void)pDes;
    (void)pulDesJFIFSize;
    (void)ulSrcJFIFSize;
    (void)pSrcRequest;
    (void)ulSrcRequestJFIFSize;
    (void)lSrcRequestLines;
    (void)plDesStripHeight;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

QX_API int64_t JpegCropContEx(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo, uint64_t *pulDesJFIFSize, int64_t *pStatus, uint64_t ulSrcJFIFSize, unsigned char *pSrcRequest, uint64_t ulSrcRequestJFIFSize, int64_t lSrcRequestLines, int64_t *plDesStripHeight) {
    (void)pDes;
    (void)pDocInfo;
    (void)pulDesJFIFSize;
    (void)ulSrcJFIFSize;
    (void)pSrcRequest;
    (void)ulSrcRequestJFIFSize;
    (void)lSrcRequestLines;
    (void)plDesStripHeight;
    return qxUnsupportedExport(__func__, pNi, true, pSrc, true, pStatus);
}

}  // extern "C"
