/*
 * AdvColorDrop.cpp - colour dropout and keep for forms: the dispatchers
 * DoAdvColorDrop, DoAdvColorKeep and DoAdvColorDrop_CustomMode and their
 * workers.
 *
 * A dispatcher picks the output from OutImage.OutMode (gray takes precedence
 * over 1-bit), the colour stage from the AdvDrop switch of that output (a
 * worker or the plain Color2Gray), gives gray drop results the document or
 * photo tone, and for dynamic 1-bit output builds a toned gray working page
 * for the dynamic threshold engine. The single-colour workers treat one
 * colour specially: a dominant channel (filters 1-3, and 5 and above as 3)
 * or a custom colour with a hue tolerance in degrees (filter 4); the
 * dominant-channel drop of packed 3-byte pixels goes a row at a time
 * through ChannelDropRow (ChannelDrop.h). The
 * multi-colour workers match colours in a 1536-step HSV space against a box
 * built around each colour, one pass per colour, merged so that a pixel
 * removed by any colour stays removed.
 */
#include <algorithm>
#include <array>
#include <cstdio>

#include "colordrop/CDLib.h"
#include "colordrop/ChannelDrop.h"
#include "core/COMImageProcess.h"
#include "core/Public.h"
#include "core/QXBlock.h"
#include "threshold/threshold.h"

static constexpr const char kLogSource[] = "AdvColorDrop";

