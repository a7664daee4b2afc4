/*
 * JPGQXJpegCropStrip.cpp - the strip-output crop run: the page held under a
 * crop id is cut whole when it is small enough (one node below 42 inches,
 * or a JPEG page of at most 32768 lines), else strip by strip; uncut pages
 * whose stored form is the wanted output are handed out node by node.
 */
#include <cstring>

#include "pipeline/pipeline.h"
#include "core/Public.h"
#include "jpeg/JPGCropCommon.h"
#include "jpeg/jpeg.h"

// Serves the page held under OutImage.JpegImageId, whole or one strip per call, with the progress
// kept in the record's nNowPosOfImage and nNowPosOfPage between calls. A first call may try the
// whole page through jpgQXJpegCrop on copies of the caller's records; if that fails, the same call
// goes on to the strip output. There the stored nodes are copied out as they lie, or
// JPGZEZuzaCropStrip cuts the strip. A caller repeats the call with the id it got back for as long
// as the status is QS_MORESTRIPS.
static constexpr const char kLogSource[] = "JPGQXJpegCrop";

using namespace jpgcrop;

namespace {

// Return value and status leave together here; pStatus may be null, and then the status is only
// logged.
int64_t Out(int64_t msg, int64_t status, int64_t *pStatus) {
    QXLOG(QXLOG_L3, "Out: msg=%d, lStatus=%d\n", static_cast<int>(msg), static_cast<int>(status));
    if (pStatus) *pStatus = status;
    return msg;
}

// The stored page described in a parameter record.
void DescribeStored(const JPGCrop &r, NIDATA &ni, bool markJpeg) {
    auto &in = ni.InImage;
    // One channel gives mode 2; otherwise the channel sequence decides: 2 gives 8, 5 gives 16,
    // anything else 4.
    in.ScanMode = static_cast<uint8_t>(r.nChannels == 1 ? 2 : (r.nChannelSeq == 2 ? 8 : (r.nChannelSeq == 5 ? 16 : 4)));
    // Bit 0x80 marks JPEG data on top of the mode, so a three-channel JPEG page of sequence 1
    // becomes 0x84. Code that compares modes has to mask this bit off first.
    if (markJpeg && r.nIsJpeg) in.ScanMode = static_cast<uint8_t>(in.ScanMode | 0x80);
    in.Channels = static_cast<uint8_t>(r.nChannels);
    // Depth is per channel: 8 bits and 3 channels give 24 bits per pixel.
    in.BitsPerPixel = static_cast<uint8_t>(r.nDepth * r.nChannels);
    in.Pixel = static_cast<uint32_t>(r.nImageWidth);
    in.Line = static_cast<uint32_t>(r.nImageHeight);
    in.BytesPerLine = static_cast<uint32_t>(r.nImageWidthStep);
    in.XRes = static_cast<uint16_t>(r.nResolutionX);
    in.YRes = static_cast<uint16_t>(r.nResolutionY);
    in.x = in.y = 0;
}

// Every JPEG node decoded into one page of nImageWidthStep x nImageHeight bytes.
bool DecodeNodes(const JPGCrop &r, QXBlock &page) {
    // The page uses the stored row step, not the bare row width, so that its rows match the
    // BytesPerLine which DescribeStored reports for it.
    if (!page.take(qxMulSize(static_cast<size_t>(r.nImageWidthStep), static_cast<size_t>(r.nImageHeight))))
        return false;
    // The table has room for nImageStripNum entries, so the loop below stops at that count even if
    // the list is longer; with a shorter list the reader gets the number really found.
    QXBlock nodeBlock(qxMulSize(static_cast<size_t>(r.nImageStripNum), sizeof(Node)));
    if (!nodeBlock.ok()) return false;
    Node *nodes = nodeBlock.get<Node>();
    int32_t count = 0;
    for (const JPGCropImage *n = r.pFirst; n != nullptr && count < r.nImageStripNum; n = n->pNext)
        nodes[count++] = Node{n->pMemory, static_cast<uint64_t>(n->nImageSize), n->nLines};
    Layout l;
    l.channels = r.nChannels;
    // Colour is asked for in sequence 1 whatever the stored nChannelSeq is. The caller relies on
    // this when it describes the joined page with mode 4.
    l.seq = r.nChannels == 1 ? 0 : 1;
    PageReader reader(nodes, count, 1, r.nImageWidth, l, r.nImageWidthStep);
    // The own decoder writes into the page itself; strips of the run-time
    // library come from its own buffer and are copied.
    if (reader.stride() == r.nImageWidthStep) reader.setPage(page.get());
    Fail fail;
    // Pixel bytes of a row without its padding: 1000 pixels of 3 channels make 3000, even where
    // the step is larger.
    const size_t row = static_cast<size_t>(r.nChannels) * static_cast<size_t>(r.nImageWidth);
    // Goes by strips, not rows: a strip that starts at 0 and holds 1024 lines makes 1024 the next
    // row to load.
    for (int32_t y = 0; y < r.nImageHeight;) {
        if (!reader.load(y, fail)) return false;
        const int32_t n = reader.stripLines();
        // A strip without lines would leave y where it is, and the loop would not end.
        if (n < 1) return false;
        uint8_t *at = page.get() + static_cast<size_t>(reader.stripFirst()) * static_cast<size_t>(r.nImageWidthStep);
        // Equal addresses mean that the strip was decoded into its final place already; only other
        // strips are copied, each side with its own stride.
        if (reader.stripData() != at)
            for (int32_t k = 0; k < n; ++k)
                memcpy(at + static_cast<size_t>(k) * static_cast<size_t>(r.nImageWidthStep),
                       reader.stripData() + static_cast<size_t>(k) * static_cast<size_t>(reader.stride()), row);
        y = reader.stripFirst() + n;
    }
    return true;
}

}  // namespace

