/*
 * ScanEye2.cpp - the region-classifying threshold (BW.Mode 10).
 *
 * DoScanEye2 pads the page by the margin of its resolution class, finds the
 * paper area and the background (DetectPaperEdge), builds the padded gray
 * page and the reduced image (RegionAnalysis), classes every reduced pixel
 * by its edge strength, and then either binarises the padded page with the
 * background threshold (the simple method, for clean pages), or separates
 * background layers on a half-resolution map, gives every connected area a
 * threshold of its own (component thresholds, or FlatColor when their tables
 * do not fit or overflow) and decides every pixel from its local mean, its
 * region and its edge class (FinalLocalMeanPass), before packing to 1 bit.
 *
 * The working budget of a page (ScanEye2Plan) decides, as it always has,
 * whether the running sums of the final pass are planned for the whole page
 * or for a band of 2m + 21 lines and whether the component analysis is
 * switched off; the areas themselves lie in one block, zeroed only where
 * they are read before being written.
 *
 * While the call runs, InImage.Pixel and InImage.Line hold the padded size;
 * every exit restores them.
 */
#include <algorithm>
#include <cstring>
#include <optional>

#include "threshold/ThresholdPrivate.h"

static constexpr const char kLogSource[] = "lThreshold";

namespace scaneye {

ScanEye2Class ScanEye2ClassOf(uint32_t xres) {
    if (xres < 200) return {8, 4, 1};
    if (xres < 250) return {12, 6, 2};
    if (xres < 350) return {16, 8, 3};
    if (xres < 450) return {18, 9, 3};
    if (xres < 750) return {20, 10, 4};
    return {20, 10, 6};
}

bool ScanEye2Plan(int64_t P0, int64_t L0, const ScanEye2Class &cls, ScanEye2Layout &lay) {
    using U = unsigned __int128;
    const int64_t m = cls.margin, f = cls.factor;
    if (P0 < 0 || L0 < 0 || f < 1) return false;
    lay.P0 = P0;
    lay.L0 = L0;
    lay.P = P0 + 2 * m;
    lay.L = L0 + 2 * m;
    lay.tw = P0 / f + 2 * m;
    lay.th = L0 / f + 2 * m;
    lay.W2 = (P0 / f) >> 1;
    lay.H2 = (L0 / f) >> 1;
    const U T = static_cast<U>(lay.tw + 1) * static_cast<U>(lay.th + 1);
    const U A2 = static_cast<U>(lay.W2) * static_cast<U>(lay.H2 + 1);
    const U PL = static_cast<U>(lay.P) * static_cast<U>(lay.L);
    const U P0L0 = static_cast<U>(P0) * static_cast<U>(L0);
    const U B0 = 2 * T + PL + std::max(P0L0, 4 * T);
    U request = 4 * PL + B0;
    lay.bandMode = request > 52428800u;
    if (lay.bandMode) request = B0 + std::max(2 * A2, static_cast<U>(4 * lay.P) * static_cast<U>(2 * m + 21));
    const U w2 = static_cast<U>(lay.W2 + 2);
    const U need = B0 + 44 * (A2 >> 3) + 8 * A2 + 8 * w2 + 256 * ((A2 >> 3) >> 4);
    lay.maxNumHist = 0;
    lay.tablesOff = false;
    if (request < need) {
        request += 84 * static_cast<U>(lay.P);
    } else {
        // Label tables after the start of the running-sum area, histograms
        // after them up to the half-resolution maps at the end.
        const U tablesEnd = B0 + 8 * A2 + 44 * (A2 >> 3) + 8 * w2;
        const U flat = 2 * A2 + static_cast<U>(lay.W2);
        if (request < tablesEnd + w2) {
            lay.tablesOff = true;
        } else {
            const U R = request - tablesEnd - w2;
            U hist = std::min(A2, R / 32) / 16;
            const U room = R > flat ? (R - flat) / 1024 : 0;
            hist = std::min(hist, room);
            if (hist == 0) lay.tablesOff = true;
            lay.maxNumHist = static_cast<int64_t>(hist);
        }
    }
    const U maxU = static_cast<U>(UINT64_MAX >> 1);
    if (request > maxU || T > maxU || PL > maxU) return false;
    lay.T = static_cast<int64_t>(T);
    lay.A2 = static_cast<int64_t>(A2);
    lay.request = static_cast<uint64_t>(request);
    lay.longBytes = static_cast<uint64_t>(request - B0);
    const int64_t lines = static_cast<int64_t>(lay.longBytes / static_cast<uint64_t>(lay.P)) >> 2;
    lay.loopLine = std::max<int64_t>((lines - 2 * m - 1) / f * f, 1);
    return true;
}

}  // namespace scaneye

