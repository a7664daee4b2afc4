/*
 * JPGJpeg.cpp - the JPEG front end and the module's common services.
 *
 * The map of the codec's internal results to message and status codes, the
 * use-libjpeg switch, the JPEG lock (the own codec's id table is guarded by
 * the library's global lock), the empty hooks of the JPEG exports, and the
 * five front-end calls over the own baseline codec: whole-image encoding,
 * whole or strip-wise decoding under an image id, the facts of a stream,
 * and writing and reading the EXIF Software and Artist texts.
 */

#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "core/QXGlobal.h"
#include "jpeg/JPGCodec.h"
#include "core/QXLock.h"
#include "jpeg/jpeg.h"
#include "jpeg/JPGPrivate.h"

static constexpr const char kLogSource[] = "JPGJpeg";

namespace {
// Created by jpgInitLock and destroyed by jpgDestroyLock, so jpgLock and jpgUnlock belong between
// those two calls.
QXFlaggedMutex JpegMutex;
// Starts at 1 and can only drop to 0; nothing here sets it back.
int32_t RunLibJpeg = 1;
constexpr uint64_t kStreamReserve = 0x400000;   // room beyond a stream handed to the caller
}  // namespace

/* ---- Result map, switch, locks, hooks ------------------------------------- */

int64_t jpgMsgToStatus(int64_t code, int64_t *pStatus) {
    // Both values start at 0, so a code of 0 or above gives message 0 and status 0. For example,
    // -9 gives ERR_LOWMEMORY with QS_LOWMEMORY.
    int64_t msg = 0, status = 0;
    switch (code) {
    case -2: msg = ERR_BADVALUE; status = QS_ILLEGALDATA; break;
    case -3: msg = ERR_PROCESSFAILED; status = QS_PROCESSFAILED; break;
    case -4: msg = ERR_NOTSUPPORT; status = QS_ILLEGALDATA; break;
    case -6: msg = ERR_NODATA; status = QS_PROCESSFAILED; break;
    case -9: msg = ERR_LOWMEMORY; status = QS_LOWMEMORY; break;
    case -10: msg = ERR_BADVALUE; status = QS_BADPOINTER; break;
    // The one listed code with message 0: callers that test the message go on as after success,
    // and only the status tells of the bad data.
    case -301: msg = 0; status = QS_ILLEGALDATA; break;
    case -302: msg = ERR_NODATA; status = QS_ILLEGALDATA; break;
    default:
        // Negative codes not listed above still have to fail, so they share one general message.
        if (code < 0) {
            msg = ERR_UNKNOWN;
            status = QS_ILLEGALDATA;
        }
        break;
    }
    // Written on success too, so in a chain of calls the status is that of the last one made.
    if (pStatus) *pStatus = status;
    return msg;
}

int32_t jpgDoRunLibJPEG(int64_t switchOff) {
    // An argument of 0 only asks for the current setting. Once the switch is off, later calls
    // return here, so the warning is logged a single time.
    if (RunLibJpeg == 0 || switchOff == 0) return RunLibJpeg;
    QXLOG(QXLOG_L1, "Warning!!LibJPEG throws exception.\n");
    RunLibJpeg = 0;
    return 0;
}

void jpgLock(int64_t skip) {
    // A nonzero `skip` leaves the mutex alone. The matching jpgUnlock needs the same value, or the
    // mutex would stay held or be released without having been taken.
    if (skip == 0) JpegMutex.lock();
}

void jpgUnlock(int64_t skip) {
    if (skip == 0) JpegMutex.unlock(JpegMutex.created);
}

void jpgInitLock() {
    InitGlobalLock();
    JpegMutex.create();
}

void jpgDestroyLock() {
    // Taken down in the reverse order of jpgInitLock.
    JpegMutex.destroy();
    DestroyGlobalLock();
}

void jpgLockGlobal() { LockGlobalMutex(); }
void jpgUnlockGlobal() { UnlockGlobalMutex(); }

void jpgEncoderEnterHook() {}
void jpgDecoderEnterHook() {}
void jpgCropEnterHook() {}
void jpgEncoderResetHook() {}
void jpgDecoderResetHook() {}
void jpgCropResetHook() {}

/* ---- Front end -------------------------------------------------------------------- */

