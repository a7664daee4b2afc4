/*
 * JPGDecoder.cpp - the own baseline JPEG decoder.
 *
 * This file is its parser: QXJPGWriteJFIF parses a JFIF stream into a coder
 * record under a fresh image id (tables, one entropy-coded segment per
 * restart interval, free of stuffing bytes and markers) or only reads its
 * facts. Entropy decoding and the inverse DCT are in JPGDecoderEntropy.cpp,
 * colour conversion in JPGDecoderColour.cpp, strip decoding in
 * JPGDecoderStrip.cpp, the EXIF texts in JPGDecoderExif.cpp; all log as
 * "JPGDecoder".
 *
 * Hostile streams: every length is checked against the data, tables are
 * validated before a scan may use them, Huffman symbols that leave the block
 * or the standard's magnitude ranges count as damaged data, the number of
 * segments is bounded by the number of MCUs, and lines that cannot be
 * decoded are filled with mid-gray instead of being left as they were.
 */
#include <cstring>

#include "core/Public.h"
#include "jpeg/JPGCodec.h"
#include "jpeg/jpeg.h"

// Turns a JPEG byte stream into a filled JPGCoder and reports its facts through optional output
// pointers. QXJPGWriteJFIF allocates the record and hands it to jpgReadJFIFInfo, where
// ParseSegments walks the markers and CopyEntropyData splits the scan into a linked list of
// segments. Tables are only stored while parsing; the checks across tables and the building of
// derived tables come after the walk, and only for a full read. A full read attaches the record to
// an image id, which then owns it, while an info-only read frees it again. QXJPGGetJFIFInfo later
// reports the same facts from an attached record.
static constexpr const char kLogSource[] = "JPGDecoder";

namespace {

/* ---- Parsing ----------------------------------------------------------------- */

struct Parser {
    JPGCoder *c;
    const uint8_t *s;
    uint32_t size;
    bool infoOnly;
    bool libAccept;   // info-only while a non-baseline frame may pass on to libjpeg
    // Set once the first scan header has passed its checks. A second scan header then ends the
    // walk, and a header-only read uses it to tell a scan without copied data from a stream that
    // has no scan.
    bool sawScan = false;
    bool headerOnly = false;   // facts only: the entropy-coded data is not read
};

// Logs and returns the code in one step, so that a caller can write "return Damaged(...)". The
// APP1 case ignores the result and uses it for the log line alone.
int64_t Damaged(const char *func, int line) {
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s Error!!Damaged Jpeg data. MSGOut: %d\n", kLogSource, line, func,
                  static_cast<int>(JPGMsg_DamagedHeader));
    return JPGMsg_DamagedHeader;
}

int64_t DamagedHeader(const char *func, int line) {
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s Error!!Damaged Jpeg header data. MSGOut: %d\n", kLogSource, line,
                  func, static_cast<int>(JPGMsg_DamagedHeader));
    return JPGMsg_DamagedHeader;
}

// Big-endian, as in all JPEG segment fields; the caller must make sure that two bytes are
// readable.
uint32_t U16(const uint8_t *p) { return (static_cast<uint32_t>(p[0]) << 8) | p[1]; }

// Looks through the first TIFF directory for the X and Y resolution tags and overwrites what a
// JFIF header may have set. Offsets in the directory count from the TIFF header, not from d.
// Anything that does not fit into the data is skipped silently, so the values found so far stay.
void ReadExifResolution(JPGCoder *c, const uint8_t *d, uint32_t n) {
    // d: APP1 data after its length field, n bytes; "Exif" header checked by the caller.
    if (n < 14) return;
    const uint8_t *tiff = d + 6;
    const uint32_t tn = n - 6;
    const bool be = tiff[0] == 'M';
    auto g16 = [&](uint32_t o) -> uint32_t { return be ? U16(tiff + o) : (tiff[o] | (tiff[o + 1] << 8)); };
    auto g32 = [&](uint32_t o) -> uint32_t {
        return be ? (U16(tiff + o) << 16) | U16(tiff + o + 2) : g16(o) | (g16(o + 2) << 16);
    };
    const uint32_t ifd = g32(4);
    // Subtracting after the first comparison avoids the wrap that ifd + 2 could have with an
    // offset near 2^32.
    if (ifd > tn || tn - ifd < 2) return;
    const uint32_t count = g16(ifd);
    for (uint32_t i = 0; i < count; ++i) {
        // The directory starts with a 2-byte count, followed by entries of 12 bytes. With ifd = 8,
        // entry 1 starts at 8 + 2 + 12 = 22. The sum is 64 bits wide so that a large ifd cannot
        // wrap past the bounds check.
        const uint64_t e = static_cast<uint64_t>(ifd) + 2 + 12ull * i;
        if (e + 12 > tn) break;
        const uint32_t tag = g16(static_cast<uint32_t>(e));
        if (tag != 0x011A && tag != 0x011B) continue;
        // The value is a rational of 8 bytes, too long for the entry itself, so the entry's last 4
        // bytes hold its offset.
        const uint32_t off = g32(static_cast<uint32_t>(e) + 8);
        if (off > tn || tn - off < 8) continue;
        const uint32_t num = g32(off), den = g32(off + 4);
        // Whole-number division: 720000/10000 gives 72. A zero denominator yields the numerator
        // instead of a division by zero, and the mask below keeps the result non-negative as
        // int32_t.
        const uint32_t v = den ? num / den : num;
        if (tag == 0x011A)
            c->lXResolution = static_cast<int32_t>(v & 0x7FFFFFFF);
        else
            c->lYResolution = static_cast<int32_t>(v & 0x7FFFFFFF);
    }
}

