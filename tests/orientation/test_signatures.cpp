// Contour signatures and their comparison, and the geometric tests that
// confirm a match: polar-angle profiles, local codes, aspect, outline bands
// and the two-hole axis; hostile outlines (no points, points on the centre,
// zig-zags) on the same paths.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/Public.h"
#include "orientation/AOLib.h"
#include "toolkit/toolkit.h"

namespace {

constexpr uint64_t kKey = 0x7a7a02;

struct ScopeGuard {
    ~ScopeGuard() { KTFreeScope(KT_SLOT_ORIENTATION, kKey); }
};

// A clockwise (on the page, y down) star-ish outline of n points around (50, 50),
// starting straight above the centre.
std::vector<QXPoint> Outline(int n, double wobble = 6.0, int lobes = 3) {
    std::vector<QXPoint> p(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        const double r = 30 + wobble * std::sin(lobes * a) + 3 * std::cos(2 * a);
        p[static_cast<size_t>(i)] = QXPoint{static_cast<int32_t>(std::lround(50 + r * std::sin(a))),
                                            static_cast<int32_t>(std::lround(50 - r * std::cos(a)))};
    }
    return p;
}

AOSignatureTemplate Record(const std::vector<QXPoint> &pts) {
    AOSignatureWork w;
    AOSignatureWorkInit(&w, kKey);
    AOSignatureTemplate rec{};
    EXPECT_EQ(AOComputeSignature(pts.data(), static_cast<int32_t>(pts.size()), &w, &rec), 0);
    return rec;
}

TEST(Signatures, NearestTemplatesL1) {
    AOSignatureTemplate c{}, t[5]{};
    const int32_t d[5] = {7, 3, 7, 1, 3};
    for (int i = 0; i < 5; ++i) t[i].anFourier[3] = d[i];
    AOCandidatePair pairs[3] = {{-7, 0}, {0, 0}, {0, 0}};
    int32_t n = -1;
    EXPECT_EQ(AONearestTemplatesL1(t, 5, &c, pairs, 3, &n), 3);
    ASSERT_EQ(n, 3);
    const AOCandidatePair want[3] = {{3, 1}, {1, 3}, {4, 3}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pairs[i].index, want[i].index);
        EXPECT_EQ(pairs[i].distance, want[i].distance);
    }
    // No templates: the index already in the first pair.
    pairs[0].index = 42;
    EXPECT_EQ(AONearestTemplatesL1(t, 0, &c, pairs, 3, &n), 42);
    EXPECT_EQ(n, 0);
}

TEST(Signatures, ShiftAlongTheContourKeepsTheMagnitudes) {
    ScopeGuard guard;
    const auto pts = Outline(256);
    // Starting 10 points earlier: component sample i + 5 is template sample i.
    std::vector<QXPoint> moved(pts.end() - 10, pts.end());
    moved.insert(moved.end(), pts.begin(), pts.end() - 10);
    const AOSignatureTemplate t = Record(pts), c = Record(moved);
    EXPECT_EQ(t.anFourier[0], 10000);
    int peak = 0;
    for (uint8_t v : t.abySignature) peak = std::max(peak, int{v});
    EXPECT_EQ(peak, 128);
    for (int k = 1; k < 16; ++k) EXPECT_NEAR(t.anFourier[k], c.anFourier[k], 2) << k;
    EXPECT_EQ(AOBestCyclicShift(&t, &c), 5);
    EXPECT_EQ(AOBestCyclicShift(&t, &t), 0);
    AOSignatureTemplate zero{};
    EXPECT_EQ(AOBestCyclicShift(&zero, &zero), 0);
}

