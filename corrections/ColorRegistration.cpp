/*
 * ColorRegistration.cpp - colour-fringe neutralisation.
 *
 * Where the red, green and blue samples of a scan are not in register,
 * dark and light areas get coloured rims. ColorRegistrationMain looks at
 * every pixel of a 24-bit page with its eight source neighbours and the
 * result pixels already decided (the pass runs in raster order, so earlier
 * decisions feed later ones); a pixel its rules take for a fringe becomes a
 * neutral gray of the same brightness, and a fringe pixel left diagonally
 * above it may follow. Nothing else of the page changes.
 */
#include <algorithm>
#include <cstring>

#include "core/Public.h"
#include "corrections/CORLib.h"

static constexpr const char kLogSource[] = "ColorRegistration";

namespace {

using Px = const uint8_t *;

bool AllBelow(Px p, int v) { return p[0] < v && p[1] < v && p[2] < v; }
bool AllAtLeast(Px p, int v) { return p[0] >= v && p[1] >= v && p[2] >= v; }
bool Black(Px p) { return AllBelow(p, 48); }
bool VeryDark(Px p) { return AllBelow(p, 32); }
bool Dark(Px p) { return AllBelow(p, 64); }
bool White(Px p) { return AllAtLeast(p, 165); }
bool Light(Px p) { return AllAtLeast(p, 148); }
uint8_t GrayOf(Px p) { return static_cast<uint8_t>((2 * p[0] + 5 * p[1] + p[2]) >> 3); }

// The rules of one section: channel k against its other two channels.
struct Section {
    int k, o1, o2;
    bool strongly(Px p) const { return p[k] > p[o1] + 25 && p[k] > p[o2] + 25; }
    bool off(Px p, int t) const { return p[o1] > p[k] + t || p[o2] > p[k] + t; }
    static bool flat(Px p) { return p[0] - p[1] < 26 && p[0] - p[2] < 26 && p[1] - p[2] < 26; }
    bool ordered(Px p, Px c) const {
        if (p[k] < p[o1] || p[k] < p[o2]) return false;
        return c[o1] >= c[o2] ? p[o1] >= p[o2] : p[o2] >= p[o1];
    }
    bool orderedWithin10(Px p, Px c) const {
        if (p[k] < p[o1] || p[k] < p[o2]) return false;
        return c[o1] >= c[o2] ? p[o2] <= p[o1] + 10 : p[o1] <= p[o2] + 10;
    }
};
constexpr Section kSections[3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}};

int Diff(Px a, Px b, int ch) { return a[ch] > b[ch] ? a[ch] - b[ch] : b[ch] - a[ch]; }

// Neighbourhood of one pixel: source neighbours and result pixels.
struct Around {
    Px C, U, D, W, E, UW, UE, DW, DE;   // source
    Px L, A, AL, AR;                    // result
};

// Whether the section grays C.
bool SectionGrays(const Section &s, const Around &n) {
    const int k = s.k;
    auto lightArea = [&]() {
        for (Px p : {n.UW, n.U, n.UE, n.W, n.E, n.DW, n.D, n.DE})
            if (p[k] < 148) return false;
        return true;
    };
    if (s.strongly(n.U) || s.strongly(n.D)) {
        const bool candidate = (Black(n.W) && (Black(n.E) || White(n.E) || s.off(n.E, 10))) ||
                               (Black(n.E) && (White(n.W) || s.off(n.W, 10))) || (White(n.W) && White(n.E)) ||
                               ((VeryDark(n.L) || VeryDark(n.E)) && AllBelow(n.C, 128));
        return candidate && !lightArea();
    }
    if (s.off(n.U, 25) || s.off(n.D, 25)) {
        if ((Light(n.A) || Dark(n.A)) &&
            (Dark(n.D) || Dark(n.AL) || Dark(n.AR) || Dark(n.W) || Dark(n.E) || Dark(n.DW) || Dark(n.DE)))
            return true;
    }
    if ((Light(n.W) || Dark(n.W) || s.off(n.W, 48)) &&
        (Dark(n.E) || Dark(n.AL) || Dark(n.A) || Dark(n.AR) || Dark(n.DW) || Dark(n.D) || Dark(n.DE)))
        return true;
    if ((s.off(n.U, 25) || Dark(n.U)) && (s.off(n.D, 25) || Dark(n.D))) return true;
    if (s.off(n.W, 48) || s.off(n.E, 48)) {
        if (Diff(n.C, n.W, k) >= 26 || Diff(n.C, n.E, k) >= 26 || Diff(n.C, n.W, s.o1) >= 27 ||
            Diff(n.C, n.E, s.o1) >= 27 || Diff(n.C, n.W, s.o2) >= 27 || Diff(n.C, n.E, s.o2) >= 27)
            return true;
    }
    const bool candidate = (Section::flat(n.U) && (!s.ordered(n.U, n.C) || Dark(n.A))) ||
                           (Section::flat(n.D) && (!s.ordered(n.D, n.C) || Dark(n.D))) ||
                           (Section::flat(n.W) && (!s.ordered(n.W, n.C) || Dark(n.W))) ||
                           (Section::flat(n.E) && (!s.ordered(n.E, n.C) || Dark(n.E))) ||
                           (!s.orderedWithin10(n.U, n.C) && !s.orderedWithin10(n.D, n.C) &&
                            Diff(n.U, n.C, k) >= 21 && Diff(n.D, n.C, k) >= 21);
    return candidate && !lightArea();
}

}  // namespace

