/*
 * PGReduceEnlarge.cpp - the analysis copy of the photo-gray enhancement: a
 * smoothed reduction of a large page (ShrinkingOri) or a pixel-replicated
 * enlargement of a small one, so that the measurements run on a copy whose
 * longest side is about 1000 to 3000 pixels. Also the two image-record
 * resamplers Zooming and Shrinking and the sizes of the copy (pgSizes).
 */
#include <algorithm>
#include <cmath>

#include "colordrop/CDLib.h"
#include "core/Public.h"

// Resizes pages by whole-number factors, on flat buffers for the analysis copy and on row-pointer
// records for the other two resamplers. pgSizes comes first: its sizes and signed factor are what
// ReduceEnlarge expects, and the sign picks smoothing reduction or plain replication. The flat
// functions write into memory the caller has already sized, while the record functions allocate
// their own rows.
static constexpr const char kLogSource[] = "PGReduceEnlarge";

PGSizes pgSizes(uint64_t width, uint64_t height) {
    PGSizes s{};
    const uint64_t longest = std::max<uint64_t>(std::max(width, height), 1);
    s.times = static_cast<int64_t>(longest / 1000);
    if (s.times == 0) {
        uint64_t k = 2000 / longest;
        // Rounds 2000 / longest up. A longest side of 700 gives 2, and as 1400 is below 2000, k
        // becomes 3 and the side 2100. The factor is stored negated to mark an enlargement.
        if (longest * k < 2000) ++k;
        s.newW = width * k;
        s.newH = height * k;
        s.times = -static_cast<int64_t>(k);
    } else {
        s.newW = width / static_cast<uint64_t>(s.times);
        s.newH = height / static_cast<uint64_t>(s.times);
    }
    // A side shorter than the reduction factor still gives one row or column.
    s.newW = std::max<uint64_t>(s.newW, 1);
    s.newH = std::max<uint64_t>(s.newH, 1);
    s.resolutionOption = (width < 1000 || height < 1000) ? -1 : 0;
    // Depends on the width alone and uses the natural logarithm: 2000 pixels give 0.693 / 0.301,
    // cut to 2, and widths up to 1000 give 0.
    s.displacement = static_cast<int32_t>(std::log(std::max(static_cast<double>(width) / 1000.0, 1.0)) / 0.301);
    return s;
}

// Samples one pixel per rowStep by colStep cell and drops incomplete cells at the right and
// bottom. The output is packed without row padding. On rejected arguments outH and outW stay
// unwritten, and reserve is only logged.
void ShrinkingOri(const uint8_t *input, uint8_t *output, int32_t bits, uint64_t width, uint64_t height,
                  uint64_t *outH, uint64_t *outW, uint64_t rowStep, uint64_t colStep, int32_t reserve) {
    WriteDebugLog(QXLOG_L3, "", "      ", "->[%s:%d] %s in (reserve=%d)\n", kLogSource, __LINE__, __func__, reserve);
    if ((bits != 8 && bits != 24) || input == nullptr || output == nullptr || rowStep == 0 || colStep == 0) {
        WriteDebugLog(QXLOG_L3, "", "      ", "<-[%s:%d] %s out(Mode not Support) \n", kLogSource, __LINE__, __func__);
        return;
    }
    const size_t ch = bits == 8 ? 1 : 3;
    const uint64_t oh = height / rowStep, ow = width / colStep;
    for (uint64_t i = 0; i < oh; ++i) {
        const uint64_t r = i * rowStep;
        for (uint64_t j = 0; j < ow; ++j) {
            const uint64_t c = j * colStep;
            for (size_t k = 0; k < ch; ++k) {
                auto px = [&](uint64_t rr, uint64_t cc) { return input[(rr * width + cc) * ch + k]; };
                uint8_t v = px(r, c);
                // Border pixels lack some of the eight neighbours and are copied as they are.
                // Inside, the centre weighs as much as all neighbours together: 200 among eight
                // pixels of 100 gives (200 + 100) / 2 = 150.
                if (r != 0 && c != 0 && r != height - 1 && c != width - 1) {
                    const unsigned n = px(r - 1, c - 1) + px(r - 1, c) + px(r - 1, c + 1) + px(r, c - 1) +
                                       px(r, c + 1) + px(r + 1, c - 1) + px(r + 1, c) + px(r + 1, c + 1);
                    v = static_cast<uint8_t>((v + n / 8) / 2);
                }
                output[(i * ow + j) * ch + k] = v;
            }
        }
    }
    if (outH) *outH = oh;
    if (outW) *outW = ow;
    WriteDebugLog(QXLOG_L3, "", "      ", "<-[%s:%d] %s out\n", kLogSource, __LINE__, __func__);
}