int64_t jpgEncoder(const uint8_t *pImage, uint8_t **pJFIF, int64_t lCompactMode, int64_t lQuality,
                   int64_t lBitsPerPixel, int64_t lChannelSeq, int64_t lWidth, int64_t lHeight,
                   int64_t lBytesPerLine, int64_t lXResolution, int64_t lYResolution, uint64_t *pulJFIFSize,
                   int64_t *pStatus) {
    // Encoding takes three codec calls on one id: QXJPGJpegEncoder sets it up, QXJPGWriteImage
    // takes the pixels and reports the stream length, and QXJPGReadJFIF fetches the stream. The
    // output block is allocated between the last two, since its size is known only then.
    QXLOG(QXLOG_L2, "In: pImage=%p, pJFIF=%p, lQuality=0x%X, lBitsPerPixel=%d, lChannelSeq=%d\n",
          static_cast<const void *>(pImage), static_cast<void *>(pJFIF), static_cast<unsigned>(lQuality),
          static_cast<int>(lBitsPerPixel), static_cast<int>(lChannelSeq));
    QXLOG(QXLOG_L2, "In: lWidth=%d, lHeight=%d, lBytesPerLine=%d\n", static_cast<int>(lWidth),
          static_cast<int>(lHeight), static_cast<int>(lBytesPerLine));
    int32_t id = 0;
    uint64_t length = 0;
    int64_t status = 0;
    int32_t quality = 0, sampling = 0;
    // One byte carries both settings; a sampling of 255 coming out of it is rejected further down.
    jpgDecodeQualityByte(lQuality, &quality, &sampling);
    // Only channel sequences 0 to 5 are accepted, even for grey images, where the value is not
    // used afterwards.
    if (lChannelSeq >= 6 || lChannelSeq < 0) {
        if (pStatus) *pStatus = QS_MODEUNSUPPORTED;
        return ERR_NOTSUPPORT;
    }
    if (pulJFIFSize == nullptr) {
        QXLOG(QXLOG_L1, "Error!!Bad value\n");
        return ERR_BADVALUE;
    }
    int64_t msg = 0;
    if (pImage == nullptr || pJFIF == nullptr) {
        QXLOG(QXLOG_L1, "Error!!Bad value: pImage=%p, pJFIF=%p\n", static_cast<const void *>(pImage),
              static_cast<void *>(pJFIF));
        msg = ERR_BADVALUE;
        status = QS_BADPOINTER;
    } else if (lWidth < 1 || lHeight < 1 || lBytesPerLine < (lBitsPerPixel * lWidth) / 8) {
        // A line has to hold all its pixels: 24 bits and a width of 100 need at least 300 bytes. A
        // larger lBytesPerLine is accepted.
        QXLOG(QXLOG_L1, "Error!!Bad value: lWidth=%d, lHeight=%d, lBytesPerLine=%d\n", static_cast<int>(lWidth),
              static_cast<int>(lHeight), static_cast<int>(lBytesPerLine));
        msg = ERR_BADVALUE;
        status = QS_ILLEGALDATA;
    } else if (sampling == 255) {
        QXLOG(QXLOG_L1, "Error!!Bad value: lQXJpgSampling=%d, lQXQuality=%d\n", 255, quality);
        msg = ERR_BADVALUE;
        status = QS_ILLEGALDATA;
    } else if (lBitsPerPixel != 8 && lBitsPerPixel != 24 && lBitsPerPixel != 32) {
        QXLOG(QXLOG_L1, "Error!!Bad value: lBitsPerPixel=%d\n", static_cast<int>(lBitsPerPixel));
        msg = ERR_NOTSUPPORT;
        status = QS_MODEUNSUPPORTED;
    } else {
        // Grey pixels have no channel order, so whatever the caller passed is replaced by 0.
        const int64_t seq = lBitsPerPixel == 8 ? 0 : lChannelSeq;
        msg = jpgMsgToStatus(QXJPGJpegEncoder(&id, lCompactMode > 0 ? 1 : 0, sampling, quality, lBitsPerPixel, seq,
                                              lWidth, lHeight, lXResolution, lYResolution),
                             &status);
        if (msg >= 0) msg = jpgMsgToStatus(QXJPGWriteImage(&id, pImage, lBytesPerLine, &length), &status);
        // An empty stream counts as a failure even if the codec reported success, so that success
        // comes with a nonzero length.
        if (msg >= 0 && length == 0) {
            msg = ERR_UNKNOWN;
            status = QS_ILLEGALDATA;
        }
        if (msg >= 0) {
            // A caller's block is reused when it is large enough, else grown.
            const bool hadBuffer = *pJFIF != nullptr;
            // Asks for 4 MiB more than the stream needs. If this fails, `*pJFIF` still holds the
            // caller's old pointer.
            auto *out = static_cast<uint8_t *>(AllocateMemory(*pJFIF, length + kStreamReserve, 0));
            if (out == nullptr) {
                QXLOG(QXLOG_L1, "Error!!MSGOut: %d, Allocate size: %d\n", static_cast<int>(ERR_LOWMEMORY),
                      static_cast<int>(length + kStreamReserve));
                msg = ERR_LOWMEMORY;
                status = QS_LOWMEMORY;
            } else {
                *pJFIF = out;
                msg = jpgMsgToStatus(QXJPGReadJFIF(&id, out, length), &status);
                // A block that the caller brought along is not freed here; `*pJFIF` already names
                // its current address, which may differ from the one passed in.
                if (msg < 0 && !hadBuffer) {
                    FreeMemory(out);
                    *pJFIF = nullptr;
                }
            }
        }
        // Failures report a length of 0, whatever the codec had stored before.
        if (msg < 0) length = 0;
    }
    *pulJFIFSize = length;
    QXLOG(QXLOG_L2, "Out: *pulJFIFSize=%ld\n", static_cast<long>(length));
    // Runs on success and failure alike, because the id lives no longer than this call.
    QXJPGResetJpeg(&id);
    if (pStatus) *pStatus = status;
    return msg;
}

