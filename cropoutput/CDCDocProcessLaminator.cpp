/*
 * CDCDocProcessLaminator.cpp - laminated documents of a known size.
 *
 * cdcGetLFSDocSize: the table of fixed-size document types (the caller's
 *   size for types 0 and 2, the Taiwan ID card for types 1 and 3).
 * cdcSetLFSDocPattern / cdcDetectHistPosition: expected edge-count profiles
 *   of a fixed-size document and their position in a measured histogram.
 * cdcBoundaryRemoveFixedSize: reduces the page to 100 dpi, marks edge
 *   points, counts them per column and row and looks for the document's
 *   edges inside a band of the border tolerance at each side. The box found
 *   is clipped to the image before it is reported.
 */
#include <algorithm>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropoutput/coPrivate.h"
#include "cropoutput/cropoutput.h"

// Finds the box of a document whose physical size is known in advance, working in pixels at 100
// dpi and reporting in pixels of the input. cdcBoundaryRemoveFixedSize runs the whole path: it
// takes nominal size and borders from cdcGetLFSDocSize, turns them to match the page with
// coLfsOrientation, scales the page, rejects unsuitable sizes through coLfsSizeGate, and passes
// edge counts to FindAxis once per axis. cdcSetLFSDocPattern and cdcDetectHistPosition form a
// separate pair, where the first fills a profile that the second can look for in a histogram. The
// functions hold no state between calls, so results travel only through output pointers and return
// codes.
static constexpr const char kLogSource[] = "CDCDocProcess";

// Sizes are in inches, since coLfsOrientation multiplies them by 100 to get pixels at 100 dpi. The
// return value is 1 on success and negative on failure, in which case no output has been written.
// pnCount is optional; the other four pointers are required.
int32_t cdcGetLFSDocSize(int32_t nType, int32_t *pnCount, double *pdLong, double *pdShort, double *pdBorderL,
                         double *pdBorderS, double dLong, double dShort, double dBorderL, double dBorderS) {
    QXLOG(QXLOG_L4, "In\n");
    auto out = [&](int32_t r) {
        QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
        return r;
    };
    if (pdLong == nullptr || pdShort == nullptr || pdBorderL == nullptr || pdBorderS == nullptr) {
        QXLOG(QXLOG_L1, "Error!! Wrong arg.\n");
        return out(-2);
    }
    if (nType < 0 || nType > 3) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return out(-2);
    }
    // Types 1 and 3 ignore the caller's size and borders, so this branch has to come before the
    // check on dLong and dShort.
    if (nType == 1 || nType == 3) {
        if (pnCount) *pnCount = 1;
        *pdLong = 3.14, *pdShort = 1.89, *pdBorderL = 0.32, *pdBorderS = 0.32;
        return out(1);
    }
    // The negated comparisons also reject NaN, which a plain "less than 1.0" test would let
    // through.
    if (!(dLong >= 1.0) || !(dShort >= 1.0)) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return out(-4);
    }
    // A border below 0.04, under 4 pixels at 100 dpi, becomes exactly 0. Zero is not just a narrow
    // band: it switches off the upper limit in coLfsSizeGate and the FindAxis search for that
    // axis, so cdcBoundaryRemoveFixedSize then reports no document.
    if (pnCount) *pnCount = 1;
    *pdLong = dLong, *pdShort = dShort;
    *pdBorderL = dBorderL >= 0.04 ? dBorderL : 0.0;
    *pdBorderS = dBorderS >= 0.04 ? dBorderS : 0.0;
    return out(1);
}

