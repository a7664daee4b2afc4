/*
 * JPGEncoderStream.cpp - the own encoder's stream around the coded data:
 * jpgWriteJFIFInfo writes the markers and tables (JFIF or Adobe header,
 * comment, quantisation and Huffman tables, frame, restart interval, scan)
 * and the entropy-coded segments with their 0xFF bytes stuffed and restart
 * markers between them; jpgWriteEXIFAPP1 and QXJPGWriteEXIFImageInfo put
 * an EXIF record of software and artist texts into a finished stream.
 */
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "jpeg/JPGCodec.h"
#include "jpeg/JPGPrivate.h"

// Both halves append big-endian segments at a running write position: the first builds a whole
// stream in a buffer owned by the coder, the second splices one APP1 segment into bytes the caller
// supplies. jpgWriteJFIFInfo needs the coded strips, the tables and the frame fields set in the
// JPGCoder beforehand, and leaves its result in pJFIF and ulJFIFSize. QXJPGWriteEXIFImageInfo
// walks the source markers to choose the splice point, then has jpgWriteEXIFAPP1 write there and
// copies the rest behind it. Results are reported as JPGMsg codes.
static constexpr const char kLogSource[] = "JPGEncoder";

namespace {

constexpr uint32_t kMiB = 1u << 20;

// Text of the comment segment: exactly 57 bytes (COM length 59).
constexpr char kComment[] = "Quenderlux JPEG baseline encoder, own codec, version 1.2.";
// The literals 59 and 57 in jpgWriteJFIFInfo depend on this size, so a changed text must change
// them too.
static_assert(sizeof(kComment) - 1 == 57, "COM text must be 57 bytes");

// The length counts its own two bytes but not the marker's two, so a payload of 57 bytes is passed
// as 59. On return *p stands at the first payload byte.
void PutSegmentHeader(uint8_t *b, int32_t *p, int marker, uint32_t length) {
    b[(*p)++] = 0xFF;
    b[(*p)++] = static_cast<uint8_t>(marker);
    jpgByteOrder().PutU16(length, b, p);
}

}  // namespace

/* ---- Stream writer --------------------------------------------------------- */

