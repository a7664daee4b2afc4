// The same flatbed scene through the gray and the colour path of the
// finder: the gray page gives what the colour page gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <cstdio>
#include <random>
#include <vector>

#include "multicrop/MCDLib.h"
#include "support/MixedFlatbed.h"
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


// A colour scene and its gray (luma) page, both with the same noise.
struct ScenePair {
    FlatbedScene colour, gray;
    SceneBox card;
};

ScenePair Finish(FlatbedScene colour, const SceneBox &card, uint32_t seed) {
    ScenePair f;
    f.card = card;
    f.colour = std::move(colour);
    uint32_t r = seed * 2654435761u + 7;
    for (size_t i = 0; i < f.colour.px.size(); ++i) {
        r = r * 1664525u + 1013904223u;
        const int noise = static_cast<int>((r >> 24) & 3) + static_cast<int>((r >> 16) & 3) - 3;   // -3..3
        f.colour.px[i] = static_cast<uint8_t>(std::clamp(f.colour.px[i] + noise, 0, 255));
    }
    f.gray = MakePlainLid(f.colour.width, f.colour.height, 1, 0, f.colour.dpi);
    f.gray.docs = f.colour.docs;
    for (int y = 0; y < f.gray.height; ++y)
        for (int x = 0; x < f.gray.width; ++x) {
            const uint8_t *p = f.colour.row(y) + 3 * x;
            f.gray.row(y)[x] = static_cast<uint8_t>((77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8);
        }
    return f;
}

// A box at (u, v) from the centre of `card`, in its frame.
SceneBox Within(const SceneBox &card, double u, double v, double w, double h) {
    const double a = card.angle * 3.14159265358979323846 / 180, c = std::cos(a), s = std::sin(a);
    return SceneBox{card.cx + u * c - v * s, card.cy + u * s + v * c, w, h, card.angle};
}

// A card a little brighter than the lid (with a faint tint), with a block of
// text lines inside its margins.
ScenePair MakeFaintCard(int lid, int lift, const SceneBox &card, uint32_t seed) {
    FlatbedScene sc = MakePlainLid(1800, 2000, 3, lid, 300);
    const uint8_t base[3] = {static_cast<uint8_t>(lid + lift + 1), static_cast<uint8_t>(lid + lift),
                             static_cast<uint8_t>(lid + lift - 2)};
    DrawRectangle(sc, card, base);
    const uint8_t ink[3] = {60, 60, 70};
    for (int line = 0; line < 6; ++line) {
        // Lines of text 1.6 mm tall, 4 mm apart, 8 mm inside the card's sides.
        DrawRectangle(sc, Within(card, 0, -card.h / 2 + 94 + line * 47, card.w - 188, 19), ink);
        sc.docs.pop_back();
    }
    return Finish(std::move(sc), card, seed);
}

// A dark photo whose middle is the lid's own colour, open to the lid by a
// gap in its top side, with a dark patch in that middle.
ScenePair MakeOpenPhoto(int lid, const SceneBox &card, uint32_t seed) {
    FlatbedScene sc = MakePlainLid(1800, 2000, 3, lid, 300);
    const uint8_t dark[3] = {50, 60, 70}, lidColour[3] = {static_cast<uint8_t>(lid), static_cast<uint8_t>(lid),
                                                           static_cast<uint8_t>(lid)};
    DrawRectangle(sc, card, dark);
    DrawRectangle(sc, Within(card, 0, 0, card.w - 80, card.h - 80), lidColour);
    DrawRectangle(sc, Within(card, 0, -card.h / 2 + 20, 160, 44), lidColour);
    DrawRectangle(sc, Within(card, 120, 60, 220, 180), dark);
    sc.docs.resize(1);
    return Finish(std::move(sc), card, seed);
}

// A plain 1800 x 2000 lid with the thin dark line a lid's shadow leaves
// beside the card's sides named in `shadowSides` (1 top, 2 right, 4
// bottom, 8 left); the lines are not documents.
FlatbedScene LidWithShadows(int lid, int shadowSides, const SceneBox &card) {
    FlatbedScene sc = MakePlainLid(1800, 2000, 3, lid, 300);
    const uint8_t shade[3] = {static_cast<uint8_t>(lid - 35), static_cast<uint8_t>(lid - 35),
                              static_cast<uint8_t>(lid - 35)};
    const double sides[4][4] = {{0, -card.h / 2 - 2, card.w, 4},
                                {card.w / 2 + 2, 0, 4, card.h},
                                {0, card.h / 2 + 2, card.w, 4},
                                {-card.w / 2 - 2, 0, 4, card.h}};
    for (int k = 0; k < 4; ++k) {
        if (!((shadowSides >> k) & 1)) continue;
        DrawRectangle(sc, Within(card, sides[k][0], sides[k][1], sides[k][2], sides[k][3]), shade);
        sc.docs.pop_back();
    }
    return sc;
}

// A card of `base` colour filled with text lines and, along the sides
// named in `shadowSides` (1 top, 2 right, 4 bottom, 8 left), the thin dark
// line that a flatbed lid leaves beside a document's edge.
ScenePair MakeShadowedCard(int lid, const uint8_t base[3], int shadowSides, const SceneBox &card, uint32_t seed) {
    FlatbedScene sc = LidWithShadows(lid, shadowSides, card);
    DrawRectangle(sc, card, base);
    const uint8_t ink[3] = {40, 40, 50};
    // Lines of text 1.6 mm tall, 4 mm apart, filling the card 8 mm inside its sides.
    for (int line = 0; 94 + line * 47 + 19 <= card.h - 94; ++line) {
        DrawRectangle(sc, Within(card, 0, -card.h / 2 + 104 + line * 47, card.w - 188, 19), ink);
        sc.docs.pop_back();
    }
    return Finish(std::move(sc), card, seed);
}

// An ID card whose header band (the top `bandMm` of it, in its frame) is
// `band` and whose body below, filled with text lines, is `body`, with the
// thin dark line of a lid's shadow along the sides in `shadowSides` (as
// above).
ScenePair MakeBandedCard(int lid, const uint8_t body[3], const uint8_t band[3], double bandMm, int shadowSides,
                         const SceneBox &card, uint32_t seed) {
    FlatbedScene sc = LidWithShadows(lid, shadowSides, card);
    DrawRectangle(sc, card, body);
    const double bandH = bandMm * 300 / 25.4;
    DrawRectangle(sc, Within(card, 0, -card.h / 2 + bandH / 2, card.w, bandH), band);
    sc.docs.pop_back();
    const uint8_t ink[3] = {40, 40, 50};
    for (int line = 0; bandH + 47 * line + 60 <= card.h - 60; ++line) {
        DrawRectangle(sc, Within(card, 0, -card.h / 2 + bandH + 50 + line * 47, card.w - 188, 19), ink);
        sc.docs.pop_back();
    }
    return Finish(std::move(sc), card, seed);
}

// A document a few levels off the lid in gray: the flood that marks the lid
// walks along its slanting edge through partly covered blocks, and must not
// carry its reference onto the document from there (the box would shrink to
// the text). The colour page finds these too, by chroma or the same step.
TEST(FinderGray, FaintDocumentNotEnteredAlongItsEdge) {
    struct Case {
        const char *what;
        int lid;
        uint8_t base[3];
        int shadowSides;
        SceneBox card;
    } cases[] = {
        {"white card 5 above a white lid", 241, {246, 246, 246}, 0, {900, 1000, 1051, 602, -8}},
        {"white card 6 above a white lid, shadow on one side", 238, {244, 244, 244}, 1, {850, 950, 638, 1011, 4.6}},
        {"warm card 5 above a white lid, shadow on two sides", 236, {242, 241, 236}, 6, {900, 1000, 1011, 638, 2.5}},
        {"gray card 5 above a gray lid, shadow on two sides", 155, {160, 160, 160}, 9, {900, 1000, 1011, 638, -5.4}},
        {"gray card 5 below a gray lid, shadow on two sides", 160, {155, 155, 155}, 3, {900, 1000, 1011, 638, 7}},
        {"tinted card 6 above a gray lid", 140, {140, 145, 162}, 0, {900, 1000, 638, 1011, -3}},
    };
    uint32_t seed = 21;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScenePair f = MakeShadowedCard(c.lid, c.base, c.shadowSides, c.card, seed++);
        for (FlatbedScene *sc : {&f.gray, &f.colour}) {
            const auto got = FindBoxes(*sc);
            ASSERT_EQ(got.size(), 1u) << sc->channels;
            EXPECT_GE(BoxIoU(f.card, got[0]), 0.97) << sc->channels;
        }
    }
}

