// Boundary tracing of 1-bit images: the action table against its grouped
// row list, outer and hole records of small shapes, contour grouping with
// its hole limit, and image histograms.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/KTLib.h"

namespace {

// Rows of '#' and '.' packed into widthBytes-wide 1-bit rows.
std::vector<uint8_t> Pack(const std::vector<std::string> &rows, int widthBytes) {
    // Starting from zeroed bytes means only '#' needs a write. The leftmost pixel of a byte is its
    // top bit, so column 10 lands in byte 1 under mask 0x20. A string longer than 8 * widthBytes
    // would spill into the next row, so callers pick widthBytes to fit.
    std::vector<uint8_t> out(rows.size() * static_cast<size_t>(widthBytes), 0);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#') out[y * widthBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return out;
}

// Holds the two record arrays of one build and frees them with their counts when it goes out of
// scope. References such as t.outer[0] are good only as long as this object lives.
struct Traced {
    KTRegion *outer = nullptr, *holes = nullptr;
    // The counts start at -1, a value no finished build reports, so an expected 0 has to be
    // written by the build itself.
    int32_t nOuter = -1, nHoles = -1, bigOuter = -1, bigHole = -1;
    ~Traced() {
        KTRegionsFree(outer, nOuter);
        KTRegionsFree(holes, nHoles);
    }
};

void Trace(const std::vector<std::string> &rows, int widthBytes, Traced &t) {
    // The packed image dies when this function returns, while the tests read the records
    // afterwards. The tracer sees the full 8 * widthBytes columns, so a four-character row in one
    // byte is followed by four background pixels.
    const auto img = Pack(rows, widthBytes);
    KTRegionsBuild(img.data(), widthBytes, static_cast<int32_t>(rows.size()), &t.outer, &t.nOuter, &t.bigOuter,
                   &t.holes, &t.nHoles, &t.bigHole);
}

// A set forgets order and repeats. Callers that care about either check iPointNumber or walk piX
// and piY themselves.
std::set<std::pair<int, int>> PointsOf(const KTRegion &r) {
    std::set<std::pair<int, int>> s;
    for (int i = 0; i < r.iPointNumber; ++i) s.insert({r.piX[i], r.piY[i]});
    return s;
}

// The grouped row list of the tracer's table, as written down for it.
constexpr const char kListedRows[] = R"(actions 4: rows 17-20, 22-27, 30-31
actions 4, 5: rows 21, 28-29
actions 0, 0, 6: rows 48
actions 0, 0: rows 49, 56-57
actions 0: rows 50-52, 54-55, 58-59, 62-63, 184-185, 248-249, 440-441, 504-505
actions 5, 0: rows 53, 60-61
actions 3, 3, 6: rows 80
actions 3, 3: rows 81-84, 86-87
actions 3, 5, 3: rows 85
actions 3: rows 88-91, 94-95, 242-244, 246-247, 498-500, 502-503
actions 3, 5: rows 92-93
actions 0, 0, 3, 6, 3, 6: rows 112
actions 0, 0, 3, 6, 3: rows 113
actions 0, 3, 6, 3: rows 114-116, 118-119
actions 0, 3, 6, 5, 3: rows 117
actions 0, 0, 3, 6: rows 120-121
actions 0, 3, 6: rows 122-123, 126-127, 240, 496
actions 0, 3, 6, 5: rows 124-125
actions 2, 2, 6: rows 144
actions 2, 2: rows 145-148, 150-151
actions 2, 5, 2: rows 149
actions 2: rows 152-155, 158-159, 178-180, 182-183, 216-219, 222-223, 434-436, 438-439
actions 2, 5: rows 156-157, 220-221
actions 0, 2, 6: rows 176, 432
actions 0, 2: rows 177, 433
actions 5, 2: rows 181, 437
actions 5: rows 188-189, 252-253, 444-445, 508-509
actions 2, 3, 6: rows 208
actions 2, 3: rows 209-212, 214-215
actions 2, 5, 3: rows 213
actions 0, 3: rows 241, 497
actions 5, 3: rows 245, 501
actions 1, 1, 6: rows 272
actions 1, 1: rows 273-276, 278-283, 286-287
actions 1, 5, 1: rows 277, 284-285
actions 0, 1, 6: rows 304
actions 0, 1: rows 305, 312-313
actions 1: rows 306-308, 310-311, 314-315, 318-319, 408-411, 414-415, 472-475, 478-479
actions 5, 1: rows 309, 316-317
actions 1, 1, 3, 6, 3, 6: rows 336
actions 1, 1, 3, 6, 3: rows 337-340, 342-343
actions 1, 1, 3, 6, 5, 3: rows 341
actions 1, 1, 3, 6: rows 344-347, 350-351
actions 1, 1, 3, 6, 5: rows 348-349
actions 0, 1, 3, 6, 3, 6: rows 368
actions 0, 1, 3, 6, 3: rows 369
actions 1, 3, 6, 3: rows 370-372, 374-375
actions 1, 3, 6, 5, 3: rows 373
actions 0, 1, 3, 6: rows 376-377
actions 1, 3, 6: rows 378-379, 382-383, 464
actions 1, 3, 6, 5: rows 380-381
actions 1, 2, 6: rows 400
actions 1, 2: rows 401-404, 406-407
actions 1, 5, 2: rows 405
actions 1, 5: rows 412-413, 476-477
actions 1, 3: rows 465-468, 470-471
actions 1, 5, 3: rows 469)";

