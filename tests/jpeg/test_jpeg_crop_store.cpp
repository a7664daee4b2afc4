// Crop ids and the strip store: id assignment, joining JPEG strips into one
// stream (checked by libjpeg-turbo decoding the joined node), hostile
// headers, raw and compact storage.
#include <gtest/gtest.h>

#include <vector>

#include "core/Public.h"
#include "jpeg/JPGCrop.h"
#include "pipeline/pipeline.h"
#include "jpeg_test.h"

namespace {

class CropStore : public ::testing::Test {
protected:
    void SetUp() override { jpgQXReset(nullptr, 1); }
    void TearDown() override { jpgQXReset(nullptr, 1); }
};

std::vector<uint8_t> EncodeLines(const jt::Image &im, int y0, int lines, int quality = 0x1A, int dpi = 300) {
    uint8_t *out = nullptr;
    uint64_t len = 0;
    int64_t st = 0;
    const int64_t m = jpgEncoder(&im.px[static_cast<size_t>(y0) * im.stride()], &out, 0, quality, im.comps * 8,
                                 im.comps == 1 ? 0 : 1, im.width, lines, static_cast<int64_t>(im.stride()), dpi, dpi,
                                 &len, &st);
    std::vector<uint8_t> s;
    if (m == 0) s.assign(out, out + len);
    FreeMemory(out);
    return s;
}

int64_t StoreJpeg(uint8_t *id, const std::vector<uint8_t> &s, int64_t *st) {
    return jpgQXSetInput(id, 0, 1, 0, 0, 0, 0, s.data(), s.size(), 0, 0, 0, 0, 0, 0, 0, st);
}

TEST_F(CropStore, IdsAreTheLowestFreeAndRunOut) {
    uint8_t ids[32] = {};
    int64_t st = 0;
    for (auto &id : ids) ASSERT_EQ(jpgQXAssignedImageId(&id, &st), 0);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[31], 32);
    uint8_t extra = 0;
    EXPECT_EQ(jpgQXAssignedImageId(&extra, &st), ERR_UNKNOWN);
    EXPECT_EQ(st, QS_PROCESSFAILED);
    EXPECT_EQ(extra, 0);
    // A byte above 32 is left as it is: nothing to reset, (0, 0).
    uint8_t high = 40;
    EXPECT_EQ(jpgQXAssignedImageId(&high, &st), 0);
    EXPECT_EQ(high, 40);
    jpgQXReset(&high, 0);
    EXPECT_EQ(high, 40);
    // Reassigning through a byte that names a page discards it; lowest free id.
    jpgQXReset(&ids[4], 0);
    EXPECT_EQ(ids[4], 0);
    uint8_t again = 9;
    ASSERT_EQ(jpgQXAssignedImageId(&again, &st), 0);
    EXPECT_EQ(again, 5);   // 9 was freed first, but 5 is lower
    EXPECT_EQ(jpgQXCropRecord(9), nullptr);
    EXPECT_EQ(jpgQXAssignedImageId(nullptr, &st), ERR_ILLEGALINPUTBUFFER);
    EXPECT_EQ(st, QS_BADPOINTER);
}

TEST_F(CropStore, ConvertStripHeight) {
    EXPECT_EQ(jpgQXConvertStripHeight(2480), 1688);
    EXPECT_EQ(jpgQXConvertStripHeight(8), 8 * 65535);
    EXPECT_EQ(jpgQXConvertStripHeight(65535), 56);
    EXPECT_EQ(jpgQXConvertStripHeight(65536), 0);
}

