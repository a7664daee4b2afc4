/*
 * CDCDocProcessErode.cpp - erosion of the dark border of one side of an
 * 8-bit image (cdcErodeDarkBorderIndep).
 *
 * One routine serves all four sides: a position is a column (top, bottom) or
 * a line (left, right), depth counts pixels from the image edge inwards. Per
 * position the border line is where the dark, neutral border ends; the
 * profile of border lines is cleaned of unstable stretches, bumps, spikes
 * and gaps, combined with the runs that start at the ends of the side and
 * with the out-of-image profile, and the border pixels are overwritten with
 * a colour sampled just inside the border plus a little noise.
 */
#include <algorithm>
#include <cstring>

#include "background/background.h"
#include "core/COMImageProcess.h"
#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropoutput/coPrivate.h"
#include "cropoutput/cropoutput.h"

static constexpr const char kLogSource[] = "CDCDocProcess";

namespace {

// An array of positions -G .. N+G-1, entry 0 at index G.
struct Line {
    int32_t *p = nullptr;
    int32_t N = 0, G = 0;
    int32_t &operator[](int64_t i) { return p[i]; }
    int32_t operator[](int64_t i) const { return p[i]; }
    // The guards repeat the end values, so a window beside position 0 or N-1 sees a flat
    // continuation and no false step. Writes to the inner positions leave the guards stale, which
    // is why the passes call this again before the next one reads past the ends.
    void guards() {
        for (int32_t k = 1; k <= G; ++k) {
            p[-k] = p[0];
            p[N - 1 + k] = p[N - 1];
        }
    }
    // Copies the guards along with the positions. Both lines must share the same N and G, which
    // holds for those cut from one block by mk().
    void copyFrom(const Line &o) { std::memcpy(p - G, o.p - G, sizeof(int32_t) * static_cast<size_t>(N + 2 * G)); }
};

// Limits on the distance of chroma from 128. T1 to T4 judge dark pixels (luma below 64), T5 to T9
// the brighter ones. T4, T8 and T9 are used a second time when the fill colour is sampled, so a
// change here moves both the border line and the colour painted over it.
struct Thresholds {
    int32_t T1, T2, T3, T4, T5, T6, T7, T8, T9;
};
constexpr Thresholds kNormal{31, 20, 26, 40, 47, 28, 36, 72, 56};
// Each limit is wider than its counterpart in kNormal, so strong detection accepts more tinted
// pixels as border.
constexpr Thresholds kStrong{42, 24, 31, 48, 52, 32, 42, 80, 64};

struct Pix {
    int32_t y, cb, cr;   // luma and chroma (128 neutral)
};

}  // namespace

