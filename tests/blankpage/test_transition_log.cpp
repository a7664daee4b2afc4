// The detail lines of the older pipeline's transition tests as a caller's
// log shows them: the edge regions name their start column in pixels (gray)
// or in bytes (colour), the quadrants log their results, and each test ends
// with its result line.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "blankpage/BPLib.h"
#include "support/debug_scope.h"

namespace {

struct Outcome {
    int result = -1;
    std::string log;
};

// Paper of 235 on a page of w x h pixels, with a dark bar across the bottom
// band's left half when `content`.
Outcome Transition(bool colour, bool content) {
    const int64_t w = 600, h = 800, bpp = colour ? 3 : 1;
    std::vector<uint8_t> page(static_cast<size_t>(w * h * bpp), 235);
    if (content)
        for (int64_t y = 720; y < 760; ++y)
            for (int64_t x = 40; x < 280; ++x)
                if ((x / 6) % 2 == 0)
                    for (int64_t k = 0; k < bpp; ++k) page[static_cast<size_t>((y * w + x) * bpp + k)] = 20;
    const BPOlderRefs refs = bpOlderRefs(200);
    bpBounds = {0, h - 1, 0, w - 1};
    Outcome r;
    qxtest::DebugScope debug(colour ? "bp_color_log" : "bp_gray_log", 9);
    r.result = colour ? color(page.data(), w, h, 200, 24, 0.5, 1.0, refs.no_check, refs.h_ref, refs.w_ref, refs.area,
                              0.01)
                      : gray(page.data(), w, h, 200, 8, 0.5, 1.0, refs.no_check, refs.h_ref, refs.w_ref, refs.area,
                             0.01);
    r.log = debug.log();
    return r;
}

bool Has(const std::string &log, const std::string &text) { return log.find(text) != std::string::npos; }

TEST(TransitionLog, RegionsQuadrantsAndResultLines) {
    struct Case {
        const char *what;
        bool colour, content;
        int result;
        std::vector<std::string> lines, never;
    } cases[] = {
        {"blank gray page", false, false, 1,
         {"] base_left: j_str=", "] base_right: j_end=", "] top_left: j_str=", "] top_right: j_end=",
          "] 4Q : iTransitionReturn=1\n", "] 1Q : iTransitionReturn=1\n", "GrayCountTransitionNumber out(Blank page)\n",
          "] Gray result is blank page.\n", "                    width=600\n"},
         {"j_str_byte", "(R):"}},
        {"blank colour page", true, false, 1,
         {"] base_left: j_str_byte=", "] base_right: j_end_byte=", "] top_left: j_str_byte=",
          "] top_right: j_end_byte=", "] 4Q : iTransitionReturn=1\n", "] Color result is blank page.\n"},
         {"] base_left: j_str=", "(R):"}},
        {"gray page with a bar in the base band", false, true, 0,
         {"] base_left(R): j_str=", "] gray out(false)\n"},
         {"iTransitionReturn", "result is blank page"}},
        {"colour page with a bar in the base band", true, true, 0,
         {"] base_left(R): j_str_byte=", "] color out(false)\n"},
         {"iTransitionReturn", "result is blank page"}},
    };
    for (const Case &c : cases) {
        const Outcome r = Transition(c.colour, c.content);
        EXPECT_EQ(r.result, c.result) << c.what;
        for (const std::string &l : c.lines) EXPECT_TRUE(Has(r.log, l)) << c.what << ": " << l;
        for (const std::string &l : c.never) EXPECT_FALSE(Has(r.log, l)) << c.what << ": " << l;
    }
}

}  // namespace