TEST_F(CropStore, JoinedStripsDecodeAsTheOneCallPage) {
    const jt::Image im = jt::DocumentPage(200, 10 * 64, 1);
    uint8_t id = 0;
    int64_t st = 0;
    ASSERT_EQ(jpgQXAssignedImageId(&id, &st), 0);
    std::vector<uint8_t> joinedRef;
    for (int k = 0; k < 10; ++k) ASSERT_EQ(StoreJpeg(&id, EncodeLines(im, k * 64, 64), &st), 0) << k;
    const JPGCrop *r = jpgQXCropRecord(id);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->nImageStripNum, 1);
    const JPGCropImage *n = r->pFirst;
    ASSERT_EQ(n->nLines, 640);
    ASSERT_EQ(n->nStripNum, 10);
    const std::vector<uint8_t> node(n->pMemory, n->pMemory + n->nImageSize);
    // Restart markers in order: RST0 .. RST7, RST0 (the tenth strip follows RST0).
    std::vector<int> rst;
    for (size_t i = 0; i + 1 < node.size(); ++i)
        if (node[i] == 0xFF && node[i + 1] >= 0xD0 && node[i + 1] <= 0xD7) rst.push_back(node[i + 1] - 0xD0);
    ASSERT_EQ(rst.size(), 9u);
    EXPECT_EQ(rst[7], 7);
    EXPECT_EQ(rst[8], 0);
    // The DRI inserted in front of SOS holds one strip's MCU count: 25 x 8.
    bool dri = false;
    for (const auto &seg : jt::Segments(node))
        if (seg.marker == 0xDD) dri = (node[seg.offset + 4] << 8 | node[seg.offset + 5]) == 200;
    EXPECT_TRUE(dri);
    jt::Image joined, whole;
    ASSERT_TRUE(jt::PeerDecode(node.data(), node.size(), joined));
    ASSERT_EQ(joined.height, 640);
    // Each strip decoded on its own gives the same lines.
    for (int k = 0; k < 10; ++k) {
        const auto s = EncodeLines(im, k * 64, 64);
        jt::Image one;
        ASSERT_TRUE(jt::PeerDecode(s.data(), s.size(), one));
        ASSERT_EQ(memcmp(one.px.data(), &joined.px[static_cast<size_t>(k) * 64 * 200], one.px.size()), 0) << k;
    }
}

TEST_F(CropStore, NodesSplitOnTallerStripsOtherTablesAndTheLineCap) {
    const jt::Image im = jt::DocumentPage(64, 256, 3);
    uint8_t id = 0;
    int64_t st = 0;
    ASSERT_EQ(jpgQXAssignedImageId(&id, &st), 0);
    ASSERT_EQ(StoreJpeg(&id, EncodeLines(im, 0, 32), &st), 0);
    ASSERT_EQ(StoreJpeg(&id, EncodeLines(im, 32, 64), &st), 0);             // taller: new node
    ASSERT_EQ(StoreJpeg(&id, EncodeLines(im, 96, 64, 0x15), &st), 0);      // other tables: new node
    ASSERT_EQ(StoreJpeg(&id, EncodeLines(im, 160, 48, 0x15), &st), 0);     // shorter: joined, closes
    ASSERT_EQ(StoreJpeg(&id, EncodeLines(im, 208, 48, 0x15), &st), 0);     // after a closed node
    const JPGCrop *r = jpgQXCropRecord(id);
    ASSERT_EQ(r->nImageStripNum, 4);
    ASSERT_EQ(r->nImageHeight, 256);
    std::vector<int> lines;
    for (const JPGCropImage *n = r->pFirst; n; n = n->pNext) lines.push_back(n->nLines);
    EXPECT_EQ(lines, (std::vector<int>{32, 64, 112, 48}));
    // A page whose width differs is refused and the page reset.
    const jt::Image other = jt::DocumentPage(80, 16, 3);
    EXPECT_EQ(StoreJpeg(&id, EncodeLines(other, 0, 16), &st), ERR_BADVALUE);
    EXPECT_EQ(st, QS_ILLEGALDATA);
    EXPECT_EQ(id, 0);
}

TEST_F(CropStore, NodeLineCap) {
    // Strips of 8176 lines: eight fill one node (65408 lines), the ninth starts another.
    const jt::Image im = jt::DocumentPage(8, 8176, 1);
    const auto s = EncodeLines(im, 0, 8176, 0x1A, 3000);
    uint8_t id = 0;
    int64_t st = 0;
    ASSERT_EQ(jpgQXAssignedImageId(&id, &st), 0);
    for (int k = 0; k < 9; ++k) ASSERT_EQ(StoreJpeg(&id, s, &st), 0);
    const JPGCrop *r = jpgQXCropRecord(id);
    ASSERT_EQ(r->nImageStripNum, 2);
    EXPECT_EQ(r->pFirst->nLines, 65408);
    EXPECT_EQ(r->pFirst->pNext->nLines, 8176);
}

