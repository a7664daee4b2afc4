/*
 * cropoutput.h - what the rest of the library may call of the crop-deskew
 * output stage and edge clean-up.
 *
 * The crop-deskew engine plans the output of a page side; the read-out
 * (QXReadCDCImage_2D) builds it (cdcGetOutputImage), erodes its dark borders,
 * asks for cut corners and refreshes the side's scanner-background values.
 * Edge clean-up reaches the whole-image steps and the fixed-margin fill. The
 * stage's own steps are in coPrivate.h. Results follow the module's convention: 1 success,
 * 2 / 102 / 103 / 106 successes that did nothing or fell back to the whole
 * image, -2 wrong arguments, -4 not supported, -7 empty output, -9 memory,
 * -102 no output wanted.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/quenderlux_types.h"
#include "cropdeskew/CDCRecords.h"
#include "cropdeskew/cropdeskew.h"

/* ---- Output window and image -------------------------------------------- */

// Builds the rotated, cropped, resampled output of the side into pDst
// (OutHeight lines of lDstBytesPerLine bytes; may be the strip's first row),
// with the output mask in CDCOut and the optional IR output.
int32_t cdcGetOutputImage(CDCBackgroundInfo *pBg, CDCIn *pIn, CDCInfo *pInfo, CDCDocInfo *pDocInfo, CDCOut *pOut,
                          const uint8_t *const *ppSrc, uint8_t *pDst, long lBitsPerChannel, long lSrcChannels,
                          long lSrcChannelSeq, long lDstChannels, long lDstChannelSeq, long lSrcWidth,
                          long lSrcHeight, long lSrcBytesPerLine, long lDstBytesPerLine, uint8_t *pbyDstImagePadVal,
                          int32_t *pnDoPadDocBGColor, const uint8_t *pIRSrc, uint8_t *pIRDst,
                          long lIRSrcBytesPerLine, long lIRDstBytesPerLine, uint8_t *pbyIRDstImagePadVal);


// Grows (or reuses) a buffer that crosses the API so that it holds at least
// `size` bytes: AllocateMemory on *ppBuffer. False, with *ppBuffer kept, when
// the size overflowed or memory is short.
bool coEnsureOutputBuffer(uint8_t **ppBuffer, std::optional<size_t> size);

/* ---- Read-out of a page side (CDCReadOut) ------------------------------- */

// The read-out of a page side: builds the cropped, deskewed output of the
// side planned by the last strip call into pDst, keeps the requested lines
// as the side's next strip top and empties the page records.
int QXReadCDCImage_2D(const uint8_t *const *pSrc, const uint8_t *const *pSrcReq, uint8_t *pDst, long *plDstImagePadVal,
                      long lDepth, long nChannels, long lSrcChannelSeq, long lDstChannelSeq, long lSrcWidth,
                      long lSrcHeight, long lSrcHeightReq, long lSrcBytesPerLine, long lDstBytesPerLine,
                      const uint8_t *pIRSrc, const uint8_t *pIRSrcReq, uint8_t *pIRDst, uint8_t *pbyIRDstImagePadVal,
                      long lIRSrcBytesPerLine, long lIRDstBytesPerLine, long *plDoPadDocBGColor,
                      long *plDetectedDocType, long *plDstWidth, long *plDstHeight, long *plHaveCutCorners);


/* ---- Whole-image steps (CDCWholeImage, CDCFills) ----------------------- */

// Erodes the dark borders of a finished document image in place; the edge
// widths (inches, top, left, right, bottom) are limited to 0.02 .. 0.5.
int QXEdgeClean(long nAdaptiveMode, long nStrong, uint8_t *pImage, long lDepth, long nChannels, long lChannelSeq,
                long lWidth, long lHeight, long lBytesPerLine, long lXResolution, long lYResolution,
                const uint8_t *pIRImage, long lIRBytesPerLine, double dTop, double dLeft, double dRight,
                double dBottom);
// Finds a document of known size: mode 0 the laminated document of the four
// sizes, 1 the Taiwan ID card, 3 the card with its border, 2 no search. The
// rectangle is the whole image unless a document was found; every output
// pointer that is given is written on every path.
int QXLaminatorFixedSize(const uint8_t *pImage, long lDepth, long nChannels, long lChannelSeq, long lWidth,
                         long lHeight, long lBytesPerLine, long lXResolution, long lYResolution, long lReserved,
                         long *plDoGetDoc, long *plDocType, long *plX, long *plY, long *plSizeX, long *plSizeY,
                         long lClamp, long lMode, double dDocLong, double dDocShort, double dDocBorderL,
                         double dDocBorderS);

// Fills the cut or rounded corners of a card-sized image in place (lType 0
// cut, 1 round, 2 either); 2 when the image is not card-like.
int QXFillCorner(int lType, long lFillFixedShape, uint8_t *pImage, long nBitsPerChannel, long nChannels,
                 long lChannelSeq, long lWidth, long lHeight, long lBytesPerLine, long lResolutionX, long lResolutionY,
                 double dRangeTopLeft, double dRangeTopRight, double dRangeBottomLeft, double dRangeBottomRight,
                 const long *pFillColour);

/* ---- Fixed-margin edge fill ----------------------------------------------- */

// Copies the packed page into pDst (unless they are the same buffer) and
// paints the four margins of pNi->OutImage.Edge with the output's fill value.
// 0, or ERR_LOWMEMORY with QS_BADPOINTER for a null destination.
int32_t EdgeCleanupFixMode(const uint8_t *pSrc, uint8_t *pDst, const NIDATA *pNi, int64_t *plStatus);
