// The entries DoScanEye and DoScanEye2 and the export lThreshold: what they
// write into the record, what they refuse, and pages whose result follows
// from the rules alone.
#include <functional>
#include <random>
#include <string>

#include "ThresholdTest.h"
#include "support/debug_scope.h"

using namespace thrtest;

namespace {

// A record and page with a few dark squares on paper at 240.
struct Job {
    // Initialised before the constructor body runs, which takes the source stride from it.
    NIDATA ni;
    std::vector<uint8_t> src, bw;
    int64_t status = 0;
    // The four squares start a quarter down the page, at 1/6, 2/6, 3/6 and 4/6 of its width. On a
    // 400 x 300 page each is 22 pixels wide and 32 high, the first at (66, 75). Colour pages get
    // the same value in every byte of a pixel.
    Job(int w, int h, int dpi, int bits = 8) : ni(Record(w, h, bits, dpi)) {
        src.assign(static_cast<size_t>(ni.InImage.BytesPerLine) * h, 240);
        for (int k = 0; k < 4; ++k)
            for (int y = h / 4; y < h / 4 + h / 10 + 2; ++y)
                for (int x = (k + 1) * w / 6; x < (k + 1) * w / 6 + w / 20 + 2; ++x)
                    for (int c = 0; c < bits / 8; ++c)
                        src[static_cast<size_t>(y) * ni.InImage.BytesPerLine + static_cast<size_t>(x) * (bits / 8) +
                            c] = 30;
        // Eight spare bytes per row leave room for a caller's stride wider than the page, such as
        // the 130 bytes used for 1001 pixels below. The fill value shows whether the buffer was
        // written.
        bw.assign(static_cast<size_t>((w + 7) / 8 + 8) * h, 0x5A);
    }
    // lThreshold takes the address of a pointer to the output block, hence the local. The record
    // and status stay in the job, so a test can inspect what the call left there.
    int32_t export_() {
        unsigned char *out = bw.data();
        return lThreshold(src.data(), &out, &ni, nullptr, &status);
    }
};

// Bytes of the record that differ, as a list of offsets.
std::vector<size_t> Changed(const NIDATA &a, const NIDATA &b) {
    // Compares the raw bytes, so a change in a field that no test names is found too.
    std::vector<size_t> d;
    const auto *pa = reinterpret_cast<const uint8_t *>(&a), *pb = reinterpret_cast<const uint8_t *>(&b);
    for (size_t i = 0; i < sizeof(NIDATA); ++i)
        if (pa[i] != pb[i]) d.push_back(i);
    return d;
}

// Each pair is an offset and a length, the end excluded. An empty list of changes passes.
bool OnlyWithin(const std::vector<size_t> &changed, std::initializer_list<std::pair<size_t, size_t>> fields) {
    for (size_t off : changed) {
        bool ok = false;
        for (auto [from, len] : fields) ok = ok || (off >= from && off < from + len);
        if (!ok) return false;
    }
    return true;
}

}  // namespace

TEST(DoScanEye, RecordEffectsOfTheBlockEngine) {
    FreshProcess();
    // Level 0 takes the device default 20 and writes it back; stride 0 becomes
    // Pixel / 8 (1001 pixels: 125 bytes, ImageWidth 1000). Besides them only
    // the result size and the detected background level change.
    Job job(1001, 300, 300);
    // Copied before the call, as the comparison below needs the record as the caller set it.
    const NIDATA before = job.ni;
    ASSERT_EQ(job.export_(), 0);
    EXPECT_EQ(job.status, 0);
    EXPECT_EQ(static_cast<uint8_t>(job.ni.OutImage.BW.DynamicLevel), 20);
    EXPECT_EQ(thrtest::V(job.ni.OutImage.BW.BytesPerLine), 125);
    EXPECT_EQ(thrtest::V(job.ni.OutImage.ImageWidth), 1000u);
    EXPECT_EQ(thrtest::V(job.ni.OutImage.ImageHeight), 300u);
    // The eight bytes from ImageWidth have to take in ImageHeight too, which goes from 0 to 300
    // here.
    EXPECT_TRUE(OnlyWithin(Changed(before, job.ni), {{offsetof(NIDATA, OutImage.BW.DynamicLevel), 1},
                                                      {offsetof(NIDATA, OutImage.BW.BytesPerLine), 2},
                                                      {offsetof(NIDATA, OutImage.ImageWidth), 8},
                                                      {offsetof(NIDATA, InImage.BackgroundColor), 1}}));
    // A loose lower bound: the four squares hold 4 * 52 * 32 = 6656 dark pixels, so this shows
    // that they come out black without fixing their outline.
    EXPECT_GT(CountBlack(job.bw, 125, 1000, 300), 1000);

    // A level and stride of the caller stay as they are.
    Job own(1001, 300, 300);
    own.ni.OutImage.BW.DynamicLevel = 30;
    // Wider than the 126 bytes the page needs. ImageWidth follows the stride, 130 * 8 = 1040, and
    // not the 1001 pixels of the page.
    own.ni.OutImage.BW.BytesPerLine = 130;
    ASSERT_EQ(own.export_(), 0);
    EXPECT_EQ(own.ni.OutImage.BW.DynamicLevel, 30);
    EXPECT_EQ(thrtest::V(own.ni.OutImage.ImageWidth), 1040u);

    // Without the 1-bit result asked for, the buffer is not written and the
    // width is the page's.
    Job none(400, 300, 300);
    // Clearing OutMode drops the request for the 1-bit result that Record sets.
    none.ni.OutImage.OutMode = 0;
    ASSERT_EQ(none.export_(), 0);
    EXPECT_EQ(thrtest::V(none.ni.OutImage.ImageWidth), 400u);
    EXPECT_EQ(thrtest::V(none.ni.OutImage.ImageHeight), 300u);
    for (uint8_t v : none.bw) EXPECT_EQ(v, 0x5A);
}

