/*
 * JPGDecoderStrip.cpp - strip decoding of the own baseline JPEG decoder:
 * QXJPGJpegDecoderStrip decodes windows of MCU rows going down the image
 * straight into the caller's raster (a window may start below the last one:
 * restart intervals before it are skipped, and without restart intervals
 * the MCU rows in between are decoded and dropped), and converts the lines
 * to the caller's channel order; QXJPGJpegDecoder decodes the whole image.
 * A kept decoder stays open after its last line and can be rewound to the
 * top for another pass (QXJPGKeepDecoder, QXJPGRewindDecoder). MCUs above a
 * window, and with QXJPGSetDecoderColumns those outside the wanted columns
 * of gray and 3-byte colour output, are read without being transformed.
 * Lines that cannot be decoded are filled with mid-gray.
 */
#include <cstring>
#include <mutex>

#include "core/Public.h"
#include "jpeg/JPGCodec.h"
#include "jpeg/JPGDecoderPrivate.h"
#include "jpeg/jpeg.h"

// The decoder's files share one log source.
static constexpr const char kLogSource[] = "JPGDecoder";

using namespace jpgdec;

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
    bool skipOutside = false;     // MCUs outside the coder's wanted columns are not transformed
    bool avx2 = qxCpuHas(QXCpu::AVX2);  // asked once for the MCU decoders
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
        // MCUs above the window or outside the wanted columns are only read.
        if (!inside || (skipOutside && (x >= c->lColEnd || x + mcuW <= c->lColFirst)))
            return jpgSkipHuff(br, c, seg->lLastDC, coef);
        const bool whole = x + mcuW <= c->lWidth && y + mcuH <= c->lHeight;
        if (perMCU) {
            const int64_t wpx = (c->lWidth - x) < mcuW ? c->lWidth - x : mcuW;
            int64_t hl = (c->lHeight - y) < mcuH ? c->lHeight - y : mcuH;
            if (y + hl > end) hl = end - y;
            return jpgDecodingHuffToRGB(br, c, buf + (y - posY) * bpl + x * 3, static_cast<size_t>(bpl), seg->lLastDC,
                                        coef, wpx, hl, rgbPos, avx2);
        }
        if (whole) {
            uint8_t *at = buf + (y - posY) * bpl + x * comps;
            const int64_t r = jpgDecodingHuff(br, c, at, static_cast<size_t>(bpl), seg->lLastDC, coef, avx2);
            if (r == JPGMsg_Ok && perMCU) convertRect(at, mcuW, mcuH);
            return r;
        }
        alignas(16) uint8_t scratch[16 * 16 * 3];
        const int64_t r = jpgDecodingHuff(br, c, scratch, static_cast<size_t>(mcuW) * comps, seg->lLastDC, coef, avx2);
        if (r != JPGMsg_Ok) return r;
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
    // Without restart intervals the data can only be read in order: MCU
    // rows between the last one decoded and the window are decoded and
    // dropped, so that a window further down starts at its own data.
    int64_t next = 0;
    {
        const JPGECS *s = c->pFirstECS;
        for (int32_t k = 0; s != nullptr && k <= c->lCurrentStrip; s = s->pNext, ++k) next += s->lMCUDone;
    }
    const int64_t rowStart = next / sd.mpr < rowFirst ? next / sd.mpr : rowFirst;
    br.start(seg);
    for (int64_t row = rowStart; row < rowEnd; ++row)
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
    // Only where no whole lines are converted afterwards: there the columns
    // left out keep whatever the buffer held.
    sd.skipOutside = c->lColEnd > 0 && (sd.perMCU || c->lComponents == 1);
    if (sd.perMCU) {
        std::call_once(ColourTablesOnce, [] { BuildColourTables(12); });
        jpgGetRGBChannelSequence(3, c->lChannelSeq, sd.rgbPos);
    }
    const int64_t decoded = DecodeWindow(sd);
    sd.flushTo(end);   // the lines filled after damaged data and any not yet converted
    int64_t r = sd.convertResult;
    if (decoded != JPGMsg_Ok) r = decoded;
    if (r < 1 || (end >= c->lHeight && c->lKeepAtEnd == 0)) QXJPGResetJpeg(pnJPGImageId);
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

int64_t QXJPGKeepDecoder(int32_t *pnJPGImageId) {
    JPGCoder *c = pnJPGImageId != nullptr ? jpgCoderOfId(*pnJPGImageId) : nullptr;
    if (c == nullptr || c->pFirstECS == nullptr) return JPGMsg_BadImageId;
    c->lKeepAtEnd = 1;
    return JPGMsg_Ok;
}

int64_t QXJPGRewindDecoder(int32_t *pnJPGImageId) {
    JPGCoder *c = pnJPGImageId != nullptr ? jpgCoderOfId(*pnJPGImageId) : nullptr;
    if (c == nullptr || c->pFirstECS == nullptr) return JPGMsg_BadImageId;
    // Every segment as the parser left it: read from its first bit on, with
    // fresh DC predictors.
    for (JPGECS *s = c->pFirstECS; s != nullptr; s = s->pNext) {
        s->ulBytePos = 0;
        s->ulBitPos = 0;
        s->lMCUDone = 0;
        memset(s->lLastDC, 0, sizeof s->lLastDC);
    }
    c->lCurrentStrip = 0;
    c->pCurrentECS = c->pFirstECS;
    return JPGMsg_Ok;
}

int64_t QXJPGSetDecoderColumns(int32_t *pnJPGImageId, int64_t lFirst, int64_t lEnd) {
    JPGCoder *c = pnJPGImageId != nullptr ? jpgCoderOfId(*pnJPGImageId) : nullptr;
    if (c == nullptr || c->pFirstECS == nullptr) return JPGMsg_BadImageId;
    if (lFirst < 0 || lEnd < lFirst || lEnd > c->lWidth) return JPGMsg_BadValue;
    c->lColFirst = static_cast<int32_t>(lFirst);
    c->lColEnd = lFirst < lEnd ? static_cast<int32_t>(lEnd) : 0;
    return JPGMsg_Ok;
}
