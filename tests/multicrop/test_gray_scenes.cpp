// The same flatbed scene through the gray and the colour path of the
// finder: the gray page gives what the colour page gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "multicrop/multicrop.h"
#include "support/flatbed_scene.h"

using namespace qxtest;

namespace {

std::vector<SceneBox> FindBoxes(FlatbedScene &sc) {
    std::vector<const uint8_t *> rows(static_cast<size_t>(sc.height));
    for (int y = 0; y < sc.height; ++y) rows[static_cast<size_t>(y)] = sc.row(y);
    MCDFindSettings st;
    st.xres = st.yres = sc.dpi;
    std::vector<MCDBox> boxes(64);
    int32_t found = 0;
    EXPECT_EQ(mcdFindDocuments(rows.data(), sc.width, sc.height, sc.channels, st, boxes.data(), 64, &found, nullptr), 0);
    std::vector<SceneBox> out;
    for (int32_t i = 0; i < std::min(found, 64); ++i) {
        const MCDBox &b = boxes[static_cast<size_t>(i)];
        // As MultiCropDeskew: sides under 12.7 mm are no document.
        if (b.w * 25.4 / sc.dpi < 12.7 || b.h * 25.4 / sc.dpi < 12.7) continue;
        out.push_back(SceneBox{b.cx, b.cy, b.w, b.h, b.angle});
    }
    return out;
}


// A card a little brighter than the lid, with a block of text lines inside
// its margins, on a lid with a faint tint and noise: the colour page and its
// gray (luma) page.
struct FaintCard {
    FlatbedScene colour, gray;
    SceneBox card;
};

FaintCard MakeFaintCard(int lid, int lift, const SceneBox &card, uint32_t seed) {
    FaintCard f;
    f.card = card;
    f.colour = MakePlainLid(1800, 2000, 3, lid, 300);
    const uint8_t base[3] = {static_cast<uint8_t>(lid + lift + 1), static_cast<uint8_t>(lid + lift),
                             static_cast<uint8_t>(lid + lift - 2)};
    DrawRectangle(f.colour, card, base);
    const double a = card.angle * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
    const uint8_t ink[3] = {60, 60, 70};
    for (int line = 0; line < 6; ++line) {
        // Lines of text 1.6 mm tall, 4 mm apart, 8 mm inside the card's sides.
        const double u = 0, v = -card.h / 2 + 94 + line * 47;
        DrawRectangle(f.colour, SceneBox{card.cx + u * c - v * s, card.cy + u * s + v * c, card.w - 188, 19, card.angle},
                      ink);
        f.colour.docs.pop_back();
    }
    uint32_t r = seed * 2654435761u + 7;
    for (size_t i = 0; i < f.colour.px.size(); ++i) {
        r = r * 1664525u + 1013904223u;
        const int noise = static_cast<int>((r >> 24) & 3) + static_cast<int>((r >> 16) & 3) - 3;   // -3..3
        f.colour.px[i] = static_cast<uint8_t>(std::clamp(f.colour.px[i] + noise, 0, 255));
    }
    f.gray = MakePlainLid(1800, 2000, 1, lid, 300);
    f.gray.docs = f.colour.docs;
    for (int y = 0; y < f.gray.height; ++y)
        for (int x = 0; x < f.gray.width; ++x) {
            const uint8_t *p = f.colour.row(y) + 3 * x;
            f.gray.row(y)[x] = static_cast<uint8_t>((77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8);
        }
    return f;
}

// The whole card, not its text block, through both paths.
TEST(FinderGray, FaintCardFoundWholeInGrayAndColour) {
    struct Case {
        int lid, lift;
        SceneBox card;
    } cases[] = {
        {238, 10, {900, 1000, 1011, 638, 3.5}}, {238, 8, {850, 950, 638, 1011, -6}}, {238, 12, {900, 1000, 1050, 620, 0.4}},
        {238, 9, {900, 1000, 1011, 638, -1.2}}, {150, 10, {900, 1000, 1011, 638, -2}}, {30, 10, {900, 1000, 1011, 638, 8}},
    };
    uint32_t seed = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "lid " << c.lid << " +" << c.lift << ", angle " << c.card.angle);
        FaintCard f = MakeFaintCard(c.lid, c.lift, c.card, seed++);
        for (FlatbedScene *sc : {&f.gray, &f.colour}) {
            const auto got = FindBoxes(*sc);
            ASSERT_EQ(got.size(), 1u) << sc->channels;
            EXPECT_GE(BoxIoU(f.card, got[0]), 0.97) << sc->channels;
            EXPECT_LT(AngleError(f.card.angle, got[0].angle), 0.2) << sc->channels;
        }
    }
}

}  // namespace
