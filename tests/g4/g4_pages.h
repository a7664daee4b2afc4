// Fixtures of the G4 tests: 1-bit pages made in code (a set bit is white, the
// first pixel in the most significant bit), the code bits of a page as a
// '0'/'1' text, and the encoder called the way its callers call it.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/Public.h"
#include "g4/G4Lib.h"
#include "support/support.h"

namespace g4test {

using qxtest::Page;

// An all-white page; `stride` 0 means (w + 7) / 8.
inline Page WhitePage(int w, int h, int stride = 0) {
    Page p;
    p.width = w;
    p.height = h;
    p.bits = 1;
    p.stride = stride > 0 ? stride : (w + 7) / 8;
    p.data.assign(static_cast<size_t>(p.stride) * static_cast<size_t>(h), 0xFF);
    return p;
}

inline bool IsBlack(const Page &p, int x, int y) {
    return (p.data[static_cast<size_t>(y) * p.stride + x / 8] & (0x80 >> (x % 8))) == 0;
}

inline void SetBlack(Page &p, int x, int y, bool black = true) {
    uint8_t &b = p.data[static_cast<size_t>(y) * p.stride + x / 8];
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
    b = black ? static_cast<uint8_t>(b & ~bit) : static_cast<uint8_t>(b | bit);
}

inline void FillBlack(Page &p, int x0, int y0, int x1, int y1) {   // inclusive, clipped
    for (int y = y0 < 0 ? 0 : y0; y <= y1 && y < p.height; ++y)
        for (int x = x0 < 0 ? 0 : x0; x <= x1 && x < p.width; ++x) SetBlack(p, x, y);
}

// A page from rows of runs, "W12 B4" meaning 12 white then 4 black pixels.
inline Page RunsPage(const std::vector<std::string> &rows) {
    std::vector<std::vector<bool>> pix;
    size_t w = 0;
    for (const auto &r : rows) {
        std::istringstream in(r);
        std::string t;
        std::vector<bool> line;
        while (in >> t) line.insert(line.end(), std::stoul(t.substr(1)), t[0] == 'B');
        w = line.size();
        pix.push_back(line);
    }
    Page p = WhitePage(static_cast<int>(w), static_cast<int>(rows.size()));
    for (size_t y = 0; y < pix.size(); ++y)
        for (size_t x = 0; x < pix[y].size(); ++x) SetBlack(p, static_cast<int>(x), static_cast<int>(y), pix[y][x]);
    return p;
}

inline Page NoisePage(int w, int h, unsigned seed, int blackPercent = 50) {
    Page p = WhitePage(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) SetBlack(p, x, y, static_cast<int>(rng() % 100) < blackPercent);
    return p;
}

inline Page Checkerboard(int w, int h, int cell) {
    Page p = WhitePage(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) SetBlack(p, x, y, ((x / cell) + (y / cell)) % 2 == 1);
    return p;
}

// Lines of glyph-like marks: stems, bars, slanted strokes and dots, 3 pixels
// thick, on a white page with margins, the way thresholded text looks.
inline Page TextPage(int w, int h, unsigned seed) {
    Page p = WhitePage(w, h);
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
    const int margin = w / 12;
    for (int base = h / 14 + 30; base + 12 < h - h / 14; base += 50) {
        int x = margin + pick(0, 40);
        while (x + 30 < w - margin) {
            const int gw = pick(12, 24), gh = pick(20, 32);
            const int top = base - gh;
            switch (pick(0, 4)) {
            case 0: FillBlack(p, x, top, x + 2, base); FillBlack(p, x, top, x + gw, top + 2); break;
            case 1: FillBlack(p, x, top, x + 2, base); FillBlack(p, x + gw - 3, top, x + gw - 1, base);
                    FillBlack(p, x, top + gh / 2, x + gw, top + gh / 2 + 2); break;
            case 2: for (int i = 0; i < gh; ++i) FillBlack(p, x + i * gw / gh, top + i, x + i * gw / gh + 2, top + i);
                    break;
            case 3: FillBlack(p, x, base - 3, x + gw, base); FillBlack(p, x + gw / 2, top, x + gw / 2 + 2, base); break;
            default: FillBlack(p, x + gw / 2, base - 4, x + gw / 2 + 3, base); break;
            }
            x += gw + pick(4, 9);
            if (pick(0, 9) == 0) x += pick(15, 30);   // a word gap
        }
    }
    return p;
}

// The code bits of a page, as G4CodePage writes them, one character a bit.
inline std::string CodeBits(const Page &p) {
    QXBlock code;
    const uint64_t bits = G4CodePage(p.data.data(), p.width, p.height, static_cast<size_t>(p.stride), code);
    std::string s;
    s.reserve(bits);
    const uint8_t *b = code.get<uint8_t>();
    for (uint64_t i = 0; i < bits; ++i) s += ((b[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
    return s;
}

constexpr const char kEofb[] = "000000000001000000000001";

// One call of the encoder as its callers make it: the source is a block of
// AllocateMemory and the output pointer holds that same block.
struct Encoded {
    int32_t rc = 0;
    std::vector<uint8_t> out;   // the block handed back
    uint32_t sizeBytes = 0;     // the three G4 size bytes as one number
    bool outNull = false;
};

inline Encoded Encode(const Page &p, uint8_t compression, int dpi = 300) {
    NIDATA ni{};
    ni.OutImage.BW.Compression = compression;
    ni.OutImage.ImageWidth = static_cast<uint32_t>(p.width);
    ni.OutImage.ImageHeight = static_cast<uint32_t>(p.height);
    auto *block = static_cast<unsigned char *>(AllocateMemory(nullptr, p.data.size(), 0));
    memcpy(block, p.data.data(), p.data.size());
    unsigned char *out = block;
    Encoded e;
    e.rc = SaveBWToG4Tiff(block, &ni.OutImage.ImageWidth, &ni.OutImage.ImageHeight, p.stride, dpi, dpi, &ni, &out);
    e.sizeBytes = (uint32_t{ni.OutImage.BW.G4SizeHighByte} << 16) | (uint32_t{ni.OutImage.BW.G4SizeMedianByte} << 8) |
                  ni.OutImage.BW.G4SizeLowByte;
    e.outNull = out == nullptr;
    if (e.rc == 0 && out != nullptr) {
        e.out.assign(out, out + e.sizeBytes);
    }
    FreeMemory(out);
    return e;
}

}  // namespace g4test
