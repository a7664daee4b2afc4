/*
 * JPGQXJpegCrop.cpp - crop ids 1 to 32 and the strip store of the JPEG crop
 * exports.
 *
 * A page arrives strip by strip under a crop id. JPEG strips are joined
 * without decoding into baseline streams that decode as one image (the
 * first strip's header with a restart interval of one strip, then each
 * strip's entropy-coded data behind a restart marker); raw strips are kept
 * as raw lines, or re-encoded into JPEG strips when the caller asks for
 * compact storage or the page grows to 32 inches.
 */
#include <cstring>

#include "core/Public.h"
#include "jpeg/JPGCodec.h"
#include "jpeg/JPGCrop.h"
#include "jpeg/jpeg.h"
#include "pipeline/pipeline.h"

// Stores each page as a linked list of memory nodes in a fixed slot chosen by a one-byte id. A
// caller claims an id with jpgQXAssignedImageId, feeds strips through jpgQXSetInput and ends with
// jpgQXFinishInput, which flushes raw lines still waiting in the tail buffer. SetInputImpl sends a
// strip to StoreJpeg, StoreRaw or StoreCompact; the last fills the tail, encodes full chunks and
// re-enters SetInputImpl with the resulting JPEG. The slots live in the shared tables Crop and
// Busy. A failed store can free the page and set the caller's id byte to 0, and compact conversion
// can change the id, so the byte must be read again after a call.
static constexpr const char kLogSource[] = "JPGQXJpegCrop";

