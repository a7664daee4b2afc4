// Contour-position recognition of a region: the digit-2 outline upright and
// turned, deferred MICR votes against the threshold, the early stop, the
// candidates that are skipped (too many points, too flat, one point, none),
// and capital and digit matches on components shorter than the line's
// capitals.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "core/Public.h"
#include "orientation/AOLib.h"

namespace {

const int32_t k2x[20] = {38, 66, 93, 90, 66, 38, 37, 65, 93, 89, 61, 33, 5, 9, 36, 64, 76, 50, 23, 2};
const int32_t k2y[20] = {0, 1, 15, 42, 60, 77, 87, 87, 87, 99, 99, 99, 99, 80, 62, 46, 21, 10, 19, 25};
const int32_t k1x[20] = {4, 24, 44, 50, 50, 55, 75, 95, 99, 99, 81, 61, 41, 21, 2, 0, 1, 20, 24, 19};
const int32_t k1y[20] = {0, 0, 0, 16, 36, 53, 54, 56, 74, 94, 99, 99, 99, 99, 97, 78, 59, 53, 35, 18};

const int32_t kCx[20] = {49, 74, 95, 83, 62, 37, 18, 14, 24, 45, 70, 89, 91, 69, 44, 20, 4, 0, 6, 25};
const int32_t kCy[20] = {0, 3, 17, 24, 11, 13, 29, 54, 77, 88, 86, 69, 85, 97, 98, 91, 71, 47, 23, 6};
const int32_t kLx[20] = {1, 16, 16, 16, 16, 16, 29, 49, 68, 88, 97, 77, 57, 38, 18, 0, 0, 0, 0, 0};
const int32_t kLy[20] = {0, 5, 24, 44, 64, 83, 93, 93, 93, 93, 99, 99, 99, 99, 99, 97, 78, 58, 38, 19};

std::vector<QXPoint> Scaled(const int32_t *x, const int32_t *y, bool turned) {
    std::vector<QXPoint> p;
    for (int i = 0; i < 20; ++i)
        p.push_back(turned ? QXPoint{297 - 3 * x[i], 297 - 3 * y[i]} : QXPoint{3 * x[i], 3 * y[i]});
    return p;
}

struct Region {
    std::vector<std::vector<QXPoint>> outlines;
    std::vector<AOComponent> comps;
    std::vector<AOCharCandidate> cands;
    std::vector<int32_t> traceX = std::vector<int32_t>(AO_TRACE_CAPACITY), traceY = traceX;
    std::vector<int32_t> turnX = std::vector<int32_t>(AO_MAX_CANDIDATE_POINTS), turnY = turnX;
    int32_t votes[360] = {};

