/*
 * Geometry.cpp - bilinear resampling with colour-mode conversion
 * (ResampleImage2, the bilinear sister of ResampleImage) and the quarter and
 * half turns with colour-mode conversion (RotateImageCW90, RotateImage180,
 * RotateImageCCW90). Images are packed rows; codes 2 gray, 4 R,G,B, 8
 * R,G,B,A, 16 A,R,G,B. The resampling never writes an alpha byte; the turns
 * carry it along and write 0 where a 24-bit source has none.
 *
 * One of the toolkit's plain-block primitives, declared in
 * toolkit/primitives.h.
 */
#include <cstring>

#include "core/QXBlock.h"
#include "toolkit/primitives.h"

namespace {

// Produces each destination pixel by looking back into the source, either blending four neighbours
// or fetching a single turned position. The three turns share one routine and differ in the
// coordinate map and output size they hand it. The resampler works out its column offsets and
// weights once and reuses them for each row. Both paths check the codes first, then obtain the
// destination block, and only then decide whether the conversion is one they carry out; if not,
// they return 0 without writing pixels. A destination supplied by the caller must already be large
// enough, since its size is not checked.
bool Accepted(int32_t code) { return code == 2 || code == 4 || (code & 8) || (code & 16); }
// Stricter than Accepted, which looks at single bits: 24 is accepted but not known, so it gets a
// destination block and no pixels.
bool Known(int32_t code) { return code == 2 || code == 4 || code == 8 || code == 16; }
// Accepted codes outside the known four count as 4 bytes, so a block size can still be computed
// for them.
size_t Bytes(int32_t code) { return code == 2 ? 1 : code == 4 ? 3 : 4; }
size_t ColourAt(int32_t code) { return code == 16 ? 1 : 0; }

// Writes one pixel of `to` from colour bytes r, g, b and alpha (turns only).
inline void Put(uint8_t *o, int32_t to, uint8_t r, uint8_t g, uint8_t b, uint8_t a, bool alpha) {
    switch (to) {
    case 2: o[0] = qxGray3(r, g, b); break;
    case 4: o[0] = r; o[1] = g; o[2] = b; break;
    case 8: o[0] = r; o[1] = g; o[2] = b; if (alpha) o[3] = a; break;
    // The condition covers the alpha byte alone; the colour bytes are written either way.
    case 16: if (alpha) o[0] = a; o[1] = r; o[2] = g; o[3] = b; break;
    default: break;
    }
}

template <typename Map>
int32_t Turn(const uint8_t *src, int32_t width, int32_t height, int32_t from, int32_t to, uint8_t **dst, int32_t outW,
             int32_t outH, Map map) {
    if (!Accepted(from) || !Accepted(to)) return ERR_BADVALUE;
    // A null dst asks for the turn to replace the source, which works only if the pixel size stays
    // the same.
    if (dst == nullptr && from != to) return ERR_BADVALUE;
    const size_t w = width > 0 ? static_cast<size_t>(width) : 0, h = height > 0 ? static_cast<size_t>(height) : 0;
    const auto size = qxMulSize(w, h, Bytes(to));
    QXBlock temp;
    uint8_t *out = nullptr;
    if (dst == nullptr) {
        if (!temp.take(size)) return ERR_LOWMEMORY;
        out = temp.get();
    } else {
        if (*dst == nullptr) {
            // An area of zero still gets a block of one byte, so success leaves a non-null
            // pointer.
            if (!size || *size > QX_MAX_BLOCK) return ERR_LOWMEMORY;
            *dst = static_cast<uint8_t *>(AllocateMemory(nullptr, *size ? *size : 1, 0));
            if (*dst == nullptr) return ERR_LOWMEMORY;
        }
        out = *dst;
    }
    // Gray cannot be turned into colour here. This exit comes after the allocation, so a new block
    // is handed back unfilled.
    if (!Known(from) || !Known(to) || (from == 2 && to != 2) || w == 0 || h == 0) return 0;
    const size_t inB = Bytes(from), outB = Bytes(to), c0 = ColourAt(from);
    for (int32_t k = 0; k < outH; ++k)
        for (int32_t j = 0; j < outW; ++j) {
            int32_t sx, sy;
            // The map goes from destination row k and column j to source x and y, so each output
            // pixel is written exactly once.
            map(k, j, &sx, &sy);
            const uint8_t *p = src + (static_cast<size_t>(sy) * w + static_cast<size_t>(sx)) * inB;
            uint8_t *o = out + (static_cast<size_t>(k) * static_cast<size_t>(outW) + static_cast<size_t>(j)) * outB;
            // The earlier exit guarantees a gray target here. Put would read three colour bytes
            // where the source has one.
            if (from == 2) {
                o[0] = p[0];
            } else if (from == to && inB == 4) {
                std::memcpy(o, p, 4);
            } else {
                const uint8_t a = from == 8 ? p[3] : from == 16 ? p[0] : 0;
                Put(o, to, p[c0], p[c0 + 1], p[c0 + 2], a, true);
            }
        }
    // Copied back only once the whole turn is done, as pixels still to be read would otherwise be
    // overwritten. After a quarter turn the block holds rows of height pixels.
    if (dst == nullptr) std::memcpy(const_cast<uint8_t *>(src), out, *size);
    return 0;
}

}  // namespace