namespace {

inline int Luma(const uint8_t *p) { return (3 * p[0] + 6 * p[1] + p[2]) / 10; }

// White-point table from the background level L: i * 255 / L below L, 255 above.
std::array<uint8_t, 256> WhitePoint(int L) {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = static_cast<uint8_t>(i < L ? i * 255 / L : 255);
    return t;
}

// Dominant-channel removal of filters 1-3 (5 and above act as 3).
inline bool ChannelDropped(const uint8_t *p, int filter, int D, int *dominant) {
    int c, x, y;
    if (filter == 1) c = p[0], x = p[1], y = p[2];
    else if (filter == 2) c = p[1], x = p[0], y = p[2];
    else c = p[2], x = p[0], y = p[1];
    *dominant = c;
    return c - x > D && c - y > D;
}

// The per-line frame: H = OutImage.ImageHeight lines, each of min(W, width)
// decided pixels (W the Pixel pixels of a source row, or fewer when the
// stride holds fewer) and white after them; rows of the source BytesPerLine
// apart. A stride's padding is not read: the last row may end at its pixels.
template <typename Rule>
void Frame(const uint8_t *pSrc, uint8_t *out, const NIDATA *pNi, size_t width, Rule rule) {
    const CDLayout l = cdColorLayout(pNi);
    const size_t srcStride = pNi->InImage.BytesPerLine;
    const size_t W = std::min<size_t>(srcStride / l.bpp, pNi->InImage.Pixel);
    const size_t n = std::min(W, width);
    const uint32_t H = pNi->OutImage.ImageHeight;
    for (uint32_t y = 0; y < H; ++y) {
        const uint8_t *s = pSrc + static_cast<size_t>(y) * srcStride + l.off;
        uint8_t *d = out + static_cast<size_t>(y) * width;
        size_t x = 0;
        for (; x < n; ++x, s += l.bpp) d[x] = rule(s);
        for (; x < width; ++x) d[x] = 255;
    }
}

// The gray frame of the channel drop (filters 1-3, 5 and above as 3) with
// white-point table T: on packed 3-byte pixels a whole row at a time through
// ChannelDropRow, then T where it is not the identity; other layouts pixel
// by pixel.
void ChannelFrame(const uint8_t *pSrc, uint8_t *out, const NIDATA *pNi, size_t width, int filter, int D,
                  const std::array<uint8_t, 256> &T) {
    const CDLayout l = cdColorLayout(pNi);
    if (l.bpp != 3 || l.off != 0) {
        Frame(pSrc, out, pNi, width, [&](const uint8_t *p) {
            int c;
            return ChannelDropped(p, filter, D, &c) ? uint8_t{255} : T[static_cast<size_t>(Luma(p))];
        });
        return;
    }
    bool identity = true;
    for (int i = 0; i < 256; ++i) identity = identity && T[static_cast<size_t>(i)] == i;
    const int c = filter == 1 ? 0 : filter == 2 ? 1 : 2;
    const size_t srcStride = pNi->InImage.BytesPerLine;
    const size_t n = std::min({srcStride / 3, static_cast<size_t>(pNi->InImage.Pixel), width});
    const uint32_t H = pNi->OutImage.ImageHeight;
    for (uint32_t y = 0; y < H; ++y) {
        uint8_t *d = out + static_cast<size_t>(y) * width;
        colordrop::ChannelDropRow(pSrc + static_cast<size_t>(y) * srcStride, d, n, c, D);
        if (!identity)
            for (size_t x = 0; x < n; ++x) d[x] = T[d[x]];
        std::fill(d + n, d + width, uint8_t{255});
    }
}

// The 1-bit frame: bytes of 0 or 255 on a working page of BW.BytesPerLine x 8
// per line, then packed by Gray2BW at threshold theta.
template <typename Rule>
int64_t BWFrame(const uint8_t *pSrc, uint8_t *pDst, const NIDATA *pNi, int theta, Rule rule) {
    const size_t ow = static_cast<size_t>(pNi->OutImage.BW.BytesPerLine) * 8;
    const uint32_t H = pNi->OutImage.ImageHeight;
    QXBlock work(qxMulSize(ow, H));
    if (!work.ok()) return ERR_LOWMEMORY;
    Frame(pSrc, work.get(), pNi, ow, rule);
    return Gray2BW(pDst, work.get(), static_cast<int32_t>(H), static_cast<int32_t>(ow), pNi->OutImage.BW.BytesPerLine,
                   theta, pNi->OutImage.BW.Background);
}

// The custom colour of filter 4 and its hue window.
struct Custom {
    int Hc, Sc, Vc, t;
    bool primary;   // pure primary with zero tolerance: channel copy
    int channel;    // 0, 1, 2, or -1 for another hue
    bool inside(int h) const {
        int lo = Hc - t, hi = Hc + t;
        if (Hc < t) lo += 360, hi += 360;
        if (h < t) h += 360;
        return lo <= h && h <= hi;
    }
};
Custom MakeCustom(int r, int g, int b, int t) {
    Custom c{};
    RgbToHsvDegree(r, g, b, &c.Hc, &c.Sc, &c.Vc);
    c.t = t;
    c.primary = c.Sc == 100 && c.Vc == 100 && t == 0;
    c.channel = !c.primary ? -1 : c.Hc == 0 ? 0 : c.Hc == 120 ? 1 : c.Hc == 240 ? 2 : -1;
    return c;
}

// Gray workers (drop or keep) and 1-bit workers, shared by both kinds. The
// gray worker starts on a 64-byte line so that its pixel loops fall the same
// way into the processor's fetch windows whatever code precedes it.
__attribute__((aligned(64))) int64_t GrayWorker(const uint8_t *pSrc, uint8_t *pDst, const NIDATA *pNi, bool keep,
                                                const char *func) {
    const auto &g = pNi->OutImage.Gray;
    QXLOG_NAMED(QXLOG_L1, func, "In: : OutMode=%ld, ColorFilter=%d, BackgoundLevel=%d\n",
                static_cast<long>(pNi->OutImage.OutMode), g.ColorFilter, g.BackgroundLevel);
    const auto T = WhitePoint(g.BackgroundLevel);
    const int filter = g.ColorFilter;
    const size_t width = pNi->InImage.Pixel;
    if (filter == 0) {
        Frame(pSrc, pDst, pNi, width, [&](const uint8_t *p) { return T[static_cast<size_t>(Luma(p))]; });
    } else if (filter != 4) {
        QXLOG_NAMED(QXLOG_L1, func, "In: DropThreshold=%d, \n", g.DropThreshold);
        ChannelFrame(pSrc, pDst, pNi, width, filter, g.DropThreshold, T);
    } else {
        QXLOG_NAMED(QXLOG_L1, func, "In: RDropValue=%d, GDropValue=%d, BDropValue=%d, DropTolerance=%d\n", g.RDropValue,
                    g.GDropValue, g.BDropValue, g.DropTolerance);
        const Custom c = MakeCustom(g.RDropValue, g.GDropValue, g.BDropValue, g.DropTolerance);
        const uint8_t fillV = g.FillValue;
        Frame(pSrc, pDst, pNi, width, [&](const uint8_t *p) -> uint8_t {
            if (c.channel >= 0) return p[c.channel];
            int h, s, v;
            RgbToHsvDegree(p[0], p[1], p[2], &h, &s, &v);
            const uint8_t ty = T[static_cast<size_t>(Luma(p))];
            if (!keep) {
                if (c.inside(h)) return (c.Sc < 5 && v < 60) ? ty : fillV;
                return ty;
            }
            if (c.inside(h)) return ty;
            return (v < 20 || (s < 40 && v < 40)) ? ty : fillV;
        });
    }
    QXLOG_NAMED(QXLOG_L1, func, "Out, return=%d\n", 0);
    return 0;
}

int64_t BWWorker(const uint8_t *pSrc, uint8_t *pDst, const NIDATA *pNi, bool keep, const char *func) {
    const auto &bw = pNi->OutImage.BW;
    QXLOG_NAMED(QXLOG_L1, func, "In: OutMode=%d, ColorFilter=%d, BackgroundLevel=%d\n", pNi->OutImage.OutMode,
                bw.ColorFilter, pNi->OutImage.Gray.BackgroundLevel);
    const int filter = bw.ColorFilter;
    const int thr = bw.Threshold;
    int64_t r;
    if (filter == 0) {
        QXLOG_NAMED(QXLOG_L1, func, ": BWThreshold=%d\n", thr);
        r = BWFrame(pSrc, pDst, pNi, thr, [&](const uint8_t *p) { return Luma(p) < thr ? uint8_t{0} : uint8_t{255}; });
    } else if (filter != 4) {
        const int D = bw.DropThreshold;
        r = BWFrame(pSrc, pDst, pNi, thr, [&](const uint8_t *p) {
            int c;
            if (ChannelDropped(p, filter, D, &c)) return uint8_t{255};
            return c < thr ? uint8_t{0} : uint8_t{255};
        });
    } else {
        const int thetaPct = thr * 100 / 255;
        QXLOG_NAMED(QXLOG_L1, func, ": RDropValue=%ld, GDropValue=%ld, BDropValue=%d, DropTolerance=%d, BWThreshold=%d\n",
                    static_cast<long>(bw.RDropValue), static_cast<long>(bw.GDropValue), bw.BDropValue,
                    bw.DropTolerance, thr);
        const Custom c = MakeCustom(bw.RDropValue, bw.GDropValue, bw.BDropValue, bw.DropTolerance);
        r = BWFrame(pSrc, pDst, pNi, thetaPct, [&](const uint8_t *p) -> uint8_t {
            if (c.channel >= 0) return p[c.channel];
            int h, s, v;
            RgbToHsvDegree(p[0], p[1], p[2], &h, &s, &v);
            if (!keep) {
                if (c.inside(h) && s >= 21) return 255;
                return v > thetaPct ? 255 : 0;
            }
            if (c.inside(h)) return 0;
            return (v < 20 || (s < 40 && v < 40)) ? 0 : 255;
        });
    }
    if (r == ERR_LOWMEMORY) return r;
    QXLOG_NAMED(QXLOG_L1, func, "Out, return=%d\n", static_cast<int>(r));
    return r;
}

// Status of a dispatcher result.
int64_t StatusOf(int64_t r) {
    if (r == ERR_LOWMEMORY) return ERR_LOWMEMORY;
    if (r == ERR_PROCESSFAILED) return QS_INTERNALERROR;
    return 0;
}

// Runs f with InImage describing the packed gray page (Pixel bytes per line),
// then puts the four fields back.
template <typename F> auto AsGray(NIDATA *pNi, F f) {
    const uint8_t mode = pNi->InImage.ScanMode, bits = pNi->InImage.BitsPerPixel, ch = pNi->InImage.Channels;
    const uint32_t bpl = pNi->InImage.BytesPerLine;
    pNi->InImage.ScanMode = QX_MODE_GRAY;
    pNi->InImage.BitsPerPixel = 8;
    pNi->InImage.Channels = 1;
    pNi->InImage.BytesPerLine = pNi->InImage.Pixel;
    auto r = f();
    pNi->InImage.ScanMode = mode;
    pNi->InImage.BitsPerPixel = bits;
    pNi->InImage.Channels = ch;
    pNi->InImage.BytesPerLine = bpl;
    return r;
}

// Tone step of gray drop output, by OutImage.Gray.Mode (0 document, 1 photo).
int64_t GrayTone(uint8_t *pDst, NIDATA *pNi) {
    return AsGray(pNi, [&]() -> int64_t {
        const int mode = pNi->OutImage.Gray.Mode;
        if (mode == 0) {
            GrayDocument(pDst, pDst, pNi, 0, 100, 100, 100, 0);
        } else if (mode == 1) {
            if (PhotoGray(pDst, pDst, pNi->InImage.Pixel, pNi->InImage.Line) != 0) return ERR_NODATA;
        }
        return 0;
    });
}

// The dynamic 1-bit path: a gray working page G made by `stage` with the BW
// filter settings and no white-point stretch, document tone, then the
// dynamic threshold engine into pDst. Every changed field is restored.
template <typename Stage> int64_t DynamicPath(uint8_t *pDst, NIDATA *pNi, int64_t *pStatus, Stage stage) {
    QXBlock G(qxMulSize(pNi->InImage.Pixel, pNi->InImage.Line));
    if (!G.ok()) return ERR_LOWMEMORY;
    auto &gray = pNi->OutImage.Gray;
    const auto &bw = pNi->OutImage.BW;
    const auto saved = gray;
    gray.Mode = 0;
    pNi->OutImage.ImageWidth = pNi->InImage.Pixel;
    pNi->OutImage.ImageHeight = pNi->InImage.Line;
    gray.ColorFilter = bw.ColorFilter;
    gray.DropThreshold = bw.DropThreshold;
    gray.RDropValue = bw.RDropValue;
    gray.GDropValue = bw.GDropValue;
    gray.BDropValue = bw.BDropValue;
    gray.DropTolerance = bw.DropTolerance;
    gray.BackgroundLevel = 255;
    gray.FillValue = 255;
    int64_t r = stage(G.get());
    if (r == 0) {
        const int32_t w = static_cast<int32_t>(pNi->OutImage.ImageWidth);
        DebugSaveImage(0, G.get(), w, pNi->OutImage.ImageHeight, w, QX_MODE_GRAY, pNi->InImage.XRes,
                       pNi->InImage.YRes, "dropgray_out.tif");
        r = AsGray(pNi, [&]() -> int64_t {
            GrayDocument(G.get(), G.get(), pNi, 0, 100, 100, 100, 0);
            DebugSaveImage(0, G.get(), w, pNi->OutImage.ImageHeight, w, QX_MODE_GRAY, pNi->InImage.XRes,
                           pNi->InImage.YRes, "dropdoc_out.tif");
            gray.Mode = saved.Mode;
            gray.RDropValue = saved.RDropValue;
            gray.GDropValue = saved.GDropValue;
            gray.BDropValue = saved.BDropValue;
            gray.DropTolerance = saved.DropTolerance;
            return DoScanEye(pDst, G.get(), pNi, pNi->InImage.Line, pStatus, 0);
        });
    }
    gray = saved;
    return r;
}

using Worker = int64_t (*)(const uint8_t *, uint8_t *, const NIDATA *);

int64_t Dispatch(const uint8_t *pSrc, uint8_t *pDst, NIDATA *pNi, int64_t *pStatus, bool keep, const char *func) {
    const Worker grayWorker = keep ? KeepOnGray : DropOutGray;
    const Worker bwWorker = keep ? KeepOnBW : DropOutBW;
    QXLOG_NAMED(QXLOG_L1, func, "In: ScanMode=%ld, BitsPerPixel=%ld, BytesPerLine=%ld, ImageWidth=%ld, ImageHeight=%d\n",
                static_cast<long>(pNi->InImage.ScanMode), static_cast<long>(pNi->InImage.BitsPerPixel),
                static_cast<long>(pNi->InImage.BytesPerLine), static_cast<long>(pNi->InImage.Pixel),
                static_cast<int>(pNi->InImage.Line));
    int64_t r = 0;
    const uint16_t out = pNi->OutImage.OutMode;
    if (pDst == nullptr) {
        r = ERR_LOWMEMORY;
    } else if (out & 0x2) {
        pNi->OutImage.ImageWidth = pNi->InImage.Pixel;
        pNi->OutImage.ImageHeight = pNi->InImage.Line;
        r = pNi->OutImage.Gray.AdvDrop == 1 ? grayWorker(pSrc, pDst, pNi) : cdColor2Gray(pDst, pSrc, pNi);
        if (!keep && r == 0) r = GrayTone(pDst, pNi);
    } else if (out & 0x1) {
        if (pNi->OutImage.BW.Mode != 1) {
            pNi->OutImage.ImageWidth = static_cast<uint32_t>(pNi->OutImage.BW.BytesPerLine) * 8;
            pNi->OutImage.ImageHeight = pNi->InImage.Line;
            r = bwWorker(pSrc, pDst, pNi);
        } else {
            r = DynamicPath(pDst, pNi, pStatus, [&](uint8_t *G) -> int64_t {
                return pNi->OutImage.BW.AdvDrop == 1 ? grayWorker(pSrc, G, pNi) : cdColor2Gray(G, pSrc, pNi);
            });
        }
    }
    const int64_t st = StatusOf(r);
    if (pStatus) *pStatus = st;
    QXLOG_NAMED(QXLOG_L1, func, "Out, return=%d, pStatus=%d\n", static_cast<int>(r), static_cast<int>(st));
    return r;
}

}  // namespace

