/*
 * BigInt.cpp - fixed-width integers of 225 bits (sign word and fifteen
 * 15-bit words, most significant first) for exact 3 x 3 and 4 x 4 integer
 * determinants, and the greatest common divisor. Every operation writes its
 * result into the result argument or, when that is null, into its first
 * operand; nothing allocates.
 *
 * One of the toolkit's plain-block primitives, declared in
 * toolkit/primitives.h.
 */
#include <cstring>

#include "toolkit/primitives.h"

namespace {

// Does sign-and-magnitude arithmetic in base 32768: word 0 is 0 or 32767 for the sign, and word 15
// holds the lowest digit of the magnitude. Signed sums come down to one magnitude comparison and
// one unsigned add or subtract, while division is built from shifts and subtractions. The int64_t
// variants turn their number into a BigInt and then take the common path. Arithmetic results are
// built in locals and stored last, so an output may be the same object as an operand. Bits beyond
// word 1 are dropped without a report.
constexpr uint32_t kNeg = 32767, kMask = 32767;

bool Negative(const BigInt &a) { return a.w[0] == kNeg; }

int CompareMag(const BigInt &a, const BigInt &b) {
    for (int i = 1; i < 16; ++i)
        if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
    return 0;
}

bool IsZero(const BigInt &a) {
    for (int i = 1; i < 16; ++i)
        if (a.w[i]) return false;
    return true;
}

// Two words and a carry sum to at most 65535, so everything above bit 14 is the next carry. The
// sign word stays 0 for the caller to set.
BigInt AddMag(const BigInt &a, const BigInt &b) {
    BigInt r{};
    uint32_t carry = 0;
    for (int i = 15; i >= 1; --i) {
        const uint32_t s = a.w[i] + b.w[i] + carry;
        r.w[i] = s & kMask;
        carry = s >> 15;
    }
    return r;
}

// |a| - |b| for |a| >= |b|.
BigInt SubMag(const BigInt &a, const BigInt &b) {
    BigInt r{};
    uint32_t borrow = 0;
    for (int i = 15; i >= 1; --i) {
        // The added 32768 keeps the unsigned difference from wrapping, and bit 15 survives exactly
        // when no borrow is needed. For words 0 and 1, s is 32767: the word becomes 32767 and the
        // borrow 1.
        const uint32_t s = 32768 - borrow + a.w[i] - b.w[i];
        r.w[i] = s & kMask;
        borrow = 1 - (s >> 15);
    }
    return r;
}

// Equal signs add the magnitudes; unequal signs subtract the smaller from the larger, as SubMag
// requires, and keep the sign of the larger. So 5 - 8 is handled as 5 + (-8) and gives magnitude 3
// with the negative sign.
BigInt AddSigned(const BigInt &a, const BigInt &b, bool flipB) {
    const uint32_t sb = flipB ? (Negative(b) ? 0 : kNeg) : b.w[0];
    BigInt r;
    if (a.w[0] == sb) {
        r = AddMag(a, b);
        r.w[0] = a.w[0];
    } else {
        const int c = CompareMag(a, b);
        // Opposite values cancel to a zero whose sign word is clear.
        if (c == 0) return BigInt{};
        r = c > 0 ? SubMag(a, b) : SubMag(b, a);
        r.w[0] = c > 0 ? a.w[0] : sb;
    }
    return r;
}

BigInt FromInt(int64_t v) {
    BigInt r;
    BigFromInt(v, &r);
    return r;
}

void Store(const BigInt &r, BigInt *a, BigInt *out) { *(out ? out : a) = r; }

}  // namespace

// If one argument is 0 the other is returned, which also keeps 0 from becoming a divisor. For 12
// and 18 the pair goes to (18, 12), then (12, 6), and 6 is returned.
uint32_t GreatestCommonDivisor(uint32_t a, uint32_t b) {
    if (b == 0) return a;
    if (a == 0) return b;
    while (a % b != 0) {
        const uint32_t t = a % b;
        a = b;
        b = t;
    }
    return b;
}

// Takes the magnitude from the low 32 bits, so v has to lie within plus or minus 4294967295. For
// 40000, word 15 gets 7232 and word 14 gets 1.
void BigFromInt(int64_t v, BigInt *out) {
    *out = BigInt{};
    uint32_t m = static_cast<uint32_t>(v);
    if (v < 0) {
        out->w[0] = kNeg;
        m = 0u - m;
    }
    for (int i = 15; i >= 1 && m; --i) {
        out->w[i] = m & kMask;
        m >>= 15;
    }
}

// Higher words shift out of the 32-bit accumulator, so the result is the value modulo 2^32 read as
// signed.
int32_t BigToInt(const BigInt *a) {
    uint32_t v = 0;
    for (int i = 1; i < 16; ++i) v = (v << 15) + a->w[i];
    return static_cast<int32_t>(Negative(*a) ? 0u - v : v);
}

