/*
 * CDCSMergeReadOut.cpp - the read-outs of the carrier-sheet entry layer:
 * one side planned by the strip step, or the merged two-sided image, handed
 * to the caller in a library block (*pDst null: a new block; else the block
 * is grown to the size needed), optionally at a fixed size: centred
 * horizontally, top-aligned, cropped or padded, with a little noise on the
 * pad pixels when the side was padded with a document background colour.
 * A single side handed the lines its step asked for is planned again on
 * strip and lines before the block is sized (m2sReplanWithRequest); a side
 * of a merged carrier sheet is stored again from strip and lines, and the
 * merged image planned again, before the front's page ends and before the
 * merged read-out (m2sCSReplanMergedSide).
 *
 * The driver reads into the block with the larger of the source and output
 * strides; the rows are then compacted in place through one row copy, so
 * that no second full-size image is needed.
 */
#include <algorithm>
#include <cstring>

#include "carriersheet/CDCSLib.h"
#include "carriersheet/M2SLib.h"
#include "carriersheet/carriersheet.h"
#include "core/Public.h"
#include "core/QXBlock.h"
#include "core/quenderlux_types.h"
#include "cropdeskew/cropdeskew.h"

// Hands a planned carrier-sheet image to the caller as tightly packed rows. Both read-outs fetch
// the plan an earlier strip step left, check the arguments, describe the job in an M2SReadArgs and
// pass it to m2sReadOutCore, which sizes the blocks, runs the engine's reader and repacks its
// rows. The contiguous variant just builds row tables for the row-pointer one.
// m2sCSReplanMergedSide has to run before the merged read-out, because it can change the planned
// size that the block is sized from. Once the core has run, the plan is used up whether it
// succeeded or not, so another read-out needs a new plan.
static constexpr const char kLogSource[] = "CDCSMergeTwoSides";

namespace {

// The pad noise's own generator (the classic 15-bit LCG), so that the
// process's rand() sequence is left alone.
uint32_t gNoiseState = 1;
// The state carries over from one read-out to the next, so two read-outs of the same page get
// different noise. The unsigned product wraps by design. From the initial state 1 the first step
// gives 1103527590, whose upper bits yield 16838.
int32_t NoiseNext() {
    gNoiseState = gNoiseState * 1103515245u + 12345u;
    return static_cast<int32_t>((gNoiseState >> 16) & 0x7FFF);
}

// Maps a channel-sequence code to bits per pixel. Unknown codes give 0, which the read-outs refuse
// as unsupported before any size is computed from it.
int32_t DepthOfSeq(int64_t seq) {
    if (seq == 0) return 8;
    if (seq == 1 || seq == 3) return 24;
    if (seq == 2 || seq == 4 || seq == 5) return 32;
    return 0;
}

// Bytes of a row, rounded up to whole bytes but with no further alignment: 10 pixels at depth 24
// give (240 + 7) / 8 = 30, not 32.
size_t Stride(int32_t depth, int64_t w) { return (static_cast<size_t>(depth) * static_cast<size_t>(w) + 7) / 8; }

}  // namespace

