/*
 * JpegCoding.cpp - the workers of the exports JpegEncoder and JpegDecoder,
 * whole with their entry and exit lines, since the JPEG crop run codes its
 * pages through them as the exports do: the page record's checks, probe,
 * input lines and dumps around the codec's front end (jpgEncoder,
 * jpgDecoder), the result fields of NIDATA, and the one exit.
 */
#include <cstdio>

#include "core/QXFrame.h"
#include "jpeg/jpeg.h"
#include "pipeline/pipeline.h"

// Both workers run their checks and the coding inside a do block that is passed once, so that a
// break from any point reaches the common tail, where results, dumps and the exit are handled. The
// run-time LibJPEG is tried first when it is enabled and loaded, and the own codec takes over
// after most of its failures. The encoder codes a page in one call; the decoder can also go strip
// by strip, its state then living under OutImage.JpegImageId between calls. A null source together
// with a null target resets the codec.
static constexpr const char kLogSource[] = "Interface";

// Needs pNi and pulJFIFSize. The coded length goes to *pulJFIFSize, the data to *pDes; the rows
// are read from the region that pNi describes inside pSrc.
int64_t INT_JpegEncoder(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, uint64_t *pulJFIFSize, int64_t *pStatus) {
    static constexpr const char *func = "JpegEncoder";
    QXLOG_NAMED(QXLOG_L1, func, "In\n");
    // Paired with jpgEncoderResetHook at the end. A return from the middle would skip that call,
    // which is why the checks below use break.
    jpgEncoderEnterHook();
    int64_t status = 0;
    int64_t msg = 0;
    uint64_t size = 0;
    // Tells the tail that a coder has run. Without it a refused call would overwrite the caller's
    // size with 0.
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
        // Needs a valid pNi, so the null test stands before it; only a negative result ends the
        // call.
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
        // Has to come before the test for a single null pointer below, which would otherwise
        // refuse the reset.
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
        // The JPEG mark 0x80 is masked off before the comparison, so 0x84 counts as mode 4; the
        // modes 0 and 1 are refused.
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
        // The depth chooses the settings: 8 bits take compression and quality from Gray, 24 and 32
        // bits from Color. Compression has to be 2, the value that also selects JPEG output in the
        // crop run.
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
            // The same pairs as in the crop run: mode 8 is sequence 2, mode 16 is sequence 5, any
            // other colour mode 1.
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
        // First row of the region within the source. Both coders step from here by region.stride,
        // which need not be the packed row length.
        const uint8_t *first = pSrc + region.offset;
        bool done = false;
        if (jpgDoRunLibJPEG(0) != 0 && jpgLibJPEGIsLoaded()) {
            // A local id, so the library's run leaves pNi->OutImage.JpegImageId alone. Both
            // outcomes below must release it through jpgReset.
            uint8_t id = 0;
            int64_t r = jpgLibJPEGEncoderInitialize(&id, quality, seq, in.BitsPerPixel, in.Pixel, in.Line, in.XRes,
                                                    in.YRes, &status);
            if (r == 0)
                r = jpgLibJPEGEncoderWriteStrip(&id, first, in.Line, static_cast<int64_t>(region.stride), &status);
            // The unfinished library encoder is dropped and its status cleared; done stays false,
            // so jpgEncoder codes the page again from its first row. Only ERR_PROCESSFAILED also
            // calls jpgDoRunLibJPEG(1); other failures affect this page alone.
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
                // A failure at this stage does not undo the encoding: msg becomes 0 all the same.
                // If no bytes came out, size is still 0 and the size test in the tail turns the
                // call into an error.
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
            msg = jpgEncoder(first, pDes, (pNi->OutImage.OutMode & QX_OUTMODE_COMPACTJPEG) ? 1 : 0, quality,
                             in.BitsPerPixel, seq, in.Pixel, in.Line, static_cast<int64_t>(region.stride), in.XRes,
                             in.YRes, &size, &status);
        // Set whether or not the coder succeeded, so that after a failure *pulJFIFSize also shows
        // what the coder reported.
        encoded = true;
    } while (false);
    // The tail is reached from the null checks too, so both pointers are tested again before use.
    if (pNi != nullptr && pulJFIFSize != nullptr && (encoded || msg == 0)) {
        if (encoded) {
            *pulJFIFSize = size;
            if (msg == 0) {
                // Bits are only added: the source mode and JPEGACCESS join what OutMode already
                // held, so ScanMode 4 on an OutMode of 0 gives 4 with JPEGACCESS.
                pNi->OutImage.OutMode =
                    static_cast<uint16_t>(pNi->OutImage.OutMode | pNi->InImage.ScanMode | JPEGACCESS);
                pNi->OutImage.ImageWidth = pNi->InImage.Pixel;
                pNi->OutImage.ImageHeight = pNi->InImage.Line;
            }
        }
        if (msg == 0) {
            // Success with an empty stream is not let through; the caller gets ERR_UNKNOWN
            // instead.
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
                        qxDumpName(name, sizeof name, "QXJpegEN_XXXX_pDes.jpg", pNi->InImage.CurPages);
                        DebugSaveRaw(1, *pDes, static_cast<uint32_t>(*pulJFIFSize), name);
                    }
                }
            }
        }
    }
    // Every break above ends up here, so the hook entered at the start is matched on failures as
    // well.
    jpgEncoderResetHook();
    return qxExportOut(kLogSource, __LINE__, func, QXOut::MsgStatus, msg, status, pStatus);
}

