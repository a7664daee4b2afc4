/*
 * PixelLayout.cpp - whole-image conversions between the pixel layouts of the
 * toolkit's plain-block primitives (toolkit/primitives.h): three-byte R,G,B
 * (mode 4), the two four-byte layouts R,G,B,x (mode 8) and x,R,G,B
 * (mode 16), and gray (mode 2).
 *
 * Every member takes (source, width, height, destination). Members whose
 * output pixel is no larger than the input walk forward, the rotations work
 * pixel by pixel in place, and the widening members walk backward, so each
 * one may work in place. Images have no row padding.
 */
#include "toolkit/primitives.h"

#include "core/Public.h"

namespace {

// Pixel count; 0 for an empty size, which converts nothing.
size_t PixelCount(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    return static_cast<size_t>(width) * static_cast<size_t>(height);
}

// Resolves the destination: null means in place (the source), a null image
// pointer asks for a new block of count * outBytes bytes.
int32_t Destination(uint8_t *src, uint8_t **dst, size_t count, size_t outBytes, uint8_t **out) {
    if (dst == nullptr) {
        *out = src;
        return 0;
    }
    if (*dst == nullptr) {
        auto size = qxMulSize(count ? count : 1, outBytes);
        void *p = (size && *size <= QX_MAX_BLOCK) ? AllocateMemory(nullptr, *size, QXMEM_ZERO) : nullptr;
        if (p == nullptr) return ERR_LOWMEMORY;
        *dst = static_cast<uint8_t *>(p);
    }
    *out = *dst;
    return 0;
}

// Forward walk: in bytes per input pixel, out bytes per output pixel; F
// writes one output pixel from one input pixel.
template <size_t In, size_t Out, typename F>
int32_t Forward(uint8_t *src, int32_t width, int32_t height, uint8_t **dst, F f) {
    const size_t n = PixelCount(width, height);
    uint8_t *d = nullptr;
    if (int32_t r = Destination(src, dst, n, Out, &d)) return r;
    const uint8_t *s = src;
    for (size_t i = 0; i < n; ++i, s += In, d += Out) f(s, d);
    return 0;
}

// Backward walk of the widening members: in place (or into a buffer equal to
// the source) all four bytes are written, out of place only the colour bytes.
template <size_t ZeroAt>
int32_t Widen(uint8_t *src, int32_t width, int32_t height, uint8_t **dst) {
    const size_t n = PixelCount(width, height);
    uint8_t *d = nullptr;
    if (int32_t r = Destination(src, dst, n, 4, &d)) return r;
    const bool inPlace = d == src;
    constexpr size_t c0 = ZeroAt == 0 ? 1 : 0;
    for (size_t i = n; i-- > 0;) {
        const uint8_t r = src[3 * i], g = src[3 * i + 1], b = src[3 * i + 2];
        uint8_t *p = d + 4 * i;
        if (inPlace) p[ZeroAt] = 0;
        p[c0] = r;
        p[c0 + 1] = g;
        p[c0 + 2] = b;
    }
    return 0;
}

}  // namespace

int32_t Color4RotateRight(uint8_t *src, int32_t width, int32_t height, uint8_t **dst) {
    return Forward<4, 4>(src, width, height, dst, [](const uint8_t *s, uint8_t *d) {
        const uint8_t b0 = s[0], b1 = s[1], b2 = s[2], b3 = s[3];
        d[0] = b3; d[1] = b0; d[2] = b1; d[3] = b2;
    });
}

int32_t Color4To3DropLast(uint8_t *src, int32_t width, int32_t height, uint8_t **dst) {
    return Forward<4, 3>(src, width, height, dst, [](const uint8_t *s, uint8_t *d) {
        const uint8_t b0 = s[0], b1 = s[1], b2 = s[2];
        d[0] = b0; d[1] = b1; d[2] = b2;
    });
}

int32_t Color4ToGray(uint8_t *src, int32_t width, int32_t height, uint8_t **dst) {
    return Forward<4, 1>(src, width, height, dst,
                         [](const uint8_t *s, uint8_t *d) { d[0] = qxGray3(s[0], s[1], s[2]); });
}

int32_t Color4RotateLeft(uint8_t *src, int32_t width, int32_t height, uint8_t **dst) {
    return Forward<4, 4>(src, width, height, dst, [](const uint8_t *s, uint8_t *d) {
        const uint8_t b0 = s[0], b1 = s[1], b2 = s[2], b3 = s[3];
        d[0] = b1; d[1] = b2; d[2] = b3; d[3] = b0;
    });
}

int32_t Color4To3DropFirst(uint8_t *src, int32_t width, int32_t height, uint8_t **dst) {
    return Forward<4, 3>(src, width, height, dst, [](const uint8_t *s, uint8_t *d) {
        const uint8_t b1 = s[1], b2 = s[2], b3 = s[3];
        d[0] = b1; d[1] = b2; d[2] = b3;
    });
}

int32_t Color4SkipFirstToGray(uint8_t *src, int32_t width, int32_t height, uint8_t **dst) {
    return Forward<4, 1>(src, width, height, dst,
                         [](const uint8_t *s, uint8_t *d) { d[0] = qxGray3(s[1], s[2], s[3]); });
}

int32_t Color3To4ZeroLast(uint8_t *src, int32_t width, int32_t height, uint8_t **dst) {
    return Widen<3>(src, width, height, dst);
}

int32_t Color3To4ZeroFirst(uint8_t *src, int32_t width, int32_t height, uint8_t **dst) {
    return Widen<0>(src, width, height, dst);
}

int32_t Color3ToGray(uint8_t *src, int32_t width, int32_t height, uint8_t **dst) {
    return Forward<3, 1>(src, width, height, dst,
                         [](const uint8_t *s, uint8_t *d) { d[0] = qxGray3(s[0], s[1], s[2]); });
}

PixelLayoutFn PixelLayoutConversion(int32_t srcMode, int32_t dstMode) {
    struct Entry {
        int32_t from, to;
        PixelLayoutFn fn;
    };
    static constexpr Entry kTable[] = {
        {4, 2, Color3ToGray},          {4, 8, Color3To4ZeroLast},      {4, 16, Color3To4ZeroFirst},
        {8, 2, Color4ToGray},          {8, 4, Color4To3DropLast},      {8, 16, Color4RotateRight},
        {16, 2, Color4SkipFirstToGray}, {16, 4, Color4To3DropFirst},   {16, 8, Color4RotateLeft},
    };
    for (const Entry &e : kTable)
        if (e.from == srcMode && e.to == dstMode) return e.fn;
    return nullptr;
}
