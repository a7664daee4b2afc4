/*
 * InterfaceCorrection.cpp - correction exports.
 */
#include <cstring>

#include "api/frame.h"
#include "api/quenderlux.h"
#include "core/QXBlock.h"
#include "corrections/corrections.h"

// Exported C entry points that check a caller's image record, hand the pixels to a correction
// worker and turn the result into a return code plus a status value. Null pointers, colour mode,
// depth and geometry are tested before the worker runs, since the workers take raw pointers and
// sizes. Three of the entry points take their start address from qxRegionStart, while the
// magnification and its chart measurement run on the whole page from the buffer's start. Output
// sizes go back to the caller through the OutImage part of the same record, which makes that
// record both input and output.
static constexpr const char kLogSource[] = "Interface";

namespace {

// The magnification and the chart measurement read Pixel x Line pixels in
// packed rows from the buffer's start; BytesPerLine 0 (not given) and any
// stride that holds the packed row are read so. A nonzero stride below it
// describes a page shorter than the rows read.
bool StrideBelowPackedRow(const NIDATA &ni) {
    // The row size rounds up to whole bytes: 100 pixels of 24 bits need (2400 + 7) / 8 = 300
    // bytes, so a stride of 299 is reported as too short while 300 and 304 are not. The widening
    // to 64 bits comes before the multiplication, so a large width cannot wrap the product to a
    // small row size.
    const auto &in = ni.InImage;
    return in.BytesPerLine != 0 && in.BytesPerLine < (static_cast<uint64_t>(in.Pixel) * in.BitsPerPixel + 7) / 8;
}

}  // namespace

