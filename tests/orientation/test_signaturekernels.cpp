// The short cuts of the signature matching against the steps they stand
// for, value for value: the 16 harmonics against the whole 128-point
// transform; the packed projection gate and nearest templates against the
// ones in doubles and 64-bit sums; the codes of a rebased profile against
// the rebased copy; and the local-code test against the whole code at
// every shift, which it stops reading once a shift cannot pass; the start
// of the outline band walk searched by column against the whole scan; the
// SSE2 transform sums against the scalar ones.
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

constexpr uint64_t kKey = 0x7a7a03;

struct ScopeGuard {
    ~ScopeGuard() { KTFreeScope(KT_SLOT_ORIENTATION, kKey); }
};

// The first 16 magnitudes as AOComputeSignature took them before: the whole
// transform, then all 128 magnitudes relative to harmonic 0.
int32_t WholeTransform(std::vector<double> samples, double *out) {
    KTVector in, spectrum, cosTab, sinTab, work, magnitudes;
    AOInitVector(&in, samples.data(), 128 * 8, 128, 0, 0);
    for (KTVector *v : {&spectrum, &cosTab, &sinTab, &work, &magnitudes}) AOInitVector(v, nullptr, 0, 0, kKey, 1);
    int32_t r = KTFFT(KT_SLOT_ORIENTATION, &in, &spectrum, 7, 1, 1, &cosTab, &sinTab, &work);
    if (r == KT_SUCCESS) r = KTSpectrumMagnitude(KT_SLOT_ORIENTATION, &spectrum, &magnitudes, 10000.0);
    if (r == KT_SUCCESS) memcpy(out, magnitudes.as<double>(), 16 * sizeof(double));
    return r;
}

TEST(SignatureKernels, HarmonicsEqualTheWholeTransform) {
    ScopeGuard guard;
    std::mt19937 rng(41);
    std::uniform_real_distribution<double> any(0.0, 128.0);
    struct Case {
        const char *name;
        double (*value)(int32_t i, double noise);
    };
    const Case cases[] = {
        {"noise", [](int32_t, double r) { return r; }},
        {"round", [](int32_t i, double r) { return 100 + 20 * std::sin(3 * 2 * M_PI * i / 128) + r / 64; }},
        {"peak", [](int32_t i, double) { return i == 17 ? 128.0 : 0.0; }},
        {"steps", [](int32_t i, double) { return i < 64 ? 128.0 : 1.0 / 3; }},
        {"flat", [](int32_t, double) { return 77.0; }},
        {"zero", [](int32_t, double) { return 0.0; }},
    };
    // With the SSE2 sums and with the scalar ones.
    for (const bool vectors : {true, false}) {
        qxCpuUseVectors(vectors);
        for (const Case &c : cases)
            for (int round = 0; round < 20; ++round) {
                std::vector<double> s(128);
                for (int32_t i = 0; i < 128; ++i) s[static_cast<size_t>(i)] = c.value(i, any(rng));
                double want[16] = {}, got[16] = {};
                const int32_t rw = WholeTransform(s, want);
                ASSERT_EQ(AOHarmonicMagnitudes(s.data(), got), rw) << c.name;
                if (rw == KT_SUCCESS)
                    EXPECT_EQ(memcmp(want, got, sizeof want), 0) << c.name << " " << round << " vectors " << vectors;
            }
    }
    qxCpuUseVectors(true);
    EXPECT_EQ(AOHarmonicMagnitudes(nullptr, nullptr), KT_PARAERROR);
}

