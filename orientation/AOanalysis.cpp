/*
 * AOanalysis.cpp - contour signatures of character components and their
 * comparison with signature templates.
 *
 * A component's outer contour becomes 128 centroid distances scaled to a
 * peak of 128 (the signature) and the magnitudes of its first 16 harmonics
 * relative to harmonic 0. The magnitudes do not depend on where the contour
 * starts, so they find the template whatever the character's turn; the best
 * cyclic shift of the signatures then tells where the template's reference
 * point lies on the contour.
 *
 * The 16 harmonics come from those butterflies of the 128-point transform
 * that lead to them, in the transform's own order, so they equal its
 * values (an SSE2 kernel, AOHarmonics_sse2.cpp, does the same operations
 * on each number's two parts at once). The projection gate may read the templates' harmonics packed in
 * 16 bits: within AO_PACKED_FOURIER_MAX its dot products are whole numbers
 * that 32-bit integers and doubles both hold exactly. The cyclic shift has
 * an SSE2 kernel (AOCyclicShift_sse2.cpp) with the same sums.
 */
#include <array>
#include <cmath>
#include <cstring>

#include "core/Public.h"
#include "orientation/AOLib.h"

namespace {

constexpr int32_t kSlot = KT_SLOT_ORIENTATION;

int32_t Mod(int64_t a, int64_t n) { return static_cast<int32_t>(((a % n) + n) % n); }

}  // namespace

void AOSignatureWorkInit(AOSignatureWork *w, uint64_t key) {
    if (w == nullptr) return;
    *w = AOSignatureWork{};
    w->centroid.scale = 128;
    const double one = 1.0, zero = 0.0, peak = 128.0;
    AOInitVectorF64(&w->distances, nullptr, 0, 0, &one, &zero, &zero, 0, key, 1);
    AOInitVectorF64(&w->samples, nullptr, 0, 128, &one, &zero, &peak, 5, key, 1);
    for (KTVector *v : {&w->spectrum, &w->cosTab, &w->sinTab, &w->work, &w->magnitudes})
        AOInitVector(v, nullptr, 0, 0, key, 1);
}

namespace {

// The twiddles of the 128-point forward transform, made the way KTFFT
// makes them: the angle summed step by step, the sines negated.
struct Twiddles128 {
    std::array<double, 128> c, s;
};

const Twiddles128 &Twiddles() {
    static const Twiddles128 t = [] {
        Twiddles128 r{};
        const double step = 2.0 * M_PI / 128.0;
        double theta = 0.0;
        for (int32_t k = 0; k < 128; ++k) {
            r.c[k] = std::cos(theta);
            r.s[k] = -std::sin(theta);
            theta += step;
        }
        return r;
    }();
    return t;
}

}  // namespace

void AOHarmonicSumsScalar(const double *samples, const double *cosTab, const double *sinTab, double *w) {
    for (int32_t i = 0; i < 128; ++i) {
        w[2 * i] = samples[i];
        w[2 * i + 1] = 0.0;
    }
    for (int32_t st = 0; st < 4; ++st) {
        const int32_t half = 128 >> (st + 1), stride = 1 << st;
        for (int32_t g = 0; g < 128; g += 2 * half)
            for (int32_t i = 0; i < half; ++i) {
                double *a = &w[2 * (g + i)], *b = &w[2 * (g + i + half)];
                const double ar = a[0], ai = a[1], br = b[0], bi = b[1];
                const double dr = ar - br, di = ai - bi;
                const double c = cosTab[i * stride], sn = sinTab[i * stride];
                a[0] = ar + br;
                a[1] = ai + bi;
                b[0] = dr * c - di * sn;
                b[1] = dr * sn + di * c;
            }
    }
    for (int32_t half : {4, 2, 1})
        for (int32_t g = 0; g < 128; g += 8)
            for (int32_t i = 0; i < half; ++i) {
                w[2 * (g + i)] = w[2 * (g + i)] + w[2 * (g + i + half)];
                w[2 * (g + i) + 1] = w[2 * (g + i) + 1] + w[2 * (g + i + half) + 1];
            }
}

