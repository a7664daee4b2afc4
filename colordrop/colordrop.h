/*
 * colordrop.h - what the rest of the library may call of colour dropout and
 * tone: the dropout and keep dispatchers, custom multi-colour dropout,
 * automatic colour dropout, the document and photo gray tone, automatic
 * colour detection and the MultiStream output list.
 *
 * The workers answer with the library's message codes (0 or an ERR_ value)
 * and write the status where their declaration says so. Pixel layouts: the
 * callers have checked that InImage.ScanMode (bit 7 cleared) and
 * InImage.BitsPerPixel agree (2 / 8, 4 / 24, 8 or 16 / 32); rows of the source
 * lie InImage.BytesPerLine bytes apart. Outputs are packed.
 *
 * The stages the module's own sources and tests use are in CDLib.h.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/quenderlux_types.h"

/* ---- Module settings ----------------------------------------------------- */

// The model-variant flag of the library, handed in by the API layer before a
// photo-gray or automatic-dropout run (it changes the photo-gray thresholds).
void cdSetModelVariant(int32_t variant);

/* ---- Entries ------------------------------------------------------------- */

// Gray or 1-bit page of a colour page with one colour dropped (drop) or
// singled out (keep), into the caller's buffer pDst (Pixel x Line gray, or
// BW.BytesPerLine x Line 1-bit). Status always written.
int64_t DoAdvColorDrop(const uint8_t *pSrc, uint8_t *pDst, NIDATA *pNi, int64_t *pStatus);
int64_t DoAdvColorKeep(const uint8_t *pSrc, uint8_t *pDst, NIDATA *pNi, int64_t *pStatus);

// Up to three custom colours of the list dropped in one call into *ppDst.
int64_t DoAdvColorDrop_CustomMode(const uint8_t *pSrc, uint8_t **ppDst, CUSTOMCOLORSTRUCTURE *pCustomColorStructure,
                                  NIDATA *pNi, int64_t *pStatus);

// Automatic colour dropout (fast nMode 2, quality 0) into *ucppDesImg, which
// is allocated (AllocateMemory, zero-filled) when null.
int32_t AutoColorDropout_Main(const uint8_t *ucpSrcImg, int32_t iW, int32_t iH, const uint8_t *ucpIRImg,
                              int32_t lBytesPerLine, int32_t iW2, int32_t iH2, uint16_t usR, int32_t nColorFilter,
                              int32_t nMode, const uint8_t *ucpInputColor, uint8_t **ucppDesImg, uint32_t *plOutWidth,
                              uint32_t *plOutHeight, NIDATA *pNi, int64_t *pStatus);

// Document gray tone of a gray or colour page into dst (Pixel x Line).
// 0, ERR_LOWMEMORY, ERR_BADVALUE for missing buffers or an empty page.
int32_t GrayDocument(const uint8_t *src, uint8_t *dst, NIDATA *pNi, uint16_t percent, int32_t brightness,
                     int32_t contrast, uint16_t gamma, int32_t autoContrast);

// Photo-mode enhancement of a packed 8-bit page; output may equal input, and
// the input is rewritten with the mapped page. 0, 1 when memory runs out, 2
// for an empty page or missing buffers.
int32_t PhotoGray(uint8_t *output, uint8_t *input, uint64_t width, uint64_t height);

// The renderings AutoColor hands a page without colour to, given by its
// caller: the gray-quality and the threshold exports (GrayQuality and
// lThreshold, which code their own results).
struct AutoColorRenderers {
    int32_t (*gray)(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, int64_t *pAutoContrast,
                    int64_t *pStatus);
    int32_t (*threshold)(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus);
};

// Colour or not of a 24-bit page; renders a page without colour into *ppDst
// (through `render`'s gray or threshold, or Color2BW) as OutMode asks.
// Without renderers, as without an output buffer, it only decides.
int32_t AutoColor(const uint8_t *pSrc, uint8_t **ppDst, NIDATA *pNi, int32_t colorThreshold, int64_t *pStatus,
                  const AutoColorRenderers *render = nullptr);

// Replaces the MultiStream list by the images of one page; the status ends as
// the number of images queued, or a QS_ code.
int32_t MultiStreamProcess(const uint8_t *pSrc, void *unused, NIDATA *pNi, int64_t *pStatus);

// Hands out the first queued image whose kind shares a bit with
// OutImage.OutMode (OutMode 0: the head, and OutMode becomes its kind) into
// *pDes, grown with AllocateMemory. 0 with the status the number still
// waiting; ERR_BADVALUE / QS_BADSETTING when no such kind is queued;
// ERR_LOWMEMORY / QS_LOWMEMORY (the node stays); ERR_NODATA / QS_BADSETTING
// when nothing is queued.
int32_t msTakeOutputImage(unsigned char **pDes, NIDATA *pNi, int64_t *pStatus);
// True while the MultiStream list holds images.
bool msHasOutput();
// Releases the nodes of the MultiStream output list and clears its head.
void msFreeOutputList();


/* ---- Pixel layout of a colour source ------------------------------------- */

// Colour page to packed gray (Pixel x Line) by OutImage.Gray.ColorFilter, rows
// of the source InImage.BytesPerLine apart; 8-bit sources are copied row by
// row. Writes OutImage.ImageWidth and ImageHeight. Color2Gray's result.
int32_t cdColor2Gray(uint8_t *dst, const uint8_t *src, NIDATA *pNi);
