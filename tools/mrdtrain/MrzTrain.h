// Training of the 15 character networks of the zone reader and the writing
// of their model file: samples cut from OCR-B renders, SGD with momentum,
// fixed seeds. The forward pass computes exactly what the reader's own
// network layers compute, in the same memory layout.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "recognition/MRDLib.h"
#include "tools/mrdtrain/MrzRender.h"

namespace mrztrain {

using mrzrender::Gray;

// One 16 by 16 training image with its label. Input copies the 256 values in order and Conv reads
// them as x * 16 + y, so px must be in that column-first order.
struct Sample {
    uint8_t px[256];
    char ch;   // '?' for no character
};

// Class of `ch` in the alphabet of model group g (0 alnum, 1 digits,
// 2 letters), or -1 when the group does not read it.
inline int ClassOf(int group, char ch) {
    // The position in the group's alphabet string is the class number, so the order of those
    // strings is part of the trained model.
    const char *alpha = group == 0 ? kMRDAlnum : (group == 1 ? kMRDDigits : kMRDLetters);
    if (ch == '?') return 0;
    // The search starts at entry 1, as entry 0 stands for no character and is reached only through
    // the question mark.
    const char *p = strchr(alpha + 1, ch);
    return p ? static_cast<int>(p - alpha) : -1;
}
// These sizes have to match the alphabets of ClassOf. The largest, 38, is also the fixed size of
// Acts::o and of the output gradient in Backward, so a bigger alphabet means enlarging both.
inline int Classes(int group) { return group == 0 ? 38 : (group == 1 ? 12 : 28); }

/* ---- Network: conv 3x3x8, pool 2, conv 3x3x16, pool 2, full 48, full C --- */

struct Net {
    int C = 0;
    std::vector<double> w1, b1, w2, b2, w3, b3, w4, b4;   // parameters
    std::vector<double> v1, c1, v2, c2, v3, c3, v4, c4;   // momenta