/* ---- Degree HSV ------------------------------------------------------------- */

void RgbToHsvDegree(int r, int g, int b, int *h, int *s, int *v) {
    const int M = std::max({r, g, b}), m = std::min({r, g, b});
    *v = M * 100 / 255;
    *s = M == m ? 0 : (M - m) * 100 / M;
    if (r == g && g == b) *h = 0;
    else if (r > g && g >= b) *h = (g - b) * 60 / (r - b);
    else if (r >= b && b > g) *h = 360 - (b - g) * 60 / (r - g);
    else if (b > r && r > g) *h = 240 + (r - g) * 60 / (b - g);
    else if (g >= r && r > b) *h = 120 - (r - b) * 60 / (g - b);
    else if (g > b && b >= r) *h = 120 + (b - r) * 60 / (g - r);
    else *h = 240 - (g - r) * 60 / (b - r);   // b >= g >= r, b > r
}

/* ---- Channel drop row ------------------------------------------------------------ */

void colordrop::ChannelDropRowScalar(const uint8_t *s, uint8_t *d, size_t x0, size_t n, int c, int D) {
    for (size_t x = x0; x < n; ++x) {
        const uint8_t *p = s + 3 * x;
        int dominant;
        d[x] = ChannelDropped(p, c + 1, D, &dominant) ? uint8_t{255} : static_cast<uint8_t>(Luma(p));
    }
}

