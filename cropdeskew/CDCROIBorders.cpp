/*
 * CDCROIBorders.cpp - the document mask (region of interest) along the
 * document's borders.
 *
 * cdcSetROIBorders marks what lies beyond each found border line as outside
 * the document: with an edge map it follows the edge points near the line,
 * so that the border's own edge pixels stay inside. cdcFillROIBorders grows
 * the outside region through every pixel that is not an edge point (a
 * depth-first fill with a stack of four square inches of pixels) and can
 * also take in dark shadow bands along the borders.
 *
 * Border lines are tilted in Q12 fixed point: the line through (X, Y) lies,
 * at column x, on row Y + t[x - X] (top, bottom) and, at row y, on column
 * X - t[y - Y] (left, right), with t[i] = (i * q + 2048) >> 12.
 */
#include <algorithm>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/CDCRecords.h"

static constexpr const char kLogSource[] = "CDCCropping";

namespace {

int32_t MsgOut(const char *func, int32_t r) {
    QXLOG_NAMED(QXLOG_L4, func, "MsgOut: %d\n", r);
    return r;
}

// An edge map readable 16 pixels around the image: in place when its
// stride leaves the margin, else a zero-bordered copy.
struct EdgeView {
    QXBlock copy;
    const uint8_t *origin = nullptr;
    ptrdiff_t stride = 0;
    bool make(const uint8_t *edge, int32_t edgeStride, int32_t W, int32_t H) {
        if (edge == nullptr || edgeStride < 1) return true;   // no map: origin stays null
        if (edgeStride >= W + 32) {
            origin = edge;
            stride = edgeStride;
            return true;
        }
        const size_t cw = static_cast<size_t>(W) + 32, ch = static_cast<size_t>(H) + 32;
        if (!copy.take(qxMulSize(cw, ch))) return false;
        for (int32_t y = 0; y < H; ++y)
            std::memcpy(copy.get() + (static_cast<size_t>(y) + 16) * cw + 16,
                        edge + static_cast<size_t>(y) * static_cast<size_t>(edgeStride),
                        std::min<size_t>(static_cast<size_t>(W), static_cast<size_t>(edgeStride)));
        origin = copy.get() + 16 * cw + 16;
        stride = static_cast<ptrdiff_t>(cw);
        return true;
    }
    uint8_t at(int32_t y, int32_t x) const { return origin[y * stride + x]; }
};

inline int32_t Neighbourhood(int32_t res, double factor) { return std::min(16, static_cast<int32_t>(res * factor + 0.5)); }

}  // namespace