// Works in stages on per-position arrays: line holds the measured border, tmp the smoothed one,
// run the stretches joined to the ends, and fin the depth that is finally painted. The image is
// read and written through signed steps, so the same code walks inwards from any side. Returns 1
// when done or when the side is too shallow, -2 for bad arguments and -9 when memory runs out; in
// the last two cases the image is untouched.
int32_t cdcErodeDarkBorderIndep(int32_t nDoStrongDetect, int32_t nDoFixedColor, const int32_t *pnFixedColor,
                                int32_t nIsTopBottom, int32_t nIsIRProfile, const int32_t *pnOutProfile,
                                int32_t nIsMixedDoc, int32_t nDisableBorderDetect, uint8_t *pFirst,
                                int32_t nBytesPerPixel, const int32_t *pnChPos, int32_t N, ptrdiff_t nStepAlong,
                                int32_t nDirection, ptrdiff_t nStepIn, int32_t M, int32_t F, int32_t nFillLength,
                                int32_t S1, int32_t C1, int32_t E, const int32_t *tR, const int32_t *tG,
                                const int32_t *tB, const int32_t *tCb, const int32_t *tCr, uint8_t byBGThreshold,
                                int32_t W1, int32_t K1, int32_t J, int32_t Q3, int32_t R1, int32_t P6, int32_t P10,
                                int32_t S2, int32_t B4, int32_t R2, int32_t R3) {
    QXLOG(QXLOG_L6, "In\n");
    auto out = [&](int32_t r) {
        QXLOG(QXLOG_L6, "MSGOut: %d\n", r);
        return r;
    };
    // The deepest reads need F + S1 + E + J pixels; a shallower side is left as it is and reported
    // as success. This test comes before the pointer checks, so a short side returns 1 even with
    // null tables. The sum is formed in 64 bits and cannot overflow.
    if (F < 1 || N < 1 || static_cast<int64_t>(M) < static_cast<int64_t>(F) + S1 + E + J) return out(1);
    if (pFirst == nullptr || pnChPos == nullptr || tR == nullptr || tG == nullptr || tB == nullptr ||
        (nBytesPerPixel > 1 && (tCb == nullptr || tCr == nullptr)) || (nDoFixedColor && pnFixedColor == nullptr) ||
        (nBytesPerPixel != 1 && nBytesPerPixel != 3 && nBytesPerPixel != 4) || S1 < 0 || S2 < 0 || E < 0 ||
        K1 < 1 || J < 0 || B4 < 0 || R1 < 0 || R2 < 1 || R3 < 0 || Q3 < 0) {
        QXLOG(QXLOG_L1, "Error!! Wrong arg.\n");
        return out(-2);
    }
    const Thresholds &th = nDoStrongDetect ? kStrong : kNormal;
    const int32_t BGT = byBGThreshold;
    const bool colour = nBytesPerPixel > 1;
    // Guards reach every window the passes read beside a position.
    const int32_t G = std::max({R2, K1, Q3, R1, 2}) + 2;
    const size_t span = static_cast<size_t>(N) + 2 * static_cast<size_t>(G);
    const auto intSize = qxMulSize(span, 6 * sizeof(int32_t));
    // The code depends on these blocks starting out as zero bytes: run is read where no end run
    // arrived, prof when no profile was passed, line when detection is off, and the written flag
    // of padRec before its position is painted.
    QXBlock ints(intSize), marks(span), zeros(qxMulSize(span, sizeof(int32_t))),
        pads(qxMulSize(span, 5 * sizeof(int32_t)));
    if (!ints.ok() || !marks.ok() || !zeros.ok() || !pads.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<unsigned>(intSize.value_or(0)));
        return out(-9);
    }
    auto *base = reinterpret_cast<int32_t *>(ints.get());
    auto mk = [&](int32_t k) {
        Line l;
        l.p = base + static_cast<size_t>(k) * span + G;
        l.N = N;
        l.G = G;
        return l;
    };
    // The six lines are slices of one block. Slice 5 serves twice, first as rng and later as src
    // in step 9.1, so rng must not be read after that point.
    Line fill = mk(0), line = mk(1), tmp = mk(2), run = mk(3), fin = mk(4), rng = mk(5);
    uint8_t *mark = marks.get() + G;
    // The caller's profile covers -m .. N+m-1 with m <= G not known here: it
    // is read only at 0 .. N-1 and one beside the ends, clamped.
    Line prof;
    prof.p = reinterpret_cast<int32_t *>(zeros.get()) + G;
    prof.N = N;
    prof.G = G;
    if (pnOutProfile)
        for (int32_t i = 0; i < N; ++i) prof[i] = pnOutProfile[i];
    prof.guards();
    // Five values per position: a written flag, then the colour before noise. Later positions
    // borrow from it when their own samples are no use.
    auto *padRec = reinterpret_cast<int32_t *>(pads.get()) + static_cast<size_t>(G) * 5;   // written, v0..v3

    const ptrdiff_t inward = nStepIn * nDirection;
    // d grows inwards on all sides because inward carries the sign. No bounds are checked here;
    // callers keep i within 0 to N-1 and d below M.
    auto px = [&](int64_t i, int64_t d) -> uint8_t * { return pFirst + i * nStepAlong + d * inward; };
    const int32_t pr = pnChPos[0], pg = pnChPos[1], pb = pnChPos[2];
    // The tables carry 11 fraction bits, so 1024 rounds before the shift. For grey 100 the sum is
    // 100 * 2047 + 1024 = 205724, giving luma 100; blue and red minus luma are then 0 and both
    // chromas come out as 128. Single-channel images bypass the tables and count as neutral.
    auto pixel = [&](const uint8_t *p) {
        if (!colour) return Pix{p[0], 128, 128};
        const int32_t y = (tR[p[pr]] + tG[p[pg]] + tB[p[pb]] + 1024) >> 11;
        return Pix{y, (tCb[p[pb] - y] + 1024) >> 11, (tCr[p[pr] - y] + 1024) >> 11};
    };
    // Look-ahead past the far side reads the last pixel instead, so the tests below need no range
    // check of their own.
    auto lumaAt = [&](int64_t i, int64_t d) { return pixel(px(i, std::min<int64_t>(d, M - 1))).y; };

    // 3. Fill depth.
    for (int32_t i = 0; i < N; ++i) {
        int32_t f = std::min(F, M);
        if (!nIsTopBottom) {
            if (i < C1 && i < E) f = std::min(F + E - i, M);
            else if (i >= N - C1 && N - i < E) f = std::min(F + E - (N - i), M);
        }
        fill[i] = f;
        // A non-zero mark means the position still takes part in smoothing. Steps 7.1 and 7.2
        // clear it where they have settled the value themselves.
        mark[i] = 255;
    }
    fill.guards();
    // 4. Border line.
    const bool detect = !nDisableBorderDetect && !(nIsMixedDoc && !nDoStrongDetect);
    for (int32_t i = 0; detect && i < N; ++i) {
        // The search goes E pixels beyond the fill depth, so that a border deeper than the fill
        // can be told from one that ends within it.
        const int32_t reach = fill[i] + E;
        int32_t d = 0;
        bool stopped = false;
        bool prevAccepted = false;
        int32_t stretchStart = -1, stretches = 0;
        bool sawBorder = false, inStretch = false;
        for (; d < reach; ++d) {
            // The last S2 depths are not judged and do not end the search. A border that reaches
            // them therefore counts as running on to the full reach.
            if (d >= M - S2) continue;
            bool border;
            if (colour) {
                const Pix P = pixel(px(i, d));
                const Pix Pm = pixel(px(i > 0 ? i - 1 : 0, d));
                const Pix Pp = pixel(px(i < N - 1 ? i + 1 : N - 1, d));
                // From 192 up a pixel is bright by itself. Below that it must reach BGT + 8 both
                // here and S2 pixels further in, so one lighter pixel inside the border is not
                // taken for paper.
                const bool bright = P.y >= 192 || (P.y >= BGT + 8 && lumaAt(i, d + S2) >= BGT + 8);
                bool ok = true;
                if (bright) {
                    // A single bright pixel is tolerated if the image is dark again S2 + S1 pixels
                    // further in; it must still pass the chroma test. A second one straight after
                    // it ends the border. At depth 0 the flag stays false, so the outermost pixel
                    // does not use up this allowance.
                    if (!prevAccepted && lumaAt(i, d + S2 + S1) < BGT) prevAccepted = d > 0;
                    else ok = false;
                } else {
                    prevAccepted = false;
                }
                if (ok) {
                    const int32_t cb = std::abs(P.cb - 128), cr = std::abs(P.cr - 128);
                    const int32_t cbm = std::abs(Pm.cb - 128), crm = std::abs(Pm.cr - 128);
                    const int32_t cbp = std::abs(Pp.cb - 128), crp = std::abs(Pp.cr - 128);
                    // Weights 2:1:1 over the pixel and its two neighbours along the side, here on
                    // distances from 128. The signed version below cancels opposite tints: cb
                    // values 116, 140, 116 give Dcb = 12 but as = 0. Using both separates colour
                    // noise from a real tint.
                    const int32_t Dcb = (2 * cb + cbm + cbp) >> 2, Dcr = (2 * cr + crm + crp) >> 2;
                    const int32_t Ssum = Dcb + Dcr;
                    const int32_t as = std::abs(((2 * P.cb + Pm.cb + Pp.cb) >> 2) - 128);
                    const int32_t rs = std::abs(((2 * P.cr + Pm.cr + Pp.cr) >> 2) - 128);
                    // Either a small sum of both chromas or a small value in each is enough, but
                    // in the dark no single pixel of the three may reach T4. One strongly coloured
                    // neighbour thus ends the border even when the averages look neutral.
                    if (P.y < 64) {
                        ok = ((Ssum < th.T1 && as + rs < th.T1) || (as < th.T2 && rs < th.T3)) && cb < th.T4 &&
                             cbm < th.T4 && cbp < th.T4 && cr < th.T4 && crm < th.T4 && crp < th.T4;
                    } else {
                        ok = ((Ssum < th.T5 && as + rs < th.T5) || (as < th.T6 && rs < th.T7 && Ssum < th.T8)) &&
                             as + rs < th.T8 && as < th.T9 && rs < th.T9;
                    }
                }
                border = ok;
            } else {
                const int32_t v = px(i, d)[0];
                // The grey test has no chroma to rely on. A middle tone below 192 still counts as
                // border when the pixel S2 further in is dark.
                const bool isBorder = v < 192 && (v < BGT + 8 || lumaAt(i, d + S2) < BGT + 8);
                if (isBorder) {
                    sawBorder = true;
                    inStretch = false;
                    border = true;
                } else {
                    if (!inStretch) {
                        inStretch = true;
                        stretchStart = d;
                        // Light stretches count only once border has been seen; light pixels at
                        // the very edge are not held against the position here.
                        if (sawBorder) ++stretches;
                    }
                    bool allLight = true;
                    for (int32_t k = 0; k <= S1 && allLight; ++k) allLight = lumaAt(i, d + k) >= BGT;
                    // Light pixels end the border in three cases: the stretch is longer than S1,
                    // it is the second one since border was seen, or the next S1 pixels are light
                    // as well. With S1 = 2, a stretch starting at depth 5 is tolerated up to depth
                    // 7 and stops the search at 8 at the latest.
                    border = !(d - stretchStart > S1 || stretches >= 2 || allLight);
                }
            }
            if (!border) {
                stopped = true;
                break;
            }
        }
        // S2 is added to cover the soft transition behind the last border pixel, limited to M. A
        // stop at depth 0 means there is no border, and the value must stay 0 because later steps
        // treat any positive value as one.
        if (stopped) line[i] = d == 0 ? 0 : std::min(d + S2, M);
        else line[i] = std::min(reach + S2, M);
    }
    line.guards();
    tmp.copyFrom(line);
    // 5. Flatten the corner slopes of the top and bottom.
    if (nIsTopBottom) {
        // The slope search stays within the corner zone. Lc > 1 also implies N > 1, which the
        // reads of line[1] and line[N - 2] depend on.
        const int32_t Lc = std::min({nFillLength, C1, N});
        if (line[0] > F && Lc > 1 && line[1] <= line[0]) {
            int32_t k = 1;
            while (k + 1 < Lc && line[k + 1] <= line[k]) ++k;
            // The positions before the foot of the slope take the foot's depth. A start of 60, 52,
            // 45, 45, 50 becomes 45, 45, 45, 45, 50, provided 60 is above F and Lc allows the
            // walk.
            for (int32_t q = 0; q < k; ++q) line[q] = line[k];
        }
        if (line[N - 1] > F && Lc > 1 && line[N - 2] <= line[N - 1]) {
            int32_t k = N - 2;
            while (k - 1 >= N - Lc && line[k - 1] <= line[k]) --k;
            for (int32_t q = N - 1; q > k; --q) line[q] = line[k];
        }
        line.guards();
        tmp.copyFrom(line);
    }
    // 6. Runs from the ends of the side.
    auto endRun = [&](int32_t first, int32_t step) {
        if (line[first] <= 0) return;
        run[first] = line[first];
        int32_t lastPos = first;
        for (int32_t i = first + step; i >= 0 && i < N; i += step) {
            const int32_t prev = run[i - step];
            int32_t v = 0;
            if (line[i] <= prev) v = line[i];
            else if (line[i] - prev <= B4) v = prof[i - step];
            run[i] = v;
            if (v <= 0) break;
            lastPos = i;
        }
        // On the top and bottom the whole run is levelled to its last positive value, so the
        // corner is painted to one depth. Left and right keep the measured shape.
        if (nIsTopBottom)
            for (int32_t i = first; i != lastPos; i += step) run[i] = run[lastPos];
    };
    endRun(0, 1);
    // Writes into the same array as the call above, so where both runs meet, this one has the last
    // word.
    endRun(N - 1, -1);
    if (!nDoStrongDetect) {
        // 7.1 Unstable stretches.
        for (int32_t i = 0; i < N; ++i) {
            if (!mark[i]) {
                rng[i] = 0;
                continue;
            }
            int32_t lo = line[i], hi = line[i];
            // The spread over R2 - 1 neighbours on each side tells how ragged the border line is
            // here; the guards supply the values beyond the ends.
            for (int32_t k = i - R2 + 1; k <= i + R2 - 1; ++k) lo = std::min(lo, line[k]), hi = std::max(hi, line[k]);
            rng[i] = hi - lo;
        }
        tmp.copyFrom(line);
        for (int32_t i = 0; i < N;) {
            if (!(mark[i] && rng[i] >= J)) {
                ++i;
                continue;
            }
            int32_t e = i;
            while (e + 1 < N && mark[e + 1] && rng[e + 1] >= J) ++e;
            // Only a long ragged stretch is levelled, to the lowest depth in it or close beside
            // it. The low value avoids painting over content that was mistaken for border. Shorter
            // stretches are left to the bump test that follows.
            if (e - i + 1 >= W1) {
                int32_t mn = line[i];
                for (int32_t k = std::max(-G, i - (K1 - 1)); k <= std::min(N + G - 1, e + K1); ++k) mn = std::min(mn, line[k]);
                for (int32_t k = i; k <= e; ++k) tmp[k] = mn, mark[k] = 0;
            }
            i = e + 1;
        }
        // Results were collected in tmp so that each decision read the unchanged line. They are
        // taken over only now, guards included, since 7.2 looks up to K1 and Q3 positions past the
        // ends.
        tmp.guards();
        line.copyFrom(tmp);
        // 7.2 Bumps.
        auto meanOf = [&](int64_t a, int64_t b) {   // rounded mean of line[a .. b], clamped to the guards
            int64_t sum = 0, n = 0;
            for (int64_t k = std::max<int64_t>(a, -G); k <= std::min<int64_t>(b, N + G - 1); ++k) sum += line[k], ++n;
            return n ? (sum + n / 2) / n : 0;
        };
        for (int32_t i = 0; i < N; ++i) {
            // A bump begins where the line rises by J or more within K1 positions and ends at the
            // first later position where it falls by as much. At N-1 the guard equals the value
            // itself, so the end of the side is not seen as a fall.
            if (!(line[i] - line[i - K1] >= J)) continue;
            int32_t e = -1;
            for (int32_t k = i; k < N; ++k)
                if (line[k] >= J && line[k] - line[std::min(k + K1, N + G - 1)] >= J) {
                    e = k;
                    break;
                }
            // With no falling edge from here on, no later bump could be closed either, so the
            // whole scan ends.
            if (e < 0) break;
            // Bumps that touch the corner zones are kept, because the border can really be deeper
            // there.
            if (i < C1 || e >= N - C1) {
                i = e;
                continue;
            }
            if (e - i + 1 >= W1) {
                bool high = true;
                for (int32_t k = i + K1; k <= e - K1 && high; ++k) high = line[k] >= F + E + J;
                if (high)
                    for (int32_t k = i; k <= e; ++k) tmp[k] = 0, mark[k] = 0;
            } else {
                const int64_t mb = meanOf(i, e);
                // The bump has to stand out by J from the mean of Q3 positions on both sides. A
                // step to a new level fails on one side and is kept.
                if (mb >= meanOf(i - Q3, i - 1) + J && mb >= meanOf(e + 1, e + Q3) + J) {
                    // Replaces the bump by a straight line between the levels K1 positions outside
                    // it. With a = 4, b = 14 and a bump four positions long the divisor is 5, so
                    // its positions get 6, 8, 10 and 12. Since a and b come from line, not tmp, an
                    // earlier repair does not feed into this one.
                    const int32_t a = line[std::max(i - K1, -G)], b = line[std::min(e + K1, N + G - 1)];
                    for (int32_t k = std::max(i - K1 + 1, 0); k <= std::min(e + K1 - 1, N - 1); ++k)
                        tmp[k] = a + ((k - i + 1) * (b - a)) / (e - i + 2);
                }
            }
            i = e;
        }
        tmp.guards();
        line.copyFrom(tmp);
    } else {
        tmp.copyFrom(line);
    }
    // 8. Cap.
    for (int32_t i = 0; i < N; ++i)
        if (tmp[i] > fill[i] + E) line[i] = tmp[i] = fill[i] + E;
    line.guards();
    tmp.guards();
    if (!nDoStrongDetect) {
        // 9.1 Mean and median of the marked neighbourhood.
        if (R1 > 0) {
            int32_t vals[512];
            // A separate copy of the line, so the smoothed values written to tmp do not influence
            // their neighbours. It reuses the storage of rng.
            Line src = mk(5);
            src.copyFrom(line);
            for (int32_t i = 0; i < N; ++i) {
                // Positions without a border keep 0 and settled ones keep their value, but an
                // unmarked neighbour is also left out of the window, so levelled stretches do not
                // pull on the rest.
                if (!mark[i] || src[i] <= 0) continue;
                int64_t sum = 0;
                int32_t n = 0;
                for (int32_t k = std::max(0, i - R1); k <= std::min(N - 1, i + R1); ++k)
                    if (mark[k] && n < 512) {
                        vals[n++] = src[k];
                        sum += src[k];
                    }
                if (n == 0) continue;
                const int32_t mean = static_cast<int32_t>((sum + n / 2) / n);
                // Sorted in descending order, so vals[n >> 1] is the middle value, or the lower of
                // the two middle ones when n is even. The larger of mean and median wins: 10, 10,
                // 10, 2, 0 has mean 6 and median 10, so a few low outliers do not thin the border.
                std::sort(vals, vals + n, [](int32_t a, int32_t b) { return a > b; });
                const int32_t median = vals[n >> 1];
                if (mean > 0 || median > 0) tmp[i] = std::max(mean, median);
            }
            tmp.guards();
        }
        // 9.2 Short runs above the fill depth are bridged.
        for (int32_t i = 0; i < N;) {
            if (tmp[i] <= fill[i]) {
                ++i;
                continue;
            }
            int32_t e = i;
            while (e + 1 < N && tmp[e + 1] > fill[e + 1]) ++e;
            const int32_t n = e - i + 1;
            if (n < P6) {
                // For a run that starts at position 0 this reads the guard, which is why
                // tmp.guards() must have run after the last change. The guard holds the run's own
                // depth, so the result is then limited by the fill depth.
                const int32_t b = tmp[i - 1];
                if (e == N - 1) {
                    for (int32_t k = i; k <= e; ++k) tmp[k] = std::min(fill[k], b);
                } else {
                    // Linear bridge between the values on both sides, rounded by n / 2. From 10 to
                    // 18 over four positions it yields 10, 12, 14, 16. No bridged value exceeds
                    // the fill depth.
                    const int32_t delta = tmp[e + 1] - b;
                    for (int32_t k = 0; k < n; ++k) tmp[i + k] = std::min(fill[i + k], b + (n / 2 + k * delta) / n);
                }
            }
            i = e + 1;
        }
        // 9.3 Short inner runs within the fill depth are cleared.
        for (int32_t i = 0; i < N;) {
            if (!(tmp[i] > 0 && tmp[i] <= fill[i])) {
                ++i;
                continue;
            }
            int32_t e = i;
            while (e + 1 < N && tmp[e + 1] > 0 && tmp[e + 1] <= fill[e + 1]) ++e;
            // Isolated runs shorter than P10 are taken for content near the edge and not painted.
            // Runs that touch an end of the side are kept whatever their length.
            if (i > 0 && e < N - 1 && e - i + 1 < P10)
                for (int32_t k = i; k <= e; ++k) tmp[k] = 0;
            i = e + 1;
        }
        tmp.guards();
    }
    // 10. Padding depth.
    for (int32_t i = 0; i < N; ++i) {
        // Positions settled in step 7 use line, which the smoothing did not touch.
        int32_t f = mark[i] ? tmp[i] : line[i];
        // A run from the end sets a minimum depth: with run 12, a tmp of 12 gives 13 and a tmp of
        // 15 stays 15. Without such a run, a depth above the position's own cap is dropped;
        // smoothing can cause this near the corners of left and right, where neighbouring caps are
        // larger.
        if (run[i] > 0) f = tmp[i] > run[i] ? tmp[i] : run[i] + 1;
        else if (tmp[i] > fill[i] + E) f = 0;
        // The profile is applied last. An infrared profile replaces the detected depth altogether;
        // any other only raises it, so that painting goes at least one pixel past the out-of-image
        // area. A profile of 20 turns a depth of 13 into 21.
        if (nIsIRProfile) f = prof[i] > 0 ? prof[i] + 1 : prof[i];
        else if (prof[i] > 0 && f <= prof[i]) f = prof[i] + 1;
        fin[i] = f;
    }
    // 11. Writing.
    const int32_t nb = colour ? 3 : 1;
    // Colour samples are kept in R, G, B order and read and written at the
    // pixel's own colour bytes, so a fourth byte in front (ARGB) stays.
    const int32_t cp[3] = {colour ? pr : 0, colour ? pg : 0, colour ? pb : 0};
    auto clamp8 = [](int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
    auto neutral = [&](int32_t y, int32_t cb, int32_t cr) {
        const int32_t lim = y < 64 ? th.T4 : th.T9;
        return std::abs(cb - 128) < lim && std::abs(cr - 128) < lim;
    };
    auto lumaOfBytes = [&](const int32_t *v) {
        if (!colour) return v[0];
        uint8_t tmpPx[4] = {0, 0, 0, 0};
        for (int32_t k = 0; k < nb; ++k) tmpPx[cp[k]] = clamp8(v[k]);
        return pixel(tmpPx).y;
    };
    CoNoise noise;
    for (int32_t i = 0; i < N; ++i) {
        if (fin[i] < 1) continue;
        // One more pixel than the depth is painted, and M limits it for depths that reach the far
        // side.
        const int32_t n = std::min(fin[i] + 1, M);
        int32_t value[3] = {0, 0, 0};
        int32_t count = n;
        bool have = false;
        // A fixed colour is written without noise, sampling or a brightness check, so it also
        // covers positions for which no sample would have been found.
        if (nDoFixedColor) {
            for (int32_t k = 0; k < nb; ++k) value[k] = pnFixedColor[k];
            for (int32_t d = 0; d < n; ++d) {
                uint8_t *p = px(i, d);
                for (int32_t k = 0; k < nb; ++k) p[cp[k]] = clamp8(value[k]);
            }
            continue;
        }
        // Samples from the band just inside the border.
        int64_t darkSum[3] = {0, 0, 0};
        int32_t darkN = 0, taken = 0;
        int64_t cSum[2][3] = {{0, 0, 0}, {0, 0, 0}};
        int32_t cN[2] = {0, 0};
        int32_t recent[2][3] = {{0, 0, 0}, {0, 0, 0}};
        auto sampleAt = [&](int64_t pos, int64_t shift) {
            // Sampling starts S2 pixels behind the painted part and takes up to B4 + 1 depths. The
            // start is held at M - 1 before the shift, and the loop condition drops whatever lies
            // beyond the image.
            const int64_t s0 = std::min<int64_t>(S2 + n, M - 1) + shift;
            for (int64_t d = s0; d <= s0 + B4 && d < M; ++d) {
                const uint8_t *p = px(pos, d);
                const Pix P = pixel(p);
                ++taken;
                const bool dark = colour ? (P.y < BGT && neutral(P.y, P.cb, P.cr)) : p[0] < BGT;
                // Dark neutral pixels may be remains of the border. They are summed separately and
                // serve only as a fallback.
                if (dark) {
                    for (int32_t k = 0; k < nb; ++k) darkSum[k] += p[cp[k]];
                    ++darkN;
                    continue;
                }
                int32_t c = -1;
                for (int32_t q = 0; q < 2 && c < 0; ++q) {
                    if (cN[q] == 0) continue;
                    bool near = true;
                    // Membership is measured against the last pixel taken into the group, not its
                    // mean, so a group can follow a gradient: 200, 160, 120 stay together although
                    // the ends differ by 80.
                    for (int32_t k = 0; k < nb; ++k) near = near && std::abs(p[cp[k]] - recent[q][k]) <= 47;
                    if (near) c = q;
                }
                // The first light pixel opens group 0 whatever its colour. Group 1 opens for the
                // first pixel that does not fit, in colour images only if it is nearly neutral.
                // Pixels that fit neither are skipped but still count in taken, which raises the
                // share a group must reach.
                if (c < 0 && cN[0] == 0) c = 0;
                if (c < 0 && cN[1] == 0 &&
                    (!colour || std::abs(P.cb - 128) + std::abs(P.cr - 128) < th.T8))
                    c = 1;
                if (c < 0) continue;
                for (int32_t k = 0; k < nb; ++k) {
                    cSum[c][k] += p[cp[k]];
                    recent[c][k] = p[cp[k]];
                }
                ++cN[c];
            }
        };
        sampleAt(i, 0);
        for (int32_t j = i - R2 + 1; j <= i + R2 - 1; ++j) {
            if (j == i || j < 0 || j >= N) continue;
            // Neighbours whose border is more than B4 deeper are skipped. For a slightly deeper
            // one the sample start moves inwards: with n = 11 and fin[j] = 16 the shift is 5, so
            // its own border pixels are not sampled.
            if (fin[j] - n <= B4) sampleAt(j, std::max(0, fin[j] - n));
        }
        // A group needs a fifth of the samples to decide the colour. With R2 = 8 and B4 = 8 there
        // are at most 15 positions of 9 depths, 135 samples, so 27 are needed. The minimum of 1
        // also keeps the division by cN[c] away from zero.
        const int32_t need = std::max(1, 20 * taken / 100);
        if (cN[0] >= need || cN[1] >= need) {
            const int32_t c = cN[1] > cN[0] ? 1 : 0;
            for (int32_t k = 0; k < nb; ++k) value[k] = static_cast<int32_t>((cSum[c][k] + cN[c] / 2) / cN[c]);
            have = true;
        } else if ((i == 0 || prof[i] > 0) && darkN > 0) {
            for (int32_t k = 0; k < nb; ++k) value[k] = static_cast<int32_t>((darkSum[k] + darkN / 2) / darkN);
            have = true;
        } else if (i > 0 && fin[i - 1] >= 1) {
            if (!colour) {
                int32_t best = -1;
                for (int32_t k = 1; k <= std::min(i, R3); ++k)
                    if (padRec[(i - k) * 5]) best = std::max(best, padRec[(i - k) * 5 + 1]);
                if (best >= BGT) value[0] = best, have = true;
            } else if (padRec[(i - 1) * 5]) {
                const int32_t *v = &padRec[(i - 1) * 5 + 1];
                uint8_t tmpPx[4] = {0, 0, 0, 0};
                for (int32_t k = 0; k < 3; ++k) tmpPx[cp[k]] = clamp8(v[k]);
                const Pix P = pixel(tmpPx);
                if (P.y >= BGT || !neutral(P.y, P.cb, P.cr)) {
                    for (int32_t k = 0; k < 3; ++k) value[k] = v[k];
                    have = true;
                }
            }
        }
        // Without a usable colour the position is left as it was and its record stays unset.
        if (!have) continue;
        // A dark fill colour is confined to the out-of-image depth; where the profile is 0 nothing
        // is written. Light colours use the full n pixels.
        if (lumaOfBytes(value) < BGT) count = std::min(std::max(0, prof[i]), M);
        for (int32_t d = 0; d < count; ++d) {
            uint8_t *p = px(i, d);
            // One offset per pixel is shared by the channels, so the grain changes brightness and
            // not hue. For non-negative draws the range is -6 to 6.
            const int32_t r = static_cast<int32_t>(noise.next() % 13) - 6;
            for (int32_t k = 0; k < nb; ++k) p[cp[k]] = clamp8(value[k] + r);
        }
        padRec[i * 5] = 1;
        // The record keeps the colour before noise, so borrowing it repeatedly does not accumulate
        // noise.
        for (int32_t k = 0; k < nb; ++k) padRec[i * 5 + 1 + k] = value[k];
    }
    QXLOG(QXLOG_L9, "In: Free memory-pbyPLOIMem=%p\n", static_cast<void *>(marks.get()));
    QXLOG(QXLOG_L9, "In: Free memory-pnBorderMem=%p\n", static_cast<void *>(zeros.get()));
    QXLOG(QXLOG_L9, "In: Free memory-pnDPadLineMem=%p\n", static_cast<void *>(ints.get()));
    QXLOG(QXLOG_L9, "In: Free memory-pnDoGetPadMem=%p\n", static_cast<void *>(pads.get()));
    return out(1);
}

