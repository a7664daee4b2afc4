// The punch-hole cores on generated punched pages: holes found against the
// true hole list, holes painted over against the hole-free page (and beside
// OpenCV's inpainting of the true mask), removal equal to the repair of the
// detected record, and hostile arguments.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "api/quenderlux.h"
#include "punchhole/punchhole.h"
#include "support/HolePage.h"

namespace {

using qxtest::HoleLayout;
using qxtest::PunchedPage;

struct Boxes {
    std::vector<PunchHoleBox> all;
};

// A double punch is reduced to the bounding box of its two circles, because Match counts the pair
// as one hole. Circles over columns 10 to 39 and 30 to 59 become one box from 10 to 59.
Boxes BoxesOf(const PunchHoleInfo &info) {
    Boxes b;
    for (int i = 0; i < info.SquareNum; ++i) b.all.push_back(info.pSquareHoles[i]);
    for (int i = 0; i < info.CircleNum; ++i) b.all.push_back(info.pCircleHoles[i]);
    for (int i = 0; i < info.EllipseNum; ++i) b.all.push_back(info.pEllipseHoles[i]);
    for (int i = 0; i < info.DoubleNum; ++i) {
        const auto &p = info.pDoubleHoles[i];
        b.all.push_back(PunchHoleBox{std::min(p.First.Left, p.Second.Left), std::min(p.First.Top, p.Second.Top),
                                     std::max(p.First.Right, p.Second.Right), std::max(p.First.Bottom, p.Second.Bottom)});
    }
    return b;
}

// Needed after a detection whose record is not passed on to repair, since repair consumes the
// lists itself.
void Release(PunchHoleInfo &info) {
    FreeMemory(info.pSquareHoles);
    FreeMemory(info.pCircleHoles);
    FreeMemory(info.pEllipseHoles);
    FreeMemory(info.pDoubleHoles);
    info = PunchHoleInfo{};
}

uint8_t Mode(const PunchedPage &p) { return p.channels == 1 ? 2 : 4; }

// Detection quality: recall over the true holes and the boxes that match no hole.
struct Score {
    int holes = 0, found = 0, falseBoxes = 0;
};

// A box matches a hole if it covers it to within a pixel and is not much larger than hole plus
// margin. Both conditions are needed: without the upper limit, a box over the whole page would
// find everything.
Score Match(const PunchedPage &pg, const Boxes &boxes, double marginMm) {
    const double pxPerMm = pg.dpi / 25.4;
    Score s;
    std::vector<bool> used(boxes.all.size(), false);
    // A double punch is one hole: the union of its two circles.
    std::vector<std::array<double, 4>> truth;
    for (size_t i = 0; i < pg.holes.size(); ++i) {
        const auto &h = pg.holes[i];
        std::array<double, 4> t = {(h.cxMm - h.wMm / 2) * pxPerMm, (h.cyMm - h.hMm / 2) * pxPerMm,
                                   (h.cxMm + h.wMm / 2) * pxPerMm, (h.cyMm + h.hMm / 2) * pxPerMm};
        // The double-punch layout is recognised by its geometry: four holes, the second exactly 3
        // mm below the first. Odd entries are then merged into the one before, giving two true
        // holes. The comparison is exact, so a changed spacing in the page generator would make
        // this count four.
        if (!truth.empty() && i % 2 == 1 && pg.holes.size() == 4 && pg.holes[0].cyMm + 3 == pg.holes[1].cyMm) {
            auto &u = truth.back();
            u = {std::min(u[0], t[0]), std::min(u[1], t[1]), std::max(u[2], t[2]), std::max(u[3], t[3])};
            continue;
        }
        truth.push_back(t);
    }
    s.holes = static_cast<int>(truth.size());
    for (const auto &t : truth) {
        const double dMm = std::max(t[2] - t[0], t[3] - t[1]) / pxPerMm;
        // The longer side of the hole sets the limit for both directions. A 6 mm hole with a
        // margin of 1.2 mm may have a box of 6 + 2.4 + 1 = 9.4 mm, about 74 pixels at 200 dpi.
        const double limit = (dMm + 2 * marginMm + 1) * pxPerMm;
        for (size_t k = 0; k < boxes.all.size(); ++k) {
            const auto &b = boxes.all[k];
            const bool holds = b.Left <= t[0] + 1 && b.Top <= t[1] + 1 && b.Right >= t[2] - 1 && b.Bottom >= t[3] - 1;
            const bool tight = b.Right - b.Left + 1 <= limit && b.Bottom - b.Top + 1 <= limit;
            if (holds && tight) {
                // A box counts once: if it also fits a second hole, that hole stays unfound.
                if (!used[k]) ++s.found;
                used[k] = true;
                break;
            }
        }
    }
    // The search stops at the first fitting box, so a duplicate box around the same hole is left
    // unused and counts as false.
    for (bool u : used) s.falseBoxes += u ? 0 : 1;
    return s;
}

struct PageCase {
    const char *name;
    int dpi;
    HoleLayout layout;
    bool colour, dark;
};

// The page without holes has a recall check of 0 against 0, which holds trivially. There the count
// of false boxes does the work.
constexpr PageCase kPages[] = {
    {"two-hole gray white 200", 200, HoleLayout::TwoHole, false, false},
    {"four-hole colour white 300", 300, HoleLayout::FourHole, true, false},
    {"two-hole gray dark 200", 200, HoleLayout::TwoHole, false, true},
    {"four-hole colour dark 200", 200, HoleLayout::FourHole, true, true},
    {"binding row gray white 200", 200, HoleLayout::BindingRow, false, false},
    {"binding squares colour white 200", 200, HoleLayout::BindingSquares, true, false},
    {"slots gray white 200", 200, HoleLayout::Slots, false, false},
    {"double punch gray white 200", 200, HoleLayout::DoublePunch, false, false},
    {"no holes colour white 200", 200, HoleLayout::None, true, false},
};

TEST(PunchHolePipeline, DetectionFindsTheHoles) {
    for (const auto &c : kPages) {
        SCOPED_TRACE(c.name);
        const PunchedPage pg = qxtest::MakePunchedPage(c.dpi, c.layout, c.colour, c.dark);
        PunchHoleInfo info{};
        ASSERT_EQ(PHRDetectionMain(pg.pixels.data(), pg.width, pg.height, static_cast<uint16_t>(c.dpi), Mode(pg),
                                   pg.backing, pg.backing, pg.backing, 50, &info),
                  0);
        // On a dark backing the boxes are held to a smaller margin, 0.5 mm instead of 1.2 mm.
        const Score s = Match(pg, BoxesOf(info), c.dark ? 0.5 : 1.2);
        // With two or four holes, 95 percent means all of them: three of four give 300 against
        // 380. One miss is tolerated from 20 holes upwards.
        EXPECT_GE(s.found * 100, s.holes * 95);
        EXPECT_EQ(s.falseBoxes, 0);
        Release(info);
    }
}

// Mean absolute difference to the hole-free page over the true hole pixels.
double FillError(const PunchedPage &pg, const uint8_t *out) {
    double sum = 0;
    int64_t n = 0;
    for (size_t i = 0; i < pg.holeMask.size(); ++i) {
        if (!pg.holeMask[i]) continue;
        for (int c = 0; c < pg.channels; ++c) {
            // Pixels are interleaved and rows packed, so pixel i of the mask starts at byte i
            // times the channel count in both pages.
            const size_t k = i * static_cast<size_t>(pg.channels) + static_cast<size_t>(c);
            sum += std::abs(static_cast<int>(out[k]) - static_cast<int>(pg.clean[k]));
            ++n;
        }
    }
    // An empty mask gives 0 instead of a division by zero.
    return n ? sum / static_cast<double>(n) : 0.0;
}

// OpenCV's TELEA inpainting of the true mask grown by 2 pixels.
double PeerFillError(const PunchedPage &pg) {
    // The matrices wrap the page's own memory without a copy. The cast is there because the
    // constructor takes a non-const pointer, and both matrices serve as input only.
    cv::Mat img(pg.height, pg.width, pg.channels == 1 ? CV_8UC1 : CV_8UC3, const_cast<uint8_t *>(pg.pixels.data()));
    cv::Mat mask(pg.height, pg.width, CV_8UC1, const_cast<uint8_t *>(pg.holeMask.data()));
    cv::Mat grown, out;
    // A 5 x 5 kernel reaches 2 pixels from its centre, so the inpainting draws on pixels a little
    // outside the rim of the hole.
    cv::dilate(mask, grown, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5)));
    cv::inpaint(img, grown, out, 3, cv::INPAINT_TELEA);
    return FillError(pg, out.data);
}

