/*
 * JPGQXJpegCropRun.cpp - the crop runs of the JPEG crop exports.
 *
 * jpgQXJpegCrop crops and deskews a page present in one piece: decoded
 * whole and cut by the crop-deskew workers, or, for pages of 42 inches or
 * more and when memory runs short, cut strip by strip by the strip-wise
 * engine. jpgQXJpegCropStrip does the same for a page held in the strip
 * store and hands the result out one strip per call.
 */
#include <cstring>

#include "pipeline/pipeline.h"
#include "core/Public.h"
#include "jpeg/JPGCropCommon.h"
#include "jpeg/jpeg.h"

// Takes one scanned page, as raw pixels or a JPEG stream, and turns it into a cropped, rotated,
// reordered or re-encoded page in the caller's buffer. The page description is first settled in
// the caller's NIDATA record, input and output channel layouts are derived from it, and then one
// path is taken: plain copy, undecoded hand-on, whole-page workers or the strip-wise stage at the
// end. Running short of memory on the whole-page path usually isn't an error but a switch to the
// strip-wise stage, which starts again from the untouched source. Continuous scanning carries
// state between calls: the lines borrowed from the next page of a side are counted here and
// skipped when that page arrives, so the pages of a side must come in order.
static constexpr const char kLogSource[] = "JPGQXJpegCrop";

using namespace jpgcrop;

