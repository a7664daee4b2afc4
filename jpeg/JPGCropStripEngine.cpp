/*
 * JPGCropStripEngine.cpp - the strip-output crop engine: cuts the content
 * area out of a page held in the strip store and hands it out one output
 * strip per call, raw or as a JPEG stream of its own. The first call of a
 * page fixes the content rectangle and the output layout in the page's
 * record; each call moves the record's positions on.
 */
#include <cstring>

#include "core/Public.h"
#include "jpeg/JPGCropCommon.h"
#include "jpeg/jpeg.h"
#include "jpeg/JPGPrivate.h"

// Delivers a page over several calls, each returning the next piece of output, with QS_MORESTRIPS
// as the status while rows remain. JPGZEZuzaCropStrip logs the arguments and StripBody does the
// work: the first call sets the rectangle, then every call picks a run of lines from one node,
// adds padding where it is due and writes it out. What lasts between calls lies in the caller's
// JPGCrop record; reader, writer and Plan are built anew. The caller must therefore pass the same
// record and output settings until the page ends.
static constexpr const char kLogSource[] = "JPGJpeg";

using namespace jpgcrop;

namespace {

// 511 full strips of 128 lines, the most that stay within the 65535 lines a JPEG height field can
// hold.
constexpr int32_t kMaxJpegStrip = 65408;

// Writes through pStatus without a test; the entry point passes the address of a local variable.
int64_t Refuse(int64_t msg, int64_t status, int64_t *pStatus) {
    QXLOG(QXLOG_L1, "Error!!Morvane Jpeg failed: Out=%d, Status=%d\n", static_cast<int>(msg), static_cast<int>(status));
    *pStatus = status;
    return msg;
}

// Two positions drive the work: nNowPosOfPage counts output rows delivered, nNowPosOfImage is the
// next page line to use. They drift apart when lines above the range are skipped or padding is
// added.
int64_t StripBody(int32_t lNumThreads, int32_t lDoCrop, int32_t lDoFixedSizeCrop, int32_t lDoInputJpeg, JPGCrop *c,
                  int32_t lDoOutputJpeg, int32_t lMaxDesStripHeight, int32_t lQuality, uint8_t **pDes,
                  uint64_t *pulJpegSizeDes, int32_t lDesRGBChannelSeq, const int64_t *plDesImagePadVal,
                  int64_t *plDesStripHeight, int64_t *plDesWidth, int64_t *plDesHeight, int64_t *plDesBytesPerLine,
                  int64_t *pStatus) {
    const bool fixedAsked = lDoFixedSizeCrop != 0;
    if (c == nullptr || c->pFirst == nullptr || pDes == nullptr || plDesStripHeight == nullptr ||
        plDesWidth == nullptr || plDesHeight == nullptr || c->pFirst->pMemory == nullptr ||
        (fixedAsked && plDesImagePadVal == nullptr) || (lDoOutputJpeg && pulJpegSizeDes == nullptr) ||
        (!lDoOutputJpeg && plDesBytesPerLine == nullptr))
        return Refuse(ERR_BADVALUE, QS_BADPOINTER, pStatus);
    if (lNumThreads < 1 || c->nImageStripNum < 1 || (lDoOutputJpeg && !SamplingValid(lQuality)))
        return Refuse(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    const int32_t bpp = c->nChannels * c->nDepth;
    if (bpp != 8 && bpp != 24 && bpp != 32) return Refuse(ERR_NOTSUPPORT, QS_BITSUNSUPPORTED, pStatus);
    if (c->nImageWidth < 1 || c->nImageHeight < 1 || c->nResolutionX < 1 || c->nResolutionY < 1 ||
        static_cast<int64_t>(c->nImageWidthStep) < static_cast<int64_t>(bpp) * c->nImageWidth / 8 ||
        (lDoInputJpeg && c->nImageWidth > 65535))
        return Refuse(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    // Read before these variables are overwritten with the output size. In fixed mode the size
    // handed back equals the size asked for, so the caller can pass the same variables in again on
    // the next call.
    const int64_t wantW = *plDesWidth, wantH = *plDesHeight;
    const int64_t wantBpl = plDesBytesPerLine ? *plDesBytesPerLine : 0;
    bool fixed = fixedAsked;
    // JPEG output has no line width, so only raw output is tested for it. The upper bounds keep
    // both sizes within the int32_t values stored in the record.
    if (fixed && (wantW <= 0 || wantH <= 0 || (!lDoOutputJpeg && wantBpl <= 0) || wantW > 65535 || wantH > 0x7FFFFFFF)) {
        QXLOG(QXLOG_L1,
              "Warning!!Wrong arugments. Disable FixedSizeCrop mode. plDesWidth[0]=%d, plDesHeight[0]=%d, "
              "plDesBytesPerLine[0]=%d\n",
              static_cast<int>(wantW), static_cast<int>(wantH), static_cast<int>(wantBpl));
        fixed = false;
    }
    *plDesStripHeight = 0;
    if (pulJpegSizeDes) *pulJpegSizeDes = 0;
    Plan plan;
    if (!MakeLayouts(c->nChannels, c->nChannelSeq, lDesRGBChannelSeq, &plan.in, &plan.out))
        return Refuse(ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, pStatus);
    int32_t maxStrip = lMaxDesStripHeight;
    if (lDoOutputJpeg) {
        // For JPEG output a limit outside 1 to 65520 becomes 65520. For raw output 0 or less means
        // no limit, which the maxStrip > 0 test further down relies on.
        if (maxStrip < 1 || maxStrip > 65520) maxStrip = 65520;
    } else {
        maxStrip = maxStrip < 0 ? 0 : (maxStrip > 65520 ? 65520 : maxStrip);
    }

    // The nodes in list order.
    QXBlock nodeBlock(qxMulSize(static_cast<size_t>(c->nImageStripNum), sizeof(Node)));
    if (!nodeBlock.ok()) return Refuse(ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
    Node *nodes = nodeBlock.get<Node>();
    int32_t count = 0;
    // Stops at the end of the list or at nImageStripNum, whichever comes first, so the block
    // cannot overflow and count may be the smaller number. The nodes point into the record's
    // memory, which must stay unchanged during the call.
    for (const JPGCropImage *n = c->pFirst; n != nullptr && count < c->nImageStripNum; n = n->pNext) {
        if (n->pMemory == nullptr || n->nLines < 1) return Refuse(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
        nodes[count++] = Node{n->pMemory, static_cast<uint64_t>(n->nImageSize), n->nLines};
    }

    // The page's output layout is fixed by its first call.
    const int32_t entryPos = c->nNowPosOfImage;
    if (c->nNowPosOfPage <= 0) {
        // Marks the layout as recorded; later calls are compared with it only while this is set.
        // Pieces of different width, channel order or format could not be joined into one page, so
        // a change is refused.
        c->nOutFixed = 1;
        c->nOutIsJpeg = lDoOutputJpeg != 0;
        c->nOutChannelSeq = lDesRGBChannelSeq;
        c->nOutFixedSize = fixed;
        c->nOutFixedWidth = fixed ? static_cast<int32_t>(wantW) : 0;
        c->nOutFixedHeight = fixed ? static_cast<int32_t>(wantH) : 0;
    } else if (c->nOutFixed && (c->nOutIsJpeg != (lDoOutputJpeg != 0) || c->nOutChannelSeq != lDesRGBChannelSeq ||
                                c->nOutFixedSize != static_cast<int32_t>(fixed) ||
                                (fixed && (c->nOutFixedWidth != wantW || c->nOutFixedHeight != wantH)))) {
        QXLOG(QXLOG_L1, "Error!!Output layout changed within the page.\n");
        return Refuse(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }

    Fail fail;
    // A position of 0 or less marks the first call. The defaults describe the whole page: nRange
    // fields are page coordinates, nDes fields output coordinates, with right and bottom
    // exclusive. If FindRange fails, nNowPosOfPage is still unmoved and the next call does this
    // set-up again.
    if (c->nNowPosOfPage <= 0) {
        c->nNowPosOfImage = 0;
        c->nRangeTop = 0;
        c->nRangeLeft = 0;
        c->nRangeRight = c->nImageWidth;
        c->nRangeBottom = c->nImageHeight;
        c->nDesTop = 0;
        c->nDesLeft = 0;
        c->nDesRight = c->nDesWidth = c->nImageWidth;
        c->nDesBottom = c->nDesHeight = c->nImageHeight;
        if (lDoCrop) {
            QXLOG(QXLOG_L3, "Do cropping...\n");
            PageReader reader(nodes, count, lDoInputJpeg, c->nImageWidth, plan.in, c->nImageWidthStep);
            reader.setLogTexts("Warning!!Morvane Jpeg Decoder reset failed", nullptr, false);
            int32_t l = 0, t = 0, rgt = 0, b = 0;
            if (!FindRange(reader, plan.in, c->nImageWidth, c->nImageHeight, c->nResolutionX, c->nResolutionY, &l,
                           &t, &rgt, &b, fail))
                return Refuse(fail.msg, fail.status, pStatus);
            c->nRangeLeft = l;
            c->nRangeTop = t;
            c->nRangeRight = rgt;
            c->nRangeBottom = b;
            c->nDesRight = c->nDesWidth = rgt - l;
            c->nDesBottom = c->nDesHeight = b - t;
        }
        if (fixed) {
            const int32_t W = static_cast<int32_t>(wantW), H = static_cast<int32_t>(wantH);
            // nDesWidth still holds the content's width here and may be replaced only after both
            // branches. For 1200 content columns from column 50, W = 1000 gives the page range 150
            // to 1150, and W = 1400 gives the output range 100 to 1300 with padding on both sides.
            if (W < c->nDesWidth) {
                c->nRangeLeft += (c->nDesWidth - W) / 2;
                c->nRangeRight = c->nRangeLeft + W;
                c->nDesLeft = 0;
                c->nDesRight = W;
            } else {
                c->nDesLeft = (W - c->nDesWidth) / 2;
                c->nDesRight = c->nDesLeft + c->nDesWidth;
            }
            c->nDesWidth = W;
            // Height is cut at the bottom, not centred. If H is larger, nDesBottom keeps the
            // content's end and the rows after it become padding.
            if (H < c->nDesHeight) {
                c->nRangeBottom = c->nRangeTop + H;
                c->nDesBottom = H;
            }
            c->nDesHeight = H;
        }
        c->nDesWidthStep = plan.out.channels * c->nDesWidth;
    }
    QXLOG(QXLOG_L3, "Get the output image range, T=%d, L=%d, R=%d, B=%d\n", c->nRangeTop, c->nRangeLeft,
          c->nRangeRight, c->nRangeBottom);
    *plDesWidth = c->nDesWidth;
    *plDesHeight = c->nDesHeight;
    if (plDesBytesPerLine) *plDesBytesPerLine = lDoOutputJpeg ? 0 : c->nDesWidthStep;
    if (lDoOutputJpeg && (c->nDesWidth > 65535)) {
        QXLOG(QXLOG_L1, "Error!!Output image is too large. Morvane Jpeg unsupported: Out=%d, Status=%d\n",
              static_cast<int>(ERR_NOTSUPPORT), static_cast<int>(QS_ILLEGALDATA));
        *pStatus = QS_ILLEGALDATA;
        return ERR_NOTSUPPORT;
    }
    // Ends the page with no lines and status 0. Both positions go to their ends, so a further call
    // with the same settings lands here again until nNowPosOfPage is set back to 0.
    auto finished = [&]() {
        c->nNowPosOfImage = c->nImageHeight;
        c->nNowPosOfPage = c->nDesHeight;
        *plDesStripHeight = 0;
        *pStatus = 0;
        return int64_t{0};
    };
    // A fixed page goes on after its content has run out, because padding rows may still be due;
    // otherwise the end of the range ends the page.
    if (c->nNowPosOfPage >= c->nDesHeight || (!fixed && c->nNowPosOfImage >= c->nRangeBottom)) return finished();

    // Where to read: the node that holds the first line still wanted.
    QXLOG(QXLOG_L3, "[Output Range]Calculate the image range.\n");
    QXLOG(QXLOG_L3, "[Output Range]pJPGCrop->nNowPosOfImage=%d, pJPGCrop->pFirst=%p\n", c->nNowPosOfImage,
          static_cast<void *>(c->pFirst));
    const int32_t start = c->nNowPosOfImage > c->nRangeTop ? c->nNowPosOfImage : c->nRangeTop;
    int32_t content = 0;
    if (start < c->nRangeBottom) {
        // The node that holds nNowPosOfImage, then past the nodes that end
        // at or above the range's top.
        const JPGCropImage *walk = c->pFirst;
        int32_t index = 0, nodeFirst = 0;
        // With three nodes of 1000 lines, nRangeTop 1200 and a first call at position 0, this loop
        // stays at node 0 and the next one moves to node 1 with nodeFirst 1000. The walk pointer
        // serves the log only.
        while (index < count && c->nNowPosOfImage >= nodeFirst + nodes[index].lines) {
            nodeFirst += nodes[index].lines;
            ++index;
            walk = walk ? walk->pNext : nullptr;
            QXLOG(QXLOG_L3, "[Output Range]Jump to pJpgImage=%p\n", static_cast<const void *>(walk));
        }
        QXLOG(QXLOG_L3, "[Output Range]Find top inside the range.\n");
        while (index < count && nodeFirst + nodes[index].lines <= c->nRangeTop) {
            nodeFirst += nodes[index].lines;
            ++index;
            walk = walk ? walk->pNext : nullptr;
            QXLOG(QXLOG_L3, "[Output Range]Jump to pJpgImage=%p\n", static_cast<const void *>(walk));
            QXLOG(QXLOG_L3, "[Output Range]nPosY=%d\n", nodeFirst);
        }
        // Reached when the nodes together end at or before start, so there is no line to read.
        if (index >= count) return Refuse(ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
        QXLOG(QXLOG_L3, "[Output Range]Final nPosY=%d\n", nodeFirst);
        int32_t end = nodeFirst + nodes[index].lines;
        if (end > c->nRangeBottom) end = c->nRangeBottom;
        // One call stays within one node: in the example content is 2000 - 1200 = 800 lines, and
        // the next call starts with node 2. The node ends after start, so content is at least 1.
        content = end - start;
        if (maxStrip > 0 && content > maxStrip) content = maxStrip;
    } else if (!fixed) {
        return finished();
    }
    int64_t strip = content;
    // The call that takes the last content line also takes all the padding below it. With 3000
    // output rows, 2000 delivered and 500 content lines left, strip is 1000. maxStrip has limited
    // the content only; once no content is left, strip is simply the rest of the page.
    if (fixed && start + content >= c->nRangeBottom) strip = c->nDesHeight - c->nNowPosOfPage;
    if (lDoOutputJpeg && strip > kMaxJpegStrip) {
        QXLOG(QXLOG_L1,
              "Warning!! Change output image size. Because the size is over the JPEG limit!! nDesStripHeight "
              "Org=%d, Final=%d\n",
              static_cast<int>(strip), kMaxJpegStrip);
        strip = kMaxJpegStrip;
    }
    // Content lines that no longer fit are not lost: nNowPosOfImage moves on by content alone, so
    // the next call begins with them.
    if (strip < content) content = static_cast<int32_t>(strip);
    QXLOG(QXLOG_L3, "Processing range Y, nPosYNow=%d, nDesStripHeight=%d\n", start, static_cast<int>(strip));
    if (strip <= 0) return finished();

    plan.width = c->nDesWidth;
    plan.leftPad = c->nDesLeft;
    plan.content = c->nDesRight - c->nDesLeft;
    plan.srcLeft = c->nRangeLeft;
    MakePad(plDesImagePadVal, plan);
    if (!lDoOutputJpeg && *pDes == nullptr) {
        // A new raw strip buffer stays within 32 MiB unless 2048 lines are reached.
        const uint64_t limit = 32 * kMiB;
        const uint64_t stride = static_cast<uint64_t>(plan.stride());
        const int64_t org = strip;
        // At 7500 bytes per row, 5000 lines shrink to 4480 and then to 3968, where 3984 rows take
        // 29.9 million bytes and fit. Steps go down by 512 lines, rounded to a multiple of 16, but
        // not below 2048, even if that is still over the limit. A buffer given by the caller is
        // not subject to this.
        while ((static_cast<uint64_t>(strip) + 16) * stride > limit && strip > 2048) {
            strip = ((strip - 512) / 16) * 16;
            if (strip < 2048) strip = 2048;
        }
        if (strip != org)
            QXLOG(QXLOG_L1,
                  "Warning!! Change output image size. Because of memory allocated failed!! nDesStripHeight Org=%d, "
                  "Final=%d\n",
                  static_cast<int>(org), static_cast<int>(strip));
        if (strip < content) content = static_cast<int32_t>(strip);
    }

    // No decoder survives from the previous call; the page line start + j is enough for the new
    // reader to find its node.
    PageReader reader(nodes, count, lDoInputJpeg, c->nImageWidth, plan.in, c->nImageWidthStep);
    reader.setLogTexts("Warning!!Jpeg Decoder reset failed", "[Input Image]Initialize Jpeg decoder.", true);
    QXLOG(QXLOG_L3, "%s\n", lDoOutputJpeg ? "[Output Image]Initialize Jpeg encoder." : "[Output Image]Initialize output buffer.");
    OutputWriter writer(plan, lDoOutputJpeg, lQuality, c->nResolutionX, c->nResolutionY,
                        static_cast<int32_t>(strip));
    bool ok = writer.begin(pDes, fail);
    QXLOG(QXLOG_L3, "Send output image...\n");
    // The first content rows come from the page; the others keep a null source and become padding.
    for (int32_t j = 0; ok && j < strip; ++j) {
        const uint8_t *row = nullptr;
        if (j < content) {
            row = reader.row(start + j, fail);
            if (row == nullptr) {
                ok = false;
                break;
            }
        }
        ComposeRow(plan, row, writer.nextRow());
        ok = writer.commitRow(fail);
    }
    uint64_t jpegSize = 0;
    if (ok) ok = writer.finish(&jpegSize, fail);
    if (ok && !lDoOutputJpeg) QXLOG(QXLOG_L3, "Save output image with RAW. Send output image...\n");
    if (!ok) {
        if (writer.allocated() && *pDes != nullptr) {
            FreeMemory(*pDes);
            *pDes = nullptr;
        }
        // nNowPosOfPage has not been moved yet, so with this the caller can repeat the call for
        // the same strip.
        c->nNowPosOfImage = entryPos;
        return Refuse(fail.msg, fail.status, pStatus);
    }
    QXLOG(QXLOG_L3, "Send output image finished...\n");
    // Set from start and not added to, because start may have skipped the lines above the range.
    // Both positions move only after finish() has succeeded.
    c->nNowPosOfImage = start + content;
    c->nNowPosOfPage += static_cast<int32_t>(strip);
    *plDesStripHeight = strip;
    if (pulJpegSizeDes) *pulJpegSizeDes = lDoOutputJpeg ? jpegSize : 0;
    if (c->nNowPosOfPage < c->nDesHeight) {
        *pStatus = QS_MORESTRIPS;
    } else {
        // Page lines below the range count as used too, so a further call leaves early through
        // finished().
        c->nNowPosOfImage = c->nImageHeight;
        c->nNowPosOfPage = c->nDesHeight;
        *pStatus = 0;
    }
    return 0;
}

}  // namespace

int64_t JPGZEZuzaCropStrip(int32_t lNumThreads, int32_t lDoCrop, int32_t lDoFixedSizeCrop, int32_t lDoInputJpeg,
                           JPGCrop *c, int32_t lDoOutputJpeg, int32_t lMaxDesStripHeight, int32_t lQuality,
                           uint8_t **pDes, uint64_t *pulJpegSizeDes, int32_t lDesRGBChannelSeq,
                           const int64_t *plDesImagePadVal, int64_t *plDesStripHeight, int64_t *plDesWidth,
                           int64_t *plDesHeight, int64_t *plDesBytesPerLine, int64_t *pStatus) {
    QXLOG(QXLOG_L3, "In\n");
    QXLOG(QXLOG_L3, "In: lNumThreads=%d\n", lNumThreads);
    QXLOG(QXLOG_L3, "In: lDoCrop=%d\n", lDoCrop);
    QXLOG(QXLOG_L3, "In: lDoFixedSizeCrop=%d\n", lDoFixedSizeCrop);
    QXLOG(QXLOG_L3, "In: lDoInputJpeg=%d\n", lDoInputJpeg);
    QXLOG(QXLOG_L3, "In: pJPGCrop=%p\n", static_cast<void *>(c));
    QXLOG(QXLOG_L3, "In: lDoOutputJpeg=%d\n", lDoOutputJpeg);
    QXLOG(QXLOG_L3, "In: lQuality=%d\n", lQuality);
    QXLOG(QXLOG_L3, "In: pDes=%p\n", static_cast<void *>(pDes));
    if (pDes) QXLOG(QXLOG_L3, "In: pDes[0]=%p\n", static_cast<void *>(*pDes));
    QXLOG(QXLOG_L3, "In: pulJpegSizeDes=%p\n", static_cast<void *>(pulJpegSizeDes));
    QXLOG(QXLOG_L3, "In: lDesRGBChannelSeq=%d\n", lDesRGBChannelSeq);
    QXLOG(QXLOG_L3, "In: plDesImagePadVal=%p\n", static_cast<const void *>(plDesImagePadVal));
    QXLOG(QXLOG_L3, "In: plDesStripHeight=%p\n", static_cast<void *>(plDesStripHeight));
    QXLOG(QXLOG_L3, "In: plDesWidth=%p\n", static_cast<void *>(plDesWidth));
    QXLOG(QXLOG_L3, "In: plDesHeight=%p\n", static_cast<void *>(plDesHeight));
    QXLOG(QXLOG_L3, "In: plDesBytesPerLine=%p\n", static_cast<void *>(plDesBytesPerLine));
    QXLOG(QXLOG_L3, "In: pStatus=%p\n", static_cast<void *>(pStatus));
    if (c != nullptr) {
        QXLOG(QXLOG_L3, "In: pJPGCrop->pFirst=%p\n", static_cast<void *>(c->pFirst));
        QXLOG(QXLOG_L3, "In: pJPGCrop->nImageStripNum=%d\n", c->nImageStripNum);
        QXLOG(QXLOG_L3, "In: pJPGCrop->nChannels=%d\n", c->nChannels);
        QXLOG(QXLOG_L3, "In: pJPGCrop->nDepth=%d\n", c->nDepth);
        QXLOG(QXLOG_L3, "In: pJPGCrop->nChannelSeq=%d\n", c->nChannelSeq);
        QXLOG(QXLOG_L3, "In: pJPGCrop->nImageWidth=%d\n", c->nImageWidth);
        QXLOG(QXLOG_L3, "In: pJPGCrop->nImageHeight=%d\n", c->nImageHeight);
        QXLOG(QXLOG_L3, "In: pJPGCrop->nImageWidthStep=%d\n", c->nImageWidthStep);
        QXLOG(QXLOG_L3, "In: pJPGCrop->nResolutionX=%d\n", c->nResolutionX);
        QXLOG(QXLOG_L3, "In: pJPGCrop->nResolutionY=%d\n", c->nResolutionY);
        QXLOG(QXLOG_L3, "In: pJPGCrop->nNowPosOfImage=%d\n", c->nNowPosOfImage);
        QXLOG(QXLOG_L3, "In: pJPGCrop->nNowPosOfPage=%d\n", c->nNowPosOfPage);
    }
    // Both QS_MORESTRIPS and the end of the page come with return value 0, so without a status the
    // caller could not tell when to stop.
    if (pStatus == nullptr) {
        QXLOG(QXLOG_L1, "Error!!Morvane Jpeg failed: Out=%d, Status=%d\n", static_cast<int>(ERR_BADVALUE),
              static_cast<int>(QS_BADPOINTER));
        QXLOG(QXLOG_L3, "MSGOut: %d\n", static_cast<int>(ERR_BADVALUE));
        return ERR_BADVALUE;
    }
    int64_t status = 0;
    const int64_t msg = StripBody(lNumThreads, lDoCrop, lDoFixedSizeCrop, lDoInputJpeg, c, lDoOutputJpeg,
                                  lMaxDesStripHeight, lQuality, pDes, pulJpegSizeDes, lDesRGBChannelSeq,
                                  plDesImagePadVal, plDesStripHeight, plDesWidth, plDesHeight, plDesBytesPerLine,
                                  &status);
    if (plDesStripHeight) QXLOG(QXLOG_L3, "Out: plDesStripHeight[0]=%d\n", static_cast<int>(*plDesStripHeight));
    return EngineOut(lDoOutputJpeg, plDesWidth, plDesHeight, pulJpegSizeDes, plDesBytesPerLine, msg, status, pStatus);
}