// The SSE2 sums are the scalar ones bit for bit (signs of zero included)
// whatever the twiddles: random ones of both signs with zeros among them,
// on samples of both signs with runs of zeros and of equal values.
TEST(SignatureKernels, HarmonicSumsKernelMatchesScalar) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> any(-200.0, 200.0);
    for (int round = 0; round < 30; ++round) {
        std::vector<double> s(128), c(128), sn(128);
        for (int32_t i = 0; i < 128; ++i) {
            const int kind = static_cast<int>(rng() % 4);
            s[static_cast<size_t>(i)] = kind == 0 ? 0.0 : kind == 1 ? -0.0 : kind == 2 ? 5.5 : any(rng);
            c[static_cast<size_t>(i)] = rng() % 5 == 0 ? 0.0 : any(rng) / 200;
            sn[static_cast<size_t>(i)] = rng() % 5 == 0 ? -0.0 : any(rng) / 200;
        }
        alignas(16) double ref[256], sse[256];
        AOHarmonicSumsScalar(s.data(), c.data(), sn.data(), ref);
        AOHarmonicSumsSse2(s.data(), c.data(), sn.data(), sse);
        EXPECT_EQ(memcmp(ref, sse, sizeof ref), 0) << "round " << round;
    }
}

TEST(SignatureKernels, PackedGatesEqualTheWideOnes) {
    std::mt19937 rng(7);
    const int32_t M = AO_PACKED_FOURIER_MAX;
    // Harmonics drawn from ranges that reach the packed bound, and
    // templates repeated so that ties must resolve to the first.
    for (int32_t top : {12, 3000, M}) {
        std::uniform_int_distribution<int32_t> v(-top, top);
        std::vector<AOSignatureTemplate> t(40);
        std::vector<AOPackedFourier> packed(40);
        for (size_t i = 0; i < t.size(); ++i) {
            if (i % 10 == 9) t[i] = t[i - 3];
            else
                for (int32_t &f : t[i].anFourier) f = v(rng);
            if (i == 5)
                for (int32_t &f : t[i].anFourier) f = M;
            double norm = 0;
            for (int32_t k = 0; k < 16; ++k) {
                packed[i][static_cast<size_t>(k)] = static_cast<int16_t>(t[i].anFourier[k]);
                norm += double(t[i].anFourier[k]) * t[i].anFourier[k];
            }
            t[i].dFourierNormSq = norm;
        }
        for (int round = 0; round < 50; ++round) {
            AOSignatureTemplate c{};
            for (int32_t &f : c.anFourier) f = v(rng);
            if (round == 0) c = t[5];                   // the extreme template itself
            if (round == 1) c = AOSignatureTemplate{};  // no direction: matches nothing
            if (round == 2) c.anFourier[3] = M + 1;     // too large to pack: the doubles decide
            AOProjectionResult want{}, got{};
            const int32_t wi = AOBestProjectionTemplate(t.data(), 40, &c, &want);
            EXPECT_EQ(AOBestProjectionTemplatePacked(t.data(), packed.data(), 40, &c, &got), wi) << top << " " << round;
            EXPECT_EQ(got.index, want.index);
            EXPECT_EQ(memcmp(&got.distance, &want.distance, sizeof(double)), 0) << top << " " << round;
            AOCandidatePair wp[3] = {}, gp[3] = {};
            int32_t wn = -1, gn = -1;
            EXPECT_EQ(AONearestTemplatesL1Packed(t.data(), packed.data(), 40, &c, gp, 3, &gn),
                      AONearestTemplatesL1(t.data(), 40, &c, wp, 3, &wn));
            ASSERT_EQ(gn, wn);
            for (int32_t i = 0; i < wn; ++i) {
                EXPECT_EQ(gp[i].index, wp[i].index) << top << " " << round << " " << i;
                EXPECT_EQ(gp[i].distance, wp[i].distance) << top << " " << round << " " << i;
            }
        }
    }
}