// A document of nearly the lid's own gray stands off only by its text and
// the shadow along one or two sides; its box is the whole document, found
// from the faint step at each side, in gray and in colour.
TEST(FinderGray, LidGrayDocumentFoundWhole) {
    struct Case {
        const char *what;
        int lid, lift, shadowSides;
        SceneBox card;
    } cases[] = {
        {"3 above a gray lid, shadow on the left", 150, 3, 8, {900, 1000, 1300, 800, -6}},
        {"3 below a gray lid, shadow on top and right", 170, -3, 3, {850, 950, 700, 1100, 4}},
        {"2 above a white lid, shadow on the bottom", 236, 2, 4, {900, 1000, 1100, 900, 9}},
        {"4 below a gray lid, no shadow", 130, -4, 0, {900, 1000, 1011, 638, -2}},
    };
    uint32_t seed = 41;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const uint8_t v = static_cast<uint8_t>(c.lid + c.lift), base[3] = {v, v, v};
        ScenePair f = MakeShadowedCard(c.lid, base, c.shadowSides, c.card, seed++);
        for (FlatbedScene *sc : {&f.gray, &f.colour}) {
            const auto got = FindBoxes(*sc);
            ASSERT_EQ(got.size(), 1u) << sc->channels;
            EXPECT_GE(BoxIoU(f.card, got[0]), 0.97) << sc->channels;
        }
    }
}

