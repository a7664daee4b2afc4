/*
 * JPGDecoderExif.cpp - QXJPGReadEXIFImageInfo, the Software and Artist texts
 * of a stream's EXIF block, every offset checked against the block.
 */
#include <cstring>

#include "core/Public.h"
#include "jpeg/JPGCodec.h"
#include "jpeg/jpeg.h"

// The decoder's files share one log source.
static constexpr const char kLogSource[] = "JPGDecoder";

namespace {

uint32_t U16(const uint8_t *p) { return (static_cast<uint32_t>(p[0]) << 8) | p[1]; }

}  // namespace

// Finds the first E1 segment and walks one directory of 12-byte entries in it. A stream without
// usable EXIF data still returns JPGMsg_Ok and leaves both fields of info untouched, so the caller
// must initialise them.
int64_t QXJPGReadEXIFImageInfo(JPGEXIFInfo *info, const uint8_t *s, uint64_t size64) {
    if (info == nullptr || s == nullptr || size64 == 0) return JPGMsg_BadValue;
    // Positions are 32-bit, so only the first 0xFFFFFFF0 bytes of a larger buffer are considered.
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
        // These markers carry no length field, so there is no payload to step over.
        if (m == 0xD8 || (m >= 0xD0 && m <= 0xD7) || m == 0x01) continue;
        if (m == 0xE1) break;
        // The length counts its own two bytes; a 0 here would leave pos where it is.
        if (len < 2) return JPGMsg_Ok;
        pos += len;
    }
    // 18 is 2 length bytes, 6 of identifier, 8 of header and 2 of entry count, so the reads up to
    // g16(8) stay inside the segment.
    if (len < 18 || static_cast<uint64_t>(pos) + len >= size) return JPGMsg_Ok;
    const uint8_t *d = s + pos + 2;
    const uint32_t n = len - 2;
    if (memcmp(d, "Exif\0\0", 6) != 0) return JPGMsg_Ok;
    const uint8_t *t = d + 6;
    const uint32_t tn = n - 6;
    const bool be = t[0] == 'M' && t[1] == 'M' && t[2] == 0x00 && t[3] == 0x2A;
    const bool le = t[0] == 'I' && t[1] == 'I' && t[2] == 0x2A && t[3] == 0x00;
    if (!be && !le) return JPGMsg_Ok;
    // Neither reader checks bounds; callers do so first. Bytes 31 01 give 0x0131 when le.
    auto g16 = [&](uint32_t o) -> uint32_t { return be ? U16(t + o) : (t[o] | (t[o + 1] << 8)); };
    auto g32 = [&](uint32_t o) -> uint32_t {
        return be ? (U16(t + o) << 16) | U16(t + o + 2) : g16(o) | (g16(o + 2) << 16);
    };
    if (tn < 10) return JPGMsg_DamagedHeader;
    const uint32_t count = g16(8);
    if (count == 0) return JPGMsg_Ok;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t e = 10 + 12ull * i;
        // Entry 0 spans bytes 10 to 21, so it needs tn >= 22.
        if (e + 12 > tn) return JPGMsg_DamagedHeader;
        const uint32_t tag = g16(static_cast<uint32_t>(e));
        if (tag != 0x0131 && tag != 0x013B) continue;
        const uint32_t cnt = g32(static_cast<uint32_t>(e) + 4);
        const uint32_t off = g32(static_cast<uint32_t>(e) + 8);
        // Summed in 64 bits: off 0xFFFFFFFF with cnt 2 would wrap to 1 in 32 bits and pass.
        if (static_cast<uint64_t>(off) + cnt > tn) return JPGMsg_DamagedHeader;
        char *field = tag == 0x0131 ? info->Software : info->Artist;
        // Clearing first leaves no remains of an earlier text when a tag repeats; the last one
        // wins.
        memset(field, 0, 256);
        memcpy(field, t + off, cnt < 256 ? cnt : 256);   // the field holds 256 bytes
    }
    return JPGMsg_Ok;
}