// Builds a strip with extra segments after SOI and extra bytes at the end.
std::vector<uint8_t> WithExtras(const std::vector<uint8_t> &s, size_t appBytes, bool fakeMarkers, size_t trailing) {
    std::vector<uint8_t> out(s.begin(), s.begin() + 2);
    if (appBytes > 0) {
        std::vector<uint8_t> body(appBytes, 0x11);
        if (fakeMarkers) {   // a thumbnail-like payload holding SOF0, DRI and SOS bytes
            const uint8_t fake[] = {0xFF, 0xC0, 0x00, 0x11, 0xFF, 0xDD, 0x00, 0x04, 0xFF, 0xDA, 0x00, 0x08};
            memcpy(body.data() + 10, fake, sizeof fake);
        }
        out.push_back(0xFF);
        out.push_back(0xE1);
        out.push_back(static_cast<uint8_t>((appBytes + 2) >> 8));
        out.push_back(static_cast<uint8_t>(appBytes + 2));
        out.insert(out.end(), body.begin(), body.end());
    }
    out.insert(out.end(), s.begin() + 2, s.end());
    out.insert(out.end(), trailing, 0x00);
    return out;
}

TEST_F(CropStore, HeadersAreWalkedBySegments) {
    const jt::Image im = jt::DocumentPage(64, 64, 1);
    const auto plain = EncodeLines(im, 0, 32);
    struct Case {
        size_t app;
        bool fake;
        size_t trailing;
        int64_t msg;
    };
    const Case cases[] = {
        {200, true, 0, 0},        // APP segment holding marker bytes
        {6000, false, 0, 0},      // header longer than 2048 bytes
        {0, false, 100, 0},       // trailing bytes after EOI
    };
    for (const Case &c : cases) {
        jpgQXReset(nullptr, 1);
        uint8_t id = 0;
        int64_t st = 0;
        ASSERT_EQ(jpgQXAssignedImageId(&id, &st), 0);
        const auto s1 = WithExtras(plain, c.app, c.fake, c.trailing);
        const auto s2 = WithExtras(EncodeLines(im, 32, 32), c.app, c.fake, c.trailing);
        ASSERT_EQ(StoreJpeg(&id, s1, &st), c.msg) << c.app;
        ASSERT_EQ(StoreJpeg(&id, s2, &st), c.msg) << c.app;
        const JPGCropImage *n = jpgQXCropRecord(id)->pFirst;
        ASSERT_EQ(n->nLines, 64);
        jt::Image joined, ref;
        ASSERT_TRUE(jt::PeerDecode(n->pMemory, static_cast<size_t>(n->nImageSize), joined)) << c.app;
        ASSERT_EQ(joined.height, 64);
        ASSERT_TRUE(jt::PeerDecode(plain.data(), plain.size(), ref));
        EXPECT_EQ(memcmp(ref.px.data(), joined.px.data(), ref.px.size()), 0) << c.app;
    }
    // A truncated segment is refused and the page reset.
    uint8_t id = 0;
    int64_t st = 0;
    ASSERT_EQ(jpgQXAssignedImageId(&id, &st), 0);
    auto bad = WithExtras(plain, 300, false, 0);
    bad[4] = 0x7F;   // APP1 length past the end of the stream
    EXPECT_EQ(StoreJpeg(&id, bad, &st), ERR_NOTSUPPORT);
    EXPECT_EQ(st, QS_ILLEGALDATA);
    EXPECT_EQ(id, 0);
}

TEST_F(CropStore, StripsWithTheirOwnRestartIntervalsKeepThem) {
    const jt::Image im = jt::DocumentPage(64, 64, 1);
    auto withRst = jt::PeerEncode(jt::Image{64, 32, 1, std::vector<uint8_t>(im.px.begin(), im.px.begin() + 64 * 32)},
                                  90, 1, 1, 4);
    // 300 dpi in the JFIF record: the store refuses streams without a resolution.
    ASSERT_EQ(withRst[3], 0xE0);
    withRst[13] = 1;
    withRst[14] = withRst[16] = 300 >> 8;
    withRst[15] = withRst[17] = 300 & 0xFF;
    uint8_t id = 0;
    int64_t st = 0;
    ASSERT_EQ(jpgQXAssignedImageId(&id, &st), 0);
    ASSERT_EQ(StoreJpeg(&id, withRst, &st), 0);
    ASSERT_EQ(StoreJpeg(&id, EncodeLines(im, 32, 32), &st), 0);
    const JPGCrop *r = jpgQXCropRecord(id);
    ASSERT_EQ(r->nImageStripNum, 2);   // the strip with its own intervals stands alone
    const JPGCropImage *n = r->pFirst;
    jt::Image d, ref;
    ASSERT_TRUE(jt::PeerDecode(n->pMemory, static_cast<size_t>(n->nImageSize), d));
    ASSERT_TRUE(jt::PeerDecode(withRst.data(), withRst.size(), ref));
    EXPECT_EQ(d.px, ref.px);
}

