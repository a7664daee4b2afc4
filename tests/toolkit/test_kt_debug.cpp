// Diagnostics of the toolkit: interval timers, dump names and their bound,
// the scaled dump read back with libtiff, the profile chart through the
// dump hook, text dumps and the stopwatch.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/debug_scope.h"
#include "toolkit/KTLib.h"

namespace {

TEST(KTDebug, IntervalTimersPerSlot) {
    // The stamp is taken on every call; a huge interval never elapses and
    // a negative one always has.
    EXPECT_EQ(KTTimeElapsed(1, -1), 1);
    EXPECT_EQ(KTTimeElapsed(1, INT32_MAX), 0);
    EXPECT_EQ(KTTimeElapsed(1, INT32_MAX), 0);
    EXPECT_EQ(KTTimeElapsed(3, -1), 1);   // four slots
    // An interval of -1 gets 1 from a real slot, so the 0 here can only come from the slot check.
    EXPECT_EQ(KTTimeElapsed(4, -1), 0);   // other slots answer 0
    EXPECT_EQ(KTTimeElapsed(-1, -1), 0);
}

TEST(KTDebug, DumpFileNamesAndTheirBound) {
    qxtest::DebugScope debug("kt_dumpname", 1);
    const std::string dir = debug.dir() + "/";
    struct Case {
        // The index is padded to at least four digits but never cut, so 12345 keeps all five. Mode
        // 3 writes nothing, yet the call still returns the buffer.
        int32_t mode, index;
        const char *name;
        std::string want;
    } cases[] = {
        {4, 7, "x.tif", dir + "0007_x.tif"},
        {8, 12345, "x.tif", dir + "12345_x.tif"},
        {1, 0, "a.tif", dir + "a.tif"},
        {2, 0, "a.tif", dir + "_a.tif"},
        {3, 7, "x.tif", "unchanged"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        char buf[256] = "unchanged";
        ASSERT_EQ(KTDumpFileName(buf, sizeof buf, c.mode, c.index, c.name), buf);
        EXPECT_EQ(std::string(buf), c.want);
    }
    // A directory of 300 bytes does not fit a 256-byte path: no name at all.
    const std::string longDir = debug.dir() + "/" + std::string(300 - debug.dir().size(), 'd');
    SetDebugPath(longDir.c_str());
    char buf[256] = "x";
    EXPECT_EQ(KTDumpFileName(buf, sizeof buf, 4, 0, "x.tif"), nullptr);
    // The buffer started as "x", so a refused name also clears what was there and leaves no stale
    // path to open.
    EXPECT_EQ(buf[0], '\0');
    std::vector<uint8_t> px(4, 0);
    EXPECT_EQ(KTDumpImageNamed(px.data(), 2, 2, 100, 8, 4, 0, "x.tif"), 0);   // nothing written, no crash
    // The debug path is global; the short one goes back in before the scope ends.
    SetDebugPath(debug.dir().c_str());
}

TEST(KTDebug, ScaledDumpMapsValuesAndWritesItsFile) {
    qxtest::DebugScope debug("kt_scaledump", 1);
    const uint8_t src[4] = {0, 128, 64, 200};
    uint8_t *copy = nullptr;
    EXPECT_EQ(KTDebugScaleSave(0, 1, src, &copy, 2, 2, 300, 64, 255, 500, 1, "r.tif", KT_KEY_PLAIN), KT_NOACTION);
    ASSERT_EQ(KTDebugScaleSave(1, 1, src, &copy, 2, 2, 300, 64, 255, 500, 1, "r.tif", KT_KEY_PLAIN), 0);
    EXPECT_EQ(copy[0], 0);
    // 128 and 200 come out halved, as 64 and 100, whereas 64 becomes 255 instead of 32.
    EXPECT_EQ(copy[1], 64);
    EXPECT_EQ(copy[2], 255);
    EXPECT_EQ(copy[3], 100);
    const auto tif = qxtest::ReadTiff(debug.path("0000_r.tif"));
    ASSERT_TRUE(tif.ok);
    EXPECT_EQ(tif.width, 2u);
    EXPECT_EQ(tif.bitsPerSample, 8);
    EXPECT_EQ(tif.rows, (std::vector<uint8_t>{0, 64, 255, 100}));
    // Copy mode 2 grows the same block for the next page.
    ASSERT_EQ(KTDebugScaleSave(1, 1, src, &copy, 2, 2, 300, 64, 255, 500, 2, "r.tif", KT_KEY_PLAIN), 0);
    EXPECT_EQ(KTDebugScaleSave(1, 1, src, &copy, 2, 2, 300, 64, 255, 500, 3, "r.tif", KT_KEY_PLAIN), KT_PARAERROR);
    // The block belongs to the caller under KT_KEY_PLAIN. It is passed back in for the mode 2 call
    // and survives the rejected mode 3, so it is released once, here.
    FreeMemory(copy);
}

struct Captured {
    std::vector<uint8_t> canvas;
    int32_t w = 0, h = 0;
    std::string name;
};
// The hook is a plain function with no context argument, so a global has to carry the result to
// the test. Each chart overwrites the one before, which is why the calls use different names.
Captured LastChart;

int32_t CaptureHook(const uint8_t *data, int32_t w, int32_t h, int32_t, int32_t, int32_t, int32_t, const char *name) {
    // Copies the pixels during the call, so the test does not depend on how long the canvas lives.
    // It takes one byte per pixel and rows without padding.
    LastChart.canvas.assign(data, data + static_cast<size_t>(w) * h);
    LastChart.w = w;
    LastChart.h = h;
    // Building a std::string from a null pointer is undefined, hence the fallback.
    LastChart.name = name ? name : "";
    return 0;
}

TEST(KTDebug, ProfileChartOneColumnPerValue) {
    KTSetDumpCallback(CaptureHook);
    std::vector<int32_t> prof(300);
    for (int i = 0; i < 300; ++i) prof[i] = i % 50;
    const int dummy = 0;
    // The width and both range ends are passed as 0 together with the flags 0x4, 0x1 and 0x8, and
    // the chart still covers all 300 values. Without flags a width of 0 is refused, as the first
    // bad case shows.
    ASSERT_EQ(KTDrawProfileChart(&dummy, 1, 0, 50, 0x4, 0, 0, 0, 128, prof.data(), 300, 0, 0, 0x1, 0, 0, 0x8,
                                 "chart.tif"),
              0);
    EXPECT_EQ(LastChart.w, 300);
    EXPECT_EQ(LastChart.h, 50);
    EXPECT_EQ(LastChart.name, "chart.tif");
    for (int i = 0; i < 300; ++i) {
        int bar = 0;
        // Counts black pixels upward from the bottom row. Column 57 has value 7, so rows 49 down
        // to 43 are black and row 42 ends the count.
        for (int y = 49; y >= 0 && LastChart.canvas[y * 300 + i] == 0; --y) ++bar;
        EXPECT_EQ(bar, prof[i]) << i;
    }
    struct Bad {
        const char *what;
        int32_t width, height, xEnd, yStart, yEnd;
        int32_t want;
    } bad[] = {
        {"chart width 0", 0, 50, 299, 0, 49, KT_INVALIDDATA},
        {"profile index past the profile", 300, 50, 400, 0, 49, KT_INVALIDDATA},
        {"empty y range", 300, 50, 299, 10, 5, KT_INVALIDDATA},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.what);
        EXPECT_EQ(KTDrawProfileChart(&dummy, 1, b.width, b.height, 0, 0, 0, 0, 128, prof.data(), 300, 0, b.xEnd, 0,
                                     b.yStart, b.yEnd, 0, "c"),
                  b.want);
    }
    EXPECT_EQ(KTDrawProfileChart(nullptr, 1, 300, 50, 0, 0, 0, 0, 128, prof.data(), 300, 0, 299, 0, 0, 49, 0, "c"),
              KT_NODATA);
    ASSERT_EQ(KTDrawProfileChartBig5(&dummy, 1, 300, 50, 0, 0, 0, 0, 128, prof.data(), 300, 0, 299, 0, 0, 49, 0,
                                     "big5.tif"),
              0);
    EXPECT_EQ(LastChart.name, "big5.tif");
    // A BIG5 name (A4 A4, U+4E2D) reaches the dump as that character.
    ASSERT_EQ(KTDrawProfileChartBig5(&dummy, 1, 300, 50, 0, 0, 0, 0, 128, prof.data(), 300, 0, 299, 0, 0, 49, 0,
                                     "\xA4\xA4.tif"),
              0);
    // The two BIG5 bytes arrive as the three UTF-8 bytes of U+4E2D.
    EXPECT_EQ(LastChart.name, "\xE4\xB8\xAD.tif");
    // A byte that starts no BIG5 character is a conversion failure.
    EXPECT_EQ(KTDrawProfileChartBig5(&dummy, 1, 300, 50, 0, 0, 0, 0, 128, prof.data(), 300, 0, 299, 0, 0, 49, 0,
                                     "\xFF.tif"),
              KT_ICONVERROR);
    // The hook is process-wide, so it is removed before other tests dump images.
    KTSetDumpCallback(nullptr);
    KTFreeAll();
}

TEST(KTDebug, TextDumpsAndTheStopwatch) {
    qxtest::DebugScope debug("kt_text", 1);
    ASSERT_EQ(KTAppendTextLine("t.txt", "tag", 1, "value %d", 42), 0);
    ASSERT_EQ(KTAppendText("t.txt", "tag", 0, "plain"), 0);
    ASSERT_EQ(KTAppendTextLineW("t.txt", L"w", 1, L"wide %d", 7), 0);
    // KTAppendText adds no line end, so the wide line continues right after "plain". The prefix
    // appears only where the flag is 1.
    EXPECT_EQ(debug.log("t.txt"), "[tag_y] value 42\nplain[w_y] wide 7\n");
    const std::string longText(400, 'z');
    ASSERT_EQ(KTAppendTextLine("long.txt", "t", 0, "%s", longText.c_str()), 0);
    const std::string got = debug.log("long.txt");
    // 254 letters and the newline make 255, and the terminating zero fills the 256th byte.
    EXPECT_EQ(got.size(), 255u);   // the line and its terminator stay within 256 bytes
    EXPECT_EQ(got.back(), '\n');
    EXPECT_EQ(KTAppendTextLine("no/such/dir/t.txt", "t", 0, "x"), KT_FILEERROR);

    KTStopwatchRecord sw;
    EXPECT_EQ(KTStopwatch(0, &sw, 1, nullptr, nullptr), KT_NOACTION);
    EXPECT_EQ(KTStopwatch(1, &sw, 3, nullptr, nullptr), KT_PARAERROR);
    // Starts the watch; the two calls after it append a labelled and an unlabelled time to the
    // same file.
    ASSERT_EQ(KTStopwatch(1, &sw, 1, nullptr, nullptr), 0);
    ASSERT_EQ(KTStopwatch(1, &sw, 8, debug.path("sw.txt").c_str(), "pass"), 0);
    ASSERT_EQ(KTStopwatch(1, &sw, 4, debug.path("sw.txt").c_str(), nullptr), 0);
    // regex_match has to cover the whole log, so exactly two lines may exist. The times themselves
    // are left open apart from their three decimals.
    EXPECT_TRUE(std::regex_match(debug.log("sw.txt"), std::regex("pass [0-9]+\\.[0-9]{3}\n[0-9]+\\.[0-9]{3}\n")));
    EXPECT_EQ(KTDebugPlaceholder(), KT_NOTREADY);
}

}  // namespace
