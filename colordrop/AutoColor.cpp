/*
 * AutoColor.cpp - automatic colour detection: does a 24-bit page really hold
 * colour?
 *
 * Every pixel is converted to hue, saturation and value; ColorStatistics
 * finds the page's dominant hue, saturation and value. A pixel is counted as
 * coloured when its colour stands out from the dominant one and its
 * vertical and horizontal neighbours agree; per-column run counters
 * accumulate connected coloured areas, and the page is colour as soon as the
 * total reaches the area threshold. A page without colour is rendered as
 * the gray or 1-bit image (G4-coded when asked) that the record asks for.
 */
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "colordrop/CDLib.h"
#include "core/COMImageProcess.h"
#include "core/Public.h"
#include "core/QXBlock.h"
#include "g4/g4.h"

static constexpr const char kLogSource[] = "AutoColor";

// Works in integers on 0..255 channels, giving hue 0..360 and saturation and value 0..100. The
// order of the tests leaves every divisor above zero: each branch knows its largest and smallest
// channel and that they differ, and equal channels end in the branch with hue and saturation 0.
// For example (200, 100, 50) takes the third branch: hue 60 * 50 / 150 = 20, saturation 100 * 150
// / 200 = 75, value 100 * 200 / 255 = 78.
int32_t RgbToHsvPercent(int R, int G, int B, int *pHue, int *pSat, int *pValue) {
    int h, s, v;
    if (G < R && G < B && R >= B) h = 360 - 60 * (B - G) / (R - G), s = 100 * (R - G) / R, v = 100 * R / 255;
    else if (G < R && G < B) h = 240 + 60 * (R - G) / (B - G), s = 100 * (B - G) / B, v = 100 * B / 255;
    else if (G < R) h = 60 * (G - B) / (R - B), s = 100 * (R - B) / R, v = 100 * R / 255;
    else if (R > B) h = 120 - 60 * (R - B) / (G - B), s = 100 * (G - B) / G, v = 100 * G / 255;
    else if (B < G) h = 120 + 60 * (B - R) / (G - R), s = 100 * (G - R) / G, v = 100 * G / 255;
    else if (R == B) h = 0, s = 0, v = 100 * R / 255;
    else h = 240 - 60 * (G - R) / (B - R), s = 100 * (B - R) / B, v = 100 * B / 255;
    *pHue = h;
    *pSat = s;
    *pValue = v;
    return v;
}

namespace {

// Bin among lo..hi of the largest three-bin sum (ties keep the lower bin).
int ArgmaxSmoothed(const uint32_t *hist, int lo, int hi) {
    int best = lo;
    uint64_t bestV = 0;
    for (int i = lo; i <= hi; ++i) {
        // Reads one bin past each end, so lo must be at least 1 and hi + 1 must still be a valid
        // index. The 64-bit sum cannot wrap when three full 32-bit bins are added. An empty
        // histogram returns lo.
        const uint64_t s = static_cast<uint64_t>(hist[i - 1]) + hist[i] + hist[i + 1];
        if (s > bestV) bestV = s, best = i;
    }
    return best;
}

}  // namespace

