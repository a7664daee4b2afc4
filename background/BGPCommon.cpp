/*
 * BGPCommon.cpp - position tables and channel positions of background
 * processing.
 *
 * A position table maps every index of a destination (a reduced or enlarged
 * image) onto the source index it reads, in fixed point with F fraction bits:
 * a running value starts at half a unit and grows by
 * (source resolution << F) / destination resolution per entry. P copies of
 * the first and the last entry pad the table on either side, so that reads
 * up to P outside the destination need no test.
 */
#include <algorithm>

#include "background/BGPPrivate.h"
#include "core/Public.h"

static constexpr const char kLogSource[] = "BGPCommon";

int32_t bgpGetPosition(int32_t *pTable, int32_t lDstResolution, int32_t lSrcResolution, int32_t lDstCount,
                       int32_t lSrcCount, int32_t lPadding, int32_t lFractionBits) {
    QXLOG(QXLOG_L6, "In\n");
    if (!pTable || lDstResolution < 1 || lSrcResolution < 1 || lDstCount < 1 || lSrcCount < 1 || lPadding < 0 ||
        lFractionBits < 1 || lFractionBits > 30) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return -2;
    }
    if (lDstResolution == lSrcResolution && lDstCount == lSrcCount) {
        for (int32_t i = 0; i < lDstCount; ++i) pTable[i] = i;
    } else {
        const int64_t step = (static_cast<int64_t>(lSrcResolution) << lFractionBits) / lDstResolution;
        int64_t running = int64_t{1} << (lFractionBits - 1);
        for (int32_t i = 0; i < lDstCount; ++i, running += step)
            pTable[i] = static_cast<int32_t>(std::min<int64_t>(running >> lFractionBits, lSrcCount - 1));
    }
    for (int32_t i = 1; i <= lPadding; ++i) {
        pTable[-i] = pTable[0];
        pTable[lDstCount - 1 + i] = pTable[lDstCount - 1];
    }
    QXLOG(QXLOG_L6, "Out\n");
    return 1;
}

int32_t bgpGetRGBChannelSequence(int32_t lChannels, int32_t lChannelSeq, int32_t *pPositions) {
    QXLOG(QXLOG_L6, "In\n");
    if (!pPositions || (lChannels != 1 && lChannels != 3 && lChannels != 4) || lChannelSeq < 0 || lChannelSeq > 5 ||
        (lChannels == 3 && lChannelSeq == 5)) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return -2;
    }
    for (int32_t i = 0; i < lChannels && i < 4; ++i) pPositions[i] = i;
    if (lChannels >= 3) {
        static constexpr int32_t kPositions[6][4] = {{0, 1, 2, 0}, {0, 1, 2, 0}, {0, 1, 2, 3},
                                                     {2, 1, 0, 0}, {2, 1, 0, 3}, {1, 2, 3, 0}};
        std::copy(kPositions[lChannelSeq], kPositions[lChannelSeq] + 4, pPositions);
    }
    QXLOG(QXLOG_L6, "Out\n");
    return 1;
}