// Parses "actions 0, 3: rows 241, 497-499" lines into row -> actions.
std::vector<std::pair<int, std::vector<int>>> ParseListedRows() {
    std::vector<std::pair<int, std::vector<int>>> out;
    std::istringstream in(kListedRows);
    std::string line;
    while (std::getline(in, line)) {
        // Everything before the colon names actions. They are all single digits, so each digit
        // character can be taken as one action without splitting at the commas.
        const size_t colon = line.find(':');
        std::vector<int> actions;
        for (char ch : line.substr(0, colon))
            if (ch >= '0' && ch <= '9') actions.push_back(ch - '0');
        // Seven characters are skipped: the colon, a space, "rows" and another space.
        std::istringstream rows(line.substr(colon + 7));
        std::string part;
        while (std::getline(rows, part, ',')) {
            int a = 0, b = 0;
            // A lone number such as "240" matches just the first %d, so b is set to a and the loop
            // below adds one row. "17-20" matches both and adds four. The space left after a comma
            // is skipped by %d.
            if (sscanf(part.c_str(), "%d-%d", &a, &b) != 2) b = a;
            for (int r = a; r <= b; ++r) out.push_back({r, actions});
        }
    }
    return out;
}

TEST(KTContour, ActionTableHoldsTheListedRowsAndSevenElsewhere) {
    const int32_t(*t)[8] = KTRegionActionTable();
    const auto listed = ParseListedRows();
    // Catches a slip in the list or its parsing before the table is blamed; a range typed one row
    // too long would give 240.
    ASSERT_EQ(listed.size(), 239u);
    for (const auto &[row, actions] : listed) {
        SCOPED_TRACE(row);
        // Short lists are padded with 7 up to eight entries: row 48 must read 0, 0, 6, 7, 7, 7, 7,
        // 7.
        for (size_t k = 0; k < 8; ++k) EXPECT_EQ(t[row][k], k < actions.size() ? actions[k] : 7);
    }
    int nonEmpty = 0;
    for (int row = 0; row < 512; ++row) {
        bool seven = false;
        for (int k = 0; k < 8; ++k) {
            if (seven) EXPECT_EQ(t[row][k], 7) << row;   // after the first 7 only 7
            if (t[row][k] == 7) seven = true;
            EXPECT_TRUE(t[row][k] >= 0 && t[row][k] <= 7);
        }
        if (t[row][0] != 7) {
            ++nonEmpty;
            EXPECT_TRUE(row & 16) << row;   // rows without the centre bit are empty
        }
    }
    EXPECT_EQ(t[16][0], 7);    // the centre alone
    EXPECT_EQ(t[511][0], 7);   // all nine set
    // This closes the gap left by the loop over the list. Each listed row starts with an action
    // other than 7, so if the table has 239 such rows and 239 are listed, no unlisted row can hold
    // an action.
    EXPECT_EQ(nonEmpty, 239);  // the listed rows only
}