void BigCopy(const BigInt *src, BigInt *dst) { std::memcpy(dst, src, sizeof *dst); }

int32_t BigCompareMagnitude(const BigInt *a, const BigInt *b) { return CompareMag(*a, *b); }

int32_t BigCompareMagnitudeInt(const BigInt *a, int64_t v) { return CompareMag(*a, FromInt(v)); }

int32_t BigCompare(const BigInt *a, const BigInt *b) {
    const bool na = Negative(*a), nb = Negative(*b);
    if (na && !nb) return -1;
    if (!na && nb) return 1;
    const int c = CompareMag(*a, *b);
    // Between two negatives the larger magnitude is the smaller value, hence the reversed sign.
    return na ? -c : c;
}

int32_t BigCompareInt(const BigInt *a, int64_t v) {
    const BigInt b = FromInt(v);
    return BigCompare(a, &b);
}

// The sign is kept, and a count outside 0 to 224 leaves a zero magnitude. A shift by 20 is one
// word and 5 bits: each word takes the low 10 bits of its next lower neighbour and the top 5 bits
// of the one after that.
void BigShiftLeft(BigInt *a, int32_t bits, BigInt *out) {
    BigInt r{};
    r.w[0] = a->w[0];
    if (bits >= 0 && bits < 225) {
        const int words = bits / 15, rem = bits % 15;
        for (int i = 1; i < 16; ++i) {
            const int from = i + words;
            uint32_t v = from < 16 ? (a->w[from] << rem) & kMask : 0;
            if (rem && from + 1 < 16) v |= a->w[from + 1] >> (15 - rem);
            r.w[i] = v;
        }
    }
    Store(r, a, out);
}

// Works on the magnitude, so negative values round toward zero: -5 shifted by 1 gives -2.
void BigShiftRight(BigInt *a, int32_t bits, BigInt *out) {
    BigInt r{};
    r.w[0] = a->w[0];
    if (bits >= 0 && bits < 225) {
        const int words = bits / 15, rem = bits % 15;
        for (int i = 1; i < 16; ++i) {
            const int from = i - words;
            uint32_t v = from >= 1 ? a->w[from] >> rem : 0;
            if (rem && from - 1 >= 1) v |= (a->w[from - 1] << (15 - rem)) & kMask;
            r.w[i] = v;
        }
    }
    Store(r, a, out);
}

void BigAdd(BigInt *a, const BigInt *b, BigInt *out) { Store(AddSigned(*a, *b, false), a, out); }
void BigAddInt(BigInt *a, int64_t v, BigInt *out) { Store(AddSigned(*a, FromInt(v), false), a, out); }
void BigSub(BigInt *a, const BigInt *b, BigInt *out) { Store(AddSigned(*a, *b, true), a, out); }
void BigSubInt(BigInt *a, int64_t v, BigInt *out) { Store(AddSigned(*a, FromInt(v), true), a, out); }
// With no BigInt first operand to fall back on, out must not be null here.
void BigIntSub(int64_t v, const BigInt *b, BigInt *out) { *out = AddSigned(FromInt(v), *b, true); }

void BigMul(BigInt *a, const BigInt *b, BigInt *out) {
    BigInt r{};
    // Sign words 0 and 32767 add to 0, 32767 or 65534; the modulo turns the last, two negatives,
    // into 0.
    r.w[0] = (a->w[0] + b->w[0]) % 65534;
    uint64_t acc[16] = {};
    for (int j = 15; j >= 1; --j)
        for (int i = 15; i >= 1; --i) {
            // Word i has weight 32768^(15 - i), so a product of words i and j belongs to word i +
            // j - 15. Up to 15 products below 2^30 meet in one column, which is why the sums are
            // 64-bit and carries wait until the end.
            const int pos = i + j - 15;
            if (pos >= 1) acc[pos] += static_cast<uint64_t>(a->w[i]) * b->w[j];
        }
    uint64_t carry = 0;
    for (int i = 15; i >= 1; --i) {
        const uint64_t s = acc[i] + carry;
        r.w[i] = static_cast<uint32_t>(s & kMask);
        carry = s >> 15;
    }
    Store(r, a, out);
}

void BigMulInt(BigInt *a, int64_t v, BigInt *out) {
    const BigInt b = FromInt(v);
    BigMul(a, &b, out);
}

