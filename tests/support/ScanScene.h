// Sheet-fed scans drawn for the crop-deskew scene tests, not by the shared
// sheet generator: off-white paper with text bars and an optional header band
// (on gray pages optionally dithered to a fraction of a level), turned about
// its centre on a noisy backing with optional streaks, drift, shadows, rims
// and blurred edges; the crop of a whole scan or of a strip as a driver
// streams it, and the checks the scene tests share (document size, backing
// in the output's outer frame).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "api/quenderlux.h"

namespace qxscan {

struct Streak {
    int x0 = -1, x1 = -1, level = 0;  // image columns [x0, x1), the backing's level there
};

struct Scene {
    int dpi = 300;
    bool colour = true;
    double angle = 0;                     // degrees, positive: the top edge rises to the right
    double docW = 5.0, docH = 6.0;        // inches
    double docLeft = 0.55, docTop = 0.5;  // the document's top-left corner before the turn, inches
    double scanW = 6.2, scanH = 7.2;
    int backing = 34;
    Streak streak, streak2;
    double headerIn = 0;  // a dark band printed from the document's top edge down
    uint8_t header[3] = {20, 30, 90};
    double bandGray = -1;      // gray pages, when set: the band's mean level, its pixels dithered
                               // between the two whole levels around it
    bool sideDots = false;     // black dots 0.4 inch in from the left and right edges, 0.6 inch down
    double shadowIn = 0;       // a cast shadow on the backing above and below the document, inches deep
    int shadowDepth = 0;       // how much darker than the backing it is at the edge
    double drift = 0;          // the backing's change in level from the scan's left to its right
    int paperShift = 0;        // added to the paper's level in every channel
    double edgeBlur = 1;       // pixels over which the document's edges ramp (the optics' blur)
    int noiseAmp = 2;          // the pixel noise's range, +-levels
    double cornerIn = 0;       // the radius of the document's rounded corners, inches
    double dogEarIn = 0;       // the lowest bottom corner (the left one at a positive angle) folded
                               // under along its diagonal, this far along either edge, inches; the
                               // fold's crease 1/150 inch wide and 35 levels darker than the paper
    double sideShadowIn = 0;   // a cast shadow as deep on the backing left and right of it
    double shadowRunOnIn = 0;  // how far each shadow runs on past the document's corners
    bool optics = false;       // edges blurred by a Gaussian of edgeBlur pixels, side shadows fading
                               // quadratically (steepest at the edge)
    double rimPx = 0;          // a band of the document this many pixels in from its edges
    int rimLevel = 0;          // at this level (a glint on the paper's edge)
    int streakOnPaper = 0;     // added to the paper's level in the first streak's columns (dust seen on the page)
};

struct Scan {
    int w = 0, h = 0, ch = 1;
    std::vector<uint8_t> px;
};

// The document (off-white paper with a few dark text bars, optionally a dark
// header band, on gray pages optionally dithered to a fraction of a level)
// turned about its centre; its edges anti-aliased by the share
// of each pixel they cover. The backing carries a little noise and, where
// given, the streak.
inline Scan Draw(const Scene &s) {
    Scan sc;
    sc.ch = s.colour ? 3 : 1;
    sc.w = static_cast<int>(std::lround(s.scanW * s.dpi));
    sc.h = static_cast<int>(std::lround(s.scanH * s.dpi));
    sc.px.resize(static_cast<size_t>(sc.w) * sc.h * sc.ch);
    const double d = s.dpi, W = s.docW * d, H = s.docH * d;
    const double cx = s.docLeft * d + W / 2, cy = s.docTop * d + H / 2;
    const double a = s.angle * 3.14159265358979323846 / 180, ca = std::cos(a), sa = std::sin(a);
    const double paper[3] = {243, 239, 230};
    uint32_t rng = 12345;
    const uint32_t span = 2 * static_cast<uint32_t>(s.noiseAmp) + 1;
    auto noise = [&]() { return static_cast<int>(((rng = rng * 1664525u + 1013904223u) >> 28) % span) - s.noiseAmp; };
    // The band's dither draws on a generator of its own, so that the noise
    // of every other pixel stays as it is without one.
    uint32_t ditherRng = 777;
    const double ditherLo = std::floor(s.bandGray), ditherUp = s.bandGray - ditherLo;
    auto dithered = [&]() {
        ditherRng = ditherRng * 1664525u + 1013904223u;
        return ditherLo + ((ditherRng >> 8) / 16777216.0 < ditherUp ? 1 : 0);
    };
    auto cover = [&](double t) {
        return s.optics ? 0.5 * std::erfc(-t / (s.edgeBlur * std::sqrt(2.0)))
                        : std::clamp(t / s.edgeBlur + 0.5, 0.0, 1.0);
    };
    for (int y = 0; y < sc.h; ++y)
        for (int x = 0; x < sc.w; ++x) {
            const double px = x + 0.5 - cx, py = y + 0.5 - cy;
            const double u = px * ca - py * sa + W / 2, v = px * sa + py * ca + H / 2;  // document frame
            double c = cover(u) * cover(W - u) * cover(v) * cover(H - v);
            if (s.cornerIn > 0) {  // inside a corner's square, the distance to its arc
                const double r = s.cornerIn * d, cu = std::min(u, W - u), cv = std::min(v, H - v);
                if (cu < r && cv < r) c = std::min(c, cover(r - std::hypot(r - cu, r - cv)));
            }
            double crease = 0;
            if (s.dogEarIn > 0) {  // the distance inside the fold's diagonal
                const double cu = s.angle >= 0 ? u : W - u, e = (cu + (H - v) - s.dogEarIn * d) / std::sqrt(2.0);
                c = std::min(c, cover(e));
                if (e >= 0 && e < d / 150) crease = 35;
            }
            double b = (x >= s.streak.x0 && x < s.streak.x1     ? s.streak.level
                        : x >= s.streak2.x0 && x < s.streak2.x1 ? s.streak2.level
                                                                : s.backing) +
                       noise();
            b += s.drift * (x / static_cast<double>(sc.w) - 0.5);
            const double out = v < 0 ? -v : v - H;  // distance past the top or bottom edge
            const double run = s.shadowRunOnIn * d;
            double shade = 0;
            if (s.shadowIn > 0 && out > 0 && out < s.shadowIn * d && u > -run && u < W + run)
                shade = s.shadowDepth * (1 - out / (s.shadowIn * d));
            const double aside = u < 0 ? -u : u - W;  // distance past the left or right edge
            if (s.sideShadowIn > 0 && aside > 0 && aside < s.sideShadowIn * d && v > -run && v < H + run) {
                const double t = 1 - aside / (s.sideShadowIn * d);
                shade = std::max(shade, s.shadowDepth * (s.optics ? t * t : t));
            }
            b -= shade;
            double ink = 0;
            const double row = std::fmod(v - 0.9 * d, 0.2 * d);
            if (u > 0.7 * d && u < W - 0.7 * d && v > 0.9 * d && v < H - 0.8 * d && row < 0.08 * d &&
                std::fmod(u, 0.5 * d) < 0.4 * d)
                ink = 1;
            if (s.sideDots && (std::hypot(u - 0.4 * d, v - 0.6 * d) < 0.03 * d ||
                               std::hypot(u - (W - 0.4 * d), v - 0.6 * d) < 0.03 * d))
                ink = 1;
            uint8_t *o = &sc.px[(static_cast<size_t>(y) * sc.w + x) * sc.ch];
            const bool band = v < s.headerIn * d;
            const double bandGray = 0.299 * s.header[0] + 0.587 * s.header[1] + 0.114 * s.header[2];
            for (int k = 0; k < sc.ch; ++k) {
                double p = ink ? 70.0 : paper[s.colour ? k : 0] + s.paperShift - crease + noise();
                if (x >= s.streak.x0 && x < s.streak.x1) p += s.streakOnPaper;
                if (band) p = (s.colour ? s.header[k] : s.bandGray >= 0 ? dithered() : bandGray) + noise();
                if (s.rimPx > 0 && std::min(std::min(u, W - u), std::min(v, H - v)) < s.rimPx) p = s.rimLevel;
                o[k] = static_cast<uint8_t>(std::clamp(std::lround(p * c + b * (1 - c)), 0L, 255L));
            }
        }
    return sc;
}

struct Result {
    int32_t msg = -1;
    int64_t status = 0;
    uint32_t w = 0, h = 0;
    float angle = 0;    // DOCINFO: negative when the top edge rises to the right
    int64_t asked = 0;  // the lines a strip asked for below it
    std::vector<uint8_t> bytes;
};

// The record for the scan's first `lines` lines, sheet-fed crop and deskew
// (plain engine) with the output turned upright.
inline NIDATA NiOf(const Scan &sc, int dpi, int lines) {
    NIDATA ni{};
    ni.InImage.ScanType = SIMPLEX;
    ni.InImage.ScanMode = sc.ch == 3 ? QX_MODE_RGB : QX_MODE_GRAY;
    ni.InImage.BitsPerPixel = static_cast<uint8_t>(8 * sc.ch);
    ni.InImage.Channels = static_cast<uint8_t>(sc.ch);
    ni.InImage.Pixel = static_cast<uint32_t>(sc.w);
    ni.InImage.Line = static_cast<uint32_t>(lines);
    ni.InImage.BytesPerLine = static_cast<uint32_t>(sc.w * sc.ch);
    ni.InImage.XRes = ni.InImage.YRes = static_cast<uint16_t>(dpi);
    ni.InImage.CurPages = 1;
    ni.InImage.BackgroundColor = 128;
    ni.OutImage.OutMode = ni.InImage.ScanMode;
    ni.OutImage.AutoCrop = 0x11;
    ni.OutImage.Rotate = 1;
    return ni;
}

inline Result Crop(const Scan &sc, int dpi) {
    NIDATA ni = NiOf(sc, dpi, sc.h);
    Result r;
    DOCINFO info{};
    unsigned char *out = nullptr;
    std::vector<uint8_t> src = sc.px;
    r.msg = DeskewCrop(src.data(), &out, &ni, &info, &r.status);
    r.w = ni.OutImage.ImageWidth, r.h = ni.OutImage.ImageHeight, r.angle = info.SkewedAngle;
    if (r.msg == 0 && out) r.bytes.assign(out, out + static_cast<size_t>(r.w) * r.h * static_cast<size_t>(sc.ch));
    FreeMemory(out);
    int64_t st = 0, req = 0;
    DeskewCropCont(nullptr, nullptr, &ni, nullptr, &st, &req);  // reset the engine
    return r;
}

// The scan's first `lines` lines handed to DeskewCropCont as one strip, then
// to GetDeskewCropContImage with the lines it asked for (as far as the scan
// has them), as a driver that streams a page does.
inline Result CropStrip(const Scan &sc, int dpi, int lines) {
    NIDATA ni = NiOf(sc, dpi, lines);
    Result r;
    DOCINFO info{};
    unsigned char *none = nullptr, *out = nullptr;
    std::vector<uint8_t> src = sc.px;
    r.msg = DeskewCropCont(src.data(), &none, &ni, &info, &r.status, &r.asked);
    if (r.msg == 0) {
        const int64_t extra = std::clamp<int64_t>(r.asked, 0, sc.h - lines);
        unsigned char *more = extra > 0 ? src.data() + static_cast<size_t>(lines) * sc.w * sc.ch : nullptr;
        r.msg = GetDeskewCropContImage(src.data(), &out, &ni, more, &r.status, extra);
    }
    r.w = ni.OutImage.ImageWidth, r.h = ni.OutImage.ImageHeight;
    if (r.msg == 0 && out) r.bytes.assign(out, out + static_cast<size_t>(r.w) * r.h * static_cast<size_t>(sc.ch));
    FreeMemory(out);
    int64_t st = 0, req = 0;
    DeskewCropCont(nullptr, nullptr, &ni, nullptr, &st, &req);  // reset the engine
    return r;
}

// A scene of the default page at a resolution, depth, angle and backing.
inline Scene SceneOf(int dpi, bool colour, double angle, int backing = -1) {
    Scene s;
    s.dpi = dpi;
    s.colour = colour;
    s.angle = angle;
    if (backing >= 0) s.backing = backing;
    return s;
}

// An ID-1 card (85.6 x 54 mm) 0.75 inch from the left and 0.7 inch from the
// top of a 4.9 x 3.6 inch scan.
inline Scene CardSceneOf(int dpi, bool colour, double angle, int backing) {
    Scene s = SceneOf(dpi, colour, angle, backing);
    s.docW = 85.6 / 25.4, s.docH = 54 / 25.4, s.scanW = 4.9, s.scanH = 3.6;
    s.docLeft = 0.75, s.docTop = 0.7;
    return s;
}

inline std::string Describe(int dpi, bool colour, double angle) {
    return std::to_string(dpi) + (colour ? " colour " : " gray ") + std::to_string(angle);
}

// The output is the document less the trim of about 0.02 inch a side.
inline void ExpectDocumentSize(const Result &r, const Scene &s, const std::string &what) {
    EXPECT_NEAR(r.w / static_cast<double>(s.dpi), s.docW - 0.04, 0.04) << what;
    EXPECT_NEAR(r.h / static_cast<double>(s.dpi), s.docH - 0.04, 0.04) << what;
}

// The scene's scan cropped: the call succeeds and the output has the
// document's size less the trim.
inline Result CropToDocumentSize(const Scene &s, const std::string &what) {
    const Result r = Crop(Draw(s), s.dpi);
    EXPECT_EQ(r.msg, 0) << what;
    if (r.msg == 0) ExpectDocumentSize(r, s, what);
    return r;
}

// The share (percent) of pixels darker than `dark` in the output's outer
// 0.02 inch: over the whole frame, and in each side's (top, bottom, left,
// right) band.
struct Shares {
    double all = 0, side[4] = {0, 0, 0, 0};
};
inline Shares FrameShares(const Result &r, int ch, int dpi, int dark) {
    const int f = static_cast<int>(std::lround(0.02 * dpi)), W = static_cast<int>(r.w), H = static_cast<int>(r.h);
    long frame = 0, backing = 0, n[4] = {0, 0, 0, 0}, k[4] = {0, 0, 0, 0};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool in[4] = {y < f, y >= H - f, x < f, x >= W - f};
            if (!(in[0] || in[1] || in[2] || in[3])) continue;
            const uint8_t *p = &r.bytes[(static_cast<size_t>(y) * W + x) * ch];
            const int lum = ch == 1 ? p[0] : (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000;
            ++frame;
            backing += lum < dark;
            for (int i = 0; i < 4; ++i)
                if (in[i]) ++n[i], k[i] += lum < dark;
        }
    Shares s;
    s.all = frame ? 100.0 * backing / frame : 100;
    for (int i = 0; i < 4; ++i) s.side[i] = n[i] ? 100.0 * k[i] / n[i] : 100;
    return s;
}

// The scene cropped to its document's size with no side's outer 0.02 inch
// holding backing (darker than the paper less 12 levels) over 1 %.
inline void ExpectNoBackingInTheSideFrames(const Scene &s, const std::string &what) {
    const Result r = CropToDocumentSize(s, what);
    if (r.msg != 0) return;
    const Shares f = FrameShares(r, s.colour ? 3 : 1, s.dpi, s.colour ? 227 : 231);
    for (int side = 0; side < 4; ++side) EXPECT_LE(f.side[side], 1.0) << what << " side " << side;
}

class DeskewCropScans : public ::testing::Test {
protected:
    void SetUp() override { InitializeLib("test_deskewcrop_scans"); }
    void TearDown() override { TerminateLib(); }
};

}  // namespace qxscan
