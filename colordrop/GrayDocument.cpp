/*
 * GrayDocument.cpp - the document gray tone: a tone curve fitted to the page
 * from a highlight point (the paper) and a shadow point (the ink) found in
 * the gray histogram, then applied to every pixel.
 *
 * Two ways of finding the points: the percentile method (default), which
 * skips spike bins, recognises nearly empty dark pages as black and bright
 * flat pages as white (gamma 220), and ends with a fixed S-curve; and the
 * peak method of automatic contrast, which takes the paper and ink peaks
 * with fixed offsets. Also here: the module settings and the stride-aware
 * colour-to-gray conversion that the module's workers share.
 */
#include <algorithm>
#include <array>
#include <cstring>

#include "colordrop/CDLib.h"
#include "core/COMImageProcess.h"
#include "core/Public.h"
#include "core/QXBlock.h"

// Turns a page into packed 8-bit gray through one 256-entry table. GrayDocument obtains a gray
// plane, counts its histogram and mean in one pass, derives a highlight level H and a shadow level
// S from them, and gives both to BuildToneCurve; every pixel is then a lookup. WindowSum, IsPeak
// and IsBlackPage are pure readers of the histogram. cdColor2Gray stands apart from that path and
// converts without a tone curve. The module setting is unlocked, process-wide state that the tone
// code does not read.
static constexpr const char kLogSource[] = "GrayDocument";

namespace {

int32_t gModelVariant = 0;

// Indexed by the output of BuildToneCurve, not by the page's gray, and used by the percentile
// method alone.
constexpr std::array<uint8_t, 256> kSCurve = {
    0,   0,   0,   0,   0,   0,   1,   1,   1,   1,   1,   1,   2,   2,   2,   2,   2,   3,   3,   3,   3,   3,
    4,   4,   4,   4,   5,   5,   5,   6,   6,   6,   7,   7,   7,   8,   8,   8,   9,   9,   10,  10,  10,  11,
    11,  12,  12,  13,  13,  14,  15,  15,  16,  16,  17,  18,  18,  19,  20,  20,  21,  22,  23,  24,  24,  25,
    26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  36,  37,  38,  39,  41,  42,  43,  44,  46,  47,  48,  50,
    51,  53,  54,  56,  57,  59,  60,  62,  64,  65,  67,  69,  70,  72,  74,  76,  78,  80,  82,  84,  85,  87,
    89,  91,  94,  96,  98,  100, 102, 104, 106, 108, 110, 112, 115, 117, 119, 121, 123, 125, 128, 130, 132, 134,
    136, 138, 141, 143, 145, 147, 149, 151, 153, 155, 157, 160, 162, 164, 166, 168, 170, 172, 173, 175, 177, 179,
    181, 183, 185, 186, 188, 190, 192, 193, 195, 196, 198, 199, 201, 202, 204, 205, 207, 208, 209, 211, 212, 213,
    214, 215, 217, 218, 219, 220, 221, 222, 223, 224, 225, 226, 227, 228, 229, 230, 230, 231, 232, 233, 233, 234,
    235, 236, 236, 237, 238, 238, 239, 239, 240, 241, 241, 242, 242, 243, 243, 244, 244, 244, 245, 245, 246, 246,
    246, 247, 247, 247, 248, 248, 248, 249, 249, 249, 250, 250, 250, 250, 251, 251, 251, 251, 251, 252, 252, 252,
    252, 252, 253, 253, 253, 253, 253, 254, 254, 254, 254, 254, 254, 255};

using Hist = std::array<uint32_t, 256>;

// Sum of hist[c-2..c+2] over the bins that lie in 0..last.
uint64_t WindowSum(const Hist &hist, int c, int last) {
    uint64_t w = 0;
    for (int k = c - 2; k <= c + 2; ++k)
        if (k >= 0 && k <= last) w += hist[static_cast<size_t>(k)];
    return w;
}

// A peak of the peak method: above its two neighbours on each side and not a
// lone spike (a sixteenth of it below both direct neighbours).
bool IsPeak(const Hist &h, int j) {
    // Reads j - 2 to j + 2, so j must lie in 2..253; both scans in GrayDocument stay inside that.
    const uint32_t v = h[static_cast<size_t>(j)];
    // With v = 1600 both direct neighbours must exceed 100. An empty direct neighbour refuses the
    // bin at any height.
    return v > h[static_cast<size_t>(j - 2)] && v > h[static_cast<size_t>(j - 1)] && v > h[static_cast<size_t>(j + 1)] &&
           v > h[static_cast<size_t>(j + 2)] && v / 16 < h[static_cast<size_t>(j - 1)] &&
           v / 16 < h[static_cast<size_t>(j + 1)];
}

// The dark-page test: true when bins 1..163 hold exactly one peak that ends
// in a valley (a nearly empty dark page).
bool IsBlackPage(const Hist &hist, uint32_t tc) {
    const uint64_t q = tc / 10;
    // c is the number of finished peaks, P[c] the start of the one in progress and V[c - 1] the
    // valley after the last finished one. Zero in P means none, which works because the scan
    // starts at bin 1.
    int P[11] = {0};
    int V[11] = {0};
    int c = 0;
    auto h = [&](int i) -> uint64_t { return hist[static_cast<size_t>(i)]; };
    int i = 1;
    while (i <= 163) {
        const bool cand = h(i) >= q && h(i) > h(i + 1) && h(i) > h(i + 2);
        // After a finished peak a new one has to rise at least q above the last valley, so ripple
        // on a slope is not counted.
        if (cand && (c == 0 || h(i) >= h(V[c - 1]) + q)) {
            P[c] = i;
            const uint64_t pk = h(i);
            const uint64_t d = std::min<uint64_t>(h(i) / 4, q);
            int p = i + 1;
            bool valley = false;
            for (; p <= 163; ++p) {
                const uint64_t a = h(p), b = h(p + 1), e = h(p + 2);
                // A valley bin lies below the next two while the counts keep rising, or is empty
                // with no fall after it. The tests inside may still refuse it, and the search then
                // goes on.
                if ((a < b && a < e && e >= b) || (a == 0 && e >= b)) {
                    if (pk < a) break;                    // given up
                    if (a + d >= pk && pk < b) break;     // given up
                    if (p > i + 3 && pk + 1 >= a + q) {   // pk >= a + q - 1
                        valley = true;
                        break;
                    }
                } else if (a != 0 && pk < a) {
                    break;
                }
            }
            // P[c] stays set here; the code after the loop uses it to recognise a peak without a
            // valley.
            if (p > 163) break;   // the bins ran out inside the peak
            if (valley) {
                // A start within two bins of the last valley, with the counts still falling across
                // that valley, belongs to the previous peak: its valley moves to p and c stays.
                if (c != 0 && V[c - 1] + 2 >= i && h(V[c - 1] + 1) < h(V[c - 1] - 1)) {
                    V[c - 1] = p;
                    P[c] = 0;
                } else {
                    V[c] = p;
                    ++c;
                    // Also keeps c inside the two arrays.
                    if (c >= 10) return false;
                }
            }
            i = p + 1;
            continue;
        }
        if (!cand && c != 0 && h(i) < h(V[c - 1])) V[c - 1] = i;
        ++i;
    }
    // A start still without a valley takes one off c. No start at all leaves 0 and returns true,
    // and a finished peak followed by an unfinished one gives 1 - 1 = 0, also true. A finished
    // peak alone leaves 1 and an unfinished one alone -1, both false.
    if (P[c] != 0) {
        P[c] = 0;
        --c;
    }
    return c == 0;
}

}  // namespace