// Reads the planned image into *pDst and repacks it to the output geometry. The caller must have
// checked that pDst is non-null, that pIRDst is non-null when sp.wantIR is set, and that the
// planned and requested sizes are at least 1. The plan itself is not touched here; the caller's
// ReadCall clears it afterwards.
int32_t m2sReadOutCore(const M2SReadArgs &sp, uint8_t **pDst, uint8_t **pIRDst, M2SReadResult *res) {
    *res = M2SReadResult{};
    // These start as the planned size and are replaced below by the size the reader reports, while
    // sp.W0 and sp.H0 keep the size the block was allocated for.
    int64_t W0 = sp.W0, H0 = sp.H0;
    const int64_t outW0 = sp.fixed ? sp.reqW : W0, outH0 = sp.fixed ? sp.reqH : H0;
    const int32_t depth = sp.depth, bpp = depth / 8;
    // The block must hold the image both as read and as handed out, so it takes the larger value
    // in each direction. A 1000 x 1400 plan at depth 24 with a fixed size of 1200 x 1300 needs a
    // stride of 3600 and 1400 rows, 5040000 bytes.
    const size_t readStride = std::max(Stride(depth, W0), Stride(depth, outW0));
    const size_t rowsN = static_cast<size_t>(std::max(H0, outH0));
    const auto need = qxMulSize(readStride, rowsN);
    // Remembered before allocation, because afterwards a new block can no longer be told from one
    // the caller brought along.
    const bool wasNull = *pDst == nullptr;
    const bool irWasNull = sp.wantIR && *pIRDst == nullptr;
    const auto fail = [&](int32_t msg, int64_t st) {
        res->msg = msg, res->status = st, res->failed = true;
        res->outW = res->outH = 0;
        return msg;
    };
    // Undoes the allocations of this call after a failure. Blocks the caller passed in, even if
    // grown here, stay in *pDst and *pIRDst and remain the caller's to free.
    const auto releaseOwn = [&]() {
        if (wasNull && *pDst != nullptr) {
            QXLOG(QXLOG_L9, "In: Free memory-*pDst=%p\n", static_cast<void *>(*pDst));
            FreeMemory(*pDst);
            *pDst = nullptr;
        }
        if (irWasNull && *pIRDst != nullptr) {
            QXLOG(QXLOG_L9, "In: Free memory-*pIRDst=%p\n", static_cast<void *>(*pIRDst));
            FreeMemory(*pIRDst);
            *pIRDst = nullptr;
        }
        QXLOG(QXLOG_L2, "Out: *pDst=%p\n", static_cast<void *>(*pDst));
    };
    // An empty result means the product overflowed, so it has to be tested before the value is
    // read.
    if (!need || *need > QX_MAX_BLOCK) return fail(ERR_LOWMEMORY, QS_LOWMEMORY);
    void *blk = AllocateMemory(*pDst, *need, 0);
    if (blk == nullptr) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<uint32_t>(*need));
        return fail(ERR_LOWMEMORY, QS_LOWMEMORY);
    }
    *pDst = static_cast<uint8_t *>(blk);
    // The IR plane has one byte per pixel, so its read stride is simply the larger width.
    const size_t irStride = static_cast<size_t>(std::max(W0, outW0));
    if (sp.wantIR) {
        const auto irNeed = qxMulSize(irStride, rowsN);
        void *ib = (irNeed && *irNeed <= QX_MAX_BLOCK) ? AllocateMemory(*pIRDst, *irNeed, 0) : nullptr;
        if (ib == nullptr) {
            QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n",
                  irNeed ? static_cast<uint32_t>(*irNeed) : 0xFFFFFFFFu);
            // The image block may already have been created at this point, so it is released too
            // if it was new.
            releaseOwn();
            return fail(ERR_LOWMEMORY, QS_LOWMEMORY);
        }
        *pIRDst = static_cast<uint8_t *>(ib);
    }
    uint8_t *ir = sp.wantIR ? *pIRDst : nullptr;

    // Defaults for a reader that reports no pad values: black image pads, no noise, and 0xFF in
    // the IR plane.
    long pad[3] = {0, 0, 0}, padFlag = 0;
    uint8_t irPad = 0xFF;
    int32_t r;
    if (sp.merged) {
        int64_t w = 0, h = 0;
        QXLOG(QXLOG_L3, "QXReadCDCSMergeImage\n");
        r = QXReadCDCSMergeImage(*pDst, pad, static_cast<long>(sp.dstSeq), static_cast<long>(readStride), ir, &irPad,
                                 ir ? static_cast<long>(irStride) : 0, &padFlag, &w, &h);
        // The merged size is taken even when it is zero; the range check after the two branches
        // then turns it into a no-output failure.
        if (r > 0) W0 = w, H0 = h;
    } else {
        long w = 0, h = 0, docType = 0, cut = 0;
        QXLOG(QXLOG_L3, "QXReadCDCSImage_2D\n");
        r = QXReadCDCSImage_2D(sp.pSrc, sp.pSrcReq, *pDst, pad, 8, static_cast<long>(sp.srcBits / 8),
                               static_cast<long>(sp.srcSeq), static_cast<long>(sp.dstSeq), static_cast<long>(sp.W),
                               static_cast<long>(sp.H), static_cast<long>(sp.Hreq), static_cast<long>(sp.srcBpl),
                               static_cast<long>(readStride), sp.pIRSrc, sp.pIRSrcReq, ir, &irPad,
                               static_cast<long>(sp.irSrcBpl), ir ? static_cast<long>(irStride) : 0, &padFlag,
                               &docType, &w, &h, &cut);
        // Unlike the merged branch, a result without a usable size leaves the planned size in
        // force.
        if (r > 0 && w > 0 && h > 0) W0 = w, H0 = h;
        res->docType = docType;
    }
    // A corrected size never exceeds the block read into.
    if (r > 0 && (W0 > sp.W0 || H0 > sp.H0 || W0 < 1 || H0 < 1)) r = CDC_ERR_NOOUTPUT;
    // The reader's codes become a message and a status here. The message alone decides whether the
    // block is given up; a status can accompany an image that is still delivered.
    int32_t msg = 0;
    int64_t st = 0;
    if (r == -4) {
        msg = ERR_NOTSUPPORT, st = QS_FUNCTIONUNSPPORTED;
    } else if (r == -10) {
        msg = ERR_BADVALUE, st = QS_BADPOINTER;
    } else if (r == -9) {
        msg = ERR_LOWMEMORY, st = QS_LOWMEMORY;
    } else if (r == -3) {
        msg = ERR_PROCESSFAILED, st = QS_PROCESSFAILED;
    } else if (r == -2) {
        msg = ERR_BADVALUE, st = QS_ILLEGALDATA;
    } else if (r == 2) {
        // The message stays 0, so the image is still finished and handed out with its size; the
        // status alone tells the caller that nothing was detected.
        st = QS_NORESULT;
    } else if (r == 102 || r == -102) {
        // Nothing was written into the block: no image to hand out.
        msg = ERR_NODATA, st = QS_PROCESSFAILED;
    } else if (r < 0) {
        msg = ERR_UNKNOWN, st = QS_ILLEGALDATA;
    }
    if (msg != 0) {
        releaseOwn();
        return fail(msg, st);
    }
    res->msg = 0, res->status = st;
    // Worked out again because the reader may have corrected W0 and H0. Without a fixed size the
    // output follows the corrected size, not the planned one.
    const int64_t outW = sp.fixed ? sp.reqW : W0, outH = sp.fixed ? sp.reqH : H0;
    const size_t outStride = Stride(depth, outW);

    // Pad row and the noise table.
    QXBlock padMem;
    // One scratch block holds four areas in a row: a copy of one source row, one output row of pad
    // pixels, a copy of one IR source row and one output row of IR pad bytes.
    const size_t srcRowBytes = static_cast<size_t>(W0) * static_cast<size_t>(bpp);
    if (!padMem.take(qxAddSize(srcRowBytes + outStride, static_cast<size_t>(W0) + static_cast<size_t>(outW)))) {
        releaseOwn();
        return fail(ERR_LOWMEMORY, QS_LOWMEMORY);
    }
    uint8_t *tmp = padMem.get(), *padRow = tmp + srcRowBytes, *irTmp = padRow + outStride;
    uint8_t *irPadRow = irTmp + W0;
    const auto clampByte = [](long v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    int32_t pos[4] = {0, 1, 2, 3};
    // pos gives the byte offset of each colour component within a pixel for the requested
    // sequence. One-byte pixels have no such order and skip the lookup.
    if (bpp >= 3 && cdcGetRGBChannelSequence(bpp, static_cast<int>(sp.dstSeq), pos) != 1) {
        releaseOwn();
        return fail(ERR_NODATA, QS_PROCESSFAILED);
    }
    for (int64_t x = 0; x < outW; ++x) {
        uint8_t *p = padRow + static_cast<size_t>(x) * static_cast<size_t>(bpp);
        if (bpp == 1) {
            p[0] = clampByte(pad[0]);
        } else {
            // All four bytes are zeroed first, so the byte that pos[0] to pos[2] do not reach is
            // left at 0 in the pad pixels.
            if (bpp == 4) p[0] = p[1] = p[2] = p[3] = 0;
            p[pos[0]] = clampByte(pad[0]);
            p[pos[1]] = clampByte(pad[1]);
            p[pos[2]] = clampByte(pad[2]);
        }
    }
    std::memset(irPadRow, irPad, static_cast<size_t>(outW));
    QXBlock rgbMem;
    int32_t *table = nullptr;
    if (padFlag) {
        // A lookup that clamps without branches. Entry i holds i - 16 limited to 0..255, so a pad
        // value plus noise can be looked up with an offset of 16.
        table = qxTakeArray<int32_t>(rgbMem, 288);
        if (table == nullptr) {
            releaseOwn();
            return fail(ERR_LOWMEMORY, QS_LOWMEMORY);
        }
        for (int32_t i = 0; i < 288; ++i) table[i] = std::min(std::max(i - 16, 0), 255);
    }
    // Writes n pad pixels at p, with noise on the colour components.
    const auto writePad = [&](uint8_t *p, const uint8_t *from, int64_t n) {
        // The clean pad pixels are copied first and the noise is then applied in place, so padRow
        // itself stays unchanged and errors do not add up from row to row. A count of 0 writes
        // nothing.
        const size_t bytes = static_cast<size_t>(n) * static_cast<size_t>(bpp);
        std::memcpy(p, from, bytes);
        if (table == nullptr) return;
        for (int64_t i = 0; i < n; ++i) {
            uint8_t *q = p + static_cast<size_t>(i) * static_cast<size_t>(bpp);
            // For four-byte pixels the fourth byte is left out, so it keeps the 0 from the pad
            // row.
            const int comps = bpp == 1 ? 1 : 3;
            for (int c = 0; c < comps; ++c) {
                uint8_t &v = q[bpp == 1 ? 0 : pos[c]];
                // The noise lies in -6..6, so the index runs from 10 to 277 and stays inside the
                // 288 entries. For v = 255 and noise 6 the index is 277, which gives 255; for v =
                // 3 and noise -6 it is 13, which gives 0.
                v = static_cast<uint8_t>(table[16 + v + (NoiseNext() % 13) - 6]);
            }
        }
    };
    // The strides are compared as well as the sizes. If a plan of width 1000 at depth 24 is
    // corrected to 990, outW equals W0, yet the rows lie 3000 bytes apart and must be moved to a
    // stride of 2970.
    const bool sameGeometry = outW == W0 && outH == H0 && outStride == readStride;
    if (!sameGeometry) {
        // Spare width is split with the odd pixel on the right: W0 = 801 and outW = 1000 give left
        // = 99, n = 801, right = 100. For cropping, W0 = 1001 and outW = 800 give srcX = 100, with
        // no pads.
        const int64_t left = outW > W0 ? (outW - W0) / 2 : 0;
        const int64_t srcX = outW < W0 ? (W0 - outW) / 2 : 0;
        const int64_t n = std::min(W0, outW);
        const int64_t right = outW - left - n;
        // Rows must go from top to bottom. As outStride is at most readStride, output row y ends
        // no later than source row y does, so the rows still to be read are intact. Going upwards
        // would overwrite them whenever the strides differ.
        for (int64_t y = 0; y < outH; ++y) {
            uint8_t *row = *pDst + static_cast<size_t>(y) * outStride;
            uint8_t *irow = ir ? ir + static_cast<size_t>(y) * static_cast<size_t>(outW) : nullptr;
            if (y < H0) {
                // The source row is copied aside because its output position can overlap it, and
                // the left pad could overwrite pixels that have yet to be copied.
                std::memcpy(tmp, *pDst + static_cast<size_t>(y) * readStride, srcRowBytes);
                if (ir) std::memcpy(irTmp, ir + static_cast<size_t>(y) * irStride, static_cast<size_t>(W0));
                writePad(row, padRow, left);
                std::memcpy(row + static_cast<size_t>(left * bpp), tmp + static_cast<size_t>(srcX * bpp),
                            static_cast<size_t>(n * bpp));
                writePad(row + static_cast<size_t>((left + n) * bpp), padRow, right);
                if (irow) {
                    std::memset(irow, irPad, static_cast<size_t>(left));
                    std::memcpy(irow + left, irTmp + srcX, static_cast<size_t>(n));
                    std::memset(irow + left + n, irPad, static_cast<size_t>(right));
                }
            } else {
                // Below the last source row the whole width is padding, which is what keeps a
                // taller fixed size aligned to the top.
                writePad(row, padRow, outW);
                if (irow) std::memcpy(irow, irPadRow, static_cast<size_t>(outW));
            }
        }
    }
    if (table) QXLOG(QXLOG_L9, "In: Free memory-pnRGBMem=%p\n", static_cast<void *>(table));
    QXLOG(QXLOG_L9, "In: Free memory-pPadMem=%p\n", static_cast<void *>(tmp));
    res->outW = outW;
    res->outH = outH;
    // This stride describes the image block; rows of the IR block are outW bytes apart.
    res->outStride = static_cast<int64_t>(outStride);
    res->wroteIR = ir != nullptr;
    return 0;
}