extern "C" {

// Corrects one 8-bit or 24-bit page region. The worker has no stride parameter, so a region whose
// rows are not contiguous is first copied into a packed block. Unlike the colour registration
// below, a null pStatus is refused here.
QX_API int32_t BookScanCorrection(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pReserved;
    static constexpr const char kFunc[] = "BookScanCorrection";
    QXLOG_NAMED(QXLOG_L1, kFunc, "In: pSrc=%p, pDes=%p, pNi=%p, pStatus=%p\n", static_cast<void *>(pSrc),
                static_cast<void *>(pDes), static_cast<void *>(pNi), static_cast<void *>(pStatus));
    // A missing record or output pointer is refused instead of read.
    if (pNi == nullptr || pDes == nullptr) {
        // Runs ahead of the pStatus test further down, so the pointer may still be null at this
        // point.
        if (pStatus) *pStatus = QS_BADPOINTER;
        QXLOG_NAMED(QXLOG_L1, kFunc, "Out: Error!!Bad value: pNi=%p, pDes=%p\n", static_cast<void *>(pNi), static_cast<void *>(pDes));
        return ERR_BADVALUE;
    }
    const auto &in = pNi->InImage;
    QXLOG_NAMED(QXLOG_L1, kFunc, "In: *pDes=%p, ImageWidth=%d, ImageHeight=%d, ColorMode=%d, BitsPerPixel=%d\n",
                static_cast<void *>(*pDes), static_cast<int>(in.Pixel), static_cast<int>(in.Line), static_cast<int>(in.ScanMode),
                static_cast<int>(in.BitsPerPixel));
    if (pStatus == nullptr) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "Out: Error!!Bad value: pStatus=%p\n", static_cast<void *>(pStatus));
        return ERR_BADVALUE;
    }
    // Writes through pStatus without a test, so it may only be used after the null check above.
    auto refuse = [&](int32_t msg, int64_t status) {
        *pStatus = status;
        return msg;
    };
    if (pSrc == nullptr) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "Out: Error!!Illegal input buffer: pSrc=%p, pDes=%p\n", static_cast<void *>(pSrc),
                    static_cast<void *>(pDes));
        return refuse(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER);
    }
    // The mask drops bit 7 before the comparison: 0x82 counts as 2 and passes, 0x81 counts as 1
    // and is refused.
    if ((in.ScanMode & 0x7F) < 2) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "Out: Error!!Bad value: pNi->InImage.ScanMode=0x%d\n", static_cast<int>(in.ScanMode));
        return refuse(ERR_BADVALUE, QS_MODEUNSUPPORTED);
    }
    qxDumpInput("QXBookScanCorrection_pSrc.tif", pSrc, pNi);
    if (in.BitsPerPixel != 8 && in.BitsPerPixel != 24) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "Out: Error!!Bad value: pNi->InImage.BitsPerPixel=0x%d\n", static_cast<int>(in.BitsPerPixel));
        return refuse(ERR_BADVALUE, QS_BITSUNSUPPORTED);
    }
    // The worker reads packed rows of the colour mode's depth: a mode that
    // does not name the depth, or a short or out-of-range geometry, would
    // make it read past the buffer.
    const int32_t mode = in.ScanMode & 7;
    QXRegion region;
    // With the depth already limited to 8 or 24, only mode 2 with 8 bits and mode 4 with 24 bits
    // get through; mode 3 fails at either depth. The region is computed last, and its fields are
    // used only when qxRegionStart succeeds.
    if ((mode == 2) != (in.BitsPerPixel == 8) || (mode == 4) != (in.BitsPerPixel == 24) || !qxRegionStart(kFunc, pNi, &region))
        return refuse(ERR_BADVALUE, QS_ILLEGALDATA);
    // Declared outside the branch because src may point into it, so it has to live until the
    // worker has returned.
    QXBlock packed;
    const uint8_t *src = pSrc + region.offset;
    if (region.stride != region.rowBytes) {
        packed = QXBlock(qxMulSize(region.rowBytes, static_cast<size_t>(region.height)));
        if (!packed.ok()) return refuse(ERR_LOWMEMORY, QS_LOWMEMORY);
        // Source rows advance by the stride and target rows by the packed size: with 300-byte rows
        // and a stride of 304, row 2 is read at 608 and written at 600. The padding is never
        // copied.
        for (int32_t y = 0; y < region.height; ++y)
            memcpy(packed.get() + static_cast<size_t>(y) * region.rowBytes, src + static_cast<size_t>(y) * region.stride, region.rowBytes);
        src = packed.get();
    }
    // The record is packed: the worker writes the size through aligned copies.
    uint32_t outWidth = pNi->OutImage.ImageWidth, outHeight = pNi->OutImage.ImageHeight;
    const int64_t msg = BSCBookScanCorrection_Main(src, region.width, region.height, mode, mode, in.XRes, 1, pDes, &outWidth,
                                                   &outHeight);
    // The size is stored before the result is tested, so a failed call also writes back whatever
    // the two locals hold, which is the caller's own values if the worker left them alone.
    pNi->OutImage.ImageWidth = outWidth;
    pNi->OutImage.ImageHeight = outHeight;
    const auto &out = pNi->OutImage;
    if (msg != 0) {
        *pStatus = QS_PROCESSFAILED;
        QXLOG_NAMED(QXLOG_L1, kFunc, "Out: Msg=%d, Status=%d, OutImage.ImageWidth=%d, OutImage.ImageHeight=%d\n",
                    static_cast<int>(msg), static_cast<int>(QS_PROCESSFAILED), static_cast<int>(out.ImageWidth),
                    static_cast<int>(out.ImageHeight));
        return static_cast<int32_t>(msg);
    }
    *pStatus = 0;
    QXLOG_NAMED(QXLOG_L1, kFunc, "Out: OutImage.ImageWidth=%d, OutImage.ImageHeight=%d\n", static_cast<int>(out.ImageWidth),
                static_cast<int>(out.ImageHeight));
    QXLOG_NAMED(QXLOG_L1, kFunc, "Out: *pDes=%p\n", static_cast<void *>(*pDes));
    // A zero result does not by itself prove that an image was delivered, so the dump depends on
    // the pointer.
    if (*pDes != nullptr) {
        // Rows are taken as packed and rounded up to whole bytes: 101 pixels of 24 bits give 303.
        const int64_t stride = (static_cast<int64_t>(in.BitsPerPixel) * out.ImageWidth + 7) / 8;
        qxDumpImage("QXBookScanCorrection_pDes.tif", in.CurPages, *pDes, static_cast<size_t>(stride) * out.ImageHeight,
                    out.ImageWidth, out.ImageHeight, stride, mode, in.BitsPerPixel, in.XRes, in.YRes);
    }
    return static_cast<int32_t>(qxExportOut(kLogSource, __LINE__, kFunc, QXOut::MsgStatus, 0, 0, pStatus));
}

