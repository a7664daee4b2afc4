/*
 * AOshapeTests.cpp - geometric confirmation of signature matches.
 *
 * A match says where a template's reference point lies on a component's
 * contour. Before it may vote it must pass the local polar-angle code around
 * that point and the aspect ratio of the contour turned so that the point
 * lies straight below the centroid. The local code is read from the
 * profile rebased as it is sampled, and a shift is given up as soon as its
 * error reaches the template's limit; the turned contour is measured
 * without being stored. Also here: the outline band test of the
 * Latin and MICR templates and a two-hole axis test.
 *
 * Polar angles are radians around a centre: 0 straight up, growing
 * clockwise on the page. A contour point on the centre has no angle of its
 * own: it keeps the angle of the point before it (the ideal reference angle
 * for the start point), and acos arguments are clamped to [-1, 1], so no
 * NaN reaches a profile, a code or an index.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Public.h"
#include "core/QXBlock.h"
#include "orientation/AOLib.h"

namespace {

constexpr int32_t kSlot = KT_SLOT_ORIENTATION;
constexpr double kPi = M_PI;

double SafeAcos(double v) { return std::acos(v < -1.0 ? -1.0 : v > 1.0 ? 1.0 : v); }

int32_t Wrap(int64_t a, int64_t n) { return static_cast<int32_t>(((a % n) + n) % n); }

}  // namespace

int32_t AOPolarAngleProfile(const QXPoint *pts, int32_t n, KTCentroid *c, KTVector *out, int32_t start, int8_t flag,
                            double ref) {
    const double cr = CosDeg(ref), sr = SinDeg(ref);
    if (pts == nullptr || c == nullptr || out == nullptr || n < 0) return KT_PARAERROR;
    if (n == 0) return KT_NOACTION;
    if (start < 0 || start >= n) return KT_PARAERROR;
    if (c->valid == 0) {
        c->scale = 128;
        if (KTPointsCentroid(pts, n, c) != KT_SUCCESS) return KT_PARAERROR;
    }
    if (KTVectorGrow(kSlot, out, int64_t{n} * 8) != KT_SUCCESS) return KT_LOWMEMORY;
    out->iDataNumber = n;
    double *d = out->as<double>();
    const double ideal = flag == 1 ? 0.0 : kPi;
    auto angle = [&](const QXPoint &p, double previous) {
        const double dx = p.x - c->x, dy = p.y - c->y;
        const double r = std::sqrt(dx * dx + dy * dy);
        if (r == 0) return previous;
        double t = SafeAcos(-(cr * dy + sr * dx) / r);
        if (cr * dx < sr * dy) t = 2 * kPi - t;
        return t;
    };
    double prev = angle(pts[start], ideal);
    if (prev >= 7 * kPi / 4) prev -= 2 * kPi;
    d[0] = ideal;
    for (int32_t i = 1; i < n; ++i) {
        const double t = angle(pts[(start + i) % n], prev);
        double step = t - prev;
        if (prev > t + kPi) step += 2 * kPi;
        else if (t > prev + kPi) step -= 2 * kPi;
        d[i] = d[i - 1] + step;
        prev = t;
    }
    return KT_SUCCESS;
}

int32_t AOPolarAngleProfileFixed(const QXPoint *pts, int32_t n, KTCentroid *c, KTVector *out, int32_t start,
                                 int8_t flag, double ref) {
    const int64_t cr = static_cast<int64_t>(128.0 * CosDeg(ref)), sr = static_cast<int64_t>(128.0 * SinDeg(ref));
    if (pts == nullptr || c == nullptr || out == nullptr || n < 0) return KT_PARAERROR;
    if (n == 0) return KT_NOACTION;
    if (start < 0 || start >= n) return KT_PARAERROR;
    if (c->valid == 0) {
        c->scale = 128;
        if (KTPointsCentroid(pts, n, c) != KT_SUCCESS) return KT_PARAERROR;
    }
    if (KTVectorGrow(kSlot, out, int64_t{n} * 4) != KT_SUCCESS) return KT_LOWMEMORY;
    out->iDataNumber = n;
    int32_t *d = out->as<int32_t>();
    const int32_t ideal = flag == 1 ? 0 : 3217;
    auto angle = [&](const QXPoint &p, int32_t previous) -> int32_t {
        const int64_t dx = int64_t{p.x} * c->scale - c->scaledX, dy = int64_t{p.y} * c->scale - c->scaledY;
        const double r = std::sqrt(static_cast<double>(dx * dx + dy * dy));
        if (r == 0) return previous;
        int32_t t = static_cast<int32_t>(1024.0 * SafeAcos(-static_cast<double>(cr * dy + sr * dx) / (128.0 * r)));
        if (cr * dx < sr * dy) t = 6434 - t;
        return t;
    };
    int32_t prev = angle(pts[start], ideal);
    if (prev >= 5628) prev -= 6434;
    d[0] = ideal;
    for (int32_t i = 1; i < n; ++i) {
        const int32_t t = angle(pts[(start + i) % n], prev);
        int32_t step = t - prev;
        if (prev > t + 3217) step += 6434;
        else if (t > prev + 3217) step -= 6434;
        d[i] = d[i - 1] + step;
        prev = t;
    }
    return KT_SUCCESS;
}

int32_t AORebaseProfile(const KTVector *v, int32_t shift, KTVector *out) {
    if (out == nullptr || v == nullptr) return KT_PARAERROR;
    const int32_t n = v->iDataNumber;
    if (n < 0 || (n > 0 && (v->cpBuf == nullptr || v->capacity < int64_t{n} * 8))) return KT_PARAERROR;
    if (n > 0 && (shift < 0 || shift >= n)) return KT_PARAERROR;
    if (KTVectorGrow(kSlot, out, int64_t{n} * 8) != KT_SUCCESS) return KT_LOWMEMORY;
    out->iDataNumber = n;
    if (n == 0) return KT_SUCCESS;
    const double *s = v->as<double>();
    double *d = out->as<double>();
    const double D = s[n - 1] - s[0];
    double W = 0;
    if (D > kPi / 4) W = D < 9 * kPi / 4 ? 2 * kPi : D < 17 * kPi / 4 ? 4 * kPi : 0;
    else if (D < -kPi / 4) W = D > -9 * kPi / 4 ? -2 * kPi : D > -17 * kPi / 4 ? -4 * kPi : 0;
    const double base = s[shift], first = s[0];
    // out may be v itself: read everything before writing.
    QXBlock copy(qxMulSize(static_cast<size_t>(n), sizeof(double)));
    if (copy.get() == nullptr) return KT_LOWMEMORY;
    double *tmp = reinterpret_cast<double *>(copy.get());
    tmp[0] = first;
    for (int32_t j = 1; j <= n - 1 - shift; ++j) tmp[j] = s[shift + j] - base + first;
    for (int32_t i = 0; i < shift; ++i) tmp[n - shift + i] = s[i] - base + first + W;
    memcpy(d, tmp, static_cast<size_t>(n) * sizeof(double));
    return KT_SUCCESS;
}

namespace {

// The quantisation of AOQuantizeProfile over n values read through
// value(i): the profile itself, or a rebased profile computed only where
// the samples fall. Each code goes to emit(j, code), which returns false
// to stop.
template <class Value, class Emit>
void Quantize(int32_t m, const double *pRange, int8_t pScale, const double *nRange, int8_t nScale, int32_t n,
              Value value, Emit emit) {
    auto quantize = [&](double x) -> int8_t {
        const double r = x >= 0 ? pScale * x / *pRange + 0.5 : nScale * x / *nRange + 0.5;
        // Out-of-range values saturate; a value without meaning reads 0.
        if (!(r == r)) return 0;
        const double t = std::trunc(r);
        return static_cast<int8_t>(t > 127 ? 127 : t < -128 ? -128 : t);
    };
    if (m == n) {
        for (int32_t i = 0; i < n; ++i)
            if (!emit(i, quantize(value(i)))) return;
        return;
    }
    const int64_t quot = n / m, rem = n % m;
    int64_t f = 0, p = 0;
    for (int64_t j = 0; j < m; ++j) {
        if (j > 0) {
            f += rem;
            p += quot;
            if (f >= m) {
                f -= m;
                p += 1;
            }
        }
        const double a = value(static_cast<int32_t>(p % n));
        double b = value(static_cast<int32_t>((p + 1) % n));
        int32_t moved = 0;
        if (a - b > 7 * kPi / 4) {
            b += a - b >= 15 * kPi / 4 ? 4 * kPi : 2 * kPi;
            moved = 1;
        } else if (b - a > 7 * kPi / 4) {
            b -= b - a >= 15 * kPi / 4 ? 4 * kPi : 2 * kPi;
            moved = -1;
        }
        double x = (static_cast<double>(m - f) * a + static_cast<double>(f) * b) / static_cast<double>(m);
        if (moved == 1 && x >= 4 * kPi) x -= 4 * kPi;
        if (moved == -1 && x < -4 * kPi) x += 4 * kPi;
        if (!emit(static_cast<int32_t>(j), quantize(x))) return;
    }
}

// The profile v rebased at shift as AORebaseProfile writes it, each value
// computed when Quantize reads it; codes to emit.
template <class Emit>
void QuantizeRebased(int32_t m, const double *range, int8_t scale, const KTVector *v, int32_t shift, Emit emit) {
    const int32_t n = v->iDataNumber;
    const double *s = v->as<double>();
    const double D = s[n - 1] - s[0];
    double W = 0;
    if (D > kPi / 4) W = D < 9 * kPi / 4 ? 2 * kPi : D < 17 * kPi / 4 ? 4 * kPi : 0;
    else if (D < -kPi / 4) W = D > -9 * kPi / 4 ? -2 * kPi : D > -17 * kPi / 4 ? -4 * kPi : 0;
    const double base = s[shift], first = s[0];
    const int32_t tail = n - shift;
    Quantize(
        m, range, scale, range, scale, n,
        [&](int32_t j) {
            if (j == 0) return first;
            if (j < tail) return s[shift + j] - base + first;
            return s[j - tail] - base + first + W;
        },
        emit);
}

}  // namespace

int32_t AOQuantizeProfile(int8_t *q, int32_t m, const double *pRange, int8_t pScale, const double *nRange,
                          int8_t nScale, const KTVector *v) {
    if (v == nullptr || q == nullptr || m == 0 || pRange == nullptr || nRange == nullptr) return KT_PARAERROR;
    const int32_t n = v->iDataNumber;
    if (m < 0 || n < 1 || v->cpBuf == nullptr || v->capacity < int64_t{n} * 8) return KT_PARAERROR;
    const double *s = v->as<double>();
    Quantize(
        m, pRange, pScale, nRange, nScale, n, [s](int32_t i) { return s[i]; },
        [q](int32_t j, int8_t c) {
            q[j] = c;
            return true;
        });
    return KT_SUCCESS;
}

int32_t AOQuantizeRebasedProfile(int8_t *q, int32_t m, const double *range, int8_t scale, const KTVector *v,
                                 int32_t shift) {
    if (v == nullptr || q == nullptr || m <= 0 || range == nullptr) return KT_PARAERROR;
    const int32_t n = v->iDataNumber;
    if (n < 1 || v->cpBuf == nullptr || v->capacity < int64_t{n} * 8 || shift < 0 || shift >= n) return KT_PARAERROR;
    QuantizeRebased(m, range, scale, v, shift, [q](int32_t j, int8_t c) {
        q[j] = c;
        return true;
    });
    return KT_SUCCESS;
}

int32_t AOCheckLocalCode(const QXPoint *pts, int32_t n, KTCentroid *c, int32_t pos, const AOSignatureTemplate *t) {
    if (pts == nullptr || c == nullptr || t == nullptr || n < 1 || pos < 0 || pos >= n) return 0;
    if (c->valid == 0) {
        c->scale = 128;
        if (KTPointsCentroid(pts, n, c) != KT_SUCCESS) return 0;
    }
    const uint64_t key = KT_OWN_KEY();
    KTScope scope(kSlot, key);
    KTVector profile;
    AOInitVector(&profile, nullptr, 0, 0, key, 1);
    const double dx = pts[pos].x - c->x, dy = pts[pos].y - c->y;
    const double range = 4 * kPi;
    for (int32_t attempt = 0; attempt < 3; ++attempt) {
        KTCentroid centre = *c;
        if (attempt > 0) {
            if (dx == 0 && dy == 0) return 0;
            const double sign = attempt == 1 ? -1.0 : 1.0;
            if (std::fabs(dx) >= std::fabs(dy)) {
                centre.x += sign;
                centre.y += sign * dy / dx;
            } else {
                centre.x += sign * dx / dy;
                centre.y += sign;
            }
            centre.scaledX = static_cast<int32_t>(centre.scale * centre.x);
            centre.scaledY = static_cast<int32_t>(centre.scale * centre.y);
        }
        if (AOPolarAngleProfile(pts, n, &centre, &profile, pos, static_cast<int8_t>(t->byUpward), 0) != KT_SUCCESS)
            return 0;
        for (int32_t s = -3; s <= 3; ++s) {
            // The squared differences to the template's code per quarter,
            // from the profile rebased at the shift. The shift fails once
            // their sum reaches the limit: the rest of the code is not read.
            int64_t e[4] = {}, sum = 0;
            int32_t read = 0;
            QuantizeRebased(64, &range, 127, &profile, Wrap(s, n), [&](int32_t j, int8_t code) {
                const int64_t diff = int64_t{t->acLocalCode[j]} - code;
                e[j / 16] += diff * diff;
                sum += diff * diff;
                ++read;
                return sum < t->nLocalLimit;
            });
            if (read < 64) continue;
            int64_t top1 = 0, top2 = 0;
            for (int64_t v : e) {
                if (v > top1) {
                    top2 = top1;
                    top1 = v;
                } else if (v > top2) {
                    top2 = v;
                }
            }
            if (e[0] + e[1] + e[2] + e[3] < t->nLocalLimit && top1 + top2 < t->nLocalLimit / 2) return 1;
        }
    }
    return 0;
}

int32_t AOCheckAspect(const QXPoint *pts, int32_t n, double centre[2], int32_t pos, const AOSignatureTemplate *t) {
    if (pts == nullptr || centre == nullptr || t == nullptr || n < 1 || pos < 0 || pos >= n) return 0;
    if (centre[0] == -1.0 || centre[1] == -1.0) {
        if (ArrayCentroid(pts, n, centre) < 0) return 0;
    }
    for (int32_t k = -3; k <= 3; ++k) {
        const QXPoint &p = pts[Wrap(int64_t{pos} + k, n)];
        const double dx = p.x - centre[0], dy = p.y - centre[1];
        const double r = std::sqrt(dx * dx + dy * dy);
        if (r == 0) continue;   // a point on the centre gives no direction
        double a = SafeAcos(dy / r) * 180.0 / kPi;
        if (dx > 0) a = 360.0 - a;
        // The bounds of the contour turned by -a, each point turned as
        // KTRotatePoints turns it, without storing the turned points.
        const double c = CosDeg(-a), sn = SinDeg(-a);
        double minX = c * pts[0].x - sn * pts[0].y, minY = sn * pts[0].x + c * pts[0].y;
        double maxX = minX, maxY = minY;
        for (int32_t i = 1; i < n; ++i) {
            const double x = pts[i].x, y = pts[i].y;
            const double rx = c * x - sn * y, ry = sn * x + c * y;
            if (ry < minY) minY = ry;
            else if (ry > maxY) maxY = ry;
            if (rx < minX) minX = rx;
            else if (rx > maxX) maxX = rx;
        }
        const double W = maxX - minX, H = maxY - minY;
        if (W < 2 || H < 2) continue;
        if (t->nAspectMin * H <= 10000.0 * W && 10000.0 * W <= t->nAspectMax * H) return 1;
    }
    return 0;
}

int32_t AOOutlineBandStart(const int32_t *x, const int32_t *y, int32_t n, int64_t cx, int64_t cy, int64_t *nearest) {
    if (x == nullptr || y == nullptr || nearest == nullptr || n < 1) return -1;
    // The first of the even points nearest the centre.
    const auto dist = [&](int32_t i) {
        const int64_t ddx = x[i] - cx, ddy = y[i] - cy;
        return ddx * ddx + ddy * ddy;
    };
    int32_t start = 0;
    int64_t bestD = dist(0);
    for (int32_t i = 2; i < n; i += 2) {
        const int64_t d = dist(i);
        if (d < bestD) {
            start = i;
            bestD = d;
        }
    }
    *nearest = bestD;
    return start;
}

int32_t AOOutlineBandStartNear(AOEvenColumns *columns, const int32_t *x, const int32_t *y, int32_t n, int64_t cx,
                               int64_t cy, int64_t *nearest) {
    if (columns == nullptr || x == nullptr || y == nullptr || nearest == nullptr || n < 1) return -1;
    AOEvenColumns &e = *columns;
    if (e.state == 0) {
        e.state = (n + 1) / 2 <= AOEvenColumns::kMaxPoints ? 1 : -1;
        int32_t count[100] = {};
        for (int32_t i = 0; i < n && e.state > 0; i += 2) {
            if (x[i] < 0 || x[i] > 99) e.state = -1;
            else ++count[x[i]];
        }
        if (e.state > 0) {
            e.first[0] = 0;
            for (int32_t c = 0; c < 100; ++c) e.first[c + 1] = e.first[c] + count[c];
            int32_t at[100];
            for (int32_t c = 0; c < 100; ++c) at[c] = e.first[c];
            for (int32_t i = 0; i < n; i += 2) e.order[at[x[i]]++] = i;
        }
    }
    if (e.state < 0) return AOOutlineBandStart(x, y, n, cx, cy, nearest);
    // Squared distances below 201 lie within 14 columns. The columns are
    // read outwards from the centre's, and no further once a column's
    // distance squared passes the nearest found: its points are farther.
    // The point taken (the nearest, the first of equally near ones) does
    // not depend on the order the points are read in.
    int32_t start = -1;
    int64_t bestD = 201;
    auto scan = [&](int64_t c) {
        if (c < 0 || c > 99) return;
        for (int32_t k = e.first[c]; k < e.first[c + 1]; ++k) {
            const int32_t i = e.order[k];
            const int64_t dx = x[i] - cx, dy = y[i] - cy, d = dx * dx + dy * dy;
            // The first of equally near points, as the whole scan takes it.
            if (d < bestD || (d == bestD && start >= 0 && i < start)) {
                start = i;
                bestD = d;
            }
        }
    };
    for (int64_t step = 0; step <= 14 && step * step <= bestD; ++step) {
        scan(cx - step);
        if (step > 0) scan(cx + step);
    }
    *nearest = bestD;
    return start < 0 ? 0 : start;
}

int32_t AOMatchOutlineBandsFrom(const int32_t *x, const int32_t *y, int32_t n, const int32_t (*bands)[22],
                                int32_t start, int64_t nearest) {
    if (x == nullptr || y == nullptr || bands == nullptr || n < 1 || start < 0 || start >= n) return 0;
    if (nearest >= 201) return 0;
    // The bounds of the current band b in locals, loaded again when the
    // walk enters the next point band. Point band 21 is the end marker:
    // it is never entered (its bounds read as empty).
    int32_t b = 0;
    int32_t pxl, pxh, pyl, pyh, sxl, sxh, syl, syh;
    const auto load = [&] {
        const bool last = b >= 21;
        pxl = last ? INT32_MAX : bands[0][b], pxh = bands[1][b], pyl = bands[2][b], pyh = bands[3][b];
        sxl = bands[4][b], sxh = bands[5][b], syl = bands[6][b], syh = bands[7][b];
    };
    load();
    // The outline from start round to the point before it, in two runs.
    const auto walk = [&](int32_t from, int32_t to) {
        for (int32_t i = from; i < to; ++i) {
            const int32_t px = x[i], py = y[i];
            if (pxl < px && px < pxh && pyl < py && py < pyh) {
                ++b;
                load();
            } else if (!(sxl <= px && px <= sxh && syl <= py && py <= syh)) {
                return false;
            }
        }
        return true;
    };
    if (!walk(start, n) || !walk(0, start)) return 0;
    return b >= 21 ? 1 : 0;
}

int32_t AOMatchOutlineBands(const int32_t *x, const int32_t *y, int32_t n, const int32_t (*bands)[22]) {
    if (x == nullptr || y == nullptr || bands == nullptr || n < 1) return 0;
    int64_t nearest = 0;
    const int32_t start =
        AOOutlineBandStart(x, y, n, AOOutlineBandCentreX(bands), AOOutlineBandCentreY(bands), &nearest);
    return AOMatchOutlineBandsFrom(x, y, n, bands, start, nearest);
}

int32_t AOCheckTwoHoleAxis(const KTContour *component, const double v[2], const double p[2]) {
    if (component == nullptr || v == nullptr || p == nullptr || component->holeCount != 2) return 0;
    if (v[0] == 0 && v[1] == 0) return 0;
    double c[2][2];
    for (int32_t h = 0; h < 2; ++h) {
        const KTOutline *o = component->holes[h];
        if (o == nullptr || o->count < 1 || o->count > INT32_MAX ||
            ArrayCentroid(o->points, static_cast<int32_t>(o->count), c[h]) < 0)
            return 0;
    }
    const double ax = c[0][0] - c[1][0], ay = c[0][1] - c[1][1];
    const double L2 = ax * ax + ay * ay, L = std::sqrt(L2);
    if (L == 0) return 0;
    if (std::fabs(ax * v[0] + ay * v[1]) / L < 0.707) return 0;
    for (int32_t h = 0; h < 2; ++h) {
        const double ddx = p[0] - c[h][0], ddy = p[1] - c[h][1];
        if (ddx * ddx + ddy * ddy > L2) return 0;
    }
    return 1;
}
