/*
 * CropDeskewKeys.cpp - reads the crop-deskew tuning keys once per process.
 *
 * Every key is a signed decimal integer looked up in the model, series and
 * product sections of "Quenderlux.ini". A key that is missing leaves its
 * value as it was. Conversions: flag (1 when not 0), int, byte (0 to 255,
 * anything else 0) and set-if-positive (1 when above 0, else unchanged).
 */
#include "pipeline/CropDeskewKeys.h"

#include <cstring>

#include "core/Public.h"

// Fills two process-wide records from the settings file and hands out references to them. The
// first call for a record reads its keys and sets its flag; later calls return the stored values
// and ignore their arguments, until the reset clears both. Values are put in place before the
// matching key is read, so a missing key keeps the preset.
static constexpr const char kLogSource[] = "Interface_INT";

namespace {

CropDeskewKeys Keys;
bool KeysRead = false;
EdgeCleanKeys EdgeKeys;
bool EdgeKeysRead = false;

enum class Conv { Flag, Int, Byte, SetIfPositive };

// Reads one key into `out`; returns whether it was found.
bool Read(const char *id, const char *key, int64_t *out, Conv conv) {
    int32_t v = 0, size = 4;
    // On a miss *out is not touched, which is what lets the callers set defaults beforehand.
    if (ReadScannerSettings("Quenderlux.ini", id, key, &v, &size, 'i') != 0) return false;
    switch (conv) {
    case Conv::Flag: *out = v != 0 ? 1 : 0; break;
    case Conv::Int: *out = v; break;
    // A value out of range becomes 0 and is not clamped: 300 gives 0, not 255.
    case Conv::Byte: *out = (v >= 0 && v <= 255) ? v : 0; break;
    case Conv::SetIfPositive:
        // The key can switch the value on but not off; 0 or a negative number leaves it alone.
        if (v > 0) *out = 1;
        break;
    }
    // Logs the converted value, so a flag given as 5 shows up as 1.
    QXLOG(QXLOG_L2, "%s=%d\n", key, static_cast<int>(*out));
    return true;
}

// The device id up to its terminator, at most 23 characters.
void CopyId(char (&id)[24], const char *VIDPID) {
    // Does not write a terminator: the callers pass a zeroed array, and stopping at 23 characters
    // leaves the last byte 0. A null id copies nothing.
    for (size_t i = 0; VIDPID && i < 23 && VIDPID[i] != '\0'; ++i) id[i] = VIDPID[i];
}

}  // namespace

