/*
 * BGPColorDetection.cpp - colour detection of background processing
 * (bgpColorDetect, and bgpGetHistograms2D, its two-dimensional LCC
 * histograms), on the machinery of BGPDetection.cpp.
 *
 * Pass by pass, the most telling RGB or LCC histogram gives the next colour,
 * which is refined in LCC, labelled in the mask, recorded, and merged into an
 * earlier colour when it is only another shade of it. Its log lines carry the
 * source name of the detection machinery.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "background/BGPPrivate.h"
#include "core/Public.h"
#include "core/QXBlock.h"

// Labels the pixels of a page mask whose value is 255 with colour numbers 1, 2, 3 and so on, and
// fills one list record per colour. bgpColorDetect checks its input, builds the joint histograms
// once, derives the pixel thresholds from the resolution and hands over to Detector::run. Each
// pass of run finds one colour, writes its number over the 255s it covers, stores the record with
// writeRecord and then calls mergeTest, which reads both that record and the fresh labels. The
// passes share the mask, the one-dimensional histograms and the running counts in Detector, so
// their order matters. A helper result of zero or less ends the work and is returned as it is.
static constexpr const char kLogSource[] = "BGPDetection";

/* ---- Colour detection ---------------------------------------------------------- */

namespace {

// Rounds half up for non-negative input, so 1.5 gives 2; the cast alone would cut it to 1.
int32_t Round(double v) { return static_cast<int32_t>(v + 0.5); }

// Gives a selection with nothing chosen yet. Channel 3 stands for all three channels together,
// while a single-channel image starts on channel 0; the second-peak slots hold -1 when empty
// because 0 is a valid channel number.
BGPCOIInfo ClearedCOI(int32_t channels) {
    BGPCOIInfo c;
    std::memset(&c, 0, sizeof c);
    c.lSelectChannel = channels == 3 ? 3 : 0;
    c.lSecondChNo[0] = c.lSecondChNo[1] = -1;
    return c;
}

// Everything one call of bgpColorDetect works with.
struct Detector {
    Detector(uint8_t *const *rgbPlanes, uint8_t *const *lccPlanes, uint8_t *labels, int32_t lChannels, int32_t lWidth,
             int32_t lHeight, int32_t lPlaneStride, int32_t lMaskStride, const BGPColorDetectSettings &settings,
             BGPColorInfo *list)
        : rgb(rgbPlanes), lcc(lccPlanes), mask(labels), channels(lChannels), width(lWidth), height(lHeight),
          planeStride(lPlaneStride), maskStride(lMaskStride), s(settings), colors(list) {}

    uint8_t *const *rgb;
    uint8_t *const *lcc;
    uint8_t *mask;
    int32_t channels, width, height, planeStride, maskStride;
    // Held by reference, so the caller's settings must outlive the Detector.
    const BGPColorDetectSettings &s;
    // Used from entry 1 so that an entry's position matches its mask label; entry 0 is left alone,
    // and the caller's array needs lMaxColors + 1 entries.
    BGPColorInfo *colors;
    uint8_t *work = nullptr;            // working mask, mask stride
    int32_t *tableLC1 = nullptr;        // [C1][L]
    int32_t *tableC1C2 = nullptr;       // [C2][C1]
    int32_t H = 0, F = 0, largeArea = 0, stopArea = 0, Tm = 0, stopBase = 0, stopBonus = 0;
    int32_t count = 0, merges = 0, remaining = 0, total = 0;
    // Both start outside 0..255, so refine adds no extension for them until pass 1 has handed them
    // to bgpGetCOIInfo.
    int32_t firstPeak[3] = {-1, -1, -1}, lastPeak[3] = {256, 256, 256};
    BGPHist hRGB[3], hLCC[3];

    const uint8_t *const *constPlanes(uint8_t *const *p) const { return reinterpret_cast<const uint8_t *const *>(p); }

    // Refills the shared hLCC, and hRGB too when withRGB is set, from the pixels of m that equal
    // value. The two calls in run reuse the same buffers, so the LCC counts of the first call are
    // gone after the second.
    int32_t histograms(const uint8_t *m, int32_t value, bool withRGB, const int32_t *levelsRGB,
                       const int32_t *levelsLCC) {
        int32_t *hr[3] = {hRGB[0].at0(), hRGB[1].at0(), hRGB[2].at0()};
        int32_t *hl[3] = {hLCC[0].at0(), hLCC[1].at0(), hLCC[2].at0()};
        return bgpGetImageHistogram(1, withRGB ? constPlanes(rgb) : nullptr, constPlanes(lcc), m, value,
                                    withRGB ? hr : nullptr, hl, channels, width, height, planeStride, maskStride,
                                    withRGB ? levelsRGB : nullptr, levelsLCC, 1, 0);
    }