int32_t AOHarmonicMagnitudes(const double *samples, double *magnitudes) {
    if (samples == nullptr || magnitudes == nullptr) return KT_PARAERROR;
    const Twiddles128 &tw = Twiddles();
    // KTFFT's decimation in frequency: harmonic k (< 16) ends at the
    // bit-reversed place 8 x rev4(k), so the last three stages need only
    // the sums that lead there; the first four run whole.
    alignas(16) std::array<double, 256> w;
    if (qxCpuHas(QXCpu::SSE2)) AOHarmonicSumsSse2(samples, tw.c.data(), tw.s.data(), w.data());
    else AOHarmonicSumsScalar(samples, tw.c.data(), tw.s.data(), w.data());
    const double scale = 1.0 / std::sqrt(128.0);
    for (int32_t k = 0; k < 16; ++k) {
        const int32_t r = 8 * (((k & 1) << 3) | ((k & 2) << 1) | ((k & 4) >> 1) | ((k & 8) >> 3));
        const double re = w[2 * r] * scale, im = w[2 * r + 1] * scale;
        magnitudes[k] = std::sqrt(re * re + im * im);
    }
    // Relative to harmonic 0, as KTSpectrumMagnitude scales them.
    const double m0 = magnitudes[0];
    if (!(m0 > 0)) return KT_ZEROREFERENCE;
    magnitudes[0] = 10000.0;
    for (int32_t k = 1; k < 16; ++k) magnitudes[k] = 10000.0 / m0 * magnitudes[k];
    return KT_SUCCESS;
}

int32_t AOComputeSignature(const QXPoint *points, int32_t count, AOSignatureWork *w, AOSignatureTemplate *rec) {
    if (points == nullptr || w == nullptr || rec == nullptr || count < 1) return KT_PARAERROR;
    w->centroid.scale = 128;
    int32_t r = KTPointsCentroid(points, count, &w->centroid);
    if (r == KT_SUCCESS) r = KTPointsDistances(kSlot, points, count, &w->centroid, &w->distances);
    if (r != KT_SUCCESS) return r;
    w->samples.iDataNumber = 128;
    w->samples.low = 0;
    w->samples.high = 128;
    w->samples.normFlags = 5;
    r = KTResampleVector(kSlot, &w->samples, &w->distances, 4);
    if (r != KT_SUCCESS) return r;
    const double *s = w->samples.as<double>();
    for (int32_t i = 0; i < 128; ++i) {
        const double v = s[i] < 0 ? 0 : s[i] > 128 ? 128 : s[i];
        rec->abySignature[i] = static_cast<uint8_t>(v);
    }
    double m[16];
    r = AOHarmonicMagnitudes(s, m);
    if (r != KT_SUCCESS) return r;
    for (int32_t k = 0; k < 16; ++k) {
        const double v = m[k];
        rec->anFourier[k] = v > 2.0e9 ? 2000000000 : static_cast<int32_t>(v);
    }
    return KT_SUCCESS;
}

namespace {

// The template of least distance from the candidate's line (its norm
// squared less dot(i)^2 / cc, cc the candidate's norm squared), the earlier
// of equal ones; a candidate of norm 0 has no direction to project on and
// matches nothing.
template <class Dot>
int32_t BestProjection(const AOSignatureTemplate *templates, int32_t count, int64_t cc, Dot dot,
                       AOProjectionResult *result) {
    int32_t best = -1;
    double bestScore = 1e11;
    if (templates != nullptr && count > 0 && cc > 0)
        for (int32_t i = 0; i < count; ++i) {
            const double d = dot(i);
            const double score = templates[i].dFourierNormSq - d * d / static_cast<double>(cc);
            if (score < bestScore) {
                bestScore = score;
                best = i;
            }
        }
    if (result) {
        result->index = best;
        result->distance = bestScore;
    }
    return best;
}

}  // namespace

int32_t AOBestProjectionTemplate(const AOSignatureTemplate *templates, int32_t count, const AOSignatureTemplate *c,
                                 AOProjectionResult *result) {
    int64_t cc = 0;
    if (c != nullptr)
        for (int32_t v : c->anFourier) cc += int64_t{v} * v;
    return BestProjection(
        templates, count, cc,
        [&](int32_t i) {
            double dot = 0;
            for (int32_t k = 0; k < 16; ++k) dot += static_cast<double>(c->anFourier[k]) * templates[i].anFourier[k];
            return dot;
        },
        result);
}

int32_t AOBestProjectionTemplatePacked(const AOSignatureTemplate *templates, const AOPackedFourier *packed,
                                       int32_t count, const AOSignatureTemplate *c, AOProjectionResult *result) {
    if (packed == nullptr || c == nullptr) return AOBestProjectionTemplate(templates, count, c, result);
    AOPackedFourier cp;
    int64_t cc = 0;
    for (int32_t k = 0; k < 16; ++k) {
        const int32_t v = c->anFourier[k];
        if (v > AO_PACKED_FOURIER_MAX || v < -AO_PACKED_FOURIER_MAX)
            return AOBestProjectionTemplate(templates, count, c, result);
        cp[k] = static_cast<int16_t>(v);
        cc += int64_t{v} * v;
    }
    // Sixteen products of at most AO_PACKED_FOURIER_MAX squared sum below
    // 2^31: the exact dot product, which the sum in doubles also is (every
    // partial sum a whole number below 2^53).
    return BestProjection(
        templates, count, cc,
        [&](int32_t i) {
            int32_t dot = 0;
            for (int32_t k = 0; k < 16; ++k) dot += int32_t{cp[k]} * packed[i][k];
            return static_cast<double>(dot);
        },
        result);
}