/* ---- Dark-border erosion of all four sides -------------------------------- */

namespace {

// Per-call colour tables, 11 fraction bits: luminance per byte value (three
// guard entries at each end) and chrominance per signed difference.
struct ColourTables {
    int32_t lum[3][256 + 6];
    int32_t chr[2][512 + 6];
    const int32_t *R() const { return lum[0] + 3; }
    const int32_t *G() const { return lum[1] + 3; }
    const int32_t *B() const { return lum[2] + 3; }
    const int32_t *Cb() const { return chr[0] + 3 + 256; }
    const int32_t *Cr() const { return chr[1] + 3 + 256; }
    explicit ColourTables(bool colour) {
        // The colour weights add up to 2047, just under 2048, so white yields 255 after rounding
        // and not 256.
        const int32_t w[3] = {colour ? 612 : 681, colour ? 1202 : 681, colour ? 233 : 681};
        for (int k = 0; k < 3; ++k)
            for (int v = -3; v < 259; ++v) lum[k][v + 3] = w[k] * std::clamp(v, 0, 255);
        for (int d = -259; d < 259; ++d) {
            const int32_t dd = std::clamp(d, -256, 255);
            // 262144 is 128 * 2048, the neutral level. A difference of 100 gives 262144 + 115500,
            // which pixel() turns into 184.
            chr[0][d + 259] = colour ? 262144 + 1155 * dd : 262144;
            chr[1][d + 259] = colour ? 262144 + 1460 * dd : 262144;
        }
    }
};

// The weights add up to 1024, so equal channels return their own value exactly; other results are
// cut off, not rounded.
int32_t Luma10(int32_t r, int32_t g, int32_t b) { return (306 * r + 601 * g + 117 * b) >> 10; }

}  // namespace

