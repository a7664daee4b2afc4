/*
 * JPGCropEngine.cpp - the strip-wise crop engine: cuts the content area out
 * of a whole page (one JPEG stream or raw lines) while holding only a few
 * decoded strips, and returns it raw or as one JPEG stream built from
 * 128-line strips. The content rectangle comes from projection histograms;
 * it is axis-aligned, optionally centred into a fixed output size. The page
 * is read twice (range, then output) by one reader, whose decoder is
 * rewound between the passes instead of parsing the stream again.
 */
#include <cstring>

#include "core/Public.h"
#include "jpeg/JPGCropCommon.h"
#include "jpeg/jpeg.h"
#include "jpeg/JPGPrivate.h"

// Carries one crop from the argument checks to the finished buffer in a single call and keeps
// nothing between calls. JPGZEZuzaCrop logs the arguments and hands them to CropBody, which
// settles the input, has FindRange set the content rectangle and PlaceContent turn it into a Plan.
// The output loop then pulls page rows from the reader, composes them by the Plan and commits them
// to the writer. Plan and Fail are the records these steps share, and the Plan must be complete
// before the writer is built from it.
static constexpr const char kLogSource[] = "JPGJpeg";

using namespace jpgcrop;

namespace {

// Logs both codes, stores the status if there is a place for it and returns the message, so that a
// check can refuse in one statement. It releases nothing; the output block must be dealt with
// before it is called.
int64_t Refuse(const char *text, int64_t msg, int64_t status, int64_t *pStatus) {
    QXLOG(QXLOG_L1, "%s: Out=%d, Status=%d\n", text, static_cast<int>(msg), static_cast<int>(status));
    if (pStatus) *pStatus = status;
    return msg;
}

// Output columns and source columns for a content range and a fixed size.
void PlaceContent(int32_t left, int32_t right, int32_t top, int32_t bottom, bool fixed, int64_t W, int64_t H,
                  Plan &plan, int32_t *srcTop, int32_t *contentLines) {
    int32_t cw = right - left, ch = bottom - top;
    plan.srcLeft = left;
    plan.leftPad = 0;
    plan.width = cw;
    plan.height = ch;
    if (fixed) {
        // Horizontally the content is centred. For 1200 content columns from left 50, a width of
        // 1000 gives srcLeft 150 and leftPad 0, while a width of 1400 keeps all columns and gives
        // leftPad 100. An odd difference is halved downwards, so the extra column is cut or padded
        // on the right.
        if (W < cw) {
            plan.srcLeft = left + static_cast<int32_t>((cw - W) / 2);
            cw = static_cast<int32_t>(W);
        } else {
            plan.leftPad = static_cast<int32_t>((W - cw) / 2);
        }
        // Vertically nothing is centred: content starts at output row 0, surplus lines are cut at
        // the bottom and missing ones become pad rows below it.
        if (H < ch) ch = static_cast<int32_t>(H);
        plan.width = static_cast<int32_t>(W);
        plan.height = static_cast<int32_t>(H);
    }
    plan.content = cw;
    *srcTop = top;
    *contentLines = ch;
}

// pSrc may equal *pDes; the input is then moved away first, because the writer would overwrite
// lines still to be read. For JPEG input the size and depth arguments give way to the stream's
// header, and so do the resolutions where the header has positive ones.
int64_t CropBody(int32_t lNumThreads, int32_t lDoCrop, int32_t lDoFixedSizeCrop, int32_t lDoInputJpeg,
                 const uint8_t *pSrc, uint32_t ulJpegSizeSrc, int32_t lBitsPerPixel, int32_t lChannelSeq,
                 int32_t lSrcWidth, int32_t lSrcHeight, int32_t lSrcBytesPerLine, int32_t lXResolution,
                 int32_t lYResolution, int32_t lDoOutputJpeg, int32_t lQuality, uint8_t **pDes,
                 uint64_t *pulJpegSizeDes, int32_t lDesRGBChannelSeq, const int64_t *plDesImagePadVal,
                 int64_t *plDesWidth, int64_t *plDesHeight, int64_t *plDesBytesPerLine, int64_t *pStatus) {
    const bool fixedAsked = lDoFixedSizeCrop != 0;
    if (lNumThreads < 1) return Refuse("Error!!Morvane Jpeg failed", ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    if (pSrc == nullptr || pDes == nullptr || pulJpegSizeDes == nullptr || plDesWidth == nullptr ||
        plDesHeight == nullptr || plDesBytesPerLine == nullptr || (fixedAsked && plDesImagePadVal == nullptr))
        return Refuse("Error!!Morvane Jpeg failed", ERR_BADVALUE, QS_BADPOINTER, pStatus);
    // The wanted size arrives in the same variables that carry the result out, so it is read
    // before they are cleared. A refusal after this point leaves them at zero; the real values are
    // stored once finish() has succeeded.
    const int64_t wantW = *plDesWidth, wantH = *plDesHeight, wantBpl = *plDesBytesPerLine;
    *pulJpegSizeDes = 0;
    *plDesWidth = 0;
    *plDesHeight = 0;
    *plDesBytesPerLine = 0;
    if (!lDoInputJpeg) {
        if (lBitsPerPixel != 8 && lBitsPerPixel != 24 && lBitsPerPixel != 32)
            return Refuse("Error!!Morvane Jpeg unsupported", ERR_NOTSUPPORT, QS_BITSUNSUPPORTED, pStatus);
        // The product is formed in 64 bits, since the bits of a very wide line can exceed int32_t.
        // A 24-bit line of 1001 pixels needs at least 3003 bytes; longer lines are accepted.
        if (lSrcWidth < 1 || lSrcHeight < 1 ||
            static_cast<int64_t>(lSrcBytesPerLine) < static_cast<int64_t>(lBitsPerPixel) * lSrcWidth / 8)
            return Refuse("Error!!Morvane Jpeg failed", ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    } else if (ulJpegSizeSrc == 0 || lSrcWidth >= 65536 || lSrcHeight >= 65521) {
        return Refuse("Error!!Morvane Jpeg failed", ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }
    bool fixed = fixedAsked;
    // Tested before the fixed size can be switched off further down, so an oversized request is
    // refused and does not fall back to the content's own size.
    if (lDoOutputJpeg && fixed && (wantW >= 65536 || wantH >= 65521))
        return Refuse("Error!!Morvane Jpeg unsupported", ERR_NOTSUPPORT, QS_BITSUNSUPPORTED, pStatus);

    // Input given in place of the output: moved out of the way first.
    QXBlock copy;
    uint8_t *converted = nullptr;
    // Frees the converted stream on each way out. It reads the pointer only at destruction, so it
    // can be set up before jpgEncoder fills it. The reader is constructed later and therefore
    // destroyed earlier, so the stream outlives it.
    struct ConvertedHolder {
        uint8_t **p;
        ~ConvertedHolder() {
            if (*p) FreeMemory(*p);
        }
    } convertedHolder{&converted};
    const uint8_t *src = pSrc;
    uint64_t srcSize = ulJpegSizeSrc;
    int32_t isJpeg = lDoInputJpeg != 0;
    int32_t inBpp = lBitsPerPixel, inSeq = lChannelSeq, width = lSrcWidth, height = lSrcHeight;
    int32_t stride = lSrcBytesPerLine, xRes = lXResolution, yRes = lYResolution;
    if (*pDes == pSrc) {
        if (isJpeg) {
            if (!copy.take(qxAddSize(ulJpegSizeSrc, 4 * kMiB))) {
                QXLOG(QXLOG_L1, "Error!!Memory allocated failed, size=%u\n", static_cast<unsigned>(ulJpegSizeSrc + 4 * kMiB));
                if (pStatus) *pStatus = QS_LOWMEMORY;
                return ERR_LOWMEMORY;
            }
            memcpy(copy.get(), pSrc, ulJpegSizeSrc);
            src = copy.get();
        } else {
            // Bytes of a line that hold pixels. Only these are copied, so the last source line
            // need not extend to the full stride; the copy keeps the source's line spacing.
            const size_t row = (static_cast<size_t>(lBitsPerPixel) * static_cast<size_t>(lSrcWidth) + 7) / 8;
            bool copied = false;
            // Height over resolution decides how the page is held: 7000 lines at 300 give 23.3 and
            // are copied raw, 12000 lines give 40 and are coded as JPEG. A raw copy that gets no
            // memory also ends in the JPEG branch.
            if (static_cast<double>(lSrcHeight) / lYResolution < 32.0) {
                if (copy.take(qxMulSize(static_cast<size_t>(lSrcBytesPerLine), static_cast<size_t>(lSrcHeight)))) {
                    for (int32_t y = 0; y < lSrcHeight; ++y)
                        memcpy(copy.get() + static_cast<size_t>(y) * static_cast<size_t>(lSrcBytesPerLine),
                               pSrc + static_cast<size_t>(y) * static_cast<size_t>(lSrcBytesPerLine), row);
                    src = copy.get();
                    copied = true;
                } else {
                    QXLOG(QXLOG_L1, "Warning!!Memory allocated failed, convert to Jpeg.\n");
                }
            }
            if (!copied) {
                QXLOG(QXLOG_L3, "Convert RAW image into Jpeg format.\n");
                const int64_t seq = lBitsPerPixel == 8 ? 0 : lChannelSeq;
                uint64_t len = 0;
                int64_t st = 0;
                const int64_t m = jpgEncoder(pSrc, &converted, 0, 0x2C, lBitsPerPixel, seq, lSrcWidth, lSrcHeight,
                                             lSrcBytesPerLine, lXResolution, lYResolution, &len, &st);
                if (m != 0) return Refuse("Error!!Morvane Jpeg failed", m, st, pStatus);
                // From here the page counts as JPEG input although lDoInputJpeg is 0, so later
                // steps must test isJpeg and not the argument.
                src = converted;
                srcSize = len;
                isJpeg = 1;
            }
        }
    }
    if (lDoOutputJpeg && !SamplingValid(lQuality))
        return Refuse("Error!!Morvane Jpeg failed", ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    // A zero or negative value turns the fixed size off, and the run goes on with the content's
    // size. The wanted line width serves this test alone: raw rows are plan.stride() bytes apart,
    // and that is the value handed back.
    if (fixed && (wantW <= 0 || wantH <= 0 || wantBpl <= 0)) {
        QXLOG(QXLOG_L1,
              "Warning!!Wrong arugments. Disable FixedSizeCrop mode. plDesWidth[0]=%d, plDesHeight[0]=%d, "
              "plDesBytesPerLine[0]=%d\n",
              static_cast<int>(wantW), static_cast<int>(wantH), static_cast<int>(wantBpl));
        fixed = false;
    }
    if (isJpeg) {
        int64_t bpp = 0, w = 0, h = 0, xr = 0, yr = 0, st = 0;
        const int64_t m = jpgGetJFIFImageInfo(src, srcSize, &bpp, &w, &h, &xr, &yr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, &st);
        if (m != 0) {
            QXLOG(QXLOG_L1, "Error!!Jpeg failed: ImageId=%d, Out=%d, Status=%d\n", 0, static_cast<int>(m),
                  static_cast<int>(st));
            if (pStatus) *pStatus = st;
            return m;
        }
        if ((bpp != 8 && bpp != 24 && bpp != 32) || w < 1 || w > 65535 || h < 1 || h > 65535) {
            QXLOG(QXLOG_L1, "Error!!Not supported mode: nBitsPerPixel=%d\n", static_cast<int>(bpp));
            if (pStatus) *pStatus = QS_FUNCTIONUNSPPORTED;
            return ERR_NOTSUPPORT;
        }
        width = static_cast<int32_t>(w);
        height = static_cast<int32_t>(h);
        if (xr > 0) xRes = static_cast<int32_t>(xr);
        if (yr > 0) yRes = static_cast<int32_t>(yr);
        // Colour streams decode in the asked order: 4-byte orders give 4 channels.
        inBpp = bpp == 8 ? 8 : ((lChannelSeq == 2 || lChannelSeq == 4 || lChannelSeq == 5) ? 32 : 24);
        // Grey streams use order 0, and a colour stream asked for with 0 is read as order 1.
        // Decoded rows have no padding: 1000 columns give a stride of 1000 bytes for grey and 3000
        // or 4000 for colour.
        inSeq = bpp == 8 ? 0 : (lChannelSeq == 0 ? 1 : lChannelSeq);
        stride = width * (inBpp / 8);
    }
    if (xRes < 1 || yRes < 1) return Refuse("Error!!Morvane Jpeg failed", ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    Plan plan;
    if (!MakeLayouts(inBpp / 8, inSeq, lDesRGBChannelSeq, &plan.in, &plan.out)) {
        if (inSeq >= 0 && inSeq <= 5 && lDesRGBChannelSeq >= 0 && lDesRGBChannelSeq <= 5)
            QXLOG(QXLOG_L1, "Error!!Jpeg failed: Out=%d, Status=%d\n", static_cast<int>(ERR_NOTSUPPORT),
                  static_cast<int>(QS_MODEUNSUPPORTED));
        if (pStatus) *pStatus = QS_MODEUNSUPPORTED;
        return ERR_NOTSUPPORT;
    }
    const Node node{src, srcSize, height};
    Fail fail;
    int32_t left = 0, top = 0, right = width, bottom = height;
    // One reader for both passes: after the range is found it starts again
    // at the top with the stream already parsed.
    PageReader reader(&node, 1, isJpeg, width, plan.in, stride);
    // Without cropping the first pass is skipped and the rectangle stays the full page. With it
    // the reader has moved forward through the page, so it must be rewound before the output pass
    // asks for lines from srcTop on.
    if (lDoCrop) {
        reader.setLogTexts("Warning!!Jpeg decoder reset failed", nullptr, false);
        if (!FindRange(reader, plan.in, width, height, xRes, yRes, &left, &top, &right, &bottom, fail))
            return Refuse("Error!!Morvane Jpeg failed", fail.msg, fail.status, pStatus);
        reader.rewind();
    }
    int32_t srcTop = 0, contentLines = 0;
    PlaceContent(left, right, top, bottom, fixed, wantW, wantH, plan, &srcTop, &contentLines);
    // The final size needs its own test, because without a fixed size it comes from the content or
    // the page, and a raw page has not been held to the JPEG limits before.
    if (lDoOutputJpeg && (plan.width > 65535 || plan.height > 65520))
        return Refuse("Error!!Output image is too large. Morvane Jpeg unsupported", ERR_NOTSUPPORT, QS_ILLEGALDATA,
                      pStatus);
    MakePad(plDesImagePadVal, plan);

    QXLOG(QXLOG_L3, "Send output image...\n");
    OutputWriter writer(plan, lDoOutputJpeg, lQuality, xRes, yRes, plan.height);
    uint64_t jpegSize = 0;
    bool ok = writer.begin(pDes, fail);
    reader.setLogTexts("Warning!!Jpeg Decoder reset failed", nullptr, true);
    // Only the content columns of the page are copied out.
    reader.setColumns(plan.srcLeft, plan.srcLeft + plan.content);
    // Rows from contentLines on keep a null source and become padding. With a fixed height of 3000
    // and 2500 content lines, rows 0 to 2499 read the page from srcTop on and the last 500 are pad
    // colour. If begin() failed, ok is already false and no row is asked for.
    for (int32_t k = 0; ok && k < plan.height; ++k) {
        const uint8_t *row = nullptr;
        if (k < contentLines) {
            row = reader.row(srcTop + k, fail);
            if (row == nullptr) {
                ok = false;
                break;
            }
        }
        ComposeRow(plan, row, writer.nextRow());
        ok = writer.commitRow(fail);
    }
    if (ok) ok = writer.finish(&jpegSize, fail);
    if (!ok) {
        // Only a block that the writer allocated is released; a buffer brought by the caller
        // remains the caller's. Clearing the pointer keeps the caller from using or freeing the
        // released block.
        if (writer.allocated() && *pDes != nullptr) {
            FreeMemory(*pDes);
            *pDes = nullptr;
        }
        return Refuse("Error!!Morvane Jpeg failed", fail.msg, fail.status, pStatus);
    }
    *plDesWidth = plan.width;
    *plDesHeight = plan.height;
    *pulJpegSizeDes = lDoOutputJpeg ? jpegSize : 0;
    *plDesBytesPerLine = lDoOutputJpeg ? 0 : plan.stride();
    if (pStatus) *pStatus = 0;
    return 0;
}

}  // namespace

int64_t JPGZEZuzaCrop(int32_t lNumThreads, int32_t lDoCrop, int32_t lDoFixedSizeCrop, int32_t lDoInputJpeg,
                      const uint8_t *pSrc, uint32_t ulJpegSizeSrc, int32_t lBitsPerPixel, int32_t lChannelSeq,
                      int32_t lSrcWidth, int32_t lSrcHeight, int32_t lSrcBytesPerLine, int32_t lXResolution,
                      int32_t lYResolution, int32_t lDoOutputJpeg, int32_t lQuality, uint8_t **pDes,
                      uint64_t *pulJpegSizeDes, int32_t lDesRGBChannelSeq, const int64_t *plDesImagePadVal,
                      int64_t *plDesWidth, int64_t *plDesHeight, int64_t *plDesBytesPerLine, int64_t *pStatus) {
    QXLOG(QXLOG_L3, "In\n");
    QXLOG(QXLOG_L3, "In: lNumThreads=%d\n", lNumThreads);
    QXLOG(QXLOG_L3, "In: lDoCrop=%d\n", lDoCrop);
    QXLOG(QXLOG_L3, "In: lDoFixedSizeCrop=%d\n", lDoFixedSizeCrop);
    QXLOG(QXLOG_L3, "In: lDoInputJpeg=%d\n", lDoInputJpeg);
    QXLOG(QXLOG_L3, "In: pSrc=%p\n", static_cast<const void *>(pSrc));
    QXLOG(QXLOG_L3, "In: ulJpegSizeSrc=%u\n", ulJpegSizeSrc);
    QXLOG(QXLOG_L3, "In: lBitsPerPixel=%d\n", lBitsPerPixel);
    QXLOG(QXLOG_L3, "In: lChannelSeq=%d\n", lChannelSeq);
    QXLOG(QXLOG_L3, "In: lSrcWidth=%d\n", lSrcWidth);
    QXLOG(QXLOG_L3, "In: lSrcHeight=%d\n", lSrcHeight);
    QXLOG(QXLOG_L3, "In: lSrcBytesPerLine=%d\n", lSrcBytesPerLine);
    QXLOG(QXLOG_L3, "In: lXResolution=%d\n", lXResolution);
    QXLOG(QXLOG_L3, "In: lYResolution=%d\n", lYResolution);
    QXLOG(QXLOG_L3, "In: lDoOutputJpeg=%d\n", lDoOutputJpeg);
    QXLOG(QXLOG_L3, "In: lQuality=%d\n", lQuality);
    QXLOG(QXLOG_L3, "In: pDes=%p\n", static_cast<void *>(pDes));
    if (pDes) QXLOG(QXLOG_L3, "In: pDes[0]=%p\n", static_cast<void *>(*pDes));
    QXLOG(QXLOG_L3, "In: pulJpegSizeDes=%p\n", static_cast<void *>(pulJpegSizeDes));
    QXLOG(QXLOG_L3, "In: lDesRGBChannelSeq=%d\n", lDesRGBChannelSeq);
    QXLOG(QXLOG_L3, "In: plDesImagePadVal=%p\n", static_cast<const void *>(plDesImagePadVal));
    QXLOG(QXLOG_L3, "In: plDesWidth=%p\n", static_cast<void *>(plDesWidth));
    QXLOG(QXLOG_L3, "In: plDesHeight=%p\n", static_cast<void *>(plDesHeight));
    QXLOG(QXLOG_L3, "In: plDesBytesPerLine=%p\n", static_cast<void *>(plDesBytesPerLine));
    QXLOG(QXLOG_L3, "In: pStatus=%p\n", static_cast<void *>(pStatus));
    // CropBody reports into a local status, so EngineOut gets both codes of the run next to the
    // caller's own pStatus.
    int64_t status = 0;
    const int64_t msg = CropBody(lNumThreads, lDoCrop, lDoFixedSizeCrop, lDoInputJpeg, pSrc, ulJpegSizeSrc,
                                 lBitsPerPixel, lChannelSeq, lSrcWidth, lSrcHeight, lSrcBytesPerLine, lXResolution,
                                 lYResolution, lDoOutputJpeg, lQuality, pDes, pulJpegSizeDes, lDesRGBChannelSeq,
                                 plDesImagePadVal, plDesWidth, plDesHeight, plDesBytesPerLine, &status);
    return EngineOut(lDoOutputJpeg, plDesWidth, plDesHeight, pulJpegSizeDes, plDesBytesPerLine, msg, status, pStatus);
}
