/*
 * CDCFills.cpp - the corner fill of a finished image: QXFillCorner finds the
 * cut or rounded corners of a card-sized document and fills them with a
 * colour.
 */
#include <algorithm>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropdeskew/cropdeskew.h"
#include "cropoutput/coPrivate.h"
#include "cropoutput/cropoutput.h"

// Squares off the corners of a card image in place, working from a resolution that is either given
// or derived from the card's proportions. Each corner is held as a pointer to its outermost pixel
// plus signed steps inward, so one set of routines serves all four. Control runs in a fixed order:
// border colours, corner detection, an optional filter check, then the fill. The stages hand their
// results on through the enable, found, checked and profile arrays, so none can be moved ahead of
// the one before it. Step results below 1 end the call and are returned unchanged.
static constexpr const char kLogSource[] = "CDCCropDeskewContLib";

namespace {

// Rounds half up by truncating after adding 0.5, which holds for values from zero up: Rnd(300 *
// 0.08) is 24. A small negative truncates to 0, and QXFillCorner takes a range of 0 or less as
// off.
inline int32_t Rnd(double v) { return static_cast<int32_t>(v + 0.5); }

int Out3(int r) {
    QXLOG(QXLOG_L3, "MSGOut: %d\n", r);
    return r;
}

}  // namespace

