/*
 * CDCCropDeskewContLib.cpp - the engine's internal layer of small steps:
 * the clamped store of the background steps, the setters of the two
 * background defaults, the engine reset QXResetCDC, the hand-out of a
 * finished page with channel reordering (cdcResetCDCPage_2D and its
 * contiguous-buffer twin) and the extra lines a skewed page, or one whose
 * bottom edge runs on below the strip, needs below the strip to reach its
 * lowest corner (cdcFindBottomCorner).
 */
#include <algorithm>
#include <cmath>
#include <utility>
#include <cstring>

#include "core/Public.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/CDCRecords.h"

static constexpr const char kLogSource[] = "CDCCropDeskewContLib";

namespace {

int32_t ClampStep(long v, int32_t limit, const char *name) {
    if (v > limit || v < -limit) {
        QXLOG_NAMED(QXLOG_L1, "QXCDCAdjustBgSettings", "Warning!!%s is too big. Set with the maximum vlaue=%d\n", name,
                    limit);
        return v < 0 ? -limit : limit;
    }
    return static_cast<int32_t>(v);
}

}  // namespace

void QXCDCAdjustBgSettings(long nIsRearSide, long nLumDiffStep, long nLumVDiffStep, long nBlackLumDiffStep,
                           long nBlackLumVDiffStep, long nChrDiffStep) {
    QXLOG(QXLOG_L6, "nIsRearSide=%d\n", static_cast<int>(nIsRearSide));
    QXLOG(QXLOG_L6, "nLumDiffStep=%d, nLumVDiffStep=%d\n", static_cast<int>(nLumDiffStep),
          static_cast<int>(nLumVDiffStep));
    QXLOG(QXLOG_L6, "nBlackLumDiffStep=%d, nBlackLumVDiffStep=%d\n", static_cast<int>(nBlackLumDiffStep),
          static_cast<int>(nBlackLumVDiffStep));
    QXLOG(QXLOG_L6, "nChrDiffStep=%d\n", static_cast<int>(nChrDiffStep));
    CDCBgSteps s;
    s.nLumDiffStep = ClampStep(nLumDiffStep, 24, "nLumDiffStep");
    s.nLumVDiffStep = ClampStep(nLumVDiffStep, 24, "nLumVDiffStep");
    s.nBlackLumDiffStep = ClampStep(nBlackLumDiffStep, 48, "nBlackLumDiffStep");
    s.nBlackLumVDiffStep = ClampStep(nBlackLumVDiffStep, 48, "nBlackLumVDiffStep");
    s.nChrDiffStep = ClampStep(nChrDiffStep, 16, "nChrDiffStep");
    cdcStoreBgSteps(nIsRearSide, s);
}

void QXCDCSetDefaultBackgroundColor(long nDepth, long nEnableBGColor, long nBGColor, long nUserDefinedBGColor,
                                    long nNonuniformBlackBG) {
    QXLOG(QXLOG_L1, "In\n");
    QXLOG(QXLOG_L1, "cdcDefaultBackgroundColor: nDepth=%d, nEnableBGColor=%d, nBGColor=%d\n",
          static_cast<int>(nDepth), static_cast<int>(nEnableBGColor), static_cast<int>(nBGColor));
    QXLOG(QXLOG_L1, "cdcDefaultBackgroundColor: nUserDefinedBGColor=%d, nNonuniformBlackBG=%d\n",
          static_cast<int>(nUserDefinedBGColor), static_cast<int>(nNonuniformBlackBG));
    auto i32 = [](long v) {
        return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v));
    };
    cdcDefaultBackgroundColor(1, i32(nDepth), i32(nEnableBGColor), i32(nBGColor), i32(nUserDefinedBGColor),
                              i32(nNonuniformBlackBG), nullptr, nullptr, nullptr);
    QXLOG(QXLOG_L6, "Out\n");
}

void QXCDCSetDefaultBackgroundLumDiff(long nDepth, long nEnableBGLumDiff, long nBGLumDiff) {
    QXLOG(QXLOG_L1, "In\n");
    QXLOG(QXLOG_L1, "cdcDefaultBackgroundLumDiff: nDepth=%d, nEnableBGLumDiff=%d, nBGLumDiff=%d\n",
          static_cast<int>(nDepth), static_cast<int>(nEnableBGLumDiff), static_cast<int>(nBGLumDiff));
    auto i32 = [](long v) {
        return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v));
    };
    cdcDefaultBackgroundLumDiff(1, i32(nDepth), i32(nEnableBGLumDiff), i32(nBGLumDiff));
    QXLOG(QXLOG_L6, "Out\n");
}