// Runs the template-driven correction on a region of the page. The worker receives the stride, so
// no packed copy is made, and every exit passes through the out lambda.
QX_API int32_t OMRCorrection(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, const char *szTemplateFile, int64_t *pStatus) {
    static constexpr const char kFunc[] = "OMRCorrection";
    QXLOG_NAMED(QXLOG_L1, kFunc, "In\n");
    // __LINE__ expands where it is written, so each exit hands over the line of this lambda, not
    // that of its own return statement.
    auto out = [&](int64_t msg, int64_t status) {
        return static_cast<int32_t>(qxExportOut(kLogSource, __LINE__, kFunc, QXOut::Message, msg, status, pStatus));
    };
    if (pSrc == nullptr) return out(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER);
    if (pNi == nullptr || pDes == nullptr) return out(ERR_BADVALUE, QS_BADPOINTER);
    const auto &in = pNi->InImage;
    if ((in.ScanMode & 0x7F) < 2) return out(ERR_BADVALUE, QS_MODEUNSUPPORTED);
    if (pStatus) *pStatus = 0;
    // Keeps modes with at least one of bits 1 to 4 set. A mode of 0x20 passes the test above, yet
    // 0x20 & 0x1E is 0, so it is refused here.
    if ((in.ScanMode & 0x1E) == 0) return out(ERR_BADVALUE, QS_BITSUNSUPPORTED);
    QXRegion region;
    if (!qxRegionStart(kFunc, pNi, &region)) return out(ERR_BADVALUE, QS_ILLEGALDATA);
    // A local status gives the worker a valid address even when the caller passed a null pStatus.
    int64_t status = 0;
    uint32_t w = 0, h = 0;
    const int64_t msg = OMRCorrectMain(pSrc + region.offset, in.XRes, 0, region.width, region.height, region.bytesPerLine,
                                       pDes, &w, &h, szTemplateFile, &status);
    // Written on success and failure alike; both start at 0, so a worker that stops before setting
    // them leaves a 0 by 0 size in the record.
    pNi->OutImage.ImageWidth = w;
    pNi->OutImage.ImageHeight = h;
    // The output mode follows the input depth: 8 bits or fewer give gray, 24 gives RGB.
    pNi->OutImage.OutMode = in.BitsPerPixel < 9 ? QX_MODE_GRAY : QX_MODE_RGB;
    return out(msg, status);
}

// Accepts 24-bit colour pages only and passes the whole record on to the pass. The output size is
// not written here, and pStatus may be null.
QX_API int32_t ColorRegistration(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    static constexpr const char kFunc[] = "ColorRegistration";
    QXLOG_NAMED(QXLOG_L1, kFunc, "in\n");
    auto refuse = [&](int32_t msg, int64_t status, const char *what) {
        if (pStatus) *pStatus = status;
        QXLOG_NAMED(QXLOG_L1, kFunc, "out - %s\n", what);
        return msg;
    };
    if (pSrc == nullptr) return refuse(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, "QS_ILLEGALINPUTBUFFER");
    if (pNi == nullptr) return refuse(ERR_BADVALUE, QS_ILLEGALDATA, "QS_ILLEGALDATA");
    if ((pNi->InImage.ScanMode & 0x7F) < QX_MODE_RGB) return refuse(ERR_BADVALUE, QS_COLORONLY, "QS_COLORONLY");
    // The pass reads three-byte pixels: other depths and rows shorter than
    // the page are refused rather than read past.
    if (pNi->InImage.BitsPerPixel != 24) return refuse(ERR_NOTSUPPORT, QS_BITSUNSUPPORTED, "QS_BITSUNSUPPORTED");
    if (pDes == nullptr) return refuse(ERR_BADVALUE, QS_BADPOINTER, "QS_BADPOINTER");
    QXRegion region;
    if (!qxRegionStart(kFunc, pNi, &region)) return refuse(ERR_BADVALUE, QS_ILLEGALDATA, "QS_ILLEGALDATA");
    // Success is preset because nothing here touches the status after the call; a failure status
    // has to come from the pass, which gets the same pointer.
    if (pStatus) *pStatus = 0;
    const int64_t msg = ColorRegistrationMain(pSrc + region.offset, pDes, pNi, pReserved, pStatus);
    QXLOG_NAMED(QXLOG_L1, kFunc, "out\n");
    return static_cast<int32_t>(msg);
}

