/*
 * ODRNet.cpp - the small convolutional networks that classify the characters
 * of a machine-readable zone, and the loader of their model file.
 *
 * A network is a doubly linked list of layers (3 x 3 convolution with zero
 * padding, max or average pooling with window = stride, fully connected),
 * each owning its output array, so that a forward pass allocates nothing.
 * The model file holds 15 networks back to back ("cnn", a reserved word, the
 * layer count, the layers with their weights, the class map), integers
 * 32-bit and reals doubles, little-endian. The loader refuses any record
 * whose stored sizes differ from the sizes the layers derive, a short file,
 * a network without layers, a first layer that does not take the 16 x 16
 * input and a last layer that does not answer with the classes of the
 * network's alphabet; reads never pass the arrays it allocated.
 */
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "recognition/MRDLib.h"

static constexpr const char kLogSource[] = "ODRNet";

ODRNET MRDModels[MRD_MODEL_COUNT];
ODRNET *MRDModelTable[MRD_MODEL_COUNT];
ODRNET *MRDAlnumNet = nullptr, *MRDDigitNet = nullptr, *MRDLetterNet = nullptr;
int32_t MRDDatabaseLoaded = 0;

// A class number is the position in the string: in the digit alphabet class 1 is '0' and class 11
// is '<'. The lengths 38, 12 and 28 must agree with MRDModelClasses.
const char kMRDAlnum[] = "?0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ<";
const char kMRDDigits[] = "?0123456789<";
const char kMRDLetters[] = "?ABCDEFGHIJKLMNOPQRSTUVWXYZ<";

int32_t MRDModelClasses(int32_t index) { return index < 5 ? 38 : index < 10 ? 12 : 28; }

namespace {

// Null stands for a count below 1, a size that overflows or exceeds the block limit, and a failed
// allocation; the callers report each of these as lack of memory.
double *TakeDoubles(int64_t count, bool zero) {
    if (count < 1) return nullptr;
    const auto bytes = qxMulSize(static_cast<size_t>(count), sizeof(double));
    if (!bytes || *bytes > QX_MAX_BLOCK) return nullptr;
    return static_cast<double *>(AllocateMemory(nullptr, *bytes, zero ? QXMEM_ZERO : 0));
}

// Element count of a tensor, when it fits the 32-bit members.
bool Elements(int64_t a, int64_t b, int64_t c, int32_t *out) {
    if (a < 1 || b < 1 || c < 1) return false;
    // Two 32-bit factors fit 64 bits, and their product is checked before the third comes in. 256
    // x 256 x 40000 is 2621440000 and is refused as above INT32_MAX.
    const int64_t n = a * b;
    if (n > INT32_MAX || n * c > INT32_MAX) return false;
    *out = static_cast<int32_t>(n * c);
    return true;
}

void Append(ODRNET *net, ODRLAYER *layer) {
    layer->prev = net->last;
    if (net->last) net->last->next = layer;
    else net->first = layer;
    net->last = layer;
    net->count = net->count < 1 ? 1 : net->count + 1;
}

ODRLAYER *NewLayer(int32_t type) {
    auto *layer = static_cast<ODRLAYER *>(AllocateMemory(nullptr, sizeof(ODRLAYER), QXMEM_ZERO));
    if (layer) layer->type = type;
    return layer;
}

}  // namespace

