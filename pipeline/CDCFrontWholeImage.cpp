/*
 * CDCFrontWholeImage.cpp - the front layer's entries on one finished image:
 * dark-border clean-up, cut-corner fill, the fixed-size card cut (and its
 * position only), and the bad-pixel repair. Each copies the source into the
 * caller's buffer (a library block allocated here when null) in the output
 * channel order, runs its engine step there in place and maps the result to
 * a message and a status code. None of them touches the engine's records.
 */
#include <algorithm>
#include <climits>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "core/quenderlux_types.h"
#include "cropdeskew/cropdeskew.h"
#include "cropoutput/cropoutput.h"
#include "pipeline/CDCFront.h"
#include "pipeline/pipeline.h"

// Runs one image operation per call: check the arguments, fill the caller's output, let the engine
// work, then report. The clean-up, corner and repair entries go through Prepare, which validates
// and converts, then call the engine on *pDst and end in Finish. The two card entries search the
// source itself through FindCard, and the copying one then converts just the found rectangle. No
// state is kept between calls. Whoever allocated the output has to be remembered along the way,
// because a failure may release only a block this call made.
static constexpr const char kLogSource[] = "CDCCropDeskewCont";

namespace {

// Writes the status and hands back the message, so a refusal fits in one expression. It writes
// through plStatus unchecked, which is why the public entries test that pointer first.
int32_t Fail(int32_t msg, int64_t status, int64_t *plStatus) {
    *plStatus = status;
    return msg;
}

// Output bits for a source depth and an output channel sequence; 0 refused.
int32_t OutBits(long srcBits, long dstSeq) {
    // An 8-bit source pairs with sequence 0 alone, and a colour source with sequence 0 falls
    // through to the refusal. For example 24 bits with sequence 4 gives 32, while 24 bits with
    // sequence 0 gives 0.
    if (srcBits == 8) return dstSeq == 0 ? 8 : 0;
    if (dstSeq == 1 || dstSeq == 3) return 24;
    if (dstSeq == 2 || dstSeq == 4 || dstSeq == 5) return 32;
    return 0;
}

// Copies a w x h image between layouts: line by line when the formats agree,
// else pixel by pixel through the channel positions (alpha first, then R, G,
// B). The source is copied aside first when it is the destination.
bool CopyImage(const uint8_t *src, long srcBits, long srcSeq, long srcBpl, uint8_t *dst, long dstBits, long dstSeq,
               long dstBpl, long w, long h) {
    const size_t sb = static_cast<size_t>(srcBits / 8), db = static_cast<size_t>(dstBits / 8);
    // Same address, format and stride means the picture is already in place, so there is nothing
    // to move.
    if (src == dst && srcBits == dstBits && srcSeq == dstSeq && srcBpl == dstBpl) return true;
    QXBlock aside;
    // Converting in place would overwrite pixels before they are read: going from 3 to 4 bytes,
    // the first pixel written already covers the first byte of the second one. The block lives
    // until the function returns because src points into it from here on.
    if (src == dst) {
        // This is the one way the function can fail, so false means out of memory and can occur
        // just when source and destination start at the same address.
        if (!aside.take(qxMulSize(static_cast<size_t>(srcBpl), static_cast<size_t>(h)))) return false;
        std::memcpy(aside.get(), src, static_cast<size_t>(srcBpl) * static_cast<size_t>(h));
        src = aside.get();
    }
    if (srcBits == dstBits && srcSeq == dstSeq) {
        // The length is the pixel bytes of a line without padding, so the two strides may differ.
        // A 24-bit line of 101 pixels copies 303 bytes whatever the strides are.
        const size_t len = sb * static_cast<size_t>(w);
        for (long y = 0; y < h; ++y)
            std::memcpy(dst + static_cast<size_t>(y) * static_cast<size_t>(dstBpl),
                        src + static_cast<size_t>(y) * static_cast<size_t>(srcBpl), len);
        return true;
    }
    // The tables give the byte offset of a channel inside a pixel: entries 0 to 2 are the three
    // colour channels and entry 3 is the fourth byte.
    int32_t sp[4] = {0, 1, 2, 3}, dp[4] = {0, 1, 2, 3};
    cdcGetRGBChannelSequence(static_cast<int>(sb), static_cast<int>(srcSeq), sp);
    cdcGetRGBChannelSequence(static_cast<int>(db), static_cast<int>(dstSeq), dp);
    for (long y = 0; y < h; ++y) {
        const uint8_t *s = src + static_cast<size_t>(y) * static_cast<size_t>(srcBpl);
        uint8_t *d = dst + static_cast<size_t>(y) * static_cast<size_t>(dstBpl);
        for (long x = 0; x < w; ++x, s += sb, d += db) {
            // The fourth byte is carried over from a 4-byte source and set to 0 for a narrower
            // one, so it does not keep what the buffer held before.
            if (db == 4) d[dp[3]] = sb == 4 ? s[sp[3]] : 0;
            for (int c = 0; c < 3; ++c) d[dp[c]] = s[sb == 1 ? 0 : sp[c]];
        }
    }
    return true;
}

// The checks and the copy shared by the family; on success *pDst holds the
// converted copy and *pAllocated says whether this call allocated it.
struct Prepared {
    // Stays 0 when the image is ready. With any other value the status is already written, and the
    // caller just releases the buffer and returns this message.
    int32_t msg = 0;
    // Bits per pixel of the output; the entries divide it by 8 to tell the engine the bytes per
    // pixel.
    int32_t bits = 0;
    long dstBpl = 0;
    // Set after a successful allocation and not before, so a buffer supplied by the caller is not
    // freed on a failure.
    bool allocated = false;
};

// Checks run from pointers to formats to sizes, and the first one that fails decides the message
// and status. Nothing is allocated or written to the image before they have passed. An allocated
// block is not released here on a later failure; the entries do that through FreeIfAllocated.
Prepared Prepare(const uint8_t *pSrc, uint8_t **pDst, long lSrcBitsPerPixel, long lSrcChannelSeq, long lDstChannelSeq,
                 long lWidth, long lHeight, long lSrcBytesPerLine, long lDoSetDstBytesPerLine,
                 long lSetDstBytesPerLine, long lResX, long lResY, bool checkRes, const uint8_t *pIR, long lIRBpl,
                 bool checkIR, int64_t *plStatus) {
    Prepared p;
    if (pSrc == nullptr || pDst == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        p.msg = Fail(ERR_BADVALUE, QS_BADPOINTER, plStatus);
        return p;
    }
    // The cast turns a negative sequence into a very large number, so one comparison refuses both
    // values below 0 and values above 5.
    if ((lSrcBitsPerPixel != 8 && lSrcBitsPerPixel != 24 && lSrcBitsPerPixel != 32) ||
        static_cast<unsigned long>(lSrcChannelSeq) >= 6u) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        p.msg = Fail(ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, plStatus);
        return p;
    }
    // The width is tested before it is multiplied. An out-of-range width yields LONG_MAX and is
    // refused by the next condition. In range, 24 bits by 101 pixels gives (2424 + 7) / 8 = 303
    // bytes.
    const long packed = lWidth > 0 && lWidth <= INT32_MAX / 4 ? (lSrcBitsPerPixel * lWidth + 7) / 8 : LONG_MAX;
    if (lWidth < 1 || lHeight < 1 || lWidth > INT32_MAX / 4 || lHeight > INT32_MAX || lSrcBytesPerLine < packed ||
        (checkRes && (lResX < 1 || lResY < 1))) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        p.msg = Fail(ERR_BADVALUE, QS_ILLEGALDATA, plStatus);
        return p;
    }
    // The infrared image and its stride have to come together. Both absent is accepted; a pointer
    // without a positive stride, or a positive stride without a pointer, is refused.
    if (checkIR && ((pIR != nullptr) != (lIRBpl > 0))) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters - Bad pIRImage.\n");
        p.msg = Fail(ERR_BADVALUE, QS_ILLEGALDATA, plStatus);
        return p;
    }
    p.bits = OutBits(lSrcBitsPerPixel, lDstChannelSeq);
    const long outPacked = p.bits * lWidth / 8;
    // A stride set by the caller has to hold a source line as well as an output line. Converting
    // 100 pixels from 32 to 24 bits needs 300 bytes per output line, yet anything below 400 is
    // refused.
    if (lDoSetDstBytesPerLine && lSetDstBytesPerLine < std::max(packed, outPacked)) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        p.msg = Fail(ERR_BADVALUE, QS_ILLEGALDATA, plStatus);
        return p;
    }
    // An unsupported pairing leaves bits at 0, which made outPacked 0 above. It is therefore
    // reported after the stride check, so a stride that is too short as well wins with
    // QS_ILLEGALDATA.
    if (p.bits == 0 || (p.bits == 8 && lSrcBitsPerPixel != 8)) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        p.msg = Fail(ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, plStatus);
        return p;
    }
    // Without a set stride the output lines are packed with no padding between them.
    p.dstBpl = lDoSetDstBytesPerLine ? lSetDstBytesPerLine : outPacked;
    const std::optional<size_t> size = qxMulSize(static_cast<size_t>(p.dstBpl), static_cast<size_t>(lHeight));
    // A buffer passed in is used as it is and has to hold dstBpl times lHeight bytes; its size
    // cannot be checked here.
    if (*pDst == nullptr) {
        if (!coEnsureOutputBuffer(pDst, size)) {
            QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", cdcLogSize(size));
            p.msg = Fail(ERR_LOWMEMORY, QS_LOWMEMORY, plStatus);
            return p;
        }
        p.allocated = true;
    }
    // The copy can fail just when it has to set the source aside, that is when the caller passed
    // the source as its own output.
    if (!CopyImage(pSrc, lSrcBitsPerPixel, lSrcChannelSeq, lSrcBytesPerLine, *pDst, p.bits, lDstChannelSeq, p.dstBpl,
                   lWidth, lHeight)) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", cdcLogSize(size));
        p.msg = Fail(ERR_LOWMEMORY, QS_LOWMEMORY, plStatus);
        return p;
    }
    return p;
}

