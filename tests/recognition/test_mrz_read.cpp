// Whole documents through MachineReadableDetection with the shipped model:
// OCR-B renders of the four forms at 300 dpi, turned by quarter turns,
// every field compared with the text that was rendered.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#ifdef QX_HAVE_TESSERACT
#include <tesseract/baseapi.h>
#endif

#include <opencv2/imgproc.hpp>

#include "api/quenderlux.h"
#include "recognition/MRDLib.h"
#include "recognition/mrz_models.h"
#include "tools/mrdtrain/MrzTrain.h"

namespace {
using mrzrender::Gray;

std::string ModelPath() {
    const char *env = getenv("MRZ_MODEL");
    return env ? env : std::string(QX_SOURCE_DIR) + "/recognition/data/MRDAllDatabase";
}

// Values of the result record by field identifier.
std::map<uint32_t, std::vector<std::string>> Values(const MRDRESULT &r) {
    std::map<uint32_t, std::vector<std::string>> out;
    for (int s = 1; s < 11; ++s) {
        const MRDRESULTSLOT slot = r.Slot[s];
        const auto *f = static_cast<const MRDRESULTFIELD *>(slot.pFirst);
        for (uint32_t k = 0; k < slot.Count; ++k) out[f[k].FieldId].emplace_back(f[k].pText, f[k].Length);
    }
    const MRDRESULTSLOT names = r.Slot[0];
    const auto *n = static_cast<const MRDRESULTNAME *>(names.pFirst);
    for (uint32_t k = 0; k < names.Count; ++k) {
        const MRDRESULTNAME part = n[k];
        if (part.VariantCount >= 1) out[part.pFirstVariant->FieldId].emplace_back(part.pFirstVariant->pText, part.pFirstVariant->Length);
    }
    return out;
}

std::vector<std::string> NameParts(const std::string &name) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : name) {
        if (c == '<') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// The fields a document must yield, read from its rendered text.
std::map<uint32_t, std::vector<std::string>> Expected(const mrzrender::Doc &d) {
    const std::string &a = d.lines[0], &b = d.lines[1];
    std::map<uint32_t, std::vector<std::string>> e;
    if (d.form == 6001) {
        e = {{101, {a.substr(2, 3)}}, {103, {b.substr(0, 9)}}, {104, {b.substr(10, 3)}}, {105, {b.substr(13, 6)}},
             {106, {b.substr(20, 1)}}, {107, {b.substr(21, 6)}}, {108, {b.substr(28, 14)}}, {109, {b}}};
        e[102] = NameParts(a.substr(5));
    } else if (d.form == 6002 || d.form == 6003) {
        const size_t L = a.size();
        e = {{201, {a.substr(2, 3)}}, {203, {b.substr(0, 9)}}, {204, {b.substr(10, 3)}}, {205, {b.substr(13, 6)}},
             {206, {b.substr(20, 1)}}, {207, {b.substr(21, 6)}}, {208, {b.substr(28, L - 28)}}};
        e[202] = NameParts(a.substr(5));
    } else {
        e = {{301, {a.substr(2, 3)}}, {302, {a.substr(5, 9)}}, {303, {a.substr(15, 15)}}, {304, {b.substr(0, 6)}},
             {305, {b.substr(7, 1)}}, {306, {b.substr(8, 6)}}, {307, {b.substr(15, 3)}}, {308, {b.substr(18, 11)}},
             {309, {b}}};
        e[310] = NameParts(d.lines[2]);
    }
    return e;
}

class MrzRead : public ::testing::Test {
protected:
    void SetUp() override {
        if (!font.ok()) GTEST_SKIP() << "OCR-B face not installed";
        MRDTerminal();
        ASSERT_EQ(MRDInitialize(ModelPath().c_str()), 0) << ModelPath();
    }
    void TearDown() override { MRDTerminal(); }

    // Reads one page; returns the detection's result.
    int64_t Read(const Gray &g, int dpi, MRDRESULT &r) {
        NIDATA ni{};
        ni.InImage.ScanMode = QX_MODE_GRAY;
        ni.InImage.BitsPerPixel = 8;
        ni.InImage.Pixel = static_cast<uint32_t>(g.w);
        ni.InImage.Line = static_cast<uint32_t>(g.h);
        ni.InImage.BytesPerLine = static_cast<uint32_t>(g.w);
        ni.InImage.XRes = ni.InImage.YRes = static_cast<uint16_t>(dpi);
        int64_t status = 0;
        memset(&r, 0, sizeof r);
        return MachineReadableDetection(const_cast<uint8_t *>(g.px.data()), &r, &ni, nullptr, &status);
    }
    mrzrender::Font font;
};

TEST_F(MrzRead, FourFormsInFourOrientations) {
    mrzrender::Generator gen(2024);
    const mrzrender::Doc docs[4] = {gen.Passport(), gen.Visa(true), gen.Visa(false), gen.Card()};
    for (const mrzrender::Doc &d : docs) {
        const Gray page = mrzrender::Page(font, d, 300);
        const auto want = Expected(d);
        for (int q = 0; q < 4; ++q) {
            MRDRESULT r;
            ASSERT_EQ(Read(mrzrender::Turn(page, q), 300, r), 0) << d.form << " turn " << q << ": " << d.lines[0];
            EXPECT_EQ(static_cast<int>(r.FormCode), d.form) << q;
            const auto got = Values(r);
            for (const auto &[id, values] : want) {
                ASSERT_TRUE(got.count(id)) << d.form << " turn " << q << " field " << id;
                const std::vector<std::string> &v = got.at(id);
                if (id == 102 || id == 202 || id == 310) {
                    EXPECT_EQ(v, values) << id << " turn " << q;
                } else if (id == 208 || id == 303 || id == 308 || id == 309) {
                    // Optional data has no check digit: a 0 or O in it
                    // lists both readings, and the composite keeps those
                    // that agree with it.
                    EXPECT_NE(std::find(v.begin(), v.end(), values.front()), v.end()) << id << " turn " << q;
                } else {
                    EXPECT_EQ(v, values) << id << " turn " << q;
                }
            }
            EXPECT_EQ(MachineReadableDetectionFreeMemory(&r), 0);
        }
    }
}

// The ICAO examples of the four forms, with their example state replaced by a
// code of the table (no check digit covers state or nationality).
std::vector<mrzrender::Doc> IcaoExamples(const std::string &state) {
    auto with = [&](std::string s) {
        for (size_t at = 0; (at = s.find("UTO", at)) != std::string::npos; at += 3) s.replace(at, 3, state);
        return s;
    };
    return {
        {6001, {with("P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<"), with("L898902C36UTO7408122F1204159ZE184226B<<<<<10")}},
        {6002, {with("V<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<"), "L8988901C4XXX4009078F96121096ZE184226B<<<<<<"}},
        {6003, {with("V<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<"), "L8988901C4XXX4009078F9612109<<<<<<<<"}},
        {6004, {with("I<UTOD231458907<<<<<<<<<<<<<<<"), with("7408122F1204159UTO<<<<<<<<<<<6"), "ERIKSSON<<ANNA<MARIA<<<<<<<<<<"}},
    };
}

TEST_F(MrzRead, IcaoExamplesOfTheFourForms) {
    for (const mrzrender::Doc &d : IcaoExamples("SWE")) {
        const Gray page = mrzrender::Page(font, d, 300);
        for (int q = 0; q < 4; ++q) {
            MRDRESULT r;
            ASSERT_EQ(Read(mrzrender::Turn(page, q), 300, r), 0) << d.form << " turn " << q;
            const auto got = Values(r);
            for (const auto &[id, values] : Expected(d)) {
                ASSERT_TRUE(got.count(id)) << d.form << " turn " << q << " field " << id;
                EXPECT_EQ(got.at(id), values) << id << " turn " << q;
            }
            MachineReadableDetectionFreeMemory(&r);
        }
    }
    // The passport as printed, with its example state: no state, no
    // nationality and no checked second line.
    MRDRESULT r;
    ASSERT_EQ(Read(mrzrender::Page(font, IcaoExamples("UTO")[0], 300), 300, r), 0);
    const auto got = Values(r);
    EXPECT_EQ(got.count(101), 0u);
    EXPECT_EQ(got.count(104), 0u);
    EXPECT_EQ(got.count(109), 0u);
    EXPECT_EQ(got.at(103), std::vector<std::string>{"L898902C3"});
    MachineReadableDetectionFreeMemory(&r);
}

TEST_F(MrzRead, PagesSkewedByOpenCv) {
    // Pages turned by a few degrees with OpenCV are deskewed and read.
    mrzrender::Generator gen(4242);
    const double angles[] = {-3.0, -1.2, 2.0, 3.0};
    for (int k = 0; k < 4; ++k) {
        const mrzrender::Doc d = k % 2 ? gen.Card() : gen.Passport();
        const Gray page = mrzrender::Page(font, d, 300);
        cv::Mat src(page.h, page.w, CV_8UC1, const_cast<uint8_t *>(page.px.data())), dst;
        const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(static_cast<float>(page.w) / 2, static_cast<float>(page.h) / 2), angles[k], 1.0);
        cv::warpAffine(src, dst, m, src.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(235));
        Gray skewed(page.w, page.h, 0);
        memcpy(skewed.px.data(), dst.data, skewed.px.size());
        MRDRESULT r;
        ASSERT_EQ(Read(skewed, 300, r), 0) << angles[k];
        const auto got = Values(r);
        const uint32_t line = d.form == 6001 ? 109 : 309;
        ASSERT_TRUE(got.count(line)) << angles[k];
        const auto &v = got.at(line);
        EXPECT_NE(std::find(v.begin(), v.end(), d.lines[1]), v.end()) << angles[k];
        MachineReadableDetectionFreeMemory(&r);
    }
}