// Long division in binary on the magnitudes, truncating toward zero; the remainder takes the sign
// of the dividend. For 13 / 4 the divisor doubles to 16 (k = 2), then 8 and 4 are subtracted,
// setting quotient bits 2 and 1: quotient 3, remainder 1.
void BigDivMod(const BigInt *a, const BigInt *b, BigInt *q, BigInt *r) {
    BigInt quot{}, rem = *a, div = *b;
    rem.w[0] = div.w[0] = 0;
    // A zero divisor never exceeds the dividend: the quotient is taken as 0.
    if (!IsZero(div)) {
        int k = 0;
        // The 16384 test stops before a doubling would push the top bit out of word 1. A zero
        // divisor would never end this loop.
        while (CompareMag(div, rem) <= 0 && div.w[1] < 16384) {
            BigShiftLeft(&div, 1, nullptr);
            ++k;
        }
        for (; k > 0; --k) {
            BigShiftRight(&div, 1, nullptr);
            if (CompareMag(rem, div) >= 0) {
                rem = SubMag(rem, div);
                BigInt bit = FromInt(1);
                BigShiftLeft(&bit, k - 1, nullptr);
                quot = AddMag(quot, bit);
            }
        }
    }
    // Both signs are read before q or r is written, because BigDivInPlace passes the dividend as
    // q.
    quot.w[0] = (a->w[0] + b->w[0]) % 65534;
    rem.w[0] = a->w[0];
    if (q) *q = quot;
    if (r) *r = rem;
}

void BigDivInPlace(BigInt *a, const BigInt *b) { BigDivMod(a, b, a, nullptr); }

void BigDiv(BigInt *a, const BigInt *b, BigInt *out) {
    BigInt q;
    BigDivMod(a, b, &q, nullptr);
    Store(q, a, out);
}

void BigDivInt(BigInt *a, int64_t v, BigInt *out) {
    const BigInt b = FromInt(v);
    BigDiv(a, &b, out);
}

void BigIntDiv(int64_t v, const BigInt *b, BigInt *out) {
    const BigInt a = FromInt(v);
    BigDivMod(&a, b, out, nullptr);
}

void BigMod(BigInt *a, const BigInt *b, BigInt *out) {
    BigInt r;
    BigDivMod(a, b, nullptr, &r);
    Store(r, a, out);
}

int32_t BigModInt(const BigInt *a, int64_t v) {
    const BigInt b = FromInt(v);
    BigInt r;
    BigDivMod(a, &b, nullptr, &r);
    return BigToInt(&r);
}

void BigToDecimal(const BigInt *a, char *text) {
    BigInt m = *a;
    m.w[0] = 0;
    // A 225-bit magnitude has at most 68 digits, so text needs up to 70 bytes with the sign and
    // terminator. Digits come out lowest first and are copied in reverse.
    char digits[80];
    int n = 0;
    const BigInt ten = FromInt(10);
    while (!IsZero(m) && n < 79) {
        BigInt q, r;
        BigDivMod(&m, &ten, &q, &r);
        digits[n++] = static_cast<char>('0' + r.w[15]);
        m = q;
        m.w[0] = 0;
    }
    int k = 0;
    if (n == 0) {
        text[k++] = '0';
    } else {
        if (Negative(*a)) text[k++] = '-';
        while (n > 0) text[k++] = digits[--n];
    }
    text[k] = '\0';
}

void BigDet3(const int32_t *m, BigInt *out) {
    auto prod = [&](int i, int j, int k) {
        BigInt p = FromInt(m[i]);
        BigMulInt(&p, m[j], nullptr);
        BigMulInt(&p, m[k], nullptr);
        return p;
    };
    // a e i + d h c + g b f - g e c - a h f - d b i, rows (a b c) (d e f) (g h i).
    BigInt r{};
    const BigInt t[6] = {prod(0, 4, 8), prod(3, 7, 2), prod(6, 1, 5), prod(6, 4, 2), prod(0, 7, 5), prod(3, 1, 8)};
    for (int i = 0; i < 3; ++i) BigAdd(&r, &t[i], nullptr);
    for (int i = 3; i < 6; ++i) BigSub(&r, &t[i], nullptr);
    *out = r;
}

// Expands along the first column: each minor leaves out column 0 and one row, is scaled by that
// row's first entry, and is added for even rows and subtracted for odd ones.
void BigDet4(const int32_t *m, BigInt *out) {
    BigInt r{};
    for (int row = 0; row < 4; ++row) {
        int32_t minor[9];
        int k = 0;
        for (int i = 0; i < 4; ++i) {
            if (i == row) continue;
            for (int j = 1; j < 4; ++j) minor[k++] = m[4 * i + j];
        }
        BigInt d;
        BigDet3(minor, &d);
        BigMulInt(&d, m[4 * row], nullptr);
        if (row % 2 == 0)
            BigAdd(&r, &d, nullptr);
        else
            BigSub(&r, &d, nullptr);
    }
    *out = r;
}