int32_t Finish(int r, uint8_t **pDst, bool allocated, int64_t *plStatus) {
    int32_t msg;
    // These results count as success without a finding: the message is 0, so the buffer is kept
    // and the caller still receives the converted copy. Other results take their message and
    // status from cdcMapResult.
    if (r == 2 || r == 102 || r == -102) msg = Fail(0, QS_NORESULT, plStatus);
    else msg = cdcMapResult(r, plStatus);
    // The block is released on an error message alone, and *pDst goes back to null so that the
    // caller is not left with a dangling pointer.
    if (msg != 0 && allocated && pDst && *pDst) {
        QXLOG(QXLOG_L9, "In: Free memory-*pDst=%p\n", static_cast<void *>(*pDst));
        FreeMemory(*pDst);
        *pDst = nullptr;
        QXLOG(QXLOG_L2, "Out: *pDst=%p\n", static_cast<void *>(*pDst));
    }
    QXLOG(QXLOG_L2, "MSGOut: %d\n", msg);
    return msg;
}

// Used on the exits that do not reach Finish. It does nothing for a caller's own buffer.
void FreeIfAllocated(uint8_t **pDst, bool allocated) {
    if (allocated && pDst && *pDst) {
        FreeMemory(*pDst);
        *pDst = nullptr;
    }
}

}  // namespace

