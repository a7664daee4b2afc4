/*
 * KTsignal.cpp - the toolkit's signal helpers: the radix-2 Fourier transform
 * (decimation in frequency, 1/sqrt(N) both ways) on plain arrays and on
 * vector records, the direct transform, magnitude spectra, the profile
 * high-pass filter of form-line removal (segments of 2^n samples lose every
 * bin outside a band centred on the highest frequency) and linear
 * resampling with normalisation for the outline signatures of orientation.
 */
#include <array>
#include <cmath>
#include <cstring>

#include "toolkit/KTLib.h"

namespace {

// Runs radix-2 transforms, a direct transform, a high-pass filter over int32 samples and circular
// resampling. The entry points check arguments, collect work buffers and hand over to shared
// kernels: FftCore serves KTFFTArray, KTFFT and FilterSegment, HighPassSamples drives
// FilterSegment for both high-pass calls, and Step gives the resamplers their source positions. A
// temporary the caller does not supply is allocated under the call's own key, while blocks handed
// back use the caller's key or the record's settings. The only state shared between calls is the
// cached twiddle table, filled once and then only read. Complex data is interleaved, real part
// first.
constexpr int32_t kMaxLog2 = 30;

// The twiddles of an N-point transform in direction 1 (forward: the sines
// negated) or 2.
void MakeTwiddles(int64_t N, int32_t dir, double *cosT, double *sinT) {
    // Angles are summed step by step, so each carries the rounding of those before it; computing k
    // * step instead could change the last bits of results. All N entries are filled, although the
    // butterflies read only the first N/2.
    const double step = 2.0 * M_PI / static_cast<double>(N);
    double theta = 0.0;
    for (int64_t k = 0; k < N; ++k) {
        cosT[k] = std::cos(theta);
        sinT[k] = dir == 1 ? -std::sin(theta) : std::sin(theta);
        theta += step;
    }
}

// The tables take static memory of 2 * 2047 doubles, 32752 bytes; raising this by one roughly
// doubles that.
constexpr int32_t kCachedLog2 = 10;

// The twiddle tables of the transforms of 2^n points, n <= kCachedLog2, one
// after the other (size N from index N - 1): cosines and sines, made once
// (thread-safe static initialisation, no allocation and nothing on the
// stack). The forward transform's sines are these negated, exactly as
// MakeTwiddles writes them.
struct Twiddles {
    // The sizes 1 + 2 + 4 + ... + 1024 add up to 2047. Size 4, for instance, starts at index 3 and
    // ends at 6, just before size 8 at 7.
    static constexpr size_t kTotal = (size_t{1} << (kCachedLog2 + 1)) - 1;
    std::array<double, kTotal> cos, sin;
};

const Twiddles &CachedTwiddles() {
    static Twiddles tables;
    // Initialising this second static fills the tables. A thread arriving meanwhile waits here, so
    // the reference is not returned before every size is complete.
    static const bool made = [] {
        for (int32_t i = 0; i <= kCachedLog2; ++i) {
            const int64_t N = int64_t{1} << i;
            const size_t at = static_cast<size_t>(N - 1);
            // Direction 2 stores the sines with positive sign; FftCore negates them while copying
            // for direction 1.
            MakeTwiddles(N, 2, tables.cos.data() + at, tables.sin.data() + at);
        }
        return true;
    }();
    (void)made;
    return tables;
}

// The transform itself: input (N reals or N complex pairs) into work, the
// twiddles (directions 1 and 2 only), the butterflies, bit-reversed output.
void FftCore(const double *in, int32_t type, double *out, int32_t n, int32_t dir, double *cosT, double *sinT,
             double *work) {
    const int64_t N = int64_t{1} << n;
    // Reals are widened to pairs with a zero imaginary part. Real input must not share storage
    // with work, because work[1] is written before in[1] is read.
    if (type == 1) {
        for (int64_t i = 0; i < N; ++i) {
            work[2 * i] = in[i];
            work[2 * i + 1] = 0.0;
        }
    } else if (in != work) {
        // A complex sample takes 16 bytes. memmove allows in and work to overlap, and since the
        // input is copied first, out may be the same buffer as in.
        memmove(work, in, static_cast<size_t>(N) * 16);
    }
    // With any other direction cosT and sinT are used exactly as they were passed in.
    if (dir == 1 || dir == 2) {
        // Transforms of up to 1024 points copy their twiddles from tables
        // made once per size (the outline signatures take a 128-point
        // transform per character): the same values, without 2N calls of
        // cos and sin each time.
        if (n <= kCachedLog2) {
            const Twiddles &t = CachedTwiddles();
            const size_t at = static_cast<size_t>(N - 1);
            memcpy(cosT, t.cos.data() + at, static_cast<size_t>(N) * sizeof(double));
            const double *sn = t.sin.data() + at;
            for (int64_t k = 0; k < N; ++k) sinT[k] = dir == 1 ? -sn[k] : sn[k];
        } else {
            MakeTwiddles(N, dir, cosT, sinT);
        }
    }
    // Each stage halves the group size and doubles the twiddle step. For N = 8 the pairs (half,
    // stride) are (4, 1), (2, 2) and (1, 4), so i * stride stays below N/2.
    for (int32_t s = 0; s < n; ++s) {
        const int64_t half = N >> (s + 1), stride = int64_t{1} << s;
        for (int64_t g = 0; g < N; g += 2 * half) {
            for (int64_t i = 0; i < half; ++i) {
                double *a = work + 2 * (g + i), *b = work + 2 * (g + i + half);
                // Both inputs are read in full before a and b are overwritten, because the
                // butterfly works in place.
                const double ar = a[0], ai = a[1], br = b[0], bi = b[1];
                const double dr = ar - br, di = ai - bi;
                const double c = cosT[i * stride], sn = sinT[i * stride];
                a[0] = ar + br;
                a[1] = ai + bi;
                b[0] = dr * c - di * sn;
                b[1] = dr * sn + di * c;
            }
        }
    }
    // Each direction scales by 1/sqrt(N), so a forward and an inverse pass together give 1/N and
    // restore the input.
    const double scale = 1.0 / std::sqrt(static_cast<double>(N));
    for (int64_t k = 0; k < N; ++k) {
        // The stages leave the bins in bit-reversed order. With n = 3, bin 1 (001) is fetched from
        // position 4 (100) and bin 3 (011) from 6 (110). The copy is not an in-place swap, so out
        // must not be work.
        int64_t r = 0;
        for (int32_t b = 0; b < n; ++b)
            if (k & (int64_t{1} << b)) r |= int64_t{1} << (n - 1 - b);
        out[2 * k] = work[2 * r] * scale;
        out[2 * k + 1] = work[2 * r + 1] * scale;
    }
}

// Grows a record to `doubles` f64 values by its allocMode (1 or 2 only),
// without zero fill; sets iDataNumber.
int32_t PrepareRecord(int32_t slot, KTVector *v, int64_t doubles) {
    // The count is set before the checks below, so it changes even when the call then fails.
    v->iDataNumber = static_cast<int32_t>(doubles);
    const int64_t bytes = doubles * 8;
    if (v->capacity >= bytes && v->cpBuf) return KT_SUCCESS;
    // capacity is kept as a 32-bit byte count. A request for 2^28 doubles is 2^31 bytes and is
    // refused, while 2^27 doubles still pass.
    if (bytes > INT32_MAX) return KT_LOWMEMORY;
    void *p;
    if (v->allocMode == 1)
        p = KTAlloc(slot, v->cpBuf, bytes, 0, v->scopeKey);
    else if (v->allocMode == 2)
        p = AllocateMemory(v->cpBuf, static_cast<size_t>(bytes), 0);
    else
        return KT_INVALIDDATA;
    if (p == nullptr) return KT_LOWMEMORY;
    v->cpBuf = p;
    v->capacity = static_cast<int32_t>(bytes);
    return KT_SUCCESS;
}

// One high-pass step on the segment in `time`: forward, clear the bins
// outside [z, z + keep), inverse back into `time`.
void FilterSegment(double *time, double *spec, double *cosT, double *sinT, double *work, int32_t n, int32_t keep) {
    const int64_t N = int64_t{1} << n;
    FftCore(time, 2, spec, n, 1, cosT, sinT, work);
    // The kept band is centred on bin N/2. For N = 8 and keep = 3, z is 3 and bins 3, 4 and 5
    // survive; an odd keep retains mirrored pairs, so real samples stay real up to rounding. With
    // keep = 2 only bins 3 and 4 survive.
    const int64_t z = (N - keep + 1) / 2;
    // The extra bounds cover extreme widths: a keep above N makes z zero or negative and clears
    // nothing, while a negative keep pushes z up and clears every bin.
    for (int64_t k = 0; k < z && k < N; ++k) spec[2 * k] = spec[2 * k + 1] = 0.0;
    for (int64_t k = z + keep < 0 ? 0 : z + keep; k < N; ++k) spec[2 * k] = spec[2 * k + 1] = 0.0;
    FftCore(spec, 2, time, n, 2, cosT, sinT, work);
}

// The filter over a whole profile: the tail first from unchanged samples,
// then every full segment.
void HighPassSamples(int32_t *s, int64_t m, int32_t n, int32_t keep, double *time, double *spec, double *cosT,
                     double *sinT, double *work) {
    const int64_t N = int64_t{1} << n;
    // The r samples left after the last full segment need their own pass, since the transform
    // takes exactly N.
    const int64_t r = m % N;
    auto load = [&](int64_t from, int64_t count) {
        for (int64_t i = 0; i < N; ++i) {
            time[2 * i] = i < count ? s[from + i] : 0.0;
            time[2 * i + 1] = 0.0;
        }
    };
    // A profile shorter than one segment is padded with zeros up to N, and only its m real samples
    // are written back. m / N is then 0, so the loop at the end does nothing.
    if (r != 0 && m < N) {
        load(0, m);
        FilterSegment(time, spec, cosT, sinT, work, n, keep);
        // Only the real part is taken, and the cast cuts toward zero: 2.9 becomes 2 and -2.9
        // becomes -2.
        for (int64_t i = 0; i < m; ++i) s[i] = static_cast<int32_t>(time[2 * i]);
    } else if (r != 0) {
        // The last N samples are filtered but only the final r are stored. With m = 10 and N = 8,
        // samples 2 to 9 are loaded and 8 and 9 replaced. This must precede the loop below, which
        // would otherwise have overwritten samples 2 to 7 with filtered values.
        load(m - N, N);
        FilterSegment(time, spec, cosT, sinT, work, n, keep);
        for (int64_t i = N - r; i < N; ++i) s[m - N + i] = static_cast<int32_t>(time[2 * i]);
    }
    for (int64_t seg = 0; seg < m / N; ++seg) {
        load(seg * N, N);
        FilterSegment(time, spec, cosT, sinT, work, n, keep);
        for (int64_t i = 0; i < N; ++i) s[seg * N + i] = static_cast<int32_t>(time[2 * i]);
    }
}

}  // namespace