int64_t jpgDecoder(uint8_t *pbyImageId, const uint8_t *pJFIF, uint8_t **pImage, uint64_t ulJFIFSize, int64_t lPosY,
                   int64_t lStripLines, int64_t lRGBChannelSeq, int64_t *plBitsPerPixel, int64_t *plWidth,
                   int64_t *plHeight, int64_t *plBytesPerLine, int64_t *plXResolution, int64_t *plYResolution,
                   int64_t *pStatus) {
    // For strip-wise decoding the first call has lPosY 0 and the later ones pass back the same
    // `*pbyImageId`. pJFIF and ulJFIFSize must be valid in every call, although the codec is given
    // the stream only in the first.
    QXLOG(QXLOG_L2, "In: pJFIF=%p, ulJFIFSize=%lu, lPosY=%d, lStripLines=%d, lRGBChannelSeq=%d\n",
          static_cast<const void *>(pJFIF), static_cast<unsigned long>(ulJFIFSize), static_cast<int>(lPosY),
          static_cast<int>(lStripLines), static_cast<int>(lRGBChannelSeq));
    int64_t bpp = 0, width = 0, height = 0, xres = 0, yres = 0, status = 0;
    if (pbyImageId == nullptr) {
        if (pStatus) *pStatus = QS_BADPOINTER;
        return ERR_BADVALUE;
    }
    // The caller keeps the id in a single byte; the codec works on this wider copy, which is
    // stored back at the end.
    int32_t id = *pbyImageId;
    QXLOG(QXLOG_L2, "In: pbyImageId[0]=%d\n", id);
    int64_t msg = 0;
    int64_t outBpp = 0, bpl = 0;
    if (pJFIF == nullptr || pImage == nullptr || plBitsPerPixel == nullptr || plWidth == nullptr ||
        plHeight == nullptr || plBytesPerLine == nullptr) {
        QXLOG(QXLOG_L1, "Error!!ID=%d, Bad value: pJFIF=%p, pImage=%p\n", id, static_cast<const void *>(pJFIF),
              static_cast<void *>(pImage));
        QXLOG(QXLOG_L1, "Error!!ID=%d, Bad value: plBitsPerPixel=%p, plWidth=%p\n", id,
              static_cast<void *>(plBitsPerPixel), static_cast<void *>(plWidth));
        QXLOG(QXLOG_L1, "Error!!ID=%d, Bad value: plHeight=%p, plBytesPerLine=%p\n", id,
              static_cast<void *>(plHeight), static_cast<void *>(plBytesPerLine));
        if (pStatus) *pStatus = QS_BADPOINTER;
        return ERR_BADVALUE;
    }
    if (ulJFIFSize == 0 || lPosY < 0 || lStripLines < 0) {
        QXLOG(QXLOG_L1, "Error!!ID=%d, Bad value: ulJFIFSize=%d, lPosY=%d\n", id, static_cast<int>(ulJFIFSize),
              static_cast<int>(lPosY));
        QXLOG(QXLOG_L1, "Error!!ID=%d, Bad value: lStripLines=%d\n", id, static_cast<int>(lStripLines));
        if (pStatus) *pStatus = QS_ILLEGALDATA;
        return ERR_BADVALUE;
    }
    if (lPosY == 0)
        msg = jpgMsgToStatus(QXJPGWriteJFIF(&id, pJFIF, ulJFIFSize, 0, &bpp, &width, &height, &xres, &yres, nullptr,
                                            nullptr, nullptr, nullptr, nullptr),
                             &status);
    else
        msg = jpgMsgToStatus(QXJPGGetJFIFInfo(&id, &bpp, &width, &height, &xres, &yres, nullptr, nullptr, nullptr,
                                              nullptr, nullptr),
                             &status);
    int64_t seq = 0;
    if (msg >= 0) {
        if (bpp == 8) {
            outBpp = 8;
            seq = 0;
        } else if (bpp == 24) {
            // Sequences 2, 4 and 5 produce four bytes per pixel. Of the others only 3 is passed
            // on, and every remaining value is treated as 1, so an unknown sequence is no error.
            if (lRGBChannelSeq == 2 || lRGBChannelSeq == 4 || lRGBChannelSeq == 5) {
                outBpp = 32;
                seq = lRGBChannelSeq;
            } else {
                outBpp = 24;
                seq = lRGBChannelSeq == 3 ? 3 : 1;
            }
        }
        // outBpp is still 0 when the codec reported a depth other than 8 or 24, which ends the
        // call here together with sizes outside 1 to 65535.
        if (outBpp == 0 || width < 1 || width > 65535 || height < 1 || height > 65535) {
            QXLOG(QXLOG_L1, "Error!!ID=%d, Wrong Jpeg calling sequence.\n", id);
            msg = ERR_NODATA;
            status = QS_PROCESSFAILED;
        }
        // Lines are packed to whole bytes with no further alignment: 24 bits and a width of 101
        // give 303 bytes.
        bpl = (outBpp * width + 7) / 8;
    }
    // A position at or below the bottom edge decodes nothing, yet the call succeeds and still
    // returns the image facts.
    if (msg >= 0 && lPosY < height) {
        int64_t lines;
        bool ok = true;
        if (lStripLines == 0 || lStripLines >= height) {
            lines = height;
            ok = lPosY == 0;
        } else {
            lines = lStripLines;
            // Strips have to be multiples of 16 lines, except one that reaches the bottom. With
            // height 100 and strips of 48 the calls start at 0, 48 and 96, and the last one is
            // shortened to 4 lines below.
            ok = lStripLines % 16 == 0 || lPosY + lStripLines >= height;
        }
        if (lPosY + lines > height) lines = height - lPosY;
        if (!ok) {
            QXLOG(QXLOG_L1, "Error!!ID=%d, Wrong Jpeg decoding lines: lPosY=%d, lStripLines=%d\n", id,
                  static_cast<int>(lPosY), static_cast<int>(lStripLines));
            msg = ERR_BADVALUE;
            status = QS_ILLEGALDATA;
        } else {
            // The product is checked before use; without a usable size, or above QX_MAX_BLOCK,
            // `out` stays null and the call ends as out of memory.
            const auto bytes = qxMulSize(static_cast<size_t>(lines), static_cast<size_t>(bpl));
            const bool hadBuffer = *pImage != nullptr;
            uint8_t *out = nullptr;
            if (bytes && *bytes <= QX_MAX_BLOCK) out = static_cast<uint8_t *>(AllocateMemory(*pImage, *bytes, 0));
            if (out == nullptr) {
                QXLOG(QXLOG_L1, "Error!!ID=%d, MSGOut: %d, Allocate size: %d\n", id, static_cast<int>(ERR_LOWMEMORY),
                      bytes ? static_cast<int>(*bytes) : -1);
                msg = ERR_LOWMEMORY;
                status = QS_LOWMEMORY;
            } else {
                *pImage = out;
                msg = jpgMsgToStatus(QXJPGJpegDecoderStrip(&id, out, outBpp, seq, lPosY, lines, bpl), &status);
                // Only a block allocated by this call is freed; the caller's own block stays in
                // `*pImage`.
                if (msg < 0 && !hadBuffer) {
                    FreeMemory(out);
                    *pImage = nullptr;
                }
                // The strip that reaches the bottom releases the coder, so a caller that decodes
                // to the end has no closing call to make. One that stops earlier leaves the id
                // open.
                if (lPosY + lines >= height) QXJPGResetJpeg(&id);
            }
        }
    }
    // The caller's variables are written only on success; after a failure they keep their old
    // values.
    if (msg >= 0) {
        *plBitsPerPixel = outBpp;
        *plWidth = width;
        *plHeight = height;
        *plBytesPerLine = bpl;
        if (plXResolution) *plXResolution = xres;
        if (plYResolution) *plYResolution = yres;
        QXLOG(QXLOG_L2, "Out: *plBitsPerPixel=%d\n", static_cast<int>(outBpp));
        QXLOG(QXLOG_L2, "Out: *plWidth=%d\n", static_cast<int>(width));
        QXLOG(QXLOG_L2, "Out: *plHeight=%d\n", static_cast<int>(height));
    }
    // A failed decoding releases its own id; an id that names no own coder
    // (another coding's, e.g. the bridge's) is left as it was.
    if (msg != 0 && jpgCoderOfId(id) != nullptr) QXJPGResetJpeg(&id);
    *pbyImageId = static_cast<uint8_t>(id < 1 ? 0 : id);
    if (pStatus) *pStatus = status;
    return msg;
}