int32_t cdcEdgeClean(long lAdaptiveMode, long lDoStrongDetect, const uint8_t *pSrc, uint8_t **pDst,
                     long lSrcBitsPerPixel, long lSrcChannelSeq, long lDstChannelSeq, long lWidth, long lHeight,
                     long lSrcBytesPerLine, long lDoSetDstBytesPerLine, long lSetDstBytesPerLine, long lResolutionX,
                     long lResolutionY, const uint8_t *pIRImage, long lIRBytesPerLine, double dEdgeFill_Top,
                     double dEdgeFill_Bottom, double dEdgeFill_Left, double dEdgeFill_Right, int64_t *plStatus) {
    QXLOG(QXLOG_L2, "In\n");
    // This has to come before Prepare, which writes the status without testing the pointer.
    if (plStatus == nullptr) return ERR_BADVALUE;
    // The two true arguments switch on the checks for positive resolutions and for a matching
    // infrared pointer and stride.
    const Prepared p = Prepare(pSrc, pDst, lSrcBitsPerPixel, lSrcChannelSeq, lDstChannelSeq, lWidth, lHeight,
                               lSrcBytesPerLine, lDoSetDstBytesPerLine, lSetDstBytesPerLine, lResolutionX, lResolutionY,
                               true, pIRImage, lIRBytesPerLine, true, plStatus);
    if (p.msg != 0) {
        FreeIfAllocated(pDst, p.allocated);
        return p.msg;
    }
    // The engine takes the fill widths as top, left, right, bottom, whereas this entry receives
    // them as top, bottom, left, right. The adaptive mode is folded to 0 or 1, but lDoStrongDetect
    // is passed on unchanged.
    const int r = QXEdgeClean(lAdaptiveMode ? 1 : 0, lDoStrongDetect, *pDst, 8, p.bits / 8, lDstChannelSeq, lWidth,
                              lHeight, p.dstBpl, lResolutionX, lResolutionY, pIRImage, lIRBytesPerLine, dEdgeFill_Top,
                              dEdgeFill_Left, dEdgeFill_Right, dEdgeFill_Bottom);
    return Finish(r, pDst, p.allocated, plStatus);
}