// Fills pHsv with three 16-bit values per pixel, packed without row padding, so the caller must
// provide Pixel * Line * 3 entries; AutoColor later reads its pixels from there. Source rows may
// be padded, and a BytesPerLine smaller than the pixels need is replaced by the packed width.
void ColorStatistics(const uint8_t *pSrc, uint16_t *pHsv, const NIDATA *pNi, int32_t *pH, int32_t *pA, int32_t *pB,
                     int32_t bytesPerPixel) {
    const uint32_t P = pNi->InImage.Pixel, L = pNi->InImage.Line;
    const size_t bpp = static_cast<size_t>(bytesPerPixel);
    const size_t stride = std::max<size_t>(pNi->InImage.BytesPerLine, bpp * P);
    // 361 bins, because hue 360 does occur: (255, 0, 1) gives 360 - 60 * 1 / 255 = 360 after
    // integer division.
    std::array<uint32_t, 361> hue{};
    std::array<uint32_t, 101> sat{}, val{};
    for (uint32_t y = 0; y < L; ++y) {
        const uint8_t *s = pSrc + static_cast<size_t>(y) * stride;
        uint16_t *o = pHsv + static_cast<size_t>(y) * P * 3;
        for (uint32_t x = 0; x < P; ++x, s += bpp, o += 3) {
            int h, sa, v;
            RgbToHsvPercent(s[0], s[1], s[2], &h, &sa, &v);
            o[0] = static_cast<uint16_t>(h);
            o[1] = static_cast<uint16_t>(sa);
            o[2] = static_cast<uint16_t>(v);
            ++hue[static_cast<size_t>(h)];
            ++sat[static_cast<size_t>(sa)];
            ++val[static_cast<size_t>(v)];
        }
    }
    // Gray pixels sit in bin 0 of hue and saturation, which is only reached through the sum around
    // bin 1. A purely gray page therefore yields H = 1 and A = 1.
    const int H = ArgmaxSmoothed(hue.data(), 1, 358);
    const int A = ArgmaxSmoothed(sat.data(), 1, 98);
    *pH = H;
    *pA = A;
    // With so little dominant saturation no value is searched for; the fixed 1 also keeps Choose
    // from treating the page as a bright one.
    if (A < 6) {
        *pB = 1;
        return;
    }
    // Looks for the fourth pixel, in reading order, that has exactly the dominant hue and
    // saturation. Darker ones below 21 neither count nor break the run, while any other pixel
    // resets it. Runs may continue from one row into the next.
    int run = 0, B = -1;
    const size_t n = static_cast<size_t>(P) * L;
    for (size_t i = 0; i < n && B < 0; ++i) {
        const uint16_t *o = pHsv + 3 * i;
        if (o[0] == H && o[1] == A) {
            if (o[2] < 21) continue;
            if (++run == 4) {
                B = o[2];
                // Moves from that pixel's value to a more frequent one nearby. The upper limit
                // follows B: starting at 50 the scan runs to 59, but if 55 is more frequent B
                // becomes 55 and the scan goes on to 64.
                for (int x = o[2] - 10; x < B + 10 && x <= 100; ++x)
                    if (x >= 0 && val[static_cast<size_t>(x)] > val[static_cast<size_t>(B)]) B = x;
            }
        } else {
            run = 0;
        }
    }
    *pB = B >= 0 ? B : ArgmaxSmoothed(val.data(), 1, 98);
}

namespace {

// Limits in percent for saturation and value, plus W, the half-width in degrees of the hue window
// around the dominant hue.
struct Thresholds {
    int W, F, SH, SL, VH, VL;
    bool coloured(int s, int v, int d) const {
        // Near the dominant hue one of the two must exceed its high limit while the other exceeds
        // its low one. Farther away, moderate saturation and value above F are enough as well.
        if (d >= -W && d <= W) return (v > VH && s > SL) || (s > SH && v > VL);
        return (v > F && s > F) || (v > VH && s > SL);
    }
};

Thresholds Choose(int T, int A, int B, bool relativeAsked) {
    Thresholds t{};
    // Relative limits are dropped for a bright, nearly unsaturated page, such as B = 85 with A =
    // 8, and the limits then depend on T and on whether B is below 61.
    const bool relative = relativeAsked && !(B >= 70 && (A < 7 || (B >= 80 && A < 10)));
    t.F = T < 22 ? 10 : T - 12;
    if (!relative) {
        // A window of 0 leaves only pixels of exactly the dominant hue under the near rule. With T
        // = 37 and B = 85 this gives F = 25, SH = VH = 50 and SL = VL = 15.
        t.W = 0;
        t.VH = t.SH = T < 88 ? T + 13 : 100;
        int L;
        if (B < 61) L = T < 27 ? 10 : T - 17;
        else L = T < 32 ? 10 : T - 22;
        t.VL = t.SL = L;
    } else {
        // Places the limits T / 2 above and below the dominant saturation and value, whose floors
        // of 15 and 20 keep a dull or dark page from pulling them too low. T = 37, A = 40, B = 60
        // gives h = 18, W = 20, SH = 58, SL = 22, VH = 78, VL = 42.
        const int As = std::max(A, 15), Bs = std::max(B, 20), h = T / 2;
        t.W = T < 22 ? 5 : T - 17;
        t.SH = std::min(std::max(As + h, 16), 100);
        t.SL = std::min(std::max(As - h, 15), 100);
        t.VH = std::min(std::max(Bs + h, 16), 100);
        t.VL = std::min(std::max(Bs - h, 15), 100);
    }
    return t;
}

}  // namespace

