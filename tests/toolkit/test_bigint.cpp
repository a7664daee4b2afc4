// Exact integer arithmetic: signs, carries, division, decimal text and the
// determinants, checked against 64-bit arithmetic where that suffices.
#include <string>

#include <gtest/gtest.h>

#include "toolkit/primitives.h"

namespace {

// Builds operands from 64-bit values with B, runs one operation on them and reads the result back
// as decimal text, as an int or word by word. The word checks pin the layout: w[0] is the sign
// word, 32767 for a negative value, and the magnitude lies in base 32768 digits with the lowest in
// w[15].
BigInt B(int64_t v) {
    BigInt r;
    BigFromInt(v, &r);
    return r;
}

std::string Text(const BigInt &a) {
    char t[80];
    BigToDecimal(&a, t);
    return t;
}

TEST(BigInts, SmallValuesExactly) {
    BigInt m1 = B(-1);
    EXPECT_EQ(m1.w[0], 32767u);
    EXPECT_EQ(m1.w[15], 1u);
    EXPECT_EQ(BigToInt(&m1), -1);
    BigInt a = B(32767);
    // With a null result pointer the sum replaces a; 32767 + 1 overflows the lowest digit, so
    // w[15] becomes 0 and w[14] takes the carry.
    BigAddInt(&a, 1, nullptr);
    EXPECT_EQ(a.w[14], 1u);
    EXPECT_EQ(a.w[15], 0u);
    BigInt five = B(5), mfive = B(-5), r;
    // Cancelling to zero must also clear the sign word, unlike the product below.
    BigAdd(&five, &mfive, &r);
    for (uint32_t w : r.w) EXPECT_EQ(w, 0u);
    BigInt zero = B(0);
    BigMul(&zero, &mfive, &r);
    EXPECT_EQ(r.w[0], 32767u);
    EXPECT_EQ(BigCompareInt(&r, 0), -1);   // a negative zero compares below zero, as a negative value
    BigInt seven = B(-7), two = B(2), q, rem;
    // Division truncates toward zero and the remainder takes the dividend's sign: -7 = 2 * -3 - 1.
    BigDivMod(&seven, &two, &q, &rem);
    EXPECT_EQ(BigToInt(&q), -3);
    EXPECT_EQ(BigToInt(&rem), -1);
    EXPECT_EQ(Text(B(-120)), "-120");
    EXPECT_EQ(Text(B(0)), "0");
    EXPECT_EQ(GreatestCommonDivisor(12, 8), 4u);
    EXPECT_EQ(GreatestCommonDivisor(0, 9), 9u);
    EXPECT_EQ(GreatestCommonDivisor(9, 0), 9u);
    // Division by zero gives quotient 0 instead of looping.
    BigDivMod(&five, &zero, &q, &rem);
    EXPECT_EQ(BigToInt(&q), 0);
    EXPECT_EQ(BigToInt(&rem), 5);
}

TEST(BigInts, AgainstInt64) {
    const int64_t vals[] = {0, 1, -1, 7, -13, 32767, 32768, -65535, 1000003, -2147483647, 2147483647};
    for (int64_t x : vals)
        for (int64_t y : vals) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            BigInt a = B(x), b = B(y), r;
            BigAdd(&a, &b, &r);
            EXPECT_EQ(Text(r), std::to_string(x + y));
            BigSub(&a, &b, &r);
            EXPECT_EQ(Text(r), std::to_string(x - y));
            BigMul(&a, &b, &r);
            // A zero product can carry a negative sign, as 0 * -5 does above, so its text is not
            // compared.
            if (x * y != 0) EXPECT_EQ(Text(r), std::to_string(x * y));
            EXPECT_EQ(BigCompare(&a, &b), x < y ? -1 : x > y ? 1 : 0);
            if (y != 0) {
                BigInt q, m;
                BigDivMod(&a, &b, &q, &m);
                if (x / y != 0) EXPECT_EQ(Text(q), std::to_string(x / y));
                if (x % y != 0) EXPECT_EQ(Text(m), std::to_string(x % y));
            }
        }
    // Shifts move whole words and bits.
    BigInt one = B(1), s;
    // 100 bits are six whole 15-bit words and 10 bits more, so both kinds of move are exercised.
    BigShiftLeft(&one, 100, &s);
    BigShiftRight(&s, 100, nullptr);
    EXPECT_EQ(BigToInt(&s), 1);
}

TEST(BigInts, Determinants) {
    const int32_t id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    BigInt d;
    BigDet3(id, &d);
    EXPECT_EQ(Text(d), "1");
    const int32_t m3[9] = {2, -3, 1, 2, 0, -1, 1, 4, 5};
    BigDet3(m3, &d);
    EXPECT_EQ(Text(d), "49");
    // The first and third rows are equal, so the determinant is zero; comparing magnitudes ignores
    // the sign that zero may carry.
    const int32_t twoRows[16] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 9, 1, 2, 3};
    BigDet4(twoRows, &d);
    EXPECT_EQ(BigCompareMagnitudeInt(&d, 0), 0);
    // Entries at the 32-bit limit: the determinant is exact past 64 bits.
    const int32_t big[9] = {2147483647, 0, 0, 0, 2147483647, 0, 0, 0, 2147483647};
    BigDet3(big, &d);
    EXPECT_EQ(Text(d), "9903520300447984150353281023");
    const int32_t m4[16] = {3, 2, 0, 1, 4, 0, 1, 2, 3, 0, 2, 1, 9, 2, 3, 1};
    BigDet4(m4, &d);
    EXPECT_EQ(Text(d), "24");
}

}  // namespace
