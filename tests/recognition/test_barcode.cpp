// Barcode back end: the bitmap handed to the recogniser, the conversion of
// its answer (a fake recogniser), hostile answers, and the export's checks.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "api/quenderlux.h"
#include "core/Public.h"
#include "recognition/BarcodeEngine.h"
#include "recognition/RCGLib.h"

namespace {

// Depths other than 1 and 8 get the RGB mode. bpl is not derived from the width, so a test can
// describe rows that are too short, such as 63 bytes for 64 gray pixels.
NIDATA Record(int w, int h, int bits, int bpl, int dpi = 300) {
    NIDATA ni{};
    ni.InImage.ScanMode = bits == 1 ? QX_MODE_BW : bits == 8 ? QX_MODE_GRAY : QX_MODE_RGB;
    ni.InImage.BitsPerPixel = static_cast<uint8_t>(bits);
    ni.InImage.Pixel = static_cast<uint32_t>(w);
    ni.InImage.Line = static_cast<uint32_t>(h);
    ni.InImage.BytesPerLine = static_cast<uint32_t>(bpl);
    ni.InImage.XRes = ni.InImage.YRes = static_cast<uint16_t>(dpi);
    return ni;
}

// Copied rather than cast, because the address may not be aligned for a 32-bit read.
uint32_t U32(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

TEST(BarcodeBitmap, HeaderPaletteAndBottomUpRows) {
    struct Case {
        int bits, width, bpl;
        size_t stride, palette;
    } cases[] = {{8, 1001, 1001, 1004, 1024}, {1, 20, 3, 4, 8}, {24, 5, 15, 16, 0}};
    // Rows are padded to a multiple of 4 bytes: 1001 gray pixels take 1004, 20 one-bit pixels take
    // 3 bytes and so 4, 5 RGB pixels take 15 and so 16. The palette has 4 bytes per colour: 256
    // colours make 1024, 2 make 8, and 24-bit pages have none.
    for (const auto &c : cases) {
        const int h = 3;
        std::vector<uint8_t> page(static_cast<size_t>(c.bpl) * h);
        // The values repeat only after 256 bytes, so swapped rows, channels or neighbouring pixels
        // show up in the comparison.
        for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 7 + 1);
        NIDATA ni = Record(c.width, h, c.bits, c.bpl);
        size_t size = 0;
        uint8_t *bmp = bcBuildBitmap(page.data(), &ni, &size);
        ASSERT_NE(bmp, nullptr);
        EXPECT_EQ(bcBitmapStride(&ni), c.stride);
        // For the gray case this is 40 + 1024 + 3 * 1004 = 4076 bytes.
        EXPECT_EQ(size, 40 + c.palette + c.stride * h);
        EXPECT_EQ(U32(bmp), 40u);
        EXPECT_EQ(U32(bmp + 4), static_cast<uint32_t>(c.width));
        // A positive height in this header means that the rows are stored from the bottom up.
        EXPECT_EQ(U32(bmp + 8), static_cast<uint32_t>(h));
        EXPECT_EQ(U32(bmp + 20), c.stride * h);
        // 300 / 0.0254 is 11811.02, cut to a whole number.
        EXPECT_EQ(U32(bmp + 24), 11811u) << "300 dpi in pixels per metre";
        EXPECT_EQ(U32(bmp + 32), c.bits == 8 ? 256u : c.bits == 1 ? 2u : 0u);
        const uint8_t *rows = bmp + 40 + c.palette;
        for (int y = 0; y < h; ++y) {
            const uint8_t *src = page.data() + static_cast<size_t>(y) * c.bpl;
            // Row 0 of the page is the last one in the bitmap: with h = 3 it lies at index 2.
            const uint8_t *dst = rows + static_cast<size_t>(h - 1 - y) * c.stride;
            if (c.bits == 24) {
                // The page holds red first and the bitmap blue first, so byte k of a pixel comes
                // from byte 2 - k.
                for (int x = 0; x < c.width; ++x)
                    for (int k = 0; k < 3; ++k) EXPECT_EQ(dst[3 * x + k], src[3 * x + 2 - k]);
            } else {
                EXPECT_EQ(0, memcmp(dst, src, static_cast<size_t>(c.bpl)));
            }
            for (size_t k = static_cast<size_t>(c.bpl); k < c.stride; ++k) EXPECT_EQ(dst[k], 0) << "row padding";
        }
        // The gray palette is a ramp: entry 77 holds 77 (0x4D) in its three colour bytes and 0 in
        // the fourth.
        if (c.bits == 8) EXPECT_EQ(U32(bmp + 40 + 4 * 77), 0x004D4D4Du);
        // The second of the two entries is white, so a set bit stays white and the rows need no
        // inversion.
        if (c.bits == 1) EXPECT_EQ(U32(bmp + 44), 0x00FFFFFFu);
        FreeMemoryInternal(bmp);
    }
}

// A fake recogniser answering with a prepared block.
std::vector<uint8_t> FakeAnswer;
int32_t FakeRect[4];

// Notes the rectangle before anything else, so it can be checked even when there is no answer. An
// empty FakeAnswer returns null. Otherwise the bytes are copied into a block from AllocateMemory,
// and FakeAnswer remains the test's own.
void *FakeRead(const uint8_t *, uint64_t, int32_t, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t,
               uint64_t *, int32_t, int32_t, const char *, const char *) {
    FakeRect[0] = left, FakeRect[1] = top, FakeRect[2] = right, FakeRect[3] = bottom;
    if (FakeAnswer.empty()) return nullptr;
    void *block = AllocateMemory(nullptr, FakeAnswer.size(), 0);
    memcpy(block, FakeAnswer.data(), FakeAnswer.size());
    return block;
}

void Put(std::vector<uint8_t> &v, int32_t x) {
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&x);
    v.insert(v.end(), p, p + 4);
}
void PutF(std::vector<uint8_t> &v, float x) {
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&x);
    v.insert(v.end(), p, p + 4);
}