    explicit Net(int classes = 38, uint32_t seed = 1) : C(classes) {
        std::mt19937 rng(seed);
        auto init = [&](std::vector<double> &w, size_t n, double fanIn) {
            // The spread shrinks with the number of inputs so that signals keep their scale
            // through the ReLU layers: about 0.47 for the first layer's 9 inputs and 0.088 for the
            // 256 of the first full layer.
            std::normal_distribution<double> d(0.0, std::sqrt(2.0 / fanIn));
            w.resize(n);
            for (double &x : w) x = d(rng);
        };
        init(w1, 8 * 9, 9), b1.assign(8, 0.0);
        // 16 filters, each with 3 by 3 by 8 = 72 weights.
        init(w2, 16 * 9 * 8, 72), b2.assign(16, 0.0);
        init(w3, 48 * 256, 256), b3.assign(48, 0.0);
        init(w4, static_cast<size_t>(C) * 48, 48), b4.assign(static_cast<size_t>(C), 0.0);
        for (auto *p : {&v1, &c1, &v2, &c2, &v3, &c3, &v4, &c4}) p->clear();
        // Each momentum array gets the size of its parameter array, since Step runs over both with
        // one index.
        v1.assign(w1.size(), 0), c1.assign(b1.size(), 0), v2.assign(w2.size(), 0), c2.assign(b2.size(), 0);
        v3.assign(w3.size(), 0), c3.assign(b3.size(), 0), v4.assign(w4.size(), 0), c4.assign(b4.size(), 0);
    }
};

// Work space for one sample. Forward fills it and Backward reads it, so the two must run in turn
// on the same object. i1 and i2 record which cell won each pooling window. p2 is the 4 by 4 by 16
// result of the second pooling, used flat as the 256 inputs of the full layer.
struct Acts {
    double in[256], a1[16 * 16 * 8], p1[8 * 8 * 8], a2[8 * 8 * 16], p2[256], h[48], o[38];
    int i1[8 * 8 * 8], i2[256];
};

// Same-size 3x3 convolution in the reader's layout: (x * Q + y) * C + c.
inline void Conv(const double *in, int P, int Q, int C, const double *w, const double *b, int F, double *out) {
    for (int x = 0; x < P; ++x)
        for (int y = 0; y < Q; ++y)
            for (int f = 0; f < F; ++f) {
                double s = b[f];
                for (int a = 0; a < 3; ++a) {
                    const int sx = x - 1 + a;
                    // Neighbours outside the image are skipped, which acts as a zero border and
                    // keeps the output the size of the input.
                    if (sx < 0 || sx >= P) continue;
                    for (int bb = 0; bb < 3; ++bb) {
                        const int sy = y - 1 + bb;
                        if (sy < 0 || sy >= Q) continue;
                        // Finds the weights for this neighbour: filter 1, a = 2, bb = 0 and 8
                        // channels start at ((3 + 2) * 3 + 0) * 8 = 120.
                        const double *src = in + (sx * Q + sy) * C, *ww = w + ((f * 3 + a) * 3 + bb) * C;
                        for (int c = 0; c < C; ++c) s += src[c] * ww[c];
                    }
                }
                // ReLU is applied here. ConvBack depends on it, as it takes a zero output to mean
                // a cut-off cell.
                out[(x * Q + y) * F + f] = s > 0 ? s : 0;
            }
}
// Halves both sides by taking the maximum of each 2 by 2 window per channel, and notes in arg
// where it came from so that Backward can send the gradient there.
inline void Pool(const double *in, int P, int Q, int C, double *out, int *arg) {
    for (int x = 0; x < P / 2; ++x)
        for (int y = 0; y < Q / 2; ++y)
            for (int c = 0; c < C; ++c) {
                double v = -1e300;
                int at = 0;
                for (int a = 0; a < 2; ++a)
                    for (int b = 0; b < 2; ++b) {
                        // With Q = 16, C = 8, x = 1, y = 2, a = 0, b = 1 and c = 3 this is (2 * 16
                        // + 5) * 8 + 3 = 299, and the output slot is (1 * 8 + 2) * 8 + 3 = 83.
                        const int i = ((x * 2 + a) * Q + (y * 2 + b)) * C + c;
                        // The strict comparison keeps the first cell when several are equal, for
                        // instance when all are zero.
                        if (in[i] > v) v = in[i], at = i;
                    }
                out[(x * (Q / 2) + y) * C + c] = v;
                arg[(x * (Q / 2) + y) * C + c] = at;
            }
}

// Expects a.in to be filled. The image goes from 16 by 16 by 1 to 8 by 8 by 8, then to 4 by 4 by
// 16, then to 48 hidden values and C probabilities.
inline void Forward(const Net &n, Acts &a) {
    Conv(a.in, 16, 16, 1, n.w1.data(), n.b1.data(), 8, a.a1);
    Pool(a.a1, 16, 16, 8, a.p1, a.i1);
    Conv(a.p1, 8, 8, 8, n.w2.data(), n.b2.data(), 16, a.a2);
    Pool(a.a2, 8, 8, 16, a.p2, a.i2);
    for (int j = 0; j < 48; ++j) {
        double s = n.b3[static_cast<size_t>(j)];
        for (int i = 0; i < 256; ++i) s += a.p2[i] * n.w3[static_cast<size_t>(j * 256 + i)];
        a.h[j] = s > 0 ? s : 0;
    }
    double mx = -1e300;
    for (int j = 0; j < n.C; ++j) {
        double s = n.b4[static_cast<size_t>(j)];
        for (int i = 0; i < 48; ++i) s += a.h[i] * n.w4[static_cast<size_t>(j * 48 + i)];
        a.o[j] = s;
        mx = std::max(mx, s);
    }
    double sum = 0;
    // Subtracting the largest score first keeps the exponentials at 1 or below, so large scores
    // cannot overflow. Scores of 1000 and 998 become 1 and 0.135, which the division turns into
    // 0.88 and 0.12.
    for (int j = 0; j < n.C; ++j) sum += a.o[j] = std::exp(a.o[j] - mx);
    for (int j = 0; j < n.C; ++j) a.o[j] /= sum;
}

// Gradient of a 3x3 same convolution with ReLU output `out` and its
// output gradient `g` (modified in place by the ReLU mask).
inline void ConvBack(const double *in, int P, int Q, int C, const double *w, const double *out, double *g, int F,
                     double *gw, double *gb, double *gin) {
    // The input gradient is cleared here, while gw and gb are added to, because they collect a
    // whole minibatch. The first layer passes null, as nothing lies before it.
    if (gin) std::fill(gin, gin + P * Q * C, 0.0);
    for (int x = 0; x < P; ++x)
        for (int y = 0; y < Q; ++y)
            for (int f = 0; f < F; ++f) {
                const int o = (x * Q + y) * F + f;
                // ReLU has no slope where it cut the value to zero, so such cells give nothing to
                // the weights or to the layer before. The array g is only read.
                if (out[o] <= 0) continue;
                const double d = g[o];
                gb[f] += d;
                for (int a = 0; a < 3; ++a) {
                    const int sx = x - 1 + a;
                    if (sx < 0 || sx >= P) continue;
                    for (int b = 0; b < 3; ++b) {
                        const int sy = y - 1 + b;
                        if (sy < 0 || sy >= Q) continue;
                        const int si = (sx * Q + sy) * C, wi = ((f * 3 + a) * 3 + b) * C;
                        for (int c = 0; c < C; ++c) {
                            gw[wi + c] += d * in[si + c];
                            if (gin) gin[si + c] += d * w[wi + c];
                        }
                    }
                }
            }
}

// Gradient sums shaped like the network's parameters. Backward only adds to them, so Clear has to
// run before each new minibatch.
struct Grads {
    std::vector<double> w1, b1, w2, b2, w3, b3, w4, b4;
    explicit Grads(const Net &n)
        : w1(n.w1.size()), b1(n.b1.size()), w2(n.w2.size()), b2(n.b2.size()), w3(n.w3.size()), b3(n.b3.size()),
          w4(n.w4.size()), b4(n.b4.size()) {}
    void Clear() {
        for (auto *p : {&w1, &b1, &w2, &b2, &w3, &b3, &w4, &b4}) std::fill(p->begin(), p->end(), 0.0);
    }
};

// Walks the layers of Forward in reverse and adds one sample's gradients to g. The network must
// not change between Forward and this call, since both the stored activations and the current
// weights are used.
inline void Backward(const Net &n, const Acts &a, int label, Grads &g) {
    double go[38], gh[48], gp2[256], ga2[8 * 8 * 16], gp1[8 * 8 * 8], ga1[16 * 16 * 8];
    // For softmax with cross-entropy loss the gradient of a score is the probability minus the
    // target: 0.7 on the right class gives -0.3, and 0.2 on a wrong one gives 0.2.
    for (int j = 0; j < n.C; ++j) go[j] = a.o[j] - (j == label ? 1.0 : 0.0);
    std::fill(gh, gh + 48, 0.0);
    for (int j = 0; j < n.C; ++j) {
        g.b4[static_cast<size_t>(j)] += go[j];
        for (int i = 0; i < 48; ++i) {
            g.w4[static_cast<size_t>(j * 48 + i)] += go[j] * a.h[i];
            gh[i] += go[j] * n.w4[static_cast<size_t>(j * 48 + i)];
        }
    }
    std::fill(gp2, gp2 + 256, 0.0);
    for (int j = 0; j < 48; ++j) {
        // A hidden unit that ReLU switched off learns nothing from this sample and passes nothing
        // back.
        if (a.h[j] <= 0) continue;
        g.b3[static_cast<size_t>(j)] += gh[j];
        for (int i = 0; i < 256; ++i) {
            g.w3[static_cast<size_t>(j * 256 + i)] += gh[j] * a.p2[i];
            gp2[i] += gh[j] * n.w3[static_cast<size_t>(j * 256 + i)];
        }
    }
    std::fill(ga2, ga2 + 8 * 8 * 16, 0.0);
    // Pooling returns the gradient to the winning cell alone. The other cells must already be
    // zero, which is why the array is filled first.
    for (int i = 0; i < 256; ++i) ga2[a.i2[i]] += gp2[i];
    // gp1 needs no clearing before the call, as ConvBack clears it.
    ConvBack(a.p1, 8, 8, 8, n.w2.data(), a.a2, ga2, 16, g.w2.data(), g.b2.data(), gp1);
    std::fill(ga1, ga1 + 16 * 16 * 8, 0.0);
    for (int i = 0; i < 8 * 8 * 8; ++i) ga1[a.i1[i]] += gp1[i];
    ConvBack(a.in, 16, 16, 1, n.w1.data(), a.a1, ga1, 8, g.w1.data(), g.b1.data(), nullptr);
}

// Momentum step on the mean gradient of the batch. With rate 0.02 and a steady mean gradient of 1,
// the first step is -0.02 and the second -0.038. The velocities live in the network, so they carry
// over between epochs and into a later Train call on it.
inline void Step(Net &n, const Grads &g, double lr, double batch) {
    auto upd = [&](std::vector<double> &w, std::vector<double> &v, const std::vector<double> &d) {
        for (size_t i = 0; i < w.size(); ++i) {
            v[i] = 0.9 * v[i] - lr * d[i] / batch;
            w[i] += v[i];
        }
    };
    upd(n.w1, n.v1, g.w1), upd(n.b1, n.c1, g.b1), upd(n.w2, n.v2, g.w2), upd(n.b2, n.c2, g.b2);
    upd(n.w3, n.v3, g.w3), upd(n.b3, n.c3, g.b3), upd(n.w4, n.v4, g.w4), upd(n.b4, n.c4, g.b4);
}

inline void Input(const Sample &s, double *in) {
    // Scales the gray values to 0 to 1. Training and Accuracy both use this, so they see the same
    // range.
    for (int i = 0; i < 256; ++i) in[i] = s.px[i] / 255.0;
}

// Trains `n` on the samples of its group: minibatches of 16, `epochs`
// passes in an order shuffled by `seed`.
inline void Train(Net &n, int group, const std::vector<Sample> &samples, int epochs, uint32_t seed) {
    std::vector<std::pair<uint32_t, int>> items;
    for (uint32_t i = 0; i < samples.size(); ++i) {
        const int c = ClassOf(group, samples[i].ch);
        // Characters outside the group's alphabet are dropped, not taught as class 0, so a digit
        // network never learns what to answer for a letter.
        if (c >= 0) items.emplace_back(i, c);
    }
    std::mt19937 rng(seed);
    Grads g(n);
    Acts a;
    const double lr0 = 0.02;
    for (int e = 0; e < epochs; ++e) {
        std::shuffle(items.begin(), items.end(), rng);
        // The rate falls by 0.6 each pass: 0.02, 0.012, 0.0072.
        const double lr = lr0 * std::pow(0.6, e);
        int inBatch = 0;
        g.Clear();
        for (const auto &[i, c] : items) {
            Input(samples[i], a.in);
            Forward(n, a);
            Backward(n, a, c, g);
            if (++inBatch == 16) {
                Step(n, g, lr, 16);
                g.Clear();
                inBatch = 0;
            }
        }
        // The remainder is averaged over its real size. With 100 samples there are six full
        // batches and a last one of 4, which would be four times too weak if divided by 16.
        if (inBatch) Step(n, g, lr, inBatch);
    }
}

// Share of samples whose most probable class is the right one. Samples the group does not read are
// left out of the total, and an empty total gives 0.
inline double Accuracy(const Net &n, int group, const std::vector<Sample> &samples) {
    Acts a;
    int ok = 0, total = 0;
    for (const Sample &s : samples) {
        const int c = ClassOf(group, s.ch);
        if (c < 0) continue;
        Input(s, a.in);
        Forward(n, a);
        int best = 0;
        for (int j = 1; j < n.C; ++j)
            if (a.o[j] > a.o[best]) best = j;
        ok += best == c;
        ++total;
    }
    return total ? static_cast<double>(ok) / total : 0;
}

/* ---- Model file ---------------------------------------------------------- */

inline void Put32(std::string &o, int32_t v) {
    // Writes the low byte first whatever the machine's own order: 258 becomes 2, 1, 0, 0. The
    // unsigned cast keeps the shifts well defined for negative values.
    for (int k = 0; k < 4; ++k) o += static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF);
}
inline void PutD(std::string &o, double d) {
    uint64_t v;
    // Copies the bit pattern, so the weight is stored exactly and not rounded through text.
    memcpy(&v, &d, 8);
    for (int k = 0; k < 8; ++k) o += static_cast<char>((v >> (8 * k)) & 0xFF);
}
inline void PutAll(std::string &o, const std::vector<double> &v) {
    for (double d : v) PutD(o, d);
}