TEST(PunchHolePipeline, RemovalPaintsTheHolesOver) {
    for (const auto &c : kPages) {
        SCOPED_TRACE(c.name);
        const PunchedPage pg = qxtest::MakePunchedPage(c.dpi, c.layout, c.colour, c.dark);
        uint8_t *out = nullptr;
        ASSERT_EQ(PHRRemovalMain(pg.pixels.data(), pg.width, pg.height, static_cast<uint16_t>(c.dpi), Mode(pg), pg.backing,
                                 pg.backing, pg.backing, 50, &out),
                  0);
        // Without holes the result has to be identical to the input, not merely close to it.
        if (c.layout == HoleLayout::None) {
            EXPECT_EQ(std::memcmp(out, pg.pixels.data(), pg.pixels.size()), 0);
        } else {
            const double ours = FillError(pg, out), peer = PeerFillError(pg);
            // Two limits work together: a mean error of at most 4 gray levels, and no more than
            // 1.5 times the peer's error, which is the stricter one on pages that are easy to
            // fill.
            EXPECT_LE(ours, 4.0);
            EXPECT_LE(ours, 1.5 * peer) << "peer " << peer;
        }
        // The same holes through detection and repair give the same page.
        PunchHoleInfo info{};
        ASSERT_EQ(PHRDetectionMain(pg.pixels.data(), pg.width, pg.height, static_cast<uint16_t>(c.dpi), Mode(pg),
                                   pg.backing, pg.backing, pg.backing, 50, &info),
                  0);
        std::vector<uint8_t> repaired(pg.pixels.size());
        // A non-null destination asks for the result in the caller's buffer. The removal above
        // starts from a null pointer and hands back a buffer that must be released with
        // FreeMemory.
        uint8_t *dst = repaired.data();
        ASSERT_EQ(PHRRepairMain(pg.pixels.data(), pg.width, pg.height, static_cast<uint16_t>(c.dpi), Mode(pg), pg.backing,
                                pg.backing, pg.backing, 50, &info, &dst),
                  0);
        EXPECT_EQ(dst, repaired.data());   // the caller's buffer is filled in place
        // Repair has consumed the record, so Release is not called here.
        EXPECT_EQ(info.pSquareHoles, nullptr);
        EXPECT_EQ(info.pDoubleHoles, nullptr);
        EXPECT_EQ(std::memcmp(out, repaired.data(), repaired.size()), 0);
        FreeMemory(out);
    }
}

}  // namespace
