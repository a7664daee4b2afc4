// The FormLinesRemoval export: line types and lengths as the record gives
// them, the sizes it writes, its refusals, dumps only at a debug level
// other than 0, numbered per page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "quenderlux.h"
#include "support/ExactRegion.h"
#include "support/debug_scope.h"
#include "support/support.h"

namespace {

qxtest::Page RulePage() {
    qxtest::Page p = qxtest::MakePage(400, 200, 1, 0xFF);
    for (int y = 100; y <= 102; ++y)
        for (int x = 20; x < 380; ++x) p.row(y)[x / 8] = static_cast<uint8_t>(p.row(y)[x / 8] & ~(0x80 >> (x % 8)));
    return p;
}

int InkOf(const uint8_t *b, int stride, int w, int h) {
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) n += !(b[y * stride + x / 8] & (0x80 >> (x % 8)));
    return n;
}

TEST(FLRExport, RemovesTheLinesAskedFor) {
    struct Case {
        const char *what;
        uint8_t type;
        int16_t length;
        int ink;
    } cases[] = {
        {"form lines", 1, -1, 0},
        {"horizontal lines", 2, -1, 0},
        {"vertical lines keep a horizontal rule", 3, -1, 1080},
        {"a longer minimum keeps the rule", 1, 400, 1080},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        qxtest::Page p = RulePage();
        NIDATA ni = qxtest::MakeNidata(p, 300);
        ni.OutImage.LineTypeBeRemoved = c.type;
        ni.OutImage.LinePixelLengthIn300dpi = c.length;
        unsigned char *out = nullptr;
        int64_t status = 1;
        ASSERT_EQ(FormLinesRemoval(p.data.data(), &out, &ni, nullptr, &status), 0);
        EXPECT_EQ(status, 0);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(static_cast<uint32_t>(ni.OutImage.ImageWidth), 400u);
        EXPECT_EQ(static_cast<uint32_t>(ni.OutImage.ImageHeight), 200u);
        EXPECT_EQ(static_cast<int>(ni.OutImage.BW.BytesPerLine), p.stride);
        EXPECT_EQ(InkOf(out, p.stride, 400, 200), c.ink);
        FreeMemory(out);
    }
}

TEST(FLRExport, Refusals) {
    struct Case {
        const char *what;
        uint8_t scanMode, type;
        int16_t length;
        int64_t msg, status;
    } cases[] = {
        {"gray page", QX_MODE_GRAY, 1, -1, ERR_BADVALUE, QS_BITSUNSUPPORTED},
        {"JPEG bit", 0x81, 1, -1, ERR_BADVALUE, QS_BITSUNSUPPORTED},
        {"line type 0", QX_MODE_BW, 0, -1, ERR_NODATA, QS_ILLEGALDATA},
        {"line type 4", QX_MODE_BW, 4, -1, ERR_NODATA, QS_ILLEGALDATA},
        {"length -2", QX_MODE_BW, 1, -2, ERR_NODATA, QS_ILLEGALDATA},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        qxtest::Page p = RulePage();
        NIDATA ni = qxtest::MakeNidata(p, 300);
        ni.InImage.ScanMode = c.scanMode;
        ni.OutImage.LineTypeBeRemoved = c.type;
        ni.OutImage.LinePixelLengthIn300dpi = c.length;
        unsigned char *out = nullptr;
        int64_t status = 0;
        EXPECT_EQ(FormLinesRemoval(p.data.data(), &out, &ni, nullptr, &status), c.msg);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(out, nullptr);
    }
    qxtest::Page p = RulePage();
    NIDATA ni = qxtest::MakeNidata(p, 300);
    ni.OutImage.LineTypeBeRemoved = 1;
    unsigned char *out = nullptr;
    int64_t status = 0;
    EXPECT_EQ(FormLinesRemoval(nullptr, &out, &ni, nullptr, &status), ERR_ILLEGALINPUTBUFFER);
    EXPECT_EQ(status, QS_ILLEGALINPUTBUFFER);
    EXPECT_EQ(FormLinesRemoval(p.data.data(), &out, nullptr, nullptr, &status), ERR_BADVALUE);
    EXPECT_EQ(status, QS_BADPOINTER);
    EXPECT_EQ(FormLinesRemoval(p.data.data(), &out, &ni, nullptr, nullptr), ERR_BADVALUE);
    ni.InImage.Pixel = 0;   // a page the core cannot read: no output
    EXPECT_EQ(FormLinesRemoval(p.data.data(), &out, &ni, nullptr, &status), ERR_BADVALUE);
    EXPECT_EQ(out, nullptr);
}