// pNi, pDes and plDesStripHeight are required, pulDesJFIFSize only for JPEG output, while pDocInfo
// and pStatus may be null. A nonzero return value is an error; a page with strips still to come
// returns 0 with QS_MORESTRIPS.
int64_t jpgQXJpegCropStrip(int32_t lDoSetLongPage, int32_t lIsContScan, uint8_t *pSrcRequest,
                           uint64_t ulSrcRequestJFIFSize, int64_t lSrcRequestLines, uint8_t **pDes,
                           uint64_t *pulDesJFIFSize, int64_t *plDesStripHeight, NIDATA *pNi, DOCINFO *pDocInfo,
                           int64_t *pStatus) {
    QXLOG(QXLOG_L3, "In: lDoSetLongPage=%d, lIsContScan=%d\n", lDoSetLongPage, lIsContScan);
    QXLOG(QXLOG_L3, "In: pSrcRequest=%p, ulSrcRequestJFIFSize=%u, lSrcRequestLines=%d\n", static_cast<void *>(pSrcRequest),
          static_cast<unsigned>(ulSrcRequestJFIFSize), static_cast<int>(lSrcRequestLines));
    QXLOG(QXLOG_L3, "In: pDes=%p, pNi=%p, pulDesJFIFSize=%p, plDesStripHeight=%p\n", static_cast<void *>(pDes),
          static_cast<void *>(pNi), static_cast<void *>(pulDesJFIFSize), static_cast<void *>(plDesStripHeight));
    if (pDes) QXLOG(QXLOG_L3, "In: pDes[0]=%p\n", static_cast<void *>(*pDes));
    QXLOG(QXLOG_L3, "In: pStatus=%p\n", static_cast<void *>(pStatus));
    // Comes before any read of the record and leaves through Out, because Exit writes the id back
    // into pNi.
    if (pNi == nullptr) {
        QXLOG(QXLOG_L1, "Error!!Bad value: pNi=%p\n", static_cast<void *>(pNi));
        return Out(ERR_BADVALUE, QS_BADPOINTER, pStatus);
    }
    // The working copy of the id. Exit stores this copy in the record, so code that changes
    // out.JpegImageId must refresh it before leaving.
    uint8_t id = pNi->OutImage.JpegImageId;
    QXLOG(QXLOG_L3, "byId=%d\n", id);
    if (id > JPG_CROP_MAX_ID) {
        QXLOG(QXLOG_L1, "Error!!Illegal image Id: byId=%d\n", id);
        return Out(ERR_UNKNOWN, QS_PROCESSFAILED, pStatus);
    }
    auto &in = pNi->InImage;
    auto &out = pNi->OutImage;
    QXLOG(QXLOG_L3, "In: AutoCrop=%d, Rotate=%d, EdgeCleanup=%d\n", out.AutoCrop, out.Rotate, out.EdgeCleanup);
    if (out.AutoCrop & FIXEDSIZECROP)
        QXLOG(QXLOG_L3, "In: FixedSizeCrop mode: ImageWidth=%d, ImageHeight=%d\n", static_cast<int>(out.ImageWidth),
              static_cast<int>(out.ImageHeight));
    // Every exit from here on logs the outputs and writes the crop id back.
    auto Exit = [&](int64_t m, int64_t s, int64_t *ps) {
        // Exit is also used when pDes or plDesStripHeight was found null, hence the null tests in
        // its log lines.
        QXLOG(QXLOG_L3, "Out: *pDes=%p\n", pDes ? static_cast<void *>(*pDes) : nullptr);
        QXLOG(QXLOG_L3, "Out: *pulDesJFIFSize=%u\n", pulDesJFIFSize ? static_cast<unsigned>(*pulDesJFIFSize) : 0u);
        QXLOG(QXLOG_L3, "Out: *plDesStripHeight=%d\n", plDesStripHeight ? static_cast<int>(*plDesStripHeight) : 0);
        out.JpegImageId = id;
        return Out(m, s, ps);
    };
    // Cropping that is not top aligned is accepted for the scan types 1 to 3 only.
    if ((in.ScanType < 1 || in.ScanType > 3) && (out.AutoCrop & QX_AUTOCROP_NOTTOPALIGNED)) {
        QXLOG(QXLOG_L1, "Error!!Wrong parameters. Not support multiple FB cropping.\n");
        return Exit(ERR_NOTSUPPORT, QS_ILLEGALDATA, pStatus);
    }
    // Side 1 is scan type 3, or an even page of scan type 2: page 4 gives 1, page 5 gives 0. It is
    // needed only when a cropped page is stored again below.
    const int32_t side = (in.ScanType == 3 || (in.ScanType == 2 && in.CurPages % 2 == 0)) ? 1 : 0;
    if (pDes == nullptr || plDesStripHeight == nullptr) {
        QXLOG(QXLOG_L1, "Error!!Illegal input buffer: nImageStripNum=%d, pDes=%p\n", 0, static_cast<void *>(pDes));
        return Exit(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, pStatus);
    }
    *plDesStripHeight = 0;
    JPGCrop *r = jpgQXCropRecord(id);
    // An id in range may still have no record, or a record without nodes; both count as a missing
    // input page.
    if (r == nullptr || r->pFirst == nullptr) {
        QXLOG(QXLOG_L1, "Error!!Illegal input buffer: nImageStripNum=%d, pDes=%p\n", 0, static_cast<void *>(pDes));
        return Exit(ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, pStatus);
    }
    // Stands in for a missing pDocInfo, so that the later writes of SkewedAngle need no null test.
    DOCINFO localDoc{};
    DOCINFO *doc = pDocInfo ? pDocInfo : &localDoc;
    // Rotation counts as cropping here. The flag decides only whether a page of several nodes is
    // worth joining; a single short node takes the whole-page run without it.
    const bool cropAsked =
        (out.AutoCrop & (QX_AUTOCROP_CROP | QX_AUTOCROP_FIXEDSIZE | QX_AUTOCROP_NOTTOPALIGNED)) != 0 ||
        out.Rotate != QX_ROTATE_NONE;
    // True from 42 inches on: at 300 dpi a height of 12600 lines gives exactly 42.0 and counts as
    // long, 12599 does not.
    const bool longFixed = (out.AutoCrop & FIXEDSIZECROP) != 0 &&
                           static_cast<double>(out.ImageHeight) / r->nResolutionY >= 42.0;
    int64_t msg = 0, status = 0;

    // Whole-page run.
    const bool firstCall = r->nNowPosOfImage == 0 && r->nNowPosOfPage <= 0;
    const bool single = r->nImageStripNum == 1 && static_cast<double>(r->nImageHeight) / r->nResolutionY < 42.0;
    const bool joined = cropAsked && r->nImageStripNum >= 2 && r->nIsJpeg && r->nImageHeight <= 32768;
    if (firstCall && (single || joined)) {
        QXBlock page;
        // The attempt works on a copy, so that after a failure the strip output still finds the
        // caller's own request and input fields.
        NIDATA local = *pNi;
        uint8_t *src = nullptr;
        uint64_t size = 0;
        bool ready = true;
        if (single) {
            DescribeStored(*r, local, true);
            src = r->pFirst->pMemory;
            // A length is passed for JPEG data only; raw rows go with size 0, their extent
            // following from Line and BytesPerLine.
            size = r->nIsJpeg ? static_cast<uint64_t>(r->pFirst->nImageSize) : 0;
        } else if (DecodeNodes(*r, page)) {
            DescribeStored(*r, local, false);
            // The joined page holds decoded rows, so the 0x80 mark stays off; bits 3 to 6 of the
            // caller's ScanMode are carried over.
            local.InImage.ScanMode = static_cast<uint8_t>((r->nChannels == 1 ? 2 : 4) | (in.ScanMode & 0x78));
            src = page.get();
        } else {
            QXLOG(QXLOG_L1, "Jpeg failed! Don't support single cropping and deskewing.\n");
            ready = false;
        }
        if (ready) {
            int32_t direct = r->nIsDirectJpeg != 0;
            uint8_t *localOut = nullptr;
            uint8_t **target = pDes;
            uint64_t *sizeOut = pulDesJFIFSize;
            // A long fixed-size page takes two steps. The crop first runs without FIXEDSIZECROP
            // and without compression into localOut, then its result becomes a new stored page
            // that the strip output cuts to size. No JPEG arises in the first step, so no size is
            // asked for.
            if (longFixed) {
                local.OutImage.OutMode = static_cast<uint16_t>(local.InImage.ScanMode & 0x7F);
                local.OutImage.AutoCrop = static_cast<uint8_t>(local.OutImage.AutoCrop & ~FIXEDSIZECROP);
                local.OutImage.Gray.Compression = 0;
                local.OutImage.Color.Compression = 0;
                r->nIsDirectJpeg = 0;
                direct = 0;
                target = &localOut;
                sizeOut = nullptr;
            }
            // Another copy, for the same reason as local: the angle reaches the caller's record
            // only after a successful run.
            DOCINFO runDoc = *doc;
            int64_t st = 0;
            const int64_t m = jpgQXJpegCrop(lDoSetLongPage, lIsContScan, direct, src, size, pSrcRequest,
                                            ulSrcRequestJFIFSize, lSrcRequestLines, target, sizeOut, &local, &runDoc,
                                            &st);
            // Gives the joined page back before the result may be stored a second time. In the
            // joined case src points into it and must not be read from here on.
            page.reset();
            // A failure is no exit: after the log line and the release of localOut, control
            // reaches the strip output with r unchanged.
            if (m != 0) {
                if (single)
                    QXLOG(QXLOG_L1, "Don't support long page cropping on single strip.\n");
                else
                    QXLOG(QXLOG_L1, "Don't support single cropping and deskewing.\n");
                if (localOut) FreeMemory(localOut);
            } else if (!longFixed) {
                // The results are copied field by field, so the caller's remaining OutImage
                // settings stay as they were.
                doc->SkewedAngle = runDoc.SkewedAngle;
                in.ScanMode = local.InImage.ScanMode;
                in.BitsPerPixel = local.InImage.BitsPerPixel;
                in.Channels = local.InImage.Channels;
                in.x = in.y = 0;
                in.Pixel = local.InImage.Pixel;
                in.Line = local.InImage.Line;
                in.BytesPerLine = local.InImage.BytesPerLine;
                in.XRes = local.InImage.XRes;
                in.YRes = local.InImage.YRes;
                out.OutMode = local.OutImage.OutMode;
                out.ImageWidth = local.OutImage.ImageWidth;
                out.ImageHeight = local.OutImage.ImageHeight;
                *plDesStripHeight = out.ImageHeight;
                // The page is handed out: a further call finds nothing left.
                r->nDesHeight = static_cast<int32_t>(out.ImageHeight);
                // At least 1, even for a height of 0, because firstCall would otherwise be true
                // again on the next call and the page would be cropped twice.
                r->nNowPosOfPage = r->nDesHeight > 0 ? r->nDesHeight : 1;
                r->nNowPosOfImage = r->nImageHeight;
                r->nRangeBottom = r->nImageHeight;
                return Exit(0, st, pStatus);
            } else {
                // The cropped page is stored again and cut to the fixed size below.
                doc->SkewedAngle = runDoc.SkewedAngle;
                const int32_t bpp = local.InImage.BitsPerPixel;
                in.ScanMode = static_cast<uint8_t>(local.InImage.ScanMode & 0x7F);
                in.BitsPerPixel = local.InImage.BitsPerPixel;
                in.Channels = local.InImage.Channels;
                in.x = in.y = 0;
                // The size of the cropped result, not of the page that went in, since the result
                // is what gets stored.
                in.Pixel = local.OutImage.ImageWidth;
                in.Line = local.OutImage.ImageHeight;
                // Packed rows rounded up to whole bytes: 2550 pixels of 24 bits give 61200 bits,
                // so 7650 bytes. The product is formed in 64 bits.
                in.BytesPerLine = static_cast<uint32_t>((static_cast<uint64_t>(bpp) * in.Pixel + 7) / 8);
                in.XRes = local.InImage.XRes;
                in.YRes = local.InImage.YRes;
                // The first step has already been given the crop, rotation and cleanup settings;
                // left standing they would be applied once more to the stored result. Only the
                // fixed-size cut remains.
                out.AutoCrop = FIXEDSIZECROP;
                out.Rotate = 0;
                out.BadPixelFlags = 0;
                out.Merge2Side = 0;
                out.EdgeCleanup = 0;
                const int32_t jpegOut = bpp == 8 ? out.Gray.Compression == 2 : out.Color.Compression == 2;
                const uint8_t q = bpp == 8 ? out.Gray.JpegQuality : out.Color.JpegQuality;
                // From this reset until the new lookup below, r belongs to the page given up and
                // must not be used.
                jpgQXReset(&out.JpegImageId, 0);
                int64_t m2 = jpgQXAssignedImageId(&out.JpegImageId, &st);
                id = out.JpegImageId;   // the page now lives under this id (or none)
                if (m2 != 0) {
                    FreeMemory(localOut);
                    return Exit(m2, st, pStatus);
                }
                // The cropped page goes in as one piece, with channel sequence 0 for 8 bits and 1
                // for colour. localOut has to live until this call and the finishing one are over.
                m2 = jpgQXSetInput(&out.JpegImageId, side, 0, 0, 0, jpegOut, q, localOut, 0, bpp, bpp == 8 ? 0 : 1,
                                   static_cast<int32_t>(in.Pixel), static_cast<int32_t>(in.Line),
                                   static_cast<int32_t>(in.BytesPerLine), in.XRes, in.YRes, &st);
                if (m2 == 0) m2 = jpgQXFinishInput(&out.JpegImageId, side, jpegOut, q, &st);
                FreeMemory(localOut);
                id = out.JpegImageId;
                if (m2 != 0) {
                    QXLOG(QXLOG_L1, "Error!!\n");
                    return Exit(ERR_UNKNOWN, QS_PROCESSFAILED, pStatus);
                }
                id = out.JpegImageId;
                QXLOG(QXLOG_L3, "byId=%d\n", id);
                r = jpgQXCropRecord(id);
                // From here r is the new record, and the output below works on it. firstCall is
                // not evaluated again, so the whole-page run cannot repeat within this call.
                if (r == nullptr) {
                    QXLOG(QXLOG_L1, "Error!!Illegal image Id: byId=%d\n", id);
                    return Exit(ERR_UNKNOWN, QS_PROCESSFAILED, pStatus);
                }
            }
        }
    }

    // Output set-up: the stored page and the output kind.
    DescribeStored(*r, *pNi, false);
    const int32_t gray = r->nChannels == 1;
    int32_t jpegOut, outSeq, outBits;
    uint8_t quality;
    // The stored page decides between gray and colour, not the requested mode: a one-channel page
    // comes out with 8 bits even if OutMode asked for colour.
    if (gray) {
        jpegOut = out.Gray.Compression == 2;
        quality = out.Gray.JpegQuality;
        out.OutMode = static_cast<uint16_t>((out.OutMode & ~QX_OUTMODE_MODEMASK) | QX_MODE_GRAY);
        outSeq = 0;
        outBits = 8;
    } else {
        jpegOut = out.Color.Compression == 2;
        quality = out.Color.JpegQuality;
        const int m = out.OutMode & QX_OUTMODE_MODEMASK;
        // Four-byte pixels exist for raw output only: mode 8 gives sequence 2, mode 16 sequence 5.
        // With JPEG output the same request falls to 24-bit RGB, and OutMode is rewritten to say
        // so.
        if (!jpegOut && (m == 8 || m == 16)) {
            outSeq = m == 8 ? 2 : 5;
            outBits = 32;
        } else {
            outSeq = 1;
            outBits = 24;
            out.OutMode = static_cast<uint16_t>((out.OutMode & ~QX_OUTMODE_MODEMASK) | QX_MODE_RGB);
        }
    }
    // Can be tested only now, since the kind of output follows from the stored page.
    if (jpegOut && pulDesJFIFSize == nullptr) {
        QXLOG(QXLOG_L1, "Error!!Bad value: pulDesJFIFSize=%p\n", static_cast<void *>(pulDesJFIFSize));
        return Exit(ERR_BADVALUE, QS_BADPOINTER, pStatus);
    }
    if (!jpegOut && (out.OutMode & JPEGACCESS)) {
        QXLOG(QXLOG_L1,
              "Warning!! nDoOutputJpeg=%d, but pNi->OutImage.OutMode=%d has set with JPEGACCESS. Remove JPEGACCESS "
              "setting.\n",
              0, out.OutMode);
        out.OutMode = static_cast<uint16_t>(out.OutMode & ~JPEGACCESS);
    }
    int64_t stripLines = 0, W = 0, H = 0, bpl = 0;
    uint64_t size = 0;
    const bool fixed = (out.AutoCrop & FIXEDSIZECROP) != 0;
    // Nodes go out as they are only if nothing is cut and the stored form equals the wanted one;
    // JPEG nodes also need nIsDirectJpeg. jpegOut is 0 or 1, so the comparison counts on nIsJpeg
    // holding these same values.
    if ((out.AutoCrop & QX_AUTOCROP_CROP) == 0 && !fixed && r->nIsJpeg == jpegOut &&
        (!r->nIsJpeg || r->nIsDirectJpeg)) {
        // Direct hand-out of the stored nodes.
        const JPGCropImage *node = r->pFirst;
        int32_t first = 0;
        // Finds the node that holds the current position. With nodes of 1000, 1000 and 500 lines,
        // position 2000 passes the first two and stops at the third.
        while (node != nullptr && r->nNowPosOfImage >= first + node->nLines) {
            first += node->nLines;
            node = node->pNext;
        }
        // Before the first node the output page is set equal to the stored one; later calls read
        // nDesWidth and nDesHeight from here.
        if (r->nNowPosOfImage < 1) {
            r->nDesWidth = r->nImageWidth;
            r->nDesHeight = r->nImageHeight;
            r->nDesWidthStep = r->nImageWidthStep;
            r->nRangeTop = r->nRangeLeft = 0;
            r->nRangeRight = r->nImageWidth;
            r->nRangeBottom = r->nImageHeight;
        }
        if (node == nullptr || node->pMemory == nullptr) {
            // All lines were handed out earlier: the call succeeds with a strip height of 0, which
            // a caller can take as the end. A node missing before that point is an error.
            if (r->nNowPosOfImage >= r->nDesHeight && r->nDesHeight > 0) return Exit(0, 0, pStatus);
            QXLOG(QXLOG_L1, "Error!! Out=%d, Status=%d\n", static_cast<int>(ERR_BADVALUE), static_cast<int>(QS_ILLEGALDATA));
            return Exit(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
        }
        if (!jpegOut) {
            Plan plan;
            // Sequence 0 is passed when the stored and the wanted order agree, as in the call of
            // JPGZEZuzaCropStrip below.
            MakeLayouts(r->nChannels, r->nChannelSeq, outSeq == r->nChannelSeq ? 0 : outSeq, &plan.in, &plan.out);
            plan.width = plan.content = r->nImageWidth;
            const size_t outStep = (static_cast<size_t>(outBits) * static_cast<size_t>(r->nImageWidth) + 7) / 8;
            // Room for one row more than the node has, so 1000 lines allocate 1001 rows. A product
            // that overflows gives no size and ends as low memory.
            const auto bytes = qxMulSize(static_cast<size_t>(node->nLines) + 1, outStep);
            auto *d = bytes ? static_cast<uint8_t *>(AllocateMemory(*pDes, *bytes, 0)) : nullptr;
            if (d == nullptr) {
                QXLOG(QXLOG_L1, "Error!!Low memory!! Size=%u\n", static_cast<unsigned>(bytes ? *bytes : 0));
                return Exit(ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
            }
            *pDes = d;
            for (int32_t y = 0; y < node->nLines; ++y)
                ComposeRow(plan, node->pMemory + static_cast<size_t>(y) * static_cast<size_t>(r->nImageWidthStep),
                           d + static_cast<size_t>(y) * outStep);
            bpl = static_cast<int64_t>(outStep);
        } else {
            // The buffer is larger than the data by a fixed reserve; the true length goes out
            // through pulDesJFIFSize. *pDes is assigned only once the allocation has succeeded.
            auto *d = static_cast<uint8_t *>(AllocateMemory(*pDes, static_cast<size_t>(node->nImageSize) + 4195328, 0));
            if (d == nullptr) {
                QXLOG(QXLOG_L1, "Error!!Low memory!! Size=%u\n", static_cast<unsigned>(node->nImageSize + 4195328));
                return Exit(ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
            }
            *pDes = d;
            memcpy(d, node->pMemory, static_cast<size_t>(node->nImageSize));
            size = static_cast<uint64_t>(node->nImageSize);
        }
        stripLines = node->nLines;
        r->nNowPosOfImage += node->nLines;
        // With nodes of 1000, 1000 and 500 lines the position runs 1000, 2000, 2500: the first two
        // calls report QS_MORESTRIPS, the third 0.
        if (r->nNowPosOfImage < r->nDesHeight) {
            status = QS_MORESTRIPS;
        } else {
            r->nNowPosOfImage = r->nDesHeight;
            status = 0;
        }
        W = r->nDesWidth;
        H = r->nDesHeight;
    } else {
        int64_t pad[3];
        if (gray) {
            // Gray has a single fill value, repeated so that the array is filled for either kind
            // of page.
            pad[0] = pad[1] = pad[2] = out.Gray.FillValue;
        } else {
            pad[0] = out.FillColor[0];
            pad[1] = out.FillColor[1];
            pad[2] = out.FillColor[2];
        }
        // In fixed-size mode the wanted size goes in through W, H and bpl; otherwise they enter as
        // 0. After the call W and H are read back as the page size.
        if (fixed) {
            W = out.ImageWidth;
            H = out.ImageHeight;
            bpl = (static_cast<int64_t>(outBits) * W + 7) / 8;
        }
        int64_t st = 0;
        const int64_t m = JPGZEZuzaCropStrip(1, out.AutoCrop & 1, fixed, r->nIsJpeg, r, jpegOut, jpegOut ? 65408 : 0,
                                             quality, pDes, &size, outSeq == r->nChannelSeq ? 0 : outSeq, pad,
                                             &stripLines, &W, &H, &bpl, &st);
        if (m != 0) {
            QXLOG(QXLOG_L1, "Error!! Out=%d, Status=%d\n", static_cast<int>(m), static_cast<int>(st));
            return Exit(m, st, pStatus);
        }
        // The status passes through unchanged, so on this path the word about further strips comes
        // from the cropper.
        status = st;
    }
    // Output of a strip.
    *plDesStripHeight = stripLines;
    // Width and height describe the whole output page, while *plDesStripHeight counts the lines of
    // this strip alone, for example 1000 of 2500.
    out.ImageWidth = static_cast<uint32_t>(W);
    out.ImageHeight = static_cast<uint32_t>(H);
    doc->SkewedAngle = 0;
    if (jpegOut) {
        out.OutMode = static_cast<uint16_t>(out.OutMode | JPEGACCESS);
        *pulDesJFIFSize = size;
    } else if (out.EdgeCleanup != 0) {
        if (fixed) {
            QXLOG(QXLOG_L1, "Warning!!Disable EdgeCleanup. EdgeCleanup doesn't work with FIXEDSIZECROP mode.\n");
        } else if (stripLines == H && stripLines > 0) {
            // Reached only if this strip is the whole page (stripLines equals H); a page handed
            // out in parts gets no cleanup here. The call takes *pDes as its source and may
            // replace it, since it also gets pDes as target.
            NIDATA ni = EdgeCleanupRecord(pNi, outBits, static_cast<uint32_t>(W), static_cast<uint32_t>(H), true,
                                          "nDoLongPageOnMultiStrip");
            QXLOG(QXLOG_L3, "Call EdgeCleanup().\n");
            int64_t st = 0;
            const int64_t m = INT_EdgeCleanup(*pDes, pDes, &ni, nullptr, &st);
            if (m != 0) {
                QXLOG(QXLOG_L1, "Error!! Out=%d, Status=%d\n", static_cast<int>(m), static_cast<int>(st));
                return Exit(m, st, pStatus);
            }
            // A zero in either dimension means no new size, and the values set above stay.
            if (ni.OutImage.ImageWidth != 0 && ni.OutImage.ImageHeight != 0) {
                out.ImageWidth = ni.OutImage.ImageWidth;
                out.ImageHeight = ni.OutImage.ImageHeight;
            }
        }
    }
    return Exit(msg, status, pStatus);
}