// One model record in the format the reader loads.
inline void Append(std::string &o, const Net &n) {
    // Three bytes without a terminator. Six layer records follow in the order Forward applies
    // them; momenta are not stored.
    o += "cnn";
    Put32(o, 0);
    Put32(o, 6);
    auto header = [&](int32_t type, int32_t a, int32_t b, int32_t c, int32_t in, int32_t out) {
        // Every layer starts with the same nine 32-bit words, 36 bytes, whatever its type. Fields
        // a type does not use are written as zero and must not be left out, or all later values
        // would shift.
        const int32_t h[9] = {type, a, b, c, in, 0, 0, 0, out};
        for (int32_t v : h) Put32(o, v);
    };
    // The first convolution takes 36 bytes of header, 16 of settings and 80 doubles, 692 bytes in
    // all. Sizes and activations here are written by hand, so a change to Forward or Net has to be
    // repeated here.
    header(ODR_CONV, 16, 16, 1, 0, 0);
    Put32(o, 8), Put32(o, 3), Put32(o, 3), Put32(o, ODR_RELU);
    PutAll(o, n.w1), PutAll(o, n.b1);
    header(ODR_POOL, 0, 0, 0, 0, 0);
    Put32(o, 1), Put32(o, 2), Put32(o, 2);
    header(ODR_CONV, 8, 8, 8, 0, 0);
    Put32(o, 16), Put32(o, 3), Put32(o, 3), Put32(o, ODR_RELU);
    PutAll(o, n.w2), PutAll(o, n.b2);
    // Pooling has no parameters, so only its settings follow the header.
    header(ODR_POOL, 0, 0, 0, 0, 0);
    Put32(o, 1), Put32(o, 2), Put32(o, 2);
    header(ODR_FULL, 0, 0, 0, 256, 48);
    Put32(o, ODR_RELU);
    PutAll(o, n.w3), PutAll(o, n.b3);
    header(ODR_FULL, 0, 0, 0, 48, n.C);
    Put32(o, ODR_SOFTMAX);
    PutAll(o, n.w4), PutAll(o, n.b4);
    // Lists the class numbers in output order, which is simply 0 to C - 1.
    for (int32_t c = 0; c < n.C; ++c) Put32(o, c);
}

