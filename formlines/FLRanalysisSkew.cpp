/*
 * FLRanalysisSkew.cpp - the skew of an object from its four borders: probe
 * points where each border first meets the object in up to three one-inch
 * sections, a robust line fit per section, the merging of sections whose
 * angles agree, the ranking of the angles found, the angle near the first
 * ranked one at which the object's lines project sharpest, and a profile's
 * extent along a skewed line.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "formlines/FLRLib.h"

namespace {

constexpr double kClose = 0.5;   // degrees
constexpr int64_t kSharpnessPoints = 65536;   // pixels of an object the angle search projects

// Strict comparison of the plain difference: 1.0 and 1.4 are close, while angles exactly 0.5 apart
// are not.
bool Close(double a, double b) { return std::fabs(a - b) < kClose; }

}  // namespace

// The direction picks the border that the scan starts from: 1 goes up from y1, 2 goes down from
// y0, 4 goes left from x1 and 8 goes right from x0. Each scan stops before the opposite limit, so
// a band of a single row or column yields no points. The unnamed fourth parameter is ignored.
int32_t FLRProbeEdgePoints(const uint8_t *data, int32_t stride, int32_t height, int32_t, int32_t x0, int32_t x1,
                           int32_t y0, int32_t y1, uint8_t value, int32_t probes, QXPoint *out, int32_t capacity,
                           int32_t *count, int32_t direction) {
    if (direction != 1 && direction != 2 && direction != 4 && direction != 8) return KT_PARAERROR;
    // Cleared before the remaining checks, so a call that has nothing to probe returns success
    // with zero points rather than a stale count.
    if (count) *count = 0;
    if (data == nullptr || out == nullptr || count == nullptr || x1 < x0 || y1 < y0 || probes < 1) return KT_SUCCESS;
    const bool onColumns = direction == 1 || direction == 2;
    const int64_t range = onColumns ? int64_t{x1} - x0 : int64_t{y1} - y0;
    int64_t N = probes, step;
    // A range shorter than the probe count gets one probe per pixel: range 10 with 16 probes gives
    // 11 probes at step 1. Otherwise the step is rounded down: range 200 gives 200 / 15 = 13, so
    // the last of 16 probes sits 195 from the start.
    if (range < N) {
        N = range + 1;
        step = 1;
    } else {
        step = N > 1 ? range / (N - 1) : 0;
    }
    // The step is already fixed here, so a small capacity drops the probes at the end of the range
    // instead of spreading them wider.
    if (N > capacity) N = capacity;   // never more probes than the output holds
    if (N <= 0) return KT_SUCCESS;
    // Object borders may reach past the image, so coordinates outside count as a miss. The stride
    // serves as the width limit.
    auto pixel = [&](int64_t x, int64_t y) {
        return x >= 0 && y >= 0 && x < stride && y < height && data[y * stride + x] == value;
    };
    for (int64_t k = 0; k < N; ++k) {
        // The coordinate still to be found starts as -1, which marks a probe without a hit until
        // the last loop removes it.
        if (onColumns)
            out[k] = QXPoint{static_cast<int32_t>(x0 + k * step), -1};
        else
            out[k] = QXPoint{-1, static_cast<int32_t>(direction == 8 ? y0 + k * step : y1 - k * step)};
    }
    if (direction == 1 || direction == 2) {
        // All columns advance together, one image row at a time, so memory is read row by row. The
        // test for -1 keeps the first hit of each column, since later rows would otherwise
        // overwrite it.
        for (int64_t y = direction == 1 ? y1 : y0; direction == 1 ? y > y0 : y < y1; y += direction == 1 ? -1 : 1)
            for (int64_t k = 0; k < N; ++k)
                if (out[k].y == -1 && pixel(out[k].x, y)) out[k].y = static_cast<int32_t>(y);
    } else {
        // Here each probe lies within one image row, so it can run to its first hit and stop.
        for (int64_t k = 0; k < N; ++k) {
            for (int64_t x = direction == 8 ? x0 : x1; direction == 8 ? x < x1 : x > x0; x += direction == 8 ? 1 : -1)
                if (pixel(x, out[k].y)) {
                    out[k].x = static_cast<int32_t>(x);
                    break;
                }
        }
    }
    int32_t kept = 0;
    // Compacts in place: kept never passes k, so no unread point is overwritten, and the survivors
    // stay in probe order, which the grouping in FLRFitProbeLine depends on.
    for (int64_t k = 0; k < N; ++k)
        if ((onColumns ? out[k].y : out[k].x) != -1) out[kept++] = out[k];
    *count = kept;
    return KT_SUCCESS;
}

// Robust against one bad stretch of border: from four points on, the line is fitted four times,
// each time without one group of neighbouring points, and the fit of highest quality wins. Fewer
// than two points give -10 and leave the angle untouched.
int32_t FLRFitProbeLine(const QXPoint *points, int32_t n, double *angle, int32_t mode, int64_t *quality) {
    if (n > 64) return KT_PARAERROR;
    if (n < 2 || points == nullptr || angle == nullptr) return -10;
    auto fit = [&](const QXPoint *pts, int32_t m, int64_t &q) {
        double a = 0, b = 0, c = 0;
        q = 0;
        KTLineFit(pts, m, &a, &b, &c, mode, &q);
        double deg = 0;
        KTSlopeAngle(a, b, &deg);
        return deg;
    };
    // Two or three points are too few to leave a group out, so all of them are fitted.
    if (n <= 3) {
        int64_t q;
        *angle = fit(points, n, q);
        if (quality) *quality = q;
        return KT_SUCCESS;
    }
    const int32_t h = n / 2, q4 = n / 4;
    // For 16 points the bounds are 0, 4, 8, 12, 16 and each fit sees 12 points. For 5 they are 0,
    // 1, 2, 3, 5, so the last group takes the remainder and its fit still has 3 points.
    const int32_t bounds[5] = {0, h - q4, h, h + q4, n};
    int64_t bestQ = -1;
    double bestAngle = 0;
    for (int g = 0; g < 4; ++g) {
        QXPoint pts[64];
        int32_t m = 0;
        for (int32_t i = 0; i < n; ++i)
            if (i < bounds[g] || i >= bounds[g + 1]) pts[m++] = points[i];
        int64_t q;
        const double a = fit(pts, m, q);
        if (q >= bestQ) {   // equal qualities: the later group's fit wins
            bestQ = q;
            bestAngle = a;
        }
    }
    *angle = bestAngle;
    if (quality) *quality = bestQ;
    return KT_SUCCESS;
}

namespace {

// A borrowed view of one section's probe points; the caller's arrays must outlive it.
struct Section {
    const QXPoint *points;
    int32_t count;
};

// Fits the concatenated points of the given sections.
bool MergeFit(const Section *const *sections, int n, int32_t mode, double &m, int64_t &q) {
    // Room for three sections of 16 points, the number FLRMeasureEdgeAngles probes. Further points
    // are dropped, which also keeps the total below the limit of 64 in FLRFitProbeLine.
    QXPoint pts[48];
    int32_t k = 0;
    for (int i = 0; i < n; ++i)
        for (int32_t j = 0; j < sections[i]->count && k < 48; ++j) pts[k++] = sections[i]->points[j];
    // FLRFitProbeLine returns early on fewer than two points without writing a quality, so it must
    // hold a value beforehand.
    q = 0;
    return FLRFitProbeLine(pts, k, &m, mode, &q) == KT_SUCCESS;
}

// The two-section rule into out[0..1]; gives the merge quality (-1 when the
// angles are not close).
void MergePair(const Section &s0, double a0, const Section &s1, double a1, int32_t mode, double out[2],
               int64_t &q) {
    // The unmerged angles go in first, so every early return leaves them as the result.
    out[0] = a0;
    out[1] = a1;
    q = -1;
    if (!Close(a0, a1)) return;
    const Section *both[2] = {&s0, &s1};
    double m = 0;
    if (!MergeFit(both, 2, mode, m, q)) return;
    // The joint fit replaces both angles only if it stays close to each. Angles 1.0 and 1.4 with a
    // joint 1.2 become 1.2 twice; with a joint 1.6 they stay, as 1.0 is 0.6 away. The quality of
    // the joint fit is reported in either case.
    if (Close(a0, m) && Close(a1, m)) out[0] = out[1] = m;
}

}  // namespace

// Appends to out at *outCount, so the caller sets the count before the first call and provides
// room for up to three more angles. The point sets p1, p2, p3 belong in turn to the angles from
// first to last.
int32_t FLRMergeSectionAngles(const QXPoint *p1, int32_t c1, const QXPoint *p2, int32_t c2, const QXPoint *p3,
                              int32_t c3, const double *sectionAngles, int32_t first, int32_t last, double *out,
                              int32_t *outCount, int32_t mode, int64_t *quality) {
    if (last < first) return KT_PARAERROR;
    if (last - first >= 3) return KT_INVALIDDATA;
    if (sectionAngles == nullptr || out == nullptr || outCount == nullptr) return KT_PARAERROR;
    const Section s[3] = {{p1, p1 ? c1 : 0}, {p2, p2 ? c2 : 0}, {p3, p3 ? c3 : 0}};
    auto append = [&](double v) { out[(*outCount)++] = v; };
    const int n = last - first + 1;
    if (n == 1) {
        double m = 0;
        int64_t q = 0;
        // A lone section is fitted again from its points instead of reading its angle; if that
        // fails, nothing is appended.
        const Section *one[1] = {&s[0]};
        if (MergeFit(one, 1, mode, m, q)) append(m);
        if (quality) *quality = q;
        return KT_SUCCESS;
    }
    if (n == 2) {
        const double a0 = sectionAngles[first], a1 = sectionAngles[last];
        double r[2];
        int64_t q;
        MergePair(s[0], a0, s[1], a1, mode, r, q);
        if (quality) *quality = q;
        append(r[0]);
        append(r[1]);
        return KT_SUCCESS;
    }
    const double a[3] = {sectionAngles[first], sectionAngles[first + 1], sectionAngles[last]};
    // Closeness does not carry over: with 1.0, 1.4 and 1.8 both neighbouring pairs are close but
    // the outer pair is not. Hence the separate case for two close pairs.
    const bool c01 = Close(a[0], a[1]), c12 = Close(a[1], a[2]), c20 = Close(a[2], a[0]);
    const int closePairs = c01 + c12 + c20;
    if (closePairs == 3) {
        const Section *all[3] = {&s[0], &s[1], &s[2]};
        double m = 0;
        int64_t q = 0;
        MergeFit(all, 3, mode, m, q);
        if (quality) *quality = q;
        // The joint fit must also be close to the single angles. Angles 1.0, 1.1 and 1.4 with a
        // joint 0.8 give 0.8, 0.8, 1.4: the one left over keeps its own value and goes last, so
        // the output need not follow section order.
        int nearM = 0, other = -1;
        for (int i = 0; i < 3; ++i) {
            if (Close(a[i], m))
                ++nearM;
            else
                other = i;
        }
        if (nearM == 3) {
            append(m), append(m), append(m);
        } else if (nearM == 2) {
            append(m), append(m), append(a[other]);
        } else {
            append(a[0]), append(a[1]), append(a[2]);
        }
        return KT_SUCCESS;
    }
    if (closePairs == 2) {
        // The two close pairs in their order of trial.
        int pairs[2][2];
        if (c01 && c12) {
            pairs[0][0] = 0, pairs[0][1] = 1, pairs[1][0] = 1, pairs[1][1] = 2;
        } else if (c12 && c20) {
            pairs[0][0] = 1, pairs[0][1] = 2, pairs[1][0] = 2, pairs[1][1] = 0;
        } else {
            pairs[0][0] = 2, pairs[0][1] = 0, pairs[1][0] = 0, pairs[1][1] = 1;
        }
        double res[2][2];
        int64_t q[2];
        int otherOf[2], shared = -1;
        for (int i = 0; i < 2; ++i) MergePair(s[pairs[i][0]], a[pairs[i][0]], s[pairs[i][1]], a[pairs[i][1]], mode, res[i], q[i]);
        // Two different pairs out of three sections always have exactly one section in common; the
        // other member of each pair is what tells them apart.
        for (int i = 0; i < 3; ++i)
            if ((pairs[0][0] == i || pairs[0][1] == i) && (pairs[1][0] == i || pairs[1][1] == i)) shared = i;
        for (int i = 0; i < 2; ++i) otherOf[i] = pairs[i][0] == shared ? pairs[i][1] : pairs[i][0];
        int win = 0;
        // The better joint fit wins. On equal quality the pair whose unshared section has more
        // points wins, and on a full tie the first pair.
        if (q[1] > q[0] || (q[1] == q[0] && s[otherOf[1]].count > s[otherOf[0]].count)) win = 1;
        if (quality) *quality = q[win];
        // The section indices add up to 3, so the pair 1 and 2 leaves section 0.
        int rest = 3 - pairs[win][0] - pairs[win][1];
        append(res[win][0]);
        append(res[win][1]);
        append(a[rest]);
        return KT_SUCCESS;
    }
    // With one close pair or none the three angles pass through unchanged, and -1 reports that no
    // joint fit was made.
    if (quality) *quality = -1;
    append(a[0]), append(a[1]), append(a[2]);
    return KT_SUCCESS;
}

// Handles the borders in the order bottom, top, right, left, and each adds up to three angles to
// out.
int32_t FLRMeasureEdgeAngles(const uint8_t *data, int32_t stride, int32_t height, int32_t resolution,
                             const flr_s_Object *o, uint8_t value, double *out, int32_t capacityBytes,
                             int32_t *count) {
    // 96 bytes hold 12 doubles: four borders with three sections each.
    if (capacityBytes < 96) return KT_BUFFERTOOSMALL;
    if (count == nullptr || o == nullptr || out == nullptr) return KT_PARAERROR;
    *count = 0;
    const int32_t r = resolution & 0xFFFF;
    // Four millimetres in pixels, 47 at 300 dpi. At that resolution a border of up to 47 pixels is
    // not measured, up to 600 gives one section, up to 900 two, and beyond that three.
    const auto mm4 = static_cast<int32_t>(4 * r / 25.4);
    double slots[3] = {0, 0, 0};
    QXPoint pts[3][16];
    int32_t cnt[3];
    // Sections of [lo, hi] by the extent, as (from, to) pairs.
    auto sections = [&](int32_t lo, int32_t hi, int32_t extent, int32_t sec[3][2]) {
        // The middle section is one inch centred on the border: from 0 to 1200 at 300 dpi it runs
        // from 450 to 750.
        const int32_t mid0 = (lo + hi - r) / 2, mid1 = (lo + hi + r) / 2;
        if (extent > 3 * r) {
            sec[0][0] = lo, sec[0][1] = lo + r, sec[1][0] = mid0, sec[1][1] = mid1, sec[2][0] = hi - r, sec[2][1] = hi;
            return 3;
        }
        if (extent > 2 * r) {
            sec[0][0] = lo, sec[0][1] = lo + r, sec[1][0] = hi - r, sec[1][1] = hi;
            return 2;
        }
        if (extent > mm4) {
            sec[0][0] = lo, sec[0][1] = hi;
            return 1;
        }
        return 0;
    };
    auto border = [&](int32_t nsec, const int32_t sec[3][2], int32_t a0, int32_t a1, int32_t dir, int32_t mode) {
        for (int i = 0; i < nsec; ++i) {
            if (dir == 1 || dir == 2)
                FLRProbeEdgePoints(data, stride, height, r, sec[i][0], sec[i][1], a0, a1, value, 16, pts[i], 16, &cnt[i],
                                   dir);
            else
                FLRProbeEdgePoints(data, stride, height, r, a0, a1, sec[i][0], sec[i][1], value, 16, pts[i], 16, &cnt[i],
                                   dir);
            double ang;
            if (FLRFitProbeLine(pts[i], cnt[i], &ang, mode, nullptr) == KT_SUCCESS) slots[i] = ang;
        }
        // With fewer than three sections the third point set is only a filler, because the merge
        // uses as many sections as the index range 0 to nsec - 1 names.
        if (nsec > 0)
            FLRMergeSectionAngles(pts[0], cnt[0], pts[1], nsec > 1 ? cnt[1] : 0, pts[nsec > 2 ? 2 : 1],
                                  nsec > 2 ? cnt[2] : (nsec > 1 ? cnt[1] : 0), slots, 0, nsec - 1, out, count, mode,
                                  nullptr);
    };
    int32_t sec[3][2];
    int32_t nsec = sections(o->iLeft, o->iRight, o->iWidth, sec);
    // Probing goes at most one inch inward and not past the opposite border, so a gap in the
    // border does not pick up content from deep inside the object.
    const int32_t bTop = o->iBottom - r > o->iTop ? o->iBottom - r : o->iTop;
    const int32_t tBottom = o->iTop + r < o->iBottom ? o->iTop + r : o->iBottom;
    border(nsec, sec, bTop, o->iBottom, 1, 2);
    border(nsec, sec, o->iTop, tBottom, 2, 2);
    nsec = sections(o->iTop, o->iBottom, o->iHeight, sec);
    const int32_t rLeft = o->iRight - r > o->iLeft ? o->iRight - r : o->iLeft;
    const int32_t lRight = o->iLeft + r < o->iRight ? o->iLeft + r : o->iRight;
    border(nsec, sec, rLeft, o->iRight, 4, 1);
    border(nsec, sec, o->iLeft, lRight, 8, 1);
    return KT_SUCCESS;
}

// Turns angles in degrees into distinct values in 1/1000 degree, best supported first. Without
// input it yields the single angle 0, so a successful call gives at least one entry. The output
// needs room for up to FLR_MAX_ANGLES values.
int32_t FLRRankEdgeAngles(const double *angles, int32_t n, int32_t *out, int32_t *count) {
    if (out == nullptr || count == nullptr) return KT_PARAERROR;
    if (angles == nullptr || n <= 0) {
        out[0] = 0;
        *count = 1;
        return KT_SUCCESS;
    }
    if (n > FLR_MAX_ANGLES) n = FLR_MAX_ANGLES;
    // FLRCompareRecord3Keys receives these records by address, so the fields must keep matching
    // what it reads.
    struct Entry {
        int32_t angle, count, sum, largest;
    } e[FLR_MAX_ANGLES];
    int32_t distinct = 0;
    for (int32_t i = 0; i < n; ++i) {
        // Rounding to whole thousandths lets angles that merging made equal fall into one entry:
        // 1.2344 becomes 1234.
        const auto v = static_cast<int32_t>(angles[i] * 1000 + 0.5);
        int32_t j = 0;
        while (j < distinct && e[j].angle != v) ++j;
        if (j < distinct) {
            ++e[j].count;
        } else {
            e[distinct++] = Entry{v, 1, 0, 0};
        }
    }
    for (int32_t i = 0; i < distinct; ++i) {
        int64_t sum = 0;
        int32_t largest = 0;
        for (int32_t j = 0; j < distinct; ++j) {
            if (j == i) continue;
            // Distance modulo a right angle, since perpendicular borders show the same skew: 89000
            // and 1000 differ by 88000, which folds to 2000. The result lies between 0 and 45000.
            auto d = static_cast<int32_t>(std::llabs(int64_t{e[i].angle} - e[j].angle) % 90000);
            if (d >= 45001) d = 90000 - d;
            sum += d;
            if (d > largest) largest = d;
        }
        // Leaving out the largest distance keeps one stray angle from spoiling the others. Of 0,
        // 100 and 30000, the first gets 30100 - 30000 = 100, but the stray one gets 59900 - 30000
        // = 29900.
        e[i].sum = static_cast<int32_t>(sum - largest);
        e[i].largest = largest;
    }
    // Count descending, sum ascending, largest descending; ties keep their order.
    for (int32_t i = 1; i < distinct; ++i)
        for (int32_t j = i; j > 0 && FLRCompareRecord3Keys(&e[j - 1], &e[j]) > 0; --j) std::swap(e[j - 1], e[j]);
    for (int32_t i = 0; i < distinct; ++i) out[i] = e[i].angle;
    *count = distinct;
    return KT_SUCCESS;
}

// Measures the first run of the object's stored projection along the axis, stretches it by the
// skew, and both stores and returns the result. A missing or all-zero profile gives 0.
int32_t FLRSkewCorrectedExtent(flr_s_Object *o, int32_t axis, int32_t angle) {
    if (axis != 1 && axis != 2) return KT_PARAERROR;
    if (o == nullptr) return KT_PARAERROR;
    // Angles near a right angle fold back to the nearer axis: 80000 becomes 10000. The cosine used
    // below therefore stays well away from zero.
    int32_t a = angle % 90000;
    if (a >= 45001) a = 90000 - a;
    const KTVector &v = axis == 1 ? o->sProjectToHorAxis : o->sProjectToVerAxis;
    const int32_t n = v.cpBuf ? v.iDataNumber : 0;
    const int32_t *p = v.as<int32_t>();
    int64_t run = 0;
    int32_t i = 0;
    while (i < n && p[i] == 0) ++i;
    if (i < n) {
        run = 1;
        for (++i; i < n; ++i) {
            if (p[i] != 0) {
                ++run;
            } else if (i + 1 < n && p[i + 1] != 0) {
                // A single empty position is bridged and counts along with the one after it; two
                // in a row end the run. The profile 0 5 5 0 3 0 0 7 gives 4, and the 7 is ignored.
                run += 2;
                ++i;
            } else {
                break;
            }
        }
    }
    // Rounded to the nearest pixel: a run of 100 at 10 degrees gives 101.54, stored as 102.
    const int32_t extent = run == 0 ? 0 : static_cast<int32_t>(static_cast<double>(run) / CosDeg(a / 1000.0) + 0.5);
    (axis == 1 ? o->iSkewedWidth : o->iSkewedHeight) = extent;
    return extent;
}

// Scores trial angles by how tightly the object's pixels gather into rows and columns, from coarse
// to fine. If there is nothing to measure or memory runs out, the given angle comes back as
// passed.
int32_t FLRSharpestAngle(const KTImage *image, const flr_s_Object *o, int32_t angle, uint8_t value) {
    if (image == nullptr || image->data == nullptr || o == nullptr) return angle;
    const int32_t x0 = o->iLeft < 0 ? 0 : o->iLeft, y0 = o->iTop < 0 ? 0 : o->iTop;
    const int32_t x1 = o->iRight < image->width ? o->iRight : image->width - 1;
    const int32_t y1 = o->iBottom < image->height ? o->iBottom : image->height - 1;
    if (x1 < x0 || y1 < y0) return angle;
    const int64_t W = int64_t{x1} - x0 + 1, H = int64_t{y1} - y0 + 1;
    const uint64_t own = KT_OWN_KEY();
    KTScope scope(FLR_SLOT, own);
    // The object's pixels, once, as (x, y) from its corner.
    int64_t n = 0;
    for (int32_t y = y0; y <= y1; ++y) {
        const uint8_t *row = image->data + int64_t{y} * image->bytesPerLine;
        // Here value is a bit mask, whereas FLRProbeEdgePoints compares whole bytes. Counting
        // first gives the sampling interval and the buffer size.
        for (int32_t x = x0; x <= x1; ++x) n += (row[x] & value) != 0;
    }
    if (n == 0) return angle;
    // At most kSharpnessPoints of them, evenly spread in scan order.
    const int64_t every = (n + kSharpnessPoints - 1) / kSharpnessPoints;
    n = (n + every - 1) / every;
    auto *pts = static_cast<int32_t *>(scope.alloc(2 * n * static_cast<int64_t>(sizeof(int32_t)), 0));
    // Row and column counts; a deviation of at most 45 degrees moves an
    // index by at most the other side, either way.
    const int64_t bins = 2 * (W + H) + 2;
    auto *rows = static_cast<int64_t *>(scope.alloc(bins * static_cast<int64_t>(sizeof(int64_t))));
    auto *cols = static_cast<int64_t *>(scope.alloc(bins * static_cast<int64_t>(sizeof(int64_t))));
    if (pts == nullptr || rows == nullptr || cols == nullptr) return angle;
    int64_t k = 0, seen = 0;
    for (int32_t y = y0; y <= y1; ++y) {
        const uint8_t *row = image->data + int64_t{y} * image->bytesPerLine;
        for (int32_t x = x0; x <= x1 && k < 2 * n; ++x)
            if ((row[x] & value) && seen++ % every == 0) pts[k++] = x - x0, pts[k++] = y - y0;
    }
    n = k / 2;
    // The deviation from the nearer axis (1/1000 degree, [-45000, 45000)).
    const int32_t a0 = KTNormaliseAngle(angle);
    // 92000 is taken as 2000 from the 90000 axis, and 178000 as -2000 from 180000.
    const int32_t base = a0 >= 45000 && a0 < 135000 ? 90000 : a0 >= 135000 ? 180000 : 0;
    const int32_t dev0 = a0 - base;
    // Sum of the squared counts of the rows along lines at the deviation and
    // of the columns along lines across them: largest when the rules of both
    // directions fall into the fewest rows and columns.
    int64_t rowPart = 0;   // the rows' share of the last sum
    auto sharpness = [&](int32_t dev) -> int64_t {
        // Fixed point keeps the inner loop in integers: one degree gives 1144, so a point at x =
        // 1000 moves by 17 rows.
        const auto t = static_cast<int64_t>(std::llround(TanDeg(dev / 1000.0) * 65536));   // 1/65536
        std::memset(rows, 0, static_cast<size_t>(bins) * sizeof(int64_t));
        std::memset(cols, 0, static_cast<size_t>(bins) * sizeof(int64_t));
        for (int64_t i = 0; i < 2 * n; i += 2) {
            const int64_t x = pts[i], y = pts[i + 1];
            // The offset W + 1 keeps the index positive: x * t shifts a point by at most W - 1
            // rows, so the lowest index is 2. H + 1 does the same for the columns.
            ++rows[y - ((x * t + 32768) >> 16) + W + 1];
            ++cols[x + ((y * t + 32768) >> 16) + H + 1];
        }
        int64_t sumRows = 0, sumCols = 0;
        // The number of points is the same for every angle, so squaring rewards concentration: 100
        // points in one row score 10000, but split over two rows only 5000.
        for (int64_t i = 0; i < bins; ++i) sumRows += rows[i] * rows[i], sumCols += cols[i] * cols[i];
        rowPart = sumRows;
        return sumRows + sumCols;
    };
    int32_t best = dev0;
    int64_t bestScore = sharpness(dev0);
    // Two degrees either way of the angle and of the page's axes (strokes
    // that cross the rules can lead the border probes far off) in quarter
    // degree steps, then a quarter degree in 0.05 steps, then 0.05 in 0.01.
    for (const int32_t centre : {dev0, 0})
        for (int32_t j = -8; j <= 8; ++j) {
            const int32_t d = centre + j * 250;
            if (d == dev0 || d < -45000 || d >= 45000) continue;
            const int64_t score = sharpness(d);
            // Only a strictly better score replaces the best, so on a tie the starting angle or
            // the earlier candidate stays.
            if (score > bestScore) bestScore = score, best = d;
        }
    for (const int32_t step : {50, 10}) {
        // The centre is fixed for each pass because best may move during it. From 1250 the first
        // pass tries 1000 to 1500; if that finds 1300, the second tries 1250 to 1350.
        const int32_t centre = best;
        for (int32_t j = -5; j <= 5; ++j) {
            const int32_t d = centre + j * step;
            if (j == 0 || d < -45000 || d >= 45000) continue;
            const int64_t score = sharpness(d);
            if (score > bestScore) bestScore = score, best = d;
        }
    }
    if (best == dev0) return a0;
    // The direction of the lines that weigh most: flat when the rows do.
    const int64_t total = sharpness(best);
    const bool flat = 2 * rowPart >= total;
    // The axis is decided anew from the row and column shares, not taken from the input angle: a
    // deviation of -500 with the columns dominating becomes 89500.
    return KTNormaliseAngle(best + (flat ? 0 : 90000));
}