    // Per-channel range widening of the LCC refinement.
    void refine(int32_t c, int32_t val, int32_t rangeL, int32_t rangeH, int32_t *outL, int32_t *outH) const {
        // The cap comes before the scaling. With an extension of 10 and a scale of 150, a range of
        // 14 becomes 10 and then 15; a value at or below the channel's first peak gets 10 more on
        // its low side, giving 25.
        rangeL = std::min(rangeL, s.lRangeExtension);
        rangeH = std::min(rangeH, s.lRangeExtension);
        *outL = rangeL * s.lRangeScale / 100 + (val <= firstPeak[c] ? s.lRangeExtension : 0);
        *outH = rangeH * s.lRangeScale / 100 + (val >= lastPeak[c] ? s.lRangeExtension : 0);
    }

    // Fills the record of colour m from its refined selection and its n labelled pixels. A new
    // colour is its own group, with lColorIndex equal to lIndex, until mergeTest changes that.
    void writeRecord(int32_t m, const BGPCOIInfo &coi, int32_t n) {
        BGPColorInfo &rec = colors[m];
        rec.lValid = 1;
        rec.lIndex = m;
        rec.lColorIndex = m;
        // The product is taken in 64 bits because n * 100 would overflow 32 bits beyond about 21
        // million pixels. 9999 replaces a share that would divide by zero.
        rec.lRegionSizeRatio = total == 0 ? 9999 : static_cast<int32_t>(static_cast<int64_t>(n) * 100 / total);
        const int32_t L = coi.lVal[0], C1 = coi.lVal[1], C2 = coi.lVal[2];
        rec.lC1C2Ratio = C2 == 0 ? 9999 : C1 * 100 / C2;
        int32_t rgbOut[3];
        bgpLCCToRGB(coi.lVal, rgbOut);
        for (int c = 0; c < 3; ++c) {
            rec.RGB[c] = std::clamp(rgbOut[c], 0, 255);
            rec.LCC[c] = coi.lVal[c];
            // The low bound is inclusive and the high bound is one past the last value, hence the
            // + 1 and the limit of 256. Value 100 with a range of 3 and a minimum half range of 5
            // gives 95 to 106.
            rec.lLCCRangeL[c] = std::max(0, coi.lVal[c] - std::max(coi.lRangeL[c], s.lMinHalfRange[c]));
            rec.lLCCRangeH[c] = std::min(256, coi.lVal[c] + std::max(coi.lRangeH[c], s.lMinHalfRange[c]) + 1);
        }
        (void)L;
        // Distance of each chroma value from the neutral 128, in percent. Integer division makes
        // it slightly uneven: 140 gives 109 and so 9, while 116 gives 90 and so 10.
        const int32_t d1 = std::abs(C1 * 100 / 128 - 100), d2 = std::abs(C2 * 100 / 128 - 100);
        const int32_t hd = std::abs(rec.lC1C2Ratio - 100);
        const int32_t T1 = s.lChromaTolerance1, T2 = s.lChromaTolerance2;
        // Type 2 is what the end of run counts as neutral. With T1 = 4, T2 = 10 and Tm = 7, chroma
        // 130 and 126 gives d1 = 1, d2 = 2 and hd = 3, hence type 2; chroma 134 and 122 gives 4
        // and 5, both at least T1, hence type 1.
        if (coi.lChromaJoined == 0) {
            if (d1 < Tm && d2 < Tm)
                rec.lFeatureType = (d1 >= T1 && d2 >= T1) ? 1 : (hd <= T2 ? 2 : 0);
            else
                rec.lFeatureType = (hd < T1 && (d1 < T1 || d2 < T1)) ? 0 : 1;
        } else {
            rec.lFeatureType = (d1 < Tm && d2 < Tm && hd <= T2) ? 2 : 0;
        }
    }