int32_t cdcFillCorner(long lType, long lFillFixedShape, const uint8_t *pSrc, uint8_t **pDst, long lSrcBitsPerPixel,
                      long lSrcChannelSeq, long lDstChannelSeq, long lWidth, long lHeight, long lSrcBytesPerLine,
                      long lDoSetDstBytesPerLine, long lSetDstBytesPerLine, long lResolutionX, long lResolutionY,
                      double dEdgeFill_Top, double dEdgeFill_Bottom, double dEdgeFill_Left, double dEdgeFill_Right,
                      uint8_t byFillR, uint8_t byFillG, uint8_t byFillB, int64_t *plStatus) {
    QXLOG(QXLOG_L2, "In\n");
    if (plStatus == nullptr) return ERR_BADVALUE;
    // Both optional checks are off: there is no infrared image, and the resolutions go to the
    // engine as given.
    const Prepared p = Prepare(pSrc, pDst, lSrcBitsPerPixel, lSrcChannelSeq, lDstChannelSeq, lWidth, lHeight,
                               lSrcBytesPerLine, lDoSetDstBytesPerLine, lSetDstBytesPerLine, lResolutionX, lResolutionY,
                               false, nullptr, 0, false, plStatus);
    if (p.msg != 0) {
        FreeIfAllocated(pDst, p.allocated);
        return p.msg;
    }
    // A corner takes the larger of the two edges that meet there. Top 5, bottom 0, left 3 and
    // right 8 give tl 5, tr 8, bl 3 and br 8.
    double tl = std::max(dEdgeFill_Top, dEdgeFill_Left), tr = std::max(dEdgeFill_Top, dEdgeFill_Right);
    double bl = std::max(dEdgeFill_Bottom, dEdgeFill_Left), br = std::max(dEdgeFill_Bottom, dEdgeFill_Right);
    tl = std::max(tl, 0.0), tr = std::max(tr, 0.0), bl = std::max(bl, 0.0), br = std::max(br, 0.0);
    // Negative ranges have been raised to 0, so this also catches edges that are all negative. The
    // call succeeds with status 0, and the output holds the converted copy without any fill.
    if (tl == 0 && tr == 0 && bl == 0 && br == 0) {
        QXLOG(QXLOG_L1, "Warning!! Detect corner range is set to 0. \n");
        return Fail(0, 0, plStatus);
    }
    long colour[4] = {byFillR, byFillG, byFillB, 0};
    // A grey output needs one brightness, so the fill colour is weighted and rounded. Pure red
    // (255, 0, 0) gives 76.245 + 0.5, cut to 76, and that value goes into the three colour
    // entries.
    if (p.bits == 8) {
        const long g = std::clamp(static_cast<long>(0.299 * byFillR + 0.587 * byFillG + 0.114 * byFillB + 0.5), 0L, 255L);
        colour[0] = colour[1] = colour[2] = g;
    }
    const int r = QXFillCorner(static_cast<int>(lType), lFillFixedShape ? 1 : 0, *pDst, 8, p.bits / 8, lDstChannelSeq,
                               lWidth, lHeight, p.dstBpl, lResolutionX, lResolutionY, tl, tr, bl, br, colour);
    return Finish(r, pDst, p.allocated, plStatus);
}