int32_t cdcSetROIBorders(int32_t nEdgeMask, int32_t nFill, const uint8_t *pEdge, int32_t nEdgeStride, uint8_t *pROI,
                         int32_t nROIStride, int32_t W, int32_t H, int32_t nResolution, const int32_t *pnFound,
                         const int32_t *pnBorderX, const int32_t *pnBorderY, double dSlope, double dFactor) {
    QXLOG(QXLOG_L4, "In\n");
    const uint8_t byEdgeMask = static_cast<uint8_t>(nEdgeMask), byFill = static_cast<uint8_t>(nFill);
    if (pROI == nullptr || nROIStride < W || W < 1 || H < 1 || nResolution < 50) {
        QXLOG(QXLOG_L1, "Warning!! - Too small image. Disable function. Msg=%d\n", 2);
        return MsgOut(__func__, 2);
    }
    if (pnFound == nullptr || pnBorderX == nullptr || pnBorderY == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return MsgOut(__func__, -2);
    }
    EdgeView ev;
    if (!ev.make(pEdge, nEdgeStride, W, H)) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n",
              static_cast<uint32_t>((static_cast<size_t>(W) + 32) * (static_cast<size_t>(H) + 32)));
        return MsgOut(__func__, -9);
    }
    const int32_t q = static_cast<int32_t>(dSlope * 4096.0 + 0.5);
    auto t = [q](int64_t i) -> int64_t { return i >= 0 ? (i * q + 2048) >> 12 : -((-i * q + 2048) >> 12); };
    const int32_t nb = Neighbourhood(nResolution, dFactor);
    const size_t rs = static_cast<size_t>(nROIStride);

    // One side: `lines` lines across the border, positions 0..L-1 along
    // them; mirrored sides count positions from the far edge, so every side
    // fills from position 0 (the image edge) towards the document.
    auto side = [&](bool vertical, bool mirror, int32_t X, int32_t Y) {
        const int32_t lines = vertical ? W : H, L = vertical ? H : W;
        auto mask = [&](int32_t line, int32_t pos) -> uint8_t & {
            const int32_t p = mirror ? L - 1 - pos : pos;
            return vertical ? pROI[static_cast<size_t>(p) * rs + static_cast<size_t>(line)]
                            : pROI[static_cast<size_t>(line) * rs + static_cast<size_t>(p)];
        };
        auto isEdge = [&](int32_t line, int32_t pos) {
            if (ev.origin == nullptr) return false;
            const int32_t p = mirror ? L - 1 - pos : pos;
            for (int32_t k = -(nb > 1 ? nb - 1 : 0); k <= (nb > 1 ? nb - 1 : 0); ++k) {
                const int32_t ln = line + k;
                if (ln < -16 || ln >= lines + 16) continue;
                const uint8_t v = vertical ? ev.at(p, ln) : ev.at(ln, p);
                if (v & byEdgeMask) return true;
            }
            return false;
        };
        for (int32_t line = 0; line < lines; ++line) {
            int64_t e = vertical ? Y + t(line - X) : X - t(line - Y);
            if (mirror) e = L - 1 - e;
            if (e < 0) continue;   // the border lies beyond the image on this line
            if (e > L) e = L;
            if (ev.origin == nullptr) {
                for (int32_t pos = 0; pos < e; ++pos) mask(line, pos) = byFill;
                continue;
            }
            int64_t r = std::min<int64_t>(e, L - 1);
            while (r >= 0 && isEdge(line, static_cast<int32_t>(r))) --r;
            const int32_t p = r < 0 ? 0 : static_cast<int32_t>(r);
            for (int32_t pos = 0; pos < p; ++pos) mask(line, pos) = byFill;
            for (int32_t pos = p; pos < L; ++pos) {
                uint8_t &m = mask(line, pos);
                if (m == byFill) continue;
                m = byFill;
                if (isEdge(line, pos)) break;
            }
        }
    };
    if (pnFound[0]) side(true, false, pnBorderX[0], pnBorderY[0]);
    if (pnFound[1]) side(false, false, pnBorderX[1], pnBorderY[1]);
    if (pnFound[2]) side(false, true, pnBorderX[2], pnBorderY[2]);
    if (pnFound[3]) side(true, true, pnBorderX[3], pnBorderY[3]);
    if (ev.copy.ok()) QXLOG(QXLOG_L9, "In: Free memory-pInMem=%p\n", static_cast<void *>(ev.copy.get()));
    return MsgOut(__func__, 1);
}