TEST(DoScanEye, RefusalsLeaveRecordAndBufferUntouched) {
    FreshProcess();
    struct Case {
        const char *what;
        // Spoils a job that is otherwise valid, so the refusal can be put down to this one change.
        std::function<void(Job &)> setup;
        int32_t msg;
        int64_t status;
    };
    // The base page is 400 x 300 gray with 400 bytes per row, so a stride of 399 is one byte
    // short. msg is the value returned and status the code stored through the pointer; cases with
    // the same msg can differ in status.
    const Case cases[] = {
        {"four channels", [](Job &j) { j.ni.InImage.Channels = 4; }, ERR_NOTSUPPORT, QS_BITSUNSUPPORTED},
        {"1-bit page", [](Job &j) { j.ni.InImage.ScanMode = QX_MODE_BW; }, ERR_BADVALUE, QS_MODEUNSUPPORTED},
        {"mode 0x81", [](Job &j) { j.ni.InImage.ScanMode = 0x81; }, ERR_BADVALUE, QS_MODEUNSUPPORTED},
        {"no gray or colour bit", [](Job &j) { j.ni.InImage.ScanMode = 0x20; }, ERR_BADVALUE, QS_BITSUNSUPPORTED},
        {"empty page", [](Job &j) { j.ni.InImage.Pixel = 0; }, ERR_BADVALUE, QS_ILLEGALDATA},
        {"stride shorter than a row", [](Job &j) { j.ni.InImage.BytesPerLine = 399; }, ERR_BADVALUE, QS_ILLEGALDATA},
        {"depth of 16 bits",
         [](Job &j) {
             j.ni.InImage.BitsPerPixel = 16;
             // Two bytes for each of the 400 pixels: the stride fits the depth, so the depth is
             // what gets refused.
             j.ni.InImage.BytesPerLine = 800;
         },
         ERR_NOTSUPPORT, QS_BITSUNSUPPORTED},
        {"region mode, page below the window",
         [](Job &j) {
             j.ni.OutImage.BW.Mode = 10;
             // One line below the window of 16 that the region engine needs at 300 dpi.
             j.ni.InImage.Line = 15;
         },
         ERR_NODATA, QS_ILLEGALDATA},
    };
    for (const auto &cs : cases) {
        Job job(400, 300, 300);
        cs.setup(job);
        const NIDATA before = job.ni;
        // A value none of the cases expects, so a call that leaves the status alone fails the
        // check.
        job.status = 12345;
        SCOPED_TRACE(cs.what);
        EXPECT_EQ(job.export_(), cs.msg);
        EXPECT_EQ(job.status, cs.status);
        // The 16-bit case is exempt from the record comparison; its output buffer is still
        // checked.
        if (std::string(cs.what) != "depth of 16 bits") EXPECT_TRUE(Changed(before, job.ni).empty());
        for (uint8_t v : job.bw) EXPECT_EQ(v, 0x5A);
    }
    // Null pointers: the record, the source and the output block.
    Job job(400, 300, 300);
    // The output can be missing in two ways: no pointer to the block, or a pointer to a null
    // block. Both are tried below.
    unsigned char *out = job.bw.data(), *none = nullptr;
    int64_t status = 0;
    EXPECT_EQ(lThreshold(job.src.data(), &out, nullptr, nullptr, &status), ERR_BADVALUE);
    EXPECT_EQ(status, QS_BADPOINTER);
    EXPECT_EQ(lThreshold(nullptr, &out, &job.ni, nullptr, &status), ERR_ILLEGALINPUTBUFFER);
    EXPECT_EQ(status, QS_ILLEGALINPUTBUFFER);
    EXPECT_EQ(lThreshold(job.src.data(), nullptr, &job.ni, nullptr, &status), ERR_ILLEGALINPUTBUFFER);
    EXPECT_EQ(lThreshold(job.src.data(), &none, &job.ni, nullptr, &status), ERR_ILLEGALINPUTBUFFER);
    // This call succeeds and fills in job.ni, so the copies made in the loop below start from a
    // record that has already been through the block engine.
    EXPECT_EQ(lThreshold(job.src.data(), &out, &job.ni, nullptr, nullptr), 0);   // no status pointer
    for (int mode : {0, 10}) {
        NIDATA ni = job.ni;
        ni.OutImage.BW.Mode = static_cast<uint8_t>(mode);
        // DoScanEye takes the output first and the source second, the reverse of lThreshold, and
        // the output as a plain pointer. Here the source is null; the next calls leave out the
        // output and then the record.
        EXPECT_EQ(DoScanEye(job.bw.data(), nullptr, &ni, 300, &status, 0), ERR_BADVALUE);
        EXPECT_EQ(status, QS_BADPOINTER);
        EXPECT_EQ(DoScanEye(nullptr, job.src.data(), &ni, 300, &status, 0), ERR_BADVALUE);
        EXPECT_EQ(DoScanEye(job.bw.data(), job.src.data(), nullptr, 300, &status, 0), ERR_BADVALUE);
        ni.OutImage.OutMode = 0;   // nothing to write: no output buffer needed
        EXPECT_EQ(DoScanEye(nullptr, job.src.data(), &ni, 300, &status, 0), 0);
    }
}