namespace {
// In fixed-size mode the width and height pointers carry the requested size in, and later the
// result out. They are dereferenced without a check, so callers must rule out null first. Without
// a fixed size their contents are ignored.
int32_t CheckFixed(int32_t fixed, const int64_t *plW, const int64_t *plH) {
    if (!fixed) return 0;
    if (*plW < 1 || *plH < 1) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters. nDoFixedSizeCrop=%d, plDstWidth[0]=%d, plDstHeight[0]=%d\n", fixed,
              static_cast<int32_t>(*plW), static_cast<int32_t>(*plH));
        return -1;
    }
    QXLOG(QXLOG_L2, "In: FixedSizeCrop: nDoFixedSizeCrop=%d, plDstWidth[0]=%d, plDstHeight[0]=%d\n", fixed,
          static_cast<int32_t>(*plW), static_cast<int32_t>(*plH));
    return 0;
}

// The exit frame both read-outs share: outputs written on every exit (sizes
// 0 after a failure), the layer reset after a failure unless the call only
// found no plan of its own, and the one-shot engine modes cleared.
struct ReadCall {
    const char *func;
    int64_t *plDetectedDocType, *plDstWidth, *plDstHeight, *plStatus;
    bool indexedLog;   // the size lines name the pointers as plDstWidth[0] (else *plDstWidth)
    int32_t msg = 0;
    int64_t status = 0, outW = 0, outH = 0, docType = 0;
    // A failure resets the layer by default; noPlan is the exit that switches this off.
    bool failed = false, reset = true;