    int32_t mergeTest(int32_t m, int32_t n);
    int32_t run();
};

// Decides whether colour m is another shade of an earlier colour and merges it.
int32_t Detector::mergeTest(int32_t m, int32_t n) {
    static const int32_t kNone[3] = {0, 0, 0};
    BGPHist own[3];
    {
        int32_t *hl[3] = {own[0].at0(), own[1].at0(), own[2].at0()};
        const int32_t r = bgpGetImageHistogram(1, nullptr, constPlanes(lcc), mask, m, nullptr, hl, channels, width,
                                               height, planeStride, maskStride, nullptr, kNone, 1, 0);
        if (r <= 0) return r;
    }
    const BGPColorInfo &cm = colors[m];
    // These limits, the candidate and firm carry over from one k to the next, so the result
    // depends on the order of the earlier colours and a later one can replace an earlier
    // candidate.
    int32_t bestExcess = 4, secondLimit = 6, candidate = 0;
    bool firm = false;
    // Both thresholds scale with the new colour alone: 10000 pixels give a smoothing limit of 200
    // and a peak height of 500.
    const int32_t smoothLimit = static_cast<int32_t>(0.02f * static_cast<float>(n));
    const int32_t peak = static_cast<int32_t>(0.05f * static_cast<float>(n));
    const int32_t levels[3] = {3, 2, 2};
    for (int32_t k = 1; k < m; ++k) {
        BGPHist combined[3];
        // A fresh copy for each k, since the next call adds colour k into it and own must stay
        // clean for the following one.
        for (int32_t c = 0; c < channels; ++c) combined[c] = own[c];
        // Colour k added onto colour m's counts in every channel by one pass
        // over the mask (not one pass per channel), then each smoothed.
        {
            int32_t *hc[3] = {combined[0].at0(), combined[1].at0(), combined[2].at0()};
            const int32_t r = bgpGetImageHistogram(0, nullptr, constPlanes(lcc), mask, k, nullptr, hc, channels, width,
                                                   height, planeStride, maskStride, nullptr, levels, 0, smoothLimit);
            if (r <= 0) return r;
        }
        // S sums all peaks and J the joined ones; Jc and P look at the chroma channels only, P
        // counting separate peaks beyond the first. P stays 0 with a single channel.
        int32_t S = 0, J = 0, Jc = 0, P = 0;
        BGPCOIResult res[3];
        bool strong = true;
        for (int32_t c = 0; c < channels && strong; ++c) {
            BGPCOIResult &o = res[c];
            const int32_t r = bgpGetCOIInfo(combined[c].at0(), 256, peak, smoothLimit, s.lMinAmount, 15, 0, 0, 0,
                                            nullptr, nullptr, &o.found, &o.peakCount, &o.joinedCount, &o.val,
                                            &o.rangeL, &o.rangeH, &o.valleySum, &o.joinSides, nullptr, nullptr,
                                            nullptr);
            if (r <= 0) return r;
            strong = o.found != 0;
            S += o.peakCount;
            J += o.joinedCount;
            if (c > 0) {
                Jc += o.joinedCount;
                P += o.peakCount - o.joinedCount - 1;
            }
        }
        // One channel without a usable peak rules out this k, as the sums are then incomplete.
        if (!strong) continue;
        const BGPColorInfo &ck = colors[k];
        // Lightness relation of the two colours: 1 when their peaks join and their ranges come
        // close, 0 for a single peak with no join, -1 when they lie apart.
        int32_t relation;
        if (res[0].joinSides == 0) {
            relation = res[0].peakCount >= 2 ? -1 : 0;
        } else {
            const int32_t c0 = s.lLCCRangeCap[0];
            // The cap is the gap still tolerated. If the darker range ends at 111 and the lighter
            // one starts at 140, a cap of 20 compares 111 with 120 and calls them apart, while a
            // cap of 30 compares it with 110 and does not.
            const bool apart = ck.LCC[0] < cm.LCC[0] ? ck.lLCCRangeH[0] < cm.lLCCRangeL[0] - c0
                                                     : cm.lLCCRangeH[0] + c0 < ck.lLCCRangeL[0];
            relation = apart ? -1 : 1;
        }
        // Excess over the ideal of one peak in each channel. Three channels with one unjoined peak
        // each give S = 3, P = 0 and X = 0; a second separate peak in one chroma channel gives S =
        // 4, P = 1 and X = 2.
        const int32_t X = P + S - channels;
        const bool ratiosClose = std::abs(ck.lC1C2Ratio - cm.lC1C2Ratio) <= s.lRatioTolerance;
        // Too many separate peaks for a shade, except between two colours of type 2 whose
        // lightness joins and differs by at most 48. Such a candidate does not touch bestExcess or
        // firm, so on its own it still has to pass the contact test below.
        if (P + S - J > channels + 1) {
            if (relation == 1 && S - 1 - channels < 2 && ck.lFeatureType == 2 && cm.lFeatureType == 2 &&
                ck.LCC[0] >= cm.lLCCRangeL[0] - s.lRangeExtension && ck.LCC[0] <= cm.lLCCRangeH[0] + s.lRangeExtension &&
                std::abs(ck.LCC[0] - cm.LCC[0]) <= 48)
                candidate = k;
        } else if (X > bestExcess) {
            // While bestExcess is still 4, only X = 5 can pass here. It also needs chroma without
            // separate peaks and a close C1/C2 ratio, which is why it counts as firm.
            if (X < secondLimit && P == 0 && ratiosClose) {
                candidate = k;
                secondLimit = X;
                firm = true;
            }
        } else if (Jc == 0) {
            if (relation != -1) {
                candidate = k;
                bestExcess = X;
            }
        } else if ((ratiosClose && ck.lFeatureType == cm.lFeatureType) ||
                   (relation != 0 && P == 0 && ck.LCC[0] > 227 && cm.LCC[0] > 227)) {
            candidate = k;
            secondLimit = X;
            firm = relation == 1;
        }
    }
    // Colours are numbered from 1, so 0 means that no earlier colour qualified and m stays a group
    // of its own.
    if (candidate == 0) return 1;
    // An excess of 0 or 1, or a firm match, merges at once; anything weaker must also be borne out
    // by where the two colours lie in the mask.
    bool merge = bestExcess < 2 || firm;
    if (!merge) {
        // Collects the labels of the candidate's whole group, so that the area test is made
        // against every shade already merged into it. With at most 16 colours, the 24 places
        // suffice.
        int32_t list[24], len = 0;
        for (int32_t j = 1; j < m && len < 24; ++j)
            if (j == candidate || colors[j].lColorIndex == colors[candidate].lColorIndex) list[len++] = j;
        int32_t touch = 0, contact = 0;
        const int32_t r = bgpColorMergeAreaRatio(m, len, list, mask, width, height, maskStride, &touch, &contact);
        if (r <= 0) return r;
        // For n = 1000, a contact of 100 with a touch of 40 gives 0.4 and 0.1 and merges; a
        // contact of 50 gives 0.05 and fails. The tests for zero come first to guard the
        // divisions.
        merge = contact > 0 && n > 0 && static_cast<float>(touch) / static_cast<float>(contact) >= 0.35f &&
                static_cast<float>(contact) / static_cast<float>(n) >= 0.08f;
    }
    if (merge) {
        BGPColorInfo &rec = colors[m];
        // Takes the candidate's group number, not its own index, so groups stay flat: if 2 was
        // merged into 1, merging 3 into 2 puts 3 in group 1. lIndex is kept, and lIndex ==
        // lColorIndex therefore marks the head of a group.
        rec.lColorIndex = colors[candidate].lColorIndex;
        std::copy(colors[candidate].RGB, colors[candidate].RGB + 3, rec.RGB);
        ++merges;
    }
    return 1;
}

// Runs passes until no further colour stands out or a stop rule applies, then prunes the list.
// Running out of colours is a normal end with result 1.
int32_t Detector::run() {
    const int32_t one = channels == 3 ? 0 : 1;  // 1 with a single channel
    for (int32_t pass = 1;; ++pass) {
        const int32_t m = count + 1;
        // Happens once: the area under which a small rest may end the search grows from 1.5 to 3.5
        // square inches for this and all later passes.
        if (pass == 3) stopArea += Round(2.0 * s.lResolution * s.lResolution);
        // Raises the levels by one when little area remains and by another from pass 4 on.
        const int32_t e = (remaining < largeArea ? 1 : 0) + (pass >= 4 ? 1 : 0);
        const int32_t levelsRGB[3] = {e + 4, e + 4, e + 4}, levelsLCC[3] = {e + 4, e + 3, e + 3};
        // Pixels labelled by earlier passes no longer hold 255 and drop out, so each pass sees
        // only what is left.
        int32_t r = histograms(mask, 255, true, levelsRGB, levelsLCC);
        if (r <= 0) return r;

        // C-2: the most telling histogram among the RGB and LCC channels.
        BGPCOIInfo coiRGB = ClearedCOI(channels), coiLCC = ClearedCOI(channels);
        int32_t valleyRGB[3] = {0, 0, 0};
        int32_t minJoinedRGB = s.lJoinedStart, minJoinedLCC = s.lJoinedStart;
        bool choiceRGB = false;
        // If no histogram takes the lead below, the zero choice stands with LCC and the channel
        // set by ClearedCOI.
        int32_t choicePeaks = 0, choiceSeparated = 0, choiceValley = 0;
        bool stop = false;
        for (int32_t c = 0; c < channels && !stop; ++c) {
            for (int space = 0; space < 2 && !stop; ++space) {
                const bool isRGB = space == 0;
                BGPCOIResult o;
                const bool edges = !isRGB && pass == 1;
                r = bgpGetCOIInfo(isRGB ? hRGB[c].at0() : hLCC[c].at0(), 256, H, F, s.lMinAmount, 15, 0, 0,
                                  edges ? 1 : 0, edges ? &firstPeak[c] : nullptr, edges ? &lastPeak[c] : nullptr,
                                  &o.found, &o.peakCount, &o.joinedCount, &o.val, &o.rangeL, &o.rangeH, &o.valleySum,
                                  &o.joinSides, nullptr, nullptr, nullptr);
                if (r <= 0) return r;
                // A channel without a usable peak ends the whole search, not just this channel;
                // the colours found so far are kept.
                if (!o.found || o.peakCount == 0) {
                    stop = true;
                    break;
                }
                BGPCOIInfo &rec = isRGB ? coiRGB : coiLCC;
                const int32_t cap = isRGB ? s.lRGBRangeCap : s.lLCCRangeCap[c];
                rec.lVal[c] = o.val;
                rec.lRangeL[c] = std::min(o.rangeL, cap);
                rec.lRangeH[c] = std::min(o.rangeH, cap);
                if (isRGB) valleyRGB[c] = o.valleySum;
                const int32_t separated = o.peakCount - o.joinedCount;
                // A histogram takes the lead with at least as many peaks and either more separate
                // ones or a valley sum no higher. After 3 peaks, 2 separate and valley 500, a
                // histogram with 3, 2 and 400 wins; one with 4, 2 and 900 then does not. On a full
                // tie the later one wins, so LCC beats RGB of the same channel.
                if (o.peakCount >= choicePeaks && (separated > choiceSeparated || o.valleySum <= choiceValley)) {
                    choiceRGB = isRGB;
                    choicePeaks = o.peakCount;
                    choiceSeparated = separated;
                    choiceValley = o.valleySum;
                    rec.lSelectChannel = c;
                    int32_t &minJoined = isRGB ? minJoinedRGB : minJoinedLCC;
                    minJoined = std::min(minJoined, o.joinedCount);
                }
            }
        }
        if (stop) break;
        // Kept for the marking loop, which falls back on this channel if all three together mark
        // nothing.
        int32_t chosenRGBChannel = coiRGB.lSelectChannel;
        bool allThree = false;
        if (choiceRGB) {
            bool wide = true;
            // All three RGB channels are used when none has a valley sum far below the chosen one:
            // for 500, each must reach 300.
            for (int32_t c = 0; c < 3; ++c) wide = wide && valleyRGB[c] >= choiceValley * 60 / 100;
            if (wide) {
                coiRGB.lSelectChannel = 3;
                allThree = true;
            }
        }
        // The later steps read all three channels even for a grey image, so the missing ones are
        // filled: copies of channel 0 in RGB, and the neutral 128 in LCC chroma.
        if (one) {
            for (int32_t c = 1; c < 3; ++c) {
                coiRGB.lVal[c] = coiRGB.lVal[0];
                coiRGB.lRangeL[c] = coiRGB.lRangeL[0];
                coiRGB.lRangeH[c] = coiRGB.lRangeH[0];
                coiLCC.lVal[c] = 128;
            }
        }
        const int32_t passMinJoined = std::max(0, choiceRGB ? minJoinedRGB : minJoinedLCC);
        QXLOG_NAMED(QXLOG_L5, "bgpColorDetect", "C-2.Get COI Info: IsRGB=%d, MaxCount=%d\n", choiceRGB ? 1 : 0,
                    choicePeaks);
        {
            const BGPCOIInfo &ch = choiceRGB ? coiRGB : coiLCC;
            const int32_t sel = ch.lSelectChannel;
            const int32_t v = sel < 3 ? ch.lVal[sel] : 0, rl = sel < 3 ? ch.lRangeL[sel] : 0,
                          rh = sel < 3 ? ch.lRangeH[sel] : 0;
            if (choiceRGB) {
                QXLOG_NAMED(QXLOG_L5, "bgpColorDetect", "C-2.Get COI Info: RGB - SelectChannel=%d\n", sel);
                QXLOG_NAMED(QXLOG_L5, "bgpColorDetect", "C-2.Get COI Info: RGB - Val=%d, RangeL=%d, RangeH=%d\n", v, rl, rh);
            } else {
                QXLOG_NAMED(QXLOG_L5, "bgpColorDetect", "C-2.Get COI Info: LCC - SelectChannel=%d\n", sel);
                QXLOG_NAMED(QXLOG_L5, "bgpColorDetect", "C-2.Get COI Info: LCC - Val=%d, RangeL=%d, RangeH=%d\n", v, rl, rh);
            }
        }

        // First marking of the chosen colour (254) in the working mask.
        int32_t marked = 0;
        // Runs at most twice, as allThree is cleared before the second try. The marks go into the
        // working mask, which must be wiped each time, and the label mask stays unchanged until
        // the colour is refined.
        for (;;) {
            std::memset(work, 0, static_cast<size_t>(maskStride) * height);
            const BGPCOIInfo &ch = choiceRGB ? coiRGB : coiLCC;
            r = bgpMarkTargetColor(1, constPlanes(choiceRGB ? rgb : lcc), mask, work, 255, &ch, 0, 0, 0, 254, width,
                                   height, planeStride, maskStride, maskStride, s.lMinAmount, &marked);
            if (r <= 0) return r;
            if (marked > 0 || !allThree) break;
            coiRGB.lSelectChannel = chosenRGBChannel;
            allThree = false;
        }
        if (marked == 0) break;

        // C-5: the colour refined on the LCC histograms of its marked pixels.
        r = histograms(work, 254, false, nullptr, levelsLCC);
        if (r <= 0) return r;
        // Starting from coiLCC keeps the 128 in the chroma values of a single-channel image; the
        // loop below replaces the values of the channels present.
        BGPCOIInfo coi = coiLCC;
        coi.lSelectChannel = one ? 0 : 3;
        coi.lSecondChNo[0] = coi.lSecondChNo[1] = -1;
        int32_t slotRatio[2] = {0, 0};
        for (int32_t c = 0; c < channels && !stop; ++c) {
            BGPCOIResult o;
            r = bgpGetCOIInfo(hLCC[c].at0(), 256, H, F, s.lMinAmount, 15, 0, 0, 0, nullptr, nullptr, &o.found,
                              &o.peakCount, &o.joinedCount, &o.val, &o.rangeL, &o.rangeH, &o.valleySum, &o.joinSides,
                              &o.secondFlag, &o.secondVal, &o.secondRatio);
            if (r <= 0) return r;
            if (!o.found || o.peakCount == 0) {
                stop = true;
                break;
            }
            QXLOG_NAMED(QXLOG_L5, "bgpColorDetect", "C-5.Get COI Info: LCC - ChNo=%d, MaxCount=%d\n", c, o.peakCount);
            QXLOG_NAMED(QXLOG_L5, "bgpColorDetect", "C-5.Get COI Info: LCC - Value=%d, RangeL=%d, RangeH=%d\n", o.val,
                        std::min(o.rangeL, s.lRangeExtension), std::min(o.rangeH, s.lRangeExtension));
            coi.lVal[c] = o.val;
            refine(c, o.val, o.rangeL, o.rangeH, &coi.lRangeL[c], &coi.lRangeH[c]);
            if (o.secondFlag) {
                // Slots ordered by how close the second peak's share is to 100.
                const int32_t close = std::abs(100 - o.secondRatio);
                auto put = [&](int slot) {
                    coi.lSecondChNo[slot] = c;
                    coi.lSecondVal[slot] = o.secondVal;
                    coi.lSecondRangeL[slot] = coi.lSecondRangeH[slot] = 0;
                    slotRatio[slot] = o.secondRatio;
                };
                if (coi.lSecondChNo[0] < 0) {
                    put(0);
                } else if (close <= std::abs(100 - slotRatio[0])) {
                    coi.lSecondChNo[1] = coi.lSecondChNo[0];
                    coi.lSecondVal[1] = coi.lSecondVal[0];
                    coi.lSecondRangeL[1] = coi.lSecondRangeL[0];
                    coi.lSecondRangeH[1] = coi.lSecondRangeH[0];
                    slotRatio[1] = slotRatio[0];
                    put(0);
                } else if (coi.lSecondChNo[1] < 0 || close <= std::abs(100 - slotRatio[1])) {
                    put(1);
                }
            }
        }
        if (stop) break;
        if (!one)
            for (int slot = 0; slot < 2; ++slot) {
                const int32_t c = coi.lSecondChNo[slot];
                if (c < 0) continue;
                BGPCOIResult o;
                // Searches the same histogram again around the second peak, to give it a range of
                // its own. A slot whose peak is not confirmed is emptied so that the fallback
                // below cannot use it.
                r = bgpGetCOIInfo(hLCC[c].at0(), 256, H, F, s.lMinAmount, 15, 1, coi.lSecondVal[slot], 0, nullptr,
                                  nullptr, &o.found, &o.peakCount, &o.joinedCount, &o.val, &o.rangeL, &o.rangeH,
                                  &o.valleySum, &o.joinSides, nullptr, nullptr, nullptr);
                if (r <= 0) return r;
                if (o.found) {
                    coi.lSecondVal[slot] = o.val;
                    refine(c, o.val, o.rangeL, o.rangeH, &coi.lSecondRangeL[slot], &coi.lSecondRangeH[slot]);
                    QXLOG_NAMED(QXLOG_L5, "bgpColorDetect", "C-5.Get COI Second Info: LCC - ChNo=%d, MaxCount=%d\n", c,
                                o.peakCount);
                    QXLOG_NAMED(QXLOG_L5, "bgpColorDetect",
                                "C-5.Get COI Second Info: LCC - Value=%d, RangeL=%d, RangeH=%d\n", o.val,
                                coi.lSecondRangeL[slot], coi.lSecondRangeH[slot]);
                } else {
                    coi.lSecondChNo[slot] = -1;
                }
            }

        // 2D refinement of each channel against its partner.
        struct Step {
            int32_t target, centre;
            bool lc1, rowBand;
            int32_t level;
        };
        // L is refined against C1, then C1 against C2, then C2 against C1. rowBand is set where
        // the target is the column index of its table, as in [C1][L] for L, and clear for C2,
        // which is the row index of [C2][C1]. A single channel runs only the first step.
        static constexpr Step kSteps[3] = {{0, 1, true, true, 5}, {1, 2, false, true, 2}, {2, 1, false, false, 2}};
        bool chromaJoined[3] = {false, false, false};
        for (int32_t i = 0; i < channels;) {
            const Step &st = kSteps[i];
            const int32_t *table = st.lc1 ? tableLC1 : tableC1C2;
            int32_t found = 0, rl = 0, rh = 0, sides = 0;
            // The second, wider try is made only if the first finds nothing.
            for (int32_t half : {1, 2}) {
                r = bgpGetCOIInfo2D(table, st.rowBand ? 1 : 0, coi.lVal[st.target], coi.lVal[st.centre], half, st.level,
                                    s.lLCCRangeCap[st.target], 0, H, F, s.lMinAmount, &found, &rl, &rh, &sides);
                if (r <= 0) return r;
                if (found) break;
            }
            if (found) {
                // The joint range replaces the one from the single histogram, without the
                // extension that refine may have added.
                coi.lRangeL[st.target] = rl * s.lRangeScale / 100;
                coi.lRangeH[st.target] = rh * s.lRangeScale / 100;
                if (i > 0 && sides > 0) chromaJoined[i] = true;
                ++i;
                continue;
            }
            int slot = -1, channel = -1;
            for (int k = 0; k < 2 && slot < 0; ++k) {
                if (coi.lSecondChNo[k] == st.target) { slot = k; channel = st.target; }
                else if (coi.lSecondChNo[k] == st.centre) { slot = k; channel = st.centre; }
            }
            // With no second peak to turn to, the step keeps its earlier range and the next one
            // goes on.
            if (slot < 0) {
                ++i;
                continue;
            }
            // The main peak did not hold up in the joint histogram, so a second peak of the target
            // or its partner takes its place. Earlier steps may have used the old value, so all
            // start again. Each restart uses up a slot, which limits them to two.
            coi.lVal[channel] = coi.lSecondVal[slot];
            coi.lRangeL[channel] = coi.lSecondRangeL[slot];
            coi.lRangeH[channel] = coi.lSecondRangeH[slot];
            coi.lSecondChNo[slot] = -1;
            chromaJoined[1] = chromaJoined[2] = false;
            i = 0;
        }
        coi.lChromaJoined = chromaJoined[1] && chromaJoined[2] ? 1 : 0;

        // Final marking of colour m in the label mask.
        int32_t n = 0;
        // The label mask is both source and target here: pixels still at 255 that fit the colour
        // change to m.
        r = bgpMarkTargetColor(0, constPlanes(lcc), mask, mask, 255, &coi, 0, 0, 0, static_cast<uint8_t>(m), width,
                               height, planeStride, maskStride, maskStride, s.lMinAmount, &n);
        if (r <= 0) return r;
        if (n == 0) break;
        // The record must be complete before mergeTest, which compares its ranges, ratio and type.
        writeRecord(m, coi, n);
        remaining -= n;
        if (m >= 2) {
            r = mergeTest(m, n);
            if (r <= 0) {
                // Colour m is already labelled and recorded, so it is counted even though the pass
                // failed; the pruning below is skipped.
                count = m;
                return r;
            }
        }
        count = m;
        const int32_t bonus = passMinJoined >= s.lJoinedLimit ? stopBonus : 0;
        if (choicePeaks <= passMinJoined) break;
        // Merged shades do not count towards lMaxDistinct: 6 colours with 2 merges are 4 distinct
        // ones.
        if (merges > 0 && m - merges >= s.lMaxDistinct) break;
        if (m >= s.lMaxColors) break;
        // Both limits must be undercut. With 30000 of 400000 pixels left and a stopArea of 35000,
        // the rest is 7 percent: a base of 10 stops the search, a base of 5 lets it go on.
        if (remaining < stopArea && total != 0 &&
            static_cast<int64_t>(remaining) * 100 / total < stopBase + bonus)
            break;
    }

    // Small groups leave the list; several neutral group heads lose their type.
    if (count >= 2) {
        // Shares are summed by group, so shades worth 2 and 3 percent survive together under a
        // minimum of 4 although each alone would go.
        int32_t sums[256] = {};
        for (int32_t k = 1; k <= count; ++k)
            if (colors[k].lColorIndex >= 0 && colors[k].lColorIndex < 256)
                sums[colors[k].lColorIndex] += colors[k].lRegionSizeRatio;
        int32_t kept = 0;
        for (int32_t k = 1; k <= count; ++k) {
            const int32_t g = colors[k].lColorIndex;
            if (g >= 0 && g < 256 && sums[g] < s.lMinShare) continue;
            // Closes the gaps in place. Afterwards an entry's position may differ from its mask
            // label; lIndex still holds the label, and the mask keeps the labels of dropped
            // colours.
            colors[++kept] = colors[k];
        }
        count = kept;
        int32_t neutralHeads = 0;
        for (int32_t k = 1; k <= count; ++k)
            neutralHeads += colors[k].lFeatureType == 2 && colors[k].lIndex == colors[k].lColorIndex;
        if (neutralHeads >= 2)
            for (int32_t k = 1; k <= count; ++k)
                if (colors[k].lFeatureType == 2) colors[k].lFeatureType = 0;
    }
    return 1;
}

}  // namespace

