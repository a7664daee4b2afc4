/*
 * M2SLib.h - what the entry layer's two files share: the output plan of
 * each side, the driver result map, and the read-out core.
 */
#pragma once

#include <cstdint>

// The output size planned by the strip steps, one record per side, each
// with the serial of the step that planned it. The engine holds the plan
// of the last side stepped only, so a read-out takes that side's record
// while its serial is the engine's, and uses it up. 1 with the size, 0 no
// plan (none made, or used up, or replaced by the other side's steps).
int32_t m2sGetPlan(int32_t *pSide, int64_t *pW, int64_t *pH);
// Records side's plan as a strip step does and makes it the engine's.
void m2sSetPlan(int32_t side, int64_t w, int64_t h);
// No plan is held any more (a read-out used it, or a step failed).
void m2sClearPlan();
// Before a single-side read-out sizes its output: with the lines the strip
// step asked for handed, plans the side again on strip and lines from the
// records kept before the step (a page that is no carrier sheet, outside
// merge mode). 1 with the new size in *pW x *pH, 0 when the step's plan
// stays.
int32_t m2sReplanWithRequest(const uint8_t *const *pSrc, int64_t lSrcHeight, const uint8_t *const *pSrcReq,
                             int64_t lSrcHeightReq, const uint8_t *pIRSrc, const uint8_t *pIRSrcReq,
                             int64_t lIRSrcBytesPerLine, int64_t *pW, int64_t *pH);
// The same for a side of a merged carrier sheet, whose step stored the side
// and planned the merge: the side is stored again from strip and lines and
// the merge planned again. 1 with the new plan's size (the front alone: its
// stored side's), 0 when the step's stored side and plan stay.
int32_t m2sReplanMergedWithRequest(const uint8_t *const *pSrc, int64_t lSrcHeight, const uint8_t *const *pSrcReq,
                                   int64_t lSrcHeightReq, int64_t *pW, int64_t *pH);
// An extra crop that widens the output by at least 0.06 inch (0.04 inch at
// the sides) shrinks a larger edge fill by 0.02 inch, never below 0.02 inch.
void m2sAdjustEdgeFill(int64_t unit, int64_t extraT, int64_t extraL, int64_t extraR, int64_t extraB, int64_t *fillT,
                       int64_t *fillL, int64_t *fillR, int64_t *fillB);
// Driver result to message code; writes the status.
int32_t m2sMapDriverResult(int32_t r, int64_t *plStatus);

// One read-out: the stored (W0, H0) image of the driver read into *pDst and
// laid out at the output size.
struct M2SReadArgs {
    bool merged;
    const uint8_t *const *pSrc;
    const uint8_t *const *pSrcReq;
    int64_t srcBits, srcSeq, W, H, Hreq, srcBpl;
    const uint8_t *pIRSrc, *pIRSrcReq;
    int64_t irSrcBpl;
    int32_t depth;
    int64_t dstSeq;
    bool wantIR;
    int32_t fixed;
    int64_t reqW, reqH;
    int64_t W0, H0;
};
struct M2SReadResult {
    int32_t msg;
    int64_t status;
    bool failed;
    bool wroteIR;
    int64_t outW, outH, outStride, docType;
};
int32_t m2sReadOutCore(const M2SReadArgs &sp, uint8_t **pDst, uint8_t **pIRDst, M2SReadResult *res);
