/*
 * BackgroundWorker.cpp - the worker of the export BackgroundProcess: the
 * background engine's options from BGPOption and FilterLevel, and the page
 * through the export frame's steps (pointer checks, region probe, input
 * lines and dump, mode checks, checked region start, engine, output dump),
 * between the worker's own entry and exit lines.
 */
#include <algorithm>

#include "background/background.h"
#include "core/Public.h"
#include "core/QXFrame.h"
#include "pipeline/pipeline.h"

// Turns the caller's option byte and filter level into the engine's numeric arguments and runs one
// page through the engine. INT_BackgroundProcess puts BackgroundPage between the engine's begin
// and reset calls, so each return of BackgroundPage still reaches the reset. BackgroundPage tests
// its input first and derives the options last, so the option code can rely on a non-null pNi.
// Message and status travel apart: the message is the return value, the status goes through a
// pointer.
static constexpr const char kLogSource[] = "Interface_INT";

namespace {

// Module arguments of background processing from BGPOption and FilterLevel.
struct BackgroundOptions {
    int32_t hasColorCorrection, mode, doRemoveAll, padWithBG, disableHatchRemoval, performanceMode;
    uint8_t threshold, foreground, background, fill[3];
};

BackgroundOptions BackgroundOptionsOf(const NIDATA *pNi) {
    const uint8_t O = pNi->OutImage.BGPOption;
    const int32_t L = pNi->OutImage.FilterLevel;
    // Value-initialised to zero, so the branches below set only what differs; mode stays 0 only in
    // the last branch of the G chain.
    BackgroundOptions o{};
    o.hasColorCorrection = (O & 0x04) ? 1 : 0;
    o.threshold = (O & 0x04) ? 92 : 80;
    // The engine takes three fill arguments at each depth, so an 8-bit page passes its single gray
    // value three times.
    for (int i = 0; i < 3; ++i)
        o.fill[i] = pNi->InImage.BitsPerPixel == 8 ? pNi->OutImage.Gray.FillValue : pNi->OutImage.FillColor[i];
    // The three bits must match as a group: 0x42, for one, equals none of the tested values and
    // falls through to the choice by level.
    const int32_t G = O & 0xC2;
    // While shifted stays true, the background value is lowered by 5 at the end.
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
    // Level 0 ignores the document-type bits and so takes the default case here.
    const int32_t T = L == 0 ? 0 : (O & 0x30);
    switch (T) {
    case 0x10: QXLOG(QXLOG_L3, "In: Document Type = BGPDOCTYPETEXT, Quality.\n"); break;
    case 0x20: QXLOG(QXLOG_L3, "In: Document Type = BGPDOCTYPEPHOTO, Quality.\n"); break;
    case 0x30: QXLOG(QXLOG_L3, "In: Document Type = BGPDOCTYPEMIXED, Quality.\n"); break;
    default: QXLOG(QXLOG_L3, "In: Document Type = Auto Detect Fix Threshold.\n"); break;
    }
    int32_t fg = base, B = 3;
    o.performanceMode = 0;
    // From level 2 up base plays no part and B grows by 4 per level: type 0x10 at level 3 gives fg
    // 16 and B 12.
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
    // Applied after the type choice: O = 0xF0 at level 4 has fg 14 and B 17, which end as
    // foreground 16 and background 12.
    if ((G == 0xC0 || G == 0xC2) && L == 4) fg += 2;
    o.foreground = static_cast<uint8_t>(std::clamp(fg, 0, 255));
    // The lower bound serves level 0, where 3 - 5 = -2 becomes 0. Unshifted values occur only from
    // level 2 up, where B is at least 8, so they need just the cap: type 0x20 at level 5 gives 24,
    // stored as 20.
    o.background = static_cast<uint8_t>(shifted ? std::clamp(B - 5, 0, 20) : std::min(B, 20));
    return o;
}

// The worker's steps between its entry and its exit; the status goes to *status.
int32_t BackgroundPage(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, int64_t *status) {
    static constexpr const char func[] = "INT_BackgroundProcess";
    if (pNi == nullptr) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!!Bad value: pNi=%p\n", static_cast<void *>(pNi));
        return qxResult(ERR_BADVALUE, QS_BADPOINTER, status);
    }
    // A negative probe result leaves before the output size is written, unlike the rejections in
    // the chain below, which fall through to it.
    int32_t msg = qxProbeRegion(pSrc, pNi, status);
    if (msg < 0) return msg;
    QXLOG_NAMED(QXLOG_L1, func, "In: pSrc=%p, pDes=%p, pNi=%p\n", static_cast<void *>(pSrc),
                static_cast<void *>(pDes), static_cast<void *>(pNi));
    qxDumpInput("QXBGP_XXXX_pSrc.tif", pSrc, pNi);
    qxLogNidataIn(func, pNi, false);
    QXLOG_NAMED(QXLOG_L1, func, "In: pNi->OutImage.OutMode=%d\n", pNi->OutImage.OutMode);
    // Filled by qxRegionStart, the last test of the chain, so its offset is added to pSrc only
    // once that call has succeeded.
    QXRegion region;
    if (pSrc == nullptr || pDes == nullptr) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!!Illegal input buffer: pSrc=%p, pDes=%p\n", static_cast<void *>(pSrc),
                    static_cast<void *>(pDes));
        msg = qxResult(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, status);
    } else if ((pNi->InImage.ScanMode & 0x7F) < 2) {
        QXLOG_NAMED(QXLOG_L1, func, "Error!!Bad value: pNi->InImage.ScanMode=0x%d\n", pNi->InImage.ScanMode);
        msg = qxResult(ERR_BADVALUE, QS_MODEUNSUPPORTED, status);
    } else if (!qxModeFitsPixels(func, pNi)) {
        // The module's own answer to pixels its channel sequence does not fit.
        msg = qxResult(ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, status);
    } else if (!qxRegionStart(func, pNi, &region)) {
        msg = qxResult(ERR_BADVALUE, QS_ILLEGALDATA, status);
    } else {
        const BackgroundOptions o = BackgroundOptionsOf(pNi);
        msg = bgpBackgroundProcess(pSrc + region.offset, pDes, pNi->InImage.BitsPerPixel,
                                   qxChannelSeqOfMode(pNi->InImage.ScanMode), region.width, region.height,
                                   region.bytesPerLine, pNi->InImage.XRes, pNi->InImage.YRes, o.hasColorCorrection,
                                   o.mode, o.doRemoveAll, o.padWithBG, o.disableHatchRemoval, o.performanceMode,
                                   o.threshold, 100, o.foreground, o.background, o.fill[0], o.fill[1], o.fill[2],
                                   status);
    }
    // The size reported is that of the whole input page, not of the region handed to the engine.
    pNi->OutImage.ImageWidth = pNi->InImage.Pixel;
    pNi->OutImage.ImageHeight = pNi->InImage.Line;
    QXLOG_NAMED(QXLOG_L1, func, "Out: *pDes=%p\n", pDes ? static_cast<void *>(*pDes) : nullptr);
    if (pDes && *pDes && msg >= 0)
        qxDumpRegionOutput("QXBGP_XXXX_pDes.tif", *pDes, pNi, region);
    return msg;
}

}  // namespace

int32_t INT_BackgroundProcess(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, int64_t *pStatus) {
    QXLOG(QXLOG_L1, "In\n");
    bgpBeginProcess();
    // A local status lets BackgroundPage write without a null test and still reaches the exit line
    // when the caller passes no pStatus.
    int64_t status = 0;
    const int32_t msg = BackgroundPage(pSrc, pDes, pNi, &status);
    if (pStatus) *pStatus = status;
    bgpResetState();
    return static_cast<int32_t>(qxExportOut(kLogSource, __LINE__, __func__, QXOut::MsgStatus, msg, status, nullptr));
}
