// ContFormPaper: side choice, channel sequences from ScanMode and OutMode,
// resets, refusals, and a generated paper cut into pages through the export.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "api/quenderlux.h"
#include "carriersheet/CFPContFormPaperLib.h"
#include "carriersheet/carriersheet.h"
#include "core/Public.h"
#include "support/fanfold.h"

namespace {

// Describes one unpadded strip at 200 dpi. Anything but one channel is labelled RGB, so a
// four-channel paper needs its ScanMode set afterwards by the caller.
NIDATA StripRecord(const qxtest::FanFold &f, int lines) {
    NIDATA ni{};
    ni.InImage.ScanType = SIMPLEX;
    ni.InImage.ScanMode = f.channels == 1 ? QX_MODE_GRAY : QX_MODE_RGB;
    ni.InImage.BitsPerPixel = static_cast<uint8_t>(8 * f.channels);
    ni.InImage.Channels = static_cast<uint8_t>(f.channels);
    ni.InImage.Pixel = static_cast<uint32_t>(f.width);
    ni.InImage.Line = static_cast<uint32_t>(lines);
    ni.InImage.BytesPerLine = static_cast<uint32_t>(f.width * f.channels);
    ni.InImage.XRes = ni.InImage.YRes = 200;
    ni.InImage.CurPages = 1;
    return ni;
}

// The exports keep state per side between calls, so the fixture clears both sides before a test
// and again after it, leaving nothing for the next one.
class ContFormPaperExport : public ::testing::Test {
protected:
    void SetUp() override { ContFormPaper(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0); }
    void TearDown() override { SetUp(); }
    qxtest::FanFold paper = qxtest::MakeFanFold(qxtest::FanFoldSpec{});
};

TEST_F(ContFormPaperExport, SideFromScanTypeAndCurPages) {
    struct Case {
        const char *what;
        uint8_t scanType;
        uint16_t curPages;
        // Side index expected to hold state: page parity decides it for duplex (3 gives 0, 4 gives
        // 1), while flatbed page 2 still gives 0.
        int side;
    } cases[] = {
        {"simplex", SIMPLEX, 1, 0},   {"simplex rear", SIMPLEXREAR, 1, 1}, {"duplex page 3", DUPLEX, 3, 0},
        {"duplex page 4", DUPLEX, 4, 1}, {"flatbed", FLATBED, 2, 0},
    };
    for (const auto &c : cases) {
        // Without this reset the side opened by the previous case would still be held, and the
        // check that the other side is empty would fail.
        ContFormPaper(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0);
        NIDATA ni = StripRecord(paper, 100);
        ni.InImage.ScanType = c.scanType;
        ni.InImage.CurPages = c.curPages;
        unsigned char *dst = nullptr;
        // Non-zero start values, so the zeros expected below prove that the call wrote both.
        int64_t ready = 7, status = 7;
        // 100 lines at 200 dpi are half an inch of a 5.5 inch page and the final flag is 0, so the
        // strip is taken in but no page comes out.
        EXPECT_EQ(ContFormPaper(const_cast<unsigned char *>(paper.row(0)), &dst, &ni, &ready, &status, 0, 5.5f, 11,
                                0, 0),
                  0)
            << c.what;
        EXPECT_EQ(status, 0) << c.what;
        EXPECT_EQ(ready, 0) << c.what;
        EXPECT_EQ(dst, nullptr) << c.what;
        EXPECT_EQ(cfpCheckImage(c.side), 1) << c.what;
        EXPECT_EQ(cfpCheckImage(1 - c.side), 0) << c.what;
    }
}

TEST_F(ContFormPaperExport, ResetsAndRefusals) {
    NIDATA ni = StripRecord(paper, 100);
    unsigned char *dst = nullptr;
    unsigned char *src = const_cast<unsigned char *>(paper.row(0));
    int64_t status = 0;
    ASSERT_EQ(ContFormPaper(src, &dst, &ni, nullptr, &status, 0, 5.5f, 11, 0, 0), 0);
    // Same record, other side: both sides now hold state at once, which the resets below need in
    // order to tell one side from two.
    ni.InImage.ScanType = SIMPLEXREAR;
    ASSERT_EQ(ContFormPaper(src, &dst, &ni, nullptr, &status, 0, 5.5f, 11, 0, 0), 0);
    ASSERT_EQ(cfpCheckImage(0) + cfpCheckImage(1), 2);
    // No buffers: the current side is reset.
    EXPECT_EQ(ContFormPaper(nullptr, nullptr, &ni, nullptr, &status, 0, 5.5f, 11, 0, 0), 0);
    // The record still says SIMPLEXREAR, so side 1 is the one cleared and side 0 keeps its state.
    EXPECT_EQ(cfpCheckImage(1), 0);
    EXPECT_EQ(cfpCheckImage(0), 1);
    // No record: both sides.
    EXPECT_EQ(ContFormPaper(nullptr, nullptr, nullptr, nullptr, &status, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(status, 0);
    // Side 1 was already empty, so side 0 is what shows that the call without a record reaches
    // beyond one side.
    EXPECT_EQ(cfpCheckImage(0), 0);

    struct Case {
        const char *what;
        uint8_t scanMode;
        bool withDes;
        int32_t holes;
        float length;
        int32_t msg;
        int64_t status;
    } cases[] = {
        {"JPEG access bit", QX_MODE_GRAY | JPEGACCESS, true, 11, 5.5f, ERR_NOTSUPPORT, QS_ILLEGALDATA},
        {"a strip with nowhere to go", QX_MODE_GRAY, false, 11, 5.5f, ERR_BADVALUE, QS_BADPOINTER},
        {"4 holes", QX_MODE_GRAY, true, 4, 5.5f, ERR_BADVALUE, QS_ILLEGALDATA},
        {"50 holes", QX_MODE_GRAY, true, 50, 5.5f, ERR_BADVALUE, QS_ILLEGALDATA},
        {"no length", QX_MODE_GRAY, true, 11, 0.0f, ERR_BADVALUE, QS_ILLEGALDATA},
    };
    for (const auto &c : cases) {
        NIDATA n = StripRecord(paper, 100);
        n.InImage.ScanMode = c.scanMode;
        // Stale output on purpose: a refused call must clear the width here and the ready flag
        // below, so a caller cannot mistake old values for a page.
        n.OutImage.ImageWidth = 99;
        int64_t ready = 9;
        EXPECT_EQ(ContFormPaper(src, c.withDes ? &dst : nullptr, &n, &ready, &status, 0, c.length, c.holes, 0, 0),
                  c.msg)
            << c.what;
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(ready, 0) << c.what;
        EXPECT_EQ(uint32_t{n.OutImage.ImageWidth}, 0u) << c.what;
        EXPECT_EQ(dst, nullptr) << c.what;
    }
}

// The three vectors run in parallel, with one entry per page in the order the pages came out.
struct Pages {
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<uint32_t> widths, heights;
};

// A whole paper through the export in one-inch strips, then calls without
// lines until no page comes; `bpp` is the page's bytes per pixel expected.
Pages FeedExport(const qxtest::FanFold &f, const NIDATA &base, int bpp, uint16_t *outModeSeen) {
    Pages out;
    unsigned char *dst = nullptr;
    // Collects a page if the call gave one; a zero width means none. The buffer belongs to the
    // caller, so its bytes are copied before it is freed, and the pointer is cleared so the same
    // block is not freed again at the end.
    auto take = [&](const NIDATA &n, int64_t ready) {
        if (n.OutImage.ImageWidth == 0) return false;
        EXPECT_EQ(ready, 1);
        const size_t size = static_cast<size_t>(n.OutImage.ImageWidth) * n.OutImage.ImageHeight * bpp;
        out.bytes.emplace_back(dst, dst + size);
        out.widths.push_back(uint32_t{n.OutImage.ImageWidth});
        out.heights.push_back(uint32_t{n.OutImage.ImageHeight});
        FreeMemory(dst);
        dst = nullptr;
        return true;
    };
    // The last strip may be short and carries the final flag: with a height of 3250, y = 3200
    // sends 50 lines with the flag set, while y = 3000 sends 200 without it.
    for (int y = 0; y < f.height; y += 200) {
        // A fresh copy per call, because the call writes its results into the record and may
        // replace OutMode; reusing it would feed one call's output into the next.
        NIDATA n = base;
        n.InImage.Line = static_cast<uint32_t>(std::min(200, f.height - y));
        int64_t ready = 0, status = 0;
        EXPECT_EQ(ContFormPaper(const_cast<unsigned char *>(f.row(y)), &dst, &n, &ready, &status,
                                y + 200 >= f.height, 5.5f, 11, 0, 0),
                  0);
        *outModeSeen = uint16_t{n.OutImage.OutMode};
        // The result is ignored, since a strip that completes no page is normal here.
        take(n, ready);
    }
    // Fetches pages still held after the last strip. The destination must be passed, as a call
    // with both buffers null resets the side instead. The limit of 10 ends the loop even if pages
    // never stop coming.
    for (int i = 0; i < 10; ++i) {
        NIDATA n = base;
        int64_t ready = 0, status = 0;
        EXPECT_EQ(ContFormPaper(nullptr, &dst, &n, &ready, &status, 1, 5.5f, 11, 0, 0), 0);
        if (!take(n, ready)) break;
    }
    FreeMemory(dst);
    return out;
}

// The same paper through the module with the given sequences.
Pages FeedModule(const qxtest::FanFold &f, int64_t bits, int64_t seq, int64_t seqDes, int bpp) {
    Pages out;
    uint8_t *dst = nullptr;
    const int64_t bpl = static_cast<int64_t>(f.width) * (bits / 8);
    // Here the ready flag, not the width, tells whether a page came. Resolution, page length and
    // holes repeat the values used through the export, or the two results could not be compared.
    auto call = [&](const uint8_t *src, int64_t lines, int64_t fin) {
        int64_t ready = 0, w = 0, h = 0, step = 0, status = 0;
        cfpContFormPaper(0, fin, 0, 0, src, &dst, bits, seq, seqDes, f.width, lines, bpl, 200, 200, &ready, &w, &h,
                         &step, 5.5f, 11, 0, 0, &status);
        if (!ready) return false;
        // Rows must be unpadded, because the export's pages are copied as width times bytes per
        // pixel.
        EXPECT_EQ(step, w * bpp);
        out.bytes.emplace_back(dst, dst + step * h);
        out.widths.push_back(static_cast<uint32_t>(w));
        out.heights.push_back(static_cast<uint32_t>(h));
        FreeMemory(dst);
        dst = nullptr;
        return true;
    };
    for (int y = 0; y < f.height; y += 200) call(f.row(y), std::min(200, f.height - y), y + 200 >= f.height);
    // The work is done in the condition: it stops at the first call that gives no page.
    for (int i = 0; i < 10 && call(nullptr, 0, 1); ++i) {
    }
    FreeMemory(dst);
    return out;
}

TEST_F(ContFormPaperExport, ChannelSequencesFromScanModeAndOutMode) {
    qxtest::FanFoldSpec colourSpec;
    colourSpec.channels = 3;
    const qxtest::FanFold colour = qxtest::MakeFanFold(colourSpec);
    // The same colour paper with a fourth byte per pixel, as RGBA.
    qxtest::FanFold rgba = colour;
    // The channel count must change together with the pixels, since StripRecord derives the line
    // size from it.
    rgba.channels = 4;
    rgba.pixels.assign(static_cast<size_t>(colour.width) * colour.height * 4, 0);
    // Pixel 2, for example, moves from bytes 6 to 8 to bytes 8 to 10, and byte 11 stays 0.
    for (size_t i = 0; i < static_cast<size_t>(colour.width) * colour.height; ++i)
        for (int c = 0; c < 3; ++c) rgba.pixels[i * 4 + c] = colour.pixels[i * 3 + c];
    // The left half is what the export is given, and bits, seq and seqDes are what it should
    // derive from that. In the first row OutMode stays RGB although the page has one byte per
    // pixel.
    struct Case {
        const char *what;
        const qxtest::FanFold *paper;
        uint8_t scanMode;
        uint16_t outMode, outModeAfter;
        int64_t bits, seq, seqDes;
        int bpp;
    } cases[] = {
        {"8-bit with OutMode 4 stays gray", &paper, QX_MODE_GRAY, QX_MODE_RGB, QX_MODE_RGB, 8, 0, 0, 1},
        {"8-bit with OutMode 0 takes the scan mode", &paper, QX_MODE_GRAY, 0, QX_MODE_GRAY, 8, 0, 0, 1},
        {"24-bit with OutMode 0 gives RGB", &colour, QX_MODE_RGB, 0, QX_MODE_RGB, 24, 1, 1, 3},
        {"RGBA to RGB", &rgba, QX_MODE_RGBA, QX_MODE_RGB, QX_MODE_RGB, 32, 2, 1, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        NIDATA ni = StripRecord(*c.paper, 200);
        // Overrides the RGB that StripRecord gives for four channels.
        ni.InImage.ScanMode = c.scanMode;
        ni.InImage.BitsPerPixel = static_cast<uint8_t>(c.bits);
        ni.InImage.BytesPerLine = static_cast<uint32_t>(c.paper->width * c.bits / 8);
        ni.OutImage.OutMode = c.outMode;
        uint16_t seen = 0;
        const Pages viaExport = FeedExport(*c.paper, ni, c.bpp, &seen);
        EXPECT_EQ(seen, c.outModeAfter);
        // The module run must start from empty sides as the export run did, or leftovers would
        // shift its pages.
        SetUp();
        const Pages viaModule = FeedModule(*c.paper, c.bits, c.seq, c.seqDes, c.bpp);
        // Asserted first because two empty results would compare equal below.
        ASSERT_EQ(viaExport.bytes.size(), 3u);
        EXPECT_EQ(viaExport.widths, viaModule.widths);
        EXPECT_EQ(viaExport.heights, viaModule.heights);
        EXPECT_EQ(viaExport.bytes, viaModule.bytes);
    }
}

}  // namespace
