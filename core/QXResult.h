/*
 * QXResult.h - the map from a module's internal result to the message code
 * and status that its callers return, shared by the modules whose internal
 * results follow the common scheme: positive success (2: done, nothing
 * found), -2 wrong parameters, -3 processing failed, -4 not supported,
 * -9 out of memory, -10 null pointer; 0 and any other negative value are
 * unknown failures.
 */
#pragma once

#include <cstdint>

#include "core/quenderlux_types.h"

inline int32_t qxMapModuleResult(int32_t r, int64_t &status) {
    switch (r) {
    case -10: status = QS_BADPOINTER; return ERR_BADVALUE;
    case -9: status = QS_LOWMEMORY; return ERR_LOWMEMORY;
    case -4: status = QS_FUNCTIONUNSPPORTED; return ERR_NOTSUPPORT;
    case -3: status = QS_PROCESSFAILED; return ERR_PROCESSFAILED;
    case -2: status = QS_ILLEGALDATA; return ERR_BADVALUE;
    case 2: status = QS_NORESULT; return 0;
    default: break;
    }
    if (r <= 0) {
        status = QS_ILLEGALDATA;
        return ERR_UNKNOWN;
    }
    status = 0;
    return 0;
}
