/*
 * COMCommon.cpp - small routines shared by modules outside the crop-deskew
 * engine: the allocation wrappers, the byte positions of the colour
 * channels for a channel-sequence code, the guarded position table of the
 * nearest-neighbour scaler and the scaler itself (gray to gray, colour in
 * any channel order to RGB).
 */
#include <climits>

#include "core/COMImageProcess.h"
#include "core/Public.h"
#include "core/QXBlock.h"

// Scales 8-bit images by looking up, for each output column and row, the source column and row to
// copy, and wraps the allocation calls for other modules. comScaleRGB checks its arguments, gets
// the channel offsets from comGetRGBChannelSequence, has comGetPosition fill one table per axis
// inside a single temporary block, and then runs a copy loop for its channel count. Status codes
// are 1 for success and negative for failure. No state is kept between calls.
static constexpr const char kLogSource[] = "COMCommon";

namespace {

constexpr int32_t kGuard = 16;       // guard entries on each side of a position table
constexpr int32_t kFraction = 12;    // fraction bits of the position step

// The source pixel size is a template argument, so the multiplication in the inner loop is by a
// constant. The output step is fixed at 3 bytes, and sp[3], the alpha offset, is not read, so
// alpha is dropped.
template <int SrcChannels>
void ScaleColourRows(const uint8_t *src, size_t srcStride, uint8_t *dst, size_t dstStride, const int32_t *hx,
                     const int32_t *vy, int32_t dw, int32_t dh, const int32_t sp[4], const int32_t dp[4]) {
    for (int32_t y = 0; y < dh; ++y) {
        const uint8_t *s = src + static_cast<size_t>(vy[y]) * srcStride;
        uint8_t *d = dst + static_cast<size_t>(y) * dstStride;
        for (int32_t x = 0; x < dw; ++x, d += 3) {
            const uint8_t *p = s + static_cast<size_t>(hx[x]) * SrcChannels;
            d[dp[0]] = p[sp[0]];
            d[dp[1]] = p[sp[1]];
            d[dp[2]] = p[sp[2]];
        }
    }
}

}  // namespace

void *comAllocateMemoryInternal(void *block, size_t size) { return AllocateMemoryInternal(block, size, 0); }

void *comAllocateMemory(void *block, size_t size) { return AllocateMemory(block, size, 0); }

// With one channel only positions[0] is written; with three or four channels all four entries are,
// so the caller's array needs room for four even for RGB.
int32_t comGetRGBChannelSequence(int32_t channels, int32_t sequence, int32_t positions[4]) {
    QXLOG(QXLOG_L6, "In\n");
    if ((channels != 1 && channels != 3 && channels != 4) || sequence < 0 || sequence >= 6 || positions == nullptr) {
        QXLOG(QXLOG_L6, "Out\n");
        return -2;
    }
    for (int32_t i = 0; i < channels; ++i) positions[i] = i;
    if (channels != 1) {
        // Each row holds the byte offsets of red, green, blue and alpha within a pixel. For BGR,
        // positions[0] = 2 says that red is the third byte. Rows without alpha carry 0 in the last
        // place as filler.
        static constexpr int32_t kTable[6][4] = {
            {0, 1, 2, 0},   // 0 gray: as RGB
            {0, 1, 2, 0},   // 1 RGB
            {0, 1, 2, 3},   // 2 RGBA
            {2, 1, 0, 0},   // 3 BGR
            {2, 1, 0, 3},   // 4 BGRA
            {1, 2, 3, 0},   // 5 ARGB
        };
        for (int i = 0; i < 4; ++i) positions[i] = kTable[sequence][i];
    }
    QXLOG(QXLOG_L6, "Out\n");
    return 1;
}

// table points at entry 0, not at the start of the buffer: the caller must own guard entries
// before it and guard more after entry count - 1.
int32_t comGetPosition(int32_t *table, int32_t denominator, int32_t numerator, int32_t count, int32_t sourceLength,
                       int32_t guard, int32_t fractionBits) {
    // The limit of 30 fraction bits keeps a shifted 32-bit length or numerator within 64 bits.
    if (table == nullptr || count < 1 || sourceLength < 1 || guard < 0 || fractionBits < 0 || fractionBits > 30)
        return -2;
    if (numerator == denominator && numerator != 0 && count == sourceLength) {
        for (int32_t i = 0; i < count; ++i) table[i] = i;
    } else {
        // The step is the number of source pixels per output pixel in fixed point. If either ratio
        // term is 0 the lengths decide: 100 source pixels to 40 outputs with 12 bits give 409600 /
        // 40 = 10240, that is 2.5.
        const int64_t step = (numerator != 0 && denominator != 0)
                                 ? (static_cast<int64_t>(numerator) << fractionBits) / denominator
                                 : (static_cast<int64_t>(sourceLength) << fractionBits) / count;
        // Starting at one half makes the later shift round to nearest instead of down. With a step
        // of 2.5 the positions run 0, 3, 5, 8.
        int64_t acc = (int64_t{1} << fractionBits) >> 1;
        for (int32_t i = 0; i < count; ++i, acc += step) {
            const int64_t v = acc >> fractionBits;
            // A given ratio need not match the two lengths, so positions can run past the source:
            // step 2 over 100 pixels reaches 100 at entry 50 and is held at 99. This limit keeps
            // the scaler's reads inside the image.
            table[i] = static_cast<int32_t>(v < 0 ? 0 : (v > sourceLength - 1 ? sourceLength - 1 : v));
        }
    }
    // The guards repeat the edge positions, so an index slightly outside the table still yields a
    // valid source position.
    for (int32_t g = 1; g <= guard; ++g) {
        table[-g] = table[0];
        table[count - 1 + g] = table[count - 1];
    }
    return 1;
}

