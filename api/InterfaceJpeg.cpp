/*
 * InterfaceJpeg.cpp - JPEG exports.
 *
 * The coding exports choose the run-time JPEG library while it is loaded and
 * allowed and the own baseline codec otherwise; a libjpeg error switches the
 * library off for the process and the own codec serves the same request.
 * The crop exports store a page strip by strip under a crop id and hand
 * the cropped and deskewed page out, whole or strip by strip.
 */
#include <cstdio>

#include "api/frame.h"
#include "api/quenderlux.h"
#include "jpeg/jpeg.h"
#include "pipeline/pipeline.h"

// Wraps the JPEG coder and the page cropper for callers outside the library. The encode and decode
// exports forward to their workers, and the EXIF variants add a memory probe before the work and
// an EXIF step after it. The crop exports all end in CropExport, which the caller drives over
// several calls: calls with a source and no output pointer store strips, and a call with an output
// pointer closes the input and fetches the result. The crop id in the caller's record ties these
// calls together, and a call counter per id tells a page given in one call from one given in
// pieces.
static constexpr const char kLogSource[] = "Interface";

namespace {


void DumpName(char *out, size_t size, const char *pattern, unsigned curPages) { qxDumpName(out, size, pattern, curPages); }

// Calls with a source since the page of a crop id began, per export; only
// ids 1..32 that are assigned have a counter.
uint64_t JpegCropPageCalls[33];
// Kept apart from the other array so that the same id is counted separately for each export; 33
// entries let the id be the index itself.
uint64_t JpegCropContPageCalls[33];

// Gives null for an id that is not assigned, so callers must test the result. The id must still be
// assigned when a counter is cleared, which is why the resets below call SetCounter before
// jpgQXReset.
uint64_t *PageCounter(bool cont, uint8_t id) {
    if (!jpgQXIdAssigned(id)) return nullptr;
    return cont ? &JpegCropContPageCalls[id] : &JpegCropPageCalls[id];
}

// Does nothing for an unassigned id, so the reset paths can call it with whatever the record
// holds.
void SetCounter(bool cont, uint8_t id, uint64_t v) {
    if (uint64_t *c = PageCounter(cont, id)) *c = v;
}


// The strip given to a crop export, as JFIF, into the debug directory.
int64_t DumpCropSource(bool cont, unsigned char *pSrc, uint64_t jfifSize, const NIDATA *pNi, int32_t rear,
                       const uint64_t *counter, int64_t *pStatus) {
    static constexpr const char *func = "JpegCropEx";
    QXLOG_NAMED(0x8000000F, func, "In: Saving pSrc images...\n");
    const auto &in = pNi->InImage;
    unsigned char *jfif = pSrc;
    // Holds only a buffer made here. It stays null for a source that is already JPEG, so the
    // caller's pSrc is never handed to FreeMemory.
    unsigned char *encoded = nullptr;
    uint64_t size = jfifSize;
    if (!(in.ScanMode & 0x80)) {
        // A raw strip is encoded through a private record, so neither the output settings chosen
        // here nor anything the encoder writes back reaches the caller's record.
        NIDATA ni{};
        ni.InImage.ScanType = in.ScanType;
        ni.InImage.ScanMode = static_cast<uint8_t>(in.ScanMode & 0x7F);
        ni.InImage.BitsPerPixel = in.BitsPerPixel;
        ni.InImage.Channels = in.Channels;
        ni.InImage.Pixel = in.Pixel;
        ni.InImage.Line = in.Line;
        ni.InImage.Reserved46 = in.Reserved46;
        ni.InImage.XRes = in.XRes;
        ni.InImage.YRes = in.YRes;
        ni.InImage.BytesPerLine = in.BytesPerLine;
        // Depth 8 gives mode 2, and any other depth gives mode 4 (RGB).
        ni.OutImage.OutMode = static_cast<uint16_t>(in.BitsPerPixel == 8 ? 2 : 4);
        // Both branches are filled in, so the settings hold whichever of the two the encoder reads
        // for this depth.
        ni.OutImage.Gray.Compression = ni.OutImage.Color.Compression = 2;
        ni.OutImage.Gray.JpegQuality = ni.OutImage.Color.JpegQuality = 12;
        // The size passed in describes a JPEG source only; for a raw strip the encoder has to
        // supply it.
        size = 0;
        const int64_t m = JpegEncoder(pSrc, &encoded, &ni, &size, pStatus);
        if (m < 0) {
            FreeMemory(encoded);
            return m;
        }
        jfif = encoded;
    }
    // An empty strip writes no file and still counts as success, so the crop goes on.
    if (jfif != nullptr && size != 0) {
        char pattern[64];
        // For the front side in JpegCropEx the pattern is "QXJpegCrop_0001(XXXX)_pSrc.jpg"; the
        // rear side has 0002. The page's call count goes along with it to DumpName, or 0 if the id
        // has no counter.
        snprintf(pattern, sizeof pattern, "%s_%s(XXXX)_pSrc.jpg", cont ? "QXJpegCropCont" : "QXJpegCrop",
                 rear ? "0002" : "0001");
        char name[64];
        DumpName(name, sizeof name, pattern, counter ? static_cast<unsigned>(*counter) : 0u);
        DebugSaveRaw(15, jfif, static_cast<uint32_t>(size), name);
    }
    FreeMemory(encoded);
    QXLOG_NAMED(0x8000000F, func, "Out: Saved pSrc images...\n");
    return 0;
}

// The JPEG crop exports: JpegCropEx (cont false) and JpegCropContEx.
int64_t CropExport(bool cont, unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo,
                   uint64_t *pulDesJFIFSize, int64_t *pStatus, uint64_t ulSrcJFIFSize, unsigned char *pSrcRequest,
                   uint64_t ulSrcRequestJFIFSize, int64_t lSrcRequestLines, int64_t *plDesStripHeight) {
    const char *func = cont ? "JpegCropContEx" : "JpegCropEx";
    QXLOG_NAMED(QXLOG_L1, func, "In\n");
    // Paired with jpgCropResetHook at the end. Leave the block below with break rather than
    // return, or that hook and the common exit line are skipped.
    jpgCropEnterHook();
    int64_t msg = 0, status = 0;
    auto logArgs = [&] {
        if (cont)
            QXLOG_NAMED(QXLOG_L1, func, "In: pSrc=%p, pSrcRequest=%p, pDes=%p, pNi=%p, pulDesJFIFSize=%p, plDesStripHeight=%p\n",
                        static_cast<void *>(pSrc), static_cast<void *>(pSrcRequest), static_cast<void *>(pDes),
                        static_cast<void *>(pNi), static_cast<void *>(pulDesJFIFSize),
                        static_cast<void *>(plDesStripHeight));
        else
            QXLOG_NAMED(QXLOG_L1, func, "In: pSrc=%p, pDes=%p, pNi=%p, pulDesJFIFSize=%p, plDesStripHeight=%p\n",
                        static_cast<void *>(pSrc), static_cast<void *>(pDes), static_cast<void *>(pNi),
                        static_cast<void *>(pulDesJFIFSize), static_cast<void *>(plDesStripHeight));
    };
    // Set on each error exit so that the page is dropped after the block. An ordinary break leaves
    // it false, which keeps a page open between calls.
    bool failed = false;
    do {
        if (pNi == nullptr) {
            logArgs();
            QXLOG_NAMED(QXLOG_L1, func, "Reset all.\n");
            // Clears the counters of the calling export only; those of the other one keep their
            // values.
            for (auto &c : cont ? JpegCropContPageCalls : JpegCropPageCalls) c = 0;
            break;
        }
        auto &in = pNi->InImage;
        auto &out = pNi->OutImage;
        // A reference into the caller's record: a newly assigned id travels back this way, and the
        // caller must leave it there for the next strip of the page.
        uint8_t &id = out.JpegImageId;
        const bool isJpeg = (in.ScanMode & 0x80) != 0;
        // Works out how many bytes must be readable. For raw rows the last one counts only its
        // packed pixels, since its padding need not exist: 100 pixels of 24 bits, 304 bytes per
        // line and 10 lines give 9 * 304 + 300 = 3036. Fewer than one line gives 0. For JPEG the
        // low 32 bits of the given size are used.
        auto probe = [&](const unsigned char *p, uint64_t jpegSize, int64_t lines) -> int64_t {
            if (isJpeg) return MemoryAllocationTest(p, 1, static_cast<int64_t>(jpegSize & 0xFFFFFFFFu), &status);
            const int64_t bytes = lines >= 1 ? (lines - 1) * static_cast<int64_t>(in.BytesPerLine) +
                                                   (static_cast<int64_t>(in.Pixel) * in.BitsPerPixel + 7) / 8
                                             : 0;
            return MemoryAllocationTest(p, 1, bytes, &status);
        };
        msg = probe(pSrc, ulSrcJFIFSize, in.Line);
        if (msg >= 0 && cont) msg = probe(pSrcRequest, ulSrcRequestJFIFSize, lSrcRequestLines);
        if (msg < 0) {
            failed = true;
            break;
        }
        // Drops a positive probe result, because msg is also the return value of the paths that
        // end early.
        msg = 0;
        logArgs();
        qxLogNidataIn(func, pNi, false);
        QXLOG_NAMED(QXLOG_L1, func, "In: pNi->OutImage.OutMode=%d\n", out.OutMode);
        QXLOG_NAMED(QXLOG_L1, func, "In: pNi->OutImage.AutoCrop=0x%X, pNi->OutImage.Rotate=%d\n", out.AutoCrop,
                    out.Rotate);
        QXLOG_NAMED(QXLOG_L1, func, "In: pNi->OutImage.Merge2Side=0x%X, pNi->OutImage.EdgeCleanup=0x%X\n",
                    out.Merge2Side, out.EdgeCleanup);
        const int st = in.ScanType;
        // A ScanType outside 1 to 3 is accepted unless QX_AUTOCROP_NOTTOPALIGNED is set. The
        // refusal comes before an id is assigned, but it still resets the page named in the
        // record.
        if (in.x != 0 || in.y != 0 || ((st < 1 || st > 3) && (out.AutoCrop & QX_AUTOCROP_NOTTOPALIGNED))) {
            msg = ERR_NOTSUPPORT;
            status = QS_ILLEGALDATA;
            QXLOG_NAMED(QXLOG_L1, func, "Error!! Out=%d, Status=%d\n", static_cast<int>(msg), static_cast<int>(status));
            failed = true;
            break;
        }
        // Type 3 is the rear; type 2 alternates with CurPages, so page 4 is rear (1) and page 5 is
        // front (0).
        const int32_t rear = (st == 3 || (st == 2 && in.CurPages % 2 == 0)) ? 1 : 0;
        const int32_t compact = (out.OutMode & QX_OUTMODE_COMPACTJPEG) != 0;
        // Must come before the choice of output and channel sequence, which both go by the depth.
        // The value is stored in the caller's record; if the header cannot be read the depth stays
        // 0 and no JPEG output is chosen.
        if (isJpeg && in.BitsPerPixel == 0 && pSrc != nullptr && ulSrcJFIFSize != 0) {
            int64_t bpp = 0, w = 0, h = 0, xr = 0, yr = 0, s2 = 0;
            // The depth alone is wanted: the header holds it.
            if (jpgGetJFIFHeaderInfo(pSrc, ulSrcJFIFSize, &bpp, &w, &h, &xr, &yr, &s2) == 0)
                in.BitsPerPixel = static_cast<uint8_t>(bpp);
        }
        // JPEG output needs the compression setting that belongs to the depth: Gray for 8 bits,
        // Color for 24 and 32. Other depths get none, and then JPEGACCESS is taken out of the
        // caller's OutMode so that the record does not announce a JPEG.
        int32_t jpegOut = 0;
        uint8_t quality = 0;
        if (in.BitsPerPixel == 8 && out.Gray.Compression == 2) {
            jpegOut = 1;
            quality = out.Gray.JpegQuality;
        } else if ((in.BitsPerPixel == 24 || in.BitsPerPixel == 32) && out.Color.Compression == 2) {
            jpegOut = 1;
            quality = out.Color.JpegQuality;
        } else if (out.OutMode & JPEGACCESS) {
            QXLOG_NAMED(QXLOG_L1, func,
                        "Warning!! lIsJpegOutput=%d, but pNi->OutImage.OutMode=%d has set with JPEGACCESS. Remove "
                        "JPEGACCESS setting.\n",
                        0, out.OutMode);
            out.OutMode = static_cast<uint16_t>(out.OutMode & ~JPEGACCESS);
        }
        // Cleared before the early exits, so a call that only stores a strip or resets reports
        // size 0 and height 0.
        if (pulDesJFIFSize) *pulDesJFIFSize = 0;
        if (plDesStripHeight) *plDesStripHeight = 0;
        const bool fixed = (out.AutoCrop & FIXEDSIZECROP) != 0;
        // With neither source nor output the call abandons the page in progress under this id and
        // returns success.
        if (pSrc == nullptr && pDes == nullptr) {
            QXLOG_NAMED(QXLOG_L1, func, "Function resets. QXJPGImageId=%d\n", id);
            SetCounter(cont, id, 0);
            jpgQXReset(&id, 0);
            break;
        }
        if (pSrc != nullptr) {
            // A fresh page when the byte names no page in progress; the
            // continuous export keeps an id above 32 as given (the store refuses it).
            if ((id >= 1 && id <= 32 && !jpgQXIdAssigned(id)) || id == 0 || (!cont && id > 32)) {
                // An unassigned id from 1 to 32 is presented as 0, while an id above 32 goes in
                // unchanged.
                if (id <= 32) id = 0;
                msg = jpgQXAssignedImageId(&id, &status);
                if (msg < 0) {
                    failed = true;
                    break;
                }
            }
            QXLOG_NAMED(QXLOG_L1, func, "QXJPGImageId, ptr=%p, Id=%d\n", static_cast<void *>(&id), id);
            // Counted before the one-piece test below, so the first strip of a page makes the
            // counter 1.
            if (uint64_t *c = PageCounter(cont, id)) ++*c;
            // Needs both bit 30 and the value 15 in the low four bits of the debug level. A dump
            // that fails ends the page like any other error.
            if ((nDebugLevel & (1 << 30)) && (nDebugLevel & 0x0F) == 15) {
                msg = DumpCropSource(cont, pSrc, ulSrcJFIFSize, pNi, rear, PageCounter(cont, id), &status);
                if (msg < 0) {
                    failed = true;
                    break;
                }
            }
        }
        const uint64_t *counter = PageCounter(cont, id);
        // True when the first call for a page brings both source and output, so the store can be
        // bypassed. If one strip was stored earlier, the counter is 2 by now and the page takes
        // the strip path. Fixed-size crops and ids without a counter also go through the store.
        const bool onePiece = pSrc != nullptr && pDes != nullptr && !fixed && counter != nullptr && *counter == 1;
        if (pSrc != nullptr && !onePiece) {
            const int bpp = in.BitsPerPixel;
            const int mode = in.ScanMode & 0x7F;
            // 8-bit data gives 0 and JPEG of another depth gives 1. Raw data follows the scan
            // mode: 8 gives 2, 16 gives 5, the rest 1.
            const int32_t seq = bpp == 8 ? 0 : (isJpeg ? 1 : (mode == 8 ? 2 : (mode == 16 ? 5 : 1)));
            msg = jpgQXSetInput(&id, rear, isJpeg, 0, compact, jpegOut, quality, pSrc, ulSrcJFIFSize, bpp, seq,
                                static_cast<int32_t>(in.Pixel), static_cast<int32_t>(in.Line),
                                static_cast<int32_t>(in.BytesPerLine), in.XRes, in.YRes, &status);
            if (msg < 0) {
                failed = true;
                break;
            }
            // The strip is stored and the page stays open: no reset happens here, so the id and
            // the counter remain for the next call.
            if (pDes == nullptr) break;
        }
        if (pDes == nullptr) {
            msg = ERR_ILLEGALINPUTBUFFER;
            status = QS_ILLEGALINPUTBUFFER;
            failed = true;
            break;
        }
        // A call without a source skips the id assignment above, so the id can still be 0 or out
        // of range here.
        if (id >= 1 && id <= 32) {
            msg = jpgQXFinishInput(&id, rear, jpegOut, quality, &status);
            if (msg < 0) {
                failed = true;
                break;
            }
        }
        if (onePiece) {
            // A raw source asks for JPEG directly only with the compact flag: raw 24-bit data with
            // Color.Compression 2 but no flag has jpegOut 1 and passes 0.
            const int32_t direct = (isJpeg || compact) ? jpegOut : 0;
            msg = jpgQXJpegCrop(0, cont ? 1 : 0, direct, pSrc, ulSrcJFIFSize, cont ? pSrcRequest : nullptr,
                                cont ? ulSrcRequestJFIFSize : 0, cont ? lSrcRequestLines : 0, pDes, pulDesJFIFSize, pNi,
                                pDocInfo, &status);
            if (msg < 0) {
                failed = true;
                break;
            }
            // The whole page comes back as a single strip, so the page height is also the strip
            // height. The page is then finished and its id is released at once.
            if (plDesStripHeight) *plDesStripHeight = out.ImageHeight;
            QXLOG_NAMED(QXLOG_L1, func, "Function resets. QXJPGImageId=%d\n", id);
            SetCounter(cont, id, 0);
            jpgQXReset(&id, 0);
            break;
        }
        msg = jpgQXJpegCropStrip(0, cont ? 1 : 0, cont ? pSrcRequest : nullptr, cont ? ulSrcRequestJFIFSize : 0,
                                 cont ? lSrcRequestLines : 0, pDes, pulDesJFIFSize, plDesStripHeight, pNi, pDocInfo,
                                 &status);
        if (msg < 0) {
            failed = true;
            break;
        }
        // Only a result of 0 with status 0 ends the page. Any other non-negative outcome keeps id
        // and counter, so the caller can call again without a source for the next strip.
        if (msg == 0 && status == 0) {
            QXLOG_NAMED(QXLOG_L1, func, "Function resets. QXJPGImageId=%d\n", id);
            SetCounter(cont, id, 0);
            jpgQXReset(&id, 0);
        }
    } while (false);
    // An error discards everything collected under the id; the caller has to start the page again
    // from its first strip.
    if (failed && pNi != nullptr) {
        uint8_t &id = pNi->OutImage.JpegImageId;
        QXLOG_NAMED(QXLOG_L1, func, "Function resets. QXJPGImageId=%d\n", id);
        SetCounter(cont, id, 0);
        jpgQXReset(&id, 0);
    }
    jpgCropResetHook();
    return qxExportOut(kLogSource, __LINE__, func, QXOut::MsgStatus, msg, status, pStatus);
}

}  // namespace

