// Two threads at once on state the library shares between calls: flatbed
// crops of different pages, JPEG ids claimed and released, log lines to
// different logs, a blank-page input dump beside another thread's dumps,
// and two-sided merges that read the export's keys on their first call. Each case checks what a thread gets back; the ThreadSanitizer
// build of CI also reports any unguarded access on the way.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "api/quenderlux.h"
#include "blankpage/BPLib.h"
#include "carriersheet/carriersheet.h"
#include "core/Public.h"
#include "cropdeskew/CDCRecords.h"
#include "jpeg/JPGCodec.h"
#include "jpeg/jpeg.h"
#include "jpeg/JPGPrivate.h"
#include "support/CarrierScan.h"
#include "support/SheetScan.h"
#include "support/debug_scope.h"
#include "support/flatbed_scene.h"
#include "support/support.h"

using namespace qxtest;

namespace {

class Concurrency : public ::testing::Test {
protected:
    void SetUp() override { InitializeLib("test_concurrency"); }
    void TearDown() override { TerminateLib(); }
};

// Runs `a` and `b` on two threads at once and waits for both.
template <class A, class B>
void Together(A a, B b) {
    std::thread ta(a), tb(b);
    ta.join();
    tb.join();
}

// One document of w x h pixels on a black lid, gray, 150 dpi.
FlatbedScene OneDoc(double w, double h, double angle) {
    FlatbedScene sc = MakePlainLid(900, 1000, 1, 22, 150);
    const uint8_t white[3] = {235, 235, 235};
    DrawRectangle(sc, SceneBox{450, 500, w, h, angle}, white);
    return sc;
}

// The flatbed record of a gray scene: split and deskew.
NIDATA FlatbedNi(const FlatbedScene &sc) {
    const Page page{sc.width, sc.height, 8, sc.width, {}};
    NIDATA ni = MakeNidata(page, sc.dpi);
    ni.InImage.ScanType = FLATBED;
    ni.InImage.CurPages = 1;
    ni.InImage.BackgroundColor = 22;
    ni.OutImage.OutMode = QX_MODE_GRAY;
    ni.OutImage.AutoCrop = ni.OutImage.Rotate = 1;
    return ni;
}

// A plain duplex side of a 3 x 3.5 inch document, 100 dpi.
SheetScan MergeSide(double angle, int paper) {
    SheetScanSetup sp;
    sp.dpi = 100;
    sp.angleDeg = angle;
    sp.backing = 30;
    sp.text = false;
    sp.paperGray = paper;
    return MakeSheetScan(sp);
}

struct Merged {
    int32_t msg = -1;
    int64_t status = -1;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

Merged MergeOnce(const SheetScan &front, const SheetScan &rear) {
    NIDATA ni = CarrierNi(front.width, front.height, front.stride, 1, 100, 0x01);
    ni.InImage.ScanType = DUPLEX;
    ni.OutImage.Merge2Side = 0x01;
    ni.OutImage.Rotate = 1;
    unsigned char *out = nullptr;
    Merged m;
    m.msg = Merge2Side(const_cast<uint8_t *>(front.pixels.data()), &out, &ni,
                       const_cast<uint8_t *>(rear.pixels.data()), &m.status);
    m.width = ni.OutImage.ImageWidth, m.height = ni.OutImage.ImageHeight;
    if (out != nullptr) m.pixels.assign(out, out + static_cast<size_t>(m.width) * m.height);
    FreeMemory(out);
    return m;
}

}  // namespace

// Merge2Side keeps its settings and key flags process-wide; the first calls
// of the process, on two threads at once, read them under the engine lock
// and each thread gets the merge it gets alone.
TEST_F(Concurrency, MergesOfTwoThreadsGetWhatEachGetsAlone) {
    const SheetScan frontA = MergeSide(2.0, 240), rearA = MergeSide(-2.0, 150);
    const SheetScan frontB = MergeSide(-3.0, 200), rearB = MergeSide(3.0, 120);
    std::vector<Merged> gotA, gotB;
    Together(
        [&] {
            for (int i = 0; i < 3; ++i) gotA.push_back(MergeOnce(frontA, rearA));
        },
        [&] {
            for (int i = 0; i < 3; ++i) gotB.push_back(MergeOnce(frontB, rearB));
        });
    const Merged aloneA = MergeOnce(frontA, rearA), aloneB = MergeOnce(frontB, rearB);
    ASSERT_EQ(aloneA.msg, 0);
    ASSERT_EQ(aloneB.msg, 0);
    ASSERT_FALSE(aloneA.pixels.empty());
    for (const auto &[got, alone] : {std::pair{&gotA, &aloneA}, std::pair{&gotB, &aloneB}})
        for (const Merged &m : *got) {
            EXPECT_EQ(m.msg, alone->msg);
            EXPECT_EQ(m.status, alone->status);
            EXPECT_EQ(m.width, alone->width);
            EXPECT_EQ(m.height, alone->height);
            EXPECT_TRUE(m.pixels == alone->pixels);
        }
}

// The run locks of the crop-deskew engine and of form paper admit one
// caller at a time: a count that only holders change loses no step.
TEST_F(Concurrency, RunLocksAdmitOneCallerAtATime) {
    struct Lock {
        void (*run)();
        void (*end)();
    };
    for (const Lock lock : {Lock{cdcRun, cdcEndRun}, Lock{cfpRun, cfpRunEnd}}) {
        long count = 0;   // changed only by the holder
        auto work = [&] {
            for (int i = 0; i < 2000; ++i) {
                lock.run();
                ++count;
                lock.end();
            }
        };
        Together(work, work);
        EXPECT_EQ(count, 4000);
    }
}

// Flatbed crops of two different pages: each thread gets its own page's
// one document back (size and angle), every time.
TEST_F(Concurrency, FlatbedCropsHandOutTheirOwnDocument) {
    struct Page {
        FlatbedScene scene;
        uint32_t width, height;
        double angle;
    };
    const Page pages[2] = {{OneDoc(420, 300, 2.0), 420, 300, 2.0}, {OneDoc(300, 560, -3.0), 300, 560, -3.0}};
    std::atomic<int> wrong[2] = {0, 0};
    auto run = [&](int k) {
        return [&, k] {
            const Page &p = pages[k];
            for (int i = 0; i < 6; ++i) {
                NIDATA ni = FlatbedNi(p.scene);
                unsigned char *out = nullptr;
                DOCINFO di{};
                int64_t st = -1;
                const int32_t r = DeskewCrop(const_cast<uint8_t *>(p.scene.px.data()), &out, &ni, &di, &st);
                const auto near = [](double a, double b, double tol) { return a >= b - tol && a <= b + tol; };
                if (r != 0 || st != 0 || out == nullptr || !near(ni.OutImage.ImageWidth, p.width, 3) ||
                    !near(ni.OutImage.ImageHeight, p.height, 3) || !near(di.SkewedAngle, p.angle, 0.1))
                    ++wrong[k];
                if (out) FreeMemory(out);
            }
        };
    };
    Together(run(0), run(1));
    EXPECT_EQ(wrong[0].load(), 0);
    EXPECT_EQ(wrong[1].load(), 0);
}

// JPEG ids of the own codec and of the libjpeg bridge, claimed and released
// by two threads: no id is ever held by both, and every claim succeeds.
TEST_F(Concurrency, JpegIdsAreNeverSharedAndAlwaysClaimed) {
    std::atomic<int> holder[JPG_MAX_IMAGE_ID + 1] = {};
    std::atomic<int> failures{0};
    auto hold = [&](int id, int who) {
        int expected = 0;
        if (id < 1 || id > JPG_MAX_IMAGE_ID || !holder[id].compare_exchange_strong(expected, who)) {
            ++failures;
            return false;
        }
        return true;
    };
    auto own = [&](int who) {
        return [&, who] {
            for (int i = 0; i < 300; ++i) {
                int32_t id = 0;
                if (jpgAssignImageId(&id) != JPGMsg_Ok) ++failures;
                if (!hold(id, who)) continue;
                holder[id] = 0;
                QXJPGResetJpeg(&id);
            }
        };
    };
    auto bridge = [&](int who) {
        return [&, who] {
            for (int i = 0; i < 300; ++i) {
                uint8_t id = 0;
                int64_t st = 0;
                if (jpgAssign(&id, &st) < 0) ++failures;
                if (!hold(id, who)) continue;
                holder[id] = 0;
                jpgReset(&id, 0);
            }
        };
    };
    Together(own(1), own(2));
    Together(own(1), bridge(2));
    EXPECT_EQ(failures.load(), 0);
}

// Two threads writing to two logs: each file has its own lines, all of
// them, under one heading (the first message of a log name in the process).
TEST_F(Concurrency, LogLinesStayWithTheirLog) {
    DebugScope debug("concurrency_log", 1);
    constexpr int kLines = 300;
    auto write = [](const char *name) {
        return [name] {
            for (int i = 0; i < kLines; ++i) WriteDebugLog(1, name, "", "%s line %d\n", name, i);
        };
    };
    Together(write("ThreadA.Log"), write("ThreadB.Log"));
    for (const char *name : {"ThreadA.Log", "ThreadB.Log"}) {
        const std::string text = debug.log(name);
        size_t headings = 0, lines = 0;
        for (size_t at = text.find("Start time:"); at != std::string::npos; at = text.find("Start time:", at + 1))
            ++headings;
        const std::string mine = std::string(name) + " line ";
        for (size_t at = text.find(mine); at != std::string::npos; at = text.find(mine, at + 1)) ++lines;
        EXPECT_EQ(headings, 1u) << name;
        EXPECT_EQ(lines, static_cast<size_t>(kLines)) << name;
        EXPECT_EQ(text.find(std::string(name) == "ThreadA.Log" ? "ThreadB.Log line" : "ThreadA.Log line"),
                  std::string::npos)
            << name;
    }
}

// The blank-page input dump writes its image whatever the dump bits say,
// but only within its own call: another thread's dumps still obey the
// level, which here has no dump bit.
TEST_F(Concurrency, BlankInputDumpDoesNotTurnOnOtherDumps) {
    DebugScope debug("concurrency_dump", 1);
    std::vector<uint8_t> page(32 * 32, 200);
    Together(
        [&] {
            for (int i = 0; i < 200; ++i) bpBlankInputDump(page.data(), 32, 32, 32, 8, 100, i % 4);
        },
        [&] {
            for (int i = 0; i < 2000; ++i) DebugSaveImage(0, page.data(), 32, 32, 32, 2, 100, 100, "Other.tif");
        });
    EXPECT_TRUE(debug.exists("BPInput_blank_0.tif"));
    EXPECT_FALSE(debug.exists("Other.tif"));
    EXPECT_EQ(qxThreadDebugLevel(), 1);
}
