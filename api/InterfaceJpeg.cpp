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

static constexpr const char kLogSource[] = "Interface";

namespace {


void DumpName(char *out, size_t size, const char *pattern, unsigned curPages) { qxDumpName(out, size, pattern, curPages); }

// Calls with a source since the page of a crop id began, per export; only
// ids 1..32 that are assigned have a counter.
uint64_t JpegCropPageCalls[33];
uint64_t JpegCropContPageCalls[33];

uint64_t *PageCounter(bool cont, uint8_t id) {
    if (!jpgQXIdAssigned(id)) return nullptr;
    return cont ? &JpegCropContPageCalls[id] : &JpegCropPageCalls[id];
}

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
    unsigned char *encoded = nullptr;
    uint64_t size = jfifSize;
    if (!(in.ScanMode & 0x80)) {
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
        ni.OutImage.OutMode = static_cast<uint16_t>(in.BitsPerPixel == 8 ? 2 : 4);
        ni.OutImage.Gray.Compression = ni.OutImage.Color.Compression = 2;
        ni.OutImage.Gray.JpegQuality = ni.OutImage.Color.JpegQuality = 12;
        size = 0;
        const int64_t m = JpegEncoder(pSrc, &encoded, &ni, &size, pStatus);
        if (m < 0) {
            FreeMemory(encoded);
            return m;
        }
        jfif = encoded;
    }
    if (jfif != nullptr && size != 0) {
        char pattern[64];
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
    bool failed = false;
    do {
        if (pNi == nullptr) {
            logArgs();
            QXLOG_NAMED(QXLOG_L1, func, "Reset all.\n");
            for (auto &c : cont ? JpegCropContPageCalls : JpegCropPageCalls) c = 0;
            break;
        }
        auto &in = pNi->InImage;
        auto &out = pNi->OutImage;
        uint8_t &id = out.JpegImageId;
        const bool isJpeg = (in.ScanMode & 0x80) != 0;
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
        msg = 0;
        logArgs();
        qxLogNidataIn(func, pNi, false);
        QXLOG_NAMED(QXLOG_L1, func, "In: pNi->OutImage.OutMode=%d\n", out.OutMode);
        QXLOG_NAMED(QXLOG_L1, func, "In: pNi->OutImage.AutoCrop=0x%X, pNi->OutImage.Rotate=%d\n", out.AutoCrop,
                    out.Rotate);
        QXLOG_NAMED(QXLOG_L1, func, "In: pNi->OutImage.Merge2Side=0x%X, pNi->OutImage.EdgeCleanup=0x%X\n",
                    out.Merge2Side, out.EdgeCleanup);
        const int st = in.ScanType;
        if (in.x != 0 || in.y != 0 || ((st < 1 || st > 3) && (out.AutoCrop & 0x80))) {
            msg = ERR_NOTSUPPORT;
            status = QS_ILLEGALDATA;
            QXLOG_NAMED(QXLOG_L1, func, "Error!! Out=%d, Status=%d\n", static_cast<int>(msg), static_cast<int>(status));
            failed = true;
            break;
        }
        const int32_t rear = (st == 3 || (st == 2 && in.CurPages % 2 == 0)) ? 1 : 0;
        const int32_t compact = (out.OutMode & 0x2000) != 0;
        if (isJpeg && in.BitsPerPixel == 0 && pSrc != nullptr && ulSrcJFIFSize != 0) {
            int64_t bpp = 0, w = 0, h = 0, xr = 0, yr = 0, s2 = 0;
            // The depth alone is wanted: the header holds it.
            if (jpgGetJFIFHeaderInfo(pSrc, ulSrcJFIFSize, &bpp, &w, &h, &xr, &yr, &s2) == 0)
                in.BitsPerPixel = static_cast<uint8_t>(bpp);
        }
        int32_t jpegOut = 0;
        uint8_t quality = 0;
        if (in.BitsPerPixel == 8 && out.Gray.Compression == 2) {
            jpegOut = 1;
            quality = out.Gray.JpegQuality;
        } else if ((in.BitsPerPixel == 24 || in.BitsPerPixel == 32) && out.Color.Compression == 2) {
            jpegOut = 1;
            quality = out.Color.JpegQuality;
        } else if (out.OutMode & 0x80) {
            QXLOG_NAMED(QXLOG_L1, func,
                        "Warning!! lIsJpegOutput=%d, but pNi->OutImage.OutMode=%d has set with JPEGACCESS. Remove "
                        "JPEGACCESS setting.\n",
                        0, out.OutMode);
            out.OutMode = static_cast<uint16_t>(out.OutMode & ~0x80);
        }
        if (pulDesJFIFSize) *pulDesJFIFSize = 0;
        if (plDesStripHeight) *plDesStripHeight = 0;
        const bool fixed = (out.AutoCrop & FIXEDSIZECROP) != 0;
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
                if (id <= 32) id = 0;
                msg = jpgQXAssignedImageId(&id, &status);
                if (msg < 0) {
                    failed = true;
                    break;
                }
            }
            QXLOG_NAMED(QXLOG_L1, func, "QXJPGImageId, ptr=%p, Id=%d\n", static_cast<void *>(&id), id);
            if (uint64_t *c = PageCounter(cont, id)) ++*c;
            if ((nDebugLevel & (1 << 30)) && (nDebugLevel & 0x0F) == 15) {
                msg = DumpCropSource(cont, pSrc, ulSrcJFIFSize, pNi, rear, PageCounter(cont, id), &status);
                if (msg < 0) {
                    failed = true;
                    break;
                }
            }
        }
        const uint64_t *counter = PageCounter(cont, id);
        const bool onePiece = pSrc != nullptr && pDes != nullptr && !fixed && counter != nullptr && *counter == 1;
        if (pSrc != nullptr && !onePiece) {
            const int bpp = in.BitsPerPixel;
            const int mode = in.ScanMode & 0x7F;
            const int32_t seq = bpp == 8 ? 0 : (isJpeg ? 1 : (mode == 8 ? 2 : (mode == 16 ? 5 : 1)));
            msg = jpgQXSetInput(&id, rear, isJpeg, 0, compact, jpegOut, quality, pSrc, ulSrcJFIFSize, bpp, seq,
                                static_cast<int32_t>(in.Pixel), static_cast<int32_t>(in.Line),
                                static_cast<int32_t>(in.BytesPerLine), in.XRes, in.YRes, &status);
            if (msg < 0) {
                failed = true;
                break;
            }
            if (pDes == nullptr) break;
        }
        if (pDes == nullptr) {
            msg = ERR_ILLEGALINPUTBUFFER;
            status = QS_ILLEGALINPUTBUFFER;
            failed = true;
            break;
        }
        if (id >= 1 && id <= 32) {
            msg = jpgQXFinishInput(&id, rear, jpegOut, quality, &status);
            if (msg < 0) {
                failed = true;
                break;
            }
        }
        if (onePiece) {
            const int32_t direct = (isJpeg || compact) ? jpegOut : 0;
            msg = jpgQXJpegCrop(0, cont ? 1 : 0, direct, pSrc, ulSrcJFIFSize, cont ? pSrcRequest : nullptr,
                                cont ? ulSrcRequestJFIFSize : 0, cont ? lSrcRequestLines : 0, pDes, pulDesJFIFSize, pNi,
                                pDocInfo, &status);
            if (msg < 0) {
                failed = true;
                break;
            }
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
        if (msg == 0 && status == 0) {
            QXLOG_NAMED(QXLOG_L1, func, "Function resets. QXJPGImageId=%d\n", id);
            SetCounter(cont, id, 0);
            jpgQXReset(&id, 0);
        }
    } while (false);
    if (failed && pNi != nullptr) {
        uint8_t &id = pNi->OutImage.JpegImageId;
        QXLOG_NAMED(QXLOG_L1, func, "Function resets. QXJPGImageId=%d\n", id);
        SetCounter(cont, id, 0);
        jpgQXReset(&id, 0);
    }
    jpgCropResetHook();
    return qxExportOut(kLogSource, func, QXOut::MsgStatus, msg, status, pStatus);
}

}  // namespace