TEST(DoScanEye, SameBufferLinesArgumentAndRepeatedPages) {
    FreshProcess();
    for (int mode : {0, 10}) {
        // Job a keeps source and result apart, while b has its result written into its own source
        // buffer.
        Job a(400, 300, 300), b(400, 300, 300);
        a.ni.OutImage.BW.Mode = b.ni.OutImage.BW.Mode = static_cast<uint8_t>(mode);
        ASSERT_EQ(DoScanEye(a.bw.data(), a.src.data(), &a.ni, 300, &a.status, 0), 0);
        // The result written over the source, and a wrong nLines: the same.
        ASSERT_EQ(DoScanEye(b.src.data(), b.src.data(), &b.ni, 17, &b.status, 0), 0);
        // 400 pixels make 50 bytes per row, for 300 rows. Only this part of b.src is compared; the
        // rest of that buffer lies beyond the result.
        const size_t bytes = 50u * 300u;
        EXPECT_TRUE(std::equal(a.bw.begin(), a.bw.begin() + static_cast<long>(bytes), b.src.begin())) << mode;
        // The same page again, after pages of the other engine: the same.
        Job c(400, 300, 300), other(400, 300, 300);
        // Swaps 0 and 10, so the page in between goes through the other engine.
        other.ni.OutImage.BW.Mode = static_cast<uint8_t>(10 - mode);
        // A level unlike the default: if it stayed behind in module state, job c, which sets no
        // level, would come out different from a.
        other.ni.OutImage.BW.DynamicLevel = 60;
        ASSERT_EQ(other.export_(), 0);
        c.ni.OutImage.BW.Mode = static_cast<uint8_t>(mode);
        ASSERT_EQ(DoScanEye(c.bw.data(), c.src.data(), &c.ni, 300, &c.status, 0), 0);
        EXPECT_TRUE(std::equal(a.bw.begin(), a.bw.begin() + static_cast<long>(bytes), c.bw.begin())) << mode;
    }
}

