/*
 * threshold.h - the dynamic threshold engine: binarisation of 8-bit gray and
 * 24/32-bit colour pages by locally adaptive thresholds.
 *
 * What the rest of the library calls: the entry DoScanEye (the threshold
 * export and background processing), which hands BW.Mode 10 to the
 * region-classifying variant DoScanEye2. That variant and the stages of both
 * engines are the module's own (threshold/ThresholdPrivate.h).
 *
 * The engine keeps process-wide state without a lock (the background band,
 * the dynamic level, the fill state): two dynamic thresholds must not run at
 * the same time in one process.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/quenderlux_types.h"

/* ---- Entries ------------------------------------------------------------ */

// Binarises the page pSrc (InImage of pNi: 8-bit gray, 24-bit RGB, 32-bit
// RGBA/ARGB) into the caller's 1-bit buffer pDst of InImage.Line rows of
// OutImage.BW.BytesPerLine bytes (1 bits white). BW.Mode 10 hands the call to
// DoScanEye2. DynamicLevel 0 takes the device default (product setting 40)
// and is written back; BW.BytesPerLine 0 becomes Pixel / 8. Writes
// OutImage.ImageWidth and ImageHeight. pDst may equal pSrc. nLines is not read.
// Returns 0, ERR_NOTSUPPORT (Channels 4 or more: QS_BITSUNSUPPORTED),
// ERR_LOWMEMORY (QS_LOWMEMORY), ERR_BADVALUE (a null pNi, pSrc, or pDst while
// OutMode asks for the 1-bit result: QS_BADPOINTER; an empty page or a stride
// shorter than a row: QS_ILLEGALDATA), or DoScanEye2's result. The status is
// written only on failure.
int32_t DoScanEye(uint8_t *pDst, const uint8_t *pSrc, NIDATA *pNi, uint32_t nLines, int64_t *pStatus,
                  int32_t flag);

// DoScanEye (block engine, flag 0) with its decisions as bytes: pixel x of
// row y of pMask (InImage.Line rows of maskStride bytes, at least
// InImage.Pixel; not overlapping pSrc) becomes `light` where DoScanEye's
// 1-bit result would have its bit set and `dark` where clear, for every
// pixel of the row, also those past 8 x BW.BytesPerLine. The record is
// written as DoScanEye writes it (ImageWidth 8 x BW.BytesPerLine); no
// "dynamic_bw.tif" dump. BW.Mode 10 is refused (ERR_NOTSUPPORT,
// QS_MODEUNSUPPORTED); otherwise the results of DoScanEye.
int32_t DoScanEyeBytes(uint8_t *pMask, size_t maskStride, uint8_t light, uint8_t dark, const uint8_t *pSrc,
                       NIDATA *pNi, int64_t *pStatus);