// Takes the lower of 65 % of Y1 and 95 % of Y2, with 160 as the upper limit. A Y2 of 64 or less is
// ignored, and a Y1 below 97 is too dark to be used, which leaves Y2 alone to decide. Y1 = 240 and
// Y2 = 230 give 156; Y1 = 80 and Y2 = 140 give 133. If neither is usable the result is -1, which
// the caller reads as no threshold.
int32_t coThresholdFromColour(int32_t Y1, int32_t Y2) {
    int32_t t = -1;
    if (Y1 < 97) {
        if (Y2 > 64) t = static_cast<int32_t>(0.95 * Y2 + 0.5);
    } else {
        t = static_cast<int32_t>(0.65 * Y1 + 0.5);
        if (Y2 > 64) t = std::min(t, static_cast<int32_t>(0.95 * Y2 + 0.5));
    }
    if (t > 159) t = 160;
    return t;
}

// Returns -1 if nothing usable was found, which includes t up to 91, and the caller then tries
// again or keeps its default. Otherwise the result lies between 73 (t = 92) and 104: t = 100 gives
// 65 % of 120 = 78, and from t = 140 on it is fixed at 104.
int32_t coThresholdFromAuto(int32_t found, int32_t t) {
    if (!found || t < 0 || t <= 91) return -1;
    if (t > 255) return 104;
    if (t + 20 < 160) return static_cast<int32_t>(0.65 * (t + 20) + 0.5);
    return 104;
}