int32_t KTFFTArray(int32_t slot, const double *input, double **output, int32_t n, int32_t direction,
                   int32_t inputType, double **cosTab, double **sinTab, double **work, uint64_t key) {
    // The array sizes are not passed in, so non-null tables must hold N doubles each, and work and
    // *output 2N each.
    if (n < 0 || n > kMaxLog2 || output == nullptr || (inputType != 1 && inputType != 2) || input == nullptr)
        return KT_PARAERROR;
    const uint64_t own = KT_OWN_KEY();
    KTScope scope(slot, own);
    const int64_t N = int64_t{1} << n;
    double *blocks[3] = {nullptr, nullptr, nullptr};
    double **given[3] = {cosTab, sinTab, work};
    const int64_t sizes[3] = {N * 8, N * 8, N * 16};
    for (int i = 0; i < 3; ++i) {
        // A null table argument means a temporary under the call's own key. A non-null argument
        // pointing to a null pointer gets a block under the caller's key, because that pointer is
        // still held after the return.
        if (given[i] == nullptr) {
            blocks[i] = static_cast<double *>(KTAlloc(slot, nullptr, sizes[i], KT_ZERO, own));
        } else {
            if (*given[i] == nullptr)
                *given[i] = static_cast<double *>(KTAlloc(slot, nullptr, sizes[i], KT_ZERO, key));
            blocks[i] = *given[i];
        }
    }
    if (*output == nullptr) *output = static_cast<double *>(KTAlloc(slot, nullptr, N * 16, KT_ZERO, key));
    // The allocations are checked together, so after KT_LOWMEMORY some of the caller's pointers
    // may already have been filled.
    if (!blocks[0] || !blocks[1] || !blocks[2] || *output == nullptr) return KT_LOWMEMORY;
    FftCore(input, inputType, *output, n, direction, blocks[0], blocks[1], blocks[2]);
    return KT_SUCCESS;
}