int32_t comScaleRGB(const uint8_t *src, uint8_t *dst, int32_t depth, int32_t srcChannels, int32_t srcSequence,
                    int32_t srcWidth, int32_t srcHeight, int32_t srcBytesPerLine, int32_t hNumerator,
                    int32_t vNumerator, int32_t dstChannels, int32_t dstSequence, int32_t dstWidth, int32_t dstHeight,
                    int32_t dstBytesPerLine, int32_t hDenominator, int32_t vDenominator) {
    QXLOG(QXLOG_L4, "In\n");
    // Gray goes to one channel and colour to three; the mixed forms are not
    // part of the scaler's contract and are refused.
    const bool ok = src != nullptr && dst != nullptr && depth == 8 &&
                    (srcChannels == 1 || srcChannels == 3 || srcChannels == 4) && srcSequence >= 0 &&
                    srcSequence <= 5 && (dstChannels == 1 || dstChannels == 3) &&
                    (dstSequence == 0 || dstSequence == 1) && (srcChannels == 1) == (dstChannels == 1) &&
                    srcWidth >= 1 && srcHeight >= 1 && dstWidth >= 1 && dstHeight >= 1 &&
                    static_cast<int64_t>(srcBytesPerLine) >= static_cast<int64_t>(srcWidth) * srcChannels &&
                    static_cast<int64_t>(dstBytesPerLine) >= static_cast<int64_t>(dstWidth) * dstChannels;
    if (!ok) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        QXLOG(QXLOG_L4, "MSGOut: %d\n", -2);
        return -2;
    }
    int32_t sp[4], dp[4];
    int32_t r = comGetRGBChannelSequence(srcChannels, srcSequence, sp);
    if (r == 1) r = comGetRGBChannelSequence(dstChannels, dstSequence, dp);
    if (r != 1) {
        QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
        return r;
    }
    // Both tables share one block, each with guards on both sides. For a 100 x 50 output that is
    // 214 entries: hx starts at 16, vy at 16 + 100 + 32 = 148, and its last guard ends at 214.
    const size_t entries = static_cast<size_t>(dstWidth) + static_cast<size_t>(dstHeight) + 4 * kGuard;
    QXBlock block(entries * sizeof(int32_t));
    if (!block.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n",
              static_cast<unsigned>(entries * sizeof(int32_t)));
        QXLOG(QXLOG_L4, "MSGOut: %d\n", -9);
        return -9;
    }
    int32_t *hx = block.get<int32_t>() + kGuard;
    int32_t *vy = hx + dstWidth + 2 * kGuard;
    // The results need no check, since the tests above already rule out every argument that
    // comGetPosition refuses.
    comGetPosition(hx, hDenominator, hNumerator, dstWidth, srcWidth, kGuard, kFraction);
    comGetPosition(vy, vDenominator, vNumerator, dstHeight, srcHeight, kGuard, kFraction);

    const size_t ss = static_cast<size_t>(srcBytesPerLine), ds = static_cast<size_t>(dstBytesPerLine);
    if (srcChannels == 1) {
        for (int32_t y = 0; y < dstHeight; ++y) {
            const uint8_t *s = src + static_cast<size_t>(vy[y]) * ss;
            uint8_t *d = dst + static_cast<size_t>(y) * ds;
            for (int32_t x = 0; x < dstWidth; ++x) d[x] = s[hx[x]];
        }
    } else if (srcChannels == 3) {
        ScaleColourRows<3>(src, ss, dst, ds, hx, vy, dstWidth, dstHeight, sp, dp);
    } else {
        ScaleColourRows<4>(src, ss, dst, ds, hx, vy, dstWidth, dstHeight, sp, dp);
    }
    QXLOG(QXLOG_L4, "MSGOut: %d\n", 1);
    return 1;
}

int32_t QXCOMFreeMemory(void *block) {
    QXLOG(QXLOG_L9, "In: ptr=%p\n", block);
    FreeMemoryInternal(block);
    QXLOG(QXLOG_L9, "MSGOut\n");
    return 1;
}
