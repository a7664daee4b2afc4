/*
 * AutoOrientation.cpp - the worker of the export AutoOrientation, which the
 * whole-page crop also runs on a small finished document: the orientation
 * engine's quarter turn of the page, and unless only detection is asked the
 * page turned upright by core's rotation (the 32-bit one beside it).
 */
#include <cstdio>
#include <cstring>

#include "core/COMImageProcess.h"
#include "core/QXFrame.h"
#include "core/QXGlobal.h"
#include "orientation/orientation.h"
#include "pipeline/pipeline.h"

static constexpr const char kLogSource[] = "Interface";

namespace {

// Dump mode of a depth: 1-bit, gray and colour pages are dumped, 32-bit not.
int32_t AODumpMode(uint8_t bitsPerPixel) {
    return bitsPerPixel == 1 ? 1 : bitsPerPixel == 8 ? 2 : bitsPerPixel == 24 ? 4 : 0;
}

}  // namespace

// AutoOrientation: the page's quarter turn as its status; unless only
// detection is asked (Rotate 6) the page turned upright (an undecided page
// as an upright copy) goes to *ppDes, which may be pSrc itself.
int64_t INT_AutoOrientation(unsigned char *pSrc, unsigned char **ppDes, NIDATA *pNi, int64_t *pStatus) {
    static constexpr const char kFunc[] = "AutoOrientation";
    WriteDebugLog(1, "", "", "[%s:%d] AutoOrientation() start.\n", kLogSource, __LINE__);
    auto fail = [&](int64_t msg, int64_t status) {
        if (pStatus) *pStatus = status;
        return msg;
    };
    if (pSrc == nullptr) return fail(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER);
    if (pfnDetectAngle == nullptr || pfnAONoOp == nullptr) return fail(ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED);
    if (pNi == nullptr) return fail(ERR_BADVALUE, QS_BADPOINTER);
    // The engine and the turn read BitsPerPixel pixels. ScanMode is not
    // needed (0 is taken as not given), but a mode naming another depth
    // describes another page than the rows hold.
    if (pNi->InImage.ScanMode != 0 && !qxDepthOfMode(kFunc, pNi)) return fail(ERR_BADVALUE, QS_BITSUNSUPPORTED);
    const auto &in = pNi->InImage;
    const auto &area = pNi->OutImage.AOArea;
    if (in.Pixel > INT32_MAX || in.Line > INT32_MAX || in.BytesPerLine > INT32_MAX)
        return fail(ERR_BADVALUE, QS_ILLEGALDATA);
    const bool detectOnly = pNi->OutImage.Rotate == QX_ROTATE_DETECTONLY;
    if (!detectOnly && ppDes == nullptr) return fail(ERR_BADVALUE, QS_BADPOINTER);
    const bool dumps = (nDebugLevel & QXDBG_IMAGE) != 0;
    const int32_t dumpMode = AODumpMode(in.BitsPerPixel);
    if (dumps) {
        // The first page of a run clears the numbered dumps of earlier runs.
        if (in.CurPages == 1) {
            char path[600];
            for (int32_t n = 1; qxNumberedDumpPath(path, sizeof path, "AutoOri%0.4d.tif", n) && remove(path) == 0; ++n) {
            }
            for (int32_t n = 1; qxNumberedDumpPath(path, sizeof path, "AutoOri%0.4d_Out.tif", n) && remove(path) == 0; ++n) {
            }
        }
        if (dumpMode != 0) {
            char name[64];
            snprintf(name, sizeof name, "AutoOri%.4d.tif", in.CurPages);
            DebugSaveImage(1, pSrc, in.Pixel, in.Line, in.BytesPerLine, dumpMode, in.XRes, in.YRes, name);
        }
    }
    int32_t angle = -128;
    const int32_t r = pfnDetectAngle(pSrc, &angle, in.BitsPerPixel, static_cast<int32_t>(in.Pixel),
                                     static_cast<int32_t>(in.Line), static_cast<int32_t>(in.BytesPerLine), in.XRes,
                                     nullptr, nullptr, 0, pNi->OutImage.AOMode, area.AreaLeft, area.AreaTop,
                                     area.AreaRight, area.AreaBottom);
    if (r != 0) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "DetectAngle failed: %d\n", r);
        return fail(r, r == ERR_NODATA ? QS_ORIENTATIONFAILED : r == ERR_BADVALUE ? QS_BITSUNSUPPORTED : 0);
    }
    int64_t status = QS_NORESULT;
    switch (angle) {
    case 0: status = QS_ANGLE0; break;
    case 11520: status = QS_ANGLE90; break;
    case 23040: status = QS_ANGLE180; break;
    case 34560: status = QS_ANGLE270; break;
    default: angle = 0; break;   // undecided: an upright copy
    }
    if (!detectOnly) {
        WriteDebugLog(1, "", "", "[%s:%d] Auto Orientation Rotate Image Start.\n", kLogSource, __LINE__);
        int32_t outStride = 0, outWidth = 0, outHeight = 0;
        int32_t rr = 0;
        if (angle == 0 && in.BitsPerPixel != 32) {
            // An upright copy; the last row of the caller's page may end at its pixels.
            const size_t stride = in.BytesPerLine, packed = (static_cast<size_t>(in.Pixel) * in.BitsPerPixel + 7) / 8;
            const auto bytes = qxMulSize(stride, in.Line);
            if (!bytes || *bytes > QX_MAX_BLOCK || packed > stride || in.Pixel < 1 || in.Line < 1)
                return fail(ERR_BADVALUE, QS_ILLEGALDATA);
            if (*ppDes != pSrc) {
                auto *block = static_cast<unsigned char *>(AllocateMemory(*ppDes, *bytes, 0x40));
                if (block == nullptr) return fail(ERR_LOWMEMORY, QS_LOWMEMORY);
                *ppDes = block;
                memcpy(block, pSrc, *bytes - stride + packed);
            }
            outStride = static_cast<int32_t>(stride);
            outWidth = static_cast<int32_t>(in.Pixel);
            outHeight = static_cast<int32_t>(in.Line);
        } else if (in.BitsPerPixel == 32) {
            rr = RotateImage32(pSrc, ppDes, static_cast<int32_t>(in.Pixel), static_cast<int32_t>(in.Line),
                               static_cast<int32_t>(in.BytesPerLine), &outStride, &outWidth, &outHeight, angle);
            // Its ERR_ codes as the QS_ codes of RotateImage, mapped below.
            if (rr == ERR_LOWMEMORY) rr = QS_LOWMEMORY;
            else if (rr == ERR_ILLEGALINPUTBUFFER) rr = QS_ILLEGALDATA;
        } else {
            rr = RotateImage(pSrc, ppDes, in.BitsPerPixel, static_cast<int32_t>(in.Pixel), static_cast<int32_t>(in.Line),
                             static_cast<int32_t>(in.BytesPerLine), &outStride, &outWidth, &outHeight, angle);
        }
        if (rr == QS_LOWMEMORY) return fail(ERR_LOWMEMORY, QS_LOWMEMORY);
        if (rr != 0) return fail(ERR_BADVALUE, rr == QS_ILLEGALDATA ? QS_ILLEGALDATA : QS_BADPOINTER);
        pNi->OutImage.ImageWidth = static_cast<uint32_t>(outWidth);
        pNi->OutImage.ImageHeight = static_cast<uint32_t>(outHeight);
        if (in.BitsPerPixel == 1) pNi->OutImage.BW.BytesPerLine = static_cast<uint16_t>(outStride);
        WriteDebugLog(1, "", "", "[%s:%d] Auto Orientation Rotate Image End.\n", kLogSource, __LINE__);
        if (dumps && dumpMode != 0) {
            // Dumped with the stride the rows were written with.
            char name[64];
            snprintf(name, sizeof name, "AutoOri%.4d_Out.tif", in.CurPages);
            DebugSaveImage(1, *ppDes, outWidth, outHeight, outStride, dumpMode, in.XRes, in.YRes, name);
        }
    }
    WriteDebugLog(1, "", "", "[%s:%d] AutoOrientation() end.\n", kLogSource, __LINE__);
    return fail(0, status);
}