// Counts the pixels at 255 by their pairs of values. It only adds, so the tables must arrive
// zeroed. C1 = 130 with L = 200 lands at 130 * 256 + 200 = 33480. The C1 plane is read even when
// lTables is 1, and pTableC1C2 is then left alone.
void bgpGetHistograms2D(const uint8_t *const *ppLCC, const uint8_t *pMask, int32_t lTables, int32_t lWidth,
                        int32_t lHeight, int32_t lPlaneBytesPerLine, int32_t lMaskBytesPerLine, int32_t *pTableLC1,
                        int32_t *pTableC1C2) {
    // Both tables in one pass over the mask.
    const bool both = lTables == 2;
    for (int32_t y = 0; y < lHeight; ++y) {
        const uint8_t *const m = pMask + static_cast<size_t>(y) * lMaskBytesPerLine;
        const size_t po = static_cast<size_t>(y) * lPlaneBytesPerLine;
        const uint8_t *const l = ppLCC[0] + po, *const c1 = ppLCC[1] + po, *const c2 = ppLCC[2] + po;
        for (int32_t x = 0; x < lWidth; ++x) {
            if (m[x] != 255) continue;
            ++pTableLC1[c1[x] * 256 + l[x]];
            if (both) ++pTableC1C2[c2[x] * 256 + c1[x]];
        }
    }
}

