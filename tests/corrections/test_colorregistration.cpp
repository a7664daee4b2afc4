// Colour registration: exact small cases (a fringe between black and
// white under a strongly red pixel, the light-area exception), uniform and
// dark pages, frames and small pages, the diagonal step, and the export.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "api/quenderlux.h"
#include "core/Public.h"
#include "corrections/CORLib.h"

namespace {

struct Rgb {
    uint8_t r, g, b;
};

struct Img {
    int w, h;
    size_t stride;
    std::vector<uint8_t> px;
    Img(int width, int height, Rgb fill, size_t pad = 0)
        : w(width), h(height), stride(static_cast<size_t>(width) * 3 + pad), px(stride * static_cast<size_t>(height), 0x5A) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) set(x, y, fill);
    }
    void set(int x, int y, Rgb c) {
        uint8_t *p = &px[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3];
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
    Rgb at(const std::vector<uint8_t> &v, int x, int y) const {
        const uint8_t *p = &v[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3];
        return {p[0], p[1], p[2]};
    }
};

std::vector<uint8_t> Correct(const Img &img) {
    std::vector<uint8_t> out(img.px.size());
    crColorRegistrationPass(img.px.data(), out.data(), img.w, img.h, img.stride);
    return out;
}

bool Eq(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TEST(ColorRegistration, FringeBetweenBlackAndWhiteUnderRed) {
    // Neighbourhood that is not light: mid gray everywhere else.
    Img img(7, 7, {120, 120, 120});
    img.set(3, 3, {200, 60, 50});
    img.set(2, 3, {10, 10, 10});
    img.set(4, 3, {240, 240, 240});
    img.set(3, 2, {220, 40, 40});
    const auto out = Correct(img);
    EXPECT_TRUE(Eq(img.at(out, 3, 3), {93, 93, 93}));
}

TEST(ColorRegistration, LightAreaKeepsThePixel) {
    Img img(7, 7, {200, 200, 200});
    img.set(3, 3, {200, 60, 50});
    img.set(2, 3, {240, 240, 240});
    img.set(4, 3, {240, 240, 240});
    img.set(3, 2, {220, 40, 40});
    // Neighbours of the centre other than W, E and U are (200, 200, 200);
    // the red pixel above still has red 220 >= 148: a light area for red.
    auto out = Correct(img);
    EXPECT_TRUE(Eq(img.at(out, 3, 3), {200, 60, 50}));
    img.set(2, 2, {100, 100, 100});   // one corner not light
    out = Correct(img);
    EXPECT_TRUE(Eq(img.at(out, 3, 3), {93, 93, 93}));
}

TEST(ColorRegistration, UniformPages) {
    struct Case {
        const char *what;
        Rgb fill, expect;
    } cases[] = {
        {"white stays", {255, 255, 255}, {255, 255, 255}},
        {"light colour stays", {200, 180, 150}, {200, 180, 150}},
        {"neutral dark stays", {30, 30, 30}, {30, 30, 30}},
        {"dark colour turns gray", {10, 20, 30}, {18, 18, 18}},
    };
    for (const auto &c : cases) {
        Img img(9, 8, c.fill, 5);
        const auto out = Correct(img);
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x) {
                const bool frame = x < 2 || y < 2 || x >= img.w - 2 || y >= img.h - 2;
                const Rgb got = img.at(out, x, y);
                // Row 1 and column 1 may be grayed by the diagonal step of
                // the pixel below and to the right.
                const bool diagonal = (x == 1 || y == 1) && x < img.w - 3 && y < img.h - 3;
                const bool ok = frame ? Eq(got, c.fill) || (diagonal && Eq(got, c.expect)) : Eq(got, c.expect);
                ASSERT_TRUE(ok) << c.what << " at " << x << "," << y;
            }
        // Padding bytes are copied (the last row may end at its last pixel,
        // so its padding is not read).
        for (int y = 0; y < img.h - 1; ++y)
            for (size_t k = static_cast<size_t>(img.w) * 3; k < img.stride; ++k)
                ASSERT_EQ(out[static_cast<size_t>(y) * img.stride + k], 0x5A) << c.what;
    }
}