    // With failed and reset both set, cdcsResetCDCS drops the parameters, both stored sides and
    // the merge layout, so the sheet has to be started again from its first side.
    int32_t finish() {
        if (failed && reset) {
            QXLOG_NAMED(QXLOG_L5, func, "Reset CDCS function.\n");
            cdcsResetCDCS();
        }
        // The output pointers are tested here because early exits arrive before the argument
        // checks, when they may still be null.
        if (plDetectedDocType) *plDetectedDocType = docType;
        const int64_t w = failed ? 0 : outW, h = failed ? 0 : outH;
        if (plDstWidth) *plDstWidth = w;
        if (plDstHeight) *plDstHeight = h;
        if (indexedLog) {
            QXLOG_NAMED(QXLOG_L2, func, "Out: plDstWidth[0]=%d\n", static_cast<int32_t>(w));
            QXLOG_NAMED(QXLOG_L2, func, "Out: plDstHeight[0]=%d\n", static_cast<int32_t>(h));
        } else {
            QXLOG_NAMED(QXLOG_L2, func, "Out: *plDstWidth=%d\n", static_cast<int32_t>(w));
            QXLOG_NAMED(QXLOG_L2, func, "Out: *plDstHeight=%d\n", static_cast<int32_t>(h));
        }
        if (plStatus) *plStatus = status;
        cdcSetSwitchBgMode(0);
        cdcSetPageMode(0);
        QXLOG_NAMED(QXLOG_L2, func, "MSGOut: %d\n", msg);
        return msg;
    }
    // For arguments or plans that cannot be served. The plan is given up along with the layer's
    // state, so repeating the call with corrected arguments ends in noPlan until a new plan is
    // made.
    int32_t refuse(int32_t m, int64_t st) {
        msg = m, status = st, failed = true;
        m2sClearPlan();
        return finish();
    }
    // No plan of this layer: the engine holds none, or another side's; what
    // is held stays for its own read-out.
    int32_t noPlan() {
        // Switching the reset off keeps the stored sides, so a read-out called out of turn does
        // not destroy a page that is still in progress.
        QXLOG_NAMED(QXLOG_L1, func, "Error!! Wrong calling sequence - No planned image.\n");
        msg = ERR_BADVALUE, status = QS_ILLEGALDATA, failed = true, reset = false;
        return finish();
    }
    // The read-out's result; the plan is used up.
    int32_t take(const M2SReadResult &rr) {
        // Clearing does not depend on the result, so the same plan cannot be read out twice.
        m2sClearPlan();
        msg = rr.msg, status = rr.status, failed = rr.failed, docType = rr.docType;
        outW = rr.outW, outH = rr.outH;
        return finish();
    }
};
}  // namespace

