/*
 * COMHistogram.cpp - histogram tools of the image-process module.
 *
 *   SmoothHistogram256         (1 4 6 4 1) / 16 smoothing of 256 bins
 *   GetChannelHistogramWidths  paper colour of a colour page, one level per
 *                              channel, from the peaks of the channel
 *                              histograms (or the modes, with infrared)
 *   CheckHistogramPeakWidth    whether the main peak of a histogram is
 *                              symmetric, with its right and left widths
 *
 * All three are pure computations on caller memory: the working histograms
 * and peak tables live in the call's frame.
 */
#include <array>
#include <cstdlib>
#include <cstring>

#include "core/COMImageProcess.h"
#include "core/Public.h"

static constexpr const char kLogSource[] = "QXimageProcess";

namespace {

constexpr int32_t kLevel1 = 1;
constexpr int32_t kNone = -10000;        // no mode found
constexpr int32_t kSpikeJump = 20000;    // a bin this far from both neighbours is a spike
constexpr int32_t kPeakFloor = 1000;     // smoothed count a peak must exceed
constexpr int32_t kSecondPeakFloor = 800;
constexpr int32_t kSlopeFloor = 500;     // smoothed count of a bin on a peak's flank
constexpr int32_t kWidestPeak = 71;      // widths from here on count as 0
constexpr int kSlots = 10;

struct Peak {
    int32_t pos = 0;
    int32_t value = 0;
};

struct Channel {
    std::array<int32_t, 256> h{};
    int32_t mode = kNone;
    int32_t modeCount = kNone;
    std::array<Peak, kSlots> peaks{};
    int peakCount = 0;
    int32_t spike = 0;
    int32_t level = 0;
    int32_t levelValue = 0;
};

// Spikes of the raw counts are replaced by the mean of their neighbours; the
// highest such bin (or 255 when it is crowded) is the spike position.
void RemoveSpikes(Channel &c) {
    auto &h = c.h;
    for (int i = 1; i <= 254; ++i) {
        if (std::abs(h[i] - h[i - 1]) > kSpikeJump && std::abs(h[i] - h[i + 1]) > kSpikeJump &&
            h[i - 1] < kSpikeJump && h[i + 1] < kSpikeJump) {
            h[i] = (h[i - 1] + h[i + 1]) / 2;
            c.spike = i;
        }
    }
    if (h[255] > kSpikeJump) c.spike = 255;
}

void FindPeaks(Channel &c) {
    const auto &h = c.h;
    for (int i = 253; i >= 2 && c.peakCount < kSlots; --i) {
        if (h[i] >= h[i - 1] && h[i] >= h[i + 1] && h[i] > h[i - 2] && h[i] > h[i + 2] && h[i] > kPeakFloor)
            c.peaks[static_cast<size_t>(c.peakCount++)] = {i, h[i]};
    }
}

int32_t PeakWidth(const std::array<int32_t, 256> &h, int32_t p) {
    int32_t right = 0, left = 0;
    for (int32_t j = p + 1; j <= 253 && h[j] > kSlopeFloor && h[j - 1] > h[j] && h[j] > h[j + 1]; ++j) ++right;
    for (int32_t j = p - 1; j >= 2 && h[j] > kSlopeFloor && h[j + 1] > h[j] && h[j] > h[j - 1]; --j) ++left;
    const int32_t w = 1 + right + left;
    return w >= kWidestPeak ? 0 : w;
}

// The channel's level among its two strongest peaks.
void ChooseLevel(Channel &c, const char *name) {
    int first = 0;
    for (int s = 1; s < kSlots; ++s)
        if (c.peaks[s].value > c.peaks[first].value) first = s;
    int second = first == 0 ? 1 : 0;
    for (int s = 0; s < kSlots; ++s)
        if (s != first && c.peaks[s].value > c.peaks[second].value) second = s;
    const Peak p1 = c.peaks[first], p2 = c.peaks[second];
    Peak level = p1;
    if (p2.value > kSecondPeakFloor) {
        const int32_t w1 = PeakWidth(c.h, p1.pos), w2 = PeakWidth(c.h, p2.pos);
        WriteDebugLog(kLevel1, "", "", "[%s:%d](%s) width_1st=%d ,width_2nd=%d  \n", kLogSource, __LINE__, name, w1,
                      w2);
        level = (w1 != 0 && w2 <= w1) ? p1 : p2;
        if (std::abs(w1 - w2) <= 9) level = p1.pos >= p2.pos ? p1 : p2;
        const int32_t d = std::abs(p2.pos - p1.pos);
        if (d <= 19) level = p1.value < p2.value ? p2 : p1;
        else if (d >= 51 && ((p1.pos > 128) != (p2.pos > 128))) level = p1.pos > 128 ? p1 : p2;
    }
    c.level = level.pos;
    c.levelValue = level.value;
}

}  // namespace