int64_t jpgGetJFIFImageInfo(const uint8_t *pJFIF, uint64_t ulJFIFSize, int64_t *plBitsPerPixel, int64_t *plWidth,
                            int64_t *plHeight, int64_t *plXResolution, int64_t *plYResolution, int64_t *plMCUCount,
                            int64_t *plStripCount, int64_t *plStripMCUCount, int64_t *plMCUWidth,
                            int64_t *plMCUHeight, int64_t *pStatus) {
    // f[i] and outs[i] belong together, and the argument order of the codec call below has to
    // match both.
    int64_t f[10] = {};
    int64_t *outs[10] = {plBitsPerPixel, plWidth,    plHeight,        plXResolution, plYResolution,
                         plMCUCount,     plStripCount, plStripMCUCount, plMCUWidth,    plMCUHeight};
    int64_t status = 0, msg;
    if (pJFIF == nullptr) {
        QXLOG(QXLOG_L1, "Error!!ID=0, Bad value: pJFIF=%p\n", static_cast<const void *>(pJFIF));
        msg = ERR_BADVALUE;
        status = QS_BADPOINTER;
    } else if (ulJFIFSize == 0) {
        QXLOG(QXLOG_L1, "Error!!ID=0, Bad value: ulJFIFSize=%d\n", 0);
        msg = ERR_BADVALUE;
        status = QS_ILLEGALDATA;
    } else {
        // Passes no image id, so the caller has nothing to release afterwards.
        msg = jpgMsgToStatus(QXJPGWriteJFIF(nullptr, pJFIF, ulJFIFSize, 1, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5],
                                            &f[6], &f[7], &f[8], &f[9]),
                             &status);
        // Drops whatever the codec stored before it failed; the caller then reads zeros and not
        // half a set of facts.
        if (msg < 0)
            for (auto &v : f) v = 0;
    }
    // Unlike jpgDecoder this also writes on failure, and each output may be null if the caller
    // does not want it.
    for (int i = 0; i < 10; ++i)
        if (outs[i]) *outs[i] = f[i];
    if (plBitsPerPixel) QXLOG(QXLOG_L2, "Out: *plBitsPerPixel=%d\n", static_cast<int>(f[0]));
    if (plWidth) QXLOG(QXLOG_L2, "Out: *plWidth=%d\n", static_cast<int>(f[1]));
    if (plHeight) QXLOG(QXLOG_L2, "Out: *plHeight=%d\n", static_cast<int>(f[2]));
    if (plXResolution) QXLOG(QXLOG_L2, "Out: *plXResolution=%d\n", static_cast<int>(f[3]));
    if (plYResolution) QXLOG(QXLOG_L2, "Out: *plYResolution=%d\n", static_cast<int>(f[4]));
    if (plMCUCount) QXLOG(QXLOG_L2, "Out: *plMCUCount=%d\n", static_cast<int>(f[5]));
    if (plStripCount) QXLOG(QXLOG_L2, "Out: *plStripCount=%d\n", static_cast<int>(f[6]));
    if (plStripMCUCount) QXLOG(QXLOG_L2, "Out: *plStripMCUCount=%d\n", static_cast<int>(f[7]));
    if (plMCUWidth) QXLOG(QXLOG_L2, "Out: *plMCUWidth=%d\n", static_cast<int>(f[8]));
    if (plMCUHeight) QXLOG(QXLOG_L2, "Out: *plMCUHeight=%d\n", static_cast<int>(f[9]));
    if (pStatus) *pStatus = status;
    return msg;
}