extern "C" {

QX_API int64_t JpegEncoder(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, uint64_t *pulJFIFSize, int64_t *pStatus) {
    static constexpr const char *func = "JpegEncoder";
    QXLOG_NAMED(QXLOG_L1, func, "In\n");
    jpgEncoderEnterHook();
    int64_t status = 0;
    int64_t msg = 0;
    uint64_t size = 0;
    bool encoded = false;
    do {
        if (pNi == nullptr) {
            QXLOG_NAMED(QXLOG_L1, func, "In: pSrc=%p, pDes=%p, pNi=%p, pulJFIFSize=%p\n", static_cast<void *>(pSrc),
                        static_cast<void *>(pDes), static_cast<void *>(pNi), static_cast<void *>(pulJFIFSize));
            QXLOG_NAMED(QXLOG_L1, func, "Error!!Bad value: pNi=%p, pulJFIFSize=%p\n", static_cast<void *>(pNi),
                        static_cast<void *>(pulJFIFSize));
            msg = ERR_BADVALUE;
            status = QS_BADPOINTER;
            break;
        }
        msg = qxProbeRegion(pSrc, pNi, &status);
        if (msg < 0) break;
        QXLOG_NAMED(QXLOG_L1, func, "In: pSrc=%p, pDes=%p, pNi=%p, pulJFIFSize=%p\n", static_cast<void *>(pSrc),
                    static_cast<void *>(pDes), static_cast<void *>(pNi), static_cast<void *>(pulJFIFSize));
        if (pulJFIFSize == nullptr) {
            QXLOG_NAMED(QXLOG_L1, func, "Error!!Bad value: pNi=%p, pulJFIFSize=%p\n", static_cast<void *>(pNi),
                        static_cast<void *>(pulJFIFSize));
            msg = ERR_BADVALUE;
            status = QS_BADPOINTER;
            break;
        }
        auto &in = pNi->InImage;
        if (pSrc != nullptr) {
            qxDumpInput("QXJpegEN_XXXX_pSrc.tif", pSrc, pNi);
            qxLogNidataIn(func, pNi, false);
            QXLOG_NAMED(QXLOG_L1, func, "In: pNi->OutImage.OutMode=%d\n", pNi->OutImage.OutMode);
        }
        if (pSrc == nullptr && pDes == nullptr) {
            QXLOG_NAMED(QXLOG_L2, func, "Reset Jpeg Encoder.\n");
            jpgReset(&pNi->OutImage.JpegImageId, 0);
            size = *pulJFIFSize;
            msg = 0;
            break;
        }
        if (pSrc == nullptr || pDes == nullptr) {
            QXLOG_NAMED(QXLOG_L1, func, "Error!!Illegal input buffer: pSrc=%p, pDes=%p\n", static_cast<void *>(pSrc),
                        static_cast<void *>(pDes));
            msg = ERR_ILLEGALINPUTBUFFER;
            status = QS_ILLEGALINPUTBUFFER;
            break;
        }
        const int mode = in.ScanMode & 0x7F;
        if (mode < 2) {
            QXLOG_NAMED(QXLOG_L1, func, "Error!!Bad value: pNi->InImage.ScanMode=%d\n", in.ScanMode);
            msg = ERR_BADVALUE;
            status = QS_MODEUNSUPPORTED;
            break;
        }
        // The encoder reads BitsPerPixel pixels; a mode naming another depth
        // would describe an image of other channels than the rows hold.
        if ((in.BitsPerPixel == 8 || in.BitsPerPixel == 24 || in.BitsPerPixel == 32) && !qxDepthOfMode(func, pNi)) {
            msg = ERR_BADVALUE;
            status = QS_BITSUNSUPPORTED;
            break;
        }
        *pulJFIFSize = 0;
        int64_t quality, seq;
        if (in.BitsPerPixel == 8) {
            if (pNi->OutImage.Gray.Compression != 2) {
                QXLOG_NAMED(QXLOG_L1, func, "Error!!Bad value: pNi->OutImage.Gray.Compression=%d\n",
                            pNi->OutImage.Gray.Compression);
                msg = ERR_BADVALUE;
                status = QS_MODEUNSUPPORTED;
                break;
            }
            quality = pNi->OutImage.Gray.JpegQuality;
            seq = 0;
        } else if (in.BitsPerPixel == 24 || in.BitsPerPixel == 32) {
            if (pNi->OutImage.Color.Compression != 2) {
                msg = ERR_BADVALUE;
                status = QS_MODEUNSUPPORTED;
                break;
            }
            quality = pNi->OutImage.Color.JpegQuality;
            seq = mode == 8 ? 2 : (mode == 16 ? 5 : 1);
        } else {
            QXLOG_NAMED(QXLOG_L1, func, "Error!!Not supported: pNi->InImage.BitsPerPixel=%d\n", in.BitsPerPixel);
            msg = ERR_NOTSUPPORT;
            status = QS_FUNCTIONUNSPPORTED;
            break;
        }
        QXRegion region;
        if (!qxRegionStart(func, pNi, &region)) {
            msg = ERR_BADVALUE;
            status = QS_ILLEGALDATA;
            break;
        }
        const uint8_t *first = pSrc + region.offset;
        bool done = false;
        if (jpgDoRunLibJPEG(0) != 0 && jpgLibJPEGIsLoaded()) {
            uint8_t id = 0;
            int64_t r = jpgLibJPEGEncoderInitialize(&id, quality, seq, in.BitsPerPixel, in.Pixel, in.Line, in.XRes,
                                                    in.YRes, &status);
            if (r == 0)
                r = jpgLibJPEGEncoderWriteStrip(&id, first, in.Line, static_cast<int64_t>(region.stride), &status);
            if (r != 0) {
                jpgReset(&id, 0);
                if (r == ERR_PROCESSFAILED) {
                    jpgDoRunLibJPEG(1);
                    QXLOG_NAMED(QXLOG_L1, func, "LibJpeg throws exception. Turn to use ZEZuza. Msg=%d, Status=%d\n",
                                static_cast<int>(r), static_cast<int>(status));
                }
                status = 0;
            } else {
                int64_t finishStatus = 0;
                const int64_t f = jpgLibJPEGEncoderFinish(&id, pDes, &size, &finishStatus);
                if (f == ERR_PROCESSFAILED)
                    QXLOG_NAMED(QXLOG_L1, func,
                                "Warning!! LibJpeg Finish stage throws exception. Ignore!! Msg=%d, Status=%d\n",
                                static_cast<int>(f), static_cast<int>(finishStatus));
                status = finishStatus;
                jpgReset(&id, 0);
                msg = 0;
                done = true;
            }
        }
        if (!done)
            msg = jpgEncoder(first, pDes, (pNi->OutImage.OutMode & 0x2000) ? 1 : 0, quality, in.BitsPerPixel, seq,
                             in.Pixel, in.Line, static_cast<int64_t>(region.stride), in.XRes, in.YRes, &size,
                             &status);
        encoded = true;
    } while (false);
    if (pNi != nullptr && pulJFIFSize != nullptr && (encoded || msg == 0)) {
        if (encoded) {
            *pulJFIFSize = size;
            if (msg == 0) {
                pNi->OutImage.OutMode = static_cast<uint16_t>(pNi->OutImage.OutMode | pNi->InImage.ScanMode | 0x80);
                pNi->OutImage.ImageWidth = pNi->InImage.Pixel;
                pNi->OutImage.ImageHeight = pNi->InImage.Line;
            }
        }
        if (msg == 0) {
            if (*pulJFIFSize == 0) {
                QXLOG_NAMED(QXLOG_L1, func, "Error!!Wrong Jpeg size: pulJFIFSize[0]=0x%d", 0);
                msg = ERR_UNKNOWN;
                status = QS_PROCESSFAILED;
            } else {
                QXLOG_NAMED(QXLOG_L1, func, "Out: OutImage.ImageWidth=%d, OutImage.ImageHeight=%d, ulJFIFSize=%ld\n",
                            static_cast<int>(pNi->OutImage.ImageWidth), static_cast<int>(pNi->OutImage.ImageHeight),
                            static_cast<long>(*pulJFIFSize));
                if (pDes != nullptr) {
                    QXLOG_NAMED(QXLOG_L1, func, "Out: *pDes=%p\n", static_cast<void *>(*pDes));
                    if (*pDes != nullptr && encoded) {
                        char name[64];
                        DumpName(name, sizeof name, "QXJpegEN_XXXX_pDes.jpg", pNi->InImage.CurPages);
                        DebugSaveRaw(1, *pDes, static_cast<uint32_t>(*pulJFIFSize), name);
                    }
                }
            }
        }
    }
    jpgEncoderResetHook();
    return qxExportOut(kLogSource, func, QXOut::MsgStatus, msg, status, pStatus);
}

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
    return qxExportOut(kLogSource, func, QXOut::MsgStatus, msg, status, pStatus);
}

