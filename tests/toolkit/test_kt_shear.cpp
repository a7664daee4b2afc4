// Shears and angled projections: the shift tables of the worked angles,
// pixel preservation of the shear, the projections against counts of the
// sheared image over a table of angles, the plain-buffer forms and the end
// point of a segment.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "toolkit/KTLib.h"

namespace {

constexpr int32_t kSlot = 1;
constexpr uint64_t kKey = 0xF000;

// Wraps px without copying, so the vector must outlive the image and must not be resized
// meanwhile. Rows are unpadded, which means px has to hold at least w * h bytes.
KTImage Image(std::vector<uint8_t> &px, int w, int h) {
    KTImage img;
    img.data = px.data();
    img.width = w;
    img.height = h;
    img.bytesPerLine = w;
    img.bpp = 8;
    img.xres = img.yres = 300;
    return img;
}

// Brings no block of its own; the library allocates by allocMode. Mode 1 blocks go with the scope,
// while the mode 2 blocks further down are released one by one with FreeMemory.
KTVector Record(int32_t mode = 1) {
    KTVector v;
    v.allocMode = mode;
    v.scopeKey = kKey;
    return v;
}

TEST(KTShear, WorkedShiftTablesAndOutputSizes) {
    struct Case {
        int32_t angle, w, h;
        // Angles are thousandths of a degree. From 45000 up to but not including 135000 the table
        // has one entry per row, otherwise one per column: 80000 on 3 x 5 gives five row shifts,
        // 170000 on 5 x 3 five column shifts.
        std::vector<int32_t> shifts;
        // The size follows from the angle, not from the largest shift. At 135000 three columns add
        // three rows to the two of the image, giving 5, although the largest table entry is 2.
        int32_t outW, outH;
    } cases[] = {
        {10000, 5, 3, {1, 1, 1, 0, 0}, 5, 4},
        {170000, 5, 3, {0, 0, 0, 1, 1}, 5, 4},
        {80000, 3, 5, {1, 1, 1, 0, 0}, 4, 5},
        {100000, 3, 5, {0, 0, 0, 1, 1}, 4, 5},
        {45000, 3, 2, {2, 1}, 5, 2},
        {135000, 3, 2, {0, 1, 2}, 3, 5},
        {0, 4, 2, {0, 0, 0, 0}, 4, 2},
        {90000, 4, 2, {0, 0}, 4, 2},
        {-180000, 4, 2, {0, 0, 0, 0}, 4, 2},   // behaves as 0
        {370000, 5, 3, {1, 1, 1, 0, 0}, 5, 4}, // 10000 again
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.angle);
        std::vector<uint8_t> px(static_cast<size_t>(c.w) * c.h, 7);
        KTImage img = Image(px, c.w, c.h);
        // Region order is left, right, top, bottom with both ends inclusive, hence the - 1.
        const int32_t region[4] = {0, c.w - 1, 0, c.h - 1};
        KTBufferedImage out;
        KTSetAllocScope2(&out, kKey, 1);
        KTVector shifts = Record();
        // The fill value 128 differs from the source value 7, so the count below reveals lost or
        // doubled pixels: 5 x 3 at 10000 gives 20 output bytes, of which 15 must be 7.
        ASSERT_EQ(KTShearImage(kSlot, &img, region, c.angle, &out, &shifts, 128), 0);
        EXPECT_EQ(out.width, c.outW);
        EXPECT_EQ(out.height, c.outH);
        EXPECT_EQ(out.bytesPerLine, c.outW);
        EXPECT_EQ(out.xres, 300);
        // The record may report more entries than the table uses, so only a lower bound is
        // required. It is an assertion because the next loop reads that many entries.
        ASSERT_GE(shifts.iDataNumber, static_cast<int32_t>(c.shifts.size()));
        for (size_t i = 0; i < c.shifts.size(); ++i) EXPECT_EQ(shifts.as<int32_t>()[i], c.shifts[i]) << i;
        int sourceBytes = 0;
        for (int i = 0; i < out.width * out.height; ++i) {
            EXPECT_TRUE(out.data[i] == 7 || out.data[i] == 128);
            sourceBytes += out.data[i] == 7;
        }
        EXPECT_EQ(sourceBytes, c.w * c.h);
        // The plain-buffer shear gives the same picture.
        uint8_t *dst = nullptr;
        int32_t dstCap = 0, ow = 0, oh = 0;
        ASSERT_EQ(KTShearBuffer(kSlot, px.data(), c.w, c.h, c.angle, &dst, &dstCap, 1, &ow, &oh, nullptr, nullptr,
                                8, 128, kKey),
                  0);
        EXPECT_EQ(ow, c.outW);
        EXPECT_EQ(oh, c.outH);
        EXPECT_EQ(std::vector<uint8_t>(dst, dst + ow * oh), std::vector<uint8_t>(out.data, out.data + ow * oh));
        KTFreeScope(kSlot, kKey);
    }
}