// Alters only the resolutions handed to the colour detection, never the pixels, so that the image
// appears to have a medium page size. The two values are both input and output and must be
// positive.
void coDetectionResolutions(bool small, int32_t width, int32_t height, int32_t *pRx, int32_t *pRy) {
    int32_t rx = *pRx, ry = *pRy;
    auto inches = [&](int32_t px, int32_t r) { return static_cast<double>(px) / r; };
    if (small) {
        // Lower resolutions make the page look larger. An image of 1000 x 800 pixels at 200 dpi
        // goes through 150 to 113, where it measures about 8.8 x 7.1 inches. The loop gives up
        // before either resolution would drop under 50, so it ends for tiny images as well.
        for (;;) {
            const double w = inches(width, rx), h = inches(height, ry);
            if (w >= 6 && h >= 6 && w * h >= 40) break;
            const int32_t nx = static_cast<int32_t>(0.75 * rx + 0.5), ny = static_cast<int32_t>(0.75 * ry + 0.5);
            if (nx < 50 || ny < 50) break;
            rx = nx, ry = ny;
        }
    } else if (inches(width, rx) >= 8.6 && inches(height, ry) >= 8.6) {
        // Raises the resolutions until one dimension is below 8.6 inches: 2000 x 2600 pixels at
        // 200 dpi measure 10 x 13 inches, and 8 x 10.4 at 250.
        do {
            rx = static_cast<int32_t>(1.25 * rx + 0.5);
            ry = static_cast<int32_t>(1.25 * ry + 0.5);
        } while (inches(width, rx) >= 8.6 && inches(height, ry) >= 8.6);
    }
    *pRx = rx, *pRy = ry;
}

