/*
 * CDCGetSkewedAngle.cpp - the skew angle of a document from its edge map.
 *
 * Edge points are sampled along the document's top edge (downward column
 * scans) and its left and right edges (row scans from the box inwards),
 * passing over the upright columns of scanner streaks; every pair of points
 * of one edge votes, in cdcGetTanMtx, for the tangent bin of the slope
 * between them (Q14 thresholds, one bin per angle step up to 45 degrees each
 * way). Bin k holds the angles within half a step of k steps; the weighted
 * mean of the strongest window of bins, re-centred over a wider window until
 * it settles, is the first estimate. It is refined by a least-squares fit of
 * the edges' own pixels along the lines it gives (every column or row, the
 * corners, outliers and torn edges left out; each pixel placed between
 * pixels on the luminance image, or on the strip's source lines for short
 * edges near level, which the analysis images resolve too coarsely; where
 * every edge is too faint on the luminance image for that, at its whole
 * pixels), then quantised to the step, with no offset towards zero. A
 * positive angle means the top edge rises from left to right.
 *
 * The jitter of the sampled lines comes from a private generator seeded
 * with the document's top row, so the estimate is the same on every call
 * for the same page and the process's rand() sequence is left alone.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "cropdeskew/CDCEngine.h"
#include "cropdeskew/CDCRecords.h"

static constexpr const char kLogSource[] = "CDCGetSkewedAngle";

namespace {

inline int32_t Rnd(double v) { return static_cast<int32_t>(v + 0.5); }

// The classic portable rand(): 15-bit results of a 32-bit LCG.
class SkewRandom {
public:
    explicit SkewRandom(uint32_t seed) : next_(seed) {}
    int32_t operator()() {
        next_ = next_ * 1103515245u + 12345u;
        return static_cast<int32_t>((next_ / 65536u) % 32768u);
    }

private:
    uint32_t next_;
};

// The source lines of the current strip, when its analysis left them
// (gSetSource) and the strip call has them in use (gHasSource).
CDCSkewSource gSource;
bool gSetSource = false, gHasSource = false;

// A source line of the view by its index over the kept lines and the
// strip's lines, or null past them.
const uint8_t *SourceLine(const CDCSkewSource &s, int64_t k) {
    if (k < 0 || k >= static_cast<int64_t>(s.nPrevLines) + s.nCurLines) return nullptr;
    if (k < s.nPrevLines) return s.pPrev + static_cast<ptrdiff_t>(k) * s.nBytesPerLine;
    return s.ppCur[k - s.nPrevLines];
}

// Analysis row j's first source line index, and the inverse for a position
// between source lines; rows past the seam were sampled from the lines after
// it. Both are exact to a constant, which a slope does not see.
int64_t RowToLine(const CDCSkewSource &s, int32_t j) {
    if (j < s.nSeamRow) return static_cast<int64_t>(std::floor(j * static_cast<double>(s.fScaleY)));
    return static_cast<int64_t>(s.nPrevLines) + s.nSeamLine +
           static_cast<int64_t>(std::floor((j - s.nSeamRow) * static_cast<double>(s.fScaleY)));
}
double LineToRow(const CDCSkewSource &s, double k, bool pastSeam) {
    if (!pastSeam) return k / s.fScaleY;
    return s.nSeamRow + (k - s.nPrevLines - s.nSeamLine) / s.fScaleY;
}

// Where an edge lies across a profile of source values v[0..n) running from
// outside to inside: the centre of the run of rises around the largest one,
// each rise weighted by its size and placed between its two values (so at
// t + 0.5 for v[t] to v[t+1]). The run ends at rises under a sixth of the
// largest, which leaves the paper's grain beside the edge out.
bool EdgeInProfile(const double *v, int32_t n, double minContrast, double *pos) {
    if (n < 3 || std::fabs(v[n - 1] - v[0]) < minContrast) return false;
    const double sgn = v[n - 1] > v[0] ? 1.0 : -1.0;
    int32_t top = 0;
    for (int32_t t = 1; t + 1 < n; ++t)
        if (sgn * (v[t + 1] - v[t]) > sgn * (v[top + 1] - v[top])) top = t;
    const double peak = sgn * (v[top + 1] - v[top]);
    if (peak <= 0) return false;
    auto rise = [&](int32_t t) { return sgn * (v[t + 1] - v[t]); };
    int32_t lo = top, hi = top;
    while (lo > 0 && rise(lo - 1) > peak / 6) --lo;
    while (hi + 2 < n && rise(hi + 1) > peak / 6) ++hi;
    double sw = 0, st = 0;
    for (int32_t t = lo; t <= hi; ++t) sw += rise(t), st += rise(t) * (t + 0.5);
    if (sw <= 0) return false;
    *pos = st / sw;
    return true;
}

// One edge's sampled points: first coordinates (along the edge) in p1,
// second coordinates (across it) in p2, as they were voted.
struct EdgePoints {
    int32_t *p1 = nullptr, *p2 = nullptr;
    int32_t n = 0;
};

// Refines the histogram's angle on the edges themselves. Edge points are
// whole map pixels, so along a slanted edge their error across it is a
// sawtooth of period 1/tan(skew); when the sampling step of the scans is
// close to that period (8 columns near 7 degrees), every sampled point sees
// nearly the same phase, the votes and any fit of the sampled points drift
// together, and short edges (cards) stayed up to 0.1 degree off. Each edge
// whose sampled points (or, where not, whose scan lines' outermost points)
// lie mostly on the line the histogram found (within 1.5 pixels, which leaves
// out points of the other edges, of corner cuts and dog-ears and of the
// content) is walked again at every column (top) or row
// (sides) along that line, taking the outermost edge pixel within 2 pixels of
// it, as the scans do, placed between pixels by the luminance across it;
// points within a corner radius (0.15 inch) of the ends of its run are left
// out, where a rounded corner bends away from the line. All edges are then
// fitted by least squares with one common slope and an offset each, twice,
// dropping points more than 1.5 pixels off the first fit, and once more
// without the edges whose points scatter about it by over a pixel (torn),
// where a steady edge remains. An edge takes part
// with at least half an inch of run and 12 points; the fit is taken when it
// stays within the histogram's peak window, else the histogram's angle
// stands.
//
// On a short edge close to level (nearLevel; at most 4 inches of run) the
// edge moves by a pixel or two over its whole run, and the analysis images,
// which sample two of every three source lines and columns at 300 dpi, place
// it only to about a third of a pixel, too coarse for a slope that the run
// turns into a pixel or two. There each point is placed
// on the source lines themselves, when the strip's analysis left them: the
// values of all source columns (top) or lines (sides) of the analysis pixel,
// across the edge. The edge needs an inch of walked run for that; on less,
// a slope error of a tenth of a degree is under a fifth of a pixel.
template <typename EdgeAt>
double RefineOnEdgeLines(const std::array<EdgePoints, 3> &sets, const EdgeAt &edge, const uint8_t *pLum,
                         int32_t nLumStride, int32_t W, int32_t Hs, double angleDeg, double windowDeg, int32_t R,
                         bool nearLevel, QXBlock &work) {
    constexpr double kDegToRad = 0.01745329;
    const int32_t nCorner = Rnd(0.15 * R), nMinSpan = Rnd(0.5 * R), nShortRun = 4 * R;
    constexpr int32_t kMinPoints = 12, kReach = 2;
    constexpr double kOnLine = 1.5;
    const double slope0 = std::tan(angleDeg * kDegToRad);
    // Where the edge lies between whole pixels: the centre of the luminance
    // steps across the edge pixel, from kProfile pixels outside to kProfile
    // inside, each step weighted by its rise towards the inside. (The centre
    // moves in proportion to the edge even where the edge's blur is a single
    // pixel wide; the crossing of the middle level, interpolated, does not.)
    // Without the luminance image the pixel itself serves; a profile with
    // too little contrast gives no point (and where no edge is left, the
    // faint ones below are walked again on their whole pixels).
    constexpr int32_t kProfile = 3, kMinContrast = 12;
    constexpr double kMinFaintContrast = 3.0;
    auto lum = [&](int32_t y, int32_t x) {
        return static_cast<double>(pLum[static_cast<ptrdiff_t>(y) * nLumStride + x]);
    };
    // The inner less the outer luminance summed over the profiles read, and
    // their number: an edge's mean contrast.
    double contrastSum = 0;
    int32_t nContrast = 0;
    auto across = [&](int32_t y, int32_t x, int32_t dy, int32_t dx, double *pos) {
        const int32_t yo = y - kProfile * dy, xo = x - kProfile * dx, yi = y + (kProfile + 1) * dy,
                      xi = x + (kProfile + 1) * dx;
        if (pLum == nullptr || std::min(yo, yi) < 0 || std::max(yo, yi) >= Hs || std::min(xo, xi) < 0 ||
            std::max(xo, xi) >= W)
            return false;
        const double outer = lum(yo, xo), inner = lum(yi, xi);
        contrastSum += inner - outer, ++nContrast;
        if (std::fabs(outer - inner) < kMinContrast) return false;
        const double sgn = inner > outer ? 1.0 : -1.0;
        std::array<double, 2 * kProfile + 1> rise{};
        double prev = outer;
        size_t top = 0;
        for (int32_t t = -kProfile; t <= kProfile; ++t) {
            const double v = lum(y + (t + 1) * dy, x + (t + 1) * dx);
            const size_t k = static_cast<size_t>(t + kProfile);
            rise[k] = std::max(0.0, sgn * (v - prev));
            if (rise[k] > rise[top]) top = k;
            prev = v;
        }
        // The run of rises around the largest one: the edge's own steps,
        // not the paper's grain further out.
        size_t lo = top, hi = top;
        while (lo > 0 && rise[lo - 1] > 0) --lo;
        while (hi + 1 < rise.size() && rise[hi + 1] > 0) ++hi;
        double sw = 0, st = 0;
        for (size_t k = lo; k <= hi; ++k) sw += rise[k], st += rise[k] * (static_cast<double>(k) - kProfile + 0.5);
        if (sw <= 0) return false;
        *pos = st / sw;
        return true;
    };
    // The same on the source lines: the analysis pixel (y, x) with the edge,
    // dy/dx the step inwards; the position comes back in analysis pixels
    // along the axis across the edge.
    const CDCSkewSource &src = gSource;
    const bool haveSource = nearLevel && gHasSource && src.fScaleX >= 1.5f && src.fScaleY >= 1.5f &&
                            src.nChannels >= 1 && src.ppCur != nullptr;
    // Source pixels average fewer samples than an analysis pixel, so the
    // grain of the paper weighs more there: an edge of low contrast is left
    // to the luminance image.
    constexpr double kMinSourceContrast = 2.0 * kMinContrast;
    std::array<double, 64> prof{};
    auto pixelValue = [&](const uint8_t *line, int32_t c) {
        const int32_t nc = std::min(src.nChannels, 3);
        const uint8_t *p = line + static_cast<ptrdiff_t>(c) * src.nChannels;
        int32_t sum = 0;
        for (int32_t k = 0; k < nc; ++k) sum += p[k];
        return static_cast<double>(sum) / nc;
    };
    auto acrossSource = [&](int32_t y, int32_t x, int32_t dy, int32_t dx, double *pos) {
        if (dy != 0) {  // top: source lines across, all source columns of column x
            const int32_t c0 = static_cast<int32_t>(std::floor(x * static_cast<double>(src.fScaleX)));
            const int32_t c1 = std::min(src.nWidth,
                                        static_cast<int32_t>(std::floor((x + 1) * static_cast<double>(src.fScaleX))));
            const int32_t j0 = y - kProfile, j1 = y + kProfile + 1;
            if (c0 < 0 || c1 <= c0 || j0 < 0) return false;
            const bool past = j0 >= src.nSeamRow;
            if (!past && j1 + 1 > src.nSeamRow) return false;
            const int64_t k0 = RowToLine(src, j0), k1 = RowToLine(src, j1 + 1);
            const int32_t n = static_cast<int32_t>(k1 - k0);
            if (n < 3 || n > static_cast<int32_t>(prof.size())) return false;
            for (int32_t t = 0; t < n; ++t) {
                const uint8_t *line = SourceLine(src, k0 + t);
                if (line == nullptr) return false;
                double sum = 0;
                for (int32_t c = c0; c < c1; ++c) sum += pixelValue(line, c);
                prof[static_cast<size_t>(t)] = sum / (c1 - c0);
            }
            double t = 0;
            if (!EdgeInProfile(prof.data(), n, kMinSourceContrast, &t)) return false;
            *pos = LineToRow(src, static_cast<double>(k0) + t, past);
            return true;
        }
        // sides: source columns across, all source lines of row y
        const bool past = y >= src.nSeamRow;
        const int64_t k0 = RowToLine(src, y), k1 = RowToLine(src, y + 1);
        if (!past && y + 1 >= src.nSeamRow) return false;
        const int32_t xo = x - kProfile * dx, xi = x + (kProfile + 1) * dx;
        const int32_t a0 = static_cast<int32_t>(std::floor(std::min(xo, xi) * static_cast<double>(src.fScaleX)));
        const int32_t a1 = static_cast<int32_t>(std::floor((std::max(xo, xi) + 1) * static_cast<double>(src.fScaleX)));
        const int32_t n = a1 - a0;
        if (a0 < 0 || a1 > src.nWidth || k1 <= k0 || n < 3 || n > static_cast<int32_t>(prof.size())) return false;
        prof.fill(0);
        for (int64_t k = k0; k < k1; ++k) {
            const uint8_t *line = SourceLine(src, k);
            if (line == nullptr) return false;
            for (int32_t t = 0; t < n; ++t) prof[static_cast<size_t>(t)] += pixelValue(line, dx > 0 ? a0 + t : a1 - 1 - t);
        }
        for (int32_t t = 0; t < n; ++t) prof[static_cast<size_t>(t)] /= static_cast<double>(k1 - k0);
        double t = 0;
        if (!EdgeInProfile(prof.data(), n, kMinSourceContrast, &t)) return false;
        const double c = dx > 0 ? a0 + t : a1 - t;  // the boundary between source columns
        *pos = c / src.fScaleX;
        return true;
    };
    // Dense points of all edges: first coordinate, second coordinate, edge index.
    const size_t cap = 3 * (static_cast<size_t>(std::max(W, Hs)) + 1);
    if (!work.take(qxMulSize(cap, 3 * sizeof(double)))) return angleDeg;
    double *da = work.get<double>(), *db = da + cap, *de = db + cap;
    size_t nd = 0;
    // Paper only a few levels off the backing leaves too few profiles with
    // the contrast to place an edge's pixels by (faint). Where no edge could
    // be placed so, the faint edges are walked again on their whole edge
    // pixels, as without the luminance image: a fit of those still beats the
    // votes. An edge counts as faint where its mean contrast shows a step
    // (flags with none across them, as along the scan's first line on a page
    // running through it, are no document edge).
    std::array<bool, 3> faint{};
    for (int pass = 0; pass < 2 && nd == 0; ++pass) {
        if (pass == 1 && !(faint[0] || faint[1] || faint[2])) break;
        for (int32_t e = 0; e < 3; ++e) {
            const EdgePoints &pts = sets[static_cast<size_t>(e)];
            if (pts.n < kMinPoints) continue;
            std::array<double, 64> probe{};
            const int32_t stepIdx =
                std::max(1, (pts.n + static_cast<int32_t>(probe.size()) - 1) / static_cast<int32_t>(probe.size()));
            int32_t np = 0;
            for (int32_t i = 0; i < pts.n && np < static_cast<int32_t>(probe.size()); i += stepIdx)
                probe[static_cast<size_t>(np++)] = pts.p2[i] - slope0 * pts.p1[i];
            std::nth_element(probe.begin(), probe.begin() + np / 2, probe.begin() + np);
            double offset = probe[static_cast<size_t>(np / 2)];
            // Counts the points within kOnLine of the line (or only each scan
            // line's first, outermost point) and their run along it.
            int32_t lo = INT32_MAX, hi = INT32_MIN, in = 0;
            auto onLine = [&](bool firstOnly) {
                lo = INT32_MAX, hi = INT32_MIN, in = 0;
                for (int32_t i = 0; i < pts.n; ++i) {
                    if (firstOnly && i > 0 && pts.p1[i] == pts.p1[i - 1]) continue;
                    if (std::fabs(pts.p2[i] - slope0 * pts.p1[i] - offset) <= kOnLine)
                        lo = std::min(lo, pts.p1[i]), hi = std::max(hi, pts.p1[i]), ++in;
                }
            };
            onLine(false);
            int32_t total = pts.n;
            // A faint edge can be marked on two rows two apart, and each scan
            // takes both; where other scans met print or the far edge
            // through the gaps of the edge, the median of all points falls on
            // one of its rows and half the edge's points lie off the line. The
            // edge is then judged on each scan line's outermost point, the one
            // the walk below takes: their median, and the lines it lies on.
            if (2 * in < total) {
                np = 0, total = 0;
                for (int32_t i = 0; i < pts.n; ++i)
                    if (i == 0 || pts.p1[i] != pts.p1[i - 1]) {
                        if (total++ % stepIdx == 0 && np < static_cast<int32_t>(probe.size()))
                            probe[static_cast<size_t>(np++)] = pts.p2[i] - slope0 * pts.p1[i];
                    }
                std::nth_element(probe.begin(), probe.begin() + np / 2, probe.begin() + np);
                offset = probe[static_cast<size_t>(np / 2)];
                onLine(true);
            }
            if (2 * in < total || hi - lo < nMinSpan) continue;
            const size_t first = nd;
            // Walks the edge, placing its points on the source lines or on the
            // luminance image (`whole`: at the edge pixels themselves); gives the
            // number of edge pixels met.
            auto walk = [&](bool useSource, bool whole) {
                int32_t met = 0;
                for (int32_t a = lo + nCorner; a <= hi - nCorner && nd < cap; ++a) {
                    const int32_t b = static_cast<int32_t>(std::lround(slope0 * a + offset));
                    if (e == 0) {  // top: a column, -b the row; the first edge pixel downward
                        const int32_t x = a;
                        if (x < 1 || x >= W - 1) continue;
                        for (int32_t y = std::max(0, -b - kReach); y <= std::min(Hs - 1, -b + kReach); ++y)
                            if (edge(y, x) && (edge(y, x - 1) || edge(y, x + 1))) {
                                double t = 0;
                                ++met;
                                if (useSource) {
                                    if (acrossSource(y, x, 1, 0, &t)) da[nd] = x, db[nd] = -t, de[nd] = e, ++nd;
                                } else if (whole || across(y, x, 1, 0, &t) || pLum == nullptr) {
                                    da[nd] = x, db[nd] = -(y + t), de[nd] = e, ++nd;
                                }
                                break;
                            }
                    } else {  // sides: a row, b the column; the outermost edge pixel
                        const int32_t y = a;
                        if (y < 1 || y >= Hs - 1) continue;
                        const int32_t x0 = std::max(0, b - kReach), x1 = std::min(W - 1, b + kReach);
                        for (int32_t k = 0; k <= x1 - x0; ++k) {
                            const int32_t x = e == 1 ? x0 + k : x1 - k;
                            if (edge(y, x) && (edge(y + 1, x) || edge(y - 1, x))) {
                                const int32_t dir = e == 1 ? 1 : -1;
                                double t = 0;
                                ++met;
                                if (useSource) {
                                    if (acrossSource(y, x, 0, dir, &t)) da[nd] = y, db[nd] = t, de[nd] = e, ++nd;
                                } else if (whole || across(y, x, 0, dir, &t) || pLum == nullptr) {
                                    da[nd] = y, db[nd] = x + dir * t, de[nd] = e, ++nd;
                                }
                                break;
                            }
                        }
                    }
                }
                return met;
            };
            if (pass == 1) {
                if (faint[static_cast<size_t>(e)]) walk(false, true);
                if (nd - first < static_cast<size_t>(kMinPoints)) nd = first;
                continue;
            }
            // The source lines serve an edge they place at least three in four
            // of its pixels on (low contrast or a cast shadow beside the edge
            // leaves profiles without a clear rise); otherwise, and on other
            // edges, the luminance image does.
            bool walked = false;
            if (haveSource && hi - lo - 2 * nCorner >= R && hi - lo <= nShortRun) {
                const int32_t met = walk(true, false);
                walked = 4 * static_cast<int64_t>(nd - first) >= 3 * static_cast<int64_t>(met);
                if (!walked) nd = first;
            }
            contrastSum = 0, nContrast = 0;
            if (!walked) walk(false, false);
            faint[static_cast<size_t>(e)] = nd - first < static_cast<size_t>(kMinPoints) && nContrast >= kMinPoints &&
                                            std::fabs(contrastSum) >= kMinFaintContrast * nContrast;
            if (nd - first < static_cast<size_t>(kMinPoints)) nd = first;
        }
    }
    if (nd == 0) return angleDeg;
    double slope = slope0;
    std::array<double, 3> off{};
    // A torn or ragged edge is no straight line: its points scatter about
    // the fit by over a pixel (root mean square) and tilt it. Where another
    // edge lies steady, a third pass fits without the ragged ones.
    constexpr double kRaggedRms = 1.0;
    std::array<bool, 3> ragged{};
    for (int pass = 0; pass < 3; ++pass) {
        if (pass == 2) {
            std::array<double, 3> ss{};
            std::array<int32_t, 3> kn{};
            for (size_t i = 0; i < nd; ++i) {
                const size_t e = static_cast<size_t>(de[i]);
                const double r = db[i] - slope * da[i] - off[e];
                ss[e] += r * r, ++kn[e];
            }
            bool steady = false, torn = false;
            for (size_t e = 0; e < 3; ++e) {
                if (kn[e] < kMinPoints) continue;
                ragged[e] = ss[e] > kRaggedRms * kRaggedRms * kn[e];
                (ragged[e] ? torn : steady) = true;
            }
            if (!(torn && steady)) break;
        }
        std::array<double, 3> ma{}, mb{};
        std::array<int32_t, 3> k{};
        auto keep = [&](size_t i) {
            if (ragged[static_cast<size_t>(de[i])]) return false;
            return pass == 0 || std::fabs(db[i] - slope * da[i] - off[static_cast<size_t>(de[i])]) <= 1.5;
        };
        for (size_t i = 0; i < nd; ++i)
            if (keep(i))
                ma[static_cast<size_t>(de[i])] += da[i], mb[static_cast<size_t>(de[i])] += db[i],
                    ++k[static_cast<size_t>(de[i])];
        for (size_t e = 0; e < 3; ++e)
            if (k[e] > 0) ma[e] /= k[e], mb[e] /= k[e];
        double sab = 0, saa = 0;
        for (size_t i = 0; i < nd; ++i)
            if (keep(i)) {
                const size_t e = static_cast<size_t>(de[i]);
                if (k[e] < kMinPoints) continue;
                const double d = da[i] - ma[e];
                sab += d * (db[i] - mb[e]), saa += d * d;
            }
        if (saa <= 0) return angleDeg;
        const double next = sab / saa;
        for (size_t e = 0; e < 3; ++e) off[e] = mb[e] - next * ma[e];
        slope = next;
    }
    const double fitted = std::atan(slope) / kDegToRad;
    return std::fabs(fitted - angleDeg) <= windowDeg ? fitted : angleDeg;
}

}  // namespace

void cdcSetSkewSourceLines(const CDCSkewSource *pSource) {
    gHasSource = false;
    gSetSource = pSource != nullptr;
    gSource = pSource ? *pSource : CDCSkewSource{};
}

void cdcUseSkewSourceLines() { gHasSource = gSetSource; }

void cdcGetTanMtx(const int32_t *pnX, const int32_t *pnY, int32_t nPoints, int32_t *pnHistogram,
                  const int32_t *pnTanMtxValue, int32_t nHalfBins, int32_t nMinDistance, int32_t nBorderLow,
                  int32_t nBorderHigh) {
    QXLOG(QXLOG_L6, "In\n");
    if (pnX == nullptr || pnY == nullptr || pnHistogram == nullptr || pnTanMtxValue == nullptr || nPoints < 2 ||
        nHalfBins < 1) {
        QXLOG(QXLOG_L6, "Out\n");
        return;
    }
    const int32_t N = nHalfBins;
    const int32_t *T = pnTanMtxValue;
    // Bin k >= 1 of a slope s >= T[1] is the largest k <= N with T[k] <= s
    // (T rises with k; a negative slope is its mirror). The bin of the
    // bucket's lowest slope, per bucket of 2^sh slopes, starts a short walk.
    std::array<int32_t, 2048> start;
    int32_t sh = 0;
    while (sh < 31 && (static_cast<int64_t>(T[N + 1]) >> sh) >= static_cast<int64_t>(start.size())) ++sh;
    for (int32_t b = 0, k = 0; b < static_cast<int32_t>(start.size()); ++b) {
        while (k < N && T[k + 1] <= (static_cast<int64_t>(b) << sh)) ++k;
        start[b] = k;
    }
    auto binOf = [&](int64_t a) {
        int32_t k = start[static_cast<size_t>(a >> sh)];
        while (k < N && T[k + 1] <= a) ++k;
        return k;
    };
    int32_t border = 0;
    for (int32_t i = 0; i < nPoints; ++i) {
        for (int32_t j = i + 1; j < nPoints; ++j) {
            const int64_t dx = static_cast<int64_t>(pnX[j]) - pnX[i];
            if ((dx < 0 ? -dx : dx) < nMinDistance || dx == 0) continue;
            const int64_t s = (static_cast<int64_t>(pnY[j]) - pnY[i]) * 16384 / dx;
            if (!(T[-(N + 1)] < s && s < T[N + 1])) continue;
            if (T[-1] < s && s < T[1]) {
                ++pnHistogram[0];
                if (pnY[i] >= nBorderLow && pnY[i] <= nBorderHigh && pnY[j] >= nBorderLow && pnY[j] <= nBorderHigh)
                    ++border;
                continue;
            }
            ++pnHistogram[s >= T[1] ? binOf(s) : -binOf(-s)];
        }
    }
    pnHistogram[0] = pnHistogram[0] - border + static_cast<int32_t>(0.15 * border + 0.5);
    QXLOG(QXLOG_L6, "Out\n");
}

int32_t cdcGetSkewedAngle(uint8_t byEdgeMask, const CDCInfo *pInfo, int32_t nSkipHalfWidth, double *pdAngle,
                          float fAngleStep, int32_t nPointsPerLine, int32_t nPeakHalfWidth, int32_t nMinVotes) {
    QXLOG(QXLOG_L5, "In\n");
    int32_t nDoGetAngle = 0;
    auto out = [&]() {
        QXLOG(QXLOG_L5, "Out: nDoGetAngle=%d\n", nDoGetAngle);
        return nDoGetAngle;
    };
    if (pInfo == nullptr || pdAngle == nullptr || pInfo->pEdgeOrigin == nullptr || pInfo->SampleWidth < 1 ||
        pInfo->SampleHeight < 1 || pInfo->nEdgeWidthStep < pInfo->SampleWidth || pInfo->SampleResolution < 1 ||
        nPointsPerLine < 1 || nPeakHalfWidth < 0)
        return out();
    const int32_t R = pInfo->SampleResolution, W = pInfo->SampleWidth, Hs = pInfo->SampleHeight;
    // The box is clamped to the map so that every sampled pixel lies inside it.
    const int32_t top = std::clamp(pInfo->nDocPos_Top, 0, Hs - 1), bottom = std::clamp(pInfo->nDocPos_Bottom, 0, Hs - 1);
    const int32_t left = std::clamp(pInfo->nDocPos_Left, 0, W - 1), right = std::clamp(pInfo->nDocPos_Right, 0, W);
    const int32_t docW = right - left, docH = bottom - top;
    if (docW < 1 || docH < 1) return out();
    SkewRandom rnd(static_cast<uint32_t>(pInfo->nDocPos_Top));
    const float wIn = static_cast<float>(docW) / static_cast<float>(R), hIn = static_cast<float>(docH) / static_cast<float>(R);
    const int32_t A0 = wIn > 6.0f ? Rnd(0.12 * R) : Rnd(0.08 * R);
    const int32_t B0 = hIn > 7.0f ? Rnd(0.16 * R) : (hIn <= 6.0f ? Rnd(0.04 * R) : Rnd(0.12 * R));
    if (!(fAngleStep < 45.0f)) return out();
    int32_t N;
    if (fAngleStep < 0.05f) {
        fAngleStep = 0.05f;
        N = 900;
    } else {
        N = Rnd(45.0 / static_cast<double>(fAngleStep));
    }
    const int32_t nEnd = hIn > 6.0f ? bottom - docH / 3 : bottom - (docH >> 3);
    const int32_t nEndP = nEnd > 0 ? nEnd : 0;
    int32_t bandLow = 0, bandHigh = 0;
    if (pInfo->IsContinuedStrip) {
        bandLow = std::max(pInfo->nSmpTopExLines - nSkipHalfWidth, 1);
        bandHigh = std::min(pInfo->nSmpTopExLines + nSkipHalfWidth, Hs - 2);
    }
    if (N < nPeakHalfWidth || N < 1) return out();
    const size_t bins = 2 * static_cast<size_t>(N) + 3;
    std::array<int32_t, 942> local{};
    QXBlock histBlock;
    int32_t *hist0;
    if (fAngleStep >= 0.1f && bins <= local.size()) {
        hist0 = local.data();
    } else {
        if (!histBlock.take(qxMulSize(bins, sizeof(int32_t)))) return out();
        hist0 = histBlock.get<int32_t>();
    }
    int32_t *H = hist0 + N + 1;
    QXBlock tanBlock(qxMulSize(bins, sizeof(int32_t)));
    if (!tanBlock.ok()) return out();
    int32_t *T = tanBlock.get<int32_t>() + N + 1;
    // T[k] is the lower threshold of bin k: the bins are centred on whole
    // steps (bin 0 on zero), so a window's mean carries no half-bin offset
    // towards zero and the error is the same for both signs.
    const float d = (1.0f / static_cast<float>(N)) * 45.0f * 0.01745329f;
    T[0] = 0;
    for (int32_t k = 1; k <= N; ++k) {
        T[k] = Rnd(std::tan(static_cast<double>((static_cast<float>(k) - 0.5f) * d)) * 16384.0);
        T[-k] = -T[k];
    }
    T[N + 1] = Rnd(std::tan((static_cast<double>(fAngleStep) + 45.0) * 0.01745329) * 16384.0);
    T[-(N + 1)] = -T[N + 1];
    const int32_t m = std::max(400 / R, 4);
    const int32_t A = std::max(A0, m), B = std::max(B0, m), minStep = std::min(A, B);
    const int32_t thr = nMinVotes / minStep;
    const int64_t maxPts64 = static_cast<int64_t>(std::max(docW, docH)) * nPointsPerLine / minStep + 4 * nPointsPerLine;
    if (maxPts64 < thr || maxPts64 > INT32_MAX / 2) return out();
    const int32_t nMaxPoints = static_cast<int32_t>(maxPts64);
    // The three edges' point sets are kept for the refinement of the angle.
    QXBlock pixBlock(qxMulSize(6 * static_cast<size_t>(nMaxPoints), sizeof(int32_t)));
    if (!pixBlock.ok()) return out();
    std::array<EdgePoints, 3> sets;
    for (size_t e = 0; e < sets.size(); ++e) {
        sets[e].p1 = pixBlock.get<int32_t>() + 2 * e * static_cast<size_t>(nMaxPoints);
        sets[e].p2 = sets[e].p1 + nMaxPoints;
    }
    int32_t *P1 = sets[0].p1, *P2 = sets[0].p2;
    const int32_t nB = Rnd(0.06 * R);
    // Shortest pair that can vote: a pair of integer edge points turns a
    // rounding step of one pixel into a slope error of 1/dx, and short pairs
    // on a nearly level edge mostly see dy = 0; their votes pile up in bin 0
    // while the compensating one-pixel votes fall outside the peak window, which
    // pulls small angles towards zero. Pairs at least 1/tan of the window's
    // half width apart keep that error inside the window; on short edges the
    // distance is capped at a third of the edge so that enough pairs remain.
    const int32_t nLongPair = Rnd(1.0 / std::tan((static_cast<double>(nPeakHalfWidth) + 0.5) *
                                                 static_cast<double>(fAngleStep) * 0.01745329));
    auto minPair = [&](int32_t step, int32_t span) { return std::max(step, std::min(nLongPair, span / 3)); };
    const size_t st = static_cast<size_t>(pInfo->nEdgeWidthStep);
    const uint8_t *E = pInfo->pEdgeOrigin;
    // Streaks of the scanner (dust on the glass): in the scans they hid the
    // document's side edges and voted for 0 degrees with hundreds of pairs,
    // so every scan passes over their columns.
    QXBlock streakBlock(static_cast<size_t>(W) + 2);
    if (!streakBlock.ok()) return out();
    uint8_t *streak = streakBlock.get<uint8_t>() + 1;
    if (!cdcMarkStreakColumns(E, st, W, cdcRowsToBoxBottom(*pInfo), R, byEdgeMask, streak)) return out();
    auto edge = [&](int32_t y, int32_t x) {
        return !streak[x] && (E[static_cast<ptrdiff_t>(y) * static_cast<ptrdiff_t>(st) + x] & byEdgeMask) != 0;
    };

    // Top edge: downward column scans; points (column, -row).
    int32_t n = 0;
    const int32_t nCols = (docW - (A - A / 2)) / A;
    for (int32_t i = 0; i < nCols && n < nMaxPoints; ++i) {
        int32_t x = left + i * A;
        if (i % 4 == 1) x += rnd() % A - (A >> 1);
        if (x < 0 || x >= W) continue;
        int32_t got = 0;
        auto scan = [&](int32_t y0, int32_t y1) {
            for (int32_t y = y0; y < y1 && got < nPointsPerLine && n < nMaxPoints; ++y)
                if (edge(y, x) && (edge(y, x - 1) || edge(y, x + 1))) {
                    P1[n] = x;
                    P2[n] = -y;
                    ++n, ++got;
                }
        };
        scan(top, std::min(bandLow, nEndP));
        scan(std::max(top, bandHigh), nEndP);
    }
    cdcGetTanMtx(P1, P2, n, H, T, N, minPair(A, docW), -nB, nB);
    sets[0].n = n;

    // Left and right edges: row scans; points voted as (row, column).
    const int32_t r0 = top + (docH >> 4);
    const int32_t nRows = (nEndP - (B - B / 2) - r0) / B;
    for (int side = 0; side < 2; ++side) {
        P1 = sets[1 + side].p1, P2 = sets[1 + side].p2;
        n = 0;
        for (int32_t j = 0; j < nRows && n < nMaxPoints; ++j) {
            int32_t y = r0 + j * B;
            if (j % 4 == 1) y += rnd() % B - (B >> 1);
            if (y < 0 || y >= Hs) continue;
            int32_t got = 0;
            auto take = [&](int32_t x) {
                if (edge(y, x) && (edge(y + 1, x) || edge(y - 1, x))) {
                    P1[n] = y;
                    P2[n] = x;
                    ++n, ++got;
                }
            };
            if (side == 0) {
                for (int32_t x = left; x < (W >> 1) && got < nPointsPerLine && n < nMaxPoints; ++x) take(x);
            } else {
                for (int32_t x = right - 1; x >= (W >> 1) && got < nPointsPerLine && n < nMaxPoints; --x) take(x);
            }
        }
        if (nRows <= 0) n = 0;
        if (side == 0)
            cdcGetTanMtx(P1, P2, n, H, T, N, minPair(B, nEndP - r0), -nB, nB);
        else
            cdcGetTanMtx(P1, P2, n, H, T, N, minPair(B, nEndP - r0), W - nB, W + nB);
        sets[1 + side].n = n;
    }
    QXLOG(QXLOG_L9, "In: Free memory-pnPixel=%p\n", static_cast<void *>(P1));
    QXLOG(QXLOG_L9, "In: Free memory-pnTanMtxValue=%p\n", static_cast<void *>(tanBlock.get()));
    if (histBlock.ok()) QXLOG(QXLOG_L9, "In: Free memory-pnTanMtxMemory=%p\n", static_cast<void *>(histBlock.get()));

    const int32_t w = nPeakHalfWidth;
    auto S = [&](int32_t j) {
        int64_t s = 0;
        for (int32_t k = j - w; k <= j + w; ++k)
            if (k >= -(N + 1) && k <= N + 1) s += H[k];
        return s;
    };
    int64_t best = S(0) > thr ? S(0) : thr;
    int32_t bestIndex = 0;
    for (int32_t k = 1; k <= N - w; ++k) {
        const int64_t sn = S(-k), sp = S(k);
        if (sn > best) best = sn, bestIndex = -k;
        if (sp > best) best = sp, bestIndex = k;
    }
    if (best <= thr || best <= 0) return out();
    // The mean of the strongest window, then re-centred: pairs of whole
    // edge-map pixels vote for slopes dy/dx that spread unevenly over up to
    // 1/dx around the true slope, and a window fixed on the strongest bins
    // cuts one side of that spread off (at half a degree the estimate came
    // out half a step high). The mean is taken again over twice the window,
    // centred on the last mean, a few times until it settles.
    int64_t M = 0;
    for (int32_t k = bestIndex - w; k <= bestIndex + w; ++k)
        if (k >= -(N + 1) && k <= N + 1) M += static_cast<int64_t>(k) * H[k];
    double centre = static_cast<double>(M) / static_cast<double>(best);
    const int32_t wMean = 2 * w;
    for (int it = 0; it < 4; ++it) {
        const int32_t c = static_cast<int32_t>(std::lround(centre));
        int64_t m0 = 0, m1 = 0;
        for (int32_t k = std::max(c - wMean, -(N + 1)); k <= std::min(c + wMean, N + 1); ++k)
            m0 += H[k], m1 += static_cast<int64_t>(k) * H[k];
        if (m0 <= 0) break;
        centre = static_cast<double>(m1) / static_cast<double>(m0);
    }
    double fine = centre / static_cast<double>(N) * 45.0;
    QXBlock refineBlock;
    const uint8_t *pLum = pInfo->nSmpWidthStep >= W ? pInfo->pSmpImageLum : nullptr;
    fine = RefineOnEdgeLines(sets, edge, pLum, pInfo->nSmpWidthStep, W, Hs, fine,
                             static_cast<double>(w) * static_cast<double>(fAngleStep), R, std::fabs(fine) < 0.5,
                             refineBlock);
    float angle = static_cast<float>(fine);
    const float qf = angle >= 0 ? angle / fAngleStep + 0.5f : angle / fAngleStep - 0.5f;
    angle = fAngleStep * static_cast<float>(static_cast<int32_t>(qf));
    angle = std::clamp(angle, -45.0f, 45.0f);
    *pdAngle = static_cast<double>(angle);
    nDoGetAngle = 1;
    QXLOG(QXLOG_L5, "Out: dAngle=%f\n", *pdAngle);
    return out();
}
