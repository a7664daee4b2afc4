/*
 * CDCCommon.cpp - small services shared by the crop-deskew engine, the
 * carrier-sheet layer and the output stage: the two allocation wrappers
 * (library allocators with flags 0: no zero fill) and the channel order
 * lookup that turns a channel count and a sequence code into the byte
 * positions of red, green, blue and alpha inside a pixel (coGetChannelPositions
 * clears all four first).
 */
#include "core/Public.h"
#include "cropdeskew/CDCEngine.h"

static constexpr const char kLogSource[] = "CDCCommon";

void *cdcAllocateMemoryInternal(void *pOld, int32_t size) {
    if (size < 0) return nullptr;
    return AllocateMemoryInternal(pOld, static_cast<size_t>(size), 0);
}

void *cdcAllocateMemory(void *pOld, int32_t size) {
    if (size < 0) return nullptr;
    return AllocateMemory(pOld, static_cast<size_t>(size), 0);
}

int cdcGetRGBChannelSequence(int nChannels, int nChannelSeq, int32_t *pnPos) {
    QXLOG(QXLOG_L6, "In\n");
    if ((nChannels != 1 && nChannels != 3 && nChannels != 4) || static_cast<unsigned>(nChannelSeq) >= 6u ||
        pnPos == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        QXLOG(QXLOG_L6, "Out\n");
        return -2;
    }
    for (int i = 0; i < nChannels; ++i) pnPos[i] = i;
    if (nChannels != 1) {
        static constexpr int32_t kPos[6][4] = {
            {0, 1, 2, 0}, {0, 1, 2, 0}, {0, 1, 2, 3}, {2, 1, 0, 0}, {2, 1, 0, 3}, {1, 2, 3, 0},
        };
        for (int i = 0; i < 4; ++i) pnPos[i] = kPos[nChannelSeq][i];
    }
    QXLOG(QXLOG_L6, "Out\n");
    return 1;
}

int32_t coGetChannelPositions(int32_t lBytesPerPixel, int32_t lChannelSeq, int32_t pos[4]) {
    if (pos == nullptr) return cdcGetRGBChannelSequence(lBytesPerPixel, lChannelSeq, pos);
    pos[0] = pos[1] = pos[2] = pos[3] = 0;
    return cdcGetRGBChannelSequence(lBytesPerPixel, lChannelSeq, pos);
}