void colordrop::ChannelDropRow(const uint8_t *s, uint8_t *d, size_t n, int c, int D) {
    const size_t x0 = qxCpuHas(QXCpu::SSSE3) ? ChannelDropRowSsse3(s, d, n, c, D) : 0;
    ChannelDropRowScalar(s, d, x0, n, c, D);
}

/* ---- Single-colour workers ---------------------------------------------------- */

int64_t DropOutGray(const uint8_t *pSrc, uint8_t *pDst, const NIDATA *pNi) {
    return GrayWorker(pSrc, pDst, pNi, false, __func__);
}
int64_t KeepOnGray(const uint8_t *pSrc, uint8_t *pDst, const NIDATA *pNi) {
    return GrayWorker(pSrc, pDst, pNi, true, __func__);
}
int64_t DropOutBW(const uint8_t *pSrc, uint8_t *pDst, const NIDATA *pNi) {
    return BWWorker(pSrc, pDst, pNi, false, __func__);
}
int64_t KeepOnBW(const uint8_t *pSrc, uint8_t *pDst, const NIDATA *pNi) {
    return BWWorker(pSrc, pDst, pNi, true, __func__);
}

/* ---- Dispatchers ---------------------------------------------------------------- */

int64_t DoAdvColorDrop(const uint8_t *pSrc, uint8_t *pDst, NIDATA *pNi, int64_t *pStatus) {
    if (pNi == nullptr || pSrc == nullptr) {
        if (pStatus) *pStatus = 0;
        return ERR_BADVALUE;
    }
    return Dispatch(pSrc, pDst, pNi, pStatus, false, __func__);
}