using namespace scaneye;

namespace {

// Puts the entry width and height back into the record on every exit.
class SizeRestore {
public:
    SizeRestore(NIDATA *ni, uint32_t pixel, uint32_t line) : ni_(ni), pixel_(pixel), line_(line) {}
    ~SizeRestore() { restore(); }
    void restore() {
        ni_->InImage.Pixel = pixel_;
        ni_->InImage.Line = line_;
    }

private:
    NIDATA *ni_;
    uint32_t pixel_, line_;
};

inline unsigned Addr(const void *p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

void SetStatus(int64_t *pStatus, int64_t status) {
    if (pStatus) *pStatus = status;
}

int64_t DoScanEye2Impl(uint8_t *pDst, const uint8_t *pSrc, NIDATA *pNi, int64_t *pStatus, int32_t nFlag) {
    auto &in = pNi->InImage;
    auto &out = pNi->OutImage;
    const uint32_t P0u = in.Pixel, L0u = in.Line;
    QXTHLOG("%d:[%s:%d] DoScanEye2 In\n");
    // The input dump follows the geometry check below: it reads rows of the
    // mode's depth, which only a stride of at least the packed row holds.
    QXTHLOG("%d:[%s:%d] ScanMode=%d, BitsPerPixel=%d, BytesPerLine=%d, ImageWidth=%d, ImageHeight=%d, "
            "Background=%d, XRes=%d\n",
            in.ScanMode, in.BitsPerPixel, static_cast<int>(in.BytesPerLine), static_cast<int>(P0u),
            static_cast<int>(L0u), in.BackgroundColor, in.XRes);
    const uint8_t entryBackground = in.BackgroundColor;
    bkmax = 0;
    ResetFillState();

    const ScanEye2Class cls = ScanEye2ClassOf(in.XRes);
    if (P0u < static_cast<uint32_t>(cls.window) || L0u < static_cast<uint32_t>(cls.window)) {
        QXTHLOG("%d:[%s:%d]####################################### image too small\n");
        SetStatus(pStatus, QS_ILLEGALDATA);
        return ERR_NODATA;
    }
    const int bytes = in.BitsPerPixel < 24 ? 1 : in.BitsPerPixel == 24 ? 3 : 4;
    const int32_t m = cls.margin, f = cls.factor;
    ScanEye2Layout lay;
    if (in.BytesPerLine < static_cast<uint64_t>(P0u) * bytes || P0u > UINT32_MAX - 2u * m ||
        L0u > UINT32_MAX - 2u * m || !ScanEye2Plan(P0u, L0u, cls, lay)) {
        QXTHLOG("%d:[%s:%d] DoScanEye2 out: %d\n\n", ERR_BADVALUE);
        SetStatus(pStatus, QS_ILLEGALDATA);
        return ERR_BADVALUE;
    }
    DumpDynamicInput(pSrc, *pNi);
    const int64_t P0 = lay.P0, L0 = lay.L0, P = lay.P, L = lay.L, tw = lay.tw, th = lay.th;

    SizeRestore restore(pNi, P0u, L0u);
    in.Pixel = static_cast<uint32_t>(P);
    in.Line = static_cast<uint32_t>(L);

    uint32_t level = static_cast<uint8_t>(out.BW.DynamicLevel);
    if (level == 0) {
        uint64_t setting = 0;
        GetProductSetting(nullptr, nullptr, 40, &setting);
        level = static_cast<uint8_t>(setting);
    }
    const int32_t entryLevel = static_cast<int32_t>(level);
    nLevel = entryLevel;
    nHalfLevel = entryLevel >> 1;
    if (out.BW.BytesPerLine == 0) out.BW.BytesPerLine = static_cast<uint16_t>(P0 / 8);

    QXTHLOG("%d:[%s:%d]$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$ free memory : %u Bytes\n", 52428800u);
    QXTHLOG("%d:[%s:%d]$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$ memory allocated : %u Bytes\n",
            static_cast<unsigned>(lay.request));
    if (lay.tablesOff)
        QXTHLOG("%d:[%s:%d]####################################### memory calculate incorrect\n");

    const uint64_t pageBytes = static_cast<uint64_t>(P) * static_cast<uint64_t>(L);
    const uint64_t cells = static_cast<uint64_t>(lay.T);
    // The scratch of the later stages (the 5x5 edge map, half-resolution
    // copies); the final decision rows go straight to the 1-bit packer.
    const uint64_t grayOutBytes = 2 * cells;
    const uint64_t flatBytes = 2 * static_cast<uint64_t>(lay.A2) + static_cast<uint64_t>(lay.W2);
    // One block holds the six areas, at offsets that are multiples of 64: the
    // library keeps a large block for the next call, while areas of their own
    // (the reduced maps are just under a megabyte at 300 dpi) would come
    // fresh from the C library and fault in every page again. Only what is
    // read before it is written is cleared. RegionAnalysis writes rows m to
    // L - m - 1 of the padded page and rows m to th - m - 1 of the reduced
    // image whole (the margin rows are copies of those), so of these two only
    // the reduced image's cells past tw * th are zeroed. The region map is
    // zeroed only on the path that reads it; the other areas are zero-filled.
    const uint64_t areaBytes[6] = {pageBytes, cells, cells, 2 * cells, grayOutBytes, flatBytes};
    size_t areaAt[6] = {};
    std::optional<size_t> total = size_t{0};
    for (int i = 0; i < 6 && total; ++i) {
        areaAt[i] = *total;
        total = qxAddSize(*total, static_cast<size_t>(areaBytes[i]));
        if (total) total = qxAddSize(*total, (64 - *total % 64) % 64);
    }
    QXBlock areas;
    if (!areas.take(total, QXBlock::kInternal, QXBlock::kUnfilled)) {
        QXTHLOG("%d:[%s:%d]####################################### failure to allocate memory\n");
        SetStatus(pStatus, QS_LOWMEMORY);
        return ERR_LOWMEMORY;
    }
    uint8_t *const base = areas.get();
    const size_t reducedCells = static_cast<size_t>(tw * th);
    memset(base + areaAt[2] + reducedCells, 0, areaAt[3] - areaAt[2] - reducedCells);
    memset(base + areaAt[3], 0, *total - areaAt[3]);
    uint8_t *pBuffer = base + areaAt[0], *pRegion = base + areaAt[1], *pThumbnail = base + areaAt[2];
    uint8_t *pEdge33 = base + areaAt[3], *pGrayOut = base + areaAt[4], *pFlat = base + areaAt[5];
    const bool comp = lay.maxNumHist > 0;
    QXTHLOG("%d:[%s:%d]####################################### pBuffer: 0x%x\n", Addr(pBuffer));
    QXTHLOG("%d:[%s:%d]####################################### pRegion(pBuffer end): 0x%x\n", Addr(pRegion));
    QXTHLOG("%d:[%s:%d]####################################### pThumbnail(pRegion end): 0x%x\n", Addr(pThumbnail));
    QXTHLOG("%d:[%s:%d]####################################### pEdge33(pThumbnail end): 0x%x\n", Addr(pEdge33));
    QXTHLOG("%d:[%s:%d]####################################### pGrayOut/pEdge55(pEdge33 end): 0x%x\n",
            Addr(pGrayOut));
    QXTHLOG("%d:[%s:%d]####################################### pLong(pGrayOut end): 0x%x\n", 0u);
    QXTHLOG("%d:[%s:%d]####################################### pFlat: 0x%x\n", Addr(pFlat));
    QXTHLOG("%d:[%s:%d]####################################### pBlood: 0x%x\n", 0u);
    QXTHLOG("%d:[%s:%d]####################################### pText(pBlood end): 0x%x\n", 0u);
    QXTHLOG("%d:[%s:%d]####################################### pBlank(pText end): 0x%x\n", 0u);
    QXTHLOG("%d:[%s:%d]####################################### pLine(pBlank end): 0x%x\n", 0u);
    QXTHLOG("%d:[%s:%d]####################################### pBlank line(pLine end): 0x%x\n", 0u);
    QXTHLOG("%d:[%s:%d]####################################### Histogram pBlood number:%d, start address(pBlank "
            "line end):0x%x\n",
            static_cast<int>(lay.maxNumHist), 0u);
    QXTHLOG("%d:[%s:%d]####################################### end pointer: 0x%x\n", 0u);

    // A working table of a later stage that cannot be had ends the call.
    auto lowMemory = [&]() -> int64_t {
        in.BackgroundColor = entryBackground;
        ResetFillState();
        QXTHLOG("%d:[%s:%d]####################################### failure to allocate memory\n");
        SetStatus(pStatus, QS_LOWMEMORY);
        return ERR_LOWMEMORY;
    };
    int64_t rect[4] = {0, 0, 0, 0};
    int32_t S[10] = {}, E[10] = {};
    const int64_t res = DetectPaperEdge(pSrc, pFlat, pNi, P0, L0, f, rect, m, S, E);
    if (res != 0) {
        QXTHLOG("%d:[%s:%d] DoScanEye2 out: %d\n\n", static_cast<int>(res));
        return res;
    }

    uint8_t finalBackground = 0, absBlack = 0;
    uint32_t paperCount = 0;
    if (!RegionAnalysis(pBuffer, pSrc, pThumbnail, pNi, S, E, 9, &finalBackground, m, rect, f, &paperCount,
                        &absBlack))
        return lowMemory();
    if (E[9] < absBlack) absBlack = static_cast<uint8_t>(std::max(E[9], 0));

    for (int64_t y = 0; y < m; ++y) {
        memcpy(pBuffer + y * P, pBuffer + m * P, static_cast<size_t>(P));
        memcpy(pBuffer + (L - 1 - y) * P, pBuffer + (L - m - 1) * P, static_cast<size_t>(P));
        memcpy(pThumbnail + y * tw, pThumbnail + m * tw, static_cast<size_t>(tw));
        memcpy(pThumbnail + (th - 1 - y) * tw, pThumbnail + (th - m - 1) * tw, static_cast<size_t>(tw));
    }
    nHalfLevel = nLevel >> 1;
    nDoubleLevel = 2 * nLevel;
    const int64_t rectR[4] = {rect[0] / f + m, rect[1] / f + m, rect[2] / f + m, rect[3] / f + m};

    // Edge maps, thresholds and classes.
    EdgeStats stats;
    // The 16-bit maps first, then the 8-bit maps over their start.
    uint8_t *e5 = pGrayOut;
    if (!BuildEdgeMaps(pThumbnail, tw, th, rectR, reinterpret_cast<uint16_t *>(pEdge33),
                       reinterpret_cast<uint16_t *>(pGrayOut), pEdge33, e5, stats))
        return lowMemory();
    const uint8_t T33 = EdgeHistogramThreshold(stats.h3, stats.s3, rectR, false);
    const uint8_t T55 = EdgeHistogramThreshold(stats.h5, stats.s5, rectR, true);
    const bool simple = ChooseProcessMethod(E, T33);
    const uint8_t T1 = entryLevel + T33 < 20 ? 0 : static_cast<uint8_t>(entryLevel - 20 + T33);
    const uint8_t T2 = entryLevel + T55 < 20 ? 0 : static_cast<uint8_t>(entryLevel - 20 + T55);
    if (!ClassifyEdges(pEdge33, e5, pThumbnail, tw, rectR, T1, T2)) return lowMemory();

    const bool wantBW = (out.OutMode & 0x01) != 0;
    if (simple && T1 >= 21) {
        restore.restore();
        out.ImageHeight = L0u;
        if (nLevel + absBlack < S[1]) absBlack = static_cast<uint8_t>(absBlack + 5);
        QXTHLOG("%d:[%s:%d] GraySubArea2BW,  absBlack=%d, BackgroundColor=%d\n", absBlack, in.BackgroundColor);
        if (wantBW) {
            GraySubArea2BW(pDst, pBuffer, L0, P0, out.BW.BytesPerLine, absBlack, in.BackgroundColor, m);
            out.ImageWidth = 8u * out.BW.BytesPerLine;
        } else {
            out.ImageWidth = P0u;
        }
    } else {
        uint8_t *K = pFlat, *C = pFlat + lay.W2 * lay.H2;
        bool regionsDone = false;
        if (nFlag < 0) {
            memset(pRegion, 255, reducedCells);
            memset(pRegion + reducedCells, 0, areaAt[2] - areaAt[1] - reducedCells);
            regionsDone = true;
        } else {
            memset(pRegion, 0, areaAt[2] - areaAt[1]);
            BackgroundSeparation(C, K, pThumbnail, tw, pNi, f, S, E, m, absBlack);
            QXTHLOG("%d:[%s:%d] Background Separation, absBlack=%d\n", absBlack);
            bool tablesFailed = false;
            if (comp)
                regionsDone = ComponentThresholds(K, C, pGrayOut, pRegion, tw, m, lay.W2, lay.H2, lay.maxNumHist,
                                                  lay.A2 >> 3, &tablesFailed);
            if (tablesFailed) return lowMemory();
        }
        if (!regionsDone)
            FlatColor(K, pGrayOut, pRegion, pEdge33, in.BackgroundColor, (rect[0] / f) >> 1, (rect[1] / f) >> 1,
                      (rect[2] / f) >> 1, (rect[3] / f) >> 1, tw, th, m, E);
        if (f < 4 && !MarkEdgeNeighbours(pEdge33, pGrayOut, tw, th)) return lowMemory();

        const uint8_t thr = static_cast<uint8_t>(std::clamp<int>(finalBackground, 65, 128));
        const GrayRowPacker packer(pDst, P0, out.BW.BytesPerLine, thr);
        LocalMeanPassArgs a;
        a.gray = pBuffer;
        a.P = P;
        a.L = L;
        a.P0 = P0;
        a.L0 = L0;
        a.m = m;
        a.f = f;
        a.left = rect[0];
        a.top = rect[1];
        a.right = rect[2];
        a.bottom = rect[3];
        a.region = pRegion;
        a.edge = pEdge33;
        a.tw = tw;
        a.loopLine = lay.loopLine;
        // Each final row of the decision image is packed at once (or, without
        // the 1-bit result asked for, dropped).
        if (wantBW)
            a.sink = [](void *ctx, int64_t y, const uint8_t *row) {
                static_cast<const GrayRowPacker *>(ctx)->pack(y, row);
            };
        else
            a.sink = [](void *, int64_t, const uint8_t *) {};
        a.sinkContext = const_cast<GrayRowPacker *>(&packer);
        if (!FinalLocalMeanPass(a)) return lowMemory();
        restore.restore();
        out.ImageHeight = L0u;
        QXTHLOG("%d:[%s:%d]####################################### process gray result (std dev occupied)\n");
        if (wantBW) {
            // The rows were packed as the pass made them final.
            LogGraySubArea2BW(L0, P0, out.BW.BytesPerLine, thr, in.BackgroundColor);
            out.ImageWidth = 8u * out.BW.BytesPerLine;
        } else {
            out.ImageWidth = P0u;
        }
    }
    in.BackgroundColor = entryBackground;
    if (wantBW)
        DebugSaveImage(0, pDst, out.ImageWidth, out.ImageHeight, (static_cast<int64_t>(out.ImageWidth) + 7) >> 3, 1,
                       in.XRes, in.YRes, "dynamic_bw.tif");
    QXTHLOG("%d:[%s:%d] DoScanEye2 out: Success\n");
    return 0;
}

}  // namespace

int64_t DoScanEye2(uint8_t *pDst, const uint8_t *pSrc, NIDATA *pNi, uint32_t nLines, int64_t *pStatus, int32_t nFlag) {
    (void)nLines;
    if (pNi == nullptr || pSrc == nullptr || (pDst == nullptr && (pNi->OutImage.OutMode & 0x01))) {
        SetStatus(pStatus, QS_BADPOINTER);
        return ERR_BADVALUE;
    }
    // Every working table lives in a QXBlock: nothing here throws. The fills'
    // seed list keeps its block through the page and gives it back here.
    const int64_t res = DoScanEye2Impl(pDst, pSrc, pNi, pStatus, nFlag);
    ReleaseFillState();
    return res;
}
