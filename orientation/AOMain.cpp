/*
 * AOMain.cpp - entry points of the orientation engine and the region
 * recogniser. The page pipeline in front of the recogniser is not built
 * yet: DetectAngle reports the function as unsupported.
 */
#include "orientation/orientation.h"

int32_t DetectAngle(const uint8_t *, int32_t *pAngle, int32_t, int32_t, int32_t, int32_t, int32_t,
                    int32_t *, int32_t *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    if (pAngle) *pAngle = 0;
    return -4;
}

int32_t AONoOp() { return 0; }

namespace {

int32_t PeakOf(const int32_t *votes) {
    int32_t best = 0;
    for (int32_t i = 1; i < 360; ++i)
        if (votes[i] > votes[best]) best = i;
    return best;
}

}  // namespace

int32_t AORecognizeRegion(int32_t nAngle, const AOCharCandidate *pCandidates, int32_t nCandidates,
                          const KTContour *pComponents, int32_t nComponents, int32_t nThreshold, int32_t *pnTraceX,
                          int32_t *pnTraceY, int32_t *pnTurnX, int32_t *pnTurnY, const AOContourTemplate *pTemplates,
                          int32_t *pnVotes, int32_t *pAngle) {
    if (pnVotes == nullptr || pAngle == nullptr) return 0;
    const bool known = nAngle >= 0 && nAngle < 360;
    if (known && nCandidates >= 1 && pCandidates != nullptr && pTemplates != nullptr) {
        const int32_t up = (360 - nAngle) % 360, down = (up + 180) % 360;
        const int32_t r = AORecognizeContourPositions(nAngle, up, down, (up + 270) % 360, (up + 90) % 360,
                                                      pCandidates, nCandidates, nThreshold, pnTraceX, pnTraceY,
                                                      pnTurnX, pnTurnY, pTemplates, pnVotes);
        if (r == 0) {
            const int32_t peak = PeakOf(pnVotes);
            for (int32_t a : {up, down})
                if (pnVotes[a] > nThreshold && peak == a) {
                    *pAngle = a;
                    return 1;
                }
        }
    }
    if (pComponents != nullptr && nComponents > 0)
        AORecognizeSets(pComponents, nComponents, known ? static_cast<double>(nAngle) : -1.0, pnVotes, nThreshold);
    const int32_t best = PeakOf(pnVotes);
    if (pnVotes[best] > nThreshold) {
        *pAngle = best;
        return 1;
    }
    return 0;
}
