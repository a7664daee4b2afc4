/*
 * JPGDecoder.cpp - the own baseline JPEG decoder.
 *
 * QXJPGWriteJFIF parses a JFIF stream into a coder record under a fresh
 * image id (tables, one entropy-coded segment per restart interval, free of
 * stuffing bytes and markers) or only reads its facts; QXJPGJpegDecoderStrip
 * decodes any window of MCU rows from the top, strip after strip, straight
 * into the caller's raster (Huffman decoding, dequantisation, fast integer
 * inverse DCT, chroma replication) and converts the lines to the caller's
 * channel order; QXJPGReadEXIFImageInfo reads the Software and Artist texts.
 *
 * Hostile streams: every length is checked against the data, tables are
 * validated before a scan may use them, Huffman symbols that leave the block
 * or the standard's magnitude ranges count as damaged data, the number of
 * segments is bounded by the number of MCUs, and lines that cannot be
 * decoded are filled with mid-gray instead of being left as they were.
 */
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/Public.h"
#include "jpeg/JPGCodec.h"
#include "jpeg/jpeg.h"

static constexpr const char kLogSource[] = "JPGDecoder";

namespace {

/* ---- Parsing ----------------------------------------------------------------- */

struct Parser {
    JPGCoder *c;
    const uint8_t *s;
    uint32_t size;
    bool infoOnly;
    bool libAccept;   // info-only while a non-baseline frame may pass on to libjpeg
    bool sawScan = false;
};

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

uint32_t U16(const uint8_t *p) { return (static_cast<uint32_t>(p[0]) << 8) | p[1]; }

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
    if (ifd > tn || tn - ifd < 2) return;
    const uint32_t count = g16(ifd);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t e = static_cast<uint64_t>(ifd) + 2 + 12ull * i;
        if (e + 12 > tn) break;
        const uint32_t tag = g16(static_cast<uint32_t>(e));
        if (tag != 0x011A && tag != 0x011B) continue;
        const uint32_t off = g32(static_cast<uint32_t>(e) + 8);
        if (off > tn || tn - off < 8) continue;
        const uint32_t num = g32(off), den = g32(off + 4);
        const uint32_t v = den ? num / den : num;
        if (tag == 0x011A)
            c->lXResolution = static_cast<int32_t>(v & 0x7FFFFFFF);
        else
            c->lYResolution = static_cast<int32_t>(v & 0x7FFFFFFF);
    }
}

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
        const int64_t h = c->lHeight > 0 ? c->lHeight : 65535;
        mcus = ((c->lWidth + c->lMCUWidth - 1) / c->lMCUWidth) * ((h + c->lMCUHeight - 1) / c->lMCUHeight);
    }
    const int64_t maxSegments = mcus + 1;
    c->lStripCount = 0;
    c->lCurrentStrip = 0;
    JPGECS *last = nullptr;
    bool flooded = false;
    for (;;) {
        // Find the end of this segment: the next marker other than FF 00 and
        // other than a stray marker inside the data.
        uint32_t p = pos, out = 0;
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
            if (q + 1 >= size) {
                scan = size;
                break;
            }
            const uint8_t code = s[q + 1];
            if (code == 0x00) {
                scan = q + 2;
                continue;
            }
            if ((code >= 0xD0 && code <= 0xD7) || code == 0xD9 || code == 0xDC) {
                end = static_cast<uint32_t>(ff - s);
                marker = code;
                break;
            }
            QXLOG_NAMED(QXLOG_L1, "jpgReadJFIFInfo", "Error!!Damaged Jpeg data\n");
            scan = q + 2;
        }
        if (!flooded) {
            JPGECS *seg = jpgNewECS(&c->lStripCount, end - p, 1 << 20);
            if (seg == nullptr) {
                QXLOG_NAMED(QXLOG_L1, "jpgReadJFIFInfo", "Error!!MSGOut: %d, Allocate ECS\n",
                            static_cast<int>(JPGMsg_LowMemory));
                return JPGMsg_LowMemory;
            }
            if (last == nullptr)
                c->pFirstECS = seg;
            else
                last->pNext = seg;
            last = seg;
            c->pCurrentECS = seg;
            // Copy without stuffing bytes and without stray markers.
            for (uint32_t q = p; q < end;) {
                const uint8_t b = s[q];
                if (b != 0xFF) {
                    seg->pData[out++] = b;
                    ++q;
                    continue;
                }
                uint32_t r = q;
                while (r + 1 < end && s[r + 1] == 0xFF) ++r;
                if (r + 1 >= end) break;
                if (s[r + 1] == 0x00) seg->pData[out++] = 0xFF;
                q = r + 2;
            }
            seg->ulSize = out;
        }
        if (marker < 0) {
            pos = size;
            return JPGMsg_Ok;
        }
        pos = end;
        if (marker >= 0xD0 && marker <= 0xD7) {
            pos = end + 2;
            if (c->lStripCount >= maxSegments) flooded = true;
            continue;
        }
        return JPGMsg_Ok;   // EOI or DNL: the caller reads it as a marker
    }
}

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
            c->lNoColorTransform = 0;
            break;
        case 0xE1: {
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
            if (n >= 12) c->lNoColorTransform = d[11] == 0 ? 1 : 0;
            break;
        case 0xDB:
            if (ps.libAccept) break;
            if (n % 65 != 0) return DamagedHeader("jpgReadJFIFInfo", __LINE__);
            for (uint32_t o = 0; o < n; o += 65) {
                if ((d[o] >> 4) != 0) return JPGMsg_NotSupport;
                const int t = d[o] & 0x0F;
                if (t > 3) return DamagedHeader("jpgReadJFIFInfo", __LINE__);
                if (c->pQuantTb[t] == nullptr) {
                    c->pQuantTb[t] = static_cast<JPGQuantTb *>(AllocateMemoryInternal(nullptr, sizeof(JPGQuantTb), QXMEM_ZERO));
                    if (c->pQuantTb[t] == nullptr) return JPGMsg_LowMemory;
                }
                for (int k = 0; k < 64; ++k) c->pQuantTb[t]->byQuant[jpgZigZag[k]] = d[o + 1 + k];
            }
            break;
        case 0xC4: {
            if (ps.libAccept) break;
            uint32_t o = 0;
            while (o < n) {
                if (n - o < 18) return DamagedHeader("jpgReadJFIFInfo", __LINE__);
                const int cls = (d[o] >> 4) != 0 ? 1 : 0;
                const int t = d[o] & 0x0F;
                if (t > 3) return DamagedHeader("jpgReadJFIFInfo", __LINE__);
                int32_t count = 0;
                for (int i = 0; i < 16; ++i) count += d[o + 1 + i];
                if (count > static_cast<int32_t>(n - o - 17) || !jpgHuffBitsValid(d + o + 1, count))
                    return DamagedHeader("jpgReadJFIFInfo", __LINE__);
                JPGHuffTb *&h = cls == 0 ? c->pDCHuffTb[t] : c->pACHuffTb[t];
                if (h == nullptr) {
                    h = static_cast<JPGHuffTb *>(AllocateMemoryInternal(nullptr, sizeof(JPGHuffTb), 0));
                    if (h == nullptr) return JPGMsg_LowMemory;
                }
                memset(h, 0, sizeof *h);
                memcpy(h->byBits, d + o + 1, 16);
                h->lCount = count;
                memcpy(h->byHuffVal, d + o + 17, static_cast<size_t>(count));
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
            if (n < 6u + 3u * nc) return DamagedHeader("jpgReadJFIFInfo", __LINE__);
            c->lPrecision = 8;
            c->lHeight = static_cast<int32_t>(U16(d + 1));
            c->lWidth = static_cast<int32_t>(U16(d + 3));
            c->lComponents = nc;
            for (int i = 0; i < nc; ++i) {
                const int hs = d[6 + 3 * i + 1] >> 4, vs = d[6 + 3 * i + 1] & 0x0F;
                if (hs < 1 || hs > 2 || vs < 1 || vs > 2) return JPGMsg_NotSupport;
                c->byHSampling[i] = static_cast<uint8_t>(hs);
                c->byVSampling[i] = static_cast<uint8_t>(vs);
                c->byQuantTbId[i] = d[6 + 3 * i + 2];
            }
            c->lSOFMarker = m;
            int hmax = 1, vmax = 1;
            for (int i = 0; i < nc; ++i) {
                if (c->byHSampling[i] > hmax) hmax = c->byHSampling[i];
                if (c->byVSampling[i] > vmax) vmax = c->byVSampling[i];
            }
            c->lMCUWidth = 8 * hmax;
            c->lMCUHeight = 8 * vmax;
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
            if (n >= 2) c->lStripMCUCount = static_cast<int32_t>(U16(d));
            break;
        case 0xDC:
            if (n >= 2) c->lHeight = static_cast<int32_t>(U16(d));
            break;
        case 0xDA: {
            if (ps.sawScan) return JPGMsg_Ok;   // one sequential scan only; the rest is not read
            if (c->lSOFMarker != 0xC0) {
                if (c->lSOFMarker == 0) return JPGMsg_NotSupport;
                const int64_t r = NotBaseline(ps);
                if (r != JPGMsg_Ok) return r;
                return JPGMsg_Ok;   // non-baseline frame in info-only mode: facts are known
            }
            if (n < 1) return DamagedHeader("jpgReadJFIFInfo", __LINE__);
            const int ns = d[0];
            if (ns != c->lComponents) return JPGMsg_NotSupport;
            if (n < 4u + 2u * ns) return DamagedHeader("jpgReadJFIFInfo", __LINE__);
            for (int i = 0; i < ns; ++i) {
                c->byDCHuffTbId[i] = d[1 + 2 * i + 1] >> 4;
                c->byACHuffTbId[i] = d[1 + 2 * i + 1] & 0x0F;
            }
            const uint8_t *tail = d + 1 + 2 * ns;
            if (tail[0] != 0 || tail[1] != 63 || tail[2] != 0) return JPGMsg_NotSupport;
            ps.sawScan = true;
            uint32_t p = next;
            const int64_t r = CopyEntropyData(ps, p);
            if (r != JPGMsg_Ok) return r;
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

int32_t jpgAcceptNonBaseline(int64_t) { return 0; }

int64_t jpgReadJFIFInfo(JPGCoder *c, const uint8_t *pJFIF, uint32_t size, int32_t infoOnly) {
    if (c == nullptr || pJFIF == nullptr || size == 0) return JPGMsg_BadValue;
    jpgFreeCoderContents(c);
    Parser ps{c, pJFIF, size, infoOnly != 0, false};
    ps.libAccept = infoOnly != 0 && (jpgAcceptNonBaseline(0) != 0 || jpgDoRunLibJPEG(0) != 0);
    int64_t r = ParseSegments(ps);
    if (r != JPGMsg_Ok) return r;
    if (c->lComponents < 1 || c->lPrecision < 8 || c->lWidth < 1 || c->lHeight < 1)
        return DamagedHeader("jpgReadJFIFInfo", __LINE__);
    if (ps.libAccept) return JPGMsg_Ok;
    if (c->pFirstECS == nullptr || (c->lStripCount == 1 && c->pFirstECS->ulSize == 0)) {
        QXLOG_NAMED(QXLOG_L1, "jpgReadJFIFInfo", "Error!!Damaged Jpeg header data. No ECS data. MSGOut: %d\n",
                    static_cast<int>(JPGMsg_DamagedHeader));
        return JPGMsg_DamagedHeader;
    }
    if (infoOnly) return JPGMsg_Ok;
    // Every component needs its tables before the scan can be decoded.
    for (int i = 0; i < c->lComponents; ++i) {
        if (c->byQuantTbId[i] > 3 || c->byDCHuffTbId[i] > 3 || c->byACHuffTbId[i] > 3 ||
            c->pQuantTb[c->byQuantTbId[i]] == nullptr || c->pDCHuffTb[c->byDCHuffTbId[i]] == nullptr ||
            c->pACHuffTb[c->byACHuffTbId[i]] == nullptr)
            return DamagedHeader("jpgReadJFIFInfo", __LINE__);
        c->byHStep[i] = static_cast<uint8_t>((c->lMCUWidth / 8) / c->byHSampling[i]);
        c->byVStep[i] = static_cast<uint8_t>((c->lMCUHeight / 8) / c->byVSampling[i]);
    }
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

int64_t QXJPGWriteJFIF(int32_t *pnJPGImageId, const uint8_t *pJFIF, uint64_t ulJFIFSize, int32_t nDoReadInfoOnly,
                       int64_t *bitsPerPixel, int64_t *width, int64_t *height, int64_t *xResolution,
                       int64_t *yResolution, int64_t *lMCUCount, int64_t *lStripCount, int64_t *lStripMCUCount,
                       int64_t *lMCUWidth, int64_t *lMCUHeight) {
    QXLOG(QXLOG_L3, "In\n");
    const int32_t oldId = pnJPGImageId ? *pnJPGImageId : 0;
    if (!nDoReadInfoOnly && pnJPGImageId == nullptr) return JPGMsg_BadValue;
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
    memset(c, 0, sizeof *c);
    jpgFreeCoderContents(c);
    int64_t r = jpgReadJFIFInfo(c, pJFIF, static_cast<uint32_t>(ulJFIFSize), nDoReadInfoOnly);
    if (r == JPGMsg_Ok) {
        FillFacts(c, bitsPerPixel, width, height, xResolution, yResolution, lMCUCount, lStripCount, lStripMCUCount,
                  lMCUWidth, lMCUHeight);
        if (width) QXLOG(QXLOG_L3, "Out: *width=%d\n", static_cast<int>(*width));
        if (height) QXLOG(QXLOG_L3, "Out: *height=%d\n", static_cast<int>(*height));
    }
    if (!nDoReadInfoOnly) {
        QXJPGResetJpeg(pnJPGImageId);
        if (r == JPGMsg_Ok) {
            r = jpgAssignImageId(pnJPGImageId);
            if (r == JPGMsg_Ok) {
                c->pCurrentECS = c->pFirstECS;
                jpgAttachCoder(*pnJPGImageId, c);
                QXLOG(QXLOG_L3, "Out: pnJPGImageId[0]=%d\n", *pnJPGImageId);
                return JPGMsg_Ok;
            }
        }
        QXJPGResetJpeg(pnJPGImageId);
    }
    jpgFreeCoderContents(c);
    FreeMemoryInternal(c);
    if (r != JPGMsg_Ok) QXLOG(QXLOG_L1, "Error!!ID=%d, MSGOut: %d\n", oldId, static_cast<int>(r));
    return r;
}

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

/* ---- Entropy decoding --------------------------------------------------------- */

namespace {

struct BitReader {
    const uint8_t *d;
    uint32_t size;
    uint32_t bytePos;   // next byte to load
    uint64_t acc;       // bits left-aligned
    int nbits;

    void start(const JPGECS *seg) {
        d = seg->pData;
        size = seg->ulSize;
        bytePos = seg->ulBytePos;
        acc = 0;
        nbits = 0;
        refill();
        consume(static_cast<int>(seg->ulBitPos));
    }
    void store(JPGECS *seg) const {
        const uint64_t used = consumed();
        seg->ulBytePos = static_cast<uint32_t>(used >> 3);
        seg->ulBitPos = static_cast<uint32_t>(used & 7);
    }
    uint64_t consumed() const { return static_cast<uint64_t>(bytePos) * 8 - static_cast<uint64_t>(nbits); }
    bool exhausted() const { return consumed() > static_cast<uint64_t>(size) * 8; }
    // Keeps at least 32 bits ready: one code (16) with its extra bits (11).
    inline void refill() {
        if (nbits >= 32) return;
        const int take = (63 - nbits) >> 3;
        if (bytePos <= size) {
            // The buffer has 8 zero bytes behind its data, so this load stays inside it.
            uint64_t w;
            memcpy(&w, d + bytePos, 8);
            w = __builtin_bswap64(w);
            acc |= w >> nbits;
        }
        bytePos += static_cast<uint32_t>(take);
        nbits += take * 8;
    }
    inline void consume(int n) {
        acc <<= n;
        nbits -= n;
    }
    inline uint32_t get(int n) {   // n 1..16
        const uint32_t v = static_cast<uint32_t>(acc >> (64 - n));
        consume(n);
        return v;
    }
};

inline int DecodeSymbol(BitReader &br, const JPGHuffTb *t) {
    const uint32_t fast = t->wLookFast[br.acc >> 56];
    if (fast != 0) {
        br.consume(static_cast<int>(fast >> 8));
        return static_cast<int>(fast & 0xFF);
    }
    for (int len = 1; len <= 16; ++len) {
        const int32_t code = static_cast<int32_t>(br.acc >> (64 - len));
        if (code <= t->lMaxCode[len]) {
            const int32_t i = t->lValOffset[len] + code;
            if (i < 0 || i >= t->lCount) return -1;
            br.consume(len);
            return t->byHuffVal[i];
        }
    }
    return -1;
}

// EXTEND of T.81 F.2.2.1 without a branch: values below 2^(s-1) are negative.
inline int32_t Extend(uint32_t v, int s) {
    const int32_t x = static_cast<int32_t>(v);
    return x + (((x - (1 << (s - 1))) >> 31) & (static_cast<int32_t>(~0u << s) + 1));
}

inline int32_t M8(int32_t a, int32_t c) { return static_cast<int32_t>((static_cast<int64_t>(a) * c) >> 8); }

inline uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Fast integer inverse DCT; coef holds dequantised values in natural order.
// Bit c of `acColumns` is set when column c has a non-zero value below row 0.
void IDCTFast(const int32_t *in, uint8_t out[64], uint32_t acColumns) {
    int32_t ws[64];
    for (int col = 0; col < 8; ++col) {
        const int32_t *p = in + col;
        int32_t *w = ws + col;
        if ((acColumns & (1u << col)) == 0) {
            for (int k = 0; k < 8; ++k) w[8 * k] = p[0];
            continue;
        }
        int32_t tmp0 = p[0], tmp1 = p[16], tmp2 = p[32], tmp3 = p[48];
        int32_t tmp10 = tmp0 + tmp2, tmp11 = tmp0 - tmp2;
        int32_t tmp13 = tmp1 + tmp3, tmp12 = M8(tmp1 - tmp3, 362) - tmp13;
        tmp0 = tmp10 + tmp13;
        tmp3 = tmp10 - tmp13;
        tmp1 = tmp11 + tmp12;
        tmp2 = tmp11 - tmp12;
        int32_t tmp4 = p[8], tmp5 = p[24], tmp6 = p[40], tmp7 = p[56];
        const int32_t z13 = tmp6 + tmp5, z10 = tmp6 - tmp5, z11 = tmp4 + tmp7, z12 = tmp4 - tmp7;
        tmp7 = z11 + z13;
        tmp11 = M8(z11 - z13, 362);
        const int32_t z5 = M8(z10 + z12, 473);
        tmp10 = M8(z12, 277) - z5;
        tmp12 = M8(z10, -669) + z5;
        tmp6 = tmp12 - tmp7;
        tmp5 = tmp11 - tmp6;
        tmp4 = tmp10 + tmp5;
        w[0] = tmp0 + tmp7;
        w[56] = tmp0 - tmp7;
        w[8] = tmp1 + tmp6;
        w[48] = tmp1 - tmp6;
        w[16] = tmp2 + tmp5;
        w[40] = tmp2 - tmp5;
        w[32] = tmp3 + tmp4;
        w[24] = tmp3 - tmp4;
    }
    alignas(16) int32_t res[64];
    for (int row = 0; row < 8; ++row) {
        int32_t *w = ws + row * 8;
        int32_t *o = res + row * 8;
        // The DC term reaches every output of the row with weight 1: adding
        // half of the final divisor there rounds the descale instead of
        // flooring it (flooring darkens every pixel by half a level).
        w[0] += 16;
        if ((w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) == 0) {
            for (int j = 0; j < 8; ++j) o[j] = w[0];
            continue;
        }
        int32_t tmp10 = w[0] + w[4], tmp11 = w[0] - w[4];
        int32_t tmp13 = w[2] + w[6], tmp12 = M8(w[2] - w[6], 362) - tmp13;
        int32_t tmp0 = tmp10 + tmp13, tmp3 = tmp10 - tmp13, tmp1 = tmp11 + tmp12, tmp2 = tmp11 - tmp12;
        const int32_t z13 = w[5] + w[3], z10 = w[5] - w[3], z11 = w[1] + w[7], z12 = w[1] - w[7];
        int32_t tmp7 = z11 + z13;
        tmp11 = M8(z11 - z13, 362);
        const int32_t z5 = M8(z10 + z12, 473);
        tmp10 = M8(z12, 277) - z5;
        tmp12 = M8(z10, -669) + z5;
        const int32_t tmp6 = tmp12 - tmp7, tmp5 = tmp11 - tmp6, tmp4 = tmp10 + tmp5;
        o[0] = tmp0 + tmp7;
        o[7] = tmp0 - tmp7;
        o[1] = tmp1 + tmp6;
        o[6] = tmp1 - tmp6;
        o[2] = tmp2 + tmp5;
        o[5] = tmp2 - tmp5;
        o[4] = tmp3 + tmp4;
        o[3] = tmp3 - tmp4;
    }
    // Descale by 32, level shift and clamp, 64 samples at once.
#if defined(__SSE2__)
    const __m128i centre = _mm_set1_epi32(128);
    for (int i = 0; i < 64; i += 16) {
        __m128i a = _mm_add_epi32(_mm_srai_epi32(_mm_load_si128(reinterpret_cast<const __m128i *>(res + i)), 5), centre);
        __m128i b = _mm_add_epi32(_mm_srai_epi32(_mm_load_si128(reinterpret_cast<const __m128i *>(res + i + 4)), 5), centre);
        __m128i c = _mm_add_epi32(_mm_srai_epi32(_mm_load_si128(reinterpret_cast<const __m128i *>(res + i + 8)), 5), centre);
        __m128i d = _mm_add_epi32(_mm_srai_epi32(_mm_load_si128(reinterpret_cast<const __m128i *>(res + i + 12)), 5), centre);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i),
                         _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
    }
#else
    for (int i = 0; i < 64; ++i) out[i] = Clamp255((res[i] >> 5) + 128);
#endif
}

constexpr int32_t kCoefLimit = 1 << 21;   // beyond any value of a valid 8-bit stream

inline int32_t ClampCoef(int64_t v) {
    return static_cast<int32_t>(v > kCoefLimit ? kCoefLimit : (v < -kCoefLimit ? -kCoefLimit : v));
}

// Decodes one MCU into `dst` (comps bytes per pixel, bpl bytes per line).
inline int64_t DecodeMCUBlocks(BitReader &br, const JPGCoder *c, uint8_t *dst, size_t bpl, int32_t *lastDC,
                        int32_t *coef, uint8_t *planes);
extern int32_t CrToG[256], CbToG[256], CrToRShifted[256], CbToBShifted[256];
extern uint8_t RangeLimit[1024];
extern int32_t ColourShift;

// Works on a local copy of the reader so that its state stays in registers
// (stores through the byte output could alias it otherwise). `coef` is a
// block of 64 zeros that the caller keeps; it is zero again on return.
int64_t jpgDecodingHuff(BitReader &reader, const JPGCoder *c, uint8_t *dst, size_t bpl, int32_t *lastDC,
                        int32_t *coef) {
    BitReader br = reader;
    const int64_t r = DecodeMCUBlocks(br, c, dst, bpl, lastDC, coef, nullptr);
    if (r != JPGMsg_Ok) memset(coef, 0, 64 * sizeof(int32_t));
    reader = br;
    return r;
}

// Colour conversion of one MCU from its planes, chroma sample by chroma
// sample: the three colour offsets of a chroma sample serve all the pixels
// it covers.
template <int PR, int PG, int PB>
void PlanesToRGB(const uint8_t *planes, uint8_t *dst, size_t bpl, int64_t wpx, int64_t hl, int hy, int vy, int hc,
                 int vc) {
    const uint8_t *lim = RangeLimit + 512;
    const int32_t sh = ColourShift;
    const int64_t cw = (wpx + (1 << hc) - 1) >> hc;
    int32_t dr[16], dg[16], db[16];
    for (int64_t cy = 0; (cy << vc) < hl; ++cy) {
        const uint8_t *Cb = planes + 256 + cy * 16, *Cr = planes + 512 + cy * 16;
        for (int64_t k = 0; k < cw; ++k) {
            dr[k] = CrToRShifted[Cr[k]];
            dg[k] = (CbToG[Cb[k]] + CrToG[Cr[k]]) >> sh;
            db[k] = CbToBShifted[Cb[k]];
        }
        for (int64_t y = cy << vc; y < ((cy + 1) << vc) && y < hl; ++y) {
            const uint8_t *Y = planes + (y >> vy) * 16;
            uint8_t *o = dst + y * bpl;
            for (int64_t x = 0; x < wpx; ++x, o += 3) {
                const int32_t yy = Y[x >> hy];
                const int64_t k = x >> hc;
                o[PR] = lim[yy + dr[k]];
                o[PG] = lim[yy + dg[k]];
                o[PB] = lim[yy + db[k]];
            }
        }
    }
}

// Decodes one MCU of a three-component stream and writes it straight into
// 3-byte pixels (positions `pos`), converted and with chroma replicated,
// clipped to wpx pixels and hl lines.
int64_t jpgDecodingHuffToRGB(BitReader &reader, const JPGCoder *c, uint8_t *dst, size_t bpl, int32_t *lastDC,
                             int32_t *coef, int64_t wpx, int64_t hl, const int32_t *pos) {
    alignas(16) uint8_t planes[3 * 256];
    BitReader br = reader;
    const int64_t r = DecodeMCUBlocks(br, c, nullptr, 0, lastDC, coef, planes);
    reader = br;
    if (r != JPGMsg_Ok) {
        memset(coef, 0, 64 * sizeof(int32_t));
        return r;
    }
    const int hy = c->byHStep[0] - 1, vy = c->byVStep[0] - 1;
    const int hb = c->byHStep[1] - 1, vb = c->byVStep[1] - 1;
    const int hr = c->byHStep[2] - 1, vr = c->byVStep[2] - 1;
    if (c->lNoColorTransform || hb != hr || vb != vr) {
        const int pr = pos[0], pg = pos[1], pb = pos[2];
        const uint8_t *lim = RangeLimit + 512;
        const int32_t sh = ColourShift;
        for (int64_t y = 0; y < hl; ++y) {
            const uint8_t *Y = planes + (y >> vy) * 16;
            const uint8_t *Cb = planes + 256 + (y >> vb) * 16;
            const uint8_t *Cr = planes + 512 + (y >> vr) * 16;
            uint8_t *o = dst + y * bpl;
            for (int64_t x = 0; x < wpx; ++x, o += 3) {
                const int32_t yy = Y[x >> hy], cb = Cb[x >> hb], cr = Cr[x >> hr];
                if (c->lNoColorTransform) {
                    o[pr] = static_cast<uint8_t>(yy);
                    o[pg] = static_cast<uint8_t>(cb);
                    o[pb] = static_cast<uint8_t>(cr);
                    continue;
                }
                o[pr] = lim[yy + CrToRShifted[cr]];
                o[pg] = lim[yy + ((CbToG[cb] + CrToG[cr]) >> sh)];
                o[pb] = lim[yy + CbToBShifted[cb]];
            }
        }
        return JPGMsg_Ok;
    }
    if (pos[0] == 0)
        PlanesToRGB<0, 1, 2>(planes, dst, bpl, wpx, hl, hy, vy, hb, vb);
    else
        PlanesToRGB<2, 1, 0>(planes, dst, bpl, wpx, hl, hy, vy, hb, vb);
    return JPGMsg_Ok;
}

// With `planes` the samples go to three planes of 16 x 16 (component c at
// planes + 256 c, 16 bytes per line) instead of the interleaved output.
__attribute__((always_inline)) inline int64_t DecodeMCUBlocks(BitReader &br, const JPGCoder *c, uint8_t *dst,
                                                            size_t bpl, int32_t *lastDC, int32_t *coef,
                                                            uint8_t *planes) {
    const int comps = c->lComponents;
    uint8_t written[64];
    for (int comp = 0; comp < comps; ++comp) {
        const JPGHuffTb *dct = c->pDCHuffTb[c->byDCHuffTbId[comp]];
        const JPGHuffTb *act = c->pACHuffTb[c->byACHuffTbId[comp]];
        const int32_t *q = c->pQuantTb[c->byQuantTbId[comp]]->lScaled;
        const int hs = c->byHStep[comp], vs = c->byVStep[comp];
        for (int bv = 0; bv < c->byVSampling[comp]; ++bv)
            for (int bh = 0; bh < c->byHSampling[comp]; ++bh) {
                if (br.consumed() >= static_cast<uint64_t>(br.size) * 8) {
                    QXLOG_NAMED(QXLOG_L1, "jpgDecodingDCFirst", "Error!!Damaged Jpeg data. MSGOut: %d\n",
                                static_cast<int>(JPGMsg_DamagedData));
                    return JPGMsg_DamagedData;
                }
                br.refill();
                int s = DecodeSymbol(br, dct);
                if (s < 0 || s > 11) {
                    QXLOG_NAMED(QXLOG_L1, "jpgDecodingDCFirst", "Error!!Damaged Jpeg data. MSGOut: %d\n",
                                static_cast<int>(JPGMsg_DamagedData));
                    return JPGMsg_DamagedData;
                }
                int32_t diff = s ? Extend(br.get(s), s) : 0;
                int32_t dc = lastDC[comp] + diff;
                if (dc > 4095) dc = 4095;
                if (dc < -4095) dc = -4095;
                lastDC[comp] = dc;
                coef[0] = ClampCoef(static_cast<int64_t>(dc) * q[0]);
                int nw = 0;
                for (int k = 1; k < 64;) {
                    br.refill();
                    const int rs = DecodeSymbol(br, act);
                    if (rs < 0) {
                        QXLOG_NAMED(QXLOG_L1, "jpgDecodingHuff", "Error!!Damaged Jpeg data. MSGOut: %d\n",
                                    static_cast<int>(JPGMsg_DamagedData));
                        return JPGMsg_DamagedData;
                    }
                    const int r = rs >> 4, sz = rs & 15;
                    if (sz == 0) {
                        if (r != 15) break;
                        k += 16;
                        if (k > 64) return JPGMsg_DamagedData;
                        continue;
                    }
                    k += r;
                    if (sz > 10 || k > 63) {
                        QXLOG_NAMED(QXLOG_L1, "jpgDecodingHuff", "Error!!Damaged Jpeg data. MSGOut: %d\n",
                                    static_cast<int>(JPGMsg_DamagedData));
                        return JPGMsg_DamagedData;
                    }
                    const int z = jpgZigZag[k];
                    coef[z] = Extend(br.get(sz), sz) * q[z];
                    written[nw++] = static_cast<uint8_t>(z);
                    ++k;
                }
                if (br.exhausted()) {
                    QXLOG_NAMED(QXLOG_L1, "jpgDecodingHuff", "Error!!Damaged Jpeg data. MSGOut: %d\n",
                                static_cast<int>(JPGMsg_DamagedData));
                    return JPGMsg_DamagedData;
                }
                alignas(32) uint8_t px[64];
                if (nw > 0) {
                    uint32_t acColumns = 0;
                    for (int i = 0; i < nw; ++i) {
                        const int z = written[i];
                        if (z >= 8) acColumns |= 1u << (z & 7);
                    }
                    IDCTFast(coef, px, acColumns);
                    for (int i = 0; i < nw; ++i) coef[written[i]] = 0;
                } else {
                    memset(px, Clamp255(((coef[0] + 16) >> 5) + 128), 64);
                }
                if (planes != nullptr) {
                    uint8_t *pp = planes + comp * 256 + bv * 8 * 16 + bh * 8;
                    for (int rr = 0; rr < 8; ++rr) memcpy(pp + rr * 16, px + rr * 8, 8);
                    continue;
                }
                // Place the samples, replicated over the component's step.
                uint8_t *base = dst + static_cast<size_t>(bv * 8 * vs) * bpl + static_cast<size_t>(bh * 8 * hs) * comps + comp;
                if (comps == 1) {
                    for (int rr = 0; rr < 8; ++rr) memcpy(base + rr * bpl, px + rr * 8, 8);
                } else if (hs == 1 && vs == 1) {
                    for (int rr = 0; rr < 8; ++rr) {
                        uint8_t *o = base + rr * bpl;
                        const uint8_t *sp = px + rr * 8;
                        for (int j = 0; j < 8; ++j) o[j * comps] = sp[j];
                    }
                } else if (hs == 2) {
                    for (int rr = 0; rr < 8; ++rr) {
                        const uint8_t *sp = px + rr * 8;
                        uint8_t *o = base + static_cast<size_t>(rr * vs) * bpl;
                        for (int j = 0; j < 8; ++j) o[(2 * j) * comps] = o[(2 * j + 1) * comps] = sp[j];
                        if (vs == 2) {
                            uint8_t *o2 = o + bpl;
                            for (int j = 0; j < 8; ++j) o2[(2 * j) * comps] = o2[(2 * j + 1) * comps] = sp[j];
                        }
                    }
                } else {
                    for (int rr = 0; rr < 8; ++rr) {
                        const uint8_t *sp = px + rr * 8;
                        for (int dv = 0; dv < vs; ++dv) {
                            uint8_t *o = base + static_cast<size_t>(rr * vs + dv) * bpl;
                            for (int j = 0; j < 8; ++j)
                                for (int dh = 0; dh < hs; ++dh) o[(j * hs + dh) * comps] = sp[j];
                        }
                    }
                }
            }
    }
    return JPGMsg_Ok;
}

/* ---- Colour conversion ------------------------------------------------------------- */

int32_t CrToR[256], CrToG[256], CbToG[256], CbToB[256];
int32_t CrToRShifted[256], CbToBShifted[256];   // red and blue offsets, already shifted
uint8_t RangeLimit[1024];                       // clamp to 0..255 of v + 512
std::once_flag ColourTablesOnce;
int32_t ColourShift = 12;

void BuildColourTables(int32_t shift) {
    const double f = static_cast<double>(1 << shift);
    auto cst = [&](double k) { return static_cast<int32_t>(k >= 0 ? f * k + 0.5 : -(-f * k + 0.5)); };
    const int32_t cr_r = cst(1.402), cr_g = cst(-0.71414), cb_g = cst(-0.34414), cb_b = cst(1.772);
    // Half of the divisor is added to one table of each channel so that the
    // shifts round; pure flooring would bias every coloured pixel low.
    const int32_t half = 1 << (shift - 1);
    for (int i = 0; i < 256; ++i) {
        CrToR[i] = cr_r * (i - 128) + half;
        CrToG[i] = cr_g * (i - 128) + half;
        CbToG[i] = cb_g * (i - 128);
        CbToB[i] = cb_b * (i - 128) + half;
        CrToRShifted[i] = CrToR[i] >> shift;
        CbToBShifted[i] = CbToB[i] >> shift;
    }
    for (int v = 0; v < 1024; ++v) RangeLimit[v] = static_cast<uint8_t>(v < 512 ? 0 : (v > 767 ? 255 : v - 512));
    ColourShift = shift;
}

// One pixel layout per instance, so that positions are constants.
template <int BPP, int PR, int PG, int PB>
void ConvertLines(const uint8_t *src, uint8_t *dst, int64_t w, int64_t lines, int64_t srcBpl, int64_t dstBpl,
                  int32_t sh, bool backwards) {
    for (int64_t yy = 0; yy < lines; ++yy) {
        const int64_t y = backwards ? lines - 1 - yy : yy;
        const uint8_t *sp = src + y * srcBpl;
        uint8_t *d = dst + y * dstBpl;
        const uint8_t *lim = RangeLimit + 512;
        auto px = [&](int64_t x) {
            const int32_t Y = sp[x * 3], cb = sp[x * 3 + 1], cr = sp[x * 3 + 2];
            uint8_t *o = d + x * BPP;
            const uint8_t r = lim[Y + CrToRShifted[cr]];
            const uint8_t g = lim[Y + ((CbToG[cb] + CrToG[cr]) >> sh)];
            const uint8_t b = lim[Y + CbToBShifted[cb]];
            o[PR] = r;
            o[PG] = g;
            o[PB] = b;
        };
        if (backwards)
            for (int64_t x = w - 1; x >= 0; --x) px(x);
        else
            for (int64_t x = 0; x < w; ++x) px(x);
    }
}

}  // namespace

int64_t jpgConvertYCbCrToRGB(int32_t noColorTransform, const uint8_t *pSrc, uint8_t *pDst, int32_t precision,
                             int32_t srcBpp, int32_t dstBpp, int32_t channelSeq, int64_t width, int64_t srcLines,
                             int64_t srcBpl, int64_t dstWidth, int64_t dstLines, int64_t dstBpl, int32_t shift) {
    if (pSrc == nullptr || pDst == nullptr) {
        QXLOG(QXLOG_L1, "Error (!pSrc || !pDst)!!MSGOut: %d\n", static_cast<int>(JPGMsg_BadValue));
        return JPGMsg_BadValue;
    }
    const int64_t lines = srcLines < dstLines ? srcLines : dstLines;
    const int64_t copyBytes = srcBpl < dstBpl ? srcBpl : dstBpl;
    if (srcBpp == 1) {
        if (dstBpp != 1) return JPGMsg_NotSupport;
        if (pSrc != pDst)
            for (int64_t y = 0; y < lines; ++y) memcpy(pDst + y * dstBpl, pSrc + y * srcBpl, static_cast<size_t>(copyBytes));
        return JPGMsg_Ok;
    }
    if (srcBpp == 3 && noColorTransform && dstBpp == 3 && (channelSeq == 0 || channelSeq == 1)) {
        if (pSrc != pDst)
            for (int64_t y = 0; y < lines; ++y) memcpy(pDst + y * dstBpl, pSrc + y * srcBpl, static_cast<size_t>(copyBytes));
        return JPGMsg_Ok;
    }
    if (srcBpp != 3 || (dstBpp != 3 && dstBpp != 4) || precision != 8) return JPGMsg_NotSupport;
    if (width < 1 || lines < 1 || dstWidth < 1) return JPGMsg_Ok;
    int32_t pos[4];
    const int64_t r = jpgGetRGBChannelSequence(dstBpp, channelSeq, pos);
    if (r != JPGMsg_Ok) return r;
    std::call_once(ColourTablesOnce, [shift] { BuildColourTables(shift); });
    const int32_t sh = ColourShift;
    const int64_t w = width < dstWidth ? width : dstWidth;
    const int pr = pos[0], pg = pos[1], pb = pos[2];
    const bool backwards = pSrc == pDst && dstBpp == 4;
    if (noColorTransform) {
        // Samples are red, green and blue in stream order: only the layout changes.
        for (int64_t yy = 0; yy < lines; ++yy) {
            const int64_t y = backwards ? lines - 1 - yy : yy;
            const uint8_t *s = pSrc + y * srcBpl;
            uint8_t *d = pDst + y * dstBpl;
            for (int64_t xx = 0; xx < w; ++xx) {
                const int64_t x = backwards ? w - 1 - xx : xx;
                const uint8_t R = s[x * 3], G = s[x * 3 + 1], B = s[x * 3 + 2];
                uint8_t *o = d + x * dstBpp;
                o[pr] = R;
                o[pg] = G;
                o[pb] = B;
            }
        }
        return JPGMsg_Ok;
    }
    switch (dstBpp * 8 + static_cast<int>(channelSeq)) {
    case 3 * 8 + 1: ConvertLines<3, 0, 1, 2>(pSrc, pDst, w, lines, srcBpl, dstBpl, sh, false); break;
    case 3 * 8 + 3: ConvertLines<3, 2, 1, 0>(pSrc, pDst, w, lines, srcBpl, dstBpl, sh, false); break;
    case 4 * 8 + 2: ConvertLines<4, 0, 1, 2>(pSrc, pDst, w, lines, srcBpl, dstBpl, sh, backwards); break;
    case 4 * 8 + 4: ConvertLines<4, 2, 1, 0>(pSrc, pDst, w, lines, srcBpl, dstBpl, sh, backwards); break;
    case 4 * 8 + 5: ConvertLines<4, 1, 2, 3>(pSrc, pDst, w, lines, srcBpl, dstBpl, sh, backwards); break;
    default:
        // Any other pairing of pixel size and order (positions from the table).
        for (int64_t yy = 0; yy < lines; ++yy) {
            const int64_t y = backwards ? lines - 1 - yy : yy;
            const uint8_t *sp = pSrc + y * srcBpl;
            uint8_t *d = pDst + y * dstBpl;
            for (int64_t xx = 0; xx < w; ++xx) {
                const int64_t x = backwards ? w - 1 - xx : xx;
                const int32_t Y = sp[x * 3], cb = sp[x * 3 + 1], cr = sp[x * 3 + 2];
                uint8_t *o = d + x * dstBpp;
                o[pr] = Clamp255(Y + (CrToR[cr] >> sh));
                o[pg] = Clamp255(Y + ((CbToG[cb] + CrToG[cr]) >> sh));
                o[pb] = Clamp255(Y + (CbToB[cb] >> sh));
            }
        }
        break;
    }
    return JPGMsg_Ok;
}

/* ---- Strip decoding ----------------------------------------------------------------- */

namespace {

struct StripDecoder {
    JPGCoder *c;
    uint8_t *buf;
    int64_t posY, end, bpl;
    int32_t mcuW, mcuH, mpr, comps;
    int32_t fullW;   // W': width rounded down to whole MCUs
    alignas(32) int32_t coef[64] = {};
    int64_t converted = 0;        // lines before this one are in the caller's layout
    int64_t convertResult = JPGMsg_Ok;

    bool perMCU = false;          // 3-byte output: each MCU is converted as soon as it is decoded
    int32_t rgbPos[4] = {0, 1, 2, 0};

    void convertRect(uint8_t *p, int64_t wpx, int64_t lines) {
        const int64_t r = jpgConvertYCbCrToRGB(c->lNoColorTransform, p, p, c->lPrecision, comps, c->lBytesPerPixel,
                                               c->lChannelSeq, wpx, lines, bpl, wpx, lines, bpl, 12);
        if (r != JPGMsg_Ok && convertResult == JPGMsg_Ok) convertResult = r;
    }

    // Converts the decoded lines up to `line` while they are still in cache.
    // (Lines filled with mid-gray read the same in every 3-byte layout.)
    void flushTo(int64_t line) {
        if (line > end) line = end;
        if (line <= converted) return;
        if (perMCU) {
            converted = line;
            return;
        }
        const int64_t r = jpgConvertYCbCrToRGB(c->lNoColorTransform, buf + (converted - posY) * bpl,
                                               buf + (converted - posY) * bpl, c->lPrecision, comps,
                                               c->lBytesPerPixel, c->lChannelSeq, c->lWidth, line - converted, bpl,
                                               c->lWidth, line - converted, bpl, 12);
        if (r != JPGMsg_Ok && convertResult == JPGMsg_Ok) convertResult = r;
        converted = line;
    }

    // Decodes MCU (col, row) from the reader into the window, or discards it
    // when its row lies above the window.
    int64_t mcu(BitReader &br, JPGECS *seg, int32_t col, int64_t row) {
        const int64_t y = row * mcuH;
        const int64_t x = static_cast<int64_t>(col) * mcuW;
        const bool inside = y >= posY && y < end;
        const bool whole = x + mcuW <= c->lWidth && y + mcuH <= c->lHeight;
        if (inside && perMCU) {
            const int64_t wpx = (c->lWidth - x) < mcuW ? c->lWidth - x : mcuW;
            int64_t hl = (c->lHeight - y) < mcuH ? c->lHeight - y : mcuH;
            if (y + hl > end) hl = end - y;
            return jpgDecodingHuffToRGB(br, c, buf + (y - posY) * bpl + x * 3, static_cast<size_t>(bpl),
                                        seg->lLastDC, coef, wpx, hl, rgbPos);
        }
        if (inside && whole) {
            uint8_t *at = buf + (y - posY) * bpl + x * comps;
            const int64_t r = jpgDecodingHuff(br, c, at, static_cast<size_t>(bpl), seg->lLastDC, coef);
            if (r == JPGMsg_Ok && perMCU) convertRect(at, mcuW, mcuH);
            return r;
        }
        alignas(16) uint8_t scratch[16 * 16 * 3];
        const int64_t r = jpgDecodingHuff(br, c, scratch, static_cast<size_t>(mcuW) * comps, seg->lLastDC, coef);
        if (r != JPGMsg_Ok || !inside) return r;
        const int64_t wpx = (c->lWidth - x) < mcuW ? c->lWidth - x : mcuW;
        const int64_t hl = (c->lHeight - y) < mcuH ? c->lHeight - y : mcuH;
        int64_t l = 0;
        for (; l < hl && y + l < end; ++l)
            memcpy(buf + (y - posY + l) * bpl + x * comps, scratch + l * mcuW * comps, static_cast<size_t>(wpx * comps));
        if (perMCU && l > 0) convertRect(buf + (y - posY) * bpl + x * comps, wpx, l);
        return JPGMsg_Ok;
    }

    // Lines that could not be decoded: from MCU (col, row) on, mid-gray.
    void fill(int32_t col, int64_t row) {
        const int64_t y0 = row * mcuH;
        for (int64_t y = y0 < posY ? posY : y0; y < end; ++y) {
            const int64_t x0 = (y < y0 + mcuH) ? static_cast<int64_t>(col) * mcuW : 0;
            if (x0 < c->lWidth)
                memset(buf + (y - posY) * bpl + x0 * comps, 128, static_cast<size_t>((c->lWidth - x0) * comps));
        }
    }
};

JPGECS *SegmentAt(JPGCoder *c, int32_t k) {
    JPGECS *s = c->pFirstECS;
    for (int32_t i = 0; s != nullptr && i < k; ++i) s = s->pNext;
    return s;
}

int64_t DecodeWindow(StripDecoder &sd) {
    JPGCoder *c = sd.c;
    const int64_t rowFirst = (sd.posY + sd.mcuH - 1) / sd.mcuH;
    const int64_t rowEnd = (sd.end + sd.mcuH - 1) / sd.mcuH;   // rows whose top line is below `end`
    if (rowFirst >= rowEnd) return JPGMsg_Ok;
    BitReader br{};
    if (c->lStripMCUCount >= 1) {
        const int64_t R = c->lStripMCUCount;
        const int64_t firstMcu = rowFirst * sd.mpr, endMcu = rowEnd * sd.mpr;
        int32_t k = 0;
        for (JPGECS *seg = c->pFirstECS; seg != nullptr && k < c->lStripCount; seg = seg->pNext, ++k) {
            const int64_t segFirst = k * R, segEnd = segFirst + R;
            if (segEnd <= firstMcu) continue;
            if (segFirst >= endMcu) break;
            if (seg->lMCUDone >= R) continue;
            br.start(seg);
            for (int64_t m = segFirst + seg->lMCUDone; m < segEnd && m < endMcu; ++m) {
                const int32_t col = static_cast<int32_t>(m % sd.mpr);
                const int64_t row = m / sd.mpr;
                const int64_t r = sd.mcu(br, seg, col, row);
                if (r != JPGMsg_Ok) {
                    br.store(seg);
                    sd.fill(col, row < rowFirst ? rowFirst : row);
                    return r;
                }
                ++seg->lMCUDone;
                if (col == sd.mpr - 1) sd.flushTo((row + 1) * sd.mcuH);
            }
            br.store(seg);
        }
        // Rows whose segments do not exist (fewer restart intervals than MCUs).
        const int64_t covered = static_cast<int64_t>(c->lStripCount) * R;
        if (covered < endMcu) {
            const int64_t m = covered > firstMcu ? covered : firstMcu;
            sd.fill(static_cast<int32_t>(m % sd.mpr), m / sd.mpr);
            return JPGMsg_DamagedData;
        }
        return JPGMsg_Ok;
    }
    JPGECS *seg = SegmentAt(c, c->lCurrentStrip);
    if (seg == nullptr) {
        sd.fill(0, rowFirst);
        return JPGMsg_DamagedData;
    }
    br.start(seg);
    for (int64_t row = rowFirst; row < rowEnd; ++row)
        for (int32_t col = 0; col < sd.mpr; ++col) {
            int64_t r = sd.mcu(br, seg, col, row);
            while (r == JPGMsg_DamagedData && seg->pNext != nullptr &&
                   br.consumed() + 8 > static_cast<uint64_t>(seg->ulSize) * 8) {
                // This segment's data ran out: go on with the next one.
                br.store(seg);
                seg = seg->pNext;
                ++c->lCurrentStrip;
                br.start(seg);
                r = sd.mcu(br, seg, col, row);
            }
            if (r != JPGMsg_Ok) {
                br.store(seg);
                sd.fill(col, row);
                return r;
            }
            ++seg->lMCUDone;
            if (col == sd.mpr - 1) sd.flushTo((row + 1) * sd.mcuH);
        }
    br.store(seg);
    return JPGMsg_Ok;
}

}  // namespace

int64_t QXJPGJpegDecoderStrip(int32_t *pnJPGImageId, uint8_t *pBuffer, int64_t lImgBitsPerPixel,
                              int64_t lImgChannelSeq, int64_t lPosY, int64_t lLinesNum, int64_t lBytesPerLine) {
    QXLOG(QXLOG_L3, "In\n");
    if (pnJPGImageId == nullptr) {
        QXLOG(QXLOG_L1, "Error!!MSGOut: %d\n", static_cast<int>(JPGMsg_BadValue));
        return JPGMsg_BadValue;
    }
    const int32_t id = *pnJPGImageId;
    auto fail = [&](int64_t code) {
        QXLOG(QXLOG_L1, "Error!!ID=%d, MSGOut: %d\n", id, static_cast<int>(code));
        QXJPGResetJpeg(pnJPGImageId);
        return code;
    };
    JPGCoder *c = jpgCoderOfId(id);
    if ((lImgBitsPerPixel != 8 && lImgBitsPerPixel != 24 && lImgBitsPerPixel != 32) || lImgChannelSeq < 0 ||
        lImgChannelSeq > 5) {
        if (c == nullptr) return JPGMsg_BadValue;
        return fail(JPGMsg_BadValue);
    }
    if (c == nullptr) {
        // No own coder: the id is not ours (it may be the bridge's) and stays.
        QXLOG(QXLOG_L1, "Error!!ID=%d, MSGOut: %d\n", id, static_cast<int>(JPGMsg_BadImageId));
        return JPGMsg_BadImageId;
    }
    if (c->pFirstECS == nullptr || c->lStripCount == 0) return fail(JPGMsg_BadImageId);
    c->lBytesPerPixel = static_cast<int32_t>(lImgBitsPerPixel / 8);
    c->lChannelSeq = static_cast<int32_t>(lImgChannelSeq);
    if (c->lBytesPerPixel >= 3 && (c->lChannelSeq < 1 || c->lChannelSeq > 5)) c->lChannelSeq = 1;
    const int64_t end = lPosY + lLinesNum < c->lHeight ? lPosY + lLinesNum : c->lHeight;
    if (pBuffer == nullptr || lBytesPerLine < static_cast<int64_t>(c->lBytesPerPixel) * c->lWidth || lPosY < 0 ||
        lPosY >= c->lHeight || lLinesNum < 0 || lLinesNum > c->lHeight || (lLinesNum % 16 != 0 && end < c->lHeight))
        return fail(JPGMsg_BadValue);
    if ((c->lComponents == 3 && c->lBytesPerPixel == 1) || (c->lComponents == 1 && c->lBytesPerPixel != 1))
        return fail(JPGMsg_NotSupport);
    StripDecoder sd{c, pBuffer, lPosY, end, lBytesPerLine, c->lMCUWidth, c->lMCUHeight,
                    (c->lWidth + c->lMCUWidth - 1) / c->lMCUWidth, c->lComponents,
                    (c->lWidth / c->lMCUWidth) * c->lMCUWidth};
    if (c->lStripMCUCount >= 1 && sd.mpr < 1) return fail(JPGMsg_BadValue);
    sd.converted = lPosY;
    sd.perMCU = c->lComponents == 3 && c->lBytesPerPixel == 3;
    if (sd.perMCU) {
        std::call_once(ColourTablesOnce, [] { BuildColourTables(12); });
        jpgGetRGBChannelSequence(3, c->lChannelSeq, sd.rgbPos);
    }
    const int64_t decoded = DecodeWindow(sd);
    sd.flushTo(end);   // the lines filled after damaged data and any not yet converted
    int64_t r = sd.convertResult;
    if (decoded != JPGMsg_Ok) r = decoded;
    if (r < 1 || end >= c->lHeight) QXJPGResetJpeg(pnJPGImageId);
    QXLOG(QXLOG_L3, "MSGOut: %d\n", static_cast<int>(r));
    return r;
}

int64_t QXJPGJpegDecoder(int32_t *pnJPGImageId, uint8_t *pBuffer, int64_t lImgBitsPerPixel, int64_t lImgChannelSeq,
                         int64_t lBytesPerLine) {
    if (pnJPGImageId == nullptr) return JPGMsg_BadValue;
    const JPGCoder *c = jpgCoderOfId(*pnJPGImageId);
    if (c == nullptr) return JPGMsg_BadImageId;
    return QXJPGJpegDecoderStrip(pnJPGImageId, pBuffer, lImgBitsPerPixel, lImgChannelSeq, 0, c->lHeight,
                                 lBytesPerLine);
}

/* ---- EXIF texts ---------------------------------------------------------------------- */

int64_t QXJPGReadEXIFImageInfo(JPGEXIFInfo *info, const uint8_t *s, uint64_t size64) {
    if (info == nullptr || s == nullptr || size64 == 0) return JPGMsg_BadValue;
    const uint32_t size = size64 > 0xFFFFFFF0u ? 0xFFFFFFF0u : static_cast<uint32_t>(size64);
    uint32_t pos = 0, len = 0;
    int32_t m;
    do {
        m = jpgReadMarker(s, &pos, &len, size);
    } while (m >= 0 && m != 0xD8);
    if (m < 0) {
        QXLOG(QXLOG_L1, "Error!!MSGOut: %d\n", static_cast<int>(JPGMsg_DamagedHeader));
        return JPGMsg_DamagedHeader;
    }
    for (;;) {
        m = jpgReadMarker(s, &pos, &len, size);
        if (m < 0 || m == 0xD9 || m == 0xDA) return JPGMsg_Ok;
        if (m == 0xD8 || (m >= 0xD0 && m <= 0xD7) || m == 0x01) continue;
        if (m == 0xE1) break;
        if (len < 2) return JPGMsg_Ok;
        pos += len;
    }
    if (len < 18 || static_cast<uint64_t>(pos) + len >= size) return JPGMsg_Ok;
    const uint8_t *d = s + pos + 2;
    const uint32_t n = len - 2;
    if (memcmp(d, "Exif\0\0", 6) != 0) return JPGMsg_Ok;
    const uint8_t *t = d + 6;
    const uint32_t tn = n - 6;
    const bool be = t[0] == 'M' && t[1] == 'M' && t[2] == 0x00 && t[3] == 0x2A;
    const bool le = t[0] == 'I' && t[1] == 'I' && t[2] == 0x2A && t[3] == 0x00;
    if (!be && !le) return JPGMsg_Ok;
    auto g16 = [&](uint32_t o) -> uint32_t { return be ? U16(t + o) : (t[o] | (t[o + 1] << 8)); };
    auto g32 = [&](uint32_t o) -> uint32_t {
        return be ? (U16(t + o) << 16) | U16(t + o + 2) : g16(o) | (g16(o + 2) << 16);
    };
    if (tn < 10) return JPGMsg_DamagedHeader;
    const uint32_t count = g16(8);
    if (count == 0) return JPGMsg_Ok;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t e = 10 + 12ull * i;
        if (e + 12 > tn) return JPGMsg_DamagedHeader;
        const uint32_t tag = g16(static_cast<uint32_t>(e));
        if (tag != 0x0131 && tag != 0x013B) continue;
        const uint32_t cnt = g32(static_cast<uint32_t>(e) + 4);
        const uint32_t off = g32(static_cast<uint32_t>(e) + 8);
        if (static_cast<uint64_t>(off) + cnt > tn) return JPGMsg_DamagedHeader;
        char *field = tag == 0x0131 ? info->Software : info->Artist;
        memset(field, 0, 256);
        memcpy(field, t + off, cnt < 256 ? cnt : 256);   // the field holds 256 bytes
    }
    return JPGMsg_Ok;
}
