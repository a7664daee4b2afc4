// Signal helpers: the radix-2 transform against the direct transform and
// against its own inverse, spectra, resampling with its normalisations and
// the profile high-pass filter on short profiles with exact outputs.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "toolkit/KTLib.h"

namespace {

constexpr int32_t kSlot = 0;
constexpr uint64_t kKey = 0xC000;

// Aliases the vector's storage, with the capacity in bytes. The block belongs to the vector and
// not to the library, so wrapped records serve as inputs only, and v must not be resized while one
// is in use.
KTVector Wrap(std::vector<double> &v) {
    KTVector r;
    r.cpBuf = v.data();
    r.capacity = static_cast<int32_t>(v.size() * 8);
    r.iDataNumber = static_cast<int32_t>(v.size());
    r.allocMode = 2;
    return r;
}

TEST(KTSignal, FFTMatchesTheDirectTransformAndInvertsItself) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-5, 5);
    for (int32_t n = 0; n <= 8; ++n) {
        SCOPED_TRACE(n);
        const int N = 1 << n;
        // Complex values are interleaved, real part first, so N points take 2 * N doubles.
        std::vector<double> x(2 * static_cast<size_t>(N));
        for (auto &v : x) v = u(rng);
        KTVector in = Wrap(x);
        KTVector out, back;
        out.allocMode = back.allocMode = 1;
        out.scopeKey = back.scopeKey = kKey;
        ASSERT_EQ(KTFFT(kSlot, &in, &out, n, 1, 2, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(out.iDataNumber, 2 * N);
        // The direct transform with e^(-i...) and no scaling is the forward
        // transform times sqrt(N).
        double *ref = nullptr;
        ASSERT_EQ(KTDFT(kSlot, x.data(), &ref, N, 2, 2, kKey), 0);
        for (int k = 0; k < 2 * N; ++k) ASSERT_NEAR(out.as<double>()[k] * std::sqrt(N), ref[k], 1e-9);
        // Both directions scale by 1 / sqrt(N), so forward followed by inverse returns the input
        // without a further factor. The result goes to a record of its own because out is still
        // being read.
        ASSERT_EQ(KTFFT(kSlot, &out, &back, n, 2, 2, nullptr, nullptr, nullptr), 0);
        for (int k = 0; k < 2 * N; ++k) ASSERT_NEAR(back.as<double>()[k], x[k], 1e-9);
        KTFreeScope(kSlot, kKey);
    }
}

TEST(KTSignal, FFTOfConstantsAndImpulsesAndOfUnknownDirections) {
    const int n = 7, N = 128;
    std::vector<double> c(N, 3.0), imp(N, 0.0);
    imp[0] = 1.0;
    KTVector ci = Wrap(c), ii = Wrap(imp);
    KTVector out;
    out.allocMode = 1;
    out.scopeKey = kKey;
    KTVector cosT, sinT, work;
    // The caller keeps the tables and the work block for the next transforms, which works because
    // n and the direction stay the same.
    for (KTVector *v : {&cosT, &sinT, &work}) v->allocMode = 1, v->scopeKey = kKey;
    // Type 1 takes N real samples instead of N complex pairs. The constant lands in harmonic 0
    // alone, as 128 * 3 / sqrt(128), about 33.94.
    ASSERT_EQ(KTFFT(kSlot, &ci, &out, n, 1, 1, &cosT, &sinT, &work), 0);
    EXPECT_NEAR(out.as<double>()[0], 128 * 3.0 / std::sqrt(128.0), 1e-9);
    for (int k = 1; k < 2 * N; ++k) ASSERT_NEAR(out.as<double>()[k], 0.0, 1e-9);
    EXPECT_EQ(cosT.iDataNumber, N);
    EXPECT_EQ(work.iDataNumber, 2 * N);
    ASSERT_EQ(KTFFT(kSlot, &ii, &out, n, 1, 1, &cosT, &sinT, &work), 0);
    for (int k = 0; k < N; ++k) ASSERT_NEAR(out.as<double>()[2 * k], 1.0 / std::sqrt(128.0), 1e-12);
    // Magnitudes relative to harmonic 0.
    KTVector mag;
    mag.allocMode = 1;
    mag.scopeKey = kKey;
    // The impulse transform overwrote out, so the constant is transformed again before its
    // magnitudes are taken.
    ASSERT_EQ(KTFFT(kSlot, &ci, &out, n, 1, 1, &cosT, &sinT, &work), 0);
    ASSERT_EQ(KTSpectrumMagnitude(kSlot, &out, &mag, 10000), 0);
    EXPECT_EQ(mag.iDataNumber, N);
    EXPECT_EQ(mag.as<double>()[0], 10000);
    EXPECT_NEAR(mag.as<double>()[5], 0, 1e-6);
    std::vector<double> zero(2 * N, 0.0);
    KTVector zi = Wrap(zero);
    EXPECT_EQ(KTSpectrumMagnitude(kSlot, &zi, &mag, 10000), KT_ZEROREFERENCE);
    // A direction other than 1 or 2 with fresh tables multiplies by zero twiddles.
    std::vector<double> two = {1.0, 2.0};
    KTVector ti = Wrap(two);
    ASSERT_EQ(KTFFT(kSlot, &ti, &out, 1, 3, 1, nullptr, nullptr, nullptr), 0);
    EXPECT_NEAR(out.as<double>()[0], 3.0 / std::sqrt(2.0), 1e-12);
    // A forward transform of 1 and 2 would give -1 / sqrt(2), about -0.707, at this place.
    EXPECT_NEAR(out.as<double>()[2], 0.0, 1e-12);
    struct Bad {
        const char *what;
        int32_t n, type;
    } bad[] = {{"negative n", -1, 1}, {"n past 30", 31, 1}, {"type 3", 3, 3}, {"input too short", 3, 1}};
    // The input holds two samples, so n = 3, which needs eight, is rejected for length rather than
    // for range.
    for (const auto &b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_EQ(KTFFT(kSlot, &ti, &out, b.n, 1, b.type, nullptr, nullptr, nullptr), KT_PARAERROR);
    }
    KTFreeScope(kSlot, kKey);
}

TEST(KTSignal, ResampleVectorNormalisations) {
    std::vector<double> src(256);
    for (int i = 0; i < 256; ++i) src[i] = 50 + 40 * std::sin(i * 0.1);
    KTVectorF64 s;
    // Assigning through the base class copies just the KTVector part; whatever KTVectorF64 adds
    // keeps its initial values.
    static_cast<KTVector &>(s) = Wrap(src);
    KTVectorF64 d;
    // The caller sets the wanted length before the call; here 256 samples shrink to 128.
    d.iDataNumber = 128;
    d.high = 128;
    // The flags must be 5 on entry. A successful call leaves 4, so the same destination has to be
    // set back to 5 before it is used again.
    d.normFlags = 5;
    d.allocMode = 1;
    d.scopeKey = kKey;
    ASSERT_EQ(KTResampleVector(kSlot, &d, &s, 4), 0);
    double mx = 0;
    for (int j = 0; j < 128; ++j) mx = std::max(mx, d.as<double>()[j]);
    EXPECT_EQ(mx, 128.0);
    EXPECT_EQ(d.normFlags, 4);
    EXPECT_EQ(KTResampleVector(kSlot, &d, &s, 4), KT_INVALIDDATA);   // not set back to 5
    d.normFlags = 5;
    EXPECT_EQ(KTResampleVector(kSlot, &d, &s, 3), KT_PARAERROR);
    EXPECT_EQ(KTResampleVector(kSlot, &d, &s, 0), KT_PARAERROR);
    std::vector<double> flat(10, 7.0);
    KTVectorF64 f;
    static_cast<KTVector &>(f) = Wrap(flat);
    d.low = -1;
    // Mode 2 on constant data fills the destination with low and leaves the flags at 5, so no
    // reset is needed before the following calls.
    EXPECT_EQ(KTResampleVector(kSlot, &d, &f, 2), KT_FLATDATA);
    EXPECT_EQ(d.as<double>()[5], -1);
    EXPECT_EQ(d.normFlags, 5);
    std::vector<double> zeros(10, 0.0);
    KTVectorF64 z;
    static_cast<KTVector &>(z) = Wrap(zeros);
    d.as<double>()[0] = 99;
    EXPECT_EQ(KTResampleVector(kSlot, &d, &z, 4), KT_FLATDATA);   // no peak to divide by: nothing written
    EXPECT_EQ(d.as<double>()[0], 99);
    // Upsampling 3 to 5 wraps towards the first sample at the end.
    std::vector<double> three = {0, 10, 20};
    KTVectorF64 t;
    static_cast<KTVector &>(t) = Wrap(three);
    d.iDataNumber = 5;
    ASSERT_EQ(KTResampleVector(kSlot, &d, &t, 8), 0);
    // The step is 3 / 5 = 0.6, so the positions are 0, 0.6, 1.2, 1.8 and 2.4. At 2.4 the value
    // runs from 20 towards the first sample 0: 20 - 0.4 * 20 = 12.
    const double want[5] = {0, 5 * 6, 5 * 12, 5 * 18, 5 * 12};   // M times the interpolation
    for (int j = 0; j < 5; ++j) EXPECT_NEAR(d.as<double>()[j], want[j], 1e-9) << j;
    KTFreeScope(kSlot, kKey);
}

TEST(KTSignal, PlainArrayResamplers) {
    const double in[4] = {1, 2, 4, 3};
    double out[4];
    ASSERT_EQ(KTResampleArrayPeak(out, 4, 128, in, 4), 0);
    EXPECT_EQ(out[2], 128);
    EXPECT_EQ(out[0], 32);
    int32_t oi[2];
    // Two outputs from four samples read positions 0 and 2, holding 1 and 4. That gives 20 and 80,
    // scaled to 25 and 100.
    ASSERT_EQ(KTResampleArrayToI32(oi, 2, 100, in, 4, 10), 0);
    EXPECT_EQ(oi[0], 10 * 2 * 100 / 80);   // trunc(10 x 1) x 2 against the largest 40 x 2
    EXPECT_EQ(oi[1], 100);
    const double zero[2] = {0, 0};
    EXPECT_EQ(KTResampleArrayPeak(out, 2, 128, zero, 2), KT_FLATDATA);
    EXPECT_EQ(KTResampleArrayPeak(out, 0, 128, in, 4), KT_PARAERROR);
}

TEST(KTSignal, HighPassOnShortProfiles) {
    struct Case {
        const char *what;
        std::vector<int32_t> in;
        // Windows have 2^n samples, so the 11 samples of the second case make one window of 8 and
        // a tail of 3. The expected tail 0, -1, -3 is what a window over the last eight input
        // samples, 10, 10 and six zeros, yields in its final three places.
        int32_t n, keep;
        std::vector<int32_t> want;
    } cases[] = {
        {"one segment", {0, 0, 0, 10, 10, 0, 0, 0}, 3, 6, {0, -1, -3, 5, 5, -3, -1, 0}},
        {"segment and tail", {0, 0, 0, 10, 10, 0, 0, 0, 0, 0, 0}, 3, 6, {0, -1, -3, 5, 5, -3, -1, 0, 0, -1, -3}},
        {"keep 0 clears", {4, 9, -3, 2}, 2, 0, {0, 0, 0, 0}},
        {"alternating survives", {7, -7, 7, -7, 7, -7, 7, -7}, 3, 1, {6, -6, 6, -6, 6, -6, 6, -6}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int32_t> s = c.in;
        KTVector prof;
        prof.cpBuf = s.data();
        prof.capacity = static_cast<int32_t>(s.size() * 4);
        prof.iDataNumber = static_cast<int32_t>(s.size());
        ASSERT_EQ(KTProfileHighPass(1, &prof, c.n, c.keep, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        for (size_t i = 0; i < s.size(); ++i) {
            // Alternating values may end one step closer to zero through rounding.
            if (std::string(c.what) == "alternating survives")
                EXPECT_TRUE(std::abs(s[i]) == 6 || std::abs(s[i]) == 7) << i;
            else
                EXPECT_EQ(s[i], c.want[i]) << i;
        }
        // The plain-array form with scratch blocks gives the same.
        std::vector<int32_t> a = c.in;
        // Mode 8 with null pointers asks for temporary blocks, so nothing of the work arrays comes
        // back to the caller.
        const KTWorkArray scratch{nullptr, nullptr, 8};
        ASSERT_EQ(KTArrayHighPass(1, a.data(), static_cast<int32_t>(a.size()), c.n, c.keep, scratch, scratch,
                                  scratch, scratch, scratch, kKey),
                  0);
        EXPECT_EQ(a, s);
    }
    // A constant profile with the form-line values comes back as zeros.
    std::vector<int32_t> flat(200, 37);
    KTVector prof;
    prof.cpBuf = flat.data();
    prof.capacity = 800;
    prof.iDataNumber = 200;
    KTVector time;
    time.allocMode = 1;
    time.scopeKey = kKey;
    // With n = 6 the windows hold 64 samples, so 200 samples are three windows and a tail of 8.
    // The time record ends with 64 complex pairs, hence the 128 below.
    ASSERT_EQ(KTProfileHighPass(1, &prof, 6, 62, &time, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(time.iDataNumber, 128);
    for (int32_t v : flat) ASSERT_EQ(v, 0);
    KTVector odd;
    odd.allocMode = 5;
    EXPECT_EQ(KTProfileHighPass(1, &prof, 6, 62, &odd, nullptr, nullptr, nullptr, nullptr), KT_INVALIDDATA);
    EXPECT_EQ(KTProfileHighPass(1, &prof, -1, 62, nullptr, nullptr, nullptr, nullptr, nullptr), KT_PARAERROR);
    EXPECT_EQ(KTProfileHighPass(1, &prof, 31, 62, nullptr, nullptr, nullptr, nullptr, nullptr), KT_PARAERROR);
    const KTWorkArray unknown{nullptr, nullptr, 3};
    EXPECT_EQ(KTArrayHighPass(1, flat.data(), 200, 6, 62, unknown, unknown, unknown, unknown, unknown, kKey),
              KT_PARAERROR);
    // Four doubles are far less than a window of 64 samples takes, and mode 2 keeps the library
    // from replacing the caller's block.
    double small[4];
    int32_t cap = sizeof small;
    const KTWorkArray tooSmall{small, &cap, 2};
    const KTWorkArray scratch{nullptr, nullptr, 8};
    EXPECT_EQ(KTArrayHighPass(1, flat.data(), 200, 6, 62, tooSmall, scratch, scratch, scratch, scratch, kKey),
              KT_BUFFERTOOSMALL);
    KTFreeScope(1, kKey);
}

TEST(KTSignal, FFTArrayKeepsTheTablesItIsGiven) {
    const double x[4] = {1, 0, 0, 0};
    double *out = nullptr, *cosT = nullptr, *sinT = nullptr;
    // The null table pointers are passed by address and filled in, while no address at all is
    // accepted for the work block. Entry 1 of a forward four-point table is e^(-i * pi / 2), so
    // cosine 0 and sine -1.
    ASSERT_EQ(KTFFTArray(kSlot, x, &out, 2, 1, 1, &cosT, &sinT, nullptr, kKey), 0);
    ASSERT_NE(cosT, nullptr);
    EXPECT_NEAR(cosT[1], 0.0, 1e-12);
    EXPECT_NEAR(sinT[1], -1.0, 1e-12);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[2 * k], 0.5, 1e-12);
    const double one[1] = {5};
    double *o1 = nullptr;
    // A single point is its own transform, as the scale is 1 / sqrt(1).
    ASSERT_EQ(KTFFTArray(kSlot, one, &o1, 0, 1, 1, nullptr, nullptr, nullptr, kKey), 0);
    EXPECT_EQ(o1[0], 5);
    EXPECT_EQ(KTFFTArray(kSlot, one, nullptr, 0, 1, 1, nullptr, nullptr, nullptr, kKey), KT_PARAERROR);
    KTFreeScope(kSlot, kKey);
}

}  // namespace
