// The generated tables: every signature record keeps the invariants the
// matcher relies on and the limits of its set, every outline template is
// closed and starts on its top line, and the templates pass the glyphs they
// were made from (drawn magnetic-ink digits, hinted and unhinted font
// glyphs) the right way up only, at every height the engine tries them.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "orientation/AOLib.h"
#include "tools/aotables/GlyphRaster.h"
#include "tools/aotables/MicrDigits.h"
#include "TextLines.h"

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
        // ... left of every other point there, and the points run clockwise
        // on the page (y down: positive area).
        int64_t area = 0;
        for (int32_t i = 0; i < 20; ++i) {
            const int64_t x0 = b.an[AO_POINT_XMIN][i] + 10, y0 = b.an[AO_POINT_YMIN][i] + 10;
            const int64_t x1 = b.an[AO_POINT_XMIN][i + 1] + 10, y1 = b.an[AO_POINT_YMIN][i + 1] + 10;
            area += x0 * y1 - x1 * y0;
            if (i > 0 && y0 == 0) EXPECT_GE(x0, b.an[AO_POINT_XMIN][0] + 10) << "P" << i;
        }
        EXPECT_GT(area, 0);
        for (int32_t r = AO_POINT_XMIN; r <= AO_POINT_YMAX; ++r) EXPECT_EQ(b.an[r][20], b.an[r][0]);
        for (int32_t i = 0; i <= 20; ++i) {
            EXPECT_GE(b.an[AO_POINT_XMIN][i], -10);
            EXPECT_LE(b.an[AO_POINT_XMAX][i], 109);
            EXPECT_EQ(block[k].aBands[1].an[AO_POINT_XMIN][i], 79 - b.an[AO_POINT_XMIN][i]);
        }
    }
    // The two given rows, the drawn magnetic-ink digits and the Latin glyphs
    // that pass their own bands.
    EXPECT_GE(open, 56);
    AOTemplateCache(1);
}

constexpr int32_t kNum1Micr = 10;

// A template without an outline has empty point bands.
bool IsOpen(const AOContourTemplate &t) {
    return t.aBands[0].an[AO_POINT_XMIN][0] != -1 || t.aBands[0].an[AO_POINT_XMAX][0] != -1;
}   // template index of "NUM_1_MICR"; 2 to 9 follow

// The drawn magnetic-ink digit at ppem pixels per em, turned by degrees and
// traced as the engine traces a page: the largest component's outline,
// turned by 180 degrees when asked, and its hole count.
struct DrawnDigit {
    std::vector<QXPoint> points;
    int32_t holes = -1;
};

DrawnDigit TraceBits(const micrdigits::Bitmap &b, bool halfTurn) {
    DrawnDigit out;
    KTContour *c = nullptr;
    int32_t n = 0;
    if (AOTraceComponents(b.bits.data(), b.bpl, b.h, std::max(b.w, b.h) + 1, &c, &n) != KT_SUCCESS) return out;
    int64_t bestArea = -1;
    for (int32_t i = 0; i < n; ++i) {
        const KTOutline *o = c[i].outline;
        if (o == nullptr) continue;
        const int64_t area = int64_t{o->right - o->left + 1} * (o->bottom - o->top + 1);
        if (area <= bestArea) continue;
        bestArea = area;
        out.points.assign(o->points, o->points + o->count);
        out.holes = static_cast<int32_t>(c[i].holeCount);
    }
    KTContoursFree(&c, n);
    if (halfTurn)
        for (QXPoint &p : out.points) p = QXPoint{-p.x, -p.y};
    return out;
}

DrawnDigit TraceDigit(char code, double ppem, double degrees, bool halfTurn) {
    const micrdigits::Digit *d = micrdigits::Find(code);
    if (d == nullptr) return DrawnDigit{};
    return TraceBits(micrdigits::Render(*d, ppem, degrees), halfTurn);
}

// A glyph of the bitmap fixture (FreeType, hinted) with a 4-pixel margin.
micrdigits::Bitmap FixtureBits(const textlines::Glyph &g) {
    micrdigits::Bitmap b;
    b.w = g.width + 8;
    b.h = g.height + 8;
    b.bpl = (b.w + 7) / 8;
    b.bits.assign(static_cast<size_t>(b.bpl) * static_cast<size_t>(b.h), 0);
    const int srcBpl = (g.width + 7) / 8;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            const char *h = g.hex + 2 * (y * srcBpl + x / 8);
            const int v = static_cast<int>(std::strtol(std::string(h, 2).c_str(), nullptr, 16));
            if (v & (0x80 >> (x % 8)))
                b.bits[static_cast<size_t>(y + 4) * static_cast<size_t>(b.bpl) + static_cast<size_t>((x + 4) / 8)] |=
                    static_cast<uint8_t>(0x80 >> ((x + 4) % 8));
        }
    return b;
}

