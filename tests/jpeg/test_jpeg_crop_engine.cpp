// Projection histograms and the strip-wise crop engine: the profile
// reference and the window search on small strips with exact results, the
// vector counting loop against its scalar reference, and whole-page cuts checked
// against the source pixels and against libjpeg-turbo decoding the output.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/Public.h"
#include "jpeg/JPGCrop.h"
#include "jpeg/JPGPrivate.h"
#include "jpeg_test.h"

namespace {

// A white page with a textured block (alternating dark and light lines, so
// that vertical differences count) at [x0, x1) x [y0, y1).
jt::Image BlockPage(int w, int h, int comps, int x0, int y0, int x1, int y1) {
    jt::Image im{w, h, comps, std::vector<uint8_t>(static_cast<size_t>(w) * h * comps, 250)};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < comps; ++c)
                im.px[(static_cast<size_t>(y) * w + x) * comps + c] =
                    static_cast<uint8_t>(((y / 2) % 2) ? 30 + 40 * c : 200 - 30 * c);
    return im;
}

struct ProfileCase {
    int right;      // brightness of the right half
    int expect60;   // profile value of a right-band column afterwards
};

TEST(JpegCropHistogram, ProfileReferenceFromTheSideBands) {
    // 10 dpi: bands [8, 44) and [56, 92) of a 100-column page; one reference line.
    for (const ProfileCase c : {ProfileCase{124, -1}, ProfileCase{123, 123}}) {
        std::vector<uint8_t> strip(100 * 4, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 100; ++x) strip[y * 100 + x] = static_cast<uint8_t>(x < 50 ? 100 : c.right);
        std::vector<int32_t> cols(100, 0), rows(40, 0), profile(100, 0);
        ASSERT_EQ(jpgPositionHistogram(strip.data(), 8, 1, 0, 100, 40, 100, 10, 20, 0, 4, 1, cols.data(),
                                       rows.data(), profile.data()),
                  1);
        EXPECT_EQ(profile[20], 100) << c.right;
        EXPECT_EQ(profile[60], c.expect60) << c.right;
    }
}

TEST(JpegCropHistogram, StripsNearTheEndAndBadArguments) {
    std::vector<int32_t> cols(8, 0), rows(20, 0);
    // Within `step` lines of the end: success, nothing counted, other arguments unread.
    EXPECT_EQ(jpgPositionHistogram(nullptr, 0, 0, 0, 8, 20, 0, 0, 0, 17, 4, 3, nullptr, nullptr, nullptr), 1);
    std::vector<uint8_t> strip(8 * 4, 0);
    strip[8 * 3] = 255;   // one vertical difference at line 2 -> 3 (step 1)
    EXPECT_EQ(jpgPositionHistogram(strip.data(), 8, 1, 0, 8, 20, 8, 300, 300, 2, 4, 1, cols.data(), rows.data(),
                                   nullptr),
              1);
    EXPECT_EQ(cols[0], 1);
    EXPECT_EQ(rows[4], 1);   // strip line 2 is page line 4
    EXPECT_EQ(jpgPositionHistogram(strip.data(), 8, 2, 0, 8, 20, 8, 300, 300, 0, 4, 1, cols.data(), rows.data(),
                                   nullptr),
              -2);
    EXPECT_EQ(jpgPositionHistogram(strip.data(), 8, 1, 0, 8, 20, 8, 300, 300, 0, 4, 4, cols.data(), rows.data(),
                                   nullptr),
              -2);
}