int64_t jpgGetJFIFHeaderInfo(const uint8_t *pJFIF, uint64_t ulJFIFSize, int64_t *plBitsPerPixel, int64_t *plWidth,
                             int64_t *plHeight, int64_t *plXResolution, int64_t *plYResolution, int64_t *pStatus) {
    // The shorter sibling of jpgGetJFIFImageInfo: a different mode argument, the first five facts
    // only, and the same zeros on failure.
    int64_t f[5] = {};
    int64_t status = 0, msg;
    if (pJFIF == nullptr || ulJFIFSize == 0) {
        QXLOG(QXLOG_L1, "Error!!ID=0, Bad value: pJFIF=%p, ulJFIFSize=%u\n", static_cast<const void *>(pJFIF),
              static_cast<unsigned>(ulJFIFSize));
        msg = ERR_BADVALUE;
        // One message covers both bad arguments; the status tells a null pointer from an empty
        // stream.
        status = pJFIF == nullptr ? QS_BADPOINTER : QS_ILLEGALDATA;
    } else {
        msg = jpgMsgToStatus(QXJPGWriteJFIF(nullptr, pJFIF, ulJFIFSize, 2, &f[0], &f[1], &f[2], &f[3], &f[4], nullptr,
                                            nullptr, nullptr, nullptr, nullptr),
                             &status);
        if (msg < 0)
            for (auto &v : f) v = 0;
    }
    int64_t *outs[5] = {plBitsPerPixel, plWidth, plHeight, plXResolution, plYResolution};
    for (int i = 0; i < 5; ++i)
        if (outs[i]) *outs[i] = f[i];
    if (pStatus) *pStatus = status;
    return msg;
}