int64_t DoAdvColorKeep(const uint8_t *pSrc, uint8_t *pDst, NIDATA *pNi, int64_t *pStatus) {
    if (pNi == nullptr || pSrc == nullptr) {
        if (pStatus) *pStatus = 0;
        return ERR_BADVALUE;
    }
    return Dispatch(pSrc, pDst, pNi, pStatus, true, __func__);
}

/* ---- 1536-step HSV and colour boxes ---------------------------------------------- */

namespace {

// The hue of a pixel on the 1536-step circle, from its largest channel M and
// its spread d = M - min.
inline uint32_t Hue1536(int r, int g, int b, int M, int d) {
    int h = 0;
    if (d != 0) {
        if (r == M) h = (g - b) * 600 / d;
        else if (g == M) h = (b - r) * 600 / d + 1200;
        else h = (r - g) * 600 / d + 2400;
        if (h < 0) h += 3600;
    }
    return static_cast<uint32_t>(h * 1536 / 3600);
}

inline uint32_t Sat255(int M, int d) { return M == 0 ? 0 : static_cast<uint32_t>((d * 1000 / M) * 255 / 1000); }
inline uint32_t Value255(int M) { return static_cast<uint32_t>((M * 1000 / 255) * 255 / 1000); }

// The hue window of a box; it wraps through 0 when it starts after its end.
inline bool HueInRange(const hsvRange &rg, uint32_t h) {
    if (rg.wHueStart <= rg.wHueEnd) return rg.wHueStart <= h && h <= rg.wHueEnd && rg.wHueStart != rg.wHueEnd;
    return h < rg.wHueEnd || h > rg.wHueStart;
}

}  // namespace

void RgbToHsv1536(uint8_t r, uint8_t g, uint8_t b, uint32_t *pHue, uint32_t *pSat, uint32_t *pValue) {
    const int M = std::max({r, g, b}), m = std::min({r, g, b}), d = M - m;
    *pSat = Sat255(M, d);
    *pValue = Value255(M);
    *pHue = Hue1536(r, g, b, M, d);
}

void MakeHsvRange(uint8_t r, uint8_t g, uint8_t b, uint8_t tolerance, hsvRange *pRange) {
    uint32_t h, s, v;
    RgbToHsv1536(r, g, b, &h, &s, &v);
    const int M = std::max({r, g, b}), m = std::min({r, g, b}), d = M - m;
    const bool neutral = r == g && g == b;
    const int ht = neutral ? 1790 : tolerance * 540 / 100;
    const int vt = neutral ? tolerance * 333 / 100 : tolerance * 500 / 100;
    const int v1000 = M * 1000 / 255;
    pRange->byValueStart = static_cast<uint8_t>(v1000 >= vt ? (v1000 - vt) * 255 / 1000 : 0);
    pRange->byValueEnd = static_cast<uint8_t>(std::min(v1000 + vt, 1000) * 255 / 1000);
    int ss = d >= 31 ? 25 : (d / 10) * 10 * 255 / 1000;
    if (static_cast<int>(s) < ss) ss = static_cast<int>(s);
    pRange->bySatStart = static_cast<uint8_t>(ss);
    pRange->bySatEnd = 255;
    const int H = static_cast<int>(h) * 3600 / 1536;
    int lo = H - ht, hi = H + ht;
    if (lo < 0) lo += 3600;
    if (hi > 3600) hi -= 3600;
    pRange->wHueEnd = static_cast<uint16_t>(hi * 1536 / 3600);
    pRange->wHueStart = static_cast<uint16_t>((lo == hi ? lo + 1 : lo) * 1536 / 3600);
}

bool InHsvRange(const hsvRange &rg, uint32_t h, uint32_t s, uint32_t v) {
    if (!HueInRange(rg, h)) return false;
    if (!(rg.byValueStart <= v && v <= rg.byValueEnd)) return false;
    return rg.bySatStart <= s && s <= rg.bySatEnd && rg.bySatStart != rg.bySatEnd;
}