void cdSetModelVariant(int32_t variant) { gModelVariant = variant; }
int32_t cdModelVariant() { return gModelVariant; }

int32_t cdColor2Gray(uint8_t *dst, const uint8_t *src, NIDATA *pNi) {
    if (pNi == nullptr || dst == nullptr || src == nullptr) return ERR_BADVALUE;
    const int bits = pNi->InImage.BitsPerPixel;
    const size_t bpp = bits == 8 ? 1 : bits == 24 ? 3 : 4;
    const size_t packed = bpp * pNi->InImage.Pixel;
    if (bits != 8 && bits != 24 && bits != 32) return Color2Gray(dst, src, pNi);
    // A BytesPerLine of 0 counts as packed too. At 24 bits and Pixel = 100, packed is 300: a
    // stride of 304 goes to the row loop, which reads at 0, 304, 608 and writes at 0, 100, 200.
    if (pNi->InImage.BytesPerLine <= packed || pNi->InImage.Line <= 1) return Color2Gray(dst, src, pNi);
    // Rows with padding: one conversion per row through a one-row record.
    NIDATA row = *pNi;
    row.InImage.Line = 1;
    for (uint32_t y = 0; y < pNi->InImage.Line; ++y) {
        const int32_t r = Color2Gray(dst + static_cast<size_t>(y) * pNi->InImage.Pixel,
                                     src + static_cast<size_t>(y) * pNi->InImage.BytesPerLine, &row);
        if (r != 0) return r;
    }
    // Color2Gray was given the copy, so the caller's record gets the full size here.
    pNi->OutImage.ImageWidth = pNi->InImage.Pixel;
    pNi->OutImage.ImageHeight = pNi->InImage.Line;
    return 0;
}