TEST(SignatureKernels, RebasedCodesEqualTheRebasedCopy) {
    ScopeGuard guard;
    std::mt19937 rng(3);
    const double range = 4 * M_PI;
    // Profiles that climb by less than a quarter turn, about one turn, two
    // and more, or fall, and jump across the wrap, for every kind of shift.
    for (int32_t n : {1, 2, 5, 63, 64, 65, 128, 517})
        for (double turns : {0.1, 1.0, 2.0, 3.0, -1.0, -2.2})
            for (int32_t shift : {0, 1, n / 2, n - 1}) {
                if (shift < 0 || shift >= n) continue;
                std::uniform_real_distribution<double> jitter(-0.3, 0.3);
                std::vector<double> p(static_cast<size_t>(n));
                for (int32_t i = 0; i < n; ++i)
                    p[static_cast<size_t>(i)] = turns * 2 * M_PI * i / n + jitter(rng) + (i % 17 == 16 ? 7.0 : 0.0);
                KTVector prof, reb;
                AOInitVector(&prof, p.data(), n * 8, n, 0, 0);
                AOInitVector(&reb, nullptr, 0, 0, kKey, 1);
                ASSERT_EQ(AORebaseProfile(&prof, shift, &reb), 0);
                int8_t want[64], got[64];
                ASSERT_EQ(AOQuantizeProfile(want, 64, &range, 127, &range, 127, &reb), 0);
                ASSERT_EQ(AOQuantizeRebasedProfile(got, 64, &range, 127, &prof, shift), 0);
                EXPECT_EQ(memcmp(want, got, sizeof want), 0) << n << " " << turns << " " << shift;
            }
    std::vector<double> p(10, 1.0);
    KTVector prof;
    AOInitVector(&prof, p.data(), 80, 10, 0, 0);
    int8_t q[64];
    EXPECT_EQ(AOQuantizeRebasedProfile(q, 64, &range, 127, &prof, 10), KT_PARAERROR);
    EXPECT_EQ(AOQuantizeRebasedProfile(q, 0, &range, 127, &prof, 0), KT_PARAERROR);
}