// Only the first layer uses in1, in2 and channels; later ones take their input size from the layer
// before. The padding keeps the plane size, so the output differs in the channel count alone. On
// failure the whole network is released, not just the new layer, so the caller has to start again
// from an empty one.
int32_t ODRAddConvLayer(ODRNET *net, int32_t in1, int32_t in2, int32_t channels, int32_t filters, int32_t kw,
                        int32_t kh, int32_t activation) {
    if (net == nullptr) return MRD_ERR_NOMODEL;
    ODRLAYER *prev = net->last;
    const int32_t i1 = prev ? prev->out1 : (in1 < 1 ? 1 : in1);
    const int32_t i2 = prev ? prev->out2 : (in2 < 1 ? 1 : in2);
    const int32_t c = prev ? prev->outC : (channels < 1 ? 1 : channels);
    int32_t inN = 0, outN = 0;
    if (!Elements(i1, i2, c, &inN) || !Elements(i1, i2, filters, &outN)) {
        ODRFreeNet(net);
        return MRD_ERR_NOMODEL;
    }
    // A kernel that is not smaller than the input is cut to the input: 11 on a side of 8 becomes
    // 8. LoadModel compares the result with the stored size for this reason.
    const int32_t k1 = (kw >= 1 && kw < i1) ? kw : i1;
    const int32_t k2 = (kh >= 1 && kh < i2) ? kh : i2;
    ODRLAYER *layer = NewLayer(ODR_CONV);
    auto *p = static_cast<ODRCONVPARAM *>(AllocateMemory(nullptr, sizeof(ODRCONVPARAM), QXMEM_ZERO));
    if (layer == nullptr || p == nullptr) {
        FreeMemory(layer);
        FreeMemory(p);
        ODRFreeNet(net);
        return MRD_ERR_MEMORY;
    }
    layer->param = p;
    *p = ODRCONVPARAM{nullptr, nullptr, filters, k1, k2, activation};
    layer->in1 = i1, layer->in2 = i2, layer->inC = c, layer->inN = inN;
    layer->out1 = i1, layer->out2 = i2, layer->outC = filters, layer->outN = outN;
    // Linked before its arrays are taken: if one of them fails, ODRFreeNet finds the layer in the
    // list and releases what it already has.
    Append(net, layer);
    p->weights = TakeDoubles(int64_t{filters} * k1 * k2 * c, true);
    p->biases = TakeDoubles(filters, true);
    layer->output = TakeDoubles(outN, true);
    if (p->weights == nullptr || p->biases == nullptr || layer->output == nullptr) {
        ODRFreeNet(net);
        return MRD_ERR_MEMORY;
    }
    return 0;
}

// Pooling can't come first, since it takes its input size from the layer before. It has no
// weights, just the parameter block and an output.
int32_t ODRAddPoolLayer(ODRNET *net, int32_t method, int32_t w1, int32_t w2) {
    if (net == nullptr) return MRD_ERR_NOMODEL;
    ODRLAYER *prev = net->last;
    if (w1 < 1) w1 = 1;
    if (w2 < 1) w2 = 1;
    // A window wider than its input would read past it.
    if (prev == nullptr || w1 > prev->out1 || w2 > prev->out2) {
        ODRFreeNet(net);
        return MRD_ERR_NOMODEL;
    }
    ODRLAYER *layer = NewLayer(ODR_POOL);
    auto *p = static_cast<ODRPOOLPARAM *>(AllocateMemory(nullptr, sizeof(ODRPOOLPARAM), QXMEM_ZERO));
    if (layer == nullptr || p == nullptr) {
        FreeMemory(layer);
        FreeMemory(p);
        ODRFreeNet(net);
        return MRD_ERR_MEMORY;
    }
    *p = ODRPOOLPARAM{method, w1, w2};
    layer->param = p;
    layer->in1 = prev->out1, layer->in2 = prev->out2, layer->inC = prev->outC, layer->inN = prev->outN;
    // Only whole windows count: a side of 16 with window 2 gives 8, a side of 7 gives 3 and its
    // last row or column is not used.
    layer->out1 = (prev->out1 - w1) / w1 + 1;
    layer->out2 = (prev->out2 - w2) / w2 + 1;
    layer->outC = prev->outC;
    layer->outN = layer->out1 * layer->out2 * layer->outC;
    Append(net, layer);
    // Zero-filled, so that an unknown method leaves defined outputs.
    layer->output = TakeDoubles(layer->outN, true);
    if (layer->output == nullptr) {
        ODRFreeNet(net);
        return MRD_ERR_MEMORY;
    }
    return 0;
}

int32_t ODRAddFullLayer(ODRNET *net, int32_t inputs, int32_t outputs, int32_t activation) {
    if (net == nullptr) return MRD_ERR_NOMODEL;
    ODRLAYER *prev = net->last;
    const int32_t n = prev ? prev->outN : inputs;
    if (n < 1 || outputs < 1) {
        ODRFreeNet(net);
        return MRD_ERR_NOMODEL;
    }
    ODRLAYER *layer = NewLayer(ODR_FULL);
    auto *p = static_cast<ODRFULLPARAM *>(AllocateMemory(nullptr, sizeof(ODRFULLPARAM), QXMEM_ZERO));
    if (layer == nullptr || p == nullptr) {
        FreeMemory(layer);
        FreeMemory(p);
        ODRFreeNet(net);
        return MRD_ERR_MEMORY;
    }
    *p = ODRFULLPARAM{nullptr, nullptr, activation};
    layer->param = p;
    layer->in1 = n, layer->in2 = 1, layer->inC = 1, layer->inN = n;
    layer->out1 = outputs, layer->out2 = 1, layer->outC = 1, layer->outN = outputs;
    Append(net, layer);
    p->weights = TakeDoubles(int64_t{n} * outputs, true);
    p->biases = TakeDoubles(outputs, true);
    layer->output = TakeDoubles(outputs, true);
    if (p->weights == nullptr || p->biases == nullptr || layer->output == nullptr) {
        ODRFreeNet(net);
        return MRD_ERR_MEMORY;
    }
    return 0;
}