// Decides about a frame other than SOF0: Ok when libAccept is set, otherwise NotSupport with a log
// line. ParseSegments asks at the frame header and again at the scan header.
int64_t NotBaseline(const Parser &ps) {
    if (ps.libAccept) return JPGMsg_Ok;
    QXLOG_NAMED(QXLOG_L1, "jpgReadJFIFInfo", "Error!! Morvane JPEG only supports baseline Jpeg.\n");
    return JPGMsg_NotSupport;
}

// Copies the entropy-coded data that starts at `pos` into segments, one per
// restart interval. Returns the position of the marker that ended the data
// (EOI or DNL, which the caller then handles) or the end of the data.
int64_t CopyEntropyData(Parser &ps, uint32_t &pos) {
    JPGCoder *c = ps.c;
    const uint8_t *s = ps.s;
    const uint32_t size = ps.size;
    // One segment per MCU at most is useful; further restart markers are floods.
    int64_t mcus = 1;
    if (c->lMCUWidth > 0 && c->lMCUHeight > 0) {
        // A height of 0 means that a DNL segment after the data will supply it, so the bound uses
        // the largest height a 16-bit field can hold.
        const int64_t h = c->lHeight > 0 ? c->lHeight : 65535;
        mcus = ((c->lWidth + c->lMCUWidth - 1) / c->lMCUWidth) * ((h + c->lMCUHeight - 1) / c->lMCUHeight);
    }
    // Both divisions round up: 640x480 with 16x16 MCUs gives 40 * 30 = 1200, so maxSegments is
    // 1201.
    const int64_t maxSegments = mcus + 1;
    // The loop does not count segments itself; the counter goes to jpgNewECS by address. It has to
    // start at 0 for the maxSegments test and for the final check in jpgReadJFIFInfo.
    c->lStripCount = 0;
    c->lCurrentStrip = 0;
    JPGECS *last = nullptr;
    bool flooded = false;
    for (;;) {
        // Find the end of this segment: the next marker other than FF 00 and
        // other than a stray marker inside the data.
        uint32_t p = pos, out = 0;
        // If no ending marker turns up, the segment runs to the end of the data and marker stays
        // -1, which ends the loop below.
        uint32_t end = size;
        int32_t marker = -1;
        uint32_t scan = p;
        while (scan < size) {
            const uint8_t *ff = static_cast<const uint8_t *>(memchr(s + scan, 0xFF, size - scan));
            if (ff == nullptr) {
                scan = size;
                break;
            }
            uint32_t q = static_cast<uint32_t>(ff - s);
            while (q + 1 < size && s[q + 1] == 0xFF) ++q;   // fill bytes
            // An FF with no byte after it cannot be a marker; the segment then reaches to the end
            // of the data.
            if (q + 1 >= size) {
                scan = size;
                break;
            }
            const uint8_t code = s[q + 1];
            // FF 00 is a data byte FF with its stuffing byte, so the search goes on behind the
            // pair.
            if (code == 0x00) {
                scan = q + 2;
                continue;
            }
            // Only RST0 to RST7, EOI and DNL end a segment. Any other code is logged and stepped
            // over, and the copy loop below leaves its two bytes out, so one damaged spot does not
            // cut the rest of the scan off.
            if ((code >= 0xD0 && code <= 0xD7) || code == 0xD9 || code == 0xDC) {
                // end is the first FF of the run, so fill bytes in front of the marker do not
                // become part of the segment.
                end = static_cast<uint32_t>(ff - s);
                marker = code;
                break;
            }
            QXLOG_NAMED(QXLOG_L1, "jpgReadJFIFInfo", "Error!!Damaged Jpeg data\n");
            scan = q + 2;
        }
        // After the limit is reached the loop still searches for markers, so that pos ends at the
        // EOI or DNL, but allocates and copies nothing more.
        if (!flooded) {
            // end - p is an upper bound for the copied bytes, because the copy only drops bytes.
            // When nothing is dropped, the 8 zeros written behind the data need room beyond this
            // size.
            JPGECS *seg = jpgNewECS(&c->lStripCount, end - p, 1 << 20);
            if (seg == nullptr) {
                QXLOG_NAMED(QXLOG_L1, "jpgReadJFIFInfo", "Error!!MSGOut: %d, Allocate ECS\n",
                            static_cast<int>(JPGMsg_LowMemory));
                return JPGMsg_LowMemory;
            }
            // Segments are appended at the tail, so the list keeps stream order. Each one is
            // linked before it is filled, so the record can release it whatever happens next.
            if (last == nullptr)
                c->pFirstECS = seg;
            else
                last->pNext = seg;
            last = seg;
            c->pCurrentECS = seg;
            // Copy without stuffing bytes and without stray markers: the
            // runs between FF bytes go whole.
            for (uint32_t q = p; q < end;) {
                const auto *ff = static_cast<const uint8_t *>(memchr(s + q, 0xFF, end - q));
                const uint32_t stop = ff != nullptr ? static_cast<uint32_t>(ff - s) : end;
                memcpy(seg->pData + out, s + q, stop - q);
                out += stop - q;
                q = stop;
                if (q >= end) break;
                uint32_t r = q;
                while (r + 1 < end && s[r + 1] == 0xFF) ++r;
                // A lone FF at the end of the segment has no second byte to give it a meaning and
                // is dropped.
                if (r + 1 >= end) break;
                if (s[r + 1] == 0x00) seg->pData[out++] = 0xFF;
                q = r + 2;
            }
            // The bit reader loads 8 bytes at a time: zeros behind the data.
            memset(seg->pData + out, 0, 8);
            // The size without stuffing and without the zeros behind it; 0 is possible, for
            // example between two adjacent restart markers.
            seg->ulSize = out;
        }
        if (marker < 0) {
            pos = size;
            return JPGMsg_Ok;
        }
        pos = end;
        if (marker >= 0xD0 && marker <= 0xD7) {
            pos = end + 2;
            // Tested after the segment was stored, so at most maxSegments segments enter the list
            // if the counter rises by one for each.
            if (c->lStripCount >= maxSegments) flooded = true;
            continue;
        }
        return JPGMsg_Ok;   // EOI or DNL: the caller reads it as a marker
    }
}