TEST(DoScanEye2, RecordEffectsOfTheRegionEngine) {
    FreshProcess();
    struct Case {
        uint32_t xres;
        // Smallest page side that is accepted at this resolution.
        int window;
    };
    // 199 and 200 lie on the two sides of a step in the window size; 600 and 1200 share the same
    // window.
    const Case cases[] = {{199, 8}, {200, 12}, {300, 16}, {400, 18}, {600, 20}, {1200, 20}};
    for (const auto &cs : cases) {
        // One pixel short of the window, exactly the window, and well above it.
        for (int extra : {-1, 0, 30}) {
            const int size = cs.window + extra;
            if (size < 1) continue;
            NIDATA ni = Record(size, size, 8, cs.xres);
            ni.OutImage.BW.Mode = 10;
            // Preset so that a background level written by the engine would show; the value has to
            // come back unchanged.
            ni.InImage.BackgroundColor = 255;
            std::vector<uint8_t> src(static_cast<size_t>(size) * size, 220), bw(static_cast<size_t>(size) * size, 0x5A);
            // Every seventh pixel is dark, so the accepted pages are not blank.
            for (int i = 0; i < size * size; i += 7) src[static_cast<size_t>(i)] = 20;
            const NIDATA before = ni;
            int64_t status = 0;
            const int32_t msg = DoScanEye(bw.data(), src.data(), &ni, ni.InImage.Line, &status, 0);
            SCOPED_TRACE(std::to_string(cs.xres) + " dpi, size " + std::to_string(size));
            EXPECT_EQ(thrtest::V(ni.InImage.Pixel), thrtest::V(before.InImage.Pixel));
            EXPECT_EQ(thrtest::V(ni.InImage.Line), thrtest::V(before.InImage.Line));
            EXPECT_EQ(ni.InImage.BackgroundColor, 255);
            EXPECT_EQ(ni.OutImage.BW.DynamicLevel, 0);   // not written back by this engine
            if (extra < 0) {
                EXPECT_EQ(msg, ERR_NODATA);
                EXPECT_EQ(status, QS_ILLEGALDATA);
                EXPECT_TRUE(Changed(before, ni).empty());
            } else {
                EXPECT_EQ(msg, 0);
                // The stride rounds down to whole bytes: 46 pixels (window 16 plus 30) give 5
                // bytes and an ImageWidth of 40.
                EXPECT_EQ(thrtest::V(ni.OutImage.BW.BytesPerLine), size / 8);
                EXPECT_EQ(thrtest::V(ni.OutImage.ImageWidth), 8u * static_cast<uint32_t>(size / 8));
                EXPECT_EQ(thrtest::V(ni.OutImage.ImageHeight), static_cast<uint32_t>(size));
            }
        }
    }
    // Without the 1-bit result: nothing written, ImageWidth is the page's.
    NIDATA ni = Record(300, 200, 8, 300);
    ni.OutImage.BW.Mode = 10;
    ni.OutImage.OutMode = 0;
    std::vector<uint8_t> src(60000, 230), bw(8000, 0x5A);
    int64_t status = 0;
    // Called directly here, whereas the loop above reaches this engine through DoScanEye and Mode
    // 10.
    ASSERT_EQ(DoScanEye2(bw.data(), src.data(), &ni, 200, &status, 0), 0);
    EXPECT_EQ(thrtest::V(ni.OutImage.ImageWidth), 300u);
    for (uint8_t v : bw) EXPECT_EQ(v, 0x5A);
    // A negative flag leaves the regions unclassified and still decides the page.
    NIDATA neg = Record(300, 200, 8, 300);
    // The last argument is the flag. neg leaves Mode at 0, as the direct call does not go through
    // the choice of engine in DoScanEye.
    ASSERT_EQ(DoScanEye2(bw.data(), src.data(), &neg, 200, &status, -1), 0);
    EXPECT_EQ(thrtest::V(neg.InImage.Pixel), 300u);
    // FillSeeds is engine state outside the record, so it is checked on its own: no seeds may be
    // left after this page.
    EXPECT_TRUE(scaneye::FillSeeds.empty());
}

