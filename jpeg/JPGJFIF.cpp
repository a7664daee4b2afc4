/*
 * JPGJFIF.cpp - the JFIF re-writer: joins the streams of consecutive strips
 * of one page into one baseline JFIF stream.
 *
 * The first strip's header (tables and frame) is taken over; every strip
 * contributes its entropy-coded data, separated from the next by a restart
 * marker; at the end the header is completed in a reserved area of 1,024
 * bytes in front of the data: the final frame height, a restart interval,
 * the comment, the APP0 (or APP14) record and SOI. When the first strip is
 * no JFIF stream, the whole header is built from the standard tables.
 */
#include <cstring>

#include "core/Public.h"
#include "jpeg/JPGCodec.h"

// The joining state lives in one JPGJFIF record that the caller keeps across calls to
// jpgJFIFWrite. The first write leaves the reserved area empty and puts data behind it; later
// writes append at ulJFIFSize, which counts the reserved area until the stream is finished. After
// each strip with data the stream ends in EOI, which the next strip overwrites with a restart
// marker or cuts off. FinishStream then fills the reserved area from its end towards its start,
// because only then are the final height and interval known. jpgJFIFFree gives up the block and
// clears the record.
static constexpr const char kLogSource[] = "JPGJFIF";

namespace {

// The largest header built here fits: for colour it takes 2 bytes of SOI, 18 of APP0, 60 of COM,
// 138 of DQT, 19 of SOF, 432 of DHT, 6 of DRI and 14 of SOS, 689 in all.
constexpr uint32_t kReserved = 1024;
constexpr uint32_t kMiB = 1u << 20;

// Comment of the joined stream: exactly 56 bytes (COM length 58).
constexpr char kComment[] = "Quenderlux JPEG strip writer, baseline JFIF, version 1.2";
// PutLeadBefore passes the length as a literal 56, so text and number have to change together; a
// shorter text would be read past its end.
static_assert(sizeof(kComment) - 1 == 56, "COM text must be 56 bytes");

int64_t WrongParameters(const char *func, int line) {
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s Error!!Wrong parameters.\n", kLogSource, line, func);
    return JPGMsg_BadValue;
}

int64_t WrongSequence(const char *func, int line) {
    WriteDebugLog(QXLOG_L1, "", "", "[%s:%d] %s Error!!Wrong calling sequence.\n", kLogSource, line, func);
    return JPGMsg_BadImageId;
}

// Asks only for SOI followed by another marker, not for an APP0 record, so a stream led by APP14
// or directly by its tables passes too.
bool IsJFIF(const uint8_t *s, uint64_t n) { return n >= 4 && s[0] == 0xFF && s[1] == 0xD8 && s[2] == 0xFF; }

// End of a strip: just past its last EOI within the last 256 bytes, or its length.
uint64_t StripEnd(const uint8_t *s, uint64_t n, bool includeEOI) {
    // The search runs backwards so that padding after the EOI is dropped. With EOI at bytes 98 and
    // 99 of a 120-byte strip the result is 100 with EOI and 98 without. `n` must be at least 1,
    // since n - 1 would wrap; both callers have passed IsJFIF, which asks for 4 bytes.
    const uint64_t from = n > 256 ? n - 256 : 0;
    for (uint64_t p = n - 1; p > from; --p)
        if (s[p - 1] == 0xFF && s[p] == 0xD9) return includeEOI ? p + 1 : p - 1;
    return n;
}

// Writes `n` bytes backwards so that they end at `*pos`.
void PutBefore(uint8_t *b, uint32_t *pos, const uint8_t *data, uint32_t n) {
    *pos -= n;
    memcpy(b + *pos, data, n);
}

// The segment length counts its own two bytes but not the marker. The 56-byte comment therefore
// moves `*pos` back by 60 and stores 0x00 0x3A.
void PutSegmentBefore(uint8_t *b, uint32_t *pos, int marker, const uint8_t *body, uint32_t n) {
    *pos -= n + 4;
    b[*pos] = 0xFF;
    b[*pos + 1] = static_cast<uint8_t>(marker);
    b[*pos + 2] = static_cast<uint8_t>((n + 2) >> 8);
    b[*pos + 3] = static_cast<uint8_t>(n + 2);
    memcpy(b + *pos + 4, body, n);
}

// COM, APP0 or APP14, and SOI in front of `pos`.
void PutLeadBefore(const JPGJFIF *r, uint8_t *b, uint32_t *pos) {
    // What is written first ends up last: the stream reads SOI, then APP0 or APP14, then COM. SOI
    // has to be put down last, as `*pos` afterwards marks the start of the stream.
    PutSegmentBefore(b, pos, 0xFE, reinterpret_cast<const uint8_t *>(kComment), 56);
    if (r->lAdobe == 1) {
        const uint8_t adobe[12] = {'A', 'd', 'o', 'b', 'e', 0, 0, 0, 0, 0, 0, 0};
        PutSegmentBefore(b, pos, 0xEE, adobe, 12);
    } else {
        // Version 1.0, density unit 1 (dots per inch), both resolutions high byte first, and a
        // thumbnail of 0 by 0.
        const uint8_t app0[14] = {'J', 'F', 'I', 'F', 0, 1, 0, 1,
                                  static_cast<uint8_t>(r->lXResolution >> 8), static_cast<uint8_t>(r->lXResolution),
                                  static_cast<uint8_t>(r->lYResolution >> 8), static_cast<uint8_t>(r->lYResolution),
                                  0, 0};
        PutSegmentBefore(b, pos, 0xE0, app0, 14);
    }
    const uint8_t soi[2] = {0xFF, 0xD8};
    PutBefore(b, pos, soi, 2);
}

// Makes sure that `more` bytes plus a closing EOI fit. An untouched record counts as already
// holding the reserved area. Growing replaces the block, so offsets such as lSOFHeightPos stay
// valid while pointers into the old block do not.
bool Room(JPGJFIF *r, uint64_t more) {
    const uint64_t used = r->ulJFIFSize == 0 ? kReserved : r->ulJFIFSize;
    if (used + more + 2 < r->ulJFIFBufferSize) return true;
    if (r->pBuffer == nullptr) return false;   // the caller's buffer does not grow
    const uint64_t cap = static_cast<uint64_t>(r->ulJFIFBufferSize) + more + 2 * kMiB;
    if (cap > QX_MAX_BLOCK) return false;
    auto *n = static_cast<uint8_t *>(jpgAlloc(nullptr, static_cast<size_t>(cap)));
    if (n == nullptr) return false;
    memcpy(n, r->pBuffer, r->ulJFIFSize);
    FreeMemoryInternal(r->pBuffer);
    r->pBuffer = r->pJFIF = n;
    r->ulJFIFBufferSize = static_cast<uint32_t>(cap);
    return true;
}

// Checks no bounds. The single Room call in jpgJFIFWrite covers a whole strip, because the helpers
// append each strip byte at most once and add no more than one EOI.
void Append(JPGJFIF *r, const uint8_t *d, uint64_t n) {
    memcpy(r->pJFIF + r->ulJFIFSize, d, static_cast<size_t>(n));
    r->ulJFIFSize += static_cast<uint32_t>(n);
}

// The lower limit makes sure that the two bytes looked at are strip data and not part of the
// reserved area.
bool EndsWithEOI(const JPGJFIF *r) {
    return r->ulJFIFSize >= kReserved + 2 && r->pJFIF[r->ulJFIFSize - 2] == 0xFF && r->pJFIF[r->ulJFIFSize - 1] == 0xD9;
}

void AppendEOIUnlessPresent(JPGJFIF *r, const uint8_t *d, uint64_t n) {
    // `d` and `n` describe the piece just appended. An empty piece gets an EOI as well, so the
    // next strip finds two bytes to turn into a restart marker.
    if (n >= 2 && d[n - 2] == 0xFF && d[n - 1] == 0xD9) return;
    const uint8_t eoi[2] = {0xFF, 0xD9};
    Append(r, eoi, 2);
}

// First strip with a JFIF header: keep its tables and frame, drop APPn records it
// would duplicate and its comment, remember where height and interval go.
void TakeHeader(JPGJFIF *r, const uint8_t *s, uint64_t n) {
    // Tells FinishStream to patch this header instead of building one from the standard tables.
    r->lHeaderTaken = 1;
    const uint64_t end = StripEnd(s, n, true);
    uint64_t p = 2;
    // Limits the walk to segments whose four-byte head ends within the first 1,022 bytes. Wherever
    // the walk stops, the rest of the strip is copied from that point without being parsed.
    const uint64_t walkEnd = end < 1022 ? end : 1022;
    while (p + 4 <= walkEnd && s[p] == 0xFF) {
        const int m = s[p + 1];
        // Any number of 0xFF fill bytes may precede a marker; step over one and look again.
        if (m == 0xFF) {
            ++p;
            continue;
        }
        const uint64_t len = (static_cast<uint64_t>(s[p + 2]) << 8) | s[p + 3];
        if (len < 2 || p + 2 + len > end) break;
        if (m == 0xDA) break;
        if (m == 0xE0 || m == 0xE1 || m == 0xEE || m == 0xFE) {
            // An Adobe record is dropped like the others but remembered, so that PutLeadBefore
            // writes APP14 in place of APP0.
            if (m == 0xEE) r->lAdobe = 1;
        } else {
            // Offset in the joined stream, not in the strip: dropped segments make the two differ,
            // and FinishStream patches the joined stream.
            const uint32_t at = r->ulJFIFSize;
            if (m == 0xC0 && len >= 8) {
                const uint8_t *f = s + p + 4;
                const int comps = f[5];
                // Sample precision times components: 8 * 3 gives 24 for colour, 8 * 1 gives 8 for
                // grey.
                r->lBitsPerPixel = f[0] * comps;
                r->lStripHeight = static_cast<int32_t>((f[1] << 8) | f[2]);
                r->lWidth = static_cast<int32_t>((f[3] << 8) | f[4]);
                // Without restart intervals the frame height of this strip becomes the page
                // height; otherwise the height set by the caller stays and is patched in at the
                // end.
                if (r->lDRI == 0) r->lHeight = r->lStripHeight;
                r->lSampling = 0;
                if (r->lBitsPerPixel == 24 && len >= 11) {
                    const uint8_t sb = f[7];
                    // Turns the luminance sampling factors into the codes that jpgJFIFGetDRI and
                    // BuildStandardHeader use; 0x22, two by two, becomes 48. Other factors fall
                    // back to 0.
                    r->lSampling = sb == 0x21 ? 16 : (sb == 0x12 ? 32 : (sb == 0x22 ? 48 : 0));
                }
                // The height follows two marker bytes, two length bytes and one precision byte,
                // hence 5; the interval of a DRI segment has no precision byte before it, hence 4
                // below.
                r->lSOFHeightPos = static_cast<int32_t>(at + 5);
            } else if (m == 0xDD && len >= 4) {
                r->lDRIPos = static_cast<int32_t>(at + 4);
            }
            Append(r, s + p, 2 + len);
        }
        p += 2 + len;
    }
    // SOS and the entropy-coded data up to and including EOI.
    if (p < end) Append(r, s + p, end - p);
    AppendEOIUnlessPresent(r, s + p, end > p ? end - p : 0);
}

// The entropy-coded data of a later strip: after its scan header, before its EOI.
void StripData(const uint8_t *s, uint64_t n, uint64_t *from, uint64_t *to) {
    *to = StripEnd(s, n, false);
    *from = 2;
    // If no scan header is met, `*from` stays at 2 and everything after SOI counts as data.
    uint64_t p = 2;
    while (p + 4 <= *to && s[p] == 0xFF) {
        const int m = s[p + 1];
        if (m == 0xFF) {
            ++p;
            continue;
        }
        const uint64_t len = (static_cast<uint64_t>(s[p + 2]) << 8) | s[p + 3];
        if (len < 2 || p + 2 + len > *to) break;
        p += 2 + len;
        if (m == 0xDA) {
            *from = p;
            return;
        }
    }
}

// Writes the segments from last to first, so the finished stream reads lead, DQT, SOF, DHT, DRI,
// SOS. On an error FinishStream returns before it changes ulJFIFSize, and the strip data behind
// the reserved area is untouched.
int64_t BuildStandardHeader(JPGJFIF *r, uint8_t *b, uint32_t *pos) {
    const bool colour = r->lBitsPerPixel == 24;
    if (!colour && r->lBitsPerPixel != 8) return JPGMsg_BadValue;
    if (colour) {
        const uint8_t sos[10] = {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0};
        PutSegmentBefore(b, pos, 0xDA, sos, 10);
    } else {
        const uint8_t sos[6] = {1, 1, 0x00, 0, 63, 0};
        PutSegmentBefore(b, pos, 0xDA, sos, 6);
    }
    if (r->lDRI != 0) {
        int32_t dri = r->lDRI;
        // The interval computed from the strip height wins over the caller's value. If it can't be
        // computed, a caller's value of 0 or more is kept, while -1 has nothing to fall back on
        // and fails.
        if (r->lStripHeight > 0) {
            int32_t v = 0;
            const int64_t c = jpgJFIFGetDRI(r->lSampling, r->lBitsPerPixel, r->lWidth, r->lStripHeight, &v);
            if (c == JPGMsg_Ok && v > 0) dri = v;
            else if (c != JPGMsg_Ok && r->lDRI < 0) return c;
        }
        if (dri < 0) return JPGMsg_BadValue;
        const uint8_t body[2] = {static_cast<uint8_t>(dri >> 8), static_cast<uint8_t>(dri)};
        PutSegmentBefore(b, pos, 0xDD, body, 2);
        r->lDRI = dri;
    }
    auto dht = [&](int cls, int id, const uint8_t *bits, const uint8_t *vals, uint32_t count) {
        uint8_t body[17 + 162];
        // Table class in the high nibble, 1 for AC and 0 for DC, and table id in the low one: the
        // AC chrominance table starts with 0x11.
        body[0] = static_cast<uint8_t>(cls << 4 | id);
        memcpy(body + 1, bits, 16);
        memcpy(body + 17, vals, count);
        PutSegmentBefore(b, pos, 0xC4, body, 17 + count);
    };
    if (colour) {
        dht(1, 1, jpgACChromBits, jpgACChromVal, 162);
        dht(0, 1, jpgDCChromBits, jpgDCChromVal, 12);
    }
    dht(1, 0, jpgACLumBits, jpgACLumVal, 162);
    dht(0, 0, jpgDCLumBits, jpgDCLumVal, 12);
    const uint8_t h0 = static_cast<uint8_t>(r->lHeight >> 8), h1 = static_cast<uint8_t>(r->lHeight);
    const uint8_t w0 = static_cast<uint8_t>(r->lWidth >> 8), w1 = static_cast<uint8_t>(r->lWidth);
    if (colour) {
        uint8_t sb;
        switch (r->lSampling) {
        case 0: sb = 0x11; break;
        case 16: sb = 0x21; break;
        case 32: sb = 0x12; break;
        case 48: sb = 0x22; break;
        default: return JPGMsg_BadValue;
        }
        const uint8_t sof[15] = {8, h0, h1, w0, w1, 3, 1, sb, 0, 2, 0x11, 1, 3, 0x11, 1};
        PutSegmentBefore(b, pos, 0xC0, sof, 15);
    } else {
        const uint8_t sof[9] = {8, h0, h1, w0, w1, 1, 1, 0x11, 0};
        PutSegmentBefore(b, pos, 0xC0, sof, 9);
    }
    if (r->pLumQuant == nullptr) return JPGMsg_BadValue;
    auto dqt = [&](int id, const uint8_t *q) {
        uint8_t body[65];
        body[0] = static_cast<uint8_t>(id);
        // DQT stores its values in zigzag order. A table flagged lQuantZigZag is copied as it is,
        // any other is reordered through jpgZigZag.
        for (int k = 0; k < 64; ++k) body[1 + k] = r->lQuantZigZag ? q[k] : q[jpgZigZag[k]];
        PutSegmentBefore(b, pos, 0xDB, body, 65);
    };
    dqt(0, r->pLumQuant);
    if (colour && r->pChromQuant != nullptr) dqt(1, r->pChromQuant);
    PutLeadBefore(r, b, pos);
    return JPGMsg_Ok;
}

int64_t FinishStream(JPGJFIF *r) {
    QXLOG(QXLOG_L3, "Write JFIF header...\n");
    if (r->ulJFIFSize < kReserved) return WrongSequence(__func__, __LINE__);
    uint8_t *b = r->pJFIF;
    uint32_t pos = kReserved;
    int64_t result = JPGMsg_Ok;
    if (r->lHeaderTaken) {
        // The copied frame header still holds the height of the first strip. For a page of 3,300
        // lines the two bytes become 0x0C 0xE4; with no positive lHeight the strip's own value
        // stays.
        if (r->lHeight > 0 && r->lSOFHeightPos > 0) {
            b[r->lSOFHeightPos] = static_cast<uint8_t>(r->lHeight >> 8);
            b[r->lSOFHeightPos + 1] = static_cast<uint8_t>(r->lHeight);
        }
        // A single strip contains no restart marker from the joining, so it needs no interval.
        if (r->lDRI != 0 && r->lStripCount >= 2) {
            int64_t c = JPGMsg_Ok;
            if (r->lStripHeight > 0) {
                int32_t v = 0;
                c = jpgJFIFGetDRI(r->lSampling, r->lBitsPerPixel, r->lWidth, r->lStripHeight, &v);
                if (c == JPGMsg_Ok && v > 0) r->lDRI = v;
                if (c != JPGMsg_Ok && r->lDRI < 0) return c;
                // The stream is still finished with the caller's interval, but the caller gets the
                // error code.
                if (c != JPGMsg_Ok) result = c;
            }
            if (r->lDRIPos > 0) {
                // Only a zero interval is filled in; one that the first strip already declared is
                // left alone.
                if (b[r->lDRIPos] == 0 && b[r->lDRIPos + 1] == 0) {
                    b[r->lDRIPos] = static_cast<uint8_t>(r->lDRI >> 8);
                    b[r->lDRIPos + 1] = static_cast<uint8_t>(r->lDRI);
                }
            } else {
                const uint8_t body[2] = {static_cast<uint8_t>(r->lDRI >> 8), static_cast<uint8_t>(r->lDRI)};
                PutSegmentBefore(b, &pos, 0xDD, body, 2);
            }
        }
        PutLeadBefore(r, b, &pos);
    } else {
        const int64_t c = BuildStandardHeader(r, b, &pos);
        if (c != JPGMsg_Ok) return c;
    }
    // From here on ulJFIFSize is the true stream length. With a header taken over and no DRI
    // added, `pos` is 1024 - 80 = 944 when APP0 was written.
    r->ulJFIFSize -= pos;
    if (r->pBuffer != nullptr) {
        r->pJFIF = b + pos;
    } else {
        // The caller expects the stream at the start of its own buffer, and the ranges may
        // overlap, hence memmove. An own block only gets pJFIF moved, while pBuffer keeps the
        // address to free.
        memmove(b, b + pos, r->ulJFIFSize);
    }
    return result;
}

}  // namespace

