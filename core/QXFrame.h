/*
 * QXFrame.h - the primitives of the frame that the exports share, below
 * the API so that the workers of the pipeline layer take the same region,
 * input lines, dumps and exit line as the exports that call them. The
 * export shape itself (and the result maps) is api/frame.h.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/Public.h"

// Writes the status when the pointer is given; returns the message.
inline int32_t qxResult(int32_t message, int64_t status, int64_t *pStatus) {
    if (pStatus) *pStatus = status;
    return message;
}

/* ---- Region --------------------------------------------------------------- */

// Where the region an export reads starts: at column InImage.x of line
// InImage.y (Offset, the exports whose work takes the offset), or at the
// buffer's first byte with x and y not read (Buffer, the exports that take
// Pixel by Line from pSrc itself: the colour exports and Merge2Side). Every
// helper below measures the region from the same origin.
enum class QXOrigin { Offset, Buffer };

// Number of bytes from the buffer start to the end of the region NIDATA
// describes, (y + Line - 1) * BytesPerLine + ((x + Pixel) * BitsPerPixel + 7) / 8
// (x = y = 0 from the Buffer origin); nothing when Line or Pixel is 0 or the
// size does not fit.
std::optional<size_t> qxRegionBytes(const NIDATA *pNi, QXOrigin origin = QXOrigin::Offset);
// Offset of the region's first byte, y * BytesPerLine + (x * BitsPerPixel + 7) / 8.
std::optional<size_t> qxRegionOffset(const NIDATA *pNi, QXOrigin origin = QXOrigin::Offset);

// The checked region probe: MemoryAllocationTest (pSrc, 1, qxRegionBytes)
// with its result and status (written through pStatus when given). A region
// without a size (Pixel or Line 0, or too large) probes no byte of pSrc,
// only the allocator.
int32_t qxProbeRegion(const void *pSrc, const NIDATA *pNi, int64_t *pStatus, QXOrigin origin = QXOrigin::Offset);

// The geometry of a region that a worker may read.
struct QXRegion {
    size_t offset = 0;     // first byte, y * stride + (x * BitsPerPixel + 7) / 8
    size_t stride = 0;     // BytesPerLine
    size_t rowBytes = 0;   // packed bytes of one region row, (Pixel * BitsPerPixel + 7) / 8
    size_t bytes = 0;      // bytes up to the region's end (what the probe covers)
    int32_t width = 0, height = 0, bytesPerLine = 0;   // Pixel, Line, stride as the modules take them
};

// The checked region start. Fills *pRegion and returns true when Pixel and
// Line are at least 1, BytesPerLine holds the packed row, every row the
// worker reads (from the first byte, rowBytes a row, Line rows) lies inside
// the bytes the probe covers, and the sizes fit the modules' signed 32-bit
// arguments. Otherwise logs "Error!!Bad value: ..." under `func` and
// returns false; the export answers (ERR_BADVALUE, QS_ILLEGALDATA).
bool qxRegionStart(const char *func, const NIDATA *pNi, QXRegion *pRegion, QXOrigin origin = QXOrigin::Offset);

// Bits per pixel that a colour mode (bit 7 ignored) names: 1 for BW, 8 for
// gray, 24 for RGB, 32 for RGBA and ARGB, 0 for any other mode.
int32_t qxModeBits(uint8_t scanMode);

// The depth check of an export that reads the region at BitsPerPixel, as the
// probe and the region start measured it: true when ScanMode names that
// depth. Otherwise logs "Out: Error!!Bad value: pNi->InImage.BitsPerPixel=0x%d"
// under `func` and returns false; the export refuses the page with status
// QS_BITSUNSUPPORTED (message ERR_BADVALUE, or ERR_NOTSUPPORT where that is
// the export's answer to a depth it does not take), since its engine would
// take the rows at the mode's depth.
bool qxDepthOfMode(const char *func, const NIDATA *pNi);

// The background and filter modules read pixels of BitsPerPixel and take
// the channels the mode names from each (gray or RGB order over 32-bit
// pixels included); a mode naming more bits than a pixel holds reads past
// the rows. Logs "Out: Error!!Bad value: pNi->InImage.BitsPerPixel=0x%d"
// under `func` and returns false for such a page.
bool qxModeFitsPixels(const char *func, const NIDATA *pNi);
// The channel sequence of those modules from ScanMode: 1 for RGB, 2 for
// RGBA, 5 for ARGB, 0 for any other mode.
int32_t qxChannelSeqOfMode(uint8_t scanMode);

/* ---- Input lines and dumps ----------------------------------------------- */

// The NIDATA input lines of the frame; `cropFields` adds the crop-deskew and
// JPEG lines.
void qxLogNidataIn(const char *func, const NIDATA *pNi, bool cropFields);

// The one dump of an uncompressed image: `width` x `height` pixels of `bits`
// each in rows of `stride` bytes, as image mode `mode` (bit 7 cleared), under
// `pattern` (XXXX replaced by curPages). Writes nothing unless image dumps
// are on, the mode is one the TIFF writer takes (1, 2 or 4) and names `bits`
// (1, 8, 24), the sizes are positive, and the bytes the writer reads lie
// within `available` bytes of `buffer`.
void qxDumpImage(const char *pattern, unsigned curPages, const void *buffer, size_t available, int64_t width,
                 int64_t height, int64_t stride, int32_t mode, int32_t bits, int32_t xRes, int32_t yRes);
// The output dump of a background or filter export: OutImage's size in
// rows of the region's stride, the input's depth and mode.
void qxDumpRegionOutput(const char *pattern, const unsigned char *pDes, const NIDATA *pNi, const QXRegion &region);

// The path in the debug directory of the numbered dump `pattern` (a printf
// pattern taking n) into path; false when it does not fit in `size`.
bool qxNumberedDumpPath(char *path, size_t size, const char *pattern, int32_t n);

// The frame's input dump: the buffer up to the region's end (x + Pixel by
// y + Line, or Pixel by Line from the Buffer origin, stride BytesPerLine,
// ScanMode without bit 7) under `pattern` (XXXX replaced by CurPages),
// through qxDumpImage over qxRegionBytes.
void qxDumpInput(const char *pattern, const void *pSrc, const NIDATA *pNi, QXOrigin origin = QXOrigin::Offset);

/* ---- Exit ----------------------------------------------------------------- */

// The exit line's form.
enum class QXOut {
    Plain,       // "Out\n"
    Message,     // "Out=%d\n" with the message
    MsgStatus,   // "Out: Msg=%d, Status=%d\n"
    Despeckle,   // "DoDespeckle out\n"
    Worker,      // "Out: msg=%d, status=%d\n" (the crop-deskew workers)
};

// The one exit: writes `status` through pStatus when given, logs the exit
// line of `form` as "[source:line] func ..." with the caller's source name
// and line, returns `message`.
int64_t qxExportOut(const char *source, int line, const char *func, QXOut form, int64_t message, int64_t status,
                    int64_t *pStatus);