// The counting loop's SSE2 form gives the counts of its scalar reference
// (and the same background profile): pages of paper, dark backing and text
// with noise near both thresholds, every pixel layout, steps of each
// resolution class, strips at the top (profile made and used) and further
// down, widths with a tail of fewer than sixteen pixels, a strip running
// past the page's end, and histograms that already hold counts.
TEST(JpegCropHistogram, VectorCountsMatchTheScalarLoop) {
    struct Case {
        int channels, seq, width, height, yRes, posY, lines;
    };
    const Case cases[] = {
        {1, 0, 300, 120, 300, 0, 60}, {3, 1, 333, 120, 300, 0, 48},  {3, 2, 257, 90, 600, 0, 40},
        {4, 3, 130, 80, 150, 0, 30},  {3, 1, 333, 120, 300, 48, 40}, {1, 0, 47, 40, 600, 20, 30},
        {4, 5, 511, 64, 300, 16, 48}, {3, 0, 16, 40, 100, 0, 12},
    };
    for (const Case &c : cases) {
        std::mt19937 rng(static_cast<unsigned>(c.width * 31 + c.posY));
        const int bpl = c.width * c.channels + 5;
        std::vector<uint8_t> strip(static_cast<size_t>(bpl) * c.lines);
        for (int y = 0; y < c.lines; ++y)
            for (int x = 0; x < c.width; ++x) {
                // Backing at both sides, paper between, text blocks; noise of
                // up to +-24 puts differences on both sides of 20 and 40.
                const bool paper = x > c.width / 8 && x < c.width - c.width / 8;
                const bool text = paper && (y / 3) % 3 == 0 && (x / 5) % 2 == 0;
                const int base = text ? 40 : (paper ? 225 : 70);
                for (int k = 0; k < c.channels; ++k) {
                    const int v = base + static_cast<int>(rng() % 49) - 24 + 5 * k;
                    strip[static_cast<size_t>(y) * bpl + static_cast<size_t>(x) * c.channels + k] =
                        static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
                }
            }
        const int step = c.yRes < 151 ? 1 : (c.yRes <= 400 ? 3 : 5);
        std::vector<int32_t> seedCols(static_cast<size_t>(c.width)), seedProfile(static_cast<size_t>(c.width), 0);
        for (int32_t &v : seedCols) v = static_cast<int32_t>(rng() % 7);
        if (c.posY > 0)  // a profile made by an earlier strip: byte means and -1
            for (int x = 0; x < c.width; ++x) seedProfile[x] = x % 5 == 0 ? -1 : static_cast<int32_t>(rng() % 256);
        struct Out {
            std::vector<int32_t> cols, rows, profile;
            int64_t r = 0;
        } got[2];
        for (int vec = 0; vec < 2; ++vec) {
            Out &o = got[vec];
            o.cols = seedCols;
            o.rows.assign(static_cast<size_t>(c.height), 3);
            o.profile = seedProfile;
            qxCpuUseVectors(vec == 1);
            o.r = jpgPositionHistogram(strip.data(), 8, c.channels, c.seq, c.width, c.height, bpl, 300, c.yRes, c.posY,
                                       c.lines, step, o.cols.data(), o.rows.data(), o.profile.data());
            qxCpuUseVectors(true);
        }
        const std::string what = "channels " + std::to_string(c.channels) + " width " + std::to_string(c.width) +
                                 " posY " + std::to_string(c.posY);
        ASSERT_EQ(got[0].r, 1) << what;
        EXPECT_EQ(got[1].r, got[0].r) << what;
        EXPECT_EQ(got[1].cols, got[0].cols) << what;
        EXPECT_EQ(got[1].rows, got[0].rows) << what;
        EXPECT_EQ(got[1].profile, got[0].profile) << what;
        int64_t counted = 0;
        for (size_t i = 0; i < got[0].rows.size(); ++i) counted += got[0].rows[i] - 3;
        EXPECT_GT(counted, 0) << what << ": the page has content";
        EXPECT_LT(counted, static_cast<int64_t>(c.width) * c.lines) << what << ": and plain paper";
    }
}

struct PositionCase {
    std::vector<int32_t> hist;
    int halfWin, threshold, minLen, pos1, pos2;
};

