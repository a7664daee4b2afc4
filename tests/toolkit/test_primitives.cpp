// Pixel layouts, plane masks and resampling: small exact cases, the
// in-place walks and the destination conventions.
#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "toolkit/primitives.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs a conversion into a block it allocates and returns the bytes.
Bytes Convert(PixelLayoutFn fn, Bytes src, int w, int h, size_t outBytes) {
    // A null pointer asks the conversion to allocate the block, which the caller then owns and
    // must release with FreeMemory. The source is taken by value, so the conversion works on a
    // copy.
    uint8_t *out = nullptr;
    // The ASSERT macros need a function returning void, so this helper can only use EXPECT.
    EXPECT_EQ(fn(src.data(), w, h, &out), 0);
    // outBytes is the size of one output pixel. The bytes are copied out before the block is
    // released.
    Bytes r(out, out + static_cast<size_t>(w) * h * outBytes);
    FreeMemory(out);
    return r;
}

// In these cases mode 2 is one gray byte, 4 is three colour bytes, 8 has a spare byte after the
// colours and 16 has it before them. The pure colours give 79 + 151 + 23 = 253 while white gives
// 255, so gray is not a sum of results rounded per channel.
TEST(PixelLayout, GrayValuesAndByteMoves) {
    struct Case {
        const char *name;
        int from, to;
        Bytes src, want;
    } cases[] = {
        {"white", 4, 2, {255, 255, 255}, {255}},
        {"red", 4, 2, {255, 0, 0}, {79}},
        {"green", 4, 2, {0, 255, 0}, {151}},
        {"blue", 4, 2, {0, 0, 255}, {23}},
        {"first byte ignored", 16, 2, {200, 0, 0, 0}, {0}},
        {"rgbx gray", 8, 2, {0, 255, 0, 77}, {151}},
        {"rotate right", 8, 16, {1, 2, 3, 4}, {4, 1, 2, 3}},
        {"rotate left", 16, 8, {1, 2, 3, 4}, {2, 3, 4, 1}},
        {"drop last", 8, 4, {1, 2, 3, 4}, {1, 2, 3}},
        {"drop first", 16, 4, {1, 2, 3, 4}, {2, 3, 4}},
        {"zero last", 4, 8, {1, 2, 3}, {1, 2, 3, 0}},
        {"zero first", 4, 16, {1, 2, 3}, {0, 1, 2, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PixelLayoutFn fn = PixelLayoutConversion(c.from, c.to);
        ASSERT_NE(fn, nullptr);
        // The image is a single pixel, so the length of the expected bytes is also the output
        // pixel size.
        EXPECT_EQ(Convert(fn, c.src, 1, 1, c.want.size()), c.want);
    }
    // Gray to colour and equal modes have no conversion. The lookup answers null, which a caller
    // has to test before calling.
    EXPECT_EQ(PixelLayoutConversion(2, 4), nullptr);
    EXPECT_EQ(PixelLayoutConversion(4, 4), nullptr);
}

TEST(PixelLayout, InPlaceAndCallerBuffers) {
    // Widening in place walks backwards: every pixel, the first included.
    Bytes buf(4 * 3 * 2, 0xEE);
    // The 18 source bytes hold 1 to 18. The remaining 6 bytes of 0xEE are the room that six pixels
    // need to grow from 3 to 4 bytes.
    for (int i = 0; i < 6 * 3; ++i) buf[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
    // A null destination means in place. Walking forwards would write the fourth byte of pixel 0
    // over the first byte of pixel 1 before it was read.
    ASSERT_EQ(Color3To4ZeroLast(buf.data(), 3, 2, nullptr), 0);
    for (int p = 0; p < 6; ++p)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(buf[static_cast<size_t>(4 * p + c)], c == 3 ? 0 : 3 * p + c + 1) << p << "," << c;
    // Into a caller's buffer only the colour bytes are written.
    Bytes rgb = {9, 8, 7, 6, 5, 4}, out(8, 0xAA);
    // A pointer that is not null selects the caller's own block. Its spare bytes keep 0xAA here,
    // whereas in a block the conversion allocates they are 0.
    uint8_t *o = out.data();
    ASSERT_EQ(Color3To4ZeroFirst(rgb.data(), 2, 1, &o), 0);
    EXPECT_EQ(out, (Bytes{0xAA, 9, 8, 7, 0xAA, 6, 5, 4}));
    // Rotations undo each other.
    Bytes img = {1, 2, 3, 4, 5, 6, 7, 8}, orig = img;
    ASSERT_EQ(Color4RotateRight(img.data(), 2, 1, nullptr), 0);
    ASSERT_EQ(Color4RotateLeft(img.data(), 2, 1, nullptr), 0);
    EXPECT_EQ(img, orig);
    // Narrowing in place leaves the tail of the buffer alone.
    ASSERT_EQ(Color4To3DropLast(img.data(), 2, 1, nullptr), 0);
    // Two pixels shrink to six bytes, 1 2 3 5 6 7, and the last two bytes keep their old 7 and 8.
    EXPECT_EQ(img, (Bytes{1, 2, 3, 5, 6, 7, 7, 8}));
    // An empty image converts nothing.
    EXPECT_EQ(Color3ToGray(img.data(), 0, 5, nullptr), 0);
}

// Radius 1 each way on 4x4 masks. In the first case only plane 128 spreads: neighbours that hold 3
// become 131, while (1, 1), which held 0, becomes 128. The full plane surviving erosion shows that
// cells beyond the border do not count as clear.
TEST(PlaneMask, Morphology) {
    struct Case {
        const char *name;
        int op;   // 0 dilate, 1 erode, 2 dilate frame
        Bytes in;
        uint8_t plane;
        // The bounds are inclusive and enclose the inner area, whose pixels do not act. With right
        // = 2, a pixel in column 3 acts and spreads into column 2.
        int top, bottom, left, right;
        Bytes want;
    } cases[] = {
        {"corner dilates into its 2x2 block", 0,
         {128 | 3, 3, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 128, 0, 0, 0, 0,
         {131, 131, 0, 0, 131, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"full plane survives erosion", 1, Bytes(16, 1), 1, 0, 0, 0, 0, Bytes(16, 1)},
        {"one clear pixel clears its neighbourhood", 1,
         {1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 1, 0, 0, 0, 0,
         {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1}},
        {"right band pixel acts", 2,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, 1, 0, 3, 0, 2,
         {0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1}},
        {"inner pixel beyond the radius does not act", 2,
         {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 0, 3, 0, 2,
         {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes m = c.in;
        uint8_t *out = nullptr;
        int32_t r = c.op == 0   ? DilateMask(m.data(), 4, 4, 1, 1, c.plane, &out)
                    : c.op == 1 ? ErodeMask(m.data(), 4, 4, 1, 1, c.plane, &out)
                                : DilateMaskEx(m.data(), 4, 4, 1, 1, c.plane, &out, c.top, c.bottom, c.left, c.right);
        ASSERT_EQ(r, 0);
        EXPECT_EQ(Bytes(out, out + 16), c.want);
        EXPECT_EQ(m, c.in);   // out of place: the mask is left alone
        FreeMemory(out);
        // In place gives the same.
        r = c.op == 0   ? DilateMask(m.data(), 4, 4, 1, 1, c.plane, nullptr)
            : c.op == 1 ? ErodeMask(m.data(), 4, 4, 1, 1, c.plane, nullptr)
                        : DilateMaskEx(m.data(), 4, 4, 1, 1, c.plane, nullptr, c.top, c.bottom, c.left, c.right);
        EXPECT_EQ(m, c.want);
    }
    // A negative radius copies.
    Bytes m = {1, 0, 0, 0};
    // One negative radius is enough to switch the spreading off, even though the other is 1.
    EXPECT_EQ(DilateMask(m.data(), 2, 2, -1, 1, 1, nullptr), 0);
    EXPECT_EQ(m, (Bytes{1, 0, 0, 0}));
}

// The run-wise scatter against a naive per-pixel reference, on random masks
// of several planes, radii and frames.
TEST(PlaneMask, MorphologyMatchesNaiveReference) {
    // The fixed seed makes the masks the same on each run, so a reported iteration can be
    // repeated.
    uint32_t seed = 7;
    // The product wraps modulo 2^32. The shift drops the low bits, which repeat after short
    // periods in such a generator.
    auto rnd = [&]() { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (int iter = 0; iter < 60; ++iter) {
        const int W = 1 + static_cast<int>(rnd() % 23), H = 1 + static_cast<int>(rnd() % 19);
        const int rx = static_cast<int>(rnd() % 3), ry = static_cast<int>(rnd() % 3);
        const uint8_t plane = iter % 3 == 0 ? 255 : static_cast<uint8_t>(1u << (rnd() % 8));
        // Parity picks dilation or erosion and the next bit picks the frame, so each of the four
        // functions gets 15 of the 60 rounds. The full plane comes every third round and so meets
        // each of them.
        const bool dilate = iter % 2 == 0, frame = iter % 4 >= 2;
        // On small masks the bounds may cross: H = 5 can give top 7 and bottom -3. Every row then
        // lies in the frame and every pixel acts.
        const int top = static_cast<int>(rnd() % 8), bottom = H - 1 - static_cast<int>(rnd() % 8);
        const int left = static_cast<int>(rnd() % 8), right = W - 1 - static_cast<int>(rnd() % 8);
        Bytes m(static_cast<size_t>(W) * H);
        // Dilation gets mostly empty masks and erosion mostly full ones. Otherwise the spreading
        // would soon cover the whole mask and hide differences.
        for (auto &v : m) v = static_cast<uint8_t>(rnd() % 4 == 0 ? rnd() : 0);
        if (!dilate)
            for (auto &v : m) v = static_cast<uint8_t>(rnd() % 5 ? 255 : rnd());
        // The reference reads m and writes want, so a pixel that was just changed cannot spread
        // further.
        Bytes want = m;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                if (frame && !(y < top || y > bottom || x < left || x > right)) continue;
                // With several planes at once, one set bit makes the pixel set: 0x04 under plane
                // 255 dilates as 255, and erosion starts only from pixels that are 0 in those
                // planes.
                const bool set = (m[static_cast<size_t>(y) * W + x] & plane) != 0;
                // Dilation spreads from set pixels, erosion from clear ones.
                if (set != dilate) continue;
                for (int ty = std::max(0, y - ry); ty <= std::min(H - 1, y + ry); ++ty)
                    for (int tx = std::max(0, x - rx); tx <= std::min(W - 1, x + rx); ++tx) {
                        uint8_t &o = want[static_cast<size_t>(ty) * W + tx];
                        o = static_cast<uint8_t>(dilate ? (o | plane) : (o & ~plane));
                    }
            }
        // The functions run in place, where a pixel changed too early could feed later ones. The
        // reference exposes that.
        Bytes got = m;
        const int32_t r = frame ? (dilate ? DilateMaskEx(got.data(), W, H, rx, ry, plane, nullptr, top, bottom, left, right)
                                          : ErodeMaskEx(got.data(), W, H, rx, ry, plane, nullptr, top, bottom, left, right))
                                : (dilate ? DilateMask(got.data(), W, H, rx, ry, plane, nullptr)
                                          : ErodeMask(got.data(), W, H, rx, ry, plane, nullptr));
        ASSERT_EQ(r, 0);
        EXPECT_EQ(got, want) << "iteration " << iter;
    }
}

TEST(PlaneMask, RangesAndPacking) {
    Bytes gray = {0, 100, 200, 255};
    uint8_t *out = nullptr;
    // This call allocates the block and the next two reuse it. Marking only adds bits, so plane 4
    // is still there when plane 1 arrives: 4 | 1 = 5.
    ASSERT_EQ(MaskGrayRange(gray.data(), 4, 1, 0, 255, 4, &out), 0);
    EXPECT_EQ(Bytes(out, out + 4), Bytes(4, 4));
    ASSERT_EQ(MaskGrayRange(gray.data(), 4, 1, 200, 100, 8, &out), 0);   // empty range marks nothing
    EXPECT_EQ(Bytes(out, out + 4), Bytes(4, 4));
    // Both ends of the range count: 100 and 200 are marked, 0 and 255 are not.
    ASSERT_EQ(MaskGrayRange(gray.data(), 4, 1, 100, 200, 1, &out), 0);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{4, 5, 5, 4}));
    FreeMemory(out);
    Bytes rgb = {255, 0, 0, 0, 255, 0};
    // Without this reset the next call would take the released block for a caller's buffer.
    out = nullptr;
    // Pure red has gray 79 and matches the one-value range, while green has 151 and does not.
    ASSERT_EQ(MaskColor3GrayRange(rgb.data(), 2, 1, 79, 79, 2, &out), 0);
    EXPECT_EQ(Bytes(out, out + 2), (Bytes{2, 0}));
    // Each channel has its own range: red 0 to 10, green 200 to 255, blue 0. Only the green pixel
    // fits, and the red one keeps its 2 from the call before.
    ASSERT_EQ(MaskColor3Range(rgb.data(), 2, 1, 0, 10, 200, 255, 0, 0, 16, &out), 0);
    EXPECT_EQ(Bytes(out, out + 2), (Bytes{2, 16}));
    FreeMemory(out);

    // Ten pixels take two bytes, highest bit first, which leaves six padding bits. They are 0 when
    // keep is 1 (0xC0), and with keep 0 they are inverted along with the pixels (0x3F).
    struct Pack {
        int keep;
        Bytes want;
    } packs[] = {{1, {0xFF, 0xC0}}, {0, {0x00, 0x3F}}};
    for (const auto &p : packs) {
        Bytes row(10, 255);
        uint8_t *bits = nullptr;
        ASSERT_EQ(PackMaskToBits(row.data(), 10, 1, p.keep, &bits), 0);
        EXPECT_EQ(Bytes(bits, bits + 2), p.want);
        FreeMemory(bits);
    }
    struct Unpack {
        int keep;
        Bytes want;
    } unpacks[] = {{1, {255, 0, 255}}, {0, {0, 255, 0}}};
    for (const auto &u : unpacks) {
        // 0xA0 starts with the bits 1, 0, 1. One byte would hold them, but unpacking in place
        // needs a byte per pixel, hence three.
        Bytes b = {0xA0, 0, 0};
        uint8_t *m = nullptr;
        ASSERT_EQ(UnpackBitsToMask(b.data(), 3, 1, 1, u.keep, &m), 0);
        EXPECT_EQ(Bytes(m, m + 3), u.want);
        FreeMemory(m);
        ASSERT_EQ(UnpackBitsToMask(b.data(), 3, 1, 1, u.keep, nullptr), 0);   // in place
        EXPECT_EQ(b, u.want);
    }
    // Pack and unpack round trip over several rows with a partial byte.
    Bytes mask(13 * 3);
    // Only 0 and 255 are used, since unpacking can produce no other value.
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = (i * 7) % 3 ? 255 : 0;
    Bytes orig = mask;
    ASSERT_EQ(PackMaskToBits(mask.data(), 13, 3, 1, nullptr), 0);
    // The argument 2 is the packed row length in bytes: 13 pixels need (13 + 7) / 8 = 2. Each row
    // starts on a new byte.
    ASSERT_EQ(UnpackBitsToMask(mask.data(), 13, 3, 2, 1, nullptr), 0);
    EXPECT_EQ(mask, orig);
}

// Sampling picks single source pixels and does no averaging: halving keeps 1 and 3 from the first
// row. The cases that write nothing still succeed and return a zeroed block of the target's size.
TEST(Resample, SizesAndModes) {
    struct Case {
        const char *name;
        Bytes src;
        int sw, sh, sm, dw, dh, dm;
        Bytes want;
    } cases[] = {
        {"halving takes (0,0) and (2,0)", {1, 2, 3, 4, 5, 6, 7, 8}, 4, 2, 2, 2, 1, 2, {1, 3}},
        {"doubling repeats", {1, 2}, 2, 1, 2, 4, 1, 2, {1, 1, 2, 2}},
        {"mode 16 to 4 drops the first byte", {9, 1, 2, 3}, 1, 1, 16, 1, 1, 4, {1, 2, 3}},
        {"mode 4 to 2", {255, 0, 0}, 1, 1, 4, 1, 1, 2, {79}},
        {"four-byte copy zeroes the fourth byte", {1, 2, 3, 4}, 1, 1, 8, 1, 1, 8, {1, 2, 3, 0}},
        {"mode 4 to 16", {1, 2, 3}, 1, 1, 4, 1, 1, 16, {0, 1, 2, 3}},
        {"unknown accepted mode writes nothing", {1}, 1, 1, 2, 1, 1, 24, {0, 0, 0, 0}},
        {"gray to colour writes nothing", {7}, 1, 1, 2, 1, 1, 4, {0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t *out = nullptr;
        ASSERT_EQ(ResampleImage(c.src.data(), c.sw, c.sh, c.sm, c.dw, c.dh, c.dm, &out), 0);
        EXPECT_EQ(Bytes(out, out + c.want.size()), c.want);
        FreeMemory(out);
    }
    Bytes px = {1};
    uint8_t *out = nullptr;
    // Source mode 3 is refused before a block is allocated, so the pointer stays null.
    EXPECT_EQ(ResampleImage(px.data(), 1, 1, 3, 1, 1, 2, &out), ERR_BADVALUE);
    EXPECT_EQ(out, nullptr);
    // Unlike the layout conversions, resampling has no in-place form, and a null destination is an
    // error.
    EXPECT_EQ(ResampleImage(px.data(), 1, 1, 2, 1, 1, 2, nullptr), ERR_BADVALUE);
}

}  // namespace