int32_t KTProfileHighPass(int32_t slot, KTVector *profile, int32_t n, int32_t keep, KTVector *time,
                          KTVector *spectrum, KTVector *cosTab, KTVector *sinTab, KTVector *work) {
    if (profile == nullptr || n < 0 || keep < 0 || n > kMaxLog2) return KT_PARAERROR;
    if (profile->iDataNumber <= 0 || profile->cpBuf == nullptr ||
        profile->capacity < int64_t{profile->iDataNumber} * 4)
        return KT_INVALIDDATA;
    const uint64_t own = KT_OWN_KEY();
    KTScope scope(slot, own);
    const int64_t N = int64_t{1} << n;
    // The sine record comes before the cosine record here, which is why the final call passes
    // arr[3] ahead of arr[2]. Reordering this list means changing counts and that call as well.
    KTVector *recs[5] = {time, spectrum, sinTab, cosTab, work};
    const int64_t counts[5] = {2 * N, 2 * N, N, N, 2 * N};
    double *arr[5];
    for (int i = 0; i < 5; ++i) {
        if (recs[i] == nullptr) {
            // No zero fill is needed: each buffer is written by the loader or the transform before
            // it is read.
            arr[i] = static_cast<double *>(KTAlloc(slot, nullptr, counts[i] * 8, 0, own));
            if (arr[i] == nullptr) return KT_LOWMEMORY;
        } else {
            const int32_t r = PrepareRecord(slot, recs[i], counts[i]);
            // All buffers are obtained before any sample is changed, so an error return leaves the
            // profile's samples as they were.
            if (r != KT_SUCCESS) return r;
            arr[i] = recs[i]->as<double>();
        }
    }
    HighPassSamples(profile->as<int32_t>(), profile->iDataNumber, n, keep, arr[0], arr[1], arr[3], arr[2], arr[4]);
    return KT_SUCCESS;
}