TEST_F(CropStore, RawStripsAndCompactStorage) {
    const jt::Image im = jt::DocumentPage(100, 300, 3);
    uint8_t id = 0;
    int64_t st = 0;
    ASSERT_EQ(jpgQXAssignedImageId(&id, &st), 0);
    // Raw, 300 dpi: two strips (the second with a wider step) in one node.
    ASSERT_EQ(jpgQXSetInput(&id, 0, 0, 0, 0, 0, 0, im.px.data(), 0, 24, 1, 100, 100, 300, 300, 300, &st), 0);
    std::vector<uint8_t> wide(100 * 320, 0);
    for (int y = 0; y < 100; ++y) memcpy(&wide[y * 320], &im.px[(100 + y) * 300], 300);
    ASSERT_EQ(jpgQXSetInput(&id, 0, 0, 0, 0, 0, 0, wide.data(), 0, 24, 1, 100, 100, 320, 300, 300, &st), 0);
    const JPGCrop *r = jpgQXCropRecord(id);
    ASSERT_EQ(r->nImageStripNum, 1);
    EXPECT_EQ(memcmp(r->pFirst->pMemory, im.px.data(), 200 * 300), 0);
    // Another width is refused.
    EXPECT_EQ(jpgQXSetInput(&id, 0, 0, 0, 0, 0, 0, im.px.data(), 0, 24, 1, 90, 10, 300, 300, 300, &st),
              ERR_BADVALUE);
    EXPECT_EQ(id, 0);
    // Compact: raw strips go through the tail into JPEG strips.
    ASSERT_EQ(jpgQXAssignedImageId(&id, &st), 0);
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(jpgQXSetInput(&id, 0, 0, 0, 1, 1, 0x1A, &im.px[k * 100 * 300], 0, 24, 1, 100, 100, 300, 300, 300,
                                &st),
                  0);
    r = jpgQXCropRecord(id);
    EXPECT_NE(r->pTail, nullptr);
    EXPECT_EQ(r->nTailHeight, 300);
    EXPECT_EQ(jpgQXFinishInput(&id, 0, 1, 0x1A, &st), 0);
    r = jpgQXCropRecord(id);
    ASSERT_EQ(r->nIsJpeg, 1);
    EXPECT_EQ(r->nImageHeight, 300);
    EXPECT_EQ(r->pTail, nullptr);
    jt::Image d;
    ASSERT_TRUE(jt::PeerDecode(r->pFirst->pMemory, static_cast<size_t>(r->pFirst->nImageSize), d));
    EXPECT_GT(jt::Compare(im.px.data(), d.px.data(), im.px.size()).psnr, 30.0);
    EXPECT_EQ(jpgQXFinishInput(&id, 0, 1, 0x1A, &st), 0);   // no tail: (0, 0)
}

TEST_F(CropStore, RawPageCrossingThirtyTwoInchesBecomesJpeg) {
    // 10 dpi: 32 inches are 320 lines; the third strip of 120 crosses them.
    const jt::Image im = jt::DocumentPage(40, 360, 1);
    uint8_t id = 0;
    int64_t st = 0;
    ASSERT_EQ(jpgQXAssignedImageId(&id, &st), 0);
    uint8_t other = 0;
    ASSERT_EQ(jpgQXAssignedImageId(&other, &st), 0);   // id 2 stays taken
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(jpgQXSetInput(&id, 0, 0, 0, 0, 0, 0, &im.px[k * 120 * 40], 0, 8, 0, 40, 120, 40, 10, 10, &st), 0)
            << k;
    ASSERT_EQ(jpgQXFinishInput(&id, 0, 0, 0, &st), 0);
    const JPGCrop *r = jpgQXCropRecord(id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(r->nIsJpeg, 1);
    EXPECT_EQ(r->nImageHeight, 360);
    int lines = 0;
    for (const JPGCropImage *n = r->pFirst; n; n = n->pNext) {
        jt::Image d;
        ASSERT_TRUE(jt::PeerDecode(n->pMemory, static_cast<size_t>(n->nImageSize), d));
        EXPECT_GT(jt::Compare(&im.px[static_cast<size_t>(lines) * 40], d.px.data(), d.px.size()).psnr, 28.0);
        lines += d.height;
    }
    EXPECT_EQ(lines, 360);
}

}  // namespace