inline bool WriteFile(const std::string &path, const std::vector<Net> &nets) {
    std::string o;
    // Records follow each other with no count or separator, so the order of nets is the order in
    // the file.
    for (const Net &n : nets) Append(o, n);
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = fwrite(o.data(), 1, o.size(), f) == o.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // as well, because buffered data may fail to reach the disk only then.
    return fclose(f) == 0 && ok;
}

/* ---- Samples ------------------------------------------------------------- */

struct Look {
    int paper, ink;
    double blur, noise, slant, em, texture;
};

inline Look RandomLook(std::mt19937 &rng) {
    std::uniform_real_distribution<double> u(0, 1);
    Look l;
    // Paper is 170 to 249 and ink 0 to 89, so they stay at least 81 levels apart and the threshold
    // halfway between them can separate print from paper.
    l.paper = 170 + static_cast<int>(u(rng) * 80);
    l.ink = static_cast<int>(u(rng) * 90);
    l.blur = u(rng) * 1.2;
    l.noise = u(rng) * 10;
    // Up to 2 degrees either way, in radians. At such small angles the angle and the shear, about
    // 0.035, are nearly equal.
    l.slant = (u(rng) * 4 - 2) * M_PI / 180;
    // A 10 point em at 200 dpi is 27.8 pixels, varied by 5 percent either way.
    l.em = 200 * 10.0 / 72 * (0.95 + u(rng) * 0.1);
    l.texture = u(rng) * 12;
    return l;
}