int32_t KTArrayHighPass(int32_t slot, int32_t *samples, int32_t count, int32_t n, int32_t keep,
                        const KTWorkArray &time, const KTWorkArray &spectrum, const KTWorkArray &cosTab,
                        const KTWorkArray &sinTab, const KTWorkArray &work, uint64_t key) {
    if (samples == nullptr || count <= 0 || n == 0 || n > kMaxLog2) return KT_PARAERROR;
    const int32_t ln = n < 0 ? 0 : n;   // a negative n filters single samples
    const uint64_t own = KT_OWN_KEY();
    KTScope scope(slot, own);
    const int64_t N = int64_t{1} << ln;
    // The order here is cosine then sine, unlike the record version above, and the entries must
    // match bytes and the arguments of HighPassSamples.
    const KTWorkArray *given[5] = {&time, &spectrum, &cosTab, &sinTab, &work};
    const int64_t bytes[5] = {N * 16, N * 16, N * 8, N * 8, N * 16};
    double *arr[5];
    for (int i = 0; i < 5; ++i) {
        const KTWorkArray &w = *given[i];
        // Mode 1 takes the address of a pointer that may be replaced, modes 2 and 4 a fixed
        // buffer, and mode 8 a temporary of this call. Capacities are in bytes.
        switch (w.mode) {
        case 1: {
            auto **pp = static_cast<double **>(w.buffer);
            if (pp == nullptr || w.capacity == nullptr) return KT_PARAERROR;
            // A null pointer leads to an allocation whatever capacity is recorded beside it.
            if (*w.capacity < bytes[i] || *pp == nullptr) {
                void *p = KTAlloc(slot, *pp, bytes[i], KT_ZERO, key);
                if (p == nullptr) return KT_LOWMEMORY;
                *pp = static_cast<double *>(p);
                *w.capacity = static_cast<int32_t>(bytes[i]);
            }
            arr[i] = *pp;
            break;
        }
        case 2:
        case 4:
            if (w.buffer == nullptr || w.capacity == nullptr) return KT_PARAERROR;
            // A fixed buffer cannot be grown, so the call stops here with the samples still
            // unfiltered.
            if (*w.capacity < bytes[i]) return KT_BUFFERTOOSMALL;
            arr[i] = static_cast<double *>(w.buffer);
            break;
        case 8:
            arr[i] = static_cast<double *>(KTAlloc(slot, nullptr, bytes[i], KT_ZERO, own));
            if (arr[i] == nullptr) return KT_LOWMEMORY;
            break;
        default:
            return KT_PARAERROR;
        }
    }
    HighPassSamples(samples, count, ln, keep, arr[0], arr[1], arr[2], arr[3], arr[4]);
    return KT_SUCCESS;
}

