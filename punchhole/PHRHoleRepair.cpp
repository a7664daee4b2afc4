/*
 * PHRHoleRepair.cpp - painting punch holes over at full resolution.
 *
 * For each hole a shape mask (disc, rectangle, two discs or a stadium) is
 * built over a window of at most N x N pixels (N = 30 mm) around it, and
 * every pixel inside the shape becomes an inverse-distance blend of the
 * nearest known pixels straight up, down, left and right, using only the
 * samples that agree with each other when some do. The four distances come
 * from two linear passes per row and per column.
 */
#include <algorithm>
#include <bit>
#include <cstring>

#include "core/QXBlock.h"
#include "punchhole/PHRLib.h"

// Repairs run through one scratch area: PHRRepairHoles sizes and allocates it once per call,
// RepairOne turns a hole box into a window and a mask of known and hidden pixels, and FillWindow
// measures distances and writes blended colours straight into the image. PHRFillHoleMask enters at
// that last stage with a mask and maps supplied by its caller. Holes are handled one after another
// in place, so where windows overlap a later hole can read colours that an earlier one painted.
// The PHRInterpolate functions expose the same blending arithmetic for gray and three-channel
// samples.
static constexpr const char kLogSource[] = "PHRHoleRepair";

namespace {

// Each sample is weighted by the other's distance, which is inverse-distance weighting without
// fractions: 100 at distance 1 and 200 at distance 3 give (300 + 200) / 4 = 125. If just one
// distance is 0 its sample wins outright; if both are 0 the divisor becomes 1 and the result is 0.
uint32_t Blend2(uint32_t a, uint64_t da, uint32_t b, uint64_t db) {
    const uint64_t den = da + db;
    return static_cast<uint32_t>((a * db + b * da) / (den ? den : 1));
}

// Multiplying the three reciprocal distances by da * db * dc leaves each sample the product of the
// other two distances. Samples 90, 60 and 30 at distances 1, 2 and 2 give (360 + 120 + 60) / 8 =
// 67, with the fraction dropped.
uint32_t Blend3(uint32_t a, uint64_t da, uint32_t b, uint64_t db, uint32_t c, uint64_t dc) {
    const uint64_t den = da * db + db * dc + da * dc;
    return static_cast<uint32_t>((a * db * dc + b * da * dc + c * da * db) / (den ? den : 1));
}

// Weights of the four-sample blend: the products of the other three
// distances, halved together until every weight is below 65536.
void Weights4(const uint32_t d[4], uint64_t w[4]) {
    for (int i = 0; i < 4; ++i) {
        w[i] = 1;
        for (int j = 0; j < 4; ++j)
            if (j != i) w[i] *= d[j];
    }
    // Halving all four in the same step keeps their ratios apart from rounding, and rounding up
    // stops a nonzero weight from vanishing. Four distances of 100 start at 1000000 each and
    // settle at 62500 after four halvings.
    while (w[0] >= 65536 || w[1] >= 65536 || w[2] >= 65536 || w[3] >= 65536)
        for (int i = 0; i < 4; ++i) w[i] = (w[i] + 1) / 2;
}

// Expects weights already reduced by Weights4: below 65536 each, their products with 32-bit
// samples add up well within 64 bits.
uint32_t Blend4(const uint32_t v[4], const uint64_t w[4]) {
    const uint64_t den = w[0] + w[1] + w[2] + w[3];
    return static_cast<uint32_t>((v[0] * w[0] + v[1] * w[1] + v[2] * w[2] + v[3] * w[3]) / (den ? den : 1));
}

// The fill writes only the bytes from first to first + channels - 1 of a pixel, so the remaining
// byte of a four-byte pixel keeps its value.
struct Layout {
    int channels;      // 1 or 3
    size_t pixel;      // bytes per pixel
    size_t first;      // byte of the first colour channel
};

// An unlisted mode returns false and leaves *l unwritten, so callers must test the result before
// they use the layout.
bool LayoutOf(int32_t mode, Layout *l) {
    switch (mode) {
    case 2: *l = Layout{1, 1, 0}; return true;
    case 4: *l = Layout{3, 3, 0}; return true;
    case 8: *l = Layout{3, 4, 0}; return true;
    case 16: *l = Layout{3, 4, 1}; return true;
    default: return false;
    }
}

}  // namespace