    void Add(std::vector<QXPoint> pts, int32_t holes = 0) { outlines.push_back(std::move(pts)), holesOf.push_back(holes); }
    std::vector<int32_t> holesOf;
    int32_t Run(int32_t angle, int32_t threshold, bool capitalHeight = true) {
        comps.clear();
        cands.clear();
        for (auto &o : outlines) comps.push_back(AOComponent{o.data(), static_cast<int32_t>(o.size())});
        for (size_t i = 0; i < comps.size(); ++i) cands.push_back(AOCharCandidate{&comps[i], 0, holesOf[i], {}});
        const int32_t up = (360 - angle) % 360, down = (up + 180) % 360;
        AOContourTemplate *t = AOTemplateCache(0);
        return AORecognizeContourPositions(angle, up, down, (up + 270) % 360, (up + 90) % 360, cands.data(),
                                           static_cast<int32_t>(cands.size()), threshold, traceX.data(), traceY.data(),
                                           turnX.data(), turnY.data(), t, votes, capitalHeight);
    }
};

TEST(ContourPositions, DigitTwoUprightAndTurned) {
    Region up;
    up.Add(Scaled(k2x, k2y, false));
    EXPECT_EQ(up.Run(0, 60), 0);
    EXPECT_EQ(up.votes[0], 15);
    EXPECT_EQ(up.votes[180], 0);
    Region down;
    down.Add(Scaled(k2x, k2y, true));
    EXPECT_EQ(down.Run(0, 60), 0);
    EXPECT_EQ(down.votes[180], 15);
    EXPECT_EQ(down.votes[0], 0);
    // The same page turned by 90 degrees, with the region's angle 90: upright is vote 270.
    Region side;
    std::vector<QXPoint> turned;
    for (const QXPoint &p : Scaled(k2x, k2y, false)) turned.push_back(QXPoint{400 - p.y, p.x});
    side.Add(turned);
    EXPECT_EQ(side.Run(90, 60), 0);
    EXPECT_EQ(side.votes[270] + side.votes[90], 15);
}

TEST(ContourPositions, ThresholdStopsTheRegion) {
    Region r;
    for (int i = 0; i < 3; ++i) r.Add(Scaled(k2x, k2y, false));
    EXPECT_EQ(r.Run(0, 20), 0);
    EXPECT_EQ(r.votes[0], 30);   // stopped after the second match
    Region all;
    for (int i = 0; i < 3; ++i) all.Add(Scaled(k2x, k2y, false));
    EXPECT_EQ(all.Run(0, 60), 0);
    EXPECT_EQ(all.votes[0], 45);
}

TEST(ContourPositions, DeferredMicrVotesTogether) {
    struct Case {
        int copies;
        int32_t threshold;
        int32_t result, votes;
    } cases[] = {{3, 0, 1, 0}, {4, 39, 0, 40}, {4, 40, 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.copies * 100 + c.threshold);
        Region r;
        for (int i = 0; i < c.copies; ++i) r.Add(Scaled(k1x, k1y, false));
        EXPECT_EQ(r.Run(0, c.threshold), c.result);
        EXPECT_EQ(r.votes[0], c.votes);
    }
}

TEST(ContourPositions, SkippedCandidates) {
    Region none;
    EXPECT_EQ(none.Run(0, 60), 1);
    // 1001 points: skipped; 1000: measured (a circle without rules that match).
    auto ring = [](int n) {
        std::vector<QXPoint> p;
        for (int i = 0; i < n; ++i)
            p.push_back(QXPoint{static_cast<int32_t>(500 + 400 * std::cos(2 * M_PI * i / n)),
                                static_cast<int32_t>(500 + 400 * std::sin(2 * M_PI * i / n))});
        return p;
    };
    Region big;
    big.Add(ring(1001));
    EXPECT_EQ(big.Run(0, 60), 1);
    Region ok;
    ok.Add(ring(1000));
    EXPECT_EQ(ok.Run(0, 60), 1);
    // Too flat, one row, one point, no points: nothing votes, nothing breaks.
    Region odd;
    odd.Add({{0, 0}, {30, 0}, {30, 9}, {0, 9}});
    odd.Add({{0, 5}, {10, 5}, {20, 5}});
    odd.Add({{7, 7}});
    odd.Add({});
    EXPECT_EQ(odd.Run(0, 60), 1);
    for (int32_t v : odd.votes) EXPECT_EQ(v, 0);
    // A digit 2 with three holes has no rules.
    Region holes;
    holes.Add(Scaled(k2x, k2y, false), 3);
    EXPECT_EQ(holes.Run(0, 60), 1);
}

// A capital or digit outline on a component of x-height is another
// letter's (a small letter turned by a half traces an L or a 5): it votes
// only at about the height of the line's tall letters (four fifths of the
// tallest tenth), except for the capitals drawn like their small letters.
TEST(ContourPositions, CapitalsAndDigitsCountOnlyAtCapitalHeight) {
    struct Case {
        const int32_t *x, *y;
        bool turned;
        int32_t tall;  // height of nine taller components beside it (0: none)
        int32_t upVotes, downVotes;
        bool rule = true;  // the "capitals at their height" rule on
    } cases[] = {
        {k2x, k2y, false, 0, 15, 0},    // a digit 2, 297 high, alone
        {k2x, k2y, false, 371, 15, 0},  // 297 is four fifths of 371
        {k2x, k2y, false, 372, 0, 0},   // and less than four fifths of 372
        {k2x, k2y, true, 600, 0, 0},    // turned, beside letters twice as tall
        {kLx, kLy, false, 0, 5, 0},     // a capital L
        {kLx, kLy, true, 0, 0, 5},     {kLx, kLy, true, 450, 0, 0},
        {kCx, kCy, false, 450, 15, 0},                                       // a C is also a small c
        {kCx, kCy, true, 600, 0, 15},  {k2x, k2y, true, 600, 0, 15, false},  // the rule off
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "outline "
                                        << (c.x == k2x   ? "2"
                                            : c.x == kLx ? "L"
                                                         : "C")
                                        << " turned " << c.turned << " beside " << c.tall << " rule " << c.rule);
        Region r;
        r.Add(Scaled(c.x, c.y, c.turned));
        // Upright bars, too narrow to be measured, that stand for the
        // line's taller letters.
        for (int i = 0; c.tall > 0 && i < 9; ++i) r.Add({{0, 0}, {20, 0}, {20, c.tall}, {0, c.tall}});
        r.Run(0, 60, c.rule);
        EXPECT_EQ(r.votes[0], c.upVotes);
        EXPECT_EQ(r.votes[180], c.downVotes);
    }
}

TEST(ContourPositions, RegionRecogniserReportsTheWinningReading) {
    struct Case {
        bool turned;
        int copies;
        int32_t found, angle;
    } cases[] = {{false, 5, 1, 0}, {true, 5, 1, 180}, {false, 4, 0, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.copies * 10 + c.turned);
        Region r;
        for (int i = 0; i < c.copies; ++i) r.Add(Scaled(k2x, k2y, c.turned));
        r.Run(0, 10000000);   // builds the candidate records; votes nothing past the threshold
        int32_t votes[360] = {};
        int32_t angle = -1;
        EXPECT_EQ(AORecognizeRegion(0, r.cands.data(), static_cast<int32_t>(r.cands.size()), nullptr, 0, 60,
                                    r.traceX.data(), r.traceY.data(), r.turnX.data(), r.turnY.data(),
                                    AOTemplateCache(0), votes, &angle),
                  c.found);
        EXPECT_EQ(angle, c.angle);
    }
    int32_t votes[360] = {}, angle = -1;
    EXPECT_EQ(AORecognizeRegion(-1, nullptr, 0, nullptr, 0, 60, nullptr, nullptr, nullptr, nullptr, nullptr, votes,
                                &angle),
              0);
}

}  // namespace