// Walks the markers and stores each segment's content in the coder. Ok means only that the walk
// ended without an error: the stream may still lack a frame, a scan or tables, which
// jpgReadJFIFInfo checks afterwards. On an error the tables and segments stored so far stay in the
// record for its owner to free.
int64_t ParseSegments(Parser &ps) {
    JPGCoder *c = ps.c;
    const uint8_t *s = ps.s;
    const uint32_t size = ps.size;
    uint32_t pos = 0;
    for (;;) {
        if (pos >= size) return JPGMsg_Ok;   // cut short: the final checks decide
        uint32_t len = 0;
        const uint32_t at = pos;
        const int32_t m = jpgReadMarker(s, &pos, &len, size);
        if (m < 0) return Damaged("jpgReadJFIFInfo", __LINE__);
        if (m == 0xD8) continue;
        if (m == 0xD9) return JPGMsg_Ok;
        if ((m >= 0xD0 && m <= 0xD7) || m == 0x01) continue;   // markers without a segment
        (void)at;
        // The length counts its own 2 bytes, so values below 2 are invalid and would make n wrap.
        // The sum is taken in 64 bits, and it guarantees that d[0] to d[n - 1] are readable in all
        // cases below.
        if (len < 2 || static_cast<uint64_t>(pos) + len > size) return Damaged("jpgReadJFIFInfo", __LINE__);
        const uint8_t *d = s + pos + 2;
        const uint32_t n = len - 2;
        const uint32_t next = pos + len;
        switch (m) {
        case 0xE0:
            if (n >= 12 && memcmp(d, "JFIF", 4) == 0) {
                const uint8_t units = d[7];
                const uint32_t xd = U16(d + 8), yd = U16(d + 10);
                // Units 0 state only an aspect ratio: no resolution.
                if (units == 1) {
                    c->lXResolution = static_cast<int32_t>(xd);
                    c->lYResolution = static_cast<int32_t>(yd);
                } else if (units == 2) {
                    c->lXResolution = static_cast<int32_t>(xd * 2.54 + 0.5);
                    c->lYResolution = static_cast<int32_t>(yd * 2.54 + 0.5);
                } else if (units == 0) {
                    c->lXResolution = c->lYResolution = 0;
                }
            }
            // Any APP0 switches the colour transform back on, whether or not it holds a JFIF
            // header. Between APP0 and APP14 the later one in the stream wins.
            c->lNoColorTransform = 0;
            break;
        case 0xE1: {
            // APP1 also carries other kinds of data, so a foreign header is only logged and the
            // segment skipped. Once the Exif header matches, a short segment or a wrong TIFF
            // signature ends the parse with an error.
            if (n < 6 || memcmp(d, "Exif\0", 5) != 0 || (d[5] != 0x00 && d[5] != 0xFF)) {
                Damaged("jpgReadJFIFInfo", __LINE__);
                break;
            }
            if (n < 14) return Damaged("jpgReadJFIFInfo", __LINE__);
            const uint8_t *t = d + 6;
            const bool mm = t[0] == 'M' && t[1] == 'M' && t[2] == 0x00 && t[3] == 0x2A;
            const bool ii = t[0] == 'I' && t[1] == 'I' && t[2] == 0x2A && t[3] == 0x00;
            if (!mm && !ii) return Damaged("jpgReadJFIFInfo", __LINE__);
            ReadExifResolution(c, d, n);
            break;
        }
        case 0xEE:
            // Byte 11 is the transform flag of APP14; 0 says that the components are stored
            // without a YCbCr transform.
            if (n >= 12) c->lNoColorTransform = d[11] == 0 ? 1 : 0;
            break;
        case 0xDB:
            // The facts do not depend on quantisation or Huffman tables, so a stream that may go
            // to libjpeg is not judged by them.
            if (ps.libAccept) break;
            // A table is one byte for precision and id followed by 64 one-byte values, so n = 130
            // holds two tables.
            if (n % 65 != 0) return DamagedHeader("jpgReadJFIFInfo", __LINE__);
            for (uint32_t o = 0; o < n; o += 65) {
                if ((d[o] >> 4) != 0) return JPGMsg_NotSupport;
                const int t = d[o] & 0x0F;
                if (t > 3) return DamagedHeader("jpgReadJFIFInfo", __LINE__);
                // A table sent again for the same id reuses the allocation and overwrites all 64
                // values.
                if (c->pQuantTb[t] == nullptr) {
                    c->pQuantTb[t] = static_cast<JPGQuantTb *>(AllocateMemoryInternal(nullptr, sizeof(JPGQuantTb), QXMEM_ZERO));
                    if (c->pQuantTb[t] == nullptr) return JPGMsg_LowMemory;
                }
                // The stream lists the values in zigzag order; jpgZigZag[k] gives the place in the
                // block at which value k is stored.
                for (int k = 0; k < 64; ++k) c->pQuantTb[t]->byQuant[jpgZigZag[k]] = d[o + 1 + k];
            }
            break;
        case 0xC4: {
            if (ps.libAccept) break;
            uint32_t o = 0;
            while (o < n) {
                // The smallest table has 1 byte for class and id, 16 counts and one value. Passing
                // this test also keeps n - o - 17 below from wrapping.
                if (n - o < 18) return DamagedHeader("jpgReadJFIFInfo", __LINE__);
                const int cls = (d[o] >> 4) != 0 ? 1 : 0;
                const int t = d[o] & 0x0F;
                if (t > 3) return DamagedHeader("jpgReadJFIFInfo", __LINE__);
                int32_t count = 0;
                for (int i = 0; i < 16; ++i) count += d[o + 1 + i];
                // Sixteen counts can add up to 16 * 255 = 4080, so the sum has to pass both tests
                // before it serves as the length of the memcpy into byHuffVal.
                if (count > static_cast<int32_t>(n - o - 17) || !jpgHuffBitsValid(d + o + 1, count))
                    return DamagedHeader("jpgReadJFIFInfo", __LINE__);
                // A reference to the slot in the coder, so the allocation below is owned by the
                // record at once.
                JPGHuffTb *&h = cls == 0 ? c->pDCHuffTb[t] : c->pACHuffTb[t];
                if (h == nullptr) {
                    h = static_cast<JPGHuffTb *>(AllocateMemoryInternal(nullptr, sizeof(JPGHuffTb), 0));
                    if (h == nullptr) return JPGMsg_LowMemory;
                }
                // The memory is allocated without zeroing and may hold an earlier table with the
                // same id, so it is cleared before each fill.
                memset(h, 0, sizeof *h);
                memcpy(h->byBits, d + o + 1, 16);
                h->lCount = count;
                memcpy(h->byHuffVal, d + o + 17, static_cast<size_t>(count));
                // A table with 12 values takes 17 + 12 = 29 bytes; the next one starts right
                // behind it.
                o += 17 + static_cast<uint32_t>(count);
            }
            break;
        }
        case 0xC0:
        case 0xC1:
        case 0xC2:
        case 0xC3: {
            if (n < 6) return DamagedHeader("jpgReadJFIFInfo", __LINE__);
            if (d[0] != 8) return JPGMsg_NotSupport;
            const int nc = d[5];
            if (nc != 1 && nc != 3) return JPGMsg_NotSupport;
            // Each component has 3 bytes: id, sampling factors, quantisation table. The id is not
            // kept; the scan header's entries are matched by position.
            if (n < 6u + 3u * nc) return DamagedHeader("jpgReadJFIFInfo", __LINE__);
            c->lPrecision = 8;
            c->lHeight = static_cast<int32_t>(U16(d + 1));
            c->lWidth = static_cast<int32_t>(U16(d + 3));
            c->lComponents = nc;
            for (int i = 0; i < nc; ++i) {
                const int hs = d[6 + 3 * i + 1] >> 4, vs = d[6 + 3 * i + 1] & 0x0F;
                // Limits an MCU to 16x16 pixels and rules out a zero divisor where the steps are
                // computed in jpgReadJFIFInfo.
                if (hs < 1 || hs > 2 || vs < 1 || vs > 2) return JPGMsg_NotSupport;
                c->byHSampling[i] = static_cast<uint8_t>(hs);
                c->byVSampling[i] = static_cast<uint8_t>(vs);
                // Stored unchecked, because the tables may still follow; jpgReadJFIFInfo checks
                // the range and presence before using it as an index.
                c->byQuantTbId[i] = d[6 + 3 * i + 2];
            }
            c->lSOFMarker = m;
            int hmax = 1, vmax = 1;
            for (int i = 0; i < nc; ++i) {
                if (c->byHSampling[i] > hmax) hmax = c->byHSampling[i];
                if (c->byVSampling[i] > vmax) vmax = c->byVSampling[i];
            }
            // With luma sampled 2x2 and chroma 1x1 this gives a 16x16 MCU. CopyEntropyData needs
            // both sizes for its segment limit.
            c->lMCUWidth = 8 * hmax;
            c->lMCUHeight = 8 * vmax;
            // The facts are stored before this test, so an accepted non-baseline frame still
            // reports its size and components.
            if (m != 0xC0) {
                const int64_t r = NotBaseline(ps);
                if (r != JPGMsg_Ok) return r;
            }
            break;
        }
        case 0xC5: case 0xC6: case 0xC7: case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE: case 0xCF:
            QXLOG_NAMED(QXLOG_L1, "jpgReadJFIFInfo", "Error!!MSGOut: %d\n", static_cast<int>(JPGMsg_NotSupport));
            return JPGMsg_NotSupport;
        case 0xDD:
            // The restart interval in MCUs; 0 means that the scan is not divided.
            if (n >= 2) c->lStripMCUCount = static_cast<int32_t>(U16(d));
            break;
        case 0xDC:
            // Reached after the scan when CopyEntropyData stopped at a DNL marker; it replaces the
            // height from the frame header.
            if (n >= 2) c->lHeight = static_cast<int32_t>(U16(d));
            break;
        case 0xDA: {
            if (ps.sawScan) return JPGMsg_Ok;   // one sequential scan only; the rest is not read
            if (c->lSOFMarker != 0xC0) {
                // No frame header has come before the scan, so neither the components nor the MCU
                // size are known.
                if (c->lSOFMarker == 0) return JPGMsg_NotSupport;
                const int64_t r = NotBaseline(ps);
                if (r != JPGMsg_Ok) return r;
                return JPGMsg_Ok;   // non-baseline frame in info-only mode: facts are known
            }
            if (n < 1) return DamagedHeader("jpgReadJFIFInfo", __LINE__);
            const int ns = d[0];
            // All components must be interleaved in this one scan, since a second scan is not
            // read.
            if (ns != c->lComponents) return JPGMsg_NotSupport;
            if (n < 4u + 2u * ns) return DamagedHeader("jpgReadJFIFInfo", __LINE__);
            for (int i = 0; i < ns; ++i) {
                c->byDCHuffTbId[i] = d[1 + 2 * i + 1] >> 4;
                c->byACHuffTbId[i] = d[1 + 2 * i + 1] & 0x0F;
            }
            const uint8_t *tail = d + 1 + 2 * ns;
            // A sequential scan covers coefficients 0 to 63 in one pass without successive
            // approximation; other values belong to progressive scans.
            if (tail[0] != 0 || tail[1] != 63 || tail[2] != 0) return JPGMsg_NotSupport;
            ps.sawScan = true;
            // The frame's facts are complete at the scan header unless its
            // height comes with a DNL segment after the data.
            if (ps.headerOnly && c->lHeight > 0) return JPGMsg_Ok;
            uint32_t p = next;
            const int64_t r = CopyEntropyData(ps, p);
            if (r != JPGMsg_Ok) return r;
            // Continues at the marker that ended the data rather than at next, which is where the
            // entropy-coded data began.
            pos = p;
            continue;
        }
        default:
            break;
        }
        pos = next;
    }
}

}  // namespace