namespace {
void CopyTexts(JPGEXIFInfo *dst, const EXIFImageInfo *src) {
    // The zero fill ends the texts: strnlen leaves the terminator out of the copy, and it also
    // stops at 256 bytes when a text has no terminator at all.
    memset(dst, 0, sizeof *dst);
    memcpy(dst->Software, src->Software, strnlen(src->Software, 256));
    memcpy(dst->Artist, src->Artist, strnlen(src->Artist, 256));
}
}  // namespace

int64_t jpgWriteEXIFImageInfo(const uint8_t *pJFIFSrc, uint64_t ulJFIFSizeSrc, uint8_t **pJFIFDst,
                              uint64_t *pulJFIFSizeDst, const EXIFImageInfo *pInfo, int64_t *pStatus) {
    // `*pJFIFDst` may be null for a new block, a block of the caller, or the source itself. The
    // last case needs a copy of the source and its own handling on failure.
    int64_t status = 0, msg = 0;
    if (pJFIFDst == nullptr || pJFIFSrc == nullptr || pulJFIFSizeDst == nullptr || pInfo == nullptr) {
        QXLOG(QXLOG_L1, "Error!!Bad value: pJFIFSrc=%p, pJFIFDst=%p, pulJFIFSizeDst=%p\n",
              static_cast<const void *>(pJFIFSrc), static_cast<void *>(pJFIFDst), static_cast<void *>(pulJFIFSizeDst));
        if (pStatus) *pStatus = QS_BADPOINTER;
        return ERR_BADVALUE;
    }
    if (ulJFIFSizeSrc == 0) {
        QXLOG(QXLOG_L1, "Error!!Bad value.\n");
        if (pStatus) *pStatus = QS_ILLEGALDATA;
        return ERR_BADVALUE;
    }
    JPGEXIFInfo info;
    CopyTexts(&info, pInfo);
    // The new stream is at most the source plus one APP1 segment (562 bytes).
    const bool sameBuffer = *pJFIFDst == pJFIFSrc;
    uint8_t *dst = nullptr;
    QXBlock srcCopy;
    const uint8_t *src = pJFIFSrc;
    if (sameBuffer) {
        // The caller's block grows in place when needed; work from a copy.
        srcCopy = QXBlock(static_cast<size_t>(ulJFIFSizeSrc));
        // Checked before the caller's block is touched, so running out of memory here leaves the
        // stream as it was.
        if (!srcCopy.ok()) {
            if (pStatus) *pStatus = QS_LOWMEMORY;
            return ERR_LOWMEMORY;
        }
        memcpy(srcCopy.get(), pJFIFSrc, static_cast<size_t>(ulJFIFSizeSrc));
        src = srcCopy.get();
    }
    const bool hadBuffer = *pJFIFDst != nullptr;
    // A block handed in is asked for only 1,024 bytes beyond the source, enough for the 562 of the
    // new segment; a new one gets the full reserve. A source of 100,000 bytes thus asks for
    // 101,024 or 4,294,304.
    const uint64_t need = ulJFIFSizeSrc + (hadBuffer ? 1024 : kStreamReserve);
    dst = need <= QX_MAX_BLOCK ? static_cast<uint8_t *>(AllocateMemory(*pJFIFDst, static_cast<size_t>(need), 0))
                               : nullptr;
    if (dst == nullptr) {
        if (pStatus) *pStatus = QS_LOWMEMORY;
        return ERR_LOWMEMORY;
    }
    *pJFIFDst = dst;
    uint64_t outLen = 0;
    msg = jpgMsgToStatus(QXJPGWriteEXIFImageInfo(&info, src, ulJFIFSizeSrc, dst, &outLen), &status);
    if (msg < 0) {
        // A failure has three outcomes: a new block is freed and the pointer cleared, a stream
        // edited in place is restored from the copy, and a separate block of the caller is kept.
        if (!hadBuffer) {
            FreeMemory(dst);
            *pJFIFDst = nullptr;
        } else if (sameBuffer) {
            memcpy(dst, src, static_cast<size_t>(ulJFIFSizeSrc));   // the caller keeps the stream it gave
        }
        // After a restore the length is that of the original stream, so pointer and length still
        // fit together; otherwise there is no stream to report.
        outLen = sameBuffer ? ulJFIFSizeSrc : 0;
    }
    *pulJFIFSizeDst = outLen;
    QXLOG(QXLOG_L2, "Out: *pulJFIFSizeDst=%ld\n", static_cast<long>(outLen));
    if (pStatus) *pStatus = status;
    return msg;
}