void crColorRegistrationPass(const uint8_t *src, uint8_t *dst, int32_t width, int32_t height, size_t stride) {
    // The last row may end at its last pixel: its padding is not read.
    if (height > 0) {
        memcpy(dst, src, stride * static_cast<size_t>(height - 1));
        memcpy(dst + stride * static_cast<size_t>(height - 1), src + stride * static_cast<size_t>(height - 1),
               static_cast<size_t>(width) * 3);
    }
    if (width < 5 || height < 5) return;
    auto s = [&](int32_t y, int32_t x) { return src + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3; };
    auto r = [&](int32_t y, int32_t x) { return dst + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3; };
    for (int32_t y = 2; y < height - 2; ++y) {
        for (int32_t x = 2; x < width - 2; ++x) {
            const Around n{s(y, x),     s(y - 1, x),     s(y + 1, x),     s(y, x - 1),     s(y, x + 1),
                           s(y - 1, x - 1), s(y - 1, x + 1), s(y + 1, x - 1), s(y + 1, x + 1), r(y, x - 1),
                           r(y - 1, x),     r(y - 1, x - 1), r(y - 1, x + 1)};
            const uint8_t big = std::max(n.C[0], std::max(n.C[1], n.C[2]));
            bool grayed = false;
            for (const Section &sec : kSections)
                if (n.C[sec.k] == big && SectionGrays(sec, n)) grayed = true;
            uint8_t *out = r(y, x);
            if (!grayed) continue;   // the copy already holds the source pixel
            out[0] = out[1] = out[2] = GrayOf(n.C);
            uint8_t *al = r(y - 1, x - 1);
            if (al[0] == al[1] || al[0] == al[2]) continue;
            int count = 0;
            const int32_t probes[7][2] = {{y - 2, x - 1}, {y - 2, x}, {y - 2, x + 1}, {y - 1, x - 2},
                                          {y - 1, x},     {y, x - 2}, {y, x - 1}};
            for (const auto &pr : probes) {
                const uint8_t *p = r(pr[0], pr[1]);
                if (p[0] == p[1] && p[1] == p[2] && p[0] < 147) ++count;
            }
            if (count >= 3) al[0] = al[1] = al[2] = GrayOf(al);
        }
    }
}

int64_t ColorRegistrationMain(const uint8_t *pSrc, uint8_t **pDes, NIDATA *pNi, void *pReserved, int64_t *pStatus) {
    (void)pReserved;
    WriteDebugLog(1, "", "", "%d : [%s:%d] ColorRegistration in\n", 0, kLogSource, __LINE__);
    WriteDebugLog(1, "", "", "%d : [%s:%d]\t\t*pDes=%x\n", 0, kLogSource, __LINE__,
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(pDes ? *pDes : nullptr)));
    const auto &in = pNi->InImage;
    const size_t stride = in.BytesPerLine;
    const auto size = qxMulSize(stride, in.Line);
    uint8_t *work = size && *size <= QX_MAX_BLOCK
                        ? static_cast<uint8_t *>(AllocateMemory(nullptr, *size ? *size : 1, QXMEM_ZERO))
                        : nullptr;
    if (work == nullptr) {
        WriteDebugLog(1, "", "", "%d : [%s:%d] ColorRegistration out - QS_LOWMEMORY\n", 0, kLogSource, __LINE__);
        if (pStatus) *pStatus = QS_LOWMEMORY;
        return ERR_LOWMEMORY;
    }
    crColorRegistrationPass(pSrc, work, static_cast<int32_t>(in.Pixel), static_cast<int32_t>(in.Line), stride);
    if (*pDes != nullptr) {
        // The caller's block is grown to the page before it is written.
        uint8_t *dst = static_cast<uint8_t *>(AllocateMemory(*pDes, *size ? *size : 1, 0));
        if (dst == nullptr) {
            FreeMemory(work);
            WriteDebugLog(1, "", "", "%d : [%s:%d] ColorRegistration out - QS_LOWMEMORY\n", 0, kLogSource, __LINE__);
            if (pStatus) *pStatus = QS_LOWMEMORY;
            return ERR_LOWMEMORY;
        }
        memcpy(dst, work, *size);
        *pDes = dst;
        FreeMemory(work);
    } else {
        *pDes = work;
    }
    pNi->OutImage.ImageWidth = in.Pixel;
    pNi->OutImage.ImageHeight = in.Line;
    WriteDebugLog(1, "", "", "%d : [%s:%d] ColorRegistration out - Success\n", 0, kLogSource, __LINE__);
    DebugSaveImage(0, *pDes, in.Pixel, in.Line, in.BytesPerLine, 4, in.XRes, in.YRes, "colorregistration.tif");
    return 0;
}