// Always 0, so in jpgReadJFIFInfo the answer of jpgDoRunLibJPEG alone decides whether an info-only
// read accepts non-baseline frames.
int32_t jpgAcceptNonBaseline(int64_t) { return 0; }

// Parses into c, replacing its contents. infoOnly 0 is a full read that leaves c ready for
// decoding, 2 may stop at the scan header, and other non-zero values also read the scan data. A
// new record must be zeroed before the call, because its contents are freed first. After an error
// c may be partly filled and stays the caller's to free.
int64_t jpgReadJFIFInfo(JPGCoder *c, const uint8_t *pJFIF, uint32_t size, int32_t infoOnly) {
    if (c == nullptr || pJFIF == nullptr || size == 0) return JPGMsg_BadValue;
    jpgFreeCoderContents(c);
    Parser ps{c, pJFIF, size, infoOnly != 0, false};
    ps.libAccept = infoOnly != 0 && (jpgAcceptNonBaseline(0) != 0 || jpgDoRunLibJPEG(0) != 0);
    ps.headerOnly = infoOnly == 2;
    int64_t r = ParseSegments(ps);
    if (r != JPGMsg_Ok) return r;
    // The height is tested only now, because a DNL segment may have supplied it after the scan.
    if (c->lComponents < 1 || c->lPrecision < 8 || c->lWidth < 1 || c->lHeight < 1)
        return DamagedHeader("jpgReadJFIFInfo", __LINE__);
    if (ps.libAccept) return JPGMsg_Ok;
    // Without this exit a header-only read that stopped at the scan header would fail the next
    // test, as it has no segments.
    if (ps.headerOnly && ps.sawScan && c->pFirstECS == nullptr) return JPGMsg_Ok;
    if (c->pFirstECS == nullptr || (c->lStripCount == 1 && c->pFirstECS->ulSize == 0)) {
        QXLOG_NAMED(QXLOG_L1, "jpgReadJFIFInfo", "Error!!Damaged Jpeg header data. No ECS data. MSGOut: %d\n",
                    static_cast<int>(JPGMsg_DamagedHeader));
        return JPGMsg_DamagedHeader;
    }
    if (infoOnly) return JPGMsg_Ok;
    // Every component needs its tables before the scan can be decoded.
    for (int i = 0; i < c->lComponents; ++i) {
        // The range tests come first, so that the table arrays are never indexed with an id above
        // 3.
        if (c->byQuantTbId[i] > 3 || c->byDCHuffTbId[i] > 3 || c->byACHuffTbId[i] > 3 ||
            c->pQuantTb[c->byQuantTbId[i]] == nullptr || c->pDCHuffTb[c->byDCHuffTbId[i]] == nullptr ||
            c->pACHuffTb[c->byACHuffTbId[i]] == nullptr)
            return DamagedHeader("jpgReadJFIFInfo", __LINE__);
        // How many MCU blocks one block of this component spans: in a 16x16 MCU, luma sampled 2x2
        // gets 16 / 8 / 2 = 1 and chroma sampled 1x1 gets 2.
        c->byHStep[i] = static_cast<uint8_t>((c->lMCUWidth / 8) / c->byHSampling[i]);
        c->byVStep[i] = static_cast<uint8_t>((c->lMCUHeight / 8) / c->byVSampling[i]);
    }
    // Runs after the walk because a later segment may redefine a table; present but unreferenced
    // tables are built as well.
    for (int t = 0; t < 4; ++t) {
        if (c->pQuantTb[t]) jpgBuildQuantTb(0, c->pQuantTb[t], 12);
        if (c->pDCHuffTb[t]) jpgBuildHuffTb(c->pDCHuffTb[t]);
        if (c->pACHuffTb[t]) jpgBuildHuffTb(c->pACHuffTb[t]);
    }
    c->pZeroPosTb = static_cast<uint8_t *>(jpgAlloc(nullptr, 256));
    if (c->pZeroPosTb == nullptr) return JPGMsg_LowMemory;
    jpgBuildZeroPositionTable(0, c->pZeroPosTb);
    c->pCurrentECS = c->pFirstECS;
    return JPGMsg_Ok;
}