int32_t cdcFillROIBorders(int32_t nEdgeMask, int32_t nFill, const uint8_t *pLum, int32_t nLumStride,
                          const uint8_t *pEdge, int32_t nEdgeStride, uint8_t *pROI, int32_t nROIStride, int32_t W,
                          int32_t H, int32_t nResolution, double dFactor, int32_t nDoShadowFill, int32_t nDarkLevel,
                          int32_t nShadowT, int32_t nShadowL, int32_t nShadowR, int32_t nShadowB) {
    QXLOG(QXLOG_L4, "In\n");
    const uint8_t byEdgeMask = static_cast<uint8_t>(nEdgeMask), byFill = static_cast<uint8_t>(nFill);
    if (pEdge == nullptr || nEdgeStride < 1) {
        QXLOG(QXLOG_L1, "Warning!! - No input image. Disable function.\n");
        return MsgOut(__func__, 1);
    }
    if (pROI == nullptr || nROIStride < W || W < 1 || H < 1 || nResolution < 50 || nEdgeStride < W) {
        QXLOG(QXLOG_L1, "Warning!! - Too small image. Disable function. Msg=%d\n", 2);
        return MsgOut(__func__, 2);
    }
    EdgeView ev;
    const int64_t cap = static_cast<int64_t>(4.0 * nResolution * nResolution + 0.5);
    QXBlock stackBlock;
    if (!ev.make(pEdge, nEdgeStride, W, H) ||
        !stackBlock.take(qxMulSize(static_cast<size_t>(cap) + 1, 2 * sizeof(int32_t)))) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n",
              cdcLogSize(qxMulSize(static_cast<size_t>(cap) + 1, 8)));
        return MsgOut(__func__, -9);
    }
    const int32_t nb = Neighbourhood(nResolution, dFactor);
    const size_t rs = static_cast<size_t>(nROIStride);
    auto M = [&](int32_t y, int32_t x) -> uint8_t & { return pROI[static_cast<size_t>(y) * rs + static_cast<size_t>(x)]; };
    auto edgeAt = [&](int32_t y, int32_t x) { return (ev.at(y, x) & byEdgeMask) != 0; };
    auto nearEdge = [&](int32_t y, int32_t x) {
        if (edgeAt(y, x)) return true;
        for (int32_t k = 1; k < nb; ++k)
            if ((x - k >= -16 && edgeAt(y, x - k)) || (x + k < W + 16 && edgeAt(y, x + k)) ||
                (y - k >= -16 && edgeAt(y - k, x)) || (y + k < H + 16 && edgeAt(y + k, x)))
                return true;
        return false;
    };
    struct Entry {
        int32_t pos;   // y * W + x
        int32_t dir;   // next direction to try
    };
    auto *stack = reinterpret_cast<Entry *>(stackBlock.get());
    static constexpr int32_t kDx[4] = {-1, 1, 0, 0}, kDy[4] = {0, 0, -1, 1};
    for (int32_t y0 = 0; y0 < H; ++y0) {
        for (int32_t x0 = 0; x0 < W; ++x0) {
            if (M(y0, x0) != byFill || edgeAt(y0, x0)) continue;
            int64_t sp = 0;
            stack[sp++] = {y0 * W + x0, 0};
            while (sp > 0) {
                Entry &top = stack[sp - 1];
                if (top.dir >= 4) {
                    --sp;
                    continue;
                }
                const int32_t d = top.dir++;
                const int32_t x = top.pos % W + kDx[d], y = top.pos / W + kDy[d];
                if (x < 0 || y < 0 || x >= W || y >= H || M(y, x) == byFill || nearEdge(y, x)) continue;
                M(y, x) = byFill;
                if (sp < cap) stack[sp++] = {y * W + x, 0};
            }
        }
    }
    QXLOG(QXLOG_L9, "In: Free memory-pnPosRecorded=%p\n", static_cast<void *>(stack));
    if (nDoShadowFill && nDarkLevel >= 24 && pLum && nLumStride >= W &&
        (nShadowT < 0 || nShadowL < 0 || nShadowR < 0 || nShadowB < 0)) {
        const size_t cw = static_cast<size_t>(W) + 32;
        QXBlock copyBlock(qxMulSize(cw, static_cast<size_t>(H) + 32));
        if (!copyBlock.ok()) {
            QXLOG(QXLOG_L1, "Warning!! Memory allocation failed. Skip shadow filling.\n");
            return MsgOut(__func__, 1);
        }
        std::memset(copyBlock.get(), byFill, copyBlock.size());
        uint8_t *c0 = copyBlock.get() + 16 * cw + 16;
        for (int32_t y = 0; y < H; ++y) std::memcpy(c0 + static_cast<size_t>(y) * cw, &M(y, 0), static_cast<size_t>(W));
        auto C = [&](int32_t y, int32_t x) -> uint8_t & { return c0[static_cast<size_t>(y) * cw + static_cast<size_t>(x)]; };
        auto dark = [&](int32_t y, int32_t x) {
            return pLum[static_cast<size_t>(y) * static_cast<size_t>(nLumStride) + static_cast<size_t>(x)] < nDarkLevel;
        };
        // From an outside dark pixel next to an inside dark pixel, take in
        // up to D - 1 dark pixels inwards.
        auto band = [&](int32_t depth, int32_t dy, int32_t dx) {
            if (depth >= 0) return;
            const int32_t D = -depth;
            if (D == 1) return;
            for (int32_t y = 0; y < H; ++y)
                for (int32_t x = 0; x < W; ++x) {
                    const int32_t yn = y + dy, xn = x + dx;
                    if (yn < 0 || xn < 0 || yn >= H || xn >= W) continue;
                    if (M(y, x) != byFill || !dark(y, x) || M(yn, xn) == byFill || !dark(yn, xn)) continue;
                    for (int32_t k = 1; k < D; ++k) {
                        const int32_t yy = y + dy * k, xx = x + dx * k;
                        if (yy < 0 || xx < 0 || yy >= H || xx >= W || M(yy, xx) == byFill || !dark(yy, xx)) break;
                        C(yy, xx) = byFill;
                    }
                }
        };
        band(nShadowT, 1, 0);
        band(nShadowB, -1, 0);
        band(nShadowL, 0, 1);
        band(nShadowR, 0, -1);
        for (int32_t y = 0; y < H; ++y) std::memcpy(&M(y, 0), c0 + static_cast<size_t>(y) * cw, static_cast<size_t>(W));
        QXLOG(QXLOG_L9, "In: Free memory-pROITmpMem=%p\n", static_cast<void *>(copyBlock.get()));
    }
    if (ev.copy.ok()) QXLOG(QXLOG_L9, "In: Free memory-pInMem=%p\n", static_cast<void *>(ev.copy.get()));
    return MsgOut(__func__, 1);
}