namespace {

struct StripOut {
    int64_t msg = 0, status = 0, lines = 0, width = 0, height = 0, bpl = 0;
    uint64_t jpegSize = 0;
    uint8_t *out = nullptr;
    ~StripOut() { FreeMemory(out); }
};

void NextStrip(JPGCrop *r, StripOut &o, int jpegOut, int maxLines, int64_t fixW = 0, int64_t fixH = 0,
               int crop = 0) {
    const int64_t pad[3] = {255, 255, 255};
    o.width = fixW;
    o.height = fixH;
    o.bpl = fixW;
    o.msg = JPGZEZuzaCropStrip(1, crop, fixW > 0, r->nIsJpeg, r, jpegOut, maxLines, 0x1A, &o.out, &o.jpegSize, 0,
                               pad, &o.lines, &o.width, &o.height, &o.bpl, &o.status);
}

TEST_F(CropStore, StripEngineHandsOutNodesAndCapsJpegStrips) {
    // 3000 dpi keeps these raw pages below 32 inches.
    const jt::Image im = jt::DocumentPage(8, 65408 + 100, 1);
    uint8_t id = 0;
    int64_t st = 0;
    ASSERT_EQ(jpgQXAssignedImageId(&id, &st), 0);
    ASSERT_EQ(jpgQXSetInput(&id, 0, 0, 0, 0, 0, 0, im.px.data(), 0, 8, 0, 8, 65408, 8, 3000, 3000, &st), 0);
    ASSERT_EQ(jpgQXSetInput(&id, 0, 0, 0, 0, 0, 0, &im.px[65408 * 8], 0, 8, 0, 8, 100, 8, 3000, 3000, &st), 0);
    JPGCrop *r = jpgQXCropRecord(id);
    ASSERT_EQ(r->nImageStripNum, 2);
    {   // Raw output, 0 lines asked: the rest of each node.
        StripOut a, b, c;
        NextStrip(r, a, 0, 0);
        ASSERT_EQ(a.msg, 0);
        EXPECT_EQ(a.status, QS_MORESTRIPS);
        EXPECT_EQ(a.lines, 65408);
        EXPECT_EQ(memcmp(a.out, im.px.data(), 65408 * 8), 0);
        NextStrip(r, b, 0, 0);
        EXPECT_EQ(b.status, 0);
        EXPECT_EQ(b.lines, 100);
        EXPECT_EQ(memcmp(b.out, &im.px[65408 * 8], 800), 0);
        NextStrip(r, c, 0, 0);   // after the end: nothing, status 0
        EXPECT_EQ(c.msg, 0);
        EXPECT_EQ(c.lines, 0);
        EXPECT_EQ(c.status, 0);
    }
    // A fixed height of 70000 lines as JPEG: 65408 lines, then the pad rest.
    r->nNowPosOfImage = 0;
    r->nNowPosOfPage = 0;
    StripOut a, b;
    NextStrip(r, a, 1, 65408, 8, 70000);
    ASSERT_EQ(a.msg, 0);
    EXPECT_EQ(a.status, QS_MORESTRIPS);
    EXPECT_EQ(a.lines, 65408);
    jt::Image d;
    ASSERT_TRUE(jt::PeerDecode(a.out, a.jpegSize, d));
    EXPECT_EQ(d.height, 65408);
    NextStrip(r, b, 1, 65408, 8, 70000);
    ASSERT_EQ(b.msg, 0);
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(b.lines, 70000 - 65408);
    // A later call asking for another output kind is refused.
    r->nNowPosOfImage = 0;
    r->nNowPosOfPage = 0;
    StripOut e, f;
    NextStrip(r, e, 0, 1000);
    ASSERT_EQ(e.status, QS_MORESTRIPS);
    NextStrip(r, f, 1, 1000);
    EXPECT_EQ(f.msg, ERR_BADVALUE);
    EXPECT_EQ(f.status, QS_ILLEGALDATA);
}

TEST_F(CropStore, LargeRawStripsAreLoweredToFit) {
    // 40000 lines of 1000 bytes (+16) pass 32 MiB: lowered in steps of 512 lines.
    std::vector<uint8_t> page(static_cast<size_t>(40000) * 1000, 200);
    uint8_t id = 0;
    int64_t st = 0;
    ASSERT_EQ(jpgQXAssignedImageId(&id, &st), 0);
    ASSERT_EQ(jpgQXSetInput(&id, 0, 0, 0, 0, 0, 0, page.data(), 0, 8, 0, 1000, 40000, 1000, 3000, 3000, &st), 0);
    StripOut a;
    NextStrip(jpgQXCropRecord(id), a, 0, 0);
    ASSERT_EQ(a.msg, 0);
    EXPECT_EQ(a.lines, 40000 - 13 * 512);
    EXPECT_EQ(a.status, QS_MORESTRIPS);
}

}  // namespace