namespace {

// Writes only to the pointers that are not null. The MCU count rounds up in both directions:
// 641x480 with 16x16 MCUs gives 41 * 30 = 1230.
void FillFacts(const JPGCoder *c, int64_t *bpp, int64_t *w, int64_t *h, int64_t *xr, int64_t *yr, int64_t *mcuCount,
               int64_t *strips, int64_t *stripMcus, int64_t *mcuW, int64_t *mcuH) {
    if (bpp) *bpp = static_cast<int64_t>(c->lComponents) * c->lPrecision;
    if (w) *w = c->lWidth;
    if (h) *h = c->lHeight;
    if (xr) *xr = c->lXResolution;
    if (yr) *yr = c->lYResolution;
    if (mcuCount)
        *mcuCount = (c->lMCUWidth > 0 && c->lMCUHeight > 0)
                        ? static_cast<int64_t>((c->lWidth + c->lMCUWidth - 1) / c->lMCUWidth) *
                              ((c->lHeight + c->lMCUHeight - 1) / c->lMCUHeight)
                        : 0;
    if (strips) *strips = c->lStripCount;
    if (stripMcus) *stripMcus = c->lStripMCUCount > 0 ? c->lStripMCUCount : 0;
    if (mcuW) *mcuW = c->lMCUWidth > 0 ? c->lMCUWidth : 0;
    if (mcuH) *mcuH = c->lMCUHeight > 0 ? c->lMCUHeight : 0;
}

}  // namespace

