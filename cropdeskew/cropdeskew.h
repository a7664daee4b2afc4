/*
 * cropdeskew.h - what the rest of the library may call of the crop-deskew
 * engine: the strip analysis, the bad-pixel repair, a few helpers its peers
 * share, and (in CDCRecords.h) the page records with the control state and
 * stages that the carrier layer, the output stage and the pipeline layer
 * call.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropdeskew/CDCRecords.h"

/* ---- Strip analysis ------------------------------------------------------- */

// Analyses one strip of a page side (from the page's first line) and plans
// its output: 1 planned, 2 / 102 no usable document, -102 empty plan, below
// 1 failure. Every non-null output is written on every path.
int QXCropDeskewCont_2D(const CDCContParam *pParam, const CDCContSideParam *pSideParam, const uint8_t *const *pSrc,
                        long lDepth, long nChannels, long lChannelSeq, long lSrcWidth, long lSrcHeight,
                        long lSrcBytesPerLine, long lXResolution, long lYResolution, const uint8_t *pIRImage,
                        long lIRBytesPerLine, CDCBadPixelReport *pBadPixelReport, float *pfSkewedAngle,
                        long *plSrcRequestLines, long *plOriginX, long *plOriginY, long *plDstWidth,
                        long *plDstHeight);

/* ---- The plan redone with the requested lines (CDCReplan) ----------------- */

// The settings a strip call ran with, as handed to QXCropDeskewCont_2D.
struct CDCReplanCall {
    CDCContParam param;
    CDCContSideParam side;
    long nChannels, lChannelSeq, lSrcWidth, lSrcBytesPerLine, lXResolution, lYResolution, lIRBytesPerLine;
};
// Before a strip call: empties the page records (as the call does first)
// and keeps a copy of them with the call's settings. 1 kept, 0 not (the
// read-out then keeps the strip's plan).
int cdcKeepStripState(const CDCReplanCall *pCall);
// After the strip call: the lines it asked for (the copy is dropped without).
void cdcNoteStripPlan(long lRequestLines);
// Before a read-out sizes its output: with the lines the strip asked for
// handed, plans the page again on strip and lines from the kept copy. 1 with
// the new size in *plDstWidth x *plDstHeight, 0 when the strip's plan stays.
// The copy is dropped either way.
int cdcReplanWithRequest(const uint8_t *const *ppSrc, long lSrcHeight, const uint8_t *const *ppSrcReq,
                         long lSrcHeightReq, const uint8_t *pIRSrc, const uint8_t *pIRSrcReq, long lIRBytesPerLine,
                         long *plDstWidth, long *plDstHeight);
// The same with another analysis than the strip call's (a layer that runs
// the engine's strip analysis inside its own): `analysis` analyses `lLines`
// rows (and their infrared plane) as the kept call did and answers 1 with
// the planned size.
using CDCReplanAnalysis = int (*)(void *pContext, const uint8_t *const *ppRows, long lLines, const uint8_t *pIR,
                                  long *plDstWidth, long *plDstHeight);
int cdcReplanWithRequestBy(CDCReplanAnalysis analysis, void *pContext, const uint8_t *const *ppSrc, long lSrcHeight,
                           const uint8_t *const *ppSrcReq, long lSrcHeightReq, const uint8_t *pIRSrc,
                           const uint8_t *pIRSrcReq, long lIRBytesPerLine, long *plDstWidth, long *plDstHeight);
// Drops the kept copy (the engine's full reset does too).
void cdcDropStripState();
// After a re-plan whose analysis read the side out itself (a merged carrier
// sheet's side is stored inside its step): keeps the handed lines as the
// side's next-page top, as a read-out with those lines does, and counts the
// side's last bottom positions from their end. `lLines` is capped as the
// re-plan caps it. 1 done, below 1 as cdcSetTopImageNext fails.
int cdcKeepReplanLinesAsNextTop(const uint8_t *const *ppSrcReq, long lLines, long lSrcWidth, long lSrcBytesPerLine,
                                long nChannels);

// Line pointer tables of a contiguous strip and of the requested lines
// below it, for the contiguous twins of the row-pointer read-outs.
struct CDCFlatStrip {
    QXBlock rows, reqRows;
    const uint8_t *const *ppSrc = nullptr;
    const uint8_t *const *ppSrcReq = nullptr;
    long lSrcHeightReq = 0;
};
// Builds the tables of `lines` strip lines and `reqLines` requested lines,
// `bpl` bytes apart. A requested-lines buffer without lines, or lines
// without a buffer, is dropped with a warning. 1, -2 for a missing strip,
// -9 when a table cannot be allocated; the log lines carry `source` and
// `func`, the caller's.
int cdcTableFlatStrip(CDCFlatStrip *pStrip, const uint8_t *pSrc, const uint8_t *pSrcReq, long lines, long reqLines,
                      long bpl, const char *source, const char *func);

/* ---- Bad-pixel repair of a finished image (CDCFlatTwins) ----------------- */

// Repairs the columns of defective sensor pixels into pDst (in place when
// pDst is pSrc[0]) and reports how many it found.
int QXFillBadPixel_2D(long lAdaptiveMode, uint8_t byRegionThr, const uint8_t *const *pSrc, uint8_t *pDst,
                      long nBitsPerChannel, long nChannels, long lChannelSeq, long lWidth, long lHeight,
                      long lSrcBytesPerLine, long lDstBytesPerLine, long lResolutionX, long lResolutionY,
                      long *plBadPixelsCount);

/* ---- Helpers shared with the output stage and the carrier layer --------- */

// Releases a record field's block, logging "Free memory-<label>" first, and
// clears the pointer. Needs the file's kLogSource.
#define CDC_FREE(field, label)                                                                    \
    do {                                                                                          \
        if ((field) != nullptr) {                                                                 \
            QXLOG(QXLOG_L9, "In: Free memory-" label "=%p\n", static_cast<void *>(field));        \
            FreeMemoryInternal(field);                                                            \
            (field) = nullptr;                                                                    \
        }                                                                                         \
    } while (0)

// A size as the "AllocatedSize=%u" log lines print it (0xFFFFFFFF when it
// overflowed or does not fit).
inline uint32_t cdcLogSize(std::optional<size_t> size) {
    return size && *size <= 0xFFFFFFFFu ? static_cast<uint32_t>(*size) : 0xFFFFFFFFu;
}

// Byte positions of R, G, B and the fourth channel inside a pixel of 1, 3 or
// 4 bytes for channel-sequence code 0..5; pos[] is cleared first. 1, or -2
// for anything else.
int32_t coGetChannelPositions(int32_t lBytesPerPixel, int32_t lChannelSeq, int32_t pos[4]);
// Output rotation snapped to 0, 90, 180 or 270 degrees.
int32_t coSnapRotation(long lOutputRotation);

// The carrier-sheet flag of the page in progress (non-zero: the page is a
// carrier sheet), which the output stage reads. The carrier layer publishes
// where it keeps the flag; with none published it reads 0.
void cdcSetCarrierSheetFlagSource(const int32_t *pFlag);
int32_t cdcGetCarrierSheetFlag();