struct Measured {
    std::vector<int32_t> x, y;
    int32_t m = 0;
    AOSideProfiles sides{};
};

Measured Measure(const DrawnDigit &g) {
    Measured r;
    r.x.resize(AO_TRACE_CAPACITY);
    r.y.resize(AO_TRACE_CAPACITY);
    std::vector<int32_t> tx(AO_MAX_CANDIDATE_POINTS), ty(AO_MAX_CANDIDATE_POINTS);
    AOComponent comp{g.points.data(), static_cast<int32_t>(g.points.size())};
    if (AOMeasureOutline(&comp, 0, tx.data(), ty.data(), r.x.data(), r.y.data(), &r.m, &r.sides) != 1) r.m = 0;
    return r;
}

// Every drawn digit 1 to 9 carries a template, and its glyph from 28 to 120
// pixels per em, turned by up to 2 degrees, passes that
// template's upright bands only when upright and its turned bands only when
// turned by 180 degrees. The 1 meets the given row.
TEST(GeneratedTables, MicrTemplatesPassTheirDrawnDigits) {
    const AOContourTemplate *block = AOTemplateCache(0);
    ASSERT_NE(block, nullptr);
    for (char code = '1'; code <= '9'; ++code) {
        const AOContourTemplate &t = block[kNum1Micr + (code - '1')];
        ASSERT_TRUE(IsOpen(t)) << t.szName << " carries no outline";
        for (double ppem : {28.0, 36.0, 52.0, 76.0, 100.0, 120.0})
            for (double degrees : {-2.0, 0.0, 2.0})
                for (bool turned : {false, true}) {
                    SCOPED_TRACE(testing::Message() << t.szName << " " << ppem << " ppem " << degrees << " degrees"
                                                    << (turned ? " turned" : ""));
                    const Measured r = Measure(TraceDigit(code, ppem, degrees, turned));
                    ASSERT_GT(r.m, 0);
                    EXPECT_EQ(AOMatchOutlineBands(r.x.data(), r.y.data(), r.m, t.aBands[turned ? 1 : 0].an), 1);
                    EXPECT_EQ(AOMatchOutlineBands(r.x.data(), r.y.data(), r.m, t.aBands[turned ? 0 : 1].an), 0);
                }
    }
}

// The character rules send each drawn digit, upright and turned, to its
// own template: no Latin template takes it, and the deferred list gets the
// digit in the right band set.
TEST(GeneratedTables, DrawnMicrDigitsReachTheirRules) {
    const AOContourTemplate *block = AOTemplateCache(0);
    ASSERT_NE(block, nullptr);
    for (char code = '1'; code <= '9'; ++code)
        for (bool turned : {false, true}) {
            const int32_t want = kNum1Micr + (code - '1');
            SCOPED_TRACE(testing::Message() << block[want].szName << (turned ? " turned" : ""));
            const DrawnDigit g = TraceDigit(code, 44, 0, turned);
            const Measured r = Measure(g);
            ASSERT_GT(r.m, 0);
            AOTemplateMatch deferred[AO_DEFERRED_CAPACITY], direct{-1, -1};
            int32_t nd = 0;
            EXPECT_EQ(AOEvaluateContourRules(g.holes, &r.sides, r.x.data(), r.y.data(), r.m, block, deferred, &nd,
                                             &direct), 0)
                << "direct match " << direct.index;
            bool found = false;
            for (int32_t i = 0; i < nd; ++i) {
                EXPECT_EQ(deferred[i].bandSet, turned ? 1 : 0) << deferred[i].index;
                found = found || deferred[i].index == want;
            }
            EXPECT_TRUE(found);
        }
}

