/*
 * InterfaceFilter.cpp - background-processing and filter exports:
 * BackgroundProcess (worker INT_BackgroundProcess), DoFilter and DoDespeckle.
 *
 * BackgroundProcess and DoFilter share the export frame: pointer checks, the
 * memory probe, the input lines and dumps, the region start
 * (y * stride + (x * BitsPerPixel + 7) / 8, stride the larger of BytesPerLine
 * and the packed row) and the channel sequence from ScanMode (4 RGB, 8 RGBA,
 * 16 ARGB, otherwise 0). DoDespeckle keeps its own entry and exit lines.
 */
#include <algorithm>
#include <cstdio>

#include "api/frame.h"
#include "background/background.h"

static constexpr const char kLogSource[] = "Interface";

namespace {

int32_t ChannelSeqFromScanMode(uint8_t scanMode) {
    switch (scanMode & 0x7F) {
    case QX_MODE_RGB: return 1;
    case QX_MODE_RGBA: return 2;
    case QX_MODE_ARGB: return 5;
    default: return 0;
    }
}

// Stride of the input: the larger of BytesPerLine and the packed row.
int64_t InputStride(const NIDATA *pNi) {
    const int64_t packed = (static_cast<int64_t>(pNi->InImage.BitsPerPixel) * pNi->InImage.Pixel + 7) / 8;
    return std::max<int64_t>(pNi->InImage.BytesPerLine, packed);
}

// First byte of the region, or nothing when it does not fit.
std::optional<size_t> RegionStart(const NIDATA *pNi) {
    auto rows = qxMulSize(pNi->InImage.y, static_cast<size_t>(InputStride(pNi)));
    auto bits = qxMulSize(pNi->InImage.x, pNi->InImage.BitsPerPixel);
    if (!rows || !bits) return std::nullopt;
    return qxAddSize(*rows, (*bits + 7) / 8);
}

// Sizes a module takes as signed 32-bit values.
bool FitsInt32(int64_t v) { return v >= 0 && v <= INT32_MAX; }

// The probe of the frame over the whole area up to the region's end.
int32_t ProbeInput(const unsigned char *pSrc, const NIDATA *pNi, int64_t *status) {
    const int64_t bytes = static_cast<int64_t>(qxRegionBytes(pNi).value_or(0));
    return MemoryAllocationTest(pSrc, 1, bytes, status);
}

void DumpPage(const char *pattern, const void *buffer, const NIDATA *pNi, int64_t width, int64_t height,
              int64_t stride) {
    char name[64];
    qxDumpName(name, sizeof name, pattern, pNi->InImage.CurPages);
    DebugSaveImage(1, buffer, width, height, stride, pNi->InImage.ScanMode & 0x7F, pNi->InImage.XRes,
                   pNi->InImage.YRes, name);
}

void DumpInput(const char *pattern, const unsigned char *pSrc, const NIDATA *pNi) {
    DumpPage(pattern, pSrc, pNi, static_cast<int64_t>(pNi->InImage.x) + pNi->InImage.Pixel,
             static_cast<int64_t>(pNi->InImage.y) + pNi->InImage.Line, pNi->InImage.BytesPerLine);
}

// Module arguments of background processing from BGPOption and FilterLevel.
struct BackgroundOptions {
    int32_t hasColorCorrection, mode, doRemoveAll, padWithBG, disableHatchRemoval, performanceMode;
    uint8_t threshold, foreground, background, fill[3];
};

BackgroundOptions BackgroundOptionsOf(const NIDATA *pNi) {
    static constexpr const char kLogSource[] = "Interface_INT";
    const uint8_t O = pNi->OutImage.BGPOption;
    const int32_t L = pNi->OutImage.FilterLevel;
    BackgroundOptions o{};
    o.hasColorCorrection = (O & 0x04) ? 1 : 0;
    o.threshold = (O & 0x04) ? 92 : 80;
    for (int i = 0; i < 3; ++i)
        o.fill[i] = pNi->InImage.BitsPerPixel == 8 ? pNi->OutImage.Gray.FillValue : pNi->OutImage.FillColor[i];
    const int32_t G = O & 0xC2;
    bool shifted = true;
    int32_t base = 14;
    if (G == 0x40) {
        o.mode = 1;
    } else if (G == 0xC0 || G == 0xC2) {
        o.mode = 1;
        o.doRemoveAll = L == 4 ? 2 : 1;
        o.padWithBG = G == 0xC2 ? 1 : 0;
    } else if (L < 2) {
        o.mode = 1;
        o.doRemoveAll = 1;
        o.padWithBG = 1;
        base = 10;
    } else {
        o.disableHatchRemoval = (O & 0x01) ? 0 : 1;
        shifted = false;
    }
    const int32_t T = L == 0 ? 0 : (O & 0x30);
    switch (T) {
    case 0x10: QXLOG(QXLOG_L3, "In: Document Type = BGPDOCTYPETEXT, Quality.\n"); break;
    case 0x20: QXLOG(QXLOG_L3, "In: Document Type = BGPDOCTYPEPHOTO, Quality.\n"); break;
    case 0x30: QXLOG(QXLOG_L3, "In: Document Type = BGPDOCTYPEMIXED, Quality.\n"); break;
    default: QXLOG(QXLOG_L3, "In: Document Type = Auto Detect Fix Threshold.\n"); break;
    }
    int32_t fg = base, B = 3;
    o.performanceMode = 0;
    if (L >= 2) {
        switch (T) {
        case 0x10: fg = 16; B = 4 * L; break;
        case 0x30: fg = 14; B = 4 * L + 1; break;
        case 0x20: fg = 12; B = 4 * L + 4; break;
        default: fg = 14; B = 4 * L + 1; o.performanceMode = 2; break;
        }
    } else if (L == 0) {
        fg = base;
        B = 3;
        o.performanceMode = 2;
    } else {
        switch (T) {
        case 0x10: fg = base + 2; B = 4; break;
        case 0x30: fg = base; B = 5; break;
        case 0x20: fg = base - 2; B = 8; break;
        default: fg = base; B = 5; o.performanceMode = 2; break;
        }
    }
    if ((G == 0xC0 || G == 0xC2) && L == 4) fg += 2;
    o.foreground = static_cast<uint8_t>(std::clamp(fg, 0, 255));
    o.background = static_cast<uint8_t>(shifted ? std::clamp(B - 5, 0, 20) : std::min(B, 20));
    return o;
}

int32_t INT_BackgroundProcess(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, int64_t *pStatus) {
    static constexpr const char kLogSource[] = "Interface_INT";
    QXLOG(QXLOG_L1, "In\n");
    bgpBeginProcess();
    int64_t status = 0;
    int32_t msg = 0;
    if (pNi == nullptr) {
        QXLOG(QXLOG_L1, "Error!!Bad value: pNi=%p\n", static_cast<void *>(pNi));
        return qxResult(ERR_BADVALUE, QS_BADPOINTER, pStatus);
    }
    msg = ProbeInput(pSrc, pNi, &status);
    if (msg < 0) return qxResult(msg, status, pStatus);
    QXLOG(QXLOG_L1, "In: pSrc=%p, pDes=%p, pNi=%p\n", static_cast<void *>(pSrc), static_cast<void *>(pDes),
          static_cast<void *>(pNi));
    if (pSrc) DumpInput("QXBGP_XXXX_pSrc.tif", pSrc, pNi);
    qxLogNidataIn(__func__, pNi, false);
    QXLOG(QXLOG_L1, "In: pNi->OutImage.OutMode=%d\n", pNi->OutImage.OutMode);
    const int64_t stride = InputStride(pNi);
    const auto start = RegionStart(pNi);
    if (pSrc == nullptr || pDes == nullptr) {
        QXLOG(QXLOG_L1, "Error!!Illegal input buffer: pSrc=%p, pDes=%p\n", static_cast<void *>(pSrc),
              static_cast<void *>(pDes));
        msg = ERR_ILLEGALINPUTBUFFER;
        status = QS_ILLEGALINPUTBUFFER;
    } else if ((pNi->InImage.ScanMode & 0x7F) < 2) {
        QXLOG(QXLOG_L1, "Error!!Bad value: pNi->InImage.ScanMode=0x%d\n", pNi->InImage.ScanMode);
        msg = ERR_BADVALUE;
        status = QS_MODEUNSUPPORTED;
    } else if (!start || !FitsInt32(stride) || !FitsInt32(pNi->InImage.Pixel) || !FitsInt32(pNi->InImage.Line)) {
        msg = ERR_BADVALUE;
        status = QS_ILLEGALDATA;
    } else {
        const BackgroundOptions o = BackgroundOptionsOf(pNi);
        msg = bgpBackgroundProcess(pSrc + *start, pDes, pNi->InImage.BitsPerPixel,
                                   ChannelSeqFromScanMode(pNi->InImage.ScanMode),
                                   static_cast<int32_t>(pNi->InImage.Pixel), static_cast<int32_t>(pNi->InImage.Line),
                                   static_cast<int32_t>(stride), pNi->InImage.XRes, pNi->InImage.YRes,
                                   o.hasColorCorrection, o.mode, o.doRemoveAll, o.padWithBG, o.disableHatchRemoval,
                                   o.performanceMode, o.threshold, 100, o.foreground, o.background, o.fill[0],
                                   o.fill[1], o.fill[2], &status);
    }
    pNi->OutImage.ImageWidth = pNi->InImage.Pixel;
    pNi->OutImage.ImageHeight = pNi->InImage.Line;
    QXLOG(QXLOG_L1, "Out: *pDes=%p\n", pDes ? static_cast<void *>(*pDes) : nullptr);
    if (pDes && *pDes && msg >= 0)
        DumpPage("QXBGP_XXXX_pDes.tif", *pDes, pNi, pNi->OutImage.ImageWidth, pNi->OutImage.ImageHeight, stride);
    if (pStatus) *pStatus = status;
    bgpResetState();
    QXLOG(QXLOG_L1, "Out: Msg=%d, Status=%d\n", msg, static_cast<int>(status));
    return msg;
}

}  // namespace