TEST_F(MrzRead, HeldOutDocumentsAtOtherResolutions) {
    // Documents the trainer never saw, at 150 to 600 dpi: every position of
    // the zone read exactly.
    mrzrender::Generator gen(777);
    int docs = 0, exact = 0;
    for (int dpi : {150, 240, 400, 600}) {
        for (int k = 0; k < 2; ++k) {
            const mrzrender::Doc d = k == 0 ? gen.Passport() : gen.Card();
            MRDRESULT r;
            ++docs;
            if (Read(mrzrender::Page(font, d, dpi), dpi, r) == 0) {
                const auto got = Values(r);
                const uint32_t line = d.form == 6001 ? 109 : 309;
                if (got.count(line)) {
                    const auto &v = got.at(line);
                    exact += std::find(v.begin(), v.end(), d.lines[1]) != v.end();
                }
            }
            MachineReadableDetectionFreeMemory(&r);
        }
    }
    EXPECT_EQ(exact, docs);
}

#ifdef QX_HAVE_TESSERACT
TEST_F(MrzRead, AgainstTesseractOnTheSameStrips) {
    // Held-out documents: the reader must read every one completely, and at
    // least as many as tesseract reads from the strips the reader cut.
    tesseract::TessBaseAPI tess;
    if (tess.Init(nullptr, "eng") != 0) GTEST_SKIP() << "no tesseract data";
    tess.SetVariable("tessedit_char_whitelist", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789<");
    tess.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    mrzrender::Generator gen(31337);
    int docs = 0, ours = 0, theirs = 0;
    for (int k = 0; k < 8; ++k) {
        const mrzrender::Doc d = k % 4 == 0 ? gen.Passport() : (k % 4 == 1 ? gen.Visa(true) : (k % 4 == 2 ? gen.Visa(false) : gen.Card()));
        const Gray page = mrzrender::Page(font, d, 300);
        ++docs;
        MRDRESULT r;
        if (Read(page, 300, r) == 0) {
            const auto got = Values(r);
            bool all = true;
            for (const auto &[id, values] : Expected(d)) {
                if (!got.count(id)) {
                    all = false;
                    continue;
                }
                const auto &v = got.at(id);
                all &= (id == 102 || id == 202 || id == 310) ? v == values : std::find(v.begin(), v.end(), values.front()) != v.end();
            }
            ours += all;
        }
        MachineReadableDetectionFreeMemory(&r);
        // The same strip through tesseract, line by line.
        uint8_t *scaled = nullptr, *bin = nullptr, *gray = nullptr, *desk = nullptr;
        int32_t W = 0, H = 0, sw = 0, sh = 0, dw = 0, dh = 0, values[12] = {};
        ASSERT_EQ(MRDScaleImage(page.px.data(), page.w, page.h, page.w, 300, 2, &scaled, &W, &H), 0);
        MRDINFO info;
        MRDInfoInitialize(&info);
        bool read = MRDPreprocessImage(scaled, W, H, 300, 2, &bin, &gray, &sw, &sh, &info, &desk, &dw, &dh, values,
                                       MRDIsCardSize(W, H)) == 0;
        for (size_t n = 0; read && n < d.lines.size(); ++n) {
            const MRDLINE &l = info.line[n];
            if (l.boxes == nullptr || l.first < 0) {
                read = false;
                break;
            }
            int32_t top = sh, bottom = 0;
            for (int32_t i = l.first; i <= l.last; ++i) top = std::min(top, l.boxes[i].top), bottom = std::max(bottom, l.boxes[i].bottom);
            top = std::max(0, top - 6), bottom = std::min(sh - 1, bottom + 6);
            tess.SetImage(gray + static_cast<size_t>(top) * static_cast<size_t>(sw), sw, bottom - top + 1, 1, sw);
            char *text = tess.GetUTF8Text();
            std::string s;
            for (const char *c = text; c && *c; ++c)
                if (*c != ' ' && *c != '\n') s += *c;
            delete[] text;
            read = s == d.lines[n];
        }
        theirs += read;
        FreeMemory(scaled), FreeMemory(bin), FreeMemory(gray), FreeMemory(desk);
        MRDInfoTerminal(&info);
    }
    printf("documents read completely: reader %d of %d, tesseract %d of %d\n", ours, docs, theirs, docs);
    EXPECT_EQ(ours, docs);
    EXPECT_GE(ours, theirs);
    tess.End();
}
#endif

TEST(MrzTrainer, SmallModelRoundTripsThroughTheLoader) {
    // 200 samples, one pass: what the trainer computes is what the loaded
    // networks answer, through ODRClassify and MRDRecognizeChar alike.
    mrzrender::Font font;
    if (!font.ok()) GTEST_SKIP() << "OCR-B face not installed";
    std::vector<mrztrain::Sample> samples;
    mrztrain::LineSamples(font, 3, 5, samples);
    ASSERT_GE(samples.size(), 200u);
    samples.resize(200);
    std::vector<mrztrain::Net> nets;
    for (int i = 0; i < 15; ++i) {
        nets.emplace_back(mrztrain::Classes(i / 5), 40u + static_cast<uint32_t>(i));
        mrztrain::Train(nets.back(), i / 5, samples, 1, 3u + static_cast<uint32_t>(i));
    }
    const std::string path = mrztest::Write("", "mrz_trained_model");
    ASSERT_TRUE(mrztrain::WriteFile(path, nets));
    FILE *f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    fseek(f, 0, SEEK_END);
    EXPECT_EQ(ftell(f), 1788885);
    fclose(f);
    MRDTerminal();
    ASSERT_EQ(MRDInitialize(path.c_str()), 0);
    for (size_t s = 0; s < 40; ++s) {
        mrztrain::Acts a;
        mrztrain::Input(samples[s], a.in);
        for (int i = 0; i < 15; ++i) {
            mrztrain::Forward(nets[static_cast<size_t>(i)], a);
            int best = 0;
            for (int j = 1; j < nets[static_cast<size_t>(i)].C; ++j)
                if (a.o[j] > a.o[best]) best = j;
            int32_t cls = -1;
            double score = 0;
            ODRClassify(a.in, MRDModelTable[i], &cls, &score);
            ASSERT_EQ(cls, best) << s << " model " << i;
            EXPECT_NEAR(score, a.o[best], 1e-12);
        }
    }
    // A 16 x 16 image sampled over its whole extent is the sample itself.
    const mrztrain::Sample &one = samples[7];
    int32_t cls = -1;
    double score = 0;
    MRDRecognizeChar(one.px, 16, 16, 0, 0, 15, 15, &cls, &score, nullptr, nullptr, nullptr, nullptr, MRDModelTable[13],
                     MRDModelTable, 1);
    mrztrain::Acts a;
    mrztrain::Input(one, a.in);
    mrztrain::Forward(nets[13], a);
    int best = 0;
    for (int j = 1; j < 28; ++j)
        if (a.o[j] > a.o[best]) best = j;
    EXPECT_EQ(cls, best);
    MRDTerminal();
}

}  // namespace
