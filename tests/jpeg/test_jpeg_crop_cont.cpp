// Continuous scanning through JpegCropContEx: the crop-deskew engine asks
// for lines below the page, which the export takes from the request strip
// (raw lines, or a JPEG stream decoded only as far as needed); those lines
// are the top of the next page of the same side, which then starts that
// many lines further down. Each page is checked byte for byte against the
// strip protocol exports (DeskewCropCont, GetDeskewCropContImage) driven
// by hand on the same lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Public.h"
#include "jpeg/JPGCrop.h"
#include "pipeline/pipeline.h"
#include "jpeg_test.h"
#include "support/SheetScan.h"
#include "support/debug_scope.h"

namespace {

constexpr int kDpi = 100;

class CropCont : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        jpgQXReset(nullptr, 1);
        JpegCropContEx(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, nullptr);
        NIDATA ni{};
        int64_t st = 0, req = 0;
        DeskewCropCont(nullptr, nullptr, &ni, nullptr, &st, &req);   // the engine's reset
    }
};

// A tilted document whose lowest corner lies a little below the page's
// last line (page 1), or an upright one that starts 0.1 inch from the top
// (the later pages), on a dark backing.
qxtest::SheetScan Scan(double angle, double topIn) {
    return qxtest::MakeSheetScan({.dpi = kDpi,
                                  .scanWidthIn = 4.5,
                                  .scanHeightIn = 6.0,
                                  .docWidthIn = 3.5,
                                  .docHeightIn = 4.5,
                                  .docLeftIn = 0.5,
                                  .docTopIn = topIn,
                                  .angleDeg = angle,
                                  .backing = 30});
}

NIDATA Record(int width, int lines, uint16_t curPages) {
    NIDATA ni{};
    auto &in = ni.InImage;
    in.ScanType = 2;   // duplex: odd pages front, even pages rear
    in.ScanMode = 2;
    in.BitsPerPixel = 8;
    in.Channels = 1;
    in.Pixel = static_cast<uint32_t>(width);
    in.Line = static_cast<uint32_t>(lines);
    in.BytesPerLine = static_cast<uint32_t>(width);
    in.XRes = in.YRes = kDpi;
    in.CurPages = curPages;
    in.BackgroundColor = 30;
    ni.OutImage.OutMode = 2;
    ni.OutImage.AutoCrop = 0x11;   // crop with the plain engine
    return ni;
}

struct PageOut {
    int64_t msg = 0, status = 0, asked = 0, lines = 0;
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> bytes;
};

// The strip protocol by hand: the page from line `skip` on, then the first
// min(asked, requestLines) request lines.
PageOut Reference(const std::vector<uint8_t> &page, int width, int lines, int skip, const uint8_t *request,
                  int64_t requestLines, uint16_t curPages) {
    PageOut o;
    NIDATA ni = Record(width, lines - skip, curPages);
    std::vector<uint8_t> src(page.begin() + static_cast<std::ptrdiff_t>(skip) * width, page.end());
    uint8_t *out = nullptr;
    DOCINFO doc{};
    o.msg = DeskewCropCont(src.data(), &out, &ni, &doc, &o.status, &o.asked);
    if (o.msg != 0) return o;
    const int64_t use = request != nullptr ? std::min(o.asked, requestLines) : 0;
    o.msg = GetDeskewCropContImage(src.data(), &out, &ni, use > 0 ? const_cast<uint8_t *>(request) : nullptr,
                                   &o.status, use);
    o.w = ni.OutImage.ImageWidth, o.h = ni.OutImage.ImageHeight;
    if (o.msg == 0 && out) o.bytes.assign(out, out + static_cast<size_t>(o.w) * o.h);
    FreeMemory(out);
    return o;
}

std::vector<uint8_t> Encode(const uint8_t *px, int width, int lines) {
    uint8_t *out = nullptr;
    uint64_t len = 0;
    int64_t st = 0;
    jpgEncoder(px, &out, 0, 0x1A, 8, 0, width, lines, width, kDpi, kDpi, &len, &st);
    std::vector<uint8_t> s(out, out + len);
    FreeMemory(out);
    return s;
}