int32_t GrayDocument(const uint8_t *src, uint8_t *dst, NIDATA *pNi, uint16_t percent, int32_t brightness,
                     int32_t contrast, uint16_t gamma, int32_t autoContrast) {
    if (pNi == nullptr || src == nullptr || dst == nullptr) return ERR_BADVALUE;
    WriteDebugLog(QXLOG_L1, "", "", "%d : [%s:%d] GrayDocument in\n", 0, kLogSource, __LINE__);
    WriteDebugLog(QXLOG_L1, "", "",
                  "%d : [%s:%d] Brightness=%d, Contrast=%d, gamma=%d, percent=%d, color filter=%d, autocontrast=%d\n", 0,
                  kLogSource, __LINE__, brightness, contrast, gamma, percent, pNi->OutImage.Gray.ColorFilter,
                  autoContrast);
    // percent counts hundredths of a percent, so the fallback of 100 is 1 %. MultiStreamProcess
    // passes 0 to get it.
    if (percent < 1 || percent > 9999) percent = 100;
    const uint32_t W = pNi->InImage.Pixel, Hgt = pNi->InImage.Line;
    const auto count = qxMulSize(W, Hgt);
    // Refusing an empty page here also keeps the mean below from dividing by zero.
    if (!count || *count == 0) return ERR_BADVALUE;
    const size_t n = *count;

    // The gray plane: the page itself at 8 bits, else a converted copy.
    QXBlock work;
    const uint8_t *gray = src;
    size_t grayStride = W;
    if (pNi->InImage.BitsPerPixel < 24) {
        grayStride = std::max<size_t>(pNi->InImage.BytesPerLine, W);
    } else {
        if (!work.take(n)) {
            WriteDebugLog(QXLOG_L1, "", "", "%d : [%s:%d] GrayDocument out - Allocate Failed\n", 0, kLogSource,
                          __LINE__);
            return ERR_LOWMEMORY;
        }
        const CDLayout l = cdColorLayout(pNi);
        int filter = pNi->OutImage.Gray.ColorFilter;
        if (filter > 3) filter = 3;
        uint8_t *g = work.get();
        for (uint32_t y = 0; y < Hgt; ++y) {
            const uint8_t *s = src + static_cast<size_t>(y) * l.stride + l.off;
            uint8_t *d = g + static_cast<size_t>(y) * W;
            for (uint32_t x = 0; x < W; ++x, s += l.bpp) {
                // Stored bytes 200, 100, 50 give (600 + 600 + 50) / 10 = 125 without a filter;
                // filter 2 takes the second byte alone, 100.
                if (filter == 0) d[x] = static_cast<uint8_t>((3 * s[0] + 6 * s[1] + s[2]) / 10);
                else d[x] = s[filter - 1];
            }
        }
        gray = g;
    }

    Hist hist{};
    float sum = 0.0f;
    for (uint32_t y = 0; y < Hgt; ++y) {
        const uint8_t *r = gray + static_cast<size_t>(y) * grayStride;
        uint32_t rowSum = 0;
        for (uint32_t x = 0; x < W; ++x) {
            ++hist[r[x]];
            rowSum += r[x];
        }
        sum += static_cast<float>(rowSum);
    }
    const float nf = static_cast<float>(W) * static_cast<float>(Hgt);
    const int mean = static_cast<uint8_t>(sum / nf);
    // The pixel count that marks a percentile: 2480 x 3508 at percent 100 gives 86998.
    const uint32_t tc = static_cast<uint32_t>(nf * static_cast<float>(percent) / 10000.0f);

    // Ends the call early with success; no curve is built, so brightness and contrast have no
    // effect.
    auto fill = [&](uint8_t v) {
        memset(dst, v, n);
        pNi->OutImage.ImageWidth = W;
        pNi->OutImage.ImageHeight = Hgt;
        WriteDebugLog(QXLOG_L1, "", "",
                      v == 0 ? "%d : [%s:%d] GrayDocument out - Success [black]\n"
                             : "%d : [%s:%d] GrayDocument out - Success [white]\n",
                      0, kLogSource, __LINE__);
        return 0;
    };

    int H = 0, S = 0;
    if (autoContrast != 0) {
        int white = 128, dark = 128;
        for (int j = 253; j >= 129; --j)
            if (IsPeak(hist, j)) {
                white = j;
                break;
            }
        for (int k = 2; k <= 127; ++k)
            if (IsPeak(hist, k)) {
                dark = k;
                break;
            }
        // The offsets grow one level per 10 of percent, up to 60 and 40. Peaks at 240 and 30 with
        // percent 200 get 25 and 15, so H = 215 and S = 45.
        const int offH = percent < 560 ? (percent - 100) / 10 + 15 : 60;
        const int offL = percent < 460 ? (percent - 100) / 10 + 5 : 40;
        H = white - offH;
        // A very small percent gives a negative ink offset; the shadow point
        // stays a level.
        S = std::max(dark + offL, 0);
    } else {
        // Highlight: the percentile from the top, bin 255 never counted.
        uint64_t run = 0;
        bool found = false;
        for (int j = 254; j >= 1; --j) {
            const uint32_t hj = hist[static_cast<size_t>(j)];
            if (run + hj < tc) {
                run += hj;
                continue;
            }
            const uint64_t w = WindowSum(hist, j, 254);
            // A bin with more than 70 % of its window is a spike: 800 of 1000 is skipped (7000 <
            // 8000), 600 is kept. Its count is not added to run, so the next bin is tested with
            // the same total.
            if (7 * w < 10ull * hj) {
                WriteDebugLog(QXLOG_L1, "", "",
                              "%d : [%s:%d] don't meet the highlight standard: hist[%d] = %d, count = %d\n", 0,
                              kLogSource, __LINE__, j, static_cast<int>(hj), static_cast<int>(w));
                continue;
            }
            H = j;
            found = true;
            break;
        }
        bool shadow = found;
        // Suspected dark page: the highlight is itself dark and near the mean, or there is no
        // highlight and the mean is under 15.
        if ((found && H < 64 && std::abs(H - mean) < 15) || (!found && mean < 15)) {
            if (IsBlackPage(hist, tc)) return fill(0);
            shadow = H != 0;
        }
        if (shadow) {
            uint64_t cnt = 0;
            int half = 0, s = 0, e = 0;
            bool stopped = false;
            for (int k = 0; k < H; ++k) {
                const uint32_t hk = hist[static_cast<size_t>(k)];
                if (cnt + hk < tc) {
                    cnt += hk;
                    // Zero means not yet set, which is why bin 0 is not recorded.
                    if (half == 0 && k >= 1 && cnt > tc / 2) half = k;
                    continue;
                }
                const uint64_t w = WindowSum(hist, k, H - 1);
                if (7 * w < 10ull * hk) {
                    WriteDebugLog(QXLOG_L1, "", "",
                                  "%d : [%s:%d] don't meet the shadow standard: hist[%d] = %d, count = %d\n", 0,
                                  kLogSource, __LINE__, k, static_cast<int>(hk), static_cast<int>(w));
                    continue;
                }
                e = k;
                // half is the bin that passed tc / 2 earlier. If one bin lifts the count from
                // below half to the full tc, s and e coincide.
                if (half != 0) s = half;
                else s = (cnt + hk > tc / 2) ? k : 0;
                stopped = true;
                break;
            }
            if (!stopped) {
                s = half;
                e = H;
            }
            if (std::abs(s - mean) < 15 && s >= 197 && gamma == 220) return fill(255);
            // A shadow at 165 or lighter is treated as no ink. Otherwise s = 20, e = 40 gives S =
            // 20, while s = 37, only 3 below e, gives S = 40.
            if (e >= 165) S = 0;
            else S = s + 5 < e ? s : e;
        } else {
            H = 0;
            S = 0;
        }
    }

    const int bl = pNi->OutImage.Gray.BackgroundLevel;
    // A nonzero BackgroundLevel replaces the usual cap of 230.
    H = std::min(H, bl != 0 ? bl : 230);
    // Points less than 72 apart hold the shadow to 96: H = 150 and S = 120 become 150 and 96.
    if (H < S || H - S < 72) S = std::min(S, 96);
    WriteDebugLog(QXLOG_L1, "", "", "%d : [%s:%d] Brightness=%d, Contrast=%d, Highlight=%d, Shadow=%d, gamma=%d\n", 0,
                  kLogSource, __LINE__, brightness, contrast, H, S, gamma);
    uint8_t table[256];
    BuildToneCurve(table, brightness, contrast, H, S, gamma, 0);
    if (autoContrast == 0)
        for (uint8_t &t : table) t = kSCurve[t];
    for (uint32_t y = 0; y < Hgt; ++y) {
        const uint8_t *r = gray + static_cast<size_t>(y) * grayStride;
        uint8_t *d = dst + static_cast<size_t>(y) * W;
        for (uint32_t x = 0; x < W; ++x) d[x] = table[r[x]];
    }
    pNi->OutImage.ImageWidth = W;
    pNi->OutImage.ImageHeight = Hgt;
    WriteDebugLog(QXLOG_L1, "", "", "%d : [%s:%d] GrayDocument out - Success\n", 0, kLogSource, __LINE__);
    return 0;
}