// The checks run from the plan to the pointers to the formats, and the order matters: a missing
// plan must be reported before any exit that would clear or reset something.
int32_t m2sCSReadImage_2D(const uint8_t *const *pSrc, const uint8_t *const *pSrcReq, uint8_t **pDst,
                          int64_t lSrcBitsPerPixel, int64_t lSrcChannelSeq, int64_t lDstChannelSeq, int64_t lSrcWidth,
                          int64_t lSrcHeight, int64_t lSrcHeightReq, int64_t lSrcBytesPerLine, int64_t lXResolution,
                          int64_t lYResolution, const uint8_t *pIRSrc, const uint8_t *pIRSrcReq, uint8_t **pIRDst,
                          int64_t lIRSrcBytesPerLine, int32_t nDoFixedSizeCrop, int64_t *plDetectedDocType,
                          int64_t *plDstWidth, int64_t *plDstHeight, int64_t *plStatus) {
    (void)lXResolution, (void)lYResolution;
    QXLOG(QXLOG_L2, "In: pDst=%p\n", static_cast<void *>(pDst));
    ReadCall call{__func__, plDetectedDocType, plDstWidth, plDstHeight, plStatus, false};
    // Returns without the exit frame, so the plan, the stored sides and the engine modes stay as
    // they are and no output is written.
    if (plStatus == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters - Null pointers.\n");
        return ERR_BADVALUE;
    }
    int64_t W0, H0;
    int32_t planSide;
    if (!m2sGetPlan(&planSide, &W0, &H0)) return call.noPlan();
    if (W0 < 1 || H0 < 1) {
        QXLOG(QXLOG_L1, "Error!! No output image.\n");
        return call.refuse(ERR_UNKNOWN, QS_PROCESSFAILED);
    }
    // A call without strip lines is not an error: it reports size 0 with message 0 and keeps the
    // plan for a later call.
    if (lSrcHeight < 1) return call.finish();
    if (pDst == nullptr || plDstWidth == nullptr || plDstHeight == nullptr || pSrc == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters - Null pointers.\n");
        return call.refuse(ERR_BADVALUE, QS_BADPOINTER);
    }
    // An 8-bit source can be read out just as 8-bit, while 24 and 32-bit sources accept any
    // destination sequence with a known depth.
    const int32_t depth = DepthOfSeq(lDstChannelSeq);
    if ((lSrcBitsPerPixel != 8 && lSrcBitsPerPixel != 24 && lSrcBitsPerPixel != 32) || depth == 0 ||
        (lSrcBitsPerPixel == 8 && lDstChannelSeq != 0) || lSrcChannelSeq < 0 || lSrcChannelSeq > 5) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return call.refuse(ERR_NOTSUPPORT, QS_MODEUNSUPPORTED);
    }
    // The IR pointer and its stride must be given together or not at all.
    if ((pIRSrc != nullptr && lIRSrcBytesPerLine <= 0) || (pIRSrc == nullptr && lIRSrcBytesPerLine > 0)) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters - Bad pIRImage.\n");
        return call.refuse(ERR_BADVALUE, QS_ILLEGALDATA);
    }
    if (CheckFixed(nDoFixedSizeCrop, plDstWidth, plDstHeight) < 0) return call.refuse(ERR_BADVALUE, QS_ILLEGALDATA);
    M2SReadArgs sp{};
    sp.merged = false;
    sp.pSrc = pSrc;
    // Requested lines count when both the pointer and a positive count are there; otherwise both
    // are dropped, and the calls below see a plain strip.
    sp.pSrcReq = (pSrcReq != nullptr && lSrcHeightReq > 0) ? pSrcReq : nullptr;
    sp.srcBits = lSrcBitsPerPixel, sp.srcSeq = lSrcChannelSeq;
    sp.W = lSrcWidth, sp.H = lSrcHeight, sp.Hreq = sp.pSrcReq ? lSrcHeightReq : 0, sp.srcBpl = lSrcBytesPerLine;
    sp.pIRSrc = pIRSrc, sp.pIRSrcReq = pIRSrcReq, sp.irSrcBpl = lIRSrcBytesPerLine;
    sp.depth = depth, sp.dstSeq = lDstChannelSeq;
    sp.wantIR = pIRDst != nullptr && pIRSrc != nullptr;
    // The requested size has to be read here, since finish later overwrites the same variables
    // with the result.
    sp.fixed = nDoFixedSizeCrop, sp.reqW = *plDstWidth, sp.reqH = *plDstHeight;
    // With the lines the strip step asked for, the side is planned again on
    // strip and lines before the output is sized.
    int64_t replanW = 0, replanH = 0;
    // This has to come before sp.W0 and sp.H0 are set: the core sizes its block from them and
    // fails if the reader reports a larger image. Any result other than 1 keeps the size from the
    // strip step.
    if (m2sReplanWithRequest(pSrc, lSrcHeight, sp.pSrcReq, sp.Hreq, pIRSrc, sp.pSrcReq ? pIRSrcReq : nullptr,
                             lIRSrcBytesPerLine, &replanW, &replanH) == 1)
        W0 = replanW, H0 = replanH;
    sp.W0 = W0, sp.H0 = H0;
    M2SReadResult rr;
    m2sReadOutCore(sp, pDst, sp.wantIR ? pIRDst : nullptr, &rr);
    return call.take(rr);
}