namespace {

// The k nearest of count templates by distance(i), nearest first, the
// earlier of equal ones first.
template <class Distance>
int32_t NearestL1(int32_t count, Distance distance, AOCandidatePair *pairs, int32_t k, int32_t *nOut) {
    int32_t used = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t d = distance(i);
        if (used == k && d >= pairs[used - 1].distance) continue;
        int32_t at = used < k ? used : k - 1;
        while (at > 0 && pairs[at - 1].distance > d) {
            pairs[at] = pairs[at - 1];
            --at;
        }
        pairs[at] = AOCandidatePair{i, d};
        if (used < k) ++used;
    }
    *nOut = used;
    return pairs[0].index;
}

}  // namespace

int32_t AONearestTemplatesL1(const AOSignatureTemplate *templates, int32_t count, const AOSignatureTemplate *c,
                             AOCandidatePair *pairs, int32_t k, int32_t *nOut) {
    int32_t dummy = 0;
    if (nOut == nullptr) nOut = &dummy;
    *nOut = 0;
    if (pairs == nullptr) return -1;
    if (count <= 0 || templates == nullptr || c == nullptr || k < 1) return pairs[0].index;
    return NearestL1(
        count,
        [&](int32_t i) {
            uint32_t d = 0;
            for (int32_t j = 0; j < 16; ++j) {
                const int64_t diff = int64_t{c->anFourier[j]} - templates[i].anFourier[j];
                d += static_cast<uint32_t>(diff < 0 ? -diff : diff);
            }
            return d;
        },
        pairs, k, nOut);
}

int32_t AONearestTemplatesL1Packed(const AOSignatureTemplate *templates, const AOPackedFourier *packed, int32_t count,
                                   const AOSignatureTemplate *c, AOCandidatePair *pairs, int32_t k, int32_t *nOut) {
    AOPackedFourier cp;
    bool fits = packed != nullptr && c != nullptr;
    for (int32_t j = 0; j < 16 && fits; ++j) {
        fits = c->anFourier[j] <= AO_PACKED_FOURIER_MAX && c->anFourier[j] >= -AO_PACKED_FOURIER_MAX;
        cp[j] = static_cast<int16_t>(fits ? c->anFourier[j] : 0);
    }
    if (!fits || pairs == nullptr || count <= 0 || templates == nullptr || k < 1)
        return AONearestTemplatesL1(templates, count, c, pairs, k, nOut);
    int32_t dummy = 0;
    if (nOut == nullptr) nOut = &dummy;
    *nOut = 0;
    // Differences of packed values stay within 16 bits' reach of 32-bit
    // sums: the same whole numbers as the 64-bit differences.
    return NearestL1(
        count,
        [&](int32_t i) {
            int32_t d = 0;
            for (int32_t j = 0; j < 16; ++j) {
                const int32_t diff = int32_t{cp[j]} - packed[i][j];
                d += diff < 0 ? -diff : diff;
            }
            return static_cast<uint32_t>(d);
        },
        pairs, k, nOut);
}

int32_t AOBestCyclicShift(const AOSignatureTemplate *t, const AOSignatureTemplate *c) {
    if (t == nullptr || c == nullptr) return 0;
    return qxCpuHas(QXCpu::SSE2) ? AOBestCyclicShiftSse2(t, c) : AOBestCyclicShiftScalar(t, c);
}

int32_t AOBestCyclicShiftScalar(const AOSignatureTemplate *t, const AOSignatureTemplate *c) {
    // The candidate's signature twice over, so that every shift reads 128
    // values in a row; 16-bit products summed in 32 bits (at most 128 x 255
    // x 255) let the compiler run the inner loop eight or sixteen wide.
    std::array<int16_t, 128> tv;
    std::array<int16_t, 256> cv;
    for (int32_t i = 0; i < 128; ++i) {
        tv[i] = t->abySignature[i];
        cv[i] = cv[i + 128] = c->abySignature[i];
    }
    int32_t best = 0;
    int32_t bestSum = -1;
    for (int32_t k = 0; k < 128; ++k) {
        int32_t s = 0;
        for (int32_t i = 0; i < 128; ++i) s += tv[i] * cv[i + k];
        if (s > bestSum) {
            bestSum = s;
            best = k;
        }
    }
    return best;
}

