/*
 * AOMain.cpp - entry points of the orientation engine and its template
 * cache. The engine itself is not built yet: DetectAngle reports the
 * function as unsupported.
 */
#include "orientation/orientation.h"

int32_t DetectAngle(const uint8_t *, int32_t *pAngle, int32_t, int32_t, int32_t, int32_t, int32_t,
                    int32_t *, int32_t *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    if (pAngle) *pAngle = 0;
    return -4;
}

int32_t AONoOp() { return 0; }
