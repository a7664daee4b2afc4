// Blank-page decisions on generated A4 pages beside the peer decision, the
// share of dark pixels outside a 10 mm border. The newer pipeline is run at
// every BlankThreshold from 0 to 100 in steps of 10, the peer at shares from
// 0.01 % to 1 %; the table of both is printed. One of our settings must call
// no nearly blank page blank and find at least as many of the blank pages as
// the peer at its best share that calls no nearly blank page blank.
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "api/lifecycle.h"
#include "quenderlux.h"
#include "support/BlankPages.h"

namespace {

using qxtest::Sheet;
using qxtest::SheetKind;

NIDATA SheetNidata(const Sheet &s, SheetKind k, int threshold) {
    NIDATA ni{};
    auto &in = ni.InImage;
    in.ScanType = 1;
    in.ScanMode = static_cast<uint8_t>(s.bits == 1 ? QX_MODE_BW : s.bits == 8 ? QX_MODE_GRAY : QX_MODE_RGB);
    in.BitsPerPixel = static_cast<uint8_t>(s.bits);
    in.Channels = static_cast<uint8_t>(s.bits == 24 ? 3 : 1);
    in.Pixel = static_cast<uint32_t>(s.width);
    in.Line = static_cast<uint32_t>(s.height);
    in.BytesPerLine = static_cast<uint32_t>(s.stride);
    in.XRes = in.YRes = static_cast<uint16_t>(s.dpi);
    in.BackgroundColor = qxtest::SheetOnDarkBacking(k) ? 0 : 255;
    ni.OutImage.BlankThreshold = static_cast<uint8_t>(threshold);
    return ni;
}

// 1 blank, 0 not blank, -1 failed.
int Decide(Sheet &s, SheetKind k, int threshold) {
    NIDATA ni = SheetNidata(s, k, threshold);
    int64_t status = 0;
    const int64_t msg = BlankPageDetection(s.data.data(), nullptr, &ni, nullptr, &status);
    if (msg != 0) return -1;
    return status == QS_BLANKPAGE ? 1 : 0;
}

class BlankPages : public ::testing::TestWithParam<std::tuple<int, int>> {
protected:
    void SetUp() override { InitializeLib("blank pages"); }
    void TearDown() override { TerminateLib(); }
};

TEST_P(BlankPages, BesideTheDarkPixelShare) {
    const auto [dpi, bits] = GetParam();
    constexpr double kShares[] = {0.0001, 0.0002, 0.0005, 0.001, 0.002, 0.005, 0.01};
    struct Row {
        SheetKind kind;
        double share;
        std::vector<int> ours;
    };
    std::vector<Row> rows;
    for (SheetKind k : qxtest::kAllSheets) {
        // Binarised at 128, a stamp 30 levels below the paper leaves no pixel:
        // that 1-bit page is blank by any measure.
        if (bits == 1 && k == SheetKind::FaintStamp) continue;
        Sheet s = qxtest::MakeSheet(k, dpi, bits);
        Row r{k, qxtest::DarkShare(s), {}};
        for (int t = 0; t <= 100; t += 10) r.ours.push_back(Decide(s, k, t));
        rows.push_back(std::move(r));
    }
    // The table: one line per page.
    std::string head = "page          dark %   ours at 0..100 by 10";
    printf("%s, %d dpi, %d bits\n", head.c_str(), dpi, bits);
    for (const Row &r : rows) {
        printf("%-13s %7.4f   ", qxtest::SheetName(r.kind), 100 * r.share);
        for (int v : r.ours) printf("%c", v == 1 ? 'B' : v == 0 ? '.' : '!');
        printf("   %s\n", qxtest::SheetIsBlank(r.kind) ? "blank" : "nearly blank");
    }
    int blanks = 0;
    for (const Row &r : rows) blanks += qxtest::SheetIsBlank(r.kind);
    // The peer at its best share without a false blank.
    int peerBest = 0;
    for (double p : kShares) {
        int falseBlank = 0, found = 0;
        for (const Row &r : rows) {
            const bool b = r.share < p;
            if (b && !qxtest::SheetIsBlank(r.kind)) ++falseBlank;
            if (b && qxtest::SheetIsBlank(r.kind)) ++found;
        }
        printf("peer below %.2f %%: %d of %d blank pages, %d false blanks\n", 100 * p, found, blanks, falseBlank);
        if (falseBlank == 0) peerBest = std::max(peerBest, found);
    }
    int oursBest = -1, oursAt = -1;
    for (size_t t = 0; t < rows[0].ours.size(); ++t) {
        int falseBlank = 0, found = 0;
        for (const Row &r : rows) {
            EXPECT_NE(r.ours[t], -1) << qxtest::SheetName(r.kind) << " at " << 10 * t;
            if (r.ours[t] == 1 && !qxtest::SheetIsBlank(r.kind)) ++falseBlank;
            if (r.ours[t] == 1 && qxtest::SheetIsBlank(r.kind)) ++found;
        }
        if (falseBlank == 0 && found > oursBest) {
            oursBest = found;
            oursAt = static_cast<int>(10 * t);
        }
    }
    printf("ours: %d of %d blank pages without a false blank (BlankThreshold %d); peer: %d\n", oursBest, blanks,
           oursAt, peerBest);
    EXPECT_GE(oursBest, peerBest);
}

INSTANTIATE_TEST_SUITE_P(Formats, BlankPages, ::testing::Combine(::testing::Values(200, 300), ::testing::Values(8, 24, 1)));

}  // namespace