// The SSE2 shift equals the scalar one, and qxCpuUseVectors(false) sends
// AOBestCyclicShift to the scalar path: random signatures up to 255 (the
// largest 16-bit products and sums), flat ones where every shift ties (the
// first wins), and one peak placed at each end of the doubled signature.
TEST(Signatures, CyclicShiftKernelMatchesScalar) {
    std::mt19937 rng(128);
    for (int round = 0; round < 40; ++round) {
        AOSignatureTemplate t{}, c{};
        for (int i = 0; i < 128; ++i) {
            t.abySignature[i] = static_cast<uint8_t>(round < 10 ? 255 - rng() % 8 : rng() % 256);
            c.abySignature[i] = static_cast<uint8_t>(round < 10 ? 255 - rng() % 8 : rng() % 256);
        }
        if (round == 0) std::fill(std::begin(c.abySignature), std::end(c.abySignature), 200);
        if (round == 1 || round == 2) {
            std::fill(std::begin(t.abySignature), std::end(t.abySignature), 0);
            std::fill(std::begin(c.abySignature), std::end(c.abySignature), 0);
            t.abySignature[0] = 255;
            c.abySignature[round == 1 ? 127 : 1] = 255;
        }
        const int32_t ref = AOBestCyclicShiftScalar(&t, &c);
        EXPECT_EQ(AOBestCyclicShiftSse2(&t, &c), ref) << "round " << round;
        qxCpuUseVectors(false);
        EXPECT_EQ(AOBestCyclicShift(&t, &c), ref) << "round " << round;
        qxCpuUseVectors(true);
        if (round == 0) EXPECT_EQ(ref, 0);
        if (round == 1) EXPECT_EQ(ref, 127);
        if (round == 2) EXPECT_EQ(ref, 1);
    }
}

TEST(Signatures, ProjectionDistance) {
    AOSignatureTemplate t[3]{}, c{};
    for (int k = 0; k < 16; ++k) {
        c.anFourier[k] = 100 + k;
        t[0].anFourier[k] = 300 - k;
        t[1].anFourier[k] = 2 * (100 + k);   // parallel to c
        t[2].anFourier[k] = 2 * (100 + k);
    }
    for (auto &r : t) {
        r.dFourierNormSq = 0;
        for (int v : r.anFourier) r.dFourierNormSq += double(v) * v;
    }
    AOProjectionResult res{};
    EXPECT_EQ(AOBestProjectionTemplate(t, 3, &c, &res), 1);   // the earlier of two ties
    EXPECT_NEAR(res.distance, 0.0, 1e-6);
    EXPECT_EQ(AOBestProjectionTemplate(t, 0, &c, &res), -1);
    EXPECT_EQ(res.distance, 1e11);
    AOSignatureTemplate zero{};
    EXPECT_EQ(AOBestProjectionTemplate(t, 3, &zero, &res), -1);
}

TEST(Signatures, RefineContourPosition) {
    ScopeGuard guard;
    AOSignatureTemplate t{};
    for (int i = 0; i < 128; ++i) t.abySignature[i] = static_cast<uint8_t>(i < 64 ? 60 + i : 188 - i);
    struct Case {
        int n, estimate;
        std::vector<int> allowed;
    } cases[] = {{127, 40, {40}}, {200, 40, {39, 40}}, {256, 40, {38, 39, 40, 41}}, {256, 0, {254, 255, 0, 1}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        std::vector<double> d(static_cast<size_t>(c.n));
        for (int i = 0; i < c.n; ++i) d[static_cast<size_t>(i)] = 60 + (i * 37) % 50;
        KTVectorF64 v;
        v.cpBuf = d.data();
        v.capacity = c.n * 8;
        v.iDataNumber = c.n;
        const int32_t got = AORefineContourPosition(&v, &t, c.estimate);
        EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), got), c.allowed.end()) << got;
        std::vector<int32_t> di(d.begin(), d.end());
        KTVectorI32 vi;
        vi.cpBuf = di.data();
        vi.capacity = c.n * 4;
        vi.iDataNumber = c.n;
        EXPECT_EQ(AORefineContourPositionI32(&vi, &t, c.estimate), got);
    }
}