// The local-code test as it read before it stopped early: every shift's
// whole code from the rebased copy of the profile.
int32_t WholeLocalCode(const std::vector<QXPoint> &pts, int32_t pos, const AOSignatureTemplate &t) {
    const int32_t n = static_cast<int32_t>(pts.size());
    KTCentroid c;
    c.scale = 128;
    if (KTPointsCentroid(pts.data(), n, &c) != KT_SUCCESS) return 0;
    KTVector profile, work;
    AOInitVector(&profile, nullptr, 0, 0, kKey, 1);
    AOInitVector(&work, nullptr, 0, 0, kKey, 1);
    const double dx = pts[static_cast<size_t>(pos)].x - c.x, dy = pts[static_cast<size_t>(pos)].y - c.y;
    const double range = 4 * M_PI;
    for (int32_t attempt = 0; attempt < 3; ++attempt) {
        KTCentroid centre = c;
        if (attempt > 0) {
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
        if (AOPolarAngleProfile(pts.data(), n, &centre, &profile, pos, static_cast<int8_t>(t.byUpward), 0) != 0)
            return 0;
        for (int32_t s = -3; s <= 3; ++s) {
            int8_t code[64];
            if (AORebaseProfile(&profile, ((s % n) + n) % n, &work) != 0) return 0;
            if (AOQuantizeProfile(code, 64, &range, 127, &range, 127, &work) != 0) return 0;
            int64_t e[4] = {};
            for (int32_t i = 0; i < 64; ++i) e[i / 16] += (t.acLocalCode[i] - code[i]) * (t.acLocalCode[i] - code[i]);
            std::sort(e, e + 4);
            if (e[0] + e[1] + e[2] + e[3] < t.nLocalLimit && e[3] + e[2] < t.nLocalLimit / 2) return 1;
        }
    }
    return 0;
}

TEST(SignatureKernels, LocalCodeStopsOnlyWhereTheWholeCodeFails) {
    ScopeGuard guard;
    std::mt19937 rng(11);
    // Outlines of several shapes; templates made from their own codes at
    // other points, with noise, against limits around the errors they get.
    int32_t passed = 0, failed = 0;
    for (int32_t lobes : {2, 3, 5})
        for (int32_t n : {60, 160}) {
            std::vector<QXPoint> pts(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i) {
                const double a = 2 * M_PI * i / n, r = 30 + 6 * std::sin(lobes * a) + 3 * std::cos(2 * a);
                pts[static_cast<size_t>(i)] = QXPoint{static_cast<int32_t>(std::lround(50 + r * std::sin(a))),
                                                      static_cast<int32_t>(std::lround(50 - r * std::cos(a)))};
            }
            KTCentroid cc;
            KTVector prof;
            AOInitVector(&prof, nullptr, 0, 0, kKey, 1);
            ASSERT_EQ(AOPolarAngleProfile(pts.data(), n, &cc, &prof, 0, 1, 0), 0);
            const double range = 4 * M_PI;
            std::uniform_int_distribution<int32_t> at(0, n - 1), noise(-2, 2), limit(0, 400);
            for (int round = 0; round < 150; ++round) {
                AOSignatureTemplate t{};
                t.byUpward = static_cast<uint8_t>(round % 2);
                ASSERT_EQ(AOQuantizeRebasedProfile(t.acLocalCode, 64, &range, 127, &prof, at(rng)), 0);
                for (int8_t &v : t.acLocalCode) v = static_cast<int8_t>(std::clamp(v + noise(rng), -128, 127));
                t.nLocalLimit = limit(rng);
                const int32_t pos = at(rng);
                KTCentroid c;
                const int32_t want = WholeLocalCode(pts, pos, t);
                EXPECT_EQ(AOCheckLocalCode(pts.data(), n, &c, pos, &t), want) << lobes << " " << n << " " << round;
                (want ? passed : failed) += 1;
            }
        }
    // Both outcomes were met.
    EXPECT_GT(passed, 10);
    EXPECT_GT(failed, 10);
}

TEST(SignatureKernels, OutlineStartNearEqualsTheWholeScan) {
    const AOContourTemplate *templates = AOTemplateCache(0);
    ASSERT_NE(templates, nullptr);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int32_t> step(-1, 1), at(0, 99);
    // Random closed walks in the 0..99 box (many equally near points on
    // the whole-number grid), a walk with one point outside the box and
    // one with more even points than the columns hold: both read whole.
    struct Case {
        int32_t points;
        bool outside;
    };
    for (const Case &k :
         {Case{1, false}, Case{7, false}, Case{300, false}, Case{1500, false}, Case{300, true}, Case{5000, false}})
        for (int round = 0; round < 4; ++round) {
            std::vector<int32_t> x(static_cast<size_t>(k.points)), y(x.size());
            int32_t px = at(rng), py = at(rng);
            for (size_t i = 0; i < x.size(); ++i) {
                px = std::clamp(px + step(rng), 0, 99);
                py = std::clamp(py + step(rng), 0, 99);
                x[i] = px;
                y[i] = py;
            }
            if (k.outside) x[x.size() / 2] = 100;
            AOEvenColumns columns;
            for (int32_t t = 0; t < AO_TEMPLATE_COUNT; ++t)
                for (int32_t b = 0; b < 2; ++b) {
                    const int32_t(*bands)[22] = templates[t].aBands[b].an;
                    const int64_t cx = AOOutlineBandCentreX(bands), cy = AOOutlineBandCentreY(bands);
                    int64_t wholeD = 0, nearD = 0;
                    const int32_t whole = AOOutlineBandStart(x.data(), y.data(), k.points, cx, cy, &wholeD);
                    const int32_t near = AOOutlineBandStartNear(&columns, x.data(), y.data(), k.points, cx, cy, &nearD);
                    if (wholeD < 201) {
                        EXPECT_EQ(near, whole) << k.points << " " << t << " " << b;
                        EXPECT_EQ(nearD, wholeD);
                    } else {
                        EXPECT_GE(nearD, 201);
                    }
                    EXPECT_EQ(AOMatchOutlineBandsFrom(x.data(), y.data(), k.points, bands, near, nearD),
                              AOMatchOutlineBands(x.data(), y.data(), k.points, bands));
                }
        }
}

}  // namespace
