/*
 * BPinfo.cpp - last stage of the image analysis: edge points grouped into
 * info areas (clusters of nearby points) and the largest areas measured on
 * the full-resolution page for real structure (strong gradients across many
 * rows or columns), size, density and position. Dark pages first go through
 * a level map of the working image.
 *
 * The full page is read only inside the boxes of the areas. Its pixels are
 * read channel by channel: 8-bit pages at byte x + c of the row (as the
 * structure counts have always read them), colour pages per channel, 1-bit
 * pages as black 0 and white 255. A pair whose second pixel lies past the
 * row or the page is not tested.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "blankpage/BPLib.h"
#include "core/QXBlock.h"


namespace {

int32_t MapAt(const uint8_t *m, int32_t W, int32_t H, int32_t x, int32_t y) {
    return x < 0 || y < 0 || x >= W || y >= H ? 255 : m[static_cast<size_t>(y) * W + x];
}

struct Area {
    int32_t *r;   // count, seed x, seed y, min x, min y, max x, max y
};

// Clusters points (x, y) into areas of a.areas; returns the number of areas
// and, through `largest`, the first area with the highest count.
struct Clusters {
    BPAnalysis &a;
    int32_t count = 0;
    int32_t largest = 0;
    int32_t highest = 0;
    int32_t *rec(int32_t k) const { return a.areas + 7 * k; }
    int32_t join(int32_t x, int32_t y) {
        for (int32_t k = 1; k <= count; ++k) {
            int32_t *r = rec(k);
            if (std::abs(x - r[1]) + std::abs(y - r[2]) < a.clusterDist) {
                ++r[0];
                r[3] = std::min(r[3], x);
                r[4] = std::min(r[4], y);
                r[5] = std::max(r[5], x);
                r[6] = std::max(r[6], y);
                note(k);
                return k;
            }
        }
        if (count + 1 >= kBPRecords) return 0;
        int32_t *r = rec(++count);
        r[0] = 1;
        r[1] = r[3] = r[5] = x;
        r[2] = r[4] = r[6] = y;
        note(count);
        return count;
    }
    void note(int32_t k) {
        if (rec(k)[0] > highest) {
            highest = rec(k)[0];
            largest = k;
        }
    }
};

uint8_t Label(int32_t k) { return static_cast<uint8_t>((10 * k + 20) % 256); }

// Full-resolution page reader.
struct Page {
    const BPAnalysis &a;
    // Channel c of pixel (x, y), or -1 when it lies past the row or the page.
    int32_t at(int64_t x, int64_t y, int c) const {
        if (x < 0 || y < 0 || x >= a.width || y >= a.height) return -1;
        const size_t row = static_cast<size_t>(y);
        if (a.bits == 1) {
            const uint8_t *p = a.image + row * static_cast<size_t>(a.bytesPerLine);
            return (p[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
        }
        if (a.bits == 8) {
            if (x + c >= a.width) return -1;
            return a.image[row * static_cast<size_t>(a.width) + static_cast<size_t>(x + c)];
        }
        const size_t bpp = a.bits == 32 ? 4 : 3;
        const size_t off = a.bits == 32 && a.scanMode == QX_MODE_ARGB ? 1 : 0;
        return a.image[(row * static_cast<size_t>(a.width) + static_cast<size_t>(x)) * bpp + off +
                       static_cast<size_t>(c)];
    }
};

struct Box {
    int64_t x0, y0, x1, y1, wd, ht, qW, qH;
    int64_t rowsStrong = 0, colsStrong = 0, colsAny = 0;
};

Box PageBox(const BPAnalysis &a, const int32_t *r) {
    const int64_t s = a.scale, ms = static_cast<int64_t>(a.margin) * s;
    Box b{};
    b.x0 = std::max<int64_t>((r[3] + 1) * s - 5, ms);
    b.y0 = std::max<int64_t>((r[4] + 1) * s - 5, ms);
    b.x1 = std::min<int64_t>((r[5] + 1) * s + 7, a.width - 1 - ms);
    b.y1 = std::min<int64_t>((r[6] + 1) * s + 7, a.height - 1 - ms);
    b.wd = std::llabs(b.x1 - b.x0);
    b.ht = std::llabs(b.y1 - b.y0);
    b.qW = b.wd / 4 + 1;
    b.qH = b.ht / 4 + 1;
    return b;
}

// Structure counts of a box; `brightLimit`: a line with channel 1 at or
// above it is bright.
void Structure(const BPAnalysis &a, Box &b, int32_t brightLimit) {
    const Page pg{a};
    const int32_t G = a.s.GradientDiffTH, T = a.s.ThresholdOfGradation;
    static constexpr int kOrder[3] = {1, 0, 2};
    auto hit = [&](int64_t x, int64_t y, int64_t dx, int64_t dy) {
        for (int64_t d : {int64_t{1}, int64_t{3}})
            for (int c : kOrder) {
                const int32_t p = pg.at(x, y, c), q = pg.at(x + d * dx, y + d * dy, c);
                if (p < 0 || q < 0) continue;
                if (std::abs(p - q) > G && std::min(p, q) < T) return true;
            }
        return false;
    };
    for (int64_t y = b.y0; y < b.y1; ++y) {
        int64_t hits = 0;
        bool bright = false;
        for (int64_t x = b.x0; x < b.x1; ++x) {
            if (pg.at(x, y, 1) >= brightLimit) bright = true;
            hits += hit(x, y, 1, 0);
        }
        if (hits > 3 && !bright) ++b.rowsStrong;
    }
    for (int64_t x = b.x0; x < b.x1; ++x) {
        int64_t hits = 0;
        bool bright = false;
        for (int64_t y = b.y0; y < b.y1; ++y) {
            if (pg.at(x, y, 1) >= brightLimit) bright = true;
            hits += hit(x, y, 0, 1);
        }
        if (!bright && hits > 3) ++b.colsStrong;
        if (!bright && hits >= 1) ++b.colsAny;
    }
}

bool StructurePasses(const BPAnalysis &a, const Box &b) {
    return (a.s.MinWidth <= b.qW && b.qW <= b.colsStrong) || (a.s.MinWidth <= b.qH && b.qH <= b.rowsStrong);
}

// Position and background tests of a box that passed structure, size and
// density: true when they make the page not blank.
bool NotBlankByPlace(const BPAnalysis &a, const Box &b, int64_t twentyMM) {
    if (static_cast<double>(a.NumInfo) >= a.width * 1.5) return true;
    if (a.background < 51) return true;
    if (b.y0 <= a.height - twentyMM && b.y1 >= twentyMM) return true;
    if (b.colsAny <= 3 * b.qW) return true;
    return false;
}

// Mean test: true when the bands above and below the box are alike (not
// blank), or when a band has no rows or columns.
bool NotBlankByMeans(const BPAnalysis &a, const Box &b, int64_t twentyMM) {
    const Page pg{a};
    int64_t ya0, ya1;
    if (b.y0 >= 101) {
        ya0 = 0;
        ya1 = b.y0 - 51;
    } else if (b.y0 == 100) {
        ya0 = 0;
        ya1 = 49;
    } else {
        ya0 = 1;
        ya1 = b.y0 / 2 - 1;
    }
    const int64_t yb0 = b.y1 + 50, yb1 = std::min<int64_t>(b.y1 + 100, a.height - 2) - 1;
    const int64_t x0 = twentyMM, x1 = a.width - twentyMM - 1;
    auto mean = [&](int64_t r0, int64_t r1, int64_t &out) {
        int64_t sum = 0, n = 0;
        for (int64_t y = r0; y <= r1; ++y)
            for (int64_t x = x0; x <= x1; ++x) {
                const int32_t v = pg.at(x, y, 1);
                if (v < 0) continue;
                sum += v;
                ++n;
            }
        if (n == 0) return false;
        out = sum / n;
        return true;
    };
    int64_t above = 0, below = 0;
    if (!mean(ya0, ya1, above) || !mean(yb0, yb1, below)) return true;
    return std::llabs(below - above) < 7;
}

}  // namespace

int bpDarkPage(BPAnalysis &a) {
    const int32_t W = a.W, H = a.H, mg = a.margin;
    int32_t lvl = a.pk.nMaxHistIndex - 10, gain;
    if (a.pk.nMaxHistIndex < 11) {
        lvl = 50;
        gain = 5222;
    } else {
        gain = static_cast<int32_t>(255.0 / lvl * 1024.0);
    }
    QXBlock levelBlock(qxMulSize(static_cast<size_t>(W), static_cast<size_t>(H)));
    if (!levelBlock.ok()) return 2;
    uint8_t *L = levelBlock.get();
    const int64_t n = static_cast<int64_t>(W) * H;
    // A level is dark below lvl while its stretched value stays under 221;
    // both tests grow with the level, so dark is one cut below the first
    // level that fails either, and the map is one compare a pixel (the last
    // pixel keeps the block's zero).
    int32_t cut = 0;
    while (cut < 256 && cut < lvl && ((cut * gain) >> 10) < 221) ++cut;
    const uint8_t *const __restrict src = a.work;
    uint8_t *const __restrict dst = L;
    for (int64_t i = 0; i + 1 < n; ++i) dst[i] = static_cast<uint8_t>(src[i] < cut ? 0 : 255);
    DebugSaveImage(0, L, W, H, W, QX_MODE_GRAY, 200, 200, "blank_level.tif");
    const uint64_t maxPoints = static_cast<uint64_t>(a.s.MaxEdgePoints);
    uint64_t N2 = 0;
    // Level changes to the right neighbour inside the margin, row by row;
    // the last pixel of the image has none. Equal neighbours are no change
    // for a threshold of 0 or more, so runs of eight equal pairs are
    // stepped over whole.
    const int32_t T = a.s.EdgeDiffTH;
    for (int32_t y = mg; y < H - mg; ++y) {
        const int64_t row = static_cast<int64_t>(y) * W;
        for (int32_t x = mg; x < W - mg; ++x) {
            const int64_t k = row + x;
            if (k + 1 >= n) break;
            if (T >= 0) {
                uint64_t here, next;
                while (x + 8 < W - mg && row + x + 9 <= n) {
                    std::memcpy(&here, L + row + x, 8);
                    std::memcpy(&next, L + row + x + 1, 8);
                    if (here != next) break;
                    x += 8;
                }
            }
            const int64_t j = row + x;
            if (j + 1 >= n) break;
            const int32_t right = x + 1 < W ? L[j + 1] : 255;
            if (std::abs(L[j] - right) > T) {
                if (N2 <= maxPoints) {
                    a.edges[7 * N2 + 1] = x;
                    a.edges[7 * N2 + 2] = y;
                }
                ++N2;
            }
        }
    }
    if (N2 < a.NumInfo) return kBPContinue;
    const uint64_t N = N2;
    WriteDebugLog(QXLOG_TIME, "", "", "NumInfo = %ld\t\t\n", static_cast<long>(N));
    auto finish = [&](int result) {
        if (result == 1) bpBlankExit(a);
        bpClosingLines(a, result);
        return result;
    };
    if (a.extremes) return finish(N < 21 ? 1 : 0);
    if (N > maxPoints) return finish(0);
    if (N <= 14) return finish(1);
    Clusters cl{a};
    for (uint64_t j = 0; j < N; ++j) {
        const int32_t x = a.edges[7 * j + 1], y = a.edges[7 * j + 2];
        const int32_t k = cl.join(x, y);
        a.edges[7 * j] = k;
        if (k > 0) a.edgeMap[static_cast<size_t>(y) * W + x] = Label(k);
    }
    if (cl.highest < 15) return finish(1);
    // Hits of a box in the level map; `diagonal` compares columns with the
    // pixel below and to the right.
    auto boxHits = [&](const int32_t *r, bool diagonal) {
        const int32_t x0 = std::max(r[3] - 3, mg), y0 = std::max(r[4] - 3, mg);
        const int32_t x1 = std::min(r[5] + 3, W - 1 - mg), y1 = std::min(r[6] + 3, H - 1 - mg);
        const int32_t G = a.s.GradientDiffTH;
        int64_t rowsHit = 0, colsHit = 0;
        for (int32_t y = y0; y < y1; ++y) {
            int32_t c = 0;
            for (int32_t x = x0; x < x1; ++x) c += std::abs(MapAt(L, W, H, x, y) - MapAt(L, W, H, x + 1, y)) > G;
            rowsHit += c > 3;
        }
        for (int32_t x = x0; x < x1; ++x) {
            int32_t c = 0;
            for (int32_t y = y0; y < y1; ++y)
                c += std::abs(MapAt(L, W, H, x, y) - MapAt(L, W, H, diagonal ? x + 1 : x, y + 1)) > G;
            colsHit += c > 3;
        }
        const int64_t wd = std::abs(x1 - x0), ht = std::abs(y1 - y0);
        return colsHit > wd / 4 || rowsHit > ht / 4;
    };
    if (boxHits(cl.rec(cl.largest), false)) return finish(0);
    for (int32_t k = 1; k <= cl.count; ++k) {
        const int32_t *r = cl.rec(k);
        if (r[0] > 19 && r[0] != cl.highest && boxHits(r, true)) return finish(0);
    }
    return finish(1);
}

int bpInfoAreas(BPAnalysis &a) {
    const int32_t W = a.W, H = a.H;
    const uint64_t maxPoints = static_cast<uint64_t>(a.s.MaxEdgePoints);
    auto early = [&](int result) {
        if (result == 1) bpBlankExit(a);
        DebugSaveImage(0, a.edgeMap, W, H, W, QX_MODE_GRAY, 200, 200, "blank_pInfoArea.tif");
        bpClosingLines(a, result);
        return result;
    };
    if (a.NumInfo > maxPoints) return early(0);
    if (a.NumInfo < 15) return early(1);
    uint8_t *E = a.edgeMap;
    auto at = [&](int32_t x, int32_t y) { return MapAt(E, W, H, x, y); };
    auto put = [&](int32_t x, int32_t y, uint8_t v) {
        if (x >= 0 && y >= 0 && x < W && y < H) E[static_cast<size_t>(y) * W + x] = v;
    };
    Clusters cl{a};
    for (uint64_t j = 0; j < a.NumInfo; ++j) {
        const int32_t x = a.edges[7 * j + 1], y = a.edges[7 * j + 2];
        int32_t S = 0;
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx)
                if (dx || dy) S += at(x + dx, y + dy);
        if (S == 8 * 255) {
            put(x, y, 255);
            continue;
        }
        bool speck = S == 1785;
        if (!speck && S == 1530) {
            speck = true;
            for (int32_t d = -1; d <= 1 && speck; ++d)
                speck = at(x - 2, y + d) == 255 && at(x + 2, y + d) == 255 && at(x + d, y - 2) == 255 &&
                        at(x + d, y + 2) == 255;
        }
        if (speck) {
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) put(x + dx, y + dy, 255);
            continue;
        }
        const int32_t k = cl.join(x, y);
        a.edges[7 * j] = k;
        if (k > 0) put(x, y, Label(k));
    }
    DebugSaveImage(0, E, W, H, W, QX_MODE_GRAY, 200, 200, "blank_pInfoArea3.tif");
    WriteDebugLog(QXLOG_TIME, "", "", "InfoDataClassNumMax = %ld\t\n", static_cast<long>(cl.highest));
    if (cl.highest < 15) {
        bpBlankExit(a);
        bpClosingLines(a, 1);
        return 1;
    }
    const int64_t twentyMM = static_cast<int64_t>(a.s.dpmm * 20.0);
    auto notBlank = [&]() {
        bpClosingLines(a, 0);
        return 0;
    };
    int64_t summed = 0;
    {
        const int32_t *r = cl.rec(cl.largest);
        Box b = PageBox(a, r);
        Structure(a, b, 251);
        if (StructurePasses(a, b)) {
            const int64_t area = b.wd * b.ht;
            summed = area;
            const int64_t density =
                area > 0 ? static_cast<int64_t>(static_cast<double>(cl.highest) / static_cast<double>(area) * a.s.DensityScale) : 0;
            if (!(area <= a.s.AreaTH || density < a.s.MinDensity || density == 0)) {
                if (NotBlankByPlace(a, b, twentyMM)) return notBlank();
                if (NotBlankByMeans(a, b, twentyMM)) return notBlank();
            }
        }
    }
    const int32_t brightOthers = a.ir ? 241 : 251;
    for (int32_t k = 1; k <= cl.count; ++k) {
        const int32_t *r = cl.rec(k);
        if (r[0] <= 9 || r[0] == cl.highest) continue;
        Box b = PageBox(a, r);
        Structure(a, b, brightOthers);
        if (!StructurePasses(a, b)) continue;
        summed += b.wd * b.ht;
        const int64_t density = summed > 0 ? static_cast<int64_t>(static_cast<double>(r[0]) / static_cast<double>(summed) * 100.0) : 0;
        if (summed > a.s.AreaTH && density >= a.s.MinDensity && density != 0) {
            if (NotBlankByPlace(a, b, twentyMM)) return notBlank();
            if (NotBlankByMeans(a, b, twentyMM)) return notBlank();
        }
    }
    return bpBlankExit(a);
}
