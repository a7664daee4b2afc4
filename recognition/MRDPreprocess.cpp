/*
 * MRDPreprocess.cpp - finding the zone on a 200-dpi page.
 *
 * This build has no zone finder: every page reports its lines as not found,
 * so that the pipeline ends with "MRD First Line fail." and releases what it
 * holds.
 */
#include "recognition/MRDLib.h"

static constexpr const char kLogSource[] = "MRDPreprocess";

int32_t MRDPreprocessImage(const uint8_t *image, int32_t width, int32_t height, int32_t resolution, int32_t mode,
                           uint8_t **pBinary, uint8_t **pGray, int32_t *pStripW, int32_t *pStripH, MRDINFO *info,
                           uint8_t **pDeskewed, int32_t *pDeskewedW, int32_t *pDeskewedH, int32_t *lineValues,
                           uint8_t cardSize) {
    (void)image, (void)width, (void)height, (void)resolution, (void)mode, (void)lineValues, (void)cardSize;
    if (pBinary) *pBinary = nullptr;
    if (pGray) *pGray = nullptr;
    if (pDeskewed) *pDeskewed = nullptr;
    if (pStripW) *pStripW = 0;
    if (pStripH) *pStripH = 0;
    if (pDeskewedW) *pDeskewedW = 0;
    if (pDeskewedH) *pDeskewedH = 0;
    if (info)
        for (MRDLINE &l : info->line) l.first = l.last = -1;
    MRDLOG("MRD zone finder not available.\n");
    return MRD_ERR_NOTFOUND;
}
