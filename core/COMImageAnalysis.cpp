/*
 * COMImageAnalysis.cpp - the common image routines that sit beside the
 * scaler and the masked morphology:
 *
 *   comConvertRGBtoGray     colour (3 or 4 channels, any channel order) to
 *                           gray, (76 R + 150 G + 29 B + 128) >> 8
 *   comConvertGraytoRGB     gray to colour, the same byte in R, G and B
 *   cdcEdgeDetection_C1M    marks pixels whose 3x3 Prewitt sum exceeds
 *                           3 x threshold by OR-ing a bit value into the
 *                           destination
 *   comGetROIFromEdge_C1M   the edge band of an image: its closing minus
 *                           the erosion of that closing, under a mask
 *
 * Images are 8 bits per channel, given as a base pointer and a line length in
 * bytes. Results are 1, -2 for bad arguments (logged "Error!! Wrong
 * parameters."), -9 when memory runs out. Every line length must hold a
 * whole row, so no routine reads or writes past the rows it was given.
 */
#include <cstdlib>

#include "core/COMImageProcess.h"
#include "core/Public.h"
#include "core/QXBlock.h"

static constexpr const char kLogSource[] = "COMImageAnalysis";

namespace {

int32_t WrongParameters(const char *func) {
    QXLOG_NAMED(QXLOG_L1, func, "Error!! Wrong parameters.\n");
    return -2;
}

bool RowFits(int32_t width, int32_t channels, int32_t bytesPerLine) {
    return static_cast<int64_t>(width) * channels <= bytesPerLine;
}

}  // namespace

int32_t comConvertRGBtoGray(const uint8_t *src, uint8_t *dst, int32_t width, int32_t height, int32_t srcChannels,
                            int32_t srcSequence, int32_t srcBytesPerLine, int32_t dstBytesPerLine) {
    if (src == nullptr || dst == nullptr || width < 1 || height < 1 || (srcChannels != 3 && srcChannels != 4) ||
        !RowFits(width, srcChannels, srcBytesPerLine) || !RowFits(width, 1, dstBytesPerLine))
        return WrongParameters(__func__);
    int32_t pos[4] = {};
    if (comGetRGBChannelSequence(srcChannels, srcSequence, pos) != 1) return WrongParameters(__func__);
    const size_t ch = static_cast<size_t>(srcChannels);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *s = src + static_cast<size_t>(y) * static_cast<size_t>(srcBytesPerLine);
        uint8_t *d = dst + static_cast<size_t>(y) * static_cast<size_t>(dstBytesPerLine);
        for (int32_t x = 0; x < width; ++x, s += ch)
            d[x] = static_cast<uint8_t>((76u * s[pos[0]] + 150u * s[pos[1]] + 29u * s[pos[2]] + 128u) >> 8);
    }
    return 1;
}

int32_t comConvertGraytoRGB(const uint8_t *src, uint8_t *dst, int32_t width, int32_t height, int32_t srcBytesPerLine,
                            int32_t dstChannels, int32_t dstSequence, int32_t dstBytesPerLine) {
    if (src == nullptr || dst == nullptr || width < 1 || height < 1 || (dstChannels != 3 && dstChannels != 4) ||
        !RowFits(width, 1, srcBytesPerLine) || !RowFits(width, dstChannels, dstBytesPerLine))
        return WrongParameters(__func__);
    int32_t pos[4] = {};
    if (comGetRGBChannelSequence(dstChannels, dstSequence, pos) != 1) return WrongParameters(__func__);
    const size_t ch = static_cast<size_t>(dstChannels);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *s = src + static_cast<size_t>(y) * static_cast<size_t>(srcBytesPerLine);
        uint8_t *d = dst + static_cast<size_t>(y) * static_cast<size_t>(dstBytesPerLine);
        for (int32_t x = 0; x < width; ++x, d += ch) {
            if (ch == 4) d[pos[3]] = 255;   // opaque
            d[pos[0]] = d[pos[1]] = d[pos[2]] = s[x];
        }
    }
    return 1;
}