int QXResetCDC() {
    CDCRecordSet *set = cdcGetRecordSet();
    QXLOG(QXLOG_L3, "In\n");
    cdcSetCSInstance(0);
    cdcResetInfo(1, &set->bg, &set->in, &set->info, &set->doc, &set->out);
    cdcResetInfo(0, &set->bg, &set->in, &set->info, &set->doc, &set->out);
    set->bg.DoUseBackgroundLum = 1;
    set->bg.DoUseBackgroundChr = 1;
    set->bg.doGetBackgroundRegionEdge = 0;
    set->in.dEOPGap = 0.04;
    set->in.IsPageMode = 0;
    set->in.IsPageModeForced = 0;
    set->out.nFrontFixedSize = set->out.nFrontFixedWidth = set->out.nFrontFixedHeight = 0;
    QXLOG(QXLOG_L3, "MSGOut: %d\n", 1);
    return 1;
}

int cdcResetCDCPage_2D(const uint8_t *const *pSrc, uint8_t *pDst, long nBitsPerChannel, long nChannels,
                       long nSrcChannelSeq, long nDstChannelSeq, long nWidth, long nHeight, long nSrcBytesPerLine,
                       long nDstBytesPerLine, const uint8_t *pSrcIR, uint8_t *pDstIR, long nSrcIRBytesPerLine,
                       long nDstIRBytesPerLine) {
    QXLOG(QXLOG_L4, "In\n");
    auto refuse = [&](int code) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        QXLOG(QXLOG_L4, "MSGOut: %d\n", code);
        return code;
    };
    const long n = (pSrc != nullptr && nWidth >= 1 && nHeight >= 1 && nSrcBytesPerLine >= 1) ? nHeight : 0;
    if (pDst == nullptr || nDstBytesPerLine < 1) return refuse(-2);
    if (nBitsPerChannel != 8) return refuse(-4);
    if (nChannels != 1 && nChannels != 3 && nChannels != 4) return refuse(-2);
    if ((pDstIR == nullptr && nDstIRBytesPerLine >= 1) ||
        (pDstIR != nullptr && (nDstIRBytesPerLine < 1 || pSrcIR == nullptr || nSrcIRBytesPerLine < 1)))
        return refuse(-2);
    const bool straight = nChannels == 1 || nSrcChannelSeq == nDstChannelSeq;
    long dstSize = 0;
    int32_t srcPos[4] = {0, 0, 0, 0}, dstPos[4] = {0, 0, 0, 0};
    if (!straight) {
        if (nDstChannelSeq == 1 || nDstChannelSeq == 3)
            dstSize = 3;
        else if (nDstChannelSeq == 2 || nDstChannelSeq == 4 || nDstChannelSeq == 5)
            dstSize = 4;
        else
            return refuse(-4);
        int r = cdcGetRGBChannelSequence(static_cast<int>(nChannels), static_cast<int>(nSrcChannelSeq), srcPos);
        if (r < 1) {
            QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
            return r;
        }
        r = cdcGetRGBChannelSequence(static_cast<int>(dstSize), static_cast<int>(nDstChannelSeq), dstPos);
        if (r < 1) {
            QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
            return r;
        }
        // Every line must hold its pixels, and the source positions must lie
        // inside a source pixel (codes with alpha need four channels).
        for (int i = 0; i < 4; ++i)
            if (srcPos[i] >= nChannels) return refuse(-2);
        if (n > 0 && (nSrcBytesPerLine / nChannels < nWidth || nDstBytesPerLine / dstSize < nWidth))
            return refuse(-2);
    }
    CDCRecordSet *set = cdcGetRecordSet();
    cdcSetTopImageNext(&set->in, nullptr, 0, static_cast<int32_t>(nSrcBytesPerLine > INT32_MAX ? 0 : nSrcBytesPerLine),
                       nullptr, 0, 0);
    int result = 1;
    if (straight) {
        // The pixels of each line, the rest of the output line cleared: a
        // source line ends at its pixels (the last one may end the caller's
        // buffer there, and a line of a region offset by x starts x bytes in).
        const size_t len = std::min({static_cast<size_t>(nWidth) * static_cast<size_t>(nChannels),
                                     static_cast<size_t>(nSrcBytesPerLine), static_cast<size_t>(nDstBytesPerLine)});
        for (long i = 0; i < n; ++i) {
            uint8_t *d = pDst + static_cast<size_t>(i) * static_cast<size_t>(nDstBytesPerLine);
            std::memcpy(d, pSrc[i], len);
            std::memset(d + len, 0, static_cast<size_t>(nDstBytesPerLine) - len);
        }
    } else {
        for (long i = n - 1; i >= 0; --i) {
            const uint8_t *s = pSrc[i];
            uint8_t *d = pDst + static_cast<size_t>(i) * static_cast<size_t>(nDstBytesPerLine);
            for (long x = nWidth - 1; x >= 0; --x) {
                const uint8_t *sp = s + x * nChannels;
                uint8_t *dp = d + x * dstSize;
                const uint8_t a = sp[srcPos[3]], r = sp[srcPos[0]], g = sp[srcPos[1]], b = sp[srcPos[2]];
                dp[dstPos[3]] = a;
                dp[dstPos[0]] = r;
                dp[dstPos[1]] = g;
                dp[dstPos[2]] = b;
            }
        }
    }
    if (pSrcIR && pDstIR && nSrcIRBytesPerLine >= 1 && nDstIRBytesPerLine >= 1 && n > 0) {
        const size_t len = std::min({static_cast<size_t>(nWidth), static_cast<size_t>(nSrcIRBytesPerLine),
                                     static_cast<size_t>(nDstIRBytesPerLine)});
        for (long i = 0; i < n; ++i) {
            uint8_t *d = pDstIR + static_cast<size_t>(i) * static_cast<size_t>(nDstIRBytesPerLine);
            std::memcpy(d, pSrcIR + static_cast<size_t>(i) * static_cast<size_t>(nSrcIRBytesPerLine), len);
            std::memset(d + len, 0, static_cast<size_t>(nDstIRBytesPerLine) - len);
        }
    }
    cdcDeleteInputInfo(&set->in);
    cdcDeleteCDCInfo(&set->info);
    cdcDeleteDocInfo(&set->doc);
    cdcDeleteOutputInfo(&set->out);
    QXLOG(QXLOG_L4, "MSGOut: %d\n", result);
    return result;
}

