/*
 * PGauto_level.cpp - the tone table of the photo-gray enhancement:
 * highlight_up moves a chosen level (or a deeper valley above it) to white,
 * auto_level finds a black and a white point from the histogram and
 * stretches the levels between them. Both keep the histogram in step with
 * the table so a later step sees the histogram of the mapped page.
 */
#include <algorithm>
#include <array>

#include "colordrop/CDLib.h"
#include "core/Public.h"

// Reshapes a 256-entry tone table from a 256-bin histogram, either by shifting levels towards
// white or by stretching them between two cut points. Both functions alter the table in place and
// build on the values already in it, so their order matters. They then move the histogram bins to
// the new levels, merging those beyond a cut point. When auto_level judges the page unsuitable it
// returns early with table and histogram untouched, and only the log shows it.
static constexpr const char kLogSource[] = "PGauto_level";

void highlight_up(uint8_t *table, uint64_t *nr, uint8_t point, int8_t option) {
    static constexpr const char *kSource = "PGhighlight_up";
    WriteDebugLog(QXLOG_L3, "", "      ", "->[%s:%d] %s in\n", kSource, __LINE__, __func__);
    int p = point;
    auto raise = [&](int at) {
        // Shifts the levels up to at so that at itself becomes white: with an identity table and
        // at = 240, level 100 becomes 115. This relies on table[v] being no greater than at for
        // those levels, since a larger sum would wrap in the byte.
        for (int v = 0; v < 256; ++v)
            table[v] = v <= at ? static_cast<uint8_t>(table[v] + (255 - at)) : 255;
    };
    if (option == 0) {
        raise(p);
    } else if (option == 1) {
        const int thr = cdModelVariant() ? 128 : 173;
        // Bins under one percent of the count at p, and levels below the threshold, keep mark 0
        // and so cannot be part of a valley.
        const uint64_t lim1 = nr[p] / 100;
        std::array<int, 256> mk{};
        for (int v = 0; v < 256; ++v) {
            if (v < thr || nr[v] < lim1 || v == 0) continue;
            const uint64_t P = nr[v - 1], X = nr[v], N = v == 255 ? X : nr[v + 1];
            if (X < P) mk[v] = N < X ? -1 : -2;
            else if (X < N) mk[v] = P < X ? 1 : -2;
            else mk[v] = 2;
        }
        auto at = [&](int i) { return mk[static_cast<size_t>(std::min(i, 255))]; };
        int found = -1;
        for (int v = p + 1; v <= 255 && found < 0; ++v) {
            if (mk[v] != -2) continue;
            bool ok = true;
            // A valley counts only with five falling bins before it and five rising ones after it.
            // Positions past 255 read the mark of 255, which is never 1, so no valley above 249
            // qualifies.
            for (int k = 1; k <= 5 && ok; ++k) ok = v - k >= 0 && mk[v - k] == -1 && at(v + k) == 1;
            if (ok) found = v;
        }
        if (found >= 0) {
            raise(found);
            p = found;
        } else {
            // Without a deeper valley the table stays as it is, and p = 255 keeps the rebuild
            // below from merging any bins.
            p = 255;
        }
    }
    std::array<uint32_t, 256> copy{};
    for (int v = 0; v < 256; ++v) copy[v] = static_cast<uint32_t>(nr[v]);
    std::fill(nr, nr + 256, 0);
    for (int v = 0; v < p; ++v) nr[table[v]] = copy[v];
    uint32_t rest = 0;
    for (int v = p; v < 256; ++v) rest += copy[v];
    nr[255] = rest;
    WriteDebugLog(QXLOG_L9, "", "      ", "[%s:%d] table[128]=%d\n%29snr[128]=%d\n", kSource, __LINE__, table[128], "",
                  static_cast<int>(nr[128]));
    WriteDebugLog(QXLOG_L3, "", "      ", "<-[%s:%d] %s out\n", kSource, __LINE__, __func__);
}