// Builds row pointers over contiguous buffers and calls the row-pointer read-out. Its own early
// exits write just the status, leaving the sizes, the plan and the stored sides untouched.
int32_t m2sCSReadImage(const uint8_t *pSrc, const uint8_t *pSrcReq, uint8_t **pDst, int64_t lSrcBitsPerPixel,
                       int64_t lSrcChannelSeq, int64_t lDstChannelSeq, int64_t lSrcWidth, int64_t lSrcHeight,
                       int64_t lSrcHeightReq, int64_t lSrcBytesPerLine, int64_t lXResolution, int64_t lYResolution,
                       const uint8_t *pIRSrc, const uint8_t *pIRSrcReq, uint8_t **pIRDst, int64_t lIRSrcBytesPerLine,
                       int32_t nDoFixedSizeCrop, int64_t *plDetectedDocType, int64_t *plDstWidth,
                       int64_t *plDstHeight, int64_t *plStatus) {
    if (pSrc == nullptr || lSrcHeight <= 0 || lSrcBytesPerLine <= 0) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        if (plStatus) *plStatus = QS_BADPOINTER;
        return ERR_BADVALUE;
    }
    // A pointer without a count, or a count without a pointer, is logged and treated as no
    // requested lines rather than refused.
    const bool withReq = pSrcReq != nullptr && lSrcHeightReq > 0;
    if ((pSrcReq != nullptr) != (lSrcHeightReq > 0)) QXLOG(QXLOG_L1, "Warning!! Wrong parameters, set null image.\n");
    // The tables belong to these local blocks, so the row pointers hold for the duration of the
    // call below and must not be kept beyond it.
    QXBlock rows, reqRows;
    const uint8_t **pp = qxTakeArray<const uint8_t *>(rows, static_cast<size_t>(lSrcHeight));
    const uint8_t **pq = withReq ? qxTakeArray<const uint8_t *>(reqRows, static_cast<size_t>(lSrcHeightReq)) : nullptr;
    if (pp == nullptr || (withReq && pq == nullptr)) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n",
              static_cast<uint32_t>(static_cast<uint64_t>(lSrcHeight) * sizeof(void *)));
        if (plStatus) *plStatus = QS_LOWMEMORY;
        return ERR_LOWMEMORY;
    }
    for (int64_t y = 0; y < lSrcHeight; ++y)
        pp[y] = pSrc + static_cast<size_t>(y) * static_cast<size_t>(lSrcBytesPerLine);
    // The requested lines are laid out with the strip's own bytes per line; there is no separate
    // stride for them.
    for (int64_t y = 0; withReq && y < lSrcHeightReq; ++y)
        pq[y] = pSrcReq + static_cast<size_t>(y) * static_cast<size_t>(lSrcBytesPerLine);
    return m2sCSReadImage_2D(pp, pq, pDst, lSrcBitsPerPixel, lSrcChannelSeq, lDstChannelSeq, lSrcWidth, lSrcHeight,
                             withReq ? lSrcHeightReq : 0, lSrcBytesPerLine, lXResolution, lYResolution, pIRSrc,
                             withReq ? pIRSrcReq : nullptr, pIRDst, lIRSrcBytesPerLine, nDoFixedSizeCrop,
                             plDetectedDocType, plDstWidth, plDstHeight, plStatus);
}