uint32_t PHRInterpolate2Gray(uint32_t a, uint32_t da, uint32_t b, uint32_t db) { return Blend2(a, da, b, db); }

uint32_t PHRInterpolate3Gray(uint32_t a, uint32_t da, uint32_t b, uint32_t db, uint32_t c, uint32_t dc) {
    return Blend3(a, da, b, db, c, dc);
}

uint32_t PHRInterpolate4Gray(const uint32_t v[4], const uint32_t d[4]) {
    uint64_t w[4];
    Weights4(d, w);
    return Blend4(v, w);
}

void PHRInterpolate2Color(const uint8_t *a, uint32_t da, const uint8_t *b, uint32_t db, uint8_t *out) {
    for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(Blend2(a[c], da, b[c], db));
}

void PHRInterpolate3Color(const uint8_t *a, uint32_t da, const uint8_t *b, uint32_t db, const uint8_t *c, uint32_t dc,
                          uint8_t *out) {
    for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>(Blend3(a[k], da, b[k], db, c[k], dc));
}

void PHRInterpolate4Color(const uint8_t *const v[4], const uint32_t d[4], uint8_t *out) {
    uint64_t w[4];
    // The weights depend on the distances alone, so one set serves all three channels.
    Weights4(d, w);
    for (int c = 0; c < 3; ++c) {
        const uint32_t s[4] = {v[0][c], v[1][c], v[2][c], v[3][c]};
        out[c] = static_cast<uint8_t>(Blend4(s, w));
    }
}