TEST(JpegCropHistogram, WindowSearch) {
    const std::vector<PositionCase> cases = {
        {{0, 0, 5, 5, 5, 0, 0, 0}, 0, 5, 1, 2, 5},        // plain range
        {{0, 0, 5, 5, 5, 0, 0, 0}, 1, 10, 1, 2, 5},       // window sums of 3 bins
        {{0, 0, 1, 1, 1, 0, 0, 0}, 0, 5, 1, 0, 8},        // no window reaches the threshold
        {{0, 0, 5, 5, 5, 0, 0, 0}, 0, 5, 4, 0, 8},        // range shorter than nMinLen
        {{0, 0, 5, 0, 0, 0, 0, 0}, 0, 0, 1, 0, 8},        // threshold 0: every index
        {{9, 0, 0, 0, 0, 0, 0, 9}, 0, 9, 20, 0, 8},       // nMinLen above nLen
    };
    for (const auto &c : cases) {
        int32_t p1 = -1, p2 = -1;
        ASSERT_EQ(jpgGetPosition(c.hist.data(), static_cast<int32_t>(c.hist.size()), c.halfWin, c.threshold,
                                 c.minLen, &p1, &p2),
                  1);
        EXPECT_EQ(p1, c.pos1);
        EXPECT_EQ(p2, c.pos2);
    }
    int32_t p1 = -1, p2 = -1;
    EXPECT_EQ(jpgGetPosition(nullptr, 8, 0, 0, 1, &p1, &p2), -2);
    EXPECT_EQ(p1, 0);
    EXPECT_EQ(p2, 8);
}

struct CropOut {
    int64_t msg = 0, status = 0, width = 0, height = 0, bpl = 0;
    uint64_t jpegSize = 0;
    uint8_t *out = nullptr;
    ~CropOut() { FreeMemory(out); }
};

void RunCrop(const jt::Image &im, CropOut &o, int doCrop, int jpegOut, int desSeq = 0, int64_t fixW = 0,
             int64_t fixH = 0, const int64_t pad[3] = nullptr, int dpi = 100, bool inPlace = false) {
    const int64_t zero[3] = {0, 0, 0};
    o.width = fixW;
    o.height = fixH;
    o.bpl = fixW * 4;
    const bool fixed = fixW > 0 || fixH > 0;
    std::vector<uint8_t> src = im.px;
    uint8_t *in = src.data();
    if (inPlace) {
        o.out = static_cast<uint8_t *>(AllocateMemory(nullptr, src.size(), 0));
        memcpy(o.out, src.data(), src.size());
        in = o.out;
    }
    o.msg = JPGZEZuzaCrop(1, doCrop, fixed, 0, in, 0, im.comps * 8, im.comps == 1 ? 0 : 1, im.width, im.height,
                          static_cast<int32_t>(im.stride()), dpi, dpi, jpegOut, 0x1A, &o.out, &o.jpegSize, desSeq,
                          pad ? pad : zero, &o.width, &o.height, &o.bpl, &o.status);
}

TEST(JpegCropEngine, RawCutEqualsTheSourceBlock) {
    // 100 dpi: the block must span more than one inch to be found.
    const jt::Image im = BlockPage(400, 300, 3, 90, 60, 310, 250);
    CropOut o;
    RunCrop(im, o, 1, 0);
    ASSERT_EQ(o.msg, 0);
    // Windows of one bin on each side widen the block by one column each way;
    // the lines above and below its edges differ from it (vertical test) and
    // widen it by one more line each way.
    EXPECT_EQ(o.width, 222);
    EXPECT_EQ(o.height, 194 - 1);
    EXPECT_EQ(o.bpl, o.width * 3);
    for (int y = 0; y < o.height; ++y)
        ASSERT_EQ(memcmp(&im.px[(static_cast<size_t>(58 + y) * im.width + 89) * 3], o.out + y * o.bpl,
                         static_cast<size_t>(o.bpl)),
                  0)
            << y;
}

TEST(JpegCropEngine, FixedSizeCutsTheOddColumnOnTheRight) {
    const jt::Image im = BlockPage(300, 200, 1, 0, 0, 300, 200);
    CropOut o;
    RunCrop(im, o, 0, 0, 0, 297, 150);
    ASSERT_EQ(o.msg, 0);
    ASSERT_EQ(o.width, 297);
    ASSERT_EQ(o.height, 150);
    // (300 - 297) / 2 = 1 column cut on the left, 2 on the right.
    for (int y = 0; y < 150; y += 37) EXPECT_EQ(memcmp(o.out + y * 297, &im.px[y * 300 + 1], 297), 0) << y;
}