// Both verdicts return 0, so the caller learns the answer from *pStatus. A colour page only gets
// its output size set and leaves *ppDst untouched; rendering happens only for a page without
// colour, and only if a destination block and renderers were passed.
int32_t AutoColor(const uint8_t *pSrc, uint8_t **ppDst, NIDATA *pNi, int32_t colorThreshold, int64_t *pStatus,
                  const AutoColorRenderers *render) {
    WriteDebugLog(QXLOG_L1, "", "", "%d:[%s:%d] AutoColor In - colorthreshold=%d, pNi->OutImage.OutMode=%X\n", 0,
                  kLogSource, __LINE__, colorThreshold, pNi->OutImage.OutMode);
    const uint32_t P = pNi->InImage.Pixel, Lh = pNi->InImage.Line;
    const size_t stride = std::max<size_t>(pNi->InImage.BytesPerLine, 3 * static_cast<size_t>(P));
    DebugSaveImage(0, pSrc, P, Lh, static_cast<int64_t>(stride), QX_MODE_RGB, pNi->InImage.XRes, pNi->InImage.YRes,
                   "autocolor_in.tif");
    int T = colorThreshold;
    if (T < 1 || T > 99) {
        // An out-of-range threshold asks for the product setting; 37 stands if the lookup leaves
        // the variable unchanged.
        int64_t tuned = 37;
        GetProductSetting(nullptr, nullptr, 8, &tuned);
        T = static_cast<int>(std::min<int64_t>(tuned, 117));
    }
    // The area grows with T but is capped at a quarter of the page, so small images can still
    // reach it. T = 37 asks for 2368, while an 80 x 80 page needs only 1600.
    const uint64_t area = std::min<uint64_t>(64ull * static_cast<uint64_t>(std::max(T, 0)),
                                             static_cast<uint64_t>(P) * Lh / 4);
    QXBlock counters(qxMulSize(P, sizeof(uint16_t)));
    QXBlock hsv(qxMulSize(qxMulSize(P, Lh, 3).value_or(SIZE_MAX), sizeof(uint16_t)));
    if (!counters.ok() || !hsv.ok()) {
        if (pStatus) *pStatus = QS_LOWMEMORY;
        WriteDebugLog(QXLOG_L1, "", "", "%d:[%s:%d] AutoColor out - Allocate Failed\n", 0, kLogSource, __LINE__);
        return ERR_LOWMEMORY;
    }
    // Taken only when debugging. Without it detection runs the same and the marking steps are
    // skipped.
    QXBlock marking;
    // The dump's copy of the page: the last row ends at its pixels, so the
    // copy stops there (the rest of the block stays zero).
    if (nDebugLevel != 0 && Lh > 0 && marking.take(qxMulSize(stride, Lh)))
        memcpy(marking.get(), pSrc, marking.size() - stride + 3 * static_cast<size_t>(P));
    int32_t H = 0, A = 0, B = 0;
    ColorStatistics(pSrc, hsv.get<uint16_t>(), pNi, &H, &A, &B, 3);
    const Thresholds th = Choose(T, A, B, (pNi->OutImage.OutMode & QX_OUTMODE_AUTOCOLORRELATIVE) != 0);
    const uint16_t *px = hsv.get<uint16_t>();
    uint16_t *cnt = counters.get<uint16_t>();
    auto at = [&](int64_t y, int64_t x) { return px + (static_cast<size_t>(y) * P + static_cast<size_t>(x)) * 3; };
    auto selfColoured = [&](const uint16_t *o) {
        // Brings hues on both sides of 0 together: with H = 10 and hue 350, d goes from -340 to
        // 20, and with H = 350 and hue 10 from 340 to 20.
        int d = H - o[0];
        if (d < -th.W) d += 360;
        if (d > th.W) d = 360 - d;
        return th.coloured(o[1], o[2], d);
    };
    // A neighbour of value 71 or more agrees whatever its hue, so coloured strokes on light paper
    // are not rejected for their background.
    auto neighbourOk = [&](const uint16_t *o) { return o[2] >= 71 || th.coloured(o[1], o[2], H - o[0]); };
    uint64_t total = 0;
    bool colour = false;
    // The margins of two rows and one column keep all neighbour reads inside the page. Signed
    // indices let pages too small for them skip the loops.
    for (int64_t y = 2; y + 3 <= static_cast<int64_t>(Lh) && !colour; ++y) {
        for (int64_t x = 1; x + 2 <= static_cast<int64_t>(P); ++x) {
            const uint16_t *o = at(y, x);
            const bool counted = selfColoured(o) && neighbourOk(at(y + 1, x)) && neighbourOk(at(y + 2, x)) &&
                                 neighbourOk(at(y - 1, x)) && neighbourOk(at(y - 2, x)) && neighbourOk(at(y, x + 1)) &&
                                 neighbourOk(at(y, x - 1));
            if (!counted) {
                cnt[x] = 0;
                continue;
            }
            // cnt[x - 1] already belongs to this row, while cnt[x] still holds the row above, so
            // the order of x matters. Three counted pixels give 1, 2, 3, and the same three one
            // row below give 1, 3, 5. Counts of 1 add nothing, so the total rises by 5 and then by
            // 8.
            cnt[x] = static_cast<uint16_t>(cnt[x - 1] + 1 + cnt[x] / 2);
            if (cnt[x] >= 2) {
                total += cnt[x];
                if (marking.ok()) {
                    uint8_t *m = marking.get() + static_cast<size_t>(y) * stride + 3 * static_cast<size_t>(x);
                    m[0] = 0, m[1] = 255, m[2] = 0;
                }
            }
        }
        if (total >= area) colour = true;
    }
    if (marking.ok())
        DebugSaveImage(0, marking.get(), P, Lh, static_cast<int64_t>(stride), QX_MODE_RGB, pNi->InImage.XRes,
                       pNi->InImage.YRes, "autocolor_out.tif");
    if (colour) {
        if (pStatus) *pStatus = QS_AUTOCOLOR_COLOR;
        pNi->OutImage.ImageWidth = P;
        pNi->OutImage.ImageHeight = Lh;
        WriteDebugLog(QXLOG_L1, "", "", "%d:[%s:%d] AutoColor out - Color\n", 0, kLogSource, __LINE__);
        return 0;
    }
    // The HSV copy takes six bytes per pixel, twice the source pixels, so the work blocks are
    // released before rendering allocates its own memory.
    hsv.reset();
    counters.reset();
    marking.reset();
    if (pStatus) *pStatus = QS_AUTOCOLOR_BW;
    if (ppDst == nullptr || *ppDst == nullptr || render == nullptr) {
        WriteDebugLog(QXLOG_L1, "", "", "%d:[%s:%d] AutoColor out - !Des\n", 0, kLogSource, __LINE__);
        return 0;
    }
    int32_t r = 0;
    const uint16_t out = pNi->OutImage.OutMode;
    // The gray bit wins when both are set. With neither set nothing is rendered and r stays 0.
    if (out & 0x2) {
        r = render->gray(const_cast<uint8_t *>(pSrc), ppDst, pNi, nullptr, pStatus);
        pNi->OutImage.ImageWidth = P;
        pNi->OutImage.ImageHeight = Lh;
    } else if (out & 0x1) {
        auto &bw = pNi->OutImage.BW;
        // A stride of 0 means the packed row, which holds every pixel of the
        // page; the dynamic threshold of lThreshold takes Pixel / 8 of its
        // own, and the block is sized for that.
        if (bw.BytesPerLine == 0) bw.BytesPerLine = static_cast<uint16_t>(bw.Mode == 0 ? (P + 7) / 8 : P >> 3);
        void *grown = AllocateMemory(*ppDst, qxMulSize(bw.BytesPerLine, Lh).value_or(0) + 1, 0);
        if (grown == nullptr) {
            r = ERR_LOWMEMORY;
        } else {
            *ppDst = static_cast<uint8_t *>(grown);
            if (bw.Mode == 0) {
                r = Color2BWRows(*ppDst, pSrc, static_cast<int32_t>(Lh), static_cast<int32_t>(P),
                                 static_cast<int32_t>(stride), bw.BytesPerLine, bw.Threshold, bw.Background,
                                 bw.ColorFilter);
                // The width is that of the whole byte row, so 13 bytes report 104 pixels. It must
                // be set before the G4 step, which is handed pointers to these two fields.
                pNi->OutImage.ImageWidth = 8u * bw.BytesPerLine;
                pNi->OutImage.ImageHeight = Lh;
                // lThreshold codes its own result; Color2BWRows's is coded here.
                if (r == 0 && (bw.Compression == QX_BW_G4TIFF || bw.Compression == QX_BW_G4)) {
                    uint8_t *ni = reinterpret_cast<uint8_t *>(pNi);
                    r = SaveBWToG4Tiff(*ppDst, ni + offsetof(NIDATA, OutImage.ImageWidth),
                                       ni + offsetof(NIDATA, OutImage.ImageHeight), bw.BytesPerLine, pNi->InImage.XRes,
                                       pNi->InImage.YRes, pNi, ppDst);
                }
            } else {
                r = render->threshold(const_cast<uint8_t *>(pSrc), ppDst, pNi, nullptr, pStatus);
            }
        }
        pNi->OutImage.ImageWidth = 8u * bw.BytesPerLine;
        pNi->OutImage.ImageHeight = Lh;
    }
    // A rendering that succeeded keeps the answer "no colour".
    if (pStatus) *pStatus = r == 0 ? QS_AUTOCOLOR_BW : QS_INTERNALERROR;
    WriteDebugLog(QXLOG_L1, "", "", "%d:[%s:%d] AutoColor out - BW, out: %d, status: %d\n", 0, kLogSource, __LINE__, r,
                  pStatus ? static_cast<int>(*pStatus) : 0);
    return r;
}