namespace {

// Fills the window; `background` is the value of a pixel that sees no known
// pixel in any direction (-1 leaves such a pixel as it is).
void FillWindow(uint8_t *image, int32_t width, const Layout &lay, const uint8_t *mask, int32_t N, int32_t *up,
                int32_t *down, int32_t *left, int32_t *right, int32_t wx0, int32_t wy0, int32_t ww, int32_t wh,
                int32_t background) {
    // Mask and maps are addressed with a row stride of N even when the window is narrower, so
    // whoever builds the mask must use the same stride.
    const size_t n = static_cast<size_t>(N);
    auto idx = [&](int32_t x, int32_t y) { return static_cast<size_t>(y) * n + static_cast<size_t>(x); };
    for (int32_t y = 0; y < wh; ++y)
        for (int32_t x = 0; x < ww; ++x) up[idx(x, y)] = down[idx(x, y)] = left[idx(x, y)] = right[idx(x, y)] = 0;
    // Distances along rows and columns.
    for (int32_t y = 0; y < wh; ++y) {
        // c stays 0 until the pass meets a known pixel (mask nonzero), then counts the steps away
        // from it. A stored 0 therefore means that no known pixel lies that way inside the window.
        // For the mask row 0 0 1 0 0, left becomes 0 0 0 1 2 and right becomes 2 1 0 0 0.
        int32_t c = 0;
        for (int32_t x = 0; x < ww; ++x) {
            if (mask[idx(x, y)]) c = 1;
            else if (c) left[idx(x, y)] = c++;
        }
        c = 0;
        for (int32_t x = ww - 1; x >= 0; --x) {
            if (mask[idx(x, y)]) c = 1;
            else if (c) right[idx(x, y)] = c++;
        }
    }
    for (int32_t x = 0; x < ww; ++x) {
        int32_t c = 0;
        for (int32_t y = 0; y < wh; ++y) {
            if (mask[idx(x, y)]) c = 1;
            else if (c) up[idx(x, y)] = c++;
        }
        c = 0;
        for (int32_t y = wh - 1; y >= 0; --y) {
            if (mask[idx(x, y)]) c = 1;
            else if (c) down[idx(x, y)] = c++;
        }
    }
    const size_t stride = static_cast<size_t>(width) * lay.pixel;
    // Turns window coordinates into the address of the pixel's first colour byte in the full
    // image.
    auto px = [&](int32_t x, int32_t y) {
        return image + static_cast<size_t>(wy0 + y) * stride + static_cast<size_t>(wx0 + x) * lay.pixel + lay.first;
    };
    // Painting in place is order-independent here: samples come from pixels with a nonzero mask,
    // and those are never written in this loop.
    for (int32_t y = 0; y < wh; ++y)
        for (int32_t x = 0; x < ww; ++x) {
            const size_t i = idx(x, y);
            if (mask[i]) continue;
            const uint32_t d[4] = {static_cast<uint32_t>(up[i]), static_cast<uint32_t>(down[i]),
                                   static_cast<uint32_t>(left[i]), static_cast<uint32_t>(right[i])};
            // A direction with distance 0 gets a null sample, which the pair test below has to
            // skip before it reads any channel.
            const uint8_t *s[4] = {
                d[0] ? px(x, y - up[i]) : nullptr, d[1] ? px(x, y + down[i]) : nullptr,
                d[2] ? px(x - left[i], y) : nullptr, d[3] ? px(x + right[i], y) : nullptr};
            uint32_t avail = 0;
            for (int k = 0; k < 4; ++k)
                if (d[k]) avail |= 1u << k;
            // Two samples agree when no channel differs by more than 19, and both are then kept.
            // With 200 above, 205 below and 90 to the left, only the first two are blended.
            // Agreement can chain: 100, 115 and 130 are all kept, since 115 matches both of the
            // others.
            uint32_t agree = 0;
            for (int a = 0; a < 4; ++a)
                for (int b = a + 1; b < 4; ++b) {
                    if (!s[a] || !s[b]) continue;
                    bool same = true;
                    for (int c = 0; c < lay.channels; ++c)
                        if (std::abs(static_cast<int>(s[a][c]) - static_cast<int>(s[b][c])) > 19) same = false;
                    if (same) agree |= (1u << a) | (1u << b);
                }
            // agree holds no bit or at least two, so a count of 1 arises only when a single
            // direction has a sample. When nothing agrees, the blend takes every available
            // direction.
            const uint32_t code = agree ? agree : avail;
            const int bits = std::popcount(code);
            uint8_t *o = px(x, y);
            if (bits == 0 && background < 0) continue;
            for (int c = 0; c < lay.channels; ++c) {
                uint32_t v = static_cast<uint32_t>(background < 0 ? 0 : background);
                if (bits == 2 || bits == 3) {
                    // Packs the chosen samples to the front, in the order up, down, left, right,
                    // so that each stays paired with its own distance.
                    uint32_t sv[3] = {0, 0, 0}, sd[3] = {0, 0, 0};
                    int m = 0;
                    for (int k = 0; k < 4; ++k)
                        if (code & (1u << k)) {
                            sv[m] = s[k][c];
                            sd[m] = d[k];
                            ++m;
                        }
                    v = bits == 2 ? Blend2(sv[0], sd[0], sv[1], sd[1]) : Blend3(sv[0], sd[0], sv[1], sd[1], sv[2], sd[2]);
                } else if (bits == 4) {
                    const uint32_t sv[4] = {s[0][c], s[1][c], s[2][c], s[3][c]};
                    // All four bits are set here, so every entry of d is nonzero and d can be
                    // passed on without packing.
                    v = PHRInterpolate4Gray(sv, d);
                } else if (bits == 1) {
                    // One direction sees a known pixel: take that sample.
                    v = s[std::countr_zero(code)][c];
                }
                o[c] = static_cast<uint8_t>(std::min<uint32_t>(v, 255));
            }
        }
}

// Ellipse is drawn as a stadium along the longer side of its box, not as a true ellipse. Circle
// and Double measure their discs by box width and ignore the height.
enum class Shape { Circle, Square, Double, Ellipse };

// State shared by all holes of one call. mask holds N * N bytes and maps holds four N * N planes
// one after another; both are reused from hole to hole, so nothing in them may be assumed to
// survive or to be clear.
struct Work {
    uint8_t *image;
    int32_t width, height;
    Layout lay;
    int32_t N;
    uint8_t *mask;
    int32_t *maps;
    uint8_t background;
};

// Windows and shapes in 64 bits, so that caller boxes anywhere in the 32-bit
// range neither overflow nor reach outside the image.
void RepairOne(Work &w, Shape shape, const int32_t *a, const int32_t *b) {
    // a and b each point at four consecutive values: left, top, right, bottom, with right and
    // bottom inclusive. b is read unguarded for Shape::Double, so it must be non-null there.
    const int64_t x0 = a[0], y0 = a[1], x1 = a[2], y1 = a[3];
    if (x1 < x0 || y1 < y0 || (b && (b[2] < b[0] || b[3] < b[1]))) {
        PHLOG(QXLOG_L2, "Warning! Inverted hole box (%d, %d, %d, %d) skipped.\n", a[0], a[1], a[2], a[3]);
        return;
    }
    int64_t wx0, wy0, wx1, wy1;
    if (shape == Shape::Double) {
        // The window spans both circles. For two circles of one diameter this
        // is the window of the first's left or top edge to the other's right
        // or bottom edge; for edited boxes of other sizes it still holds both.
        wx0 = std::min<int64_t>(x0, b[0]) - 2;
        wx1 = std::max<int64_t>(x1, b[2]) + 2;
        wy0 = std::min<int64_t>(y0, b[1]) - 2;
        wy1 = std::max<int64_t>(y1, b[3]) + 2;
    } else {
        // The two extra pixels on each side bring known pixels into the window; without them a
        // square would fill its window and leave nothing to sample. Clipping to the image can
        // remove this rim on a side that touches the edge.
        wx0 = x0 - 2;
        wy0 = y0 - 2;
        wx1 = x1 + 2;
        wy1 = y1 + 2;
    }
    wx0 = std::max<int64_t>(wx0, 0);
    wy0 = std::max<int64_t>(wy0, 0);
    if (wx1 >= w.width) wx1 = w.width - 1;
    if (wy1 >= w.height) wy1 = w.height - 1;
    if (wx0 > wx1 || wy0 > wy1) return;   // wholly outside the image
    const int64_t ww = wx1 - wx0 + 1, wh = wy1 - wy0 + 1;
    // The scratch buffers hold N rows of N entries, so a larger window would run past them. With
    // the rim included, N = 354 admits an unclipped box of at most 350 pixels a side.
    if (ww > w.N || wh > w.N) {
        PHLOG(QXLOG_L2, "Warning! Hole window %dx%d over %d pixels skipped.\n", static_cast<int>(ww),
              static_cast<int>(wh), w.N);
        return;
    }
    const size_t n = static_cast<size_t>(w.N);
    // Everything starts as known, which also wipes the previous hole's shape from the shared mask.
    for (int64_t y = 0; y < wh; ++y) std::memset(w.mask + static_cast<size_t>(y) * n, 1, static_cast<size_t>(ww));
    // cx and cy are twice the centre, so a centre between two pixels stays an integer. A box from
    // 10 to 14 gives cx = 24 and d = 5; on the centre row x = 10 is inside (16 <= 25) and x = 9 is
    // outside (36 > 25).
    const int64_t cx = x0 + x1, cy = y0 + y1, d = x1 - x0 + 1, h = y1 - y0 + 1;
    // Squares of doubled coordinates of boxes up to the int32 limits exceed
    // 64 bits.
    auto inDisc = [](int64_t X, int64_t Y, int64_t ccx, int64_t ccy, int64_t diam) {
        const __int128 dx = X - ccx, dy = Y - ccy, dd = diam;
        return dx * dx + dy * dy <= dd * dd;
    };
    for (int64_t y = wy0; y <= wy1; ++y)
        for (int64_t x = wx0; x <= wx1; ++x) {
            bool inside = false;
            switch (shape) {
            case Shape::Circle: inside = inDisc(2 * x, 2 * y, cx, cy, d); break;
            case Shape::Square: inside = x0 <= x && x <= x1 && y0 <= y && y <= y1; break;
            case Shape::Double:
                inside = inDisc(2 * x, 2 * y, cx, cy, d) ||
                         inDisc(2 * x, 2 * y, static_cast<int64_t>(b[0]) + b[2], static_cast<int64_t>(b[1]) + b[3], d);
                break;
            case Shape::Ellipse:
                if (d < h) {
                    // A tall stadium is a rectangle between two end discs whose diameter is the
                    // box width. For x 10 to 14 and y 0 to 20, r is 3, the rectangle covers rows 3
                    // to 17, and the discs are centred on rows 2 and 18.
                    const int64_t r = (d + 1) / 2;
                    inside = (x0 <= x && x <= x1 && y0 + r <= y && y <= y1 - r) ||
                             inDisc(2 * x, 2 * y, cx, 2 * y0 + d - 1, d) || inDisc(2 * x, 2 * y, cx, 2 * y1 - d + 1, d);
                } else {
                    // The same construction lying on its side. A square box also comes here: its
                    // rectangle is empty and both discs coincide, leaving one plain disc.
                    const int64_t r = (h + 1) / 2;
                    inside = (x0 + r <= x && x <= x1 - r && y0 <= y && y <= y1) ||
                             inDisc(2 * x, 2 * y, 2 * x0 + h - 1, cy, h) || inDisc(2 * x, 2 * y, 2 * x1 - h + 1, cy, h);
                }
                break;
            }
            if (inside) w.mask[static_cast<size_t>(y - wy0) * n + static_cast<size_t>(x - wx0)] = 0;
        }
    const size_t n2 = n * n;
    FillWindow(w.image, w.width, w.lay, w.mask, w.N, w.maps, w.maps + n2, w.maps + 2 * n2, w.maps + 3 * n2,
               static_cast<int32_t>(wx0), static_cast<int32_t>(wy0), static_cast<int32_t>(ww),
               static_cast<int32_t>(wh), w.background);
}

}  // namespace

