/*
 * camera.h - shared helpers of the camera crop-deskew finders and the edge
 * fill (internal to corrections/).
 */
#pragma once

#include <cstdint>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "core/quenderlux_types.h"

inline constexpr const char kCameraSource[] = "CropDeskewForCamera";

namespace cdfc {

// Phase and total times of a finder run, written to the timing log.
struct PhaseTimer {
    uint64_t phase = 0, start = 0;
    PhaseTimer() {
        GetTickCountMs(&phase);
        start = phase;
    }
    // Logs `fmt` ("[%s:%d] ... %ld ms") with the time since the previous phase.
    void lap(const char *fmt, int line) {
        uint64_t now = 0;
        GetTickCountMs(&now);
        WriteDebugLog(static_cast<int32_t>(0x80000000u), "", "", fmt, kCameraSource, line, static_cast<long>(now - phase));
        phase = now;
    }
    void total(int line) const {
        uint64_t now = 0;
        GetTickCountMs(&now);
        WriteDebugLog(static_cast<int32_t>(0x80000000u), "", "", "[%s:%d] Time[Total]= %ld ms \n", kCameraSource, line,
                      static_cast<long>(now - start));
    }
};

// A rotated frame: its size and the frame coordinates of its corner.
struct Frame {
    int32_t W, H, minC, minR;
};
// An inclusive crop box in frame rows and columns.
struct Box {
    int32_t upper, lower, left, right;
};

// min(w, h) / base, values outside 1 to 20 becoming 10 (above) or 1.
int32_t ScaleRatioOf(int32_t w, int32_t h, int32_t base);
// Degrees normalised once into [0, 360), in radians.
double Radians(double degrees);
// The frame of a w x h image turned by `angle`; `extra` adds to both sides.
Frame FrameOf(double angle, int32_t w, int32_t h, int32_t extra);
// The orientation engine on the whole image (ERR_NOTSUPPORT when none is installed).
int32_t Orientation(const uint8_t *src, int32_t iW, int32_t iH, uint16_t usR, int32_t colour, double *pDegree);
// The gray working image of w x h (24-bit sources through a colour copy
// and the one-channel gray conversion).
int32_t GrayWorking(const uint8_t *src, int32_t iW, int32_t iH, uint16_t usR, int32_t w, int32_t h, QXBlock &gray,
                    NIDATA *pNi, const char *func, const char *rawName, const char *scaledName);
// BitsPerPixel 8 with scan mode 2, 24 with 4 (other depths are refused later).
bool ModesAgree(const NIDATA *pNi);
// The crop box from the white profiles of a frame; share of the middle
// half's maxima as threshold; firstOnly: only the row before nine quiet
// ones counts (else every row above the threshold moves the bound).
void Bounds(const int32_t *rowWhite, int32_t H, const int32_t *colWhite, int32_t W, double share, bool firstOnly,
            Box *box);

}  // namespace cdfc