// A gray lid with no document on it gives no document, in gray and colour.
TEST(FinderGray, EmptyGrayLidGivesNothing) {
    for (int lid : {120, 150, 180}) {
        SCOPED_TRACE(lid);
        ScenePair f = Finish(MakePlainLid(1800, 2000, 3, lid, 300), SceneBox{}, static_cast<uint32_t>(lid));
        EXPECT_TRUE(FindBoxes(f.gray).empty());
        EXPECT_TRUE(FindBoxes(f.colour).empty());
    }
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
        ScenePair f = MakeFaintCard(c.lid, c.lift, c.card, seed++);
        for (FlatbedScene *sc : {&f.gray, &f.colour}) {
            const auto got = FindBoxes(*sc);
            ASSERT_EQ(got.size(), 1u) << sc->channels;
            EXPECT_GE(BoxIoU(f.card, got[0]), 0.97) << sc->channels;
            EXPECT_LT(AngleError(f.card.angle, got[0].angle), 0.2) << sc->channels;
        }
    }
}

// A patch inside a document that the flood reached around is part of the
// document, not a document of its own.
TEST(FinderGray, PatchInsideADocumentIsPartOfIt) {
    const SceneBox cards[] = {{900, 1000, 1200, 800, 2.5}, {850, 950, 700, 1100, -4}};
    uint32_t seed = 11;
    for (int lid : {238, 150}) {
        for (const auto &card : cards) {
            SCOPED_TRACE(::testing::Message() << "lid " << lid << ", angle " << card.angle);
            ScenePair f = MakeOpenPhoto(lid, card, seed++);
            for (FlatbedScene *sc : {&f.gray, &f.colour}) {
                const auto got = FindBoxes(*sc);
                ASSERT_EQ(got.size(), 1u) << sc->channels;
                EXPECT_GE(BoxIoU(f.card, got[0]), 0.97) << sc->channels;
            }
        }
    }
}

}  // namespace

namespace {

// A card whose header band has nearly the lid's luma and differs from it in
// hue: the gray page's flood takes the band for lid, so the box fitted to
// the body must neither lose the card (rows whose outermost point is the
// shadow beside the band leave no point on the body's top side but near
// its corners) nor stop at the body where the band's own step to the lid,
// 15 mm out, gives the side.
TEST(FinderGray, BandedCardFoundWhole) {
    struct Case {
        const char *what;
        int lid;
        uint8_t body[3], band[3];
        double bandMm;
        int shadowSides;
        SceneBox card;
        double grayIoU;   // the band of the lid's own luma cannot be seen in gray
    } cases[] = {
        {"band of the lid's luma, shadow on the left", 129, {150, 152, 160}, {150, 119, 128}, 15, 8,
         {900, 1000, 1011, 638, -4.2}, 0.9},
        {"band 4 above a gray lid", 166, {150, 155, 150}, {190, 162, 160}, 15, 0, {900, 1000, 638, 1011, 4.6}, 0.97},
    };
    uint32_t seed = 61;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScenePair f = MakeBandedCard(c.lid, c.body, c.band, c.bandMm, c.shadowSides, c.card, seed++);
        for (FlatbedScene *sc : {&f.gray, &f.colour}) {
            const auto got = FindBoxes(*sc);
            EXPECT_EQ(got.size(), 1u) << sc->channels;
            if (got.size() != 1) continue;
            EXPECT_GE(BoxIoU(f.card, got[0]), sc->channels == 1 ? c.grayIoU : 0.97) << sc->channels;
        }
    }
}

}  // namespace

