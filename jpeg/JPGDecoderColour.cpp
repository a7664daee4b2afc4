/*
 * JPGDecoderColour.cpp - colour conversion of the own baseline JPEG decoder:
 * the YCbCr to RGB tables (built once) and jpgConvertYCbCrToRGB, which turns
 * decoded lines into the caller's channel order, in place or not. The byte
 * of a 4-byte pixel that holds no colour is written as 0, as the libjpeg
 * bridge writes it, so that no byte of the page is left as the buffer held it.
 */
#include <cstring>
#include <mutex>

#include "core/Public.h"
#include "jpeg/JPGCodec.h"
#include "jpeg/JPGDecoderPrivate.h"
#include "jpeg/jpeg.h"

// The decoder's files share one log source.
static constexpr const char kLogSource[] = "JPGDecoder";

namespace jpgdec {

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


}  // namespace jpgdec

using namespace jpgdec;

namespace {

// The byte of a 4-byte pixel that is neither red, green nor blue.
constexpr int FourthOf(int pr, int pg, int pb) { return 6 - pr - pg - pb; }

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
            if constexpr (BPP == 4) o[FourthOf(PR, PG, PB)] = 0;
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
    const bool four = dstBpp == 4;
    const int pa = FourthOf(pr, pg, pb);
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
                if (four) o[pa] = 0;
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
                if (four) o[pa] = 0;
            }
        }
        break;
    }
    return JPGMsg_Ok;
}