void ODRFreeNet(ODRNET *net) {
    if (net == nullptr) return;
    // `next` is read before the layer is released. Weights and biases hang on the parameter block,
    // so they go before it; a pooling layer has none.
    for (ODRLAYER *layer = net->first; layer != nullptr;) {
        ODRLAYER *next = layer->next;
        if (layer->param && layer->type == ODR_CONV) {
            FreeMemory(static_cast<ODRCONVPARAM *>(layer->param)->weights);
            FreeMemory(static_cast<ODRCONVPARAM *>(layer->param)->biases);
        } else if (layer->param && layer->type == ODR_FULL) {
            FreeMemory(static_cast<ODRFULLPARAM *>(layer->param)->weights);
            FreeMemory(static_cast<ODRFULLPARAM *>(layer->param)->biases);
        }
        FreeMemory(layer->param);
        FreeMemory(layer->output);
        FreeMemory(layer);
        layer = next;
    }
    // Leaves an empty network that can be built anew. The class map is not touched; that is for
    // ODRFreeModel.
    net->first = net->last = nullptr;
    net->count = 0;
}

void ODRFreeModel(ODRNET *net) {
    if (net == nullptr) return;
    ODRFreeNet(net);
    FreeMemory(net->classMap);
    memset(net, 0, sizeof *net);
}

/* ---- Forward pass ---------------------------------------------------------- */

void ODRActivate(const double *in, double *out, int32_t count, int32_t flags) {
    // `in` and `out` may be the same array, as the layers call it. The first flag found decides,
    // in the order sigmoid, ReLU, softmax; with none of them the values pass unchanged.
    if (in == nullptr || out == nullptr || count < 1) return;
    if (flags & ODR_SIGMOID) {
        for (int32_t i = 0; i < count; ++i) out[i] = 1.0 / (1.0 + std::exp(-in[i]));
    } else if (flags & ODR_RELU) {
        for (int32_t i = 0; i < count; ++i) out[i] = in[i] > 0 ? in[i] : 0.0;
    } else if (flags & ODR_SOFTMAX) {
        double sum = 0;
        for (int32_t i = 0; i < count; ++i) sum += std::exp(in[i]);
        if (std::isinf(sum)) {
            // Large outputs overflow the plain exponentials; the shifted form
            // gives the same shares.
            double top = in[0];
            // For outputs 800 and 799 the shifted exponentials are 1 and about 0.368, which gives
            // shares of about 0.731 and 0.269.
            for (int32_t i = 1; i < count; ++i) top = in[i] > top ? in[i] : top;
            sum = 0;
            for (int32_t i = 0; i < count; ++i) sum += std::exp(in[i] - top);
            for (int32_t i = 0; i < count; ++i) out[i] = std::exp(in[i] - top) / sum;
        } else if (sum > 0) {
            for (int32_t i = 0; i < count; ++i) out[i] = std::exp(in[i]) / sum;
        } else {
            // Reached when every exponential has vanished to 0 or the sum is NaN; the zeros avoid
            // a division by 0.
            for (int32_t i = 0; i < count; ++i) out[i] = 0.0;
        }
    } else if (in != out) {
        memcpy(out, in, static_cast<size_t>(count) * sizeof(double));
    }
}