namespace {

// The search shared by the two laminator entries; the rectangle is clipped
// to the image. Returns the message code.
int32_t FindCard(const uint8_t *pSrc, long bits, long seq, long w, long h, long bpl, long xres, long yres, long lType,
                 double dLong, double dShort, double dBL, double dBS, long *pGot, long *pX, long *pY, long *pW,
                 long *pH, int64_t *plStatus) {
    // The two low bits alone select the type: 1 and 5 become 1, 3 and 7 become 3, and values such
    // as 0, 2 and 4 become 0.
    const long type = (lType & 3) == 1 ? 1 : (lType & 3) == 3 ? 3 : 0;
    // The size starts as the whole image, so a rectangle the engine leaves untouched covers all of
    // it.
    long got = 0, docType = 0, x = 0, y = 0, fw = w, fh = h;
    const int r = QXLaminatorFixedSize(pSrc, 8, bits / 8, seq, w, h, bpl, xres, yres, 0, &got, &docType, &x, &y, &fw,
                                       &fh, 0, type, dLong, dShort, dBL, dBS);
    int32_t msg;
    // A negative result is the error case, and the rectangle is emptied so that no stale position
    // gets out.
    if (r < 0) {
        msg = cdcMapResult(r, plStatus);
        x = y = fw = fh = 0;
    } else if (r == 2 || r == 102 || (r == 1 && (fw < 1 || fh < 1))) {
        // No card was found, or result 1 came with an empty rectangle. This is not an error: the
        // whole image is returned with message 0, and QS_NORESULT lets the caller tell the
        // difference.
        QXLOG(QXLOG_L1, "Warning!! Unprocessed\n");
        msg = Fail(0, QS_NORESULT, plStatus);
        x = y = 0, fw = w, fh = h, got = 0;
    } else if (r == 106) {
        // The whole image is returned here too and got is cleared, but the status is 0 and not
        // QS_NORESULT.
        msg = Fail(0, 0, plStatus);
        x = y = 0, fw = w, fh = h, got = 0;
    } else {
        msg = Fail(0, 0, plStatus);
    }
    // The size is cut by what lies outside the image. In an image 200 wide, x -10 with width 100
    // becomes x 0 with width 90, and x 150 with width 100 keeps x and shrinks to 50. A rectangle
    // wholly outside gets size 0.
    const long x0 = std::max(x, 0L), y0 = std::max(y, 0L);
    *pW = std::max(0L, std::min(w, x + fw) - x0);
    *pH = std::max(0L, std::min(h, y + fh) - y0);
    *pX = x0, *pY = y0;
    if (pGot) *pGot = got;
    return msg;
}

}  // namespace