int32_t ResampleImage2(const uint8_t *src, int32_t srcWidth, int32_t srcHeight, int32_t srcMode, int32_t dstWidth,
                       int32_t dstHeight, int32_t dstMode, uint8_t **dst) {
    if (dst == nullptr || !Accepted(srcMode) || !Accepted(dstMode)) return ERR_BADVALUE;
    const size_t dw = dstWidth > 0 ? static_cast<size_t>(dstWidth) : 0, dh = dstHeight > 0 ? static_cast<size_t>(dstHeight) : 0;
    // One entry per destination column: byte offsets of the left and right source pixels, and the
    // weight of the right one in 128ths.
    QXBlock left(qxMulSize(dw, sizeof(int64_t))), right(qxMulSize(dw, sizeof(int64_t))), weight(qxMulSize(dw, sizeof(int32_t)));
    if (!left.ok() || !right.ok() || !weight.ok()) return ERR_LOWMEMORY;
    const size_t inB = Bytes(srcMode), outB = Bytes(dstMode);
    if (*dst == nullptr) {
        const auto size = qxMulSize(dw, dh, outB);
        if (!size || *size > QX_MAX_BLOCK) return ERR_LOWMEMORY;
        *dst = static_cast<uint8_t *>(AllocateMemory(nullptr, *size ? *size : 1, QXMEM_ZERO));
        if (*dst == nullptr) return ERR_LOWMEMORY;
    }
    if (!Known(srcMode) || !Known(dstMode) || (srcMode == 2 && dstMode != 2) || dw == 0 || dh == 0 || srcWidth < 1 ||
        srcHeight < 1)
        return 0;
    const int64_t S = srcWidth, H = srcHeight;
    int64_t *L = left.get<int64_t>(), *R = right.get<int64_t>();
    int32_t *fx = weight.get<int32_t>();
    for (size_t d = 0; d < dw; ++d) {
        // Source position in 128ths of a pixel. Going from 100 columns to 40, column 1 gives p =
        // 320: source column 2 with weight 64, halfway to column 3.
        const int64_t p = static_cast<int64_t>(d) * S * 128 / static_cast<int64_t>(dw);
        const int64_t x = p / 128;
        fx[d] = static_cast<int32_t>(p % 128);
        L[d] = x * static_cast<int64_t>(inB);
        // The last column has no right neighbour and is blended with itself, which keeps reads
        // inside the row.
        R[d] = (x + 1 < S ? x + 1 : S - 1) * static_cast<int64_t>(inB);
    }
    const size_t rowIn = static_cast<size_t>(S) * inB, c0 = ColourAt(srcMode);
    const int channels = srcMode == 2 ? 1 : 3;
    for (size_t r = 0; r < dh; ++r) {
        const int64_t q = static_cast<int64_t>(r) * H * 128 / static_cast<int64_t>(dh);
        const int64_t y = q / 128;
        const int32_t fy = static_cast<int32_t>(q % 128);
        const uint8_t *up = src + static_cast<size_t>(y) * rowIn;
        // The lower row is clamped in the same way at the bottom edge.
        const uint8_t *lo = src + static_cast<size_t>(y + 1 < H ? y + 1 : H - 1) * rowIn;
        uint8_t *o = *dst + r * dw * outB;
        if (channels == 3 && dstMode == 2) {
            // Colour to gray (the reduced analysis copies): the three
            // channels blended with the same four weights, then one gray.
            const int32_t gy = 128 - fy;
            for (size_t d = 0; d < dw; ++d) {
                const int32_t wx = fx[d], gx = 128 - wx;
                // The four weights sum to 128 * 128 = 16384, so the shift by 14 yields a truncated
                // average no larger than 255. With wx = 64 and fy = 32 they are 6144, 6144, 2048
                // and 2048.
                const int32_t w00 = gx * gy, w01 = wx * gy, w10 = gx * fy, w11 = wx * fy;
                const uint8_t *u0 = up + L[d] + c0, *u1 = up + R[d] + c0, *l0 = lo + L[d] + c0, *l1 = lo + R[d] + c0;
                uint8_t v[3];
                for (int c = 0; c < 3; ++c)
                    v[c] = static_cast<uint8_t>((u0[c] * w00 + u1[c] * w01 + l0[c] * w10 + l1[c] * w11) >> 14);
                o[d] = qxGray3(v[0], v[1], v[2]);
            }
            continue;
        }
        for (size_t d = 0; d < dw; ++d, o += outB) {
            uint8_t v[3] = {0, 0, 0};
            const int32_t wx = fx[d];
            for (int c = 0; c < channels; ++c) {
                const size_t cc = c0 + static_cast<size_t>(c);
                const int32_t u0 = up[L[d] + static_cast<int64_t>(cc)], u1 = up[R[d] + static_cast<int64_t>(cc)];
                const int32_t l0 = lo[L[d] + static_cast<int64_t>(cc)], l1 = lo[R[d] + static_cast<int64_t>(cc)];
                v[c] = static_cast<uint8_t>((u0 * (128 - wx) * (128 - fy) + u1 * wx * (128 - fy) + l0 * (128 - wx) * fy +
                                             l1 * wx * fy) >> 14);
            }
            if (srcMode == 2)
                o[0] = v[0];
            else
                Put(o, dstMode, v[0], v[1], v[2], 0, false);
        }
    }
    return 0;
}