int32_t cdcEdgeDetection_C1M(const uint8_t *src, uint8_t *dst, const uint8_t *mask, int32_t width, int32_t height,
                             int32_t srcBytesPerLine, int32_t dstBytesPerLine, int32_t maskBytesPerLine,
                             int32_t threshold, uint8_t bitValue) {
    const bool hasMask = mask != nullptr && maskBytesPerLine >= 1;
    if (src == nullptr || dst == nullptr || src == dst || width < 1 || height < 1 ||
        !RowFits(width, 1, srcBytesPerLine) || !RowFits(width, 1, dstBytesPerLine) ||
        (hasMask && !RowFits(width, 1, maskBytesPerLine)))
        return WrongParameters(__func__);
    if (height <= 2) return 1;
    const int64_t limit = 3 * static_cast<int64_t>(threshold);
    const size_t ss = static_cast<size_t>(srcBytesPerLine);
    for (int32_t y = 1; y < height - 1; ++y) {
        const uint8_t *up = src + static_cast<size_t>(y - 1) * ss, *mid = up + ss, *down = mid + ss;
        const uint8_t *m = hasMask ? mask + static_cast<size_t>(y) * static_cast<size_t>(maskBytesPerLine) : nullptr;
        uint8_t *d = dst + static_cast<size_t>(y) * static_cast<size_t>(dstBytesPerLine);
        for (int32_t x = 1; x < width - 1; ++x) {
            if (m && m[x] == 0) continue;
            const int gx = (up[x + 1] + mid[x + 1] + down[x + 1]) - (up[x - 1] + mid[x - 1] + down[x - 1]);
            bool edge = std::abs(gx) > limit;
            if (!edge) {
                const int gy = (up[x - 1] + up[x] + up[x + 1]) - (down[x - 1] + down[x] + down[x + 1]);
                edge = std::abs(gy) > limit;
            }
            if (edge) d[x] = static_cast<uint8_t>(d[x] | bitValue);
        }
    }
    return 1;
}

int32_t comGetROIFromEdge_C1M(const uint8_t *src, uint8_t *dst, const uint8_t *mask, int32_t width, int32_t height,
                              int32_t srcBytesPerLine, int32_t dstBytesPerLine, int32_t maskBytesPerLine,
                              int32_t iterations) {
    QXLOG(QXLOG_L4, "In\n");
    const bool hasMask = mask != nullptr && maskBytesPerLine >= 1;
    if (src == nullptr || dst == nullptr || width < 1 || height < 1 || !RowFits(width, 1, srcBytesPerLine) ||
        !RowFits(width, 1, dstBytesPerLine) || (hasMask && !RowFits(width, 1, maskBytesPerLine)))
        return WrongParameters(__func__);
    // Two packed working images: the closing and its erosion.
    const size_t w = static_cast<size_t>(width);
    const auto bytes = qxMulSize(w, static_cast<size_t>(height));
    QXBlock closed(bytes), eroded(bytes);
    if (!closed.ok() || !eroded.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n",
              static_cast<unsigned>(bytes ? *bytes * 2 : 0));
        return -9;
    }
    const uint8_t *m = hasMask ? mask : nullptr;
    const int32_t mStride = hasMask ? maskBytesPerLine : 0;
    // Unmasked pixels keep the source in the working copies, so that the
    // difference is 0 there.
    for (int32_t y = 0; y < height; ++y)
        for (size_t x = 0; x < w; ++x)
            closed.get()[static_cast<size_t>(y) * w + x] =
                src[static_cast<size_t>(y) * static_cast<size_t>(srcBytesPerLine) + x];
    int32_t r = comClose3x3_C1M(closed.get(), closed.get(), m, width, height, width, width, mStride, iterations);
    if (r > 0) {
        for (size_t i = 0; i < *bytes; ++i) eroded.get()[i] = closed.get()[i];
        r = comErode3x3_C1M(closed.get(), eroded.get(), m, width, height, width, width, mStride, 1);
    }
    if (r > 0)
        r = comSub_M(closed.get(), eroded.get(), m, dst, 1, width, height, width, width, mStride, dstBytesPerLine);
    if (r > 0) DebugSaveImage(1, dst, width, height, dstBytesPerLine, 2, 200, 200, "QXCOM_GetROI_pEdge.tif");
    QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
    return r;
}