TEST(KTContour, RectangleGivesOneOuterRecordOfItsPerimeter) {
    Traced t;
    Trace({"........", ".#####..", ".#####..", ".#####..", "........"}, 1, t);
    ASSERT_EQ(t.nOuter, 1);
    EXPECT_EQ(t.nHoles, 0);
    const KTRegion &r = t.outer[0];
    EXPECT_EQ(r.iKind, 1);
    EXPECT_EQ(r.iLeft, 1);
    EXPECT_EQ(r.iRight, 5);
    EXPECT_EQ(r.iTop, 1);
    EXPECT_EQ(r.iBottom, 3);
    EXPECT_EQ(r.iWidth, 5);
    EXPECT_EQ(r.iHeight, 3);
    // Two full rows of five plus the two ends of the middle row make 12; the three inner pixels
    // are no boundary points. With the set comparison below, the count also proves that no point
    // is visited twice.
    ASSERT_EQ(r.iPointNumber, 12);
    std::set<std::pair<int, int>> perimeter;
    for (int x = 1; x <= 5; ++x) perimeter.insert({x, 1}), perimeter.insert({x, 3});
    perimeter.insert({1, 2});
    perimeter.insert({5, 2});
    EXPECT_EQ(PointsOf(r), perimeter);
    // Consecutive points are 8-neighbours: the points run along the boundary.
    for (int i = 0; i < r.iPointNumber; ++i) {
        // The modulus pairs the last point with the first, so the loop must close as well as stay
        // connected.
        const int j = (i + 1) % r.iPointNumber;
        EXPECT_LE(std::abs(r.piX[i] - r.piX[j]), 1);
        EXPECT_LE(std::abs(r.piY[i] - r.piY[j]), 1);
    }
}

