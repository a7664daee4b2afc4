/*
 * PHRTools.cpp - the masks of the punch-hole search on the 200-dpi page:
 * background (frame pixels near the background colour, opened), chroma
 * (clearly chromatic frame pixels that are not background-coloured, with the
 * gray image made in the same pass), the bridged background (background
 * extended to nearby edge pixels), and the irregular-contour filter.
 * A frame pixel is one with x <= left, x >= right, y <= top or y >= bottom.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "punchhole/PHRLib.h"

static constexpr const char kLogSource[] = "PHRTools";

namespace {

// Calls visit(y, x0, x1) for the frame pixels [x0, x1) of every row, in
// disjoint spans: the whole row above lTop or below lBottom, else the pixels
// x <= lLeft and x >= lRight (one span when they meet).
template <class Visit>
void ForFrameSpans(int32_t W, int32_t H, const PHRFrame &f, Visit visit) {
    const int32_t leftEnd = static_cast<int32_t>(std::clamp<int64_t>(int64_t{f.lLeft} + 1, 0, W));
    const int32_t rightStart = std::clamp(f.lRight, 0, W);
    for (int32_t y = 0; y < H; ++y) {
        if (y <= f.lTop || y >= f.lBottom || rightStart <= leftEnd) {
            visit(y, 0, W);
            continue;
        }
        if (leftEnd > 0) visit(y, 0, leftEnd);
        if (rightStart < W) visit(y, rightStart, W);
    }
}

}  // namespace

int32_t PHRMarkBackground(const uint8_t *image, int32_t W, int32_t H, int32_t colorMode, PHRColorInfo ci,
                          PHRFrame frame) {
    uint8_t *bg = ci.pBackground;
    if (bg == nullptr || W < 1 || H < 1) return 0;
    const int32_t g = ci.byGray, R = ci.byR, G = ci.byG, B = ci.byB;
    const size_t w = static_cast<size_t>(W);
    if (colorMode == 2) {
        ForFrameSpans(W, H, frame, [&](int32_t y, int32_t x0, int32_t x1) {
            const uint8_t *in = image + static_cast<size_t>(y) * w;
            uint8_t *out = bg + static_cast<size_t>(y) * w;
            for (int32_t x = x0; x < x1; ++x)
                if (g - 99 <= in[x] && in[x] <= g + 19) out[x] = 255;
        });
    } else {
        ForFrameSpans(W, H, frame, [&](int32_t y, int32_t x0, int32_t x1) {
            const uint8_t *in = image + 3 * static_cast<size_t>(y) * w;
            uint8_t *out = bg + static_cast<size_t>(y) * w;
            for (int32_t x = x0; x < x1; ++x) {
                const uint8_t *p = in + 3 * static_cast<size_t>(x);
                if (R - 99 <= p[0] && p[0] <= R + 19 && G - 99 <= p[1] && p[1] <= G + 19 && B - 114 <= p[2] &&
                    p[2] <= B + 19)
                    out[x] = 255;
            }
        });
    }
    if (int32_t r = ErodeMaskEx(bg, W, H, 1, 1, 255, nullptr, frame.lTop, frame.lBottom, frame.lLeft, frame.lRight))
        return r;
    return DilateMaskEx(bg, W, H, 1, 1, 255, nullptr, frame.lTop, frame.lBottom, frame.lLeft, frame.lRight);
}

int32_t PHRMarkChroma(uint8_t *rgb, int32_t W, int32_t H, uint8_t **gray, PHRColorInfo ci, PHRFrame frame) {
    const size_t n = (W > 0 && H > 0) ? static_cast<size_t>(W) * static_cast<size_t>(H) : 0;
    uint8_t *out = rgb;
    if (gray != nullptr) {
        if (*gray == nullptr) {
            *gray = static_cast<uint8_t *>(n <= QX_MAX_BLOCK ? AllocateMemory(nullptr, n ? n : 1, QXMEM_ZERO) : nullptr);
            if (*gray == nullptr) {
                PHLOG(QXLOG_L1, "Error! Allocate memory fail.\n");
                return ERR_LOWMEMORY;
            }
        }
        out = *gray;
    }
    // The chroma pass reads the colours before the gray pass, which may
    // overwrite them in place.
    const size_t w = static_cast<size_t>(W);
    if (ci.pChroma) ForFrameSpans(W, H, frame, [&](int32_t y, int32_t x0, int32_t x1) {
        for (size_t i = static_cast<size_t>(y) * w + static_cast<size_t>(x0), e = i + static_cast<size_t>(x1 - x0);
             i < e; ++i) {
            const int32_t r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
            const int32_t dRG = std::abs(r - g), dRB = std::abs(r - b), dGB = std::abs(g - b);
            const bool neutral = dRG < 56 && dRB < 56 && dGB < 56 && dRG + dRB < 56 && dRG + dGB < 56 &&
                                 dRB + dGB < 56;
            ci.pChroma[i] = neutral ? 0 : (ci.pBackground && ci.pBackground[i] == 255) ? 0 : 255;
        }
    });
    for (size_t i = 0; i < n; ++i)
        out[i] = qxGray3(uint32_t{rgb[3 * i]}, uint32_t{rgb[3 * i + 1]}, uint32_t{rgb[3 * i + 2]});
    return 0;
}

int32_t PHRBridgeBackground(const uint8_t *edgeMask, int32_t W, int32_t H, PHRColorInfo ci, PHRFrame frame) {
    (void)frame;
    const uint8_t *bg = ci.pBackground;
    uint8_t *br = ci.pBridged;
    if (bg == nullptr || br == nullptr || W < 1 || H < 1) return 0;
    const size_t n = static_cast<size_t>(W) * static_cast<size_t>(H);
    std::memcpy(br, bg, n);
    auto at = [W](int32_t x, int32_t y) { return static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x); };
    for (int32_t y = 1; y + 1 < H; ++y)
        for (int32_t x = 1; x + 1 < W; ++x) {
            if (bg[at(x, y)] != 255) continue;
            struct Dir {
                int32_t dx, dy;
            };
            static constexpr Dir kDirs[4] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
            for (const Dir &d : kDirs) {
                if (bg[at(x + d.dx, y + d.dy)] == 255) continue;
                for (int32_t k = 0; k <= 10; ++k) {
                    const int32_t ex = x + k * d.dx, ey = y + k * d.dy;
                    if (ex < 0 || ey < 0 || ex >= W || ey >= H) break;
                    if (edgeMask[at(ex, ey)] == 0) continue;
                    for (int32_t j = 0; j <= k; ++j) br[at(x + j * d.dx, y + j * d.dy)] = 255;
                    break;
                }
            }
        }
    return 0;
}

int32_t PHRIsIrregularContour(const SCContour *contour) {
    const int64_t w = contour->lWidth, h = contour->lHeight;
    if (4 * w < h || 4 * h < w) return 1;
    const int64_t n = contour->lPointNum;
    const SCPoint *p = contour->pPoints;
    int64_t back = 0;
    for (int64_t i = 4; i < n; ++i)
        if (std::abs(p[i].x - p[i - 4].x) < 3 && std::abs(p[i].y - p[i - 4].y) < 3) ++back;
    return n * 1024 < back * 11000 ? 1 : 0;
}