namespace {

// InHsvRange of a pixel without the divisions of its value and saturation:
// both depend only on the largest channel M and the spread d, the value
// test on M alone and the saturation growing with d for each M, so the
// pixels of one M that pass both have the spreads of one interval
// [spreadLo[M], spreadHi[M]] (empty when lo > hi), found once per box. Only
// a pixel inside it has its hue computed.
class HsvBox {
public:
    explicit HsvBox(const hsvRange &rg) : rg_(rg) {
        for (int M = 0; M < 256; ++M) {
            int lo = 1, hi = 0;
            const uint32_t v = Value255(M);
            if (rg.byValueStart <= v && v <= rg.byValueEnd && rg.bySatStart != rg.bySatEnd) {
                for (int d = 0; d <= M; ++d) {
                    const uint32_t s = Sat255(M, d);
                    if (rg.bySatStart <= s && s <= rg.bySatEnd) {
                        if (lo > hi) lo = d;
                        hi = d;
                    }
                }
            }
            spreadLo_[static_cast<size_t>(M)] = static_cast<int16_t>(lo);
            spreadHi_[static_cast<size_t>(M)] = static_cast<int16_t>(hi);
        }
    }
    bool contains(const uint8_t *p) const {
        const int r = p[0], g = p[1], b = p[2];
        const int M = std::max(r, std::max(g, b)), d = M - std::min(r, std::min(g, b));
        if (d < spreadLo_[static_cast<size_t>(M)] || d > spreadHi_[static_cast<size_t>(M)]) return false;
        return HueInRange(rg_, Hue1536(r, g, b, M, d));
    }

private:
    hsvRange rg_;
    std::array<int16_t, 256> spreadLo_{}, spreadHi_{};
};

}  // namespace

/* ---- Multi-colour workers ----------------------------------------------------------- */

int64_t MultiDropOutGray(const uint8_t *pSrc, uint8_t *pDst, NIDATA *pNi, const DROPCOLOR *pDropColor) {
    auto &g = pNi->OutImage.Gray;
    const uint8_t savedLevel = g.BackgroundLevel;
    g.BackgroundLevel = pDropColor->BackgroundLevel;
    QXLOG(QXLOG_L1, "In: : OutMode=%ld, ColorFilter=%d, pNi->OutImage.Gray.BackgroundLevel=%d\n",
          static_cast<long>(pNi->OutImage.OutMode), g.ColorFilter, pDropColor->BackgroundLevel);
    const auto T = WhitePoint(g.BackgroundLevel);
    const int filter = g.ColorFilter;
    const size_t width = pNi->InImage.Pixel;
    if (filter == 0) {
        Frame(pSrc, pDst, pNi, width, [&](const uint8_t *p) { return T[static_cast<size_t>(Luma(p))]; });
    } else if (filter != 4) {
        QXLOG(QXLOG_L1, "In: DropThreshold=%d, \n", g.DropThreshold);
        ChannelFrame(pSrc, pDst, pNi, width, filter, g.DropThreshold, T);
    } else {
        hsvRange rg{};
        MakeHsvRange(pDropColor->Drop_R, pDropColor->Drop_G, pDropColor->Drop_B, pDropColor->Tolerance, &rg);
        QXLOG(QXLOG_L1,
              "In:\n hsvRange.wHueStart=%d\n hsvRange.wHueEnd=%d\n hsvRange.bySatStart=%d\n hsvRange.bySatEnd=%d\n "
              "hsvRange.byValueStart=%d\n hsvRange.byValueEnd=%d\n",
              rg.wHueStart, rg.wHueEnd, rg.bySatStart, rg.bySatEnd, rg.byValueStart, rg.byValueEnd);
        const uint8_t fillV = pDropColor->BackgroundLevel;
        const HsvBox box(rg);
        Frame(pSrc, pDst, pNi, width,
              [&](const uint8_t *p) { return box.contains(p) ? fillV : T[static_cast<size_t>(Luma(p))]; });
    }
    g.BackgroundLevel = savedLevel;
    QXLOG(QXLOG_L1, "Out, return=%d\n", 0);
    return 0;
}

int64_t MultiDropOutBW(const uint8_t *pSrc, uint8_t *pDst, const NIDATA *pNi, const DROPCOLOR *pDropColor) {
    const auto &bw = pNi->OutImage.BW;
    QXLOG(QXLOG_L1, "In: OutMode=%d, ColorFilter=%d, pNi->OutImage.Gray.BackgroundLevel=%d\n", pNi->OutImage.OutMode,
          bw.ColorFilter, pNi->OutImage.Gray.BackgroundLevel);
    const int filter = bw.ColorFilter;
    const int thr = bw.Threshold;
    int64_t r;
    if (filter == 0) {
        QXLOG(QXLOG_L1, ": BWThreshold=%d\n", thr);
        r = BWFrame(pSrc, pDst, pNi, thr, [&](const uint8_t *p) { return Luma(p) < thr ? uint8_t{0} : uint8_t{255}; });
    } else if (filter != 4) {
        const int D = bw.DropThreshold;
        r = BWFrame(pSrc, pDst, pNi, thr, [&](const uint8_t *p) {
            int c;
            if (ChannelDropped(p, filter, D, &c)) return uint8_t{255};
            return c < thr ? uint8_t{0} : uint8_t{255};
        });
    } else {
        hsvRange rg{};
        MakeHsvRange(pDropColor->Drop_R, pDropColor->Drop_G, pDropColor->Drop_B, pDropColor->Tolerance, &rg);
        const HsvBox box(rg);
        r = BWFrame(pSrc, pDst, pNi, thr, [&](const uint8_t *p) {
            if (box.contains(p)) return uint8_t{255};
            return Luma(p) < thr ? uint8_t{0} : uint8_t{255};
        });
    }
    if (r == ERR_LOWMEMORY) return r;
    QXLOG(QXLOG_L1, "Out, return=%d\n", static_cast<int>(r));
    return r;
}

