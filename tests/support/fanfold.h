// Fan-fold (continuous, tractor-feed) form paper on a dark backing, for the
// continuous-form-paper tests: paper of a given width and page length,
// tractor holes along both margins at a regular pitch (first hole half a
// pitch below each perforation), text lines inside each page, optional
// perforation dots, quiet pages and missing holes, and an optional skew.
// Returns the true perforation rows. Deterministic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace qxtest {

struct FanFoldSpec {
    int xres = 200, yres = 200;
    int channels = 1;               // 1 gray, 3 RGB
    double paperWidthIn = 4.0;
    double pageLengthIn = 5.5;
    int pages = 3;
    int holesPerPage = 11;          // pitch = page length / holes per page
    double holeDiameterIn = 5.0 / 32.0;
    double holeInsetIn = 0.25;      // hole centre from the paper edge
    bool holes = true;
    bool text = true;
    bool perforation = false;       // light dots along each perforation row
    std::vector<std::pair<int, int>> missingHoles;   // (page, hole index) left unpunched
    double backingLeftIn = 0.4, backingRightIn = 0.4;
    double backingTopIn = 0.5, backingBottomIn = 0.6;
    double skewDeg = 0.0;           // paper turned about its centre
    double lastPageExtraIn = 0.0;   // the paper runs on this far past its last full page
    uint8_t backing = 20;
    uint8_t paper = 232;
    uint8_t ink = 50;
    uint8_t paperRgb[3] = {235, 228, 210};   // colour pages: paper colour
    unsigned seed = 1;
};

struct FanFold {
    int width = 0, height = 0, channels = 1;
    std::vector<uint8_t> pixels;    // rows of width * channels bytes
    int paperTop = 0, paperBottom = 0;   // rows [paperTop, paperBottom) of paper
    int paperLeft = 0, paperRight = 0;   // columns [paperLeft, paperRight)
    std::vector<int> cutRows;       // perforation rows between pages (pages - 1 of them)
    const uint8_t *row(int y) const { return pixels.data() + static_cast<size_t>(y) * width * channels; }
};

FanFold MakeFanFold(const FanFoldSpec &spec);

}  // namespace qxtest
