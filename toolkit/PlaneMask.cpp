/*
 * PlaneMask.cpp - operations on plane masks: one byte per pixel whose bits
 * are separate binary planes. Rectangular dilation and erosion of a plane
 * over the whole image or seeded from a border frame only, marking a plane
 * where a gray value or the colour bytes lie in ranges, and packing to and
 * from 1-bit images. Every operation touches only the bits of its plane.
 *
 * The morphology scatters: it walks the acting pixels of a private copy of
 * the input and ORs (dilation) or clears (erosion) the plane over each one's
 * clipped rectangle, so sparse masks cost little and results never feed back
 * into the same pass.
 *
 * One of the toolkit's plain-block primitives, declared in
 * toolkit/primitives.h.
 */
#include <algorithm>
#include <cstring>

#include "core/QXBlock.h"
#include "toolkit/primitives.h"

namespace {

size_t MaskBytes(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    return static_cast<size_t>(width) * static_cast<size_t>(height);
}

uint8_t *AllocateOut(size_t n) {
    return static_cast<uint8_t *>(n <= QX_MAX_BLOCK ? AllocateMemory(nullptr, n ? n : 1, QXMEM_ZERO) : nullptr);
}

// Acting pixels of rows [y0, y1] and columns [x0, x1] of `in` write their
// rectangles into `out`.
void ScatterRegion(const uint8_t *in, uint8_t *out, int32_t W, int32_t H, int32_t rx, int32_t ry, uint8_t plane,
                   bool dilate, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, W - 1);
    y1 = std::min(y1, H - 1);
    const uint8_t clear = static_cast<uint8_t>(~plane);
    // Acting pixels are taken in runs along the row: a run [a, b] writes the
    // span [a - rx, b + rx] once into each row of its rectangle, which gives
    // the same result as writing each pixel's rectangle.
    for (int32_t y = y0; y <= y1; ++y) {
        const uint8_t *row = in + static_cast<size_t>(y) * static_cast<size_t>(W);
        const int32_t ty0 = std::max(0, y - ry), ty1 = std::min(H - 1, y + ry);
        int32_t x = x0;
        while (x <= x1) {
            if (((row[x] & plane) != 0) != dilate) {
                ++x;
                continue;
            }
            const int32_t a = x;
            while (x <= x1 && ((row[x] & plane) != 0) == dilate) ++x;
            const int32_t tx0 = std::max(0, a - rx), tx1 = std::min(W - 1, x - 1 + rx);
            for (int32_t ty = ty0; ty <= ty1; ++ty) {
                uint8_t *o = out + static_cast<size_t>(ty) * static_cast<size_t>(W);
                if (dilate)
                    for (int32_t tx = tx0; tx <= tx1; ++tx) o[tx] |= plane;
                else
                    for (int32_t tx = tx0; tx <= tx1; ++tx) o[tx] &= clear;
            }
        }
    }
}

// Common frame of the four morphology operations: the private input copy,
// the destination convention, then the passes.
template <typename Passes>
int32_t Morph(uint8_t *mask, int32_t width, int32_t height, uint8_t **dst, Passes passes) {
    const size_t n = MaskBytes(width, height);
    if (n == 0) return 0;
    QXBlock copy(n);
    if (!copy.ok()) return ERR_LOWMEMORY;
    std::memcpy(copy.get(), mask, n);
    uint8_t *out = mask;
    if (dst != nullptr) {
        if (*dst == nullptr) {
            *dst = AllocateOut(n);
            if (*dst == nullptr) return ERR_LOWMEMORY;
        }
        out = *dst;
        if (out != mask) std::memcpy(out, mask, n);
    }
    passes(copy.get(), out);
    return 0;
}

int32_t MorphWhole(uint8_t *mask, int32_t width, int32_t height, int32_t rx, int32_t ry, uint8_t plane,
                   uint8_t **dst, bool dilate) {
    if (rx < 0 || ry < 0) rx = ry = -1;
    return Morph(mask, width, height, dst, [&](const uint8_t *in, uint8_t *out) {
        if (rx >= 0) ScatterRegion(in, out, width, height, rx, ry, plane, dilate, 0, width - 1, 0, height - 1);
    });
}

int32_t MorphFrame(uint8_t *mask, int32_t width, int32_t height, int32_t rx, int32_t ry, uint8_t plane,
                   uint8_t **dst, bool dilate, int32_t top, int32_t bottom, int32_t left, int32_t right) {
    return Morph(mask, width, height, dst, [&](const uint8_t *in, uint8_t *out) {
        if (rx < 0 || ry < 0) return;
        if (left > 0) ScatterRegion(in, out, width, height, rx, ry, plane, dilate, 0, left - 1, 0, height - 1);
        if (right < width - 1)
            ScatterRegion(in, out, width, height, rx, ry, plane, dilate, std::max(right + 1, 0), width - 1, 0,
                          height - 1);
        if (top > 0) ScatterRegion(in, out, width, height, rx, ry, plane, dilate, 0, width - 1, 0, top - 1);
        if (bottom < height - 1)
            ScatterRegion(in, out, width, height, rx, ry, plane, dilate, 0, width - 1, std::max(bottom + 1, 0),
                          height - 1);
    });
}

// Destination of the marking operations: null ORs into the source itself,
// a null image pointer gets a zero-filled block.
template <typename Test>
int32_t Mark(uint8_t *src, int32_t width, int32_t height, size_t pixelBytes, uint8_t plane, uint8_t **dst,
             Test test) {
    const size_t n = MaskBytes(width, height);
    uint8_t *out = src;
    if (dst != nullptr) {
        if (*dst == nullptr) {
            *dst = AllocateOut(n);
            if (*dst == nullptr) return ERR_LOWMEMORY;
        }
        out = *dst;
    }
    // Reading pixel i happens before writing byte i, and byte i never lies
    // past pixel i's bytes, so marking over the source is safe.
    for (size_t i = 0; i < n; ++i)
        if (test(src + i * pixelBytes)) out[i] |= plane;
    return 0;
}

}  // namespace

