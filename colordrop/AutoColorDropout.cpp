/*
 * AutoColorDropout.cpp - automatic colour dropout: printed form colours of a
 * chosen family (red, green, blue, the caller's colours, or found on the
 * page) disappear into the paper, dark writing stays.
 *
 * Stages of AutoColorDropout_Main: entry checks, single-channel outputs and
 * the drop-threshold mapping; the analysis image (the page reduced to about
 * 300 pixels on its shorter side), the reduced and binarised infrared plane,
 * the horizontal content bounds and the paper colour; the drop-colour list
 * (fixed ink tables, the caller's colours, or colours measured by background
 * processing's colour detection, with paper shades neutralised and the rest
 * classed into families); the drop by DoDropColor, once, or twice and merged
 * (in one pass pair by DoDropColorPair when it applies),
 * and the gray or 1-bit output; a stretched gray fallback for pages without
 * a droppable colour. Helpers: AutoColorDropout_Color2Gray, the two content
 * bound searches and the merge of two drop images (an SSE2 kernel beside
 * its scalar reference).
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "background/background.h"
#include "colordrop/CDLib.h"
#include "colordrop/DropDistance.h"
#include "core/COMImageProcess.h"
#include "core/Public.h"
#include "core/QXBlock.h"
#include "threshold/threshold.h"

// Turns a colour page into a gray or 1-bit image in which the chosen ink colours have gone white.
// The entry measures the paper colour on a reduced copy, packs page, output and paper into a Run,
// and hands it to one of the drop paths, each of which ends by writing the Run's output block.
// Detected colours pass through NeutralisePaperShades, ClassColours and SelectFamily in that
// order, since each reads the feature types the step before left behind. The NIDATA record is
// shared working state: OutMode is switched to gray around drops and restored, and DescribeGray
// overwrites the input description, so colour pixels must be read before thresholding starts.
static constexpr const char kLogSource[] = "AutoColorDropout";

namespace {

// Ink tables (R, G, B) of the three families, five colours each.
constexpr uint8_t kInk[3][5][3] = {
    {{255, 29, 19}, {226, 158, 143}, {162, 44, 31}, {192, 59, 40}, {120, 20, 15}},
    {{10, 80, 10}, {47, 120, 30}, {30, 160, 40}, {30, 100, 35}, {190, 200, 25}},
    {{100, 170, 180}, {10, 41, 110}, {34, 106, 168}, {8, 30, 80}, {19, 70, 140}},
};
// Keep colours of a single drop by family: red, green, blue, other.
constexpr uint8_t kKeep[4][3] = {{0, 0, 0}, {10, 0, 30}, {10, 30, 0}, {0, 0, 0}};

// Families are numbered from 3, so family - kRed indexes kInk, kKeep and the sums, and a colour
// filter of 1 to 3 plus 2 gives its family. Values below 3 in lFeatureType are not droppable: 2
// marks a neutralised colour and 0 a near-gray or too dark one.
constexpr int kRed = 3, kGreen = 4, kBlue = 5, kOther = 6;

// Colour list of DoDropColor: up to six 16-byte records.
struct ColorList {
    // Only bytes 0 to 2 of a record are ever written here; the rest keep the zeros of this
    // initialiser.
    uint8_t rec[6 * 16] = {};
    int count = 0;
    void add(int r, int g, int b) {
        // A sixth colour is silently ignored, so callers add the most important colours first.
        if (count >= 5) return;
        uint8_t *e = rec + 16 * count++;
        e[0] = static_cast<uint8_t>(r);
        e[1] = static_cast<uint8_t>(g);
        e[2] = static_cast<uint8_t>(b);
    }
    // Replaces the whole list by the five fixed inks of a family. The family must be red, green or
    // blue: kInk has no row for kOther, so callers test for it first.
    void ink(int family) {
        count = 0;
        for (const auto &c : kInk[family - kRed]) add(c[0], c[1], c[2]);
    }
};

void Log(const char *label) { QXLOG_NAMED(QXLOG_L1, label, "in: \n"); }

int Clamp8(int v) { return std::clamp(v, 0, 255); }

}  // namespace

/* ---- Helpers -------------------------------------------------------------- */

int32_t AutoColorDropout_Color2Gray(uint8_t *dst, const uint8_t *src, int32_t wR, int32_t wG, int32_t wB,
                                    NIDATA *pNi) {
    // Page size and layout come from the input record, not from arguments, so the destination must
    // hold Pixel * Line bytes in rows packed without padding.
    const uint32_t P = pNi->InImage.Pixel, L = pNi->InImage.Line;
    const int filter = pNi->OutImage.Gray.ColorFilter;
    QXLOG(QXLOG_L1, "In: filter=%d, lines=%d, pixels=%d\n", filter, static_cast<int>(L), static_cast<int>(P));
    // Gray input is copied row by row, which strips the row padding. This branch is tested before
    // the null check, so an 8-bit page with a null pointer returns 0 and leaves the output size
    // unset.
    if (pNi->InImage.BitsPerPixel == 8) {
        if (dst != nullptr && src != nullptr) {
            // A recorded row length smaller than the pixel count is raised to the pixel count, so
            // rows never overlap in the source.
            const size_t stride = std::max<size_t>(pNi->InImage.BytesPerLine, P);
            for (uint32_t y = 0; y < L; ++y) memmove(dst + static_cast<size_t>(y) * P, src + y * stride, P);
            pNi->OutImage.ImageHeight = L;
            pNi->OutImage.ImageWidth = P;
        }
        QXLOG(QXLOG_L1, "Out: Success - 8 bit input so bypass\n");
        return 0;
    }
    if (dst == nullptr || src == nullptr) return ERR_BADVALUE;
    const CDLayout l = cdColorLayout(pNi);
    const int sum = wR + wG + wB;
    // Filter 2 reads the second channel, 3 the third, and any other value the first. The choice
    // also serves weights that add up to zero, which would otherwise divide by zero.
    const int ch = filter == 2 ? 1 : filter == 3 ? 2 : 0;
    for (uint32_t y = 0; y < L; ++y) {
        const uint8_t *s = src + y * l.stride + l.off;
        uint8_t *d = dst + static_cast<size_t>(y) * P;
        for (uint32_t x = 0; x < P; ++x, s += l.bpp) {
            // A non-zero colour filter takes precedence over the weights. With filter 0 and
            // weights 1, 0, 0 the weighted mean is simply the first channel.
            if (filter != 0 || sum == 0) d[x] = s[ch];
            else d[x] = static_cast<uint8_t>((s[0] * wR + s[1] * wG + s[2] * wB) / sum);
        }
    }
    pNi->OutImage.ImageHeight = L;
    pNi->OutImage.ImageWidth = P;
    QXLOG(QXLOG_L1, "Out: Success\n");
    return 0;
}

namespace {

// The first and the last column holding content, from both halves; bounds
// too close together (or none) give the whole width.
template <typename IsContent>
void SimpleBounds(int32_t width, int32_t height, int32_t *pLeft, int32_t *pRight, IsContent content) {
    // The left search covers columns 0 to half - 1 and the right search the rest, so neither can
    // cross the middle. The starting values leave right below left, which means that a page with
    // no content falls into the full-width case below.
    const int half = width / 2;
    int left = half, right = half - 1;
    for (int x = 0; x < half; ++x) {
        bool any = false;
        // The column scan stops at the first content pixel, so a full column is read only where
        // there is nothing to find.
        for (int y = 0; y < height && !any; ++y) any = content(x, y);
        if (any) {
            left = x;
            break;
        }
    }
    for (int x = width - 1; x >= half; --x) {
        bool any = false;
        for (int y = 0; y < height && !any; ++y) any = content(x, y);
        if (any) {
            right = x;
            break;
        }
    }
    // At width 300 the bounds must lie at least 75 apart: 20 and 280 are kept, while 100 and 160
    // become 0 and 299. This keeps a small mark from shrinking the range in which the paper colour
    // is measured.
    if (right <= left || right - left < width / 4) {
        left = 0;
        right = width - 1;
    }
    *pLeft = left;
    *pRight = std::max(right, 0);
}

}  // namespace