TEST(ColorRegistration, SmallPagesAreCopies) {
    for (auto [w, h] : {std::pair{4, 9}, {9, 4}, {1, 1}}) {
        Img img(w, h, {10, 20, 30}, 2);
        auto expect = img.px;
        for (size_t k = static_cast<size_t>(w) * 3; k < img.stride; ++k) expect[(static_cast<size_t>(h) - 1) * img.stride + k] = 0;
        EXPECT_EQ(Correct(img), expect) << w << "x" << h;
    }
}

TEST(ColorRegistration, DiagonalStepGraysTheFringeAboveLeft) {
    // A dark colour page: every decided pixel turns gray, and the pixel
    // diagonally above-left of a grayed one (row 1 / column 1 included) is
    // grayed once three neutral dark pixels surround it.
    Img img(8, 8, {10, 20, 30});
    const auto out = Correct(img);
    EXPECT_TRUE(Eq(img.at(out, 1, 1), {10, 20, 30})) << "nothing around (1,1) was neutral yet";
    EXPECT_TRUE(Eq(img.at(out, 2, 2), {18, 18, 18}));
    EXPECT_TRUE(Eq(img.at(out, 3, 1), {10, 20, 30}) || Eq(img.at(out, 3, 1), {18, 18, 18}));
    // (4,4) grayed: its (3,3) neighbour was already gray, so R == G stops.
    EXPECT_TRUE(Eq(img.at(out, 3, 3), {18, 18, 18}));
}

NIDATA Record(int w, int h, uint8_t mode, uint8_t bits, uint32_t bpl) {
    NIDATA ni{};
    ni.InImage.ScanMode = mode;
    ni.InImage.BitsPerPixel = bits;
    ni.InImage.Pixel = static_cast<uint32_t>(w);
    ni.InImage.Line = static_cast<uint32_t>(h);
    ni.InImage.BytesPerLine = bpl;
    ni.InImage.XRes = ni.InImage.YRes = 300;
    return ni;
}

TEST(ColorRegistrationExport, ChecksAndDelivery) {
    Img img(20, 10, {10, 20, 30}, 4);
    struct Case {
        const char *what;
        bool src, ni;
        uint8_t mode, bits;
        uint32_t bpl;
        int32_t msg;
        int64_t status;
    } cases[] = {
        {"no page", false, true, QX_MODE_RGB, 24, 64, ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER},
        {"no record", true, false, QX_MODE_RGB, 24, 64, ERR_BADVALUE, QS_ILLEGALDATA},
        {"gray page", true, true, QX_MODE_GRAY, 8, 64, ERR_BADVALUE, QS_COLORONLY},
        {"32-bit page", true, true, QX_MODE_RGBA, 32, 80, ERR_NOTSUPPORT, QS_BITSUNSUPPORTED},
        {"rows shorter than the page", true, true, QX_MODE_RGB, 24, 59, ERR_BADVALUE, QS_ILLEGALDATA},
        {"colour page", true, true, QX_MODE_RGB, 24, 64, 0, 0},
    };
    for (const auto &c : cases) {
        NIDATA ni = Record(20, 10, c.mode, c.bits, c.bpl);
        unsigned char *out = nullptr;
        int64_t status = 7;
        EXPECT_EQ(ColorRegistration(c.src ? img.px.data() : nullptr, &out, c.ni ? &ni : nullptr, nullptr, &status),
                  c.msg)
            << c.what;
        EXPECT_EQ(status, c.status) << c.what;
        if (c.msg == 0) {
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(0, memcmp(out, Correct(img).data(), img.px.size()));
            EXPECT_EQ(uint32_t{ni.OutImage.ImageWidth}, 20u);
            EXPECT_EQ(uint32_t{ni.OutImage.ImageHeight}, 10u);
        }
        FreeMemory(out);
    }
    // A small caller block is grown to the page.
    NIDATA ni = Record(20, 10, QX_MODE_RGB, 24, 64);
    unsigned char *out = static_cast<unsigned char *>(std::malloc(8));
    int64_t status = 0;
    ASSERT_EQ(ColorRegistration(img.px.data(), &out, &ni, nullptr, &status), 0);
    EXPECT_EQ(0, memcmp(out, Correct(img).data(), img.px.size()));
    FreeMemory(out);
}

}  // namespace