TEST(FLRExport, DumpsOnlyWithDiagnosticsAndNumberedPerPage) {
    {
        qxtest::DebugScope debug("flr_export0", 0);
        qxtest::Page p = RulePage();
        NIDATA ni = qxtest::MakeNidata(p, 300);
        ni.OutImage.LineTypeBeRemoved = 1;
        unsigned char *out = nullptr;
        int64_t status = 0;
        ASSERT_EQ(FormLinesRemoval(p.data.data(), &out, &ni, nullptr, &status), 0);
        FreeMemory(out);
        EXPECT_TRUE(std::filesystem::is_empty(debug.dir()));
    }
    qxtest::DebugScope debug("flr_export1", 1);
    for (int page = 0; page < 2; ++page) {
        qxtest::Page p = RulePage();
        NIDATA ni = qxtest::MakeNidata(p, 300);
        ni.OutImage.LineTypeBeRemoved = 1;
        unsigned char *out = nullptr;
        int64_t status = 0;
        ASSERT_EQ(FormLinesRemoval(p.data.data(), &out, &ni, nullptr, &status), 0);
        FreeMemory(out);
    }
    // Two calls a few milliseconds of processor time apart: pages 1 and 2
    // (the first call may also have restarted the count).
    // Two calls a few milliseconds of processor time apart number their
    // dumps one after the other.
    std::vector<std::string> outs;
    int ins = 0;
    for (auto &e : std::filesystem::directory_iterator(debug.dir())) {
        const std::string n = e.path().filename().string();
        if (n.rfind("FLR_", 0) == 0 && n.find("_OUT.tif") != std::string::npos) outs.push_back(n);
        if (n.rfind("FLR_", 0) == 0 && n.find("_IN.tif") != std::string::npos) ++ins;
    }
    std::sort(outs.begin(), outs.end());
    ASSERT_EQ(outs.size(), 2u);
    EXPECT_EQ(ins, 2);
    EXPECT_EQ(std::stoi(outs[1].substr(4, 4)), std::stoi(outs[0].substr(4, 4)) + 1);
    EXPECT_TRUE(debug.exists("0000__Result.tif"));
    const auto tif = qxtest::ReadTiff(debug.path(outs[0]));
    ASSERT_TRUE(tif.ok);
    EXPECT_EQ(tif.width, 400u);
    EXPECT_EQ(tif.bitsPerSample, 1);
}

}  // namespace

namespace {

// A region that starts inside a byte gives the result of the same pixels
// handed over as a page of their own.
TEST(FLRExport, RegionStartingInsideAByte) {
    for (int x0 : {3, 8, 13}) {
        SCOPED_TRACE(x0);
        const int w = 400, h = 200, y0 = 5;
        qxtest::Page big = qxtest::MakePage(w + 24, h + 10, 1, 0xFF);
        qxtest::Page own = qxtest::MakePage(w, h, 1, 0xFF);
        auto ink = [](qxtest::Page &p, int x, int y) {
            p.row(y)[x / 8] = static_cast<uint8_t>(p.row(y)[x / 8] & ~(0x80 >> (x % 8)));
        };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // A rule, a short stroke crossing it, and ink on the region's first and last columns.
                const bool on = (y >= 100 && y <= 102 && x >= 20 && x < 380) || (x >= 200 && x <= 203 && y >= 90 && y < 115) ||
                                ((x == 0 || x == w - 1) && y % 3 == 0);
                if (on) {
                    ink(big, x0 + x, y0 + y);
                    ink(own, x, y);
                }
            }
        // Ink just outside the region on both sides must not reach the result.
        for (int y = 0; y < h + 10; ++y) {
            if (x0 > 0) ink(big, x0 - 1, y);
            ink(big, x0 + w, y);
        }
        NIDATA ni = qxtest::MakeNidata(big, 300);
        ni.InImage.x = static_cast<uint16_t>(x0);
        ni.InImage.y = y0;
        ni.InImage.Pixel = w;
        ni.InImage.Line = h;
        ni.OutImage.LineTypeBeRemoved = 1;
        NIDATA ownNi = qxtest::MakeNidata(own, 300);
        ownNi.OutImage.LineTypeBeRemoved = 1;
        unsigned char *a = nullptr, *b = nullptr;
        int64_t status = 0;
        ASSERT_EQ(FormLinesRemoval(big.data.data(), &a, &ni, nullptr, &status), 0);
        const int strideA = ni.OutImage.BW.BytesPerLine;
        ASSERT_EQ(FormLinesRemoval(own.data.data(), &b, &ownNi, nullptr, &status), 0);
        const int strideB = ownNi.OutImage.BW.BytesPerLine;
        int differ = 0, inkB = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool pa = !(a[y * strideA + x / 8] & (0x80 >> (x % 8)));
                const bool pb = !(b[y * strideB + x / 8] & (0x80 >> (x % 8)));
                differ += pa != pb;
                inkB += pb;
            }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(inkB, 100);   // the stroke and the edge columns stay
        FreeMemory(a);
        FreeMemory(b);
    }
}

