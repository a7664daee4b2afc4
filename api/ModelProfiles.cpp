/*
 * ModelProfiles.cpp - scanner-model profiles from "Quenderlux.ini".
 *
 * The crop-deskew engine never reads configuration; its model table is
 * filled here. A model section (named by the device id) gives:
 *   ModelSeries           the series section it belongs to; the series
 *                         number is the section name's trailing digits
 *   CDCForceBackgroundChr, CDCForceBackgroundLum, CDCNoTopCorner,
 *   CDCNoTopCornerForCS, CDCLightBgChroma, CDCForceHorizontal,
 *   CDCNoBlackBGPassCrop, CDCCSTypeDefault
 *                         profile flags, 1 to set; looked up in the model
 *                         section, then its series section, then the
 *                         product section
 * Each device id is read once per process.
 */
#include "api/ModelProfiles.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/Public.h"
#include "cropdeskew/cropdeskew.h"

static constexpr const char kLogSource[] = "Interface";

namespace {

constexpr int kMaxIds = 64;
char LoadedIds[kMaxIds][24];
int LoadedCount = 0;

bool ParseHex4(const char *p, uint16_t *out) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const int c = static_cast<unsigned char>(p[i]);
        if (!std::isxdigit(c)) return false;
        v = v * 16 + static_cast<uint32_t>(std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    *out = static_cast<uint16_t>(v);
    return true;
}

}  // namespace

int32_t apiLoadModelProfile(const char *VIDPID) {
    if (VIDPID == nullptr || std::strlen(VIDPID) < 17) return -2;
    uint16_t vid = 0, pid = 0;
    if (!ParseHex4(VIDPID + 4, &vid) || !ParseHex4(VIDPID + 13, &pid)) return -2;
    for (int i = 0; i < LoadedCount; ++i)
        if (std::strncmp(LoadedIds[i], VIDPID, 17) == 0) return 0;
    if (LoadedCount < kMaxIds) {
        std::memcpy(LoadedIds[LoadedCount], VIDPID, 17);
        LoadedIds[LoadedCount][17] = '\0';
        ++LoadedCount;
    }
    char id[24];
    std::memcpy(id, VIDPID, 17);
    id[17] = '\0';
    char series[260] = "";
    int32_t size = sizeof series;
    const bool hasModel = ReadIniFile("Quenderlux.ini", id, "ModelSeries", series, &size, 's') == 0;
    int32_t seriesNo = 0;
    if (hasModel) {
        size_t n = std::strlen(series);
        size_t k = n;
        while (k > 0 && std::isdigit(static_cast<unsigned char>(series[k - 1]))) --k;
        if (k < n) seriesNo = std::atoi(series + k);
    }
    static constexpr struct {
        const char *key;
        uint32_t flag;
    } kFlags[] = {
        {"CDCForceBackgroundChr", CDCMODEL_ForceBackgroundChr}, {"CDCForceBackgroundLum", CDCMODEL_ForceBackgroundLum},
        {"CDCNoTopCorner", CDCMODEL_NoTopCorner},               {"CDCNoTopCornerForCS", CDCMODEL_NoTopCornerForCS},
        {"CDCLightBgChroma", CDCMODEL_LightBgChroma},           {"CDCForceHorizontal", CDCMODEL_ForceHorizontal},
        {"CDCNoBlackBGPassCrop", CDCMODEL_NoBlackBGPassCrop},   {"CDCCSTypeDefault", CDCMODEL_CSTypeDefault},
    };
    uint32_t flags = 0;
    for (const auto &f : kFlags) {
        int32_t v = 0;
        size = sizeof v;
        if (ReadScannerSettings("Quenderlux.ini", id, f.key, &v, &size, 'i') == 0 && v != 0) flags |= f.flag;
    }
    if (!hasModel && flags == 0) return 0;
    QXLOG(QXLOG_L5, "Model profile %s: ModelSeries=%d, flags=0x%x\n", id, seriesNo, flags);
    return cdcSetModelProfile(vid, pid, seriesNo, flags) == 1 ? 1 : 0;
}

void apiResetModelProfiles() {
    LoadedCount = 0;
    cdcClearModelProfiles();
}