QX_API int64_t JpegDecoder(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, uint64_t *pulJpegSize, int64_t *pStatus) {
    static constexpr const char *func = "JpegDecoder";
    static int32_t JpegDecodeDumpCounter = 1;
    QXLOG_NAMED(QXLOG_L1, func, "In\n");
    jpgDecoderEnterHook();
    int64_t status = 0;
    int64_t msg = 0;
    int64_t bpp = 0, width = 0, height = 0, xres = 0, yres = 0, bpl = 0;
    bool facts = false;
    do {
        if (pNi == nullptr || pulJpegSize == nullptr) {
            QXLOG_NAMED(QXLOG_L1, func, "In: pSrc=%p, pDes=%p, pNi=%p, pulJpegSize=%p\n", static_cast<void *>(pSrc),
                        static_cast<void *>(pDes), static_cast<void *>(pNi), static_cast<void *>(pulJpegSize));
            QXLOG_NAMED(QXLOG_L1, func, "Error!!Bad value: pNi=%p, pulJpegSize=%p\n", static_cast<void *>(pNi),
                        static_cast<void *>(pulJpegSize));
            msg = ERR_BADVALUE;
            status = QS_BADPOINTER;
            break;
        }
        msg = MemoryAllocationTest(pSrc, 1, static_cast<int64_t>(*pulJpegSize & 0xFFFFFFFFu), &status);
        if (msg < 0) break;
        QXLOG_NAMED(QXLOG_L1, func, "In: pSrc=%p, pDes=%p, pNi=%p, pulJpegSize=%p\n", static_cast<void *>(pSrc),
                    static_cast<void *>(pDes), static_cast<void *>(pNi), static_cast<void *>(pulJpegSize));
        auto &in = pNi->InImage;
        auto &out = pNi->OutImage;
        if (pSrc == nullptr && pDes == nullptr) {
            QXLOG_NAMED(QXLOG_L2, func, "Reset Jpeg Decoder.\n");
            jpgReset(&out.JpegImageId, 0);
            msg = 0;
            status = 0;
            break;
        }
        if (pSrc != nullptr && *pulJpegSize != 0 && out.Jpeg.JPEGDecodePosY == 0) {
            if ((nDebugLevel & 0x0FFFFFFF) >= 5)
                DebugSaveRaw(1, pSrc, static_cast<uint32_t>(*pulJpegSize), "QXJpegDE_Current_pSrc.jpg");
            if (in.CurPages != 0) JpegDecodeDumpCounter = in.CurPages;
            char name[64];
            DumpName(name, sizeof name, "QXJpegDE_XXXX_pSrc.jpg", static_cast<unsigned>(JpegDecodeDumpCounter));
            DebugSaveRaw(1, pSrc, static_cast<uint32_t>(*pulJpegSize), name);
            ++JpegDecodeDumpCounter;
        }
        const int64_t posY = out.Jpeg.JPEGDecodePosY, stripLines = out.Jpeg.JPEGDecodeLines;
        if (stripLines % 16 != 0 || (stripLines == 0 && posY != 0)) {
            QXLOG_NAMED(QXLOG_L1, func, "Error!!Wrong Jpeg decoding lines: Jpeg.JPEGDecodeLines=0x%d\n",
                        static_cast<int>(stripLines));
            msg = ERR_BADVALUE;
            status = QS_ILLEGALDATA;
            break;
        }
        if (pSrc == nullptr || *pulJpegSize == 0) {
            QXLOG_NAMED(QXLOG_L1, func, "Error!!Parameters: pSrc=%p, pulJpegSize=%p\n", static_cast<void *>(pSrc),
                        static_cast<void *>(pulJpegSize));
            msg = ERR_ILLEGALINPUTBUFFER;
            status = QS_ILLEGALINPUTBUFFER;
            break;
        }
        if (pDes == nullptr) {
            msg = jpgGetJFIFImageInfo(pSrc, *pulJpegSize, &bpp, &width, &height, &xres, &yres, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, &status);
            if (msg < 0) break;
            bpl = (width * bpp + 7) / 8;
            facts = true;
            break;
        }
        const int mode = out.OutMode & 0x7F;
        const int64_t seq = mode == 4 ? 1 : (mode == 8 ? 2 : (mode == 16 ? 5 : 0));
        bool own = true;
        if (jpgDoRunLibJPEG(0) != 0 && jpgLibJPEGIsLoaded()) {
            uint8_t &id = out.JpegImageId;
            int64_t r = 0;
            if (id == 0 || posY == 0) {
                r = jpgLibJPEGDecoderInitialize(&id, pSrc, *pulJpegSize, seq, &bpp, &width, &height, &xres, &yres,
                                                &status);
                if (r == 0) {
                    bpl = (width * bpp + 7) / 8;
                    in.BitsPerPixel = static_cast<uint8_t>(bpp);
                    in.Pixel = static_cast<uint32_t>(width);
                    out.ImageWidth = static_cast<uint32_t>(width);
                    in.Line = static_cast<uint32_t>(height);
                    out.ImageHeight = static_cast<uint32_t>(height);
                    in.BytesPerLine = static_cast<uint32_t>(bpl);
                    if (xres > 0) in.XRes = static_cast<uint16_t>(xres);
                    if (yres > 0) in.YRes = static_cast<uint16_t>(yres);
                }
            }
            if (r == 0) {
                const int64_t total = static_cast<uint16_t>(in.Line);
                int64_t lines = stripLines == 0 ? total : stripLines;
                if (stripLines != 0 && lines > total - posY) lines = total - posY;
                int64_t readStatus = 0;
                r = jpgLibJPEGDecoderReadStrip(&id, pDes, lines, in.BytesPerLine, &readStatus);
                if (r == 0 && readStatus != 0) status = readStatus;
            }
            if (r == 0) {
                if (stripLines == 0 || posY + stripLines >= static_cast<int64_t>(in.Line)) {
                    int64_t fs = 0;
                    const int64_t f = jpgLibJPEGDecoderFinish(&id, &fs);
                    if (f == ERR_PROCESSFAILED)
                        QXLOG_NAMED(QXLOG_L1, func,
                                    "Warning!! LibJpeg Finish stage throws exception. Ignore!! Msg=%d, Status=%d\n",
                                    static_cast<int>(f), static_cast<int>(fs));
                }
                bpp = in.BitsPerPixel;
                width = in.Pixel;
                height = in.Line;
                bpl = in.BytesPerLine;
                xres = in.XRes;
                yres = in.YRes;
                msg = 0;
                facts = true;
                own = false;
            } else {
                int64_t fs = 0;
                const int64_t f = jpgLibJPEGDecoderFinish(&id, &fs);
                if (f == ERR_PROCESSFAILED)
                    QXLOG_NAMED(QXLOG_L1, func,
                                "Warning!! LibJpeg Finish stage throws exception. Ignore!! Msg=%d, Status=%d\n",
                                static_cast<int>(f), static_cast<int>(fs));
                jpgReset(&id, 0);
                if (r == ERR_PROCESSFAILED && posY == 0) {
                    jpgDoRunLibJPEG(1);
                    QXLOG_NAMED(QXLOG_L1, func, "LibJpeg throws exception. Turn to use ZEZuza. Msg=%d, Status=%d\n",
                                static_cast<int>(r), static_cast<int>(status));
                } else if (r == ERR_PROCESSFAILED) {
                    msg = r;
                    own = false;
                }
                status = 0;
            }
        }
        if (own) {
            msg = jpgDecoder(&out.JpegImageId, pSrc, pDes, *pulJpegSize, posY, stripLines, seq, &bpp, &width,
                             &height, &bpl, &xres, &yres, &status);
            if (msg >= 0) facts = true;
        }
    } while (false);
    if (facts && pNi != nullptr) {
        auto &in = pNi->InImage;
        auto &out = pNi->OutImage;
        in.BitsPerPixel = static_cast<uint8_t>(bpp);
        in.Pixel = static_cast<uint32_t>(width);
        out.ImageWidth = static_cast<uint32_t>(width);
        in.Line = static_cast<uint32_t>(height);
        out.ImageHeight = static_cast<uint32_t>(height);
        in.BytesPerLine = static_cast<uint32_t>(bpl);
        if (xres > 0) in.XRes = static_cast<uint16_t>(xres);
        if (yres > 0) in.YRes = static_cast<uint16_t>(yres);
        const uint8_t keep = in.ScanMode & 0x80;
        if (bpp == 8) {
            in.ScanMode = static_cast<uint8_t>(keep | 2);
            in.Channels = 1;
        } else if (bpp == 24) {
            in.ScanMode = static_cast<uint8_t>(keep | 4);
            in.Channels = 3;
        } else if (bpp == 32) {
            in.ScanMode = static_cast<uint8_t>(keep | (out.OutMode & 0x7F));
            in.Channels = 4;
        }
    }
    if (pNi != nullptr && pulJpegSize != nullptr) {
        QXLOG_NAMED(QXLOG_L1, func, "Out: pNi->InImage.BitsPerPixel=%d, pNi->InImage.Pixel=%d, pNi->InImage.Line=%d\n",
                    pNi->InImage.BitsPerPixel, static_cast<int>(pNi->InImage.Pixel),
                    static_cast<int>(pNi->InImage.Line));
        if (pDes != nullptr) {
            QXLOG_NAMED(QXLOG_L1, func, "Out: *pDes=%p\n", static_cast<void *>(*pDes));
            const auto &out = pNi->OutImage;
            if (*pDes != nullptr && msg >= 0 && out.Jpeg.JPEGDecodeLines == 0) {
                // The decoded page: ImageHeight rows of the packed row.
                const auto &in = pNi->InImage;
                const int64_t row = (static_cast<int64_t>(out.ImageWidth) * in.BitsPerPixel + 7) / 8;
                const auto available = qxMulSize(in.BytesPerLine, out.ImageHeight);
                if (available)
                    qxDumpImage("QXJpegDE_XXXX_pDes.tif", in.CurPages, *pDes, *available, out.ImageWidth,
                                out.ImageHeight, row, in.ScanMode, in.BitsPerPixel, in.XRes, in.YRes);
            }
        }
    }
    jpgDecoderResetHook();
    return qxExportOut(kLogSource, func, QXOut::MsgStatus, msg, status, pStatus);
}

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
    return qxExportOut(kLogSource, func, QXOut::MsgStatus, msg, status, pStatus);
}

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

QX_API int64_t JpegCropContEx(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, DOCINFO *pDocInfo, uint64_t *pulDesJFIFSize, int64_t *pStatus, uint64_t ulSrcJFIFSize, unsigned char *pSrcRequest, uint64_t ulSrcRequestJFIFSize, int64_t lSrcRequestLines, int64_t *plDesStripHeight) {
    return CropExport(true, pSrc, pDes, pNi, pDocInfo, pulDesJFIFSize, pStatus, ulSrcJFIFSize, pSrcRequest,
                      ulSrcRequestJFIFSize, lSrcRequestLines, plDesStripHeight);
}

}  // extern "C"
