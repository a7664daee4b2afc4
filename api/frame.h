/*
 * frame.h - the frame that every exported image function shares.
 *
 * An export has one shape:
 *   1. entry line (QXLOG "In\n" or its own form);
 *   2. pointer checks;
 *   3. qxProbeRegion: the memory probe over the bytes up to the region's end;
 *   4. qxLogNidataIn and qxDumpInput: the input lines and the input dump;
 *   5. the export's own mode checks;
 *   6. qxRegionStart: the checked geometry (stride, first byte, sizes as the
 *      modules take them), refused with (ERR_BADVALUE, QS_ILLEGALDATA);
 *   7. the worker, its code mapped by one of the result maps below;
 *   8. result fields, output lines, qxDumpImage of the output;
 *   9. qxExportOut: the one exit that writes the status and the "Out" line.
 *
 * The region, input-line, dump and exit primitives are core/QXFrame.h, so
 * that the pipeline's workers use the same ones; this header adds the
 * result maps.
 */
#pragma once

#include <cstdint>

#include "core/QXFrame.h"

/* ---- Result maps ----------------------------------------------------------
 * Every map from a module's result to (message, status) of the exports:
 *   qxMapInternal   the internal codes of the modules (2, >= 0, -2, -3, -4,
 *                   -9, -10, others), used by every wrapper of a module call;
 *   qxMapDespeckle  the speck filter's own codes (DoDespeckle);
 *   jpgMsgToStatus  the JPEG modules' codes (jpeg/jpeg.h), applied inside
 *                   the JPEG front end, whose results the exports pass on.
 */

// Maps a module's internal result code to the message code and, through
// pStatus when given, the status code.
int32_t qxMapInternal(int64_t code, int64_t *pStatus);
// Maps DespeckleBW's result: -2 low memory, -3 not supported, -4 no data,
// -10 null pointer, anything else success.
int32_t qxMapDespeckle(int64_t code, int64_t *pStatus);