// Every generated Latin template passes its glyph as the fixture holds it
// (10 pt at 300 dpi, rendered with hinting, a size the generator does not
// sample) in its own band set only, upright and turned by 180 degrees. The
// given digit-2 row stands as given: the hinted glyph misses its inner
// corner of the foot.
TEST(GeneratedTables, LatinTemplatesPassTheHintedGlyph) {
    const AOContourTemplate *block = AOTemplateCache(0);
    ASSERT_NE(block, nullptr);
    int32_t checked = 0;
    for (int32_t k = 0; k < AO_TEMPLATE_COUNT; ++k) {
        const AOContourTemplate &t = block[k];
        const std::string name = t.szName;
        if (k == 0 || name.find("MICR") != std::string::npos || !IsOpen(t)) continue;
        const int font = name.find("TIMESNEWROMAN") != std::string::npos ? 1 : 0;
        const textlines::Glyph *g = textlines::Find(font, 300, static_cast<unsigned char>(name[4]));
        ASSERT_NE(g, nullptr) << name;
        ++checked;
        for (bool turned : {false, true}) {
            SCOPED_TRACE(name + (turned ? " turned" : ""));
            const Measured r = Measure(TraceBits(FixtureBits(*g), turned));
            ASSERT_GT(r.m, 0);
            EXPECT_EQ(AOMatchOutlineBands(r.x.data(), r.y.data(), r.m, t.aBands[turned ? 1 : 0].an), 1);
            EXPECT_EQ(AOMatchOutlineBands(r.x.data(), r.y.data(), r.m, t.aBands[turned ? 0 : 1].an), 0);
        }
    }
    EXPECT_GE(checked, 43);
}

// Through the character rules, the templates never vote for the wrong turn
// on the fixture's Latin glyphs (the two table fonts and two hold-out
// fonts, 200 and 300 dpi, upright and turned by 180 degrees), and most
// glyphs the rules send to a template vote for the right one.
TEST(GeneratedTables, RulesNeverVoteTheWrongTurn) {
    const AOContourTemplate *block = AOTemplateCache(0);
    ASSERT_NE(block, nullptr);
    int32_t right = 0;
    for (const textlines::Glyph &g : textlines::kGlyphs) {
        if (g.font > 3) continue;
        for (bool turned : {false, true}) {
            SCOPED_TRACE(testing::Message() << "font " << g.font << " dpi " << g.dpi << " code " << g.code
                                            << (turned ? " turned" : ""));
            const DrawnDigit d = TraceBits(FixtureBits(g), turned);
            const Measured r = Measure(d);
            if (r.m == 0) continue;
            AOTemplateMatch deferred[AO_DEFERRED_CAPACITY], direct{-1, -1};
            int32_t nd = 0;
            if (AOEvaluateContourRules(d.holes, &r.sides, r.x.data(), r.y.data(), r.m, block, deferred, &nd,
                                       &direct) == 1) {
                EXPECT_EQ(direct.bandSet, turned ? 1 : 0) << block[direct.index].szName;
                ++right;
            }
            for (int32_t i = 0; i < nd; ++i) {
                EXPECT_EQ(deferred[i].bandSet, turned ? 1 : 0) << block[deferred[i].index].szName;
                ++right;
            }
        }
    }
    EXPECT_GE(right, 300);
}

// A cheque line of the drawn digits 1 to 9 (template weights 80 in all):
// their matches wait in the deferred list and vote together for the line's
// turn once the region is done, upright or turned, at three sizes.
TEST(GeneratedTables, MicrLineVotesItsTurn) {
    const AOContourTemplate *block = AOTemplateCache(0);
    ASSERT_NE(block, nullptr);
    std::vector<int32_t> traceX(AO_TRACE_CAPACITY), traceY(AO_TRACE_CAPACITY), turnX(AO_MAX_CANDIDATE_POINTS),
        turnY(AO_MAX_CANDIDATE_POINTS);
    for (double ppem : {32.0, 48.0, 96.0})
        for (bool turned : {false, true}) {
            SCOPED_TRACE(testing::Message() << ppem << " ppem" << (turned ? " turned" : ""));
            std::vector<DrawnDigit> digits;
            for (char code = '1'; code <= '9'; ++code) digits.push_back(TraceDigit(code, ppem, 1.0, turned));
            std::vector<AOComponent> comps;
            std::vector<AOCharCandidate> cands;
            for (const DrawnDigit &d : digits)
                comps.push_back(AOComponent{d.points.data(), static_cast<int32_t>(d.points.size())});
            for (size_t i = 0; i < digits.size(); ++i)
                cands.push_back(AOCharCandidate{&comps[i], 0, digits[i].holes, {}});
            int32_t votes[360] = {};
            EXPECT_EQ(AORecognizeContourPositions(0, 0, 180, 270, 90, cands.data(), static_cast<int32_t>(cands.size()),
                                                  60, traceX.data(), traceY.data(), turnX.data(), turnY.data(), block,
                                                  votes),
                      0);
            EXPECT_EQ(votes[turned ? 180 : 0], 80);
            EXPECT_EQ(votes[turned ? 0 : 180], 0);
        }
}