// Finds the horizontal bounds on a packed image of three bytes per pixel. A pixel is content as
// soon as one channel leaves the band around the recorded background level; the resolution and
// status arguments are ignored.
int32_t AutoColorDropout_SimpleCrop(const uint8_t *img, int32_t width, int32_t height, uint16_t res, int32_t *pLeft,
                                    int32_t *pRight, const NIDATA *pNi, int64_t *pStatus) {
    (void)res;
    (void)pStatus;
    QXLOG(QXLOG_L1, "==> in: \n");
    const int b = pNi->InImage.BackgroundColor;
    // With background 200 the paper band is 166 to 234, because both limits themselves count as
    // content. From 220 upwards the upper limit is 255, so a channel at 255 is content for any
    // background.
    const int lo = std::max(b - 35, 0), hi = b < 221 ? b + 35 : 255;
    SimpleBounds(width, height, pLeft, pRight, [&](int x, int y) {
        const uint8_t *p = img + (static_cast<size_t>(y) * width + x) * 3;
        for (int k = 0; k < 3; ++k)
            if (p[k] <= lo || p[k] >= hi) return true;
        return false;
    });
    QXLOG(QXLOG_L1, "<== out: \n");
    return 0;
}

// Same search on a one-byte plane where 255 means paper. The caller must first raise the paper
// pixels to 255, as the entry does for the infrared plane, otherwise nearly every column counts as
// content.
int32_t AutoColorDropout_SimpleCropGray(const uint8_t *img, int32_t width, int32_t height, uint16_t res,
                                        int32_t *pLeft, int32_t *pRight) {
    (void)res;
    QXLOG_NAMED(QXLOG_L1, "AutoColorDropout_SimpleCrop", "==> in: \n");
    SimpleBounds(width, height, pLeft, pRight,
                 [&](int x, int y) { return img[static_cast<size_t>(y) * width + x] < 255; });
    QXLOG_NAMED(QXLOG_L1, "AutoColorDropout_SimpleCrop", "<== out: \n");
    return 0;
}

// A pixel stays dark only if both drops left it below 245, and then the lighter value wins: 40 and
// 90 give 90, 40 and 250 give 255. What either drop removed is therefore gone from the merge. The
// start index lets it finish a row that the SSE2 kernel began.
void colordrop::MergeGrayRowScalar(const uint8_t *a, const uint8_t *b, uint8_t *o, size_t i0, size_t n) {
    for (size_t i = i0; i < n; ++i) o[i] = (a[i] < 245 && b[i] < 245) ? std::max(a[i], b[i]) : 255;
}

// Treats the whole image as one run of width * height pixels, so all three images must be packed
// without row padding. The output may be the same block as the first input, which MergedOutput
// relies on for a third and fourth image. An empty size or missing output block is not an error
// and returns 0.
int32_t AutoColorDropout_MergeGray(const uint8_t *a, int32_t width, int32_t height, const uint8_t *b, uint8_t **ppOut,
                                   int64_t *pStatus) {
    (void)pStatus;
    if (width < 1 || height < 1 || ppOut == nullptr || *ppOut == nullptr) return 0;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    uint8_t *o = *ppOut;
    // The kernel returns the index of the first pixel it did not handle, and the scalar loop goes
    // on from there; without SSE2 it starts at 0 and does all the work.
    const size_t i0 = qxCpuHas(QXCpu::SSE2) ? colordrop::MergeGrayRowSse2(a, b, o, n) : 0;
    colordrop::MergeGrayRowScalar(a, b, o, i0, n);
    return 0;
}

/* ---- Stage pieces, each checked on its own -------------------------------- */

ACDThreshold acdMapDropThreshold(uint8_t t, int32_t nMode) {
    // Splits the user's threshold into the value stored in the record, the level for the dynamic
    // threshold and the internal value for the drop. Raising the threshold lowers the dynamic
    // level, from 30 at 0 through 20 at 10 to 1 at 20, while the internal value climbs from 0 to
    // 15. Mode 1 ignores the user's value and uses the settings of 10.
    ACDThreshold r{};
    r.dropThreshold = t;
    if (nMode == 1 || t == 10) {
        r.dropThreshold = 10;
        r.dynamicLevel = 20;
        r.internal = 10;
        if (nMode != 1) r.dropThreshold = t;
    } else if (t <= 9) {
        // Threshold 4 gives dynamic level 26 and internal value 4.
        r.dynamicLevel = 30 - t;
        r.internal = t;
    } else if (t <= 20) {
        r.dynamicLevel = 41 - 2 * t;
        // Above 10 the internal value grows at less than half speed: 11 gives 11, and 20 gives 11
        // + 4 = 15. The dynamic level falls by 2 per step instead, from 19 to 1.
        r.internal = 11 + static_cast<int32_t>((t - 11) * 0.45);
    } else {
        // Values above 20 are treated as 20, and the capped value is what goes back into the
        // record.
        r.dropThreshold = 20;
        r.dynamicLevel = 1;
        r.internal = 15;
    }
    return r;
}

// Picks one whole-number divisor for both directions, so the proportions are kept up to rounding.
// A page of 2480 by 3508 has k = 8 and becomes 310 by 438.
ACDScale acdAnalysisScale(int32_t width, int32_t height) {
    ACDScale s{};
    s.k = std::min(width, height) / 300;
    // A page under 300 pixels on its shorter side is analysed at its own size; without this the
    // divisions below would be by zero.
    if (s.k == 0) s.k = 1;
    // Divisors of 21 and more are replaced by 10, so very large pages keep a larger analysis
    // image: 6300 pixels on the shorter side give 630.
    if (s.k > 20) s.k = 10;
    s.sW = std::max(width / s.k, 1);
    s.sH = std::max(height / s.k, 1);
    return s;
}

// Expresses the paper colour as two chroma values centred on 128, on the same scale as LCC[1] and
// LCC[2] of the detected colours. Paper (230, 210, 150) has d1 = 80 and d2 = 40, hence C1 = 168,
// C2 = 138 and slope 4. A gray paper sits at 128, 128.
ACDBackground acdBackground(int32_t r, int32_t g, int32_t b) {
    ACDBackground bg{r, g, b, 128, 128, 0.0};
    const int d1 = r - b, d2 = 2 * g - r - b;
    bg.C1 = (d1 >> 1) + 128;
    bg.C2 = (d2 >> 2) + 128;
    // The slope is the size of the ratio (C1 - 128) / (C2 - 128), computed before rounding. A zero
    // d2 needs its own case to avoid the division.
    bg.slope = d2 == 0 ? std::fabs(2.0 * d1) : std::fabs(2.0 * d1 / d2);
    return bg;
}

// Scale factor with 10 fraction bits that maps the range 0 to T onto the full gray range; T = 200
// gives 1305. A T of zero or less yields 0, and acdStretch then returns white without using it.
int32_t acdStretchGain(int32_t T) { return T > 0 ? static_cast<int32_t>(255.0 / T * 1024) : 0; }

// Everything brighter than T turns white and the rest is spread below it. With T = 200 and gain
// 1305, 200 gives 255, 100 gives 255 - 127 = 128, and 0 gives 1, because the gain was rounded
// down.
uint8_t acdStretch(int32_t v, int32_t T, int32_t gain) {
    if (T <= 0 || v > T) return 255;
    return static_cast<uint8_t>(Clamp8(255 - (((T - v) * gain) >> 10)));
}