int64_t jpgReadEXIFImageInfo(const uint8_t *pJFIF, uint64_t ulJFIFSize, EXIFImageInfo *pInfo, int64_t *pStatus) {
    // Pointers are tested before the size, so a call with both faults reports QS_BADPOINTER.
    if (pJFIF == nullptr || pInfo == nullptr) {
        QXLOG(QXLOG_L1, "Error!!Bad pointer.\n");
        if (pStatus) *pStatus = QS_BADPOINTER;
        return ERR_BADVALUE;
    }
    if (ulJFIFSize == 0) {
        QXLOG(QXLOG_L1, "Error!!Bad value.\n");
        if (pStatus) *pStatus = QS_ILLEGALDATA;
        return ERR_BADVALUE;
    }
    // The codec fills a record of its own type; pInfo is not touched until the reading has
    // succeeded.
    JPGEXIFInfo info;
    memset(&info, 0, sizeof info);
    int64_t status = 0;
    const int64_t msg = jpgMsgToStatus(QXJPGReadEXIFImageInfo(&info, pJFIF, ulJFIFSize), &status);
    if (msg >= 0) {
        // Clears all of pInfo first, so that old text can't show behind a shorter new one and the
        // copied texts are followed by zeros.
        memset(pInfo, 0, sizeof *pInfo);
        memcpy(pInfo->Software, info.Software, strnlen(info.Software, 256));
        memcpy(pInfo->Artist, info.Artist, strnlen(info.Artist, 256));
    }
    if (pStatus) *pStatus = status;
    return msg;
}