TEST(KTShear, ProjectionsMatchCountsOfTheShearedImage) {
    std::mt19937 rng(23);
    const int W = 40, H = 30;
    std::vector<uint8_t> px(W * H);
    // Mask 0x11 marks 1 and 16 but not 128, so about two thirds of the pixels count. Neither
    // marked value equals 0x11, which would expose a mask handled as an equality.
    for (auto &v : px) v = rng() % 3 == 0 ? 1 : (rng() % 2 ? 128 : 16);
    KTImage img = Image(px, W, H);
    // Covers 32 columns and 24 rows strictly inside the image, so ignoring the offset would show.
    // The shift loop below relies on these two sizes.
    const int32_t region[4] = {3, 34, 2, 25};
    const int32_t angles[] = {0, 1, 44999, 45000, 89999, 90000, 135000, 179999, -1, -180000, 12345, 100000};
    for (int32_t angle : angles) {
        SCOPED_TRACE(angle);
        KTVector colProf = Record(), rowShifts = Record(), rowProf = Record(), colShifts = Record();
        ASSERT_EQ(KTShearProjection(kSlot, &img, region, angle, 0x11, 1, &colProf, &rowShifts, &rowProf, &colShifts,
                                    3),
                  0);
        // The two projections are at right angles, so exactly one of a and b falls in the steep
        // range: 12345 pairs with 102345, which is steep. The column profile belongs to the steep
        // angle, the row profile to the flat one.
        const int32_t a = KTNormaliseAngle(angle), b = (a + 90000) % 180000;
        const bool aSteep = a >= 45000 && a < 135000;
        const int32_t steep = aSteep ? a : b, flat = aSteep ? b : a;
        int64_t total = 0;
        for (int y = region[2]; y <= region[3]; ++y)
            for (int x = region[0]; x <= region[1]; ++x) total += (px[y * W + x] & 0x11) != 0;
        for (int dir = 0; dir < 2; ++dir) {
            const int32_t shearAngle = dir == 0 ? steep : flat;
            KTBufferedImage out;
            KTSetAllocScope2(&out, kKey, 1);
            KTVector shifts = Record();
            // Marked pixels become 1 and everything else 0 in the sheared copy.
            std::vector<uint8_t> marks(px.size());
            for (size_t i = 0; i < px.size(); ++i) marks[i] = (px[i] & 0x11) ? 1 : 0;
            KTImage mimg = Image(marks, W, H);
            // Background 0 keeps the corners opened by the shear out of the counts.
            ASSERT_EQ(KTShearImage(kSlot, &mimg, region, shearAngle, &out, &shifts, 0), 0);
            const KTVector &prof = dir == 0 ? colProf : rowProf;
            const int bins = dir == 0 ? out.width : out.height;
            ASSERT_EQ(prof.iDataNumber, bins);
            int64_t sum = 0;
            for (int k = 0; k < bins; ++k) {
                int count = 0;
                for (int t = 0; t < (dir == 0 ? out.height : out.width); ++t)
                    count += dir == 0 ? out.data[t * out.width + k] : out.data[k * out.width + t];
                EXPECT_EQ(prof.as<int32_t>()[k], count) << "dir " << dir << " bin " << k;
                sum += prof.as<int32_t>()[k];
            }
            EXPECT_EQ(sum, total);
            const KTVector &sh = dir == 0 ? rowShifts : colShifts;
            // There is one shift per region row for the steep angle and one per region column for
            // the flat one; entries past those are not compared.
            for (int k = 0; k < (dir == 0 ? 24 : 32); ++k)
                EXPECT_EQ(sh.as<int32_t>()[k], shifts.as<int32_t>()[k]);
        }
        // A test other than 1 and 2 counts nothing but still writes the shifts.
        ASSERT_EQ(KTShearProjection(kSlot, &img, region, angle, 0x11, 5, &colProf, &rowShifts, &rowProf, &colShifts,
                                    3),
                  0);
        for (int k = 0; k < colProf.iDataNumber; ++k) ASSERT_EQ(colProf.as<int32_t>()[k], 0);
        // The buffer form with the equality test on 1 gives the same as mask 1.
        int32_t *bp = nullptr, *bs = nullptr, *rp = nullptr, *cs = nullptr;
        int32_t cap[4] = {0, 0, 0, 0}, cnt[4] = {0, 0, 0, 0};
        std::vector<uint8_t> ones(px.size());
        for (size_t i = 0; i < px.size(); ++i) ones[i] = (px[i] & 0x11) ? 1 : 0;
        ASSERT_EQ(KTShearProjectionBuffer(kSlot, ones.data(), W, H, region, angle, 1, 1, {&bp, &cap[0], 1, &cnt[0]},
                                          {&bs, &cap[1], 1, &cnt[1]}, {&rp, &cap[2], 1, &cnt[2]},
                                          {&cs, &cap[3], 8, &cnt[3]}, 3, kKey),
                  0);
        // The call with test 5 counted nothing into these records, so the projection is repeated
        // to restore the reference values.
        KTShearProjection(kSlot, &img, region, angle, 0x11, 1, &colProf, &rowShifts, &rowProf, &colShifts, 3);
        ASSERT_EQ(cnt[0], colProf.iDataNumber);
        ASSERT_EQ(cnt[2], rowProf.iDataNumber);
        for (int k = 0; k < cnt[0]; ++k) EXPECT_EQ(bp[k], colProf.as<int32_t>()[k]);
        for (int k = 0; k < cnt[2]; ++k) EXPECT_EQ(rp[k], rowProf.as<int32_t>()[k]);
        KTFreeScope(kSlot, kKey);
    }
}