namespace {

// Indexed directly by id, hence the extra element: ids start at 1 and slot 0 never holds a page,
// because 0 in the caller's byte means that no id is assigned.
JPGCrop Crop[JPG_CROP_MAX_ID + 1];
// Nonzero marks the slot of the same index as assigned. It is written under jpgLock(0), both when
// an id is claimed and when it is released.
int32_t Busy[JPG_CROP_MAX_ID + 1];

// Lets an exit path log, hand over the status and return in one statement; pStatus is optional and
// is skipped when null.
int64_t Result(int64_t msg, int64_t status, int64_t *pStatus) {
    QXLOG(QXLOG_L3, "Out: msg=%d, lStatus=%d\n", static_cast<int>(msg), static_cast<int>(status));
    if (pStatus) *pStatus = status;
    return msg;
}

// Frees a whole list, pixel buffer first and then its node. The next pointer is read before the
// node goes, since it cannot be read afterwards. An empty list is accepted.
void FreeNodes(JPGCropImage *n) {
    while (n != nullptr) {
        JPGCropImage *next = n->pNext;
        FreeMemoryInternal(n->pMemory);
        FreeMemoryInternal(n);
        n = next;
    }
}

// Busy is cleared last, after the nodes and tail are freed and the record is zeroed. Cleared
// earlier, the slot could be claimed by another caller while its old memory was still being
// released.
void ResetRecord(int32_t i) {
    FreeNodes(Crop[i].pFirst);
    FreeMemoryInternal(Crop[i].pTail);
    memset(&Crop[i], 0, sizeof Crop[i]);
    jpgLock(0);
    Busy[i] = 0;
    jpgUnlock(0);
}

// The 32-bit FNV-1a step: xor a byte in, then multiply by the FNV prime, wrapping modulo 2^32.
// Passing the previous result back as h chains several byte ranges into one hash, which
// jpgQXAnalyseStrip relies on to leave out the height field.
uint32_t Hash(uint32_t h, const uint8_t *p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

// Encodes raw lines into a JPEG strip with the JpegEncoder worker (the
// export's own lines in the log).
int64_t EncodeRaw(const uint8_t *src, int32_t bpp, int32_t seq, int32_t width, int32_t lines, int32_t bpl,
                  int32_t xRes, int32_t yRes, int32_t isJpegOut, uint8_t quality, uint8_t **out, uint64_t *size,
                  int64_t *pStatus) {
    NIDATA ni;
    // Zeroed so that every setting not filled in below reaches the encoder as 0.
    memset(&ni, 0, sizeof ni);
    // The caller's quality counts only when the final output is JPEG; strips encoded merely for
    // compact storage use the fixed quality 30.
    const uint8_t q = isJpegOut ? quality : 0x1E;
    ni.InImage.BitsPerPixel = static_cast<uint8_t>(bpp);
    if (bpp == 8) {
        ni.InImage.ScanMode = 2;
        ni.InImage.Channels = 1;
        ni.OutImage.OutMode = 2;
        ni.OutImage.Gray.Compression = 2;
        ni.OutImage.Gray.JpegQuality = q;
    } else {
        ni.InImage.ScanMode = static_cast<uint8_t>(seq == 2 ? 8 : (seq == 5 ? 16 : 4));
        ni.InImage.Channels = static_cast<uint8_t>(bpp == 32 ? 4 : 3);
        ni.OutImage.OutMode = 4;
        ni.OutImage.Color.Compression = 2;
        ni.OutImage.Color.JpegQuality = q;
    }
    ni.InImage.Pixel = static_cast<uint32_t>(width);
    ni.InImage.Reserved46 = static_cast<uint16_t>(width);
    ni.InImage.XRes = static_cast<uint16_t>(xRes);
    ni.InImage.YRes = static_cast<uint16_t>(yRes);
    ni.InImage.Line = static_cast<uint32_t>(lines);
    ni.InImage.BytesPerLine = static_cast<uint32_t>(bpl);
    *out = nullptr;
    *size = 0;
    int64_t st = 0;
    const int64_t m = INT_JpegEncoder(const_cast<uint8_t *>(src), out, &ni, size, &st);
    // Success needs a zero code, a buffer and a nonzero size. A zero code without data is turned
    // into ERR_UNKNOWN, so callers can test the return value alone. On failure *out is null again;
    // on success the caller owns the buffer and releases it with FreeMemory.
    if (m != 0 || *out == nullptr || *size == 0) {
        QXLOG(QXLOG_L1, "Error!!Jpeg encoder failed: Out=%d, Status=%d\n", static_cast<int>(m), static_cast<int>(st));
        if (*out) FreeMemory(*out);
        *out = nullptr;
        if (pStatus) *pStatus = m != 0 ? st : QS_PROCESSFAILED;
        return m != 0 ? m : ERR_UNKNOWN;
    }
    return 0;
}

// Declared ahead because FeedTail and StoreCompact hand their encoded strips back to it. The
// recursion ends at once: those calls pass lIsJpeg = 1, which leads to StoreJpeg, and that never
// calls back.
int64_t SetInputImpl(uint8_t *pbyId, int32_t lIsRearSide, int32_t lIsJpeg, int32_t lDoDirectJpegOut,
                     int32_t lIsCompactMode, int32_t lIsJpegOut, uint8_t byJpegQuality, const uint8_t *pSrc,
                     uint64_t ulSrcJFIFSize, int32_t lBitsPerPixel, int32_t lChannelSeq, int32_t lWidth,
                     int32_t lHeight, int32_t lWidthStep, int32_t lResolutionX, int32_t lResolutionY,
                     int64_t *pStatus);

// Page freed and the byte cleared after a failure of a store.
int64_t ResetFail(uint8_t *pbyId, int32_t side, int64_t msg, int64_t status, int64_t *pStatus) {
    // May run twice for one failure, once in the nested SetInputImpl and once in its caller. The
    // first run sets the id byte to 0, and jpgQXReset frees nothing for id 0, so the second run
    // only logs and reports.
    QXLOG(QXLOG_L1, "Reset JpegCrop: IsRearSide=%d, msg=%d, lStatus=%d\n", side, static_cast<int>(msg),
          static_cast<int>(status));
    jpgQXReset(pbyId, 0);
    return Result(msg, status, pStatus);
}

// Copies raw lines into the tail and encodes every full chunk.
int64_t FeedTail(uint8_t *pbyId, int32_t side, int32_t compact, int32_t isJpegOut, uint8_t quality,
                 const uint8_t *src, int32_t lines, int32_t srcStride, int64_t *pStatus) {
    JPGCrop &r = Crop[*pbyId];
    // Tail lines are packed without padding, whatever stride the source has: 100 pixels at 24 bits
    // give (2400 + 7) / 8 = 300 bytes per line.
    const size_t row = (static_cast<size_t>(r.nTailBitsPerPixel) * static_cast<size_t>(r.nImageWidth) + 7) / 8;
    for (int32_t y = 0; y < lines; ++y) {
        JPGCrop &rec = Crop[*pbyId];
        memcpy(rec.pTail + static_cast<size_t>(rec.nTailHeight) * row,
               src + static_cast<size_t>(y) * static_cast<size_t>(srcStride), row);
        ++rec.nTailHeight;
        // Only a full chunk is encoded. A shorter rest stays in the tail, to be continued by the
        // next raw strip or flushed by jpgQXFinishInput.
        if (rec.nTailHeight < rec.nConvertStripHeight) continue;
        uint8_t *enc = nullptr;
        uint64_t size = 0;
        int64_t st = 0;
        int64_t m = EncodeRaw(rec.pTail, rec.nTailBitsPerPixel, rec.nTailChannelSeq, rec.nImageWidth,
                              rec.nTailHeight, static_cast<int32_t>(row), rec.nResolutionX, rec.nResolutionY,
                              isJpegOut, quality, &enc, &size, &st);
        if (m != 0) return ResetFail(pbyId, side, m, st, pStatus);
        QXLOG(QXLOG_L3, "Do convert to Jpeg. Now strip: byId=%d, jpgCrop[byId].nTailHeight=%d\n", *pbyId,
              rec.nTailHeight);
        // The tail counts as empty from here, so the next line of the loop is written at its start
        // again.
        rec.nTailHeight = 0;
        // The raw geometry arguments are 0 because the JPEG branch reads size and resolution from
        // the stream itself. StoreJpeg copies the bytes into a node, which is why enc can be freed
        // right after the call, whether it worked or not.
        m = SetInputImpl(pbyId, side, 1, isJpegOut, compact, isJpegOut, quality, enc, size, 0, 0, 0, 0, 0, 0, 0,
                         &st);
        FreeMemory(enc);
        if (m != 0) return ResetFail(pbyId, side, m, st, pStatus);
    }
    return 0;
}

}  // namespace

/* ---- Ids ------------------------------------------------------------------------ */

void jpgQXReset(uint8_t *pbyId, int32_t all) {
    // With all set, every slot is released, also those that belong to other callers, and pbyId may
    // be null. Otherwise only the slot named by the byte is released; a byte of 0 releases
    // nothing, and a byte above JPG_CROP_MAX_ID is left unchanged.
    QXLOG(QXLOG_L6, "In: pbyJPGImageId, Address=%p, Value=%d\n", static_cast<void *>(pbyId), pbyId ? *pbyId : -1);
    if (all) {
        for (int32_t i = 0; i <= JPG_CROP_MAX_ID; ++i) ResetRecord(i);
        if (pbyId) *pbyId = 0;
    } else if (pbyId != nullptr && *pbyId <= JPG_CROP_MAX_ID) {
        if (*pbyId >= 1) ResetRecord(*pbyId);
        *pbyId = 0;
    }
    QXLOG(QXLOG_L6, "Out: pbyJPGImageId, Address=%p, Value=%d\n", static_cast<void *>(pbyId), pbyId ? *pbyId : -1);
}

// Claims the lowest free slot and writes its number to the byte. A page still held under the
// incoming id is freed first, so a caller that wants to keep its nodes has to detach them
// beforehand, as StoreCompact does.
int64_t jpgQXAssignedImageId(uint8_t *pbyId, int64_t *pStatus) {
    QXLOG(QXLOG_L3, "In\n");
    if (pbyId == nullptr) {
        QXLOG(QXLOG_L1, "Error!!Illegal pointer=%p\n", static_cast<void *>(pbyId));
        return Result(ERR_ILLEGALINPUTBUFFER, QS_BADPOINTER, pStatus);
    }
    // Done before the lock is taken, because ResetRecord takes the same lock itself.
    jpgQXReset(pbyId, 0);
    int64_t msg = ERR_UNKNOWN, status = QS_PROCESSFAILED;
    jpgLock(0);
    for (int32_t scan = 0; scan < 1000 && msg != 0; ++scan) {
        for (int32_t i = 1; i <= JPG_CROP_MAX_ID; ++i) {
            if (Busy[i] != 0) continue;
            // An empty record is what StoreJpeg and StoreRaw recognise as a new page: no first
            // node and a height of 0.
            memset(&Crop[i], 0, sizeof Crop[i]);
            Busy[i] = 1;
            *pbyId = static_cast<uint8_t>(i);
            msg = status = 0;
            break;
        }
        if (msg != 0 && *pbyId != 0) msg = status = 0;   // a byte above 32 is left as it is
    }
    jpgUnlock(0);
    if (msg != 0) QXLOG(QXLOG_L1, "Error!!Busy...\n");
    QXLOG(QXLOG_L3, "Out: pbyJPGImageId[0]=%d\n", *pbyId);
    return Result(msg, status, pStatus);
}

int32_t jpgQXIdAssigned(uint8_t id) { return jpgQXCropRecord(id) != nullptr ? 1 : 0; }

// Gives null for 0, for numbers out of range and for slots that are not assigned, which makes it
// the test for a usable id. The result points into the static table, so it must not be freed, and
// after a reset the same memory may describe another page.
JPGCrop *jpgQXCropRecord(int32_t id) {
    if (id < 1 || id > JPG_CROP_MAX_ID || Busy[id] == 0) return nullptr;
    return &Crop[id];
}

/* ---- Nodes ------------------------------------------------------------------------- */

JPGCropImage *jpgQXCreateImage(uint8_t byId, int64_t size, JPGCropImage *before) {
    // Adds a node with room for size bytes to the page's list and returns it still empty. The
    // upper bound keeps size plus the 1024 spare bytes within the node's 32-bit size fields.
    if (byId > JPG_CROP_MAX_ID || size < 1 || size > 0x7FFFFFFF - 1024) return nullptr;
    auto *n = static_cast<JPGCropImage *>(AllocateMemoryInternal(nullptr, sizeof(JPGCropImage), QXMEM_ZERO));
    if (n == nullptr) {
        QXLOG(QXLOG_L1, "Jpeg low memory. Size = %d.\n", static_cast<int>(sizeof(JPGCropImage)));
        return nullptr;
    }
    memset(n, 0, sizeof *n);
    // The 1024 extra bytes are not counted in nMemorySize, so the resize logic never treats them
    // as free room.
    n->pMemory = static_cast<uint8_t *>(AllocateMemoryInternal(nullptr, static_cast<size_t>(size) + 1024, 0));
    if (n->pMemory == nullptr) {
        QXLOG(QXLOG_L1, "Error!!Low memory. Size = %d.\n", static_cast<int>(size + 1024));
        // The node is linked only after both allocations have worked, so a failure leaves the
        // page's list as it was.
        FreeMemoryInternal(n);
        return nullptr;
    }
    n->nMemorySize = static_cast<int32_t>(size);
    JPGCrop &r = Crop[byId];
    // Inserts in front of the node given as before. With before null, the walk runs to the end and
    // the node is appended, which is how the store functions keep nodes in page order; a before
    // that is not in the list also ends in an append.
    if (r.pFirst == nullptr) {
        r.pFirst = n;
    } else if (before == r.pFirst) {
        n->pNext = r.pFirst;
        r.pFirst = n;
    } else {
        JPGCropImage *p = r.pFirst;
        while (p->pNext != nullptr && p->pNext != before) p = p->pNext;
        n->pNext = p->pNext;
        p->pNext = n;
    }
    return n;
}

// Makes room for add more bytes, or trims the buffer to its contents when add is 0. With 1000
// bytes allocated and 900 used, add = 50 changes nothing, add = 200 reallocates to 1100 and add =
// 0 reallocates to 900. Returns 1 on success and 0 on failure, when the old buffer and its data
// remain. Success may move pMemory, so pointers into it must be taken afterwards.
int32_t jpgQXDoJpegResize(JPGCropImage *node, int64_t add) {
    if (node == nullptr || add < 0) {
        QXLOG(QXLOG_L1, "Wrong parameters or input.\n");
        return 0;
    }
    if (node->nMemorySize < node->nImageSize) {
        QXLOG(QXLOG_L1, "Wrong size. nImageSize=%d, nMemorySize=%d\n", node->nImageSize, node->nMemorySize);
        return 0;
    }
    int64_t cap;
    if (add > static_cast<int64_t>(node->nMemorySize) - node->nImageSize)
        cap = static_cast<int64_t>(node->nImageSize) + add;
    else if (add == 0)
        cap = node->nImageSize;
    else
        return 1;
    if (cap > 0x7FFFFFFF - 1024) return 0;
    auto *b = static_cast<uint8_t *>(AllocateMemoryInternal(nullptr, static_cast<size_t>(cap) + 1024, 0));
    if (b == nullptr) {
        QXLOG(QXLOG_L1, "Memory allocated failed, use the original buffer.\n");
        return 0;
    }
    memcpy(b, node->pMemory, static_cast<size_t>(node->nImageSize));
    FreeMemoryInternal(node->pMemory);
    node->pMemory = b;
    node->nMemorySize = static_cast<int32_t>(cap);
    return 1;
}

// Largest multiple of 8 lines whose count of 8x8 blocks fits the 16-bit restart interval. Width
// 2480 has 310 blocks per row; 65535 / 310 gives 211 rows, thus 1688 lines and 65410 blocks. A
// width outside 1 to 65535 gives 0, which StoreCompact rejects.
int32_t jpgQXConvertStripHeight(int64_t width) {
    if (width < 1 || width > 65535) return 0;
    return static_cast<int32_t>(8 * (65535 / ((width + 7) / 8)));
}

/* ---- Strip analysis ------------------------------------------------------------- */

int64_t jpgQXAnalyseStrip(const uint8_t *s, uint64_t size, JPGStripLayout *out) {
    *out = JPGStripLayout{-1, -1, -1, -1, -1, 2166136261u};
    // Walks the marker segments up to the scan, noting the positions StoreJpeg needs and hashing
    // what must match for strips to share a header. Positions were preset to -1, so a missing
    // segment can be told from one that was found.
    if (s == nullptr || size < 4 || s[0] != 0xFF || s[1] != 0xD8) return JPGMsg_NotSupport;
    uint64_t p = 2;
    uint32_t h = 2166136261u;
    for (;;) {
        if (p + 4 > size) return JPGMsg_NotSupport;
        if (s[p] != 0xFF) return JPGMsg_NotSupport;
        const uint8_t m = s[p + 1];
        if (m == 0xFF) {   // fill byte
            ++p;
            continue;
        }
        // TEM and the restart markers stand alone and have no length field, so reading one here
        // would misplace the walk.
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
            p += 2;
            continue;
        }
        // The length counts its own two bytes but not the marker, so the segment ends at p + 2 +
        // len.
        const uint64_t len = (static_cast<uint64_t>(s[p + 2]) << 8) | s[p + 3];
        if (len < 2 || p + 2 + len > size) return JPGMsg_NotSupport;   // truncated segment
        if (m == 0xC0) {
            if (len < 8) return JPGMsg_NotSupport;
            // Marker, length and sample precision take five bytes; the two-byte height follows,
            // then the width.
            out->sofHeightPos = static_cast<int64_t>(p + 5);
            // The frame without its height field describes the layout.
            h = Hash(h, s + p, 5);
            // Skips the height bytes at p + 5 and p + 6. Strips of one page may differ in height,
            // for instance the last one, and must still be able to share a node.
            h = Hash(h, s + p + 7, static_cast<size_t>(len - 5));
        } else if ((m >= 0xC1 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) || m == 0xD9) {
            return JPGMsg_NotSupport;   // not a baseline frame
        } else if (m == 0xDD) {
            if (len != 4) return JPGMsg_NotSupport;
            // Points at the interval value itself, which StoreJpeg may overwrite in its copy. The
            // segment is not hashed, so strips that differ only here keep the same layout hash.
            out->driPos = static_cast<int64_t>(p + 4);
        } else if (m == 0xDB || m == 0xC4) {
            // Quantisation and Huffman tables belong to the hash because a node keeps only its
            // first strip's header; data coded with other tables would decode wrongly behind it.
            h = Hash(h, s + p, static_cast<size_t>(len + 2));
        } else if (m == 0xDA) {
            // The scan needs a frame before it, since the height position is used for patching
            // later.
            if (out->sofHeightPos < 0) return JPGMsg_NotSupport;
            out->sosPos = static_cast<int64_t>(p);
            out->headerEnd = static_cast<int64_t>(p + 2 + len);
            h = Hash(h, s + p, static_cast<size_t>(len + 2));
            break;
        }
        p += 2 + len;
    }
    uint64_t e = static_cast<uint64_t>(out->headerEnd);
    // Stays at the full size when no marker ends the data, so a strip without EOI is still usable.
    out->dataEnd = static_cast<int64_t>(size);
    while (e + 1 < size) {
        if (s[e] == 0xFF) {
            const uint8_t n = s[e + 1];
            // A stuffed zero and restart markers are part of the entropy-coded data; any other
            // marker ends it. In 12 FF 00 34 FF D9 the scan passes FF 00 and stops at offset 4, so
            // the EOI is left out and StoreJpeg can add its own.
            if (n == 0x00 || (n >= 0xD0 && n <= 0xD7)) {
                e += 2;
                continue;
            }
            if (n == 0xFF) {   // fill byte before a marker
                ++e;
                continue;
            }
            out->dataEnd = static_cast<int64_t>(e);
            break;
        }
        ++e;
    }
    out->layoutHash = h;
    return JPGMsg_Ok;
}

