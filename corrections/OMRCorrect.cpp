/*
 * OMRCorrect.cpp - OMR correction: a scanned OMR form aligned to its
 * template. The registration marks are found in the scan, the four nearest
 * the corners of their bounding box give a perspective transform to the
 * template's corner marks, the template marks a detected mark confirms
 * become grid lines, and the output is rendered cell by cell of that grid.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "corrections/CORLib.h"
#include "toolkit/primitives.h"

// Renders a scan in template geometry by mapping points both ways between the two. OMRCorrectMain
// packs the page and collects its marks in a linked list, which OMRCornerDistances turns into an
// array: slots 0 to 3 are the chosen corners, later slots the distinct marks. OMRMapPoints carries
// these into template space for OMRMatchMarks, then carries the resulting grid back into the scan,
// so each output cell gets a source quadrilateral. Corners run top left, top right, bottom left,
// bottom right, and positions about 15 pixels apart count as the same.
static constexpr const char kLogSource[] = "OMRCorrect";

// Flag 2 collects the marks into points; flag 1 then replaces slots 0 to 3 by the marks nearest
// the bounding box corners. Without flag 2 the array is left untouched and capacity itself is
// returned. The count includes the four reserved slots, so a result of 4 means that no mark was
// found.
int32_t OMRCornerDistances(const OMRMark *marks, OMRSortPoint *points, int32_t capacity, int32_t flags) {
    if (marks == nullptr) return 0;
    if (!(flags & 2)) return capacity;
    for (int32_t i = 0; i < capacity; ++i) points[i] = {-1, -1};
    int32_t np = 4;
    for (const OMRMark *m = marks; m; m = m->next)
        for (const OMRMarkPos *p = m->pos; p; p = p->next) {
            if (np >= capacity) break;
            const int32_t cx = p->cx, cy = p->cy;
            // From slot 4 on the points are kept in rows by y and by x within a row. The first
            // scan passes marks more than 15 above the new one, the second passes marks more than
            // 15 to its left until a lower row begins.
            int32_t k = 4;
            if (np > 4 && points[4].y + 15 < cy) {
                k = 5;
                while (k < np && points[k].y + 15 < cy) ++k;
            }
            while (k < np && points[k].x + 15 < cx && points[k].y <= cy + 14) ++k;
            const OMRSortPoint at = k < np ? points[k] : OMRSortPoint{-1, -1};
            // Only the point at the insertion place is compared. With (100,100) stored, (110,108)
            // stops at that slot, differs by 10 and 8, and is dropped as a duplicate.
            if (!(at.x == -1 && at.y == -1) && std::abs(cx - at.x) <= 15 && std::abs(cy - at.y) <= 15) continue;
            for (int32_t i = np; i > k; --i) points[i] = points[i - 1];
            points[k] = {cx, cy};
            ++np;
            // Slots 0 to 3 hold the leftmost, topmost, rightmost and bottommost marks so far; an x
            // of -1 means the slot is still empty.
            if (points[0].x == -1 || cx < points[0].x) points[0] = {cx, cy};
            if (points[1].x == -1 || cy < points[1].y) points[1] = {cx, cy};
            if (points[2].x == -1 || cx > points[2].x) points[2] = {cx, cy};
            if (points[3].x == -1 || cy > points[3].y) points[3] = {cx, cy};
        }
    if ((flags & 1) && np > 4) {
        // The box is read from the extreme marks before those slots are overwritten with the
        // corner choices below. Its corners are combined coordinates and need not coincide with a
        // mark.
        const long double minX = points[0].x, minY = points[1].y, maxX = points[2].x, maxY = points[3].y;
        const long double cx[4] = {minX, maxX, minX, maxX}, cyy[4] = {minY, minY, maxY, maxY};
        static constexpr const char *kNames[4] = {"distLT", "distRT", "distLB", "distRB"};
        OMRSortPoint best[4];
        long double dist[4];
        for (int c = 0; c < 4; ++c) {
            best[c] = points[4];
            dist[c] = (points[4].x - cx[c]) * (points[4].x - cx[c]) + (points[4].y - cyy[c]) * (points[4].y - cyy[c]);
        }
        for (int32_t i = 5; i < np; ++i)
            for (int c = 0; c < 4; ++c) {
                const long double d =
                    (points[i].x - cx[c]) * (points[i].x - cx[c]) + (points[i].y - cyy[c]) * (points[i].y - cyy[c]);
                // On a tie the earlier mark stays and the tie is only logged. Each corner is
                // searched independently, so one mark can win several corners; OMRCorrectMain
                // checks for that.
                if (d < dist[c]) {
                    dist[c] = d;
                    best[c] = points[i];
                } else if (d == dist[c]) {
                    WriteDebugLog(1, "", "", "%d:[%s:%d] *************** %s ***************n", 0, kLogSource, __LINE__,
                                  kNames[c]);
                }
            }
        for (int c = 0; c < 4; ++c) points[c] = best[c];
    }
    return np;
}

// The transform carries quadrilateral B onto A, so a caller gets the opposite direction by
// swapping the two arguments. A point whose denominator w is zero is given coordinate 0 instead of
// being divided.
int32_t OMRMapPoints(const int32_t *A, const int32_t *B, const double *X, const double *Y, double *outX, double *outY,
                     int32_t n) {
    double c[9];
    SolvePerspectiveTransform(B, A, c);
    for (int32_t i = 0; i < n; ++i) {
        const double w = c[6] * X[i] + c[7] * Y[i] + c[8];
        outX[i] = w != 0 ? (c[0] * X[i] + c[1] * Y[i] + c[2]) / w : 0;
        outY[i] = w != 0 ? (c[3] * X[i] + c[4] * Y[i] + c[5]) / w : 0;
    }
    return 0;
}

namespace {

// Adds a confirmed template position to a sorted list of grid lines.
void AddLine(int32_t *xs, int32_t &c, int32_t v) {
    // Stopping at 499 entries leaves one slot of the 500 for the page edge that OMRMatchMarks
    // appends last.
    if (c >= 499) return;
    if (v + 15 < xs[0]) {
        memmove(xs + 1, xs, static_cast<size_t>(c) * sizeof(int32_t));
        xs[0] = v;
        ++c;
        return;
    }
    // Finds the first line more than 15 beyond v. If the line before it is also more than 15 away,
    // v goes between them; otherwise v belongs to an existing line and is dropped. With 0 and 300
    // stored, 284 is inserted.
    for (int32_t i = 1; i < c; ++i)
        if (v + 15 < xs[i]) {
            if (xs[i - 1] + 15 < v) {
                memmove(xs + i + 1, xs + i, static_cast<size_t>(c - i) * sizeof(int32_t));
                xs[i] = v;
                ++c;
            }
            return;
        }
    // Here v lies near or past the last line. With 300 last, 315 is appended, while 310 moves the
    // line to (300 + 310) >> 1 = 305.
    if (xs[c - 1] + 14 < v)
        xs[c++] = v;
    else
        xs[c - 1] = (xs[c - 1] + v) >> 1;
}

}  // namespace

int32_t OMRMatchMarks(int32_t outWidth, int32_t outHeight, const OMRSortPoint *points, const double *Xp,
                      const double *Yp, int32_t n, OMRSortPoint **ppSort, int32_t *pSortCount, OMRSortPoint **ppGrid,
                      int32_t *pGridCount) {
    if (points == nullptr || ppSort == nullptr || pSortCount == nullptr) return 0;
    WriteDebugLog(1, "", "", "%d:[%s:%d] In - marknum=%d, Transnum=%d\n", 0, kLogSource, __LINE__, *pSortCount,
                  pGridCount ? *pGridCount : 0);
    int32_t xs[500] = {0}, ys[500] = {0}, cx = 1, cy = 1;
    const OMRSortPoint *sort = *ppSort;
    for (int32_t s = 0; sort && s < *pSortCount; ++s) {
        bool matched = false;
        // The difference is truncated before the test, so a mark up to just under 16 pixels away
        // still confirms the template position.
        for (int32_t j = 0; j < n && !matched; ++j)
            matched = std::fabs(std::trunc(Xp[j] - sort[s].x)) <= 15 && std::fabs(std::trunc(Yp[j] - sort[s].y)) <= 15;
        if (!matched) continue;
        AddLine(xs, cx, sort[s].x);
        AddLine(ys, cy, sort[s].y);
    }
    xs[cx++] = outWidth;
    ys[cy++] = outHeight;
    // Both lists start with one entry and gain the page edge, so without any confirmed mark the
    // grid still has 2 x 2 = 4 nodes: a single cell.
    const int32_t count = cx * cy;
    auto *grid = static_cast<OMRSortPoint *>(
        AllocateMemory(*ppGrid, static_cast<size_t>(count) * sizeof(OMRSortPoint), QXMEM_ZERO));
    // A result of 0 leaves the caller's grid pointer and count as they were; OMRCorrectMain treats
    // it as having no grid.
    if (grid == nullptr) return 0;
    *ppGrid = grid;
    for (int32_t r = 0; r < cy; ++r)
        for (int32_t q = 0; q < cx; ++q) grid[r * cx + q] = {xs[q], ys[r]};
    *pGridCount = count;
    WriteDebugLog(1, "", "", "%d:[%s:%d] out - match marknum=%d, match count=%d\n", 0, kLogSource, __LINE__, *pSortCount,
                  count);
    return count;
}

int64_t OMRCorrectMain(const uint8_t *src, int32_t resolution, int32_t direction, int32_t pixel, int32_t line,
                       int32_t bytesPerLine, uint8_t **ppOut, uint32_t *pOutWidth, uint32_t *pOutHeight,
                       const char *templatePath, int64_t *pStatus) {
    WriteDebugLog(1, "", "", "%d:[%s:%d] In \n", 0, kLogSource, __LINE__);
    WriteDebugLog(1, "", "", "%d:[%s:%d] direction:%d, pixel:%d, line:%d, bytesperline:%d\n", 0, kLogSource, __LINE__,
                  direction, pixel, line, bytesPerLine);
    auto result = [&](int64_t msg, int64_t status) {
        if (pStatus) *pStatus = status;
        return msg;
    };
    if (bytesPerLine < pixel || pixel <= 0 || line <= 0) return result(ERR_NOTSUPPORT, ERR_BADVALUE);
    if (pStatus) *pStatus = 0;
    int32_t outW = 0, outH = 0, sortCount = 0, minNumber = 0;
    OMRSortPoint *sort = nullptr;
    const int64_t r = OMRReadTemplate(templatePath, &outW, &outH, nullptr, nullptr, nullptr, nullptr, &sort, &sortCount,
                                      &minNumber);
    if (r == ERR_NOFILE) return result(ERR_NOFILE, QS_NOTEMPLATE);
    if (r == ERR_LOWMEMORY) return result(ERR_LOWMEMORY, QS_LOWMEMORY);
    if (r != 0) return result(-1, 0);
    // Frees the template marks, the grid and the mark list on every return below. The output block
    // is not held here because it passes to the caller on success, so each failing path frees it
    // by hand.
    struct Holder {
        OMRSortPoint *sort = nullptr, *grid = nullptr;
        OMRMark collector{};
        ~Holder() {
            FreeMemory(sort);
            FreeMemory(grid);
            OMRMarkPos *p = collector.pos;
            while (p) {
                OMRMarkPos *n = p->next;
                free(p);
                p = n;
            }
        }
    } h;
    h.sort = sort;
    const OMRSortPoint c0 = sortCount > 0 ? sort[0] : OMRSortPoint{0, 0}, c1 = sortCount > 1 ? sort[1] : OMRSortPoint{0, 0},
                       c2 = sortCount > 2 ? sort[2] : OMRSortPoint{0, 0}, c3 = sortCount > 3 ? sort[3] : OMRSortPoint{0, 0};
    // Rejects corners that give the template quadrilateral a side without extent. With two or
    // fewer template marks c2 and c3 are both (0,0), so this test also stops those templates.
    if (c0.x == c1.x || c2.x == c3.x || c0.y == c2.y || c1.y == c3.y) return result(ERR_NOTSUPPORT, QS_NORESULT);
    // A template whose full size names no image cannot be rendered.
    if (outW < 1 || outH < 1) return result(ERR_BADVALUE, QS_ILLEGALDATA);
    // The size is stored before any rendering, so it can be set even when a later step fails.
    if (pOutWidth) *pOutWidth = static_cast<uint32_t>(outW);
    if (pOutHeight) *pOutHeight = static_cast<uint32_t>(outH);

    // The page with packed rows of 1 (gray) or 3 (colour) bytes a pixel.
    const int32_t b = std::max(1, bytesPerLine / pixel);
    const int32_t bpp = b >= 3 ? 3 : 1;
    QXBlock packed(qxMulSize(static_cast<size_t>(pixel) * static_cast<size_t>(bpp), static_cast<size_t>(line)));
    const auto outSize = qxMulSize(static_cast<size_t>(outW), static_cast<size_t>(outH), static_cast<size_t>(bpp));
    QXBlock work(qxMulSize(static_cast<size_t>(pixel), static_cast<size_t>(line)));
    // The labelling pass needs one guard column on each side of the row, hence the two extra
    // entries.
    QXBlock rows(qxMulSize(static_cast<size_t>(pixel) + 2, sizeof(int32_t)));
    QXBlock comps(qxMulSize(static_cast<size_t>(pixel) * static_cast<size_t>(line) / 8 + 1, sizeof(OMRComponent)));
    // The block is requested zeroed because cells skip pixels whose source point falls outside the
    // scan.
    uint8_t *out = outSize && *outSize <= QX_MAX_BLOCK ? static_cast<uint8_t *>(AllocateMemory(nullptr, *outSize, QXMEM_ZERO))
                                                       : nullptr;
    if (!packed.ok() || !work.ok() || !rows.ok() || !comps.ok() || out == nullptr) {
        FreeMemory(out);
        return result(ERR_LOWMEMORY, QS_LOWMEMORY);
    }
    for (int32_t y = 0; y < line; ++y) {
        const uint8_t *s = src + static_cast<size_t>(y) * static_cast<size_t>(bytesPerLine);
        uint8_t *d = packed.get() + static_cast<size_t>(y) * static_cast<size_t>(pixel) * static_cast<size_t>(bpp);
        for (int32_t x = 0; x < pixel; ++x)
            for (int32_t c = 0; c < bpp; ++c) d[x * bpp + c] = s[static_cast<size_t>(x) * static_cast<size_t>(b) + static_cast<size_t>(c)];
    }
    h.collector = OMRMark{0, 0, pixel, line, nullptr, nullptr};
    const int32_t half = resolution >= 201 ? 1 : 0;
    int32_t w2 = 0, h2 = 0, threshold = 128;
    OMRPrepareGray(packed.get(), pixel, line, pixel * bpp, bpp, 0, half, work.get(), &w2, &h2, &threshold);
    // The returned count covers empty records too, so it is never below the number of marks
    // listed, and m + 4 slots hold them all beside the four corners.
    const int32_t m = OMRDetectMarks(work.get(), rows.get<int32_t>(), comps.get<OMRComponent>(), w2, h2, threshold, half,
                                     &h.collector, nullptr, nullptr, minNumber);
    QXBlock pts(qxMulSize(static_cast<size_t>(m) + 4, sizeof(OMRSortPoint)));
    if (!pts.ok()) {
        FreeMemory(out);
        return result(ERR_LOWMEMORY, QS_LOWMEMORY);
    }
    OMRSortPoint *points = pts.get<OMRSortPoint>();
    const int32_t np = OMRCornerDistances(&h.collector, points, m + 4, 3);
    // Fewer than four distinct corner marks make the transform singular.
    bool distinct = np > 4;
    for (int a = 0; a < 4 && distinct; ++a)
        for (int c = a + 1; c < 4; ++c)
            if (points[a].x == points[c].x && points[a].y == points[c].y) distinct = false;
    const size_t coords = static_cast<size_t>(std::max(np + 8, sortCount));
    QXBlock co(qxMulSize(coords, 4 * sizeof(double)));
    if (!co.ok()) {
        FreeMemory(out);
        return result(ERR_LOWMEMORY, QS_LOWMEMORY);
    }
    int32_t k = 0, gridCount = 0;
    if (distinct) {
        double *X = co.get<double>(), *Y = X + coords, *Xp = Y + coords, *Yp = Xp + coords;
        for (int32_t i = 0; i < np; ++i) X[i] = points[i].x, Y[i] = points[i].y;
        int32_t A[8] = {c0.x, c0.y, c1.x, c1.y, c2.x, c2.y, c3.x, c3.y}, B[8];
        for (int i = 0; i < 4; ++i) B[2 * i] = points[i].x, B[2 * i + 1] = points[i].y;
        // Scan points go to template space here; the later call with A and B exchanged takes grid
        // nodes back to the scan.
        OMRMapPoints(A, B, X, Y, Xp, Yp, np);
        k = OMRMatchMarks(outW, outH, points, Xp, Yp, np, &h.sort, &sortCount, &h.grid, &gridCount);
        if (k >= 4) {
            QXBlock gco(qxMulSize(static_cast<size_t>(gridCount), 4 * sizeof(double)));
            if (!gco.ok()) {
                FreeMemory(out);
                return result(ERR_LOWMEMORY, QS_LOWMEMORY);
            }
            const size_t g = static_cast<size_t>(gridCount);
            double *GX = gco.get<double>(), *GY = GX + g, *GXp = GY + g, *GYp = GXp + g;
            for (size_t i = 0; i < g; ++i) GX[i] = h.grid[i].x, GY[i] = h.grid[i].y;
            OMRMapPoints(B, A, GX, GY, GXp, GYp, gridCount);
            const int32_t mode = bpp == 1 ? QX_MODE_GRAY : QX_MODE_RGB;
            int32_t cols = gridCount;
            for (int32_t i = 1; i < gridCount; ++i)
                if (h.grid[i].y > h.grid[i - 1].y + 15) {
                    cols = i;
                    break;
                }
            for (int32_t j = 0; j + 1 < cols; ++j)
                for (int32_t i = cols + j; i + 1 < gridCount; i += cols) {
                    const int32_t corner[4] = {i - cols, i - cols + 1, i, i + 1};
                    int32_t S[8], D[8];
                    for (int q = 0; q < 4; ++q) {
                        // Neighbouring cells truncate the same shared node, so their source
                        // quadrilaterals meet at identical corners.
                        S[2 * q] = static_cast<int32_t>(GXp[corner[q]]);
                        S[2 * q + 1] = static_cast<int32_t>(GYp[corner[q]]);
                        D[2 * q] = h.grid[corner[q]].x;
                        D[2 * q + 1] = h.grid[corner[q]].y;
                    }
                    OMRWarpCell(packed.get(), pixel, line, mode, S, D, &out, outW, outH);
                }
        }
    }
    if (!distinct || k < 4) {
        FreeMemory(out);
        if (ppOut) *ppOut = nullptr;
        return result(ERR_NODATA, QS_BADSETTING);
    }
    *ppOut = out;
    WriteDebugLog(1, "", "", "%d:[%s:%d] out\n", 0, kLogSource, __LINE__);
    return result(0, 0);
}