TEST(KTShear, ResultCodesAndRecordModes) {
    std::vector<uint8_t> px(20, 1);
    KTImage img = Image(px, 5, 4);
    const int32_t region[4] = {0, 4, 0, 3};
    KTBufferedImage out;
    KTSetAllocScope2(&out, kKey, 1);
    EXPECT_EQ(KTShearImage(kSlot, &img, region, 1000, nullptr, nullptr, 0), KT_PARAERROR);
    img.bpp = 24;
    EXPECT_EQ(KTShearImage(kSlot, &img, region, 1000, &out, nullptr, 0), KT_NOTREADY);
    // Restored here so that the following checks are not answered by the format rejection.
    img.bpp = 8;
    const int32_t outside[4] = {0, 5, 0, 3};
    EXPECT_EQ(KTShearImage(kSlot, &img, outside, 1000, &out, nullptr, 0), KT_PARAERROR);
    KTVector odd = Record(3);
    EXPECT_EQ(KTShearImage(kSlot, &img, region, 1000, &out, &odd, 0), KT_PARAERROR);
    // A large enough shift record is cleared and reused; its count is its capacity.
    std::vector<int32_t> big(16, 99);
    KTVector reuse;
    reuse.cpBuf = big.data();
    // Capacity is in bytes: 64 / 4 gives the 16 entries reported below, though five columns need
    // only five.
    reuse.capacity = 64;
    reuse.allocMode = 5;   // never needs to grow
    ASSERT_EQ(KTShearImage(kSlot, &img, region, 10000, &out, &reuse, 0), 0);
    EXPECT_EQ(reuse.cpBuf, big.data());
    EXPECT_EQ(reuse.iDataNumber, 16);
    // Projections grow their records by their own mode.
    KTVector cp = Record(2), rs = Record(2), rp = Record(7), cs = Record(7);
    // The last argument selects outputs: 1 the column pair, 2 the row pair, 3 both. Mode 7 in rp
    // and cs therefore goes unnoticed with 1 and fails with 2, where those records have to grow.
    ASSERT_EQ(KTShearProjection(kSlot, &img, region, 0, 1, 1, &cp, &rs, &rp, &cs, 1), 0);
    EXPECT_EQ(KTShearProjection(kSlot, &img, region, 0, 1, 1, &cp, &rs, &rp, &cs, 2), KT_PARAERROR);
    EXPECT_EQ(cp.as<int32_t>()[0], 4);
    FreeMemory(cp.cpBuf);
    FreeMemory(rs.cpBuf);
    // Buffer forms: too small caller blocks, unknown modes, a needed buffer left out.
    int32_t small[2];
    int32_t capSmall = sizeof small, cnt = 0;
    const KTPlainBuffer none{nullptr, nullptr, 0, nullptr}, scratch{nullptr, nullptr, 8, &cnt};
    // Mode 2 in a plain buffer means a caller's fixed block, unlike mode 2 in a KTVector, which
    // the library grows. Two counts fit here, while five columns need five.
    const KTPlainBuffer tiny{small, &capSmall, 2, &cnt}, unknown{nullptr, nullptr, 3, nullptr};
    EXPECT_EQ(KTShearProjectionBuffer(kSlot, px.data(), 5, 4, region, 0, 1, 1, tiny, scratch, none, none, 1, kKey),
              KT_BUFFERTOOSMALL);
    EXPECT_EQ(KTShearProjectionBuffer(kSlot, px.data(), 5, 4, region, 0, 1, 1, unknown, scratch, none, none, 1, kKey),
              KT_PARAERROR);
    EXPECT_EQ(KTShearProjectionBuffer(kSlot, px.data(), 5, 4, region, 0, 1, 1, none, scratch, none, none, 1, kKey),
              KT_PARAERROR);
    EXPECT_EQ(KTShearProjectionBuffer(kSlot, px.data(), 5, 4, region, 0, 1, 1, scratch, scratch, none, none, 1, kKey),
              0);
    int32_t ow, oh;
    uint8_t dst[4];
    int32_t dcap = sizeof dst;
    // At angle 0 the output is 5 x 4, so 20 bytes are needed against 4 given. This form reports
    // KT_LOWMEMORY where the projection form reports KT_BUFFERTOOSMALL.
    EXPECT_EQ(KTShearBuffer(kSlot, px.data(), 5, 4, 0, dst, &dcap, 2, &ow, &oh, nullptr, nullptr, 8, 0, kKey),
              KT_LOWMEMORY);
    EXPECT_EQ(KTShearBuffer(kSlot, px.data(), 5, 4, 0, dst, &dcap, 6, &ow, &oh, nullptr, nullptr, 8, 0, kKey),
              KT_PARAERROR);
    KTFreeScope(kSlot, kKey);
}

TEST(KTShear, SegmentEndPoints) {
    // A length of 10 mm at 254 dots per inch is 10 / 25.4 * 254 = 100 pixels. At 45000 both parts
    // are 70.71, yet the expected pair is 71 and 70, so the table pins the library's own rounding.
    struct Case {
        int32_t angle;
        int32_t x, y;
    } cases[] = {{0, 100, 0}, {90000, 0, 100}, {30000, 87, 50}, {45000, 71, 70}, {135000, 70, 71}};
    const int32_t start[2] = {0, 0};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.angle);
        int32_t end[2] = {-1, -1};
        ASSERT_EQ(KTSegmentEndPoint(start, end, 10, c.angle, 254), 0);
        EXPECT_EQ(end[0], c.x);
        EXPECT_EQ(end[1], c.y);
    }
    int32_t end[2] = {5, 5};
    EXPECT_EQ(KTSegmentEndPoint(nullptr, end, 10, 0, 254), KT_PARAERROR);
    EXPECT_EQ(end[0], 5);
}

}  // namespace