inline void Blur(Gray &g, double sigma) {
    if (sigma < 0.2) return;
    // The kernel reaches 2.5 sigma: a sigma of 1.2 gives a radius of 3 and 7 weights.
    const int r = static_cast<int>(std::ceil(sigma * 2.5));
    std::vector<double> k(static_cast<size_t>(2 * r + 1));
    double s = 0;
    for (int i = -r; i <= r; ++i) s += k[static_cast<size_t>(i + r)] = std::exp(-i * i / (2 * sigma * sigma));
    // The weights are scaled to a sum of 1 so that blurring does not change the overall tone.
    for (double &v : k) v /= s;
    Gray t = g;
    for (int pass = 0; pass < 2; ++pass) {
        // Rows are blurred from g into t, then columns from t back into g. Two images are needed
        // because writing in place would feed already blurred pixels into their neighbours.
        const Gray &src = pass == 0 ? g : t;
        Gray &dst = pass == 0 ? t : g;
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x) {
                double v = 0;
                for (int i = -r; i <= r; ++i) {
                    // Positions past the border repeat the edge pixel, so the margins do not
                    // darken.
                    const int xx = pass == 0 ? std::clamp(x + i, 0, g.w - 1) : x, yy = pass == 0 ? y : std::clamp(y + i, 0, g.h - 1);
                    v += src.at(xx, yy) * k[static_cast<size_t>(i + r)];
                }
                dst.at(x, y) = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
            }
    }
}