TEST(Signatures, FixedPointTransforms) {
    ScopeGuard guard;
    std::vector<int32_t> samples(128, 1);
    KTVector in, out;
    AOInitVector(&out, nullptr, 0, 0, kKey, 1);
    AOInitVector(&in, samples.data(), 128 * 4, 64, 0, 0);
    EXPECT_EQ(AOFFT128Fixed(&in, &out), KT_INVALIDDATA);
    EXPECT_EQ(out.cpBuf, nullptr);
    EXPECT_EQ(out.iDataNumber, 0);
    in.iDataNumber = 128;
    ASSERT_EQ(AOFFT128Fixed(&in, &out), 0);
    ASSERT_EQ(out.iDataNumber, 256);
    const int32_t *o = out.as<int32_t>();
    EXPECT_EQ(o[0], 11 * 128);
    for (int k = 1; k < 128; ++k) {
        EXPECT_EQ(o[2 * k], 0) << k;
        EXPECT_EQ(o[2 * k + 1], 0) << k;
    }
    EXPECT_EQ(AOFFT128Fixed(nullptr, &out), KT_PARAERROR);

    std::vector<int32_t> harmonics(32, 0);
    harmonics[0] = 30000;      // harmonic 0: magnitude 30000, divisor 3
    harmonics[2] = 300;
    harmonics[3] = 400;        // harmonic 1: 500
    KTVector s, m;
    AOInitVector(&s, harmonics.data(), 32 * 4, 32, 0, 0);
    AOInitVector(&m, nullptr, 0, 0, kKey, 1);
    ASSERT_EQ(AOSpectrumMagnitudeFixed(&s, &m), 0);
    EXPECT_EQ(m.as<int32_t>()[0], 10000);
    EXPECT_EQ(m.as<int32_t>()[1], 166);
    harmonics[0] = 9999;       // no divisor: the rest reads 0
    ASSERT_EQ(AOSpectrumMagnitudeFixed(&s, &m), 0);
    EXPECT_EQ(m.as<int32_t>()[1], 0);
    s.iDataNumber = 8;
    EXPECT_EQ(AOSpectrumMagnitudeFixed(&s, &m), KT_PARAERROR);
}

TEST(ShapeTests, ProfileGrowsOneTurnAndRebasesContinuously) {
    ScopeGuard guard;
    const auto pts = Outline(200, 3.0);
    const int32_t n = static_cast<int32_t>(pts.size());
    KTCentroid c;
    KTVector prof, reb;
    AOInitVector(&prof, nullptr, 0, 0, kKey, 1);
    AOInitVector(&reb, nullptr, 0, 0, kKey, 1);
    ASSERT_EQ(AOPolarAngleProfile(pts.data(), n, &c, &prof, 0, 1, 0), 0);
    const double *p = prof.as<double>();
    EXPECT_EQ(p[0], 0.0);
    EXPECT_NEAR(p[n - 1] - p[0], 2 * M_PI, 0.1);
    for (int32_t shift : {0, 1, 57, 199}) {
        ASSERT_EQ(AORebaseProfile(&prof, shift, &reb), 0);
        const double *r = reb.as<double>();
        EXPECT_EQ(r[0], p[0]);
        for (int32_t i = 1; i < n; ++i) EXPECT_LT(std::fabs(r[i] - r[i - 1]), 0.2) << shift << " " << i;
    }
    EXPECT_EQ(AORebaseProfile(&prof, n, &reb), KT_PARAERROR);
    // Fixed point: the same walk in 1/1024 radian.
    KTCentroid cf;
    KTVector fixed;
    AOInitVector(&fixed, nullptr, 0, 0, kKey, 1);
    ASSERT_EQ(AOPolarAngleProfileFixed(pts.data(), n, &cf, &fixed, 0, 0, 0), 0);
    EXPECT_EQ(fixed.as<int32_t>()[0], 3217);
    EXPECT_NEAR(fixed.as<int32_t>()[n - 1] - 3217, 6434, 120);
    // Errors: no points, a start outside the contour.
    EXPECT_EQ(AOPolarAngleProfile(pts.data(), 0, &c, &prof, 0, 1, 0), KT_NOACTION);
    EXPECT_EQ(AOPolarAngleProfile(pts.data(), -1, &c, &prof, 0, 1, 0), KT_PARAERROR);
    EXPECT_EQ(AOPolarAngleProfile(pts.data(), n, &c, &prof, n, 1, 0), KT_PARAERROR);
}

TEST(ShapeTests, QuantizeProfile) {
    std::vector<double> v(100, M_PI);
    KTVector in;
    AOInitVector(&in, v.data(), 800, 100, 0, 0);
    const double range = 4 * M_PI;
    for (int32_t m : {100, 64, 150}) {
        std::vector<int8_t> q(static_cast<size_t>(m), 0);
        ASSERT_EQ(AOQuantizeProfile(q.data(), m, &range, 127, &range, 127, &in), 0);
        for (int8_t x : q) EXPECT_EQ(x, 32) << m;
    }
    // Values far outside the range saturate instead of wrapping.
    v.assign(100, 1e6);
    int8_t q[64];
    ASSERT_EQ(AOQuantizeProfile(q, 64, &range, 127, &range, 127, &in), 0);
    EXPECT_EQ(q[10], 127);
    v.assign(100, -1e6);
    ASSERT_EQ(AOQuantizeProfile(q, 64, &range, 127, &range, 127, &in), 0);
    EXPECT_EQ(q[10], -128);
    EXPECT_EQ(AOQuantizeProfile(q, 0, &range, 127, &range, 127, &in), KT_PARAERROR);
}