// Magnifies the whole page with the settings in pParam. A null pDes is reported with the same code
// as a null pSrc.
QX_API int32_t ImageMagnification(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, IMPARAM *pParam, void *pReserved, int64_t *pStatus) {
    (void)pReserved;
    static constexpr const char kFunc[] = "ImageMagnification";
    QXLOG_NAMED(QXLOG_L1, kFunc, "In: pSrc=%p, pDes=%p, pNi=%p, pStatus=%p\n", static_cast<void *>(pSrc),
                static_cast<void *>(pDes), static_cast<void *>(pNi), static_cast<void *>(pStatus));
    if (pNi == nullptr || pStatus == nullptr) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "Out: Error!!Bad value: pNi=%p, pStatus=%p\n", static_cast<void *>(pNi),
                    static_cast<void *>(pStatus));
        // Either pointer may have led here, so pStatus needs its own test.
        if (pStatus) *pStatus = QS_BADPOINTER;
        return ERR_BADVALUE;
    }
    if (pSrc == nullptr || pDes == nullptr) {
        *pStatus = QS_ILLEGALINPUTBUFFER;
        QXLOG_NAMED(QXLOG_L1, kFunc, "Out: Error!!Illegal input buffer: pSrc=%p, pDes=%p\n", static_cast<void *>(pSrc),
                    static_cast<void *>(pDes));
        return ERR_ILLEGALINPUTBUFFER;
    }
    const auto &in = pNi->InImage;
    if (in.BitsPerPixel != 8 && in.BitsPerPixel != 24) {
        *pStatus = QS_BITSUNSUPPORTED;
        QXLOG_NAMED(QXLOG_L1, kFunc, "Out: Error!!Bad value: pNi->InImage.BitsPerPixel=0x%d\n", in.BitsPerPixel);
        return ERR_NOTSUPPORT;
    }
    // The correction reads packed rows of the depth the record gives,
    // whatever BytesPerLine says; a depth that disagrees with the mode, a
    // stride below the packed row (a page shorter than the rows read), or a
    // missing parameter record would read the page wrong.
    if (pParam == nullptr || in.Pixel > INT32_MAX || in.Line > INT32_MAX || in.Pixel < 1 || in.Line < 1 ||
        (in.ScanMode == QX_MODE_GRAY && in.BitsPerPixel != 8) || (in.ScanMode == QX_MODE_RGB && in.BitsPerPixel != 24) ||
        StrideBelowPackedRow(*pNi)) {
        *pStatus = QS_ILLEGALDATA;
        return ERR_BADVALUE;
    }
    IMPARAM param;
    // A bytewise copy makes no demand on the alignment of the caller's record, and the fields are
    // then read from the local.
    memcpy(&param, pParam, sizeof param);
    uint32_t width = 0, height = 0;
    // The narrowing casts keep their values because both dimensions were checked to lie between 1
    // and INT32_MAX.
    const int32_t r = IM_ImageMagnification(pSrc, static_cast<int32_t>(in.Pixel), static_cast<int32_t>(in.Line),
                                            in.ScanMode, param.Resolution, param.AlgorithmID, param.Reserved,
                                            param.ImgSide, pDes, &width, &height);
    // Also reached on failure, where the size is 0 by 0 unless the worker set it.
    pNi->OutImage.ImageWidth = width;
    pNi->OutImage.ImageHeight = height;
    if (r != 0) {
        *pStatus = QS_PROCESSFAILED;
        QXLOG_NAMED(QXLOG_L1, kFunc, "IMImageMagnification failed error is %d\n", r);
    } else {
        *pStatus = 0;
        QXLOG_NAMED(QXLOG_L1, kFunc, "IMImageMagnification Success\n");
    }
    return r;
}