// Planes are stored with the channels innermost: channel c of point (x, y) is at (x * Q + y) * C +
// c. With Q = 8 and C = 4, channel 0 of point (2, 3) is entry 76. The weights run by filter, then
// kernel position, then channel, which is also how they lie in the model file.
void ODRConvForward(ODRLAYER *layer) {
    const auto *p = static_cast<const ODRCONVPARAM *>(layer->param);
    const double *in = layer->input;
    double *out = layer->output;
    const int32_t P = layer->in1, Q = layer->in2, C = layer->inC, F = p->filters, KW = p->kw, KH = p->kh;
    // An odd kernel is centred: 3 reaches one point to each side. A width of 4 also gives 1, so it
    // reaches one back and two forward.
    const int32_t hx = (KW - 1) / 2, hy = (KH - 1) / 2;
    for (int32_t x = 0; x < P; ++x)
        for (int32_t y = 0; y < Q; ++y)
            for (int32_t f = 0; f < F; ++f) {
                double sum = p->biases[f];
                for (int32_t a = 0; a < KW; ++a) {
                    const int32_t sx = x - hx + a;
                    // Points outside the plane are skipped, which is the same as padding with
                    // zeros; at x = 0 a kernel of width 3 begins with a = 1.
                    if (sx < 0 || sx >= P) continue;
                    for (int32_t b = 0; b < KH; ++b) {
                        const int32_t sy = y - hy + b;
                        if (sy < 0 || sy >= Q) continue;
                        const double *src = in + (static_cast<size_t>(sx) * static_cast<size_t>(Q) + static_cast<size_t>(sy)) * static_cast<size_t>(C);
                        const double *w = p->weights + ((static_cast<size_t>(f) * static_cast<size_t>(KW) + static_cast<size_t>(a)) * static_cast<size_t>(KH) + static_cast<size_t>(b)) * static_cast<size_t>(C);
                        for (int32_t c = 0; c < C; ++c) sum += src[c] * w[c];
                    }
                }
                out[(static_cast<size_t>(x) * static_cast<size_t>(Q) + static_cast<size_t>(y)) * static_cast<size_t>(F) + static_cast<size_t>(f)] = sum;
            }
    ODRActivate(out, out, layer->outN, p->activation);
}

void ODRPoolForward(ODRLAYER *layer) {
    const auto *p = static_cast<const ODRPOOLPARAM *>(layer->param);
    const bool isMax = p->method & 1;
    // Bit 0 asks for the maximum and wins over bit 1, the average. With neither the output stays
    // as it was.
    if (!isMax && !(p->method & 2)) return;
    const size_t Q = static_cast<size_t>(layer->in2), C = static_cast<size_t>(layer->inC);
    const size_t w1 = static_cast<size_t>(p->w1), w2 = static_cast<size_t>(p->w2);
    for (size_t x = 0; x < static_cast<size_t>(layer->out1); ++x)
        for (size_t y = 0; y < static_cast<size_t>(layer->out2); ++y)
            for (size_t c = 0; c < C; ++c) {
                double v = isMax ? -DBL_MAX : 0.0;
                for (size_t a = 0; a < w1; ++a)
                    for (size_t b = 0; b < w2; ++b) {
                        // Windows lie side by side: with w1 = 2, x = 3 covers input rows 6 and 7.
                        // The rounding in ODRAddPoolLayer keeps them inside the input, so the
                        // average can divide by the full window.
                        const double s = layer->input[((x * w1 + a) * Q + (y * w2 + b)) * C + c];
                        v = isMax ? (s > v ? s : v) : v + s;
                    }
                if (!isMax) v /= static_cast<double>(w1 * w2);
                layer->output[(x * static_cast<size_t>(layer->out2) + y) * C + c] = v;
            }
}

// Each output has a block of inN weights: weight i of output j is entry j * inN + i. The sums are
// finished before the activation, since softmax needs all of them.
void ODRFullForward(ODRLAYER *layer) {
    const auto *p = static_cast<const ODRFULLPARAM *>(layer->param);
    const size_t n = static_cast<size_t>(layer->inN);
    for (size_t j = 0; j < static_cast<size_t>(layer->outN); ++j) {
        double sum = p->biases[j];
        const double *w = p->weights + j * n;
        for (size_t i = 0; i < n; ++i) sum += layer->input[i] * w[i];
        layer->output[j] = sum;
    }
    ODRActivate(layer->output, layer->output, layer->outN, p->activation);
}

// Passes data along the list without copying: each layer reads the output array of the one before.
// `input` must hold as many values as the first layer takes. Results stay in the layers until the
// next pass overwrites them, so one network can't serve two threads at once.
void ODRForward(ODRNET *net, const double *input) {
    if (net == nullptr || input == nullptr) return;
    for (ODRLAYER *layer = net->first; layer != nullptr; layer = layer->next) {
        // The cast only lets the pointer be stored; the forward functions read through it and
        // write to the layer's own output.
        layer->input = layer->prev ? layer->prev->output : const_cast<double *>(input);
        if (layer->type == ODR_CONV) ODRConvForward(layer);
        else if (layer->type == ODR_POOL) ODRPoolForward(layer);
        else if (layer->type == ODR_FULL) ODRFullForward(layer);
    }
}

