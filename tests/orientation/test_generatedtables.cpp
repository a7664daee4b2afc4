// The generated tables: every signature record keeps the invariants the
// matcher relies on and the limits of its set, and every outline template
// is closed and starts on its top line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "orientation/orientation.h"

namespace {

TEST(GeneratedTables, SignatureRecords) {
    struct Range {
        uint32_t l1[2];
        double proj[2];
        int32_t aspect[2], local[2];
        int32_t code[2];
    } ranges[AO_SET_COUNT] = {
        {{215, 4664}, {5707, 3573515}, {931, 40076}, {216, 10000000}, {0x4E01, 0x9EDE}},
        {{143, 2913}, {2044, 1351269}, {699, 35999}, {59, 10000000}, {0x3042, 0xFF8C}},
        {{231, 2424}, {6534, 1092370}, {1461, 33210}, {311, 50554}, {0x3131, 0xD638}},
        {{126, 2156}, {2486, 716103}, {2047, 20783}, {155, 62223}, {65, 122}},
        {{547, 1838}, {42103, 726992}, {2946, 11153}, {1859, 10000000}, {50, 53}},
    };
    const AOTemplateSet *sets = AOTemplateSets();
    for (int32_t s = 0; s < AO_SET_COUNT; ++s) {
        int32_t total = 0;
        for (int32_t h = 0; h < 12; ++h) {
            ASSERT_EQ(sets[s].anCount[h] > 0, sets[s].apTemplates[h] != nullptr);
            for (int32_t i = 0; i < sets[s].anCount[h]; ++i) {
                const AOSignatureTemplate &t = sets[s].apTemplates[h][i];
                SCOPED_TRACE(testing::Message() << "set " << s << " group " << h << " code " << t.nCharCode);
                ++total;
                EXPECT_EQ(t.nHoles, h);
                EXPECT_EQ(t.anFourier[0], 10000);
                double sq = 0;
                for (int32_t v : t.anFourier) sq += double(v) * v;
                EXPECT_EQ(t.dFourierNormSq, sq);
                int32_t peak = 0;
                for (uint8_t v : t.abySignature) peak = v > peak ? v : peak;
                EXPECT_EQ(peak, 128);
                EXPECT_EQ(t.acLocalCode[0], t.byUpward ? 0 : 32);
                const Range &r = ranges[s];
                EXPECT_GE(t.nCharCode, r.code[0]);
                EXPECT_LE(t.nCharCode, r.code[1]);
                EXPECT_GE(t.nL1Limit, r.l1[0]);
                EXPECT_LE(t.nL1Limit, r.l1[1]);
                EXPECT_GE(t.dProjLimit, r.proj[0]);
                EXPECT_LE(t.dProjLimit, r.proj[1]);
                EXPECT_GE(t.nAspectMin, r.aspect[0]);
                EXPECT_LE(t.nAspectMin, t.nAspectMax);
                EXPECT_LE(t.nAspectMax, r.aspect[1]);
                EXPECT_GE(t.nLocalLimit, r.local[0]);
                EXPECT_LE(t.nLocalLimit, r.local[1]);
            }
        }
        EXPECT_GT(total, 0) << s;
    }
}

// Every font a set is made from gives it records: a table regenerated
// without one of them installed would be thinner than it should be.
TEST(GeneratedTables, EveryFontGivesRecords) {
    const struct {
        int32_t set;
        const char *labels[3];
    } cases[] = {
        {0, {"uming", "wqyzenhei", "notosc"}},
        {1, {"ipagothic", "notojp", nullptr}},
        {2, {"nanumgothic", "notokr", nullptr}},
        {3, {"sans", "serif", "dejavu"}},
        {4, {"sans", "serif", "dejavu"}},
    };
    const AOTemplateSet *sets = AOTemplateSets();
    for (const auto &c : cases)
        for (const char *label : c.labels) {
            if (label == nullptr) continue;
            int32_t n = 0;
            for (int32_t h = 0; h < 12; ++h)
                for (int32_t i = 0; i < sets[c.set].anCount[h]; ++i)
                    n += strcmp(sets[c.set].apTemplates[h][i].szLabel, label) == 0;
            EXPECT_GT(n, 0) << "set " << c.set << " " << label;
        }
}

TEST(GeneratedTables, OutlineTemplates) {
    const AOContourTemplate *block = AOTemplateCache(0);
    ASSERT_NE(block, nullptr);
    int32_t open = 0;
    for (int32_t k = 0; k < AO_TEMPLATE_COUNT; ++k) {
        const AOContourBands &b = block[k].aBands[0];
        // A template without an outline has empty point bands.
        if (b.an[AO_POINT_XMIN][0] == -1 && b.an[AO_POINT_XMAX][0] == -1) continue;
        SCOPED_TRACE(block[k].szName);
        ++open;
        EXPECT_EQ(b.an[AO_POINT_YMIN][0], -10);   // P0 on the top line
        for (int32_t r = AO_POINT_XMIN; r <= AO_POINT_YMAX; ++r) EXPECT_EQ(b.an[r][20], b.an[r][0]);
        for (int32_t i = 0; i <= 20; ++i) {
            EXPECT_GE(b.an[AO_POINT_XMIN][i], -10);
            EXPECT_LE(b.an[AO_POINT_XMAX][i], 109);
            EXPECT_EQ(block[k].aBands[1].an[AO_POINT_XMIN][i], 79 - b.an[AO_POINT_XMIN][i]);
        }
    }
    // The two given rows and the Latin glyphs that pass their own bands.
    EXPECT_GE(open, 20);
    AOTemplateCache(1);
}

}  // namespace