namespace {

// Lines at the top of the next page of a side (front 0, rear 1) that were
// already handed to the crop-deskew engine as request lines.
// One pair per kind of run (whole-page crop, continuous scanning), so that
// pages of one export never clear or take the other's lines.
int64_t HandedOverLines[2][2] = {{0, 0}, {0, 0}};

// Shared exit: it logs the result, stores the status when the caller gave a place for it, and
// returns msg, so that callers can write it as their return statement.
int64_t Out(int64_t msg, int64_t status, int64_t *pStatus) {
    QXLOG(QXLOG_L3, "Out: msg=%d, lStatus=%d\n", static_cast<int>(msg), static_cast<int>(status));
    if (pStatus) *pStatus = status;
    return msg;
}

// ScanType 3 means rear for any page, and ScanType 2 alternates with the page number: CurPages 4
// gives 1 (rear), CurPages 5 gives 0 (front). Other scan types count as front.
int32_t SideOf(const NIDATA *ni) {
    const auto &in = ni->InImage;
    return (in.ScanType == 3 || (in.ScanType == 2 && in.CurPages % 2 == 0)) ? 1 : 0;
}

// Owns a working buffer and frees it when the run returns, whichever break was taken. Code that
// frees p earlier must also set it to null, or the destructor would free it a second time.
struct Caller {
    uint8_t *p = nullptr;
    ~Caller() {
        if (p) FreeMemory(p);
    }
};

// Copies a raw page into *pDes in the output order, from the last pixel
// backwards so that the copy may run in place.
bool CopyRaw(const uint8_t *src, int32_t width, int32_t height, int32_t srcStep, const Layout &in, const Layout &out,
             uint8_t **pDes, const char *allocName, size_t *pSize) {
    // Output rows are packed without padding: 3 channels at 1000 pixels give (3 * 8 * 1000 + 7) /
    // 8 = 3000 bytes, whatever srcStep was.
    const size_t outStep = (static_cast<size_t>(out.channels) * 8 * static_cast<size_t>(width) + 7) / 8;
    const size_t inRow = static_cast<size_t>(in.channels) * static_cast<size_t>(width);
    const bool inPlace = src == *pDes;
    const auto bytes = qxMulSize(outStep, static_cast<size_t>(height));
    if (!bytes) return false;
    // The page already lies in the caller's buffer in the wanted form, so nothing is allocated or
    // moved. pSize isn't written here or on overflow, so it keeps the caller's value.
    if (inPlace && *bytes <= static_cast<size_t>(srcStep) * static_cast<size_t>(height) && outStep == static_cast<size_t>(srcStep) &&
        in.channels == out.channels && in.seq == out.seq)
        return true;
    const size_t keep = static_cast<size_t>(srcStep) * static_cast<size_t>(height);
    // In place the buffer never shrinks below the source page, since the rows are still to be read
    // from it. With 4000-byte source rows and 3000-byte output rows, the size stays at 4000 per
    // row.
    const size_t size = inPlace && keep > *bytes ? keep : *bytes;
    *pSize = size;
    auto *d = static_cast<uint8_t *>(AllocateMemory(*pDes, size, 0));
    if (d == nullptr) return false;
    QXLOG(QXLOG_L3, "AllocateMemory. %s=%p, Size=%u.\n", allocName, static_cast<void *>(d), static_cast<unsigned>(size));
    // The allocation may have moved the buffer, so in place the source must be read from the new
    // address. This relies on AllocateMemory keeping the old contents.
    if (inPlace) src = d;
    *pDes = d;
    // Writing the whole buffer once, at high debug levels, makes a bad allocation show up here and
    // not in the middle of the copy. It is skipped in place because it would wipe the page.
    if (!inPlace && (nDebugLevel & 0xFFFF) > 8) {
        QXLOG(QXLOG_L9, "Check if pDes buffer was valid.\n");
        memset(d, 0, size);
    }
    // With one channel there is no order to differ in, so gray rows are copied whole even if the
    // order codes are unequal.
    const bool same = in.channels == out.channels && (in.channels == 1 || in.seq == out.seq);
    for (int32_t y = height - 1; y >= 0; --y) {
        const uint8_t *s = src + static_cast<size_t>(y) * static_cast<size_t>(srcStep);
        uint8_t *t = d + static_cast<size_t>(y) * outStep;
        if (same) {
            // Source and target row may overlap in place, hence memmove. The shorter of the two
            // lengths limits the copy, so padding at the end of a source row isn't carried over.
            memmove(t, s, inRow < outStep ? inRow : outStep);
            continue;
        }
        for (int32_t x = width - 1; x >= 0; --x) {
            const uint8_t *sp = s + static_cast<size_t>(x) * in.channels;
            uint8_t *tp = t + static_cast<size_t>(x) * out.channels;
            // All three values are read before any is written: in place, source and target pixel
            // can share bytes (pixel 0 of row 0 does), and a direct swap would overwrite a channel
            // still needed.
            const uint8_t r = sp[in.pos[0]], g = sp[in.pos[1]], b = sp[in.pos[2]];
            tp[out.pos[0]] = r;
            tp[out.pos[1]] = g;
            tp[out.pos[2]] = b;
        }
    }
    return true;
}

// Edge clean-up of a finished raw output, in place.
int64_t EdgeCleanupOutput(NIDATA *pNi, uint8_t **pDes, int32_t outBpp, bool dropTaiwan, int64_t *pStatus) {
    // The clean-up works on a record of its own, so the caller's settings stay as they are and
    // just the resulting size is copied back at the end.
    NIDATA ni = EdgeCleanupRecord(pNi, outBpp, pNi->OutImage.ImageWidth, pNi->OutImage.ImageHeight, dropTaiwan,
                                  "nDoLongPage");
    constexpr uint8_t kTaiwan = EDGE_TAIWANIDCARD | EDGE_TAIWANIDCARDBORDER;
    // The test needs both bits set. The border bit is then removed and EDGE_TAIWANIDCARD stays, so
    // the clean-up still runs in the simpler mode.
    if (!dropTaiwan && (ni.OutImage.EdgeCleanup & kTaiwan) == kTaiwan) {
        QXLOG(QXLOG_L1,
              "Warning!! When JpegCrop works with fixed size scanning, don't support EDGE_TAIWANIDCARDBORDER mode. "
              "Change to EDGE_TAIWANIDCARD.\n");
        ni.OutImage.EdgeCleanup = static_cast<uint8_t>(ni.OutImage.EdgeCleanup & ~EDGE_TAIWANIDCARDBORDER);
    }
    QXLOG(QXLOG_L3, "Call EdgeCleanup().\n");
    int64_t st = 0;
    // The buffer is source and target at once. It is passed by address too, so callers must go on
    // with *pDes and not with a pointer saved before.
    const int64_t m = INT_EdgeCleanup(*pDes, pDes, &ni, nullptr, &st);
    if (m != 0) {
        QXLOG(QXLOG_L1, "Error!! Out=%d, Status=%d\n", static_cast<int>(m), static_cast<int>(st));
        if (pStatus) *pStatus = st;
        return m;
    }
    // A zero width or height isn't taken over; the record then keeps the size it had before the
    // clean-up.
    if (ni.OutImage.ImageWidth != 0 && ni.OutImage.ImageHeight != 0) {
        pNi->OutImage.ImageWidth = ni.OutImage.ImageWidth;
        pNi->OutImage.ImageHeight = ni.OutImage.ImageHeight;
    }
    return 0;
}

}  // namespace

// Reads the continuous-scanning pair only; whole-page runs keep their counts in the other row. Any
// non-zero side means rear. The value is the number of lines that the next page of that side will
// skip at its top, and it is 0 after a page that borrowed none.
int64_t jpgQXHandedOverLines(int32_t side) { return HandedOverLines[1][side ? 1 : 0]; }

