/*
 * lThreshold.cpp - entry of the dynamic threshold engine (DoScanEye) and the
 * module state it shares with the region-classifying variant.
 *
 * DoScanEye binarises an 8-bit gray or 24/32-bit colour page with locally
 * adaptive thresholds. BW.Mode 10 hands the page to DoScanEye2. Otherwise:
 *   1. the paper level of the page and its faint flag (GetMean);
 *   2. by the resolution class (factor 2, 3, 4 or 8), the gray page through
 *      the automatic gamma curve, the thumbnail and the dark level
 *      (Convert*Gamma); a packed gray page without the curve is read in
 *      place instead of copied;
 *   3. the page threshold, halfway between the paper level and the dark
 *      level, at most 128;
 *   4. the mark map of the thumbnail's steps (horizontal marks in the high
 *      bits, vertical ones in the low bits) and the kernel level from the
 *      share of strong marks;
 *   5. the block driver of the class decides every pixel of the decision
 *      image, which is packed to 1 bit at threshold 127 into the caller's
 *      buffer, the rows between the bands as the driver leaves them (DoScanEyeBytes:
 *      the caller's two byte values instead, in place for rows of the page's width).
 *
 * The thumbnail and mark map carry spare cells at both ends, which the map
 * windows of the first and last cells read as unmarked.
 */
#include <climits>
#include <cstring>

#include "core/COMImageProcess.h"
#include "threshold/ThresholdPrivate.h"

static constexpr const char kLogSource[] = "lThreshold";

namespace scaneye {

int32_t bkmin = 0;
int32_t bkmax = 0;
int32_t nLevel = 0;
int32_t nHalfLevel = 0;
int32_t nDoubleLevel = 0;

}  // namespace scaneye

using namespace scaneye;

void scaneye::DecisionBytes(const uint8_t *d, uint8_t *out, int64_t n, uint8_t light, uint8_t dark) {
    int64_t i = qxCpuHas(QXCpu::SSE2) ? DecisionBytesSse2(d, out, n, light, dark) : 0;
    for (; i < n; ++i) out[i] = d[i] >= 127 ? light : dark;
}

namespace {

inline void SetStatus(int64_t *pStatus, int64_t status) {
    if (pStatus) *pStatus = status;
}

// Marks of one direction for the cell i: a and b are the differences of the
// cells one and two back (left or up) to the cell, near and far their
// offsets. Nothing is marked while -(L / 2) < a < L / 2.
inline void MarkStep(const uint8_t *T, uint8_t *M, int64_t i, int a, int b, int64_t near, int64_t far, int L,
                     int L2, uint8_t steep, uint8_t wide, uint8_t step, uint8_t soft) {
    if (a > -L2 && a < L2) return;
    if (a >= L || (b >= L && a >= L2)) {
        if (a >= 2 * L)
            M[i] |= steep;
        else if (b >= 2 * L && a >= L)
            M[i] |= wide;
        else if (T[i - near] < 192 && T[i - far] < 192)
            M[i] |= a >= L ? step : soft;
    } else if (a <= -L || (b <= -L && a <= -L2)) {
        if (a <= -2 * L)
            M[i - near] |= steep;
        else if (b <= -2 * L && a <= -L)
            M[i - far] |= wide;
        if (T[i] < 192) {
            if (a > -L)
                M[i - far] |= soft;
            else
                M[i - near] |= step;
        }
    }
}

}  // namespace

// Mark map of the thumbnail (W x H cells) for the level L: each row's run of
// cells 1 to W - 1 goes to the SSE2 kernel, which does it in steps of 16,
// and the cells it leaves are marked here.
void scaneye::BuildMarkMap(const uint8_t *T, uint8_t *M, int64_t W, int64_t H, int L) {
    const int L2 = L / 2;
    const bool vectors = qxCpuHas(QXCpu::SSE2);
    for (int64_t r = 2; r <= H - 1; ++r) {
        int64_t c = 1;
        if (vectors && W > 1) c += MarkRunSse2(T, M, r * W + 1, W - 1, W, L);
        for (; c <= W - 1; ++c) {
            const int64_t i = r * W + c;
            const int p = T[i];
            MarkStep(T, M, i, T[i - 1] - p, T[i - 2] - p, 1, 2, L, L2, 0xE0, 0xC0, 0xA0, 0x80);
            MarkStep(T, M, i, T[i - W] - p, T[i - 2 * W] - p, W, 2 * W, L, L2, 0x0E, 0x0C, 0x0A, 0x08);
        }
    }
}

