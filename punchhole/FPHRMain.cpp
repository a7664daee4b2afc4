/*
 * FPHRMain.cpp - the second punch-hole removal, for pages scanned against a
 * dark backing: holes show as dark blobs in a 0.7-inch frame of a 100-dpi
 * dark mask; rectangles and round holes of two sizes are recognised
 * (FPHRCheckHole) and each is filled at full resolution with the mean of the
 * dominant colour cluster around it plus a little uniform noise
 * (FPHRHoleRepair).
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/QXBlock.h"
#include "punchhole/PHRLib.h"

// Finds holes on a reduced mask and paints them over in the full-size copy. FPHRMain copies the
// page to *dst, samples src into the mask, and offers dark pixels near the page's edges to
// FPHRCheckHole as possible centres. Accepted boxes go to three lists and are marked as visited,
// so that one hole isn't reported again from its other pixels. After the whole scan the boxes are
// scaled back to page pixels and passed to FPHRHoleRepair, which changes *dst alone.
static constexpr const char kLogSource[] = "FPHRMain";

namespace {

// The format is joined to the prefix at compile time, so it must be a string literal.
#define FPHRLOG(fmt, ...) WriteDebugLog(QXLOG_L3, "", "", "[%s:%d] %s " fmt, kLogSource, __LINE__, "FPHRMain", ##__VA_ARGS__)

// Does no bounds check; callers keep x and y inside the mask.
bool Dark(const uint8_t *m, int32_t W, int32_t x, int32_t y) { return m[static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)] == 255; }

}  // namespace

// Splits the square around a centre into disc and corner pixels, stored as index offsets, so a
// template fits only masks of width W. Radius 8 gives 197 disc and 92 corner pixels, radius 12
// gives 441 and 184.
void FPHRBuildTemplate(FPHRTemplate *t, int32_t W, int32_t H, int32_t radius) {
    t->nDisc = t->nCorner = 0;
    const int32_t r2 = radius * radius;
    for (int32_t dy = -radius; dy <= radius; ++dy)
        for (int32_t dx = -radius; dx <= radius; ++dx) {
            const int32_t o = dy * W + dx;
            if (dx * dx + dy * dy <= r2)
                t->disc[t->nDisc++] = o;
            else
                t->corner[t->nCorner++] = o;
        }
    // The last centre whose square still fits: maxX + radius is W - 2 + 1, the last column.
    t->maxX = W - (radius + 1);
    t->maxY = H - (radius + 1);
}

void FPHRCheckHole(int32_t x, int32_t y, const uint8_t *dark, int32_t W, int32_t H, const FPHRTemplate *large,
                   const FPHRTemplate *small, FPHRHoleCandidate *rects, int32_t *nRects, FPHRHoleCandidate *smalls,
                   int32_t *nSmalls, FPHRHoleCandidate *larges, int32_t *nLarges) {
    // Leaves room for the 11x11 core and for the first step of dist, 6 pixels out.
    if (x < 6 || y < 6 || x > W - 7 || y > H - 7) return;
    for (int32_t k = 1; k <= 5; ++k)
        if (!Dark(dark, W, x - k, y) || !Dark(dark, W, x + k, y) || !Dark(dark, W, x, y - k) || !Dark(dark, W, x, y + k))
            return;
    // Counts the columns of the core that have at least one light pixel, not the pixels
    // themselves; up to 3 of the 11 are allowed.
    int32_t badCols = 0;
    for (int32_t c = x - 5; c <= x + 5; ++c)
        for (int32_t r = y - 5; r <= y + 5; ++r)
            if (!Dark(dark, W, c, r)) {
                ++badCols;
                break;
            }
    if (badCols > 3) return;
    // Distances to the first pixel that is not dark, 6 to 40 away.
    auto dist = [&](int32_t dx, int32_t dy, int32_t *edge) {
        // Starts at 6 because the arms up to 5 were found dark above. A result of 0 means that no
        // light pixel was met within 40 steps or before the mask ended.
        for (int32_t k = 6; k <= 40; ++k) {
            const int32_t cx = x + k * dx, cy = y + k * dy;
            if (cx < 0 || cy < 0 || cx >= W || cy >= H) break;
            if (!Dark(dark, W, cx, cy)) {
                *edge = dx ? cx : cy;
                return k;
            }
        }
        *edge = -1;
        return 0;
    };
    int32_t eu, ed, el, er;
    const int32_t up = dist(0, -1, &eu), down = dist(0, 1, &ed), left = dist(-1, 0, &el), right = dist(1, 0, &er);
    // FPHRMain never sets the mask's outermost pixels, so a dark area running off the page meets
    // its first light pixel exactly there. Such an area is a margin or shadow rather than a closed
    // hole.
    if ((left && el == 0) || (right && er == W - 1) || (up && eu == 0) || (down && ed == H - 1)) return;
    auto add = [](FPHRHoleCandidate *list, int32_t *n, int32_t x0, int32_t y0, int32_t w, int32_t h, double fi, double fb) {
        // Matches the 100 entries of the arrays in FPHRMain; further finds are dropped.
        if (*n >= 100) return;
        list[(*n)++] = FPHRHoleCandidate{x0, y0, x0 + w - 1, y0 + h - 1, w, h, fi, fb};
    };
    if (up && down && left && right) {
        // Both sizes include the light pixels that bound the hole: left and right of 7 give w = 15
        // around 13 dark columns.
        const int32_t w = left + right + 1, h = up + down + 1;
        if (w < 61 && h < 61) {
            const int32_t x0 = x - left, x1 = x + right, y0 = y - up, y1 = y + down;
            // b counts dark pixels on the box's outline and on the lines just outside it, in
            // counts dark pixels inside it. A clean rectangle has a low b and a high in.
            int64_t b = 0, in = 0;
            auto cnt = [&](int32_t cx, int32_t cy) {
                if (cx >= 0 && cy >= 0 && cx < W && cy < H && Dark(dark, W, cx, cy)) ++b;
            };
            for (int32_t c = x0; c <= x1; ++c) {
                cnt(c, y0);
                cnt(c, y1);
                cnt(c, y0 - 1);
                cnt(c, y1 + 1);
            }
            for (int32_t r = y0 + 1; r <= y1 - 1; ++r) {
                cnt(x0, r);
                cnt(x1, r);
                cnt(x0 - 1, r);
                cnt(x1 + 1, r);
            }
            for (int32_t r = y0 + 1; r <= y1 - 1; ++r)
                for (int32_t c = x0 + 1; c <= x1 - 1; ++c) in += Dark(dark, W, c, r) ? 1 : 0;
            // For w = h = 21 the inside has 19 * 19 = 361 pixels and lim is 16.8, so at most 16
            // dark outline pixels pass, about a tenth of the 160 looked at.
            const double area = static_cast<double>(w - 2) * (h - 2), lim = 0.4 * (w + h);
            const double fi = area > 0 ? static_cast<double>(in) / area : 0, fb = static_cast<double>(b) / (4.0 * (w + h));
            auto in2 = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
            // Expected sizes, measured between the bounding light pixels: near-squares of 13 to 18
            // or 21 to 26, and 21 to 26 by 30 to 35 either way round. A box of such a size gets by
            // with 80 percent dark inside instead of 90. An ideal disc fills only about 79 percent
            // of its square.
            const bool sized = (std::abs(w - h) <= 2 && ((in2(w - 1, 13, 18) && in2(h - 1, 13, 18)) || (in2(w - 1, 21, 26) && in2(h - 1, 21, 26)))) ||
                               (in2(w - 1, 21, 26) && in2(h - 1, 30, 35)) || (in2(h - 1, 21, 26) && in2(w - 1, 30, 35));
            const double bd = static_cast<double>(b), id = static_cast<double>(in);
            if (bd < lim && id > 0.9 * area)
                add(rects, nRects, x0, y0, w, h, fi, fb);
            else if (bd < lim && id > 0.8 * area && sized)
                add(rects, nRects, x0, y0, w, h, fi, fb);
        }
    }
    // Takes (x, y) as the exact centre: the disc must be mostly dark and the corners around it
    // mostly light, which tells a round hole from a square one.
    auto circle = [&](const FPHRTemplate *t, int32_t r, double maxCorner, double minDisc, FPHRHoleCandidate *list, int32_t *n) {
        if (x < r || y < r || x > t->maxX || y > t->maxY) return;
        const ptrdiff_t base = static_cast<ptrdiff_t>(y) * W + x;
        int32_t dc = 0, cc = 0;
        for (int32_t k = 0; k < t->nDisc; ++k) dc += dark[base + t->disc[k]] == 255 ? 1 : 0;
        for (int32_t k = 0; k < t->nCorner; ++k) cc += dark[base + t->corner[k]] == 255 ? 1 : 0;
        if (cc < maxCorner && dc > minDisc)
            add(list, n, x - r, y - r, 2 * r + 1, 2 * r + 1, static_cast<double>(dc) / t->nDisc, static_cast<double>(cc) / t->nCorner);
    };
    auto inRange = [](int32_t d, int32_t lo, int32_t hi) { return d >= lo && d <= hi; };
    // All four distances must fit, as a disc of radius 8 has its first light pixel at 9. The
    // limits are shares of the template: 157.6 is 0.8 of 197 disc pixels, 18.4 is 0.2 of 92 corner
    // pixels.
    if (inRange(up, 7, 9) && inRange(down, 7, 9) && inRange(left, 7, 9) && inRange(right, 7, 9))
        circle(small, 8, 18.4, 157.6, smalls, nSmalls);
    // Two fitting distances are enough for the large hole, so one with damaged sides still reaches
    // the template test. There 396.9 is 0.9 of 441 disc pixels and 55.2 is 0.3 of 184 corner
    // pixels.
    const int32_t near = inRange(up, 11, 13) + inRange(down, 11, 13) + inRange(left, 11, 13) + inRange(right, 11, 13);
    if (near >= 2) circle(large, 12, 55.2, 396.9, larges, nLarges);
}

void FPHRHoleRepair(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t boxWidth, int32_t boxHeight,
                    uint8_t *image, int32_t width, int32_t height, int32_t bitsPerPixel) {
    (void)boxWidth;
    (void)boxHeight;
    // The box is in page pixels with inclusive limits and may reach outside the page. Pages of
    // other depths stay as they are.
    if (bitsPerPixel != 8 && bitsPerPixel != 24) return;
    // Seeding by time means that two runs on one page can give different noise; it also resets the
    // C library's rand sequence for the process.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    const int ch = bitsPerPixel / 8;
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(ch);
    struct Cluster {
        int32_t first[3];
        int64_t count, sum[3];
    };
    Cluster cl[100];
    int nc = 0;
    auto sample = [&](int64_t x, int64_t y) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        const uint8_t *p = image + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * static_cast<size_t>(ch);
        // A sample joins the first cluster whose first colour differs by at most 9 in each
        // channel. With 200 as first colour, 209 joins and 210 opens a new cluster. The reference
        // doesn't move with the mean, so a slow gradient can't stretch a cluster.
        for (int k = 0; k < nc; ++k) {
            bool fits = true;
            for (int c = 0; c < ch; ++c)
                if (std::abs(p[c] - cl[k].first[c]) > 9) fits = false;
            if (fits) {
                ++cl[k].count;
                for (int c = 0; c < ch; ++c) cl[k].sum[c] += p[c];
                return;
            }
        }
        if (nc >= 100) return;
        Cluster &n = cl[nc++];
        n.count = 1;
        for (int c = 0; c < 3; ++c) {
            // Unused channels are set to 0 because the mean below is taken over three channels
            // even for gray pages.
            n.first[c] = c < ch ? p[c] : 0;
            n.sum[c] = c < ch ? p[c] : 0;
        }
    };
    // The bands are 5 pixels deep. Those above and below include the corners, while the side bands
    // cover only the box's own rows, so no pixel is sampled twice.
    for (int64_t y = static_cast<int64_t>(y0) - 5; y <= static_cast<int64_t>(y0) - 1; ++y)
        for (int64_t x = static_cast<int64_t>(x0) - 5; x <= static_cast<int64_t>(x1) + 5; ++x) sample(x, y);
    for (int64_t y = static_cast<int64_t>(y1) + 1; y <= static_cast<int64_t>(y1) + 5; ++y)
        for (int64_t x = static_cast<int64_t>(x0) - 5; x <= static_cast<int64_t>(x1) + 5; ++x) sample(x, y);
    for (int64_t y = y0; y <= y1; ++y) {
        for (int64_t x = static_cast<int64_t>(x0) - 5; x <= static_cast<int64_t>(x0) - 1; ++x) sample(x, y);
        for (int64_t x = static_cast<int64_t>(x1) + 1; x <= static_cast<int64_t>(x1) + 5; ++x) sample(x, y);
    }
    int best = -1;
    // On equal counts the earlier cluster wins.
    for (int k = 0; k < nc; ++k)
        if (best < 0 || cl[k].count > cl[best].count) best = k;
    if (best < 0) {
        WriteDebugLog(QXLOG_L3, "", "", "[%s:%d] %s Divide 0.\n", kLogSource, __LINE__, "FPHRHoleRepair");
        return;
    }
    int32_t mean[3];
    for (int c = 0; c < 3; ++c) mean[c] = static_cast<int32_t>(cl[best].sum[c] / cl[best].count);
    for (int64_t y = std::max(y0, 0); y <= std::min(y1, height - 1); ++y)
        for (int64_t x = std::max(x0, 0); x <= std::min(x1, width - 1); ++x) {
            // One offset of -5 to 5 serves all channels of a pixel, so the noise changes its
            // brightness and hardly its hue.
            const int32_t n = std::rand() % 11 - 5;
            uint8_t *p = image + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * static_cast<size_t>(ch);
            for (int c = 0; c < ch; ++c) p[c] = static_cast<uint8_t>(std::clamp(mean[c] + n, 0, 255));
        }
}

void FPHRDrawBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t length, int32_t depth, uint8_t R, uint8_t G,
                 uint8_t B, uint8_t *rgb, int32_t width, int32_t height) {
    auto put = [&](int64_t x, int64_t y) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t *p = rgb + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        p[0] = R;
        p[1] = G;
        p[2] = B;
    };
    // length runs along x and depth along y, both from the upper left corner. The sides close only
    // if length is x1 - x0 + 1 and depth is y1 - y0 + 1.
    for (int32_t k = 0; k < length; ++k) {
        put(static_cast<int64_t>(x0) + k, y0);
        put(static_cast<int64_t>(x0) + k, y1);
    }
    for (int32_t k = 0; k < depth; ++k) {
        put(x0, static_cast<int64_t>(y0) + k);
        put(x1, static_cast<int64_t>(y0) + k);
    }
}

// If *dst is null, the result block is allocated here and passes to the caller; otherwise it must
// hold the whole page. *dst may equal src, and the page is then repaired in place.
int32_t FPHRMain(const uint8_t *src, int32_t width, int32_t height, int32_t xres, int32_t yres, int32_t colorMode,
                 int32_t bgColor, uint8_t **dst) {
    FPHRLOG("FPHR Start.\n");
    FPHRLOG("ImageWidth=%d\n", width);
    FPHRLOG("ImageHeight=%d\n", height);
    FPHRLOG("XRes=%d, YRes=%d\n", xres, yres);
    FPHRLOG("ScanMode=%d\n", colorMode);
    FPHRLOG("BGColor=%d\n", bgColor);
    const int32_t bits = colorMode == 1 ? 1 : colorMode == 2 ? 8 : 24;
    if (src == nullptr || dst == nullptr || width < 1 || height < 1 || xres < 1 || yres < 1) return ERR_BADVALUE;
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(bits) / 8;
    DebugSaveImage(0, src, width, height, static_cast<int64_t>(stride), colorMode == 1 ? 1 : colorMode == 2 ? 2 : 4, xres,
                   yres, "FPHRInputImg.tif");
    // Page size at 100 dpi: 2550 x 3300 pixels at 300 dpi become 850 x 1100.
    const int64_t W64 = static_cast<int64_t>(width) * 100 / xres, H64 = static_cast<int64_t>(height) * 100 / yres;
    if (W64 * H64 > (int64_t{1} << 26)) return ERR_BADVALUE;
    const int32_t W = static_cast<int32_t>(W64), H = static_cast<int32_t>(H64);
    const size_t wn = static_cast<size_t>(W) * static_cast<size_t>(H);
    // The code below only ever writes 255, so it counts on both blocks starting out as zero.
    QXBlock dark(wn), visited(wn);
    const auto outSize = qxMulSize(stride, static_cast<size_t>(height));
    if (!dark.ok() || !visited.ok() || !outSize || *outSize > QX_MAX_BLOCK) {
        FPHRLOG("Memory allocate failed.\n");
        return -1;
    }
    if (*dst == nullptr) {
        *dst = static_cast<uint8_t *>(AllocateMemory(nullptr, *outSize ? *outSize : 1, QXMEM_ZERO));
        if (*dst == nullptr) {
            FPHRLOG("Memory allocate failed.\n");
            return -1;
        }
    }
    if (*dst != src) std::memmove(*dst, src, *outSize);
    // Page pixels per mask pixel, times 1024: 300 dpi gives 3072, and mask column 100 maps to (100
    // * 3072) >> 10 = 300.
    const int64_t sx = static_cast<int64_t>(xres) * 1024 / 100, sy = static_cast<int64_t>(yres) * 1024 / 100;
    uint8_t *dm = dark.get();
    // For a 1-bit page the mask stays empty, no hole is found and the result is a plain copy.
    if (bits != 1)
        for (int32_t r = 0; r < H; ++r) {
            const size_t iy = std::min<size_t>(static_cast<size_t>((r * sy) >> 10), static_cast<size_t>(height - 1));
            for (int32_t c = 0; c < W; ++c) {
                const size_t ix = std::min<size_t>(static_cast<size_t>((c * sx) >> 10), static_cast<size_t>(width - 1));
                const uint8_t *p = src + iy * stride + ix * static_cast<size_t>(bits / 8);
                // The weights add up to 32 and 4160 is 32 * 130, so colour pages use the same
                // threshold of 130 as gray ones.
                const bool d = bits == 8 ? p[0] < 130 : (10 * p[0] + 19 * p[1] + 3 * p[2]) < 4160;
                // The outermost pixels stay light, which FPHRCheckHole needs to recognise areas
                // that touch the page's edge.
                if (d && r > 0 && c > 0 && r < H - 1 && c < W - 1) dm[static_cast<size_t>(r) * static_cast<size_t>(W) + static_cast<size_t>(c)] = 255;
            }
        }
    FPHRTemplate large, small;
    FPHRBuildTemplate(&large, W, H, 12);
    FPHRBuildTemplate(&small, W, H, 8);
    FPHRHoleCandidate rects[100], smalls[100], larges[100];
    int32_t nr = 0, ns = 0, nl = 0;
    if (W > 12 && H > 12)
        for (int32_t y = 6; y <= H - 7; ++y)
            for (int32_t x = 6; x <= W - 7; ++x) {
                // Only the centre has to lie in the frame; the hole itself may reach further in.
                if (x > 70 && x < W - 70 && y > 70 && y < H - 70) continue;
                const size_t i = static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x);
                if (dm[i] != 255 || visited.get()[i]) continue;
                // Comparing the counts before and after the call shows which boxes it added,
                // possibly in more than one list.
                const int32_t before[3] = {nr, ns, nl};
                FPHRCheckHole(x, y, dm, W, H, &large, &small, rects, &nr, smalls, &ns, larges, &nl);
                const FPHRHoleCandidate *lists[3] = {rects, smalls, larges};
                const int32_t after[3] = {nr, ns, nl};
                for (int l = 0; l < 3; ++l)
                    for (int32_t k = before[l]; k < after[l]; ++k) {
                        const FPHRHoleCandidate &c = lists[l][k];
                        for (int32_t yy = std::max(c.y0, 0); yy < std::min(c.y0 + c.height, H); ++yy)
                            for (int32_t xx = std::max(c.x0, 0); xx < std::min(c.x0 + c.width, W); ++xx)
                                visited.get()[static_cast<size_t>(yy) * static_cast<size_t>(W) + static_cast<size_t>(xx)] = 255;
                    }
            }
    const FPHRHoleCandidate *lists[3] = {rects, smalls, larges};
    const int32_t counts[3] = {nr, ns, nl};
    for (int l = 0; l < 3; ++l)
        for (int32_t k = 0; k < counts[l]; ++k) {
            const FPHRHoleCandidate &c = lists[l][k];
            // The box grows by one mask pixel on each side to cover the hole's blurred rim. At 300
            // dpi, columns 20 to 36 become 19 * 3 = 57 to 37 * 3 = 111. A start below 0 is clipped
            // in FPHRHoleRepair.
            FPHRHoleRepair(static_cast<int32_t>(((c.x0 - 1) * sx) >> 10), static_cast<int32_t>(((c.y0 - 1) * sy) >> 10),
                           static_cast<int32_t>(((c.x1 + 1) * sx) >> 10), static_cast<int32_t>(((c.y1 + 1) * sy) >> 10),
                           c.width, c.height, *dst, width, height, bits);
        }
    DebugSaveImage(0, *dst, width, height, static_cast<int64_t>(stride), colorMode == 1 ? 1 : colorMode == 2 ? 2 : 4, xres,
                   yres, "FPHROutputImg.tif");
    FPHRLOG("FPHR End.\n");
    return 0;
}