// With nDoReadInfoOnly set the image id is left alone and may be null. Otherwise the call replaces
// the image behind *pnJPGImageId, and a failure after the null check resets that image too. The
// outputs are filled as soon as the parse succeeds, so they can be set even when assigning an id
// fails afterwards.
int64_t QXJPGWriteJFIF(int32_t *pnJPGImageId, const uint8_t *pJFIF, uint64_t ulJFIFSize, int32_t nDoReadInfoOnly,
                       int64_t *bitsPerPixel, int64_t *width, int64_t *height, int64_t *xResolution,
                       int64_t *yResolution, int64_t *lMCUCount, int64_t *lStripCount, int64_t *lStripMCUCount,
                       int64_t *lMCUWidth, int64_t *lMCUHeight) {
    QXLOG(QXLOG_L3, "In\n");
    // Kept for the log lines, since *pnJPGImageId can change before the last of them is written.
    const int32_t oldId = pnJPGImageId ? *pnJPGImageId : 0;
    if (!nDoReadInfoOnly && pnJPGImageId == nullptr) return JPGMsg_BadValue;
    // The parser works with 32-bit positions; the limit makes the cast below lossless and leaves
    // room for small additions to a position.
    if (pJFIF == nullptr || ulJFIFSize == 0 || ulJFIFSize > 0xFFFFFFF0u) {
        QXLOG(QXLOG_L1, "Error!!ID=%d, MSGOut: %d\n", oldId, static_cast<int>(JPGMsg_BadValue));
        if (!nDoReadInfoOnly) QXJPGResetJpeg(pnJPGImageId);
        return JPGMsg_BadValue;
    }
    auto *c = static_cast<JPGCoder *>(jpgAlloc(nullptr, sizeof(JPGCoder)));
    if (c == nullptr) {
        QXLOG(QXLOG_L1, "Error!!ID=%d, MSGOut: %d, Allocate size: %d\n", oldId, static_cast<int>(JPGMsg_LowMemory),
              static_cast<int>(sizeof(JPGCoder)));
        if (!nDoReadInfoOnly) QXJPGResetJpeg(pnJPGImageId);
        return JPGMsg_LowMemory;
    }
    // Needed before jpgFreeCoderContents, which would otherwise find random pointers in the new
    // memory.
    memset(c, 0, sizeof *c);
    jpgFreeCoderContents(c);
    int64_t r = jpgReadJFIFInfo(c, pJFIF, static_cast<uint32_t>(ulJFIFSize), nDoReadInfoOnly);
    if (r == JPGMsg_Ok) {
        FillFacts(c, bitsPerPixel, width, height, xResolution, yResolution, lMCUCount, lStripCount, lStripMCUCount,
                  lMCUWidth, lMCUHeight);
        if (bitsPerPixel) QXLOG(QXLOG_L3, "Out: *bitsPerPixel=%d\n", static_cast<int>(*bitsPerPixel));
        if (width) QXLOG(QXLOG_L3, "Out: *width=%d\n", static_cast<int>(*width));
        if (height) QXLOG(QXLOG_L3, "Out: *height=%d\n", static_cast<int>(*height));
        if (xResolution) QXLOG(QXLOG_L3, "Out: *xResolution=%d\n", static_cast<int>(*xResolution));
        if (yResolution) QXLOG(QXLOG_L3, "Out: *yResolution=%d\n", static_cast<int>(*yResolution));
        if (lMCUCount) QXLOG(QXLOG_L3, "Out: *lMCUCount=%d\n", static_cast<int>(*lMCUCount));
        if (lStripCount) QXLOG(QXLOG_L3, "Out: *lStripCount=%d\n", static_cast<int>(*lStripCount));
        if (lStripMCUCount) QXLOG(QXLOG_L3, "Out: *lStripMCUCount=%d\n", static_cast<int>(*lStripMCUCount));
        if (lMCUWidth) QXLOG(QXLOG_L3, "Out: *lMCUWidth=%d\n", static_cast<int>(*lMCUWidth));
        if (lMCUHeight) QXLOG(QXLOG_L3, "Out: *lMCUHeight=%d\n", static_cast<int>(*lMCUHeight));
    }
    if (!nDoReadInfoOnly) {
        QXJPGResetJpeg(pnJPGImageId);
        if (r == JPGMsg_Ok) {
            r = jpgAssignImageId(pnJPGImageId);
            if (r == JPGMsg_Ok) {
                c->pCurrentECS = c->pFirstECS;
                // From here the record belongs to the image id, so this path returns before the
                // clean-up at the end.
                jpgAttachCoder(*pnJPGImageId, c);
                QXLOG(QXLOG_L3, "Out: pnJPGImageId[0]=%d\n", *pnJPGImageId);
                return JPGMsg_Ok;
            }
        }
        QXJPGResetJpeg(pnJPGImageId);
    }
    // Reached by every failure after the allocation and by a successful info-only read; in both
    // cases no image id holds c.
    jpgFreeCoderContents(c);
    FreeMemoryInternal(c);
    if (r != JPGMsg_Ok) QXLOG(QXLOG_L1, "Error!!ID=%d, MSGOut: %d\n", oldId, static_cast<int>(r));
    return r;
}