inline void Noise(Gray &g, double sigma, double texture, std::mt19937 &rng) {
    // The distribution requires a positive deviation, so zero is replaced by one too small to
    // matter.
    std::normal_distribution<double> n(0, sigma > 0 ? sigma : 1e-9);
    std::uniform_real_distribution<double> u(0, 6.28);
    const double px = u(rng), py = u(rng), fx = 0.02 + u(rng) / 60.0, fy = 0.03 + u(rng) / 50.0;
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            // Adds fine grain and a slow wave over the page. Phase and period are drawn once per
            // call; along x a period lasts roughly 50 to 314 pixels.
            const double v = g.at(x, y) + n(rng) + texture * std::sin(x * fx + px) * std::cos(y * fy + py);
            g.at(x, y) = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
        }
}

// The page turned by `degrees` about its centre, the corners filled with
// the paper tone.
inline Gray Rotate(const Gray &g, double degrees, uint8_t paper) {
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    const double cx = (g.w - 1) / 2.0, cy = (g.h - 1) / 2.0;
    Gray o(g.w, g.h, paper);
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            // Works backward from each output pixel to its source position, so the turned page has
            // no holes. A positive angle turns the content clockwise, as rows count downward.
            const double sx = c * (x - cx) + s * (y - cy) + cx, sy = -s * (x - cx) + c * (y - cy) + cy;
            // The limit leaves room for the right and lower neighbours read below. On a page 100
            // wide, sx stays under 99, so x0 + 1 is at most 99.
            if (sx < 0 || sy < 0 || sx > g.w - 1.001 || sy > g.h - 1.001) continue;
            const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
            const double fx = sx - x0, fy = sy - y0;
            const double v = g.at(x0, y0) * (1 - fx) * (1 - fy) + g.at(x0 + 1, y0) * fx * (1 - fy) +
                             g.at(x0, y0 + 1) * (1 - fx) * fy + g.at(x0 + 1, y0 + 1) * fx * fy;
            o.at(x, y) = static_cast<uint8_t>(v);
        }
    return o;
}