// Looks upwards from level 128 for the gap after the dark part of the histogram. If bins 140 to
// 149 are the first ten in a row with fewer than 10 pixels, the result is 149, the last of them.
// Without such a gap it is the first bin under 20 pixels, or 0 if there is none.
int32_t acdIRThreshold(const uint32_t hist[256]) {
    if (hist[128] < 10) return 128;
    int first = 0, run = 0;
    for (int i = 128; i < 256; ++i) {
        if (first == 0 && hist[i] < 20) first = i;
        if (i >= 129) {
            // The counter restarts at any bin with 10 or more pixels, so the gap has to be
            // unbroken.
            run = hist[i] < 10 ? run + 1 : 0;
            if (run >= 10) return i;
        }
    }
    return first;
}

/* ---- Drop-colour lists ---------------------------------------------------------- */

namespace {

struct Detected {
    BGPColorEntry e[16];
    int64_t count = 0;
};

bool NeutralBg(const ACDBackground &bg) {
    return std::abs(bg.R - bg.G) <= 20 && std::abs(bg.R - bg.B) <= 20 && std::abs(bg.G - bg.B) <= 20;
}

// Returns 1, 2 or 3 when red, green or blue exceeds both other channels by more than 20, otherwise
// 0. Adding 2 gives the family number, which ClassColours uses to find inks of the paper's own
// family. Paper (230, 210, 150) is not neutral but still gives 0, since red leads green by exactly
// 20.
int BgKind(const ACDBackground &bg) {
    if (NeutralBg(bg)) return 0;
    if (bg.R > bg.G + 20 && bg.R > bg.B + 20) return 1;
    if (bg.G > bg.R + 20 && bg.G > bg.B + 20) return 2;
    if (bg.B > bg.R + 20 && bg.B > bg.G + 20) return 3;
    return 0;
}

// Turns a colour into the gray of its mean and marks it as type 2. The chroma and ratio are set to
// match, so ClassColours sends it to its near-gray branch and keeps the type, and SelectFamily
// finds no dominant channel in it. LCC[0] is left as it was.
void Neutralise(BGPColorEntry &e) {
    e.lFeatureType = 2;
    e.lC1C2Ratio = 100;
    e.LCC[1] = e.LCC[2] = 128;
    const uint8_t m = static_cast<uint8_t>((e.RGB[0] + e.RGB[1] + e.RGB[2]) / 3);
    e.RGB[0] = e.RGB[1] = e.RGB[2] = m;
}

// Distance from black to the line through the paper colour and the colour.
bool LineNearBlack(const BGPColorEntry &e, const ACDBackground &bg) {
    const double Dx = e.RGB[0] - bg.R, Dy = e.RGB[1] - bg.G, Dz = e.RGB[2] - bg.B;
    const double dd = Dx * Dx + Dy * Dy + Dz * Dz;
    if (dd == 0) return true;   // the colour is the paper
    // Projects the origin onto the line; P is then the point of the line closest to black, and its
    // length the distance sought.
    const double s = (bg.R * Dx + bg.G * Dy + bg.B * Dz) / dd;
    const double Px = bg.R - s * Dx, Py = bg.G - s * Dy, Pz = bg.B - s * Dz;
    const double len = std::sqrt(Px * Px + Py * Py + Pz * Pz);
    // The line runs through black itself, so there is no direction to normalise. Paper (200, 180,
    // 120) with colour (100, 90, 60) ends here: s is -2 and P is zero, which makes the colour a
    // darker shade of the paper.
    if (!(len > 1e-9)) return true;
    const int ux = static_cast<int>(-1024.0 * Px / len), uy = static_cast<int>(-1024.0 * Py / len),
              uz = static_cast<int>(-1024.0 * Pz / len);
    const int d = (ux * bg.R + uy * bg.G + uz * bg.B) >> 10;
    // The unit vector points from P towards black, so this product is about minus the distance;
    // lines passing closer than 30 levels count.
    return std::abs(d) < 30;
}

bool PairwiseWithin(const uint8_t *c, int lim, bool strict) {
    const int a = std::abs(c[0] - c[1]), b = std::abs(c[0] - c[2]), d = std::abs(c[1] - c[2]);
    return strict ? (a < lim && b < lim && d < lim) : (a <= lim && b <= lim && d <= lim);
}

// Neutralises the detections that are shades of a coloured paper; returns the
// background kind to use in the classing.
int NeutralisePaperShades(Detected &det, const ACDBackground &bg, int widen) {
    int kind = BgKind(bg);
    // On neutral paper nothing is neutralised, so gray writing and coloured inks reach the
    // classing unchanged.
    if (NeutralBg(bg)) return kind;
    const int levels[3] = {bg.R, bg.G, bg.B};
    int below = 0;
    for (int v : levels) below += v < 150;
    // Paper with two or more channels under 150 is strongly coloured and gets the stricter tests.
    // With exactly one such channel, it must also lie more than 50 below both others: (240, 220,
    // 100) qualifies, (170, 165, 140) does not.
    bool strict = below >= 2;
    if (below == 1)
        for (int i = 0; i < 3; ++i)
            if (levels[i] < 150) strict = levels[i] + 50 < levels[(i + 1) % 3] && levels[i] + 50 < levels[(i + 2) % 3];
    for (int64_t i = 0; i < det.count; ++i) {
        BGPColorEntry &e = det.e[i];
        const int64_t C1 = e.LCC[1], C2 = e.LCC[2];
        // Tests whether the paper's chroma falls inside the range recorded for the detected
        // colour, widened on each side by the caller's margin.
        const bool inRange = bg.C1 >= e.lLCCRangeL[1] - widen && bg.C1 <= e.lLCCRangeH[1] + widen &&
                             bg.C2 >= e.lLCCRangeL[2] - widen && bg.C2 <= e.lLCCRangeH[2] + widen;
        bool n;
        if (strict) {
            // On strongly coloured paper a dark colour has three ways to count as a shade: a
            // chroma slope within 2 of the paper's with channels at most 49 apart, the unwidened
            // range, or the line test. Lighter colours must pass the line test.
            if (e.LCC[0] < 126) {
                const double q = C2 == 128 ? std::fabs(static_cast<double>(C1 - 128))
                                           : std::fabs(static_cast<double>(C1 - 128) / static_cast<double>(C2 - 128));
                const bool rangeOnly = bg.C1 >= e.lLCCRangeL[1] && bg.C1 <= e.lLCCRangeH[1] &&
                                       bg.C2 >= e.lLCCRangeL[2] && bg.C2 <= e.lLCCRangeH[2];
                n = (bg.slope - 2 < q && q < bg.slope + 2 && PairwiseWithin(e.RGB, 49, false)) || rangeOnly ||
                    LineNearBlack(e, bg);
            } else {
                n = LineNearBlack(e, bg);
            }
        } else {
            n = inRange || LineNearBlack(e, bg);
        }
        if (n) Neutralise(e);
    }
    // Kind 4 lies outside 1 to 3, so ClassColours will not neutralise a whole family just because
    // it matches the paper; the shades were already picked out one by one here.
    if (strict) kind = 4;
    return kind;
}

struct Classing {
    int firstKind = 0;
    int64_t sum[3] = {0, 0, 0};
    int maskValue = 254;
    int firstOther = -1;   // index of the first colour of kind 6
};

// Gives each detected colour its final type in place and gathers what the choice of family needs:
// the amount per family, the first droppable colour and the mask value. It has to run after
// NeutralisePaperShades, whose type 2 it preserves.
Classing ClassColours(Detected &det, const ACDBackground &bg, int bgKind) {
    Classing c;
    bool haveMark = false;
    int64_t otherAmount = 0;
    for (int64_t i = 0; i < det.count; ++i) {
        BGPColorEntry &e = det.e[i];
        const int64_t amount = e.lRegionSizeRatio;
        // Ends the loop rather than skipping the entry, so the entries behind it keep the type
        // they came with and add nothing to the sums.
        if (amount < 2) break;
        const int R = e.RGB[0], G = e.RGB[1], B = e.RGB[2];
        const int64_t C1 = e.LCC[1], C2 = e.LCC[2];
        bool branch2 = false;
        // Near-gray branch: both chroma values lie close to 128 and the ratio close to 100.
        if (C1 >= 121 && C1 <= 145 && C2 >= 121 && C2 <= 145 && e.lC1C2Ratio >= 93 && e.lC1C2Ratio <= 109) {
            const bool nearBg = std::abs(R - bg.R) <= 20 && std::abs(G - bg.G) <= 20 && std::abs(B - bg.B) <= 20;
            // The first light, nearly gray colour that covers less than 80 and differs from the
            // paper supplies the mask value. Later candidates are ignored, and without one the
            // value stays 254.
            if (!haveMark && amount < 80 && !nearBg && G > 159 && PairwiseWithin(e.RGB, 20, false)) {
                c.maskValue = static_cast<int>(e.lIndex);
                haveMark = true;
            }
            if (PairwiseWithin(e.RGB, 20, true)) {
                e.lFeatureType = e.lFeatureType == 2 ? 2 : 0;
            } else {
                int fam, ch;
                // The strongest channel decides the family if it reaches 60; darker colours become
                // type 0. Ties between red and green go to red, ties between green and blue to
                // green.
                if (B > R && B > G) fam = kBlue, ch = B;
                else if (G > R && G >= B) fam = kGreen, ch = G;
                else fam = kRed, ch = R;
                e.lFeatureType = ch >= 60 ? fam : 0;
            }
        } else {
            branch2 = true;
            int kind;
            // The order of these tests matters, because the green and blue ranges overlap: C1 =
            // 100 with C2 = 140 fits both and is green as long as G is at least 60.
            if (R >= 60 && C1 >= 143 && C1 <= 250 && C2 >= 16 && C2 <= 130) kind = kRed;
            else if (G >= 60 && C1 >= 83 && C1 <= 210 && C2 >= 136 && C2 <= 194) kind = kGreen;
            else if (B >= 60 && C1 >= 1 && C1 <= 118 && C2 >= 47 && C2 <= 143) kind = kBlue;
            else if (R <= 59 && G < 80 && B < 80) kind = static_cast<int>(e.lFeatureType);
            else kind = kOther;
            // An ink of the same family as the coloured paper cannot be told from it by hue, so it
            // is treated as paper and kept out of the sums.
            if (bgKind >= 1 && bgKind <= 3 && kind == bgKind + 2) {
                Neutralise(e);
                kind = 2;
            }
            e.lFeatureType = kind;
        }
        const int kind = static_cast<int>(e.lFeatureType);
        if (kind >= kRed && kind <= kBlue) c.sum[kind - kRed] += amount;
        if (kind >= kRed && kind <= kOther) {
            if (c.firstKind == 0) {
                c.firstKind = kind;
                if (kind == kOther) {
                    c.firstOther = static_cast<int>(i);
                    otherAmount = amount;
                }
            } else if (c.firstKind == kOther && branch2 && kind != kOther && amount > otherAmount - 5) {
                c.firstKind = kind;
            }
        }
    }
    return c;
}

// Colours of one family for the drop; false when the ink table had to serve.
bool SelectFamily(const Detected &det, int family, ColorList *list) {
    const int ch = family - kRed;
    list->count = 0;
    for (int64_t i = 0; i < det.count && list->count < 5; ++i) {
        const BGPColorEntry &e = det.e[i];
        if (e.lFeatureType == family && e.RGB[ch] > 79 && e.lRegionSizeRatio > 1) list->add(e.RGB[0], e.RGB[1], e.RGB[2]);
    }
    if (list->count == 0)
        for (int64_t i = 0; i < det.count && list->count < 5; ++i) {
            const BGPColorEntry &e = det.e[i];
            const int c = e.RGB[ch], o1 = e.RGB[(ch + 1) % 3], o2 = e.RGB[(ch + 2) % 3];
            const bool own = e.lFeatureType == family && c >= 60 && e.lRegionSizeRatio >= 2;
            // Also accepts a colour classed elsewhere if the family's channel is the largest and
            // leads at least one other by 21. For red, (150, 140, 120) is taken: it leads green by
            // 10 but blue by 30. Neutralised colours have equal channels and never pass.
            const bool dominant = e.lFeatureType != family && c > o1 && c > o2 && (c - o1 >= 21 || c - o2 >= 21);
            if (own || dominant) list->add(e.RGB[0], e.RGB[1], e.RGB[2]);
        }
    if (list->count == 0) {
        list->ink(family);
        return false;
    }
    return true;
}

/* ---- Drop and output -------------------------------------------------------------- */

struct Run {
    // The pointers are borrowed: the page, the record and the output block belong to the caller of
    // the entry and must outlive the Run.
    const uint8_t *src;
    int32_t W, H;
    uint16_t usR;
    int32_t filter;
    int32_t internal;
    NIDATA *pNi;
    int64_t *pStatus;
    ACDBackground bg;
    uint8_t *out;
};

// Runs one drop into the given block. The callee gets the address of the local pointer, so the
// caller's own pointer cannot change. A result of 1 means no colour was left to drop, which
// CallerColours answers with Fallback and the entry with ERR_NODATA.
int32_t Drop(Run &r, const uint8_t *mask, int maskValue, ColorList list, const uint8_t keep[3], uint8_t *target) {
    return DoDropColor(r.src, r.W, r.H, r.usR, r.filter, mask, maskValue, list.rec, list.count, r.bg.R, r.bg.G, r.bg.B,
                       keep[0], keep[1], keep[2], r.internal, &target, 0, 0, r.pNi, r.pStatus);
}

// Describes the gray intermediate in the record for the dynamic threshold.
void DescribeGray(NIDATA *pNi, int32_t W) {
    // From here on the record no longer describes the colour page, so any drop or colour-to-gray
    // conversion of the source has to be finished. Pixel and Line stay as they are.
    pNi->InImage.BitsPerPixel = 8;
    pNi->InImage.ScanMode = QX_MODE_GRAY;
    pNi->InImage.Channels = 1;
    pNi->InImage.BytesPerLine = static_cast<uint32_t>(W);
    pNi->OutImage.BW.Mode = 1;
    // Rounds down to whole bytes: a width of 2483 gives 310 bytes, so the last 3 columns have no
    // place in the 1-bit rows.
    pNi->OutImage.BW.BytesPerLine = static_cast<uint16_t>(W / 8);
}

int32_t ThresholdMerged(Run &r, const uint8_t *merged, bool fixedFallback);

// Gray drop images merged; the output is the merge (gray) or its dynamic
// threshold (1-bit).
int32_t MergedOutput(Run &r, uint8_t *images[], int n, bool fixedFallback) {
    // Needs at least one image and reads OutMode from the record, so callers must have put the
    // 1-bit mode back after their drops.
    const size_t N = static_cast<size_t>(r.W) * static_cast<size_t>(r.H);
    const bool bw = r.pNi->OutImage.OutMode == 1;
    QXBlock inter;
    uint8_t *merged = r.out;
    if (bw) {
        // The 1-bit output block has room for W / 8 bytes a row, far too little for a gray merge,
        // which therefore gets a block of its own.
        if (!inter.take(N)) return ERR_LOWMEMORY;
        merged = inter.get();
    }
    // The first pair merges straight into the output, later images in place.
    if (n == 1) memcpy(merged, images[0], N);
    for (int k = 1; k < n; ++k)
        AutoColorDropout_MergeGray(k == 1 ? images[0] : merged, r.W, r.H, images[k], &merged, r.pStatus);
    return bw ? ThresholdMerged(r, merged, fixedFallback) : 0;
}

// The merge of the drop images thresholded into the 1-bit output.
int32_t ThresholdMerged(Run &r, const uint8_t *merged, bool fixedFallback) {
    DescribeGray(r.pNi, r.W);
    // The dynamic threshold reads the gray description just written; calling it first would make
    // it take the merge for a colour page.
    const int32_t e = DoScanEye(r.out, merged, r.pNi, r.pNi->InImage.Line, r.pStatus, 0);
    if (e != 0) {
        // The caller's-colours path accepts a fixed threshold at 128 when the dynamic one fails;
        // the double drop reports the error instead.
        if (!fixedFallback) return e;
        Gray2BW(r.out, merged, r.H, r.W, r.pNi->OutImage.BW.BytesPerLine, 128, 255);
        // The fixed conversion path sets the size itself, with the width cut to a multiple of 8.
        r.pNi->OutImage.ImageWidth = 8u * r.pNi->OutImage.BW.BytesPerLine;
        r.pNi->OutImage.ImageHeight = static_cast<uint32_t>(r.H);
        return 0;
    }
    DebugSaveImage(0, merged, r.W, r.H, r.W, QX_MODE_GRAY, r.usR, r.usR, "AutoColorDropout_beforeDynamic.tif");
    DebugSaveImage(0, r.out, r.pNi->OutImage.BW.BytesPerLine * 8, r.H, r.pNi->OutImage.BW.BytesPerLine, QX_MODE_BW,
                   r.usR, r.usR, "AutoColorDropout_afterDynamic.tif");
    return 0;
}

// Drops with keep colour (0, 0, 0) into two gray drop images, merged: both
// drops in one pass when DoDropColorPair applies, else one after the other.
int32_t DoubleDrop(Run &r, const uint8_t *mask, int maskValue, const ColorList &measured, const ColorList &second) {
    const size_t N = static_cast<size_t>(r.W) * static_cast<size_t>(r.H);
    const bool bw = r.pNi->OutImage.OutMode == 1;
    const uint8_t black[3] = {0, 0, 0};
    {
        QXBlock inter;
        uint8_t *merged = r.out;
        // This block lives in an inner scope so that it is released before the two full-size
        // images of the slower path are taken.
        if (bw && !inter.take(N)) return ERR_LOWMEMORY;
        if (bw) merged = inter.get();
        // Both drop routines are run in gray mode even for a 1-bit result, since the merge works
        // on gray levels. The mode is put back straight after the call, before the result is
        // looked at, so an early return cannot leave the record in gray mode.
        if (bw) r.pNi->OutImage.OutMode = 2;
        // For gray output the pair writes straight into the final block. If it declines, that
        // block is written in full by the merge further down.
        const bool paired = DoDropColorPair(r.src, r.W, r.H, r.filter, mask, maskValue, measured.rec, measured.count,
                                            second.rec, second.count, r.bg.R, r.bg.G, r.bg.B, black[0], black[1],
                                            black[2], r.internal, merged, r.pNi);
        if (bw) r.pNi->OutImage.OutMode = 1;
        if (paired) return bw ? ThresholdMerged(r, merged, false) : 0;
    }
    QXBlock img0(N), img1(N);
    if (!img0.ok() || !img1.ok()) return ERR_LOWMEMORY;
    if (bw) r.pNi->OutImage.OutMode = 2;
    int32_t e = Drop(r, mask, maskValue, measured, black, img0.get());
    if (bw) r.pNi->OutImage.OutMode = 1;
    if (e != 0) return e;
    DebugSaveImage(0, img0.get(), r.W, r.H, r.W, QX_MODE_GRAY, r.usR, r.usR, "AutoColorDropout_ucpDropImage0.tif");
    if (bw) r.pNi->OutImage.OutMode = 2;
    e = Drop(r, mask, maskValue, second, black, img1.get());
    if (bw) r.pNi->OutImage.OutMode = 1;
    if (e != 0) return e;
    DebugSaveImage(0, img1.get(), r.W, r.H, r.W, QX_MODE_GRAY, r.usR, r.usR, "AutoColorDropout_ucpDropImage1.tif");
    uint8_t *imgs[2] = {img0.get(), img1.get()};
    return MergedOutput(r, imgs, 2, false);
}

// Pages without a droppable colour: the paper whitened and the content
// stretched to the full range.
int32_t Fallback(Run &r, const uint8_t *analysis, const ACDScale &sc) {
    NIDATA *pNi = r.pNi;
    pNi->OutImage.Gray.ColorFilter = 0;
    {
        QXBlock small(qxMulSize(sc.sW, sc.sH));
        if (!small.ok()) return ERR_LOWMEMORY;
        // Works on a copy of the record, because the reduced image has its own size and row length
        // while the full page is still to be converted with the real one.
        NIDATA a = *pNi;
        a.InImage.Pixel = static_cast<uint32_t>(sc.sW);
        a.InImage.Line = static_cast<uint32_t>(sc.sH);
        a.InImage.BitsPerPixel = 24;
        a.InImage.ScanMode = QX_MODE_RGB;
        a.InImage.BytesPerLine = static_cast<uint32_t>(sc.sW) * 3;
        const int32_t e = cdColor2Gray(small.get(), analysis, &a);
        if (e != 0) return e;
        std::array<uint32_t, 256> hist{};
        for (size_t i = 0; i < small.size(); ++i) ++hist[small.get()[i]];
        // The histogram goes to the log only; the stretch point comes from the paper colour.
        const int peak = std::max({r.bg.R, r.bg.G, r.bg.B});
        for (int v = peak; v >= 0; --v)
            QXLOG(QXLOG_L1, "GrayLevelHistogram[%d]=%d in: \n", v, static_cast<int>(hist[static_cast<size_t>(v)]));
        QXLOG(QXLOG_L1, "THPoint=%d in: \n", peak);
    }
    // The brightest paper channel less 20 is the white point: paper (230, 225, 200) gives 210, and
    // every gray above it becomes 255. A peak of 20 or less makes the whole page white.
    const int T = std::max({r.bg.R, r.bg.G, r.bg.B}) - 20;
    QXLOG(QXLOG_L1, "THPoint=background_peak-20=%d in: \n", T);
    const int32_t g = acdStretchGain(T);
    pNi->OutImage.ImageWidth = static_cast<uint32_t>(r.W);
    pNi->OutImage.ImageHeight = static_cast<uint32_t>(r.H);
    const size_t N = static_cast<size_t>(r.W) * static_cast<size_t>(r.H);
    QXBlock gray(N);
    if (!gray.ok()) return ERR_LOWMEMORY;
    const int32_t e = cdColor2Gray(gray.get(), r.src, pNi);
    if (e != 0) return e;
    DebugSaveImage(0, gray.get(), r.W, r.H, r.W, QX_MODE_GRAY, r.usR, r.usR, "AutoColorDropout_TempImage.tif");
    uint8_t *stretched = r.out;
    QXBlock inter;
    const bool bw = pNi->OutImage.OutMode == 1;
    if (bw) {
        Log("5");
        if (!inter.take(N)) return ERR_LOWMEMORY;
        stretched = inter.get();
    }
    for (size_t i = 0; i < N; ++i) {
        stretched[i] = acdStretch(gray.get()[i], T, g);
    }
    // For gray output the stretch has already written the final block.
    if (!bw) return 0;
    // Must follow the conversion of the colour page above, which still needed the original input
    // description.
    DescribeGray(pNi, r.W);
    QXLOG(QXLOG_L1, "THPoint=%d in: \n", T);
    DebugSaveImage(0, stretched, r.W, r.H, r.W, QX_MODE_GRAY, r.usR, r.usR, "AutoColorDropout_ucpTempImg2.tif");
    const int32_t se = DoScanEye(r.out, stretched, pNi, pNi->InImage.Line, r.pStatus, 0);
    // A failed dynamic threshold is replaced by a fixed one at 128, so this path still delivers a
    // page and returns 0.
    if (se != 0) {
        Gray2BW(r.out, stretched, r.H, r.W, pNi->OutImage.BW.BytesPerLine, 128, 255);
        pNi->OutImage.ImageWidth = 8u * pNi->OutImage.BW.BytesPerLine;
        pNi->OutImage.ImageHeight = static_cast<uint32_t>(r.H);
    }
    DebugSaveImage(0, r.out, pNi->OutImage.BW.BytesPerLine * 8, r.H, pNi->OutImage.BW.BytesPerLine, QX_MODE_BW, r.usR,
                   r.usR, "AutoColorDropout_ucppDesImg.tif");
    QXLOG_NAMED(QXLOG_L1, "6", "in: %d\n", se);
    return 0;
}

// Uses the chroma ranges and test order of ClassColours' second branch. (192, 59, 40) has C1 = 204
// and C2 = 99 and is red. A neutralised colour has 128 for both, matches no range and becomes
// kOther.
int FamilyOf(const uint8_t *c) {
    const int C1 = ((c[0] - c[2]) >> 1) + 128, C2 = ((2 * c[1] - c[0] - c[2]) >> 2) + 128;
    if (c[0] >= 60 && C1 >= 143 && C1 <= 250 && C2 >= 16 && C2 <= 130) return kRed;
    if (c[1] >= 60 && C1 >= 83 && C1 <= 210 && C2 >= 136 && C2 <= 194) return kGreen;
    if (c[2] >= 60 && C1 >= 1 && C1 <= 118 && C2 >= 47 && C2 <= 143) return kBlue;
    return kOther;
}

// Colour filter 4: the caller's colours, one drop per family, merged.
int32_t CallerColours(Run &r, const uint8_t *input, int32_t nMode, const uint8_t *analysis, const ACDScale &sc) {
    // Stores the default threshold in both halves of the record; the drops below still use the
    // internal value mapped earlier from the caller's setting.
    r.pNi->OutImage.BW.DropThreshold = 10;
    r.pNi->OutImage.Gray.DropThreshold = 10;
    Log("1");
    // The list holds five triples (15 bytes): no more are read.
    uint8_t given[5][3];
    int n = 0;
    for (int i = 0; i < 5 && input != nullptr; ++i) {
        const uint8_t *c = input + 3 * i;
        // An all-white triple ends the list, so colours after it are not used.
        if (c[0] == 255 && c[1] == 255 && c[2] == 255) break;
        memcpy(given[n++], c, 3);
    }
    // With no colour given, white alone stands in, so there is one family to drop and the normal
    // path can run.
    if (n == 0) {
        given[0][0] = given[0][1] = given[0][2] = 255;
        n = 1;
    }
    Log("2");
    ColorList fam[4];
    for (int i = 0; i < n; ++i) {
        QXLOG(QXLOG_L1, " Input Color=(%d, %d, %d)\n", given[i][0], given[i][1], given[i][2]);
        // A colour on the paper's own line counts as paper.
        BGPColorEntry e{};
        memcpy(e.RGB, given[i], 3);
        e.LCC[1] = ((given[i][0] - given[i][2]) >> 1) + 128;
        e.LCC[2] = ((2 * given[i][1] - given[i][0] - given[i][2]) >> 2) + 128;
        // A given colour has no measured range, so 11 levels either side of its chroma serve as
        // one. LCC[0] stays 0, which makes strongly coloured paper always apply the tests for dark
        // colours.
        e.lLCCRangeL[1] = e.LCC[1] - 11;
        e.lLCCRangeH[1] = e.LCC[1] + 11;
        e.lLCCRangeL[2] = e.LCC[2] - 11;
        e.lLCCRangeH[2] = e.LCC[2] + 11;
        Detected one;
        one.e[0] = e;
        one.count = 1;
        NeutralisePaperShades(one, r.bg, 0);
        const int f = FamilyOf(one.e[0].RGB);
        fam[f - kRed].add(one.e[0].RGB[0], one.e[0].RGB[1], one.e[0].RGB[2]);
    }
    Log("3");
    const size_t N = static_cast<size_t>(r.W) * static_cast<size_t>(r.H);
    // All drop images must stay alive until the merge, so the blocks sit outside the loop; there
    // can be one for each of the four families.
    QXBlock imgs[4];
    uint8_t *ptrs[4];
    int made = 0;
    const bool bw = r.pNi->OutImage.OutMode == 1;
    for (int f = 0; f < 4; ++f) {
        if (fam[f].count == 0) continue;
        ColorList list = fam[f];
        // In mode 0 the fixed inks fill the places the caller's colours leave free: two given reds
        // are followed by the first three red inks. The kOther list has no ink table.
        if (nMode == 0 && f < 3)
            for (const auto &c : kInk[f]) list.add(c[0], c[1], c[2]);
        if (!imgs[made].take(N)) return ERR_LOWMEMORY;
        if (bw) r.pNi->OutImage.OutMode = 2;
        DebugSaveImage(0, r.src, r.W, r.H, r.pNi->InImage.BytesPerLine, QX_MODE_RGB, r.usR, r.usR,
                       "AutoColorDropout_ucpSrcImg.tif");
        const int32_t e = Drop(r, nullptr, 254, list, kKeep[f], imgs[made].get());
        if (bw) r.pNi->OutImage.OutMode = 1;
        Log("10");
        // One family with nothing to drop sends the whole page to Fallback, and images already
        // made are discarded. The mode was restored above because Fallback reads it.
        if (e == 1) return Fallback(r, analysis, sc);
        if (e != 0) return e;
        DebugSaveImage(0, imgs[made].get(), r.W, r.H, r.W, QX_MODE_GRAY, r.usR, r.usR, "AutoColorDropout_ucpDropImage.tif");
        ptrs[made] = imgs[made].get();
        ++made;
    }
    Log("4");
    if (made == 0) return Fallback(r, analysis, sc);
    const int32_t e = MergedOutput(r, ptrs, made, true);
    Log("7");
    Log("8");
    return e;
}

}  // namespace

