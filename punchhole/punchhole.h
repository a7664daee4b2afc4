/*
 * punchhole.h - what the rest of the library may call of the punch-hole
 * module: the three punch-hole cores behind the punch-hole exports, and the
 * sketch-contour set with its tracer, which the book-scan correction uses.
 * Everything else of the module is declared in punchhole/PHRLib.h, for the
 * module's own sources and tests.
 *
 * The cores take packed images (no row padding) of colour mode 2 gray,
 * 4 R,G,B, 8 R,G,B,x or 16 x,R,G,B; a result image is allocated with
 * AllocateMemory (the caller releases it with FreeMemory). Results are 0 or
 * the library's message codes (-4001 ERR_LOWMEMORY, -4003 ERR_BADVALUE,
 * -4005 ERR_NODATA).
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/quenderlux_types.h"

/* ---- Sketch contours ------------------------------------------------------ */

constexpr uint8_t SC_OUTER = 1;
constexpr uint8_t SC_INNER = 5;

struct SCPoint {
    int32_t x;
    int32_t y;
};

struct SCContour {
    uint8_t byType;
    SCPoint *pPoints;
    int64_t lPointNum;
    int64_t lLeft, lRight, lTop, lBottom;
    int64_t lCenterX, lCenterY;
    int64_t lWidth, lHeight;
    SCContour **ppOuterChildren;
    int64_t lOuterChildNum;
    SCContour **ppInnerChildren;
    int64_t lInnerChildNum;
};

struct SketchContour {
    SCPoint *pPoints;
    int64_t lPointNum;
    int64_t lPointCapacity;
    SCContour *pOuter;
    int64_t lOuterNum;
    int64_t lOuterCapacity;
    SCContour *pInner;
    int64_t lInnerNum;
    int64_t lInnerCapacity;
    SCContour **ppLinks;
    int64_t lLinkNum;
    int64_t lLinkCapacity;
};

int64_t scInitContours(SketchContour *set, int64_t lPointCapacity, int64_t lOuterCapacity, int64_t lInnerCapacity);
int64_t scFreeContours(SketchContour *set);
int64_t scFindContours(uint8_t *pbyMask, int64_t lWidth, int64_t lHeight, uint8_t byGrow, SketchContour *set);

/* ---- Punch-hole cores -------------------------------------------------------- */

int32_t PHRRemovalMain(const uint8_t *src, int32_t width, int32_t height, uint16_t resolution, uint8_t colorMode,
                       uint8_t bgR, uint8_t bgG, uint8_t bgB, int32_t sensitiveLevel, uint8_t **dst);
int32_t PHRDetectionMain(const uint8_t *src, int32_t width, int32_t height, uint16_t resolution, uint8_t colorMode,
                         uint8_t bgR, uint8_t bgG, uint8_t bgB, int32_t sensitiveLevel, PunchHoleInfo *holeInfo);
int32_t PHRRepairMain(const uint8_t *src, int32_t width, int32_t height, uint16_t resolution, uint8_t colorMode,
                      uint8_t bgR, uint8_t bgG, uint8_t bgB, int32_t sensitiveLevel, PunchHoleInfo *holeInfo,
                      uint8_t **dst);