int32_t KTFFT(int32_t slot, const KTVector *in, KTVector *out, int32_t n, int32_t direction, int32_t inputType,
              KTVector *cosTab, KTVector *sinTab, KTVector *work) {
    if (n < 0 || n > kMaxLog2 || in == nullptr || out == nullptr || (inputType != 1 && inputType != 2))
        return KT_PARAERROR;
    // The input size depends on its type: with n = 7, reals need 1024 bytes and complex pairs
    // 2048.
    const int64_t N = int64_t{1} << n;
    // The input must hold its N samples.
    if (in->cpBuf == nullptr || in->capacity < N * 8 * inputType) return KT_PARAERROR;
    const uint64_t own = KT_OWN_KEY();
    KTScope scope(slot, own);
    KTVector *recs[3] = {cosTab, sinTab, work};
    const int64_t counts[3] = {N, N, 2 * N};
    double *arr[3];
    for (int i = 0; i < 3; ++i) {
        if (recs[i] == nullptr) {
            arr[i] = static_cast<double *>(KTAlloc(slot, nullptr, counts[i] * 8, KT_ZERO, own));
            if (arr[i] == nullptr) return KT_LOWMEMORY;
        } else {
            if (KTVectorGrow(slot, recs[i], counts[i] * 8) != KT_SUCCESS) return KT_LOWMEMORY;
            recs[i]->iDataNumber = static_cast<int32_t>(counts[i]);
            arr[i] = recs[i]->as<double>();
        }
    }
    if (KTVectorGrow(slot, out, N * 16) != KT_SUCCESS) return KT_LOWMEMORY;
    // The count is in doubles, not pairs; KTSpectrumAbs relies on this when it halves it.
    out->iDataNumber = static_cast<int32_t>(2 * N);
    FftCore(in->as<double>(), inputType, out->as<double>(), n, direction, arr[0], arr[1], arr[2]);
    return KT_SUCCESS;
}

int32_t KTDFT(int32_t slot, const double *in, double **pOut, int32_t n, int32_t direction, int32_t inputType,
              uint64_t key) {
    if (pOut == nullptr || n < 0 || (n > 0 && in == nullptr)) return KT_PARAERROR;
    // An empty transform succeeds without allocating, so *pOut may still be null.
    if (n == 0) return KT_SUCCESS;
    const uint64_t own = KT_OWN_KEY();
    KTScope scope(slot, own);
    const int64_t N = n;
    auto *cosT = static_cast<double *>(KTAlloc(slot, nullptr, N * 8, KT_ZERO, own));
    auto *sinT = static_cast<double *>(KTAlloc(slot, nullptr, N * 8, KT_ZERO, own));
    if (!cosT || !sinT) return KT_LOWMEMORY;
    if (*pOut == nullptr) {
        *pOut = static_cast<double *>(KTAlloc(slot, nullptr, N * 16, KT_ZERO, key));
        if (*pOut == nullptr) return KT_LOWMEMORY;
    }
    double *out = *pOut;
    // The output is cleared before the input is read, so in must not be the buffer at *pOut. For a
    // direction other than 1 or 2 these zeros are the result.
    memset(out, 0, static_cast<size_t>(N) * 16);
    if (direction != 1 && direction != 2) return KT_SUCCESS;
    for (int64_t k = 0; k < N; ++k) {
        const double t = 2.0 * M_PI * static_cast<double>(k) / static_cast<double>(N);
        cosT[k] = std::cos(t);
        // The signs are the reverse of FftCore's: direction 1 uses positive sines here, so for the
        // same real input the imaginary parts have opposite sign.
        sinT[k] = direction == 1 ? std::sin(t) : -std::sin(t);
    }
    for (int64_t k = 0; k < N; ++k) {
        double re = 0, im = 0;
        for (int64_t j = 0; j < N; ++j) {
            // The angle repeats every N steps, so one table of N entries covers every product: for
            // N = 8, j = 3 and k = 5 give 15, which is entry 7. The product is formed in 64 bits,
            // as it can exceed 32.
            const int64_t idx = (j * k) % N;
            const double c = cosT[idx], s = sinT[idx];
            if (inputType == 1) {
                re += in[j] * c;
                im += in[j] * s;
            } else {
                const double a = in[2 * j], b = in[2 * j + 1];
                re += a * c - b * s;
                im += a * s + b * c;
            }
        }
        // All of the scaling falls on direction 1, so direction 1 followed by direction 2 restores
        // the input. Results are therefore not on FftCore's 1/sqrt(N) scale.
        if (direction == 1) {
            re /= static_cast<double>(N);
            im /= static_cast<double>(N);
        }
        out[2 * k] = re;
        out[2 * k + 1] = im;
    }
    return KT_SUCCESS;
}