int32_t cdcSetLFSDocPattern(int32_t nType, int32_t, int32_t *pnFirst, int32_t nFirst, int32_t *pnSecond,
                            int32_t nSecond, double nMin, double dRatio) {
    QXLOG(QXLOG_L4, "In\n");
    auto out = [&](int32_t r) {
        QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
        return r;
    };
    // Rounded before the range check, so 49.5 becomes 50 and is accepted while 49.4 is refused.
    const int32_t mn = static_cast<int32_t>(nMin + 0.5);
    if (pnFirst == nullptr || pnSecond == nullptr || nFirst <= 0 || nSecond <= 0 || mn < 50 || !(dRatio >= 0)) {
        QXLOG(QXLOG_L1, "Error!! Wrong arg.\n");
        return out(-2);
    }
    if (nType < 0 || nType > 3) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return out(-2);
    }
    std::fill(pnFirst, pnFirst + nFirst, 0);
    std::fill(pnSecond, pnSecond + nSecond, 0);
    // Only the two end entries are non-zero, because a straight document side shows up as one tall
    // count at each end. The height comes from the length of the other axis: with nSecond 189 and
    // dRatio 0.7 it is 132, unless mn is larger.
    pnFirst[0] = pnFirst[nFirst - 1] = std::max(static_cast<int32_t>(nSecond * dRatio + 0.5), mn);
    pnSecond[0] = pnSecond[nSecond - 1] = std::max(static_cast<int32_t>(nFirst * dRatio + 0.5), mn);
    return out(1);
}

// A return of 1 means only that the arguments were valid; whether a match exists is in pnDoFind. A
// pattern longer than the histogram leaves all four outputs at 0.
int32_t cdcDetectHistPosition(const int32_t *pnHist, int32_t nHistLen, const int32_t *pnPattern, int32_t nPatternLen,
                              int32_t *pnDoFind, int32_t *pnSeq, int32_t *pnPos, int32_t *pnSize) {
    QXLOG(QXLOG_L4, "In\n");
    if (pnHist == nullptr || pnPattern == nullptr || pnDoFind == nullptr || pnSeq == nullptr || pnPos == nullptr ||
        pnSize == nullptr || nHistLen <= 0 || nPatternLen <= 0) {
        QXLOG(QXLOG_L1, "Error!! Wrong arg.\n");
        QXLOG(QXLOG_L4, "MSGOut: %d\n", -2);
        return -2;
    }
    *pnDoFind = 0, *pnSeq = 0, *pnPos = 0, *pnSize = 0;
    // The pattern is found where the histogram reaches every non-zero entry
    // of it, forwards first, then reversed; the first such offset wins.
    for (int32_t seq = 0; seq < 2 && !*pnDoFind; ++seq)
        for (int32_t p = 0; p + nPatternLen <= nHistLen && !*pnDoFind; ++p) {
            bool ok = true;
            for (int32_t i = 0; i < nPatternLen && ok; ++i) {
                const int32_t want = pnPattern[seq ? nPatternLen - 1 - i : i];
                // Zero entries of the pattern accept any count, so marks inside the document do
                // not prevent a match.
                ok = want <= 0 || pnHist[p + i] >= want;
            }
            if (ok) *pnDoFind = 1, *pnSeq = seq, *pnPos = p, *pnSize = nPatternLen;
        }
    QXLOG(QXLOG_L5, "DoFind: %d\n", *pnDoFind);
    QXLOG(QXLOG_L5, "Seq: %d\n", *pnSeq);
    QXLOG(QXLOG_L5, "Pos: %d\n", *pnPos);
    QXLOG(QXLOG_L5, "Size: %d\n", *pnSize);
    QXLOG(QXLOG_L4, "MSGOut: %d\n", 1);
    return 1;
}

// Returns true when the page must be rejected. For nW 314, bXpx 32 and slack 4, widths from 310 to
// 385 pass: 4 pixels of shortfall are tolerated, and the upper limit is 314 + 2 * 36 = 386,
// exclusive.
bool coLfsSizeGate(int32_t sW, int32_t sH, int32_t nW, int32_t nH, int32_t bXpx, int32_t bYpx, int32_t slack) {
    return sW < nW - 4 || (bXpx > 0 && sW >= nW + 2 * (bXpx + slack)) || sH < nH - 4 ||
           (bYpx > 0 && sH >= nH + 2 * (bYpx + slack));
}