namespace {

template <class Value>
int32_t Refine(int32_t n, Value value, const AOSignatureTemplate *t, int32_t p) {
    if (n < 128 || t == nullptr) return p;
    const int32_t step = n / 128;
    int32_t w[16];
    for (int32_t j = 0; j < 16; ++j) w[j] = t->abySignature[(120 + j) & 127];
    int32_t best = Mod(int64_t{p} - step, n);
    int64_t bestSum = INT32_MAX;
    for (int64_t q = int64_t{p} - step; q < int64_t{p} + step; ++q) {
        int64_t sum = 0;
        for (int32_t j = 0; j < 16; ++j) sum += std::llabs(w[j] - value(Mod(q + (j - 8) * int64_t{step}, n)));
        if (sum < bestSum) {
            bestSum = sum;
            best = Mod(q, n);
        }
    }
    return best;
}

}  // namespace

int32_t AORefineContourPosition(const KTVectorF64 *dist, const AOSignatureTemplate *t, int32_t p) {
    if (dist == nullptr || dist->cpBuf == nullptr || dist->capacity < int64_t{dist->iDataNumber} * 8) return p;
    const double *d = dist->as<double>();
    return Refine(dist->iDataNumber, [d](int32_t i) {
        const double v = d[i];
        return v >= 0 && v < 2e9 ? static_cast<int64_t>(v) : 0;
    }, t, p);
}

int32_t AORefineContourPositionI32(const KTVectorI32 *dist, const AOSignatureTemplate *t, int32_t p) {
    if (dist == nullptr || dist->cpBuf == nullptr || dist->capacity < int64_t{dist->iDataNumber} * 4) return p;
    const int32_t *d = dist->as<int32_t>();
    return Refine(dist->iDataNumber, [d](int32_t i) { return int64_t{d[i]}; }, t, p);
}

int32_t AOFFT128Fixed(const KTVector *in, KTVector *out) {
    if (in == nullptr || out == nullptr) return KT_PARAERROR;
    if (in->iDataNumber != 128) return KT_INVALIDDATA;
    if (in->cpBuf == nullptr || in->capacity < 128 * 4) return KT_PARAERROR;
    if (out->capacity < 1024 && KTVectorGrow(kSlot, out, 1024) != KT_SUCCESS) return KT_LOWMEMORY;
    out->iDataNumber = 256;
    int32_t C[128], S[128];
    for (int32_t k = 0; k < 128; ++k) {
        const double a = 2.0 * M_PI * k / 128.0;
        C[k] = static_cast<int32_t>(std::trunc(128.0 * std::cos(a)));
        S[k] = static_cast<int32_t>(std::trunc(-128.0 * std::sin(a)));
    }
    int64_t re[128], im[128];
    const int32_t *src = in->as<int32_t>();
    for (int32_t i = 0; i < 128; ++i) {
        re[i] = src[i];
        im[i] = 0;
    }
    for (int32_t h = 64, stride = 1; h >= 1; h /= 2, stride *= 2)
        for (int32_t g = 0; g < 128; g += 2 * h)
            for (int32_t j = 0; j < h; ++j) {
                const int32_t a = g + j, b = g + j + h;
                const int64_t dr = re[a] - re[b], di = im[a] - im[b];
                re[a] += re[b];
                im[a] += im[b];
                const int32_t tw = j * stride;
                re[b] = (dr * C[tw] - di * S[tw]) / 128;
                im[b] = (dr * S[tw] + di * C[tw]) / 128;
            }
    int32_t *dst = out->as<int32_t>();
    for (int32_t k = 0; k < 128; ++k) {
        int32_t r = 0;
        for (int32_t bit = 0; bit < 7; ++bit) r |= ((k >> bit) & 1) << (6 - bit);
        dst[2 * k] = static_cast<int32_t>(11 * re[r]);
        dst[2 * k + 1] = static_cast<int32_t>(11 * im[r]);
    }
    return KT_SUCCESS;
}

int32_t AOSpectrumMagnitudeFixed(const KTVector *in, KTVector *out) {
    if (in == nullptr || out == nullptr) return KT_PARAERROR;
    // Sixteen complex pairs are read.
    if (in->cpBuf == nullptr || in->capacity < 32 * 4 || in->iDataNumber < 32) return KT_PARAERROR;
    if (out->capacity < 64 && KTVectorGrow(kSlot, out, 64) != KT_SUCCESS) return KT_LOWMEMORY;
    out->iDataNumber = 16;
    const int32_t *s = in->as<int32_t>();
    int32_t *d = out->as<int32_t>();
    auto mag = [s](int32_t k) {
        const double re = s[2 * k], im = s[2 * k + 1];
        return re * re + im * im;
    };
    d[0] = 10000;
    const int64_t div = static_cast<int64_t>(std::sqrt(mag(0) + 0.5) / 10000);
    for (int32_t k = 1; k < 16; ++k) {
        // Harmonic 0 below 10000 leaves no divisor: the other magnitudes read 0.
        const double v = div > 0 ? std::sqrt(mag(k)) / static_cast<double>(div) : 0.0;
        d[k] = v > 2e9 ? 2000000000 : static_cast<int32_t>(v);
    }
    return KT_SUCCESS;
}