// The two faces the Latin templates are made from, opened once.
struct LiberationFaces {
    FT_Library ft = nullptr;
    FT_Face sans = nullptr, serif = nullptr;
    LiberationFaces() {
        if (FT_Init_FreeType(&ft) != 0) return;
        if (FT_New_Face(ft, "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", 0, &sans) != 0)
            sans = nullptr;
        if (FT_New_Face(ft, "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf", 0, &serif) != 0)
            serif = nullptr;
    }
    ~LiberationFaces() {
        if (sans) FT_Done_Face(sans);
        if (serif) FT_Done_Face(serif);
        if (ft) FT_Done_FreeType(ft);
    }
    FT_Face Of(const std::string &templateName) const {
        return templateName.find("TIMESNEWROMAN") != std::string::npos ? serif : sans;
    }
};

int32_t HeightOf(const DrawnDigit &g) {
    if (g.points.empty()) return 0;
    int32_t top = g.points[0].y, bottom = top;
    for (const QXPoint &p : g.points) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    return bottom - top;
}

// The sizes and turns the Latin templates are made for.
template <typename F>
void EachSize(F &&f) {
    for (int32_t ppem = 28; ppem <= 120; ppem += 4)
        for (double degrees : {-2.0, 0.0, 2.0}) f(ppem, degrees);
}

// Every generated Latin template passes its own unhinted glyph from 28 to
// 120 ppem, turned by up to 2 degrees, in its own band set only, upright
// and turned by 180 degrees, wherever the engine tries it: the shape
// filter lets the glyph through and the glyph is as tall as the
// template's smallest height. The rows that pass only from a larger size
// say so by that height and lose only a few sizes.
TEST(GeneratedTables, LatinTemplatesPassTheirGlyphWhereTheyAreTried) {
    const LiberationFaces faces;
    if (!faces.sans || !faces.serif) GTEST_SKIP() << "fonts-liberation not installed";
    const AOContourTemplate *block = AOTemplateCache(0);
    ASSERT_NE(block, nullptr);
    for (int32_t k = 1; k < AO_TEMPLATE_COUNT; ++k) {
        const AOContourTemplate &t = block[k];
        const std::string name = t.szName;
        if (name.find("MICR") != std::string::npos) continue;
        ASSERT_TRUE(IsOpen(t)) << name << " carries no outline";
        int32_t tried = 0, all = 0;
        EachSize([&](int32_t ppem, double degrees) {
            const micrdigits::Bitmap b =
                glyphraster::Render(faces.Of(name), static_cast<unsigned char>(name[4]), ppem, degrees);
            for (bool turned : {false, true}) {
                const DrawnDigit g = TraceBits(b, turned);
                const Measured r = Measure(g);
                ++all;
                if (r.m == 0 || HeightOf(g) < AOTemplateMinHeight(k)) continue;
                ++tried;
                SCOPED_TRACE(testing::Message()
                             << name << " " << ppem << " ppem " << degrees << " degrees" << (turned ? " turned" : ""));
                EXPECT_EQ(AOMatchOutlineBands(r.x.data(), r.y.data(), r.m, t.aBands[turned ? 1 : 0].an), 1);
                EXPECT_EQ(AOMatchOutlineBands(r.x.data(), r.y.data(), r.m, t.aBands[turned ? 0 : 1].an), 0);
            }
        });
        EXPECT_GE(tried * 10, all * 8) << name;
        EXPECT_LE(AOTemplateMinHeight(k), 20) << name;
    }
}

// Through the character rules, the Latin templates that pass their glyph
// only from a larger size or whose glyph the shape filter partly skips
// never vote for the wrong turn on any Latin letter or digit of the two
// table faces, from 16 to 120 ppem (below the templates' own range too),
// turned by up to 2 degrees, upright and turned by 180 degrees; and they
// do vote on their own glyphs.
TEST(GeneratedTables, SizeLimitedTemplatesNeverVoteTheWrongTurn) {
    const LiberationFaces faces;
    if (!faces.sans || !faces.serif) GTEST_SKIP() << "fonts-liberation not installed";
    const AOContourTemplate *block = AOTemplateCache(0);
    ASSERT_NE(block, nullptr);
    const std::string watched[] = {"ENG_f_ARIAL", "ENG_t_ARIAL", "ENG_a_TIMESNEWROMAN", "ENG_f_TIMESNEWROMAN",
                                   "ENG_r_TIMESNEWROMAN"};
    int32_t right[AO_TEMPLATE_COUNT] = {};
    const std::string chars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (FT_Face face : {faces.sans, faces.serif})
        for (char code : chars)
            for (int32_t ppem = 16; ppem <= 120; ppem += 4)
                for (double degrees : {-2.0, 0.0, 2.0}) {
                    const micrdigits::Bitmap b =
                        glyphraster::Render(face, static_cast<unsigned char>(code), ppem, degrees);
                    for (bool turned : {false, true}) {
                        const DrawnDigit g = TraceBits(b, turned);
                        const Measured r = Measure(g);
                        if (r.m == 0) continue;
                        AOTemplateMatch deferred[AO_DEFERRED_CAPACITY], direct{-1, -1};
                        int32_t nd = 0;
                        if (AOEvaluateContourRules(g.holes, &r.sides, r.x.data(), r.y.data(), r.m, block, deferred, &nd,
                                                   &direct, HeightOf(g)) != 1)
                            continue;
                        const std::string name = block[direct.index].szName;
                        if (std::find(std::begin(watched), std::end(watched), name) == std::end(watched)) continue;
                        EXPECT_EQ(direct.bandSet, turned ? 1 : 0)
                            << name << " on '" << code << "' " << face->family_name << " " << ppem << " ppem "
                            << degrees << " degrees" << (turned ? " turned" : "");
                        if (direct.bandSet == (turned ? 1 : 0) && name[4] == code) ++right[direct.index];
                    }
                }
    for (int32_t k = 0; k < AO_TEMPLATE_COUNT; ++k)
        if (std::find(std::begin(watched), std::end(watched), block[k].szName) != std::end(watched))
            EXPECT_GE(right[k], 20) << block[k].szName;
}