TEST(ShapeTests, LocalCodeAndAspect) {
    ScopeGuard guard;
    const auto pts = Outline(160);
    const int32_t n = static_cast<int32_t>(pts.size());
    AOSignatureTemplate open{};
    open.nLocalLimit = 10000000;
    open.byUpward = 1;
    open.nAspectMin = 0;
    open.nAspectMax = INT32_MAX;
    KTCentroid c;
    EXPECT_EQ(AOCheckLocalCode(pts.data(), n, &c, 0, &open), 1);
    // The code of the contour itself passes a tight limit; a shifted code does not.
    AOSignatureTemplate own = open;
    {
        KTCentroid cc;
        KTVector prof, reb;
        AOInitVector(&prof, nullptr, 0, 0, kKey, 1);
        AOInitVector(&reb, nullptr, 0, 0, kKey, 1);
        ASSERT_EQ(AOPolarAngleProfile(pts.data(), n, &cc, &prof, 0, 1, 0), 0);
        ASSERT_EQ(AORebaseProfile(&prof, 0, &reb), 0);
        const double range = 4 * M_PI;
        ASSERT_EQ(AOQuantizeProfile(own.acLocalCode, 64, &range, 127, &range, 127, &reb), 0);
    }
    own.nLocalLimit = 10;
    EXPECT_EQ(AOCheckLocalCode(pts.data(), n, &c, 0, &own), 1);
    AOSignatureTemplate off = own;
    for (auto &v : off.acLocalCode) v = static_cast<int8_t>(v + 20);
    EXPECT_EQ(AOCheckLocalCode(pts.data(), n, &c, 0, &off), 0);

    double centre[2] = {-1.0, -1.0};
    EXPECT_EQ(AOCheckAspect(pts.data(), n, centre, 0, &open), 1);
    EXPECT_NEAR(centre[0], 50, 2);
    AOSignatureTemplate narrow = open;
    narrow.nAspectMin = 30000;   // three times wider than high: not this round outline
    narrow.nAspectMax = 40000;
    centre[0] = centre[1] = -1.0;
    EXPECT_EQ(AOCheckAspect(pts.data(), n, centre, 0, &narrow), 0);
    // A straight line fails for every offset.
    std::vector<QXPoint> line;
    for (int i = 0; i < 40; ++i) line.push_back(QXPoint{10 + i, 10});
    centre[0] = centre[1] = -1.0;
    EXPECT_EQ(AOCheckAspect(line.data(), 40, centre, 5, &open), 0);
}

TEST(ShapeTests, HostileOutlines) {
    ScopeGuard guard;
    AOSignatureTemplate open{};
    open.nLocalLimit = 10000000;
    open.nAspectMax = INT32_MAX;
    // Every point on one pixel: the matched point is the centroid.
    std::vector<QXPoint> dot(40, QXPoint{7, 7});
    KTCentroid c;
    AOSignatureTemplate strict = open;
    strict.nLocalLimit = 0;
    EXPECT_EQ(AOCheckLocalCode(dot.data(), 40, &c, 3, &strict), 0);
    double centre[2] = {-1.0, -1.0};
    EXPECT_EQ(AOCheckAspect(dot.data(), 40, centre, 3, &open), 0);
    KTVector prof;
    AOInitVector(&prof, nullptr, 0, 0, kKey, 1);
    KTCentroid c2;
    ASSERT_EQ(AOPolarAngleProfile(dot.data(), 40, &c2, &prof, 0, 0, 0), 0);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(prof.as<double>()[i], M_PI);
    // A thousand zig-zag points through the centre line.
    std::vector<QXPoint> zz;
    for (int i = 0; i < 1000; ++i) zz.push_back(QXPoint{i % 2 ? 20 : -20, i - 500});
    KTCentroid c3;
    EXPECT_EQ(AOPolarAngleProfile(zz.data(), 1000, &c3, &prof, 500, 1, 0), 0);
    for (int i = 0; i < 1000; ++i) EXPECT_TRUE(std::isfinite(prof.as<double>()[i]));
    KTCentroid c4;
    (void)AOCheckLocalCode(zz.data(), 1000, &c4, 500, &open);
    centre[0] = centre[1] = -1.0;
    (void)AOCheckAspect(zz.data(), 1000, centre, 999, &open);
    // No points and out-of-range positions fail without reading.
    EXPECT_EQ(AOCheckLocalCode(zz.data(), 0, &c4, 0, &open), 0);
    EXPECT_EQ(AOCheckAspect(zz.data(), 1000, centre, 1000, &open), 0);
    AOSignatureWork w;
    AOSignatureWorkInit(&w, kKey);
    AOSignatureTemplate rec{};
    EXPECT_NE(AOComputeSignature(zz.data(), 0, &w, &rec), 0);
    EXPECT_NE(AOComputeSignature(dot.data(), 40, &w, &rec), 0);   // all distances 0: flat
}