namespace {

// A photo on a shaded gray lid (rim fall-off, tint, noise) whose ramp comes
// to the lid's luma along part of its outline: the gray page's flood gets
// in through the gaps that leaves in the photo's edge and fills the photo,
// and what stays document is its outline, in pieces. The photo is still
// one document, found whole in gray as in colour.
TEST(FinderGray, PhotoOpenToTheLidFoundWhole) {
    using namespace qxtest::mixed;
    struct Case {
        const char *what;
        int width, height;
        Lid lid;
        double base[3], accent[3], blob[3];
        double angle;
        int shadowSides;
    } cases[] = {
        {"warm ramp, top side at the lid's luma",
         2200,
         1700,
         {163, {1.5, 0.4, -1.7}, 3.1, 4.3, 3.1},
         {207, 184, 83},
         {213, 176, 41},
         {246, 46, 190},
         6.85,
         0},
        {"green ramp turned upright, shadow below",
         1700,
         2200,
         {166, {0.15, 0.8, 0.37}, 5.4, 5.4, 1.3},
         {76, 203, 70},
         {115, 203, 201},
         {182, 67, 59},
         85.6,
         4},
        // Only part of the right side meets the lid's luma: the flood fills
        // the photo's light half, the rows through it end inside the photo,
        // and those ends alone fill the middle of the top and bottom sides;
        // the rows beyond them still run from side to side (before, the
        // dust trim cut the sides to those ends' quantiles: overlap 0.50).
        {"blue ramp, part of one side at the lid's luma",
         2200,
         1700,
         {167, {1.57, 0.02, -1.39}, 1.98, 0.4, 2.46},
         {104.0, 77.1, 171.8},
         {176.1, 170.9, 184.0},
         {48.4, 118.4, 27.8},
         0.07,
         0},
    };
    uint32_t seed = 81;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FlatbedScene colour = MakePlainLid(c.width, c.height, 3, 0, 300);
        PaintLid(colour, c.lid);
        Doc photo;
        photo.kind = kPhoto;
        photo.box = SceneBox{c.width / 2.0, c.height / 2.0, 1795, 1205, c.angle};  // 152 x 102 mm
        photo.shadowSides = c.shadowSides;
        for (int ch = 0; ch < 3; ++ch)
            photo.base[ch] = c.base[ch], photo.accent[ch] = c.accent[ch], photo.ink[ch] = c.blob[ch];
        PaintDoc(colour, photo);
        std::mt19937 rng(seed++);
        AddNoise(colour, 1.6, rng);
        FlatbedScene gray = GrayOf(colour);
        for (FlatbedScene *sc : {&gray, &colour}) {
            const auto got = FindBoxes(*sc);
            ASSERT_EQ(got.size(), 1u) << sc->channels;
            if (sc->channels == 1) EXPECT_GE(BoxIoU(colour.docs[0], got[0]), 0.97);
        }
    }
}

}  // namespace

