/*
 * PeakSearch.cpp - histogram peak search of the dynamic threshold engine.
 *
 * Cuts a 257-entry gray-level histogram into up to ten peaks from the dark
 * end upwards. Each attempt climbs from its start level to a local maximum
 * (tracking the lowest valley met on the way), walks down the far side to the
 * next valley, merges dips that are too shallow and narrow peaks followed by
 * a level almost as high, and hands the result to the caller's acceptance
 * rule. The paper-area detection, the channel analysis and the paper
 * histogram each use their own count unit, start threshold and rule.
 *
 * The walks look up to three levels beyond 255; the histogram is copied into
 * a table with zero spare bins above 256 for that.
 */
#include <algorithm>
#include <cstring>

#include "threshold/ThresholdPrivate.h"

namespace scaneye {

namespace {

constexpr int kBins = 257;
constexpr int kSpare = 8;

struct PaddedHist {
    uint32_t h[kBins + kSpare];
    explicit PaddedHist(const uint32_t *H) {
        memcpy(h, H, kBins * sizeof(uint32_t));
        h[256] = 0;
        memset(h + kBins, 0, kSpare * sizeof(uint32_t));
    }
    uint32_t operator[](int32_t i) const { return i >= 0 && i < kBins + kSpare ? h[i] : 0u; }
};

// One attempt that starts at pos: the peak S, its end E and the valley
// level v.
void Attempt(const PaddedHist &H, int32_t &S, int32_t &E, int32_t &v, int32_t pos, uint32_t thr, uint32_t q) {
    const uint32_t half = q / 2, dbl = 2 * q;
    S = pos;
    int32_t x = pos;
    for (;;) {
        // Climb.
        const uint32_t floor = H[v] - dbl;
        int32_t p = 256;
        for (; x <= 255; ++x) {
            const uint32_t h = H[x];
            if (h >= thr) {
                if (H[x + 1] != 0 && H[x + 1] < h && H[x + 2] < h) {
                    p = x;
                    break;
                }
            } else if (h < floor) {
                v = x;
                thr = h + dbl;
            }
        }
        // Peak height.
        uint32_t height;
        int32_t start;
        if (p < 256 && H[S] >= H[p]) {
            height = H[S];
            start = p + 1;
        } else {
            S = p;
            height = p < 256 ? H[p] : 0;
            start = p + 1;
            if (p == 256 && H[pos] < H[pos + 1]) {
                pos += 2;
                start = pos + 1;
                p = start;
            }
        }
        const uint32_t tol = std::min(height / 4, half);
        // Descent.
        x = start;
        bool resume = false;
        while (x < 256) {
            const uint32_t h = H[x];
            if (h == 0 || (H[x + 1] > h && H[x + 2] > h)) {
                resume = height < h + tol;
                break;
            }
            if (H[x - 1] < h) {
                resume = true;
                break;
            }
            ++x;
        }
        if (resume) continue;
        E = x;
        if (p == 256 || x - S >= 3 || H[S] >= H[x + 1] + tol) return;
        // A narrow peak followed by a level almost as high: climb on.
        const uint32_t hv = H[x];
        x = x + 1;
        thr = hv > q ? hv / 2 : std::max(q, std::min(2 * hv, (H[x] + hv) / 2));
    }
}

}  // namespace

int32_t FindHistogramPeak(const uint32_t *H, int32_t *pS, int32_t *pE, int32_t *pV, int32_t pos, uint32_t thr,
                          uint32_t q) {
    const PaddedHist h(H);
    pos += 2;
    if (pos < *pV) pos = *pV + 1;
    if (pos >= 256) {
        *pS = *pE = 256;
        return 0;
    }
    Attempt(h, *pS, *pE, *pV, pos, thr, q);
    return 1;
}

int32_t HistogramPeakSearch(const uint32_t *Hin, uint32_t q, int32_t E0, int32_t maxPeaks, PeakRule rule, int32_t *S,
                            int32_t *E, int32_t *pBest) {
    const PaddedHist H(Hin);
    const uint32_t half = q / 2;
    int32_t k = 0, pos = -2, v = 0, n = 0;
    E[0] = E0;
    for (;;) {
        pos += 2;
        if (pos < v) pos = v + 1;
        if (pos >= 256) {
            S[k] = E[k] = 256;
            n = k;
            break;
        }
        const uint32_t thr = rule == PeakRule::PaperHistogram ? std::max(H[E[k]], q) : H[E[k]];
        Attempt(H, S[k], E[k], v, pos, thr, q);
        if (S[k] >= 255) {
            n = k;
            break;
        }
        bool accepted = k == 0;
        if (!accepted) {
            const uint32_t hs = H[S[k]];
            if (rule == PeakRule::PaperHistogram)
                accepted = (hs >= H[E[k - 1]] + half || S[k] > E[k - 1] + 15) &&
                           (hs >= H[S[k - 1]] || S[k] > E[k - 1] + 4);
            else
                accepted = hs >= H[E[k - 1]] + q;
        }
        if (accepted) {
            pos = E[k];
            v = E[k] & 0xFF;
            if (k + 1 < maxPeaks) E[k + 1] = E[k];
            ++k;
            if (k >= maxPeaks) {
                n = k;
                break;
            }
            continue;
        }
        switch (rule) {
        case PeakRule::PaperArea:
            pos = E[k];
            break;
        case PeakRule::Channel:
            if (H[E[k]] < H[E[k - 1]]) E[k - 1] = E[k];
            pos = E[k];
            break;
        case PeakRule::PaperHistogram:
            if (H[E[k]] < H[E[k - 1]] && E[k] < 256) {
                E[k - 1] = E[k];
                pos = E[k];
            } else {
                pos = S[k];
            }
            break;
        }
        v = E[k - 1] & 0xFF;
    }
    int32_t best = 0;
    for (int32_t i = 1; i < n; ++i)
        if (H[S[i]] > H[S[best]]) best = i;
    if (pBest) *pBest = best;
    return n;
}

}  // namespace scaneye
