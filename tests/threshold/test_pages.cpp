// Synthetic text pages with known ink masks through lThreshold, both engines.
#include <gtest/gtest.h>

#include <cstdio>

#include "TextPage.h"
#include "quenderlux.h"

using namespace qxtest;

namespace {

struct PageRun {
    int32_t msg = 0;
    int64_t status = 0;
    NIDATA ni{};
    std::vector<uint8_t> bw;
    InkScore score;
};

PageRun Binarise(const TextPage &pg, int dpi, int mode) {
    PageRun r;
    NIDATA &ni = r.ni;
    ni.InImage.ScanType = SIMPLEX;
    ni.InImage.ScanMode = pg.channels == 3 ? QX_MODE_RGB : QX_MODE_GRAY;
    ni.InImage.BitsPerPixel = static_cast<uint8_t>(8 * pg.channels);
    ni.InImage.Channels = static_cast<uint8_t>(pg.channels);
    ni.InImage.Pixel = static_cast<uint32_t>(pg.width);
    ni.InImage.Line = static_cast<uint32_t>(pg.height);
    ni.InImage.BytesPerLine = static_cast<uint32_t>(pg.width * pg.channels);
    ni.InImage.XRes = ni.InImage.YRes = static_cast<uint16_t>(dpi);
    ni.OutImage.OutMode = QX_MODE_BW;
    ni.OutImage.BW.Mode = static_cast<uint8_t>(mode);
    const int stride = (pg.width + 7) / 8;
    ni.OutImage.BW.BytesPerLine = static_cast<uint16_t>(stride);
    r.bw.assign(static_cast<size_t>(stride) * pg.height, 0xAA);
    unsigned char *out = r.bw.data();
    std::vector<uint8_t> src = pg.pixels;
    r.msg = lThreshold(src.data(), &out, &ni, nullptr, &r.status);
    r.score = ScoreInk(pg, [&](int x, int y) { return BitBlack(r.bw.data(), stride, x, y); });
    return r;
}

}  // namespace

TEST(ThresholdPages, SmokeScores) {
    for (int dpi : {200, 300, 600}) {
        PageStyle st;
        st.dpi = dpi;
        const int w = dpi * 3, h = dpi * 2;
        TextPage pg = MakeTextPage(w, h, st);
        for (int mode : {0, 10}) {
            PageRun r = Binarise(pg, dpi, mode);
            printf("dpi %d mode %d: msg %d status %lld P %.3f R %.3f F %.3f\n", dpi, mode, r.msg,
                   static_cast<long long>(r.status), r.score.precision, r.score.recall, r.score.f);
        }
    }
}
