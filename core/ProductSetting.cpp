/*
 * ProductSetting.cpp - the device-tuning record: built-in tuning values of
 * the algorithm modules, read by numeric selector through GetProductSetting
 * and reset to their defaults by selector 0 and IdentifyProductSetting.
 */
#include <cctype>
#include <cstring>

#include "core/Public.h"

static constexpr const char kLogSource[] = "Interface";

namespace {

#pragma pack(push, 1)
struct ProductSettingsRecord {
    char deviceId[8];
    uint8_t reserved[20];
    uint8_t colorDetectThreshold;
    double up_reduce_mm;
    double down_reduce_mm;
    double left_reduce_mm;
    double right_reduce_mm;
    double between_two_doc_dist_mm;
    uint8_t dynamicThresholdLevel;
    uint8_t spare;
    uint8_t grayDropDocument[2];
    uint8_t grayDropMode2[2];
    uint8_t grayDropOther[2];
};
#pragma pack(pop)

ProductSettingsRecord ProductSettings{};

bool IdMatches(const char *id) {
    bool hasDigit = false;
    for (int i = 0; i < 8 && id[i]; ++i) {
        const char c = id[i];
        if ((c >= '1' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) hasDigit = true;
    }
    if (!hasDigit) return false;
    for (int i = 0; i < 8; ++i) {
        const int j = i < 4 ? i + 4 : i - 4;
        if (tolower(static_cast<unsigned char>(id[i])) != tolower(static_cast<unsigned char>(ProductSettings.deviceId[j])))
            return false;
        if (id[i] == '\0') return false;
    }
    return true;
}

}  // namespace

void ResetProductSettings() {
    // Everything after the device id is cleared, then the defaults written.
    memset(reinterpret_cast<uint8_t *>(&ProductSettings) + sizeof ProductSettings.deviceId, 0,
           sizeof ProductSettings - sizeof ProductSettings.deviceId);
    ProductSettings.colorDetectThreshold = 37;
    ProductSettings.up_reduce_mm = 2.0;
    ProductSettings.down_reduce_mm = 2.0;
    ProductSettings.left_reduce_mm = 2.0;
    ProductSettings.right_reduce_mm = 2.0;
    ProductSettings.between_two_doc_dist_mm = 12.7;
    ProductSettings.dynamicThresholdLevel = 20;
    ProductSettings.spare = 0;
    ProductSettings.grayDropDocument[0] = 20;
    ProductSettings.grayDropDocument[1] = 25;
    ProductSettings.grayDropMode2[0] = 0;
    ProductSettings.grayDropMode2[1] = 0;
    ProductSettings.grayDropOther[0] = 50;
    ProductSettings.grayDropOther[1] = 50;
}

int32_t GetProductSetting(const char *, const char *id, int32_t selector, void *out) {
    auto putByte = [out](uint8_t b) {
        if (out) {
            const uint64_t v = b;
            memcpy(out, &v, 8);
        }
    };
    auto putDouble = [out](double d) {
        if (out) memcpy(out, &d, 8);
    };
    switch (selector) {
    case 0: ResetProductSettings(); break;
    case 1: putByte(ProductSettings.grayDropDocument[0]); break;
    case 2: putByte(ProductSettings.grayDropDocument[1]); break;
    case 3: putByte(ProductSettings.grayDropMode2[0]); break;
    case 4: putByte(ProductSettings.grayDropMode2[1]); break;
    case 5: putByte(ProductSettings.grayDropOther[0]); break;
    case 6: putByte(ProductSettings.grayDropOther[1]); break;
    case 8: putByte(ProductSettings.colorDetectThreshold); break;
    case 40: putByte(ProductSettings.dynamicThresholdLevel); break;
    case 35: putDouble(ProductSettings.up_reduce_mm); break;
    case 36: putDouble(ProductSettings.down_reduce_mm); break;
    case 37: putDouble(ProductSettings.left_reduce_mm); break;
    case 38: putDouble(ProductSettings.right_reduce_mm); break;
    case 39: putDouble(ProductSettings.between_two_doc_dist_mm); break;
    case 41:
        if (out) *static_cast<uint8_t *>(out) = ProductSettings.spare;
        break;
    case 34:
        if (out) {
            const uint32_t match = id != nullptr && IdMatches(id) ? 1u : 0u;
            memcpy(out, &match, 4);
        }
        break;
    default: break;
    }
    return 0;
}

extern "C" QX_API int32_t IdentifyProductSetting(const char *ID, const char *DataFile, int64_t *pStatus) {
    QXLOG(QXLOG_L1, "In: ID=0x%s, DataFile=%s\n", ID ? ID : "(null)", DataFile ? DataFile : "(null)");
    GetProductSetting(DataFile, ID, 0, nullptr);
    if (pStatus) *pStatus = 0;
    QXLOG(QXLOG_L1, "Out: Success\n");
    return 0;
}