/* ---- Custom multi-colour dispatcher --------------------------------------------------- */

namespace {

// n passes of a worker into per-colour pages merged into dst: by the largest
// value (gray) or by OR (1-bit, a white bit in any page stays white).
template <typename Pass>
int64_t MergedPasses(int n, size_t pageBytes, uint8_t *dst, bool orMerge, int32_t dumpW, int32_t dumpH,
                     int32_t dumpStride, int32_t dumpMode, const NIDATA *pNi, Pass pass) {
    if (n == 1) return pass(0, dst);
    QXBlock pages[3];
    for (int k = 0; k < n; ++k)
        if (!pages[k].take(pageBytes)) return ERR_LOWMEMORY;
    for (int k = 0; k < n; ++k) {
        const int64_t r = pass(k, pages[k].get());
        if (r != 0) return r;
        char name[64];
        snprintf(name, sizeof name, "DoAdvColorDrop_CustomMode_ucpDropImage%d.tif", k);
        DebugSaveImage(0, pages[k].get(), dumpW, dumpH, dumpStride, dumpMode, pNi->InImage.XRes, pNi->InImage.YRes,
                       name);
    }
    for (size_t i = 0; i < pageBytes; ++i) {
        uint8_t v = pages[0].get()[i];
        for (int k = 1; k < n; ++k) v = orMerge ? static_cast<uint8_t>(v | pages[k].get()[i]) : std::max(v, pages[k].get()[i]);
        dst[i] = v;
    }
    return 0;
}

// Color2BW's rule on pixels of the source's own layout (4-byte pixels too).
int64_t PlainBW(const uint8_t *pSrc, uint8_t *pDst, const NIDATA *pNi) {
    const int thr = pNi->OutImage.BW.Threshold;
    const int f = pNi->OutImage.BW.ColorFilter;
    return BWFrame(pSrc, pDst, pNi, thr, [&](const uint8_t *p) {
        const int v = f == 0 ? Luma(p) : f == 2 ? p[1] : f == 3 ? p[2] : p[0];
        return v < thr ? uint8_t{0} : uint8_t{255};
    });
}

}  // namespace