int32_t cdcLaminatorFixedSize(const uint8_t *pSrc, uint8_t **pDst, long lSrcBitsPerPixel, long lSrcChannelSeq,
                              long lSrcWidth, long lSrcHeight, long lSrcBytesPerLine, long lDstChannelSeq,
                              long lDoSetDstBytesPerLine, long lSetDstBytesPerLine, int64_t *plDstWidth,
                              int64_t *plDstHeight, long lResolutionX, long lResolutionY, long lType, long lDoSetSize,
                              long lSetWidth, long lSetHeight, double dDocLong, double dDocShort,
                              double dDetectBorderL, double dDetectBorderS, int64_t *plStatus) {
    QXLOG(QXLOG_L2, "In\n");
    if (plStatus == nullptr) return ERR_BADVALUE;
    // The null tests are needed because a missing size pointer is itself one of the refused cases,
    // and that path still ends here.
    auto sizes = [&](long w, long h) {
        if (plDstWidth) *plDstWidth = w;
        if (plDstHeight) *plDstHeight = h;
    };
    int32_t msg = 0;
    // The loop runs once, so that a refused parameter can break to the common exit, which reports
    // the source size. Failures of the search, the allocation or the copy return directly and
    // report 0 by 0.
    do {
        if (pSrc == nullptr || pDst == nullptr || plDstWidth == nullptr || plDstHeight == nullptr) {
            QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
            msg = Fail(ERR_BADVALUE, QS_BADPOINTER, plStatus);
            break;
        }
        if ((lSrcBitsPerPixel != 8 && lSrcBitsPerPixel != 24 && lSrcBitsPerPixel != 32) ||
            static_cast<unsigned long>(lSrcChannelSeq) >= 6u) {
            QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
            msg = Fail(ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, plStatus);
            break;
        }
        if (lSrcWidth < 1 || lSrcHeight < 1 || lSrcWidth > INT32_MAX / 4 || lSrcHeight > INT32_MAX ||
            lSrcBytesPerLine < (lSrcBitsPerPixel * lSrcWidth + 7) / 8 || lResolutionX < 1 || lResolutionY < 1) {
            QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
            msg = Fail(ERR_BADVALUE, QS_ILLEGALDATA, plStatus);
            break;
        }
        const int32_t bits = OutBits(lSrcBitsPerPixel, lDstChannelSeq);
        if (bits == 0 || (bits == 8 && lSrcBitsPerPixel != 8)) {
            QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
            msg = Fail(ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, plStatus);
            break;
        }
        bool setSize = lDoSetSize != 0;
        // A requested size that does not fit the source is dropped with a warning; the call goes
        // on with the size the search finds.
        if (setSize && (lSetWidth < 1 || lSetWidth > lSrcWidth || lSetHeight < 1 || lSetHeight > lSrcHeight)) {
            QXLOG(QXLOG_L1, "Warning!! Wrong size. Disable the mode to set size.\n");
            setSize = false;
        }
        long x = 0, y = 0, w = 0, h = 0;
        msg = FindCard(pSrc, lSrcBitsPerPixel, lSrcChannelSeq, lSrcWidth, lSrcHeight, lSrcBytesPerLine, lResolutionX,
                       lResolutionY, lType, dDocLong, dDocShort, dDetectBorderL, dDetectBorderS, nullptr, &x, &y, &w, &h,
                       plStatus);
        // Only an error message stops here. When no card was found the message is 0, and the whole
        // image goes on as the rectangle.
        if (msg != 0) {
            sizes(0, 0);
            QXLOG(QXLOG_L2, "MSGOut: %d\n", msg);
            return msg;
        }
        // The requested size is centred on the found rectangle. With x 100 and width 200, a
        // request for 300 starts at 100 - 50 = 50. When nothing was found in an image 1000 wide, a
        // request for 600 starts at 200, the middle of the image.
        if (setSize) {
            const long nx = std::max(x - (lSetWidth - w) / 2, 0L), ny = std::max(y - (lSetHeight - h) / 2, 0L);
            // The start is held at 0 on the left and top, but is not pushed back from the right or
            // bottom. With width 1000, x 800 and w 150, a request for 300 starts at 725 and would
            // end at 1025, so the found rectangle is kept.
            if (nx + lSetWidth <= lSrcWidth && ny + lSetHeight <= lSrcHeight) {
                x = nx, y = ny, w = lSetWidth, h = lSetHeight;
            } else {
                QXLOG(QXLOG_L1, "Warning!! Wrong size. Disable the mode to set size.\n");
            }
        }
        const long outPacked = bits * w / 8;
        // Unlike in Prepare, the stride has to hold just a line of the cut, because w is by now
        // the width of the cut and not of the source.
        if (lDoSetDstBytesPerLine && lSetDstBytesPerLine < outPacked) {
            QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
            msg = Fail(ERR_BADVALUE, QS_ILLEGALDATA, plStatus);
            break;
        }
        const long dstBpl = lDoSetDstBytesPerLine ? lSetDstBytesPerLine : outPacked;
        const std::optional<size_t> size = qxMulSize(static_cast<size_t>(dstBpl), static_cast<size_t>(h));
        // This has to be noted before the allocation, after which *pDst is no longer null.
        const bool allocated = *pDst == nullptr;
        if (allocated && !coEnsureOutputBuffer(pDst, size)) {
            QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", cdcLogSize(size));
            msg = Fail(ERR_LOWMEMORY, QS_LOWMEMORY, plStatus);
            sizes(0, 0);
            QXLOG(QXLOG_L2, "MSGOut: %d\n", msg);
            return msg;
        }
        // Points at the top left pixel of the cut. Pixels are whole bytes at the accepted depths,
        // and keeping the source stride steps from line to line of the cut.
        const uint8_t *from = pSrc + static_cast<size_t>(y) * static_cast<size_t>(lSrcBytesPerLine) +
                              static_cast<size_t>(x) * static_cast<size_t>(lSrcBitsPerPixel / 8);
        if (!CopyImage(from, lSrcBitsPerPixel, lSrcChannelSeq, lSrcBytesPerLine, *pDst, bits, lDstChannelSeq, dstBpl, w,
                       h)) {
            FreeIfAllocated(pDst, allocated);
            msg = Fail(ERR_LOWMEMORY, QS_LOWMEMORY, plStatus);
            sizes(0, 0);
            QXLOG(QXLOG_L2, "MSGOut: %d\n", msg);
            return msg;
        }
        // The message is 0 here and the status is still the one FindCard wrote, so QS_NORESULT can
        // accompany a filled output.
        sizes(w, h);
        QXLOG(QXLOG_L2, "MSGOut: %d\n", msg);
        return msg;
    } while (false);
    sizes(lSrcWidth, lSrcHeight);
    QXLOG(QXLOG_L2, "MSGOut: %d\n", msg);
    return msg;
}