int32_t SmoothHistogram256(int32_t *hist) {
    if (hist == nullptr) return 0;
    std::array<int64_t, 256> n{};
    const int32_t *h = hist;
    n[0] = 6LL * h[0] + 4LL * h[1] + h[2];
    n[1] = 4LL * h[0] + 6LL * h[1] + 4LL * h[2] + h[3];
    for (int i = 2; i <= 253; ++i)
        n[i] = static_cast<int64_t>(h[i - 2]) + 4LL * h[i - 1] + 6LL * h[i] + 4LL * h[i + 1] + h[i + 2];
    n[254] = static_cast<int64_t>(h[252]) + 4LL * h[253] + 6LL * h[254] + 4LL * h[255];
    n[255] = static_cast<int64_t>(h[253]) + 4LL * h[254] + 6LL * h[255];
    for (int i = 0; i < 256; ++i) hist[i] = static_cast<int32_t>(n[i] >> 4);
    return 0;
}

int32_t GetChannelHistogramWidths(const uint8_t *pixels, int32_t width, int32_t height, int32_t *outR,
                                  int32_t *outG, int32_t *outB, int32_t xStart, int32_t xEnd, const uint8_t *ir,
                                  int32_t useIR) {
    if (outR == nullptr || outG == nullptr || outB == nullptr) return ERR_BADVALUE;
    if (pixels == nullptr || (useIR && ir == nullptr)) return ERR_BADVALUE;
    std::array<Channel, 3> ch;
    // Columns outside the page are not read.
    const int32_t x0 = xStart < 0 ? 0 : xStart;
    const int32_t x1 = xEnd > width ? width : xEnd;
    const size_t stride = 3 * static_cast<size_t>(width > 0 ? width : 0);

    // Counting, column by column and top to bottom: the mode of a channel is
    // the value in 21..254 that first reaches the highest count.
    for (int32_t x = x0; x < x1; ++x) {
        for (int32_t y = 0; y < height; ++y) {
            if (useIR && ir[static_cast<size_t>(y) * static_cast<size_t>(width) + x] == 255) continue;
            const uint8_t *p = pixels + static_cast<size_t>(y) * stride + 3 * static_cast<size_t>(x);
            for (int k = 0; k < 3; ++k) {
                Channel &c = ch[static_cast<size_t>(k)];
                const int v = p[k];
                const int32_t n = ++c.h[static_cast<size_t>(v)];
                if (v >= 21 && v <= 254 && n > c.modeCount) {
                    c.mode = v;
                    c.modeCount = n;
                }
            }
        }
    }
    if (useIR) {
        *outR = ch[0].mode;
        *outG = ch[1].mode;
        *outB = ch[2].mode;
        return 0;
    }

    for (auto &c : ch) {
        RemoveSpikes(c);
        SmoothHistogram256(c.h.data());
        FindPeaks(c);
    }
    // Dark peaks: when every channel has at least three peaks and one of them
    // below 15, those below 15 are dropped (their slots stay, with value 0).
    bool dropDark = true;
    for (const auto &c : ch) {
        bool dark = false;
        for (int s = 0; s < c.peakCount; ++s) dark = dark || c.peaks[s].pos < 15;
        dropDark = dropDark && c.peakCount >= 3 && dark;
    }
    if (dropDark)
        for (auto &c : ch)
            for (int s = 0; s < c.peakCount; ++s)
                if (c.peaks[s].pos < 15) c.peaks[s] = {0, 0};

    static constexpr const char *kNames[3] = {"R", "G", "B"};
    for (size_t k = 0; k < 3; ++k) ChooseLevel(ch[k], kNames[k]);
    int32_t r[3] = {ch[0].level, ch[1].level, ch[2].level};
    WriteDebugLog(kLevel1, "", "", "[%s:%d] max_R_Level=%d ,max_G_Level=%d  ,max_B_Level=%d in: \n", kLogSource,
                  __LINE__, r[0], r[1], r[2]);

    // Saturated spikes: a dark result far below every spike, or weak peaks
    // against strong spikes, give the spike positions.
    bool darkBelowSpikes = true;
    for (size_t k = 0; k < 3; ++k) darkBelowSpikes = darkBelowSpikes && r[k] < 70 && ch[k].spike > r[k] + 100;
    if (darkBelowSpikes)
        for (size_t k = 0; k < 3; ++k) r[k] = ch[k].spike;
    const double area = 3.0 * static_cast<double>(width) * static_cast<double>(height);
    bool weakAgainstSpikes = area > 0;
    for (size_t k = 0; k < 3 && weakAgainstSpikes; ++k)
        weakAgainstSpikes = ch[k].levelValue / area < 0.1 && ch[k].h[static_cast<size_t>(ch[k].spike)] > kSpikeJump;
    if (weakAgainstSpikes && r[0] < ch[0].spike && r[1] != ch[1].spike && r[2] != ch[2].spike)
        for (size_t k = 0; k < 3; ++k) r[k] = ch[k].spike;

    if (r[0] < 40 && r[1] < 40 && r[2] < 40) {
        const bool lightModes = ch[0].mode > 128 && ch[1].mode > 128 && ch[2].mode > 128;
        for (size_t k = 0; k < 3; ++k) r[k] = lightModes ? ch[k].mode : 180;
    }
    *outR = r[0];
    *outG = r[1];
    *outB = r[2];
    return 0;
}