void PHRFillHoleMask(uint8_t *image, int32_t width, int32_t height, int32_t colorMode, const uint8_t *mask, int32_t N,
                     int64_t N2, int32_t *up, int32_t *down, int32_t *left, int32_t *right, int32_t wx0, int32_t wy0,
                     int32_t wx1, int32_t wy1, int32_t ww, int32_t wh) {
    (void)N2;
    (void)wx1;
    (void)wy1;
    Layout lay;
    // The extent is taken from ww and wh, not from wx1 and wy1. A window that exceeds N or leaves
    // the image, like an unknown mode, returns silently with the image untouched.
    if (!LayoutOf(colorMode, &lay) || ww < 1 || wh < 1 || ww > N || wh > N || wx0 < 0 || wy0 < 0 ||
        wx0 + ww > width || wy0 + wh > height)
        return;
    // A pixel without any known pixel in sight keeps its value.
    FillWindow(image, width, lay, mask, N, up, down, left, right, wx0, wy0, ww, wh, -1);
}

int32_t PHRRepairHoles(uint8_t *image, int32_t width, int32_t height, int32_t resolution, int32_t colorMode,
                       uint8_t grayBackground, const PHRHole *circles, int32_t circleCount, const PHRHole *squares,
                       int32_t squareCount, const PHRDoubleHole *doubles, int32_t doubleCount,
                       const PHRHole *ellipses, int32_t ellipseCount) {
    // Dividing by 25.4 converts 30 mm to pixels at a resolution in dots per inch: 300 gives 9000 /
    // 25.4, cut to 354. A resolution of 0 or less makes N < 1 and ends in ERR_LOWMEMORY below.
    const int64_t N = static_cast<int64_t>(static_cast<double>(static_cast<int64_t>(resolution) * 30) / 25.4);
    QXBlock maskBlock, mapsBlock;
    if (N < 1 || !maskBlock.take(qxMulSize(static_cast<size_t>(N), static_cast<size_t>(N))) ||
        !mapsBlock.take(qxMulSize(static_cast<size_t>(N), static_cast<size_t>(N), 16))) {
        PHLOG(QXLOG_L1, "Error! Allocate memory fail.\n");
        return ERR_LOWMEMORY;
    }
    Layout lay;
    // Unsupported modes and empty or null images count as nothing to do and return 0, not an
    // error.
    if (!LayoutOf(colorMode, &lay) || width < 1 || height < 1 || image == nullptr) return 0;
    Work w{image, width, height, lay, static_cast<int32_t>(N), maskBlock.get(), mapsBlock.get<int32_t>(),
           grayBackground};
    // Passing the address of lX0 relies on the box's four int32 fields lying next to each other in
    // PHRHole, and likewise from lX0b in PHRDoubleHole. A null list is skipped whatever its count
    // says.
    for (int32_t i = 0; i < circleCount && circles; ++i) RepairOne(w, Shape::Circle, &circles[i].lX0, nullptr);
    for (int32_t i = 0; i < squareCount && squares; ++i) RepairOne(w, Shape::Square, &squares[i].lX0, nullptr);
    for (int32_t i = 0; i < doubleCount && doubles; ++i) RepairOne(w, Shape::Double, &doubles[i].lX0, &doubles[i].lX0b);
    for (int32_t i = 0; i < ellipseCount && ellipses; ++i) RepairOne(w, Shape::Ellipse, &ellipses[i].lX0, nullptr);
    return 0;
}