/* ---- Entry -------------------------------------------------------------------------- */

int32_t AutoColorDropout_Main(const uint8_t *ucpSrcImg, int32_t iW, int32_t iH, const uint8_t *ucpIRImg,
                              int32_t lBytesPerLine, int32_t iW2, int32_t iH2, uint16_t usR, int32_t nColorFilter,
                              int32_t nMode, const uint8_t *ucpInputColor, uint8_t **ucppDesImg, uint32_t *plOutWidth,
                              uint32_t *plOutHeight, NIDATA *pNi, int64_t *pStatus) {
    (void)lBytesPerLine;
    (void)iW2;
    (void)iH2;
    // Time stamps for the stage durations logged at the end.
    uint64_t ts[7] = {};
    QXLOG(QXLOG_L1, "in: \n");
    GetTickCountMs(&ts[0]);
    if (pNi == nullptr || ucpSrcImg == nullptr || ucppDesImg == nullptr || plOutWidth == nullptr ||
        plOutHeight == nullptr)
        return ERR_BADVALUE;
    pNi->OutImage.BW.Threshold = 128;
    // The argument is checked for its range; the filter that steers the work is read from the
    // record below, from the gray or the 1-bit settings.
    if (nColorFilter < 1 || nColorFilter > 5) return ERR_NOTSUPPORT;
    const uint16_t outMode = pNi->OutImage.OutMode;
    const uint8_t gAdv = pNi->OutImage.Gray.AdvDrop;
    // Bit 0 together with bit 2, 3 or 4 asks for the plain red, green or blue channel, without any
    // drop. If several are set, red comes before green and green before blue: 0x0D gives red.
    if (outMode == 2 && ((gAdv & 0x05) == 0x05 || (gAdv & 0x09) == 0x09 || (gAdv & 0x11) == 0x11)) {
        int w[3] = {1, 0, 0};
        const char *name = "AutoColorDropout_Get_R_channelonly.tif";
        if ((gAdv & 0x05) != 0x05) {
            if ((gAdv & 0x09) == 0x09) w[0] = 0, w[1] = 1, name = "AutoColorDropout_Get_G_channelonly.tif";
            else w[0] = 0, w[2] = 1, name = "AutoColorDropout_Get_B_channelonly.tif";
        }
        QXBlock own;
        if (*ucppDesImg == nullptr) {
            // On this path the new block is handed to the caller before the conversion, so the
            // caller owns it whatever the result.
            if (!own.take(qxMulSize(std::max(iW, 0), std::max(iH, 0)), QXBlock::kCaller)) return ERR_LOWMEMORY;
            *ucppDesImg = static_cast<uint8_t *>(own.release());
        }
        const int32_t e = AutoColorDropout_Color2Gray(*ucppDesImg, ucpSrcImg, w[0], w[1], w[2], pNi);
        DebugSaveImage(0, *ucppDesImg, iW, iH, iW, QX_MODE_GRAY, usR, usR, name);
        pNi->OutImage.ImageWidth = static_cast<uint32_t>(std::max(iW, 0));
        pNi->OutImage.ImageHeight = static_cast<uint32_t>(std::max(iH, 0));
        pNi->OutImage.OutMode = 2;
        QXLOG(QXLOG_L1, "out: \n");
        return e;
    }
    uint8_t dropT;
    uint8_t filter;
    std::optional<size_t> outBytes;
    if (outMode == 2) {
        dropT = pNi->OutImage.Gray.DropThreshold;
        filter = pNi->OutImage.Gray.ColorFilter;
        outBytes = qxMulSize(std::max(iW, 0), std::max(iH, 0));
    } else if (outMode == 1) {
        // Whole bytes per row, rounded down; the output block is sized from it, so it has to be
        // set first.
        pNi->OutImage.BW.BytesPerLine = static_cast<uint16_t>(std::max(iW, 0) / 8);
        dropT = pNi->OutImage.BW.DropThreshold;
        filter = pNi->OutImage.BW.ColorFilter;
        outBytes = qxMulSize(pNi->OutImage.BW.BytesPerLine, std::max(iH, 0));
    } else {
        return ERR_NOTSUPPORT;
    }
    // An output block this call takes is released again on every failure; a
    // block the caller passed stays the caller's. Every path writes each
    // output byte (as it must for a caller's block), so it is taken unfilled.
    QXBlock own;
    if (*ucppDesImg == nullptr) {
        if (!own.take(outBytes, QXBlock::kCaller, QXBlock::kUnfilled)) return ERR_LOWMEMORY;
    }
    // The caller's pointer stays null until the very end when the block is taken here, so a failed
    // call leaves nothing to free.
    uint8_t *out = own.ok() ? own.get() : *ucppDesImg;
    const ACDThreshold th = acdMapDropThreshold(dropT, nMode);
    uint8_t &dropByte = outMode == 2 ? pNi->OutImage.Gray.DropThreshold : pNi->OutImage.BW.DropThreshold;
    // The record receives the mapped threshold in place of the one the caller set.
    dropByte = th.dropThreshold;
    pNi->OutImage.BW.DynamicLevel = static_cast<int8_t>(th.dynamicLevel);
    // The callers pass the addresses of OutImage.ImageWidth and ImageHeight:
    // the record carries the size from here on, and the dynamic threshold
    // engine rewrites it for 1-bit output; the final size goes back through
    // the two pointers at the end.
    *plOutWidth = static_cast<uint32_t>(std::max(iW, 0));
    *plOutHeight = static_cast<uint32_t>(std::max(iH, 0));
    pNi->OutImage.ImageWidth = *plOutWidth;
    pNi->OutImage.ImageHeight = *plOutHeight;
    if (iW <= 0 || iH <= 0) return ERR_ILLEGALINPUTBUFFER;
    QXLOG(QXLOG_L1, "iH=%d iW=%d in: \n", iH, iW);
    QXLOG(QXLOG_L1, "usR=%d in: \n", usR);

    // Analysis image, infrared plane, bounds and paper colour.
    const ACDScale sc = acdAnalysisScale(iW, iH);
    QXLOG(QXLOG_L1, "i50dpiH=%d i50dpiW=%d in: \n", sc.sH, sc.sW);
    const CDLayout lay = cdColorLayout(pNi);
    QXBlock ana(qxMulSize(sc.sW, sc.sH, lay.bpp));
    if (!ana.ok()) return ERR_LOWMEMORY;
    uint8_t *anaP = ana.get();
    // Reduces the page to packed RGB rows of sW * 3 bytes, the layout that SimpleCrop and the
    // paper measurement index by.
    int32_t e = QXScaling(ucpSrcImg, iW, iH, static_cast<int32_t>(lay.stride), pNi->InImage.ScanMode & 0x7F, &anaP,
                          sc.sW, sc.sH, sc.sW * 3, QX_MODE_RGB, static_cast<int32_t>(lay.bpp * 8), 3);
    if (e != 0) return e;
    DebugSaveImage(0, anaP, sc.sW, sc.sH, sc.sW * 3, QX_MODE_RGB, 50, 50, "AutoColorDropout_ScalingImg.tif");
    QXBlock irs;
    if (ucpIRImg != nullptr) {
        if (!irs.take(qxMulSize(sc.sW, sc.sH))) return ERR_LOWMEMORY;
        uint8_t *irP = irs.get();
        e = QXScaling(ucpIRImg, iW, iH, iW, QX_MODE_GRAY, &irP, sc.sW, sc.sH, sc.sW, QX_MODE_RGB, 8, 3);
        if (e != 0) return e;
        DebugSaveImage(0, irP, sc.sW, sc.sH, sc.sW, QX_MODE_GRAY, 50, 50, "AutoColorDropout_ScalingImg_IR.tif");
    }
    QXLOG(QXLOG_L1, "pNi->OutImage.AutoCrop=%d ,mode=%d  in: \n", pNi->OutImage.AutoCrop, filter);
    // Without a crop or an infrared plane the paper colour is measured over the full width.
    int32_t left = 0, right = sc.sW - 1;
    if ((pNi->OutImage.AutoCrop & QX_AUTOCROP_CROP) && filter == 4) {
        AutoColorDropout_SimpleCrop(anaP, sc.sW, sc.sH, usR, &left, &right, pNi, pStatus);
        QXLOG(QXLOG_L1, "It's preview mode and custom mode!!\n");
    }
    if (irs.ok()) {
        uint8_t *irP = irs.get();
        uint32_t hist[256] = {};
        for (size_t i = 0; i < irs.size(); ++i) ++hist[irP[i]];
        const int TH = acdIRThreshold(hist);
        // Raises paper pixels to 255, as SimpleCropGray expects, and leaves darker content
        // unchanged.
        for (size_t i = 0; i < irs.size(); ++i)
            if (irP[i] > TH) irP[i] = 255;
        DebugSaveImage(0, irP, sc.sW, sc.sH, sc.sW, QX_MODE_GRAY, 50, 50, "AutoColorDropout_ucpScalingImg_IR_Binary.tif");
        // Overwrites the bounds found on the colour image, so the infrared plane has the last word
        // when there is one.
        AutoColorDropout_SimpleCropGray(irP, sc.sW, sc.sH, usR, &left, &right);
        QXLOG(QXLOG_L1, "It's preview mode and custom mode!!\n");
    }
    QXLOG(QXLOG_L1, "OutRange_XStr=%d ,OutRange_XEnd=%d  , pNi->InImage.BackgroundColor=%d in: \n", left, right,
          pNi->InImage.BackgroundColor);
    QXLOG(QXLOG_L1, "BackGround_R_temp=%d ,BackGround_G_temp=%d  ,BackGround_B_temp=%d in: \n", 0, 0, 0);
    QXLOG(QXLOG_L1, "BackGround_R=%d ,BackGround_G=%d  ,BackGround_B=%d in: \n", 0, 0, 0);
    int32_t bR = 0, bG = 0, bB = 0;
    e = GetChannelHistogramWidths(anaP, sc.sW, sc.sH, &bR, &bG, &bB, left, right, irs.ok() ? irs.get() : nullptr,
                                  irs.ok() ? 1 : 0);
    // No pixel left outside the infrared mask: measured without it.
    if (e == 0 && irs.ok() && (bR == -10000 || bG == -10000 || bB == -10000))
        e = GetChannelHistogramWidths(anaP, sc.sW, sc.sH, &bR, &bG, &bB, left, right, nullptr, 0);
    if (e != 0) return ERR_NODATA;
    QXLOG(QXLOG_L1, "BackGround_R_temp=%d ,BackGround_G_temp=%d  ,BackGround_B_temp=%d in: \n", bR, bG, bB);
    // Brings the results into 0 to 255, which also turns a channel still at the -10000 marker into
    // 0.
    bR = Clamp8(bR), bG = Clamp8(bG), bB = Clamp8(bB);
    QXLOG(QXLOG_L1, "BackGround_R=%d ,BackGround_G=%d  ,BackGround_B=%d in: \n", bR, bG, bB);
    irs.reset();
    GetTickCountMs(&ts[1]);

    Run run{ucpSrcImg, iW, iH, usR, filter, th.internal, pNi, pStatus, acdBackground(bR, bG, bB), out};
    int32_t result = 0;
    if (filter == 4) {
        GetTickCountMs(&ts[2]);
        result = CallerColours(run, ucpInputColor, nMode, anaP, sc);
    } else if (filter >= 1 && filter <= 5) {
        const bool fast = nMode != 0;
        // Fast mode for a fixed family skips the detection and drops the ink table in one pass,
        // with no foreground mask.
        if (fast && filter <= 3) {
            ColorList list;
            list.ink(filter + 2);
            GetTickCountMs(&ts[2]);
            result = Drop(run, nullptr, 254, list, kKeep[filter - 1], out);
        } else {
            // The detection writes the whole foreground mask of a page of
            // the record's geometry on every result it reports as success,
            // so that mask is taken unfilled.
            const size_t N = static_cast<size_t>(iW) * static_cast<size_t>(iH);
            const bool whole =
                pNi->InImage.Pixel == static_cast<uint32_t>(iW) && pNi->InImage.Line == static_cast<uint32_t>(iH);
            QXBlock mask(N, QXBlock::kInternal, whole ? QXBlock::kUnfilled : QXBlock::kZeroed);
            if (!mask.ok()) return ERR_LOWMEMORY;
            Detected det;
            const int mode = pNi->InImage.ScanMode & 0x7F;
            const int seq = mode == QX_MODE_RGB ? 1 : mode == QX_MODE_RGBA ? 2 : 5;
            e = bgpColorDetection(&det.count, filter == 5 ? 6 : 5, det.e, ucpSrcImg, pNi->InImage.BitsPerPixel, seq,
                                  static_cast<int32_t>(pNi->InImage.Pixel), static_cast<int32_t>(pNi->InImage.Line),
                                  static_cast<int32_t>(pNi->InImage.BytesPerLine), pNi->InImage.XRes, pNi->InImage.YRes,
                                  0, 100, 5, 1, filter == 5 ? nMode : 0, 128, static_cast<uint8_t>(th.internal), 20, 0,
                                  mask.get(), static_cast<int32_t>(pNi->InImage.Pixel), pStatus);
            if (e != 0) return filter == 3 ? ERR_NODATA : e;
            // Keeps the count within the 16 entries of the table, since the loops below trust it
            // as their limit.
            det.count = std::clamp<int64_t>(det.count, 0, 16);
            const int bgKind = NeutralisePaperShades(det, run.bg, 2);
            const Classing cls = ClassColours(det, run.bg, bgKind);
            GetTickCountMs(&ts[2]);
            // Automatic mode starts at 0, which is still there after the classing if no droppable
            // colour was found and then leads to Fallback.
            int family = filter <= 3 ? filter + 2 : 0;
            ColorList list;
            bool measured = true;
            if (filter == 5) {
                // firstOther is set whenever firstKind is kOther, so the index is valid here.
                if (cls.firstKind == kOther) {
                    const BGPColorEntry &o = det.e[cls.firstOther];
                    list.add(o.RGB[0], o.RGB[1], o.RGB[2]);
                    family = kOther;
                } else if (cls.firstKind >= kRed) {
                    family = cls.firstKind;
                    int64_t best = -1;
                    int bestFam = 0, ties = 0;
                    for (int f = 0; f < 3; ++f) {
                        if (cls.sum[f] > best) best = cls.sum[f], bestFam = f + kRed, ties = 1;
                        else if (cls.sum[f] == best) ++ties;
                    }
                    // A single largest sum decides the family. With red 40, green 40 and blue 5
                    // there is a tie, and the family of the first droppable colour stays.
                    if (ties == 1) family = bestFam;
                    measured = SelectFamily(det, family, &list);
                }
            } else {
                measured = SelectFamily(det, family, &list);
            }
            GetTickCountMs(&ts[3]);
            if (family == 0) {
                result = Fallback(run, anaP, sc);
            } else if (!measured || (fast && filter == 5)) {
                result = Drop(run, mask.get(), cls.maskValue, list, kKeep[family - kRed], out);
            } else {
                // Pairs the measured colours with the family's fixed inks, so the merge clears
                // what either list removes. Colours outside the three families have no table and
                // use their own list twice.
                ColorList second = list;
                if (family != kOther) second.ink(family);
                result = DoubleDrop(run, mask.get(), cls.maskValue, list, second);
            }
        }
    }
    GetTickCountMs(&ts[4]);
    GetTickCountMs(&ts[5]);
    GetTickCountMs(&ts[6]);
    WriteDebugLog(QXLOG_TIME, "", "", "\n\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t\n", static_cast<long>(ts[1] - ts[0]),
                  static_cast<long>(ts[2] - ts[1]), static_cast<long>(ts[3] - ts[2]), static_cast<long>(ts[4] - ts[3]),
                  static_cast<long>(ts[5] - ts[4]), static_cast<long>(ts[6] - ts[5]));
    // No colour left to drop once the paper colour is taken out is no
    // success: the caller gets no page.
    if (result == 1) result = ERR_NODATA;
    // Leaving here destroys the local block, so an output block taken by this call is freed on
    // failure.
    if (result != 0) return result;
    *plOutWidth = pNi->OutImage.ImageWidth;
    *plOutHeight = pNi->OutImage.ImageHeight;
    // Ownership passes to the caller at the last moment, after nothing can fail any more.
    if (own.ok()) *ucppDesImg = static_cast<uint8_t *>(own.release());
    return 0;
}
