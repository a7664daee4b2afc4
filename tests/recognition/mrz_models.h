// Model files of the character networks, written by the tests.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/MRDLib.h"

namespace mrztest {

// Bytes writes the four members in this order with no lengths between them, so the sizes of the
// vectors have to agree with the counts in header and part. One weight too few would shift
// everything behind it.
struct Layer {
    int32_t header[9];
    std::vector<int32_t> part;   // the type's 32-bit fields
    std::vector<double> weights, biases;
};

struct Model {
    // Three characters without a closing zero, which is why Bytes appends them with an explicit
    // length of 3.
    char magic[3] = {'c', 'n', 'n'};
    std::vector<Layer> layers;
    std::vector<int32_t> classMap;
    // A value of 0 or more is written as it stands, even where it disagrees with the layers that
    // follow.
    int32_t layerCount = -1;   // -1: the number of layers
};

// Low byte first on any host: 258 becomes 02 01 00 00. The cast to unsigned keeps the shift well
// defined for negative values, so -1 becomes four FF bytes.
inline void Put32(std::string &out, int32_t v) {
    for (int k = 0; k < 4; ++k) out += static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF);
}
// The bits of the double go through an integer because a double cannot be shifted: 1.0 becomes six
// zero bytes, then F0 3F.
inline void PutD(std::string &out, double d) {
    uint64_t v;
    memcpy(&v, &d, 8);
    for (int k = 0; k < 8; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

// Models follow each other without a separator or a leading number of models, so a wrong size in
// one moves the start of the next.
inline std::string Bytes(const std::vector<Model> &models) {
    std::string out;
    for (const Model &m : models) {
        out.append(m.magic, 3);
        Put32(out, 0);
        Put32(out, m.layerCount >= 0 ? m.layerCount : static_cast<int32_t>(m.layers.size()));
        for (const Layer &l : m.layers) {
            for (int32_t h : l.header) Put32(out, h);
            for (int32_t p : l.part) Put32(out, p);
            for (double w : l.weights) PutD(out, w);
            for (double b : l.biases) PutD(out, b);
        }
        for (int32_t c : m.classMap) Put32(out, c);
    }
    return out;
}

// The zero weights cancel the input, so the biases alone decide the output. A non-empty biases
// needs one entry per output; the length is not checked here.
inline Layer Full(int32_t inputs, int32_t outputs, int32_t act, std::vector<double> biases = {}) {
    Layer l{{ODR_FULL, 0, 0, 0, inputs, 0, 0, 0, outputs}, {act}, {}, {}};
    l.weights.assign(static_cast<size_t>(inputs) * static_cast<size_t>(outputs), 0.0);
    l.biases = biases.empty() ? std::vector<double>(static_cast<size_t>(outputs), 0.0) : biases;
    return l;
}
// Each filter has k * k * ch weights and one bias: 8 filters of 3 x 3 over 1 channel take 72
// weights and 8 biases.
inline Layer Conv(int32_t in1, int32_t in2, int32_t ch, int32_t filters, int32_t k) {
    Layer l{{ODR_CONV, in1, in2, ch, 0, 0, 0, 0, 0}, {filters, k, k, ODR_RELU}, {}, {}};
    l.weights.assign(static_cast<size_t>(filters * k * k * ch), 0.01);
    l.biases.assign(static_cast<size_t>(filters), 0.0);
    return l;
}
inline Layer Pool(int32_t w) { return Layer{{ODR_POOL, 0, 0, 0, 0, 0, 0, 0, 0}, {1, w, w}, {}, {}}; }

// Biases that make the network answer `cls` whatever the input.
inline std::vector<double> OneHot(int32_t classes, int32_t cls) {
    // Behind the zero weights of Full, softmax sees 8 for cls and 0 elsewhere. With 37 classes
    // that gives cls about 0.99. cls has to lie in 0 to classes - 1.
    std::vector<double> b(static_cast<size_t>(classes), 0.0);
    b[static_cast<size_t>(cls)] = 8.0;
    return b;
}

// Fifteen one-layer models; model i answers answers[i].
inline std::vector<Model> SmallModels(const std::vector<int32_t> &answers = std::vector<int32_t>(15, 1)) {
    // answers needs at least 15 entries, entry i below MRDModelClasses(i), since both are used as
    // indices unchecked.
    std::vector<Model> models(15);
    for (int32_t i = 0; i < 15; ++i) {
        const int32_t c = MRDModelClasses(i);
        models[static_cast<size_t>(i)].layers = {Full(256, c, ODR_SOFTMAX, OneHot(c, answers[static_cast<size_t>(i)]))};
        // The identity map leaves the class number from OneHot as the answer.
        for (int32_t k = 0; k < c; ++k) models[static_cast<size_t>(i)].classMap.push_back(k);
    }
    return models;
}

inline std::string Write(const std::string &bytes, const char *name) {
    // Tests run in parallel processes, and several builds may test at once:
    // one file per test and process.
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test info is null and that part of the name stays empty. The file is left
    // on disk; nothing here deletes it.
    const std::string path = ::testing::TempDir() + name + "_" + (info ? info->name() : "") + "_" +
                             std::to_string(getpid());
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return path;
}

}  // namespace mrztest
