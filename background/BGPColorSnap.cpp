/*
 * BGPColorSnap.cpp - the last stage of background removal.
 *
 * bgpColorSnap walks the page at full resolution and gives every background
 * pixel whose colour (taken from the reduced page) matches a detected
 * background colour that colour's target colour; foreground pixels keep
 * their source value. The decision is made about once per reduced-page
 * pixel: a pixel that maps to the same reduced column as its left neighbour
 * copies the neighbour's snapped value, and a row that maps to the same
 * reduced row as the row above copies that row's snapped values.
 *
 * bgpRemoveAllRegion paints the page in one colour and restores only the
 * foreground.
 *
 * Both write only R, G and B (or the gray value) of a pixel; a fourth byte
 * keeps what the destination held.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "background/BGPPrivate.h"
#include "core/Public.h"
#include "core/QXBlock.h"

// Turns page pixels that the foreground map marks as non-zero into flat colour, either one fill
// colour or the target colour of the matching record. Both routines first check the image set,
// then ask for the channel positions, then build position tables in one working block, and only
// then write the destination. The tables translate page columns and rows into those of the
// foreground map, the reduced page and the label map, which have their own resolutions. Snapping
// decides a pixel from its reduced colour and its label, and keeps a flag row so that later
// columns and rows can reuse the result.
static constexpr const char kLogSource[] = "BGPColorSnap";

namespace {

// Padding entries on either side of a position table. Tables::make reserves them and
// bgpGetPosition fills them, so both must be given this same value.
constexpr int32_t kPad = 8;

int32_t DumpMode(int32_t channels) { return channels == 1 ? 2 : 4; }

// Channels times width is computed in 64 bits, so a huge width cannot wrap and pass the line
// length test. Three channels with sequence 5 pass here and are refused later by
// bgpGetRGBChannelSequence.
bool CheckPage(const BGPSnapImages &im) {
    return im.pSrc && im.pDst && im.pForeROI && im.lBitsPerChannel == 8 &&
           (im.lChannels == 1 || im.lChannels == 3 || im.lChannels == 4) && im.lChannelSeq >= 0 &&
           im.lChannelSeq <= 5 && im.lWidth >= 1 && im.lHeight >= 1 &&
           im.lSrcBytesPerLine >= static_cast<int64_t>(im.lChannels) * im.lWidth &&
           im.lDstBytesPerLine >= static_cast<int64_t>(im.lChannels) * im.lWidth && im.lXRes >= 1 && im.lYRes >= 1 &&
           im.lForeWidth >= 1 && im.lForeHeight >= 1 && im.lForeBytesPerLine >= im.lForeWidth && im.lForeXRes >= 1 &&
           im.lForeYRes >= 1;
}

// Position tables of one call in one working block, with a flag row.
struct Tables {
    // Owns the memory that t and flags point into; they are valid only while it lives.
    QXBlock block;
    // Each pointer stands on entry 0 of its table, with kPad entries in front of it and kPad
    // behind the last, because bgpGetPosition writes to both pads.
    int32_t *t[6] = {};
    uint8_t *flags = nullptr;
    // Lays the tables end to end, with the flag bytes behind the last one, where they disturb no
    // alignment. Counts of 100 and 50 take 116 + 66 = 182 entries. t has six slots, so no more
    // than six counts may be passed. On a size overflow or a failed allocation the pointers stay
    // null and the caller has to leave.
    bool make(std::initializer_list<int32_t> counts, size_t flagBytes) {
        size_t words = 0;
        for (int32_t c : counts) words += static_cast<size_t>(c) + 2 * kPad;
        const auto bytes = qxAddSize(words * sizeof(int32_t), flagBytes);
        if (!bytes) return false;
        block = QXBlock(*bytes);
        if (!block.ok()) return false;
        int32_t *p = block.get<int32_t>();
        int i = 0;
        for (int32_t c : counts) {
            t[i++] = p + kPad;
            p += static_cast<size_t>(c) + 2 * kPad;
        }
        flags = reinterpret_cast<uint8_t *>(p);
        return true;
    }
};

inline int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

}  // namespace

// Works in two passes, so pSrc must not be the memory of pDst: the whole destination is painted
// before source pixels are read. Three entries of pFill are read even for a gray page, which uses
// only the first.
int32_t bgpRemoveAllRegion(const int32_t *pFill, const BGPSnapImages &im) {
    QXLOG(QXLOG_L4, "In\n");
    if (!pFill || !CheckPage(im)) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        QXLOG(QXLOG_L4, "MSGOut: %d\n", -2);
        return -2;
    }
    int32_t pos[4] = {0, 0, 0, 0};
    // pos receives the byte offsets of red, green and blue within a pixel. Sequence 3 gives 2, 1,
    // 0, so the first fill value lands in the third byte.
    int32_t r = bgpGetRGBChannelSequence(im.lChannels, im.lChannelSeq, pos);
    if (r != 1) {
        QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
        return r;
    }
    Tables tab;
    if (!tab.make({im.lWidth, im.lHeight}, 0)) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n",
              static_cast<unsigned>((static_cast<size_t>(im.lWidth) + im.lHeight + 32) * 4));
        QXLOG(QXLOG_L4, "MSGOut: %d\n", -9);
        return -9;
    }
    int32_t *FX = tab.t[0], *FY = tab.t[1];
    // FX and FY give the foreground map's column and row for a page position. With the page at 300
    // and the map at 150 the step is 2048 from a start of 2048, so columns 0, 1, 2, 3 read map
    // columns 0, 1, 1, 2.
    if ((r = bgpGetPosition(FX, im.lXRes, im.lForeXRes, im.lWidth, im.lForeWidth, kPad, 12)) != 1 ||
        (r = bgpGetPosition(FY, im.lYRes, im.lForeYRes, im.lHeight, im.lForeHeight, kPad, 12)) != 1) {
        QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
        return r;
    }
    const int32_t ch = im.lChannels;
    const uint8_t fill[3] = {static_cast<uint8_t>(pFill[0]), static_cast<uint8_t>(pFill[1]),
                             static_cast<uint8_t>(pFill[2])};
    const size_t rowBytes = static_cast<size_t>(ch) * im.lWidth;
    for (int32_t y = 0; y < im.lHeight; ++y) {
        uint8_t *d = im.pDst + static_cast<size_t>(y) * im.lDstBytesPerLine;
        // Row 0 is finished by now and can be copied whole. With four channels that would also
        // overwrite the fourth byte of every pixel, so those rows are painted pixel by pixel.
        if (y > 0 && ch != 4) {
            std::memcpy(d, im.pDst, rowBytes);
            continue;
        }
        for (int32_t x = 0; x < im.lWidth; ++x, d += ch) {
            if (ch == 1) {
                d[0] = fill[0];
            } else {
                d[pos[0]] = fill[0];
                d[pos[1]] = fill[1];
                d[pos[2]] = fill[2];
            }
        }
    }
    DebugSaveImage(6, im.pDst, im.lWidth, im.lHeight, im.lDstBytesPerLine, DumpMode(ch), im.lXRes, im.lYRes,
                   "QXBGP_E_ResetImage.tif");
    for (int32_t y = 0; y < im.lHeight; ++y) {
        const uint8_t *fore = im.pForeROI + static_cast<size_t>(FY[y]) * im.lForeBytesPerLine;
        const uint8_t *s = im.pSrc + static_cast<size_t>(y) * im.lSrcBytesPerLine;
        uint8_t *d = im.pDst + static_cast<size_t>(y) * im.lDstBytesPerLine;
        for (int32_t x = 0; x < im.lWidth; ++x) {
            // Zero in the map means foreground. Any other value leaves the fill colour standing.
            if (fore[FX[x]] != 0) continue;
            const size_t o = static_cast<size_t>(x) * ch;
            if (ch == 1) {
                d[o] = s[o];
            } else {
                d[o + pos[0]] = s[o + pos[0]];
                d[o + pos[1]] = s[o + pos[1]];
                d[o + pos[2]] = s[o + pos[2]];
            }
        }
    }
    DebugSaveImage(6, im.pDst, im.lWidth, im.lHeight, im.lDstBytesPerLine, DumpMode(ch), im.lXRes, im.lYRes,
                   "QXBGP_E_RestoreImage.tif");
    QXLOG(QXLOG_L4, "MSGOut: %d\n", 1);
    return 1;
}

// Records are numbered from 1, so pColors[0] is not used and the array needs lCount + 1 entries. A
// background pixel without a match is not written at all, so pDst has to hold the wanted fallback,
// such as the page itself, beforehand. pInside and pBorder each hold three tolerances, for L, C1
// and C2.
int32_t bgpColorSnap(int32_t lCount, const BGPColorInfo *pColors, const BGPSnapImages &im, float fBorderInch,
                     int32_t lTypeHigh, int32_t lTypeLow, int32_t lBackgroundThreshold, const int32_t *pInside,
                     const int32_t *pBorder, int32_t lMaxDistance, int32_t lRatioBase) {
    QXLOG(QXLOG_L4, "In\n");
    // With no colours there is nothing to snap: the call succeeds before checking the other
    // arguments and leaves the destination untouched.
    if (lCount < 1) {
        QXLOG(QXLOG_L4, "MSGOut: %d\n", 1);
        return 1;
    }
    if (!pColors || !pInside || !pBorder || !CheckPage(im) || !im.pReduced || !im.pBGROI ||
        (im.lReducedChannels != 1 && im.lReducedChannels != 3) || (im.lReducedSeq != 0 && im.lReducedSeq != 1) ||
        im.lReducedWidth < 1 || im.lReducedHeight < 1 ||
        im.lReducedBytesPerLine < static_cast<int64_t>(im.lReducedChannels) * im.lReducedWidth ||
        im.lReducedRes < 1 || im.lROIWidth < 1 || im.lROIHeight < 1 || im.lROIBytesPerLine < im.lROIWidth ||
        im.lROIRes < 1 || lCount > 16) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        QXLOG(QXLOG_L4, "MSGOut: %d\n", -2);
        return -2;
    }
    int32_t pos[4] = {0, 0, 0, 0};
    int32_t r = bgpGetRGBChannelSequence(im.lChannels, im.lChannelSeq, pos);
    if (r != 1) {
        QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
        return r;
    }
    Tables tab;
    if (!tab.make({im.lWidth, im.lHeight, im.lWidth, im.lHeight, im.lWidth, im.lHeight},
                  static_cast<size_t>(im.lWidth))) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n",
              static_cast<unsigned>((static_cast<size_t>(im.lWidth) + im.lHeight + 16) * 12 + im.lWidth));
        QXLOG(QXLOG_L4, "MSGOut: %d\n", -9);
        return -9;
    }
    int32_t *RX = tab.t[0], *RY = tab.t[1], *FX = tab.t[2], *FY = tab.t[3], *BX = tab.t[4], *BY = tab.t[5];
    if ((r = bgpGetPosition(RX, im.lXRes, im.lReducedRes, im.lWidth, im.lReducedWidth, kPad, 12)) != 1 ||
        (r = bgpGetPosition(RY, im.lYRes, im.lReducedRes, im.lHeight, im.lReducedHeight, kPad, 12)) != 1 ||
        (r = bgpGetPosition(FX, im.lXRes, im.lForeXRes, im.lWidth, im.lForeWidth, kPad, 12)) != 1 ||
        (r = bgpGetPosition(FY, im.lYRes, im.lForeYRes, im.lHeight, im.lForeHeight, kPad, 12)) != 1 ||
        (r = bgpGetPosition(BX, im.lXRes, im.lROIRes, im.lWidth, im.lROIWidth, kPad, 12)) != 1 ||
        (r = bgpGetPosition(BY, im.lYRes, im.lROIRes, im.lHeight, im.lROIHeight, kPad, 12)) != 1) {
        QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
        return r;
    }
    uint8_t *flags = tab.flags;
    const int32_t ch = im.lChannels;
    const bool gray = ch == 1;
    // The border width in pixels, rounded to nearest: 300 per inch times 0.25 gives 75.
    const int32_t marginX = static_cast<int32_t>(static_cast<float>(im.lXRes) * fBorderInch + 0.5f);
    const int32_t marginY = static_cast<int32_t>(static_cast<float>(im.lYRes) * fBorderInch + 0.5f);
    static constexpr int32_t kZero[3] = {0, 0, 0};
    const int32_t H = lTypeHigh, Lo = lTypeLow, M = (lTypeHigh + lTypeLow) / 2;
    // A higher background threshold narrows the permitted ratio difference. Threshold 8 with base
    // 10 gives 9 / 3 + 10 = 13, and the result never falls below 0.
    const int32_t ratioLimit = std::max(0, (17 - lBackgroundThreshold) / 3 + lRatioBase);
    const int32_t sumStart = pBorder[1] + lMaxDistance + pBorder[2];

    auto copyPixel = [&](uint8_t *d, const uint8_t *s) {
        if (gray) {
            d[0] = s[0];
        } else {
            d[pos[0]] = s[pos[0]];
            d[pos[1]] = s[pos[1]];
            d[pos[2]] = s[pos[2]];
        }
    };
    auto paint = [&](uint8_t *d, const BGPColorInfo &c) {
        if (gray) {
            d[0] = static_cast<uint8_t>(c.RGB[0]);
        } else {
            d[pos[0]] = static_cast<uint8_t>(c.RGB[0]);
            d[pos[1]] = static_cast<uint8_t>(c.RGB[1]);
            d[pos[2]] = static_cast<uint8_t>(c.RGB[2]);
        }
    };
    // The record a background pixel snaps to, or 0.
    auto match = [&](int32_t x, int32_t y) -> int32_t {
        // Both edges get equally wide bands: for height 100 and margin 10 these are rows 0 to 9
        // and 90 to 99. A margin of 0 gives no band.
        const bool band = y < marginY || im.lHeight - y <= marginY || x < marginX || im.lWidth - x <= marginX;
        const int32_t *table = band ? pBorder : pInside;
        const uint8_t *red = im.pReduced + static_cast<size_t>(RY[y]) * im.lReducedBytesPerLine +
                             static_cast<size_t>(RX[x]) * im.lReducedChannels;
        const int32_t label = im.pBGROI[static_cast<size_t>(BY[y]) * im.lROIBytesPerLine + BX[x]];
        const bool labelled = label >= 1 && label <= 127 && label <= 16;
        if (gray) {
            const int32_t v = red[0];
            // A valid label is the starting candidate, and another colour must come closer than 80
            // percent of the maximum distance to displace it, 16 for a maximum of 20. The strict
            // comparison keeps the lower record number on a tie.
            int32_t best = labelled ? label : 0;
            int32_t limit = labelled ? static_cast<int32_t>(0.8 * lMaxDistance) : lMaxDistance;
            for (int32_t k = 1; k <= lCount; ++k) {
                const int32_t d = Abs(v - pColors[k].LCC[0]);
                if (d < limit) {
                    best = k;
                    limit = d;
                }
            }
            if (best == 0) return 0;
            const BGPColorInfo &c = pColors[best];
            // The nearest colour still has to contain the value in its range, widened by the
            // tolerance; otherwise the pixel stays unsnapped.
            return v >= c.lLCCRangeL[0] - table[0] && v <= c.lLCCRangeH[0] + table[0] ? best : 0;
        }
        const int32_t rgb[3] = {red[0], red[1], red[2]};
        int32_t lcc[3];
        bgpRGBToLCC(rgb, lcc);
        const int32_t L = lcc[0], C1 = lcc[1], C2 = lcc[2];
        // Neutral chroma is 128 in both channels, so a gray pixel has ratio 100. The 9999 replaces
        // a division by zero.
        const int32_t ratio = C2 == 0 ? 9999 : 100 * C1 / C2;
        const int32_t rDev = Abs(100 - ratio);
        // A and B are the percentage deviations of C1 and C2 from neutral. RGB 200, 150, 100 gives
        // C1 178, C2 128, ratio 139, A 39, B 0; with limits 40 and 20, M is 30 and the pixel is
        // type 1, clearly coloured. Gray gives three zeros and type 2, near neutral. Type 0 lies
        // between.
        const int32_t A = Abs(100 - 100 * C1 / 128), B = Abs(100 - 100 * C2 / 128);
        int32_t pt;
        if ((A >= M || B >= M) && rDev >= M) pt = 1;
        else if (A >= H && B >= H) pt = 1;
        else if (A <= Lo && B <= Lo && rDev <= Lo) pt = 2;
        else pt = 0;
        int32_t best = labelled ? label : 0;
        // A labelled pixel starts with limits cut to 80 percent, so a rival colour has to be
        // clearly closer than it would be without a label.
        int32_t bestRD = labelled ? static_cast<int32_t>(0.8 * (ratioLimit + 4)) : ratioLimit + 4;
        int32_t sumLimit = labelled ? static_cast<int32_t>(0.8 * sumStart) : sumStart;
        // Tolerances for the final range test. They follow the rule that accepted the candidate,
        // and stay at this value when the label wins unopposed.
        const int32_t *chosen = table;
        bool strong = false;
        // Some rules admit a sum slightly above the limit, so the minimum is taken to keep limits
        // from loosening: limit 30 with slack 5 admits 33, and the limit stays 30.
        auto accept = [&](int32_t k, int32_t s, int32_t d, const int32_t *t) {
            sumLimit = std::min(sumLimit, s);
            bestRD = std::min(bestRD, d);
            best = k;
            chosen = t;
        };
        for (int32_t k = 1; k <= lCount; ++k) {
            const BGPColorInfo &c = pColors[k];
            const int32_t s = Abs(L - c.LCC[0]) + Abs(C1 - c.LCC[1]) + Abs(C2 - c.LCC[2]);
            const int32_t d = Abs(ratio - c.lC1C2Ratio);
            const int32_t rt = c.lFeatureType;
            if (rt == 1 && pt == 1) {
                // Two clearly coloured partners must agree in ratio and lie in the bare chroma
                // ranges; lightness is left to the final test.
                if (d <= ratioLimit && C1 >= c.lLCCRangeL[1] && C1 <= c.lLCCRangeH[1] && C2 >= c.lLCCRangeL[2] &&
                    C2 <= c.lLCCRangeH[2] && s < pInside[1] + sumLimit) {
                    accept(k, s, d, table);
                    strong = true;
                }
                continue;
            }
            if (rt == 2 && pt == 2) {
                const int32_t t = table[0];
                // Near neutral the ratio says little, so lightness and the total distance decide.
                // The final test then uses the border tolerances even inside the page.
                if (s < t + sumLimit && L >= c.lLCCRangeL[0] - t && L <= c.lLCCRangeH[0] + t) {
                    accept(k, s, d, pBorder);
                    strong = true;
                }
                continue;
            }
            // Once a same-type match of type 1 or 2 is found, later records can replace it only
            // through those two rules.
            if (strong) continue;
            if (pt == 0 && rt == 0 && s < sumLimit && d <= ratioLimit) {
                sumLimit = s;
                bestRD = std::min(bestRD, d);
                best = k;
                chosen = table;
                continue;
            }
            if (s >= pInside[0] + sumLimit) continue;
            bool lastRule = false;
            // For a labelled type 0 pixel only a type 2 record with a close ratio, or a type 0
            // record through the last rule, may take over. Other labelled pixels reach the rules
            // below only with type 0 records.
            if (labelled && pt == 0) {
                if (rt == 2 && d <= Lo) {
                    accept(k, s, d, kZero);
                    continue;
                }
                lastRule = true;
            } else if (labelled && rt != 0) {
                continue;
            }
            if (!lastRule) {
                // One partner is neutral and the other in between. Such a mixed pair gets zero
                // tolerance, so the pixel must lie in the record's bare ranges.
                if (pt + rt == 2 && d <= Lo) {
                    accept(k, s, d, kZero);
                    continue;
                }
                if (pt == 1) {
                    if (d > bestRD) continue;
                    accept(k, s, d, kZero);
                    bestRD = d;
                    continue;
                }
            }
            // What is left is type 0 against type 0 that missed the stricter rule above; the
            // smallest ratio difference wins.
            if (pt != rt || d > bestRD) continue;
            bestRD = d;
            best = k;
            sumLimit = std::min(sumLimit, s);
            chosen = table;
        }
        if (best == 0) return 0;
        const BGPColorInfo &c = pColors[best];
        // Only the last accepted candidate is tested. If it fails, no runner-up is tried and the
        // pixel stays as it was.
        const bool inside = L >= c.lLCCRangeL[0] - chosen[0] && L <= c.lLCCRangeH[0] + chosen[0] &&
                            C1 >= c.lLCCRangeL[1] - chosen[1] && C1 <= c.lLCCRangeH[1] + chosen[1] &&
                            C2 >= c.lLCCRangeL[2] - chosen[2] && C2 <= c.lLCCRangeH[2] + chosen[2] &&
                            Abs(ratio - c.lC1C2Ratio) <= ratioLimit;
        return inside ? best : 0;
    };

    int32_t lastReducedRow = -1;
    for (int32_t y = 0; y < im.lHeight; ++y) {
        const uint8_t *fore = im.pForeROI + static_cast<size_t>(FY[y]) * im.lForeBytesPerLine;
        const uint8_t *s = im.pSrc + static_cast<size_t>(y) * im.lSrcBytesPerLine;
        uint8_t *d = im.pDst + static_cast<size_t>(y) * im.lDstBytesPerLine;
        // The flags still describe the row that was decided last. The foreground test is repeated
        // because that map may change rows where the reduced page does not.
        if (y > 0 && RY[y] == lastReducedRow) {
            const uint8_t *above = d - im.lDstBytesPerLine;
            for (int32_t x = 0; x < im.lWidth; ++x) {
                const size_t o = static_cast<size_t>(x) * ch;
                if (fore[FX[x]] == 0) copyPixel(d + o, s + o);
                else if (flags[x] == 255) copyPixel(d + o, above + o);
            }
            continue;
        }
        lastReducedRow = RY[y];
        // Flags from the previous decided row must go first, since only matches set them below.
        std::memset(flags, 0, static_cast<size_t>(im.lWidth));
        for (int32_t x = 0; x < im.lWidth; ++x) {
            const size_t o = static_cast<size_t>(x) * ch;
            if (fore[FX[x]] == 0) {
                copyPixel(d + o, s + o);
                continue;
            }
            // Within a run of equal reduced columns an unset flag passes along too, so a failed
            // match is not repeated for each column.
            if (x > 0 && RX[x] == RX[x - 1]) {
                if (flags[x - 1] == 255) {
                    copyPixel(d + o, d + o - ch);
                    flags[x] = 255;
                }
                continue;
            }
            const int32_t k = match(x, y);
            if (k != 0) {
                flags[x] = 255;
                paint(d + o, pColors[k]);
            }
        }
    }
    DebugSaveImage(6, im.pDst, im.lWidth, im.lHeight, im.lDstBytesPerLine, DumpMode(ch), im.lXRes, im.lYRes,
                   "QXBGP_E_SnapImage.tif");
    QXLOG(QXLOG_L4, "MSGOut: %d\n", 1);
    return 1;
}