int cdcResetCDCPage(const uint8_t *pSrc, uint8_t *pDst, long nBitsPerChannel, long nChannels, long nSrcChannelSeq,
                    long nDstChannelSeq, long nWidth, long nHeight, long nSrcBytesPerLine, long nDstBytesPerLine,
                    const uint8_t *pSrcIR, uint8_t *pDstIR, long nSrcIRBytesPerLine, long nDstIRBytesPerLine) {
    QXLOG(QXLOG_L4, "In\n");
    if (pSrc == nullptr || nHeight < 1 || nSrcBytesPerLine < 1) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        QXLOG(QXLOG_L4, "MSGOut: %d\n", -2);
        return -2;
    }
    const auto size = qxMulSize(static_cast<size_t>(nHeight), sizeof(const uint8_t *));
    auto *rows = static_cast<const uint8_t **>(cdcAllocChecked(size));
    if (rows == nullptr) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", cdcLogSize(size));
        QXLOG(QXLOG_L4, "MSGOut: %d\n", -9);
        return -9;
    }
    for (long i = 0; i < nHeight; ++i) rows[i] = pSrc + static_cast<size_t>(i) * static_cast<size_t>(nSrcBytesPerLine);
    const int r = cdcResetCDCPage_2D(rows, pDst, nBitsPerChannel, nChannels, nSrcChannelSeq, nDstChannelSeq, nWidth,
                                     nHeight, nSrcBytesPerLine, nDstBytesPerLine, pSrcIR, pDstIR, nSrcIRBytesPerLine,
                                     nDstIRBytesPerLine);
    FreeMemoryInternal(rows);
    QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
    return r;
}