TEST(DoScanEye, PagesWhoseResultFollowsFromTheRules) {
    FreshProcess();
    struct Case {
        const char *what;
        int w, h, dpi, mode;
        // Level of every pixel; the pages are uniform, so the expected count needs no reference
        // image.
        uint8_t value;
        int blacks;   // -1: every pixel
    };
    const Case cases[] = {
        // The block engine decides no pixel of a page without a middle pass
        // and without reference lines inside it.
        {"1x1 black", 1, 1, 300, 0, 0, 0},
        {"5x3 black", 5, 3, 300, 0, 0, 0},
        {"5x3 black at 200 dpi", 5, 3, 200, 0, 0, 0},
        // 3 x 100: one thumbnail column; the plain threshold and the bands
        // decide every pixel from the page threshold.
        {"3x100 black", 3, 100, 300, 0, 0, -1},
        {"3x100 white", 3, 100, 300, 0, 200, 0},
        {"white A6 page", 1240, 1748, 300, 0, 255, 0},
        {"white A6 page, region engine", 1240, 1748, 300, 10, 255, 0},
        {"white page at 1200 dpi, region engine", 600, 400, 1200, 10, 250, 0},
    };
    for (const auto &cs : cases) {
        NIDATA ni = Record(cs.w, cs.h, 8, cs.dpi);
        ni.OutImage.BW.Mode = static_cast<uint8_t>(cs.mode);
        // Rounded up so that the last pixels have a byte. The default of w / 8 would give a
        // 5-pixel page no bytes at all, as the end of this test shows.
        ni.OutImage.BW.BytesPerLine = static_cast<uint16_t>((cs.w + 7) / 8);
        // Makes the bits past the page white. For a width of 5 the mask in the last check is (1 <<
        // 3) - 1 = 7, the three low bits of the first byte.
        ni.OutImage.BW.Background = 255;
        std::vector<uint8_t> src(static_cast<size_t>(cs.w) * cs.h, cs.value);
        std::vector<uint8_t> bw(static_cast<size_t>((cs.w + 7) / 8) * cs.h, 0x5A);
        unsigned char *out = bw.data();
        int64_t status = 0;
        SCOPED_TRACE(cs.what);
        ASSERT_EQ(lThreshold(src.data(), &out, &ni, nullptr, &status), 0);
        const int stride = (cs.w + 7) / 8;
        const int blacks = CountBlack(bw, stride, cs.w, cs.h);
        // CountBlack looks at the page's columns only, so the filler bits do not count. For the 3
        // x 100 black page, -1 stands for all 300 pixels.
        EXPECT_EQ(blacks, cs.blacks < 0 ? cs.w * cs.h : cs.blacks);
        // Bits past the page take the background byte.
        if (cs.w % 8) EXPECT_EQ(bw[0] & ((1 << (8 - cs.w % 8)) - 1), (1 << (8 - cs.w % 8)) - 1);
    }
    // The default stride of a page narrower than 8 pixels holds no byte.
    NIDATA ni = Record(5, 3, 8, 300);
    std::vector<uint8_t> src(15, 0), bw(4, 0x5A);
    unsigned char *out = bw.data();
    int64_t status = 0;
    // The call still reports success: a result without bytes is no error, and the stride of 0 and
    // the width of 0 are what the record then says.
    EXPECT_EQ(lThreshold(src.data(), &out, &ni, nullptr, &status), 0);
    EXPECT_EQ(thrtest::V(ni.OutImage.BW.BytesPerLine), 0);
    EXPECT_EQ(thrtest::V(ni.OutImage.ImageWidth), 0u);
    EXPECT_EQ(bw[0], 0x5A);
}

TEST(DoScanEye, ColourDepthsTakeTheSamePathAsTheirGray) {
    FreshProcess();
    // A neutral colour page in RGB, RGBA and ARGB gives the result of its gray page.
    Job gray(500, 300, 300);
    ASSERT_EQ(gray.export_(), 0);
    for (int bits : {24, 32}) {
        for (bool argb : {false, true}) {
            // ARGB differs from RGBA in the place of the fourth byte, so it has no meaning for 24
            // bits.
            if (bits == 24 && argb) continue;
            NIDATA ni = Record(500, 300, bits, 300, 0, argb);
            const int bytes = bits / 8;
            std::vector<uint8_t> src(static_cast<size_t>(500 * bytes) * 300);
            // Every byte of a pixel takes the gray value, the fourth included, so the result
            // cannot depend on which byte is taken for colour.
            for (size_t i = 0; i < 500u * 300u; ++i)
                for (int c = 0; c < bytes; ++c)
                    src[i * static_cast<size_t>(bytes) + static_cast<size_t>(c)] = gray.src[i];
            std::vector<uint8_t> bw(gray.bw.size(), 0x5A);
            unsigned char *out = bw.data();
            int64_t status = 0;
            SCOPED_TRACE(std::to_string(bits) + (argb ? " ARGB" : ""));
            ASSERT_EQ(lThreshold(src.data(), &out, &ni, nullptr, &status), 0);
            // Both records leave the stride at 0, which becomes 500 / 8 = 62 bytes, so the 300
            // rows lie at the same offsets in the two buffers.
            EXPECT_TRUE(std::equal(bw.begin(), bw.begin() + 62 * 300, gray.bw.begin()));
        }
    }
}

