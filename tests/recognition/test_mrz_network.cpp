// Character networks of the machine-readable-zone reader: the forward pass
// on small worked nets, box sampling, the six recognition modes, and the
// model-file loader with its refusals, on model files the test writes.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/MRDLib.h"
#include "recognition/mrz_models.h"

namespace {
using namespace mrztest;

/* ---- Forward pass ---------------------------------------------------------- */

TEST(MrzNetwork, ForwardPassWorkedNet) {
    ODRNET net{};
    ASSERT_EQ(ODRAddConvLayer(&net, 3, 3, 1, 1, 3, 3, 0), 0);
    ASSERT_EQ(ODRAddPoolLayer(&net, 1, 2, 2), 0);
    // The input count is passed as 0 here; the layer takes the single pooled cell, so it has one
    // weight for each of its two classes.
    ASSERT_EQ(ODRAddFullLayer(&net, 0, 2, ODR_SOFTMAX), 0);
    EXPECT_EQ(net.count, 3);
    EXPECT_EQ(net.last->prev->outN, 1);   // (3 - 2) / 2 + 1 = 1 cell
    auto *conv = static_cast<ODRCONVPARAM *>(net.first->param);
    // Weight at kernel (a, b) = (0, 1): out(x, y) = in(x - 1, y), zero padded.
    conv->weights[(0 * 3 + 0) * 3 + 1] = 1.0;
    auto *full = static_cast<ODRFULLPARAM *>(net.last->param);
    full->weights[0] = 1.0, full->weights[1] = -1.0;
    const double in[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};   // in(x, y) at x * 3 + y
    int32_t cls = -1;
    double score = 0;
    ODRClassify(in, &net, &cls, &score);
    // x is the slow index, so a shift by one in x moves the values three places: the first three
    // cells read the zero padding and the rest hold 1 to 6.
    const double shifted[9] = {0, 0, 0, 1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(net.first->output[i], shifted[i]) << i;
    // The window covers indices 0, 1, 3 and 4 of the shifted map, which are 0, 0, 1 and 2.
    EXPECT_EQ(net.first->next->output[0], 2.0);   // max over x, y in 0..1
    EXPECT_EQ(cls, 0);
    // The weights 1 and -1 turn the pooled 2 into the class inputs 2 and -2, which gives class 0 a
    // score of about 0.982.
    EXPECT_DOUBLE_EQ(score, std::exp(2.0) / (std::exp(2.0) + std::exp(-2.0)));
    ODRFreeNet(&net);
    EXPECT_EQ(net.first, nullptr);
}

TEST(MrzNetwork, ActivationsAndArgMax) {
    struct Case {
        const char *name;
        int32_t flags;
        std::vector<double> in, want;
    } cases[] = {
        {"relu", ODR_RELU, {-1, 0.5}, {0, 0.5}},
        {"sigmoid first", ODR_SIGMOID | ODR_RELU, {0, 0}, {0.5, 0.5}},
        {"softmax underflow", ODR_SOFTMAX, {-1000, -1000}, {0, 0}},
        {"softmax overflow", ODR_SOFTMAX, {1000, 1000}, {0.5, 0.5}},
        {"none", 0, {-3, 4}, {-3, 4}},
    };
    // The comparison is exact. With both flags set, 0 must give 0.5, which relu alone would not.
    // exp(-1000) underflows to 0, so the sum is 0 and the result must be 0, not 0 / 0; exp(1000)
    // overflows a double, yet equal inputs must still share 0.5 each.
    for (const auto &c : cases) {
        std::vector<double> out(c.in.size());
        ODRActivate(c.in.data(), out.data(), static_cast<int32_t>(c.in.size()), c.flags);
        EXPECT_EQ(out, c.want) << c.name;
    }
    // An underflowed softmax answers class 0; ties go to the first index.
    ODRNET net{};
    ASSERT_EQ(ODRAddFullLayer(&net, 4, 3, ODR_SOFTMAX), 0);
    auto *full = static_cast<ODRFULLPARAM *>(net.last->param);
    // With a zero input each output is just its bias, so the biases alone decide the result.
    for (int j = 0; j < 3; ++j) full->biases[j] = -1000;
    const double in[4] = {};
    int32_t cls = -1;
    // Both results start at -1, so the checks for 0 fail if ODRClassify leaves them unwritten.
    double score = -1;
    ODRClassify(in, &net, &cls, &score);
    EXPECT_EQ(cls, 0);
    EXPECT_EQ(score, 0);
    // The biases are now -1000, 1 and 1: classes 1 and 2 tie, and the lower index must win.
    full->biases[1] = full->biases[2] = 1;
    ODRClassify(in, &net, &cls, &score);
    EXPECT_EQ(cls, 1);
    ODRFreeNet(&net);
}

/* ---- Sampling -------------------------------------------------------------- */

TEST(MrzNetwork, Sampling) {
    // A 16 x 16 image sampled over itself reads every pixel once.
    std::vector<uint8_t> img(256);
    // Each pixel holds its own index, so a swapped axis or a skipped pixel changes the output.
    for (int i = 0; i < 256; ++i) img[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    uint8_t out[256];
    // Box corners are inclusive: 0 to 15 spans 16 pixels, one for each output cell.
    MRDSampleBox16(img.data(), 16, 16, 0, 0, 15, 15, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 256), img);
    // A box past the image reads its edge pixels.
    MRDSampleBox16(img.data(), 16, 16, -40, -40, 60, 60, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[255], 255);

    // A 10 x 30 dark box on white keeps its aspect: sx = 5 cells across.
    const int w = 60, h = 60;
    std::vector<uint8_t> page(static_cast<size_t>(w * h), 255);
    for (int y = 15; y < 45; ++y)
        for (int x = 20; x < 30; ++x) page[static_cast<size_t>(y * w + x)] = 0;
    // The corners 20, 15, 29, 44 are the first and last dark pixels. The height fills all 16 rows,
    // and the width becomes 16 * 10 / 30, about 5.3, so five cells in each row must be dark.
    MRDSampleBoxAspect16(page.data(), w, h, 20, 15, 29, 44, out);
    for (int j = 0; j < 16; ++j) {
        int dark = 0;
        for (int i = 0; i < 16; ++i) dark += out[j * 16 + i] == 0;
        EXPECT_EQ(dark, 5) << "row " << j;
    }
    // Beyond 32:1 the extent stays 1 cell; a box at the edge keeps 255 outside.
    MRDSampleBoxAspect16(page.data(), w, h, 20, 0, 20, 59, out);
    MRDSampleBoxAspect16(page.data(), w, h, 50, 50, 59, 59, out);
    EXPECT_EQ(out[255], 255);
}

/* ---- Recognition modes ------------------------------------------------------ */

class MrzRecognize : public ::testing::Test {
protected:
    // Takes one answer per model, 0 to 14. Modes 4 and 5 below vote with models 5 to 9 for digits
    // and 10 to 14 for letters. MRDTerminal must come first, since MRDInitialize returns 0 without
    // reading the file while models are loaded, and the old answers would stay.
    void Load(const std::vector<int32_t> &answers) {
        MRDTerminal();
        // A fatal assertion in a helper ends only the helper, so the test body still goes on after
        // a failed load.
        ASSERT_EQ(MRDInitialize(Write(Bytes(SmallModels(answers)), "mrz_vote_models").c_str()), 0);
    }
    // The models are global, so they are released here to keep one test's answers out of the next.
    void TearDown() override { MRDTerminal(); }
    // A flat page is enough, since the expected classes come from the answers given to Load and
    // not from the pixels.
    std::vector<uint8_t> page = std::vector<uint8_t>(40 * 40, 200);
    int32_t cls = -1, classes[5] = {}, votes[5] = {}, count = -1;
    double score = -1, scores[5] = {};
    // The candidate arrays and the count are reset so that values from an earlier mode cannot
    // satisfy a check. The box starts at column 10, so passing a smaller right inverts it.
    int32_t Run(uint8_t mode, int32_t right = 20) {
        memset(classes, 0, sizeof classes), memset(votes, 0, sizeof votes), memset(scores, 0, sizeof scores);
        count = -1;
        MRDRecognizeChar(page.data(), 40, 40, 10, 10, right, 30, &cls, &score, classes, scores, votes, &count,
                         MRDLetterNet, MRDModelTable, mode);
        return cls;
    }
};

TEST_F(MrzRecognize, VotesOfFiveNetworks) {
    // Letters: A = 1, B = 2; networks 13 and 14 abstain.
    Load({1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 1, 1, 2, 0, 0});
    EXPECT_EQ(Run(5), 1);
    // Abstaining networks are left out of the divisor: two of three answers, not two of five.
    EXPECT_DOUBLE_EQ(score, 2.0 / 3.0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(classes[0], 1);
    EXPECT_EQ(votes[0], 2);
    EXPECT_DOUBLE_EQ(scores[0], 2.0 / 3.0);
    EXPECT_EQ(classes[1], 2);
    EXPECT_EQ(votes[1], 1);
    EXPECT_DOUBLE_EQ(scores[1], 1.0 / 3.0);
    // Digits: all five agree.
    EXPECT_EQ(Run(4), 2);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(votes[0], 5);
    // Single network 13 abstains: class 0 with score 0.
    EXPECT_EQ(Run(1), 0);
    EXPECT_EQ(score, 0);
    // An inverted box is no character.
    EXPECT_EQ(Run(5, 5), 0);
}

TEST_F(MrzRecognize, TiesAndAbstentions) {
    // Letters A, B, A, B, 0: the tie goes to the first candidate.
    Load({3, 3, 7, 1, 1, 0, 0, 0, 0, 0, 1, 2, 1, 2, 0});
    EXPECT_EQ(Run(5), 1);
    // Two votes out of the four networks that answered.
    EXPECT_DOUBLE_EQ(score, 0.5);
    // No digit network answers: one candidate of class 0.
    EXPECT_EQ(Run(4), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(classes[0], 0);
    // Mode 2, equal scores: network 2's class; the candidates merge equal classes.
    EXPECT_EQ(Run(2), 7);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(classes[0], 3);
    EXPECT_EQ(classes[1], 7);
    // Mode 0 reads with the single network.
    EXPECT_EQ(Run(0), 2);
}

/* ---- Loader --------------------------------------------------------------- */

TEST(MrzModelFile, LoadsOnceAndReleases) {
    MRDTerminal();
    // Extra bytes after the last model are accepted, while CorruptFilesAreRefused shows that a
    // file one byte short is not.
    std::string bytes = Bytes(SmallModels()) + "trailing bytes are ignored";
    const std::string path = Write(bytes, "mrz_models");
    ASSERT_EQ(MRDInitialize(path.c_str()), 0);
    EXPECT_EQ(MRDDatabaseLoaded, 1);
    EXPECT_EQ(MRDDigitNet, &MRDModels[8]);
    EXPECT_EQ(MRDModels[10].classMap[27], 27);
    // The path does not exist, so a result of 0 proves that no file is opened while the models are
    // loaded. Tests that need other models must call MRDTerminal first.
    EXPECT_EQ(MRDInitialize("/nonexistent/none"), 0);   // already loaded
    MRDTerminal();
    EXPECT_EQ(MRDDatabaseLoaded, 0);
    EXPECT_EQ(MRDModels[0].first, nullptr);
    MRDTerminal();   // nothing loaded: harmless
}

TEST(MrzModelFile, FullSizeNetworksLoad) {
    // The shipped shape: conv 3x3x8, pool 2, conv 3x3x16, pool 2, 256 -> 48 -> C.
    std::vector<Model> models(15);
    for (int32_t i = 0; i < 15; ++i) {
        const int32_t c = MRDModelClasses(i);
        Model &m = models[static_cast<size_t>(i)];
        // The sizes must chain: 16 x 16 is pooled to 8 x 8 and then to 4 x 4, and 4 * 4 * 16
        // channels give the 256 inputs of the first full layer. The last layer is set to answer
        // the highest class, c - 1.
        m.layers = {Conv(16, 16, 1, 8, 3), Pool(2), Conv(8, 8, 8, 16, 3), Pool(2), Full(256, 48, ODR_RELU),
                    Full(48, c, ODR_SOFTMAX, OneHot(c, c - 1))};
        m.layers[2].header[3] = 8;
        m.classMap.assign(static_cast<size_t>(c), 0);
    }
    const std::string bytes = Bytes(models);
    // The exact size pins the file layout written by the helpers, so a change to a header or a
    // number width shows up here before the loader runs.
    EXPECT_EQ(bytes.size(), 1788885u);
    MRDTerminal();
    ASSERT_EQ(ODRLoad(Write(bytes, "mrz_full_models").c_str()), 0);
    EXPECT_EQ(MRDModels[0].count, 6);
    EXPECT_EQ(MRDModels[0].first->next->next->next->outN, 256);
    std::vector<uint8_t> page(32 * 32, 128);
    int32_t cls = 0;
    double score = 0;
    // Mode 1 gets its network directly, so the model table and all candidate outputs may be null.
    MRDRecognizeChar(page.data(), 32, 32, 4, 4, 20, 28, &cls, &score, nullptr, nullptr, nullptr, nullptr,
                     &MRDModels[3], nullptr, 1);
    // The result is the network's own class, 38 - 1, and not a class map entry, as those were all
    // set to 0.
    EXPECT_EQ(cls, 37);   // "<"
    // ODRLoad was called directly, so the test frees each network itself.
    for (ODRNET &m : MRDModels) ODRFreeModel(&m);
}

TEST(MrzModelFile, CorruptFilesAreRefused) {
    using Edit = void (*)(std::vector<Model> &);
    // Each edit damages one property of an otherwise valid set of models. When adding a case, keep
    // the rest consistent, or the file may be refused for another reason.
    struct Case {
        const char *name;
        Edit edit;
        size_t cut;   // bytes cut from the end
        int32_t want;
    } cases[] = {
        {"wrong magic", [](std::vector<Model> &m) { m[7].magic[2] = 0x6D; }, 0, MRD_ERR_NOMODEL},
        {"short file", [](std::vector<Model> &) {}, 1, MRD_ERR_NOMODEL},
        {"no layer",
         [](std::vector<Model> &m) {
             m[2].layers.clear();
             m[2].classMap.clear();
         },
         0, MRD_ERR_NOMODEL},
        {"layer count past the file", [](std::vector<Model> &m) { m[14].layerCount = 0x7FFFFFFF; }, 0, MRD_ERR_NOMODEL},
        {"first layer not 256 inputs", [](std::vector<Model> &m) { m[0].layers[0] = Full(255, 38, 4); }, 0,
         MRD_ERR_NOMODEL},
        {"classes past the alphabet",
         [](std::vector<Model> &m) {
             // 38 classes are accepted for models 0 to 4 but are too many for model 5. The class
             // map grows along with the layer, so only the class count is wrong.
             m[5].layers[0] = Full(256, 38, 4);
             m[5].classMap.assign(38, 0);
         },
         0, MRD_ERR_NOMODEL},
        {"stored inputs unlike derived",
         [](std::vector<Model> &m) {
             // The first layer gives 20 outputs while the second claims 21 inputs.
             m[1].layers = {Full(256, 20, 2), Full(21, 38, 4)};
         },
         0, MRD_ERR_NOMODEL},
        {"pooling first", [](std::vector<Model> &m) { m[3].layers.insert(m[3].layers.begin(), Pool(2)); }, 0,
         MRD_ERR_NOMODEL},
        {"kernel past the input",
         [](std::vector<Model> &m) {
             // A 17 x 17 kernel cannot fit the 16 x 16 input.
             m[4].layers = {Conv(16, 16, 1, 1, 17), Full(256, 38, 4)};
         },
         0, MRD_ERR_NOMODEL},
        {"channels unlike derived",
         [](std::vector<Model> &m) {
             // The first layer produces two channels but the next one declares one.
             m[4].layers = {Conv(16, 16, 1, 2, 3), Conv(16, 16, 1, 1, 3), Full(256, 38, 4)};
         },
         0, MRD_ERR_NOMODEL},
        {"pool window past the input",
         [](std::vector<Model> &m) {
             m[4].layers = {Conv(16, 16, 1, 1, 3), Pool(17), Full(1, 38, 4)};
         },
         0, MRD_ERR_NOMODEL},
        {"first layer sizes whose product wraps",
         [](std::vector<Model> &m) {
             Layer l = Conv(16, 16, 1, 1, 3);
             // The product of the three sizes is about 2 to the power 93, which does not fit even
             // 64 bits, so each size has to be checked before they are multiplied.
             l.header[1] = l.header[2] = l.header[3] = 0x7FFFFFFF;
             m[4].layers = {l, Full(256, 38, 4)};
         },
         0, MRD_ERR_NOMODEL},
        {"huge filter count",
         [](std::vector<Model> &m) {
             Layer l = Conv(16, 16, 1, 1, 3);
             // About a billion filters of nine weights each: the count must be refused before
             // memory is sized from it.
             l.part[0] = 0x40000000;
             m[4].layers = {l, Full(256, 38, 4)};
         },
         0, MRD_ERR_NOMODEL},
    };
    for (const auto &c : cases) {
        // Edits change the models in place, so each case starts from a fresh set.
        auto models = SmallModels();
        c.edit(models);
        std::string bytes = Bytes(models);
        bytes.resize(bytes.size() - c.cut);
        const std::string path = Write(bytes, "mrz_corrupt");
        MRDTerminal();
        EXPECT_EQ(ODRLoad(path.c_str()), c.want) << c.name;
        // A refused load may already have stored earlier networks; the layer count case, for
        // example, fails only at model 14. They are freed here so that the checks after
        // MRDInitialize see only what that call leaves behind.
        for (ODRNET &m : MRDModels) ODRFreeModel(&m);
        EXPECT_EQ(MRDInitialize(path.c_str()), -8) << c.name;
        EXPECT_EQ(MRDDatabaseLoaded, 0) << c.name;
        // MRDInitialize must leave no network behind, including those that were read before the
        // damaged one.
        for (const ODRNET &m : MRDModels) EXPECT_EQ(m.first, nullptr) << c.name;
    }
    EXPECT_EQ(ODRLoad("/nonexistent/MRDAllDatabase"), MRD_ERR_NOMODEL);
    EXPECT_EQ(MRDInitialize("/nonexistent/MRDAllDatabase"), -8);
}

}  // namespace