namespace {

using qxtest::mixed::Doc;
using qxtest::mixed::Lid;

// Documents on a shaded lid, painted as the scene tool paints them, with
// noise: the colour page and its gray page.
// `blank`, when given, is painted over the first document in its frame
// (before the noise) in that document's base colour.
std::pair<FlatbedScene, FlatbedScene> MixedPair(int width, int height, const Lid &lid, const std::vector<Doc> &docs,
                                                uint32_t seed, const SceneBox *blank = nullptr) {
    FlatbedScene colour = MakePlainLid(width, height, 3, 0, 300);
    qxtest::mixed::PaintLid(colour, lid);
    for (const Doc &doc : docs) qxtest::mixed::PaintDoc(colour, doc);
    if (blank) {
        const Doc &doc = docs[0];
        const uint8_t base[3] = {Clamp8(doc.base[0]), Clamp8(doc.base[1]), Clamp8(doc.base[2])};
        DrawRectangle(colour, Within(colour.docs[0], blank->cx, blank->cy, blank->w, blank->h), base);
        colour.docs.pop_back();
    }
    std::mt19937 rng(seed);
    qxtest::mixed::AddNoise(colour, 1.5, rng);
    FlatbedScene gray = qxtest::mixed::GrayOf(colour);
    return {std::move(colour), std::move(gray)};
}

std::pair<FlatbedScene, FlatbedScene> MixedPair(int width, int height, const Lid &lid, const Doc &doc, uint32_t seed,
                                                const SceneBox *blank = nullptr) {
    return MixedPair(width, height, lid, std::vector<Doc>{doc}, seed, blank);
}

// A paper of the lid's own gray with lines of words: the flood takes the
// paper for lid and runs between the words, each a piece of about 2 x 2 mm.
// The words are the document's print, not dust, so the paper is one
// document, in gray and in colour (before, its words were dropped as dust
// but for runs that touched, which gave slanted boxes over parts of the
// text and missed the paper). Its box reaches at least its print: a side
// whose faint step lies beyond the side search stays at the print. The
// colour page's side search reaches as far as the gray page's (before, it
// stopped 15 mm out and left the wide-margined paper at its print: 0.50).
TEST(FinderGray, WordsOnPaperOfTheLidsGrayAreOneDocument) {
    struct Case {
        const char *what;
        Lid lid;
        double lift;
        SceneBox paper;
        uint32_t hash;
    } cases[] = {
        {"2.5 above a gray lid, wide margins",
         {138, {0.6, -0.4, 1.2}, 1.1, 2.3, 2.2},
         2.5,
         {900, 900, 1141, 1247, 0.27},
         3298188218u},
        {"2 below a white lid, turned",
         {240, {-1.1, 0.5, 0.8}, 4.2, 0.7, 1.6},
         -2,
         {900, 900, 1000, 1200, -6.5},
         1234567u},
        {"3 above a gray lid, narrow margins",
         {165, {0.3, 0.2, -1.5}, 2.9, 5.1, 3.4},
         3,
         {900, 900, 1200, 900, 4},
         3298188219u},
    };
    uint32_t seed = 101;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Doc paper;
        paper.kind = qxtest::mixed::kLidGray;
        paper.box = c.paper;
        paper.hash = c.hash;
        for (int ch = 0; ch < 3; ++ch) paper.base[ch] = c.lid.luma() + c.lift, paper.ink[ch] = 50;
        auto [colour, gray] = MixedPair(1800, 1800, c.lid, paper, seed++);
        double iou[2] = {0, 0};  // colour, gray
        for (FlatbedScene *sc : {&gray, &colour}) {
            const auto got = FindBoxes(*sc);
            ASSERT_EQ(got.size(), 1u) << sc->channels;
            iou[sc->channels == 1] = BoxIoU(colour.docs[0], got[0]);
            EXPECT_GE(iou[sc->channels == 1], 0.6) << sc->channels;
            EXPECT_LT(AngleError(colour.docs[0].angle, got[0].angle), 0.3) << sc->channels;
        }
        // The colour page's sides reach the margins' steps as the gray page's do.
        EXPECT_GE(iou[0], iou[1] - 0.02);
    }
}

// A white card a few levels above a white lid: on the gray page the flood
// takes its paper for lid, and what stays is its print, which starts about
// 16 mm below the card's top; here, as on a card whose first line shows
// only as a sliver too thin to stay, it starts at 19.5 mm. The top side is
// found from the faint step beyond that blank head (before, the gray box
// ended at the print: overlap 0.61). The colour page, whose flood the
// card's hue may keep out, gives one box too.
TEST(FinderGray, WhiteCardTakenForLidFoundWhole) {
    struct Case {
        Lid lid;
        double card, angle;
        int shadowSides;
        uint32_t hash;
        int width, height;
        double cx, cy;
    } cases[] = {
        {{245, {-1.59, -0.87, 1.19}, 3.545, 6.278, 1.22}, 248.89, 5.56, 6, 1658719950u, 1600, 1400, 800, 700},
        {{246, {1.4, -0.9, -1.2}, 5.5, 3.3, 1.5}, 250.0, 1.5, 2, 5150u, 1600, 1400, 800, 700},
    };
    uint32_t seed = 121;
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "card " << c.card << " on lid " << c.lid.level << ", angle " << c.angle);
        Doc card;
        card.kind = qxtest::mixed::kWhiteCard;
        card.box = SceneBox{c.cx, c.cy, 1011, 637.8, c.angle};
        card.radiusMm = 3;
        card.shadowSides = c.shadowSides;
        card.hash = c.hash;
        for (int ch = 0; ch < 3; ++ch) card.base[ch] = c.card, card.ink[ch] = 55;
        const double ppm = 300 / 25.4;
        const SceneBox sliver{0, -card.box.h / 2 + 16.5 * ppm, card.box.w - 10 * ppm, 1.6 * ppm, 0};
        auto [colour, gray] = MixedPair(c.width, c.height, c.lid, card, seed++, &sliver);
        for (FlatbedScene *sc : {&gray, &colour}) {
            const auto got = FindBoxes(*sc);
            ASSERT_EQ(got.size(), 1u) << sc->channels;
            if (sc->channels == 1) EXPECT_GE(BoxIoU(colour.docs[0], got[0]), 0.97);
        }
    }
}

}  // namespace