TEST(JpegCropEngine, PadColourAndFourthByte) {
    const jt::Image im = BlockPage(100, 80, 3, 0, 0, 100, 80);
    const int64_t pad[3] = {10, 20, 30};
    CropOut o;
    RunCrop(im, o, 0, 0, 2, 120, 90, pad);   // RGBA output, 20 pad columns, 10 pad lines
    ASSERT_EQ(o.msg, 0);
    ASSERT_EQ(o.bpl, 480);
    const uint8_t *p = o.out;   // left pad pixel of the first line
    EXPECT_EQ(p[0], 10);
    EXPECT_EQ(p[1], 20);
    EXPECT_EQ(p[2], 30);
    EXPECT_EQ(p[3], 0);
    const uint8_t *c = o.out + 10 * 4;   // first content pixel
    EXPECT_EQ(memcmp(c, &im.px[0], 3), 0);
    const uint8_t *b = o.out + 85 * 480 + 50 * 4;   // bottom pad line
    EXPECT_EQ(b[0], 10);
    EXPECT_EQ(b[2], 30);
    // A gray page stays gray whatever sequence is asked for.
    const jt::Image g = BlockPage(100, 80, 1, 0, 0, 100, 80);
    CropOut og;
    RunCrop(g, og, 0, 0, 2, 100, 80, pad);
    ASSERT_EQ(og.msg, 0);
    EXPECT_EQ(og.bpl, 100);
}

TEST(JpegCropEngine, JpegOutputStripsAndPadLines) {
    struct Case {
        int height, fixH, rst;
    };
    for (const Case c : {Case{128, 0, 0}, Case{129, 0, 1}, Case{100, 300, 2}}) {
        const jt::Image im = BlockPage(64, c.height, 3, 0, 0, 64, c.height);
        const int64_t pad[3] = {0, 0, 255};
        CropOut o;
        RunCrop(im, o, 0, 1, 0, c.fixH ? 64 : 0, c.fixH, pad);
        ASSERT_EQ(o.msg, 0) << c.height;
        ASSERT_GT(o.jpegSize, 0u);
        int rst = 0;
        for (uint64_t i = 0; i + 1 < o.jpegSize; ++i)
            if (o.out[i] == 0xFF && o.out[i + 1] >= 0xD0 && o.out[i + 1] <= 0xD7) ++rst;
        EXPECT_EQ(rst, c.rst) << c.height;
        jt::Image d;
        ASSERT_TRUE(jt::PeerDecode(o.out, o.jpegSize, d)) << c.height;
        EXPECT_EQ(d.height, c.fixH ? c.fixH : c.height);
        if (c.fixH) {
            const uint8_t *p = &d.px[(static_cast<size_t>(250) * 64 + 30) * 3];
            EXPECT_NEAR(p[2], 255, 8);
            EXPECT_NEAR(p[0], 0, 8);
        } else {
            const jt::Stats s = jt::Compare(im.px.data(), d.px.data(), im.px.size());
            EXPECT_GT(s.psnr, 25.0);
        }
    }
}

TEST(JpegCropEngine, LongRawPageInPlaceIsConvertedToJpegFirst) {
    // 32 inches at 50 dpi: the in-place copy gives way to a JPEG conversion.
    const jt::Image im = BlockPage(64, 1600, 1, 0, 0, 64, 1600);
    CropOut o;
    RunCrop(im, o, 0, 0, 0, 0, 0, nullptr, 50, true);
    ASSERT_EQ(o.msg, 0);
    ASSERT_EQ(o.width, 64);
    ASSERT_EQ(o.height, 1600);
    const jt::Stats s = jt::Compare(im.px.data(), o.out, im.px.size());
    EXPECT_GT(s.psnr, 25.0);
}