int64_t jpgWriteJFIFInfo(JPGCoder *c) {
    QXLOG(QXLOG_L3, "In\n");
    if (c == nullptr) {
        QXLOG(QXLOG_L1, "Error!!MSGOut: %d\n", static_cast<int>(JPGMsg_BadValue));
        return JPGMsg_BadValue;
    }
    if (c->lStripCount < 1 || c->pFirstECS == nullptr) {
        c->ulJFIFSize = 0;
        return JPGMsg_BadImageId;
    }
    // The previous stream is released and its pointer and size cleared first, so a failed
    // allocation leaves an empty result and not a dangling one.
    FreeMemoryInternal(c->pJFIF);
    c->pJFIF = nullptr;
    c->ulJFIFSize = 0;
    uint32_t cap = 0;
    uint8_t *b = jpgGrowBuffer(nullptr, 0, &cap, 2 * kMiB, 0);
    if (b == nullptr) {
        QXLOG(QXLOG_L1, "Error!!MSGOut: %d, Allocate ECS\n", static_cast<int>(JPGMsg_LowMemory));
        return JPGMsg_LowMemory;
    }
    c->pJFIF = b;
    int32_t p = 0;
    b[p++] = 0xFF;
    b[p++] = 0xD8;
    if (c->lNoColorTransform == 0) {
        // 16 = 2 length bytes, 5 for the name with its NUL, 2 version, 1 unit, 4 density and 2 for
        // the absent thumbnail.
        PutSegmentHeader(b, &p, 0xE0, 16);
        memcpy(b + p, "JFIF", 5);
        p += 5;
        b[p++] = 1;
        b[p++] = 0;
        b[p++] = 1;  // dots per inch
        jpgByteOrder().PutU16(static_cast<uint32_t>(c->lXResolution) & 0xFFFF, b, &p);
        jpgByteOrder().PutU16(static_cast<uint32_t>(c->lYResolution) & 0xFFFF, b, &p);
        b[p++] = 0;
        b[p++] = 0;
    } else {
        // Transform 0 in the Adobe segment tells a decoder that the components were stored without
        // a YCbCr conversion. The name goes in without a NUL: 2 + 5 + 7 = 14.
        PutSegmentHeader(b, &p, 0xEE, 14);
        memcpy(b + p, "Adobe", 5);
        p += 5;
        for (int i = 0; i < 7; ++i) b[p++] = 0;  // version, flags0, flags1, transform 0
    }
    PutSegmentHeader(b, &p, 0xFE, 59);
    memcpy(b + p, kComment, 57);
    p += 57;
    for (int t = 0; t < 4; ++t) {
        if (c->pQuantTb[t] == nullptr) continue;
        // 67 = 2 length bytes, 1 id byte and 64 entries. The id byte's high nibble stays 0, which
        // means 8-bit entries.
        PutSegmentHeader(b, &p, 0xDB, 67);
        b[p++] = static_cast<uint8_t>(t);
        // byQuant is held in natural order, while the file format wants zig-zag order.
        for (int k = 0; k < 64; ++k) b[p++] = c->pQuantTb[t]->byQuant[jpgZigZag[k]];
    }
    // With no frame marker chosen, the call fails but the header and tables written so far stay in
    // pJFIF with their size.
    if (c->lSOFMarker == 0) {
        c->ulJFIFSize = static_cast<uint32_t>(p);
        return JPGMsg_BadValue;
    }
    const int n = c->lComponents;
    PutSegmentHeader(b, &p, c->lSOFMarker, static_cast<uint32_t>(8 + 3 * n));
    b[p++] = static_cast<uint8_t>(c->lPrecision);
    jpgByteOrder().PutU16(static_cast<uint32_t>(c->lHeight) & 0xFFFF, b, &p);
    jpgByteOrder().PutU16(static_cast<uint32_t>(c->lWidth) & 0xFFFF, b, &p);
    b[p++] = static_cast<uint8_t>(n);
    for (int i = 0; i < n; ++i) {
        b[p++] = static_cast<uint8_t>(i + 1);
        // Horizontal factor in the high nibble, vertical in the low one: 2 by 2 sampling gives
        // 0x22.
        b[p++] = static_cast<uint8_t>(c->byHSampling[i] * 16 + c->byVSampling[i]);
        b[p++] = c->byQuantTbId[i];
    }
    for (int cls = 0; cls < 2; ++cls)
        for (int t = 0; t < 4; ++t) {
            const JPGHuffTb *h = cls == 0 ? c->pDCHuffTb[t] : c->pACHuffTb[t];
            if (h == nullptr) continue;
            // 19 = 2 length bytes, 1 class and id byte and 16 code-length counts; a table of 12
            // symbols has length 31.
            PutSegmentHeader(b, &p, 0xC4, static_cast<uint32_t>(19 + h->lCount));
            b[p++] = static_cast<uint8_t>(cls * 0x10 + t);
            memcpy(b + p, h->byBits, 16);
            p += 16;
            memcpy(b + p, h->byHuffVal, static_cast<size_t>(h->lCount));
            p += h->lCount;
        }
    // A single strip has no restart markers, so no interval is declared for it. Otherwise the
    // interval must equal the MCUs of a strip, because each later strip starts with a restart
    // marker.
    if (c->lStripCount >= 2 && c->lStripMCUCount >= 1) {
        PutSegmentHeader(b, &p, 0xDD, 4);
        jpgByteOrder().PutU16(static_cast<uint32_t>(c->lStripMCUCount) & 0xFFFF, b, &p);
    }
    PutSegmentHeader(b, &p, 0xDA, static_cast<uint32_t>(6 + 2 * n));
    b[p++] = static_cast<uint8_t>(n);
    for (int i = 0; i < n; ++i) {
        b[p++] = static_cast<uint8_t>(i + 1);
        b[p++] = static_cast<uint8_t>(c->byDCHuffTbId[i] * 16 + c->byACHuffTbId[i]);
    }
    // Spectral range 0 to 63 and no successive approximation: one scan carries every coefficient.
    b[p++] = 0;
    b[p++] = 63;
    b[p++] = 0;
    uint32_t pos = static_cast<uint32_t>(p);
    int32_t k = 0;
    for (JPGECS *seg = c->pFirstECS; seg != nullptr && k < c->lStripCount; seg = seg->pNext, ++k) {
        // An empty strip after the first ends the scan early, and the end marker is still written.
        if (k > 0 && (seg->pData == nullptr || seg->ulSize == 0)) break;
        // Room for the data, one stuffing byte per data byte and the markers.
        const auto need = qxAddSize(static_cast<size_t>(seg->ulSize) * 2, 65536);
        // Data made up of 0xFF bytes alone would double in size; the extra 65536 bytes cover the
        // restart marker and the final EOI. On failure the size is set to what has been written so
        // far.
        if (!need || *need > QX_MAX_BLOCK) {
            c->ulJFIFSize = pos;
            return JPGMsg_LowMemory;
        }
        uint8_t *g = jpgGrowBuffer(c->pJFIF, pos, &cap, 0, static_cast<uint32_t>(*need));
        if (g == nullptr) {
            QXLOG(QXLOG_L1, "Error!!MSGOut: %d, Allocate ECS\n", static_cast<int>(JPGMsg_LowMemory));
            c->ulJFIFSize = pos;
            return JPGMsg_LowMemory;
        }
        // Growing may move the buffer, so the local pointer and the coder's must both follow it.
        c->pJFIF = b = g;
        if (k > 0) {
            b[pos++] = 0xFF;
            // Restart numbers cycle through 0 to 7: strip 1 gets 0xD0, strip 8 gets 0xD7 and strip
            // 9 gets 0xD0 again.
            b[pos++] = static_cast<uint8_t>(0xD0 + ((k - 1) % 8));
        }
        const uint8_t *d = seg->pData;
        const uint8_t *endp = d + seg->ulSize;
        while (d < endp) {
            // Copies whole runs up to and including the next 0xFF, then adds the zero that keeps
            // it from being read as a marker: 12 FF 34 becomes 12 FF 00 34.
            const uint8_t *ff = static_cast<const uint8_t *>(memchr(d, 0xFF, static_cast<size_t>(endp - d)));
            const uint8_t *stop = ff ? ff + 1 : endp;
            memcpy(b + pos, d, static_cast<size_t>(stop - d));
            pos += static_cast<uint32_t>(stop - d);
            if (ff) b[pos++] = 0x00;
            d = stop;
        }
    }
    b[pos++] = 0xFF;
    b[pos++] = 0xD9;
    c->ulJFIFSize = pos;
    QXLOG(QXLOG_L3, "MSGOut: %d\n", 1);
    return JPGMsg_Ok;
}

