// Document type: the detection resolutions, card-size pages, the colour-class
// decision, the border-band photo test, and the DocumentType export.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "api/quenderlux.h"
#include "background/background.h"
#include "core/Public.h"
#include "recognition/DTDocumentTypeLib.h"
#include "recognition/RCGLib.h"

namespace {

// The two resolutions are in-out arguments and the return value tells whether the page counts as
// small. The expected numbers follow steps of a quarter: A3 at 300 dpi is 11.7 inches wide, and
// two steps up give 468.75, rounded to 469, or 7.5 inches. The 5 x 7 photo goes one step down, 300
// * 0.75 = 225. The tiny page goes 100, 75, 56, where a further step would fall below 50. At
// resolution 1 a step to 1.25 rounds back to 1, so the search has to end without progress.
TEST(DocumentTypeResolution, SteppedTowardsSixToEightInches) {
    struct Case {
        const char *what;
        int64_t w, h, res, x, y;
        bool small;
    } cases[] = {
        {"A4 at 300 dpi keeps its resolution", 2480, 3508, 300, 300, 300, false},
        {"A3 at 300 dpi is told 469 dpi", 3508, 4961, 300, 469, 469, false},
        {"a 5 x 7 inch photo is told 225 dpi", 1500, 2100, 300, 225, 225, true},
        {"a tiny page stops above 50 dpi", 200, 200, 100, 56, 56, true},
        {"resolution 1 on a large page ends", 100000, 100000, 1, 1, 1, false},
    };
    for (const auto &c : cases) {
        // Fresh copies are needed because the call overwrites both values; the table keeps the
        // starting resolution.
        int64_t x = c.res, y = c.res;
        EXPECT_EQ(dtPlanDetectionResolution(c.w, c.h, x, y), c.small) << c.what;
        EXPECT_EQ(x, c.x) << c.what;
        EXPECT_EQ(y, c.y) << c.what;
    }
}

// The ratio is the colour's share of the page in percent. Neutral entries keep the default 100 for
// the last argument, while the chromatic entries below pass values away from it. Fields not set
// here stay zero.
BGPColorEntry Colour(uint8_t r, uint8_t g, uint8_t b, int64_t ratio, int64_t c1c2 = 100) {
    BGPColorEntry e{};
    e.RGB[0] = r, e.RGB[1] = g, e.RGB[2] = b;
    e.lRegionSizeRatio = ratio;
    e.lC1C2Ratio = c1c2;
    return e;
}

// Expected classes are 1 for text, 2 for photo, 3 for mixed and 0 when no rule applies. The first
// two cases both hold 70 % dark neutral colours and differ in the black share, 18 + 17 = 35
// against 10 + 10 = 20. The two chromatic cases use the same list, 3 * 6 = 18 %, so the small-page
// flag alone turns the result from 2 to 0.
TEST(DocumentTypeDecision, ColourClassRules) {
    struct Case {
        const char *what;
        std::vector<BGPColorEntry> colours;
        bool small;
        int64_t type;
    } cases[] = {
        {"four dark neutral colours, 70 % with 35 % black: text",
         {Colour(80, 80, 80, 18), Colour(85, 85, 85, 17), Colour(40, 40, 40, 18), Colour(30, 30, 30, 17),
          Colour(250, 250, 250, 30)},
         false, 1},
        {"the same with 20 % black: no rule applies",
         {Colour(80, 80, 80, 25), Colour(85, 85, 85, 25), Colour(40, 40, 40, 10), Colour(30, 30, 30, 10),
          Colour(250, 250, 250, 30)},
         false, 0},
        {"mostly black: mixed", {Colour(20, 20, 20, 65), Colour(250, 250, 250, 35)}, false, 3},
        {"small page, three chromatic colours over 15 %",
         {Colour(200, 40, 40, 6, 150), Colour(40, 200, 40, 6, 60), Colour(40, 40, 200, 6, 130),
          Colour(250, 250, 250, 82)},
         true, 2},
        {"large page needs six chromatic colours for a photo",
         {Colour(200, 40, 40, 6, 150), Colour(40, 200, 40, 6, 60), Colour(40, 40, 200, 6, 130),
          Colour(250, 250, 250, 82)},
         false, 0},
        {"many mid tones: photo",
         {Colour(120, 120, 120, 10), Colour(140, 140, 140, 10), Colour(160, 160, 160, 10), Colour(130, 130, 130, 10),
          Colour(150, 150, 150, 10), Colour(250, 250, 250, 50)},
         false, 2},
    };
    for (const auto &c : cases) {
        int32_t photo = -1, mixed = -1;
        EXPECT_EQ(dtDecideByColours(c.colours.data(), static_cast<int64_t>(c.colours.size()), c.small, &photo, &mixed),
                  c.type)
            << c.what;
    }
}

// At 200 dpi the page measures 700 / 200 = 3.5 by 400 / 200 = 2 inches. A 24-bit row needs 700 * 3
// = 2100 bytes, so a stride of 2099 is one byte short and is refused.
TEST(DocumentType, CardSizeAndArguments) {
    std::vector<uint8_t> page(static_cast<size_t>(700) * 3 * 400, 240);
    struct Case {
        const char *what;
        const uint8_t *src;
        int64_t bits, seq, w, h, stride, res;
        int32_t msg;
        int64_t status, type;
    } cases[] = {
        {"3.5 x 2 inch card", page.data(), 24, 1, 700, 400, 2100, 200, 0, 0, QXDTType_Card},
        {"resolutions 0 are 200", page.data(), 24, 1, 700, 400, 2100, 0, 0, 0, QXDTType_Card},
        {"null page", nullptr, 24, 1, 700, 400, 2100, 200, ERR_BADVALUE, QS_BADPOINTER, 0},
        {"16 bits", page.data(), 16, 1, 700, 400, 2100, 200, ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, 0},
        {"sequence 6", page.data(), 24, 6, 700, 400, 2100, 200, ERR_NOTSUPPORT, QS_MODEUNSUPPORTED, 0},
        {"short stride", page.data(), 24, 1, 700, 400, 2099, 200, ERR_BADVALUE, QS_ILLEGALDATA, 0},
    };
    for (const auto &c : cases) {
        // Both outputs start at 9, a value no case expects, so a zero afterwards proves that the
        // call wrote it. Refused calls must also clear the type.
        int64_t type = 9, status = 9;
        EXPECT_EQ(dtDTDocumentType(c.src, c.bits, c.seq, c.w, c.h, c.stride, c.res, c.res, &type, &status), c.msg)
            << c.what;
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(type, c.type) << c.what;
    }
    // Without a status pointer the call is refused, yet the type is still reset to 0.
    int64_t type = 9;
    EXPECT_EQ(dtDTDocumentType(page.data(), 24, 1, 700, 400, 2100, 200, 200, &type, nullptr), ERR_BADVALUE);
    EXPECT_EQ(type, 0);
}

// A gray page with a border band of the given levels (cycled), paper inside.
std::vector<uint8_t> BorderPage(int w, int h, int band, std::vector<uint8_t> levels) {
    std::vector<uint8_t> p(static_cast<size_t>(w) * h, 250);
    // This counter advances on border pixels alone, so the levels share the band evenly. A 900 x
    // 1200 page with a band of 30 has 122400 border pixels, which gives 3825 to each of 32 levels.
    size_t k = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (y < band || y >= h - band || x < band || x >= w - band)
                p[static_cast<size_t>(y) * w + x] = levels[k++ % levels.size()];
    return p;
}

// The 60 x 60 page is entirely band and entirely black, yet type 0 is expected: at 0.2 inches it
// is too small to be checked. The 900 x 1200 pages measure 3 x 4 inches and differ only in their
// border levels, so the result depends on the band and not on the paper inside.
TEST(DocumentTypeBorder, PhotoFromTheBorderBand) {
    std::vector<uint8_t> spread;
    // The levels run 0, 8, ... 248, which makes 32 tones.
    for (int i = 0; i < 256; i += 8) spread.push_back(static_cast<uint8_t>(i));
    struct Case {
        const char *what;
        std::vector<uint8_t> page;
        int w, h;
        int64_t type;
    } cases[] = {
        {"60 x 60 at 300 dpi is not checked", BorderPage(60, 60, 30, {0}), 60, 60, 0},
        {"uniform white border", BorderPage(900, 1200, 30, {250}), 900, 1200, 0},
        {"tones spread across the border", BorderPage(900, 1200, 30, spread), 900, 1200, 2},
        {"a dark border at level 40", BorderPage(900, 1200, 30, {40}), 900, 1200, 2},
    };
    for (const auto &c : cases) {
        int64_t type = 9, status = 9;
        EXPECT_EQ(dtDTDocumentType_Tranquell(c.page.data(), 8, 0, c.w, c.h, c.w, 300, 300, 68, &type, &status), 0)
            << c.what;
        EXPECT_EQ(type, c.type) << c.what;
        EXPECT_EQ(status, 0) << c.what;
    }
    // This page passed above with 68; with 256 in that argument it is refused, so the error comes
    // from the argument and not from the pixels.
    const auto page = BorderPage(900, 1200, 30, {250});
    int64_t type = 9, status = 9;
    EXPECT_EQ(dtDTDocumentType_Tranquell(page.data(), 8, 0, 900, 1200, 900, 300, 300, 256, &type, &status),
              ERR_BADVALUE);
    EXPECT_EQ(status, QS_ILLEGALDATA);
    int32_t photo = 5;
    // The status still holds QS_ILLEGALDATA from the previous call, so QS_BADPOINTER shows that
    // this call set it.
    EXPECT_EQ(dtCheckPhoto(nullptr, 256, 0, 68, &photo, &status), ERR_BADVALUE);
    EXPECT_EQ(status, QS_BADPOINTER);
}

NIDATA Record(int w, int h, int bits, uint8_t mode, int dpi) {
    NIDATA ni{};
    ni.InImage.ScanMode = mode;
    ni.InImage.BitsPerPixel = static_cast<uint8_t>(bits);
    ni.InImage.Pixel = static_cast<uint32_t>(w);
    ni.InImage.Line = static_cast<uint32_t>(h);
    // Rows are rounded up to whole bytes with no further padding: 700 pixels take 2100 bytes at 24
    // bits and 88 at 1 bit.
    ni.InImage.BytesPerLine = static_cast<uint32_t>((w * bits + 7) / 8);
    ni.InImage.XRes = ni.InImage.YRes = static_cast<uint16_t>(dpi);
    return ni;
}

// The export reports the document class through the status while returning 0, so a card gives
// QS_DOCTYPE_MIXED. A null page has its own error code here, unlike the ERR_BADVALUE of
// dtDTDocumentType.
TEST(DocumentTypeExport, StatusCodes) {
    std::vector<uint8_t> page(static_cast<size_t>(700) * 3 * 400, 240);
    struct Case {
        const char *what;
        NIDATA ni;
        bool src;
        int64_t msg, status;
    } cases[] = {
        {"a card is mixed", Record(700, 400, 24, QX_MODE_RGB, 200), true, 0, QS_DOCTYPE_MIXED},
        {"no page", Record(700, 400, 24, QX_MODE_RGB, 200), false, ERR_ILLEGALINPUTBUFFER, QS_ILLEGALINPUTBUFFER},
        {"1-bit mode", Record(700, 400, 1, QX_MODE_BW, 200), true, ERR_BADVALUE, QS_MODEUNSUPPORTED},
    };
    for (auto &c : cases) {
        int64_t status = 9;
        EXPECT_EQ(DocumentType(c.src ? page.data() : nullptr, nullptr, &c.ni, nullptr, &status), c.msg) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
    }
    NIDATA ni = Record(700, 400, 24, QX_MODE_RGB, 200);
    // The two margins add up to 400 + 300 = 700, the full width, which leaves nothing to classify.
    // This counts as success with status 0, not as an error.
    ni.OutImage.Edge.Left = 400;
    ni.OutImage.Edge.Right = 300;
    int64_t status = 9;
    EXPECT_EQ(DocumentType(page.data(), nullptr, &ni, nullptr, &status), 0) << "margins cover the page";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(DocumentType(page.data(), nullptr, nullptr, nullptr, &status), ERR_BADVALUE);
    EXPECT_EQ(status, QS_BADPOINTER);
}

}  // namespace