void cdcFindBottomCorner(const CDCInfo *pInfo, double angle, int32_t *pnRequestHeight, int32_t width,
                         int32_t height) {
    if (pnRequestHeight == nullptr) return;
    *pnRequestHeight = 0;
    if (pInfo == nullptr) return;
    const double t = std::tan(-angle * CDC_DEG2RAD);
    // The corner lies beyond the border points by margins of 25 and 10
    // pixels at 300 dpi and below; above 300 dpi they grow with the
    // resolution (the sample scale is source pixels per 100-dpi pixel), or
    // the request falls short of the corner by their lost share.
    const auto grown = [](int32_t px, float scale) {
        return scale > 3.0f ? static_cast<int32_t>(px * static_cast<double>(scale) / 3.0 + 0.5) : px;
    };
    // A bottom border within 0.04 inch (four analysis rows) of the strip's
    // end means the document runs on below the strip: its bottom edge is
    // not in sight. The corner then lies at least the edge's rise across
    // the whole document below the strip's end, and further by as much as
    // the edge lies below it; the request takes the rise from the
    // document's far side and adds 0.4 inch, so that a strip ending up to
    // that much above the bottom edge still gets the lines down to the
    // corner, and 0.08 inch more: a plan made on the strip and these lines
    // takes a border within the near-end band of their last line (blur
    // included) for one that runs on, and stops a line or two short.
    // The band is counted from the strip's last whole analysis row: the
    // rows of a last partial one are never searched.
    const double scaleY = static_cast<double>(pInfo->fSmpScaleY);
    const int32_t nearEnd = static_cast<int32_t>(4.0 * scaleY + 0.5);
    const int32_t analysed = scaleY > 0 ? static_cast<int32_t>(std::floor(height / scaleY) * scaleY) : height;
    const bool runsOn = pInfo->nBorderPos_B_Y >= analysed - nearEnd;
    // Within 1.5 degrees of level a bottom edge in sight is taken as it
    // lies, without the margins: they would ask for lines below a document
    // that ends within the strip.
    const bool bare = std::fabs(angle) < 1.5 && !runsOn;
    const int32_t by = bare ? 0 : grown(25, pInfo->fSmpScaleY), bx = bare ? 0 : grown(25, pInfo->fSmpScaleX);
    const int32_t sx = bare ? 0 : grown(10, pInfo->fSmpScaleX);
    const int32_t yb = runsOn || pInfo->nBorderPos_B_Y + by >= height - 1 ? height - 1 : pInfo->nBorderPos_B_Y + by;
    int32_t xb, xs, ys;
    if (angle > 0) {
        const int32_t x = runsOn ? pInfo->nBorderPos_R_X + sx : pInfo->nBorderPos_B_X + bx;
        xb = x < width - 1 ? x : width - 1;
        xs = pInfo->nBorderPos_L_X - sx > 0 ? pInfo->nBorderPos_L_X - sx : 0;
        ys = pInfo->nBorderPos_L_Y;
    } else {
        const int32_t x = runsOn ? pInfo->nBorderPos_L_X - sx : pInfo->nBorderPos_B_X - bx;
        xb = x > 0 ? x : 0;
        xs = pInfo->nBorderPos_R_X + sx < width - 1 ? pInfo->nBorderPos_R_X + sx : width - 1;
        ys = pInfo->nBorderPos_R_Y;
    }
    // The bottom edge (slope t through the bottom point) meets the far side
    // (perpendicular to it through the side point) at the lowest corner; a
    // level page's corner lies on the bottom edge's row.
    const double k = t == 0.0 ? 0.0 : -1.0 / t;
    const double y = t == 0.0 ? static_cast<double>(yb) : ((yb - t * xb) * (-k) + (ys - k * xs) * t) / (t - k);
    if (!(y < 2147483647.0 && y > -2147483648.0)) return;
    // A bottom edge that runs on below the strip has its corner below the
    // strip's end however level the page lies.
    const int32_t yi = runsOn ? std::max(static_cast<int32_t>(y), height) : static_cast<int32_t>(y);
    if (yi <= height && !runsOn) return;
    // A corner in sight is asked for with 0.08 inch of backing below it: the
    // side searches follow an edge down to its last rows, and a plan whose
    // last line is the corner's loses the corner's rows to the near-end
    // band (a rear boxed from the front measured its shadow on fewer rows).
    const int32_t unseen = static_cast<int32_t>((runsOn ? 48.0 : 8.0) * static_cast<double>(pInfo->fSmpScaleY) + 0.5);
    *pnRequestHeight = yi - height + 2 + unseen;
}

int cdcGetCSOutputImageSize(long nNoOrientation, long nWidth, long nHeight, long nCropWithinImage, long nOrientation,
                            int32_t *pnOutWidth, int32_t *pnOutHeight) {
    QXLOG(QXLOG_L4, "In\n");
    CDCRecordSet *set = cdcGetRecordSet();
    CDCInfo &info = set->info;
    CDCOut &out = set->out;
    const int32_t kept = info.nDoCropWithinImage;
    info.nDoCropWithinImage = nCropWithinImage != 0 ? 1 : 0;
    const int32_t r = cdcGetOutputImageSize(set->in.IsRearSide, &set->in, &info, &set->doc, &out,
                                            nNoOrientation ? 0 : nOrientation, nWidth, nHeight, pnOutWidth, pnOutHeight);
    info.nDoCropWithinImage = kept;
    if (info.DoCropReferFront) {
        const int32_t upright = out.nRotateAngle % 180 == 0 ? 1 : 0;
        if (set->in.IsRearSide == 0) {
            // The front page remembers its orientation and size for its rear.
            out.IsSameOrientationCS = upright;
            out.OutWidthCS = out.OutWidth;
            out.OutHeightCS = out.OutHeight;
        } else if (info.nCSTerminateState == 0) {
            int32_t tw = out.OutWidthCS, th = out.OutHeightCS;
            if (upright != out.IsSameOrientationCS) std::swap(tw, th);
            out.CropPosX_End += tw - out.OutWidth;
            out.CropPosY_End += th - out.OutHeight;
            out.OutWidth = tw;
            out.OutHeight = th;
            if (pnOutWidth) *pnOutWidth = tw;
            if (pnOutHeight) *pnOutHeight = th;
        }
    }
    QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
    return r;
}