int32_t KTSpectrumAbs(int32_t slot, const KTVector *in, KTVector *out) {
    if (out == nullptr || in == nullptr) return KT_PARAERROR;
    // Two doubles make one bin, and an odd last value is ignored: 7 values give 3 magnitudes.
    const int32_t m = in->iDataNumber / 2;
    if (m > 0 && (in->cpBuf == nullptr || in->capacity < int64_t{m} * 16)) return KT_PARAERROR;
    if (KTVectorGrow(slot, out, int64_t{m} * 8) != KT_SUCCESS) return KT_LOWMEMORY;
    out->iDataNumber = m;
    const double *s = in->as<double>();
    double *d = out->as<double>();
    for (int32_t i = 0; i < m; ++i) d[i] = std::sqrt(s[2 * i] * s[2 * i] + s[2 * i + 1] * s[2 * i + 1]);
    return KT_SUCCESS;
}

int32_t KTSpectrumMagnitude(int32_t slot, const KTVector *in, KTVector *out, double scale) {
    const int32_t r = KTSpectrumAbs(slot, in, out);
    if (r != KT_SUCCESS) return r;
    // Both zero-reference returns come after the magnitudes were stored, so out then holds
    // unscaled values.
    if (out->iDataNumber < 1) return KT_ZEROREFERENCE;
    double *d = out->as<double>();
    const double m0 = d[0];
    // Written as a negated comparison so that a NaN first bin is refused along with zero.
    if (!(m0 > 0)) return KT_ZEROREFERENCE;
    d[0] = scale;
    // m0 was saved because d[0] has already been replaced. With m0 = 4 and scale = 100, a
    // magnitude of 1 becomes 25.
    for (int32_t i = 1; i < out->iDataNumber; ++i) d[i] = scale / m0 * d[i];
    return KT_SUCCESS;
}

/* ---- Resampling -------------------------------------------------------------------- */

namespace {

// The whole-number stepping of the resamplers: calls emit(j, p, f) for each
// output with source index p and fraction f (0 .. M-1).
template <class Emit> void Step(int64_t m, int64_t n, Emit emit) {
    // Position j * n / m is tracked as p + f / m without rounding drift. For n = 10 and m = 4 the
    // outputs get (0, 0), (2, 2), (5, 0) and (7, 2), that is 0, 2.5, 5 and 7.5. p stays below n; m
    // must be at least 1.
    const int64_t q = n / m, r = n % m;
    int64_t f = 0, p = 0;
    for (int64_t j = 0; j < m; ++j) {
        if (j > 0) {
            f += r;
            p += q;
            if (f >= m) {
                f -= m;
                p += 1;
            }
        }
        emit(j, p, f);
    }
}

bool BadMode(int32_t mode) {
    // At most one of the low three bits may be set. Higher bits are not examined, so mode 8
    // passes, and the vector resamplers then store interpolated values without normalising them.
    const int32_t bits = mode & 7;
    return mode == 0 || bits == 3 || bits == 5 || bits == 6 || bits == 7;
}

}  // namespace