void scaneye::DumpDynamicInput(const uint8_t *pSrc, const NIDATA &ni) {
    const auto &in = ni.InImage;
    const int64_t pixel = in.Pixel, line = in.Line;
    if (in.ScanMode == 2 && in.BitsPerPixel >= 8)
        DebugSaveImage(0, pSrc, pixel, line, pixel, 2, in.XRes, in.YRes, "dynamic_in.tif");
    else if (in.ScanMode == 4 && in.BitsPerPixel >= 24)
        DebugSaveImage(0, pSrc, pixel, line, 3 * pixel, 4, in.XRes, in.YRes, "dynamic_in.tif");
    else if (in.ScanMode == 1)
        DebugSaveImage(0, pSrc, pixel, line, (pixel + 7) / 8, 1, in.XRes, in.YRes, "dynamic_in.tif");
}

namespace {

// Where DoScanEyeBytes wants the decisions: a byte a pixel, `light` where
// the 1-bit result has its bit set, `dark` where it has it clear.
struct ByteMask {
    uint8_t *at;
    size_t stride;
    uint8_t light, dark;
};

int32_t DoScanEyeImpl(uint8_t *pDst, const uint8_t *pSrc, NIDATA *pNi, int64_t *pStatus, int32_t flag,
                      const ByteMask *byteMask = nullptr) {
    auto &in = pNi->InImage;
    auto &out = pNi->OutImage;
    int32_t msg = 0;
    auto exitLog = [&](int32_t code) {
        int64_t status = pStatus ? *pStatus : 0;
        QXTHLOG("%d:[%s:%d] DoScanEye out: %d, status: %d\n\n", code, static_cast<int>(status));
        return code;
    };
    if (in.Channels >= 4) {
        SetStatus(pStatus, QS_BITSUNSUPPORTED);
        return exitLog(ERR_NOTSUPPORT);
    }
    const bool wantBW = (out.OutMode & 0x01) != 0;
    if (pSrc == nullptr || (pDst == nullptr && wantBW)) {
        SetStatus(pStatus, QS_BADPOINTER);
        return exitLog(ERR_BADVALUE);
    }
    const uint32_t pixel = in.Pixel, line = in.Line;
    const int bytes = in.BitsPerPixel < 24 ? 1 : in.BitsPerPixel == 24 ? 3 : 4;
    if (pixel == 0 || line == 0 || pixel > INT32_MAX || line > INT32_MAX ||
        in.BytesPerLine < static_cast<uint64_t>(pixel) * bytes) {
        SetStatus(pStatus, QS_ILLEGALDATA);
        return exitLog(ERR_BADVALUE);
    }

    QXTHLOG("\n%d:[%s:%d] DoScanEye In\n");
    DumpDynamicInput(pSrc, *pNi);
    QXTHLOG("%d:[%s:%d] ScanMode=%d, BitsPerPixel=%d, BytesPerLine=%d, ImageWidth=%d, ImageHeight=%d, "
            "Background=%d\n",
            in.ScanMode, in.BitsPerPixel, static_cast<int>(in.BytesPerLine), static_cast<int>(pixel),
            static_cast<int>(line), in.BackgroundColor);

    // Level and stride defaults.
    if (out.BW.DynamicLevel == 0) {
        uint64_t setting = 0;
        GetProductSetting(nullptr, nullptr, 40, &setting);
        out.BW.DynamicLevel = static_cast<int8_t>(static_cast<uint8_t>(setting));
    }
    if (out.BW.BytesPerLine == 0) out.BW.BytesPerLine = static_cast<uint16_t>(pixel / 8);
    const int L = static_cast<uint8_t>(out.BW.DynamicLevel);
    nLevel = L;
    // The half and double level belong to the region-classifying variant; a
    // block-engine page starts from them cleared, as the first page of the
    // process does, whatever page came before.
    nHalfLevel = 0;
    nDoubleLevel = 0;

    // Paper level.
    const auto pageSize = qxMulSize(pixel, line);
    QXBlock grayBlock, decisionBlock, thumbBlock, markBlock;
    // Byte decisions into rows of the page's width are made in place.
    uint8_t *decision =
        byteMask && byteMask->stride == pixel && byteMask->at != pSrc && pageSize ? byteMask->at : nullptr;
    if (decision == nullptr) {
        // Set to white by the block driver, rows just ahead of its steps.
        if (!decisionBlock.take(pageSize, QXBlock::kInternal, QXBlock::kUnfilled)) {
            SetStatus(pStatus, QS_LOWMEMORY);
            return exitLog(ERR_LOWMEMORY);
        }
        decision = decisionBlock.get();
    }
    uint8_t mean = 0, faint = 0;
    const int32_t meanResult = GetMean(pSrc, pixel, line, in.BytesPerLine, &mean, &faint, pNi);
    if (meanResult != 0) {
        if (meanResult == ERR_NOTSUPPORT) {
            SetStatus(pStatus, QS_BITSUNSUPPORTED);
            return exitLog(ERR_NOTSUPPORT);
        }
        SetStatus(pStatus, QS_LOWMEMORY);
        return exitLog(ERR_LOWMEMORY);
    }
    uint8_t levelByte = mean;
    if (faint) GetProductSetting(nullptr, nullptr, 41, &faint);
    // A packed gray page that the drivers would copy unchanged is read in place.
    uint8_t *gray = const_cast<uint8_t *>(pSrc);
    if (!GrayPageIsSource(pNi, mean, faint)) {
        // The gamma conversion below writes every pixel.
        if (!grayBlock.take(pageSize, QXBlock::kInternal, QXBlock::kUnfilled)) {
            SetStatus(pStatus, QS_LOWMEMORY);
            return exitLog(ERR_LOWMEMORY);
        }
        gray = grayBlock.get();
    }

    // Thumbnail and gamma.
    const uint32_t xres = in.XRes;
    const int f = xres < 250 ? 2 : xres < 500 ? 3 : xres < 900 ? 4 : 8;
    const int64_t W = pixel / f, H = line / f;
    const auto mapSize = qxAddSize(static_cast<size_t>(W) * static_cast<size_t>(H + 1), 2 * kMapSpare);
    if (!thumbBlock.take(mapSize) || !markBlock.take(mapSize)) {
        SetStatus(pStatus, QS_LOWMEMORY);
        return exitLog(ERR_LOWMEMORY);
    }
    uint8_t *thumb = thumbBlock.get() + kMapSpare, *mark = markBlock.get() + kMapSpare;
    bool converted;
    switch (f) {
    case 2: converted = Convert200dpiGamma(gray, pSrc, thumb, pNi, &levelByte, 100, faint); break;
    case 3: converted = Convert300dpiGamma(gray, pSrc, thumb, pNi, &levelByte, 100, faint); break;
    case 4: converted = Convert600dpiGamma(gray, pSrc, thumb, pNi, &levelByte, 100, faint); break;
    default: converted = ConvertNdpiGamma(gray, pSrc, thumb, pNi, &levelByte, 100, 8, faint); break;
    }
    if (!converted) {
        SetStatus(pStatus, QS_LOWMEMORY);
        return exitLog(ERR_LOWMEMORY);
    }
    const uint8_t dark = levelByte;

    // Page threshold.
    int pageThreshold = mean;
    if (dark < mean) pageThreshold = (mean + dark) / 2;
    if (pageThreshold > 128) pageThreshold = 128;

    // Mark map and kernel level.
    int32_t kernelLevel = 30;
    if (H >= 3) {
        BuildMarkMap(thumb, mark, W, H, L);
        ScanEyeAutoLevel(mark, &kernelLevel, static_cast<int32_t>(W), static_cast<int32_t>(H));
    }

    // Decide (nothing fails from here on: a caller's byte mask is untouched
    // by every failure).
    // The drivers set the decision rows to white as they reach them.
    DecisionFill fill{decision, static_cast<int64_t>(pixel), static_cast<int64_t>(line)};
    // The 1-bit rows that no band changes are packed behind the middle pass,
    // while their decisions are still in cache, unless the output overlaps
    // the page that the bands still read.
    const uintptr_t dst = reinterpret_cast<uintptr_t>(pDst), src = reinterpret_cast<uintptr_t>(pSrc);
    const uint64_t dstBytes = static_cast<uint64_t>(out.BW.BytesPerLine) * line;
    const uint64_t srcBytes = static_cast<uint64_t>(in.BytesPerLine) * line;
    if (wantBW && !byteMask && (dst + dstBytes <= src || src + srcBytes <= dst)) {
        fill.bw = pDst;
        fill.bwStride = out.BW.BytesPerLine;
        fill.background = out.BW.Background;
    }
    const uint8_t m = static_cast<uint8_t>(pageThreshold);
    const int32_t W32 = static_cast<int32_t>(W), H32 = static_cast<int32_t>(H);
    switch (f) {
    case 2: ScanEyeBlock200dpi(thumb, mark, decision, gray, W32, H32, pNi, m, kernelLevel, 0, flag, &fill); break;
    case 3: ScanEyeBlock300dpi(thumb, mark, decision, gray, W32, H32, pNi, m, kernelLevel, 0, flag, &fill); break;
    case 4: ScanEyeBlock600dpi(thumb, mark, decision, gray, W32, H32, pNi, m, kernelLevel, 0, flag, &fill); break;
    default: ScanEyeBlockNdpi(thumb, mark, decision, gray, W32, H32, pNi, m, kernelLevel, 0, 8, flag, &fill); break;
    }
    fill.upTo(line);

    // Result size and packing.
    out.ImageHeight = line;
    if (byteMask) {
        // The decisions as the 1-bit packing reads them (a set bit from 127 up).
        for (uint32_t y = 0; y < line; ++y)
            DecisionBytes(decision + static_cast<size_t>(y) * pixel, byteMask->at + static_cast<size_t>(y) * byteMask->stride,
                          pixel, byteMask->light, byteMask->dark);
        out.ImageWidth = static_cast<uint32_t>(out.BW.BytesPerLine) * 8u;
    } else if (wantBW) {
        if (Gray2BW(pDst, decision, static_cast<int32_t>(line), static_cast<int32_t>(pixel), out.BW.BytesPerLine, 127,
                    out.BW.Background, static_cast<int32_t>(fill.packedFrom), static_cast<int32_t>(fill.packedTo)) != 0)
            SetStatus(pStatus, QS_INTERNALERROR);
        out.ImageWidth = static_cast<uint32_t>(out.BW.BytesPerLine) * 8u;
        DebugSaveImage(0, pDst, out.ImageWidth, out.ImageHeight, out.ImageWidth / 8, 1, in.XRes, in.YRes,
                       "dynamic_bw.tif");
    } else {
        out.ImageWidth = pixel;
    }
    return exitLog(msg);
}

// The entries' own checks: a record, and a depth both engines read (one
// byte per gray pixel, three or four per colour pixel; rows of any other
// depth are shorter than that and not read). 0 when they pass.
int32_t CheckEntry(const NIDATA *pNi, bool present, int64_t *pStatus) {
    if (pNi == nullptr || !present) {
        SetStatus(pStatus, QS_BADPOINTER);
        return ERR_BADVALUE;
    }
    const uint8_t bits = pNi->InImage.BitsPerPixel;
    if (bits != 8 && bits != 24 && bits != 32) {
        SetStatus(pStatus, QS_BITSUNSUPPORTED);
        return ERR_NOTSUPPORT;
    }
    return 0;
}

}  // namespace