// Stores the current side of a merged sheet again from strip plus requested lines. Returns 1 when
// that was done and 0 when the strip step's version stays, which is not reported as an error.
int32_t m2sCSReplanMergedSide(const uint8_t *pSrc, const uint8_t *pSrcReq, int64_t lSrcHeight, int64_t lSrcHeightReq,
                              int64_t lSrcBytesPerLine) {
    int64_t W0 = 0, H0 = 0, w = 0, h = 0;
    int32_t side = -1;
    const bool withReq =
        pSrc != nullptr && pSrcReq != nullptr && lSrcHeight > 0 && lSrcHeightReq > 0 && lSrcBytesPerLine > 0;
    QXBlock rows, reqRows;
    const uint8_t **pp = withReq ? qxTakeArray<const uint8_t *>(rows, static_cast<size_t>(lSrcHeight)) : nullptr;
    // A failed first table leaves pq null too, so the single test of pq below covers missing lines
    // and lack of memory for either table.
    const uint8_t **pq = pp ? qxTakeArray<const uint8_t *>(reqRows, static_cast<size_t>(lSrcHeightReq)) : nullptr;
    if (!m2sGetPlan(&side, &W0, &H0) || pq == nullptr) {
        // Without the lines (or a plan) the step's stored side stays.
        m2sReplanMergedWithRequest(nullptr, 0, nullptr, 0, &w, &h);
        return 0;
    }
    for (int64_t y = 0; y < lSrcHeight; ++y)
        pp[y] = pSrc + static_cast<size_t>(y) * static_cast<size_t>(lSrcBytesPerLine);
    for (int64_t y = 0; y < lSrcHeightReq; ++y)
        pq[y] = pSrcReq + static_cast<size_t>(y) * static_cast<size_t>(lSrcBytesPerLine);
    // On any result but 1 the plan is left alone, so the merged read-out still works with the size
    // it had.
    if (m2sReplanMergedWithRequest(pp, lSrcHeight, pq, lSrcHeightReq, &w, &h) != 1) return 0;
    QXLOG(QXLOG_L4, "Side %d stored again with %d requested lines: %d x %d (strip plan %d x %d)\n", side,
          static_cast<int32_t>(lSrcHeightReq), static_cast<int32_t>(w), static_cast<int32_t>(h),
          static_cast<int32_t>(W0), static_cast<int32_t>(H0));
    // The merged plan is the rear's; a front waits for its rear's step.
    if (side == 1) m2sSetPlan(side, w, h);
    return 1;
}