/* ---- Storing strips ------------------------------------------------------------ */

namespace {

// Appends one JPEG strip to the page, either to the last node or to a new one. A new node takes
// over the strip's header; a joined strip gives only its entropy-coded data. The height in the
// node's frame header is rewritten each time, so the node is a complete JPEG after every call.
int64_t StoreJpeg(uint8_t *pbyId, int32_t side, int32_t lDoDirectJpegOut, int32_t lIsCompactMode, const uint8_t *pSrc,
                  uint64_t size, int64_t *pStatus) {
    JPGCrop &r = Crop[*pbyId];
    // The segments are walked first: a stream they do not lead through is
    // refused before its header is read.
    QXLOG(QXLOG_L3, "Detect tag of JFIF\n");
    JPGStripLayout lay;
    if (jpgQXAnalyseStrip(pSrc, size, &lay) != JPGMsg_Ok) {
        QXLOG(QXLOG_L1, "Error!!Unsupport Jpeg image format.\n");
        return ResetFail(pbyId, side, ERR_NOTSUPPORT, QS_ILLEGALDATA, pStatus);
    }
    int64_t bpp = 0, w = 0, h = 0, xr = 0, yr = 0, mcus = 0, strips = 0, stripMcus = 0, mcuW = 0, mcuH = 0, st = 0;
    const int64_t m = jpgGetJFIFImageInfo(pSrc, size, &bpp, &w, &h, &xr, &yr, &mcus, &strips, &stripMcus, &mcuW,
                                          &mcuH, &st);
    if (m != 0) {
        QXLOG(QXLOG_L1, "Error!! Out=%d, Status=%d\n", static_cast<int>(m), static_cast<int>(st));
        // A negative code frees the page; a positive one is returned with the page and the
        // caller's id unchanged.
        if (m < 0) return ResetFail(pbyId, side, m, st, pStatus);
        return Result(m, st, pStatus);
    }
    if (bpp != 8 && bpp != 24 && bpp != 32) {
        QXLOG(QXLOG_L1, "Error!!Bad value: BitsPerPixel=%d\n", static_cast<int>(bpp));
        return ResetFail(pbyId, side, ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED, pStatus);
    }
    if (w < 1 || h < 1 || xr < 1 || yr < 1) {
        QXLOG(QXLOG_L1, "Error!!Illegal input parameters.\n");
        return ResetFail(pbyId, side, ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }
    const int32_t channels = static_cast<int32_t>(bpp / 8), width = static_cast<int32_t>(w);
    const int32_t lines = static_cast<int32_t>(h);
    // The first strip fixes the properties of the page. Later strips must agree in width and
    // channel count and must meet a JPEG page, otherwise the whole page is dropped.
    if (r.pFirst == nullptr && r.nImageHeight == 0) {
        r.nIsJpeg = 1;
        r.nIsDirectJpeg = lDoDirectJpegOut ? 1 : (lIsCompactMode ? 1 : 0);
        r.nDepth = 8;
        r.nChannelSeq = bpp == 8 ? 0 : 1;
        r.nImageWidth = width;
        r.nChannels = channels;
        r.nImageWidthStep = channels * width;
        r.nResolutionX = static_cast<int32_t>(xr);
        r.nResolutionY = static_cast<int32_t>(yr);
        r.nImageStripNum = 0;
        r.nRangeTop = r.nRangeLeft = r.nRangeRight = r.nRangeBottom = 0;
        r.nDesWidth = r.nDesHeight = r.nDesWidthStep = 0;
        r.nNowPosOfImage = 0;
    } else if (!r.nIsJpeg || r.nImageWidth != width || r.nChannels != channels) {
        QXLOG(QXLOG_L1, "Error!!Illegal input parameters.\n");
        return ResetFail(pbyId, side, ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }
    QXLOG(QXLOG_L3, "Check if need to create a new image...\n");
    JPGCropImage *last = r.pFirst;
    while (last != nullptr && last->pNext != nullptr) last = last->pNext;
    // A strip already cut into several restart intervals cannot be joined, as joining relies on
    // exactly one interval per strip. It gets a node of its own.
    const bool ownIntervals = strips > 1 || (lay.driPos >= 0 && stripMcus != 0 && stripMcus < mcus);
    // The count limit comes from the 16-bit restart interval, which cannot express 65536 or more
    // MCUs.
    bool fresh = last == nullptr || last->nIsFull || mcus >= 65536 || ownIntervals ||
                 last->ulLayoutHash != lay.layoutHash;
    // The quotient is the strip height of the node, as all strips in an open node are equally
    // high. A taller strip starts a new node: after 3 strips with 384 lines, one of 160 lines does
    // not fit the interval for 128. A shorter one may still join as the last.
    if (!fresh && (last->nLines / (last->nStripNum > 0 ? last->nStripNum : 1) < lines ||
                   static_cast<int64_t>(last->nLines) + lines > JPG_CROP_MAX_NODE_LINES)) {
        last->nIsFull = 1;
        fresh = true;
    }
    // The extra 64 bytes cover the six-byte DRI segment and the two-byte EOI that are added to the
    // strip's own bytes.
    const int64_t need = static_cast<int64_t>(size) + 64;
    JPGCropImage *node = last;
    if (fresh) {
        node = jpgQXCreateImage(*pbyId, need, nullptr);
        if (node == nullptr) {
            QXLOG(QXLOG_L1, "Error!!Low memory. Size = %d.\n", static_cast<int>(need));
            return ResetFail(pbyId, side, ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
        }
        uint8_t *d = node->pMemory;
        const bool validCount = mcus >= 1 && mcus <= 65535;
        int64_t at = 0;
        // Without a DRI segment one is put directly before the scan header. The frame header lies
        // ahead of that point, so sofHeightPos remains valid in the copy. For 4960 MCUs (0x1360)
        // the segment is FF DD 00 04 13 60.
        if (lay.driPos < 0) {
            memcpy(d, pSrc, static_cast<size_t>(lay.sosPos));
            at = lay.sosPos;
            if (validCount) {
                const uint8_t dri[6] = {0xFF, 0xDD, 0x00, 0x04, static_cast<uint8_t>(mcus >> 8),
                                        static_cast<uint8_t>(mcus)};
                memcpy(d + at, dri, 6);
                at += 6;
            }
            memcpy(d + at, pSrc + lay.sosPos, static_cast<size_t>(lay.headerEnd - lay.sosPos));
            at += lay.headerEnd - lay.sosPos;
        } else {
            memcpy(d, pSrc, static_cast<size_t>(lay.headerEnd));
            at = lay.headerEnd;
            // An existing segment is filled in only when the interval is reported as 0; a nonzero
            // interval is kept as the strip brought it.
            if (validCount && stripMcus == 0) {
                d[lay.driPos] = static_cast<uint8_t>(mcus >> 8);
                d[lay.driPos + 1] = static_cast<uint8_t>(mcus);
            }
        }
        node->nImageSize = static_cast<int32_t>(at);
        node->nSOFHeightPos = static_cast<int32_t>(lay.sofHeightPos);
        node->ulLayoutHash = lay.layoutHash;
        node->nMCUCount = static_cast<int32_t>(mcus);
        // Without a usable interval nothing can follow in this node, so it is closed at once.
        if (!validCount || ownIntervals) node->nIsFull = 1;
        ++r.nImageStripNum;
    } else {
        // Must come before any write to the node, as the buffer may be replaced.
        if (!jpgQXDoJpegResize(node, need)) {
            QXLOG(QXLOG_L1, "Error!!Low memory. Size = %d.\n", static_cast<int>(need));
            return ResetFail(pbyId, side, ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
        }
        // The shorter strip is accepted but has to be the last: a further strip would start after
        // fewer MCUs than the restart interval promises.
        if (lines != node->nLines / node->nStripNum) node->nIsFull = 1;
        // The node's EOI becomes the restart marker in front of this strip.
        node->pMemory[node->nImageSize - 1] = static_cast<uint8_t>(0xD0 + ((node->nStripNum - 1) % 8));
    }
    // A strip that ends inside an MCU row cannot be followed by another.
    if (mcuH > 0 && lines % mcuH != 0) node->nIsFull = 1;
    // Only the entropy-coded bytes are taken, without the strip's header and without whatever
    // follows the scan.
    const int64_t data = lay.dataEnd - lay.headerEnd;
    memcpy(node->pMemory + node->nImageSize, pSrc + lay.headerEnd, static_cast<size_t>(data));
    node->nImageSize += static_cast<int32_t>(data);
    node->pMemory[node->nImageSize++] = 0xFF;
    // The second byte of this EOI is what the next joined strip overwrites. The second strip turns
    // it into D0, the ninth into D7 and the tenth into D0 again, as restart markers count modulo
    // 8.
    node->pMemory[node->nImageSize++] = 0xD9;
    if (node->nLines == 0) node->nFirstStripLines = lines;
    node->nLines += lines;
    // High byte first, as JPEG stores it: after three strips of 128 lines the total of 384 is
    // written as 01 80. The node line limit has to keep this total within 16 bits.
    node->pMemory[node->nSOFHeightPos] = static_cast<uint8_t>(node->nLines >> 8);
    node->pMemory[node->nSOFHeightPos + 1] = static_cast<uint8_t>(node->nLines);
    ++node->nStripNum;
    r.nImageHeight += lines;
    return 0;
}

// Appends raw lines to the last node, or to a new one when that node is full or would exceed the
// line limit. The first strip sets the page's step, and all later lines are stored at it.
// SetInputImpl has already compared width, depth and channel order with the page.
int64_t StoreRaw(uint8_t *pbyId, int32_t side, const uint8_t *pSrc, int32_t bpp, int32_t seq, int32_t width,
                 int32_t lines, int32_t step, int32_t xRes, int32_t yRes, int64_t *pStatus) {
    JPGCrop &r = Crop[*pbyId];
    if (r.pFirst == nullptr) {
        r.nIsJpeg = 0;
        r.nIsDirectJpeg = 0;
        r.nDepth = 8;
        r.nChannelSeq = seq;
        r.nImageWidth = width;
        r.nChannels = bpp / 8;
        r.nImageWidthStep = step;
        r.nResolutionX = xRes;
        r.nResolutionY = yRes;
        r.nImageHeight = 0;
        r.nImageStripNum = 0;
        r.nRangeTop = r.nRangeLeft = r.nRangeRight = r.nRangeBottom = 0;
        r.nDesWidth = r.nDesHeight = r.nDesWidthStep = 0;
        r.nNowPosOfImage = 0;
    }
    JPGCropImage *last = r.pFirst;
    while (last != nullptr && last->pNext != nullptr) last = last->pNext;
    // Calculated in 64 bits, because step times lines can exceed the 32-bit size fields; such a
    // strip is refused as low memory.
    const int64_t need = static_cast<int64_t>(r.nImageWidthStep) * lines;
    if (need > 0x7FFFFFFF - 1024) return ResetFail(pbyId, side, ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
    JPGCropImage *node = last;
    if (last == nullptr || last->nIsFull || static_cast<int64_t>(last->nLines) + lines > JPG_CROP_MAX_NODE_LINES) {
        if (last != nullptr) last->nIsFull = 1;
        node = jpgQXCreateImage(*pbyId, need, nullptr);
        if (node == nullptr) {
            QXLOG(QXLOG_L1, "Error!!Low memory. Size = %d.\n", static_cast<int>(need));
            return ResetFail(pbyId, side, ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
        }
        ++r.nImageStripNum;
    } else if (!jpgQXDoJpegResize(node, need)) {
        QXLOG(QXLOG_L1, "Error!!Low memory. Size = %d.\n", static_cast<int>(need));
        return ResetFail(pbyId, side, ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
    }
    // Lines are kept at the page's step; a strip with another step is copied row by row.
    const size_t row = (static_cast<size_t>(bpp) * static_cast<size_t>(width) + 7) / 8;
    // Taken after the resize, which may have moved the buffer.
    uint8_t *d = node->pMemory + node->nImageSize;
    // For ten lines of 300 bytes at a step of 304, this copies 9 * 304 + 300 = 3036 bytes instead
    // of 3040.
    if (step == r.nImageWidthStep) {
        // The caller's last line may end with its pixels.
        memcpy(d, pSrc, static_cast<size_t>(lines - 1) * static_cast<size_t>(step) + row);
    } else {
        for (int32_t y = 0; y < lines; ++y)
            memcpy(d + static_cast<size_t>(y) * static_cast<size_t>(r.nImageWidthStep),
                   pSrc + static_cast<size_t>(y) * static_cast<size_t>(step), row);
    }
    // Bytes past each line's pixels are cleared, so that no reader of the
    // node meets undefined bytes.
    if (row < static_cast<size_t>(r.nImageWidthStep))
        for (int32_t y = 0; y < lines; ++y)
            memset(d + static_cast<size_t>(y) * static_cast<size_t>(r.nImageWidthStep) + row, 0,
                   static_cast<size_t>(r.nImageWidthStep) - row);
    // Advances by whole steps, including the padding of the last line, so line y of a node starts
    // at y * nImageWidthStep and the next strip is aligned.
    node->nImageSize += static_cast<int32_t>(need);
    if (node->nLines == 0) node->nFirstStripLines = lines;
    node->nLines += lines;
    r.nImageHeight += lines;
    return 0;
}

// The record of a page whose raw lines wait in a tail buffer before they
// are stored as JPEG strips.
void InitTail(JPGCrop &r, int32_t bpp, int32_t seq, int32_t width, int32_t xRes, int32_t yRes, int32_t convert) {
    // Page fields are set only while no node is stored; afterwards those taken from the JPEG
    // strips stay in force. Even then they are provisional, since StoreJpeg sets them again from
    // the first encoded strip.
    if (r.pFirst == nullptr) {
        r.nChannelSeq = bpp == 8 ? 0 : 1;
        r.nDepth = 8;
        r.nChannels = bpp == 8 ? 1 : 3;
        r.nResolutionX = xRes;
        r.nResolutionY = yRes;
        r.nImageWidthStep = r.nChannels * width;
    }
    r.nImageWidth = width;
    // Lines in the tail are not part of nImageHeight. They are added by StoreJpeg once their chunk
    // has been encoded.
    r.nTailHeight = 0;
    r.nConvertStripHeight = convert;
    // Kept apart from the page's own format, because the encoder needs the layout of the waiting
    // lines and the next raw strip must match it.
    r.nTailBitsPerPixel = bpp;
    r.nTailChannelSeq = seq;
}

// Compact storage of a raw strip: previous raw lines are converted first,
// then the strip goes through the tail.
int64_t StoreCompact(uint8_t *pbyId, int32_t side, int32_t lIsCompactMode, int32_t lIsJpegOut, uint8_t quality,
                     const uint8_t *pSrc, int32_t bpp, int32_t seq, int32_t width, int32_t lines, int32_t step,
                     int32_t xRes, int32_t yRes, int64_t *pStatus) {
    const int32_t convert = jpgQXConvertStripHeight(width);
    if (convert == 0) {
        QXLOG(QXLOG_L1, "Error!!Illegal input parameters.\n");
        return ResetFail(pbyId, side, ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }
    // A page that began as raw lines is rebuilt: its nodes are encoded in order into a fresh
    // record before the new strip is added, so line order is kept.
    if (Crop[*pbyId].pFirst != nullptr && !Crop[*pbyId].nIsJpeg) {
        QXLOG(QXLOG_L3, "Do convert to Jpeg. Previous strips.\n");
        // The copy holds the old list and geometry, while the record's pointers are cleared.
        // Otherwise claiming an id below would free the very nodes that are about to be converted.
        JPGCrop old = Crop[*pbyId];
        Crop[*pbyId].pFirst = nullptr;
        Crop[*pbyId].pTail = nullptr;
        // Frees the old nodes on every way out of this block, including the error returns, as no
        // record owns them any more.
        struct Detached {
            JPGCropImage *first;
            ~Detached() { FreeNodes(first); }
        } detached{old.pFirst};
        int64_t st = 0;
        // Releases the current slot and claims the lowest free one, so the page's id can change
        // here: a page under 3 continues under 1 if that is free. Everything after this has to
        // index through *pbyId anew.
        int64_t m = jpgQXAssignedImageId(pbyId, &st);
        if (m != 0 || *pbyId < 1 || *pbyId > JPG_CROP_MAX_ID) return ResetFail(pbyId, side, m ? m : ERR_UNKNOWN,
                                                                                 m ? st : QS_PROCESSFAILED, pStatus);
        if (old.nImageWidthStep <= 0) {
            QXLOG(QXLOG_L1, "Error!!Illegal input parameters.\n");
            return ResetFail(pbyId, side, ERR_NODATA, QS_BADSETTING, pStatus);
        }
        const int32_t oldBpp = old.nChannels * 8;
        for (JPGCropImage *n = old.pFirst; n != nullptr; n = n->pNext) {
            if (n->pMemory == nullptr || n->nLines < 1) {
                QXLOG(QXLOG_L1, "Error!!Illegal input parameters.\n");
                return ResetFail(pbyId, side, ERR_NODATA, QS_BADSETTING, pStatus);
            }
            int32_t y = 0;
            // The last node gives only full chunks, while earlier nodes also give their short
            // rest. With convert = 1688, a node of 4000 lines yields strips at 0 and 1688; the
            // remaining 624 lines become a short strip, or go to the tail if this is the last
            // node.
            for (; y + convert <= n->nLines || (n->pNext != nullptr && y < n->nLines); y += convert) {
                const int32_t chunk = n->nLines - y < convert ? n->nLines - y : convert;
                uint8_t *enc = nullptr;
                uint64_t size = 0;
                m = EncodeRaw(n->pMemory + static_cast<size_t>(y) * static_cast<size_t>(old.nImageWidthStep), oldBpp,
                              old.nChannelSeq, old.nImageWidth, chunk, old.nImageWidthStep, old.nResolutionX,
                              old.nResolutionY, lIsJpegOut, quality, &enc, &size, &st);
                if (m != 0) return ResetFail(pbyId, side, m, st, pStatus);
                QXLOG(QXLOG_L3, "Do convert to Jpeg. Previous strips: byId=%d, nHeightStripNow=%d\n", *pbyId, chunk);
                m = SetInputImpl(pbyId, side, 1, lIsJpegOut, lIsCompactMode, lIsJpegOut, quality, enc, size, 0, 0, 0,
                                 0, 0, 0, 0, &st);
                FreeMemory(enc);
                if (m != 0) return ResetFail(pbyId, side, m, st, pStatus);
            }
            // The rest of the last node waits in the tail so that the new strip can continue it.
            // It is shorter than convert, so FeedTail only copies it and encodes nothing yet.
            if (n->pNext == nullptr && y < n->nLines) {
                JPGCrop &rec = Crop[*pbyId];
                const size_t row = (static_cast<size_t>(oldBpp) * static_cast<size_t>(old.nImageWidth) + 7) / 8;
                rec.pTail = static_cast<uint8_t *>(
                    AllocateMemoryInternal(nullptr, (static_cast<size_t>(convert) + 16) * row, 0));
                if (rec.pTail == nullptr) {
                    QXLOG(QXLOG_L1, "Error!!Low memory. Size = %d.\n", static_cast<int>((convert + 16) * row));
                    return ResetFail(pbyId, side, ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
                }
                InitTail(rec, oldBpp, old.nChannelSeq, old.nImageWidth, old.nResolutionX, old.nResolutionY, convert);
                m = FeedTail(pbyId, side, lIsCompactMode, lIsJpegOut, quality,
                             n->pMemory + static_cast<size_t>(y) * static_cast<size_t>(old.nImageWidthStep),
                             n->nLines - y, old.nImageWidthStep, pStatus);
                if (m != 0) return m;
            }
        }
    }
    QXLOG(QXLOG_L3, "Do convert to Jpeg. Now strip.\n");
    JPGCrop &r = Crop[*pbyId];
    // Without a tail, the stored nodes decide: same width, and grey or colour as before. If a tail
    // exists, its exact format is compared further down instead.
    if (r.pTail == nullptr && r.pFirst != nullptr && (r.nImageWidth != width || (bpp == 8) != (r.nChannels == 1))) {
        QXLOG(QXLOG_L1, "Error!!Illegal input parameters.\n");
        return ResetFail(pbyId, side, ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }
    if (r.pTail == nullptr) {
        const size_t row = (static_cast<size_t>(bpp) * static_cast<size_t>(width) + 7) / 8;
        // Room for one full chunk plus 16 lines. FeedTail empties the buffer as soon as it holds
        // convert lines, so it never writes beyond the chunk.
        r.pTail = static_cast<uint8_t *>(AllocateMemoryInternal(nullptr, (static_cast<size_t>(convert) + 16) * row, 0));
        if (r.pTail == nullptr) {
            QXLOG(QXLOG_L1, "Error!!Low memory. Size = %d.\n", static_cast<int>((convert + 16) * row));
            return ResetFail(pbyId, side, ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
        }
        InitTail(r, bpp, seq, width, xRes, yRes, convert);
    } else if (r.nTailBitsPerPixel != bpp || r.nTailChannelSeq != seq || r.nImageWidth != width) {
        QXLOG(QXLOG_L1, "Error!!Illegal input parameters.\n");
        return ResetFail(pbyId, side, ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
    }
    return FeedTail(pbyId, side, lIsCompactMode, lIsJpegOut, quality, pSrc, lines, step, pStatus);
}

// Validates a strip and chooses its store. A null id pointer or an id out of range is only
// reported; the other checks here end in ResetFail, which costs the caller the whole page.
int64_t SetInputImpl(uint8_t *pbyId, int32_t lIsRearSide, int32_t lIsJpeg, int32_t lDoDirectJpegOut,
                     int32_t lIsCompactMode, int32_t lIsJpegOut, uint8_t byJpegQuality, const uint8_t *pSrc,
                     uint64_t ulSrcJFIFSize, int32_t lBitsPerPixel, int32_t lChannelSeq, int32_t lWidth,
                     int32_t lHeight, int32_t lWidthStep, int32_t lResolutionX, int32_t lResolutionY,
                     int64_t *pStatus) {
    QXLOG(QXLOG_L3, "In: pbyId=%p, lIsRearSide=%d, lIsJpeg=%d\n", static_cast<void *>(pbyId), lIsRearSide, lIsJpeg);
    QXLOG(QXLOG_L3, "In: lDoDirectJpegOut=%d, lIsCompactMode=%d\n", lDoDirectJpegOut, lIsCompactMode);
    QXLOG(QXLOG_L3, "In: lIsJpegOut=%d, byJpegQuality=%d\n", lIsJpegOut, byJpegQuality);
    QXLOG(QXLOG_L3, "In: pSrc=%p, ulSrcJFIFSize=%u\n", static_cast<const void *>(pSrc),
          static_cast<unsigned>(ulSrcJFIFSize));
    QXLOG(QXLOG_L3, "In: lBitsPerPixel=%d, lWidth=%d, lHeight=%d, lWidthStep=%d\n", lBitsPerPixel, lWidth, lHeight,
          lWidthStep);
    QXLOG(QXLOG_L3, "In: lResolutionX=%d, lResolutionY=%d\n", lResolutionX, lResolutionY);
    QXLOG(QXLOG_L3, "In: pStatus=%p\n", static_cast<void *>(pStatus));
    if (pbyId == nullptr) {
        QXLOG(QXLOG_L1, "Error!!Illegal image Id address: pbyId=%p\n", static_cast<void *>(pbyId));
        return Result(ERR_UNKNOWN, QS_PROCESSFAILED, pStatus);
    }
    if (*pbyId > JPG_CROP_MAX_ID) {
        QXLOG(QXLOG_L1, "Error!!Illegal image Id: byId=%d\n", *pbyId);
        return Result(ERR_UNKNOWN, QS_PROCESSFAILED, pStatus);
    }
    if (jpgQXCropRecord(*pbyId) == nullptr) {
        // Only an assigned id holds a page.
        QXLOG(QXLOG_L1, "Error!!Illegal image Id: byId=%d\n", *pbyId);
        return ResetFail(pbyId, lIsRearSide, ERR_UNKNOWN, QS_PROCESSFAILED, pStatus);
    }
    if (pSrc == nullptr) {
        QXLOG(QXLOG_L1, "Error!!Illegal input buffer: pSrc=%p, ulSrcJFIFSize=%u\n", static_cast<const void *>(pSrc),
              static_cast<unsigned>(ulSrcJFIFSize));
        return ResetFail(pbyId, lIsRearSide, ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER, pStatus);
    }
    int64_t m;
    if (!lIsJpeg) {
        if (lBitsPerPixel != 8 && lBitsPerPixel != 24 && lBitsPerPixel != 32) {
            QXLOG(QXLOG_L1, "Error!!Bad value: BitsPerPixel=0x%d\n", lBitsPerPixel);
            return ResetFail(pbyId, lIsRearSide, ERR_NOTSUPPORT, QS_FUNCTIONUNSPPORTED, pStatus);
        }
        // The products are widened to 64 bits because 32 bits per pixel times the width can exceed
        // the 32-bit range. The step must cover all pixel bytes of a line, as the row copies read
        // that many.
        if (lWidth < 1 || lHeight < 1 || lResolutionX < 1 || lResolutionY < 1 ||
            static_cast<int64_t>(lWidthStep) < static_cast<int64_t>(lBitsPerPixel) * lWidth / 8 ||
            static_cast<int64_t>(lWidthStep) < (static_cast<int64_t>(lBitsPerPixel) * lWidth + 7) / 8) {
            QXLOG(QXLOG_L1, "Error!!Illegal input parameters.\n");
            return ResetFail(pbyId, lIsRearSide, ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
        }
        // Channel order has no meaning for 8-bit lines, so it is set to 0 and a differing value
        // from the caller cannot cause a mismatch.
        const int32_t seq = lBitsPerPixel == 8 ? 0 : lChannelSeq;
        JPGCrop &r = Crop[*pbyId];
        const bool hasPage = r.pFirst != nullptr || r.pTail != nullptr;
        // Applies to pages still stored raw. Once a tail or JPEG nodes exist, StoreCompact makes
        // its own comparison.
        if (hasPage && !r.nIsJpeg && r.pTail == nullptr &&
            (r.nImageWidth != lWidth || r.nChannels * 8 != lBitsPerPixel || r.nChannelSeq != seq)) {
            QXLOG(QXLOG_L1, "Error!!Illegal input parameters.\n");
            return ResetFail(pbyId, lIsRearSide, ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
        }
        // Counts the new strip and uses its vertical resolution. At 300 dpi the limit is 9600
        // lines: a page of 9472 lines reaches it with a strip of 128.
        const bool reach32 =
            (static_cast<double>(r.nImageHeight) + lHeight) / static_cast<double>(lResolutionY) >= 32.0;
        // Once a page has JPEG nodes or a tail, raw strips continue on the compact path even if
        // the caller does not ask for it, since one page cannot mix raw and JPEG nodes.
        if ((hasPage && r.nIsJpeg) || r.pTail != nullptr || lIsCompactMode || reach32) {
            if (lIsCompactMode || reach32) QXLOG(QXLOG_L3, "Compact Mode! nIsFirst=%d\n", r.pFirst == nullptr ? 1 : 0);
            m = StoreCompact(pbyId, lIsRearSide, lIsCompactMode, lIsJpegOut, byJpegQuality, pSrc, lBitsPerPixel, seq,
                             lWidth, lHeight, lWidthStep, lResolutionX, lResolutionY, pStatus);
            if (m != 0) return m;
        } else {
            m = StoreRaw(pbyId, lIsRearSide, pSrc, lBitsPerPixel, seq, lWidth, lHeight, lWidthStep, lResolutionX,
                         lResolutionY, pStatus);
            if (m != 0) return m;
        }
    } else {
        if (ulSrcJFIFSize < 256) {
            QXLOG(QXLOG_L1, "Error!!Illegal input buffer: pSrc=%p, ulSrcJFIFSize=%u\n",
                  static_cast<const void *>(pSrc), static_cast<unsigned>(ulSrcJFIFSize));
            return ResetFail(pbyId, lIsRearSide, ERR_BADVALUE, QS_ILLEGALDATA, pStatus);
        }
        // The margin keeps the size plus StoreJpeg's 64 bytes below the limit of jpgQXCreateImage,
        // so the later casts to 32 bits hold.
        if (ulSrcJFIFSize > 0x7FFFFFFFu - 4096) return ResetFail(pbyId, lIsRearSide, ERR_LOWMEMORY, QS_LOWMEMORY, pStatus);
        m = StoreJpeg(pbyId, lIsRearSide, lDoDirectJpegOut, lIsCompactMode, pSrc, ulSrcJFIFSize, pStatus);
        if (m != 0) return m;
    }
    return Result(0, 0, pStatus);
}

}  // namespace

// Public entry to SetInputImpl, which stays internal so that the tail code can call it as well.
// Raw lines may still be waiting in the tail after success, so the page is complete only after
// jpgQXFinishInput.
int64_t jpgQXSetInput(uint8_t *pbyId, int32_t lIsRearSide, int32_t lIsJpeg, int32_t lDoDirectJpegOut,
                      int32_t lIsCompactMode, int32_t lIsJpegOut, uint8_t byJpegQuality, const uint8_t *pSrc,
                      uint64_t ulSrcJFIFSize, int32_t lBitsPerPixel, int32_t lChannelSeq, int32_t lWidth,
                      int32_t lHeight, int32_t lWidthStep, int32_t lResolutionX, int32_t lResolutionY,
                      int64_t *pStatus) {
    return SetInputImpl(pbyId, lIsRearSide, lIsJpeg, lDoDirectJpegOut, lIsCompactMode, lIsJpegOut, byJpegQuality,
                        pSrc, ulSrcJFIFSize, lBitsPerPixel, lChannelSeq, lWidth, lHeight, lWidthStep, lResolutionX,
                        lResolutionY, pStatus);
}

// Encodes the lines left in the tail as a last, usually shorter strip and then frees the tail. It
// has to follow the last jpgQXSetInput call, or those lines are missing from the page.
int64_t jpgQXFinishInput(uint8_t *pbyId, int32_t lIsRearSide, int32_t lIsJpegOut, uint8_t byJpegQuality,
                         int64_t *pStatus) {
    QXLOG(QXLOG_L3, "In: pbyId=%p, lIsRearSide=%d\n", static_cast<void *>(pbyId), lIsRearSide);
    QXLOG(QXLOG_L3, "In: lIsJpegOut=%d, byJpegQuality=%d\n", lIsJpegOut, byJpegQuality);
    QXLOG(QXLOG_L3, "In: pStatus=%p\n", static_cast<void *>(pStatus));
    if (pbyId == nullptr || *pbyId > JPG_CROP_MAX_ID) {
        if (pbyId == nullptr)
            QXLOG(QXLOG_L1, "Error!!Illegal image Id: pbyId=%p\n", static_cast<void *>(pbyId));
        else
            QXLOG(QXLOG_L1, "Error!!Illegal image Id: byId=%d\n", *pbyId);
        QXLOG(QXLOG_L1, "Reset JpegCrop: IsRearSide=%d, msg=%d, lStatus=%d\n", lIsRearSide,
              static_cast<int>(ERR_UNKNOWN), static_cast<int>(QS_PROCESSFAILED));
        return Result(ERR_UNKNOWN, QS_PROCESSFAILED, pStatus);
    }
    JPGCrop *r = jpgQXCropRecord(*pbyId);
    // Without a tail there is nothing to flush, so pages stored purely as raw lines or JPEG
    // strips, and ids that are not assigned, return success unchanged.
    if (r == nullptr || r->pTail == nullptr) return Result(0, 0, pStatus);
    int64_t m = 0, st = 0;
    if (r->nTailHeight > 0) {
        const int32_t row = static_cast<int32_t>((static_cast<int64_t>(r->nTailBitsPerPixel) * r->nImageWidth + 7) / 8);
        uint8_t *enc = nullptr;
        uint64_t size = 0;
        m = EncodeRaw(r->pTail, r->nTailBitsPerPixel, r->nTailChannelSeq, r->nImageWidth, r->nTailHeight, row,
                      r->nResolutionX, r->nResolutionY, lIsJpegOut, byJpegQuality, &enc, &size, &st);
        if (m == 0) {
            r->nTailHeight = 0;
            // Compact mode is passed as 1 because lines from a tail belong to a page in compact
            // storage.
            m = SetInputImpl(pbyId, lIsRearSide, 1, lIsJpegOut, 1, lIsJpegOut, byJpegQuality, enc, size, 0, 0, 0, 0,
                             0, 0, 0, &st);
            if (m != 0) QXLOG(QXLOG_L1, "Error!!Input failed: Out=%d, Status=%d\n", static_cast<int>(m), static_cast<int>(st));
        }
        FreeMemory(enc);
    }
    // Looked up again because a failed store may have reset the record and cleared the id byte.
    // The lookup then gives null, and the tail has already been freed with the record.
    r = jpgQXCropRecord(*pbyId);
    if (r != nullptr) {
        FreeMemoryInternal(r->pTail);
        r->pTail = nullptr;
        r->nTailHeight = 0;
        r->nConvertStripHeight = 0;
    }
    // Only a negative code resets the page at this point; with a positive one, no further reset is
    // made here and the code is simply returned.
    if (m < 0) {
        QXLOG(QXLOG_L1, "Reset JpegCrop: IsRearSide=%d, msg=%d, lStatus=%d\n", lIsRearSide, static_cast<int>(m),
              static_cast<int>(st));
        jpgQXReset(pbyId, 0);
    }
    return Result(m, st, pStatus);
}