// A buffer that ends at the region's last pixel, rows of ceil((x + Pixel) /
// 8) bytes, as a driver hands it: a region starting inside a byte is
// taken (the bytes it needs run from the byte of its first pixel), and
// gives the result of the same pixels handed over as a page of their own.
TEST(FLRExport, ExactBufferOfARegionStartingInsideAByte) {
    struct Case {
        uint16_t x;
        uint32_t w;
    } cases[] = {{3, 404}, {5, 403}, {13, 397}, {7, 401}, {0, 397}, {8, 404}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "x " << c.x << ", Pixel " << c.w);
        const uint32_t h = 120, bpl = (c.x + c.w + 7) / 8;
        NIDATA ni = qxtest::RegionRecord({QX_MODE_BW, 1, c.x, 2, c.w, h, bpl}, 300);
        ni.OutImage.LineTypeBeRemoved = 1;
        // Paper everywhere, a rule and a stroke crossing it inside the region.
        auto inRegion = [&](size_t i, int bit, int &x, int &y) {
            y = static_cast<int>(i / bpl) - 2;
            x = static_cast<int>((i % bpl) * 8 + bit) - c.x;
            return y >= 0 && y < static_cast<int>(h) && x >= 0 && x < static_cast<int>(c.w);
        };
        auto on = [](int x, int y) { return (y >= 60 && y <= 62 && x >= 10 && x < 390) || (x >= 200 && x <= 203 && y >= 40 && y < 85); };
        qxtest::ExactRegion buf(ni, [&](size_t i) {
            uint8_t v = 0xFF;
            for (int bit = 0; bit < 8; ++bit) {
                int x, y;
                if (inRegion(i, bit, x, y) && on(x, y)) v = static_cast<uint8_t>(v & ~(0x80 >> bit));
            }
            return v;
        });
        qxtest::Page own = qxtest::MakePage(static_cast<int>(c.w), static_cast<int>(h), 1, 0xFF);
        for (int y = 0; y < static_cast<int>(h); ++y)
            for (int x = 0; x < static_cast<int>(c.w); ++x)
                if (on(x, y)) own.row(y)[x / 8] = static_cast<uint8_t>(own.row(y)[x / 8] & ~(0x80 >> (x % 8)));
        NIDATA ownNi = qxtest::MakeNidata(own, 300);
        ownNi.OutImage.LineTypeBeRemoved = 1;
        unsigned char *a = nullptr, *b = nullptr;
        int64_t status = 0;
        ASSERT_EQ(FormLinesRemoval(buf.data(), &a, &ni, nullptr, &status), 0);
        EXPECT_EQ(status, 0);
        ASSERT_EQ(FormLinesRemoval(own.data.data(), &b, &ownNi, nullptr, &status), 0);
        const int strideA = ni.OutImage.BW.BytesPerLine, strideB = ownNi.OutImage.BW.BytesPerLine;
        int differ = 0, inkA = 0;
        for (int y = 0; y < static_cast<int>(h); ++y)
            for (int x = 0; x < static_cast<int>(c.w); ++x) {
                const bool pa = !(a[y * strideA + x / 8] & (0x80 >> (x % 8)));
                differ += pa != !(b[y * strideB + x / 8] & (0x80 >> (x % 8)));
                inkA += pa;
            }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(inkA, 100);   // the stroke stays
        FreeMemory(a);
        FreeMemory(b);
    }
}

}  // namespace