void ReduceEnlarge(const uint8_t *input, uint8_t *copy, uint64_t width, uint64_t height, uint64_t newW, uint64_t newH,
                   int64_t times) {
    if (input == nullptr || copy == nullptr || width == 0 || height == 0 || newW == 0 || newH == 0) return;
    if (times >= 0) {
        WriteDebugLog(QXLOG_L3, "", "    ", "[%s:%d] Room in.\n", kLogSource, __LINE__);
        uint64_t oh = 0, ow = 0;
        // The steps are derived from the sizes, not from times, so that rounding down reproduces
        // newW and newH from pgSizes. Height 8 with times 3 gives newH 2, hence step 4 and again
        // two rows, which keeps the row stride the caller expects.
        ShrinkingOri(input, copy, 8, width, height, &oh, &ow, std::max<uint64_t>(height / newH, 1),
                     std::max<uint64_t>(width / newW, 1), 0);
        return;
    }
    const uint64_t k = static_cast<uint64_t>(-times);
    WriteDebugLog(QXLOG_L3, "", "    ", "[%s:%d] Room out.\n", kLogSource, __LINE__);
    WriteDebugLog(QXLOG_L3, "", "    ", "[%s:%d] times=%d,newh=%d, neww=%d\n", kLogSource, __LINE__,
                  static_cast<int>(times), static_cast<int>(newH), static_cast<int>(newW));
    for (uint64_t i = 0; i < newH; ++i) {
        // Each source pixel becomes a k by k block: with k = 3, rows 0 to 2 read source row 0. The
        // clamps keep reads inside the page if newW or newH exceeds the exact multiple.
        const uint64_t si = std::min(i / k, height - 1);
        for (uint64_t j = 0; j < newW; ++j) copy[i * newW + j] = input[si * width + std::min(j / k, width - 1)];
    }
    WriteDebugLog(QXLOG_L3, "", "    ", "[%s:%d] After assign data _output[].\n", kLogSource, __LINE__);
}

namespace {

// Output record of the two resamplers: rows from AllocMatrixU8.
bool MakeRecord(PGImage *out, uint16_t bits, uint64_t w, uint64_t h) {
    const auto cols = qxMulSize(w, bits / 8);
    uint8_t **m = nullptr;
    // The record is filled only after the rows exist, so a failure leaves out unchanged.
    if (!cols || !AllocMatrixU8(static_cast<int64_t>(h), static_cast<int64_t>(*cols), &m)) return false;
    out->Data2 = m;
    out->BitsPerPixel = bits;
    out->Width = w;
    out->Height = h;
    return true;
}

}  // namespace

// x multiplies the rows and y the columns. Nothing is returned, so after a rejected call or a
// failed allocation out simply stays as it was.
void Zooming(const PGImage *in, PGImage *out, uint64_t x, uint64_t y, int32_t reserve) {
    WriteDebugLog(QXLOG_L3, "", "      ", "->[%s:%d] %s in (reserve=%d)\n", kLogSource, __LINE__, __func__, reserve);
    if (in == nullptr || out == nullptr || (in->BitsPerPixel != 8 && in->BitsPerPixel != 24) || x == 0 || y == 0) {
        WriteDebugLog(QXLOG_L3, "", "      ", "<-[%s:%d] %s out(Mode not Support)\n", kLogSource, __LINE__, __func__);
        return;
    }
    const auto h = qxMulSize(in->Height, x), w = qxMulSize(in->Width, y);
    if (!h || !w || !MakeRecord(out, in->BitsPerPixel, *w, *h)) return;
    const size_t ch = in->BitsPerPixel / 8;
    for (uint64_t i = 0; i < *h; ++i)
        for (uint64_t j = 0; j < *w; ++j)
            for (size_t k = 0; k < ch; ++k) out->Data2[i][j * ch + k] = in->Data2[i / x][(j / y) * ch + k];
    WriteDebugLog(QXLOG_L3, "", "      ", "<-[%s:%d] %s out\n", kLogSource, __LINE__, __func__);
}

void Shrinking(const PGImage *in, PGImage *out, uint64_t x, uint64_t y, int32_t reserve) {
    WriteDebugLog(QXLOG_L3, "", "      ", "->[%s:%d] %s in (reserve=%d)\n", kLogSource, __LINE__, __func__, reserve);
    if (in == nullptr || out == nullptr || (in->BitsPerPixel != 8 && in->BitsPerPixel != 24) || x == 0 || y == 0 ||
        in->Width == 0 || in->Height == 0) {
        WriteDebugLog(QXLOG_L3, "", "      ", "<-[%s:%d] %s out(Mode not Support)\n", kLogSource, __LINE__, __func__);
        return;
    }
    // Rounds up, unlike ShrinkingOri, so a partial last cell still yields a pixel. Height 10 with
    // x = 4 gives 3 rows, read from 0, 4 and 8, and the last row read is always within the image.
    const uint64_t h = (in->Height + x - 1) / x, w = (in->Width + y - 1) / y;
    if (!MakeRecord(out, in->BitsPerPixel, w, h)) return;
    const size_t ch = in->BitsPerPixel / 8;
    for (uint64_t i = 0; i < h; ++i) {
        const uint64_t r = i * x;
        for (uint64_t j = 0; j < w; ++j) {
            const uint64_t c = j * y;
            for (size_t k = 0; k < ch; ++k) {
                unsigned v = in->Data2[r][c * ch + k];
                // Interior samples become the plain mean of their 3 by 3 block, with the centre
                // counted like its neighbours; border samples are copied.
                if (r > 0 && c > 0 && r + 1 < in->Height && c + 1 < in->Width) {
                    v = 0;
                    for (int dr = -1; dr <= 1; ++dr)
                        for (int dc = -1; dc <= 1; ++dc)
                            v += in->Data2[static_cast<int64_t>(r) + dr][(static_cast<int64_t>(c) + dc) *
                                                                          static_cast<int64_t>(ch) +
                                                                      static_cast<int64_t>(k)];
                    v /= 9;
                }
                out->Data2[i][j * ch + k] = static_cast<uint8_t>(v);
            }
        }
    }
    WriteDebugLog(QXLOG_L3, "", "      ", "<-[%s:%d] %s out\n", kLogSource, __LINE__, __func__);
}