// Three uses share this entry: both buffers null resets, a null pDes only reads the image facts
// into pNi, and two buffers decode a page or a strip. pulJpegSize is an input here; the size it
// points to is not changed.
int64_t INT_JpegDecoder(unsigned char *pSrc, unsigned char **pDes, NIDATA *pNi, uint64_t *pulJpegSize, int64_t *pStatus) {
    static constexpr const char *func = "JpegDecoder";
    // Numbers the source dumps across calls. A CurPages other than 0 takes over the count: page 7
    // is dumped as 7, and a following call with CurPages 0 uses 8.
    static int32_t JpegDecodeDumpCounter = 1;
    QXLOG_NAMED(QXLOG_L1, func, "In\n");
    jpgDecoderEnterHook();
    int64_t status = 0;
    int64_t msg = 0;
    int64_t bpp = 0, width = 0, height = 0, xres = 0, yres = 0, bpl = 0;
    // Becomes true only when the size and resolution variables hold real values; the tail leaves
    // the record's image fields alone otherwise.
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
        // A reset call passes through here with a null pSrc, so this test must let null through
        // for the reset below to be reached.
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
        // Position 0 limits the dump to the first strip, so that a source decoded in many strips
        // is not written again for each.
        if (pSrc != nullptr && *pulJpegSize != 0 && out.Jpeg.JPEGDecodePosY == 0) {
            if ((nDebugLevel & 0x0FFFFFFF) >= 5)
                DebugSaveRaw(1, pSrc, static_cast<uint32_t>(*pulJpegSize), "QXJpegDE_Current_pSrc.jpg");
            if (in.CurPages != 0) JpegDecodeDumpCounter = in.CurPages;
            char name[64];
            qxDumpName(name, sizeof name, "QXJpegDE_XXXX_pSrc.jpg", static_cast<unsigned>(JpegDecodeDumpCounter));
            DebugSaveRaw(1, pSrc, static_cast<uint32_t>(*pulJpegSize), name);
            ++JpegDecodeDumpCounter;
        }
        const int64_t posY = out.Jpeg.JPEGDecodePosY, stripLines = out.Jpeg.JPEGDecodeLines;
        // Strips must be a multiple of 16 lines. 0 stands for the whole page and is accepted only
        // at position 0: 64 passes, 100 is refused, and so is 0 at position 64.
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
            // Rows are packed and rounded up to bytes: 1001 pixels of 24 bits are 24024 bits, so
            // 3003 bytes.
            bpl = (width * bpp + 7) / 8;
            facts = true;
            break;
        }
        const int mode = out.OutMode & QX_OUTMODE_MODEMASK;
        // Turns the wanted output mode into the channel sequence given to either decoder; a mode
        // other than 4, 8 or 16 passes 0.
        const int64_t seq = mode == 4 ? 1 : (mode == 8 ? 2 : (mode == 16 ? 5 : 0));
        // Stays true until the library has delivered the rows or its failure is final; only then
        // is jpgDecoder left out.
        bool own = true;
        if (jpgDoRunLibJPEG(0) != 0 && jpgLibJPEGIsLoaded()) {
            // A reference into the record, unlike the encoder's local id: the opened library
            // decoder has to be found again when the next strip is asked for.
            uint8_t &id = out.JpegImageId;
            int64_t r = 0;
            // The header is read on the first strip or when no decoder is open. Later strips skip
            // this and depend on the Pixel, Line and BytesPerLine stored in pNi, so a caller must
            // leave those alone between strips.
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
                    // A resolution that is not positive is ignored, and the caller's value stays.
                    if (xres > 0) in.XRes = static_cast<uint16_t>(xres);
                    if (yres > 0) in.YRes = static_cast<uint16_t>(yres);
                }
            }
            if (r == 0) {
                const int64_t total = static_cast<uint16_t>(in.Line);
                int64_t lines = stripLines == 0 ? total : stripLines;
                // The last strip is cut to what is left: with 1000 lines, position 960 and strips
                // of 64, only 40 lines are read.
                if (stripLines != 0 && lines > total - posY) lines = total - posY;
                int64_t readStatus = 0;
                r = jpgLibJPEGDecoderReadStrip(&id, pDes, lines, in.BytesPerLine, &readStatus);
                // Only a nonzero status of the read replaces the one from the initialisation,
                // which would otherwise be lost.
                if (r == 0 && readStatus != 0) status = readStatus;
            }
            if (r == 0) {
                // The decoder is closed after a whole page or the last strip: 960 + 64 reaches
                // past 1000 lines. Before that it must stay open for the next call. A failure in
                // closing is only logged, since the rows are already delivered.
                if (stripLines == 0 || posY + stripLines >= static_cast<int64_t>(in.Line)) {
                    int64_t fs = 0;
                    const int64_t f = jpgLibJPEGDecoderFinish(&id, &fs);
                    if (f == ERR_PROCESSFAILED)
                        QXLOG_NAMED(QXLOG_L1, func,
                                    "Warning!! LibJpeg Finish stage throws exception. Ignore!! Msg=%d, Status=%d\n",
                                    static_cast<int>(f), static_cast<int>(fs));
                }
                // Taken back from the record because on later strips the initialisation did not
                // run and these variables are still 0; the tail would write those zeros into pNi.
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
                // Closes and resets the library decoder in every failure case, which also frees
                // out.JpegImageId for the own decoder.
                int64_t fs = 0;
                const int64_t f = jpgLibJPEGDecoderFinish(&id, &fs);
                if (f == ERR_PROCESSFAILED)
                    QXLOG_NAMED(QXLOG_L1, func,
                                "Warning!! LibJpeg Finish stage throws exception. Ignore!! Msg=%d, Status=%d\n",
                                static_cast<int>(f), static_cast<int>(fs));
                jpgReset(&id, 0);
                // An exception on the first strip hands the page to the own decoder from its
                // start. On a later strip it ends the call with the library's message instead, as
                // earlier rows have already gone out. Any other failure leaves own true and lets
                // jpgDecoder try.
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
            // Gets the position and strip length as well, so strips work without the library;
            // messages of 0 and above count as success.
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
        // The JPEG mark survives while the mode below it is replaced: 0x82 with a 24-bit result
        // becomes 0x84.
        const uint8_t keep = in.ScanMode & 0x80;
        if (bpp == 8) {
            in.ScanMode = static_cast<uint8_t>(keep | 2);
            in.Channels = 1;
        } else if (bpp == 24) {
            in.ScanMode = static_cast<uint8_t>(keep | 4);
            in.Channels = 3;
        } else if (bpp == 32) {
            // Two modes, 8 and 16, have 32 bits, so the depth cannot tell them apart; the
            // requested output mode decides.
            in.ScanMode = static_cast<uint8_t>(keep | (out.OutMode & QX_OUTMODE_MODEMASK));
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
            // Only a whole page is dumped. With strips *pDes holds a part, while ImageHeight
            // counts the full page.
            if (*pDes != nullptr && msg >= 0 && out.Jpeg.JPEGDecodeLines == 0) {
                // The decoded page: ImageHeight rows of the packed row.
                const auto &in = pNi->InImage;
                const int64_t row = (static_cast<int64_t>(out.ImageWidth) * in.BitsPerPixel + 7) / 8;
                // The extent of the buffer follows from the reported row step, apart from the
                // packed row given to the dump; if the product overflows there is no dump.
                const auto available = qxMulSize(in.BytesPerLine, out.ImageHeight);
                if (available)
                    qxDumpImage("QXJpegDE_XXXX_pDes.tif", in.CurPages, *pDes, *available, out.ImageWidth,
                                out.ImageHeight, row, in.ScanMode, in.BitsPerPixel, in.XRes, in.YRes);
            }
        }
    }
    // Matches jpgDecoderEnterHook on every path, the refused calls included.
    jpgDecoderResetHook();
    return qxExportOut(kLogSource, __LINE__, func, QXOut::MsgStatus, msg, status, pStatus);
}