int32_t DilateMask(uint8_t *mask, int32_t width, int32_t height, int32_t radiusX, int32_t radiusY, uint8_t byPlane,
                   uint8_t **dst) {
    return MorphWhole(mask, width, height, radiusX, radiusY, byPlane, dst, true);
}

int32_t ErodeMask(uint8_t *mask, int32_t width, int32_t height, int32_t radiusX, int32_t radiusY, uint8_t byPlane,
                  uint8_t **dst) {
    return MorphWhole(mask, width, height, radiusX, radiusY, byPlane, dst, false);
}

int32_t DilateMaskEx(uint8_t *mask, int32_t width, int32_t height, int32_t radiusX, int32_t radiusY, uint8_t byPlane,
                     uint8_t **dst, int32_t top, int32_t bottom, int32_t left, int32_t right) {
    return MorphFrame(mask, width, height, radiusX, radiusY, byPlane, dst, true, top, bottom, left, right);
}

int32_t ErodeMaskEx(uint8_t *mask, int32_t width, int32_t height, int32_t radiusX, int32_t radiusY, uint8_t byPlane,
                    uint8_t **dst, int32_t top, int32_t bottom, int32_t left, int32_t right) {
    return MorphFrame(mask, width, height, radiusX, radiusY, byPlane, dst, false, top, bottom, left, right);
}

int32_t MaskGrayRange(uint8_t *gray, int32_t width, int32_t height, uint8_t low, uint8_t high, uint8_t byPlane,
                      uint8_t **dst) {
    return Mark(gray, width, height, 1, byPlane, dst, [=](const uint8_t *p) { return low <= p[0] && p[0] <= high; });
}

int32_t MaskColor3GrayRange(uint8_t *rgb, int32_t width, int32_t height, uint8_t low, uint8_t high, uint8_t byPlane,
                            uint8_t **dst) {
    return Mark(rgb, width, height, 3, byPlane, dst, [=](const uint8_t *p) {
        const uint8_t v = qxGray3(p[0], p[1], p[2]);
        return low <= v && v <= high;
    });
}

int32_t MaskColor3Range(uint8_t *rgb, int32_t width, int32_t height, uint8_t lowR, uint8_t highR, uint8_t lowG,
                        uint8_t highG, uint8_t lowB, uint8_t highB, uint8_t byPlane, uint8_t **dst) {
    return Mark(rgb, width, height, 3, byPlane, dst, [=](const uint8_t *p) {
        return lowR <= p[0] && p[0] <= highR && lowG <= p[1] && p[1] <= highG && lowB <= p[2] && p[2] <= highB;
    });
}

int32_t PackMaskToBits(uint8_t *maskBytes, int32_t width, int32_t height, int32_t keep, uint8_t **dst) {
    const size_t n = MaskBytes(width, height);
    const size_t W = n ? static_cast<size_t>(width) : 0, rowBytes = (W + 7) / 8;
    uint8_t *out = maskBytes;
    if (dst != nullptr) {
        if (*dst == nullptr) {
            *dst = AllocateOut(rowBytes * (n ? static_cast<size_t>(height) : 0));
            if (*dst == nullptr) return ERR_LOWMEMORY;
        }
        out = *dst;
    }
    const uint8_t flip = keep ? 0x00 : 0xFF;
    for (size_t y = 0; y < (n ? static_cast<size_t>(height) : 0); ++y) {
        const uint8_t *s = maskBytes + y * W;
        uint8_t *o = out + y * rowBytes;
        for (size_t b = 0; b < rowBytes; ++b) {
            uint8_t v = 0;
            for (size_t i = 0; i < 8 && b * 8 + i < W; ++i) v = static_cast<uint8_t>(v | (s[b * 8 + i] & (0x80u >> i)));
            o[b] = static_cast<uint8_t>(v ^ flip);
        }
    }
    return 0;
}

int32_t UnpackBitsToMask(uint8_t *bits, int32_t width, int32_t height, int32_t bytesPerLine, int32_t keep,
                         uint8_t **dst) {
    const size_t n = MaskBytes(width, height);
    if (n == 0) return 0;
    uint8_t *out = bits;
    if (dst != nullptr) {
        if (*dst == nullptr) {
            *dst = AllocateOut(n);
            if (*dst == nullptr) return ERR_LOWMEMORY;
        }
        out = *dst;
    }
    const uint8_t on = keep ? 255 : 0, off = keep ? 0 : 255;
    const size_t W = static_cast<size_t>(width), H = static_cast<size_t>(height);
    if (out == bits) {
        // Backwards, so that unpacked bytes never overwrite packed ones still
        // to be read (rows without padding).
        const size_t rowBytes = (W + 7) / 8;
        for (size_t i = n; i-- > 0;) {
            const size_t y = i / W, x = i % W;
            const uint8_t byte = bits[y * rowBytes + x / 8];
            out[i] = (byte & (0x80u >> (x % 8))) ? on : off;
        }
        return 0;
    }
    const size_t stride = bytesPerLine > 0 ? static_cast<size_t>(bytesPerLine) : (W + 7) / 8;
    for (size_t y = 0; y < H; ++y)
        for (size_t x = 0; x < W; ++x) out[y * W + x] = (bits[y * stride + x / 8] & (0x80u >> (x % 8))) ? on : off;
    return 0;
}