int32_t cdcGetLaminatorFixedSize(const uint8_t *pSrc, long lSrcBitsPerPixel, long lSrcChannelSeq, long lSrcWidth,
                                 long lSrcHeight, long lSrcBytesPerLine, int64_t *plDoGetDoc, int64_t *plDstX,
                                 int64_t *plDstY, int64_t *plDstSizeX, int64_t *plDstSizeY, long lResolutionX,
                                 long lResolutionY, long lType, double dDocLong, double dDocShort,
                                 double dDetectBorderL, double dDetectBorderS, int64_t *plStatus) {
    QXLOG(QXLOG_L2, "In\n");
    if (plStatus == nullptr) return ERR_BADVALUE;
    // These stay 0 when a parameter is refused, so the outputs then read as an empty rectangle,
    // where the copying entry reports the source size.
    long got = 0, x = 0, y = 0, w = 0, h = 0;
    int32_t msg;
    if (pSrc == nullptr) {
        msg = Fail(ERR_BADVALUE, QS_BADPOINTER, plStatus);
    } else if ((lSrcBitsPerPixel != 8 && lSrcBitsPerPixel != 24 && lSrcBitsPerPixel != 32) ||
               static_cast<unsigned long>(lSrcChannelSeq) >= 6u) {
        msg = Fail(ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, plStatus);
    } else if (lSrcWidth < 1 || lSrcHeight < 1 || lSrcWidth > INT32_MAX / 4 || lSrcHeight > INT32_MAX ||
               lSrcBytesPerLine < (lSrcBitsPerPixel * lSrcWidth + 7) / 8 || lResolutionX < 1 || lResolutionY < 1) {
        msg = Fail(ERR_BADVALUE, QS_ILLEGALDATA, plStatus);
    } else {
        msg = FindCard(pSrc, lSrcBitsPerPixel, lSrcChannelSeq, lSrcWidth, lSrcHeight, lSrcBytesPerLine, lResolutionX,
                       lResolutionY, lType, dDocLong, dDocShort, dDetectBorderL, dDetectBorderS, &got, &x, &y, &w, &h,
                       plStatus);
    }
    // The outputs are optional one by one, and they are written on failure as well as on success.
    if (plDoGetDoc) *plDoGetDoc = got;
    if (plDstX) *plDstX = x;
    if (plDstY) *plDstY = y;
    if (plDstSizeX) *plDstSizeX = w;
    if (plDstSizeY) *plDstSizeY = h;
    QXLOG(QXLOG_L2, "MSGOut: %d\n", msg);
    return msg;
}

