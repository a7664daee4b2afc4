/*
 * JPGJpegLibDecoder.cpp - decompression through the JPEG library loaded at
 * run time: a JFIF stream read strip by strip into the caller's raster with
 * channel-order conversion, and the facts of an open decompression. Shares
 * the slots, the error manager and the id checks of JPGJpegLib.cpp (whose
 * log source it keeps).
 */
#include <setjmp.h>

#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "core/Public.h"
#include "jpeg/JPGCodec.h"
#include "jpeg/JPGJpegLibPrivate.h"
#include "jpeg/jpeg.h"
#include "jpeg/JPGPrivate.h"

// Turns a JPEG stream into pixel rows over several calls, keeping the running state in a
// LibJpegSlot that the caller names by an id byte. Initialize claims the slot, copies the stream
// into it and starts libjpeg; ReadStrip decodes onward from the slot's lljImagePosY; Finish closes
// libjpeg and gives the id back. GetImageInfo reports on such an open slot, or opens one for
// itself when the id is 0. A fatal libjpeg error arrives by longjmp, so each function that calls
// libjpeg first sets its own jump point in errD.jump. Failures after the slot is claimed go
// through the bridge's Finish, which releases the id, so the caller must start again.
static constexpr const char kLogSource[] = "JPGJpegLib";

using namespace ljbridge;

/* ---- Decompression ----------------------------------------------------------------- */

namespace {

// Writes the facts of an open decompression through the pointers given
// (each may be null) and logs them: output depth from the channel sequence,
// size, and the resolutions in dots per inch (density unit 1 as they are,
// unit 2 converted from dots per centimetre, any other unit left alone).
// False for an output size below 1.
bool ReportFacts(const char *fn, const LibJpegSlot &s, int64_t *plBitsPerPixel, int64_t *plWidth, int64_t *plHeight,
                 int64_t *plResolutionX, int64_t *plResolutionY) {
    const int64_t seq = s.lljChannelSeq;
    // The depth follows the stored sequence, not libjpeg's component count: sequences 2, 4 and 5
    // carry a padding byte and report 32, 0 is gray with 8, and 1 and 3 report 24.
    const int64_t bpp = (seq == 2 || seq == 4 || seq == 5) ? 32 : (seq == 0 ? 8 : 24);
    if (plBitsPerPixel) {
        *plBitsPerPixel = bpp;
        QXLOG_NAMED(QXLOG_L2, fn, "Out: plBitsPerPixel[0]=%d\n", static_cast<int>(bpp));
    }
    const int64_t width = s.ljJDS.output_width, height = s.ljJDS.output_height;
    if (plWidth) {
        *plWidth = width;
        QXLOG_NAMED(QXLOG_L2, fn, "Out: plWidth[0]=%d\n", static_cast<int>(width));
        // The size tests run only for pointers that were given, so a null plWidth skips this one;
        // Initialize makes its own zero-size test before it comes here.
        if (width < 1) {
            QXLOG_NAMED(QXLOG_L1, fn, "Error!!Unsupported image: plWidth[0]=%d\n", static_cast<int>(width));
            return false;
        }
    }
    if (plHeight) {
        *plHeight = height;
        QXLOG_NAMED(QXLOG_L2, fn, "Out: plHeight[0]=%d\n", static_cast<int>(height));
        if (height < 1) {
            QXLOG_NAMED(QXLOG_L1, fn, "Error!!Unsupported image: plHeight[0]=%d\n", static_cast<int>(height));
            return false;
        }
    }
    // Both pointers are needed, or neither resolution is written. The 0.5 rounds to the nearest
    // integer: 118 dots per centimetre gives 299.72, plus 0.5 is 300.22, stored as 300. With
    // another density unit the caller's values stay, and the log lines below print those.
    if (plResolutionX && plResolutionY) {
        if (s.ljJDS.density_unit == 1) {
            *plResolutionX = s.ljJDS.X_density;
            *plResolutionY = s.ljJDS.Y_density;
        } else if (s.ljJDS.density_unit == 2) {
            *plResolutionX = static_cast<int64_t>(s.ljJDS.X_density * 2.54 + 0.5);
            *plResolutionY = static_cast<int64_t>(s.ljJDS.Y_density * 2.54 + 0.5);
        }
        QXLOG_NAMED(QXLOG_L2, fn, "Out: plResolutionX[0]=%d\n", static_cast<int>(*plResolutionX));
        QXLOG_NAMED(QXLOG_L2, fn, "Out: plResolutionY[0]=%d\n", static_cast<int>(*plResolutionY));
    }
    return true;
}

}  // namespace