int64_t DoAdvColorDrop_CustomMode(const uint8_t *pSrc, uint8_t **ppDst, CUSTOMCOLORSTRUCTURE *pCC, NIDATA *pNi,
                                  int64_t *pStatus) {
    if (pNi == nullptr || pSrc == nullptr || pCC == nullptr) {
        if (pStatus) *pStatus = 0;
        return ERR_BADVALUE;
    }
    QXLOG(QXLOG_L1, "In: ScanMode=%ld, BitsPerPixel=%ld, BytesPerLine=%ld, ImageWidth=%ld, ImageHeight=%d\n",
          static_cast<long>(pNi->InImage.ScanMode), static_cast<long>(pNi->InImage.BitsPerPixel),
          static_cast<long>(pNi->InImage.BytesPerLine), static_cast<long>(pNi->InImage.Pixel),
          static_cast<int>(pNi->InImage.Line));
    QXLOG(QXLOG_L1, "In: pCustomColorStructure->DropNum=%ld \n", static_cast<long>(pCC->DropNum));
    QXLOG(QXLOG_L1, "In: pNi->OutImage.BW.Mode=%d (1:Dynamic Threshold, 0:Fix Threshold) \n", pNi->OutImage.BW.Mode);
    int n = pCC->DropNum;
    if (n >= 1 && n <= 3 && pCC->DropColor != nullptr) {
        DROPCOLOR *list = pCC->DropColor;
        auto logEntry = [&](const char *tag, int i) {
            const DROPCOLOR &e = list[i];
            QXLOG(QXLOG_L1, "In: %spCustomColorStructure->DropColor[%d].Drop_R=%ld \n", tag, i, static_cast<long>(e.Drop_R));
            QXLOG(QXLOG_L1, "In: %spCustomColorStructure->DropColor[%d].Drop_G=%ld \n", tag, i, static_cast<long>(e.Drop_G));
            QXLOG(QXLOG_L1, "In: %spCustomColorStructure->DropColor[%d].Drop_B=%ld \n", tag, i, static_cast<long>(e.Drop_B));
            QXLOG(QXLOG_L1, "In: %spCustomColorStructure->DropColor[%d].Tolerance=%ld \n", tag, i,
                  static_cast<long>(e.Tolerance));
            QXLOG(QXLOG_L1, "In: %spCustomColorStructure->DropColor[%d].BackgroundLevel=%ld \n", tag, i,
                  static_cast<long>(e.BackgroundLevel));
        };
        uint8_t kept[3][5] = {};
        int k = 0;
        for (int i = 0; i < n; ++i) {
            logEntry("", i);
            const DROPCOLOR &e = list[i];
            if (e.Drop_R == 0 && e.Drop_G == 0 && e.Drop_B == 0) continue;
            kept[k][0] = e.Drop_R;
            kept[k][1] = e.Drop_G;
            kept[k][2] = e.Drop_B;
            kept[k][3] = e.Tolerance;
            kept[k][4] = e.BackgroundLevel;
            ++k;
        }
        if (k < n) {
            for (int i = 0; i < n; ++i) {
                DROPCOLOR &e = list[i];
                const uint8_t *s = kept[i < k ? i : 0];
                const bool has = i < k;
                e.Drop_R = has ? s[0] : 0;
                e.Drop_G = has ? s[1] : 0;
                e.Drop_B = has ? s[2] : 0;
                e.Tolerance = has ? s[3] : 0;
                e.BackgroundLevel = has ? s[4] : 0;
                logEntry("(Modify)", i);
            }
            pCC->DropNum = static_cast<uint8_t>(k);
        }
        n = k;
    }
    const DROPCOLOR *colors = pCC->DropColor;
    const bool havePasses = n >= 1 && n <= 3 && colors != nullptr;
    int64_t r = 0;
    const uint16_t out = pNi->OutImage.OutMode;
    const uint32_t P = pNi->InImage.Pixel, L = pNi->InImage.Line;
    if (ppDst == nullptr || *ppDst == nullptr) {
        r = ERR_LOWMEMORY;
    } else if (out & 0x2) {
        uint8_t *dst = *ppDst;
        pNi->OutImage.ImageWidth = P;
        pNi->OutImage.ImageHeight = L;
        if ((pNi->OutImage.Gray.AdvDrop & 1) && havePasses)
            r = MergedPasses(n, static_cast<size_t>(P) * L, dst, false, static_cast<int32_t>(P), static_cast<int32_t>(L),
                             static_cast<int32_t>(P), QX_MODE_GRAY, pNi,
                             [&](int k, uint8_t *page) { return MultiDropOutGray(pSrc, page, pNi, &colors[k]); });
        else
            r = cdColor2Gray(dst, pSrc, pNi);
        QXLOG(QXLOG_L1, "In: pNi->InImage.XRes = %d\n", pNi->InImage.XRes);
        QXLOG(QXLOG_L1, "In: pNi->InImage.YRes = %d\n", pNi->InImage.YRes);
        QXLOG(QXLOG_L1, "In: pNi->InImage.Pixel = %d\n", static_cast<int>(P));
        QXLOG(QXLOG_L1, "In: pNi->InImage.Line = %d\n", static_cast<int>(L));
        DebugSaveImage(0, dst, P, L, P, QX_MODE_GRAY, pNi->InImage.XRes, pNi->InImage.YRes,
                       "DoAdvColorDrop_CustomMode_lpBufOut.tif");
        if (r == 0) r = GrayTone(dst, pNi);
    } else if ((out & 0x1) && pNi->OutImage.BW.Mode != 1) {
        uint8_t *dst = *ppDst;
        const uint16_t bpl = pNi->OutImage.BW.BytesPerLine;
        pNi->OutImage.ImageWidth = static_cast<uint32_t>(bpl) * 8;
        pNi->OutImage.ImageHeight = L;
        if (havePasses)
            r = MergedPasses(n, static_cast<size_t>(bpl) * L, dst, true, bpl * 8, static_cast<int32_t>(L), bpl,
                             QX_MODE_BW, pNi,
                             [&](int k, uint8_t *page) { return MultiDropOutBW(pSrc, page, pNi, &colors[k]); });
        else if (pNi->InImage.BitsPerPixel == 24)
            r = Color2BWRows(dst, pSrc, static_cast<int32_t>(L), static_cast<int32_t>(P),
                             static_cast<int32_t>(pNi->InImage.BytesPerLine), bpl, pNi->OutImage.BW.Threshold,
                             pNi->OutImage.BW.Background, pNi->OutImage.BW.ColorFilter);
        else
            r = PlainBW(pSrc, dst, pNi);
        DebugSaveImage(0, dst, bpl * 8, L, bpl, QX_MODE_BW, pNi->InImage.XRes, pNi->InImage.YRes,
                       "DoAdvColorDrop_CustomMode_lpBufOut.tif");
    } else if (out & 0x1) {
        r = DynamicPath(*ppDst, pNi, pStatus, [&](uint8_t *G) -> int64_t {
            int64_t s;
            if ((pNi->OutImage.BW.AdvDrop & 1) && havePasses)
                s = MergedPasses(n, static_cast<size_t>(P) * L, G, false, static_cast<int32_t>(P),
                                 static_cast<int32_t>(L), static_cast<int32_t>(P), QX_MODE_GRAY, pNi,
                                 [&](int k, uint8_t *page) { return MultiDropOutGray(pSrc, page, pNi, &colors[k]); });
            else
                s = cdColor2Gray(G, pSrc, pNi);
            DebugSaveImage(0, G, P, L, P, QX_MODE_GRAY, pNi->InImage.XRes, pNi->InImage.YRes,
                           "DoAdvColorDrop_CustomMode_lpBufOut.tif");
            return s;
        });
    }
    const int64_t st = StatusOf(r);
    if (pStatus) *pStatus = st;
    QXLOG(QXLOG_L1, "Out, return=%d, pStatus=%d\n", static_cast<int>(r), static_cast<int>(st));
    return r;
}