int32_t CheckHistogramPeakWidth(const int32_t *hist, int32_t total, int32_t *outFlag, int32_t *outRight,
                                int32_t *outLeft) {
    if (hist == nullptr || outFlag == nullptr || outRight == nullptr || outLeft == nullptr) return ERR_BADVALUE;
    const double floorValue = static_cast<double>(total) * 0.0027;
    const int32_t thr = floorValue >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(floorValue);
    const int32_t *h = hist;

    // Main peak: a candidate is confirmed once ten lower bins have been met
    // since the last confirmation, and wins when it beats the peak so far.
    int32_t best = h[0], p = 0, cand = h[0], candPos = 0, falls = 0;
    bool rising = false, afterPeak = false;
    for (int32_t i = 0; i < 256; ++i) {
        if (afterPeak && h[i - 1] < h[i] && h[i - 1] < cand) {
            cand = h[i];
            candPos = i;
            afterPeak = false;
            rising = true;
        } else if (h[i] > cand) {
            cand = h[i];
            candPos = i;
            rising = true;
        } else if (rising && h[i] < cand) {
            if (++falls == 10) {
                if (cand > best) {
                    best = cand;
                    p = candPos;
                }
                cand = h[i];
                candPos = i;
                falls = 0;
                rising = false;
                afterPeak = true;
            }
        }
    }
    if (p < 255) {
        int32_t d = 1;
        while (p + d <= 255 && !(h[p + d] < best && h[p + d] < thr)) ++d;
        *outRight = p + d <= 255 ? d : 255 - p;
    }
    if (p > 0) {
        int32_t j = p - 1;
        while (j >= 0 && !(h[j] < best && h[j] < thr)) --j;
        *outLeft = j >= 0 ? p - j + 1 : p + 1;
    }
    *outFlag = std::abs(*outRight - *outLeft) <= 6 ? 1 : 0;
    return 0;
}