// Reports the facts of an image loaded earlier, without parsing again. Unlike in QXJPGWriteJFIF,
// bitsPerPixel, width and height are required here; the other outputs may be null. An id within
// the range but without a coder yields BadValue, not BadImageId.
int64_t QXJPGGetJFIFInfo(int32_t *pnJPGImageId, int64_t *bitsPerPixel, int64_t *width, int64_t *height,
                         int64_t *xResolution, int64_t *yResolution, int64_t *lMCUCount, int64_t *lStripCount,
                         int64_t *lStripMCUCount, int64_t *lMCUWidth, int64_t *lMCUHeight) {
    if (pnJPGImageId == nullptr) {
        QXLOG(QXLOG_L1, "Error!!MSGOut: %d\n", static_cast<int>(JPGMsg_BadValue));
        return JPGMsg_BadValue;
    }
    if (*pnJPGImageId < 1 || *pnJPGImageId > JPG_MAX_IMAGE_ID) {
        QXLOG(QXLOG_L1, "Error!!ID=%d, MSGOut: %d\n", *pnJPGImageId, static_cast<int>(JPGMsg_BadImageId));
        return JPGMsg_BadImageId;
    }
    const JPGCoder *c = jpgCoderOfId(*pnJPGImageId);
    if (bitsPerPixel == nullptr || width == nullptr || height == nullptr || c == nullptr) return JPGMsg_BadValue;
    FillFacts(c, bitsPerPixel, width, height, xResolution, yResolution, lMCUCount, lStripCount, lStripMCUCount,
              lMCUWidth, lMCUHeight);
    return JPGMsg_Ok;
}
