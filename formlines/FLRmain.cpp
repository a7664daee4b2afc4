/*
 * FLRmain.cpp - the form-line removal driver: the page becomes an 8-bit
 * two-value working image in which every pixel can carry a mark, the size
 * thresholds of the analysis come from the resolution, the whole-object
 * pass marks lines to remove (64) and to keep (32), and the marks go back
 * into a 1-bit page: marks up to 32 stay ink, everything else is paper.
 * Every working block lives in the driver's scope of the form-line slot.
 */
#include <cstring>

#include "formlines/FLRLib.h"

static constexpr const char kLogSource[] = "FLRmain";

namespace {

int32_t Mm(int32_t r, int32_t tenths) { return static_cast<int32_t>((int64_t{r} * tenths) / 254); }
int32_t Mmr(int32_t r, int32_t tenths) { return static_cast<int32_t>((int64_t{r} * tenths + 127) / 254); }

void FillParams(flr_s_Params &p, int32_t r) {
    memset(&p, 0, sizeof p);
    p.iSmallObjMaxWidth = p.iSmallObjMaxHeight = Mm(r, 140);
    p.iExtentMargin = Mm(r, 15);
    p.iLen2mmA = p.iLen2mmB = p.iMinBandGap = Mm(r, 20);
    p.iLineWidthUnit = Mmr(r, 10);
    p.iMaxLineWidth = (3 * Mmr(r, 10) + 1) / 2;
    p.iMaxLineWidthPlus2 = p.iMaxLineWidth + 2;
    p.iCount80 = 80;
    p.iLen2mmRound = Mmr(r, 20);
    p.iMinThinObjLength = Mm(r, 40);
    p.iMinLineLength = Mm(r, 80);
    p.iLen1mmRoundB = Mmr(r, 10);
    p.iCount20 = 20;
    p.iLen3p2mmRound = Mmr(r, 32);
    p.iValue3200 = 3200;
    p.iValue3600 = 3600;
    p.iPercent86 = 86;
    p.iPercent90 = 90;
    p.iPercent92 = 92;
    p.iCount2 = 2;
    p.iMaxPieces = 3000;
    p.iLen3mm = Mm(r, 30);
    p.iMaxPoolLineLength = Mm(r, 320);
    p.iMaxPoolLineWidth = Mm(r, 36);
}

}  // namespace

int32_t FLRmain(const uint8_t *src, int32_t width, int32_t height, int32_t bytesPerLine, uint16_t resolution,
                uint8_t **out, uint16_t *outBpl, uint8_t lineType, int16_t minLength) {
    KTLOG("FLRmain ==> In\n");
    KTInitMathConstants();
    const uint64_t own = KT_OWN_KEY();
    if (outBpl) *outBpl = static_cast<uint16_t>(bytesPerLine);
    flr_s_Control control{};
    control.byLineType = lineType;
    control.iMinLineLength = minLength == -1 ? -1 : static_cast<int32_t>(int32_t{minLength} * resolution / 300);
    flr_s_Params params;
    FillParams(params, resolution);
    flr_s_LinePool linePool;
    FLRLinePoolInit(&linePool, own, 1);
    flr_s_PoolList poolList;
    FLRPoolListInit(&poolList, own, 1);
    flr_s_GroupList groupList;
    FLRGroupListInit(&groupList, own, 1);
    // The page must be readable as described and its stride must fit the
    // 16-bit output field; a resolution of 0 would zero every threshold.
    if (src == nullptr || out == nullptr || outBpl == nullptr || width < 1 || height < 1 ||
        int64_t{bytesPerLine} < (int64_t{width} + 7) / 8 || bytesPerLine > 0xFFFF || width > 0xFFFF ||
        resolution == 0) {
        KTLOG("Return ERROR (KT_PARAERROR)!\n");
        KTLOG("FLRmain <== Out\n");
        return KT_PARAERROR;
    }
    const auto outBytes = qxMulSize(12, static_cast<size_t>(bytesPerLine), static_cast<size_t>(height));
    if (*out == nullptr) {
        *out = outBytes && *outBytes <= QX_MAX_BLOCK ? static_cast<uint8_t *>(AllocateMemory(nullptr, *outBytes, KT_ZERO))
                                                      : nullptr;
        if (*out == nullptr) {
            KTLOG("Return ERROR (KT_LOWMEMORY)!\n");
            KTLOG("FLRmain <== Out\n");
            return KT_LOWMEMORY;
        }
    }
    auto failed = [&](int32_t code) {
        KTLOG("Return ERROR = %d\n", code);
        KTLOG("FLRmain <== Out\n");
        return static_cast<int32_t>(KTLeaveScope(FLR_SLOT, code, own));
    };
    KTImage source;
    source.data = const_cast<uint8_t *>(src);
    source.width = width;
    source.height = height;
    source.xres = source.yres = resolution;
    source.bpp = 1;
    source.bytesPerLine = bytesPerLine;
    KTImageEx work;
    work.scopeKey = own;
    work.allocMode = 1;
    int32_t r = KTBWTo2ValueGray(FLR_SLOT, &source, &work, width, 1);
    if (r != KT_SUCCESS) return failed(r);
    r = FLRAnalyseObjects(&work, &params, &control, &linePool);
    if (r != KT_SUCCESS) return failed(r);
    // The line-group steps; nothing in this flow fills the pool list.
    r = FLRBuildLineGroups(&work, &poolList, &groupList);
    if (r == KT_SUCCESS) r = FLRMeasureLineGroups(&work, &groupList);
    if (r == KT_SUCCESS) r = FLRRefillLineGroups(&work, &groupList);
    if (r != KT_SUCCESS) return failed(r);
    // The result dump, only while diagnostics are on.
    if (nDebugLevel != 0) {
        char name[256] = "";
        KTFormatString(name, sizeof name, "%s_Result.tif", "");
        KTDebugScaleSave(1, FLR_SLOT, work.data, &control.pDumpBuffer, width, height, resolution, 64, 255, 500, 2,
                         name, own);
    }
    r = KTGrayToBW_V2(FLR_SLOT, work.data, width, height, static_cast<uint16_t>(width),
                      static_cast<uint16_t>(bytesPerLine), 0, 32, out, 0, 1, own);
    if (r != KT_SUCCESS) return failed(r);
    KTLOG("FLRmain <== Out\n");
    return static_cast<int32_t>(KTLeaveScope(FLR_SLOT, 0, own));
}