void auto_level(uint64_t size, uint8_t *table, uint64_t *nr, uint8_t oriTop, uint8_t oriTopHigh, uint8_t top,
                uint8_t topHighlight, int32_t option, int32_t displacement) {
    WriteDebugLog(QXLOG_L3, "", "      ", "->[%s:%d] %s in\n", kLogSource, __LINE__, __func__);
    auto done = [&](int tag) {
        WriteDebugLog(QXLOG_L3, "", "      ", "<-[%s:%d] %s out (tag=%d)\n\n", kLogSource, __LINE__, "auto_level", tag);
    };
    if (top <= 10) {
        WriteDebugLog(QXLOG_L9, "", "      ", "[%s:%d] top <= 10\n", kLogSource, __LINE__);
        return done(1);
    }
    const int Wd = cdModelVariant() ? 30 : 35;
    // The clamp keeps the shift valid for 64 bits. Each displacement step divides the reference
    // count by four; with 1000000 pixels and displacement 0, q is 100 and lim is 100 / 5 = 20.
    const int shift = std::clamp(2 * displacement, 0, 63);
    const uint64_t t = size >> shift;
    const double q = static_cast<double>(t) * 0.0001;
    const uint64_t qi = static_cast<uint64_t>(q);
    const uint64_t lim = std::max<uint64_t>(qi / 5, 10);

    int markBegin = -1, markEnd = -1;
    for (int i = 0; i <= 254; ++i)
        if (nr[i] == 0 && nr[i + 1] > 0) {
            markBegin = i + 1;
            break;
        }
    for (int i = 1; i <= 255; ++i)
        if (nr[i - 1] > 0 && nr[i] == 0) {
            markEnd = i - 1;
            break;
        }
    uint64_t tail = 0;
    for (int i = 250; i <= 255; ++i) tail += nr[i];
    int oriBeg;
    // An occupied bin 0 followed by a gap is treated as an isolated black spike if the next levels
    // start by 128: with bins 0 and 40 to 200 in use, oriBeg is 40.
    if (nr[0] == 0) {
        oriBeg = markBegin < 0 ? 0 : markBegin;
    } else if (markBegin >= 0 && markBegin <= 128) {
        oriBeg = markBegin;
    } else {
        oriBeg = 0;
        markBegin = 0;
    }
    int oriEnd;
    if (markEnd < 0 || nr[255] > 0) {
        oriEnd = 255;
    } else {
        oriEnd = markEnd;
        // Finds the highest occupied level, because markEnd is only the end of the first run and
        // more levels may follow a gap.
        for (int L = 254; L > markEnd; --L)
            if (nr[L] > 0 && nr[L + 1] == 0) {
                oriEnd = L;
                break;
            }
    }
    WriteDebugLog(QXLOG_L9, "", "      ", "[%s:%d] mark_begin= %d\n%26smark_end= %d\n", kLogSource, __LINE__, markBegin,
                  "", markEnd);
    WriteDebugLog(QXLOG_L9, "", "      ", "[%s:%d] OriBeg= %d%26sOriEnd= %d\n", kLogSource, __LINE__, oriBeg, "", oriEnd);
    if (option >= 3) return done(1);

    int begin = oriBeg, end = oriEnd;
    bool full = true;   // full stretch, else shadow stretch
    bool adjust = true;
    int tag = option < 0 ? option : option;

    if (option == 0 || option == 2) {
        begin = 0;
        bool stopped = false;
        for (int i = std::max(markBegin, 0); i <= 255; ++i) {
            if (nr[i] >= lim || qi == 0) {   // with qi 0 the first level scanned stops the scan
                begin = i;
                stopped = true;
                break;
            }
        }
        if (!stopped) begin = 0;
        {
            int small = 0;
            double sum = 0;
            for (int i = begin; i <= std::min(begin + Wd, 255); ++i) {
                if (nr[i] < 51) ++small;
                sum += static_cast<double>(nr[i]);
            }
            // Guards against a start on a few stray dark pixels: if the window has 20 or more weak
            // bins or too little mass, begin moves on to the next bin of at least 101. The white
            // end gets the same check, with 11 as its weak limit.
            if (small >= 20 || sum < q)
                for (int i = begin + 1; i <= 255; ++i)
                    if (nr[i] >= 101) {
                        begin = i;
                        break;
                    }
        }
        if (qi == 0 || nr[oriEnd] >= lim) {
            end = oriEnd;
        } else {
            end = 0;
            for (int i = oriEnd - 1; i >= 1; --i)
                if (nr[i] >= lim) {
                    end = i;
                    break;
                }
        }
        {
            int small = 0;
            double sum = 0;
            if (end >= Wd)
                for (int i = end - Wd; i <= end; ++i) {
                    if (nr[i] < 11) ++small;
                    sum += static_cast<double>(nr[i]);
                }
            if (small >= 20 || sum < q)
                for (int i = end - 1; i >= 0; --i)
                    if (nr[i] >= 101) {
                        end = i;
                        break;
                    }
        }
        WriteDebugLog(QXLOG_L9, "", "      ", "[%s:%d] begin = %d%26send= %d\n", kLogSource, __LINE__, begin, "", end);
        if (option == 0) {
            const int R = end - begin;
            uint64_t SL = 0, SU = 0;
            bool pass = false;
            // Sums inwards from both ends. The page passes with a range of 100 and half a percent
            // of t on each side, or a range of 170 and ten percent on either one. Option 2 skips
            // this test.
            for (int a = begin; a <= std::min(begin + Wd, 255) && !pass; ++a) {
                SL += nr[a];
                if (a <= end) {
                    int mirror = end + begin - a;
                    if (mirror == 255 && !(3 * nr[255] < 2 * nr[top])) mirror = 254;
                    if (mirror >= 0 && mirror <= 255) SU += nr[mirror];
                }
                pass = (R >= 100 && 200 * SL >= t && 200 * SU >= t) || (R >= 170 && (10 * SL >= t || 10 * SU >= t));
            }
            if (!pass) return done(1);
        }
        tag = option;
    } else if (option == 1) {
        const bool heavy = 0.8 * static_cast<double>(size) <= static_cast<double>(tail + nr[255]);
        const int range = oriEnd - oriBeg;
        if (range < (heavy ? 84 : 63)) return done(1);
        if (top == topHighlight && oriTop != oriTopHigh)
            for (int v = 254; v >= 0; --v)
                if (nr[v] <= nr[254] / 8) {
                    end = v;
                    break;
                }
        // A range under 170 is not stretched to full white; only the shadows are pulled down and
        // the end points stay unadjusted.
        if (end - begin < 170) {
            full = false;
            adjust = false;
            tag = 1;
        } else {
            uint64_t lo = 0, hi = 0;
            bool reached = false;
            const double lim5 = static_cast<double>(t) * 0.005;
            for (int k = 0; k <= Wd && !reached; ++k) {
                const int a = begin + k, b = oriEnd - begin - k;
                if (a <= 255) lo += nr[a];
                if (b >= 0 && b <= 255) hi += nr[b];
                reached = static_cast<double>(lo) >= lim5 && static_cast<double>(hi) >= lim5;
            }
            end = oriEnd;
            if (reached) {
                tag = 0;
            } else {
                full = false;
                adjust = false;
                tag = 1;
            }
        }
    } else {
        // A negative option: the caller's dark-border count, shadows only.
        full = false;
        tag = option;
    }

    if (adjust) {
        // The dark-border count seeds the sum, so -500 starts it at 500 and the black point is
        // reached sooner. Widening before the negation keeps the smallest int32_t from
        // overflowing.
        uint64_t sum = option < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(option)) : 0;
        bool hit = false;
        for (int f = begin; f <= std::min(begin + Wd, 255); ++f) {
            sum += nr[f];
            // Moves the black point to where half a percent of all pixels is reached, 5000 of
            // 1000000. If the window ends first, begin moves by the whole window, provided any
            // pixel was counted. The white point instead stays put when its window falls short.
            if (200 * sum >= size) {
                begin = f;
                hit = true;
                break;
            }
        }
        if (!hit && sum != 0) begin = (begin + Wd) & 0xFF;
        if (end >= Wd) {
            uint64_t s2 = 0;
            for (int e = end; e >= end - Wd; --e) {
                s2 += nr[e];
                if (200 * s2 >= size && e > begin) {
                    end = e;
                    break;
                }
            }
        }
    }
    WriteDebugLog(QXLOG_L9, "", "      ", "[%s:%d] option=%ld, AdjustBegin=%ld, AdjustEnd=%ld\n", kLogSource, __LINE__,
                  static_cast<long>(tag), static_cast<long>(begin), static_cast<long>(end));
    for (int v = 0; v < 256; ++v) {
        const int tv = table[v];
        // With begin 20 and end 220, level 120 becomes 100 * 255 / 200 = 127 in a full stretch,
        // but 100 * 220 / 200 = 110 in a shadow stretch, where levels from end up keep their
        // value. The divisor cannot be zero, as this branch needs a value strictly between begin
        // and end.
        if (full) {
            if (tv <= begin) table[v] = 0;
            else if (tv >= end) table[v] = 255;
            else table[v] = static_cast<uint8_t>((tv - begin) * 255 / (end - begin));
        } else {
            if (tv >= end) continue;
            if (tv <= begin) table[v] = 0;
            else table[v] = static_cast<uint8_t>((tv - begin) * end / (end - begin));
        }
    }
    int first = -1;
    for (int v = 1; v < 256; ++v)
        if (table[v] == 255) {
            first = v;
            break;
        }
    for (int v = first < 0 ? 0 : first; v < 256; ++v) table[v] = 255;
    std::array<uint64_t, 256> copy{};
    std::copy(nr, nr + 256, copy.begin());
    std::fill(nr, nr + 256, 0);
    if (end >= begin) {
        // Levels below begin are added to its bin and those above end to the bin of end. Plain
        // assignment suffices for the levels between: from an identity table the slope is at least
        // 1, so no two of them share a target.
        for (int v = begin; v <= end; ++v) {
            uint64_t val = copy[v];
            if (v == begin) {
                val = 0;
                for (int k = 0; k <= begin; ++k) val += copy[k];
            }
            if (v == end) {
                val = 0;
                for (int k = end; k < 256; ++k) val += copy[k];
            }
            nr[table[v]] = val;
        }
    }
    done(0);
}