TEST(ShapeTests, OutlineBands) {
    // Bands along the x axis: point band b is the box around (4b + 2, 50).
    int32_t bands[8][22];
    for (int b = 0; b < 22; ++b) {
        bands[0][b] = 4 * b;
        bands[1][b] = 4 * b + 4;
        bands[2][b] = 45;
        bands[3][b] = 55;
        bands[4][b] = 0;
        bands[5][b] = 99;
        bands[6][b] = 40;
        bands[7][b] = 60;
    }
    bands[0][21] = bands[1][21] = 200;   // the end marker
    std::vector<int32_t> x, y;
    for (int i = 0; i < 44; ++i) {
        x.push_back(i * 2 + 1);
        y.push_back(50);
    }
    EXPECT_EQ(AOMatchOutlineBands(x.data(), y.data(), 44, bands), 1);
    // A point outside its segment band fails.
    y[30] = 70;
    EXPECT_EQ(AOMatchOutlineBands(x.data(), y.data(), 44, bands), 0);
    y[30] = 50;
    // Too short: band 21 not reached.
    EXPECT_EQ(AOMatchOutlineBands(x.data(), y.data(), 20, bands), 0);
    // The start must lie within a squared distance below 201 of band 0's centre (2, 50):
    // the same walk with every even point 14 lines lower (196 + 1 = 197 at best) starts,
    // 15 lines lower (225 + 1 at best) does not.
    int32_t tall[8][22];
    memcpy(tall, bands, sizeof bands);
    for (int b = 0; b < 22; ++b) tall[7][b] = 70;   // segment bands reach the lowered points
    std::vector<int32_t> fy(y);
    for (size_t i = 0; i < fy.size(); i += 2) fy[i] += 15;
    EXPECT_EQ(AOMatchOutlineBands(x.data(), fy.data(), 44, tall), 0);
    for (size_t i = 0; i < fy.size(); i += 2) fy[i] = 50 + 14;
    EXPECT_EQ(AOMatchOutlineBands(x.data(), fy.data(), 44, tall), 1);
    EXPECT_EQ(AOMatchOutlineBands(nullptr, y.data(), 44, bands), 0);
}

TEST(ShapeTests, TwoHoleAxis) {
    QXPoint h1[4] = {{10, 10}, {12, 10}, {12, 12}, {10, 12}};
    QXPoint h2[4] = {{30, 10}, {32, 10}, {32, 12}, {30, 12}};
    KTOutline o1{h1, 4, 10, 12, 10, 12}, o2{h2, 4, 30, 32, 10, 12};
    KTContour comp{};
    comp.holeCount = 2;
    comp.holes[0] = &o1;
    comp.holes[1] = &o2;
    const double along[2] = {1, 0}, across[2] = {0, 1}, none[2] = {0, 0};
    const double mid[2] = {21, 11}, far[2] = {60, 11};
    EXPECT_EQ(AOCheckTwoHoleAxis(&comp, along, mid), 1);
    EXPECT_EQ(AOCheckTwoHoleAxis(&comp, across, mid), 0);
    EXPECT_EQ(AOCheckTwoHoleAxis(&comp, none, mid), 0);
    EXPECT_EQ(AOCheckTwoHoleAxis(&comp, along, far), 0);
    comp.holeCount = 1;
    EXPECT_EQ(AOCheckTwoHoleAxis(&comp, along, mid), 0);
}

}  // namespace