const CropDeskewKeys &apiCropDeskewKeys(const char *VIDPID, int side, uint8_t badPixelFlags) {
    if (KeysRead) return Keys;
    CropDeskewKeys &k = Keys;
    // Bit 0 presets the repair switch and bit 1 the adaptive mode of the given side, index 1 for
    // side 1 and index 0 for any other. Flags 0x02 with side 1 give FillBadPixels 0 and
    // BadPixelsAdaptiveMode[1] 1. The keys read further down override both.
    k.FillBadPixels = badPixelFlags & 0x01;
    k.BadPixelsAdaptiveMode[side == 1 ? 1 : 0] = (badPixelFlags >> 1) & 0x01;
    char id[24] = {};
    CopyId(id, VIDPID);
    Read(id, "CDCResetSettings", &k.ResetSettings, Conv::Flag);
    Read(id, "DocumentAnalysisAdaptiveMode", &k.AdaptiveMode, Conv::Flag);
    Read(id, "DisableCropWithCornersTop", &k.DisableCornersTop, Conv::Flag);
    Read(id, "DisableCropWithCornersBottom", &k.DisableCornersBottom, Conv::Flag);
    Read(id, "KeepShadow", &k.KeepShadow, Conv::Flag);
    Read(id, "SwitchBackground", &k.SwitchBackground, Conv::Flag);
    Read(id, "PageMode", &k.PageMode, Conv::Flag);
    Read(id, "IsDummyImage", &k.IsDummyImage, Conv::Flag);
    Read(id, "CDCUserDefinedBGColor", &k.UserDefinedBGColor, Conv::Flag);
    Read(id, "CDCNonuniformBlackBG", &k.NonuniformBlackBG, Conv::Flag);
    Read(id, "CDCDetectBGOnBottomOnly", &k.DetectBGOnBottomOnly, Conv::Flag);
    Read(id, "UseBackgroundLum", &k.UseBackgroundLum, Conv::Flag);
    Read(id, "UseBackgroundChr", &k.UseBackgroundChr, Conv::Flag);
    Read(id, "FillBadPixels", &k.FillBadPixels, Conv::Flag);
    Read(id, "EdgeCleanup_EnableAutoTear", &k.EnableAutoTear, Conv::Flag);
    Read(id, "ExtraAdjCrop_DarkBorder", &k.ExtraCropDarkBorder, Conv::Int);
    Read(id, "ExtraAdjCrop_Top", &k.ExtraCrop[0], Conv::Int);
    Read(id, "ExtraAdjCrop_Left", &k.ExtraCrop[1], Conv::Int);
    Read(id, "ExtraAdjCrop_Right", &k.ExtraCrop[2], Conv::Int);
    Read(id, "ExtraAdjCrop_Bottom", &k.ExtraCrop[3], Conv::Int);
    Read(id, "ExtraAdjCropCompensationDocMax", &k.ExtraCropCompensationDocMax, Conv::Int);
    Read(id, "ExtraAdjCropCompensation", &k.ExtraCropCompensation, Conv::Int);
    // The first index is front, then rear. The second runs top, left, right, bottom, the same
    // order as in ExtraCrop and EdgeFill.
    static constexpr const char *kShadow[2][4] = {
        {"ShadowAdjCropFront_Top", "ShadowAdjCropFront_Left", "ShadowAdjCropFront_Right", "ShadowAdjCropFront_Bottom"},
        {"ShadowAdjCropRear_Top", "ShadowAdjCropRear_Left", "ShadowAdjCropRear_Right", "ShadowAdjCropRear_Bottom"}};
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < 4; ++i) Read(id, kShadow[s][i], &k.Shadow[s][i], Conv::Int);
    Read(id, "EdgeCleanup_Top", &k.EdgeFill[0], Conv::Int);
    Read(id, "EdgeCleanup_Left", &k.EdgeFill[1], Conv::Int);
    Read(id, "EdgeCleanup_Right", &k.EdgeFill[2], Conv::Int);
    Read(id, "EdgeCleanup_Bottom", &k.EdgeFill[3], Conv::Int);
    Read(id, "DetectTaiwanIDCardBorder", &k.DetectTaiwanIDCardBorder, Conv::SetIfPositive);
    Read(id, "SupportCropTaiwanIDCardBorder", &k.SupportCropTaiwanIDCardBorder, Conv::SetIfPositive);
    Read(id, "BackgroundLumDiffStep", &k.LumDiffStep, Conv::Int);
    Read(id, "BackgroundLumVDiffStep", &k.LumVDiffStep, Conv::Int);
    Read(id, "BlackBackgroundLumDiffStep", &k.BlackLumDiffStep, Conv::Int);
    Read(id, "BlackBackgroundLumVDiffStep", &k.BlackLumVDiffStep, Conv::Int);
    Read(id, "BackgroundChrDiffStep", &k.ChrDiffStep, Conv::Int);
    // Whether the key was present is kept as well, since the value alone cannot tell a missing key
    // from one set to the default.
    k.CarrierSheetTypeFound = Read(id, "CarrierSheetType", &k.CarrierSheetType, Conv::Int);
    Read(id, "CSNotTopAlignedDoc", &k.CSNotTopAlignedDoc, Conv::Flag);
    // The per-side corner switches default to the common ones just read.
    static constexpr const char *kSide[2][5] = {
        {"BadPixelsAdaptiveMode_F", "BadPixelsSetRegionThr_F", "DetectSideRange_F", "DisableCropWithCornersTop_F",
         "DisableCropWithCornersBottom_F"},
        {"BadPixelsAdaptiveMode_R", "BadPixelsSetRegionThr_R", "DetectSideRange_R", "DisableCropWithCornersTop_R",
         "DisableCropWithCornersBottom_R"}};
    for (int s = 0; s < 2; ++s) {
        // The common value has to be copied before the side's own key is read. With
        // DisableCropWithCornersTop=1 and DisableCropWithCornersTop_F=0, the front ends at 0 and
        // the rear at 1.
        k.DisableCornersTopSide[s] = k.DisableCornersTop;
        k.DisableCornersBottomSide[s] = k.DisableCornersBottom;
        Read(id, kSide[s][0], &k.BadPixelsAdaptiveMode[s], Conv::Flag);
        Read(id, kSide[s][1], &k.BadPixelsRegionThr[s], Conv::Byte);
        Read(id, kSide[s][2], &k.DetectSideRange[s], Conv::Int);
        Read(id, kSide[s][3], &k.DisableCornersTopSide[s], Conv::Flag);
        Read(id, kSide[s][4], &k.DisableCornersBottomSide[s], Conv::Flag);
    }
    KeysRead = true;
    return Keys;
}

// Tells whether the main record is filled, without causing a read.
bool apiCropDeskewKeysRead() { return KeysRead; }

const EdgeCleanKeys &apiEdgeCleanKeys(const char *VIDPID) {
    if (EdgeKeysRead) return EdgeKeys;
    char id[24] = {};
    CopyId(id, VIDPID);
    // The adaptive mode is on unless the key turns it off. This record has its own copy and flag,
    // so it does not depend on the main record having been read.
    EdgeKeys.AdaptiveMode = 1;
    Read(id, "DocumentAnalysisAdaptiveMode", &EdgeKeys.AdaptiveMode, Conv::Flag);
    Read(id, "EdgeCleanup_EnableAutoTear", &EdgeKeys.EnableAutoTear, Conv::Flag);
    EdgeKeysRead = true;
    return EdgeKeys;
}

// References handed out earlier stay valid but now show the default values. The next call for
// either record reads the file again, with the arguments of that call.
void apiResetCropDeskewKeys() {
    Keys = CropDeskewKeys{};
    KeysRead = false;
    EdgeKeys = EdgeCleanKeys{};
    EdgeKeysRead = false;
}
