/*
 * MCDFind.cpp - finding the documents on a flatbed page.
 *
 * 1. The page is cut into blocks of k x k pixels (k = res / 60, about
 *    0.42 mm); each block keeps its mean colour and the range of its luma.
 * 2. The lid's colour is the median of a 10 mm band just inside the reduce
 *    margins; the band also gives the usual block range and the spread of
 *    the steps between neighbouring lid blocks.
 * 3. A flood from the rim marks the lid: it enters a smooth block (range at
 *    most the band median + 8) within 40 of the lid's colour when the block
 *    lies within max(3, 5 sigma) of the reference carried along the path,
 *    which follows the blocks passed (r += 0.15 (b - r)), so shading and
 *    slow fall-off are followed while a document's edge stops the flood.
 *    The reference follows only blocks whose luma range the lid's noise and
 *    a ramp through the block explain: a block that a document's edge
 *    crosses is entered but not followed, so that the reference cannot creep
 *    onto a faint document along its edge, where each partly covered block
 *    lies a little further from the lid than the last.
 *    On a gray page, a lid area that a document's outline rings with only
 *    narrow gaps, and over which the flood followed a ramp of the
 *    document's content, goes back to the document (MCDRing.cpp).
 * 4. What the flood does not reach is document: pieces under 3 mm both ways
 *    are dust unless they chain with neighbours as words of a line do
 *    (MCDText.cpp), pieces nearer than the join distance (chamfer distance over
 *    the blocks) are one document, and one whose box (step 5) lies within
 *    another's is part of it. A long thin piece (a side's shadow) that runs
 *    all along a side of a document's box, parallel to it and within 28 mm
 *    beyond it, is that side: the box grows to it (the print of a paper the
 *    flood took, whose margin is wider than the join distance).
 * 5. At full resolution, each row of a document gives its outermost pixels
 *    that stand more than 10 off the lid block beside them (with their
 *    neighbour, against noise); a document that differs from the lid by
 *    less than 15 (a white card on a white lid) stands off by more than half
 *    its own difference, on its side of the lid. The convex hull of these
 *    points gives the minimum-area rectangle (where directions far apart
 *    give nearly the least area, as for the L of a shadow along two
 *    adjacent sides, the one whose sides the points hug), whose sides are
 *    then refined by line fits to the points along them, each point first
 *    moved from its pixel's centre to the edge by the part of the pixel the
 *    document covers. A side beyond which lie only a few points (a fleck
 *    of dust) moves in past them, unless pixel rows beyond it run from
 *    end to end.
 * 6. A document of nearly the lid's own gray stands off only by its text or
 *    a shadow, so its box is the text's: each side moves out to a sharp
 *    step in the profile of mean luma across it, when a flat margin off the
 *    lid's level lies between the side and the step and the lid lies
 *    beyond (up to 15 mm out; a side that finds none there looks up to 22,
 *    then 28 mm out, for a step that runs along the whole side); a side
 *    the dust trim left inside a last line of print starts past it.
 *    MCDFaint.cpp.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "multicrop/MCDLib.h"

static constexpr const char kLogSource[] = "MCDFind";

namespace {

constexpr double kMmPerInch = 25.4;
constexpr float kRefFollow = 0.15f;     // path reference follows the blocks passed
constexpr int32_t kLidReach = 40;       // farthest a lid block may lie from the lid colour
constexpr int32_t kEdgeStep = 10;       // a document pixel stands this far off the lid
constexpr int32_t kFlatSlack = 1;       // a followed block's range above the lid's usual one
constexpr float kRampRange = 2.0f;      // range a block may add per level of ramp step beside it
constexpr double kRingGapMm = 1.0;      // an outline gap narrower than about twice this rings a lid area
constexpr double kRingAreaMm = 5.0;     // least span both ways of a ringed area given back
constexpr double kWordGapMm = 1.5;      // small pieces this near are words of one line
constexpr double kMinSideMm = 12.7;     // least side of a document's box
constexpr double kLineReachMm = 28;     // farthest a side's shadow lies beyond the print's box

// An edge point: the centre of the outermost pixel of a row that stands off
// the lid, and the lid colour beside it.
struct Pt {
    double x, y;
    uint8_t lid[3];
};

// K is the block width when it is known at compile time (0: kx), so that
// the common widths run fully unrolled.
template <int C, int K>
void BlockStats(const uint8_t *const *rows, int32_t W, int32_t H, int32_t kx, int32_t ky, int32_t BW, int32_t BH,
                float *mean, uint8_t *range, int32_t *sum, uint8_t *mn, uint8_t *mx) {
    if constexpr (K > 0) kx = K;
    for (int32_t by = 0; by < BH; ++by) {
        const int32_t y0 = by * ky, y1 = std::min(H, y0 + ky);
        std::memset(sum, 0, sizeof(int32_t) * 3 * static_cast<size_t>(BW));
        std::memset(mn, 255, static_cast<size_t>(BW));
        std::memset(mx, 0, static_cast<size_t>(BW));
        for (int32_t y = y0; y < y1; ++y) {
            const uint8_t *row = rows[y];
            // Whole blocks first (fixed width), then the last, partial one.
            const int32_t whole = W / kx;
            for (int32_t bx = 0; bx < BW; ++bx) {
                const int32_t x0 = bx * kx, x1 = bx < whole ? x0 + (K > 0 ? K : kx) : W;
                int32_t s0 = 0, s1 = 0, s2 = 0;
                uint8_t lo = mn[bx], hi = mx[bx];
                for (int32_t x = x0; x < x1; ++x) {
                    uint8_t l;
                    if constexpr (C == 1) {
                        l = row[x];
                        s0 += l;
                    } else {
                        const uint8_t *p = row + 3 * static_cast<ptrdiff_t>(x);
                        s0 += p[0];
                        s1 += p[1];
                        s2 += p[2];
                        l = static_cast<uint8_t>((77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8);
                    }
                    lo = std::min(lo, l);
                    hi = std::max(hi, l);
                }
                sum[3 * bx] += s0;
                sum[3 * bx + 1] += s1;
                sum[3 * bx + 2] += s2;
                mn[bx] = lo;
                mx[bx] = hi;
            }
        }
        for (int32_t bx = 0; bx < BW; ++bx) {
            const int32_t x0 = bx * kx, x1 = std::min(W, x0 + kx);
            const float n = static_cast<float>((x1 - x0) * (y1 - y0));
            float *m = mean + 3 * (static_cast<size_t>(by) * static_cast<size_t>(BW) + static_cast<size_t>(bx));
            m[0] = static_cast<float>(sum[3 * bx]) / n;
            m[1] = C == 1 ? m[0] : static_cast<float>(sum[3 * bx + 1]) / n;
            m[2] = C == 1 ? m[0] : static_cast<float>(sum[3 * bx + 2]) / n;
            range[static_cast<size_t>(by) * static_cast<size_t>(BW) + static_cast<size_t>(bx)] =
                static_cast<uint8_t>(mx[bx] - mn[bx]);
        }
    }
}

inline float ColourDist(const float *a, const float *b) {
    return std::max({std::fabs(a[0] - b[0]), std::fabs(a[1] - b[1]), std::fabs(a[2] - b[2])});
}

int32_t FindRoot(int32_t *parent, int32_t a) {
    while (parent[a] != a) {
        parent[a] = parent[parent[a]];
        a = parent[a];
    }
    return a;
}

inline double Cross(const Pt &o, const Pt &a, const Pt &b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Convex hull of pts (sorted in place), counter-clockwise in hull[]; its size.
int32_t ConvexHull(Pt *pts, int32_t n, Pt *hull) {
    std::sort(pts, pts + n, [](const Pt &a, const Pt &b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    if (n < 3) {
        for (int32_t i = 0; i < n; ++i) hull[i] = pts[i];
        return n;
    }
    int32_t k = 0;
    for (int32_t i = 0; i < n; ++i) {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    for (int32_t i = n - 2, t = k + 1; i >= 0; --i) {
        while (k >= t && Cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    return k - 1;
}

// Extents of the points along direction phi (radians): u along it, v across.
void Extents(const Pt *pts, int32_t n, double phi, double *u0, double *u1, double *v0, double *v1) {
    const double c = std::cos(phi), s = std::sin(phi);
    *u0 = *v0 = 1e300;
    *u1 = *v1 = -1e300;
    for (int32_t i = 0; i < n; ++i) {
        const double u = pts[i].x * c + pts[i].y * s, v = -pts[i].x * s + pts[i].y * c;
        *u0 = std::min(*u0, u);
        *u1 = std::max(*u1, u);
        *v0 = std::min(*v0, v);
        *v1 = std::max(*v1, v);
    }
}

// Minimum-area rectangle of a convex hull: the direction of its best edge.
// The hull of an L (the shadows along two adjacent sides of a document
// whose paper the flood took for lid) is nearly a right triangle, whose
// hypotenuse gives about the area its legs give; so among the directions
// within kTieArea of the least area that lie more than kTieTurnDeg from it
// (no rectangle has such a direction), the one whose rectangle the points
// of pts hug along its sides (within 3 pixels) wins, where more than two
// and a half times as many hug it as hug the rectangle of the least area
// (the points of an L lie along its legs; those of a print block hug any
// rectangle about as little).
constexpr double kTieArea = 1.05;
constexpr double kTieTurnDeg = 5;

int32_t PointsOnSides(const Pt *pts, int32_t n, double phi) {
    double u0, u1, v0, v1;
    Extents(pts, n, phi, &u0, &u1, &v0, &v1);
    const double c = std::cos(phi), s = std::sin(phi);
    int32_t on = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double u = pts[i].x * c + pts[i].y * s, v = -pts[i].x * s + pts[i].y * c;
        on += std::min({u - u0, u1 - u, v - v0, v1 - v}) <= 3 ? 1 : 0;
    }
    return on;
}

double MinAreaDirection(const Pt *hull, int32_t h, const Pt *pts, int32_t n) {
    double best = 1e300, bestPhi = 0;
    auto areaAt = [&](int32_t i, double *phi) {
        const Pt &a = hull[i], &b = hull[(i + 1) % h];
        if (a.x == b.x && a.y == b.y) return -1.0;
        *phi = std::atan2(b.y - a.y, b.x - a.x);
        double u0, u1, v0, v1;
        Extents(hull, h, *phi, &u0, &u1, &v0, &v1);
        return (u1 - u0 + 1) * (v1 - v0 + 1);
    };
    for (int32_t i = 0; i < h; ++i) {
        double phi = 0;
        const double area = areaAt(i, &phi);
        if (area >= 0 && area < best) {
            best = area;
            bestPhi = phi;
        }
    }
    const double pi = 3.14159265358979323846, quarter = pi / 2;
    double chosen = bestPhi;
    int32_t chosenOn = -1;
    for (int32_t i = 0; i < h; ++i) {
        double phi = 0;
        const double area = areaAt(i, &phi);
        if (area < 0 || area > kTieArea * best) continue;
        const double turn = std::fabs(std::remainder(phi - bestPhi, quarter));
        if (turn <= kTieTurnDeg * pi / 180) continue;
        if (chosenOn < 0) chosenOn = 5 * PointsOnSides(pts, n, bestPhi) / 2;
        const int32_t on = PointsOnSides(pts, n, phi);
        if (on > chosenOn) chosen = phi, chosenOn = on;
    }
    return chosen;
}

// Refines direction phi by straight-line fits to the points along each side
// (away from the corners); the count-weighted mean correction.
double RefineDirection(const Pt *pts, int32_t n, double phi) {
    double u0, u1, v0, v1;
    Extents(pts, n, phi, &u0, &u1, &v0, &v1);
    const double c = std::cos(phi), s = std::sin(phi);
    const double lu = u1 - u0, lv = v1 - v0;
    double sumD = 0, sumW = 0;
    for (int side = 0; side < 4; ++side) {
        // sides 0/1 of constant u (fit u over v), 2/3 of constant v (fit v over u)
        double sa = 0, sb = 0, saa = 0, sab = 0;
        int64_t cnt = 0;
        for (int32_t i = 0; i < n; ++i) {
            const double u = pts[i].x * c + pts[i].y * s, v = -pts[i].x * s + pts[i].y * c;
            double along, across, edge, lo, hi;
            if (side < 2) {
                along = v, across = u, edge = side == 0 ? u0 : u1, lo = v0 + 0.1 * lv, hi = v1 - 0.1 * lv;
            } else {
                along = u, across = v, edge = side == 2 ? v0 : v1, lo = u0 + 0.1 * lu, hi = u1 - 0.1 * lu;
            }
            if (std::fabs(across - edge) > 3 || along < lo || along > hi) continue;
            sa += along;
            sb += across;
            saa += along * along;
            sab += along * across;
            ++cnt;
        }
        if (cnt < 8) continue;
        const double m = static_cast<double>(cnt);
        const double den = saa - sa * sa / m;
        if (den <= 1e-9) continue;
        const double slope = (sab - sa * sb / m) / den;
        const double d = side < 2 ? -std::atan(slope) : std::atan(slope);
        if (std::fabs(d) > 0.05) continue;   // not a straight side
        sumD += d * m;
        sumW += m;
    }
    return sumW > 0 ? phi + sumD / sumW : phi;
}

using Image = MCDImage;

// Moves every point from its pixel's centre to the edge, along the outward
// normal of the side it lies on, by (cover - 0.5) pixel: cover is the part
// of the pixel the document covers, from its value between the lid's and
// that of the pixel 3 steps inside (in the channel where these differ
// most); a pixel half covered has the edge through its centre.
void ToSubpixelEdges(const Image &im, Pt *pts, int32_t n, double phi) {
    double u0, u1, v0, v1;
    Extents(pts, n, phi, &u0, &u1, &v0, &v1);
    const double c = std::cos(phi), s = std::sin(phi);
    for (int32_t i = 0; i < n; ++i) {
        const double u = pts[i].x * c + pts[i].y * s, v = -pts[i].x * s + pts[i].y * c;
        const double d[4] = {u - u0, u1 - u, v - v0, v1 - v};
        const int side = static_cast<int>(std::min_element(d, d + 4) - d);
        const double nu = side == 0 ? -1 : side == 1 ? 1 : 0, nv = side == 2 ? -1 : side == 3 ? 1 : 0;
        const double nx = nu * c - nv * s, ny = nu * s + nv * c;   // outward normal
        const int32_t px = static_cast<int32_t>(pts[i].x), py = static_cast<int32_t>(pts[i].y);
        const int32_t ix = std::clamp(static_cast<int32_t>(std::lround(pts[i].x - 3 * nx)), 0, im.W - 1);
        const int32_t iy = std::clamp(static_cast<int32_t>(std::lround(pts[i].y - 3 * ny)), 0, im.H - 1);
        const uint8_t *p = im.rows[py] + static_cast<ptrdiff_t>(px) * im.C;
        const uint8_t *q = im.rows[iy] + static_cast<ptrdiff_t>(ix) * im.C;
        int32_t best = 11;
        double cover = 0.5;
        for (int ch = 0; ch < im.C; ++ch) {
            const int32_t lidv = pts[i].lid[ch], contrast = std::abs(q[ch] - lidv);
            if (contrast <= best) continue;
            best = contrast;
            cover = std::clamp(static_cast<double>(p[ch] - lidv) / static_cast<double>(q[ch] - lidv), 0.0, 1.0);
        }
        pts[i].x += (cover - 0.5) * nx;
        pts[i].y += (cover - 0.5) * ny;
    }
}

// A fleck of dust just outside a side shows as a few points beyond it. Per
// side: among the points away from the corners (the middle 80 % along the
// side), the 2 % quantile across it; when the extreme lies more than 2
// pixels beyond that, the quantile is the side. A top or bottom side keeps
// its extreme when more than `maxRows` pixel rows beyond the quantile run
// from end to end (their two ends over half the side apart): those rows are
// the document's own, and the middle held only the ends of rows that stop
// inside it where its far side does not stand off (a photo whose content
// meets the lid's luma along part of a side). A shadow or a fleck gives
// rows whose ends lie together. `scratch` holds n points.
void TrimDust(const Pt *pts, int32_t n, double phi, double maxRows, Pt *scratch, double *u0, double *u1, double *v0,
              double *v1) {
    const double c = std::cos(phi), s = std::sin(phi);
    auto coord = [&](const Pt &p, int axis) { return axis == 0 ? p.x * c + p.y * s : -p.x * s + p.y * c; };
    for (int axis = 0; axis < 2; ++axis) {
        const double lo = axis == 0 ? *v0 : *u0, hi = axis == 0 ? *v1 : *u1, len = hi - lo;
        int32_t m = 0;
        for (int32_t i = 0; i < n; ++i) {
            const double along = coord(pts[i], 1 - axis), across = coord(pts[i], axis);
            if (along < lo + 0.1 * len || along > hi - 0.1 * len) continue;
            scratch[m++].x = across;
        }
        if (m < 40) continue;
        const int32_t k = std::max<int32_t>(1, m / 50);
        double &e0 = axis == 0 ? *u0 : *v0, &e1 = axis == 0 ? *u1 : *v1;
        // A side whose middle holds no more than k points (its edge shows
        // only near the corners, as where a row's outermost point beside it
        // is a shadow's) keeps its extreme: the quantile would lie on the
        // opposite side.
        const double half = (e0 + e1) / 2;
        int32_t nearLo = 0;
        for (int32_t i = 0; i < m; ++i) nearLo += scratch[i].x < half ? 1 : 0;
        auto less = [](const Pt &a, const Pt &b) { return a.x < b.x; };
        std::nth_element(scratch, scratch + k, scratch + m, less);
        const double qLo = scratch[k].x;
        std::nth_element(scratch, scratch + (m - 1 - k), scratch + m, less);
        const double qHi = scratch[m - 1 - k].x;
        // Pixel rows beyond each quantile whose ends lie over half the side apart.
        int32_t rowsLo = 0, rowsHi = 0;
        if (axis == 1) {
            int32_t r = 0;
            for (int32_t i = 0; i < n; ++i) {
                const double a = coord(pts[i], axis);
                if (a < qLo - 2 || a > qHi + 2) scratch[r++] = pts[i];
            }
            std::sort(scratch, scratch + r, [](const Pt &p, const Pt &q) { return p.y < q.y; });
            for (int32_t i = 0; i < r;) {
                int32_t j = i;
                while (j + 1 < r && scratch[j + 1].y - scratch[i].y < 0.5)
                    ++j;  // one pixel row (ends moved to the edge)
                double ends[2] = {coord(scratch[i], 0), coord(scratch[i], 0)};
                for (int32_t t = i; t <= j; ++t)
                    ends[0] = std::min(ends[0], coord(scratch[t], 0)),
                    ends[1] = std::max(ends[1], coord(scratch[t], 0));
                const Pt &p = scratch[i], &q = scratch[j];
                const double spread = ends[1] - ends[0];
                if (spread > 0.5 * len) {
                    if (coord(p, 1) < qLo - 2 && coord(q, 1) < qLo - 2) ++rowsLo;
                    if (coord(p, 1) > qHi + 2 && coord(q, 1) > qHi + 2) ++rowsHi;
                }
                i = j + 1;
            }
        }
        if (nearLo > k && qLo - e0 > 2 && rowsLo <= maxRows) e0 = qLo;
        if (m - nearLo > k && e1 - qHi > 2 && rowsHi <= maxRows) e1 = qHi;
    }
}

// Box of a point set: min-area direction, points moved to the edges,
// direction refined, angle normalised to (-45, 45] degrees; the sides are
// the extents between the edge points.
MCDBox FitBox(const Image &im, Pt *pts, int32_t n, double maxRows, Pt *hull) {
    const int32_t h = ConvexHull(pts, n, hull);
    double phi = h >= 3 ? MinAreaDirection(hull, h, pts, n) : 0;
    ToSubpixelEdges(im, pts, n, phi);
    phi = RefineDirection(pts, n, phi);
    const double pi = 3.14159265358979323846;
    while (phi > pi / 4) phi -= pi / 2;
    while (phi <= -pi / 4) phi += pi / 2;
    double u0, u1, v0, v1;
    Extents(pts, n, phi, &u0, &u1, &v0, &v1);
    TrimDust(pts, n, phi, maxRows, hull, &u0, &u1, &v0, &v1);
    const double cu = (u0 + u1) / 2, cv = (v0 + v1) / 2, c = std::cos(phi), s = std::sin(phi);
    MCDBox b;
    b.cx = cu * c - cv * s;
    b.cy = cu * s + cv * c;
    b.w = std::max(1.0, u1 - u0);
    b.h = std::max(1.0, v1 - v0);
    b.angle = phi * 180 / pi;
    return b;
}

// How a document's pixels stand off the lid at full resolution: by more
// than kEdgeStep in some channel, either way. A document that differs from
// the lid by less than 15 (a white card on a white lid, whose pixels may lie
// within kEdgeStep of it) also stands off by more than half its difference,
// at least the noise floor, on its own side of the lid in each channel that
// carries the difference, so that the lid's shadow around a bright document
// is not taken for it.
struct EdgeRule {
    int32_t step = kEdgeStep;
    int32_t sign[3] = {0, 0, 0};   // 0: the channel has only the plain rule
};

// The document's difference from the lid: per channel, the median over its
// block rows of the block two inside each end of the row against the lid
// block beside that end.
EdgeRule EdgeRuleOf(const float *mean, const uint8_t *state, const int32_t *label, int32_t BW, const int32_t box[4], int32_t g, const float lid[3], int32_t C, int32_t noiseFloor) {
    int32_t hist[3][511] = {};
    int64_t n = 0;
    for (int32_t by = box[1]; by <= box[3]; ++by) {
        const size_t row = static_cast<size_t>(by) * static_cast<size_t>(BW);
        int32_t bl = BW, br = -1;
        for (int32_t bx = box[0]; bx <= box[2]; ++bx)
            if (label[row + static_cast<size_t>(bx)] == g) bl = std::min(bl, bx), br = std::max(br, bx);
        if (br - bl < 4) continue;
        for (int side = 0; side < 2; ++side) {
            const int32_t in = side == 0 ? bl + 2 : br - 2, out = side == 0 ? bl - 1 : br + 1;
            const float *ref = out >= 0 && out < BW && state[row + static_cast<size_t>(out)] == 1
                                   ? mean + 3 * (row + static_cast<size_t>(out))
                                   : lid;
            const float *m = mean + 3 * (row + static_cast<size_t>(in));
            for (int ch = 0; ch < 3; ++ch) ++hist[ch][std::clamp(static_cast<int>(std::lround(m[ch] - ref[ch])) + 255, 0, 510)];
            ++n;
        }
    }
    EdgeRule r;
    if (n == 0) return r;
    int32_t d[3], big = 0;
    for (int ch = 0; ch < 3; ++ch) {
        d[ch] = mcdHistMedian(hist[ch], 511, n) - 255;
        if (ch < C) big = std::max(big, std::abs(d[ch]));
    }
    if (big >= 15 || big <= noiseFloor) return r;   // plain contrast, or none to follow
    r.step = std::max(noiseFloor, big / 2);
    for (int ch = 0; ch < C; ++ch) r.sign[ch] = std::abs(d[ch]) > r.step ? (d[ch] > 0 ? 1 : -1) : 0;
    return r;
}

// Whether every corner of box a lies within box b grown by tol pixels.
bool BoxInside(const MCDBox &a, const MCDBox &b, double tol) {
    const double pi = 3.14159265358979323846;
    const double ca = std::cos(a.angle * pi / 180), sa = std::sin(a.angle * pi / 180);
    const double cb = std::cos(b.angle * pi / 180), sb = std::sin(b.angle * pi / 180);
    for (int k = 0; k < 4; ++k) {
        const double u = (k & 1 ? 0.5 : -0.5) * a.w, v = (k & 2 ? 0.5 : -0.5) * a.h;
        const double dx = a.cx + u * ca - v * sa - b.cx, dy = a.cy + u * sa + v * ca - b.cy;
        if (std::fabs(dx * cb + dy * sb) > b.w / 2 + tol || std::fabs(-dx * sb + dy * cb) > b.h / 2 + tol)
            return false;
    }
    return true;
}

// A shadow along one side of a paper the flood took for lid lies apart
// from the paper's print when the margin there is wider than the join
// distance: a long thin piece of its own (at most kLineMm across, at
// least kLineMinMm long) beside the print's box. When such a line runs
// parallel to a side of a document's box (within kLineTurnDeg), within
// `reach` pixels beyond it, and all along it (covering the side's whole
// extent but kLineShortMm at each end), that side moves out to the line's
// outer edge; the line then lies within the document's box and is part
// of it. Of several boxes it runs beside, the nearest takes it.
constexpr double kLineMm = 2.5;
constexpr double kLineMinMm = 20;
constexpr double kLineTurnDeg = 1;
constexpr double kLineShortMm = 2;

void GrowToShadowLines(MCDBox *boxes, int32_t count, double pxPerMm, double minSidePx, double reach) {
    const double pi = 3.14159265358979323846;
    for (int32_t i = 0; i < count; ++i) {
        const MCDBox &line = boxes[i];
        const double thin = std::min(line.w, line.h), len = std::max(line.w, line.h);
        if (thin > kLineMm * pxPerMm || len < kLineMinMm * pxPerMm) continue;
        int32_t best = -1, bestSide = 0;
        double bestGap = reach;
        for (int32_t j = 0; j < count; ++j) {
            const MCDBox &d = boxes[j];
            if (j == i || std::min(d.w, d.h) < minSidePx) continue;
            if (std::fabs(std::remainder(line.angle - d.angle, 90.0)) > kLineTurnDeg) continue;
            const double a = d.angle * pi / 180, c = std::cos(a), s = std::sin(a);
            const double dx = line.cx - d.cx, dy = line.cy - d.cy;
            const double u = dx * c + dy * s, v = -dx * s + dy * c;
            // The line's long axis along d's u axis: it lies beside a top or bottom side.
            const bool alongU =
                std::fabs(std::remainder(line.angle - d.angle, 180.0)) < 45 ? line.w > line.h : line.h > line.w;
            const double across = alongU ? v : u, along = alongU ? u : v;
            const double half = alongU ? d.h / 2 : d.w / 2, sideLen = alongU ? d.w : d.h;
            const double gap = std::fabs(across) - half - thin / 2;
            if (gap <= 0 || gap >= bestGap) continue;
            const double ends = sideLen / 2 - kLineShortMm * pxPerMm;         // a shadow stops short of the corners
            if (along - len / 2 > -ends || along + len / 2 < ends) continue;  // not all along
            best = j, bestGap = gap;
            bestSide = (alongU ? 2 : 0) + (across > 0 ? 1 : 0);
        }
        if (best < 0) continue;
        MCDBox &d = boxes[best];
        const double a = d.angle * pi / 180, c = std::cos(a), s = std::sin(a);
        const double grow = bestGap + thin, sign = bestSide % 2 == 0 ? -1 : 1;
        const bool uSide = bestSide < 2;
        const double nx = uSide ? sign * c : -sign * s, ny = uSide ? sign * s : sign * c;  // outward normal
        d.cx += grow / 2 * nx;
        d.cy += grow / 2 * ny;
        (uSide ? d.w : d.h) += grow;
    }
}

// Luma of block (bx, by), clamped to the grid.
inline float BlockLuma(const float *mean, int32_t BW, int32_t BH, int32_t bx, int32_t by) {
    bx = std::clamp(bx, 0, BW - 1);
    by = std::clamp(by, 0, BH - 1);
    const float *m = mean + 3 * (static_cast<size_t>(by) * static_cast<size_t>(BW) + static_cast<size_t>(bx));
    return 0.299f * m[0] + 0.587f * m[1] + 0.114f * m[2];
}

// Whether the flood's reference may follow block (bx, by): its luma range
// is at most the lid's usual range (flatMax) plus what a ramp through it
// adds. The ramp is the step between the two blocks beyond it on each side,
// the smaller of the two sides, along the steeper axis: a smooth fall-off
// continues on both sides, while a document's edge is a step with a flat
// lid on one side and the flat document on the other.
bool FollowsLid(const float *mean, const uint8_t *range, int32_t BW, int32_t BH, int32_t bx, int32_t by,
                int32_t flatMax) {
    const int32_t r = range[static_cast<size_t>(by) * static_cast<size_t>(BW) + static_cast<size_t>(bx)];
    if (r <= flatMax) return true;   // most lid blocks: no ramp needed
    auto L = [&](int32_t x, int32_t y) { return BlockLuma(mean, BW, BH, x, y); };
    const float rx = std::min(std::fabs(L(bx + 2, by) - L(bx + 1, by)), std::fabs(L(bx - 1, by) - L(bx - 2, by)));
    const float ry = std::min(std::fabs(L(bx, by + 2) - L(bx, by + 1)), std::fabs(L(bx, by - 1) - L(bx, by - 2)));
    return static_cast<float>(r) <= static_cast<float>(flatMax) + kRampRange * std::max(rx, ry);
}

int32_t MmToBlocks(double mm, int32_t res, int32_t k) {
    if (mm <= 0) return 0;
    return static_cast<int32_t>(std::ceil(mm * res / kMmPerInch / k));
}

}  // namespace

int32_t mcdHistMedian(const int32_t *hist, int32_t bins, int64_t total) {
    int64_t acc = 0;
    for (int32_t i = 0; i < bins; ++i) {
        acc += hist[i];
        if (2 * acc >= total) return i;
    }
    return bins - 1;
}

int32_t mcdFindDocuments(const uint8_t *const *rows, int32_t W, int32_t H, int32_t C, const MCDFindSettings &st,
                         MCDBox *boxes, int32_t maxBoxes, int32_t *pFound, uint8_t lidOut[3]) {
    if (pFound) *pFound = 0;
    if (rows == nullptr || pFound == nullptr || W < 1 || H < 1 || (C != 1 && C != 3) || st.xres < 1 ||
        st.yres < 1 || maxBoxes < 0 || (maxBoxes > 0 && boxes == nullptr))
        return 3;
    const int32_t kx = std::max(1, static_cast<int32_t>(std::lround(st.xres / 60.0)));
    const int32_t ky = std::max(1, static_cast<int32_t>(std::lround(st.yres / 60.0)));
    const int32_t BW = (W + kx - 1) / kx, BH = (H + ky - 1) / ky;
    const size_t N = static_cast<size_t>(BW) * static_cast<size_t>(BH);
    QXBlock meanB(qxMulSize(N, 3 * sizeof(float))), rangeB(N), stateB(N), labelB(qxMulSize(N, sizeof(int32_t)));
    QXBlock queueB(qxMulSize(N, sizeof(int32_t))), refB(qxMulSize(N, 3 * sizeof(float)));
    QXBlock sumB(qxMulSize(static_cast<size_t>(BW), 3 * sizeof(int32_t))), mnB(static_cast<size_t>(BW)),
        mxB(static_cast<size_t>(BW));
    if (!meanB.ok() || !rangeB.ok() || !stateB.ok() || !labelB.ok() || !queueB.ok() || !refB.ok() || !sumB.ok() ||
        !mnB.ok() || !mxB.ok()) {
        QXLOG(QXLOG_L1, "Error!! - Memory allocated. Blocks=%u\n", static_cast<unsigned>(N));
        return 2;
    }
    auto *mean = reinterpret_cast<float *>(meanB.get());
    uint8_t *range = rangeB.get(), *state = stateB.get();
    auto *label = reinterpret_cast<int32_t *>(labelB.get());
    auto *queue = reinterpret_cast<int32_t *>(queueB.get());
    auto *ref = reinterpret_cast<float *>(refB.get());
    auto *sums = reinterpret_cast<int32_t *>(sumB.get());
    if (C == 1 && kx == 5) BlockStats<1, 5>(rows, W, H, kx, ky, BW, BH, mean, range, sums, mnB.get(), mxB.get());
    else if (C == 1) BlockStats<1, 0>(rows, W, H, kx, ky, BW, BH, mean, range, sums, mnB.get(), mxB.get());
    else if (kx == 5) BlockStats<3, 5>(rows, W, H, kx, ky, BW, BH, mean, range, sums, mnB.get(), mxB.get());
    else BlockStats<3, 0>(rows, W, H, kx, ky, BW, BH, mean, range, sums, mnB.get(), mxB.get());

    // Inner area (inside the reduce margins) and the rim band.
    const int32_t mT = std::min(BH, MmToBlocks(st.reduceTop, st.yres, ky));
    const int32_t mB = std::min(BH - mT, MmToBlocks(st.reduceBottom, st.yres, ky));
    const int32_t mL = std::min(BW, MmToBlocks(st.reduceLeft, st.xres, kx));
    const int32_t mR = std::min(BW - mL, MmToBlocks(st.reduceRight, st.xres, kx));
    const int32_t ix0 = mL, ix1 = BW - mR, iy0 = mT, iy1 = BH - mB;   // [ix0, ix1) x [iy0, iy1)
    const int32_t bandX = std::max(1, MmToBlocks(10, st.xres, kx)), bandY = std::max(1, MmToBlocks(10, st.yres, ky));
    auto inBand = [&](int32_t bx, int32_t by) {
        return bx >= ix0 && bx < ix1 && by >= iy0 && by < iy1 &&
               (bx < ix0 + bandX || bx >= ix1 - bandX || by < iy0 + bandY || by >= iy1 - bandY);
    };
    int32_t hist[3][256] = {}, rhist[256] = {};
    int64_t bandCount = 0;
    for (int32_t by = iy0; by < iy1; ++by)
        for (int32_t bx = ix0; bx < ix1; ++bx) {
            if (!inBand(bx, by)) continue;
            const size_t i = static_cast<size_t>(by) * static_cast<size_t>(BW) + static_cast<size_t>(bx);
            for (int ch = 0; ch < 3; ++ch) ++hist[ch][std::clamp(static_cast<int>(mean[3 * i + ch] + 0.5f), 0, 255)];
            ++rhist[range[i]];
            ++bandCount;
        }
    float lid[3];
    int32_t rangeMax = 12, noiseFloor = 3, flatMax = 255;
    float stepTol = 3;
    if (bandCount == 0) {
        lid[0] = lid[1] = lid[2] = static_cast<float>(std::clamp(st.backgroundIn, 0, 255));
    } else {
        for (int ch = 0; ch < 3; ++ch) lid[ch] = static_cast<float>(mcdHistMedian(hist[ch], 256, bandCount));
        const int32_t rangeMed = mcdHistMedian(rhist, 256, bandCount);
        rangeMax = std::max(12, rangeMed + 8);
        flatMax = rangeMed + kFlatSlack;
        // A lid pixel and its neighbour both beyond half the usual block
        // range of the lid on one side are rare.
        noiseFloor = std::max(3, rangeMed / 2 + 1);
        // Spread of the steps between neighbouring band blocks (robust, in
        // tenths of a level).
        int32_t shist[512] = {};
        int64_t steps = 0;
        for (int32_t by = iy0; by < iy1; ++by)
            for (int32_t bx = ix0; bx < ix1; ++bx) {
                if (!inBand(bx, by)) continue;
                const size_t i = static_cast<size_t>(by) * static_cast<size_t>(BW) + static_cast<size_t>(bx);
                const float li = 0.299f * mean[3 * i] + 0.587f * mean[3 * i + 1] + 0.114f * mean[3 * i + 2];
                const int32_t nb[2][2] = {{bx + 1, by}, {bx, by + 1}};
                for (const auto &q : nb) {
                    if (!inBand(q[0], q[1])) continue;
                    const size_t j = static_cast<size_t>(q[1]) * static_cast<size_t>(BW) + static_cast<size_t>(q[0]);
                    const float lj = 0.299f * mean[3 * j] + 0.587f * mean[3 * j + 1] + 0.114f * mean[3 * j + 2];
                    ++shist[std::min(511, static_cast<int32_t>(std::fabs(li - lj) * 10))];
                    ++steps;
                }
            }
        if (steps > 0) {
            const float sigma = 1.4826f * static_cast<float>(mcdHistMedian(shist, 512, steps)) / 10.0f;
            stepTol = std::max(3.0f, 5 * sigma);
        }
    }
    if (lidOut)
        for (int ch = 0; ch < 3; ++ch) lidOut[ch] = static_cast<uint8_t>(lid[ch]);
    QXLOG(QXLOG_L5, "lid=(%d,%d,%d) rangeMax=%d stepTol=%.2f blocks=%dx%d\n", static_cast<int>(lid[0]),
          static_cast<int>(lid[1]), static_cast<int>(lid[2]), rangeMax, static_cast<double>(stepTol), BW, BH);

    // Flood from the rim. state: 0 document, 1 lid, 2 outside the margins,
    // 3 smooth and near the lid's colour but not reached yet (one pass marks
    // these, so that the flood looks at no other block's colour).
    constexpr uint8_t kLidLike = 3;
    for (int32_t by = 0; by < BH; ++by)
        for (int32_t bx = 0; bx < BW; ++bx) {
            const size_t i = static_cast<size_t>(by) * static_cast<size_t>(BW) + static_cast<size_t>(bx);
            const bool inside = bx >= ix0 && bx < ix1 && by >= iy0 && by < iy1;
            state[i] = !inside ? 2 : (range[i] <= rangeMax && ColourDist(mean + 3 * i, lid) <= kLidReach) ? kLidLike : 0;
        }
    auto lidLike = [&](size_t i) { return state[i] == kLidLike; };
    size_t qh = 0, qt = 0;
    const float seedTol = std::max(stepTol, 8.0f);
    for (int32_t by = iy0; by < iy1; ++by)
        for (int32_t bx = ix0; bx < ix1; ++bx) {
            if (!(by == iy0 || by == iy1 - 1 || bx == ix0 || bx == ix1 - 1)) continue;
            const size_t i = static_cast<size_t>(by) * static_cast<size_t>(BW) + static_cast<size_t>(bx);
            if (!lidLike(i) || ColourDist(mean + 3 * i, lid) > seedTol) continue;
            state[i] = 1;
            std::memcpy(ref + 3 * i, mean + 3 * i, 3 * sizeof(float));
            queue[qt++] = static_cast<int32_t>(i);
        }
    while (qh < qt) {
        const size_t i = static_cast<size_t>(queue[qh++]);
        const int32_t bx = static_cast<int32_t>(i % static_cast<size_t>(BW)),
                      by = static_cast<int32_t>(i / static_cast<size_t>(BW));
        const int32_t nb[4][2] = {{bx - 1, by}, {bx + 1, by}, {bx, by - 1}, {bx, by + 1}};
        for (const auto &q : nb) {
            if (q[0] < ix0 || q[0] >= ix1 || q[1] < iy0 || q[1] >= iy1) continue;
            const size_t j = static_cast<size_t>(q[1]) * static_cast<size_t>(BW) + static_cast<size_t>(q[0]);
            if (state[j] != kLidLike || ColourDist(mean + 3 * j, ref + 3 * i) > stepTol) continue;
            state[j] = 1;
            const float follow = FollowsLid(mean, range, BW, BH, q[0], q[1], flatMax) ? kRefFollow : 0.0f;
            for (int ch = 0; ch < 3; ++ch)
                ref[3 * j + ch] = ref[3 * i + ch] + follow * (mean[3 * j + ch] - ref[3 * i + ch]);
            queue[qt++] = static_cast<int32_t>(j);
        }
    }

    // On a gray page a photo whose content comes to the lid's luma along part
    // of its outline lets the flood in; the area its outline rings, over
    // which the flood followed the photo's shading, goes back to it
    // (MCDRing.cpp). In colour its hue keeps the flood out.
    if (C == 1) {
        const int32_t inner[4] = {ix0, iy0, ix1, iy1};
        mcdReturnRingedRamps(state, mean, lid[0], BW, BH, inner, MmToBlocks(kRingGapMm, st.xres, kx),
                             MmToBlocks(kRingAreaMm, st.xres, kx), MmToBlocks(kRingAreaMm, st.yres, ky), label, queue);
    }

    // Pieces: 8-connected document blocks (smooth blocks the flood did not reach included).
    for (size_t i = 0; i < N; ++i) {
        label[i] = -1;
        if (state[i] == kLidLike) state[i] = 0;
    }
    int32_t pieces = 0;
    for (size_t s = 0; s < N; ++s) {
        if (state[s] != 0 || label[s] >= 0) continue;
        label[s] = pieces;
        qh = qt = 0;
        queue[qt++] = static_cast<int32_t>(s);
        while (qh < qt) {
            const size_t i = static_cast<size_t>(queue[qh++]);
            const int32_t bx = static_cast<int32_t>(i % static_cast<size_t>(BW)),
                          by = static_cast<int32_t>(i / static_cast<size_t>(BW));
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    const int32_t x = bx + dx, y = by + dy;
                    if (x < 0 || x >= BW || y < 0 || y >= BH) continue;
                    const size_t j = static_cast<size_t>(y) * static_cast<size_t>(BW) + static_cast<size_t>(x);
                    if (state[j] != 0 || label[j] >= 0) continue;
                    label[j] = pieces;
                    queue[qt++] = static_cast<int32_t>(j);
                }
        }
        ++pieces;
    }
    if (pieces == 0) return 0;
    // Per piece: bounding box in blocks and a parent for the joins.
    QXBlock boxB(qxMulSize(static_cast<size_t>(pieces), 4 * sizeof(int32_t)));
    QXBlock parentB(qxMulSize(static_cast<size_t>(pieces), sizeof(int32_t)));
    QXBlock distB(qxMulSize(N, sizeof(float)));
    if (!boxB.ok() || !parentB.ok() || !distB.ok()) return 2;
    auto *pb = reinterpret_cast<int32_t *>(boxB.get());   // x0, y0, x1, y1
    auto *parent = reinterpret_cast<int32_t *>(parentB.get());
    for (int32_t p = 0; p < pieces; ++p) {
        pb[4 * p] = BW, pb[4 * p + 1] = BH, pb[4 * p + 2] = -1, pb[4 * p + 3] = -1;
        parent[p] = p;
    }
    for (int32_t by = 0; by < BH; ++by)
        for (int32_t bx = 0; bx < BW; ++bx) {
            const int32_t l = label[static_cast<size_t>(by) * static_cast<size_t>(BW) + static_cast<size_t>(bx)];
            if (l < 0) continue;
            int32_t *b = pb + 4 * l;
            b[0] = std::min(b[0], bx), b[1] = std::min(b[1], by), b[2] = std::max(b[2], bx), b[3] = std::max(b[3], by);
        }
    // Dust: under 3 mm both ways, unless it is a word among others (MCDText.cpp).
    const double bmx = kx * kMmPerInch / st.xres, bmy = ky * kMmPerInch / st.yres;   // mm per block
    QXBlock smallB(qxMulSize(static_cast<size_t>(pieces), 2));
    if (!smallB.ok()) return 2;
    uint8_t *small = smallB.get(), *print = small + pieces;
    for (int32_t p = 0; p < pieces; ++p) {
        const int32_t *b = pb + 4 * p;
        small[p] = (b[2] - b[0] + 1) * bmx < 3 && (b[3] - b[1] + 1) * bmy < 3 ? 1 : 0;
    }
    mcdMarkPrintPieces(label, BW, BH, pb, pieces, small, MmToBlocks(kWordGapMm, st.xres, kx), print);
    for (size_t i = 0; i < N; ++i) {
        const int32_t l = label[i];
        if (l >= 0 && small[l] && !print[l]) label[i] = -1;
    }
    // Joins: chamfer distance (mm) to the nearest piece, with its label; two
    // pieces whose distance fields meet below the join distance are one.
    auto *dist = reinterpret_cast<float *>(distB.get());
    int32_t *nearest = queue;
    const float big = 1e9f, dd = static_cast<float>(std::sqrt(bmx * bmx + bmy * bmy));
    for (size_t i = 0; i < N; ++i) {
        dist[i] = label[i] >= 0 ? 0 : big;
        nearest[i] = label[i];
    }
    const int32_t off[4][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    const float w4[4] = {static_cast<float>(bmx), dd, static_cast<float>(bmy), dd};
    for (int pass = 0; pass < 2; ++pass) {
        const int32_t sgn = pass == 0 ? 1 : -1;
        for (int32_t yy = 0; yy < BH; ++yy) {
            const int32_t by = pass == 0 ? yy : BH - 1 - yy;
            for (int32_t xx = 0; xx < BW; ++xx) {
                const int32_t bx = pass == 0 ? xx : BW - 1 - xx;
                const size_t i = static_cast<size_t>(by) * static_cast<size_t>(BW) + static_cast<size_t>(bx);
                if (dist[i] == 0) continue;
                for (int k = 0; k < 4; ++k) {
                    const int32_t x = bx + sgn * off[k][0], y = by + sgn * off[k][1];
                    if (x < 0 || x >= BW || y < 0 || y >= BH) continue;
                    const size_t j = static_cast<size_t>(y) * static_cast<size_t>(BW) + static_cast<size_t>(x);
                    if (dist[j] + w4[k] < dist[i]) {
                        dist[i] = dist[j] + w4[k];
                        nearest[i] = nearest[j];
                    }
                }
            }
        }
    }
    const float joinMm = static_cast<float>(st.joinMm);
    for (int32_t by = 0; by < BH; ++by)
        for (int32_t bx = 0; bx < BW; ++bx) {
            const size_t i = static_cast<size_t>(by) * static_cast<size_t>(BW) + static_cast<size_t>(bx);
            if (nearest[i] < 0 || dist[i] >= joinMm) continue;
            for (int k = 0; k < 4; ++k) {
                const int32_t x = bx - off[k][0], y = by - off[k][1];   // the forward half of the neighbours
                if (x < 0 || x >= BW || y < 0 || y >= BH) continue;
                const size_t j = static_cast<size_t>(y) * static_cast<size_t>(BW) + static_cast<size_t>(x);
                if (nearest[j] < 0 || nearest[j] == nearest[i]) continue;
                if (dist[i] + dist[j] + w4[k] < joinMm) {
                    const int32_t a = FindRoot(parent, nearest[i]), b = FindRoot(parent, nearest[j]);
                    if (a != b) parent[std::max(a, b)] = std::min(a, b);
                }
            }
        }
    // Documents: the roots of the kept pieces, numbered; group bounding boxes.
    QXBlock groupB(qxMulSize(static_cast<size_t>(pieces), sizeof(int32_t)));
    if (!groupB.ok()) return 2;
    auto *group = reinterpret_cast<int32_t *>(groupB.get());
    for (int32_t p = 0; p < pieces; ++p) group[p] = -1;
    for (size_t i = 0; i < N; ++i) {
        if (label[i] < 0) continue;
        const int32_t r = FindRoot(parent, label[i]);
        label[i] = r;
        group[r] = 0;
    }
    int32_t docs = 0;
    for (int32_t p = 0; p < pieces; ++p)
        if (group[p] == 0) group[p] = docs++;
    // Group boxes reuse the piece boxes (index = group number).
    for (int32_t g = 0; g < docs; ++g) pb[4 * g] = BW, pb[4 * g + 1] = BH, pb[4 * g + 2] = -1, pb[4 * g + 3] = -1;
    for (int32_t by = 0; by < BH; ++by)
        for (int32_t bx = 0; bx < BW; ++bx) {
            const size_t i = static_cast<size_t>(by) * static_cast<size_t>(BW) + static_cast<size_t>(bx);
            if (label[i] < 0) continue;
            label[i] = group[label[i]];
            int32_t *b = pb + 4 * label[i];
            b[0] = std::min(b[0], bx), b[1] = std::min(b[1], by), b[2] = std::max(b[2], bx), b[3] = std::max(b[3], by);
        }
    *pFound = docs;
    if (docs == 0 || maxBoxes == 0) return 0;

    // Full-resolution fit per document.
    QXBlock ptsB(qxMulSize(static_cast<size_t>(H) + 2 * static_cast<size_t>(ky), 2 * sizeof(Pt)));
    QXBlock hullB(qxMulSize(static_cast<size_t>(H) + 2 * static_cast<size_t>(ky), 2 * sizeof(Pt)));
    if (!ptsB.ok() || !hullB.ok()) return 2;
    auto *pts = reinterpret_cast<Pt *>(ptsB.get());
    auto *hull = reinterpret_cast<Pt *>(hullB.get());
    const int32_t found = std::min(docs, maxBoxes);
    for (int32_t g = 0; g < found; ++g) {
        const int32_t *b = pb + 4 * g;
        const EdgeRule rule = EdgeRuleOf(mean, state, label, BW, b, g, lid, C, noiseFloor);
        int32_t n = 0;
        for (int32_t byy = b[1] - 1; byy <= b[3] + 1; ++byy) {
            if (byy < 0 || byy >= BH) continue;
            // The document's blocks in this block row (or the nearest row inside).
            const int32_t src = std::clamp(byy, b[1], b[3]);
            int32_t bl = BW, br = -1;
            for (int32_t bx = b[0]; bx <= b[2]; ++bx)
                if (label[static_cast<size_t>(src) * static_cast<size_t>(BW) + static_cast<size_t>(bx)] == g) {
                    bl = std::min(bl, bx);
                    br = std::max(br, bx);
                }
            if (br < 0) continue;
            auto refOf = [&](int32_t bx, float *out) {
                if (bx >= 0 && bx < BW) {
                    const size_t j = static_cast<size_t>(byy) * static_cast<size_t>(BW) + static_cast<size_t>(bx);
                    if (state[j] == 1) {
                        std::memcpy(out, mean + 3 * j, 3 * sizeof(float));
                        return;
                    }
                }
                std::memcpy(out, lid, 3 * sizeof(float));
            };
            float refL[3], refR[3];
            refOf(bl - 1, refL);
            refOf(br + 1, refR);
            const int32_t iL[3] = {static_cast<int32_t>(refL[0] + 0.5f), static_cast<int32_t>(refL[1] + 0.5f),
                                   static_cast<int32_t>(refL[2] + 0.5f)};
            const int32_t iR[3] = {static_cast<int32_t>(refR[0] + 0.5f), static_cast<int32_t>(refR[1] + 0.5f),
                                   static_cast<int32_t>(refR[2] + 0.5f)};
            const uint8_t lidL[3] = {static_cast<uint8_t>(iL[0]), static_cast<uint8_t>(iL[1]), static_cast<uint8_t>(iL[2])};
            const uint8_t lidR[3] = {static_cast<uint8_t>(iR[0]), static_cast<uint8_t>(iR[1]), static_cast<uint8_t>(iR[2])};
            const int32_t xs = std::max(0, (bl - 1) * kx), xe = std::min(W, (br + 2) * kx);
            const int32_t y0 = byy * ky, y1 = std::min(H, y0 + ky);
            for (int32_t y = y0; y < y1; ++y) {
                const uint8_t *row = rows[y];
                auto standsOff = [&](int32_t x, const int32_t *r) {
                    const uint8_t *p = row + static_cast<ptrdiff_t>(C) * x;
                    for (int ch = 0; ch < C; ++ch) {
                        const int32_t d = p[ch] - r[ch];
                        if (std::abs(d) > kEdgeStep || (rule.sign[ch] != 0 && rule.sign[ch] * d > rule.step))
                            return true;
                    }
                    return false;
                };
                int32_t left = -1, right = -1;
                for (int32_t x = xs; x + 1 < xe; ++x)
                    if (standsOff(x, iL) && standsOff(x + 1, iL)) {
                        left = x;
                        break;
                    }
                if (left < 0) continue;
                for (int32_t x = xe - 1; x > left; --x)
                    if (standsOff(x, iR) && standsOff(x - 1, iR)) {
                        right = x;
                        break;
                    }
                if (right < 0) right = left;
                pts[n++] = Pt{static_cast<double>(left), static_cast<double>(y), {lidL[0], lidL[1], lidL[2]}};
                pts[n++] = Pt{static_cast<double>(right), static_cast<double>(y), {lidR[0], lidR[1], lidR[2]}};
            }
        }
        if (n == 0) {
            // Nothing stands off the lid at full resolution: the block box.
            boxes[g] = MCDBox{(b[0] + b[2] + 1) * kx / 2.0 - 0.5, (b[1] + b[3] + 1) * ky / 2.0 - 0.5,
                              static_cast<double>((b[2] - b[0] + 1) * kx), static_cast<double>((b[3] - b[1] + 1) * ky),
                              0};
            continue;
        }
        // More rows than a fleck of dust spans (3 mm) keep a side.
        boxes[g] = FitBox(Image{rows, W, H, C}, pts, n, 3 * st.yres / kMmPerInch, hull);
        mcdExtendToFaintSides(Image{rows, W, H, C}, &boxes[g], st.xres / kMmPerInch, state, BW, BH, kx, ky);
    }
    // A piece whose box lies within another document's box is part of that
    // document (a patch of the lid's colour inside it let the flood in).
    if (found == docs) {
        const double pxPerMm = st.xres / kMmPerInch;
        GrowToShadowLines(boxes, found, pxPerMm, kMinSideMm * pxPerMm, kLineReachMm * pxPerMm);
        const double tol = 1.0 * st.xres / kMmPerInch;   // 1 mm
        int32_t kept = 0;
        for (int32_t i = 0; i < found; ++i) {
            bool inside = false;
            for (int32_t j = 0; j < found && !inside; ++j)
                if (j != i && boxes[j].w * boxes[j].h > boxes[i].w * boxes[i].h)
                    inside = BoxInside(boxes[i], boxes[j], tol);
            if (!inside) boxes[kept++] = boxes[i];
        }
        *pFound = docs = kept;
    }
    QXLOG(QXLOG_L5, "documents=%d\n", docs);
    return 0;
}

void mcdSortReadingOrder(MCDBox *boxes, int32_t count) {
    if (boxes == nullptr || count < 2) return;
    auto extY = [](const MCDBox &b) {
        const double a = b.angle * 3.14159265358979323846 / 180;
        return std::fabs(b.w * std::sin(a)) + std::fabs(b.h * std::cos(a));
    };
    auto extX = [](const MCDBox &b) {
        const double a = b.angle * 3.14159265358979323846 / 180;
        return std::fabs(b.w * std::cos(a)) + std::fabs(b.h * std::sin(a));
    };
    auto top = [&](const MCDBox &b) { return b.cy - extY(b) / 2; };
    std::sort(boxes, boxes + count, [&](const MCDBox &a, const MCDBox &b) { return top(a) < top(b); });
    int32_t start = 0;
    while (start < count) {
        const MCDBox &first = boxes[start];
        const double t0 = top(first), b0 = t0 + extY(first);
        int32_t end = start + 1;
        while (end < count) {
            const double t = top(boxes[end]), b = t + extY(boxes[end]);
            const double overlap = std::min(b0, b) - std::max(t0, t);
            if (overlap < 0.5 * std::min(extY(first), extY(boxes[end]))) break;
            ++end;
        }
        std::sort(boxes + start, boxes + end,
                  [&](const MCDBox &a, const MCDBox &b) { return a.cx - extX(a) / 2 < b.cx - extX(b) / 2; });
        start = end;
    }
}