TEST(JpegCropEngine, RefusedArguments) {
    const jt::Image im = BlockPage(64, 64, 1, 0, 0, 64, 64);
    CropOut o;
    const int64_t zero[3] = {};
    o.msg = JPGZEZuzaCrop(0, 0, 0, 0, im.px.data(), 0, 8, 0, 64, 64, 64, 100, 100, 0, 0, &o.out, &o.jpegSize, 0,
                          zero, &o.width, &o.height, &o.bpl, &o.status);
    EXPECT_EQ(o.msg, ERR_BADVALUE);
    EXPECT_EQ(o.status, QS_ILLEGALDATA);
    o.msg = JPGZEZuzaCrop(1, 0, 0, 0, im.px.data(), 0, 16, 0, 64, 64, 64, 100, 100, 0, 0, &o.out, &o.jpegSize, 0,
                          zero, &o.width, &o.height, &o.bpl, &o.status);
    EXPECT_EQ(o.msg, ERR_NOTSUPPORT);
    o.msg = JPGZEZuzaCrop(1, 0, 0, 0, im.px.data(), 0, 8, 0, 64, 64, 64, 100, 100, 1, 0x40, &o.out, &o.jpegSize, 0,
                          zero, &o.width, &o.height, &o.bpl, &o.status);
    EXPECT_EQ(o.msg, ERR_BADVALUE);   // sampling index 4
    EXPECT_EQ(o.out, nullptr);
    o.msg = JPGZEZuzaCrop(1, 0, 0, 0, im.px.data(), 0, 8, 7, 64, 64, 64, 100, 100, 0, 0, &o.out, &o.jpegSize, 0,
                          zero, &o.width, &o.height, &o.bpl, &o.status);
    EXPECT_EQ(o.status, QS_MODEUNSUPPORTED);
}

TEST(JpegCropEngine, JpegInputCutMatchesTheRawCut) {
    const jt::Image im = BlockPage(400, 300, 1, 90, 60, 310, 250);
    uint8_t *enc = nullptr;
    uint64_t len = 0;
    int64_t st = 0;
    ASSERT_EQ(jpgEncoder(im.px.data(), &enc, 0, 0x1C, 8, 0, im.width, im.height, im.width, 100, 100, &len, &st), 0);
    const std::vector<uint8_t> jpg(enc, enc + len);
    FreeMemory(enc);
    CropOut raw, fromJpeg;
    RunCrop(im, raw, 1, 0);
    const int64_t zero[3] = {};
    fromJpeg.msg = JPGZEZuzaCrop(1, 1, 0, 1, jpg.data(), static_cast<uint32_t>(jpg.size()), 0, 0, 0, 0, 0, 100, 100,
                                 0, 0, &fromJpeg.out, &fromJpeg.jpegSize, 0, zero, &fromJpeg.width,
                                 &fromJpeg.height, &fromJpeg.bpl, &fromJpeg.status);
    ASSERT_EQ(raw.msg, 0);
    ASSERT_EQ(fromJpeg.msg, 0);
    EXPECT_NEAR(fromJpeg.width, raw.width, 4);
    EXPECT_NEAR(fromJpeg.height, raw.height, 4);
}

}  // namespace

namespace {

// A cut that starts below the first strip of a stream without restart
// intervals reads its lines in order: its pixels are those of the same
// stream with a restart interval on every MCU row (the same coefficients),
// gray and colour 4:2:0, and of the whole page decoded from the top.
TEST(JpegCropEngine, StreamWithoutRestartsCutsLikeOneWithThem) {
    struct Case {
        int comps, h, v;
    };
    for (const Case k : {Case{1, 1, 1}, Case{3, 2, 2}}) {
        SCOPED_TRACE(k.comps);
        const jt::Image im = BlockPage(400, 700, k.comps, 90, 330, 310, 640);
        const int mcusPerRow = (400 + 8 * k.h - 1) / (8 * k.h);
        const std::vector<uint8_t> plain = jt::PeerEncode(im, 90, k.h, k.v, 0);
        const std::vector<uint8_t> marked = jt::PeerEncode(im, 90, k.h, k.v, mcusPerRow);
        ASSERT_FALSE(plain.empty());
        ASSERT_FALSE(marked.empty());
        CropOut cut[2];
        const std::vector<uint8_t> *streams[2] = {&plain, &marked};
        const int64_t zero[3] = {};
        for (int i = 0; i < 2; ++i)
            cut[i].msg = JPGZEZuzaCrop(1, 1, 0, 1, streams[i]->data(), static_cast<uint32_t>(streams[i]->size()), 0, 0,
                                       0, 0, 0, 100, 100, 0, 0, &cut[i].out, &cut[i].jpegSize, 0, zero, &cut[i].width,
                                       &cut[i].height, &cut[i].bpl, &cut[i].status);
        ASSERT_EQ(cut[0].msg, 0);
        ASSERT_EQ(cut[1].msg, 0);
        ASSERT_EQ(cut[0].width, cut[1].width);
        ASSERT_EQ(cut[0].height, cut[1].height);
        ASSERT_GT(cut[0].height, 250);
        for (int64_t y = 0; y < cut[0].height; ++y)
            ASSERT_EQ(memcmp(cut[0].out + y * cut[0].bpl, cut[1].out + y * cut[1].bpl, static_cast<size_t>(cut[0].bpl)),
                      0)
                << y;
        // The cut's first line is a line of the page decoded from the top.
        jt::Image whole;
        ASSERT_TRUE(jt::OwnDecode(plain, whole));
        bool found = false;
        for (int y = 0; y < whole.height && !found; ++y)
            for (int x = 0; x + cut[0].width <= whole.width && !found; ++x)
                found = memcmp(&whole.px[(static_cast<size_t>(y) * whole.width + x) * k.comps], cut[0].out,
                               static_cast<size_t>(cut[0].bpl)) == 0;
        EXPECT_TRUE(found);
    }
}

}  // namespace