TEST(DoScanEye2, SimpleMethodOnABlankPage) {
    FreshProcess();
    // A blank page with noise of +-6: no paper pixel outside the background
    // band (division level 0), an edge threshold above 39 from the noise: the
    // padded page is packed at the background threshold directly.
    std::vector<uint8_t> src(600 * 400);
    unsigned s = 1;
    for (auto &v : src) {
        s = s * 1664525u + 1013904223u;
        // The remainder is 0 to 12, which gives levels 234 to 246, that is 240 +- 6. The generator
        // starts from a fixed state, so the noise and the path it leads to are the same in each
        // run.
        v = static_cast<uint8_t>(234 + (s >> 8) % 13);
    }
    for (bool wantBW : {true, false}) {
        // Opened before the call, because the path taken is read from the log and cannot be told
        // from a white result.
        qxtest::DebugScope scope("threshold-simple", 0x00000003u);
        NIDATA ni = Record(600, 400, 8, 300);
        ni.OutImage.BW.Mode = 10;
        ni.InImage.BackgroundColor = 255;
        if (!wantBW) ni.OutImage.OutMode = 0;
        std::vector<uint8_t> bw(75 * 400, 0x5A);
        unsigned char *out = bw.data();
        int64_t status = 0;
        ASSERT_EQ(lThreshold(src.data(), &out, &ni, nullptr, &status), 0);
        const std::string log = scope.log();
        // Matched literally, with the doubled 0x, as the engine logs it.
        EXPECT_NE(log.find("processmethod = 0x0x80000001"), std::string::npos);
        EXPECT_NE(log.find("GraySubArea2BW,  absBlack="), std::string::npos);
        // The absence of this line is part of the check: the simple method must not go through
        // that stage.
        EXPECT_EQ(log.find("Background Separation"), std::string::npos);
        // The engine works on a padded page, so the record has to show the original size again
        // afterwards.
        EXPECT_EQ(thrtest::V(ni.InImage.Pixel), 600u);
        EXPECT_EQ(thrtest::V(ni.InImage.Line), 400u);
        EXPECT_EQ(ni.InImage.BackgroundColor, 255);
        EXPECT_EQ(thrtest::V(ni.OutImage.ImageHeight), 400u);
        if (wantBW) {
            EXPECT_EQ(thrtest::V(ni.OutImage.ImageWidth), 600u);
            // No grain of the noise may turn black.
            EXPECT_EQ(CountBlack(bw, 75, 600, 400), 0);
        } else {
            // Equal to the other branch because 600 is a multiple of 8: 75 bytes hold exactly the
            // width of the page.
            EXPECT_EQ(thrtest::V(ni.OutImage.ImageWidth), 600u);
            for (uint8_t v : bw) EXPECT_EQ(v, 0x5A);
        }
    }
}

TEST(DoScanEye, SmallAndOddPagesOfEveryClass) {
    FreshProcess();
    // Pages around the sizes of one and two reduction cells and the windows
    // of the region engine, with random content: every call answers, the
    // record keeps its size, and nothing is read or written outside.
    std::mt19937 rng(21);
    // With the five resolutions, two modes, five heights and two depths this makes 1200 calls.
    // Widths such as 7, 8, 24 and 25 also cover both sides of a full output byte.
    const int sizes[] = {1, 2, 3, 5, 7, 8, 12, 13, 17, 24, 25, 41};
    for (int dpi : {150, 200, 300, 600, 1200})
        for (int mode : {0, 10})
            for (int w : sizes)
                for (int h : {1, 3, 13, 25, 41}) {
                    for (int bits : {8, 24}) {
                        NIDATA ni = Record(w, h, bits, dpi);
                        ni.OutImage.BW.Mode = static_cast<uint8_t>(mode);
                        ni.OutImage.BW.BytesPerLine = static_cast<uint16_t>((w + 7) / 8);
                        // Source and output have exactly the size the record describes, without
                        // spare bytes, so a memory checker can report an access past either end.
                        // The checks below look only at the answer and the page size.
                        std::vector<uint8_t> src(static_cast<size_t>(ni.InImage.BytesPerLine) * h);
                        // About two thirds of the bytes are paper at 230, the others dark from 0
                        // to 99.
                        for (auto &v : src) v = static_cast<uint8_t>(rng() % 3 ? 230 : rng() % 100);
                        std::vector<uint8_t> bw(static_cast<size_t>((w + 7) / 8) * h, 0x5A);
                        unsigned char *out = bw.data();
                        int64_t status = 0;
                        const int32_t msg = lThreshold(src.data(), &out, &ni, nullptr, &status);
                        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(dpi) +
                                     " dpi, mode " + std::to_string(mode) + ", " + std::to_string(bits) + " bits");
                        // The region engine may refuse a page below its window; the block engine
                        // has to accept every size.
                        EXPECT_TRUE(msg == 0 || (mode == 10 && msg == ERR_NODATA)) << msg;
                        EXPECT_EQ(thrtest::V(ni.InImage.Pixel), static_cast<uint32_t>(w));
                        EXPECT_EQ(thrtest::V(ni.InImage.Line), static_cast<uint32_t>(h));
                    }
                }
}

