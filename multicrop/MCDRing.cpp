/*
 * MCDRing.cpp - lid areas that a document's outline rings, on gray pages.
 *
 * On a gray page a photo whose content comes to the lid's luma along part
 * of its outline lets the rim flood in through the gaps that leaves in its
 * edge; the flood then follows the photo's shading far inside, and what
 * stays document is the photo's outline, often in pieces, whose fit loses
 * most of the photo. (In colour the photo's hue keeps the flood out.)
 *
 * 1. The blocks within `gap` (chessboard) of a document block.
 * 2. The lid is flooded again from the rim, 4-connected, through the blocks
 *    the first flood took that lie more than `gap` blocks from any document
 *    block: this flood passes no gap in an outline narrower than about
 *    2 x gap blocks (a scanline fill: it runs over the whole lid of every
 *    gray page, so it takes a row's run at a time). Blocks within `gap` of
 *    what it reaches stay lid.
 * 3. Each 4-connected area the first flood took and the second did not
 *    goes back to the document when it spans `minX` x `minY` blocks (a
 *    smaller one is a pocket between an edge and a fleck of dust or a
 *    shadow) and its block lumas spread (5 % to 95 %) over at least
 *    kRampLevels: the flood followed a ramp of the document's content. A
 *    flat area at the lid's level stays lid: it is the body of a document
 *    of the lid's own gray (a card whose band and text ring it), which the
 *    fit finds by its text, shadow and the faint step beyond its sides;
 *    taken as document, the body would hide the band's difference from
 *    the lid that the edge rule measures, and the box would shrink to the
 *    text.
 */
#include <algorithm>
#include <cmath>

#include "core/QXBlock.h"
#include "multicrop/MCDLib.h"

namespace {

constexpr int32_t kRampLevels = 10;  // least luma spread of an area given back
constexpr uint8_t kOpen = 4;         // lid reached by the second flood
constexpr uint8_t kLeft = 5;         // taken by the first flood only

inline size_t At(int32_t bx, int32_t by, int32_t BW) {
    return static_cast<size_t>(by) * static_cast<size_t>(BW) + static_cast<size_t>(bx);
}

// near[i] becomes 1 where a block within chessboard distance r of block i
// has near[] set (1), else 0: box sums of width 2 r + 1, across each row
// into tmp, then down the columns (acc: BW sums).
void Dilate(int32_t *near, int32_t *tmp, int32_t *acc, int32_t BW, int32_t BH, int32_t r) {
    for (int32_t by = 0; by < BH; ++by) {
        const int32_t *a = near + At(0, by, BW);
        int32_t *t = tmp + At(0, by, BW);
        int32_t sum = 0;
        for (int32_t x = 0; x < std::min(r, BW); ++x) sum += a[x];
        for (int32_t x = 0; x < BW; ++x) {
            if (x + r < BW) sum += a[x + r];
            if (x - r - 1 >= 0) sum -= a[x - r - 1];
            t[x] = sum;
        }
    }
    std::fill(acc, acc + BW, 0);
    for (int32_t y = 0; y < std::min(r, BH); ++y)
        for (int32_t x = 0; x < BW; ++x) acc[x] += tmp[At(x, y, BW)];
    for (int32_t by = 0; by < BH; ++by) {
        if (by + r < BH)
            for (int32_t x = 0; x < BW; ++x) acc[x] += tmp[At(x, by + r, BW)];
        if (by - r - 1 >= 0)
            for (int32_t x = 0; x < BW; ++x) acc[x] -= tmp[At(x, by - r - 1, BW)];
        int32_t *o = near + At(0, by, BW);
        for (int32_t x = 0; x < BW; ++x) o[x] = acc[x] > 0 ? 1 : 0;
    }
}

}  // namespace