// Settles everything the four sides share, namely the background threshold BGT, the mixed-document
// flag, the out-of-image profiles and the per-side detection switches, and then runs
// cdcErodeDarkBorderIndep on each requested side. All measurements are taken before the first side
// is painted, because erosion works in place. Returns 2 when the document is left alone as too
// small or too mixed, 1 for a 1-bit image, and a value below 1 on failure; a failure during
// erosion can leave some sides already painted.
int32_t cdcErodeDarkBorder(int32_t nAdaptiveMode, int32_t nDoStrongDetect, const int32_t *pnSides,
                           int32_t nUseOutOfImage, int32_t nDoFixedColor, const int32_t *pnFixedColor,
                           uint8_t *pImage, int32_t nBitsPerSample, int32_t nChannels, int32_t nChannelSeq,
                           int32_t nWidth, int32_t nHeight, int32_t nBytesPerLine, int32_t nResolutionX,
                           int32_t nResolutionY, int32_t nPlaneIsIR, const uint8_t *pPlane, int32_t nPlaneBytesPerLine,
                           int32_t nBgDetected, int32_t nBgValue, int32_t nUseThreshold, uint8_t byThreshold,
                           double dEdgeFill_Top, double dEdgeFill_Left, double dEdgeFill_Right,
                           double dEdgeFill_Bottom) {
    QXLOG(QXLOG_L5, "In\n");
    auto out = [&](int32_t r) {
        QXLOG(QXLOG_L5, "MSGOut: %d\n", r);
        return r;
    };
    if (nBitsPerSample == 1) {
        QXLOG(QXLOG_L1, "Warning!! Don't support BW image.\n");
        return out(1);
    }
    if (nBitsPerSample != 8) return out(-4);
    if (pnSides == nullptr || (nDoFixedColor && pnFixedColor == nullptr)) {
        QXLOG(QXLOG_L1, "Error!! Wrong arg.\n");
        return out(-2);
    }
    if (nResolutionX < 50 || nResolutionY < 50) {
        QXLOG(QXLOG_L1,
              "Warning!! Wrong resolution, nResolutionX=%d, nResolutionY=%d, set into the default value: 200\n",
              nResolutionX, nResolutionY);
        // One bad resolution replaces both, since all later lengths are derived from them.
        nResolutionX = nResolutionY = 200;
    }
    const int32_t rx = nResolutionX, ry = nResolutionY;
    if (pImage == nullptr || nWidth < static_cast<int32_t>(0.8f * static_cast<float>(rx) + 0.5f) ||
        nHeight < static_cast<int32_t>(0.8f * static_cast<float>(ry) + 0.5f)) {
        QXLOG(QXLOG_L1, "Warning!! Too small document.\n");
        return out(2);
    }
    if ((nChannels != 1 && nChannels != 3 && nChannels != 4) || nBytesPerLine < nWidth * nChannels ||
        (pPlane != nullptr && nPlaneBytesPerLine < nWidth)) {
        QXLOG(QXLOG_L1, "Error!! Wrong arg.\n");
        return out(-2);
    }
    const int32_t mode = nChannels == 1 ? 2 : 4;
    DebugSaveImage(7, pImage, nWidth, nHeight, nBytesPerLine, mode, rx, ry, "QXCDC_cdcErodeDarkBorder-In.tif");
    int32_t pos[4] = {0, 0, 0, 0};
    int32_t result = 1;
    if (nChannels != 1) {
        result = coGetChannelPositions(nChannels, nChannelSeq, pos);
        if (result <= 0) return out(result);
    }
    const bool colour = nChannels != 1;
    const ColourTables tab(colour);
    // 3. Size class.
    const double wIn = static_cast<double>(nWidth) / rx, hIn = static_cast<double>(nHeight) / ry;
    // Card-sized documents, less than 4 inches each way and under 12 square inches, are returned
    // unchanged.
    if (wIn < 4 && hIn < 4 && wIn * hIn < 12) {
        QXLOG(QXLOG_L1, "Warning!!Don't process card size docs, finish. nIsCardDoc=%d\n", 1);
        QXLOG(QXLOG_L1, "Warning!! Too small document.\n");
        return out(2);
    }
    const bool small = wIn < 6 || hIn < 6 || wIn * hIn < 40;
    int32_t adaptive = nAdaptiveMode ? 1 : 0;
    int32_t mixed = 0;
    // 104 is the fallback that remains if neither the colours nor the automatic threshold yield a
    // value.
    int32_t BGT = nUseThreshold ? byThreshold : 104;
    int32_t fromColours = -1;
    if (small || adaptive) {
        if (small && !adaptive) {
            QXLOG(QXLOG_L1, "Warning!!Enable adaptive mode on the small doc, nIsSmallDoc=%d. Set nAdaptiveMode=%d\n",
                  1, 1);
            adaptive = 1;
        }
        int32_t drx = rx, dry = ry;
        coDetectionResolutions(small, nWidth, nHeight, &drx, &dry);
        QXLOG(QXLOG_L5, "nAdaptiveMode=%d. Run QXBGPColorDetection with nBGPResolutionX=%d, nBGPResolutionY=%d.\n",
              adaptive, drx, dry);
        BGPParam param{};
        param.lMode = 3;
        param.lPerformanceMode = 2;
        param.byThreshold = small ? 10 : 40;
        BGPColorInfo colours[10]{};
        int32_t count = 0;
        const int32_t r = QXBGPColorDetection(&param, &count, 10, colours, pImage, 8, nChannels, nChannelSeq, nWidth,
                                              nHeight, nBytesPerLine, drx, dry, 50, 0, nullptr, 0, 0, nullptr, 0);
        if (r < 1) {
            QXLOG(QXLOG_L1, "Warning!! QXBGPColorDetection failed!! Using the fixed threshold, Msg=%d.\n", r);
            result = r;
        } else if (count >= 1) {
            // Keeps the loop in coIsMixedDocument inside the ten entries of the array.
            count = std::min(count, 10);
            mixed = coIsMixedDocument(small, colours, count);
            QXLOG(QXLOG_L5, "nAdaptiveMode=%d. Check if it is mixed doc. nIsMixedDoc=%d.\n", adaptive, mixed);
            if (!nUseThreshold) {
                const BGPColorInfo &c0 = colours[0];
                // Y1 is the luminance of the first colour, Y2 that of its lLCCRangeL entry,
                // converted here to RGB. L = 200, cc = 10 and dd = 6 give 206, 208, 186 and thus
                // Y2 = 204. The conversion can leave the byte range, hence the clamps.
                const int32_t Y1 = std::clamp(Luma10(c0.RGB[0], c0.RGB[1], c0.RGB[2]), 0, 255);
                const int32_t L = c0.lLCCRangeL[0], cc = c0.lLCCRangeL[1] - 128, dd = c0.lLCCRangeL[2] - 128;
                const int32_t R2 = std::clamp(L + cc - 2 * dd / 3, 0, 255), G2 = std::clamp(L + 4 * dd / 3, 0, 255);
                const int32_t B2 = std::clamp(L - cc - 2 * dd / 3, 0, 255);
                const int32_t Y2 = std::clamp(Luma10(R2, G2, B2), 0, 255);
                fromColours = coThresholdFromColour(Y1, Y2);
                if (fromColours >= 0) {
                    BGT = fromColours;
                    QXLOG(QXLOG_L5,
                          "nAdaptiveMode=%d. Set background threshold of cdcErodeDarkBorder, BGThreshold=%d.\n",
                          adaptive, BGT);
                }
            }
        }
        // Only a bright background lets a small mixed document through; with Y1 at 97 or above
        // that takes a Y1 of at least 218 and a Y2 of at least 149. When the caller supplies the
        // threshold, fromColours stays -1 and such documents are refused regardless of its value.
        if (small && mixed && fromColours < 142) {
            QXLOG(QXLOG_L1,
                  "Warning!!Don't process small size docs with mixed texture, finish. nIsSmallDoc=%d, "
                  "nIsMixedDoc=%d\n",
                  1, 1);
            QXLOG(QXLOG_L1, "Warning!! Small document with mixed texture.\n");
            return out(2);
        }
    }
    // 7. Automatic threshold.
    if (!nUseThreshold && fromColours < 0) {
        // The second attempt passes other settings and runs only if the first gave no usable
        // value. If both find nothing, BGT keeps 104.
        for (int attempt = 0; attempt < 2; ++attempt) {
            int32_t found = 0, t = 0;
            const int32_t r = QXBGPAutoThreshold(pImage, 8, nChannels, nChannelSeq, nWidth, nHeight, nBytesPerLine, rx,
                                                 ry, attempt == 0 ? 1 : 0, attempt == 0 ? 64 : 0, &found, &t);
            if (r < 1) {
                QXLOG(QXLOG_L1, "Warning!! QXBGPAutoThreshold failed!! Using the fixed threshold, Msg=%d.\n", r);
                result = r;
                break;
            }
            const int32_t b = coThresholdFromAuto(found, t);
            if (b >= 0) {
                BGT = b;
                QXLOG(QXLOG_L5, "QXBGPAutoThreshold. Set background threshold of cdcErodeDarkBorder, BGThreshold=%d.\n",
                      BGT);
                break;
            }
        }
    }
    // 8. Out-of-image profiles.
    const bool profiles = pPlane != nullptr && (nPlaneIsIR || nUseOutOfImage);
    const int32_t m = static_cast<int32_t>(0.02 * std::max(rx, ry) + 0.5);
    QXBlock profBlock, irBlock;
    int32_t *profT = nullptr, *profB = nullptr, *profL = nullptr, *profR = nullptr;
    if (profiles) {
        // One block holds four profiles, each with m spare entries at both ends: 2 * (width + 2m)
        // + 2 * (height + 2m). The pointers below address entry 0, so indices from -m are valid.
        const auto size = qxMulSize(2 * (static_cast<size_t>(nWidth) + nHeight + 4 * static_cast<size_t>(m)),
                                    sizeof(int32_t));
        if (!profBlock.take(size)) {
            QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<unsigned>(size.value_or(0)));
            return out(-9);
        }
        auto *p = reinterpret_cast<int32_t *>(profBlock.get());
        profT = p + m;
        profB = profT + nWidth + 2 * m;
        profL = profB + nWidth + 2 * m;
        profR = profL + nHeight + 2 * m;
        const ptrdiff_t pb = nPlaneBytesPerLine;
        const uint8_t *plane = pPlane;
        ptrdiff_t planeBpl = pb;
        int32_t r = 1;
        if (nPlaneIsIR) {
            const int32_t w100 = static_cast<int32_t>(static_cast<float>(nWidth) * 100.0f / static_cast<float>(rx) + 0.5f);
            const int32_t h100 = static_cast<int32_t>(static_cast<float>(nHeight) * 100.0f / static_cast<float>(ry) + 0.5f);
            const auto full = qxMulSize(static_cast<size_t>(nWidth), static_cast<size_t>(nHeight));
            // Stays empty if the product overflows, and the allocation is then treated like one
            // that failed: the plane is used unfiltered instead of giving up.
            std::optional<size_t> irSize;
            if (full)
                irSize = qxAddSize(*full, static_cast<size_t>(std::max(1, w100)) * static_cast<size_t>(std::max(1, h100)));
            if (w100 < 1 || h100 < 1 || !irBlock.take(irSize)) {
                QXLOG(QXLOG_L1,
                      "Warning!! - Memory allocated failed, use the original IR mask, disable noises removal. "
                      "AllocatedSize=%u\n",
                      static_cast<unsigned>(irSize ? *irSize : 0));
            } else {
                // The block starts with the full-size plane, followed by the 100 dpi copy. The
                // filters work in place on the small copy, which is then scaled back up. Each call
                // runs only if the one before returned 1.
                uint8_t *big = irBlock.get(), *low = big + *full;
                r = comScaleRGB(pPlane, low, 8, 1, 0, nWidth, nHeight, nPlaneBytesPerLine, rx, ry, 1, 0, w100, h100,
                                w100, 100, 100);
                if (r == 1) r = comGaussianFilter3x3_C1M(low, low, nullptr, w100, h100, w100, w100, 0);
                if (r == 1) r = comClose3x3_C1M(low, low, nullptr, w100, h100, w100, w100, 0, 1);
                if (r == 1) r = comDilate3x3_C1M(low, low, nullptr, w100, h100, w100, w100, 0, 1);
                if (r == 1)
                    r = comScaleRGB(low, big, 8, 1, 0, w100, h100, w100, 100, 100, 1, 0, nWidth, nHeight, nWidth, rx, ry);
                if (r != 1) return out(r);
                DebugSaveImage(8, big, nWidth, nHeight, nWidth, 2, rx, ry, "QXCDC_EC_IRImagePreprocess.tif");
                plane = big;
                planeBpl = nWidth;
            }
        }
        // The detectors take a start pointer and two signed steps, so the bottom and right sides
        // are scanned from the last line or column with a negative inward step.
        const uint8_t *lastLine = plane + static_cast<ptrdiff_t>(nHeight - 1) * planeBpl;
        const uint8_t *lastCol = plane + (nWidth - 1);
        if (nPlaneIsIR) {
            if (r == 1) r = cdcDetectOutOfIRImage(profT, plane, nWidth, nHeight, 1, planeBpl);
            if (r == 1) r = cdcDetectOutOfIRImage(profB, lastLine, nWidth, nHeight, 1, -planeBpl);
            if (r == 1) r = cdcDetectOutOfIRImage(profL, plane, nHeight, nWidth, planeBpl, 1);
            if (r == 1) r = cdcDetectOutOfIRImage(profR, lastCol, nHeight, nWidth, planeBpl, -1);
        } else {
            const bool strongMask = nDoStrongDetect == 1 && nBgDetected && (nBgValue & 0xFF) < BGT;
            // Strong detection on a known background darker than BGT adds a second pass over the
            // same four profiles with the last argument set to 1.
            for (int pass = 0; pass < (strongMask ? 2 : 1) && r == 1; ++pass) {
                const uint8_t mk = pass == 0 ? 0 : 1;
                r = cdcDetectOutOfImage(profT, plane, 0, nWidth, nHeight, 1, planeBpl, mk);
                if (r == 1) r = cdcDetectOutOfImage(profB, lastLine, 0, nWidth, nHeight, 1, -planeBpl, mk);
                if (r == 1) r = cdcDetectOutOfImage(profL, plane, 0, nHeight, nWidth, planeBpl, 1, mk);
                if (r == 1) r = cdcDetectOutOfImage(profR, lastCol, 0, nHeight, nWidth, planeBpl, -1, mk);
            }
        }
        if (r < 1) return out(r);
        if (nUseOutOfImage) {
            // Limits how deep a profile may reach, so that a misread plane cannot wipe out the
            // page. At 200 dpi with a fill of 0.1 inch the limit is 20 pixels along the side and
            // 52 within 24 positions of either end. Values are only ever lowered.
            auto cap = [](int32_t *prof, int32_t n, int32_t e, int32_t inner, int32_t outer) {
                for (int32_t i = 0; i < n; ++i) prof[i] = std::min(prof[i], (i < e || i >= n - e) ? outer : inner);
            };
            const int32_t ex = static_cast<int32_t>(0.12 * rx + 0.5), ey = static_cast<int32_t>(0.12 * ry + 0.5);
            cap(profT, nWidth, ex, static_cast<int32_t>(ry * dEdgeFill_Top + 0.5),
                static_cast<int32_t>((dEdgeFill_Top + 0.12 + 0.04) * ry + 0.5));
            cap(profB, nWidth, ex, static_cast<int32_t>(ry * dEdgeFill_Bottom + 0.5),
                static_cast<int32_t>((dEdgeFill_Bottom + 0.12 + 0.04) * ry + 0.5));
            cap(profL, nHeight, ey, static_cast<int32_t>(rx * dEdgeFill_Left + 0.5),
                static_cast<int32_t>((dEdgeFill_Left + 0.12 + 0.04) * rx + 0.5));
            cap(profR, nHeight, ey, static_cast<int32_t>(rx * dEdgeFill_Right + 0.5),
                static_cast<int32_t>((dEdgeFill_Right + 0.12 + 0.04) * rx + 0.5));
        }
        if (result < 1) return out(result);
    }
    // 9. Dark content along each side.
    int32_t disable[4] = {0, 0, 0, 0};   // top, bottom, left, right
    {
        // Each strip is as deep as the fill plus 0.16 inch, limited to the image: 52 pixels at 200
        // dpi with a fill of 0.1.
        const int32_t lt = std::min(nHeight, static_cast<int32_t>((dEdgeFill_Top + 0.16) * ry + 0.5));
        const int32_t lb = std::min(nHeight, static_cast<int32_t>((dEdgeFill_Bottom + 0.16) * ry + 0.5));
        const int32_t cl = std::min(nWidth, static_cast<int32_t>((dEdgeFill_Left + 0.16) * rx + 0.5));
        const int32_t cr = std::min(nWidth, static_cast<int32_t>((dEdgeFill_Right + 0.16) * rx + 0.5));
        struct Strip {
            const char *name;
            const uint8_t *p;
            int32_t w, h;
        } strips[4] = {{"Top", pImage, nWidth, lt},
                       {"Bottom", pImage + static_cast<ptrdiff_t>(nHeight - lb) * nBytesPerLine, nWidth, lb},
                       {"Left", pImage, cl, nHeight},
                       {"Right", pImage + static_cast<ptrdiff_t>(nWidth - cr) * nChannels, cr, nHeight}};
        static constexpr char kLetter[4] = {'T', 'B', 'L', 'R'};
        for (int k = 0; k < 4; ++k) {
            const int32_t r = cdcDetectDarkBorder(&disable[k], strips[k].p, 8, nChannels, nChannelSeq, strips[k].w,
                                                  strips[k].h, nBytesPerLine, rx, ry);
            if (r >= 1) {
                QXLOG(QXLOG_L5, "%s: cdcDetectDarkBorder detected, nDisableBorderDetect%c=%d.\n", strips[k].name,
                      kLetter[k], disable[k]);
            } else {
                // A failed check is not fatal; border detection simply stays enabled for that
                // side.
                disable[k] = 0;
                QXLOG(QXLOG_L1, "Warning!! %s: cdcDetectDarkBorder failed!! Continue. Msg=%d.\n", strips[k].name, r);
            }
        }
    }
    // 10. Erosion: top and bottom, then left and right.
    auto clampFill = [](double d) { return std::clamp(d, 0.02, 0.5); };
    const bool irProfile = nPlaneIsIR && pPlane != nullptr;
    // Sides are numbered 0 top, 1 left, 2 right, 3 bottom as in pnSides, whereas disable is
    // ordered top, bottom, left, right. The switch translates between the two, so keep them in
    // step.
    auto erode = [&](int32_t sideIndex, double fillIn) {
        const bool tb = sideIndex == 0 || sideIndex == 3;
        const double a = tb ? rx : ry, d = tb ? ry : rx;
        // L converts inches to pixels along the side and D does so across it; they differ when the
        // two resolutions do.
        auto L = [&](double x) { return static_cast<int32_t>(x * a + 0.5); };
        auto D = [&](double x) { return static_cast<int32_t>(x * d + 0.5); };
        uint8_t *first = pImage;
        int32_t dir = 1;
        ptrdiff_t along = nChannels, in = nBytesPerLine;
        int32_t N = nWidth, M = nHeight;
        const int32_t *prof = nullptr;
        int32_t dis = 0;
        switch (sideIndex) {
            case 0: prof = profT, dis = disable[0]; break;
            case 3:
                first = pImage + static_cast<ptrdiff_t>(nHeight - 1) * nBytesPerLine, dir = -1, prof = profB;
                dis = disable[1];
                break;
            case 1:
                along = nBytesPerLine, in = nChannels, N = nHeight, M = nWidth, prof = profL, dis = disable[2];
                break;
            default:
                first = pImage + static_cast<ptrdiff_t>(nWidth - 1) * nChannels, dir = -1;
                along = nBytesPerLine, in = nChannels, N = nHeight, M = nWidth, prof = profR, dis = disable[3];
                break;
        }
        // The fill is held between 0.02 and 0.5 inch whatever the caller passes, so the depth is
        // at least one pixel at the lowest accepted resolution.
        const double f = clampFill(fillIn);
        return cdcErodeDarkBorderIndep(nDoStrongDetect ? 1 : 0, nDoFixedColor, pnFixedColor, tb ? 1 : 0,
                                       irProfile ? 1 : 0, prof, mixed, dis, first, nChannels, pos, N, along, dir, in,
                                       M, D(f), L(f), D(0.01), L(0.12), D(0.12), tab.R(), tab.G(), tab.B(), tab.Cb(),
                                       tab.Cr(), static_cast<uint8_t>(std::clamp(BGT, 0, 255)), D(0.14),
                                       std::max(1, L(0.008)), L(0.04), D(0.03), L(0.02), L(0.6), L(1.0), D(0.01),
                                       D(0.04), L(0.04), L(0.02));
    };
    int32_t rt = 1, rb = 1, rl = 1, rr = 1;
    if (pnSides[0]) rt = erode(0, dEdgeFill_Top);
    if (pnSides[3]) rb = erode(3, dEdgeFill_Bottom);
    // Both sides have run by now; if both failed, the bottom's code is the one returned.
    if (rb < 1) return out(rb);
    if (rt < 1) return out(rt);
    if (result < 1) return out(result);
    DebugSaveImage(7, pImage, nWidth, nHeight, nBytesPerLine, mode, rx, ry, "QXCDC_cdcErodeDarkBorder-TB.tif");
    // Left and right come second and read an image in which the top and bottom are already
    // painted, corners included.
    if (pnSides[1]) rl = erode(1, dEdgeFill_Left);
    if (pnSides[2]) rr = erode(2, dEdgeFill_Right);
    if (rr < 1) return out(rr);
    if (rl < 1) return out(rl);
    DebugSaveImage(7, pImage, nWidth, nHeight, nBytesPerLine, mode, rx, ry, "QXCDC_cdcErodeDarkBorder-Out.tif");
    if (profBlock.ok()) QXLOG(QXLOG_L9, "In: Free memory-pnBoderMem=%p\n", static_cast<void *>(profBlock.get()));
    if (irBlock.ok()) QXLOG(QXLOG_L9, "In: Free memory-pIRMaskMem=%p\n", static_cast<void *>(irBlock.get()));
    return out(result);
}