// Opens a decompression and leaves it ready for the first strip. The order follows libjpeg's
// states: create, attach the source, read the header, choose the output colour space and memory
// limit, then start. On success the id in *pbyId stays claimed until jpgLibJPEGDecoderFinish, a
// reset or a failing call releases it.
int64_t jpgLibJPEGDecoderInitialize(uint8_t *pbyId, const uint8_t *pbyJFIF, uint64_t ulJFIFSize,
                                    int64_t lChannelSeq, int64_t *plBitsPerPixel, int64_t *plWidth,
                                    int64_t *plHeight, int64_t *plResolutionX, int64_t *plResolutionY,
                                    int64_t *pStatus) {
    QXLOG(QXLOG_L2, "In: pbyJFIF=%p, ulJFIFSize=%u, lChannelSeq=%d\n", static_cast<const void *>(pbyJFIF),
          static_cast<unsigned>(ulJFIFSize), static_cast<int>(lChannelSeq));
    int64_t refused = 0;
    if (!LibraryLoaded(__func__, pStatus, &refused)) return refused;
    if (pbyJFIF == nullptr || ulJFIFSize == 0 || ulJFIFSize > QX_MAX_BLOCK) {
        QXLOG(QXLOG_L1, "Error!!Bad value: pbyJFIF=%p, ulJFIFSize=%u\n", static_cast<const void *>(pbyJFIF),
              static_cast<unsigned>(ulJFIFSize));
        return Refuse(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }
    // The arguments are tested before CheckedSlot because IdUse::Start releases a non-zero id: a
    // bad stream pointer, size or sequence is refused while the caller's earlier decompression is
    // still open.
    if (lChannelSeq >= 6 || lChannelSeq < 0) {
        QXLOG(QXLOG_L1, "Error!!Bad value: lChannelSeq=%d\n", static_cast<int>(lChannelSeq));
        return Refuse(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }
    LibJpegSlot *slot = CheckedSlot(__func__, pbyId, SlotKind::Decompression, IdUse::Start, pStatus, &refused);
    if (slot == nullptr) return refused;
    LibJpegSlot &s = *slot;
    const int id = *pbyId;
    int64_t msg = 0, status = 0;
    QXLOG(QXLOG_L2, "Set variables: Id=%d\n", id);
    ReleaseBuffers(s);
    s.lljChannelSeq = s.lljImagePosY = 0;
    s.kind = SlotKind::Decompression;
    memset(s.text, 0, sizeof s.text);
    s.msg = s.status = 0;
    // The error exit lands here for every libjpeg call below. The codes are taken from the slot,
    // since locals changed after setjmp have no reliable value after the jump, and the slot's pair
    // is cleared so that the failure is not picked up a second time.
    if (setjmp(s.errD.jump) != 0) {
        msg = s.msg;
        status = s.status;
        s.msg = s.status = 0;
        QXLOG(QXLOG_L1, "Error!!Illegal image Id: byId=%d\n", id);
        return Finish(pbyId, msg, status, pStatus);
    }
    QXLOG(QXLOG_L7, "Set LibJPEG_jpeg_std_error()\n");
    SetupErrors(s.errD, id, SlotKind::Decompression);
    // The error manager must be in place before CreateDecompress, which already reports through
    // it, for instance when the version or structure size passed does not match the loaded
    // library.
    s.ljJDS.err = &s.errD.pub;
    QXLOG(QXLOG_L7, "Set LibJPEG_jpeg_CreateDecompress()\n");
    Lib.CreateDecompress(&s.ljJDS, kLibVersion, sizeof(struct jpeg_decompress_struct));
    if (!Check(s, id, msg, status)) return Finish(pbyId, msg, status, pStatus);
    QXLOG(QXLOG_L2, "Set image buffer\n");
    // libjpeg's memory source keeps the pointer instead of copying the data, and the strips are
    // decoded in later calls. The slot's own copy lets the caller free or reuse pbyJFIF as soon as
    // this call returns.
    s.ownBuffer = static_cast<unsigned char *>(AllocateMemoryInternal(nullptr, static_cast<size_t>(ulJFIFSize), 0));
    if (s.ownBuffer == nullptr) return Finish(pbyId, ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
    memcpy(s.ownBuffer, pbyJFIF, static_cast<size_t>(ulJFIFSize));
    s.memBuffer = s.ownBuffer;
    s.memSize = static_cast<unsigned long>(ulJFIFSize);
    QXLOG(QXLOG_L2, "Set LibJPEG_jpeg_mem_src()\n");
    Lib.mem_src(&s.ljJDS, s.memBuffer, s.memSize);
    if (!Check(s, id, msg, status)) return Finish(pbyId, msg, status, pStatus);
    QXLOG(QXLOG_L2, "Set LibJPEG_jpeg_read_header()\n");
    // With TRUE, a stream that holds only tables is a libjpeg error and leaves through the setjmp
    // above; this branch takes a return other than JPEG_HEADER_OK.
    if (Lib.read_header(&s.ljJDS, TRUE) != JPEG_HEADER_OK) {
        QXLOG(QXLOG_L1, "Error!!Wrong jpeg format.\n");
        return Finish(pbyId, ERR_NODATA, QS_ILLEGALDATA, pStatus);
    }
    if (!Check(s, id, msg, status)) return Finish(pbyId, msg, status, pStatus);
    // read_header fills in a default output colour space, so the choice has to be made after it
    // and before start_decompress, which sets up the conversion from it.
    const int comps = s.ljJDS.num_components;
    if (comps == 1) {
        s.ljJDS.out_color_space = JCS_GRAYSCALE;
    } else if (comps == 3 || comps == 4) {
        s.ljJDS.out_color_space = JCS_RGB;
    } else {
        QXLOG(QXLOG_L1, "Error!!Unsupported jpeg format.\n");
        return Finish(pbyId, ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, pStatus);
    }
    // The frame must fit one block of the library at the widest pixel the
    // bridge writes (four bytes), as for the own codec; checked before
    // libjpeg sizes its buffers for it, so a small stream that declares a
    // huge frame allocates nothing.
    const auto frameBytes = qxMulSize(static_cast<size_t>(s.ljJDS.image_width), comps == 1 ? 1 : 4,
                                      static_cast<size_t>(s.ljJDS.image_height));
    // An empty product is treated like one that is too large. A colour frame of 4000 x 3000 counts
    // as 48,000,000 bytes, a gray one as 12,000,000, whatever sequence the caller asked for.
    if (!frameBytes || *frameBytes > QX_MAX_BLOCK) {
        QXLOG(QXLOG_L1, "Error!!Wrong jpeg image size.\n");
        return Finish(pbyId, ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
    }
    // Must precede start_decompress, which is where libjpeg allocates the whole-frame coefficient
    // buffers that the limit is for.
    if (s.ljJDS.mem != nullptr) s.ljJDS.mem->max_memory_to_use = kLibJpegMemoryLimit;
    QXLOG(QXLOG_L2, "LibJPEG_jpeg_start_decompress: Id=%d\n", id);
    if (!Lib.start_decompress(&s.ljJDS)) {
        QXLOG(QXLOG_L1, "Error!!Wrong jpeg format.\n");
        return Finish(pbyId, ERR_NODATA, QS_ILLEGALDATA, pStatus);
    }
    if (!Check(s, id, msg, status)) return Finish(pbyId, msg, status, pStatus);
    QXLOG(QXLOG_L2, "Check image info: Id=%d\n", id);
    // The strip code handles samples as single bytes, so no other precision may get past this
    // point.
    if (s.ljJDS.data_precision != 8) {
        QXLOG(QXLOG_L1, "Error!!Unsupported jpeg format.\n");
        return Finish(pbyId, ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, pStatus);
    }
    if (s.ljJDS.output_width == 0 || s.ljJDS.output_height == 0) {
        QXLOG(QXLOG_L1, "Error!!Wrong jpeg image size.\n");
        return Finish(pbyId, ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }
    QXLOG(QXLOG_L2, "Output information: Id=%d\n", id);
    // The requested sequence is matched to the stream: gray output takes 0 whatever was asked, and
    // colour output never keeps 0. A colour stream opened with 0 is therefore stored as sequence 1
    // and reported with 24 bits.
    int64_t seq = lChannelSeq;
    if (s.ljJDS.output_components == 1) seq = 0;
    else if (seq == 0) seq = 1;
    s.lljChannelSeq = seq;
    if (!ReportFacts(__func__, s, plBitsPerPixel, plWidth, plHeight, plResolutionX, plResolutionY))
        return Finish(pbyId, ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, pStatus);
    QXLOG(QXLOG_L3, "Out: pbyId[0]=%d\n", id);
    return Finish(pbyId, msg, status, pStatus);
}

// Decodes the next lines of an open image into *pbyBuffer, converting them line by line. The
// position lives in the slot, so successive calls continue down the page, but each call fills the
// block from its start. The number of lines delivered is not returned; the caller derives it from
// the height and its own requests.
int64_t jpgLibJPEGDecoderReadStrip(uint8_t *pbyId, uint8_t **pbyBuffer, int64_t lLinesNum, int64_t lBytesPerLine,
                                   int64_t *pStatus) {
    QXLOG(QXLOG_L2, "In: lLinesNum=%d, lBytesPerLine=%d\n", static_cast<int>(lLinesNum),
          static_cast<int>(lBytesPerLine));
    // This refusal comes before the id is looked at and leaves the decompression open, whereas the
    // stride test further down ends through Finish and costs the caller the id.
    if (pbyBuffer == nullptr || lBytesPerLine < 1) {
        QXLOG(QXLOG_L1, "Error!!Bad value: pbyBuffer=%p, lBytesPerLine=%d\n", static_cast<void *>(pbyBuffer),
              static_cast<int>(lBytesPerLine));
        return Refuse(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }
    int64_t refused = 0;
    if (!LibraryLoaded(__func__, pStatus, &refused)) return refused;
    LibJpegSlot *slot = CheckedSlot(__func__, pbyId, SlotKind::Decompression, IdUse::Continue, pStatus, &refused);
    if (slot == nullptr) return refused;
    LibJpegSlot &s = *slot;
    const int id = *pbyId;
    QXLOG(QXLOG_L2, "Set variables: Id=%d\n", id);
    const int64_t height = s.ljJDS.output_height, width = s.ljJDS.output_width;
    int64_t lines = lLinesNum;
    // A count of 0 or less means the whole image, but only before the first line has been read;
    // later it means no lines. Requests are cut to what remains: at position 960 of 1000, asking
    // for 128 gives 40.
    if (lines <= 0 && s.lljImagePosY == 0) lines = height;
    if (lines > height - s.lljImagePosY) lines = height - s.lljImagePosY;
    if (lines < 0) lines = 0;
    const int64_t seq = s.lljChannelSeq;
    int64_t msg = 0, status = 0;
    if (seq >= 6) {
        QXLOG(QXLOG_L1, "Error!!Unsupported image: lljChannelSeq[byId]=%d\n", static_cast<int>(seq));
        return Finish(pbyId, ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, pStatus);
    }
    // The conversion below reads red, green and blue triples, so every sequence but gray needs
    // exactly three components from libjpeg.
    if (seq != 0 && s.ljJDS.output_components != 3) {
        QXLOG(QXLOG_L1, "Error!!Unsupported image: lBitsPerPixel=%d\n", 8);
        return Finish(pbyId, ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, pStatus);
    }
    const int64_t outPixel = seq == 0 ? 1 : ((seq == 1 || seq == 3) ? 3 : 4);
    // The stride must hold the pixels of one line: at width 100, sequence 0 needs 100 bytes and
    // sequence 4 needs 400. Larger strides are accepted.
    if (lBytesPerLine < width * outPixel) {
        QXLOG(QXLOG_L1, "Error!!Bad value: lBytesPerLine=%d\n", static_cast<int>(lBytesPerLine));
        return Finish(pbyId, ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }
    QXLOG(QXLOG_L2, "DecoderReadStrip: Id=%d\n", id);
    // Once all lines are read, further calls succeed without touching the caller's buffer.
    if (lines == 0) return Finish(pbyId, 0, 0, pStatus);
    const auto bytes = qxMulSize(static_cast<size_t>(lines), static_cast<size_t>(lBytesPerLine));
    // A caller's block is reused when it is large enough, else grown.
    auto *out = bytes && *bytes <= QX_MAX_BLOCK ? static_cast<uint8_t *>(AllocateMemory(*pbyBuffer, *bytes, 0)) : nullptr;
    // On failure *pbyBuffer keeps its old value. On success it is updated before any decoding,
    // because the block may have moved, so the caller holds the current block even when a later
    // step fails.
    if (out == nullptr) return Finish(pbyId, ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
    *pbyBuffer = out;
    // A raw block, not a QXBlock: libjpeg's error exit longjmps back to the
    // setjmp below, which skips destructors, so both paths free it by hand.
    unsigned char *volatile row = nullptr;
    if (seq >= 2) {
        row = static_cast<unsigned char *>(AllocateMemoryInternal(nullptr, static_cast<size_t>(width) * 3, 0));
        if (row == nullptr) return Finish(pbyId, ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
    }
    // The jump point saved by Initialize died when that call returned, so this call needs its own.
    // It is set after the row allocation so that the error path sees the pointer it has to free.
    if (setjmp(s.errD.jump) != 0) {
        FreeMemoryInternal(row);
        msg = s.msg;
        status = s.status;
        s.msg = s.status = 0;
        QXLOG(QXLOG_L1, "Error!!Illegal image Id: byId=%d\n", id);
        return Finish(pbyId, msg, status, pStatus);
    }
    for (int64_t l = 0; l < lines; ++l) {
        uint8_t *dst = out + l * lBytesPerLine;
        JSAMPROW rp = seq >= 2 ? row : dst;
        // A line that does not come ends the strip with a status only: msg stays 0, the position
        // does not advance, and the lines already converted remain in the caller's block.
        if (Lib.read_scanlines(&s.ljJDS, &rp, 1) != 1) {
            QXLOG(QXLOG_L1, "Warning!!Wrong jpeg length.\n");
            status = QS_ILLEGALDATA;
            break;
        }
        // Counted before Check, because libjpeg has moved past the line even if a failure was
        // recorded; Finish later relies on this count.
        ++s.lljImagePosY;
        if (!Check(s, id, msg, status)) break;
        if (seq >= 2) {
            int ro = 0, go = 1, bo = 2, zo = 3;
            // The offsets say where red, green, blue and the zero byte go. Red 10, green 20, blue
            // 30 is stored as 30, 20, 10, 0 for sequence 4 and as 0, 10, 20, 30 for sequence 5.
            if (seq == 4) ro = 2, go = 1, bo = 0, zo = 3;
            if (seq == 5) ro = 1, go = 2, bo = 3, zo = 0;
            const unsigned char *p = row;
            for (int64_t x = 0; x < width; ++x, p += 3, dst += 4) {
                dst[ro] = p[0];
                dst[go] = p[1];
                dst[bo] = p[2];
                dst[zo] = 0;
            }
        } else if (seq == 3) {
            for (int64_t x = 0; x < width; ++x, dst += 3) {
                const uint8_t r = dst[0];
                dst[0] = dst[2];
                dst[2] = r;
            }
        }
    }
    FreeMemoryInternal(row);
    QXLOG(QXLOG_L3, "Out: pbyId[0]=%d\n", id);
    return Finish(pbyId, msg, status, pStatus);
}

// Ends a decompression and clears the caller's id. It may be called before all lines are read;
// libjpeg's own finish step is then skipped and the slot is only reset.
int64_t jpgLibJPEGDecoderFinish(uint8_t *pbyId, int64_t *pStatus) {
    if (pbyId != nullptr)
        QXLOG(QXLOG_L2, "In: pbyId[0]=%d\n", *pbyId);
    else
        QXLOG(QXLOG_L2, "In\n");
    int64_t refused = 0;
    if (pbyId != nullptr && !LibraryLoaded(__func__, pStatus, &refused)) return refused;
    LibJpegSlot *slot = CheckedSlot(__func__, pbyId, SlotKind::Decompression, IdUse::End, pStatus, &refused);
    if (slot == nullptr) return refused;
    LibJpegSlot &s = *slot;
    const int id = *pbyId;
    int64_t msg = 0, status = 0;
    QXLOG(QXLOG_L2, "Finish decompression: Id=%d\n", id);
    if (setjmp(s.errD.jump) != 0) {
        msg = s.msg;
        status = s.status;
        s.msg = s.status = 0;
        QXLOG(QXLOG_L1, "Error!!Illegal image Id: byId=%d\n", id);
        return Finish(pbyId, msg, status, pStatus);
    }
    // The slot's line count decides, so an image cut short by a missing line also takes the path
    // without finish_decompress.
    if (s.lljImagePosY >= static_cast<int64_t>(s.ljJDS.output_height)) {
        if (!Lib.finish_decompress(&s.ljJDS)) {
            QXLOG(QXLOG_L1, "Error!!Illegal image Id address: pbyId=%p\n", static_cast<void *>(pbyId));
            return Finish(pbyId, ERR_UNKNOWN, QS_PROCESSFAILED, pStatus);
        }
        if (!Check(s, id, msg, status)) return Finish(pbyId, msg, status, pStatus);
    }
    // A decompression ended early is destroyed without finishing (libjpeg
    // refuses to finish with lines still unread); the reset destroys it.
    QXLOG(QXLOG_L3, "Out: pbyId[0]=%d\n", id);
    // The reset comes last because it gives up the slot that s refers to. The result is held in
    // locals, and the call returns directly instead of through Finish, as no id is left to
    // release.
    jpgReset(pbyId, 0);
    *pbyId = 0;
    QXLOG(QXLOG_L3, "Out: lOut=%d, lStatus=%d\n", static_cast<int>(msg), static_cast<int>(status));
    if (pStatus) *pStatus = status;
    return msg;
}

// Reports an image in one of two ways. With id 0 it opens the given stream in a temporary slot;
// with an open id it reads the slot's facts and ignores pbyJFIF and ulJFIFSize.
int64_t jpgLibJPEGDecoderGetImageInfo(uint8_t *pbyId, const uint8_t *pbyJFIF, uint64_t ulJFIFSize,
                                      int64_t *plBitsPerPixel, int64_t *plWidth, int64_t *plHeight,
                                      int64_t *plResolutionX, int64_t *plResolutionY, int64_t *pStatus) {
    if (pbyId == nullptr) {
        QXLOG(QXLOG_L1, "Error!!Illegal image Id address: pbyId=%p\n", static_cast<void *>(pbyId));
        return Refuse(ERR_UNKNOWN, QS_PROCESSFAILED, pStatus);
    }
    if (*pbyId == 0) {
        uint8_t tmp = 0;
        // Sequence 0 makes the stream decide the depth: 8 bits for gray, 24 for colour. The local
        // id keeps the caller's *pbyId at 0.
        const int64_t msg = jpgLibJPEGDecoderInitialize(&tmp, pbyJFIF, ulJFIFSize, 0, plBitsPerPixel, plWidth,
                                                        plHeight, plResolutionX, plResolutionY, pStatus);
        // A successful Initialize leaves its slot claimed, so it is released here; otherwise each
        // query would use up an id.
        if (tmp != 0) jpgReset(&tmp, 0);
        return msg;
    }
    const int id = *pbyId;
    // The range test must come first, as it guards the index into Slots. The kind is tested
    // because compressions share the same slots and have no open decompression to report.
    if (!ValidId(id) || Slots[id].kind != SlotKind::Decompression) {
        QXLOG(QXLOG_L1, "Error!!Illegal image Id: byId=%d\n", id);
        return Refuse(ERR_UNKNOWN, QS_PROCESSFAILED, pStatus);
    }
    const LibJpegSlot &s = Slots[id];
    if (s.ljJDS.data_precision != 8) {
        QXLOG(QXLOG_L1, "Error!!Unsupported jpeg format.\n");
        return Refuse(ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, pStatus);
    }
    // The depth reflects the sequence chosen at Initialize: a colour stream opened with sequence 2
    // reports 32 bits here, but 24 when queried with id 0.
    if (!ReportFacts(__func__, s, plBitsPerPixel, plWidth, plHeight, plResolutionX, plResolutionY))
        return Refuse(ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, pStatus);
    // Used here as the plain success exit: it is given no id, so the decompression stays open for
    // further strips.
    return Refuse(0, 0, pStatus);
}
