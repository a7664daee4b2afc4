/*
 * frame.h - the frame that every exported image function shares: the map
 * from internal result codes to message and status codes, the checked
 * region size of NIDATA, the input log lines, and the refusal of exports
 * whose worker is not available.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/Public.h"

// Maps a module's internal result code to the message code and, through
// pStatus when given, the status code.
int32_t qxMapInternal(int64_t code, int64_t *pStatus);

// Number of bytes from the buffer start to the end of the region NIDATA
// describes, (y + Line - 1) * BytesPerLine + ((x + Pixel) * BitsPerPixel + 7) / 8;
// nothing when Line or Pixel is 0 or the size does not fit.
std::optional<size_t> qxRegionBytes(const NIDATA *pNi);
// Offset of the region's first byte, y * BytesPerLine + (x * BitsPerPixel + 7) / 8.
std::optional<size_t> qxRegionOffset(const NIDATA *pNi);

// The NIDATA input lines of the frame; `cropFields` adds the crop-deskew and
// JPEG lines.
void qxLogNidataIn(const char *func, const NIDATA *pNi, bool cropFields);

// The frame's input dump: the buffer up to the region's end (x + Pixel by
// y + Line, stride BytesPerLine, ScanMode without bit 7) under `name`. Only
// when the mode's depth matches BitsPerPixel, so that the dump never reads
// past the region the record describes.
void qxDumpInput(const char *name, const void *pSrc, const NIDATA *pNi);

// Writes the status when the pointer is given; returns the message.
inline int32_t qxResult(int32_t message, int64_t status, int64_t *pStatus) {
    if (pStatus) *pStatus = status;
    return message;
}

// The frame of an export whose worker this build does not provide: entry
// line, pointer checks, memory probe, input lines and dump, then
// (ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED).
int32_t qxUnsupportedExport(const char *func, const void *pNi, bool needsNi, const void *pSrc, bool needsSrc,
                            int64_t *pStatus);