namespace {

// Each path gives one box, over the scene's one document by minIoU at least.
void ExpectOneBoxEachPath(FlatbedScene &colour, FlatbedScene &gray, double minIoU) {
    for (FlatbedScene *sc : {&gray, &colour}) {
        const auto got = FindBoxes(*sc);
        ASSERT_EQ(got.size(), 1u) << sc->channels;
        EXPECT_GE(BoxIoU(colour.docs[0], got[0]), minIoU) << sc->channels;
    }
}

// A receipt a few levels above a white lid, whose last line of print runs
// along most of its bottom side: the fit's dust trim takes the side inside
// that line, and the faint step to the lid, beyond the line's margin, must
// still give the side (before, the side search started inside the print,
// found no flat margin and the box ended in the last line: overlap 0.95),
// in gray and in colour. The first row is such a receipt; the others,
// whose last line the trim leaves alone, must keep their boxes.
TEST(FinderGray, ReceiptWithPrintToItsLastLineFoundWhole) {
    struct Case {
        Lid lid;
        double paper, angle, height;
        uint32_t hash;
    } cases[] = {
        {{242, {0.8, -0.6, 1.3}, 2.1, 4.4, 1.0}, 245.2, -1.19, 1503, 951004184u},
        {{238, {-1.2, 0.4, 0.9}, 5.2, 1.3, 1.9}, 242.5, 3.4, 1320, 77u},
        {{243, {0.3, 0.9, -1.1}, 0.7, 3.8, 1.2}, 249.0, -6.2, 1710, 1234u},
    };
    uint32_t seed = 141;
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "paper " << c.paper << " on lid " << c.lid.level << ", hash " << c.hash);
        Doc receipt;
        receipt.kind = qxtest::mixed::kReceipt;
        receipt.box = SceneBox{700, 1000, 765, c.height, c.angle};
        receipt.hash = c.hash;
        receipt.base[0] = c.paper + 1, receipt.base[1] = c.paper, receipt.base[2] = c.paper - 4;
        for (double &v : receipt.ink) v = 70;
        auto [colour, gray] = MixedPair(1400, 2000, c.lid, receipt, seed++);
        ExpectOneBoxEachPath(colour, gray, 0.98);
    }
}

}  // namespace

namespace {

// A business card a few levels above a white lid, whose paper the gray
// page's flood takes for lid: its print starts far enough below its top
// that 22 mm beyond the print the card runs on, so the near line lies at
// the far end's level and no margin shows there; the lid's step shows
// only farther out (before, the 28 mm look was not taken and the box
// ended at the print: 0.55 on the first row). The second row, a card on
// another shaded lid, is found whole either way and must stay so. On the
// third the flood reaches none of the card's blank foot, so the 22 mm
// look's far end lies on the card itself, not on lid (before, no farther
// look was taken there and the gray box ended at the print: 0.56).
TEST(FinderGray, BusinessCardWithABlankHeadFoundWhole) {
    struct Case {
        Lid lid;
        double card, angle;
        int shadowSides;
        uint32_t hash;
        double cx, cy;  // on an A4 page, where the lid's shading is as in the scene it comes from
    } cases[] = {
        {{243, {0.742, 0.667, 0.375}, 1.533, 2.040, 2.614}, 247.7, -9.74, 3, 1498189765u, 1578, 902},
        {{244, {-0.652, -0.119, -0.84}, 4.270, 4.022, 3.674}, 250.3, -1.33, 10, 1557654799u, 1640, 1181},
        // A blank foot past 22 mm, and no shadow: the flood reaches none of it.
        {{240, {0.607, -0.696, -0.227}, 5.517, 3.535, 2.857}, 244.1, -6.07, 0, 2252556562u, 1082, 899},
    };
    uint32_t seed = 161;
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "card " << c.card << " on lid " << c.lid.level << ", hash " << c.hash);
        Doc card;
        card.kind = qxtest::mixed::kBusiness;
        card.box = SceneBox{c.cx, c.cy, 1051, 602, c.angle};
        card.radiusMm = 0.5;
        card.shadowSides = c.shadowSides;
        card.hash = c.hash;
        for (double &v : card.base) v = c.card;
        card.ink[0] = 30, card.ink[1] = 40, card.ink[2] = 90;
        auto [colour, gray] = MixedPair(2480, 3508, c.lid, card, seed++);
        ExpectOneBoxEachPath(colour, gray, 0.95);
    }
}

}  // namespace