// Writes at out + *pPos and moves *pPos past the segment. There is no capacity argument: the
// caller must leave room for up to 562 bytes, which is 48 of structure with two entries plus two
// texts of 256 characters and a NUL.
int64_t jpgWriteEXIFAPP1(const JPGEXIFInfo *info, uint8_t *out, int32_t *pPos) {
    if (info == nullptr || out == nullptr || pPos == nullptr) {
        QXLOG(QXLOG_L1, "Error!!MSGOut: %d\n", static_cast<int>(JPGMsg_BadValue));
        return JPGMsg_BadValue;
    }
    const char *texts[2] = {info->Software, info->Artist};
    const uint16_t tags[2] = {0x0131, 0x013B};
    size_t len[2];
    int m = 0;
    for (int i = 0; i < 2; ++i) {
        // Longer texts are cut at 256 characters. An empty one gets no directory entry, so m must
        // count just the texts present.
        len[i] = strnlen(texts[i], 256);
        if (len[i] > 0) ++m;
    }
    uint8_t *seg = out + *pPos;
    int32_t p = 0;
    seg[p++] = 0xFF;
    seg[p++] = 0xE1;
    const int32_t lengthPos = p;
    p += 2;
    memcpy(seg + p, "Exif\0\0", 6);
    p += 6;
    const int32_t tiff = p;
    memcpy(seg + p, "MM\0\x2A", 4);
    p += 4;
    // Offsets inside the record count from the "MM" byte-order mark, so 8 places the directory
    // right behind this header.
    jpgByteOrder().PutU32(8, seg, &p);
    jpgByteOrder().PutU16(static_cast<uint32_t>(m), seg, &p);
    // The texts follow the header, entry count, entries and next-directory offset. With both
    // present the first starts at 8 + 2 + 24 + 4 = 38; if it is "abc", it takes 4 bytes and the
    // second starts at 42.
    uint32_t textOffset = static_cast<uint32_t>(8 + 2 + 12 * m + 4);
    for (int i = 0; i < 2; ++i) {
        if (len[i] == 0) continue;
        jpgByteOrder().PutU16(tags[i], seg, &p);
        jpgByteOrder().PutU16(2, seg, &p);
        jpgByteOrder().PutU32(static_cast<uint32_t>(len[i] + 1), seg, &p);
        jpgByteOrder().PutU32(textOffset, seg, &p);
        textOffset += static_cast<uint32_t>(len[i] + 1);
    }
    jpgByteOrder().PutU32(0, seg, &p);
    // The texts must go out in the order of their entries, or the offsets stored above would point
    // at the wrong one.
    for (int i = 0; i < 2; ++i) {
        if (len[i] == 0) continue;
        memcpy(seg + p, texts[i], len[i]);
        p += static_cast<int32_t>(len[i]);
        seg[p++] = 0;
    }
    (void)tiff;
    int32_t lp = lengthPos;
    // The length is known only now, so it is filled in through a copy of its position; p - 2
    // leaves out the marker bytes.
    jpgByteOrder().PutU16(static_cast<uint32_t>(p - 2), seg, &lp);
    *pPos += p;
    return JPGMsg_Ok;
}