int32_t KTResampleVector(int32_t slot, KTVectorF64 *dst, const KTVectorF64 *src, int32_t mode) {
    if (dst == nullptr || src == nullptr || BadMode(mode)) return KT_PARAERROR;
    // The destination's count is an input: it says how many samples to produce.
    const int64_t m = dst->iDataNumber, n = src->iDataNumber;
    if (n < 1 || m < 1) return KT_INVALIDDATA;
    // The destination must have bit 1 and at least one of bits 2 and 4 set. A successful
    // normalisation replaces the flags with a single bit, so they have to be set again before dst
    // can be a destination once more.
    if (!(dst->normFlags & 1) || !(dst->normFlags & 6)) return KT_INVALIDDATA;
    if (src->cpBuf == nullptr || src->capacity < n * 8) return KT_INVALIDDATA;
    const double *s = src->as<double>();
    auto value = [&](int64_t p, int64_t f) {
        // The index wraps, so the last sample is interpolated toward the first, as on a closed
        // outline. The result is m times the interpolated value. With f = 0 the neighbour is
        // replaced by 0.0, since 0 times an infinite sample would be NaN.
        const double next = s[(p + 1) % n];
        return static_cast<double>(m - f) * s[p] + static_cast<double>(f) * (f ? next : 0.0);
    };
    // Divisors of the normalisations, known before anything is written.
    double mx = 0, mn = 0;
    Step(m, n, [&](int64_t j, int64_t p, int64_t f) {
        const double v = value(p, f);
        if (j == 0 || v > mx) mx = v;
        if (j == 0 || v < mn) mn = v;
    });
    if (mode == 4 && mx == 0) return KT_FLATDATA;
    if (mode != 4 && mode != 2 && (mode & 1) && src->scale == 0) return KT_FLATDATA;
    if (KTVectorGrow(slot, dst, m * 8) != KT_SUCCESS) return KT_LOWMEMORY;
    double *d = dst->as<double>();
    Step(m, n, [&](int64_t j, int64_t p, int64_t f) { d[j] = value(p, f); });
    if (mode == 4) {
        // The factor m is in both d[j] and mx and cancels, so the largest value becomes exactly
        // high.
        for (int64_t j = 0; j < m; ++j) d[j] = d[j] / mx * dst->high;
        dst->normFlags = 4;
    } else if (mode == 2) {
        // Flat data has no range to stretch. dst is filled with low and its flags stay unchanged,
        // although KT_FLATDATA is returned.
        if (mx == mn) {
            for (int64_t j = 0; j < m; ++j) d[j] = dst->low;
            return KT_FLATDATA;
        }
        for (int64_t j = 0; j < m; ++j) d[j] = (d[j] - mn) * (dst->high - dst->low) / (mx - mn) + dst->low;
        dst->normFlags = 2;
    } else if (mode & 1) {
        // Dividing by m removes the interpolation weight. With m = 4, a sample of 50 is held as
        // 200; src scale 100 and dst scale 200 give 200 * 200 / 400 = 100.
        for (int64_t j = 0; j < m; ++j)
            d[j] = std::trunc(d[j]) * dst->scale / (static_cast<double>(m) * src->scale);
        dst->normFlags = 1;
    }
    return KT_SUCCESS;
}