// A template is tried only on candidates at least as tall as its smallest
// height: a glyph it matches stops matching it when it is said to be one
// pixel shorter than that, and the recogniser measures the height itself.
TEST(GeneratedTables, TemplatesAreTriedFromTheirHeightOn) {
    const LiberationFaces faces;
    if (!faces.sans || !faces.serif) GTEST_SKIP() << "fonts-liberation not installed";
    const AOContourTemplate *block = AOTemplateCache(0);
    ASSERT_NE(block, nullptr);
    std::vector<int32_t> traceX(AO_TRACE_CAPACITY), traceY(AO_TRACE_CAPACITY), turnX(AO_MAX_CANDIDATE_POINTS),
        turnY(AO_MAX_CANDIDATE_POINTS);
    int32_t limited = 0;
    for (int32_t k = 0; k < AO_TEMPLATE_COUNT; ++k) {
        const int32_t minHeight = AOTemplateMinHeight(k);
        if (minHeight == 0) continue;
        ++limited;
        const std::string name = block[k].szName;
        SCOPED_TRACE(name);
        // The glyph scaled so that it is a few pixels taller than the limit.
        const micrdigits::Bitmap probe =
            glyphraster::Render(faces.Of(name), static_cast<unsigned char>(name[4]), 100, 0);
        const double ppem = 100.0 * (minHeight + 6) / std::max(1, HeightOf(TraceBits(probe, false)));
        const DrawnDigit g =
            TraceBits(glyphraster::Render(faces.Of(name), static_cast<unsigned char>(name[4]), ppem, 0), false);
        const Measured r = Measure(g);
        ASSERT_GT(r.m, 0);
        ASSERT_GE(HeightOf(g), minHeight);
        for (int32_t height : {HeightOf(g), minHeight, minHeight - 1}) {
            AOTemplateMatch deferred[AO_DEFERRED_CAPACITY], direct{-1, -1};
            int32_t nd = 0;
            const int32_t hit = AOEvaluateContourRules(g.holes, &r.sides, r.x.data(), r.y.data(), r.m, block, deferred,
                                                       &nd, &direct, height);
            EXPECT_EQ(hit == 1 && direct.index == k, height >= minHeight) << "height " << height;
        }
        // Through the recogniser: the same glyph votes its weight for the
        // upright reading; shrunk below the limit it gives no vote.
        for (bool shrink : {false, true}) {
            const DrawnDigit d =
                shrink ? TraceBits(glyphraster::Render(faces.Of(name), static_cast<unsigned char>(name[4]),
                                                       ppem * (minHeight - 2) / (minHeight + 6), 0),
                                   false)
                       : g;
            const AOComponent comp{d.points.data(), static_cast<int32_t>(d.points.size())};
            const AOCharCandidate cand{&comp, 0, d.holes, {}};
            int32_t votes[360] = {};
            AORecognizeContourPositions(0, 0, 180, 270, 90, &cand, 1, 60, traceX.data(), traceY.data(), turnX.data(),
                                        turnY.data(), block, votes);
            EXPECT_EQ(votes[0], shrink ? 0 : static_cast<int32_t>(block[k].nWeight)) << (shrink ? "shrunk" : "");
            EXPECT_EQ(votes[180], 0);
        }
    }
    EXPECT_GE(limited, 1);
}

}  // namespace
