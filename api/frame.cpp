/*
 * frame.cpp - the result maps of the export frame.
 */
#include "api/frame.h"

/* ---- Result maps ---------------------------------------------------------- */

int32_t qxMapInternal(int64_t code, int64_t *pStatus) {
    if (code == 2) return qxResult(0, QS_NORESULT, pStatus);
    if (code >= 0) return qxResult(0, 0, pStatus);
    switch (code) {
    case -2: return qxResult(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    case -3: return qxResult(ERR_PROCESSFAILED, QS_PROCESSFAILED, pStatus);
    case -4: return qxResult(ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED, pStatus);
    case -9: return qxResult(ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
    case -10: return qxResult(ERR_BADVALUE, QS_BADPOINTER, pStatus);
    default: return qxResult(ERR_UNKNOWN, QS_ILLEGALDATA, pStatus);
    }
}

int32_t qxMapDespeckle(int64_t code, int64_t *pStatus) {
    switch (code) {
    case -2: return qxResult(ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
    case -3: return qxResult(ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED, pStatus);
    case -4: return qxResult(ERR_NODATA, QS_ILLEGALDATA, pStatus);
    case -10: return qxResult(ERR_BADVALUE, QS_BADPOINTER, pStatus);
    default: return qxResult(0, 0, pStatus);
    }
}