void ODRArgMax(const ODRNET *net, int32_t *pIndex) {
    if (pIndex == nullptr) return;
    *pIndex = 0;
    if (net == nullptr || net->last == nullptr || net->last->outN < 2) return;
    const double *out = net->last->output;
    for (int32_t i = 1; i < net->last->outN; ++i)
        if (out[i] > out[*pIndex]) *pIndex = i;
}

// Without a usable network or input the answer is class 0 with score 0, and class 0 is '?' in the
// three alphabets. The class is the index of the largest output, the lowest one on a tie, and the
// score is that output as the last layer left it. The class map is not applied here.
void ODRClassify(const double *input, ODRNET *net, int32_t *pClass, double *pScore) {
    if (pClass) *pClass = 0;
    if (pScore) *pScore = 0;
    if (net == nullptr || net->last == nullptr || input == nullptr) return;
    ODRForward(net, input);
    int32_t cls = 0;
    ODRArgMax(net, &cls);
    if (pClass) *pClass = cls;
    if (pScore) *pScore = net->last->output[cls];
}

void ODRClassifyOne(const double *input, ODRNET *net, int32_t *pClass, double *pScore) {
    ODRClassify(input, net, pClass, pScore);
}

/* ---- Model file ----------------------------------------------------------- */

namespace {

// Reads of a bounded file: every read checks what is left.
struct Reader {
    FILE *f = nullptr;
    int64_t left = 0;
    // Stays false after the first failure, and later reads then fail too. LoadModel can so read
    // several numbers in a row and test once.
    bool ok = true;