// Samples one box of the page into a training image and labels it. The callers pass the last
// column and row inside the box, not the ones after it.
inline void Cut(const Gray &g, int l, int t, int r, int b, char ch, std::vector<Sample> &out) {
    Sample s;
    MRDSampleBoxAspect16(g.px.data(), g.w, g.h, l, t, r, b, s.px);
    s.ch = ch;
    out.push_back(s);
}

// Stage 0: lines of random zone characters at 200 dpi; each character
// gives its ink box and a jittered comb cell; blanks and boxes straddling
// two characters give class 0.
inline void LineSamples(mrzrender::Font &font, int lines, uint32_t seed, std::vector<Sample> &out) {
    static const char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ<";
    std::mt19937 rng(seed);
    // pick covers the 37 characters of kChars, j2 shifts the comb cells and j1 the ink boxes.
    std::uniform_int_distribution<int> pick(0, 36), j2(-2, 2), j1(-1, 1);
    for (int n = 0; n < lines; ++n) {
        const Look look = RandomLook(rng);
        std::string text;
        for (int k = 0; k < 36; ++k) {
            const int r = pick(rng);
            // Runs of fillers as zones have them, and some blank cells.
            text += (rng() % 23 == 0) ? ' ' : (r == 36 || rng() % 9 == 0 ? '<' : kChars[r]);
        }
        // The pitch is 20 pixels at the nominal em and scales with it, so an em 5 percent larger
        // gives 21.
        const double pitch = 20.0 * look.em / (200 * 10.0 / 72);
        // The extra 40 columns leave about 20 on each side, enough for the shifted start and the
        // jittered cells.
        Gray g(static_cast<int>(pitch * 36) + 40, 64, static_cast<uint8_t>(look.paper));
        const double x0 = 20 + static_cast<double>(rng() % 5), base = 44 + static_cast<double>(rng() % 5);
        font.Text(g, text, x0, base, pitch, look.em, static_cast<uint8_t>(look.ink), look.slant);
        Blur(g, look.blur);
        Noise(g, look.noise, look.texture, rng);
        // Halfway between the tones: paper 200 and ink 40 give 120.
        const int thr = (look.paper + look.ink) / 2;
        // Takes the capital height as 0.71 em. With an em of 27.8 and a baseline at 44 the top
        // falls on row 24.
        const int capTop = static_cast<int>(base - look.em * 0.71), bottom = static_cast<int>(base);
        for (int k = 0; k < 36; ++k) {
            // The cell ends one column before the next begins: with x0 = 20 and pitch 20, cell 1
            // covers columns 40 to 59.
            const int cl = static_cast<int>(x0 + pitch * k), cr = static_cast<int>(x0 + pitch * (k + 1)) - 1;
            // Blanks are relabelled with the question mark, which ClassOf turns into class 0 in
            // every group.
            const char ch = text[static_cast<size_t>(k)] == ' ' ? '?' : text[static_cast<size_t>(k)];
            // Ink box.
            int il = g.w, ir = -1, it = g.h, ib = -1;
            for (int y = std::max(0, capTop - 4); y <= std::min(g.h - 1, bottom + 4); ++y)
                for (int x = cl; x <= cr; ++x)
                    if (g.at(x, y) < thr) il = std::min(il, x), ir = std::max(ir, x), it = std::min(it, y), ib = std::max(ib, y);
            if (ch != '?' && ir >= il) Cut(g, il + j1(rng), it + j1(rng), ir + j1(rng), ib + j1(rng), ch, out);
            // Comb cell over the band.
            Cut(g, cl + j2(rng), capTop - 2 + j2(rng), cr + j2(rng), bottom + 1 + j2(rng), ch, out);
            // A cell straddling this character and the next.
            if (k + 1 < 36 && rng() % 12 == 0)
                Cut(g, cl + static_cast<int>(pitch / 2), capTop - 2, cr + static_cast<int>(pitch / 2), bottom + 1, '?', out);
        }
    }
}

}  // namespace mrztrain