extern "C" {

QX_API int32_t BackgroundProcess(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pReserved;
    QXLOG(QXLOG_L1, "In\n");
    const int32_t msg = INT_BackgroundProcess(pSrc, pDes, pNi, pStatus);
    QXLOG(QXLOG_L1, "Out\n");
    return msg;
}

QX_API int32_t DoFilter(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pReserved;
    QXLOG(QXLOG_L1, "In\n");
    int64_t status = 0;
    int32_t msg = 0;
    if (pNi == nullptr) {
        QXLOG(QXLOG_L1, "Error!!Bad value: pNi=%p\n", static_cast<void *>(pNi));
        msg = qxResult(ERR_BADVALUE, QS_BADPOINTER, pStatus);
        QXLOG(QXLOG_L1, "Out: Msg=%d, Status=%d\n", msg, QS_BADPOINTER);
        return msg;
    }
    msg = ProbeInput(pSrc, pNi, &status);
    if (msg < 0) {
        if (pStatus) *pStatus = status;
        QXLOG(QXLOG_L1, "Out: Msg=%d, Status=%d\n", msg, static_cast<int>(status));
        return msg;
    }
    QXLOG(QXLOG_L1, "In: pSrc=%p, pDes=%p, pNi=%p\n", static_cast<void *>(pSrc), static_cast<void *>(pDes),
          static_cast<void *>(pNi));
    qxLogNidataIn(__func__, pNi, false);
    DumpInput("QXF_XXXX_pSrc.tif", pSrc, pNi);

    const int64_t stride = InputStride(pNi);
    const auto start = RegionStart(pNi);
    if (pSrc == nullptr || pDes == nullptr) {
        QXLOG(QXLOG_L1, "Error!!Illegal input buffer: pSrc=%p, pDes=%p\n", static_cast<void *>(pSrc),
              static_cast<void *>(pDes));
        msg = ERR_ILLEGALINPUTBUFFER;
        status = QS_ILLEGALINPUTBUFFER;
    } else if ((pNi->InImage.ScanMode & 0x7F) < 2) {
        QXLOG(QXLOG_L1, "Error!!Bad value: pNi->InImage.ScanMode=%d\n", pNi->InImage.ScanMode);
        msg = ERR_BADVALUE;
        status = QS_MODEUNSUPPORTED;
    } else if (pNi->OutImage.FilterType < 1 || pNi->OutImage.FilterType > 3) {
        // No filter asked: nothing is produced, which the status says.
        msg = 0;
        status = QS_NORESULT;
    } else if (!start || !FitsInt32(stride) || !FitsInt32(pNi->InImage.Pixel) || !FitsInt32(pNi->InImage.Line)) {
        msg = ERR_BADVALUE;
        status = QS_ILLEGALDATA;
    } else {
        const uint8_t level = static_cast<uint8_t>(std::min<int>(pNi->OutImage.FilterLevel, 15));
        const unsigned char *region = pSrc + *start;
        const int32_t bits = pNi->InImage.BitsPerPixel;
        const int32_t seq = ChannelSeqFromScanMode(pNi->InImage.ScanMode);
        const int32_t w = static_cast<int32_t>(pNi->InImage.Pixel), h = static_cast<int32_t>(pNi->InImage.Line);
        const int32_t s = static_cast<int32_t>(stride);
        switch (pNi->OutImage.FilterType) {
        case 1:
            msg = fBlur(region, pDes, bits, seq, w, h, s, pNi->InImage.XRes, pNi->InImage.YRes, level, &status);
            break;
        case 2:
            msg = fSharpen(region, pDes, bits, seq, w, h, s, pNi->InImage.XRes, pNi->InImage.YRes, level, &status);
            break;
        default:
            msg = fUnsharpMask(region, pDes, bits, seq, w, h, s, pNi->InImage.XRes, pNi->InImage.YRes, level,
                               &status);
            break;
        }
    }
    pNi->OutImage.ImageWidth = pNi->InImage.Pixel;
    pNi->OutImage.ImageHeight = pNi->InImage.Line;
    QXLOG(QXLOG_L1, "Out: OutImage.ImageWidth=%d, OutImage.ImageHeight=%d\n",
          static_cast<int>(pNi->OutImage.ImageWidth), static_cast<int>(pNi->OutImage.ImageHeight));
    QXLOG(QXLOG_L1, "Out: *pDes=%p\n", pDes ? static_cast<void *>(*pDes) : nullptr);
    if (pDes && *pDes && msg >= 0 && status != QS_NORESULT)
        DumpPage("QXF_XXXX_pDes.tif", *pDes, pNi, pNi->OutImage.ImageWidth, pNi->OutImage.ImageHeight, stride);
    if (pStatus) *pStatus = status;
    QXLOG(QXLOG_L1, "Out: Msg=%d, Status=%d\n", msg, static_cast<int>(status));
    return msg;
}

QX_API int32_t DoDespeckle(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pReserved;
    QXLOG(QXLOG_L1, "DoDespeckle in\n");
    int64_t status = 0;
    int32_t msg = 0;
    if (pStatus) *pStatus = 0;
    if (pSrc == nullptr) {
        msg = ERR_ILLEGALINPUTBUFFER;
        status = QS_ILLEGALINPUTBUFFER;
    } else if (pNi == nullptr || pDes == nullptr) {
        // The record and the output pointer are needed to answer at all.
        msg = ERR_BADVALUE;
        status = QS_BADPOINTER;
    } else if (pNi->InImage.ScanMode < 2) {
        const uint32_t width = pNi->InImage.Pixel;
        const int32_t result =
            DespeckleBW(pSrc, pDes, width, pNi->InImage.Line, pNi->OutImage.DespeckleSize,
                        pNi->OutImage.DespeckleLevel, 'b', pNi->OutImage.DespeckleFlag != 0, pNi->InImage.BytesPerLine);
        pNi->OutImage.BW.BytesPerLine = static_cast<uint16_t>(((static_cast<uint64_t>(width) + 7) / 8) & 0x1FFF);
        pNi->OutImage.ImageWidth = width;
        pNi->OutImage.ImageHeight = pNi->InImage.Line;
        switch (result) {
        case -2: msg = ERR_LOWMEMORY; status = QS_LOWMEMORY; break;
        case -3: msg = ERR_NOTSUPPORT; status = QS_FUNCTIONUNSPPORTED; break;
        case -4: msg = ERR_NODATA; status = QS_ILLEGALDATA; break;
        case -10: msg = ERR_BADVALUE; status = QS_BADPOINTER; break;
        default: break;
        }
    } else {
        msg = ERR_BADVALUE;
        status = QS_BITSUNSUPPORTED;
    }
    if (pStatus) *pStatus = status;
    QXLOG(QXLOG_L1, "DoDespeckle out\n");
    return msg;
}

}  // extern "C"
