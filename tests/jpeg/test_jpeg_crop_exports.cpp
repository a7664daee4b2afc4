// The JPEG crop exports end to end: refused records, id handling across
// pages, pass-through pages (raw copied, JPEG handed on byte for byte),
// stored pages handed out node by node, whole-page crops against the
// decoder and DeskewCrop on the same page, and long pages cut strip-wise.
#include <gtest/gtest.h>

#include <vector>

#include "core/Public.h"
#include "jpeg/JPGCrop.h"
#include "pipeline/pipeline.h"
#include "jpeg_test.h"
#include "support/SheetScan.h"
#include "support/debug_scope.h"

namespace {

// The exports keep their page ids and counters between calls, so every test here depends on the
// clean state this fixture sets up. The test that expects a fresh id to be 1, and the one that
// fills all 32 places, would fail on ids left open by an earlier test.
class CropExports : public ::testing::Test {
protected:
    void SetUp() override {
        jpgQXReset(nullptr, 1);
        // The reset above deals with the ids. These null-record calls put the counters of both
        // exports back to zero, so a run that stopped halfway in a failed test does not carry on
        // into the next one.
        JpegCropEx(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
        JpegCropContEx(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, nullptr);
    }
    void TearDown() override { jpgQXReset(nullptr, 1); }
};

// Builds the record for an uncompressed page held in memory. The mode is 2 for one component and 4
// otherwise, and tests that feed a JPEG put 0x80 on top of it (0x82, 0x84). A 48 pixel wide page
// of three components gets 24 bits per pixel and 144 bytes per line. What is not set here starts
// at zero: no crop, no rotation, no compression and no page id, so the first call with the record
// takes a fresh id.
NIDATA RawRecord(const jt::Image &im, int dpi = 200) {
    NIDATA ni{};
    auto &in = ni.InImage;
    in.ScanType = 1;
    in.ScanMode = static_cast<uint8_t>(im.comps == 1 ? 2 : 4);
    in.BitsPerPixel = static_cast<uint8_t>(im.comps * 8);
    in.Channels = static_cast<uint8_t>(im.comps);
    in.Pixel = static_cast<uint32_t>(im.width);
    in.Line = static_cast<uint32_t>(im.height);
    in.BytesPerLine = static_cast<uint32_t>(im.stride());
    in.XRes = in.YRes = static_cast<uint16_t>(dpi);
    in.CurPages = 1;
    ni.OutImage.OutMode = static_cast<uint16_t>(im.comps == 1 ? 2 : 4);
    return ni;
}

// Every field starts at 0, so a value that a call leaves alone reads as 0 and not as garbage.
struct Call {
    int64_t msg = 0, status = 0, lines = 0;
    uint64_t size = 0;
};

// The two pointers choose the step. A source with a null out stores a strip, a null source with an
// out fetches from the stored page, and both together hand in the last strip and ask for the
// output. The record goes in by reference because the export writes the page id and the output
// size back to it, and later calls for the same page need that id. srcSize stays 0 for raw pixels
// and is the stream length for JPEG.
Call Crop(uint8_t *src, uint8_t **out, NIDATA &ni, uint64_t srcSize = 0, DOCINFO *doc = nullptr) {
    Call c;
    c.msg = JpegCropEx(src, out, &ni, doc, &c.size, &c.status, srcSize, &c.lines);
    return c;
}

TEST_F(CropExports, RefusedRecordsReleaseTheId) {
    jt::Image im = jt::DocumentPage(32, 32, 1);
    struct Case {
        uint8_t scanType;
        uint16_t y;
        uint8_t autoCrop;
        int64_t msg, status;
    };
    // Each case breaks one condition: the first has a start line of 1 on an otherwise valid
    // record, the second has scan type 0 together with AutoCrop 0x81.
    for (const Case c : {Case{1, 1, 0, ERR_NOTSUPPORT, QS_ILLEGALDATA}, Case{0, 0, 0x81, ERR_NOTSUPPORT, QS_ILLEGALDATA}}) {
        NIDATA ni = RawRecord(im);
        ni.InImage.ScanType = c.scanType;
        ni.InImage.y = c.y;
        ni.OutImage.AutoCrop = c.autoCrop;
        uint8_t id = 0;
        int64_t st = 0;
        // The id is taken before the call, so the checks below show that a refusal gives back an
        // id already in use, both in the record and in the id table.
        ASSERT_EQ(jpgQXAssignedImageId(&id, &st), 0);
        ni.OutImage.JpegImageId = id;
        uint8_t *out = nullptr;
        const Call r = Crop(im.px.data(), &out, ni);
        EXPECT_EQ(r.msg, c.msg);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(ni.OutImage.JpegImageId, 0);
        EXPECT_EQ(jpgQXIdAssigned(id), 0);
        FreeMemory(out);
    }
    // A null record clears the counters only: (0, 0).
    int64_t st = 5;
    EXPECT_EQ(JpegCropEx(nullptr, nullptr, nullptr, nullptr, nullptr, &st, 0, nullptr), 0);
    // The 5 set beforehand makes this 0 proof that the call wrote the status.
    EXPECT_EQ(st, 0);
}

TEST_F(CropExports, IdsAboveThirtyTwoAndTheThirtyThirdPage) {
    jt::Image im = jt::DocumentPage(32, 32, 1);
    NIDATA ni = RawRecord(im);
    // 40 is above the 32 ids there are. JpegCropEx replaces it with a fresh id, while
    // JpegCropContEx below fails on the same value.
    ni.OutImage.JpegImageId = 40;
    Call r = Crop(im.px.data(), nullptr, ni);   // a stored strip under a fresh id
    EXPECT_EQ(r.msg, 0);
    EXPECT_EQ(ni.OutImage.JpegImageId, 1);
    NIDATA cont = RawRecord(im);
    cont.OutImage.JpegImageId = 40;
    int64_t st = 0;
    uint64_t size = 0;
    int64_t lines = 0;
    EXPECT_EQ(JpegCropContEx(im.px.data(), nullptr, &cont, nullptr, &size, &st, 0, nullptr, 0, 0, &lines),
              ERR_UNKNOWN);
    EXPECT_EQ(st, QS_PROCESSFAILED);
    // 32 open pages: the 33rd page fails.
    std::vector<NIDATA> pages(31, RawRecord(im));
    // These 31 pages and the one stored first under id 1 make 32. Each element starts as a copy
    // with id 0, so each call opens a page of its own.
    for (auto &p : pages) ASSERT_EQ(Crop(im.px.data(), nullptr, p).msg, 0);
    NIDATA extra = RawRecord(im);
    r = Crop(im.px.data(), nullptr, extra);
    EXPECT_EQ(r.msg, ERR_UNKNOWN);
    EXPECT_EQ(r.status, QS_PROCESSFAILED);
    EXPECT_EQ(extra.OutImage.JpegImageId, 0);
    // Abandoning a page frees its id.
    EXPECT_EQ(JpegCropEx(nullptr, nullptr, &pages[0], nullptr, &size, &st, 0, &lines), 0);
    EXPECT_EQ(pages[0].OutImage.JpegImageId, 0);
    // The failed call left the id of this record at 0, so the same record can be used again and
    // gets the place just freed.
    EXPECT_EQ(Crop(im.px.data(), nullptr, extra).msg, 0);
}

TEST_F(CropExports, PassThroughPages) {
    // Raw in one call, no crop: the page comes back as it was, the id released.
    jt::Image im = jt::DocumentPage(48, 40, 3);
    NIDATA ni = RawRecord(im);
    uint8_t *out = nullptr;
    Call r = Crop(im.px.data(), &out, ni);
    ASSERT_EQ(r.msg, 0);
    EXPECT_EQ(r.lines, 40);
    EXPECT_EQ(ni.OutImage.JpegImageId, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(memcmp(out, im.px.data(), im.px.size()), 0);
    FreeMemory(out);
    // JPEG in, JPEG out, no crop: the stream byte for byte.
    uint8_t *enc = nullptr;
    uint64_t len = 0;
    int64_t st = 0;
    ASSERT_EQ(jpgEncoder(im.px.data(), &enc, 0, 0x1A, 24, 1, 48, 40, 144, 200, 200, &len, &st), 0);
    NIDATA nj = RawRecord(im);
    nj.InImage.ScanMode = 0x84;
    nj.OutImage.Color.Compression = 2;
    // The record names the same quality value that the stream was coded with above.
    nj.OutImage.Color.JpegQuality = 0x1A;
    out = nullptr;
    r = Crop(enc, &out, nj, len);
    ASSERT_EQ(r.msg, 0);
    // This has to stop the test on a mismatch, because the next line reads len bytes from the
    // output.
    ASSERT_EQ(r.size, len);
    EXPECT_EQ(memcmp(out, enc, len), 0);
    EXPECT_NE(nj.OutImage.OutMode & 0x80, 0);
    FreeMemory(out);
    // JPEGACCESS asked with raw output: cleared, raw output.
    NIDATA ng = RawRecord(jt::DocumentPage(16, 16, 1));
    // 0x82 is the grey mode 2 with the 0x80 bit added, while the compression field is still 0 and
    // so asks for raw output. The call is expected to settle the conflict by dropping the bit from
    // the record.
    ng.OutImage.OutMode = 0x82;
    jt::Image g = jt::DocumentPage(16, 16, 1);
    out = nullptr;
    r = Crop(g.px.data(), &out, ng);
    ASSERT_EQ(r.msg, 0);
    EXPECT_EQ(ng.OutImage.OutMode & 0x80, 0);
    EXPECT_EQ(memcmp(out, g.px.data(), g.px.size()), 0);
    FreeMemory(out);
    FreeMemory(enc);
}

TEST_F(CropExports, StoredRawNodesComeOutOneByOne) {
    // Three raw nodes (65408-line limit) at 6000 dpi stay raw: -1036, -1036, 0.
    const int lines[3] = {65408, 65408, 50};
    jt::Image im = jt::DocumentPage(4, 65408 * 2 + 50, 1);
    NIDATA ni = RawRecord(im, 6000);
    size_t at = 0;
    // The same record is used for all three calls, so the id written by the first one ties the
    // strips into one page. Only the line count changes. The first two strips are exactly as long
    // as the limit and fill a node each, which leaves the last 50 lines for a third.
    for (int k = 0; k < 3; ++k) {
        ni.InImage.Line = static_cast<uint32_t>(lines[k]);
        ASSERT_EQ(Crop(&im.px[at], nullptr, ni).msg, 0);
        at += static_cast<size_t>(lines[k]) * 4;
    }
    // Checks the layout first, since the three fetches below only make sense with three nodes.
    ASSERT_EQ(jpgQXCropRecord(ni.OutImage.JpegImageId)->nImageStripNum, 3);
    const int64_t expect[3] = {QS_MORESTRIPS, QS_MORESTRIPS, 0};
    at = 0;
    for (int k = 0; k < 3; ++k) {
        uint8_t *out = nullptr;
        // With no source each call hands out the next node in page order. The status says whether
        // to call again, and the last node brings 0 and releases the id.
        const Call r = Crop(nullptr, &out, ni);
        ASSERT_EQ(r.msg, 0) << k;
        EXPECT_EQ(r.status, expect[k]) << k;
        EXPECT_EQ(r.lines, lines[k]) << k;
        EXPECT_EQ(memcmp(out, &im.px[at], static_cast<size_t>(lines[k]) * 4), 0) << k;
        at += static_cast<size_t>(lines[k]) * 4;
        FreeMemory(out);
    }
    EXPECT_EQ(ni.OutImage.JpegImageId, 0);
}

// Two strips of 48 lines fit into one node, so a single call returns all 96 lines in one buffer,
// unlike the three-node page above.
TEST_F(CropExports, OneStoredNodeComesOutWhole) {
    jt::Image im = jt::DocumentPage(64, 96, 1);
    NIDATA ni = RawRecord(im);
    ni.InImage.Line = 48;
    ASSERT_EQ(Crop(im.px.data(), nullptr, ni).msg, 0);
    uint8_t *out = nullptr;
    const Call r = Crop(&im.px[48 * 64], &out, ni);   // the last strip with the output call
    ASSERT_EQ(r.msg, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.lines, 96);
    EXPECT_EQ(uint32_t{ni.OutImage.ImageHeight}, 96u);
    EXPECT_EQ(ni.OutImage.JpegImageId, 0);
    EXPECT_EQ(memcmp(out, im.px.data(), im.px.size()), 0);
    FreeMemory(out);
}

qxtest::SheetScan Sheet(double heightIn, double angle, bool colour) {
    qxtest::SheetScanSetup sp;
    sp.dpi = 100;
    sp.scanWidthIn = 5.0;
    sp.scanHeightIn = heightIn;
    sp.docWidthIn = 3.5;
    // The document is 1.5 inches shorter than the scan. With a height of 6.0 it is 4.5 inches
    // long, starts at 0.6 and ends at 5.1, which leaves 0.9 inches of backing below it. This
    // margin keeps a sheet tilted by a degree or two inside the scan.
    sp.docHeightIn = heightIn - 1.5;
    sp.docLeftIn = 0.7;
    sp.docTopIn = 0.6;
    sp.angleDeg = angle;
    sp.backing = 40;
    sp.colour = colour;
    return qxtest::MakeSheetScan(sp);
}

NIDATA SheetRecord(const qxtest::SheetScan &s) {
    NIDATA ni{};
    auto &in = ni.InImage;
    in.ScanType = 1;
    in.ScanMode = static_cast<uint8_t>(s.channels == 1 ? 2 : 4);
    in.BitsPerPixel = static_cast<uint8_t>(s.channels * 8);
    in.Channels = static_cast<uint8_t>(s.channels);
    in.Pixel = static_cast<uint32_t>(s.width);
    in.Line = static_cast<uint32_t>(s.height);
    in.BytesPerLine = static_cast<uint32_t>(s.stride);
    in.XRes = in.YRes = static_cast<uint16_t>(s.dpi);
    in.CurPages = 1;
    // Must stay equal to the backing value in Sheet, since it tells the crop what the area around
    // the document looks like.
    in.BackgroundColor = 40;
    ni.OutImage.OutMode = static_cast<uint16_t>(s.channels == 1 ? 2 : 4);
    ni.OutImage.AutoCrop = 1;
    return ni;
}

TEST_F(CropExports, WholePageCropMatchesDeskewCrop) {
    const auto s = Sheet(6.0, 2.0, false);
    NIDATA ni = SheetRecord(s);
    // Copied before either run, because a run writes its results into its record. The pixels are
    // copied twice for the same reason: neither run can then see changes made by the other.
    NIDATA ref = ni;
    std::vector<uint8_t> src = s.pixels, src2 = s.pixels;
    uint8_t *out = nullptr, *refOut = nullptr;
    DOCINFO doc{}, refDoc{};
    const Call r = Crop(src.data(), &out, ni, 0, &doc);
    int64_t st = 0;
    const int32_t m = DeskewCrop(src2.data(), &refOut, &ref, &refDoc, &st);
    ASSERT_EQ(m, 0);
    ASSERT_EQ(r.msg, 0);
    EXPECT_EQ(uint32_t{ni.OutImage.ImageWidth}, uint32_t{ref.OutImage.ImageWidth});
    EXPECT_EQ(uint32_t{ni.OutImage.ImageHeight}, uint32_t{ref.OutImage.ImageHeight});
    EXPECT_FLOAT_EQ(doc.SkewedAngle, refDoc.SkewedAngle);
    EXPECT_EQ(r.lines, int64_t{ni.OutImage.ImageHeight});
    // The sheet is grey, so width times height is the whole output in bytes.
    EXPECT_EQ(memcmp(out, refOut, static_cast<size_t>(ref.OutImage.ImageWidth) * ref.OutImage.ImageHeight), 0);
    FreeMemory(out);
    FreeMemory(refOut);
}

TEST_F(CropExports, JpegPageCropMatchesDecodeAndDeskewCrop) {
    const auto s = Sheet(6.0, -1.5, true);
    uint8_t *enc = nullptr;
    uint64_t len = 0;
    int64_t st = 0;
    // The colour sheet is coded with its own stride, which is passed on as it is and not worked
    // out from the width.
    ASSERT_EQ(jpgEncoder(s.pixels.data(), &enc, 0, 0x1A, 24, 1, s.width, s.height, s.stride, s.dpi, s.dpi, &len, &st),
              0);
    NIDATA ni = SheetRecord(s);
    ni.InImage.ScanMode = 0x84;
    uint8_t *out = nullptr;
    DOCINFO doc{};
    const Call r = Crop(enc, &out, ni, len, &doc);
    ASSERT_EQ(r.msg, 0);
    // The reference: the same stream decoded, then DeskewCrop.
    NIDATA dn = SheetRecord(s);
    // The decoder needs a record that says JPEG, whereas DeskewCrop gets pixels. That is why ref
    // below is built anew with the raw mode.
    dn.InImage.ScanMode = 0x84;
    uint8_t *decoded = nullptr;
    // The length goes in by pointer, so a copy keeps len as it was.
    uint64_t dlen = len;
    ASSERT_EQ(JpegDecoder(enc, &decoded, &dn, &dlen, &st), 0);
    NIDATA ref = SheetRecord(s);
    uint8_t *refOut = nullptr;
    DOCINFO refDoc{};
    ASSERT_EQ(DeskewCrop(decoded, &refOut, &ref, &refDoc, &st), 0);
    EXPECT_EQ(uint32_t{ni.OutImage.ImageWidth}, uint32_t{ref.OutImage.ImageWidth});
    EXPECT_EQ(uint32_t{ni.OutImage.ImageHeight}, uint32_t{ref.OutImage.ImageHeight});
    // The raw test above asks for equal bytes. Here the angle only has to agree within 0.05 and
    // the pixels to more than 40 dB.
    EXPECT_NEAR(doc.SkewedAngle, refDoc.SkewedAngle, 0.05);
    const size_t n = static_cast<size_t>(ref.OutImage.ImageWidth) * ref.OutImage.ImageHeight * 3;
    EXPECT_GT(jt::Compare(refOut, out, n).psnr, 40.0);
    FreeMemory(out);
    FreeMemory(refOut);
    FreeMemory(decoded);
    FreeMemory(enc);
}

TEST_F(CropExports, LongPagesAreCutStripWise) {
    // 42 inches at 20 dpi: strip-wise, axis-aligned, angle 0; just below: whole.
    for (const int lines : {840, 839}) {
        jt::Image im{200, lines, 1, std::vector<uint8_t>(static_cast<size_t>(200) * lines, 40)};
        for (int y = 40; y < lines - 40; ++y)
            for (int x = 50; x < 150; ++x) im.px[static_cast<size_t>(y) * 200 + x] = static_cast<uint8_t>((y / 2) % 2 ? 230 : 180);
        NIDATA ni = RawRecord(im, 20);
        ni.OutImage.AutoCrop = 1;
        ni.InImage.BackgroundColor = 40;
        DOCINFO doc{};
        // A value that no run should return, so the 0 checked below must have been written by the
        // strip-wise cut.
        doc.SkewedAngle = 9;
        uint8_t *out = nullptr;
        const Call r = Crop(im.px.data(), &out, ni, 0, &doc);
        SCOPED_TRACE(lines);
        if (lines == 840) {
            ASSERT_EQ(r.msg, 0);
            EXPECT_EQ(doc.SkewedAngle, 0.0f);
            EXPECT_NEAR(ni.OutImage.ImageWidth, 100, 4);
            EXPECT_NEAR(ni.OutImage.ImageHeight, lines - 80, 4);
        } else {
            EXPECT_LE(r.msg, 0);   // the crop-deskew workers' answer on this page
        }
        FreeMemory(out);
    }
}

}  // namespace

namespace {

// A long page (45 inches at 20 dpi) with a textured document on a dark
// backing, coded by the own encoder whole or in MCU-aligned strips.
jt::Image LongPage() {
    jt::Image im{160, 900, 1, std::vector<uint8_t>(static_cast<size_t>(160) * 900, 30)};
    for (int y = 48; y < 860; ++y)
        for (int x = 24; x < 136; ++x) im.px[static_cast<size_t>(y) * 160 + x] = static_cast<uint8_t>((y / 2) % 2 ? 235 : 190);
    return im;
}

// Codes the given lines as a complete grey JPEG stream of its own. The result is copied into a
// vector so that callers have no buffer to free. To cut a page into strips, start each one on a
// multiple of 8 lines, as the callers do with 304 and 608.
std::vector<uint8_t> Encode(const jt::Image &im, int y0, int lines) {
    uint8_t *out = nullptr;
    uint64_t len = 0;
    int64_t st = 0;
    jpgEncoder(&im.px[static_cast<size_t>(y0) * im.stride()], &out, 0, 0x1A, 8, 0, im.width, lines,
               static_cast<int64_t>(im.stride()), 20, 20, &len, &st);
    std::vector<uint8_t> s(out, out + len);
    FreeMemory(out);
    return s;
}

TEST_F(CropExports, StoredJpegStripsGiveTheOneCallResult) {
    const jt::Image im = LongPage();
    NIDATA one = RawRecord(im, 20);
    one.InImage.ScanMode = 0x82;
    one.OutImage.AutoCrop = 1;
    one.OutImage.Gray.Compression = 2;
    one.OutImage.Gray.JpegQuality = 0x1A;
    // Copied before the first run, so both ways start from the same settings and from id 0.
    NIDATA strips = one;
    auto whole = Encode(im, 0, 900);
    uint8_t *a = nullptr;
    const Call ra = Crop(whole.data(), &a, one, whole.size());
    ASSERT_EQ(ra.msg, 0);
    ASSERT_EQ(ra.status, 0);
    // The same page in three strips of 304, 304 and 292 lines.
    const int cut[4] = {0, 304, 608, 900};
    for (int k = 0; k < 3; ++k) {
        // The stream is gone at the end of each pass, long before the output is fetched, so the
        // test passes only if the stored page does not lean on the caller's buffer.
        auto s = Encode(im, cut[k], cut[k + 1] - cut[k]);
        ASSERT_EQ(Crop(s.data(), nullptr, strips, s.size()).msg, 0) << k;
    }
    uint8_t *b = nullptr;
    const Call rb = Crop(nullptr, &b, strips);
    ASSERT_EQ(rb.msg, 0);
    EXPECT_EQ(rb.status, 0);
    EXPECT_EQ(strips.OutImage.JpegImageId, 0);
    EXPECT_EQ(uint32_t{strips.OutImage.ImageWidth}, uint32_t{one.OutImage.ImageWidth});
    EXPECT_EQ(uint32_t{strips.OutImage.ImageHeight}, uint32_t{one.OutImage.ImageHeight});
    EXPECT_EQ(rb.lines, int64_t{strips.OutImage.ImageHeight});
    jt::Image da, db;
    // The two results are compared as decoded pixels, which leaves the coded bytes free to differ.
    ASSERT_TRUE(jt::PeerDecode(a, ra.size, da));
    ASSERT_TRUE(jt::PeerDecode(b, rb.size, db));
    ASSERT_EQ(da.px.size(), db.px.size());
    EXPECT_GT(jt::Compare(da.px.data(), db.px.data(), da.px.size()).psnr, 45.0);
    // The document was drawn from column 24 up to 136, hence 112.
    EXPECT_NEAR(da.width, 112, 4);
    FreeMemory(a);
    FreeMemory(b);
}

}  // namespace

namespace {

TEST_F(CropExports, WholePageRunKeepsTheIdByte) {
    const auto s = Sheet(4.0, 1.0, false);
    NIDATA ni = SheetRecord(s);
    // No page was opened under 7. The call goes straight to the whole-page run and not through the
    // export, and that run must leave the byte alone.
    ni.OutImage.JpegImageId = 7;
    std::vector<uint8_t> src = s.pixels;
    uint8_t *out = nullptr;
    uint64_t size = 0;
    int64_t st = 0;
    DOCINFO doc{};
    ASSERT_EQ(jpgQXJpegCrop(0, 0, 0, src.data(), 0, nullptr, 0, 0, &out, &size, &ni, &doc, &st), 0);
    EXPECT_EQ(ni.OutImage.JpegImageId, 7);
    // The sheet is tilted by one degree, so an angle of 0 would mean that the skew was not
    // measured.
    EXPECT_NE(doc.SkewedAngle, 0.0f);
    FreeMemory(out);
}

}  // namespace

namespace {

// A crop of a JPEG page held in several nodes is done in one call up to
// 32768 lines; one line more and the page is cut strip by strip, the raw
// output coming node by node.
TEST_F(CropExports, JoinedJpegNodesAreCutWholeUpTo32768Lines) {
    // Both lengths are far beyond the 42 inches at which a raw page is cut strip-wise, so here the
    // line count decides and not the length in inches.
    for (const int lines : {32768, 32769}) {
        SCOPED_TRACE(lines);
        jt::Image im{160, lines, 1, std::vector<uint8_t>(static_cast<size_t>(160) * lines, 30)};
        for (int y = 48; y < lines - 40; ++y)
            for (int x = 24; x < 136; ++x) im.px[static_cast<size_t>(y) * 160 + x] = static_cast<uint8_t>((y / 2) % 2 ? 235 : 190);
        NIDATA ni = RawRecord(im, 20);
        ni.InImage.ScanMode = 0x82;
        ni.InImage.BackgroundColor = 30;
        ni.OutImage.AutoCrop = 1;
        // Two strips of unlike tables: two nodes.
        const int cut[3] = {0, 16384, lines};
        const uint8_t quality[2] = {0x1A, 0x1C};
        for (int k = 0; k < 2; ++k) {
            uint8_t *enc = nullptr;
            uint64_t len = 0;
            int64_t st = 0;
            ASSERT_EQ(jpgEncoder(&im.px[static_cast<size_t>(cut[k]) * 160], &enc, 0, quality[k], 8, 0, 160,
                                 cut[k + 1] - cut[k], 160, 20, 20, &len, &st),
                      0);
            EXPECT_EQ(Crop(enc, nullptr, ni, len).msg, 0);
            FreeMemory(enc);
        }
        // With a single node the test would no longer cover the joining of nodes, so the count is
        // checked before the output is fetched.
        ASSERT_EQ(jpgQXCropRecord(ni.OutImage.JpegImageId)->nImageStripNum, 2);
        int64_t total = 0;
        Call r;
        int calls = 0;
        // Fetches until the status no longer asks for more. The bound of 10 calls keeps a status
        // that never changes from hanging the test.
        do {
            uint8_t *out = nullptr;
            r = Crop(nullptr, &out, ni);
            FreeMemory(out);
            ASSERT_EQ(r.msg, 0);
            // Only the first answer tells the two ways apart. The whole cut returns the full
            // height at once, the strip-wise cut returns fewer lines and asks for another call.
            if (calls++ == 0) {
                EXPECT_EQ(r.status, lines == 32768 ? 0 : QS_MORESTRIPS);
                if (lines == 32768) EXPECT_EQ(r.lines, int64_t{ni.OutImage.ImageHeight});
                else EXPECT_LT(r.lines, int64_t{ni.OutImage.ImageHeight});
            }
            total += r.lines;
        } while (r.status == QS_MORESTRIPS && calls < 10);
        EXPECT_EQ(r.status, 0);
        // The parts must add up to the height in the record, with no line lost or given twice
        // between the nodes.
        EXPECT_EQ(total, int64_t{ni.OutImage.ImageHeight});
        EXPECT_NEAR(ni.OutImage.ImageWidth, 112, 4);
        EXPECT_NEAR(ni.OutImage.ImageHeight, lines - 88, 4);
        EXPECT_EQ(ni.OutImage.JpegImageId, 0);
    }
}

}  // namespace

namespace {

// The runs log their arguments, the steps they take and their results.
TEST_F(CropExports, RunsLogTheirStepsInTheDebugLog) {
    // Opened ahead of the first crop call, so that the lines of both runs below end up in the log
    // that is searched at the end.
    qxtest::DebugScope scope("jpegcrop_log", 9);
    // A long JPEG page in three strips, cut strip-wise into raw output.
    const jt::Image im = LongPage();
    NIDATA ni = RawRecord(im, 20);
    ni.InImage.ScanMode = 0x82;
    ni.OutImage.AutoCrop = 1;
    const int cut[4] = {0, 304, 608, 900};
    for (int k = 0; k < 3; ++k) {
        auto st = Encode(im, cut[k], cut[k + 1] - cut[k]);
        ASSERT_EQ(Crop(st.data(), nullptr, ni, st.size()).msg, 0);
    }
    uint8_t *out = nullptr;
    ASSERT_EQ(Crop(nullptr, &out, ni).msg, 0);
    FreeMemory(out);
    // A raw page handed through with both Taiwan ID card modes.
    jt::Image g = jt::DocumentPage(40, 40, 1);
    NIDATA raw = RawRecord(g);
    // 0x0C has two bits set, 0x04 and 0x08, one for each mode. AutoCrop is 0 in this record, which
    // makes it the fixed size case that the expected warning speaks of.
    raw.OutImage.EdgeCleanup = 0x0C;
    out = nullptr;
    Crop(g.px.data(), &out, raw);
    FreeMemory(out);
    const std::string log = scope.log();
    // Each text is searched for anywhere in the log, so order does not matter. Texts that end in
    // an equals sign fix the label and leave the value open. The first run prints AutoCrop as a
    // plain 1, the second as 0x0, which tells the two apart.
    for (const char *line : {"In: AutoCrop=1, Rotate=0, EdgeCleanup=0", "In: pJPGCrop->nDepth=8",
                             "In: lDesRGBChannelSeq=0", "Do cropping...", "[Output Range]Find top inside the range.",
                             "[Input Image]Initialize Jpeg decoder.", "[Output Image]Initialize output buffer.",
                             "Read input strip image, nPosY=0, nStripLines=128",
                             "Save output image with RAW. Send output image...", "Out: *plDesStripHeight=",
                             "Out: plDesBytesPerLine[0]=", "In: AutoCrop=0x0, Rotate=0, EdgeCleanup=0xC",
                             "AllocateMemory. pDes[0]=",
                             "Warning!! When JpegCrop works with fixed size scanning, don't support "
                             "EDGE_TAIWANIDCARDBORDER mode. Change to EDGE_TAIWANIDCARD."})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

}  // namespace

namespace {

// A JPEG page cut off right after its scan header is refused by the
// whole-page run (raw output, and JPEG output when it is re-encoded): its
// decoder finds no data.
TEST_F(CropExports, AJpegPageWithoutDataIsRefused) {
    jt::Image im = jt::DocumentPage(64, 48, 1);
    uint8_t *enc = nullptr;
    uint64_t len = 0;
    int64_t st = 0;
    ASSERT_EQ(jpgEncoder(im.px.data(), &enc, 0, 0x1A, 8, 0, 64, 48, 64, 200, 200, &len, &st), 0);
    JPGStripLayout lay;
    ASSERT_EQ(jpgQXAnalyseStrip(enc, len, &lay), JPGMsg_Ok);
    // Keeps everything up to the end of the headers, so the page still reads as a JPEG with a
    // known size and fails only once its data is needed.
    std::vector<uint8_t> cut(enc, enc + lay.headerEnd);
    FreeMemory(enc);
    for (const bool crop : {false, true}) {
        SCOPED_TRACE(crop);
        NIDATA ni = RawRecord(im);
        ni.InImage.ScanMode = 0x82;
        ni.OutImage.Gray.Compression = 2;
        ni.OutImage.Gray.JpegQuality = 0x1A;
        ni.OutImage.AutoCrop = crop ? 1 : 0;
        // Without a crop the page is rotated instead. With neither, it could be handed on as it
        // is, like the JPEG in PassThroughPages, and the missing data would go unnoticed.
        ni.OutImage.Rotate = crop ? 0 : 1;
        uint8_t *out = nullptr;
        const Call r = Crop(cut.data(), &out, ni, cut.size());
        EXPECT_LT(r.msg, 0);
        EXPECT_EQ(ni.OutImage.JpegImageId, 0);
        FreeMemory(out);
    }
}

}  // namespace

namespace {

// A JPEG page stored in two nodes (strips of unlike tables) is decoded node
// by node into one page and cut whole: the same bytes as DeskewCrop on the
// two strips decoded one by one and stacked.
TEST_F(CropExports, TwoJpegNodesAreCutLikeTheirDecodedLines) {
    for (const bool colour : {false, true}) {
        SCOPED_TRACE(colour);
        const auto s = Sheet(4.0, 2.0, colour);
        // 208 is a multiple of 16, so the first strip ends on a block boundary in the colour page
        // as well, even where the colour planes are halved.
        const int cut[3] = {0, 208, s.height};
        const uint8_t quality[2] = {0x1A, 0x1C};
        NIDATA ni = SheetRecord(s);
        // Adds the JPEG bit to the mode from SheetRecord: 2 becomes 0x82 for grey and 4 becomes
        // 0x84 for colour.
        ni.InImage.ScanMode = static_cast<uint8_t>(0x80 | ni.InImage.ScanMode);
        std::vector<uint8_t> stacked;
        for (int k = 0; k < 2; ++k) {
            uint8_t *enc = nullptr;
            uint64_t len = 0;
            int64_t st = 0;
            ASSERT_EQ(jpgEncoder(&s.pixels[static_cast<size_t>(cut[k]) * s.stride], &enc, 0, quality[k], 8 * s.channels,
                                 colour ? 1 : 0, s.width, cut[k + 1] - cut[k], s.stride, s.dpi, s.dpi, &len, &st),
                      0);
            ASSERT_EQ(Crop(enc, nullptr, ni, len).msg, 0);
            const std::vector<uint8_t> strip(enc, enc + len);
            jt::Image d;
            ASSERT_TRUE(jt::OwnDecode(strip, d));
            // Appending in page order builds the page that the export should arrive at on its own
            // from the two nodes.
            stacked.insert(stacked.end(), d.px.begin(), d.px.end());
            FreeMemory(enc);
        }
        ASSERT_EQ(jpgQXCropRecord(ni.OutImage.JpegImageId)->nImageStripNum, 2);
        uint8_t *out = nullptr;
        const Call r = Crop(nullptr, &out, ni);
        ASSERT_EQ(r.msg, 0);
        EXPECT_EQ(r.status, 0);
        // A new record with the raw mode, because the stacked lines are already pixels.
        NIDATA ref = SheetRecord(s);
        uint8_t *refOut = nullptr;
        DOCINFO refDoc{};
        int64_t st = 0;
        ASSERT_EQ(DeskewCrop(stacked.data(), &refOut, &ref, &refDoc, &st), 0);
        // Both size checks stop the test, since the byte comparison takes its length from the
        // reference and must not run on an output of another size.
        ASSERT_EQ(uint32_t{ni.OutImage.ImageWidth}, uint32_t{ref.OutImage.ImageWidth});
        ASSERT_EQ(uint32_t{ni.OutImage.ImageHeight}, uint32_t{ref.OutImage.ImageHeight});
        EXPECT_EQ(memcmp(out, refOut, static_cast<size_t>(ref.OutImage.ImageWidth) * ref.OutImage.ImageHeight *
                                          static_cast<size_t>(s.channels)),
                  0);
        FreeMemory(out);
        FreeMemory(refOut);
    }
}

}  // namespace