namespace {

// A card that stands well off a white lid (a dark colour card), with a
// paper of the lid's own gray about 24 mm beyond its top side: the side
// search there sees the lid level 22 mm out and the gray paper 28 mm out,
// which is no card's blank head, since the card's own pixels lie far off
// the lid; the card keeps its top side (before, the side moved out to the
// paper's edge: overlap 0.68), in gray and in colour.
TEST(FinderGray, CardBesideALidGrayPaperKeepsItsSides) {
    // The scene's lid and card (an A4 page, as the shading depends on it),
    // and the same lid with less shading; noise as drawn for each.
    struct Case {
        double shading;
        uint32_t noise;
    } cases[] = {{2.569, 1}, {1.5, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "lid shading " << c.shading << ", noise " << c.noise);
        const Lid lid{241, {1.641, -0.550, -0.517}, 3.785, 0.025, c.shading};
        Doc card, paper;
        card.kind = qxtest::mixed::kColourCard;
        card.box = SceneBox{873.4, 2897.7, 1011, 637.8, 3.67};
        card.radiusMm = 3;
        card.shadowSides = 1;
        card.hash = 3227699651u;
        card.base[0] = 84.9, card.base[1] = 114.3, card.base[2] = 181.3;
        card.accent[0] = 93.7, card.accent[1] = 60.6, card.accent[2] = 216.9;
        card.ink[0] = 18, card.ink[1] = 106, card.ink[2] = 144;
        paper.kind = qxtest::mixed::kLidGray;
        paper.box = SceneBox{1292.9, 1964.6, 1592.8, 669.3, 3.15};
        paper.shadowSides = 10;
        paper.hash = 1288151642u;
        for (int ch = 0; ch < 3; ++ch) paper.base[ch] = lid.luma() - 2.9, paper.ink[ch] = 50;
        auto [colour, gray] = MixedPair(2480, 3508, lid, {card, paper}, c.noise);
        for (FlatbedScene *sc : {&gray, &colour}) {
            double best = 0;
            for (const SceneBox &b : FindBoxes(*sc)) best = std::max(best, BoxIoU(colour.docs[0], b));
            EXPECT_GE(best, 0.95) << sc->channels;
        }
    }
}

}  // namespace

namespace {

// A paper of the given kind on the lid, its luma `lift` above the lid's,
// `chroma` (red and blue) off it, with shadows along `shadowSides` (the
// painter's bits) and print margins wider than the join distance: the
// colour scene and its gray twin.
std::pair<FlatbedScene, FlatbedScene> ShadowedPaperScene(const Lid &lid, qxtest::mixed::Kind kind,
                                                         const double (&chroma)[2], double lift, int shadowSides,
                                                         const SceneBox &box, uint32_t seed) {
    Doc paper;
    paper.kind = kind;
    paper.box = box;
    paper.shadowSides = shadowSides;
    paper.hash = 1294836746u;  // margins of 14 mm beside the print, 15 above it
    const double y = lid.luma() + lift, cr = chroma[0], cb = chroma[1];
    paper.base[0] = y + cr, paper.base[2] = y + cb, paper.base[1] = y - (0.299 * cr + 0.114 * cb) / 0.587;
    for (double &v : paper.ink) v = 50;
    return MixedPair(2000, 2200, lid, paper, seed);
}

// A paper the flood takes for lid (of the lid's own gray, or of its luma in
// another hue on the gray page) with a shadow along two adjacent sides and
// print margins wider than the join distance: the shadows are one L-shaped
// piece apart from the print. The L's hull is nearly a right triangle whose
// hypotenuse gives about the area of its legs; the box must follow the legs,
// the document's sides, and hold the print, so that the paper is one box
// (before, the L gave a box turned 25-45 degrees off the paper, a false
// document beside the print's box). On the colour page, whose flood the
// paper's hue may keep out, the paper's box is found too.
TEST(FinderGray, ShadowsAlongTwoSidesGiveTheDocumentsBox) {
    struct Case {
        const char *what;
        Lid lid;
        qxtest::mixed::Kind kind;
        double chroma[2];  // red and blue off the lid's luma (0: a paper of the lid's gray)
        double lift;
        int shadowSides;
        SceneBox paper;
    } cases[] = {
        {"hue twin, top and left",
         {129, {0.9, -0.3, 1.1}, 2.1, 4.3, 2.4},
         qxtest::mixed::kChromaTwin,
         {14, -11},
         0,
         9,
         {1000, 1100, 932, 1542, -2.97}},
        {"hue twin, square, right and bottom",
         {174, {-0.8, 0.4, 0.6}, 5.0, 1.2, 3.1},
         qxtest::mixed::kChromaTwin,
         {-9, 16},
         0,
         6,
         {1000, 1000, 1372, 1362, -0.86}},
        {"lid gray, top and right",
         {236, {0.5, -0.6, 1.4}, 3.3, 0.4, 1.7},
         qxtest::mixed::kLidGray,
         {0, 0},
         -1.5,
         3,
         {1000, 1000, 1221, 1143, -4.6}},
    };
    uint32_t seed = 181;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto [colour, gray] = ShadowedPaperScene(c.lid, c.kind, c.chroma, c.lift, c.shadowSides, c.paper, seed++);
        for (FlatbedScene *sc : {&gray, &colour}) {
            const auto got = FindBoxes(*sc);
            double best = 0;
            for (const SceneBox &b : got) {
                best = std::max(best, BoxIoU(colour.docs[0], b));
                EXPECT_LT(AngleError(colour.docs[0].angle, b.angle), 1.0) << sc->channels;
            }
            if (sc->channels == 1) EXPECT_EQ(got.size(), 1u);
            EXPECT_GE(best, 0.95) << sc->channels;
        }
    }
}

}  // namespace