void coLfsOrientation(int32_t nWidth, int32_t nHeight, double dLong, double dShort, double dBorderL, double dBorderS,
                      CoLfsGeometry *g) {
    // A square page counts as landscape, so the long side then lies along x.
    const bool portrait = nWidth < nHeight;
    g->dWidth = portrait ? dShort : dLong;
    g->dHeight = portrait ? dLong : dShort;
    g->dBorderX = portrait ? dBorderS : dBorderL;
    g->dBorderY = portrait ? dBorderL : dBorderS;
    g->nW = static_cast<int32_t>(100 * g->dWidth + 0.5);
    g->nH = static_cast<int32_t>(100 * g->dHeight + 0.5);
    g->bXpx = static_cast<int32_t>(100 * g->dBorderX + 0.5);
    g->bYpx = static_cast<int32_t>(100 * g->dBorderY + 0.5);
    // Padding around each working plane, always larger than both borders together. Borders of 0.32
    // and 0.32 give 64, then 79, rounded down to 72, plus 4, so 76; two zero borders still give
    // 12.
    g->P = ((static_cast<int32_t>(100 * (g->dBorderX + g->dBorderY) + 0.5) + 15) & ~7) + 4;
}

namespace {

// Edge of one axis: first index of the near band and last of the far band
// with a count of at least t, and a size between 0.9 and 1.1 of n.
bool FindAxis(const int32_t *count, int32_t len, int32_t band, int32_t t, int32_t n, int32_t *pBeg, int32_t *pSize) {
    // The value -1 marks a side not found. The outputs are written only when the function returns
    // true.
    int32_t a = -1, b = -1;
    for (int32_t i = 0; i < std::min(band, len); ++i)
        if (count[i] >= t) {
            a = i;
            break;
        }
    // On a short axis the two bands may overlap, and both scans can then stop at the same index.
    // The size check below rejects the resulting width of 1 for real document sizes.
    for (int32_t i = len - 1; i >= std::max(0, len - band); --i)
        if (count[i] >= t) {
            b = i;
            break;
        }
    if (a < 0 || b < 0) return false;
    const int32_t w = b - a + 1;
    // The lower limit is inclusive and the upper one exclusive: for n = 314, sizes from 283 to 344
    // are accepted.
    if (w < static_cast<int32_t>(0.9 * n + 0.5) || w >= static_cast<int32_t>(1.1 * n + 0.5)) return false;
    *pBeg = a;
    *pSize = w;
    return true;
}

}  // namespace