TEST(DoScanEye, LogLinesAndDumpsOfTheExportAndTheEngine) {
    FreshProcess();
    // The dump files are looked for under this mask; the tests that read just the log open their
    // scope with 0x00000003.
    qxtest::DebugScope scope("threshold-frame", 0x40000003u);
    Job job(400, 300, 300);
    ASSERT_EQ(job.export_(), 0);
    const std::string log = scope.log();
    // Lines with a part that is not fixed are matched in two pieces, the text before it and the
    // text from the closing bracket on. Each piece only has to occur; their order is not checked.
    for (const char *line : {"[Interface:", "] lThreshold In\n", "[Interface_INT:", "] INT_lThreshold In\n",
                             "INT_lThreshold In: pNi->InImage.ScanType=1, pNi->InImage.ScanMode=2\n",
                             "0:[lThreshold:", "] DoScanEye In\n",
                             "] ScanMode=2, BitsPerPixel=8, BytesPerLine=400, ImageWidth=400, ImageHeight=300, Background=0\n",
                             "] GetMean in\n", "] Convert300dpiGamma in\n", "] DoScanEye out: 0, status: 0\n\n",
                             "INT_lThreshold Out: OutImage.ImageWidth=400, OutImage.ImageHeight=300\n",
                             "] INT_lThreshold Out=0\n", "] lThreshold Out\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    for (const char *file : {"lThreshold_in.tif", "dynamic_in.tif", "dynamic_bw.tif", "lThreshold_out.tif"})
        EXPECT_TRUE(scope.exists(file)) << file;
    // The region engine writes its own entry line instead.
    Job region(400, 300, 300);
    // Runs in the same scope as the first job, so the strings looked for afterwards name
    // DoScanEye2, which the first job's checks do not mention.
    region.ni.OutImage.BW.Mode = 10;
    ASSERT_EQ(region.export_(), 0);
    const std::string log2 = scope.log();
    EXPECT_NE(log2.find("] DoScanEye2 In\n"), std::string::npos);
    EXPECT_NE(log2.find("] DoScanEye2 out: Success\n"), std::string::npos);
}

TEST(DoScanEye, ResolutionClassesOfTheBlockEngine) {
    FreshProcess();
    struct Case {
        uint16_t xres;
        const char *driver;
    };
    // The values stand in pairs on both sides of the limits 250, 500 and 900, so a limit moved by
    // one dpi fails; 249 and 900 also stand for the classes at the two ends.
    const Case cases[] = {{249, "Convert200dpiGamma"}, {250, "Convert300dpiGamma"}, {499, "Convert300dpiGamma"},
                          {500, "Convert600dpiGamma"}, {899, "Convert600dpiGamma"}, {900, "ConvertNdpiGamma"}};
    for (const auto &cs : cases) {
        // A scope for each case, so that the driver found in the log belongs to this resolution.
        qxtest::DebugScope scope("threshold-classes", 0x00000003u);
        Job job(240, 160, cs.xres);
        ASSERT_EQ(job.export_(), 0);
        const std::string log = scope.log();
        EXPECT_NE(log.find(std::string("] ") + cs.driver + " in\n"), std::string::npos) << cs.xres;
        EXPECT_NE(log.find(std::string("] ") + cs.driver + " out\n"), std::string::npos) << cs.xres;
        // Counts how many of the four names occur, not how often. Together with the check above, a
        // value of 1 means that no other driver was entered.
        int drivers = 0;
        for (const char *d : {"Convert200dpiGamma in", "Convert300dpiGamma in", "Convert600dpiGamma in",
                              "ConvertNdpiGamma in"})
            drivers += log.find(d) != std::string::npos;
        EXPECT_EQ(drivers, 1) << cs.xres;
    }
}

TEST(DoScanEye, ByteDecisionsAreTheBitsOfTheOneBitResult) {
    FreshProcess();
    // DoScanEyeBytes against DoScanEye on the same page and record: each
    // mask byte is the light value where the 1-bit result has its bit set and
    // the dark value where not, in place (rows of the page's width) and in
    // wider rows, with the vector kernels on and off; the record comes out
    // the same, and the bytes past the rows are untouched.
    std::mt19937 rng(5);
    struct Case {
        int w, h, dpi, bits;
        // Extra bytes at the end of each mask row; 0 packs the rows at the width of the page.
        size_t pad;
        uint8_t light, dark;
    };
    // Light is above dark in some cases and below it in others, and pairs such as 200 and 7 show
    // that the given values are used as they are, not just 0 and 255.
    const Case cases[] = {{1, 3, 300, 8, 0, 255, 0},       {13, 25, 150, 24, 3, 0, 255},  {41, 13, 200, 32, 0, 200, 7},
                          {157, 41, 300, 24, 0, 0, 255},   {157, 41, 600, 8, 5, 0, 255},  {333, 211, 300, 24, 0, 0, 255},
                          {333, 211, 1200, 24, 2, 9, 250}, {250, 120, 200, 32, 0, 255, 0}};
    for (const Case &c : cases)
        for (bool vectors : {true, false}) {
            NIDATA ni = Record(c.w, c.h, c.bits, c.dpi);
            ni.OutImage.BW.BytesPerLine = static_cast<uint16_t>((c.w + 7) / 8);
            std::vector<uint8_t> src(static_cast<size_t>(ni.InImage.BytesPerLine) * c.h);
            // Diagonal pattern of cells 11 bytes wide and 7 rows high, one in five dark (0 to 119)
            // and the others 225 to 244. The cells count bytes and not pixels, so in colour pages
            // a cell border can fall inside a pixel: bytes 9 to 11 of a 24-bit row are one pixel
            // in two cells.
            for (size_t i = 0; i < src.size(); ++i)
                src[i] = static_cast<uint8_t>((i / ni.InImage.BytesPerLine / 7 + i % ni.InImage.BytesPerLine / 11) % 5
                                                  ? 225 + rng() % 20
                                                  : rng() % 120);
            // Each call gets its own copy, since the engine writes into the record; the two are
            // compared afterwards.
            NIDATA niBits = ni, niBytes = ni;
            std::vector<uint8_t> bw(static_cast<size_t>(ni.OutImage.BW.BytesPerLine) * c.h, 0x5A);
            int64_t s1 = 0, s2 = 0;
            const size_t stride = static_cast<size_t>(c.w) + c.pad;
            std::vector<uint8_t> mask(stride * c.h, 0x33);
            // Holds for both calls, so bits and bytes come from the same kernels; vectors are
            // switched on again after them.
            qxCpuUseVectors(vectors);
            ASSERT_EQ(DoScanEye(bw.data(), src.data(), &niBits, static_cast<uint32_t>(c.h), &s1, 0), 0);
            ASSERT_EQ(DoScanEyeBytes(mask.data(), stride, c.light, c.dark, src.data(), &niBytes, &s2), 0);
            qxCpuUseVectors(true);
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.dpi) + " dpi, " +
                         std::to_string(c.bits) + " bits" + (vectors ? "" : ", scalar"));
            // Compares the whole record, so the byte entry has to leave the same level, stride,
            // size and background as the 1-bit one.
            EXPECT_EQ(memcmp(&niBits, &niBytes, sizeof ni), 0);
            // Counted over the page and checked once, so a failure gives one number instead of a
            // message per pixel.
            size_t wrong = 0, outside = 0;
            for (int y = 0; y < c.h; ++y)
                for (size_t x = 0; x < stride; ++x) {
                    const uint8_t got = mask[static_cast<size_t>(y) * stride + x];
                    // Columns past the page are padding and must still hold the fill value 0x33.
                    if (x >= static_cast<size_t>(c.w)) {
                        outside += got != 0x33;
                        continue;
                    }
                    const bool set = (bw[static_cast<size_t>(y) * ni.OutImage.BW.BytesPerLine + x / 8] >> (7 - x % 8)) & 1;
                    wrong += got != (set ? c.light : c.dark);
                }
            EXPECT_EQ(wrong, 0u);
            EXPECT_EQ(outside, 0u);
        }
    // 16 x 16 at 300 dpi is just large enough for the region engine, so the refusal below comes
    // from the mode and not from the page size.
    NIDATA ni = Record(16, 16, 8, 300);
    ni.OutImage.BW.Mode = 10;
    // The mask starts at 1, which is neither the light value 0 nor the dark value 255 passed
    // below, so 256 ones afterwards show that nothing was written.
    std::vector<uint8_t> src(256, 200), mask(256, 1);
    int64_t status = 0;
    EXPECT_EQ(DoScanEyeBytes(mask.data(), 16, 0, 255, src.data(), &ni, &status), ERR_NOTSUPPORT);
    EXPECT_EQ(std::count(mask.begin(), mask.end(), uint8_t{1}), 256);
}