namespace {

// How far box b reaches out of truth's centre along the outward normal of
// truth's side `side` (0 left, 1 right, 2 top, 3 bottom, in truth's frame).
double ReachBeyond(const SceneBox &truth, const SceneBox &b, int side) {
    const double pi = 3.14159265358979323846;
    const double a = truth.angle * pi / 180, c = std::cos(a), s = std::sin(a);
    const double sign = side % 2 == 0 ? -1 : 1;
    const double nx = side < 2 ? sign * c : -sign * s, ny = side < 2 ? sign * s : sign * c;
    const double ba = b.angle * pi / 180, bc = std::cos(ba), bs = std::sin(ba);
    double reach = -1e300;
    for (int k = 0; k < 4; ++k) {
        const double u = (k & 1 ? 0.5 : -0.5) * b.w, v = (k & 2 ? 0.5 : -0.5) * b.h;
        const double x = b.cx + u * bc - v * bs - truth.cx, y = b.cy + u * bs + v * bc - truth.cy;
        reach = std::max(reach, x * nx + y * ny);
    }
    return reach;
}

// A paper the flood takes for lid with a shadow along one side and a print
// margin there wider than the join distance: the shadow is a long thin
// piece of its own beside the print's box. That side of the box reaches
// the shadow, the paper's edge (before, the box ended at the print, 14 mm
// inside, and the shadow was left as a piece too thin to be a document).
TEST(FinderGray, ShadowAlongOneSideGivesThatSide) {
    struct Case {
        const char *what;
        Lid lid;
        qxtest::mixed::Kind kind;
        double chroma[2];  // red and blue off the lid's luma (0: a paper of the lid's gray)
        double lift;
        int shadowSide;  // 0 left, 1 right, 2 top, 3 bottom
        SceneBox paper;
    } cases[] = {
        {"hue twin, bottom",
         {164, {0.4, -0.7, 0.9}, 1.3, 2.2, 2.8},
         qxtest::mixed::kChromaTwin,
         {12, -15},
         0,
         3,
         {1000, 1100, 1437, 1304, -4.58}},
        {"lid gray, left",
         {239, {-0.9, 0.3, 1.2}, 4.1, 0.9, 1.4},
         qxtest::mixed::kLidGray,
         {0, 0},
         2,
         0,
         {1000, 1000, 1100, 1250, 6.2}},
    };
    const int flag[4] = {8, 2, 1, 4};  // the painter's shadow bits: 1 top, 2 right, 4 bottom, 8 left
    uint32_t seed = 191;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto [colour, gray] = ShadowedPaperScene(c.lid, c.kind, c.chroma, c.lift, flag[c.shadowSide], c.paper, seed++);
        const SceneBox &truth = colour.docs[0];
        const double half = c.shadowSide < 2 ? truth.w / 2 : truth.h / 2, mm = 300 / 25.4;
        const auto got = FindBoxes(gray);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_NEAR(ReachBeyond(truth, got[0], c.shadowSide), half, 1.5 * mm);
    }
}

}  // namespace