// plTotalAmount goes in as the number of pixels to share out and comes back as the number left
// unlabelled. Returns 1 on success, even with no colour found, -2 for bad parameters, -9 when
// memory is short, or the result of a failed helper.
int32_t bgpColorDetect(uint8_t *const *ppRGB, uint8_t *const *ppLCC, uint8_t *pMask, int32_t lChannels,
                       int32_t lWidth, int32_t lHeight, int32_t lPlaneBytesPerLine, int32_t lMaskBytesPerLine,
                       const BGPColorDetectSettings &settings, int32_t *plColorCount, BGPColorInfo *pColors,
                       int32_t *plTotalAmount) {
    QXLOG(QXLOG_L4, "In\n");
    const int32_t total = plTotalAmount ? *plTotalAmount : 0;
    // Taken outside the lambda, where __func__ would name the lambda's own call operator.
    const char *const fn = __func__;
    // Every return passes through here, also before the pointers are checked, hence its own tests
    // for null.
    auto finish = [&](int32_t result, int32_t count, int32_t remaining) {
        if (plColorCount) *plColorCount = count;
        if (plTotalAmount) *plTotalAmount = remaining;
        QXLOG_NAMED(QXLOG_L4, fn, "pnBGPColorCount[0]=%d\n", count);
        QXLOG_NAMED(QXLOG_L4, fn, "pnBGTotalAmount[0]=%d\n", remaining);
        QXLOG_NAMED(QXLOG_L4, fn, "MSGOut: %d\n", result);
        return result;
    };
    // Comes before the parameter check, so a minimum amount below 1 reports no colours with result
    // 1 even if other arguments are invalid.
    if (settings.lMinAmount < 1) {
        QXLOG(QXLOG_L1, "No detected color!!\n");
        return finish(1, 0, total);
    }
    // All three planes are required even for one channel, because the joint histogram reads C1 as
    // well. The limit of 16 colours keeps the labels well clear of 255 and 254.
    bool ok = ppRGB && ppLCC && pMask && plColorCount && pColors && plTotalAmount && (lChannels == 1 || lChannels == 3) &&
              lWidth > 0 && lHeight > 0 && lPlaneBytesPerLine >= lWidth && lMaskBytesPerLine >= lWidth &&
              settings.lRangeScale > 0 && settings.lMaxColors >= 1 && settings.lMaxColors <= 16 &&
              settings.lResolution > 0;
    for (int i = 0; ok && i < 3; ++i) ok = ppRGB[i] != nullptr;
    for (int i = 0; ok && i < 3; ++i) ok = ppLCC[i] != nullptr;
    if (!ok) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return finish(-2, 0, total);
    }
    Detector d(ppRGB, ppLCC, pMask, lChannels, lWidth, lHeight, lPlaneBytesPerLine, lMaskBytesPerLine, settings, pColors);
    const auto maskBytes = qxMulSize(static_cast<size_t>(lMaskBytesPerLine), static_cast<size_t>(lHeight));
    const size_t tableBytes = 2 * 256 * 256 * sizeof(int32_t);
    QXBlock workBlock(maskBytes), tableBlock(tableBytes);
    if (!workBlock.ok() || !tableBlock.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n",
              static_cast<unsigned>(workBlock.ok() ? tableBytes : maskBytes.value_or(0)));
        return finish(-9, 0, total);
    }
    d.work = workBlock.get();
    d.tableLC1 = tableBlock.get<int32_t>();
    // One block of 524288 bytes holds both tables, the second starting 65536 entries in.
    d.tableC1C2 = d.tableLC1 + 256 * 256;
    const bool both = lChannels == 3;
    // Must run before the passes start to overwrite the 255s. The tables are not rebuilt, so every
    // pass refines against the whole initial area.
    bgpGetHistograms2D(ppLCC, pMask, both ? 2 : 1, lWidth, lHeight, lPlaneBytesPerLine, lMaskBytesPerLine, d.tableLC1,
                       d.tableC1C2);
    for (int t = 0; t < (both ? 2 : 1); ++t) {
        QXLOG_NAMED(QXLOG_L5, "bgpGetHistogram_2D", "In\n");
        QXLOG_NAMED(QXLOG_L5, "bgpGetHistogram_2D", "MSGOut: %d\n", 1);
    }
    // Pixels per square inch: a resolution of 300 gives 90000, hence a largeArea of 450000 and a
    // first stopArea of 135000.
    const double area = static_cast<double>(settings.lResolution) * settings.lResolution;
    d.H = Round(area * settings.dPeakPerSquareInch);
    d.F = Round(area * settings.dFloorPerSquareInch);
    d.largeArea = Round(5.0 * area);
    d.stopArea = Round(1.5 * area);
    d.Tm = (settings.lChromaTolerance1 + settings.lChromaTolerance2) >> 1;
    // Together with the bonus, the share of pixels left that may end the search is 5 percent for a
    // small lMinShare, and otherwise 10, or 20 when enough peaks were joined.
    d.stopBase = settings.lMinShare < 6 ? 5 : 10;
    d.stopBonus = settings.lMinShare < 6 ? 0 : 10;
    d.total = total;
    d.remaining = total;
    const int32_t result = d.run();
    return finish(result, d.count, d.remaining);
}