// Counts the MCUs of one strip, so that each strip fills exactly one restart interval. Width 2480
// with sampling 16 and 16 lines has MCUs of 16 by 8, giving 155 * 2 = 310. Strip heights must be
// multiples of 16, which every MCU height used here divides.
int64_t jpgJFIFGetDRI(int32_t sampling, int32_t bitsPerPixel, int32_t width, int32_t stripLines, int32_t *pDRI) {
    if (bitsPerPixel == 1) {
        WrongParameters(__func__, __LINE__);
        return JPGMsg_NotSupport;
    }
    if ((bitsPerPixel != 8 && bitsPerPixel != 24) || width <= 0 || stripLines <= 0 || stripLines % 16 != 0 ||
        pDRI == nullptr) {
        if (pDRI) *pDRI = 0;
        return WrongParameters(__func__, __LINE__);
    }
    int32_t mw, mh;
    if (bitsPerPixel == 8 || sampling == 0) {
        mw = mh = 8;
    } else if (sampling == 32) {
        mw = 8;
        mh = 16;
    } else if (sampling == 48) {
        mw = mh = 16;
    } else if (sampling == 16) {
        mw = 16;
        mh = 8;
    } else {
        *pDRI = 0;
        return WrongParameters(__func__, __LINE__);
    }
    const int64_t v = static_cast<int64_t>((width + mw - 1) / mw) * ((stripLines + mh - 1) / mh);
    *pDRI = static_cast<int32_t>(v);
    // The DRI field has 16 bits, so a larger count is an error.
    if (v >= 65536) return WrongParameters(__func__, __LINE__);
    return JPGMsg_Ok;
}