// dst needs room for srcSize plus the largest segment of jpgWriteEXIFAPP1. *pDstSize is output
// only and is set on success. src and dst may be the same pointer but must not overlap in another
// way.
int64_t QXJPGWriteEXIFImageInfo(const JPGEXIFInfo *info, const uint8_t *src, uint64_t srcSize, uint8_t *dst,
                                uint64_t *pDstSize) {
    QXLOG(QXLOG_L3, "In\n");
    if (src == nullptr || srcSize == 0 || dst == nullptr || pDstSize == nullptr || srcSize > QX_MAX_BLOCK) {
        QXLOG(QXLOG_L1, "Error!!MSGOut: %d\n", static_cast<int>(JPGMsg_BadValue));
        return JPGMsg_BadValue;
    }
    const uint32_t size = static_cast<uint32_t>(srcSize);
    QXBlock copy;
    // In place, the new segment would overwrite source bytes that are still to be copied, so they
    // are read from a private copy.
    if (src == dst) {
        copy = QXBlock(size);
        if (!copy.ok()) {
            QXLOG(QXLOG_L1, "Error!!MSGOut: %d, Allocate size: %d\n", static_cast<int>(JPGMsg_LowMemory),
                  static_cast<int>(size));
            return JPGMsg_LowMemory;
        }
        memcpy(copy.get(), src, size);
        src = copy.get();
    }
    uint32_t pos = 0, len = 0;
    int32_t m;
    do {
        m = jpgReadMarker(src, &pos, &len, size);
    } while (m >= 0 && m != 0xD8);
    if (m < 0) {
        QXLOG(QXLOG_L1, "Error!!MSGOut: %d\n", static_cast<int>(JPGMsg_DamagedHeader));
        return JPGMsg_DamagedHeader;
    }
    // Everything up to SOI, then up to the end of the first APP0 or APP14.
    uint32_t headEnd = pos;
    uint32_t scan = pos;
    for (;;) {
        uint32_t p = scan;
        const int32_t mk = jpgReadMarker(src, &p, &len, size);
        // Reaching the scan, the end or unreadable data leaves headEnd right behind SOI.
        if (mk < 0 || mk == 0xDA || mk == 0xD9) break;
        if (mk == 0xD8 || len < 2) {
            scan = p;
            continue;
        }
        // The sum is taken in 64 bits so that a large length cannot wrap round and pass the check.
        if (static_cast<uint64_t>(p) + len > size) break;
        if (mk == 0xE0 || mk == 0xEE) {
            headEnd = p + len;
            break;
        }
        scan = p + len;
    }
    uint32_t out = 0;
    memcpy(dst, src, headEnd);
    out = headEnd;
    if (info == nullptr) {
        memcpy(dst + out, src + headEnd, size - headEnd);
        *pDstSize = static_cast<uint64_t>(out) + (size - headEnd);
        return JPGMsg_Ok;
    }
    // Without an APP1 ahead of the scan this stays at headEnd, so the record is inserted and no
    // source byte is dropped.
    uint32_t resume = headEnd;
    scan = headEnd;
    for (;;) {
        uint32_t p = scan;
        const int32_t mk = jpgReadMarker(src, &p, &len, size);
        if (mk < 0 || mk == 0xDA || mk == 0xD9) break;
        if (mk == 0xD8 || len < 2) {
            scan = p;
            continue;
        }
        if (static_cast<uint64_t>(p) + len > size) break;
        if (mk == 0xE1) {
            // Copying resumes behind the old APP1, so the new record takes its place.
            resume = p + len;
            break;
        }
        scan = p + len;
    }
    int32_t wp = static_cast<int32_t>(out);
    const int64_t r = jpgWriteEXIFAPP1(info, dst, &wp);
    if (r != JPGMsg_Ok) return r;
    out = static_cast<uint32_t>(wp);
    memcpy(dst + out, src + resume, size - resume);
    *pDstSize = static_cast<uint64_t>(out) + (size - resume);
    QXLOG(QXLOG_L3, "MSGOut: %d\n", 1);
    return JPGMsg_Ok;
}