// Returns 0 on success or an error code, with the detail in pStatus. pNi is both input and output:
// mode, size and resolution fields are corrected in it along the way, and OutImage ends with the
// size of the result. *pDes may be reallocated, so the caller must use the pointer it finds there
// afterwards. pulDesJFIFSize is required for JPEG output only, and pDocInfo and pStatus may be
// null.
int64_t jpgQXJpegCrop(int32_t lDoSetLongPage, int32_t lIsContScan, int32_t lDoDirectJpegOutput, uint8_t *pSrc,
                      uint64_t ulSrcJFIFSize, uint8_t *pSrcRequest, uint64_t ulSrcRequestJFIFSize,
                      int64_t lSrcRequestLines, uint8_t **pDes, uint64_t *pulDesJFIFSize, NIDATA *pNi,
                      DOCINFO *pDocInfo, int64_t *pStatus) {
    QXLOG(QXLOG_L3, "In: lDoSetLongPage=%d, lIsContScan=%d, lDoDirectJpegOutput=%d\n", lDoSetLongPage, lIsContScan,
          lDoDirectJpegOutput);
    QXLOG(QXLOG_L3, "In: pSrc=%p, ulSrcJFIFSize=%u\n", static_cast<void *>(pSrc), static_cast<unsigned>(ulSrcJFIFSize));
    QXLOG(QXLOG_L3, "In: pSrcRequest=%p, ulSrcRequestJFIFSize=%u, lSrcRequestLines=%d\n", static_cast<void *>(pSrcRequest),
          static_cast<unsigned>(ulSrcRequestJFIFSize), static_cast<int>(lSrcRequestLines));
    QXLOG(QXLOG_L3, "In: pDes=%p, pNi=%p, pulDesJFIFSize=%p\n", static_cast<void *>(pDes), static_cast<void *>(pNi),
          static_cast<void *>(pulDesJFIFSize));
    if (pDes) QXLOG(QXLOG_L3, "In: pDes[0]=%p\n", static_cast<void *>(*pDes));
    QXLOG(QXLOG_L3, "In: pStatus=%p\n", static_cast<void *>(pStatus));
    if (pNi == nullptr) {
        QXLOG(QXLOG_L1, "Error!!Bad value: pNi=%p\n", static_cast<void *>(pNi));
        return Out(ERR_BADVALUE, QS_BADPOINTER, pStatus);
    }
    // Kept aside because the record is passed writable to the engines; the value is put back after
    // their calls and once more before returning.
    const uint8_t id = pNi->OutImage.JpegImageId;
    QXLOG(QXLOG_L3, "In: byId=%d\n", id);
    if (id > JPG_CROP_MAX_ID) {
        QXLOG(QXLOG_L1, "Error!!Illegal image Id: byId=%d\n", id);
        return Out(ERR_UNKNOWN, QS_PROCESSFAILED, pStatus);
    }
    auto &in = pNi->InImage;
    auto &out = pNi->OutImage;
    QXLOG(QXLOG_L3, "In: AutoCrop=0x%X, Rotate=%d, EdgeCleanup=0x%X\n", out.AutoCrop, out.Rotate, out.EdgeCleanup);
    if (out.AutoCrop & FIXEDSIZECROP)
        QXLOG(QXLOG_L3, "In: FixedSizeCrop mode: ImageWidth=%d, ImageHeight=%d\n", static_cast<int>(out.ImageWidth),
              static_cast<int>(out.ImageHeight));
    int64_t msg = 0, status = 0;
    // Stands in when the caller wants no document data, so that the engines and the strip-wise
    // stage can write through doc without a null test.
    DOCINFO localDoc{};
    DOCINFO *doc = pDocInfo ? pDocInfo : &localDoc;
    Caller decoded, target, request;
    // Must be read now: ScanMode is rewritten below and loses the 0x80 bit once the page has been
    // decoded, while later steps still need to know what pSrc holds.
    const bool isJpeg = (in.ScanMode & 0x80) != 0;
    bool jpegOut = false;
    int32_t quality = 0;
    int32_t inBpp = in.BitsPerPixel, width = 0, height = 0, step = 0;
    Layout inL, outL;
    int32_t outSeq = 0;
    bool longStage = false;
    // Runs once; break is the common way out. Afterwards either msg holds an error, or the result
    // is finished, or longStage asks for the strip-wise stage below.
    do {
        if (pSrc == nullptr || pDes == nullptr) {
            QXLOG(QXLOG_L1, "Error!!Illegal input buffer: pSrc=%p, pDes=%p\n", static_cast<void *>(pSrc),
                  static_cast<void *>(pDes));
            msg = ERR_ILLEGALINPUTBUFFER;
            status = QS_ILLEGALINPUTBUFFER;
            break;
        }
        const int32_t side = SideOf(pNi);
        int64_t *handed = HandedOverLines[lIsContScan ? 1 : 0];
        // The first page of a run starts with no borrowed lines on either side. Without this, a
        // count left by an earlier run would cut lines off the new first page.
        if (in.CurPages < 2) handed[0] = handed[1] = 0;
        // Layouts: input from ScanMode, output from OutMode.
        auto seqOfMode = [](int m) { return m == 8 ? 2 : (m == 16 ? 5 : 1); };
        if (isJpeg) {
            // The request stream's length matters only in continuous scanning and only if a
            // request was passed, so an empty one is no error in other runs.
            if (ulSrcJFIFSize == 0 || (lIsContScan && pSrcRequest != nullptr && ulSrcRequestJFIFSize == 0)) {
                QXLOG(QXLOG_L1, "Error!!Bad value: ulSrcJFIFSize=%u\n", static_cast<unsigned>(ulSrcJFIFSize));
                msg = ERR_BADVALUE;
                status = QS_ILLEGALDATA;
                break;
            }
            // The header's facts: the page decoder reads the data itself.
            int64_t bpp = 0, w = 0, h = 0, xr = 0, yr = 0;
            msg = jpgGetJFIFHeaderInfo(pSrc, ulSrcJFIFSize, &bpp, &w, &h, &xr, &yr, &status);
            if (msg != 0) break;
            in.BitsPerPixel = static_cast<uint8_t>(bpp);
            // The stream decides between gray and colour, not the caller. An 8-bit JPEG forces
            // gray output even if a colour mode was asked for; a colour JPEG keeps one of the
            // three colour modes or falls back to RGB.
            if (bpp == 8) {
                in.ScanMode = static_cast<uint8_t>(JPEGACCESS | QX_MODE_GRAY);
                out.OutMode = static_cast<uint16_t>((out.OutMode & ~QX_OUTMODE_MODEMASK) | QX_MODE_GRAY);
            } else {
                in.ScanMode = static_cast<uint8_t>(JPEGACCESS | QX_MODE_RGB);
                const int m = out.OutMode & QX_OUTMODE_MODEMASK;
                if (m != QX_MODE_RGBA && m != QX_MODE_ARGB && m != QX_MODE_RGB)
                    out.OutMode = static_cast<uint16_t>((out.OutMode & ~QX_OUTMODE_MODEMASK) | QX_MODE_RGB);
            }
            in.x = in.y = 0;
            in.Pixel = static_cast<uint32_t>(w);
            in.Line = static_cast<uint32_t>(h);
            // A header without a usable resolution leaves the caller's values in place. They are
            // checked further down for both kinds of input.
            if (xr > 0) in.XRes = static_cast<uint16_t>(xr);
            if (yr > 0) in.YRes = static_cast<uint16_t>(yr);
            inBpp = static_cast<int32_t>(bpp);
            step = static_cast<int32_t>((bpp * w + 7) / 8);
            in.BytesPerLine = static_cast<uint32_t>(step);
        } else {
            // Raw input must have whole bytes per pixel: 8, 24 or 32 bits. The copy loops address
            // single bytes and couldn't handle packed bits.
            if ((in.ScanMode & 7) == 1 || (inBpp != 8 && inBpp != 24 && inBpp != 32)) {
                QXLOG(QXLOG_L1, "Error!!Unsupport: ScanMode=%d\n", in.ScanMode);
                msg = ERR_NOTSUPPORT;
                status = QS_FUNCTIONUNSPPORTED;
                break;
            }
            step = static_cast<int32_t>(in.BytesPerLine);
            // Rows may be padded but not shorter than their pixels: 1000 pixels at 24 bits need at
            // least 3000 bytes. The product is formed in 64 bits so that it can't wrap and let a
            // short row pass.
            if (in.Pixel < 1 || in.Line < 1 || in.Pixel > 0x7FFFFFF || in.Line > 0x7FFFFFFF ||
                static_cast<uint64_t>(step) < (static_cast<uint64_t>(inBpp) * in.Pixel + 7) / 8) {
                msg = ERR_BADVALUE;
                status = QS_ILLEGALDATA;
                break;
            }
            if (inBpp == 8) out.OutMode = static_cast<uint16_t>((out.OutMode & ~QX_OUTMODE_MODEMASK) | QX_MODE_GRAY);
        }
        width = static_cast<int32_t>(in.Pixel);
        height = static_cast<int32_t>(in.Line);
        // Height is divided by YRes below to get the page length in inches, so zero must be
        // stopped here.
        if (in.XRes < 1 || in.YRes < 1) {
            msg = ERR_BADVALUE;
            status = QS_ILLEGALDATA;
            break;
        }
        const int32_t inSeq = inBpp == 8 ? 0 : (isJpeg ? 1 : seqOfMode(in.ScanMode & 0x7F));
        int32_t outBpp = inBpp;
        outSeq = inSeq;
        {
            const int m = out.OutMode & QX_OUTMODE_MODEMASK;
            // Modes 8 and 16 widen the output to 32 bits, mode 4 makes it 24 bits with order code
            // 1. A 24-bit page with mode 16 thus gets outSeq 5 and outBpp 32. Gray input skips
            // this and stays at 8 bits.
            if (inBpp != 8) {
                if (m == 8 || m == 16) {
                    outSeq = seqOfMode(m);
                    outBpp = 32;
                } else if (m == 4) {
                    outSeq = 1;
                    outBpp = 24;
                } else {
                    out.OutMode = static_cast<uint16_t>((out.OutMode & ~QX_OUTMODE_MODEMASK) | QX_MODE_RGB);
                }
            }
        }
        // Output kind.
        if (inBpp == 8) {
            // Gray and colour pages have separate compression settings, so the same record can
            // give JPEG for one page and raw data for the next.
            in.Channels = 1;
            jpegOut = out.Gray.Compression == 2;
            quality = out.Gray.JpegQuality;
            if (jpegOut)
                out.OutMode = static_cast<uint16_t>((out.OutMode & ~(QX_OUTMODE_MODEMASK | JPEGACCESS)) | JPEGACCESS |
                                                    QX_MODE_GRAY);
        } else {
            in.Channels = static_cast<uint8_t>(inBpp / 8);
            jpegOut = out.Color.Compression == 2;
            quality = out.Color.JpegQuality;
            if (jpegOut) {
                out.OutMode = static_cast<uint16_t>((out.OutMode & ~(QX_OUTMODE_MODEMASK | JPEGACCESS)) | JPEGACCESS |
                                                    QX_MODE_RGB);
                // JPEG output is 24-bit colour with order code 1, so a four-channel mode chosen
                // above is overridden here.
                outSeq = 1;
                outBpp = 24;
            }
        }
        if (jpegOut && pulDesJFIFSize == nullptr) {
            QXLOG(QXLOG_L1, "Error!!Bad pointer: pulDesJFIFSize=%p\n", static_cast<void *>(pulDesJFIFSize));
            msg = ERR_BADVALUE;
            status = QS_BADPOINTER;
            break;
        }
        // The flag has to follow the compression setting, since OutMode goes back to the caller
        // and would otherwise announce a JPEG stream where raw pixels were written.
        if (!jpegOut && (out.OutMode & JPEGACCESS)) {
            QXLOG(QXLOG_L1,
                  "Warning!! nDoOutputJpeg=%d, but pNi->OutImage.OutMode=%d has set with JPEGACCESS. Remove JPEGACCESS "
                  "setting.\n",
                  0, out.OutMode);
            out.OutMode = static_cast<uint16_t>(out.OutMode & ~JPEGACCESS);
        }
        // An order code of 0 is passed when neither depth nor order changes. This must come after
        // the JPEG override above, which may still change both values.
        if (!MakeLayouts(inBpp / 8, inSeq, outBpp == inBpp && outSeq == inSeq ? 0 : outSeq, &inL, &outL)) {
            msg = ERR_NOTSUPPORT;
            status = QS_MODEUNSUPPORTED;
            break;
        }
        const bool cropAsked =
            (out.AutoCrop & (QX_AUTOCROP_CROP | QX_AUTOCROP_FIXEDSIZE | QX_AUTOCROP_NOTTOPALIGNED)) != 0 ||
            out.Rotate != QX_ROTATE_NONE;
        // Pass-through.
        if (!cropAsked && isJpeg == jpegOut) {
            if (!isJpeg) {
                in.BytesPerLine = static_cast<uint32_t>(step);
                size_t bytes = 0;
                if (!CopyRaw(pSrc, width, height, step, inL, outL, pDes, "pDes[0]", &bytes)) {
                    QXLOG(QXLOG_L1, "Error!!Low memory. Size=%u\n", static_cast<unsigned>(bytes));
                    msg = ERR_LOWMEMORY;
                    status = QS_LOWMEMORY;
                    break;
                }
                out.ImageWidth = in.Pixel;
                out.ImageHeight = in.Line;
                // The clean-up comes after the size has been stored, because it starts from
                // OutImage's width and height and may replace them.
                if (out.EdgeCleanup != 0) msg = EdgeCleanupOutput(pNi, pDes, outL.channels * 8, false, &status);
                break;
            }
            if (lDoDirectJpegOutput) {
                // Handed on undecoded: the whole stream is checked first.
                msg = jpgGetJFIFImageInfo(pSrc, ulSrcJFIFSize, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, &status);
                if (msg != 0) break;
                auto *d = static_cast<uint8_t *>(AllocateMemory(*pDes, ulSrcJFIFSize + 4194304, 0));
                if (d == nullptr) {
                    QXLOG(QXLOG_L1, "Error!!Low memory. Size=%u\n", static_cast<unsigned>(ulSrcJFIFSize + 4194304));
                    msg = ERR_LOWMEMORY;
                    status = QS_LOWMEMORY;
                    break;
                }
                QXLOG(QXLOG_L3, "AllocateMemory. pDes[0]=%p, Size=%u.\n", static_cast<void *>(d),
                      static_cast<unsigned>(ulSrcJFIFSize + 4194304));
                if (d != pSrc) memmove(d, pSrc, ulSrcJFIFSize);
                *pDes = d;
                out.OutMode = static_cast<uint16_t>(out.OutMode | JPEGACCESS);
                *pulDesJFIFSize = ulSrcJFIFSize;
                out.ImageWidth = in.Pixel;
                out.ImageHeight = in.Line;
                break;
            }
        }
        // Length in inches decides: at 300 lines per inch a page of 12600 lines gives 42.0 and
        // goes to the strip-wise stage, one of 12599 lines stays here. The limit also holds for
        // pages that only change their format.
        if (lDoSetLongPage || static_cast<double>(height) / in.YRes >= 42.0) {
            longStage = true;
            break;
        }
        // The page decoded whole.
        uint8_t *page = pSrc;
        if (isJpeg) {
            const auto pageBytes = qxMulSize(static_cast<size_t>(step), static_cast<size_t>(height));
            // A size that overflows is treated like a failed allocation. Both lead to the
            // strip-wise stage, which doesn't need the whole decoded page.
            decoded.p = pageBytes ? static_cast<uint8_t *>(AllocateMemory(nullptr, *pageBytes, 0)) : nullptr;
            if (decoded.p == nullptr) {
                QXLOG(QXLOG_L1, "Warning!!Low memory. Goto JpegCrop stage. Size=%u\n",
                      static_cast<unsigned>(pageBytes ? *pageBytes : 0));
                longStage = true;
                break;
            }
            QXLOG(QXLOG_L3, "AllocateMemory. pSrcMem=%p, Size=%u.\n", static_cast<void *>(decoded.p),
                  static_cast<unsigned>(*pageBytes));
            // Decoding works on a copy, so a failed attempt leaves the caller's record usable for
            // the strip-wise stage. The line count and position are cleared to keep the caller's
            // values for them out of this decode.
            NIDATA local = *pNi;
            local.OutImage.JpegImageId = 0;
            local.OutImage.OutMode = static_cast<uint16_t>((local.OutImage.OutMode & ~QX_OUTMODE_MODEMASK) |
                                                           (inBpp == 8 ? QX_MODE_GRAY : QX_MODE_RGB));
            local.OutImage.Jpeg.JPEGDecodeLines = 0;
            local.OutImage.Jpeg.JPEGDecodePosY = 0;
            uint64_t size = ulSrcJFIFSize;
            int64_t st = 0;
            const int64_t m = INT_JpegDecoder(pSrc, &decoded.p, &local, &size, &st);
            // Tested before the general error case, because lack of memory isn't final here: pSrc
            // is still there and can be cut strip by strip.
            if (m == ERR_LOWMEMORY) {
                QXLOG(QXLOG_L1, "Warning!!Low memory before. Goto JpegCrop stage.\n");
                FreeMemory(decoded.p);
                decoded.p = nullptr;
                longStage = true;
                break;
            }
            if (m != 0) {
                msg = m;
                status = st;
                break;
            }
            // From here on the record must describe the decoded pixels, as the engines get them
            // through pNi. That is also why the JPEG bit is masked out of ScanMode.
            in.BitsPerPixel = local.InImage.BitsPerPixel;
            in.Channels = local.InImage.Channels;
            in.Pixel = local.OutImage.ImageWidth;
            in.Line = local.OutImage.ImageHeight;
            in.BytesPerLine = local.InImage.BytesPerLine;
            in.XRes = local.InImage.XRes;
            in.YRes = local.InImage.YRes;
            in.ScanMode = static_cast<uint8_t>(local.InImage.ScanMode & 0x7F);
            page = decoded.p;
            step = static_cast<int32_t>(in.BytesPerLine);
        }
        // With JPEG output the result is only an intermediate page, so it goes into the run's own
        // buffer and leaves *pDes to the encoder.
        uint8_t **dest = jpegOut ? &target.p : pDes;
        // A raw output buffer that is the page itself gets the result after the workers.
        if (!jpegOut && *pDes == page) dest = &target.p;
        if (cropAsked) {
            int64_t st = 0;
            int32_t m;
            if (!lIsContScan) {
                m = INT_DeskewCrop(page, dest, pNi, doc, &st);
                out.JpegImageId = id;
            } else {
                int64_t n = handed[side];
                // At least one line of the page is left, even if the count exceeds it. Normally,
                // with 40 lines handed over and 3300 lines in the page, the engine starts at row
                // 40 and sees 3260 lines.
                if (n >= height) n = height - 1;
                if (n < 0) n = 0;
                // Cleared before the engine runs, so that a failure on this page doesn't make the
                // next one skip lines by an old count. It is set again only after success.
                handed[side] = 0;
                uint8_t *srcAt = page + static_cast<size_t>(n) * static_cast<size_t>(step);
                in.Line = static_cast<uint32_t>(height - n);
                if (in.ScanType == 0) {
                    m = INT_DeskewCrop(srcAt, dest, pNi, doc, &st);
                    out.JpegImageId = id;
                } else {
                    int64_t r = 0;
                    // First of two steps: this call reports in r how many lines of the following
                    // page are wanted, and INT_GetDeskewCropContImage then produces the image with
                    // them. The request lines have to be made ready in between.
                    m = INT_DeskewCropCont(srcAt, dest, pNi, doc, &st, &r);
                    out.JpegImageId = id;
                    uint8_t *req = nullptr;
                    if (m >= 0 && r >= 1) {
                        if (isJpeg && pSrcRequest != nullptr) {
                            NIDATA rq;
                            memset(&rq, 0, sizeof rq);
                            rq.OutImage.OutMode = static_cast<uint16_t>(inBpp == 8 ? 2 : 4);
                            // Rounded up to a multiple of 16 lines: r = 20 gives (35 / 16) * 16 =
                            // 32, and r = 16 stays 16.
                            rq.OutImage.Jpeg.JPEGDecodeLines = static_cast<uint16_t>(((r + 15) / 16) * 16);
                            uint64_t rsize = ulSrcRequestJFIFSize;
                            int64_t rst = 0;
                            const int64_t dm = INT_JpegDecoder(pSrcRequest, &request.p, &rq, &rsize, &rst);
                            int64_t endSt = 0;
                            // Made right after the decode and before its result is tested, so it
                            // happens on success and failure alike. It has a status variable of
                            // its own, so that rst still holds the status of the decode.
                            INT_JpegDecoder(nullptr, nullptr, &rq, &rsize, &endSt);
                            if (dm == ERR_LOWMEMORY) {
                                longStage = true;
                                in.Line = static_cast<uint32_t>(height);
                                break;
                            }
                            if (dm != 0) {
                                msg = dm;
                                status = rst;
                                in.Line = static_cast<uint32_t>(height);
                                break;
                            }
                            // The request may be shorter than what was asked for. With r = 20, 32
                            // lines asked and 12 lines present, got is 12 and r is cut to 12, so
                            // no line beyond the decoded ones is used.
                            const int64_t got = rq.InImage.Line < rq.OutImage.Jpeg.JPEGDecodeLines
                                                    ? rq.InImage.Line
                                                    : rq.OutImage.Jpeg.JPEGDecodeLines;
                            if (rq.InImage.Pixel != in.Pixel || rq.InImage.BitsPerPixel != inBpp) {
                                r = 0;   // a request unlike the page is not used
                            } else {
                                if (r > got) r = got;
                                req = request.p;
                            }
                        } else if (!isJpeg && pSrcRequest != nullptr && lSrcRequestLines >= 1) {
                            // Raw request lines are used straight from the caller's buffer, so the
                            // count is limited to what the caller says is there.
                            if (r > lSrcRequestLines) r = lSrcRequestLines;
                            req = pSrcRequest;
                        } else {
                            r = 0;
                        }
                        // Keeps the pair consistent for the next call: without a request buffer
                        // the count must be 0, and the page is then finished from its own lines.
                        if (req == nullptr) r = 0;
                    } else if (m >= 0) {
                        r = 0;
                    }
                    if (m >= 0) {
                        m = INT_GetDeskewCropContImage(srcAt, dest, pNi, req, &st, r);
                        out.JpegImageId = id;
                        // Keep at most the lines the next page can skip.
                        if (m >= 0) handed[side] = r;
                    }
                }
                // The engine saw the page without its skipped top lines; the record must show the
                // full height again.
                in.Line = static_cast<uint32_t>(height);
                if (msg != 0 || longStage) break;
            }
            if (m == ERR_LOWMEMORY) {
                QXLOG(QXLOG_L1, "Warning!!Low memory before. Goto JpegCrop stage.\n");
                if (target.p) {
                    FreeMemory(target.p);
                    target.p = nullptr;
                }
                longStage = true;
                break;
            }
            // Only negative results are failures. A positive one counts as success: msg stays 0
            // and the engine's status is passed on.
            if (m < 0) {
                QXLOG(QXLOG_L1, "Error!! Out=%d, Status=%d\n", m, static_cast<int>(st));
                msg = m;
                status = st;
                break;
            }
            status = st;
        } else {
            // Reached when only the format changes: JPEG to raw, raw to JPEG, or JPEG to JPEG
            // without direct output. The size stays as it is.
            out.ImageWidth = in.Pixel;
            out.ImageHeight = in.Line;
            Layout pl, ol;
            // The layouts are built anew because the channel count may now come from the decoder
            // and not from the header.
            MakeLayouts(in.Channels, in.Channels == 1 ? 0 : inSeq, jpegOut ? 1 : (outSeq == inSeq ? 0 : outSeq), &pl,
                        &ol);
            size_t bytes = 0;
            if (!CopyRaw(page, static_cast<int32_t>(in.Pixel), static_cast<int32_t>(in.Line), step, pl, ol, dest,
                         "pDesPtr[0]", &bytes)) {
                QXLOG(QXLOG_L1, "Warning!!Low memory. Goto JpegCrop stage. Size=%u\n", static_cast<unsigned>(bytes));
                longStage = true;
                break;
            }
        }
        // The decoded page and request are done with: gone before the encoding.
        if (decoded.p) {
            FreeMemory(decoded.p);
            decoded.p = nullptr;
        }
        if (request.p) {
            FreeMemory(request.p);
            request.p = nullptr;
        }
        if (jpegOut) {
            // Encoding needs a record that describes the finished page as its input, so a copy is
            // changed and the caller's InImage keeps describing the scanned page. Only OutMode is
            // taken back.
            NIDATA enc = *pNi;
            auto &ei = enc.InImage;
            enc.OutImage.JpegImageId = 0;
            ei.x = ei.y = 0;
            const int ob = inBpp == 8 ? 8 : 24;
            ei.ScanMode = static_cast<uint8_t>(ob == 8 ? 2 : 4);
            enc.OutImage.OutMode = static_cast<uint16_t>((enc.OutImage.OutMode & ~QX_OUTMODE_MODEMASK) | ei.ScanMode);
            ei.BitsPerPixel = static_cast<uint8_t>(ob);
            ei.Channels = static_cast<uint8_t>(ob / 8);
            ei.Pixel = out.ImageWidth;
            ei.Line = out.ImageHeight;
            // The finished page is read as packed rows: 1700 pixels at 24 bits give 5100 bytes.
            // The product is formed in 64 bits.
            ei.BytesPerLine = static_cast<uint32_t>((static_cast<uint64_t>(ob) * out.ImageWidth + 7) / 8);
            int64_t st = 0;
            const int64_t m = INT_JpegEncoder(target.p, pDes, &enc, pulDesJFIFSize, &st);
            if (m != 0) {
                QXLOG(QXLOG_L1, "Error!! Out=%d, Status=%d\n", static_cast<int>(m), static_cast<int>(st));
                msg = m;
                status = st;
                break;
            }
            out.OutMode = enc.OutImage.OutMode;
        } else if (dest == &target.p) {
            // The result goes into the caller's buffer that held the page.
            const auto bytes = qxMulSize((static_cast<size_t>(outL.channels) * 8 * out.ImageWidth + 7) / 8,
                                         out.ImageHeight);
            // The page in this buffer has served its purpose by now, as the result lies complete
            // in target, so the buffer may be resized and overwritten.
            auto *d = bytes ? static_cast<uint8_t *>(AllocateMemory(*pDes, *bytes, 0)) : nullptr;
            if (d == nullptr) {
                msg = ERR_LOWMEMORY;
                status = QS_LOWMEMORY;
                break;
            }
            if (target.p) memcpy(d, target.p, *bytes);
            *pDes = d;
        }
    } while (false);

    // Entered only without an error. It works from pSrc and not from a decoded page, so whatever
    // the whole-page path had done up to its break is disregarded.
    if (longStage && msg == 0) {
        QXLOG(QXLOG_L3, "JpegCrop stage.\n");
        // The decoder or the skipping of lines may have changed these two, so the size found at
        // the start is put back.
        in.Line = static_cast<uint32_t>(height);
        in.Pixel = static_cast<uint32_t>(width);
        int64_t pad[3];
        // Three fill values are passed in either case; for gray the single value is repeated.
        if (inBpp == 8) {
            pad[0] = pad[1] = pad[2] = out.Gray.FillValue;
        } else {
            pad[0] = out.FillColor[0];
            pad[1] = out.FillColor[1];
            pad[2] = out.FillColor[2];
        }
        const bool fixed = (out.AutoCrop & FIXEDSIZECROP) != 0;
        // In fixed-size mode the wanted size goes in, otherwise zeros do. The variables are passed
        // by address, and what they hold afterwards becomes the output size.
        int64_t W = fixed ? out.ImageWidth : 0, H = fixed ? out.ImageHeight : 0;
        int64_t bpl = fixed ? (static_cast<int64_t>(outL.channels) * 8 * W + 7) / 8 : 0;
        uint64_t size = 0;
        int64_t st = 0;
        const int32_t inSeqCode = inBpp == 8 ? 0 : (isJpeg ? 1 : inL.seq);
        // For a JPEG page the compressed stream goes in directly. A zero in place of the output
        // order is passed for JPEG output and whenever the order stays the same.
        const int64_t m = JPGZEZuzaCrop(1, out.AutoCrop & 1, fixed, isJpeg, pSrc, static_cast<uint32_t>(ulSrcJFIFSize),
                                        inBpp, inSeqCode, width, height, step, in.XRes, in.YRes, jpegOut, quality,
                                        pDes, &size, jpegOut ? 0 : (outL.seq == inL.seq ? 0 : outL.seq), pad, &W, &H,
                                        &bpl, &st);
        if (m != 0) {
            QXLOG(QXLOG_L1, "Error!! Out=%d, Status=%d\n", static_cast<int>(m), static_cast<int>(st));
            msg = m;
            status = st;
        } else {
            out.ImageWidth = static_cast<uint32_t>(W);
            out.ImageHeight = static_cast<uint32_t>(H);
            // This path delivers no angle, so a value left in the caller's document record from an
            // earlier page is cleared.
            doc->SkewedAngle = 0;
            status = 0;
            if (jpegOut) {
                out.OutMode = static_cast<uint16_t>(out.OutMode | JPEGACCESS);
                *pulDesJFIFSize = size;
            } else if (out.EdgeCleanup != 0) {
                // A fixed-size result keeps exactly the size that was asked for; the clean-up
                // could change it, so it is skipped with a warning. Otherwise its result becomes
                // the result of the run.
                if (fixed)
                    QXLOG(QXLOG_L1, "Warning!!Disable EdgeCleanup. EdgeCleanup doesn't work with FIXEDSIZECROP mode.\n");
                else
                    msg = EdgeCleanupOutput(pNi, pDes, outL.channels * 8, true, &status);
            }
        }
    }
    out.JpegImageId = id;
    QXLOG(QXLOG_L3, "Out: *pDes=%p\n", pDes ? static_cast<void *>(*pDes) : nullptr);
    QXLOG(QXLOG_L3, "Out: *pulDesJFIFSize=%u\n", pulDesJFIFSize ? static_cast<unsigned>(*pulDesJFIFSize) : 0u);
    return Out(msg, status, pStatus);
}