// Measures an 8-bit chart page and produces no image: the outcome is just the return code and the
// status, and the record is left unwritten.
QX_API int32_t ImageMagnificationProofread(unsigned char *pSrc, NIDATA *pNi, IMPROOFREADPARAM *pParam, void *pReserved, int64_t *pStatus) {
    (void)pReserved;
    static constexpr const char kFunc[] = "ImageMagnificationProofread";
    QXLOG_NAMED(QXLOG_L1, kFunc, "In: pSrc=%p, pNi=%p, pStatus=%p\n", static_cast<void *>(pSrc), static_cast<void *>(pNi),
                static_cast<void *>(pStatus));
    if (pNi == nullptr || pStatus == nullptr) {
        QXLOG_NAMED(QXLOG_L1, kFunc, "Out: Error!!Bad value: pNi=%p, pStatus=%p\n", static_cast<void *>(pNi),
                    static_cast<void *>(pStatus));
        if (pStatus) *pStatus = QS_BADPOINTER;
        return ERR_BADVALUE;
    }
    if (pSrc == nullptr) {
        *pStatus = QS_ILLEGALINPUTBUFFER;
        QXLOG_NAMED(QXLOG_L1, kFunc, "Out: Error!!Illegal input buffer: pSrc=%p\n", static_cast<void *>(pSrc));
        return ERR_ILLEGALINPUTBUFFER;
    }
    const auto &in = pNi->InImage;
    if (in.BitsPerPixel != 8) {
        *pStatus = QS_BITSUNSUPPORTED;
        QXLOG_NAMED(QXLOG_L1, kFunc, "Out: Error!!Bad value: pNi->InImage.BitsPerPixel=0x%d\n", in.BitsPerPixel);
        return ERR_NOTSUPPORT;
    }
    // The null test comes first, and the range tests make the later casts to int32_t lossless. At
    // 8 bits a packed row is Pixel bytes long, so 100 pixels with a BytesPerLine of 96 are
    // refused, while 0 is accepted as not given.
    if (pParam == nullptr || in.Pixel < 1 || in.Line < 1 || in.Pixel > INT32_MAX || in.Line > INT32_MAX ||
        StrideBelowPackedRow(*pNi)) {
        *pStatus = QS_ILLEGALDATA;
        return ERR_BADVALUE;
    }
    IMPROOFREADPARAM param;
    memcpy(&param, pParam, sizeof param);
    uint16_t resolution;
    // The resolution is taken from bytes 11 and 12 of the record in the machine's byte order; on a
    // little-endian machine 0x2C, 0x01 gives 300. The offset is odd, hence memcpy instead of a
    // direct 16-bit load. Any change to the layout of IMPROOFREADPARAM that moves these bytes must
    // be matched here.
    memcpy(&resolution, reinterpret_cast<const uint8_t *>(&param) + 11, sizeof resolution);
    const int32_t r = Proofread_Main(pSrc, static_cast<int32_t>(in.Pixel), static_cast<int32_t>(in.Line), resolution,
                                     param.ChartType);
    // The worker's code is returned unchanged; the status only tells success from failure.
    if (r != 0) {
        *pStatus = QS_PROCESSFAILED;
        QXLOG_NAMED(QXLOG_L1, kFunc, "IMImageMagnificationProofread failed error is %d\n", r);
    } else {
        *pStatus = 0;
        QXLOG_NAMED(QXLOG_L1, kFunc, "IMImageMagnificationProofread Success\n");
    }
    return r;
}

}  // extern "C"
