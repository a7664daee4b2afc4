/*
 * M2SLib.h - what the entry layer's two files share: the stored output size
 * of the last strip step, the driver result map, and the read-out core.
 */
#pragma once

#include <cstdint>

void m2sGetStoredSize(int64_t *pW, int64_t *pH);
void m2sSetStoredSize(int64_t w, int64_t h);
// An extra crop that widens the output by at least 0.06 inch (0.04 inch at
// the sides) shrinks a larger edge fill by 0.02 inch, never below 0.02 inch.
void m2sAdjustEdgeFill(int64_t unit, int64_t extraT, int64_t extraL, int64_t extraR, int64_t extraB, int64_t *fillT,
                       int64_t *fillL, int64_t *fillR, int64_t *fillB);
// Driver result to message code; writes the status.
int32_t m2sMapDriverResult(int32_t r, int64_t *plStatus);

// One read-out: the stored (W0, H0) image of the driver read into *pDst and
// laid out at the output size.
struct M2SReadSpec {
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
    bool clearStored;
    bool wroteIR;
    int64_t outW, outH, outStride, docType;
};
int32_t m2sReadOutCore(const M2SReadSpec &sp, uint8_t **pDst, uint8_t **pIRDst, M2SReadResult *res);