std::vector<uint8_t> Decode(const std::vector<uint8_t> &jpg) {
    jt::Image im;
    EXPECT_TRUE(jt::OwnDecode(jpg, im));
    return im.px;
}

// One page through JpegCropContEx, raw lines or JPEG streams.
PageOut Ours(const std::vector<uint8_t> &page, int width, int lines, const std::vector<uint8_t> &request,
             int64_t requestLines, bool jpeg, uint16_t curPages) {
    PageOut o;
    NIDATA ni = Record(width, lines, curPages);
    std::vector<uint8_t> src = jpeg ? Encode(page.data(), width, lines) : page;
    std::vector<uint8_t> req = request;
    if (jpeg && !request.empty()) req = Encode(request.data(), width, static_cast<int>(requestLines));
    if (jpeg) ni.InImage.ScanMode = 0x82;
    uint8_t *out = nullptr;
    uint64_t size = 0;
    DOCINFO doc{};
    o.msg = JpegCropContEx(src.data(), &out, &ni, &doc, &size, &o.status, jpeg ? src.size() : 0,
                           req.empty() ? nullptr : req.data(), jpeg ? req.size() : 0, jpeg ? 0 : requestLines,
                           &o.lines);
    o.w = ni.OutImage.ImageWidth, o.h = ni.OutImage.ImageHeight;
    if (o.msg == 0 && out) o.bytes.assign(out, out + static_cast<size_t>(o.w) * o.h);
    FreeMemory(out);
    EXPECT_EQ(ni.OutImage.JpegImageId, 0);
    return o;
}

TEST_F(CropCont, RequestLinesAreTheTopOfTheNextPageOfTheSameSide) {
    const qxtest::SheetScan first = Scan(3.0, 0.5), next = Scan(0.0, 0.1);
    const int width = first.width;
    // The page ends 0.04 inch above the tilted document's lowest corner.
    const int end = static_cast<int>(first.maxY()) - 4;
    const std::vector<uint8_t> page1(first.pixels.begin(), first.pixels.begin() + static_cast<std::ptrdiff_t>(end) * width);
    struct Case {
        const char *what;
        bool jpeg;
        int requestLines;   // lines in the request strip after the page
    } cases[] = {
        {"raw, request of 64 lines", false, 64},
        {"raw, request of 8 lines", false, 8},
        {"JPEG, request of 32 lines", true, 32},
        {"JPEG, request of 8 lines", true, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> request(first.pixels.begin() + static_cast<std::ptrdiff_t>(end) * width,
                                           first.pixels.begin() +
                                               static_cast<std::ptrdiff_t>(end + c.requestLines) * width);
        // The reference sees the decoded streams.
        const std::vector<uint8_t> refPage1 = c.jpeg ? Decode(Encode(page1.data(), width, end)) : page1;
        const std::vector<uint8_t> refRequest =
            c.jpeg ? Decode(Encode(request.data(), width, c.requestLines)) : request;
        const std::vector<uint8_t> refNext = c.jpeg ? Decode(Encode(next.pixels.data(), width, next.height)) : next.pixels;
        // Pages 1 (front, asks for lines), 2 (rear), 3 (front again), and 1
        // again (a new job).
        Reset();
        const PageOut r1 = Reference(refPage1, width, end, 0, refRequest.data(), c.requestLines, 1);
        ASSERT_EQ(r1.msg, 0);
        ASSERT_GE(r1.asked, 1);
        const int64_t handed = std::min<int64_t>(r1.asked, c.requestLines);
        const PageOut r2 = Reference(refNext, width, next.height, 0, nullptr, 0, 2);
        const PageOut r3 = Reference(refNext, width, next.height, static_cast<int>(handed), nullptr, 0, 3);
        const PageOut r4 = Reference(refNext, width, next.height, 0, nullptr, 0, 1);
        for (const PageOut *r : {&r2, &r3, &r4}) ASSERT_EQ(r->msg, 0);
        // Skipping the handed-over lines cuts the top of the document.
        ASSERT_NE(r3.bytes, r2.bytes);

        Reset();
        const PageOut o1 = Ours(page1, width, end, request, c.requestLines, c.jpeg, 1);
        ASSERT_EQ(o1.msg, 0);
        EXPECT_EQ(jpgQXHandedOverLines(0), handed);
        EXPECT_EQ(jpgQXHandedOverLines(1), 0);
        EXPECT_EQ(o1.lines, int64_t{o1.h});
        {
            // A first page through the other export leaves these lines.
            jt::Image other = jt::DocumentPage(16, 16, 1);
            NIDATA single = Record(16, 16, 1);
            single.OutImage.AutoCrop = 0;   // handed through: the engine is not used
            uint8_t *out = nullptr;
            uint64_t size = 0;
            int64_t st = 0, lines = 0;
            ASSERT_EQ(JpegCropEx(other.px.data(), &out, &single, nullptr, &size, &st, 0, &lines), 0);
            FreeMemory(out);
            EXPECT_EQ(jpgQXHandedOverLines(0), handed);
        }
        const PageOut o2 = Ours(next.pixels, width, next.height, {}, 0, c.jpeg, 2);
        EXPECT_EQ(jpgQXHandedOverLines(0), handed);   // the rear page leaves the front's lines
        const PageOut o3 = Ours(next.pixels, width, next.height, {}, 0, c.jpeg, 3);
        EXPECT_EQ(jpgQXHandedOverLines(0), 0);   // taken by the front page
        Ours(page1, width, end, request, c.requestLines, c.jpeg, 1);
        const PageOut o4 = Ours(next.pixels, width, next.height, {}, 0, c.jpeg, 1);
        const PageOut *ours[4] = {&o1, &o2, &o3, &o4}, *refs[4] = {&r1, &r2, &r3, &r4};
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE("page " + std::to_string(k + 1));
            ASSERT_EQ(ours[k]->msg, 0);
            EXPECT_EQ(ours[k]->w, refs[k]->w);
            EXPECT_EQ(ours[k]->h, refs[k]->h);
            EXPECT_TRUE(ours[k]->bytes == refs[k]->bytes);
        }
        // The engine asks for the lines down to the lowest corner, fewer
        // than the request stream holds: the stream is decoded in steps of
        // 16 lines and only the asked lines go on.
        EXPECT_GE(end + r1.asked, static_cast<int64_t>(first.maxY()));
        if (c.jpeg && c.requestLines > 16) EXPECT_LT(r1.asked, c.requestLines);
    }
}