// Judges from the amounts and tints of the detected colours whether the page mixes text with
// pictures or dark areas. The groups overlap: a dark tinted colour counts in darkAmt and in
// colourAmt, so it weighs twice in their sum. The caller must not pass a count larger than the
// array.
int32_t coIsMixedDocument(bool small, const BGPColorInfo *colours, int32_t count) {
    int32_t nDark = 0, darkAmt = 0, nNeutralDark = 0, neutralDarkAmt = 0, nBright = 0, brightAmt = 0, nColour = 0,
            colourAmt = 0;
    for (int32_t i = 0; i < count; ++i) {
        const BGPColorInfo &c = colours[i];
        const int32_t y = Luma10(c.RGB[0], c.RGB[1], c.RGB[2]);
        const int32_t a = c.lRegionSizeRatio;
        const bool neutral = c.lC1C2Ratio >= 89 && c.lC1C2Ratio <= 111;
        if (y < 96) ++nDark, darkAmt += a;
        if (y < 64 && neutral) ++nNeutralDark, neutralDarkAmt += a;
        if (y >= 192) ++nBright, brightAmt += a;
        if (!neutral) ++nColour, colourAmt += a;
    }
    // Many dark colours lower the bar for neutral dark area from 40 to 30. Dark amounts of 20, 15,
    // 10 and 10 with the first two neutral give 35 and count as mixed; the same 35 among only
    // three dark colours does not.
    if (nDark >= 4 && darkAmt >= 50) {
        if (neutralDarkAmt >= 30) return 1;
    } else if (neutralDarkAmt >= 40) {
        return 1;
    }
    // Small documents are called mixed with fewer colours and less area than large ones.
    if (small) {
        if (nColour >= 3 && (colourAmt >= 15 || colourAmt + darkAmt >= 25)) return 1;
        if (nColour == 2 && colourAmt + darkAmt >= 25) return 1;
    } else {
        if (nColour >= 6 && (colourAmt >= 25 || colourAmt + darkAmt >= 60)) return 1;
        if ((nColour == 4 || nColour == 5) && colourAmt + darkAmt >= 60) return 1;
    }
    // What remains are colours neither bright nor neutral dark. Five or more of them make the page
    // mixed if the bright and neutral dark areas together reach no more than 65; with fewer it is
    // plain.
    if (count - (nBright + nNeutralDark) < 5) return 0;
    return brightAmt + neutralDarkAmt <= 65 ? 1 : 0;
}