extern "C" {

QX_API int64_t JpegEncoder(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, uint64_t *pulJFIFSize, int64_t *pStatus) {
    return INT_JpegEncoder(pSrc, pDes, pNi, pulJFIFSize, pStatus);
}

// Encodes first, then passes the finished JPEG to the EXIF writer with the same pointer and size
// variables as input and output, so the caller reads the final file from where the plain one was.
// The EXIF step runs only if the encoder returned exactly 0 and all pointers are present; without
// EXIF info the plain JPEG is the result. A null record skips the probe and is left to the encoder
// to answer.
QX_API int64_t JpegEncoderEXIF(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, EXIFImageInfo *pEXIFImageInfo, uint64_t *pulJFIFSize, int64_t *pStatus) {
    static constexpr const char *func = "JpegEncoderEXIF";
    QXLOG_NAMED(QXLOG_L1, func, "In\n");
    int64_t status = 0;
    int64_t msg = 0;
    if (pNi != nullptr) msg = qxProbeRegion(pSrc, pNi, &status);
    if (msg >= 0) {
        msg = JpegEncoder(pSrc, pDes, pNi, pulJFIFSize, &status);
        if (msg == 0 && pDes != nullptr && *pDes != nullptr && pulJFIFSize != nullptr && pEXIFImageInfo != nullptr)
            msg = jpgWriteEXIFImageInfo(*pDes, *pulJFIFSize, pDes, pulJFIFSize, pEXIFImageInfo, &status);
    }
    return qxExportOut(kLogSource, __LINE__, func, QXOut::MsgStatus, msg, status, pStatus);
}

QX_API int64_t JpegDecoder(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, uint64_t *pulJpegSize, int64_t *pStatus) {
    return INT_JpegDecoder(pSrc, pDes, pNi, pulJpegSize, pStatus);
}

// Decodes, then reads the EXIF data from the source rather than from the decoded image. The size
// is read again through pulJpegSize after decoding, so this step depends on the decoder leaving
// the source size there. The probe takes the low 32 bits of the size: 0x100000010 is tested as 16
// bytes.
QX_API int64_t JpegDecoderEXIF(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, EXIFImageInfo *pEXIFImageInfo, uint64_t *pulJpegSize, int64_t *pStatus) {
    static constexpr const char *func = "JpegDecoderEXIF";
    QXLOG_NAMED(QXLOG_L1, func, "In\n");
    int64_t status = 0;
    int64_t msg = 0;
    if (pNi != nullptr && pulJpegSize != nullptr)
        msg = MemoryAllocationTest(pSrc, 1, static_cast<int64_t>(*pulJpegSize & 0xFFFFFFFFu), &status);
    if (msg >= 0) {
        msg = JpegDecoder(pSrc, pDes, pNi, pulJpegSize, &status);
        if (msg == 0 && pSrc != nullptr && pulJpegSize != nullptr && pEXIFImageInfo != nullptr)
            msg = jpgReadEXIFImageInfo(pSrc, *pulJpegSize, pEXIFImageInfo, &status);
    }
    return qxExportOut(kLogSource, __LINE__, func, QXOut::MsgStatus, msg, status, pStatus);
}

// Same as JpegCropEx without document information, and counted with it, so the two can be mixed
// within a page.
QX_API int64_t JpegCrop(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, uint64_t *pulDesJFIFSize, int64_t *pStatus, uint64_t ulSrcJFIFSize, int64_t *plDesStripHeight) {
    return JpegCropEx(pSrc, pDes, pNi, nullptr, pulDesJFIFSize, pStatus, ulSrcJFIFSize, plDesStripHeight);
}

QX_API int64_t JpegCropEx(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo, uint64_t *pulDesJFIFSize, int64_t *pStatus, uint64_t ulSrcJFIFSize, int64_t *plDesStripHeight) {
    return CropExport(false, pSrc, pDes, pNi, pDocInfo, pulDesJFIFSize, pStatus, ulSrcJFIFSize, nullptr, 0, 0,
                      plDesStripHeight);
}

QX_API int64_t JpegCropCont(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, uint64_t *pulDesJFIFSize, int64_t *pStatus, uint64_t ulSrcJFIFSize, unsigned char *pSrcRequest, uint64_t ulSrcRequestJFIFSize, int64_t lSrcRequestLines, int64_t *plDesStripHeight) {
    return JpegCropContEx(pSrc, pDes, pNi, nullptr, pulDesJFIFSize, pStatus, ulSrcJFIFSize, pSrcRequest,
                          ulSrcRequestJFIFSize, lSrcRequestLines, plDesStripHeight);
}

// Adds the request strip, which is probed as well and handed to the crop. Keep to the continuous
// exports for a whole page: after one strip stored through JpegCropEx, a call here with source and
// output would find its own counter at 1 and crop that last strip alone.
QX_API int64_t JpegCropContEx(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo, uint64_t *pulDesJFIFSize, int64_t *pStatus, uint64_t ulSrcJFIFSize, unsigned char *pSrcRequest, uint64_t ulSrcRequestJFIFSize, int64_t lSrcRequestLines, int64_t *plDesStripHeight) {
    return CropExport(true, pSrc, pDes, pNi, pDocInfo, pulDesJFIFSize, pStatus, ulSrcJFIFSize, pSrcRequest,
                      ulSrcRequestJFIFSize, lSrcRequestLines, plDesStripHeight);
}

}  // extern "C"
