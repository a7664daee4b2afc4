/*
 * AOshapeTests.cpp - geometric confirmation of signature matches.
 *
 * A match says where a template's reference point lies on a component's
 * contour. Before it may vote it must pass the local polar-angle code around
 * that point and the aspect ratio of the contour turned so that the point
 * lies straight below the centroid. Also here: the outline band test of the
 * Latin and MICR templates and a two-hole axis test.
 *
 * Polar angles are radians around a centre: 0 straight up, growing
 * clockwise on the page. A contour point on the centre has no angle of its
 * own: it keeps the angle of the point before it (the ideal reference angle
 * for the start point), and acos arguments are clamped to [-1, 1], so no
 * NaN reaches a profile, a code or an index.
 */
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

int32_t AOQuantizeProfile(int8_t *q, int32_t m, const double *pRange, int8_t pScale, const double *nRange,
                          int8_t nScale, const KTVector *v) {
    if (v == nullptr || q == nullptr || m == 0 || pRange == nullptr || nRange == nullptr) return KT_PARAERROR;
    const int32_t n = v->iDataNumber;
    if (m < 0 || n < 1 || v->cpBuf == nullptr || v->capacity < int64_t{n} * 8) return KT_PARAERROR;
    const double *s = v->as<double>();
    auto quantize = [&](double x) -> int8_t {
        const double r = x >= 0 ? pScale * x / *pRange + 0.5 : nScale * x / *nRange + 0.5;
        // Out-of-range values saturate; a value without meaning reads 0.
        if (!(r == r)) return 0;
        const double t = std::trunc(r);
        return static_cast<int8_t>(t > 127 ? 127 : t < -128 ? -128 : t);
    };
    if (m == n) {
        for (int32_t i = 0; i < n; ++i) q[i] = quantize(s[i]);
        return KT_SUCCESS;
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
        const double a = s[p % n];
        double b = s[(p + 1) % n];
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
        q[j] = quantize(x);
    }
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
    KTVector profile, work;
    AOInitVector(&profile, nullptr, 0, 0, key, 1);
    AOInitVector(&work, nullptr, 0, 0, key, 1);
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
            int8_t code[64];
            if (AORebaseProfile(&profile, Wrap(s, n), &work) != KT_SUCCESS) return 0;
            if (AOQuantizeProfile(code, 64, &range, 127, &range, 127, &work) != KT_SUCCESS) return 0;
            int64_t e[4] = {};
            for (int32_t b = 0; b < 4; ++b)
                for (int32_t i = 0; i < 16; ++i) {
                    const int64_t diff = int64_t{t->acLocalCode[16 * b + i]} - code[16 * b + i];
                    e[b] += diff * diff;
                }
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
    const uint64_t key = KT_OWN_KEY();
    KTScope scope(kSlot, key);
    double *rotated = nullptr;
    for (int32_t k = -3; k <= 3; ++k) {
        const QXPoint &p = pts[Wrap(int64_t{pos} + k, n)];
        const double dx = p.x - centre[0], dy = p.y - centre[1];
        const double r = std::sqrt(dx * dx + dy * dy);
        if (r == 0) continue;   // a point on the centre gives no direction
        double a = SafeAcos(dy / r) * 180.0 / kPi;
        if (dx > 0) a = 360.0 - a;
        if (KTRotatePoints(kSlot, pts, n, -a, &rotated, key) != KT_SUCCESS) return 0;
        double minY, maxY, minX, maxX;
        if (KTPointsBoundsF64(rotated, n, &minY, &maxY, &minX, &maxX) != KT_SUCCESS) return 0;
        const double W = maxX - minX, H = maxY - minY;
        if (W < 2 || H < 2) continue;
        if (t->nAspectMin * H <= 10000.0 * W && 10000.0 * W <= t->nAspectMax * H) return 1;
    }
    return 0;
}

int32_t AOMatchOutlineBands(const int32_t *x, const int32_t *y, int32_t n, const int32_t (*bands)[22]) {
    if (x == nullptr || y == nullptr || bands == nullptr || n < 1) return 0;
    const int32_t *pxMin = bands[0], *pxMax = bands[1], *pyMin = bands[2], *pyMax = bands[3];
    const int32_t *sxMin = bands[4], *sxMax = bands[5], *syMin = bands[6], *syMax = bands[7];
    const int64_t cx = (pxMin[0] + pxMax[0]) >> 1, cy = (pyMin[0] + pyMax[0]) >> 1;
    // The walk starts at the first of the even points nearest the centre.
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
    if (bestD >= 201) return 0;
    int32_t b = 0;
    for (int32_t k = 0, i = start; k < n; ++k, i = i + 1 == n ? 0 : i + 1) {
        const int32_t px = x[i], py = y[i];
        // Point band 21 is the end marker: it is never entered.
        if (b < 21 && pxMin[b] < px && px < pxMax[b] && pyMin[b] < py && py < pyMax[b]) {
            ++b;
        } else if (!(sxMin[b] <= px && px <= sxMax[b] && syMin[b] <= py && py <= syMax[b])) {
            return 0;
        }
    }
    return b >= 21 ? 1 : 0;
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