int32_t DoScanEye(uint8_t *pDst, const uint8_t *pSrc, NIDATA *pNi, uint32_t nLines, int64_t *pStatus, int32_t flag) {
    (void)nLines;
    if (const int32_t e = CheckEntry(pNi, true, pStatus)) return e;
    if (pNi->OutImage.BW.Mode == 10)
        return static_cast<int32_t>(DoScanEye2(pDst, pSrc, pNi, pNi->InImage.Line, pStatus, flag));
    return DoScanEyeImpl(pDst, pSrc, pNi, pStatus, flag);
}

int32_t DoScanEyeBytes(uint8_t *pMask, size_t maskStride, uint8_t light, uint8_t dark, const uint8_t *pSrc,
                       NIDATA *pNi, int64_t *pStatus) {
    if (const int32_t e = CheckEntry(pNi, pNi && pMask != nullptr && maskStride >= pNi->InImage.Pixel, pStatus))
        return e;
    if (pNi->OutImage.BW.Mode == 10) {
        SetStatus(pStatus, QS_MODEUNSUPPORTED);
        return ERR_NOTSUPPORT;
    }
    const ByteMask mask{pMask, maskStride, light, dark};
    return DoScanEyeImpl(pMask, pSrc, pNi, pStatus, 0, &mask);
}