// Returns 2 for an unsuitable size, -2 or -4 for arguments it refuses and -9 when memory runs out.
// A 2 noted early lasts only while no later step stores its own result.
int QXFillCorner(int lType, long lFillFixedShape, uint8_t *pImage, long nBitsPerChannel, long nChannels,
                 long lChannelSeq, long lWidth, long lHeight, long lBytesPerLine, long lResolutionX, long lResolutionY,
                 double dRangeTopLeft, double dRangeTopRight, double dRangeBottomLeft, double dRangeBottomRight,
                 const long *pFillColour) {
    QXLOG(QXLOG_L3, "In\n");
    if (static_cast<unsigned>(lType) > 2u || pImage == nullptr || pFillColour == nullptr || lWidth < 1 ||
        lHeight < 1 || lBytesPerLine < 1) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return Out3(-2);
    }
    // The width limit keeps four bytes per pixel within 32 bits. The unsigned cast turns a
    // negative sequence number into a huge one, so a single comparison covers both ends.
    if (nBitsPerChannel != 8 || static_cast<unsigned long>(lChannelSeq) >= 6u ||
        (nChannels != 1 && nChannels != 3 && nChannels != 4) || lWidth > INT32_MAX / 4 || lHeight > INT32_MAX ||
        lBytesPerLine > INT32_MAX) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return Out3(-4);
    }
    const int32_t W = static_cast<int32_t>(lWidth), H = static_cast<int32_t>(lHeight);
    const int32_t ch = static_cast<int32_t>(nChannels);
    int result = 1;
    int32_t R = 0;
    // Working resolution: a card is 3.37 by 2.125 inches.
    bool sized = false;
    if (lResolutionX >= 50 && lResolutionY >= 50) {
        const double wi = static_cast<double>(lWidth) / static_cast<double>(lResolutionX);
        const double hi = static_cast<double>(lHeight) / static_cast<double>(lResolutionY);
        const double lo = std::max(wi, hi), sh = std::min(wi, hi);
        // Longest and shortest side are compared, so portrait and landscape both pass: 1011 by 638
        // pixels at 300 gives 3.37 by 2.13 inches. A mismatch isn't final, as the aspect ratio
        // below gets a second say.
        if (std::abs(lo - 3.37) < 0.48 && std::abs(sh - 2.125) < 0.48) {
            if (lResolutionX != lResolutionY) {
                const double mx = static_cast<double>(std::max(lResolutionX, lResolutionY));
                const double mn = static_cast<double>(std::min(lResolutionX, lResolutionY));
                if (!(mx / mn - 1 < 0.1)) {
                    QXLOG(QXLOG_L1, "Error!! Unsupport document. ResolutionX != ResolutionY.\n");
                    return Out3(-4);
                }
                R = static_cast<int32_t>((lResolutionX + lResolutionY + 1) / 2);
            } else {
                R = static_cast<int32_t>(lResolutionX);
            }
            sized = true;
        } else {
            QXLOG(QXLOG_L1, "Warning!! Unsupported document size.\n");
            result = 2;
        }
    }
    if (!sized) {
        // The divisor is 3.37 / 2.125. Ratios within 12 percent of it pass, roughly 1.40 to 1.78.
        const double q = static_cast<double>(std::max(W, H)) / static_cast<double>(std::min(W, H));
        const double d = 1 - q / 1.5858823529411765;
        if (!(d > -0.12 && d < 0.12)) {
            QXLOG(QXLOG_L1, "Warning!! Unsupported document size.\n");
            return Out3(2);
        }
        // 5.495 is the sum of both card sides in inches, so 1011 + 638 pixels yields 300.
        R = static_cast<int32_t>((static_cast<double>(W) + static_cast<double>(H)) / 5.495 + 0.5);
    }
    if (R < 50) {
        QXLOG(QXLOG_L1, "Warning!! Unsupported document size.\n");
        return Out3(2);
    }
    if (static_cast<double>(W) / R < 1.6 || static_cast<double>(H) / R < 1.6) {
        QXLOG(QXLOG_L1, "Warning!! Unsupport document.\n");
        return Out3(2);
    }
    // Fill bytes in the image's channel order.
    int32_t pos[4] = {0, 1, 2, 3};
    uint8_t fill[4] = {0, 0, 0, 0};
    if (ch == 1) {
        const auto g = static_cast<uint8_t>(std::clamp(
            static_cast<int32_t>(0.299 * static_cast<double>(pFillColour[0]) + 0.587 * static_cast<double>(pFillColour[1]) +
                                 0.114 * static_cast<double>(pFillColour[2]) + 0.5),
            0, 255));
        fill[0] = fill[1] = fill[2] = g;
    } else {
        const int pr = cdcGetRGBChannelSequence(ch, static_cast<int>(lChannelSeq), pos);
        if (pr < 1) return Out3(pr);
        // The colour arrives as R, G, B and pos gives the byte each one occupies, so pos {2, 1, 0}
        // puts red in byte 2.
        for (int c = 0; c < 3; ++c) fill[pos[c]] = static_cast<uint8_t>(pFillColour[c] & 0xFF);
        if (ch == 4) fill[pos[3]] = static_cast<uint8_t>(pFillColour[3] & 0xFF);
    }
    // Corner ranges (top-left, top-right, bottom-left, bottom-right).
    const double ranges[4] = {dRangeTopLeft, dRangeTopRight, dRangeBottomLeft, dRangeBottomRight};
    int32_t r[4], enable[4], found[4] = {0, 0, 0, 0}, checked[4], doFill[4] = {0, 0, 0, 0};
    const int32_t rMin = Rnd(R * 0.08), rMax = Rnd(R);
    int32_t M = 0;
    for (int i = 0; i < 4; ++i) {
        // At R = 300 a range of 0.25 becomes 75 pixels, and a positive one is held between 24 and
        // 300. A switched-off corner is marked as checked, which counts in the comparison of
        // opposite corners further down but not in nChecked.
        r[i] = Rnd(R * ranges[i]);
        if (r[i] <= 0) {
            r[i] = 0, enable[i] = 0, checked[i] = 1;
        } else {
            enable[i] = 1, checked[i] = 0;
            r[i] = std::clamp(r[i], rMin, rMax);
        }
        M = std::max(M, r[i]);
    }
    int32_t k = Rnd(R * 0.4);
    if (k < 8) k = 8;
    const int32_t N = M + 2 * k;
    // Five int32 arrays of N entries share the block: four profiles and the filter. Each pointer
    // is set k entries in, so indexes -k to M + k - 1 are valid and a search may run past either
    // end of the range.
    QXBlock block(qxMulSize(static_cast<size_t>(N), 20));
    if (!block.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", cdcLogSize(qxMulSize(static_cast<size_t>(N), 20)));
        return Out3(-9);
    }
    int32_t *arrays = block.get<int32_t>();
    int32_t *profile[4], *filter = arrays + 4 * static_cast<size_t>(N) + k;
    for (int i = 0; i < 4; ++i) profile[i] = arrays + static_cast<size_t>(i) * static_cast<size_t>(N) + k;
    const ptrdiff_t bpl = static_cast<ptrdiff_t>(lBytesPerLine);
    uint8_t *corner[4] = {pImage, pImage + static_cast<ptrdiff_t>(W - 1) * ch, pImage + static_cast<ptrdiff_t>(H - 1) * bpl,
                          pImage + static_cast<ptrdiff_t>(H - 1) * bpl + static_cast<ptrdiff_t>(W - 1) * ch};
    const ptrdiff_t stepX[4] = {ch, -ch, ch, -ch}, stepY[4] = {bpl, bpl, -bpl, -bpl};
    // Border colour of each edge: top (0, 1), bottom (2, 3), left (0, 2), right (1, 3).
    struct Edge {
        int a, b;
        bool horizontal;
    } edges[4] = {{0, 1, true}, {2, 3, true}, {0, 2, false}, {1, 3, false}};
    for (const Edge &e : edges) {
        if (!enable[e.a] && !enable[e.b]) continue;
        const int32_t range = std::max(r[e.a], r[e.b]);
        const int32_t across = e.horizontal ? H : W, length = e.horizontal ? W : H;
        if (range >= across) continue;
        // Corner a is the top or left end of its edge, so `along` is positive for all four edges,
        // while `into` turns negative for the bottom and right ones.
        const ptrdiff_t into = e.horizontal ? stepY[e.a] : stepX[e.a];
        const ptrdiff_t along = e.horizontal ? stepX[e.a] : stepY[e.a];
        const int cr = cdcCheckBorderColor(&enable[e.a], &enable[e.b], corner[e.a], ch, pos, range, length, into, along,
                                           R, R, Rnd(0.9 * range), Rnd(0.85 * length), 0.8);
        if (cr < 1) return Out3(cr);
    }
    if (!enable[0] && !enable[1] && !enable[2] && !enable[3]) {
        QXLOG(QXLOG_L1, "Warning!! Detect corner range is set to 0.\n");
        return Out3(result);
    }
    for (int i = 0; i < 4; ++i) {
        if (!enable[i]) continue;
        result = cdcDetectCornerOfImage(&found[i], lType, profile[i], corner[i], ch, pos, W, H, stepX[i], stepY[i], R, R,
                                        r[i], k, r[i], k);
        if (result < 1) return Out3(result);
    }
    if (lType == 0) {
        for (int i = 0; i < 4; ++i) doFill[i] = found[i];
    } else {
        int32_t nChecked = 0;
        const int32_t t = Rnd(R * 0.01), s6 = std::min(k, Rnd(R * 0.06)), f1 = std::max(0, Rnd(R * 0.01));
        for (int i = 0; i < 4; ++i) {
            if (!found[i]) continue;
            // The filter buffer is shared and depends on r[i], so it is rebuilt before each
            // corner's check.
            result = cdcCreateCornerFilter(lType, filter, profile[i], r[i], k, r[i], Rnd(R * 0.04), Rnd(R * 0.04));
            if (result < 1) return Out3(result);
            result = cdcCheckCorner(&checked[i], lType, profile[i], r[i], r[i], filter, t, t, s6, s6, f1, f1, 1.0, 70, 80);
            if (result < 1) return Out3(result);
            nChecked += checked[i] ? 1 : 0;
        }
        // Three passes carry the remaining found corner with them. With two, only those two are
        // filled, and not if they lie opposite each other: checked {1, 0, 0, 1} fills nothing, {1,
        // 1, 0, 0} fills both top corners. Fewer than two leave the image as it is.
        if (nChecked >= 3) {
            QXLOG(QXLOG_L1, "Warning!!Fill all corners. nHasCheckedCornerCount=%d\n", nChecked);
            for (int i = 0; i < 4; ++i) doFill[i] = found[i];
        } else if (nChecked == 2) {
            if (!(checked[0] == checked[3] && checked[1] == checked[2]))
                for (int i = 0; i < 4; ++i) doFill[i] = found[i] && checked[i] && enable[i];
        }
    }
    const int32_t margin = std::min(k, Rnd(R * 0.005));
    for (int i = 0; i < 4; ++i) {
        if (!doFill[i]) continue;
        if (lFillFixedShape) {
            QXLOG(QXLOG_L1, "Warning!!Not support mode. lDoFillFixedShape=%d\n", static_cast<int>(lFillFixedShape));
            continue;
        }
        result = cdcFillCornerOfImage(profile[i], corner[i], ch, W, H, stepX[i], stepY[i], r[i], fill, margin);
        if (result < 1) return Out3(result);
    }
    return Out3(result);
}
