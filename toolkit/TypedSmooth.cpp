/*
 * TypedSmooth.cpp - SmoothTypedImage repeats a 3 x 3 binomial filter
 * (1 2 1 across times 1 2 1 down) over a one-channel image of one of ten
 * element types; n passes approximate a Gaussian blur. Arithmetic is
 * signed 32-bit; interior sums are shifted by 4, edge sums divided by 12
 * and corner sums by 9, counting only neighbours inside the image.
 *
 * One of the toolkit's plain-block primitives, declared in
 * toolkit/primitives.h.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "core/QXBlock.h"
#include "toolkit/primitives.h"

namespace {

template <typename T> int32_t In(T v) {
    if constexpr (std::is_floating_point_v<T>) {
        // Truncated toward zero; values beyond 32 bits are held at the limits.
        if (!(v == v)) return 0;
        if (v >= 2147483647.0) return INT32_MAX;
        if (v <= -2147483648.0) return INT32_MIN;
        return static_cast<int32_t>(v);
    } else {
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
    }
}

template <typename T> T Out(int32_t v) { return static_cast<T>(v); }

template <typename T> void Pass(const T *in, T *out, int32_t W, int32_t H) {
    static constexpr int32_t k[3] = {1, 2, 1};
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            int32_t sum = 0, wsum = 0;
            for (int32_t dy = -1; dy <= 1; ++dy) {
                const int32_t yy = y + dy;
                if (yy < 0 || yy >= H) continue;
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    const int32_t xx = x + dx;
                    if (xx < 0 || xx >= W) continue;
                    const int32_t wgt = k[dx + 1] * k[dy + 1];
                    sum += wgt * In(in[static_cast<size_t>(yy) * static_cast<size_t>(W) + static_cast<size_t>(xx)]);
                    wsum += wgt;
                }
            }
            const int32_t v = wsum == 16 ? (sum >> 4) : sum / wsum;
            out[static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)] = Out<T>(v);
        }
}

template <typename T> int32_t Smooth(void *src, int32_t W, int32_t H, int32_t passes, void **dst) {
    const size_t n = (W > 0 && H > 0) ? static_cast<size_t>(W) * static_cast<size_t>(H) : 0;
    const size_t bytes = n * sizeof(T);
    QXBlock a(bytes, QXBlock::kCaller), b;
    if (!a.ok()) return ERR_LOWMEMORY;
    // Passes alternate between two work blocks, so that the source is only
    // read unless the work is asked in place.
    int32_t count = passes >= 0 ? passes : ((passes & 1) ? 1 : 0);
    if (W < 2 || H < 2) count = 0;   // one-wide images come back as a copy
    const T *cur = static_cast<const T *>(src);
    if (count > 0 && !b.take(bytes, QXBlock::kCaller)) return ERR_LOWMEMORY;
    T *bufs[2] = {a.get<T>(), b.get<T>()};
    int which = 0;
    for (int32_t p = 0; p < count; ++p) {
        Pass(cur, bufs[which], W, H);
        cur = bufs[which];
        which ^= 1;
    }
    const bool inPlace = dst == nullptr || *dst == src;
    if (inPlace) {
        if (cur != src) std::memcpy(src, cur, bytes);
        return 0;
    }
    if (*dst != nullptr) {
        std::memcpy(*dst, cur, bytes);
        return 0;
    }
    QXBlock &result = (cur == bufs[1]) ? b : a;
    if (cur == src) std::memcpy(a.get(), src, bytes);
    *dst = result.release();
    return 0;
}

}  // namespace

int32_t SmoothTypedImage(void *src, int32_t width, int32_t height, int32_t passes, uint32_t code, void **dst) {
    switch (code) {
    case 1: return Smooth<int8_t>(src, width, height, passes, dst);
    case 0x10000001u: return Smooth<uint8_t>(src, width, height, passes, dst);
    case 2: return Smooth<int16_t>(src, width, height, passes, dst);
    case 0x10000002u: return Smooth<uint16_t>(src, width, height, passes, dst);
    case 3: return Smooth<int32_t>(src, width, height, passes, dst);
    case 0x10000003u: return Smooth<uint32_t>(src, width, height, passes, dst);
    case 4: return Smooth<int64_t>(src, width, height, passes, dst);
    case 0x10000004u: return Smooth<uint64_t>(src, width, height, passes, dst);
    case 5: return Smooth<float>(src, width, height, passes, dst);
    case 6: return Smooth<double>(src, width, height, passes, dst);
    default: return ERR_BADVALUE;
    }
}