int32_t KTResampleVectorI32(int32_t slot, KTVectorI32 *dst, const KTVectorI32 *src, int32_t mode) {
    if (dst == nullptr || src == nullptr || BadMode(mode)) return KT_PARAERROR;
    const int64_t m = dst->iDataNumber, n = src->iDataNumber;
    if (n < 1 || m < 1) return KT_INVALIDDATA;
    if (!(dst->normFlags & 1) || !(dst->normFlags & 6)) return KT_INVALIDDATA;
    if (src->cpBuf == nullptr || src->capacity < n * 4) return KT_INVALIDDATA;
    const int32_t *s = src->as<int32_t>();
    auto value = [&](int64_t p, int64_t f) {
        // The sum is formed in 64 bits but returned in 32, so m times the largest sample must fit
        // in int32_t. For m = 128 that allows magnitudes up to 16777215.
        const int64_t next = f ? s[(p + 1) % n] : 0;
        return static_cast<int32_t>((m - f) * s[p] + f * next);
    };
    int64_t mx = 0, mn = 0;
    Step(m, n, [&](int64_t j, int64_t p, int64_t f) {
        const int64_t v = value(p, f);
        if (j == 0 || v > mx) mx = v;
        if (j == 0 || v < mn) mn = v;
    });
    if (mode == 4 && mx == 0) return KT_FLATDATA;
    if (mode != 4 && mode != 2 && (mode & 1) && int64_t{src->scale} * m == 0) return KT_FLATDATA;
    if (KTVectorGrow(slot, dst, m * 4) != KT_SUCCESS) return KT_LOWMEMORY;
    int32_t *d = dst->as<int32_t>();
    Step(m, n, [&](int64_t j, int64_t p, int64_t f) { d[j] = value(p, f); });
    if (mode == 4) {
        for (int64_t j = 0; j < m; ++j) d[j] = static_cast<int32_t>(d[j] * int64_t{dst->high} / mx);
        dst->normFlags = 4;
    } else if (mode == 2) {
        if (mx == mn) {
            for (int64_t j = 0; j < m; ++j) d[j] = dst->low;
            return KT_FLATDATA;
        }
        // The product is formed in 64 bits before an integer division that cuts toward zero. With
        // mn = 2, mx = 10, low = 0 and high = 100, a value of 5 gives 300 / 8 = 37.
        for (int64_t j = 0; j < m; ++j)
            d[j] = static_cast<int32_t>((d[j] - mn) * (int64_t{dst->high} - dst->low) / (mx - mn) + dst->low);
        dst->normFlags = 2;
    } else if (mode & 1) {
        for (int64_t j = 0; j < m; ++j)
            d[j] = static_cast<int32_t>(d[j] * int64_t{dst->scale} / (int64_t{src->scale} * m));
        dst->normFlags = 1;
    }
    return KT_SUCCESS;
}

int32_t KTResampleArrayPeak(double *out, int32_t m, int32_t peak, const double *in, int32_t n) {
    if (out == nullptr || in == nullptr || m <= 0 || n <= 0) return KT_PARAERROR;
    auto value = [&](int64_t p, int64_t f) {
        // Equal lengths return the sample itself, avoiding the rounding of a multiplication and
        // division by m.
        if (n == m) return in[p];
        const double next = f ? in[(p + 1) % n] : 0.0;
        return (static_cast<double>(m - f) * in[p] + static_cast<double>(f) * next) / m;
    };
    double mx = 0;
    Step(m, n, [&](int64_t j, int64_t p, int64_t f) {
        const double v = value(p, f);
        if (j == 0 || v > mx) mx = v;
    });
    // The peak is found in a separate pass, so flat data is reported before out is touched.
    if (mx == 0) return KT_FLATDATA;
    // Values are computed again from in, so out must not cover samples that are still to be read.
    Step(m, n, [&](int64_t j, int64_t p, int64_t f) { out[j] = value(p, f) / mx * peak; });
    return KT_SUCCESS;
}

int32_t KTResampleArrayToI32(int32_t *out, int32_t m, int32_t peak, const double *in, int32_t n, int32_t unit) {
    if (out == nullptr || in == nullptr || m <= 0 || n <= 0) return KT_PARAERROR;
    // Samples become whole numbers before interpolation: with unit = 1000, 0.1237 becomes 123.
    auto src = [&](int64_t k) { return static_cast<int64_t>(std::trunc(static_cast<double>(unit) * in[k])); };
    auto value = [&](int64_t p, int64_t f) {
        if (n == m) return src(p);
        const int64_t next = f ? src((p + 1) % n) : 0;
        // The weight m is left in, because the division by mx cancels it; the equal-length case
        // omits it from both.
        return src(p) * (m - f) + next * f;
    };
    int64_t mx = 0;
    Step(m, n, [&](int64_t j, int64_t p, int64_t f) {
        const int64_t v = value(p, f);
        if (j == 0 || v > mx) mx = v;
    });
    if (mx == 0) return KT_FLATDATA;
    Step(m, n, [&](int64_t j, int64_t p, int64_t f) { out[j] = static_cast<int32_t>(value(p, f) * peak / mx); });
    return KT_SUCCESS;
}