// The cases pin down what counts as one region. A lone pixel yields no record, in line with table
// row 16, which holds no action. Pixels touching only at a corner belong together, and ink on the
// image border is traced like any other.
TEST(KTContour, ShapesAndTheirRecordCounts) {
    struct Case {
        const char *what;
        std::vector<std::string> rows;
        int widthBytes;
        int outer, holes;
    } cases[] = {
        {"single pixel", {"....", ".#..", "...."}, 1, 0, 0},
        {"diagonal of three", {"#...", ".#..", "..#."}, 1, 1, 0},
        {"two squares", {"##..##", "##..##"}, 1, 2, 0},
        {"image edges", {"########", "########"}, 1, 1, 0},
        {"across a byte", {"..........####..", "..........####.."}, 2, 1, 0},
        {"ring", {".......", ".#####.", ".#...#.", ".#...#.", ".#####.", "......."}, 1, 1, 1},
        {"letter with two holes", {"#####", "#.#.#", "#####"}, 1, 1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Traced t;
        Trace(c.rows, c.widthBytes, t);
        EXPECT_EQ(t.nOuter, c.outer);
        EXPECT_EQ(t.nHoles, c.holes);
    }
}

TEST(KTContour, HoleRecordsOfRingsOfWidthOneAndTwo) {
    {
        Traced t;
        Trace({".......", ".#####.", ".#...#.", ".#...#.", ".#####.", "......."}, 1, t);
        ASSERT_EQ(t.nOuter, 1);
        ASSERT_EQ(t.nHoles, 1);
        const KTRegion &o = t.outer[0], &h = t.holes[0];
        EXPECT_EQ(h.iKind, 0);
        // The ring is one pixel wide, so all its pixels are boundary: two rows of five and two
        // sides of two, 14 in total.
        EXPECT_EQ(o.iPointNumber, 14);
        // A hole is recorded by the ink pixels around it, not by its own empty pixels. With a
        // stroke of one pixel these are the same pixels the outer record uses, hence equal boxes.
        EXPECT_EQ(std::make_tuple(h.iLeft, h.iRight, h.iTop, h.iBottom),
                  std::make_tuple(o.iLeft, o.iRight, o.iTop, o.iBottom));
        EXPECT_EQ(std::make_tuple(o.iLeft, o.iRight, o.iTop, o.iBottom), std::make_tuple(1, 5, 1, 4));
    }
    {
        Traced t;
        Trace({"#######", "#######", "##...##", "##...##", "#######", "#######"}, 1, t);
        ASSERT_EQ(t.nOuter, 1);
        ASSERT_EQ(t.nHoles, 1);
        const KTRegion &h = t.holes[0];
        // Here the stroke is two wide and the two records part: the empty area spans 2..4 by 2..3,
        // and the ink touching it reaches one pixel further on each side, while the outer boundary
        // lies at 0..6 by 0..5.
        EXPECT_EQ(std::make_tuple(h.iLeft, h.iRight, h.iTop, h.iBottom), std::make_tuple(1, 5, 1, 4));
        // Every hole point borders the hole.
        for (int i = 0; i < h.iPointNumber; ++i) {
            const int x = h.piX[i], y = h.piY[i];
            // Inside the 5 x 4 box but outside the 3 x 2 gap: only the inner layer of the stroke
            // passes.
            EXPECT_TRUE(x >= 1 && x <= 5 && y >= 1 && y <= 4 && !(x >= 2 && x <= 4 && y >= 2 && y <= 3));
        }
    }
}

TEST(KTContour, EmptyImagesGiveEmptyArrays) {
    Traced t;
    KTRegionsBuild(nullptr, 0, 5, &t.outer, &t.nOuter, &t.bigOuter, &t.holes, &t.nHoles, &t.bigHole);
    EXPECT_EQ(t.nOuter, 0);
    EXPECT_EQ(t.nHoles, 0);
    Traced u;
    Trace({"........"}, 1, u);
    EXPECT_EQ(u.nOuter, 0);
}

TEST(KTContour, ManyRegionsGrowTheArrayAndTheLargestIsNamed) {
    // 640 separate 2x1 dashes, one 4x2 block.
    std::vector<std::string> rows;
    // Blank rows and the two-column gaps keep the dashes from touching even at a corner; 40 rows
    // of 16 give the 640.
    for (int r = 0; r < 40; ++r) {
        rows.push_back(std::string(64, '.'));
        std::string s;
        for (int k = 0; k < 16; ++k) s += "##..";
        rows.push_back(s);
    }
    // Without this blank row the block in columns 4 to 7 would touch the dash in columns 4 and 5
    // above it, and the two would merge into one region.
    rows.push_back(std::string(64, '.'));
    rows.push_back("....####" + std::string(56, '.'));
    rows.push_back("....####" + std::string(56, '.'));
    Traced t;
    Trace(rows, 8, t);
    ASSERT_EQ(t.nOuter, 641);
    // bigOuter is an index into the array. The block is the lowest shape on the page, so the
    // answer has to come from comparing sizes.
    EXPECT_EQ(t.outer[t.bigOuter].iWidth, 4);
    EXPECT_EQ(t.outer[t.bigOuter].iHeight, 2);
}

TEST(KTContour, ContoursGroupHolesInsideTheirBoxAndKeepAtMostTwenty) {
    Traced t;
    Trace({".......", ".#####.", ".#...#.", ".#...#.", ".#####.", "......."}, 1, t);
    KTContour *c = nullptr;
    int32_t n = 0;
    ASSERT_EQ(KTContourBuild(0, &c, &n, t.outer, t.nOuter, 100, 100, t.holes, t.nHoles, 100, 100), 0);
    ASSERT_EQ(n, 1);
    // The hole's box equals the outer box here, so containment has to include equal edges.
    EXPECT_EQ(c[0].holeCount, 1u);
    EXPECT_EQ(c[0].holesFilled, 1u);
    EXPECT_EQ(c[0].outline->count, 14u);
    EXPECT_EQ(c[0].holes[0]->left, 1);
    KTContoursFree(&c, n);
    EXPECT_EQ(c, nullptr);
    // Limits that exclude every outer record give no contour.
    ASSERT_EQ(KTContourBuild(0, &c, &n, t.outer, t.nOuter, 2, 2, t.holes, t.nHoles, 100, 100), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(c, nullptr);
    // No outer records at all is a parameter error, unlike the call before it, where records
    // existed but none passed the limits and the result was an empty success.
    EXPECT_EQ(KTContourBuild(0, &c, &n, t.outer, 0, 2, 2, t.holes, t.nHoles, 100, 100), KT_PARAERROR);

    // 24 holes in one box: the record keeps the first 20.
    std::string full(49, '#'), holes;
    // Each "#." adds a one-pixel hole, and the closing '#' walls in the last one, giving 49
    // columns. That takes 7 bytes per row.
    for (int k = 0; k < 24; ++k) holes += "#.";
    holes += "#";
    Traced many;
    Trace({full, holes, full}, 7, many);
    ASSERT_EQ(many.nOuter, 1);
    ASSERT_EQ(many.nHoles, 24);
    ASSERT_EQ(KTContourBuild(0, &c, &n, many.outer, many.nOuter, 100, 100, many.holes, many.nHoles, 100, 100), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(c[0].holeCount, 20u);
    EXPECT_EQ(c[0].holesFilled, 20u);
    KTContoursFree(&c, n);
    KTFreeAll();
}

TEST(KTContour, ContoursTakeTheFirstHolesInsideTheirBoxInHoleOrder) {
    // Boxes and holes scattered over a wide page (a dithered photo makes
    // thousands of both), with clusters: boxes that overlap and nest, a box
    // that holds more than twenty holes, holes inside several boxes, holes
    // over the size limit, holes inside no box. Reference: every hole in
    // order, kept by each box whose box holds it until the box has twenty.
    std::vector<KTRegion> outer, holes;
    std::vector<int32_t> coords;   // one point per record: its corner
    // The records keep pointers into this vector, so it must never reallocate. At two values per
    // record the 402 boxes and 3030 holes use 6864 entries, well under the reserve; raise it when
    // adding more records.
    coords.reserve(20000);
    auto region = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
        KTRegion k{};
        k.iLeft = l, k.iTop = t, k.iRight = r, k.iBottom = b;
        k.iWidth = r - l + 1, k.iHeight = b - t + 1;
        k.iPointNumber = 1;
        coords.push_back(l);
        k.piX = &coords.back();
        coords.push_back(t);
        k.piY = &coords.back();
        return k;
    };
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        // Unsigned arithmetic wraps by definition and the seed is fixed, so every run gets the
        // same layout. The low eight bits are dropped because they repeat with short periods in a
        // generator of this kind.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int32_t>((seed >> 8) % n);
    };
    for (int i = 0; i < 400; ++i) {
        // Declarators are initialised left to right, which fixes the order of the draws. Moving
        // the next() calls into the argument list of region() would leave that order to the
        // compiler.
        const int32_t l = next(2000), t = next(1500), w = 2 + next(60), h = 2 + next(60);
        outer.push_back(region(l, t, l + w, t + h));
    }
    outer.push_back(region(100, 100, 400, 140));   // 30 holes below
    // Holes 6 to 17 of the row below, from 156..160 to 255..259, lie inside this box too, so one
    // hole must be able to belong to two contours.
    outer.push_back(region(150, 90, 260, 150));    // overlaps it, holds some of them
    for (int i = 0; i < 30; ++i) holes.push_back(region(102 + 9 * i, 110, 106 + 9 * i, 120));
    for (int i = 0; i < 3000; ++i) {
        // Every tenth hole can be up to 89 wide and so exceed the limit of 40. Corners are drawn
        // from a slightly larger area than those of the boxes, which leaves some holes outside all
        // of them.
        const int32_t l = next(2100), t = next(1600), w = next(i % 10 == 0 ? 90 : 12), h = next(12);
        holes.push_back(region(l, t, l + w, t + h));
    }
    const int32_t maxHole = 40;
    KTContour *c = nullptr;
    int32_t n = 0;
    ASSERT_EQ(KTContourBuild(0, &c, &n, outer.data(), static_cast<int32_t>(outer.size()), 400, 400, holes.data(),
                             static_cast<int32_t>(holes.size()), maxHole, maxHole),
              0);
    // The widest box spans 300, under the limit of 400, so none is dropped and c[i] can be
    // compared with outer[i] below.
    ASSERT_EQ(n, static_cast<int32_t>(outer.size()));
    int32_t withHoles = 0, full = 0;
    for (int32_t i = 0; i < n; ++i) {
        // The size limit applies to right minus left, not to iWidth, which is one more: a hole
        // from 10 to 50 spans exactly 40 and is still kept.
        std::vector<const KTRegion *> want;
        for (const KTRegion &h : holes)
            if (h.iRight - h.iLeft <= maxHole && h.iBottom - h.iTop <= maxHole && h.iLeft >= outer[i].iLeft &&
                h.iRight <= outer[i].iRight && h.iTop >= outer[i].iTop && h.iBottom <= outer[i].iBottom &&
                want.size() < static_cast<size_t>(KT_CONTOUR_HOLES))
                want.push_back(&h);
        // Asserted rather than expected, because the loop below indexes holes[] by the wanted
        // count.
        ASSERT_EQ(c[i].holeCount, want.size()) << "box " << i;
        ASSERT_EQ(c[i].holesFilled, want.size()) << "box " << i;
        for (size_t k = 0; k < want.size(); ++k) {
            const KTOutline &o = *c[i].holes[k];
            EXPECT_EQ(o.left, want[k]->iLeft) << "box " << i << " hole " << k;
            EXPECT_EQ(o.top, want[k]->iTop) << "box " << i << " hole " << k;
            EXPECT_EQ(o.right, want[k]->iRight) << "box " << i << " hole " << k;
            ASSERT_EQ(o.count, 1u);
            EXPECT_EQ(o.points[0].x, want[k]->iLeft);
        }
        withHoles += !want.empty();
        full += want.size() == static_cast<size_t>(KT_CONTOUR_HOLES);
    }
    // The fixture shows what it is meant to.
    EXPECT_GT(withHoles, 50);
    // The single full box is the wide one with the row of 30 holes. If a change to the layout
    // fills another box or leaves this one short, the limit of twenty is no longer tested as
    // intended.
    EXPECT_EQ(full, 1);
    KTContoursFree(&c, n);
    KTFreeAll();
}

TEST(KTContour, HistogramsOfGrayAndColourImages) {
    uint8_t px[6] = {1, 2, 3, 1, 5, 6};
    KTImage img;
    img.data = px;
    img.width = 2;
    img.height = 1;
    img.bpp = 24;
    uint32_t h0[256] = {}, h1[256] = {}, h2[256] = {};
    ASSERT_EQ(KTImageHistograms(&img, h0, 256, h1, 256, h2, 256), 0);
    EXPECT_EQ(h0[1], 2u);
    EXPECT_EQ(h1[5], 1u);
    EXPECT_EQ(h2[6], 1u);
    EXPECT_EQ(KTImageHistograms(&img, h0, 255, h1, 256, h2, 256), KT_BUFFERTOOSMALL);
    // The short table is refused before any counting, so the earlier total stands.
    EXPECT_EQ(h0[1], 2u);
    // Colour needs all three tables, while the 8-bit call below passes only the first.
    EXPECT_EQ(KTImageHistograms(&img, nullptr, 0, nullptr, 0, h2, 256), KT_PARAERROR);
    img.bpp = 8;
    img.width = 6;
    ASSERT_EQ(KTImageHistograms(&img, h0, 256, nullptr, 0, nullptr, 0), 0);
    // The same six bytes are now six gray pixels, of which two are 1: the 2 from the colour call
    // plus 2.
    EXPECT_EQ(h0[1], 4u);   // added to what it held
}

}  // namespace