namespace {

// Lines decoded with a column window hold, inside the window, exactly the
// pixels of a whole decode (edges inside MCUs; gray, 3- and 4-byte colour,
// with and without restart intervals), and a window that starts below the
// top of a rewound decoder reads the same lines again.
TEST(JpegCropEngine, ColumnWindowDecodesTheWantedColumnsExactly) {
    struct Case {
        int comps, outBytes, h, v, restart;
    };
    const int w = 203, h = 150, x0 = 37, x1 = 141, top = 48;
    for (const Case k : {Case{1, 1, 1, 1, 0}, Case{3, 3, 2, 2, 0}, Case{3, 3, 2, 1, 13}, Case{3, 4, 2, 2, 7}}) {
        SCOPED_TRACE(k.comps * 100 + k.outBytes * 10 + k.restart);
        const std::vector<uint8_t> s = jt::PeerEncode(jt::DocumentPage(w, h, k.comps), 85, k.h, k.v, k.restart);
        const int64_t bpp = 8 * k.outBytes, seq = k.outBytes == 1 ? 0 : (k.outBytes == 4 ? 2 : 1);
        const size_t bpl = static_cast<size_t>(w) * k.outBytes;
        auto open = [&](int32_t &id) {
            int64_t b = 0, ww = 0, hh = 0;
            return QXJPGWriteJFIF(&id, s.data(), s.size(), 0, &b, &ww, &hh, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr);
        };
        int32_t id = 0;
        ASSERT_EQ(open(id), JPGMsg_Ok);
        std::vector<uint8_t> whole(bpl * h);
        ASSERT_EQ(QXJPGJpegDecoderStrip(&id, whole.data(), bpp, seq, 0, h, static_cast<int64_t>(bpl)), JPGMsg_Ok);
        ASSERT_EQ(open(id), JPGMsg_Ok);
        ASSERT_EQ(QXJPGKeepDecoder(&id), JPGMsg_Ok);
        ASSERT_EQ(QXJPGSetDecoderColumns(&id, x0, x1), JPGMsg_Ok);
        for (int pass = 0; pass < 2; ++pass) {
            const int from = pass == 0 ? 0 : top;
            std::vector<uint8_t> cut(bpl * h, 0);
            ASSERT_EQ(QXJPGJpegDecoderStrip(&id, cut.data(), bpp, seq, from, h - from, static_cast<int64_t>(bpl)),
                      JPGMsg_Ok);
            for (int y = 0; y < h - from; ++y)
                ASSERT_EQ(memcmp(&cut[y * bpl + x0 * k.outBytes], &whole[(from + y) * bpl + x0 * k.outBytes],
                                 static_cast<size_t>(x1 - x0) * k.outBytes),
                          0)
                    << pass << " " << y;
            ASSERT_EQ(QXJPGRewindDecoder(&id), JPGMsg_Ok);
        }
        EXPECT_EQ(QXJPGSetDecoderColumns(&id, 10, w + 1), JPGMsg_BadValue);
        QXJPGResetJpeg(&id);
    }
}

}  // namespace