    bool bytes(void *dst, int64_t n) {
        if (!ok || n < 0 || n > left || fread(dst, 1, static_cast<size_t>(n), f) != static_cast<size_t>(n))
            return ok = false;
        left -= n;
        return true;
    }
    int32_t i32() {
        // Put together byte by byte, so the byte order of the machine does not matter: 16, 1, 0, 0
        // is 272. A failed read gives 0.
        uint8_t b[4] = {};
        if (!bytes(b, 4)) return 0;
        return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                    static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    }
    bool doubles(double *dst, int64_t n) {
        // The length is tested before the first value, so a file that is too short leaves `dst`
        // untouched.
        if (n > left / 8) return ok = false;
        for (int64_t i = 0; i < n; ++i) {
            uint8_t b[8];
            if (!bytes(b, 8)) return false;
            uint64_t v = 0;
            for (int k = 7; k >= 0; --k) v = v << 8 | b[k];
            memcpy(&dst[i], &v, sizeof v);
        }
        return true;
    }
    // True when n more reals can still be read.
    bool holds(int64_t n) const { return ok && n >= 0 && n <= left / 8; }
};

// One model record into `net`: 0, -4001 or -4005.
int32_t LoadModel(Reader &r, ODRNET *net, int32_t index) {
    // `net` has to be empty, because an existing last layer would be taken as the input of the
    // first record. A failure may leave part of the network behind; ODRLoad releases it.
    uint8_t magic[3] = {};
    if (!r.bytes(magic, 3) || magic[0] != 0x63 || magic[1] != 0x6E || magic[2] != 0x6E) return MRD_ERR_NOMODEL;
    r.i32();   // reserved
    const int32_t layers = r.i32();
    if (!r.ok) return MRD_ERR_NOMODEL;
    for (int32_t l = 0; l < layers; ++l) {
        int32_t h[9];
        for (int32_t &v : h) v = r.i32();
        if (!r.ok) return MRD_ERR_NOMODEL;
        const bool first = net->last == nullptr;
        if (h[0] & ODR_CONV) {
            const int32_t F = r.i32(), KW = r.i32(), KH = r.i32(), act = r.i32();
            if (!r.ok) return MRD_ERR_NOMODEL;
            // Each factor is held to the input size before the product, which
            // three 32-bit factors would otherwise overflow.
            if (first && (h[1] < 1 || h[2] < 1 || h[3] < 1 || h[1] > MRD_INPUT_SIZE || h[2] > MRD_INPUT_SIZE ||
                          h[3] > MRD_INPUT_SIZE || int64_t{h[1]} * h[2] * h[3] != MRD_INPUT_SIZE))
                return MRD_ERR_NOMODEL;
            // Only the channels need comparing here: the plane size of a later layer is derived
            // from the one before, not taken from h[1] and h[2].
            if (!first && h[3] != net->last->outC) return MRD_ERR_NOMODEL;
            // Sizes checked in floating point first: four 32-bit factors can
            // overflow any integer product.
            if (F < 1 || KW < 1 || KH < 1 || h[3] < 1 ||
                static_cast<double>(F) * KW * KH * h[3] > static_cast<double>(r.left / 8) ||
                !r.holds(int64_t{F} * KW * KH * h[3] + F))
                return MRD_ERR_NOMODEL;
            const int32_t rc = ODRAddConvLayer(net, h[1], h[2], h[3], F, KW, KH, act);
            if (rc != 0) return rc;
            const auto *p = static_cast<const ODRCONVPARAM *>(net->last->param);
            // ODRAddConvLayer may have cut the kernel, and the weight array is then smaller than
            // the count read below.
            if (p->kw != KW || p->kh != KH) return MRD_ERR_NOMODEL;
            if (!r.doubles(p->weights, int64_t{F} * KW * KH * h[3]) || !r.doubles(p->biases, F))
                return MRD_ERR_NOMODEL;
        } else if (h[0] & ODR_POOL) {
            const int32_t method = r.i32(), w1 = r.i32(), w2 = r.i32();
            if (!r.ok || first || w1 < 1 || w2 < 1) return MRD_ERR_NOMODEL;
            const int32_t rc = ODRAddPoolLayer(net, method, w1, w2);
            if (rc != 0) return rc;
        } else if (h[0] & ODR_FULL) {
            const int32_t act = r.i32();
            if (!r.ok) return MRD_ERR_NOMODEL;
            if (first ? h[4] != MRD_INPUT_SIZE : h[4] != net->last->outN) return MRD_ERR_NOMODEL;
            // Refusing counts that the rest of the file can't fill, before the layer is added,
            // also keeps a damaged record from asking for huge arrays.
            if (h[8] < 1 || !r.holds(int64_t{h[8]} * h[4] + h[8])) return MRD_ERR_NOMODEL;
            const int32_t rc = ODRAddFullLayer(net, h[4], h[8], act);
            if (rc != 0) return rc;
            const auto *p = static_cast<const ODRFULLPARAM *>(net->last->param);
            if (!r.doubles(p->weights, int64_t{h[8]} * h[4]) || !r.doubles(p->biases, h[8])) return MRD_ERR_NOMODEL;
        }
    }
    // The last layer answers with the classes of the network's alphabet.
    if (net->last == nullptr || net->last->outN != MRDModelClasses(index)) return MRD_ERR_NOMODEL;
    net->classMap = static_cast<int32_t *>(
        AllocateMemory(nullptr, static_cast<size_t>(net->last->outN) * sizeof(int32_t), QXMEM_ZERO));
    if (net->classMap == nullptr) return MRD_ERR_MEMORY;
    for (int32_t i = 0; i < net->last->outN; ++i) net->classMap[i] = r.i32();
    return r.ok ? 0 : MRD_ERR_NOMODEL;
}

}  // namespace

// Networks are replaced one at a time in file order. When record m fails, those before it stay
// loaded, entry m is left empty and the later ones keep what they held. A path that can't be
// opened changes nothing.
int32_t ODRLoad(const char *path) {
    FILE *f = path ? fopen(path, "rb") : nullptr;
    if (f == nullptr) {
        MRDLOG("ODR load fail.\n");
        return MRD_ERR_NOMODEL;
    }
    Reader r;
    r.f = f;
    // `left` is the file size and bounds the reads; if it can't be found it becomes 0 and the
    // first read fails.
    if (fseek(f, 0, SEEK_END) == 0) r.left = ftell(f);
    if (r.left < 0 || fseek(f, 0, SEEK_SET) != 0) r.left = 0;
    int32_t rc = 0;
    for (int32_t m = 0; m < MRD_MODEL_COUNT && rc == 0; ++m) {
        ODRFreeModel(&MRDModels[m]);
        rc = LoadModel(r, &MRDModels[m], m);
        if (rc != 0) ODRFreeModel(&MRDModels[m]);
    }
    fclose(f);
    return rc;
}