// BarcodeEngineRead is a global pointer. Setting it back to null keeps the fake out of later tests
// in the same process, among them the one that expects no recogniser at all.
class BarcodeEngine : public ::testing::Test {
protected:
    void SetUp() override { BarcodeEngineRead = FakeRead; }
    void TearDown() override {
        BarcodeEngineRead = nullptr;
        FakeAnswer.clear();
    }
};

TEST_F(BarcodeEngine, AnswerBecomesResultRecords) {
    FakeAnswer.clear();
    // The block starts with the number of entries. Each entry is a type, a text length, the text
    // without a closing zero, a number of points and an x, y pair of floats per point. Nothing is
    // padded, so after the 5 bytes of "hello" the numbers lie at odd addresses.
    Put(FakeAnswer, 2);
    Put(FakeAnswer, 16);   // type
    Put(FakeAnswer, 5);
    for (char c : std::string("hello")) FakeAnswer.push_back(static_cast<uint8_t>(c));
    Put(FakeAnswer, 4);
    // Corners with fractions, expected back as x 10, y 20, width 100 and height 40 in whole
    // numbers.
    for (float f : {10.7f, 20.2f, 110.9f, 20.9f, 110.0f, 60.0f, 10.1f, 60.5f}) PutF(FakeAnswer, f);
    Put(FakeAnswer, 1);
    Put(FakeAnswer, 3);
    // The length 3 is needed: without it the string would end at the zero byte and not match the
    // length written before it.
    for (char c : std::string("a\0b", 3)) FakeAnswer.push_back(static_cast<uint8_t>(c));
    Put(FakeAnswer, 1);
    PutF(FakeAnswer, 5.0f);
    PutF(FakeAnswer, 6.0f);
    std::vector<uint8_t> page(100 * 100, 255);
    NIDATA ni = Record(100, 100, 8, 100);
    // From Y = 2 and a height of 30 the recogniser gets 2 + 30 = 32 as the bottom edge.
    BarcodeParam req{1, 2, -1, 30, 0, 0};
    BarcodeResult *res = nullptr;
    // Starts at a value the call is not expected to give, so that a status left unwritten is
    // noticed.
    int64_t status = 9;
    ASSERT_EQ(BarcodeDetection(page.data(), &res, &ni, &req, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(FakeRect[0], 1);
    EXPECT_EQ(FakeRect[2], 0) << "a -1 width reaches the recogniser as X - 1";
    EXPECT_EQ(FakeRect[3], 32);
    ASSERT_NE(res, nullptr);
    int32_t count;
    memcpy(&count, &res->Count, 4);
    ASSERT_EQ(count, 2);
    BarcodeResultItem a, b;
    // The items follow the 4-byte count directly, without alignment padding, and are therefore
    // copied out before use.
    memcpy(&a, reinterpret_cast<uint8_t *>(res) + 4, sizeof a);
    memcpy(&b, reinterpret_cast<uint8_t *>(res) + 4 + sizeof a, sizeof b);
    EXPECT_EQ(a.x, 10);
    EXPECT_EQ(a.y, 20);
    EXPECT_EQ(a.width, 100);
    EXPECT_EQ(a.height, 40);
    EXPECT_EQ(a.type, 16);
    EXPECT_STREQ(a.text, "hello");
    EXPECT_STREQ(b.text, "a") << "the copy stops at a zero byte";
    EXPECT_EQ(b.width, 0);
    // Each text is a block of its own; freeing the result does not replace these two calls.
    FreeMemory(a.text);
    FreeMemory(b.text);
    FreeMemory(res);
}

TEST_F(BarcodeEngine, EmptyAndHostileAnswers) {
    std::vector<uint8_t> page(64 * 64, 255);
    NIDATA ni = Record(64, 64, 8, 64);
    BarcodeParam req{0, 0, -1, -1, 0, 0};
    {
        // A recogniser that answers with zero entries still yields a result block, with count 0,
        // which the caller has to free.
        FakeAnswer.clear();
        Put(FakeAnswer, 0);
        BarcodeResult *res = nullptr;
        int64_t status = 9;
        ASSERT_EQ(BarcodeDetection(page.data(), &res, &ni, &req, &status), 0);
        ASSERT_NE(res, nullptr);
        int32_t n;
        memcpy(&n, res, 4);
        EXPECT_EQ(n, 0);
        FreeMemory(res);
    }
    // Each word is one 32-bit field of the answer. In "count past the entries" the block promises
    // three entries but holds one: type 3, empty text, one point at 0, 0.
    struct Case {
        const char *what;
        std::vector<int32_t> words;
    } cases[] = {
        {"negative count", {-1}},
        {"negative text length", {1, 3, -5, 1, 0, 0}},
        {"no corner point", {1, 3, 0, 0}},
        {"count past the entries", {3, 3, 0, 1, 0, 0}},
        {"text length past the block", {1, 3, 1 << 30, 1}},
    };
    for (const auto &c : cases) {
        FakeAnswer.clear();
        for (int32_t w : c.words) Put(FakeAnswer, w);
        BarcodeResult *res = nullptr;
        int64_t status = 9;
        EXPECT_EQ(BarcodeDetection(page.data(), &res, &ni, &req, &status), ERR_PROCESSFAILED) << c.what;
        EXPECT_EQ(status, QS_PROCESSFAILED) << c.what;
        // A refused answer leaves no partial result behind, so there is nothing to free.
        EXPECT_EQ(res, nullptr) << c.what;
    }
}

TEST(BarcodeExport, ChecksWithoutARecogniser) {
    std::vector<uint8_t> page(64 * 64, 255);
    // A marker that is only compared, never followed: it shows whether the call wrote to the
    // result pointer.
    BarcodeResult *untouched = reinterpret_cast<BarcodeResult *>(0x1);
    struct Case {
        const char *what;
        NIDATA ni;
        BarcodeParam req;
        bool src;
        int64_t msg, status;
    } cases[] = {
        {"no recogniser: nothing found", Record(64, 64, 8, 64), {0, 0, -1, -1, 0, 0}, true, 0, 0},
        {"rectangle wider than the page", Record(64, 64, 8, 64), {0, 0, 65, -1, 0, 0}, true, ERR_BADVALUE,
         QS_ILLEGALDATA},
        {"rectangle taller than the page", Record(64, 64, 8, 64), {0, 0, 10, 65, 0, 0}, true, ERR_BADVALUE,
         QS_ILLEGALDATA},
        {"rows shorter than the page", Record(64, 64, 8, 63), {0, 0, -1, -1, 0, 0}, true, ERR_BADVALUE,
         QS_ILLEGALDATA},
        {"no page", Record(64, 64, 8, 64), {0, 0, -1, -1, 0, 0}, false, ERR_ILLEGALINPUTBUFFER,
         QS_ILLEGALINPUTBUFFER},
    };
    // Without the fixture no recogniser is set. That counts as success, yet the result pointer is
    // not written, unlike the count of 0 after an empty answer. A caller has to initialise the
    // pointer itself.
    for (auto &c : cases) {
        BarcodeResult *res = untouched;
        int64_t status = 9;
        EXPECT_EQ(BarcodeDetection(c.src ? page.data() : nullptr, &res, &c.ni, &c.req, &status), c.msg) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(res, untouched) << c.what;
    }
    NIDATA ni = Record(64, 64, 8, 64);
    int64_t status = 0;
    // Here the status differs from the QS_ILLEGALDATA of a bad rectangle, though the return value
    // is the same.
    EXPECT_EQ(BarcodeDetection(page.data(), nullptr, &ni, nullptr, &status), ERR_BADVALUE);
    EXPECT_EQ(status, QS_BADPOINTER);
}

}  // namespace