// A return of 1 does not mean that a document was found; callers must read pDoGetDoc. Code 106
// reports a page that coLfsSizeGate rejected.
int32_t cdcBoundaryRemoveFixedSize(int32_t nType, const uint8_t *pSrc, int32_t nChannels, int32_t nChannelSeq,
                                   int32_t nWidth, int32_t nHeight, int32_t nBytesPerLine, int32_t nResX,
                                   int32_t nResY, int32_t *pDoGetDoc, int32_t *pX, int32_t *pY, int32_t *pSizeX,
                                   int32_t *pSizeY, double dDocLong, double dDocShort, double dDetectBorderL,
                                   double dDetectBorderS) {
    QXLOG(QXLOG_L4, "In\n");
    // Until a box is found the result is the full page with doc 0, and this is what every early
    // exit reports.
    int32_t doc = 0, X = 0, Y = 0, SX = nWidth, SY = nHeight;
    // Tests each pointer because it also serves the exits taken before, or because of, the null
    // check on the outputs.
    auto out = [&](int32_t r) {
        if (pDoGetDoc) *pDoGetDoc = doc;
        if (pX) *pX = X;
        if (pY) *pY = Y;
        if (pSizeX) *pSizeX = SX;
        if (pSizeY) *pSizeY = SY;
        QXLOG(QXLOG_L4, "Out: DoGetDoc=%d\n", doc);
        QXLOG(QXLOG_L4, "Out: X=%d\n", X);
        QXLOG(QXLOG_L4, "Out: Y=%d\n", Y);
        QXLOG(QXLOG_L4, "Out: SizeX=%d\n", SX);
        QXLOG(QXLOG_L4, "Out: SizeY=%d\n", SY);
        QXLOG(QXLOG_L4, "MSGOut: %d\n", r);
        return r;
    };
    if (nChannelSeq < 0 || nChannelSeq > 5 || nType < 0 || nType > 3) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return out(-4);
    }
    if (nChannels != 1 && nChannels != 3 && nChannels != 4) {
        QXLOG(QXLOG_L1, "Error!! Not support.\n");
        return out(-4);
    }
    if (pSrc == nullptr || nWidth <= 0 || nHeight <= 0 || nBytesPerLine <= 0 || pDoGetDoc == nullptr || pX == nullptr ||
        pY == nullptr || pSizeX == nullptr || pSizeY == nullptr || nBytesPerLine < nWidth * nChannels) {
        QXLOG(QXLOG_L1, "Error!! Wrong parameters.\n");
        return out(-2);
    }
    if (nResX < 50 || nResY < 50) {
        QXLOG(QXLOG_L1, "Error!! Not support.\n");
        return out(-4);
    }
    double dl, ds, bl, bs;
    int32_t r = cdcGetLFSDocSize(nType, nullptr, &dl, &ds, &bl, &bs, dDocLong, dDocShort, dDetectBorderL, dDetectBorderS);
    if (r <= 0) return out(r);
    CoLfsGeometry g;
    coLfsOrientation(nWidth, nHeight, dl, ds, bl, bs, &g);
    // Input pixels per working pixel, 3.0 at 300 dpi. The same factors shrink the page and later
    // scale the box back up.
    const float fx = static_cast<float>(nResX) / 100.0f, fy = static_cast<float>(nResY) / 100.0f;
    int32_t sW = 0, sH = 0;
    r = cdcGetResizeInfo(nWidth, nHeight, 0, 0, &sW, &sH, nullptr, nullptr, fx, fy);
    if (r <= 0) return out(r);
    const int32_t P = g.P;
    // The row stride includes the padding on both sides, so stepping through a plane needs S and
    // not sW.
    const int32_t S = sW + 2 * P;
    const size_t plane = static_cast<size_t>(S) * static_cast<size_t>(sH + 2 * P);
    const auto planesSize = qxMulSize(plane, 2);
    QXBlock planes(planesSize);
    if (!planes.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<unsigned>(planesSize.value_or(0)));
        return out(-9);
    }
    // Offset of the first image pixel, past P rows and P columns of padding. It holds for the
    // luminance, chrominance and edge planes alike because they share one layout.
    const size_t origin = static_cast<size_t>(P) * static_cast<size_t>(S) + static_cast<size_t>(P);
    uint8_t *lum = planes.get() + origin;
    uint8_t *chr = planes.get() + plane + origin;
    QXLOG(QXLOG_L5, "pScaledImageLum=%p\n", static_cast<void *>(lum));
    QXLOG(QXLOG_L5, "pScaledImageChr=%p\n", static_cast<void *>(chr));
    int32_t cbStep = 0, crStep = 0;
    cdcGetFixedSizeSetting(&cbStep, &crStep);
    r = cdcResizeFromTwoInputs(1, nullptr, pSrc, nullptr, lum, nullptr, chr, nullptr, 0, nullptr, nullptr, nullptr,
                               nullptr, cbStep, crStep, 8, nChannels, nChannelSeq, nWidth, 0, nHeight, nBytesPerLine,
                               sW, sH, S, 100, fx, fy);
    if (r <= 0) return out(r);
    DebugSaveImage(5, lum, S, sH, S, 2, 100, 100, "QXCDC_LFS_ScaledImageLum.tif");
    DebugSaveImage(5, chr, S, sH, S, 2, 100, 100, "QXCDC_LFS_ScaledImageChr.tif");
    if (coLfsSizeGate(sW, sH, g.nW, g.nH, g.bXpx, g.bYpx, 4)) return out(106);
    QXBlock edgeBlock(plane);
    const auto countSize = qxMulSize(static_cast<size_t>(sW) + sH, sizeof(int32_t));
    QXBlock counts(countSize);
    if (!edgeBlock.ok() || !counts.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. AllocatedSize=%u\n", static_cast<unsigned>(plane));
        return out(-9);
    }
    uint8_t *edge = edgeBlock.get() + origin;
    QXLOG(QXLOG_L5, "pEdgeImage=%p\n", static_cast<void *>(edge));
    r = cdcGetDocEdges(0, 1, 0, 0, lum, sW, sH, S, edge, sW, sH, S, 0, 0, 56, 56, 0, 0, 0, nullptr, nullptr);
    // Stricter than the checks above: any code other than 1 ends the search, positive ones
    // included.
    if (r != 1) return out(r);
    // A single-channel input carries no colour, so its edges come from luminance alone. Otherwise
    // the chrominance pass receives the same edge plane after the luminance pass.
    if (nChannels != 1) {
        r = cdcGetDocEdgesChrominance(chr, sW, sH, S, edge, sW, sH, S, 12);
        if (r != 1) return out(r);
    }
    DebugSaveImage(5, edge, S, sH, S, 2, 100, 100, "QXCDC_LFS_edge.tif");
    auto *col = reinterpret_cast<int32_t *>(counts.get());
    // Column and row counters share one block, sW entries followed by sH entries.
    int32_t *row = col + sW;
    for (int32_t y = 0; y < sH; ++y) {
        const uint8_t *e = edge + static_cast<size_t>(y) * static_cast<size_t>(S);
        // Only bit 0x40 marks a counted edge point; other bits in the plane are ignored.
        for (int32_t x = 0; x < sW; ++x)
            if (e[x] & 0x40) ++col[x], ++row[y];
    }
    int32_t left = 0, w = 0, top = 0, h = 0;
    // A vertical side must cover about 70 percent of the document height, which is why columns are
    // tested against nH and rows against nW. For 314 by 189 the thresholds are 132 per column and
    // 220 per row.
    const bool cols = g.bXpx > 0 && FindAxis(col, sW, g.bXpx, static_cast<int32_t>(0.7 * g.nH + 0.5), g.nW, &left, &w);
    const bool rows = g.bYpx > 0 && FindAxis(row, sH, g.bYpx, static_cast<int32_t>(0.7 * g.nW + 0.5), g.nH, &top, &h);
    // Both axes must succeed, as a single pair of sides does not give a box.
    if (!cols || !rows) return out(1);
    // Back to input pixels, each axis with its own factor: at 300 dpi a left edge at 10 becomes 30
    // and a width of 314 becomes 942.
    X = static_cast<int32_t>(static_cast<float>(left) * fx + 0.5f);
    SX = static_cast<int32_t>(static_cast<float>(w) * fx + 0.5f);
    Y = static_cast<int32_t>(static_cast<float>(top) * fy + 0.5f);
    SY = static_cast<int32_t>(static_cast<float>(h) * fy + 0.5f);
    // The box never reaches past the image.
    X = std::clamp(X, 0, nWidth - 1);
    Y = std::clamp(Y, 0, nHeight - 1);
    // The position has to be clamped first; with X at most nWidth - 1, the trimmed size stays at
    // least 1.
    if (X + SX > nWidth) SX = nWidth - X;
    if (Y + SY > nHeight) SY = nHeight - Y;
    doc = 1;
    return out(1);
}