void mcdReturnRingedRamps(uint8_t *state, const float *mean, float lidLuma, int32_t BW, int32_t BH,
                          const int32_t inner[4], int32_t gap, int32_t minX, int32_t minY, int32_t *near,
                          int32_t *queue) {
    if (gap <= 0) return;
    const size_t N = static_cast<size_t>(BW) * static_cast<size_t>(BH);
    const int32_t ix0 = inner[0], iy0 = inner[1], ix1 = inner[2], iy1 = inner[3];
    QXBlock accB(qxMulSize(static_cast<size_t>(BW), sizeof(int32_t)));
    if (!accB.ok()) return;  // the page is processed as without this step
    auto *colSum = reinterpret_cast<int32_t *>(accB.get());
    // near: within gap of a document block.
    for (size_t i = 0; i < N; ++i) near[i] = (state[i] == 0 || state[i] == 3) ? 1 : 0;
    Dilate(near, queue, colSum, BW, BH, gap);
    // The second flood, from the rim of the inner area, a run of a row at a
    // time: a block is marked when it is pushed, so each is pushed once.
    size_t qh = 0, qt = 0;
    auto open = [&](size_t j) { return state[j] == 1 && near[j] == 0; };
    auto push = [&](int32_t bx, int32_t by) {
        const size_t j = At(bx, by, BW);
        if (!open(j)) return;
        state[j] = kOpen;
        queue[qt++] = static_cast<int32_t>(j);
    };
    if (ix0 < ix1 && iy0 < iy1) {
        for (int32_t bx = ix0; bx < ix1; ++bx) push(bx, iy0), push(bx, iy1 - 1);
        for (int32_t by = iy0; by < iy1; ++by) push(ix0, by), push(ix1 - 1, by);
    }
    while (qt > 0) {
        const size_t i = static_cast<size_t>(queue[--qt]);
        const int32_t by = static_cast<int32_t>(i / static_cast<size_t>(BW));
        const size_t row = At(0, by, BW);
        int32_t l = static_cast<int32_t>(i - row), r = l;
        while (l > ix0 && open(row + static_cast<size_t>(l - 1))) state[row + static_cast<size_t>(--l)] = kOpen;
        while (r + 1 < ix1 && open(row + static_cast<size_t>(r + 1))) state[row + static_cast<size_t>(++r)] = kOpen;
        for (const int32_t y : {by - 1, by + 1}) {
            if (y < iy0 || y >= iy1) continue;
            bool inSpan = false;  // each span of open blocks is pushed at its start
            for (int32_t x = l; x <= r; ++x) {
                const bool o = open(At(x, y, BW));
                if (o && !inSpan) push(x, y);
                inSpan = o;
            }
        }
    }
    // Within gap of the second flood stays lid (an opening); the rest of the
    // first flood is left over.
    for (size_t i = 0; i < N; ++i) near[i] = state[i] == kOpen ? 1 : 0;
    Dilate(near, queue, colSum, BW, BH, gap);
    for (size_t i = 0; i < N; ++i) {
        if (state[i] == kOpen) state[i] = 1;
        else if (state[i] == 1 && near[i] == 0) state[i] = kLeft;
    }
    // Each area left over: its extent and the spread of its lumas about the lid.
    for (size_t s0 = 0; s0 < N; ++s0) {
        if (state[s0] != kLeft) continue;
        qh = qt = 0;
        state[s0] = 0;
        queue[qt++] = static_cast<int32_t>(s0);
        int32_t x0 = BW, y0 = BH, x1 = -1, y1 = -1;
        int32_t hist[256] = {};
        while (qh < qt) {
            const size_t i = static_cast<size_t>(queue[qh++]);
            const int32_t bx = static_cast<int32_t>(i % static_cast<size_t>(BW)),
                          by = static_cast<int32_t>(i / static_cast<size_t>(BW));
            x0 = std::min(x0, bx), y0 = std::min(y0, by), x1 = std::max(x1, bx), y1 = std::max(y1, by);
            ++hist[std::clamp(static_cast<int32_t>(std::lround(mean[3 * i] - lidLuma)) + 128, 0, 255)];
            const int32_t nb[4][2] = {{bx - 1, by}, {bx + 1, by}, {bx, by - 1}, {bx, by + 1}};
            for (const auto &q : nb) {
                if (q[0] < 0 || q[0] >= BW || q[1] < 0 || q[1] >= BH) continue;
                const size_t j = At(q[0], q[1], BW);
                if (state[j] != kLeft) continue;
                state[j] = 0;
                queue[qt++] = static_cast<int32_t>(j);
            }
        }
        // The 5 % and 95 % points of its lumas.
        const int64_t n = static_cast<int64_t>(qt);
        int64_t acc = 0;
        int32_t p5 = -1, p95 = -1;
        for (int32_t v = 0; v < 256 && p95 < 0; ++v) {
            acc += hist[v];
            if (p5 < 0 && 20 * acc >= n) p5 = v;
            if (20 * acc >= 19 * n) p95 = v;
        }
        const bool back = x1 - x0 + 1 >= minX && y1 - y0 + 1 >= minY && p95 - p5 >= kRampLevels;
        if (!back)
            for (size_t k = 0; k < qt; ++k) state[static_cast<size_t>(queue[k])] = 1;
    }
}