int32_t cdcFillBadPixel_2D(long lAdaptiveMode, uint8_t byRegionThr, const uint8_t *const *pSrc2D, uint8_t **pDst,
                           long lSrcBitsPerPixel, long lSrcChannelSeq, long lDstChannelSeq, long lWidth, long lHeight,
                           long lSrcBytesPerLine, long lDoSetDstBytesPerLine, long lSetDstBytesPerLine,
                           long lResolutionX, long lResolutionY, int64_t *plBadPixelsCount, int64_t *plStatus) {
    QXLOG(QXLOG_L2, "In\n");
    if (plStatus == nullptr) return ERR_BADVALUE;
    // An early refusal, here or further down, leaves *plBadPixelsCount untouched.
    if (pSrc2D == nullptr || pSrc2D[0] == nullptr || pDst == nullptr) return Fail(ERR_BADVALUE, QS_BADPOINTER, plStatus);
    // The rows are gathered into one image for the copy; the repair reads
    // the caller's rows again.
    const Prepared p = [&]() {
        Prepared q;
        // These values size the gathered block below, so they are tested ahead of the fuller
        // checks in Prepare.
        if (lWidth < 1 || lHeight < 1 || lHeight > INT32_MAX || lSrcBytesPerLine < 1) {
            q.msg = Fail(ERR_BADVALUE, QS_ILLEGALDATA, plStatus);
            return q;
        }
        QXBlock flat;
        if (!flat.take(qxMulSize(static_cast<size_t>(lSrcBytesPerLine), static_cast<size_t>(lHeight)))) {
            q.msg = Fail(ERR_LOWMEMORY, QS_LOWMEMORY, plStatus);
            return q;
        }
        // Reads lSrcBytesPerLine bytes from each of the lHeight row pointers, padding included.
        // All rows are gathered before the output is written, so they may lie inside the caller's
        // output buffer.
        for (long y = 0; y < lHeight; ++y)
            std::memcpy(flat.get() + static_cast<size_t>(y) * static_cast<size_t>(lSrcBytesPerLine), pSrc2D[y],
                        static_cast<size_t>(lSrcBytesPerLine));
        return Prepare(flat.get(), pDst, lSrcBitsPerPixel, lSrcChannelSeq, lDstChannelSeq, lWidth, lHeight,
                       lSrcBytesPerLine, lDoSetDstBytesPerLine, lSetDstBytesPerLine, lResolutionX, lResolutionY, false,
                       nullptr, 0, false, plStatus);
    }();
    if (p.msg != 0) {
        FreeIfAllocated(pDst, p.allocated);
        return p.msg;
    }
    // The converted copy is repaired in place: its own rows are the source.
    QXBlock rows(qxMulSize(static_cast<size_t>(lHeight), sizeof(uint8_t *)));
    if (!rows.ok()) {
        FreeIfAllocated(pDst, p.allocated);
        return Fail(ERR_LOWMEMORY, QS_LOWMEMORY, plStatus);
    }
    auto **table = reinterpret_cast<const uint8_t **>(rows.get());
    // The table points into *pDst, so the engine reads pixels that already have the output's
    // channel order and stride.
    for (long y = 0; y < lHeight; ++y) table[y] = *pDst + static_cast<size_t>(y) * static_cast<size_t>(p.dstBpl);
    long count = 0;
    // The stride is passed twice because source rows and destination are the same image. The count
    // is handed out below whatever the result is.
    const int r = QXFillBadPixel_2D(lAdaptiveMode, byRegionThr, table, *pDst, 8, p.bits / 8, lDstChannelSeq, lWidth,
                                    lHeight, p.dstBpl, p.dstBpl, lResolutionX, lResolutionY, &count);
    if (plBadPixelsCount) *plBadPixelsCount = count;
    return Finish(r, pDst, p.allocated, plStatus);
}

// Builds a table of line addresses over one continuous image and leaves the work to the 2D entry.
// The table is needed just until that call returns.
int32_t cdcFillBadPixel(long lAdaptiveMode, uint8_t byRegionThr, const uint8_t *pSrc, uint8_t **pDst,
                        long lSrcBitsPerPixel, long lSrcChannelSeq, long lDstChannelSeq, long lWidth, long lHeight,
                        long lSrcBytesPerLine, long lDoSetDstBytesPerLine, long lSetDstBytesPerLine, long lResolutionX,
                        long lResolutionY, int64_t *plBadPixelsCount, int64_t *plStatus) {
    if (plStatus == nullptr) return ERR_BADVALUE;
    // The height is tested here because it sizes the table. A bad height or stride is reported as
    // QS_BADPOINTER; the width is left to the 2D entry.
    if (pSrc == nullptr || lHeight < 1 || lSrcBytesPerLine < 1 || lHeight > INT32_MAX)
        return Fail(ERR_BADVALUE, QS_BADPOINTER, plStatus);
    QXBlock rows(qxMulSize(static_cast<size_t>(lHeight), sizeof(uint8_t *)));
    if (!rows.ok()) return Fail(ERR_LOWMEMORY, QS_LOWMEMORY, plStatus);
    auto **table = reinterpret_cast<const uint8_t **>(rows.get());
    for (long y = 0; y < lHeight; ++y) table[y] = pSrc + static_cast<size_t>(y) * static_cast<size_t>(lSrcBytesPerLine);
    return cdcFillBadPixel_2D(lAdaptiveMode, byRegionThr, table, pDst, lSrcBitsPerPixel, lSrcChannelSeq, lDstChannelSeq,
                              lWidth, lHeight, lSrcBytesPerLine, lDoSetDstBytesPerLine, lSetDstBytesPerLine,
                              lResolutionX, lResolutionY, plBadPixelsCount, plStatus);
}