// Takes no source rows: the pixels come from the sides stored earlier. Otherwise it follows the
// same sequence as the single-side read-out, with the plan holding the merged size.
int32_t m2sCSReadMergedImage(uint8_t **pDst, int64_t lDstBitsPerPixel, int64_t lDstChannelSeq, uint8_t **pIRDst,
                             int32_t nDoFixedSizeCrop, int64_t *plDstWidth, int64_t *plDstHeight, int64_t *plStatus) {
    QXLOG(QXLOG_L2, "In: pDst=%p\n", static_cast<void *>(pDst));
    ReadCall call{__func__, nullptr, plDstWidth, plDstHeight, plStatus, true};
    if (plStatus == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters - Null pointers.\n");
        return ERR_BADVALUE;
    }
    int64_t W0, H0;
    int32_t planSide;
    if (!m2sGetPlan(&planSide, &W0, &H0)) return call.noPlan();
    if (W0 < 1 || H0 < 1) {
        QXLOG(QXLOG_L1, "Error!! No output image.\n");
        return call.refuse(ERR_UNKNOWN, QS_PROCESSFAILED);
    }
    if (pDst == nullptr || plDstWidth == nullptr || plDstHeight == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters - Null pointers.\n");
        return call.refuse(ERR_BADVALUE, QS_BADPOINTER);
    }
    // The given depth must match the sequence code, so sequence 3 requires 24. Testing for 0
    // separately stops an unknown code from passing together with a depth of 0.
    if (DepthOfSeq(lDstChannelSeq) == 0 || DepthOfSeq(lDstChannelSeq) != lDstBitsPerPixel) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return call.refuse(ERR_NOTSUPPORT, QS_MODEUNSUPPORTED);
    }
    if (CheckFixed(nDoFixedSizeCrop, plDstWidth, plDstHeight) < 0) return call.refuse(ERR_BADVALUE, QS_ILLEGALDATA);
    // The IR query has to look at the engine's carrier-sheet copy, and copy 0 is selected again
    // straight afterwards, before any exit can be taken.
    cdcSetCSInstance(1);
    const bool ir = pIRDst != nullptr && QXCheckHasCDCSMergeIRImage() == 1;
    cdcSetCSInstance(0);
    M2SReadArgs sp{};
    sp.merged = true;
    sp.depth = static_cast<int32_t>(lDstBitsPerPixel), sp.dstSeq = lDstChannelSeq;
    // If the stored sides carry no IR, the caller's IR pointer is left untouched instead of the
    // call failing.
    sp.wantIR = ir;
    sp.fixed = nDoFixedSizeCrop, sp.reqW = *plDstWidth, sp.reqH = *plDstHeight;
    sp.W0 = W0, sp.H0 = H0;
    M2SReadResult rr;
    m2sReadOutCore(sp, pDst, ir ? pIRDst : nullptr, &rr);
    return call.take(rr);
}
