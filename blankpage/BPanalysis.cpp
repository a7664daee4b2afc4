/*
 * BPanalysis.cpp - the image-analysis test of blank_page2 and blank_page_IR:
 * sensitivity settings, the coarse working image and its histograms, the
 * histogram peaks and the paper and background levels, and the order of
 * the later stages (BPedges: fill, margin, edge points; BPinfo: dark pages
 * and info areas).
 *
 * The working image is the page sampled every scale-th pixel (about 50 dpi
 * for pages of 600 pixels or more), so that everything but the final
 * structure measurement runs on a few hundred thousand pixels.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "blankpage/BPLib.h"
#include "core/COMImageProcess.h"
#include "core/QXBlock.h"

static constexpr const char kLogSource[] = "BPblankmain";

namespace {

// The prefix is joined to fmt by literal concatenation, so fmt has to be a string literal. The
// number in the log is that of the line where the macro is used.
#define BPLOG(level, fmt, ...) WriteDebugLog((level), "", "", "[%s:%d] " fmt, kLogSource, __LINE__, ##__VA_ARGS__)


// Owns a buffer that a scaling routine allocates through &p, so the early returns release it too.
// Copying is deleted because two owners would free the same pointer twice.
struct U8Copy {
    uint8_t *p = nullptr;
    U8Copy() = default;
    U8Copy(const U8Copy &) = delete;
    U8Copy &operator=(const U8Copy &) = delete;
    ~U8Copy() {
        if (p) FreeVectorU8(&p);
    }
};

// Clamping lets the peak rules look three bins to either side without bounds tests: at i = 1, i -
// 3 reads bin 0, and at i = 253, i + 3 reads bin 255.
inline int32_t Bin(const int32_t *h, int i) { return h[std::clamp(i, 0, 255)]; }

// Dark count (and light count) of a band histogram; the stop bin through `stop`.
void BandCounts(const int32_t *h, int64_t &dark, int64_t &light, int32_t &stop) {
    int32_t peak = 0;
    // The strict comparison keeps the lowest level when several share the highest count.
    for (int i = 1; i < 256; ++i)
        if (h[i] > h[peak]) peak = i;
    // Walks down from the peak through bins of 100 or more. The stop bin is the first one below
    // 100, or level 0 if there is none, and it is itself part of the dark count.
    int32_t v = peak;
    while (v > 0 && h[v] > 99) --v;
    stop = v;
    dark = 0;
    for (int i = 0; i <= v; ++i) dark += h[i];
    // Stays 0 when every bin from the peak up to 255 holds 100 or more; the light count is then
    // the whole histogram.
    int32_t first = 0;
    for (int i = peak; i < 256; ++i)
        if (h[i] < 100) {
            first = i;
            break;
        }
    light = 0;
    for (int i = first; i < 256; ++i) light += h[i];
}

// Flags a thin dark strip at the top or bottom of the working image. FillChoice fills the
// background whenever darkBand is set, whatever the peaks say.
void BandHistograms(BPAnalysis &a) {
    const int32_t W = a.W, H = a.H;
    const bool ir = a.ir != nullptr;
    // Without infrared, 29 columns are left out on each side. Below 59 columns the range is empty,
    // both dark counts are 0 and no band is flagged.
    const int32_t x0 = ir ? 0 : 29, x1 = ir ? W - 1 : W - 30;
    // Each band is 59 rows (0 to 58, and H - 59 to H - 1), clipped to the image; below 118 rows
    // the two overlap.
    const int32_t topEnd = std::min(58, H - 1), bottomStart = std::max(0, H - 59);
    for (int32_t y = 0; y <= topEnd; ++y)
        for (int32_t x = x0; x <= x1; ++x) ++a.top[a.work[static_cast<size_t>(y) * W + x]];
    for (int32_t y = bottomStart; y < H; ++y)
        for (int32_t x = x0; x <= x1; ++x) ++a.bottom[a.work[static_cast<size_t>(y) * W + x]];
    int64_t T, Tl, B, Bl;
    BandCounts(a.top, T, Tl, a.topStop);
    BandCounts(a.bottom, B, Bl, a.bottomStop);
    a.darkBand = a.darkBandTop = 0;
    // The larger of the two dark counts must stay under four full rows of pixels: at W = 400 a
    // count of 1599 sets the flag and 1600 does not. Equal counts set nothing.
    const int64_t four = 4 * static_cast<int64_t>(W);
    if (T < B) {
        // An infrared run also needs the top's light count and the bottom's dark count to be less
        // than 35% apart: 1000 and 700 differ by 0.30 and pass. The zero test protects the
        // division.
        if (!ir || (Tl != 0 && static_cast<double>(std::llabs(Tl - B)) / static_cast<double>(Tl) < 0.35)) a.darkBand = B < four;
    } else if (B < T) {
        if (!ir || (T != 0 && static_cast<double>(std::llabs(T - Bl)) / static_cast<double>(T) < 0.35)) {
            a.darkBand = T < four;
            a.darkBandTop = a.darkBand;
        }
    }
}

// Infrared working image and the mask it puts on the working image.
int InfraredMask(BPAnalysis &a) {
    U8Copy irWork;
    int32_t irW = 0, irH = 0;
    // The plane is sampled with the page's own scale, so that the same x and y mean the same spot
    // in both working images. This routine takes and returns height before width.
    if (!BPScaleGray(a.ir->image, a.ir->height, a.ir->width, &irWork.p, &irH, &irW, a.scale)) return 2;
    BPLOG(1, "in , new_width_IR= %d\n", irW);
    BPLOG(1, "in , new_height_IR= %d\n", irH);
    BPLOG(1, "in , UL_new_width_IR= %ld\n", static_cast<long>(irW));
    BPLOG(1, "in , UL_new_height_IR= %ld\n", static_cast<long>(irH));
    DebugSaveImage(0, irWork.p, irW, irH, irW, QX_MODE_GRAY, 50, 50, "blank_scale_IR.tif");
    const int64_t n = static_cast<int64_t>(irW) * irH;
    int32_t hist[256] = {};
    for (int64_t i = 0; i + 1 < n; ++i) ++hist[irWork.p[i]];
    const int32_t L = bpIRThreshold(hist, n);
    // Mapped by position, so a narrower working image (1-bit widths that are
    // not a multiple of 8) is not sheared.
    const int32_t w = std::min(irW, a.W), h = std::min(irH, a.H);
    // Pixels brighter than L in infrared turn white in the working image. Each image is indexed
    // with its own row width, and pixels outside the common area keep their value.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (irWork.p[static_cast<size_t>(y) * irW + x] > L) a.work[static_cast<size_t>(y) * a.W + x] = 255;
    DebugSaveImage(0, a.work, a.W, a.H, a.W, QX_MODE_GRAY, 50, 50, "blank_scale_Binary.tif");
    return kBPContinue;
}

}  // namespace

// A higher threshold lowers the gradient, edge and area limits, so fainter and smaller marks
// count. Lengths follow xres, while DensityScale follows the nominal resolution.
BPSensitivity bpSensitivity(double threshold, int32_t xres, int32_t resolution, int32_t width, int32_t height) {
    BPSensitivity s{};
    // Capping first is what lets the exact comparison with 100.0 below catch all larger values as
    // well.
    if (threshold > 100.0) threshold = 100.0;
    s.dpmm = xres / 25.4;
    // Both widths are cut down to whole pixels: 200 dpi gives 7.87 dots per mm, so MinWidth is 6
    // and Width10mm is 78.
    s.MinWidth = static_cast<int32_t>(s.dpmm * 0.8);
    s.Width10mm = static_cast<int32_t>(s.dpmm * 10);
    s.DensityScale = resolution < 301 ? 1000 : resolution <= 450 ? 2500 : resolution <= 600 ? 4000
                     : resolution <= 900 ? 9800 : 17000;
    // Widened to 64 bits before multiplying, so large pages do not overflow 32-bit arithmetic.
    const double wh = static_cast<double>(static_cast<int64_t>(width) * height);
    if (threshold <= 1.0) {
        s.GradientDiffTH = 30;
        s.ThresholdOfGradation = 70;
        s.MinDensity = 1;
        s.EdgeDiffTH = 35;
        s.AreaTH = static_cast<int64_t>(wh / 900.0);
    } else if (threshold == 100.0) {
        s.ThresholdOfGradation = 180;
        s.MinDensity = 0;
        s.AreaTH = 0;
        s.GradientDiffTH = 8;
        s.EdgeDiffTH = 1;
    } else {
        // Threshold 40 gives e = 40, hence GradientDiffTH 30 and EdgeDiffTH 35 (capped). Threshold
        // 90 gives e = 15, hence 8 (raised from 5) and 15.
        const int32_t e = static_cast<int32_t>((50.0 - threshold * 0.5) + 10.0);
        s.GradientDiffTH = std::clamp(e - 10, 8, 30);
        s.EdgeDiffTH = std::min(e, 35);
        if (threshold <= 30.0) {
            s.MinDensity = 1;
            // The share of the page falls linearly from about 1/900 at threshold 1, which meets
            // the branch above, to about 1/4500 at 30. A page of 1700 x 2200 goes from about 4155
            // to 831 pixels; above 30 the limit is 0.
            s.AreaTH = static_cast<int64_t>(wh * (0.001111111 - (threshold - 1.0) * 3.065134e-05));
        } else {
            s.MinDensity = 0;
            s.AreaTH = 0;
        }
        s.ThresholdOfGradation = threshold <= 10.0 ? 70 : threshold <= 20.0 ? 80 : threshold <= 30.0 ? 100
                                 : threshold <= 40.0 ? 130 : threshold <= 50.0 ? 160 : threshold <= 60.0 ? 170 : 180;
    }
    s.MaxEdgePoints = xres == 600 ? 5000 : 3000;
    return s;
}

int32_t bpScale(int32_t width, int32_t height, int32_t resolution) {
    // The page is sampled unless both sides are under 600: 2550 x 3300 at 300 dpi gives scale 6
    // and 425 x 550. The floor of 1 matters below 50 dpi, where the quotient is 0 and callers
    // divide by the scale.
    return width < 600 && height < 600 ? 1 : std::max(resolution / 50, 1);
}

int bpExtremeDecision(double threshold, uint64_t numInfo) {
    // The allowance shrinks as the threshold grows: 40 edge points are still blank at threshold 20
    // (limit 50) but not at 50 (limit 20).
    const uint64_t limit = threshold > 30.0 ? 20 : threshold > 10.0 ? 50 : 100;
    return numInfo <= limit ? 1 : 0;
}

int32_t bpIRThreshold(const int32_t *hist, int64_t n) {
    // With too few pixels, or hardly any at mid-level, there is no slope to follow and the middle
    // level is used.
    if (n < 2 || hist[128] < 10) return 128;
    // Looks upwards from 128 for a gap of ten neighbouring levels with counts below 10 and returns
    // the tenth: a gap that starts at 150 gives 159. Without such a gap the first level with a
    // count under 20 is used.
    int32_t remembered = -1, run = 0;
    for (int32_t v = 128; v < 256; ++v) {
        if (remembered < 0 && hist[v] < 20) remembered = v;
        if (v > 128 && hist[v] < 10) {
            if (++run == 10) return v;
        } else {
            run = 0;
        }
    }
    // 0 means that no level from 128 up was sparse; InfraredMask then whitens every pixel whose
    // infrared value is not 0.
    return remembered < 0 ? 0 : remembered;
}

// Overwrites h, so anything that needs the raw counts has to be taken before the call. bpLevels
// relies on the change and compares the capped black bin afterwards.
void bpFindPeaks(int32_t *h, BPPeaks &pk, bool irRules) {
    pk = BPPeaks{};
    // The black bin is put just below its neighbour, so it cannot win as an end peak later; the
    // floor keeps the count from going negative.
    if (h[0] - h[1] > 20000) h[0] = h[1] < 1 ? 0 : h[1] - 1;
    // Whatever the white bin held is dropped. Being equal to bin 254, it also keeps level 254 from
    // passing the spike test below.
    h[255] = h[254];
    // 255 stands for "no spike found"; bpLevels tests for it before trimming and before it uses
    // the level as the backing.
    pk.BackgroundPeak = 255;
    for (int i = 1; i <= 254; ++i)
        if (h[i] - h[i - 1] > 20000 && h[i] - h[i + 1] > 20000) {
            // The spike becomes the mean of its neighbours: 100, 50000, 300 turns into 100, 200,
            // 300. With several spikes the highest level is remembered.
            h[i] = (h[i - 1] + h[i + 1]) / 2;
            pk.BackgroundPeak = i;
        }
    BPLOG(1, "in , BackgroundPeak= %d\n", pk.BackgroundPeak);
    // Works in place: the two lower bins in each sum are already smoothed in the same pass, so a
    // separate output array would change the peaks. Bins 0, 1 and 253 to 255 are not rewritten.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 2; i <= 252; ++i) h[i] = (h[i - 2] + h[i - 1] + h[i] + h[i + 1] + h[i + 2]) / 5;
    int32_t top = 0;
    for (int i = 0; i < 256; ++i) top = std::max(top, h[i]);
    // A quarter of the highest count, at most 100: a maximum of 240 gives 60, one of 400 or more
    // gives 100. Small working images can thus still have peaks.
    pk.limit = std::min(top >> 2, 100);
    int32_t *levels[3] = {&pk.FirstPeakLevel, &pk.SecondPeakLevel, &pk.ThirdPeakLevel};
    int32_t *nums[3] = {&pk.FirstPeakNum, &pk.SecondPeakNum, &pk.ThirdPeakNum};
    // Ends at 253 because the rules read h[i + 2] directly.
    for (int i = 1; i <= 253; ++i) {
        bool peak;
        if (irRules) {
            peak = Bin(h, i - 1) >= Bin(h, i - 2) && h[i] >= h[i - 1] && h[i] >= h[i + 1] && h[i + 1] > h[i + 2] &&
                   h[i] > 100;
        } else {
            const bool c1 = Bin(h, i - 1) > Bin(h, i - 2) && h[i] >= h[i - 1] && h[i] > h[i + 1] && h[i + 1] > h[i + 2];
            // nMaxHistValue covers only the levels below i at this point, so this accepts a new
            // running maximum that also stands above the bins three away on both sides.
            const bool c2 = h[i] >= pk.nMaxHistValue && h[i] > Bin(h, i - 3) && h[i] > Bin(h, i + 3);
            peak = (c1 || c2) && h[i] > pk.limit;
        }
        if (peak) {
            // A candidate within 9 levels of a recorded peak is not counted again but still
            // overwrites the latest slot: hits at 200 and 203 leave one peak at 203. Level 0 marks
            // an empty slot. The infrared rules count every hit.
            bool near = false;
            if (!irRules)
                for (int s = 0; s < 3; ++s)
                    if (*levels[s] != 0 && std::abs(i - *levels[s]) <= 9) near = true;
            if (!near) ++pk.NumOfPeak;
            // Further peaks still raise NumOfPeak, but only the first three have slots.
            if (pk.NumOfPeak >= 1 && pk.NumOfPeak <= 3) {
                *levels[pk.NumOfPeak - 1] = i;
                *nums[pk.NumOfPeak - 1] = h[i];
            }
        }
        // The valley is the first level after a lone first peak where the counts have stopped
        // falling: no rise over the two steps before it and no fall over the two after. Once a
        // second peak is counted it can no longer be set here.
        if (pk.NumOfPeak == 1 && pk.ValleyLevel == 0 && Bin(h, i - 2) >= Bin(h, i - 1) && Bin(h, i - 1) >= h[i] &&
            h[i + 1] >= h[i] && !(h[i + 2] < h[i + 1]))
            pk.ValleyLevel = i;
        if (h[i] > pk.nMaxHistValue) {
            pk.nMaxHistValue = h[i];
            pk.nMaxHistIndex = i;
        }
    }
    // The end bins, recorded at level 1.
    auto endPeak = [&](int32_t count) {
        // The stored peaks move up one slot so that the levels stay in ascending order. If this is
        // the first peak, just the count and perhaps the maximum change.
        ++pk.NumOfPeak;
        if (pk.NumOfPeak == 2 || pk.NumOfPeak == 3) {
            if (pk.NumOfPeak == 3) {
                pk.ThirdPeakLevel = pk.SecondPeakLevel;
                pk.ThirdPeakNum = pk.SecondPeakNum;
            }
            pk.SecondPeakLevel = pk.FirstPeakLevel;
            pk.SecondPeakNum = pk.FirstPeakNum;
            pk.FirstPeakLevel = 1;
            pk.FirstPeakNum = count;
            // The old valley belonged to another pair of peaks; 0 makes ClassTest take the
            // midpoint of the new pair.
            pk.ValleyLevel = 0;
        }
        if (count > pk.nMaxHistValue) {
            pk.nMaxHistValue = count;
            pk.nMaxHistIndex = 1;
        }
    };
    if (h[1] > h[0] && h[1] > h[2] && h[1] > (irRules ? 100 : pk.limit))
        endPeak(h[1]);
    else if (h[0] > h[1] && h[0] > h[2] && h[0] > pk.limit)
        endPeak(h[0]);
}

void bpMergePeaks(BPPeaks &pk, int32_t background) {
    // The count test also protects the division by SecondPeakNum below.
    if (pk.NumOfPeak != 3 || pk.SecondPeakNum == 0) return;
    bool merge = false;
    // On a black background two dark peaks count as one if both lie below 20, or if both lie below
    // 40 and the first is at least seven times as high. For 7000 and 1000 the whole-number
    // quotient is 6000 / 1000 = 6, which is enough.
    if (background == 0)
        merge = pk.SecondPeakLevel < 40 &&
                ((pk.FirstPeakLevel < 40 && std::abs(pk.FirstPeakNum - pk.SecondPeakNum) / pk.SecondPeakNum >= 6) ||
                 (pk.FirstPeakLevel < 20 && pk.SecondPeakLevel < 20));
    else if (background == 255)
        merge = pk.SecondPeakLevel >= 129 && pk.FirstPeakLevel >= 129;
    if (!merge) return;
    pk.ValleyLevel = pk.SecondPeakLevel + 20;
    // The higher of the two merged peaks survives as the first; the third then moves down to
    // second place.
    if (pk.FirstPeakNum <= pk.SecondPeakNum) {
        pk.FirstPeakLevel = pk.SecondPeakLevel;
        pk.FirstPeakNum = pk.SecondPeakNum;
    }
    // Has to run before SecondPeakLevel is replaced. A fixed step of 20 could pass the third peak:
    // with peaks at 200 and 210 the valley becomes 205 instead of 220.
    if (background == 255 && pk.ThirdPeakLevel < pk.SecondPeakLevel + 20)
        pk.ValleyLevel = (pk.SecondPeakLevel + pk.ThirdPeakLevel) / 2;
    pk.SecondPeakLevel = pk.ThirdPeakLevel;
    pk.SecondPeakNum = pk.ThirdPeakNum;
    pk.NumOfPeak = 2;
}

void bpClosingLines(const BPAnalysis &a, int result) {
    WriteDebugLog(1, "", "", "[%s:%d] %s out \n", kLogSource, __LINE__, "blank_page");
    const uint64_t t = bpNowMs();
    WriteDebugLog(QXLOG_TIME, "", "", "\t%ld\t%ld\t\n", static_cast<long>(t >= a.startMs ? t - a.startMs : 0),
                  static_cast<long>(result));
}

int bpBlankExit(const BPAnalysis &a) {
    // Dumps the page as it was handed in, not the working image, so a blank decision can be
    // checked against the input. Returning 1 lets a stage end with this call.
    bpBlankInputDump(a.image, a.width, a.height, a.bytesPerLine, a.bits, a.resolution, a.counter);
    return 1;
}

namespace {

// Class test of a two-peak page: which peak is the paper, and the frame flag.
int ClassTest(BPAnalysis &a) {
    // Sorts the rows into dark and light by one column near the centre, then reads the paper from
    // the classes at the page's ends and from how often they change. Needs H of at least 1.
    BPPeaks &pk = a.pk;
    const int32_t W = a.W, H = a.H;
    QXBlock cls(static_cast<size_t>(H));
    if (!cls.ok()) return 2;
    const int32_t first = pk.FirstPeakLevel, second = pk.SecondPeakLevel;
    if (pk.ValleyLevel == 0) pk.ValleyLevel = (first + second) / 2;
    BPLOG(1, "in , ValleyLevel= %d\n", pk.ValleyLevel);
    // With a very dark first peak, a valley this low would sit on its flank. For peaks at 0 and
    // 255 a valley of 20 is moved to 127.
    if (first < 20 && pk.ValleyLevel < 35) {
        pk.ValleyLevel = (first + second) / 2;
        BPLOG(1, "in , ValleyLevel= %d\n", pk.ValleyLevel);
    }
    const int32_t V = pk.ValleyLevel;
    // Two columns, 10 and 20 pixels right of the centre, clamped for narrow images; the second
    // confirms what the first shows.
    const int32_t c = std::min(W / 2 + 10, W - 1), c2 = std::min(W / 2 + 20, W - 1);
    uint8_t *k = cls.get();
    int32_t Kd = 0, Kl = 0, transitions = 0, crossings = 0;
    for (int32_t y = 0; y < H; ++y) {
        const uint8_t *row = a.work + static_cast<size_t>(y) * W;
        k[y] = row[c] < V ? 1 : 2;
        (k[y] == 1 ? Kd : Kl)++;
        if (y >= 1) {
            if (k[y] != k[y - 1]) ++transitions;
            const int32_t p = row[c2], q = a.work[static_cast<size_t>(y - 1) * W + c2];
            // Both comparisons are strict, so a step to or from exactly V is no crossing here,
            // though it can be a transition in the first column.
            if ((p > V && q < V) || (p < V && q > V)) ++crossings;
        }
    }
    auto rowsAre = [&](uint8_t v) {
        // The three outermost rows at each end; the clamp repeats rows when H is below 3.
        const int32_t r[6] = {0, 1, 2, H - 1, H - 2, H - 3};
        for (int32_t y : r)
            if (k[std::clamp(y, 0, H - 1)] != v) return false;
        return true;
    };
    const bool ir = a.ir != nullptr;
    const int32_t bg = a.background;
    bool paperFirst;
    // When set, the paper's own class is the one seen at both the top and the bottom, so there is
    // no backing visible there.
    int32_t frame = 0;
    if (a.extremes) {
        // On an extreme page the majority decides: more dark rows than light ones make the darker
        // peak the paper. A tie goes to the lighter one.
        paperFirst = Kl < Kd;
    } else if (rowsAre(1)) {
        // Dark ends, at least 21 light rows and exactly two changes in both columns mean one light
        // sheet lying on a dark backing. The mirrored case is tested for light ends below.
        if (Kl >= 21 && transitions == 2 && crossings == 2) {
            paperFirst = false;
        } else if (bg == 0) {
            paperFirst = first >= 50;
            frame = paperFirst;
        } else if (bg == 255) {
            paperFirst = first < 141 || (!ir && pk.SecondPeakNum < 2001);
            frame = paperFirst;
        } else {
            paperFirst = true;
            frame = 1;
        }
    } else if (rowsAre(2)) {
        if (Kd >= 21 && transitions == 2 && crossings == 2) {
            paperFirst = true;
        } else if (bg == 255) {
            if (first < 141 || (!ir && pk.SecondPeakNum < 2001)) {
                paperFirst = false;
                frame = 1;
            } else {
                // The darker peak is the paper unless the dark rows are both the minority and
                // fewer than 20: 5 dark and 500 light rows select the lighter peak.
                paperFirst = !(Kd < Kl && Kd < 20);
            }
        } else {
            paperFirst = false;
            frame = 1;
        }
    } else {
        paperFirst = Kl < Kd;
    }
    a.PaperLevel = paperFirst ? first : second;
    a.BackLevel = paperFirst ? second : first;
    a.frame = frame;
    pk.NumOfPeak = 2;
    return kBPContinue;
}

// Fills when the backing found is on the same side of 128 as the configured background. On a light
// background, paper that reaches both ends (frame) prevents the fill.
int FillChoice(const BPAnalysis &a) {
    BPLOG(1, "PaperLevel = %d\n", a.PaperLevel);
    BPLOG(1, "BackLevel = %d\n", a.BackLevel);
    BPLOG(1, "ValleyLevel = %d\n", a.pk.ValleyLevel);
    if (a.darkBand) return kBPFill;
    const bool L = a.background >= 128, B = a.BackLevel < 128, F = a.frame != 0, C2 = a.pk.NumOfPeak == 2;
    if (L && !B) return F ? kBPNoFill : kBPFill;
    if (L && B) return kBPNoFill;
    if (!L && B) return !F ? kBPFill : (C2 ? kBPFill : kBPNoFill);
    return kBPNoFill;
}

}  // namespace

// Settles the paper and backing levels and returns a fill choice, kBPUncropped, or a final 2 or
// -4000. The peak search, merge, trim and black-bin step each use what the one before left in pk.
int bpLevels(BPAnalysis &a) {
    BPPeaks &pk = a.pk;
    const bool ir = a.ir != nullptr;
    const int32_t bg = a.background;
    if (a.isAfterGQ) {
        pk = BPPeaks{};
        pk.BackgroundPeak = 255;
        // Near the background's own end of the scale, so a light background counts everything
        // under 250 as dark. The 20 for a dark background is replaced by the midpoint in
        // ClassTest.
        pk.ValleyLevel = bg >= 128 ? 250 : 20;
        WriteDebugLog(QXLOG_TIME, "", "", "Peak = %ld\t\n", 2L);
        pk.FirstPeakLevel = 0;
        pk.SecondPeakLevel = 255;
        pk.SecondPeakNum = 0;
        pk.NumOfPeak = 2;
        a.extremes = 1;
        a.PaperLevel = 0;
        a.BackLevel = 0;
        if (ClassTest(a) == 2) return 2;
        return FillChoice(a);
    }
    bpFindPeaks(a.hist, pk, ir);
    a.PaperLevel = pk.NumOfPeak == 1 ? pk.FirstPeakLevel : 0;
    a.BackLevel = 0;
    if (pk.NumOfPeak == 0) {
        // Without a peak the page can be judged only if more than half of its pixels are at the
        // extreme levels; it then passes as a two-peak page with peaks at 0 and 255.
        if (static_cast<double>(a.extreme) > 0.5 * static_cast<double>(a.nSize)) {
            a.extremes = 1;
            pk.NumOfPeak = 2;
            pk.SecondPeakLevel = 255;
            pk.ValleyLevel = bg >= 128 ? 250 : 20;
            a.BackLevel = bg >= 128 ? 255 : 0;
        } else {
            return -4000;
        }
    }
    // Leaves before the merge and the trim, so the whole working image goes on to the edge-point
    // scan.
    if (ir && a.ir->noneCropped) {
        WriteDebugLog(QXLOG_TIME, "", "", "Peak = %ld\t\n", static_cast<long>(pk.NumOfPeak));
        a.PaperLevel = 0;
        return kBPUncropped;
    }
    bpMergePeaks(pk, bg);
    BPLOG(1, "in , FirstPeakLevel= %d\n", pk.FirstPeakLevel);
    BPLOG(1, "in , SecondPeakLevel= %d\n", pk.SecondPeakLevel);
    BPLOG(1, "in , ThirdPeakLevel= %d\n", pk.ThirdPeakLevel);
    BPLOG(1, "in , FirstPeakNum= %d\n", pk.FirstPeakNum);
    BPLOG(1, "in , SecondPeakNum= %d\n", pk.SecondPeakNum);
    BPLOG(1, "in , ThirdPeakNum= %d\n", pk.ThirdPeakNum);
    BPLOG(1, "in , ValleyLevel= %d\n", pk.ValleyLevel);
    BPLOG(1, "in , nMaxHistValue= %d\n", pk.nMaxHistValue);
    BPLOG(1, "in , nMaxHistIndex= %d\n", pk.nMaxHistIndex);
    BPLOG(1, "in , NumOfPeak= %d\n", pk.NumOfPeak);
    // Bottom trim: rows of the flattened spike's level.
    BPLOG(1, "in , new_height= %d\n", a.H);
    if (pk.BackgroundPeak != 255) {
        for (int32_t y = a.H - 1; y >= 0; --y) {
            const uint8_t *row = a.work + static_cast<size_t>(y) * a.W;
            int64_t sum = 0;
            for (int32_t x = 0; x < a.W; ++x) sum += row[x];
            // Rows whose whole-number mean equals the spike's level are taken off the bottom. With
            // H = 100 and rows 95 to 99 matching, the scan stops at y = 94 and H becomes 93. If
            // the last row differs, or all rows match, H stays.
            if (sum / a.W != pk.BackgroundPeak) {
                if (y != a.H - 1) a.H = y - 1;
                break;
            }
        }
        BPLOG(1, "in , new_height= %d\n", a.H);
        // A stop at row 0 or 1 leaves no rows, and the later stages need at least one.
        if (a.H < 1) return -4000;
    } else {
        BPLOG(1, "in , new_height= %d\n", a.H);
    }
    // A black bin above half the highest count becomes a peak at level 0 in front of the others. A
    // single-peak page thereby gets two peaks and goes through ClassTest.
    if (a.hist[0] > pk.nMaxHistValue / 2) {
        ++pk.NumOfPeak;
        pk.SecondPeakLevel = pk.FirstPeakLevel;
        pk.SecondPeakNum = pk.FirstPeakNum;
        pk.FirstPeakLevel = 0;
        pk.ValleyLevel = 0;
        pk.BackgroundPeak = 0;
    }
    WriteDebugLog(QXLOG_TIME, "", "", "Peak = %ld\t\n", static_cast<long>(pk.NumOfPeak));
    if (pk.NumOfPeak == 2) {
        if (ClassTest(a) == 2) return 2;
        return FillChoice(a);
    }
    // One peak plus a flattened spike at least 21 levels away: the spike is taken as the backing.
    // A spike at 10 and a peak at 200 give first 10, second 200 and valley 11.
    if (pk.NumOfPeak == 1 && pk.BackgroundPeak != 255 && std::abs(pk.FirstPeakLevel - pk.BackgroundPeak) >= 21) {
        a.PaperLevel = pk.FirstPeakLevel;
        a.BackLevel = pk.BackgroundPeak;
        if (pk.BackgroundPeak < pk.FirstPeakLevel) {
            pk.ValleyLevel = pk.BackgroundPeak + 1;
            pk.SecondPeakLevel = pk.FirstPeakLevel;
            pk.FirstPeakLevel = pk.BackgroundPeak;
        } else {
            pk.ValleyLevel = pk.BackgroundPeak - 1;
            pk.SecondPeakLevel = pk.BackgroundPeak;
        }
        a.frame = 0;
        return FillChoice(a);
    }
    if (a.extremes || a.darkBand) return FillChoice(a);
    return kBPNoFill;
}

// Returns 1 for blank, 0 for not blank, 2 when memory runs out or the page is too large, and -4000
// when it cannot be judged. The stages share `a`, and each may end the analysis by returning
// something other than kBPContinue.
int bpImageAnalysis(const char *func, const uint8_t *image, int32_t bytesPerLine, int32_t width, int32_t height,
                    int32_t resolution, int32_t bits, double threshold, NIDATA *pNi, int32_t counter,
                    const BPInfrared *ir) {
    QXBlock edgeTable(qxMulSize(kBPRecords, 7, sizeof(int32_t)));
    QXBlock areaTable(qxMulSize(kBPRecords, 7, sizeof(int32_t)));
    if (!edgeTable.ok() || !areaTable.ok()) return 2;
    // The zeroed record matters: the histograms are counted up from it, and frame, extremes and
    // the band flags are set on some paths only.
    BPAnalysis a{};
    a.image = image;
    a.bytesPerLine = bytesPerLine;
    a.width = width;
    a.height = height;
    a.resolution = resolution;
    a.bits = bits;
    a.scanMode = pNi->InImage.ScanMode;
    a.threshold = threshold;
    a.pNi = pNi;
    a.func = func;
    a.counter = counter;
    a.ir = ir;
    a.edges = edgeTable.get<int32_t>();
    a.areas = areaTable.get<int32_t>();
    a.background = pNi->InImage.BackgroundColor;
    WriteDebugLog(1, "", "", "[%s:%d] %s in , resolution= %d, width= %d, height= %d\n", kLogSource, __LINE__, "5",
                  resolution, width, height);
    a.s = bpSensitivity(threshold, pNi->InImage.XRes, resolution, width, height);
    BPLOG(1, "in , pNi->InImage.XRes= %d, MinWidth= %d, Width10mm= %d\n", pNi->InImage.XRes, a.s.MinWidth,
          a.s.Width10mm);
    BPLOG(1, "in , AreaTH= %d\n ThresholdOfGradation= %d\n", static_cast<int>(a.s.AreaTH), a.s.ThresholdOfGradation);
    a.startMs = bpNowMs();
    WriteDebugLog(1, "", "", "[%s:%d] %s in \n", kLogSource, __LINE__, "blank_page(new)");
    WriteDebugLog(QXLOG_TIME, "", "", "Blackground Color=%ld \n", static_cast<long>(a.background));

    a.scale = bpScale(width, height, resolution);
    const int32_t w1 = width / a.scale, h1 = height / a.scale;
    // A sixteenth of the longer side of the working image: 425 x 550 gives 34.
    a.clusterDist = std::max(w1 >> 4, h1 >> 4);
    BPLOG(1, "in , resolution= %d\n", resolution);
    BPLOG(1, "in , scale= %d\n", a.scale);
    BPLOG(1, "in , new_width1= %d\n", w1);
    BPLOG(1, "in , new_height1= %d\n", h1);
    BPLOG(1, "in , W_dif8= %d\n", w1 >> 4);
    BPLOG(1, "in , H_dif8= %d\n", h1 >> 4);
    BPLOG(1, "in , UL_new_width1= %ld\n", static_cast<long>(w1));
    BPLOG(1, "in , UL_new_height1= %ld\n", static_cast<long>(h1));
    U8Copy work;
    int ok;
    if (bits == 1) {
        ok = BPBWScale2Gray(image, &work.p, width, height, bytesPerLine, &a.W, &a.H, a.scale);
        // Bytes per pixel of the page; 0 marks packed 1-bit rows.
        a.step = 0;
    } else if (bits == 8) {
        ok = BPScaleGray(image, height, width, &work.p, &a.H, &a.W, a.scale);
        a.step = 1;
    } else {
        ok = BPScale2Gray(image, &work.p, width, height, &a.W, &a.H, a.scale, pNi);
        if (ok < 0) return -4000;   // no layout for this scan mode
        a.step = bits == 32 ? 4 : 3;
    }
    if (!ok) return 2;
    // Borrowed: `work` keeps ownership and must outlive every stage.
    a.work = work.p;
    if (ir) {
        // Done before the histograms are counted, so masked pixels count as white in them.
        const int r = InfraredMask(a);
        if (r != kBPContinue) return r;
    }
    DebugSaveImage(0, a.work, a.W, a.H, a.W, QX_MODE_GRAY, 50, 50, "blank_scale.tif");
    BPLOG(1, "in , new_width2= %d\n", w1);
    BPLOG(1, "in , new_height2= %d\n", h1);
    BPLOG(1, "in , UL_new_width2= %ld\n", static_cast<long>(a.W));
    BPLOG(1, "in , UL_new_height2= %ld\n", static_cast<long>(a.H));
    BPLOG(1, "in , new_width3= %d\n", a.W);
    BPLOG(1, "in , new_height3= %d\n", a.H);
    BPLOG(1, "in , UL_new_width3= %ld\n", static_cast<long>(a.W));
    BPLOG(1, "in , UL_new_height3= %ld\n", static_cast<long>(a.H));
    if (a.W < 1 || a.H < 1) return -4000;   // nothing sampled
    a.nSize = static_cast<int64_t>(a.W) * a.H;
    // The histograms hold 32-bit counts and sums of five of them: larger
    // working images are refused like one that cannot be allocated.
    if (a.nSize > (int64_t{1} << 28)) return 2;
    BPLOG(1, "in , nSize= %d\n", static_cast<int>(a.nSize));
    // Leaves out the last pixel, as the infrared histogram does.
    for (int64_t i = 0; i + 1 < a.nSize; ++i) ++a.hist[a.work[i]];
    if (ir && ir->noneCropped) {
        a.extreme = 0;
        a.isAfterGQ = 0;
    } else {
        if (a.background >= 171) BandHistograms(a);
        a.extreme = 0;
        for (int i : {0, 1, 2}) a.extreme += a.hist[i];
        for (int i = 235; i < 256; ++i) a.extreme += a.hist[i];
        BPLOG(1, "in , NumberOfExtreme= %d\n", static_cast<int>(a.extreme));
        // Taken from the raw counts, so it must come before bpLevels, whose peak search rewrites
        // the histogram. For 425 x 550 = 233750 pixels, it needs more than 175312 extreme ones, or
        // more than 23375 at 255 with at least 10 at 254.
        a.isAfterGQ = static_cast<double>(a.extreme) > 0.75 * static_cast<double>(a.nSize) ||
                      (10 * static_cast<int64_t>(a.hist[255]) > a.nSize && a.hist[254] >= 10);
    }
    BPLOG(1, "in , IsAfterGrayQualityImage= %d\n", a.isAfterGQ);

    int r = bpLevels(a);
    if (r == kBPFill) {
        // The fill comes before bpMargin because the margin is measured on the working image
        // itself.
        r = bpFillBackground(a);
        if (r != kBPContinue) return r;
        a.margin = bpMargin(a.work, a.W, a.H, a.pk.NumOfPeak, a.pk.FirstPeakLevel, a.background);
    } else if (r == kBPNoFill) {
        a.margin = bpMargin(a.work, a.W, a.H, a.pk.NumOfPeak, a.pk.FirstPeakLevel, a.background);
    } else if (r == kBPUncropped) {
        a.margin = 6;
    } else {
        // Neither a fill choice nor the uncropped case: 2 or -4000, passed on as the answer.
        return r;
    }
    // Filled whole by the edge-point scan before any other use.
    QXBlock edgeMap(qxMulSize(static_cast<size_t>(a.W), static_cast<size_t>(a.H)), QXBlock::kInternal,
                    QXBlock::kUnfilled);
    if (!edgeMap.ok()) return 2;
    a.edgeMap = edgeMap.get();
    r = bpEdgePoints(a);
    if (r != kBPContinue) return r;
    // bpLevels leaves this index at 0 when isAfterGQ is set, so a mostly white page of that kind
    // can get here too.
    if (a.pk.nMaxHistIndex < 60) {
        r = bpDarkPage(a);
        if (r != kBPContinue) return r;
    }
    WriteDebugLog(QXLOG_TIME, "", "", "NumInfo = %ld\t\n", static_cast<long>(a.NumInfo));
    // Ordinary pages are decided by their info areas; extreme ones by the number of edge points
    // alone.
    if (!a.extremes) return bpInfoAreas(a);
    const int result = bpExtremeDecision(a.threshold, a.NumInfo) ? bpBlankExit(a) : 0;
    DebugSaveImage(0, a.edgeMap, a.W, a.H, a.W, QX_MODE_GRAY, 200, 200, "blank_pInfoArea.tif");
    bpClosingLines(a, result);
    return result;
}