// The side of a duplex page follows its number: 7 front, 8 rear, as the
// names of the stored strips' dumps show.
TEST_F(CropCont, DuplexPageSidesFollowThePageNumber) {
    qxtest::DebugScope scope("jpegcrop_sides", (1u << 30) | 15u);
    jt::Image im = jt::DocumentPage(32, 16, 1);
    struct Case {
        uint8_t scanType;
        uint16_t curPages;
        const char *name;
    } cases[] = {
        {2, 7, "QXJpegCropCont_0001(0001)_pSrc.jpg"},
        {2, 8, "QXJpegCropCont_0002(0001)_pSrc.jpg"},
        {3, 7, "QXJpegCropCont_0002(0001)_pSrc.jpg"},
        {1, 8, "QXJpegCropCont_0001(0001)_pSrc.jpg"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name + std::string(" page ") + std::to_string(c.curPages));
        std::filesystem::remove(scope.path("QXJpegCropCont_0001(0001)_pSrc.jpg"));
        std::filesystem::remove(scope.path("QXJpegCropCont_0002(0001)_pSrc.jpg"));
        NIDATA ni = Record(im.width, im.height, c.curPages);
        ni.InImage.ScanType = c.scanType;
        uint64_t size = 0;
        int64_t st = 0, lines = 0;
        ASSERT_EQ(JpegCropContEx(im.px.data(), nullptr, &ni, nullptr, &size, &st, 0, nullptr, 0, 0, &lines), 0);
        EXPECT_TRUE(scope.exists(c.name));
        const bool front = std::string(c.name).find("_0001(") != std::string::npos;
        EXPECT_FALSE(scope.exists(front ? "QXJpegCropCont_0002(0001)_pSrc.jpg" : "QXJpegCropCont_0001(0001)_pSrc.jpg"));
        JpegCropContEx(nullptr, nullptr, &ni, nullptr, &size, &st, 0, nullptr, 0, 0, &lines);
    }
}

}  // namespace