int32_t RotateImageCW90(uint8_t *src, int32_t width, int32_t height, int32_t srcMode, int32_t dstMode, uint8_t **dst) {
    // The output is height wide and width high. For a 3 x 2 image its top left pixel comes from x
    // = 0, y = 1, the bottom left of the source.
    return Turn(src, width, height, srcMode, dstMode, dst, height, width, [=](int32_t k, int32_t j, int32_t *x, int32_t *y) {
        *x = k;
        *y = height - 1 - j;
    });
}

int32_t RotateImage180(uint8_t *src, int32_t width, int32_t height, int32_t srcMode, int32_t dstMode, uint8_t **dst) {
    // Both axes are mirrored and the size stays the same: in a 3 x 2 image the first pixel comes
    // from x = 2, y = 1.
    return Turn(src, width, height, srcMode, dstMode, dst, width, height, [=](int32_t k, int32_t j, int32_t *x, int32_t *y) {
        *x = width - 1 - j;
        *y = height - 1 - k;
    });
}

int32_t RotateImageCCW90(uint8_t *src, int32_t width, int32_t height, int32_t srcMode, int32_t dstMode, uint8_t **dst) {
    // The top left output pixel comes from the top right of the source: x = 2, y = 0 in a 3 x 2
    // image.
    return Turn(src, width, height, srcMode, dstMode, dst, height, width, [=](int32_t k, int32_t j, int32_t *x, int32_t *y) {
        *x = width - 1 - k;
        *y = j;
    });
}
