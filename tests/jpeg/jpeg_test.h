// Helpers of the JPEG tests: synthetic pages, libjpeg-turbo as the peer
// encoder and decoder, image comparison and stream walking.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/PeerJpeg.h"
#include "jpeg/JPGCodec.h"
#include "jpeg/jpeg.h"
#include "quenderlux.h"

namespace jt {

struct Image {
    int width = 0, height = 0, comps = 1;
    std::vector<uint8_t> px;   // tightly packed rows
    size_t stride() const { return static_cast<size_t>(width) * comps; }
};

// A scanned-document-like page: paper with a gentle gradient and noise,
// dark text strokes, and (colour) a photo-like patch and a coloured band.
inline Image DocumentPage(int width, int height, int comps, unsigned seed = 7) {
    Image im{width, height, comps, std::vector<uint8_t>(static_cast<size_t>(width) * height * comps)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            int v = 232 - (x + y) / 97 + static_cast<int>((seed >> 16) % 5) - 2;
            const int row = (y % 40), col = (x % 14);
            const bool text = y > height / 10 && x > width / 12 && row < 18 && col < 8 && (col < 2 || row < 3 || row > 15);
            const bool photo = x > width / 2 && y > height / 2 && x < width * 9 / 10 && y < height * 9 / 10;
            int r = v, g = v, b = v;
            if (photo) {
                r = 128 + static_cast<int>(90 * std::sin(x * 0.031) * std::cos(y * 0.027));
                g = 110 + static_cast<int>(70 * std::sin((x + y) * 0.02));
                b = 140 + static_cast<int>(60 * std::cos(x * 0.013 - y * 0.04));
            } else if (text) {
                r = g = b = 35;
            } else if (y > height / 20 && y < height / 12) {
                r = 200, g = 60, b = 50;
            }
            uint8_t *p = &im.px[(static_cast<size_t>(y) * width + x) * comps];
            auto clamp = [](int q) { return static_cast<uint8_t>(q < 0 ? 0 : (q > 255 ? 255 : q)); };
            if (comps == 1) {
                p[0] = clamp((r * 299 + g * 587 + b * 114) / 1000);
            } else {
                p[0] = clamp(r);
                p[1] = clamp(g);
                p[2] = clamp(b);
            }
        }
    return im;
}

struct Stats {
    double psnr = 0, bias = 0;
};

inline Stats Compare(const uint8_t *a, const uint8_t *b, size_t n) {
    double se = 0, sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(b[i]) - a[i];
        se += d * d;
        sum += d;
    }
    Stats s;
    s.psnr = se == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (se / n));
    s.bias = sum / n;
    return s;
}

// libjpeg-turbo decoding (RGB or gray output). Returns false on an error.
inline bool PeerDecode(const uint8_t *data, size_t size, Image &out) {
    return qxtest::PeerJpegDecode(data, size, out.px, out.width, out.height, out.comps);
}

// libjpeg-turbo baseline encoding: sampling factors of the luminance,
// restart interval in MCUs (0 none).
inline std::vector<uint8_t> PeerEncode(const Image &im, int quality, int h = 1, int v = 1, int restart = 0) {
    qxtest::PeerJpegSettings s;
    s.quality = quality;
    s.hSamp = h;
    s.vSamp = v;
    s.restart = restart;
    return qxtest::PeerJpegEncode(im.px.data(), im.width, im.height, im.comps, s);
}

// Own encoder through the front end; the stream or empty on failure.
inline std::vector<uint8_t> OwnEncode(const Image &im, int qualityByte, int64_t *msg = nullptr, int channelSeq = -1) {
    uint8_t *out = nullptr;
    uint64_t len = 0;
    int64_t status = 0;
    const int64_t seq = channelSeq >= 0 ? channelSeq : (im.comps == 1 ? 0 : 1);
    const int64_t m = jpgEncoder(im.px.data(), &out, 0, qualityByte, im.comps * 8, seq, im.width, im.height,
                                 static_cast<int64_t>(im.stride()), 300, 300, &len, &status);
    if (msg) *msg = m;
    std::vector<uint8_t> s;
    if (m == 0 && out) s.assign(out, out + len);
    FreeMemory(out);
    return s;
}

// Own decoder through the front end (whole image); output gray or RGB.
inline bool OwnDecode(const std::vector<uint8_t> &jpg, Image &out, int64_t *msg = nullptr, int64_t *status = nullptr,
                      int64_t seq = 1) {
    uint8_t id = 0;
    uint8_t *raw = nullptr;
    int64_t bpp = 0, w = 0, h = 0, bpl = 0, xr = 0, yr = 0, st = 0;
    const int64_t m = jpgDecoder(&id, jpg.data(), &raw, jpg.size(), 0, 0, seq, &bpp, &w, &h, &bpl, &xr, &yr, &st);
    if (msg) *msg = m;
    if (status) *status = st;
    if (m < 0 || raw == nullptr) {
        FreeMemory(raw);
        return false;
    }
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.comps = static_cast<int>(bpp / 8);
    out.px.assign(raw, raw + static_cast<size_t>(bpl) * h);
    FreeMemory(raw);
    return id == 0;
}

// Segments of a stream up to SOS: (marker, offset of the FF, length field).
struct Segment {
    int marker;
    size_t offset;
    size_t length;
};

inline std::vector<Segment> Segments(const std::vector<uint8_t> &s) {
    std::vector<Segment> out;
    size_t p = 0;
    while (p + 1 < s.size()) {
        if (s[p] != 0xFF) return out;
        const int m = s[p + 1];
        if (m == 0xD8) {
            out.push_back({m, p, 0});
            p += 2;
            continue;
        }
        const size_t len = (static_cast<size_t>(s[p + 2]) << 8) | s[p + 3];
        out.push_back({m, p, len});
        if (m == 0xDA) return out;
        p += 2 + len;
    }
    return out;
}

inline std::string PeerLibPath() {
    const char *dir = std::getenv("QX_LIBDIR");
    if (dir && *dir) return std::string(dir) + "/libjpeg-turbo.so";
    return "/usr/lib/x86_64-linux-gnu/libjpeg.so.62";
}

}  // namespace jt
