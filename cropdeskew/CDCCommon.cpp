/*
 * CDCCommon.cpp - small services shared by the crop-deskew engine, the
 * carrier-sheet layer and the output stage: the two allocation wrappers
 * (library allocators with flags 0: no zero fill) and the channel order
 * lookup that turns a channel count and a sequence code into the byte
 * positions of red, green, blue and alpha inside a pixel (coGetChannelPositions
 * clears all four first), the upright streak columns of an edge map that
 * the skew estimate and the border searches pass over, and the rows down to
 * a little past the rough document box that the streak marks read.
 */
#include <algorithm>

#include "core/Public.h"
#include "core/QXBlock.h"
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

// Streaks of the scanner (dust on the glass) are upright columns of edge
// points from the first rows of the scan to its last, whatever the
// document's skew. A column that has luminance edges within one column in
// half the rows of the first and of the last 0.15 inch of its H rows is taken
// for a streak: a document edge holds one column for about 1/tan(skew) rows
// only, and reaches both bands at one column only when it spans the whole
// scan at 0 degrees. Where the document covers a band the streak is not
// known and no column is marked. A map too short for two bands marks none.
// With bFaint a streak a few levels off the backing is marked too: it makes
// edge points in only some rows, so a third of the rows of each band is
// enough. Callers pass over these marks on leaning lines only, as over the
// others.
// Callers pass the rows down to cdcRowsToBoxBottom as H: the last band then
// lies on the backing just below the document, which a strip ending a
// little further down holds as its whole page does (a band at the map's own
// end read other rows of backing, and a streak whose edge points fill about
// half of them was marked in one and not in the other).
// Returns false only when the counts cannot be allocated.
bool cdcMarkStreakColumns(const uint8_t *pEdge, size_t nStride, int32_t W, int32_t H, int32_t R, uint8_t byEdgeMask,
                          uint8_t *pbyStreak, bool bFaint) {
    constexpr uint8_t kEdgeBits = 0xC0;  // luminance edges; not the background and colour flags
    std::fill(pbyStreak, pbyStreak + W, uint8_t{0});
    const int32_t nBand = std::max(4, cdcRnd(0.15 * R));
    if (H < 4 * nBand || W < 1) return true;
    QXBlock countBlock(qxMulSize(2 * static_cast<size_t>(W), sizeof(int32_t)));
    if (!countBlock.ok()) return false;
    int32_t *countTop = countBlock.get<int32_t>(), *countBottom = countTop + W;
    std::fill(countTop, countTop + 2 * static_cast<size_t>(W), 0);
    const int32_t share = bFaint ? 3 : 2;  // 1/share of the band's rows
    for (int32_t k = 0; k < nBand; ++k) {
        const uint8_t *rowT = pEdge + static_cast<size_t>(1 + k) * nStride;
        const uint8_t *rowB = pEdge + static_cast<size_t>(H - 2 - k) * nStride;
        // A faint streak's edge wanders by a column from row to row.
        auto near = [&](const uint8_t *row, int32_t x) {
            return ((row[std::max(x - 1, 0)] | row[x] | row[std::min(x + 1, W - 1)]) & byEdgeMask & kEdgeBits) != 0;
        };
        for (int32_t x = 0; x < W; ++x)
            countTop[x] += near(rowT, x), countBottom[x] += near(rowB, x);
    }
    for (int32_t x = 0; x < W; ++x) pbyStreak[x] = share * countTop[x] >= nBand && share * countBottom[x] >= nBand;
    return true;
}

int32_t cdcRowsToBoxBottom(const CDCInfo &in) {
    const int32_t H = in.SampleHeight;
    if (in.nDocPos_Bottom < 0 || in.nDocPos_Bottom >= H) return H;
    return std::min(H, in.nDocPos_Bottom + 1 + static_cast<int32_t>(0.3 * in.SampleResolution + 0.5));
}