int64_t jpgJFIFWrite(JPGJFIF *r, const uint8_t *strip, uint64_t length, int32_t finish) {
    QXLOG(QXLOG_L3, "In\n");
    // An lDRI of 0 means no intervals, -1 asks for the value to be computed, and a positive one is
    // the caller's own.
    if (r == nullptr || finish < 0 || r->lWidth < 1 || r->lWidth > 65535 || r->lHeight >= 65536 || r->lDRI < -1 ||
        r->lDRI > 65535)
        return WrongParameters(__func__, __LINE__);
    // A null strip is an empty write, which lets a caller finish the stream without adding data.
    if (strip == nullptr) length = 0;
    int64_t result = JPGMsg_Ok;
    if (r->pBuffer == nullptr && r->pJFIF == nullptr) {
        uint64_t cap;
        if (length == 0) {
            cap = 6 * kMiB;
        } else {
            const uint64_t rows = (r->lHeight >= 32 && r->lHeight <= 65535) ? (r->lHeight + 7) / 8 : 256;
            // Scales the first strip's length by the page size in 8 by 8 blocks. Width 2480 and
            // height 3508 give 310 * 439 = 136,090 blocks, so the factor is 1 + 1 = 2, and 2 MiB
            // are added. Heights outside 32 to 65535 count as 256 block rows. A low estimate does
            // no harm, since Room can grow the block.
            cap = ((static_cast<uint64_t>(r->lWidth + 7) / 8) * rows / 135000 + 1) * length + 2 * kMiB;
            if (cap < 4 * kMiB) cap = 4 * kMiB;
        }
        cap += kReserved;
        if (cap > QX_MAX_BLOCK) return JPGMsg_LowMemory;
        r->pBuffer = static_cast<uint8_t *>(jpgAlloc(nullptr, static_cast<size_t>(cap)));
        if (r->pBuffer == nullptr) {
            QXLOG(QXLOG_L1, "Error!!MSGOut: %d, Allocate size: %d\n", static_cast<int>(JPGMsg_LowMemory),
                  static_cast<int>(cap));
            return JPGMsg_LowMemory;
        }
        r->pJFIF = r->pBuffer;
        r->ulJFIFBufferSize = static_cast<uint32_t>(cap);
        r->ulJFIFSize = 0;
    }
    // Even an empty first write comes in here, to lay out the reserved area.
    if (length > 0 || r->ulJFIFSize == 0) {
        if (!Room(r, length + kReserved)) {
            if (r->pBuffer == nullptr) return WrongSequence(__func__, __LINE__);
            return JPGMsg_LowMemory;
        }
        if (r->ulJFIFSize == 0) {
            r->ulJFIFSize = kReserved;
            memset(r->pJFIF, 0, kReserved);
            if (length > 0 && IsJFIF(strip, length)) {
                TakeHeader(r, strip, length);
            } else if (length > 0) {
                // Not a JFIF stream, so the bytes are taken as bare entropy-coded data;
                // lHeaderTaken is not set and FinishStream builds the header.
                Append(r, strip, length);
                AppendEOIUnlessPresent(r, strip, length);
            }
            if (r->lDRI != 0 && length > 0) ++r->lStripCount;
        } else {
            uint64_t from = 0, to = length;
            if (IsJFIF(strip, length)) StripData(strip, length, &from, &to);
            if (EndsWithEOI(r)) {
                // The old EOI becomes a restart marker numbered 0 to 7 in turn: the second strip
                // (lStripCount 1) is preceded by 0xD0, the ninth by 0xD7 and the tenth by 0xD0
                // again. Without an interval the EOI is cut off.
                if (r->lStripCount > 0 && r->lDRI != 0)
                    r->pJFIF[r->ulJFIFSize - 1] = static_cast<uint8_t>(0xD0 + ((r->lStripCount - 1) % 8));
                else
                    r->ulJFIFSize -= 2;
            }
            QXLOG(QXLOG_L3, "Copy Jpeg data into output JFIF buffer...\n");
            if (to > from) Append(r, strip + from, to - from);
            AppendEOIUnlessPresent(r, strip + from, to > from ? to - from : 0);
            if (r->lDRI != 0) ++r->lStripCount;
        }
    }
    // Only the value 1 finishes the stream; other values that pass the check just append.
    if (finish == 1) result = FinishStream(r);
    QXLOG(QXLOG_L3, "Out: Msg=%d\n", static_cast<int>(result));
    return result;
}

void jpgJFIFFree(JPGJFIF *r) {
    if (r == nullptr) return;
    // Only pBuffer is freed, so a buffer that the caller supplied through pJFIF remains the
    // caller's. Clearing the record drops both pointers and the strip count.
    FreeMemoryInternal(r->pBuffer);
    memset(r, 0, sizeof *r);
}
